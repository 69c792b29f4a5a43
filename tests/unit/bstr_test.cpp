// String descriptors and engine strings.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include <vector>
#include "bstr.h"
#include "context.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "thread.h"
#include "zor_thread.h"
#include "zor_instance.h"

namespace {

// Records raised errors instead of unwinding.
class RecordingSink : public zorErrorSink {
public:
  // Returns normally after storing the number, so the code that reported the error carries on to
  // its own return and the test can still inspect the descriptors. Numbers stay in the order
  // raised, which is what lets tests read errors[0] and errors[1] as the first and second report.
  void onError(int16_t number, uint32_t) override { errors.push_back(number); }
  std::vector<int16_t> errors;
};

// A context that claims to be an engine thread without being one: the
// thread's signature is what counts.
class ThreadLikeContext : public zorContext {
public:
  explicit ThreadLikeContext(zorInstance *i) : instance(i) {}
  // The result is non-null but points at this object, so a null check on it passes; the callee has
  // to look at what it points to before treating it as a thread.
  zorThread *getThread() override { return reinterpret_cast<zorThread *>(this); }
  zorInstance *getInstance() override { return instance; }
  zorInstance *instance;
};

// The context part of a real engine thread of the instance.
class ThreadContext {
public:
  // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function in a way a
  // constructor does not allow. If creation fails, the test runs on with whatever thread holds.
  explicit ThreadContext(zorInstance *i) { EXPECT_EQ(0, ZorCreateThread(i, &thread)); }
  // Runs when the test body ends, so the thread is gone before TearDown terminates the instance it
  // belongs to.
  ~ThreadContext() { ZorKillThread(thread); }
  zorContext *context() { return thread; }
  zorThread *thread = nullptr;
};

// Google Test builds a new fixture object for each test, so the instance, the allocation context
// and the recorded errors are not carried from one test to the next.
class Descriptors : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(0, ZorInitiate(&instance, nullptr));
    ASSERT_NE(nullptr, instance);
  }
  void TearDown() override {
    ZorTerminate(instance);
  }
  // Copies by length, not up to a NUL, so embedded NULs show up in comparisons. A descriptor with
  // null data must have length 0, since the fallback literal has no characters to copy.
  std::string textOf(const zorStringDescr &d) { return std::string(d.data ? d.data : "", d.length); }
  zorInstance *instance = nullptr;
  zorAllocCtx owner{0, 4096, "bstr test"};
  RecordingSink sink;
};

TEST_F(Descriptors, CreateNeedsAThreadContext) {
  ThreadContext engineThread(instance);
  zorContext *thread = engineThread.context();
  zorStringDescr d = ZorCreateStringDescr(thread, "hello", 5);
  EXPECT_EQ(0, d.flags);
  EXPECT_EQ(5, d.length);
  ASSERT_NE(nullptr, d.data);
  EXPECT_STREQ("hello", d.data);
  zorHeap *heap = nullptr;
  ZorQueryHeap(d.data, &heap);
  // The text is taken from the heap of the instance's heapOwner, even though the call was made
  // with a thread context.
  EXPECT_EQ(instance->heapOwner->heap, heap);
  ZorFreeDescr(&d);

  zorContext *instanceContext = instance;
  // An instance is a context too, but not a thread. The refusal shows as a descriptor with zero
  // flags, zero length and null data, so there is nothing to free afterwards.
  zorStringDescr none = ZorCreateStringDescr(instanceContext, "hello", 5);
  EXPECT_EQ(0, none.flags);
  EXPECT_EQ(0, none.length);
  EXPECT_EQ(nullptr, none.data);
  none = ZorCreateStringDescr(nullptr, "hello", 5);
  EXPECT_EQ(nullptr, none.data);
  ThreadLikeContext pretender(instance);
  none = ZorCreateStringDescr(&pretender, "hello", 5);
  EXPECT_EQ(nullptr, none.data);
  // Length 0 yields null data even with a valid thread and source: empty text has no block of its
  // own.
  none = ZorCreateStringDescr(thread, "hello", 0);
  EXPECT_EQ(nullptr, none.data);
  none = ZorCreateSzDescr(thread, nullptr);
  EXPECT_EQ(nullptr, none.data);
  zorStringDescr sz = ZorCreateSzDescr(thread, "abc");
  EXPECT_EQ("abc", textOf(sz));
  ZorFreeDescr(&sz);
}

