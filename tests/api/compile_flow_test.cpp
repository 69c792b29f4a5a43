// Control flow as a host sees it through ZorCompile: the reports of labels,
// FOR/NEXT nesting and EXIT, with their numbers, lines and texts. Bad input
// compiles to a failed status, never to a crash.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"
#include "compile_api_testing.h"

namespace {

class CompileFlow : public CompileApiTest {
protected:
  CompileFlow() : CompileApiTest("zorflow") {}
};

TEST_F(CompileFlow, Reports) {
  struct Case {
    const char *source;
    int number, line;
    const char *text;
  } cases[] = {
      {"Sub Main\nNext\nEnd Sub\n", -2295, 2, "NEXT without FOR"},
      {"Sub Main\nDim s As String\nFor s = 1 To 3\nNext s\nEnd Sub\n", -2384, 3,
       "'s' is not valid as a FOR variable"},
      {"Sub Main\nDim d As Date\nFor d = 1 To 3\nExit For\nNext\nNext\nEnd Sub\n", -2384, 3,
       "'d' is not valid as a FOR variable"},
      {"Sub Main\nDim i As Integer, j As Integer\nFor i = 1 To 2\nNext j\nEnd Sub\n", -2414, 4,
       "NEXT j does not match FOR i"},
      {"Sub Main\nDim i As Integer\nFor i = 1 To 2\nFor i = 1 To 3\nNext\nNext\nEnd Sub\n", -2423, 4,
       "FOR index variable is reused"},
      {"Sub Main\nDim i As Integer\nFor i = 1 To 2\nEnd Sub\n", -2412, 4,
       "FOR i is missing NEXT statement"},
      {"Sub Main\nhere:\nhere:\nEnd Sub\n", -2122, 3, "Label 'here' redefinition"},
      {"Sub Main\nExit Do\nEnd Sub\n", -2314, 2, "EXIT DO without DO"},
      {"Sub Main\nExit For\nEnd Sub\n", -2323, 2, "EXIT FOR without FOR"},
  };
  for (const Case &c : cases) {
    EXPECT_NE(compile(c.source), 0) << c.source;
    std::vector<Call> r = reportsOf(c.number);
    ASSERT_EQ(r.size(), 1u) << c.source;
    EXPECT_EQ(r[0].line, c.line) << c.source;
    EXPECT_EQ(r[0].text, c.text) << c.source;
  }
}

TEST_F(CompileFlow, ForAndNextInDifferentBlocks) {
  EXPECT_NE(compile("Sub Main\nDim i As Integer\nFor i = 1 To 2\nIf i Then\nNext\nEnd If\nEnd Sub\n"), 0);
  EXPECT_EQ(reportsOf(-2413).size(), 1u);
}

TEST_F(CompileFlow, InvalidInnerForLeavesTheOuterLoopIntact) {
  EXPECT_NE(compile("Sub Main\nDim i As Integer, s As String\nFor i = 1 To 2\nFor s = 1 To 2 Step 1\n"
                    "Exit For\nNext s\nNext i\nEnd Sub\n"),
            0);
  EXPECT_EQ(reportsOf(-2384).size(), 1u);
  EXPECT_TRUE(reportsOf(-2295).empty()) << "each NEXT closes its own FOR";
  EXPECT_TRUE(reportsOf(-2414).empty());
  EXPECT_TRUE(reportsOf(-2412).empty());
}

}  // namespace
