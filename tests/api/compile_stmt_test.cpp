// Statement code as a host sees it through ZorCompile: the written module
// loads, and each statement's p-code is the sequence of internal builtin
// calls (by their fixed builtin indexes) and record opcodes it compiles to.
// Type errors are reported with their numbers and texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <map>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "zor.h"

namespace {

// Each compile removes the module of the one before; code() lists the one
// procedure's code from its ENTER_W to its LEAVE.
class CompileStmt : public CompileApiTest {
protected:
  CompileStmt() : CompileApiTest("zorstmt") { freshOutput = true; }
};

// Fixed indexes of the internal builtins the statements call.
#define CALL(n) "PUSH_CONTEXT BUILTIN_W(" #n ")"
#define OPEN CALL(149)
#define OUTPUTINIT CALL(150)
#define OUTPUTTERM CALL(151)
#define PRINTDELIM CALL(158)
#define PRINTDOUBLE CALL(159)
#define PRINTINT CALL(161)
#define PRINTSTR CALL(163)
#define PRINTVAR CALL(164)
#define SCREENINIT CALL(179)
#define SEEKSTMT CALL(182)

TEST_F(CompileStmt, HelloWorldWritesALoadableModule) {
  ASSERT_EQ(compile("Sub Main\nPrint \"Hello, world\"\nEnd Sub\n"), 0);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(statement(1), SCREENINIT " PUSHI_3 CONST_STRING_W(0,0) " PRINTSTR " " OUTPUTTERM);
  zorModuleHandle h = 0;
  ASSERT_EQ(ZorLoad(inst, out.c_str(), &h), 0);
  EXPECT_EQ(ZorUnload(inst, h), 0);
}

TEST_F(CompileStmt, PrintItemsCarryTheirDelimiters) {
  ASSERT_EQ(compile("Sub Main\n"
                    "Print #1, \"a\"; 2\n"
                    "Print\n"
                    "Print 2.5, ;\n"
                    "Print Tab(3); \"x\"\n"
                    "Print #2, #1/2/2000#\n"
                    "End Sub\n"),
            0);
  // ";" is 2, "," 1, the end of the statement 3 (a new line). Arguments are
  // pushed last to first: the separator code, then the item.
  EXPECT_EQ(statement(1), "PUSHI_1 " OUTPUTINIT " PUSHI_2 CONST_STRING_W(0,0) " PRINTSTR
                          " PUSHI_3 PUSHI_2 " PRINTINT " " OUTPUTTERM);
  EXPECT_EQ(statement(2), SCREENINIT " PUSHI_3 " PRINTDELIM " " OUTPUTTERM);
  EXPECT_EQ(statement(3), SCREENINIT " PUSHI_1 PUSHI8(0,0,0,16388) " PRINTDOUBLE " PUSHI_2 " PRINTDELIM
                          " " OUTPUTTERM);
  EXPECT_EQ(statement(4), SCREENINIT " PUSHI_3 " CALL(198) " PUSHI_2 " PRINTDELIM
                          " PUSHI_3 CONST_STRING_W(0,4) " PRINTSTR " " OUTPUTTERM);
  // A Date is printed as a Variant, passed by the address of a temporary.
  std::string date = statement(5);
  EXPECT_NE(date.find("CVT_DT_V GENREF_V_W("), std::string::npos) << date;
  EXPECT_NE(date.find(") " PRINTVAR), std::string::npos) << date;
  EXPECT_LT(date.find("PUSHI_3"), date.find("CVT_DT_V")) << date;
}

TEST_F(CompileStmt, WriteItems) {
  ASSERT_EQ(compile("Sub Main\nWrite #1, 1, \"s\", 2.5\nEnd Sub\n"), 0);
  EXPECT_EQ(statement(1), "PUSHI_1 " OUTPUTINIT " PUSHI_1 " CALL(220) " CONST_STRING_W(0,0) " CALL(222)
                          " PUSHI8(0,0,0,16388) " CALL(218) " " OUTPUTTERM);
}

TEST_F(CompileStmt, TypeErrorsAreReported) {
  struct Case {
    const char *source;
    int number, line;
    const char *text;
  } cases[] = {
      {"Sub Main\nWrite #1, #1/2/2000#\nEnd Sub\n", -2387, 2, "WRITE type mismatch"},
      {"Sub Main\nPrint 1; Nothing; 2\nEnd Sub\n", -2380, 2, "PRINT type mismatch"},
      {"Sub Main\nPrint #1, Nothing\nEnd Sub\n", -2380, 2, "PRINT type mismatch"},
      {"Sub Main\nWrite #1, Nothing\nEnd Sub\n", -2387, 2, "WRITE type mismatch"},
      {"Sub Main\nDim d As Date\nWrite #1, d\nEnd Sub\n", -2387, 3, "WRITE type mismatch"},
      {"Sub Main\nDim x As Integer\nErase x\nEnd Sub\n", -2366, 3, "Variable (x) is not an array"},
      {"Sub Main\nOpen \"x\" For Append Access Read As #1\nEnd Sub\n", -2393, 2, "Syntax error"},
      {"Sub Main\nOpen \"x\" For Output Access Read As #1\nEnd Sub\n", -2393, 2, "Syntax error"},
      {"Sub Main\nOpen \"x\" For Input Access Write As #1\nEnd Sub\n", -2393, 2, "Syntax error"},
  };
  for (const Case &c : cases) {
    EXPECT_NE(compile(c.source), 0) << c.source;
    std::vector<Call> r = reportsOf(c.number);
    ASSERT_EQ(r.size(), 1u) << c.source;
    EXPECT_EQ(r[0].line, c.line) << c.source;
    EXPECT_EQ(r[0].text, c.text) << c.source;
  }
}

TEST_F(CompileStmt, OpenModeWords) {
  ASSERT_EQ(compile("Sub Main\n"
                    "Open \"y\" For Input As #2\n"
                    "Open \"z\" For Random Access Read Write Shared As 3 Len = 10\n"
                    "Open \"w\" For Binary As 4\n"
                    "Open \"v\" For Append Lock Write As 5\n"
                    "End Sub\n"),
            0);
  // The arguments go last to first: length, number, mode word, name.
  // INPUT without ACCESS gets Read (0x11); Random and Binary stay without;
  // sharing is 0x100 Shared, 0x300 Lock Write.
  EXPECT_EQ(statement(1), "PUSHI_0 PUSHI_2 PUSHI_17 CONST_STRING_W(0,0) " OPEN);
  EXPECT_EQ(statement(2), "PUSHI_10 PUSHI_3 PUSHI2(309) CONST_STRING_W(0,4) " OPEN);
  EXPECT_EQ(statement(3), "PUSHI_0 PUSHI_4 PUSHI_4 CONST_STRING_W(0,8) " OPEN);
  EXPECT_EQ(statement(4), "PUSHI_0 PUSHI_5 PUSHI2(803) CONST_STRING_W(0,12) " OPEN);
}

TEST_F(CompileStmt, FileStatements) {
  ASSERT_EQ(compile("Sub Main\n"
                    "Close\n"
                    "Close #2, 3\n"
                    "Seek #1, 5\n"
                    "Lock #1, 1 To 2\n"
                    "Unlock #1\n"
                    "End Sub\n"),
            0);
  EXPECT_EQ(statement(1), CALL(168));
  EXPECT_EQ(statement(2), "PUSHI_2 " CALL(15) " PUSHI_3 " CALL(15));
  // The file number, the first argument, goes on top.
  EXPECT_EQ(statement(3), "PUSHI4(5,0) PUSHI_1 " SEEKSTMT);
  // _FILELOCK flags: 1 no start, 2 no end, 4 lock.
  EXPECT_EQ(statement(4), "PUSHI_4 PUSHI4(2,0) PUSHI4(1,0) PUSHI_1 " CALL(75));
  EXPECT_EQ(statement(5), "PUSHI_3 PUSHZ4 PUSHZ4 PUSHI_1 " CALL(75));
}

TEST_F(CompileStmt, InputAndOtherStatements) {
  ASSERT_EQ(compile("Sub Main\n"
                    "Input \"Name\"\n"
                    "Line Input #1\n"
                    "Width #1, 80\n"
                    "Name \"a\" As \"b\"\n"
                    "End Sub\n"),
            0);
  EXPECT_EQ(statement(1), "CONST_STRING_W(0,0) " CALL(212) " " CALL(97));
  EXPECT_EQ(statement(2), "PUSHI_1 " CALL(73) " " CALL(97));
  EXPECT_EQ(statement(3), "PUSHI_1 PUSHI2(80) " CALL(216));
  std::string name = statement(4);
  EXPECT_EQ(name.rfind("CONST_STRING_W(", 0), 0u) << name;
  EXPECT_NE(name.find(") " CALL(144)), std::string::npos) << name;
}

TEST_F(CompileStmt, Variables) {
  ASSERT_EQ(compile("Sub Main\n"
                    "Dim a As String, b As Integer, d As Date, f As String * 5\n"
                    "Print #1, a; b\n"
                    "Print #1, d\n"
                    "Print f\n"
                    "Dim y(3) As Integer\n"
                    "Erase y\n"
                    "End Sub\n"),
            0);
  EXPECT_EQ(statement(2), "PUSHI_1 " OUTPUTINIT " PUSHI_2 PUSHA_LOC_DESCR_W(0) " PRINTSTR
                          " PUSHI_3 PUSH_LOC2_W(0) " PRINTINT " " OUTPUTTERM);
  EXPECT_EQ(statement(3), "PUSHI_1 " OUTPUTINIT " PUSHI_3 PUSH_LOC8_W(4) CVT_DT_V GENREF_V_W(12) " PRINTVAR
                          " " OUTPUTTERM);
  // A fixed-length String is read into a String temporary first.
  std::string fixed = statement(4);
  EXPECT_NE(fixed.find("GET_FIXED_W(5,"), std::string::npos) << fixed;
  EXPECT_NE(fixed.find(") " PRINTSTR), std::string::npos) << fixed;
  EXPECT_LT(fixed.find("PUSHI_3"), fixed.find("GET_FIXED_W(5,")) << fixed;
  std::string erase = statement(6);
  EXPECT_EQ(erase.rfind("PUSHA_LOC_DESCR_W(", 0), 0u) << erase;
  EXPECT_NE(erase.find(") ERASE"), std::string::npos) << erase;
}

TEST_F(CompileStmt, GetAndPutOfVariables) {
  ASSERT_EQ(compile("Sub Main\n"
                    "Dim x As Integer, s As String, v As Variant\n"
                    "Put #1, 2, x\n"
                    "Get #1, , s\n"
                    "Get #1, , v\n"
                    "End Sub\n"),
            0);
  // The record number is sought with the file number on top; the number
  // stays below for the transfer.
  EXPECT_EQ(statement(2), "PUSHI_1 PUSHI4(2,0) PUSHI_1 " SEEKSTMT " DUP2 PUSHA_LOC_W(0) PUSHI_2 OP_PUT_BYTES OP_PUT_TERM");
  EXPECT_EQ(statement(3), "PUSHI_1 DUP2 PUSHA_LOC_DESCR_W(0) PUSHI_0 OP_GET_STRING OP_GET_TERM");
  std::string v = statement(4);
  EXPECT_EQ(v.rfind("PUSHI_1 DUP2 PUSHA_LOC_W(", 0), 0u) << v;
  EXPECT_NE(v.find(") OP_GET_VARIANT OP_GET_TERM"), std::string::npos) << v;
}

TEST_F(CompileStmt, ErrorHandlingStatements) {
  ASSERT_EQ(compile("Sub Main\n"
                    "On Error Resume Next\n"
                    "On Error GoTo 0\n"
                    "Error 5\n"
                    "Stop\n"
                    "Date = \"1/1/2000\"\n"
                    "Exit Sub\n"
                    "h:\n"
                    "Resume Next\n"
                    "Resume\n"
                    "End Sub\n"),
            0);
  EXPECT_EQ(statement(1), "ON_ERROR(32766)");
  EXPECT_EQ(statement(2), "ON_ERROR(32767)");
  EXPECT_EQ(statement(3), "PUSHI_5 ERROR");
  EXPECT_EQ(statement(4), "STOP");
  EXPECT_EQ(statement(5), "CONST_STRING_W(0,0) " CALL(27));
  EXPECT_EQ(statement(8), "RESUME_NEXT");
  EXPECT_EQ(statement(9), "RESUME(65535)");
}

TEST_F(CompileStmt, PutOfValues) {
  ASSERT_EQ(compile("Sub Main\nPut #1, 2, 7\nPut #1, , \"abc\"\nEnd Sub\n"), 0);
  // The record number is sought first; a value without an address goes
  // through a temporary; a String gets the flag 0.
  EXPECT_EQ(statement(1), "PUSHI_1 PUSHI4(2,0) PUSHI_1 " SEEKSTMT
                          " DUP2 PUSHI_7 PUSHA_LOC_W(0) STORE2 PUSHA_LOC_W(0) PUSHI_2 OP_PUT_BYTES OP_PUT_TERM");
  std::string text = statement(2);
  EXPECT_EQ(text.rfind("PUSHI_1 DUP2 CONST_STRING_W(", 0), 0u) << text;
  EXPECT_NE(text.find(") PUSHI_0 OP_PUT_STRING OP_PUT_TERM"), std::string::npos) << text;
}

}  // namespace
