// General date display over the international settings.
#include "datetext.h"
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "intl.h"
#include "zor_date.h"

namespace {

const char *const dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char *const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

struct zorDateParts {
  uint16_t year, month, day, weekday, dayOfYear, week, hour, minute, second;
};

void appendNumber(std::string &out, unsigned v, bool twoDigits) {
  char b[12];
  snprintf(b, sizeof b, twoDigits ? "%02u" : "%u", v);
  out += b;
}

// Counts how often one letter repeats from p, in either case; lower must be lower case, because
// bit 0x20 is set before comparing. Callers start on a matching letter, so the result is at least
// 1 and their loop advances.
size_t runOf(const char *p, char lower) {
  size_t n = 0;
  while (p[n] && (p[n] | 0x20) == lower) ++n;
  return n;
}

// Expands a date pattern of the settings: d, dd, ddd, dddd (day), M .. MMMM
// (month), y (day of year), yy (two digits for 1900..1999, else the full
// year), yyyy; text in single quotes is literal; every other character
// stands for itself.
void expandDatePattern(std::string &out, const char *pat, const zorDateParts &t) {
  for (const char *p = pat; *p;) {
    char c = *p;
    if (c == '\'') {
      const char *q = strchr(p + 1, '\'');
      // Without a closing quote the rest of the pattern is literal, and p lands exactly on the
      // terminator. With one, 'de' gives n = 2 and p moves 4, past both quotes.
      size_t n = q ? (size_t)(q - p - 1) : strlen(p + 1);
      out.append(p + 1, n);
      p += n + 1 + (q ? 1 : 0);
      continue;
    }
    char lc = c | 0x20;
    if (lc == 'd') {
      size_t n = runOf(p, 'd');
      // Weekday 1 gives (1 + 6) % 7 = 0, Sunday; adding 6 instead of subtracting 1 keeps a zero
      // weekday inside the table.
      if (n >= 4) out += dayNames[(t.weekday + 6) % 7];
      else if (n == 3) out.append(dayNames[(t.weekday + 6) % 7], 3);
      else appendNumber(out, t.day, n == 2);
      p += n;
    } else if (lc == 'm') {
      size_t n = runOf(p, 'm');
      const char *name = monthNames[(t.month + 11) % 12];
      if (n >= 4) out += name;
      else if (n == 3) out.append(name, 3);
      else appendNumber(out, t.month, n == 2);
      p += n;
    } else if (lc == 'y') {
      size_t n = runOf(p, 'y');
      // Under yy, 1995 prints 95 and 1905 prints 05, but 2005 prints in full, so the century stays
      // visible.
      if (n >= 3 || (n == 2 && (t.year < 1900 || t.year > 1999))) appendNumber(out, t.year, false);
      else if (n == 2) appendNumber(out, t.year % 100, true);
      else appendNumber(out, t.dayOfYear, false);
      p += n;
    } else {
      out += c;
      ++p;
    }
  }
}

void appendTimeOfDay(std::string &out, const zorDateParts &t, const zorIntlSettings &s) {
  unsigned h = t.hour;
  if (!s.clock24) {
    // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
    h %= 12;
    if (h == 0) h = 12;
  }
  appendNumber(out, h, s.hourLeadingZero != 0);
  out += s.timeSeparator;
  appendNumber(out, t.minute, true);
  out += s.timeSeparator;
  appendNumber(out, t.second, true);
  if (!s.clock24) {
    out += ' ';
    // Tests the original hour, because h has already been folded to 1..12.
    const char *suffix = t.hour < 12 ? s.amSuffix : s.pmSuffix;
    if (suffix) out += suffix;
  }
}

}  // namespace

int formatGeneralDate(double serial, char *buf, size_t size) {
  const zorIntlSettings &s = *zorIntl();
  zorDateParts t = {};
  ZorDissectDate(serial, &t.year, &t.month, &t.day, &t.weekday, &t.dayOfYear, &t.week, &t.hour,
                 &t.minute, &t.second);
  std::string out;
  // Day zero of the serial numbers counts as no date, so serial 0.5 shows just noon, and serial 0
  // shows midnight rather than an empty text.
  bool timeAlone = t.year == 1899 && t.month == 12 && t.day == 30;
  if (timeAlone) {
    appendTimeOfDay(out, t, s);
  } else {
    expandDatePattern(out, s.shortDate ? s.shortDate : "M/d/yy", t);
    if (t.hour || t.minute || t.second) {
      out += ' ';
      appendTimeOfDay(out, t, s);
    }
  }
  // Must come before the subtraction below: size is unsigned, so size - 1 would wrap to a huge
  // limit for memcpy.
  if (size == 0) return 0;
  size_t n = out.size() < size - 1 ? out.size() : size - 1;
  memcpy(buf, out.data(), n);
  buf[n] = '\0';
  return (int)n;
}
