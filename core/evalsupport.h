// Helpers shared by the typed evaluators of the operator and conversion
// records: payload access and the explicit floating-point checks that turn
// overflow, invalid operations and non-finite operands into error numbers
// (the evaluators run with floating-point exceptions masked).
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>
#include "errors.h"

namespace zorEval {

template <class T> inline T get(const void *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}
template <class T> inline void put(void *p, T v) { memcpy(p, &v, sizeof v); }

// All exponent bits set: infinity or NaN.
inline bool notFinite(double x) { return !isfinite(x); }
inline bool notFinite(float x) { return !isfinite(x); }

// Forces a value out of the x87 register into memory, so that range and
// finiteness are those of the stored type.
inline double stored(double x) {
  volatile double v = x;
  return v;
}
inline float storedF(double x) {
  volatile float v = (float)x;
  return v;
}

// Status of a floating-point result r computed from a and b: an invalid
// operation (NaN from non-NaN operands) or an overflow (infinity from finite
// operands) is Overflow; anything else passes.
inline int16_t fpStatus(double r, double a, double b) {
  if (isnan(r) && !isnan(a) && !isnan(b)) return ZOR_ERR_OVERFLOW;
  if (isinf(r) && isfinite(a) && isfinite(b)) return ZOR_ERR_OVERFLOW;
  return 0;
}

// Round to the nearest integer, halves to the even neighbour.
inline double roundEven(double x) {
  double f = floor(x);
  double d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return fmod(f, 2.0) == 0 ? f : f + 1;
}

}  // namespace zorEval
