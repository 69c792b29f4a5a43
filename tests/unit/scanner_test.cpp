// The scanner of the compile object: source text in, tokens with their
// values and the errors in between, in order.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "datatype.h"
#include "instance.h"
#include "intl.h"
#include "keywords.h"
#include "parser.h"
#include "tokens.h"

namespace {

// The callback is a plain function without a pointer to the test, so events are collected in a
// global. dump() copies the entries added since its last scan ahead of the token's name, which
// puts an error before the token returned by the same call. SetUp empties it for each test.
std::vector<std::string> gEvents;

int16_t ZORCALLBACK recordError(int16_t kind, int16_t number, int32_t line, const char *file,
                                const char *text) {
  (void)file;
  (void)text;
  (void)line;
  // Warnings and errors differ in the letter alone, and the number keeps its sign, as in "E-2091".
  // File, text and line are ignored, so the expected strings do not depend on them.
  gEvents.push_back((kind == ZOR_COMPILE_WARNING ? "W" : "E") + std::to_string(number));
  return 0;
}

// Named tokens come from ZOR_TOKEN_LIST, expanded once into a map on the first call, so a token
// added to the list gets its name here without further work. A code missing from the map is shown
// as a quoted character, for example '='.
std::string tokenName(int t) {
  static std::map<int, std::string> names = [] {
    std::map<int, std::string> m;
#define ZOR_TEST_NAME_(name, number) m[number] = #name;
    ZOR_TOKEN_LIST(ZOR_TEST_NAME_)
#undef ZOR_TEST_NAME_
    return m;
  }();
  auto it = names.find(t);
  if (it != names.end()) return it->second;
  return std::string("'") + (char)t + "'";
}

// The leading letter makes the type part of the expectation: 32767 must give I32767 and 32768
// L32768. %g keeps six digits, so 2147483648 shows as D2.14748e+09. Currency prints its stored
// integer in ten-thousandths, so 2.5@ is C25000.
std::string constantText(const zorLiteralValue &c) {
  char buf[64];
  switch (c.type) {
  case ZOR_DT_INTEGER: snprintf(buf, sizeof buf, "I%d", c.i); break;
  case ZOR_DT_LONG: snprintf(buf, sizeof buf, "L%ld", (long)c.l); break;
  case ZOR_DT_SINGLE: snprintf(buf, sizeof buf, "S%g", (double)c.f); break;
  case ZOR_DT_DOUBLE: snprintf(buf, sizeof buf, "D%g", c.d); break;
  case ZOR_DT_CURRENCY: snprintf(buf, sizeof buf, "C%lld", (long long)c.c); break;
  case ZOR_DT_DATE: snprintf(buf, sizeof buf, "T%g", c.d); break;
  default: snprintf(buf, sizeof buf, "?%u", (unsigned)c.type); break;
  }
  return buf;
}

// Each test gets its own instance and a temporary directory named after the process, so test
// programs running at the same time do not share files. write() notes the paths it creates, and
// TearDown deletes those files before it removes the directory, which has to be empty for that.
class ScannerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // GetTempPathA returns a path that already ends in a backslash, so the name can be appended
    // directly.
    dir = std::string(tmp) + "zorscan" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    gEvents.clear();
  }
  void TearDown() override {
    for (auto &f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(dir.c_str());
    ZorTerminate(inst);
  }

  std::string write(const std::string &name, const std::string &body) {
    std::string path = dir + name;
    // Binary mode keeps CR, LF and Ctrl-Z exactly as given; text mode would change the line ends
    // that the token table checks.
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
    // Writing the same name again replaces the file but adds its path once more. The second delete
    // in TearDown then fails without consequence.
    files.push_back(path);
    return path;
  }

  // Every token of the source, with values and the errors in between, up
  // to the end of input (or the abandon of the compile, shown as "ABORT n").
  std::string dump(const std::string &body, uint32_t flags = 0) {
    // Every call rewrites main.bas, so a source passed to dump() cannot include a file of that
    // name.
    std::string path = write("main.bas", body);
    inst->flags = flags;
    zorParser *p = new zorParser(inst);
    // The parser is driven directly here, without ZorCompile, so the compiling state and the
    // callback are set by hand before the source is opened.
    p->compiling = 1;
    p->errorCallback = (void *)recordError;
    std::string out;
    size_t before = 0;
    // An error that stops the compile leaves the parser as a zorCompileAbort exception, which is
    // turned into text here so that a test can compare it like any other output.
    try {
      bool opened = p->openSource(path.c_str()) == 0;
      if (!opened) out = "OPEN FAILED";
      // The limit ends the loop if the scanner should fail to reach its end token 0, so a fault
      // shows as a wrong string instead of a hang.
      for (int n = 0; opened && n < 100000; ++n) {
        before = gEvents.size();
        int t = p->scanToken();
        // Done before the check for the end token, so errors reported while reaching the end are
        // shown too.
        for (size_t i = before; i < gEvents.size(); ++i) out += gEvents[i] + " ";
        if (t == 0) break;
        out += tokenName(t);
        if (t == ZOR_TOK_IDENTIFIER) {
          out += "(" + std::string(p->name);
          // The type is added when the name carried a suffix: x% gives x:128 and a! gives a:130.
          if (p->suffixType) out += ":" + std::to_string(p->suffixType);
          out += ")";
        } else if (t == ZOR_TOK_CONSTANT) {
          out += "(" + constantText(p->constant) + ")";
        } else if (t == ZOR_TOK_STRING_LITERAL) {
          // The length comes from the parser, so the text is not cut at a zero byte.
          out += "(" + std::string(p->literal, (size_t)p->literalLength) + ")";
        } else if (t == ZOR_TOK_LABEL) {
          out += "(" + std::string(p->text) + ")";
        } else if (t > 256 && p->dollarSuffix) {
          out += "$";
        }
        out += " ";
      }
    } catch (const zorCompileAbort &a) {
      // The exception skipped the copy inside the loop. before still marks the count taken ahead
      // of the failed scan, so its errors are added here without repeating earlier ones.
      for (size_t i = before; i < gEvents.size(); ++i) out += gEvents[i] + " ";
      out += "ABORT " + std::to_string(a.result);
    }
    lastErrorCount = p->errorCount;
    delete p;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  zorInstance *inst = nullptr;
  std::string dir;
  std::vector<std::string> files;
  uint32_t lastErrorCount = 0;
};

// tokens is the complete output expected from dump(), errors included, so an extra or a missing
// token fails the row.
struct Case {
  const char *source;
  const char *tokens;
};

// The end of the main source is the end-of-file marker, then the end.
const Case kCases[] = {
    {"", "END_OF_FILE"},
    {"x = 1\r\n", "IDENTIFIER(x) '=' CONSTANT(I1) NEWLINE END_OF_FILE"},
    // Line ends: CR, LF and CR LF each give one line end; CR CR gives two.
    {"a\rb\nc\r\nd\r\re", "IDENTIFIER(a) NEWLINE IDENTIFIER(b) NEWLINE IDENTIFIER(c) NEWLINE "
                          "IDENTIFIER(d) NEWLINE NEWLINE IDENTIFIER(e) END_OF_FILE"},
    // Ctrl-Z ends the main source.
    {"a\x1a" "b c", "IDENTIFIER(a) END_OF_FILE"},
    {"Remark = 1", "IDENTIFIER(Remark) '=' CONSTANT(I1) END_OF_FILE"},
    {"REM a comment\nRem\n", "REM NEWLINE REM NEWLINE END_OF_FILE"},
    {"x ' comment\n", "IDENTIFIER(x) NEWLINE END_OF_FILE"},
    // A last line without its line end keeps the end-of-file marker.
    {"x ' comment", "IDENTIFIER(x) END_OF_FILE"},
    {"REM last", "REM END_OF_FILE"},
    {"a _ ' last", "IDENTIFIER(a) END_OF_FILE"},
    {"s = \"open", "IDENTIFIER(s) '=' E-2377 STRING_LITERAL(open) END_OF_FILE"},
    {"[abc", "E-2091 IDENTIFIER(abc) END_OF_FILE"},
    {"a _\n b", "IDENTIFIER(a) IDENTIFIER(b) END_OF_FILE"},
    {"a _ ' why\r\n b", "IDENTIFIER(a) IDENTIFIER(b) END_OF_FILE"},
    {"1_", "CONSTANT(I1) E-2091 END_OF_FILE"},
    {"32767 32768 2147483647 2147483648",
     "CONSTANT(I32767) CONSTANT(L32768) CONSTANT(L2147483647) CONSTANT(D2.14748e+09) END_OF_FILE"},
    {"00001 123456 000032768", "CONSTANT(I1) CONSTANT(L123456) CONSTANT(L32768) END_OF_FILE"},
    {"32768% 12& 99999999999&", "E-2000 CONSTANT(I0) CONSTANT(L12) E-2000 CONSTANT(L0) END_OF_FILE"},
    {"&HFFFF &H10000 &O177777 &O200000 &HFFFFFFFFF",
     "CONSTANT(I-1) CONSTANT(L65536) CONSTANT(I-1) CONSTANT(L65536) E-2000 CONSTANT(L0) END_OF_FILE"},
    {"&HFFFF& &H12345% &O7% a & b", "CONSTANT(L65535) E-2000 CONSTANT(I0) CONSTANT(I7) "
                                  "IDENTIFIER(a) '&' IDENTIFIER(b) END_OF_FILE"},
    {"1.5! 1D3 1@ 5. .25 1e400 2.5@", "CONSTANT(S1.5) CONSTANT(D1000) CONSTANT(C10000) "
                                      "CONSTANT(D5) CONSTANT(D0.25) E6 CONSTANT(D0) "
                                      "CONSTANT(C25000) END_OF_FILE"},
    {"1E", "CONSTANT(I1) IDENTIFIER(E) END_OF_FILE"},
    {"1e40!", "E6 CONSTANT(S0) END_OF_FILE"},
    {"a <= b >= c <> d >< e := f", "IDENTIFIER(a) LE IDENTIFIER(b) GE IDENTIFIER(c) NE "
                                   "IDENTIFIER(d) NE IDENTIFIER(e) NAMED_ASSIGN IDENTIFIER(f) "
                                   "END_OF_FILE"},
    {"DATE$ Print$ gosub", "DATE$ E-2350 PRINT$ E-2350 GOSUB END_OF_FILE"},
    {"Return x%", "E-2350 GOSUB IDENTIFIER(x:128) END_OF_FILE"},
    {"abcdefghijabcdefghijabcdefghijabcdefghijk",
     "E-2200 IDENTIFIER(abcdefghijabcdefghijabcdefghijabcdefghij) END_OF_FILE"},
    {"a.Print", "IDENTIFIER(a) MEMBER_DOT IDENTIFIER(Print) END_OF_FILE"},
    {"a.b.End", "IDENTIFIER(a) MEMBER_DOT IDENTIFIER(b) MEMBER_DOT END END_OF_FILE"},
    {"a .b", "IDENTIFIER(a) '.' IDENTIFIER(b) END_OF_FILE"},
    {"a!b", "IDENTIFIER(a) '!' IDENTIFIER(b) END_OF_FILE"},
    {"a! = 1", "IDENTIFIER(a:130) '=' CONSTANT(I1) END_OF_FILE"},
    {"f(1).x", "IDENTIFIER(f) '(' CONSTANT(I1) ')' MEMBER_DOT IDENTIFIER(x) END_OF_FILE"},
    {"[my name].x [end]", "IDENTIFIER(my name) MEMBER_DOT IDENTIFIER(x) IDENTIFIER(end) END_OF_FILE"},
    {"top:\nPrint: x", "LABEL(top) ':' NEWLINE PRINT ':' IDENTIFIER(x) END_OF_FILE"},
    {" top:", "IDENTIFIER(top) ':' END_OF_FILE"},
    {"Mid:", "MID ':' END_OF_FILE"},
    {"s = \"a\"\"b\"", "IDENTIFIER(s) '=' STRING_LITERAL(a\"b) END_OF_FILE"},
    {"\"abc\nx", "E-2377 STRING_LITERAL(abc) NEWLINE IDENTIFIER(x) END_OF_FILE"},
    {"'$cstrings\n\"\\x41\\101\\n\" \"\\q\\\"\" \"\\xZ\"",
     "NEWLINE STRING_LITERAL(AA\n) STRING_LITERAL(q\") E-2242 STRING_LITERAL(Z) END_OF_FILE"},
    {"'$cstrings\n\"\\777\"", "NEWLINE E-2242 STRING_LITERAL(\xff) END_OF_FILE"},
    {"'$cstrings\n'$nocstrings save\n\"\\n\"\n'$cstrings restore\n\"\\t\"",
     "NEWLINE NEWLINE STRING_LITERAL(\\n) NEWLINE NEWLINE STRING_LITERAL(\t) END_OF_FILE"},
    {"'$cstrings restore\n'$nocstrings restore\n'$bogus\n'$cstrings x y",
     "E-2510 NEWLINE E-2090 NEWLINE E-2090 NEWLINE E-2090 END_OF_FILE"},
    {"' $include: 'nothing.bas'\nx", "NEWLINE IDENTIFIER(x) END_OF_FILE"},
    {"'$option: xx\n'$option:  ym\n", "E-2090 NEWLINE E-2090 NEWLINE END_OF_FILE"},
    {"'$option: ym\nx = #95/1/2#\n'$option: restore\ny = #1/2/95#",
     "NEWLINE IDENTIFIER(x) '=' CONSTANT(T34701) NEWLINE NEWLINE IDENTIFIER(y) '=' "
     "CONSTANT(T34701) END_OF_FILE"},
    {"x ? y", "IDENTIFIER(x) E-2091 IDENTIFIER(y) END_OF_FILE"},
    {"' caf\xe9\nx", "E-2091 NEWLINE IDENTIFIER(x) END_OF_FILE"},
    {"s = \"caf\xe9\"", "IDENTIFIER(s) '=' STRING_LITERAL(caf\xe9) END_OF_FILE"},
    {"Text Base Button Emit", "IDENTIFIER(Text) IDENTIFIER(Base) IDENTIFIER(Button) "
                              "IDENTIFIER(Emit) END_OF_FILE"},
    {"Print #1, x", "PRINT '#' CONSTANT(I1) ',' IDENTIFIER(x) END_OF_FILE"},
    {"x = #1/2/95#", "IDENTIFIER(x) '=' CONSTANT(T34701) END_OF_FILE"},
};

// The rows share one instance, but dump() makes a new parser for each. Metacommand state must
// therefore not pass from row to row: several rows switch '$cstrings on and leave it on, yet a
// later row that begins with a restore expects -2510.
TEST_F(ScannerTest, TokenTable) {
  for (const Case &c : kCases) {
    gEvents.clear();
    EXPECT_EQ(dump(c.source), c.tokens) << "source: " << c.source;
  }
}

// The flag makes "a .b" a member access; without it, the same source gives a plain '.' in the
// token table. This holds across a line continuation too, and looking past the blank must not lose
// the '=' of "a = b".
TEST_F(ScannerTest, BlankBeforeDotWithInstanceFlag) {
  EXPECT_EQ(dump("a .b", ZOR_IF_BLANK_BEFORE_DOT),
            "IDENTIFIER(a) MEMBER_DOT IDENTIFIER(b) END_OF_FILE");
  EXPECT_EQ(dump("a _\n  .b\n", ZOR_IF_BLANK_BEFORE_DOT),
            "IDENTIFIER(a) MEMBER_DOT IDENTIFIER(b) NEWLINE END_OF_FILE");
  EXPECT_EQ(dump("a = b\n", ZOR_IF_BLANK_BEFORE_DOT),
            "IDENTIFIER(a) '=' IDENTIFIER(b) NEWLINE END_OF_FILE");
}

// Uses a parser of its own because the mode changes between tokens. Caption is a keyword once the
// dialog group is enabled. In end-only mode End is still recognized, while Dim comes back as an
// identifier with its spelling kept in name.
TEST_F(ScannerTest, KeywordGroupsAndEndOnlyMode) {
  std::string path = write("kw.bas", "Caption Base End Dim");
  zorParser p(inst);
  ASSERT_EQ(p.openSource(path.c_str()), 0);
  p.enableKeywordGroups(ZOR_KWG_DIALOG);
  EXPECT_EQ(p.scanToken(), ZOR_TOK_CAPTION);
  EXPECT_EQ(p.scanToken(), ZOR_TOK_IDENTIFIER);  // BASE needs the OPTION group
  EXPECT_EQ(p.setEndOnlyMode(1), 0);
  EXPECT_EQ(p.scanToken(), ZOR_TOK_END);
  EXPECT_EQ(p.scanToken(), ZOR_TOK_IDENTIFIER);
  EXPECT_STREQ(p.name, "Dim");
  // The lookup ignores case and still knows WEND although end-only mode is on. REM is not a
  // keyword for it, in line with its absence from the reserved word table.
  EXPECT_TRUE(p.isKeyword("wEnD"));
  EXPECT_FALSE(p.isKeyword("rem"));
}

// The text "syntax error" is matched without regard to case and produces no event. Another message
// is reported as -2001 and counted.
TEST_F(ScannerTest, ParserMessagesOtherThanSyntaxErrorBecomeParsingErrors) {
  zorParser p(inst);
  p.errorCallback = (void *)recordError;
  p.reportError("syntax ERROR");
  EXPECT_TRUE(gEvents.empty());
  p.reportError("Parser stack overflow");
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0], "E-2001");
  EXPECT_EQ(p.errorCount, 1u);
}

