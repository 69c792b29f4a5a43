// Conversion records, the numeric-text rules, the number texts and the
// typing of Input # fields.
#include <math.h>
#include <string>
#include "conversions.h"
#include "datetext.h"
#include "errors.h"
#include "intl.h"
#include "numtext.h"
#include "opcodes.h"
#include "variant_testing.h"

using namespace vt;

namespace {

// Pins the settings the texts depend on, and puts the old ones back.
class IntlPin {
public:
  // The settings are copied in the initialiser, before anything is overwritten. The strings are
  // stored as pointers, so shortDate must outlive the pin; the tests pass literals.
  IntlPin(const char *shortDate, int clock24, char timeSep = ':') : saved(*zorIntl()) {
    zorIntlSettings *s = zorIntl();
    s->shortDate = (char *)shortDate;
    s->clock24 = clock24;
    s->timeSeparator = timeSep;
    s->amSuffix = (char *)"AM";
    s->pmSuffix = (char *)"PM";
    s->hourLeadingZero = 0;
    s->dateSeparator = '/';
    // The field order used when reading dates is derived from the pattern. Without this, "d/M/yy"
    // would still be read in the order of the previous settings.
    intlDateOrderOfPattern(shortDate, &s->monthBeforeDay, &s->yearFirst);
  }
  // Pins may overlap in one scope: locals are destroyed in reverse order, so the inner pin puts
  // back the outer pin's settings before the outer one restores the originals.
  ~IntlPin() { *zorIntl() = saved; }

private:
  zorIntlSettings saved;
};

// Gives the value as text, such as "I:12", or the status after a hash, such as "#6". It clears its
// copy of v, so a string passed in is used up and must be made anew for each call.
std::string convert(const zorConversion &cvt, zorVariant v) {
  zorVariant res{};
  int16_t st = applyUnaryOperator(nullptr, &cvt, &res, &v);
  std::string out = st ? "#" + std::to_string(st) : show(res);
  clearVariant(nullptr, &res);
  clearVariant(nullptr, &v);
  return out;
}

}  // namespace

// The two tests are independent: "-" passes as integer but not as numeric, "." the other way
// round, and empty text passes both. Blanks may surround "-12", but one after the bare point of
// "5. " is refused, as is a leading tab.
TEST(NumericText, Rules) {
  struct {
    const char *text;
    bool numeric, integer;
  } cases[] = {
      {"12", true, true},     {"  -12  ", true, true}, {"+7", true, true},     {"5.", true, false},
      {".", true, false},     {"5. ", false, false},  {".5", true, false},    {"1.25e-3", true, false},
      {"1D3", true, false},   {"1e", false, false},   {"1e+", false, false},  {"e3", false, false},
      {"1.5.2", false, false}, {"12x", false, false}, {"", true, true},       {"-", false, true},
      {"1 2", false, false},  {"\t1", false, false},  {"0x10", false, false}, {"1,5", false, false},
  };
  for (auto &c : cases) {
    EXPECT_EQ(isNumericText(c.text, strlen(c.text)), c.numeric) << c.text;
    EXPECT_EQ(isIntegerText(c.text, strlen(c.text)), c.integer) << c.text;
  }
  EXPECT_TRUE(isNumericText(nullptr, 0));
  // The literal is split in two because "\02" would be read as a single octal escape. The three
  // characters are a digit, a NUL and a digit.
  EXPECT_FALSE(isNumericText("1\0" "2", 3));  // an embedded NUL is not a digit
}

// Too large a number is no failure here: "1e400" returns status 0 and infinity. The range check
// belongs to the conversions, which turn the same text into error 6.
TEST(NumericText, TextToDouble) {
  struct {
    const char *text;
    int status;
    double value;
  } cases[] = {
      {"1D3", 0, 1000},  {"1d-2", 0, 0.01}, {".", 0, 0},   {"5.", 0, 5}, {" -2.5 ", 0, -2.5},
      {"-.", 0, 0},      {"abc", -1, 0},    {"", 0, 0},     {"1e400", 0, INFINITY},
  };
  for (auto &c : cases) {
    // No case expects -99, so a call that reports success without storing a value is caught.
    double d = -99;
    EXPECT_EQ(textToDouble(c.text, strlen(c.text), &d), c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(d, c.value) << c.text;
    }
  }
  double d = -1;
  EXPECT_EQ(textToDouble(nullptr, 0, &d), 0);
  EXPECT_EQ(d, 0.0);
}

