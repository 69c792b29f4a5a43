// Numeric and math builtins called as the interpreter calls them.
#include "numeric.h"
#include <math.h>
#include "rtl_testing.h"
#include "typeddata.h"

namespace {

class Numeric : public RtlTest {};

TEST_F(Numeric, IntAndFixOfDoubles) {
  struct Case { double x, intWant, fixWant; };
  // Int rounds down and Fix cuts towards zero, so they differ only for negative fractions: -2.5
  // gives -3 and -2, -0.1 gives -1 and 0.
  Case cases[] = {{-2.5, -3, -2}, {2.5, 2, 2}, {-0.1, -1, 0}, {7, 7, 7}, {0, 0, 0}};
  for (auto &c : cases) {
    EXPECT_EQ(c.intWant, rtlInt(ctx, c.x)) << c.x;
    EXPECT_EQ(c.fixWant, rtlFix(ctx, c.x)) << c.x;
  }
  EXPECT_TRUE(isinf(rtlInt(ctx, -INFINITY)));
  // NaN is unequal even to itself, so it has to be tested with isnan.
  EXPECT_TRUE(isnan(rtlFix(ctx, NAN)));
}

TEST_F(Numeric, IntAndFixOfVariants) {
  zorVariant r;
  Var empty;
  // Empty counts as a Long 0, Null stays Null, a numeric string becomes a Double, and a Single
  // keeps its type.
  rtlIntVar(&r, ctx, empty.p());
  EXPECT_EQ(ZOR_VAR_LONG, r.vt);
  EXPECT_EQ(0, r.lVal);
  Var null = Var::of(ZOR_VAR_NULL);
  rtlIntVar(&r, ctx, null.p());
  EXPECT_EQ(ZOR_VAR_NULL, r.vt);
  Var s("-2.5");
  rtlIntVar(&r, ctx, s.p());
  EXPECT_EQ(ZOR_VAR_DOUBLE, r.vt);
  EXPECT_EQ(-3.0, r.dblVal);
  Var f = Var::single(-2.5f);
  rtlFixVar(&r, ctx, f.p());
  EXPECT_EQ(ZOR_VAR_SINGLE, r.vt);
  EXPECT_EQ(-2.0f, r.fltVal);
  // A date keeps its own day: -1.25 is 6:00 on day -1, not on day -2.
  struct Dt { double x, want; };
  Dt dts[] = {{-1.25, -1.0}, {-0.5, 0.0}, {2.75, 2.0}, {-3.0, -3.0}};
  for (auto &c : dts) {
    Var d = Var::date(c.x);
    // For dates Int does the same as Fix: the whole part is cut towards zero, so -1.25 gives -1,
    // not -2.
    rtlIntVar(&r, ctx, d.p());
    EXPECT_EQ(ZOR_VAR_DATE, r.vt);
    EXPECT_EQ(c.want, r.date) << c.x;
    rtlFixVar(&r, ctx, d.p());
    EXPECT_EQ(c.want, r.date) << c.x;
  }

  struct Cy { int64_t x, intWant, fixWant; };
  // Currency values are in ten-thousandths: -25000 is -2.5, so Int gives -30000 and Fix -20000.
  // INT64_MIN + 5808 ends in four zeros and is the lowest whole amount, which both must leave
  // alone.
  Cy cys[] = {{25000, 20000, 20000}, {-25000, -30000, -20000}, {-10000, -10000, -10000},
              {INT64_MIN + 5808, INT64_MIN + 5808, INT64_MIN + 5808}};
  for (auto &c : cys) {
    Var v = Var::cy(c.x);
    rtlIntVar(&r, ctx, v.p());
    EXPECT_EQ(ZOR_VAR_CURRENCY, r.vt);
    EXPECT_EQ(c.intWant, r.cyVal);
    rtlFixVar(&r, ctx, v.p());
    EXPECT_EQ(c.fixWant, r.cyVal);
  }
  EXPECT_EQ(0, takeError());
  // The floor of the smallest Currency values has no representation.
  Var low = Var::cy(INT64_MIN);
  // The value is -922337203685477.5808. Its floor would end in 478 and lie below the 64-bit range,
  // so Int reports 6, while Fix only drops the fraction and succeeds.
  rtlIntVar(&r, ctx, low.p());
  EXPECT_EQ(6, takeError());
  rtlFixVar(&r, ctx, low.p());
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(INT64_MIN + 5808, r.cyVal);  // -922337203685477
  Var bad("abc");
  rtlIntVar(&r, ctx, bad.p());
  EXPECT_EQ(13, takeError());
  Var obj = Var::of(ZOR_VAR_OBJECT);
  rtlFixVar(&r, ctx, obj.p());
  EXPECT_EQ(13, takeError());
  // Only the tag says object and no real one stands behind it, so the tag is set back to 0 before
  // the variable is destroyed.
  obj.v.vt = 0;
}

TEST_F(Numeric, SgnAndAbs) {
  EXPECT_EQ(1, rtlSgn(ctx, INFINITY));
  EXPECT_EQ(-1, rtlSgn(ctx, -INFINITY));
  EXPECT_EQ(0, rtlSgn(ctx, 0));
  EXPECT_EQ(-1, rtlSgn(ctx, -0.5));
  EXPECT_EQ(1, rtlSgn(ctx, 3));
  EXPECT_EQ(5, rtlAbsInteger(ctx, -5));
  EXPECT_EQ(32767, rtlAbsInteger(ctx, -32767));
  EXPECT_EQ(7, rtlAbsLong(ctx, -7));
  EXPECT_EQ(2.5, rtlAbsDouble(ctx, -2.5));
  EXPECT_EQ(1.5f, rtlAbsSingle(ctx, -1.5f));
  EXPECT_EQ(15000, rtlAbsCurrency(ctx, -15000));
  EXPECT_EQ(0, takeError());
  // The lowest value of a signed type has no positive counterpart: 32768 does not fit a 16-bit
  // Integer. The Long and Currency calls below fail for the same reason.
  rtlAbsInteger(ctx, -32768);
  EXPECT_EQ(6, takeError());
  rtlAbsLong(ctx, INT32_MIN);
  EXPECT_EQ(6, takeError());
  rtlAbsCurrency(ctx, INT64_MIN);
  EXPECT_EQ(6, takeError());
}

TEST_F(Numeric, AbsOfVariants) {
  zorVariant r;
  // A Variant can change its type where a typed call overflows: -32768 becomes a Long and the
  // lowest Long a Double. Currency is not widened, so its lowest value still gives 6.
  Var i = Var::integer(-32768);
  rtlAbsVar(&r, ctx, i.p());
  EXPECT_EQ(ZOR_VAR_LONG, r.vt);
  EXPECT_EQ(32768, r.lVal);
  Var l = Var::lng(INT32_MIN);
  rtlAbsVar(&r, ctx, l.p());
  EXPECT_EQ(ZOR_VAR_DOUBLE, r.vt);
  EXPECT_EQ(2147483648.0, r.dblVal);
  Var small = Var::integer(-3);
  rtlAbsVar(&r, ctx, small.p());
  EXPECT_EQ(ZOR_VAR_INTEGER, r.vt);
  EXPECT_EQ(3, r.iVal);
  Var s("-4.5");
  rtlAbsVar(&r, ctx, s.p());
  EXPECT_EQ(ZOR_VAR_DOUBLE, r.vt);
  EXPECT_EQ(4.5, r.dblVal);
  Var e;
  rtlAbsVar(&r, ctx, e.p());
  EXPECT_EQ(ZOR_VAR_LONG, r.vt);
  Var n = Var::of(ZOR_VAR_NULL);
  rtlAbsVar(&r, ctx, n.p());
  EXPECT_EQ(ZOR_VAR_NULL, r.vt);
  EXPECT_EQ(0, takeError());
  Var cy = Var::cy(INT64_MIN);
  rtlAbsVar(&r, ctx, cy.p());
  EXPECT_EQ(6, takeError());
}

TEST_F(Numeric, ElementaryFunctions) {
  // These comparisons allow a few units in the last place, since M_PI and M_E are themselves
  // rounded.
  EXPECT_DOUBLE_EQ(1.0, rtlSin(ctx, M_PI / 2));
  EXPECT_DOUBLE_EQ(1.0, rtlCos(ctx, 0));
  EXPECT_DOUBLE_EQ(1.0, rtlTan(ctx, M_PI / 4));
  EXPECT_DOUBLE_EQ(M_PI / 4, rtlAtn(ctx, 1));
  EXPECT_DOUBLE_EQ(M_E, rtlExp(ctx, 1));
  EXPECT_TRUE(isfinite(rtlExp(ctx, 709.78)));
  EXPECT_DOUBLE_EQ(1.0, rtlLog(ctx, M_E));
  EXPECT_EQ(0.0, rtlSqr(ctx, 0));
  EXPECT_EQ(3.0, rtlSqr(ctx, 9));
  EXPECT_TRUE(isinf(rtlSin(ctx, INFINITY)));  // not finite: returned unchanged
  EXPECT_EQ(0, takeError());
  // The natural logarithm of the largest Double is about 709.7827128934, slightly more than this
  // argument, so the error starts just before the result would overflow.
  rtlExp(ctx, 709.782712893);
  EXPECT_EQ(5, takeError());
  rtlLog(ctx, 0);
  EXPECT_EQ(5, takeError());
  rtlLog(ctx, -1);
  EXPECT_EQ(5, takeError());
  rtlSqr(ctx, -1);
  EXPECT_EQ(5, takeError());
}

TEST_F(Numeric, Predicates) {
  // The predicates answer -1 for True and 0 for False, so the expected columns hold those values
  // and are compared exactly.
  struct Case { Var v; int16_t isNull, isEmpty, isNumeric, isDate; };
  Case cases[] = {
      {Var::of(ZOR_VAR_NULL), -1, 0, 0, 0},
      {Var(), 0, -1, -1, 0},
      {Var::integer(1), 0, 0, -1, 0},
      {Var::cy(1), 0, 0, -1, 0},
      {Var::date(1), 0, 0, -1, -1},
      {Var("1e3"), 0, 0, -1, 0},
      {Var("abc"), 0, 0, 0, 0},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.isNull, rtlIsNull(ctx, c.v.p()));
    EXPECT_EQ(c.isEmpty, rtlIsEmpty(ctx, c.v.p()));
    EXPECT_EQ(c.isNumeric, rtlIsNumeric(ctx, c.v.p())) << c.v.v.vt;
    EXPECT_EQ(c.isDate, rtlIsDate(ctx, c.v.p())) << c.v.v.vt;
    EXPECT_EQ(c.v.v.vt, rtlVarType(ctx, c.v.p()));
  }
  Var missing = Var::of(10);
  // IsMissing needs both the tag 10 and this code. The same tag with another value is not missing,
  // and neither is Empty.
  missing.v.lVal = (int32_t)0x80020004u;
  EXPECT_EQ(-1, rtlIsMissing(ctx, missing.p()));
  Var other = Var::of(10);
  EXPECT_EQ(0, rtlIsMissing(ctx, other.p()));
  EXPECT_EQ(0, rtlIsMissing(ctx, cases[1].v.p()));
  // Neither tag came from a real conversion, so both are set back to 0 before the variables are
  // destroyed.
  missing.v.vt = other.v.vt = 0;
  EXPECT_EQ(0, takeError());
}

