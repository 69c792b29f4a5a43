// Format: named formats, numbers, strings, Yes/No, literals, dates and
// times, under explicit international settings.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <string>
#include <utility>
#include <vector>
#include "context.h"
#include "format.h"
#include "nativecall.h"
#include "intl.h"
#include "variant_testing.h"
#include "zor_date.h"

namespace {

// Writes [intl] keys, re-reads the settings, and restores both afterwards:
// the suite pins the common settings once, a test changes single keys.
using SavedKeys = std::vector<std::pair<std::string, std::string>>;
// This is the default handed to GetProfileStringA, so getting it back means the key was not there.
// The literal is split because the hex escape would otherwise take in the "ab" of "absent" as
// further digits.
constexpr const char *kAbsent = "\x01" "absent";

// The old value is saved only the first time a key is written. A test that changes iTime twice
// therefore still restores the value from before its first change. The caller has to reload the
// settings afterwards.
void writeKey(SavedKeys &saved, const char *key, const char *value) {
  bool known = false;
  for (auto &k : saved) known = known || k.first == key;
  if (!known) {
    char old[256];
    GetProfileStringA("intl", key, kAbsent, old, sizeof old);
    saved.push_back({key, old});
  }
  ASSERT_TRUE(WriteProfileStringA("intl", key, value)) << key;
}

void restoreKeys(SavedKeys &saved) {
  // A null value makes WriteProfileStringA delete the key, which is how a key that was absent
  // before becomes absent again.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    WriteProfileStringA("intl", it->first.c_str(),
                        it->second == kAbsent ? nullptr : it->second.c_str());
  saved.clear();
  loadIntlSettings();
}

class FormatTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static const char *const pinned[][2] = {
        {"sThousand", ","}, {"sDecimal", "."},     {"sDate", "/"},
        {"sTime", ":"},     {"sCurrency", "$"},    {"sShortDate", "M/d/yy"},
        {"sLongDate", "dddd, MMMM dd, yyyy"},      {"iTime", "0"},
        {"iTLZero", "0"},   {"s1159", "AM"},       {"s2359", "PM"}};
    for (auto &kv : pinned) writeKey(suiteSaved_, kv[0], kv[1]);
    loadIntlSettings();
  }
  static void TearDownTestSuite() { restoreKeys(suiteSaved_); }
  // The values saved by a test were read after the suite had pinned its own, so this goes back to
  // the pinned settings. The user's real ones return at the end of the suite.
  void TearDown() override {
    if (!saved_.empty()) restoreKeys(saved_);
  }
  void setAndReload(const char *key, const char *value) {
    writeKey(saved_, key, value);
    loadIntlSettings();
  }
  // This list is static because the suite's setup runs without a test object.
  static SavedKeys suiteSaved_;
  SavedKeys saved_;
};
SavedKeys FormatTest::suiteSaved_;

// Formats and returns the text, or "error N".
std::string fmt(const zorVariant &value, const char *pattern) {
  vt::Owned f(pattern ? vt::s(pattern) : vt::empty());
  zorVariant out{};
  int16_t err = formatValue(nullptr, &value, &f.v, nullptr, &out);
  if (err) return "error " + std::to_string(err);
  // From here keep owns the result and frees it on return, so the text has to be copied out before
  // that.
  vt::Owned keep(out);
  EXPECT_EQ(ZOR_VAR_STRING, out.vt);
  // The length comes from the string itself and not from a terminating zero.
  return std::string(out.strVal ? out.strVal : "", bstrLength(out.strVal));
}

std::string fmtText(const char *text, const char *pattern) {
  vt::Owned v(vt::s(text));
  return fmt(v.v, pattern);
}

// The serial counts days, with the time of day as a fraction: 5 March 1995 is 34763, and noon on
// that day is 34763.5.
double serial(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  double out = 0;
  EXPECT_EQ(0, ZorBuildDate((uint16_t)y, (uint16_t)m, (uint16_t)d, (uint16_t)h, (uint16_t)n,
                            (uint16_t)s, &out));
  return out;
}

