// REDIM and REDIM PRESERVE compiled and run: the bounds of each dimension
// (OPTION BASE for an omitted lower bound), the shape a dynamic array takes,
// and what the statement refuses at compile time and at run time.
#include "script_testing.h"

namespace {

// Compiles and runs short scripts that resize arrays, then compares what they print, or the error
// they stop with, with the expected text and numbers. The scripts inspect themselves: LBound,
// UBound and element reads are printed, so the result's output shows the shape an array took. Most
// tests pass statements to runMain, which supplies MAIN around them; those needing module-level
// text or a second procedure pass a whole module to run.
class RunRedim : public ScriptTest {};

TEST_F(RunRedim, GivesDynamicArraysTheirBounds) {
  struct Case {
    const char *body;
    // A non-negative number prints with a blank in front and one behind, a negative one with its
    // sign in front: bounds 0 and 10 give " 0  10 ", bounds -2 and 3 give "-2  3 ".
    const char *output;
  } cases[] = {
      {"Dim a() As Integer\nReDim a(10)\nPrint LBound(a); UBound(a)", " 0  10 \n"},
      {"Dim a() As Integer\nReDim a(-2 To 3)\nPrint LBound(a); UBound(a)", "-2  3 \n"},
      {"Dim m()\nReDim m(2, 3)\nPrint UBound(m, 1); UBound(m, 2)", " 2  3 \n"},
      {"Dim n As Integer\nn = 4\nDim s() As String\nReDim s(1 To n + 1)\nPrint LBound(s); UBound(s)",
       " 1  5 \n"},
      // A name REDIM meets first is declared as a dynamic array.
      {"ReDim fresh(3)\nPrint UBound(fresh)", " 3 \n"},
      // A second REDIM replaces the shape.
      {"Dim a() As Long\nReDim a(1 To 3)\nReDim Preserve a(1 To 7)\nPrint LBound(a); UBound(a)",
       " 1  7 \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    auto r = runMain(c.body);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, c.output) << r.describe();
  }
}

TEST_F(RunRedim, OmittedLowerBoundFollowsOptionBase) {
  // Option Base stands outside any procedure, so the whole module is given. With base 1, ReDim
  // a(5) means 1 To 5.
  auto r = run("Option Base 1\nDim a() As Integer\nSub Main\n ReDim a(5)\n Print LBound(a); UBound(a)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 1  5 \n") << r.describe();
}

TEST_F(RunRedim, ModuleAndGlobalArrays) {
  auto r = run("Dim m() As Integer\nGlobal g() As String\nSub Main\n ReDim m(4)\n ReDim g(1 To 2)\n"
               " g(2) = \"two\"\n Print UBound(m); LBound(g); g(2)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 4  1 two\n") << r.describe();
}

TEST_F(RunRedim, CompileTimeRefusals) {
  struct Case {
    const char *body;
    // The compiler knows these without running: the dimension count, for one, is settled by the
    // first ReDim a(2), so a(2, 2) is refused.
    int error;
  } cases[] = {
      {"Dim f(3) As Integer\nReDim f(5)", -2372},      // not dynamic
      {"Dim a()\nReDim a(2)\nReDim a(2, 2)", -2365},   // another dimension count
      {"Dim x As Integer\nReDim x(2)", -2366},         // not an array
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    auto r = runMain(c.body);
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.firstError(), c.error) << r.describe();
  }
}

TEST_F(RunRedim, PreserveMayOnlyChangeTheLastUpperBound) {
  auto r = runMain("Dim m() As Integer\nReDim m(2, 3)\nReDim Preserve m(2, 5)\nPrint UBound(m, 2)\n"
                   "ReDim Preserve m(4, 5)\nPrint \"not reached\"");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 5 \n") << r.describe();
  EXPECT_EQ(r.errNumber, 9) << r.describe();
  EXPECT_EQ(r.errLine, 6) << r.describe();
}

TEST_F(RunRedim, EraseEmptiesADynamicArrayForTheNextRedim) {
  auto r = runMain("Dim a() As Integer\nReDim a(3)\nErase a\nReDim a(1 To 2)\nPrint LBound(a); UBound(a)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1  2 \n") << r.describe();
}

TEST_F(RunRedim, PreserveKeepsElementsAndPlainRedimClearsThem) {
  // Preserve keeps 10, 20 and 30, and the new a(4) reads 0 beside the assigned 50. The plain ReDim
  // then leaves 0 in both elements.
  auto r = runMain("Dim a() As Integer, i As Integer\nReDim a(1 To 3)\n"
                   "For i = 1 To 3\n a(i) = i * 10\nNext i\n"
                   "ReDim Preserve a(1 To 5)\na(5) = 50\n"
                   "For i = 1 To 5\n Print a(i);\nNext i\nPrint\n"
                   "ReDim a(1 To 2)\nPrint a(1); a(2)\n"
                   "Dim m() As String\nReDim m(1, 2)\nm(1, 2) = \"kept\"\n"
                   "ReDim Preserve m(1, 3)\nPrint m(1, 2); UBound(m, 2)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 10  20  30  0  50 \n 0  0 \nkept 3 \n") << r.describe();
}

TEST_F(RunRedim, ArrayParameterIsRedimmedForTheCaller) {
  // The array is passed by reference: the bounds and the element set inside Grow are what MAIN
  // prints afterwards.
  auto r = run("Sub Grow(v() As Integer)\n ReDim v(1 To 4)\n v(4) = 7\nEnd Sub\n"
               "Sub Main\n Dim a() As Integer\n Grow a\n Print UBound(a); a(4)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 4  7 \n") << r.describe();
}

} // namespace
