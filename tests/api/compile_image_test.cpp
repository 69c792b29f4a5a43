// Compiled module files as a host sees them: a compile without errors writes
// a module that the loader accepts; a compile with errors writes none and
// leaves an older module in place; a write that fails part-way leaves the
// older module as it was.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "short_write_testing.h"
#include "zor.h"

namespace {

void writeAll(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A compile leaves the module of an earlier one in place until it writes
// its own.
class CompileImage : public CompileApiTest {
protected:
  CompileImage() : CompileApiTest("zorimage") {}
};

TEST_F(CompileImage, ModulesWithoutErrorsAreWrittenAndLoad) {
  const char *sources[] = {
      "",
      "' only a comment\r\n",
      "Const Answer = 42\r\nConst Greeting = \"hello\"\r\n",
  };
  for (const char *src : sources) {
    SCOPED_TRACE(src);
    DeleteFileA(out.c_str());
    ASSERT_EQ(compile(src), 0);
    EXPECT_TRUE(gCalls.empty());
    ASSERT_TRUE(exists(out));
    EXPECT_FALSE(exists(out + ".$tmp"));
    zorModuleHandle h = 0;
    ASSERT_EQ(ZorLoad(inst, out.c_str(), &h), 0);
    EXPECT_EQ(ZorUnload(inst, h), 0);
  }
}

TEST_F(CompileImage, SubMainThatDoesNothing) {
  DeleteFileA(out.c_str());
  ASSERT_EQ(compile("Sub Main\r\nEnd Sub\r\n"), 0);
  EXPECT_TRUE(gCalls.empty());
  ASSERT_TRUE(exists(out));
  zorModuleHandle h = 0;
  ASSERT_EQ(ZorLoad(inst, out.c_str(), &h), 0);
  uint16_t index = 0xFFFF;
  EXPECT_EQ(ZorFindProc(inst, h, "main", &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ZorUnload(inst, h), 0);
  // The interpreter runs it to its end.
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  EXPECT_EQ(ZorRun(t, out.c_str(), ""), 0);
  EXPECT_EQ(ZorKillThread(t), 0);
}

TEST_F(CompileImage, ErrorsWriteNoFileAndKeepTheOldOne) {
  ASSERT_EQ(compile("Const A = 1\r\n"), 0);
  std::string good = readAll(out);
  ASSERT_FALSE(good.empty());
  EXPECT_GT(compile("Const = 1\r\n"), 0);
  EXPECT_EQ(readAll(out), good);
  DeleteFileA(out.c_str());
  EXPECT_GT(compile("Const = 1\r\n"), 0);
  EXPECT_FALSE(exists(out));
}

TEST_F(CompileImage, NoOutputNameWritesNothingAndReportsNothing) {
  writeAll(dir + "in.zbs", "Const A = 1\r\n");
  gCalls.clear();
  EXPECT_EQ(ZorCompile(inst, (dir + "in.zbs").c_str(), nullptr, onError, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(CompileImage, DiskFullKeepsTheOldModule) {
  ASSERT_EQ(compile("Const A = 1\r\n"), 0);
  std::string good = readAll(out);
  ASSERT_FALSE(good.empty());

  ASSERT_EQ(ZorGetFileSystemEx(inst, &gDefaults, sizeof gDefaults), 0);
  zorFileSystemEx hooks = gDefaults;
  hooks.writeFile = limitedWrite;
  ASSERT_EQ(ZorSetFileSystemEx(inst, &hooks, sizeof hooks), 0);
  // The new module is larger than the budget.
  gWriteBudget = 40;
  int r = compile("Const A = 1\r\nConst B = \"a longer text than the budget allows\"\r\n");
  gWriteBudget = -1;
  EXPECT_NE(r, 0);
  EXPECT_TRUE(reported(-2245));
  EXPECT_EQ(readAll(out), good);
  ASSERT_EQ(ZorSetFileSystemEx(inst, &gDefaults, sizeof gDefaults), 0);
}

TEST_F(CompileImage, ConstantExpressionsFoldAtCompileTime) {
  struct Case {
    const char *source;
    int error;  // 0: compiles
  } cases[] = {
      {"Const A = 2 + 3 * 4\r\n", 0},
      {"Const B = 32767 + 1\r\n", 0},
      {"Const C = \"ab\" & \"cd\"\r\n", 0},
      {"Const D = Not 0\r\n", 0},
      {"Const E = 1 / 0\r\n", 11},
      {"Const F = \"a\" - 1\r\n", 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    DeleteFileA(out.c_str());
    int r = compile(c.source);
    if (c.error) {
      EXPECT_GT(r, 0);
      EXPECT_TRUE(reported(c.error));
      EXPECT_FALSE(exists(out));
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(gCalls.empty());
      EXPECT_TRUE(exists(out));
    }
  }
}

}  // namespace
