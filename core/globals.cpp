/*
 * Keeps one store of global variables per instance, shared by the modules that declare them and
 * the host that creates them by name. A name hashes to a bucket, its node leads to a record, and
 * the record's 16-bit offset leads to the value in a chain of fixed blocks. Linking a module
 * checks its declarations against the store, creates or joins each global, then gives the module a
 * table from its slot numbers to records. Record and array layouts are copied into the store's own
 * type table, so values do not depend on the module that brought them. The exported calls run
 * under the module-table lock.
 */
#include "globals.h"
#include <new>
#include <string.h>
#include <windows.h>
#include "bstr.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "lock.h"
#include "modformat.h"
#include "modio.h"
#include "modtable.h"
#include "scope.h"
#include "signature.h"
#include "typeddata.h"
#include "variant.h"
#include "zor_heap.h"
#include "zor_instance.h"
#include "zor_string.h"

// Entry of a bucket chain. It holds a record index and a name offset instead of pointers, so the
// record array can be reallocated without touching the nodes.
struct zorGlobalNode {
  zorGlobalNode *next;
  uint16_t index;       // record
  uint16_t nameOffset;  // in the name pool
};

// One block of the value area. Blocks are never moved or resized: a value
// that does not fit in the last one goes into a new block chained after it.
struct zorValueBlock {
  zorValueBlock *next;
  // Each block starts where the previous one's size ends, not where its used bytes end. Bytes left
  // over in an earlier block are skipped, so the ranges never overlap and an offset belongs to one
  // block.
  uint32_t start;  // logical offset of bytes[0]
  uint32_t size;
  uint32_t used;
  // The value bytes follow the header in the same allocation, so freeing the block frees them too.
  uint8_t *bytes() { return reinterpret_cast<uint8_t *>(this + 1); }
};