TEST_F(Descriptors, SetStringDescr) {
  ThreadContext engineThread(instance);
  zorContext *thread = engineThread.context();
  zorStringDescr d = {0, 0, nullptr};
  EXPECT_EQ(0, ZorSetStringDescr(thread, &d, "first", 5));
  EXPECT_EQ("first", textOf(d));
  // The old five-character text is replaced by a shorter one, and the given length decides where
  // it ends.
  EXPECT_EQ(0, ZorSetStringDescr(thread, &d, "a\0b", 3));  // NULs are text
  EXPECT_EQ(3, d.length);
  // Four bytes are compared for a length of 3: the text plus the terminator that follows it.
  EXPECT_EQ(0, memcmp(d.data, "a\0b", 4));
  // The source is the 'b' at offset 2 of the block being replaced, so the text has to be read
  // before that block is released or overwritten.
  EXPECT_EQ(0, ZorSetStringDescr(thread, &d, d.data + 2, 1));  // text from its own block
  EXPECT_EQ("b", textOf(d));
  // Setting length 0 empties the descriptor whatever the source pointer is, which also prepares
  // the null-data case below.
  EXPECT_EQ(0, ZorSetStringDescr(thread, &d, "x", 0));
  EXPECT_EQ(0, d.flags);
  EXPECT_EQ(0, d.length);
  EXPECT_EQ(nullptr, d.data);
  // A descriptor without data and a context that is not a thread: nothing made.
  EXPECT_EQ(ZOR_STRERR_OUT_OF_MEMORY, ZorSetStringDescr(instance, &d, "abc", 3));
  EXPECT_EQ(ZOR_ERR_ILLEGAL_CALL, ZorSetStringDescr(thread, nullptr, "abc", 3));
}

TEST_F(Descriptors, SetOnAnEngineStringOrForeignDataLeavesThatDataAlone) {
  ThreadContext engineThread(instance);
  zorContext *thread = engineThread.context();
  // Data that is an engine string: released as one, not reallocated as a block.
  zorStringDescr d = {ZOR_DESCR_BSTR & ~(ZOR_DESCR_FOREIGN | ZOR_DESCR_ARRAY), 3,
                      ZorAllocString("old")};
  // The mask leaves non-zero flags without the foreign and array bits, so the old string is the
  // descriptor's to release. Flags drop to 0 because the new text is an ordinary block.
  EXPECT_EQ(0, ZorSetStringDescr(thread, &d, "new text", 8));
  EXPECT_EQ(0, d.flags);
  EXPECT_EQ("new text", textOf(d));
  ZorFreeDescr(&d);

  // A block that belongs to an array: kept intact, the descriptor gets its own.
  char *arrayBlock = (char *)owner.alloc(16);
  strcpy(arrayBlock, "array");
  zorStringDescr e = {ZOR_DESCR_ARRAY, 5, arrayBlock};
  assignDescr(&owner, &sink, &e, "elem", 4);
  EXPECT_EQ(0, e.flags);
  EXPECT_EQ("elem", textOf(e));
  EXPECT_NE(arrayBlock, e.data);
  EXPECT_STREQ("array", arrayBlock);
  // The size query still answers 16, so the array's block was neither freed nor resized. It and
  // the new text are therefore released separately below.
  EXPECT_EQ(16u, ZorMemSize(arrayBlock));
  freeDescr(&e);
  ZorFreeMem(arrayBlock);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Descriptors, FreeHonoursTheFlags) {
  char *block = (char *)owner.alloc(8);
  zorStringDescr foreign = {ZOR_DESCR_FOREIGN, 3, block};
  // The descriptor forgets the pointer although the block survives, so whoever owns the block
  // needs a pointer of their own to free it.
  EXPECT_EQ(0, ZorFreeDescr(&foreign));
  EXPECT_EQ(nullptr, foreign.data);
  EXPECT_EQ(8u, ZorMemSize(block));  // still allocated
  ZorFreeMem(block);
  zorStringDescr marked = {ZOR_DESCR_BSTR, 3, ZorAllocString("abc")};
  // Saved first because the descriptor may no longer hold the pointer once it has been freed.
  char *kept = marked.data;
  ZorFreeDescr(&marked);  // 0xBBBB carries 0x0200: the interpreter frees it
  EXPECT_EQ(3u, ZorStringLen(kept));
  ZorFreeString(kept);
  zorStringDescr bstr = {1, 3, ZorAllocString("abc")};
  ZorFreeDescr(&bstr);  // any other non-zero flags: an engine string, freed as one
  EXPECT_EQ(nullptr, bstr.data);
  EXPECT_EQ(0, ZorFreeDescr(nullptr));
}

