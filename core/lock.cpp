// Ordered lock sets and the per-operating-system-thread records.
#include "lock.h"
#include <string.h>
#include "heap.h"
#include "process.h"

static inline uintptr_t addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// ---- zorLockSet ------------------------------------------------------------

static zorHeap *setHeap(zorAllocCtx *owner) { return owner ? owner->heap : zorDllHeap(); }

zorLockSet::zorLockSet(zorAllocCtx *o) : owner(o) {}

zorLockSet::~zorLockSet() {
  releaseAll();
  while (saved) {
    zorLockSavedState *next = saved->next;
    ZorFreeMem(saved->locks);
    ZorFreeMem(saved);
    saved = next;
  }
  ZorFreeMem(locks);
}

zorStatus zorLockSet::add(zorLock *lock) {
  if (!lock) return 0;
  releaseAll();
  if (count == capacity) {
    if (capacity > INT16_MAX - 10) return 7;
    int16_t newCapacity = (int16_t)(capacity + 10);
    uint32_t bytes = (uint32_t)newCapacity * sizeof(zorLock *);
    void *grown = locks ? ZorReallocMem(locks, bytes) : ZorAllocMem(setHeap(owner), bytes);
    if (!grown) return 7;
    locks = static_cast<zorLock **>(grown);
    capacity = newCapacity;
  }
  int i = 0;
  while (i < count && addr(locks[i]) < addr(lock)) ++i;
  memmove(&locks[i + 1], &locks[i], (size_t)(count - i) * sizeof(zorLock *));
  locks[i] = lock;
  ++count;
  return 0;
}

int zorLockSet::acquireAll(DWORD threadId) {
  while (held < count) locks[held++]->enter(threadId);
  return count;
}

void zorLockSet::releaseAll() {
  while (held > 0) locks[--held]->leave();
}

void zorLockSet::acquireWith(zorLock *a, zorLock *b, DWORD threadId) {
  zorLock *first, *second = nullptr;
  if (a && b) {
    first = addr(b) < addr(a) ? b : a;
    second = addr(b) < addr(a) ? a : b;
  } else if (a || b) {
    first = a ? a : b;
  } else {
    return;
  }
  extra[0] = first;
  extra[1] = second;

  if (held == 0) {
    first->enter(threadId);
    if (second) second->enter(threadId);
    return;
  }

  // Only a lock the thread does not own yet can wait; no held set lock may
  // lie above the lowest such lock while it is entered. Re-entering an owned
  // first lock needs no ordering, but the second one may still wait, so the
  // set is opened up to whichever of the two is the lowest that can wait.
  zorLock *waits = !first->ownedBy(threadId) ? first
                   : (second && !second->ownedBy(threadId)) ? second
                                                            : nullptr;
  if (waits)
    while (held > 0 && addr(locks[held - 1]) > addr(waits)) locks[--held]->leave();
  first->enter(threadId);
  if (second) {
    while (held < count && addr(locks[held]) < addr(second)) locks[held++]->enter(threadId);
    second->enter(threadId);
  }
  while (held < count) locks[held++]->enter(threadId);
}

void zorLockSet::releaseExtra() {
  if (extra[1]) extra[1]->leave();
  if (extra[0]) extra[0]->leave();
  extra[0] = extra[1] = nullptr;
}

zorStatus zorLockSet::pushState() {
  bool wasHeld = held > 0;
  releaseAll();
  zorHeap *heap = setHeap(owner);
  auto *node = static_cast<zorLockSavedState *>(ZorAllocMem(heap, sizeof(zorLockSavedState)));
  if (!node) return 7;
  zorLock **copy = nullptr;
  if (capacity > 0 && locks) {
    copy = static_cast<zorLock **>(ZorAllocMem(heap, (uint32_t)capacity * sizeof(zorLock *)));
    if (!copy) {
      ZorFreeMem(node);
      return 7;
    }
    memcpy(copy, locks, (size_t)count * sizeof(zorLock *));
  }
  node->next = saved;
  node->locks = copy;
  node->count = count;
  node->capacity = capacity;
  node->wasHeld = wasHeld ? 1 : 0;
  saved = node;
  return 0;
}

void zorLockSet::popState() {
  releaseAll();
  zorLockSavedState *node = saved;
  if (!node) return;
  ZorFreeMem(locks);
  locks = node->locks;
  count = node->count;
  capacity = node->capacity;
  held = 0;
  saved = node->next;
  bool wasHeld = node->wasHeld != 0;
  ZorFreeMem(node);
  if (wasHeld) acquireAll(GetCurrentThreadId());
}

// ---- zorThreadLocal --------------------------------------------------------

// The live records. A record can be released on another operating-system
// thread than its own, which cannot clear the owner's TLS slot; the owner
// then finds its slot's record missing from this list (or belonging to
// another thread, should its memory have been reused) and treats the slot
// as empty.
static zorLock gLiveLock __attribute__((init_priority(204)));
static zorThreadLocal *gLive = nullptr;

static bool isLive(const zorThreadLocal *rec) {
  for (zorThreadLocal *r = gLive; r; r = r->nextLive)
    if (r == rec) return true;
  return false;
}

static void unlinkLive(zorThreadLocal *rec) {
  for (zorThreadLocal **link = &gLive; *link; link = &(*link)->nextLive)
    if (*link == rec) {
      *link = rec->nextLive;
      rec->nextLive = nullptr;
      return;
    }
}

zorThreadLocal::zorThreadLocal(zorAllocCtx *o) : lockSet(o), osThreadId(GetCurrentThreadId()) {
  zorLockGuard guard(gLiveLock);
  nextLive = gLive;
  gLive = this;
  DWORD slot = zorTlsIndex();
  if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, this);
}

zorThreadLocal::~zorThreadLocal() {
  zorLockGuard guard(gLiveLock);
  unlinkLive(this);
  DWORD slot = zorTlsIndex();
  if (slot != TLS_OUT_OF_INDEXES && TlsGetValue(slot) == this) TlsSetValue(slot, nullptr);
}

zorThreadLocal *zorThreadLocal::current() {
  DWORD slot = zorTlsIndex();
  if (slot == TLS_OUT_OF_INDEXES) return nullptr;
  auto *rec = static_cast<zorThreadLocal *>(TlsGetValue(slot));
  if (!rec) return nullptr;
  zorLockGuard guard(gLiveLock);
  if (isLive(rec) && rec->osThreadId == GetCurrentThreadId()) return rec;
  TlsSetValue(slot, nullptr);  // stale: released on another thread
  return nullptr;
}

zorThreadLocal *zorThreadLocal::obtain() {
  zorLockGuard guard(gLiveLock);
  zorThreadLocal *rec = current();
  if (!rec) {
    zorAllocCtx *dllHeap = zorDllHeapOwner();
    rec = zorNew<zorThreadLocal>(dllHeap, dllHeap);
    if (!rec) return nullptr;
  }
  rec->addRef();
  return rec;
}

void zorThreadLocal::addRef() {
  lock.enter();
  ++refCount;
  lock.leave();
}

void zorThreadLocal::release() {
  bool last;
  {
    // Under the list lock, so that the owner thread cannot take a new
    // reference between the count reaching 0 and the record leaving the list.
    zorLockGuard guard(gLiveLock);
    lock.enter();
    last = refCount == 0 || --refCount == 0;
    lock.leave();
    if (last) unlinkLive(this);
  }
  if (last) zorDelete(this);
}

void zorThreadLocalForgetAll() {
  zorLockGuard guard(gLiveLock);
  gLive = nullptr;
}
