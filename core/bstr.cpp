// String descriptors and engine strings.
#include "bstr.h"
#include <windows.h>
#include <string.h>
#include "context.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "process.h"
#include "thread.h"

namespace {

// Engine strings: {u32 length, characters, NUL} in the process-wide "BStr" heap.
constexpr uint32_t kBStrPrefix = 4;

zorHeap *gBstrHeap = nullptr;
zorDialogDescrRelease gDialogRelease = nullptr;

// Made at first use under the heap lock, so that two threads making their
// first engine strings at once create one heap, not two.
zorHeap *bstrHeap() {
  zorHeap *h = __atomic_load_n(&gBstrHeap, __ATOMIC_ACQUIRE);
  if (h) return h;
  zorLockGuard guard(zorHeapLock());
  if (!gBstrHeap) __atomic_store_n(&gBstrHeap, ZorCreateHeapEx(0, 4096, "BStr"), __ATOMIC_RELEASE);
  return gBstrHeap;
}

zorBStr allocBStr(uint32_t length) {
  if (length > ZOR_BSTR_MAX_LENGTH) return nullptr;
  zorHeap *heap = bstrHeap();
  if (!heap) return nullptr;
  char *block = (char *)ZorAllocMem(heap, kBStrPrefix + length + 1);
  if (!block) return nullptr;
  *(uint32_t *)block = length;
  return block + kBStrPrefix;
}

// Whether freeing the descriptor releases its data, and how.
enum class zorDescrData { none, heapBlock, bstr, dialog };

zorDescrData dataKind(const zorStringDescr *d) {
  if (!d->data) return zorDescrData::none;
  if (d->flags == ZOR_DESCR_DIALOG) return zorDescrData::dialog;
  if (d->flags & (ZOR_DESCR_ARRAY | ZOR_DESCR_FOREIGN)) return zorDescrData::none;
  return d->flags == 0 ? zorDescrData::heapBlock : zorDescrData::bstr;
}

// Releases the descriptor's data as its flags say (nothing for an array's
// or a foreign block) without touching the descriptor.
void releaseData(zorStringDescr *d) {
  switch (dataKind(d)) {
    case zorDescrData::heapBlock: ZorFreeMem(d->data); break;
    case zorDescrData::bstr: ZorFreeString(d->data); break;
    case zorDescrData::dialog:
      if (gDialogRelease) gDialogRelease(d);
      break;
    case zorDescrData::none: break;
  }
}

// A block of length + 1 bytes from the heap holding the text and a NUL.
char *copyText(zorHeap *heap, const char *text, uint16_t length) {
  if (!heap) return nullptr;
  char *block = (char *)ZorAllocMem(heap, (uint32_t)length + 1);
  if (block && text) memcpy(block, text, length);
  return block;
}

// Replaces a descriptor's text; false (descriptor unchanged) when memory is
// short. A block the descriptor owns is replaced by a new block of its own
// heap; any other data (an engine string, an array's or foreign block, a
// dialog record) is released as its flags say and the text goes into a new
// block of the given heap. The new block is filled before the old data goes,
// so the text may lie inside the old block.
bool replaceText(zorStringDescr *d, zorHeap *heap, const char *text, uint16_t length) {
  zorHeap *target = heap;
  if (dataKind(d) == zorDescrData::heapBlock) {
    zorHeap *own = nullptr;
    ZorQueryHeap(d->data, &own);
    if (own) target = own;
  }
  char *block = copyText(target, text, length);
  if (!block) return false;
  // A descriptor marked 0xBBBB owns its engine string (its 0x0200 bit only
  // keeps ZorFreeDescr off it): replacing the text must not lose it.
  if (d->flags == ZOR_DESCR_BSTR && d->data) ZorFreeString(d->data);
  else releaseData(d);
  d->flags = 0;
  d->length = length;
  d->data = block;
  return true;
}

zorHeap *heapOf(zorAllocCtx *alloc) { return alloc ? alloc->heap : nullptr; }

// The heap of a context's instance when the context is a live engine
// thread; the thread is looked up before anything is read through the
// pointer, so a foreign or stale context gives null instead of a crash.
zorHeap *threadInstanceHeap(zorContext *context) {
  zorThread *thread = zorThreadOfContext(context);
  zorInstance *instance = thread ? thread->instance : nullptr;
  return instance ? heapOf(instance->heapOwner) : nullptr;
}

void raise(zorErrorSink *sink, zorStatus number) {
  if (sink) sink->raiseError(number, 0);
}

int cdeclCompareText(const char *a, const char *b) { return lstrcmpiA(a, b); }
int cdeclCompareBinary(const char *a, const char *b) { return strcmp(a, b); }

}  // namespace

