// Frame pools, statement temporaries, "_" temporaries, the temporary-list
// sizes and storage sizes by datatype.
#include "frame.h"
#include "decl.h"
#include <string.h>
#include <new>
#include "heap.h"
#include "context.h"
#include "datatype.h"
#include "errors.h"
#include "symbols.h"
#include "classids.h"
#include "parser.h"
#include "actions.h"

namespace {

// Gives out the 16-bit frame offsets that compiled code uses for variables and temporaries, and
// adds up the frame size of a procedure. Declared variables and statement ranges both advance the
// top of the value pool, so they lie interleaved in one address space; String, Variant and user
// dialog temporaries go through tables of declared variables instead. frameStateOf builds the
// state on first use. After that, reset opens a scope, releaseTemporaries a statement,
// closeTempList ends the statement's list, and procedureFrameSizes must read the tops before the
// next reset clears them.
uint32_t roundUp4(uint32_t n) { return (n + 3u) & ~3u; }

template <class T>
T *allocArray(zorAllocCtx *heap, uint32_t count) {
  return heap ? static_cast<T *>(heap->alloc(count * (uint32_t)sizeof(T))) : nullptr;
}

// The kinds whose temporaries are "_" variables, and the datatype of the
// table that keeps them (user dialogs by their dialog type).
zorDataType tempVarType(zorDataType type) {
  // Arrays leave first: a temporary for an array of Strings takes 8 bytes of a statement range,
  // not a "_" String variable.
  if (type & ZOR_DT_ARRAY) return 0;
  zorDataType k = zorDtKind(type);
  if (k == ZOR_DT_STRING || k == ZOR_DT_VARIANT) return k;
  if (k == ZOR_DT_USER_DIALOG) return zorMakeDataType(k, zorDtHigh(type));
  return 0;
}

}  // namespace

// ---- life --------------------------------------------------------------------------

int16_t zorFrameState::init(zorAllocCtx *h, zorErrorSink *s, zorInstance *in) {
  heap = h;
  sink = s;
  instance = in;
  outOfMemory = 0;
  tempListSize = largestTempList = ZOR_TEMP_LIST_EMPTY;
  for (zorFramePool *pool : {&values, &descriptors}) {
    pool->ranges = allocArray<zorFrameRange>(heap, ZOR_FRAME_GROWTH);
    if (!pool->ranges) return 7;
    pool->capacity = ZOR_FRAME_GROWTH;
    pool->top = 0;
  }
  // String and Variant tables exist from the start; dialog types add theirs.
  if (!tableFor(ZOR_DT_STRING) || !tableFor(ZOR_DT_VARIANT)) return 7;
  return 0;
}

void zorFrameState::release() {
  for (zorFramePool *pool : {&values, &descriptors}) {
    ZorFreeMem(pool->ranges);
    pool->ranges = nullptr;
    pool->capacity = 0;
    pool->top = 0;
  }
  for (uint16_t i = 0; i < tempTableCount; ++i) ZorFreeMem(tempTables[i].slots);
  ZorFreeMem(tempTables);
  tempTables = nullptr;
  tempTableCount = 0;
}

void zorFrameState::fail() {
  outOfMemory = 1;
  if (sink) sink->raiseError(ZOR_ERR_OUT_OF_MEMORY, 0);
}

// Keeps the allocated arrays and clears only their contents. With end back at 0 a range counts as
// unused, so the next scope opens fresh ranges at its own top instead of reusing offsets of the
// old one.
void zorFrameState::reset() {
  for (zorFramePool *pool : {&values, &descriptors}) {
    for (uint16_t i = 0; i < pool->capacity; ++i) pool->ranges[i] = zorFrameRange{0, 0, 0};
    pool->top = 0;
  }
  // The "_" variables belonged to the scope that ends here.
  for (uint16_t i = 0; i < tempTableCount; ++i) tempTables[i].count = tempTables[i].next = 0;
}

// The tops stay where they are, because permanent slots may already lie above a range. Only the
// cursors go back: a used-up range 8..16 hands out offset 8 again in the next statement.
void zorFrameState::releaseTemporaries() {
  for (zorFramePool *pool : {&values, &descriptors})
    for (uint16_t i = 0; i < pool->capacity; ++i) pool->ranges[i].cursor = pool->ranges[i].start;
  for (uint16_t i = 0; i < tempTableCount; ++i) tempTables[i].next = 0;
}

