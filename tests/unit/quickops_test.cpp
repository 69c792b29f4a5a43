// The quick forms of the Variant operators against the operator records:
// for every pair of a table of Integer, Long and Double values (boundaries,
// signs, subnormals, magnitudes near the quick forms' limit, non-finite
// values) and every operator with a quick form, a quick result must be the
// record's result to the bit, and the record must succeed where the quick
// form did. Run under Execute's floating-point control word.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>
#include "operators.h"
#include "variant.h"
#include "varfast.h"
#include "zor_variant.h"

namespace {

zorVariant vi(int16_t v) {
  zorVariant r = {};
  r.vt = ZOR_VAR_INTEGER;
  r.iVal = v;
  return r;
}
zorVariant vl(int32_t v) {
  zorVariant r = {};
  r.vt = ZOR_VAR_LONG;
  r.lVal = v;
  return r;
}
zorVariant vd(double v) {
  zorVariant r = {};
  r.vt = ZOR_VAR_DOUBLE;
  r.dblVal = v;
  return r;
}

std::string show(const zorVariant &v) {
  char buf[96];
  uint8_t b[16];
  memcpy(b, &v, 16);
  std::string s;
  for (uint8_t c : b) {
    snprintf(buf, sizeof buf, "%02X", c);
    s += buf;
  }
  return s;
}

struct OpCase {
  zorQuickOp quick;
  zorOperator *record;
  const char *name;
};

// Execute's control word: 64-bit precision, invalid operation, division by
// zero and overflow unmasked.
class QuickOps : public ::testing::Test {
protected:
  void SetUp() override {
    __asm__ __volatile__("fnstcw %0" : "=m"(saved_));
    uint16_t exec = 0x0372;
    __asm__ __volatile__("fninit\n\tfldcw %0" : : "m"(exec));
  }
  void TearDown() override { __asm__ __volatile__("fninit\n\tfldcw %0" : : "m"(saved_)); }
  uint16_t saved_ = 0;
};

std::vector<zorVariant> operands() {
  std::vector<zorVariant> v;
  for (int16_t i : {0, 1, -1, 2, 7, -7, 181, 182, 200, -200, 1000, 32767, -32768, -32767})
    v.push_back(vi(i));
  for (int32_t l : {0, 1, -1, 3, -3, 1000, 46340, 46341, 65536, 100000, 1000003, INT32_MAX, INT32_MIN,
                    INT32_MIN + 1})
    v.push_back(vl(l));
  for (double d : {0.0, -0.0, 0.5, -0.5, 0.1, 1.0 / 3, 3.0, 1e16 + 2, 2.5e-308, 4.9e-324, 1e-310,
                   ldexp(1.0, 499), ldexp(1.0, 500), -ldexp(1.0, 500), 1e300, -1e300,
                   ldexp(1.0 + ldexp(1.0, -52), 400), 123456789.123, 1.0,
                   // 1 plus this rounds up at 53-bit precision but to 1 by way of 64 bits
                   ldexp(1.0, -53) + ldexp(1.0, -78), (double)INFINITY,
                   -(double)INFINITY, (double)NAN})
    v.push_back(vd(d));
  return v;
}

const OpCase kOps[] = {
    {ZOR_QUICK_ADD, &zorOpPlus, "+"},         {ZOR_QUICK_SUB, &zorOpSubtraction, "-"},
    {ZOR_QUICK_MUL, &zorOpMultiplication, "*"}, {ZOR_QUICK_IDIV, &zorOpIntDivision, "\\"},
    {ZOR_QUICK_MOD, &zorOpMod, "Mod"},        {ZOR_QUICK_LT, &zorOpLt, "<"},
    {ZOR_QUICK_LE, &zorOpLe, "<="},           {ZOR_QUICK_GT, &zorOpGt, ">"},
    {ZOR_QUICK_GE, &zorOpGe, ">="},           {ZOR_QUICK_EQ, &zorOpEq, "="},
    {ZOR_QUICK_NE, &zorOpNe, "<>"},
};

TEST_F(QuickOps, SameResultsAsTheOperatorRecords) {
  std::vector<zorVariant> values = operands();
  int quick = 0, declined = 0;
  for (const OpCase &op : kOps) {
    for (zorVariant l : values) {
      for (zorVariant r : values) {
        zorVariant q;
        memset(&q, 0xCC, sizeof q);
        bool done = zorQuickBinary(op.quick, &l, &r, &q);
        if (!done) {
          ++declined;
          continue;
        }
        ++quick;
        zorVariant want = {};
        int16_t st = applyBinaryOperator(nullptr, op.record, &want, &l, &r);
        ASSERT_EQ(st, 0) << show(l) << " " << op.name << " " << show(r);
        EXPECT_EQ(memcmp(&q, &want, sizeof q), 0)
            << show(l) << " " << op.name << " " << show(r) << ": quick " << show(q) << ", record "
            << show(want);
      }
    }
  }
  // Both ways are taken, the quick one for most of the table.
  EXPECT_GT(quick, declined);
  EXPECT_GT(declined, 0);
}

// The ordinary cases of the Variant benchmarks take the quick form; what it
// declines (overflow, division by zero, non-finite and huge values, other
// types, references) is left to the records.
TEST_F(QuickOps, DoublesRoundAsTheRecordsDo) {
  zorVariant one = vd(1.0), tiny = vd(ldexp(1.0, -53) + ldexp(1.0, -78)), out;
  ASSERT_TRUE(zorQuickBinary(ZOR_QUICK_ADD, &one, &tiny, &out));
  EXPECT_EQ(out.dblVal, 1.0 + ldexp(1.0, -52));
}

TEST_F(QuickOps, CoversTheOrdinaryAndDeclinesTheRest) {
  zorVariant out;
  zorVariant i7 = vl(7), i2 = vi(2), half = vd(0.5), big = vd(1e300), zero = vl(0);
  EXPECT_TRUE(zorQuickBinary(ZOR_QUICK_MUL, &i7, &half, &out));
  EXPECT_EQ(out.vt, ZOR_VAR_DOUBLE);
  EXPECT_EQ(out.dblVal, 3.5);
  EXPECT_TRUE(zorQuickBinary(ZOR_QUICK_MOD, &i7, &i2, &out));
  EXPECT_EQ(out.vt, ZOR_VAR_LONG);
  EXPECT_EQ(out.lVal, 1);
  zorVariant imax = vi(32767), one = vi(1);
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_ADD, &imax, &one, &out));  // widens to Long
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_MOD, &i7, &zero, &out));   // error 11
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_MUL, &big, &big, &out));   // overflow
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_MOD, &half, &i2, &out));   // rounded to Long first
  zorVariant s = {};
  s.vt = ZOR_VAR_STRING;
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_ADD, &s, &i2, &out));
  zorVariant ref = {};
  int32_t target = 5;
  ref.vt = ZOR_VAR_LONG | ZOR_VAR_BYREF;
  ref.byref = &target;
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_ADD, &ref, &i2, &out));
  EXPECT_FALSE(zorQuickBinary(ZOR_QUICK_NONE, &i7, &i2, &out));
}

}  // namespace
