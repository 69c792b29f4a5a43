/*
 * Turns a compiled module file into a bound record in the instance's module table, and takes it
 * out again when nothing needs it. A load searches for the file, checks its header, reads the
 * resident image behind the record, checks the other blocks and only then turns file offsets into
 * pointers and binds libraries and classes; the table slot is filled last. Procedure code stays in
 * the file until first asked for, so the file stays open with the record. Lifetime rests on the
 * root mark, the run-use count and the external handles, which the sweep follows, while an active
 * count blocks unloading. The module lock is held throughout and is re-entered by nested loads and
 * sweeps.
 */
#include "loader.h"
#include <new>
#include <stdio.h>
#include <string.h>
#include "callbacks.h"
#include "datatype.h"
#include "dllhooks.h"
#include "errors.h"
#include "filesys.h"
#include "globals.h"
#include "heap.h"
#include "instance.h"
#include "modformat.h"
#include "modio.h"
#include "modtable.h"
#include "process.h"
#include "typeddata.h"
#include "zor_heap.h"
#include "zor_instance.h"

namespace {

constexpr zorStatus kErrAdtBinding = 909;  // an application-data-type layout cannot be bound
constexpr int16_t kListModuleLoaded = 3;
constexpr int16_t kListModuleUnloading = 4;
constexpr uint16_t kCodeHeapFlags = 7;
constexpr uint16_t kModuleStorage = 2;  // storage-class word of module data

// The file's numbers are little-endian and may be unaligned, so they are put together byte by
// byte: 0x34 0x12 gives 0x1234.
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
// Overwrites a file offset with a pointer of native width. The slots patched below lie 4 bytes
// apart, so this layout depends on 32-bit pointers; a wider one would run into the next slot.
void putPtr(uint8_t *slot, const void *p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  memcpy(slot, &v, sizeof v);
}

// Fires an event list with the instance context reporting the module.
void fireModuleEvent(zorInstance *instance, int16_t list, zorModuleHandle handle) {
  // The module is visible as context only while the callbacks run; afterwards -1 again stands for
  // no module.
  instance->contextModule = handle;
  fireCallbacks(instance, (uint16_t)list, instance->getContext());
  instance->contextModule = (zorModuleHandle)-1;
}

// Whole reads of the buffered file: 0 or -1012.
zorStatus readAt(zorFile *file, uint32_t position, void *out, uint32_t n) {
  // The seek takes and returns a signed 32-bit position, so anything above 0x7FFFFFFF would turn
  // negative and is refused first.
  if (position > 0x7FFFFFFFu) return ZOR_ERR_FILE_SYSTEM;
  if (ZorFSLseekFile(file, (int32_t)position, ZOR_SEEK_SET) != (int32_t)position)
    return ZOR_ERR_FILE_SYSTEM;
  // A short read counts as failure, so callers never see a partly filled buffer as success. With n
  // 0 the call only moves the file position.
  if (n && ZorFSReadFile(file, out, n) != (int32_t)n) return ZOR_ERR_FILE_SYSTEM;
  return 0;
}

// A block of the file read into a new instance-heap block (size 0: none).
zorStatus readBlock(zorInstance *instance, zorFile *file, uint32_t position, uint32_t size,
                    uint8_t **out) {
  *out = nullptr;
  // An empty block is a success with a null pointer, so callers must test the pointer or the size
  // before using it. A block that is returned belongs to the caller.
  if (!size) return 0;
  uint8_t *b = static_cast<uint8_t *>(instance->alloc(size));
  if (!b) return ZOR_ERR_OUT_OF_MEMORY;
  if (zorStatus st = readAt(file, position, b, size)) {
    ZorFreeMem(b);
    return st;
  }
  *out = b;
  return 0;
}

// The serial of the next load: counter + 1, never 0.
uint16_t nextSerial(zorInstance *instance) {
  // The 16-bit counter wraps: after 65535 the sum is 0, which is replaced by 1.
  uint16_t s = (uint16_t)(instance->moduleSerial + 1);
  if (s == 0) s = 1;
  instance->moduleSerial = s;
  return s;
}

// Every part of the file outside the resident image is checked before the
// loader uses anything in it; the class and external-procedure tables are
// read twice (here to check, later by their binders).
zorStatus checkTrailingTable(zorInstance *instance, zorFile *file, uint32_t pos, uint16_t size,
                             zorStatus (*check)(const uint8_t *, size_t, zorModuleFacts &),
                             zorModuleFacts &facts) {
  uint8_t *b;
  // The copy lives only for the check. For a size of 0 the check is still called, with a null
  // pointer, so it decides whether the table may be absent.
  if (zorStatus st = readBlock(instance, file, pos, size, &b)) return st;
  zorStatus st = check(b, size, facts);
  ZorFreeMem(b);
  return st;
}

// Pointers to the resident parts (offsets already checked).
void locateResident(zorModule *m) {
  const zorModuleHeader &h = m->header;
  uint8_t *r = m->resident;
  // Offset 0 means that the part is absent and becomes a null pointer; without this test it would
  // point at the file header.
  auto at = [r](uint16_t off) -> uint8_t * { return off ? r + off : nullptr; };
  m->constData = h.constSize ? at(h.constOffset) : nullptr;
  m->procTable = at(h.procTable);
  m->extDeclTable = at(h.extDeclTable);
  // The last word of each external declaration caches the linked procedure
  // index for the interpreter; the file's 0 would pass for "procedure 0".
  if (uint8_t *t = at(h.extDeclTable)) {
    uint16_t count = (uint16_t)(t[0] | t[1] << 8);
    // Entries are 8 bytes long after a 4-byte table head, and the cache is their last word. For
    // entry 1 that is bytes 18 and 19, which become 0xFFFF.
    for (uint16_t i = 0; i < count; ++i) t[4 + 8u * i + 6] = t[4 + 8u * i + 7] = 0xFF;
  }
  m->procNames = reinterpret_cast<const char *>(at(h.procNames));
  m->extScripts = reinterpret_cast<const char *>(at(h.extScripts));
  m->extDeclNames = reinterpret_cast<const char *>(at(h.extDeclNames));
  m->callTable = at(h.callTable);
  m->dllEntryTable = at(h.dllEntryTable);
  m->loadData = at(h.loadDataOffset);
  // The names and tables inside the load data are relative to its own start, not to the resident
  // image, hence the second base.
  if (m->loadData) {
    zorLoadDataHeader lh;
    readRecord(m->loadData, lh);
    const char *base = reinterpret_cast<const char *>(m->loadData);
    m->dllLibraries = lh.dllLibraries ? base + lh.dllLibraries : nullptr;
    m->dllEntryNames = lh.dllEntryNames ? base + lh.dllEntryNames : nullptr;
    m->globalTable = lh.globalTable ? m->loadData + lh.globalTable : nullptr;
    m->globalNames = lh.globalNames ? base + lh.globalNames : nullptr;
  }
}

// Local-variable tables and name lists of the procedures go into their
// entries' words 8 and 12; the per-procedure code table is made.
zorStatus fixProcedures(zorInstance *instance, zorModule *m) {
  m->procCount = m->facts.procCount;
  if (!m->procCount) return 0;
  zorLocalTableRef *refs =
      static_cast<zorLocalTableRef *>(instance->alloc(m->procCount * sizeof(zorLocalTableRef)));
  if (!refs) return ZOR_ERR_OUT_OF_MEMORY;
  // All offsets are collected in a temporary array before an entry is changed, so a failure here
  // leaves the procedure table as it was read.
  zorStatus st = locateLocalTables(m->header, m->resident, m->header.scriptBase, refs);
  if (!st) {
    for (uint16_t i = 0; i < m->procCount; ++i) {
      uint8_t *e = m->procTable + 4 + (size_t)i * zorProcEntry::SIZE;
      putPtr(e + 8, refs[i].table ? m->resident + refs[i].table : nullptr);
      putPtr(e + 12, refs[i].names ? m->resident + refs[i].names : nullptr);
    }
  }
  ZorFreeMem(refs);
  if (st) return st;
  // Only the table is made here. Its code pointers are set to null by loadProcCode when it creates
  // the code heap, so nothing may read them before that.
  m->code = static_cast<zorProcCode *>(instance->alloc(m->procCount * sizeof(zorProcCode)));
  return m->code ? 0 : ZOR_ERR_OUT_OF_MEMORY;
}

zorStatus makeExternalHandles(zorInstance *instance, zorModule *m) {
  m->extScriptCount = m->facts.extScriptCount;
  if (!m->extScriptCount) return 0;
  m->extHandles = static_cast<zorModuleHandle *>(
      instance->alloc(m->extScriptCount * sizeof(zorModuleHandle)));
  if (!m->extHandles) return ZOR_ERR_OUT_OF_MEMORY;
  // -1 marks a script that is not loaded. loadReferencedModule puts the real handle in, and an
  // unload of that script puts -1 back.
  for (uint16_t i = 0; i < m->extScriptCount; ++i) m->extHandles[i] = (zorModuleHandle)-1;
  return 0;
}

// Offsets of the shared-data block become pointers: the procedure-
// information records, the layouts and the name of each record and
// application-data-type layout.
void relocateShared(zorModule *m) {
  // May run only once per block, because the offsets are overwritten in place and a second pass
  // would take pointers for offsets. It also needs procCount, which fixProcedures sets.
  uint8_t *b = m->shared;
  zorSharedDataHeader sh;
  readRecord(b, sh);
  m->moduleVars = sh.moduleVars ? b + sh.moduleVars : nullptr;
  m->moduleVarNames = sh.moduleVarNames ? reinterpret_cast<const char *>(b + sh.moduleVarNames) : nullptr;
  if (sh.procInfo && m->procCount) {
    m->procInfo = b + sh.procInfo;
    for (uint16_t i = 0; i < m->procCount; ++i) {
      uint32_t off = rd32(m->procInfo + 4 * i);
      putPtr(m->procInfo + 4 * i, off ? b + off : nullptr);
    }
  }
  if (sh.layouts) {
    m->layoutTable = b + sh.layouts;
    uint16_t count = rd16(m->layoutTable);
    for (uint16_t i = 0; i < count; ++i) {
      uint8_t *slot = m->layoutTable + 4 + 4 * i;
      // The offset has to be read before the same slot receives the pointer. Later users of the
      // layout table find addresses there.
      uint8_t *lay = b + rd32(slot);
      putPtr(slot, lay);
      if (lay[0] == ZOR_LAYOUT_RECORD) {
        zorRecordLayoutHead rh;
        readRecord(lay, rh);
        // The name follows directly after the field array, so its address comes from the field
        // count: with 3 fields it is the layout start plus the head size plus three field sizes.
        putPtr(lay + 4, lay + zorRecordLayoutHead::SIZE + rh.fieldCount * ZOR_LAYOUT_FIELD_SIZE);
      } else if (lay[0] == ZOR_LAYOUT_ADT) {
        zorAdtLayoutHead ah;
        readRecord(lay, ah);
        putPtr(lay + 4, lay + zorAdtLayoutHead::SIZE + ah.fieldCount * ZOR_LAYOUT_FIELD_SIZE);
      }
    }
  }
}

zorStatus loadLibraries(zorInstance *instance, zorModule *m) {
  uint16_t n = m->facts.dllLibraryCount;
  if (!n) return 0;
  m->libraries = static_cast<HMODULE *>(instance->alloc(n * sizeof(HMODULE)));
  if (!m->libraries) return ZOR_ERR_OUT_OF_MEMORY;
  for (uint16_t i = 0; i < n; ++i) {
    const char *name;
    if (getListString(m->dllLibraries, i, &name)) return ZOR_ERR_BAD_MODULE_FILE;
    HMODULE h = instance->loadDllLibrary(name);
    if (!h) {
      setInstanceErrorf(instance, ZOR_ERR_DLL_LOAD, name);
      return ZOR_ERR_DLL_LOAD;
    }
    m->libraries[i] = h;
    // Raised after each library rather than once at the end, so that on a failure the count covers
    // exactly the filled entries: if the third library is missing, it is 2.
    m->libraryCount = (uint16_t)(i + 1);
  }
  return 0;
}

zorStatus bindDllEntries(zorInstance *instance, zorModule *m) {
  for (uint16_t i = 0; i < m->facts.dllEntryCount; ++i) {
    uint8_t *p = m->dllEntryTable + 4 + (size_t)i * zorDllEntry::SIZE;
    zorDllEntry e;
    readRecord(p, e);
    const char *libName = "";
    getListString(m->dllLibraries, e.library, &libName);
    // The index comes from the file and must be below the number of loaded libraries before it is
    // used on the handle array.
    if (e.library >= m->libraryCount) return ZOR_ERR_BAD_MODULE_FILE;
    const char *entryName = nullptr;
    char shown[16];
    const char *arg;
    if (e.flags & ZOR_DLL_BY_ORDINAL) {
      // The system's lookup takes an ordinal as a small number in place of the name pointer, so
      // this value must not be read as a string. Error messages use the text form instead; ordinal
      // 17 is shown as "@17".
      arg = reinterpret_cast<const char *>((uintptr_t)e.ordinalOrName);
      snprintf(shown, sizeof shown, "@%u", (unsigned)e.ordinalOrName);
      entryName = shown;
    } else {
      if (getListString(m->dllEntryNames, e.ordinalOrName, &entryName))
        return ZOR_ERR_BAD_MODULE_FILE;
      arg = entryName;
    }
    FARPROC addr = instance->getDllProcAddress(m->libraries[e.library], arg);
    if (!addr) {
      setInstanceErrorf(instance, ZOR_ERR_DLL_PROC_NOT_FOUND, entryName, libName);
      return ZOR_ERR_DLL_PROC_NOT_FOUND;
    }
    // The address is stored in the resident entry itself, so a later call needs no lookup by name.
    putPtr(p + ZOR_DLL_ENTRY_ADDRESS_OFFSET, reinterpret_cast<const void *>(addr));
  }
  return 0;
}

// Application data types are bound to the host's registration by the
// typed-data layer; until it can bind one, a module that uses one is
// refused rather than run with an unbound type.
zorStatus bindAdtLayouts(zorInstance *, zorModule *m) {
  for (uint16_t i = 0; i < m->facts.layoutCount; ++i) {
    const uint8_t *lay = zorModuleLayout(m, i);
    if (lay && lay[0] == ZOR_LAYOUT_ADT) return kErrAdtBinding;
  }
  return 0;
}

zorStatus linkModuleGlobals(zorInstance *instance, zorModule *m) {
  return zorLinkModuleGlobals(instance, m);
}

// Breakpoints live with the debugging layer; none can be set before it
// exists, so loading code applies nothing and unloading removes nothing.
void applyBreakpoints(zorInstance *, zorModule *, uint16_t) {}
void removeModuleBreakpoints(zorInstance *, zorModuleHandle) {}

// Steps 4 to 16 of a load on a record whose slot is chosen; the caller frees
// the record on failure.
zorStatus readAndBind(zorInstance *instance, zorModule *m) {
  zorModuleHeader &h = m->header;
  zorModuleFacts &f = m->facts;
  f.fileSize = m->fileSize;
  // The checks run first and gather their results in the facts, which the later checks and the
  // binding steps use for counts. The cross-reference check comes last because it compares parts
  // that must each have passed on their own.
  if (zorStatus st = checkResidentPart(h, m->resident, h.scriptBase, f)) return st;
  if (zorStatus st = readBlock(instance, m->file, h.sharedPos, h.sharedSize, &m->shared)) return st;
  if (zorStatus st = checkSharedData(h, m->shared, h.sharedSize, f)) return st;
  if (zorStatus st = readBlock(instance, m->file, h.debugPos, h.debugSize, &m->debug)) return st;
  if (zorStatus st = checkDebugBlock(m->debug, h.debugSize, f)) return st;
  if (zorStatus st = checkTrailingTable(instance, m->file, h.classPos, h.classSize, checkClassTable, f))
    return st;
  if (zorStatus st =
          checkTrailingTable(instance, m->file, h.extProcPos, h.extProcSize, checkExtProcTable, f))
    return st;
  if (zorStatus st = checkCrossReferences(h, m->resident, h.scriptBase, f)) return st;

  // From here on the image is changed in place, so no check that expects file offsets may run
  // after this point.
  locateResident(m);
  if (zorStatus st = fixProcedures(instance, m)) return st;
  if (zorStatus st = makeExternalHandles(instance, m)) return st;
  relocateShared(m);
  if (m->debug) {
    zorDebugHeader dh;
    readRecord(m->debug, dh);
    m->dllProcNames = dh.dllProcNames ? reinterpret_cast<const char *>(m->debug + dh.dllProcNames) : nullptr;
  }
  if (zorStatus st = loadLibraries(instance, m)) return st;
  if (zorStatus st = bindDllEntries(instance, m)) return st;
  if (zorStatus st = bindAdtLayouts(instance, m)) return st;
  // The remap must exist before the next two steps: the module's own class number and the external
  // procedures are both translated through it.
  if (zorStatus st = loadModuleClassTable(instance, m->file, h, &m->classRemap)) return st;
  if (h.classTypeId) {
    // The file's class number is replaced by the one valid in this instance. Result 0 means that
    // the class has no counterpart, and the load is refused.
    uint16_t id = remapClassId(m->classRemap, h.classTypeId);
    if (!id) return ZOR_ERR_BAD_MODULE_FILE;
    h.classTypeId = id;
  }
  if (zorStatus st = bindExternalProcs(instance, m->file, h, m->classRemap, &m->extProcs)) return st;
  return linkModuleGlobals(instance, m);
}

}  // namespace

