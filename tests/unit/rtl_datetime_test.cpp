// Date and time builtins, called directly with a real thread's context. The
// clock is never set: the statements run against a stand-in clock.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>
#include "builtins_table.h"
#include "datetime.h"
#include "intl.h"
#include "thread.h"
#include "zor_instance.h"
#include "zor_string.h"
#include "zor_thread.h"
#include "zor_variant.h"

namespace {

// ---- a stand-in clock -------------------------------------------------------------------

struct FakeClock {
  // SYSTEMTIME puts the day of the week before the day of the month, so the 1 is Monday and the 15
  // is the date.
  SYSTEMTIME now = {2020, 6, 1, 15, 8, 9, 10, 500};  // Monday 15 June 2020 08:09:10.500
  // Refused attempts are recorded too, so an empty list proves that a statement stopped before it
  // reached the clock.
  std::vector<SYSTEMTIME> sets;  // every value offered to the clock
  int privilegeFailures = 0;     // set attempts answered "privilege not held"
  bool privilegeAvailable = true;
  int privilegeRequests = 0;
};
// The clock hooks are plain functions without a state argument, so they reach the current test's
// clock through this pointer. It is set only between SetUp and TearDown.
FakeClock *fake = nullptr;

void WINAPI fakeGet(LPSYSTEMTIME t) { *t = fake->now; }
// Answers in a fixed order: record the attempt, then use up a planned privilege failure, then
// validate the value. A planned failure therefore hides an invalid time, and now changes only when
// both checks pass.
BOOL WINAPI fakeSet(const SYSTEMTIME *t) {
  fake->sets.push_back(*t);
  if (fake->privilegeFailures > 0) {
    --fake->privilegeFailures;
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  // The system's own validation of a calendar time.
  FILETIME ft;
  // The conversion refuses impossible values such as month 0, 30 February, hour 24 or minute 60.
  // The table rows that are offered to the clock and still expect an error depend on this.
  if (!SystemTimeToFileTime(t, &ft)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fake->now = *t;
  return TRUE;
}
// Only counts the request and gives the prepared answer. It leaves privilegeFailures alone, so a
// test can have enabling succeed while the next set still fails.
bool fakeEnable() {
  ++fake->privilegeRequests;
  return fake->privilegeAvailable;
}

// ---- fixture ---------------------------------------------------------------------------

class DateTimeBuiltins : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ASSERT_EQ(ZorCreateThread(inst, &t), 0);
    ctx = t->getContext();
    // The pointer is set before the hooks are installed and cleared after they are removed, so no
    // hook runs with a null clock.
    fake = &clock;
    zorClockOps ops = {fakeGet, fakeSet, fakeEnable};
    zorSetClockOps(&ops);
  }
  void TearDown() override {
    zorSetClockOps(nullptr);
    fake = nullptr;
    // Restores in reverse order, so that a key pinned twice ends with the value it had before the
    // first pin. A key that did not exist is deleted again, which is what a null value means to
    // WriteProfileStringA.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      WriteProfileStringA("intl", it->first.c_str(),
                          it->second == kAbsent ? nullptr : it->second.c_str());
    if (!saved_.empty()) loadIntlSettings();
    // TearDown also runs when an assertion in SetUp failed, so the instance may never have been
    // created.
    if (inst) {
      EXPECT_EQ(ZorTerminate(inst), 0);
    }
  }
  // Pins one [intl] key for this test (restored in TearDown).
  void intl(const char *key, const char *value) {
    char old[256];
    // The default returned for a missing key is a marker, which keeps "not there" apart from
    // "there but empty".
    GetProfileStringA("intl", key, kAbsent, old, sizeof old);
    // Saved before the write, so the old value is restored even if the assertion below fails. That
    // assertion leaves only this helper, and the test itself goes on.
    saved_.push_back({key, old});
    ASSERT_TRUE(WriteProfileStringA("intl", key, value)) << key;
    loadIntlSettings();
  }
  // Month-first dates with fixed separators, so that the texts in these tests do not depend on the
  // settings of the machine.
  void usLocale() {
    intl("sShortDate", "M/d/yyyy");
    intl("sDate", "/");
    intl("sTime", ":");
  }
  // The error the last call raised (posted on the context), cleared.
  uint16_t takeError() {
    // Clearing after the read lets each check see only errors raised since the previous one. A
    // test that skips this call carries the error into its next check.
    uint16_t e = ctx->errorNumber;
    ctx->clearError();
    return e;
  }
  // The descriptor points at the caller's text without copying it, so the text must outlive the
  // descriptor.
  zorStringDescr descr(const char *text) {
    return zorStringDescr{ZOR_DESCR_FOREIGN, (uint16_t)strlen(text), const_cast<char *>(text)};
  }

