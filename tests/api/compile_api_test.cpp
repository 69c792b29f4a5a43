// The compile entry points as a host sees them: results, the compile-error
// callback protocol, options and the register callback.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <random>
#include <string>
#include <vector>
#include "zor.h"

namespace {

// Compiles small sources from a temporary folder and checks the returned status against the
// reports the host callback received. The error callbacks append each report to gCalls; onError
// and onErrorEx then take their answer from gAnswerAt and gAnswer. The callbacks share globals
// with the tests, and SetUp resets the reports, the answer and the instance. gPostNumber and
// gSource are not reset, so a test that needs them sets them before compiling.
struct Call {
  int kind, number, line;
  std::string file, text;
  bool hadContext;
};

std::vector<Call> gCalls;
int16_t gAnswerAt = -1;  // answer gAnswer on this call (0-based)
int16_t gAnswer = 0;
zorInstance *gInst = nullptr;
std::string gSource;
int16_t gNestedResult = 0;
int16_t gPostNumber = 0;

// SetUp's values make every answer 0. With gAnswerAt 0 and gAnswer 77, the first report is
// answered 77 and the second 0.
int16_t answerFor(size_t index) { return (int16_t)index == gAnswerAt ? gAnswer : 0; }

int16_t ZORCALLBACK onError(int16_t kind, int16_t number, int32_t line, const char *file,
                            const char *text) {
  gCalls.push_back({kind, number, line, file ? file : "(null)", text ? text : "(null)", false});
  return answerFor(gCalls.size() - 1);
}

int16_t ZORCALLBACK onErrorEx(zorContext *context, int16_t kind, int16_t number, int32_t line,
                              const char *file, const char *text) {
  zorInstance *seen = nullptr;
  // The context must name the test's own instance; the short circuit keeps a null context out of
  // ZorContext.
  bool ok = context && ZorContext(context, ZOR_CTX_GET_INSTANCE, &seen) == 0 && seen == gInst;
  gCalls.push_back({kind, number, line, file ? file : "(null)", text ? text : "(null)", ok});
  return answerFor(gCalls.size() - 1);
}

// Starts a second compile from the first report only. The inner compile reports to onError, so it
// cannot come back here and nest further.
int16_t ZORCALLBACK nestedCompile(int16_t kind, int16_t number, int32_t line, const char *file,
                                  const char *text) {
  gCalls.push_back({kind, number, line, file, text, false});
  if (gCalls.size() == 1)
    gNestedResult = ZorCompile(gInst, gSource.c_str(), "nested.zbx", onError, nullptr, nullptr,
                               nullptr);
  return 0;
}

// Posts gPostNumber into the compile's context: reported after the callback.
void ZORCALLBACK registerPosting(zorContext *context) {
  // A negative number travels as its 16-bit pattern: -9002 is posted as 56534 and reported as
  // -9002 again.
  uint16_t n = (uint16_t)gPostNumber;
  ZorContext(context, ZOR_CTX_SET_ERROR, &n);
}

class CompileApiTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    gInst = inst;
    gCalls.clear();
    gAnswerAt = -1;
    gAnswer = 0;
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps test programs running at the same time out of each other's folder.
    dir = std::string(tmp) + "zorcomp" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    // Files go first, because RemoveDirectoryA removes only an empty directory.
    for (auto &f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(dir.c_str());
    ZorTerminate(inst);
  }
  std::string write(const std::string &name, const std::string &body) {
    std::string path = dir + name;
    // Binary mode keeps line ends and random bytes exactly as the test gave them.
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
    files.push_back(path);
    // Queued with every source, whether or not the compile produces it; deleting an absent or
    // repeated path merely fails.
    files.push_back(dir + "out.zbx");
    return path;
  }
  std::string out() const { return dir + "out.zbx"; }
  // Warnings arrive through the same callback but are left out, to match what the compile returns.
  int errors() const {
    int n = 0;
    for (auto &c : gCalls) n += c.kind == ZOR_COMPILE_ERROR;
    return n;
  }

  zorInstance *inst = nullptr;
  std::string dir;
  std::vector<std::string> files;
};

TEST_F(CompileApiTest, NullSourceIsBadFileName) {
  EXPECT_EQ(ZorCompile(inst, nullptr, out().c_str(), onError, nullptr, nullptr, nullptr), 64);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].kind, ZOR_COMPILE_ERROR);
  EXPECT_EQ(gCalls[0].number, 64);
}

