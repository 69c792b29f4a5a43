// Currency arithmetic, conversions, text form and parser.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <string>
#include "currency.h"

namespace {

// Takes ten-thousandths, not the amount: cy(12345) is 1.2345.
zorCurrency cy(int64_t scaled) { return (zorCurrency)scaled; }

// The buffer size has to cover the longest text, "-922337203685477.5808", which is 21 characters
// and a NUL.
std::string text(zorCurrency v) {
  char buf[ZOR_CY_TEXT_SIZE];
  formatCurrency(v, buf);
  return buf;
}

// value counts only when status is 0.
struct ParseCase {
  const char *text;
  zorStatus status;
  zorCurrency value;
};

TEST(Currency, ParseTable) {
  const ParseCase cases[] = {
      {"1.23456", 0, cy(12346)},
      {"1.23454", 0, cy(12345)},
      {"-1.23455", 0, cy(-12346)},
      {"1.23455", 0, cy(12346)},
      {"1.2345499", 0, cy(12345)},
      {"  12  ", 0, cy(120000)},
      {"12,", 0, cy(120000)},
      {"12 , rest of the field", 0, cy(120000)},
      {"- 7.5", 0, cy(-75000)},
      {"", 0, cy(0)},
      {"   ", 0, cy(0)},
      {"-", 0, cy(0)},
      {".", 0, cy(0)},
      {".00005", 0, cy(1)},
      {"0.00004", 0, cy(0)},
      {"1e3", ZOR_CYERR_INVALID_NUMBER, 0},
      {"1D3", ZOR_CYERR_INVALID_NUMBER, 0},
      {"+5", ZOR_CYERR_INVALID_NUMBER, 0},
      {"1 2", ZOR_CYERR_INVALID_NUMBER, 0},
      {"1,000", 0, cy(10000)},  // the comma ends the field
      {"$5", ZOR_CYERR_INVALID_NUMBER, 0},
      {"922337203685477.5807", 0, ZOR_CY_MAX},
      {"-922337203685477.5808", 0, ZOR_CY_MIN},
      {"922337203685477.5808", ZOR_CYERR_OVERFLOW, 0},
      {"922337203685477.58065", 0, ZOR_CY_MAX},
      {"922337203685477.58075", ZOR_CYERR_OVERFLOW, 0},
      {"-922337203685477.58085", ZOR_CYERR_OVERFLOW, 0},
      {"922337203685478", ZOR_CYERR_OVERFLOW, 0},
      {"99999999999999999999x", ZOR_CYERR_OVERFLOW, 0},
  };
  for (const ParseCase &c : cases) {
    // No case expects 42, so a successful parse that stores nothing shows up.
    zorCurrency v = cy(42);
    EXPECT_EQ(c.status, parseCurrency(nullptr, c.text, &v)) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
  // A null text is read as an empty one and gives zero.
  zorCurrency v = cy(42);
  EXPECT_EQ(0, parseCurrency(nullptr, nullptr, &v));
  EXPECT_EQ(0, v);
}

// Zeros at the end of the fraction and a lone zero before the point are dropped, but zeros inside
// the number must survive: 100010001000000 has to give 10001000100.
TEST(Currency, TextForm) {
  const struct {
    zorCurrency value;
    const char *text;
  } cases[] = {
      {cy(5000), ".5"},
      {cy(-5000), "-.5"},
      {cy(100000), "10"},
      {cy(100000001), "10000.0001"},
      {cy(0), "0"},
      {cy(1), ".0001"},
      {cy(12300), "1.23"},
      {cy(-12345678), "-1234.5678"},
      {cy(100000000000000LL), "10000000000"},
      {cy(100010001000000LL), "10001000100"},
      {ZOR_CY_MAX, "922337203685477.5807"},
      {ZOR_CY_MIN, "-922337203685477.5808"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.text, text(c.value));
}

TEST(Currency, TextRoundTripsAtTheEnds) {
  // The minimum's magnitude is one more than the maximum, so its text parses only if the sign is
  // taken into account before the range check.
  for (zorCurrency v : {ZOR_CY_MIN, ZOR_CY_MIN + 1, ZOR_CY_MAX, cy(-1), cy(1), cy(0)}) {
    zorCurrency back = 0;
    ASSERT_EQ(0, parseCurrency(nullptr, text(v).c_str(), &back)) << text(v);
    EXPECT_EQ(v, back);
  }
}

// The raw product carries the scale twice, so it is divided by 10000 and rounded: 15000 * 15000 =
// 225000000 gives 22500. The minimum times -1 overflows because its positive counterpart is one
// above the maximum.
TEST(Currency, Multiply) {
  const struct {
    int64_t a, b, product;
    zorStatus status;
  } cases[] = {
      {15000, 15000, 22500, 0},           // 1.5 * 1.5 = 2.25
      {1, 1, 0, 0},                       // .0001 * .0001 rounds to 0
      {5000, 1, 0, 0},                    // .5 * .0001 = .00005: tie to even 0
      {15000, 1, 2, 0},                   // 1.5 * .0001 = .00015: tie to even .0002
      {-15000, 1, -2, 0},
      {-15000, 15000, -22500, 0},
      {ZOR_CY_MAX, 10000, ZOR_CY_MAX, 0}, // times 1 keeps all 19 digits
      {ZOR_CY_MIN, 10000, ZOR_CY_MIN, 0},
      {ZOR_CY_MIN, -10000, 0, ZOR_CYERR_OVERFLOW},
      {ZOR_CY_MAX, 20000, 0, ZOR_CYERR_OVERFLOW},
      {3037000499LL, 3037000499LL, 922337203092625LL, 0},  // exact 128-bit product
  };
  for (const auto &c : cases) {
    zorCurrency a = c.a;
    EXPECT_EQ(c.status, cyMultiply(&a, c.b)) << c.a << " * " << c.b;
    // On overflow the left operand must keep its old value, so the expected result is then c.a.
    EXPECT_EQ(c.status ? c.a : c.product, a) << c.a << " * " << c.b;
  }
}

TEST(Currency, AddSubtractNegateOverflow) {
  zorCurrency a = ZOR_CY_MAX;
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyAdd(&a, 1));
  EXPECT_EQ(ZOR_CY_MAX, a);
  a = ZOR_CY_MIN;
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cySubtract(&a, 1));
  // The failed subtraction left a at the minimum, the one value whose negative does not fit.
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyNegate(&a));
  a = cy(12345);
  EXPECT_EQ(0, cyAdd(&a, 5));
  EXPECT_EQ(0, cySubtract(&a, 50));
  EXPECT_EQ(12300, a);
  EXPECT_EQ(0, cyNegate(&a));
  EXPECT_EQ(-12300, a);
  EXPECT_EQ(1, cyCompare(cy(2), cy(1)));
  EXPECT_EQ(0, cyCompare(ZOR_CY_MIN, ZOR_CY_MIN));
  EXPECT_EQ(-1, cyCompare(ZOR_CY_MIN, ZOR_CY_MAX));
}

