// Numeric and math builtins.
#include "numeric.h"
#include <math.h>
#include <string.h>
#include "currency.h"
#include "errfn.h"
#include "errors.h"
#include "strings.h"
#include "typeddata.h"
#include "variant.h"

namespace {

// Computes rounding, signs, absolute values, elementary functions, type tests and array bounds,
// for plain C types and for Variants. INT, FIX and ABS of a Variant first take a flat copy through
// valueOf, then switch on the type that remains once a by-reference argument has been read
// through. A String is converted to Double for arithmetic, and the status of a trial conversion
// answers ISNUMERIC and ISDATE for text. Failures go through rtlRaise, after which the handler
// still returns a zero or an emptied result. Nothing is kept between calls.
constexpr int16_t kTrue = -1;
constexpr uint32_t kMissingParam = 0x80020004u;  // DISP_E_PARAMNOTFOUND
// rtlExp refuses arguments from this value up: the natural logarithm of the largest double is
// about 709.7827, so a larger argument would give infinity.
constexpr double kExpLimit = 709.782712893;

// Zeroes the bytes without releasing anything, so a result that still owns a String must be
// cleared by the caller beforehand.
zorVariant *clearResult(zorVariant *result) {
  if (result) memset(result, 0, sizeof *result);
  return result;
}

// The result is emptied before the error is raised, so a failed call leaves no half-built value;
// its address is returned all the same.
zorVariant *raiseInto(zorVariant *result, zorContext *ctx, int16_t error) {
  clearResult(result);
  rtlRaise(ctx, error);
  return result;
}

// A flat copy of the value a Variant argument holds (by-reference payloads
// read through); it borrows any String or object.
zorVariant valueOf(const zorVariant *arg) {
  zorVariant out = {};
  const zorVariant *v = rtlVariantTarget(arg);
  if (!v) return out;
  out = *v;
  out.vt = variantBaseType(v);
  // Here the payload is an address, so each type is read at its own width: taking eight bytes from
  // a by-reference Integer would read past its two.
  if (v->vt & ZOR_VAR_BYREF) {
    const void *p = variantPayload(v);
    switch (out.vt) {
      case ZOR_VAR_INTEGER: out.iVal = *static_cast<const int16_t *>(p); break;
      case ZOR_VAR_LONG: out.lVal = *static_cast<const int32_t *>(p); break;
      case ZOR_VAR_SINGLE: out.fltVal = *static_cast<const float *>(p); break;
      case ZOR_VAR_DOUBLE:
      case ZOR_VAR_DATE: out.dblVal = *static_cast<const double *>(p); break;
      case ZOR_VAR_CURRENCY: out.cyVal = *static_cast<const int64_t *>(p); break;
      // Types held as a pointer need just the pointer copied. The text or object stays shared with
      // the argument, so this copy must not be cleared.
      default: memcpy(out.raw, p, sizeof(void *)); break;
    }
  }
  return out;
}

double roundDown(double x) { return rtlNotFinite(x) ? x : floor(x); }
// Floor from zero up and ceil below it, so -2.5 gives -2 where roundDown gives -3.
double roundToZero(double x) { return rtlNotFinite(x) ? x : (x >= 0 ? floor(x) : ceil(x)); }
float roundDownSingle(float x) { return rtlNotFiniteSingle(x) ? x : floorf(x); }
float roundToZeroSingle(float x) {
  return rtlNotFiniteSingle(x) ? x : (x >= 0 ? floorf(x) : ceilf(x));
}

// INT / FIX of a Variant; `down` selects INT.
zorVariant *roundVariant(zorVariant *result, zorContext *ctx, zorVariant *arg, bool down) {
  // Copied before the result is cleared, because result and argument may be the same Variant.
  zorVariant v = valueOf(arg);
  clearResult(result);
  if (!result) return result;
  switch (v.vt) {
    // Empty counts as zero: the payload is already zeroed, so setting the type is enough to make a
    // Long 0.
    case ZOR_VAR_EMPTY:
      result->vt = ZOR_VAR_LONG;
      return result;
    case ZOR_VAR_NULL:
    case ZOR_VAR_INTEGER:
    case ZOR_VAR_LONG:
      *result = v;
      return result;
    case ZOR_VAR_SINGLE:
      result->vt = ZOR_VAR_SINGLE;
      result->fltVal = down ? roundDownSingle(v.fltVal) : roundToZeroSingle(v.fltVal);
      return result;
    case ZOR_VAR_DOUBLE:
      result->vt = ZOR_VAR_DOUBLE;
      result->dblVal = down ? roundDown(v.dblVal) : roundToZero(v.dblVal);
      return result;
    case ZOR_VAR_CURRENCY: {
      int64_t c = v.cyVal;
      // The magnitude's remainder, without negating the smallest value.
      int64_t r = c >= 0 ? c % ZOR_CY_SCALE : -(c % ZOR_CY_SCALE);
      // With four implied decimals, -1.25 is stored as -12500 and r is 2500. INT subtracts the
      // missing 7500 to reach -20000 (-2); FIX adds 2500 to reach -10000 (-1). A whole amount has
      // r equal to 0 and stays as it is.
      if (c >= 0) {
        c -= r;
      } else if (r) {
        if (down) {
          // Rounding down moves away from zero and could pass the smallest Currency. The test puts
          // the subtraction on the limit's side, so the check itself cannot overflow.
          if (c < ZOR_CY_MIN + (ZOR_CY_SCALE - r)) return raiseInto(result, ctx, ZOR_ERR_OVERFLOW);
          c -= ZOR_CY_SCALE - r;
        } else {
          c += r;
        }
      }
      result->vt = ZOR_VAR_CURRENCY;
      result->cyVal = c;
      return result;
    }
    case ZOR_VAR_DATE:
      // A negative serial counts its time part away from zero (-1.5 is noon of
      // day -1), so the day is the serial taken toward zero, not its floor.
      result->vt = ZOR_VAR_DATE;
      // Adding 0.0 turns a negative zero into a plain one: -0.5 truncates to -0.0, and -0.0 + 0.0
      // is 0.0.
      result->date = rtlNotFinite(v.date) ? v.date : trunc(v.date) + 0.0;
      return result;
    case ZOR_VAR_STRING: {
      zorVariant d = {};
      // The text converts into a separate Variant, so the borrowed String in v is left alone and a
      // failed conversion can be cleared before its status is raised.
      int16_t st = changeVariantType(ctx, &d, &v, 0, ZOR_VAR_DOUBLE);
      if (st) {
        clearVariant(ctx, &d);
        return raiseInto(result, ctx, st);
      }
      result->vt = ZOR_VAR_DOUBLE;
      result->dblVal = down ? roundDown(d.dblVal) : roundToZero(d.dblVal);
      return result;
    }
    default:
      return raiseInto(result, ctx, ZOR_ERR_TYPE_MISMATCH);
  }
}

// An elementary function: non-finite arguments come back unchanged.
template <class F> double elementary(double x, F f) { return rtlNotFinite(x) ? x : f(x); }

// Tries the conversion and throws its value away. Only temp is cleared, since v borrows its String
// from the argument.
bool convertsTo(zorContext *ctx, const zorVariant *arg, uint16_t vt) {
  zorVariant v = valueOf(arg);
  zorVariant temp = {};
  int16_t st = changeVariantType(ctx, &temp, &v, 0, vt);
  clearVariant(ctx, &temp);
  return st == 0;
}

// The bound of a dimension: 0 with the bound, or 9.
int16_t boundOf(const zorStringDescr *array, int16_t dimension, bool upper, int16_t *out) {
  const zorArrayHeader *block =
      array ? reinterpret_cast<const zorArrayHeader *>(array->data) : nullptr;
  // Dimensions count from 1. An array without a block has no bounds at all, so it fails the same
  // way as a dimension out of range, and *out keeps its earlier value.
  if (!block || dimension < 1 || dimension > block->dims) return ZOR_ERR_SUBSCRIPT;
  // The bounds lie directly behind the header, one entry per dimension, so dimension 1 is entry 0.
  const zorArrayBound *bounds = reinterpret_cast<const zorArrayBound *>(block + 1);
  *out = upper ? bounds[dimension - 1].upper : bounds[dimension - 1].lower;
  return 0;
}

}  // namespace

