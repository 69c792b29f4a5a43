// Late-bound member access compiled through the public API: the member
// string in the constant pool, the DYNBIND instruction with the owner's
// class id and the argument count, and the refusals of the member string.
// The object's class resolves its members at run time (class flag 4).
// The reader of the module format is compiled in (the engine does not
// export it), before the system headers whose names it would clash with.
// Its status names would clash with the system headers' types.
#define SHORT zorReaderShort
#define BAD zorReaderBad
#include "../../core/modformat.cpp"
#include "../../vm/opcodes.cpp"
#undef SHORT
#undef BAD
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"

namespace {

struct Report {
  int kind, number;
  std::string text;
};
std::vector<Report> gReports;

int16_t ZORCALLBACK onError(int16_t kind, int16_t number, int32_t, const char *, const char *text) {
  gReports.push_back({kind, number, text ? text : ""});
  return 0;
}

using Bytes = std::vector<uint8_t>;

class CompileLateBind : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    dyn = ZorRegisterClass(inst, "Dyn", 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                           0x0004, nullptr, nullptr);
    ASSERT_NE(dyn, 0u);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zorlate" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    out = dir + "out.zbx";
  }
  void TearDown() override {
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA(out.c_str());
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }

  // Compiles statements inside SUB MAIN after "Dim o As Dyn".
  int compile(const std::string &body) {
    std::string source = "Sub Main\r\n Dim o As Dyn\r\n Dim v As Variant\r\n Dim s As String\r\n" +
                         body + "\r\nEnd Sub\r\n";
    FILE *f = fopen((dir + "in.zbs").c_str(), "wb");
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    gReports.clear();
    DeleteFileA(out.c_str());
    int r = ZorCompile(inst, (dir + "in.zbs").c_str(), out.c_str(), onError, nullptr, nullptr,
                       nullptr);
    file.clear();
    if (FILE *m = fopen(out.c_str(), "rb")) {
      uint8_t buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, m)) > 0) file.insert(file.end(), buf, buf + n);
      fclose(m);
    }
    if (r == 0) EXPECT_EQ(readModuleHeader(file.data(), file.size(), h), 0);
    return r;
  }
  std::string describe() const {
    std::string s;
    for (const Report &r : gReports) s += "\n  " + std::to_string(r.number) + ": " + r.text;
    return s;
  }
  // Whether the constant pool holds the member string as a String item
  // {u16 length, bytes, NUL}.
  bool poolHolds(const Bytes &member) const {
    Bytes item{(uint8_t)member.size(), (uint8_t)(member.size() >> 8)};
    item.insert(item.end(), member.begin(), member.end());
    item.push_back(0);
    auto begin = file.begin() + h.constOffset, end = begin + h.constSize;
    return std::search(begin, end, item.begin(), item.end()) != end;
  }
  // Whether the code holds the instruction with these operand words.
  bool codeHolds(uint16_t opcode, std::vector<uint16_t> operands) const {
    Bytes seq{(uint8_t)opcode, (uint8_t)(opcode >> 8)};
    for (uint16_t w : operands) {
      seq.push_back((uint8_t)w);
      seq.push_back((uint8_t)(w >> 8));
    }
    auto begin = file.begin() + h.scriptBase, end = file.begin() + h.sharedPos;
    return std::search(begin, end, seq.begin(), seq.end()) != end;
  }
  uint16_t classId() const { return (uint16_t)(dyn >> 16); }

  zorInstance *inst = nullptr;
  zorDataType dyn = 0;
  std::string dir, out;
  Bytes file;
  zorModuleHeader h;
};

TEST_F(CompileLateBind, CallWithNamedArgument) {
  ASSERT_EQ(compile(" o.Do 1, b:=2"), 0) << describe();
  EXPECT_TRUE(poolHolds({3, 'd', 'o', 0, 0xC2, 1, 2, 'b', 0, 0}));
  EXPECT_TRUE(codeHolds(ZOR_OP_DYNBIND_CALL, {classId(), 2}));
}

TEST_F(CompileLateBind, ReadsWritesAndChains) {
  struct Case {
    const char *body;
    Bytes member;
    uint16_t opcode;
    uint16_t args;
  } cases[] = {
      {" v = o.Value", {6, 'v', 'a', 'l', 'u', 'e', 0, 0}, ZOR_OP_DYNBIND_GET, 0},
      {" o.Caption = \"x\"", {8, 'c', 'a', 'p', 't', 'i', 'o', 'n', 0, 0}, ZOR_OP_DYNBIND_LET, 0},
      {" Set o.Parent = o", {7, 'p', 'a', 'r', 'e', 'n', 't', 0, 0}, ZOR_OP_DYNBIND_SET, 0},
      {" v = o.Items(2).Name", {6, 'i', 't', 'e', 'm', 's', 0, 0x41, 5, 'n', 'a', 'm', 'e', 0, 0},
       ZOR_OP_DYNBIND_GET, 1},
      {" v = o.Cell(1, s)", {5, 'c', 'e', 'l', 'l', 0, 0x42, 0}, ZOR_OP_DYNBIND_GET, 2},
      // An omitted argument is passed as the missing-argument Variant.
      {" o.Go , 2", {3, 'g', 'o', 0, 0x42, 0}, ZOR_OP_DYNBIND_CALL, 2},
      // SET wants the object itself.
      {" Set o.Parent = o.Child", {6, 'c', 'h', 'i', 'l', 'd', 0, 0}, ZOR_OP_DYNBIND_GETREF, 0},
      // A default member: no name record.
      {" v = o(3)", {0x41, 0}, ZOR_OP_DYNBIND_GET, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(compile(c.body), 0) << describe();
    EXPECT_TRUE(poolHolds(c.member));
    EXPECT_TRUE(codeHolds(c.opcode, {classId(), c.args}));
  }
}

TEST_F(CompileLateBind, VariablesArePassedByReferenceOthersByValue) {
  ASSERT_EQ(compile(" o.Fill s, s & \"x\""), 0) << describe();
  // The variable goes as a reference to a String.
  EXPECT_TRUE(codeHolds(ZOR_OP_CVT_BYREF_V, {8}));
  EXPECT_TRUE(codeHolds(ZOR_OP_DYNBIND_CALL, {classId(), 2}));
}

TEST_F(CompileLateBind, MemberStringRefusals) {
  std::string many = " o.Many ";
  for (int i = 0; i < 33; ++i) many += i ? ", 1" : "1";
  std::string enough = " o.Many ";
  for (int i = 0; i < 32; ++i) enough += i ? ", 1" : "1";
  struct Case {
    std::string body;
    int error;
  } cases[] = {
      {" o.Do b:=1, 2", -2513},
      {many, -2507},
      {enough, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    int r = compile(c.body);
    if (c.error == 0) {
      EXPECT_EQ(r, 0) << describe();
      continue;
    }
    EXPECT_NE(r, 0);
    ASSERT_FALSE(gReports.empty());
    EXPECT_EQ(gReports[0].number, c.error) << describe();
  }
}

} // namespace
