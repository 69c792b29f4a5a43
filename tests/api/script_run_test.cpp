// Whole scripts through the public API: compile, run MAIN, compare the
// output and the errors.
#include "script_testing.h"

namespace {

class ScriptRun : public ScriptTest {};

TEST_F(ScriptRun, PrintsAndLoops) {
  auto r = runMain("Dim i As Integer\nFor i = 1 To 3\n Print i;\nNext i\nPrint \"done\"");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1  2  3 done\n") << r.describe();
}

// Variant values (results of Variant operators, conversions, LIKE) reach
// PRINT through a temporary's address.
TEST_F(ScriptRun, VariantExpressionsPrint) {
  auto r = runMain("Dim v As Variant\n"
                   "Print 1 + v; \"a\" & v; \"abc\" Like \"a*\"; \"abc\" Like \"b?c\"\n"
                   "Print v; Null");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 1 a-1  0 \n#NULL#\n") << r.describe();
}

TEST_F(ScriptRun, LikeFollowsOptionCompare) {
  auto text = run("Option Compare Text\nSub Main\n Print \"ABC\" Like \"a*\"\nEnd Sub\n");
  EXPECT_EQ(text.output, "-1 \n") << text.describe();
  auto binary = run("Sub Main\n Print \"ABC\" Like \"a*\"\nEnd Sub\n");
  EXPECT_EQ(binary.output, " 0 \n") << binary.describe();
}

TEST_F(ScriptRun, UntrappedRunTimeErrorGivesNumberAndLine) {
  auto r = runMain("Dim a As Integer\nPrint 1\nPrint 1 / a");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_NE(r.runStatus, 0);
  EXPECT_EQ(r.errNumber, 11) << r.describe();
  EXPECT_EQ(r.errLine, 4) << r.describe();
}

} // namespace
