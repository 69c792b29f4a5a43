// The compile errors of assignments, CALL statements, LSET / RSET, the MID
// statement and INPUT targets, with their numbers and lines; and the forms
// that compile (and run) where an error could be expected.
#include "script_testing.h"

namespace {

class CompileAssign : public ScriptTest {};

struct ErrorCase {
  const char *name;
  const char *source;
  int number;  // the first (and only) compile error
  int line;
};

const ErrorCase kErrors[] = {
    {"AssignToConstant", "Const k = 1\nSub Main\n k = 2\nEnd Sub\n", -2411, 3},
    {"AssignToWholeArray", "Sub Main\n Dim a(5) As Integer\n a = 2\nEnd Sub\n", -2375, 3},
    {"LetOfNothing", "Sub Main\n Dim v As Variant\n Let v = Nothing\nEnd Sub\n", -2467, 3},
    {"SetOfParameter", "Sub Foo(p As Variant)\n Set p = Nothing\nEnd Sub\nSub Main\nEnd Sub\n", -2468, 2},
    {"StringIntoInteger", "Sub Main\n Dim i As Integer\n i = \"abc\"\nEnd Sub\n", 13, 3},
    {"NumberIntoString", "Sub Main\n Dim s As String\n s = 1\nEnd Sub\n", 13, 3},
    {"ConstantOverflowFolds", "Sub Main\n Dim i As Integer\n i = 40000\nEnd Sub\n", 6, 3},
    {"ConstantDivisionByZero", "Sub Main\n Dim i As Integer\n i = 1 / 0\nEnd Sub\n", 11, 3},
    {"AssignToSub", "Sub Foo\nEnd Sub\nSub Main\n Foo = 3\nEnd Sub\n", -2435, 4},
    {"AssignToSubWithEmptyParens", "Sub Foo\nEnd Sub\nSub Main\n Foo () = 3\nEnd Sub\n", -2299, 4},
    {"ValueListWithoutProcedure", "Sub Main\n a = 1, 2\nEnd Sub\n", -2299, 2},
    {"LsetOfInteger", "Sub Main\n Dim i As Integer\n LSet i = \"a\"\nEnd Sub\n", -2040, 3},
    {"RsetOfInteger", "Sub Main\n Dim i As Integer\n RSet i = \"a\"\nEnd Sub\n", -2040, 3},
    {"MidOfInteger", "Sub Main\n Dim i As Integer\n Mid(i, 1) = \"a\"\nEnd Sub\n", -2040, 3},
    {"LsetRecordWithString",
     "Type T\n s As String\nEnd Type\nSub Main\n Dim a As T, b As T\n LSet a = b\nEnd Sub\n", -2469, 6},
    {"LsetRecordFromNumber", "Type T\n s As Integer\nEnd Type\nSub Main\n Dim a As T\n LSet a = 5\nEnd Sub\n",
     -2040, 6},
    {"InputIntoConstant", "Const k = 1\nSub Main\n Input k\nEnd Sub\n", -2389, 3},
    {"InputIntoWholeArray", "Sub Main\n Dim a(3) As Integer\n Input a\nEnd Sub\n", -2389, 3},
    {"CallOfUnknownDottedName", "Sub Main\n Call a.b\nEnd Sub\n", -2300, 2},
    {"CallOfUnknownName", "Sub Main\n Foo 1\nEnd Sub\n", -2002, 2},
    {"VariableAsStatement", "Sub Main\n Dim v As Integer\n v\nEnd Sub\n", 5, 3},
    {"TwoArgumentsInStatementParens", "Sub Foo(a, b)\nEnd Sub\nSub Main\n Foo (1, 2)\nEnd Sub\n", -2393, 4},
    {"ParenthesisedArrayArgument",
     "Sub Foo(a)\nEnd Sub\nSub Main\n Dim a(2) As Integer\n Foo (a), 1\nEnd Sub\n", -2453, 5},
};

TEST_F(CompileAssign, Errors) {
  for (const ErrorCase &c : kErrors) {
    SCOPED_TRACE(c.name);
    auto r = run(c.source);
    EXPECT_FALSE(r.compiled) << r.describe();
    ASSERT_EQ(r.reports.size(), 1u) << r.describe();
    EXPECT_EQ(r.reports[0].number, c.number) << r.describe();
    EXPECT_EQ(r.reports[0].line, c.line) << r.describe();
  }
}

TEST_F(CompileAssign, ErrorTexts) {
  auto r = run("Sub Foo\nEnd Sub\nSub Main\n Foo = 3\nEnd Sub\n");
  ASSERT_EQ(r.reports.size(), 1u) << r.describe();
  EXPECT_EQ(r.reports[0].text, "Cannot assign value to function 'Foo'");
  r = run("Sub Main\n Dim arr(5) As Integer\n arr = 2\nEnd Sub\n");
  ASSERT_EQ(r.reports.size(), 1u) << r.describe();
  EXPECT_EQ(r.reports[0].text, "Missing or incorrect subscripts for array 'arr'");
}

// Several bad statements in one module: each is reported on its own line
// and compilation goes on after each.
TEST_F(CompileAssign, CompilationGoesOnAfterAnError) {
  auto r = run("Const k = 1\nSub Main\n k = 2\n Dim i As Integer\n i = \"x\"\n i = 3\n Let k = 4\nEnd Sub\n");
  EXPECT_FALSE(r.compiled);
  ASSERT_EQ(r.reports.size(), 3u) << r.describe();
  EXPECT_EQ(r.reports[0].line, 3);
  EXPECT_EQ(r.reports[1].line, 5);
  EXPECT_EQ(r.reports[2].line, 7);
}

TEST_F(CompileAssign, SetOfNothingCompiles) {
  ScriptResult r;
  EXPECT_NE(compileTo("Sub Main\n Dim v As Variant\n Set v = Nothing\nEnd Sub\n", nullptr, r, "set"), "")
      << r.describe();
}

// Calls written as statements: the parenthesised form passes its argument
// by value, the others by reference; a function called as a statement has
// its result dropped.
TEST_F(CompileAssign, CallStatementForms) {
  auto r = run("Sub Foo(a As Integer)\n a = a + 1\nEnd Sub\n"
               "Sub Two(a, b)\n Print a; b;\nEnd Sub\nSub Nop\nEnd Sub\n"
               "Function F(a As Integer) As Integer\n F = a * 3\nEnd Function\n"
               "Sub Main\n Dim x As Integer\n x = 1\n"
               " Foo (x)\n Print x;\n Foo x\n Print x;\n Call Foo((x))\n Print x;\n Call Foo(x)\n Print x\n"
               " Two (1), 2\n Two 3, 4\n Call Two(5, 6)\n Print\n"
               " F 2\n Call F(3)\n Nop()\n Print \"done\"\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1  2  2  3 \n 1  2  3  4  5  6 \ndone\n") << r.describe();
}

// "Foo (x) = v" calls Foo with the comparison x = v.
TEST_F(CompileAssign, ProcedureWithParenthesisedArgumentAndValue) {
  auto r = run("Sub Foo(x)\n Print x;\nEnd Sub\nSub Bar(x, y)\n Print x; y\nEnd Sub\n"
               "Sub Main\n Foo (2) = 3\n Foo (3) = 3\n Bar (1) = 1, \"more\"\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 0 -1 -1 more\n") << r.describe();
}

}  // namespace

