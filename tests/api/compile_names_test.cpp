// Name resolution as a host sees it through ZorCompile: the errors that
// designators report, with their numbers, lines and texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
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

class CompileNames : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zornames" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA((dir + "out.zbx").c_str());
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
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
    if (getenv("ZOR_TRACE"))
      for (const Call &c : gCalls)
        printf("  [%d] %d line %d: %s\n", c.kind, c.number, c.line, c.text.c_str());
    return r;
  }
  std::vector<Call> reportsOf(int number) const {
    std::vector<Call> r;
    for (const Call &c : gCalls)
      if (c.number == number) r.push_back(c);
    return r;
  }
  zorInstance *inst = nullptr;
  std::string dir;
};

TEST_F(CompileNames, DesignatorErrorsAreReportedOnTheirLines) {
  struct Case {
    const char *source;
    int number, line;
    const char *text;
  } cases[] = {
      {"Sub Main\n  Dim n As Long\n  Print n%\nEnd Sub\n", -2109, 3, "Variable 'n' type conflict"},
      {"Sub Main\n  Print nowhere.field\nEnd Sub\n", -2113, 2, "Variable 'nowhere' undefined"},
      {"Sub Main\n  Dim i As Integer\n\n  Print i.x\nEnd Sub\n", -2125, 4, "'i' is not a record type"},
      {"Type T\n  a As Integer\nEnd Type\nSub Main\n  Dim t As T\n  Print t.zz\nEnd Sub\n", -2126,
       6, "'zz' is not a field in the record type"},
      {"Const k = 1\nSub Main\n  Print k(1)\nEnd Sub\n", -2422, 3,
       "Unknown array or function 'k'"},
      {"Type T\n  a As Integer\nEnd Type\nSub Main\n  Dim r(5) As T\n  Print r.a\nEnd Sub\n", -2405,
       6, "Element not defined"},
      {"Option Explicit\nSub Main\n  Print undeclared\nEnd Sub\n", -2113, 3,
       "Variable 'undeclared' undefined"},
      {"Sub Main\n  Print .x\nEnd Sub\n", -2511, 2, "WITH syntax error"},
  };
  for (const Case &c : cases) {
    EXPECT_NE(compile(c.source), 0) << c.source;
    std::vector<Call> r = reportsOf(c.number);
    EXPECT_EQ(r.size(), 1u) << c.source;
    if (r.empty()) continue;
    EXPECT_EQ(r[0].kind, 30) << c.source;
    EXPECT_EQ(r[0].line, c.line) << c.source;
    EXPECT_EQ(r[0].text, c.text) << c.source;
  }
}

TEST_F(CompileNames, TrueAndFalseNeedNoDeclaration) {
  compile("Option Explicit\nSub Main\n  Print True, FALSE\nEnd Sub\n");
  EXPECT_TRUE(reportsOf(-2113).empty());
}

}  // namespace
