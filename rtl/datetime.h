// Date and time builtins: reading the clock, taking dates apart, building
// them, and the DATE$ / TIME$ statements that set the system clock.
//
// Handlers follow the builtin convention: the context first; a Variant
// result is written into the result variant passed ahead of the context and
// its address returned; a String result is returned as a descriptor.
// Errors are raised through the calling thread (posted on its context when
// no interpreter frame is on this operating-system thread).
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

// The system's calendar-time record (windows.h is kept out of this header:
// the builtin table includes it, and its type macros would collide).
struct _SYSTEMTIME;

// DATE, TIME, NOW, TIMER.
zorStringDescr rtlDateString(zorContext *ctx);                      // "mm-dd-yyyy"
zorVariant *rtlDateVariant(zorVariant *result, zorContext *ctx);    // today, no time
zorStringDescr rtlTimeString(zorContext *ctx);                      // "hh:mm:ss"
zorVariant *rtlTimeVariant(zorVariant *result, zorContext *ctx);    // now, on day 0
zorVariant *rtlNow(zorVariant *result, zorContext *ctx);
float rtlTimer(zorContext *ctx);

// DAY, MONTH, YEAR, WEEKDAY, HOUR, MINUTE, SECOND.
zorVariant *rtlDay(zorVariant *result, zorContext *ctx, zorVariant *value);
zorVariant *rtlMonth(zorVariant *result, zorContext *ctx, zorVariant *value);
zorVariant *rtlYear(zorVariant *result, zorContext *ctx, zorVariant *value);
zorVariant *rtlWeekday(zorVariant *result, zorContext *ctx, zorVariant *value);
zorVariant *rtlHour(zorVariant *result, zorContext *ctx, zorVariant *value);
zorVariant *rtlMinute(zorVariant *result, zorContext *ctx, zorVariant *value);
zorVariant *rtlSecond(zorVariant *result, zorContext *ctx, zorVariant *value);

// DATESERIAL, TIMESERIAL, DATEVALUE, TIMEVALUE.
zorVariant *rtlDateSerial(zorVariant *result, zorContext *ctx, int16_t year, int16_t month,
                          int16_t day);
zorVariant *rtlTimeSerial(zorVariant *result, zorContext *ctx, int16_t hour, int16_t minute,
                          int16_t second);
zorVariant *rtlDateValue(zorVariant *result, zorContext *ctx, zorStringDescr *text);
zorVariant *rtlTimeValue(zorVariant *result, zorContext *ctx, zorStringDescr *text);

// DATE$ = text / value, TIME$ = text / value.
void rtlDateStatement(zorContext *ctx, zorStringDescr *text);
void rtlDateStatementVar(zorContext *ctx, zorVariant *value);
void rtlTimeStatement(zorContext *ctx, zorStringDescr *text);
void rtlTimeStatementVar(zorContext *ctx, zorVariant *value);

// --- pieces below the statements ---

// The parts a clock setting replaces.
#define ZOR_SET_DATE 0x01
#define ZOR_SET_TIME 0x02

// Reads a DATE$ text ("mm-dd-yy" or "mm-dd-yyyy", "-" or "/"): 0 with the
// fields, or 5.
int16_t parseDateStatementText(const char *text, uint32_t length, uint16_t *year,
                               uint16_t *month, uint16_t *day);
// Reads a TIME$ text ("hh", "hh:mm" or "hh:mm:ss"): 0 with the fields, or 5.
int16_t parseTimeStatementText(const char *text, uint32_t length, uint16_t *hour,
                               uint16_t *minute, uint16_t *second);

// Sets the date and/or time (ZOR_SET_*) of the local clock from the fields of
// `parts`, enabling the system-time privilege when it is missing. 0, 5 (the
// clock refused the value) or 70 (the privilege could not be had).
int16_t setSystemDateTime(uint32_t what, const struct _SYSTEMTIME *parts);

// The clock operations setSystemDateTime uses. Replaceable so that the
// privilege and failure paths can be exercised without touching the real
// clock; null members (or a null table) mean the system's own.
struct zorClockOps {
  void(__stdcall *getLocalTime)(struct _SYSTEMTIME *time);
  int(__stdcall *setLocalTime)(const struct _SYSTEMTIME *time);
  // Enables the system-time privilege of the process token; false on failure.
  bool (*enablePrivilege)();
};
void zorSetClockOps(const zorClockOps *ops);
