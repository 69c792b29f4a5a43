// Variable locks: the lock instructions the compiler brackets shared
// variables with, the lock list a caller hands to its callee, and the
// selector lookup FOR loops use. Every lock is taken as an extra lock of the
// running OS thread's lock set, which keeps all acquisitions in ascending
// address order, so engine threads locking overlapping sets cannot deadlock.
#include <string.h>
#include "errors.h"
#include "execute.h"
#include "heap.h"
#include "instance.h"
#include "lock.h"

zorLockSet *zorThread::runLockSet() {
  if (runRecord) return &runRecord->lockSet;
  // Entered without a run step (the host's own harnesses): the calling OS
  // thread's record, when it has one.
  zorThreadLocal *rec = zorThreadLocal::current();
  return rec ? &rec->lockSet : nullptr;
}

zorLock *zorThread::lockOfSelector(uint8_t selector) {
  switch (selector) {
  case ZOR_LOCK_NONE:
    return nullptr;
  case ZOR_LOCK_MODULEVARS:
    // The first dword of the module's data block (set up by the loader).
    return moduleData ? reinterpret_cast<zorLock *>((uintptr_t)zorReadU32(moduleData)) : nullptr;
  case ZOR_LOCK_GLOBALVARS:
    return instance ? &instance->globalVarLock : nullptr;
  default: {
    if (selector >= ZOR_LOCK_LIST_BYTES / sizeof(void *) || !callDepth || !fpRef || !*fpRef)
      return nullptr;
    auto **list = reinterpret_cast<zorLock **>((uintptr_t)zorFrameAt(*fpRef)->lockList);
    return list ? list[selector] : nullptr;
  }
  }
}

bool zorThread::lockBySelector(uint8_t selector) {
  zorLock *l = lockOfSelector(selector);
  zorLockSet *set = l ? runLockSet() : nullptr;
  if (!set) return false;
  set->acquireWith(l, nullptr, GetCurrentThreadId());
  return true;
}

void zorThread::releaseStatementLocks() {
  // The locks belong to the OS thread that runs this engine thread; no other
  // may leave them.
  if (runningOsThread && runningOsThread != GetCurrentThreadId()) return;
  zorLockSet *set = runLockSet();
  if (!set) {
    lockStatePending = 0;
    return;
  }
  if (lockStatePending) {
    set->releaseAll();
    set->popState();
    lockStatePending = 0;
  }
  set->releaseExtra();
}

namespace {

void takeExtra(zorExec &x, zorLock *a, zorLock *b) {
  if (!a && !b) return;
  if (zorLockSet *set = x.thread->runLockSet()) set->acquireWith(a, b, GetCurrentThreadId());
}

void opLockGlobalVar(zorExec &x) {
  takeExtra(x, x.thread->lockOfSelector(ZOR_LOCK_GLOBALVARS), nullptr);
}

void opLockModuleVar(zorExec &x) {
  takeExtra(x, x.thread->lockOfSelector(ZOR_LOCK_MODULEVARS), nullptr);
}

// Word n: entry n of the frame's lock list (the lock of the variable the
// caller passed as by-reference argument n); a null entry takes nothing.
void opLockParam(zorExec &x) {
  uint16_t n = rdW(x);
  if (n >= ZOR_LOCK_LIST_BYTES / sizeof(void *)) return;
  takeExtra(x, x.thread->lockOfSelector((uint8_t)n), nullptr);
}

void opLockTwo(zorExec &x) {
  uint8_t a = rdB(x);
  uint8_t b = rdB(x);
  takeExtra(x, x.thread->lockOfSelector(a), x.thread->lockOfSelector(b));
}

void opUnlock(zorExec &x) {
  if (zorLockSet *set = x.thread->runLockSet()) set->releaseExtra();
}

// Word L (the whole instruction's length), then L - 4 selector bytes in
// argument order, padded to an even length.
void opMakeLockList(zorExec &x) {
  zorThread *t = x.thread;
  uint8_t *start = x.ip - 2;
  uint16_t length = rdW(x);
  if (length < 4) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
  uint32_t selectors = length - 4u;
  const uint8_t *sel = x.ip;
  x.ip = start + ((length + 1u) & ~1u);

  auto **list = static_cast<zorLock **>(t->instance->alloc(ZOR_LOCK_LIST_BYTES));
  if (!list) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
  memset(list, 0, ZOR_LOCK_LIST_BYTES);
  uint32_t entries = ZOR_LOCK_LIST_BYTES / sizeof(void *);
  for (uint32_t i = 0; i < selectors && i < entries; ++i) list[i] = t->lockOfSelector(sel[i]);
  // A list built for a call that never came is replaced.
  if (t->pendingLockList) ZorFreeMem(t->pendingLockList);
  t->pendingLockList = reinterpret_cast<void **>(list);
}

}  // namespace

void zorRegisterLockOps(zorOpHandler *t) {
  t[ZOR_OP_LOCK_GLOBALVAR] = opLockGlobalVar;
  t[ZOR_OP_LOCK_MODULEVAR] = opLockModuleVar;
  t[ZOR_OP_LOCK_PARAM] = opLockParam;
  t[ZOR_OP_LOCK_TWO_B] = opLockTwo;
  t[ZOR_OP_UNLOCK] = opUnlock;
  t[ZOR_OP_MAKE_LOCKLIST] = opMakeLockList;
}
