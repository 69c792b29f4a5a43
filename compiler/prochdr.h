// Procedure headers: SUB and FUNCTION definitions, DECLARE of procedures of
// this module, of other scripts and of DLL entries, SUB MAIN, the parameters
// and function result as frame slots, the end of a procedure and the check
// for procedures declared and never defined.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
class zorProcSymbol;
class zorVarSymbol;
struct zorProcDescriptor;

// Procedure entry flags (zorVarSymbol::flags of the procedure entry).
#define ZOR_PROC_USED 0x0001
#define ZOR_PROC_DECLARED 0x0010

// Calling conventions written into script declarations.
#define ZOR_CONV_DLL 1
#define ZOR_CONV_DECLARED 12   // DECLARE of a procedure of this module
#define ZOR_CONV_SCRIPT_LIB 14 // DECLARE of a procedure of another script
#define ZOR_CONV_DEFINED 15    // SUB or FUNCTION definition

// Header forms told to declareProcedureHeader (an ordinal is 0 or more).
#define ZOR_HDR_NO_LIBRARY (-3)
#define ZOR_HDR_SCRIPT_LIBRARY (-2)
#define ZOR_HDR_DLL_BY_NAME (-1)

#define ZOR_PARAM_LIMIT 32
constexpr zorDataType ZOR_DT_ANY = 13;  // DECLARE ... AS ANY

// One parameter as the parser collects them (compile heap, source order).
struct zorParamNode {
  zorParamNode *next;
  char name[41];
  uint32_t word;  // datatype | BYVAL 0x100 | OPTIONAL 0x8000 | array 0x4000
};

// Finds or makes the procedure entry of a header: name, FUNCTION or SUB, the
// type given with the name (its suffix, 0 none), DECLARE or definition. Null
// after a report (-2408, -2344, -2127).
zorProcSymbol *defineProcedureSymbol(zorParser &P, const char *name, bool isFunction,
                                     zorDataType declaredType, bool isDeclare);

// One parameter: name, datatype (0 none: the DEFtype default), flags (BYVAL
// 0x100, OPTIONAL 0x8000, array 0x4000). Out of memory is fatal.
zorParamNode *makeParameterNode(zorParser &P, const char *name, zorDataType datatype,
                                uint32_t flags);
// Puts `node` in front of `list` (the parser builds the list from its end).
zorParamNode *prependParameter(zorParamNode *node, zorParamNode *list);
void freeParameterList(zorParser &P, zorParamNode *list);

// The header's declaration: the entry (null after defineProcedureSymbol
// refused it: nothing is done), the form (ZOR_HDR_* or an ordinal), the
// parameters, DECLARE or definition, the type written after AS (0 none), and
// for a library form the library name and the ALIAS text (null: the
// procedure's own name). Returns the number of parameters used.
int declareProcedureHeader(zorParser &P, zorProcSymbol *proc, int32_t form,
                           zorParamNode *params, bool isDeclare, zorDataType declaredType,
                           const char *library = nullptr, const char *alias = nullptr);

// FUNCTION definitions: the function's own name as a local of kind 5, then
// its datatype and frame position once the declaration is built. Returns the
// result's size rounded up to 4 (0 when there is no result variable).
zorVarSymbol *declareResultVariable(zorParser &P);
uint16_t placeFunctionResult(zorParser &P);

// Error recovery of a header: an entry without a declaration leaves the
// module table; the procedure-local tables are dropped.
void discardProcedureScope(zorParser &P);

// Scope flags of the procedure being defined (1 PRIVATE, 2 STATIC) and the
// STATIC mark of its locals, as written before SUB or FUNCTION.
void setProcedureScope(zorParser &P, uint16_t scopeFlags);

// END SUB / END FUNCTION: open FORs and missing labels are reported, the
// procedure is stored into the image, the procedure scope is closed.
void endProcedure(zorParser &P);

// End of the module: every procedure DECLAREd in this module and never
// defined reports -2349.
void checkUndefinedProcedures(zorParser &P);

// The procedure being compiled (null at module level) and its number (-1
// none).
zorProcSymbol *currentProcedure(zorParser &P);
int16_t currentProcedureNumber(zorParser &P);
// Frame position of parameter j and the parameter number of a frame position.
inline int16_t paramFramePosition(uint16_t j) { return (int16_t)(-4 * (13 + (int)j)); }
inline uint16_t paramNumberOfPosition(int16_t position) { return (uint16_t)(-position / 4 - 13); }
