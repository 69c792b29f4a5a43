// Record types (TYPE ... END TYPE): the type entry, the layout of its
// members and the close of the layout. Host registration of record types
// drives the same three steps with explicit offsets and an explicit size.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
class zorRecordTypeSymbol;
class zorFieldSymbol;

// A member of an application data type inside a TYPE; the string table has
// no text for it.
inline constexpr zorStatus ZOR_ERR_TYPE_MEMBER_ADT = -2425;

// TYPE name: `permanent` enters the type in the instance's permanent type
// table (host registration), else in the compile's module type table;
// `lookupFlags` are the findType flags of the redefinition test (bit 0: do
// not ask the host). A visible type of that name reports -2123 and gives
// null. The running offset restarts at 0.
zorRecordTypeSymbol *beginTypeDefinition(zorParser &P, const char *name, bool permanent,
                                         uint32_t lookupFlags);

// One member: its name, datatype, the owner's permanence and an explicit
// offset (-1: the next free one). The member entry, or null when nothing was
// added.
zorFieldSymbol *declareTypeMember(zorParser &P, zorRecordTypeSymbol *type, const char *name,
                                  zorDataType datatype, bool permanent, int32_t offset);

// END TYPE: an empty layout reports -2405 and takes size 1; the layout size is
// `size` when it is not -1, else the running offset.
void endTypeDefinition(zorParser &P, zorRecordTypeSymbol *type, bool permanent, int32_t size);
