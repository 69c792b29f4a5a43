// String builtins.
#include "strings.h"
#include <windows.h>
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "bstr.h"
#include "context.h"
#include "currency.h"
#include "errfn.h"
#include "errors.h"
#include "numtext.h"
#include "process.h"
#include "thread.h"
#include "variant.h"

namespace {

// A Variant of type 10 carrying this code stands for an argument that was left out;
// coerceOptionalArg turns it into the empty or zero value of the type asked for.
constexpr uint32_t kMissingParam = 0x80020004u;  // DISP_E_PARAMNOTFOUND
// A descriptor keeps its length in 16 bits, so 65535 is the largest count that survives the casts
// below; 65536 would wrap to 0.
constexpr uint16_t kMaxText = 0xFFFF;            // longest descriptor text

// ---- results ------------------------------------------------------------------------

zorStringDescr textResult(zorContext *ctx, const char *text, uint32_t n) {
  // The range is checked before the cast to uint16_t. Should rtlRaise come back, the caller still
  // gets an empty descriptor that needs no freeing.
  if (n > kMaxText) {
    rtlRaise(ctx, ZOR_ERR_OUT_OF_STRING_SPACE);
    return zorStringDescr{0, 0, nullptr};
  }
  zorStringDescr d = ZorCreateStringDescr(ctx, text, (uint16_t)n);
  // A null data pointer counts as a failed allocation only when there was text to store; an empty
  // text may have no data.
  if (n && !d.data) rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

// Zeroes the result slot without releasing what it held, so the slot must not own a string when a
// builtin is called. It hands the pointer back so that callers can test for a null result and go
// on in one expression.
zorVariant *clearResult(zorVariant *result) {
  if (result) memset(result, 0, sizeof *result);
  return result;
}

zorVariant *nullResult(zorVariant *result) {
  if (clearResult(result)) result->vt = ZOR_VAR_NULL;
  return result;
}

zorVariant *integerResult(zorVariant *result, int16_t value) {
  if (clearResult(result)) {
    result->vt = ZOR_VAR_INTEGER;
    result->iVal = value;
  }
  return result;
}

// A String Variant holding a copy of the text: 0, 14 (too long) or 7.
int16_t makeStringVariant(zorVariant *result, const char *text, uint32_t n) {
  // With no result slot there is nothing to build, and that counts as success. Callers that touch
  // the result afterwards must therefore test it for null themselves.
  if (!clearResult(result)) return 0;
  if (n > ZOR_BSTR_MAX_LENGTH) return ZOR_ERR_OUT_OF_STRING_SPACE;
  result->vt = ZOR_VAR_STRING;
  // An empty text gets no allocation: a String Variant with a null strVal is the empty String, and
  // readers of strVal have to allow for that.
  if (n) {
    result->strVal = ZorAllocStringLen(text, (uint16_t)n);
    if (!result->strVal) {
      // The type is taken back on failure, because a String with a null payload would otherwise
      // read as a valid empty String.
      result->vt = ZOR_VAR_EMPTY;
      return ZOR_ERR_OUT_OF_MEMORY;
    }
  }
  return 0;
}

zorVariant *stringVariant(zorVariant *result, zorContext *ctx, const char *text, uint32_t n) {
  if (int16_t st = makeStringVariant(result, text, n)) rtlRaise(ctx, st);
  return result;
}

// A String result made from a descriptor result (the descriptor is freed).
zorVariant *variantFromDescr(zorVariant *result, zorContext *ctx, zorStringDescr d) {
  zorVariant *r = stringVariant(result, ctx, d.data, d.length);
  ZorFreeDescr(&d);
  return r;
}

// ---- arguments ----------------------------------------------------------------------

struct View {
  // A counted piece of text that belongs to someone else. It has no terminator to rely on, may
  // contain zero bytes, and must not outlive the descriptor, Variant or buffer it points into.
  const char *p;
  uint32_t n;
};

View viewOf(const zorStringDescr *s) {
  // The pointer is never null, even for a missing string, so the text operations can hand it to
  // memcpy, memcmp and pointer arithmetic without testing it.
  if (!s || !s->data) return View{"", 0};
  return View{s->data, s->length};
}

// The text of a Variant argument: a String is used in place; any other
// value is converted, and the converted text released by the destructor.
class VarText {
public:
  // The outcome is one of three: isNull for a Null Variant or a null pointer, a non-zero status
  // for a failed conversion, or a usable view. Callers test isNull first and status next. For a
  // String the view points into the argument itself, so the argument must stay unchanged while the
  // view is in use.
  VarText(zorContext *ctx, const zorVariant *arg) : ctx_(ctx) {
    const zorVariant *v = rtlVariantTarget(arg);
    if (!v || variantBaseType(v) == ZOR_VAR_NULL) {
      isNull_ = true;
      return;
    }
    if (variantBaseType(v) == ZOR_VAR_STRING) {
      zorBStr s = *static_cast<const zorBStr *>(variantPayload(v));
      view_ = View{s ? s : "", bstrLength(s)};
      return;
    }
    status_ = coerceOptionalArg(ctx, &temp_, v, ZOR_VAR_STRING);
    if (status_ == 0) view_ = View{temp_.strVal ? temp_.strVal : "", bstrLength(temp_.strVal)};
  }
  ~VarText() { release(); }
  // Callable early, before an error is raised, and again from the destructor: after the first call
  // temp_ is zero and the second finds nothing to clear. A view of converted text is dangling
  // afterwards, while one of a String argument is not affected.
  void release() {
    if (temp_.vt) clearVariant(ctx_, &temp_);
    memset(&temp_, 0, sizeof temp_);
  }
  bool isNull() const { return isNull_; }
  int16_t status() const { return status_; }
  View view() const { return view_; }

private:
  zorContext *ctx_;
  zorVariant temp_ = {};
  View view_ = {"", 0};
  bool isNull_ = false;
  int16_t status_ = 0;
};

// ---- text operations ---------------------------------------------------------------

View trimView(View t, bool left, bool right) {
  // Only the space character is trimmed; tabs and line ends stay. Both loops test the length
  // first, so a text of nothing but spaces ends as an empty view instead of running past its end.
  if (left)
    while (t.n && t.p[0] == ' ') ++t.p, --t.n;
  if (right)
    while (t.n && t.p[t.n - 1] == ' ') --t.n;
  return t;
}

// Characters of the active multi-byte code page: a lead byte and its trail
// byte count once.
uint32_t characterCount(View t) {
  // In a single-byte code page the byte count is the character count, which saves the scan.
  if (!zorMultiByte()) return t.n;
  uint32_t count = 0;
  // The loop step counts one character, and the body skips the trail byte of a lead byte. Lead,
  // trail, 'a' gives 2. A lead byte with nothing after it counts as one character.
  for (uint32_t i = 0; i < t.n; ++i, ++count)
    if (IsDBCSLeadByte((BYTE)t.p[i]) && i + 1 < t.n) ++i;
  return count;
}

// LEFT / RIGHT / MID on a view: 0 and the part, or 5.
int16_t leftOf(View t, int16_t n, View *out) {
  // Only a negative count is an error. A count beyond the text gives the whole text: 9 characters
  // of "abc" is "abc".
  if (n < 0) return ZOR_ERR_ILLEGAL_CALL;
  *out = View{t.p, (uint32_t)n < t.n ? (uint32_t)n : t.n};
  return 0;
}
int16_t rightOf(View t, int16_t n, View *out) {
  if (n < 0) return ZOR_ERR_ILLEGAL_CALL;
  // The count is cut to the text before it is subtracted, or the start would fall before the first
  // byte. For "abcde" and 2 the part starts at offset 3 and is "de".
  uint32_t k = (uint32_t)n < t.n ? (uint32_t)n : t.n;
  *out = View{t.p + t.n - k, k};
  return 0;
}
int16_t midOf(View t, int32_t start, int32_t length, View *out) {
  if (start <= 0 || length < -1) return ZOR_ERR_ILLEGAL_CALL;  // -1: to the end
  // A start past the end is not an error; the result is just empty. The test also keeps the
  // subtraction for rest from wrapping below zero.
  if ((uint32_t)start > t.n) {
    *out = View{t.p, 0};
    return 0;
  }
  // Bytes from start to the end, start included. For "abcde" with start 2 rest is 4, so length 3
  // gives "bcd" and length 10 is cut to "bcde".
  uint32_t rest = t.n - (uint32_t)(start - 1);
  uint32_t k = (length < 0 || (uint32_t)length > rest) ? rest : (uint32_t)length;
  *out = View{t.p + start - 1, k};
  return 0;
}

// A copy of the text mapped with the ANSI code page's locale-aware case.
zorStringDescr caseCopy(zorContext *ctx, View t, bool upper) {
  // The copy is made first and mapped in place, so the source string keeps its case. An empty
  // text, or a failed copy that returned, has no data and is passed back as it is.
  zorStringDescr d = textResult(ctx, t.p, t.n);
  if (d.data) {
    if (upper)
      CharUpperBuffA(d.data, d.length);
    else
      CharLowerBuffA(d.data, d.length);
  }
  return d;
}

// 1-based position of search in text at or after start, 0 when absent.
int16_t findText(View text, View search, int32_t start, bool ignoreCase) {
  // Needs start to be at least 1, which the callers check. This test comes before the one for an
  // empty search, so searching an empty text gives 0 even when the search is empty too.
  if ((uint32_t)start > text.n) return 0;
  // An empty search text is found right where the search starts.
  if (search.n == 0) return (int16_t)start;
  uint32_t from = (uint32_t)start - 1;
  // From is below text.n here, so the subtraction cannot wrap. A search text longer than what is
  // left cannot match.
  if (search.n > text.n - from) return 0;
  for (uint32_t i = from; i + search.n <= text.n; ++i) {
    // Both ways compare windows of the same byte length. Without ignoreCase the bytes must be
    // identical; with it the user's locale decides what is equal.
    bool same = ignoreCase ? CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.p + i,
                                            (int)search.n, search.p, (int)search.n) == CSTR_EQUAL
                           : memcmp(text.p + i, search.p, search.n) == 0;
    if (same) return (int16_t)(i + 1);
  }
  return 0;
}

// The character of STRING: 0 and the byte, or the error.
int16_t fillCharacter(zorContext *ctx, const zorVariant *arg, char *out) {
  const zorVariant *v = rtlVariantTarget(arg);
  uint16_t type = v ? variantBaseType(v) : ZOR_VAR_EMPTY;
  if (type == ZOR_VAR_STRING) {
    zorBStr s = *static_cast<const zorBStr *>(variantPayload(v));
    // An empty String has no first character to repeat, so it is an error and not a zero byte.
    if (!bstrLength(s)) return ZOR_ERR_ILLEGAL_CALL;
    *out = s[0];
    return 0;
  }
  // Just the low byte of a number is used and no range is checked: 321 (0x141) gives 65, the
  // letter A, and -1 gives byte 255.
  if (type == ZOR_VAR_INTEGER) {
    *out = (char)(*static_cast<const int16_t *>(variantPayload(v)) & 0xFF);
    return 0;
  }
  zorVariant temp = {};
  // Other types go through Integer. A left-out or null argument becomes 0 here and so fills with
  // zero bytes.
  int16_t st = coerceOptionalArg(ctx, &temp, v, ZOR_VAR_INTEGER);
  if (st) return st;
  *out = (char)(temp.iVal & 0xFF);
  return 0;
}

// n copies of a character: 0 with the descriptor, or the error.
int16_t filled(zorContext *ctx, int16_t n, char c, zorStringDescr *out) {
  *out = zorStringDescr{0, 0, nullptr};
  // The output is already an empty descriptor at this point, so callers can return it after an
  // error. A count of 0 leaves it that way and succeeds.
  if (n < 0) return ZOR_ERR_ILLEGAL_CALL;
  if (n == 0) return 0;
  char *buf = static_cast<char *>(malloc((size_t)n));
  if (!buf) return ZOR_ERR_OUT_OF_MEMORY;
  memset(buf, c, (size_t)n);
  *out = ZorCreateStringDescr(ctx, buf, (uint16_t)n);
  free(buf);
  return out->data ? 0 : ZOR_ERR_OUT_OF_MEMORY;
}

// True for infinities and NaNs, whose exponent bits are all set in the IEEE format. The bits are
// copied out with memcpy because reading a float through an integer pointer is undefined
// behaviour.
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

// The 32-bit value HEX and OCT write: 0 with the value, or the error.
int16_t radixValue(zorContext *ctx, const zorVariant *arg, uint32_t *out, bool *empty) {
  const zorVariant *v = rtlVariantTarget(arg);
  uint16_t type = v ? variantBaseType(v) : ZOR_VAR_EMPTY;
  const void *p = v ? variantPayload(v) : nullptr;
  *empty = false;
  switch (type) {
    // An Empty Variant or a null argument is reported through the flag and value stays untouched;
    // radixText then writes "0" without looking at the value.
    case ZOR_VAR_EMPTY:
      *empty = true;
      return 0;
    case ZOR_VAR_NULL:
      return ZOR_ERR_INVALID_USE_OF_NULL;
    // The cast to 16 bits stops the sign from spreading into the upper half: Integer -1 gives FFFF
    // in hexadecimal, while Long -1 gives FFFFFFFF.
    case ZOR_VAR_INTEGER:
      *out = (uint16_t)*static_cast<const int16_t *>(p);
      return 0;
    case ZOR_VAR_LONG:
      *out = (uint32_t)*static_cast<const int32_t *>(p);
      return 0;
    // Infinities and NaNs are turned away as an overflow before the conversion to Long sees them.
    case ZOR_VAR_SINGLE:
      if (allOnesExponent(*static_cast<const float *>(p))) return ZOR_ERR_OVERFLOW;
      break;
    case ZOR_VAR_DOUBLE:
    case ZOR_VAR_DATE:
      if (allOnesExponent(*static_cast<const double *>(p))) return ZOR_ERR_OVERFLOW;
      break;
    default:
      break;
  }
  // What is left is converted to Long: floating-point values, Currency, dates, Strings and the
  // other types. The pointer v is not null here, since a null argument took the Empty case.
  zorVariant temp = {};
  int16_t st = changeVariantType(ctx, &temp, const_cast<zorVariant *>(v), 0, ZOR_VAR_LONG);
  if (st) {
    clearVariant(ctx, &temp);
    if (st == ZOR_ERR_OVERFLOW || st == ZOR_ERR_TYPE_MISMATCH) return st;
    // Overflow and type mismatch pass through unchanged. Another conversion error is reported as
    // an overflow for a Single, Double or Currency, and as a type mismatch for the rest.
    return (type == ZOR_VAR_SINGLE || type == ZOR_VAR_DOUBLE || type == ZOR_VAR_CURRENCY)
               ? ZOR_ERR_OVERFLOW
               : ZOR_ERR_TYPE_MISMATCH;
  }
  *out = (uint32_t)temp.lVal;
  return 0;
}

int radixText(uint32_t value, bool empty, bool hex, char *buf) {
  if (empty) return sprintf(buf, "0");
  return sprintf(buf, hex ? "%lX" : "%lo", (unsigned long)value);
}

// The field boundaries of GETFIELD / SETFIELD.
struct Field {
  uint32_t start;     // byte offset of the field
  uint32_t length;    // bytes up to the next separator or the end
  uint32_t missing;   // separators lacking before the field
};

// Finds field n, counted from 1, where a byte found in seps ends a field. In "a,b,c" field 2
// starts at 2 with length 1. Field 5 needs 4 separators and finds 2, so missing is 2 and the field
// is empty at the end of the text. n must be at least 1, or want wraps to a huge number.
Field findField(View text, int16_t n, View seps) {
  auto isSep = [&](char c) { return memchr(seps.p, c, seps.n) != nullptr; };
  uint32_t passed = 0, i = 0, start = 0;
  uint32_t want = (uint32_t)n - 1;
  // The scan stops just behind the separator that opens the wanted field. For field 1 nothing is
  // scanned and the start stays 0.
  while (passed < want && i < text.n) {
    if (isSep(text.p[i])) {
      ++passed;
      start = i + 1;
    }
    ++i;
  }
  Field f;
  f.missing = want - passed;
  // When separators are lacking, the start moves to the end of the text, where rtlSetField appends
  // them. A field after a final separator also starts there but has missing 0: field 2 of "a,"
  // exists and is empty.
  f.start = passed == want ? start : text.n;
  uint32_t j = f.start;
  while (j < text.n && !isSep(text.p[j])) ++j;
  f.length = j - f.start;
  return f;
}

// The writable bytes of a MID$ / LSET / RSET target.
struct Target {
  // Points straight into the target variable. Writing through it changes bytes but not the length,
  // so these statements cannot grow or shrink their target.
  char *p;
  uint32_t n;
};

// A Variant target: Null raises 94; other non-String values are converted
// to String in place first. 0 with the bytes, or the error.
int16_t variantTarget(zorContext *ctx, zorVariant *arg, Target *out) {
  zorVariant *v = const_cast<zorVariant *>(rtlVariantTarget(arg));
  if (!v) return ZOR_ERR_ILLEGAL_CALL;
  // A by-value number or Empty Variant becomes a String here and stays one, even if the assignment
  // that follows fails.
  uint16_t type = variantBaseType(v);
  if (type == ZOR_VAR_NULL) return ZOR_ERR_INVALID_USE_OF_NULL;
  if (type != ZOR_VAR_STRING) {
    // A by-reference typed variable cannot change its type.
    if (v->vt & ZOR_VAR_BYREF) return ZOR_ERR_TYPE_MISMATCH;
    int16_t st = changeVariantType(ctx, v, v, 0, ZOR_VAR_STRING);
    if (st) return st;
  }
  // The payload is read only after the conversion, which replaces it. An empty String yields a
  // null pointer with length 0, and midAssign and justify both stop before using it.
  zorBStr s = *static_cast<const zorBStr *>(variantPayload(v));
  *out = Target{s, bstrLength(s)};
  return 0;
}

int16_t midAssign(Target t, View text, int32_t length, int32_t start) {
  // Start must fall inside the target, so an empty target is refused whatever start is given. Past
  // this test t.p points at real bytes and the room worked out below is at least 1.
  if (start <= 0 || (uint32_t)start > t.n || length <= 0) return ZOR_ERR_ILLEGAL_CALL;
  uint32_t count = (uint32_t)length;
  // The count is the smallest of the requested length, the room from start to the end, and the
  // text. With a 5-byte target, start 3 and length 10 the room is 3, so at most 3 bytes change.
  if (t.n - (uint32_t)start + 1 < count) count = t.n - (uint32_t)start + 1;
  if (text.n < count) count = text.n;
  memcpy(t.p + start - 1, text.p, count);
  return 0;
}

void justify(Target t, View src, bool right) {
  if (t.n == 0 || !t.p) return;
  // A source that is too long loses its end whether it is aligned left or right: "abcde" put into
  // 3 bytes gives "abc" both times.
  if (src.n >= t.n) {
    memmove(t.p, src.p, t.n);
    return;
  }
  uint32_t pad = t.n - src.n;
  if (right) {
    // The text is moved before the padding is written, and with memmove, because the source may
    // share bytes with the target and the spaces could overwrite it. "ab" set right in 5 bytes
    // gives three spaces and then "ab".
    memmove(t.p + pad, src.p, src.n);
    memset(t.p, ' ', pad);
  } else {
    memmove(t.p, src.p, src.n);
    memset(t.p + src.n, ' ', pad);
  }
}

Target descrTarget(zorStringDescr *d) {
  // An unset string becomes an empty target. LSET and RSET then do nothing, while a MID$
  // assignment raises an illegal call.
  if (!d || !d->data) return Target{nullptr, 0};
  return Target{d->data, d->length};
}

Target fixedTarget(int16_t length, char *buffer) {
  if (!buffer || length <= 0) return Target{nullptr, 0};
  return Target{buffer, (uint32_t)length};
}

// Raises -2430 with the builtin's name in its text.
void raiseInvalidArguments(zorContext *ctx, const char *name) {
  if (!ctx) return;
  // The thread formats the message with the builtin's name. Without a thread only the number is
  // recorded, as 16 bits: -2430 is kept as 63106.
  if (zorThread *t = ctx->getThread()) {
    t->raiseErrorf(-2430, name);
    return;
  }
  ctx->setErrorNumber((uint16_t)-2430, true);
}

// Variant form of a String builtin over the argument's text.
template <class F>
zorVariant *overText(zorVariant *result, zorContext *ctx, zorVariant *arg, F f) {
  // The function f gets the argument's text and answers with a part of it, or with an error code.
  // A Null argument gives a Null result and f is not called.
  VarText t(ctx, arg);
  if (t.isNull()) return nullResult(result);
  if (int16_t st = t.status()) {
    clearResult(result);
    t.release();
    rtlRaise(ctx, st);
    return result;
  }
  View out = {"", 0};
  int16_t st = f(t.view(), &out);
  // The part returned by f still lies in the argument's text or in the text converted by t, so it
  // is copied into the result while t holds it.
  if (!st) st = makeStringVariant(result, out.p, out.n);
  if (st) {
    clearResult(result);
    t.release();  // the converted text goes before the error unwinds
    rtlRaise(ctx, st);
  }
  return result;
}

// LCASE / UCASE of a Variant: the copy is mapped in place.
zorVariant *caseVariant(zorVariant *result, zorContext *ctx, zorVariant *v, bool upper) {
  VarText t(ctx, v);
  if (t.isNull()) return nullResult(result);
  int16_t st = t.status();
  if (!st) st = makeStringVariant(result, t.view().p, t.view().n);
  // The result has its own copy by now, so the converted text can go before an error is raised or
  // the case is mapped.
  t.release();
  if (st) {
    clearResult(result);
    rtlRaise(ctx, st);
    return result;
  }
  // The payload is null for an empty String and the result itself may be null; neither leaves
  // anything to map.
  if (result && result->strVal) {
    if (upper)
      CharUpperBuffA(result->strVal, bstrLength(result->strVal));
    else
      CharLowerBuffA(result->strVal, bstrLength(result->strVal));
  }
  return result;
}

template <class F>
zorStringDescr overDescr(zorContext *ctx, zorStringDescr *s, F f) {
  View out = {"", 0};
  // The descriptor counterpart of overText. Nothing is converted and a missing string counts as
  // empty, so there is no temporary to release and no Null to pass on.
  int16_t st = f(viewOf(s), &out);
  if (st) {
    rtlRaise(ctx, st);
    return zorStringDescr{0, 0, nullptr};
  }
  return textResult(ctx, out.p, out.n);
}

}  // namespace

