// Parenthesised expressions, the comparisons of CASE clauses and the store
// of a SELECT CASE test value.
#include <string.h>
#include "actions.h"
#include "assign.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "declhooks.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "names.h"
#include "names_deps.h"
#include "parser.h"
#include "stmtgen.h"
#include "symbols.h"
#include "tokens.h"
#include "varaccess.h"

namespace {

bool hasCode(const zorExpr &e) { return !(e.flags & (ZOR_EXPR_UNRESOLVED | ZOR_EXPR_CONSTANT)); }

void integerZero(zorExpr &e) {
  if (e.flags & ZOR_EXPR_CONSTANT) releaseConst(e);
  memset(&e, 0, sizeof e);
  setConstInt(e, 0);
}

// The SELECT value that the grammar pushed right before this CASE value:
// its descriptor, positioned at the start of the push, with the CASE
// value's code still following it. The push of the value is measured by
// emitting it once more (and dropping that copy). A constant SELECT value
// is taken back out of the code so that the comparison folds.
bool takeSelectOperand(zorParser &P, zorExpr &caseValue, zorExpr &out) {
  memset(&out, 0, sizeof out);
  zorVarSymbol *sel = currentSelectValue(P);
  if (!sel) return false;  // the SELECT value was refused (reported)
  zorSavedCode saved{};
  cutExprCode(P, saved, caseValue);
  uint16_t end = codeOffset(P);
  zorExpr again{};
  emitSymbolValue(P, again, sel);
  emitExprValue(P, again);
  uint16_t length = (uint16_t)(codeOffset(P) - end);
  dropCodeFrom(P, end);
  uint16_t start = length <= end ? (uint16_t)(end - length) : end;
  if (sel->kind == ZOR_SYM_CONST) {
    dropCodeFrom(P, start);
    emitSymbolValue(P, out, sel);  // stays a pending constant
  } else {
    out = again;
    out.codePos = start;
    out.flags = (uint16_t)((again.flags & ZOR_EXPR_SHARED) | ZOR_EXPR_CODE);
  }
  pasteExprCode(P, saved, caseValue);
  return true;
}

// SELECT value <op> CASE value, as a condition.
void caseComparison(zorParser &P, zorExpr &result, zorExpr &caseValue, int op) {
  zorGrammarValue left{}, right{}, res{};
  if (!takeSelectOperand(P, caseValue, left.expr)) {
    integerZero(caseValue);
    integerZero(result);
    return;
  }
  if (left.expr.flags & ZOR_EXPR_CONSTANT) {
    int16_t code = convertExprTo(P, caseValue, operandVartype(left.expr));
    if (code) {
      if (!P.reported) P.compileError(code == ZOR_FOLD_NO_CONVERSION ? ZOR_ERR_TYPE_MISMATCH : code);
      integerZero(caseValue);
      releaseConst(left.expr);
      integerZero(result);
      return;
    }
  } else {
    uint32_t errors = P.errorCount;
    coerceExpr(P, caseValue, left.expr.datatype, false);
    if (P.errorCount != errors) {
      integerZero(caseValue);
      integerZero(result);
      return;
    }
  }
  right.expr = caseValue;
  zorAction::compileBinaryOperator(P, res, left, op, right);
  coerceExpr(P, res.expr, ZOR_DT_I2VALUE, true);
  result = res.expr;
}

}  // namespace

namespace zorAction {

void compileParenthesizedValue(zorParser &P, zorGrammarValue &r) {
  zorExpr &e = r.expr;
  if (e.flags & ZOR_EXPR_UNRESOLVED) compileValueExpression(P, r);
  if (e.flags & ZOR_EXPR_CONSTANT) return;  // stays pending so that it folds
  zorDataType dt = e.datatype;
  int16_t refused = 0;
  if (zorDtIsArray(dt) || (dt & ZOR_DT_DYNARRAY))
    refused = ZOR_ERR_INVALID_USE_ARRAY_VARIABLE;
  else if (zorDtKind(dt) == ZOR_DT_RECORD)
    refused = ZOR_ERR_TYPE_VAR_IN_EXPR;
  else if (zorDtKind(dt) == ZOR_DT_APP_DATA)
    refused = -2376;  // an application data type has no value of its own
  if (!refused) return;
  P.raiseErrorfOnce(refused);
  // The value counts as an Integer so that the expression compiles on.
  e.datatype = ZOR_DT_INTEGER;
}

// The parentheses make the value an expression of its own: a name inside
// them has already been made a value, so it is never passed by reference.
void compileParenthesized(zorParser &P, zorGrammarValue &r) {
  if (r.expr.flags & ZOR_EXPR_UNRESOLVED) compileParenthesizedValue(P, r);
}

void compileCaseTest(zorParser &P, zorGrammarValue &r, zorGrammarValue &value, int op) {
  zorExpr result{};
  caseComparison(P, result, value.expr, op);
  r.expr = result;
}

void compileCaseRangeEnd(zorParser &P, zorGrammarValue &r, zorGrammarValue &lowerTest,
                         zorGrammarValue &upper) {
  zorGrammarValue upperTest{}, both{};
  caseComparison(P, upperTest.expr, upper.expr, ZOR_TOK_LE);
  zorGrammarValue lower{};
  lower.expr = lowerTest.expr;
  compileBinaryOperator(P, both, lower, ZOR_TOK_AND, upperTest);
  coerceExpr(P, both.expr, ZOR_DT_I2VALUE, true);
  r.expr = both.expr;
}

}  // namespace zorAction

void declStoreSelectValue(zorParser &P, zorVarSymbol *var, zorExpr &value) {
  if (!var) return;
  zorDataType want = var->datatype;
  if (zorDtKind(want) == ZOR_DT_FIXSTRING) {
    // The fixed-length String is stored from a String value.
    readFixedString(P, value);
    want = ZOR_DT_STRING;
  }
  coerceExpr(P, value, want, false);
  emitExprValue(P, value);
  if (var->slot < 0) assignVariableStorage(P, var);
  emitSymbolAddress(P, var, 0);
  emitStore(P, var->datatype);
}