TEST_F(Numeric, Bounds) {
  // A hand-made two-dimensional block: (1 To 3, -2 To 5) of Integers.
  struct Block {
    zorArrayHeader head;
    zorArrayBound bounds[2];
    // 3 elements in the first dimension times 8 in the second (-2 to 5 inclusive) make 24.
    int16_t elements[24];
  } block = {{0xFFFFFFFFu, 2, 0, 2, 0x80}, {{1, 3}, {-2, 5}}, {}};
  // The descriptor points at a local variable, which is enough because the calls below finish
  // before the block goes out of scope.
  zorStringDescr array = {ZOR_ARRAY_DESCR, 0, reinterpret_cast<char *>(&block)};
  EXPECT_EQ(1, rtlLBound(ctx, &array, 1));
  EXPECT_EQ(3, rtlUBound(ctx, &array, 1));
  EXPECT_EQ(-2, rtlLBound(ctx, &array, 2));
  EXPECT_EQ(5, rtlUBound(ctx, &array, 2));
  EXPECT_EQ(0, takeError());
  // Dimensions count from 1, so 0 and 3 both lie outside this two-dimensional array. An array
  // without a data block has no bounds to report and gives 9 too.
  rtlUBound(ctx, &array, 0);
  EXPECT_EQ(9, takeError());
  rtlLBound(ctx, &array, 3);
  EXPECT_EQ(9, takeError());
  zorStringDescr unset = {ZOR_ARRAY_DESCR | ZOR_ARRAY_DYNAMIC, 0, nullptr};
  rtlUBound(ctx, &unset, 1);
  EXPECT_EQ(9, takeError());
}

}  // namespace