// ---- shared pieces -----------------------------------------------------------------

const zorVariant *rtlVariantTarget(const zorVariant *v) {
  // Follows references from one Variant to another, at most 8 deep, so that a chain leading back
  // to itself still ends. A null link ends the walk and yields null, which callers must expect. A
  // reference to a typed value is left for variantPayload to follow.
  for (int depth = 0; v && v->vt == (ZOR_VAR_BYREF | ZOR_VAR_VARIANT) && depth < 8; ++depth)
    v = static_cast<const zorVariant *>(v->byref);
  return v;
}

int16_t coerceOptionalArg(zorContext *ctx, zorVariant *dst, const zorVariant *src, uint16_t vt) {
  memset(dst, 0, sizeof *dst);
  const zorVariant *v = rtlVariantTarget(src);
  // A null or left-out argument is not an error but the default of the wanted type: the zeroed
  // Variant with just its type set.
  if (!v || (v->vt == 10 && (uint32_t)v->lVal == kMissingParam)) {
    dst->vt = vt;  // empty String (null payload) or zero
    return 0;
  }
  int16_t st = changeVariantType(ctx, dst, const_cast<zorVariant *>(v), 0, vt);
  if (st) {
    clearVariant(ctx, dst);
    memset(dst, 0, sizeof *dst);
    // Whatever made the conversion fail, callers see a type mismatch and a zeroed dst that they
    // need not clear.
    return ZOR_ERR_TYPE_MISMATCH;
  }
  return 0;
}

