// Date serial numbers and the date-text parser.
#pragma once
#include <stdint.h>
#include "zor_date.h"

// Serial of 31 December 9999, the last date.
constexpr double ZOR_DATE_MAX_SERIAL = 2958465.0;
// Serial of 1 January 100, the first date.
constexpr double ZOR_DATE_MIN_SERIAL = -657434.0;

// Text to serial. fixedOrder 1 reads year-month-day (Input # fields between
// "#"), 0 the locale's order from the international settings. Returns 0 with
// the serial stored, non-zero when the text is not a date (null included).
// Never raises. The context may be null.
int parseDate(zorContext *context, const char *text, double *out, int fixedOrder);
// The same over a counted text (a NUL inside it is not part of a date).
int parseDateText(zorContext *context, const char *text, uint32_t length, double *out,
                  int fixedOrder);

// Month number 1..12 of the first three or more letters of an English month
// name (any case), else 0.
int monthOfName(const char *letters, uint32_t count);
