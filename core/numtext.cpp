// Numeric-text rules, number texts and the typing of Input # fields.
#include "numtext.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "bstr.h"
#include "conversions.h"
#include "currency.h"
#include "date.h"
#include "errors.h"
#include "evalsupport.h"
#include "variant.h"

namespace {

struct zorScan {
  const char *p, *end;
  bool atEnd() const { return p >= end; }
  char peek() const { return atEnd() ? '\0' : *p; }
  bool digit() const { return !atEnd() && *p >= '0' && *p <= '9'; }
  void blanks() {
    while (!atEnd() && *p == ' ') ++p;
  }
  int digits() {
    int n = 0;
    while (digit()) ++p, ++n;
    return n;
  }
  void sign() {
    if (!atEnd() && (*p == '+' || *p == '-')) ++p;
  }
};

}  // namespace

bool isNumericText(const char *text, size_t len) {
  if (!text || len == 0) return true;
  zorScan s{text, text + len};
  s.blanks();
  s.sign();
  int seen = s.digits();
  if (s.peek() == '.') {
    ++s.p;
    if (s.atEnd()) return true;  // "5." and "." are numeric
    if (s.digits() == 0) return false;
  } else if (seen == 0) {
    return false;
  }
  char c = s.peek();
  if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
    ++s.p;
    s.sign();
    if (s.digits() == 0) return false;
  }
  s.blanks();
  return s.atEnd();
}

bool isIntegerText(const char *text, size_t len) {
  if (!text || len == 0) return true;
  zorScan s{text, text + len};
  s.blanks();
  s.sign();
  s.digits();
  s.blanks();
  return s.atEnd();
}

int textToDouble(const char *text, size_t len, double *out) {
  if (!text || len == 0) {
    *out = 0.0;
    return 0;
  }
  if (!isNumericText(text, len)) return -1;
  // The numeric check leaves only blanks, a sign, digits, one point and an
  // exponent: a D exponent mark reads as E.
  std::string copy(text, len);
  for (char &c : copy)
    if (c == 'D' || c == 'd') c = 'E';
  const char *begin = copy.c_str();
  while (*begin == ' ') ++begin;
  // A lone point (with or without a sign) is 0; strtod would not read it.
  char *stop = nullptr;
  double v = strtod(begin, &stop);
  if (stop == begin) v = 0.0;
  *out = v;
  return 0;
}

bool isNumericText(const char *text) { return isNumericText(text, text ? strlen(text) : 0); }
bool isIntegerText(const char *text) { return isIntegerText(text, text ? strlen(text) : 0); }
int textToDouble(const char *text, double *out) { return textToDouble(text, text ? strlen(text) : 0, out); }

