// Engine-thread internals: halting suspended threads with suspend data,
// refusing to kill a running thread, instance termination over busy
// threads, the operand stack, raising without a handler, the error
// mappings, floating-point signals and the yield schedule.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>
#include "callbacks.h"
#include "errors.h"
#include "instance.h"
#include "lock.h"
#include "process.h"
#include "thread.h"
#include "threaderr.h"
#include "sehframe.h"

namespace {

// Gives a test a fresh instance with one thread in it and takes both down afterwards through
// ZorTerminate, which has to answer 0. A test that sets the thread to ZOR_THREAD_RUNNING by hand
// must therefore put it back to idle before it ends, because a running thread makes termination
// fail. The module hooks are global, so they are saved and restored around the test and can be
// replaced freely inside it.
class ThreadInternals : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before the first assertion, since TearDown also runs after a failed SetUp and would
    // otherwise write an empty hook table back.
    savedHooks = zorThreadModules;
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  }
  void TearDown() override {
    zorThreadModules = savedHooks;
    // Null when ZorInitiate failed or when the test terminated the instance itself.
    if (inst) {
      EXPECT_EQ(ZorTerminate(inst), 0);
    }
  }
  zorInstance *inst = nullptr;
  zorThread *t = nullptr;
  zorThreadModuleHooks savedHooks = {};
};