// The plain form is used as long as the number fits the digit count. With 7 digits 1e-7 is still
// ".0000001", but 1e-8 would need eight places and becomes "1E-8"; with 15 digits 1.234e-9 stays
// plain with its twelve places. 12345678 is rounded to seven digits and needs an exponent.
TEST(NumberText, FormatSignificant) {
  struct {
    double v;
    int digits;
    const char *text;
  } cases[] = {
      {0.5, 7, ".5"},           {-0.25, 15, "-.25"},       {1e20, 15, "1E+20"},
      {1.5e20, 15, "1.5E+20"},   {1.234e-9, 7, "1.234E-9"}, {1.234e-9, 15, ".000000001234"}, {0, 15, "0"},
      {-0.0, 7, "0"},            {100, 7, "100"},           {1234567, 7, "1234567"},
      {12345678, 7, "1.234568E+7"}, {1e-7, 7, ".0000001"},  {1e-8, 7, "1E-8"},
      {3.14159265358979, 15, "3.14159265358979"}, {0.1 + 0.2, 15, ".3"},
      {123456789012345678.0, 15, "1.23456789012346E+17"}, {-1.5, 7, "-1.5"},
      {(double)0.1f, 7, ".1"},   {2147483648.0, 15, "2147483648"},
  };
  for (auto &c : cases) {
    char b[40];
    // The return value is the length without the terminating NUL.
    int n = formatSignificant(c.v, c.digits, b);
    EXPECT_STREQ(b, c.text) << c.v;
    EXPECT_EQ(n, (int)strlen(c.text));
  }
}

TEST(Conversions, ToStringTexts) {
  IntlPin pin("M/d/yy", 0);
  EXPECT_EQ(convert(zorCvtString, i(-5)), "S:-5");
  EXPECT_EQ(convert(zorCvtString, l(123456)), "S:123456");
  EXPECT_EQ(convert(zorCvtString, f(0.5f)), "S:.5");
  EXPECT_EQ(convert(zorCvtString, f(1e-8f)), "S:1E-8");
  EXPECT_EQ(convert(zorCvtString, d(1e20)), "S:1E+20");
  EXPECT_EQ(convert(zorCvtString, d(-0.25)), "S:-.25");
  // Currency is held in ten-thousandths, so 5000 is one half.
  EXPECT_EQ(convert(zorCvtString, cy(5000)), "S:.5");
  EXPECT_EQ(convert(zorCvtString, cy(100000001)), "S:10000.0001");
  // 1995-03-05 14:07:09 is serial 34763 + (14*3600 + 7*60 + 9) / 86400.
  double when = 34763 + (14 * 3600 + 7 * 60 + 9) / 86400.0;
  // A serial with both parts shows date and time. Below, a whole number shows the date alone and
  // 0.5, which has no day part, shows only the time, noon.
  EXPECT_EQ(convert(zorCvtString, dt(when)), "S:3/5/95 2:07:09 PM");
  EXPECT_EQ(convert(zorCvtString, dt(34763)), "S:3/5/95");
  EXPECT_EQ(convert(zorCvtString, dt(0.5)), "S:12:00:00 PM");
  EXPECT_EQ(convert(zorCvtString, dt(37000)), "S:4/19/2001");  // yy outside 1900..1999: the full year
}

TEST(Conversions, DateTextFollowsTheSettings) {
  // The dots in the date come from the pattern itself, as the pinned date separator is a slash.
  // Those in the time come from timeSep.
  IntlPin pin("dd.MM.yyyy", 1, '.');
  char b[64];
  formatGeneralDate(34763 + 0.5, b, sizeof b);
  EXPECT_STREQ(b, "05.03.1995 12.00.00");
  // Text in quotes is copied as it stands, MMMM gives the month's full name, and a whole serial
  // adds no time.
  IntlPin pin2("d 'de' MMMM yy", 0);
  formatGeneralDate(34763, b, sizeof b);
  EXPECT_STREQ(b, "5 de March 95");
}