namespace {

constexpr uint16_t kNamePoolFirst = 512;
constexpr uint16_t kNamePoolStep = 256;

// Strips the type number in the high word and the array bits, leaving the kind. For example
// 0x00056008, an array type, gives 0x2008, the kind of its elements.
uint16_t kindOf(uint32_t datatype) { return (uint16_t)(datatype & 0x22FF); }
bool isArray(uint32_t datatype) { return (datatype & 0x4400) != 0; }
bool isObjectKind(uint16_t kind) { return kind == 0x2003 || kind == 0x2005 || kind == 0x2008; }
// Kinds whose value owns something the store must release.
bool ownsResources(uint32_t datatype) {
  // Kind 0x2005 counts as an object kind but is not listed here, so releaseValue only zeroes such
  // a value.
  uint16_t k = kindOf(datatype);
  return isArray(datatype) || k == 4 || k == 7 || k == 0x2000 || k == 0x2003 || k == 0x2008;
}
// Arrays and records: their layouts go into the store's type table.
bool usesLayout(uint32_t datatype) { return isArray(datatype) || kindOf(datatype) == 0x2000; }

// Storing and lookup both cut names this way, so two names that agree in their first
// ZOR_GLOBAL_NAME_MAX characters mean the same global.
void cutName(const char *name, char out[ZOR_GLOBAL_NAME_MAX + 1]) {
  size_t n = strlen(name);
  if (n > ZOR_GLOBAL_NAME_MAX) n = ZOR_GLOBAL_NAME_MAX;
  memcpy(out, name, n);
  out[n] = 0;
}

// CharUpperA treats an argument whose high word is zero as a single character. The step through
// uint8_t matters: a char above 127 would otherwise sign-extend and be taken for a string address.
char upper(char c) { return (char)(uintptr_t)CharUpperA((LPSTR)(uintptr_t)(uint8_t)c); }

zorGlobalStore *storeOf(const zorInstance *instance) { return instance ? instance->globals : nullptr; }

const char *nameAt(const zorGlobalStore *s, uint16_t offset) { return s->names->text + offset; }

// Looks a name up without regard to case; a null store or name is simply a miss. `link` receives
// the address of the pointer that leads to the node, which lets ZorFreeGlobal unhook it without
// searching the chain again.
zorGlobalNode *findNode(const zorGlobalStore *s, const char *name, zorGlobalNode ***link = nullptr) {
  if (!s || !name) return nullptr;
  char cut[ZOR_GLOBAL_NAME_MAX + 1];
  cutName(name, cut);
  // The cut name is hashed, as in createOrJoin; hashing the full name could pick another bucket
  // for an overlong one.
  zorGlobalNode **at = const_cast<zorGlobalNode **>(&s->buckets[zorGlobalNameHash(cut)]);
  for (; *at; at = &(*at)->next)
    if (lstrcmpiA(nameAt(s, (*at)->nameOffset), cut) == 0) {
      if (link) *link = at;
      return *at;
    }
  return nullptr;
}

// ---- the value area ----------------------------------------------------------------

zorValueBlock *newBlock(zorInstance *instance, uint32_t start, uint32_t size) {
  auto *b = static_cast<zorValueBlock *>(instance->alloc(sizeof(zorValueBlock) + size));
  if (!b) return nullptr;
  b->next = nullptr;
  b->start = start;
  b->size = size;
  b->used = 0;
  return b;
}

// Room for `size` bytes at a stable address. Offsets must stay 16-bit: an
// area that would pass 64 KB is out of memory for globals.
zorStatus placeValue(zorInstance *instance, zorGlobalStore *s, uint32_t size, uint16_t *offset,
                     uint8_t **address) {
  // Only the last block takes new values; space left in earlier blocks is not revisited.
  zorValueBlock *last = s->values;
  while (last && last->next) last = last->next;
  if (!last) {
    last = s->values = newBlock(instance, 0, ZOR_GLOBAL_VALUES_FIRST);
    if (!last) return ZOR_ERR_OUT_OF_MEMORY;
  }
  // With a last block of start 0, size 1000 and 990 bytes used, a 20-byte value opens a block at
  // start 1000, and offsets 990 to 999 stay unused. A value larger than the first block takes the
  // same path.
  if (last->used + size > last->size) {
    uint32_t start = last->start + last->size;
    uint32_t grown = ZOR_GLOBAL_VALUES_STEP;
    while (grown < size) grown += ZOR_GLOBAL_VALUES_STEP;
    // The last block is trimmed to end at the limit. The subtraction can wrap when start is
    // already past it, but the test on start in the next line rejects that case before the block
    // is made.
    if (start + grown > ZOR_GLOBAL_VALUES_MAX) grown = ZOR_GLOBAL_VALUES_MAX - start;
    if (start >= ZOR_GLOBAL_VALUES_MAX || grown < size) return ZOR_ERR_OUT_OF_MEMORY;
    zorValueBlock *b = newBlock(instance, start, grown);
    if (!b) return ZOR_ERR_OUT_OF_MEMORY;
    last->next = b;
    last = b;
  }
  uint32_t at = last->start + last->used;
  // Records store the offset in 16 bits, so a larger one must be refused here rather than cut
  // down.
  if (at > 0xFFFF) return ZOR_ERR_OUT_OF_MEMORY;
  *offset = (uint16_t)at;
  *address = last->bytes() + last->used;
  last->used += size;
  s->valueEnd = at + size;
  return 0;
}

// Finds the block whose range covers the offset. The result stays valid until the store is
// destroyed, since blocks do not move.
uint8_t *valueAddress(const zorGlobalStore *s, uint16_t offset) {
  for (zorValueBlock *b = s->values; b; b = b->next)
    if (offset >= b->start && offset < b->start + b->size) return b->bytes() + (offset - b->start);
  return nullptr;
}

// ---- store life cycle --------------------------------------------------------------

zorGlobalStore *createStore(zorInstance *instance) {
  // Calling this again is harmless: an existing store is returned as it is, so callers need no
  // test of their own.
  if (instance->globals) return instance->globals;
  void *block = instance->alloc(sizeof(zorGlobalStore));
  if (!block) return nullptr;
  // The allocation is raw memory, so the constructor has to run: the code below sets only the
  // records and names and relies on the buckets, blocks and type table starting out empty.
  auto *s = new (block) zorGlobalStore();
  s->records = static_cast<zorGlobalRecord *>(
      instance->alloc(ZOR_GLOBAL_RECORDS_FIRST * sizeof(zorGlobalRecord)));
  if (s->records) s->capacity = ZOR_GLOBAL_RECORDS_FIRST;
  if (!s->records ||
      createNamePool(instance->heapOwner->heap, kNamePoolFirst, ZOR_POOL_ALWAYS_ADD, kNamePoolStep,
                     &s->names) != 0) {
    ZorFreeMem(s->records);
    ZorFreeMem(s);
    return nullptr;
  }
  // The store is published only once its records and name pool exist, so a failed creation leaves
  // the instance without a store.
  instance->globals = s;
  return s;
}

// Releases what one value owns (strings, variants, object references) and
// zeroes it. Returns the first error of the release.
zorStatus releaseValue(zorInstance *instance, zorGlobalStore *s, zorGlobalRecord &r) {
  // A record blanked by ZorFreeGlobal has both fields zero. Its offset is then 0 as well, which is
  // the first global's place, so it must not be followed.
  if (!r.datatype && !r.size) return 0;
  uint8_t *p = valueAddress(s, r.offset);
  if (!p) return 0;
  zorStatus st = 0;
  if (ownsResources(r.datatype)) {
    // The release pass reads an object's class from the datatype.
    st = walkLayoutValue(instance, &s->typeSet, r.datatype, p, ZOR_TD_RELEASE,
                         instance->getContext());
  }
  // Zeroing happens even when the release reported an error, so stale pointers do not remain in
  // the space. storeHostValue relies on the space being cleared before it writes a new object.
  memset(p, 0, r.size);
  return st;
}

// A value going away for good: released, and its class no longer used.
// The element type of an array of objects (its class is held while the
// array exists), else 0.
uint32_t objectElementType(const zorGlobalStore *s, uint32_t datatype) {
  if (!isArray(datatype)) return 0;
  uint16_t t = (uint16_t)(datatype >> 16);
  // The high word must already be a number in the store's type table; a number beyond the table
  // yields 0, meaning no class to release.
  if (t >= s->typeSet.count) return 0;
  const uint8_t *lay = s->types[t];
  uint32_t element;
  // The type word at offset 4 of an array layout describes its elements.
  memcpy(&element, lay + 4, 4);
  uint16_t k = (uint16_t)(element & 0x22FF);
  return (k == 0x2003 || k == 0x2005 || k == 0x2008) ? element : 0;
}

zorStatus freeValue(zorInstance *instance, zorGlobalStore *s, zorGlobalRecord &r) {
  uint32_t element = objectElementType(s, r.datatype);
  // The value goes before the class references, because the release pass still needs the class of
  // the object it releases.
  zorStatus st = releaseValue(instance, s, r);
  if (r.flags & ZOR_GF_OBJECT) releaseClassRefById(instance, r.datatype);
  if (element) releaseClassRefById(instance, element);
  return st;
}

// Every value released, then all memory of the store; the store is gone.
zorStatus destroyStore(zorInstance *instance) {
  // An error does not stop the teardown: each value is still released and the first error is
  // returned. Values must go first, since their release reads the blocks and the type layouts that
  // are freed further down.
  zorGlobalStore *s = instance->globals;
  if (!s) return 0;
  zorStatus first = 0;
  for (uint16_t i = 0; i < s->count; ++i)
    if (zorStatus st = freeValue(instance, s, s->records[i]); st && !first) first = st;
  for (zorGlobalNode *&head : s->buckets)
    while (head) {
      zorGlobalNode *n = head;
      // `head` refers to the bucket itself, so advancing it both empties the bucket and reads the
      // next link before the node is freed.
      head = n->next;
      ZorFreeMem(n);
    }
  for (zorValueBlock *b = s->values; b;) {
    zorValueBlock *next = b->next;
    ZorFreeMem(b);
    b = next;
  }
  destroyNamePool(s->names);
  for (uint16_t i = 0; i < s->typeSet.count; ++i) ZorFreeMem(s->types[i]);
  ZorFreeMem(s->types);
  ZorFreeMem(s->records);
  ZorFreeMem(s);
  instance->globals = nullptr;
  return first;
}

// ---- checks and entries ------------------------------------------------------------

struct zorGlobalDecl {
  // The high word holds the module's numbering when read from a module, and must be the store's
  // numbering by the time a new entry is created.
  uint32_t datatype;
  uint16_t flags;
  uint32_t signature;
  // The declared size; the space set aside can differ, as createOrJoin gives strings and arrays 8
  // bytes.
  uint32_t size;
};

// Records the error text with the global's or type's name and hands the number back, so callers
// can return it directly.
zorStatus mismatch(zorInstance *instance, zorStatus number, const char *name) {
  setInstanceErrorf(instance, number, name);
  return number;
}

// An unknown name passes; a known one must carry the same signature. Only signatures are compared,
// not datatypes, because type numbers differ between a module and the store.
zorStatus checkDeclaration(zorInstance *instance, const char *name, const zorGlobalDecl &d) {
  int32_t index = zorFindGlobal(instance, name);
  if (index >= 0 && instance->globals->records[index].signature != d.signature)
    return mismatch(instance, ZOR_ERR_GLOBAL_MISMATCH, name);
  return 0;
}

zorStatus growRecords(zorInstance *instance, zorGlobalStore *s) {
  if (s->count < s->capacity) return 0;
  // Computed in 32 bits so that the sum cannot wrap, then capped at 65535 because count and
  // capacity are 16-bit. A store already holding 65535 records is reported as out of memory.
  uint32_t capacity = (uint32_t)s->capacity + ZOR_GLOBAL_RECORDS_STEP;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  if (capacity <= s->count) return ZOR_ERR_OUT_OF_MEMORY;
  auto *r = static_cast<zorGlobalRecord *>(instance->alloc(capacity * sizeof(zorGlobalRecord)));
  if (!r) return ZOR_ERR_OUT_OF_MEMORY;
  memcpy(r, s->records, s->count * sizeof(zorGlobalRecord));
  ZorFreeMem(s->records);
  // The records have moved, so a zorGlobalRecord reference taken before this call is dangling;
  // fetch records again by index. Value addresses are unaffected.
  s->records = r;
  s->capacity = (uint16_t)capacity;
  return 0;
}

// ---- the type table -----------------------------------------------------------------

constexpr uint16_t kTypesFirst = 512;
constexpr uint16_t kTypesStep = 256;
constexpr int kMaxTypeDepth = 32;  // nested types are acyclic; the bound guards damaged files

// Reads byte by byte, low byte first, so layouts need no alignment: 0x34, 0x12 gives 0x1234.
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p) { return (uint32_t)rd16(p) | (uint32_t)rd16(p + 2) << 16; }
void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// A record layout's type name: the name after its field names.
const char *recordTypeName(const uint8_t *lay) {
  const char *list;
  memcpy(&list, lay + 4, sizeof list);
  const char *name = "";
  // The list holds the field names first, so the field count is also the index of the type name:
  // with three fields at 0 to 2, the type name is entry 3. Without a list the name is the empty
  // string.
  if (list) getListString(list, rd16(lay + 14), &name);
  return name;
}

