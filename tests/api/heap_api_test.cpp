// Engine heaps through the exported API, as a host uses them.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include <vector>
#include "zor.h"

namespace {

bool allZero(const void *p, size_t n) {
  const unsigned char *c = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (c[i]) return false;
  return true;
}

// Gives each test its own heap. ZorDestroyHeap returns null on success, so TearDown also checks
// that the heap could still be destroyed after what the test did to it.
struct Heap : ::testing::Test {
  zorHeap *heap = nullptr;
  void SetUp() override {
    heap = ZorCreateHeapEx(0, 0, "host heap");
    ASSERT_NE(heap, nullptr);
  }
  void TearDown() override { EXPECT_EQ(ZorDestroyHeap(heap), nullptr); }
};

}  // namespace

TEST_F(Heap, UsableSizes) {
  // Usable sizes are rounded up to a multiple of 8: 13 becomes 16 and 0x8001 becomes 0x8008. A
  // request of 0 still gives a pointer, with no usable bytes behind it.
  struct { uint32_t request, usable; } cases[] = {{0, 0}, {1, 8}, {8, 8}, {13, 16}, {0x8001, 0x8008}};
  for (auto c : cases) {
    void *p = ZorAllocMem(heap, c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(ZorMemSize(p), c.usable) << c.request;
    EXPECT_TRUE(allZero(p, c.usable));
    ZorFreeMem(p);
  }
}

TEST_F(Heap, FreedMemoryComesBackZeroed) {
  // Blocks are cut from the tail of the free block: the same request after a
  // free gets the same address back, cleared.
  void *keep = ZorAllocMem(heap, 16);
  void *p = ZorAllocMem(heap, 64);
  // Fills the block with a pattern, so the zero check on q can only pass if the heap cleared the
  // memory.
  memset(p, 0xCC, 64);
  ZorFreeMem(p);
  void *q = ZorAllocMem(heap, 64);
  EXPECT_EQ(q, p);
  EXPECT_TRUE(allZero(q, 64));
  ZorFreeMem(q);
  ZorFreeMem(keep);
}

TEST_F(Heap, ReallocMovesAndKeepsTheFirstBytes) {
  char *p = static_cast<char *>(ZorAllocMem(heap, 32));
  strcpy(p, "abcdefghij");
  // Even a smaller size moves the block. Only the first 4 bytes are sure to be kept, though the
  // usable size is rounded up to 8.
  char *q = static_cast<char *>(ZorReallocMem(p, 4));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(std::string(q, 4), "abcd");
  EXPECT_EQ(ZorMemSize(q), 8u);
  char *r = static_cast<char *>(ZorReallocMem(q, 100000));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r, 4), "abcd");
  // The check starts at 8, the usable size of the old block; bytes from there on are new and must
  // be zero.
  EXPECT_TRUE(allZero(r + 8, 100000 - 8));
  zorHeap *owner = nullptr;
  EXPECT_EQ(ZorQueryHeap(r, &owner), 1);
  EXPECT_EQ(owner, heap);
  ZorFreeMem(r);
}