int16_t valOfText(const char *text, uint32_t length, double *out) {
  *out = 0;
  if (!text || !length) return 0;
  uint32_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  char copy[41];
  uint32_t n = 0;
  // The window covers 40 characters of the source, dropped whitespace included, so the result fits
  // copy with its terminator. A zero byte ends the text early.
  for (uint32_t k = 0; k < 40 && i + k < length; ++k) {
    char c = text[i + k];
    if (c == 0) break;
    // Whitespace inside the number is dropped too: "1 2 3" reads as 123.
    if (!isspace((unsigned char)c)) copy[n++] = c;
  }
  copy[n] = 0;
  // Text that does not open with an ampersand is read as a decimal number; the forms with H and O
  // are handled further down.
  if (copy[0] != '&') {
    // The leading decimal number only: no hexadecimal, infinity or NaN forms.
    uint32_t e = 0;
    if (copy[e] == '+' || copy[e] == '-') ++e;
    uint32_t digits = 0;
    while (isdigit((unsigned char)copy[e])) ++e, ++digits;
    if (copy[e] == '.') {
      ++e;
      while (isdigit((unsigned char)copy[e])) ++e, ++digits;
    }
    // A sign or point without a digit is no number, and the answer stays 0, as it does for text
    // such as "abc".
    if (!digits) return 0;
    if (copy[e] == 'e' || copy[e] == 'E') {
      // The exponent counts only if a digit follows it. "2E3" is 2000, while in "2E+" the end
      // stays in front of the E and the value is 2.
      uint32_t x = e + 1;
      if (copy[x] == '+' || copy[x] == '-') ++x;
      if (isdigit((unsigned char)copy[x])) {
        while (isdigit((unsigned char)copy[x])) ++x;
        e = x;
      }
    }
    // Cutting the text here limits atof to what was scanned: "12abc" gives 12 and "1.5.2" gives
    // 1.5.
    copy[e] = 0;
    *out = atof(copy);
    return 0;
  }
  // Upper case lets one test serve both spellings of the radix letter, and lets the digit
  // arithmetic below subtract 'A' alone.
  for (char *c = copy; *c; ++c) *c = (char)toupper((unsigned char)*c);
  const char *d = copy + 2;
  uint32_t count = 0;
  if (copy[1] == 'H') {
    while (isxdigit((unsigned char)d[count])) ++count;
    // No more than 8 digits are gathered, which fills 32 bits exactly; a longer number is refused
    // below whatever its value.
    uint32_t value = 0;
    for (uint32_t k = 0; k < count && k < 8; ++k)
      value = value * 16 + (uint32_t)(isdigit((unsigned char)d[k]) ? d[k] - '0' : d[k] - 'A' + 10);
    // The number of digits, not the value, decides the width, and the top bit is then the sign.
    // &HFFFF has 4 digits and gives -1; &H0FFFF has 5 and gives 65535. Nine digits overflow even
    // if the first ones are zeros.
    if (count <= 4)
      *out = (int16_t)(uint16_t)value;
    else if (count <= 8)
      *out = (int32_t)value;
    else
      return ZOR_ERR_OVERFLOW;
    return 0;
  }
  if (copy[1] == 'O') {
    while (d[count] >= '0' && d[count] <= '7') ++count;
    // These are the digit counts that fit 16 bits: the largest is 177777, which is 65535 and reads
    // as -1. A sixth digit is allowed only when the first one is 0 or 1.
    if (count <= 5 || (count == 6 && d[0] <= '1')) {
      uint32_t value = 0;
      for (uint32_t k = 0; k < count; ++k) value = value * 8 + (uint32_t)(d[k] - '0');
      *out = (int16_t)(uint16_t)value;
      return 0;
    }
    // The same rule for 32 bits: 11 digits fit only up to 37777777777, which fills all 32 bits and
    // reads as -1.
    if (count <= 10 || (count == 11 && d[0] <= '3')) {
      uint32_t value = 0;
      for (uint32_t k = 0; k < count; ++k) value = value * 8 + (uint32_t)(d[k] - '0');
      *out = (int32_t)value;
      return 0;
    }
    return ZOR_ERR_OVERFLOW;
  }
  return 0;
}

