// Helpers for the value-layer tests: building variants and describing them.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "bstr.h"
#include "variant.h"

namespace vt {

inline zorVariant empty() { return zorVariant{}; }
inline zorVariant null() { zorVariant v{}; v.vt = ZOR_VAR_NULL; return v; }
inline zorVariant i(int16_t x) { zorVariant v{}; v.vt = ZOR_VAR_INTEGER; v.iVal = x; return v; }
inline zorVariant l(int32_t x) { zorVariant v{}; v.vt = ZOR_VAR_LONG; v.lVal = x; return v; }
inline zorVariant f(float x) { zorVariant v{}; v.vt = ZOR_VAR_SINGLE; v.fltVal = x; return v; }
inline zorVariant d(double x) { zorVariant v{}; v.vt = ZOR_VAR_DOUBLE; v.dblVal = x; return v; }
inline zorVariant dt(double x) { zorVariant v{}; v.vt = ZOR_VAR_DATE; v.date = x; return v; }
// Currency from its scaled value (value x 10000).
inline zorVariant cy(int64_t scaled) { zorVariant v{}; v.vt = ZOR_VAR_CURRENCY; v.cyVal = scaled; return v; }
// A String variant; the test owns it (clear it, or let Owned do so).
inline zorVariant s(const char *text) {
  zorVariant v{};
  v.vt = ZOR_VAR_STRING;
  v.strVal = ZorAllocString(text);
  return v;
}
inline zorVariant sLen(const char *text, uint16_t len) {
  zorVariant v{};
  v.vt = ZOR_VAR_STRING;
  v.strVal = ZorAllocStringLen(text, len);
  return v;
}

// Human-readable form, for comparisons and messages: "I:5", "S:abc", "Null".
inline std::string show(const zorVariant &v) {
  char b[80];
  switch (v.vt) {
    case ZOR_VAR_EMPTY: return "Empty";
    case ZOR_VAR_NULL: return "Null";
    case ZOR_VAR_INTEGER: snprintf(b, sizeof b, "I:%d", v.iVal); return b;
    case ZOR_VAR_LONG: snprintf(b, sizeof b, "L:%ld", (long)v.lVal); return b;
    case ZOR_VAR_SINGLE: snprintf(b, sizeof b, "F:%.9g", (double)v.fltVal); return b;
    case ZOR_VAR_DOUBLE: snprintf(b, sizeof b, "D:%.17g", v.dblVal); return b;
    case ZOR_VAR_DATE: snprintf(b, sizeof b, "T:%.17g", v.date); return b;
    case ZOR_VAR_CURRENCY: snprintf(b, sizeof b, "C:%lld", (long long)v.cyVal); return b;
    case ZOR_VAR_STRING: return "S:" + std::string(v.strVal ? v.strVal : "", bstrLength(v.strVal));
    default: snprintf(b, sizeof b, "vt%u", v.vt); return b;
  }
}

// Owns a variant for the length of a test.
struct Owned {
  zorVariant v;
  Owned(zorVariant x = {}) : v(x) {}
  ~Owned() { clearVariant(nullptr, &v); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
};

}  // namespace vt
