// The exported variant calls, used as a host does.
#include <gtest/gtest.h>
#include <string.h>
#include "zor.h"

TEST(VariantApi, ChangeTypeCopyClear) {
  zorVariant a, b;
  // Garbage first, so the empty type below proves that ZorVariantInit wrote it.
  memset(&a, 0xCC, sizeof a);
  ZorVariantInit(&a);
  EXPECT_EQ(a.vt, ZOR_VAR_EMPTY);
  a.vt = ZOR_VAR_STRING;
  a.strVal = ZorAllocString("12.5");
  ZorVariantInit(&b);
  EXPECT_EQ(ZorVariantChangeType(&b, &a, 0, ZOR_VAR_INTEGER), 0);
  EXPECT_EQ(b.vt, ZOR_VAR_INTEGER);
  EXPECT_EQ(b.iVal, 12);  // half to even
  // Source and destination are the same variant, so the integer must be read before the string
  // replaces it.
  EXPECT_EQ(ZorVariantChangeType(&b, &b, 0, ZOR_VAR_STRING), 0);
  EXPECT_EQ(b.vt, ZOR_VAR_STRING);
  EXPECT_STREQ(b.strVal, "12");
  // The copy replaces the string b already holds and gets storage of its own, which is why b still
  // reads 12.5 after a is cleared.
  EXPECT_EQ(ZorVariantCopy(&b, &a), 0);
  EXPECT_STREQ(b.strVal, "12.5");
  EXPECT_NE(b.strVal, a.strVal);
  EXPECT_EQ(ZorVariantClear(&a), 0);
  EXPECT_EQ(a.vt, ZOR_VAR_EMPTY);
  EXPECT_STREQ(b.strVal, "12.5");
  EXPECT_EQ(ZorVariantClearEx(NULL, &b), 0);
}

// Null gives 94, a value too large gives 6 (1e10 exceeds the Long maximum of 2147483647), and an
// impossible target type gives 13.
TEST(VariantApi, ErrorNumbers) {
  zorVariant a, b;
  ZorVariantInit(&a);
  ZorVariantInit(&b);
  a.vt = ZOR_VAR_NULL;
  EXPECT_EQ(ZorVariantChangeType(&b, &a, 0, ZOR_VAR_LONG), 94);
  a.vt = ZOR_VAR_DOUBLE;
  a.dblVal = 1e10;
  EXPECT_EQ(ZorVariantChangeType(&b, &a, 0, ZOR_VAR_LONG), 6);
  EXPECT_EQ(ZorVariantChangeType(&b, &a, 0, ZOR_VAR_EMPTY), 13);
  EXPECT_EQ(ZorVariantChangeTypeEx(NULL, &b, &a, 0, ZOR_VAR_CURRENCY), 0);
  EXPECT_EQ(b.vt, ZOR_VAR_CURRENCY);
  // Currency is an integer scaled by 10000, so 1e10 is stored as 1e14.
  EXPECT_EQ(b.cyVal, 100000000000000LL);
  // Null pointers are refused, not followed.
  EXPECT_NE(ZorVariantChangeType(NULL, &a, 0, ZOR_VAR_LONG), 0);
  EXPECT_NE(ZorVariantCopy(&b, NULL), 0);
  EXPECT_NE(ZorVariantClear(NULL), 0);
}
