// Compiling a source through ZorCompile as a host does: the source is
// written to a folder of its own under the temporary path, the module goes
// to `out` in that folder, and the error callbacks are recorded in gCalls.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "module_code_testing.h"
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
    out = dir + "out.zbx";
  }
  void TearDown() override {
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA(out.c_str());
    DeleteFileA((out + ".$tmp").c_str());
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // Writes the source to in.zbs and clears the reports (and, with
  // `freshOutput`, removes the module of an earlier compile); the source's
  // path, or "" when it cannot be written.
  std::string writeSource(const std::string &source) {
    std::string in = dir + "in.zbs";
    if (freshOutput) DeleteFileA(out.c_str());
    gCalls.clear();
    FILE *f = fopen(in.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    return in;
  }
  // Writes the source, compiles it into `out` with the options (or
  // `defaultOptions`) and returns ZorCompile's status.
  int compile(const std::string &source, const char *options = nullptr) {
    std::string in = writeSource(source);
    if (in.empty()) return -1;
    int r = ZorCompile(inst, in.c_str(), out.c_str(), onError, unknown,
                       options ? options : defaultOptions, nullptr);
    traceCalls();
    return r;
  }
  // Prints the recorded reports when ZOR_TRACE is set.
  static void traceCalls() {
    if (getenv("ZOR_TRACE"))
      for (const Call &c : gCalls)
        printf("  [%d] %d line %d: %s\n", c.kind, c.number, c.line, c.text.c_str());
  }
  // The reports of one error number, in order, and how many there are.
  std::vector<Call> reportsOf(int number) const {
    std::vector<Call> r;
    for (const Call &c : gCalls)
      if (c.number == number) r.push_back(c);
    return r;
  }
  int reported(int number) const { return (int)reportsOf(number).size(); }
  // Every report, for failure messages.
  std::string reports() const {
    std::string s;
    for (const Call &c : gCalls)
      s += "\n  " + std::to_string(c.number) + " line " + std::to_string(c.line) + ": " + c.text;
    return s;
  }
  // Whether the written module loads (the loader's checks accept it).
  bool loads() {
    zorModuleHandle h = 0;
    if (ZorLoad(inst, out.c_str(), &h) != 0) return false;
    EXPECT_EQ(ZorUnload(inst, h), 0);
    return true;
  }
  // The written module's first procedure as an instruction listing, and
  // the instructions of statement `line` in it.
  std::vector<std::string> code() { return codeListing(readAll(out)); }
  std::string statement(int line) { return statementListing(code(), line); }

  zorInstance *inst = nullptr;
  std::string dir, out;
  const char *defaultOptions = nullptr;
  zorUnknownFunctionCallback unknown = nullptr;
  bool freshOutput = false;  // remove the module of an earlier compile first

private:
  const char *folder;
};

}  // namespace
