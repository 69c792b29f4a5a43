// Engine threads through the DLL: creation and destruction on several
// operating-system threads, refusal of null, foreign and deleted threads,
// the information records, the command line, suspend data and host errors.
#include <gtest/gtest.h>
#include <string.h>
#include <atomic>
#include <thread>
#include <vector>
#include "zor.h"

namespace {

// Gives each test an instance of its own. Tests may leave their threads alive, because TearDown
// expects ZorTerminate to succeed with them still attached.
class Threads : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&inst, nullptr), 0); }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  // Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed
  // creation the test therefore carries on with whatever t holds, null if the call left it alone.
  zorThread *make(int16_t longs = 0) {
    zorThread *t = nullptr;
    EXPECT_EQ(ZorCreateThreadEx(inst, &t, longs), 0);
    return t;
  }
  zorContext *ctx(zorThread *t) {
    zorContext *c = nullptr;
    EXPECT_EQ(ZorGetThreadContext(t, &c), 0);
    return c;
  }
  zorInstance *inst = nullptr;
};

// Atomic because the workers create threads concurrently and the callback may run on any of them.
std::atomic<int> gCreated{0};
int16_t ZORCALLBACK countCreated(int16_t list, zorContext *) {
  if (list == ZOR_CBLIST_THREAD_CREATED) ++gCreated;
  return 0;
}

// Runs in two rounds: six workers create 20 threads each and tag them, then six new workers check
// the tags and kill half. Workers count failures in an atomic, and the main thread asserts on the
// total after joining.
TEST_F(Threads, CreatedAndKilledOnSeveralOsThreads) {
  zorCallbackRecord rec = {ZOR_CBLIST_THREAD_CREATED, (void *)countCreated};
  // Registered before any worker starts, so all 120 creations are counted.
  ASSERT_EQ(ZorRegisterCallbacks(inst, 1, &rec), 0);
  gCreated = 0;
  constexpr int kWorkers = 6, kPerWorker = 20;
  // Sized up front so the workers never cause a reallocation.
  std::vector<zorThread *> made(kWorkers * kPerWorker);
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kPerWorker; ++i) {
        zorThread *t = nullptr;
        if (ZorCreateThreadEx(inst, &t, 2) != 0 || !t) { ++failures; continue; }
        // The thread was created with two longs, so index 1 is the last one. The value encodes the
        // owner: worker 2, thread 3 stores 2003.
        if (ZorSetThreadLong(t, 1, (uint32_t)(w * 1000 + i)) != 0) ++failures;
        if (ZorSetClientThreadData(t, (uint32_t)w) != 0) ++failures;
        // Slots of different workers never overlap (worker 2, thread 3 writes slot 43), so the
        // vector needs no lock.
        made[w * kPerWorker + i] = t;
      }
    });
  for (auto &w : workers) w.join();
  // Fatal, because a failed creation leaves a null slot that the second round would use.
  ASSERT_EQ(failures.load(), 0);
  EXPECT_EQ(gCreated.load(), kWorkers * kPerWorker);

  // Each thread keeps its own longs; kill them from other OS threads than
  // the ones that made them, half of them, and leave the rest to
  // ZorTerminate.
  workers.clear();
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      // Each worker takes its neighbour's block, the last wrapping round to block 0, so no two
      // workers touch the same thread.
      int victim = (w + 1) % kWorkers;
      for (int i = 0; i < kPerWorker; ++i) {
        zorThread *t = made[victim * kPerWorker + i];
        // 99 lies outside the worker numbers 0 to 5, so an output that was never written is
        // counted as a failure.
        uint32_t v = 0, client = 99;
        if (ZorGetThreadLong(t, 1, &v) != 0 || v != (uint32_t)(victim * 1000 + i)) ++failures;
        if (ZorGetClientThreadData(t, &client) != 0 || client != (uint32_t)victim) ++failures;
        // Done after the reads above, since a killed thread refuses them. Even positions go, 60 of
        // the 120 threads.
        if (i % 2 == 0 && ZorKillThread(t) != 0) ++failures;
      }
    });
  for (auto &w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  // Blocks hold an even number of threads, so the even indexes of the whole vector are exactly the
  // killed ones.
  for (int i = 0; i < kWorkers * kPerWorker; i += 2)
    EXPECT_EQ(ZorThreadHalt(made[i]), ZOR_ERR_INVALID_THREAD) << "killed thread still answers";
}

