// The operator records, their selectors and the typed evaluators.
#include "operators.h"
#include <string.h>
#include "bstr.h"
#include "currency.h"
#include "errors.h"
#include "evalsupport.h"
#include "opcodes.h"

using namespace zorEval;

// ---- selectors ---------------------------------------------------------------

namespace {

// The order of these values carries meaning: isNumeric tests a range, wider compares with >, and
// each record sits at its type's value minus 1 in an entry table. Renumbering one breaks all
// three.
constexpr uint16_t VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5,
                   VT_CY = 6, VT_DATE = 7, VT_STR = 8, VT_VAR = 12;

// Integer through Date, so Empty, Null and String are left out; callers that accept Empty test it
// separately.
inline bool isNumeric(uint16_t v) { return v >= VT_I2 && v <= VT_DATE; }
inline bool either(uint16_t l, uint16_t r, uint16_t v) { return l == v || r == v; }
inline bool pairOf(uint16_t l, uint16_t r, uint16_t a, uint16_t b) {
  return (l == a && r == b) || (l == b && r == a);
}
// Wider of two types by Integer < Long < Single < Double < Currency < Date
// (< String < anything else), Empty counting as Integer.
inline uint16_t wider(uint16_t l, uint16_t r) {
  // Empty with Empty therefore gives 2, Integer, and Empty with String gives 8, String.
  if (l == VT_EMPTY) l = VT_I2;
  if (r == VT_EMPTY) r = VT_I2;
  return l > r ? l : r;
}
// The arithmetic rule shared by addition's tail, subtraction and
// multiplication: the wider type, Long with Single in Double, anything beyond
// Date in Double.
inline uint16_t arithmetic(uint16_t l, uint16_t r) {
  // This test comes before the widening because Single holds 24 significant bits: the Long
  // 16777217 would become 16777216. Without it wider would pick Single.
  if (pairOf(l, r, VT_I4, VT_R4)) return VT_R8;
  uint16_t w = wider(l, r);
  return w > VT_DATE ? VT_R8 : w;
}
inline bool intOrEmpty(uint16_t v) { return v == VT_I2 || v == VT_EMPTY; }

}  // namespace

// Variant is tested before Null, so Variant + Null is left to the Variant record rather than
// reported as ZOR_SEL_NULL. Two Strings, or a String with Empty, concatenate; a String with a
// number falls through to arithmetic, where 8 is beyond Date (7), and adds in Double.
uint16_t selectAdd(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  if ((l == VT_STR && r == VT_STR) || pairOf(l, r, VT_EMPTY, VT_STR)) return VT_STR;
  return arithmetic(l, r);
}

// Two Strings match neither replacement below and still end in Double, because arithmetic turns a
// type above Date into Double.
uint16_t selectSub(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  // A String with a number (or Empty) computes in Double.
  if (l == VT_STR && (isNumeric(r) || r == VT_EMPTY)) l = VT_R8;
  if (r == VT_STR && (isNumeric(l) || l == VT_EMPTY)) r = VT_R8;
  return arithmetic(l, r);
}

// Currency stays Currency with Integer, Long and Currency but moves to Double with Single or
// Double, where wider alone would pick Currency. selectSub settles what is left, such as Date with
// Empty, which stays Date.
uint16_t selectMul(zorContext *ctx, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  auto cyFriend = [](uint16_t v) { return v == VT_I2 || v == VT_I4 || v == VT_CY; };
  if ((l == VT_CY && cyFriend(r)) || (r == VT_CY && cyFriend(l))) return VT_CY;
  if (pairOf(l, r, VT_CY, VT_R4) || pairOf(l, r, VT_CY, VT_R8)) return VT_R8;
  // A Date times a number from Integer to Currency is a plain Double, no longer a Date.
  if ((l == VT_DATE && r >= VT_I2 && r <= VT_CY) || (r == VT_DATE && l >= VT_I2 && l <= VT_CY))
    return VT_R8;
  return selectSub(ctx, l, r);
}

// Integer / Integer gives Single, while a Long, Double, Currency or Date on either side gives
// Double. Types outside the numeric range, String among them, also go to Double.
uint16_t selectDiv(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  auto numOrEmpty = [](uint16_t v) { return v == VT_EMPTY || isNumeric(v); };
  if (!numOrEmpty(l) || !numOrEmpty(r)) return VT_R8;
  auto singleFriend = [](uint16_t v) { return v == VT_I2 || v == VT_R4 || v == VT_EMPTY; };
  if (singleFriend(l) && singleFriend(r)) return VT_R4;
  return VT_R8;
}

// Single, Double, Currency, Date and String operands all compute in Long; Integer needs both sides
// to be Integer or Empty. The type returned is the one the evaluator reads, so the operands must
// be in that type by then.
uint16_t selectIntOp(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  return intOrEmpty(l) && intOrEmpty(r) ? VT_I2 : VT_I4;
}

// The Variant test comes first so that a Variant paired with a Null constant
// is carried out at run time rather than refused by the Long entry.
uint16_t selectLogic(zorContext *ctx, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (l == VT_NULL && r == VT_NULL) return ZOR_SEL_NULL;
  // Even Integer AND Null takes the Long record, whose evaluator settles the outcome from the one
  // operand it gets.
  if (either(l, r, VT_NULL)) return VT_I4;  // the Null operand arrives as a null pointer
  return selectIntOp(ctx, l, r);
}

