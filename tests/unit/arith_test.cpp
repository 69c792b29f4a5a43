// Typed arithmetic, comparisons, conversions and FOR loops run as
// hand-assembled p-code through a real instance, thread and loaded module.
// Each case is one small procedure: immediate operands (strings come in as
// by-reference parameters), the instruction under test, and the result
// stored through the last parameter into the test's buffer.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "currency.h"
#include "errors.h"
#include "execute.h"
#include "instance.h"
#include "modformat.h"
#include "opcodes.h"
#include "pcode_testing.h"
#include "thread.h"
#include "zor_instance.h"
#include "zor_module.h"
#include "zor_string.h"
#include "zor_thread.h"

namespace {

// `run` declares each parameter as kByRefLong whatever it really points to, so string descriptors
// and eight-byte result buffers go in under the same type.
constexpr uint32_t kNoResult = 5, kLong = 0x81, kByRefLong = 0x4081;

// ---- operands ------------------------------------------------------------------------

enum Kind { I, L, F, D, C, S };
// One operand as the raw bit pattern its push instruction needs, zero-extended to 64 bits. `text`
// is used for S alone, and `bits` then stays 0. A Currency is held as its value times 10000, so
// 1.5 is 15000.
struct Val {
  Kind k;
  uint64_t bits = 0;
  std::string text;
};
// The double cast keeps the upper 48 bits clear: -1 becomes 0xFFFF, not a sign-extended 64-bit
// value.
Val vi(int v) { return {I, (uint16_t)(int16_t)v}; }
Val vl(int32_t v) { return {L, (uint32_t)v}; }
Val vf(float v) {
  uint32_t b;
  memcpy(&b, &v, 4);
  return {F, b};
}
Val vd(double v) {
  uint64_t b;
  memcpy(&b, &v, 8);
  return {D, b};
}
// Rounds to the nearest unit because most decimal fractions are inexact as a double; plain
// truncation could lose a unit. -1.2345 becomes -12345. The extreme Currency values cannot come
// through here, since a double has too few digits for them; the tests build those Vals from raw
// bits.
Val vc(double v) { return {C, (uint64_t)(int64_t)llround(v * 10000)}; }
Val vs(const std::string &t) { return {S, 0, t}; }

// The outcome of one instruction: the error number (0 when none) and the
// result read back in the result's kind.
struct Outcome {
  int16_t error = 0;
  Kind k = L;
  uint64_t bits = 0;
  std::string text;
  // Widens a Single, or takes all eight bytes as a Double. The bits of a Currency mean nothing
  // here; use `asInt` for those.
  double asDouble() const {
    if (k == F) {
      float f;
      uint32_t b = (uint32_t)bits;
      memcpy(&f, &b, 4);
      return f;
    }
    double d;
    memcpy(&d, &bits, 8);
    return d;
  }
  int64_t asInt() const {
    if (k == I) return (int16_t)bits;
    if (k == L) return (int32_t)bits;
    return (int64_t)bits;
  }
};

class Arith : public PcodeTest {
protected:
  Arith() : PcodeTest("zorarith", false) {}

  // Loads the code as procedure 0 of a fresh module and calls it with the
  // given parameter addresses; the error number of an untrapped error, or 0.
  int16_t run(const Bytes &code, uint32_t resultType, std::vector<void *> params, void *result = nullptr) {
    return runOnce(code, resultType, kByRefLong, params, result, false);
  }

  // Runs `op` (with an operand word when `operand` >= 0) over the operands;
  // the result has kind rk.
  Outcome apply(uint16_t op, std::vector<Val> in, Kind rk, int operand = -1) {
    // Sized once before any address is taken, because `params` points into this vector and growing
    // it would leave those pointers dangling. Entries of operands that are not strings stay
    // unused.
    std::vector<zorStringDescr> descrs(in.size());
    std::vector<void *> params;
    for (size_t i = 0; i < in.size(); ++i)
      if (in[i].k == S) {
        // The descriptor borrows the characters of `in`, which is a copy living until `apply`
        // returns. An empty text is passed as length 0 with a null data pointer.
        descrs[i] = {0, (uint16_t)in[i].text.size(), in[i].text.empty() ? nullptr : &in[i].text[0]};
        params.push_back(&descrs[i]);
      }
    // Starts as zeros, so after an error that kept the store from running, `bits` reads 0. Its
    // address is the last parameter, behind those of the strings.
    uint64_t out[2] = {0, 0};
    params.push_back(out);
    // Parameters lie at -52, -56 and so on, four bytes each in the order of `params`. With two
    // strings there are three parameters: the strings at -52 and -56, and the result address at
    // -48 - 12 = -60.
    int16_t outSlot = (int16_t)(-48 - 4 * (int)params.size());
    Asm a;
    a.enter(1, 16, (uint16_t)(4 * params.size()), 4).stmt(1);
    int stringParam = 0;
    // Operands are pushed from left to right, so the right-hand one is on top when the instruction
    // runs. SUB, DIV, MOD and the ordered comparisons depend on this order.
    for (const Val &v : in) {
      switch (v.k) {
      case I: a.op(ZOR_OP_PUSHI2).w((uint16_t)v.bits); break;
      case L: case F: a.op(ZOR_OP_PUSHI4).d((uint32_t)v.bits); break;
      case D: case C: a.op(ZOR_OP_PUSHI8).q(v.bits); break;
      // Counts strings only, not operands, to match how `params` was filled. Numeric operands are
      // immediates and take no parameter slot.
      case S: a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)(-52 - 4 * stringParam++)); break;
      }
    }
    a.op(op);
    if (operand >= 0) a.w((uint16_t)operand);
    if (rk == S) a.op(ZOR_OP_DEREF8);  // the descriptor itself goes out
    // The stores take the address from the top of the stack with the value beneath it, so the
    // address is pushed after the result.
    a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)outSlot);
    a.op(rk == I ? ZOR_OP_STORE2 : (rk == L || rk == F) ? ZOR_OP_STORE4 : ZOR_OP_STORE8);
    if (rk == S) {  // the text now belongs to the test
      // Zeroes the frame's own descriptor at offset 0 once its eight bytes have been copied out.
      // Otherwise the frame and the test would both hold the same text, which is freed below.
      a.op(ZOR_OP_PUSHZ8).op(ZOR_OP_PUSHA_LOC_DESCR_W).w(0).op(ZOR_OP_STORE8);
    }
    a.op(ZOR_OP_LEAVE).w(0);
    Outcome o;
    o.k = rk;
    o.error = run(a.done(), kNoResult, params);
    // Cuts the result to the width that was stored, so comparisons of `bits` see a zero-extended
    // pattern: an Integer -1 is 0xFFFF.
    o.bits = rk == I ? (uint16_t)out[0] : (rk == L || rk == F) ? (uint32_t)out[0] : out[0];
    // Only a successful run has stored a descriptor in `out`. The text is copied by its length,
    // and the descriptor is then released here because the procedure gave it up.
    if (rk == S && !o.error) {
      zorStringDescr d;
      memcpy(&d, out, sizeof d);
      o.text.assign(d.data ? d.data : "", d.length);
      ZorFreeDescr(&d);
    }
    return o;
  }
};

constexpr double kInf = INFINITY;

// ---- Integer and Long ----------------------------------------------------------------

TEST_F(Arith, IntegerAndLongArithmetic) {
  // `want` counts only where `error` is 0. Rows sit on both sides of a limit: 32000 + 767 is 32767
  // and fits, while 32000 + 768 raises error 6. Division truncates toward zero and MOD takes the
  // sign of the dividend, so -7 and 2 give -3 and -1. INT32_MIN divided by -1 overflows, yet its
  // MOD is 0.
  struct Case {
    uint16_t op;
    Kind k;
    int32_t a, b;
    int64_t want;
    int16_t error;
  } cases[] = {
      {ZOR_OP_ADD_I, I, 32000, 767, 32767, 0},
      {ZOR_OP_ADD_I, I, 32000, 768, 0, 6},
      {ZOR_OP_SUB_I, I, -32000, 769, 0, 6},
      {ZOR_OP_MUL_I, I, -128, 256, -32768, 0},
      {ZOR_OP_MUL_I, I, 256, 128, 0, 6},
      {ZOR_OP_DIV_I, I, -7, 2, -3, 0},
      {ZOR_OP_DIV_I, I, 5, 0, 0, 11},
      {ZOR_OP_DIV_I, I, -32768, -1, 0, 6},
      {ZOR_OP_MOD_I, I, -7, 2, -1, 0},
      {ZOR_OP_MOD_I, I, 7, -2, 1, 0},
      {ZOR_OP_MOD_I, I, -7, -3, -1, 0},
      {ZOR_OP_MOD_I, I, 7, 0, 0, 11},
      {ZOR_OP_AND_I, I, 0x0F0F, 0x00FF, 0x000F, 0},
      {ZOR_OP_OR_I, I, 0x0F00, 0x00F0, 0x0FF0, 0},
      {ZOR_OP_XOR_I, I, -1, 1, -2, 0},
      {ZOR_OP_EQV_I, I, 0, 0, -1, 0},
      {ZOR_OP_IMP_I, I, -1, 0, 0, 0},
      {ZOR_OP_IMP_I, I, 0, 0, -1, 0},
      {ZOR_OP_ADD_L, L, INT32_MAX, 1, 0, 6},
      {ZOR_OP_SUB_L, L, INT32_MIN, 1, 0, 6},
      {ZOR_OP_MUL_L, L, INT32_MIN, -1, 0, 6},
      {ZOR_OP_MUL_L, L, INT32_MIN, 1, INT32_MIN, 0},
      {ZOR_OP_MUL_L, L, 46341, 46340, 2147441940, 0},
      {ZOR_OP_DIV_L, L, INT32_MIN, -1, 0, 6},
      {ZOR_OP_DIV_L, L, -9, 0, 0, 11},
      {ZOR_OP_DIV_L, L, 1000001, 1000, 1000, 0},
      {ZOR_OP_MOD_L, L, INT32_MIN, -1, 0, 0},
      {ZOR_OP_MOD_L, L, -1000001, 1000, -1, 0},
      {ZOR_OP_MOD_L, L, 1, 0, 0, 11},
      {ZOR_OP_EQV_L, L, 0x0F0F0F0F, -1, 0x0F0F0F0F, 0},
  };
  for (const Case &c : cases) {
    Val a = c.k == I ? vi(c.a) : vl(c.a), b = c.k == I ? vi(c.b) : vl(c.b);
    Outcome o = apply(c.op, {a, b}, c.k);
    SCOPED_TRACE(std::string(zorOpcodeName(c.op)) + " " + std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(o.error, c.error);
    if (!c.error) {
      EXPECT_EQ(o.asInt(), c.want);
    }
  }
}

TEST_F(Arith, UnaryIntegerAndLong) {
  // Two's complement has no positive partner for the lowest value: negating -32768 would need
  // 32768, so it raises error 6. The same holds for INT32_MIN.
  EXPECT_EQ(apply(ZOR_OP_MINUS_I, {vi(-32768)}, I).error, 6);
  EXPECT_EQ(apply(ZOR_OP_MINUS_I, {vi(32767)}, I).asInt(), -32767);
  EXPECT_EQ(apply(ZOR_OP_MINUS_L, {vl(INT32_MIN)}, L).error, 6);
  EXPECT_EQ(apply(ZOR_OP_MINUS_L, {vl(-5)}, L).asInt(), 5);
  EXPECT_EQ(apply(ZOR_OP_NOT_I, {vi(0)}, I).asInt(), -1);
  EXPECT_EQ(apply(ZOR_OP_NOT_L, {vl(0x7FFFFFFF)}, L).asInt(), INT32_MIN);
  EXPECT_EQ(apply(ZOR_OP_INC_I, {vi(41)}, I).asInt(), 42);
  EXPECT_EQ(apply(ZOR_OP_INC_I, {vi(32767)}, I).error, 6);
}

// ---- Single, Double and Currency ---------------------------------------------------------

TEST_F(Arith, FloatingPointErrors) {
  // A nonzero value over zero is error 11, but 0 / 0 and infinity minus infinity are error 6. 3e38
  // + 3e38 is 6e38, beyond the Single maximum of about 3.4e38. The successful rows use binary
  // fractions, so exact comparison holds.
  struct Case {
    uint16_t op;
    Kind k;
    double a, b, want;
    int16_t error;
  } cases[] = {
      {ZOR_OP_ADD_D, D, 0.5, 0.25, 0.75, 0},
      {ZOR_OP_SUB_F, F, 1.5, 2, -0.5, 0},
      {ZOR_OP_MUL_D, D, 1e300, 1e300, 0, 6},
      {ZOR_OP_MUL_F, F, 1e30, 1e30, 0, 6},  // fits a Double, not a Single
      {ZOR_OP_ADD_F, F, 3e38, 3e38, 0, 6},
      {ZOR_OP_DIV_D, D, 1, 0, 0, 11},
      {ZOR_OP_DIV_F, F, -2, 0, 0, 11},
      {ZOR_OP_DIV_D, D, 0, 0, 0, 6},  // invalid operation
      {ZOR_OP_DIV_D, D, 7, 2, 3.5, 0},
      {ZOR_OP_SUB_D, D, kInf, kInf, 0, 6},
  };
  for (const Case &c : cases) {
    Val a = c.k == F ? vf((float)c.a) : vd(c.a), b = c.k == F ? vf((float)c.b) : vd(c.b);
    Outcome o = apply(c.op, {a, b}, c.k);
    SCOPED_TRACE(std::string(zorOpcodeName(c.op)) + " " + std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(o.error, c.error);
    if (!c.error) {
      EXPECT_EQ(o.asDouble(), c.want);
    }
  }
  EXPECT_EQ(apply(ZOR_OP_MINUS_D, {vd(2.5)}, D).asDouble(), -2.5);
  EXPECT_EQ(apply(ZOR_OP_MINUS_F, {vf(-0.5f)}, F).asDouble(), 0.5);
}

TEST_F(Arith, Power) {
  // A negative base with a fractional exponent, and zero with a negative one, give error 5. A
  // finite pair whose result is too large gives 6, but an infinite operand passes through without
  // error. 3 ^ -infinity is expected to yield minus infinity, where the C library's pow gives 0.
  struct Case {
    double x, y, want;
    int16_t error;
  } cases[] = {
      {0, 0, 1, 0},
      {2, 10, 1024, 0},
      {-2, 3, -8, 0},
      {-8, 1.0 / 3, 0, 5},
      {0, -1, 0, 5},
      {10, 400, 0, 6},
      {-10, 401, 0, 6},  // minus infinity is an overflow too
      {kInf, 2, kInf, 0},
      {3, -kInf, -kInf, 0},
  };
  for (const Case &c : cases) {
    Outcome o = apply(ZOR_OP_POW_D, {vd(c.x), vd(c.y)}, D);
    SCOPED_TRACE(std::to_string(c.x) + " ^ " + std::to_string(c.y));
    EXPECT_EQ(o.error, c.error);
    if (!c.error) {
      EXPECT_EQ(o.asDouble(), c.want);
    }
  }
}

TEST_F(Arith, CurrencyArithmetic) {
  // The expected numbers are scaled by 10000: 1.5 + 0.0001 is 15000 + 1 = 15001. A product must
  // fit after scaling too: 1e14 * 100 is 1e16, which needs 1e20 and exceeds the 64-bit maximum of
  // about 9.2e18.
  EXPECT_EQ(apply(ZOR_OP_ADD_C, {vc(1.5), vc(0.0001)}, C).asInt(), 15001);
  EXPECT_EQ(apply(ZOR_OP_SUB_C, {vc(1), vc(2.25)}, C).asInt(), -12500);
  EXPECT_EQ(apply(ZOR_OP_MUL_C, {vc(1.5), vc(-2)}, C).asInt(), -30000);
  EXPECT_EQ(apply(ZOR_OP_MUL_C, {vc(1e14), vc(100)}, C).error, 6);
  // Built from raw bits because `vc` goes through a double, which cannot hold INT64_MAX exactly.
  // One more unit, 0.0001, must overflow the maximum, and negating the minimum must overflow as
  // well.
  Val maxCy{C, (uint64_t)INT64_MAX}, minCy{C, (uint64_t)INT64_MIN};
  EXPECT_EQ(apply(ZOR_OP_ADD_C, {maxCy, vc(0.0001)}, C).error, 6);
  EXPECT_EQ(apply(ZOR_OP_MINUS_C, {minCy}, C).error, 6);
  EXPECT_EQ(apply(ZOR_OP_MINUS_C, {vc(3)}, C).asInt(), -30000);
}

// ---- comparisons -----------------------------------------------------------------------------

TEST_F(Arith, ComparisonsPushMinusOneOrZero) {
  // True is -1, all bits set. The plain string comparison treats "abc" and "ABC" as equal, while
  // the _BIN one tells them apart. In byte order "ab" comes before "abc" as its prefix, but "b"
  // comes after "abc" because the first byte decides before the length.
  struct Case {
    uint16_t op;
    Val a, b;
    int want;
  } cases[] = {
      {ZOR_OP_LT_I, vi(-1), vi(1), -1},
      {ZOR_OP_GT_I, vi(-1), vi(1), 0},
      {ZOR_OP_GE_L, vl(INT32_MIN), vl(INT32_MIN), -1},
      {ZOR_OP_NE_L, vl(-1), vl(1), -1},
      {ZOR_OP_LE_F, vf(1.5f), vf(1.25f), 0},
      {ZOR_OP_EQ_D, vd(0.1), vd(0.1), -1},
      {ZOR_OP_LT_C, vc(-1), vc(0.0001), -1},
      {ZOR_OP_EQ_C, vc(2), vc(2), -1},
      {ZOR_OP_GE_C, vc(-2), vc(1), 0},
      {ZOR_OP_EQ_STR, vs("abc"), vs("ABC"), -1},
      {ZOR_OP_EQ_STR_BIN, vs("abc"), vs("ABC"), 0},
      {ZOR_OP_LT_STR_BIN, vs("ab"), vs("abc"), -1},
      {ZOR_OP_GT_STR_BIN, vs("b"), vs("abc"), -1},
      {ZOR_OP_LE_STR, vs(""), vs(""), -1},
      {ZOR_OP_NE_STR_BIN, vs(""), vs("x"), -1},
  };
  for (const Case &c : cases) {
    Outcome o = apply(c.op, {c.a, c.b}, I);
    SCOPED_TRACE(zorOpcodeName(c.op));
    EXPECT_EQ(o.error, 0);
    // Compares the 16-bit patterns, so a true result must be exactly 0xFFFF and not just some
    // nonzero value.
    EXPECT_EQ(o.bits, (uint64_t)(uint16_t)(int16_t)c.want);
  }
  // A NaN or infinite operand raises error 6 instead of giving a truth value, even for an equality
  // test.
  EXPECT_EQ(apply(ZOR_OP_LT_D, {vd(NAN), vd(1)}, I).error, 6);
  EXPECT_EQ(apply(ZOR_OP_EQ_F, {vf(1), vf(INFINITY)}, I).error, 6);
}

// ---- conversions -----------------------------------------------------------------------------

TEST_F(Arith, NumericConversions) {
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and the Currency -3.5 gives -4.
  // The range check applies to the rounded value, so -32768.4 fits an Integer while 32767.5
  // becomes 32768 and fails. 16777217 is 2^24 + 1, which a Single cannot hold, so 16777216 is
  // expected.
  struct Case {
    uint16_t op;
    Val in;
    Kind to;
    double want;
    int16_t error;
  } cases[] = {
      {ZOR_OP_CVT_D_I, vd(2.5), I, 2, 0},
      {ZOR_OP_CVT_D_I, vd(3.5), I, 4, 0},
      {ZOR_OP_CVT_D_I, vd(-2.5), I, -2, 0},
      {ZOR_OP_CVT_D_I, vd(32767.5), I, 0, 6},
      {ZOR_OP_CVT_D_I, vd(-32768.4), I, -32768, 0},
      {ZOR_OP_CVT_D_I, vd(NAN), I, 0, 6},
      {ZOR_OP_CVT_DT_L, vd(2147483647.4), L, 2147483647, 0},
      {ZOR_OP_CVT_D_L, vd(2147483647.5), L, 0, 6},
      {ZOR_OP_CVT_F_I, vf(1.5f), I, 2, 0},
      {ZOR_OP_CVT_F_L, vf(-0.5f), L, 0, 0},
      {ZOR_OP_CVT_L_I, vl(32768), I, 0, 6},
      {ZOR_OP_CVT_L_I, vl(-32768), I, -32768, 0},
      {ZOR_OP_CVT_I_L, vi(-2), L, -2, 0},
      {ZOR_OP_CVT_I_D, vi(-7), D, -7, 0},
      {ZOR_OP_CVT_L_F, vl(16777217), F, 16777216, 0},
      {ZOR_OP_CVT_D_F, vd(1e39), F, 0, 6},
      {ZOR_OP_CVT_D_F, vd(0.5), F, 0.5, 0},
      {ZOR_OP_CVT_F_DT, vf(0.25f), D, 0.25, 0},
      {ZOR_OP_CVT_C_D, vc(-1.2345), D, -1.2345, 0},
      {ZOR_OP_CVT_C_I, vc(2.5), I, 2, 0},
      {ZOR_OP_CVT_C_I, vc(40000), I, 0, 6},
      {ZOR_OP_CVT_C_L, vc(-3.5), L, -4, 0},
      {ZOR_OP_CVT_C_F, vc(0.5), F, 0.5, 0},
  };
  for (const Case &c : cases) {
    Outcome o = apply(c.op, {c.in}, c.to);
    SCOPED_TRACE(zorOpcodeName(c.op));
    EXPECT_EQ(o.error, c.error);
    if (c.error) continue;
    if (c.to == I || c.to == L) {
      EXPECT_EQ(o.asInt(), (int64_t)c.want);
    }
    else EXPECT_EQ(o.asDouble(), c.want);
  }
  // To Currency.
  EXPECT_EQ(apply(ZOR_OP_CVT_I_C, {vi(-3)}, C).asInt(), -30000);
  EXPECT_EQ(apply(ZOR_OP_CVT_L_C, {vl(100000)}, C).asInt(), 1000000000);
  // The scaling makes the range much smaller than that of a Double: 1e16 would be stored as 1e20
  // and overflows. -2.5 is stored as -25000.
  EXPECT_EQ(apply(ZOR_OP_CVT_D_C, {vd(-2.5)}, C).asInt(), -25000);
  EXPECT_EQ(apply(ZOR_OP_CVT_DT_C, {vd(1e16)}, C).error, 6);
  EXPECT_EQ(apply(ZOR_OP_CVT_D_C, {vd(INFINITY)}, C).error, 6);
  EXPECT_EQ(apply(ZOR_OP_CVT_F_C, {vf(1.25f)}, C).asInt(), 12500);
}

TEST_F(Arith, ConversionsToString) {
  // Fractions below one are written without a leading zero. A third shows the precision of each
  // type: seven digits for a Single, fifteen for a Double.
  struct Case {
    uint16_t op;
    Val in;
    const char *want;
  } cases[] = {
      {ZOR_OP_CVT_L_STR, vl(-5), "-5"},
      {ZOR_OP_CVT_I_STR, vi(32767), "32767"},
      {ZOR_OP_CVT_F_STR, vf(0.5f), ".5"},
      {ZOR_OP_CVT_F_STR, vf(1.0f / 3), ".3333333"},
      {ZOR_OP_CVT_D_STR, vd(1.0 / 3), ".333333333333333"},
      {ZOR_OP_CVT_D_STR, vd(-1.5e20), "-1.5E+20"},
      {ZOR_OP_CVT_C_STR, vc(-12.5), "-12.5"},
  };
  for (const Case &c : cases) {
    // These conversions take an operand word, so 0 is passed explicitly; the default of -1 would
    // leave the word out and the next opcode would be read in its place.
    Outcome o = apply(c.op, {c.in}, S, 0);
    SCOPED_TRACE(zorOpcodeName(c.op));
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.text, c.want);
  }
  // A Date gives its general display text: 2 January 1900 has no time part.
  // The year shows as 1900 or 00, as the locale's short date pattern says.
  Outcome d = apply(ZOR_OP_CVT_DT_STR, {vd(3)}, S, 0);
  EXPECT_EQ(d.error, 0);
  EXPECT_NE(d.text.find("00"), std::string::npos) << d.text;
  EXPECT_EQ(d.text.find(':'), std::string::npos) << d.text;
}

TEST_F(Arith, ConversionsFromString) {
  // Surrounding blanks are accepted, and a fraction rounds as in the numeric conversions. A
  // well-formed number out of range gives error 6, while text that is no number or date gives 13,
  // and that includes the empty string for a Date.
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_I, {vs(" 2.5 ")}, I).asInt(), 2);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_I, {vs("40000")}, I).error, 6);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_L, {vs("-123456")}, L).asInt(), -123456);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_L, {vs("12abc")}, L).error, 13);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_F, {vs("0.75")}, F).asDouble(), 0.75);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_F, {vs("1e39")}, F).error, 6);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_D, {vs("1.5E+3")}, D).asDouble(), 1500);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_D, {vs("x")}, D).error, 13);
  // Scaled by 10000 this is -12345.5, which must round to -12346; the fifth decimal is not just
  // cut off.
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_C, {vs("-1.23455")}, C).asInt(), -12346);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_C, {vs("1.2.3")}, C).error, 13);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_DT, {vs("")}, D).error, 13);
  EXPECT_EQ(apply(ZOR_OP_CVT_STR_DT, {vs("not a date")}, D).error, 13);
  // Day 3 is 2 January 1900, the same day number that the conversion to a string uses above.
  Outcome dt = apply(ZOR_OP_CVT_STR_DT, {vs("1900-01-02")}, D);
  EXPECT_EQ(dt.error, 0);
  EXPECT_EQ(dt.asDouble(), 3);
}

