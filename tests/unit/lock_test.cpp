// Recursive locks, ordered lock sets (including acquire-with and saved
// states) and the per-operating-system-thread records.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include "heap.h"
#include "lock.h"
#include "process.h"

namespace {

DWORD me() { return GetCurrentThreadId(); }

// Locks in ascending address order: L[0] < L[1] < ...
struct Locks {
  zorLock storage[4];
  zorLock *L[4];
  Locks() {
    for (int i = 0; i < 4; ++i) L[i] = &storage[i];
    std::sort(L, L + 4, [](zorLock *a, zorLock *b) { return (uintptr_t)a < (uintptr_t)b; });
  }
};

uint16_t depthOf(const zorLock *l) { return __atomic_load_n(&l->depth, __ATOMIC_RELAXED); }
DWORD ownerOf(const zorLock *l) { return __atomic_load_n(&l->owner, __ATOMIC_RELAXED); }

// Waits (bounded) until cond holds.
bool waitFor(const std::function<bool()> &cond) {
  for (int i = 0; i < 500; ++i) {
    if (cond()) return true;
    Sleep(10);
  }
  return cond();
}

struct LockSetFixture : ::testing::Test {
  zorAllocCtx owner{0, 0, "lock test"};
  Locks locks;
  zorLock **L = locks.L;
};

}  // namespace

TEST(Lock, RecursiveWithOwnerAndDepth) {
  zorLock l;
  EXPECT_EQ(l.owner, 0u);
  l.enter();
  l.enter();
  EXPECT_EQ(l.owner, me());
  EXPECT_EQ(l.depth, 2);
  std::atomic<bool> got{false};
  std::thread other([&] {
    l.enter();
    got = true;
    l.leave();
  });
  Sleep(50);
  EXPECT_FALSE(got.load());
  l.leave();
  EXPECT_EQ(l.depth, 1);
  EXPECT_FALSE(got.load());
  l.leave();
  other.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(l.owner, 0u);
  EXPECT_EQ(l.depth, 0);
  l.leave();  // leaving a free lock does nothing
  EXPECT_EQ(l.depth, 0);
}

TEST_F(LockSetFixture, AddKeepsAddressOrderAndReleasesTheSet) {
  zorLockSet set(&owner);
  for (int i : {2, 0, 3, 1, 2}) ASSERT_EQ(set.add(L[i]), 0);
  ASSERT_EQ(set.count, 5);
  zorLock *expected[] = {L[0], L[1], L[2], L[2], L[3]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set.locks[i], expected[i]) << i;
  EXPECT_EQ(set.acquireAll(me()), 5);
  EXPECT_EQ(set.held, 5);
  EXPECT_EQ(L[2]->depth, 2);  // a lock present twice is entered twice
  EXPECT_EQ(set.add(L[1]), 0);
  EXPECT_EQ(set.held, 0);  // add releases; the caller re-acquires
  for (zorLock *l : locks.L) EXPECT_EQ(l->owner, 0u);
}

TEST_F(LockSetFixture, ArrayGrowsByTen) {
  zorLockSet set(&owner);
  zorLock many[25];
  for (auto &l : many) ASSERT_EQ(set.add(&l), 0);
  EXPECT_EQ(set.count, 25);
  EXPECT_EQ(set.capacity, 30);
  for (int i = 1; i < 25; ++i) EXPECT_LT((uintptr_t)set.locks[i - 1], (uintptr_t)set.locks[i]);
  zorHeap *h = nullptr;
  ZorQueryHeap(set.locks, &h);
  EXPECT_EQ(h, owner.heap);
  set.acquireAll(me());
  set.releaseAll();
  for (auto &l : many) EXPECT_EQ(l.owner, 0u);
}

TEST_F(LockSetFixture, AcquireAndReleaseAreIdempotent) {
  zorLockSet set(&owner);
  set.releaseAll();  // holds nothing: nothing happens
  EXPECT_EQ(set.held, 0);
  set.add(L[0]);
  set.add(L[1]);
  set.acquireAll(me());
  EXPECT_EQ(set.acquireAll(me()), 2);  // all held: returns at once
  EXPECT_EQ(L[0]->depth, 1);
  EXPECT_EQ(L[1]->depth, 1);
  set.releaseAll();
  set.releaseAll();
  EXPECT_EQ(L[0]->owner, 0u);
  EXPECT_EQ(L[0]->depth, 0);
}

