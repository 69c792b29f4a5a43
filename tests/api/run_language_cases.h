// Tables of small scripts run end to end: each case is either the body of a
// SUB MAIN or a whole module, with the exact PRINT output it must give and
// the run-time error it must end with (0: MAIN ends normally), or the
// compile error it must report.
#pragma once
#include <string>
#include <vector>
#include "script_testing.h"

namespace {

struct LangCase {
  const char *source;  // body of SUB MAIN, or a whole module when it holds "Sub Main"
  const char *output;  // the whole PRINT output (LF line ends)
  int error = 0;       // untrapped run-time error (0: none)
};

class LangScript : public ScriptTest {
protected:
  ScriptResult runCase(const std::string &src) {
    bool module = src.find("Sub Main") != std::string::npos ||
                  src.find("SUB MAIN") != std::string::npos;
    return module ? run(src) : runMain(src);
  }
  void expectCase(const LangCase &c) {
    auto r = runCase(c.source);
    ZorReset(inst);
    ASSERT_TRUE(r.compiled) << c.source << "\n" << r.describe();
    EXPECT_EQ(r.errNumber, c.error) << c.source << "\n" << r.describe();
    if (!c.error) {
      EXPECT_EQ(r.runStatus, 0) << c.source << "\n" << r.describe();
    }
    EXPECT_EQ(r.output, c.output) << c.source << "\n" << r.describe();
  }
  void expectCases(const std::vector<LangCase> &cases) {
    for (auto &c : cases) expectCase(c);
  }
  // The source must not compile; its first compile error is `number`
  // (reported as a negative engine code or a positive BASIC number).
  void expectCompileError(const std::string &src, int number) {
    auto r = runCase(src);
    EXPECT_FALSE(r.compiled) << src << "\n" << r.describe();
    EXPECT_EQ(r.firstError(), number) << src << "\n" << r.describe();
  }
};

} // namespace
