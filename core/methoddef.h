// Method definition records (zorMethodDef): the checks every record passes
// and the declarations they become, as class members or global procedures.
#pragma once
#include <stdint.h>
#include "zor_register.h"
#include "zor_types.h"

class zorClassTypeSymbol;

// Statuses of method registration without a named constant elsewhere.
inline constexpr zorStatus ZOR_ERR_RESERVED_UNKNOWN = -2443;      // "_name" not a reserved method
inline constexpr zorStatus ZOR_ERR_RESERVED_PARAMS = -2444;       // reserved method with parameters
inline constexpr zorStatus ZOR_ERR_RESERVED_CONVENTION = -2445;   // not 16, 17, 21 or 22
inline constexpr zorStatus ZOR_ERR_RESERVED_BINDING = -2446;      // binding kind not allowed
inline constexpr zorStatus ZOR_ERR_DLL_BINDING_MISSING = -2485;   // kind 253/255 without binding record
inline constexpr zorStatus ZOR_ERR_PUT_VALUE_PARAM = -2490;       // property put needs one value parameter
inline constexpr zorStatus ZOR_ERR_UNEXPECTED_VALUE_PARAM = -2491;

// Reserved method code of a name beginning with "_" (case-insensitive), or -1.
int reservedMethodCode(const char *name);
extern const char *const zorReservedMethodNames[8];

// Registers `count` records as members of `cls`, or, with a null class, as
// global procedures of the permanent or compile-local name table. The status
// of the first failing record, whose index goes to *failedIndex (when
// given); records before it stay registered.
zorStatus registerMethodRecords(zorInstance *instance, zorClassTypeSymbol *cls, bool permanent,
                                uint16_t count, const zorMethodDef *methods,
                                uint16_t *failedIndex);
