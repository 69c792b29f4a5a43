// Numeric-text rules behind the String conversions and the typing of
// Input # fields, and the number texts of the number-to-String conversions.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "zor_variant.h"

// Texts are (pointer, length); a null pointer or a length of 0 is the empty
// text, which counts as the number 0.
bool isNumericText(const char *text, size_t len);
bool isIntegerText(const char *text, size_t len);
// 0 with *out set, or -1 when the text is not numeric.
int textToDouble(const char *text, size_t len, double *out);
// The same for NUL-terminated texts (null is the empty text).
bool isNumericText(const char *text);
bool isIntegerText(const char *text);
int textToDouble(const char *text, double *out);

// Shortest text with at most `digits` significant digits (7 for Single, 15
// for Double): ".5", "-.25", "1.5E+20", "1.234E-09" is written "1.234E-9".
// buf needs 32 bytes; returns the length.
int formatSignificant(double value, int digits, char *buf);

// Types a field read by Input # from its text into v (v must own nothing).
// Returns 0, 7 when memory is short, or 14 for a text longer than an engine
// string holds.
int16_t textToVariant(zorContext *ctx, const char *text, size_t len, zorVariant *v);