TEST_F(CompileApiTest, MissingSourceReportsNotFoundAndReturnsItsStatus) {
  std::string missing = dir + "missing.bas";
  int16_t r = ZorCompile(inst, missing.c_str(), out().c_str(), onError, nullptr, nullptr, nullptr);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].number, 53);
  EXPECT_EQ(r, 53);  // the search's own status
  EXPECT_EQ(gCalls[0].text.substr(0, 6), "File '");
}

TEST_F(CompileApiTest, RefusesForeignInstanceAndUnknownClass) {
  EXPECT_EQ(ZorCompile(nullptr, "x.bas", "x.zbx", onError, nullptr, nullptr, nullptr), 5);
  // An unknown class id: -2454 before the source is even opened.
  EXPECT_EQ(ZorCompileClass(inst, "missing.bas", "x.zbx", onError, nullptr, nullptr, nullptr,
                            (zorDataType)0x12342008u),
            -2454);
  EXPECT_EQ(ZorCompileClass(inst, "missing.bas", "x.zbx", onError, nullptr, nullptr, nullptr,
                            (zorDataType)0x80),
            -2454);
  // These refusals show only in the return value, although a callback was passed.
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(CompileApiTest, ErrorsAreCountedAndReportedInOrderWithLineAndFile) {
  std::string src = write("two.bas", "DIM x ?\r\nDIM z\r\nDIM w @\r\n");
  int16_t r = ZorCompile(inst, src.c_str(), out().c_str(), onError, nullptr, nullptr, nullptr);
  ASSERT_GE(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].number, -2091);
  EXPECT_EQ(gCalls[0].line, 1);
  EXPECT_EQ(gCalls[0].file, src);
  EXPECT_EQ(gCalls[0].text, "Unknown character '?'");
  EXPECT_EQ(gCalls[1].number, -2091);
  EXPECT_EQ(gCalls[1].line, 3);
  // Every error counts, and nothing passes without a module.
  EXPECT_EQ(r, errors());
  EXPECT_GE(r, 2);
}

TEST_F(CompileApiTest, WarningsAreReportedButNotCounted) {
  std::string src = write("warn.bas", "DIM x ?\r\n");
  gPostNumber = -9002;
  int16_t r = ZorCompileEx(inst, src.c_str(), out().c_str(), (zorCompileErrorCallback)onErrorEx,
                           nullptr, nullptr, (zorRegisterCallback)registerPosting,
                           ZOR_COMPILE_CONTEXT_ARG);
  ASSERT_GE(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].kind, ZOR_COMPILE_WARNING);
  EXPECT_EQ(gCalls[0].number, -9002);
  EXPECT_TRUE(gCalls[0].hadContext);
  EXPECT_EQ(gCalls[1].kind, ZOR_COMPILE_ERROR);
  EXPECT_EQ(gCalls[1].number, -2091);
  EXPECT_EQ(r, errors());
  // The one extra report is the warning, which is missing from r.
  EXPECT_EQ((int)gCalls.size(), r + 1);
}

TEST_F(CompileApiTest, NonzeroAnswerStopsTheCompileWithThatAnswer) {
  std::string src = write("stop.bas", "DIM a ?\r\nDIM b ?\r\nDIM c ?\r\n");
  gAnswerAt = 0;
  gAnswer = 77;
  EXPECT_EQ(ZorCompile(inst, src.c_str(), out().c_str(), onError, nullptr, nullptr, nullptr), 77);
  EXPECT_EQ(gCalls.size(), 1u);
  // A warning's answer stops it too.
  gCalls.clear();
  // gAnswerAt is still 0 and gCalls was just cleared, so 5 answers the posted warning, ahead of
  // the source's own errors.
  gAnswer = 5;
  gPostNumber = -9001;
  EXPECT_EQ(ZorCompileEx(inst, src.c_str(), out().c_str(), (zorCompileErrorCallback)onErrorEx,
                         nullptr, nullptr, (zorRegisterCallback)registerPosting,
                         ZOR_COMPILE_CONTEXT_ARG),
            5);
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(CompileApiTest, OutOfMemoryPostedByTheHostAbandonsWithSeven) {
  std::string src = write("oom.bas", "DIM a ?\r\n");
  // onErrorEx answers 0 here, so it is the posted number itself that ends the compile.
  gPostNumber = 7;
  EXPECT_EQ(ZorCompileEx(inst, src.c_str(), out().c_str(), (zorCompileErrorCallback)onErrorEx,
                         nullptr, nullptr, (zorRegisterCallback)registerPosting,
                         ZOR_COMPILE_CONTEXT_ARG),
            7);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].number, 7);
}

