// The typed-data pass over data blocks, records and array blocks.
#include "typeddata.h"
#include <windows.h>
#include <string.h>
#include <new>
#include "bstr.h"
#include "classids.h"
#include "context.h"
#include "errors.h"
#include "globals.h"
#include "heap.h"
#include "hostobj.h"
#include "instance.h"
#include "lock.h"
#include "modio.h"
#include "modtable.h"
#include "nativecall.h"
#include "process.h"
#include "symbols.h"
#include "variant.h"

namespace {

// Selects the kind from the low half of a type word. The high half, where present, carries a
// number of its own (a record or class id, or a byte length), so 0x00032008 splits into kind
// 0x2008 and id 3.
constexpr uint32_t kKindMask = 0x22FF;
// Either bit marks an array field. They lie outside kKindMask, so kindOf() gives no hint of them:
// test isArrayType() before switching on the kind, as applyKind and valueSize do.
constexpr uint32_t kArrayBits = 0x4000 | 0x0400;
constexpr uint32_t kNoModule = 0xFFFFFFFFu;
constexpr uint16_t kVarString = 8, kVarObject = 9;
// Nested record types are acyclic by registration and compilation; the bound
// only keeps a damaged layout from recursing without end.
constexpr int kMaxDepth = 32;
// An engine lock slot: at least the 34 bytes the engine reserves per lock.
constexpr uint32_t kLockBytes = sizeof(zorLock) > 34 ? (uint32_t)sizeof(zorLock) : 34u;

inline uint16_t kindOf(uint32_t type) { return (uint16_t)(type & kKindMask); }
inline bool isArrayType(uint32_t type) { return (type & kArrayBits) != 0; }
inline bool isObjectKind(uint16_t k) { return k == 0x2003 || k == 0x2008; }
// Assembled byte by byte, so the address needs no alignment: the bytes 34 12 read as 0x1234.
inline uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t rd32(const uint8_t *p) { return (uint32_t)rd16(p) | (uint32_t)rd16(p + 2) << 16; }

// The union of the field flags lets walkLayout dismiss a whole record when an operation bit occurs
// in none of its fields. Fields flagged 0x12 and 0x03 give 0x13. The union does not promise that a
// single field has the full set of bits, so walkLayout still tests the fields one by one.
uint16_t summaryOf(const zorTypeField *fields, uint16_t count) {
  uint16_t f = 0;
  for (uint16_t i = 0; i < count; ++i) f |= fields[i].flags;
  return f;
}

// A record type resolved for the walk: its fields (kind-0 layouts and
// registered record types) or its host handler (application data types).
struct RecordView {
  // The field pointer leads either into layout bytes owned elsewhere (owned stays null) or to the
  // array in owned, which dies with the view. Don't keep a copy of the layout beyond the view's
  // life; copying the view itself is barred because two destructors would free the same array.
  zorTypeLayout layout = {0, 0, nullptr};
  uint16_t size = 0;
  bool adt = false;
  uint32_t hostValue = 0;
  void *handler = nullptr;
  zorTypeField *owned = nullptr;  // fields built from a registered type
  RecordView() = default;
  RecordView(const RecordView &) = delete;
  RecordView &operator=(const RecordView &) = delete;
  ~RecordView() { ZorFreeMem(owned); }
};

uint16_t instanceFieldFlags(zorInstance *instance, uint32_t type, int depth);

// The fields of a registered record type, with the flags the compiler would
// give them.
bool instanceRecordView(zorInstance *instance, uint16_t id, RecordView &v, int depth) {
  // Works in two passes over the members, one to count the fields and one to fill the allocated
  // array. A record without fields succeeds with its size and an empty layout, which walkLayout
  // then passes over; a failed allocation reports the type as unresolved.
  zorRecordTypeSymbol *t = classRecordOf(instance, id);
  if (!t) return false;
  uint16_t k = kindOf(t->datatype);
  if (k == 0x2004) {
    auto *adt = dynamic_cast<zorAdtTypeSymbol *>(t);
    if (!adt) return false;
    v.adt = true;
    v.size = 4;
    v.hostValue = adt->hostValue;
    // The handler is the first support procedure here too, matching the choice numberedRecordView
    // makes for a module's layout.
    v.handler = procDescriptorAddress(instance, adt->support[0]);
    return true;
  }
  if (k != 0x2000 && k != 0x2001 && k != 0x2002) return false;
  v.size = t->layoutSize;
  uint16_t n = 0;
  zorSymbol *cursor = nullptr;
  for (zorSymbol *m = t->nextMember(&cursor, true); m; m = t->nextMember(&cursor, false))
    if (m->kind == ZOR_SYM_FIELD) ++n;
  if (!n) return true;
  v.owned = static_cast<zorTypeField *>(instance->alloc(n * (uint32_t)sizeof(zorTypeField)));
  if (!v.owned) return false;
  uint16_t i = 0;
  cursor = nullptr;
  for (zorSymbol *m = t->nextMember(&cursor, true); m && i < n; m = t->nextMember(&cursor, false)) {
    if (m->kind != ZOR_SYM_FIELD) continue;
    auto *f = static_cast<zorFieldSymbol *>(m);
    v.owned[i].type = f->datatype;
    v.owned[i].offset = f->offset;
    // Recursion for nested records runs through instanceFieldFlags and resolveRecord back to this
    // function. Passing depth + 1 is what lets the kMaxDepth test end it.
    v.owned[i].flags = instanceFieldFlags(instance, f->datatype, depth + 1);
    ++i;
  }
  v.layout = {i, summaryOf(v.owned, i), v.owned};
  return true;
}

// Where the user types of a walk are numbered: a module, a layout set, or
// (neither) the instance's registered types.
struct TypeSource {
  // The module takes precedence over the set. With neither, layout() gives null and numbered() is
  // false, which sends resolveRecord to the types registered with the instance.
  const zorModule *module = nullptr;
  const zorLayoutSet *set = nullptr;
  const uint8_t *layout(uint16_t index) const {
    if (module) return zorModuleLayout(module, index);
    if (set && index < set->count) return set->layouts[index];
    return nullptr;
  }
  bool numbered() const { return module || set; }
};

// Accepts record layouts alone: a null pointer or another layout tag gives false and leaves both
// outputs untouched. The data size is read at byte 12 and the field count at byte 14; the returned
// fields still point into the layout bytes, so these must outlive the result.
bool recordLayoutOf(const uint8_t *lay, zorTypeLayout *layout, uint16_t *dataSize) {
  if (!lay || lay[0] != ZOR_LAYOUT_RECORD) return false;
  uint16_t n = rd16(lay + 14);
  auto *fields = reinterpret_cast<const zorTypeField *>(lay + zorRecordLayoutHead::SIZE);
  if (layout) *layout = {n, summaryOf(fields, n), fields};
  if (dataSize) *dataSize = rd16(lay + 12);
  return true;
}

bool numberedRecordView(zorInstance *instance, const TypeSource &src, uint16_t index,
                        RecordView &v) {
  const uint8_t *lay = src.layout(index);
  if (!lay) return false;
  const zorModule *m = src.module;
  if (lay[0] == ZOR_LAYOUT_ADT) {
    if (!m) return false;  // host types are bound to a module's DLL entries
    v.adt = true;
    v.size = 4;
    v.hostValue = rd32(lay + 8);
    // The first support procedure is the handler: its call-table slot is its
    // DLL-entry index.
    v.handler = zorModuleDllAddress(m, rd16(lay + 16));
    (void)instance;
    return true;
  }
  return recordLayoutOf(lay, &v.layout, &v.size);
}

// The same id means different types in different sources, so a caller must pass the source in
// which the id was numbered. Depth 32 is still resolved and 33 is refused, which callers treat
// like an unknown type.
bool resolveRecord(zorInstance *instance, const TypeSource &src, uint16_t id, RecordView &v,
                   int depth) {
  if (depth > kMaxDepth) return false;
  return src.numbered() ? numberedRecordView(instance, src, id, v)
                        : instanceRecordView(instance, id, v, depth);
}

// Supplies the per-field operation bits that walkLayout matches against. A nested 0x2000 record
// takes the union of its own fields, so the outer walk descends whenever something inside may need
// the operation: a string (0x12) beside a lock (0x03) yields 0x13. A nested type that can't be
// resolved yields 0 and is skipped.
uint16_t instanceFieldFlags(zorInstance *instance, uint32_t type, int depth) {
  if (isArrayType(type)) return 0x13;
  switch (kindOf(type)) {
    case 4:
    case 7: return 0x12;
    case 14: return 0x03;
    case 0x2003:
    case 0x2008: return 0x93;
    case 0x2001:
    case 0x2002:
    case 0x2201: return 0x02;
    case 0x2004: return 0x0B;
    case 0x2000: {
      RecordView v;
      if (!resolveRecord(instance, TypeSource(), (uint16_t)(type >> 16), v, depth)) return 0;
      return v.layout.flags;
    }
    default: return 0;
  }
}

// Gives the bytes one value occupies in its block, which is also the default stride for
// consecutive values. An array field counts as its 8-byte descriptor, not its elements. Kind 6
// carries its length in the high half, so 0x00140006 is 20 bytes. Unknown kinds and unresolvable
// records give 0.
uint16_t valueSize(zorInstance *instance, const TypeSource &m, uint32_t type, int depth) {
  if (isArrayType(type)) return 8;
  switch (kindOf(type)) {
    case 4: return 8;
    case 6: return (uint16_t)(type >> 16);
    case 7: return 16;
    case 12:
    case 0x80: return 2;
    case 14:
    case 0x81:
    case 0x82:
    case 0x2004: return 4;
    case 0x83:
    case 0x84:
    case 0x85: return 8;
    case 0x2001:
    case 0x2002:
    case 0x2201: return 8;
    case 0x2003:
    case 0x2005:
    case 0x2008: return 6;
    case 0x2000: {
      RecordView v;
      return resolveRecord(instance, m, (uint16_t)(type >> 16), v, depth) ? v.size : 0;
    }
    default: return 0;
  }
}

// The state of one pass, handed by reference through the apply functions. Nested records and array
// elements work on a copy with depth raised and err cleared, and their first error is then noted
// in the outer walk. storageClass matters to host handlers alone; the entry points without such a
// class pass 0.
struct Walk {
  zorInstance *instance;
  zorModule *module;
  uint16_t op;
  uint16_t storageClass;
  zorContext *ctx;
  zorStatus err = 0;
  int depth = 0;
  const zorLayoutSet *set = nullptr;  // with no module: the layouts user types are numbered in