// ---- FOR loops -------------------------------------------------------------------------------

// A function counting the passes of FOR v = start TO limit STEP step over
// the control variable's type; the last counter value goes out through the
// parameter.
struct Loop {
  // Both opcodes must be for one type and the three values of the matching kind. `passes` picks
  // the push width from each value alone, so a mismatch would leave the stack wrong for the loop
  // instruction.
  uint16_t enterOp, nextOp;
  Val start, limit, step;
};

class ForLoops : public Arith {
protected:
  // Frame: 0 pointer slot, 8 control variable, 16 step, 24 limit, 32 count.
  int32_t passes(const Loop &l, uint64_t *last = nullptr, int16_t *error = nullptr, uint8_t selector = ZOR_LOCK_NONE) {
    Asm a;
    a.enter(0, 48, 4, 4).stmt(1);
    // FOR_ENTER finds five things on the stack: the addresses of the pointer slot and of the
    // control variable, then start, limit and step. Its operand words name the frame slots of step
    // and limit, the lock selector and the exit for an empty loop.
    a.op(ZOR_OP_PUSHA_LOC_W).w(0).op(ZOR_OP_PUSHA_LOC_W).w(8);
    for (const Val *v : {&l.start, &l.limit, &l.step}) {
      switch (v->k) {
      case I: a.op(ZOR_OP_PUSHI2).w((uint16_t)v->bits); break;
      case L: case F: a.op(ZOR_OP_PUSHI4).d((uint32_t)v->bits); break;
      default: a.op(ZOR_OP_PUSHI8).q(v->bits); break;
      }
    }
    a.op(l.enterOp).w(16).w(24).w(selector).to("end");
    a.label("body").stmt(2);
    // No instruction sets the count before this, so a right result relies on the frame starting as
    // zeros.
    a.op(ZOR_OP_PUSH_LOC4_W).w(32).op(ZOR_OP_PUSHI4).d(1).op(ZOR_OP_ADD_L).op(ZOR_OP_STORE_LOC4).w(32);
    a.op(l.nextOp).w(0).w(16).w(24).w(selector).to("body");
    a.label("end").stmt(3);
    // Copies all eight bytes of the control slot whatever the loop's type. For a narrower type
    // only the low bytes are the counter, so callers cast: `(int16_t)v` for an Integer.
    a.op(ZOR_OP_PUSH_LOC8_W).w(8).op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-52).op(ZOR_OP_STORE8);
    // -56 is the function's result slot, next after the single parameter at -52. Adding a
    // parameter would move it.
    a.op(ZOR_OP_PUSH_LOC4_W).w(32).op(ZOR_OP_STORE_LOC4).w((uint16_t)-56);
    a.op(ZOR_OP_LEAVE).w(0);
    // Not a count that any case expects, so a call that reports success without writing its result
    // shows up as a mismatch.
    uint32_t count = 0xDEAD;
    uint64_t v = 0;
    int16_t e = run(a.done(), kLong, {&v}, &count);
    if (last) *last = v;
    if (error) *error = e;
    return e ? -1 : (int32_t)count;
  }
};

