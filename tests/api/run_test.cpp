// Scripts compiled by the engine and run through the public API: MAIN by
// ZorRun and other procedures by ZorCallProc, with the host's yield callback
// called at statements.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"
#include "script_testing.h"
#include "zor_register.h"

namespace {

// Compiles script sources into module files, runs them through the engine's C interface and checks
// statuses, output and what the host's callbacks were told. The Run fixture builds its own
// instance, thread and temporary directory; the later fixtures build on ScriptTest. Callbacks are
// plain functions, so they reach the current test through file-level variables that must be set
// before a run and stay valid until it ends. Tests that use a second OS thread first wait for an
// event set by the yield callback, so their request meets a script that is already running.
struct Diag {
  int number, line;
  std::string text;
};
// Filled by onError during a compilation and emptied by compile before the next one.
std::vector<Diag> gDiags;

int16_t ZORCALLBACK onError(int16_t, int16_t number, int32_t line, const char *, const char *text) {
  // The text is copied into a string, so it can be reported after the callback has returned; a
  // null text becomes an empty one.
  gDiags.push_back({number, line, text ? text : ""});
  return 0;
}

void writeAll(const std::string &path, const std::string &bytes) {
  // Binary mode keeps the bytes as given. In text mode the "\r\n" of the sources would be written
  // as "\r\r\n".
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

class Run : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ASSERT_EQ(ZorCreateThread(inst, &thread), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id separates test processes running side by side, the counter separates tests
    // within one process. The closing backslash lets compile append file names directly.
    dir = std::string(tmp) + "zorrun" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(counter++) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    // Teardown goes backwards through SetUp: the thread is halted and killed before its instance
    // ends. The files go before the directory, because RemoveDirectory removes an empty directory
    // only.
    ZorThreadHalt(thread);
    EXPECT_EQ(ZorKillThread(thread), 0);
    for (auto &p : files) DeleteFileA(p.c_str());
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // Compiles the source into a module file; its path, or "" after errors.
  std::string compile(const std::string &name, const std::string &source) {
    std::string src = dir + name + ".zbs", out = dir + name + ".zbx";
    writeAll(src, source);
    // Both paths are noted before compiling, so TearDown also deletes what a failed compilation
    // left; deleting a file that does not exist does no harm.
    files.push_back(src);
    files.push_back(out);
    gDiags.clear();
    int r = ZorCompile(inst, src.c_str(), out.c_str(), onError, nullptr, nullptr, nullptr);
    // Any diagnostic fails the test, even if ZorCompile returns 0.
    for (auto &d : gDiags) ADD_FAILURE() << name << ": " << d.number << " line " << d.line << ": " << d.text;
    return r == 0 ? out : std::string();
  }
  zorInstance *inst = nullptr;
  zorThread *thread = nullptr;
  std::string dir;
  std::vector<std::string> files;
  // Static because googletest builds a new fixture object for each test; a plain member would
  // start at 0 every time and repeat the directory name.
  static int counter;
};
int Run::counter = 0;

int gYields = 0;
int16_t ZORCALLBACK countYield(int16_t code) {
  // Code 0 is the periodic yield; other codes are not counted.
  if (code == 0) ++gYields;
  return 0;
}

TEST_F(Run, MainRunsToItsEndAndTheRunsModuleGoes) {
  std::string out = compile("Empty", "Sub Main\r\nEnd Sub\r\n");
  ASSERT_FALSE(out.empty());
  ZorSetCallBack(inst, countYield, 1);
  gYields = 0;
  EXPECT_EQ(ZorRun(thread, out.c_str(), "args"), 0);
  EXPECT_GE(gYields, 1);  // every statement yields at interval 1
  zorThreadInfo info = {};
  ASSERT_EQ(ZorGetThreadInfo(thread, &info, sizeof info), 0);
  EXPECT_EQ(info.state, 0);
  EXPECT_EQ(info.callDepth, 0);
  zorModuleHandle h;
  // The handle is not used: the lookup by module name must fail.
  EXPECT_NE(ZorFindModule(inst, "Empty", &h), 0);  // the run's module was released
  // The same thread runs again.
  EXPECT_EQ(ZorRun(thread, out.c_str(), ""), 0);
}

TEST_F(Run, HostCallsAProcedureOfALoadedModule) {
  std::string out = compile("Two", "Sub Helper\r\nEnd Sub\r\nSub Main\r\nEnd Sub\r\n");
  ASSERT_FALSE(out.empty());
  zorModuleHandle h;
  ASSERT_EQ(ZorLoad(inst, out.c_str(), &h), 0);
  uint16_t index = 0xFFFF;
  ASSERT_EQ(ZorFindProc(inst, h, "Helper", &index), 0);
  void *args[1] = {nullptr};
  EXPECT_EQ(ZorCallProc(thread, h, index, args), 0);
  // A second call with the same handle and index shows that a module loaded by ZorLoad stays after
  // a call, unlike the one ZorRun brings in.
  EXPECT_EQ(ZorCallProc(thread, h, index, args), 0);
  EXPECT_EQ(ZorUnload(inst, h), 0);  // nothing of it still runs
}

TEST_F(Run, YieldIntervalZeroNeverCallsTheHost) {
  std::string out = compile("Quiet", "Sub Main\r\nEnd Sub\r\n");
  ASSERT_FALSE(out.empty());
  // The callback is still installed; the interval alone keeps it from being called.
  ZorSetCallBack(inst, countYield, 0);
  gYields = 0;
  EXPECT_EQ(ZorRun(thread, out.c_str(), ""), 0);
  EXPECT_EQ(gYields, 0);
}

// ---- host callbacks around running scripts --------------------------------------------------

// A loop printing 1..n, one statement per pass.
std::string countingScript(int n) {
  // The semicolon after Print i keeps the whole output on one line, so the expected text holds no
  // line ends.
  return "Sub Main\n  Dim i As Integer\n  For i = 1 To " + std::to_string(n) +
         "\n    Print i;\n  Next i\nEnd Sub\n";
}
// Builds the text countingScript(n) prints: counted(3) is " 1  2  3 ", a blank on each side of
// every number.
std::string counted(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += " " + std::to_string(i) + " ";
  return s;
}

// Long outputs: on a mismatch only the neighbourhood of the first
// difference is shown.
::testing::AssertionResult sameText(const std::string &got, const std::string &want) {
  if (got == want) return ::testing::AssertionSuccess();
  // If one text is the beginning of the other, the search stops at the shorter length.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  // Shows up to 24 characters before the difference: at 100 the excerpt starts at 76, at 10 it
  // starts at 0. As from never exceeds i, it lies within both strings and substr cannot throw.
  size_t from = i > 24 ? i - 24 : 0;
  return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                       << ", first difference at " << i << ": ["
                                       << got.substr(from, 64) << "] instead of ["
                                       << want.substr(from, 64) << "]";
}

// What the yield callback saw and does; one run at a time uses it.
struct YieldScript {
  std::vector<int16_t> codes;
  // Counts yields with code 0. It is raised before it is compared, so the first yield is number 1
  // and the default -1 of suspendAt and signalAt matches none.
  int periodic = 0;
  int suspendAt = -1;           // periodic yield at which to answer -1083
  HANDLE reached = nullptr;     // set at periodic yield `signalAt`
  int signalAt = -1;
};
// Points to the running fixture's yield member, as scriptYield has no parameter for its own data.
YieldScript *gYield = nullptr;

int16_t ZORCALLBACK scriptYield(int16_t code, zorContext *) {
  YieldScript &y = *gYield;
  y.codes.push_back(code);
  if (code == 0) {
    ++y.periodic;
    // The event is set before the suspension is considered, so a waiting thread is woken even if
    // both fall on the same yield.
    if (y.periodic == y.signalAt && y.reached) SetEvent(y.reached);
    if (y.periodic == y.suspendAt) return -1083;
    return 0;
  }
  // Codes other than 0 are handed back unchanged. For -1083 that answer confirms the suspension.
  if (code == -1083) return -1083;  // keep the suspension
  return code;
}

class HostCallbacks : public ScriptTest {
protected:
  void SetUp() override {
    // The base class goes first, because the thread is created on its instance.
    ScriptTest::SetUp();
    gYield = &yield;
    ASSERT_EQ(ZorCreateThread(inst, &thread), 0);
  }
  void TearDown() override {
    // gYield outlives the base teardown, so a yield called while the engine shuts down would still
    // find its object.
    ScriptTest::TearDown();
    gYield = nullptr;
    if (yield.reached) CloseHandle(yield.reached);
  }
  std::string module(const std::string &source) {
    ScriptResult r;
    // The serial number gives modules of one test different names: m0, m1 and so on.
    std::string m = compileTo(source, nullptr, r, "m" + std::to_string(serial++));
    // EXPECT and not ASSERT, which cannot be used in a function returning a value; callers check
    // for an empty path themselves.
    EXPECT_TRUE(r.compiled) << r.describe();
    return m;
  }
  void everyStatements(int16_t interval) {
    // The function is passed as an untyped pointer, so the form argument must agree with its
    // signature: scriptYield takes a context as its second parameter.
    ASSERT_EQ(ZorSetCallBackEx(inst, (void *)scriptYield, interval, ZOR_CALLBACK_FORM_CONTEXT), 0);
  }
  int16_t state() {
    zorThreadInfo info = {};
    EXPECT_EQ(ZorGetThreadInfo(thread, &info, sizeof info), 0);
    return (int16_t)info.state;
  }
  YieldScript yield;
  int serial = 0;
};

TEST_F(HostCallbacks, YieldIntervalsCountStatements) {
  std::string m = module(countingScript(12));
  ASSERT_FALSE(m.empty());
  int counts[3] = {};
  const int16_t intervals[3] = {1, -3, 0};
  for (int k = 0; k < 3; ++k) {
    // Assigned in place: the counters start afresh while gYield keeps pointing to the same object.
    yield = YieldScript{};
    everyStatements(intervals[k]);
    // The output accumulates over runs, so each interval needs it empty for the comparison.
    output.clear();
    ASSERT_EQ(ZorRun(thread, m.c_str(), ""), 0);
    EXPECT_TRUE(sameText(output, counted(12)));
    counts[k] = yield.periodic;
  }
  EXPECT_GE(counts[0], 12);               // at least one statement per pass
  // Whole-number division, since a remainder of one or two statements brings no yield: 38
  // statements, for example, would give 12.
  EXPECT_EQ(counts[1], counts[0] / 3);    // every third statement
  EXPECT_EQ(counts[2], 0);                // never
}

TEST_F(HostCallbacks, SuspensionFromTheYieldResumesWhereItStopped) {
  std::string m = module(countingScript(10));
  ASSERT_FALSE(m.empty());
  everyStatements(1);
  yield.suspendAt = 6;
  output.clear();
  EXPECT_EQ(ZorRun(thread, m.c_str(), ""), -1083);
  EXPECT_EQ(state(), ZOR_THREAD_SUSPENDED);
  std::string before = output;
  // A shorter output proves that the loop was cut off and had not merely finished before the
  // status was returned.
  EXPECT_LT(before.size(), counted(10).size());
  ASSERT_FALSE(yield.codes.empty());
  EXPECT_EQ(yield.codes.back(), -1083);  // the host was told, and kept it

  yield.suspendAt = -1;
  EXPECT_EQ(ZorResumeThread(thread, 0), 0);
  // The output was not cleared at the resume, so it holds both parts. A repeated or skipped pass
  // would show as a difference from the full count.
  EXPECT_TRUE(sameText(output, counted(10)));  // nothing repeated, nothing skipped
  EXPECT_EQ(state(), ZOR_THREAD_IDLE);
  EXPECT_EQ(ZorResumeThread(thread, 0), 20);  // not suspended any more
}

// Runs MAIN of a module on an OS thread of its own.
struct Runner {
  zorThread *thread;
  std::string module;
  // Starts at a value no test expects, so a run that stored no result cannot pass for a finished
  // one.
  int16_t status = 1;
  HANDLE handle = nullptr;
  // Static, as CreateThread takes a plain function; the Runner itself arrives through the
  // parameter. It must therefore outlive the thread.
  static DWORD WINAPI main(void *p) {
    auto *r = static_cast<Runner *>(p);
    r->status = ZorRun(r->thread, r->module.c_str(), "");
    return 0;
  }
  void start() { handle = CreateThread(nullptr, 0, main, this, 0, nullptr); }
  // To be called once after start, because it closes the handle. On a timeout it returns false and
  // the thread goes on running; closing a handle does not end it.
  bool join(DWORD ms = 30000) {
    bool ok = WaitForSingleObject(handle, ms) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ok;
  }
};

TEST_F(HostCallbacks, ASuspensionAskedFromAnotherOsThreadResumesThere) {
  const int n = 3000;
  std::string m = module(countingScript(n));
  ASSERT_FALSE(m.empty());
  everyStatements(1);
  // A manual-reset event, not set at first: it stays set once the yield has been reached, even if
  // that happens before the test starts to wait.
  yield.reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The request comes after about 20 statements of a loop of 3000 passes, which leaves the script
  // plenty to do when it arrives.
  yield.signalAt = 20;
  output.clear();
  Runner r{thread, m};
  r.start();
  ASSERT_EQ(WaitForSingleObject(yield.reached, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(ZorThreadSuspend(thread), 0);
  // The status and the output are written by the other OS thread, so they are read after it has
  // ended.
  ASSERT_TRUE(r.join());
  EXPECT_EQ(r.status, -1083);
  EXPECT_EQ(state(), ZOR_THREAD_SUSPENDED);
  EXPECT_LT(output.size(), counted(n).size());
  // Resumed on this OS thread, not the one it started on.
  EXPECT_EQ(ZorResumeThread(thread, 0), 0);
  EXPECT_TRUE(sameText(output, counted(n)));
  EXPECT_EQ(state(), ZOR_THREAD_IDLE);
}

TEST_F(HostCallbacks, AHaltFromAnotherOsThreadStopsTheRun) {
  const int n = 30000;
  std::string m = module(countingScript(n));
  ASSERT_FALSE(m.empty());
  everyStatements(1);
  yield.reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  yield.signalAt = 10;
  output.clear();
  Runner r{thread, m};
  r.start();
  ASSERT_EQ(WaitForSingleObject(yield.reached, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(ZorThreadHalt(thread), 0);  // the thread runs: a stop request
  ASSERT_TRUE(r.join());
  // A halted run ends with its own status, -1005, and leaves the thread idle, whereas a suspended
  // one returns -1083 and can be resumed.
  EXPECT_EQ(r.status, -1005);
  EXPECT_EQ(state(), ZOR_THREAD_IDLE);
  EXPECT_LT(output.size(), counted(n).size());
  // The thread runs the next script normally.
  std::string small = module(countingScript(2));
  output.clear();
  EXPECT_EQ(ZorRun(thread, small.c_str(), ""), 0);
  EXPECT_TRUE(sameText(output, counted(2)));
}

struct StateCalls {
  std::vector<uint16_t> codes;
  std::vector<uint32_t> users;
};
// The callback's user value is just a number here, so the calls are collected in this variable,
// which the test resets first.
StateCalls gStates;
int16_t ZORCALLBACK onThreadState(uint16_t code, zorContext *, uint32_t user) {
  gStates.codes.push_back(code);
  gStates.users.push_back(user);
  return 0;
}

TEST_F(HostCallbacks, ThreadStateCallbackHearsASuspensionRequest) {
  const int n = 30000;
  std::string m = module(countingScript(n));
  ASSERT_FALSE(m.empty());
  gStates = StateCalls{};
  // 77 is an arbitrary marker; it must come back with the call to show that the user value is
  // passed through.
  ASSERT_EQ(ZorSetThreadStateCallBack(thread, onThreadState, 77, nullptr), 0);
  everyStatements(1);
  yield.reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  yield.signalAt = 10;
  Runner r{thread, m};
  r.start();
  ASSERT_EQ(WaitForSingleObject(yield.reached, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(ZorThreadSuspend(thread), 0);
  ASSERT_TRUE(r.join());
  EXPECT_EQ(r.status, -1083);
  // No script is executing at this point, so the halt takes effect without waiting for a statement
  // to notice it.
  EXPECT_EQ(ZorThreadHalt(thread), 0);  // suspended: halted at once
  EXPECT_EQ(state(), ZOR_THREAD_IDLE);
  ASSERT_FALSE(gStates.codes.empty());
  EXPECT_EQ(gStates.codes[0], ZOR_TSTATE_SUSPEND_REQUESTED);
  EXPECT_EQ(gStates.users[0], 77u);
}

// Two engine threads of one instance run at once on two OS threads, sharing
// a global and a module variable that both use as FOR control variables:
// each FOR step takes the instance's global-variable lock or the module's
// lock, neither deadlocks and both finish. Output is kept per thread (the user-I/O callback names its thread
// by its context).
struct Outputs {
  // Filled before the threads start and only read afterwards. Index 0 belongs to the fixture's
  // thread, index 1 to the second one.
  zorContext *contexts[2] = {};
  std::string text[2];
  CRITICAL_SECTION cs;
};
Outputs *gOutputs = nullptr;
int16_t ZORCALLBACK perThreadIO(zorStringDescr *text, zorStringDescr *, zorContext *context) {
  Outputs &o = *gOutputs;
  // Both OS threads can be in this callback at once. Text from a context that matches neither
  // entry is dropped.
  EnterCriticalSection(&o.cs);
  for (int k = 0; k < 2; ++k)
    if (o.contexts[k] == context && text && text->data) o.text[k].append(text->data, text->length);
  LeaveCriticalSection(&o.cs);
  return 0;
}

TEST_F(HostCallbacks, TwoOsThreadsRunScriptsOnOneInstanceSharingAGlobal) {
  // Both threads step the same g and m, so how many passes each makes depends on timing. The
  // script therefore prints a fixed word at its end and no count.
  std::string m = module(
      "Global g As Double\n"
      "Dim m As Currency\n"
      "Sub Main\n"
      "  Dim i As Integer\n"
      "  For i = 1 To 3\n"
      "    For g = 1 To 400\n"
      "    Next g\n"
      "    For m = 1 To 400\n"
      "    Next m\n"
      "  Next i\n"
      "  Print \"done\"\n"
      "End Sub\n");
  ASSERT_FALSE(m.empty());
  zorThread *second = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &second), 0);
  Outputs o;
  InitializeCriticalSection(&o.cs);
  gOutputs = &o;
  ASSERT_EQ(ZorGetThreadContext(thread, &o.contexts[0]), 0);
  ASSERT_EQ(ZorGetThreadContext(second, &o.contexts[1]), 0);
  ZorSetUserIOCallBackEx(inst, (void *)perThreadIO, ZOR_CALLBACK_FORM_CONTEXT);
  // No yield callback in this test: YieldScript has no lock and serves one run at a time.
  ZorSetCallBack(inst, nullptr, 0);
  Runner a{thread, m}, b{second, m};
  a.start();
  b.start();
  EXPECT_TRUE(a.join());
  EXPECT_TRUE(b.join());
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  // The callback's text is kept as it comes, with "\r\n" at the end of a line.
  EXPECT_EQ(o.text[0], "done\r\n");
  EXPECT_EQ(o.text[1], "done\r\n");
  // The callback's data goes once both joins are done, as either thread may print until then. The
  // second engine thread is known to this test alone and is killed here.
  gOutputs = nullptr;
  DeleteCriticalSection(&o.cs);
  EXPECT_EQ(ZorKillThread(second), 0);
}

// A host procedure reporting an error on its thread: posted, it is raised
// when the call returns (the rest of the procedure still runs); with the
// host's instance flag 0x0200 it is raised at once.
struct Reported {
  // Two counters on either side of the report: 1 and 1 mean the procedure ran to its end, 1 and 0
  // that it was left in between.
  int before = 0, after = 0;
};
Reported gReported;
int32_t ZORCALLBACK reportFive(int32_t x) {
  ++gReported.before;
  zorThread *self = nullptr;
  if (ZorGetCurrentThread(&self) == 0) ZorThreadError(self, 5);
  ++gReported.after;
  return x;
}

class HostErrors : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Shared by all tests of this fixture, so the counts of an earlier test are wiped here.
    gReported = Reported{};
    const zorDataType types[] = {0x81, 0x181};
    ASSERT_EQ(ZorRegisterDLLProcEx(inst, ZOR_PROC_HOST_ADDRESS, "ReportFive\nx", 1, types,
                                   reinterpret_cast<const char *>(&reportFive), 0),
              0);
  }
};

TEST_F(HostErrors, AnErrorPostedByAHostProcedureIsRaisedAtTheCall) {
  auto r = runMain("Print \"a\"\nPrint ReportFive(1)\nPrint \"b\"");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 5) << r.describe();
  EXPECT_EQ(r.errLine, 3);
  EXPECT_EQ(r.output, "a\n");
  EXPECT_EQ(gReported.after, 1);  // the procedure ran to its end
  // An ON ERROR handler sees it like any other error.
  gReported = Reported{};
  auto handled = run(
      "Sub Main\n"
      "  On Error GoTo Failed\n"
      "  Print ReportFive(1)\n"
      "  Exit Sub\n"
      "Failed:\n"
      "  Print \"handled\"; Err\n"
      "  Resume Next\n"
      "End Sub\n");
  ASSERT_TRUE(handled.compiled) << handled.describe();
  // Resume Next goes on behind the failed Print, at Exit Sub, so the run ends normally.
  EXPECT_EQ(handled.runStatus, 0) << handled.describe();
  EXPECT_EQ(handled.output, "handled 5 \n");
}

TEST_F(HostErrors, WithTheRaiseAtOnceFlagTheProcedureIsLeftAtTheReport) {
  // The flag is added to those already set, so the instance's other settings stay.
  ZorSetInstanceFlags(inst, ZorGetInstanceFlags(inst) | ZOR_IF_THREAD_ERROR_NOW);
  auto r = runMain("Print ReportFive(1)\nPrint \"b\"");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 5) << r.describe();
  EXPECT_EQ(gReported.before, 1);
  EXPECT_EQ(gReported.after, 0);  // unwound out of the host procedure
  EXPECT_EQ(r.output, "");
  // The thread and the instance go on working.
  auto again = runMain("Print \"c\"");
  EXPECT_EQ(again.runStatus, 0) << again.describe();
  EXPECT_EQ(again.output, "c\n");
}

}  // namespace

// ---- object instructions ----------------------------------------------------------------------

#include "host_class_testing.h"

namespace {

class ScriptObjects : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Just the low 16 bits are compared, as the upper half of the type carries the class's id;
    // LateBinding's SetUp packs its _new result in the same way.
    ASSERT_EQ(hostclass::registerCounter(inst, "Counter") & 0xFFFF, 0x2008u);
  }
  hostclass::Registry objects;
};

