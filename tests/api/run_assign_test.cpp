// Assignments end to end: every value type into every storage class
// (locals, STATIC locals, module variables, globals, parameters, function
// results, implicitly declared names), the conversions between types, LET,
// SET of objects, fixed-length Strings, records, LSET / RSET, the MID
// statement and the targets of INPUT.
#include "script_testing.h"

namespace {

// Compiles and runs BASIC modules that store values and print them back, so a wrong conversion or
// a store to the wrong place shows up as different output. Most cases are rows of kAssigns, run
// one after another by a single test. Run-time overflow, INPUT and calls whose results are dropped
// have tests of their own. The fixture's answers must be filled before the script runs, because
// the INPUT statements take them in order.
class RunAssign : public ScriptTest {};

// There is no field for an error: a row must compile and end normally, so a script that is meant
// to fail needs its own test.
struct AssignCase {
  // Used only to label failures.
  const char *name;
  const char *source;  // a whole module
  const char *output;
};

// Joins the pieces as adjacent string literals, so the body must be a literal and not a pointer or
// std::string. Types, module variables and other procedures go before it in a row, outside SUB
// MAIN. The line end before End Sub is added here, so a body does not end with one.
#define MAIN(body) "Sub Main\n" body "\nEnd Sub\n"

// Some results depend on details. Storing 2.5 and 3.5 in whole-number variables gives 2 and 4,
// since halves go to the even neighbour. Currency keeps four decimals, so 10 / 3 prints 3.3333. In
// ArrayElements a(2) is 4, so a(a(2)) = 99 changes a(4), and Inc raises a(1) from 1 to 2 through
// the caller's array. RecordLset copies only what both records have room for, so x.c is still 3
// after the shorter y is copied into x.
const AssignCase kAssigns[] = {
    {"LocalsOfEveryType",
     MAIN("Dim i As Integer, l As Long, g As Single, d As Double, c As Currency, s As String, v As Variant\n"
          "i = -7: l = 100000: g = 2.5: d = 0.125: c = 12.3456: s = \"text\": v = 3\n"
          "Print i; l; g; d; c; s; v"),
     "-7  100000  2.5  .125  12.3456 text 3 \n"},
    {"ConversionsOnStore",
     MAIN("Dim i As Integer, l As Long, d As Double, s As String, v As Variant\n"
          "i = 2.5: l = 3.5: d = i: v = \"7\": i = v\n"
          "s = \"a\" & l\n"
          "Print i; l; d; s"),
     " 7  4  2 a4\n"},
    {"ExpressionsAndSelfReference",
     MAIN("Dim i As Integer\ni = 1\ni = i + 1\ni = (i + 1) * 10\nLet i = i - 5\nPrint i"),
     " 25 \n"},
    {"ModuleGlobalAndStaticVariables",
     "Dim m As Double\nGlobal g As String\n"
     "Sub Bump\n Static n As Integer\n n = n + 1\n m = m + 0.5\n g = g & \"x\"\nEnd Sub\n"
     MAIN("Bump\nBump\nCall Bump\nPrint m; g"),
     " 1.5 xxx\n"},
    {"StaticLocalKeepsItsValue",
     "Function Counter() As Integer\n Static n As Integer\n n = n + 1\n Counter = n\nEnd Function\n"
     MAIN("Dim a As Integer\na = Counter()\na = Counter()\nPrint a; Counter()"),
     " 2  3 \n"},
    {"FunctionResults",
     "Function Twice(x As Integer) As Integer\n Twice = x * 2\nEnd Function\n"
     "Function Greet(n As String) As String\n Greet = \"hi \" & n\nEnd Function\n"
     "Function Half(x As Double) As Variant\n Half = x / 2\nEnd Function\n"
     "Function D(x As Double) As Double\n D = x * 1.5\nEnd Function\n"
     "Function C(x As Currency) As Currency\n C = x / 3\nEnd Function\n"
     "Function L&(x&)\n L = x + 1\nEnd Function\n"
     MAIN("Print Twice(21); Greet(\"bob\"); Half(5); D(2); C(10); L(99999)"),
     " 42 hi bob 2.5  3  3.3333  100000 \n"},
    {"ByReferenceParameters",
     "Sub SetAll(i As Integer, s As String, v As Variant, d As Double)\n"
     " i = 9: s = \"set\": v = \"var\": d = 1.5\nEnd Sub\n"
     MAIN("Dim i As Integer, s As String, v As Variant, d As Double\n"
          "SetAll i, s, v, d\nPrint i; s; v; d"),
     " 9 setvar 1.5 \n"},
    {"ImplicitlyDeclaredNames",
     MAIN("x = 7\ny$ = \"s\"\nz% = 3\nPrint x; y$; z% + 1"),
     " 7 s 4 \n"},
    {"FixedLengthStringsPadAndCut",
     MAIN("Dim f As String * 5, s As String\nf = \"abcdefgh\"\ns = f\nPrint \"[\" & s & \"]\"\n"
          "f = \"x\"\ns = f\nPrint \"[\" & s & \"]\"; Len(s)"),
     "[abcde]\n[x    ] 5 \n"},
    {"RecordFields",
     "Type Pt\n x As Integer\n y As Double\n name As String\nEnd Type\n"
     MAIN("Dim p As Pt, q As Pt\np.x = 3: p.y = 1.5: p.name = \"pt\"\nq = p\np.x = 4\n"
          "Print p.x; q.x; q.y; q.name"),
     " 4  3  1.5 pt\n"},
    {"NullAndEmptyInVariants",
     MAIN("Dim v As Variant, w As Variant\nv = Null\nPrint v\nv = w\nPrint \"[\" & v & \"]\""),
     "#NULL#\n[]\n"},
    {"LsetAndRset",
     MAIN("Dim s As String, f As String * 6, v As Variant\n"
          "s = \"12345\": f = \"abcdef\": v = \"wxyz\"\n"
          "LSet s = \"ab\"\nRSet f = \"xy\"\nLSet v = \"q\"\n"
          "Dim t As String\nt = f\n"
          "Print \"[\" & s & \"][\" & t & \"][\" & v & \"]\"\n"
          "RSet s = \"toolong\"\nPrint \"[\" & s & \"]\""),
     "[ab   ][    xy][q   ]\n[toolo]\n"},
    {"MidStatement",
     MAIN("Dim s As String, f As String * 6, v As Variant\n"
          "s = \"abcdef\": f = \"abcdef\": v = \"abcdef\"\n"
          "Mid(s, 2) = \"XY\"\nMid(f, 3, 1) = \"ZZZ\"\nMid$(v, 5, 9) = \"123\"\n"
          "Dim t As String\nt = f\n"
          "Print s; \" \"; t; \" \"; v"),
     "aXYdef abZdef abcd12\n"},
    {"RecordLset",
     "Type Big\n a As Integer\n b As Integer\n c As Integer\nEnd Type\n"
     "Type Small\n a As Integer\n b As Integer\nEnd Type\n"
     MAIN("Dim x As Big, y As Small\nx.a = 1: x.b = 2: x.c = 3\nLSet y = x\nPrint y.a; y.b\n"
          "y.a = 7: y.b = 8\nLSet x = y\nPrint x.a; x.b; x.c"),
     " 1  2 \n 7  8  3 \n"},
    {"ArrayElements",
     "Type Pt\n x As Integer\n s As String\nEnd Type\nDim g(3) As Long\n"
     "Sub Inc(a() As Integer)\n a(1) = a(1) + 1\nEnd Sub\n"
     MAIN("Dim a(5) As Integer, i As Integer, p(2) As Pt, s(2) As String, m(2, 3) As Integer\n"
          "For i = 0 To 5\n a(i) = i * i\nNext i\na(a(2)) = 99\nInc a\n"
          "p(1).x = 7: p(1).s = \"ps\": s(2) = \"two\": g(1) = 12345678: m(2, 3) = a(1) + 1\n"
          "Dim d() As Double\nReDim d(3)\nd(2) = 2.5\n"
          "Print a(1); a(3); a(4); p(1).x; p(1).s; s(2); g(1); m(2, 3); d(2)"),
     " 2  9  99  7 pstwo 12345678  3  2.5 \n"},
};

TEST_F(RunAssign, Table) {
  for (const AssignCase &c : kAssigns) {
    // Adds the row's name to failure messages until this pass of the loop ends.
    SCOPED_TRACE(c.name);
    auto r = run(c.source);
    // A row that fails to compile ends the whole test, and later rows are not run; a wrong status
    // or output lets the loop go on.
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, c.output) << r.describe();
  }
}