TEST_F(ForLoops, PassesOfEveryType) {
  // The limit itself is included: 1 TO 10 STEP 3 runs for 1, 4, 7 and 10. The sign of the step
  // picks the direction of the test, so 2 TO 1 with a positive step makes no pass. The
  // floating-point steps are exact in binary, which keeps rounding from changing a count.
  struct Case {
    Loop loop;
    int32_t want;
  } cases[] = {
      {{ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I, vi(1), vi(0), vi(1)}, 0},
      {{ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I, vi(1), vi(1), vi(1)}, 1},
      {{ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I, vi(3), vi(1), vi(-1)}, 3},
      {{ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I, vi(1), vi(10), vi(3)}, 4},
      {{ZOR_OP_FOR_ENTER_L, ZOR_OP_FOR_NEXT_L, vl(-100000), vl(100000), vl(50000)}, 5},
      {{ZOR_OP_FOR_ENTER_L, ZOR_OP_FOR_NEXT_L, vl(0), vl(-1), vl(-1)}, 2},
      {{ZOR_OP_FOR_ENTER_F, ZOR_OP_FOR_NEXT_F, vf(0), vf(1), vf(0.25f)}, 5},
      {{ZOR_OP_FOR_ENTER_D, ZOR_OP_FOR_NEXT_D, vd(1), vd(2.5), vd(0.5)}, 4},
      {{ZOR_OP_FOR_ENTER_D, ZOR_OP_FOR_NEXT_D, vd(2), vd(1), vd(0.5)}, 0},
      {{ZOR_OP_FOR_ENTER_C, ZOR_OP_FOR_NEXT_C, vc(0.5), vc(-0.5), vc(-0.25)}, 5},
      {{ZOR_OP_FOR_ENTER_C, ZOR_OP_FOR_NEXT_C, vc(1), vc(0), vc(0.0001)}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(zorOpcodeName(c.loop.enterOp));
    EXPECT_EQ(passes(c.loop), c.want);
  }
}

TEST_F(ForLoops, CounterEndsPastTheLimit) {
  uint64_t v = 0;
  // The fourth pass runs with 10; the step then makes 13, which fails the test against the limit
  // but stays in the variable.
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I, vi(1), vi(10), vi(3)}, &v), 4);
  EXPECT_EQ((int16_t)v, 13);
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_D, ZOR_OP_FOR_NEXT_D, vd(1), vd(2.5), vd(0.5)}, &v), 4);
  double d;
  memcpy(&d, &v, 8);
  EXPECT_EQ(d, 3.0);
  // An empty loop still stores the start.
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_C, ZOR_OP_FOR_NEXT_C, vc(7), vc(0), vc(1)}, &v), 0);
  EXPECT_EQ((int64_t)v, 70000);
}

