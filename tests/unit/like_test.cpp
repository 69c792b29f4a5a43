// LIKE under Option Compare Binary and Text.
#include <string>
#include "errors.h"
#include "like.h"
#include "variant_testing.h"

using namespace vt;

namespace {

// Lengths come from strlen, so text and pattern end at their first NUL; tests with embedded NULs
// call likeMatch directly. The result is -1 for a match, 0 for no match, or an error status.
int match(const char *text, const char *pattern, bool textCompare = false) {
  return likeMatch(text, (uint32_t)strlen(text), pattern, (uint32_t)strlen(pattern), textCompare);
}

}  // namespace

TEST(Like, PatternTable) {
  struct {
    const char *text, *pattern;
    int binary, text_;
  } cases[] = {
      {"abc", "a*", -1, -1},   {"abc", "a?c", -1, -1},  {"a5", "a#", -1, -1},
      {"ab", "a#", 0, 0},      {"b", "[a-c]", -1, -1},  {"b", "[!a-c]", 0, 0},
      {"d", "[!a-c]", -1, -1}, {"ba", "*a", -1, -1},    {"aba", "*a", -1, -1},
      {"abc", "*a", 0, 0},     {"", "", -1, -1},        {"", "*", -1, -1},
      {"a", "", 0, 0},         {"", "a", 0, 0},         {"", "**", -1, -1},
      {"abc", "abc", -1, -1},  {"abc", "ab", 0, 0},     {"abc", "abcd", 0, 0},
      {"abcbc", "a*bc", -1, -1}, {"axxbyyc", "a*b*c", -1, -1}, {"ab", "a*b*c", 0, 0},
      {"ABC", "abc", 0, -1},   {"Q", "[a-z]", 0, 0},    {"q", "[a-z]", -1, -1},
      {"x", "[xyz]", -1, -1},  {"X", "[xyz]", 0, -1},   {"-", "[-a]", -1, -1},
      {"*", "[*]", -1, -1},    {"a", "[*]", 0, 0},      {"?", "[?]", -1, -1},
      {"#", "[#]", -1, -1},    {"7", "[0-9]", -1, -1},  {"a", "?", -1, -1},
      {"", "?", 0, 0},         {"ab", "?", 0, 0},       {"a1b2", "a#b#", -1, -1},
  };
  // Every row runs in both modes. The two expected columns differ where literal letters differ in
  // case, as in "ABC" like "abc" (0, then -1) or "X" like "[xyz]". "Q" like "[a-z]" stays 0 in
  // both, so text mode folds single characters but not range bounds.
  for (auto &c : cases) {
    EXPECT_EQ(match(c.text, c.pattern, false), c.binary) << c.text << " like " << c.pattern;
    EXPECT_EQ(match(c.text, c.pattern, true), c.text_) << c.text << " like " << c.pattern << " (text)";
  }
}

TEST(Like, MalformedPatterns) {
  // Malformed anywhere in the pattern, whatever the text.
  for (const char *p : {"[", "[a", "[!", "[a-", "[a-]", "x[", "*[abc", "[a]["})
    for (bool textCompare : {false, true}) {
      // "x[" already fails on the first character of "abc", yet the error must win over a plain 0,
      // so matching may not stop before the whole pattern is checked.
      EXPECT_EQ(match("abc", p, textCompare), ZOR_ERR_INVALID_PATTERN) << p;
      // An empty text must not cut the pattern check short either.
      EXPECT_EQ(match("", p, textCompare), ZOR_ERR_INVALID_PATTERN) << p;
    }
}

TEST(Like, RangesCompareSignedBytes) {
  // 0xE9 is negative as a signed byte: below 'a', so outside [a-z] and
  // inside a range from 0x80.
  EXPECT_EQ(match("\xE9", "[a-z]"), 0);
  // As signed bytes the range runs from -128 to -1, and 0xE9 is -23.
  EXPECT_EQ(match("\xE9", "[\x80-\xFF]"), -1);
  // Here the bounds are -128 and 122, and 'a' is 97.
  EXPECT_EQ(match("a", "[\x80-z]"), -1);
}

TEST(Like, TextsMayHoldNuls) {
  // The explicit length 3 lets "?" match the NUL in the middle. In the next case a comparison that
  // stopped at the NUL would wrongly report a match.
  EXPECT_EQ(likeMatch("a\0b", 3, "a?b", 3, false), -1);
  EXPECT_EQ(likeMatch("a\0b", 3, "a", 1, false), 0);
}

TEST(Like, OnVariants) {
  zorVariant t = i(123), p = s("1#3");
  EXPECT_EQ(likeBinary(nullptr, &t, &p), -1);
  EXPECT_EQ(show(t), "S:123");  // converted in place
  // p is cleared before each new value, so that the string it holds is released and not just
  // overwritten.
  clearVariant(nullptr, &p);
  p = s("[");
  EXPECT_EQ(likeText(nullptr, &t, &p), ZOR_ERR_INVALID_PATTERN);
  clearVariant(nullptr, &p);
  p = null();
  EXPECT_EQ(likeText(nullptr, &t, &p), ZOR_ERR_INVALID_USE_OF_NULL);
  zorVariant e{}, star = s("*");
  EXPECT_EQ(likeBinary(nullptr, &e, &star), -1);  // Empty is the empty String
  for (zorVariant *v : {&t, &p, &e, &star}) clearVariant(nullptr, v);
}
