// Pending bodies of the hand-offs of declhooks.h whose areas (code
// generation, the module image builder, FOR/NEXT) are not built yet: each
// reports a compile error naming itself, so a compile that needs one never
// passes. The owner of a routine deletes its body here when the real one
// exists.
#include "actions.h"
#include "declhooks.h"
#include "parser.h"

// The same report as the grammar's pending routines: -2281 with the name.
static void reportPending(zorParser &P, const char *routine) { grammarPending(P, routine); }

void declEmitRedimBounds(zorParser &P, zorExpr *, zorExpr &) {
  reportPending(P, "declEmitRedimBounds");
}
void declEmitRedim(zorParser &P, zorVarSymbol *, uint16_t, bool) { reportPending(P, "declEmitRedim"); }
void declStoreSelectValue(zorParser &P, zorVarSymbol *, zorExpr &) {
  reportPending(P, "declStoreSelectValue");
}
