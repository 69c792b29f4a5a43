// Calls as a host sees them through ZorCompile: named arguments placed on
// the parameters of a script function, and the errors of their misuse with
// their numbers, lines and texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <map>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "host_class_testing.h"
#include "zor.h"

namespace {

// Routines of other areas that are not built yet report -2281 naming
// themselves; those reports are not what these tests look at.
bool isPending(const Call &c) { return c.number == -2281 || c.number == -2001; }

class CompileCalls : public CompileApiTest {
protected:
  CompileCalls() : CompileApiTest("zorcalls") {}
  std::vector<Call> errors() const {
    std::vector<Call> r;
    for (const Call &c : gCalls)
      if (!isPending(c)) r.push_back(c);
    return r;
  }
  // The instructions of statement `line` of the module's procedures,
  // decoded as "NAME(operand words)".
  std::string statement(int line) { return statementListing(codeListing(readAll(out), true), line); }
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
  // The separator code, the result slot (a Long, or the address of a
  // cleared Variant temporary), the value (a Variant by reference through a
  // temporary), then "LEN" (118) or "_LENVAR" (119), whose Variant result is
  // read from its slot.
  EXPECT_EQ(statement(2), "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHZ4 PUSHA_LOC_DESCR_W(0) PUSH_CONTEXT "
                          "BUILTIN_W(118) PUSH_CONTEXT BUILTIN_W(162) PUSH_CONTEXT BUILTIN_W(151)");
  EXPECT_EQ(statement(3).substr(0, 140),
            "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHA_LOC_W(16) CLEARV PUSH_LOC_V_W(0) GENREF_V_W(32) "
            "PUSH_CONTEXT BUILTIN_W(119) DEREF_V GENREF_V_W(48)");
}

TEST_F(CompileCalls, SharedByReferenceArgumentsGetALockList) {
  ASSERT_EQ(compile("Dim g As Double\nSub Take(x As Double, y As Double)\nEnd Sub\nSub Main\n"
                    "  Dim l As Double\n  Take g, l\n  Take l, l\nEnd Sub\n"), 0);
  // The module variable's selector 0xFE for parameter 0, 0xFD for the
  // local; a call without shared arguments has no list.
  EXPECT_EQ(statement(2), "PUSHA_LOC_W(0) PUSHA_MD_W(4) MAKE_LOCKLIST(6,254,253) CALL_W(0)");
  EXPECT_EQ(statement(3), "PUSHA_LOC_W(0) PUSHA_LOC_W(0) CALL_W(0)");
}

TEST_F(CompileCalls, ArgumentBytesPast255AreRefused) {
  // 32 Doubles by value are 256 bytes: one byte cannot hold the total.
  std::string params, args;
  for (int i = 0; i < 32; ++i) {
    params += std::string(i ? ", " : "") + "ByVal a" + std::to_string(i) + " As Double";
    args += std::string(i ? ", " : "") + "1";
  }
  compile("Declare Sub Many Lib \"kernel32\" (" + params + ")\nSub Main\n  Many " + args + "\nEnd Sub\n");
  std::vector<Call> r = errors();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].number, -2330);
  EXPECT_EQ(r[0].text, "Too many arguments to subprogram 'Many'");
  // 31 of them (248 bytes) fit.
  params = args = "";
  for (int i = 0; i < 31; ++i) {
    params += std::string(i ? ", " : "") + "ByVal a" + std::to_string(i) + " As Double";
    args += std::string(i ? ", " : "") + "1";
  }
  EXPECT_EQ(compile("Declare Sub Many Lib \"kernel32\" (" + params + ")\nSub Main\n  Many " + args + "\nEnd Sub\n"), 0);
}

