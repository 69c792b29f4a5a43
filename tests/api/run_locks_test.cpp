// Variable locks between engine threads of one instance running on several
// OS threads: a host procedure that receives a global variable by reference
// holds the instance's global-variable lock for the whole call, so a second
// thread stepping a FOR loop over the same global waits; a call that its
// callee suspended takes the lock again when it runs again on resume.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "script_testing.h"
#include "zor.h"
#include "zor_register.h"

namespace {

// The host procedure Hold(x As Double) As Long: tells the test it runs,
// waits for the test's go, and on its first call may ask to suspend its own
// thread.
struct HoldState {
  HANDLE inCall = nullptr, go = nullptr;
  int calls = 0;
  bool suspendFirst = false;
  uint16_t suspendSeen[2] = {};
};
HoldState *gHold = nullptr;

int32_t ZORCALLBACK hold(double *x) {
  HoldState &h = *gHold;
  int n = h.calls++;
  zorThread *self = nullptr;
  ZorGetCurrentThread(&self);
  zorContext *ctx = nullptr;
  if (self && ZorGetThreadContext(self, &ctx) == 0 && n < 2) ZorGetSuspend(ctx, &h.suspendSeen[n]);
  if (h.suspendFirst && n == 0) {
    ZorThreadSuspend(self);
    return 0;
  }
  if (ctx) ZorClrResuming(ctx);
  SetEvent(h.inCall);
  WaitForSingleObject(h.go, 10000);
  return x ? (int32_t)*x + 7 : -1;
}

// Output goes nowhere: the two threads would print at once.
int16_t ZORCALLBACK quietIO(zorStringDescr *, zorStringDescr *, zorContext *) { return 0; }

struct Runner {
  zorThread *thread;
  std::string module;
  bool resume = false;
  int16_t status = 1;
  HANDLE handle = nullptr;
  static DWORD WINAPI main(void *p) {
    auto *r = static_cast<Runner *>(p);
    r->status = r->resume ? ZorResumeThread(r->thread, 1) : ZorRun(r->thread, r->module.c_str(), "");
    return 0;
  }
  void start() { handle = CreateThread(nullptr, 0, main, this, 0, nullptr); }
  bool finishedWithin(DWORD ms) { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }
  void close() { CloseHandle(handle); }
};

class RunLocks : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    state.inCall = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    state.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    gHold = &state;
    const zorDataType types[] = {0x81, 0x83};  // Long result, Double by reference
    ASSERT_EQ(ZorRegisterDLLProcEx(inst, ZOR_PROC_HOST_ADDRESS, "Hold\nx", 1, types,
                                   reinterpret_cast<const char *>(&hold), 0),
              0);
    ZorSetUserIOCallBackEx(inst, (void *)quietIO, ZOR_CALLBACK_FORM_CONTEXT);
    ASSERT_EQ(ZorCreateThread(inst, &holder), 0);
    ASSERT_EQ(ZorCreateThread(inst, &stepper), 0);
    holding = module("Global g As Double\nSub Main\n  Print Hold(g)\nEnd Sub\n", "holding");
    stepping = module("Global g As Double\nSub Main\n  For g = 1 To 2\n  Next g\nEnd Sub\n", "stepping");
  }
  void TearDown() override {
    SetEvent(state.go);
    for (zorThread *t : {holder, stepper}) {
      ZorThreadHalt(t);
      EXPECT_EQ(ZorKillThread(t), 0);
    }
    ScriptTest::TearDown();
    gHold = nullptr;
    CloseHandle(state.inCall);
    CloseHandle(state.go);
  }
  std::string module(const std::string &source, const char *name) {
    ScriptResult r;
    std::string m = compileTo(source, nullptr, r, name);
    EXPECT_TRUE(r.compiled) << r.describe();
    return m;
  }
  // With the holder inside Hold: the stepper must wait until Hold returns.
  void expectStepperWaitsForTheCall(Runner &holding) {
    ASSERT_EQ(WaitForSingleObject(state.inCall, 10000), WAIT_OBJECT_0) << "Hold was not called";
    Runner step{stepper, stepping};
    step.start();
    EXPECT_FALSE(step.finishedWithin(300)) << "the FOR loop ran while Hold held the global";
    SetEvent(state.go);
    EXPECT_TRUE(step.finishedWithin(10000));
    EXPECT_TRUE(holding.finishedWithin(10000));
    step.close();
    EXPECT_EQ(step.status, 0);
  }
  HoldState state;
  zorThread *holder = nullptr, *stepper = nullptr;
  std::string holding, stepping;
};

TEST_F(RunLocks, AGlobalPassedByReferenceIsLockedForTheWholeCall) {
  ASSERT_FALSE(holding.empty());
  ASSERT_FALSE(stepping.empty());
  Runner run{holder, holding};
  run.start();
  expectStepperWaitsForTheCall(run);
  run.close();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(state.calls, 1);
}

TEST_F(RunLocks, ACallResumedAfterItsCalleeSuspendedTakesTheLockAgain) {
  ASSERT_FALSE(holding.empty());
  ASSERT_FALSE(stepping.empty());
  state.suspendFirst = true;
  EXPECT_EQ(ZorRun(holder, holding.c_str(), ""), -1083);
  zorThreadInfo info = {};
  ASSERT_EQ(ZorGetThreadInfo(holder, &info, sizeof info), 0);
  EXPECT_EQ(info.state, 3);  // suspended inside the call
  EXPECT_EQ(state.calls, 1);
  // Resumed on another OS thread: Hold runs again, with the lock.
  Runner resume{holder, holding, true};
  resume.start();
  expectStepperWaitsForTheCall(resume);
  resume.close();
  EXPECT_EQ(resume.status, 0);
  EXPECT_EQ(state.calls, 2);
  EXPECT_EQ(state.suspendSeen[0] & 1, 0);  // the first call was no resume
  EXPECT_EQ(state.suspendSeen[1] & 1, 1);  // the second one was
}

// The host asks from another OS thread for a suspension while Hold runs: the
// call stands (its result is kept, it is not made again) and the thread
// stops at the next statement; on resume the script goes on after the call.
TEST_F(RunLocks, ASuspensionAskedElsewhereDuringACallKeepsTheCallsResult) {
  ASSERT_FALSE(holding.empty());
  Runner run{holder, holding};
  run.start();
  ASSERT_EQ(WaitForSingleObject(state.inCall, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ZorThreadSuspend(holder), 0);  // the thread lock is free during the call
  SetEvent(state.go);
  ASSERT_TRUE(run.finishedWithin(10000));
  run.close();
  EXPECT_EQ(run.status, -1083);
  EXPECT_EQ(state.calls, 1);
  zorThreadInfo info = {};
  ASSERT_EQ(ZorGetThreadInfo(holder, &info, sizeof info), 0);
  EXPECT_EQ(info.state, 2);  // suspended between statements, not inside the call
  EXPECT_EQ(ZorResumeThread(holder, 1), 0);
  EXPECT_EQ(state.calls, 1);  // not called again
}

}  // namespace