  // The literal is in two pieces because a hex escape takes every hex digit that follows. Written
  // as one, it would swallow the "ab" of "absent".
  static constexpr const char *kAbsent = "\x01" "absent";
  std::vector<std::pair<std::string, std::string>> saved_;
  zorInstance *inst = nullptr;
  zorThread *t = nullptr;
  zorContext *ctx = nullptr;
  // The test framework builds a new fixture object for each test, so every test starts from the
  // default time with empty counters.
  FakeClock clock;
};

zorVariant dateV(double d) {
  zorVariant v = {};
  v.vt = ZOR_VAR_DATE;
  v.date = d;
  return v;
}
zorVariant doubleV(double d) {
  zorVariant v = {};
  v.vt = ZOR_VAR_DOUBLE;
  v.dblVal = d;
  return v;
}
zorVariant singleV(float f) {
  zorVariant v = {};
  v.vt = ZOR_VAR_SINGLE;
  v.fltVal = f;
  return v;
}
zorVariant intV(int16_t i) {
  zorVariant v = {};
  v.vt = ZOR_VAR_INTEGER;
  v.iVal = i;
  return v;
}
zorVariant longV(int32_t l) {
  zorVariant v = {};
  v.vt = ZOR_VAR_LONG;
  v.lVal = l;
  return v;
}
// Takes the raw scaled integer, in ten-thousandths: 25000 stands for 2.5.
zorVariant currencyV(int64_t scaled) {
  zorVariant v = {};
  v.vt = ZOR_VAR_CURRENCY;
  v.cyVal = scaled;
  return v;
}
// The string is allocated here and the Variant does not release it. Callers free strVal with
// ZorFreeString.
zorVariant stringV(const char *text) {
  zorVariant v = {};
  v.vt = ZOR_VAR_STRING;
  v.strVal = ZorAllocString(text);
  return v;
}

typedef zorVariant *(*PartFn)(zorVariant *, zorContext *, zorVariant *);
// The order must match the columns of Case::parts in the first test, which pairs the two by index.
const PartFn kParts[7] = {rtlYear, rtlMonth, rtlDay, rtlWeekday, rtlHour, rtlMinute, rtlSecond};

// 2 January 1995 10:20:30 (a Monday).
const double kJan2 = 34701.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0;

// ---- date parts --------------------------------------------------------------------------