void zorFrameState::saveMarks(uint16_t area[2]) const {
  area[0] = values.top;
  area[1] = descriptors.top;
}

// Restores the tops but not the ranges. Call it after reset, not before: reset sets both tops to 0
// and would lose the restored values.
void zorFrameState::restoreMarks(const uint16_t area[2]) {
  values.top = area[0];
  descriptors.top = area[1];
}

// ---- permanent slots ------------------------------------------------------------------

uint16_t zorFrameState::takePermanent(zorFramePool &pool, uint32_t n) {
  n = roundUp4(n);
  uint16_t old = pool.top;
  // The sum is formed in 32 bits so that it cannot wrap before the test. With top at 0x7FF8, 4
  // more bytes fit; 8 would bring the top to 0x8000 and are refused.
  if ((uint32_t)pool.top + n >= ZOR_FRAME_POOL_LIMIT) {
    if (sink) sink->raiseErrorf(ZOR_ERR_VAR_STORAGE_32K);
    pool.top = 0;
    return old;
  }
  pool.top = (uint16_t)(pool.top + n);
  return old;
}

uint16_t zorFrameState::allocValueSlot(zorDataType type) {
  // Without the by-value flag typeStorageSize answers 4, the size of a reference, whatever the
  // type.
  return takePermanent(values, typeStorageSize(instance, type | ZOR_DT_BYVALUE, false));
}

uint16_t zorFrameState::allocValueBytes(uint32_t n) { return takePermanent(values, n); }

uint16_t zorFrameState::allocDescrSlot() { return takePermanent(descriptors, 8); }

// ---- statement temporaries --------------------------------------------------------------

bool zorFrameState::growRanges(zorFramePool &pool) {
  uint32_t grown = (uint32_t)pool.capacity + ZOR_FRAME_GROWTH;
  // Capacities are 16-bit, and so are the loop counters that run up to them; growth stops at
  // 65535.
  zorFrameRange *r = grown <= 0xFFFF ? allocArray<zorFrameRange>(heap, grown) : nullptr;
  if (!r) {
    fail();
    return false;
  }
  if (pool.ranges) memcpy(r, pool.ranges, pool.capacity * sizeof(zorFrameRange));
  ZorFreeMem(pool.ranges);
  pool.ranges = r;
  pool.capacity = (uint16_t)grown;
  return true;
}

uint16_t zorFrameState::allocTempBytes(uint32_t n) {
  n = roundUp4(n);
  // Leaves before the scan: an empty range opened at top 0 would keep end 0 and still look unused.
  if (n == 0) return values.top;
  for (;;) {
    for (uint16_t i = 0; i < values.capacity; ++i) {
      zorFrameRange &r = values.ranges[i];
      // Only the range that ends at the top can grow, since other slots follow the rest. Take
      // range 0..8 with cursor 4, top 8 and a request for 8: the answer is 8, and end, cursor and
      // top become 16. Bytes 4..7 stay idle until the next statement.
      bool growsTop = r.end == 0 || (r.end == values.top && (uint32_t)(r.end - r.cursor) < n);
      if (!growsTop) {
        if ((uint32_t)(r.end - r.cursor) >= n) {
          uint16_t old = r.cursor;
          r.cursor = (uint16_t)(r.cursor + n);
          return old;
        }
        continue;
      }
      // The frame is addressed with 16-bit offsets: a range past 32 KB would
      // overlap the rest of the frame.
      if ((uint32_t)values.top + n >= ZOR_FRAME_POOL_LIMIT) {
        if (sink) sink->raiseErrorfOnce(ZOR_ERR_VAR_STORAGE_32K);
        return 0;
      }
      uint16_t old = values.top;
      if (r.end == 0) r.start = old;
      values.top = (uint16_t)(values.top + n);
      r.end = r.cursor = values.top;
      return old;
    }
    if (!growRanges(values)) return 0;
  }
}