TEST_F(ThreadInternals, ConstructionAnswersAsTheThread) {
  EXPECT_EQ(t->signature, ZOR_THREAD_SIGNATURE);
  EXPECT_EQ(t->getThread(), t);
  EXPECT_EQ(t->getRunThread(), t);
  EXPECT_EQ(t->getExecThread(), t);
  EXPECT_EQ(t->getInstance(), inst);
  EXPECT_EQ(t->getCurrentInstance(), inst);
  EXPECT_EQ(t->getHeap(), inst->heapOwner);
  EXPECT_EQ(t->getErrorSink(), static_cast<zorErrorSink *>(t));
  EXPECT_EQ(t->getContext(), static_cast<zorContext *>(t));
  EXPECT_EQ(t->getCompiler(), nullptr);
  uint32_t owner = 0;
  ASSERT_EQ(t->getLong(ZOR_TLONG_OWNER, &owner), 0);
  // The owner long has 32 bits, so the pointer is cut to its low 32 bits before the comparison.
  EXPECT_EQ(owner, (uint32_t)(uintptr_t)inst);
  EXPECT_EQ(t->getLong(-4, &owner), ZOR_ERR_LONG_INDEX) << "three private longs";
  EXPECT_EQ(t->threadLocal, zorThreadLocal::current());
  EXPECT_EQ(inst->threads, t);
  // Queries a thread without a running procedure cannot answer.
  zorModuleHandle m;
  zorDataType dt;
  uint32_t v;
  uint16_t off;
  EXPECT_EQ(t->getModule(&m), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(t->getObjectType(&dt), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(t->getObjectClassValue(&v), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(t->getCodeOffset(&off), ZOR_ERR_CTX_NOT_AVAILABLE);
  // A class id is enough for getObjectType to answer without a running procedure. The id goes in
  // the high word: 12 << 16 is 0x000C0000, and with 0x2008 the result is 0x000C2008.
  t->methodClassId = 12;
  ASSERT_EQ(t->getObjectType(&dt), 0);
  EXPECT_EQ(dt, (12u << 16) | 0x2008u);
}

std::vector<std::string> gHalt;
int16_t gRefuse = 0;
// Logs the name it is offered, then accepts with 0. When gRefuse is nonzero the node named "b"
// answers with that value instead, and ZorThreadHalt passes it on as its own result.
int16_t ZORCALLBACK haltData(zorContext *, void *data) {
  const char *name = static_cast<const char *>(data);
  gHalt.push_back(name);
  return (gRefuse && strcmp(name, "b") == 0) ? gRefuse : 0;
}

TEST_F(ThreadInternals, HaltOffersSuspendDataOldestFirstAndStopsWhenRefused) {
  zorContext *c = t->getContext();
  static const char a[] = "a", b[] = "b", cc[] = "c";
  ASSERT_EQ(ZorPushSuspendData(c, (void *)a, haltData), 0);
  ASSERT_EQ(ZorPushSuspendData(c, (void *)b, haltData), 0);
  ASSERT_EQ(ZorPushSuspendData(c, (void *)cc, haltData), 0);
  t->state = ZOR_THREAD_SUSPENDED;

  gHalt.clear();
  gRefuse = 5;
  EXPECT_EQ(ZorThreadHalt(t), 5);
  // "a" was accepted and is gone, "b" answered 5 and ended the walk, and "c" was not asked. The
  // next halt therefore starts at "b".
  EXPECT_EQ(gHalt, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t->state, ZOR_THREAD_SUSPENDED) << "a refused halt keeps the thread suspended";
  void *top = nullptr;
  ASSERT_EQ(ZorPopSuspendData(c, &top), 0);
  EXPECT_EQ(top, (void *)cc) << "the remaining nodes stay newest first";
  // Puts the popped node back on top, so the second halt finds the same two nodes that the refused
  // one left behind.
  ASSERT_EQ(ZorPushSuspendData(c, (void *)cc, haltData), 0);

  gHalt.clear();
  gRefuse = 0;
  EXPECT_EQ(ZorThreadHalt(t), 0);
  EXPECT_EQ(gHalt, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(t->state, ZOR_THREAD_IDLE);
  EXPECT_EQ(ZorPopSuspendData(c, &top), ZOR_ERR_SUSPEND_STACK_EMPTY);
}

std::vector<uint16_t> gStates;
int16_t ZORCALLBACK stateRecorder(uint16_t code, zorContext *, uint32_t) {
  gStates.push_back(code);
  return 0;
}

TEST_F(ThreadInternals, KillingARunningThreadIsRefusedAndRequestsItsStop) {
  // The recorder's list is a global that outlives a test, so it is emptied before the callback is
  // installed.
  gStates.clear();
  ASSERT_EQ(ZorSetThreadStateCallBack(t, stateRecorder, 0, nullptr), 0);
  t->state = ZOR_THREAD_RUNNING;  // as while the interpreter runs it elsewhere
  // The refusal still has an effect: the thread stays live and linked to its instance, but a stop
  // record of priority 0x7F00 is now pending on it and the state callback has been told.
  EXPECT_EQ(ZorKillThread(t), ZOR_ERR_THREAD_RUNS);
  EXPECT_TRUE(zorIsLiveThread(t));
  EXPECT_EQ(inst->threads, t);
  EXPECT_EQ((int16_t)t->errorNumber, ZOR_ERR_STOPPED);
  EXPECT_EQ(t->priority, 0x7F00);
  EXPECT_EQ(gStates, (std::vector<uint16_t>{ZOR_TSTATE_HALT_STORED}));
  // A second halt stores a record of the same priority, which is accepted.
  EXPECT_EQ(ZorThreadHalt(t), 0);
  // Once the run ended the thread can go.
  t->state = ZOR_THREAD_IDLE;
  // From here t points to a thread that no longer exists. Only its address may be used, as the
  // liveness check below does, and TearDown works from inst alone.
  EXPECT_EQ(ZorKillThread(t), 0);
  EXPECT_FALSE(zorIsLiveThread(t));
  EXPECT_EQ(inst->threads, nullptr);
}

TEST_F(ThreadInternals, RunStepThatCannotStartLeavesTheThreadToHalt) {
  // A module layer stand-in: every handle names a procedure of no
  // parameters returning Long, but no module is loaded, so the interpreter
  // cannot fetch the module's data and refuses.
  zorThreadModules.prepareCall = [](zorThread *th, zorModuleHandle, uint16_t, void *,
                                    zorDataType *types, int16_t) -> int16_t {
    // Static because the thread keeps the address in codeBase after the hook has returned.
    static uint8_t code[16];
    th->codeBase = code;
    types[0] = 0x81;
    return 0;
  };
  int32_t result = 42;
  // With no parameters, the array carries just the address for the Long result.
  void *args[] = {&result};
  EXPECT_EQ(ZorCallProc(t, 0x00010001, 0, args), ZOR_ERR_MODULE_NOT_LOADED);
  EXPECT_EQ(t->state, ZOR_THREAD_SUSPENDED) << "an unfinished run leaves the thread suspended";
  // The failed first call left the thread suspended, so a new call is turned away as busy until
  // ZorThreadHalt brings it back to idle.
  EXPECT_EQ(ZorCallProc(t, 0x00010001, 0, args), ZOR_ERR_THREAD_BUSY);
  zorErrorInfo e;
  EXPECT_EQ(ZorGetErrorInfo(t, &e, sizeof e), 0);
  EXPECT_EQ(ZorThreadHalt(t), 0);
  EXPECT_EQ(t->state, ZOR_THREAD_IDLE);
  EXPECT_EQ(t->sp, t->stackBase) << "the halt dropped what the call pushed";
  EXPECT_EQ(ZorResumeThread(t, 0), ZOR_ERR_THREAD_NOT_SUSPENDED);
}

TEST_F(ThreadInternals, ResumeRunsTheSuspendedThreadAgainWithTheResumingBit) {
  // A lambda without captures can reach only static or global variables, hence the static counter.
  // It is reset separately because its value survives when the test is repeated in the same
  // process.
  static int reloads;
  reloads = 0;
  zorThreadModules.reloadCode = [](zorThread *) -> zorStatus {
    ++reloads;
    return 0;
  };
  t->state = ZOR_THREAD_SUSPENDED;
  t->lastError.number = 11;
  t->lastError.line = 30;
  ASSERT_EQ(ZorThreadSuspend(t), 0);
  // The code is reloaded first and the interpreter entered second. The reload succeeds and is
  // counted once, then the run fails for want of a module, which is why the resuming bit and the
  // value 2 are already set.
  EXPECT_EQ(ZorResumeThread(t, 2), ZOR_ERR_MODULE_NOT_LOADED);  // no module behind it
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(t->suspendState, ZOR_SUSPEND_RESUMING) << "the request became the resuming bit";
  EXPECT_EQ(t->resumeValue, 2);
  EXPECT_EQ(t->lastError.line, 0) << "a resume in state 2 clears the last error";
  EXPECT_EQ(t->state, ZOR_THREAD_SUSPENDED);
  // A reload that fails is the resume's answer; the thread stays as it was.
  zorThreadModules.reloadCode = [](zorThread *) -> zorStatus { return -1085; };
  EXPECT_EQ(ZorResumeThread(t, 0), -1085);
  EXPECT_EQ(ZorThreadHalt(t), 0);
  EXPECT_EQ(t->suspendState, 0);
}

TEST_F(ThreadInternals, SuspensionInsideACallOutEndsInTheNestedState) {
  static int releases;
  releases = 0;
  zorThreadModules.releaseCode = [](zorThread *) { ++releases; };
  // STATEMENT_B 3, then STATEMENT_W 0x0102.
  static uint8_t code[] = {6, 0, 3, 0, 7, 0, 0x02, 0x01, 0, 0};
  t->codeBase = code;
  t->statementOffset = 4;
  t->state = ZOR_THREAD_RUNNING;
  t->yieldCountdown = 9;
  ASSERT_EQ(t->setErrorText("old"), 0);
  t->lastError.text[0] = 'x';
  // Set by hand so that the check below can show suspendInCall clearing it; the countdown of 9
  // likewise has to move from the thread to the instance.
  zorSetInInterpreter(true);
  t->suspendInCall();
  EXPECT_EQ(t->state, ZOR_THREAD_SUSPENDED_NESTED);
  EXPECT_EQ(t->relativeLine, 0x0102);
  EXPECT_EQ(t->lastError.text[0], 0);
  EXPECT_FALSE(zorInInterpreter());
  EXPECT_EQ(inst->yieldCountdown, 9);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(zorOsThread().thread, t);
  t->statementOffset = 0;
  t->suspendInCall();
  EXPECT_EQ(t->relativeLine, 3);
  EXPECT_EQ(ZorThreadHalt(t), 0);
  // suspendInCall made t the current thread of this OS thread. The entry is dropped so that it
  // does not outlast the thread, which TearDown ends.
  zorForgetCurrent(t);
}

// Three nested locks shrink to one, so a single unlock releases the lock completely. When the
// caller holds no lock, collapseLock acquires it, so the result is one level either way.
TEST_F(ThreadInternals, CollapseLockLeavesExactlyOneLevel) {
  t->lock();
  t->lock();
  t->lock();
  t->collapseLock();
  EXPECT_EQ(t->threadLock.depth, 1);
  t->unlock();
  EXPECT_FALSE(t->threadLock.ownedByCaller());
  t->collapseLock();  // not held: taken once
  EXPECT_TRUE(t->threadLock.ownedByCaller());
  EXPECT_EQ(t->threadLock.depth, 1);
  t->unlock();
}

TEST_F(ThreadInternals, ErrorInfoReportsTheLastErrorWithItsText) {
  t->state = ZOR_THREAD_SUSPENDED;
  t->lastError.module = 0x00020003;
  t->lastError.procIndex = 4;
  t->lastError.line = 17;
  t->lastError.number = 11;
  unsigned char buf[20];
  // The buffer is longer than the record and filled with a marker, so a byte still holding 0xCC
  // proves that the copy stopped before it.
  memset(buf, 0xCC, sizeof buf);
  ASSERT_EQ(ZorGetErrorInfo(t, buf, sizeof buf), 0);
  zorErrorInfo e;
  memcpy(&e, buf, sizeof e);
  EXPECT_EQ(e.module, 0x00020003u);
  EXPECT_EQ(e.procIndex, 4);
  EXPECT_EQ(e.line, 17);
  EXPECT_EQ(e.number, 11);
  EXPECT_STREQ(e.text, "Division by zero") << "an empty text is filled from the messages";
  EXPECT_EQ(buf[14], 0xCC) << "14 bytes copied at most";
  t->state = ZOR_THREAD_IDLE;
}

TEST_F(ThreadInternals, TerminateHaltsASuspendedThreadThatCannotBeResumed) {
  t->state = ZOR_THREAD_SUSPENDED;
  zorThread *second = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &second), 0);
  second->state = ZOR_THREAD_SUSPENDED_NESTED;
  EXPECT_EQ(ZorTerminate(inst), 0);
  // Keeps TearDown from terminating the same instance a second time.
  inst = nullptr;
}

TEST_F(ThreadInternals, TerminateWithARunningThreadAnswers1104AndKeepsTheInstance) {
  t->state = ZOR_THREAD_RUNNING;
  EXPECT_EQ(ZorTerminate(inst), ZOR_ERR_THREAD_RUNS);
  EXPECT_TRUE(zorIsLiveInstance(inst));
  EXPECT_EQ(t->stopRequest & 1, 1);
  EXPECT_EQ(inst->yieldMode, ZOR_YIELD_MODE_COUNT);
  EXPECT_EQ(inst->yieldCountdown, 1) << "it meets the stop at its next statement";
  // Without this, the ZorTerminate in TearDown would be refused just as the one above was.
  t->state = ZOR_THREAD_IDLE;  // the run ended
}

TEST_F(ThreadInternals, OperandStackCommitsOnDemandAndRefusesPastItsReserve) {
  uint32_t first = t->stackCommitted;
  ASSERT_GT(first, 0u);
  ASSERT_TRUE(t->ensureStack(first + 100));
  // The request is covered with 255 bytes to spare and then rounded up. With an initial commit of
  // 4096, asking for 4196 needs at least 4451 bytes and so commits 8192.
  EXPECT_GE(t->stackCommitted, first + 100 + 255);
  EXPECT_EQ(t->stackCommitted % first, 0u) << "whole pages";
  // Twice the initial commit, so the pushed bytes run across the point where committed memory
  // ended at the start.
  std::vector<uint8_t> block(first * 2, 0x42);
  t->pushBytes(block.data(), (uint32_t)block.size());
  t->push32(0xDEADBEEF);
  EXPECT_EQ(t->pop32(), 0xDEADBEEFu);
  std::vector<uint8_t> back(block.size());
  t->popBytes(back.data(), (uint32_t)back.size());
  EXPECT_EQ(back, block);
  EXPECT_EQ(t->sp, t->stackBase);

  // No handler runs here: "Out of stack space" is posted to the context.
  EXPECT_FALSE(t->ensureStack(t->stackReserved + 1));
  EXPECT_EQ(t->errorNumber, ZOR_ERR_OUT_OF_STACK);
}

TEST_F(ThreadInternals, ThrowErrorWithoutHandlerPostsAndKeepsTheFirst127Characters) {
  std::string text(300, 'x');
  t->raiseErrorText(6, text.c_str());
  EXPECT_EQ(t->errorNumber, 6);
  EXPECT_EQ(strlen(t->errorText), 127u);
  EXPECT_EQ(strlen(t->lastError.text), 127u);
  EXPECT_EQ(t->raised, 1);
  // A pending halt outranks it.
  zorErrorRecord halt = {(uint16_t)ZOR_ERR_STOPPED, nullptr, 0x7F00, 0};
  ASSERT_EQ(t->storeErrorRecord(halt), 0);
  t->raiseError(9, 0);
  EXPECT_EQ((int16_t)t->errorNumber, ZOR_ERR_STOPPED);
}

TEST_F(ThreadInternals, PostErrorHandsThePendingErrorOn) {
  ASSERT_EQ(t->setErrorNumber(13, true), 0);
  ASSERT_EQ(t->setErrorText("detail"), 0);
  t->postError();
  EXPECT_STREQ(t->lastError.text, "detail");
  // Without a handler the error comes back as pending.
  EXPECT_EQ(t->errorNumber, 13);
}

TEST_F(ThreadInternals, ImmediateThreadErrorOnAnotherOsThreadOfARunningThreadIsPosted) {
  inst->flags |= ZOR_IF_THREAD_ERROR_NOW;
  t->state = ZOR_THREAD_RUNNING;
  // Recorded before the other OS thread starts. ZorThreadError then sees that its caller is not
  // the one running t, so despite the immediate flag it stores error 5 and returns 0 instead of
  // raising.
  t->runningOsThread = GetCurrentThreadId();  // the run is on this OS thread
  int16_t st = -1;
  std::thread other([&] { st = ZorThreadError(t, 5); });
  other.join();
  EXPECT_EQ(st, 0);
  EXPECT_EQ(t->errorNumber, 5);
  EXPECT_FALSE(zorCanRaise(t)) << "no interpreter handler is registered here";
  t->runningOsThread = 0;
  t->state = ZOR_THREAD_IDLE;
}

TEST_F(ThreadInternals, CurrentThreadIsKeptPerOsThread) {
  zorThread *other = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &other), 0);
  zorMakeCurrent(t);
  zorThread *seen = nullptr;
  std::thread os([&] {
    zorMakeCurrent(other);
    seen = zorOsThread().thread;
    // Clears the entry of this OS thread only; the one made for t outside stays, as the checks
    // after the join show.
    zorForgetCurrent(other);
  });
  os.join();
  EXPECT_EQ(seen, other);
  EXPECT_EQ(zorOsThread().thread, t) << "another OS thread's entry does not move ours";
  zorThread *cur = nullptr;
  ASSERT_EQ(ZorGetCurrentThread(&cur), 0);
  EXPECT_EQ(cur, t);
  zorForgetCurrent(t);
}

