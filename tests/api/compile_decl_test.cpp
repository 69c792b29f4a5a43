// Declarations as a host sees them through ZorCompile: the errors of
// constants, variables, arrays, REDIM, procedure headers and record types,
// with their numbers, lines and texts, in the order they are reported.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "zor.h"

namespace {

// Reports of routines whose areas (code generation, the image) are not built
// yet: "Parsing error: <routine> is not built yet" (-2001) and the grammar's
// "error -> [<routine>]" (-2281); they are left out of the comparisons.
constexpr int kPending = -2001;
constexpr int kGrammarPending = -2281;
bool isPendingReport(const Call &c) {
  if (c.number == kPending) return c.text.find("is not built yet") != std::string::npos;
  return c.number == kGrammarPending && c.text != "error -> [Single mode]";
}

class CompileDecl : public CompileApiTest {
protected:
  CompileDecl() : CompileApiTest("zordecl") {}
  // True when the parse step itself is still pending: nothing of the module
  // was compiled, so there is nothing to compare yet.
  bool parserPending() const {
    for (const Call &c : gCalls)
      if (c.number == kPending && c.text.find("zorParseModule") != std::string::npos) return true;
    return false;
  }
  // Every report but the pending ones, in order.
  std::vector<Call> reports() const {
    std::vector<Call> r;
    for (const Call &c : gCalls)
      if (!isPendingReport(c)) r.push_back(c);
    return r;
  }
};

struct Expected {
  int number, line;
  const char *text;
};

void expectReports(const std::vector<Call> &got, std::initializer_list<Expected> want,
                   const char *source) {
  ASSERT_EQ(got.size(), want.size()) << source << (got.empty() ? "" : "\nfirst: " + got[0].text);
  size_t i = 0;
  for (const Expected &w : want) {
    EXPECT_EQ(got[i].number, w.number) << source;
    EXPECT_EQ(got[i].line, w.line) << source;
    EXPECT_EQ(got[i].text, w.text) << source;
    EXPECT_EQ(got[i].kind, w.number <= -9000 && w.number >= -9999 ? 20 : 30);
    ++i;
  }
}

TEST_F(CompileDecl, ModuleLevelDeclarations) {
  struct Case {
    const char *source;
    std::initializer_list<Expected> want;
  } cases[] = {
      {"DIM x$ AS LONG\n", {{-2109, 1, "Variable 'x' type conflict"}}},
      {"DIM a(1 TO 300, 1 TO 300) AS INTEGER\n", {{-2368, 1, "Size of array (a) is too large"}}},
      {"DIM a(1 TO 255, 1 TO 256) AS INTEGER\n", {}},
      {"DIM a(5 TO 1)\n", {{-2364, 1, "Lower bound greater than upper bound"}}},
      {"DIM x AS INTEGER\nDIM x AS LONG\n", {{-2110, 2, "Variable 'x' redefinition"}}},
      {"TYPE t\n a AS INTEGER\n b AS DOUBLE\nEND TYPE\nDIM v AS t\n", {}},
      {"TYPE t\n a AS t\n b AS INTEGER\nEND TYPE\n",
       {{-2407, 2, "Recursive TYPE definition is not allowed"}}},
      // The recursive member has no size, so nothing is left.
      {"TYPE t\n a AS t\nEND TYPE\n",
       {{-2407, 2, "Recursive TYPE definition is not allowed"}, {-2405, 3, "Element not defined"}}},
      {"TYPE t\n a AS INTEGER\n A AS LONG\nEND TYPE\n", {{-2124, 3, "TYPE member 'A' redefinition"}}},
      {"TYPE t\nEND TYPE\n", {{-2405, 2, "Element not defined"}}},
      {"TYPE t\n a AS INTEGER\nEND TYPE\nTYPE t\n b AS INTEGER\nEND TYPE\n",
       {{-2123, 4, "'t' TYPE redefinition"}}},
      {"DECLARE SUB lonely\n",
       {{-2349, 2, "Subprogram 'lonely' is declared but never defined"}}},
      {"DECLARE FUNCTION f(x AS INTEGER) AS LONG\n",
       {{-2349, 2, "Function 'f' is declared but never defined"}}},
      {"DECLARE SUB s BASICLIB \"lib\" ALIAS \"e\"\n", {{-2105, 1, "Invalid DECLARE statment"}}},
      {"DECLARE SUB b LIB \"kernel32\" ALIAS \"Beep\" (BYVAL f AS LONG, BYVAL d AS LONG)\n", {}},
      {"DECLARE SUB s(x AS ANY)\n",
       {{-2420, 1, "ANY only allowed for non-array, DLL parameters (x)"},
        {-2349, 2, "Subprogram 's' is declared but never defined"}}},
      {"CONST c = 5\nDIM c AS INTEGER\n", {{-2110, 2, "Variable 'c' redefinition"}}},
  };
  for (auto &c : cases) {
    compile(c.source);
    if (parserPending()) GTEST_SKIP() << "the module parser is not built yet";
    expectReports(reports(), c.want, c.source);
  }
}

TEST_F(CompileDecl, ProcedureHeaders) {
  struct Case {
    const char *source;
    std::initializer_list<Expected> want;
  } cases[] = {
      {"DECLARE SUB s(x AS INTEGER)\nSUB s(x AS LONG)\nEND SUB\n",
       {{-2345, 2, "'s' differs from its declaration"}}},
      {"SUB MAIN(x)\nEND SUB\n", {{-2348, 1, "Invalid definition for 'SUB MAIN'"}}},
      {"SUB s(BYVAL x AS INTEGER)\nEND SUB\n",
       {{-2347, 1, "BYVAL is only supported in external functions (argument 'x')"}}},
      {"SUB s\nEND SUB\nSUB s\nEND SUB\n", {{-2344, 3, "Redefinition of procedure 's'"}}},
      {"DIM v\nSUB v\nEND SUB\n", {{-2408, 2, "Invalid redefinition of 'v'"}}},
      {"SUB s(o AS INTEGER, OPTIONAL p AS INTEGER)\nEND SUB\n",
       {{-2539, 1, "Only variant parameters may be optional"}}},
      {"SUB s(a() AS INTEGER, BYVAL b() AS INTEGER)\nEND SUB\n",
       {{-2374, 1, "Array cannot be passed by value: 'b'"}}},
      {"SUB s\n DIM x AS INTEGER\n DIM x AS INTEGER\nEND SUB\n",
       {{-2110, 3, "Variable 'x' redefinition"}}},
      {"SUB s(x)\n DIM x\nEND SUB\n", {{-2110, 2, "Variable 'x' redefinition"}}},
  };
  for (auto &c : cases) {
    compile(c.source);
    if (parserPending()) GTEST_SKIP() << "the module parser is not built yet";
    expectReports(reports(), c.want, c.source);
  }
}

// Date is a datatype: AS DATE declares Date variables, and a FUNCTION may not
// return one.
TEST_F(CompileDecl, DateAsType) {
  compile("FUNCTION f AS DATE\nEND FUNCTION\n");
  if (parserPending()) GTEST_SKIP() << "the module parser is not built yet";
  expectReports(reports(), {{-2118, 1, "Invalid function type"}}, "FUNCTION f AS DATE");
  compile("DIM d AS DATE\nTYPE t\n when AS DATE\nEND TYPE\n");
  expectReports(reports(), {}, "DIM d AS DATE");
}

TEST_F(CompileDecl, TooManyParameters) {
  std::string src = "DECLARE SUB s(";
  for (int i = 0; i < 33; ++i) src += (i ? ", p" : "p") + std::to_string(i);
  src += ")\n";
  compile(src);
  if (parserPending()) GTEST_SKIP() << "the module parser is not built yet";
  expectReports(reports(),
                {{-2507, 1, "Too many parameters"},
                 {-2349, 2, "Subprogram 's' is declared but never defined"}},
                src.c_str());
}

TEST_F(CompileDecl, EmptySubMainCompiles) {
  // Everything an empty SUB MAIN needs is built: it compiles without a report.
  EXPECT_EQ(compile("SUB MAIN\nEND SUB\n"), 0);
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace
