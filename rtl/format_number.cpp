// Format: the number formatter (up to four sections: positive, negative,
// zero, Null) and the number reader Format uses for String values.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "format.h"
#include "intl.h"
#include "variant.h"

// Reads text as a number, and writes a value under a number pattern. For the latter, analyse
// splits the pattern into sections and counts their placeholders, readValue brings the value to a
// common form, chooseSection picks the section, and digitsOf reduces the value to decimal digits
// with an exponent. roundDigits cuts those to what the section can show, and writeSection puts
// them into the pattern. The order counts: the section's scale must be added before rounding, and
// a value that rounds to zero chooses its section a second time. Rounding works on digit text, so
// it is decimal and not binary.
bool parseFormatNumber(const char *text, size_t len, double *out) {
  if (!text) return false;
  const char *p = text, *end = text + len;
  auto blanks = [&] {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
  };
  blanks();
  std::string number;
  if (p < end && (*p == '+' || *p == '-')) number += *p++;
  int digits = 0;
  bool point = false;
  while (p < end && ((*p >= '0' && *p <= '9') || (*p == '.' && !point))) {
    if (*p == '.') point = true;
    else ++digits;
    number += *p++;
  }
  if (!digits) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    number += 'e';
    ++p;
    if (p < end && (*p == '+' || *p == '-')) number += *p++;
    int expDigits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      number += *p++;
      ++expDigits;
    }
    if (!expDigits) return false;
  }
  blanks();
  if (p != end) return false;
  // A number past the range of Double is not a number here.
  double d = strtod(number.c_str(), nullptr);
  // Infinity minus itself is NaN, which differs from 0, so "1E400" is rejected.
  if (d - d != 0) return false;
  *out = d;
  return true;
}

namespace {

// Filled by analyse. start and exponentAt point into the caller's pattern, which must outlive the
// section. Each "%" adds 2 to scale and each scaling comma takes away 3.
struct zorNumberSection {
  const char *start = nullptr;
  size_t length = 0;
  int intDigits = 0;      // integer digit placeholders
  int decDigits = 0;      // decimal placeholders
  int forcedDecimals = 0; // decimals up to the last "0" among them
  bool exponent = false;
  const char *exponentAt = nullptr;  // the "E" of the exponent
  bool grouping = false;
  int scale = 0;          // power of ten
};

// The value's significant digits: 0.0123 is "123" with exponent -1.
struct zorDigits {
  // Read as 0.digits times ten to the exponent: 12.5 is "125" with exponent 2. After trimDigits
  // there are no zeros at either end.
  std::string digits;
  int exponent = 0;
  bool negative = false;
  bool zero = false;
};

// Quoted text: the position after the closing quote, or null.
const char *skipQuote(const char *p, const char *end) {
  const char *q = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
  return q ? q + 1 : nullptr;
}

// Analyses the sections; false (error 5) for a malformed pattern.
bool analyse(const char *pattern, size_t len, zorNumberSection *sections, int *count) {
  const char *p = pattern, *end = pattern + len;
  int n = 0;
  // A ";" at the end still opens an empty section, so "0;" counts two; chooseSection passes over
  // an empty second or third section. Text after a fourth ";" is ignored.
  while (n < 4) {
    zorNumberSection &s = sections[n++];
    s = zorNumberSection{};
    s.start = p;
    bool point = false, inExponent = false;
    while (p < end && *p != ';') {
      char c = *p;
      if (c == '"') {
        if (!(p = skipQuote(p, end))) return false;
        inExponent = false;
        continue;
      }
      if (c == '\\' || c == '*') {
        p = p + 2 > end ? end : p + 2;
        inExponent = false;
        continue;
      }
      if (inExponent && (c == '0' || c == '#')) {
        ++p;
        continue;
      }
      inExponent = false;
      if (c == '#' || c == '0') {
        if (!point) ++s.intDigits;
        else {
          ++s.decDigits;
          if (c == '0') s.forcedDecimals = s.decDigits;
        }
      } else if (c == '.') {
        point = true;
      } else if (c == '%') {
        s.scale += 2;
      } else if (c == ',') {
        const char *run = p;
        while (p < end && *p == ',') ++p;
        if (s.intDigits > 0) {
          // Commas straight before the point, ";" or the end divide by 1000 each; others after an
          // integer placeholder ask for grouping. "0,," has scale -6 and shows 1234567 as "1",
          // while "#,##0" groups.
          if (p == end || *p == ';' || *p == '.') s.scale -= 3 * (int)(p - run);
          else s.grouping = true;
        }
        continue;
      } else if ((c == 'E' || c == 'e') && !s.exponent && p > s.start &&
                 (p[-1] == '0' || p[-1] == '#')) {
        // Directly after a digit placeholder "E" starts the exponent; elsewhere
        // it is an ordinary character.
        if (p + 1 >= end || (p[1] != '+' && p[1] != '-')) return false;
        s.exponent = true;
        s.exponentAt = p;
        inExponent = true;
        p += 2;
        continue;
      }
      ++p;
    }
    s.length = (size_t)(p - s.start);
    if (p >= end) break;
    ++p;  // the ";"
  }
  *count = n;
  return true;
}

void digitsOfUnsigned(unsigned long long v, zorDigits *d) {
  char b[24];
  snprintf(b, sizeof b, "%llu", v);
  d->digits = b;
  d->exponent = (int)d->digits.size();
}

// Significant digits of a double, rounded by the standard conversion.
void digitsOfDouble(double v, int significant, zorDigits *d) {
  char b[48];
  // This format puts one digit before the point, hence the 1 added to the exponent below: 1234.5
  // prints with e+03 and gets exponent 4.
  snprintf(b, sizeof b, "%.*e", significant - 1, v < 0 ? -v : v);
  d->digits.clear();
  const char *p = b;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d->digits += *p;
  d->exponent = (*p == 'e' ? atoi(p + 1) : 0) + 1;
}

void trimDigits(zorDigits *d) {
  size_t first = d->digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d->digits.clear();
    d->zero = true;
    return;
  }
  d->exponent -= (int)first;
  d->digits.erase(0, first);
  d->digits.erase(d->digits.find_last_not_of('0') + 1);
}

