// The parse step of a compile: the table-driven parser over the module
// grammar (grammar.y), fed by the compile object's scanner, and the grammar
// helpers its actions call (messages of the error productions, keyword-group
// and END-only switches, the single-line IF count, OPTION checks).
#include <cctype>
#include <cstring>
#include "actions.h"
#include "lrparser.h"
#include "parse_module.h"
#include "parser.h"

namespace {

// Grammar state of one compile (the compile object's grammar slot).
struct zorGrammarState {
  int32_t explicitSeen;  // OPTION EXPLICIT given
  int32_t compareSeen;   // OPTION COMPARE given
  int32_t compareText;   // ... with TEXT
  zorDataType defType;   // type of the DEFtype statement being read
};

zorGrammarState &grammarState(zorParser &P) {
  auto *s = static_cast<zorGrammarState *>(P.area[ZOR_AREA_GRAMMAR]);
  if (!s) {
    s = static_cast<zorGrammarState *>(P.alloc(sizeof(zorGrammarState)));
    if (!s) P.fatal(7, 7);
    *s = zorGrammarState{};
    P.area[ZOR_AREA_GRAMMAR] = s;
  }
  return *s;
}

char *heapCopy(zorParser &P, const char *text, int32_t length) {
  char *copy = static_cast<char *>(P.alloc((uint32_t)length + 1));
  if (!copy) P.fatal(7, 7);
  memcpy(copy, text, (size_t)length);
  copy[length] = 0;
  return copy;
}

// The literal constant of the scanner as a constant expression descriptor.
void literalConstant(const zorLiteralValue &lit, zorExpr &e) {
  e.datatype = lit.type;
  e.flags = ZOR_EXPR_CONSTANT;
  e.lockClass = 0;
  zorVariant &v = e.constValue;
  switch (lit.type) {
  case ZOR_DT_INTEGER: v.vt = ZOR_VAR_INTEGER; v.iVal = lit.i; break;
  case ZOR_DT_LONG: v.vt = ZOR_VAR_LONG; v.lVal = lit.l; break;
  case ZOR_DT_SINGLE: v.vt = ZOR_VAR_SINGLE; v.fltVal = lit.f; break;
  case ZOR_DT_DOUBLE: v.vt = ZOR_VAR_DOUBLE; v.dblVal = lit.d; break;
  case ZOR_DT_CURRENCY: v.vt = ZOR_VAR_CURRENCY; memcpy(v.raw, &lit.c, sizeof v.raw); break;
  case ZOR_DT_DATE: v.vt = ZOR_VAR_DATE; v.date = lit.d; break;
  default: v.vt = ZOR_VAR_INTEGER; v.iVal = 0; e.datatype = ZOR_DT_INTEGER; break;
  }
}

// The parser driver over the module grammar, reading the compile object.
class zorGrammarParser : public zorLRParser<zorGrammarValue> {
public:
  zorGrammarParser(zorParser &p, int16_t *states, zorGrammarValue *values)
      : zorLRParser(zorGrammarTables_grammar(), ZOR_PARSER_STACK_SIZE, states, values), P(p) {}

protected:
  int nextToken(zorGrammarValue &value) override {
    int token = P.scanToken();
    value = zorGrammarValue{};
    rememberWord(token);
    switch (token) {
    case ZOR_TOK_IDENTIFIER:
      value.text = heapCopy(P, P.name, (int32_t)strlen(P.name));
      value.type = P.suffixType;
      break;
    case ZOR_TOK_LABEL:
      value.text = heapCopy(P, P.name, (int32_t)strlen(P.name));
      break;
    case ZOR_TOK_STRING_LITERAL:
      value.text = heapCopy(P, P.literal, P.literalLength);
      value.length = P.literalLength;
      break;
    case ZOR_TOK_CONSTANT:
      literalConstant(P.constant, value.expr);
      break;
    case ZOR_TOK_MEMBER_DOT:
    case ZOR_TOK_NEWLINE:
    case ZOR_TOK_REM:
    case ZOR_TOK_END_OF_FILE:
    case ZOR_TOK_NAMED_ASSIGN:
    case ZOR_TOK_LE:
    case ZOR_TOK_GE:
    case ZOR_TOK_NE:
      break;
    default: // a reserved word: whether it was written with "$"
      if (token >= ZOR_TOK_FIRST_NAMED) value.number = P.dollarSuffix;
      break;
    }
    return token;
  }
  void reduce(int rule, zorGrammarValue *rhs, zorGrammarValue &result) override {
    zorGrammarReduce_grammar(P, rule, rhs, result);
  }
  // "Syntax error" is ignored by the compile object (the error productions
  // report the real message); anything else becomes -2001.
  void reportParseError(const char *text) override { P.reportError(text); }

private:
  // Keeps the words of the last two tokens for the messages of the error
  // productions.
  void rememberWord(int token) {
    memcpy(P.wordBefore, P.lastWord, sizeof P.wordBefore);
    P.tokenBefore = P.lastToken;
    P.lastToken = token;
    const char *word = "";
    if (token == ZOR_TOK_IDENTIFIER)
      word = P.name;
    else if (token >= ZOR_TOK_FIRST_NAMED && token <= ZOR_TOK_LAST_NAMED && isReservedWordToken(token))
      word = P.reservedWord;
    else if (token == ZOR_TOK_CONSTANT && P.text)
      word = P.text;  // a number as written
    size_t n = strlen(word);
    if (n >= sizeof P.lastWord) n = sizeof P.lastWord - 1;
    memcpy(P.lastWord, word, n);
    P.lastWord[n] = 0;
  }
  static bool isReservedWordToken(int token) {
    switch (token) {
    case ZOR_TOK_MEMBER_DOT:
    case ZOR_TOK_NEWLINE:
    case ZOR_TOK_REM:
    case ZOR_TOK_END_OF_FILE:
    case ZOR_TOK_NAMED_ASSIGN:
    case ZOR_TOK_LE:
    case ZOR_TOK_GE:
    case ZOR_TOK_NE:
    case ZOR_TOK_LABEL:
    case ZOR_TOK_STRING_LITERAL:
    case ZOR_TOK_CONSTANT:
      return false;
    default:
      return true;
    }
  }