TEST_F(LockSetFixture, SavedStatesRestoreLocksAndHeldness) {
  zorLockSet set(&owner);
  set.add(L[1]);
  set.acquireAll(me());
  ASSERT_EQ(set.pushState(), 0);  // pushed while held
  EXPECT_EQ(set.held, 0);
  EXPECT_EQ(L[1]->owner, 0u);
  set.add(L[0]);
  set.add(L[3]);
  set.acquireAll(me());
  EXPECT_EQ(L[3]->owner, me());
  ASSERT_EQ(set.pushState(), 0);  // pushed while held, three locks
  set.releaseAll();
  set.add(L[2]);
  ASSERT_EQ(set.pushState(), 0);  // pushed while released, four locks

  set.add(L[2]);
  set.popState();  // released state: stays released
  EXPECT_EQ(set.count, 4);
  EXPECT_EQ(set.held, 0);
  for (zorLock *l : locks.L) EXPECT_EQ(l->owner, 0u);
  set.popState();  // held state: taken again
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(set.held, 3);
  EXPECT_EQ(L[0]->owner, me());
  EXPECT_EQ(L[2]->owner, 0u);
  set.popState();
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.locks[0], L[1]);
  EXPECT_EQ(set.held, 1);
  EXPECT_EQ(L[1]->depth, 1);
  EXPECT_EQ(L[0]->owner, 0u);
  EXPECT_EQ(set.saved, nullptr);
  set.popState();  // nothing saved: only releases
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.held, 0);
}

TEST_F(LockSetFixture, AcquireWithOnAReleasedSetTakesOnlyTheExtras) {
  zorLockSet set(&owner);
  set.add(L[0]);
  set.acquireWith(L[3], L[1], me());  // given in reverse order
  EXPECT_EQ(set.extra[0], L[1]);
  EXPECT_EQ(set.extra[1], L[3]);
  EXPECT_EQ(L[1]->owner, me());
  EXPECT_EQ(L[3]->owner, me());
  EXPECT_EQ(L[0]->owner, 0u);
  EXPECT_EQ(set.held, 0);
  set.releaseExtra();
  EXPECT_EQ(set.extra[0], nullptr);
  EXPECT_EQ(L[1]->owner, 0u);
  EXPECT_EQ(L[3]->owner, 0u);
  set.releaseExtra();  // nothing held: nothing changes
  set.acquireWith(nullptr, L[2], me());
  EXPECT_EQ(set.extra[0], L[2]);
  EXPECT_EQ(set.extra[1], nullptr);
  set.releaseExtra();
  set.acquireWith(nullptr, nullptr, me());
  EXPECT_EQ(set.extra[0], nullptr);
}

// Another thread holds the lock that acquire-with must wait for. While the
// set's thread waits, it must hold no lock above the awaited one; once the
// lock is free the final state is the set plus the extras.
struct AcquireWithCase {
  const char *name;
  std::vector<int> set;   // indexes into L, held before
  int a, b;               // acquire-with arguments (-1 none)
  int blocker;            // lock held by the other thread
  std::vector<int> freeWhileWaiting;  // locks the waiting thread must not hold
};