  TypeSource source() const {
    TypeSource s;
    s.module = module;
    s.set = module ? nullptr : set;
    return s;
  }
  bool copying() const { return (op & ZOR_TD_COPY) != 0; }
  bool releasing() const { return (op & ZOR_TD_RELEASE) != 0; }
  bool initialising() const { return (op & (ZOR_TD_INIT | ZOR_TD_INIT_OBJECTS)) != 0; }
  // A copy finishes every field so that nothing is left shared with the
  // source; other operations stop at the first error.
  bool stopped() const { return err && !copying(); }
  // Keeps the first error; later ones are dropped, so a copy that goes on after a failure still
  // reports what failed first.
  void note(zorStatus st) {
    if (st && !err) err = st;
  }
  zorAllocCtx *heap() const { return instance->heapOwner; }
};

void applyKind(Walk &w, uint32_t type, uint16_t fieldFlags, uint8_t *p, unsigned count,
               unsigned size);

// descriptors: the descriptor area of a variable table's block, or null
// for a record (whose fields all lie in the block).
void walkLayout(Walk &w, const zorTypeLayout &layout, uint8_t *base, uint8_t *descriptors = nullptr) {
  // A field must have every bit of the operation, not just one of them: with operation 0x12, a
  // field flagged 0x02 is skipped. The test on the summary applies the same rule to the layout as
  // a whole and saves the loop.
  if (!layout.fields || (layout.flags & w.op) != w.op) return;
  for (uint16_t i = 0; i < layout.fieldCount && !w.stopped(); ++i) {
    const zorTypeField &f = layout.fields[i];
    if ((f.flags & w.op) != w.op) continue;
    // With a separate descriptor area the offsets of strings and arrays count from that area,
    // while variants, objects and plain values still count from the base. Using the wrong base
    // would treat unrelated bytes as pointers.
    uint8_t *at = (descriptors && zorInDescriptorSlot(f.type) ? descriptors : base) + f.offset;
    applyKind(w, f.type, f.flags, at, 1, 0);
  }
}

// Handles release and copy; initialising leaves the descriptors as they are. Releasing also
// empties the descriptor, so that a second release finds no data to free.
void applyStrings(Walk &w, uint8_t *p, unsigned count, unsigned size) {
  for (unsigned i = 0; i < count; ++i) {
    auto *d = reinterpret_cast<zorStringDescr *>(p + i * size);
    if (w.releasing()) {
      // Non-zero flags mean engine-string data (0xBBBB included, which the
      // descriptor call leaves alone because of its 0x0200 bit); data that
      // belongs to someone else is only let go.
      bool engineString = d->flags == ZOR_DESCR_BSTR ||
                          (d->flags && !(d->flags & (ZOR_DESCR_ARRAY | ZOR_DESCR_FOREIGN)));
      if (d->data && engineString) ZorFreeString(d->data);
      else if (d->data && !d->flags) ZorFreeMem(d->data);
      *d = zorStringDescr{0, 0, nullptr};
    } else if (w.copying()) {
      // The bytes still point at the source's text: give the copy its own.
      zorStringDescr src = *d;
      *d = zorStringDescr{0, 0, nullptr};
      if (src.length && src.data) {
        *d = makeDescr(w.heap(), src.data, src.length);
        if (!d->data) w.note(ZOR_ERR_OUT_OF_MEMORY);
      }
    }
  }
}

// On a copy the variant's bytes are already in place, so just the owned contents need work: a
// string is duplicated and an object gains a reference. Variants of other types stay as the byte
// copy made them.
void applyVariants(Walk &w, uint8_t *p, unsigned count, unsigned size) {
  for (unsigned i = 0; i < count; ++i) {
    auto *v = reinterpret_cast<zorVariant *>(p + i * size);
    if (w.releasing()) {
      w.note(clearVariant(w.ctx, v));
    } else if (w.copying()) {
      if (v->vt == kVarString && v->strVal) {
        zorBStr s = dupBStr(v->strVal);
        if (!s) {
          // Clears the type along with the pointer; otherwise releasing this copy would free the
          // string that still belongs to the source.
          memset(v, 0, sizeof *v);
          w.note(ZOR_ERR_OUT_OF_MEMORY);
        } else {
          v->strVal = s;
        }
      } else if (v->vt == kVarObject && v->objVal) {
        // The copy holds a reference of its own: both copies release one.
        w.note(callAddRef(w.instance, v->classId, v->objVal, w.ctx, nullptr));
      }
    }
  }
}

// Slots hold a pointer to a separately allocated lock. Initialising overwrites the slot without
// reading it, so it must not hold a live lock at that point. As the lock is built by placement
// new, releasing runs the destructor explicitly before the memory is freed.
void applyLocks(Walk &w, uint8_t *p, unsigned count, unsigned size) {
  for (unsigned i = 0; i < count; ++i) {
    auto **slot = reinterpret_cast<zorLock **>(p + i * size);
    if (w.initialising()) {
      // No lock when memory is short; the pass goes on without an error.
      void *mem = w.instance->alloc(kLockBytes);
      *slot = mem ? new (mem) zorLock() : nullptr;
    } else if (w.releasing() && *slot) {
      (*slot)->~zorLock();
      ZorFreeMem(*slot);
      *slot = nullptr;
    }
  }
}

// The class number in a type word is local to its module. A non-zero entry in the remap table
// replaces it; zero, or no table, keeps the number from the type word.
uint16_t objectClassId(const Walk &w, uint32_t type) {
  uint16_t id = (uint16_t)(type >> 16);
  if (w.module && w.module->classRemap) {
    uint16_t mapped = remapClassId(w.module->classRemap, id);
    if (mapped) id = mapped;
  }
  return id;
}

// An object slot is 6 bytes: the pointer, then at offset 4 a word with the class id in its low 15
// bits and the top bit set for kind 0x2003. Consecutive slots are therefore not aligned for a
// pointer, which is why they are read and written through memcpy.
void applyObjects(Walk &w, uint32_t type, uint8_t *p, unsigned count, unsigned size) {
  uint16_t kind = kindOf(type);
  uint16_t classId = objectClassId(w, type);
  bool create = false;
  if (w.initialising() && kind == 0x2008) {
    zorClassTypeSymbol *cls = classOfId(w.instance, classId);
    create = cls && (cls->classFlags & ZOR_CLASS_CREATE_ON_DECL);
  }
  for (unsigned i = 0; i < count && !w.stopped(); ++i) {
    uint8_t *q = p + i * size;
    void *obj;
    memcpy(&obj, q, sizeof obj);
    uint16_t word;
    memcpy(&word, q + 4, 2);
    // The class recorded in the slot wins over the declared one, so that references are counted
    // through the class the slot names. A word of 0x8005 gives class 5; if the low 15 bits are
    // zero, the declared class is used.
    uint16_t held = (word & 0x7FFF) ? (uint16_t)(word & 0x7FFF) : classId;
    if (w.initialising()) {
      // The class word is written even when no object is created, so that a later release or copy
      // finds the class in the slot. Just kind 0x2008, with a class flagged for creation on
      // declaration, gets an object here.
      word = (uint16_t)(classId | (kind == 0x2003 ? 0x8000 : 0));
      memcpy(q + 4, &word, 2);
      if (create) {
        void *made = nullptr;
        w.note(callNewObject(w.instance, classId, w.ctx, &made));
        memcpy(q, &made, sizeof made);
      }
    } else if (w.releasing()) {
      if (!obj) continue;
      // With this instance flag, a pointer that fails a 4-byte read test is passed over and its
      // slot left unchanged, instead of being handed to callDecRef.
      if ((w.instance->flags & ZOR_IF_CHECK_OBJECTS) && isUnreadablePointer(obj)) continue;
      obj = nullptr;
      void *old;
      memcpy(&old, q, sizeof old);
      memcpy(q, &obj, sizeof obj);  // never released twice
      w.note(callDecRef(w.instance, held, old, w.ctx, nullptr));
    } else if (w.copying() && obj) {
      w.note(callAddRef(w.instance, held, obj, w.ctx, nullptr));
    }
  }
}

// Passes three 32-bit arguments, 12 bytes in all: the operation word with the low byte of the
// storage class merged in, the address of the value, and the host's own value for the type.
void callHostHandler(Walk &w, const RecordView &v, uint16_t opWord, uint8_t *value) {
  if (!v.handler) {
    w.note(ZOR_ERR_METHOD_UNREACHABLE);
    return;
  }
  uint32_t args[3] = {(uint32_t)(uint16_t)(opWord | (w.storageClass & 0xFF)),
                      (uint32_t)(uintptr_t)value, v.hostValue};
  zorNativeRegs regs = {};
  zorInstance *saved = zorCurrentInstance;
  // The handler runs with the walk's instance as the current one. The catch-all below turns a C++
  // exception into an error code, so the previous instance is restored on that path too.
  zorCurrentInstance = w.instance;
  try {
    zorNativeInvoke(args, sizeof args, v.handler, 0, &regs);
  } catch (...) {
    w.note(ZOR_ERR_ILLEGAL_CALL);
  }
  zorCurrentInstance = saved;
}

// Takes one of two routes: application data types go to the host handler value by value, other
// records are walked field by field. A nested type that can't be resolved is skipped without an
// error, unlike in walkRecord, where the caller named the type directly.
void applyRecords(Walk &w, uint32_t type, uint8_t *p, unsigned count, unsigned size) {
  RecordView v;
  if (!resolveRecord(w.instance, w.source(), (uint16_t)(type >> 16), v, w.depth + 1)) return;
  if (v.adt) {
    for (unsigned i = 0; i < count && !w.stopped(); ++i) {
      uint8_t *q = p + i * (size ? size : 4);
      uint32_t value;
      memcpy(&value, q, 4);
      // A release reaches the handler just for non-zero values, while initialising calls it
      // whatever the value holds. A copy calls no handler, so the copied 4 bytes stand as they
      // are.
      if (w.op & ZOR_TD_INIT) callHostHandler(w, v, ZOR_TD_HOST_INIT, q);
      else if (w.releasing() && value) callHostHandler(w, v, ZOR_TD_HOST_RELEASE, q);
    }
    return;
  }
  Walk inner = w;
  // The frame bit is meant for the outer layout's fields. Were it kept, walkLayout would demand it
  // of the record's members as well and skip those without it.
  inner.op = (uint16_t)(w.op & ~ZOR_TD_FRAME);
  inner.depth = w.depth + 1;
  inner.err = 0;
  unsigned stride = size ? size : v.size;
  for (unsigned i = 0; i < count && !inner.stopped(); ++i) walkLayout(inner, v.layout, p + i * stride);
  w.note(inner.err);
}

// The declaration of a new array block for an array field.
void arrayDeclOf(const Walk &w, uint32_t type, zorArrayDecl &decl) {
  // Without a numbered source the element type is the field's type less its array bits: 0x4004
  // becomes kind 4 with 8-byte elements. No bounds are known then, so the block starts with zero
  // dimensions.
  decl = {(uint32_t)(type & ~kArrayBits), 0, 0, nullptr};
  TypeSource src = w.source();
  if (src.numbered()) {
    const uint8_t *lay = src.layout((uint16_t)(type >> 16));
    if (lay && lay[0] == ZOR_LAYOUT_ARRAY) {
      decl.elementType = rd32(lay + 4);
      // Bit 0x0400 forces zero dimensions even where the layout lists some; allocArrayBlock then
      // makes a block of just the header and marks it dynamic.
      decl.dims = (type & 0x0400) ? 0 : lay[8];
      decl.bounds = reinterpret_cast<const zorArrayBound *>(lay + 12);
    } else {
      // Type 0 has size 0, so the block gets no element bytes and walkElements returns at once.
      decl.elementType = 0;
    }
  }
  decl.elementSize = valueSize(w.instance, src, decl.elementType, w.depth + 1);
}

// The element type walked over a block, with the module the block names.
void walkElements(Walk &w, zorArrayHeader *block, uint16_t fieldFlags) {
  uint16_t n = arrayElementCount(block);
  if (!n || !block->elementSize) return;
  Walk inner = w;
  inner.op = (uint16_t)(w.op & ~ZOR_TD_FRAME);
  inner.depth = w.depth + 1;
  inner.err = 0;
  // The element type is numbered in the module that created the block, which may differ from the
  // one being walked. Both sources are cleared first, so a block marked kNoModule falls back to
  // the instance's registered types.
  inner.module = nullptr;
  inner.set = nullptr;
  // A module being unloaded is out of its slot already: the block of one of
  // its own arrays is resolved through the module the walk has in hand.
  if (block->module == ZOR_ARRAY_GLOBAL_TYPES) inner.set = zorGlobalLayouts(w.instance);
  else if (w.module && block->module == w.module->handle) inner.module = w.module;
  else if (block->module != kNoModule) inner.module = zorModuleFromHandle(w.instance, block->module);
  applyKind(inner, block->elementType, fieldFlags, arrayElements(block), n, block->elementSize);
  w.note(inner.err);
}

// Must agree with the size allocArrayBlock reserves, since a copy duplicates exactly this many
// bytes. For 2 dimensions and 12 elements of 8 bytes that is the header plus 8 plus 96.
uint32_t arrayBlockBytes(const zorArrayHeader *block) {
  return (uint32_t)sizeof(zorArrayHeader) + 4u * block->dims +
         (uint32_t)arrayElementCount(block) * block->elementSize;
}

void applyArrays(Walk &w, uint32_t type, uint16_t fieldFlags, uint8_t *p, unsigned count,
                 unsigned size) {
  unsigned stride = size ? size : 8;
  for (unsigned i = 0; i < count && !w.stopped(); ++i) {
    auto *d = reinterpret_cast<zorStringDescr *>(p + i * stride);
    auto *block = reinterpret_cast<zorArrayHeader *>(d->data);
    if (w.op & ZOR_TD_INIT) {
      zorArrayDecl decl;
      arrayDeclOf(w, type, decl);
      zorModuleHandle h = w.module ? w.module->handle
                          : w.set  ? (zorModuleHandle)ZOR_ARRAY_GLOBAL_TYPES
                                   : (zorModuleHandle)kNoModule;
      zorStatus st = allocArrayBlock(w.heap(), h, decl, fieldFlags, d);
      w.note(st);
      // Runs after the block exists and its header is filled, because the walk takes the element
      // type, size and count from there. If the allocation failed, the descriptor was not written
      // and there is nothing to walk.
      if (!st) walkElements(w, reinterpret_cast<zorArrayHeader *>(d->data), fieldFlags);
    } else if (w.releasing()) {
      if (!block) continue;
      // Elements go first: their walk reads the block's header, and the strings and objects they
      // own can't be reached once the block is freed.
      walkElements(w, block, fieldFlags);
      // The block goes with its elements, whatever storage held it, so that
      // no release leaves it behind; the descriptor no longer names it.
      ZorFreeMem(block);
      *d = zorStringDescr{0, 0, nullptr};
    } else if (w.copying()) {
      if (!block) continue;
      // The copied descriptor still names the source's block: the copy gets
      // a block of its own before its elements are made its own.
      uint32_t bytes = arrayBlockBytes(block);
      auto *own = static_cast<zorArrayHeader *>(ZorAllocMem(w.heap()->heap, bytes));
      if (!own) {
        *d = zorStringDescr{0, 0, nullptr};
        w.note(ZOR_ERR_OUT_OF_MEMORY);
        // Going on matters here: the remaining descriptors still name the source's blocks and need
        // blocks of their own, or at least to be emptied.
        continue;
      }
      // After this the elements still share strings, objects and inner arrays with the source,
      // until the walk below separates them.
      memcpy(own, block, bytes);
      d->data = reinterpret_cast<char *>(own);
      walkElements(w, own, fieldFlags);
    }
  }
}

void applyKind(Walk &w, uint32_t type, uint16_t fieldFlags, uint8_t *p, unsigned count,
               unsigned size) {
  if (isArrayType(type)) {
    applyArrays(w, type, fieldFlags, p, count, size);
    return;
  }
  uint16_t kind = kindOf(type);
  // Size 0 asks for the natural size of the type; a caller stepping through array elements passes
  // the block's element size instead, which then serves as the stride.
  if (!size) size = valueSize(w.instance, w.source(), type, w.depth);
  switch (kind) {
    case 4:
      applyStrings(w, p, count, size);
      break;
    case 7:
      applyVariants(w, p, count, size);
      break;
    case 14:
      applyLocks(w, p, count, size);
      break;
    case 0x2000:
    case 0x2004:
      applyRecords(w, type, p, count, size);
      break;
    case 0x2001:
    case 0x2002:
    case 0x2201:
      // These kinds hold a descriptor that is freed on release. Initialising and copying do
      // nothing to it.
      if (w.releasing())
        for (unsigned i = 0; i < count; ++i) ZorFreeDescr(reinterpret_cast<zorStringDescr *>(p + i * size));
      break;
    case 0x2003:
    case 0x2008:
      applyObjects(w, type, p, count, size);
      break;
    default:
      break;
  }
}

// The pass's own error first; an error posted in the context (by a host
// handler or a class method) is taken from it either way.
zorStatus finish(Walk &w) {
  zorContext *ctx = w.ctx ? w.ctx : w.instance;
  zorStatus pending = (zorStatus)ctx->getError(true);
  return w.err ? w.err : pending;
}

}  // namespace

