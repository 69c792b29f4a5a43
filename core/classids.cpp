// The class-id table: id allocation with free and pending lists.
#include "classids.h"
#include <string.h>
#include "heap.h"
#include "symbols.h"

// Frees the entry array alone; the type entries it points to are not owned by the table.
zorClassTable::~zorClassTable() { ZorFreeMem(entries); }

zorClassTable *classTableOf(zorInstance *instance) {
  zorScopeTables *s = scopeTablesOf(instance, true);
  if (!s) return nullptr;
  if (!s->classes) s->classes = new (instance, true) zorClassTable();
  return s->classes;
}

// Takes the head of the free list if there is one, otherwise the next unused id, growing the array
// when that id has no slot yet.
uint16_t allocClassId(zorInstance *instance, bool permanent, zorRecordTypeSymbol *type) {
  zorClassTable *t = classTableOf(instance);
  if (!t) return 0;
  uint16_t id;
  if (t->freeHead == ZOR_CLASSID_NONE) {
    if (t->nextUnused == 0) t->nextUnused = 1;  // id 0 is never handed out
    // The first call finds nextUnused 1 and capacity 0 and grows to 128, which serves ids 1 to
    // 127; id 128 then grows the array to 256. The last size that passes the limit is 65408, as
    // another 128 would make 65536.
    if (t->nextUnused >= t->capacity) {
      uint32_t grown = (uint32_t)t->capacity + ZOR_CLASSID_GROWTH;
      // Ids are 16-bit and 0xFFFF ends the lists.
      if (grown > ZOR_CLASSID_NONE) return 0;
      zorClassEntry *e = (zorClassEntry *)allocSymbolMem(instance, true,
                                                         grown * (uint32_t)sizeof(zorClassEntry));
      if (!e) return 0;
      if (t->entries) memcpy(e, t->entries, t->capacity * sizeof(zorClassEntry));
      ZorFreeMem(t->entries);
      t->entries = e;
      t->capacity = (uint16_t)grown;
    }
    id = t->nextUnused++;
  } else {
    id = t->freeHead;
    t->freeHead = t->entries[id].nextId;
  }
  t->entries[id].type = type;
  t->entries[id].nextId = ZOR_CLASSID_NONE;
  // One nextId field serves both lists because an id is on at most one of them. Temporary ids are
  // pushed at the pending head; a permanent id keeps the end mark.
  if (!permanent) {
    t->entries[id].nextId = t->pendingHead;
    t->pendingHead = id;
  }
  return id;
}

void releasePendingClassIds(zorInstance *instance) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  zorClassTable *t = s ? s->classes : nullptr;
  if (!t || t->pendingHead == ZOR_CLASSID_NONE) return;
  // The types behind these ids lived in the compile heap, which is about to
  // go: the ids must no longer lead there.
  for (uint16_t id = t->pendingHead; id != ZOR_CLASSID_NONE; id = t->entries[id].nextId)
    t->entries[id].type = nullptr;
  // The pending chain is appended whole to the free list. With free 5 and pending 9, 8 the result
  // is 5, 9, 8, and the end mark of 8 closes the joined list.
  if (t->freeHead == ZOR_CLASSID_NONE) {
    t->freeHead = t->pendingHead;
  } else {
    uint16_t last = t->freeHead;
    while (t->entries[last].nextId != ZOR_CLASSID_NONE) last = t->entries[last].nextId;
    t->entries[last].nextId = t->pendingHead;
  }
  t->pendingHead = ZOR_CLASSID_NONE;
}

zorRecordTypeSymbol *classRecordOf(zorInstance *instance, uint16_t id) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  zorClassTable *t = s ? s->classes : nullptr;
  // The bound is nextUnused rather than capacity, since the slots between the two have had no type
  // written.
  if (!t || id >= t->nextUnused) return nullptr;
  return t->entries[id].type;
}
