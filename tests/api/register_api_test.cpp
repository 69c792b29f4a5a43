// Registration as a host does it through the DLL, and what compiles then see:
// registered names resolve, clash with the script's own declarations, and
// names registered from the register callback last only for that compile.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "zor.h"

namespace {

// Reports of code generation routines not built yet are left out.
bool isPendingReport(const Call &c) {
  // Report -2001 is dropped only when its text says the routine is not built yet. Report -2281 is
  // dropped unless its text is exactly the one compared here. Every other number is kept.
  if (c.number == -2001) return c.text.find("is not built yet") != std::string::npos;
  return c.number == -2281 && c.text != "error -> [Single mode]";
}

// The register callback takes no arguments, so it reaches the instance through this global, which
// SetUp fills.
zorInstance *gInst = nullptr;
// Callbacks push their results here and the test checks them after the compile. The vector
// outlives a test, so users clear it first.
std::vector<int> gCallbackStatus;

void ZORCALLBACK registerLocalNames() {
  int16_t v = 7;
  gCallbackStatus.push_back(ZorRegisterConst(gInst, "LocalK", 0x80, 1, &v));
  zorDataType c = ZorRegisterClass(gInst, "LocalClass", 0, nullptr, 0, nullptr, 0, nullptr,
                                   nullptr, nullptr, 0, nullptr, nullptr);
  // This entry is a pass mark, not a status: 0 needs a nonzero high half and 0x2008 in the low
  // half, anything else gives -1.
  gCallbackStatus.push_back((int16_t)(c >> 16) == 0 || (c & 0xFFFF) != 0x2008 ? -1 : 0);
  // A permanent class cannot derive from a compile-local one.
  zorDataType d = ZorRegisterClass(gInst, "PermDerived", 0, nullptr, 1, &c, 0, nullptr, nullptr,
                                   nullptr, 1, nullptr, nullptr);
  // On failure the high half of the returned type holds the error, read as a signed 16-bit number.
  gCallbackStatus.push_back((int16_t)(d >> 16));
  // So can a record type with a member of a compile-local class.
  zorTypeMemberDef m[1] = {};
  strcpy(m[0].name, "obj");
  m[0].datatype = c;
  gCallbackStatus.push_back((int16_t)(ZorRegisterType(gInst, "PermRec", 1, m) >> 16));
}

class RegisterApi : public CompileApiTest {
protected:
  RegisterApi() : CompileApiTest("zorreg") {}
  void SetUp() override {
    // The base SetUp must run first, because gInst copies the inst it leaves behind.
    CompileApiTest::SetUp();
    gInst = inst;
  }
  // The reports of a compile, pending ones left out.
  std::vector<Call> compile(const std::string &source, zorRegisterCallback reg = nullptr) {
    std::string in = writeSource(source);
    ZorCompile(inst, in.c_str(), out.c_str(), onError, nullptr, nullptr, reg);
    std::vector<Call> r;
    for (const Call &c : gCalls) {
      // With ZOR_TRACE set, every report is printed, including those the filter then drops.
      if (getenv("ZOR_TRACE")) printf("  %d line %d: %s\n", c.number, c.line, c.text.c_str());
      if (!isPendingReport(c)) r.push_back(c);
    }
    return r;
  }
  // A failed ASSERT here leaves only this helper, and the calling test carries on without the
  // remaining names.
  void registerHostNames() {
    int16_t v = 42;
    ASSERT_EQ(ZorRegisterConst(inst, "Answer", 0x80, 1, &v), 0);
    ASSERT_EQ(ZorRegisterVar(inst, "Counter", 0x81, 1), 0);
    zorTypeMemberDef m[2] = {};
    strcpy(m[0].name, "x");
    m[0].datatype = 0x80;
    strcpy(m[1].name, "y");
    m[1].datatype = 0x83;
    ASSERT_EQ(ZorRegisterType(inst, "HostRec", 2, m) & 0xFFFF, 0x2000u);
    zorDataType types[3] = {0x81, 0x181, 0x181};
    // One string carries the procedure name and both parameter names, split by newlines. The count
    // is 2 while types has three entries.
    ASSERT_EQ(ZorRegisterDLLProc(inst, "HostBeep\nfreq\nlen", 2, types, "KERNEL32.DLL", 0), 0);
    zorMethodDef meth = {};
    meth.name = "Count";
    meth.invokeKind = ZORINVOKE_PROPGET;
    meth.resultType = 0x81;
    meth.bindingKind = ZORFUNC_HOST;
    meth.convention = 1;
    // No script in these tests calls Count; a call would jump to address 0x1000.
    meth.hostFunction = (void *)0x1000;
    // Starting at 1 shows that the registration wrote the method's own status, 0 on success.
    int16_t ms = 1;
    zorDataType c = ZorRegisterClass(inst, "HostClass", 0, nullptr, 0, nullptr, 1, &meth, nullptr,
                                     nullptr, 0, nullptr, &ms);
    ASSERT_EQ(c & 0xFFFF, 0x2008u);
    ASSERT_EQ(ms, 0);
    // The lower-case lookup must return the identical 32-bit value, high half included, so class
    // names match without regard to case.
    ASSERT_EQ(ZorGetClass(inst, "hostclass"), c);
  }
};

TEST_F(RegisterApi, RegisteredNamesResolve) {
  registerHostNames();
  const char *ok[] = {
      "DIM r AS HostRec\n",
      "DIM o AS HostClass\n",
      "SUB s\n DIM r AS HostRec\nEND SUB\n",
  };
  for (const char *src : ok) {
    auto r = compile(src);
    EXPECT_TRUE(r.empty()) << src << (r.empty() ? "" : r[0].text);
  }
  // An unregistered name must still fail, which shows that the empty report lists above come from
  // the registrations.
  auto r = compile("DIM r AS NoSuchRec\n");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].number, -2125);
  EXPECT_EQ(r[0].text, "'NoSuchRec' is not a record type");
}

