// Variant life cycle and change of type.
#include <math.h>
#include <string>
#include "errors.h"
#include "variant_testing.h"

using namespace vt;

namespace {

// Converts v and describes the outcome, as "I:3", or with a nonzero status in front, as "#6 I:0".
// The text is taken before the variants are cleared. v is a struct copy that shares the caller's
// string, and clearing it frees that string, so a String variant passed here must not be used or
// cleared again by the caller.
std::string change(zorVariant v, uint16_t target) {
  zorVariant res{};
  int16_t st = changeVariantType(nullptr, &res, &v, 0, target);
  std::string out = st ? "#" + std::to_string(st) + " " + show(res) : show(res);
  clearVariant(nullptr, &res);
  clearVariant(nullptr, &v);
  return out;
}

// Object reference counting seen through the hooks.
int addRefs = 0, decRefs = 0;
// The comma expression counts the call and still returns 0 for success.
int16_t countAddRef(zorContext *, uint16_t, void *) { return ++addRefs, 0; }
int16_t countDecRef(zorContext *, uint16_t classId, void *) {
  ++decRefs;
  return classId == 77 ? 440 : 0;  // class 77 reports an error on release
}

}  // namespace

// The p-code in vdata_test.cpp reaches a variant's payload by adding 8 to its address, so these
// offsets must hold.
TEST(Variant, LayoutIs16Bytes) {
  EXPECT_EQ(sizeof(zorVariant), 16u);
  EXPECT_EQ(offsetof(zorVariant, classId), 6u);
  EXPECT_EQ(offsetof(zorVariant, dblVal), 8u);
}

// A refused target type leaves the result Empty, while a number or text that fails to convert
// leaves a zero of the target type: 40000 is above the Integer maximum of 32767 and gives "#6
// I:0". A Null source stays Null with 94. Currency is scaled by 10000, so "1.5" becomes 15000, and
// 15000 becomes the date 1.5.
TEST(Variant, ChangeTypeTable) {
  struct {
    zorVariant v;
    uint16_t target;
    const char *expected;
  } cases[] = {
      {empty(), ZOR_VAR_STRING, "S:"},
      {empty(), ZOR_VAR_LONG, "L:0"},
      {empty(), ZOR_VAR_INTEGER, "I:0"},
      {empty(), ZOR_VAR_DOUBLE, "D:0"},
      {empty(), ZOR_VAR_EMPTY, "Empty"},  // already the target
      {i(5), ZOR_VAR_EMPTY, "#13 Empty"},
      {null(), ZOR_VAR_INTEGER, "#94 Null"},
      {null(), ZOR_VAR_STRING, "#94 Null"},
      {i(3), ZOR_VAR_NULL, "Null"},
      {s("x"), ZOR_VAR_NULL, "Null"},
      {i(3), ZOR_VAR_INTEGER, "I:3"},
      {i(3), ZOR_VAR_STRING, "S:3"},
      {d(2.5), ZOR_VAR_INTEGER, "I:2"},
      {d(40000), ZOR_VAR_INTEGER, "#6 I:0"},
      {d(NAN), ZOR_VAR_LONG, "#-2496 L:0"},
      {s("12.5"), ZOR_VAR_DOUBLE, "D:12.5"},
      {s("abc"), ZOR_VAR_DOUBLE, "#13 D:0"},
      {s("1.5"), ZOR_VAR_CURRENCY, "C:15000"},
      {cy(15000), ZOR_VAR_DATE, "T:1.5"},
      {i(1), ZOR_VAR_OBJECT, "#13 Empty"},
      {i(1), ZOR_VAR_VARIANT, "#13 Empty"},
      {i(1), 10, "#13 Empty"},
      {i(1), 500, "#13 Empty"},
      {i(1), ZOR_VAR_BYREF | ZOR_VAR_INTEGER, "#13 Empty"},
  };
  for (auto &c : cases) EXPECT_EQ(change(c.v, c.target), c.expected) << show(c.v) << " -> " << c.target;
}

TEST(Variant, ChangeTypeInPlace) {
  // Source and destination are the same variant, so the text "42" has to be read before the
  // Integer replaces it.
  zorVariant v = s("42");
  ASSERT_EQ(changeVariantType(nullptr, &v, &v, 0, ZOR_VAR_INTEGER), 0);
  EXPECT_EQ(show(v), "I:42");
  v = empty();
  EXPECT_EQ(changeVariantType(nullptr, &v, &v, 0, ZOR_VAR_EMPTY), 0);  // already Empty
  v = null();
  EXPECT_EQ(changeVariantType(nullptr, &v, &v, 0, ZOR_VAR_LONG), ZOR_ERR_INVALID_USE_OF_NULL);
  EXPECT_EQ(v.vt, ZOR_VAR_NULL);  // keeps the Null
}

