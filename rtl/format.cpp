// Format: the entry points, the choice of formatter, the named formats and
// the string, Yes/No and literal formatters. Numbers are in
// format_number.cpp, dates and times in format_date.cpp.
#include "format.h"
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include "bstr.h"
#include "context.h"
#include "date.h"
#include "heap.h"
#include "instance.h"
#include "intl.h"
#include "process.h"
#include "thread.h"
#include "variant.h"
#include "zor_format.h"

// ---- the buffer --------------------------------------------------------------

zorFormatBuffer::zorFormatBuffer(zorContext *ctx) : context(ctx) {
  // The heap is chosen once: the context's own if there is one, else the DLL heap. formatValue
  // takes the descriptor's text block from the same heap.
  zorAllocCtx *owner = ctx ? ctx->getContextHeap() : nullptr;
  heap = owner ? owner->heap : nullptr;
  if (!heap) heap = zorDllHeap();
}

zorFormatBuffer::~zorFormatBuffer() {
  // The text dies with the buffer, so a result that must outlive it has to be copied first, as
  // formatValue does.
  if (text) ZorFreeMem(text);
}

void zorFormatBuffer::put(char c) { put(&c, 1); }

void zorFormatBuffer::put(const char *s) {
  if (s) put(s, strlen(s));
}

void zorFormatBuffer::put(const char *s, size_t n) {
  // After the first error further appends do nothing. The formatters can therefore go on writing
  // without testing each call, and the error is looked at once at the end.
  if (error || !n) return;
  // One byte stays free for the terminating NUL of the result copies.
  if ((size_t)length + n + 1 > capacity) {
    // Grows in steps of 64 bytes: with 60 bytes used, 3 more fit into 64, while 4 more need 65 and
    // get 128.
    size_t want = ((size_t)length + n + 1 + 63) / 64 * 64;
    // Length and capacity are 16-bit. The largest multiple of 64 below the limit is 65472, so a
    // text can have at most 65471 characters.
    if (want > 0xFFFF) {
      fail(ZOR_FMT_ERR_NO_MEMORY);
      return;
    }
    char *grown = static_cast<char *>(text ? ZorReallocMem(text, (uint32_t)want)
                                           : ZorAllocMem(heap, (uint32_t)want));
    // text keeps the old pointer until the new block is known to exist, so the destructor still
    // has something to free after a failure.
    if (!grown) {
      fail(ZOR_FMT_ERR_NO_MEMORY);
      return;
    }
    text = grown;
    capacity = (uint16_t)want;
  }
  // No NUL is written here; readers of the buffer have to go by length.
  memcpy(text + length, s, n);
  length = (uint16_t)(length + n);
}

// ---- shared helpers ----------------------------------------------------------

const char *variantText(const zorVariant *v, size_t *len) {
  // The pointer belongs to the variant and is valid only as long as its string is. A null string
  // reads as "" with length 0.
  const char *s = v->strVal;
  *len = s ? bstrLength(const_cast<char *>(s)) : 0;
  return s ? s : "";
}

bool formatStringAsDouble(zorContext *ctx, const char *text, size_t len, double *out) {
  // Numbers are tried first, so a text readable both ways counts as a number. False means it is
  // neither.
  if (parseFormatNumber(text, len, out)) return true;
  if (len > 0xFFFFFFFFu) return false;
  return parseDateText(ctx, text, (uint32_t)len, out, 0) == 0;
}