// The returned pointer holds only until another table is added, because the whole array then moves
// to a new block.
zorTempTable *zorFrameState::tableFor(zorDataType type) {
  for (uint16_t i = 0; i < tempTableCount; ++i)
    if (tempTables[i].type == type) return &tempTables[i];
  // A new table: the array of tables grows by one, the table starts with 5.
  zorTempTable *tables = allocArray<zorTempTable>(heap, tempTableCount + 1u);
  int16_t *slots = allocArray<int16_t>(heap, ZOR_FRAME_GROWTH);
  // Both blocks are obtained before anything changes, so a failure leaves the existing tables
  // usable.
  if (!tables || !slots) {
    ZorFreeMem(tables);
    ZorFreeMem(slots);
    return nullptr;
  }
  if (tempTables) memcpy(tables, tempTables, tempTableCount * sizeof(zorTempTable));
  ZorFreeMem(tempTables);
  tempTables = tables;
  zorTempTable &t = tempTables[tempTableCount++];
  t.type = type;
  t.capacity = ZOR_FRAME_GROWTH;
  t.slots = slots;
  return &t;
}

int16_t zorFrameState::allocTemp(zorDataType type) {
  zorDataType varType = tempVarType(type);
  // Offsets stay below 0x8000, so the cast cannot produce a negative number that looks like the -1
  // of a failure.
  if (!varType) return (int16_t)allocTempBytes(typeStorageSize(instance, type | ZOR_DT_BYVALUE, false));
  zorTempTable *t = tableFor(varType);
  if (!t) {
    fail();
    return -1;
  }
  if (t->next < t->count) return t->slots[t->next++];
  if (t->count == t->capacity) {
    uint32_t grown = (uint32_t)t->capacity + ZOR_FRAME_GROWTH;
    int16_t *s = grown <= 0xFFFF ? allocArray<int16_t>(heap, grown) : nullptr;
    if (!s) {
      fail();
      return -1;
    }
    memcpy(s, t->slots, t->capacity * sizeof(int16_t));
    ZorFreeMem(t->slots);
    t->slots = s;
    t->capacity = (uint16_t)grown;
  }
  if (!declareTemp) {
    // Until the declaration routines provide the variable, fail visibly.
    if (sink) sink->raiseErrorText(ZOR_ERR_INTERNAL, "allocTemp: no declaration routine for \"_\" temporaries");
    return -1;
  }
  // The declaration may take frame slots itself, and may add tables: look
  // the table up again afterwards.
  int16_t slot = declareTemp(declareOwner, varType);
  if (slot < 0) return -1;
  t = tableFor(varType);
  if (!t) {
    fail();
    return -1;
  }
  t->slots[t->count++] = slot;
  // The new variable is taken for this statement. With two made and both in use, a third request
  // makes count and next 3; after releaseTemporaries the first request gets slots[0] again.
  t->next = t->count;
  return slot;
}

int16_t zorFrameState::allocStringTemp() { return allocTemp(ZOR_DT_STRING); }

// ---- the temporary list ---------------------------------------------------------------------

void zorFrameState::addTempEntry() {
  // The list starts at 4 bytes and grows by 8, so 4095 entries (32764 bytes) fit and the next is
  // refused.
  if ((uint32_t)tempListSize + ZOR_TEMP_LIST_ENTRY >= ZOR_FRAME_POOL_LIMIT) {
    if (sink) sink->raiseErrorfOnce(ZOR_ERR_VAR_STORAGE_32K);
    return;
  }
  tempListSize = (uint16_t)(tempListSize + ZOR_TEMP_LIST_ENTRY);
}

uint16_t zorFrameState::closeTempList() {
  uint16_t size = tempListSize;
  if (size > largestTempList) largestTempList = size;
  tempListSize = ZOR_TEMP_LIST_EMPTY;
  return size;
}

// Reading also restarts the maximum, so a second call for the same procedure answers just the
// empty size, 4.
uint16_t zorFrameState::takeTempListSize() {
  uint16_t size = largestTempList;
  largestTempList = ZOR_TEMP_LIST_EMPTY;
  return size;
}