// Overflow of a value that is only known at run time is a run-time error
// on the assignment's line.
TEST_F(RunAssign, RunTimeOverflowOnStore) {
  // 40000 fits a Long but not an Integer, whose highest value is 32767. Passing it through l
  // leaves the range check to the store at run time.
  auto r = runMain("Dim l As Long, i As Integer\nl = 40000\ni = l");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 6) << r.describe();
  EXPECT_EQ(r.errLine, 4) << r.describe();
}

TEST_F(RunAssign, InputTargets) {
  // One answer for each of the four statements, in the same order. The last is longer than the
  // String * 4 it goes to, so only "abcd" is kept.
  answers = {"12", "word", "3.5", "abcdefghij"};
  auto r = runMain("Dim i As Integer, s As String, v As Variant, f As String * 4, t As String\n"
                   "Input i\nInput s\nInput v\nLine Input f\nt = f\n"
                   "Print i + 1; s; v; \"[\" & t & \"]\"");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  // The output is searched, not compared whole, because prompts are written to it too. The blanks
  // around 3.5 show that the Variant received a number; a String would print without them.
  EXPECT_NE(r.output.find(" 13 word 3.5 [abcd]"), std::string::npos) << r.describe();
}

}  // namespace

namespace {

// Functions and builtins called as statements drop their results: a loop
// around them (whose state lives on the stack) runs to its end.
TEST_F(RunAssign, ResultsOfStatementCallsAreDropped) {
  // The calls cover Variant, Double, String and builtin results, with and without Call, since a
  // result left behind on the stack would disturb the loop's state.
  auto r = run("Function V(x) As Variant\n V = x\nEnd Function\n"
               "Function D(x As Double) As Double\n D = x\nEnd Function\n"
               "Function S(x As String) As String\n S = x\nEnd Function\n"
               "Sub Main\n Dim i As Integer\n For i = 1 To 3\n  V 1\n  D 2\n  S \"a\"\n"
               "  Sqr 4\n  Asc \"a\"\n  UCase$ \"a\"\n  Call D(1)\n Next i\n Print \"ok\"; i\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  // The counter ends at 4 because NEXT steps it past the limit of 3 before the loop stops, so this
  // value also proves that all three passes ran.
  EXPECT_EQ(r.output, "ok 4 \n") << r.describe();
}

}  // namespace
