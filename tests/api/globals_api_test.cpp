// Globals as a host sees them: created, read through their address, shared
// with compiled modules that declare them, checked against those modules'
// declarations, removed, and released when the instance ends.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "zor.h"

namespace {

// Ignores the error details, since the tests judge a compilation by the status that compile
// returns.
int16_t ZORCALLBACK onError(int16_t, int16_t, int32_t, const char *, const char *) { return 0; }

// Binary mode keeps the "\r\n" in the sources as written; text mode would turn each into "\r\r\n".
// The function returns void because ASSERT_NE needs that.
void writeAll(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Each test gets a new instance and a directory named after the process. A typical test compiles a
// source into mod.zbx, loads it, and compares what the module declared with what the host sees
// through address.
class GlobalsApi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zorglobals" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    // RemoveDirectoryA only removes an empty directory, so the files go first. A test that makes
    // further files there must delete them itself.
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA((dir + "mod.zbx").c_str());
    RemoveDirectoryA(dir.c_str());
    // A test that ends the instance itself sets inst to null, which keeps it from being terminated
    // twice.
    if (inst) {
      EXPECT_EQ(ZorTerminate(inst), 0);
    }
  }
  // Compiles the source into mod.zbx; 0 on success.
  int compile(const std::string &source) {
    writeAll(dir + "in.zbs", source);
    return ZorCompile(inst, (dir + "in.zbs").c_str(), (dir + "mod.zbx").c_str(), onError, nullptr,
                      nullptr, nullptr);
  }
  // Joins number and text into one string, such as "904 Global variable 'X' type mismatch", so a
  // single comparison covers both.
  std::string lastError() {
    uint16_t number = 0;
    char text[256] = {};
    ZorGetInstanceError(inst, &number, text, sizeof text);
    return std::to_string(number) + " " + text;
  }
  // Gives null when the lookup fails, so tests can also use it to check that a global is gone.
  void *address(const char *name) {
    zorVariableInfo info;
    return ZorGetGlobal(inst, name, sizeof info, &info) == 0 ? info.address : nullptr;
  }
  zorInstance *inst = nullptr;
  std::string dir;
};

TEST_F(GlobalsApi, CreateReadAndReplace) {
  int32_t v = 5;
  ASSERT_EQ(ZorCreateGlobal(inst, "Level", 0x81, &v, 0), 0);
  // Created as "Level" and found as "level": names are matched without regard to case.
  int32_t *p = static_cast<int32_t *>(address("level"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 5);
  v = 6;
  ASSERT_EQ(ZorCreateGlobal(inst, "LEVEL", 0x81, &v, 0), 0);
  // Creating an existing global again with the same type overwrites its value in place. The
  // address stays, so the pointer taken earlier now reads 6.
  EXPECT_EQ(address("Level"), p);
  EXPECT_EQ(*p, 6);

  zorStringDescr s = {0, 5, (char *)"first"};
  ASSERT_EQ(ZorCreateGlobal(inst, "Caption", 4, &s, 0), 0);
  // The new text is longer than the old one, 6 characters against 5, so the replacement must renew
  // the string data and its length.
  s = {0, 6, (char *)"second"};
  ASSERT_EQ(ZorCreateGlobal(inst, "Caption", 4, &s, 0), 0);
  auto *d = static_cast<zorStringDescr *>(address("Caption"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(d->data, d->length), "second");

  zorVariant var;
  ZorVariantInit(&var);
  // Type 3 marks a Long, the member lVal that is set next.
  var.vt = 3;
  var.lVal = 77;
  ASSERT_EQ(ZorCreateGlobal(inst, "Any", 7, &var, 0), 0);
  EXPECT_EQ(static_cast<zorVariant *>(address("Any"))->lVal, 77);
}

TEST_F(GlobalsApi, StatusesOfTheCalls) {
  int16_t v = 1;
  zorVariableInfo info;
  EXPECT_EQ(ZorGetGlobal(inst, "X", sizeof info, &info), -1045);  // no store yet
  EXPECT_EQ(ZorFreeGlobal(inst, "X"), -1045);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);
  // Both datatypes are refused with -1043 before anything is stored.
  EXPECT_EQ(ZorCreateGlobal(inst, "When", 0x85, &v, 0), -1043);
  EXPECT_EQ(ZorCreateGlobal(inst, "Obj", 0x2003, &v, 0), -1043);
  ASSERT_EQ(ZorCreateGlobal(inst, "X", 0x80, &v, 0), 0);
  // The size must match the record; 100 does not, and the call gives -1046 although X exists.
  EXPECT_EQ(ZorGetGlobal(inst, "X", 100, &info), -1046);
  // X was created as 0x80, so asking for it as 0x81 is a mismatch. The status is also kept as the
  // instance's error, with the name in its text.
  EXPECT_EQ(ZorCreateGlobal(inst, "X", 0x81, &v, 0), 904);
  EXPECT_EQ(lastError(), "904 Global variable 'X' type mismatch");
  // A null instance and a pointer to something else must be refused with the same status; the test
  // does not fix which one.
  EXPECT_EQ(ZorCreateGlobal(nullptr, "X", 0x80, &v, 0), ZorCreateGlobal((zorInstance *)&v, "X", 0x80, &v, 0));
  EXPECT_EQ(ZorFreeGlobal(inst, "X"), 0);
  EXPECT_EQ(ZorGetGlobal(inst, "X", sizeof info, &info), -1045);
  ASSERT_EQ(ZorCreateGlobal(inst, "Y", 0x80, &v, 0), 0);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);
  EXPECT_EQ(ZorGetGlobal(inst, "Y", sizeof info, &info), -1045);
}

