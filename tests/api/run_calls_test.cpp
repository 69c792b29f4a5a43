// Calls compiled and run end to end: builtins by name, by reserved word and
// by their compiler forms, with the exact output a script prints.
#include "script_testing.h"
#include <string>
#include <vector>

namespace {

class RunCalls : public ScriptTest {};

// The body holds only the statements of Sub Main. The output is compared whole, so the blanks
// Print adds and the final newline count too.
struct Case {
  const char *body;
  const char *output;
};


TEST_F(RunCalls, BuiltinsByName) {
  // Print writes a number with a leading blank or minus sign and a trailing blank, and a string as
  // it is. A comma moves to the next 14-column zone and a semicolon adds nothing. So Len gives " 3
  // ", padded to column 14 before "ell", while Str$(5) is already the text " 5". A true comparison
  // prints as -1.
  const Case cases[] = {
      {"Print Len(\"abc\"), Mid$(\"hello\", 2, 3), Str$(5), Abs(-2), UCase$(\"a\")",
       " 3            ell            5             2            A\n"},
      {"Print Format(1.5, \"0.00\")", "1.50\n"},
      {"Print Left$(\"hello\", 2); Trim$(\"  x  \"); \"|\"", "hex|\n"},
      {"Print Mid(\"hello\", 2); Chr$(65); Space$(2); \"|\"", "elloA  |\n"},
      {"Print UCase$(Trim$(\"  ab \")); LCase$(\"Q\")", "ABq\n"},
      {"Print Abs(-2.5); Abs(-3&); Sqr(16)", " 2.5  3  4 \n"},
      {"Print String$(3, \"x\"); Error$(11)", "xxxDivision by zero\n"},
      {"Print Val(\"12.5\") + 1; Asc(\"A\"); Hex$(255)", " 13.5  65 FF\n"},
      {"Print Len(Now) > 0; Len(Date$); Len(Time$)", "-1  10  8 \n"},
  };
  for (const Case &c : cases) {
    auto r = runMain(c.body);
    // A body that fails to compile ends the whole test here, so the later cases do not run. The
    // two checks below only record a failure and let the loop go on.
    ASSERT_TRUE(r.compiled) << c.body << "\n" << r.describe();
    EXPECT_EQ(r.runStatus, 0) << c.body << "\n" << r.describe();
    EXPECT_EQ(r.output, c.output) << c.body << "\n" << r.describe();
  }
}

TEST_F(RunCalls, InstrAndStrCompTakeTheirOptionalForms) {
  // The position InStr returns counts from the start of the string even when a start is given:
  // searching "abcabc" for "b" from 3 finds the second one, at 5.
  auto r = runMain("Print InStr(\"abcabc\", \"ca\"); InStr(3, \"abcabc\", \"b\"); StrComp(\"a\", \"b\")");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 3  5 -1 \n") << r.describe();
}

TEST_F(RunCalls, BuiltinArgumentsFromVariables) {
  // Str$ keeps a blank for the sign, so Str$(10) is " 10" and its Len is 3. It is a string, so no
  // blank follows it, which is why the first line reads " 1 3  1 " with a single blank before the
  // 3.
  auto r = runMain("Dim i As Integer\nFor i = 1 To 3\n Print Str$(i); Len(Str$(i * 10)); Sqr(i * i)\nNext i");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 1 3  1 \n 2 3  2 \n 3 3  3 \n") << r.describe();
}

TEST_F(RunCalls, LenOfVariablesIsTheirSize) {
  // The Variant has not been assigned and counts as 0, while the Double and the Integer give their
  // storage sizes, 8 and 2 bytes, whatever they hold.
  auto r = runMain("Dim v As Variant, d As Double, i As Integer\nPrint Len(v); Len(d); Len(i)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 0  8  2 \n") << r.describe();
}

TEST_F(RunCalls, WrongArgumentsAreCompileErrors) {
  struct Bad {
    const char *body;
    int error;
  };
  const Bad cases[] = {
      {"Print Mid$(\"a\")", -2331},           // too few arguments
      {"Print Chr$(1, 2, 3)", -2330},         // too many
      {"Print NoSuchFunction(1)", -2113},     // an unknown name with arguments
      {"Print Asc%(\"A\")", -2418},             // a suffix on a builtin not returning a String
  };
  for (const Bad &c : cases) {
    auto r = runMain(c.body);
    EXPECT_FALSE(r.compiled) << c.body;
    // Only the first reported error is compared, so further errors that follow from it do not
    // disturb the case.
    EXPECT_EQ(r.firstError(), c.error) << c.body << "\n" << r.describe();
  }
}

TEST_F(RunCalls, ScriptProceduresTakeTheirArguments) {
  // Count prints after its inner call returns, so the deepest call prints first and Count 3 gives
  // 0 1 2 3. The parameter is by reference, but n - 1 is an expression, so each level still has
  // its own n to print. The named calls to Show give the arguments in both orders and must fill
  // the same parameters.
  auto r = run("Sub Show(a As Integer, s As String)\n Print a; s\nEnd Sub\n"
               "Sub Count(n As Integer)\n If n > 0 Then Count n - 1\n Print n;\nEnd Sub\n"
               "Sub Main\n Show 1, \"x\"\n Call Show(2, \"y\" & \"z\")\n Show a:=3, s:=\"n\"\n"
               " Show s:=\"m\", a:=4\n Count 3\n Print\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1 x\n 2 yz\n 3 n\n 4 m\n 0  1  2  3 \n") << r.describe();
}

TEST_F(RunCalls, FunctionsReturnTheirResults) {
  // Inside Fact the bare name on the left sets the result, while the name with an argument on the
  // right calls the function again. The result is a Double because 10! is 3628800, far beyond an
  // Integer's 32767.
  auto r = run("Function Twice(x As Integer) As Integer\n Twice = x * 2\nEnd Function\n"
               "Function Greet(n As String) As String\n Greet = \"hi \" & n\nEnd Function\n"
               "Function Fact(n As Integer) As Double\n If n <= 1 Then\n  Fact = 1\n Else\n"
               "  Fact = n * Fact(n - 1)\n End If\nEnd Function\n"
               "Function Half(v As Variant) As Variant\n Half = v / 2\nEnd Function\n"
               "Sub Main\n Print Twice(21); Greet(\"bob\"); Fact(10); Half(3)\n"
               " Print Twice(Twice(2)) + 1\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 42 hi bob 3628800  1.5 \n 9 \n") << r.describe();
}

TEST_F(RunCalls, ByReferenceArgumentsAreWrittenBack) {
  // Only the plain Bump i may change i. The parentheses in Bump (i) and the sum i + 0 make values
  // of their own, so i ends at 2; a write-back from either would print more. AddS w gives a
  // Variant to a String parameter, and the changed text must still come back into w.
  auto r = run("Sub Bump(n As Integer)\n n = n + 1\nEnd Sub\n"
               "Sub SetV(v As Variant)\n v = \"set\"\nEnd Sub\n"
               "Sub AddS(s As String)\n s = s & \"!\"\nEnd Sub\n"
               "Sub Main\n Dim i As Integer, v As Variant, t As String, w As Variant\n"
               " i = 1\n Bump i\n Bump (i)\n Bump i + 0\n Print i\n"
               " SetV v\n Print v\n t = \"a\"\n AddS t\n Print t\n"
               " w = \"b\"\n AddS w\n Print w\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 2 \nset\na!\nb!\n") << r.describe();
}

TEST_F(RunCalls, OptionalArgumentsMayBeLeftOut) {
  auto r = run("Sub Opt(a As Integer, Optional b As Variant)\n Print a; IsMissing(b)\nEnd Sub\n"
               "Sub Main\n Opt 1\n Opt 2, 5\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1 -1 \n 2  0 \n") << r.describe();
}

TEST_F(RunCalls, ArgumentErrorsNameTheParameterAndProcedure) {
  struct Bad {
    const char *source;
    int error;
    const char *text;
  };
  // The last two cases differ in what is passed. An Integer variable given to a by-reference Long
  // is refused as a parameter of invalid type, while a string literal given to an Integer is a
  // type mismatch.
  const Bad cases[] = {
      {"Sub S(a As Integer)\nEnd Sub\nSub Main\n Print S(1)\nEnd Sub\n", -2004,
       "Subprogram 'S' used incorrectly as a function"},
      {"Sub S(a As Integer, b As Integer)\nEnd Sub\nSub Main\n S 1\nEnd Sub\n", -2331,
       "Too few arguments to subprogram 'S'"},
      {"Sub S(a As Long)\nEnd Sub\nSub Main\n Dim i As Integer\n S i\nEnd Sub\n", -2391,
       "Parameter 1 of subprogram S is of invalid type"},
      {"Sub S(a As Integer)\nEnd Sub\nSub Main\n S \"x\"\nEnd Sub\n", -2335,
       "Type mismatch, parameter 1 in subprogram 'S'"},
  };
  for (const Bad &c : cases) {
    auto r = run(c.source);
    EXPECT_FALSE(r.compiled) << c.source;
    // Stops the test before reports[0] is read from an empty list.
    ASSERT_FALSE(r.reports.empty()) << c.source;
    EXPECT_EQ(r.firstError(), c.error) << c.source << "\n" << r.describe();
    EXPECT_EQ(r.reports[0].text, c.text) << c.source << "\n" << r.describe();
  }
}

TEST_F(RunCalls, DllFunctionsReceiveTheirArguments) {
  // MulDiv multiplies before it divides, so 6 * 7 / 2 prints 21. The last statement calls the same
  // function without using its result, which must be dropped without printing anything.
  auto r = run("Declare Function lstrlenA Lib \"kernel32\" (ByVal s As String) As Long\n"
               "Declare Function MulDiv Lib \"kernel32\" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long\n"
               "Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)\n"
               "Sub Main\n Print lstrlenA(\"hello\"); MulDiv(6, 7, 2)\n Sleep 0\n MulDiv 1, 2, 3\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 5  21 \n") << r.describe();
}

int32_t __stdcall hostTwice(int32_t x) { return x * 2; }
// A null descriptor gives -1, so a string that did not arrive would show in the printed output.
int32_t __stdcall hostLength(zorContext *, const zorStringDescr *s) { return s ? (int32_t)s->length : -1; }

TEST_F(RunCalls, HostProceduresAreCalledThroughTheirDescriptor) {
  zorParamDef one[1] = {};
  one[0].name = "x";
  // A Long, with 0x100 added to pass it by value, as hostTwice expects.
  one[0].datatype = 0x81 | 0x100;
  zorParamDef two[2] = {};
  // The engine supplies this argument itself. It counts in paramCount, but the script writes only
  // the string, as in HostLength(t).
  two[0].datatype = 9;  // the context
  two[1].name = "s";
  two[1].datatype = 4;  // String
  zorMethodDef defs[2] = {};
  defs[0].name = "HostTwice";
  defs[0].params = one;
  defs[0].paramCount = 1;
  defs[0].convention = 1;
  defs[0].invokeKind = ZORINVOKE_FUNC;
  defs[0].resultType = 0x81;  // Long
  defs[0].bindingKind = ZORFUNC_HOST;
  defs[0].hostFunction = (void *)hostTwice;
  // Takes over the convention, kind, result type and binding, so it must come after defs[0] is
  // filled. The fields that differ are then replaced below.
  defs[1] = defs[0];
  defs[1].name = "HostLength";
  defs[1].params = two;
  defs[1].paramCount = 2;
  defs[1].hostFunction = (void *)hostLength;
  uint16_t failed = 0;
  // Registration has to come before the script is compiled, since the compiler must know both
  // names.
  ASSERT_EQ(ZorRegisterMethod(inst, ZOR_DT_NOT_A_CLASS_VALUE, 2, defs, &failed), 0) << failed;
  auto r = runMain("Dim t As String\nt = \"abcd\"\nPrint HostTwice(21); HostLength(t); HostLength(\"xy\")\nHostTwice 1");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 42  4  2 \n") << r.describe();
}

// A compile-time argument callback sees the constant arguments of a flagged
// declaration, and the class id it leaves in no slot changes nothing else.
std::vector<std::string> gSeen;
int16_t ZORCALLBACK onCompileArgs(void *owner, int16_t slots, void **args, zorContext *) {
  std::string s = std::to_string(slots) + ":";
  for (int i = 0; i < slots; ++i) {
    // A null entry stands for an argument with no value known at compile time. It is recorded as
    // "-", and a constant as "c" with its variant type.
    auto *v = static_cast<zorVariant *>(args[i]);
    s += v ? "c" + std::to_string(v->vt) : "-";
  }
  s += ((const int32_t *)owner)[1] == 15 ? " no class" : " class";
  gSeen.push_back(s);
  return 0;
}

TEST_F(RunCalls, CompileTimeArgumentCallbacksSeeConstants) {
  zorParamDef p[2] = {};
  p[0].name = "x";
  p[0].datatype = 0x81 | 0x100;
  p[1].name = "s";
  p[1].datatype = 4;
  zorMethodDef def = {};
  def.name = "Checked";
  def.params = p;
  def.paramCount = 2;
  def.convention = 1;
  def.invokeKind = ZORINVOKE_FUNC;
  def.resultType = 0x81;
  def.flags = 0x0008;
  def.bindingKind = ZORFUNC_HOST;
  def.hostFunction = (void *)hostTwice;
  def.params = p;
  def.paramCount = 1;
  ASSERT_EQ(ZorRegisterMethod(inst, ZOR_DT_NOT_A_CLASS_VALUE, 1, &def, nullptr), 0);
  zorCallbackRecord rec = {ZOR_CBLIST_COMPILE_ARGS, (void *)onCompileArgs};
  ASSERT_EQ(ZorRegisterCallbacks(inst, 1, &rec), 0);
  // The list is global because the callback has no parameter leading back to the test, so entries
  // from earlier compiles must go first.
  gSeen.clear();
  // The literal 5 arrives as a constant of variant type 2. The variable i does not, even though 4
  // was assigned to it just before.
  auto r = runMain("Dim i As Long\ni = 4\nPrint Checked(5); Checked(i)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 10  8 \n") << r.describe();
  // One entry per call in the source, counted after the run, shows that running the script did not
  // invoke the callback again. It also guards the two reads below.
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0], "1:c2 no class");
  EXPECT_EQ(gSeen[1], "1:- no class");
}