// A null pointer and an empty text both leave the defaults. For -w the last valid value wins and
// -w2 is ignored. The -Z letters set every option byte alike: -ZI gives 10, -ZRS 13 and -ZA 15.
// Unknown text is skipped, and -O is found even without a blank before it, as in "x-Zq-O".
TEST_F(ScannerTest, OptionString) {
  struct {
    const char *options;
    int warningLevel, keep, optimize;
  } cases[] = {
      {nullptr, 0, 8, 0},      {"", 0, 8, 0},         {"-w1", 1, 8, 0},
      {"-w2", 0, 8, 0},        {"-w", 0, 8, 0},       {"-w0 -w1", 1, 8, 0},
      {"-ZA", 0, 15, 0},       {"-ZRS", 0, 13, 0},    {"-ZI -O", 0, 10, 0 + 1},
      {"x-Zq-O", 0, 8, 1},     {"-Q -w1", 1, 8, 0},   {"-ZRA", 0, 15, 0},
  };
  for (auto &c : cases) {
    zorParser p(inst);
    p.parseOptions(c.options);
    EXPECT_EQ(p.warningLevel, c.warningLevel) << (c.options ? c.options : "(null)");
    for (uint8_t b : p.optionBytes) EXPECT_EQ(b, c.keep) << (c.options ? c.options : "(null)");
    EXPECT_EQ(p.optimize, c.optimize) << (c.options ? c.options : "(null)");
  }
}

