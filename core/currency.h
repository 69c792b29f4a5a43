// Currency: a signed 64-bit integer holding the value times 10000.
//
// The arithmetic is exact (integer arithmetic with a 128-bit product), so the
// full 19 digits survive whatever x87 precision the calling thread runs at;
// results are rounded to nearest, ties to even. Operations that can leave
// the range return 6 (Overflow) and leave their target unchanged.
#pragma once
#include <stdint.h>
#include "zor_types.h"

typedef int64_t zorCurrency;

constexpr zorCurrency ZOR_CY_MIN = INT64_MIN;   // -922337203685477.5808
constexpr zorCurrency ZOR_CY_MAX = INT64_MAX;   //  922337203685477.5807
constexpr int32_t ZOR_CY_SCALE = 10000;

constexpr zorStatus ZOR_CYERR_OVERFLOW = 6;
constexpr zorStatus ZOR_CYERR_INVALID_NUMBER = (zorStatus)63536;  // "Invalid number"

// Text form buffer: "-922337203685477.5808" and a NUL fit.
constexpr int ZOR_CY_TEXT_SIZE = 24;

double cyToDouble(zorCurrency a);
float cyToSingle(zorCurrency a);
// value / 10000 rounded half-even; 6 outside the target's range.
zorStatus cyToInteger(zorCurrency a, int16_t *out);
zorStatus cyToLong(zorCurrency a, int32_t *out);

// x * 10000 rounded half-even; 6 outside the range (NaN and infinities too).
zorStatus cyFromDouble(double x, zorCurrency *out);
zorStatus cyFromSingle(float x, zorCurrency *out);
zorCurrency cyFromInteger(int16_t x);
zorCurrency cyFromLong(int32_t x);

zorStatus cyAdd(zorCurrency *a, zorCurrency b);        // a = a + b
zorStatus cySubtract(zorCurrency *a, zorCurrency b);   // a = a - b
zorStatus cyMultiply(zorCurrency *a, zorCurrency b);   // a = a * b / 10000, rounded once
zorStatus cyNegate(zorCurrency *a);                    // a = -a
int cyCompare(zorCurrency a, zorCurrency b);           // 1, 0, -1
zorStatus cyAppendDigit(zorCurrency *a, int digit);    // a = a * 10 + digit
int32_t cyDivMod10000(zorCurrency *a);                 // a /= 10000 toward zero; the remainder
inline void cyZero(zorCurrency *a) { *a = 0; }

// Text to Currency: blanks, optional "-", digits, "." and decimals (a fifth
// decimal of 5 or more rounds the magnitude up), blanks, then the end or a
// ",". 0, 63536 ("Invalid number") or 6. A null text gives 0. The context
// may be null.
zorStatus parseCurrency(zorContext *context, const char *text, zorCurrency *out);
// The text form ("0", "10", ".5", "-922337203685477.5808"); buffer of at least
// ZOR_CY_TEXT_SIZE bytes. Returns the length written.
int formatCurrency(zorCurrency value, char *buffer);
