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

struct Call {
  int kind, number, line;
  std::string text;
};

std::vector<Call> gCalls;

int16_t ZORCALLBACK onError(int16_t kind, int16_t number, int32_t line, const char *, const char *text) {
  gCalls.push_back({kind, number, line, text ? text : ""});
  return 0;
}

bool isPendingRoutine(const Call &c) {
  if (c.number == -2281) return c.text.find("Single mode") == std::string::npos;
  return c.number == -2001 && c.text.find("not built yet") != std::string::npos;
}

class CompileSyntaxTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    gCalls.clear();
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zorsyntax" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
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
      if (i + 1 < lines.size() || finalLineEnd) body += "\r\n";
    }
    std::string path = dir + "src.bas";
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
    gCalls.clear();
    int16_t r = ZorCompile(inst, path.c_str(), (dir + "out.zbx").c_str(), onError, nullptr, nullptr, nullptr);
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
  static const Call *find(int number) {
    for (auto &c : gCalls)
      if (c.number == number) return &c;
    return nullptr;
  }

  zorInstance *inst = nullptr;
  std::string dir;
};

#define SKIP_WITHOUT_PARSER() \
  if (parserPending) GTEST_SKIP() << "the driver does not run the grammar's parser yet"

using Lines = std::vector<std::string>;
using Errors = std::vector<std::string>;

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

TEST_F(CompileSyntaxTest, EndOfFileInsideAProcedure) {
  compile({"Sub Main", "  x = 1"});
  SKIP_WITHOUT_PARSER();
  EXPECT_NE(find(-2304), nullptr);
}

TEST_F(CompileSyntaxTest, NestingBeyondTheParserStackIsOneParsingError) {
  std::string deep = "  x = " + std::string(1600, '(') + "1" + std::string(1600, ')');
  compile({"Sub Main", deep, "End Sub"});
  SKIP_WITHOUT_PARSER();
  std::vector<Call> parsing;
  for (auto &c : gCalls)
    if (c.number == -2001 && !isPendingRoutine(c)) parsing.push_back(c);
  ASSERT_EQ(parsing.size(), 1u);
  EXPECT_EQ(parsing[0].text, "Parsing error: Syntax Error");
  EXPECT_EQ(parsing[0].kind, ZOR_COMPILE_ERROR);
  EXPECT_EQ(parsing[0].line, 2);
}

TEST_F(CompileSyntaxTest, EveryCountedErrorIsVisibleInTheResult) {
  // Until every compile routine is built a compile cannot pass; whatever
  // it reports, the result counts it.
  int16_t r = compile({"Sub Main", "  x = = 1", "End Sub"});
  int errors = 0;
  for (auto &c : gCalls) errors += c.kind == ZOR_COMPILE_ERROR;
  EXPECT_GT(errors, 0);
  EXPECT_EQ(r, errors);
}

} // namespace
