// Variants: life cycle, change of type, operator application and the
// exported variant calls.
#include "variant.h"
#include <string.h>
#include "bstr.h"
#include "conversions.h"
#include "datatype.h"
#include "errors.h"
#include "instance.h"
#include "process.h"

namespace {

constexpr uint16_t VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_STR = 8, VT_OBJ = 9, VT_VAR = 12;
constexpr uint16_t VT_BYREF = ZOR_VAR_BYREF;

zorObjectRefHooks refHooks = {nullptr, nullptr};

int16_t addRef(zorContext *ctx, uint16_t classId, void *obj) {
  return obj && refHooks.addRef ? refHooks.addRef(ctx, classId, obj) : 0;
}
int16_t decRef(zorContext *ctx, uint16_t classId, void *obj) {
  return obj && refHooks.decRef ? refHooks.decRef(ctx, classId, obj) : 0;
}

// A VT_BYREF Variant points at another variant: operate on that one.
zorVariant *throughVariantRef(zorVariant *v) {
  while (v && v->vt == (VT_BYREF | VT_VAR) && v->byref) v = (zorVariant *)v->byref;
  return v;
}

}  // namespace

void setObjectRefHooks(const zorObjectRefHooks *hooks) {
  refHooks = hooks ? *hooks : zorObjectRefHooks{nullptr, nullptr};
}

const void *variantPayload(const zorVariant *v) {
  return (v->vt & VT_BYREF) ? v->byref : (const void *)v->raw;
}

// ---- the evaluator guard -------------------------------------------------------

// Exceptions masked, 53-bit precision (IEEE double results on every thread,
// whatever precision the thread was started with), round to nearest. The
// evaluators check their results explicitly; Currency is exact integer
// arithmetic and needs no extended precision.
uint16_t fpuEnterGuard() {
  uint16_t saved;
  uint16_t guard = 0x027F;
  __asm__ __volatile__("fnstcw %0" : "=m"(saved));
  __asm__ __volatile__("fnclex");
  __asm__ __volatile__("fldcw %0" : : "m"(guard));
  return saved;
}

void fpuLeaveGuard(uint16_t saved) {
  __asm__ __volatile__("fnclex");
  __asm__ __volatile__("fldcw %0" : : "m"(saved));
}

// ---- life cycle -----------------------------------------------------------------

int16_t clearVariant(zorContext *ctx, zorVariant *v) {
  if (!v) return 0;
  int16_t st = 0;
  if (v->vt == VT_STR) ZorFreeString(v->strVal);
  else if (v->vt == VT_OBJ) st = decRef(ctx, v->classId, v->objVal);
  // The whole variant is zeroed: an all-zero variant is Empty and keeps no
  // stale pointer.
  memset(v, 0, sizeof *v);
  return st;
}

int16_t copyVariant(zorContext *ctx, zorVariant *dst, const zorVariant *src) {
  if (!dst || !src || dst == src) return 0;
  zorVariant copy;
  memcpy(&copy, src, sizeof copy);  // src may be owned by dst's old value
  int16_t st = 0;
  if (copy.vt == VT_STR && copy.strVal) {
    copy.strVal = dupBStr(src->strVal);
    if (!copy.strVal) {
      clearVariant(ctx, dst);
      return ZOR_ERR_OUT_OF_MEMORY;
    }
  } else if (copy.vt == VT_OBJ) {
    st = addRef(ctx, copy.classId, copy.objVal);
  }
  int16_t cst = clearVariant(ctx, dst);
  memcpy(dst, &copy, sizeof copy);
  return st ? st : cst;
}

// ---- change of type ----------------------------------------------------------

namespace {
// Bytes of a value of a variant type held by reference.
size_t valueSize(uint16_t vt) {
  switch (vt) {
    case 2: return 2;
    case 3: case 4: return 4;
    case VT_STR: case VT_OBJ: return sizeof(void *);
    default: return 8;
  }
}
}  // namespace