// ---- exported ----------------------------------------------------------------

ZOR_API(zorStringDescr) ZorCreateStringDescr(zorContext *context, const char *text, uint16_t length) {
  zorStringDescr d = {0, 0, nullptr};
  zorHeap *heap = threadInstanceHeap(context);
  if (!heap || length == 0) return d;
  char *block = copyText(heap, text, length);
  if (!block) return d;
  d.length = length;
  d.data = block;
  return d;
}

ZOR_API(zorStringDescr) ZorCreateSzDescr(zorContext *context, const char *text) {
  if (!text) return zorStringDescr{0, 0, nullptr};
  size_t n = strlen(text);
  // Longer texts than a descriptor can count are refused, not cut.
  if (n > 0xFFFF) return zorStringDescr{0, 0, nullptr};
  return ZorCreateStringDescr(context, text, (uint16_t)n);
}

ZOR_API(zorStatus) ZorSetStringDescr(zorContext *context, zorStringDescr *descr, const char *text,
                                     uint16_t length) {
  if (!descr) return ZOR_ERR_ILLEGAL_CALL;
  if (length == 0) {
    ZorFreeDescr(descr);
    return 0;
  }
  if (descr->data) {
    return replaceText(descr, threadInstanceHeap(context), text, length) ? 0
                                                                          : ZOR_ERR_OUT_OF_MEMORY;
  }
  *descr = ZorCreateStringDescr(context, text, length);
  return descr->length == length ? 0 : ZOR_ERR_OUT_OF_MEMORY;
}

ZOR_API(zorStatus) ZorFreeDescr(zorStringDescr *descr) {
  if (!descr) return 0;
  releaseData(descr);
  descr->flags = 0;
  descr->length = 0;
  descr->data = nullptr;
  return 0;
}

ZOR_API(zorBStr) ZorAllocStringLen(const char *text, uint16_t length) {
  zorBStr s = allocBStr(length);
  if (s && text) memcpy(s, text, length);
  return s;
}

ZOR_API(zorBStr) ZorAllocString(const char *text) {
  if (!text) return nullptr;
  size_t n = strnlen(text, ZOR_BSTR_MAX_LENGTH + 1);
  if (n > ZOR_BSTR_MAX_LENGTH) return nullptr;
  return ZorAllocStringLen(text, (uint16_t)n);
}

ZOR_API(void) ZorFreeString(zorBStr s) {
  if (s) ZorFreeMem(s - kBStrPrefix);
}

ZOR_API(uint32_t) ZorStringLen(zorBStr s) { return bstrLength(s); }

ZOR_API(zorHeap *) ZorGetBstrHeap(void) { return __atomic_load_n(&gBstrHeap, __ATOMIC_ACQUIRE); }

// ---- internal ----------------------------------------------------------------

zorStringDescr makeDescr(zorAllocCtx *alloc, const char *text, uint16_t length) {
  zorStringDescr d = {0, 0, nullptr};
  if (length == 0) return d;
  char *block = copyText(heapOf(alloc), text, length);
  if (!block) return d;
  d.length = length;
  d.data = block;
  return d;
}