// ---- loading -------------------------------------------------------------------------------

zorStatus loadModuleFile(zorInstance *instance, const char *fileName, const char *moduleName,
                         zorModule **out) {
  *out = nullptr;
  if (!fileName || !moduleName || strlen(moduleName) > ZOR_MODULE_NAME_MAX)
    return ZOR_ERR_BAD_FILE_NAME;
  zorLockGuard held(instance->moduleLock);

  // Takes the lowest free slot. It is only chosen here and stays empty until the load has
  // succeeded, so a failed load has no slot to give back.
  uint16_t slot = 0;
  while (slot < instance->moduleSlotCount && instance->modules[slot]) ++slot;
  if (slot >= instance->moduleSlotCount) return ZOR_ERR_TOO_MANY_MODULES;
  // Used up even when the load fails later. A new module in a reused slot thus gets another handle
  // than its predecessor, until the 16-bit serial comes round again.
  uint16_t serial = nextSerial(instance);

  char path[512];
  const char *ext = instance->resText(ZOR_RT_MODULE_EXT);
  // The search list is consulted only when the instance has a binary path; otherwise just the
  // current directory is searched.
  uint16_t flags = instance->binaryPath ? (ZOR_SEARCH_CURRENT_DIR | ZOR_SEARCH_LIST) : ZOR_SEARCH_CURRENT_DIR;
  zorStatus st = ZorFSSearchPath(instance, flags, instance->binaryPath, fileName, &ext, 1, path,
                                 sizeof path);
  if (st == ZOR_ERR_FILE_NOT_FOUND) {
    setInstanceErrorf(instance, ZOR_ERR_FILE_NOT_FOUND, fileName);
    return st;
  }
  if (st) return st;

  zorFile *file = ZorFSOpenFile(instance, path, ZOR_FILE_ACCESS_READ | ZOR_FILE_SHARE_DENY_WRITE);
  if (!file) return ZOR_ERR_FILE_SYSTEM;
  int32_t fileSize = ZorFSLseekFile(file, 0, ZOR_SEEK_END);
  uint8_t head[ZOR_MODULE_HEADER_SIZE];
  zorModuleHeader h;
  // Reading 0 bytes only moves back to the start after the size was measured. The header is then
  // read separately, so that its actual length reaches readModuleHeader, where a failed read
  // counts as 0 bytes.
  st = fileSize < 0 ? ZOR_ERR_FILE_SYSTEM : readAt(file, 0, head, 0);
  if (!st) {
    int32_t got = ZorFSReadFile(file, head, sizeof head);
    st = readModuleHeader(head, got < 0 ? 0 : (size_t)got, h);
  }
  if (!st) st = checkModuleHeaderAgainstFile(h, (uint32_t)fileSize);
  zorModule *m = nullptr;
  if (!st) {
    // Record and resident image share one block, the image starting right behind the record, so
    // the two are freed together and the image must never be freed alone.
    void *block = instance->alloc(sizeof(zorModule) + h.scriptBase);
    if (!block) st = ZOR_ERR_OUT_OF_MEMORY;
    else m = new (block) zorModule();
  }
  if (st) {
    ZorFSCloseFile(file);
    return st;
  }
  m->header = h;
  // The record now holds the file, so failures from here on go through zorFreeModule instead of
  // closing the file directly.
  m->file = file;
  m->fileSize = (uint32_t)fileSize;
  m->resident = reinterpret_cast<uint8_t *>(m + 1);
  memcpy(m->resident, head, sizeof head);
  strcpy(m->name, moduleName);
  // Slot in the high half, serial in the low half: slot 2 with serial 5 gives 0x00020005.
  m->handle = (zorModuleHandle)slot << 16 | serial;
  if (ZorFSReadFile(file, m->resident + sizeof head, h.scriptBase - (uint32_t)sizeof head) !=
      (int32_t)(h.scriptBase - sizeof head))
    st = ZOR_ERR_FILE_SYSTEM;
  if (!st) st = readAndBind(instance, m);
  if (st) {
    zorFreeModule(instance, m);
    return st;
  }
  // Publishing comes last, so a lookup through the table cannot find a module that is only partly
  // bound.
  instance->modules[slot] = m;
  *out = m;
  return 0;
}

