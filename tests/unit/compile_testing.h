// A real instance with a compile object that counts as the compile running on
// the instance, so compile-local tables and entries live in its heap. Error
// reports are recorded by number in gReports and in full in gReportLog.
// ParserTest gives the bare compile object; CompileTest adds an open code
// buffer and image for the emitters.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "codebuf.h"
#include "image.h"
#include "instance.h"
#include "opcodes.h"
#include "parser.h"
#include "scope.h"
#include "symtab.h"
#include "zor_instance.h"

namespace {

struct Report {
  int kind, number;
  std::string text;
};
std::vector<int> gReports;
std::vector<Report> gReportLog;
int16_t ZORCALLBACK recordError(int16_t kind, int16_t number, int32_t, const char *,
                                const char *text) {
  gReports.push_back(number);
  gReportLog.push_back({kind, number, text ? text : ""});
  return 0;
}

zorParser *gRunning = nullptr;
const zorCompileAccess kAccess = {
    [](zorInstance *) -> zorAllocCtx * { return gRunning; },
    [](zorInstance *) -> zorErrorSink * { return gRunning; }};

class ParserTest : public ::testing::Test {
protected:
  // closeScopes: also close the instance's compile scopes on tear down.
  explicit ParserTest(bool closeScopes) : closeScopes(closeScopes) {}
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 3), 0);
    P = new zorParser(inst);
    P->errorCallback = (void *)&recordError;
    gRunning = P;
    setCompileAccess(&kAccess);
    gReports.clear();
    gReportLog.clear();
  }
  void TearDown() override {
    if (closeScopes) closeCompileScopes(inst);
    setCompileAccess(nullptr);
    gRunning = nullptr;
    delete P;
    P = nullptr;
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  zorInstance *inst = nullptr;
  zorParser *P = nullptr;

private:
  bool closeScopes;
};

class CompileTest : public ParserTest {
protected:
  explicit CompileTest(bool closeScopes = false) : ParserTest(closeScopes) {}
  void SetUp() override {
    ParserTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(openCodeBuffer(*P), 0);
    createImage(*P, nullptr, 5);
  }
  void TearDown() override {
    closeImage(*P);
    closeCodeBuffer(*P);
    ParserTest::TearDown();
  }
  // The code emitted since the last reset, as 16-bit words.
  std::vector<uint16_t> words() {
    std::vector<uint16_t> w;
    zorCodeBuffer *b = codeBufferOf(*P);
    for (uint8_t *p = b->codeStart; p + 1 < b->codeCursor; p += 2) w.push_back(zorReadU16(p));
    return w;
  }
};

}  // namespace