namespace {

// A by-reference variant as a plain one that shares the payload (owns
// nothing: it is never cleared).
zorVariant plainValue(const zorVariant *v) {
  zorVariant out = {};
  if (!v) return out;
  // A plain value is copied flat: string and object pointers in the copy are still those of the
  // caller.
  if (!(v->vt & ZOR_VAR_BYREF)) return *v;
  uint16_t base = variantBaseType(v);
  // A reference to nothing gives the zeroed variant, the same as a null v.
  if (!v->byref) return out;
  // A reference to a variant may lead to a further reference, so it is followed until a plain
  // value is reached.
  if (base == ZOR_VAR_VARIANT) return plainValue(static_cast<const zorVariant *>(v->byref));
  out.vt = base;
  out.classId = v->classId;
  size_t n = 0;
  // Payload sizes by type; strings and objects are 4-byte pointers. A type not listed copies
  // nothing and keeps only its type word.
  switch (base) {
  case ZOR_VAR_INTEGER: n = 2; break;
  case ZOR_VAR_LONG: case ZOR_VAR_SINGLE: case ZOR_VAR_STRING: case ZOR_VAR_OBJECT: n = 4; break;
  case ZOR_VAR_DOUBLE: case ZOR_VAR_CURRENCY: case ZOR_VAR_DATE: n = 8; break;
  default: break;
  }
  memcpy(out.raw, v->byref, n);
  return out;
}

bool isNaNOrInfinite(const zorVariant &v) {
  double d;
  if (v.vt == ZOR_VAR_SINGLE) d = v.fltVal;
  else if (v.vt == ZOR_VAR_DOUBLE || v.vt == ZOR_VAR_DATE) d = v.dblVal;
  else return false;
  // NaN differs from itself, and infinity minus infinity is NaN, so its comparison with 0 is true
  // as well. A finite value gives exactly 0.
  return d != d || d - d != 0;
}

bool namedIs(const char *pattern, size_t len, const char *name) {
  // The lengths are compared first, so "Fixed " with a trailing blank is no named format. The
  // invariant locale keeps the match independent of the user's settings.
  return strlen(name) == len && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pattern, (int)len,
                                               name, (int)len) == CSTR_EQUAL;
}

bool startsWithNoCase(const char *p, const char *end, const char *word) {
  size_t n = strlen(word);
  // Only the pattern is folded to lower case, so word itself has to be given in lower case.
  if ((size_t)(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i)
    if ((p[i] | 0x20) != word[i]) return false;
  return true;
}

enum class Formatter { String, Number, Date, Literal, Error };

// The first telling character of the pattern picks the formatter.
Formatter chooseFormatter(const char *p, size_t len) {
  // Quoted text is skipped, which matters for units: km 0 unquoted is taken as a date pattern
  // because of its m, while "km" in quotes followed by 0 is a number pattern.
  const char *end = p + len;
  while (p < end) {
    char c = *p;
    if (c == '"') {
      const char *q = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
      if (!q) return Formatter::Error;
      p = q + 1;
      continue;
    }
    // The character after a backslash or asterisk tells nothing. At the end of the pattern p may
    // land one past end, which the loop condition covers.
    if (c == '\\' || c == '*') {
      p += 2;
      continue;
    }
    switch (c) {
    case '!': case '&': case '<': case '>': case '@': return Formatter::String;
    case '#': case '%': case ',': case '.': case '0': return Formatter::Number;
    default: break;
    }
    char lc = (char)(c | 0x20);
    // The letter a alone is no date code; it counts only as the start of an AM/PM marker.
    if (c == 'a' || c == 'A') {
      if (startsWithNoCase(p, end, "am/pm") || startsWithNoCase(p, end, "a/p") ||
          startsWithNoCase(p, end, "ampm"))
        return Formatter::Date;
    } else if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && strchr("cdhmnqstwy", lc)) {
      return Formatter::Date;
    }
    ++p;
  }
  return Formatter::Literal;
}

// Whether a value is negative, for the literal formatter.
bool isNegative(zorContext *ctx, const zorVariant &v) {
  switch (v.vt) {
  case ZOR_VAR_INTEGER: return v.iVal < 0;
  case ZOR_VAR_LONG: return v.lVal < 0;
  case ZOR_VAR_SINGLE: return v.fltVal < 0;
  case ZOR_VAR_DOUBLE: case ZOR_VAR_DATE: return v.dblVal < 0;
  case ZOR_VAR_CURRENCY: return v.cyVal < 0;
  // A String is negative when the number or date it reads as is below zero; unreadable text is
  // not.
  case ZOR_VAR_STRING: {
    size_t n;
    const char *s = variantText(&v, &n);
    double d;
    return formatStringAsDouble(ctx, s, n, &d) && d < 0;
  }
  default: return false;
  }
}