TEST(Variant, ChangeTypeOfByReferenceValues) {
  int16_t x = 7;
  zorVariant ref{};
  ref.vt = ZOR_VAR_BYREF | ZOR_VAR_INTEGER;
  ref.byref = &x;
  // change clears its own copy of ref, which leaves x alone, so ref can be converted twice.
  EXPECT_EQ(change(ref, ZOR_VAR_INTEGER), "I:7");
  EXPECT_EQ(change(ref, ZOR_VAR_DOUBLE), "D:7");
  zorBStr text = ZorAllocString("9");
  zorVariant sref{};
  sref.vt = ZOR_VAR_BYREF | ZOR_VAR_STRING;
  sref.byref = &text;
  EXPECT_EQ(change(sref, ZOR_VAR_STRING), "S:9");
  EXPECT_EQ(change(sref, ZOR_VAR_LONG), "L:9");
  EXPECT_STREQ(text, "9");  // the referenced string is untouched
  zorVariant inner = s("1.5"), vref{};
  // The reference leads to a whole variant, so the conversion starts from the type found in inner,
  // a String.
  vref.vt = ZOR_VAR_BYREF | ZOR_VAR_VARIANT;
  vref.byref = &inner;
  EXPECT_EQ(change(vref, ZOR_VAR_DOUBLE), "D:1.5");
  EXPECT_EQ(show(inner), "S:1.5");
  clearVariant(nullptr, &inner);
  ZorFreeString(text);
}

TEST(Variant, ClearingAByReferenceStringFreesNothing) {
  zorBStr text = ZorAllocString("keep");
  zorVariant ref{};
  ref.vt = ZOR_VAR_BYREF | ZOR_VAR_STRING;
  ref.byref = &text;
  EXPECT_EQ(clearVariant(nullptr, &ref), 0);
  EXPECT_EQ(ref.vt, ZOR_VAR_EMPTY);
  EXPECT_STREQ(text, "keep");
  ZorFreeString(text);
}

TEST(Variant, CopyDuplicatesStringsAndKeepsReservedWords) {
  zorVariant a = s("abc");
  a.reserved1 = 0x1111;
  a.reserved2 = 0x2222;
  zorVariant b = i(1);
  ASSERT_EQ(copyVariant(nullptr, &b, &a), 0);
  EXPECT_EQ(show(b), "S:abc");
  EXPECT_NE(b.strVal, a.strVal);
  EXPECT_EQ(b.reserved1, 0x1111);
  EXPECT_EQ(b.reserved2, 0x2222);
  clearVariant(nullptr, &a);
  EXPECT_EQ(show(b), "S:abc");  // the copy survives the source
  EXPECT_EQ(copyVariant(nullptr, &b, &b), 0);  // onto itself: nothing
  EXPECT_EQ(show(b), "S:abc");
  clearVariant(nullptr, &b);
  // Clearing zeroes the raw bytes as well as the tag: the reserved words held 0x1111 and 0x2222
  // until now.
  for (uint8_t byte : b.raw) EXPECT_EQ(byte, 0);
}

TEST(Variant, ObjectsAreReferencedThroughTheirClass) {
  zorObjectRefHooks hooks = {countAddRef, countDecRef};
  setObjectRefHooks(&hooks);
  addRefs = decRefs = 0;
  int dummy;
  zorVariant o{};
  o.vt = ZOR_VAR_OBJECT;
  o.classId = 5;
  // The counting hooks ignore the pointer, so any non-null address will do as the object.
  o.objVal = &dummy;
  zorVariant copy{};
  EXPECT_EQ(copyVariant(nullptr, &copy, &o), 0);
  EXPECT_EQ(addRefs, 1);
  EXPECT_EQ(clearVariant(nullptr, &copy), 0);
  EXPECT_EQ(decRefs, 1);
  zorVariant nothing{};
  nothing.vt = ZOR_VAR_OBJECT;  // Nothing: no class call
  EXPECT_EQ(clearVariant(nullptr, &nothing), 0);
  EXPECT_EQ(decRefs, 1);
  o.classId = 77;
  EXPECT_EQ(clearVariant(nullptr, &o), 440);  // the class's error, and the variant is cleared
  EXPECT_EQ(o.vt, ZOR_VAR_EMPTY);
  // Later tests must not reach these counting hooks, so they are removed before the test ends.
  setObjectRefHooks(nullptr);
}

TEST(Variant, InitLeavesThePayload) {
  zorVariant v = d(1.5);
  v.reserved1 = 9;
  // Init resets the tag and the reserved word but leaves 1.5 in the payload, and it returns the
  // pointer it was given, null included.
  EXPECT_EQ(ZorVariantInit(&v), &v);
  EXPECT_EQ(v.vt, 0);
  EXPECT_EQ(v.reserved1, 0);
  EXPECT_EQ(v.dblVal, 1.5);
  EXPECT_EQ(ZorVariantInit(nullptr), nullptr);
}
