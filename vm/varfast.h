// Quick forms of the Variant operators for the commonest operands: Integer,
// Long and Double values (not by reference). Each gives exactly the result
// the operator records give, or declines and leaves the case to them:
// results that overflow their type, division by zero, non-finite or very
// large Doubles, and every other type. The quick forms allocate nothing and
// never change the floating-point exception masks (loading masks costs far
// more than the arithmetic itself on common processors).
#pragma once
#include <stdint.h>
#include <string.h>
#include "zor_variant.h"

enum zorQuickOp : uint8_t {
  ZOR_QUICK_ADD, ZOR_QUICK_SUB, ZOR_QUICK_MUL, ZOR_QUICK_IDIV, ZOR_QUICK_MOD,
  ZOR_QUICK_LT, ZOR_QUICK_LE, ZOR_QUICK_GT, ZOR_QUICK_GE, ZOR_QUICK_EQ, ZOR_QUICK_NE,
  ZOR_QUICK_NONE
};

namespace zorQuick {

constexpr uint16_t kI2 = 2, kI4 = 3, kR8 = 5;

// Doubles whose magnitude is below 2^500 (and zero, subnormals): a sum,
// difference or product of two of them can neither overflow nor be invalid.
inline bool tame(double d) {
  uint64_t bits;
  memcpy(&bits, &d, 8);
  return ((bits >> 52) & 0x7FF) < 1023 + 500;
}

// The operator records compute Doubles at 53-bit precision (with every
// exception masked). The same instructions run here at 53-bit precision with
// the caller's masks: the operands are tame, so nothing can trap, and the
// rounding is the same.
inline double at53(double a, double b, zorQuickOp op) {
  uint16_t cw, cw53;
  double r;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  cw53 = (uint16_t)((cw & ~0x0300) | 0x0200);
  switch (op) {
  case ZOR_QUICK_ADD:
    __asm__ __volatile__("fldcw %3\n\tfldl %1\n\tfaddl %2\n\tfstpl %0\n\tfldcw %4"
                         : "=m"(r) : "m"(a), "m"(b), "m"(cw53), "m"(cw));
    break;
  case ZOR_QUICK_SUB:
    __asm__ __volatile__("fldcw %3\n\tfldl %1\n\tfsubl %2\n\tfstpl %0\n\tfldcw %4"
                         : "=m"(r) : "m"(a), "m"(b), "m"(cw53), "m"(cw));
    break;
  default:
    __asm__ __volatile__("fldcw %3\n\tfldl %1\n\tfmull %2\n\tfstpl %0\n\tfldcw %4"
                         : "=m"(r) : "m"(a), "m"(b), "m"(cw53), "m"(cw));
    break;
  }
  return r;
}

inline void setI2(zorVariant *out, int32_t v) {
  memset(out, 0, sizeof *out);
  out->vt = kI2;
  out->iVal = (int16_t)v;
}
inline void setI4(zorVariant *out, int64_t v) {
  memset(out, 0, sizeof *out);
  out->vt = kI4;
  out->lVal = (int32_t)v;
}
inline void setR8(zorVariant *out, double v) {
  memset(out, 0, sizeof *out);
  out->vt = kR8;
  out->dblVal = v;
}
inline bool truth(zorVariant *out, bool v) {
  setI2(out, v ? -1 : 0);
  return true;
}
template <class T> inline bool relation(zorQuickOp op, T a, T b, zorVariant *out) {
  switch (op) {
  case ZOR_QUICK_LT: return truth(out, a < b);
  case ZOR_QUICK_LE: return truth(out, a <= b);
  case ZOR_QUICK_GT: return truth(out, a > b);
  case ZOR_QUICK_GE: return truth(out, a >= b);
  case ZOR_QUICK_EQ: return truth(out, a == b);
  case ZOR_QUICK_NE: return truth(out, a != b);
  default: return false;
  }
}

inline bool isInt(uint16_t vt) { return vt == kI2 || vt == kI4; }
inline int32_t intOf(const zorVariant *v) { return v->vt == kI2 ? v->iVal : v->lVal; }
inline double doubleOf(const zorVariant *v) { return v->vt == kR8 ? v->dblVal : (double)intOf(v); }

}  // namespace zorQuick

// out = l op r when the quick form applies (true); false leaves out alone
// and the operation to the operator records. out may not be l or r.
inline bool zorQuickBinary(zorQuickOp op, const zorVariant *l, const zorVariant *r, zorVariant *out) {
  using namespace zorQuick;
  if (op == ZOR_QUICK_NONE) return false;
  uint16_t lt = l->vt, rt = r->vt;
  if (isInt(lt) && isInt(rt)) {
    int64_t a = intOf(l), b = intOf(r);
    bool small = lt == kI2 && rt == kI2;  // Integer with Integer computes in Integer
    int64_t v;
    switch (op) {
    case ZOR_QUICK_ADD: v = a + b; break;
    case ZOR_QUICK_SUB: v = a - b; break;
    case ZOR_QUICK_MUL: v = a * b; break;
    // In 32 bits (a library call in 64 on this processor); the minimum
    // divided by -1 is the one quotient that does not fit.
    case ZOR_QUICK_IDIV:
      if (b == 0) return false;
      v = b == -1 ? -a : (int64_t)((int32_t)a / (int32_t)b);
      break;
    case ZOR_QUICK_MOD:
      if (b == 0) return false;
      v = b == -1 ? 0 : (int64_t)((int32_t)a % (int32_t)b);
      break;
    default: return relation(op, a, b, out);
    }
    if (small) {
      if (v < -32768 || v > 32767) return false;  // widened by the records
      setI2(out, (int32_t)v);
    } else {
      if (v < INT32_MIN || v > INT32_MAX) return false;
      setI4(out, v);
    }
    return true;
  }
  // A Double with a Double, Integer or Long computes in Double.
  if ((lt == kR8 && (rt == kR8 || isInt(rt))) || (rt == kR8 && isInt(lt))) {
    double a = doubleOf(l), b = doubleOf(r);
    if (!tame(a) || !tame(b)) return false;
    switch (op) {
    case ZOR_QUICK_ADD: case ZOR_QUICK_SUB: case ZOR_QUICK_MUL:
      setR8(out, at53(a, b, op));
      return true;
    case ZOR_QUICK_IDIV: case ZOR_QUICK_MOD: return false;  // rounded to Long first
    default: return relation(op, a, b, out);
    }
  }
  return false;
}