// Rounds half up to keep digits; a carry out of the first digit gives "1"
// and one more integer digit.
void roundDigits(zorDigits *d, int keep) {
  // keep falls below zero when the first digit lies more than one place past the last decimal
  // shown: 0.001 under "0.0" has exponent -2, so keep is -1 and the result is zero.
  if (keep < 0) {
    d->digits.clear();
  } else if ((size_t)keep < d->digits.size()) {
    // With keep 0 the first digit decides alone: 0.05 under "0.0" is "5" with exponent -1 and
    // becomes "1" with exponent 0, shown as 0.1.
    bool carry = d->digits[(size_t)keep] > '4';
    d->digits.resize((size_t)keep);
    for (int i = keep - 1; carry && i >= 0; --i) {
      if (d->digits[(size_t)i] == '9') d->digits[(size_t)i] = '0';
      else {
        ++d->digits[(size_t)i];
        carry = false;
      }
    }
    if (carry) {
      d->digits.insert(d->digits.begin(), '1');
      ++d->exponent;
    }
  }
  trimDigits(d);
}

// sign tells the caller to write a minus itself. That happens only when a negative value falls
// back to the first section; a second section has to carry its own sign.
int chooseSection(const zorNumberSection *s, int count, bool zero, bool negative, bool *sign) {
  *sign = false;
  if (zero) return count >= 3 && s[2].length ? 2 : 0;
  if (negative) {
    if (count >= 2 && s[1].length) return 1;
    *sign = true;
  }
  return 0;
}

// The value's sign and digits; false when it cannot be read as a number
// (the error is set).
enum class Kind { Null, Integer, Currency, Double, Single };

// kind decides which field holds the value: real for Single and Double, magnitude for Integer and
// Currency. The defaults already stand for zero, which is what Empty formats as.
struct zorNumberValue {
  Kind kind = Kind::Integer;
  unsigned long long magnitude = 0;  // Integer, Long, Currency (x 10000)
  double real = 0;
  bool negative = false;
};

bool readValue(const zorVariant &v, zorFormatBuffer *buf, zorNumberValue *out) {
  switch (v.vt) {
  case ZOR_VAR_NULL: out->kind = Kind::Null; return true;
  case ZOR_VAR_EMPTY: return true;
  case ZOR_VAR_INTEGER:
  case ZOR_VAR_LONG: {
    long long x = v.vt == ZOR_VAR_INTEGER ? v.iVal : v.lVal;
    out->negative = x < 0;
    out->magnitude = (unsigned long long)(x < 0 ? -x : x);
    return true;
  }
  case ZOR_VAR_CURRENCY:
    out->kind = Kind::Currency;
    out->negative = v.cyVal < 0;
    // Unsigned subtraction gives the magnitude even of the lowest 64-bit value, whose negative
    // does not fit the signed type.
    out->magnitude = v.cyVal < 0 ? 0ull - (unsigned long long)v.cyVal : (unsigned long long)v.cyVal;
    return true;
  case ZOR_VAR_SINGLE:
    out->kind = Kind::Single;
    out->real = v.fltVal;
    break;
  case ZOR_VAR_DOUBLE:
  case ZOR_VAR_DATE:
    out->kind = Kind::Double;
    out->real = v.dblVal;
    break;
  case ZOR_VAR_STRING: {
    size_t n;
    const char *s = variantText(&v, &n);
    out->kind = Kind::Double;
    if (!formatStringAsDouble(buf->context, s, n, &out->real)) {
      buf->fail(13);
      return false;
    }
    break;
  }
  default: {
    zorVariant src = v, dst = {};
    int16_t err = changeVariantType(buf->context, &dst, &src, 0, ZOR_VAR_DOUBLE);
    if (err) {
      buf->fail((uint16_t)err);
      return false;
    }
    out->kind = Kind::Double;
    out->real = dst.dblVal;
    break;
  }
  }
  out->negative = out->real < 0;
  return true;
}

