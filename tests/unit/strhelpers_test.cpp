// Narrow/BSTR texts, the wide-string funnel and string-table texts.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "strhelpers.h"
#include "zor_instance.h"

namespace {

// Each test gets an instance of its own, which the strings, funnels and resource texts take as
// their owner; it must outlive them.
class StrHelpers : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&instance, nullptr), 0); }
  void TearDown() override { ZorTerminate(instance); }
  zorInstance *instance = nullptr;
};

// A BSTR holding narrow bytes, as OLE hands them to non-wide texts.
BSTR byteBstr(const char *text) { return SysAllocStringByteLen(text, (UINT)strlen(text)); }

}  // namespace

TEST_F(StrHelpers, BstrToNarrowWideAndBytes) {
  BSTR wide = SysAllocString(L"abc");
  // The second argument chooses how the BSTR is read: 1 means wide characters, 0 means narrow
  // bytes stored in a BSTR.
  zorDualString *w = new (instance) zorDualString(instance, 1, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->assignBstr(wide), 0);
  EXPECT_EQ(w->length(), 3u);
  EXPECT_STREQ(w->getText(), "abc");
  delete w;
  // The caller still owns the BSTR it assigned and frees it after the object has gone.
  SysFreeString(wide);

  BSTR bytes = byteBstr("abc");
  zorDualString n(instance, 0, 0);
  ASSERT_EQ(n.assignBstr(bytes), 0);
  EXPECT_STREQ(n.getText(), "abc");  // copied as they are, not converted
  SysFreeString(bytes);
}

TEST_F(StrHelpers, NarrowToBstr) {
  zorDualString w(instance, 1, 0);
  // The test expects an ANSI code page in which 0xE9 is é, as in 1252.
  ASSERT_EQ(w.assign("h\xe9llo"), 0);  // é in the ANSI code page
  BSTR b = w.getBstr();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::wstring(b), L"h\u00e9llo");

  zorDualString n(instance, 0, 0);
  ASSERT_EQ(n.assign("xyz"), 0);
  BSTR nb = n.getBstr();
  ASSERT_NE(nb, nullptr);
  // The length prefix counts 3 bytes, not wide characters. The comparison below covers 4 so that
  // the terminator is checked too.
  EXPECT_EQ(SysStringByteLen(nb), 3u);
  EXPECT_EQ(memcmp(nb, "xyz", 4), 0);
  EXPECT_EQ(n.length(), 3u);
}

TEST_F(StrHelpers, EmptyFormsAndMinimumSize) {
  // With neither a text nor a minimum size, both forms are null rather than empty strings.
  zorDualString none(instance, 1, 0);
  EXPECT_EQ(none.getText(), nullptr);
  EXPECT_EQ(none.getBstr(), nullptr);
  EXPECT_EQ(none.length(), 0u);

  // A minimum size makes the first access allocate an empty text that can be written into, in
  // whichever form is asked for.
  zorDualString sized(instance, 1, 32);
  char *text = sized.getText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(sized.minSize(), 32u);
  zorDualString sizedB(instance, 1, 32);
  BSTR b = sizedB.getBstr();
  ASSERT_NE(b, nullptr);
  EXPECT_GE(SysStringLen(b), 32u);
  EXPECT_EQ(b[0], 0);

  char *buf = sized.resetNarrow(8);  // max(8, 32)
  ASSERT_NE(buf, nullptr);
  // 31 letters leave the last of the 32 characters as the terminator that length() stops at.
  memset(buf, 'a', 31);
  EXPECT_EQ(sized.length(), 31u);
}

TEST_F(StrHelpers, AppendAndPrefix) {
  zorDualString s(instance, 1, 0);
  ASSERT_EQ(s.assign("Hello"), 0);
  // Creates the BSTR form first, so that append has an outdated copy to drop.
  ASSERT_NE(s.getBstr(), nullptr);
  ASSERT_EQ(s.append(", world"), 0);
  EXPECT_EQ(s.bstr, nullptr);  // the BSTR form is dropped
  EXPECT_STREQ(s.getText(), "Hello, world");
  ASSERT_NE(s.getBstr(), nullptr);
  // "Hello, " is 7 characters long. Both forms exist here and both have to be shortened.
  s.dropPrefix(7);
  EXPECT_STREQ(s.getText(), "world");
  EXPECT_EQ(std::wstring(s.getBstr()), L"world");
  // A count beyond the end leaves an empty text and does not run past the terminator.
  s.dropPrefix(50);
  EXPECT_STREQ(s.getText(), "");

  zorDualString bytes(instance, 0, 0);
  BSTR b = byteBstr("prefix:body");
  ASSERT_EQ(bytes.assignBstr(b), 0);
  SysFreeString(b);
  // Builds the narrow form beside the byte BSTR, so dropPrefix has two copies to keep equal.
  ASSERT_NE(bytes.getText(), nullptr);
  bytes.dropPrefix(7);
  EXPECT_STREQ(bytes.getText(), "body");
  EXPECT_STREQ(reinterpret_cast<char *>(bytes.bstr), "body");
}