TEST_F(ScriptObjects, ObjectInstructionsKeepReferencesBalanced) {
  struct Case {
    const char *body, *output;
    int made;
  } cases[] = {
      // As New: made on first use, once.
      {"Dim c As New Counter\nDim d As Counter\nSet d = c\nPrint d Is c; c Is Nothing", "-1  0 \n", 1},
      // Objects through Variants and back.
      {"Dim v As Variant\nDim c As Counter\nSet v = New Counter\nSet c = v\nPrint c Is Nothing; VarType(v)",
       " 0  9 \n", 1},
      // Assigning an object to the variable that holds it.
      {"Dim c As Counter\nSet c = New Counter\nSet c = c\nSet c = Nothing\nPrint \"ok\"", "ok\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    // The registry counts over all cases, so each case is judged by the difference.
    int before = objects.made;
    auto r = runMain(c.body);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(objects.made - before, c.made);
    EXPECT_TRUE(objects.balanced()) << objects.describe();
    EXPECT_EQ(objects.bad, 0);
  }
}

TEST_F(ScriptObjects, ObjectErrors) {
  struct Case {
    const char *body;
    // The first case reads a member of a variable that was never set, giving 91; the second
    // assigns the number 5 as an object, giving 13. References must balance although the statement
    // was broken off.
    int error;
  } cases[] = {
      {"Dim c As Counter\nDim d As Counter\nSet d = c.Twin", 91},
      {"Dim v As Variant\nDim c As Counter\nv = 5\nSet c = v", 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    auto r = runMain(c.body);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.errNumber, c.error) << r.describe();
    EXPECT_TRUE(objects.balanced()) << objects.describe();
  }
}

// A late-bound host class: "Bag" keeps named Long properties and answers
// every member through _dynamicInvoke; "poke" records its arguments in the
// order the engine hands them over.
struct Bag {
  // A new object comes with one reference, which belongs to whoever asked for it.
  int refs = 1;
  std::vector<std::pair<std::string, int32_t>> props;
};
struct BagLog {
  std::vector<Bag *> bags;
  std::vector<int32_t> poked;
  int invokes = 0;
  // The log owns the objects. bagDecRef does not delete at 0, so tests can still read refs after
  // the script has let go.
  ~BagLog() {
    for (Bag *b : bags) delete b;
  }
};
BagLog *gBags = nullptr;

void *ZORCALLBACK bagNew(zorContext *) {
  Bag *b = new Bag;
  gBags->bags.push_back(b);
  return b;
}
uint32_t ZORCALLBACK bagAddRef(void *p) { return ++static_cast<Bag *>(p)->refs; }
uint32_t ZORCALLBACK bagDecRef(void *p) { return --static_cast<Bag *>(p)->refs; }
// Reads the two integer kinds, type 2 from iVal and type 3 from lVal. Anything else becomes -999,
// which then stands out in a comparison.
int32_t longOf(const zorVariant &v) { return v.vt == 2 ? v.iVal : v.vt == 3 ? v.lVal : -999; }
uint32_t ZORCALLBACK bagInvoke(void *object, uint32_t, const char *name, uint32_t argc,
                               zorVariant *args, uint32_t, const char **, uint32_t kind,
                               zorVariant *result, uint32_t, zorContext *) {
  // The return value tells the engine the outcome: 1 for a member that was handled, 4 for an
  // unknown one, which the script sees as error 438. The names compared below are in lower case,
  // although the scripts write b.Poke and b.Color.
  auto *b = static_cast<Bag *>(object);
  ++gBags->invokes;
  if (!name) return 0;  // no default member
  std::string n = name;
  if (n == "poke") {
    for (uint32_t i = 0; i < argc; ++i) gBags->poked.push_back(longOf(args[i]));
    return 1;
  }
  if (n == "missing") return 4;
  for (auto &p : b->props)
    if (p.first == n) {
      // Kind 4 with an argument is an assignment; otherwise the value is read, provided the caller
      // wants a result.
      if (kind == 4 && argc >= 1) p.second = longOf(args[0]);
      else if (result) {
        result->vt = 3;
        result->lVal = p.second;
      }
      return 1;
    }
  // The first assignment creates the property: b.Color = 5 adds it with 5, and b.Color + 1 then
  // reads it back as 6. Reading a name that was never assigned falls through to 4.
  if (kind == 4 && argc >= 1) {
    b->props.push_back({n, longOf(args[0])});
    return 1;
  }
  return 4;
}

class LateBinding : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    gBags = &log;
    auto def = [](const char *name, void *fn) {
      zorMethodDef m;
      // Fields not set below must be zero, as a local structure starts with arbitrary contents.
      memset(&m, 0, sizeof m);
      m.name = name;
      m.convention = 21;
      m.invokeKind = ZORINVOKE_FUNC;
      m.resultType = 0x81;
      m.bindingKind = ZORFUNC_HOST;
      m.hostFunction = fn;
      return m;
    };
    zorMethodDef m[] = {def("_new", (void *)bagNew), def("_addRef", (void *)bagAddRef),
                        def("_decRef", (void *)bagDecRef), def("_dynamicInvoke", (void *)bagInvoke)};
    // _new returns an object of the class being registered, not the plain type def gives the
    // others.
    m[0].resultType = 0x2008u | (zorDataType)ZOR_DT_CLASSSELF_ID << 16;
    uint16_t failed = 0xFFFF;
    int16_t status = 0;
    ZorRegisterClass(inst, "Bag", 0, nullptr, 0, nullptr, 4, m, nullptr, nullptr,
                     0x0010 | 0x0004, &failed, &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    // The engine is shut down while the log is still reachable. The log itself, and with it every
    // Bag, goes later with the fixture object.
    ScriptTest::TearDown();
    gBags = nullptr;
  }
  BagLog log;
};

