// String, fixed-length string, record and array instructions, REDIM and
// ERASE, and the copy-back of array elements passed by reference.
//
// Strings travel as descriptor addresses; results go into descriptor
// temporaries of the frame descriptor area. Arrays are reached through
// their 8-byte array variable {flags, element count, block}.
#include <string.h>
#include "bstr.h"
#include "dispatch_variant.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "modtable.h"
#include "redim.h"
#include "thread.h"
#include "typeddata.h"
#include "variant.h"
#include "zor_instance.h"

namespace {

constexpr uint32_t kNoModule = 0xFFFFFFFFu;
const char kZeroByte[1] = {0};

zorStringDescr *descrAt(zorExec &x, int32_t off) {
  return reinterpret_cast<zorStringDescr *>(x.thread->frameDescrArea + off);
}
zorStringDescr *popDescr(zorExec &x) { return reinterpret_cast<zorStringDescr *>(popPtr(x)); }
uint8_t *need(zorExec &x, uint8_t *p) {
  if (!p) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  return p;
}
const char *textOf(const zorStringDescr *d) { return d && d->data ? d->data : nullptr; }
uint16_t lengthOf(const zorStringDescr *d) { return d && d->data ? d->length : 0; }

// dest = a copy of the text of src (nothing when they are the same).
void copyText(zorExec &x, zorStringDescr *dest, const zorStringDescr *src) {
  if (dest == src) return;
  assignDescr(x.thread->getHeap(), x.thread, dest, textOf(src), lengthOf(src));
}

// A descriptor whose data is an engine string (flags 0xBBBB, set for a call)
// becomes a normal descriptor holding a heap copy of the text.
void normalizeDescr(zorExec &x, zorStringDescr *d) {
  // Only the call's own marking is undone: other flags (an array's or a
  // foreign block) do not name an engine string.
  if (!d || d->flags != ZOR_DESCR_BSTR || !d->data) return;
  zorBStr s = reinterpret_cast<zorBStr>(d->data);
  uint16_t len = (uint16_t)bstrLength(s);
  zorStringDescr copy = makeDescr(x.thread->getHeap(), s, len);
  if (len && !copy.data) zorRaise(x.thread, ZOR_ERR_OUT_OF_MEMORY);
  ZorFreeString(s);
  *d = copy;
}

// ---- strings ----

template <bool Wide> void opStrcat(zorExec &x) {
  uint16_t off = Wide ? rdW(x) : rdB(x);
  zorStringDescr *right = popDescr(x);
  zorStringDescr *left = popDescr(x);
  zorStringDescr *dest = descrAt(x, off);
  concatDescr(dest, left, right, x.thread->getHeap(), x.thread);
  pushPtr(x, dest);
}

template <bool Wide> void opGenRefDescr(zorExec &x) {
  int32_t off = Wide ? (int32_t)rdW(x) : (int32_t)rdC(x);  // the byte form is signed
  zorStringDescr *src = popDescr(x);
  zorStringDescr *dest = descrAt(x, off);
  copyText(x, dest, src);
  pushPtr(x, dest);
}

void opStoreDescr(zorExec &x) {
  zorStringDescr *dest = popDescr(x);
  zorStringDescr *src = popDescr(x);
  if (!src) return;
  copyText(x, reinterpret_cast<zorStringDescr *>(need(x, reinterpret_cast<uint8_t *>(dest))), src);
}

void opFreeDescr(zorExec &x) { freeDescr(reinterpret_cast<zorStringDescr *>((uintptr_t)top32(x))); }

void opDerefDescr(zorExec &x) {
  zorStringDescr *d = popDescr(x);
  const char *p = d ? d->data : nullptr;
  zorInstance *inst = x.thread->instance;
  if (!p && inst && (inst->flags & ZOR_IF_EMPTY_STRING_DEREF)) p = kZeroByte;
  pushPtr(x, p);
}

// ---- fixed-length strings ----

template <bool Wide> void opStoreFixed(zorExec &x) {
  uint16_t size = Wide ? rdW(x) : rdB(x);
  uint8_t *buffer = need(x, popPtr(x));
  zorStringDescr *src = popDescr(x);
  storeFixedString(buffer, size, src);
}

template <bool Wide> void opGetFixed(zorExec &x) {
  uint16_t size = Wide ? rdW(x) : rdB(x);
  uint16_t off = Wide ? rdW(x) : rdB(x);
  uint8_t *buffer = need(x, popPtr(x));
  zorStringDescr *d = descrAt(x, off);
  freeDescr(d);
  *d = makeDescr(x.thread->getHeap(), reinterpret_cast<const char *>(buffer), size);
  if (size && !d->data) zorRaise(x.thread, ZOR_ERR_OUT_OF_MEMORY);
  pushPtr(x, d);
}

// ---- records ----

void opCopyRec(zorExec &x) {
  uint16_t n = rdW(x);
  uint8_t *dst = popPtr(x);
  uint8_t *src = popPtr(x);
  if (n && (!dst || !src)) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  if (n && dst != src) memmove(dst, src, n);
}

void opCopyRecStr(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t k = rdW(x);
  uint8_t *dst = popPtr(x);
  uint8_t *src = popPtr(x);
  if (dst == src) return;
  zorBeginCallOut(t);  // strings duplicated, objects referenced and released
  zorStatus st = copyRecord(t->instance, t->moduleRecord, k, dst, src, t->getContext());
  zorEndCallOut(t);
  if (st) zorRaise(t, st);
}

// ---- arrays ----

zorArrayHeader *blockOf(const zorStringDescr *var) {
  return var ? reinterpret_cast<zorArrayHeader *>(var->data) : nullptr;
}

// Pops the subscripts of every dimension (the last one first) and gives the
// linear index; 9 for a subscript outside its bounds.
uint32_t linearIndex(zorExec &x, const zorArrayHeader *block) {
  auto *bounds = reinterpret_cast<const zorArrayBound *>(block + 1);
  uint32_t index = 0;
  for (int d = block->dims - 1; d >= 0; --d) {
    int16_t s = popInt(x);
    if (s < bounds[d].lower || s > bounds[d].upper) zorRaise(x.thread, ZOR_ERR_SUBSCRIPT);
    index = index * (uint32_t)(bounds[d].upper - bounds[d].lower + 1) + (uint32_t)(s - bounds[d].lower);
  }
  return index;
}

// The element address of ARRAY_INDEX (dims < 0) or DYNARRAY_INDEX (dims
// checked against the block); *index gets the linear index.
uint8_t *indexArray(zorExec &x, int dims, uint16_t *index) {
  auto *var = reinterpret_cast<zorStringDescr *>(popPtr(x));
  zorArrayHeader *block = blockOf(var);
  if (!block || (dims >= 0 && block->dims != dims) || !block->dims) zorRaise(x.thread, ZOR_ERR_SUBSCRIPT);
  uint32_t i = linearIndex(x, block);
  *index = (uint16_t)i;
  return arrayElements(block) + (uint32_t)block->elementSize * i;
}

void opArrayIndex(zorExec &x) {
  uint16_t i;
  pushPtr(x, indexArray(x, -1, &i));
}
void opDynArrayIndex(zorExec &x) {
  uint8_t n = (uint8_t)rdW(x);
  uint16_t i;
  pushPtr(x, indexArray(x, n, &i));
}
template <bool Wide> void opArrayIndexSave(zorExec &x) {
  int32_t off = Wide ? rdS(x) : rdB(x);
  uint16_t i;
  uint8_t *p = indexArray(x, -1, &i);
  zorWriteU16(x.fp + off, i);
  pushPtr(x, p);
}
template <bool Wide> void opDynArrayIndexSave(zorExec &x) {
  uint8_t n = Wide ? (uint8_t)rdW(x) : rdB(x);
  int32_t off = Wide ? rdS(x) : rdB(x);
  uint16_t i;
  uint8_t *p = indexArray(x, n, &i);
  zorWriteU16(x.fp + off, i);
  pushPtr(x, p);
}

template <bool Preserve> void opRedim(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t n = rdW(x);
  auto *var = reinterpret_cast<zorStringDescr *>(popPtr(x));
  auto *bounds = static_cast<int16_t *>(t->instance->alloc(4u * (n ? n : 1)));
  if (!bounds) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
  for (int d = n - 1; d >= 0; --d) {
    bounds[2 * d + 1] = popInt(x);
    bounds[2 * d] = popInt(x);
  }
  zorBeginCallOut(t);  // elements released and objects created
  zorStatus st = zorRedimArray(t->instance, t->getContext(), var, bounds, n, Preserve ? 1 : 0);
  zorEndCallOut(t);
  ZorFreeMem(bounds);
  if (st) zorRaise(t, st);
}

void opErase(zorExec &x) {
  zorThread *t = x.thread;
  auto *var = reinterpret_cast<zorStringDescr *>(popPtr(x));
  zorArrayHeader *block = blockOf(var);
  if (!block) return;
  bool dynamic = (var->flags & ZOR_ARRAY_DYNAMIC) && block->dims;
  // The empty block first: when it cannot be had nothing has been released.
  zorArrayHeader *empty = nullptr;
  if (dynamic) {
    empty = static_cast<zorArrayHeader *>(t->instance->alloc(16));
    if (!empty) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
    memcpy(empty, block, sizeof(zorArrayHeader));
    empty->dims = 0;
  }
  zorStatus st = 0;
  uint16_t count = var->length;
  if (count && block->elementSize) {
    zorModule *m = block->module == kNoModule ? nullptr : zorModuleFromHandle(t->instance, block->module);
    zorBeginCallOut(t);
    st = walkVariable(t->instance, m, block->elementType, arrayElements(block), ZOR_TD_RELEASE,
                      t->getContext(), count, block->elementSize);
    zorEndCallOut(t);
  }
  if (dynamic) {
    ZorFreeMem(block);
    var->data = reinterpret_cast<char *>(empty);
    var->length = 0;
  } else {
    memset(arrayElements(block), 0, (size_t)block->elementSize * count);
  }
  if (st) zorRaise(t, st);
}

// ---- copy-back of array elements passed by reference ----

// Pops the value of a copy-back kind that is not stored.
void dropValue(zorExec &x, uint8_t kind) {
  if (kind == 0) {
    zorVariant v;
    memset(&v, 0, sizeof v);
    x.thread->popVariant(&v);
  } else if (kind <= 4) {
    x.sp -= 4;
  } else if (kind == 5) {
    x.sp -= 8;
  }
}

void storeBack(zorExec &x, uint8_t kind, uint16_t fixedSize, uint8_t *p) {
  zorThread *t = x.thread;
  switch (kind) {
    case 0: {
      zorVariant v;
      memset(&v, 0, sizeof v);
      t->popVariant(&v);
      // The copy is made before the element's old value goes (they may be
      // the same value).
      auto *dst = reinterpret_cast<zorVariant *>(p);
      bool object = v.vt == 9 || dst->vt == 9;
      if (object) zorBeginCallOut(t);
      int16_t st = copyVariant(t->getContext(), dst, &v);
      if (object) zorEndCallOut(t);
      if (st) zorRaise(t, mapConvertError(st));
      if (object) t->postError();
      break;
    }
    case 1: {
      zorStringDescr *d = popDescr(x);
      normalizeDescr(x, d);
      storeFixedString(p, fixedSize, d);
      break;
    }
    case 2: copyText(x, reinterpret_cast<zorStringDescr *>(p), popDescr(x)); break;
    case 3: zorWriteU16(p, (uint16_t)pop32(x)); break;
    case 4: zorWriteU32(p, pop32(x)); break;
    case 5: zorWriteU64(p, pop64(x)); break;
    case 6: normalizeDescr(x, reinterpret_cast<zorStringDescr *>(p)); break;
    default: break;  // no value, nothing stored
  }
}

template <bool Wide> void opCopyBack(zorExec &x) {
  uint8_t levels = rdB(x);
  uint8_t kind = rdB(x);
  uint16_t off = Wide ? rdW(x) : rdB(x);
  uint16_t fixedSize = Wide ? rdW(x) : rdB(x);
  uint8_t *base = popPtr(x);
  uint8_t *p = base + off;  // the array variable of the first level
  for (unsigned level = 0; level < levels; ++level) {
    uint16_t index = (uint16_t)pop32(x);
    uint16_t offset = (uint16_t)pop32(x);
    auto *var = reinterpret_cast<zorStringDescr *>(p);
    zorArrayHeader *block = blockOf(var);
    if (!block || !block->dims || index >= var->length) {
      // The array was erased or shrunk during the call: nothing is stored.
      x.sp -= 8u * (levels - level - 1);
      if (kind <= 6) dropValue(x, kind);
      return;
    }
    p = arrayElements(block) + (uint32_t)block->elementSize * index + offset;
  }
  storeBack(x, kind, fixedSize, p);
}

}  // namespace

