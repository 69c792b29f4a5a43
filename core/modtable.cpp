/*
 * Finds loaded modules by handle or name, reads procedure facts from their tables, and frees them.
 * The public queries go through withModules, which checks the instance and holds the module lock
 * while a handle is turned into a record and the record is read. The internal lookups take no
 * lock, so a record they return is good only while the caller keeps the module from being freed.
 * Enumerators store a position instead of a record and look the module up again at each step.
 */
#include "modtable.h"
#include <string.h>
#include "errors.h"
#include "filesys.h"
#include "globals.h"
#include "heap.h"
#include "instance.h"
#include "dllhooks.h"
#include "modio.h"
#include "typeddata.h"
#include "zor_heap.h"
#include "zor_instance.h"

namespace {

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// Reads a pointer stored in a byte image; memcpy makes this valid at any alignment. A zero slot
// gives null, which the readers below hand on as "none".
template <class T> T *ptrAt(const uint8_t *slot) {
  uintptr_t v;
  memcpy(&v, slot, sizeof v);
  return reinterpret_cast<T *>(v);
}

}  // namespace

// ---- handles and slots ------------------------------------------------------------

zorModule *zorModuleFromHandle(zorInstance *instance, zorModuleHandle handle) {
  if (!instance || !instance->modules) return nullptr;
  // The upper half of a handle is its slot: 0x00030007 names slot 3, and -1 gives slot 65535.
  uint16_t slot = zorModuleSlotOf(handle);
  if (slot >= instance->moduleSlotCount) return nullptr;
  zorModule *m = instance->modules[slot];
  // The whole handle must match, not just the slot, so an old handle does not reach a module that
  // later took the same slot under another handle.
  return m && m->handle == handle ? m : nullptr;
}

zorModule *zorFindModuleByName(zorInstance *instance, const char *name) {
  if (!instance || !instance->modules || !name) return nullptr;
  for (uint16_t i = 0; i < instance->moduleSlotCount; ++i) {
    zorModule *m = instance->modules[i];
    // lstrcmpiA compares by the user's locale, not byte by byte.
    if (m && lstrcmpiA(m->name, name) == 0) return m;
  }
  return nullptr;
}

// ---- procedures of a module ---------------------------------------------------------

bool zorModuleProcEntry(const zorModule *m, uint16_t index, zorProcEntry *entry) {
  if (!m || index >= m->procCount || !m->procTable) return false;
  // Entries follow a 4-byte table head, so entry i starts at 4 + i * SIZE. zorModuleProcLocals
  // uses the same arithmetic.
  readRecord(m->procTable + 4 + (size_t)index * zorProcEntry::SIZE, *entry);
  return true;
}

const uint8_t *zorModuleProcInfo(const zorModule *m, uint16_t index) {
  if (!m || index >= m->procCount || !m->procInfo) return nullptr;
  // This pointer array has no head: index 3 is at byte 12. The layout table does have one, so
  // there index 3 is at byte 16.
  return ptrAt<const uint8_t>(m->procInfo + 4 * (size_t)index);
}

bool zorModuleProcLocals(const zorModule *m, uint16_t index, const uint8_t **table,
                         const char **names) {
  // True says only that the index is valid. Either output pointer may be null when the caller does
  // not want that part.
  if (!m || index >= m->procCount || !m->procTable) return false;
  const uint8_t *e = m->procTable + 4 + (size_t)index * zorProcEntry::SIZE;
  if (table) *table = ptrAt<const uint8_t>(e + 8);
  if (names) *names = ptrAt<const char>(e + 12);
  return true;
}

void *zorModuleDllAddress(const zorModule *m, uint16_t entry) {
  // Null comes back both for an entry out of range and for one whose address slot holds zero; the
  // caller cannot tell them apart.
  if (!m || !m->dllEntryTable || entry >= m->facts.dllEntryCount) return nullptr;
  return ptrAt<void>(m->dllEntryTable + 4 + (size_t)entry * zorDllEntry::SIZE +
                     ZOR_DLL_ENTRY_ADDRESS_OFFSET);
}

const uint8_t *zorModuleLayout(const zorModule *m, uint16_t index) {
  if (!m || !m->layoutTable || index >= m->facts.layoutCount) return nullptr;
  return ptrAt<const uint8_t>(m->layoutTable + 4 + 4 * (size_t)index);
}