TEST_F(RegisterApi, ScriptDeclarationsClashWithRegisteredNames) {
  registerHostNames();
  struct Case {
    const char *source;
    int number;
    const char *text;
  } cases[] = {
      {"TYPE HostRec\n a AS INTEGER\nEND TYPE\n", -2123, "'HostRec' TYPE redefinition"},
      {"TYPE HostClass\n a AS INTEGER\nEND TYPE\n", -2123, "'HostClass' TYPE redefinition"},
      {"SUB HostBeep\nEND SUB\n", -2344, "Redefinition of procedure 'HostBeep'"},
      {"DECLARE SUB HostBeep LIB \"X\" (a AS INTEGER)\n", -2344,
       "Redefinition of procedure 'HostBeep'"},
  };
  for (const Case &c : cases) {
    auto r = compile(c.source);
    // Only the first report is compared, so follow-up reports do not matter. The ASSERT guards the
    // r[0] access.
    ASSERT_FALSE(r.empty()) << c.source;
    EXPECT_EQ(r[0].number, c.number) << c.source;
    EXPECT_EQ(r[0].text, c.text) << c.source;
  }
}

TEST_F(RegisterApi, RegisterCallbackNamesAreCompileLocal) {
  gCallbackStatus.clear();
  auto r = compile("TYPE LocalClass\n a AS INTEGER\nEND TYPE\n", registerLocalNames);
  // The entries are in push order: constant, class, derived class, record type. The last two are
  // refused with -2493 because they would outlast the class they refer to.
  ASSERT_EQ(gCallbackStatus.size(), 4u);
  EXPECT_EQ(gCallbackStatus[0], 0);
  EXPECT_EQ(gCallbackStatus[1], 0);
  EXPECT_EQ(gCallbackStatus[2], -2493);
  EXPECT_EQ(gCallbackStatus[3], -2493);
  ASSERT_FALSE(r.empty());
  // The script's TYPE clashes with LocalClass, so callback names are already visible to the
  // compile that asked for them.
  EXPECT_EQ(r[0].number, -2123);
  // Gone with the compile: the names are free again.
  EXPECT_EQ((int16_t)(ZorGetClassEx(inst, "LocalClass", 1) >> 16), -1075);
  int16_t v = 1;
  // The first call succeeds because the callback's LocalK is gone. The second gets -2110, the
  // answer for a name already taken, since this constant was registered outside a compile and
  // stays.
  EXPECT_EQ(ZorRegisterConst(inst, "LocalK", 0x80, 1, &v), 0);
  EXPECT_EQ(ZorRegisterConst(inst, "LocalK", 0x80, 1, &v), -2110);
}

// A record type registered from the register callback runs on a compile
// object of its own inside the running compile, and comes out permanent.
void ZORCALLBACK registerTypeInCallback() {
  zorTypeMemberDef m[1] = {};
  strcpy(m[0].name, "v");
  m[0].datatype = 0x81;
  // Only the low half is pushed, so success shows as 0x2000 rather than as 0.
  gCallbackStatus.push_back((int)(ZorRegisterType(gInst, "CbRec", 1, m) & 0xFFFF));
  zorAppDialogControlDef c[1] = {{"Text", 4}};
  gCallbackStatus.push_back(ZorRegisterAppDialogBox(gInst, "CbDlg", 1, c, 5));
}