// Every variable the typed-data pass will touch must lie inside its area:
// the descriptor area for descriptor variables, the block otherwise.
zorStatus checkModuleVariables(zorInstance *instance, const zorModule *m) {
  // Descriptors take 8 bytes each and are counted apart from the other data. With 3 descriptors
  // and a data size of 100, descriptor variables must end within 24 bytes and the others within
  // 76.
  uint32_t descrBytes = 8u * m->header.descriptorCount;
  if (descrBytes > m->header.dataSize) return ZOR_ERR_BAD_MODULE_FILE;
  zorTypeLayout layout = layoutOfVarTable(m->moduleVars);
  for (uint16_t i = 0; i < layout.fieldCount; ++i) {
    const zorTypeField &f = layout.fields[i];
    if (!(f.flags & (ZOR_TD_INIT | ZOR_TD_RELEASE | ZOR_TD_COPY | ZOR_TD_INIT_OBJECTS))) continue;
    bool descr = zorInDescriptorSlot(f.type);
    uint32_t size = descr ? 8u : typedValueSize(instance, m, f.type);
    uint32_t limit = descr ? descrBytes : m->header.dataSize - descrBytes;
    // A size of 0 is refused as well. With a limit of 76, a 4-byte variable at offset 72 just fits
    // and one at 73 does not. The sum is made in 32 bits so that a large offset cannot wrap.
    if (!size || (uint32_t)f.offset + size > limit) return ZOR_ERR_BAD_MODULE_FILE;
  }
  return 0;
}