// ---- freeing --------------------------------------------------------------------------

zorStatus zorFreeModule(zorInstance *instance, zorModule *m) {
  // Null is accepted, which lets zorFreeAllModules pass empty slots straight in.
  if (!m) return 0;
  zorStatus st = 0;
  // What initModuleData set up and running code stored (locks, strings,
  // arrays, objects) is released before the area goes.
  if (m->data && m->moduleVars && (rd16(m->moduleVars + 2) & 0x02)) {
    // The walk reads the variable table and the data area, so it has to run before any block is
    // freed. Without bit 0x02 in the table's second word it is skipped and the area is freed as
    // plain bytes.
    zorTypeLayout layout = layoutOfVarTable(m->moduleVars);
    walkDataBlock(instance, 2, m, ZOR_TD_RELEASE, &layout, m->data,
                  zorModuleDescrArea(m, m->data), nullptr);
  }
  ZorFreeMem(m->data);
  releaseModuleClassTable(instance, &m->classRemap);
  releaseExternalProcs(instance, &m->extProcs);
  ZorFreeMem(m->shared);
  ZorFreeMem(m->debug);
  ZorFreeMem(m->extHandles);
  zorUnlinkModuleGlobals(m);
  ZorFreeMem(m->code);
  if (m->libraries) {
    // The hook is called once per array entry, with the entry as it stands.
    for (uint16_t i = 0; i < m->libraryCount; ++i) instance->freeDllLibrary(m->libraries[i]);
    ZorFreeMem(m->libraries);
  }
  if (m->codeHeap) ZorDestroyHeap(m->codeHeap);
  // Closing the file is the only step whose status is reported; the record is freed even if the
  // close fails.
  if (m->file) st = ZorFSCloseFile(m->file);
  ZorFreeMem(m);
  return st;
}

// The instance must not be null here. Statuses from closing the files are dropped, and the slot
// array itself stays allocated.
void zorFreeAllModules(zorInstance *instance) {
  if (!instance->modules) return;
  zorLockGuard held(instance->moduleLock);
  for (uint16_t i = 0; i < instance->moduleSlotCount; ++i) {
    zorModule *m = instance->modules[i];
    // The slot is cleared before the module is freed, so a lookup made during the release finds
    // nothing instead of a half-freed record.
    instance->modules[i] = nullptr;
    zorFreeModule(instance, m);
  }
}

// ---- queries ----------------------------------------------------------------------------

namespace {

// Runs a query under the module-table lock after the instance check.
template <class F> int16_t withModules(zorInstance *instance, F f) {
  // The check comes first because the lock is part of the instance.
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorLockGuard held(instance->moduleLock);
  return f();
}

// The buffer must hold ZOR_MODULE_NAME_MAX + 1 bytes, as no size is passed. Procedure names are
// copied through here too, and a longer name is cut, not refused.
void copyName(char *buffer, const char *name) {
  size_t n = strlen(name);
  if (n > ZOR_MODULE_NAME_MAX) n = ZOR_MODULE_NAME_MAX;
  memcpy(buffer, name, n);
  buffer[n] = 0;
}

}  // namespace

ZOR_API(int16_t) ZorFindModule(zorInstance *instance, const char *name, zorModuleHandle *handle) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorFindModuleByName(instance, name);
    if (!m) return ZOR_ERR_BAD_MODULE;
    // A null handle pointer is allowed, which turns the call into a test of whether the module
    // exists.
    if (handle) *handle = m->handle;
    return 0;
  });
}

ZOR_API(int16_t) ZorGetModuleName(zorInstance *instance, zorModuleHandle handle, char *buffer) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, handle);
    if (!m) return ZOR_ERR_BAD_MODULE;
    if (!buffer) return ZOR_ERR_BUFFER_TOO_SMALL;
    copyName(buffer, m->name);
    return 0;
  });
}

ZOR_API(int16_t) ZorFindProc(zorInstance *instance, zorModuleHandle handle, const char *name,
                             uint16_t *index) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, handle);
    if (!m) return ZOR_ERR_BAD_MODULE;
    uint16_t i;
    // The order of the tests matters: i is set only when the search succeeds. The last test turns
    // away a name found in the list beyond the procedure table.
    if (!name || findListString(m->procNames, name, &i) != 0 || i >= m->procCount)
      return ZOR_ERR_PROC_NOT_FOUND;
    if (index) *index = i;
    return 0;
  });
}