// Only record layouts can match, since arrays have no type name. Each new array therefore adds its
// own layout, while records are shared by name.
int32_t findStoreType(const zorGlobalStore *s, const char *name) {
  if (!s) return -1;
  for (uint16_t i = 0; i < s->typeSet.count; ++i)
    if (s->types[i][0] == ZOR_LAYOUT_RECORD && lstrcmpiA(recordTypeName(s->types[i]), name) == 0)
      return i;
  return -1;
}

// Kinds a global may hold: Strings, Variants, numbers, objects, records
// and arrays of them. Dialogs and host data types are refused visibly.
bool unsupportedKind(uint32_t type) {
  // Only kinds with bit 0x2000 can be refused: 0x2001 is, while the plain record 0x2000, the
  // object kind 0x2003 and the number or string kinds without that bit pass. Array bits are
  // ignored.
  uint16_t k = kindOf(type);
  return (k & 0x2000) && k != 0x2000 && !isObjectKind(k);
}

zorStatus refuse(zorInstance *instance) {
  setInstanceErrorf(instance, ZOR_ERR_CANNOT_LOAD);
  return ZOR_ERR_CANNOT_LOAD;
}

// Checks a declaration's user type against the table: a record type
// already there must have the same signature (905); one that is not has
// its members checked the same way.
zorStatus checkUserType(zorInstance *instance, const zorModule *m, uint32_t type, int depth) {
  // The outermost type has depth 0, so a nesting that reaches depth 33 is reported as a damaged
  // module.
  if (depth > kMaxTypeDepth) return ZOR_ERR_BAD_MODULE_FILE;
  if (!isArray(type) && kindOf(type) != 0x2000) return unsupportedKind(type) ? refuse(instance) : 0;
  const uint8_t *lay = zorModuleLayout(m, (uint16_t)(type >> 16));
  if (!lay) return ZOR_ERR_BAD_MODULE_FILE;
  if (isArray(type)) {
    if (lay[0] != ZOR_LAYOUT_ARRAY) return ZOR_ERR_BAD_MODULE_FILE;
    // An array is acceptable when its element type is.
    return checkUserType(instance, m, rd32(lay + 4), depth + 1);
  }
  if (lay[0] != ZOR_LAYOUT_RECORD) return refuse(instance);
  if (rd16(lay + 16) & (ZOR_LAYOUT_USER_DIALOG | ZOR_LAYOUT_APP_DIALOG)) return refuse(instance);
  const char *name = recordTypeName(lay);
  int32_t found = findStoreType(instance->globals, name);
  if (found >= 0) {
    // The signature at offset 8 settles the matter for a known record type: its members were
    // examined when it was entered, so they are not walked again.
    if (rd32(instance->globals->types[found] + 8) != rd32(lay + 8))
      return mismatch(instance, ZOR_ERR_USER_TYPE_MISMATCH, name);
    return 0;
  }
  for (uint16_t i = 0; i < rd16(lay + 14); ++i) {
    // Field descriptions are 8 bytes each and follow the head, with the type word first; field 2
    // is therefore read at SIZE + 16.
    uint32_t ft = rd32(lay + zorRecordLayoutHead::SIZE + 8u * i);
    if (zorStatus st = checkUserType(instance, m, ft, depth + 1)) return st;
  }
  return 0;
}