TEST_F(ForLoops, StepPastTheTypesRangeOverflows) {
  // The step is added before the limit is tested, so a loop can fail after its last valid pass:
  // 32760, 32765, then 32770 does not fit an Integer. A NaN limit or an infinite start gives error
  // 6 as well.
  int16_t e = 0;
  uint64_t v = 0;
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I, vi(32760), vi(32767), vi(5)}, &v, &e), -1);
  EXPECT_EQ(e, 6);
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_L, ZOR_OP_FOR_NEXT_L, vl(INT32_MAX - 1), vl(INT32_MAX), vl(1)}, &v, &e), -1);
  EXPECT_EQ(e, 6);
  Val maxCy{C, (uint64_t)INT64_MAX};
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_C, ZOR_OP_FOR_NEXT_C, vc(0), maxCy, maxCy}, &v, &e), -1);
  EXPECT_EQ(e, 6);
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_D, ZOR_OP_FOR_NEXT_D, vd(0), vd(NAN), vd(1)}, &v, &e), -1);
  EXPECT_EQ(e, 6);
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_F, ZOR_OP_FOR_NEXT_F, vf(INFINITY), vf(1), vf(1)}, &v, &e), -1);
  EXPECT_EQ(e, 6);
}

TEST_F(ForLoops, LockedSelectorWithEmptyEntryTakesNothing) {
  // Entry 3 of the frame's lock list is null: the loop runs without a lock.
  EXPECT_EQ(passes({ZOR_OP_FOR_ENTER_D, ZOR_OP_FOR_NEXT_D, vd(1), vd(3), vd(1)}, nullptr, nullptr, 3), 3);
}