TEST_F(LateBinding, MembersAreResolvedAtRunTime) {
  auto r = runMain(
      "Dim b As Bag\n"
      "Set b = New Bag\n"
      "b.Color = 5\n"
      "Print b.Color + 1\n"
      "b.Poke 1, 2, 3\n"
      "Set b = Nothing");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 6 \n");
  // The last argument first, as OLE hands arguments over.
  EXPECT_EQ(log.poked, (std::vector<int32_t>{3, 2, 1}));
  ASSERT_EQ(log.bags.size(), 1u);
  // The object was handed over with one reference; after Set b = Nothing each one taken during the
  // run must have been returned.
  EXPECT_EQ(log.bags[0]->refs, 0);
}

TEST_F(LateBinding, AnUnknownMemberIs438AndNothingIs91) {
  auto r = runMain("Dim b As Bag\nSet b = New Bag\nPrint b.Missing");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 438) << r.describe();
  // Without an object there is nothing to ask, so the error is 91 and not 438.
  auto n = runMain("Dim b As Bag\nPrint b.Color");
  ASSERT_TRUE(n.compiled) << n.describe();
  EXPECT_EQ(n.errNumber, 91) << n.describe();
}

TEST_F(LateBinding, AMemberPassedByReferenceIsWrittenBack) {
  // The property has no address, so its value 5 goes to Inc in a temporary, becomes 15, and is
  // assigned to b.Color after the call. Without that last step Print would show 5.
  auto r = run(
      "Sub Inc(x As Variant)\n  x = x + 10\nEnd Sub\n"
      "Sub Main\n"
      "  Dim b As Bag\n"
      "  Set b = New Bag\n"
      "  b.Color = 5\n"
      "  Inc b.Color\n"
      "  Print b.Color\n"
      "  Set b = Nothing\n"
      "End Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 15 \n");
  ASSERT_EQ(log.bags.size(), 1u);
  EXPECT_EQ(log.bags[0]->refs, 0);
}

}  // namespace