// On success the table owns `layout`; on failure it stays with the caller, and enterLayout then
// frees it.
zorStatus addStoreType(zorInstance *instance, zorGlobalStore *s, uint8_t *layout, uint16_t *index) {
  if (s->typeSet.count == s->typeCapacity) {
    // The pointer table holds 512 entries at first and grows by 256, so the 513th type raises it
    // to 768. Only the pointers move, the layouts stay put.
    uint32_t capacity = s->typeCapacity ? (uint32_t)s->typeCapacity + kTypesStep : kTypesFirst;
    if (capacity > 0xFFFF) return ZOR_ERR_OUT_OF_MEMORY;
    auto **t = static_cast<uint8_t **>(instance->alloc(capacity * (uint32_t)sizeof(uint8_t *)));
    if (!t) return ZOR_ERR_OUT_OF_MEMORY;
    if (s->typeSet.count) memcpy(t, s->types, s->typeSet.count * sizeof(uint8_t *));
    ZorFreeMem(s->types);
    s->types = t;
    s->typeCapacity = (uint16_t)capacity;
  }
  *index = s->typeSet.count;
  s->types[s->typeSet.count] = layout;
  // typeSet carries its own copy of the table pointer, so it has to be rebuilt here after each
  // addition; otherwise it would still point to the array freed during growth.
  s->typeSet = {(uint16_t)(s->typeSet.count + 1), s->types};
  return 0;
}

zorStatus enterLayout(zorInstance *instance, zorGlobalStore *s, const zorModule *m, uint16_t k,
                      uint16_t *index, int depth);

// A field or element type renumbered from the module into the table.
zorStatus renumberType(zorInstance *instance, zorGlobalStore *s, const zorModule *m, uint32_t *type,
                       int depth) {
  // Only the high word is replaced. If the type 0x00032000 gets table index 7 it becomes
  // 0x00072000, and the array bits and kind survive.
  uint32_t t = *type;
  uint16_t high = (uint16_t)(t >> 16);
  if (isArray(t) || kindOf(t) == 0x2000) {
    uint16_t index;
    if (zorStatus st = enterLayout(instance, s, m, high, &index, depth + 1)) return st;
    *type = (uint32_t)index << 16 | (t & 0xFFFF);
  } else if (isObjectKind(kindOf(t))) {
    uint16_t id = remapClassId(m->classRemap, high);
    // An id of 0 leaves the type word unchanged.
    if (id) *type = (uint32_t)id << 16 | (t & 0xFFFF);
  } else if (unsupportedKind(t)) {
    return refuse(instance);
  }
  return 0;
}

// The table index of the module's layout k: a record type already in the
// table under its name is reused; otherwise the layout is copied with its
// names and its user types entered in turn.
zorStatus enterLayout(zorInstance *instance, zorGlobalStore *s, const zorModule *m, uint16_t k,
                      uint16_t *index, int depth) {
  if (depth > kMaxTypeDepth) return ZOR_ERR_BAD_MODULE_FILE;
  const uint8_t *lay = zorModuleLayout(m, k);
  if (!lay) return ZOR_ERR_BAD_MODULE_FILE;
  bool record = lay[0] == ZOR_LAYOUT_RECORD;
  if (!record && lay[0] != ZOR_LAYOUT_ARRAY) return refuse(instance);
  if (record) {
    // Reuse is by name alone. That is sound only after checkUserType has compared the signatures,
    // which zorLinkModuleGlobals does for each declaration before entering a type.
    int32_t found = findStoreType(s, recordTypeName(lay));
    if (found >= 0) {
      *index = (uint16_t)found;
      return 0;
    }
  }
  uint16_t size = rd16(lay + 2);
  // The stored size must cover the fixed part read below: the head for a record, 12 bytes for an
  // array.
  if (size < (record ? zorRecordLayoutHead::SIZE : 12u)) return ZOR_ERR_BAD_MODULE_FILE;
  auto *copy = static_cast<uint8_t *>(instance->alloc(size));
  if (!copy) return ZOR_ERR_OUT_OF_MEMORY;
  memcpy(copy, lay, size);
  zorStatus st = 0;
  if (record) {
    const uint8_t *names;
    memcpy(&names, lay + 4, sizeof names);
    // The name list pointer leads into the module's own layout, so it is moved by the same
    // distance: a list at lay + 40 is found at copy + 40. This requires the list to lie within the
    // `size` bytes copied.
    const uint8_t *at = names ? copy + (names - lay) : nullptr;
    memcpy(copy + 4, &at, sizeof at);
    // The loop stops at the first error. Member types entered before it stay in the table under
    // their names.
    for (uint16_t i = 0; i < rd16(lay + 14) && !st; ++i) {
      uint8_t *f = copy + zorRecordLayoutHead::SIZE + 8u * i;
      uint32_t t = rd32(f);
      st = renumberType(instance, s, m, &t, depth);
      wr32(f, t);
    }
  } else {
    uint32_t t = rd32(copy + 4);
    st = renumberType(instance, s, m, &t, depth);
    wr32(copy + 4, t);
  }
  // The layout is added after its members, so inner types get the lower numbers: in an empty
  // table, a record with one new record member becomes 1 and the member 0.
  if (!st) st = addStoreType(instance, s, copy, index);
  if (st) ZorFreeMem(copy);
  return st;
}