TEST_F(Descriptors, MakeAndAssign) {
  zorStringDescr d = makeDescr(&owner, "text", 4);
  EXPECT_EQ("text", textOf(d));
  EXPECT_EQ('\0', d.data[4]);
  // A null source with a non-zero length makes a zero-filled block: three characters plus the
  // terminator, hence four bytes compared.
  zorStringDescr z = makeDescr(&owner, nullptr, 3);
  EXPECT_EQ(3, z.length);
  EXPECT_EQ(0, memcmp(z.data, "\0\0\0\0", 4));
  freeDescr(&z);
  EXPECT_EQ(nullptr, makeDescr(&owner, "x", 0).data);
  EXPECT_EQ(nullptr, makeDescr(nullptr, "x", 1).data);
  assignDescr(&owner, &sink, &d, "longer text", 11);
  EXPECT_EQ("longer text", textOf(d));
  // Assigning no text releases the old block and leaves null data; the next assignment shows that
  // such a descriptor can be filled again.
  assignDescr(&owner, &sink, &d, nullptr, 0);
  EXPECT_EQ(nullptr, d.data);
  assignDescr(&owner, &sink, &d, "again", 5);
  EXPECT_EQ("again", textOf(d));
  freeDescr(&d);
  EXPECT_TRUE(sink.errors.empty());
  assignDescr(nullptr, &sink, &d, "x", 1);  // no heap to take the text
  ASSERT_EQ(1u, sink.errors.size());
  EXPECT_EQ(ZOR_STRERR_OUT_OF_MEMORY, sink.errors[0]);
}

TEST_F(Descriptors, ConcatLimits) {
  // The sizes sit on either side of the limit: 16384 + 16384 is 32768, one too many, while 16383 +
  // 16384 is 32767, the longest result accepted.
  std::string a(16384, 'a'), b(16384, 'b'), c(16383, 'c');
  zorStringDescr da = makeDescr(&owner, a.data(), (uint16_t)a.size());
  zorStringDescr db = makeDescr(&owner, b.data(), (uint16_t)b.size());
  zorStringDescr dc = makeDescr(&owner, c.data(), (uint16_t)c.size());
  zorStringDescr dest = makeDescr(&owner, "old", 3);
  concatDescr(&dest, &da, &db, &owner, &sink);
  ASSERT_EQ(1u, sink.errors.size());
  EXPECT_EQ(ZOR_STRERR_TOO_LONG, sink.errors[0]);
  // A refused concatenation leaves the destination's old text in place, so the length check has to
  // come before the release.
  EXPECT_EQ("old", textOf(dest));
  concatDescr(&dest, &dc, &db, &owner, &sink);
  EXPECT_EQ(1u, sink.errors.size());
  EXPECT_EQ(32767, dest.length);
  EXPECT_EQ(c + b, textOf(dest));
  // The terminator lies beyond the counted length, so the longest result needs a block of 32768
  // bytes.
  EXPECT_EQ('\0', dest.data[32767]);
  freeDescr(&dest);

  // 40000 + 30000 is 70000: refused, not wrapped to 4464.
  std::string big(40000, 'x'), mid(30000, 'y');
  zorStringDescr dbig = makeDescr(&owner, big.data(), 40000);
  zorStringDescr dmid = makeDescr(&owner, mid.data(), 30000);
  concatDescr(&dest, &dbig, &dmid, &owner, &sink);
  ASSERT_EQ(2u, sink.errors.size());
  EXPECT_EQ(ZOR_STRERR_TOO_LONG, sink.errors[1]);
  // The destination was freed just above, so null data here means the refusal created nothing.
  EXPECT_EQ(nullptr, dest.data);
  for (zorStringDescr *p : {&da, &db, &dc, &dbig, &dmid}) freeDescr(p);
}

