// Date and time builtins.
#include "datetime.h"
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include "bstr.h"
#include "context.h"
#include "date.h"
#include "errfn.h"
#include "errors.h"
#include "variant.h"
#include "zor_date.h"

namespace {

// ---- results --------------------------------------------------------------------------

zorVariant *dateResult(zorVariant *result, double serial) {
  if (!result) return result;
  // The whole record is cleared before the type and value go in, so no stale payload bytes stay
  // behind; the other result builders do the same. A null result passes through untouched.
  memset(result, 0, sizeof *result);
  result->vt = ZOR_VAR_DATE;
  result->date = serial;
  return result;
}

zorVariant *integerResult(zorVariant *result, int16_t value) {
  if (!result) return result;
  memset(result, 0, sizeof *result);
  result->vt = ZOR_VAR_INTEGER;
  result->iVal = value;
  return result;
}

zorVariant *emptyResult(zorVariant *result) {
  if (result) memset(result, 0, sizeof *result);
  return result;
}

zorStringDescr textResult(zorContext *ctx, const char *text) {
  uint16_t n = (uint16_t)strlen(text);
  zorStringDescr d = ZorCreateStringDescr(ctx, text, n);
  // Only a non-empty text without data means the allocation failed; an empty text may come back
  // without data and is no error.
  if (n && !d.data) rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

// The standard library's local time now.
struct tm localNow() {
  time_t now = time(nullptr);
  struct tm *t = localtime(&now);
  struct tm r = {};
  // localtime returns storage that a later call may overwrite, so the fields are copied out at
  // once. When it fails, the caller gets all zeros.
  if (t) r = *t;
  return r;
}

// The serial of a time of day on 30 December 1899.
double timeOfDay(int hour, int minute, int second) {
  // The parts are not range-checked and simply add up: 6:00:00 is 21600 / 86400 = 0.25, and hour
  // 25 gives 1.0417, which is 01:00 on the following day. The double constants keep the sum out of
  // integer arithmetic.
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// ---- arguments ------------------------------------------------------------------------

// Follows by-reference Variants to the variant that holds the value.
const zorVariant *targetOf(const zorVariant *v) {
  // The depth limit ends the walk even when references form a circle. A null link ends it too, and
  // the null then reaches the caller, which has to test for it.
  for (int depth = 0; v && v->vt == (ZOR_VAR_BYREF | ZOR_VAR_VARIANT) && depth < 8; ++depth)
    v = static_cast<const zorVariant *>(v->byref);
  return v;
}

// An exponent with all bits set marks an infinity or a NaN, whatever the sign and fraction bits
// hold. The bits are copied with memcpy because reading a float through an integer pointer is
// undefined. 1.0f is 0x3F800000 and fails the test, infinity is 0x7F800000 and passes.
bool allOnesExponent(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u;
}
bool allOnesExponent(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

enum DateArg { DATE_ARG_SERIAL, DATE_ARG_PASS, DATE_ARG_ERROR };

// The serial of a DAY ... SECOND argument. DATE_ARG_PASS: the argument is
// the result as it is (Null, infinities and NaNs); `pass` receives it by
// value. DATE_ARG_ERROR: *error holds the error to raise.
DateArg dateArgument(zorContext *ctx, zorVariant *arg, double *serial, zorVariant *pass,
                     int16_t *error) {
  const zorVariant *v = targetOf(arg);
  if (!v) {
    *serial = 0;
    // A missing argument counts as serial 0, the same as an Empty one: midnight of 30 December
    // 1899.
    return DATE_ARG_SERIAL;
  }
  uint16_t base = variantBaseType(v);
  const void *p = variantPayload(v);
  switch (base) {
    case ZOR_VAR_EMPTY:
      *serial = 0;
      return DATE_ARG_SERIAL;
    case ZOR_VAR_NULL:
      memset(pass, 0, sizeof *pass);
      pass->vt = ZOR_VAR_NULL;
      return DATE_ARG_PASS;
    case ZOR_VAR_INTEGER:
      *serial = *static_cast<const int16_t *>(p);
      return DATE_ARG_SERIAL;
    case ZOR_VAR_LONG:
      *serial = *static_cast<const int32_t *>(p);
      return DATE_ARG_SERIAL;
    case ZOR_VAR_SINGLE: {
      float f = *static_cast<const float *>(p);
      if (allOnesExponent(f)) {
        memset(pass, 0, sizeof *pass);
        // The base type is stored rather than v->vt, so the copy does not claim to be a reference
        // when the argument was one.
        pass->vt = base;
        pass->fltVal = f;
        return DATE_ARG_PASS;
      }
      *serial = f;
      return DATE_ARG_SERIAL;
    }
    case ZOR_VAR_DOUBLE:
    case ZOR_VAR_DATE: {
      double d = *static_cast<const double *>(p);
      if (allOnesExponent(d)) {
        memset(pass, 0, sizeof *pass);
        pass->vt = base;
        pass->dblVal = d;
        return DATE_ARG_PASS;
      }
      *serial = d;
      return DATE_ARG_SERIAL;
    }
    // Strings, currency amounts and the remaining types go through the general conversion to a
    // date. A currency amount that does not convert is reported as an overflow, anything else as a
    // type mismatch.
    default: {
      zorVariant tmp = {};
      int16_t st = changeVariantType(ctx, &tmp, const_cast<zorVariant *>(v), 0, ZOR_VAR_DATE);
      if (st == 0 && tmp.vt == ZOR_VAR_DATE) {
        *serial = tmp.date;
        return DATE_ARG_SERIAL;
      }
      // Reached only when the conversion failed, to release whatever it left in tmp. A converted
      // date owns nothing, so the success path returns without clearing.
      clearVariant(ctx, &tmp);
      *error = base == ZOR_VAR_CURRENCY ? ZOR_ERR_OVERFLOW : ZOR_ERR_TYPE_MISMATCH;
      return DATE_ARG_ERROR;
    }
  }
}

// The enumerators double as indexes into datePart's field array, so a new part also needs a larger
// array.
enum DatePart { PART_YEAR, PART_MONTH, PART_DAY, PART_WEEKDAY, PART_HOUR, PART_MINUTE, PART_SECOND };

zorVariant *datePart(zorVariant *result, zorContext *ctx, zorVariant *value, DatePart part) {
  double serial = 0;
  int16_t error = 0;
  // Holds a value only after DATE_ARG_PASS; no other path reads it.
  zorVariant pass;
  switch (dateArgument(ctx, value, &serial, &pass, &error)) {
    case DATE_ARG_PASS:
      if (result) *result = pass;
      return result;
    case DATE_ARG_ERROR:
      // The result is emptied before the error is raised because rtlRaise may only post the error
      // and come back. The caller then still finds a valid Empty variant.
      emptyResult(result);
      rtlRaise(ctx, error);
      return result;
    case DATE_ARG_SERIAL:
      break;
  }
  uint16_t f[7] = {};
  // All parts are split off in one call and the wanted one is picked by index afterwards; the null
  // arguments are outputs nobody needs here.
  ZorDissectDate(serial, &f[PART_YEAR], &f[PART_MONTH], &f[PART_DAY], &f[PART_WEEKDAY], nullptr,
                 nullptr, &f[PART_HOUR], &f[PART_MINUTE], &f[PART_SECOND]);
  return integerResult(result, (int16_t)f[part]);
}

// Parses a descriptor's text as a date; 0 with the serial, else non-zero.
int parseDescr(zorContext *ctx, const zorStringDescr *text, double *serial) {
  // A descriptor without data is a parse failure, so DATEVALUE and TIMEVALUE raise an illegal call
  // for it rather than return day 0.
  if (!text || !text->data) return 1;
  return parseDateText(ctx, text->data, text->length, serial, 0);
}

// Date part and time part of a serial (for negative serials the time part
// carries the day's sign, so both are taken toward zero).
double datePartOf(double serial) { return trunc(serial); }
// For -1.25 the date part is -1 and the time part 0.25, that is 06:00. Rounding down instead would
// give day -2 and 18:00.
double timePartOf(double serial) { return fabs(serial - trunc(serial)); }

// Comparing against the plain range keeps the test independent of the locale and valid for
// negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Both characters must already have passed isDigit; "07" gives 7.
uint16_t twoDigits(const char *p) { return (uint16_t)((p[0] - '0') * 10 + (p[1] - '0')); }

// ---- the clock ------------------------------------------------------------------------

bool enableTimePrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES tp = {};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // The order of this chain matters. AdjustTokenPrivileges reports success even when it assigned
  // nothing, and only the last error read directly after it tells the difference.
  bool ok = LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &tp.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) &&
            GetLastError() != ERROR_NOT_ALL_ASSIGNED;  // "success" without the privilege
  // Closing comes after the last error has been read. The privilege belongs to the process token,
  // so it stays enabled once this handle is gone.
  CloseHandle(token);
  return ok;
}

// setSystemDateTime reads the members anew on each call, so a replacement takes effect with the
// next clock setting.
zorClockOps clockOps = {};

// The variant statements: the parts of a Date, or of a String the date-text
// parser reads; anything else 13.
int16_t serialOfStatementValue(zorContext *ctx, zorVariant *value, double *serial) {
  const zorVariant *v = targetOf(value);
  if (!v) return ZOR_ERR_TYPE_MISMATCH;
  const void *p = variantPayload(v);
  switch (variantBaseType(v)) {
    case ZOR_VAR_DATE:
      *serial = *static_cast<const double *>(p);
      return 0;
    case ZOR_VAR_STRING: {
      zorBStr s = *static_cast<zorBStr const *>(p);
      // Text that does not parse is a type mismatch here, while the DATE$ and TIME$ forms taking a
      // string descriptor answer an illegal call.
      if (!s || parseDateText(ctx, s, bstrLength(s), serial, 0) != 0) return ZOR_ERR_TYPE_MISMATCH;
      return 0;
    }
    default:
      return ZOR_ERR_TYPE_MISMATCH;
  }
}

void setFromSerial(zorContext *ctx, zorVariant *value, uint32_t what) {
  double serial = 0;
  int16_t st = serialOfStatementValue(ctx, value, &serial);
  if (st == 0) {
    uint16_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six fields are filled whichever statement is running; `what` decides which half
    // setSystemDateTime uses. Assigning a full date and time to DATE$ therefore leaves the clock's
    // time alone.
    ZorDissectDate(serial, &y, &mo, &d, nullptr, nullptr, nullptr, &h, &mi, &s);
    SYSTEMTIME parts = {};
    parts.wYear = y;
    parts.wMonth = mo;
    parts.wDay = d;
    parts.wHour = h;
    parts.wMinute = mi;
    parts.wSecond = s;
    st = setSystemDateTime(what, &parts);
  }
  if (st) rtlRaise(ctx, st);
}

}  // namespace

// ---- DATE, TIME, NOW, TIMER -----------------------------------------------------------

zorStringDescr rtlDateString(zorContext *ctx) {
  struct tm t = localNow();
  char buf[32];
  // tm_mon counts from 0 and tm_year from 1900: month 2, day 5, year 124 print as "03-05-2024".
  snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return textResult(ctx, buf);
}

zorVariant *rtlDateVariant(zorVariant *result, zorContext *) {
  struct tm t = localNow();
  double serial = 0;
  ZorBuildDate((uint16_t)(t.tm_year + 1900), (uint16_t)(t.tm_mon + 1), (uint16_t)t.tm_mday, 0, 0,
               0, &serial);
  return dateResult(result, serial);
}

zorStringDescr rtlTimeString(zorContext *ctx) {
  struct tm t = localNow();
  char buf[32];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return textResult(ctx, buf);
}

zorVariant *rtlTimeVariant(zorVariant *result, zorContext *) {
  struct tm t = localNow();
  // A leap second (tm_sec 60) still reads as a time of this day.
  int sec = t.tm_sec > 59 ? 59 : t.tm_sec;
  // Uncapped, 23:59:60 would be 86400 / 86400 = 1.0, the next day; with 59 seconds the serial
  // stays below 1.
  return dateResult(result, timeOfDay(t.tm_hour, t.tm_min, sec));
}

zorVariant *rtlNow(zorVariant *result, zorContext *) {
  SYSTEMTIME st;
  // Date and time come from one reading, so they cannot fall on different sides of midnight.
  // Milliseconds are dropped.
  GetLocalTime(&st);
  double serial = 0;
  ZorBuildDate(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, &serial);
  return dateResult(result, serial);
}

// Seconds since the system started: 90500 ms gives 90.5. The tick count is 32 bits wide and
// returns to zero after about 49.7 days, so a later reading can be smaller than an earlier one.
float rtlTimer(zorContext *) { return (float)GetTickCount() / 1000.0f; }

// ---- date parts -----------------------------------------------------------------------

zorVariant *rtlDay(zorVariant *r, zorContext *c, zorVariant *v) { return datePart(r, c, v, PART_DAY); }
zorVariant *rtlMonth(zorVariant *r, zorContext *c, zorVariant *v) { return datePart(r, c, v, PART_MONTH); }
zorVariant *rtlYear(zorVariant *r, zorContext *c, zorVariant *v) { return datePart(r, c, v, PART_YEAR); }
zorVariant *rtlWeekday(zorVariant *r, zorContext *c, zorVariant *v) {
  return datePart(r, c, v, PART_WEEKDAY);
}
zorVariant *rtlHour(zorVariant *r, zorContext *c, zorVariant *v) { return datePart(r, c, v, PART_HOUR); }
zorVariant *rtlMinute(zorVariant *r, zorContext *c, zorVariant *v) {
  return datePart(r, c, v, PART_MINUTE);
}
zorVariant *rtlSecond(zorVariant *r, zorContext *c, zorVariant *v) {
  return datePart(r, c, v, PART_SECOND);
}

// ---- building dates -------------------------------------------------------------------

zorVariant *rtlDateSerial(zorVariant *result, zorContext *ctx, int16_t year, int16_t month,
                          int16_t day) {
  // The tests below run left to right: the sign of the year is checked before the cast hides it,
  // and the upper limit is compared with the serial ZorBuildDate has just stored.
  double serial = 0;
  // Negative months and days become huge unsigned values: invalid as well.
  if (year < 0 ||
      ZorBuildDate((uint16_t)year, (uint16_t)month, (uint16_t)day, 0, 0, 0, &serial) != 0 ||
      serial >= ZOR_DATE_MAX_SERIAL + 1) {
    emptyResult(result);
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  return dateResult(result, serial);
}

zorVariant *rtlTimeSerial(zorVariant *result, zorContext *, int16_t hour, int16_t minute,
                          int16_t second) {
  // Out-of-range parts carry instead of failing: (0, 90, 0) is 5400 / 86400 = 0.0625, or 01:30,
  // and (12, -30, 0) is 11:30.
  return dateResult(result, timeOfDay(hour, minute, second));
}

zorVariant *rtlDateValue(zorVariant *result, zorContext *ctx, zorStringDescr *text) {
  double serial = 0;
  if (parseDescr(ctx, text, &serial) != 0) {
    emptyResult(result);
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  // A time in the text is accepted but dropped: serial 2.5 becomes 2. TIMEVALUE keeps the other
  // half, 0.5.
  return dateResult(result, datePartOf(serial));
}

zorVariant *rtlTimeValue(zorVariant *result, zorContext *ctx, zorStringDescr *text) {
  double serial = 0;
  if (parseDescr(ctx, text, &serial) != 0) {
    emptyResult(result);
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  return dateResult(result, timePartOf(serial));
}

// ---- DATE$ and TIME$ statements -------------------------------------------------------

int16_t parseDateStatementText(const char *text, uint32_t length, uint16_t *year,
                               uint16_t *month, uint16_t *day) {
  // The length alone selects the two-digit or four-digit year, so fields without their leading
  // zero, as in "1-2-99", fail here.
  if (!text || (length != 8 && length != 10)) return ZOR_ERR_ILLEGAL_CALL;
  for (uint32_t i = 0; i < length; ++i) {
    bool separator = i == 2 || i == 5;
    // Each separator is judged on its own, so "01-02/1999" passes.
    if (separator ? (text[i] != '-' && text[i] != '/') : !isDigit(text[i]))
      return ZOR_ERR_ILLEGAL_CALL;
  }
  uint16_t m = twoDigits(text), d = twoDigits(text + 3);
  // Only upper limits are tested. Month 00 or 31 February gets through, and the clock refuses it
  // later with the same error code.
  if (m > 12 || d > 31) return ZOR_ERR_ILLEGAL_CALL;
  // Two-digit years belong to the 1900s: "07-04-96" gives 1996, and "07-04-2015" gives 20 * 100 +
  // 15. The outputs are written only after every check, so a failure leaves them unchanged.
  uint16_t y = length == 8 ? (uint16_t)(1900 + twoDigits(text + 6))
                           : (uint16_t)(twoDigits(text + 6) * 100 + twoDigits(text + 8));
  *year = y;
  *month = m;
  *day = d;
  return 0;
}

int16_t parseTimeStatementText(const char *text, uint32_t length, uint16_t *hour,
                               uint16_t *minute, uint16_t *second) {
  if (!text || (length != 2 && length != 5 && length != 8)) return ZOR_ERR_ILLEGAL_CALL;
  for (uint32_t i = 0; i < length; ++i) {
    bool separator = i == 2 || i == 5;
    if (separator ? text[i] != ':' : !isDigit(text[i])) return ZOR_ERR_ILLEGAL_CALL;
  }
  uint16_t h = twoDigits(text);
  // Fields the text leaves out are zero, so "14" sets 14:00:00.
  uint16_t m = length >= 5 ? twoDigits(text + 3) : 0;
  uint16_t s = length == 8 ? twoDigits(text + 6) : 0;
  // The limits themselves pass here; whether 24 or 60 is acceptable is left to the clock.
  if (h > 24 || m > 60 || s > 60) return ZOR_ERR_ILLEGAL_CALL;
  *hour = h;
  *minute = m;
  *second = s;
  return 0;
}

// The table is copied, so the caller's structure need not outlive the call.
void zorSetClockOps(const zorClockOps *ops) { clockOps = ops ? *ops : zorClockOps{}; }

int16_t setSystemDateTime(uint32_t what, const SYSTEMTIME *parts) {
  if (!parts) return ZOR_ERR_ILLEGAL_CALL;
  auto getLocal = clockOps.getLocalTime ? clockOps.getLocalTime : GetLocalTime;
  auto setLocal = clockOps.setLocalTime ? clockOps.setLocalTime : SetLocalTime;
  auto enable = clockOps.enablePrivilege ? clockOps.enablePrivilege : enableTimePrivilege;

  // The first round tries with the rights at hand; only a missing privilege leads to a second,
  // after enabling it. The clock is read again each round, so the half that is not being set stays
  // current.
  for (int round = 0; round < 2; ++round) {
    SYSTEMTIME now;
    getLocal(&now);
    if (what & ZOR_SET_DATE) {
      now.wYear = parts->wYear;
      now.wMonth = parts->wMonth;
      now.wDay = parts->wDay;
    }
    if (what & ZOR_SET_TIME) {
      now.wHour = parts->wHour;
      now.wMinute = parts->wMinute;
      now.wSecond = parts->wSecond;
    }
    // Clears any older code, so that a failing setLocal that sets no error of its own is not
    // mistaken for a missing privilege.
    SetLastError(0);
    if (setLocal(&now)) return 0;
    // Anything but a missing privilege is a value the clock will not take.
    if (GetLastError() != ERROR_PRIVILEGE_NOT_HELD) return ZOR_ERR_ILLEGAL_CALL;
    if (round == 1 || !enable()) return ZOR_ERR_PERMISSION_DENIED;
  }
  return ZOR_ERR_PERMISSION_DENIED;
}

void rtlDateStatement(zorContext *ctx, zorStringDescr *text) {
  SYSTEMTIME parts = {};
  // The parser writes straight into the SYSTEMTIME fields. A missing descriptor becomes a null
  // text of length 0, which it rejects as an illegal call before the clock is touched.
  int16_t st = parseDateStatementText(text ? text->data : nullptr, text ? text->length : 0,
                                      &parts.wYear, &parts.wMonth, &parts.wDay);
  if (st == 0) st = setSystemDateTime(ZOR_SET_DATE, &parts);
  if (st) rtlRaise(ctx, st);
}

void rtlTimeStatement(zorContext *ctx, zorStringDescr *text) {
  SYSTEMTIME parts = {};
  int16_t st = parseTimeStatementText(text ? text->data : nullptr, text ? text->length : 0,
                                      &parts.wHour, &parts.wMinute, &parts.wSecond);
  if (st == 0) st = setSystemDateTime(ZOR_SET_TIME, &parts);
  if (st) rtlRaise(ctx, st);
}

void rtlDateStatementVar(zorContext *ctx, zorVariant *value) {
  setFromSerial(ctx, value, ZOR_SET_DATE);
}

void rtlTimeStatementVar(zorContext *ctx, zorVariant *value) {
  setFromSerial(ctx, value, ZOR_SET_TIME);
}