TEST(ThreadErrors, ExceptionCodesMapToEngineErrors) {
  zorSehErrorRecord record = {53, nullptr, 0};
  ULONG_PTR arg = (ULONG_PTR)&record;
  struct Case { uint32_t code; int32_t error; };
  const Case cases[] = {{10, 53},         {0xC000008E, 11}, {0xC0000090, 6}, {0xC0000091, 6},
                        {0xC0000093, -1009}, {0xC0000005, 0}, {0x40000000, 0}};
  for (const Case &c : cases) {
    EXCEPTION_RECORD r = {};
    r.ExceptionCode = c.code;
    // Only code 10 is marked as carrying a parameter, the address of the record, and its error 53
    // is read from there. The other codes are mapped by their value alone, with 0 for those that
    // have no engine error.
    r.NumberParameters = c.code < 0x40000000 ? 1 : 0;
    r.ExceptionInformation[0] = arg;
    EXPECT_EQ(mapExceptionToError(c.code, &r), c.error) << std::hex << c.code;
  }
}

TEST_F(ThreadInternals, ThrowErrorUnwindsToARegisteredHandlerOnTheRunningOsThread) {
  t->state = ZOR_THREAD_RUNNING;
  // Raising needs the thread to be running on the calling OS thread as well as a registered frame.
  // With both in place the raise leaves the lambda at once, and zorSehTry reports it through the
  // frame's error and text.
  t->runningOsThread = GetCurrentThreadId();
  zorSehFrame f;
  zorSehInit(&f, ZOR_SEH_ENGINE_ERRORS);
  static zorThread *raiser;
  raiser = t;
  int r = zorSehTry(&f, [](void *) -> int32_t {
    raiser->raiseErrorText(91, "gone");
    return 7;  // not reached
  }, nullptr);
  EXPECT_EQ(r, ZOR_SEH_CAUGHT);
  EXPECT_EQ(f.error, 91);
  ASSERT_NE(f.text, nullptr);
  EXPECT_STREQ(f.text, "gone");
  EXPECT_EQ(t->errorNumber, 0) << "a raised error is not also posted";
  t->runningOsThread = 0;
  t->state = ZOR_THREAD_IDLE;
}

