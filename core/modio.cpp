// Module I/O support: name lists and pools, the module section reader, the
// class table and the binding of external procedures.
#include "modio.h"

#include <windows.h>
#include <string.h>

#include "datatype.h"
#include "errors.h"
#include "filesys.h"
#include "heap.h"
#include "instance.h"
#include "modformat.h"
#include "procdesc.h"
#include "symbols.h"

// The scope tables (and so the registered classes and host functions) exist
// once the symbol layer's entries are built; until then nothing is
// registered, and a module that needs a class or a host function is refused
// as it would be on an instance that lacks them.
#if __has_include("symbols.cpp")
#define ZOR_HAVE_SCOPE_TABLES 1
#endif

// ---- packed name lists -----------------------------------------------------------

int16_t findListString(const char *list, const char *name, uint16_t *index) {
  if (!name || !*name) return ZOR_LIST_ERR_EMPTY_NAME;
  if (!list) return ZOR_LIST_ERR_NOT_FOUND;
  uint16_t i = 0;
  for (const char *p = list; *p; p += strlen(p) + 1, ++i) {
    if (lstrcmpiA(p, name) == 0) {
      if (index) *index = i;
      return 0;
    }
    // The index is 16 bits wide, so the search ends after entry 65535 instead of letting i wrap to
    // 0 and report a wrong position.
    if (i == 0xFFFF) break;
  }
  return ZOR_LIST_ERR_NOT_FOUND;
}

int16_t getListString(const char *list, uint16_t index, const char **text) {
  if (text) *text = nullptr;
  if (!list) return ZOR_LIST_ERR_NOT_FOUND;
  const char *p = list;
  // Meeting the final NUL inside the loop means the list is too short. With the names "ab" and
  // "c", index 2 leaves the loop standing on the final NUL, and the check after the loop turns
  // that into not found.
  for (uint16_t i = 0; i < index; ++i) {
    if (!*p) return ZOR_LIST_ERR_NOT_FOUND;
    p += strlen(p) + 1;
  }
  if (!*p) return ZOR_LIST_ERR_NOT_FOUND;
  if (text) *text = p;
  return 0;
}

uint16_t countListStrings(const char *list) {
  if (!list) return 0;
  uint32_t n = 0;
  for (const char *p = list; *p; p += strlen(p) + 1) ++n;
  // The count is clamped rather than truncated, so 65536 names give 65535 and not 0.
  return n > 0xFFFF ? 0xFFFF : (uint16_t)n;
}

uint32_t getListSize(const char *list) {
  if (!list) return 0;
  const char *p = list;
  while (*p) p += strlen(p) + 1;
  // The extra 1 is the final NUL: "ab" and "c" take 3 + 2 bytes, so the size is 6. An empty list
  // gives 1.
  return (uint32_t)(p - list) + 1;
}

// ---- name pools ----------------------------------------------------------------

int16_t createNamePool(zorHeap *heap, uint16_t capacity, uint16_t flags, uint16_t grow,
                       zorNamePool **pool) {
  if (pool) *pool = nullptr;
  if (capacity > ZOR_POOL_MAX) return ZOR_POOL_ERR_TOO_LARGE;
  if (!heap) return ZOR_POOL_ERR_NO_HEAP;
  if (!pool) return ZOR_POOL_ERR_NO_MEMORY;
  auto *p = static_cast<zorNamePool *>(ZorAllocMem(heap, sizeof(zorNamePool)));
  if (!p) return ZOR_POOL_ERR_NO_MEMORY;
  // The extra byte holds the list's final NUL. It is counted neither in capacity nor in freeBytes,
  // so a pool with freeBytes at 0 still has room for its terminator.
  p->text = static_cast<char *>(ZorAllocMem(heap, (uint32_t)capacity + 1));
  if (!p->text) {
    ZorFreeMem(p);
    return ZOR_POOL_ERR_NO_MEMORY;
  }
  p->text[0] = 0;
  p->write = p->text;
  p->flags = flags;
  p->count = 0;
  p->capacity = capacity;
  p->freeBytes = capacity;
  p->grow = grow < 16 ? 16 : grow;
  p->heap = heap;
  *pool = p;
  return 0;
}