uint16_t selectPow(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  return VT_R8;
}

// Only Null with Null is Null as a whole: Null & "ab" goes to evalStrcatW, which gives "ab".
uint16_t selectConcat(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (l == VT_NULL && r == VT_NULL) return ZOR_SEL_NULL;
  return VT_STR;  // a single Null operand arrives as a null pointer
}

// The type returned is the one the operands are compared in, not the result type, which is Integer
// in each typed record. Type 9, 10 or 11 paired with a number or String comes back unchanged from
// wider and meets a NO record.
uint16_t selectCompare(zorContext *, uint16_t l, uint16_t r) {
  if (either(l, r, VT_VAR)) return VT_VAR;
  if (either(l, r, VT_NULL)) return ZOR_SEL_NULL;
  // The Single record reads both operands as float. This test must precede wider, which would
  // return Double for the pair.
  if (pairOf(l, r, VT_R4, VT_R8)) return VT_R4;
  return wider(l, r);  // a String with a number compares as String
}

// The unused last parameter keeps the signature of the two-operand selectors, so that both kinds
// fit the same zorOperator field. A String is negated in Double, Empty as an Integer.
uint16_t selectNeg(zorContext *, uint16_t v, uint16_t) {
  if (v == VT_VAR) return VT_VAR;
  if (v == VT_NULL) return ZOR_SEL_NULL;
  if (v == VT_EMPTY) return VT_I2;
  return isNumeric(v) ? v : VT_R8;
}

uint16_t selectNot(zorContext *, uint16_t v, uint16_t) {
  if (v == VT_VAR) return VT_VAR;
  if (v == VT_NULL) return ZOR_SEL_NULL;
  if (intOrEmpty(v)) return VT_I2;
  if (v >= VT_I4 && v <= VT_DATE) return VT_I4;
  return VT_R8;  // no entry: not allowed
}

// ---- evaluators --------------------------------------------------------------

namespace {

// v is computed in a type wider than T, so the range test sees the true value before the narrowing
// cast. On overflow 0 is stored, so res does not keep an old value. Integer 32767 + 1 arrives as
// 32768, stores 0 and returns ZOR_ERR_OVERFLOW.
template <class T, class Wide> int16_t storeChecked(void *res, Wide v, Wide lo, Wide hi) {
  if (v < lo || v > hi) {
    put<T>(res, 0);
    return ZOR_ERR_OVERFLOW;
  }
  put<T>(res, (T)v);
  return 0;
}
// The largest Integer product, -32768 * -32768 = 1073741824, still fits int32_t, so evalMulI
// cannot wrap before the test.
inline int16_t storeI(void *res, int32_t v) { return storeChecked<int16_t, int32_t>(res, v, -32768, 32767); }
// The minimum Long squared is 2^62, which fits int64_t, so Long products also reach the test
// unwrapped.
inline int16_t storeL(void *res, int64_t v) {
  return storeChecked<int32_t, int64_t>(res, v, INT32_MIN, INT32_MAX);
}
// storedF reduces r before fpStatus sees it, so the status is judged on the value that would be
// stored. The operands go along as further input to that judgement, and a non-zero status stores 0
// instead of the result.
inline int16_t storeF(void *res, double r, double a, double b) {
  float f = storedF(r);
  int16_t st = fpStatus(f, a, b);
  put<float>(res, st ? 0.0f : f);
  return st;
}
inline int16_t storeD(void *res, double r, double a, double b) {
  double d = stored(r);
  int16_t st = fpStatus(d, a, b);
  put<double>(res, st ? 0.0 : d);
  return st;
}
// a is this function's own copy: op changes it in place, and the operand in memory stays as it
// was. A failing op stores 0, whatever it left in a.
inline int16_t storeC(void *res, zorCurrency a, zorStatus (*op)(zorCurrency *, zorCurrency),
                      zorCurrency b) {
  zorStatus st = op(&a, b);
  put<zorCurrency>(res, st ? 0 : a);
  return st;
}

// These read an operand through its address. F32 widens to double at once, so Single arithmetic
// runs in double before storeF narrows it. STR yields the string pointer held in the slot, not the
// slot's address.
#define I16(p) get<int16_t>(p)
#define I32(p) get<int32_t>(p)
#define F32(p) (double)get<float>(p)
#define F64(p) get<double>(p)
#define CY(p) get<zorCurrency>(p)
#define STR(p) get<char *>(p)

}  // namespace

// The typed evaluators share one contract: a and b point to values already in the record's type,
// the result goes to res, and the return value is 0 or a status. The cast on the first operand
// widens the whole sum before it can overflow.
int16_t evalAddI(zorContext *, void *res, const void *a, const void *b) { return storeI(res, (int32_t)I16(a) + I16(b)); }
int16_t evalAddL(zorContext *, void *res, const void *a, const void *b) { return storeL(res, (int64_t)I32(a) + I32(b)); }
int16_t evalAddF(zorContext *, void *res, const void *a, const void *b) { return storeF(res, F32(a) + F32(b), F32(a), F32(b)); }
int16_t evalAddD(zorContext *, void *res, const void *a, const void *b) { return storeD(res, F64(a) + F64(b), F64(a), F64(b)); }
int16_t evalAddC(zorContext *, void *res, const void *a, const void *b) { return storeC(res, CY(a), cyAdd, CY(b)); }

