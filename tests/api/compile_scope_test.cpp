// Type names, DEFtype statements and the undefined-name callbacks as a host
// sees them through ZorCompile: which errors are reported, on which line,
// and which names the host is asked for.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "zor.h"
#include "compile_api_testing.h"

namespace {

// One request made to onUndefined. The name is held as a std::string, a copy that stays readable
// after the callback returns.
struct Asked {
  std::string name;
  int kind;
};
// Filled by onUndefined and emptied in SetUp but not in compile(), so names from several compiles
// in one test add up here.
std::vector<Asked> gAsked;

int16_t ZORCALLBACK onUndefined(char *name, int16_t kind, zorContext *) {
  gAsked.push_back({name, kind});
  return 0;
}

class CompileScope : public CompileApiTest {
protected:
  CompileScope() : CompileApiTest("zorscope") {}
  void SetUp() override {
    gCalls.clear();
    gAsked.clear();
    CompileApiTest::SetUp();
  }
  // Hides the base fixture's compile and drops ZorCompile's result, so tests judge a source by its
  // reports. It returns void because ASSERT_NE needs that; a failed open leaves this function but
  // not the calling test.
  void compile(const std::string &source) {
    std::string in = dir + "in.zbs";
    FILE *f = fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    // Reports of an earlier source must go first, since several tests compile more than once and
    // count only the latest reports.
    gCalls.clear();
    ZorCompile(inst, in.c_str(), (dir + "out.zbx").c_str(), onError, nullptr, nullptr, nullptr);
    traceCalls();
  }
};

TEST_F(CompileScope, DefTypeErrorsAreReportedOnTheirLines) {
  struct Case {
    const char *source;
    int number, line;
    const char *text;
  } cases[] = {
      {"DEFINT A-C\nDEFLNG B\n", -2402, 2, "Duplicate DEFtype statement"},
      {"DEFSTR Z-X\n", -2401, 1, "DEFtype range must be in order"},
      {"DEFINT A-C, X\nDEFINT Y\n", 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    compile(c.source);
    // Each source is checked against all four numbers. For DEFINT A-C then DEFLNG B, B lies inside
    // A-C, so -2402 must appear once and the other three not at all. The last row's 0 matches none
    // of them, so it expects no report.
    for (int n : {-2400, -2401, -2402, -2403}) {
      std::vector<Call> r = reportsOf(n);
      if (n != c.number) {
        EXPECT_TRUE(r.empty()) << c.source << " reported " << n;
        continue;
      }
      ASSERT_EQ(r.size(), 1u) << c.source;
      EXPECT_EQ(r[0].kind, ZOR_COMPILE_ERROR);
      EXPECT_EQ(r[0].line, c.line);
      EXPECT_EQ(r[0].text, c.text);
    }
  }
}

TEST_F(CompileScope, DefTypeSettingsDoNotReachTheNextCompile) {
  compile("DEFINT A\n");
  // In a single source this second statement for A would be a duplicate; on the same instance it
  // must start afresh.
  compile("DEFLNG A\n");
  EXPECT_TRUE(reportsOf(-2402).empty());
}

TEST_F(CompileScope, TypeSpecificationErrors) {
  struct Case {
    const char *source;
    int number;
    const char *text;
  } cases[] = {
      {"DIM x AS Nowhere\n", -2125, "'Nowhere' is not a record type"},
      {"DIM s AS STRING * 0\n", -2406, "Fixed string length is too short"},
      {"DIM o AS NEW Nowhere\n", -2465, "'Nowhere' is not a class"},
  };
  for (const Case &c : cases) {
    compile(c.source);
    std::vector<Call> r = reportsOf(c.number);
    // Stops the test before r[0] is read from an empty list.
    ASSERT_EQ(r.size(), 1u) << c.source;
    EXPECT_EQ(r[0].line, 1) << c.source;
    EXPECT_EQ(r[0].text, c.text) << c.source;
  }
}

TEST_F(CompileScope, DateIsATypeName) {
  // Syntax errors of a declaration line, any of which would mean AS DATE is
  // not accepted.
  const int syntax[] = {-2100, -2107, -2286, -2393, -2424};
  compile("DIM d AS DATE\nCONST k AS DATE = 1\n");
  for (int n : syntax) EXPECT_TRUE(reportsOf(n).empty()) << n;
  // Date is a type, but not one a FUNCTION may return.
  compile("FUNCTION f AS DATE\nEND FUNCTION\n");
  for (int n : syntax) EXPECT_TRUE(reportsOf(n).empty()) << n;
  std::vector<Call> r = reportsOf(-2118);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].line, 1);
  EXPECT_EQ(r[0].text, "Invalid function type");
}

TEST_F(CompileScope, AnUnknownTypeIsAskedForOnce) {
  zorCallbackRecord rec = {0, reinterpret_cast<void *>(&onUndefined)};
  ASSERT_EQ(ZorRegisterCallbacks(inst, 1, &rec), 0);
  compile("DIM a AS Gadget\nDIM b AS Gadget\n");
  int asked = 0;
  // Other names are skipped, so only requests for Gadget count.
  for (const Asked &a : gAsked)
    if (a.name == "Gadget") {
      ++asked;
      EXPECT_EQ(a.kind, ZOR_UNDEFINED_TYPE_NAME);
    }
  EXPECT_EQ(asked, 1);
  // The callback's 0 leaves Gadget undefined: one request, yet both DIM lines report the error.
  EXPECT_EQ(reportsOf(-2125).size(), 2u);
  int16_t located = 0;
  zorDataType dt = 0;
  located = ZorLocateType(inst, "Gadget", &dt);
  EXPECT_EQ(located, 1);
}

}  // namespace