// FOR over Variants: tagged variants are pushed as the value, then the tag.
// Frame: 0 pointer slot, 8 control Variant, 24 step, 40 limit, 56 count.
// The function gives count + 1000 * the control's final type; its payload
// goes out through the parameter.
struct VariantArg {
  // Tag 2 is an Integer, 5 a Double and 8 a string whose `bits` hold the pointer.
  uint16_t tag;
  uint64_t bits;
};
VariantArg vv(int16_t v) { return {2, (uint16_t)v}; }
VariantArg vvd(double v) {
  uint64_t b;
  memcpy(&b, &v, 8);
  return {5, b};
}

class VariantForLoops : public Arith {
protected:
  // Unlike in `ForLoops`, `last` is written without a check and must not be null. It is meaningful
  // only when the control variable ends as a Double, since the payload's bytes are copied
  // unconverted.
  int32_t passes(VariantArg start, VariantArg limit, VariantArg step, double *last, int16_t *error = nullptr) {
    Asm a;
    a.enter(0, 64, 4, 4).stmt(1);
    a.op(ZOR_OP_PUSHA_LOC_W).w(0).op(ZOR_OP_PUSHA_LOC_W).w(8);
    for (const VariantArg &v : {start, limit, step}) {
      // Tags 5, 6 and 7 have an eight-byte payload; the others, string pointers among them, go as
      // four bytes. The tag is pushed last and so lies on top of its payload.
      if (v.tag == 5 || v.tag == 7 || v.tag == 6) a.op(ZOR_OP_PUSHI8).q(v.bits);
      else a.op(ZOR_OP_PUSHI4).d((uint32_t)v.bits);
      a.op(ZOR_OP_PUSHI4).d(v.tag);
    }
    a.op(ZOR_OP_FOR_ENTER_V).w(24).w(40).w(ZOR_LOCK_NONE).to("end");
    a.label("body").stmt(2);
    a.op(ZOR_OP_PUSH_LOC4_W).w(56).op(ZOR_OP_PUSHI4).d(1).op(ZOR_OP_ADD_L).op(ZOR_OP_STORE_LOC4).w(56);
    a.op(ZOR_OP_FOR_NEXT_V).w(0).w(24).w(40).w(ZOR_LOCK_NONE).to("body");
    a.label("end").stmt(3);
    // The control Variant starts at offset 8, with its tag in the first two bytes and its payload
    // eight bytes further on, at 16.
    a.op(ZOR_OP_PUSH_LOC8_W).w(16).op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-52).op(ZOR_OP_STORE8);
    // Packs two findings into one Long: a Double control after four passes gives 5 * 1000 + 4 =
    // 5004. The two stay separable as long as the count is below 1000.
    a.op(ZOR_OP_PUSH_LOC2_W).w(8).op(ZOR_OP_CVT_I_L).op(ZOR_OP_PUSHI4).d(1000).op(ZOR_OP_MUL_L);
    a.op(ZOR_OP_PUSH_LOC4_W).w(56).op(ZOR_OP_ADD_L).op(ZOR_OP_STORE_LOC4).w((uint16_t)-56);
    a.op(ZOR_OP_LEAVE).w(0);
    uint32_t r = 0;
    uint64_t v = 0;
    int16_t e = run(a.done(), kLong, {&v}, &r);
    if (error) *error = e;
    memcpy(last, &v, 8);
    return e ? -1 : (int32_t)r;
  }
};