int16_t strOfVariant(const zorVariant *arg, char *buf, uint32_t *length) {
  const zorVariant *v = rtlVariantTarget(arg);
  // A null argument is treated like Empty and written as " 0". A value that is not negative gets a
  // space where the minus sign would stand, so 5 becomes " 5" and -5 stays "-5".
  uint16_t type = v ? variantBaseType(v) : ZOR_VAR_EMPTY;
  const void *p = v ? variantPayload(v) : nullptr;
  int n = 0;
  switch (type) {
    case ZOR_VAR_EMPTY:
      n = sprintf(buf, " 0");
      break;
    case ZOR_VAR_NULL:
      return ZOR_ERR_INVALID_USE_OF_NULL;
    case ZOR_VAR_INTEGER: {
      int16_t x = *static_cast<const int16_t *>(p);
      n = sprintf(buf, x < 0 ? "%d" : " %d", x);
      break;
    }
    case ZOR_VAR_LONG: {
      int32_t x = *static_cast<const int32_t *>(p);
      n = sprintf(buf, x < 0 ? "%ld" : " %ld", (long)x);
      break;
    }
    case ZOR_VAR_SINGLE:
    case ZOR_VAR_DOUBLE: {
      bool single = type == ZOR_VAR_SINGLE;
      double x = single ? (double)*static_cast<const float *>(p) : *static_cast<const double *>(p);
      char digits[40];
      int k = formatSignificant(x, single ? 7 : 15, digits);
      n = 0;
      // The digits bring their own minus sign, so only the leading space has to be added here.
      if (!(x < 0)) buf[n++] = ' ';
      // The extra byte is the terminator, which the search for the exponent below depends on.
      memcpy(buf + n, digits, (size_t)k + 1);
      n += k;
      // A Single's one-digit exponent is written with two digits.
      char *e = strchr(buf, 'E');
      // This matches a sign and one digit followed by the end of the text: "E+9" becomes "E+09",
      // one byte longer. "E+10" has a further character and is left alone, and a Double keeps the
      // form it was given.
      if (single && e && e[1] && e[2] && !e[3]) {
        e[4] = 0;
        e[3] = e[2];
        e[2] = '0';
        ++n;
      }
      break;
    }
    case ZOR_VAR_CURRENCY: {
      zorCurrency c = *static_cast<const zorCurrency *>(p);
      n = 0;
      if (c >= 0) buf[n++] = ' ';
      n += formatCurrency(c, buf + n);
      break;
    }
    // Strings end up here as well, so rtlStr and rtlStrVar deal with them before calling.
    default:
      return ZOR_ERR_TYPE_MISMATCH;
  }
  *length = (uint32_t)n;
  return 0;
}