TEST_F(ScannerTest, OutOfMemoryAbandonsWhateverTheCallbackAnswers) {
  zorParser p(inst);
  p.compiling = 1;
  p.errorCallback = (void *)recordError;
  // Stays 0 if nothing is thrown, so a raiseError that merely returned would fail the check below.
  int16_t result = 0;
  try {
    p.raiseError(7, 0);
  } catch (const zorCompileAbort &a) {
    result = a.result;
  }
  EXPECT_EQ(result, 7);
  // Warnings are reported, not counted, and report -2433 to the caller.
  EXPECT_EQ(p.compileError(-9002, "v"), -2433);
  // The count of 1 belongs to error 7; the warning reached the callback but did not add to it.
  EXPECT_EQ(p.errorCount, 1u);
  EXPECT_EQ(gEvents.back(), "W-9002");
}

TEST_F(ScannerTest, ReservedWordTableIsComplete) {
  EXPECT_EQ(ZOR_RESERVED_WORD_COUNT, 149);
  // Strictly ascending byte order also rules out duplicate words.
  for (int i = 1; i < ZOR_RESERVED_WORD_COUNT; ++i)
    EXPECT_LT(strcmp(zorReservedWords[i - 1].word, zorReservedWords[i].word), 0);
  // Several words can share a token: PushButton gives BUTTON and return gives GOSUB. The lookup
  // ignores case, one word may belong to two groups, and the metacommand name includes its colon.
  EXPECT_EQ(findReservedWord(inst, "PushButton")->token, ZOR_TOK_BUTTON);
  EXPECT_EQ(findReservedWord(inst, "return")->token, ZOR_TOK_GOSUB);
  EXPECT_EQ(findReservedWord(inst, "text")->groups, ZOR_KWG_DIALOG | ZOR_KWG_OPTION);
  EXPECT_EQ(findMetacommand(inst, "INCLUDE:")->token, ZOR_META_INCLUDE);
  // REM is missing from the table although the scanner does return a REM token, so it has to be
  // recognized elsewhere.
  EXPECT_EQ(findReservedWord(inst, "rem"), nullptr);
}