// Creates the entry, or finds the existing one of that name. A new entry's
// value space is zeroed; `initial` (optional, d.size bytes) is copied in.
zorStatus createOrJoin(zorInstance *instance, const char *name, const zorGlobalDecl &d,
                       const void *initial, uint16_t *index, bool *created) {
  *created = false;
  zorGlobalStore *s = createStore(instance);
  if (!s) return ZOR_ERR_OUT_OF_MEMORY;
  // Joining ignores `d` and `initial` and returns the existing entry. Callers must have passed
  // checkDeclaration first, or a differing declaration would go unnoticed.
  int32_t found = zorFindGlobal(instance, name);
  if (found >= 0) {
    *index = (uint16_t)found;
    return 0;
  }
  if (zorStatus st = growRecords(instance, s)) return st;
  // A string takes an 8-byte descriptor and an array likewise 8 bytes, whatever size was declared.
  uint32_t space = (kindOf(d.datatype) == 4 || isArray(d.datatype)) ? 8 : d.size;
  uint16_t offset;
  uint8_t *value;
  if (zorStatus st = placeValue(instance, s, space, &offset, &value)) return st;
  char cut[ZOR_GLOBAL_NAME_MAX + 1];
  cutName(name, cut);
  auto *node = static_cast<zorGlobalNode *>(instance->alloc(sizeof(zorGlobalNode)));
  if (!node) return ZOR_ERR_OUT_OF_MEMORY;
  // The write position is read before addPoolName advances it, because that is where the name will
  // stand.
  uint32_t nameOffset = (uint32_t)(s->names->write - s->names->text);
  uint16_t poolIndex;
  if (nameOffset > 0xFFFF || addPoolName(s->names, cut, &poolIndex) != 0) {
    ZorFreeMem(node);
    return ZOR_ERR_OUT_OF_MEMORY;
  }
  // Copies the smaller of the two sizes, so neither the space nor the initial data is overrun.
  if (initial) memcpy(value, initial, space < d.size ? space : d.size);
  // The count goes up only after the allocations above have succeeded, so a failure leaves no
  // half-filled record or node behind.
  uint16_t i = s->count++;
  // The size kept is the space given, which releaseValue later uses for zeroing, not the declared
  // size.
  s->records[i] = {d.datatype, offset, d.flags, d.signature, space};
  s->flags |= d.flags;
  node->index = i;
  node->nameOffset = (uint16_t)nameOffset;
  uint16_t bucket = zorGlobalNameHash(cut);
  node->next = s->buckets[bucket];
  s->buckets[bucket] = node;
  // An object global keeps its class registered while it exists.
  if (d.flags & ZOR_GF_OBJECT) addClassRefById(instance, d.datatype);
  *index = i;
  *created = true;
  return 0;
}

// With a null name the question becomes whether any loaded module declares globals at all. Empty
// module slots are skipped.
bool anyModuleDeclares(const zorInstance *instance, const char *name) {
  if (!instance->modules) return false;
  for (uint16_t i = 0; i < instance->moduleSlotCount; ++i) {
    const zorModule *m = instance->modules[i];
    if (!m || !m->facts.globalCount) continue;
    if (!name) return true;
    uint16_t at;
    if (findListString(m->globalNames, name, &at) == 0) return true;
  }
  return false;
}

// Value bytes of a host global by datatype; 0 for a datatype hosts cannot use.
uint32_t hostValueSize(zorDataType datatype) {
  uint16_t low = (uint16_t)datatype;
  uint16_t high = (uint16_t)(datatype >> 16);
  switch (low) {
    // Kind 6 carries its length in the high word: 0x00140006 is a value of 20 bytes.
    case 6: return high;
    // An object needs a class number in the high word; its 6 bytes are a 4-byte reference and a
    // 2-byte word.
    case 0x2008: return high ? 6 : 0;
    default: break;
  }
  if (high) return 0;
  switch (low) {
    case 4: return 8;
    case 7: return 16;
    case 0x80: return 2;
    case 0x81:
    case 0x82: return 4;
    case 0x83:
    case 0x84: return 8;
    default: return 0;
  }
}

