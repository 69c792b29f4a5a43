// The module image builder: work tables, the constant pool with reuse,
// procedures and variables, and the two-pass writer.
#include "image.h"
#include <windows.h>
#include <string.h>
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "symbols.h"
#include "declhooks.h"
#include "errors.h"
#include "filesys.h"
#include "modio.h"
#include "opcodes.h"
#include "parser.h"
#include "signature.h"
#include "storage.h"

namespace {

// Stored by createImage in the area's clean-up slot, so the builder is closed on whichever path
// runs the clean-ups.
void imageCleanup(zorParser &P) { closeImage(P); }

// Callers rely on this not returning: they use no error path after it, and a block or file they
// hold must be released or reachable from the builder before the call.
[[noreturn]] void fatalError(zorParser &P, int16_t number) {
  P.fatal(number, number);
  // fatal returns only where unwinding is not allowed; the compile is
  // abandoned as soon as it can be, and nothing more may be built here.
  throw zorCompileAbort{number};
}

// The result needs no null test, because a failed allocation ends the compile here. The memory
// comes from the compile heap, so blocks kept for the whole compile are not freed one by one.
void *allocOrFail(zorParser &P, uint32_t n) {
  void *p = P.alloc(n);
  if (!p) fatalError(P, ZOR_ERR_OUT_OF_MEMORY);
  return p;
}

zorNamePool *makePool(zorParser &P, uint16_t capacity, uint16_t flags, uint16_t grow) {
  zorNamePool *pool = nullptr;
  if (createNamePool(P.heap, capacity, flags, grow, &pool) != 0 || !pool)
    fatalError(P, ZOR_ERR_INTERNAL);
  return pool;
}

// Adds a name; a pool failure other than the duplicate rule is error 51.
uint16_t addName(zorParser &P, zorNamePool *pool, const char *name, int16_t *status) {
  uint16_t index = 0;
  int16_t st = addPoolName(pool, name, &index);
  // The duplicate status is handed back rather than treated as fatal, so a caller whose pool
  // refuses duplicates must pass status and test it; otherwise the returned index could be taken
  // for a new entry's.
  if (status) *status = st;
  if (st != 0 && st != ZOR_POOL_ERR_DUPLICATE) fatalError(P, ZOR_ERR_INTERNAL);
  return index;
}

// The recording functions get their builder here rather than from imageOf, so they work even when
// createImage was not called first.
zorImageBuilder &builder(zorParser &P) {
  zorImageBuilder *b = imageOf(P);
  if (!b) {
    // A compile object used without the driver: a builder with no output
    // name (nothing will be written).
    createImage(P, nullptr, P.classType);
    b = imageOf(P);
  }
  return *b;
}

// Gives the space a name list takes in the file, 0 for a null or empty pool. The layout pass and
// putPoolList both use this figure, which keeps their positions in step; a 13-byte list takes 16
// bytes.
size_t poolListSize(const zorNamePool *pool) {
  return pool && getPoolCount(pool) ? zorPad4(getPoolSize(pool)) : 0;
}

// Copies a pool's list with its padding; returns the bytes written.
size_t putPoolList(uint8_t *out, const zorNamePool *pool) {
  size_t n = poolListSize(pool);
  if (!n) return 0;
  // Just the list's own bytes are copied. The return value also covers the padding, so a caller
  // that advances by it lands where the layout pass put the next part.
  memcpy(out, getPoolData(pool), getPoolSize(pool));
  return n;
}

}  // namespace

zorImageBuilder *imageOf(zorParser &P) {
  return static_cast<zorImageBuilder *>(P.area[ZOR_AREA_IMAGE]);
}

// ---- creation -----------------------------------------------------------------------