ZOR_API(int16_t) ZorGetProcName(zorInstance *instance, zorModuleHandle handle, uint16_t index,
                                char *buffer) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, handle);
    if (!m) return ZOR_ERR_BAD_MODULE;
    const char *text;
    // The index is checked against the procedure table first, so a name list with more entries
    // does not widen the range.
    if (index >= m->procCount || getListString(m->procNames, index, &text) != 0)
      return ZOR_ERR_PROC_NOT_FOUND;
    if (!buffer) return ZOR_ERR_BUFFER_TOO_SMALL;
    copyName(buffer, text);
    return 0;
  });
}

ZOR_API(int16_t) ZorGetProcLine(zorInstance *instance, zorModuleHandle handle, uint16_t index,
                                uint16_t *line) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, handle);
    if (!m) return ZOR_ERR_BAD_MODULE;
    zorProcEntry e;
    if (!zorModuleProcEntry(m, index, &e)) return ZOR_ERR_PROC_NOT_FOUND;
    if (line) *line = e.firstLine;
    return 0;
  });
}

ZOR_API(int16_t) ZorGetProcPrototype(zorInstance *instance, zorModuleHandle handle,
                                     uint16_t index, zorDataType *types, int16_t count) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, handle);
    if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
    const uint8_t *rec = zorModuleProcInfo(m, index);
    if (!rec) return ZOR_ERR_PROC_NOT_FOUND;
    uint16_t params = (uint16_t)(rd16(rec) - 1);
    // Unlike prepareCall, this refuses a short array instead of filling part of it: two parameters
    // need a count of at least 3, one place being for the result type.
    if (count < 0 || !types || count < params + 1) return ZOR_ERR_BAD_COUNT;
    types[0] = rd32(rec + 4);
    for (uint16_t i = 0; i < params; ++i) types[1 + i] = rd32(rec + 8 + 4 * i);
    return (int16_t)params;
  });
}

ZOR_API(int16_t) ZorGetParameterNames(zorInstance *instance, zorModuleHandle handle,
                                      uint16_t index, char *buffer, uint16_t size) {
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, handle);
    if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
    const uint8_t *rec = zorModuleProcInfo(m, index);
    if (!rec) return ZOR_ERR_PROC_NOT_FOUND;
    uint16_t params = (uint16_t)(rd16(rec) - 1);
    // The name list starts right after the last parameter type; with two parameters that is offset
    // 16.
    const char *list = reinterpret_cast<const char *>(rec + 8 + 4 * (size_t)params);
    uint32_t n = getListSize(list);
    // The list is copied whole in its stored form, so size must cover all the names together.
    if (!buffer || size < n) return ZOR_ERR_BUFFER_TOO_SMALL;
    memcpy(buffer, list, n);
    return 0;
  });
}

// ---- enumerators -------------------------------------------------------------------------

namespace {
constexpr uint32_t kProcEnumTag = 0x50524F43u;    // guards against stale or foreign pointers
constexpr uint32_t kModuleEnumTag = 0x4D4F4455u;
}  // namespace

// Holds the handle, not the record, so a module unloaded between two steps gives an error instead
// of a dangling pointer.
struct zorProcEnum {
  uint32_t tag;
  zorInstance *instance;
  zorModuleHandle handle;
  uint16_t next;
};

// Holds only a slot position: a module loaded during the enumeration is reported if it lands in a
// slot not yet passed.
struct zorModuleEnum {
  uint32_t tag;
  zorInstance *instance;
  uint16_t nextSlot;
};

ZOR_API(int16_t) ZorBeginEnumProc(zorInstance *instance, zorModuleHandle handle,
                                  zorProcEnum **enumerator) {
  return withModules(instance, [&]() -> int16_t {
    if (!enumerator) return ZOR_ERR_BAD_COUNT;
    *enumerator = nullptr;
    // The output was set to null just before, so the caller sees null when this test or the
    // allocation fails.
    if (!zorModuleFromHandle(instance, handle)) return ZOR_ERR_MODULE_NOT_LOADED;
    auto *e = static_cast<zorProcEnum *>(instance->alloc(sizeof(zorProcEnum)));
    if (!e) return ZOR_ERR_OUT_OF_MEMORY;
    *e = {kProcEnumTag, instance, handle, 0};
    *enumerator = e;
    return 0;
  });
}