std::vector<int16_t> gFloat;
void floatSink(int16_t e) { gFloat.push_back(e); }

TEST(ThreadErrors, FloatSignalsMapAndAreIgnoredOutsideTheInterpreter) {
  EXPECT_EQ(zorFloatSubCodeError(0x83), 11);
  EXPECT_EQ(zorFloatSubCodeError(0x85), -1009);
  EXPECT_EQ(zorFloatSubCodeError(0x84), 6);
  EXPECT_EQ(zorFloatSubCodeError(0x81), 6);
  setFloatErrorHandler(floatSink);
  gFloat.clear();
  // Sent while the in-interpreter flag is off, so the sink must stay empty. The same signal is
  // delivered once the flag is set.
  ZorFloatSignalHandler(8, 0x83);
  EXPECT_TRUE(gFloat.empty());
  zorSetInInterpreter(true);
  ZorFloatSignalHandler(8, 0x83);
  ZorFloatSignalHandler(8, 0x85);
  // Starts as true so that the expected false can only come from the other OS thread.
  bool otherSeesIt = true;
  std::thread os([&] { otherSeesIt = zorInInterpreter(); });
  os.join();
  zorSetInInterpreter(false);
  setFloatErrorHandler(nullptr);
  EXPECT_EQ(gFloat, (std::vector<int16_t>{11, -1009}));
  EXPECT_FALSE(otherSeesIt) << "the in-interpreter flag belongs to one OS thread";
}