int16_t evalSubI(zorContext *, void *res, const void *a, const void *b) { return storeI(res, (int32_t)I16(a) - I16(b)); }
int16_t evalSubL(zorContext *, void *res, const void *a, const void *b) { return storeL(res, (int64_t)I32(a) - I32(b)); }
int16_t evalSubF(zorContext *, void *res, const void *a, const void *b) { return storeF(res, F32(a) - F32(b), F32(a), F32(b)); }
int16_t evalSubD(zorContext *, void *res, const void *a, const void *b) { return storeD(res, F64(a) - F64(b), F64(a), F64(b)); }
int16_t evalSubC(zorContext *, void *res, const void *a, const void *b) { return storeC(res, CY(a), cySubtract, CY(b)); }

int16_t evalMulI(zorContext *, void *res, const void *a, const void *b) { return storeI(res, (int32_t)I16(a) * I16(b)); }
int16_t evalMulL(zorContext *, void *res, const void *a, const void *b) { return storeL(res, (int64_t)I32(a) * I32(b)); }
int16_t evalMulF(zorContext *, void *res, const void *a, const void *b) { return storeF(res, F32(a) * F32(b), F32(a), F32(b)); }
int16_t evalMulD(zorContext *, void *res, const void *a, const void *b) { return storeD(res, F64(a) * F64(b), F64(a), F64(b)); }
int16_t evalMulC(zorContext *, void *res, const void *a, const void *b) { return storeC(res, CY(a), cyMultiply, CY(b)); }

// Single division: an infinite or NaN divisor is the result; x / 0 is
// Division by zero, 0 / 0 Overflow (an invalid operation).
int16_t evalDivF(zorContext *, void *res, const void *a, const void *b) {
  float x = get<float>(a), y = get<float>(b);
  // Only the divisor is looked at, so 1 divided by infinity gives infinity, not the 0 of IEEE
  // arithmetic.
  if (notFinite(y)) {
    put<float>(res, y);
    return 0;
  }
  if (y == 0) {
    put<float>(res, 0.0f);
    return x == 0 ? ZOR_ERR_OVERFLOW : ZOR_ERR_DIVISION_BY_ZERO;
  }
  return storeF(res, (double)x / y, x, y);
}

// Double division: an infinite or NaN divisor is refused (63040).
int16_t evalDivD(zorContext *, void *res, const void *a, const void *b) {
  double x = F64(a), y = F64(b);
  if (notFinite(y)) {
    put<double>(res, 0.0);
    return ZOR_ERR_QNAN_OVERFLOW;
  }
  // Negative zero compares equal to 0 and takes this path too.
  if (y == 0) {
    put<double>(res, 0.0);
    return x == 0 ? ZOR_ERR_OVERFLOW : ZOR_ERR_DIVISION_BY_ZERO;
  }
  return storeD(res, x / y, x, y);
}

int16_t evalDivI(zorContext *, void *res, const void *a, const void *b) {
  int32_t x = I16(a), y = I16(b);
  if (y == 0) {
    put<int16_t>(res, 0);
    return ZOR_ERR_DIVISION_BY_ZERO;
  }
  return storeI(res, x / y);  // -32768 \ -1 overflows (and retries in Long)
}
int16_t evalDivL(zorContext *, void *res, const void *a, const void *b) {
  int64_t x = I32(a), y = I32(b);
  if (y == 0) {
    put<int32_t>(res, 0);
    return ZOR_ERR_DIVISION_BY_ZERO;
  }
  return storeL(res, x / y);  // computed in 64 bits: the minimum by -1 overflows, no fault
}
// The remainder takes the sign of the dividend: -7 MOD 3 is -1 and 7 MOD -3 is 1. Its magnitude is
// below that of y, so it fits without a range check.
int16_t evalModI(zorContext *, void *res, const void *a, const void *b) {
  int32_t x = I16(a), y = I16(b);
  if (y == 0) {
    put<int16_t>(res, 0);
    return ZOR_ERR_DIVISION_BY_ZERO;
  }
  put<int16_t>(res, (int16_t)(x % y));
  return 0;
}
int16_t evalModL(zorContext *, void *res, const void *a, const void *b) {
  // The 64-bit operands matter: in 32 bits, the minimum % -1 is undefined because its quotient
  // does not fit.
  int64_t x = I32(a), y = I32(b);
  if (y == 0) {
    put<int32_t>(res, 0);
    return ZOR_ERR_DIVISION_BY_ZERO;
  }
  put<int32_t>(res, (int32_t)(x % y));  // the minimum MOD -1 is 0
  return 0;
}

