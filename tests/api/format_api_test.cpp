// ZorFormat as a host calls it. The patterns use no separator of the
// international settings, so the results hold under any of them.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "zor.h"

namespace {

class FormatApi : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(0, ZorInitiate(&instance_, nullptr)); }
  void TearDown() override { ZorTerminate(instance_); }
  zorInstance *instance_ = nullptr;
};

// The string is allocated by the engine, so whoever calls this must release the variant with
// ZorVariantClearEx.
zorVariant text(const char *s) {
  zorVariant v{};
  v.vt = ZOR_VAR_STRING;
  v.strVal = ZorAllocString(s);
  return v;
}

zorVariant dbl(double d) {
  zorVariant v{};
  v.vt = ZOR_VAR_DOUBLE;
  v.dblVal = d;
  return v;
}

// Copies by the stored length, not up to a NUL, and then clears the variant so that the same
// result can be passed to the next call. A variant that is not a string gives an empty text, which
// fails the comparison in the caller.
std::string take(zorVariant &v) {
  std::string s = v.vt == ZOR_VAR_STRING && v.strVal ? std::string(v.strVal, ZorStringLen(v.strVal))
                                                      : std::string();
  ZorVariantClearEx(nullptr, &v);
  return s;
}

TEST_F(FormatApi, FormatsUnderAPattern) {
  // The percent sign scales by 100: 0.256 becomes 25.6, which rounds to 26 as the pattern has no
  // decimals.
  zorVariant value = dbl(0.256), format = text("0%"), result{};
  ASSERT_EQ(0, ZorFormat(instance_, &value, &format, &result));
  EXPECT_EQ(ZOR_VAR_STRING, result.vt);
  EXPECT_EQ("26%", take(result));

  // By reference values are followed.
  double d = 12345;
  zorVariant ref{};
  // The variant holds only the address of d, so d has to live until the call returns. 12345 is
  // 1.2345E4, and one digit before the exponent leaves 1E+04.
  ref.vt = ZOR_VAR_DOUBLE | ZOR_VAR_BYREF;
  ref.byref = &d;
  zorVariant sci = text("0E+00");
  ASSERT_EQ(0, ZorFormat(instance_, &ref, &sci, &result));
  EXPECT_EQ("1E+04", take(result));
  ZorVariantClearEx(nullptr, &format);
  ZorVariantClearEx(nullptr, &sci);
}

TEST_F(FormatApi, MissingFormatGivesTheGeneralDisplay) {
  zorVariant value = dbl(-25), result{};
  ASSERT_EQ(0, ZorFormat(instance_, &value, nullptr, &result));
  EXPECT_EQ("-25", take(result));
  // An Empty variant as the format acts like a null pointer: both give the general display.
  zorVariant empty{};
  ASSERT_EQ(0, ZorFormat(nullptr, &value, &empty, &result));  // the current instance
  EXPECT_EQ("-25", take(result));
  // A named format instead of a pattern: -25 is not zero, so it counts as Yes.
  zorVariant yes = text("Yes/No");
  ASSERT_EQ(0, ZorFormat(instance_, &value, &yes, &result));
  EXPECT_EQ("Yes", take(result));
  ZorVariantClearEx(nullptr, &yes);
}

TEST_F(FormatApi, Errors) {
  zorVariant value = dbl(1), nul{}, bad = text("0E"), result{};
  // A Null format is an error, unlike an Empty one, and the result stays Empty after it.
  nul.vt = ZOR_VAR_NULL;
  EXPECT_EQ(94, ZorFormat(instance_, &value, &nul, &result));
  EXPECT_EQ(ZOR_VAR_EMPTY, result.vt);
  // The pattern "0E" stops before the sign and digits of its exponent, so it is refused; "0E+00"
  // above is the complete form.
  EXPECT_EQ(5, ZorFormat(instance_, &value, &bad, &result));
  EXPECT_EQ(5, ZorFormat(instance_, nullptr, &bad, &result));
  EXPECT_EQ(5, ZorFormat(instance_, &value, &bad, nullptr));
  // The address of a plain int stands for a handle that is no instance. The other arguments are
  // valid, so the status can only come from the instance check.
  int notAnInstance = 0;
  EXPECT_EQ(ZOR_ERR_INVALID_INSTANCE,
            ZorFormat(reinterpret_cast<zorInstance *>(&notAnInstance), &value, nullptr, &result));
  ZorVariantClearEx(nullptr, &bad);
}

}  // namespace