namespace {

// Enlarges the text by the larger of the pool's grow step and the missing bytes. With capacity 20,
// 3 bytes free, grow 16 and a name that needs 10, missing is 7, the step is 16, and the pool ends
// with capacity 36 and 19 bytes free.
int16_t growPool(zorNamePool *p, uint32_t missing) {
  uint32_t step = p->grow > missing ? p->grow : missing;
  uint32_t cap = (uint32_t)p->capacity + step;
  if (cap > ZOR_POOL_MAX) return ZOR_POOL_ERR_TOO_LARGE;
  // The new block is obtained before the old one is given up, so a failure leaves the pool as it
  // was. After success, pointers taken earlier from getPoolData are stale.
  auto *text = static_cast<char *>(ZorAllocMem(p->heap, cap + 1));
  if (!text) return ZOR_POOL_ERR_NO_MEMORY;
  // The used bytes include the final NUL, which is why write is placed at used - 1 in the new
  // block.
  uint32_t used = (uint32_t)(p->write - p->text) + 1;
  memcpy(text, p->text, used);
  ZorFreeMem(p->text);
  p->text = text;
  p->write = text + used - 1;
  p->capacity = (uint16_t)cap;
  p->freeBytes = (uint16_t)(p->freeBytes + step);
  return 0;
}

}  // namespace

int16_t addPoolName(zorNamePool *pool, const char *name, uint16_t *index) {
  if (!pool) return ZOR_POOL_ERR_NO_HEAP;
  if (!name || !*name) return ZOR_LIST_ERR_EMPTY_NAME;
  bool always = pool->flags & ZOR_POOL_ALWAYS_ADD;
  bool dupError = pool->flags & ZOR_POOL_DUP_ERROR;
  bool duplicate = false;
  // Only ZOR_POOL_ALWAYS_ADD on its own skips the linear search. With both flags the search still
  // runs, to learn whether to report a duplicate.
  if (!always || dupError) {
    uint16_t at;
    if (findListString(pool->text, name, &at) == 0) {
      if (!always) {
        if (index) *index = at;
        return dupError ? ZOR_POOL_ERR_DUPLICATE : 0;
      }
      duplicate = true;
    }
  }
  if (pool->count == 0xFFFF) return ZOR_POOL_ERR_TOO_LARGE;
  size_t len = strlen(name);
  // The length is tested as a size_t, before it is narrowed to 32 bits.
  if (len + 1 > ZOR_POOL_MAX) return ZOR_POOL_ERR_TOO_LARGE;
  uint32_t need = (uint32_t)len + 1;
  if (need > pool->freeBytes) {
    int16_t st = growPool(pool, need - pool->freeBytes);
    if (st) return st;
  }
  // The copy brings the name's own NUL and overwrites the old list terminator. A new terminator
  // then goes after it; when the name fills the pool exactly, that is the extra byte reserved at
  // allocation.
  memcpy(pool->write, name, need);
  pool->write += need;
  *pool->write = 0;
  pool->freeBytes = (uint16_t)(pool->freeBytes - need);
  if (index) *index = pool->count;
  ++pool->count;
  // Here -120 does not mean that nothing happened: the name has been added and *index is its new
  // position.
  return duplicate ? ZOR_POOL_ERR_DUPLICATE : 0;
}

int16_t writeNamePool(const zorNamePool *pool, zorPoolWriteFn write, void *stream) {
  if (!pool || !write) return ZOR_POOL_ERR_WRITE;
  uint32_t used = getPoolSize(pool);
  if (write(stream, pool->text, used) != (int32_t)used) return ZOR_POOL_ERR_WRITE;
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  // The outer modulo turns a pad of 4 into 0 for sizes that are already aligned: 6 used bytes get
  // 2 zeros, 8 get none.
  uint32_t pad = (4 - used % 4) % 4;
  if (pad && write(stream, zeros, pad) != (int32_t)pad) return ZOR_POOL_ERR_WRITE;
  return 0;
}

