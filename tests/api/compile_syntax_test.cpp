// Syntax errors as a host sees them through ZorCompile: each error
// production reports its own message with the line, the parse goes on with
// the next line, and nesting beyond the parser's stack ends the compile with
// one "Parsing error".
//
// Compile routines that are not built yet report -2281 "error -> [routine]"
// or -2001 "Parsing error: routine is not built yet"; those reports are left
// out of the comparisons here (they never hide a syntax message), so each
// case checks exactly the syntax-level errors.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"

namespace {

// Each test writes a source to a temporary file, compiles it and judges the reports that onError()
// collected. The fixture and the callback share one global list, gCalls, which compile() empties
// before it calls ZorCompile, so a second compile discards the first one's reports. Tests that
// depend on the parser call compile() first, then SKIP_WITHOUT_PARSER(), and only then read the
// list through syntaxErrors(), find() or a loop of their own.
struct Call {
  int kind, number, line;
  std::string text;
};

std::vector<Call> gCalls;

// Only stores the report; the filtering happens later, when a test reads the list. A null text is
// kept as an empty string, because building a std::string from a null pointer is undefined and the
// later text searches need a real string.
int16_t ZORCALLBACK onError(int16_t kind, int16_t number, int32_t line, const char *, const char *text) {
  gCalls.push_back({kind, number, line, text ? text : ""});
  return 0;
}

// Number alone does not decide, since both numbers also carry real errors. A -2281 is pending
// unless its text has "Single mode", and a -2001 is pending only if its text has one of the two
// phrases below. So -2001 "Parsing error: Syntax Error" is not pending and stays in the
// comparisons.
bool isPendingRoutine(const Call &c) {
  if (c.number == -2281) return c.text.find("Single mode") == std::string::npos;
  // A long pending text may be cut before its "not built yet".
  return c.number == -2001 && (c.text.find("not built yet") != std::string::npos ||
                               c.text.find(": emitMemberPathValue:") != std::string::npos);
}

class CompileSyntaxTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed assertion here returns from SetUp(), and GoogleTest then leaves out the test body,
    // so no test compiles with a null instance.
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    gCalls.clear();
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // GetTempPathA returns a path that ends in a backslash, so the name is appended directly. The
    // process id keeps test programs that run at the same time out of each other's files.
    dir = std::string(tmp) + "zorsyntax" + std::to_string(GetCurrentProcessId()) + "\\";
    // The result is not checked, so a directory that already exists is simply used again.
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  // The files go first because RemoveDirectoryA removes only an empty directory. A compile that
  // wrote no out.zbx just makes its delete fail, which is ignored.
  void TearDown() override {
    DeleteFileA((dir + "src.bas").c_str());
    DeleteFileA((dir + "out.zbx").c_str());
    RemoveDirectoryA(dir.c_str());
    ZorTerminate(inst);
  }
  // Compiles `body` (lines joined with CR LF); returns the compile's result.
  int16_t compile(const std::vector<std::string> &lines, bool finalLineEnd = true) {
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i) {
      body += lines[i];
      // With finalLineEnd false the last line gets no CR LF, which lets a test control the file to
      // the byte: {"\x1a"} gives a file of one byte, and an empty list gives a file of zero bytes.
      if (i + 1 < lines.size() || finalLineEnd) body += "\r\n";
    }
    std::string path = dir + "src.bas";
    // Binary mode matters: in text mode the Windows runtime would turn each "\n" into "\r\n", and
    // the lines would end in "\r\r\n".
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
    // Without this, the reports of an earlier compile in the same test would be counted again, for
    // example from one case to the next in the table test.
    gCalls.clear();
    int16_t r = ZorCompile(inst, path.c_str(), (dir + "out.zbx").c_str(), onError, nullptr, nullptr, nullptr);
    // The flag is only ever set here, not reset, so once seen it holds for the rest of the test.
    // GoogleTest builds a new fixture object for each test, which starts it at false again.
    for (auto &c : gCalls)
      if (c.text.find("zorParseModule is not built yet") != std::string::npos) parserPending = true;
    return r;
  }
  // The driver's parse step is still its pending stand-in: nothing here can
  // be checked yet.
  bool parserPending = false;
  // The reported errors other than those of pending routines: "number@line".
  static std::vector<std::string> syntaxErrors() {
    std::vector<std::string> out;
    for (auto &c : gCalls)
      if (!isPendingRoutine(c)) out.push_back(std::to_string(c.number) + "@" + std::to_string(c.line));
    return out;
  }
  // Returns the first report with this number, pending ones included, or null if there is none.
  // The pointer leads into gCalls and is no longer valid after the next compile().
  static const Call *find(int number) {
    for (auto &c : gCalls)
      if (c.number == number) return &c;
    return nullptr;
  }

  zorInstance *inst = nullptr;
  std::string dir;
};