bool isZero(const zorNumberValue &v) {
  if (v.kind == Kind::Single || v.kind == Kind::Double) return v.real == 0;
  return v.magnitude == 0;
}

void digitsOf(const zorNumberValue &v, bool exponent, zorDigits *d) {
  d->negative = v.negative;
  switch (v.kind) {
  case Kind::Null: break;
  case Kind::Integer: digitsOfUnsigned(v.magnitude, d); break;
  case Kind::Currency:
    digitsOfUnsigned(v.magnitude, d);
    d->exponent -= 4;
    break;
  // Fifteen digits hide the binary remainder: 1.005 is stored slightly low but reads as "1005", so
  // "0.00" rounds it up to 1.01.
  case Kind::Double: digitsOfDouble(v.real, exponent ? 16 : 15, d); break;
  case Kind::Single:
    digitsOfDouble(v.real, exponent ? 16 : 9, d);
    if (!exponent) {
      trimDigits(d);
      // Nine digits cut to eight remove the noise of a Single: 0.1 reads as "100000001" and ends
      // as "1".
      if (d->digits.size() > 8) roundDigits(d, 8);
    }
    break;
  }
  trimDigits(d);
}

// Writes the section's pattern with the digits.
void writeSection(const zorNumberSection &s, const zorDigits &d, zorFormatBuffer *buf) {
  const zorIntlSettings &intl = *zorIntl();
  const char *p = s.start, *end = s.start + s.length;

  // Integer digits, and the exponent shown in scientific notation.
  std::string intText, decSource;
  int displayExponent = 0;
  if (s.exponent) {
    if (!d.zero) {
      std::string all = d.digits;
      if (all.size() < (size_t)s.intDigits) all.append((size_t)s.intDigits - all.size(), '0');
      intText = all.substr(0, (size_t)s.intDigits);
      decSource = all.substr((size_t)s.intDigits);
      // The integer placeholders fix how many digits stand before the point, and the exponent
      // makes up for it: 1234.5 under "0.00E+00" is rounded to "123", splits into "1" and "23",
      // and with 4 - 1 = 3 shows "1.23E+03".
      displayExponent = d.exponent + s.scale - s.intDigits;
    }
  } else if (!d.zero) {
    if (d.exponent > 0) {
      intText = d.digits.substr(0, (size_t)d.exponent);
      if (intText.size() < (size_t)d.exponent) intText.append((size_t)d.exponent - intText.size(), '0');
      decSource = d.digits.size() > (size_t)d.exponent ? d.digits.substr((size_t)d.exponent) : "";
    } else {
      decSource = std::string((size_t)-d.exponent, '0') + d.digits;
    }
  }

  // What each integer placeholder emits, to know the count of positions.
  int placeholders = s.intDigits;
  // Grouping needs the number of integer characters before the first is written. The dry run below
  // adds the zeros that the main loop will fill in, so both must follow the same rules: 5 under
  // "0,000" has one digit and three zeros, and positions is 4.
  int positions = (int)intText.size();
  {
    int left = placeholders, digitsLeft = (int)intText.size();
    if (digitsLeft > left) digitsLeft = left;
    bool zeroSeen = false;
    for (const char *q = p; q < end && left > 0;) {
      char c = *q;
      if (c == '"') {
        q = skipQuote(q, end);
        if (!q) break;
        continue;
      }
      if (c == '\\' || c == '*') {
        q += 2;
        continue;
      }
      if (c == '.') break;
      if (c == '#' || c == '0') {
        if (c == '0') zeroSeen = true;
        if (digitsLeft >= left) --digitsLeft;
        else if (zeroSeen) ++positions;
        --left;
      }
      ++q;
    }
  }

  int emitted = 0;
  auto putIntDigit = [&](char c) {
    buf->put(c);
    ++emitted;
    // A separator follows when the digits still to come are a multiple of three, so 1234567 gets
    // one after 1 and one after 4.
    int toCome = positions - emitted;
    if (s.grouping && toCome > 0 && toCome % 3 == 0) buf->put(intl.thousandSeparator);
  };

  size_t nextDigit = 0;
  int intLeft = placeholders;
  bool firstPlaceholder = true, zeroSeen = false, point = false;
  int decIndex = 0;
  while (p < end && !buf->error) {
    char c = *p;
    if (c == '"') {
      const char *q = skipQuote(p, end);
      // q is past the closing quote, so the 2 takes off both quotes. It cannot be null, as analyse
      // rejected unclosed ones.
      buf->put(p + 1, (size_t)(q - p - 2));
      p = q;
      continue;
    }
    if (c == '\\') {
      if (p + 1 < end) buf->put(p[1]);
      p += 2;
      continue;
    }
    if (c == '*') {
      p += 2;
      continue;
    }
    if ((c == '#' || c == '0') && !point) {
      if (firstPlaceholder) {
        firstPlaceholder = false;
        while (intText.size() - nextDigit > (size_t)intLeft) putIntDigit(intText[nextDigit++]);
      }
      if (c == '0') zeroSeen = true;
      // Placeholders fill from the right: 7 under "#00" skips the "#", writes a zero for the first
      // "0" and puts 7 in the last.
      if (intText.size() - nextDigit >= (size_t)intLeft) putIntDigit(intText[nextDigit++]);
      else if (zeroSeen) putIntDigit('0');
      --intLeft;
    } else if (c == '#' || c == '0') {
      // Once the digits run out, zeros go up to the last "0" placeholder: 1.5 shows as "1.500"
      // under "0.0#0" but as "1.5" under "0.0##".
      ++decIndex;
      if ((size_t)decIndex <= decSource.size()) buf->put(decSource[(size_t)decIndex - 1]);
      else if (c == '0' || decIndex < s.forcedDecimals) buf->put('0');
    } else if (c == '.') {
      if (firstPlaceholder && intLeft == 0) {
        // No integer placeholders: integer digits still have to show.
        firstPlaceholder = false;
        while (nextDigit < intText.size()) putIntDigit(intText[nextDigit++]);
      }
      point = true;
      buf->put(intl.decimalSeparator);
    } else if (p == s.exponentAt) {
      buf->put(c);
      bool plus = p[1] == '+';
      p += 2;
      int zeros = 0;
      while (p < end && (*p == '0' || *p == '#')) {
        if (*p == '0') ++zeros;
        ++p;
      }
      int e = displayExponent;
      if (e < 0) buf->put('-');
      else if (plus) buf->put('+');
      int mag = e < 0 ? -e : e;
      int width = zeros < 1 ? 1 : zeros;
      char b[16];
      snprintf(b, sizeof b, "%0*d", width, mag);
      buf->put(b);
      // Digits after the exponent are no more mantissa decimals.
      point = true;
      decIndex = 1 << 20;
      continue;
    } else if (c == '/') {
      buf->put(intl.dateSeparator);
    } else if (c == ':') {
      buf->put(intl.timeSeparator);
    } else if (c != ',') {
      // "%" lands here and is copied, its factor of 100 being in scale already. Commas are
      // dropped, as analyse has given them their effect.
      buf->put(c);
    }
    ++p;
  }
}

}  // namespace