// ---- LEN ---------------------------------------------------------------------------

int32_t rtlLen(zorContext *, zorStringDescr *s) { return (int32_t)characterCount(viewOf(s)); }

zorVariant *rtlLenVar(zorVariant *result, zorContext *ctx, zorVariant *v) {
  const zorVariant *t = rtlVariantTarget(v);
  uint16_t type = t ? variantBaseType(t) : ZOR_VAR_EMPTY;
  // Null stays Null instead of having a length. Being settled here, it cannot come up again in the
  // VarText below.
  if (type == ZOR_VAR_NULL) return nullResult(result);
  int32_t n = 0;
  // Empty has length 0 without any conversion. Another value is measured by its text form, so a
  // number counts the characters it would be written with.
  if (type != ZOR_VAR_EMPTY) {
    VarText text(ctx, t);
    if (int16_t st = text.status()) {
      clearResult(result);
      text.release();
      rtlRaise(ctx, st);
      return result;
    }
    n = (int32_t)characterCount(text.view());
  }
  if (clearResult(result)) {
    result->vt = ZOR_VAR_LONG;
    result->lVal = n;
  }
  return result;
}

// ---- trimming, cutting -------------------------------------------------------------

#define ZOR_TRIM(name, left, right)                                                          \
  zorStringDescr rtl##name(zorContext *ctx, zorStringDescr *s) {                            \
    View t = trimView(viewOf(s), left, right);                                               \
    return textResult(ctx, t.p, t.n);                                                        \
  }                                                                                          \
  zorVariant *rtl##name##Var(zorVariant *result, zorContext *ctx, zorVariant *v) {          \
    return overText(result, ctx, v, [](View t, View *out) {                                  \
      *out = trimView(t, left, right);                                                       \
      return (int16_t)0;                                                                     \
    });                                                                                      \
  }