zorStatus initModuleData(zorInstance *instance, zorModule *m) {
  // Safe to repeat: an existing area is kept. Class modules get no area here, and a module without
  // data succeeds with a null pointer.
  if (m->data || m->header.classTypeId || !m->header.dataSize) return 0;
  if (zorStatus st = checkModuleVariables(instance, m)) return st;
  m->data = static_cast<uint8_t *>(instance->alloc(m->header.dataSize));
  if (!m->data) return ZOR_ERR_OUT_OF_MEMORY;
  // Variables whose storage must be set up (locks, arrays, objects, host
  // types) carry the initialise bit; the area comes zeroed, which is what
  // Strings and Variants need. A failure leaves what was made to the
  // release pass of freeModule.
  if (m->moduleVars && (rd16(m->moduleVars + 2) & ZOR_TD_INIT)) {
    zorTypeLayout layout = layoutOfVarTable(m->moduleVars);
    return walkDataBlock(instance, kModuleStorage, m, ZOR_TD_INIT, &layout, m->data,
                         zorModuleDescrArea(m, m->data), nullptr);
  }
  return 0;
}

zorStatus loadModuleByName(zorInstance *instance, const char *fileName, const char *moduleName,
                           zorModuleHandle *handle) {
  zorLockGuard held(instance->moduleLock);
  // The module name alone decides; when it is already in the table, the file name is not used and
  // the file is not read again.
  zorModule *m = zorFindModuleByName(instance, moduleName);
  bool fresh = false;
  if (!m) {
    if (zorStatus st = loadModuleFile(instance, fileName, moduleName, &m)) return st;
    fresh = true;
  }
  bool hadData = m->data != nullptr;
  if (zorStatus st = initModuleData(instance, m)) {
    // Applies to a module that was already in the table too. The slot is emptied and other
    // modules' handles to it are reset before the memory goes, so that no table entry leads to a
    // freed record.
    instance->modules[zorModuleSlotOf(m->handle)] = nullptr;
    for (uint16_t i = 0; i < instance->moduleSlotCount; ++i) {
      zorModule *o = instance->modules[i];
      if (!o) continue;
      for (uint16_t k = 0; k < o->extScriptCount; ++k)
        if (o->extHandles[k] == m->handle) o->extHandles[k] = (zorModuleHandle)-1;
    }
    zorFreeModule(instance, m);
    return st;
  }
  // Loading the same name again fires nothing, and neither does a module that still has no data
  // area because it needs none.
  if (fresh || (!hadData && m->data)) fireModuleEvent(instance, kListModuleLoaded, m->handle);
  if (handle) *handle = m->handle;
  return 0;
}