// The cases hold plain variants with no owner, which suits numbers, dates, Empty and Null because
// they have no string to free.
struct Case {
  zorVariant value;
  const char *pattern;
  const char *expected;
};

void runCases(const std::vector<Case> &cases) {
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, fmt(c.value, c.pattern)) << vt::show(c.value) << " under " << c.pattern;
}

// A comma at the end of the digits divides by 1000, so 900 under "0.0," gives 0.9. Halves round
// away from zero: 2.5 becomes 3. The section is chosen after rounding, so -0.001 under three
// sections is "Zero", while a single section keeps the sign and gives "-0.00".
TEST_F(FormatTest, Numbers) {
  // Currency values are integers scaled by 10000, so 125000 means 12.5. The smallest one is built
  // by arithmetic because its digits alone don't fit a signed 64-bit literal. With three integer
  // places before the exponent, 12345 becomes 123.5E+2.
  runCases({
      {vt::d(1234.5), "###,###.00", "1,234.50"},
      {vt::i(900), "0.0,", "0.9"},
      {vt::d(1234567), "#,##0,", "1,235"},
      {vt::d(0.256), "0.0%", "25.6%"},
      {vt::l(12345), "0.00E+00", "1.23E+04"},
      {vt::d(0.000123), "0.00E-00", "1.23E-04"},
      {vt::l(12345), "0.00E-00", "1.23E04"},
      {vt::d(9.999), "0.00E+00", "1.00E+01"},
      {vt::d(1e120), "0.0E+0", "1.0E+120"},
      {vt::i(0), "0.00E+00", "0.00E+00"},
      {vt::i(-5), "0;(0)", "(5)"},
      {vt::i(-5), "0", "-5"},
      {vt::i(0), "0;(0);Zero", "Zero"},
      {vt::d(-0.001), "0.00;(0.00);Zero", "Zero"},
      {vt::d(-0.001), "0.00", "-0.00"},
      {vt::i(5), "00.0", "05.0"},
      {vt::i(5), "#.##", "5."},
      {vt::d(0.05), "#.##", ".05"},
      {vt::d(0.5), "0.00", "0.50"},
      {vt::d(2.5), "0", "3"},
      {vt::d(0.4), "#", ""},
      {vt::d(99.96), "0.0", "100.0"},
      {vt::d(12345.678), "0", "12346"},
      {vt::d(12345.678), "00", "12346"},
      {vt::d(1.5), "#.0#", "1.5"},
      {vt::d(1.5), "#.#0", "1.50"},
      {vt::d(1234567.891), "#,##0.00", "1,234,567.89"},
      {vt::d(123), "#,##0", "123"},
      {vt::d(1000), "#,##0", "1,000"},
      {vt::l(-2147483647 - 1), "#,##0", "-2,147,483,648"},
      {vt::cy(125000), "0.000", "12.500"},
      {vt::cy(-922337203685477580LL * 10 - 8), "0.0000", "-922337203685477.5808"},
      {vt::f(0.1f), "0.0000000000", "0.1000000000"},
      {vt::d(0.1), "0.0000000000000000000", "0.1000000000000000000"},
      {vt::d(3.25), "\"x\"0.0\\a*#", "x3.3a"},
      {vt::d(7), "0/0:0", "0/0:7"},
      {vt::empty(), "0.00", "0.00"},
      {vt::null(), "0;-0;z;nothing", "nothing"},
      {vt::null(), "0.00", ""},
      {vt::d(-2), "0;;z", "-2"},
      {vt::dt(34763.5), "0.00", "34763.50"},
      {vt::i(5), "E+0 Total", "E+5 Total"},
      {vt::d(12.5), ".00", "12.50"},
      {vt::d(0.5), "0.00E+00%", "5.00E+01%"},
      {vt::l(12345), "##0.0E+0", "123.5E+2"},
      {vt::d(-1.5), "0.0E+00", "-1.5E+00"},
  });
}