TEST(ThreadErrors, RoundHalfEven) {
  // Exact halves go to the even neighbour, so 1.5 and 2.5 both give 2, while 2.5001 is past the
  // half and gives 3. A negative zero from -0.5 would still compare equal to 0.
  const double cases[][2] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                             {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7, 7}};
  for (const auto &c : cases) EXPECT_EQ(roundHalfEven(c[0]), c[1]) << c[0];
}

TEST(YieldSchedule, IntervalGivesModeAndCountdown) {
  zorInstance *inst = nullptr;
  ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
  struct Case { int16_t interval; uint16_t mode; uint16_t countdown; };
  // Zero turns yielding off, a negative interval counts by its magnitude (-5 gives 5), and 250
  // selects the timed mode with a countdown of 1.
  const Case cases[] = {{0, ZOR_YIELD_MODE_NONE, 0x7FFF}, {1, ZOR_YIELD_MODE_COUNT, 1},
                        {-5, ZOR_YIELD_MODE_COUNT, 5}, {250, ZOR_YIELD_MODE_TIMED, 1}};
  for (const Case &c : cases) {
    DWORD before = GetTickCount();
    zorSetYieldSchedule(inst, c.interval);
    EXPECT_EQ(inst->yieldMode, c.mode) << c.interval;
    EXPECT_EQ(inst->yieldCountdown, c.countdown) << c.interval;
    if (c.mode == ZOR_YIELD_MODE_TIMED) {
      // The tick was read before the schedule was set, so the distance cannot be below 250. The
      // upper bound leaves room for a slow machine, and unsigned subtraction keeps the result
      // right when the tick counter wraps.
      EXPECT_GE(inst->yieldDeadline - before, 250u);
      EXPECT_LE(inst->yieldDeadline - before, 1000u);
    }
  }
  // A null callback stores interval 0 and mode 1.
  ASSERT_EQ(ZorSetCallBack(inst, nullptr, 100), 0);
  EXPECT_EQ(inst->yieldInterval, 0);
  EXPECT_EQ(inst->yieldMode, ZOR_YIELD_MODE_NONE);
  EXPECT_EQ(fireCallbacks(inst, 8, inst->getContext()), ZOR_ERR_BAD_CALLBACK_LIST);
  EXPECT_EQ(fireCallbacks(inst, 4, inst->getContext()), 0);
  EXPECT_EQ(ZorTerminate(inst), 0);
}

}  // namespace