  zorParser &P;
};

} // namespace

// The parse entry of the compile driver: parses one module.
int zorParseModule(zorParser &P) {
  auto *states = static_cast<int16_t *>(P.alloc(sizeof(int16_t) * (ZOR_PARSER_STACK_SIZE + 2)));
  auto *values = static_cast<zorGrammarValue *>(P.alloc(sizeof(zorGrammarValue) * (ZOR_PARSER_STACK_SIZE + 2)));
  if (!states || !values) P.fatal(7, 7);
  P.singleLineIfCount = 0;
  zorGrammarParser parser(P, states, values);
  return parser.parse();
}


// ---------------------------------------------------------------------------
// Grammar helpers
// ---------------------------------------------------------------------------

void grammarError(zorParser &P, int16_t number) { P.raiseErrorf(number, ""); }

void grammarErrorText(zorParser &P, int16_t number, const char *insert) { P.raiseErrorf(number, insert ? insert : ""); }

void grammarErrorOnce(zorParser &P, int16_t number, const char *insert) {
  P.raiseErrorfOnce(number, insert ? insert : "");
}

// The word that stood where a declaration wanted a name: the word at the
// error; after SHARED, an AS there means SHARED itself was meant as the name
// ("Dim Shared As Integer").
const char *grammarLastName(zorParser &P) {
  if (P.lastToken == ZOR_TOK_AS && P.tokenBefore == ZOR_TOK_SHARED) return P.wordBefore;
  if (P.lastWord[0]) return P.lastWord;
  return P.name;
}

void grammarClearReported(zorParser &P) { P.clearReported(); }

void grammarEnableKeywords(zorParser &P, uint32_t bits) { P.enableKeywordGroups(bits); }