bool zorInDescriptorSlot(uint32_t type) {
  if (isArrayType(type)) return true;
  uint16_t k = kindOf(type);
  return k == 4 || k == 0x2001 || k == 0x2002 || k == 0x2201;
}

// ---- layouts ------------------------------------------------------------------------

zorTypeLayout layoutOfVarTable(const uint8_t *table) {
  // Here the flag summary is stored in the table at byte 2 and is not recomputed as it is for
  // records. The fields start at byte 4 and are not copied, so the table must outlive the result.
  if (!table) return {0, 0, nullptr};
  return {rd16(table), rd16(table + 2), reinterpret_cast<const zorTypeField *>(table + 4)};
}

bool moduleRecordLayout(const zorModule *module, uint16_t index, zorTypeLayout *layout,
                        uint16_t *dataSize) {
  return recordLayoutOf(zorModuleLayout(module, index), layout, dataSize);
}

uint16_t typedValueSize(zorInstance *instance, const zorModule *module, uint32_t datatype) {
  TypeSource src;
  src.module = module;
  return valueSize(instance, src, datatype, 0);
}

uint16_t layoutValueSize(zorInstance *instance, const zorLayoutSet *types, uint32_t datatype) {
  TypeSource src;
  src.set = types;
  return valueSize(instance, src, datatype, 0);
}

