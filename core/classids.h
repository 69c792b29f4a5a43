// The class-id table: maps the 16-bit ids of record, dialog, application
// data and class types (the high half of their datatype codes) to their type
// entries. Ids of types made by a compile return to the free list when the
// compile ends; ids of host-registered types stay.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "symtab.h"

class zorRecordTypeSymbol;

#define ZOR_CLASSID_NONE 0xFFFF   // end of the free and pending lists
#define ZOR_CLASSID_GROWTH 128

#pragma pack(push, 1)
struct zorClassEntry {
  zorRecordTypeSymbol *type;
  uint16_t nextId;  // next id in the free or pending list
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorClassEntry) == 6, "class-id entry is 6 bytes");

class zorClassTable : public zorHeapObject {
public:
  ~zorClassTable() override;

  zorClassEntry *entries = nullptr;
  uint16_t capacity = 0;
  uint16_t nextUnused = 0;
  uint16_t freeHead = ZOR_CLASSID_NONE;
  uint16_t pendingHead = ZOR_CLASSID_NONE;
};

// The instance's table, created on first use (null when that fails).
zorClassTable *classTableOf(zorInstance *instance);
// A new id for the type entry, or 0 when the table cannot grow. Ids given
// without the permanent flag are reclaimed by releasePendingClassIds.
uint16_t allocClassId(zorInstance *instance, bool permanent, zorRecordTypeSymbol *type);
// End of a compile: the non-permanent ids go back to the free list.
void releasePendingClassIds(zorInstance *instance);
// The type entry of an id; null for an id never handed out or released.
zorRecordTypeSymbol *classRecordOf(zorInstance *instance, uint16_t id);
