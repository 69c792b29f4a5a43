// DEFtype letter table and type names.
#include "deftype.h"
#include "context.h"
#include "datatype.h"
#include "errors.h"
#include "tokens.h"
#include "scope.h"
#include "variant.h"
#include "parser.h"
#include "actions.h"

namespace {

// One row per built-in type: the word after AS and the DEFtype keyword that
// sets it as a default. Date has a type word but no DEFtype keyword.
struct TypeWord {
  int typeToken;
  int defToken;  // 0: none
  zorDataType type;
};
const TypeWord kTypeWords[] = {
    {ZOR_TOK_INTEGER, ZOR_TOK_DEFINT, ZOR_DT_INTEGER},
    {ZOR_TOK_LONG, ZOR_TOK_DEFLNG, ZOR_DT_LONG},
    {ZOR_TOK_SINGLE, ZOR_TOK_DEFSNG, ZOR_DT_SINGLE},
    {ZOR_TOK_DOUBLE, ZOR_TOK_DEFDBL, ZOR_DT_DOUBLE},
    {ZOR_TOK_CURRENCY, ZOR_TOK_DEFCUR, ZOR_DT_CURRENCY},
    {ZOR_TOK_DATE, 0, ZOR_DT_DATE},
    {ZOR_TOK_STRING, ZOR_TOK_DEFSTR, ZOR_DT_STRING},
    {ZOR_TOK_VARIANT, ZOR_TOK_DEFVAR, ZOR_DT_VARIANT},
};

// Used only under the compile lock.
zorDataType gLetterTypes[26];

int upperLetter(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

bool isLetter(int c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

zorDataType builtinTypeOfToken(int token) {
  for (const TypeWord &w : kTypeWords)
    if (w.typeToken == token) return w.type;
  return 0;
}

zorDataType defTypeOfKeyword(int token) {
  for (const TypeWord &w : kTypeWords)
    if (w.defToken && w.defToken == token) return w.type;
  return 0;
}

void resetDefTypes() {
  for (zorDataType &t : gLetterTypes) t = 0;
}

int16_t compileDefType(zorErrorSink &sink, zorDataType type, int first, int last) {
  int a = upperLetter(first);
  int b = last == -1 ? a : upperLetter(last);
  if (!isLetter(a) || !isLetter(b)) {
    sink.raiseErrorf(ZOR_ERR_DEFTYPE_SYNTAX_ERROR);
    return ZOR_ERR_DEFTYPE_SYNTAX_ERROR;
  }
  int16_t status = 0;
  if (b < a) {
    sink.raiseErrorf(ZOR_ERR_DEFTYPE_RANGE_ORDER);
    status = ZOR_ERR_DEFTYPE_RANGE_ORDER;
    int t = a;
    a = b;
    b = t;
  }
  for (int c = a; c <= b; ++c) {
    if (gLetterTypes[c - 'A']) {
      sink.raiseErrorf(ZOR_ERR_DUPLICATE_DEFTYPE_STATEMENT);
      return ZOR_ERR_DUPLICATE_DEFTYPE_STATEMENT;
    }
  }
  for (int c = a; c <= b; ++c) gLetterTypes[c - 'A'] = type;
  return status;
}

zorDataType defTypeOfLetter(int letter) {
  int c = upperLetter(letter);
  return isLetter(c) ? gLetterTypes[c - 'A'] : 0;
}

zorDataType defaultTypeOfName(zorErrorSink &sink, const char *name) {
  int c = name ? upperLetter((unsigned char)name[0]) : 0;
  if (!isLetter(c)) {
    sink.raiseErrorf(ZOR_ERR_DEFTYPE_SYNTAX_ERROR);
    return ZOR_DT_SINGLE;
  }
  zorDataType t = gLetterTypes[c - 'A'];
  return t ? t : ZOR_DT_VARIANT;
}

zorDataType typeCodeOfName(zorErrorSink &sink, zorInstance *instance, const char *name) {
  zorDataType t = name ? lookupTypeCode(instance, name, false) : 0;
  if (t) return t;
  sink.raiseErrorfOnce(ZOR_ERR_NOT_A_RECORD_TYPE, name ? name : "");
  return 0;
}

// ---- the grammar's side ---------------------------------------------------------------

namespace {

// The letter table belongs to the compile that uses it: its first use in a
// compile empties it, and the end of the compile empties it again, so no
// setting reaches the next module whoever else resets it.
void claimLetterTable(zorParser &P) {
  if (P.area[ZOR_AREA_DEFTYPE]) return;
  resetDefTypes();
  P.area[ZOR_AREA_DEFTYPE] = &gLetterTypes;
  P.areaCleanup[ZOR_AREA_DEFTYPE] = [](zorParser &Q) {
    resetDefTypes();
    Q.area[ZOR_AREA_DEFTYPE] = nullptr;
  };
}

void invalidType(zorGrammarValue &r) {
  r.type = 0;
  r.number = ZOR_TYPESPEC_INVALID;
  r.offset = 0;
}

// A numeric compile-time constant as a Long; false for anything else.
bool constantAsLong(zorParser &P, const zorExpr &e, int32_t *out) {
  if (!(e.flags & ZOR_EXPR_CONSTANT)) return false;
  uint16_t vt = variantBaseType(&e.constValue);
  if (vt < ZOR_VT_I2 || vt > ZOR_VT_CY) return false;
  zorVariant src = e.constValue, dst = {};
  if (changeVariantType(static_cast<zorContext *>(&P), &dst, &src, 0, ZOR_VT_I4)) return false;
  *out = dst.lVal;
  return true;
}

}  // namespace

void zorAction::compileDefType(zorParser &P, zorDataType type, int firstLetter, int lastLetter) {
  claimLetterTable(P);
  // A letter of 0 was refused by the parser (-2403) and is not reported again.
  if (firstLetter == 0 || lastLetter == 0) return;
  ::compileDefType(P, type, firstLetter, lastLetter < 0 ? -1 : lastLetter);
}

void zorAction::typeCodeOfName(zorParser &P, zorGrammarValue &r, const zorGrammarValue &name) {
  zorDataType t = ::typeCodeOfName(P, P.instance, name.text);
  if (!t) {
    invalidType(r);
    return;
  }
  r.type = t;
  r.number = ZOR_TYPESPEC_GIVEN;
  // Variables of a reference class are declared auto-creating (kind 0x2003).
  r.offset = zorDtKind(t) == ZOR_DT_OBJECT && isRefKindClass(P.instance, zorDtHigh(t)) ? 1 : 0;
}

void zorAction::fixedStringType(zorParser &P, zorGrammarValue &r, const zorGrammarValue &length) {
  int32_t n = 0;
  r.number = ZOR_TYPESPEC_GIVEN;
  r.offset = 0;
  // The length lives in the type's high word, and no frame or record can
  // hold more than 32 KB of one value.
  if (!constantAsLong(P, length.expr, &n) || n > 0x7FFF) {
    P.raiseErrorf(ZOR_ERR_FIXED_STRING_TOO_LONG);
    n = 1;
  } else if (n < 1) {
    P.raiseErrorf(ZOR_ERR_FIXED_STRING_TOO_SHORT);
    n = 1;
  }
  r.type = zorMakeDataType(ZOR_DT_FIXSTRING, (uint16_t)n);
}

void zorAction::newClassType(zorParser &P, zorGrammarValue &r, const zorGrammarValue &className) {
  const char *name = className.text ? className.text : "";
  zorDataType t = lookupTypeCode(P.instance, name, false);
  zorDataType k = zorDtKind(t);
  if (k != ZOR_DT_OBJECT && k != ZOR_DT_AUTO_OBJECT && k != ZOR_DT_OBJECT_OUT) {
    P.raiseErrorf(ZOR_ERR_NOT_A_CLASS, name);
    invalidType(r);
    return;
  }
  if (!classSupportsNew(P.instance, zorDtHigh(t))) {
    P.raiseErrorf(ZOR_ERR_NO_NEW_OPERATOR);
    invalidType(r);
    return;
  }
  // Declared As New: the variable creates its object on first use.
  r.type = zorMakeDataType(ZOR_DT_AUTO_OBJECT, zorDtHigh(t));
  r.number = ZOR_TYPESPEC_GIVEN;
  r.offset = 0;
}