TEST_F(RegisterApi, TypesRegisteredDuringACompileArePermanent) {
  gCallbackStatus.clear();
  // The source uses both names in the same compile that registers them.
  auto r = compile("DIM r AS CbRec\nDIM d AS CbDlg\n", registerTypeInCallback);
  ASSERT_EQ(gCallbackStatus.size(), 2u);
  EXPECT_EQ(gCallbackStatus[0], 0x2000);
  EXPECT_EQ(gCallbackStatus[1], 0);
  EXPECT_TRUE(r.empty()) << (r.empty() ? "" : r[0].text);
  zorDataType t = 0;
  EXPECT_EQ(ZorLocateType(inst, "CbRec", &t), 0);
  EXPECT_EQ(t & 0xFFFF, 0x2000u);
  // After the compile both names can still be located; a dialog box has 0x2002 in its low half, a
  // record type 0x2000.
  EXPECT_EQ(ZorLocateType(inst, "CbDlg", &t), 0);
  EXPECT_EQ(t & 0xFFFF, 0x2002u);
}

// Names supplied by an undefined-name callback: permanent unless the host's
// instance flag 0x0002 asks for compile-local ones.
int16_t ZORCALLBACK supplyName(char *name, int16_t kind, zorContext *) {
  // Eight is the length of "Supplied", so both names used below match. Returning 0 declines a
  // name, and 1 says it has been supplied.
  if (kind != 2 || strncmp(name, "Supplied", 8) != 0) return 0;
  int16_t v = 3;
  gCallbackStatus.push_back(ZorRegisterConst(gInst, name, 0x80, 1, &v));
  return 1;
}

TEST_F(RegisterApi, UndefinedNameCallbackScope) {
  zorCallbackRecord rec = {0, (void *)supplyName};
  ASSERT_EQ(ZorRegisterCallbacks(inst, 1, &rec), 0);
  struct Round {
    uint32_t flags;
    const char *name;
    int16_t afterwards;  // registering the name again after the compile
  } rounds[] = {{2, "SuppliedLocal", 0}, {0, "SuppliedKept", -2110}};
  // Flag 2 makes the constant compile-local, so registering it again gives 0. Flag 0 keeps it, so
  // the second registration gives -2110.
  for (const Round &r : rounds) {
    ASSERT_EQ(ZorSetInstanceFlags(inst, r.flags), 0);
    gCallbackStatus.clear();
    auto reports = compile(std::string("CONST c = ") + r.name + "\n");
    EXPECT_TRUE(reports.empty()) << r.name << (reports.empty() ? "" : reports[0].text);
    // One entry means the callback registered the name exactly once for this compile.
    ASSERT_EQ(gCallbackStatus.size(), 1u) << r.name;
    EXPECT_EQ(gCallbackStatus[0], 0) << r.name;
    int16_t v = 1;
    EXPECT_EQ(ZorRegisterConst(inst, r.name, 0x80, 1, &v), r.afterwards) << r.name;
  }
}

TEST_F(RegisterApi, TypeRegistrationResults) {
  zorTypeMemberDef m[1] = {};
  strcpy(m[0].name, "a");
  m[0].datatype = 0x80;
  EXPECT_EQ(ZorRegisterTypeEx(inst, "Sized", 1, m, 100, 2) & 0xFFFF, 0x2000u);
  // "sized" differs from "Sized" only in case and counts as a redefinition: 15 in the low half
  // marks the failure and the high half holds -2123.
  zorDataType again = ZorRegisterType(inst, "sized", 1, m);
  EXPECT_EQ(again & 0xFFFF, 15u);
  EXPECT_EQ((int16_t)(again >> 16), -2123);
  zorDataType found = 0;
  // The refused attempt leaves the first registration in place.
  EXPECT_EQ(ZorLocateType(inst, "Sized", &found), 0);
  EXPECT_EQ(found & 0xFFFF, 0x2000u);
  zorDataType sub = 5;
  EXPECT_EQ(ZorRegisterDLLProcEx(inst, 2, "P", 0, &sub, "L", 1), -1055);
  EXPECT_EQ(ZorSetDefaultVariable(inst, ""), 0);
  // The variable is registered first, so the refusal that follows concerns a name that exists.
  EXPECT_EQ(ZorRegisterVar(inst, "IntVar", 0x80, 1), 0);
  EXPECT_EQ(ZorSetDefaultVariable(inst, "IntVar"), -2505);
  // A class registration with two bases is refused with -2436.
  zorDataType twoBases[2] = {0x2008, 0x2008};
  zorDataType bad = ZorRegisterClass(inst, "B", 0, nullptr, 2, twoBases, 0, nullptr, nullptr,
                                     nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(bad & 0xFFFF, 15u);
  EXPECT_EQ((int16_t)(bad >> 16), -2436);
}

}  // namespace