// Each use makes two builtins: one on descriptors and one on Variants, which goes through overText
// and therefore passes Null on and converts numbers.
ZOR_TRIM(LTrim, true, false)
ZOR_TRIM(RTrim, false, true)
ZOR_TRIM(Trim, true, true)
#undef ZOR_TRIM

zorStringDescr rtlLeft(zorContext *ctx, zorStringDescr *s, int16_t n) {
  return overDescr(ctx, s, [n](View t, View *out) { return leftOf(t, n, out); });
}
zorStringDescr rtlRight(zorContext *ctx, zorStringDescr *s, int16_t n) {
  return overDescr(ctx, s, [n](View t, View *out) { return rightOf(t, n, out); });
}
zorVariant *rtlLeftVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t n) {
  return overText(result, ctx, v, [n](View t, View *out) { return leftOf(t, n, out); });
}
zorVariant *rtlRightVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t n) {
  return overText(result, ctx, v, [n](View t, View *out) { return rightOf(t, n, out); });
}
zorStringDescr rtlMid(zorContext *ctx, zorStringDescr *s, int16_t start, int16_t length) {
  // Checked here because midOf takes -1 to mean the rest of the text, which only rtlMidRest and
  // rtlMidRestVar may ask for; a length of -1 from the program must be an error.
  if (length < 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return zorStringDescr{0, 0, nullptr};
  }
  return overDescr(ctx, s, [=](View t, View *out) { return midOf(t, start, length, out); });
}
zorStringDescr rtlMidRest(zorContext *ctx, zorStringDescr *s, int16_t start) {
  return overDescr(ctx, s, [=](View t, View *out) { return midOf(t, start, -1, out); });
}
zorVariant *rtlMidVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t start,
                      int16_t length) {
  // The same guard as in rtlMid. It comes before the argument is looked at, so a negative length
  // is an error even when the text is Null.
  if (length < 0) {
    clearResult(result);
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  return overText(result, ctx, v, [=](View t, View *out) { return midOf(t, start, length, out); });
}
zorVariant *rtlMidRestVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t start) {
  return overText(result, ctx, v, [=](View t, View *out) { return midOf(t, start, -1, out); });
}

// ---- CHR, ASC, case ----------------------------------------------------------------

zorStringDescr rtlChr(zorContext *ctx, int16_t code) {
  // Code 0 is valid and gives a one-byte string holding a zero byte; the length is passed along,
  // so no terminator is looked for.
  if (code < 0 || code > 255) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return zorStringDescr{0, 0, nullptr};
  }
  char c = (char)code;
  return textResult(ctx, &c, 1);
}
zorVariant *rtlChrVar(zorVariant *result, zorContext *ctx, int16_t code) {
  if (code < 0 || code > 255) {
    clearResult(result);
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  char c = (char)code;
  return stringVariant(result, ctx, &c, 1);
}
int16_t rtlAsc(zorContext *ctx, zorStringDescr *s) {
  View t = viewOf(s);
  if (!t.n) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return 0;
  }
  // Going through uint8_t keeps bytes from 128 up positive: byte 0xE9 gives 233, not -23.
  return (int16_t)(uint8_t)t.p[0];
}
zorStringDescr rtlLCase(zorContext *ctx, zorStringDescr *s) {
  return caseCopy(ctx, viewOf(s), false);
}
zorStringDescr rtlUCase(zorContext *ctx, zorStringDescr *s) {
  return caseCopy(ctx, viewOf(s), true);
}
zorVariant *rtlLCaseVar(zorVariant *result, zorContext *ctx, zorVariant *v) {
  return caseVariant(result, ctx, v, false);
}
zorVariant *rtlUCaseVar(zorVariant *result, zorContext *ctx, zorVariant *v) {
  return caseVariant(result, ctx, v, true);
}

// ---- INSTR, STRCOMP ----------------------------------------------------------------