zorStatus loadProcCode(zorInstance *instance, zorModule *m, uint16_t index, const uint8_t **code) {
  *code = nullptr;
  zorLockGuard held(instance->moduleLock);
  zorProcEntry e;
  if (!zorModuleProcEntry(m, index, &e)) return ZOR_ERR_PROC_NOT_FOUND;
  // The heap is made on the first request, so a module whose procedures are never called has none.
  // The code pointers are cleared here because they tell loaded code from code still to be read.
  if (!m->codeHeap) {
    m->codeHeap = ZorCreateHeap(kCodeHeapFlags);
    if (!m->codeHeap) return ZOR_ERR_OUT_OF_MEMORY;
    for (uint16_t i = 0; i < m->procCount; ++i) m->code[i].code = nullptr;
  }
  zorProcCode &pc = m->code[index];
  if (!pc.code) {
    // The checks placed every procedure's code between the script base and
    // the shared-data block; the bytes themselves are checked as they come.
    uint8_t *buf = static_cast<uint8_t *>(ZorAllocMem(m->codeHeap, e.codeSize ? e.codeSize : 1));
    if (!buf) return ZOR_ERR_OUT_OF_MEMORY;
    // The pointer is stored only after reading and checking have both succeeded. A failure
    // therefore leaves the entry null, and the next call tries again.
    zorStatus st = readAt(m->file, e.codePos, buf, e.codeSize);
    if (!st) st = checkProcCode(buf, e.codeSize);
    if (st) {
      ZorFreeMem(buf);
      return st;
    }
    pc.code = buf;
    applyBreakpoints(instance, m, index);
  }
  *code = pc.code;
  return 0;
}

