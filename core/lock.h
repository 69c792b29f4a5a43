// Recursive locks that know their owner, ordered sets of locks taken together
// in ascending address order, and the per-operating-system-thread record
// found through the engine's thread-local-storage slot.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"

class zorAllocCtx;

// A recursive lock: critical section, owner thread id (0 when free) and the
// holder's recursion depth. Entered and left inline on every hot path.
class zorLock {
public:
  zorLock() { InitializeCriticalSection(&cs); }
  ~zorLock() { DeleteCriticalSection(&cs); }
  zorLock(const zorLock &) = delete;
  zorLock &operator=(const zorLock &) = delete;

  // Only the holder ever writes owner, so comparing it with our own id
  // without the critical section is safe: it can equal our id only if we
  // set it ourselves.
  void enter(DWORD threadId) {
    if (__atomic_load_n(&owner, __ATOMIC_RELAXED) == threadId) {
      ++depth;
      return;
    }
    EnterCriticalSection(&cs);
    __atomic_store_n(&owner, threadId, __ATOMIC_RELAXED);
    depth = 1;
  }
  void enter() { enter(GetCurrentThreadId()); }
  // Leaving a lock that is not held does nothing.
  void leave() {
    if (depth == 0) return;
    if (--depth == 0) {
      __atomic_store_n(&owner, 0, __ATOMIC_RELAXED);
      LeaveCriticalSection(&cs);
    }
  }
  bool ownedBy(DWORD threadId) const { return __atomic_load_n(&owner, __ATOMIC_RELAXED) == threadId; }
  bool ownedByCaller() const { return ownedBy(GetCurrentThreadId()); }

  CRITICAL_SECTION cs;
  DWORD owner = 0;
  uint16_t depth = 0;
};

// Holds a lock for the life of a scope.
class zorLockGuard {
public:
  explicit zorLockGuard(zorLock &l) : lock_(l) { lock_.enter(); }
  ~zorLockGuard() { lock_.leave(); }
  zorLockGuard(const zorLockGuard &) = delete;
  zorLockGuard &operator=(const zorLockGuard &) = delete;

private:
  zorLock &lock_;
};

// One saved state of a lock set (pushState / popState).
struct zorLockSavedState {
  zorLockSavedState *next;  // older node
  zorLock **locks;          // copy of the lock array
  int16_t count;
  int16_t capacity;
  uint8_t wasHeld;
};

// Locks held together, kept sorted by ascending address so that every thread
// takes them in the same global order. A set belongs to one operating-system
// thread and is not guarded itself.
class zorLockSet {
public:
  // Arrays and saved states come from the owner's heap (the DLL-global heap
  // when no owner is given).
  explicit zorLockSet(zorAllocCtx *owner = nullptr);
  ~zorLockSet();
  zorLockSet(const zorLockSet &) = delete;
  zorLockSet &operator=(const zorLockSet &) = delete;

  // Releases the set, then inserts the lock in address order (a lock already
  // present is inserted again). 7 when the array cannot grow; the set is then
  // unchanged.
  zorStatus add(zorLock *lock);
  // Enters every lock, lowest address first, for the given thread id; at once
  // when all are held already. Returns the count.
  int acquireAll(DWORD threadId);
  // Leaves every held lock, highest address first.
  void releaseAll();
  // Takes one or two further locks (recorded in extra, lower address first)
  // while the set's own locks may be held, keeping ascending address order.
  void acquireWith(zorLock *a, zorLock *b, DWORD threadId);
  // Leaves the extra locks and clears both slots.
  void releaseExtra();
  // Releases the set and saves its locks and whether it was held. 7 when out
  // of memory (nothing pushed).
  zorStatus pushState();
  // Releases the set, restores the newest saved state and re-takes it for the
  // calling thread when it was held then. Nothing is restored when no state
  // was saved.
  void popState();

  int16_t count = 0;  // locks in the set
  int16_t held = 0;   // of them currently taken by this set
  zorLock **locks = nullptr;
  int16_t capacity = 0;
  zorLockSavedState *saved = nullptr;
  zorAllocCtx *owner = nullptr;
  zorLock *extra[2] = {nullptr, nullptr};
};

// The per-operating-system-thread record: the lock set of the variable locks
// held by script code running on that thread, and the dialog focus hook.
// Engine threads hold references on the record of the thread that made them.
// Records live in the DLL-global heap, so they outlive any instance.
class zorThreadLocal {
public:
  explicit zorThreadLocal(zorAllocCtx *owner);
  ~zorThreadLocal();
  zorThreadLocal(const zorThreadLocal &) = delete;
  zorThreadLocal &operator=(const zorThreadLocal &) = delete;

  // The calling operating-system thread's record, or null when it has none.
  static zorThreadLocal *current();
  // The calling thread's record with one more reference, made when missing;
  // null when out of memory. Pair with release().
  static zorThreadLocal *obtain();

  void addRef();
  // Drops a reference; the last one frees the record. May be called from any
  // operating-system thread.
  void release();

  zorLockSet lockSet;
  uint32_t refCount = 0;
  zorLock lock;
  uint16_t hookUseCount = 0;  // dialog focus hook
  HHOOK focusHook = nullptr;

  // Bookkeeping: the thread the record belongs to, and the list of live
  // records by which a thread tells its own live record from a stale slot.
  DWORD osThreadId = 0;
  zorThreadLocal *nextLive = nullptr;
};

// Forgets every live record (library detach: their memory goes with the
// DLL-global heap).
void zorThreadLocalForgetAll();