int16_t rtlInstrStrAt(zorContext *ctx, int16_t start, zorStringDescr *text,
                      zorStringDescr *search, int16_t) {
  if (start <= 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return 0;
  }
  return findText(viewOf(text), viewOf(search), start, false);
}
int16_t rtlInstrStr(zorContext *ctx, zorStringDescr *text, zorStringDescr *search,
                    int16_t compare) {
  return rtlInstrStrAt(ctx, 1, text, search, compare);
}
zorVariant *rtlInstrAt(zorVariant *result, zorContext *ctx, int16_t start, zorVariant *text,
                       zorVariant *search, int16_t compare) {
  // Start is checked before the texts, so a start of 0 raises even if one of them is Null.
  if (start <= 0) {
    clearResult(result);
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  VarText t(ctx, text), s(ctx, search);
  // Null in either text decides the result before a failed conversion of the other one is
  // considered.
  if (t.isNull() || s.isNull()) return nullResult(result);
  if (t.status() || s.status()) {
    clearResult(result);
    t.release();
    s.release();
    rtlRaise(ctx, ZOR_ERR_TYPE_MISMATCH);
    return result;
  }
  return integerResult(result, findText(t.view(), s.view(), start, compare != 0));
}
zorVariant *rtlInstr(zorVariant *result, zorContext *ctx, zorVariant *text, zorVariant *search,
                     int16_t compare) {
  return rtlInstrAt(result, ctx, 1, text, search, compare);
}

zorVariant *rtlStrComp(zorVariant *result, zorContext *ctx, zorVariant *a, zorVariant *b,
                       int16_t compare) {
  VarText x(ctx, a), y(ctx, b);
  // Null wins over a failed conversion and over a bad compare mode, both of which are tested
  // later.
  if (x.isNull() || y.isNull()) return nullResult(result);
  clearResult(result);
  if (x.status() || y.status()) {
    x.release();
    y.release();
    raiseInvalidArguments(ctx, "STRCOMP");
    return result;
  }
  if (compare != 0 && compare != 1) {
    x.release();
    y.release();
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return result;
  }
  // Views as descriptors that own nothing.
  zorStringDescr l = {ZOR_DESCR_FOREIGN, (uint16_t)x.view().n, const_cast<char *>(x.view().p)};
  zorStringDescr r = {ZOR_DESCR_FOREIGN, (uint16_t)y.view().n, const_cast<char *>(y.view().p)};
  // The descriptors borrow the texts of x and y, which must stay alive until the comparison is
  // done. Mode 0 compares in binary, mode 1 as text.
  int16_t c = compare == 0 ? compareDescrBinary(&l, &r) : compareDescrText(&l, &r);
  // The comparison is reduced to -1, 0 or 1, so callers do not depend on the size of what the
  // compare function returned.
  return integerResult(result, (int16_t)(c < 0 ? -1 : c > 0 ? 1 : 0));
}

// ---- SPACE, STRING -----------------------------------------------------------------

zorStringDescr rtlSpace(zorContext *ctx, int16_t n) {
  zorStringDescr d;
  // The descriptor has no initial value here because filled sets it before anything can fail, so
  // returning it after an error is defined.
  if (int16_t st = filled(ctx, n, ' ', &d)) rtlRaise(ctx, st);
  return d;
}
zorVariant *rtlSpaceVar(zorVariant *result, zorContext *ctx, int16_t n) {
  zorStringDescr d;
  if (int16_t st = filled(ctx, n, ' ', &d)) {
    clearResult(result);
    rtlRaise(ctx, st);
    return result;
  }
  return variantFromDescr(result, ctx, d);
}
zorStringDescr rtlString(zorContext *ctx, int16_t n, zorVariant *character) {
  zorStringDescr d = {0, 0, nullptr};
  char c = 0;
  // The count is tested first, then the character, and only then is the text built. A count of 0
  // therefore still raises when the character argument is an empty String.
  int16_t st = n < 0 ? ZOR_ERR_ILLEGAL_CALL : fillCharacter(ctx, character, &c);
  if (!st) st = filled(ctx, n, c, &d);
  if (st) rtlRaise(ctx, st);
  return d;
}
zorVariant *rtlStringVar(zorVariant *result, zorContext *ctx, int16_t n, zorVariant *character) {
  zorStringDescr d = {0, 0, nullptr};
  char c = 0;
  int16_t st = n < 0 ? ZOR_ERR_ILLEGAL_CALL : fillCharacter(ctx, character, &c);
  if (!st) st = filled(ctx, n, c, &d);
  if (st) {
    clearResult(result);
    rtlRaise(ctx, st);
    return result;
  }
  return variantFromDescr(result, ctx, d);
}

// ---- STR, VAL, HEX, OCT ------------------------------------------------------------

zorStringDescr rtlStr(zorContext *ctx, zorVariant *v) {
  const zorVariant *t = rtlVariantTarget(v);
  // A String is copied unchanged and gets no leading space; just the other types go through
  // strOfVariant.
  if (t && variantBaseType(t) == ZOR_VAR_STRING) {
    zorBStr s = *static_cast<const zorBStr *>(variantPayload(t));
    return textResult(ctx, s, bstrLength(s));
  }
  char buf[48];
  uint32_t n = 0;
  if (int16_t st = strOfVariant(t, buf, &n)) {
    rtlRaise(ctx, st);
    return zorStringDescr{0, 0, nullptr};
  }
  return textResult(ctx, buf, n);
}
zorVariant *rtlStrVar(zorVariant *result, zorContext *ctx, zorVariant *v) {
  const zorVariant *t = rtlVariantTarget(v);
  if (t && variantBaseType(t) == ZOR_VAR_STRING) {
    zorBStr s = *static_cast<const zorBStr *>(variantPayload(t));
    return stringVariant(result, ctx, s, bstrLength(s));
  }
  char buf[48];
  uint32_t n = 0;
  if (int16_t st = strOfVariant(t, buf, &n)) {
    clearResult(result);
    rtlRaise(ctx, st);
    return result;
  }
  return stringVariant(result, ctx, buf, n);
}

double rtlVal(zorContext *ctx, zorStringDescr *s) {
  View t = viewOf(s);
  double value = 0;
  // Only a hexadecimal or octal number with too many digits gives an error here; text that is no
  // number at all has the value 0.
  if (int16_t st = valOfText(t.p, t.n, &value)) {
    rtlRaise(ctx, st);
    return 0;
  }
  return value;
}

// Makes the descriptor and the Variant form of a radix builtin. The longest text is the 11 octal
// digits of a 32-bit value, which fits the 16-byte buffer with its terminator.
#define ZOR_RADIX(name, hex)                                                                 \
  zorStringDescr rtl##name(zorContext *ctx, zorVariant *v) {                                \
    uint32_t value = 0;                                                                      \
    bool empty = false;                                                                      \
    if (int16_t st = radixValue(ctx, v, &value, &empty)) {                                   \
      rtlRaise(ctx, st);                                                                     \
      return zorStringDescr{0, 0, nullptr};                                                  \
    }                                                                                        \
    char buf[16];                                                                            \
    return textResult(ctx, buf, (uint32_t)radixText(value, empty, hex, buf));                \
  }                                                                                          \
  zorVariant *rtl##name##Var(zorVariant *result, zorContext *ctx, zorVariant *v) {          \
    uint32_t value = 0;                                                                      \
    bool empty = false;                                                                      \
    if (int16_t st = radixValue(ctx, v, &value, &empty)) {                                   \
      clearResult(result);                                                                   \
      rtlRaise(ctx, st);                                                                     \
      return result;                                                                         \
    }                                                                                        \
    char buf[16];                                                                            \
    return stringVariant(result, ctx, buf, (uint32_t)radixText(value, empty, hex, buf));     \
  }
