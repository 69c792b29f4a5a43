// Date serial numbers (ZorBuildDate, ZorDissectDate) and the date-text parser.
//
// The parser is a scanner over the text (longest match, the locale's
// separators read as ":" and "/") and a deterministic parser over the
// resulting tokens that applies the field rules of each date and time form.
#include "date.h"
#include <windows.h>
#include <math.h>
#include <string.h>
#include "intl.h"

namespace {

// Converts between calendar fields and date serials, and reads dates and times from text. A serial
// counts days from 30 December 1899, with the time of day as its fraction. For text, a scanner
// turns characters into tokens, a parser assigns the numbers to fields by locale order or fixed
// order, and ZorBuildDate makes the final range check and the serial. The parser also calls
// ZorBuildDate without an output to choose between two readings of the same numbers, so a change
// to its limits changes which reading wins.
const uint16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const uint8_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be known to be 1 to 12, as it indexes the table unchecked.
int monthLength(int32_t year, int month) {
  return month == 2 && isLeap(year) ? 29 : kMonthLength[month - 1];
}

// Calendar date of a day count since 1 January 1970 (proleptic Gregorian).
void civilFromDays(int32_t z, int32_t *year, int *month, int *day) {
  // Moves the origin to 1 March of year 0. With years starting in March the leap day comes last,
  // so month lengths need no leap test.
  z += 719468;
  // Division truncates toward zero, so negative counts are shifted first to get the floor; the day
  // within the 400-year era then stays in 0 to 146096.
  int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  uint32_t doe = (uint32_t)(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives a year of 0 to 399 even
  // on the last day of a leap year.
  uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int32_t y = (int32_t)yoe + era * 400;
  uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March span 153 days, which gives the month without a table. Serial 36526
  // arrives with doy 306, so mp is 10: month 1, day 1. January and February belong to the next
  // calendar year, which turns 1999 into 2000.
  uint32_t mp = (5 * doy + 2) / 153;
  *day = (int)(doy - (153 * mp + 2) / 5 + 1);
  *month = (int)(mp < 10 ? mp + 3 : mp - 9);
  *year = y + (*month <= 2);
}

// Serial of 1 January 1970, the day civilFromDays counts from.
constexpr int32_t kSerialOf1970 = 25569;

}  // namespace

ZOR_API(short) ZorBuildDate(uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                            uint16_t minute, uint16_t second, double *serial) {
  int32_t y = year;
  // Years 0 to 99 mean 1900 to 1999, so the earliest year that can be expressed is 100.
  if (y < 100) y += 1900;
  // The day count below is only defined up to the year 9999.
  if (y > 9999) return 1;
  if (hour > 23 || minute >= 60 || second >= 60) return 1;
  // The month is tested before monthLength is called, which keeps its table index in range.
  if (month == 0 || month > 12 || day == 0 || day > monthLength(y, month)) return 1;
  // Years are counted back from 10000. In that direction the leap year is the last of each group
  // of four, so the one to three years left over are plain and need no correction. For 2000, Y is
  // 8000 and the day count is 3652425 - 20 * 146097 = 730485, which gives serial 36526 for 1
  // January.
  int32_t Y = 10000 - y;
  int32_t days = 3652425 - 146097 * (Y / 400) - 36524 * ((Y % 400) / 100) -
                 1461 * ((Y % 100) / 4) - 365 * (Y % 4);
  days += kDaysBefore[month - 1] + (month > 2 && isLeap(y) ? 1 : 0);
  double s = (double)(days + day - 1 - 693959) +
             (double)(hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 the whole part must still name the day and the fraction's size the time. Day -2
  // at 06:00 sums to -1.75; floor gives -2 and the result becomes -2.25, which ZorDissectDate
  // splits back into -2 and 0.25.
  if (s < 0) {
    double whole = floor(s);
    if (s != whole) s = whole - (s - whole);
  }
  // A null serial makes the call a pure validity test, which is how validDate uses it.
  if (serial) *serial = s;
  return 0;
}

ZOR_API(void) ZorDissectDate(double serial, uint16_t *year, uint16_t *month, uint16_t *day,
                             uint16_t *weekday, uint16_t *dayOfYear, uint16_t *weekOfYear,
                             uint16_t *hour, uint16_t *minute, uint16_t *second) {
  int y, mo, d, wd, doy, wk;
  double whole = serial == serial ? trunc(serial) : 0.0;  // NaN reads as day 0
  // Serials outside the supported range are clamped to the first or last day, with the weekday and
  // week that belong to that day.
  if (whole < ZOR_DATE_MIN_SERIAL) {
    y = 100, mo = 1, d = 1, wd = 6, doy = 1, wk = 1;
  } else if (whole > ZOR_DATE_MAX_SERIAL) {
    y = 9999, mo = 12, d = 31, wd = 6, doy = 365, wk = 53;
  } else {
    int32_t dn = (int32_t)whole;
    // Sunday is 1. The offset also keeps the dividend positive for early dates: 1 January 100 is
    // serial -657434 and leaves 36531.
    wd = (int)((dn + 693965) % 7) + 1;
    int32_t cy;
    civilFromDays(dn - kSerialOf1970, &cy, &mo, &d);
    y = (int)cy;
    doy = kDaysBefore[mo - 1] + (mo > 2 && isLeap(y) ? 1 : 0) + d;
    // Weekday of 1 January of the same year, with 0 mapped to 7. Adding 372 keeps the sum positive
    // even for day 366.
    int w = (wd - doy + 372) % 7;
    if (w == 0) w = 7;
    // Weeks begin on Sunday and week 1 contains 1 January. A weekday lower than that of 1 January
    // means a Sunday has passed within the current seven days: 2 January 2000 is a Sunday after a
    // Saturday, so it is in week 2.
    wk = (doy - 1) / 7 + 1 + (wd < w ? 1 : 0);
  }
  double fraction = serial == serial ? fabs(serial - trunc(serial)) : 0.0;
  uint32_t secs = (uint32_t)(fraction * 86400.0 + 0.5);
  // Each output is optional; null pointers are skipped.
  if (year) *year = (uint16_t)y;
  if (month) *month = (uint16_t)mo;
  if (day) *day = (uint16_t)d;
  if (weekday) *weekday = (uint16_t)wd;
  if (dayOfYear) *dayOfYear = (uint16_t)doy;
  if (weekOfYear) *weekOfYear = (uint16_t)wk;
  if (hour) *hour = (uint16_t)(secs / 3600);
  if (minute) *minute = (uint16_t)((secs / 60) % 60);
  if (second) *second = (uint16_t)(secs % 60);
}

// ---- the date-text parser ----------------------------------------------------

int monthOfName(const char *letters, uint32_t count) {
  static const char *const kMonths[12] = {"january", "february", "march",     "april",
                                          "may",     "june",     "july",      "august",
                                          "september", "october", "november", "december"};
  // Three letters are enough to tell all months apart, and any longer prefix is accepted: "sept"
  // gives 9. Setting bit 0x20 folds case, which is valid because the scanner passes only letters.
  if (count < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const char *name = kMonths[m];
    // Longer input cannot be a prefix, and this test also keeps the comparison inside the name.
    if (count > strlen(name)) continue;
    uint32_t i = 0;
    while (i < count && (letters[i] | 0x20) == name[i]) ++i;
    if (i == count) return m + 1;
  }
  return 0;
}

namespace {

enum zorDateTokenKind {
  DT_END,
  DT_ERROR,
  DT_NUMBER,       // digits
  DT_NUMBER_TIME,  // digits immediately followed by a time separator
  DT_DATE_SEP,     // "/", "-", "," (value: the character)
  DT_TIME_SEP,
  DT_MONTH,        // value 1..12
  DT_AM,
  DT_PM,
};

// The value carries the number, the separator character or the month; for other kinds it is 0.
struct zorDateToken {
  zorDateTokenKind kind;
  uint32_t value;
};

// Longest token the scanner keeps (its token buffer holds 1024 bytes).
constexpr uint32_t kTokenLimit = 1023;
// A number too large for any field saturates here; it never validates.
constexpr uint32_t kNumberSaturated = 0xFFFFFFFFu;
// Most tokens a parse looks at; no valid date text has more than a dozen.
constexpr int kMaxTokens = 32;

// Makes one forward pass over borrowed text, which must outlive the scanner. Reads are bounded by
// the length, so no terminating NUL is needed.
class zorDateScanner {
public:
  zorDateScanner(const char *text, uint32_t length, char timeSep, char dateSep)
      : text_(text), length_(length), timeSep_(timeSep), dateSep_(dateSep) {}

  zorDateToken next() {
    while (pos_ < length_ && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (pos_ >= length_) return {DT_END, 0};
    char c = at(pos_);
    if (c >= '0' && c <= '9') return number();
    if (c == '/' || c == '-' || c == ',') {
      ++pos_;
      return {DT_DATE_SEP, (uint32_t)(unsigned char)c};
    }
    // A dot counts as a time separator unless the locale uses it between date parts; at() has then
    // already turned it into "/", so "31.12.1999" scans as a date.
    if (c == ':' || c == '.') {
      ++pos_;
      return {DT_TIME_SEP, 0};
    }
    if (isLetter(c)) return word();
    ++pos_;
    return {DT_ERROR, 0};
  }

private:
  // The character at i, with the locale's separators read as ":" and "/".
  char at(uint32_t i) const {
    char c = text_[i];
    if (c == timeSep_) return ':';
    if (c == dateSep_) return '/';
    return c;
  }
  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  zorDateToken number() {
    uint32_t start = pos_;
    uint64_t value = 0;
    while (pos_ < length_ && at(pos_) >= '0' && at(pos_) <= '9') {
      value = value * 10 + (uint32_t)(at(pos_) - '0');
      // Clamping after each digit keeps the next multiplication well inside 64 bits, however many
      // digits follow.
      if (value > kNumberSaturated) value = kNumberSaturated;
      ++pos_;
    }
    if (pos_ - start > kTokenLimit) return {DT_ERROR, 0};
    uint32_t v = (uint32_t)value;
    // The separator is only looked at and comes out as the next token. The distinct kind lets the
    // parser recognise a time from its first token, without backtracking.
    if (pos_ < length_ && (at(pos_) == ':' || at(pos_) == '.')) return {DT_NUMBER_TIME, v};
    uint32_t look = pos_;
    while (look < length_ && (text_[look] == ' ' || text_[look] == '\t')) ++look;
    // Blanks at the end of the text are accepted. "1 /2" is an error, while "1/ 2" passes because
    // next() skips blanks after a separator.
    if (look > pos_ && look < length_) {
      char c = at(look);
      // A number with blanks before a separator is not part of any form.
      if (c == ':' || c == '.' || c == '/' || c == '-' || c == ',') return {DT_ERROR, 0};
    }
    return {DT_NUMBER, v};
  }

  zorDateToken word() {
    uint32_t start = pos_;
    while (pos_ < length_ && isLetter(at(pos_))) ++pos_;
    uint32_t n = pos_ - start;
    if (n > kTokenLimit) return {DT_ERROR, 0};
    const char *w = text_ + start;
    // Tested before the month names, which need at least three letters.
    if (n == 2 && (w[1] | 0x20) == 'm') {
      if ((w[0] | 0x20) == 'a') return {DT_AM, 0};
      if ((w[0] | 0x20) == 'p') return {DT_PM, 0};
    }
    int m = monthOfName(w, n);
    return m ? zorDateToken{DT_MONTH, (uint32_t)m} : zorDateToken{DT_ERROR, 0};
  }

  const char *text_;
  uint32_t length_;
  uint32_t pos_ = 0;
  char timeSep_, dateSep_;
};

// Fields being built. Numbers keep their full value until ZorBuildDate, so a
// field too large for it is refused rather than wrapped.
struct zorDateFields {
  // The default date is serial 0, so text holding only a time yields just the fraction of a day.
  uint32_t year = 1899, month = 12, day = 30;
  uint32_t hour = 0, minute = 0, second = 0;
  // Set when the text has a known form but breaks a field rule. Parsing still succeeds, so
  // parseDateText has to test this as well.
  bool invalid = false;
};

bool validDate(uint32_t year, uint32_t month, uint32_t day) {
  // Checked before the casts, as 65537 would otherwise wrap to month 1.
  if (year > 0xFFFF || month > 0xFFFF || day > 0xFFFF) return false;
  return ZorBuildDate((uint16_t)year, (uint16_t)month, (uint16_t)day, 0, 0, 0, nullptr) == 0;
}

uint32_t currentYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

// Walks the tokens with one cursor, p_. Numbers are assigned to fields before they are fully
// checked, so a true result from parse() does not yet mean a real date. With fixed order set, the
// locale's order settings are ignored and numbers read as year, month, day.
class zorDateParser {
public:
  zorDateParser(const zorDateToken *tokens, int count, bool fixedOrder, int32_t monthBeforeDay,
                int32_t yearFirst)
      : t_(tokens), n_(count), fixed_(fixedOrder), monthFirst_(monthBeforeDay != 0),
        yearFirst_(yearFirst != 0) {}

  // False when the text is not one of the forms; fields hold the result.
  bool parse(zorDateFields &f) {
    f = zorDateFields();
    if (kind() == DT_ERROR) return false;
    if (startsTime()) {
      if (!time(f)) return false;
      if (kind() != DT_END) {
        if (fixed_) return false;  // time before date only in locale order
        if (!date(f)) return false;
      }
    } else {
      if (!date(f)) return false;
      if (kind() != DT_END && !time(f)) return false;
    }
    return kind() == DT_END;
  }

private:
  zorDateTokenKind kind(int ahead = 0) const {
    // The end is not stored as a token; reading past the last one reports DT_END, so looking ahead
    // needs no bounds checks.
    return p_ + ahead < n_ ? t_[p_ + ahead].kind : DT_END;
  }
  uint32_t value(int ahead = 0) const { return p_ + ahead < n_ ? t_[p_ + ahead].value : 0; }
  bool startsTime() const { return kind() == DT_NUMBER_TIME; }

  // time: hms [am | pm]; hms: h ":" m | h ":" m ":" s
  bool time(zorDateFields &f) {
    if (kind() != DT_NUMBER_TIME || kind(1) != DT_TIME_SEP) return false;
    f.hour = value();
    p_ += 2;
    if (kind() == DT_NUMBER) {
      f.minute = value();
      f.second = 0;
      p_ += 1;
    } else if (kind() == DT_NUMBER_TIME && kind(1) == DT_TIME_SEP && kind(2) == DT_NUMBER) {
      // "10:30:15" arrives as two DT_NUMBER_TIME tokens, each with its separator, and a final
      // DT_NUMBER. A trailing separator as in "10:30:" leaves no final number and is refused.
      f.minute = value();
      f.second = value(2);
      p_ += 3;
    } else {
      return false;
    }
    if (kind() == DT_PM) {
      ++p_;
      // 12 pm stays 12 and 1 pm becomes 13, while 12 am becomes 0. Hours above 12 contradict the
      // suffix.
      if (f.hour > 12) f.invalid = true;
      else if (f.hour < 12) f.hour += 12;
    } else if (kind() == DT_AM) {
      ++p_;
      if (f.hour > 12) f.invalid = true;
      else if (f.hour == 12) f.hour = 0;
    }
    return true;
  }

  // An optional date separator: its character, or 0 when absent.
  uint32_t optionalSep() {
    if (kind() != DT_DATE_SEP) return 0;
    return t_[p_++].value;
  }

  // yearpart: nothing | number | separator number. False for a separator
  // that no number follows.
  bool yearPart(bool *present, uint32_t *number) {
    *present = false;
    // Only a plain number counts as the year, so in "5 jan 10:30" the 10 is left for the time.
    // With a comma before the 10 the text is refused.
    if (kind() == DT_NUMBER) {
      *present = true;
      *number = value();
      ++p_;
    } else if (kind() == DT_DATE_SEP) {
      if (kind(1) != DT_NUMBER) return false;
      *present = true;
      *number = value(1);
      p_ += 2;
    }
    return true;
  }

  void monthDay(uint32_t first, uint32_t second, uint32_t *month, uint32_t *day) const {
    if (monthFirst_) *month = first, *day = second;
    else *month = second, *day = first;
  }

  bool date(zorDateFields &f) {
    if (kind() == DT_MONTH) return dateMonthFirst(f);
    if (kind() != DT_NUMBER) return false;
    uint32_t a = value();
    ++p_;
    uint32_t sep1 = optionalSep();
    if (kind() == DT_MONTH) return dateNumberMonth(f, a);
    if (kind() != DT_NUMBER) return false;
    uint32_t b = value();
    ++p_;
    // A third number, with a separator or none before it, makes a three-part date.
    bool third = kind() == DT_NUMBER || (kind() == DT_DATE_SEP && kind(1) == DT_NUMBER);
    if (!third) {
      if (sep1 == 0) return false;  // two numbers need their separator
      // In fixed order two numbers are month and day of the current year, with no second reading.
      if (fixed_) {
        f.month = a, f.day = b, f.year = currentYear();
        return true;
      }
      f.year = currentYear();
      monthDay(a, b, &f.month, &f.day);
      // If the pair is no month and day, it is read as year and month: "1995/6" becomes 1 June
      // 1995. This second reading is not checked here; ZorBuildDate decides at the end.
      if (!validDate(f.year, f.month, f.day)) f.year = a, f.month = b, f.day = 1;
      return true;
    }
    uint32_t sep2 = optionalSep();
    uint32_t c = value();
    ++p_;
    // Both gaps must use the same separator or both none, so "1/2-99" is refused. The locale's own
    // separator was mapped to "/" and may be mixed with it.
    if (sep1 != sep2) f.invalid = true;
    if (fixed_) {
      f.year = a, f.month = b, f.day = c;
    } else if (yearFirst_) {
      f.year = a;
      monthDay(b, c, &f.month, &f.day);
    } else {
      monthDay(a, b, &f.month, &f.day);
      f.year = c;
      // The year-last reading wins whenever it is a real date. "1999/2/3" fails it, so 1999
      // becomes the year and the other two follow the locale's month and day order.
      if (!validDate(f.year, f.month, f.day)) {
        f.year = a;
        monthDay(b, c, &f.month, &f.day);
      }
    }
    return true;
  }

  // a sep monthname yearpart
  bool dateNumberMonth(zorDateFields &f, uint32_t a) {
    f.month = value();
    ++p_;
    bool hasYear;
    uint32_t yp = 0;
    if (!yearPart(&hasYear, &yp)) return false;
    if (fixed_) {
      f.year = a;
      // Without a second number, fixed order takes the first as the year and the day as 1.
      f.day = hasYear ? yp : 1;
      return true;
    }
    if (!hasYear) {
      f.year = currentYear();
      f.day = a;
    } else if (yearFirst_) {
      f.year = a, f.day = yp;
    } else {
      f.day = a, f.year = yp;
    }
    // Recovers from a guess in the wrong order: "1999 feb 3" in a year-last locale first gives day
    // 1999 of year 3, then swaps to day 3 of 1999.
    if (!validDate(f.year, f.month, f.day)) {
      uint32_t swap = f.day;
      f.day = f.year;
      f.year = swap;
    }
    return true;
  }

  // monthname sep a yearpart
  bool dateMonthFirst(zorDateFields &f) {
    f.month = value();
    ++p_;
    // The separator is discarded, so here it need not match the one before the year.
    optionalSep();
    if (kind() != DT_NUMBER) return false;
    // The number after a month name is always the day, so "jan 1999" fails the final range check
    // instead of naming a month.
    f.day = value();
    ++p_;
    bool hasYear;
    uint32_t yp = 0;
    if (!yearPart(&hasYear, &yp)) return false;
    if (fixed_ && hasYear) return false;
    f.year = hasYear ? yp : currentYear();
    return true;
  }

  const zorDateToken *t_;
  int n_;
  int p_ = 0;
  bool fixed_, monthFirst_, yearFirst_;
};

}  // namespace

int parseDateText(zorContext *, const char *text, uint32_t length, double *out, int fixedOrder) {
  if (!text) return 1;
  const zorIntlSettings *intl = zorIntl();
  zorDateScanner scanner(text, length, intl->timeSeparator, intl->dateSeparator);
  zorDateToken tokens[kMaxTokens];
  int count = 0;
  for (;;) {
    zorDateToken tok = scanner.next();
    if (tok.kind == DT_END) break;
    if (count == kMaxTokens) return 1;  // longer than any date form
    tokens[count++] = tok;
    // The error token is stored so that the parser meets it and fails, as no form accepts that
    // kind.
    if (tok.kind == DT_ERROR) break;
  }
  zorDateParser parser(tokens, count, fixedOrder != 0, intl->monthBeforeDay, intl->yearFirst);
  zorDateFields f;
  if (!parser.parse(f) || f.invalid) return 1;
  // Refuses values that the casts below would wrap; ZorBuildDate can only judge what fits in 16
  // bits.
  if (f.year > 0xFFFF || f.month > 0xFFFF || f.day > 0xFFFF || f.hour > 0xFFFF ||
      f.minute > 0xFFFF || f.second > 0xFFFF)
    return 1;
  double serial;
  if (ZorBuildDate((uint16_t)f.year, (uint16_t)f.month, (uint16_t)f.day, (uint16_t)f.hour,
                   (uint16_t)f.minute, (uint16_t)f.second, &serial) != 0)
    return 1;
  // Written only on success, so a failed parse leaves the caller's value as it was.
  if (out) *out = serial;
  return 0;
}

int parseDate(zorContext *context, const char *text, double *out, int fixedOrder) {
  if (!text) return 1;
  return parseDateText(context, text, (uint32_t)strlen(text), out, fixedOrder);
}
