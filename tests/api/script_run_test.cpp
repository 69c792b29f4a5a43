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

TEST_F(ScriptRun, UntrappedRunTimeErrorGivesNumberAndLine) {
  auto r = runMain("Dim a As Integer\nPrint 1\nPrint 1 / a");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_NE(r.runStatus, 0);
  EXPECT_EQ(r.errNumber, 11) << r.describe();
  EXPECT_EQ(r.errLine, 4) << r.describe();
}

} // namespace
