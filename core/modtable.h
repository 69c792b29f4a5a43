// The module table of an instance and the loaded module record.
//
// A loaded module keeps its checked resident image (resident[X] is file
// offset X, the header included), its shared-data and debug blocks, the
// bindings made at load time and the code of each procedure once it first
// runs. Tables of the image are reached through the pointers below, which
// the loader sets only after every part of the file has passed its checks.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"
#include "modformat.h"
#include "zor_module.h"

class zorInstance;
struct zorFile;
struct zorClassRemap;
struct zorExtProcTable;

static_assert(sizeof(void *) == 4, "the image keeps run-time pointers in its 32-bit slots");

// Mark bits of a module.
enum : uint16_t {
  ZOR_MODMARK_ROOT = 0x8000,    // loaded by the host
  ZOR_MODMARK_VISITED = 1,
  ZOR_MODMARK_TO_VISIT = 2,
};

// Per-procedure code record (32 bytes): the code once it is read.
struct zorProcCode {
  uint8_t *code;
  uint8_t reserved[28];
};
static_assert(sizeof(zorProcCode) == 32, "code records are 32 bytes");

struct zorModule {
  zorModuleHeader header;  // as read; classTypeId holds the instance class id once mapped
  char name[ZOR_MODULE_NAME_MAX + 1];
  zorModuleHandle handle;
  zorFile *file;           // kept open for demand loading
  uint32_t fileSize;
  zorModuleFacts facts;

  uint8_t *resident;       // header.scriptBase bytes
  // Parts of the resident image; null when absent.
  const uint8_t *constData;
  uint8_t *procTable;      // counted table; entries with locals hold pointers at 8 and 12
  const uint8_t *extDeclTable;
  const char *procNames;
  const char *extScripts;
  const char *extDeclNames;
  const uint8_t *callTable;
  uint8_t *dllEntryTable;  // the bound address at offset 4 of each entry
  const uint8_t *loadData;
  const char *dllLibraries;
  const char *dllEntryNames;
  const uint8_t *globalTable;
  const char *globalNames;
  // Global number g of the code is store record globalRefs[g - 1] - 1 (0: none).
  uint16_t *globalRefs;
  uint16_t globalRefCount;

  // External scripts: their count and the handle of each once loaded (-1).
  uint16_t extScriptCount;
  zorModuleHandle *extHandles;

  uint8_t *data;           // module data area (null until initialised; class modules never)

  uint8_t *shared;         // shared-data block; offsets relocated to pointers
  const uint8_t *moduleVars;
  const char *moduleVarNames;
  uint8_t *procInfo;       // one pointer per procedure (null: no record)
  uint8_t *layoutTable;    // count, 0, one pointer per layout

  uint8_t *debug;          // debug block
  const char *dllProcNames;

  HMODULE *libraries;      // one per DLL-library list entry
  uint16_t libraryCount;
  zorClassRemap *classRemap;
  zorExtProcTable *extProcs;

  zorHeap *codeHeap;
  zorProcCode *code;       // one per procedure
  uint16_t procCount;

  uint16_t activeCount;    // procedures of this module running now
  uint16_t runUses;        // runs of MAIN that have not been released; they keep it like a root
  uint16_t mark;           // ZOR_MODMARK_*
};

// ---- handles and slots ------------------------------------------------------------

inline uint16_t zorModuleSlotOf(zorModuleHandle h) { return (uint16_t)(h >> 16); }

// The module a handle names, or null (any handle, -1 included, may be asked).
zorModule *zorModuleFromHandle(zorInstance *instance, zorModuleHandle handle);
inline bool isValidModuleHandle(zorInstance *instance, zorModuleHandle handle) {
  return zorModuleFromHandle(instance, handle) != nullptr;
}
// Case-insensitive match of module names in slot order; null when none.
zorModule *zorFindModuleByName(zorInstance *instance, const char *name);

// ---- procedures of a module ---------------------------------------------------------

// The procedure's table entry (false for an index past the table).
bool zorModuleProcEntry(const zorModule *m, uint16_t index, zorProcEntry *entry);
// The procedure-information record (head, parameter types, parameter-name
// list), or null.
const uint8_t *zorModuleProcInfo(const zorModule *m, uint16_t index);
// The procedure's local-variable table and local-name list (null: none).
bool zorModuleProcLocals(const zorModule *m, uint16_t index, const uint8_t **table,
                         const char **names);
// The bound address of a DLL entry, or null.
void *zorModuleDllAddress(const zorModule *m, uint16_t entry);
// The layout of a layout number, or null.
const uint8_t *zorModuleLayout(const zorModule *m, uint16_t index);

// The descriptor area of a module data block (its last 8 x descriptor-count
// bytes): String, array and dialog variables live there, at their offsets.
inline uint8_t *zorModuleDescrArea(const zorModule *m, uint8_t *data) {
  uint32_t bytes = 8u * m->header.descriptorCount;
  return data && bytes <= m->header.dataSize ? data + m->header.dataSize - bytes : nullptr;
}

// Frees everything a module holds (data area, class and procedure tables,
// blocks, DLL libraries through the free hook, code heap, the file) and the
// record itself. The slot is the caller's business.
zorStatus zorFreeModule(zorInstance *instance, zorModule *m);

// Instance termination: every module is freed and its slot cleared, without
// notifications.
void zorFreeAllModules(zorInstance *instance);
