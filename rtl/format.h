// Format: a value as text under a format pattern. formatValue is the core
// behind the FORMAT builtins, ZorFormat and the general display of values;
// it picks the string, number, date, Yes/No or literal formatter by the
// pattern. Separators come from the international settings (intl.h).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;

// The text one Format call builds. Grows 64 bytes at a time; a failed
// growth (or a text past the 16-bit capacity) sets error 7 and later
// appends are dropped.
struct zorFormatBuffer {
  zorContext *context = nullptr;
  zorHeap *heap = nullptr;
  char *text = nullptr;
  uint16_t capacity = 0;
  uint16_t length = 0;
  uint16_t error = 0;

  zorFormatBuffer(zorContext *ctx);
  ~zorFormatBuffer();
  zorFormatBuffer(const zorFormatBuffer &) = delete;
  zorFormatBuffer &operator=(const zorFormatBuffer &) = delete;
  void put(char c);
  void put(const char *s, size_t n);
  void put(const char *s);
  void clear() { length = 0; }
  // Sets the error unless one is already set.
  void fail(uint16_t number) {
    if (!error) error = number;
  }
};

// Error numbers of Format.
enum : uint16_t {
  ZOR_FMT_ERR_INVALID_CALL = 5,  // unterminated quote, malformed exponent
  ZOR_FMT_ERR_NO_MEMORY = 7,
  ZOR_FMT_ERR_NULL = 94,         // Null format
};

// Formats value under format (null: none) into exactly one of the
// destinations: a heap copy in the descriptor (from the context's heap)
// or a new engine string in a String variant (the old contents are not
// released). Returns 0 or the error number; on error the destination is
// left untouched.
int16_t formatValue(zorContext *ctx, const zorVariant *value, const zorVariant *format,
                    zorStringDescr *descr, zorVariant *dest);
// The general display text of a value (Format with an empty format) into a
// String variant.
int16_t formatGeneral(zorContext *ctx, const zorVariant *value, zorVariant *dest);

// The formatters, writing into the buffer. The pattern is a counted text.
// The value is never by reference here (formatValue resolves that).
void formatString(const zorVariant *value, const char *pattern, size_t len,
                  zorFormatBuffer *buf);
void formatNumber(const zorVariant *value, const char *pattern, size_t len,
                  zorFormatBuffer *buf);
// Returns 1 when a String value is neither a number nor a date (the caller
// then returns the string unchanged), else 0.
int formatDate(const zorVariant *value, const char *pattern, size_t len, zorFormatBuffer *buf);
// which: 0 Yes/No, 1 True/False, 2 On/Off.
void formatYesNo(const zorVariant *value, int which, zorFormatBuffer *buf);

// Reads a number as Format does: blanks, optional sign, digits with at most
// one decimal point, optional exponent (E, sign, digits), blanks. True with
// *out set when the whole text is such a number.
bool parseFormatNumber(const char *text, size_t len, double *out);
// A String value read as a number or else as a date; false when neither.
bool formatStringAsDouble(zorContext *ctx, const char *text, size_t len, double *out);
// The value's text as the general display gives it (Dates under "c",
// numbers by the String conversion without a leading blank). Returns 0 or
// an error number; the text is appended to the buffer.
int16_t generalText(const zorVariant *value, zorFormatBuffer *buf);
// The characters of a String variant (null-safe).
const char *variantText(const zorVariant *v, size_t *len);

// The FORMAT builtins (context first, convention 13): the String form
// returns a descriptor in edx:eax, the Variant form writes its result
// through the hidden pointer. Errors are raised on the calling thread.
extern "C" zorStringDescr __cdecl zorBuiltinFormatStr(zorContext *ctx, zorVariant *value,
                                                       zorVariant *format);
extern "C" zorVariant *__cdecl zorBuiltinFormatVar(zorVariant *result, zorContext *ctx,
                                                    zorVariant *value, zorVariant *format);