// The pattern with quotes removed and backslash escapes resolved.
void formatLiteral(const zorVariant &value, const char *p, size_t len, zorFormatBuffer *buf) {
  // The pattern shows nothing of the value, so only the sign is added: -5 with the pattern xx
  // gives -xx.
  if (isNegative(buf->context, value)) buf->put('-');
  const char *end = p + len;
  while (p < end) {
    if (*p == '"') {
      const char *q = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
      // chooseFormatter has tested the quotes already, but it skips the character after an
      // asterisk; an unclosed quote in that place is first noticed here.
      if (!q) {
        buf->fail(ZOR_FMT_ERR_INVALID_CALL);
        return;
      }
      buf->put(p + 1, (size_t)(q - p - 1));
      p = q + 1;
    } else if (*p == '\\') {
      // A backslash as the last character escapes nothing and is dropped.
      if (p + 1 < end) buf->put(p[1]);
      p += 2;
    } else {
      buf->put(*p++);
    }
  }
}

// True when a String value reads neither as a number nor as a date.
bool isPlainText(zorContext *ctx, const zorVariant &v) {
  if (v.vt != ZOR_VAR_STRING) return false;
  size_t n;
  const char *s = variantText(&v, &n);
  double d;
  return !formatStringAsDouble(ctx, s, n, &d);
}

