// Scripts whose instructions the interpreter carries out in place (typed
// arithmetic, FOR loops, Variant arithmetic on numbers) at the edges where
// the in-place forms hand over to the instructions' handlers: overflows,
// division by zero, widening Variants, errors trapped and resumed.
#include "script_testing.h"

namespace {

class RunQuick : public ScriptTest {};

// The line of a body's last statement (MAIN's header is line 1).
int lastLine(const char *body) {
  int line = 2;
  for (const char *p = body; *p; ++p) line += *p == '\n';
  return line;
}

// Run-time errors of the in-place forms: number and line as the handlers
// report them, trapped by ON ERROR and resumed.
TEST_F(RunQuick, ErrorsOfTypedArithmetic) {
  struct Case {
    const char *body;
    int number;
  } cases[] = {
      {"Dim a As Long\na = 2147483647\na = a + 1", 6},
      {"Dim a As Long\na = -2147483647 - 1\na = a - 1", 6},
      {"Dim a As Long\na = 65536\na = a * a", 6},
      {"Dim a As Long, b As Long\na = 5\na = a Mod b", 11},
      {"Dim a As Long, b As Long\na = 5\na = a \\ b", 11},
      {"Dim a As Long, b As Long\na = -2147483647 - 1\nb = -1\na = a \\ b", 6},
      {"Dim a As Integer\na = 32767\na = a + 1", 6},
      {"Dim a As Integer, b As Long\nb = 40000\na = b", 6},
      {"Dim i As Long\nFor i = 2147483646 To 2147483647\nNext i", 6},
      {"Dim i As Integer\nFor i = 32766 To 32767\nNext i", 6},
  };
  for (const Case &c : cases) {
    auto r = runMain(c.body);
    ASSERT_TRUE(r.compiled) << c.body << r.describe();
    EXPECT_EQ(r.errNumber, c.number) << c.body << r.describe();
    EXPECT_EQ(r.errLine, lastLine(c.body)) << c.body << r.describe();
  }
  auto r = runMain("Dim a As Long, b As Long, n As Long\nOn Error Resume Next\na = 7\n"
                   "n = a Mod b\nn = n + 1\na = 2147483647\na = a + 1\nPrint n; a; Err");
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1  2147483647  6 \n") << r.describe();
}

TEST_F(RunQuick, TypedLoopsAndArithmetic) {
  auto r = runMain("Dim i As Long, s As Long, k As Integer, m As Integer\n"
                   "For i = 1 To 1000\n s = (s + i * 7) Mod 1003\nNext i\n"
                   "For k = 10 To 1 Step -3\n m = m * 2 + k \\ 2 - (k > 4)\nNext k\n"
                   "Print s; i; k; m; -7 Mod 3; -7 \\ 2; 7 \\ -1; (3 < 4) = (4 > 3)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 21  1001 -2  68 -1 -3 -7 -1 \n") << r.describe();
}

// Variant arithmetic stays in Integer while it fits, widens to Long and
// Double as the operator records do, and Variant FOR loops step in the
// counter's type.
TEST_F(RunQuick, VariantArithmeticAndLoops) {
  auto r = runMain("Dim v As Variant, w As Variant, d As Variant, i As Variant, n As Long\n"
                   "v = 32767\nw = v + 1\nd = 0.5\n"
                   "Print VarType(v); VarType(w); w; VarType(v * 2); VarType(w * d); w * d; v \\ 2; w Mod 7\n"
                   "For i = 32760 To 32767\n n = n + 1\nNext i\nPrint n; i; VarType(i)\n"
                   "For i = 1 To 2 Step 0.25\n n = n + 1\nNext i\nPrint n; i; VarType(i)\n"
                   "For i = 10 To 1 Step -4\n n = n + i\nNext i\nPrint n; i; v < w; w >= d; v = 32767");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output,
            " 2  3  32768  3  5  16384  16383  1 \n"
            " 8  32768  3 \n"
            " 13  2.25  5 \n"
            " 31 -2 -1 -1 -1 \n")
      << r.describe();
}

TEST_F(RunQuick, VariantErrors) {
  struct Case {
    const char *body;
    int number;
  } cases[] = {
      {"Dim v As Variant, z As Variant\nv = 5\nv = v Mod z", 11},
      {"Dim v As Variant, z As Variant\nv = 5\nz = 0\nv = v \\ z", 11},
      {"Dim v As Variant\nv = 1E+300\nv = v * v", 6},
  };
  for (const Case &c : cases) {
    auto r = runMain(c.body);
    ASSERT_TRUE(r.compiled) << c.body << r.describe();
    EXPECT_EQ(r.errNumber, c.number) << c.body << r.describe();
    EXPECT_EQ(r.errLine, lastLine(c.body)) << c.body << r.describe();
  }
}

}  // namespace
