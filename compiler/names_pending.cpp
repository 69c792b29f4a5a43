// Pending bodies of the routines of names_deps.h whose areas are not built
// yet: each reports a compile error naming itself, so a compile that needs
// one never passes. The owner of a routine deletes its body here when the
// real one exists.
#include <windows.h>
#include "names_deps.h"
#include "errors.h"
#include "parser.h"

void reportNamesPending(zorParser &P, const char *routine) {
  char text[96];
  wsprintfA(text, "Parsing error: %s is not built yet", routine);
  P.raiseErrorText(ZOR_ERR_PARSING_ERROR, text);
}

zorStatus emitMemberPathValue(zorParser &P, zorExpr &, zorPathElement *, int, bool, int *stopOut) {
  if (stopOut) *stopOut = 0;
  reportNamesPending(P, "emitMemberPathValue");
  return ZOR_ERR_ERROR_ALREADY_REPORTED;
}

uint16_t emitIntConst(zorParser &P, int16_t) {
  reportNamesPending(P, "emitIntConst");
  return 0;
}

void assignVariableStorage(zorParser &P, zorVarSymbol *) { reportNamesPending(P, "assignVariableStorage"); }

void assignExternalProcNumber(zorParser &P, zorProcDescriptor *) {
  reportNamesPending(P, "assignExternalProcNumber");
}

void placeConstant(zorParser &P, zorConstSymbol *) { reportNamesPending(P, "placeConstant"); }
