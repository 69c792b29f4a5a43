// REDIM: the bounds of each dimension and the reallocation instruction.
// (Pending bodies report -2281 naming the routine until they are built.)
#include "actions.h"
#include "declhooks.h"
#include "parser.h"

void declEmitRedimBounds(zorParser &P, zorExpr *, zorExpr &) { grammarPending(P, "declEmitRedimBounds"); }
void declEmitRedim(zorParser &P, zorVarSymbol *, uint16_t, bool) { grammarPending(P, "declEmitRedim"); }