TEST_F(Descriptors, ConcatMakesAnOwnedBlock) {
  zorStringDescr l = makeDescr(&owner, "ab", 2), r = makeDescr(&owner, "cd", 2);
  zorStringDescr dest = {ZOR_DESCR_BSTR & ~ZOR_DESCR_FOREIGN, 3, ZorAllocString("old")};
  concatDescr(&dest, &l, &r, &owner, &sink);
  EXPECT_EQ(0, dest.flags);
  EXPECT_EQ("abcd", textOf(dest));
  zorHeap *heap = nullptr;
  ZorQueryHeap(dest.data, &heap);
  // The result comes from the heap of the context passed in, although the destination held an
  // engine string before.
  EXPECT_EQ(owner.heap, heap);
  // The left operand is the destination's own block, so the joined text must be complete before
  // that block goes: "abcd" and "cd" give "abcdcd".
  concatDescr(&dest, &dest, &r, &owner, &sink);  // destination as an operand too
  EXPECT_EQ("abcdcd", textOf(dest));
  zorStringDescr empty = {0, 0, nullptr};
  // Two empty operands clear the destination instead of giving it a block of length 0.
  concatDescr(&dest, &empty, &empty, &owner, &sink);
  EXPECT_EQ(0, dest.length);
  EXPECT_EQ(nullptr, dest.data);
  EXPECT_TRUE(sink.errors.empty());
  freeDescr(&l);
  freeDescr(&r);
}

// Each row runs through both descriptors and engine strings, which must agree. Text comparison
// ignores case, so "ABC" equals "abc" there but sorts lower in binary. Lengths count: "abc"
// followed by a NUL is greater than "abc", where a comparison stopping at NUL would call them
// equal.
TEST_F(Descriptors, Compare) {
  const struct {
    const char *a;
    uint16_t la;
    const char *b;
    uint16_t lb;
    int text, binary;
  } cases[] = {
      {"abc", 3, "abc\0", 4, -1, -1},
      {"abc\0", 4, "abc", 3, 1, 1},
      {"ABC", 3, "abc", 3, 0, -1},
      {"abc", 3, "abd", 3, -1, -1},
      {"ab\0c", 4, "ab\0d", 4, -1, -1},
      {"ab\0c", 4, "ab\0c", 4, 0, 0},
      {"ab", 2, "abc", 3, -1, -1},
      {nullptr, 0, nullptr, 0, 0, 0},
      {nullptr, 0, "a", 1, -1, -1},
      {"a", 1, nullptr, 0, 1, 1},
  };
  for (const auto &c : cases) {
    zorStringDescr a = makeDescr(&owner, c.a, c.la), b = makeDescr(&owner, c.b, c.lb);
    // Reduces a result to -1, 0 or 1, because the comparisons are held to the sign of their result
    // and not to its size.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0; };
    EXPECT_EQ(c.text, sign(compareDescrText(&a, &b))) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    EXPECT_EQ(c.binary, sign(compareDescrBinary(&a, &b))) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    // Null stays null here, since ZorAllocStringLen given a null source can return a real string
    // instead; the rows with null are meant to test a missing one.
    zorBStr sa = c.a ? ZorAllocStringLen(c.a, c.la) : nullptr;
    zorBStr sb = c.b ? ZorAllocStringLen(c.b, c.lb) : nullptr;
    EXPECT_EQ(c.text, sign(compareBStrText(sa, sb)));
    EXPECT_EQ(c.binary, sign(compareBStrBinary(sa, sb)));
    ZorFreeString(sa);
    ZorFreeString(sb);
    freeDescr(&a);
    freeDescr(&b);
  }
}