// x ^ y. A result that overflows to either infinity is Overflow.
int16_t evalPowD(zorContext *, void *res, const void *a, const void *b) {
  double x = F64(a), y = F64(b);
  // A non-finite base is passed through before the exponent is looked at, so infinity ^ -1 is
  // infinity here and a NaN base stays NaN.
  if (notFinite(x)) {
    put<double>(res, x);
    return 0;
  }
  if (notFinite(y)) {
    put<double>(res, y);
    return 0;
  }
  // A negative base needs a whole exponent: (-2) ^ 3 is -8, while (-8) ^ 0.5 has no real result
  // and is refused. Without the test pow would return NaN, which the isinf test below lets
  // through.
  if (x < 0 && y != floor(y)) {
    put<double>(res, 0.0);
    return ZOR_ERR_ILLEGAL_CALL;
  }
  if (x == 0 && y == 0) {
    put<double>(res, 1.0);
    return 0;
  }
  double r = stored(pow(x, y));
  // 0 ^ -1 ends here too: pow gives infinity for it, so it reports Overflow and not Division by
  // zero.
  if (isinf(r)) {
    put<double>(res, 0.0);
    return ZOR_ERR_OVERFLOW;
  }
  put<double>(res, r);
  return 0;
}

// Three-valued AND, OR, IMP: a null operand pointer is Null.
namespace {
// One known operand decides only when it is 0: 0 AND Null is 0, 5 AND Null is Null. With
// ZOR_EVAL_NULL res is left untouched, so a caller must check the status before reading it.
template <class T> int16_t andT(void *res, const void *a, const void *b) {
  if (a && b) {
    put<T>(res, (T)(get<T>(a) & get<T>(b)));
    return 0;
  }
  if (!a && !b) return ZOR_EVAL_NULL;
  T v = get<T>(a ? a : b);
  if (v == 0) {
    put<T>(res, 0);
    return 0;
  }
  return ZOR_EVAL_NULL;
}
// The opposite of andT: a known non-zero value is itself the result, so 5 OR Null is 5, while 0 OR
// Null is Null.
template <class T> int16_t orT(void *res, const void *a, const void *b) {
  if (a && b) {
    put<T>(res, (T)(get<T>(a) | get<T>(b)));
    return 0;
  }
  if (!a && !b) return ZOR_EVAL_NULL;
  T v = get<T>(a ? a : b);
  if (v == 0) return ZOR_EVAL_NULL;
  put<T>(res, v);
  return 0;
}
// Computed as NOT a OR b: 12 IMP 10 is -13 OR 10, which is -5. The operands are not
// interchangeable, so the two one-sided Null cases are handled apart.
template <class T> int16_t impT(void *res, const void *a, const void *b) {
  if (a && b) {
    put<T>(res, (T)(~get<T>(a) | get<T>(b)));
    return 0;
  }
  if (!a && !b) return ZOR_EVAL_NULL;
  if (!a) {  // Null IMP v
    T v = get<T>(b);
    if (v == 0) return ZOR_EVAL_NULL;
    put<T>(res, v);
    return 0;
  }
  // The result is NOT v, as if Null were 0: 5 IMP Null is -6. For -1, NOT v would be 0 and settles
  // nothing, so the result is Null.
  T v = get<T>(a);  // v IMP Null
  if (v == -1) return ZOR_EVAL_NULL;
  put<T>(res, (T)~v);
  return 0;
}
}  // namespace

int16_t evalAndI(zorContext *, void *res, const void *a, const void *b) { return andT<int16_t>(res, a, b); }
int16_t evalAndL(zorContext *, void *res, const void *a, const void *b) { return andT<int32_t>(res, a, b); }
int16_t evalOrI(zorContext *, void *res, const void *a, const void *b) { return orT<int16_t>(res, a, b); }
int16_t evalOrL(zorContext *, void *res, const void *a, const void *b) { return orT<int32_t>(res, a, b); }
int16_t evalImpI(zorContext *, void *res, const void *a, const void *b) { return impT<int16_t>(res, a, b); }
int16_t evalImpL(zorContext *, void *res, const void *a, const void *b) { return impT<int32_t>(res, a, b); }
// XOR and EQV read both operands without a null test. They can, because selectIntOp answers
// ZOR_SEL_NULL or Variant when an operand is Null, so the typed records are not chosen for it.
int16_t evalXorI(zorContext *, void *res, const void *a, const void *b) { put<int16_t>(res, (int16_t)(I16(a) ^ I16(b))); return 0; }
int16_t evalXorL(zorContext *, void *res, const void *a, const void *b) { put<int32_t>(res, I32(a) ^ I32(b)); return 0; }
// ~a ^ b equals ~(a ^ b), a bit set where both operands agree: 12 EQV 10 is NOT 6, which is -7.
// The cast drops the upper bits that promotion to int added.
int16_t evalEqvI(zorContext *, void *res, const void *a, const void *b) { put<int16_t>(res, (int16_t)(~I16(a) ^ I16(b))); return 0; }
int16_t evalEqvL(zorContext *, void *res, const void *a, const void *b) { put<int32_t>(res, ~I32(a) ^ I32(b)); return 0; }
// NOT maps each bit pattern to another of the same width, so it cannot overflow and needs no range
// check. It swaps 0 and -1, the two values the comparisons produce.
int16_t evalNotI(zorContext *, void *res, const void *a) { put<int16_t>(res, (int16_t)~I16(a)); return 0; }
int16_t evalNotL(zorContext *, void *res, const void *a) { put<int32_t>(res, ~I32(a)); return 0; }

