// Tables of run-time library cases run as scripts: each case is the body of
// a SUB MAIN with the exact PRINT output it must give, or the number of the
// run-time error it must end with (the output before the error checked too).
//
// Tests whose results depend on the international settings run in a child
// process started after the [intl] keys were pinned: the settings are read
// once, when the engine DLL starts, so they cannot be changed under a
// running test process.
#pragma once
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>
#include "script_testing.h"

namespace {

struct RtlCase {
  const char *body;    // statements of SUB MAIN; "%D" stands for the test's folder
  const char *output;  // the whole PRINT output (LF line ends)
  int error = 0;       // the untrapped run-time error, 0 when MAIN must end normally
};

class RtlScript : public ScriptTest {
protected:
  void TearDown() override {
    if (inst) ZorReset(inst);  // files left open by a case must not stay in the folder
    ScriptTest::TearDown();
  }
  // The body with every "%D" replaced by the test's folder.
  std::string expand(const std::string &body) const {
    std::string s;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '%' && i + 1 < body.size() && body[i + 1] == 'D') {
        s += dir;
        ++i;
      } else {
        s += body[i];
      }
    }
    return s;
  }
  ScriptResult runBody(const std::string &body) { return runMain(expand(body)); }
  // Runs one case; the files it left open are closed afterwards, so that
  // every case starts with a free file-number table.
  void expectCase(const RtlCase &c) {
    auto r = runBody(c.body);
    ZorReset(inst);
    ASSERT_TRUE(r.compiled) << c.body << "\n" << r.describe();
    EXPECT_EQ(r.errNumber, c.error) << c.body << "\n" << r.describe();
    if (!c.error) {
      EXPECT_EQ(r.runStatus, 0) << c.body << "\n" << r.describe();
    }
    EXPECT_EQ(r.output, c.output) << c.body << "\n" << r.describe();
  }
  void expectCases(const std::vector<RtlCase> &cases) {
    for (auto &c : cases) expectCase(c);
  }
  // Writes a file of exactly these bytes into the test's folder.
  void writeFile(const std::string &name, const std::string &bytes) {
    HANDLE h = CreateFileA((dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD put = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
    CloseHandle(h);
  }
  // The bytes of a file of the test's folder ("<missing>" when absent).
  std::string readFile(const std::string &name) {
    HANDLE h = CreateFileA((dir + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string s;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    return s;
  }
};

// ---- pinned international settings ------------------------------------------

constexpr const char *kPinnedEnv = "ZOR_RTL_PINNED_INTL";

// US settings with a 12-hour clock, as the tables expect them.
inline const std::vector<std::pair<const char *, const char *>> &pinnedIntl() {
  static const std::vector<std::pair<const char *, const char *>> keys = {
      {"sThousand", ","}, {"sDecimal", "."},  {"sDate", "/"},   {"sTime", ":"},
      {"sCurrency", "$"}, {"sShortDate", "M/d/yy"},             {"sLongDate", "dddd, MMMM dd, yyyy"},
      {"iTime", "0"},     {"iTLZero", "0"},   {"s1159", "AM"},  {"s2359", "PM"}};
  return keys;
}

// True in a child started by runPinnedChild for this group of settings.
inline bool underPinnedIntl(const char *group) {
  char value[64] = {};
  GetEnvironmentVariableA(kPinnedEnv, value, sizeof value);
  return strcmp(value, group) == 0;
}

// Pins the settings (with `extra` keys overriding them), runs this test
// program again for the tests matching `filter` (which see
// underPinnedIntl(group)), restores the settings, and fails with the
// child's output when any of them failed.
inline void runPinnedChild(const char *group, const char *filter,
                           const std::vector<std::pair<const char *, const char *>> &extra = {}) {
  std::vector<std::pair<std::string, std::string>> saved;
  const char *absent = "\x01" "absent";
  auto pin = [&](const char *key, const char *value) {
    bool known = false;
    for (auto &k : saved) known = known || k.first == key;
    if (!known) {
      char old[256];
      GetProfileStringA("intl", key, absent, old, sizeof old);
      saved.push_back({key, old});
    }
    return WriteProfileStringA("intl", key, value) != 0;
  };
  for (auto &kv : pinnedIntl()) ASSERT_TRUE(pin(kv.first, kv.second)) << kv.first;
  for (auto &kv : extra) ASSERT_TRUE(pin(kv.first, kv.second)) << kv.first;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string cmd = std::string("\"") + self + "\" --gtest_filter=" + filter;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE rd = nullptr, wr = nullptr;
  ASSERT_TRUE(CreatePipe(&rd, &wr, &sa, 0));
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = wr;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  SetEnvironmentVariableA(kPinnedEnv, group);
  BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &si, &pi);
  SetEnvironmentVariableA(kPinnedEnv, nullptr);
  CloseHandle(wr);
  std::string out;
  DWORD code = 1;
  if (started) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(rd, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    WaitForSingleObject(pi.hProcess, 240000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(rd);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    WriteProfileStringA("intl", it->first.c_str(),
                        it->second == absent ? nullptr : it->second.c_str());
  ASSERT_TRUE(started) << cmd;
  EXPECT_EQ(code, 0u) << out;
  // A filter that matched nothing would pass silently.
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
}

// A fixture whose tests run only inside the child of their group: in the
// parent they are skipped (the driver test reports for them).
template <const char *Group> class PinnedRtlScript : public RtlScript {
protected:
  void SetUp() override {
    if (!underPinnedIntl(Group)) GTEST_SKIP() << "runs in the child with pinned [intl]";
    RtlScript::SetUp();
  }
  void TearDown() override {
    if (underPinnedIntl(Group)) RtlScript::TearDown();
  }
};

}  // namespace