TEST_F(ScannerTest, IncludeFileReadsInPlaceWithItsOwnLines) {
  // The included file has no line end after "b", yet a single NEWLINE separates it from "y". Its
  // end gives no END_OF_FILE either; that marker belongs to the main source.
  write("inc1.bas", "a\nb");
  std::string main = "x\n'$include: 'inc1.bas'\ny";
  // Names are searched along the source path.
  ZorSetSourcePath(inst, dir.c_str());
  EXPECT_EQ(dump(main), "IDENTIFIER(x) NEWLINE IDENTIFIER(a) NEWLINE IDENTIFIER(b) NEWLINE "
                        "IDENTIFIER(y) END_OF_FILE");
  // Unquoted name: the compile stops with 64.
  EXPECT_EQ(dump("'$include: inc1.bas\n"), "E64 ABORT 64");
  // Double quotes and a missing colon are accepted: the name is read, and the compile stops with
  // 53 because the file does not exist, not with 64.
  EXPECT_EQ(dump("'$include \"missing.bas\"\n"), "E53 ABORT 53");
}

TEST_F(ScannerTest, NinthNestedIncludeStopsTheCompile) {
  ZorSetSourcePath(inst, dir.c_str());
  // File n1 includes n2 and so on, and n10 is not written. Stopping with -2240 and not 53 shows
  // that the nesting limit acts before that missing file is looked for.
  for (int i = 1; i <= 9; ++i)
    write("n" + std::to_string(i) + ".bas", "'$include: 'n" + std::to_string(i + 1) + ".bas'\n");
  EXPECT_EQ(dump("'$include: 'n1.bas'\n"), "E-2240 ABORT -2240");
}

