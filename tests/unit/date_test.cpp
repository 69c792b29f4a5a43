// Date serials and the date-text parser, with the locale settings pinned.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <string>
#include "date.h"
#include "intl.h"

namespace {

double serialOf(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  // The start value lies far below the lowest valid serial, so a failed build cannot pass for a
  // date. The check below is an EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  double v = -1e9;
  EXPECT_EQ(0, ZorBuildDate(y, m, d, h, mi, s, &v)) << y << "-" << m << "-" << d;
  return v;
}

// The parser fills in the current year when the text has none, so the expected values have to be
// worked out from the clock at run time.
int thisYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

// Serials count days from 30 December 1899. 1900 is not a leap year here: 1 January is 2, 1
// February is 33, and 28 days later 1 March is 61.
TEST(BuildDate, SerialNumbers) {
  EXPECT_EQ(0.0, serialOf(1899, 12, 30));
  EXPECT_EQ(1.0, serialOf(1899, 12, 31));
  EXPECT_EQ(2.0, serialOf(1900, 1, 1));
  EXPECT_EQ(61.0, serialOf(1900, 3, 1));
  EXPECT_EQ(34701.0, serialOf(1995, 1, 2));
  EXPECT_EQ(2958465.0, serialOf(9999, 12, 31));
  EXPECT_EQ(ZOR_DATE_MIN_SERIAL, serialOf(100, 1, 1));
  // Before day zero the time of day is subtracted, not added. Noon on 29 December 1899 is day -1
  // with a fraction of 0.5, which gives -1.5 and not -0.5.
  EXPECT_EQ(-1.5, serialOf(1899, 12, 29, 12));
  EXPECT_EQ(-2.25, serialOf(1899, 12, 28, 6));
  EXPECT_DOUBLE_EQ(34701.0 + 10.0 / 24, serialOf(1995, 1, 2, 10));
  EXPECT_EQ(serialOf(1995, 1, 2), serialOf(95, 1, 2));  // two-digit years are 19xx
  EXPECT_EQ(serialOf(1905, 1, 2), serialOf(5, 1, 2));
}

// A result of 1 means that a field is out of range. Fields are not carried over, so hour 24 or 31
// April is refused instead of becoming the next day.
TEST(BuildDate, Validation) {
  const struct {
    int y, m, d, h, mi, s;
    short result;
  } cases[] = {
      {1900, 2, 29, 0, 0, 0, 1}, {2000, 2, 29, 0, 0, 0, 0}, {1996, 2, 29, 0, 0, 0, 0},
      {1995, 2, 29, 0, 0, 0, 1}, {1995, 4, 31, 0, 0, 0, 1}, {1995, 0, 1, 0, 0, 0, 1},
      {1995, 13, 1, 0, 0, 0, 1}, {1995, 1, 0, 0, 0, 0, 1},  {1995, 1, 1, 24, 0, 0, 1},
      {1995, 1, 1, 23, 59, 59, 0}, {1995, 1, 1, 0, 60, 0, 1}, {1995, 1, 1, 0, 0, 60, 1},
      {9999, 12, 31, 0, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 1}, {12345, 1, 1, 0, 0, 0, 1},
      {65535, 1, 1, 0, 0, 0, 1},
  };
  for (const auto &c : cases) {
    // The marker value shows that a refused date leaves the output as it was.
    double out = 123.0;
    EXPECT_EQ(c.result, ZorBuildDate(c.y, c.m, c.d, c.h, c.mi, c.s, &out))
        << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
    if (c.result) {
      EXPECT_EQ(123.0, out);
    }
    // A null output pointer turns the call into a pure validity check with the same result.
    EXPECT_EQ(c.result, ZorBuildDate(c.y, c.m, c.d, c.h, c.mi, c.s, nullptr));
  }
}

struct Dissected {
  uint16_t y, m, d, wd, doy, wk, h, mi, s;
};

Dissected dissect(double serial) {
  Dissected r = {};
  ZorDissectDate(serial, &r.y, &r.m, &r.d, &r.wd, &r.doy, &r.wk, &r.h, &r.mi, &r.s);
  return r;
}

// Weekdays run from 1 for Sunday to 7 for Saturday. Week 1 is the one that holds 1 January, and a
// new week starts each Sunday. In 2000, 1 January is a Saturday, so 2 January is already in week 2
// and 31 December reaches week 54.
TEST(DissectDate, Fields) {
  // Serials beyond either end are clamped to the first or last valid day, with the time at zero.
  // Times are rounded to the nearest second: 0.4 seconds past noon stays at 12:00:00, and 0.6
  // becomes 12:00:01. For negative serials the fraction counts forward from midnight, so -2.25 is
  // 06:00 on 28 December.
  const struct {
    double serial;
    Dissected want;
  } cases[] = {
      {0.0, {1899, 12, 30, 7, 364, 52, 0, 0, 0}},
      {2.0, {1900, 1, 1, 2, 1, 1, 0, 0, 0}},
      {61.0, {1900, 3, 1, 5, 60, 9, 0, 0, 0}},
      {-1.5, {1899, 12, 29, 6, 363, 52, 12, 0, 0}},
      {-2.25, {1899, 12, 28, 5, 362, 52, 6, 0, 0}},
      {34701.0 + 10.5 / 24, {1995, 1, 2, 2, 2, 1, 10, 30, 0}},
      {34700.0, {1995, 1, 1, 1, 1, 1, 0, 0, 0}},
      {34706.0, {1995, 1, 7, 7, 7, 1, 0, 0, 0}},
      {34707.0, {1995, 1, 8, 1, 8, 2, 0, 0, 0}},
      {36526.0, {2000, 1, 1, 7, 1, 1, 0, 0, 0}},
      {36527.0, {2000, 1, 2, 1, 2, 2, 0, 0, 0}},
      {36585.0, {2000, 2, 29, 3, 60, 10, 0, 0, 0}},
      {36891.0, {2000, 12, 31, 1, 366, 54, 0, 0, 0}},
      {2958465.0, {9999, 12, 31, 6, 365, 53, 0, 0, 0}},
      {2958466.0, {9999, 12, 31, 6, 365, 53, 0, 0, 0}},
      {1e300, {9999, 12, 31, 6, 365, 53, 0, 0, 0}},
      {-657434.0, {100, 1, 1, 6, 1, 1, 0, 0, 0}},
      {-657435.0, {100, 1, 1, 6, 1, 1, 0, 0, 0}},
      {-1e300, {100, 1, 1, 6, 1, 1, 0, 0, 0}},
      {0.5 + 0.4 / 86400, {1899, 12, 30, 7, 364, 52, 12, 0, 0}},
      {0.5 + 0.6 / 86400, {1899, 12, 30, 7, 364, 52, 12, 0, 1}},
  };
  for (const auto &c : cases) {
    Dissected r = dissect(c.serial);
    const Dissected &w = c.want;
    EXPECT_EQ(w.y, r.y) << c.serial;
    EXPECT_EQ(w.m, r.m) << c.serial;
    EXPECT_EQ(w.d, r.d) << c.serial;
    EXPECT_EQ(w.wd, r.wd) << c.serial;
    EXPECT_EQ(w.doy, r.doy) << c.serial;
    EXPECT_EQ(w.wk, r.wk) << c.serial;
    EXPECT_EQ(w.h, r.h) << c.serial;
    EXPECT_EQ(w.mi, r.mi) << c.serial;
    EXPECT_EQ(w.s, r.s) << c.serial;
  }
  ZorDissectDate(34701.0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr);  // every output optional
}

TEST(DissectDate, RoundTripsEveryDayOfAFewCenturies) {
  // The range is an exact multiple of 37 days, so the loop meets both the first and the last valid
  // serial. As 37 shares no factor with 7, it also passes through every weekday.
  for (int32_t s = -657434; s <= 2958465; s += 37) {
    Dissected r = dissect(s);
    double back = 0;
    ASSERT_EQ(0, ZorBuildDate(r.y, r.m, r.d, 0, 0, 0, &back)) << s;
    // Exact comparison is right here, since whole days are represented exactly in a double.
    ASSERT_EQ((double)s, back);
  }
}

// Pins the locale fields the parser reads, restoring them afterwards.
class DateParse : public ::testing::Test {
protected:
  // The settings are shared by the whole process, so the full structure is copied before a test
  // changes it. Without the restore, later tests would run under the wrong locale.
  void SetUp() override { saved_ = *zorIntl(); }
  void TearDown() override { *zorIntl() = saved_; }
  // The order flags are derived from the date pattern by the same helper that interprets patterns,
  // so a test states a locale by its pattern and does not set the flags by hand.
  void locale(char dateSep, char timeSep, const char *shortDate) {
    zorIntlSettings *s = zorIntl();
    s->dateSeparator = dateSep;
    s->timeSeparator = timeSep;
    intlDateOrderOfPattern(shortDate, &s->monthBeforeDay, &s->yearFirst);
  }
  zorIntlSettings saved_;
};

struct ParseCase {
  const char *text;
  bool ok;
  double serial;
};

// Failing cases must leave the output at its marker value. The tolerance of 1e-9 absorbs rounding
// of day fractions but is far below one second, which is about 1.2e-5 of a day, so a time that is
// one second off still fails.
void checkCases(const ParseCase *cases, size_t n, int fixedOrder) {
  for (size_t i = 0; i < n; ++i) {
    const ParseCase &c = cases[i];
    double out = -12345.0;
    int r = parseDate(nullptr, c.text, &out, fixedOrder);
    if (c.ok) {
      EXPECT_EQ(0, r) << c.text;
      EXPECT_NEAR(c.serial, out, 1e-9) << c.text;
    } else {
      EXPECT_NE(0, r) << c.text;
      EXPECT_EQ(-12345.0, out) << c.text;
    }
  }
}

// The locale decides how an ambiguous date is read, and a failing reading is not retried with day
// and month exchanged: "13/2/1995" is an error. A four-digit year in front is accepted all the
// same.
TEST_F(DateParse, MonthDayYearLocale) {
  locale('/', ':', "M/d/yy");
  const double jan2 = serialOf(1995, 1, 2);
  // The separators within one date must agree, so "1/2-1995" fails. Spaces work between three
  // numbers but not between two. A dot is not a date separator in this locale, yet it does
  // separate hours from minutes, which makes "12.30" a time. With am, hour 12 becomes 0, and hours
  // above 12 are refused with either suffix.
  const ParseCase cases[] = {
      {"1/2/1995", true, jan2},
      {"13/2/1995", false, 0},
      {"1995/1/2", true, jan2},
      {"1/2", true, serialOf(thisYear(), 1, 2)},
      {"1995/2", true, serialOf(1995, 2, 1)},
      {"1/2/95", true, jan2},
      {"1/2/05", true, serialOf(1905, 1, 2)},
      {"1-2-1995", true, jan2},
      {"1,2,1995", true, jan2},
      {"1/2-1995", false, 0},
      {"1 2 1995", true, jan2},
      {"1 2", false, 0},
      {"  1/ 2/\t1995  ", true, jan2},
      {"1 /2/1995", false, 0},
      {"jan 2, 1995", true, jan2},
      {"2 jan 1995", true, jan2},
      {"2-jan-1995", true, jan2},
      {"january 2 1995", true, jan2},
      {"JANUARY 2 1995", true, jan2},
      {"Janu 2 1995", true, jan2},
      {"1995 jan 2", true, jan2},
      {"2 jan", true, serialOf(thisYear(), 1, 2)},
      {"jan 2", true, serialOf(thisYear(), 1, 2)},
      {"sept 30 1995", true, serialOf(1995, 9, 30)},
      {"decem 25 1995", true, serialOf(1995, 12, 25)},
      {"jan 1995", false, 0},
      {"ja 2", false, 0},
      {"mayo 2", false, 0},
      {"janx 2 1995", false, 0},
      {"12:30", true, 12.5 / 24},
      {"12:30 am", true, 0.5 / 24},
      {"12:30 pm", true, 12.5 / 24},
      {"1:30 PM", true, 13.5 / 24},
      {"1:30:15 am", true, (3600 + 30 * 60 + 15) / 86400.0},
      {"13:00 pm", false, 0},
      {"13:00 am", false, 0},
      {"13:00", true, 13.0 / 24},
      {"24:00", false, 0},
      {"12:60", false, 0},
      {"1.2.1995", false, 0},
      {"12.30", true, 12.5 / 24},
      {"12 :30", false, 0},
      {"12:", false, 0},
      {"12 pm", false, 0},
      {"3:04 1/2/95", true, jan2 + (3 * 60 + 4) / 1440.0},
      {"1/2/95 3:04", true, jan2 + (3 * 60 + 4) / 1440.0},
      {"1/2/95 3:04 pm", true, jan2 + (15 * 60 + 4) / 1440.0},
      {"2/29/1900", false, 0},
      {"2/29/2000", true, serialOf(2000, 2, 29)},
      {"12/31/9999", true, 2958465.0},
      {"1/1/10000", false, 0},
      {"1/2/67531", false, 0},   // would wrap to 1995 in 16 bits
      {"1/2/4294967296", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"x", false, 0},
      {"1/2/1995 x", false, 0},
      {"1/2/1995/3", false, 0},
      {"1/2/1995 1/2/1995", false, 0},
  };
  checkCases(cases, sizeof cases / sizeof cases[0], 0);
  double out = 1.0;
  // Null text is reported as a failure, and the output stays untouched.
  EXPECT_NE(0, parseDate(nullptr, nullptr, &out, 0));
  EXPECT_EQ(1.0, out);
}

// The same digits as in the month-first tests change meaning here: "13/2/1995" is now valid and
// "2/1" is 2 January.
TEST_F(DateParse, DayMonthYearLocale) {
  locale('/', ':', "d/M/yyyy");
  const ParseCase cases[] = {
      {"13/2/1995", true, serialOf(1995, 2, 13)},
      {"2/1/1995", true, serialOf(1995, 1, 2)},
      {"1995/2/1", true, serialOf(1995, 1, 2)},  // year-first fallback, day-month order
      {"2/1", true, serialOf(thisYear(), 1, 2)},
      {"2 jan 1995", true, serialOf(1995, 1, 2)},
  };
  checkCases(cases, sizeof cases / sizeof cases[0], 0);
}

// The year comes first even with two digits, so "95/1/2" is 1995. Two numbers alone are still
// month and day of the current year.
TEST_F(DateParse, YearFirstLocale) {
  locale('/', ':', "yy/MM/dd");
  const ParseCase cases[] = {
      {"1995/1/2", true, serialOf(1995, 1, 2)},
      {"95/1/2", true, serialOf(1995, 1, 2)},
      {"1995 jan 2", true, serialOf(1995, 1, 2)},
      {"2 jan 1995", true, serialOf(1995, 1, 2)},  // exchanged after the first reading fails
      {"1/2", true, serialOf(thisYear(), 1, 2)},
  };
  checkCases(cases, sizeof cases / sizeof cases[0], 0);
}

// The locale's separators are added to the common ones and do not replace them: the slash works
// where the dot is the date separator, and the colon works where the dot separates times.
TEST_F(DateParse, LocaleSeparators) {
  locale('.', ':', "dd.MM.yy");
  const ParseCase cases[] = {
      {"13.2.1995", true, serialOf(1995, 2, 13)},
      {"13.2.1995 10:15", true, serialOf(1995, 2, 13, 10, 15)},
      {"13/2/1995", true, serialOf(1995, 2, 13)},
  };
  checkCases(cases, sizeof cases / sizeof cases[0], 0);

  locale('-', '.', "yyyy-MM-dd");
  const ParseCase dotted[] = {
      {"1995-01-02 10.30", true, serialOf(1995, 1, 2, 10, 30)},
      {"10:30", true, 10.5 / 24},
  };
  checkCases(dotted, sizeof dotted / sizeof dotted[0], 0);
}

// With a last argument of 1, numeric dates are read as year, month, day whatever the locale says.
// A missing day becomes 1, as in "1995 jan", but a year after the month name is refused.
TEST_F(DateParse, FixedOrder) {
  locale('/', ':', "d/M/yy");  // the locale's order does not matter here
  const ParseCase cases[] = {
      {"1995-01-02 10:00:00", true, serialOf(1995, 1, 2, 10)},
      {"1995/1/2", true, serialOf(1995, 1, 2)},
      {"1/2", true, serialOf(thisYear(), 1, 2)},
      {"1/2/1995", false, 0},  // year 1 (1901), month 2, day 1995
      {"3:04 1/2/95", false, 0},
      {"1995 jan", true, serialOf(1995, 1, 1)},
      {"1995 jan 2", true, serialOf(1995, 1, 2)},
      {"jan 2", true, serialOf(thisYear(), 1, 2)},
      {"jan 2 1995", false, 0},
      {"10:00", true, 10.0 / 24},
  };
  checkCases(cases, sizeof cases / sizeof cases[0], 1);
}

TEST_F(DateParse, CountedTextStopsAtItsLength) {
  locale('/', ':', "M/d/yy");
  const char text[] = "1/2/1995 garbage";
  double out = 0;
  // Eight characters cover exactly "1/2/1995", so the text behind them must not be looked at.
  EXPECT_EQ(0, parseDateText(nullptr, text, 8, &out, 0));
  EXPECT_EQ(serialOf(1995, 1, 2), out);
  const char withNul[] = "1/2/1995\0";
  // The length of 9 includes the zero byte. In counted text it is an ordinary character and not an
  // end mark, so the parse fails.
  EXPECT_NE(0, parseDateText(nullptr, withNul, 9, &out, 0));
}

// The first text has one number of 5000 digits, the second 200 groups of a digit and a slash. Both
// must end in an orderly failure, however long a single token or the list of tokens gets.
TEST_F(DateParse, VeryLongInputFails) {
  locale('/', ':', "M/d/yy");
  std::string digits(5000, '1');
  double out = 0;
  EXPECT_NE(0, parseDate(nullptr, ("1/2/" + digits).c_str(), &out, 0));
  std::string many;
  for (int i = 0; i < 200; ++i) many += "1/";
  EXPECT_NE(0, parseDate(nullptr, many.c_str(), &out, 0));
}

// A name matches from three letters up to its full length, without regard to case. Zero means no
// match, which is the result for "ma" (too short) and "mayo" (longer than the month).
TEST(MonthNames, Prefixes) {
  EXPECT_EQ(1, monthOfName("jan", 3));
  EXPECT_EQ(9, monthOfName("SEPT", 4));
  EXPECT_EQ(5, monthOfName("may", 3));
  EXPECT_EQ(0, monthOfName("ma", 2));
  EXPECT_EQ(0, monthOfName("mayo", 4));
  EXPECT_EQ(12, monthOfName("december", 8));
  EXPECT_EQ(0, monthOfName("decembers", 9));
}

}  // namespace