uint16_t getPoolCount(const zorNamePool *pool) { return pool ? pool->count : 0; }

uint32_t getPoolSize(const zorNamePool *pool) {
  return pool ? (uint32_t)(pool->write - pool->text) + 1 : 0;
}

const char *getPoolData(const zorNamePool *pool) { return pool ? pool->text : nullptr; }

void destroyNamePool(zorNamePool *pool) {
  if (!pool) return;
  ZorFreeMem(pool->text);
  ZorFreeMem(pool);
}

char *detachPoolData(zorNamePool *pool) {
  if (!pool) return nullptr;
  char *text = pool->text;
  // Only the record is freed. The text now belongs to the caller, and the pool pointer must not be
  // used again or passed to destroyNamePool.
  ZorFreeMem(pool);
  return text;
}

// ---- module sections -------------------------------------------------------------

int16_t openModuleSection(zorModuleReader *r, zorFile *file, uint32_t position, uint32_t size) {
  // Clearing the record first makes pos equal fill, so the first read refills the buffer. It also
  // leaves left at 0 if opening fails, so later reads report the end of the section.
  memset(r, 0, sizeof *r);
  r->file = file;
  // The seek takes a signed 32-bit offset, so larger positions are refused before the cast could
  // make them negative.
  if (!file || position > 0x7FFFFFFFu) return ZOR_MODIO_ERR_SHORT_READ;
  if (ZorFSLseekFile(file, (int32_t)position, ZOR_SEEK_SET) != (int32_t)position)
    return ZOR_MODIO_ERR_SHORT_READ;
  r->left = size;
  return 0;
}

int16_t readModuleChunk(zorModuleReader *r) {
  if (r->left == 0) return ZOR_MODIO_ERR_PAST_END;
  // Limiting the request to left keeps the reader from running into the bytes after the section. A
  // 300-byte section is read as 256 bytes and then 44.
  uint32_t n = r->left < sizeof r->buf ? r->left : (uint32_t)sizeof r->buf;
  // The buffer is marked empty before the read, so after a failure no old bytes can be handed out
  // again.
  r->pos = 0;
  r->fill = 0;
  if (ZorFSReadFile(r->file, r->buf, n) != (int32_t)n) return ZOR_MODIO_ERR_SHORT_READ;
  r->fill = (uint16_t)n;
  r->left -= n;
  return 0;
}

int16_t readModuleBytes(zorModuleReader *r, void *out, uint32_t n) {
  auto *dst = static_cast<uint8_t *>(out);
  while (n) {
    // Values may straddle two chunks: a 4-byte read at pos 254 of 256 copies 2 bytes, refills, and
    // copies the other 2. If the refill fails, the first part has already been written to out.
    if (r->pos == r->fill) {
      int16_t st = readModuleChunk(r);
      if (st) return st;
    }
    uint32_t k = (uint32_t)(r->fill - r->pos);
    if (k > n) k = n;
    // A null out skips the bytes but still checks that the section holds them.
    if (dst) {
      memcpy(dst, r->buf + r->pos, k);
      dst += k;
    }
    r->pos = (uint16_t)(r->pos + k);
    n -= k;
  }
  return 0;
}

// The bytes are joined low byte first whatever the host's byte order: 0x34, 0x12 gives 0x1234.
// *value is untouched on failure.
int16_t readModuleU16(zorModuleReader *r, uint16_t *value) {
  uint8_t b[2];
  int16_t st = readModuleBytes(r, b, 2);
  if (st) return st;
  *value = (uint16_t)(b[0] | (b[1] << 8));
  return 0;
}

int16_t readModuleU32(zorModuleReader *r, uint32_t *value) {
  uint8_t b[4];
  int16_t st = readModuleBytes(r, b, 4);
  if (st) return st;
  *value = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
           ((uint32_t)b[3] << 24);
  return 0;
}