TEST_F(ScannerTest, DateOrderOptionLastsOnlyForTheCompile) {
  zorIntlSettings *intl = zorIntl();
  // The settings are shared beyond this parser, so the values found here are what must be back in
  // place at the end.
  int32_t m = intl->monthBeforeDay, y = intl->yearFirst;
  ZorSetSourcePath(inst, dir.c_str());
  std::string path = write("order.bas", "'$option: dy\nx = #1/2/95#");
  zorParser *p = new zorParser(inst);
  ASSERT_EQ(p->openSource(path.c_str()), 0);
  EXPECT_EQ(p->scanToken(), ZOR_TOK_NEWLINE);
  // The order changes as soon as the metacommand line has been scanned, in time for the date on
  // the next line.
  EXPECT_EQ(intl->monthBeforeDay, 0);
  // These two scans step over "x" and "=". The date then reads as day 1 of month 2: 34731, which
  // is 30 days after the 34701 that the same digits give with the month first.
  p->scanToken();
  p->scanToken();
  EXPECT_EQ(p->scanToken(), ZOR_TOK_CONSTANT);
  EXPECT_EQ(p->constant.d, 34731.0);  // 1 February 1995
  delete p;
  // A whole compile restores the order it found.
  EXPECT_EQ(ZorCompile(inst, path.c_str(), (dir + "order.zbx").c_str(), nullptr, nullptr, nullptr,
                       nullptr) != 0, true);
  // The compile is expected to fail, so the order must be restored on that path as well. Since it
  // restores what it found, the parser deleted above must have put back the original order too.
  EXPECT_EQ(intl->monthBeforeDay, m);
  EXPECT_EQ(intl->yearFirst, y);
}

