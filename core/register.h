// Registration of names by the host: constants, variables, record types,
// the default object variable, DLL and host procedures, application dialog
// and data types. Every registration decides once whether its entry is
// permanent (instance heap, every later compile sees it) or compile-local
// (the running compile's tables and heap, gone when it ends).
#pragma once
#include <stdint.h>
#include "zor_register.h"
#include "zor_types.h"

class zorSymbolTable;
class zorRecordTypeSymbol;

// Statuses of registration without a named constant elsewhere.
inline constexpr zorStatus ZOR_ERR_REG_DATATYPE_WIDE = -2476;   // datatype has a class id
inline constexpr zorStatus ZOR_ERR_REG_BAD_STORAGE = -2477;     // storage class not 1 or 2
inline constexpr zorStatus ZOR_ERR_REG_LOCAL_TYPE = -2493;      // permanent entry of a compile-local type
inline constexpr zorStatus ZOR_ERR_REG_NOT_A_TYPE_OBJECT = -2505;
inline constexpr zorStatus ZOR_ERR_REG_NO_VARIANT_TYPE = -1;

// True when a registration made now is permanent: no compile runs, or one
// runs but neither its register callback nor (with the host's instance flag
// 0x0002 set) its undefined-name callbacks are running.
bool registrationIsPermanent(zorInstance *instance);

// The name or type table of the registration's scope, created on first use;
// null when memory ran out.
zorSymbolTable *registrationTable(zorInstance *instance, bool permanent, bool types);

// True when the type that a user datatype (bit 0x2000) names belongs to a
// compile: a class without its permanent flag, or a type in compile memory.
bool isCompileLocalType(zorInstance *instance, zorDataType datatype);

// Runs the clean-up that an unregistration of types left pending (instance
// state ZOR_ISTATE_TYPES_REMOVED). The unregistration code installs it.
extern void (*zorPendingTypeClean)(zorInstance *instance);
void runPendingClean(zorInstance *instance);

// Splits a procedure text ("name\nparam\nparam"): the name (at most 40
// characters, into nameOut[41]) and a NUL-separated parameter-name list
// ended by an empty name, copied under the registration scope's memory rule
// (null when the text has no line feed). False when memory ran out.
bool splitProcedureText(zorInstance *instance, bool permanent, const char *text, char *nameOut,
                        char **paramNamesOut);

// Result packing of calls that answer a datatype: a failure is low word 15
// with the status in the high word.
inline zorDataType zorFailDataType(zorStatus status) {
  return ((zorDataType)(uint16_t)status << 16) | 15u;
}