ZOR_API(int16_t) ZorGetNextProc(zorProcEnum *enumerator, zorProcInfo *record, uint16_t size) {
  if (!enumerator || enumerator->tag != kProcEnumTag) return ZOR_ERR_MODULE_NOT_LOADED;
  // The size must match exactly, because the whole record is cleared and filled below.
  if (size != sizeof(zorProcInfo)) return ZOR_ERR_PROCINFO_SIZE;
  if (!record) return ZOR_ERR_PROCINFO_SIZE;
  zorInstance *instance = enumerator->instance;
  return withModules(instance, [&]() -> int16_t {
    zorModule *m = zorModuleFromHandle(instance, enumerator->handle);
    if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
    zorProcEntry e;
    const char *name;
    // The end is reached when either the table or the name list runs out. The position does not
    // move then, so further calls report the end again.
    if (!zorModuleProcEntry(m, enumerator->next, &e) ||
        getListString(m->procNames, enumerator->next, &name) != 0)
      return ZOR_ERR_ENUM_END;
    memset(record, 0, sizeof *record);
    record->module = m->handle;
    record->index = enumerator->next;
    copyName(record->name, name);
    record->firstLine = e.firstLine;
    record->endLine = e.endLine;
    ++enumerator->next;
    return 0;
  });
}

// Needs neither the instance nor the module lock, so an enumerator can be ended after its module
// has been unloaded.
ZOR_API(int16_t) ZorEndEnumProc(zorProcEnum *enumerator) {
  if (!enumerator || enumerator->tag != kProcEnumTag) return ZOR_ERR_MODULE_NOT_LOADED;
  enumerator->tag = 0;
  ZorFreeMem(enumerator);
  return 0;
}

ZOR_API(int16_t) ZorBeginEnumModule(zorInstance *instance, zorModuleEnum **enumerator) {
  return withModules(instance, [&]() -> int16_t {
    if (!enumerator) return ZOR_ERR_BAD_COUNT;
    *enumerator = nullptr;
    auto *e = static_cast<zorModuleEnum *>(instance->alloc(sizeof(zorModuleEnum)));
    if (!e) return ZOR_ERR_OUT_OF_MEMORY;
    *e = {kModuleEnumTag, instance, 0};
    *enumerator = e;
    return 0;
  });
}

ZOR_API(int16_t) ZorGetNextModule(zorModuleEnum *enumerator, zorModuleInfo *record,
                                  uint16_t size) {
  if (!enumerator || enumerator->tag != kModuleEnumTag) return ZOR_ERR_MODULE_NOT_LOADED;
  if (size != sizeof(zorModuleInfo) || !record) return ZOR_ERR_MODULEINFO_SIZE;
  zorInstance *instance = enumerator->instance;
  return withModules(instance, [&]() -> int16_t {
    while (enumerator->nextSlot < instance->moduleSlotCount) {
      // The position moves past empty slots as well. With slots 0 and 2 in use, the second call
      // skips slot 1, returns slot 2 and leaves nextSlot at 3.
      zorModule *m = instance->modules[enumerator->nextSlot++];
      if (!m) continue;
      memset(record, 0, sizeof *record);
      record->handle = m->handle;
      // Data is pending when the module declares some but has no area yet. Class modules are left
      // out because they never get a module data area and would otherwise show as pending for
      // good.
      bool dataPending = m->header.dataSize && !m->data && !m->header.classTypeId;
      record->dataPending = dataPending ? 1 : 0;
      copyName(record->name, m->name);
      return 0;
    }
    return ZOR_ERR_ENUM_END;
  });
}

// Must be called even after ZOR_ERR_ENUM_END, since reaching the end frees nothing.
ZOR_API(int16_t) ZorEndEnumModule(zorModuleEnum *enumerator) {
  if (!enumerator || enumerator->tag != kModuleEnumTag) return ZOR_ERR_MODULE_NOT_LOADED;
  enumerator->tag = 0;
  ZorFreeMem(enumerator);
  return 0;
}