TEST_F(Heap, NullAndForeignPointers) {
  ZorFreeMem(nullptr);
  int local = 7;
  ZorFreeMem(&local);
  EXPECT_EQ(local, 7);
  // owner starts out non-null, so the null found afterwards was written by the call. The return
  // value is 1 for known and unknown pointers alike, so only owner tells them apart.
  zorHeap *owner = heap;
  EXPECT_EQ(ZorQueryHeap(&local, &owner), 1);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(ZorQueryHeap(nullptr, &owner), 1);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(ZorMemSize(&local), 0u);
  EXPECT_EQ(ZorReallocMem(nullptr, 8), nullptr);
  EXPECT_EQ(ZorAllocMem(nullptr, 8), nullptr);
  // Rounding this size up to a multiple of 8 would wrap around to 0 in 32 bits; the request must
  // fail and not yield a tiny block.
  EXPECT_EQ(ZorAllocMem(heap, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(ZorDestroyHeap(nullptr), nullptr);
}

TEST_F(Heap, DoubleFreeDoesNotHandOutABlockTwice) {
  void *keep = ZorAllocMem(heap, 8);
  void *p = ZorAllocMem(heap, 40);
  ZorFreeMem(p);
  // If the second free put the block on the free list again, the two allocations that follow could
  // both receive it.
  ZorFreeMem(p);
  void *a = ZorAllocMem(heap, 40);
  void *b = ZorAllocMem(heap, 40);
  EXPECT_NE(a, b);
  ZorFreeMem(a);
  ZorFreeMem(b);
  ZorFreeMem(keep);
}

TEST(HeapApi, CacheReusesSmallBlocks) {
  zorHeap *h = ZorCreateHeap(ZOR_HEAP_SMALL_CACHE);
  ASSERT_NE(h, nullptr);
  // With the small cache a request of 3 bytes gets a block of 104 usable bytes. That is why the
  // later request for 90 can reuse the same block, which is cleared over its whole size.
  void *a = ZorAllocMem(h, 3);
  EXPECT_EQ(ZorMemSize(a), 104u);
  memset(a, 0xEE, 104);
  ZorFreeMem(a);
  void *b = ZorAllocMem(h, 90);
  EXPECT_EQ(b, a);
  EXPECT_TRUE(allZero(b, 104));
  ZorFreeMem(b);
  ZorFreeMem(b);  // cached already: ignored
  // Two allocations after the ignored free must differ, which shows that the block was cached
  // once. Both are still allocated when the heap is destroyed, and that succeeds.
  void *c = ZorAllocMem(h, 1);
  void *d = ZorAllocMem(h, 1);
  EXPECT_NE(c, d);
  EXPECT_EQ(ZorDestroyHeap(h), nullptr);
}

TEST(HeapApi, ManyHeapsComeAndGo) {
  std::vector<zorHeap *> heaps;
  for (int i = 0; i < 20; ++i) {
    // The third argument runs from 100 to 2000, and the allocation of 50000 bytes is larger than
    // any of these values.
    zorHeap *h = ZorCreateHeapEx(0, 100 * (i + 1), "h");
    ASSERT_NE(h, nullptr);
    void *p = ZorAllocMem(h, 50000);
    ASSERT_NE(p, nullptr);
    zorHeap *owner = nullptr;
    ZorQueryHeap(p, &owner);
    EXPECT_EQ(owner, h);
    heaps.push_back(h);
  }
  for (zorHeap *h : heaps) EXPECT_EQ(ZorDestroyHeap(h), nullptr);
}

TEST(HeapApi, CompatibilityEntries) {
  EXPECT_EQ(ZorHeapSize(), 0u);
  MMMalStat();
  MMMalHeapThis();
  MMMalHeap();
}

// A second copy of the library, loaded, unloaded and loaded again, starts
// with a fresh heap list each time.
TEST(HeapApi, ReloadedLibraryStartsFresh) {
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("corvane.dll"), self, MAX_PATH), 0u);
  std::string copy = std::string(self);
  // Windows loads a file under another name as a separate module with its own data, so the library
  // the tests are linked to is not disturbed.
  copy = copy.substr(0, copy.find_last_of("\\/") + 1) + "corvane_reload_copy.dll";
  ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
  typedef zorHeap *(ZORAPI *CreateFn)(uint16_t);
  typedef void *(ZORAPI *AllocFn)(zorHeap *, uint32_t);
  typedef short(ZORAPI *QueryFn)(void *, zorHeap **);
  void *oldBlock = nullptr;
  for (int round = 0; round < 2; ++round) {
    HMODULE m = LoadLibraryA(copy.c_str());
    ASSERT_NE(m, nullptr);
    auto create = reinterpret_cast<CreateFn>(GetProcAddress(m, "ZorCreateHeap"));
    auto alloc = reinterpret_cast<AllocFn>(GetProcAddress(m, "ZorAllocMem"));
    auto query = reinterpret_cast<QueryFn>(GetProcAddress(m, "ZorQueryHeap"));
    ASSERT_TRUE(create && alloc && query);
    if (round == 1) {
      // oldBlock comes from the module unloaded in the first round and serves only as an address
      // to look up. owner starts as 1 so that a null must come from the query.
      zorHeap *owner = reinterpret_cast<zorHeap *>(1);
      query(oldBlock, &owner);
      EXPECT_EQ(owner, nullptr);  // the first load's heaps are gone with it
    }
    zorHeap *h = create(0);
    ASSERT_NE(h, nullptr);
    oldBlock = alloc(h, 16);
    ASSERT_NE(oldBlock, nullptr);
    // The heap is left undestroyed on purpose of the check: unloading has to drop it. It also
    // releases the file, which can then be deleted.
    EXPECT_TRUE(FreeLibrary(m));
  }
  DeleteFileA(copy.c_str());
}