// Stores a host's value into a global's space, releasing what it held.
zorStatus storeHostValue(zorInstance *instance, zorGlobalRecord &r, uint8_t *p, const void *value) {
  uint16_t low = (uint16_t)r.datatype;
  // Without a value the space is left alone, so a host that joins an existing global keeps its
  // current contents.
  if (!value) return 0;
  switch (low) {
    case 4: {
      auto *dst = reinterpret_cast<zorStringDescr *>(p);
      const auto *src = static_cast<const zorStringDescr *>(value);
      zorBStr text = nullptr;
      if (src->length) {
        if (!src->data) return ZOR_ERR_ILLEGAL_CALL;
        // The copy is made before the old string is freed, so a failed allocation leaves the old
        // value intact and the source may share the old value's characters. An empty source ends
        // as a null pointer with flags 0.
        text = ZorAllocStringLen(src->data, src->length);
        if (!text) return ZOR_ERR_OUT_OF_MEMORY;
      }
      // The old value is an engine string too (0xBBBB): freed as one.
      if (dst->flags == ZOR_DESCR_BSTR && dst->data) ZorFreeString(dst->data);
      else freeDescr(dst);
      dst->flags = text ? ZOR_DESCR_BSTR : 0;
      dst->length = src->length;
      dst->data = text;
      return 0;
    }
    case 7: {
      auto *dst = reinterpret_cast<zorVariant *>(p);
      const auto *src = static_cast<const zorVariant *>(value);
      // Storing a variant into itself must stop here, as there is nothing to change.
      if (dst == src) return 0;
      // Copying into a temporary first keeps the old value if the copy fails. The final memcpy
      // hands ownership to the global, which is why the temporary is not cleared.
      zorVariant copy;
      memset(&copy, 0, sizeof copy);
      if (int16_t st = copyVariant(instance->getContext(), &copy, src)) return st;
      clearVariant(instance->getContext(), dst);
      memcpy(dst, &copy, sizeof copy);
      return 0;
    }
    case 0x2008: {
      // `value` is the address of an object pointer, not the object. No reference is added here:
      // the global takes the pointer as given.
      void *object = *static_cast<void *const *>(value);
      void *held;
      memcpy(&held, p, sizeof held);
      // Storing the object that is already held must not release it, or the reference just kept
      // would be lost.
      if (held && held != object) releaseValue(instance, instance->globals, r);
      memcpy(p, &object, sizeof object);
      memset(p + 4, 0, 2);
      return 0;
    }
    default:
      // The caller's buffer must supply the full r.size bytes.
      memcpy(p, value, r.size);
      return 0;
  }
}

// Guard for the exports: the store is reached under the module-table lock
// so that a load linking globals on another thread never sees it half made.
template <class F> int16_t withStore(zorInstance *instance, F f) {
  // The instance is checked before its lock is touched, because the lock is part of the instance.
  // The guard then holds until `f` has produced its result.
  if (!instance || !zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorLockGuard held(instance->moduleLock);
  return f();
}

}  // namespace

// ---- queries ---------------------------------------------------------------------------

uint16_t zorGlobalNameHash(const char *name) {
  if (!name || !*name) return 0;
  // Hashes upper-case letters so that case does not change the bucket. For "a": 0x41 shifted by 5
  // and combined with itself is 0x861; the loop rotates that to 0x10C2 and mixes in 0x41, giving
  // 0x1083, so bucket 3. "A" lands there as well.
  uint32_t c0 = (uint8_t)upper(name[0]);
  uint32_t h = (c0 << 5) ^ c0;
  for (const char *p = name; *p; ++p) h = ((h << 1) | (h >> 31)) ^ (uint8_t)upper(*p);
  return (uint16_t)(h & 31);
}

int32_t zorFindGlobal(const zorInstance *instance, const char *name) {
  zorGlobalNode *n = findNode(storeOf(instance), name);
  return n ? n->index : -1;
}

// The index of a freed global still yields a record, with all fields zero; only an index past the
// count gives null.
const zorGlobalRecord *zorGlobalRecordAt(const zorInstance *instance, uint16_t index) {
  zorGlobalStore *s = storeOf(instance);
  return s && index < s->count ? &s->records[index] : nullptr;
}

void *zorGlobalAddress(const zorInstance *instance, uint16_t index) {
  zorGlobalStore *s = storeOf(instance);
  if (!s || index >= s->count) return nullptr;
  const zorGlobalRecord &r = s->records[index];
  if (!r.datatype && !r.size) return nullptr;  // freed
  return valueAddress(s, r.offset);
}

// Sums whole block sizes, so unused bytes count as well.
uint32_t zorGlobalValueCapacity(const zorInstance *instance) {
  zorGlobalStore *s = storeOf(instance);
  uint32_t total = 0;
  if (s)
    for (zorValueBlock *b = s->values; b; b = b->next) total += b->size;
  return total;
}

void *zorModuleGlobalAddress(const zorInstance *instance, const zorModule *module, uint16_t number) {
  if (!module || !number || number > module->globalRefCount) return nullptr;
  // Both numbers are one-based: number 3 reads globalRefs[2], and an entry of 5 there means record
  // 4. An entry of 0 stands for no global.
  uint16_t ref = module->globalRefs[number - 1];
  return ref ? zorGlobalAddress(instance, (uint16_t)(ref - 1)) : nullptr;
}

// The returned set lives inside the store: it follows later additions to the type table and
// becomes invalid when the store is destroyed.
const zorLayoutSet *zorGlobalLayouts(zorInstance *instance) {
  zorGlobalStore *s = storeOf(instance);
  return s ? &s->typeSet : nullptr;
}

// ---- module linking --------------------------------------------------------------------

