// The module grammar's tables: rule numbering and token numbers agree with
// the actions file and the scanner, and the conflicts are resolved as the
// language wants (operator precedence, the dangling single-line ELSE, block
// forms, reduce/reduce choices). The parses here run the tables with a
// recording reduce instead of the semantic actions, over token streams.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "grammar_value.h"
#include "lrparser.h"
#include "tokens.h"

namespace {

const zorLRTables &T() { return zorGrammarTables_grammar(); }

TEST(GrammarTables, RuleLengthsMatchTheActionsFile) {
  const zorLRTables &t = T();
  ASSERT_EQ(zorGrammarRuleCount_grammar, t.nrules);
  // The driver numbers the grammar's rules from 1 after the accepting rule,
  // which the tables count as their rule 1.
  for (int rule = 1; rule < t.nrules; ++rule)
    EXPECT_EQ(zorGrammarRuleLengths_grammar[rule], t.r2[rule + 1]) << "rule " << rule;
}

TEST(GrammarTables, TokenNumbersMatchTheScanner) {
  const zorLRTables &t = T();
  struct Tok { const char *name; int number; };
  static const Tok tokens[] = {
#define ZOR_TEST_TOKEN_(name, number) {#name, number},
      ZOR_TOKEN_LIST(ZOR_TEST_TOKEN_)
#undef ZOR_TEST_TOKEN_
  };
  ASSERT_EQ(t.maxUserToken, ZOR_TOK_LAST_NAMED);
  for (const Tok &k : tokens) {
    int sym = t.symbolOf(k.number);
    ASSERT_NE(sym, 2) << k.name << " is unknown to the grammar";
    std::string expected = std::strcmp(k.name, "NULL") == 0 ? "NULL_" : k.name;
    EXPECT_EQ(expected, t.names[sym]) << "token " << k.number;
  }
  // Character tokens are their own codes.
  EXPECT_STREQ("'('", t.names[t.symbolOf('(')]);
  EXPECT_STREQ("'\\\\'", t.names[t.symbolOf('\\')]);
}

// A parser over a token list that records reductions by their left-hand
// side and evaluates numeric expressions (the value's `offset`).
struct Tok {
  int token;
  int value = 0;
};

class RecordingParser : public zorLRParser<zorGrammarValue> {
public:
  explicit RecordingParser(std::vector<Tok> tokens)
      : zorLRParser(zorGrammarTables_grammar(), kCapacity, states, values), input(std::move(tokens)) {}

  static constexpr int kCapacity = 1500;
  std::vector<Tok> input;
  size_t pos = 0;
  std::vector<std::string> reductions; // "lhs/length"
  std::vector<long> printed;           // values of PRINT's last item
  std::vector<int> ifElse;             // per single-line IF: 1 with ELSE
  std::vector<std::string> messages;
  int16_t states[kCapacity + 2];
  zorGrammarValue values[kCapacity + 2];

  bool reduced(const std::string &what) const {
    for (auto &r : reductions)
      if (r == what) return true;
    return false;
  }

protected:
  int nextToken(zorGrammarValue &v) override {
    v = zorGrammarValue{};
    if (pos >= input.size()) return 0;
    v.number = input[pos].token;
    v.offset = input[pos].value;
    return input[pos++].token;
  }
  void reportParseError(const char *text) override { messages.push_back(text); }
  void reduce(int rule, zorGrammarValue *rhs, zorGrammarValue &r) override {
    const zorLRTables &t = T();
    std::string lhs = t.names[t.r1[rule + 1]];
    int len = t.r2[rule + 1];
    reductions.push_back(lhs + "/" + std::to_string(len));
    if (lhs == "arithmeticExpression" || lhs == "logicalExpression") {
      if (len == 3) r.offset = binary(rhs[1].offset, rhs[2].number, rhs[3].offset);
      else if (rhs[1].number == '-') r.offset = -rhs[2].offset;
      else if (rhs[1].number == '+') r.offset = rhs[2].offset;
      else if (rhs[1].number == ZOR_TOK_NOT) r.offset = ~rhs[2].offset;
    } else if (lhs == "operation" && len == 3) {
      r.offset = rhs[2].offset;
    } else if (lhs == "printLastItem") {
      printed.push_back(rhs[1].offset);
    } else if (lhs == "inlineElse") {
      r.number = len ? 1 : 0;
    } else if (lhs == "singleLineIf") {
      ifElse.push_back(rhs[7].number);
    }
  }

private:
  static long ipow(long a, long b) {
    long p = 1;
    while (b-- > 0) p *= a;
    return p;
  }
  static long binary(long a, int op, long b) {
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return b ? a / b : 0;
    case '\\': return b ? a / b : 0;
    case ZOR_TOK_MOD: return b ? a % b : 0;
    case '^': return ipow(a, b);
    case '&': return a * 1000 + b; // a visible stand-in for concatenation
    case '=': return a == b ? -1 : 0;
    case '<': return a < b ? -1 : 0;
    case '>': return a > b ? -1 : 0;
    case ZOR_TOK_NE: return a != b ? -1 : 0;
    case ZOR_TOK_LE: return a <= b ? -1 : 0;
    case ZOR_TOK_GE: return a >= b ? -1 : 0;
    case ZOR_TOK_AND: return a & b;
    case ZOR_TOK_OR: return a | b;
    case ZOR_TOK_XOR: return a ^ b;
    case ZOR_TOK_EQV: return ~(a ^ b);
    case ZOR_TOK_IMP: return ~a | b;
    }
    return 0;
  }
};