int16_t changeVariantType(zorContext *ctx, zorVariant *dst, zorVariant *src, uint16_t,
                          uint16_t target) {
  if (!dst || !src) return ZOR_ERR_ILLEGAL_CALL;
  if (target & VT_BYREF) return ZOR_ERR_TYPE_MISMATCH;
  zorVariant *from = throughVariantRef(src);
  bool separate = dst != from;
  if (separate) {
    int16_t st = copyVariant(ctx, dst, from);
    if (st == ZOR_ERR_OUT_OF_MEMORY) return st;
  }
  if (target == dst->vt) return 0;
  if (target == VT_EMPTY) {
    if (separate) clearVariant(ctx, dst);
    return ZOR_ERR_TYPE_MISMATCH;
  }
  if (target == VT_NULL) {
    clearVariant(ctx, dst);
    dst->vt = VT_NULL;
    return 0;
  }
  uint16_t source = dst->vt & ~VT_BYREF;
  if (source == VT_EMPTY) {
    memset(dst->raw, 0, sizeof dst->raw);
    if (target == VT_STR) {
      dst->vt = VT_STR;  // an empty String
      return 0;
    }
    dst->vt = VT_I2;
    if (target == VT_I2) return 0;
    source = VT_I2;
  }
  if (source == VT_NULL) return ZOR_ERR_INVALID_USE_OF_NULL;

  if (source == target) {
    // A by-reference value of the target type: the result is the value itself.
    zorVariant value = {};
    value.vt = target;
    value.classId = dst->classId;
    if (dst->byref) memcpy(value.raw, dst->byref, valueSize(target));
    return copyVariant(ctx, dst, &value);
  }

  const zorConversion *cvt = conversionForTarget(target);
  const zorOpEntry *e = cvt ? operatorEntry(cvt, source) : nullptr;
  if (!e || e->resultType == ZOR_RESULT_NONE || !e->eval.unary) {
    if (separate) clearVariant(ctx, dst);
    return ZOR_ERR_TYPE_MISMATCH;
  }
  const void *payload = variantPayload(dst);
  if (!payload) {  // a by-reference variant without its value
    if (separate) clearVariant(ctx, dst);
    return ZOR_ERR_TYPE_MISMATCH;
  }
  zorVariant tmp = {};
  tmp.vt = target;
  int16_t st = runGuarded([&] { return e->eval.unary(ctx, tmp.raw, payload); });
  clearVariant(ctx, dst);
  memcpy(dst, &tmp, sizeof tmp);
  return st;
}

// ---- operator application ----------------------------------------------------

namespace {

// Converts an operand to the computation type s into tmp; returns the operand
// to use. A failure becomes 6 when the conversion met an infinite or NaN
// value, else 63106.
zorVariant *operandFor(zorContext *ctx, zorVariant *v, zorVariant *tmp, uint16_t s,
                       int16_t *status) {
  uint16_t vt = v->vt & ~VT_BYREF;
  if (vt == s || vt == VT_NULL) return v;
  int16_t st = changeVariantType(ctx, tmp, v, 0, s);
  if (st) *status = st == ZOR_ERR_QNAN_OVERFLOW ? ZOR_ERR_OVERFLOW : ZOR_ERR_INVALID_ARGUMENTS;
  return tmp;
}

const void *payloadOrNull(const zorVariant *v) {
  return (v->vt & ~VT_BYREF) == VT_NULL ? nullptr : variantPayload(v);
}

int16_t finish(zorContext *ctx, zorVariant *result, int16_t st) {
  if (st == ZOR_ERR_QNAN_OVERFLOW) st = ZOR_ERR_OVERFLOW;
  if (st) clearVariant(ctx, result);
  return st;
}

int16_t binaryInto(zorContext *, const zorOperator *, zorVariant *, zorVariant *, zorVariant *);
int16_t unaryInto(zorContext *, const zorOperator *, zorVariant *, zorVariant *);

}  // namespace

int16_t applyBinaryOperator(zorContext *ctx, const zorOperator *op, zorVariant *result,
                            zorVariant *left, zorVariant *right) {
  if (!op || !result || !left || !right) return ZOR_ERR_ILLEGAL_CALL;
  // Computed into a local variant so that the result may be an operand too.
  zorVariant out = {};
  int16_t st = binaryInto(ctx, op, &out, left, right);
  clearVariant(ctx, result);
  memcpy(result, &out, sizeof out);
  return st;
}

namespace {
int16_t binaryInto(zorContext *ctx, const zorOperator *op, zorVariant *result, zorVariant *left,
                   zorVariant *right) {
  left = throughVariantRef(left);
  right = throughVariantRef(right);
  uint16_t s = op->selector(ctx, left->vt & ~VT_BYREF, right->vt & ~VT_BYREF);
  if (s == ZOR_SEL_NONE) return ZOR_ERR_INVALID_ARGUMENTS;
  if (s == ZOR_SEL_NULL) {
    result->vt = VT_NULL;
    return 0;
  }
  int16_t st = 0;
  for (bool retried = false;; retried = true) {
    const zorOpEntry *e = operatorEntry(op, s);
    if (!e || e->resultType == ZOR_RESULT_NONE || !e->eval.binary) {
      // After an overflow, a wider type the operator lacks keeps the Overflow.
      return finish(ctx, result, retried ? st : ZOR_ERR_INVALID_ARGUMENTS);
    }
    zorVariant lt = {}, rt = {};
    st = 0;
    zorVariant *l = operandFor(ctx, left, &lt, s, &st);
    zorVariant *r = st ? right : operandFor(ctx, right, &rt, s, &st);
    if (!st) {
      result->vt = (uint16_t)e->resultType;
      const void *lp = payloadOrNull(l), *rp = payloadOrNull(r);
      st = runGuarded([&] { return e->eval.binary(ctx, result->raw, lp, rp); });
    }
    clearVariant(ctx, &lt);
    clearVariant(ctx, &rt);
    if (st == ZOR_EVAL_NULL) {
      clearVariant(ctx, result);
      result->vt = VT_NULL;
      return 0;
    }
    if (st == ZOR_ERR_OVERFLOW) {
      uint16_t w = widerNumericType(s);
      if (w != 0xFFFF) {
        clearVariant(ctx, result);
        s = w;
        continue;
      }
    }
    return finish(ctx, result, st);
  }
}
}  // namespace