// Passes three kinds of bad handle through the thread calls. Outputs and arguments are often null
// or dummies, since the handle has to be refused first.
TEST_F(Threads, NullForeignAndKilledThreadsAreRefused) {
  zorThread *killed = make();
  ASSERT_EQ(ZorKillThread(killed), 0);
  char foreign[512];
  // Readable memory with a fixed non-zero pattern that was never a thread.
  memset(foreign, 0x5A, sizeof foreign);
  zorThread *bad[] = {nullptr, reinterpret_cast<zorThread *>(foreign), killed};
  for (zorThread *t : bad) {
    char buf[32];
    void *p = nullptr;
    zorContext *c = nullptr;
    uint32_t v = 0;
    EXPECT_EQ(ZorGetThreadInfo(t, buf, sizeof buf), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetErrorInfo(t, buf, sizeof buf), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorResumeThread(t, 0), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorCallProc(t, 0x10001, 0, nullptr), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorThreadSuspend(t), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorThreadHalt(t), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorKillThread(t), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorSetHwndParent(t, nullptr), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetHwndParent(t, &p), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetThreadContext(t, &c), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorThreadError(t, 5), ZOR_ERR_INVALID_THREAD);
    // This call returns a pointer, so refusal shows as null instead of a status.
    EXPECT_EQ(ZorThreadAllocMem(t, 16), nullptr);
    EXPECT_EQ(ZorSetCommandLine(t, "x"), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetThreadLong(t, 0, &v), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetClientThreadData(t, &v), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorSetThreadStateCallBack(t, nullptr, 0, nullptr), ZOR_ERR_INVALID_THREAD);
    // The suspend calls take a context, so the bad handle is cast to one.
    EXPECT_EQ(ZorGetSuspend(reinterpret_cast<zorContext *>(t), nullptr), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorPushSuspendData(reinterpret_cast<zorContext *>(t), nullptr, nullptr),
              ZOR_ERR_INVALID_THREAD);
  }
  // The instance's own context is no thread's.
  EXPECT_EQ(ZorGetSuspend(reinterpret_cast<zorContext *>(inst), nullptr), ZOR_ERR_INVALID_THREAD);
}

TEST_F(Threads, ThreadInfoCopiesTheSizeAsked) {
  zorThread *t = make();
  zorThreadInfo info;
  // The non-zero fill makes the zero and null fields below proof that the call wrote them.
  memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(ZorGetThreadInfo(t, &info, sizeof info), 0);
  EXPECT_EQ(info.module, 0u);
  EXPECT_EQ(info.state, ZOR_THREAD_IDLE);
  EXPECT_EQ(info.callDepth, 0);
  EXPECT_EQ(info.calledThread, nullptr);

  unsigned char buf[40];
  // Covers nothing, part of the record, the whole 28-byte record, and more than the record holds.
  for (uint16_t size : {uint16_t(0), uint16_t(10), uint16_t(28), uint16_t(40)}) {
    memset(buf, 0xAB, sizeof buf);
    ASSERT_EQ(ZorGetThreadInfo(t, buf, size), 0);
    // A larger request is capped at the record: size 10 must change bytes 0 to 9 and leave 10 to
    // 39 at 0xAB, while size 40 changes 28 bytes. The check relies on no copied byte being 0xAB
    // itself.
    size_t copied = size < 28 ? size : 28;
    for (size_t i = 0; i < sizeof buf; ++i)
      EXPECT_EQ(buf[i] == 0xAB, i >= copied) << "size " << size << " byte " << i;
  }
}

TEST_F(Threads, ErrorInfoOfAnIdleThreadIsRefused) {
  zorThread *t = make();
  zorErrorInfo e;
  EXPECT_EQ(ZorGetErrorInfo(t, &e, sizeof e), ZOR_ERR_THREAD_NO_ERROR_INFO);
}