ZOR_RADIX(Hex, true)
ZOR_RADIX(Oct, false)
#undef ZOR_RADIX

// ---- GETFIELD, SETFIELD ------------------------------------------------------------

zorStringDescr rtlGetField(zorContext *ctx, zorStringDescr *text, int16_t n,
                           zorStringDescr *separators) {
  View t = viewOf(text), seps = viewOf(separators);
  // Fields are counted from 1, and without a separator character there is nothing to split at.
  if (n < 1 || seps.n == 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return zorStringDescr{0, 0, nullptr};
  }
  Field f = findField(t, n, seps);
  // A field beyond the last one is an empty string, not an error.
  if (f.missing) return zorStringDescr{0, 0, nullptr};
  return textResult(ctx, t.p + f.start, f.length);
}

zorStringDescr rtlSetField(zorContext *ctx, zorStringDescr *text, int16_t n,
                           zorStringDescr *separators, zorStringDescr *replacement) {
  View t = viewOf(text), seps = viewOf(separators), r = viewOf(replacement);
  if (n < 1 || seps.n == 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return zorStringDescr{0, 0, nullptr};
  }
  Field f = findField(t, n, seps);
  uint32_t after = f.start + f.length;
  // The new text is what stands before the field, the lacking separators, the replacement, and
  // what follows the old field. Setting field 5 of "a,b,c" to "X" needs 5 + 2 + 1 + 0 = 8 bytes
  // and gives "a,b,c,,X".
  uint32_t total = f.start + f.missing + r.n + (t.n - after);
  if (total > kMaxText) {
    rtlRaise(ctx, ZOR_ERR_OUT_OF_STRING_SPACE);
    return zorStringDescr{0, 0, nullptr};
  }
  // At least one byte is requested, since malloc(0) may return null and would look like a lack of
  // memory.
  char *buf = static_cast<char *>(malloc(total ? total : 1));
  if (!buf) {
    rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
    return zorStringDescr{0, 0, nullptr};
  }
  char *w = buf;
  memcpy(w, t.p, f.start), w += f.start;
  // Only the first character of the separator set is used to add missing separators, though any of
  // them ends a field.
  memset(w, seps.p[0], f.missing), w += f.missing;
  memcpy(w, r.p, r.n), w += r.n;
  memcpy(w, t.p + after, t.n - after);
  zorStringDescr d = ZorCreateStringDescr(ctx, buf, (uint16_t)total);
  free(buf);
  if (total && !d.data) rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

// ---- MID$ assignment ---------------------------------------------------------------

void rtlMidAssign(zorContext *ctx, zorStringDescr *text, int16_t length, int16_t start,
                  zorStringDescr *target) {
  if (int16_t st = midAssign(descrTarget(target), viewOf(text), length, start))
    rtlRaise(ctx, st);
}
void rtlMidAssign2(zorContext *ctx, zorStringDescr *text, int16_t start, zorStringDescr *target) {
  View t = viewOf(text);
  if (int16_t st = midAssign(descrTarget(target), t, (int32_t)t.n, start)) rtlRaise(ctx, st);
}
void rtlMidAssignFixed(zorContext *ctx, zorStringDescr *text, int16_t length, int16_t start,
                       int16_t targetLength, char *target) {
  // A fixed-length target has no descriptor, so its size comes with the call; a null buffer or a
  // size of 0 or less counts as an empty target.
  if (int16_t st = midAssign(fixedTarget(targetLength, target), viewOf(text), length, start))
    rtlRaise(ctx, st);
}
void rtlMidAssign2Fixed(zorContext *ctx, zorStringDescr *text, int16_t start,
                        int16_t targetLength, char *target) {
  View t = viewOf(text);
  if (int16_t st = midAssign(fixedTarget(targetLength, target), t, (int32_t)t.n, start))
    rtlRaise(ctx, st);
}
void rtlMidAssignVar(zorContext *ctx, zorStringDescr *text, int16_t length, int16_t start,
                     zorVariant *target) {
  Target t;
  int16_t st = variantTarget(ctx, target, &t);
  // The target is converted first, and only a usable one is written to. Both kinds of error are
  // raised in one place after that.
  if (!st) st = midAssign(t, viewOf(text), length, start);
  if (st) rtlRaise(ctx, st);
}
void rtlMidAssign2Var(zorContext *ctx, zorStringDescr *text, int16_t start, zorVariant *target) {
  // No length was given, so the largest 16-bit value is passed and midAssign cuts it down to the
  // text and the room in the target.
  rtlMidAssignVar(ctx, text, 32767, start, target);
}

// ---- LSET, RSET --------------------------------------------------------------------

void rtlLSet(zorContext *, zorStringDescr *source, zorStringDescr *target) {
  // No context is needed because justify cannot fail: an unset target is left alone and an unset
  // source fills the target with spaces.
  justify(descrTarget(target), viewOf(source), false);
}
void rtlLSetFixed(zorContext *, zorStringDescr *source, int16_t targetLength, char *target) {
  justify(fixedTarget(targetLength, target), viewOf(source), false);
}
void rtlLSetVar(zorContext *ctx, zorStringDescr *source, zorVariant *target) {
  Target t;
  // The Variant forms can fail where the others cannot, because the target may be Null or may
  // refuse the conversion to String. In that case nothing is justified.
  if (int16_t st = variantTarget(ctx, target, &t)) {
    rtlRaise(ctx, st);
    return;
  }
  justify(t, viewOf(source), false);
}
void rtlRSet(zorContext *, zorStringDescr *source, zorStringDescr *target) {
  justify(descrTarget(target), viewOf(source), true);
}
void rtlRSetFixed(zorContext *, zorStringDescr *source, int16_t targetLength, char *target) {
  justify(fixedTarget(targetLength, target), viewOf(source), true);
}
void rtlRSetVar(zorContext *ctx, zorStringDescr *source, zorVariant *target) {
  Target t;
  if (int16_t st = variantTarget(ctx, target, &t)) {
    rtlRaise(ctx, st);
    return;
  }
  // The padding follows the length the String has after the conversion, so a number held in the
  // Variant is replaced within the width of its own text.
  justify(t, viewOf(source), true);
}