bool zorFrameState::procedureFrameSizes(uint16_t paramCount, zorFrameSizes *out) {
  uint16_t list = takeTempListSize();
  // Each part has its own limit, yet the three together can pass 64 KB. Example: value top 24,
  // descriptor top 16 and a three-entry list of 28 give 68 bytes and 2 descriptors.
  uint32_t locals = (uint32_t)values.top + descriptors.top + list;
  uint32_t args = 4u * paramCount;
  bool fits = locals <= 0xFFFF && args <= 0xFFFF;
  // The locals size is one 16-bit operand: a frame that does not fit would
  // be allocated short at run time.
  if (!fits && sink) sink->raiseErrorf(ZOR_ERR_VAR_STORAGE_32K);
  if (out) {
    out->descriptorCount = (uint16_t)(descriptors.top / 8);
    out->localsSize = fits ? (uint16_t)locals : 0xFFFF;
    out->argumentBytes = args <= 0xFFFF ? (uint16_t)args : 0xFFFF;
    out->tempListSize = list;
  }
  return fits;
}

// ---- storage sizes ------------------------------------------------------------------------------

uint16_t typeStorageSize(zorInstance *instance, zorDataType type, bool compact) {
  // The order of the tests matters: a reference is 4 bytes even to an array, and an array is 8
  // even when its elements are 16-byte Variants.
  if (!(type & ZOR_DT_BYVALUE)) return 4;
  if (type & ZOR_DT_ARRAY) return 8;
  switch (zorDtKind(type)) {
    case ZOR_DT_CLASSID_PARAM: return 2;
    case ZOR_DT_STRING:
    case ZOR_DT_USER_DIALOG:
    case ZOR_DT_APP_DIALOG: return compact ? 4 : 8;
    // The high part is itself the size here, while for a record it is a type id to look up. Sizes
    // are unrounded; the pools round them, so 10 takes 12 bytes.
    case ZOR_DT_FIXSTRING: return zorDtHigh(type);
    case ZOR_DT_VARIANT: return 16;
    case ZOR_DT_SELF_OBJECT2:
    case ZOR_DT_LOCK:
    case ZOR_DT_APP_DATA: return 4;
    case ZOR_DT_RECORD: {
      uint16_t id = zorDtHigh(type);
      zorRecordTypeSymbol *t = id ? classRecordOf(instance, id) : nullptr;
      return t ? t->layoutSize : 0;
    }
    case ZOR_DT_VOID: return 0;
    case ZOR_DT_AUTO_OBJECT:
    case ZOR_DT_OBJECT_OUT:
    case ZOR_DT_OBJECT: return compact ? 4 : 6;
    case ZOR_DT_DIALOG_DESCR: return 8;
    default: {
      const zorTypeDescr *d = typeDescrOfDataType(type);
      return d ? d->size : 0;
    }
  }
}

// ---- the compile object's frame state -------------------------------------------------------------

zorFrameState *frameStateOf(zorParser &P) {
  if (P.area[ZOR_AREA_FRAME]) return static_cast<zorFrameState *>(P.area[ZOR_AREA_FRAME]);
  zorAllocCtx *heap = &P;
  void *block = heap->alloc(sizeof(zorFrameState));
  if (!block) {
    P.raiseError(ZOR_ERR_OUT_OF_MEMORY, 0);
    return nullptr;
  }
  zorFrameState *state = new (block) zorFrameState();
  // The slot and its cleanup are set before init runs, so that whatever a failed init has
  // allocated is still released.
  P.area[ZOR_AREA_FRAME] = state;
  P.areaCleanup[ZOR_AREA_FRAME] = [](zorParser &Q) {
    auto *s = static_cast<zorFrameState *>(Q.area[ZOR_AREA_FRAME]);
    if (!s) return;
    s->release();
    s->~zorFrameState();
    ZorFreeMem(s);
    Q.area[ZOR_AREA_FRAME] = nullptr;
  };
  if (state->init(heap, &P, P.instance)) {
    state->outOfMemory = 1;
    P.raiseError(ZOR_ERR_OUT_OF_MEMORY, 0);
    return nullptr;
  }
  // Hidden "_" temporaries are declared as locals of the current procedure.
  state->declareTemp = declareTempVariable;
  state->declareOwner = &P;
  return state;
}

// ---- the grammar's side ---------------------------------------------------------------------------

void zorAction::closeTempList(zorParser &P) {
  // The size is dropped here; the call matters because it updates the procedure's maximum and
  // starts the next statement's list empty.
  if (zorFrameState *f = frameStateOf(P)) f->closeTempList();
}