void createImage(zorParser &P, const char *outputName, zorDataType classType) {
  // A second call changes nothing: the first builder stays, with its output name and class type.
  if (imageOf(P)) return;
  auto *b = static_cast<zorImageBuilder *>(allocOrFail(P, sizeof(zorImageBuilder)));
  // The block is raw heap memory, so the constructor must run to set the pointers to null and the
  // counts to 0; closeImage depends on those nulls when creation stops halfway.
  new (b) zorImageBuilder();
  // The builder is registered before the allocations below. If one of them fails, the clean-up can
  // still find it and destroy the pools made so far.
  P.area[ZOR_AREA_IMAGE] = b;
  P.areaCleanup[ZOR_AREA_IMAGE] = imageCleanup;
  // The class id is the high word of the datatype, and the value 5 is stored as id 0. For example,
  // 0x00120009 gives 0x0012.
  b->header.classTypeId = classType == 5 ? 0 : (uint16_t)(classType >> 16);

  if (outputName && *outputName) {
    size_t n = strlen(outputName);
    // The length is tested before anything is copied; the copy then takes n + 1 bytes to include
    // the terminating zero.
    if (n > ZOR_IMAGE_NAME_MAX) fatalError(P, ZOR_ERR_BAD_FILE_NAME);
    b->outputName = static_cast<char *>(allocOrFail(P, (uint32_t)n + 1));
    memcpy(b->outputName, outputName, n + 1);
  }

  // The flags fix what each pool does with a repeated name. A pool whose index is also a table
  // index, such as globalNames or moduleVarNames, must add each name anew, or two variables of the
  // same name would share one entry.
  b->dllLibraries = makePool(P, 256, 0, 256);
  b->dllProcNames = makePool(P, 256, ZOR_POOL_ALWAYS_ADD, 256);
  b->procNames = makePool(P, 512, ZOR_POOL_DUP_ERROR, 256);
  b->dllEntryNames = makePool(P, 256, ZOR_POOL_ALWAYS_ADD, 256);
  b->globalNames = makePool(P, 256, ZOR_POOL_ALWAYS_ADD, 256);
  b->moduleVarNames = makePool(P, 256, ZOR_POOL_ALWAYS_ADD, 256);
  b->extScripts = makePool(P, 256, ZOR_POOL_DUP_ERROR, 256);
  b->extDeclNames = makePool(P, 512, ZOR_POOL_ALWAYS_ADD, 256);

  // The work tables are allocated at full size, so they do not move as they fill and pointers into
  // them stay valid. In return, code that adds an entry must test the matching limit before it
  // writes.
  b->pool = static_cast<uint8_t *>(allocOrFail(P, ZOR_MAX_CONSTANT_POOL));
  b->procs = static_cast<zorImageProc *>(allocOrFail(P, sizeof(zorImageProc) * ZOR_MAX_PROCEDURES));
  // Each entry is constructed because its stored, locals and localNames members are read before
  // anything is written to them.
  for (unsigned i = 0; i < ZOR_MAX_PROCEDURES; ++i) new (&b->procs[i]) zorImageProc();
  b->extDecls = static_cast<zorExtDeclEntry *>(allocOrFail(P, sizeof(zorExtDeclEntry) * ZOR_MAX_EXTERNAL_DECLS));
  b->calls = static_cast<zorCallDef *>(allocOrFail(P, sizeof(zorCallDef) * ZOR_MAX_CALL_ENTRIES));
  b->dllEntries = static_cast<zorDllEntry *>(allocOrFail(P, sizeof(zorDllEntry) * ZOR_MAX_DLL_ENTRIES));
  b->globals = static_cast<zorGlobalEntry *>(allocOrFail(P, sizeof(zorGlobalEntry) * ZOR_MAX_GLOBALS));
  b->moduleVars = static_cast<zorVarEntry *>(allocOrFail(P, sizeof(zorVarEntry) * ZOR_MAX_MODULE_VARS));
  b->layouts = static_cast<zorImageLayout *>(allocOrFail(P, sizeof(zorImageLayout) * ZOR_MAX_LAYOUTS));
  installClassUseHook();
  // A class module's own class is mapped through the class table at load.
  if (b->header.classTypeId) {
    // The lookup may find no record, and the record found may not be an object type; in both cases
    // no class is noted here.
    zorRecordTypeSymbol *t = classRecordOf(P.instance, b->header.classTypeId);
    if (t && (t->datatype & ZOR_DT_KIND_MASK) == ZOR_DT_OBJECT)
      noteUsedClass(P, static_cast<zorClassTypeSymbol *>(t));
  }
}

void closeImage(zorParser &P) {
  zorImageBuilder *b = imageOf(P);
  // With no builder there is nothing to do, so a repeated call is harmless; the area slot is
  // cleared at the end for this reason.
  if (!b) return;
  resetTrailingTables(P);
  // The file is closed before the temporary file is deleted, since Windows normally refuses to
  // delete a file while a handle without delete sharing is open on it.
  if (b->fileOpen && b->file) {
    ZorFSCloseFile(b->file);
    b->fileOpen = 0;
    b->file = nullptr;
  }
  // A write that did not finish leaves only its temporary file behind.
  if (b->tempName) {
    // tempName is still set only if the move over the output did not succeed; writeImage clears it
    // after a successful move, so a finished module is not touched here.
    DeleteFileA(b->tempName);
    b->tempName = nullptr;
  }
  // The array holds the addresses of the members, so the loop can set each one to null after
  // destroying its pool.
  zorNamePool **pools[] = {&b->dllLibraries, &b->dllProcNames, &b->procNames, &b->dllEntryNames,
                           &b->globalNames,  &b->moduleVarNames, &b->extScripts, &b->extDeclNames};
  for (zorNamePool **pp : pools) {
    if (*pp) destroyNamePool(*pp);
    *pp = nullptr;
  }
  // The table pointer is null when creation failed before it was allocated. Going up to procCount
  // is enough, because recordVariable makes a local pool just for scopes below that count.
  if (b->procs)
    for (unsigned i = 0; i < b->procCount && i < ZOR_MAX_PROCEDURES; ++i)
      if (b->procs[i].localNames) {
        destroyNamePool(b->procs[i].localNames);
        b->procs[i].localNames = nullptr;
      }
  P.area[ZOR_AREA_IMAGE] = nullptr;
  // The blocks are compile-heap memory and go with the compile heap.
}

// ---- the constant pool -------------------------------------------------------------