// Each step multiplies by ten and adds the digit, giving 1, 12 and 123.
TEST(Currency, DigitStepAndDivMod) {
  zorCurrency a = 0;
  for (int d : {1, 2, 3}) EXPECT_EQ(0, cyAppendDigit(&a, d));
  EXPECT_EQ(123, a);
  // Ten times this value is already above the maximum, so even appending 0 must fail.
  a = ZOR_CY_MAX / 10 + 1;
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyAppendDigit(&a, 0));
  a = cy(-123456789);
  // Returns the remainder and leaves the quotient in a. Both go toward zero and keep the sign:
  // -12345 * 10000 - 6789 is the start value.
  EXPECT_EQ(-6789, cyDivMod10000(&a));
  EXPECT_EQ(-12345, a);
  cyZero(&a);
  EXPECT_EQ(0, a);
}

TEST(Currency, ToIntegerRoundsHalfEven) {
  const struct {
    int64_t scaled;
    int32_t rounded;
  } cases[] = {{25000, 2}, {35000, 4}, {-25000, -2}, {-35000, -4}, {24999, 2},
               {25001, 3}, {5000, 0}, {15000, 2}, {-5000, 0}, {327674999, 32767}};
  for (const auto &c : cases) {
    int16_t i = 0;
    int32_t l = 0;
    EXPECT_EQ(0, cyToInteger(c.scaled, &i)) << c.scaled;
    EXPECT_EQ(c.rounded, i) << c.scaled;
    EXPECT_EQ(0, cyToLong(c.scaled, &l)) << c.scaled;
    EXPECT_EQ(c.rounded, l) << c.scaled;
  }
  int16_t i = 7;
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyToInteger(327675000, &i));  // 32767.5 -> 32768
  // A failed conversion leaves the output as it was.
  EXPECT_EQ(7, i);
  EXPECT_EQ(0, cyToInteger(-327685000, &i));                   // -32768.5 -> -32768
  EXPECT_EQ(-32768, i);
  int32_t l = 0;
  // This is 2147483647.5, a tie whose even neighbour 2147483648 no longer fits a Long.
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyToLong(21474836475000LL, &l));
  EXPECT_EQ(0, cyToLong(-21474836480000LL, &l));
  EXPECT_EQ(INT32_MIN, l);
}