TEST_F(Threads, CommandLineIsCopiedAndTruncated) {
  zorThread *t = make();
  ASSERT_EQ(ZorSetCommandLine(t, "alpha beta"), 0);
  char buf[100];
  ASSERT_EQ(ZorGetCommandLine(t, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "alpha beta");
  // Room for two characters and the terminator. Truncation still returns 0, so a caller can't
  // detect it from the status.
  char small[3] = {'x', 'x', 'x'};
  ASSERT_EQ(ZorGetCommandLine(t, small, sizeof small), 0);
  EXPECT_STREQ(small, "al");
  // Null is accepted and leaves an empty command line.
  ASSERT_EQ(ZorSetCommandLine(t, nullptr), 0);
  ASSERT_EQ(ZorGetCommandLine(t, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

// The pushed addresses come back last in, first out, and an empty stack gives an error both before
// the first push and after the last pop.
TEST_F(Threads, SuspendDataIsAStack) {
  zorThread *t = make();
  zorContext *c = ctx(t);
  void *out = nullptr;
  EXPECT_EQ(ZorPopSuspendData(c, &out), ZOR_ERR_SUSPEND_DATA_EMPTY);
  int a = 1, b = 2;
  ASSERT_EQ(ZorPushSuspendData(c, &a, nullptr), 0);
  ASSERT_EQ(ZorPushSuspendData(c, &b, nullptr), 0);
  ASSERT_EQ(ZorPopSuspendData(c, &out), 0);
  EXPECT_EQ(out, &b);
  ASSERT_EQ(ZorPopSuspendData(c, &out), 0);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(ZorPopSuspendData(c, &out), ZOR_ERR_SUSPEND_DATA_EMPTY);
}

struct StateCall {
  uint16_t code;
  zorContext *context;
  uint32_t user;
};
// Global because the callback is a plain function without captures. It outlives a test, so a test
// using it must clear it first.
std::vector<StateCall> gStateCalls;
int16_t ZORCALLBACK recordState(uint16_t code, zorContext *context, uint32_t user) {
  gStateCalls.push_back({code, context, user});
  // 17 is an arbitrary non-zero answer that can be recognised when ZorThreadSuspend passes it
  // back.
  return code == ZOR_TSTATE_SUSPEND_REQUESTED ? 17 : 0;
}

TEST_F(Threads, SuspendRequestSetsTheBitAndTellsTheHost) {
  zorThread *t = make();
  zorContext *c = ctx(t);
  gStateCalls.clear();
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint16_t pending = 1;
  ASSERT_EQ(ZorSetThreadStateCallBack(t, recordState, 0xC0FFEE, &pending), 0);
  EXPECT_EQ(pending, 0);
  zorThreadStateCallBack cb = nullptr;
  uint32_t user = 0;
  ASSERT_EQ(ZorGetThreadStateCallBack(t, &cb, &user), 0);
  EXPECT_EQ(cb, recordState);
  EXPECT_EQ(user, 0xC0FFEEu);

  EXPECT_EQ(ZorThreadSuspend(t), 17) << "the callback's answer is returned";
  ASSERT_EQ(gStateCalls.size(), 1u);
  EXPECT_EQ(gStateCalls[0].code, ZOR_TSTATE_SUSPEND_REQUESTED);
  EXPECT_EQ(gStateCalls[0].context, c);
  EXPECT_EQ(gStateCalls[0].user, 0xC0FFEEu);
  uint16_t s = 0;
  ASSERT_EQ(ZorGetSuspend(c, &s), 0);
  EXPECT_EQ(s, ZOR_SUSPEND_REQUESTED);
  ASSERT_EQ(ZorClrResuming(c), 0);
  ASSERT_EQ(ZorGetSuspend(c, &s), 0);
  EXPECT_EQ(s, ZOR_SUSPEND_REQUESTED) << "only the resuming bit is cleared";
}

// Halting an idle thread succeeds, whereas resuming it or calling into a module that was never
// loaded is an error.
TEST_F(Threads, IdleThreadRefusesResumeAndHasNoModuleToCall) {
  zorThread *t = make();
  EXPECT_EQ(ZorResumeThread(t, 0), ZOR_ERR_THREAD_NOT_SUSPENDED);
  EXPECT_EQ(ZorThreadHalt(t), 0);
  void *args[1] = {nullptr};
  EXPECT_EQ(ZorCallProc(t, 0x00010001, 0, args), ZOR_ERR_THREAD_BAD_MODULE);
  zorThreadInfo info;
  ASSERT_EQ(ZorGetThreadInfo(t, &info, sizeof info), 0);
  EXPECT_EQ(info.state, ZOR_THREAD_IDLE) << "a refused call leaves the thread idle";
}

// The error number set through the thread is read back through its context.
TEST_F(Threads, HostErrorIsPendingInTheContext) {
  zorThread *t = make();
  zorContext *c = ctx(t);
  ASSERT_EQ(ZorThreadError(t, 5), 0);
  uint16_t n = 0;
  ASSERT_EQ(ZorContext(c, ZOR_CTX_GET_ERROR, &n), 0);
  EXPECT_EQ(n, 5);
  zorThread *cur = nullptr;
  ASSERT_EQ(ZorGetCurrentThread(&cur), 0);
  EXPECT_EQ(cur, t) << "ZorThreadError makes the thread current";
  zorInstance *ci = nullptr;
  ASSERT_EQ(ZorGetCurrentInstance(&ci), 0);
  EXPECT_EQ(ci, inst);
}

TEST_F(Threads, ImmediateHostErrorFromAnotherOsThreadIsPostedNotRaised) {
  ASSERT_EQ(ZorSetInstanceFlags(inst, ZOR_IF_THREAD_ERROR_NOW), 0);
  zorThread *t = make();
  // Starts at -1 so that 0 can only come from the call on the other thread. The join must come
  // before st is read.
  int16_t st = -1;
  std::thread other([&] { st = ZorThreadError(t, 9); });
  other.join();  // a raise without a handler would have ended the process
  EXPECT_EQ(st, 0);
  uint16_t n = 0;
  ASSERT_EQ(ZorContext(ctx(t), ZOR_CTX_GET_ERROR, &n), 0);
  EXPECT_EQ(n, 9);
}

TEST_F(Threads, AllocMemComesFromTheInstanceHeap) {
  zorThread *t = make();
  void *p = ZorThreadAllocMem(t, 64);
  ASSERT_NE(p, nullptr);
  zorHeap *heap = nullptr;
  // Asks which heap the block belongs to, which is then compared with the instance's own.
  ZorQueryHeap(p, &heap);
  EXPECT_EQ(heap, ZorGetInstanceHeap(reinterpret_cast<zorObject *>(inst)));
  // A thread's context resolves to the same heap as its instance.
  EXPECT_EQ(ZorGetInstanceHeap(reinterpret_cast<zorObject *>(ctx(t))),
            ZorGetInstanceHeap(reinterpret_cast<zorObject *>(inst)));
  // Freed before TearDown ends the instance whose heap holds it.
  ZorFreeMem(p);
}

// The kill runs on another OS thread, yet the current thread recorded on this one must be dropped
// as well.
TEST_F(Threads, AThreadKilledElsewhereIsNoLongerCurrent) {
  zorThread *t = make();
  ASSERT_EQ(ZorThreadError(t, 5), 0);  // makes it current here
  int16_t st = -1;
  std::thread other([&] { st = ZorKillThread(t); });
  other.join();
  ASSERT_EQ(st, 0);
  // A non-null dummy, so the null expected below shows that the failing call still writes its
  // output.
  zorThread *cur = reinterpret_cast<zorThread *>(1);
  EXPECT_EQ(ZorGetCurrentThread(&cur), ZOR_ERR_INVALID_THREAD);
  EXPECT_EQ(cur, nullptr);
}

// Stands outside the fixture because it calls ZorTerminate itself, and TearDown would terminate
// the instance a second time.
TEST(ThreadTermination, TerminateDestroysIdleThreads) {
  zorInstance *inst = nullptr;
  ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
  zorThread *a = nullptr, *b = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &a), 0);
  ASSERT_EQ(ZorCreateThread(inst, &b), 0);
  // Makes b current on this OS thread, which sets up the last check.
  ASSERT_EQ(ZorThreadError(b, 5), 0);
  EXPECT_EQ(ZorTerminate(inst), 0);
  EXPECT_EQ(ZorThreadHalt(a), ZOR_ERR_INVALID_THREAD);
  EXPECT_EQ(ZorThreadHalt(b), ZOR_ERR_INVALID_THREAD);
  zorThread *cur = reinterpret_cast<zorThread *>(1);
  EXPECT_EQ(ZorGetCurrentThread(&cur), ZOR_ERR_INVALID_THREAD) << "no dangling current thread";
}

}  // namespace