int16_t readModuleName(zorModuleReader *r, char *buf, uint32_t size) {
  if (!buf || size == 0) return ZOR_MODIO_ERR_BAD_FILE;
  for (uint32_t i = 0;; ++i) {
    char c;
    int16_t st = readModuleBytes(r, &c, 1);
    if (st) return st;
    // The last byte of buf is kept for the NUL, so a size of 128 accepts at most 127 characters.
    // After an error buf may lack a terminator and must not be used as a string.
    if (i == size - 1 && c) return ZOR_MODIO_ERR_BAD_FILE;  // no room for this name
    buf[i] = c;
    if (!c) return 0;
  }
}

// ---- registered classes and host functions ------------------------------------------

namespace {

zorClassTypeSymbol *findRegisteredClass(zorInstance *instance, const char *name) {
#ifdef ZOR_HAVE_SCOPE_TABLES
  zorScopeTables *scope = scopeTablesOf(instance, false);
  if (!scope || !scope->permanentTypes) return nullptr;
  zorSymbol *s = scope->permanentTypes->find(name);
  // A removed symbol counts as not registered. The object test must come before the downcast,
  // since the table is searched by name alone.
  if (!s || s->storageClass == ZOR_SC_REMOVED || zorDtKind(s->datatype) != ZOR_DT_OBJECT)
    return nullptr;
  return static_cast<zorClassTypeSymbol *>(s);
#else
  (void)instance;
  (void)name;
  return nullptr;
#endif
}

zorProcDescriptor *hostFunctionDecls(zorInstance *instance, const char *name) {
#ifdef ZOR_HAVE_SCOPE_TABLES
  zorScopeTables *scope = scopeTablesOf(instance, false);
  if (!scope || !scope->permanentNames || !*name) return nullptr;
  zorSymbol *s = scope->permanentNames->find(name);
  // Other kinds of symbol can share this table, so the kind is checked before the cast. The result
  // is the head of a chain that bindExternalProcs walks through next.
  if (!s || s->kind != ZOR_SYM_PROC) return nullptr;
  return static_cast<zorProcSymbol *>(s)->decls;
#else
  (void)instance;
  (void)name;
  return nullptr;
#endif
}

// The declarations of a class member, the class's bases included (a member
// the module calls on a derived class may live in its base).
zorProcDescriptor *classMemberDecls(zorInstance *instance, zorClassTypeSymbol *cls,
                                    const char *name) {
  // The depth limit makes the walk end even if the base links form a cycle.
  for (int depth = 0; cls && depth < 64; cls = cls->base, ++depth) {
    zorSymbol *m = *name ? cls->findMemberByName(instance, name) : cls->findLocalMember("");
    // The nearest class with a procedure of this name supplies all the candidates; declarations
    // further up are not added, even if none of the nearer ones match. A member of another kind
    // does not stop the walk.
    if (m && m->kind == ZOR_SYM_PROC) return static_cast<zorMemberSymbol *>(m)->decls;
  }
  return nullptr;
}

// Class references held by loaded modules. The first reference also
// references the base class; the last one clears the cached addresses of
// the reserved methods and releases the base.
void addClassReference(zorClassTypeSymbol *cls) {
  // A class holds one reference on its base however many modules use it. Starting from 0, the
  // first load makes derived and base 1 and 1; the second makes them 2 and 1, because the walk
  // stops at a class already in use.
  for (; cls; cls = cls->base)
    if (cls->refCount++ != 0) break;
}

void releaseClassReference(zorClassTypeSymbol *cls) {
  for (; cls; cls = cls->base) {
    // This mirrors addClassReference: the walk goes on to the base only when a count drops to 0.
    // The test for 0 keeps the unsigned count from wrapping.
    if (cls->refCount == 0 || --cls->refCount != 0) break;
    memset(cls->reservedAddress, 0, sizeof cls->reservedAddress);
  }
}

// Class names of a class table: the long buffer when the host asks for it.
constexpr uint32_t SHORT_CLASS_NAME = 128;
constexpr uint32_t LONG_CLASS_NAME = 1024;
// Names of the external-procedure table.
constexpr uint32_t EXT_PROC_NAME = 1024;

void freeRemap(zorInstance *instance, zorClassRemap *remap) {
  if (!remap) return;
  // The ids and class pointers lie in the same block as the record, so one call frees them all.
  instance->freeMem(remap);
}

}  // namespace