TEST_F(FormatTest, NumberPatternErrors) {
  runCases({
      {vt::i(5), "0E", "error 5"},
      {vt::i(5), "0E0", "error 5"},
      {vt::i(5), "#e", "error 5"},
      {vt::i(5), "0.0\"abc", "error 5"},
  });
  // A Null format has its own error, 94, while a malformed pattern gives 5. The result stays
  // Empty.
  vt::Owned nullFormat(vt::null());
  zorVariant v = vt::i(1), out{};
  EXPECT_EQ(94, formatValue(nullptr, &v, &nullFormat.v, nullptr, &out));
  EXPECT_EQ(ZOR_VAR_EMPTY, out.vt);
}

// Text that reads as a number or a date is converted first, so "3/5/95" under "0" shows its
// serial, 34763. Text that can't be converted comes back unchanged, even under a date pattern.
TEST_F(FormatTest, StringsReadAsNumbers) {
  EXPECT_EQ("12.00", fmtText("12", "0.00"));
  EXPECT_EQ("-1200.00", fmtText(" -1.2e3 ", "0.00"));
  EXPECT_EQ("abc", fmtText("abc", "0.00"));
  EXPECT_EQ("34763", fmtText("3/5/95", "0"));
  EXPECT_EQ("abc", fmtText("abc", "dd"));
  EXPECT_EQ("abc", fmtText("abc", "-"));
}

TEST_F(FormatTest, SeparatorsFollowTheSettings) {
  setAndReload("sThousand", ".");
  setAndReload("sDecimal", ",");
  setAndReload("sDate", "-");
  setAndReload("sTime", ".");
  // Patterns keep using comma, point, slash and colon as their symbols whatever the settings are.
  // The settings replace them only in the output, so 123 under "0/0:0" gives "1-2.3".
  EXPECT_EQ("1.234,50", fmt(vt::d(1234.5), "#,##0.00"));
  EXPECT_EQ("1-2.3", fmt(vt::i(123), "0/0:0"));
  EXPECT_EQ("14.07", fmt(vt::dt(serial(1995, 3, 5, 14, 7, 9)), "Short Time"));
  // A currency sign that is also a digit placeholder must come out as plain text and must not take
  // up a digit.
  setAndReload("sCurrency", "#");
  EXPECT_EQ("#3,00", fmt(vt::i(3), "Currency"));
}

TEST_F(FormatTest, NamedFormats) {
  double when = serial(1995, 3, 5, 14, 7, 9);
  // 2.005 is stored slightly below its decimal value, yet Fixed gives 2.01, so rounding has to
  // work on the decimal digits. Medium Time pads the hour to 02, while Long Time follows the
  // pinned settings and shows 2.
  runCases({
      {vt::i(-3), "Currency", "($3.00)"},
      {vt::d(1234.5), "currency", "$1,234.50"},
      {vt::d(2.005), "Fixed", "2.01"},
      {vt::d(2.5), "General Number", "2.5"},
      {vt::d(0.1234), "Percent", "12.34%"},
      {vt::d(1234.5), "Standard", "1,234.50"},
      {vt::d(1234.5), "Scientific", "1.23E+03"},
      {vt::dt(when), "General Date", "3/5/95 2:07:09 PM"},
      {vt::dt(when), "Long Date", "Sunday, March 05, 1995"},
      {vt::dt(when), "Long Time", "2:07:09 PM"},
      {vt::dt(when), "Medium Date", "05-Mar-95"},
      {vt::dt(when), "Medium Time", "02:07 PM"},
      {vt::dt(when), "Short Date", "3/5/95"},
      {vt::dt(when), "Short Time", "14:07"},
      {vt::i(1), "Yes/No", "Yes"},
      {vt::i(0), "yes/no", "No"},
      {vt::d(-2), "True/False", "True"},
      {vt::i(0), "On/Off", "Off"},
  });
  // Text that is no number passes through unchanged, while "3" is converted and counts as On
  // because it is not zero.
  EXPECT_EQ("x", fmtText("x", "Yes/No"));
  EXPECT_EQ("On", fmtText("3", "On/Off"));
}