TEST_F(StrHelpers, CompareOutArgumentAndWideAt) {
  zorDualString s(instance, 1, 0);
  // An empty object compares as 0 with any text here, so a result of 0 does not by itself prove
  // that the texts match.
  EXPECT_EQ(s.compareNoCase("anything"), 0);  // empty
  ASSERT_EQ(s.assign("MixedCase"), 0);
  EXPECT_EQ(s.compareNoCase("mixedcase"), 0);
  EXPECT_NE(s.compareNoCase("other"), 0);

  // Index 5 of "MixedCase" is the C. The returned pointer is writable, and no narrow copy is left
  // that could disagree with it.
  wchar_t *w = s.wideAt(5);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(*w, L'C');
  EXPECT_EQ(s.narrow, nullptr);
  EXPECT_EQ(s.wideAt(100), nullptr);

  // Empties the object and hands out its BSTR slot for a callee to fill; the next getText converts
  // whatever was put there.
  BSTR *out = s.bstrOut();
  EXPECT_EQ(*out, nullptr);
  *out = SysAllocString(L"from OLE");
  EXPECT_STREQ(s.getText(), "from OLE");
}

TEST_F(StrHelpers, LoadStringFromTable) {
  zorDualString s(instance, 1, 0);
  EXPECT_EQ(s.loadString(GetModuleHandleA(nullptr), 6), 8);
  EXPECT_STREQ(s.getText(), "Overflow");
  // A missing id returns 0 and also clears the text loaded before.
  EXPECT_EQ(s.loadString(GetModuleHandleA(nullptr), 999), 0);
  EXPECT_EQ(s.length(), 0u);
}

TEST_F(StrHelpers, FunnelCopiesIntoItsHeap) {
  // The argument 1 turns conversion on; with 0, as at the end of this test, the wide pointer
  // passes through unchanged.
  CStringFunnel *f = new (instance) CStringFunnel(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->toNarrow(nullptr), nullptr);
  // The first result must stay valid after the second conversion, so results do not share one
  // buffer.
  char *a = f->toNarrow(L"first");
  char *b = f->toNarrow(L"second");
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "second");
  zorHeap *owner = nullptr;
  ZorQueryHeap(a, &owner);
  // The results belong to the funnel's heap, so callers do not free them one by one.
  EXPECT_EQ(owner, f->heap);
  f->resetHeap();
  EXPECT_STREQ(f->toNarrow(L"again"), "again");
  delete f;

  CStringFunnel pass(0);
  const wchar_t *w = L"as is";
  EXPECT_EQ(pass.toNarrow(w), reinterpret_cast<const char *>(w));
}

TEST_F(StrHelpers, ResTextLoadsOnFirstUse) {
  zorResText ok(instance, 225, 0);
  EXPECT_EQ(ok.textBlock, nullptr);  // nothing loaded before first use
  EXPECT_STREQ(ok.text(), "OK");
  zorResText missing(instance, 999, 0);
  EXPECT_STREQ(missing.text(), "resource id: 999 not found");
  // Id 0 means no resource at all, so the text is empty instead of the not-found message.
  zorResText none(instance, 0u, 0);
  EXPECT_STREQ(none.text(), "");
  // A size without an id still provides a block, as the check on textBlock shows.
  zorResText buffer(instance, 0u, 16);
  EXPECT_STREQ(buffer.text(), "");
  EXPECT_NE(buffer.textBlock, nullptr);

  zorResText given(instance, "given text");
  EXPECT_STREQ(given.text(), "given text");
  ASSERT_EQ(given.setText("replaced"), 0);
  EXPECT_STREQ(given.text(), "replaced");
  // After release the object stays usable and reads as empty.
  given.release();
  EXPECT_STREQ(given.text(), "");
}

TEST(StrHelpersNoInstance, PrivateHeapServesNullInstance) {
  // Without an instance, the object and its texts must still find memory and give it back on
  // delete.
  zorDualString *s = new (nullptr) zorDualString(nullptr, 1, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->assign("free standing"), 0);
  EXPECT_EQ(std::wstring(s->getBstr()), L"free standing");
  delete s;
}