void formatNumber(const zorVariant *value, const char *pattern, size_t len, zorFormatBuffer *buf) {
  zorNumberSection sections[4];
  int count = 0;
  if (!analyse(pattern, len, sections, &count)) {
    buf->fail(ZOR_FMT_ERR_INVALID_CALL);
    return;
  }
  zorNumberValue v;
  if (!readValue(*value, buf, &v)) return;
  if (v.kind == Kind::Null) {
    if (count >= 4) writeSection(sections[3], zorDigits{"", 0, false, true}, buf);
    return;
  }
  bool zero = isZero(v), sign = false;
  int index = chooseSection(sections, count, zero, v.negative, &sign);
  // Written ahead of the section, the minus precedes literals as well: -5 under "$0" gives "-$5".
  if (sign) buf->put('-');
  zorDigits d;
  digitsOf(v, sections[index].exponent, &d);
  const zorNumberSection *s = &sections[index];
  if (!d.zero) {
    if (s->exponent) {
      roundDigits(&d, s->intDigits + s->decDigits);
    } else {
      // Scaling moves only the exponent and leaves the digits exact: 0.256 under "0%" goes from
      // exponent 0 to 2, keeps two digits and shows "26%".
      d.exponent += s->scale;
      roundDigits(&d, d.exponent + s->decDigits);
    }
    // A value can vanish in rounding: 0.001 under "0.0;-0.0;-" ends with no digits, takes the
    // third section and shows "-".
    if (d.zero) s = &sections[chooseSection(sections, count, true, false, &sign)];
  }
  writeSection(*s, d, buf);
}
