// Scripts and the host sharing names: registered constants and variables,
// globals the host creates and scripts declare (and the other way round),
// the declaration checks at load time, and global arrays and records that
// outlive the modules that declared them.
#include "script_testing.h"

namespace {

class RunGlobals : public ScriptTest {
protected:
  void expectOutput(const std::string &source, const std::string &output) {
    auto r = run(source);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, output) << r.describe();
  }
  std::string instanceError() {
    uint16_t number = 0;
    char text[256] = {};
    ZorGetInstanceError(inst, &number, text, sizeof text);
    return std::to_string(number) + " " + text;
  }
};

TEST_F(RunGlobals, RegisteredConstants) {
  int32_t answer = 42;
  double ratio = 0.25;
  zorStringDescr text = {0, 5, const_cast<char *>("hello")};
  ASSERT_EQ(ZorRegisterConst(inst, "ANSWER", 0x81, ZOR_STORAGE_GLOBAL, &answer), 0);
  ASSERT_EQ(ZorRegisterConst(inst, "RATIO", 0x83, ZOR_STORAGE_GLOBAL, &ratio), 0);
  ASSERT_EQ(ZorRegisterConst(inst, "GREETING", 4, ZOR_STORAGE_GLOBAL, &text), 0);
  expectOutput("Sub Main\n Print ANSWER; RATIO; GREETING\n Print ANSWER * 2\nEnd Sub\n",
               " 42  .25 hello\n 84 \n");
}

// A registered variable names a host global: the script reads the host's
// value and its changes are seen by the host.
TEST_F(RunGlobals, RegisteredVariablesAreHostGlobals) {
  int32_t count = 5;
  zorStringDescr name = {0, 4, const_cast<char *>("host")};
  ASSERT_EQ(ZorRegisterVar(inst, "HostCount", 0x81, ZOR_STORAGE_GLOBAL), 0);
  ASSERT_EQ(ZorCreateGlobal(inst, "HostCount", 0x81, &count, 0), 0);
  ASSERT_EQ(ZorRegisterVar(inst, "HostName", 4, ZOR_STORAGE_GLOBAL), 0);
  ASSERT_EQ(ZorCreateGlobal(inst, "HostName", 4, &name, 0), 0);
  expectOutput("Sub Main\n Print HostCount; HostName\n HostCount = HostCount + 1\n"
               " HostName = HostName & \"!\"\nEnd Sub\n",
               " 5 host\n");
  zorVariableInfo info;
  ASSERT_EQ(ZorGetGlobal(inst, "HostCount", sizeof info, &info), 0);
  EXPECT_EQ(*static_cast<int32_t *>(info.address), 6);
  ASSERT_EQ(ZorGetGlobal(inst, "HostName", sizeof info, &info), 0);
  auto *d = static_cast<zorStringDescr *>(info.address);
  EXPECT_EQ(std::string(d->data, d->length), "host!");
}

// GLOBAL declarations of two scripts and the host's name one value.
TEST_F(RunGlobals, ScriptGlobalsJoinHostGlobals) {
  int32_t shared = 7;
  ASSERT_EQ(ZorCreateGlobal(inst, "SharedCount", 0x81, &shared, 0), 0);
  expectOutput("Global SharedCount As Long\nSub Main\n Print SharedCount\n SharedCount = 8\nEnd Sub\n", " 7 \n");
  expectOutput("Global SharedCount As Long\nSub Main\n Print SharedCount\nEnd Sub\n", " 8 \n");
}

TEST_F(RunGlobals, MismatchedDeclarationRefusesTheModule) {
  int32_t shared = 7;
  ASSERT_EQ(ZorCreateGlobal(inst, "SharedCount", 0x81, &shared, 0), 0);
  auto r = run("Global SharedCount As Integer\nSub Main\n Print SharedCount\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 904) << r.describe();
  EXPECT_EQ(instanceError(), "904 Global variable 'SharedCount' type mismatch");
}

// Global arrays and records keep their values (and their strings) after
// the declaring module is unloaded; a later module sees them.
TEST_F(RunGlobals, ArraysAndRecordsOutliveTheirModule) {
  const std::string decls = "Type Entry\n name As String\n n As Integer\nEnd Type\n"
                            "Global gList(1 To 3) As String\nGlobal gEntry As Entry\n"
                            "Global gEntries(2) As Entry\n";
  expectOutput(decls + "Sub Main\n gList(2) = \"two\"\n gEntry.name = \"first\"\n gEntry.n = 1\n"
                       " gEntries(1).name = \"second\"\nEnd Sub\n",
               "");
  expectOutput(decls + "Sub Main\n Print gList(2); gEntry.name; gEntry.n; gEntries(1).name\nEnd Sub\n",
               "twofirst 1 second\n");
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);  // no module declares them now
}

// A global dynamic array of records is redimensioned with its strings
// kept or released as the new shape says.
TEST_F(RunGlobals, GlobalDynamicArraysOfRecords) {
  const std::string decls = "Type Entry\n name As String\n n As Integer\nEnd Type\n"
                            "Global gDyn() As Entry\n";
  expectOutput(decls + "Sub Main\n ReDim gDyn(1 To 3)\n gDyn(2).name = \"two\"\n"
                       " gDyn(3).name = \"three\"\n ReDim Preserve gDyn(1 To 2)\n"
                       " Print gDyn(2).name; UBound(gDyn)\nEnd Sub\n",
               "two 2 \n");
  expectOutput(decls + "Sub Main\n Print gDyn(2).name; LBound(gDyn)\n ReDim gDyn(4)\n"
                       " Print \"[\"; gDyn(2).name; \"]\"; UBound(gDyn)\nEnd Sub\n",
               "two 1 \n[] 4 \n");
}

// A second module declaring the same global record with a different type
// of the same name is refused; the same type is joined.
TEST_F(RunGlobals, RecordTypeMismatchRefusesTheModule) {
  expectOutput("Type Entry\n n As Integer\nEnd Type\nGlobal gEntry As Entry\n"
               "Sub Main\n gEntry.n = 3\nEnd Sub\n", "");
  auto r = run("Type Entry\n n As Long\nEnd Type\nGlobal gEntry As Entry\n"
               "Sub Main\n Print gEntry.n\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 905) << r.describe();
  EXPECT_EQ(instanceError(), "905 User-defined type 'Entry' mismatch");
  // The same global record with the same type is joined.
  expectOutput("Type Entry\n n As Integer\nEnd Type\nGlobal gEntry As Entry\n"
               "Sub Main\n Print gEntry.n\nEnd Sub\n", " 3 \n");
}

// Module-level data of every kind is set up when the module loads.
TEST_F(RunGlobals, ModuleDataIsSetUp) {
  expectOutput("Type Pair\n a As String\n b As Integer\nEnd Type\n"
               "Dim names(1 To 3) As String\nDim grid(1 To 3, 0 To 1) As Integer\n"
               "Dim pairs(2) As Pair\nDim v As Variant\n"
               "Sub Main\n names(3) = \"c\"\n grid(2, 1) = 21\n pairs(2).a = \"x\"\n"
               " Print names(3); grid(2, 1); pairs(2).a; IsEmpty(v)\n"
               " Print LBound(grid, 2); UBound(grid, 1); UBound(pairs)\nEnd Sub\n",
               "c 21 x-1 \n 0  3  2 \n");
}

}  // namespace