namespace {

TEST_F(Numeric, ThroughTheMarshaller) {
  {  // 0 ABS(Currency) -> Currency
    MarshalledCall m;
    m.pushValue<int64_t>(0);
    // Larger than 32 bits can hold, so a marshaller that passed only half of the value would be
    // noticed.
    m.pushValue<int64_t>(-123456789012345LL);
    EXPECT_EQ(ZOR_NATIVE_DONE, m.run(ctx, 0));
    int64_t c;
    memcpy(&c, m.resultSlot(), 8);
    EXPECT_EQ(123456789012345LL, c);
  }
  {  // 3 ABS(Integer) -> Integer
    MarshalledCall m;
    m.pushValue<int32_t>(0);
    // The Integer argument takes a 32-bit push, but the result is read back as 2 bytes, the size
    // of the type.
    m.pushValue<int32_t>(-7);
    m.run(ctx, 3);
    int16_t i;
    memcpy(&i, m.resultSlot(), 2);
    EXPECT_EQ(7, i);
  }
  {  // 2 ABS(Single) -> Single
    MarshalledCall m;
    m.pushValue<float>(0);
    m.pushValue<float>(-1.5f);
    // Numbers 0, 2 and 3 are the same builtin for different types; here a 4-byte float has to
    // arrive without being widened to a Double.
    m.run(ctx, 2);
    float f;
    memcpy(&f, m.resultSlot(), 4);
    EXPECT_EQ(1.5f, f);
  }
  EXPECT_EQ(0, takeError());
}

}  // namespace