// Assignments that involve objects of a host class.
#include "host_class_testing.h"

namespace {

int32_t ZORCALLBACK assignFrom(void *p, int32_t v) {
  hostclass::putValue(p, v);
  return 0;
}
void ZORCALLBACK assignTo(void *p, int32_t *target) {
  if (target) *target = hostclass::getValue(p);
}

class CompileObjectAssign : public ScriptTest {
protected:
  // A Counter class with the given class flags; with operators, also the
  // assignment methods ".=" (from a Long) and ".REV=" (into a Long).
  zorDataType registerClass(uint16_t flags, bool operators) {
    zorDataType cls = hostclass::registerCounter(inst, "Counter", flags);
    EXPECT_EQ(cls & 0xFFFF, 0x2008u);
    if (operators) {
      static const zorParamDef fromParams[1] = {{"v", 0x81, {}}};
      static const zorParamDef toParams[1] = {{"t", 0x81, {}}};
      zorMethodDef m[] = {
          hostclass::method(".=", (void *)assignFrom, ZORINVOKE_FUNC, 5, hostclass::kMemberConv, fromParams, 1),
          hostclass::method(".REV=", (void *)assignTo, ZORINVOKE_FUNC, 5, hostclass::kMemberConv, toParams, 1),
      };
      uint16_t failed = 0xFFFF;
      EXPECT_EQ(ZorRegisterMethod(inst, cls, 2, m, &failed), 0);
    }
    EXPECT_EQ(ZorRegisterVar(inst, "TheCounter", cls, ZOR_STORAGE_GLOBAL), 0);
    return cls;
  }
  ScriptResult compileOnly(const std::string &body) {
    ScriptResult r;
    compileTo("Sub Main\n" + body + "\nEnd Sub\n", nullptr, r, "objects");
    return r;
  }
};

TEST_F(CompileObjectAssign, SetAndPropertyPuts) {
  registerClass(0x0010, false);
  auto r = compileOnly("Dim c As Counter, d As Counter, v As Variant\n"
                       "Set c = TheCounter\nSet d = c\nc.Value = 5\nSet v = c\nSet c = Nothing\n"
                       "If c Is Nothing Then Set c = d\n"
                       "Dim n As Long\nn = d.Value\nInput c.Value\nDim t As String\nLine Input #1, t");
  EXPECT_TRUE(r.compiled) << r.describe();
}

TEST_F(CompileObjectAssign, LetOfAnObjectWithoutDefaultMember) {
  registerClass(0x0010, false);
  auto r = compileOnly("Dim c As Counter\nSet c = TheCounter\nc = 5");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2486) << r.describe();
}

