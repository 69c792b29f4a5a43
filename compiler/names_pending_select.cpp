// Pending body of the declaration chooser of the call routines (kept in a
// file of its own so that each pending routine can be replaced alone).
#include "names_deps.h"
#include "parser.h"

zorProcDescriptor *selectDeclaration(zorParser &P, zorProcDescriptor *, zorDataType,
                                     zorArgList **, bool, int32_t *, uint32_t, bool,
                                     zorDataType, bool *) {
  reportNamesPending(P, "selectDeclaration");
  return nullptr;
}

