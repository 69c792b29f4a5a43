// Process-wide state: the DLL-global object, platform code, multi-byte switch
// and a fresh state after detach and attach.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include "heap.h"
#include "lock.h"
#include "process.h"

TEST(Process, PlatformCodeByPlatformId) {
  struct { DWORD id; uint16_t code; } cases[] = {
      {VER_PLATFORM_WIN32s, 3}, {VER_PLATFORM_WIN32_WINDOWS, 2}, {VER_PLATFORM_WIN32_NT, 1}, {3, 0}, {77, 0}};
  for (auto c : cases) EXPECT_EQ(zorPlatformCodeFor(c.id), c.code) << c.id;
  EXPECT_EQ(zorPlatformCode(), ZOR_PLATFORM_NT);  // Wine reports NT
}

TEST(Process, DllGlobalObject) {
  zorDllInst *dll = zorDll();
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(zorDllModule(), GetModuleHandleA(nullptr));  // the test executable holds the string table
  zorHeap *h = zorDllHeap();
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->name, "zorDllInst::zorDllInst");
  // First segment of 4096 bytes; the last segment of the list is the first made.
  zorSegment *first = h->segments;
  while (first->next) first = first->next;
  EXPECT_EQ(first->arenaSize, (4096u + 15) & ~7u);
  EXPECT_NE(zorTlsIndex(), TLS_OUT_OF_INDEXES);
  // The multi-byte switch follows string-table entry 284.
  char text[10] = {};
  bool expected = LoadStringA(GetModuleHandleA(nullptr), 284, text, sizeof text) > 0 && text[0];
  EXPECT_EQ(zorMultiByte(), expected);
}

TEST(Process, StaticLocksAreDistinctAndFree) {
  EXPECT_NE(&zorHeapLock(), &zorCompileLock());
  EXPECT_NE(&zorHeapLock(), &zorSqlLock());
  for (zorLock *l : {&zorHeapLock(), &zorCompileLock(), &zorSqlLock()}) EXPECT_EQ(l->owner, 0u);
}

TEST(Process, DetachAndAttachGiveAFreshState) {
  zorHeap *oldHeap = zorDllHeap();
  zorThreadLocal *rec = zorThreadLocal::obtain();
  ASSERT_NE(rec, nullptr);
  zorCurrentInstance = reinterpret_cast<zorInstance *>(1);
  zorProcessDetach();
  EXPECT_EQ(zorDll(), nullptr);
  EXPECT_EQ(zorDllHeap(), nullptr);
  EXPECT_EQ(zorTlsIndex(), TLS_OUT_OF_INDEXES);
  EXPECT_FALSE(heapIsLive(oldHeap));
  EXPECT_EQ(zorCurrentInstance, nullptr);
  EXPECT_EQ(zorThreadLocal::current(), nullptr);

  ASSERT_TRUE(zorProcessAttach(GetModuleHandleA(nullptr)));
  ASSERT_NE(zorDllHeap(), nullptr);
  EXPECT_TRUE(heapIsLive(zorDllHeap()));
  EXPECT_NE(zorTlsIndex(), TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(zorTlsIndex()), nullptr);  // the new slot holds no record
  EXPECT_EQ(zorThreadLocal::current(), nullptr);
  zorThreadLocal *again = zorThreadLocal::obtain();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->refCount, 1u);
  again->release();
  EXPECT_TRUE(zorProcessAttach(GetModuleHandleA(nullptr)));  // a second attach changes nothing
}