void grammarDisableKeywords(zorParser &P, uint32_t bits) { P.disableKeywordGroups(bits); }

void grammarSetEndOnly(zorParser &P, int mode) { P.setEndOnlyMode(mode); }

void grammarPushBackEndOfFile(zorParser &P) { P.unput(26); }

void grammarOpenSingleIf(zorParser &P) { ++P.singleLineIfCount; }

void grammarCloseSingleIf(zorParser &P) {
  if (P.singleLineIfCount > 0) --P.singleLineIfCount;
}

void grammarLineEndSingleIf(zorParser &P) {
  if (P.singleLineIfCount > 0) {
    P.raiseErrorf(-2281, "Single mode");
    --P.singleLineIfCount;
  }
}

// OPTION "date..." : more than 5 characters, "date" first, the word after
// the fifth character one of the date orders.
void grammarOptionDate(zorParser &P, const zorGrammarValue &literal) {
  const char *t = literal.text ? literal.text : "";
  bool ok = literal.length > 5 && strncmp(t, "date", 4) == 0 && P.setDateOrder(t + 5);
  if (!ok) grammarError(P, -2426);
}

void grammarOptionExplicit(zorParser &P) {
  zorGrammarState &s = grammarState(P);
  if (s.explicitSeen) {
    grammarError(P, -2427);
    return;
  }
  s.explicitSeen = 1;
  zorAction::setOptionExplicit(P);
}

void grammarOptionCompare(zorParser &P, int text) {
  zorGrammarState &s = grammarState(P);
  if (s.compareSeen) {
    grammarError(P, -2427);
    return;
  }
  s.compareSeen = 1;
  s.compareText = text ? 1 : 0;
  zorAction::setOptionCompare(P, s.compareText);
}

int grammarOptionCompareValue(zorParser &P) { return grammarState(P).compareText; }

void grammarOptionBase(zorParser &P, const zorGrammarValue &constant) {
  const zorVariant &v = constant.expr.constValue;
  int base = -1;
  if (v.vt == ZOR_VAR_INTEGER && (v.iVal == 0 || v.iVal == 1)) base = v.iVal;
  if (base < 0) {
    grammarError(P, -2362);
    return;
  }
  zorAction::setOptionBase(P, base);
}

void grammarAddCompareArgument(zorParser &P, zorGrammarValue &list) {
  zorGrammarValue c{};
  zorAction::setConstInt(P, c, (int16_t)grammarOptionCompareValue(P));
  zorGrammarValue previous = list;
  zorAction::keepBuiltinArgument(P, list, c, &previous);
}

void grammarSetDefType(zorParser &P, zorDataType type) { grammarState(P).defType = type; }

zorDataType grammarDefType(zorParser &P) { return grammarState(P).defType; }

int grammarLetter(zorParser &P, const zorGrammarValue &name) {
  const char *t = name.text ? name.text : "";
  if (t[0] && !t[1] && name.type == 0 && isalpha((unsigned char)t[0])) return tolower((unsigned char)t[0]);
  grammarErrorText(P, -2403, t);
  return 0;
}

bool grammarConstTypeConflicts(const zorGrammarValue &name, const zorGrammarValue &type) {
  if (zorDtKind(type.type) == ZOR_DT_FIXSTRING) return true;
  return name.type != 0 && name.type != type.type;
}

bool grammarIsIntegerZero(const zorGrammarValue &constant) {
  const zorVariant &v = constant.expr.constValue;
  return (constant.expr.flags & ZOR_EXPR_CONSTANT) && v.vt == ZOR_VAR_INTEGER && v.iVal == 0;
}

void clearCurrentProcedure(zorParser &P) { P.currentProcedure = 0; }

// Reported without marking the line as reported: a pending routine must
// not hide the syntax messages that follow on the same line.
void grammarPending(zorParser &P, const char *routine) {
  uint8_t reported = P.reported;
  P.raiseErrorf(-2281, routine);
  P.reported = reported;
}