// Negating the minimum overflows: -32768 gives 32768, outside Integer. evalMinusL has the same
// case at 2147483648, hence the widening before the minus.
int16_t evalMinusI(zorContext *, void *res, const void *a) { return storeI(res, -(int32_t)I16(a)); }
int16_t evalMinusL(zorContext *, void *res, const void *a) { return storeL(res, -(int64_t)I32(a)); }
// A change of sign cannot leave the range of a float, so fpStatus is not asked; infinity and NaN
// pass through with status 0.
int16_t evalMinusF(zorContext *, void *res, const void *a) { put<float>(res, -get<float>(a)); return 0; }
int16_t evalMinusD(zorContext *, void *res, const void *a) { put<double>(res, -F64(a)); return 0; }
int16_t evalMinusC(zorContext *, void *res, const void *a) {
  zorCurrency c = CY(a);
  zorStatus st = cyNegate(&c);
  put<zorCurrency>(res, st ? 0 : c);
  return st;
}

// Concatenation of engine strings. A null operand pointer (Null) gives a
// copy of the other operand. A text longer than an engine string can hold is
// error 14, a failed allocation 7: never an empty result with success.
int16_t evalStrcatW(zorContext *, void *res, const void *a, const void *b) {
  // Clearing res first makes each error return leave a null string. For the same reason res must
  // not share storage with a or b, which are read afterwards.
  put<char *>(res, nullptr);
  if (!a && !b) return 0;
  // Two kinds of null meet here: a null operand address means Null, while a null pointer stored in
  // the slot is a String value, the empty one.
  zorBStr x = a ? STR(a) : nullptr;
  zorBStr y = b ? STR(b) : nullptr;
  uint32_t total = bstrLength(x) + bstrLength(y);
  if (total > ZOR_BSTR_MAX_LENGTH) return ZOR_ERR_OUT_OF_STRING_SPACE;
  // The empty result is the null string stored at the start, so nothing is allocated, and null
  // with status 0 does not mean failure.
  if (total == 0) return 0;
  // The condition picks the operand whose address is present. concatBStr runs only when both are.
  zorBStr r = (!a || !b) ? dupBStr(a ? x : y) : concatBStr(x, y);
  if (!r) return ZOR_ERR_OUT_OF_MEMORY;
  put<char *>(res, r);
  return 0;
}

// Comparisons: the Integer -1 when the relation holds, else 0. Single and
// Double operands that are infinite or NaN are refused (63040).
namespace {
// -1 has all bits set, so the bitwise operators above also work as logical ones on comparison
// results: NOT -1 is 0, and -1 AND -1 is -1.
inline int16_t truth(void *res, bool v) {
  put<int16_t>(res, v ? -1 : 0);
  return 0;
}
// The order of x and y is reduced to -1, 0 or 1, and rel then tests that number against 0, so one
// template serves all six relations.
template <class Rel> int16_t cmpFloat(void *res, double x, double y, Rel rel) {
  if (notFinite(x) || notFinite(y)) {
    put<int16_t>(res, 0);
    return ZOR_ERR_QNAN_OVERFLOW;
  }
  return truth(res, rel(x < y ? -1 : x > y ? 1 : 0));
}
}  // namespace

// Each use defines seven evaluators for one relation. Currency and both String forms compare
// three-way and apply op to that number and 0: for Lt, a compareBStrText result of -1 stores -1,
// and a result of 0 stores 0. Date has no form of its own, as its records use the Double one.
#define ZOR_DEFINE_COMPARE(Rel, op)                                                              \
  int16_t eval##Rel##I(zorContext *, void *res, const void *a, const void *b) {                  \
    return truth(res, I16(a) op I16(b));                                                          \
  }                                                                                               \
  int16_t eval##Rel##L(zorContext *, void *res, const void *a, const void *b) {                  \
    return truth(res, I32(a) op I32(b));                                                          \
  }                                                                                               \
  int16_t eval##Rel##F(zorContext *, void *res, const void *a, const void *b) {                  \
    return cmpFloat(res, F32(a), F32(b), [](int c) { return c op 0; });                           \
  }                                                                                               \
  int16_t eval##Rel##D(zorContext *, void *res, const void *a, const void *b) {                  \
    return cmpFloat(res, F64(a), F64(b), [](int c) { return c op 0; });                           \
  }                                                                                               \
  int16_t eval##Rel##C(zorContext *, void *res, const void *a, const void *b) {                  \
    return truth(res, cyCompare(CY(a), CY(b)) op 0);                                              \
  }                                                                                               \
  int16_t eval##Rel##Str(zorContext *, void *res, const void *a, const void *b) {                \
    return truth(res, compareBStrText(STR(a), STR(b)) op 0);                                      \
  }                                                                                               \
  int16_t eval##Rel##StrBin(zorContext *, void *res, const void *a, const void *b) {             \
    return truth(res, compareBStrBinary(STR(a), STR(b)) op 0);                                    \
  }
ZOR_DEFINE_COMPARE(Ne, !=)
ZOR_DEFINE_COMPARE(Eq, ==)
ZOR_DEFINE_COMPARE(Lt, <)
ZOR_DEFINE_COMPARE(Le, <=)
ZOR_DEFINE_COMPARE(Gt, >)
ZOR_DEFINE_COMPARE(Ge, >=)
#undef ZOR_DEFINE_COMPARE

