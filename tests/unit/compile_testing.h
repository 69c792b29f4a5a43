// A real instance with a compile object whose error reports are recorded by
// number in gReports, with an open code buffer and image for the emitters.
#pragma once
#include <gtest/gtest.h>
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

std::vector<int> gReports;
int16_t ZORCALLBACK recordError(int16_t, int16_t number, int32_t, const char *, const char *) {
  gReports.push_back(number);
  return 0;
}

zorParser *gRunning = nullptr;
const zorCompileAccess kAccess = {
    [](zorInstance *) -> zorAllocCtx * { return gRunning; },
    [](zorInstance *) -> zorErrorSink * { return gRunning; }};

class CompileTest : public ::testing::Test {
protected:
  // closeScopes: also close the instance's compile scopes on tear down.
  explicit CompileTest(bool closeScopes = false) : closeScopes(closeScopes) {}
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 3), 0);
    P = new zorParser(inst);
    P->errorCallback = (void *)&recordError;
    gRunning = P;
    setCompileAccess(&kAccess);
    gReports.clear();
    ASSERT_EQ(openCodeBuffer(*P), 0);
    createImage(*P, nullptr, 5);
  }
  void TearDown() override {
    closeImage(*P);
    closeCodeBuffer(*P);
    if (closeScopes) closeCompileScopes(inst);
    setCompileAccess(nullptr);
    gRunning = nullptr;
    delete P;
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // The code emitted since the last reset, as 16-bit words.
  std::vector<uint16_t> words() {
    std::vector<uint16_t> w;
    zorCodeBuffer *b = codeBufferOf(*P);
    for (uint8_t *p = b->codeStart; p + 1 < b->codeCursor; p += 2) w.push_back(zorReadU16(p));
    return w;
  }
  zorInstance *inst = nullptr;
  zorParser *P = nullptr;

private:
  bool closeScopes;
};

}  // namespace
