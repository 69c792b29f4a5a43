/*
 * Keeps one block of 32-bit values per object, the engine's private part in front of the host's
 * public part, and exposes it to hosts through checked entry points. Each export first checks that
 * its handle is live, through longsOf, threadLongs or zorIsLiveInstance, and then calls the
 * virtual accessors, which turn an index into a position by adding privateCount. resizeLongs must
 * have succeeded once before a long can be read or written, since a null array refuses each index.
 */
#include "objlongs.h"
#include <string.h>
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "thread.h"

zorObjLongs::~zorObjLongs() { freeLongs(); }

// Nulling the pointer makes a later getLong or setLong fail and sends a later resizeLongs to its
// first-allocation branch, though the counts keep their values.
void zorObjLongs::freeLongs() {
  ZorFreeMem(longs);
  longs = nullptr;
}

zorStatus zorObjLongs::setLongCount(int16_t count) {
  return resizeLongs(count, privateCount);
}

// A failure returns before longs or the counts change, so the old array stays usable.
zorStatus zorObjLongs::resizeLongs(int16_t p, int16_t q) {
  if (p < 0 || q < 0) return ZOR_ERR_LONG_INDEX;
  zorAllocCtx *owner = getHeap();
  if (!owner) return 7;
  uint32_t total = (uint32_t)p + (uint32_t)q;
  int16_t keepPublic = p < publicCount ? p : publicCount;
  if (!longs) {
    uint32_t *a = static_cast<uint32_t *>(owner->alloc(total * 4));
    if (!a) return 7;
    longs = a;
  } else if (q == privateCount) {
    // Same layout in front: the private longs and the first public ones keep
    // their places, so a reallocation keeps them; new longs read 0.
    uint32_t oldTotal = (uint32_t)publicCount + (uint32_t)privateCount;
    // The result goes into a first, so that a failed reallocation does not lose the only pointer
    // to the old block.
    uint32_t *a = static_cast<uint32_t *>(ZorReallocMem(longs, total * 4));
    if (!a) return 7;
    // Growing 2 public and 3 private longs to 4 public gives oldTotal 5 and total 7, so positions
    // 5 and 6 are cleared.
    if (total > oldTotal) memset(a + oldTotal, 0, (total - oldTotal) * 4);
    longs = a;
  } else {
    uint32_t *a = static_cast<uint32_t *>(owner->alloc(total * 4));
    if (!a) return 7;
    // Going from 3 private longs to 5, keepPrivate is 3 and the copy moves longs -3 to -1 from
    // position 0 to position 2.
    int16_t keepPrivate = q < privateCount ? q : privateCount;
    // Private long -k sits at position privateCount - k: the longs nearest to
    // index 0 are the ones with the smallest magnitude, kept at the end of
    // the private part.
    memcpy(a + (q - keepPrivate), longs + (privateCount - keepPrivate), keepPrivate * 4);
    memcpy(a + q, longs + privateCount, keepPublic * 4);
    ZorFreeMem(longs);
    longs = a;
  }
  publicCount = p;
  privateCount = q;
  return 0;
}

int16_t zorObjLongs::getLongCount() { return publicCount; }

// A null value pointer turns the call into a test of the index.
zorStatus zorObjLongs::getLong(int32_t index, uint32_t *value) {
  if (!longs || index < -privateCount || index >= publicCount) return ZOR_ERR_LONG_INDEX;
  if (value) *value = longs[privateCount + index];
  return 0;
}

zorStatus zorObjLongs::setLong(int32_t index, uint32_t value) {
  if (!longs || index < -privateCount || index >= publicCount) return ZOR_ERR_LONG_INDEX;
  longs[privateCount + index] = value;
  return 0;
}

// ---- exports ------------------------------------------------------------------

namespace {

// The object-long part of an engine object given by a host, or null. Only
// instances and engine threads carry longs; anything else is refused before
// it is read.
zorObjLongs *longsOf(zorObject *object) {
  zorInstance *instance = static_cast<zorInstance *>(object);
  if (zorIsLiveInstance(instance)) return instance;
  zorThread *thread = static_cast<zorThread *>(object);
  if (zorIsLiveThread(thread)) return thread;
  return nullptr;
}

zorObjLongs *threadLongs(zorThread *thread) {
  return zorIsLiveThread(thread) ? thread : nullptr;
}

}  // namespace

// An unknown object gives the same code as a bad index, so the caller cannot tell the two apart.
ZOR_API(int16_t) ZorSetObjLong(zorObject *object, int32_t index, uint32_t value) {
  zorObjLongs *o = longsOf(object);
  return o ? o->setLong(index, value) : ZOR_ERR_LONG_INDEX;
}

ZOR_API(int16_t) ZorGetObjLong(zorObject *object, int32_t index, uint32_t *value) {
  zorObjLongs *o = longsOf(object);
  return o ? o->getLong(index, value) : ZOR_ERR_LONG_INDEX;
}

ZOR_API(int16_t) ZorSetObjLongCount(zorObject *object, int16_t count) {
  zorObjLongs *o = longsOf(object);
  return o ? o->setLongCount(count) : ZOR_ERR_LONG_INDEX;
}

ZOR_API(int16_t) ZorGetObjLongCount(zorObject *object) {
  zorObjLongs *o = longsOf(object);
  return o ? o->getLongCount() : 0;
}

ZOR_API(int16_t) ZorSetInstanceLong(zorInstance *instance, int32_t index, uint32_t value) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  return instance->setLong(index, value);
}

ZOR_API(int16_t) ZorGetInstanceLong(zorInstance *instance, int32_t index, uint32_t *value) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  return instance->getLong(index, value);
}

ZOR_API(int16_t) ZorSetThreadLong(zorThread *thread, int32_t index, uint32_t value) {
  zorObjLongs *o = threadLongs(thread);
  return o ? o->setLong(index, value) : ZOR_ERR_BAD_THREAD;
}

ZOR_API(int16_t) ZorGetThreadLong(zorThread *thread, int32_t index, uint32_t *value) {
  zorObjLongs *o = threadLongs(thread);
  return o ? o->getLong(index, value) : ZOR_ERR_BAD_THREAD;
}

// Client data is private long -3, so this fails with ZOR_ERR_LONG_INDEX unless the thread has at
// least 3 private longs.
ZOR_API(int16_t) ZorSetClientThreadData(zorThread *thread, uint32_t data) {
  zorObjLongs *o = threadLongs(thread);
  return o ? o->setLong(-3, data) : ZOR_ERR_BAD_THREAD;
}

ZOR_API(int16_t) ZorGetClientThreadData(zorThread *thread, uint32_t *data) {
  zorObjLongs *o = threadLongs(thread);
  return o ? o->getLong(-3, data) : ZOR_ERR_BAD_THREAD;
}