TEST_F(CompileObjectAssign, OperatorMethodsOfClassesWithoutImplicitDefault) {
  registerClass(0x0010 | 0x0100, true);
  auto r = compileOnly("Dim c As Counter, n As Long\nSet c = TheCounter\nc = 5\nn = c");
  EXPECT_TRUE(r.compiled) << r.describe();
}

TEST_F(CompileObjectAssign, SetOfSomethingThatIsNoObject) {
  registerClass(0x0010, false);
  auto r = compileOnly("Dim c As Counter\nSet c = 5");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2467) << r.describe();
  r = compileOnly("Dim c As Counter, v As Variant\nSet c = v");
  EXPECT_TRUE(r.compiled) << r.describe();
}

TEST_F(CompileObjectAssign, ClassWithoutImplicitDefaultNorAssignmentMethods) {
  registerClass(0x0010 | 0x0100, false);
  auto r = compileOnly("Dim c As Counter\nSet c = TheCounter\nc = 5");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2544) << r.describe();
}

TEST_F(CompileObjectAssign, ClassThatRefusesSet) {
  registerClass(0x0010 | 0x0800, false);
  auto r = compileOnly("Dim c As Counter\nSet c = TheCounter");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2543) << r.describe();
}

}  // namespace

namespace {

// A class that binds the members it does not know at run time.
TEST_F(CompileObjectAssign, LateBoundStoresAndCalls) {
  registerClass(0x0010 | 0x0004, false);
  auto r = compileOnly("Dim c As Counter\nSet c = TheCounter\n"
                       "c.Anything = 5\nc.Other(1).Deep = \"x\"\nSet c.Obj = Nothing\n"
                       "c.DoIt 1, 2\nCall c.DoIt(3)\nc.Run\nInput #1, c.Field, c.Other(2)\n"
                       "LSet c.Text = \"ab\"\nRSet c.Other(1) = \"cd\"\nMid(c.Text, 2) = \"x\"");
  EXPECT_TRUE(r.compiled) << r.describe();
}

}  // namespace

namespace {

std::vector<int> gClassReports;
int16_t ZORCALLBACK onClassReport(int16_t kind, int16_t number, int32_t, const char *, const char *) {
  if (kind != ZOR_COMPILE_WARNING) gClassReports.push_back(number);
  return 0;
}

// In a class module "me" is the object itself and cannot be assigned.
TEST_F(CompileObjectAssign, WritingMeIsRefused) {
  zorDataType cls = registerClass(0x0010, false);
  std::string src = dir + "cls.zbs", out = dir + "cls.zbx";
  FILE *f = fopen(src.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const char *source = "Sub Zap\n Set me = Nothing\nEnd Sub\n";
  fwrite(source, 1, strlen(source), f);
  fclose(f);
  gClassReports.clear();
  EXPECT_NE(ZorCompileClass(inst, src.c_str(), out.c_str(), onClassReport, nullptr, nullptr, nullptr, cls), 0);
  ASSERT_EQ(gClassReports.size(), 1u);
  EXPECT_EQ(gClassReports[0], -2460);
}

}  // namespace

namespace {

// The fields of an application dialog are written through the dialog's
// record calls; a third link on the target is not a field.
TEST_F(CompileAssign, ApplicationDialogTargets) {
  static const zorAppDialogControlDef controls[2] = {{"Title", 4}, {"Count", 0x80}};
  ASSERT_EQ(ZorRegisterAppDialogBox(inst, "Finder", 2, controls, 1), 0);
  // The record calls ("_GetDefaultValues", "_SetValues") are compiled with
  // application dialogs; until then the statement fails visibly.
  auto r = run("Sub Main\n Finder.Title = \"x\"\nEnd Sub\n");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2281) << r.describe();
  r = run("Sub Main\n Finder.Title.More = \"x\"\nEnd Sub\n");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2299) << r.describe();
  // The dialog's name alone as a statement is no dialog call.
  r = run("Sub Main\n Finder\nEnd Sub\n");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2386) << r.describe();
}

}  // namespace