int16_t applyUnaryOperator(zorContext *ctx, const zorOperator *op, zorVariant *result,
                           zorVariant *operand) {
  if (!op || !result || !operand) return ZOR_ERR_ILLEGAL_CALL;
  zorVariant out = {};
  int16_t st = unaryInto(ctx, op, &out, operand);
  // The result owns nothing, unless it is the operand itself.
  if (result == operand) clearVariant(ctx, result);
  memcpy(result, &out, sizeof out);
  return st;
}

namespace {
int16_t unaryInto(zorContext *ctx, const zorOperator *op, zorVariant *result, zorVariant *operand) {
  operand = throughVariantRef(operand);
  uint16_t s = op->selector(ctx, operand->vt & ~VT_BYREF, 0);
  if (s == ZOR_SEL_NONE) return ZOR_ERR_INVALID_ARGUMENTS;
  if (s == ZOR_SEL_NULL) {
    memset(result, 0, sizeof *result);
    result->vt = VT_NULL;
    return 0;
  }
  int16_t st = 0;
  for (bool retried = false;; retried = true) {
    const zorOpEntry *e = operatorEntry(op, s);
    if (!e || e->resultType == ZOR_RESULT_NONE)
      return finish(ctx, result, retried ? st : ZOR_ERR_INVALID_ARGUMENTS);
    zorVariant tmp = {};
    st = 0;
    zorVariant *v = operandFor(ctx, operand, &tmp, s, &st);
    if (!st) {
      memset(result, 0, sizeof *result);
      if (e->eval.unary) {
        result->vt = (uint16_t)e->resultType;
        const void *p = variantPayload(v);
        st = runGuarded([&] { return e->eval.unary(ctx, result->raw, p); });
      } else if (e->resultType == VT_VAR) {
        st = copyVariant(ctx, result, v);  // to Variant: the value as it is
      } else {
        st = changeVariantType(ctx, result, v, 0, (uint16_t)e->resultType);
        if (st == ZOR_ERR_TYPE_MISMATCH) st = ZOR_ERR_INVALID_ARGUMENTS;
      }
    }
    clearVariant(ctx, &tmp);
    if (st == ZOR_ERR_OVERFLOW) {
      uint16_t w = widerNumericType(s);
      if (w != 0xFFFF) {
        clearVariant(ctx, result);
        s = w;
        continue;
      }
    }
    return finish(ctx, result, st);
  }
}
}  // namespace

// ---- exports ---------------------------------------------------------------------

namespace {

// The context an exported call works in: the instance's own. A pointer that
// is not a live instance gives none (the conversions need no context).
zorContext *contextOf(zorInstance *instance) {
  return instance && zorIsLiveInstance(instance) ? instance->getContext() : nullptr;
}

}  // namespace

ZOR_API(zorVariant *) ZorVariantInit(zorVariant *v) {
  if (v) {
    v->vt = 0;
    v->reserved1 = v->reserved2 = v->classId = 0;
  }
  return v;
}

ZOR_API(zorStatus) ZorVariantClearEx(zorInstance *instance, zorVariant *v) {
  if (!v) return ZOR_ERR_ILLEGAL_CALL;
  return clearVariant(contextOf(instance), v);
}

ZOR_API(zorStatus) ZorVariantClear(zorVariant *v) { return ZorVariantClearEx(zorCurrentInstance, v); }

ZOR_API(zorStatus) ZorVariantCopyEx(zorInstance *instance, zorVariant *dst, const zorVariant *src) {
  if (!dst || !src) return ZOR_ERR_ILLEGAL_CALL;
  return copyVariant(contextOf(instance), dst, src);
}

ZOR_API(zorStatus) ZorVariantCopy(zorVariant *dst, const zorVariant *src) {
  return ZorVariantCopyEx(zorCurrentInstance, dst, src);
}

ZOR_API(zorStatus) ZorVariantChangeTypeEx(zorInstance *instance, zorVariant *dst, zorVariant *src,
                                          uint16_t flags, uint16_t vt) {
  if (!dst || !src) return ZOR_ERR_ILLEGAL_CALL;
  return changeVariantType(contextOf(instance), dst, src, flags, vt);
}

ZOR_API(zorStatus) ZorVariantChangeType(zorVariant *dst, zorVariant *src, uint16_t flags, uint16_t vt) {
  return ZorVariantChangeTypeEx(zorCurrentInstance, dst, src, flags, vt);
}