// ---- the records -------------------------------------------------------------

namespace {

// Fills the place of a type in which the operator does not compute. operatorEntry still returns a
// valid pointer to it, so callers must tell it by ZOR_RESULT_NONE, not by null.
constexpr zorOpEntry NO = {ZOR_RESULT_NONE, 0, {nullptr}, 0};
// type is the type of the result and may differ from the place in the table: a comparison of
// Doubles sits at Double but gives Integer.
constexpr zorOpEntry bin(int16_t type, uint16_t opcode, zorBinaryEval f, uint8_t flag = 0) {
  return {type, opcode, {.binary = f}, flag};
}
// The function goes into the union's unary member. The record holds no mark of this, so a caller
// must know from the operator whether to call eval.unary or eval.binary.
constexpr zorOpEntry un(int16_t type, uint16_t opcode, zorUnaryEval f) {
  return {type, opcode, {.unary = f}, 0};
}
// Variant records have an opcode but no evaluator, so eval must be tested for null before a call
// through it.
constexpr zorOpEntry var(uint16_t opcode, uint8_t flag = 0) {
  return {VT_VAR, opcode, {nullptr}, flag};
}

// Entries by computation type: Null, Integer, Long, Single, Double, Currency,
// Date, String, object, 10, 11, Variant.
zorOpEntry addEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_ADD_I, evalAddI), bin(VT_I4, ZOR_OP_ADD_L, evalAddL),
    bin(VT_R4, ZOR_OP_ADD_F, evalAddF), bin(VT_R8, ZOR_OP_ADD_D, evalAddD),
    bin(VT_CY, ZOR_OP_ADD_C, evalAddC), bin(VT_DATE, ZOR_OP_ADD_D, evalAddD),
    bin(VT_STR, ZOR_OP_STRCAT_W, evalStrcatW, ZOR_ENTRY_TEMP), NO, NO, NO,
    var(ZOR_OP_ADD_V, ZOR_ENTRY_TEMP)};
// The same records as addEntries in a separate array; a change to one must be repeated in the
// other for addition and + to stay alike.
zorOpEntry plusEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_ADD_I, evalAddI), bin(VT_I4, ZOR_OP_ADD_L, evalAddL),
    bin(VT_R4, ZOR_OP_ADD_F, evalAddF), bin(VT_R8, ZOR_OP_ADD_D, evalAddD),
    bin(VT_CY, ZOR_OP_ADD_C, evalAddC), bin(VT_DATE, ZOR_OP_ADD_D, evalAddD),
    bin(VT_STR, ZOR_OP_STRCAT_W, evalStrcatW, ZOR_ENTRY_TEMP), NO, NO, NO,
    var(ZOR_OP_ADD_V, ZOR_ENTRY_TEMP)};
// The String place is NO because selectSub does not return String. Date - Date is computed as
// Double and keeps the type Date.
zorOpEntry subEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_SUB_I, evalSubI), bin(VT_I4, ZOR_OP_SUB_L, evalSubL),
    bin(VT_R4, ZOR_OP_SUB_F, evalSubF), bin(VT_R8, ZOR_OP_SUB_D, evalSubD),
    bin(VT_CY, ZOR_OP_SUB_C, evalSubC), bin(VT_DATE, ZOR_OP_SUB_D, evalSubD), NO, NO, NO, NO,
    var(ZOR_OP_SUB_V)};
zorOpEntry negEntries[ZOR_OP_ENTRIES] = {
    NO, un(VT_I2, ZOR_OP_MINUS_I, evalMinusI), un(VT_I4, ZOR_OP_MINUS_L, evalMinusL),
    un(VT_R4, ZOR_OP_MINUS_F, evalMinusF), un(VT_R8, ZOR_OP_MINUS_D, evalMinusD),
    un(VT_CY, ZOR_OP_MINUS_C, evalMinusC), un(VT_DATE, ZOR_OP_MINUS_D, evalMinusD), NO, NO, NO,
    NO, var(ZOR_OP_NEG_V)};
zorOpEntry mulEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_MUL_I, evalMulI), bin(VT_I4, ZOR_OP_MUL_L, evalMulL),
    bin(VT_R4, ZOR_OP_MUL_F, evalMulF), bin(VT_R8, ZOR_OP_MUL_D, evalMulD),
    bin(VT_CY, ZOR_OP_MUL_C, evalMulC), bin(VT_DATE, ZOR_OP_MUL_D, evalMulD), NO, NO, NO, NO,
    var(ZOR_OP_MUL_V)};
// The filled places are the types selectDiv can return. Integers have no record of their own here:
// 7 / 2 runs through evalDivF and gives 3.5.
zorOpEntry divEntries[ZOR_OP_ENTRIES] = {
    NO, NO, NO, bin(VT_R4, ZOR_OP_DIV_F, evalDivF), bin(VT_R8, ZOR_OP_DIV_D, evalDivD),
    NO, NO, NO, NO, NO, NO, var(ZOR_OP_DIV_V)};