TEST_F(DateTimeBuiltins, PartsOfEveryNumericKind) {
  // Day 0 is 30 December 1899 and weekdays count from Sunday as 1. Serial 2.5 is thus Monday 1
  // January 1900 at noon. For negative serials the fraction still counts forward within the day:
  // -1.5 is day -1, 29 December, at 12:00, not 28 December.
  struct Case {
    const char *what;
    zorVariant arg;
    int16_t parts[7];  // year, month, day, weekday, hour, minute, second
  } cases[] = {
      {"Date", dateV(kJan2), {1995, 1, 2, 2, 10, 20, 30}},
      {"Double", doubleV(kJan2), {1995, 1, 2, 2, 10, 20, 30}},
      {"Single", singleV(2.5f), {1900, 1, 1, 2, 12, 0, 0}},
      {"Integer", intV(2), {1900, 1, 1, 2, 0, 0, 0}},
      {"Long", longV(36526), {2000, 1, 1, 7, 0, 0, 0}},
      {"Empty", zorVariant{}, {1899, 12, 30, 7, 0, 0, 0}},
      {"negative", dateV(-1.5), {1899, 12, 29, 6, 12, 0, 0}},
      {"Currency", currencyV(20000 + 5000), {1900, 1, 1, 2, 12, 0, 0}},  // 2.5
  };
  for (auto &c : cases) {
    for (int p = 0; p < 7; ++p) {
      zorVariant r;
      // Filled with junk so that a handler which leaves the type or the value unwritten cannot
      // pass by luck. The handler must also return the result pointer it was given.
      memset(&r, 0xCC, sizeof r);
      ASSERT_EQ(kParts[p](&r, ctx, &c.arg), &r);
      EXPECT_EQ(takeError(), 0) << c.what << " part " << p;
      EXPECT_EQ(r.vt, ZOR_VAR_INTEGER) << c.what << " part " << p;
      EXPECT_EQ(r.iVal, c.parts[p]) << c.what << " part " << p;
    }
  }
}

TEST_F(DateTimeBuiltins, NullAndNonFiniteValuesComeBackUnchanged) {
  zorVariant null = {};
  null.vt = ZOR_VAR_NULL;
  zorVariant nanD = doubleV(NAN), infDate = dateV(-INFINITY), infS = singleV(INFINITY);
  for (PartFn f : kParts) {
    zorVariant r = {};
    f(&r, ctx, &null);
    EXPECT_EQ(r.vt, ZOR_VAR_NULL);
    f(&r, ctx, &nanD);
    EXPECT_EQ(r.vt, ZOR_VAR_DOUBLE);
    // NaN compares unequal to everything, itself included, so it needs isnan where the infinities
    // can be compared directly.
    EXPECT_TRUE(isnan(r.dblVal));
    f(&r, ctx, &infDate);
    EXPECT_EQ(r.vt, ZOR_VAR_DATE);
    EXPECT_EQ(r.date, -INFINITY);
    f(&r, ctx, &infS);
    EXPECT_EQ(r.vt, ZOR_VAR_SINGLE);
    EXPECT_EQ(r.fltVal, INFINITY);
    EXPECT_EQ(takeError(), 0);
  }
}

TEST_F(DateTimeBuiltins, StringsAreReadAsDatesAndOtherKindsRefused) {
  usLocale();
  // A date before 1899 has a negative serial, so reading minute 5 back also checks that the time
  // fraction is taken by its size and not by its sign.
  zorVariant s = stringV("7/4/1776 13:05");
  zorVariant r = {};
  rtlYear(&r, ctx, &s);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(r.vt, ZOR_VAR_INTEGER);
  EXPECT_EQ(r.iVal, 1776);
  rtlMonth(&r, ctx, &s);
  EXPECT_EQ(r.iVal, 7);
  rtlMinute(&r, ctx, &s);
  EXPECT_EQ(r.iVal, 5);
  ZorFreeString(s.strVal);

  // A by-reference Variant is followed to its value.
  zorVariant target = dateV(kJan2), ref = {};
  ref.vt = ZOR_VAR_BYREF | ZOR_VAR_VARIANT;
  ref.byref = &target;
  rtlHour(&r, ctx, &ref);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(r.iVal, 10);

  // Text that is no date raises 13 here, while rtlDateValue raises 5 for the same kind of input.
  zorVariant bad = stringV("no date here");
  rtlDay(&r, ctx, &bad);
  EXPECT_EQ(takeError(), 13);
  ZorFreeString(bad.strVal);
  zorVariant object = {};
  object.vt = ZOR_VAR_OBJECT;
  rtlDay(&r, ctx, &object);
  EXPECT_EQ(takeError(), 13);
  // Serials beyond the calendar read as its first or last day.
  zorVariant huge = currencyV(INT64_MAX);
  // The largest Currency is about 922 trillion days, far past 2958465, the serial of 31 December
  // 9999. The year is clamped to 9999 and no error is raised.
  rtlYear(&r, ctx, &huge);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(r.iVal, 9999);
}

