// The LIKE pattern match on Variants.
#pragma once
#include "zor_variant.h"

// Non-String operands are first converted to String in place. Results: -1
// match, 0 no match, 93 malformed pattern, or the conversion's error.
int16_t likeBinary(zorContext *ctx, zorVariant *text, zorVariant *pattern);
int16_t likeText(zorContext *ctx, zorVariant *text, zorVariant *pattern);

// The match itself on plain texts (either pointer may be null for empty).
// text: true for Option Compare Text.
int16_t likeMatch(const char *text, uint32_t textLen, const char *pattern, uint32_t patternLen,
                  bool textCompare);
