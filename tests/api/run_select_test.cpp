// SELECT CASE end to end: the test value of every kind (constant, Integer,
// Double, String, Variant, an expression), the CASE forms (values, lists,
// ranges, IS comparisons, CASE ELSE) and the compile errors of CASE values.
#include "script_testing.h"

namespace {

// Runs SELECT CASE scripts from a table and checks the text printed by the branch that was taken.
// Each row holds the statements of MAIN and its expected output, so a new form of CASE needs a new
// row and no new code. Compile errors and parenthesised expressions have tests of their own,
// because they look at reports and error numbers or at plain arithmetic.
class RunSelect : public ScriptTest {};

struct SelectCase {
  // Names the row in the failure trace; it has no part in the script.
  const char *name;
  const char *body;    // statements of SUB MAIN
  const char *output;  // PRINT output expected
};

// Many rows loop over the test value and print with a trailing semicolon, so one string records
// the branch of each pass. In the first row 3 gives "odd" and not "mid": it fits both 1, 3 and 2
// To 4, and the earlier CASE wins. The fixed-length row relies on padding: "ab" in a String * 3 is
// compared as "ab ".
const SelectCase kSelects[] = {
    {"IntegerValuesListsRangesAndIs",
     "Dim i As Integer\n"
     "For i = 0 To 7\n"
     " Select Case i\n"
     " Case 0: Print \"zero\";\n"
     " Case 1, 3: Print \"odd\";\n"
     " Case 2 To 4: Print \"mid\";\n"
     " Case Is >= 6: Print \"big\";\n"
     " Case Else: Print \"else\";\n"
     " End Select\n"
     "Next i",
     "zerooddmidoddmidelsebigbig"},
    {"FirstMatchingCaseWins",
     "Select Case 5\nCase 1 To 10: Print \"a\"\nCase 5: Print \"b\"\nEnd Select",
     "a\n"},
    {"ConstantTestValueFolds",
     "Select Case 3\nCase 1: Print 1\nCase 2 To 4: Print \"in\"\nCase Else: Print \"no\"\nEnd Select",
     "in\n"},
    {"NoCaseMatchesWithoutElse",
     "Select Case 9\nCase 1: Print 1\nEnd Select\nPrint \"after\"",
     "after\n"},
    {"StringValuesRangesAndIs",
     "Dim s As String, i As Integer\n"
     "For i = 1 To 4\n"
     " s = Mid$(\"abcd\", i, 1)\n"
     " Select Case s\n"
     " Case \"a\", \"c\": Print \"ac\";\n"
     " Case \"b\" To \"bz\": Print \"b\";\n"
     " Case Is >= \"d\": Print \"d\";\n"
     " End Select\n"
     "Next i",
     "acbacd"},
    {"EmptyStringMatchesEmptyCase",
     "Dim s As String\nSelect Case s\nCase \"x\": Print \"x\"\nCase \"\": Print \"empty\"\nEnd Select",
     "empty\n"},
    {"VariantValueComparesByItsContents",
     "Dim v As Variant, i As Integer\n"
     "For i = 1 To 4\n"
     " v = i\n"
     " Select Case v\n"
     " Case 1: Print \"one\";\n"
     " Case 2 To 3: Print \"mid\";\n"
     " Case Is > 3: Print \"big\";\n"
     " End Select\n"
     "Next i",
     "onemidmidbig"},
    {"VariantHoldingText",
     "Dim v As Variant\nv = \"pear\"\nSelect Case v\nCase \"apple\": Print 1\nCase \"pear\": Print 2\nEnd Select",
     " 2 \n"},
    {"DoubleRangesAndExpressions",
     "Dim d As Double\nd = 2.5\n"
     "Select Case d\nCase 1 To 2: Print \"lo\"\nCase 2 To 3: Print \"hi\"\nEnd Select\n"
     "Select Case d * 2\nCase 5: Print \"five\"\nEnd Select",
     "hi\nfive\n"},
    {"CaseValuesAreExpressions",
     "Dim a As Integer, b As Integer\na = 4: b = 6\n"
     "Select Case a + b\nCase a * 2: Print \"no\"\nCase b + a: Print \"sum\"\nEnd Select",
     "sum\n"},
    {"IsWithEveryComparison",
     "Dim i As Integer\ni = 5\n"
     "Select Case i\nCase Is < 5: Print \"lt\"\nCase Else: Print \"not lt\"\nEnd Select\n"
     "Select Case i\nCase Is <= 5: Print \"le\"\nEnd Select\n"
     "Select Case i\nCase Is <> 5: Print \"ne\"\nCase Is = 5: Print \"eq\"\nEnd Select\n"
     "Select Case i\nCase Is > 4: Print \"gt\"\nEnd Select",
     "not lt\nle\neq\ngt\n"},
    {"FixedLengthStringValue",
     "Dim f As String * 3\nf = \"ab\"\n"
     "Select Case f\nCase \"ab\": Print \"short\"\nCase \"ab \": Print \"padded\"\nEnd Select",
     "padded\n"},
    {"NestedSelectsKeepTheirValues",
     "Dim i As Integer, j As Integer\ni = 1: j = 2\n"
     "Select Case i\nCase 1\n Select Case j\n Case 2: Print \"inner\";\n End Select\n"
     " Select Case i\n Case 1: Print \"outer\"\n End Select\nEnd Select",
     "innerouter\n"},
};

TEST_F(RunSelect, Table) {
  for (const SelectCase &c : kSelects) {
    SCOPED_TRACE(c.name);
    auto r = runMain(c.body);
    // A row that does not compile ends the whole table here, as ASSERT leaves the test function; a
    // wrong output lets the later rows run.
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, c.output) << r.describe();
  }
}

// A CASE value that cannot be converted to the test value's type is one
// "Type mismatch" at compile time (reported once, on the CASE line).
TEST_F(RunSelect, CaseValueOfAnotherTypeIsAMismatch) {
  auto r = runMain("Dim s As String\nSelect Case s\nCase 1: Print 1\nEnd Select");
  EXPECT_FALSE(r.compiled);
  // The size must be settled before reports[0] is read, since an empty list has no first element.
  ASSERT_EQ(r.reports.size(), 1u) << r.describe();
  EXPECT_EQ(r.reports[0].number, 13) << r.describe();
  EXPECT_EQ(r.reports[0].line, 4) << r.describe();
}

TEST_F(RunSelect, ParenthesisedExpressions) {
  // With a = 2 and b = 3: 5 * 4 = 20, 2 * 7 = 14, 3 * 2 = 6, and -(2 - 3) = 1. The outer pair of
  // the third item must not change its value.
  auto r = runMain("Dim a As Integer, b As Integer\na = 2: b = 3\n"
                   "Print (a + b) * 4; 2 * (3 + 4); ((1 + 2) * (3 - 1)); -(a - b)");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.output, " 20  14  6  1 \n") << r.describe();
}

TEST_F(RunSelect, ParenthesisedArrayOrRecordIsRefused) {
  struct {
    const char *decl, *use;
    int number;
  } cases[] = {
      {"Dim a(3) As Integer", "Print (a) + 1", -2453},
      {"Dim r As Pt", "Print (r) + 1", -2360},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.use);
    // Both cases share the Type block, although the array case has no use for it; just the
    // declaration and the Print differ. A lone name in parentheses is still an expression, and a
    // whole array or record cannot be one.
    auto r = run(std::string("Type Pt\n x As Integer\nEnd Type\nSub Main\n") + c.decl + "\n" + c.use +
                 "\nEnd Sub\n");
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.firstError(), c.number) << r.describe();
  }
}

}  // namespace