// ---- class table -------------------------------------------------------------------

uint16_t remapClassId(const zorClassRemap *remap, uint16_t localId) {
  // highest is itself a valid id, hence > and not >=.
  if (!remap || localId > remap->highest) return 0;
  return remap->ids[localId];
}

int16_t loadModuleClassTable(zorInstance *instance, zorFile *file,
                             const zorModuleHeader &header, zorClassRemap **out) {
  if (!out) return ZOR_ERR_INTERNAL;
  *out = nullptr;
  if (header.classSize == 0) return 0;
  // A section that starts inside the module header cannot be genuine and is refused before the
  // file is touched.
  if (!instance || header.classPos < ZOR_MODULE_HEADER_SIZE) return ZOR_MODIO_ERR_BAD_FILE;

  zorModuleReader r;
  int16_t st = openModuleSection(&r, file, header.classPos, header.classSize);
  uint16_t highest = 0;
  if (!st) st = readModuleU16(&r, &highest);
  if (st) return st;

  // One block: the record, the ids, then the class pointers.
  uint32_t n = (uint32_t)highest + 1;
  uint32_t idsAt = (uint32_t)sizeof(zorClassRemap);
  // The pointer array starts at the next multiple of 4 after the ids: with idsAt 12 and three ids,
  // 12 + 6 = 18 becomes 20.
  uint32_t classesAt = (idsAt + 2 * n + 3) & ~3u;
  auto *block = static_cast<uint8_t *>(instance->alloc(classesAt + n * sizeof(void *)));
  if (!block) return ZOR_ERR_OUT_OF_MEMORY;
  auto *remap = reinterpret_cast<zorClassRemap *>(block);
  remap->highest = highest;
  remap->ids = reinterpret_cast<uint16_t *>(block + idsAt);
  remap->classes = reinterpret_cast<zorClassTypeSymbol **>(block + classesAt);

  char name[LONG_CLASS_NAME];
  uint32_t nameSize = (instance->flags & ZOR_IFLAG_LONG_CLASS_NAMES) ? LONG_CLASS_NAME
                                                                     : SHORT_CLASS_NAME;
  zorContext *ctx = instance->getContext();
  // Each entry is a name, a 16-bit local id and a 32-bit compiled value. The loop leaves st at 0
  // only when it meets the empty name, so a section that runs out first is an error.
  for (;;) {
    st = readModuleName(&r, name, nameSize);
    if (st) break;
    if (!name[0]) break;  // the empty name ends the table
    uint16_t localId = 0;
    uint32_t compiledValue = 0;
    if ((st = readModuleU16(&r, &localId)) || (st = readModuleU32(&r, &compiledValue))) break;
    // The id comes from the file and indexes both arrays below, so it must be checked first.
    if (localId > highest) {
      st = ZOR_MODIO_ERR_BAD_FILE;
      break;
    }
    zorClassTypeSymbol *cls = findRegisteredClass(instance, name);
    if (!cls) {
      st = ZOR_MODIO_ERR_NO_CLASS;
      break;
    }
    if (cls->versionCallback) {
      // The context may already hold an error, so the number is saved to tell that one from an
      // error the callback posts. A newly posted error takes precedence over the callback's return
      // value.
      uint16_t before = ctx->errorNumber;
      int fits = cls->versionCallback(cls->name, cls->hostClass, cls->datatype, compiledValue,
                                      ctx);
      if (ctx->errorNumber && ctx->errorNumber != before) {
        st = (int16_t)ctx->getError(true);
        break;
      }
      if (!fits) {
        st = ZOR_MODIO_ERR_OLD_CLASS;
        break;
      }
    }
    // The high word of the class's datatype is its id in this instance. If the file repeats a
    // local id, the later entry replaces the earlier one.
    remap->ids[localId] = zorDtHigh(cls->datatype);
    remap->classes[localId] = cls;
  }
  if (st) {
    freeRemap(instance, remap);
    return st;
  }
  // References are taken only after the whole table has been accepted, so the error path above can
  // free the block without releasing classes. Two local ids mapped to one class take two
  // references, and releaseModuleClassTable drops two.
  for (uint32_t i = 0; i < n; ++i) addClassReference(remap->classes[i]);
  *out = remap;
  return 0;
}