zorOpEntry idivEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_DIV_I, evalDivI), bin(VT_I4, ZOR_OP_DIV_L, evalDivL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_IDIV_V)};
zorOpEntry powEntries[ZOR_OP_ENTRIES] = {
    NO, NO, NO, NO, bin(VT_R8, ZOR_OP_POW_D, evalPowD), NO, NO, NO, NO, NO, NO,
    var(ZOR_OP_POW_V)};
zorOpEntry modEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_MOD_I, evalModI), bin(VT_I4, ZOR_OP_MOD_L, evalModL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_MOD_V)};
// Numbers have no record because selectConcat asks for String whatever their type. Both records
// carry ZOR_ENTRY_TEMP, like the String and Variant records of addition.
zorOpEntry catEntries[ZOR_OP_ENTRIES] = {
    NO, NO, NO, NO, NO, NO, NO, bin(VT_STR, ZOR_OP_STRCAT_W, evalStrcatW, ZOR_ENTRY_TEMP), NO,
    NO, NO, var(ZOR_OP_CAT_V, ZOR_ENTRY_TEMP)};

// The String place starts with the text form, and setOptionCompare later rewrites that record, so
// these tables cannot be const. Date borrows the opcode and evaluator of Double.
#define ZOR_COMPARE_ENTRIES(name, Rel, REL)                                                      \
  zorOpEntry name[ZOR_OP_ENTRIES] = {                                                            \
      NO,                                                                                        \
      bin(VT_I2, ZOR_OP_##REL##_I, eval##Rel##I),                                                \
      bin(VT_I2, ZOR_OP_##REL##_L, eval##Rel##L),                                                \
      bin(VT_I2, ZOR_OP_##REL##_F, eval##Rel##F),                                                \
      bin(VT_I2, ZOR_OP_##REL##_D, eval##Rel##D),                                                \
      bin(VT_I2, ZOR_OP_##REL##_C, eval##Rel##C),                                                \
      bin(VT_I2, ZOR_OP_##REL##_D, eval##Rel##D),                                                \
      bin(VT_I2, ZOR_OP_##REL##_STR, eval##Rel##Str),                                            \
      NO, NO, NO,                                                                                \
      var(ZOR_OP_##REL##_V)};
ZOR_COMPARE_ENTRIES(neEntries, Ne, NE)
ZOR_COMPARE_ENTRIES(eqEntries, Eq, EQ)
ZOR_COMPARE_ENTRIES(ltEntries, Lt, LT)
ZOR_COMPARE_ENTRIES(leEntries, Le, LE)
ZOR_COMPARE_ENTRIES(gtEntries, Gt, GT)
ZOR_COMPARE_ENTRIES(geEntries, Ge, GE)
#undef ZOR_COMPARE_ENTRIES

zorOpEntry notEntries[ZOR_OP_ENTRIES] = {
    NO, un(VT_I2, ZOR_OP_NOT_I, evalNotI), un(VT_I4, ZOR_OP_NOT_L, evalNotL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_NOT_V)};
// The Long record also serves a pair with one Null operand, which reaches evalAndL as a null
// address. The OR and IMP tables work the same way.
zorOpEntry andEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_AND_I, evalAndI), bin(VT_I4, ZOR_OP_AND_L, evalAndL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_AND_V)};
zorOpEntry orEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_OR_I, evalOrI), bin(VT_I4, ZOR_OP_OR_L, evalOrL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_OR_V)};
zorOpEntry xorEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_XOR_I, evalXorI), bin(VT_I4, ZOR_OP_XOR_L, evalXorL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_XOR_V)};
zorOpEntry impEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_IMP_I, evalImpI), bin(VT_I4, ZOR_OP_IMP_L, evalImpL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_IMP_V)};
zorOpEntry eqvEntries[ZOR_OP_ENTRIES] = {
    NO, bin(VT_I2, ZOR_OP_EQV_I, evalEqvI), bin(VT_I4, ZOR_OP_EQV_L, evalEqvL),
    NO, NO, NO, NO, NO, NO, NO, NO, var(ZOR_OP_EQV_V)};

}  // namespace