uint16_t addPoolConstant(zorParser &P, const void *bytes, uint32_t length) {
  zorImageBuilder &b = builder(P);
  const uint8_t *src = static_cast<const uint8_t *>(bytes);
  // An empty constant skips the search and, further down, adds nothing: it gets the current end of
  // the pool as its offset.
  if (length && length <= b.poolUsed) {
    // memchr jumps to the next place where the first byte matches, and its count admits just the
    // starts from which the whole run still fits. With 8 bytes used, length 4 and at = 2, the
    // count is 3: starts 2, 3 and 4.
    for (uint32_t at = 0; at + length <= b.poolUsed; ++at) {
      const void *hit = memchr(b.pool + at, src[0], b.poolUsed - length + 1 - at);
      if (!hit) break;
      at = (uint32_t)(static_cast<const uint8_t *>(hit) - b.pool);
      // A match may begin inside an earlier item or run across several, so the offset need not be
      // a multiple of 4. If the pool holds the bytes a, b, c, 0, the run b, c, 0 is found at 1.
      // Since items can share bytes, a pool byte must not be changed once it is stored.
      if (memcmp(b.pool + at, src, length) == 0) return (uint16_t)at;
    }
  }
  // New items take a multiple of 4 bytes, so a 5-byte constant uses 8 and the next new one starts
  // aligned. The limit is tested with the padded size, before the copy.
  uint32_t padded = (uint32_t)zorPad4(length);
  if (b.poolUsed + padded > ZOR_MAX_CONSTANT_POOL) fatalError(P, ZOR_ERR_CONSTANT_SPACE);
  uint32_t at = b.poolUsed;
  if (length) memcpy(b.pool + at, src, length);
  b.poolUsed += padded;
  return (uint16_t)at;
}

// ---- procedures ----------------------------------------------------------------------

int16_t addProcName(zorParser &P, const char *name) {
  zorImageBuilder &b = builder(P);
  // The count is tested before the name is added, so a full table does not gain a name that has no
  // entry.
  if (b.procCount >= ZOR_MAX_PROCEDURES) {
    fatalError(P, ZOR_ERR_TOO_MANY_PROCS);
  }
  int16_t st = 0;
  uint16_t index = addName(P, b.procNames, name, &st);
  // procNames refuses duplicates. The count stays as it was and -1 tells the caller that no number
  // was given.
  if (st == ZOR_POOL_ERR_DUPLICATE) {
    P.compileError(ZOR_ERR_INTERNAL);
    return -1;
  }
  if (index > ZOR_MAX_PROCEDURES - 1) fatalError(P, ZOR_ERR_TOO_MANY_PROCS);
  // The pool index serves as the procedure number, so the name list and the procedure table stay
  // parallel.
  b.procCount = (uint16_t)(index + 1);
  return (int16_t)index;
}

