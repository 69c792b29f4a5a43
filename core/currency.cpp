// Currency arithmetic, conversions, text form and text parser.
//
// Everything that yields a Currency is done in exact integer arithmetic (a
// 128-bit product where needed) and rounded once, to nearest with ties to
// even, so no result depends on the x87 precision of the calling thread.
// The two conversions to floating point run on the x87 unit with the
// precision set to 64 bits for their duration, as the value/10000 quotient is
// defined in extended precision.
#include "currency.h"
#include <stdio.h>
#include <string.h>

namespace {

struct U128 {
  uint64_t hi, lo;
};

U128 mul64(uint64_t a, uint64_t b) {
  uint64_t a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
  U128 r;
  r.lo = (mid << 32) | (uint32_t)p00;
  r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return r;
}

// n / d for a small divisor; the remainder is stored.
U128 divSmall(U128 n, uint32_t d, uint32_t *rem) {
  uint32_t limbs[4] = {(uint32_t)(n.hi >> 32), (uint32_t)n.hi, (uint32_t)(n.lo >> 32),
                       (uint32_t)n.lo};
  uint64_t r = 0;
  for (uint32_t &limb : limbs) {
    uint64_t cur = (r << 32) | limb;
    limb = (uint32_t)(cur / d);
    r = cur % d;
  }
  *rem = (uint32_t)r;
  return U128{((uint64_t)limbs[0] << 32) | limbs[1], ((uint64_t)limbs[2] << 32) | limbs[3]};
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - (uint64_t)v : (uint64_t)v; }

// Signed result of a magnitude; false when it does not fit.
bool fromMagnitude(uint64_t mag, bool negative, int64_t *out) {
  if (negative) {
    if (mag > (uint64_t)1 << 63) return false;
    *out = (int64_t)(0 - mag);
  } else {
    if (mag > (uint64_t)INT64_MAX) return false;
    *out = (int64_t)mag;
  }
  return true;
}

// Rounds q + rem/div half-even: true when q is to be incremented.
bool roundUp(uint64_t q, uint64_t rem, uint64_t div) {
  uint64_t twice = rem * 2;  // rem < div <= 2^62 here
  return twice > div || (twice == div && (q & 1));
}

// The quotient value / 10000 in x87 extended precision, stored as a double
// (or a float), whatever the precision of the calling thread.
#if defined(__i386__) || defined(__x86_64__)
template <typename T>
T extendedQuotient(int64_t value) {
  static const int32_t scale = ZOR_CY_SCALE;
  uint16_t oldcw, newcw;
  T result;
  __asm__ volatile("fnstcw %0" : "=m"(oldcw));
  newcw = (uint16_t)((oldcw & ~0x0F00) | 0x0300);  // 64-bit precision, round to nearest
  if (sizeof(T) == 8) {
    __asm__ volatile(
        "fldcw %[ncw]\n\t"
        "fildll %[v]\n\t"
        "fidivl %[s]\n\t"
        "fstpl %[r]\n\t"
        "fldcw %[ocw]"
        : [r] "=m"(result)
        : [v] "m"(value), [s] "m"(scale), [ncw] "m"(newcw), [ocw] "m"(oldcw));
  } else {
    __asm__ volatile(
        "fldcw %[ncw]\n\t"
        "fildll %[v]\n\t"
        "fidivl %[s]\n\t"
        "fstps %[r]\n\t"
        "fldcw %[ocw]"
        : [r] "=m"(result)
        : [v] "m"(value), [s] "m"(scale), [ncw] "m"(newcw), [ocw] "m"(oldcw));
  }
  return result;
}
#else
template <typename T>
T extendedQuotient(int64_t value) {
  return (T)((long double)value / ZOR_CY_SCALE);
}
#endif

// x * 10000 exactly, rounded half-even to an integer.
zorStatus scaleDouble(double x, zorCurrency *out) {
  uint64_t bits;
  memcpy(&bits, &x, 8);
  bool negative = (bits >> 63) != 0;
  int exponent = (int)((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & (((uint64_t)1 << 52) - 1);
  if (exponent == 0x7FF) return ZOR_CYERR_OVERFLOW;  // NaN, infinity
  if (exponent == 0) {
    if (mantissa == 0) {
      *out = 0;
      return 0;
    }
    exponent = 1;  // subnormal
  } else {
    mantissa |= (uint64_t)1 << 52;
  }
  int shift = exponent - 1075;  // x = mantissa * 2^shift
  U128 n = mul64(mantissa, ZOR_CY_SCALE);  // below 2^67
  uint64_t result;
  if (shift >= 0) {
    if (shift > 63 || n.hi != 0) return ZOR_CYERR_OVERFLOW;
    if (shift > 0 && (n.lo >> (64 - shift)) != 0) return ZOR_CYERR_OVERFLOW;
    result = n.lo << shift;
  } else {
    int s = -shift;
    if (s >= 128) {
      result = 0;  // far below one half
    } else {
      // q = n >> s, with the bits shifted out compared against one half.
      uint64_t qhi, qlo;
      if (s >= 64) {
        qhi = 0;
        qlo = s == 64 ? n.hi : n.hi >> (s - 64);
      } else {
        qhi = n.hi >> s;
        qlo = (n.lo >> s) | (s ? n.hi << (64 - s) : 0);
      }
      // Remainder bits r = n mod 2^s; half = 2^(s-1).
      uint64_t rhi, rlo;
      if (s >= 64) {
        rlo = n.lo;
        rhi = s == 64 ? 0 : n.hi & ((((uint64_t)1) << (s - 64)) - 1);
      } else {
        rlo = n.lo & ((((uint64_t)1) << s) - 1);
        rhi = 0;
      }
      uint64_t hhi = s - 1 >= 64 ? (uint64_t)1 << (s - 1 - 64) : 0;
      uint64_t hlo = s - 1 >= 64 ? 0 : (uint64_t)1 << (s - 1);
      int cmp = rhi != hhi ? (rhi > hhi ? 1 : -1) : (rlo != hlo ? (rlo > hlo ? 1 : -1) : 0);
      if (qhi != 0) return ZOR_CYERR_OVERFLOW;
      result = qlo;
      if (cmp > 0 || (cmp == 0 && (qlo & 1))) {
        if (result == UINT64_MAX) return ZOR_CYERR_OVERFLOW;
        ++result;
      }
    }
  }
  int64_t v;
  if (!fromMagnitude(result, negative, &v)) return ZOR_CYERR_OVERFLOW;
  *out = v;
  return 0;
}

}  // namespace

double cyToDouble(zorCurrency a) { return extendedQuotient<double>(a); }
float cyToSingle(zorCurrency a) { return extendedQuotient<float>(a); }

static bool roundToInteger(zorCurrency a, int64_t *out) {
  int64_t q = a / ZOR_CY_SCALE;
  int64_t r = a % ZOR_CY_SCALE;
  uint64_t mr = magnitude(r);
  if (roundUp(magnitude(q), mr, ZOR_CY_SCALE)) q += a < 0 ? -1 : 1;
  *out = q;
  return true;
}

zorStatus cyToInteger(zorCurrency a, int16_t *out) {
  int64_t q;
  roundToInteger(a, &q);
  if (q < INT16_MIN || q > INT16_MAX) return ZOR_CYERR_OVERFLOW;
  *out = (int16_t)q;
  return 0;
}

zorStatus cyToLong(zorCurrency a, int32_t *out) {
  int64_t q;
  roundToInteger(a, &q);
  if (q < INT32_MIN || q > INT32_MAX) return ZOR_CYERR_OVERFLOW;
  *out = (int32_t)q;
  return 0;
}

zorStatus cyFromDouble(double x, zorCurrency *out) { return scaleDouble(x, out); }
zorStatus cyFromSingle(float x, zorCurrency *out) { return scaleDouble((double)x, out); }
zorCurrency cyFromInteger(int16_t x) { return (zorCurrency)x * ZOR_CY_SCALE; }
zorCurrency cyFromLong(int32_t x) { return (zorCurrency)x * ZOR_CY_SCALE; }

zorStatus cyAdd(zorCurrency *a, zorCurrency b) {
  int64_t r;
  if (__builtin_add_overflow(*a, b, &r)) return ZOR_CYERR_OVERFLOW;
  *a = r;
  return 0;
}

zorStatus cySubtract(zorCurrency *a, zorCurrency b) {
  int64_t r;
  if (__builtin_sub_overflow(*a, b, &r)) return ZOR_CYERR_OVERFLOW;
  *a = r;
  return 0;
}

zorStatus cyMultiply(zorCurrency *a, zorCurrency b) {
  bool negative = (*a < 0) != (b < 0);
  uint32_t rem;
  U128 q = divSmall(mul64(magnitude(*a), magnitude(b)), ZOR_CY_SCALE, &rem);
  if (q.hi != 0) return ZOR_CYERR_OVERFLOW;
  uint64_t mag = q.lo;
  if (roundUp(mag, rem, ZOR_CY_SCALE)) {
    if (mag == UINT64_MAX) return ZOR_CYERR_OVERFLOW;
    ++mag;
  }
  int64_t r;
  if (!fromMagnitude(mag, negative, &r)) return ZOR_CYERR_OVERFLOW;
  *a = r;
  return 0;
}

zorStatus cyNegate(zorCurrency *a) {
  if (*a == ZOR_CY_MIN) return ZOR_CYERR_OVERFLOW;
  *a = -*a;
  return 0;
}

int cyCompare(zorCurrency a, zorCurrency b) { return a > b ? 1 : (a < b ? -1 : 0); }

zorStatus cyAppendDigit(zorCurrency *a, int digit) {
  int64_t r;
  if (__builtin_mul_overflow(*a, (int64_t)10, &r) || __builtin_add_overflow(r, (int64_t)digit, &r))
    return ZOR_CYERR_OVERFLOW;
  *a = r;
  return 0;
}

int32_t cyDivMod10000(zorCurrency *a) {
  int32_t rem = (int32_t)(*a % ZOR_CY_SCALE);
  *a /= ZOR_CY_SCALE;
  return rem;
}

zorStatus parseCurrency(zorContext *, const char *text, zorCurrency *out) {
  zorCurrency dummy;
  if (!out) out = &dummy;
  *out = 0;
  if (!text) return 0;
  const char *p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
    while (*p == ' ') ++p;
  }
  // The magnitude is built unsigned so that the minimum value, whose
  // magnitude is one above the maximum, reads back.
  const uint64_t limit = negative ? (uint64_t)1 << 63 : (uint64_t)INT64_MAX;
  uint64_t mag = 0;
  auto append = [&](unsigned digit) {
    if (mag > (limit - digit) / 10) return false;
    mag = mag * 10 + digit;
    return true;
  };
  for (; *p >= '0' && *p <= '9'; ++p)
    if (!append((unsigned)(*p - '0'))) return ZOR_CYERR_OVERFLOW;
  int decimals = 0;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      if (decimals < 4) {
        if (!append((unsigned)(*p - '0'))) return ZOR_CYERR_OVERFLOW;
      } else if (decimals == 4 && *p >= '5') {
        if (mag == limit) return ZOR_CYERR_OVERFLOW;
        ++mag;  // half away from zero
      }
      ++decimals;
    }
  }
  for (; decimals < 4; ++decimals)
    if (!append(0)) return ZOR_CYERR_OVERFLOW;
  while (*p == ' ') ++p;
  if (*p != '\0' && *p != ',') return ZOR_CYERR_INVALID_NUMBER;
  int64_t v = 0;
  fromMagnitude(mag, negative, &v);
  *out = v;
  return 0;
}

int formatCurrency(zorCurrency value, char *buffer) {
  if (value == ZOR_CY_MIN) {
    strcpy(buffer, "-922337203685477.5808");
    return (int)strlen(buffer);
  }
  char *p = buffer;
  if (value < 0) {
    *p++ = '-';
    value = -value;
  }
  int32_t fraction = cyDivMod10000(&value);
  unsigned groups[4];
  int count = 0;
  while (value != 0 && count < 4) groups[count++] = (unsigned)cyDivMod10000(&value);
  if (count == 0) {
    if (fraction == 0) p += sprintf(p, "0");
  } else {
    p += sprintf(p, "%u", groups[count - 1]);
    for (int i = count - 2; i >= 0; --i) p += sprintf(p, "%04u", groups[i]);
  }
  if (fraction != 0) {
    p += sprintf(p, ".%04u", (unsigned)fraction);
    while (p[-1] == '0') *--p = '\0';
  }
  *p = '\0';
  return (int)(p - buffer);
}