TEST_F(FormatTest, GeneralDisplay) {
  // A date of day 0 shows its time alone, so 0.5 is "12:00:00 PM" with no date in front.
  runCases({
      {vt::d(2.5), nullptr, "2.5"},
      {vt::i(-7), nullptr, "-7"},
      {vt::d(0.5), "", ".5"},
      {vt::empty(), nullptr, ""},
      {vt::null(), nullptr, ""},
      {vt::dt(serial(1995, 3, 5, 14, 7, 9)), nullptr, "3/5/95 2:07:09 PM"},
      {vt::dt(0.5), nullptr, "12:00:00 PM"},
  });
  // A format that is not a String counts as Empty.
  zorVariant v = vt::d(2.5), f = vt::i(0), out{};
  ASSERT_EQ(0, formatValue(nullptr, &v, &f, nullptr, &out));
  vt::Owned keep(out);
  EXPECT_EQ("S:2.5", vt::show(out));
  // A Double that is not a number shows generally, whatever the pattern.
  zorVariant inf = vt::d(HUGE_VAL), fmt0 = vt::s("0.00"), out2{};
  ASSERT_EQ(0, formatValue(nullptr, &inf, &fmt0, nullptr, &out2));
  EXPECT_NE(std::string::npos, vt::show(out2).find("S:"));
  // These two variants hold strings and have no Owned wrapper, so they are freed by hand.
  clearVariant(nullptr, &fmt0);
  clearVariant(nullptr, &out2);
}

TEST_F(FormatTest, Strings) {
  // Text fills the @ places from the right and is padded with spaces in front; a leading ! turns
  // this round. Text longer than the pattern is not cut, and & adds no padding.
  EXPECT_EQ("  abc", fmtText("abc", "@@@@@"));
  EXPECT_EQ("abc  ", fmtText("abc", "!@@@@@"));
  EXPECT_EQ("abcdef", fmtText("abcdef", "@@@"));
  EXPECT_EQ("abcdef", fmtText("abcdef", "!@@@"));
  EXPECT_EQ("abc", fmtText("abc", "&&&&&"));
  EXPECT_EQ("HELLO", fmtText("hello", ">"));
  EXPECT_EQ("hello", fmtText("HeLLo", "<"));
  EXPECT_EQ("HeLLo", fmtText("HeLLo", "<>"));
  EXPECT_EQ("empty", fmtText("", "@;empty"));
  EXPECT_EQ("", fmtText("", "@"));
  EXPECT_EQ("(55) 5-12", fmtText("55512", "(@@) @-@@"));
  // Quoted text is not touched by the case marks: > raises the inserted text, while the literal
  // "ab" stays small. The section after a semicolon serves empty and Null values.
  EXPECT_EQ("X-ab", fmtText("X", ">@-\"a\"\"b\""));
  EXPECT_EQ("-Ab\\", fmtText("b", "\\-\"A\"@\\\\"));
  EXPECT_EQ("nil", fmt(vt::null(), "@;nil"));
  EXPECT_EQ("  12", fmt(vt::i(12), "@@@@"));
  EXPECT_EQ("error 5", fmtText("x", "@\"open"));
}

TEST_F(FormatTest, Literals) {
  // A number under a pattern without digit places shows the literal text but keeps its minus sign,
  // so -3 under "7" gives "-7".
  EXPECT_EQ("-abc;", fmt(vt::i(-1), "\"abc\";"));
  EXPECT_EQ("x", fmt(vt::i(1), "\\x"));
  EXPECT_EQ("-7", fmtText("-3", "7"));
  EXPECT_EQ("5", fmt(vt::null(), "5"));
}

