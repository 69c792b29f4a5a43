// Financial builtins called as the interpreter calls them.
#include "financial.h"
#include <errno.h>
#include <math.h>
#include <vector>
#include "rtl_testing.h"
#include "typeddata.h"

namespace {

// Gives the tests array arguments built by hand. The blocks and their descriptors belong to the
// fixture, so the pointers handed to NPV and IRR stay good until the test ends.
class Financial : public RtlTest {
protected:
  // A one-dimensional Double array block (lower To lower + n - 1).
  zorStringDescr *flows(int16_t lower, std::vector<double> values) {
    // Header, one bound pair, then 8 bytes for each Double; two values add 16 bytes after the
    // bounds.
    size_t size = sizeof(zorArrayHeader) + sizeof(zorArrayBound) + 8 * values.size();
    storage.emplace_back(size);
    uint8_t *p = storage.back().data();
    zorArrayHeader head = {0xFFFFFFFFu, 8, 0, 1, 0x83};
    // The upper bound is inclusive: lower 1 with two values gives 1 To 2, and lower -3 gives -3 To
    // -2.
    zorArrayBound b = {lower, (int16_t)(lower + (int)values.size() - 1)};
    memcpy(p, &head, sizeof head);
    memcpy(p + sizeof head, &b, sizeof b);
    memcpy(p + sizeof head + sizeof b, values.data(), 8 * values.size());
    // The descriptor points into the buffer just added to storage, so that buffer must not move or
    // be resized afterwards.
    arrays.push_back({ZOR_ARRAY_DESCR, 0, reinterpret_cast<char *>(p)});
    return &arrays.back();
  }
  // Deques, because adding at the end leaves references to earlier elements valid; a vector could
  // reallocate and break descriptors already returned by flows.
  std::deque<std::vector<uint8_t>> storage;
  std::deque<zorStringDescr> arrays;
};

TEST_F(Financial, AnnuityValues) {
  EXPECT_DOUBLE_EQ(1000, rtlFV(ctx, 0, 10, -100, 0, 0));
  EXPECT_EQ(0, rtlFV(ctx, -1, 10, -100, 0, 0));
  EXPECT_NEAR(1100, rtlFV(ctx, 0.1, 1, 0, -1000, 0), 1e-9);
  // Two payments at period end: the first earns one period, 100 x 1.1 + 100 = 210. With due 1 on
  // the next line both earn one more, 210 x 1.1 = 231.
  EXPECT_NEAR(210, rtlFV(ctx, 0.1, 2, -100, 0, 0), 1e-9);
  EXPECT_NEAR(231, rtlFV(ctx, 0.1, 2, -100, 0, 1), 1e-9);
  EXPECT_DOUBLE_EQ(-100, rtlPMT(ctx, 0, 12, 1200, 0, 0));
  EXPECT_NEAR(-1100, rtlPMT(ctx, 0.1, 1, 1000, 0, 0), 1e-9);
  EXPECT_NEAR(-1000, rtlPMT(ctx, 0.1, 1, 1000, 0, 1), 1e-9);
  EXPECT_NEAR(-1000, rtlPV(ctx, 0.1, 1, 0, 1100, 0), 1e-9);
  // 100 / 1.1 + 100 / 1.21 = 90.909 + 82.645, negated because money received later is paid for
  // now.
  EXPECT_NEAR(-173.5537190, rtlPV(ctx, 0.1, 2, 100, 0, 0), 1e-6);
  EXPECT_DOUBLE_EQ(-1200, rtlPV(ctx, 0, 12, 100, 0, 0));
  // An overflowing power: the limit of the formula.
  EXPECT_NEAR(-1000, rtlPV(ctx, 0.1, 1e6, 100, 0, 0), 1e-9);
  EXPECT_EQ(0, takeError());

  // With no periods there is nothing to spread the 1000 over, so PMT reports 5.
  rtlPMT(ctx, 0.1, 0, 1000, 0, 0);
  EXPECT_EQ(5, takeError());
  rtlFV(ctx, 0.1, 1e6, -100, 0, 0);  // power overflows
  EXPECT_EQ(5, takeError());
  // The base is 1 + -2 = -1, and -1 to the power 0.5 has no real value.
  rtlFV(ctx, -2, 0.5, -100, 0, 0);  // power undefined
  EXPECT_EQ(5, takeError());
  // An undefined power leaves no payment to report: an error, not 0.
  rtlPMT(ctx, -2, 0.5, 1000, 0, 0);
  EXPECT_EQ(5, takeError());
  rtlIPMT(ctx, -2, 1, 1.5, 1000, 0, 0);
  EXPECT_EQ(5, takeError());
  rtlPPMT(ctx, -2, 1, 1.5, 1000, 0, 0);
  EXPECT_EQ(5, takeError());

  // r = -1 makes q 0: PMT's special cases, and the floating-point errors
  // reported while PV and PMT run.
  EXPECT_EQ(-100, rtlPMT(ctx, -1, 3, 0, 100, 0));
  EXPECT_EQ(0, takeError());
  rtlPMT(ctx, -1, 3, 0, 0, 1);  // divisor and -r x fv both 0
  EXPECT_EQ(6, takeError());
  // Due 1 puts the factor 1 + r = 0 in the divisor, while -r x fv is 100. A nonzero value over
  // zero gives 11, where 0 over 0 above gave 6.
  rtlPMT(ctx, -1, 3, 0, 100, 1);
  EXPECT_EQ(11, takeError());
  // PV divides by q, which is 0 here, so an fv of 100 ends in a division by zero.
  rtlPV(ctx, -1, 3, 0, 100, 0);
  EXPECT_EQ(11, takeError());
  // The caller's control word is back afterwards.
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  // The call is chosen because it fails: the control word must be restored on the error path too.
  // The takeError after it only discards the 11.
  rtlPV(ctx, -1, 3, 0, 100, 0);
  takeError();
  uint16_t after;
  __asm__ __volatile__("fnstcw %0" : "=m"(after));
  EXPECT_EQ(cw, after);
}

TEST_F(Financial, InterestAndPrincipalParts) {
  const double r = 0.01, n = 12, pv = 10000;
  for (int due = 0; due <= 1; ++due) {
    double payment = rtlPMT(ctx, r, n, pv, 0, due);
    for (int per = 1; per <= 12; ++per) {
      double i = rtlIPMT(ctx, r, per, n, pv, 0, due);
      double p = rtlPPMT(ctx, r, per, n, pv, 0, due);
      EXPECT_NEAR(payment, i + p, 1e-9) << per;
    }
  }
  // A payment due at the start of period 1 comes before interest has accrued, so its interest part
  // is 0. Due at the end, it carries 10000 x 0.01 = 100.
  EXPECT_EQ(0, rtlIPMT(ctx, r, 1, n, pv, 0, 1));
  EXPECT_NEAR(-100, rtlIPMT(ctx, r, 1, n, pv, 0, 0), 1e-9);
  EXPECT_EQ(0, takeError());
  struct Bad { double per, n; };
  // A period below 1, a period after the last one, and a loan without periods, where period 1 is
  // already too high.
  Bad bad[] = {{0, 12}, {13, 12}, {1, 0}};
  for (auto &b : bad) {
    rtlIPMT(ctx, r, b.per, b.n, pv, 0, 0);
    EXPECT_EQ(5, takeError());
    rtlPPMT(ctx, r, b.per, b.n, pv, 0, 0);
    EXPECT_EQ(5, takeError());
  }
}

TEST_F(Financial, RateSolvesTheAnnuity) {
  double payment = rtlPMT(ctx, 0.01, 12, 10000, 0, 0);
  // Feeds PMT's result back into Rate, so the two must agree on signs and on the formula, starting
  // from a guess ten times too high.
  EXPECT_NEAR(0.01, rtlRate(ctx, 12, payment, 10000, 0, 0, 0.1), 1e-9);
  EXPECT_NEAR(0.1, rtlRate(ctx, 1, 0, -1000, 1100, 0, 0), 1e-9);  // guess 0 starts at 0.01
  EXPECT_EQ(0, takeError());
  rtlRate(ctx, 0, -100, 1000, 0, 0, 0.1);
  EXPECT_EQ(5, takeError());
  // With pv and fv both 0 the payments have nothing to balance them, so no rate solves the
  // equation.
  rtlRate(ctx, 12, -100, 0, 0, 0, 0.1);
  EXPECT_EQ(5, takeError());
}

TEST_F(Financial, NetPresentValue) {
  // The first value is already discounted by one period: 110 / 1.1 = 100. The next line adds 121 /
  // 1.21 = 100.
  EXPECT_NEAR(100, rtlNPV(ctx, 0.1, flows(0, {110})), 1e-9);
  EXPECT_NEAR(100 + 100, rtlNPV(ctx, 0.1, flows(1, {110, 121})), 1e-9);  // upper bound counted
  // A dynamic array without a data block: NPV sums nothing and returns 0 without an error, whereas
  // IRR reports 5 for the same array.
  zorStringDescr none = {ZOR_ARRAY_DESCR | ZOR_ARRAY_DYNAMIC, 0, nullptr};
  EXPECT_EQ(0, rtlNPV(ctx, 0.1, &none));
  EXPECT_EQ(0, takeError());
  rtlNPV(ctx, -1, flows(0, {1, 2}));  // (1 + r)^c is 0
  EXPECT_EQ(5, takeError());
}

TEST_F(Financial, InternalRateOfReturn) {
  EXPECT_NEAR(0.1, rtlIRR(ctx, flows(0, {-100, 110}), 0.1), 1e-9);
  // The period comes from the position in the array, not from the index, so a lower bound of -3
  // gives the same 10 percent.
  EXPECT_NEAR(0.1, rtlIRR(ctx, flows(-3, {-100, 110}), 0.05), 1e-7);
  EXPECT_NEAR(0.0, rtlIRR(ctx, flows(1, {-100, 50, 50}), 0.1), 1e-7);
  EXPECT_EQ(0, takeError());
  zorStringDescr none = {ZOR_ARRAY_DESCR | ZOR_ARRAY_DYNAMIC, 0, nullptr};
  rtlIRR(ctx, &none, 0.1);
  EXPECT_EQ(5, takeError());
  rtlIRR(ctx, flows(0, {100, 100}), 0.1);  // no sign change: no root
  EXPECT_EQ(5, takeError());
}

TEST_F(Financial, GuardedPowerReportsInsteadOfFaulting) {
  // Successful math calls do not clear errno, so it is zeroed before each check that depends on
  // it.
  errno = 0;
  EXPECT_EQ(8.0, guardedPow(2, 3));
  EXPECT_EQ(0, errno);
  // The failed power comes back as infinity, not NaN; errno tells the undefined case (EDOM) from
  // the overflow of 10^400 (ERANGE).
  EXPECT_TRUE(isinf(guardedPow(-2, 0.5)));
  EXPECT_EQ(EDOM, errno);
  errno = 0;
  EXPECT_TRUE(isinf(guardedPow(10, 400)));
  EXPECT_EQ(ERANGE, errno);
}

}  // namespace

namespace {

TEST_F(Financial, ThroughTheMarshaller) {
  // 146 NPV(rate, values()) -> Double
  MarshalledCall m;
  // The first push is the room for the result; the arguments follow from last to first, so the
  // rate is pushed last.
  m.pushValue<double>(0);
  m.pushValue(flows(0, {110}));
  m.pushValue<double>(0.1);
  EXPECT_EQ(ZOR_NATIVE_DONE, m.run(ctx, 146));
  double d;
  memcpy(&d, m.resultSlot(), 8);
  EXPECT_NEAR(100, d, 1e-9);
  EXPECT_EQ(0, takeError());
}

}  // namespace