// Runs the formatters into buf; the text to use is buf's, or the String
// value itself when *asIs is set.
void formatInto(const zorVariant &v, const zorVariant *format, zorFormatBuffer *buf, bool *asIs) {
  *asIs = false;
  // The copy shares the format's string, so pattern points into the caller's data and must not be
  // used after this call.
  zorVariant fmt = plainValue(format);
  // Only a real Null format is an error; a null pointer gives a zeroed variant and takes the
  // general path below.
  if (fmt.vt == ZOR_VAR_NULL) {
    buf->fail(ZOR_FMT_ERR_NULL);
    return;
  }
  // A format that is not a String (missing included) counts as Empty.
  size_t len = 0;
  const char *pattern = fmt.vt == ZOR_VAR_STRING ? variantText(&fmt, &len) : "";
  // NaN and infinity ignore the pattern and are shown in the general form.
  if (len == 0 || isNaNOrInfinite(v)) {
    generalText(&v, buf);
    return;
  }

  const zorIntlSettings &s = *zorIntl();
  // useNamed stores only the pointer, so this array has to live until the formatter at the end of
  // the function has run.
  char named[64];
  auto useNamed = [&](const char *text) {
    pattern = text;
    len = strlen(text);
  };
  // A separator of the settings as pattern text: escaped, so that no
  // character of the settings can act as a placeholder; none when unset.
  char currency[3] = {'\\', s.currencySymbol, 0}, timeSep[3] = {'\\', s.timeSeparator, 0};
  // Without a symbol the whole string is emptied. A backslash left alone would escape the next
  // pattern character, the first # or n, and so take a placeholder away.
  if (!s.currencySymbol) currency[0] = 0;
  if (!s.timeSeparator) timeSep[0] = 0;
  // A named format is either answered at once or replaced by an ordinary pattern, which then goes
  // through chooseFormatter like one given by the caller.
  if (namedIs(pattern, len, "Currency")) {
    snprintf(named, sizeof named, "%s###,###.00;(%s###,###.00)", currency, currency);
    useNamed(named);
  } else if (namedIs(pattern, len, "Fixed")) {
    useNamed("0.00");
  } else if (namedIs(pattern, len, "General Number")) {
    generalText(&v, buf);
    return;
  } else if (namedIs(pattern, len, "General Date")) {
    useNamed("m/d/yy h:mm:ss AM/PM");
  } else if (namedIs(pattern, len, "Long Date")) {
    useNamed("dddddd");
  } else if (namedIs(pattern, len, "Long Time")) {
    useNamed("ttttt");
  } else if (namedIs(pattern, len, "Medium Date")) {
    useNamed("dd-mmm-yy");
  } else if (namedIs(pattern, len, "Medium Time")) {
    snprintf(named, sizeof named, "hh%snn AM/PM", timeSep);
    useNamed(named);
  } else if (namedIs(pattern, len, "Percent")) {
    useNamed("0.00%");
  } else if (namedIs(pattern, len, "Standard")) {
    useNamed("###,###.00");
  } else if (namedIs(pattern, len, "Scientific")) {
    useNamed("0.00E+00");
  } else if (namedIs(pattern, len, "Short Date")) {
    useNamed(s.shortDate ? s.shortDate : "M/d/yy");
    // An empty date setting would end up in the literal formatter and lose the value, so the
    // general display is used.
    if (!len) {
      generalText(&v, buf);
      return;
    }
  } else if (namedIs(pattern, len, "Short Time")) {
    snprintf(named, sizeof named, "hh%snn", timeSep);
    useNamed(named);
  } else if (namedIs(pattern, len, "Yes/No")) {
    // The number selects the word pair in formatYesNo: 0 Yes/No, 1 True/False, 2 On/Off.
    formatYesNo(&v, 0, buf);
    return;
  } else if (namedIs(pattern, len, "True/False")) {
    formatYesNo(&v, 1, buf);
    return;
  } else if (namedIs(pattern, len, "On/Off")) {
    formatYesNo(&v, 2, buf);
    return;
  }

  switch (chooseFormatter(pattern, len)) {
  case Formatter::Error:
    buf->fail(ZOR_FMT_ERR_INVALID_CALL);
    return;
  case Formatter::String:
    formatString(&v, pattern, len, buf);
    return;
  case Formatter::Number:
    // Text that is neither number nor date passes through unchanged. formatValue reads v as a
    // String when asIs is set, which isPlainText guarantees here.
    if (isPlainText(buf->context, v)) *asIs = true;
    else formatNumber(&v, pattern, len, buf);
    return;
  case Formatter::Date:
    // A nonzero result of formatDate asks for the value's own text instead of the buffer.
    if (formatDate(&v, pattern, len, buf)) *asIs = true;
    return;
  case Formatter::Literal:
    if (isPlainText(buf->context, v)) *asIs = true;
    else formatLiteral(v, pattern, len, buf);
    return;
  }
}

}  // namespace

int16_t generalText(const zorVariant *value, zorFormatBuffer *buf) {
  zorVariant v = plainValue(value);
  if (v.vt == ZOR_VAR_DATE) {
    formatDate(&v, "c", 1, buf);
    return (int16_t)buf->error;
  }
  // An empty pattern has no placeholders, so formatString puts out the whole text unchanged,
  // without the leading blank of converted numbers. An Empty or Null value gives no text.
  formatString(&v, "", 0, buf);
  return (int16_t)buf->error;
}

int16_t formatValue(zorContext *ctx, const zorVariant *value, const zorVariant *format,
                    zorStringDescr *descr, zorVariant *dest) {
  zorFormatBuffer buf(ctx);
  zorVariant v = plainValue(value);
  bool asIs = false;
  formatInto(v, format, &buf, &asIs);
  // On an error neither descr nor dest has been written.
  if (buf.error) return (int16_t)buf.error;

  const char *text = buf.text ? buf.text : "";
  size_t len = buf.length;
  // v only borrows the value's string, so the text is copied below in either case and the result
  // never shares memory with the argument.
  if (asIs) text = variantText(&v, &len);
  if (len > 0xFFFF) return ZOR_FMT_ERR_NO_MEMORY;
  // descr takes precedence when both targets are given. An empty result has length 0 and no block.
  if (descr) {
    zorStringDescr d = {0, 0, nullptr};
    if (len) {
      char *block = static_cast<char *>(ZorAllocMem(buf.heap, (uint32_t)len + 1));
      if (!block) return ZOR_FMT_ERR_NO_MEMORY;
      memcpy(block, text, len);
      block[len] = '\0';
      d.length = (uint16_t)len;
      d.data = block;
    }
    *descr = d;
  } else if (dest) {
    zorBStr s = nullptr;
    if (len) {
      s = ZorAllocStringLen(text, (uint16_t)len);
      if (!s) return ZOR_FMT_ERR_NO_MEMORY;
    }
    // dest is overwritten without being cleared; anything it owned must be released by the caller
    // beforehand.
    memset(dest, 0, sizeof *dest);
    dest->vt = ZOR_VAR_STRING;
    dest->strVal = s;
  }
  return 0;
}