TEST_F(FormatTest, DatesAndTimes) {
  // After an hour, m means minutes, so "h:m" gives 14:7, while "m/d/yy" starts with the month. The
  // y code is the day of the year, 31 + 28 + 5 = 64. With text after AM/PM the marker is not
  // recognised: A and P stay, M becomes month 3, and the hour remains 14.
  zorVariant when = vt::dt(serial(1995, 3, 5, 14, 7, 9));
  // The c code drops the time at midnight and the date on day 0. For 2001 the settings-based codes
  // show a four-digit year, while "yy" written in the pattern stays "01".
  runCases({
      {when, "dddd, mmmm d, yyyy", "Sunday, March 5, 1995"},
      {when, "hh:mm:ss AM/PM", "02:07:09 PM"},
      {when, "h:m", "14:7"},
      {when, "m/d/yy", "3/5/95"},
      {when, "mmm-yy", "Mar-95"},
      {when, "q", "1"},
      {when, "y", "64"},
      {when, "ddd dd w ww", "Sun 05 1 10"},
      {when, "h:nn:s", "14:07:9"},
      {when, "H:MM a/p", "2:07 p"},
      {when, "h am/pm", "2 pm"},
      {when, "h ampm", "2 PM"},
      {when, "hh:mm AM/PM x", "14:07 A3/P3 x"},
      {when, "\"on\" d\\d", "on 5d"},
      {when, "yyyy;ignored", "1995"},
      {when, "ddddd", "3/5/95"},
      {when, "dddddd", "Sunday, March 05, 1995"},
      {when, "c", "3/5/95 2:07:09 PM"},
      {vt::dt(0.5), "c", "12:00:00 PM"},
      {vt::dt(serial(1995, 3, 5)), "c", "3/5/95"},
      {vt::dt(serial(2001, 6, 7)), "c", "6/7/2001"},
      {vt::dt(serial(2001, 6, 7)), "ddddd", "6/7/2001"},
      {vt::dt(serial(2001, 6, 7)), "m/d/yy", "6/7/01"},
      {vt::dt(serial(1995, 3, 5, 0, 30)), "h:nn AM/PM", "12:30 AM"},
      {vt::l(34763), "yyyy-mm-dd", "1995-03-05"},
      {vt::d(34763.75), "hh:nn", "18:00"},
      {vt::cy(347635000), "dd mmmm", "05 March"},
      {when, "\"open", "error 5"},
  });
  EXPECT_EQ("1995-03-05", fmtText("3/5/95", "yyyy-mm-dd"));
  // The text "2" is read as a serial number, and day 2 is 1 January 1900.
  EXPECT_EQ("1900", fmtText("2", "yyyy"));
}

TEST_F(FormatTest, TimeOfDayFollowsTheClockSetting) {
  zorVariant when = vt::dt(serial(1995, 3, 5, 14, 7, 9));
  EXPECT_EQ("2:07:09 PM", fmt(when, "ttttt"));
  // The settings add up through this test: the leading zero set here still applies once iTime has
  // gone to 1 and back to 0, hence "02" near the end.
  setAndReload("iTLZero", "1");
  EXPECT_EQ("02:07:09 PM", fmt(when, "ttttt"));
  setAndReload("iTime", "1");
  EXPECT_EQ("14:07:09", fmt(when, "ttttt"));
  setAndReload("s2359", "pm!");
  setAndReload("iTime", "0");
  EXPECT_EQ("02:07:09 pm!", fmt(when, "ttttt"));
  // AMPM takes its text from the settings, but a single h ignores the leading-zero setting.
  EXPECT_EQ("2 pm!", fmt(when, "h AMPM"));
}

TEST_F(FormatTest, SettingsDatePatterns) {
  // In a settings pattern single quotes enclose plain text and w has no meaning, so both come out
  // as written.
  setAndReload("sShortDate", "dd.MM.yyyy 'h' w");
  // Double quotes, semicolons and backslashes are ordinary characters in a settings pattern,
  // unlike in a format pattern.
  setAndReload("sLongDate", "ddd\"s;a\\ yy");
  zorVariant when = vt::dt(serial(1995, 3, 5, 14, 7, 9));
  EXPECT_EQ("05.03.1995 h w", fmt(when, "ddddd"));
  EXPECT_EQ("Sun\"s;a\\ 95", fmt(when, "dddddd"));
  // The named format reads the same setting by the rules of format patterns: the single quotes
  // stay, h becomes the hour 14 and w the weekday 1.
  EXPECT_EQ("05.03.1995 '14' 1", fmt(when, "Short Date"));
  // A long run of d in a settings pattern is the day's name, never the
  // pattern again (which would expand itself without end).
  setAndReload("sShortDate", "ddddd dd/MM");
  setAndReload("sLongDate", "dddddd");
  EXPECT_EQ("Sunday 05/03", fmt(when, "ddddd"));
  EXPECT_EQ("Sunday", fmt(when, "dddddd"));
}