TEST_F(LockSetFixture, AcquireWithKeepsAscendingOrder) {
  AcquireWithCase cases[] = {
      {"below every held lock", {1, 2}, 0, -1, 0, {1, 2}},
      {"between held locks", {0, 2}, 1, -1, 1, {2}},
      {"pair around a held lock", {1, 3}, 0, 2, 2, {3}},
      {"owned first, second below a held lock", {0, 2}, 0, 1, 1, {2}},
      {"owned first, second above every held lock", {0, 1}, 0, 3, 3, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> blockerHeld{false}, release{false}, done{false};
    std::thread blocker([&] {
      L[c.blocker]->enter();
      blockerHeld = true;
      while (!release) Sleep(1);
      L[c.blocker]->leave();
    });
    EXPECT_TRUE(waitFor([&] { return blockerHeld.load(); }));

    std::atomic<DWORD> worker{0};
    std::atomic<bool> checked{false};
    zorLockSet set(&owner);
    std::thread t([&] {
      worker = me();
      for (int i : c.set) set.add(L[i]);
      set.acquireAll(me());
      set.acquireWith(c.a < 0 ? nullptr : L[c.a], c.b < 0 ? nullptr : L[c.b], me());
      done = true;
      while (!checked) Sleep(1);
      set.releaseExtra();
      set.releaseAll();
    });
    // The worker is waiting once every lock it must let go is free.
    EXPECT_TRUE(waitFor([&] {
      if (!worker) return false;
      for (int i : c.freeWhileWaiting)
        if (ownerOf(L[i]) == worker) return false;
      return true;
    })) << "a higher lock stayed held while waiting";
    Sleep(20);
    EXPECT_FALSE(done.load());
    for (int i : c.freeWhileWaiting) EXPECT_NE(ownerOf(L[i]), worker.load());
    release = true;
    blocker.join();
    EXPECT_TRUE(waitFor([&] { return done.load(); }));

    // Final state: each lock's depth is its count in the set plus the extras.
    int expect[4] = {0, 0, 0, 0};
    for (int i : c.set) ++expect[i];
    if (c.a >= 0) ++expect[c.a];
    if (c.b >= 0) ++expect[c.b];
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(depthOf(L[i]), expect[i]) << i;
      EXPECT_EQ(ownerOf(L[i]), expect[i] ? worker.load() : 0u) << i;
    }
    EXPECT_EQ(set.held, set.count);
    checked = true;
    t.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ownerOf(L[i]), 0u) << i;
  }
}

TEST_F(LockSetFixture, AcquireWithOwnedLocksOnlyDeepens) {
  zorLockSet set(&owner);
  set.add(L[0]);
  set.add(L[2]);
  set.acquireAll(me());
  set.acquireWith(L[2], nullptr, me());  // owned, nothing can wait
  EXPECT_EQ(L[2]->depth, 2);
  EXPECT_EQ(set.held, 2);
  set.releaseExtra();
  EXPECT_EQ(L[2]->depth, 1);
  set.releaseAll();
}

TEST(ThreadLocal, RecordLivesWhileEngineThreadsReferToIt) {
  ASSERT_EQ(zorThreadLocal::current(), nullptr);
  zorThreadLocal *a = zorThreadLocal::obtain();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(TlsGetValue(zorTlsIndex()), a);
  EXPECT_EQ(zorThreadLocal::current(), a);
  EXPECT_EQ(a->refCount, 1u);
  EXPECT_EQ(a->hookUseCount, 0);
  EXPECT_EQ(a->focusHook, nullptr);
  EXPECT_EQ(a->lockSet.count, 0);
  zorHeap *h = nullptr;
  ZorQueryHeap(a, &h);
  EXPECT_EQ(h, zorDllHeap());  // outlives any instance heap
  EXPECT_EQ(zorThreadLocal::obtain(), a);
  EXPECT_EQ(a->refCount, 2u);
  a->release();
  EXPECT_EQ(zorThreadLocal::current(), a);
  a->release();
  EXPECT_EQ(TlsGetValue(zorTlsIndex()), nullptr);
  EXPECT_EQ(zorThreadLocal::current(), nullptr);
  zorThreadLocal *b = zorThreadLocal::obtain();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->refCount, 1u);
  b->release();
}

TEST(ThreadLocal, ReleaseOnAnotherThreadLeavesNoDanglingSlot) {
  std::atomic<int> step{0};
  zorThreadLocal *theirs = nullptr;
  zorThreadLocal *afterwards = nullptr;
  zorThreadLocal *fresh = nullptr;
  DWORD theirId = 0;
  std::thread t([&] {
    theirs = zorThreadLocal::obtain();
    theirId = me();
    step = 1;
    while (step != 2) Sleep(1);
    afterwards = zorThreadLocal::current();
    fresh = zorThreadLocal::obtain();
    step = 3;
    while (step != 4) Sleep(1);
    fresh->release();
  });
  while (step != 1) Sleep(1);
  ASSERT_NE(theirs, nullptr);
  theirs->release();                               // the last reference, dropped here
  zorThreadLocal *mine = zorThreadLocal::obtain();  // may reuse the freed memory
  step = 2;
  while (step != 3) Sleep(1);
  EXPECT_EQ(afterwards, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, mine);
  EXPECT_EQ(fresh->osThreadId, theirId);
  EXPECT_EQ(fresh->refCount, 1u);
  step = 4;
  t.join();
  EXPECT_EQ(zorThreadLocal::current(), mine);
  mine->release();
}