int16_t formatGeneral(zorContext *ctx, const zorVariant *value, zorVariant *dest) {
  // The null format leads formatInto to the general display.
  return formatValue(ctx, value, nullptr, nullptr, dest);
}

// ---- the string formatter ----------------------------------------------------

static int16_t convertToText(zorFormatBuffer *buf, const zorVariant &v, zorVariant *out);

void formatString(const zorVariant *value, const char *pattern, size_t len, zorFormatBuffer *buf) {
  const zorVariant &v = *value;
  const char *end = pattern + len;

  // The first section: placeholders and flags.
  const char *p = pattern;
  int placeholders = 0;
  bool leftToRight = false, lower = false, upper = false;
  // First pass, up to the semicolon: counts the placeholders and gathers the flags. The count must
  // be known before any output, because filling from the right depends on it.
  while (p < end && *p != ';') {
    char c = *p;
    if (c == '"') {
      const char *q = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
      if (!q) {
        buf->fail(ZOR_FMT_ERR_INVALID_CALL);
        return;
      }
      p = q + 1;
      continue;
    }
    if (c == '\\') {
      p += 2;
      continue;
    }
    if (c == '&' || c == '@') ++placeholders;
    else if (c == '!') leftToRight = true;
    else if (c == '<') lower = true;
    else if (c == '>') upper = true;
    ++p;
  }
  // An escape at the very end can push p one past the pattern.
  const char *sectionEnd = p < end ? p : end;
  // Asking for both cases cancels both, and the text keeps its own.
  if (lower && upper) lower = upper = false;

  // The text to place.
  zorVariant converted = {};
  const char *text = "";
  size_t textLen = 0;
  const char *walk = pattern, *walkEnd = sectionEnd;
  bool second = false;
  // Empty, Null and a zero-length String use the second section of the pattern.
  if (v.vt == ZOR_VAR_EMPTY || v.vt == ZOR_VAR_NULL) second = true;
  else if (v.vt == ZOR_VAR_STRING) {
    text = variantText(&v, &textLen);
    second = textLen == 0;
  } else if (v.vt == ZOR_VAR_DATE) {
    // Dates as the general display shows them.
    zorFormatBuffer tmp(buf->context);
    formatDate(&v, "c", 1, &tmp);
    if (tmp.error) {
      buf->fail(tmp.error);
      return;
    }
    zorVariant dateText = {};
    dateText.vt = ZOR_VAR_STRING;
    if (tmp.length && !(dateText.strVal = ZorAllocStringLen(tmp.text, tmp.length))) {
      buf->fail(ZOR_FMT_ERR_NO_MEMORY);
      return;
    }
    converted = dateText;
  } else {
    if (int16_t err = convertToText(buf, v, &converted)) {
      buf->fail((uint16_t)err);
      return;
    }
  }
  // From here text points into converted, which therefore must not be cleared before the last
  // putText.
  if (converted.vt == ZOR_VAR_STRING) {
    text = variantText(&converted, &textLen);
    // The String conversion leaves a blank before non-negative numbers.
    if (textLen && text[0] == ' ') {
      ++text;
      --textLen;
    }
  }
  if (second) {
    textLen = 0;
    if (sectionEnd >= end) {
      clearVariant(buf->context, &converted);
      return;  // no second section: the result is empty
    }
    walk = sectionEnd + 1;
    walkEnd = walk;
    // The second section ends at the next semicolon, so later sections are ignored. Quoted and
    // escaped semicolons do not end it.
    while (walkEnd < end && *walkEnd != ';') {
      if (*walkEnd == '"') {
        const char *q =
            static_cast<const char *>(memchr(walkEnd + 1, '"', (size_t)(end - walkEnd - 1)));
        if (!q) {
          buf->fail(ZOR_FMT_ERR_INVALID_CALL);
          return;
        }
        walkEnd = q + 1;
      } else {
        walkEnd += *walkEnd == '\\' ? 2 : 1;
      }
    }
    if (walkEnd > end) walkEnd = end;
    // Placeholders of that section, for the filling rule.
    placeholders = 0;
    for (const char *q = walk; q < walkEnd; ++q) {
      if (*q == '"') {
        q = static_cast<const char *>(memchr(q + 1, '"', (size_t)(walkEnd - q - 1)));
      } else if (*q == '\\') {
        ++q;
      } else if (*q == '&' || *q == '@') {
        ++placeholders;
      }
    }
  }

  auto putText = [&](const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char c = s[i];
      // The case change works on the copy c, so the value's own string is left as it was.
      if (upper) CharUpperBuffA(&c, 1);
      else if (lower) CharLowerBuffA(&c, 1);
      buf->put(c);
    }
  };

  size_t next = 0;
  // Filling from the right, the surplus goes before the pattern: abcde with @@-@ has three
  // placeholders, so ab comes first and the result is abcd-e.
  if (!leftToRight && textLen > (size_t)placeholders) {
    next = textLen - (size_t)placeholders;
    putText(text, next);
  }
  int placeholdersLeft = placeholders;
  for (const char *q = walk; q < walkEnd && !buf->error;) {
    char c = *q;
    if (c == '"') {
      // The closing quote needs no test: the scan of this section has already found it and refused
      // the pattern otherwise.
      const char *close = static_cast<const char *>(memchr(q + 1, '"', (size_t)(walkEnd - q - 1)));
      buf->put(q + 1, (size_t)(close - q - 1));
      q = close + 1;
      continue;
    }
    if (c == '\\') {
      if (q + 1 < walkEnd) buf->put(q[1]);
      q += 2;
      continue;
    }
    if (c == '&' || c == '@') {
      size_t left = textLen - next;
      // From the right, a character is taken only once the remaining text fills all remaining
      // placeholders: ab with @@@@ gives two blanks and then ab. With the ! flag text is taken at
      // once and the blanks follow it. An unfilled & gives nothing.
      bool take = leftToRight ? left > 0 : left >= (size_t)placeholdersLeft;
      if (take) {
        putText(text + next, 1);
        ++next;
      } else if (c == '@') {
        buf->put(' ');
      }
      --placeholdersLeft;
    } else if (c != '!' && c != '<' && c != '>') {
      buf->put(c);
    }
    ++q;
  }
  // Filling from the left, the surplus follows the pattern: abcd with !(@@) gives (ab)cd.
  if (leftToRight && next < textLen) putText(text + next, textLen - next);
  clearVariant(buf->context, &converted);
}