// An operator ties a selector to a table: the selector returns a computation type, operatorEntry
// turns it into a record, and the record supplies opcode and evaluator. A selector and its table
// must be changed together, or a selected type meets a NO record.
zorOperator zorOpAddition = {"addition", ".+", ".REV+", selectAdd, addEntries};
// Selector and opcodes match those of addition, but the description differs, so findOperator tells
// the two apart.
zorOperator zorOpPlus = {"+", ".+", ".REV+", selectAdd, plusEntries};
zorOperator zorOpSubtraction = {"subtraction", ".-", ".REV-", selectSub, subEntries};
zorOperator zorOpNegation = {"negation", ".-", nullptr, selectNeg, negEntries};
zorOperator zorOpMultiplication = {"multiplication", ".*", ".REV*", selectMul, mulEntries};
zorOperator zorOpDivision = {"division", "./", ".REV/", selectDiv, divEntries};
zorOperator zorOpIntDivision = {"integer division", ".\\", ".REV\\", selectIntOp, idivEntries};
zorOperator zorOpPower = {"exponentiation", ".^", ".REV^", selectPow, powEntries};
zorOperator zorOpMod = {"MOD", ".MOD", ".REVMOD", selectIntOp, modEntries};
zorOperator zorOpConcat = {"concatenation", ".&", ".REV&", selectConcat, catEntries};
zorOperator zorOpNe = {"<>", ".<>", ".REV<>", selectCompare, neEntries};
zorOperator zorOpEq = {"=", ".EQ", ".REVEQ", selectCompare, eqEntries};
zorOperator zorOpLt = {"<", ".<", ".REV<", selectCompare, ltEntries};
zorOperator zorOpLe = {"<=", ".<=", ".REV<=", selectCompare, leEntries};
zorOperator zorOpGt = {">", ".>", ".REV>", selectCompare, gtEntries};
zorOperator zorOpGe = {">=", ".>=", ".REV>=", selectCompare, geEntries};
zorOperator zorOpNot = {"NOT", ".NOT", ".REVNOT", selectNot, notEntries};
zorOperator zorOpAnd = {"AND", ".AND", ".REVAND", selectLogic, andEntries};
zorOperator zorOpOr = {"OR", ".OR", ".REVOR", selectLogic, orEntries};
// Uses selectIntOp rather than selectLogic: no known value can settle an XOR with Null, so one
// Null operand makes the whole result Null. EQV follows the same rule.
zorOperator zorOpXor = {"XOR", ".XOR", ".REVXOR", selectIntOp, xorEntries};
zorOperator zorOpImp = {"IMP", ".IMP", ".REVIMP", selectLogic, impEntries};
zorOperator zorOpEqv = {"EQV", ".EQV", ".REVEQV", selectIntOp, eqvEntries};

// s is a selector result and counts from 1: String, 8, gives entries[7]. Empty, 0, has no place
// and gives null, as does a value above ZOR_OP_ENTRIES.
const zorOpEntry *operatorEntry(const zorOperator *op, uint16_t s) {
  if (!op || !op->entries || s < 1 || s > ZOR_OP_ENTRIES) return nullptr;
  return &op->entries[s - 1];
}

// The match is exact and case-sensitive, so "MOD" is found and "mod" is not. A new operator must
// be added to this list to be found. The pointer leads to the shared record, not to a copy.
zorOperator *findOperator(const char *description) {
  static zorOperator *const all[] = {
      &zorOpAddition, &zorOpPlus, &zorOpSubtraction, &zorOpNegation, &zorOpMultiplication,
      &zorOpDivision, &zorOpIntDivision, &zorOpPower, &zorOpMod, &zorOpConcat, &zorOpNe,
      &zorOpEq, &zorOpLt, &zorOpLe, &zorOpGt, &zorOpGe, &zorOpNot, &zorOpAnd, &zorOpOr,
      &zorOpXor, &zorOpImp, &zorOpEqv};
  if (!description) return nullptr;
  for (zorOperator *op : all)
    if (strcmp(op->description, description) == 0) return op;
  return nullptr;
}

// ---- Option Compare ------------------------------------------------------------

namespace {
// Holds both String forms of one comparison side by side, so that opcode and evaluator can be
// switched as a pair.
struct zorStringCompareForms {
  zorOperator *op;
  uint16_t textOpcode, binaryOpcode;
  zorBinaryEval textEval, binaryEval;
};
// Covers the six operators whose tables come from ZOR_COMPARE_ENTRIES; one left out would keep its
// text form after a switch to binary.
const zorStringCompareForms compareForms[] = {
    {&zorOpNe, ZOR_OP_NE_STR, ZOR_OP_NE_STR_BIN, evalNeStr, evalNeStrBin},
    {&zorOpEq, ZOR_OP_EQ_STR, ZOR_OP_EQ_STR_BIN, evalEqStr, evalEqStrBin},
    {&zorOpLt, ZOR_OP_LT_STR, ZOR_OP_LT_STR_BIN, evalLtStr, evalLtStrBin},
    {&zorOpLe, ZOR_OP_LE_STR, ZOR_OP_LE_STR_BIN, evalLeStr, evalLeStrBin},
    {&zorOpGt, ZOR_OP_GT_STR, ZOR_OP_GT_STR_BIN, evalGtStr, evalGtStrBin},
    {&zorOpGe, ZOR_OP_GE_STR, ZOR_OP_GE_STR_BIN, evalGeStr, evalGeStrBin},
};
int compareMode = ZOR_COMPARE_TEXT;  // the records start with the text forms
}  // namespace

// Rewrites the String record of the six comparisons in place, so an entry pointer obtained earlier
// from operatorEntry shows the new form too. An unknown mode is dropped without a report and
// leaves the records and compareMode as they were. Type and flag need no change, as both forms
// give Integer.
void setOptionCompare(int mode) {
  if (mode != ZOR_COMPARE_BINARY && mode != ZOR_COMPARE_TEXT) return;
  bool binary = mode == ZOR_COMPARE_BINARY;
  for (const zorStringCompareForms &f : compareForms) {
    zorOpEntry &e = f.op->entries[VT_STR - 1];
    // Opcode and evaluator must name the same form, or a comparison evaluated through the record
    // could differ from one carried out by its opcode.
    e.opcode = binary ? f.binaryOpcode : f.textOpcode;
    e.eval.binary = binary ? f.binaryEval : f.textEval;
  }
  compareMode = mode;
}

// Gives the last mode that setOptionCompare accepted, hence text until a first switch.
int optionCompare() { return compareMode; }
