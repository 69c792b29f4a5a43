// Numeric builtins run from scripts: rounding, signs, absolute values, the
// elementary functions, Variant predicates and array bounds.
#include "rtl_script_cases.h"

namespace {

// Runs short BASIC bodies and compares what they print, character for character, or the number of
// the run-time error they end with. Each test passes a table to expectCases, which runs the rows
// in order, each as a SUB MAIN of its own, so a row must declare the variables it uses. The
// expected texts rely on the layout of PRINT: a number has a blank or a minus sign before it and a
// blank after it, and True prints as -1. VarType often stands next to a result to pin its type as
// well as its value.
class RtlNumeric : public RtlScript {};

// Int goes down and Fix goes toward zero, so -2.5 gives -3 and -2. The result keeps the type of a
// numeric Variant, while Empty becomes a Long 0. Int of -922337203685477.5 would be ...478, just
// below the lowest Currency, hence error 6; Fix stays in range.
TEST_F(RtlNumeric, IntAndFix) {
  expectCases({
      {"Print Int(-2.5); Fix(-2.5); Int(2.5); Fix(2.5); Int(-3); Fix(-1.5)", "-3 -2  2  2 -3 -1 \n"},
      // A String is read as a Double and rounded as one.
      {"Print Int(\"-2.5\"); VarType(Int(\"-2.5\")); Fix(\"7.9\")", "-3  5  7 \n"},
      {"Dim v As Variant\nPrint Int(v); VarType(Int(v)); IsNull(Int(Null)); IsNull(Fix(Null))",
       " 0  3 -1 -1 \n"},
      {"Dim v As Variant\nv = -7\nPrint Int(v); VarType(Int(v))\nDim f As Single\nf = 1.5\nv = f\nPrint Int(v); VarType(Int(v))",
       "-7  2 \n 1  4 \n"},
      // Currency rounds on its scaled integer: a whole negative value stays.
      {"Dim c As Currency\nDim v As Variant\nc = -5\nv = c\nPrint Int(v); Fix(v); VarType(Int(v))\n"
       "c = -5.5\nv = c\nPrint Int(v); Fix(v)\nc = 5.5\nv = c\nPrint Int(v); Fix(v)\n"
       "c = -0.0001\nv = c\nPrint Int(v); Fix(v)",
       "-5 -5  6 \n-6 -5 \n 5  5 \n-1  0 \n"},
      {"Dim c As Currency\nDim v As Variant\nc = -922337203685477.5\nv = c\nPrint Int(v)", "", 6},
      {"Dim c As Currency\nDim v As Variant\nc = -922337203685477.5\nv = c\nPrint Fix(v)",
       "-922337203685477 \n"},
  });
}

TEST_F(RtlNumeric, IntOfADateKeepsItsDay) {
  // A negative serial with a time part: the day is the whole part toward
  // zero (1899-12-29 12:00 is -1.5), so rounding must not move to the 28th.
  expectCases({
      {"Dim v As Variant\nv = #12/29/1899 12:00:00 PM#\nPrint Day(Int(v)); Hour(Int(v)); VarType(Int(v))",
       " 29  0  7 \n"},
      {"Dim v As Variant\nv = #12/29/1899 12:00:00 PM#\nPrint Day(Fix(v)); Hour(Fix(v))", " 29  0 \n"},
      {"Dim v As Variant\nv = #3/5/1995 2:07:09 PM#\nPrint Day(Int(v)); Hour(Int(v)); Minute(Int(v))",
       " 5  0  0 \n"},
  });
}

// -32768 has no positive Integer and -2147483648 no positive Long, so the typed forms end with
// error 6. Both values are reached by subtracting 1 from a variable.
TEST_F(RtlNumeric, SignsAndAbsoluteValues) {
  expectCases({
      {"Print Sgn(-3.2); Sgn(0); Sgn(7)", "-1  0  1 \n"},
      {"Dim i As Integer\nDim l As Long\ni = -5\nl = -70000\nPrint Abs(i); Abs(l); Abs(-2.5)", " 5  70000  2.5 \n"},
      {"Dim i As Integer\ni = -32767\ni = i - 1\nPrint Abs(i)", "", 6},
      {"Dim l As Long\nl = -2147483647\nl = l - 1\nPrint Abs(l)", "", 6},
      // The Variant form widens instead.
      {"Dim i As Integer\nDim v As Variant\ni = -32767\ni = i - 1\nv = i\nPrint Abs(v); VarType(Abs(v))",
       " 32768  3 \n"},
      {"Dim l As Long\nDim v As Variant\nl = -2147483647\nl = l - 1\nv = l\nPrint Abs(v); VarType(Abs(v))",
       " 2147483648  5 \n"},
      {"Dim v As Variant\nDim n As Variant\nn = Null\nPrint Abs(v); VarType(Abs(v)); IsNull(Abs(n))", " 0  3 -1 \n"},
      {"Dim c As Currency\nc = -1.25\nPrint Abs(c)", " 1.25 \n"},
  });
}

// Arguments outside a function's domain give error 5, and so does an Exp argument that is too
// large, where overflow error 6 might be expected.
TEST_F(RtlNumeric, ElementaryFunctions) {
  expectCases({
      {"Print Sin(0); Cos(0); Tan(0); Atn(1) * 4", " 0  1  0  3.14159265358979 \n"},
      {"Print Exp(0); Log(1); Sqr(16); Sqr(0)", " 1  0  4  0 \n"},
      {"Print Exp(709.78) > 1E+308", "-1 \n"},
      {"Print Exp(709.782712893)", "", 5},
      {"Print Log(0)", "", 5},
      {"Print Log(-1)", "", 5},
      {"Print Sqr(-1)", "", 5},
  });
}

// Empty counts as numeric but Null does not, and a plain number such as 12 is not a date.
TEST_F(RtlNumeric, VariantPredicates) {
  expectCases({
      {"Dim v As Variant\nPrint IsEmpty(v); IsNull(v); IsNumeric(v)\nv = Null\nPrint IsEmpty(v); IsNull(v); IsNumeric(v)",
       "-1  0 -1 \n 0 -1  0 \n"},
      {"Print IsNumeric(\"1e3\"); IsNumeric(\"abc\"); IsNumeric(12); IsNumeric(\"4.5\")", "-1  0 -1 -1 \n"},
      {"Print IsDate(\"3/5/1995\"); IsDate(\"abc\"); IsDate(#1/2/1999#); IsDate(12)", "-1  0 -1  0 \n"},
      {"Dim v As Variant\nPrint VarType(v); VarType(Null); VarType(1); VarType(70000); VarType(1.5); VarType(\"x\")",
       " 0  1  2  3  5  8 \n"},
      {"Dim c As Currency\nDim v As Variant\nv = c\nPrint VarType(v); VarType(#1/2/1999#)", " 6  7 \n"},
  });
}

// A bound given without To starts at 0, as in b(3). Dimensions are numbered from 1, so 0 and 3
// both give error 9 here.
TEST_F(RtlNumeric, ArrayBounds) {
  expectCases({
      {"Dim a(2 To 5) As Integer\nPrint LBound(a); UBound(a)", " 2  5 \n"},
      {"Dim b(3, 1 To 4) As Double\nPrint LBound(b, 1); UBound(b, 1); LBound(b, 2); UBound(b, 2)",
       " 0  3  1  4 \n"},
      {"Dim a(2 To 5) As Integer\nPrint UBound(a, 0)", "", 9},
      {"Dim b(3, 1 To 4) As Double\nPrint UBound(b, 3)", "", 9},
  });
}

}  // namespace
