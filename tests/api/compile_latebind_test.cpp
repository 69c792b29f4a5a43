// Late-bound member access compiled through the public API: the member
// string in the constant pool, the DYNBIND instruction with the owner's
// class id and the argument count, and the refusals of the member string.
// The object's class resolves its members at run time (class flag 4).
#include "module_format_testing.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "zor.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CompileLateBind : public CompileApiTest {
protected:
  CompileLateBind() : CompileApiTest("zorlate") { freshOutput = true; }
  void SetUp() override {
    CompileApiTest::SetUp();
    if (HasFatalFailure()) return;
    dyn = ZorRegisterClass(inst, "Dyn", 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                           0x0004, nullptr, nullptr);
    ASSERT_NE(dyn, 0u);
  }

  // Compiles statements inside SUB MAIN after "Dim o As Dyn".
  int compile(const std::string &body) {
    std::string source = "Sub Main\r\n Dim o As Dyn\r\n Dim v As Variant\r\n Dim s As String\r\n" +
                         body + "\r\nEnd Sub\r\n";
    int r = CompileApiTest::compile(source);
    std::string m = readAll(out);
    file.assign(m.begin(), m.end());
    if (r == 0) {
      EXPECT_EQ(readModuleHeader(file.data(), file.size(), h), 0);
    }
    return r;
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

  zorDataType dyn = 0;
  Bytes file;
  zorModuleHeader h;
};

TEST_F(CompileLateBind, CallWithNamedArgument) {
  ASSERT_EQ(compile(" o.Do 1, b:=2"), 0) << reports();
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
    ASSERT_EQ(compile(c.body), 0) << reports();
    EXPECT_TRUE(poolHolds(c.member));
    EXPECT_TRUE(codeHolds(c.opcode, {classId(), c.args}));
  }
}

TEST_F(CompileLateBind, VariablesArePassedByReferenceOthersByValue) {
  ASSERT_EQ(compile(" o.Fill s, s & \"x\""), 0) << reports();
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
      EXPECT_EQ(r, 0) << reports();
      continue;
    }
    EXPECT_NE(r, 0);
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls[0].number, c.error) << reports();
  }
}

} // namespace