// Integer takes halves to the even neighbour, so 12.5 gives 12 and 13.5 gives 14, and the range is
// checked after rounding: 32767.6 fails. Currency refuses an exponent that Double accepts. Empty
// text is zero for the numeric targets but error 13 for Date, and 13/2/1995 is not retried with
// the day first.
TEST(Conversions, FromStringTexts) {
  IntlPin pin("M/d/yy", 0);
  struct {
    const zorConversion *cvt;
    const char *text;
    const char *expected;
  } cases[] = {
      {&zorCvtInteger, "12.5", "I:12"},   {&zorCvtInteger, "13.5", "I:14"},
      {&zorCvtInteger, "32767.6", "#6"},  {&zorCvtInteger, "x", "#13"},
      {&zorCvtLong, "-2147483648", "L:-2147483648"}, {&zorCvtLong, "2147483648", "#6"},
      {&zorCvtSingle, "1e39", "#6"},      {&zorCvtDouble, "1e400", "#6"},
      {&zorCvtDouble, "5.", "D:5"},       {&zorCvtDouble, ".", "D:0"},
      {&zorCvtDouble, "5. ", "#13"},      {&zorCvtDouble, "", "D:0"},
      {&zorCvtCurrency, "1.23454", "C:12345"}, {&zorCvtCurrency, "-1.23455", "C:-12346"},
      {&zorCvtCurrency, "1e3", "#13"},    {&zorCvtCurrency, "", "C:0"},
      {&zorCvtCurrency, "922337203685478", "#6"},
      {&zorCvtDate, "1/2/1995", "T:34701"}, {&zorCvtDate, "13/2/1995", "#13"},
      {&zorCvtDate, "", "#13"},
  };
  for (auto &c : cases) EXPECT_EQ(convert(*c.cvt, s(c.text)), c.expected) << c.cvt->description << " " << c.text;
}

TEST(Conversions, EmptyStringConvertsLikeANullString) {
  // A String variant may hold a null engine string or a zero-length one; both
  // are the empty text and convert alike.
  zorVariant nullStr{};
  nullStr.vt = ZOR_VAR_STRING;
  // nullStr owns no string, so it can be passed again and again, while s("") is made anew each
  // time. For Date the two agree by failing alike.
  for (const zorConversion *c : {&zorCvtInteger, &zorCvtDouble, &zorCvtCurrency, &zorCvtDate})
    EXPECT_EQ(convert(*c, nullStr), convert(*c, s(""))) << c->description;
}

// Rounding comes before the range check: 2147483647.4 fits a Long, but 2147483647.5 rounds to
// 2147483648 and fails. 16777217 is 2^24 + 1, which a Single cannot hold. As Currency, 1.03125 is
// 10312.5 ten-thousandths and goes to the even 10312, while 1.09375 is 10937.5 and goes to 10938.
TEST(Conversions, NumericConversions) {
  struct {
    const zorConversion *cvt;
    zorVariant v;
    const char *expected;
  } cases[] = {
      {&zorCvtInteger, l(-32768), "I:-32768"}, {&zorCvtInteger, l(-32769), "#6"},
      {&zorCvtInteger, cy(25000), "I:2"},      {&zorCvtInteger, cy(35000), "I:4"},
      {&zorCvtInteger, dt(2.5), "I:2"},        {&zorCvtLong, f(2.5f), "L:2"},
      {&zorCvtLong, d(2147483647.4), "L:2147483647"}, {&zorCvtLong, d(2147483647.5), "#6"},
      {&zorCvtSingle, l(16777217), "F:16777216"}, {&zorCvtSingle, d(3.4028235e38), "F:3.40282347e+38"},
      {&zorCvtDouble, f(0.1f), "D:0.10000000149011612"}, {&zorCvtDouble, dt(1.25), "D:1.25"},
      {&zorCvtCurrency, d(1.03125), "C:10312"},  {&zorCvtCurrency, d(1.09375), "C:10938"},
      {&zorCvtCurrency, d(NAN), "#6"},            {&zorCvtCurrency, d(1e300), "#6"},
      {&zorCvtDate, d(1.5), "T:1.5"},              {&zorCvtDate, i(3), "T:3"},
      {&zorCvtDate, cy(15000), "T:1.5"},           {&zorCvtLong, empty(), "L:0"},
  };
  for (auto &c : cases) EXPECT_EQ(convert(*c.cvt, c.v), c.expected) << c.cvt->description << " " << show(c.v);
}

