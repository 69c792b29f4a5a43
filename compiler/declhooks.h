// Hand-offs of the declaration routines to code generation and to the module
// image builder. Each is a small routine owned by the area that builds the
// code or the image; until that area exists its body reports a compile error
// naming the routine (decl_pending.cpp), so no compile passes without it.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "expr.h"

class zorParser;
class zorVarSymbol;
class zorConstSymbol;
class zorRecordTypeSymbol;
struct zorProcDescriptor;

// What the image builder stores for one finished procedure.
struct zorProcImage {
  int16_t number;
  uint16_t paramCount;
  zorDataType resultType;
  const zorDataType *paramTypes;  // user types carry their layout number in the high word
  uint16_t scopeFlags;            // 1 PRIVATE, 2 STATIC
  uint32_t firstLine;
  uint32_t endLine;
  const char *paramNames;         // NUL-separated, ended by an empty name; or null
};

// Storage of a declared variable and its image entry: assignVariableStorage
// of the image builder (names_deps.h).
// Places a constant in the constant pool and the variable table of its scope.
void declEmitConstDecl(zorParser &P, zorConstSymbol *constant);
// The layout number of a user type, building the layout once.
uint16_t declEmitTypeLayout(zorParser &P, zorRecordTypeSymbol *type);
// The procedure number of a definition (its index in the procedure names);
// -1 when none could be given (reported).
int16_t declAddProcName(zorParser &P, const char *name);
// Stores the procedure's code and table entry into the image.
void declStoreProcedure(zorParser &P, const zorProcImage &proc);
// Numbers a DECLARE of a procedure in another script (external-declaration
// table) or of a DLL entry (call table).
void declNumberExternal(zorParser &P, const char *name, zorProcDescriptor *decl);
// REDIM: pushes one dimension's bounds (lower null: the OPTION BASE constant);
// the code of each bound was cut aside into its saved code.
void declEmitRedimBounds(zorParser &P, zorExpr *lower, zorSavedCode *lowerCode, zorExpr &upper,
                         zorSavedCode &upperCode);
// REDIM: pushes the array's address and emits REDIM / REDIM_PRESERVE with the
// dimension count.
void declEmitRedim(zorParser &P, zorVarSymbol *array, uint16_t dimensions, bool preserve);
// SELECT CASE: converts the value to its own datatype and stores it into the
// local variable.
void declStoreSelectValue(zorParser &P, zorVarSymbol *var, zorExpr &value);
// END SUB / END FUNCTION: reports every FOR still open in the procedure
// (-2412 with its variable) and drops the records.
void declCloseOpenFors(zorParser &P);