TEST_F(CompileCalls, ArrayElementsAreIndexedAndRead) {
  ASSERT_EQ(compile("Type P\n  x As Integer\n  z As Double\nEnd Type\nSub Main\n"
                    "  Dim a(3) As Integer, d() As Long, r(2) As P\n"
                    "  Print a(2)\n  Print r(1).z\n  Print d(1, 2)\nEnd Sub\n"), 0);
  // Subscripts first, then the array's address and the index instruction;
  // a field of an element is added to its address; a dynamic array checks
  // its dimension count.
  EXPECT_EQ(statement(2).substr(0, 80), "PUSH_CONTEXT BUILTIN_W(179) PUSHI_3 PUSHI_2 PUSHA_LOC_DESCR_W(0) ARRAY_INDEX DER");
  EXPECT_NE(statement(2).find("ARRAY_INDEX DEREF2"), std::string::npos);
  EXPECT_NE(statement(3).find("PUSHI_1 PUSHA_LOC_DESCR_W(8) ARRAY_INDEX ADDL_CONST_W(2) DEREF8"), std::string::npos);
  EXPECT_NE(statement(4).find("PUSHI_1 PUSHI_2 PUSHA_LOC_DESCR_W(16) DYNARRAY_INDEX(2) DEREF4"), std::string::npos);
}

TEST_F(CompileCalls, SubscriptCountMustFitTheArray) {
  struct Case {
    const char *body;
    int line;
  } cases[] = {
      {"  Dim a(3) As Integer\n  Print a(1, 2)\n", 5},
      {"  Dim d() As Integer\n  Print d(1, 2)\n  Print d(1)\n", 6},
      {"  Dim e(2, 2) As Integer\n  Print e(1)\n", 5},
  };
  for (const Case &c : cases) {
    compile(std::string("Sub Main\n") + c.body + "End Sub\n");
    std::vector<Call> r = errors();
    ASSERT_EQ(r.size(), 1u) << c.body;
    EXPECT_EQ(r[0].number, -2365) << c.body;
    EXPECT_EQ(r[0].line, c.line - 2) << c.body;
    EXPECT_EQ(r[0].text.rfind("Incorrect number of subscripts for array", 0), 0u) << r[0].text;
  }
}

int16_t gUnknownAnswer = 0;
int16_t ZORCALLBACK onUnknown(const char *) { return gUnknownAnswer; }

TEST_F(CompileCalls, UnknownFunctionsAskTheHost) {
  unknown = onUnknown;
  // No answer: "Unknown function".
  gUnknownAnswer = 0;
  compile("Sub Main\n  Other \"x\"\nEnd Sub\n");
  std::vector<Call> r = errors();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].number, -2002);
  EXPECT_EQ(r[0].text, "Unknown function 'Other'");
  // 10: an implicit run of the script's MAIN with the String as its command.
  gUnknownAnswer = 10;
  ASSERT_EQ(compile("Sub Main\n  Other \"x\"\n  Other\nEnd Sub\n"), 0);
  EXPECT_EQ(statement(1), "CONST_STRING_W(0,0) RUN_IMPLICIT(0) RESTORE_CMD");
  EXPECT_EQ(statement(2), "NULL_STRING RUN_IMPLICIT(0) RESTORE_CMD");
  // 20: the same with a warning; two arguments or a number are refused.
  gUnknownAnswer = 20;
  compile("Sub Main\n  Other \"x\"\n  Other \"a\", \"b\"\n  Other 1\nEnd Sub\n");
  ASSERT_EQ(gCalls.size(), 5u);
  EXPECT_EQ(gCalls[0].number, -9001);
  EXPECT_EQ(gCalls[0].text, "Unknown function: assuming implicit call to subprogram MAIN in script 'Other'");
  EXPECT_EQ(gCalls[1].number, -9001);
  EXPECT_EQ(gCalls[2].number, -2330);
  EXPECT_EQ(gCalls[2].text, "Too many arguments to implicit call to 'Other'");
  EXPECT_EQ(gCalls[3].number, -9001);
  EXPECT_EQ(gCalls[4].number, -2335);
  EXPECT_EQ(gCalls[4].text, "Type mismatch, parameter 1 in implicit call to 'Other'");
}

