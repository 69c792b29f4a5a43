// Format: the date and time formatter. Day and month names are English;
// separators, the clock and the date patterns come from the international
// settings.
#include <stdio.h>
#include <string.h>
#include "date.h"
#include "format.h"
#include "intl.h"
#include "variant.h"
#include "zor_date.h"

namespace {

// Turns a date value into text under a pattern. formatDate cuts the pattern at its first section,
// serialOf reduces the value to a serial, and ZorDissectDate splits that into the parts which walk
// reads while it emits tokens from left to right. Before that, a scan looks for a closing AM/PM
// form, because hours are written before the form is reached. For "c" and long runs of "d", walk
// calls itself through settingsPattern with settings true; in that mode neither expands again, so
// nesting stops at one level.
const char *const dayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char *const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

struct zorDateParts {
  uint16_t year = 0, month = 1, day = 1, weekday = 1, dayOfYear = 1, week = 1;
  uint16_t hour = 0, minute = 0, second = 0;
};

// State of one formatDate call; buf and intl are borrowed, not owned. formatDate must set
// timeAlone and twelveHour before walk starts, while afterHour changes during the walk.
struct zorDateFormatter {
  zorFormatBuffer *buf;
  const zorIntlSettings &intl;
  zorDateParts t;
  bool timeAlone = false;
  bool twelveHour = false;  // the pattern ends in an AM/PM form
  bool afterHour = false;   // the last token was an hour: "m" is minutes