int formatSignificant(double value, int digits, char *buf) {
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  char *o = buf;
  if (!isfinite(value)) {
    // Not produced by the conversions (they refuse such operands); keep it readable.
    return sprintf(buf, isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf"));
  }
  // digits significant digits, rounded: d.ddddde[+-]x
  char e[40];
  snprintf(e, sizeof e, "%+.*e", digits - 1, value);
  bool negative = e[0] == '-';
  char mant[24];
  int d = 0;
  const char *q = e + 1;
  for (; *q && *q != 'e'; ++q)
    if (*q >= '0' && *q <= '9') mant[d++] = *q;
  int p = atoi(q + 1) + 1;  // position of the decimal point
  while (d > 0 && mant[d - 1] == '0') --d;
  if (d == 0) {
    strcpy(buf, "0");
    return 1;
  }
  int width = p < 0 ? d - p : (d > p ? d : p);
  if (negative) *o++ = '-';
  if (width > digits) {
    *o++ = mant[0];
    if (d > 1) {
      *o++ = '.';
      for (int i = 1; i < d; ++i) *o++ = mant[i];
    }
    o += sprintf(o, "E%c%d", p > 0 ? '+' : '-', p > 0 ? p - 1 : 1 - p);
    return (int)(o - buf);
  }
  if (p > 0) {
    for (int i = 0; i < p; ++i) *o++ = i < d ? mant[i] : '0';
    if (d > p) {
      *o++ = '.';
      for (int i = p; i < d; ++i) *o++ = mant[i];
    }
  } else {
    *o++ = '.';
    for (int i = 0; i < -p; ++i) *o++ = '0';
    for (int i = 0; i < d; ++i) *o++ = mant[i];
  }
  *o = '\0';
  return (int)(o - buf);
}

// ---- Input # field typing -------------------------------------------------------

namespace {

int16_t makeString(const char *text, size_t len, zorVariant *v) {
  if (len > ZOR_BSTR_MAX_LENGTH) return ZOR_ERR_OUT_OF_STRING_SPACE;
  zorBStr s = ZorAllocStringLen(text, (uint16_t)len);
  if (!s && len) return ZOR_ERR_OUT_OF_MEMORY;
  v->vt = ZOR_VAR_STRING;
  v->strVal = s;
  return 0;
}

// The text as an integral number within [lo, hi]. Fields are typed without
// losing digits: a fraction does not make an Integer or a Long.
bool integralIn(const char *text, size_t len, double lo, double hi, double *out) {
  double d;
  if (textToDouble(text, len, &d) != 0) return false;
  if (!isfinite(d) || d != floor(d) || d < lo || d > hi) return false;
  *out = d;
  return true;
}

bool currencyOf(zorContext *ctx, const char *text, size_t len, zorCurrency *out) {
  std::string copy(text, len);
  if (copy.find('\0') != std::string::npos) return false;
  return parseCurrency(ctx, copy.c_str(), out) == 0;
}

bool finiteDouble(const char *text, size_t len, double *out) {
  return textToDouble(text, len, out) == 0 && isfinite(*out);
}

}  // namespace

namespace {
int16_t typeField(zorContext *ctx, const char *text, size_t len, zorVariant *v);
}

// Runs under the evaluator guard: the decimal conversions then give the same
// Doubles whatever floating-point precision the calling thread runs at.
int16_t textToVariant(zorContext *ctx, const char *text, size_t len, zorVariant *v) {
  if (!v) return ZOR_ERR_ILLEGAL_CALL;
  return runGuarded([&] { return typeField(ctx, text, len, v); });
}

namespace {
int16_t typeField(zorContext *ctx, const char *text, size_t len, zorVariant *v) {
  ZorVariantInit(v);
  v->strVal = nullptr;
  if (!text || len == 0) return 0;  // Empty

  if (text[0] == '#') {
    if (len == 6 && memcmp(text, "#NULL#", 6) == 0) {
      v->vt = ZOR_VAR_NULL;
      return 0;
    }
    // Write # puts dates as year-month-day, the fixed order; a date literal
    // in another order is read in the order of the settings.
    double serial;
    if (len >= 2 && (parseDateText(ctx, text + 1, (uint32_t)(len - 2), &serial, 1) == 0 ||
                     parseDateText(ctx, text + 1, (uint32_t)(len - 2), &serial, 0) == 0)) {
      v->vt = ZOR_VAR_DATE;
      v->date = serial;
      return 0;
    }
    return makeString(text, len, v);
  }

  const char *rest = text;
  size_t restLen = len - 1;
  double d;
  switch (text[len - 1]) {
    case '!':
      if (finiteDouble(rest, restLen, &d) && fabs(d) <= 3.4028235e38) {
        v->vt = ZOR_VAR_SINGLE;
        v->fltVal = (float)d;
        return 0;
      }
      return makeString(text, len, v);
    case '#':
      if (finiteDouble(rest, restLen, &d)) {
        v->vt = ZOR_VAR_DOUBLE;
        v->dblVal = d;
        return 0;
      }
      return makeString(text, len, v);
    case '%':
      if (isIntegerText(rest, restLen) && integralIn(rest, restLen, -32768, 32767, &d)) {
        v->vt = ZOR_VAR_INTEGER;
        v->iVal = (int16_t)d;
        return 0;
      }
      return makeString(text, len, v);
    case '&':
      if (isIntegerText(rest, restLen) && integralIn(rest, restLen, -2147483648.0, 2147483647.0, &d)) {
        v->vt = ZOR_VAR_LONG;
        v->lVal = (int32_t)d;
        return 0;
      }
      return makeString(text, len, v);
    case '@': {
      zorCurrency c;
      if (isNumericText(rest, restLen) && currencyOf(ctx, rest, restLen, &c)) {
        v->vt = ZOR_VAR_CURRENCY;
        v->cyVal = c;
        return 0;
      }
      return makeString(text, len, v);
    }
    default:
      break;
  }

  const char *point = (const char *)memchr(text, '.', len);
  if (point) {
    zorCurrency c;
    if ((size_t)(text + len - (point + 1)) <= 4 && currencyOf(ctx, text, len, &c)) {
      v->vt = ZOR_VAR_CURRENCY;
      v->cyVal = c;
      return 0;
    }
  } else {
    if (integralIn(text, len, -32768, 32767, &d)) {
      v->vt = ZOR_VAR_INTEGER;
      v->iVal = (int16_t)d;
      return 0;
    }
    if (integralIn(text, len, -2147483648.0, 2147483647.0, &d)) {
      v->vt = ZOR_VAR_LONG;
      v->lVal = (int32_t)d;
      return 0;
    }
  }
  if (finiteDouble(text, len, &d)) {
    v->vt = ZOR_VAR_DOUBLE;
    v->dblVal = d;
    return 0;
  }
  return makeString(text, len, v);
}
}  // namespace