// This has to be a macro: GTEST_SKIP() returns from the function it stands in, so inside a helper
// it would leave the helper and the test would run on. Use it after compile(), which is what sets
// parserPending.
#define SKIP_WITHOUT_PARSER() \
  if (parserPending) GTEST_SKIP() << "the driver does not run the grammar's parser yet"

using Lines = std::vector<std::string>;
using Errors = std::vector<std::string>;

// Covers two files: one holding just the byte 0x1A (Ctrl+Z), then one that is completely empty.
// Neither may give a syntax error.
TEST_F(CompileSyntaxTest, ASourceOfOnlyTheEndOfFileMarkerIsAccepted) {
  compile({"\x1a"}, false);
  SKIP_WITHOUT_PARSER();
  EXPECT_EQ(syntaxErrors(), Errors{});
  compile({}, false);
  EXPECT_EQ(syntaxErrors(), Errors{});
}

TEST_F(CompileSyntaxTest, ErrorProductionsReportTheirMessageAtTheirLine) {
  struct Case {
    const char *what;
    Lines source;
    Errors expected;
  } cases[] = {
      {"statement at module level", {"Dim a", "x = 1", "Dim b"}, {"-2107@2"}},
      {"bad statement, next line fine", {"Sub Main", "  x = = 1", "  y = 2", "End Sub"}, {"-2393@2"}},
      {"END of the other kind", {"Sub Main", "End Function"}, {"-2346@2"}},
      {"OPTION BASE 2", {"Option Base 2"}, {"-2362@1"}},
      {"second OPTION EXPLICIT", {"Option Explicit", "Option Explicit"}, {"-2427@2"}},
      {"second OPTION COMPARE", {"Option Compare Text", "Option Compare Binary"}, {"-2427@2"}},
      {"bad OPTION date order", {"Option \"date:xx\""}, {"-2426@1"}},
      {"DEFtype letters", {"DefInt A-C, X", "DefInt AB"}, {"-2403@2"}},
      {"CONST suffix and AS type", {"Const x% As Long = 1"}, {"-2424@1"}},
      {"CONST AS STRING * n", {"Const s As String * 5 = \"a\""}, {"-2424@1"}},
      {"USING", {"Using \"x\""}, {"-2102@1"}},
      {"BASICLIB with ALIAS", {"Declare Sub s BasicLib \"lib\" Alias \"e\""}, {"-2105@1"}},
      {"ELSE without IF", {"Sub Main", "Else", "End Sub"}, {"-2297@2"}},
      {"LOOP without DO", {"Sub Main", "Loop", "End Sub"}, {"-2307@2"}},
      {"WEND without WHILE", {"Sub Main", "Wend", "End Sub"}, {"-2294@2"}},
      {"ON ERROR GOTO 1", {"Sub Main", "On Error Goto 1", "End Sub"}, {"-2100@2"}},
      {"RESUME 5", {"Sub Main", "Resume 5", "End Sub"}, {"-2415@2"}},
      {"TYPE member without AS", {"Type T", "  a", "  b As Integer", "End Type"}, {"-2287@2"}},
      {"unknown dialog control", {"Sub Main", "Begin Dialog D 10, 10", "  Foo 1, 2", "End Dialog", "End Sub"},
       {"-2255@3"}},
  };
  // A mismatch is recorded with the case's label and the loop goes on, so one run shows all
  // failing cases. The skip, in contrast, leaves the whole test.
  for (auto &c : cases) {
    compile(c.source);
    SKIP_WITHOUT_PARSER();
    EXPECT_EQ(syntaxErrors(), c.expected) << c.what;
  }
}