Tok N(int v) { return {ZOR_TOK_CONSTANT, v}; }
const Tok NL{ZOR_TOK_NEWLINE}, ID{ZOR_TOK_IDENTIFIER};

// SUB m NEWLINE <body> END SUB NEWLINE END_OF_FILE
std::vector<Tok> inSub(const std::vector<Tok> &body) {
  std::vector<Tok> v{{ZOR_TOK_SUB}, ID, NL};
  v.insert(v.end(), body.begin(), body.end());
  v.insert(v.end(), {{ZOR_TOK_END}, {ZOR_TOK_SUB}, NL, {ZOR_TOK_END_OF_FILE}});
  return v;
}

// The value PRINT computes for an expression of tokens.
long printValue(std::vector<Tok> expr) {
  std::vector<Tok> body{{ZOR_TOK_PRINT}};
  body.insert(body.end(), expr.begin(), expr.end());
  body.push_back(NL);
  RecordingParser p(inSub(body));
  EXPECT_EQ(0, p.parse());
  EXPECT_TRUE(p.messages.empty());
  return p.printed.size() == 1 ? p.printed[0] : -12345;
}

TEST(GrammarParse, AModuleOfOnlyTheEndOfFileMarkerIsAccepted) {
  RecordingParser p(std::vector<Tok>{{ZOR_TOK_END_OF_FILE}});
  EXPECT_EQ(0, p.parse());
  EXPECT_TRUE(p.messages.empty());
  EXPECT_TRUE(p.reduced("moduleEnd/2"));
}

TEST(GrammarParse, OperatorPrecedenceAndAssociativity) {
  const Tok POW{'^'}, MUL{'*'}, BS{'\\'}, MOD{ZOR_TOK_MOD}, MINUS{'-'}, PLUS{'+'}, CAT{'&'}, EQ{'='},
      NOT{ZOR_TOK_NOT}, AND{ZOR_TOK_AND}, OR{ZOR_TOK_OR}, IMP{ZOR_TOK_IMP}, EQV{ZOR_TOK_EQV}, LP{'('}, RP{')'};
  struct Case {
    std::vector<Tok> expr;
    long value;
  } cases[] = {
      {{N(2), POW, N(3), POW, N(2)}, 64},            // left-associative
      {{MINUS, N(2), POW, N(2)}, -4},                // -(2 ^ 2)
      {{N(7), BS, N(2), MUL, N(3)}, 1},              // 7 \ (2 * 3)
      {{N(5), MOD, N(3), BS, N(2)}, 0},              // 5 MOD (3 \ 2)
      {{MINUS, N(2), MUL, N(3)}, -6},                // -(2 * 3)
      {{N(1), MINUS, N(2), MINUS, N(3)}, -4},        // (1 - 2) - 3
      {{N(1), CAT, N(1), PLUS, N(2)}, 1003},         // 1 & (1 + 2)
      {{NOT, N(1), EQ, N(2)}, -1},                   // NOT (1 = 2)
      {{N(1), OR, N(2), AND, N(4)}, 1},              // 1 OR (2 AND 4)
      {{N(0), IMP, N(0), EQV, N(0)}, -1},            // 0 IMP (0 EQV 0); (0 IMP 0) EQV 0 is 0
      {{LP, N(1), PLUS, N(2), RP, MUL, N(3)}, 9},    // parentheses
      {{N(2), MINUS, MINUS, N(3)}, 5},               // binary minus, then prefix
  };
  for (auto &c : cases) EXPECT_EQ(c.value, printValue(c.expr));
}

TEST(GrammarParse, ElseOfASingleLineIfBelongsToTheInnermostIf) {
  // IF 1 THEN IF 2 THEN x ELSE y
  RecordingParser p(inSub({{ZOR_TOK_IF}, N(1), {ZOR_TOK_THEN}, {ZOR_TOK_IF}, N(2), {ZOR_TOK_THEN}, ID,
                           {ZOR_TOK_ELSE}, ID, NL}));
  EXPECT_EQ(0, p.parse());
  ASSERT_EQ(2u, p.ifElse.size());
  EXPECT_EQ(1, p.ifElse[0]); // the inner IF, reduced first, has the ELSE
  EXPECT_EQ(0, p.ifElse[1]);
}