// ---- the pass --------------------------------------------------------------------------

zorStatus walkDataBlock(zorInstance *instance, uint16_t storageClass, zorModule *module,
                        uint16_t operation, const zorTypeLayout *layout, void *destination,
                        const void *descriptors, zorContext *context) {
  if (!instance || !layout || !destination) return ZOR_ERR_ILLEGAL_CALL;
  // With a null module, user types in the layout are looked up among the instance's registered
  // types. A null context makes the instance itself the place where errors are posted and
  // collected.
  Walk w{instance, module, operation, storageClass, context ? context : instance};
  walkLayout(w, *layout, static_cast<uint8_t *>(destination),
             static_cast<uint8_t *>(const_cast<void *>(descriptors)));
  return finish(w);
}

zorStatus walkRecord(zorInstance *instance, zorModule *module, uint16_t typeId, void *destination,
                     const void *, uint16_t operation, zorContext *context) {
  if (!instance || !destination) return ZOR_ERR_ILLEGAL_CALL;
  Walk w{instance, module, operation, 0, context ? context : instance};
  RecordView v;
  if (!resolveRecord(instance, w.source(), typeId, v, 0)) return ZOR_ERR_ILLEGAL_CALL;
  // For an application data type the view has no fields, so this walks nothing; such values reach
  // their handler when they are fields or when walkVariable is used.
  walkLayout(w, v.layout, static_cast<uint8_t *>(destination));
  return finish(w);
}