// The String conversion of a value other than a String or a Date.
static int16_t convertToText(zorFormatBuffer *buf, const zorVariant &v, zorVariant *out) {
  // A flat copy gives the conversion a source it may take as non-const; it shares the payload of v
  // and is therefore not cleared.
  zorVariant src = v;
  memset(out, 0, sizeof *out);
  int16_t err = changeVariantType(buf->context, out, &src, 0, ZOR_VAR_STRING);
  if (err) {
    // Callers return on an error without clearing out, so it is zeroed.
    memset(out, 0, sizeof *out);
    return err;
  }
  return 0;
}

// ---- Yes/No ----------------------------------------------------------------

void formatYesNo(const zorVariant *value, int which, zorFormatBuffer *buf) {
  static const char *const words[3][2] = {{"No", "Yes"}, {"False", "True"}, {"Off", "On"}};
  // The value is first turned into text here, and that text is then read as a number, so Strings
  // and numeric types follow the same rule. A Null value leaves it empty.
  zorFormatBuffer text(buf->context);
  const zorVariant &v = *value;
  if (v.vt == ZOR_VAR_STRING) {
    size_t n;
    const char *s = variantText(&v, &n);
    text.put(s, n);
  } else if (v.vt == ZOR_VAR_DATE) {
    generalText(&v, &text);
  } else if (v.vt != ZOR_VAR_NULL) {
    zorVariant converted;
    if (int16_t err = convertToText(buf, v, &converted)) {
      buf->fail((uint16_t)err);
      return;
    }
    size_t n;
    const char *s = variantText(&converted, &n);
    // Drops the blank the String conversion puts before non-negative numbers.
    if (n && s[0] == ' ') ++s, --n;
    text.put(s, n);
    clearVariant(buf->context, &converted);
  }
  if (text.error) {
    buf->fail(text.error);
    return;
  }
  double d;
  // Any nonzero number picks the second word: with On/Off, -1 gives On and 0 gives Off. Text that
  // is no number is put out unchanged.
  if (parseFormatNumber(text.text, text.length, &d)) buf->put(words[which % 3][d != 0]);
  else buf->put(text.text, text.length);
}