void releaseModuleClassTable(zorInstance *instance, zorClassRemap **remap) {
  if (!remap || !*remap) return;
  zorClassRemap *t = *remap;
  *remap = nullptr;
  // The counter is wider than highest: with highest at 65535, a 16-bit counter would never pass
  // it.
  for (uint32_t i = 0; i <= t->highest; ++i) releaseClassReference(t->classes[i]);
  if (instance) freeRemap(instance, t);
}

// The arguments are not interchangeable, because only b is translated. If the table maps local id
// 2 to 5, a host type with 5 in its high word matches a module type with 2 there, provided their
// low words are equal.
int16_t sameTypeInModule(const zorClassRemap *remap, zorDataType a, zorDataType b) {
  bool aSmall = a < 0x10000, bSmall = b < 0x10000;
  if (aSmall != bSmall) return 1;
  // Values below 0x10000 have an empty high word, so there is no id to translate and they are
  // compared whole.
  if (aSmall) return a == b ? 0 : 1;
  if ((a & 0xFFFF) != (b & 0xFFFF)) return 1;
  if (a & ZOR_DT_RECORD) {
    // Objects and records: the module's id goes through its class table; an
    // id the table does not hold names no type of the instance.
    uint16_t mapped = remapClassId(remap, zorDtHigh(b));
    return mapped != 0 && mapped == zorDtHigh(a) ? 0 : 1;
  }
  return zorDtHigh(a) == zorDtHigh(b) ? 0 : 1;
}

// ---- external procedures ----------------------------------------------------------

namespace {

// In the file a descriptor is this head followed by 4 bytes for each parameter type.
constexpr uint32_t DESCRIPTOR_HEAD = sizeof(zorProcDescriptor);
constexpr uint32_t DESCRIPTOR_BUFFER = 120;

bool sameDeclaration(const zorClassRemap *remap, const zorProcDescriptor *host,
                     const zorProcDescriptor &mod, const uint8_t *modParams) {
  if (host->paramCount != mod.paramCount || host->convention != mod.convention ||
      host->invokeKind != mod.invokeKind || host->flags != mod.flags ||
      host->bindingKind != mod.bindingKind)
    return false;
  if (sameTypeInModule(remap, host->resultType, mod.resultType)) return false;
  const zorDataType *hp = host->params();
  for (uint16_t i = 0; i < mod.paramCount; ++i) {
    zorDataType mt;
    // The parameter types lie in a byte buffer, so they are copied out rather than read through a
    // typed pointer. The caller has already checked that paramCount of them fit.
    memcpy(&mt, modParams + 4 * i, 4);
    if (sameTypeInModule(remap, hp[i], mt)) return false;
  }
  return true;
}

}  // namespace