zorStatus zorLinkModuleGlobals(zorInstance *instance, zorModule *m) {
  uint16_t count = m->facts.globalCount;
  if (!count) return 0;
  if (!m->globalTable || !m->globalNames) return ZOR_ERR_BAD_MODULE_FILE;
  auto entry = [m](uint16_t i) {
    zorGlobalEntry g;
    // The entries follow 4 leading bytes of the table.
    readRecord(m->globalTable + 4 + (size_t)i * zorGlobalEntry::SIZE, g);
    return g;
  };
  // Every declaration is checked before anything is created, so that a
  // mismatch leaves the store as it was.
  uint16_t highestSlot = 0;
  for (uint16_t i = 0; i < count; ++i) {
    zorGlobalEntry g = entry(i);
    const char *name;
    if (getListString(m->globalNames, i, &name)) return ZOR_ERR_BAD_MODULE_FILE;
    uint16_t kind = kindOf(g.datatype);
    // The class word is written at offset 4, behind the 4-byte reference, so anything under 6
    // bytes could not hold it.
    if (isObjectKind(kind) && !isArray(g.datatype) && g.size < 6) return ZOR_ERR_BAD_MODULE_FILE;
    // A constant's bytes are copied as they stand from constData. A type that owns something
    // cannot be set up that way, so it is rejected.
    if ((g.flags & ZOR_VF_CONSTANT) && (!m->constData || ownsResources(g.datatype)))
      return ZOR_ERR_BAD_MODULE_FILE;
    if (zorStatus st = checkDeclaration(instance, name, {g.datatype, g.flags, g.signature, g.size}))
      return st;
    if (usesLayout(g.datatype) && (g.flags & ZOR_VF_CONSTANT)) return ZOR_ERR_BAD_MODULE_FILE;
    if (zorStatus st = checkUserType(instance, m, g.datatype, 0)) return st;
    // A constant's slot is an offset into constData, not a reference number, so it must not
    // enlarge the reference table.
    if (!(g.flags & ZOR_VF_CONSTANT) && g.slot > highestSlot) highestSlot = g.slot;
  }
  uint16_t *refs = nullptr;
  if (highestSlot) {
    refs = static_cast<uint16_t *>(instance->alloc(highestSlot * sizeof(uint16_t)));
    if (!refs) return ZOR_ERR_OUT_OF_MEMORY;
  }
  for (uint16_t i = 0; i < count; ++i) {
    zorGlobalEntry g = entry(i);
    const char *name;
    // The result needs no test, since the first pass has already read this same entry.
    getListString(m->globalNames, i, &name);
    uint16_t kind = kindOf(g.datatype);
    zorGlobalDecl d{g.datatype, g.flags, g.signature, g.size};
    uint16_t classWord = 0;
    if (kind == 4 || kind == 7) d.flags |= ZOR_GF_STRING | ZOR_GF_OWNS;
    // A type is entered only for a new global. When the name exists, its record already has the
    // store's numbering, and entering the layout again would add an unused array type.
    bool layoutNew = usesLayout(g.datatype) && zorFindGlobal(instance, name) < 0;
    if (layoutNew) {
      // The value outlives this module: its type is numbered in the store.
      zorGlobalStore *s = createStore(instance);
      uint16_t t;
      zorStatus st = s ? enterLayout(instance, s, m, (uint16_t)(g.datatype >> 16), &t, 0)
                       : ZOR_ERR_OUT_OF_MEMORY;
      if (st) {
        ZorFreeMem(refs);
        return st;
      }
      d.datatype = (uint32_t)t << 16 | (g.datatype & 0xFFFF);
    } else if (isObjectKind(kind) && !isArray(g.datatype)) {
      uint16_t id = remapClassId(m->classRemap, (uint16_t)(g.datatype >> 16));
      if (!id) {
        ZorFreeMem(refs);
        return ZOR_ERR_BAD_MODULE_FILE;
      }
      d.datatype = (uint32_t)id << 16 | (g.datatype & 0xFFFF);
      d.flags |= ZOR_GF_OBJECT;
      // Bit 0x8000 sets kind 0x2003 apart in the class word: id 0x0012 is stored as 0x8012.
      classWord = kind == 0x2003 ? (uint16_t)(id | 0x8000) : id;
    }
    const void *initial = (g.flags & ZOR_VF_CONSTANT) ? m->constData + g.slot : nullptr;
    uint16_t index;
    bool created;
    // On failure the module's previous reference table is untouched, while globals created earlier
    // in this loop stay in the store.
    if (zorStatus st = createOrJoin(instance, name, d, initial, &index, &created)) {
      ZorFreeMem(refs);
      return st;
    }
    if (created && layoutNew) {
      zorGlobalStore *s = instance->globals;
      // Takes the class reference for an array of objects, which freeValue gives back through the
      // same element lookup.
      if (uint32_t element = objectElementType(s, d.datatype)) addClassRefById(instance, element);
      if (zorStatus st = walkLayoutValue(instance, &s->typeSet, d.datatype,
                                         zorGlobalAddress(instance, index), ZOR_TD_INIT,
                                         instance->getContext())) {
        ZorFreeMem(refs);
        return st;
      }
    } else if (created && isObjectKind(kind)) {
      uint8_t *p = static_cast<uint8_t *>(zorGlobalAddress(instance, index));
      memcpy(p + 4, &classWord, 2);
    }
    // Slot 0 means the module has no reference entry for this global. Adding 1 cannot wrap,
    // because the store holds at most 65535 records and the highest index is 65534.
    if (!(g.flags & ZOR_VF_CONSTANT) && g.slot) refs[g.slot - 1] = (uint16_t)(index + 1);
  }
  // The old table is replaced only now that linking has succeeded, so a module can be linked
  // again.
  ZorFreeMem(m->globalRefs);
  m->globalRefs = refs;
  m->globalRefCount = highestSlot;
  return 0;
}

// Frees only the module's reference table. The globals stay in the store with their values, ready
// for the next module that declares them.
void zorUnlinkModuleGlobals(zorModule *m) {
  if (!m) return;
  ZorFreeMem(m->globalRefs);
  m->globalRefs = nullptr;
  m->globalRefCount = 0;
}