void storeFixedString(uint8_t *buffer, uint16_t size, const zorStringDescr *text) {
  if (!buffer) return;
  uint16_t n = lengthOf(text);
  if (n > size) n = size;
  if (n) memcpy(buffer, text->data, n);
  memset(buffer + n, ' ', size - n);
}

void zorRegisterDataOps(zorOpHandler *t) {
  t[ZOR_OP_STRCAT_B] = opStrcat<false>;
  t[ZOR_OP_STRCAT_W] = opStrcat<true>;
  t[ZOR_OP_GENREF_DESCR_B] = opGenRefDescr<false>;
  t[ZOR_OP_GENREF_DESCR_W] = opGenRefDescr<true>;
  t[ZOR_OP_STORE_DESCR] = opStoreDescr;
  t[ZOR_OP_FREE_DESCR] = opFreeDescr;
  t[ZOR_OP_DEREF_DESCR] = opDerefDescr;
  // NULL_STRING is registered with the plain value instructions.

  t[ZOR_OP_STORE_FIXED_B] = opStoreFixed<false>;
  t[ZOR_OP_STORE_FIXED_W] = opStoreFixed<true>;
  t[ZOR_OP_GET_FIXED_B] = opGetFixed<false>;
  t[ZOR_OP_GET_FIXED_W] = opGetFixed<true>;

  t[ZOR_OP_COPY_REC_W] = opCopyRec;
  t[ZOR_OP_COPY_RECSTR_W] = opCopyRecStr;

  t[ZOR_OP_ARRAY_INDEX] = opArrayIndex;
  t[ZOR_OP_DYNARRAY_INDEX] = opDynArrayIndex;
  t[ZOR_OP_ARRAY_INDEX_SAVE_B] = opArrayIndexSave<false>;
  t[ZOR_OP_ARRAY_INDEX_SAVE_W] = opArrayIndexSave<true>;
  t[ZOR_OP_DYNARRAY_INDEX_SAVE_B] = opDynArrayIndexSave<false>;
  t[ZOR_OP_DYNARRAY_INDEX_SAVE_W] = opDynArrayIndexSave<true>;
  t[ZOR_OP_REDIM] = opRedim<false>;
  t[ZOR_OP_REDIM_PRESERVE] = opRedim<true>;
  t[ZOR_OP_ERASE] = opErase;

  t[ZOR_OP_OP_COPYBK_B] = opCopyBack<false>;
  t[ZOR_OP_OP_COPYBK_W] = opCopyBack<true>;
}