TEST_F(CompileCalls, LateBoundMembersPassedByReferenceAreWrittenBack) {
  // A class that binds unknown members at run time.
  uint16_t failed = 0;
  int16_t status = 0;
  zorDataType cls = ZorRegisterClass(inst, "Dyn", 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                     0x0004, &failed, &status);
  ASSERT_EQ(cls & 0xFFFF, 0x2008u) << status;
  ASSERT_EQ(compile("Sub Take(v As Variant)\nEnd Sub\nSub Main\n  Dim o As Dyn\n  Take o.Item\n"
                    "  Print o.Other\nEnd Sub\n"),
            0);
  // The owner, the member string, DYNBIND_GETNODEFMEM with its binding
  // temporary, the value stored into a Variant temporary, the call, then
  // the copy-back through the binding.
  std::string s = statement(2);
  size_t get = s.find("DYNBIND_GETNODEFMEM("), call = s.find("CALL_W("), back = s.find("DYNBIND_COPYBACK(");
  EXPECT_NE(get, std::string::npos) << s;
  EXPECT_NE(call, std::string::npos) << s;
  EXPECT_NE(back, std::string::npos) << s;
  EXPECT_LT(get, call) << s;
  EXPECT_LT(call, back) << s;
  EXPECT_NE(statement(3).find("DYNBIND_GET("), std::string::npos) << statement(3);
}

TEST_F(CompileCalls, PropertiesPassedByReferenceAreWrittenBackThroughThePut) {
  zorDataType cls = hostclass::registerCounter(inst, "Counter");
  ASSERT_EQ(cls & 0xFFFF, 0x2008u);
  ASSERT_EQ(compile("Sub Take(n As Long)\nEnd Sub\nSub Main\n  Dim c As Counter\n  Take c.Value\n"
                    "  Take (c.Value)\nEnd Sub\n"),
            0);
  // The get's result slot, the object kept in a temporary, the get, the
  // value's reference, the call; then the put with the value and the kept
  // object.
  std::string s = statement(2);
  EXPECT_EQ(s.rfind("PUSHZ4 PUSH4_NONULL_LOC_W(0) OP_NOPOP_O_W(", 0), 0u) << s;
  size_t get = s.find("OP_CALL("), ref = s.find("GENREF4_W("), call = s.find("CALL_W("),
         put = s.rfind("OP_CALL(");
  EXPECT_LT(get, ref) << s;
  EXPECT_LT(ref, call) << s;
  EXPECT_LT(call, put) << s;
  EXPECT_NE(s.find("PUSH_LOC4_W("), std::string::npos) << s;
  // In parentheses the value is passed without a copy-back.
  EXPECT_EQ(statement(3).find("OP_NOPOP_O_W"), std::string::npos) << statement(3);
  EXPECT_EQ(statement(3).rfind("OP_CALL("), statement(3).find("OP_CALL(")) << statement(3);
}

TEST_F(CompileCalls, CopyBackOfAnArrayElementSavesItsIndex) {
  ASSERT_EQ(compile("Sub Grow(n As Integer)\nEnd Sub\nSub Main\n  Dim v(3) As Variant, i As Integer\n"
                    "  Grow v(i)\nEnd Sub\n"),
            0);
  // The element read with its index saved, converted into an Integer
  // temporary whose reference is passed; after the call the temporary goes
  // back as a Variant (kind 0) through one saved level.
  std::string s = statement(2);
  EXPECT_NE(s.find("ARRAY_INDEX_SAVE_W("), std::string::npos) << s;
  EXPECT_NE(s.find("CVT_V_I GENREF2_W("), std::string::npos) << s;
  size_t call = s.find("CALL_W("), back = s.find("OP_COPYBK_W(");
  ASSERT_NE(back, std::string::npos) << s;
  EXPECT_LT(call, back) << s;
  EXPECT_NE(s.find("CVT_I_V PUSHI_0 PUSH_LOC2_W("), std::string::npos) << s;
  // Operands: levels 1 and kind 0 (one word), array offset 0, high word 0.
  EXPECT_EQ(s.substr(back), "OP_COPYBK_W(1,0,0)") << s;
}

}  // namespace
