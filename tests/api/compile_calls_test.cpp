// Calls as a host sees them through ZorCompile: named arguments placed on
// the parameters of a script function, and the errors of their misuse with
// their numbers, lines and texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <map>
#include <string>
#include <vector>
#include "zor.h"

namespace {

// The instruction table: number, name and length of every opcode.
struct Op {
  const char *name;
  int length;
};
const std::map<int, Op> &opTable() {
  static const std::map<int, Op> table = {
#define ZOR_OP(num, ident, name, len, operands, stack) {num, {#ident, len}},
#include "../../vm/opcodes.def"
#undef ZOR_OP
  };
  return table;
}

std::string readAll(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

struct Call {
  int kind, number, line;
  std::string text;
};
std::vector<Call> gCalls;

int16_t ZORCALLBACK onError(int16_t kind, int16_t number, int32_t line, const char *, const char *text) {
  gCalls.push_back({kind, number, line, text ? text : ""});
  return 0;
}

// Routines of other areas that are not built yet report -2281 naming
// themselves; those reports are not what these tests look at.
bool isPending(const Call &c) { return c.number == -2281 || c.number == -2001; }

class CompileCalls : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zorcalls" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA((dir + "out.zbx").c_str());
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  int compile(const std::string &source) {
    std::string in = dir + "in.zbs";
    FILE *f = fopen(in.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return -1;
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    gCalls.clear();
    return ZorCompile(inst, in.c_str(), (dir + "out.zbx").c_str(), onError, nullptr, nullptr, nullptr);
  }
  std::vector<Call> errors() const {
    std::vector<Call> r;
    for (const Call &c : gCalls)
      if (!isPending(c)) r.push_back(c);
    return r;
  }
  // The instructions of statement `line` of the module's one procedure,
  // decoded as "NAME(operand words)".
  std::string statement(int line) {
    std::string m = readAll(dir + "out.zbx");
    size_t at = std::string::npos;
    for (size_t i = 0; i + 12 <= m.size(); ++i)
      if (m[i] == '\x97' && m[i + 1] == 0 && m[i + 10] == 7 && m[i + 11] == 0) {
        at = i;
        break;
      }
    std::string mark = "STATEMENT_W(" + std::to_string(line) + ")", out;
    bool in = false;
    const auto &ops = opTable();
    while (at != std::string::npos && at + 2 <= m.size()) {
      int op = (uint8_t)m[at] | (uint8_t)m[at + 1] << 8;
      auto it = ops.find(op);
      if (it == ops.end() || it->second.length < 2) break;
      std::string w = it->second.name;
      if (it->second.length > 2) {
        w += "(";
        for (int j = 2; j + 1 < it->second.length; j += 2)
          w += (j > 2 ? "," : "") + std::to_string((uint8_t)m[at + j] | (uint8_t)m[at + j + 1] << 8);
        w += ")";
      }
      at += it->second.length;
      if (w.rfind("STATEMENT_W(", 0) == 0 || w.rfind("LEAVE", 0) == 0) {
        if (in) break;
        in = w == mark;
        continue;
      }
      if (in) out += (out.empty() ? "" : " ") + w;
    }
    return out;
  }
  zorInstance *inst = nullptr;
  std::string dir;
};

const char kHeader[] = "Function F(a As Integer, b As Integer) As Integer\nEnd Function\nSub Main\n  Dim i As Integer\n";

TEST_F(CompileCalls, NamedArgumentsFitTheParameters) {
  const char *calls[] = {"  i = F(1, 2)\n", "  i = F(a:=1, b:=2)\n", "  i = F(b:=2, a:=1)\n", "  i = F(1, b:=2)\n"};
  for (const char *c : calls) {
    compile(std::string(kHeader) + c + "End Sub\n");
    EXPECT_TRUE(errors().empty()) << c << (errors().empty() ? "" : errors()[0].text);
  }
}

TEST_F(CompileCalls, NamedArgumentErrorsAreReportedOnTheirLines) {
  struct Case {
    const char *call;
    int number;
    const char *text;
  } cases[] = {
      {"  i = F(b:=1, 2)\n", -2513, "Named parameters specified before unnamed parameters"},
      {"  i = F(zz:=1, b:=2)\n", -2514, "Procedure does not have parameter 'zz'"},
      {"  i = F(1, a:=2)\n", -2515, "Parameter 'a' already has value"},
      {"  i = F(b:=2)\n", -2518, "Parameter 'a' is not optional"},
  };
  for (const Case &c : cases) {
    EXPECT_NE(compile(std::string(kHeader) + c.call + "End Sub\n"), 0) << c.call;
    std::vector<Call> r = errors();
    ASSERT_EQ(r.size(), 1u) << c.call;
    EXPECT_EQ(r[0].kind, 30) << c.call;
    EXPECT_EQ(r[0].number, c.number) << c.call;
    EXPECT_EQ(r[0].line, 5) << c.call;
    EXPECT_EQ(r[0].text, c.text) << c.call;
  }
}

TEST_F(CompileCalls, LenNeedsAVariable) {
  struct Case {
    const char *source;
    bool error;
  } cases[] = {
      {"Sub Main\n  Dim n As Long, i As Integer\n  i = Len(n)\nEnd Sub\n", false},
      {"Type T\n  a As Integer\n  b As Double\nEnd Type\nSub Main\n  Dim r As T, i As Integer\n  i = Len(r)\nEnd Sub\n", false},
      {"Sub Main\n  Dim i As Integer\n  i = Len(\"abc\")\nEnd Sub\n", false},
      {"Sub Main\n  Dim i As Integer\n  i = Len(1 + 2)\nEnd Sub\n", true},
      {"Sub Main\n  Dim i As Integer\n  i = Len(i * 2)\nEnd Sub\n", true},
  };
  for (const Case &c : cases) {
    compile(c.source);
    std::vector<Call> r = errors();
    if (!c.error) {
      EXPECT_TRUE(r.empty()) << c.source << (r.empty() ? "" : r[0].text);
      continue;
    }
    ASSERT_EQ(r.size(), 1u) << c.source;
    EXPECT_EQ(r[0].number, -2404) << c.source;
    EXPECT_EQ(r[0].text, "Variable required in LEN function") << c.source;
  }
}

TEST_F(CompileCalls, LenFoldsToTheSize) {
  ASSERT_EQ(compile("Sub Main\n  Dim n As Long, d As Double\n  Print Len(n)\n  Print Len(d)\n  Print Len(\"abcdef\")\nEnd Sub\n"), 0);
  // Relative lines: the Long constant of the size, then the PRINT calls.
  EXPECT_EQ(statement(2).substr(0, 50), "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHI4(4,0) PU");
  EXPECT_EQ(statement(3).substr(0, 50), "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHI4(8,0) PU");
  EXPECT_EQ(statement(4).substr(0, 50), "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHI4(6,0) PU");
}

TEST_F(CompileCalls, LenOfStringsAndVariantsCallsTheBuiltin) {
  ASSERT_EQ(compile("Sub Main\n  Dim s As String, v As Variant\n  Print Len(s)\n  Print Len(v)\nEnd Sub\n"), 0);
  // The separator code, the value, then "LEN" (118) answering a Long or
  // "_LENVAR" (119) a Variant.
  EXPECT_EQ(statement(2).substr(0, 84),
            "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHA_LOC_DESCR_W(0) PUSH_CONTEXT BUILTIN_W(118)");
  EXPECT_EQ(statement(3).substr(0, 79),
            "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSH_LOC_V_W(0) PUSH_CONTEXT BUILTIN_W(119)");
}

}  // namespace