TEST_F(CompileSyntaxTest, ReservedWordsAsTypeMembersAndKeywordGroups) {
  // END-only mode: Print and Date are members; End followed by AS is a
  // member named "end". Dialog and OPTION words are words only there.
  compile({"Type T", "  Print As Integer", "  Date As String", "  End As Integer", "End Type",
           "Option Compare Text", "Dim Caption, Base", "Sub Main",
           "Begin Dialog D 10, 10, 100, 50, \"t\", .DlgFn", "  Text 1, 2, 3, 4, \"x\", .f",
           "  OptionGroup .g", "  PushButton 1, 2, 3, 4, \"go\"", "End Dialog", "End Sub"});
  SKIP_WITHOUT_PARSER();
  EXPECT_EQ(syntaxErrors(), Errors{});
}

// The messages of the grammar's own error productions.
bool isSyntaxMessage(const Call &c) {
  // This works the other way round from isPendingRoutine(): it accepts only the listed numbers and
  // ignores the rest. A new syntax message has to be added here, or EveryStatementFormParses will
  // not notice it.
  static const int numbers[] = {-2100, -2102, -2103, -2105, -2107, -2116, -2250, -2252, -2253, -2254, -2255,
                                -2283, -2284, -2285, -2286, -2287, -2288, -2289, -2290, -2292, -2293, -2294,
                                -2297, -2298, -2299, -2300, -2301, -2302, -2303, -2304, -2306, -2307, -2308,
                                -2309, -2310, -2311, -2312, -2313, -2346, -2350, -2362, -2370, -2371, -2385,
                                -2388, -2389, -2390, -2393, -2403, -2408, -2415, -2424, -2426, -2427, -2475,
                                -2511};
  for (int n : numbers)
    if (c.number == n) return true;
  // The mirror image of the -2281 test in isPendingRoutine(), so a report with this number is
  // either pending or a syntax message, never both. The two conditions must change together.
  if (c.number == -2281) return c.text.find("Single mode") != std::string::npos;
  return c.number == -2001 && !isPendingRoutine(c);
}