TEST_F(VariantForLoops, MixedTypesRunInDouble) {
  double last = 0;
  // The Integer start is brought to Double because limit and step are Double: passes at 1, 1.5, 2
  // and 2.5, ending at 3. With Integers alone the type stays 2, and an empty loop still reports
  // it, as 2000.
  EXPECT_EQ(passes(vv(1), vvd(2.5), vvd(0.5), &last), 5004);  // Double, four passes
  EXPECT_EQ(last, 3.0);
  EXPECT_EQ(passes(vv(3), vv(1), vv(-1), &last), 2003);  // Integer throughout
  EXPECT_EQ(passes(vv(1), vv(0), vv(1), &last), 2000);
}

TEST_F(VariantForLoops, StringLimitIsBroughtToANumber) {
  // The procedure gets only the pointer, so the string must outlive the call; the test frees it
  // afterwards.
  zorBStr three = ZorAllocStringLen("3", 1);
  ASSERT_NE(three, nullptr);
  double last = 0;
  // A string limit makes the control a Double even though start and step are Integers: three
  // passes give 5003, and the counter ends at 4.
  EXPECT_EQ(passes(vv(1), {8, (uint32_t)(uintptr_t)three}, vv(1), &last), 5003);
  EXPECT_EQ(last, 4.0);
  ZorFreeString(three);
  zorBStr bad = ZorAllocStringLen("x", 1);
  int16_t e = 0;
  // Text that is no number raises error 13, so `passes` returns -1 in place of the packed result.
  EXPECT_EQ(passes(vv(1), {8, (uint32_t)(uintptr_t)bad}, vv(1), &last, &e), -1);
  EXPECT_EQ(e, 13);
  ZorFreeString(bad);
}

}  // namespace