// Near the upper limit doubles are 0.125 apart, so 922337203685477.6 is really ...477.625, beyond
// the maximum of ...477.5807.
TEST(Currency, FromFloatingPoint) {
  const struct {
    double x;
    int64_t scaled;
    zorStatus status;
  } cases[] = {
      {1.5, 15000, 0},
      {-2.25, -22500, 0},
      {0.00005, 1, 0},        // the double is slightly above the tie
      {0.00015, 1, 0},        // the double is slightly below the tie
      {0.03125, 312, 0},      // exact tie 312.5: to even
      {0.09375, 938, 0},      // exact tie 937.5: to even
      {-0.03125, -312, 0},
      {1e-300, 0, 0},
      {-0.0, 0, 0},
      {922337203685477.0, 9223372036854770000LL, 0},
      {-922337203685477.5, -9223372036854775000LL, 0},
      {922337203685477.6, 0, ZOR_CYERR_OVERFLOW},
      {1e300, 0, ZOR_CYERR_OVERFLOW},
  };
  for (const auto &c : cases) {
    // 99 must still be there after an overflow.
    zorCurrency v = 99;
    EXPECT_EQ(c.status, cyFromDouble(c.x, &v)) << c.x;
    EXPECT_EQ(c.status ? 99 : c.scaled, v) << c.x;
  }
  zorCurrency v = 0;
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyFromDouble(HUGE_VAL, &v));
  // NaN has no place in the range, so it is reported as overflow just like infinity.
  EXPECT_EQ(ZOR_CYERR_OVERFLOW, cyFromDouble(__builtin_nan(""), &v));
  EXPECT_EQ(0, cyFromSingle(0.25f, &v));
  EXPECT_EQ(2500, v);
  EXPECT_EQ(-327680000, cyFromInteger(-32768));
  EXPECT_EQ(21474836470000LL, cyFromLong(INT32_MAX));
}

TEST(Currency, ToFloatingPoint) {
  EXPECT_EQ(1.5, cyToDouble(15000));
  EXPECT_EQ(-0.0001, cyToDouble(-1));
  // The maximum has more digits than a double holds. The literal and the conversion must round to
  // the same neighbour, ...477.625.
  EXPECT_EQ(922337203685477.5807, cyToDouble(ZOR_CY_MAX));
  EXPECT_EQ(0.25f, cyToSingle(2500));
}

// Under Wine, threads made by CreateThread run the x87 unit at 53-bit
// precision: results must not change.
struct PrecisionResults {
  zorCurrency product, parsed;
  double quotient;
  char text[ZOR_CY_TEXT_SIZE];
};

// The control word belongs to the thread, so lowering the precision here leaves the main thread as
// it was. The steps and operands must match those in the test body, or the comparison means
// nothing.
DWORD WINAPI precisionWorker(void *arg) {
  auto *r = (PrecisionResults *)arg;
  uint16_t cw = 0x027F;  // 53-bit precision, all exceptions masked
  __asm__ volatile("fldcw %0" ::"m"(cw));
  r->product = 9223372036854775LL;  // 922337203685.4775
  cyMultiply(&r->product, 99999);   // * 9.9999
  parseCurrency(nullptr, "922337203685477.5807", &r->parsed);
  r->quotient = cyToDouble(ZOR_CY_MAX - 1);
  formatCurrency(ZOR_CY_MAX - 1, r->text);
  return 0;
}

TEST(Currency, IndependentOfThreadPrecision) {
  PrecisionResults here = {}, there = {};
  here.product = 9223372036854775LL;
  cyMultiply(&here.product, 99999);
  parseCurrency(nullptr, "922337203685477.5807", &here.parsed);
  here.quotient = cyToDouble(ZOR_CY_MAX - 1);
  formatCurrency(ZOR_CY_MAX - 1, here.text);

  HANDLE t = CreateThread(nullptr, 0, precisionWorker, &there, 0, nullptr);
  ASSERT_NE(nullptr, t);
  // The worker writes straight into there, so its fields may be read only after the thread has
  // ended.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(here.product, there.product);
  // The full product ends in ...0645225; divided by 10000 this is ...064.5225, just above a tie.
  // Losing the low digits could turn the rounding from 065 to 064.
  EXPECT_EQ(92232798031344065LL, here.product);  // exact: needs more than 64 bits of product
  EXPECT_EQ(ZOR_CY_MAX, there.parsed);
  EXPECT_EQ(here.quotient, there.quotient);
  EXPECT_STREQ("922337203685477.5806", there.text);
}

}  // namespace