TEST(GrammarParse, ALineEndAfterThenGivesTheBlockForm) {
  RecordingParser p(inSub({{ZOR_TOK_IF}, N(1), {ZOR_TOK_THEN}, NL, ID, NL, {ZOR_TOK_ELSEIF}, N(2),
                           {ZOR_TOK_THEN}, NL, {ZOR_TOK_ELSE}, NL, {ZOR_TOK_END}, {ZOR_TOK_IF}, NL}));
  EXPECT_EQ(0, p.parse());
  EXPECT_TRUE(p.messages.empty());
  EXPECT_TRUE(p.reduced("blockIf/9"));
  EXPECT_FALSE(p.reduced("singleLineIf/7"));
  EXPECT_FALSE(p.reduced("blockMismatch/2")); // ELSEIF and ELSE closed the branches
}

TEST(GrammarParse, LoopKeywordsCloseTheirBlocks) {
  RecordingParser p(inSub({{ZOR_TOK_DO}, NL, ID, NL, {ZOR_TOK_LOOP}, {ZOR_TOK_UNTIL}, N(1), NL,
                           {ZOR_TOK_WHILE}, N(1), NL, {ZOR_TOK_WEND}, NL}));
  EXPECT_EQ(0, p.parse());
  EXPECT_TRUE(p.reduced("doStatement/8"));
  EXPECT_TRUE(p.reduced("whileStatement/7"));
  EXPECT_FALSE(p.reduced("blockMismatch/2"));
}

TEST(GrammarParse, ReduceReduceChoices) {
  struct Case {
    const char *what;
    std::vector<Tok> body;
    const char *expected;
    const char *unexpected;
  } cases[] = {
      // ON ERROR GOTO label is ON ERROR, not ON <Error> GOTO.
      {"on error", {{ZOR_TOK_ON}, {ZOR_TOK_ERROR}, {ZOR_TOK_GOTO}, ID, NL}, "onErrorStatement/5",
       "onGotoStatement/7"},
      // x = f(1): the parenthesis opens f's arguments.
      {"call in expression", {ID, {'='}, ID, {'('}, N(1), {')'}, NL}, "argumentParens/4", "operation/3"},
      // f .a = 1 passes a named argument.
      {"dot named argument", {ID, {'('}, {'.'}, ID, {'='}, N(1), {')'}, NL}, "argument/6", "leadingMember/3"},
      // CLOSE alone.
      {"close", {{ZOR_TOK_CLOSE}, NL}, "closeStatement/1", "closeFileNumbers/1"},
      // A stray LOOP is a mismatch.
      {"stray loop", {{ZOR_TOK_LOOP}, NL}, "blockMismatch/2", nullptr},
  };
  for (auto &c : cases) {
    RecordingParser p(inSub(c.body));
    EXPECT_EQ(0, p.parse()) << c.what;
    EXPECT_TRUE(p.reduced(c.expected)) << c.what;
    if (c.unexpected) {
      EXPECT_FALSE(p.reduced(c.unexpected)) << c.what;
    }
  }
}

TEST(GrammarParse, DialogFieldNamesAfterACommaAreFieldNames) {
  // BEGIN DIALOG d 1, 2, .f NEWLINE OPTIONGROUP .g NEWLINE TEXT 1, 2, 3, 4, .t NEWLINE END DIALOG
  RecordingParser p(inSub({{ZOR_TOK_BEGIN}, {ZOR_TOK_DIALOG}, ID, N(1), {','}, N(2), {','}, {'.'}, ID, NL,
                           {ZOR_TOK_OPTIONGROUP}, {'.'}, ID, NL,
                           {ZOR_TOK_TEXT}, N(1), {','}, N(2), {','}, N(3), {','}, N(4), {','}, {'.'}, ID, NL,
                           {ZOR_TOK_END}, {ZOR_TOK_DIALOG}, NL}));
  EXPECT_EQ(0, p.parse());
  EXPECT_TRUE(p.messages.empty());
  EXPECT_TRUE(p.reduced("dialogFunctionClause/4"));
  EXPECT_TRUE(p.reduced("groupFieldName/1"));
  EXPECT_TRUE(p.reduced("controlFieldName/3"));
  EXPECT_FALSE(p.reduced("leadingMember/3"));
}

TEST(GrammarParse, NestingBeyondTheStackIsAnOverflow) {
  std::vector<Tok> expr;
  for (int i = 0; i < 1600; ++i) expr.push_back({'('});
  expr.push_back(N(1));
  for (int i = 0; i < 1600; ++i) expr.push_back({')'});
  std::vector<Tok> body{{ZOR_TOK_PRINT}};
  body.insert(body.end(), expr.begin(), expr.end());
  body.push_back(NL);
  RecordingParser p(inSub(body));
  EXPECT_EQ(1, p.parse());
  ASSERT_EQ(1u, p.messages.size());
  EXPECT_EQ("Parser stack overflow", p.messages[0]);
}

} // namespace
