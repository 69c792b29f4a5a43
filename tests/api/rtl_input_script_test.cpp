// INPUT and LINE INPUT from the user run from scripts: the answers come from
// the host's user-I/O callback (the fixture's queue of answers).
#include "rtl_script_cases.h"

namespace {

class RtlInput : public RtlScript {
protected:
  // Runs the body with these answers; the output after the prompts is
  // checked by the caller (prompts go to the same output).
  ScriptResult withAnswers(std::initializer_list<const char *> lines, const char *body) {
    answers.clear();
    for (auto *l : lines) answers.push_back(l);
    return runBody(body);
  }
};

TEST_F(RtlInput, FieldsOfOneAnswer) {
  auto r = withAnswers({"7, hello ,#NULL#, 2.5"},
                       "Dim i As Integer\nDim s As String\nDim v As Variant\nDim d As Double\n"
                       "Input i, s, v, d\nPrint \"|\"; i; \"[\"; s; \"]\"; IsNull(v); d");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  // The trailing blanks of an unquoted field are kept.
  EXPECT_NE(r.output.find("| 7 [hello ]-1  2.5 \n"), std::string::npos) << r.describe();
}

TEST_F(RtlInput, MissingFieldsOfAnAnswerAreEmpty) {
  auto r = withAnswers({"5"},
                       "Dim i As Integer\nDim j As Integer\nDim s As String\nDim v As Variant\nDim c As Currency\n"
                       "j = 9\ns = \"x\"\nc = 3\nInput i, j, s, v, c\nPrint \"|\"; i; j; \"[\"; s; \"]\"; IsEmpty(v); c");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_NE(r.output.find("| 5  0 []-1  0 \n"), std::string::npos) << r.describe();
}

TEST_F(RtlInput, NumbersOutOfRange) {
  auto r = withAnswers({"40000"}, "Dim i As Integer\nInput i");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 6) << r.describe();
}

TEST_F(RtlInput, LineInputTakesTheWholeAnswer) {
  auto r = withAnswers({"a, \"b\" ,c", ""},
                       "Dim s As String\nDim t As String\nt = \"x\"\nLine Input s\nLine Input t\n"
                       "Print \"|\"; s; \"|\"; t; \"|\"; Len(t)");
  ASSERT_TRUE(r.compiled) << r.describe();
  // An empty answer is an empty line, not the end of a file.
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_NE(r.output.find("|a, \"b\" ,c|| 0 \n"), std::string::npos) << r.describe();
}

TEST_F(RtlInput, ThePromptGoesToTheUser) {
  auto r = withAnswers({"1"}, "Dim i As Integer\nInput \"How many\", i\nPrint \"|\"; i");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_EQ(r.output.find("How many"), 0u) << r.describe();
  EXPECT_NE(r.output.find("| 1 \n"), std::string::npos) << r.describe();
}

TEST_F(RtlInput, EachStatementAsksAgain) {
  auto r = withAnswers({"1", "2", "three"},
                       "Dim i As Integer\nDim j As Integer\nDim s As String\nInput i\nInput j\nLine Input s\n"
                       "Print \"|\"; i; j; s");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_NE(r.output.find("| 1  2 three\n"), std::string::npos) << r.describe();
}

}  // namespace