// Tests the eleven exponent bits, which are all set just for infinity and NaN; 1.0 has exponent
// bits 0x3FF and passes as finite. memcpy reads the bits without breaking the aliasing rules.
bool rtlNotFinite(double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
bool rtlNotFiniteSingle(float x) {
  uint32_t bits;
  memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

// ---- INT, FIX ----------------------------------------------------------------------

double rtlInt(zorContext *, double x) { return roundDown(x); }
double rtlFix(zorContext *, double x) { return roundToZero(x); }
zorVariant *rtlIntVar(zorVariant *result, zorContext *ctx, zorVariant *v) {
  return roundVariant(result, ctx, v, true);
}
zorVariant *rtlFixVar(zorVariant *result, zorContext *ctx, zorVariant *v) {
  return roundVariant(result, ctx, v, false);
}

// ---- SGN, ABS ----------------------------------------------------------------------

int16_t rtlSgn(zorContext *, double x) {
  // Infinity and NaN answer by their sign bit, so a NaN gives 1 or -1 and not the 0 that both
  // comparisons below would leave.
  if (rtlNotFinite(x)) return signbit(x) ? -1 : 1;
  return x > 0 ? 1 : x < 0 ? -1 : 0;
}

int64_t rtlAbsCurrency(zorContext *ctx, int64_t x) {
  // The smallest value has no positive counterpart in 64 bits, so negating it would overflow. The
  // Integer and Long forms guard their own minimum likewise.
  if (x == ZOR_CY_MIN) {
    rtlRaise(ctx, ZOR_ERR_OVERFLOW);
    return 0;
  }
  return x < 0 ? -x : x;
}
double rtlAbsDouble(zorContext *, double x) { return fabs(x); }
float rtlAbsSingle(zorContext *, float x) { return fabsf(x); }
int16_t rtlAbsInteger(zorContext *ctx, int16_t x) {
  if (x == INT16_MIN) {
    rtlRaise(ctx, ZOR_ERR_OVERFLOW);
    return 0;
  }
  return x < 0 ? (int16_t)-x : x;
}
int32_t rtlAbsLong(zorContext *ctx, int32_t x) {
  if (x == INT32_MIN) {
    rtlRaise(ctx, ZOR_ERR_OVERFLOW);
    return 0;
  }
  return x < 0 ? -x : x;
}

zorVariant *rtlAbsVar(zorVariant *result, zorContext *ctx, zorVariant *arg) {
  zorVariant v = valueOf(arg);
  clearResult(result);
  if (!result) return result;
  switch (v.vt) {
    case ZOR_VAR_EMPTY:
      result->vt = ZOR_VAR_LONG;
      return result;
    case ZOR_VAR_NULL:
      result->vt = ZOR_VAR_NULL;
      return result;
    case ZOR_VAR_INTEGER:
    case ZOR_VAR_LONG:
      // Unlike rtlAbsInteger and rtlAbsLong, a Variant can change its type, so the smallest value
      // is no error here: Integer -32768 can become 32768 in a wider type.
      if ((v.vt == ZOR_VAR_INTEGER && v.iVal == INT16_MIN) ||
          (v.vt == ZOR_VAR_LONG && v.lVal == INT32_MIN)) {
        // The negation operator widens what its own type cannot hold.
        if (applyUnaryOperator(ctx, &zorOpNegation, result, &v))
          return raiseInto(result, ctx, ZOR_ERR_OVERFLOW);
        return result;
      }
      *result = v;
      if (v.vt == ZOR_VAR_INTEGER && v.iVal < 0) result->iVal = (int16_t)-v.iVal;
      if (v.vt == ZOR_VAR_LONG && v.lVal < 0) result->lVal = -v.lVal;
      return result;
    case ZOR_VAR_SINGLE:
      *result = v;
      if (!rtlNotFiniteSingle(v.fltVal) && v.fltVal < 0) result->fltVal = -v.fltVal;
      return result;
    case ZOR_VAR_DOUBLE:
    case ZOR_VAR_DATE:
      *result = v;
      // A Date shares this branch and keeps its type, as only the payload changes sign.
      if (!rtlNotFinite(v.dblVal) && v.dblVal < 0) result->dblVal = -v.dblVal;
      return result;
    case ZOR_VAR_CURRENCY:
      if (v.cyVal == ZOR_CY_MIN) return raiseInto(result, ctx, ZOR_ERR_OVERFLOW);
      result->vt = ZOR_VAR_CURRENCY;
      result->cyVal = v.cyVal < 0 ? -v.cyVal : v.cyVal;
      return result;
    case ZOR_VAR_STRING: {
      zorVariant d = {};
      int16_t st = changeVariantType(ctx, &d, &v, 0, ZOR_VAR_DOUBLE);
      // The conversion's own status is raised, so the caller sees why the text was not a number.
      if (st) {
        clearVariant(ctx, &d);
        return raiseInto(result, ctx, st);
      }
      result->vt = ZOR_VAR_DOUBLE;
      result->dblVal = rtlNotFinite(d.dblVal) ? d.dblVal : fabs(d.dblVal);
      return result;
    }
    default:
      return raiseInto(result, ctx, ZOR_ERR_TYPE_MISMATCH);
  }
}

// ---- elementary functions ----------------------------------------------------------

double rtlSin(zorContext *, double x) { return elementary(x, [](double a) { return sin(a); }); }
double rtlCos(zorContext *, double x) { return cos(x); }
double rtlTan(zorContext *, double x) { return elementary(x, [](double a) { return tan(a); }); }
double rtlAtn(zorContext *, double x) { return elementary(x, [](double a) { return atan(a); }); }
double rtlExp(zorContext *ctx, double x) {
  if (rtlNotFinite(x)) return x;
  if (x >= kExpLimit) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return 0;
  }
  return exp(x);
}
double rtlLog(zorContext *ctx, double x) {
  if (rtlNotFinite(x)) return x;
  // Zero is refused along with the negatives, since its logarithm is minus infinity.
  if (x <= 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return 0;
  }
  return log(x);
}
double rtlSqr(zorContext *ctx, double x) {
  if (rtlNotFinite(x)) return x;
  // Zero is accepted here, unlike in rtlLog.
  if (x < 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return 0;
  }
  return sqrt(x);
}

// ---- predicates --------------------------------------------------------------------

int16_t rtlIsNull(zorContext *, zorVariant *v) {
  return valueOf(v).vt == ZOR_VAR_NULL ? kTrue : 0;
}
int16_t rtlIsEmpty(zorContext *, zorVariant *v) {
  return valueOf(v).vt == ZOR_VAR_EMPTY ? kTrue : 0;
}
int16_t rtlIsMissing(zorContext *, zorVariant *v) {
  zorVariant x = valueOf(v);
  // An omitted argument arrives as a Variant of OLE type 10, an error code, holding this
  // particular code. Another error code does not count as missing.
  return (x.vt == 10 && (uint32_t)x.lVal == kMissingParam) ? kTrue : 0;
}
// Empty and Date count as numeric, Null does not. Text counts when it converts to Double.
int16_t rtlIsNumeric(zorContext *ctx, zorVariant *v) {
  switch (valueOf(v).vt) {
    case ZOR_VAR_EMPTY:
    case ZOR_VAR_INTEGER:
    case ZOR_VAR_LONG:
    case ZOR_VAR_SINGLE:
    case ZOR_VAR_DOUBLE:
    case ZOR_VAR_CURRENCY:
    case ZOR_VAR_DATE:
      return kTrue;
    case ZOR_VAR_STRING:
      return convertsTo(ctx, v, ZOR_VAR_DOUBLE) ? kTrue : 0;
    default:
      return 0;
  }
}
// A number is not taken for a date, even though a Date is stored as a Double; text is judged by
// whether it converts.
int16_t rtlIsDate(zorContext *ctx, zorVariant *v) {
  switch (valueOf(v).vt) {
    case ZOR_VAR_DATE:
      return kTrue;
    case ZOR_VAR_STRING:
      return convertsTo(ctx, v, ZOR_VAR_DATE) ? kTrue : 0;
    default:
      return 0;
  }
}
// Reads the type from the target directly, without copying the payload, and drops the by-reference
// mark. No target gives 0.
int16_t rtlVarType(zorContext *, zorVariant *v) {
  const zorVariant *t = rtlVariantTarget(v);
  return t ? (int16_t)variantBaseType(t) : 0;
}

// ---- bounds ------------------------------------------------------------------------

int16_t rtlLBound(zorContext *ctx, zorStringDescr *array, int16_t dimension) {
  int16_t bound = 0;
  // On failure bound is still 0, so that is what the caller gets after the error has been raised.
  if (int16_t st = boundOf(array, dimension, false, &bound)) rtlRaise(ctx, st);
  return bound;
}
int16_t rtlUBound(zorContext *ctx, zorStringDescr *array, int16_t dimension) {
  int16_t bound = 0;
  if (int16_t st = boundOf(array, dimension, true, &bound)) rtlRaise(ctx, st);
  return bound;
}
