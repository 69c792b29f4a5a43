// REDIM: the bounds of each dimension and the reallocation instruction.
// The bounds are pushed in source order (lower, upper per dimension) and the
// array variable's address last, which is the order REDIM pops them in.
#include "codebuf.h"
#include "decl.h"
#include "declhooks.h"
#include "declstate.h"
#include "emit.h"
#include "opcodes.h"
#include "parser.h"
#include "symbols.h"
#include "varaccess.h"

namespace {

// The bound's code was cut aside when it was parsed; a bound without code
// (a pending constant) is made real here.
void pushBound(zorParser &P, zorExpr &bound, zorSavedCode *code) {
  if (code && code->length) {
    pasteExprCode(P, *code, bound);
    return;
  }
  if (bound.flags & (ZOR_EXPR_CONSTANT | ZOR_EXPR_UNRESOLVED)) {
    emitExprValue(P, bound);
    return;
  }
  // Nothing to paste: a bound whose expression failed (already reported).
  // Something must stand in its place so the statement stays balanced.
  if (!(bound.flags & ZOR_EXPR_CODE)) emitIntConst(P, 0);
}

}  // namespace

void declEmitRedimBounds(zorParser &P, zorExpr *lower, zorSavedCode *lowerCode, zorExpr &upper,
                         zorSavedCode &upperCode) {
  if (lower)
    pushBound(P, *lower, lowerCode);
  else
    emitIntConst(P, (int16_t)declState(P).optionBase);
  pushBound(P, upper, &upperCode);
}

void declEmitRedim(zorParser &P, zorVarSymbol *array, uint16_t dimensions, bool preserve) {
  if (!array) return;
  emitSymbolAddress(P, array, 0);
  emitOpcode(P, preserve ? ZOR_OP_REDIM_PRESERVE : ZOR_OP_REDIM);
  emitWord(P, dimensions);
}
