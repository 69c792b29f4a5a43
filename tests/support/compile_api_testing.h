// Compiling a source through ZorCompile as a host does: the source is
// written to a folder of its own under the temporary path, and the error
// callbacks are recorded in gCalls.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "zor.h"

namespace {

struct Call {
  int kind, number, line;
  std::string text;
};
std::vector<Call> gCalls;

int16_t ZORCALLBACK onError(int16_t kind, int16_t number, int32_t line, const char *,
                            const char *text) {
  gCalls.push_back({kind, number, line, text ? text : ""});
  return 0;
}

class CompileApiTest : public ::testing::Test {
protected:
  // folder: the name of the temporary folder, made unique per process.
  explicit CompileApiTest(const char *folder) : folder(folder) {}
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + folder + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA((dir + "out.zbx").c_str());
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // Writes the source, compiles it and returns ZorCompile's status.
  int compile(const std::string &source) {
    std::string in = dir + "in.zbs";
    FILE *f = fopen(in.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return -1;
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    gCalls.clear();
    int r = ZorCompile(inst, in.c_str(), (dir + "out.zbx").c_str(), onError, nullptr, nullptr,
                       nullptr);
    traceCalls();
    return r;
  }
  // Prints the recorded reports when ZOR_TRACE is set.
  static void traceCalls() {
    if (getenv("ZOR_TRACE"))
      for (const Call &c : gCalls)
        printf("  [%d] %d line %d: %s\n", c.kind, c.number, c.line, c.text.c_str());
  }
  // The reports of one error number, in order.
  std::vector<Call> reportsOf(int number) const {
    std::vector<Call> r;
    for (const Call &c : gCalls)
      if (c.number == number) r.push_back(c);
    return r;
  }
  zorInstance *inst = nullptr;
  std::string dir;

private:
  const char *folder;
};

}  // namespace
