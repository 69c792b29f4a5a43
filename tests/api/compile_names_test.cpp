// Name resolution as a host sees it through ZorCompile: the errors that
// designators report, with their numbers, lines and texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"
#include "compile_api_testing.h"

namespace {

class CompileNames : public CompileApiTest {
protected:
  CompileNames() : CompileApiTest("zornames") {}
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