void assignDescr(zorAllocCtx *alloc, zorErrorSink *sink, zorStringDescr *descr, const char *text,
                 uint16_t length) {
  if (!descr) return;
  if (length == 0) {
    freeDescr(descr);
    return;
  }
  if (descr->data) {
    if (!replaceText(descr, heapOf(alloc), text, length)) raise(sink, ZOR_ERR_OUT_OF_MEMORY);
    return;
  }
  *descr = makeDescr(alloc, text, length);
  if (descr->length != length) raise(sink, ZOR_ERR_OUT_OF_MEMORY);
}

void freeDescr(zorStringDescr *descr) { ZorFreeDescr(descr); }

void concatDescr(zorStringDescr *dest, const zorStringDescr *left, const zorStringDescr *right,
                 zorAllocCtx *alloc, zorErrorSink *sink) {
  // Formed in 32 bits: two long texts must not wrap to a short sum.
  uint32_t ll = left ? left->length : 0, rl = right ? right->length : 0;
  uint32_t sum = ll + rl;
  if (sum > ZOR_DESCR_MAX_CONCAT) {
    raise(sink, ZOR_ERR_OUT_OF_STRING_SPACE);
    return;
  }
  char *block = nullptr;
  if (sum != 0) {
    block = copyText(heapOf(alloc), nullptr, (uint16_t)sum);
    if (!block) {
      raise(sink, ZOR_ERR_OUT_OF_MEMORY);
      return;
    }
    if (ll) memcpy(block, left->data, ll);
    if (rl) memcpy(block + ll, right->data, rl);
  }
  // The old data goes only now, so a destination that is also an operand
  // still reads correctly; the new block is owned, whatever the old flags.
  releaseData(dest);
  dest->flags = 0;
  dest->length = (uint16_t)sum;
  dest->data = block;
}

int16_t compareSegments(const char *a, uint32_t lengthA, const char *b, uint32_t lengthB,
                        zorSegmentCompare compare) {
  if (lengthA == 0 && lengthB == 0) return 0;
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  uint32_t consumed = 0;
  uint32_t shorter = lengthA < lengthB ? lengthA : lengthB;
  for (;;) {
    int r = compare(a, b);
    if (r != 0) return r < 0 ? -1 : 1;
    uint32_t n = (uint32_t)strlen(a);
    if (lengthA == n && lengthB == n) return 0;
    consumed += n + 1;
    if (consumed >= shorter) {
      int32_t diff = (int32_t)lengthA - (int32_t)lengthB;
      return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
    }
    a += n + 1;
    b += n + 1;
  }
}

int16_t compareDescrText(const zorStringDescr *left, const zorStringDescr *right) {
  return compareSegments(left->data, left->length, right->data, right->length, cdeclCompareText);
}

int16_t compareDescrBinary(const zorStringDescr *left, const zorStringDescr *right) {
  return compareSegments(left->data, left->length, right->data, right->length, cdeclCompareBinary);
}

zorBStr dupBStr(zorBStr s) {
  if (!s) return nullptr;
  return ZorAllocStringLen(s, (uint16_t)bstrLength(s));
}

zorBStr concatBStr(zorBStr a, zorBStr b) {
  uint32_t la = bstrLength(a), lb = bstrLength(b);
  if (la + lb > ZOR_BSTR_MAX_LENGTH) return nullptr;
  zorBStr s = allocBStr(la + lb);
  if (!s) return nullptr;
  if (la) memcpy(s, a, la);
  if (lb) memcpy(s + la, b, lb);
  return s;
}

int16_t compareBStrText(zorBStr a, zorBStr b) {
  return compareSegments(a, bstrLength(a), b, bstrLength(b), cdeclCompareText);
}

int16_t compareBStrBinary(zorBStr a, zorBStr b) {
  return compareSegments(a, bstrLength(a), b, bstrLength(b), cdeclCompareBinary);
}

void setDialogDescrRelease(zorDialogDescrRelease release) { gDialogRelease = release; }
