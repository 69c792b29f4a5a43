// Hardware faults in native code a script calls: a host procedure or a
// declared DLL function that touches memory nobody owns ends the run with
// -1003 and a description of the fault, the host process lives on, and the
// same instance and thread run scripts again afterwards.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "script_testing.h"
#include "zor.h"
#include "zor_register.h"

namespace {

constexpr int kFatal = -1003;

volatile int *gNowhere = nullptr;
int gCalls = 0;

int32_t ZORCALLBACK crashOnRead(int32_t x) {
  ++gCalls;
  return *gNowhere + x;
}
int32_t ZORCALLBACK crashOnWrite(int32_t x) {
  ++gCalls;
  *gNowhere = x;
  return x;
}
int32_t ZORCALLBACK twice(int32_t x) {
  ++gCalls;
  return 2 * x;
}

class RunFaults : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    gCalls = 0;
    reg("CrashRead\nx", (void *)crashOnRead);
    reg("CrashWrite\nx", (void *)crashOnWrite);
    reg("Twice\nx", (void *)twice);
  }
  // A host function Long f(ByVal Long) at the given address.
  void reg(const char *text, void *fn) {
    const zorDataType types[] = {0x81, 0x181};  // Long result, ByVal Long
    ASSERT_EQ(ZorRegisterDLLProcEx(inst, ZOR_PROC_HOST_ADDRESS, text, 1, types,
                                   static_cast<const char *>(fn), 0),
              0)
        << text;
  }
};

TEST_F(RunFaults, HostProcedureCallsRunNormally) {
  auto r = runMain("Print Twice(21)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 42 \n");
  EXPECT_EQ(gCalls, 1);
}

TEST_F(RunFaults, NullDereferenceInAHostProcedureEndsTheRunCleanly) {
  struct Case {
    const char *call;
    const char *kind;
  } cases[] = {{"CrashRead", "reading"}, {"CrashWrite", "writing"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    gCalls = 0;
    auto r = runMain(std::string("Print \"before\"\nPrint ") + c.call + "(7)\nPrint \"after\"");
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, kFatal) << r.describe();
    EXPECT_EQ(r.errNumber, kFatal);
    EXPECT_EQ(r.errLine, 3);
    EXPECT_NE(r.errText.find("Access violation"), std::string::npos) << r.errText;
    EXPECT_NE(r.errText.find(c.kind), std::string::npos) << r.errText;
    EXPECT_EQ(r.output, "before\n");  // nothing after the fault ran
    EXPECT_EQ(gCalls, 1);
  }
  // The same instance and engine thread go on working.
  auto again = runMain("Print Twice(4)");
  EXPECT_EQ(again.runStatus, 0) << again.describe();
  EXPECT_EQ(again.output, " 8 \n");
}

TEST_F(RunFaults, OnErrorDoesNotResumePastAFault) {
  // A fault is no BASIC error: the handler is not entered, the run ends.
  auto r = run(
      "Sub Main\n"
      "  On Error Resume Next\n"
      "  Print CrashRead(1)\n"
      "  Print \"resumed\"\n"
      "End Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, kFatal) << r.describe();
  EXPECT_EQ(r.output, "");
}

TEST_F(RunFaults, AFaultInsideALoopLeavesTheThreadReusable) {
  auto r = runMain("Dim i As Integer\nFor i = 1 To 3\n  Print Twice(i);\n  If i = 2 Then Print CrashRead(i)\nNext i");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, kFatal) << r.describe();
  EXPECT_EQ(r.output, " 2  4 ");
  // Thread state after the halt the harness made: idle again.
  zorThreadInfo info = {};
  ASSERT_EQ(ZorGetThreadInfo(thread, &info, sizeof info), 0);
  EXPECT_EQ(info.state, 0);
  auto again = runMain("Dim i As Integer\nFor i = 1 To 2\n  Print Twice(i);\nNext i");
  EXPECT_EQ(again.runStatus, 0) << again.describe();
  EXPECT_EQ(again.output, " 2  4 ");
}

// Declared DLL functions: RtlMoveMemory copying from or to address 0.
const char *kDeclares =
    "Declare Function RtlMoveMemory Lib \"kernel32\" (ByVal dest As Long, ByVal src As Long, "
    "ByVal n As Long) As Long\n"
    "Declare Function GetModuleHandleA Lib \"kernel32\" (ByVal m As Long) As Long\n";

class DllFaults : public ScriptTest {};

TEST_F(DllFaults, AccessViolationInADllFunctionEndsTheRunAndTheThreadRunsAgain) {
  struct Case {
    const char *call, *kind;
  } cases[] = {{"RtlMoveMemory(0, 0, 4)", "reading"},
               {"RtlMoveMemory(0, GetModuleHandleA(0), 4)", "writing"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    auto r = run(std::string(kDeclares) +
                 "Sub Main\n"
                 "  Print \"before\"\n"
                 "  Print " + c.call + "\n"
                 "  Print \"after\"\n"
                 "End Sub\n");
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, kFatal) << r.describe();
    EXPECT_EQ(r.errNumber, kFatal);
    EXPECT_EQ(r.errLine, 5);
    EXPECT_NE(r.errText.find("Access violation"), std::string::npos) << r.errText;
    EXPECT_NE(r.errText.find(c.kind), std::string::npos) << r.errText;
    EXPECT_EQ(r.output, "before\n");
  }
  auto again = runMain("Dim i As Integer\nFor i = 1 To 2\n  Print i;\nNext i");
  EXPECT_EQ(again.runStatus, 0) << again.describe();
  EXPECT_EQ(again.output, " 1  2 ");
}

TEST_F(DllFaults, NoErrorHandlerResumesPastAFault) {
  auto r = run(std::string(kDeclares) +
               "Sub Main\n"
               "  On Error Resume Next\n"
               "  Print RtlMoveMemory(0, 0, 4)\n"
               "  Print \"resumed\"\n"
               "End Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, kFatal) << r.describe();
  EXPECT_EQ(r.output, "");
}

// A fault on one engine thread leaves the instance's other threads alone.
TEST_F(DllFaults, AnotherThreadOfTheInstanceKeepsWorking) {
  ScriptResult compiled;
  std::string module = compileTo(std::string(kDeclares) +
                                     "Sub Main\n  Print RtlMoveMemory(0, 0, 4)\nEnd Sub\n",
                                 nullptr, compiled, "faulty");
  ASSERT_TRUE(compiled.compiled) << compiled.describe();
  zorThread *other = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &other), 0);
  EXPECT_EQ(ZorRun(other, module.c_str(), ""), kFatal);
  zorThreadInfo info = {};
  ASSERT_EQ(ZorGetThreadInfo(other, &info, sizeof info), 0);
  EXPECT_EQ(info.state, 2);  // ended by an error: kept until halted
  EXPECT_EQ(ZorThreadHalt(other), 0);
  EXPECT_EQ(ZorKillThread(other), 0);
  auto r = runMain("Print \"still here\"");
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, "still here\n");
}

}  // namespace
