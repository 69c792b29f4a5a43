// International settings read from the WIN.INI section "intl".
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "date.h"
#include "intl.h"

namespace {

// Writes profile keys for one test and puts back what was there before (or
// removes keys that were absent), then reloads, so that the profile and the
// process-wide block are as they were.
class IntlProfile : public ::testing::Test {
protected:
  // The old value is saved before the new one is written, with kAbsent as the default so that a
  // missing key can be told from an empty one. The write alone does not change the loaded
  // settings: a test must call loadIntlSettings after its last set.
  void set(const char *key, const char *value) {
    char old[256];
    GetProfileStringA("intl", key, kAbsent, old, sizeof old);
    saved_.push_back({key, old});
    ASSERT_TRUE(WriteProfileStringA("intl", key, value)) << key;
  }
  void TearDown() override {
    // Going backwards matters when a test sets a key twice. The second save of sShortDate in
    // ReloadReplacesTexts holds "yy/MM/dd", so it is written back first and the user's own value
    // last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      WriteProfileStringA("intl", it->first.c_str(),
                          it->second == kAbsent ? nullptr : it->second.c_str());
    loadIntlSettings();
  }
  // The leading control character keeps the marker apart from real settings. The literal is split
  // because "\x01absent" would read the letters a and b as further hex digits.
  static constexpr const char *kAbsent = "\x01" "absent";
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(IntlProfile, ReadsEveryKey) {
  set("iCountry", "49");
  set("sCountry", "Germany");
  set("sLanguage", "deu");
  set("sList", ";");
  set("iMeasure", "0");
  set("iTime", "1");
  set("sTime", ".");
  set("s1159", "vorm");
  set("s2359", "nachm");
  set("iTLZero", "1");
  set("sDate", ".");
  set("sShortDate", "dd.MM.yy");
  set("sLongDate", "dddd, d. MMMM yyyy");
  set("sCurrency", "DM");
  set("iCurrency", "3");
  set("iCurrDigits", "3");
  set("iNegCurr", "8");
  set("sThousand", ".");
  set("sDecimal", ",;");
  set("iDigits", "3");
  set("iLzero", "1");
  loadIntlSettings();
  const zorIntlSettings *s = zorIntl();
  EXPECT_EQ(49, s->countryCode);
  EXPECT_STREQ("Germany", s->countryName);
  EXPECT_STREQ("deu", s->language);
  EXPECT_EQ(';', s->listSeparator);
  EXPECT_EQ(0, s->measure);
  EXPECT_EQ(1, s->clock24);
  EXPECT_EQ('.', s->timeSeparator);
  EXPECT_STREQ("vorm", s->amSuffix);
  EXPECT_STREQ("nachm", s->pmSuffix);
  EXPECT_EQ(1, s->hourLeadingZero);
  EXPECT_EQ('.', s->dateSeparator);
  EXPECT_STREQ("dd.MM.yy", s->shortDate);
  EXPECT_STREQ("dddd, d. MMMM yyyy", s->longDate);
  EXPECT_EQ('D', s->currencySymbol);  // single-character keys keep the first character
  EXPECT_EQ(3, s->currencyPosition);
  EXPECT_EQ(3, s->currencyDigits);
  EXPECT_EQ(8, s->negativeCurrency);
  EXPECT_EQ('.', s->thousandSeparator);
  // The key was set to ",;", and only its first character counts.
  EXPECT_EQ(',', s->decimalSeparator);
  EXPECT_EQ(3, s->digits);
  EXPECT_EQ(1, s->leadingZero);
  // Both order flags are derived from the short date pattern: "dd.MM.yy" has the day before the
  // month and the year last.
  EXPECT_EQ(0, s->monthBeforeDay);
  EXPECT_EQ(0, s->yearFirst);
}

TEST_F(IntlProfile, ReloadReplacesTexts) {
  set("sShortDate", "yy/MM/dd");
  loadIntlSettings();
  EXPECT_STREQ("yy/MM/dd", zorIntl()->shortDate);
  EXPECT_EQ(1, zorIntl()->yearFirst);
  EXPECT_EQ(1, zorIntl()->monthBeforeDay);
  set("sShortDate", "d/M/yyyy");
  loadIntlSettings();
  EXPECT_STREQ("d/M/yyyy", zorIntl()->shortDate);
  // Both flags were 1 after the first pattern, so this also shows that a reload works them out
  // again.
  EXPECT_EQ(0, zorIntl()->monthBeforeDay);
  EXPECT_EQ(0, zorIntl()->yearFirst);
}

TEST_F(IntlProfile, DateParserFollowsTheProfile) {
  set("sShortDate", "dd.MM.yyyy");
  set("sDate", ".");
  set("sTime", ":");
  loadIntlSettings();
  double want = 0, got = 0;
  ASSERT_EQ(0, ZorBuildDate(1995, 2, 13, 10, 15, 0, &want));
  EXPECT_EQ(0, parseDate(nullptr, "13.2.1995 10:15", &got, 0));
  // The doubles are compared exactly: the parser must give the very value that ZorBuildDate gives
  // for the same date and time.
  EXPECT_EQ(want, got);
  set("sShortDate", "M/d/yy");
  set("sDate", "/");
  loadIntlSettings();
  // With the month first, 13 is taken as a month and refused. The parser does not fall back to
  // reading it as the day.
  EXPECT_NE(0, parseDate(nullptr, "13/2/1995", &got, 0));
}

TEST(IntlDefaults, EmptySectionGivesEveryDefault) {
  // The defaults are loaded into a local block, so the process-wide settings stay as they are. The
  // caller owns this block and releases it at the end.
  zorIntlSettings s = {};
  loadIntlSettingsFrom(&s, "zorNoSuchSection");
  EXPECT_EQ(1, s.countryCode);
  EXPECT_STREQ("United States", s.countryName);
  EXPECT_STREQ("enu", s.language);
  EXPECT_EQ(',', s.listSeparator);
  EXPECT_EQ(1, s.measure);
  EXPECT_EQ(0, s.clock24);
  EXPECT_EQ(':', s.timeSeparator);
  EXPECT_STREQ("AM", s.amSuffix);
  EXPECT_STREQ("PM", s.pmSuffix);
  EXPECT_EQ(0, s.hourLeadingZero);
  EXPECT_EQ('/', s.dateSeparator);
  EXPECT_STREQ("M/d/yy", s.shortDate);
  EXPECT_STREQ("dddd, MMMM dd, yyyy", s.longDate);
  EXPECT_EQ('$', s.currencySymbol);
  EXPECT_EQ(0, s.currencyPosition);
  EXPECT_EQ(2, s.currencyDigits);
  EXPECT_EQ(0, s.negativeCurrency);
  EXPECT_EQ(',', s.thousandSeparator);
  EXPECT_EQ('.', s.decimalSeparator);
  EXPECT_EQ(2, s.digits);
  EXPECT_EQ(0, s.leadingZero);
  // This follows from the default pattern "M/d/yy".
  EXPECT_EQ(1, s.monthBeforeDay);
  EXPECT_EQ(0, s.yearFirst);
  releaseIntlSettings(&s);
}

TEST(IntlDateOrder, Patterns) {
  // Letter case does not matter for the day, as "DD/MM/YY" shows. A pattern with neither day nor
  // month, such as "yy", counts as month before day.
  const struct {
    const char *pattern;
    int monthBeforeDay, yearFirst;
  } cases[] = {
      {"M/d/yy", 1, 0},   {"dd.MM.yy", 0, 0}, {"yy/MM/dd", 1, 1}, {"d/M/yyyy", 0, 0},
      {"yyyy-dd-MM", 0, 1}, {"DD/MM/YY", 0, 0}, {"", 1, 0},       {"yy", 1, 1},
  };
  for (const auto &c : cases) {
    // Starting from -1, which no case expects, makes an output that was never written fail the
    // check.
    int32_t mbd = -1, yf = -1;
    intlDateOrderOfPattern(c.pattern, &mbd, &yf);
    EXPECT_EQ(c.monthBeforeDay, mbd) << c.pattern;
    EXPECT_EQ(c.yearFirst, yf) << c.pattern;
  }
}

TEST(IntlDateOrder, SetDirectly) {
  // setIntlDateOrder changes the process-wide block, so a copy is kept and put back for the tests
  // that follow.
  zorIntlSettings saved = *zorIntl();
  setIntlDateOrder(0, 1);
  EXPECT_EQ(0, zorIntl()->monthBeforeDay);
  EXPECT_EQ(1, zorIntl()->yearFirst);
  *zorIntl() = saved;
}

}  // namespace