TEST(EngineStrings, AllocAndLimits) {
  // 65000 is the longest length accepted. Index 65000 is the terminator, one past the counted
  // characters.
  zorBStr s = ZorAllocStringLen(nullptr, 65000);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(65000u, ZorStringLen(s));
  EXPECT_EQ('\0', s[0]);
  EXPECT_EQ('\0', s[65000]);
  ZorFreeString(s);
  // The source has far fewer characters than the length claims, so the limit must be checked
  // before any text is copied.
  EXPECT_EQ(nullptr, ZorAllocStringLen("x", 65001));
  EXPECT_EQ(nullptr, ZorAllocStringLen(nullptr, 65535));
  std::string longText(65001, 'z');
  EXPECT_EQ(nullptr, ZorAllocString(longText.c_str()));
  EXPECT_EQ(nullptr, ZorAllocString(nullptr));
  EXPECT_EQ(0u, ZorStringLen(nullptr));
  ZorFreeString(nullptr);
  // An empty string is a real allocation that must be freed, although its length reads 0 just as
  // null's does.
  zorBStr e = ZorAllocString("");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0u, ZorStringLen(e));
  ZorFreeString(e);
}

TEST(EngineStrings, LiveInTheBStrHeap) {
  zorBStr s = ZorAllocString("abc");
  ASSERT_NE(nullptr, s);
  zorHeap *heap = ZorGetBstrHeap();
  ASSERT_NE(nullptr, heap);
  EXPECT_STREQ("BStr", heap->name);
  zorHeap *owner = nullptr;
  ZorQueryHeap(s, &owner);
  EXPECT_EQ(heap, owner);
  // The length is a 32-bit count stored in the four bytes before the text, and it leaves out the
  // terminator.
  EXPECT_EQ(3u, *(uint32_t *)(s - 4));
  ZorFreeString(s);
}

TEST(EngineStrings, DupAndConcat) {
  zorBStr a = ZorAllocStringLen("a\0b", 3);
  zorBStr d = dupBStr(a);
  ASSERT_NE(nullptr, d);
  EXPECT_NE(a, d);
  EXPECT_EQ(3u, ZorStringLen(d));
  EXPECT_EQ(0, memcmp(d, "a\0b", 4));
  EXPECT_EQ(nullptr, dupBStr(nullptr));
  zorBStr c = concatBStr(a, d);
  EXPECT_EQ(6u, ZorStringLen(c));
  EXPECT_EQ(0, memcmp(c, "a\0ba\0b", 7));
  // Joining two nulls gives an allocated empty string, unlike dupBStr, which passes null through.
  zorBStr n = concatBStr(nullptr, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(0u, ZorStringLen(n));
  // 60000 + 5000 is exactly the 65000 limit; adding the three characters of a makes 65003 and is
  // refused.
  zorBStr big = ZorAllocStringLen(nullptr, 60000);
  zorBStr small = ZorAllocStringLen(nullptr, 5000);
  zorBStr exact = concatBStr(big, small);
  EXPECT_EQ(65000u, ZorStringLen(exact));
  EXPECT_EQ(nullptr, concatBStr(exact, a));
  // Concatenation does not consume its operands, so inputs and results are freed one by one.
  for (zorBStr s : {a, d, c, n, big, small, exact}) ZorFreeString(s);
}

// Many threads making their first engine strings at once share one heap.
DWORD WINAPI allocWorker(void *out) {
  // Making the string comes before asking for the heap, so the heap recorded is the one in use
  // after this thread's allocation. Each worker writes to its own slot, which is why the array
  // needs no lock.
  zorBStr s = ZorAllocString("t");
  *(zorHeap **)out = ZorGetBstrHeap();
  ZorFreeString(s);
  return 0;
}

TEST(EngineStrings, OneHeapForAllThreads) {
  zorHeap *seen[8] = {};
  HANDLE threads[8];
  for (int i = 0; i < 8; ++i) threads[i] = CreateThread(nullptr, 0, allocWorker, &seen[i], 0, nullptr);
  // The slots are read only after the workers have ended, so the checks below do not race with
  // their writes.
  WaitForMultipleObjects(8, threads, TRUE, INFINITE);
  for (int i = 0; i < 8; ++i) {
    CloseHandle(threads[i]);
    EXPECT_EQ(ZorGetBstrHeap(), seen[i]);
  }
  // Comparing the recorded pointers would miss a surplus heap that was created and then passed
  // over. Counting heaps by name in the global list catches it.
  int bstrHeaps = 0;
  for (zorHeap *h = heapListHead(); h; h = h->next)
    if (h->name && strcmp(h->name, "BStr") == 0) ++bstrHeaps;
  EXPECT_EQ(1, bstrHeaps);
}

}  // namespace