// ---- entry points --------------------------------------------------------------

ZOR_API(zorStatus) ZorFormat(zorInstance *instance, const zorVariant *value,
                             const zorVariant *format, zorVariant *result) {
  if (!instance) instance = zorCurrentInstance;
  // Checked before the instance is used as a context, including the current one taken for a null
  // argument.
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (!value || !result) return ZOR_FMT_ERR_INVALID_CALL;
  // The text is built in a local variant, so *result keeps its contents when an error is returned;
  // on success it is overwritten without being cleared.
  zorVariant out = {};
  int16_t err = runGuarded([&] {
    return formatValue(static_cast<zorContext *>(instance), value, format, nullptr, &out);
  });
  if (err) return err;
  *result = out;
  return 0;
}

namespace {

// Raises a Format error on the calling engine thread (or the instance when
// there is none). May not return.
void raiseFormatError(zorContext *ctx, int16_t err) {
  // The thread is preferred, then the instance; with neither, the error number is only recorded on
  // the context. Without a context the error is dropped.
  if (!ctx) return;
  if (zorThread *t = ctx->getThread()) {
    t->raiseError(err, 0);
  } else if (zorInstance *i = ctx->getInstance()) {
    i->raiseError(err, 0);
  } else {
    ctx->setErrorNumber((uint16_t)err, true);
  }
}

}  // namespace

extern "C" zorStringDescr __cdecl zorBuiltinFormatStr(zorContext *ctx, zorVariant *value,
                                                       zorVariant *format) {
  zorStringDescr d = {0, 0, nullptr};
  int16_t err = runGuarded([&] { return formatValue(ctx, value, format, &d, nullptr); });
  // Raised only after formatValue has returned and its buffer has been freed, because the raise
  // may not come back. If it does, the caller gets the empty descriptor.
  if (err) raiseFormatError(ctx, err);
  return d;
}

extern "C" zorVariant *__cdecl zorBuiltinFormatVar(zorVariant *result, zorContext *ctx,
                                                    zorVariant *value, zorVariant *format) {
  zorVariant out = {};
  int16_t err = runGuarded([&] { return formatValue(ctx, value, format, nullptr, &out); });
  if (err) {
    // The result is zeroed before the raise, since control may not return here and the caller's
    // variant would otherwise be left unset.
    memset(result, 0, sizeof *result);
    raiseFormatError(ctx, err);
    return result;
  }
  *result = out;
  return result;
}