// Growing the store never moves a value whose address the host holds.
TEST_F(GlobalsApi, HeldAddressesSurviveGrowth) {
  double d = 0.25;
  ASSERT_EQ(ZorCreateGlobal(inst, "First", 0x83, &d, 0), 0);
  double *held = static_cast<double *>(address("First"));
  // 2000 further entries make the store grow well past its first allocation, while held keeps
  // pointing to the first value.
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(ZorCreateGlobal(inst, ("G" + std::to_string(i)).c_str(), 0x83, &d, 0), 0);
  EXPECT_EQ(address("First"), held);
  *held = 0.75;
  EXPECT_EQ(*static_cast<double *>(address("First")), 0.75);
}

// A module's global constant is a global of the store: its declaration
// carries its value.
TEST_F(GlobalsApi, AModuleDeclaringAnotherTypeFailsToLoad) {
  // The constant 5 gets the 16-bit type 0x80, as Limit does in the next test. The host declares X
  // as 0x81, so the load fails with 904 even though both values are 5.
  ASSERT_EQ(compile("Global Const X = 5\r\nSub Main\r\nEnd Sub\r\n"), 0);
  int32_t v = 5;
  ASSERT_EQ(ZorCreateGlobal(inst, "X", 0x81, &v, 0), 0);
  zorModuleHandle h = 0;
  EXPECT_EQ(ZorLoad(inst, (dir + "mod.zbx").c_str(), &h), 904);
  EXPECT_EQ(lastError(), "904 Global variable 'X' type mismatch");
}

TEST_F(GlobalsApi, AModuleSharesItsGlobalsWithTheHost) {
  ASSERT_EQ(compile("Global Const Limit = 300\r\nSub Main\r\nEnd Sub\r\n"), 0);
  zorModuleHandle h = 0;
  ASSERT_EQ(ZorLoad(inst, (dir + "mod.zbx").c_str(), &h), 0);
  zorVariableInfo info;
  ASSERT_EQ(ZorGetGlobal(inst, "LIMIT", sizeof info, &info), 0);
  // The entry keeps the spelling of its declaration, whatever case the lookup used.
  EXPECT_STREQ(info.name, "Limit");
  EXPECT_EQ(info.datatype, 0x80u);
  ASSERT_NE(info.address, nullptr);
  EXPECT_EQ(*static_cast<int16_t *>(info.address), 300);
  // The host joins it with the same declaration, value included.
  int16_t same = 300, other = 301;
  // With 1 as the last argument the value is part of the declaration: 300 agrees with the module,
  // 301 is a mismatch though its type is right.
  EXPECT_EQ(ZorCreateGlobal(inst, "Limit", 0x80, &same, 1), 0);
  EXPECT_EQ(ZorCreateGlobal(inst, "Limit", 0x80, &other, 1), 904);
  // Loaded a second time under another name, the module joins the entry.
  CopyFileA((dir + "mod.zbx").c_str(), (dir + "two.zbx").c_str(), FALSE);
  zorModuleHandle h2 = 0;
  ASSERT_EQ(ZorLoad(inst, (dir + "two.zbx").c_str(), &h2), 0);
  EXPECT_EQ(address("Limit"), info.address);
  // While a loaded module uses the global, both free calls return 1 and leave it in place at the
  // same address.
  EXPECT_EQ(ZorFreeGlobal(inst, "Limit"), 1);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 1);
  EXPECT_EQ(address("Limit"), info.address);
  // Both modules joined the entry, so both must be unloaded before ZorFreeGlobal below succeeds
  // with 0. Unloading alone does not remove it: that call still finds it.
  EXPECT_EQ(ZorUnload(inst, h), 0);
  EXPECT_EQ(ZorUnload(inst, h2), 0);
  DeleteFileA((dir + "two.zbx").c_str());
  EXPECT_EQ(ZorFreeGlobal(inst, "Limit"), 0);
  EXPECT_EQ(address("Limit"), nullptr);
}

TEST_F(GlobalsApi, AModulesStringConstantIsAFixedString) {
  ASSERT_EQ(compile("Global Const Greeting = \"hello\"\r\n"), 0);
  zorModuleHandle h = 0;
  ASSERT_EQ(ZorLoad(inst, (dir + "mod.zbx").c_str(), &h), 0);
  zorVariableInfo info;
  ASSERT_EQ(ZorGetGlobal(inst, "Greeting", sizeof info, &info), 0);
  // The upper 16 bits hold the length of the fixed string and the lower ones its type: 5
  // characters of type 6 give 0x50006.
  EXPECT_EQ(info.datatype, (5u << 16) | 6);
  // The length is given explicitly, so the test does not depend on a NUL after the text.
  EXPECT_EQ(std::string(static_cast<const char *>(info.address), 5), "hello");
  EXPECT_EQ(ZorUnload(inst, h), 0);
}

TEST_F(GlobalsApi, TerminationReleasesTheValues) {
  zorStringDescr s = {0, 4, (char *)"text"};
  ASSERT_EQ(ZorCreateGlobal(inst, "S", 4, &s, 0), 0);
  EXPECT_EQ(ZorTerminate(inst), 0);
  // TearDown sees the null and does not terminate the instance again.
  inst = nullptr;
}

}  // namespace