zorStatus loadReferencedModule(zorInstance *instance, zorModule *m, uint16_t n,
                               zorModuleHandle *handle) {
  zorLockGuard held(instance->moduleLock);
  const char *name;
  // The range test also protects the write to the handle table below, which has one entry per
  // external script.
  if (n >= m->extScriptCount || getListString(m->extScripts, n, &name))
    return ZOR_ERR_BAD_MODULE_FILE;
  zorSplitPath sp;
  if (splitPath(name, &sp)) return ZOR_ERR_BAD_FILE_NAME;
  zorModuleHandle h;
  zorModuleHandle self = m->handle;
  // The loaded module gets no root mark. What keeps it through a sweep is the handle stored below,
  // as long as the referring module is itself reachable.
  if (zorStatus st = loadModuleByName(instance, name, sp.name, &h)) return st;
  // The referring module may itself have been refused and freed meanwhile
  // only if it was the one loaded; it was loaded before, so it is still here.
  if (zorModule *again = zorModuleFromHandle(instance, self)) again->extHandles[n] = h;
  if (handle) *handle = h;
  return 0;
}

// ---- unloading ------------------------------------------------------------------------------

namespace {

zorStatus unloadOne(zorInstance *instance, zorModuleHandle handle) {
  zorModule *m = zorModuleFromHandle(instance, handle);
  if (!m) return ZOR_ERR_BAD_MODULE;
  // A module with code running is refused before the event fires, so callbacks are told only of
  // unloads that go ahead.
  if (m->activeCount) return ZOR_ERR_MODULE_BUSY;
  // Fired while the module is still in its slot, so that callbacks can look it up by its handle.
  fireModuleEvent(instance, kListModuleUnloading, handle);
  // A callback may have unloaded it already.
  m = zorModuleFromHandle(instance, handle);
  if (!m) return 0;
  instance->modules[zorModuleSlotOf(handle)] = nullptr;
  for (uint16_t i = 0; i < instance->moduleSlotCount; ++i) {
    zorModule *o = instance->modules[i];
    if (!o) continue;
    for (uint16_t k = 0; k < o->extScriptCount; ++k)
      if (o->extHandles[k] == handle) o->extHandles[k] = (zorModuleHandle)-1;
  }
  removeModuleBreakpoints(instance, handle);
  return zorFreeModule(instance, m);
}

}  // namespace

