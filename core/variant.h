// Variants inside the engine: life cycle, change of type and the
// application of operator and conversion records to Variants.
#pragma once
#include "zor_variant.h"
#include "operators.h"

// Releases the variant's String or object and zeroes its first 8 bytes.
// Returns the error reported by an object release, else 0.
int16_t clearVariant(zorContext *ctx, zorVariant *v);
// dst = a copy of src (String duplicated, object referenced); nothing when
// both are the same variant.
int16_t copyVariant(zorContext *ctx, zorVariant *dst, const zorVariant *src);
// Converts src to the VARTYPE target into dst (dst may be src). flags is
// ignored. 0, 13 (no conversion, or to Empty or an array type), 94 (from
// Null) or the evaluator's error; dst then holds the target vt.
int16_t changeVariantType(zorContext *ctx, zorVariant *dst, zorVariant *src, uint16_t flags,
                          uint16_t target);

// result = left op right. result is cleared first. 0, 63106 (operand types
// not accepted), 6, 11, 14, ... On any error the result is Empty.
int16_t applyBinaryOperator(zorContext *ctx, const zorOperator *op, zorVariant *result,
                            zorVariant *left, zorVariant *right);
// result = op operand, for unary operators and conversion records. result
// must be Empty or own nothing.
int16_t applyUnaryOperator(zorContext *ctx, const zorOperator *op, zorVariant *result,
                           zorVariant *operand);

// The payload address of a variant, following VT_BYREF.
const void *variantPayload(const zorVariant *v);
// vt without the VT_BYREF bit.
inline uint16_t variantBaseType(const zorVariant *v) { return v->vt & 0xBFFF; }

// Object reference counting through the object's class. Until the class
// layer installs its hooks, objects in variants are not reference-counted.
// Each hook returns 0 or the error the class reported.
struct zorObjectRefHooks {
  int16_t (*addRef)(zorContext *ctx, uint16_t classId, void *object);
  int16_t (*decRef)(zorContext *ctx, uint16_t classId, void *object);
};
void setObjectRefHooks(const zorObjectRefHooks *hooks);

// Runs f under the evaluator guard: floating-point exceptions masked and the
// status cleared around it, with 64-bit precision and round-to-nearest (so
// Currency keeps 19 digits); the caller's control word is restored after.
uint16_t fpuEnterGuard();             // returns the saved control word
void fpuLeaveGuard(uint16_t saved);
template <class F> int16_t runGuarded(F &&f) {
  uint16_t saved = fpuEnterGuard();
  int16_t r = f();
  fpuLeaveGuard(saved);
  return r;
}