zorStatus copyRecord(zorInstance *instance, zorModule *module, uint16_t typeId, void *dst,
                     const void *src, zorContext *context) {
  if (!instance || !dst || !src) return ZOR_ERR_ILLEGAL_CALL;
  // Copying a record onto itself has to stop here, as the release below would destroy the contents
  // about to be copied.
  if (dst == src) return 0;
  uint16_t size;
  {
    RecordView v;
    TypeSource src;
    src.module = module;
    if (!resolveRecord(instance, src, typeId, v, 0) || v.adt) return ZOR_ERR_ILLEGAL_CALL;
    size = v.size;
  }
  // The order is fixed: the old contents are released while their pointers are still there, the
  // bytes are then overwritten, and the copy pass gives the destination its own strings, blocks
  // and references. The last two steps run even if the release reports an error, and that error is
  // the one returned.
  zorStatus released = walkRecord(instance, module, typeId, dst, nullptr, ZOR_TD_RELEASE, context);
  memmove(dst, src, size);
  zorStatus copied = walkRecord(instance, module, typeId, dst, src, ZOR_TD_COPY, context);
  return released ? released : copied;
}

zorStatus walkVariable(zorInstance *instance, zorModule *module, uint32_t datatype, void *address,
                       uint16_t operation, zorContext *context, uint16_t count,
                       uint16_t elementSize) {
  if (!instance || !address) return ZOR_ERR_ILLEGAL_CALL;
  uint16_t kind = kindOf(datatype);
  if (!isArrayType(datatype)) {
    // Kinds 0x80 to 0x85 own nothing, so no operation concerns them. Strings, variants and objects
    // need work on release or copy but none when merely initialised, so a class flagged for
    // creation on declaration gets no object through this call. Records, locks and arrays do go
    // on.
    if (kind >= 0x80 && kind <= 0x85) return 0;
    bool initOnly = (operation & (ZOR_TD_RELEASE | ZOR_TD_COPY)) == 0;
    if ((kind == 4 || kind == 7 || isObjectKind(kind)) && initOnly) return 0;
  }
  Walk w{instance, module, operation, 0, context ? context : instance};
  // The operation doubles as the field flags: an array block made here is marked as released with
  // its owner just when the operation includes ZOR_TD_RELEASE.
  applyKind(w, datatype, operation, static_cast<uint8_t *>(address), count, elementSize);
  return finish(w);
}

