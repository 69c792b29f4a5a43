// Error builtins run from scripts: ERR, ERL, ERR = n and ERROR$ with the
// texts of the engine, of the error raised, and of the host.
#include <string.h>
#include "rtl_script_cases.h"

namespace {

class RtlErrfn : public RtlScript {};

TEST_F(RtlErrfn, NumbersAndTheirTexts) {
  expectCases({
      {"Print Err; Erl; \"[\"; Error$; \"]\"", " 0  0 []\n"},
      {"Print Error$(53); \"|\"; Error$(11); \"|\"; Error(5); \"|\"; Error$(0); \"|\"",
       "File '%.40s' not found|Division by zero|Invalid procedure call||\n"},
      {"Err = 11\nPrint Err; Error$\nErr = 0\nPrint Err; \"[\"; Error$; \"]\"", " 11 Division by zero\n 0 []\n"},
      {"Print VarType(Error(5)); VarType(Error$(5))", " 8  8 \n"},
      {"Err = -1", "", 5},
  });
}

TEST_F(RtlErrfn, TheErrorBeingHandled) {
  auto r = run(
      "Sub Main\n"
      "On Error GoTo handler\n"
      "Dim a As Integer\n"
      "Print 1 / a\n"
      "Exit Sub\n"
      "handler:\n"
      "Print Err; Erl; Error$\n"
      "Resume Next\n"
      "End Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_EQ(r.output, " 11  4 Division by zero\n") << r.describe();
}

TEST_F(RtlErrfn, AnErrorsOwnTextIsKept) {
  // The text raised with the error (the file's name in it) is what ERROR$
  // gives, with or without the number; ERR = n forgets it.
  auto r = run(
      "Sub Main\n"
      "On Error Resume Next\n"
      "Open \"nofile.txt\" For Input As #1\n"
      "Print Err; Error$\n"
      "Print Error$(Err)\n"
      "Print Error$(Err) = Error$\n"
      "Err = 53\n"
      "Print Error$\n"
      "End Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_EQ(r.output,
            " 53 File 'nofile.txt' not found\nFile 'nofile.txt' not found\n-1 \n"
            "File '%.40s' not found\n")
      << r.describe();
}

int16_t ZORCALLBACK hostText(int16_t number, char *buffer, uint16_t size) {
  if (number != 0 && number != 30000) return 0;
  const char *text = number ? "host's own thirty thousand" : "no error";
  strncpy(buffer, text, size);
  return (int16_t)strlen(text);
}

TEST_F(RtlErrfn, TheHostAnswersForNumbersTheEngineHasNoTextFor) {
  ASSERT_EQ(ZorSetErrorTextCallBack(inst, hostText), 0);
  expectCases({
      {"Print Error$(30000); \"|\"; Error$(0); \"|\"; Error$(11)", "host's own thirty thousand|no error|Division by zero\n"},
      {"Err = 30000\nPrint Error$", "host's own thirty thousand\n"},
  });
}

}  // namespace
