// Script tests with the host's "Counter" class registered: expectBalanced
// runs a script and checks its output and that every reference the engine
// took on a Counter it also dropped.
#pragma once
#include "script_testing.h"
#include "host_class_testing.h"

namespace {

class CounterScriptTest : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    if (HasFatalFailure()) return;
    cls = hostclass::registerCounter(inst, "Counter");
    ASSERT_EQ(cls & 0xFFFF, 0x2008u) << std::hex << cls;
  }
  // Runs the script (its module is unloaded after the run) and checks the
  // output and that the references balance.
  void expectBalanced(const std::string &source, const std::string &output) {
    auto r = run(source);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, output) << r.describe();
    EXPECT_TRUE(objects.balanced()) << objects.describe();
    EXPECT_EQ(objects.bad, 0) << "calls with a pointer that is no Counter";
  }
  hostclass::Registry objects;
  zorDataType cls = 0;
};

}  // namespace