// Runs once for each number that addProcName gave, while the code buffer still holds that
// procedure. It copies the code and builds the table entry and the information record; the code's
// file position is filled in later by buildImageBytes, when the sizes of the preceding parts are
// known.
void storeProcedure(zorParser &P, const zorProcImage &proc, const char *name) {
  zorImageBuilder &b = builder(P);
  if (proc.number < 0 || proc.number >= b.procCount) {
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  // The limit holds at the procedure's end too: the code after its last
  // statement start must not carry it past 32 KB.
  if (!checkProcedureSize(P)) return;
  zorCodeBuffer *cb = codeBufferOf(P);
  // Without a code buffer the procedure is stored with size 0. The cast to 16 bits below relies on
  // the size check just made.
  uint32_t size = cb ? (uint32_t)(cb->codeCursor - cb->codeStart) : 0;
  zorImageProc &ip = b.procs[proc.number];
  // Storing a number twice is refused; it would add the size to totalCode a second time and shift
  // what follows the code in the file.
  if (ip.stored) {
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  ip.code = static_cast<uint8_t *>(allocOrFail(P, size ? size : 1));
  if (size) memcpy(ip.code, cb->codeStart, size);
  ip.entry.codeSize = (uint16_t)size;
  // The other scope flag bits are dropped here and do not reach the file.
  ip.entry.scopeFlags = proc.scopeFlags & (ZOR_PROC_PRIVATE | ZOR_PROC_STATIC);
  ip.entry.firstLine = (uint16_t)proc.firstLine;
  ip.entry.endLine = (uint16_t)proc.endLine;
  ip.entry.signature = computeProcSignature(P.instance, name ? name : "", nullptr, proc.resultType,
                                            proc.paramCount, proc.paramTypes);
  // The layout pass uses this sum to place the shared data behind the code, so it must equal the
  // sum of the stored code sizes.
  b.totalCode += size;

  // Information record: {count + 1, 0, result, parameter types, names}.
  size_t namesSize = 1;
  if (proc.paramNames) {
    const char *p = proc.paramNames;
    while (*p) p += strlen(p) + 1;
    // The names are zero-terminated strings one after another, closed by an empty one, and the
    // final zero is counted. The names a and bc take 2 + 3 + 1 = 6 bytes; without names, one byte
    // is reserved for the empty list.
    namesSize = (size_t)(p - proc.paramNames) + 1;
  }
  size_t recSize = zorProcInfoRecordSize(proc.paramCount, namesSize);
  if (recSize > 0xFFFF) fatalError(P, ZOR_ERR_SHARED_DATA_64K);
  ip.info = static_cast<uint8_t *>(allocOrFail(P, (uint32_t)recSize));
  zorProcInfoHead head;
  head.paramCountPlusOne = (uint16_t)(proc.paramCount + 1);
  // Record types are named by their layout numbers here, as the readers
  // of the information records expect.
  head.resultType = imageDatatypeOf(P, proc.resultType);
  writeRecord(ip.info, head);
  // The types follow the 8-byte head at 4 bytes each, so with two parameters the names start at 8
  // + 4 * 2 = 16. A missing type list is written as zeros.
  for (uint16_t i = 0; i < proc.paramCount; ++i)
    zorWriteU32(ip.info + 8 + 4 * i, proc.paramTypes ? imageDatatypeOf(P, proc.paramTypes[i]) : 0);
  if (proc.paramNames) memcpy(ip.info + 8 + 4 * proc.paramCount, proc.paramNames, namesSize);
  ip.infoSize = (uint16_t)recSize;
  // Set last, when code and record are both complete; buildImageBytes refuses to build while a
  // numbered procedure lacks it.
  ip.stored = 1;
}

// ---- variables -------------------------------------------------------------------------

static void countModuleData(zorParser &P, zorImageBuilder &b, zorDataType datatype, uint16_t size,
                            uint16_t offset) {
  // These types are counted as descriptors, each of which adds 8 bytes to the module's data size
  // in buildImageBytes. The others take up value bytes instead.
  if ((datatype & 0xFFFF) == 4 || (datatype & 0x4000)) {
    if (b.header.descriptorCount == 0xFFFF) fatalError(P, ZOR_ERR_TOO_MANY_MODULE_VARS);
    ++b.header.descriptorCount;
  } else {
    // The value area grows to the highest end seen, so variables may come in any order. Offset 10
    // with size 4 gives 14. The sum is made in 32 bits so that passing 64 KB is noticed rather
    // than wrapped.
    uint32_t end = (uint32_t)offset + size;
    if (end > 0xFFFF) fatalError(P, ZOR_ERR_SHARED_DATA_64K);
    if (end > b.moduleValueBytes) b.moduleValueBytes = (uint16_t)end;
  }
}

static void addModuleEntry(zorParser &P, zorImageBuilder &b, const char *name, zorDataType datatype,
                           uint16_t flags, uint16_t offset) {
  // The pool index is also the table index, which ties each name to its entry.
  uint16_t index = addName(P, b.moduleVarNames, name, nullptr);
  if (index >= ZOR_MAX_MODULE_VARS) fatalError(P, ZOR_ERR_TOO_MANY_MODULE_VARS);
  zorVarEntry &e = b.moduleVars[index];
  e.datatype = datatype;
  e.offset = offset;
  e.flags = flags;
  // The table head written to the file carries the OR of its entries' flags.
  b.moduleVarWord |= flags;
  if (index + 1u > b.moduleVarCount) b.moduleVarCount = (uint16_t)(index + 1);
}

void recordVariable(zorParser &P, const char *name, zorDataType datatype, uint16_t flags,
                    uint16_t size, uint16_t offset, int16_t scope, uint32_t signature) {
  zorImageBuilder &b = builder(P);
  // A constant of this type carries its length in the datatype: size 5 gives 0x00050006. This must
  // come before the scopes are told apart, because countModuleData would otherwise count the
  // constant as a descriptor instead of value bytes.
  if ((datatype & 0xFFFF) == 4 && (flags & ZOR_VF_CONSTANT))
    datatype = ((zorDataType)size << 16) | 6;
  if (scope == ZOR_IMAGE_SCOPE_GLOBAL) {
    uint16_t index = addName(P, b.globalNames, name, nullptr);
    if (index >= ZOR_MAX_GLOBALS) fatalError(P, ZOR_ERR_TOO_MANY_GLOBALS);
    zorGlobalEntry &g = b.globals[index];
    g.datatype = datatype;
    g.slot = offset;
    g.flags = flags;
    g.size = size;
    g.signature = signature;
    // A signature of 0 means the caller supplied none, so it is computed from the datatype; a
    // constant keeps the 0.
    if (!signature && !(flags & ZOR_VF_CONSTANT))
      g.signature = computeTypeSignature(ZOR_CRC_START, P.instance, nullptr, datatype, false, false);
    b.globalWord |= flags;
    if (index + 1u > b.globalCount) b.globalCount = (uint16_t)(index + 1);
    return;
  }
  if (scope == ZOR_IMAGE_SCOPE_MODULE) {
    countModuleData(P, b, datatype, size, offset);
    addModuleEntry(P, b, name, datatype, flags, offset);
    return;
  }
  // What remains must be the number of a procedure already named through addProcName. Other
  // negative values end here as well.
  if (scope < 0 || scope >= b.procCount) {
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  zorImageProc &ip = b.procs[scope];
  // The local table and its pool are made together at the first local, so a procedure without
  // locals costs neither.
  if (!ip.locals) {
    ip.locals = static_cast<zorVarEntry *>(allocOrFail(P, sizeof(zorVarEntry) * ZOR_MAX_LOCALS));
    ip.localNames = makePool(P, 512, ZOR_POOL_ALWAYS_ADD, 256);
  }
  uint16_t index = addName(P, ip.localNames, name, nullptr);
  if (index >= ZOR_MAX_LOCALS) fatalError(P, ZOR_ERR_TOO_MANY_LOCALS);
  zorVarEntry &e = ip.locals[index];
  e.datatype = datatype;
  e.offset = offset;
  e.flags = flags;
  if (index + 1u > ip.localCount) ip.localCount = (uint16_t)(index + 1);
  // Only the flags of non-static locals go into the procedure's own table word; those of a static
  // local go into the module's word through addModuleEntry.
  if (flags & ZOR_VF_NOT_STATIC) {
    ip.localWord |= flags;
  } else {
    // A STATIC local lives in module storage: the module table holds it too.
    countModuleData(P, b, datatype, size, offset);
    // Static locals share the placeholder name in the module table. That works because
    // moduleVarNames adds repeated names as new entries; the real name stays in the procedure's
    // local pool.
    addModuleEntry(P, b, "_", datatype, flags, offset);
  }
}

// ---- the writer ------------------------------------------------------------------------

uint8_t *buildImageBytes(zorParser &P, uint32_t *sizeOut) {
  zorImageBuilder &b = builder(P);
  // Sizes and positions go into a copy, so this layout does not alter the builder's own header.
  zorModuleHeader h = b.header;
  for (uint16_t i = 0; i < b.procCount; ++i)
    if (!b.procs[i].stored) {
      // A numbered procedure without code would be a hole in the tables.
      P.compileError(ZOR_ERR_INTERNAL);
      return nullptr;
    }

  // Layout pass.
  uint32_t dataSize = (uint32_t)h.descriptorCount * 8 + b.moduleValueBytes;
  if (dataSize > 0xFFFF) fatalError(P, ZOR_ERR_SHARED_DATA_64K);
  h.dataSize = (uint16_t)dataSize;
  uint32_t pos = ZOR_MODULE_HEADER_SIZE;
  // Reserves the next n bytes of the part that 16-bit offsets address and returns their start. The
  // order of the calls is therefore the order in the file, and the end is tested as well as the
  // start.
  auto resident = [&](size_t n) -> uint16_t {
    uint32_t at = pos;
    pos += (uint32_t)n;
    if (pos > 0xFFFF) fatalError(P, ZOR_ERR_SCRIPT_BASE_64K);
    return (uint16_t)at;
  };
  if (b.poolUsed) {
    h.constOffset = resident(b.poolUsed);
    h.constSize = (uint16_t)b.poolUsed;
  }
  if (b.procCount) {
    h.procTable = resident(zorCountedTableSize(b.procCount, zorProcEntry::SIZE));
    // The local tables follow the procedure table directly and their positions are not stored, so
    // the returned offsets are dropped. The write pass must walk the same procedures in the same
    // order with the same sizes.
    for (uint16_t i = 0; i < b.procCount; ++i)
      if (b.procs[i].localCount) {
        resident(zorCountedTableSize(b.procs[i].localCount, zorVarEntry::SIZE));
        resident(poolListSize(b.procs[i].localNames));
      }
  }
  if (b.extDeclCount) h.extDeclTable = resident(zorCountedTableSize(b.extDeclCount, zorExtDeclEntry::SIZE));
  // An empty list gets no offset, and the write pass takes a zero offset to mean that the list is
  // absent.
  if (size_t n = poolListSize(b.procNames)) h.procNames = resident(n);
  if (size_t n = poolListSize(b.extScripts)) h.extScripts = resident(n);
  if (size_t n = poolListSize(b.extDeclNames)) h.extDeclNames = resident(n);
  if (b.callCount) h.callTable = resident(zorCountedTableSize(b.callCount, zorCallDef::SIZE));
  if (b.dllEntryCount) h.dllEntryTable = resident(zorCountedTableSize(b.dllEntryCount, zorDllEntry::SIZE));

  // Offsets inside the load data count from the start of its own header, not from the start of the
  // file.
  zorLoadDataHeader ld;
  uint32_t ldSize = zorLoadDataHeader::SIZE;
  if (size_t n = poolListSize(b.dllLibraries)) { ld.dllLibraries = (uint16_t)ldSize; ldSize += (uint32_t)n; }
  if (size_t n = poolListSize(b.dllEntryNames)) { ld.dllEntryNames = (uint16_t)ldSize; ldSize += (uint32_t)n; }
  if (b.globalCount) {
    ld.globalTable = (uint16_t)ldSize;
    ldSize += (uint32_t)zorCountedTableSize(b.globalCount, zorGlobalEntry::SIZE);
    ld.globalNames = (uint16_t)ldSize;
    ldSize += (uint32_t)poolListSize(b.globalNames);
  }
  // One test at the end covers the 16-bit casts above: the size only grows, so if an earlier
  // offset had been cut off, the final size is over the limit too.
  if (ldSize > 0xFFFF) fatalError(P, ZOR_ERR_LOAD_DATA_64K);
  h.loadDataOffset = (uint16_t)pos;
  h.loadDataSize = (uint16_t)ldSize;
  pos += ldSize;
  // The script base must leave room below 64 KB for the run-time fields as well, so this limit is
  // reached before pos itself is too large.
  if (pos + ZOR_MODULE_RUNTIME_FIELDS > 0xFFFF) fatalError(P, ZOR_ERR_SCRIPT_BASE_64K);
  h.scriptBase = (uint16_t)pos;
  // From here on positions are 32 bits wide, so the code of all procedures together may exceed 64
  // KB. A single shared or debug section may not.
  uint32_t filePos = pos + b.totalCode;
  h.sharedPos = filePos;

  zorSharedDataHeader sd;
  uint32_t sdSize = zorSharedDataHeader::SIZE;
  if (b.moduleVarCount) {
    sd.moduleVars = (uint16_t)sdSize;
    sdSize += (uint32_t)zorCountedTableSize(b.moduleVarCount, zorVarEntry::SIZE);
    sd.moduleVarNames = (uint16_t)sdSize;
    sdSize += (uint32_t)poolListSize(b.moduleVarNames);
  }
  // Kept apart from the header field because the write pass computes the layouts' offsets from it
  // in 32 bits.
  uint32_t layoutAt = 0;
  if (b.layoutCount) {
    layoutAt = sdSize;
    sd.layouts = (uint16_t)sdSize;
    sdSize += (uint32_t)zorLayoutTableSize(b.layoutCount);
    for (uint16_t i = 0; i < b.layoutCount; ++i) sdSize += b.layouts[i].size;
  }
  uint32_t infoAt = 0;
  if (b.procCount) {
    // The area begins with one offset for each procedure; the records follow in number order.
    infoAt = sdSize;
    sd.procInfo = (uint16_t)sdSize;
    sdSize += (uint32_t)zorProcInfoAreaSize(b.procCount);
    for (uint16_t i = 0; i < b.procCount; ++i) sdSize += b.procs[i].infoSize;
  }
  if (sdSize > 0xFFFF) fatalError(P, ZOR_ERR_SHARED_DATA_64K);
  h.sharedSize = (uint16_t)sdSize;
  filePos += sdSize;

  zorDebugHeader dh;
  uint32_t dbSize = zorDebugHeader::SIZE;
  if (size_t n = poolListSize(b.dllProcNames)) { dh.dllProcNames = (uint16_t)dbSize; dbSize += (uint32_t)n; }
  if (dbSize > 0xFFFF) fatalError(P, ZOR_ERR_DEBUG_DATA_64K);
  h.debugPos = filePos;
  h.debugSize = (uint16_t)dbSize;
  filePos += dbSize;
  uint16_t classSize = 0, extProcSize = 0;
  // A failure here has already been reported, so null is returned without a further error.
  if (!trailingTableSizes(P, &classSize, &extProcSize)) return nullptr;
  h.classSize = classSize;
  // An empty table gets position 0, which the end of the write pass tests before calling its
  // writer.
  h.classPos = classSize ? filePos : 0;
  filePos += classSize;
  h.extProcSize = extProcSize;
  h.extProcPos = extProcSize ? filePos : 0;
  filePos += extProcSize;
  uint32_t total = filePos;

  // Write pass, into memory.
  auto *out = static_cast<uint8_t *>(allocOrFail(P, total ? total : 1));
  writeRecord(out, h);
  if (b.poolUsed) memcpy(out + h.constOffset, b.pool, b.poolUsed);
  if (b.procCount) {
    uint8_t *p = out + h.procTable;
    zorTableHead th;
    th.count = b.procCount;
    writeRecord(p, th);
    // Code positions run on from the script base in number order. With base 0x400 and sizes 0x30
    // and 0x20 they are 0x400 and 0x430. The loop that copies the code below must keep this order.
    uint32_t codePos = h.scriptBase;
    for (uint16_t i = 0; i < b.procCount; ++i) {
      zorProcEntry e = b.procs[i].entry;
      e.codePos = codePos;
      // The local table's presence is marked with -1; its place follows from walking the tables in
      // order.
      e.hasLocals = b.procs[i].localCount ? -1 : 0;
      e.localNames = 0;
      writeRecord(p + 4 + i * zorProcEntry::SIZE, e);
      codePos += e.codeSize;
    }
    // Steps past the procedure table to the first local table, as the layout pass reserved them.
    p += zorCountedTableSize(b.procCount, zorProcEntry::SIZE);
    for (uint16_t i = 0; i < b.procCount; ++i) {
      const zorImageProc &ip = b.procs[i];
      if (!ip.localCount) continue;
      zorTableHead lh;
      lh.count = ip.localCount;
      lh.word = ip.localWord;
      writeRecord(p, lh);
      for (uint16_t j = 0; j < ip.localCount; ++j) writeRecord(p + 4 + j * zorVarEntry::SIZE, ip.locals[j]);
      p += zorCountedTableSize(ip.localCount, zorVarEntry::SIZE);
      p += putPoolList(p, ip.localNames);
    }
  }
  if (b.extDeclCount) {
    uint8_t *p = out + h.extDeclTable;
    zorTableHead th;
    th.count = b.extDeclCount;
    writeRecord(p, th);
    for (uint16_t i = 0; i < b.extDeclCount; ++i) writeRecord(p + 4 + i * zorExtDeclEntry::SIZE, b.extDecls[i]);
  }
  if (h.procNames) putPoolList(out + h.procNames, b.procNames);
  if (h.extScripts) putPoolList(out + h.extScripts, b.extScripts);
  if (h.extDeclNames) putPoolList(out + h.extDeclNames, b.extDeclNames);
  if (b.callCount) {
    uint8_t *p = out + h.callTable;
    zorTableHead th;
    th.count = b.callCount;
    writeRecord(p, th);
    for (uint16_t i = 0; i < b.callCount; ++i) writeRecord(p + 4 + i * zorCallDef::SIZE, b.calls[i]);
  }
  if (b.dllEntryCount) {
    uint8_t *p = out + h.dllEntryTable;
    zorTableHead th;
    th.count = b.dllEntryCount;
    writeRecord(p, th);
    for (uint16_t i = 0; i < b.dllEntryCount; ++i) writeRecord(p + 4 + i * zorDllEntry::SIZE, b.dllEntries[i]);
  }
  {
    // This section's offsets are relative, so p stays at its start and each part is addressed from
    // it.
    uint8_t *p = out + h.loadDataOffset;
    writeRecord(p, ld);
    if (ld.dllLibraries) putPoolList(p + ld.dllLibraries, b.dllLibraries);
    if (ld.dllEntryNames) putPoolList(p + ld.dllEntryNames, b.dllEntryNames);
    if (ld.globalTable) {
      zorTableHead th;
      th.count = b.globalCount;
      th.word = b.globalWord;
      writeRecord(p + ld.globalTable, th);
      for (uint16_t i = 0; i < b.globalCount; ++i)
        writeRecord(p + ld.globalTable + 4 + i * zorGlobalEntry::SIZE, b.globals[i]);
      putPoolList(p + ld.globalNames, b.globalNames);
    }
  }
  {
    // Copies in number order without gaps, matching the codePos values written above.
    uint8_t *p = out + h.scriptBase;
    for (uint16_t i = 0; i < b.procCount; ++i) {
      if (b.procs[i].entry.codeSize) memcpy(p, b.procs[i].code, b.procs[i].entry.codeSize);
      p += b.procs[i].entry.codeSize;
    }
  }
  {
    uint8_t *p = out + h.sharedPos;
    writeRecord(p, sd);
    if (sd.moduleVars) {
      zorTableHead th;
      th.count = b.moduleVarCount;
      th.word = b.moduleVarWord;
      writeRecord(p + sd.moduleVars, th);
      for (uint16_t i = 0; i < b.moduleVarCount; ++i)
        writeRecord(p + sd.moduleVars + 4 + i * zorVarEntry::SIZE, b.moduleVars[i]);
      putPoolList(p + sd.moduleVarNames, b.moduleVarNames);
    }
    if (b.layoutCount) {
      uint8_t *t = p + layoutAt;
      zorWriteU16(t, b.layoutCount);
      // The layouts start behind their offset table. Each stored offset counts from the start of
      // the shared data, and at moves on by the size the layout pass added.
      uint32_t at = layoutAt + (uint32_t)zorLayoutTableSize(b.layoutCount);
      for (uint16_t i = 0; i < b.layoutCount; ++i) {
        zorWriteU32(t + 4 + 4 * i, at);
        memcpy(p + at, b.layouts[i].bytes, b.layouts[i].size);
        at += b.layouts[i].size;
      }
    }
    if (b.procCount) {
      // Unlike the layout table, this one has no count in front: the offset of procedure i is at 4
      // * i, not 4 + 4 * i.
      uint8_t *t = p + infoAt;
      uint32_t at = infoAt + (uint32_t)zorProcInfoAreaSize(b.procCount);
      for (uint16_t i = 0; i < b.procCount; ++i) {
        zorWriteU32(t + 4 * i, at);
        memcpy(p + at, b.procs[i].info, b.procs[i].infoSize);
        at += b.procs[i].infoSize;
      }
    }
  }
  {
    uint8_t *p = out + h.debugPos;
    writeRecord(p, dh);
    if (dh.dllProcNames) putPoolList(p + dh.dllProcNames, b.dllProcNames);
  }
  // Both writers must fill exactly the sizes that trailingTableSizes reported, since the positions
  // and the block size were fixed from them.
  if (h.classPos) writeClassTable(P, out + h.classPos);
  if (h.extProcPos) writeExtProcTable(P, out + h.extProcPos);
  *sizeOut = total;
  return out;
}

namespace {

// Writes all bytes through the file layer; false on a short write or a
// failing close.
bool writeWhole(zorInstance *instance, zorImageBuilder &b, const char *path, const uint8_t *bytes,
                uint32_t size, bool *created) {
  *created = false;
  // The handle is kept in the builder so that closeImage can close it if the compile is abandoned
  // during the write. The created flag lets the caller tell an untouched target from a damaged
  // one.
  b.file = ZorFSCreatFile(instance, path, nullptr, 0);
  if (!b.file) return false;
  *created = true;
  b.fileOpen = 1;
  bool ok = true;
  uint32_t done = 0;
  while (ok && done < size) {
    // Writes go out in blocks of at most 0x4000 bytes: 40000 bytes become 16384, 16384 and 7232.
    // With size 0 the loop does not run and bytes may be null.
    uint32_t chunk = size - done > 0x4000 ? 0x4000 : size - done;
    int32_t n = ZorFSWriteFile(b.file, bytes + done, chunk);
    if (n != (int32_t)chunk) ok = false;
    done += chunk;
  }
  // Cleared before the close, so that closeImage does not close the same file again.
  b.fileOpen = 0;
  int16_t closed = ZorFSCloseFile(b.file);
  b.file = nullptr;
  // A failing close counts as a failed write, because the data may not have reached the file.
  return ok && closed == 0;
}

// The old module's bytes (to put back if the new one cannot be written
// through host hooks); null when there is none.
uint8_t *readOld(zorParser &P, const char *path, uint32_t *size) {
  *size = 0;
  zorFile *f = ZorFSOpenFile(P.instance, path, ZOR_FILE_ACCESS_READ);
  if (!f) return nullptr;
  int32_t end = ZorFSLseekFile(f, 0, ZOR_SEEK_END);
  uint8_t *bytes = nullptr;
  // An empty file or a failing seek gives null, the same as no old module.
  if (end > 0 && ZorFSLseekFile(f, 0, ZOR_SEEK_SET) == 0) {
    // Uses P.alloc rather than allocOrFail: too little memory for the old bytes means no copy to
    // put back, not the end of the compile.
    bytes = static_cast<uint8_t *>(P.alloc((uint32_t)end));
    if (bytes && ZorFSReadFile(f, bytes, (uint32_t)end) == end) {
      *size = (uint32_t)end;
    } else if (bytes) {
      ZorFreeMem(bytes);
      bytes = nullptr;
    }
  }
  ZorFSCloseFile(f);
  return bytes;
}

}  // namespace

void writeImage(zorParser &P) {
  zorImageBuilder &b = builder(P);
  uint32_t size = 0;
  uint8_t *bytes = buildImageBytes(P, &size);
  if (!bytes) return;
  // The file must pass the readers' own checks; anything else is a fault of
  // the builder and is not written.
  if (checkModuleFile(bytes, size) != 0) {
    // The block is freed first because fatalError does not come back.
    ZorFreeMem(bytes);
    fatalError(P, ZOR_ERR_INTERNAL);
  }
  // Without an output name the module is still built and checked, but no file is touched.
  if (!b.outputName) {
    ZorFreeMem(bytes);
    return;
  }

  bool created = false;
  if (zorFileSystemIsDefault(P.instance)) {
    // Written beside the target under a temporary name and moved over it
    // only when complete, so a failed write never replaces a good module.
    size_t n = strlen(b.outputName);
    // Six more bytes hold the five characters of the suffix and the terminating zero. The full
    // path is kept, so the temporary file lies in the target's own directory.
    b.tempName = static_cast<char *>(allocOrFail(P, (uint32_t)n + 6));
    memcpy(b.tempName, b.outputName, n);
    memcpy(b.tempName + n, ".$tmp", 6);
    bool ok = writeWhole(P.instance, b, b.tempName, bytes, size, &created);
    ZorFreeMem(bytes);
    if (!created) fatalError(P, ZOR_ERR_CANNOT_CREATE_OUTPUT);
    if (!ok) fatalError(P, ZOR_ERR_SAVE_FAILED);  // closeImage deletes the temporary
    // If the move fails, tempName is still set and closeImage removes the temporary file.
    if (!MoveFileExA(b.tempName, b.outputName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
      fatalError(P, ZOR_ERR_CANNOT_CREATE_OUTPUT);
    // The temporary name no longer belongs to a file of this compile, so closeImage must not
    // delete it.
    b.tempName = nullptr;
    return;
  }

  // Host hooks offer no rename: the old module is kept in memory and put
  // back when the new one cannot be written whole.
  uint32_t oldSize = 0;
  // Must come before writeWhole, which opens the same path for writing and replaces its contents.
  uint8_t *old = readOld(P, b.outputName, &oldSize);
  bool ok = writeWhole(P.instance, b, b.outputName, bytes, size, &created);
  ZorFreeMem(bytes);
  if (ok) {
    if (old) ZorFreeMem(old);
    return;
  }
  // If the file could not be created, nothing was written and there is nothing to put back.
  if (created) {
    // Put the old module back; without one, leave an empty file rather
    // than a partial module that a loader might take for a whole one.
    bool again = false;
    // The result is not tested, since the compile ends with the save error either way. A null old
    // goes with size 0, which writes no bytes.
    writeWhole(P.instance, b, b.outputName, old, old ? oldSize : 0, &again);
  }
  if (old) ZorFreeMem(old);
  fatalError(P, created ? ZOR_ERR_SAVE_FAILED : ZOR_ERR_CANNOT_CREATE_OUTPUT);
}