zorStatus zorReleaseGlobals(zorInstance *instance) {
  if (!instance) return 0;
  // Strings live in the process-wide string heap and objects belong to
  // their hosts: every value is released, not only those of objects.
  return destroyStore(instance);
}

// ---- exports ---------------------------------------------------------------------------

ZOR_API(int16_t) ZorCreateGlobal(zorInstance *instance, const char *name, zorDataType datatype,
                                 const void *value, uint16_t initialised) {
  return ZorCreateGlobalEx(instance, name, datatype, value, initialised ? ZOR_GLOBAL_INITIALISED : 0);
}

ZOR_API(int16_t) ZorCreateGlobalEx(zorInstance *instance, const char *name, zorDataType datatype,
                                   const void *value, uint32_t flags) {
  return withStore(instance, [&]() -> int16_t {
    if (!name || !*name) return ZOR_ERR_ILLEGAL_CALL;
    uint32_t size = hostValueSize(datatype);
    uint16_t low = (uint16_t)datatype;
    // Size 0 means an unusable datatype, except for kind 6, where a length of 0 in the high word
    // is accepted.
    if (!size && low != 6) return ZOR_ERR_GLOBAL_TYPE;
    if ((flags & ZOR_GLOBAL_INITIALISED) && !value) return ZOR_ERR_ILLEGAL_CALL;
    zorGlobalDecl d{datatype, 0, 0, size};
    if (low == 4 || low == 7) d.flags |= ZOR_GF_STRING | ZOR_GF_OWNS;
    if (low == 0x2008) d.flags |= ZOR_GF_OBJECT;
    if (flags & ZOR_GLOBAL_HOST_FLAG) d.flags |= ZOR_GF_HOST;
    if (flags & ZOR_GLOBAL_INITIALISED) {
      d.flags |= ZOR_GF_INITIALISED;
      // An initialised global is signed from its value and datatype, any other from its datatype
      // alone, so the same name created in the two ways is compared on different grounds.
      d.signature = computeValueSignature(value, datatype, instance);
    } else {
      d.signature = computeTypeSignature(ZOR_CRC_START, instance, nullptr, datatype, false, false);
    }
    if (zorStatus st = checkDeclaration(instance, name, d)) return st;
    uint16_t index;
    bool created;
    // No initial bytes are passed, because strings and variants need a real copy, which
    // storeHostValue makes afterwards.
    if (zorStatus st = createOrJoin(instance, name, d, nullptr, &index, &created)) return st;
    // Taken after createOrJoin, which may have moved the record array. The store below also runs
    // for an existing global, replacing its value when one is given.
    zorGlobalRecord &r = instance->globals->records[index];
    return storeHostValue(instance, r, static_cast<uint8_t *>(zorGlobalAddress(instance, index)),
                          value);
  });
}

ZOR_API(int16_t) ZorGetGlobal(zorInstance *instance, const char *name, uint16_t recordSize,
                              zorVariableInfo *info) {
  return withStore(instance, [&]() -> int16_t {
    // Checked before `info` is used, so a caller built with another structure size gets an error
    // instead of an overrun.
    if (recordSize != sizeof(zorVariableInfo)) return ZOR_ERR_VARINFO_SIZE;
    if (!info) return ZOR_ERR_ILLEGAL_CALL;
    int32_t index = zorFindGlobal(instance, name);
    if (index < 0) return ZOR_ERR_NAME_NOT_FOUND;
    const zorGlobalStore *s = instance->globals;
    const zorGlobalNode *n = findNode(s, name);
    memset(info, 0, sizeof *info);
    // Reports the stored spelling, cut to the name limit, which may differ in case from the name
    // asked for.
    lstrcpynA(info->name, nameAt(s, n->nameOffset), sizeof info->name);
    info->datatype = s->records[index].datatype;
    info->storage = ZOR_VARINFO_GLOBAL;
    info->address = zorGlobalAddress(instance, (uint16_t)index);
    return 0;
  });
}

ZOR_API(int16_t) ZorFreeGlobal(zorInstance *instance, const char *name) {
  return withStore(instance, [&]() -> int16_t {
    zorGlobalStore *s = instance->globals;
    zorGlobalNode **link = nullptr;
    zorGlobalNode *n = findNode(s, name, &link);
    if (!n) return ZOR_ERR_NAME_NOT_FOUND;
    // A global that a loaded module declares is kept, and 1 is returned: the module's reference
    // table still points to its record.
    if (anyModuleDeclares(instance, name)) return 1;
    // The name stays in the pool so that every other name's offset holds;
    // blanked, it can never match again.
    char *text = s->names->text + n->nameOffset;
    for (char *p = text; *p; ++p) *p = ' ';
    // A name such as "COUNT" ends up as an underscore followed by four spaces.
    text[0] = '_';
    *link = n->next;
    zorGlobalRecord &r = s->records[n->index];
    ZorFreeMem(n);
    zorStatus st = freeValue(instance, s, r);
    // Blanked after freeValue, which needs the datatype and flags. The record is not removed or
    // reused, so the indexes held by nodes and modules stay right.
    memset(&r, 0, sizeof r);
    return st;
  });
}

ZOR_API(int16_t) ZorFreeAllGlobals(zorInstance *instance) {
  return withStore(instance, [&]() -> int16_t {
    if (!instance->globals) return 0;
    // One declaring module is enough to refuse the whole request with 1, and nothing is released.
    // Otherwise the store goes entirely, and the next creation builds a new one.
    if (anyModuleDeclares(instance, nullptr)) return 1;
    return destroyStore(instance);
  });
}