// The block supplies the element type, size and module; the elements themselves start at first,
// which may lie in the middle of the block. The count is not compared with the block's own, so the
// caller must keep the range within it.
zorStatus walkArrayElements(zorInstance *instance, const zorArrayHeader *block, void *first,
                            uint16_t count, uint16_t operation, zorContext *context) {
  if (!instance || !block || !first) return ZOR_ERR_ILLEGAL_CALL;
  if (!count || !block->elementSize) return 0;
  Walk w{instance, nullptr, operation, 0, context ? context : instance};
  if (block->module == ZOR_ARRAY_GLOBAL_TYPES) w.set = zorGlobalLayouts(instance);
  else if (block->module != kNoModule) w.module = zorModuleFromHandle(instance, block->module);
  applyKind(w, block->elementType, operation, static_cast<uint8_t *>(first), count,
            block->elementSize);
  return finish(w);
}

zorStatus walkLayoutValue(zorInstance *instance, const zorLayoutSet *types, uint32_t datatype,
                          void *address, uint16_t operation, zorContext *context) {
  if (!instance || !address) return ZOR_ERR_ILLEGAL_CALL;
  Walk w{instance, nullptr, operation, 0, context ? context : instance};
  w.set = types;
  applyKind(w, datatype, operation, static_cast<uint8_t *>(address), 1, 0);
  return finish(w);
}