TEST_F(CompileApiTest, ErrorCountBeyondSixteenBitsIsClamped) {
  // 70000 refused characters: the count must not wrap to a small number.
  std::string src = write("many.bas", std::string(70000, '?'));
  // Errors count even without a callback. A wrapped 16-bit count would give 70000 - 65536 = 4464;
  // the result stays at the int16_t maximum instead.
  EXPECT_EQ(ZorCompile(inst, src.c_str(), out().c_str(), nullptr, nullptr, nullptr, nullptr),
            32767);
}

TEST_F(CompileApiTest, CompileFromInsideACallbackIsRefused) {
  // The source needs an error, since nestedCompile runs only when something is reported.
  gSource = write("outer.bas", "DIM a ?\r\n");
  gNestedResult = 0;
  ZorCompile(inst, gSource.c_str(), out().c_str(), nestedCompile, nullptr, nullptr, nullptr);
  EXPECT_EQ(gNestedResult, -2501);
}

TEST_F(CompileApiTest, IncludeNestingLimitStopsTheCompile) {
  // The includes name no folder, so they are found through the source path.
  ZorSetSourcePath(inst, dir.c_str());
  // Each file includes the next, up to i9 naming an i10 that is not written. The limit strikes at
  // the include in i8.bas, with deep.bas and i1 to i8 open, so i10 is never needed.
  for (int i = 1; i <= 9; ++i)
    write("i" + std::to_string(i) + ".bas",
          "'$include: 'i" + std::to_string(i + 1) + ".bas'\r\n");
  std::string src = write("deep.bas", "'$include: 'i1.bas'\r\n");
  EXPECT_EQ(ZorCompile(inst, src.c_str(), out().c_str(), onError, nullptr, nullptr, nullptr),
            -2240);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].number, -2240);
  EXPECT_EQ(gCalls[0].file, "i8.bas");
  EXPECT_EQ(gCalls[0].line, 1);
  // The instance is usable afterwards: every include was closed.
  gCalls.clear();
  EXPECT_NE(ZorCompile(inst, src.c_str(), out().c_str(), onError, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(gCalls[0].number, -2240);
}

TEST_F(CompileApiTest, BadSourcesFailWithoutCrashing) {
  // The fixed seed gives the same bytes and words on each run, so a failure can be repeated.
  std::mt19937 rng(99);
  std::string bytes(1 << 20, 0);
  for (char &c : bytes) c = (char)(rng() & 0xFF);
  std::string words;
  const char *w[] = {"SUB ", "END ", "IF ", "THEN ", "x ", "= ", "( ", ") ", "\r\n", "FOR ",
                     "NEXT ", "\"s\" ", "1 ", ", ", "DIM ", "AS ", "BEGIN ", "DIALOG ", ". ", "#"};
  for (int i = 0; i < 50000; ++i) words += w[rng() % 20];
  const std::string bodies[] = {
      "SUB MAIN\r\nx = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\r\nEND SUB\r\n",
      "SUB MAIN\r\n" + std::string(300000, 'x') + "\r\nEND SUB\r\n",
      "SUB MAIN\r\ns = \"never closed\r\nx = [open\r\ny = #1/2\r\n",
      "SUB",
      bytes,
      words,
  };
  for (const std::string &body : bodies) {
    // Without this, errors() would add the previous body's reports to this one's.
    gCalls.clear();
    std::string src = write("bad.bas", body);
    int16_t r = ZorCompile(inst, src.c_str(), out().c_str(), onError, nullptr, nullptr, nullptr);
    EXPECT_GT(r, 0);
    // gCalls holds every report while the result stops at 32767, so the expected count is clamped
    // in the same way.
    EXPECT_EQ(r, errors() > 32767 ? 32767 : errors());
  }
}

}  // namespace
