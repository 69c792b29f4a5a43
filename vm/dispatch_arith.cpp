// Typed arithmetic, logic, comparisons and conversions. Binary instructions
// pop the right operand (on top) and leave the result in the left operand's
// place. Integer results occupy the low word of a slot with the high word
// zero; comparisons push the Integer -1 (true) or 0.
//
// Results are checked explicitly as well as by the unmasked floating-point
// unit Execute runs with, so an out-of-range result raises the same error
// whichever notices it first.
#include "dispatch_arith.h"
#include <math.h>
#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <limits>
#include "bstr.h"
#include "currency.h"
#include "date.h"
#include "datetext.h"
#include "errors.h"
#include "numtext.h"
#include "threaderr.h"
#include "zor_string.h"

namespace {

// ---- typed stack access ------------------------------------------------------------

inline void pushInt(zorExec &x, int32_t v) { push32(x, (uint16_t)(int16_t)v); }
// True is stored as 0x0000FFFF, the same slot pattern pushInt gives for -1, so a comparison result
// can be used directly as an Integer operand.
inline void pushBool(zorExec &x, bool b) { push32(x, b ? 0xFFFFu : 0u); }
inline int32_t popLong(zorExec &x) { return (int32_t)pop32(x); }
// The slot holds the raw bits of the Single. memcpy reinterprets them, where a cast from uint32_t
// would convert the bit pattern as if it were a number.
inline float popSingle(zorExec &x) {
  uint32_t b = pop32(x);
  float f;
  memcpy(&f, &b, 4);
  return f;
}
inline void pushSingle(zorExec &x, float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  push32(x, b);
}
inline double popDouble(zorExec &x) {
  uint64_t b = pop64(x);
  double d;
  memcpy(&d, &b, 8);
  return d;
}
inline void pushDouble(zorExec &x, double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  push64(x, b);
}
inline zorCurrency popCy(zorExec &x) { return (zorCurrency)pop64(x); }
inline void pushCy(zorExec &x, zorCurrency c) { push64(x, (uint64_t)c); }
// The slot holds the descriptor's address and not its text. The address may be null, so the
// handlers here pass it through orEmpty before reading fields.
inline const zorStringDescr *popDescr(zorExec &x) {
  return reinterpret_cast<const zorStringDescr *>(popPtr(x));
}

inline void raise(zorExec &x, int16_t number) { zorRaise(x.thread, number); }
// Turns a status from the Currency helpers into a raised error: 0 does nothing, an invalid number
// becomes a type mismatch, and other codes are raised unchanged.
inline void check(zorExec &x, zorStatus st) {
  if (st) raise(x, st == ZOR_CYERR_INVALID_NUMBER ? ZOR_ERR_TYPE_MISMATCH : st);
}

inline bool finiteF(float f) { return isfinite(f); }
inline bool finiteD(double d) { return isfinite(d); }

// ---- Integer and Long ---------------------------------------------------------------

enum Op { kAdd, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kEqv, kImp };

// Integer and Long share one body over the wider type; T is the slot type.
template <class T> T integerOp(zorExec &x, Op op, T a, T b) {
  using Wide = int64_t;
  // The bounds are those of the slot type, held in 64 bits. Even the largest Long product, 2^62,
  // fits in Wide, so the operation itself cannot wrap before the range test.
  constexpr Wide lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  Wide r = 0;
  switch (op) {
  case kAdd: r = (Wide)a + b; break;
  case kSub: r = (Wide)a - b; break;
  case kMul: r = (Wide)a * b; break;
  case kDiv:
    // Inside Execute raise does not come back. The second test makes sure that, if it does return,
    // the division by zero is still not carried out.
    if (b == 0) raise(x, ZOR_ERR_DIVISION_BY_ZERO);
    if (b == 0) return 0;
    // Division truncates toward zero, so -7 by 2 gives -3. The minimum by -1 gives 32768 for an
    // Integer, which the range test below turns into an overflow.
    r = (Wide)a / b;
    break;
  case kMod:
    if (b == 0) raise(x, ZOR_ERR_DIVISION_BY_ZERO);
    if (b == 0) return 0;
    // The remainder of the minimum by -1 is 0; the wide division cannot trap.
    return (T)((Wide)a % b);
  // The bitwise cases return from inside the switch because their results cannot leave the range
  // of T. The cast drops the bits added by promotion to int.
  case kAnd: return (T)(a & b);
  case kOr: return (T)(a | b);
  case kXor: return (T)(a ^ b);
  case kEqv: return (T)~(a ^ b);
  // Bitwise implication: a bit is clear only where a has 1 and b has 0. With the Basic truth
  // values, -1 Imp 0 gives 0 and 0 Imp 0 gives -1.
  case kImp: return (T)(~a | b);
  }
  // For Integer operands 200 * 200 gives 40000, which is above 32767 and raises overflow; the same
  // product passes as a Long.
  if (r < lo || r > hi) {
    raise(x, ZOR_ERR_OVERFLOW);
    return 0;
  }
  return (T)r;
}

template <Op O> void opBinI(zorExec &x) {
  // The two initialisers run left to right, so b takes the top slot and a the one below. Swapping
  // them would reverse subtraction, division and Mod.
  int16_t b = popInt(x), a = popInt(x);
  pushInt(x, integerOp<int16_t>(x, O, a, b));
}
template <Op O> void opBinL(zorExec &x) {
  int32_t b = popLong(x), a = popLong(x);
  push32(x, (uint32_t)integerOp<int32_t>(x, O, a, b));
}
// The complement is computed as an int, and pushInt then clears the high word again: Not 0 becomes
// 0x0000FFFF. The Long form can complement the raw slot because all 32 bits belong to the value.
void opNotI(zorExec &x) { pushInt(x, ~popInt(x)); }
void opNotL(zorExec &x) { push32(x, ~pop32(x)); }
void opMinusI(zorExec &x) {
  int16_t a = popInt(x);
  // The minimum has no positive counterpart: -32768 negated would be 32768, one above the Integer
  // maximum.
  if (a == INT16_MIN) raise(x, ZOR_ERR_OVERFLOW);
  pushInt(x, a == INT16_MIN ? 0 : -a);
}
void opMinusL(zorExec &x) {
  int32_t a = popLong(x);
  if (a == INT32_MIN) raise(x, ZOR_ERR_OVERFLOW);
  // The conditional keeps -a from being evaluated for INT32_MIN, where signed negation would
  // overflow in C++.
  push32(x, a == INT32_MIN ? 0u : (uint32_t)-a);
}
void opIncI(zorExec &x) {
  int16_t a = popInt(x);
  if (a == INT16_MAX) raise(x, ZOR_ERR_OVERFLOW);
  pushInt(x, a == INT16_MAX ? 0 : a + 1);
}

// ---- Single and Double --------------------------------------------------------------

// One floating-point operation with the unit's error classes: division by
// zero 11, invalid operations (NaN made from numbers) and overflow 6.
double floatOp(zorExec &x, Op op, double a, double b) {
  double r = 0;
  switch (op) {
  case kAdd: r = a + b; break;
  case kSub: r = a - b; break;
  case kMul: r = a * b; break;
  case kDiv:
    // Zero divisors are decided before dividing: 5/0 raises division by zero and 0/0 raises
    // overflow. A NaN dividend skips this branch and passes through as NaN.
    if (b == 0 && !isnan(a)) {
      raise(x, a == 0 ? ZOR_ERR_OVERFLOW : ZOR_ERR_DIVISION_BY_ZERO);  // 0/0 is invalid
      return 0;
    }
    r = a / b;
    break;
  default: break;
  }
  // A NaN or infinity that was already an operand is passed on without an error here; the two
  // tests raise only when the operation itself produced it, as infinity minus infinity does.
  if (isnan(r) && !isnan(a) && !isnan(b)) raise(x, ZOR_ERR_OVERFLOW);
  else if (isinf(r) && finiteD(a) && finiteD(b)) raise(x, ZOR_ERR_OVERFLOW);
  return r;
}

template <Op O> void opBinF(zorExec &x) {
  float b = popSingle(x), a = popSingle(x);
  // The operation runs in Double and is then narrowed. 3E38 + 3E38 is a finite Double, so floatOp
  // accepts it, and the narrowing step raises the Single overflow.
  pushSingle(x, zorArithDoubleToSingle(x, floatOp(x, O, a, b)));
}
template <Op O> void opBinD(zorExec &x) {
  double b = popDouble(x), a = popDouble(x);
  pushDouble(x, floatOp(x, O, a, b));
}
// Flipping the sign bit needs no floating-point operation, so it cannot raise an error, even for
// NaN or infinity. Zero becomes negative zero.
void opMinusF(zorExec &x) { push32(x, pop32(x) ^ 0x80000000u); }
void opMinusD(zorExec &x) { push64(x, pop64(x) ^ 0x8000000000000000ull); }

// The exponent is on top of the base. The special cases are settled before pow is called, so its
// own domain errors are not relied on.
void opPowD(zorExec &x) {
  double y = popDouble(x), v = popDouble(x);
  double r;
  if (!finiteD(y) || !finiteD(v)) {
    // A NaN or infinite operand becomes the result unchanged; when both are non-finite, the base
    // wins.
    r = finiteD(v) ? y : v;
  } else if (v < 0 && y != floor(y)) {
    // A negative base needs a whole exponent: (-2)^3 goes on to pow and gives -8, while (-2)^0.5
    // is an illegal call.
    raise(x, ZOR_ERR_ILLEGAL_CALL);
    r = 0;
  } else if (v == 0 && y < 0) {
    raise(x, ZOR_ERR_ILLEGAL_CALL);
    r = 0;
  } else if (v == 0 && y == 0) {
    r = 1.0;
  } else {
    r = pow(v, y);
    // Too large in either direction: a negative base with an odd exponent
    // overflows to minus infinity.
    if (isinf(r)) {
      r = 0;
      raise(x, ZOR_ERR_OVERFLOW);
    }
  }
  pushDouble(x, r);
}

// ---- Currency -----------------------------------------------------------------------

template <zorStatus (*F)(zorCurrency *, zorCurrency)> void opBinC(zorExec &x) {
  zorCurrency b = popCy(x), a = popCy(x);
  // F works in place on a, the left operand, with b as the right one. The status is checked before
  // the push, so inside Execute a failed operation leaves no result on the stack.
  check(x, F(&a, b));
  pushCy(x, a);
}
void opMinusC(zorExec &x) {
  zorCurrency a = popCy(x);
  check(x, cyNegate(&a));
  pushCy(x, a);
}

// ---- comparisons --------------------------------------------------------------------

enum Rel { kLt, kGt, kLe, kGe, kEq, kNe };
// Depends only on the sign of the comparison, not its size, so it serves sign3 as well as the
// Currency and String comparers.
inline bool holds(Rel r, int sign) {
  switch (r) {
  case kLt: return sign < 0;
  case kGt: return sign > 0;
  case kLe: return sign <= 0;
  case kGe: return sign >= 0;
  case kEq: return sign == 0;
  default: return sign != 0;
  }
}
// A NaN is neither less nor greater and would come out as 0, meaning equal. The Single and Double
// comparisons therefore reject non-finite operands before calling this.
template <class T> inline int sign3(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

template <Rel R> void opCmpI(zorExec &x) {
  int16_t b = popInt(x), a = popInt(x);
  pushBool(x, holds(R, sign3(a, b)));
}
template <Rel R> void opCmpL(zorExec &x) {
  int32_t b = popLong(x), a = popLong(x);
  pushBool(x, holds(R, sign3(a, b)));
}
template <Rel R> void opCmpF(zorExec &x) {
  float b = popSingle(x), a = popSingle(x);
  // Infinities are refused along with NaN, although they could be ordered: comparing either raises
  // overflow, and no truth value is pushed.
  if (!finiteF(a) || !finiteF(b)) {
    raise(x, ZOR_ERR_OVERFLOW);
    return;
  }
  pushBool(x, holds(R, sign3(a, b)));
}
template <Rel R> void opCmpD(zorExec &x) {
  double b = popDouble(x), a = popDouble(x);
  if (!finiteD(a) || !finiteD(b)) {
    raise(x, ZOR_ERR_OVERFLOW);
    return;
  }
  pushBool(x, holds(R, sign3(a, b)));
}
template <Rel R> void opCmpC(zorExec &x) {
  zorCurrency b = popCy(x), a = popCy(x);
  pushBool(x, holds(R, cyCompare(a, b)));
}
const zorStringDescr kEmpty = {0, 0, nullptr};
// A null descriptor address stands for the empty string, so comparing and parsing need no null
// test of their own.
inline const zorStringDescr *orEmpty(const zorStringDescr *d) { return d ? d : &kEmpty; }
// Binary is fixed when the table is filled, so the choice between binary and text comparison is
// made by the instruction and not by a run-time setting read here.
template <Rel R, bool Binary> void opCmpStr(zorExec &x) {
  const zorStringDescr *b = orEmpty(popDescr(x)), *a = orEmpty(popDescr(x));
  int s = Binary ? compareDescrBinary(a, b) : compareDescrText(a, b);
  pushBool(x, holds(R, s));
}

// ---- conversions --------------------------------------------------------------------

void opIToL(zorExec &x) { push32(x, (uint32_t)(int32_t)popInt(x)); }
void opIToF(zorExec &x) { pushSingle(x, (float)popInt(x)); }
void opIToD(zorExec &x) { pushDouble(x, (double)popInt(x)); }
void opIToC(zorExec &x) { pushCy(x, cyFromInteger(popInt(x))); }
void opLToI(zorExec &x) {
  int32_t v = popLong(x);
  if (v < INT16_MIN || v > INT16_MAX) {
    raise(x, ZOR_ERR_OVERFLOW);
    v = 0;
  }
  pushInt(x, v);
}
// A Single has 24 significant bits, so large values are rounded without an error: 16777217 becomes
// 16777216. The Double conversion below is exact for every Long.
void opLToF(zorExec &x) { pushSingle(x, (float)popLong(x)); }
void opLToD(zorExec &x) { pushDouble(x, (double)popLong(x)); }
void opLToC(zorExec &x) { pushCy(x, cyFromLong(popLong(x))); }
// Widening a Single to Double is exact, so one checked rounding routine serves both source types.
void opFToI(zorExec &x) { pushInt(x, zorArithDoubleToInteger(x, popSingle(x))); }
void opFToL(zorExec &x) { push32(x, (uint32_t)zorArithDoubleToLong(x, popSingle(x))); }
void opFToD(zorExec &x) { pushDouble(x, (double)popSingle(x)); }
void opFToC(zorExec &x) {
  zorCurrency c = 0;
  check(x, cyFromSingle(popSingle(x), &c));
  pushCy(x, c);
}
void opDToI(zorExec &x) { pushInt(x, zorArithDoubleToInteger(x, popDouble(x))); }
void opDToL(zorExec &x) { push32(x, (uint32_t)zorArithDoubleToLong(x, popDouble(x))); }
void opDToF(zorExec &x) { pushSingle(x, zorArithDoubleToSingle(x, popDouble(x))); }
void opDToD(zorExec &) {}  // Double and Date share the representation
void opDToC(zorExec &x) {
  double d = popDouble(x);
  // NaN and infinity raise overflow here, before the Currency conversion can judge them.
  zorArithCheckFinite(x, d);
  zorCurrency c = 0;
  check(x, cyFromDouble(d, &c));
  pushCy(x, c);
}
void opCToI(zorExec &x) {
  int16_t v = 0;
  check(x, cyToInteger(popCy(x), &v));
  pushInt(x, v);
}
void opCToL(zorExec &x) {
  int32_t v = 0;
  check(x, cyToLong(popCy(x), &v));
  push32(x, (uint32_t)v);
}
void opCToF(zorExec &x) { pushSingle(x, cyToSingle(popCy(x))); }
void opCToD(zorExec &x) { pushDouble(x, cyToDouble(popCy(x))); }

// To String: the text goes into the frame descriptor the operand names,
// whose address is pushed.
void pushText(zorExec &x, uint16_t descrOffset, const char *text, int length) {
  // The operand is a byte offset into the frame's descriptor area. The address pushed is that of
  // this descriptor, not of the handler's local buffer, which is gone once the handler returns.
  auto *d = reinterpret_cast<zorStringDescr *>(x.thread->frameDescrArea + descrOffset);
  assignDescr(x.thread->getHeap(), x.thread, d, text, (uint16_t)length);
  pushPtr(x, d);
}
void opIToStr(zorExec &x) {
  uint16_t e = rdW(x);
  char buf[32];
  // Seven significant digits are enough for an Integer, which has at most five.
  int n = formatSignificant((double)popInt(x), 7, buf);
  pushText(x, e, buf, n);
}
void opLToStr(zorExec &x) {
  uint16_t e = rdW(x);
  char buf[16];
  // A Long can have ten digits, more than the seven used for Integer and Single, so it is printed
  // as a whole number. The longest text, -2147483648, takes 12 bytes with its NUL.
  int n = snprintf(buf, sizeof buf, "%ld", (long)popLong(x));
  pushText(x, e, buf, n);
}
void opFToStr(zorExec &x) {
  uint16_t e = rdW(x);
  char buf[32];
  int n = formatSignificant((double)popSingle(x), 7, buf);
  pushText(x, e, buf, n);
}
void opDToStr(zorExec &x) {
  uint16_t e = rdW(x);
  char buf[32];
  // Fifteen digits is the number of decimal digits a Double can hold reliably; the Single version
  // uses seven.
  int n = formatSignificant(popDouble(x), 15, buf);
  pushText(x, e, buf, n);
}
void opDtToStr(zorExec &x) {
  uint16_t e = rdW(x);
  char buf[80];
  int n = formatGeneralDate(popDouble(x), buf, sizeof buf);
  pushText(x, e, buf, n);
}
void opCToStr(zorExec &x) {
  uint16_t e = rdW(x);
  char buf[ZOR_CY_TEXT_SIZE];
  int n = formatCurrency(popCy(x), buf);
  pushText(x, e, buf, n);
}

// From String: not a number raises 13.
double textNumber(zorExec &x) {
  const zorStringDescr *d = orEmpty(popDescr(x));
  double v = 0;
  if (textToDouble(d->data, d->length, &v) != 0) {
    raise(x, ZOR_ERR_TYPE_MISMATCH);
    return 0;
  }
  return v;
}
void opStrToI(zorExec &x) { pushInt(x, zorArithDoubleToInteger(x, textNumber(x))); }
void opStrToL(zorExec &x) { push32(x, (uint32_t)zorArithDoubleToLong(x, textNumber(x))); }
void opStrToF(zorExec &x) { pushSingle(x, zorArithDoubleToSingle(x, textNumber(x))); }
void opStrToD(zorExec &x) { pushDouble(x, textNumber(x)); }
void opStrToC(zorExec &x) {
  const zorStringDescr *d = orEmpty(popDescr(x));
  // The parser reads a NUL-terminated text; a copy keeps the operand intact.
  char small[256];
  uint32_t n = d->data ? d->length : 0;
  // Texts of up to 255 characters fit the local buffer with their NUL; 256 or more need the heap.
  char *buf = n < sizeof small ? small : static_cast<char *>(malloc(n + 1));
  if (!buf) raise(x, ZOR_STRERR_OUT_OF_MEMORY);
  if (!buf) return;
  if (n) memcpy(buf, d->data, n);
  buf[n] = 0;
  zorCurrency c = 0;
  zorStatus st = parseCurrency(x.thread, buf, &c);
  // The copy is freed before the status is looked at, because raise does not return inside Execute
  // and the buffer would then be lost.
  if (buf != small) free(buf);
  if (st != 0) {
    raise(x, ZOR_ERR_TYPE_MISMATCH);
    c = 0;
  }
  pushCy(x, c);
}
void opStrToDt(zorExec &x) {
  const zorStringDescr *d = orEmpty(popDescr(x));
  double v = 0;
  uint32_t n = d->data ? d->length : 0;
  // Empty text is rejected without calling the parser and raises the same type mismatch as text
  // that is not a date.
  if (n == 0 || parseDateText(x.thread, d->data, n, &v, 0) != 0) {
    v = 0;
    pushDouble(x, v);
    raise(x, ZOR_ERR_TYPE_MISMATCH);
    return;
  }
  pushDouble(x, v);
}

}  // namespace

// ---- shared checks ------------------------------------------------------------------

void zorArithCheckFinite(zorExec &x, double v) {
  if (!finiteD(v)) raise(x, ZOR_ERR_OVERFLOW);
}
int16_t zorArithDoubleToInteger(zorExec &x, double v) {
  if (!finiteD(v)) {
    raise(x, ZOR_ERR_OVERFLOW);
    return 0;
  }
  double r = roundHalfEven(v);
  // The range is tested after rounding: 32767.4 rounds to 32767 and is accepted, 32767.5 rounds to
  // 32768 and overflows, and -32768.5 rounds to the even -32768 and fits. The test must come
  // before the cast, which is undefined for values out of range.
  if (r < -32768.0 || r > 32767.0) {
    raise(x, ZOR_ERR_OVERFLOW);
    return 0;
  }
  return (int16_t)r;
}
int32_t zorArithDoubleToLong(zorExec &x, double v) {
  if (!finiteD(v)) {
    raise(x, ZOR_ERR_OVERFLOW);
    return 0;
  }
  double r = roundHalfEven(v);
  // Both limits are exact as Doubles, so the comparison has no rounding error at the edges.
  if (r < -2147483648.0 || r > 2147483647.0) {
    raise(x, ZOR_ERR_OVERFLOW);
    return 0;
  }
  return (int32_t)r;
}
float zorArithDoubleToSingle(zorExec &x, double v) {
  if (finiteD(v) && fabs(v) > (double)FLT_MAX) {
    // Beyond the largest Single even after rounding to nearest.
    float f = (float)v;
    // A value just above FLT_MAX may still round down to it and is accepted; only one that rounds
    // to infinity raises overflow.
    if (isinf(f)) {
      raise(x, ZOR_ERR_OVERFLOW);
      return 0;
    }
    return f;
  }
  // NaN and infinity also arrive here and are converted without an explicit error. Values too
  // small for a Single, such as 1E-50, become zero.
  return (float)v;
}

// Each entry is indexed by its instruction code. The operator is a template argument, so every
// typed instruction gets its own handler and none has to look up the operation at run time.
void zorRegisterArithOps(zorOpHandler *t) {
  t[ZOR_OP_ADD_I] = opBinI<kAdd>;
  t[ZOR_OP_SUB_I] = opBinI<kSub>;
  t[ZOR_OP_MUL_I] = opBinI<kMul>;
  t[ZOR_OP_DIV_I] = opBinI<kDiv>;
  t[ZOR_OP_MOD_I] = opBinI<kMod>;
  t[ZOR_OP_AND_I] = opBinI<kAnd>;
  t[ZOR_OP_OR_I] = opBinI<kOr>;
  t[ZOR_OP_XOR_I] = opBinI<kXor>;
  t[ZOR_OP_EQV_I] = opBinI<kEqv>;
  t[ZOR_OP_IMP_I] = opBinI<kImp>;
  t[ZOR_OP_NOT_I] = opNotI;
  t[ZOR_OP_MINUS_I] = opMinusI;
  t[ZOR_OP_INC_I] = opIncI;

  t[ZOR_OP_ADD_L] = opBinL<kAdd>;
  t[ZOR_OP_SUB_L] = opBinL<kSub>;
  t[ZOR_OP_MUL_L] = opBinL<kMul>;
  t[ZOR_OP_DIV_L] = opBinL<kDiv>;
  t[ZOR_OP_MOD_L] = opBinL<kMod>;
  t[ZOR_OP_AND_L] = opBinL<kAnd>;
  t[ZOR_OP_OR_L] = opBinL<kOr>;
  t[ZOR_OP_XOR_L] = opBinL<kXor>;
  t[ZOR_OP_EQV_L] = opBinL<kEqv>;
  t[ZOR_OP_IMP_L] = opBinL<kImp>;
  t[ZOR_OP_NOT_L] = opNotL;
  t[ZOR_OP_MINUS_L] = opMinusL;

  t[ZOR_OP_ADD_F] = opBinF<kAdd>;
  t[ZOR_OP_SUB_F] = opBinF<kSub>;
  t[ZOR_OP_MUL_F] = opBinF<kMul>;
  t[ZOR_OP_DIV_F] = opBinF<kDiv>;
  t[ZOR_OP_MINUS_F] = opMinusF;
  t[ZOR_OP_ADD_D] = opBinD<kAdd>;
  t[ZOR_OP_SUB_D] = opBinD<kSub>;
  t[ZOR_OP_MUL_D] = opBinD<kMul>;
  t[ZOR_OP_DIV_D] = opBinD<kDiv>;
  t[ZOR_OP_MINUS_D] = opMinusD;
  t[ZOR_OP_POW_D] = opPowD;

  t[ZOR_OP_ADD_C] = opBinC<cyAdd>;
  t[ZOR_OP_SUB_C] = opBinC<cySubtract>;
  t[ZOR_OP_MUL_C] = opBinC<cyMultiply>;
  t[ZOR_OP_MINUS_C] = opMinusC;

// Each use fills seven entries for one relation: five numeric types and the text and binary String
// forms. The first argument is pasted into the instruction name, and the second selects the test
// in holds.
#define ZOR_CMP(rel, R)                                \
  t[ZOR_OP_##rel##_I] = opCmpI<R>;                     \
  t[ZOR_OP_##rel##_L] = opCmpL<R>;                     \
  t[ZOR_OP_##rel##_F] = opCmpF<R>;                     \
  t[ZOR_OP_##rel##_D] = opCmpD<R>;                     \
  t[ZOR_OP_##rel##_C] = opCmpC<R>;                     \
  t[ZOR_OP_##rel##_STR] = opCmpStr<R, false>;          \
  t[ZOR_OP_##rel##_STR_BIN] = opCmpStr<R, true>;
  ZOR_CMP(LT, kLt)
  ZOR_CMP(GT, kGt)
  ZOR_CMP(LE, kLe)
  ZOR_CMP(GE, kGe)
  ZOR_CMP(EQ, kEq)
  ZOR_CMP(NE, kNe)
#undef ZOR_CMP

  t[ZOR_OP_CVT_I_L] = opIToL;
  t[ZOR_OP_CVT_I_F] = opIToF;
  t[ZOR_OP_CVT_I_D] = opIToD;
  // Date has the representation of a Double, so conversions to and from Date reuse the Double
  // handlers; Date to String has its own, because its text form differs.
  t[ZOR_OP_CVT_I_DT] = opIToD;
  t[ZOR_OP_CVT_I_C] = opIToC;
  t[ZOR_OP_CVT_I_STR] = opIToStr;
  t[ZOR_OP_CVT_L_I] = opLToI;
  t[ZOR_OP_CVT_L_F] = opLToF;
  t[ZOR_OP_CVT_L_D] = opLToD;
  t[ZOR_OP_CVT_L_DT] = opLToD;
  t[ZOR_OP_CVT_L_C] = opLToC;
  t[ZOR_OP_CVT_L_STR] = opLToStr;
  t[ZOR_OP_CVT_F_I] = opFToI;
  t[ZOR_OP_CVT_F_L] = opFToL;
  t[ZOR_OP_CVT_F_D] = opFToD;
  t[ZOR_OP_CVT_F_DT] = opFToD;
  t[ZOR_OP_CVT_F_C] = opFToC;
  t[ZOR_OP_CVT_F_STR] = opFToStr;
  t[ZOR_OP_CVT_D_I] = opDToI;
  t[ZOR_OP_CVT_D_L] = opDToL;
  t[ZOR_OP_CVT_D_F] = opDToF;
  t[ZOR_OP_CVT_D_DT] = opDToD;
  t[ZOR_OP_CVT_D_C] = opDToC;
  t[ZOR_OP_CVT_D_STR] = opDToStr;
  t[ZOR_OP_CVT_DT_I] = opDToI;
  t[ZOR_OP_CVT_DT_L] = opDToL;
  t[ZOR_OP_CVT_DT_F] = opDToF;
  t[ZOR_OP_CVT_DT_D] = opDToD;
  t[ZOR_OP_CVT_DT_C] = opDToC;
  t[ZOR_OP_CVT_DT_STR] = opDtToStr;
  t[ZOR_OP_CVT_C_I] = opCToI;
  t[ZOR_OP_CVT_C_L] = opCToL;
  t[ZOR_OP_CVT_C_F] = opCToF;
  t[ZOR_OP_CVT_C_D] = opCToD;
  t[ZOR_OP_CVT_C_DT] = opCToD;
  t[ZOR_OP_CVT_C_STR] = opCToStr;
  t[ZOR_OP_CVT_STR_I] = opStrToI;
  t[ZOR_OP_CVT_STR_L] = opStrToL;
  t[ZOR_OP_CVT_STR_F] = opStrToF;
  t[ZOR_OP_CVT_STR_D] = opStrToD;
  t[ZOR_OP_CVT_STR_C] = opStrToC;
  t[ZOR_OP_CVT_STR_DT] = opStrToDt;

  // The FOR loop handlers go into the same table, so a caller needs this one call for both groups.
  zorRegisterForOps(t);
}