TEST_F(ScannerTest, CstringsSavesDoNotOutliveTheCompile) {
  // Each of the 40 compiles saves once and does not restore. If the saves were kept from one
  // compile to the next they would pile up on the stack, and the later ones would fail.
  std::string path = write("save.bas", "'$cstrings save\n");
  // A module of only a metacommand line compiles.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(ZorCompile(inst, path.c_str(), (dir + "save.zbx").c_str(), recordError, nullptr,
                         nullptr, nullptr), 0);
  gEvents.clear();
  // A further compile starts with an empty save stack: no -2512.
  EXPECT_EQ(dump("'$cstrings save\n"), "NEWLINE END_OF_FILE");
}

TEST_F(ScannerTest, LongTokensAndLinesAreReportedNotOverrun) {
  // The token is too long for the scanner and then for a name, which gives both errors in that
  // order. Comparing the first 13 characters leaves open how the rest of the text is divided.
  std::string longName(5000, 'a');
  std::string out = dump(longName + " = 1");
  EXPECT_EQ(out.substr(0, 13), "E-2001 E-2200");
  std::string longString = "\"" + std::string(3000, 'b') + "\"";
  out = dump(longString);
  EXPECT_EQ(out.substr(0, 6), "E-2392");
  // A comment has no such limit: 200000 characters pass without an error, and the next line is
  // scanned normally.
  std::string longComment = "' " + std::string(200000, 'c') + "\nx";
  EXPECT_EQ(dump(longComment), "NEWLINE IDENTIFIER(x) END_OF_FILE");
  // Unfinished constructs that read far ahead give back no more than fits.
  out = dump("[" + std::string(100000, 'd'));
  // Two such errors in a row would mean that text given back to the input had overrun again.
  EXPECT_EQ(out.find("E-2001 E-2001"), std::string::npos);
  // Text after the blanks means that the underscore does not continue the line. It is reported as
  // -2091, and "b" is still found after the long run of blanks.
  EXPECT_EQ(dump("a _" + std::string(100000, ' ') + "b"), "IDENTIFIER(a) E-2091 IDENTIFIER(b) END_OF_FILE");
  EXPECT_EQ(dump("a." + std::string(100000, ' ') + "b", ZOR_IF_BLANK_BEFORE_DOT),
            "IDENTIFIER(a) '.' IDENTIFIER(b) END_OF_FILE");
}

TEST_F(ScannerTest, RandomBytesNeverCrashTheScanner) {
  // The fixed seed makes the bytes the same on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::string junk(10 * 1024 * 1024, 0);
  for (char &ch : junk) ch = (char)(rng() & 0xFF);
  // No Ctrl-Z, so the whole text is scanned.
  for (char &ch : junk)
    if (ch == 26) ch = ' ';
  std::string path = write("junk.bas", junk);
  zorParser *p = new zorParser(inst);
  p->compiling = 1;
  ASSERT_EQ(p->openSource(path.c_str()), 0);
  long tokens = 0;
  bool ended = false;
  // The limit is almost twice the 10485760 bytes of input, enough if the scanner keeps moving
  // forward. ended tells a real end of input from a loop that ran into the limit.
  for (long n = 0; n < 20000000; ++n) {
    int t = p->scanToken();
    if (t == 0) {
      ended = true;
      break;
    }
    ++tokens;
  }
  EXPECT_TRUE(ended);
  // The lower bounds show that the scanner worked through the text and reported errors on the way,
  // and did not give up near the start.
  EXPECT_GT(tokens, 100000);
  EXPECT_GT(p->errorCount, 0u);
  delete p;
}

}  // namespace
