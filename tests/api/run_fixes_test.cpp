// Scripts around fixed-length Strings, reserved words in declarations and
// object results of host-class methods, and host-class members called by
// several modules of one instance.
#include "counter_script_testing.h"

namespace {

class RunFixes : public ScriptTest {};

// Fresh storage is zero-filled and the typed-data pass leaves fixed-length
// Strings alone, so before the first store they hold NUL bytes of their
// full length (locals, module data, globals, record fields, array
// elements, and elements of an erased static array); a store pads with
// blanks.
TEST_F(RunFixes, FreshFixedLengthStringsHoldZeroBytes) {
  auto r = run("Type Rec\n n As Integer\n s As String * 3\nEnd Type\n"
               "Dim m As String * 4\nGlobal g As String * 2\n"
               "Sub Show(x As String)\n Dim i As Integer\n Print Len(x);\n"
               " For i = 1 To Len(x)\n  Print Asc(Mid$(x, i, 1));\n Next i\n Print\nEnd Sub\n"
               "Sub Main\n Dim f As String * 5\n Dim r As Rec\n Dim a(1 To 2) As String * 2\n"
               " Show f\n Show m\n Show g\n Show r.s\n Show a(2)\n"
               " f = \"ab\"\n a(2) = \"xyz\"\n Print \"[\" & f & \"][\" & a(2) & \"]\"\n"
               " Erase a\n Show a(2)\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 5  0  0  0  0  0 \n 4  0  0  0  0 \n 2  0  0 \n 3  0  0  0 \n 2  0  0 \n"
                      "[ab   ][xy]\n 2  0  0 \n")
      << r.describe();
}

// A reserved word where a declaration wants a variable name: the message
// names the word.
TEST_F(RunFixes, ReservedWordAsVariableNameIsNamed) {
  struct Case {
    const char *source;
    const char *text;
  } cases[] = {
      {"Dim Shared As Integer\nSub Main\nEnd Sub\n", "Invalid redefinition of 'Shared'"},
      {"Global Shared As Long\nSub Main\nEnd Sub\n", "Invalid redefinition of 'Shared'"},
      {"Sub Main\n Dim x As Integer, Print As Integer\nEnd Sub\n", "Invalid redefinition of 'Print'"},
      {"Sub Main\n Dim Integer As Long\nEnd Sub\n", "Invalid redefinition of 'Integer'"},
      {"Dim abc As Long\nSub Main\n Static Next\nEnd Sub\n", "Invalid redefinition of 'Next'"},
      {"Dim 5 As Integer\nSub Main\nEnd Sub\n", "Invalid redefinition of '5'"},
  };
  for (const Case &c : cases) {
    auto r = run(c.source);
    EXPECT_FALSE(r.compiled) << c.source;
    ASSERT_FALSE(r.reports.empty()) << c.source;
    EXPECT_EQ(r.reports[0].number, -2408) << c.source << r.describe();
    EXPECT_EQ(r.reports[0].text, c.text) << c.source << r.describe();
  }
}

class RunFixesClasses : public CounterScriptTest {};

// A method returning an object, called with empty parentheses in a Set and
// as a statement of its own.
TEST_F(RunFixesClasses, ObjectMethodWithEmptyParentheses) {
  expectBalanced("Sub Main\n Dim a As Counter, b As Counter\n Set a = New Counter\n a.Value = 6\n"
                 " Set b = a.Twin()\n b.Add 1\n a.Twin\n a.Twin()\n"
                 " Print a.Value; b.Value; a.Twin().Value\nEnd Sub\n",
                 " 6  7  6 \n");
  EXPECT_EQ(objects.made, 5);
}

// The same object results in other places that want the object itself:
// a Variant, an argument, IS, and a script function called as a statement.
TEST_F(RunFixesClasses, ObjectResultsWhereTheObjectIsWanted) {
  expectBalanced("Sub Show(x As Counter)\n Print x.Value;\nEnd Sub\n"
                 "Function Make(n As Long) As Counter\n Dim c As Counter\n Set c = New Counter\n c.Value = n\n"
                 " Set Make = c\nEnd Function\n"
                 "Sub Main\n Dim a As Counter, c As Counter, v As Variant\n Set a = New Counter\n a.Value = 2\n"
                 " Set v = a.Twin()\n Show a.Twin()\n Show a.Twin\n Print a.Twin() Is Nothing;\n"
                 " Make 3\n Make(4)\n Call Make(5)\n Set c = v\n Print c.Value\nEnd Sub\n",
                 " 2  2  0  2 \n");
  EXPECT_EQ(objects.made, 8);
}

// Chains through method results written with and without parentheses. A
// leading-dot reference inside WITH repeats the WITH designator, so each one
// calls Twin again.
TEST_F(RunFixesClasses, ChainsThroughObjectResults) {
  expectBalanced("Sub Main\n Dim a As Counter, n As Long\n Set a = New Counter\n a.Value = 1\n"
                 " n = a.Twin().Twin.Add(2)\n a.Add(5)\n a.Twin().Add 1\n"
                 " With a.Twin()\n  .Add 10\n  Print .Value;\n End With\n"
                 " Print n; a.Value(); a.Twin().Twin().Value\nEnd Sub\n",
                 " 6  3  6  6 \n");
  EXPECT_EQ(objects.made, 8);
}

// Each module numbers the host methods it calls in a call table of its own:
// a second script calling the same members in the same instance gets its
// own entries (a number left over from the first compile would name the
// wrong entry, or none).
TEST_F(RunFixesClasses, SecondModuleCallsTheSameMembers) {
  const char *scripts[] = {
      "Sub Main\n Dim a As Counter\n Set a = New Counter\n a.Value = 1\n Print a.Twin.Add(2)\nEnd Sub\n",
      "Sub Main\n Dim a As Counter\n Set a = New Counter\n a.Add 4\n a.Value = a.Value * 10\n"
      " Print a.Value; a.Twin().Value\nEnd Sub\n",
      "Sub Main\n Dim a As Counter\n Set a = New Counter\n Print a.Twin().Add(7)\nEnd Sub\n"};
  const char *outputs[] = {" 3 \n", " 40  40 \n", " 7 \n"};
  for (int i = 0; i < 3; ++i) {
    auto r = run(scripts[i]);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << i << r.describe();
    EXPECT_EQ(r.output, outputs[i]) << i << r.describe();
  }
  EXPECT_TRUE(objects.balanced()) << objects.describe();
  EXPECT_EQ(objects.made, 6);
}

}  // namespace
