// Scripts compiled by the engine and run through the public API: MAIN by
// ZorRun and other procedures by ZorCallProc, with the host's yield callback
// called at statements.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"

namespace {

struct Diag {
  int number, line;
  std::string text;
};
std::vector<Diag> gDiags;

int16_t ZORCALLBACK onError(int16_t, int16_t number, int32_t line, const char *, const char *text) {
  gDiags.push_back({number, line, text ? text : ""});
  return 0;
}

void writeAll(const std::string &path, const std::string &bytes) {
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
    dir = std::string(tmp) + "zorrun" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(counter++) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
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
    files.push_back(src);
    files.push_back(out);
    gDiags.clear();
    int r = ZorCompile(inst, src.c_str(), out.c_str(), onError, nullptr, nullptr, nullptr);
    for (auto &d : gDiags) ADD_FAILURE() << name << ": " << d.number << " line " << d.line << ": " << d.text;
    return r == 0 ? out : std::string();
  }
  zorInstance *inst = nullptr;
  zorThread *thread = nullptr;
  std::string dir;
  std::vector<std::string> files;
  static int counter;
};
int Run::counter = 0;

int gYields = 0;
int16_t ZORCALLBACK countYield(int16_t code) {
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
  EXPECT_EQ(ZorCallProc(thread, h, index, args), 0);
  EXPECT_EQ(ZorUnload(inst, h), 0);  // nothing of it still runs
}

TEST_F(Run, YieldIntervalZeroNeverCallsTheHost) {
  std::string out = compile("Quiet", "Sub Main\r\nEnd Sub\r\n");
  ASSERT_FALSE(out.empty());
  ZorSetCallBack(inst, countYield, 0);
  gYields = 0;
  EXPECT_EQ(ZorRun(thread, out.c_str(), ""), 0);
  EXPECT_EQ(gYields, 0);
}

}  // namespace