TEST_F(RunCalls, ArrayElementsAndWholeArraysAsArguments) {
  // Bump a(2) changes the element itself from 6 to 7, so Sum over the whole array is 5 + 7 + 7 =
  // 19. The element v(1) is a Variant given to an Integer parameter and must still be written
  // back, from 2 to 3.
  auto r = run("Sub Bump(n As Integer)\n n = n + 1\nEnd Sub\n"
               "Function Sum(a() As Integer) As Integer\n Dim i As Integer, t As Integer\n"
               " For i = LBound(a) To UBound(a)\n  t = t + a(i)\n Next i\n Sum = t\nEnd Function\n"
               "Sub Main\n Dim a(1 To 3) As Integer, v(2) As Variant\n a(1) = 5: a(2) = 6: a(3) = 7\n"
               " Bump a(2)\n Print a(1); a(2); a(3); Sum(a)\n v(1) = 2\n Bump v(1)\n Print v(1)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 5  7  7  19 \n 3 \n") << r.describe();
}

TEST_F(RunCalls, NamedArgumentsOfBuiltinsAndBounds) {
  // The second dimension names only its upper bound, so it runs from 0 to 3. Without a dimension
  // number, LBound and UBound answer for the first one, 2 to 5.
  auto r = runMain("Dim m(2 To 5, 3) As Long\n"
                   "Print Format(expression:=1.5, format:=\"0.0\"); Mid$(\"hello\", start:=2, length:=2)\n"
                   "Print LBound(m); UBound(m); LBound(m, 2); UBound(m, 2)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, "1.5el\n 2  5  0  3 \n") << r.describe();
}

TEST_F(RunCalls, SubscriptOutOfRangeIsARunTimeError) {
  auto r = runMain("Dim a(3) As Integer, i As Integer\ni = 4\nPrint a(i)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 9) << r.describe();
  EXPECT_EQ(r.errLine, 4) << r.describe();
}

TEST_F(RunCalls, LenOfFixedStringsAndRecordsIsTheirSize) {
  // The fields of a record lie without padding: 2 for the Integer, 8 for the Double and 5 for the
  // string make 15. A fixed string counts its declared length even when nothing was assigned.
  auto r = run("Type T\n a As Integer\n b As Double\n s As String * 5\nEnd Type\n"
               "Sub Main\n Dim f As String * 7, r As T\n Print Len(f); Len(r); Len(r.s); Len(r.b)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 7  15  5  8 \n") << r.describe();
}

// A by-reference argument that travels through a temporary is written back
// by its saved array index, and not at all when the callee shrank the array.
TEST_F(RunCalls, CopyBackFollowsTheSavedIndex) {
  // The elements are Variants and the parameters Integers, which is what forces the temporary.
  // Grow brings 7 + 10 = 17 back to index 2. Shrink leaves only indexes 0 and 1, so the 99 meant
  // for index 4 is dropped, and the run must still end with status 0.
  auto r = run("Dim g() As Variant\n"
               "Sub Shrink(n As Integer)\n ReDim g(1)\n n = 99\nEnd Sub\n"
               "Sub Grow(n As Integer)\n n = n + 10\nEnd Sub\n"
               "Sub Main\n Dim i As Integer\n ReDim g(5)\n g(4) = 1\n g(2) = 7\n i = 2\n"
               " Grow g(i)\n Print g(2)\n Shrink g(4)\n Print UBound(g)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 17 \n 1 \n") << r.describe();
}

// Procedures of another compiled script, declared with BASICLIB.
TEST_F(RunCalls, ProceduresOfAnotherScript) {
  ScriptResult lib;
  // The library is compiled first because the name it returns is written into the Declare lines of
  // the calling script.
  std::string other = compileTo("Sub Hello(n As Integer)\n Print \"hello\"; n\nEnd Sub\n"
                                "Function Twice(n As Integer) As Integer\n Twice = n * 2\nEnd Function\n",
                                nullptr, lib, "other");
  ASSERT_TRUE(lib.compiled) << lib.describe();
  auto r = run("Declare Sub Hello BasicLib \"" + other + "\" (n As Integer)\n"
               "Declare Function Twice BasicLib \"" + other + "\" (n As Integer) As Integer\n"
               "Sub Main\n Hello 3\n Print Twice(4) + 1\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, "hello 3 \n 9 \n") << r.describe();
}

} // namespace