TEST_F(FormatTest, LongTexts) {
  std::string zeros(100, '0');
  EXPECT_EQ(std::string(99, '0') + "5", fmt(vt::i(5), zeros.c_str()));
  // More than a 16-bit text can hold: error 7, nothing returned.
  std::string many(40000, 'x'), pattern = std::string(30000, '@') + std::string(30000, '-');
  vt::Owned v(vt::s(many.c_str())), f(vt::s(pattern.c_str()));
  zorVariant out{};
  EXPECT_EQ(7, formatValue(nullptr, &v.v, &f.v, nullptr, &out));
  EXPECT_EQ(ZOR_VAR_EMPTY, out.vt);
  // Out of the range of Double: not a number, so the text itself.
  EXPECT_EQ("1e400", fmtText("1e400", "0"));
}

TEST_F(FormatTest, DescriptorDestination) {
  zorVariant v = vt::d(1.5), f = vt::s("0.00");
  zorStringDescr d{};
  // With a descriptor passed and no variant, the text goes into the descriptor. The caller owns
  // that memory and frees it with freeDescr.
  ASSERT_EQ(0, formatValue(nullptr, &v, &f, &d, nullptr));
  EXPECT_EQ(std::string("1.50"), std::string(d.data, d.length));
  freeDescr(&d);
  clearVariant(nullptr, &f);
}

// The FORMAT builtins (entries 78 and 79) as the interpreter calls them: the
// String form returns
// a descriptor, the Variant form fills the result slot's variant; errors go to
// the calling context.
TEST_F(FormatTest, BuiltinsThroughTheMarshaller) {
  for (uint32_t index : {78u, 79u}) {
    zorContext ctx;
    zorStringDescr descr{};
    zorVariant result{};
    vt::Owned value(vt::d(1234.5)), format(vt::s("#,##0.0"));
    alignas(8) uint8_t stack[64] = {};
    uint8_t *sp = stack;
    // Arguments are stacked upwards as 4-byte pointers, so this works with 32-bit pointers only.
    // The result's address goes first, then format, value and context.
    auto push = [&](const void *p) {
      memcpy(sp, &p, 4);
      sp += 4;
    };
    push(index == 78 ? static_cast<void *>(&descr) : static_cast<void *>(&result));
    push(&format.v);
    push(&value.v);
    push(&ctx);
    zorNativeCall c;
    c.context = &ctx;
    // This points just past the last pushed argument, not at the first.
    c.sp = sp;
    static const uint8_t types[] = {4, 4, 4};
    c.argBytes = 12;
    c.entry = index == 78 ? reinterpret_cast<void *>(&zorBuiltinFormatStr)
                          : reinterpret_cast<void *>(&zorBuiltinFormatVar);
    c.resultType = index == 78 ? 4 : 7;
    c.callConv = ZOR_CONV_BUILTIN;
    c.argTypes = types;
    callNative(&c);
    EXPECT_EQ(ZOR_NATIVE_DONE, c.outcome);
    EXPECT_EQ(0, ctx.errorNumber);
    if (index == 78) {
      EXPECT_EQ("1,234.5", std::string(descr.data ? descr.data : "", descr.length));
      freeDescr(&descr);
    } else {
      EXPECT_EQ("S:1,234.5", vt::show(result));
      clearVariant(nullptr, &result);
    }

    // A Null format posts 94.
    clearVariant(nullptr, &format.v);
    format.v = vt::null();
    c.outcome = ZOR_NATIVE_DONE;
    // The stack still holds the address of format.v, so the same call record now runs with the
    // Null format. Both results were cleared above and must still be empty after the error.
    callNative(&c);
    EXPECT_EQ(94, ctx.errorNumber) << index;
    EXPECT_EQ(nullptr, descr.data);
    EXPECT_EQ(ZOR_VAR_EMPTY, result.vt);
  }
}

}  // namespace
