// Redimension of a dynamic array: a new block of the new shape, the kept
// elements moved into it, the dropped ones released and the new ones given
// their class-id words and created objects.
//
// The new block is obtained before anything is released: when memory is
// short the array stays exactly as it was, with no element released (a
// released element left behind in the old block would be released again).
#include "redim.h"
#include <string.h>
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "modtable.h"
#include "typeddata.h"
#include "zor_array.h"

namespace {

// Releases `count` elements starting at `first`.
zorStatus releaseElements(zorInstance *instance, zorContext *ctx, const zorArrayHeader *block,
                          uint8_t *first, uint32_t count) {
  return walkArrayElements(instance, block, first, (uint16_t)count, ZOR_TD_RELEASE, ctx);
}

// Initialises the objects of `count` elements starting at `first` (class-id
// words, objects created on declaration).
zorStatus initElements(zorInstance *instance, zorContext *ctx, const zorArrayHeader *block,
                       uint8_t *first, uint32_t count) {
  return walkArrayElements(instance, block, first, (uint16_t)count, ZOR_TD_INIT_OBJECTS, ctx);
}

}  // namespace

zorStatus zorRedimArray(zorInstance *instance, zorContext *context, zorStringDescr *array,
                        const int16_t *bounds, uint16_t dims, uint16_t flags) {
  if (!instance || !array || (dims && !bounds)) return ZOR_ERR_ILLEGAL_CALL;
  if (!(array->flags & ZOR_ARRAY_DYNAMIC)) return ZOR_ERR_DUPLICATE_DEFINITION;
  auto *old = reinterpret_cast<zorArrayHeader *>(array->data);
  if (!old) return ZOR_ERR_ILLEGAL_CALL;  // every dynamic array owns a block
  uint8_t oldDims = old->dims;
  if (dims == 0 || dims > 0xFF || (oldDims && dims != oldDims)) return ZOR_ERR_SUBSCRIPT;
  bool preserve = oldDims && (flags & ZOR_REDIM_PRESERVE);
  const zorArrayBound *oldBounds = reinterpret_cast<const zorArrayBound *>(old + 1);
  uint32_t count = 1;
  for (uint16_t d = 0; d < dims; ++d) {
    int16_t lower = bounds[2 * d], upper = bounds[2 * d + 1];
    if (preserve) {
      if (lower != oldBounds[d].lower) return ZOR_ERR_SUBSCRIPT;
      if (d + 1 < dims && upper != oldBounds[d].upper) return ZOR_ERR_SUBSCRIPT;
    }
    if (upper < lower) return ZOR_ERR_SUBSCRIPT;
    count *= (uint32_t)(upper - lower + 1);
    if (count > ZOR_ARRAY_MAX_ELEMENTS) return ZOR_ERR_SUBSCRIPT;
  }

  uint32_t oldCount = arrayElementCount(old);
  uint16_t size = old->elementSize;
  uint32_t bytes = (uint32_t)sizeof(zorArrayHeader) + 4u * dims + count * size;
  zorHeap *heap = nullptr;
  ZorQueryHeap(old, &heap);
  if (!heap) heap = instance->heapOwner ? instance->heapOwner->heap : nullptr;
  auto *block = static_cast<zorArrayHeader *>(heap ? ZorAllocMem(heap, bytes) : nullptr);
  if (!block) return ZOR_ERR_OUT_OF_MEMORY;  // nothing released, nothing changed

  memcpy(block, old, sizeof(zorArrayHeader));
  block->dims = (uint8_t)dims;
  memcpy(block + 1, bounds, 4u * dims);
  uint8_t *oldElems = arrayElements(old);
  uint8_t *newElems = arrayElements(block);

  zorStatus released = 0;
  uint32_t keep = 0;
  if (preserve) {
    keep = oldCount < count ? oldCount : count;
    memcpy(newElems, oldElems, (size_t)keep * size);
    if (oldCount > count)
      released = releaseElements(instance, context, old, oldElems + (size_t)count * size,
                                 oldCount - count);
  } else if (oldDims) {
    released = releaseElements(instance, context, old, oldElems, oldCount);
  }
  ZorFreeMem(old);
  array->data = reinterpret_cast<char *>(block);
  array->length = (uint16_t)count;

  // The new block is zero-filled: only the elements not kept need their
  // objects initialised.
  zorStatus init = initElements(instance, context, block, newElems + (size_t)keep * size,
                                count - keep);
  return released ? released : init;
}

ZOR_API(zorStatus) ZorRedim(zorInstance *instance, zorStringDescr *array, const int16_t *bounds,
                            uint16_t dims, uint16_t flags) {
  return zorRedimArray(instance, nullptr, array, bounds, dims, flags);
}
