// LIKE: ? any character, * any run, # a digit, [list] / [!list] with ranges.
// Matching runs left to right with one backtracking point, the most recent *.
#include "like.h"
#include <windows.h>
#include <string.h>
#include <initializer_list>
#include "bstr.h"
#include "errors.h"
#include "variant.h"

namespace {

struct zorLikeCursor {
  const unsigned char *p;
  const unsigned char *end;
  size_t left() const { return (size_t)(end - p); }
};

// Checks that every bracket list is closed and that no range lacks its upper
// bound, before anything is matched, so a malformed pattern is always 93.
bool patternIsValid(const unsigned char *p, const unsigned char *end) {
  while (p < end) {
    if (*p++ != '[') continue;
    if (p == end) return false;       // "[" at the end
    if (*p == '!' && ++p == end) return false;  // "!" at the end
    bool first = true;
    for (;;) {
      if (p == end) return false;     // no closing "]"
      if (*p == ']') {
        ++p;
        break;
      }
      if (*p == '-' && !first) {
        if (p + 1 == end || p[1] == ']') return false;  // "-" without an upper bound
        p += 2;
      } else {
        ++p;
      }
      first = false;
    }
  }
  return true;
}

int cmpOne(const unsigned char *a, size_t na, const unsigned char *b, size_t nb) {
  char x[3] = {}, y[3] = {};
  memcpy(x, a, na);
  memcpy(y, b, nb);
  return lstrcmpiA(x, y);
}

// One text character against one pattern character under Text comparison.
// On success *textExtra / *patExtra tell whether a second character of the
// text or the pattern took part (two-letter equivalents).
bool charEqualText(const zorLikeCursor &t, const zorLikeCursor &pat, bool allowPatPair,
                   int *textExtra, int *patExtra) {
  *textExtra = *patExtra = 0;
  if (*t.p == *pat.p) return true;
  if (cmpOne(t.p, 1, pat.p, 1) == 0) return true;
  if (t.left() >= 2 && t.p[1] && cmpOne(t.p, 2, pat.p, 1) == 0) {
    *textExtra = 1;
    return true;
  }
  if (allowPatPair && pat.left() >= 2 && pat.p[1] && cmpOne(t.p, 1, pat.p, 2) == 0) {
    *patExtra = 1;
    return true;
  }
  return false;
}

bool isDigitChar(unsigned char c, bool text) {
  if (!text) return c >= '0' && c <= '9';
  return IsCharAlphaNumericA((CHAR)c) && !IsCharAlphaA((CHAR)c);
}

// Matches one pattern element (not "*") at the text position; advances both
// cursors on success.
bool matchElement(zorLikeCursor &t, zorLikeCursor &pat, bool text) {
  unsigned char pc = *pat.p;
  if (pc == '?') {
    ++t.p, ++pat.p;
    return true;
  }
  if (pc == '#') {
    if (!isDigitChar(*t.p, text)) return false;
    ++t.p, ++pat.p;
    return true;
  }
  if (pc == '[') {
    const unsigned char *q = pat.p + 1;
    bool negate = *q == '!';
    if (negate) ++q;
    bool found = false, first = true;
    int textExtra = 0;
    while (*q != ']') {
      unsigned char lo = *q, hi = *q;
      bool range = false;
      if (q[1] == '-' && q + 2 < pat.end && q[2] != ']' && !(first && lo == '-')) {
        hi = q[2];
        range = true;
      }
      if (!found) {
        if (range) {
          // Range bounds compare as signed bytes in both modes.
          signed char c = (signed char)*t.p;
          found = c >= (signed char)lo && c <= (signed char)hi;
        } else if (text) {
          zorLikeCursor member{q, q + 1};
          int pe;
          found = charEqualText(t, member, false, &textExtra, &pe);
        } else {
          found = *t.p == lo;
        }
      }
      q += range ? 3 : 1;
      first = false;
    }
    if (found == negate) return false;
    t.p += 1 + (found ? textExtra : 0);
    pat.p = q + 1;
    return true;
  }
  if (text) {
    int te, pe;
    if (!charEqualText(t, pat, true, &te, &pe)) return false;
    t.p += 1 + te;
    pat.p += 1 + pe;
    return true;
  }
  if (*t.p != pc) return false;
  ++t.p, ++pat.p;
  return true;
}

}  // namespace

int16_t likeMatch(const char *text, uint32_t textLen, const char *pattern, uint32_t patternLen,
                  bool textCompare) {
  const unsigned char *tp = (const unsigned char *)(text ? text : "");
  const unsigned char *pp = (const unsigned char *)(pattern ? pattern : "");
  if (!text) textLen = 0;
  if (!pattern) patternLen = 0;
  zorLikeCursor t{tp, tp + textLen}, pat{pp, pp + patternLen};
  if (!patternIsValid(pat.p, pat.end)) return ZOR_ERR_INVALID_PATTERN;

  const unsigned char *starPat = nullptr, *starText = nullptr;
  for (;;) {
    if (pat.p < pat.end && *pat.p == '*') {
      while (pat.p < pat.end && *pat.p == '*') ++pat.p;
      if (pat.p == pat.end) return -1;  // a trailing * takes the rest
      starPat = pat.p;
      starText = t.p;
      continue;
    }
    if (t.p == t.end) {
      while (pat.p < pat.end && *pat.p == '*') ++pat.p;
      return pat.p == pat.end ? -1 : 0;
    }
    if (pat.p < pat.end && matchElement(t, pat, textCompare)) continue;
    // Mismatch (or pattern used up with text left): back to the last *.
    if (!starPat) return 0;
    ++starText;
    t.p = starText;
    pat.p = starPat;
  }
}

namespace {

int16_t likeVariants(zorContext *ctx, zorVariant *text, zorVariant *pattern, bool textCompare) {
  if (!text || !pattern) return ZOR_ERR_ILLEGAL_CALL;
  for (zorVariant *v : {text, pattern}) {
    if (v->vt != ZOR_VAR_STRING) {
      int16_t st = changeVariantType(ctx, v, v, 0, ZOR_VAR_STRING);
      if (st) return st;
    }
  }
  zorBStr t = text->strVal, p = pattern->strVal;
  return likeMatch(t, bstrLength(t), p, bstrLength(p), textCompare);
}

}  // namespace

int16_t likeBinary(zorContext *ctx, zorVariant *text, zorVariant *pattern) {
  return likeVariants(ctx, text, pattern, false);
}

int16_t likeText(zorContext *ctx, zorVariant *text, zorVariant *pattern) {
  return likeVariants(ctx, text, pattern, true);
}