// ---- array blocks ----------------------------------------------------------------------

uint16_t arrayElementCount(const zorArrayHeader *block) {
  // Bounds are inclusive, so 1..3 by 0..3 gives 3 * 4 = 12, and an upper bound one below the lower
  // gives 0. The arithmetic is 16-bit throughout and wraps at 65536, just as in allocArrayBlock,
  // so both arrive at the same count for the same bounds.
  if (!block || !block->dims) return 0;
  auto *b = reinterpret_cast<const zorArrayBound *>(block + 1);
  uint16_t n = 1;
  for (uint8_t i = 0; i < block->dims; ++i) n = (uint16_t)(n * (uint16_t)(b[i].upper - b[i].lower + 1));
  return n;
}

// Lays out a block as header, 4 bytes of bounds per dimension, then the elements. The descriptor
// is written at the very end, so a failure leaves it unchanged. The elements are not set up here;
// applyArrays does that with walkElements.
zorStatus allocArrayBlock(zorAllocCtx *owner, zorModuleHandle module, const zorArrayDecl &decl,
                          uint16_t fieldFlags, zorStringDescr *out) {
  if (!owner || !out || (decl.dims && !decl.bounds)) return ZOR_ERR_ILLEGAL_CALL;
  uint16_t count = 0;
  if (decl.dims) {
    count = 1;
    for (uint8_t i = 0; i < decl.dims; ++i)
      count = (uint16_t)(count * (uint16_t)(decl.bounds[i].upper - decl.bounds[i].lower + 1));
  }
  uint32_t bytes = (uint32_t)count * decl.elementSize + 4u * decl.dims + (uint32_t)sizeof(zorArrayHeader);
  auto *block = static_cast<zorArrayHeader *>(owner->alloc(bytes));
  if (!block) return ZOR_ERR_OUT_OF_MEMORY;
  block->module = module;
  block->elementSize = decl.elementSize;
  block->reserved = 0;
  block->dims = decl.dims;
  block->elementType = decl.elementType;
  if (decl.dims) memcpy(block + 1, decl.bounds, 4u * decl.dims);
  out->flags = (uint16_t)(ZOR_ARRAY_DESCR | ((fieldFlags & ZOR_TD_RELEASE) ? ZOR_ARRAY_RELEASED : 0) |
                          (decl.dims ? 0 : ZOR_ARRAY_DYNAMIC));
  out->length = count;
  out->data = reinterpret_cast<char *>(block);
  return 0;
}

// Tests whether the process can read the 4 bytes at the address. It says nothing about whether an
// object still lives there.
bool isUnreadablePointer(const void *pointer) {
  return IsBadHugeReadPtr(pointer, 4) != 0;
}
