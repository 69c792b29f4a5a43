// Declarations, records, arrays and procedures of the language, end to end:
// each script is compiled and its MAIN run through the public API.
#include "run_language_cases.h"

namespace {

// Small BASIC scripts are compiled and run, and their exact PRINT output or error number is
// compared with the table row. A row goes through expectCases to expectCase, where runCase takes a
// source containing "Sub Main" as a whole module and wraps anything else as the body of MAIN, so a
// row with its own procedures or types must spell out Sub Main. A failed compile abandons only its
// own row, because the assertion returns from expectCase and the loop goes on. Refused sources go
// to expectCompileError instead, which looks at the first reported error alone.
class RunLanguageData : public LangScript {};

// PRINT writes a number with a leading blank or minus sign and a trailing blank, and a String
// bare, so two neighbouring numbers stand two blanks apart. In the row with a field of every type,
// the first Print leaves out a.f, since a fixed-length String holds NUL bytes until its first
// store; storing "abcdef" in its four characters then keeps "abcd". Bump receives the record by
// reference, so two calls take q.x from 1 to 3.
TEST_F(RunLanguageData, Records) {
  expectCases({
      {"Type Pt\n x As Integer\n y As Double\nEnd Type\nSub Main\n Dim p As Pt\n p.x = 3\n p.y = 1.5\n"
       " Print p.x; p.y\nEnd Sub\n", " 3  1.5 \n"},
      {"Type All\n i As Integer\n l As Long\n s As Single\n d As Double\n c As Currency\n"
       " t As String\n f As String * 4\n v As Variant\n dt As Date\nEnd Type\nSub Main\n Dim a As All\n"
       " Print a.i; a.l; a.s; a.d; a.c; \"[\"; a.t; \"]\"; IsEmpty(a.v); CDbl(a.dt)\n"
       " a.i = -1: a.l = 70000: a.s = 0.5: a.d = CDbl(1) / 3: a.c = 2.25: a.t = \"text\"\n"
       " a.f = \"abcdef\": a.v = \"var\": a.dt = 2\n"
       " Print a.i; a.l; a.s; a.d; a.c; \"[\"; a.t; \"][\"; a.f; \"]\"; a.v; CDbl(a.dt)\nEnd Sub\n",
       " 0  0  0  0  0 []-1  0 \n-1  70000  .5  .333333333333333  2.25 [text][abcd]var 2 \n"},
      {"Type Inner\n a As Integer\n b As String\nEnd Type\nType Outer\n n As Inner\n m As Inner\n"
       " k As Long\nEnd Type\nSub Main\n Dim o As Outer\n o.n.a = 1: o.n.b = \"x\": o.m.a = 2: o.m.b = \"y\"\n"
       " o.k = 9\n Print o.n.a; o.n.b; o.m.a; o.m.b; o.k\nEnd Sub\n", " 1 x 2 y 9 \n"},
      {"Type Pt\n x As Integer\n name As String\nEnd Type\nSub Main\n Dim a(1 To 3) As Pt, i As Integer\n"
       " For i = 1 To 3\n  a(i).x = i * i\n  a(i).name = String(i, \"z\")\n Next\n"
       " For i = 1 To 3\n  Print a(i).x; a(i).name;\n Next\n Print\nEnd Sub\n", " 1 z 4 zz 9 zzz\n"},
      {"Type Row\n tag As String * 2\n n As Long\nEnd Type\nSub Main\n Dim r As Row\n"
       " r.tag = \"q\": r.n = 3\n Print \"[\"; r.tag; \"]\"; r.n\nEnd Sub\n", "[q ] 3 \n"},
      // record assignment copies every field, strings included
      {"Type Pt\n x As Integer\n s As String\nEnd Type\nSub Main\n Dim a As Pt, b As Pt\n a.x = 4: a.s = \"aa\"\n"
       " b = a\n a.s = \"changed\"\n Print b.x; b.s\nEnd Sub\n", " 4 aa\n"},
      {"Type Pt\n x As Integer\nEnd Type\nSub Bump(p As Pt)\n p.x = p.x + 1\nEnd Sub\n"
       "Sub Main\n Dim q As Pt\n q.x = 1\n Bump q\n Bump q\n Print q.x\nEnd Sub\n", " 3 \n"},
      {"Type Pt\n x As Integer\nEnd Type\nDim g As Pt\nSub SetIt\n g.x = 42\nEnd Sub\n"
       "Sub Main\n SetIt\n Print g.x\nEnd Sub\n", " 42 \n"},
  });
}

// A store cuts or pads to the declared length: "abcdefg" in String * 5 gives "abcde", and "ab"
// gives "ab" and three blanks. The padding is part of the value, which is why s equals "xy " with
// its blank. Storing "" in a(0) matters, as it replaces the initial NUL bytes with blanks. The Mid
// statement overwrites in place: two characters from position 2 turn "abcd" into "azzd".
TEST_F(RunLanguageData, FixedLengthStrings) {
  expectCases({
      {"Dim s As String * 5\nPrint Len(s)\ns = \"abcdefg\"\nPrint \"[\"; s; \"]\"\n"
       "s = \"ab\"\nPrint \"[\"; s; \"]\"; Len(s)", " 5 \n[abcde]\n[ab   ] 5 \n"},
      {"Dim s As String * 3, t As String\ns = \"xy\"\nt = s & \"|\"\nPrint t\nPrint s = \"xy \"",
       "xy |\n-1 \n"},
      {"Dim a(2) As String * 2\na(0) = \"\"\na(1) = \"hello\"\nPrint \"[\"; a(0); \"][\"; a(1); \"]\"", "[  ][he]\n"},
      {"Dim s As String * 4\ns = \"abcd\"\nMid(s, 2, 2) = \"zz\"\nPrint \"[\"; s; \"]\"", "[azzd]\n"},
      {"Type Pt\n f As String * 3\nEnd Type\nSub Main\n Dim p As Pt\n p.f = \"a\"\n Print \"[\" & p.f & \"]\"; "
       "Len(p.f)\nEnd Sub\n", "[a  ] 3 \n"},
  });
}

// The first row shows that both procedures work on the same variables: g goes 0, 1, 10, 11 while m
// grows to "aba". It relies on g starting at 0, and global data can outlive the module that
// declared it, so a new row here should pick a Global name that no other row uses. In the last row
// 2 * 2.5 leaves a Double in v, hence VarType 5.
TEST_F(RunLanguageData, ModuleAndGlobalVariables) {
  expectCases({
      {"Global g As Integer\nDim m As String\nSub A\n g = g + 1\n m = m & \"a\"\nEnd Sub\n"
       "Sub B\n g = g * 10\n m = m & \"b\"\nEnd Sub\nSub Main\n A\n B\n A\n Print g; m\nEnd Sub\n",
       " 11 aba\n"},
      {"Dim arr(3) As Long\nSub Fill\n Dim i As Integer\n For i = 0 To 3\n  arr(i) = i * 100\n Next\nEnd Sub\n"
       "Sub Main\n Fill\n Print arr(0); arr(3)\nEnd Sub\n", " 0  300 \n"},
      // a local hides the module variable of the same name
      {"Dim x As Integer\nSub Shadow\n Dim x As Integer\n x = 5\nEnd Sub\nSub Main\n x = 1\n Shadow\n Print x\n"
       "End Sub\n", " 1 \n"},
      // a procedure defined after its caller is declared first
      {"Declare Sub Twice\nGlobal v As Variant\nSub Main\n v = 2\n Twice\n Print v; VarType(v)\nEnd Sub\nSub Twice\n"
       " v = v * 2.5\nEnd Sub\n", " 5  5 \n"},
  });
}

// Parentheses mean two things here: in Call Inc(n) they enclose the argument list and n is
// changed, while in Inc (n) they make an expression and only a temporary is changed. An array
// element is passed by reference like a variable, so Elem sets a(1) to 9. Sum takes its bounds
// from the array it is given and adds 1 + 0 + 0 + 4.
TEST_F(RunLanguageData, Arguments) {
  expectCases({
      {"Sub Inc(x As Integer)\n x = x + 1\nEnd Sub\nSub Main\n Dim n As Integer\n n = 1\n Inc n\n"
       " Call Inc(n)\n Print n\nEnd Sub\n", " 3 \n"},
      // an argument in parentheses, or an expression, is passed by value
      {"Sub Inc(x As Integer)\n x = x + 1\nEnd Sub\nSub Main\n Dim n As Integer\n n = 1\n Inc (n)\n"
       " Inc n + 0\n Print n\nEnd Sub\n", " 1 \n"},
      {"Sub App(s As String)\n s = s & \"!\"\nEnd Sub\nSub Main\n Dim t As String\n t = \"hi\"\n App t\n"
       " Print t\nEnd Sub\n", "hi!\n"},
      {"Sub Opt(a As Integer, Optional b As Variant)\n If IsMissing(b) Then Print a; \"missing\" Else "
       "Print a; b\nEnd Sub\nSub Main\n Opt 1\n Opt 2, \"x\"\nEnd Sub\n", " 1 missing\n 2 x\n"},
      {"Function Add(a As Integer, b As Integer) As Integer\n Add = a + b\nEnd Function\n"
       "Sub Main\n Print Add(2, 3); Add(Add(1, 1), 10)\nEnd Sub\n", " 5  12 \n"},
      {"Sub Swap(a As Variant, b As Variant)\n Dim t As Variant\n t = a: a = b: b = t\nEnd Sub\n"
       "Sub Main\n Dim x As Variant, y As Variant\n x = 1: y = \"two\"\n Swap x, y\n Print x; y\nEnd Sub\n",
       "two 1 \n"},
      {"Sub Elem(x As Integer)\n x = 9\nEnd Sub\nSub Main\n Dim a(2) As Integer\n Elem a(1)\n"
       " Print a(0); a(1)\nEnd Sub\n", " 0  9 \n"},
      {"Sub Sum(a() As Integer)\n Dim i As Integer, t As Integer\n For i = LBound(a) To UBound(a)\n"
       "  t = t + a(i)\n Next\n Print t\nEnd Sub\nSub Main\n Dim a(1 To 4) As Integer\n a(1) = 1: a(4) = 4\n"
       " Sum a()\nEnd Sub\n", " 5 \n"},
  });
}

// Every activation needs its own locals and result. Down prints after its inner call returns, so
// the deepest lcl comes out first and the line reads 0 to 3; a shared lcl would repeat one number.
// Fact(12) is 479001600, the largest factorial that fits a Long.
TEST_F(RunLanguageData, Recursion) {
  expectCases({
      {"Function Fact(n As Integer) As Long\n If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\n"
       "End Function\nSub Main\n Print Fact(10); Fact(12)\nEnd Sub\n", " 3628800  479001600 \n"},
      {"Function Fib(n As Integer) As Integer\n If n < 2 Then\n  Fib = n\n Else\n  Fib = Fib(n - 1) + "
       "Fib(n - 2)\n End If\nEnd Function\nSub Main\n Print Fib(15)\nEnd Sub\n", " 610 \n"},
      {"Sub Down(n As Integer)\n Dim lcl As Integer\n lcl = n\n If n > 0 Then Down n - 1\n Print lcl;\n"
       "End Sub\nSub Main\n Down 3\n Print\nEnd Sub\n", " 0  1  2  3 \n"},
      {"Function Rev(s As String) As String\n If Len(s) <= 1 Then Rev = s Else Rev = Rev(Mid(s, 2)) & "
       "Left(s, 1)\nEnd Function\nSub Main\n Print Rev(\"abcde\")\nEnd Sub\n", "edcba\n"},
  });
}

// Endless recursion must end in run-time error 28, out of stack space, and not bring down the host
// process. The output is empty because the call is evaluated before Print writes anything. Named
// arguments are matched by name, so b:=2, a:=1 still prints 1 and then 2.
TEST_F(RunLanguageData, DeepRecursionAndArguments) {
  expectCases({
      // reading the function's own name calls it again, without end
      {"Function Cnt() As Integer\n Cnt = 1\n Cnt = Cnt + 1\nEnd Function\nSub Main\n Print Cnt()\nEnd Sub\n",
       "", 28},
      {"Function R(n As Long) As Long\n R = R(n + 1)\nEnd Function\nSub Main\n Print R(1)\nEnd Sub\n", "", 28},
      {"Sub S(a As Integer, b As Integer)\n Print a; b\nEnd Sub\nSub Main\n S b:=2, a:=1\n S 3, 4\nEnd Sub\n",
       " 1  2 \n 3  4 \n"},
      // a constant passed by reference is a copy
      {"Sub Inc(x As Integer)\n x = x + 1\nEnd Sub\nSub Main\n Const K = 3\n Inc K\n Inc 5\n Print K\nEnd Sub\n",
       " 3 \n"},
  });
}

// The VarType codes are 2 Integer, 3 Long, 4 Single, 5 Double, 6 Currency, 8 String and 1 Null. FD
// needs CDbl because dividing two Integers gives only a Single, and FC shows the four decimals of
// Currency. A result never assigned is the zero value of its type: 0 for G%, Empty for the untyped
// H.
TEST_F(RunLanguageData, FunctionResultsOfEveryType) {
  expectCases({
      {"Function FI() As Integer\n FI = 7\nEnd Function\nFunction FL() As Long\n FL = 100000\n"
       "End Function\nFunction FS() As Single\n FS = 1 / 3\nEnd Function\nFunction FD() As Double\n"
       " FD = CDbl(1) / 3\nEnd Function\nFunction FC() As Currency\n FC = 1 / 3\nEnd Function\n"
       "Function FT() As String\n FT = \"str\"\nEnd Function\nFunction FVar() As Variant\n FVar = Null\n"
       "End Function\nSub Main\n"
       " Print FI(); FL(); FS(); FD(); FC(); FT(); FVar()\n"
       " Print VarType(FI()); VarType(FL()); VarType(FS()); VarType(FD()); VarType(FC()); "
       "VarType(FT()); VarType(FVar())\nEnd Sub\n",
       " 7  100000  .3333333  .333333333333333  .3333 str#NULL#\n 2  3  4  5  6  8  1 \n"},
      // suffixed function names, and a result never assigned
      {"Function F$()\n F$ = \"s\"\nEnd Function\nFunction G%()\nEnd Function\nFunction H()\nEnd Function\n"
       "Sub Main\n Print F$(); G%(); IsEmpty(H())\nEnd Sub\n", "s 0 -1 \n"},
  });
}

// Comparisons yield -1 or 0. A number joined with & carries no blanks, so a & 1 is "ab1". "10" < 9
// is true because the two are compared as texts; as numbers it would be false. With a String
// literal, + joins even when the Variant holds a number: v + "1" is "51".
TEST_F(RunLanguageData, StringOperators) {
  expectCases({
      {"Dim a As String, b As String\na = \"ab\": b = \"cd\"\nPrint a & b; a + b; a & 1; 2 & a",
       "abcdabcdab12ab\n"},
      {"Print \"a\" < \"b\"; \"b\" < \"a\"; \"abc\" = \"abc\"; \"ab\" < \"abc\"; \"abc\" <> \"abd\"; "
       "\"Z\" < \"a\"; \"\" < \"a\"", "-1  0 -1 -1 -1 -1 -1 \n"},
      {"Dim s As String\nPrint Len(s); s = \"\"; \"[\" & s & \"]\"", " 0 -1 []\n"},
      {"Print \"abc\" Like \"a?c\"; \"abc\" Like \"*c\"; \"a1\" Like \"a#\"; \"b\" Like \"[a-c]\"; "
       "\"d\" Like \"[!a-c]\"", "-1 -1 -1 -1 -1 \n"},
      // + with a String and a Variant operand concatenates
      {"Dim v As Variant\nv = 5\nPrint v & \"x\"; \"x\" & v; v + \"1\"; \"1\" + v", "5xx55115\n"},
      {"Dim s As String\ns = \"3\"\nPrint s + \"1\"; s & 1; CDbl(s) - 1", "3131 2 \n"},
      {"Print \"10\" < 9; \"10\" > 9", "-1  0 \n"},
  });
}

// Declarations and calls the compiler refuses.
TEST_F(RunLanguageData, RefusedDeclarationsAndCalls) {
  // BYVAL belongs to external declarations only
  expectCompileError("Sub Inc(ByVal x As Integer)\nEnd Sub\nSub Main\n Inc 1\nEnd Sub\n", -2347);
  // a variable of another type cannot be passed by reference
  expectCompileError("Sub Inc(x As Integer)\nEnd Sub\nSub Main\n Dim l As Long\n Inc l\nEnd Sub\n",
                     -2391);
  // a procedure is known from its definition or its DECLARE on
  expectCompileError("Sub Main\n Later\nEnd Sub\nSub Later\nEnd Sub\n", -2002);
  // An optional parameter typed As Integer is refused, whereas the Arguments test compiles one
  // declared As Variant and asks IsMissing about it.
  expectCompileError("Sub S(Optional n As Integer)\nEnd Sub\nSub Main\nEnd Sub\n", -2539);
  // Date and fixed-length String are no function types
  expectCompileError("Function F() As Date\nEnd Function\nSub Main\nEnd Sub\n", -2118);
  expectCompileError("Function F() As String * 2\nEnd Function\nSub Main\nEnd Sub\n", -2118);
  // record members are scalars
  expectCompileError("Type Row\n cells(2) As Integer\nEnd Type\nSub Main\nEnd Sub\n", -2287);
  // Strings and numbers do not mix in typed expressions
  expectCompileError("Sub Main\n Dim s As String\n Print s - \"1\"\nEnd Sub\n", 13);
  // Even + is refused between a number and a typed String, in contrast to a Variant operand. The
  // positive 13 is the BASIC type mismatch number.
  expectCompileError("Sub Main\n Dim s As String\n Print 1 + s\nEnd Sub\n", 13);
  // Assignment does not convert between typed Strings and numbers in either direction; a script
  // has to call CDbl or CStr.
  expectCompileError("Sub Main\n Dim s As String, d As Double\n d = s\nEnd Sub\n", 13);
  expectCompileError("Sub Main\n Dim s As String, i As Integer\n s = i\nEnd Sub\n", 13);
}

} // namespace