void sweepModules(zorInstance *instance) {
  zorLockGuard held(instance->moduleLock);
  // Unloading fires callbacks, which may unload modules and so arrive here again. The inner call
  // returns at once and leaves the marks of the running sweep alone.
  if (instance->moduleSweeping) return;
  instance->moduleSweeping = 1;
  zorModule **mods = instance->modules;
  uint16_t n = instance->moduleSlotCount;
  for (uint16_t i = 0; i < n; ++i)
    if (zorModule *m = mods[i]) {
      // Marks of the previous sweep are dropped and only the root bit survives, since reachability
      // may have changed.
      m->mark &= ZOR_MODMARK_ROOT;
      // Runs in progress keep their module as the host's own loads do.
      if ((m->mark & ZOR_MODMARK_ROOT) || m->runUses) m->mark |= ZOR_MODMARK_TO_VISIT;
    }
  // Repeats until a pass visits nothing. If a root in slot 5 refers to slot 2, the first pass
  // marks slot 2 after having gone past it, the second visits it and the third ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint16_t i = 0; i < n; ++i) {
      zorModule *m = mods[i];
      if (!m || !(m->mark & ZOR_MODMARK_TO_VISIT)) continue;
      m->mark = (uint16_t)((m->mark & ~ZOR_MODMARK_TO_VISIT) | ZOR_MODMARK_VISITED);
      changed = true;
      for (uint16_t k = 0; k < m->extScriptCount; ++k) {
        zorModule *t = zorModuleFromHandle(instance, m->extHandles[k]);
        // A module already visited or waiting is not queued again; without this, two modules that
        // refer to each other would keep the loop going for ever.
        if (t && !(t->mark & (ZOR_MODMARK_VISITED | ZOR_MODMARK_TO_VISIT)))
          t->mark |= ZOR_MODMARK_TO_VISIT;
      }
    }
  }
  // Roots keep their root bit and reached modules the visited bit, so 0 means unreachable. Modules
  // that only refer to each other go too, while an active one is refused by unloadOne and stays.
  for (uint16_t i = 0; i < n; ++i)
    if (mods[i] && mods[i]->mark == 0) unloadOne(instance, mods[i]->handle);
  instance->moduleSweeping = 0;
}