TEST(Conversions, TableByTarget) {
  const char *names[] = {nullptr, "CNUL", "CINT", "CLNG", "CSNG", "CDBL", "CCUR",
                         "CVDATE", "CSTR", nullptr, nullptr, nullptr, "CVAR"};
  // The position in names is the variant type asked for. A null name marks a target without a
  // conversion, and 13, just past the table, must give null too.
  for (uint16_t vt = 0; vt < 13; ++vt) {
    const zorConversion *c = conversionForTarget(vt);
    if (!names[vt]) {
      EXPECT_EQ(c, nullptr) << vt;
      continue;
    }
    ASSERT_NE(c, nullptr) << vt;
    EXPECT_STREQ(c->description, names[vt]);
    EXPECT_EQ(c->forwardMethod, nullptr);
  }
  EXPECT_EQ(conversionForTarget(13), nullptr);
  // Entries are chosen by source type. A source already of the target type has opcode 0, as no
  // code is needed, and the entries that make a new string from a number or for a Variant carry
  // the temporary flag.
  EXPECT_EQ(operatorEntry(&zorCvtInteger, ZOR_VAR_STRING)->opcode, ZOR_OP_CVT_STR_I);
  EXPECT_EQ(operatorEntry(&zorCvtInteger, ZOR_VAR_INTEGER)->opcode, 0);
  EXPECT_EQ(operatorEntry(&zorCvtInteger, ZOR_VAR_DATE)->eval.unary, &evalCvtDI);
  EXPECT_EQ(operatorEntry(&zorCvtDate, ZOR_VAR_DOUBLE)->eval.unary, &evalCvtDDt);
  EXPECT_EQ(operatorEntry(&zorCvtString, ZOR_VAR_LONG)->flag, ZOR_ENTRY_TEMP);
  EXPECT_EQ(operatorEntry(&zorCvtString, ZOR_VAR_STRING)->flag, 0);
  EXPECT_EQ(operatorEntry(&zorCvtVariant, ZOR_VAR_STRING)->opcode, ZOR_OP_CVT_STR_V);
  EXPECT_EQ(operatorEntry(&zorCvtVariant, ZOR_VAR_STRING)->flag, ZOR_ENTRY_TEMP);
  EXPECT_EQ(operatorEntry(&zorCvtString, ZOR_VAR_OBJECT)->resultType, ZOR_RESULT_NONE);
}

// Plain whole numbers take the first of Integer, Long and Double that holds them; up to four
// decimals give Currency, more give Double. A type suffix forces the type, and if the value does
// not fit, as in "70000%", the whole field stays a string with its suffix.
TEST(InputFields, TypedByText) {
  IntlPin pin("M/d/yy", 0);
  struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"12", "I:12"},          {"32768", "L:32768"},    {"-32768", "I:-32768"},
      {"3000000000", "D:3000000000"}, {"1.25", "C:12500"}, {"1.23456", "D:1.2345600000000001"},
      {"1E3", "I:1000"},       {"1E-1", "D:0.10000000000000001"}, {"12!", "F:12"},
      {"12.5#", "D:12.5"},     {"7%", "I:7"},           {"70000%", "S:70000%"},
      {"7&", "L:7"},           {"1.5&", "S:1.5&"},      {"2.5@", "C:25000"},
      {"#NULL#", "Null"},      {"#1995-01-02 10:00:00#", "T:34701.416666666664"},
      {"#1/2/1999#", "T:36162"}, {"#abc#", "S:#abc#"}, {"#", "S:#"},
      {"abc", "S:abc"},        {"12x%", "S:12x%"},      {"1.2.3", "S:1.2.3"},
      {"1e999", "S:1e999"},
  };
  for (auto &c : cases) {
    zorVariant v;
    ASSERT_EQ(textToVariant(nullptr, c.text, strlen(c.text), &v), 0) << c.text;
    EXPECT_EQ(show(v), c.expected) << c.text;
    clearVariant(nullptr, &v);
  }
  {
    // Year-month-day whatever the settings; another order by the settings.
    IntlPin dayFirst("d/M/yy", 0);
    zorVariant v;
    textToVariant(nullptr, "#1995-01-02#", 12, &v);
    EXPECT_EQ(show(v), "T:34701");
    // With the day first this is 1 February, serial 36192. The table above reads the same text
    // with the month first as 2 January, 36162, thirty days earlier.
    textToVariant(nullptr, "#1/2/1999#", 10, &v);
    EXPECT_EQ(show(v), "T:36192");
  }
  zorVariant v;
  ASSERT_EQ(textToVariant(nullptr, "", 0, &v), 0);
  EXPECT_EQ(v.vt, ZOR_VAR_EMPTY);
  std::string huge(70000, 'x');  // longer than an engine string holds
  // On failure v is left Empty, so it needs no clearing.
  EXPECT_EQ(textToVariant(nullptr, huge.data(), huge.size(), &v), ZOR_ERR_OUT_OF_STRING_SPACE);
  EXPECT_EQ(v.vt, ZOR_VAR_EMPTY);
}