TEST_F(CompileSyntaxTest, EveryStatementFormParses) {
  compile({
      "Option Explicit",
      "Const Pi = 3, Big As Long = 100000",
      "Global g As Integer",
      "Dim a(1 To 10, 5) As String * 8, v, o As Object, n As New Thing",
      "DefStr S-T",
      "Declare Function Ext Lib \"k32\" Alias \"Ext\" (ByVal x As Long, s As Any) As Long",
      "Declare Sub Other BasicLib \"lib\" (Optional ByRef v As Variant)",
      "Type Rec",
      "  x As Integer",
      "  s As String * 4",
      "End Type",
      "Static Private Function F(a As Integer, ParamArray rest()) As Integer",
      "  F = a * 2 + -a ^ 2 Mod 3 \\ 1",
      "End Function",
      "Sub Main()",
      "  Dim i As Integer, r As Rec, d As Date",
      "  Static st As Double",
      "  Const k = 1",
      "start:",
      "  i = 1: r.x = 2",
      "  Let i = F(i) & \"x\"",
      "  Set o = Nothing",
      "  LSet r.s = \"ab\"",
      "  Mid(r.s, 1, 2) = \"cd\"",
      "  Err = 0: Date = \"1/1/95\": Time = \"10:00\"",
      "  Call Other(1)",
      "  Other , v:=2",
      "  If i = 1 Then i = 2 Else i = 3",
      "  If TypeOf o Is Thing Then",
      "    i = 4",
      "  ElseIf i > 2 And Not i < 1 Then",
      "  Else",
      "  End If",
      "  Select Case i",
      "    Case 1, 3 To 5, Is > 10",
      "      i = 0",
      "    Case Else",
      "  End Select",
      "  For i = 1 To 10 Step 2",
      "    If i = 5 Then Exit For",
      "  Next i",
      "  Do While i > 0: i = i - 1: Loop",
      "  Do",
      "  Loop Until i = 0",
      "  While i < 3: i = i + 1: Wend",
      "  With r",
      "    .x = .x + 1",
      "  End With",
      "  On i Goto start, done",
      "  On Error Goto done",
      "  On Local Error Resume Next",
      "  Print #1, i; Tab(5); \"a\", Spc(2)",
      "  Print",
      "  Write #1, i, \"b\"",
      "  Line Input #1, v",
      "  Input \"prompt\", i, v",
      "  Open \"f.txt\" For Binary Access Read Write Lock Write As #1 Len = 128",
      "  Get #1, , r",
      "  Put #1, 5, r",
      "  Lock #1, 1 To 5",
      "  Unlock 1",
      "  Seek #1, 10",
      "  Width #1, 80",
      "  Name \"a\" As \"b\"",
      "  Close #1, 2",
      "  Close",
      "  ReDim Preserve a(20) As String",
      "  Erase a",
      "  i = InStr(\"abc\", \"b\") + StrComp(\"a\", \"b\", 1) + UBound(a, 1) + Len(r) + Abs(-1)",
      "  v = Mid$(\"abc\", 2) & String(3, \"x\") & CStr(CInt(1.5)) & CVar(Null) & Input(1, #1)",
      "  v = o Is Nothing Or i Like \"a*\" Xor i Eqv i Imp i",
      "  Assert i = 0",
      "  Error 5",
      "  Stop",
      "  Resume Next",
      "done:",
      "  Exit Sub",
      "End Sub",
  });
  SKIP_WITHOUT_PARSER();
  // Only syntax messages are collected, so reports with other numbers do not fail this test. The
  // text is added to number and line so that a failure explains itself.
  std::vector<std::string> found;
  for (auto &c : gCalls)
    if (isSyntaxMessage(c)) found.push_back(std::to_string(c.number) + "@" + std::to_string(c.line) + " " + c.text);
  EXPECT_EQ(found, std::vector<std::string>{});
}

// The procedure is never closed. The test only asks that -2304 is among the reports; it does not
// fix its line or rule out others.
TEST_F(CompileSyntaxTest, EndOfFileInsideAProcedure) {
  compile({"Sub Main", "  x = 1"});
  SKIP_WITHOUT_PARSER();
  EXPECT_NE(find(-2304), nullptr);
}

TEST_F(CompileSyntaxTest, NestingBeyondTheParserStackIsOneParsingError) {
  // The brackets balance, so depth is the only thing wrong with the expression. All 1600 opening
  // ones come before the first closing one, which makes the parser hold them all at once.
  std::string deep = "  x = " + std::string(1600, '(') + "1" + std::string(1600, ')');
  compile({"Sub Main", deep, "End Sub"});
  SKIP_WITHOUT_PARSER();
  std::vector<Call> parsing;
  // Pending routines use -2001 too, so they must be filtered out before counting.
  for (auto &c : gCalls)
    if (c.number == -2001 && !isPendingRoutine(c)) parsing.push_back(c);
  // Fatal on purpose: the checks below read parsing[0], which does not exist if the list is empty.
  ASSERT_EQ(parsing.size(), 1u);
  EXPECT_EQ(parsing[0].text, "Parsing error: Syntax Error");
  EXPECT_EQ(parsing[0].kind, ZOR_COMPILE_ERROR);
  EXPECT_EQ(parsing[0].line, 2);
}

// Needs no SKIP_WITHOUT_PARSER(), because it compares the result with the raw list, pending
// reports included, and not with particular messages.
TEST_F(CompileSyntaxTest, EveryCountedErrorIsVisibleInTheResult) {
  // Until every compile routine is built a compile cannot pass; whatever
  // it reports, the result counts it.
  int16_t r = compile({"Sub Main", "  x = = 1", "End Sub"});
  int errors = 0;
  // The comparison adds 1 for a report of kind ZOR_COMPILE_ERROR and 0 for another kind, so
  // reports of other kinds must not raise the result.
  for (auto &c : gCalls) errors += c.kind == ZOR_COMPILE_ERROR;
  EXPECT_GT(errors, 0);
  EXPECT_EQ(r, errors);
}

} // namespace