zorStatus unloadModule(zorInstance *instance, zorModuleHandle handle) {
  zorLockGuard held(instance->moduleLock);
  zorInstance *saved = zorCurrentInstance;
  zorCurrentInstance = instance;
  zorStatus st = unloadOne(instance, handle);
  // With these two results nothing was removed, so there is nothing new to sweep. After any other
  // result the module is gone, even if freeing it reported an error, and its references no longer
  // hold other modules.
  if (st != ZOR_ERR_BAD_MODULE && st != ZOR_ERR_MODULE_BUSY) sweepModules(instance);
  zorCurrentInstance = saved;
  return st;
}

// ---- running MAIN: the module side ------------------------------------------------------------

zorStatus prepareMainRun(zorInstance *instance, const char *fileName, void *object,
                         zorMainRun *run) {
  *run = zorMainRun();
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorSplitPath sp;
  if (!fileName || splitPath(fileName, &sp)) return ZOR_ERR_BAD_FILE_NAME;
  zorLockGuard held(instance->moduleLock);
  // Loaded as for the host, but held by the run's use rather than the root
  // mark, so that a module the host loaded itself is never the run's to drop.
  zorModuleHandle h;
  if (zorStatus st = loadModuleByName(instance, fileName, sp.name, &h)) return st;
  zorModule *m = zorModuleFromHandle(instance, h);
  run->module = h;
  // The two counts do different work: the run use keeps the sweep from taking the module, and the
  // active count makes a direct unload fail as busy.
  ++m->runUses;
  ++m->activeCount;
  zorStatus st = 0;
  if (m->header.classTypeId && !object) st = ZOR_ERR_MODULE_NEEDS_OBJECT;
  else if (!m->header.classTypeId && object) st = ZOR_ERR_MODULE_REFUSES_OBJECT;
  else st = ZorFindProc(instance, h, "MAIN", &run->mainIndex);
  if (st) {
    // The active count must drop first, because releaseMainRun sweeps and a module that is still
    // active could not be unloaded.
    --m->activeCount;
    releaseMainRun(instance, run);
  }
  return st;
}

bool finishMainRun(zorInstance *instance, zorMainRun *run, zorStatus runStatus) {
  zorLockGuard held(instance->moduleLock);
  if (zorModule *m = zorModuleFromHandle(instance, run->module))
    if (m->activeCount) --m->activeCount;
  // Any other status ends the active use only. The run use stays counted, so the module outlives
  // this call until the caller releases the record.
  if (runStatus != 0 && runStatus != ZOR_ERR_STOPPED) return false;
  releaseMainRun(instance, run);
  return true;
}

void releaseMainRun(zorInstance *instance, zorMainRun *run) {
  zorLockGuard held(instance->moduleLock);
  zorModule *m = zorModuleFromHandle(instance, run->module);
  // Cleared before the count is lowered, so that a second release of the same record does not take
  // away the use of another run.
  run->module = (zorModuleHandle)-1;
  if (!m) return;
  if (m->runUses) --m->runUses;
  zorInstance *saved = zorCurrentInstance;
  zorCurrentInstance = instance;
  sweepModules(instance);
  zorCurrentInstance = saved;
}

// ---- exports ---------------------------------------------------------------------------------

ZOR_API(int16_t) ZorLoad(zorInstance *instance, const char *fileName, zorModuleHandle *handle) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorSplitPath sp;
  if (!fileName || splitPath(fileName, &sp)) return ZOR_ERR_BAD_FILE_NAME;
  // Held across the load and the marking; otherwise a sweep on another thread could take the new
  // module before it counts as a root.
  zorLockGuard held(instance->moduleLock);
  zorModuleHandle h;
  if (zorStatus st = loadModuleByName(instance, fileName, sp.name, &h)) return st;
  // The mark is a flag and not a count: however often the host loads a module, one unload removes
  // it.
  zorModuleFromHandle(instance, h)->mark |= ZOR_MODMARK_ROOT;
  if (handle) *handle = h;
  return 0;
}

ZOR_API(int16_t) ZorUnload(zorInstance *instance, zorModuleHandle handle) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorLockGuard held(instance->moduleLock);
  if (!isValidModuleHandle(instance, handle)) return ZOR_ERR_BAD_MODULE;
  // Neither a root mark nor references from other modules prevent this; their handles go back to
  // -1.
  return unloadModule(instance, handle);
}

ZOR_API(int16_t) ZorUnloadByName(zorInstance *instance, const char *fileName) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorSplitPath sp;
  if (!fileName || splitPath(fileName, &sp)) return ZOR_ERR_BAD_FILE_NAME;
  zorLockGuard held(instance->moduleLock);
  zorModule *m = zorFindModuleByName(instance, sp.name);
  // Only the name part of the path is compared, and a module that is not loaded counts as success.
  return m ? unloadModule(instance, m->handle) : 0;
}
