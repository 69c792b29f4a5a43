// The peephole optimiser ("-O") as a host sees it: the procedure code of the
// written module holds the shorter instructions, every displacement still
// lands on an instruction, and scripts print the same with and without it.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>
#include "module_code_testing.h"
#include "script_testing.h"
#include "zor.h"

namespace {

// The opcode names of each statement (split at STATEMENT_W, which is not
// listed).
std::vector<std::vector<std::string>> statements(const std::string &code) {
  std::vector<std::vector<std::string>> s;
  for (const Instr &i : decode(code)) {
    if (nameOf(i.op) == "STATEMENT_W") {
      s.emplace_back();
      continue;
    }
    if (s.empty()) s.emplace_back();
    s.back().push_back(nameOf(i.op));
  }
  return s;
}

std::string join(const std::vector<std::string> &v) {
  std::string s;
  for (auto &x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// Every displacement of the code (jumps, FOR loop exits and returns, ON GOTO
// tables, ON ERROR handlers and RESUME targets) must land on the start of an
// instruction or on the code's end; each target is listed with the
// instruction that holds it.
struct Target {
  std::string from;
  size_t at, target;
};
std::vector<Target> displacements(const std::string &code) {
  std::vector<Target> out;
  for (const Instr &i : decode(code)) {
    const Op &op = opTable().at(i.op);
    size_t p = i.at + 2;
    if (op.operands == "J") {
      for (size_t q = p + 2; q + 2 <= i.at + i.length; q += 2)
        out.push_back({op.name, i.at, q + 2 + (int16_t)u16(code, q)});
      continue;
    }
    for (size_t t = 0; t + 1 < op.operands.size(); t += 3) {
      char w = op.operands[t], k = op.operands[t + 1];
      size_t width = (w == 'w' || w == 's') ? 2 : (w == 'd') ? 4 : (w == 'q') ? 8 : 1;
      uint16_t v = u16(code, p);
      bool disp = k == 'D' || (k == 'H' && (v < 0x7FF9 || v > 0x7FFF)) || (k == 'Q' && v != 0xFFFF);
      if (disp && width == 2) out.push_back({op.name, i.at, p + 2 + (int16_t)v});
      p += width;
    }
  }
  return out;
}

void expectTargetsOnInstructions(const std::string &code) {
  std::vector<size_t> starts;
  for (const Instr &i : decode(code)) starts.push_back(i.at);
  starts.push_back(code.size());
  for (const Target &t : displacements(code)) {
    bool ok = false;
    for (size_t s : starts) ok |= s == t.target;
    EXPECT_TRUE(ok) << t.from << " at " << t.at << " lands at " << t.target
                    << ", inside an instruction";
  }
}

// Where the one instruction `name` of the code is, and where the
// displacement of the one instruction `from` lands.
size_t offsetAfter(const std::string &code, const std::string &name) {
  for (const Instr &i : decode(code))
    if (nameOf(i.op) == name) return i.at + i.length;
  ADD_FAILURE() << "no " << name;
  return 0;
}
size_t targetOf(const std::string &code, const std::string &from) {
  for (const Target &t : displacements(code))
    if (t.from == from) return t.target;
  ADD_FAILURE() << "no displacement in " << from;
  return 0;
}

// The folder of this source file's checkout (examples/ and tests/scripts/).
std::string sourceRoot() {
  std::string f = __FILE__;
  for (char &c : f)
    if (c == '\\') c = '/';
  size_t p = f.rfind("/tests/api/");
  return p == std::string::npos ? std::string() : f.substr(0, p);
}

std::vector<std::string> basFiles(const std::string &folder) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "/*.bas").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(folder + "/" + fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

// The compile error of a routine that is not built yet.
constexpr int kPendingRoutine = -2281;

class Optimize : public ScriptTest {
protected:
  // MAIN's code compiled with the options ("" when it did not compile).
  std::string mainCode(const std::string &source, const char *options, ScriptResult *result = nullptr) {
    ScriptResult r;
    std::string module = compileTo(source, options, r, options && *options ? "opt" : "plain");
    if (result) *result = r;
    if (module.empty()) return "";
    return procedureCode(readAll(module), "Main");
  }
  // Skips the test while a routine the source needs is still pending.
  bool pending(const ScriptResult &r) {
    for (auto &rep : r.reports)
      if (rep.number == kPendingRoutine) return true;
    return false;
  }
};

std::string sub(const std::string &body) { return "Sub Main\n" + body + "\nEnd Sub\n"; }

TEST_F(Optimize, ForStartPlusOneBecomesIncrement) {
  std::string src = sub(
      "Dim i As Integer, n As Integer\n"
      "For i = n + 1 To 5\n"
      "  Print i\n"
      "Next i");
  std::string plain = mainCode(src, nullptr), opt = mainCode(src, "-O");
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(opt.empty());
  auto ps = statements(plain), os = statements(opt);
  ASSERT_EQ(ps.size(), os.size());
  // Statement 1 is the FOR (statement 0 is the DIM).
  EXPECT_NE(join(ps[1]).find("PUSH_LOC2_W PUSHI_1 ADD_I"), std::string::npos) << join(ps[1]);
  EXPECT_NE(join(os[1]).find("PUSH_LOC2_W INC_I"), std::string::npos) << join(os[1]);
  EXPECT_EQ(join(os[1]).find("ADD_I"), std::string::npos) << join(os[1]);
  EXPECT_EQ(opt.size() + 2, plain.size());
  // The loop's offsets were taken after the rewrite.
  for (const std::string *code : {&plain, &opt}) {
    expectTargetsOnInstructions(*code);
    EXPECT_EQ(targetOf(*code, "FOR_ENTER_I"), offsetAfter(*code, "FOR_NEXT_I"));
    EXPECT_EQ(targetOf(*code, "FOR_NEXT_I"), offsetAfter(*code, "FOR_ENTER_I"));
  }
  // It runs its five trips; with a start past the limit, none.
  auto r = run(src, "-O");
  EXPECT_EQ(r.output, " 1 \n 2 \n 3 \n 4 \n 5 \n") << r.describe();
  r = run(sub("Dim i As Integer, n As Integer\nn = 5\nFor i = n + 1 To 5\n  Print i\nNext i\nPrint \"end\"; i"), "-O");
  EXPECT_EQ(r.output, "end 6 \n") << r.describe();
}

TEST_F(Optimize, WithoutTheOptionNothingIsRewritten) {
  std::string src = sub("Dim i As Integer, n As Integer\nFor i = n + 1 To n + 1 Step 1\nNext");
  std::string plain = mainCode(src, nullptr), other = mainCode(src, "-w1");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain, other);
  for (auto &s : statements(plain)) EXPECT_EQ(join(s).find("INC_I"), std::string::npos);
}

TEST_F(Optimize, AssignmentOfOneStoresThroughTheSlot) {
  std::string src = sub("Dim x As Integer\nx% = 1");
  ScriptResult r;
  std::string plain = mainCode(src, nullptr, &r);
  if (pending(r)) GTEST_SKIP() << "assignment is not built yet";
  std::string opt = mainCode(src, "-O");
  ASSERT_FALSE(plain.empty()) << r.describe();
  ASSERT_FALSE(opt.empty());
  auto ps = statements(plain), os = statements(opt);
  ASSERT_GE(ps.size(), 2u);
  ASSERT_EQ(ps.size(), os.size());
  EXPECT_EQ(join(ps[1]), "PUSHI_1 PUSHA_LOC_W STORE2");
  EXPECT_EQ(join(os[1]), "PUSHI_1 STORE_LOC2");
  // The slot is the one PUSHA_LOC_W named.
  auto pi = decode(plain), oi = decode(opt);
  uint16_t slot = 0, optSlot = 1;
  for (auto &i : pi)
    if (nameOf(i.op) == "PUSHA_LOC_W") slot = u16(plain, i.at + 2);
  for (auto &i : oi)
    if (nameOf(i.op) == "STORE_LOC2") optSlot = u16(opt, i.at + 2);
  EXPECT_EQ(slot, optSlot);
}

TEST_F(Optimize, IncrementAndLongStores) {
  struct Case {
    const char *body, *plain, *optimised;  // the second statement's opcodes
  } cases[] = {
      {"Dim x As Integer\nx% = x% + 1", "PUSH_LOC2_W PUSHI_1 ADD_I PUSHA_LOC_W STORE2",
       "PUSH_LOC2_W INC_I STORE_LOC2"},
      {"Dim y As Long\ny& = 100000", "PUSHI4 PUSHA_LOC_W STORE4", "PUSHI4 STORE_LOC4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    ScriptResult r;
    std::string plain = mainCode(sub(c.body), nullptr, &r);
    if (pending(r)) GTEST_SKIP() << "assignment is not built yet";
    std::string opt = mainCode(sub(c.body), "-O");
    ASSERT_FALSE(plain.empty()) << r.describe();
    ASSERT_FALSE(opt.empty());
    auto ps = statements(plain), os = statements(opt);
    ASSERT_GE(ps.size(), 2u);
    EXPECT_EQ(join(ps[1]), c.plain);
    EXPECT_EQ(join(os[1]), c.optimised);
  }
}

// The FOR statement below is STATEMENT_W, PUSHA_LOC_W, CLEARA, PUSHA_LOC_W,
// PUSH_LOC2_W (18 bytes), k times "+ 1" (4 bytes each, 2 once rewritten),
// the limit and the step (2 bytes each), then FOR_ENTER_I, which comes after
// the optimiser's run: rewritten, the statement holds 22 + 2k bytes.
TEST_F(Optimize, RewriteLongerThanTheOutputAreaKeepsTheCode) {
  auto source = [](int k) {
    std::string start = "n";
    for (int i = 0; i < k; ++i) start += " + 1";
    return sub("Dim i As Integer, n As Integer\nFor i = " + start + " To 9\n  Print i;\nNext i");
  };
  auto count = [](const std::string &code, const char *name) {
    int c = 0;
    for (auto &i : decode(code)) c += nameOf(i.op) == name;
    return c;
  };
  // 39: 100 bytes, fits exactly.
  std::string fits = mainCode(source(39), "-O");
  ASSERT_FALSE(fits.empty());
  EXPECT_EQ(count(fits, "INC_I"), 39);
  EXPECT_EQ(count(fits, "ADD_I"), 0);
  expectTargetsOnInstructions(fits);
  // 40: 102 bytes, the statement stays as it was.
  std::string plain = mainCode(source(40), nullptr), kept = mainCode(source(40), "-O");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(count(kept, "INC_I"), 0);
  EXPECT_EQ(count(kept, "ADD_I"), 40);
  EXPECT_EQ(kept, plain);
  // Both still run (start 39 / 40, limit 9: zero trips).
  for (int k : {39, 40}) {
    auto r = run(source(k), "-O");
    EXPECT_EQ(r.output, "") << r.describe();
  }
}

TEST_F(Optimize, SingleLineIfJumpsPastTheRewrittenCode) {
  const char *bodies[] = {
      "Dim n As Integer\nIf n = 0 Then Print n + 1\nPrint \"after\"",
      "Dim n As Integer\nIf n = 1 Then Print n + 1 Else Print n + 1 + 1\nPrint \"after\"",
      "Dim n As Integer\nIf n = 0 Then Print n + 1 Else Print n + 1 + 1\nPrint \"after\"",
  };
  for (const char *b : bodies) {
    SCOPED_TRACE(b);
    std::string opt = mainCode(sub(b), "-O");
    ASSERT_FALSE(opt.empty());
    expectTargetsOnInstructions(opt);
    auto plainRun = run(sub(b)), optRun = run(sub(b), "-O");
    EXPECT_TRUE(optRun.compiled) << optRun.describe();
    EXPECT_EQ(optRun.output, plainRun.output);
    EXPECT_EQ(optRun.errNumber, 0) << optRun.describe();
  }
  // With an assignment in the THEN part.
  std::string src = sub("Dim x As Integer\nx% = 2\nIf x% = 2 Then x% = 1\nPrint x%\n"
                        "If x% = 2 Then x% = x% + 1 Else x% = x% + 1 + 1\nPrint x%");
  ScriptResult r;
  std::string opt = mainCode(src, "-O", &r);
  if (pending(r)) GTEST_SKIP() << "assignment is not built yet";
  ASSERT_FALSE(opt.empty()) << r.describe();
  expectTargetsOnInstructions(opt);
  auto optRun = run(src, "-O");
  EXPECT_EQ(optRun.output, " 1 \n 3 \n") << optRun.describe();
}

TEST_F(Optimize, OnGotoSelectorRewrittenBeforeTheTable) {
  std::string src = sub(
      "Dim n As Integer\n"
      "On n + 1 Goto one, two\n"
      "Print \"none\"\n"
      "Goto done\n"
      "one:\n"
      "Print \"one\"\n"
      "Goto done\n"
      "two:\n"
      "Print \"two\"\n"
      "done:");
  std::string opt = mainCode(src, "-O"), plain = mainCode(src, nullptr);
  ASSERT_FALSE(opt.empty());
  auto os = statements(opt);
  ASSERT_GE(os.size(), 2u);
  EXPECT_EQ(join(os[1]), "PUSH_LOC2_W INC_I ON_GOTO");
  expectTargetsOnInstructions(opt);
  auto plainRun = run(src), optRun = run(src, "-O");
  EXPECT_EQ(plainRun.output, "one\n") << plainRun.describe();
  EXPECT_EQ(optRun.output, plainRun.output) << optRun.describe();
}

// ---- the same output with and without -O ---------------------------------------------

const char *const kCorpus[] = {
    // FOR loops whose start, limit and step add 1; zero-trip loops.
    "Sub Main\n Dim i As Integer, n As Integer, j As Long\n For n = 3 To 3\n Next n\n"
    " For i = n + 1 To 6\n  Print \"A\"; i;\n Next i\n Print\n"
    " For i = n + 1 To 3\n  Print \"never\"; i\n Next i\n"
    " For i = 1 To n + 1 Step 1 + 1\n  Print i;\n Next\n Print\n"
    " For j = n + 1 To n + 1\n  Print \"once\"; j\n Next j\n"
    " For i = n + 1 + 1 To n Step -1\n  Print i;\n Next i\n Print\nEnd Sub\n",
    // Nested loops with EXIT FOR and arithmetic in the body.
    "Sub Main\n Dim i As Integer, k As Integer\n For i = 0 + 1 To 3\n"
    "  For k = i + 1 To 5\n   If k = i + 1 + 1 Then Exit For\n   Print i; k + 1\n  Next k\n"
    " Next i\n Print \"end\"\nEnd Sub\n",
    // Single-line and block IF, ELSEIF, ELSE with additions.
    "Sub Main\n Dim i As Integer\n For i = 0 To 4\n"
    "  If i + 1 = 2 Then Print \"two\" Else Print i + 1\n"
    "  If i = 0 Then\n   Print \"zero\"; i + 1\n  ElseIf i + 1 = 3 Then\n   Print \"three\"\n"
    "  Else\n   Print \"other\"; i + 1 + 1\n  End If\n Next\nEnd Sub\n",
    // DO and WHILE loops driven by FOR variables.
    "Sub Main\n Dim i As Integer\n For i = 1 To 3\n  Do While i + 1 > 10\n   Print \"never\"\n  Loop\n"
    "  Do\n   Print i + 1;\n   Exit Do\n  Loop\n  While i + 1 < 0\n  Wend\n Next\n Print\nEnd Sub\n",
    // ON GOTO with computed selectors, GOTO forward and back.
    "Sub Main\n Dim i As Integer\n For i = 0 To 3\n  On i + 1 Goto a, b, c\n  Print \"none\"\n  Goto nxt\n"
    "a:\n  Print \"a\"; i + 1\n  Goto nxt\nb:\n  Print \"b\"\n  Goto nxt\nc:\n  Print \"c\"\nnxt:\n Next\nEnd Sub\n",
    // SELECT CASE over additions.
    "Sub Main\n Dim i As Integer\n For i = 0 To 3\n  Select Case i + 1\n   Case 1\n    Print \"one\"\n"
    "   Case 2, 3\n    Print \"two or three\"; i + 1\n   Case Else\n    Print \"else\"\n  End Select\n"
    " Next\nEnd Sub\n",
    // ON ERROR and RESUME inside single-line IFs after rewritten statements.
    "Sub Main\n Dim x As Integer\n If x = 0 Then x = x + 1: On Error Goto handler\n Error 5\n"
    " Print \"not here\"\n Exit Sub\nhandler:\n Print \"handled\"; x\n"
    " If x = 1 Then x = x + 1: Resume done\n Print \"not here either\"\ndone:\n Print \"done\"; x\nEnd Sub\n",
    // Assignments.
    "Sub Main\n Dim x As Integer, y As Long, i As Integer\n x = 1\n y = 1\n For i = 1 To 3\n"
    "  x = x + 1\n  y = y + 1 + 1\n  If x = 3 Then x = x + 1\n Next\n Print x; y\n"
    " For i = x + 1 To 3\n  Print \"never\"\n Next\n Print i\nEnd Sub\n",
};

TEST_F(Optimize, ScriptsPrintTheSameWithAndWithoutIt) {
  std::vector<std::string> sources(std::begin(kCorpus), std::end(kCorpus));
  const size_t own = sources.size();
  std::string root = sourceRoot();
  int files = 0;
  for (const char *folder : {"/examples", "/tests/scripts"})
    for (const std::string &f : basFiles(root + folder)) {
      sources.push_back(readAll(f));
      ++files;
    }
  EXPECT_GT(files, 0) << "no scripts found under " << root;
  int compared = 0;
  for (size_t n = 0; n < sources.size(); ++n) {
    const std::string &src = sources[n];
    SCOPED_TRACE(src);
    auto plain = run(src);
    if (pending(plain)) continue;
    if (n < own) {
      // The corpus's own scripts run to their end and print something.
      EXPECT_TRUE(plain.compiled) << plain.describe();
      EXPECT_EQ(plain.errNumber, 0) << plain.describe();
      EXPECT_FALSE(plain.output.empty()) << plain.describe();
    }
    auto opt = run(src, "-O");
    EXPECT_EQ(opt.compiled, plain.compiled) << opt.describe();
    EXPECT_EQ(opt.output, plain.output) << opt.describe();
    EXPECT_EQ(opt.errNumber, plain.errNumber);
    EXPECT_EQ(opt.errLine, plain.errLine);
    EXPECT_EQ(opt.reports.size(), plain.reports.size());
    ++compared;
    if (!plain.compiled) continue;
    std::string o = mainCode(src, "-O");
    if (!o.empty()) expectTargetsOnInstructions(o);
  }
  EXPECT_GE(compared, (int)(sizeof kCorpus / sizeof *kCorpus) - 1);
}

}  // namespace