  void number(unsigned v, bool twoDigits) {
    char b[12];
    snprintf(b, sizeof b, twoDigits ? "%02u" : "%u", v);
    buf->put(b);
  }
  unsigned hour12(unsigned h) const {
    h %= 12;
    return h ? h : 12;
  }
  void timeOfDay() {
    unsigned h = intl.clock24 ? t.hour : hour12(t.hour);
    number(h, intl.hourLeadingZero != 0 || h >= 10);
    buf->put(intl.timeSeparator);
    number(t.minute, true);
    buf->put(intl.timeSeparator);
    number(t.second, true);
    if (!intl.clock24) {
      buf->put(' ');
      buf->put(t.hour < 12 ? intl.amSuffix : intl.pmSuffix);
    }
  }
  // A null or empty setting uses the fallback. Passing true selects the settings syntax, in which
  // single quotes enclose literal text, and double quotes and backslashes are ordinary characters.
  void settingsPattern(const char *pattern, const char *fallback) {
    const char *p = pattern && *pattern ? pattern : fallback;
    walk(p, p + strlen(p), true);
  }
  void walk(const char *p, const char *end, bool settings);
};

// The cap splits longer runs: "mmmmm" with a most of 4 counts 4, and the fifth "m" then begins a
// run of its own.
size_t runOf(const char *p, const char *end, char lower, size_t most) {
  size_t n = 0;
  while (p + n < end && n < most && (p[n] | 0x20) == lower) ++n;
  return n;
}

// The whole remainder must equal word, so an AM/PM form counts only at the very end of the
// pattern. word must be in lower case, since only the pattern's side is folded.
bool restIs(const char *p, const char *end, const char *word) {
  size_t n = strlen(word);
  if ((size_t)(end - p) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if ((p[i] | 0x20) != word[i]) return false;
  return true;
}

// The end of the first section (";" outside quotes); null for an
// unterminated quote.
const char *sectionEnd(const char *p, const char *end) {
  while (p < end && *p != ';') {
    if (*p == '"') {
      const char *q = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
      if (!q) return nullptr;
      p = q + 1;
    } else {
      // Skipping two keeps an escaped ";" or quote from being read as syntax. A trailing backslash
      // takes p one past the end, which the return clamps.
      p += *p == '\\' ? 2 : 1;
    }
  }
  return p < end ? p : end;
}

// Literals leave afterHour alone, and tokens other than the hour clear it. That is how "mm" means
// minutes in "hh:mm" but the month in "hh ss mm".
void zorDateFormatter::walk(const char *p, const char *end, bool settings) {
  while (p < end && !buf->error) {
    char c = *p;
    char lc = (char)(c | 0x20);
    bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (settings && c == '\'') {
      const char *q = static_cast<const char *>(memchr(p + 1, '\'', (size_t)(end - p - 1)));
      const char *stop = q ? q : end;
      buf->put(p + 1, (size_t)(stop - p - 1));
      p = q ? q + 1 : end;
      continue;
    }
    if (!settings) {
      if (c == '"') {
        const char *q = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
        if (!q) {
          buf->fail(ZOR_FMT_ERR_INVALID_CALL);
          return;
        }
        buf->put(p + 1, (size_t)(q - p - 1));
        p = q + 1;
        continue;
      }
      if (c == '\\') {
        if (p + 1 < end) buf->put(p[1]);
        p += 2;
        continue;
      }
      if (c == ';') return;
      if (lc == 'a' && isLetter) {
        const char *tail = p;
        if (restIs(tail, end, "am/pm")) {
          // The letter case follows the pattern: at 15:00 "AM/PM" gives "PM" and "am/pm" gives
          // "pm". Nothing is left to walk afterwards, as restIs matched up to the end.
          buf->put(t.hour < 12 ? (c == 'A' ? 'A' : 'a') : (c == 'A' ? 'P' : 'p'));
          buf->put(p[1] == 'M' ? 'M' : 'm');
          return;
        }
        if (restIs(tail, end, "a/p")) {
          buf->put(t.hour < 12 ? (c == 'A' ? 'A' : 'a') : (c == 'A' ? 'P' : 'p'));
          return;
        }
        if (restIs(tail, end, "ampm")) {
          buf->put(t.hour < 12 ? intl.amSuffix : intl.pmSuffix);
          return;
        }
      }
    }
    if (!isLetter) {
      buf->put(c);
      ++p;
      continue;
    }
    bool token = true;
    switch (lc) {
    case 'c':
      if (settings) {
        token = false;
        break;
      }
      // 30 December 1899 counts as no date and shows the time alone, even at midnight; other dates
      // show a time only when it is not midnight.
      if (timeAlone) {
        timeOfDay();
      } else {
        settingsPattern(intl.shortDate, "M/d/yy");
        if (t.hour || t.minute || t.second) {
          buf->put(' ');
          timeOfDay();
        }
      }
      ++p;
      break;
    // Adding 6 modulo 7 turns weekday 1 (Sunday) to 7 into index 0 to 6. In the caller's pattern
    // seven "d" give the long date followed by the day number, as the run is capped at 6.
    case 'd': {
      size_t n = runOf(p, end, 'd', settings ? 4 : 6);
      if (settings && n == 4) {
        while (p + n < end && (p[n] | 0x20) == 'd') ++n;  // any longer run: the full name
      }
      // Inside a settings pattern a run of 4 or more is only the day's name:
      // expanding a settings pattern there again could recurse without end.
      if (!settings && n >= 6) settingsPattern(intl.longDate, "dddd, MMMM dd, yyyy");
      else if (!settings && n == 5) settingsPattern(intl.shortDate, "M/d/yy");
      else if (n >= 4) buf->put(dayNames[(t.weekday + 6) % 7]);
      else if (n == 3) buf->put(dayNames[(t.weekday + 6) % 7], 3);
      else number(t.day, n == 2);
      p += n;
      break;
    }
    case 'w': {
      if (settings) {
        token = false;
        break;
      }
      size_t n = runOf(p, end, 'w', 2);
      number(n == 2 ? t.week : t.weekday, false);
      p += n;
      break;
    }
    case 'm': {
      size_t n = runOf(p, end, 'm', 4);
      if (afterHour && n <= 2) {
        number(t.minute, n == 2);
      } else {
        const char *name = monthNames[(t.month + 11) % 12];
        if (n == 4) buf->put(name);
        else if (n == 3) buf->put(name, 3);
        else number(t.month, n == 2);
      }
      p += n;
      break;
    }
    case 'q':
      if (settings) {
        token = false;
        break;
      }
      // Rounds up to the quarter: month 3 gives 5 / 3 = 1 and month 4 gives 6 / 3 = 2.
      number((t.month + 2u) / 3u, false);
      ++p;
      break;
    case 'y': {
      size_t n = runOf(p, end, 'y', 4);
      if (n == 4) {
        number(t.year, false);
      } else if (n >= 2) {
        // Three letters count as two, so the third "y" starts a new run and gives the day of the
        // year. In a settings pattern "yy" keeps the full year outside 1900 to 1999: "M/d/yy"
        // shows 2024 whole.
        n = 2;
        if (settings && (t.year < 1900 || t.year > 1999)) number(t.year, false);
        else number(t.year % 100u, true);
      } else {
        number(t.dayOfYear, false);
      }
      p += n;
      break;
    }
    case 'h': {
      if (settings) {
        token = false;
        break;
      }
      size_t n = runOf(p, end, 'h', 2);
      number(twelveHour ? hour12(t.hour) : t.hour, n == 2);
      p += n;
      afterHour = true;
      // Skips the reset below the switch, so afterHour is still set when the next token is read.
      continue;
    }
    case 'n': {
      size_t n = runOf(p, end, 'n', 2);
      number(t.minute, n == 2);
      p += n;
      break;
    }
    case 's': {
      if (settings) {
        token = false;
        break;
      }
      size_t n = runOf(p, end, 's', 2);
      number(t.second, n == 2);
      p += n;
      break;
    }
    case 't': {
      size_t n = runOf(p, end, 't', 5);
      if (n < 5) {
        token = false;
        break;
      }
      timeOfDay();
      p += n;
      break;
    }
    default:
      token = false;
      break;
    }
    if (!token) {
      buf->put(c);
      ++p;
      continue;
    }
    afterHour = false;
  }
}

// The value as a date serial; false when a String is neither a number nor a
// date (or a conversion failed: then the error is set).
bool serialOf(const zorVariant &v, zorFormatBuffer *buf, double *out, bool *plainText) {
  *plainText = false;
  // plainText separates the two failures: true means an unreadable String, which formatDate
  // reports by returning 1, and false means that the conversion error is already in buf.
  switch (v.vt) {
  case ZOR_VAR_EMPTY: *out = 0; return true;
  case ZOR_VAR_INTEGER: *out = v.iVal; return true;
  case ZOR_VAR_LONG: *out = v.lVal; return true;
  case ZOR_VAR_SINGLE: *out = v.fltVal; return true;
  case ZOR_VAR_DOUBLE: case ZOR_VAR_DATE: *out = v.dblVal; return true;
  case ZOR_VAR_CURRENCY: *out = (double)v.cyVal / 10000.0; return true;
  case ZOR_VAR_STRING: {
    size_t n;
    const char *s = variantText(&v, &n);
    if (formatStringAsDouble(buf->context, s, n, out)) return true;
    *plainText = true;
    return false;
  }
  default: {
    zorVariant src = v, dst = {};
    int16_t err = changeVariantType(buf->context, &dst, &src, 0, ZOR_VAR_DOUBLE);
    if (err) {
      buf->fail((uint16_t)err);
      return false;
    }
    *out = dst.dblVal;
    return true;
  }
  }
}

}  // namespace

int formatDate(const zorVariant *value, const char *pattern, size_t len, zorFormatBuffer *buf) {
  const char *end = pattern + len;
  const char *stop = sectionEnd(pattern, end);
  // The pattern is checked before the value, so an unclosed quote in the first section fails even
  // for Null.
  if (!stop) {
    buf->clear();
    buf->fail(ZOR_FMT_ERR_INVALID_CALL);
    return 0;
  }
  const zorVariant &v = *value;
  if (v.vt == ZOR_VAR_NULL) return 0;  // nothing to show
  double serial = 0;
  bool plainText = false;
  if (!serialOf(v, buf, &serial, &plainText)) return plainText ? 1 : 0;

  zorDateFormatter f{buf, *zorIntl()};
  ZorDissectDate(serial, &f.t.year, &f.t.month, &f.t.day, &f.t.weekday, &f.t.dayOfYear, &f.t.week,
                 &f.t.hour, &f.t.minute, &f.t.second);
  f.timeAlone = f.t.year == 1899 && f.t.month == 12 && f.t.day == 30;

  // The 12-hour clock: an AM/PM form ends the pattern.
  for (const char *p = pattern; p < stop;) {
    if (*p == '"') {
      // memchr cannot return null here: sectionEnd skipped quotes and backslashes in the same way
      // and found every quote before stop closed.
      p = static_cast<const char *>(memchr(p + 1, '"', (size_t)(stop - p - 1))) + 1;
      continue;
    }
    if (*p == '\\') {
      p += 2;
      continue;
    }
    if ((*p | 0x20) == 'a' &&
        (restIs(p + 1, stop, "m/pm") || restIs(p + 1, stop, "/p") || restIs(p + 1, stop, "mpm"))) {
      // walk needs this before its first hour: at 15:05 "h:nn AM/PM" must give "3:05 PM".
      f.twelveHour = true;
      break;
    }
    ++p;
  }

  uint16_t start = buf->length;
  f.walk(pattern, stop, false);
  if (buf->error == ZOR_FMT_ERR_INVALID_CALL) buf->length = start;
  return 0;
}
