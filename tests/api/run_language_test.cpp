// Control flow and error handling of the language, end to end: each script
// is compiled and its MAIN run through the public API, and the exact PRINT
// output and the error it ends with are compared.
#include "run_language_cases.h"

namespace {

// Adds nothing to LangScript; it only gives these tests their own suite name. In the case tables
// the first string is the script, the second its exact output, and the third, where present, the
// error number that ends the run. A number prints with a leading space or minus sign and a
// trailing space, so Print of 3 expects " 3 " while a string prints bare.
class RunLanguage : public LangScript {};

// In a one-line If, the statements joined by ":" belong to the branch they follow: with If 0, both
// "a" and "b" are skipped, and only the next line runs again in either case. The loop from 1 to 4
// takes every branch of the ElseIf chain once, with 4 reaching the Else.
TEST_F(RunLanguage, If) {
  expectCases({
      {"If 1 < 2 Then Print \"a\" Else Print \"b\"", "a\n"},
      {"x = 5\nIf x > 10 Then Print \"big\" Else Print \"small\"", "small\n"},
      {"If 1 Then Print \"a\": Print \"b\" Else Print \"c\": Print \"d\"\nPrint \"e\"", "a\nb\ne\n"},
      {"If 0 Then Print \"a\": Print \"b\" Else Print \"c\": Print \"d\"\nPrint \"e\"", "c\nd\ne\n"},
      {"If 0 Then Print \"a\"\nPrint \"z\"", "z\n"},
      {"Dim i As Integer\nFor i = 1 To 4\nIf i = 1 Then\n Print \"one\"\nElseIf i = 2 Then\n"
       " Print \"two\"\nElseIf i = 3 Then\n Print \"three\"\nElse\n Print \"other\"\nEnd If\nNext",
       "one\ntwo\nthree\nother\n"},
      {"Dim i As Integer\ni = 2\nIf i > 1 Then\n If i > 5 Then\n  Print \"x\"\n Else\n  Print \"y\"\n"
       " End If\nEnd If", "y\n"},
      // a Variant condition, and a Null condition that counts as false
      {"Dim v As Variant\nv = \"1\"\nIf v Then Print \"t\" Else Print \"f\"\nv = Null\n"
       "If v Then Print \"t\" Else Print \"f\"", "t\nf\n"},
      // a Double condition is rounded to an Integer first: 0.5 is false, 1.5 true
      {"Dim d As Double\nd = 0.5\nIf d Then Print \"t\" Else Print \"f\"\nd = 1.5\n"
       "If d Then Print \"t\" Else Print \"f\"", "f\nt\n"},
      {"Dim s As String\ns = \"abc\"\nIf s = \"abc\" And Len(s) = 3 Then Print \"yes\"", "yes\n"},
  });
}

// The place of the test decides whether the body runs at all. Starting at 10, Do While i < 3
// leaves 10, but Loop While i < 3 runs the body once before testing and leaves 11. Scripts that
// never assign i rely on a fresh Integer being 0.
TEST_F(RunLanguage, DoAndWhileLoops) {
  // In the nested case Exit Do leaves only the inner loop, so j stops at 3 in both outer passes
  // and the pairs are 1 3 and 2 3.
  expectCases({
      {"Dim i As Integer\nDo While i < 3\n i = i + 1\nLoop\nPrint i", " 3 \n"},
      {"Dim i As Integer\nDo Until i >= 3\n i = i + 1\nLoop\nPrint i", " 3 \n"},
      {"Dim i As Integer\ni = 10\nDo While i < 3\n i = i + 1\nLoop\nPrint i", " 10 \n"},
      {"Dim i As Integer\ni = 10\nDo\n i = i + 1\nLoop While i < 3\nPrint i", " 11 \n"},
      {"Dim i As Integer\ni = 10\nDo\n i = i + 1\nLoop Until i > 3\nPrint i", " 11 \n"},
      {"Dim i As Integer\nDo\n i = i + 1\n If i = 4 Then Exit Do\nLoop\nPrint i", " 4 \n"},
      {"Dim i As Integer, j As Integer\nDo While i < 2\n i = i + 1\n j = 0\n Do\n  j = j + 1\n"
       "  If j = 3 Then Exit Do\n Loop\n Print i; j;\nLoop\nPrint", " 1  3  2  3 \n"},
      {"Dim i As Integer\nWhile i < 3\n Print i;\n i = i + 1\nWend\nPrint", " 0  1  2 \n"},
      {"Dim i As Integer\nWhile 0\n Print \"never\"\nWend\nPrint \"end\"", "end\n"},
  });
}

// After a normal end the counter holds the first value that failed the limit test: 1 To 3 leaves
// 4, and 10 To 1 Step -3 leaves -2. A loop that is never entered still assigns the start value, so
// 1 To 0 leaves 1. Fractional steps for Single and Double are exact in binary (0.25, 0.5), so the
// limit is really reached; 0.1 is used only with Currency, which stores decimals exactly.
TEST_F(RunLanguage, ForOverEveryCounterType) {
  // A Variant counter takes its type from the loop values: a step of 0.5 makes it Double (VarType
  // 5), whole numbers keep it Integer (2). In the 32767 case both numbers are printed before NEXT
  // adds 1 and raises error 6, so neither a line end nor "after" appears. Step 0 would repeat
  // forever, hence the Exit For in that script.
  expectCases({
      {"Dim i As Integer\nFor i = 1 To 3\nPrint i;\nNext\nPrint i", " 1  2  3  4 \n"},
      {"Dim i As Integer\nFor i = 10 To 1 Step -3\nPrint i;\nNext i\nPrint i", " 10  7  4  1 -2 \n"},
      {"Dim i As Integer\nFor i = 1 To 0\nPrint \"x\"\nNext\nPrint i", " 1 \n"},
      {"Dim i As Integer\nFor i = 1 To 1\nPrint \"x\"\nNext\nPrint i", "x\n 2 \n"},
      {"Dim i As Integer\nFor i = 3 To 1 Step -1\nPrint i;\nNext\nPrint", " 3  2  1 \n"},
      {"Dim l As Long\nFor l = 100000 To 100002\nPrint l;\nNext\nPrint", " 100000  100001  100002 \n"},
      {"Dim l As Long\nFor l = 5 To -5 Step -5\nPrint l;\nNext\nPrint l", " 5  0 -5 -10 \n"},
      {"Dim s As Single\nFor s = 0 To 1 Step 0.25\nPrint s;\nNext\nPrint", " 0  .25  .5  .75  1 \n"},
      {"Dim d As Double\nFor d = 1 To 0 Step -0.5\nPrint d;\nNext\nPrint d", " 1  .5  0 -.5 \n"},
      {"Dim c As Currency\nFor c = 1 To 2 Step 0.5\nPrint c;\nNext\nPrint", " 1  1.5  2 \n"},
      {"Dim c As Currency\nFor c = 0.1 To -0.1 Step -0.1\nPrint c;\nNext\nPrint", " .1  0 -.1 \n"},
      {"Dim v As Variant\nFor v = 1 To 2.5 Step 0.5\nPrint v;\nNext\nPrint VarType(v)",
       " 1  1.5  2  2.5  5 \n"},
      {"Dim v As Variant\nFor v = 3 To 1 Step -1\nPrint v;\nNext\nPrint VarType(v)", " 3  2  1  2 \n"},
      {"For k = 1 To 3\nPrint k;\nNext k\nPrint", " 1  2  3 \n"},
      // the limit and the step are taken once, at the entry
      {"Dim i As Integer, n As Integer\nn = 3\nFor i = 1 To n\nn = 10\nPrint i;\nNext\nPrint",
       " 1  2  3 \n"},
      {"Dim i As Integer, j As Integer\nFor i = 1 To 2\nFor j = 1 To 2\nPrint i * 10 + j;\nNext j, i\n"
       "Print", " 11  12  21  22 \n"},
      {"Dim i As Integer\nFor i = 1 To 10\nIf i = 3 Then Exit For\nNext\nPrint i", " 3 \n"},
      // the counter passes the Integer range after the last pass
      {"Dim i As Integer\nFor i = 32766 To 32767\nPrint i;\nNext\nPrint \"after\"", " 32766  32767 ", 6},
      {"Dim i As Integer\nFor i = 1 To 3 Step 0\nPrint i;\nIf i = 1 Then Exit For\nNext\nPrint",
       " 1 \n"},
  });
}

// A function returns whatever was last assigned to its name, so leaving early keeps that value:
// F(1) exits with 1, F(0) goes on to 2. The last script leaves the function from inside a FOR
// loop. "aab" is "a" from S 1 followed by "ab" from S 0.
TEST_F(RunLanguage, ExitSubAndFunction) {
  expectCases({
      {"Sub S(n As Integer)\n Print \"a\";\n If n Then Exit Sub\n Print \"b\";\nEnd Sub\n"
       "Sub Main\n S 1\n S 0\n Print\nEnd Sub\n", "aab\n"},
      {"Function F(n As Integer) As Integer\n F = 1\n If n Then Exit Function\n F = 2\nEnd Function\n"
       "Sub Main\n Print F(1); F(0)\nEnd Sub\n", " 1  2 \n"},
      {"Function F() As String\n Dim i As Integer\n For i = 1 To 10\n  If i = 4 Then F = \"at\" & i: "
       "Exit Function\n Next\nEnd Function\nSub Main\n Print F()\nEnd Sub\n", "at4\n"},
  });
}

// ON n GOTO counts its labels from 1. With three labels, 0 and 4 match none and control falls
// through to "none"; a negative number or one above 255 raises error 5 instead. The selector is
// rounded, so 1.6 picks the second label.
TEST_F(RunLanguage, GotoAndLabels) {
  // The labels stand in the first column because an indented name followed by ":" is compiled as a
  // call.
  expectCases({
      {"GoTo skip\nPrint \"no\"\nskip:\nPrint \"yes\"", "yes\n"},
      {"Dim i As Integer\nagain:\ni = i + 1\nIf i < 3 Then GoTo again\nPrint i", " 3 \n"},
      {"Dim i As Integer\ntop: i = i + 1: If i < 5 Then GoTo top\nPrint i", " 5 \n"},
      {"Dim n As Integer\nFor n = 0 To 4\nOn n GoTo a, b, c\nPrint \"none\": GoTo done\na: Print \"a\": "
       "GoTo done\nb: Print \"b\": GoTo done\nc: Print \"c\"\ndone:\nNext",
       "none\na\nb\nc\nnone\n"},
      {"Dim d As Double\nd = 1.6\nOn d GoTo a, b\nPrint \"none\"\na: Print \"a\"\nb: Print \"b\"", "b\n"},
      {"On -1 GoTo a\na: Print \"a\"", "", 5},
      {"On 256 GoTo a\na: Print \"a\"", "", 5},
  });
}

TEST_F(RunLanguage, OnErrorAndResume) {
  // Returning from a procedure does not clear Err: Inner ends with 11 and Main still prints 11. In
  // the arithmetic case Err is set to 0 between the checks, so that a 6 left by the Double
  // overflow cannot pass for the Single one; 1E30 squared is 1E60, far above the Single range.
  expectCases({
      {"On Error GoTo h\nDim a As Integer\nPrint 1 \\ a\nPrint \"after\"\nExit Sub\n"
       "h: Print \"err\"; Err\nResume Next", "err 11 \nafter\n"},
      {"On Error Resume Next\nDim a As Integer\nPrint \"x\": a = 1 \\ a: Print \"y\"\nPrint Err\n"
       "Print \"z\"", "x\ny\n 11 \nz\n"},
      {"On Error GoTo h\nError 1000\nPrint \"no\"\nback: Print \"back\"; Err\nExit Sub\n"
       "h: Print \"h\"; Err\nResume back", "h 1000 \nback 0 \n"},
      // RESUME runs the failed statement again
      {"Dim a As Integer\nOn Error GoTo h\nPrint 10 \\ a\nExit Sub\nh: a = 2\nResume",
       " 5 \n"},
      {"Dim a As Integer\nOn Error GoTo h\nPrint 10 \\ a\nExit Sub\nh: a = 5\nResume 0", " 2 \n"},
      // the handler is disarmed by ON ERROR GOTO 0
      {"On Error GoTo h\nOn Error GoTo 0\nError 7\nExit Sub\nh: Print \"h\"", "", 7},
      {"Error 5", "", 5},
      {"Error 0", "", 5},
      {"Error -3", "", 5},
      {"Dim n As Integer\nn = 53\nError n", "", 53},
      // an error inside the handler goes to the callers, here untrapped
      {"On Error GoTo h\nError 5\nExit Sub\nh: Print \"h\"\nError 6", "h\n", 6},
      {"Resume Next", "", 20},
      {"Resume", "", 20},
      // Err keeps the number inside the handler and is cleared by RESUME
      {"On Error GoTo h\nError 9\nPrint Err\nExit Sub\nh: Print Err;\nResume Next", " 9  0 \n"},
      {"Sub Inner\n Print \"in\"\n Error 11\n Print \"not\"\nEnd Sub\n"
       "Sub Main\n On Error GoTo h\n Inner\n Print \"next\"\n Exit Sub\nh: Print \"h\"; Err\n Resume Next\n"
       "End Sub\n", "in\nh 11 \nnext\n"},
      {"Sub Inner\n On Error Resume Next\n Error 11\n Print \"inner\"; Err\nEnd Sub\n"
       "Sub Main\n Inner\n Print \"main\"; Err\nEnd Sub\n", "inner 11 \nmain 11 \n"},
      // a failing last statement in RESUME NEXT mode returns to the caller
      {"Sub Inner\n On Error Resume Next\n Print \"i\"\n Error 11\nEnd Sub\n"
       "Sub Main\n Inner\n Print \"m\"\nEnd Sub\n", "i\nm\n"},
      {"On Error Resume Next\nError 11", ""},
      // run-time errors of the arithmetic reach the handler
      {"Dim d As Double, s As Single\nOn Error Resume Next\nd = 1 / d\nPrint Err\nErr = 0\n"
       "d = 1E308\nd = d * 10\nPrint Err\nErr = 0\ns = 1E30\ns = s * s\nPrint Err",
       " 11 \n 6 \n 6 \n"},
  });
}

TEST_F(RunLanguage, ErlGivesTheLine) {
  expectCases({
      {"Sub Main\n On Error GoTo h\n Print \"a\"\n Error 5\n Exit Sub\nh:\n Print Erl; Err\n Resume done\n"
       "done:\n Print Erl; Err\nEnd Sub\n", "a\n 4  5 \n 0  0 \n"},
      // leaving a procedure from inside its handler, without RESUME
      {"Sub Main\n On Error GoTo h\n Error 5\n Exit Sub\nh:\n Print \"h\"\n Exit Sub\nEnd Sub\n", "h\n", 19},
  });
}

// A Static variable keeps its value between calls while a Dim variable starts again at 0: n runs
// 1, 2, 3 and m stays 1. The array case shows the same for elements.
TEST_F(RunLanguage, StaticLocals) {
  // In the Acc script the function's own Print comes out before the caller prints the result, so
  // the order is "5", 5, "57", 12. The "&" operator joins numbers without the space that Print
  // adds, which is why s reads "57".
  expectCases({
      {"Sub Count\n Static n As Integer\n Dim m As Integer\n n = n + 1\n m = m + 1\n Print n; m\n"
       "End Sub\nSub Main\n Count\n Count\n Count\nEnd Sub\n", " 1  1 \n 2  1 \n 3  1 \n"},
      {"Function Acc(x As Integer) As Long\n Static total As Long, s As String\n total = total + x\n"
       " s = s & x\n Acc = total\n Print s\nEnd Function\nSub Main\n Print Acc(5)\n Print Acc(7)\n"
       "End Sub\n", "5\n 5 \n57\n 12 \n"},
      {"Sub Count\n Static a(2) As Integer\n a(1) = a(1) + 1\n Print a(1);\nEnd Sub\n"
       "Sub Main\n Count\n Count\n Print\nEnd Sub\n", " 1  2 \n"},
  });
}

// A constant gets the type its value needs: 32767 + 1 becomes the Long 32768 (VarType 3) and does
// not overflow. Constants may use earlier ones, also from module level inside a procedure, and two
// procedures can each have their own L.
TEST_F(RunLanguage, Constants) {
  expectCases({
      {"Const Pi = 3.5\nConst Nm = \"zz\"\nConst Twice = Pi * 2\nSub Main\n Print Pi; Nm; Twice\n"
       "End Sub\n", " 3.5 zz 7 \n"},
      {"Const Big = 32767 + 1\nSub Main\n Print Big; VarType(Big)\nEnd Sub\n", " 32768  3 \n"},
      {"Const A = 5\nSub Main\n Const B = A + 1\n Print A; B\nEnd Sub\n", " 5  6 \n"},
      {"Const A As Integer = 5, C As String = \"x\"\nSub Main\n Print A; C\nEnd Sub\n", " 5 x\n"},
      {"Sub Other\n Const L = 1\n Print L\nEnd Sub\nSub Main\n Const L = 2\n Other\n Print L\nEnd Sub\n",
       " 1 \n 2 \n"},
  });
}

// The default type follows the first letter of a name, and this covers function results and
// parameters too: DefInt H-N makes both Half and n Integer. Storing a fraction in an Integer
// rounds halves to the even number, so 5 / 2 gives 2, 7 / 2 gives 4 and Half(9) gives 4. Currency
// keeps four decimals, turning 1.23456 into 1.2346.
TEST_F(RunLanguage, DefTypes) {
  expectCases({
      {"DefInt A-Z\nSub Main\n a = 5 / 2\n b = 7 / 2\n Print a; b; VarType(a)\nEnd Sub\n",
       " 2  4  2 \n"},
      {"DefStr S\nDefDbl D\nDefLng L\nSub Main\n s = \"x\"\n d = 1 / 4\n l = 70000\n"
       " Print s; d; l; VarType(s); VarType(d); VarType(l)\nEnd Sub\n", "x .25  70000  8  5  3 \n"},
      {"DefSng A-C\nDefCur X\nSub Main\n a = 1 / 3\n x = 1.23456\n Print a; x; VarType(a); VarType(x)\n"
       "End Sub\n", " .3333333  1.2346  4  6 \n"},
      {"DefInt H-N\nFunction Half(n)\n Half = n / 2\nEnd Function\nSub Main\n Print Half(9); "
       "VarType(Half(9))\nEnd Sub\n", " 4  2 \n"},
      // a suffix and an AS clause win over the default type
      {"DefInt A-Z\nSub Main\n a! = 1.5\n Dim b As Double\n b = 2.5\n Print a!; b\nEnd Sub\n", " 1.5  2.5 \n"},
  });
}

// Option Base moves only the lower bound; a(3) ends at 3 either way, so it has three elements with
// base 1 and four with base 0. Comparisons print -1 for true. Binary comparison goes by character
// code, where "B" (66) precedes "a" (97), and a module without Option Compare behaves the same
// way.
TEST_F(RunLanguage, Options) {
  expectCases({
      {"Option Base 1\nSub Main\n Dim a(3) As Integer\n Print LBound(a); UBound(a)\nEnd Sub\n", " 1  3 \n"},
      {"Option Base 0\nSub Main\n Dim a(3) As Integer\n Print LBound(a); UBound(a)\nEnd Sub\n", " 0  3 \n"},
      {"Option Compare Text\nSub Main\n Print \"abc\" = \"ABC\"; \"a\" < \"B\"; \"B\" < \"a\"\nEnd Sub\n",
       "-1 -1  0 \n"},
      {"Option Compare Binary\nSub Main\n Print \"abc\" = \"ABC\"; \"a\" < \"B\"; \"B\" < \"a\"\nEnd Sub\n",
       " 0  0 -1 \n"},
      {"Sub Main\n Print \"abc\" = \"ABC\"; \"B\" < \"a\"\nEnd Sub\n", " 0 -1 \n"},
      {"Option Explicit\nSub Main\n Dim x As Integer\n x = 4\n Print x\nEnd Sub\n", " 4 \n"},
  });
}

// Uses run directly because the script must fail to compile, so there is no output to compare.
TEST_F(RunLanguage, OptionExplicitRejectsUndeclaredNames) {
  auto r = run("Option Explicit\nSub Main\n y = 4\n Print y\nEnd Sub\n");
  EXPECT_FALSE(r.compiled) << r.describe();
  // Only the presence of an error number is required here; which one is left open.
  EXPECT_NE(r.firstError(), 0) << r.describe();
}

// Numbers expected here are negative for errors of the compiler itself.
TEST_F(RunLanguage, CompileErrorsOfTheFlowStatements) {
  expectCompileError("Sub Main\n Loop\nEnd Sub\n", -2307);
  expectCompileError("Sub Main\n Wend\nEnd Sub\n", -2294);
  expectCompileError("Sub Main\n GoTo nowhere\nEnd Sub\n", -2030);
  // Apart from a label name, ON ERROR GOTO takes 0 to disarm the handler; another number such as 1
  // is refused.
  expectCompileError("Sub Main\n On Error GoTo 1\nEnd Sub\n", -2100);
  // RESUME accepts 0, as another way to write plain RESUME, but no other number, even where a
  // valid handler exists.
  expectCompileError("Sub Main\n On Error GoTo h\n Resume 5\nh:\nEnd Sub\n", -2415);
  expectCompileError("Function F()\n Exit Sub\nEnd Function\nSub Main\nEnd Sub\n", -2346);
  // Both operands are constants, so the compiler does the division itself and reports the run-time
  // number 11 before anything runs.
  expectCompileError("Sub Main\n Print 1 / 0\nEnd Sub\n", 11);
  // labels are names: a line number is no label
  expectCompileError("Sub Main\n10 Print 1\nEnd Sub\n", -2107);
  // a label begins its line; an indented name and ":" is a call
  expectCompileError("Sub Main\n GoTo here\n here:\nEnd Sub\n", -2002);
}

TEST_F(RunLanguage, OperatorPrecedence) {
  // The two long scripts mirror each other with a = 2, b = 3 and c = 4, so a change to one belongs
  // in both. Their results differ in two places: c - b - a is -1 against 1 for 5 - 3 - 1, and the
  // joined text is x5 against x3.
  expectCases({
      // constant operands (folded) and variables (run-time code) agree
      {"Print 2 + 3 * 4 ^ 2; -2 ^ 2; 2 ^ 3 ^ 2; 7 \\ 2 * 2; 10 Mod 4 \\ 2; 2 * 3 Mod 4; 5 - 3 - 1\n"
       "Print Not 1 = 2; \"x\" & 1 + 2; 1 Or 2 And 0; 1 Xor 1 Or 1; -1 Imp 0 Eqv 0",
       " 50 -4  64  1  0  2  1 \n-1 x3 1  0 -1 \n"},
      {"Dim a As Integer, b As Integer, c As Integer\na = 2: b = 3: c = 4\n"
       "Print a + b * c ^ a; -a ^ a; a ^ b ^ a; 7 \\ a * a; 10 Mod c \\ a; a * b Mod c; c - b - a\n"
       "Print Not a = b; \"x\" & a + b; 1 Or a And 0; 1 Xor 1 Or 1; -1 Imp 0 Eqv 0",
       " 50 -4  64  1  0  2 -1 \n-1 x5 1  0 -1 \n"},
      // a name on the left of an operator whose right side is already code
      {"Dim i As Integer, j As Integer, d As Double\ni = 1: j = 2\nd = i + j * 3\nPrint d; i - j \\ 2; "
       "i & Left(\"ab\", j); i < j * 2", " 7  0 1ab-1 \n"},
  });
}

// A hexadecimal literal that fits 16 bits is an Integer and takes its sign from the top bit, so
// &HFFFF is -1 with VarType 2, while &H10000 is the Long 65536. Type suffixes override the
// default: "!" gives Single, "%" Integer, "&" Long and "@" Currency.
TEST_F(RunLanguage, LiteralsAndLines) {
  expectCases({
      {"Print &HFF; &H7FFF; &HFFFF; &H10000; &O17; VarType(&HFFFF); VarType(&H10000)",
       " 255  32767 -1  65536  15  2  3 \n"},
      {"Print VarType(1); VarType(70000); VarType(1.5); VarType(1.5!); VarType(2%); VarType(2&); "
       "VarType(1.5@)", " 2  3  5  4  2  3  6 \n"},
      {"Print 1 + _\n 2 ' a comment\nRem another\nPrint \"r\" ' trailing", " 3 \nr\n"},
      {"Print \"a\"; : Print \"b\": Print \"c\"", "ab\nc\n"},
  });
}

// LSet and RSet keep the target's current length and pad with spaces, so a three-character s
// becomes "x  " and then "  y". A failing Assert ends the run with -1098, after "ok" has been
// printed.
TEST_F(RunLanguage, OtherStatements) {
  expectCases({
      {"Type P\n x As Integer\n s As String\nEnd Type\nSub Main\n Dim p As P\n With p\n  .x = 3\n"
       "  .s = \"w\"\n  Print .x; .s\n End With\n Print p.x\nEnd Sub\n", " 3 w\n 3 \n"},
      {"Dim s As String\ns = \"abc\"\nLSet s = \"x\"\nPrint \"[\"; s; \"]\"\nRSet s = \"y\"\n"
       "Print \"[\"; s; \"]\"", "[x  ]\n[  y]\n"},
      {"Err = 5\nPrint Err\nErr = 0\nPrint Err", " 5 \n 0 \n"},
      {"Assert 1 = 1\nPrint \"ok\"\nAssert 1 = 2\nPrint \"no\"", "ok\n", -1098},
      {"Dim i As Integer, j As Integer\nFor i = 1 To 3\n For j = 1 To 3\n  If j = 2 Then Exit For\n"
       "  Print i; j;\n Next j\nNext i\nPrint", " 1  1  2  1  3  1 \n"},
      {"Dim i As Integer\nFor i = 1 To 5\n If i = 3 Then GoTo out\nNext\nout:\nPrint i", " 3 \n"},
  });
}

// Checks that STOP ends the run before the next statement, and that it is reported as something
// other than a normal end.
TEST_F(RunLanguage, StopEndsTheRun) {
  auto r = runMain("Print \"a\"\nStop\nPrint \"b\"");
  // Without a compiled script the status and output below would say nothing about STOP.
  ASSERT_TRUE(r.compiled) << r.describe();
  // Only a nonzero status is required, so the test does not fix its value.
  EXPECT_NE(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, "a\n") << r.describe();
}

TEST_F(RunLanguage, ErrorHandlingAcrossProcedures) {
  // F has no handler, so its error passes to Main, where the assignment is dropped and r keeps 7.
  // Mid counts characters from 1, so a start of 0 raises error 5 and the whole Print is skipped,
  // its line end included.
  expectCases({
      // a failing function in a RESUME NEXT caller: the whole statement is skipped
      {"Function F(x As Integer) As Integer\n F = 10 \\ x\nEnd Function\nSub Main\n On Error Resume Next\n"
       " Dim r As Integer\n r = 7\n r = F(0)\n Print r; Err\nEnd Sub\n", " 7  11 \n"},
      // an error in a handler goes to the caller's handler
      {"Sub A\n On Error GoTo ha\n Error 7\n Exit Sub\nha:\n Print \"ha\"; Err\n Error 9\nEnd Sub\n"
       "Sub Main\n On Error GoTo hm\n A\n Print \"back\"\n Exit Sub\nhm:\n Print \"hm\"; Err\n Resume Next\n"
       "End Sub\n", "ha 7 \nhm 9 \nback\n"},
      // RESUME to a label inside a loop
      {"Sub Main\n Dim i As Integer, n As Integer\n On Error GoTo h\n For i = 1 To 3\n  n = 10 \\ (i - 2)\n"
       "  Print i; n\nnext1:\n Next\n Exit Sub\nh:\n Print \"err\"; i\n Resume next1\nEnd Sub\n",
       " 1 -10 \nerr 2 \n 3  10 \n"},
      // RESUME retries until the handler gives up
      {"Sub Main\n Dim i As Integer\n On Error GoTo h\n i = 1\n Error 5\n Print \"x\"\n Exit Sub\nh:\n"
       " i = i + 1\n If i < 4 Then Resume\n Print \"gave up\"; i\n Resume Next\nEnd Sub\n", "gave up 4 \nx\n"},
      {"On Error GoTo h\nDim a(2) As Integer\na(5) = 1\nExit Sub\nh:\nPrint Err; Error$; \"/\"; Error(11)\n"
       "Resume Next", " 9 Subscript out of range/Division by zero\n"},
      {"Dim i As Integer\nFor i = 1 To 3\n On Error Resume Next\n Error 5 + i\n Print Err;\nNext\nPrint",
       " 6  7  8 \n"},
      {"Dim s As String\nOn Error Resume Next\ns = \"a\"\nPrint Mid(s, 0)\nPrint Err", " 5 \n"},
  });
}

// The first script uses a global, two module variables, a static and a parameter as counters. P
// receives k by reference and steps it past the limit, so Main afterwards prints 2.5, the value
// that ended the loop.
TEST_F(RunLanguage, ForControlVariablesOfEveryStorageClass) {
  // String bounds in a Variant loop are turned into Double, hence VarType 5. Step 2.6 becomes 3
  // for an Integer counter: after 1 comes 4, which is past the limit. Cutting it to 2 would print
  // 3 as well.
  expectCases({
      {"Global g As Double\nDim m As Single\nDim mv As Variant\nSub P(c As Currency)\n"
       " For c = 1 To 2 Step 0.5\n  Print c;\n Next\n Print\nEnd Sub\nSub Main\n Static st As Double\n"
       " Dim k As Currency\n For g = 0.5 To 1.5 Step 0.5: Print g;: Next: Print\n"
       " For m = 3 To 1 Step -1: Print m;: Next: Print\n For mv = 1 To 3: Print mv;: Next: Print\n"
       " For st = 0 To 1 Step 0.25: Print st;: Next: Print\n P k\n Print k\nEnd Sub\n",
       " .5  1  1.5 \n 3  2  1 \n 1  2  3 \n 0  .25  .5  .75  1 \n 1  1.5  2 \n 2.5 \n"},
      {"Dim v As Variant\nFor v = \"1\" To \"3\"\n Print v; VarType(v);\nNext\nPrint", " 1  5  2  5  3  5 \n"},
      // the step is converted to the counter's type
      {"Dim i As Integer\nFor i = 1 To 3 Step 2.6: Print i;: Next: Print", " 1 \n"},
  });
}

// When the failing FOR statement is skipped, control enters the body once with i still 0, which
// explains the single 0 before "done". Exit Do inside a FOR loop leaves both loops: j reaches 5 in
// the second round, when i is 2.
TEST_F(RunLanguage, LoopEdgeCases) {
  // The limit 32768 needs a Long, so the Variant counter is a Long from its first value and passes
  // 32767 without overflow. A declared Long has no wider type to move to: after 2147483647 the
  // step raises error 6.
  expectCases({
      // a FOR statement skipped by RESUME NEXT: its NEXT finds no counter and falls through
      {"Dim i As Integer, z As Integer\nOn Error Resume Next\nFor i = 1 To 10 \\ z\n Print i\nNext\n"
       "Print \"done\"; Err", " 0 \ndone 11 \n"},
      {"Dim i As Integer, j As Integer\nDo\n For i = 1 To 3\n  j = j + 1\n  If j = 5 Then Exit Do\n Next\n"
       "Loop\nPrint i; j", " 2  5 \n"},
      // Variant start, limit and step of different types are brought to one type
      {"Dim v As Variant\nFor v = 32766 To 32768\n Print v; VarType(v);\nNext\nPrint",
       " 32766  3  32767  3  32768  3 \n"},
      {"Dim l As Long\nFor l = 2147483646 To 2147483647\n Print l;\nNext", " 2147483646  2147483647 ", 6},
  });
}

} // namespace
