// Operators, conversions, Variants and arrays of the language, end to end:
// results and their types as PRINT and VarType show them, and the run-time
// errors of overflow, division by zero and type mismatch.
#include "run_language_cases.h"

namespace {

// Operators, conversions and arrays are checked by running small scripts and comparing what they
// print, often a value followed by its VarType, so that a right value of the wrong type still
// fails. The two operator tests build each script from kVars and one expression; the others pass
// complete tables to expectCases. A third member in a row is the run-time error that must end the
// script, and the output printed before that error is compared too. Errors in constant expressions
// are raised while compiling and are checked separately at the end.
class RunLanguageOps : public LangScript {};

// One Dim line for the operand cases: every typed variable holds 7.
const std::string kVars =
    "Dim i As Integer, l As Long, s As Single, d As Double, c As Currency, v As Variant, dt As Date\n"
    "i = 7: l = 7: s = 7: d = 7: c = 7: v = 7: dt = 7\n";

TEST_F(RunLanguageOps, ArithmeticResultTypes) {
  struct { const char *expr, *output; } cases[] = {
      {"i + i", " 14  2 \n"},      {"i + l", " 14  3 \n"},     {"i + s", " 14  4 \n"},
      {"l + s", " 14  5 \n"},      {"i + d", " 14  5 \n"},     {"i + c", " 14  6 \n"},
      {"s + c", " 14  6 \n"},      {"CDbl(dt + i)", " 14  5 \n"},    {"v + i", " 14  2 \n"},
      {"i - l", " 0  3 \n"},       {"s - d", " 0  5 \n"},      {"c - i", " 0  6 \n"},
      {"i * i", " 49  2 \n"},      {"l * c", " 49  6 \n"},     {"c * d", " 49  5 \n"},
      {"c * s", " 49  5 \n"},      {"CDbl(dt * dt)", " 49  5 \n"},   {"v * 2.5", " 17.5  5 \n"},
      {"i / 2", " 3.5  4 \n"},     {"s / i", " 1  4 \n"},      {"l / 2", " 3.5  5 \n"},
      {"c / 2", " 3.5  5 \n"},     {"d / 4", " 1.75  5 \n"},   {"v / 2", " 3.5  4 \n"},
      {"i \\ 2", " 3  2 \n"},      {"l \\ 2", " 3  3 \n"},     {"d \\ 2", " 3  3 \n"},
      {"-i \\ 2", "-3  2 \n"},     {"v \\ 2", " 3  2 \n"},
      {"i Mod 2", " 1  2 \n"},     {"-i Mod 2", "-1  2 \n"},   {"i Mod -2", " 1  2 \n"},
      {"-i Mod -3", "-1  2 \n"},   {"l Mod 4", " 3  3 \n"},    {"d Mod 4", " 3  3 \n"},
      {"i ^ 2", " 49  5 \n"},      {"2 ^ -1", " .5  5 \n"},    {"v ^ 2", " 49  5 \n"},
      {"-i", "-7  2 \n"},          {"-l", "-7  3 \n"},         {"-s", "-7  4 \n"},
      {"-d", "-7  5 \n"},          {"-c", "-7  6 \n"},         {"-v", "-7  2 \n"},
  };
  // Each expression runs as a script of its own, so a failure message shows the one expression
  // concerned.
  for (auto &c : cases) {
    std::string expr = c.expr;
    // LangCase keeps a bare pointer. The temporary string behind c_str() lives until the end of
    // this statement, which covers the whole call; storing the LangCase in a variable first would
    // leave the pointer dangling.
    expectCase({(kVars + "Print " + expr + "; VarType(" + expr + ")").c_str(), c.output});
  }
}

// The logical operators work on bits: Not 7 is -8, 7 Xor 5 is 2, and 7 Imp 0 is (Not 7) Or 0,
// again -8. A Double operand is converted to Long first, hence type 3 for Not d. Comparisons give
// an Integer, -1 or 0, whatever the operand types.
TEST_F(RunLanguageOps, LogicalAndComparisonOperators) {
  struct { const char *expr, *output; } cases[] = {
      {"Not i", "-8  2 \n"},        {"Not l", "-8  3 \n"},       {"Not v", "-8  2 \n"},
      {"Not d", "-8  3 \n"},        {"i And 3", " 3  2 \n"},     {"l Or 8", " 15  3 \n"},
      {"i Xor 5", " 2  2 \n"},      {"0 Imp 0", "-1  2 \n"},     {"i Imp 0", "-8  2 \n"},
      {"i Eqv i", "-1  2 \n"},      {"i Eqv 0", "-8  2 \n"},     {"v And 6", " 6  2 \n"},
      {"i < l", " 0  2 \n"},        {"i <= l", "-1  2 \n"},      {"s = d", "-1  2 \n"},
      {"c >= i", "-1  2 \n"},       {"d <> 7.5", "-1  2 \n"},    {"v > 6", "-1  2 \n"},
      {"dt = 7", "-1  2 \n"},       {"(1 < 2) = True", "-1  2 \n"},
  };
  for (auto &c : cases) {
    std::string expr = c.expr;
    expectCase({(kVars + "Print " + expr + "; VarType(" + expr + ")").c_str(), c.output});
  }
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. CStr writes no
// leading blank, so CStr(12) has length 2, while Str keeps one. Currency rounds to four decimals
// when stored, so a third times 3 is .9999.
TEST_F(RunLanguageOps, Conversions) {
  expectCases({
      {"Print CInt(2.5); CInt(3.5); CInt(-2.5); CLng(-1.5); CInt(\"12\")", " 2  4 -2 -2  12 \n"},
      {"Dim d As Double\nd = 2.5\nPrint CInt(d); CLng(d + 1); CSng(d); CCur(d / 3); CDbl(\"1.25\")",
       " 2  4  2.5  .8333  1.25 \n"},
      {"Dim i As Integer\ni = 2.5: Print i;\ni = 3.5: Print i;\ni = -2.5: Print i", " 2  4 -2 \n"},
      {"Dim s As String, d As Double\ns = CStr(12): Print s; Len(s)\nd = -1.5: s = CStr(d): Print s\n"
       "d = 1: s = Str(d / 3): Print s", "12 2 \n-1.5\n .333333333333333\n"},
      {"Dim dt As Date\ndt = 7\nPrint VarType(dt + 1); VarType(dt * dt); VarType(dt - dt)", " 7  7  7 \n"},
      {"Print CStr(5); CStr(0.5); CStr(True); \"[\" & 7 & \"]\"", "5.5-1[7]\n"},
      {"Dim c As Currency\nc = 1 / 3\nPrint c; c * 3; VarType(c)", " .3333  .9999  6 \n"},
      {"Dim v As Variant\nv = \"12.5\"\nPrint v + 1; CInt(v); VarType(v + 1)", " 13.5  12  5 \n"},
  });
}

// The numbers are 5 illegal function call, 6 overflow, 9 subscript out of range, 11 division by
// zero and 13 type mismatch. Typed operands overflow in their own result type: 300 * 200 is 60000,
// too large for an Integer. Rounding comes before the range check, so CInt(32767.6) fails but
// CInt(-32768.5) rounds to -32768 and fits. Dividing -32768 by -1 overflows, yet Mod -1 must give
// 0.
TEST_F(RunLanguageOps, OverflowDivisionByZeroAndTypeMismatch) {
  expectCases({
      {"Dim i As Integer\ni = 32767\ni = i + 1", "", 6},
      {"Dim i As Integer\ni = -32768\ni = i - 1", "", 6},
      {"Dim i As Integer\ni = -32768\ni = -i", "", 6},
      {"Dim i As Integer\ni = 300\ni = i * 200", "", 6},
      {"Dim i As Integer, j As Integer\ni = -32768: j = -1\nPrint i \\ j", "", 6},
      {"Dim l As Long\nl = 2147483647\nl = l + 1", "", 6},
      {"Dim l As Long\nl = 65536\nl = l * l", "", 6},
      {"Dim i As Integer, l As Long\nl = 70000\ni = l", "", 6},
      {"Dim l As Long\nDim d As Double\nd = 1E10\nl = d", "", 6},
      {"Dim d As Double\nd = 32767.6\nPrint CInt(d)", "", 6},
      {"Dim s As Single, d As Double\nd = 1E39\ns = d", "", 6},
      {"Dim d As Double\nd = 10\nPrint d ^ 400", "", 6},
      {"Dim d As Double\nd = -8\nPrint d ^ (1 / 3)", "", 5},
      {"Dim d As Double\nPrint d ^ 0; d ^ 2", " 1  0 \n"},
      {"Dim c As Currency\nc = 900000000000000\nc = c * 100", "", 6},
      // constant operands widen instead of overflowing
      {"Print 32767 + 1; VarType(32767 + 1); 200 * 200", " 32768  3  40000 \n"},
      // a Variant widens its result type
      {"Dim v As Variant\nv = 32767\nv = v + 1\nPrint v; VarType(v)\nv = 2147483647\nv = v + 1\n"
       "Print v; VarType(v)", " 32768  3 \n 2147483648  5 \n"},
      {"Dim i As Integer, l As Long\ni = -32768: l = -2147483647: l = l - 1\nPrint i Mod -1; l Mod -1",
       " 0  0 \n"},
      {"Dim d As Double\nd = -32768.5\nPrint CInt(d); Not 1.5", "-32768 -3 \n"},
      {"Dim d As Double\nPrint d ^ -1", "", 5},
      // 0 / 0 is an invalid operation, not a division by zero
      {"Dim c As Currency\nPrint c / 0", "", 6},
      {"Dim c As Currency\nc = 1\nPrint c / 0", "", 11},
      {"Dim c As Currency\nPrint 5 \\ c", "", 11},
      {"Dim i As Integer\nPrint 1 \\ i", "", 11},
      {"Dim i As Integer\nPrint 5 Mod i", "", 11},
      {"Dim l As Long\nPrint 5 \\ l", "", 11},
      {"Dim d As Double\nPrint 1 / d", "", 11},
      {"Dim s As Single\nPrint 1 / s", "", 11},
      {"Dim v As Variant\nv = 0\nPrint 1 / v", "", 11},
      {"Dim v As Variant\nv = 0\nPrint 1 Mod v", "", 11},
      {"Dim i As Integer, v As Variant\nv = \"abc\"\ni = v", "", 13},
      {"Dim s As String, d As Double\ns = \"x1\"\nd = CDbl(s)", "", 13},
      {"Dim s As String, i As Integer\ns = \"12.5\"\ni = CInt(s)\nPrint i", " 12 \n"},
      {"Dim v As Variant\nv = \"abc\"\nPrint v * 2", "", 13},
      {"Dim v As Variant\nv = \"abc\"\nPrint v - 1", "", 13},
  });
}

// An undeclared name is a Variant unless a suffix types it: $ String, % Integer, & Long, ! Single,
// # Double, @ Currency. It is local to its procedure, so the t set in A leaves the t of Main
// Empty.
TEST_F(RunLanguageOps, ImplicitVariables) {
  expectCases({
      {"x = 5\nPrint x; VarType(x)\nx = \"s\"\nPrint x; VarType(x)", " 5  2 \ns 8 \n"},
      {"y$ = \"a\"\nz% = 3\nw& = 70000\nq! = 0.5\nr# = 0.25\nu@ = 1.5\n"
       "Print y$; z%; w&; q!; r#; u@; VarType(z%); VarType(q!); VarType(u@)",
       "a 3  70000  .5  .25  1.5  2  4  6 \n"},
      {"Print \"[\"; never; \"]\"; IsEmpty(never); VarType(never)", "[]-1  0 \n"},
      {"Sub A\n t = 1\nEnd Sub\nSub Main\n A\n Print IsEmpty(t)\nEnd Sub\n", "-1 \n"},
  });
}

// Empty equals both 0 and "". Null spreads through arithmetic and comparison, but & treats it as
// an empty text, and a logical operator still gives a result when the other operand settles it:
// Null And 0 is 0, while Null Or 0 stays Null. Two Variants holding Strings join with + but are
// converted for * and -, so "2" and "3" give 23, 6 and -1.
TEST_F(RunLanguageOps, VariantEmptyAndNull) {
  expectCases({
      {"Dim v As Variant\nPrint IsEmpty(v); v + 1; v & \"a\"; VarType(v); v = 0; v = \"\"",
       "-1  1 a 0 -1 -1 \n"},
      {"Dim v As Variant\nv = Null\nPrint IsNull(v + 1); IsNull(v & \"a\"); v & \"a\"; IsNull(-v); "
       "IsNull(Not v); IsNull(v = 1); v And 0; IsNull(v Or 0); v Or 5; 0 Imp v; IsNull(-1 Imp v)",
       "-1  0 a-1 -1 -1  0 -1  5 -1 -1 \n"},
      {"Dim v As Variant, i As Integer\nv = Null\ni = v", "", 94},
      {"Dim v As Variant\nv = Null\nPrint v; VarType(v); IsNull(v * 2)", "#NULL# 1 -1 \n"},
      {"Dim v As Variant\nv = 1.5\nPrint VarType(v)\nv = \"t\"\nPrint VarType(v)\nv = Empty\n"
       "Print VarType(v)", " 5 \n 8 \n 0 \n"},
      {"Dim a As Variant, b As Variant\na = \"2\": b = \"3\"\nPrint a + b; a * b; a - b", "23 6 -1 \n"},
      // a number and a String compare as texts; + adds them
      {"Dim v As Variant, w As Variant\nv = 1: w = \"1\"\nPrint v = w; v & w; v + w\nv = Empty: w = Null\n"
       "Print v = 0; IsNull(v = w); v & w; \"|\"", "-1 11 2 \n-1 -1 |\n"},
  });
}

// Dim a(2) has elements 0 to 2. Erase clears the elements of a static array and keeps its bounds,
// but it frees a dynamic one, so the second UBound(d) ends with error 9 after the 5 has been
// printed.
TEST_F(RunLanguageOps, ArraysBoundsAndErase) {
  expectCases({
      {"Dim a(-2 To 2) As Integer\nPrint LBound(a); UBound(a)\na(-2) = 5: a(2) = 6\nPrint a(-2); a(0); a(2)",
       "-2  2 \n 5  0  6 \n"},
      {"Dim b(1 To 3, 0 To 4) As String\nPrint LBound(b, 1); UBound(b, 1); LBound(b, 2); UBound(b, 2)\n"
       "b(3, 4) = \"x\"\nPrint b(3, 4); \"[\"; b(1, 0); \"]\"", " 1  3  0  4 \nx[]\n"},
      {"Dim a(2) As Integer\na(3) = 1", "", 9},
      {"Dim a(1 To 2) As Integer\nPrint a(0)", "", 9},
      {"Dim a(2) As Integer, s(1) As String, v(1) As Variant\na(1) = 5: s(1) = \"q\": v(1) = 2\n"
       "Erase a, s, v\nPrint a(1); \"[\"; s(1); \"]\"; IsEmpty(v(1)); UBound(a)", " 0 []-1  2 \n"},
      {"Dim d() As Integer\nReDim d(5)\nd(5) = 1\nPrint UBound(d)\nErase d\nPrint UBound(d)", " 5 \n", 9},
      {"Const N = 3\nDim a(N) As Long, i As Integer\nFor i = 0 To N\na(i) = i * i\nNext\nPrint a(N)", " 9 \n"},
      {"Dim v(3)\nPrint IsEmpty(v(0)); VarType(v(1))\nv(2) = \"s\"\nPrint v(2)", "-1  0 \ns\n"},
      {"Dim a(2, 2) As Double, i As Integer, j As Integer\nFor i = 0 To 2\nFor j = 0 To 2\n"
       "a(i, j) = i + j / 4\nNext j, i\nPrint a(2, 1); a(1, 2)", " 2.25  1.5 \n"},
      // Integer / Integer is a Single, widened afterwards
      {"Dim d As Double, i As Integer, j As Integer\ni = 1: j = 2\nd = i + j / 10\nPrint d", " 1.20000004768372 \n"},
  });
}

// Constant operands are folded: their errors are compile errors.
TEST_F(RunLanguageOps, ConstantErrorsAtCompileTime) {
  // The same store from a Long variable compiles and fails only at run time.
  expectCompileError("Sub Main\n Dim i As Integer\n i = 70000\nEnd Sub\n", 6);
  expectCompileError("Sub Main\n Dim i As Integer\n i = \"abc\"\nEnd Sub\n", 13);
  expectCompileError("Sub Main\n Print 1 \\ 0\nEnd Sub\n", 11);
  expectCompileError("Sub Main\n Print \"a\" + 1\nEnd Sub\n", 13);
  // A whole array is no operand; this is reported with a negative engine code, not a BASIC error
  // number.
  expectCompileError("Sub Main\n Dim a(2) As Integer\n Print a + 1\nEnd Sub\n", -2453);
}

} // namespace