// ---- building dates ----------------------------------------------------------------------

TEST_F(DateTimeBuiltins, DateSerialBuildsValidDatesOnly) {
  // Year 95 is read as 1995, while year 100 is taken literally. Out-of-range parts raise 5 and do
  // not roll over into the next month or year, so 29 February passes in 2000 but not in 1999 or
  // 1900. The serial is ignored in rows that expect an error.
  struct Case {
    int16_t y, m, d;
    uint16_t error;
    double serial;
  } cases[] = {
      {1995, 1, 2, 0, 34701},       {95, 1, 2, 0, 34701},     {2000, 2, 29, 0, 36585},
      {9999, 12, 31, 0, 2958465},   {100, 1, 1, 0, -657434},  {1899, 12, 30, 0, 0},
      {10000, 1, 1, 5, 0},          {-1, 1, 1, 5, 0},         {1999, 13, 1, 5, 0},
      {1999, 0, 1, 5, 0},           {1999, 2, 29, 5, 0},      {1999, 1, -1, 5, 0},
      {1999, -1, 1, 5, 0},          {1900, 2, 29, 5, 0},
  };
  for (auto &c : cases) {
    zorVariant r = {};
    rtlDateSerial(&r, ctx, c.y, c.m, c.d);
    EXPECT_EQ(takeError(), c.error) << c.y << "-" << c.m << "-" << c.d;
    if (c.error) continue;
    EXPECT_EQ(r.vt, ZOR_VAR_DATE);
    EXPECT_EQ(r.date, c.serial) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST_F(DateTimeBuiltins, TimeSerialIsPlainArithmetic) {
  // Unlike DateSerial, parts outside the clock's range are accepted: 25 hours gives one day and
  // one hour, and -1 second gives a small negative serial. 32767 hours is 117961200 seconds, so
  // the sum has to be formed in a type wider than the arguments.
  struct Case {
    int16_t h, m, s;
    double serial;
  } cases[] = {
      {25, 0, 0, 1 + 1.0 / 24},
      {12, 30, 0, 0.5 + 30.0 / 1440},
      {0, 0, -1, -1.0 / 86400},
      {10, 20, 30, (10 * 3600 + 20 * 60 + 30) / 86400.0},
      {32767, 0, 0, 32767 / 24.0},  // no 16-bit overflow inside
  };
  for (auto &c : cases) {
    zorVariant r = {};
    rtlTimeSerial(&r, ctx, c.h, c.m, c.s);
    EXPECT_EQ(takeError(), 0);
    EXPECT_EQ(r.vt, ZOR_VAR_DATE);
    EXPECT_DOUBLE_EQ(r.date, c.serial) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST_F(DateTimeBuiltins, DateValueAndTimeValueSplitTheParsedText) {
  usLocale();
  // The date part is cut towards zero, not rounded down: -1.5 splits into date -1 and time 0.5,
  // where floor would give -2. A text with only a time has date 0, and one with only a date has
  // time 0. "13/2/1995" fails because usLocale puts the month first.
  struct Case {
    const char *text;
    uint16_t error;
    double date, time;
  } cases[] = {
      {"1/2/1995 10:20:30", 0, 34701, (10 * 3600 + 20 * 60 + 30) / 86400.0},
      {"1/2/1995", 0, 34701, 0},
      {"12:30", 0, 0, 0.5 + 30.0 / 1440},
      {"12/29/1899 12:00", 0, -1, 0.5},  // negative serial -1.5: 29 December at noon
      {"jan 2, 1995 6:00 pm", 0, 34701, 0.75},
      {"13/2/1995", 5, 0, 0},
      {"not a date", 5, 0, 0},
      {"", 5, 0, 0},
  };
  for (auto &c : cases) {
    zorStringDescr d = descr(c.text);
    zorVariant r = {};
    rtlDateValue(&r, ctx, &d);
    EXPECT_EQ(takeError(), c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(r.vt, ZOR_VAR_DATE);
      EXPECT_EQ(r.date, c.date) << c.text;
    }
    rtlTimeValue(&r, ctx, &d);
    EXPECT_EQ(takeError(), c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(r.vt, ZOR_VAR_DATE);
      EXPECT_NEAR(r.date, c.time, 1e-9) << c.text;
    }
  }
  zorVariant r = {};
  // A null descriptor is refused with the same error as unreadable text.
  rtlDateValue(&r, ctx, nullptr);
  EXPECT_EQ(takeError(), 5);
}

TEST_F(DateTimeBuiltins, DayMonthOrderFollowsTheLocale) {
  // Only the order changes from usLocale, which is enough to make the text refused there valid
  // here.
  intl("sShortDate", "dd/MM/yyyy");
  intl("sDate", "/");
  zorStringDescr d = descr("13/2/1995");
  zorVariant r = {};
  rtlDateValue(&r, ctx, &d);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(r.date, 34743);  // 13 February 1995
}

// ---- reading the clock -------------------------------------------------------------------

bool matches(const zorStringDescr &d, const char *pattern) {
  // The length is compared first, so the loop below never reads past the descriptor's data.
  if (d.length != strlen(pattern)) return false;
  for (size_t i = 0; pattern[i]; ++i) {
    bool digit = d.data[i] >= '0' && d.data[i] <= '9';
    // A 9 in the pattern accepts any digit, and every other character must match exactly.
    if (pattern[i] == '9' ? !digit : d.data[i] != pattern[i]) return false;
  }
  return true;
}

TEST_F(DateTimeBuiltins, TheClockReadsAgreeWithEachOther) {
  // Read twice when a second (or a day) turned over in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    zorStringDescr ds = rtlDateString(ctx), ts = rtlTimeString(ctx);
    zorVariant dv = {}, tv = {}, nv = {};
    rtlDateVariant(&dv, ctx);
    rtlTimeVariant(&tv, ctx);
    rtlNow(&nv, ctx);
    SYSTEMTIME after;
    GetLocalTime(&after);
    EXPECT_EQ(takeError(), 0);
    ASSERT_TRUE(matches(ds, "99-99-9999")) << std::string(ds.data, ds.length);
    ASSERT_TRUE(matches(ts, "99:99:99")) << std::string(ts.data, ts.length);
    bool stable = before.wSecond == after.wSecond && before.wDay == after.wDay;
    if (stable) {
      char want[16];
      snprintf(want, sizeof want, "%02u-%02u-%04u", before.wMonth, before.wDay, before.wYear);
      EXPECT_EQ(std::string(ds.data, ds.length), want);
      snprintf(want, sizeof want, "%02u:%02u:%02u", before.wHour, before.wMinute, before.wSecond);
      EXPECT_EQ(std::string(ts.data, ts.length), want);
      EXPECT_EQ(dv.vt, ZOR_VAR_DATE);
      EXPECT_EQ(dv.date, floor(dv.date));  // no time
      EXPECT_EQ(tv.vt, ZOR_VAR_DATE);
      EXPECT_GE(tv.date, 0.0);  // the time alone, on day 0
      EXPECT_LT(tv.date, 1.0);
      EXPECT_EQ(nv.vt, ZOR_VAR_DATE);
      EXPECT_EQ(floor(nv.date), dv.date);
      // The tolerance is in days and comes to less than a tenth of a millisecond, so a result that
      // kept the milliseconds would show up here.
      EXPECT_NEAR(nv.date - dv.date, tv.date, 1e-9);  // whole seconds alike
    }
    // Both strings belong to the caller and are freed on every round, before a stable one ends the
    // test.
    ZorFreeDescr(&ds);
    ZorFreeDescr(&ts);
    if (stable) return;
  }
  ADD_FAILURE() << "the clock never held still for a second";
}

TEST_F(DateTimeBuiltins, TimerCountsSecondsSinceTheSystemStarted) {
  // The timer must lie between two tick readings taken around it. It follows the system's uptime,
  // not the time since midnight.
  float before = GetTickCount() / 1000.0f;
  float timer = rtlTimer(ctx);
  float after = GetTickCount() / 1000.0f;
  EXPECT_GE(timer, before - 0.001f);
  EXPECT_LE(timer, after + 0.001f);
  EXPECT_GT(timer, 0.0f);
}

// ---- DATE$ and TIME$ ---------------------------------------------------------------------

TEST_F(DateTimeBuiltins, DateStatementTextIsCheckedThenSet) {
  // Accepted texts are 8 or 10 characters long, with - or / as separators, which may be mixed.
  // Year 99 becomes 1999. Errors come from two places: the text check, where offered is false, and
  // the clock's own validation, where it is true. The check has only upper limits for month and
  // day, so month 00 and 30 February get through to the clock.
  struct Case {
    const char *text;
    uint16_t error;
    WORD y, m, d;  // what the clock got (when error is 0)
    bool offered;  // whether the clock was asked at all
  } cases[] = {
      {"12-31-99", 0, 1999, 12, 31, true},
      {"12/31/1999", 0, 1999, 12, 31, true},
      {"01-02/2005", 0, 2005, 1, 2, true},
      {"02-29-2000", 0, 2000, 2, 29, true},
      {"1-1-1999", 5, 0, 0, 0, false},     // length 8, position 2 not a digit
      {"13-01-1999", 5, 0, 0, 0, false},   // month above 12
      {"12-32-1999", 5, 0, 0, 0, false},   // day above 31
      {"12.31.99", 5, 0, 0, 0, false},
      {"12-31-1999 ", 5, 0, 0, 0, false},
      {"12-31-9", 5, 0, 0, 0, false},
      {"", 5, 0, 0, 0, false},
      {"00-10-1999", 5, 0, 0, 0, true},    // passes the checks, the clock refuses it
      {"02-30-1999", 5, 0, 0, 0, true},
  };
  for (auto &c : cases) {
    clock.sets.clear();
    // The clock carries over from row to row, so each row is compared with the time it started
    // from and not with the initial value.
    SYSTEMTIME start = clock.now;
    zorStringDescr d = descr(c.text);
    rtlDateStatement(ctx, &d);
    EXPECT_EQ(takeError(), c.error) << c.text;
    EXPECT_EQ(!clock.sets.empty(), c.offered) << c.text;
    if (c.error) {
      EXPECT_EQ(memcmp(&clock.now, &start, sizeof start), 0) << c.text;  // clock unchanged
      continue;
    }
    EXPECT_EQ(clock.now.wYear, c.y) << c.text;
    EXPECT_EQ(clock.now.wMonth, c.m) << c.text;
    EXPECT_EQ(clock.now.wDay, c.d) << c.text;
    // The time of day stays as it was.
    EXPECT_EQ(clock.now.wHour, start.wHour);
    EXPECT_EQ(clock.now.wMinute, start.wMinute);
    EXPECT_EQ(clock.now.wSecond, start.wSecond);
  }
  rtlDateStatement(ctx, nullptr);
  EXPECT_EQ(takeError(), 5);
}

TEST_F(DateTimeBuiltins, TimeStatementTextIsCheckedThenSet) {
  // Accepted texts have 2, 5 or 8 characters, and missing parts become zero: "23" sets 23:00:00
  // and does not keep the old minute and second. The text check is looser by one than a real
  // clock: 24 and minute 60 pass it and are refused by the clock, while 25 and 61 are stopped
  // earlier.
  struct Case {
    const char *text;
    uint16_t error;
    WORD h, m, s;
    bool offered;
  } cases[] = {
      {"23", 0, 23, 0, 0, true},
      {"07:45", 0, 7, 45, 0, true},
      {"12:34:56", 0, 12, 34, 56, true},
      {"25", 5, 0, 0, 0, false},
      {"12:61", 5, 0, 0, 0, false},
      {"12:00:61", 5, 0, 0, 0, false},
      {"12-34", 5, 0, 0, 0, false},
      {"1:2", 5, 0, 0, 0, false},
      {"123", 5, 0, 0, 0, false},
      {"12:3a", 5, 0, 0, 0, false},
      {"", 5, 0, 0, 0, false},
      {"24", 5, 0, 0, 0, true},        // passes the checks, the clock refuses it
      {"12:60", 5, 0, 0, 0, true},
  };
  for (auto &c : cases) {
    clock.sets.clear();
    SYSTEMTIME start = clock.now;
    zorStringDescr d = descr(c.text);
    rtlTimeStatement(ctx, &d);
    EXPECT_EQ(takeError(), c.error) << c.text;
    EXPECT_EQ(!clock.sets.empty(), c.offered) << c.text;
    if (c.error) {
      EXPECT_EQ(memcmp(&clock.now, &start, sizeof start), 0) << c.text;
      continue;
    }
    EXPECT_EQ(clock.now.wHour, c.h) << c.text;
    EXPECT_EQ(clock.now.wMinute, c.m) << c.text;
    EXPECT_EQ(clock.now.wSecond, c.s) << c.text;
    EXPECT_EQ(clock.now.wYear, start.wYear);
    EXPECT_EQ(clock.now.wMonth, start.wMonth);
    EXPECT_EQ(clock.now.wDay, start.wDay);
  }
}

TEST_F(DateTimeBuiltins, StatementValuesTakeDatesAndDateTexts) {
  usLocale();
  zorVariant v = dateV(36526.75);  // 1 January 2000 18:00
  rtlDateStatementVar(ctx, &v);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(clock.now.wYear, 2000);
  EXPECT_EQ(clock.now.wMonth, 1);
  EXPECT_EQ(clock.now.wDay, 1);
  EXPECT_EQ(clock.now.wHour, 8);  // untouched
  rtlTimeStatementVar(ctx, &v);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(clock.now.wHour, 18);
  EXPECT_EQ(clock.now.wMinute, 0);
  EXPECT_EQ(clock.now.wDay, 1);

  zorVariant s = stringV("1/2/1995 10:20:30");
  rtlDateStatementVar(ctx, &s);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(clock.now.wYear, 1995);
  EXPECT_EQ(clock.now.wMonth, 1);
  EXPECT_EQ(clock.now.wDay, 2);
  rtlTimeStatementVar(ctx, &s);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(clock.now.wHour, 10);
  EXPECT_EQ(clock.now.wMinute, 20);
  EXPECT_EQ(clock.now.wSecond, 30);
  ZorFreeString(s.strVal);

  // Anything else is a type mismatch, and the clock is not asked.
  clock.sets.clear();
  // 36526 as a Double is refused although the same serial as a Date is accepted. The statements
  // are stricter here than rtlYear and its siblings, which also read Double and Empty.
  zorVariant bad = stringV("not a date"), number = doubleV(36526), empty = {};
  for (zorVariant *x : {&bad, &number, &empty}) {
    rtlDateStatementVar(ctx, x);
    EXPECT_EQ(takeError(), 13);
    rtlTimeStatementVar(ctx, x);
    EXPECT_EQ(takeError(), 13);
  }
  rtlDateStatementVar(ctx, nullptr);
  EXPECT_EQ(takeError(), 13);
  EXPECT_TRUE(clock.sets.empty());
  ZorFreeString(bad.strVal);
}

TEST_F(DateTimeBuiltins, MissingPrivilegeIsEnabledOnceThenRefused) {
  // The date fields stay zero, and year 0 would fail the clock's validation. The call can succeed
  // only if ZOR_SET_TIME takes the date from the current clock.
  SYSTEMTIME parts = {};
  parts.wHour = 23;
  // Privilege missing, enabling it works: set again.
  clock.privilegeFailures = 1;
  EXPECT_EQ(setSystemDateTime(ZOR_SET_TIME, &parts), 0);
  // The first attempt uses up the one planned failure, the privilege is enabled, and the second
  // attempt succeeds.
  EXPECT_EQ(clock.sets.size(), 2u);
  EXPECT_EQ(clock.privilegeRequests, 1);
  EXPECT_EQ(clock.now.wHour, 23);

  // Enabling fails: 70.
  clock.sets.clear();
  clock.privilegeRequests = 0;
  clock.privilegeFailures = 1;
  clock.privilegeAvailable = false;
  parts.wHour = 1;
  EXPECT_EQ(setSystemDateTime(ZOR_SET_TIME, &parts), 70);
  // Without the privilege there is no second attempt, and the hour stays 23 although 1 was asked
  // for.
  EXPECT_EQ(clock.sets.size(), 1u);
  EXPECT_EQ(clock.now.wHour, 23);

  // Enabled, but the clock still says the privilege is missing: two rounds, 70.
  clock.sets.clear();
  clock.privilegeRequests = 0;
  // More failures than attempts: each of the two attempts uses one up. The retry happens once and
  // does not loop until the clock gives in.
  clock.privilegeFailures = 5;
  clock.privilegeAvailable = true;
  EXPECT_EQ(setSystemDateTime(ZOR_SET_TIME, &parts), 70);
  EXPECT_EQ(clock.sets.size(), 2u);
  EXPECT_EQ(clock.privilegeRequests, 1);
  EXPECT_EQ(clock.now.wHour, 23);

  // Through the statement: the script sees 70.
  clock.privilegeFailures = 5;
  zorStringDescr d = descr("12:00");
  rtlTimeStatement(ctx, &d);
  EXPECT_EQ(takeError(), 70);
  EXPECT_EQ(clock.now.wHour, 23);
}

TEST_F(DateTimeBuiltins, RefusedTextsNeverReachTheRealClock) {
  zorSetClockOps(nullptr);  // the system's clock: only texts it is never offered
  // Each text must be refused by the checks of both statements. Do not add one that passes either
  // of them, such as "24" or "00-10-1999": it would be offered to the machine's real clock.
  for (const char *text : {"1-1-1999", "13-01-1999", "25", "12:61", ""}) {
    zorStringDescr d = descr(text);
    rtlDateStatement(ctx, &d);
    EXPECT_EQ(takeError(), 5) << text;
    rtlTimeStatement(ctx, &d);
    EXPECT_EQ(takeError(), 5) << text;
  }
  zorVariant bad = doubleV(1);
  rtlDateStatementVar(ctx, &bad);
  EXPECT_EQ(takeError(), 13);
}

// ---- the table ---------------------------------------------------------------------------

TEST(DateTimeTable, EntriesCarryTheirHandlers) {
  // Ties each builtin's table index to its function, so a shifted or swapped entry fails here. The
  // handlers have different signatures and are compared as untyped pointers. No instance or thread
  // is needed, hence no fixture.
  struct Entry {
    uint32_t index;
    void *handler;
  } entries[] = {
      {23, (void *)rtlDateString},     {24, (void *)rtlDateSerial},
      {25, (void *)rtlDateValue},      {26, (void *)rtlDateVariant},
      {27, (void *)rtlDateStatement},  {28, (void *)rtlDateStatementVar},
      {29, (void *)rtlDay},            {86, (void *)rtlHour},
      {139, (void *)rtlMinute},        {141, (void *)rtlMonth},
      {145, (void *)rtlNow},           {180, (void *)rtlSecond},
      {200, (void *)rtlTimeString},    {201, (void *)rtlTimer},
      {202, (void *)rtlTimeSerial},    {203, (void *)rtlTimeValue},
      {204, (void *)rtlTimeVariant},   {205, (void *)rtlTimeStatement},
      {206, (void *)rtlTimeStatementVar}, {215, (void *)rtlWeekday},
      {224, (void *)rtlYear},
  };
  for (auto &e : entries) {
    const zorBuiltin *b = nullptr;
    // A failed lookup ends the test here, before the null entry could be dereferenced below.
    ASSERT_EQ(zorBuiltinForCall(e.index, &b), 0) << e.index;
    EXPECT_EQ((void *)b->handler, e.handler) << b->name;
  }
}

}  // namespace
