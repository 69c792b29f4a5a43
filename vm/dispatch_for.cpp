// FOR_ENTER / FOR_NEXT for Integer, Long, Single, Double and Currency
// control variables. The entry skips an empty loop (start beyond the limit
// by the strict relation); the step repeats the body while the counter has
// not passed the limit (equality included). A step of 0 counts as positive.
// Single, Double and Currency control variables are read and written under
// the lock their selector names; Integer and Long loops take no lock.
// Variant loops keep step and limit as Variants in their slots, bring the
// three values to one type and step with the operator records.
#include <math.h>
#include <initializer_list>
#include "currency.h"
#include "variant.h"
#include "varfast.h"
#include "dispatch_arith.h"
#include "errors.h"
#include "lock.h"

namespace {

// Holds the control variable's lock (named by its selector) across one
// read-modify-write.
struct VarLock {
  zorThread *held = nullptr;
  VarLock(zorExec &x, uint16_t selector) {
    if (x.thread->lockBySelector((uint8_t)selector)) held = x.thread;
  }
  void release() {
    if (held)
      if (zorLockSet *set = held->runLockSet()) set->releaseExtra();
    held = nullptr;
  }
};

// Per type: the value as held in memory and on the stack, the step, and the
// comparison.
struct IntT {
  typedef int16_t V;
  static constexpr bool kLocked = false;
  static V pop(zorExec &x) { return popInt(x); }
  static V load(const uint8_t *p) { return (V)zorReadU16(p); }
  static void store(uint8_t *p, V v) { zorWriteU16(p, (uint16_t)v); }
  static bool finite(V) { return true; }
  static bool negative(V s) { return s < 0; }
  static int cmp(V a, V b) { return a < b ? -1 : a > b; }
  static bool add(V *a, V b) {
    int32_t r = (int32_t)*a + b;
    if (r < INT16_MIN || r > INT16_MAX) return false;
    *a = (V)r;
    return true;
  }
};
struct LongT {
  typedef int32_t V;
  static constexpr bool kLocked = false;
  static V pop(zorExec &x) { return (V)pop32(x); }
  static V load(const uint8_t *p) { return (V)zorReadU32(p); }
  static void store(uint8_t *p, V v) { zorWriteU32(p, (uint32_t)v); }
  static bool finite(V) { return true; }
  static bool negative(V s) { return s < 0; }
  static int cmp(V a, V b) { return a < b ? -1 : a > b; }
  static bool add(V *a, V b) {
    int64_t r = (int64_t)*a + b;
    if (r < INT32_MIN || r > INT32_MAX) return false;
    *a = (V)r;
    return true;
  }
};
// Single and Double differ only in width: an infinity from finite operands
// is an overflow.
template <class F, class Bits, Bits (*popBits)(zorExec &)> struct FloatT {
  typedef F V;
  static constexpr bool kLocked = true;
  static V pop(zorExec &x) {
    Bits b = popBits(x);
    V v;
    memcpy(&v, &b, sizeof v);
    return v;
  }
  static V load(const uint8_t *p) {
    V v;
    memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(uint8_t *p, V v) { memcpy(p, &v, sizeof v); }
  static bool finite(V v) { return isfinite(v); }
  static bool negative(V s) { return s < 0; }
  static int cmp(V a, V b) { return a < b ? -1 : a > b; }
  static bool add(V *a, V b) {
    V r = *a + b;
    if (isinf(r) && isfinite(*a) && isfinite(b)) return false;
    *a = r;
    return true;
  }
};
using SingleT = FloatT<float, uint32_t, pop32>;
using DoubleT = FloatT<double, uint64_t, pop64>;
struct CurrencyT {
  typedef zorCurrency V;
  static constexpr bool kLocked = true;
  static V pop(zorExec &x) { return (V)pop64(x); }
  static V load(const uint8_t *p) { return (V)zorReadU64(p); }
  static void store(uint8_t *p, V v) { zorWriteU64(p, (uint64_t)v); }
  static bool finite(V) { return true; }
  static bool negative(V s) { return s < 0; }  // the high dword's sign
  static int cmp(V a, V b) { return cyCompare(a, b); }
  static bool add(V *a, V b) { return cyAdd(a, b) == 0; }
};

template <class T> void opForEnter(zorExec &x) {
  int16_t stepSlot = rdS(x), limitSlot = rdS(x);
  uint16_t selector = rdW(x);
  int16_t d = rdS(x);
  typename T::V step = T::pop(x), limit = T::pop(x), start = T::pop(x);
  if (!T::finite(step) || !T::finite(limit) || !T::finite(start)) {
    zorRaise(x.thread, ZOR_ERR_OVERFLOW);
    return;
  }
  uint8_t *v = popPtr(x);
  uint8_t *p = popPtr(x);
  if (!v || !p) {
    zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  zorWriteU32(p, (uint32_t)(uintptr_t)v);
  if (T::kLocked) {
    VarLock lk(x, selector);
    T::store(v, start);
    lk.release();
  } else {
    T::store(v, start);
  }
  T::store(x.fp + stepSlot, step);
  T::store(x.fp + limitSlot, limit);
  int c = T::cmp(start, limit);
  if (T::negative(step) ? c < 0 : c > 0) x.ip += d;
}

template <class T> void opForNext(zorExec &x) {
  int16_t ptrSlot = rdS(x), stepSlot = rdS(x), limitSlot = rdS(x);
  uint16_t selector = rdW(x);
  int16_t d = rdS(x);
  uint8_t *v = reinterpret_cast<uint8_t *>((uintptr_t)zorReadU32(x.fp + ptrSlot));
  if (!v) return;
  typename T::V step = T::load(x.fp + stepSlot), limit = T::load(x.fp + limitSlot);
  typename T::V counter;
  bool ok;
  if (T::kLocked) {
    VarLock lk(x, selector);
    counter = T::load(v);
    ok = T::add(&counter, step);
    if (ok) T::store(v, counter);
    lk.release();
  } else {
    counter = T::load(v);
    ok = T::add(&counter, step);
    if (ok) T::store(v, counter);
  }
  if (!ok) {
    zorRaise(x.thread, ZOR_ERR_OVERFLOW);
    return;
  }
  int c = T::cmp(counter, limit);
  if (T::negative(step) ? c >= 0 : c <= 0) x.ip += d;
}

// ---- Variant loops ----------------------------------------------------------------

constexpr uint16_t kVtEmpty = 0, kVtNull = 1, kVtInteger = 2, kVtLong = 3, kVtSingle = 4,
                   kVtDouble = 5, kVtCurrency = 6, kVtDate = 7, kVtString = 8;

// Raises a failed conversion or operator: operand types the record does not
// accept and impossible conversions are type mismatches.
void raiseVariantError(zorExec &x, int16_t e) {
  if (e == (int16_t)-2431 || e == (int16_t)-2430) e = ZOR_ERR_TYPE_MISMATCH;
  zorRaise(x.thread, e);
}

// The one type of control, step and limit: Date over Currency over Double
// (also for Strings, and where Single meets Long) over Single over Long over
// Integer.
uint16_t commonForType(const zorVariant *a, const zorVariant *b, const zorVariant *c) {
  bool has[16] = {};
  for (const zorVariant *v : {a, b, c}) has[variantBaseType(v) & 15] = true;
  if (has[kVtDate]) return kVtDate;
  if (has[kVtCurrency]) return kVtCurrency;
  if (has[kVtDouble] || has[kVtString] || (has[kVtSingle] && has[kVtLong])) return kVtDouble;
  if (has[kVtSingle]) return kVtSingle;
  if (has[kVtLong]) return kVtLong;
  return kVtInteger;
}
// A Date loop steps by a Double.
inline uint16_t stepType(uint16_t common) { return common == kVtDate ? kVtDouble : common; }

void convertInPlace(zorExec &x, zorVariant *v, uint16_t want) {
  if (v->vt == want) return;
  if (int16_t e = changeVariantType(x.thread, v, v, 0, want)) raiseVariantError(x, e);
}
// Brings three owned values to one type.
void unifyForVariants(zorExec &x, zorVariant *control, zorVariant *step, zorVariant *limit) {
  uint16_t target = commonForType(control, step, limit);
  convertInPlace(x, control, target);
  convertInPlace(x, step, stepType(target));
  convertInPlace(x, limit, target);
}

bool needsUnify(const zorVariant *control, const zorVariant *step, const zorVariant *limit) {
  return control->vt != step->vt || control->vt != limit->vt;
}

// left op right is True (-1).
bool relationHolds(zorExec &x, const zorOperator *op, zorVariant *left, zorVariant *right) {
  zorVariant r = {};
  if (int16_t e = applyBinaryOperator(x.thread, op, &r, left, right)) raiseVariantError(x, e);
  bool yes = false;
  switch (r.vt) {
  case kVtInteger: case 11: yes = r.iVal == -1; break;
  case kVtLong: yes = r.lVal == -1; break;
  default: break;
  }
  clearVariant(x.thread, &r);
  return yes;
}
bool stepNotNegative(zorExec &x, zorVariant *step) {
  zorVariant zero = {};
  zero.vt = kVtInteger;
  zero.iVal = 0;
  return relationHolds(x, &zorOpGe, step, &zero);
}

// A popped Variant owns nothing (its String or object belongs to a variable
// or a temporary): the copy kept by the loop duplicates or references it.
void keepPopped(zorExec &x, zorVariant *dst) {
  zorVariant v;
  x.thread->popVariant(&v);
  clearVariant(x.thread, dst);
  if (int16_t e = copyVariant(x.thread, dst, &v)) zorRaise(x.thread, e);
}

void opForEnterV(zorExec &x) {
  int16_t stepSlot = rdS(x), limitSlot = rdS(x);
  uint16_t selector = rdW(x);
  int16_t d = rdS(x);
  auto *step = reinterpret_cast<zorVariant *>(x.fp + stepSlot);
  auto *limit = reinterpret_cast<zorVariant *>(x.fp + limitSlot);
  keepPopped(x, step);
  keepPopped(x, limit);
  zorVariant borrowed;  // the start still belongs to its variable or temporary
  x.thread->popVariant(&borrowed);
  uint8_t *v = popPtr(x);
  uint8_t *p = popPtr(x);
  if (!v || !p) {
    zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  uint16_t lt = variantBaseType(limit);
  uint16_t startType = borrowed.vt;
  if (lt == kVtString || lt == kVtNull || needsUnify(&borrowed, step, limit)) {
    uint16_t target = commonForType(&borrowed, step, limit);
    convertInPlace(x, step, stepType(target));
    convertInPlace(x, limit, target);
    startType = target;
  }
  // The start becomes the loop's own value only once it converted.
  zorVariant start = {};
  int16_t e = startType == borrowed.vt ? copyVariant(x.thread, &start, &borrowed)
                                       : changeVariantType(x.thread, &start, &borrowed, 0, startType);
  if (e) {
    clearVariant(x.thread, &start);
    raiseVariantError(x, e);
    return;
  }
  zorWriteU32(p, (uint32_t)(uintptr_t)v);
  auto *control = reinterpret_cast<zorVariant *>(v);
  VarLock lk(x, selector);
  clearVariant(x.thread, control);
  *control = start;  // moved: the control variable owns it now
  bool up = stepNotNegative(x, step);
  bool skip = relationHolds(x, up ? &zorOpLt : &zorOpGt, limit, control);
  lk.release();
  if (skip) x.ip += d;
}

void setQuickZero(zorVariant *v) {
  memset(v, 0, sizeof *v);
  v->vt = kVtInteger;
}

void opForNextV(zorExec &x) {
  int16_t ptrSlot = rdS(x), stepSlot = rdS(x), limitSlot = rdS(x);
  uint16_t selector = rdW(x);
  int16_t d = rdS(x);
  auto *control = reinterpret_cast<zorVariant *>((uintptr_t)zorReadU32(x.fp + ptrSlot));
  if (!control) return;
  auto *step = reinterpret_cast<zorVariant *>(x.fp + stepSlot);
  auto *limit = reinterpret_cast<zorVariant *>(x.fp + limitSlot);
  VarLock lk(x, selector);
  // Control, step and limit of one numeric type step in the quick forms; the
  // control variable changes only when every one of them applies.
  if (!needsUnify(control, step, limit)) {
    zorVariant counter, zero, up, again;
    setQuickZero(&zero);
    if (zorQuickBinary(ZOR_QUICK_ADD, control, step, &counter) && counter.vt == control->vt &&
        zorQuickBinary(ZOR_QUICK_GE, step, &zero, &up) &&
        zorQuickBinary(up.iVal ? ZOR_QUICK_LE : ZOR_QUICK_GE, &counter, limit, &again)) {
      *control = counter;
      lk.release();
      if (again.iVal) x.ip += d;
      return;
    }
  }
  if (variantBaseType(control) != kVtString && needsUnify(control, step, limit))
    unifyForVariants(x, control, step, limit);
  zorVariant counter = {};
  if (int16_t e = applyBinaryOperator(x.thread, &zorOpAddition, &counter, control, step))
    raiseVariantError(x, e);
  // The sum replaces the control variable before any further conversion, so
  // that an error leaves nothing unowned.
  clearVariant(x.thread, control);
  *control = counter;
  if (needsUnify(control, step, limit)) unifyForVariants(x, control, step, limit);
  bool up = stepNotNegative(x, step);
  bool again = relationHolds(x, up ? &zorOpLe : &zorOpGe, control, limit);
  lk.release();
  if (again) x.ip += d;
}

}  // namespace

void zorRegisterForOps(zorOpHandler *t) {
  t[ZOR_OP_FOR_ENTER_I] = opForEnter<IntT>;
  t[ZOR_OP_FOR_ENTER_L] = opForEnter<LongT>;
  t[ZOR_OP_FOR_ENTER_F] = opForEnter<SingleT>;
  t[ZOR_OP_FOR_ENTER_D] = opForEnter<DoubleT>;
  t[ZOR_OP_FOR_ENTER_C] = opForEnter<CurrencyT>;
  t[ZOR_OP_FOR_NEXT_I] = opForNext<IntT>;
  t[ZOR_OP_FOR_NEXT_L] = opForNext<LongT>;
  t[ZOR_OP_FOR_NEXT_F] = opForNext<SingleT>;
  t[ZOR_OP_FOR_NEXT_D] = opForNext<DoubleT>;
  t[ZOR_OP_FOR_NEXT_C] = opForNext<CurrencyT>;
  t[ZOR_OP_FOR_ENTER_V] = opForEnterV;
  t[ZOR_OP_FOR_NEXT_V] = opForNextV;
}