// Needs the remap from loadModuleClassTable, so the class table must be loaded first. On failure
// only what was allocated here is freed; the remap stays with the caller.
int16_t bindExternalProcs(zorInstance *instance, zorFile *file, const zorModuleHeader &header,
                          const zorClassRemap *remap, zorExtProcTable **out) {
  if (!out) return ZOR_ERR_INTERNAL;
  *out = nullptr;
  if (header.extProcSize == 0) return 0;
  if (!instance || header.extProcPos < ZOR_MODULE_HEADER_SIZE) return ZOR_MODIO_ERR_BAD_FILE;

  zorModuleReader r;
  int16_t st = openModuleSection(&r, file, header.extProcPos, header.extProcSize);
  uint16_t countPlusOne = 0;
  if (!st) st = readModuleU16(&r, &countPlusOne);
  if (st) return st;
  // Every entry takes at least its NUL, class id and size: a count the
  // section cannot hold is a bad file, not an allocation to attempt.
  if (countPlusOne == 0 || (uint32_t)(countPlusOne - 1) * 5 > header.extProcSize - 2u)
    return ZOR_MODIO_ERR_BAD_FILE;
  // The file stores the count plus one. Three entries are stored as 4 and need at least 15 bytes
  // after the 2-byte count, so a section shorter than 17 bytes was refused above.
  uint16_t count = (uint16_t)(countPlusOne - 1);

  auto *table = static_cast<zorExtProcTable *>(
      instance->alloc((uint32_t)sizeof(zorExtProcTable) + count * (uint32_t)sizeof(void *)));
  if (!table) return ZOR_ERR_OUT_OF_MEMORY;
  table->count = count;
  // The pointer array follows the record in the same block, so freeing the table frees both.
  table->procs = reinterpret_cast<const zorProcDescriptor **>(table + 1);

  uint8_t small[DESCRIPTOR_BUFFER];
  uint8_t *descr = small;
  uint32_t descrCapacity = sizeof small;
  char name[EXT_PROC_NAME];
  for (uint16_t i = 0; i < count && !st; ++i) {
    uint16_t classId = 0, size = 0;
    if ((st = readModuleName(&r, name, sizeof name)) || (st = readModuleU16(&r, &classId)) ||
        (st = readModuleU16(&r, &size)))
      break;
    if (size < DESCRIPTOR_HEAD) {
      st = ZOR_MODIO_ERR_BAD_FILE;
      break;
    }
    // A larger buffer is kept for the following entries, so allocation happens only when a
    // descriptor exceeds the largest so far. If it fails, descr still points to the old buffer,
    // which the cleanup after the loop handles.
    if (size > descrCapacity) {
      uint8_t *bigger = static_cast<uint8_t *>(instance->alloc(size));
      if (!bigger) {
        st = ZOR_ERR_OUT_OF_MEMORY;
        break;
      }
      if (descr != small) instance->freeMem(descr);
      descr = bigger;
      descrCapacity = size;
    }
    if ((st = readModuleBytes(&r, descr, size))) break;
    zorProcDescriptor mod;
    // The head is read from the file in its in-memory layout. Its link field is just file data and
    // is never followed; sameDeclaration looks only at the declaration's own fields.
    memcpy(&mod, descr, DESCRIPTOR_HEAD);
    // This check keeps sameDeclaration inside the descriptor. Bytes beyond the last parameter are
    // accepted and ignored.
    if (DESCRIPTOR_HEAD + 4u * mod.paramCount > size) {
      st = ZOR_MODIO_ERR_BAD_FILE;
      break;
    }

    zorProcDescriptor *candidates;
    int16_t missing;
    // Class id 0 marks a host function; other ids are local ids from the module's class table.
    if (classId) {
      zorClassTypeSymbol *cls =
          (remap && classId <= remap->highest) ? remap->classes[classId] : nullptr;
      if (!cls) {
        st = ZOR_MODIO_ERR_BAD_FILE;  // the module's own class table lacks the id
        break;
      }
      candidates = classMemberDecls(instance, cls, name);
      missing = ZOR_MODIO_ERR_NO_METHOD;
    } else {
      candidates = hostFunctionDecls(instance, name);
      missing = ZOR_MODIO_ERR_NO_FUNCTION;
    }
    const zorProcDescriptor *match = nullptr;
    // Overloads are tried in chain order and the first equal declaration wins. A name that exists
    // with a different signature ends in the same status as a missing one.
    for (const zorProcDescriptor *d = candidates; d && !match; d = d->next)
      if (sameDeclaration(remap, d, mod, descr + DESCRIPTOR_HEAD)) match = d;
    if (!match) {
      st = missing;
      break;
    }
    // The table points at the instance's own descriptor, not a copy, so that descriptor must stay
    // alive as long as the table is used.
    table->procs[i] = match;
  }
  if (descr != small) instance->freeMem(descr);
  if (st) {
    instance->freeMem(table);
    return st;
  }
  *out = table;
  return 0;
}

void releaseExternalProcs(zorInstance *instance, zorExtProcTable **table) {
  if (!table || !*table) return;
  // Only the pointer table is freed; the descriptors it refers to belong to the symbols.
  if (instance) instance->freeMem(*table);
  *table = nullptr;
}
