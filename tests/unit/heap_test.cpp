// Engine heaps seen from inside: block and segment layout, first fit, the
// free-list rules, the small-block cache and the heap lock.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string.h>
#include <thread>
#include <utility>
#include <vector>
#include "heap.h"
#include "process.h"

namespace {

zorBlock *header(void *p) { return reinterpret_cast<zorBlock *>(static_cast<char *>(p) - 8); }

int segmentCount(zorHeap *h) {
  int n = 0;
  for (zorSegment *s = h->segments; s; s = s->next) ++n;
  return n;
}

zorSegment *segmentOf(void *p) {
  zorSegment *s = nullptr;
  heapOwnerOf(p, &s);
  return s;
}

std::vector<std::pair<uintptr_t, uint32_t>> freeList(zorSegment *s) {
  std::vector<std::pair<uintptr_t, uint32_t>> v;
  for (zorBlock *b = s->firstFree; b; b = b->link) v.emplace_back(reinterpret_cast<uintptr_t>(b), b->size);
  return v;
}

bool allZero(const void *p, size_t n) {
  const unsigned char *c = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (c[i]) return false;
  return true;
}

struct HeapFixture : ::testing::Test {
  zorHeap *heap = nullptr;
  void SetUp() override { heap = ZorCreateHeapEx(0, 0, "test heap"); }
  void TearDown() override { ZorDestroyHeap(heap); }
};

// Whether the heap lock was built before this file's static objects.
bool gHeapLockReadyAtStaticInit = [] {
  bool ready = zorHeapLock().cs.LockCount == -1;
  zorHeap *h = ZorCreateHeap(0);
  bool works = h && ZorAllocMem(h, 10);
  ZorDestroyHeap(h);
  return ready && works;
}();

}  // namespace

TEST(HeapStatic, HeapsWorkInStaticConstructors) { EXPECT_TRUE(gHeapLockReadyAtStaticInit); }

TEST_F(HeapFixture, UsableSizeIsRequestRoundedToEight) {
  struct { uint32_t request, usable; } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {100, 104}, {1000, 1000}};
  for (auto c : cases) {
    void *p = ZorAllocMem(heap, c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(ZorMemSize(p), c.usable) << c.request;
    EXPECT_EQ(header(p)->size, c.usable + 8) << c.request;
    EXPECT_EQ(header(p)->link, nullptr);
  }
}

TEST_F(HeapFixture, CreationLayout) {
  // Default first segment; the record is the tail block of that segment and
  // the name a copy inside the heap.
  ASSERT_EQ(segmentCount(heap), 1);
  zorSegment *first = heap->segments;
  EXPECT_EQ(first->arenaSize, 0x8000u + 8);  // (0x8000 + 15) & ~7
  EXPECT_EQ(reinterpret_cast<char *>(heap) - 8 + ((sizeof(zorHeap) + 15) & ~7u), first->arenaEnd());
  ASSERT_NE(heap->name, nullptr);
  EXPECT_STREQ(heap->name, "test heap");
  EXPECT_EQ(segmentOf(heap->name), first);
  EXPECT_EQ(heap->flags, 0);
  EXPECT_EQ(heapListHead(), heap);  // newest first

  // A first segment smaller than the record is raised to hold it.
  zorHeap *tiny = ZorCreateHeapEx(0x1234, 16, nullptr);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->segments->next, nullptr);
  EXPECT_EQ(tiny->segments->arenaSize, (sizeof(zorHeap) + 15) & ~7u);
  EXPECT_EQ(tiny->flags, 0x1234);
  EXPECT_EQ(tiny->name, nullptr);
  EXPECT_NE(ZorAllocMem(tiny, 8), nullptr);  // needs a second segment
  EXPECT_EQ(segmentCount(tiny), 2);
  ZorDestroyHeap(tiny);

  zorHeap *plain = ZorCreateHeap(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->name, "ZorCreateHeap");
  EXPECT_EQ(plain->segments->arenaSize, 0x8000u + 8);
  ZorDestroyHeap(plain);
}

TEST_F(HeapFixture, FirstFitTakesTheTailAndKeepsTheFront) {
  zorSegment *seg = heap->segments;
  zorBlock *front = seg->firstFree;
  uint32_t before = front->size;
  char *a = static_cast<char *>(ZorAllocMem(heap, 20));  // 32-byte block
  char *b = static_cast<char *>(ZorAllocMem(heap, 1));   // 16-byte block
  EXPECT_EQ(seg->firstFree, front);
  EXPECT_EQ(front->size, before - 32 - 16);
  EXPECT_EQ(a - 8, reinterpret_cast<char *>(front) + before - 32);
  EXPECT_EQ(b + 16, a);
}

TEST_F(HeapFixture, NewBlocksReadZeroAlsoWhenReusingMemory) {
  std::vector<void *> blocks;
  for (int i = 0; i < 50; ++i) {
    void *p = ZorAllocMem(heap, 24 + i * 8);
    memset(p, 0xA5, ZorMemSize(p));
    blocks.push_back(p);
  }
  for (size_t i = 0; i < blocks.size(); i += 2) ZorFreeMem(blocks[i]);
  for (int i = 0; i < 50; ++i) {
    void *p = ZorAllocMem(heap, 16 + i * 4);
    ASSERT_TRUE(allZero(p, ZorMemSize(p))) << i;
  }
}

TEST_F(HeapFixture, LargeRequestGetsItsOwnSegmentWhichIsReturned) {
  const uint32_t n = 0x8000 + 100;
  void *p = ZorAllocMem(heap, n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(segmentCount(heap), 2);
  zorSegment *s = segmentOf(p);
  EXPECT_EQ(s, heap->segments);  // new segments go to the head
  EXPECT_EQ(s->arenaSize, (n + 15) & ~7u);
  EXPECT_EQ(s->firstFree, nullptr);  // wholly taken
  EXPECT_TRUE(allZero(p, n));
  ZorFreeMem(p);
  EXPECT_EQ(segmentCount(heap), 1);
  zorHeap *owner = reinterpret_cast<zorHeap *>(1);
  ZorQueryHeap(p, &owner);
  EXPECT_EQ(owner, nullptr);
}

TEST_F(HeapFixture, LaterSegmentIsReturnedInEveryFreeOrder) {
  // Fill the first segment, then put three blocks in a second one and free
  // them in each order: the segment must go back every time.
  while (heap->segments->firstFree && heap->segments->firstFree->size >= 1008) ZorAllocMem(heap, 1000);
  int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
  for (auto &order : orders) {
    int base = segmentCount(heap);
    void *b[3];
    for (auto &x : b) x = ZorAllocMem(heap, 5000);
    // The first segment has no room for them.
    ASSERT_EQ(segmentOf(b[0]), heap->segments);
    ASSERT_EQ(segmentOf(b[2]), heap->segments);
    ASSERT_EQ(segmentCount(heap), base + 1);
    for (int i : order) ZorFreeMem(b[i]);
    EXPECT_EQ(segmentCount(heap), base) << order[0] << order[1] << order[2];
  }
}

TEST_F(HeapFixture, FirstSegmentStaysWhileTheHeapExists) {
  zorSegment *first = heap->segments;
  std::vector<void *> v;
  for (int i = 0; i < 10; ++i) v.push_back(ZorAllocMem(heap, 64));
  for (void *p : v) ZorFreeMem(p);
  ZorFreeMem(heap->name);
  EXPECT_EQ(heap->segments, first);
  ZorFreeMem(heap);  // the record itself is never given back
  EXPECT_EQ(heap->segments, first);
  EXPECT_NE(ZorAllocMem(heap, 8), nullptr);
}

TEST_F(HeapFixture, FreeMergesWithNeighbours) {
  zorSegment *seg = heap->segments;
  // Address order, low to high: front, c, b, a.
  void *a = ZorAllocMem(heap, 56);
  void *b = ZorAllocMem(heap, 56);
  void *c = ZorAllocMem(heap, 56);
  zorBlock *front = seg->firstFree;
  auto base = freeList(seg).size();

  ZorFreeMem(a);  // above every free block, not adjacent: appended
  EXPECT_EQ(freeList(seg).size(), base + 1);
  EXPECT_EQ(freeList(seg).back().first, reinterpret_cast<uintptr_t>(header(a)));
  ZorFreeMem(c);  // adjacent to the front block: the front grows
  EXPECT_EQ(freeList(seg).size(), base + 1);
  EXPECT_EQ(reinterpret_cast<char *>(front) + front->size, reinterpret_cast<char *>(header(b)));
  ZorFreeMem(b);  // closes the gap: front, b and a become one block
  EXPECT_EQ(freeList(seg).size(), base);
  EXPECT_EQ(reinterpret_cast<char *>(front) + front->size, seg->arenaEnd() - ((sizeof(zorHeap) + 15) & ~7u) -
                                                              ZorMemSize(heap->name) - 8);

  // A block just below a free block absorbs it and takes its place.
  void *x = ZorAllocMem(heap, 56);
  void *y = ZorAllocMem(heap, 56);  // y below x
  ZorFreeMem(x);
  auto listBefore = freeList(seg);
  ZorFreeMem(y);
  auto listAfter = freeList(seg);
  EXPECT_EQ(listAfter.size(), listBefore.size() - 1);  // y merged into the front block, which absorbs x
}

TEST_F(HeapFixture, FreeingAFreeBlockAgainChangesNothing) {
  void *keep1 = ZorAllocMem(heap, 40);
  void *p = ZorAllocMem(heap, 40);
  void *keep2 = ZorAllocMem(heap, 40);
  (void)keep1;
  (void)keep2;
  zorSegment *seg = segmentOf(p);
  ZorFreeMem(p);
  auto once = freeList(seg);
  ZorFreeMem(p);
  EXPECT_EQ(freeList(seg), once);

  // A block merged into its free neighbour is no longer a block of its own.
  void *q = ZorAllocMem(heap, 40);
  void *r = ZorAllocMem(heap, 40);  // r directly below q
  ZorFreeMem(r);
  ZorFreeMem(q);
  auto merged = freeList(seg);
  ZorFreeMem(q);
  ZorFreeMem(r);
  EXPECT_EQ(freeList(seg), merged);
}

TEST_F(HeapFixture, PointersNoHeapOwnsAreIgnored) {
  int onStack = 0;
  void *fromCrt = malloc(64);
  void *p = ZorAllocMem(heap, 32);
  auto list = freeList(heap->segments);
  ZorFreeMem(nullptr);
  ZorFreeMem(&onStack);
  ZorFreeMem(fromCrt);
  ZorFreeMem(static_cast<char *>(p) + 4);  // not the start of a block
  EXPECT_EQ(freeList(heap->segments), list);
  EXPECT_EQ(ZorMemSize(&onStack), 0u);
  EXPECT_EQ(ZorReallocMem(fromCrt, 10), nullptr);
  zorHeap *owner = heap;
  EXPECT_EQ(ZorQueryHeap(fromCrt, &owner), 1);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(ZorQueryHeap(p, &owner), 1);
  EXPECT_EQ(owner, heap);
  free(fromCrt);
}

TEST_F(HeapFixture, ReallocAlwaysMovesAndKeepsTheFront) {
  char *p = static_cast<char *>(ZorAllocMem(heap, 64));
  for (int i = 0; i < 64; ++i) p[i] = (char)(i + 1);
  char *smaller = static_cast<char *>(ZorReallocMem(p, 10));
  ASSERT_NE(smaller, nullptr);
  EXPECT_NE(smaller, p);
  EXPECT_EQ(ZorMemSize(smaller), 16u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(smaller[i], i + 1);
  EXPECT_TRUE(allZero(smaller + 10, 6));  // only min(old, new) bytes are copied
  char *larger = static_cast<char *>(ZorReallocMem(smaller, 200));
  ASSERT_NE(larger, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(larger[i], i + 1);
  EXPECT_TRUE(allZero(larger + 16, 184));
  zorHeap *owner = nullptr;
  ZorQueryHeap(larger, &owner);
  EXPECT_EQ(owner, heap);
  // A request that cannot be met leaves the old block alone.
  EXPECT_EQ(ZorReallocMem(larger, 0xFFFFFFF0u), nullptr);
  EXPECT_EQ(larger[0], 1);
  EXPECT_EQ(ZorMemSize(larger), 200u);
}

TEST_F(HeapFixture, BadRequestsFailCleanly) {
  EXPECT_EQ(ZorAllocMem(nullptr, 8), nullptr);
  EXPECT_EQ(ZorAllocMem(heap, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(ZorAllocMem(heap, 0xFFFFFFF9u), nullptr);
  EXPECT_EQ(ZorDestroyHeap(nullptr), nullptr);
  zorHeap *gone = ZorCreateHeap(0);
  EXPECT_EQ(ZorDestroyHeap(gone), nullptr);
  EXPECT_FALSE(heapIsLive(gone));
  EXPECT_EQ(ZorAllocMem(gone, 8), nullptr);
  EXPECT_EQ(ZorDestroyHeap(gone), nullptr);  // a second destroy is ignored
  EXPECT_EQ(ZorHeapSize(), 0u);
  MMMalStat();
  MMMalHeapThis();
  MMMalHeap();
}

TEST(HeapCache, SmallBlocksComeFromTheCacheLastInFirstOut) {
  zorHeap *h = ZorCreateHeapEx(ZOR_HEAP_SMALL_CACHE, 0, "cache");
  ASSERT_NE(h, nullptr);
  void *a = ZorAllocMem(h, 1);
  EXPECT_EQ(ZorMemSize(a), 104u);  // raised to 100
  void *b = ZorAllocMem(h, 99);
  memset(a, 0x5A, 104);
  memset(b, 0x5A, 104);
  ZorFreeMem(a);
  ZorFreeMem(b);
  EXPECT_EQ(h->cachedCount, 2);
  void *c = ZorAllocMem(h, 50);
  EXPECT_EQ(c, b);
  EXPECT_TRUE(allZero(c, 104));
  EXPECT_EQ(header(c)->size, 112u);
  EXPECT_EQ(header(c)->link, nullptr);
  EXPECT_EQ(ZorAllocMem(h, 100), a);
  EXPECT_EQ(h->cachedCount, 0);

  // 101 to 104 bytes give the same block size and go to the cache when
  // freed, but are never served from it.
  void *d = ZorAllocMem(h, 104);
  EXPECT_EQ(header(d)->size, 112u);
  ZorFreeMem(d);
  EXPECT_EQ(h->cachedCount, 1);
  void *e = ZorAllocMem(h, 101);
  EXPECT_NE(e, d);
  EXPECT_EQ(h->cachedCount, 1);
  // A cached block freed again is not cached twice.
  ZorFreeMem(d);
  EXPECT_EQ(h->cachedCount, 1);
  ZorDestroyHeap(h);
}

TEST(HeapCache, CacheHoldsAHundredBlocks) {
  zorHeap *h = ZorCreateHeapEx(ZOR_HEAP_SMALL_CACHE, 0, "cache");
  std::vector<void *> v;
  for (int i = 0; i < 101; ++i) v.push_back(ZorAllocMem(h, 8));
  auto freeBefore = freeList(h->segments).size();
  for (void *p : v) ZorFreeMem(p);
  EXPECT_EQ(h->cachedCount, 100);
  // The last one went to the free list, merged with its neighbour.
  EXPECT_LE(freeList(h->segments).size(), freeBefore + 1);
  EXPECT_EQ(h->cache[99], header(v[99]));
  ZorDestroyHeap(h);
}

TEST(HeapOwner, OwnerTiesTheHeapToItsLife) {
  zorHeap *h;
  {
    zorAllocCtx owner(0x8000, 0xE000, "instanceAlloc");
    h = owner.heap;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags, 0);  // the owner's flags word is not used
    EXPECT_EQ(h->segments->arenaSize, 0xE000u + 8);
    char *s = allocCtxStrDup(&owner, "hello");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(ZorMemSize(s), 8u);
    EXPECT_EQ(allocCtxStrDup(&owner, nullptr), nullptr);
    EXPECT_EQ(allocCtxStrDup(nullptr, "x"), nullptr);
    EXPECT_TRUE(heapIsLive(h));
  }
  EXPECT_FALSE(heapIsLive(h));
}

TEST(HeapOwner, ObjectsMadeAndDestroyedInAHeap) {
  struct Base1 {
    virtual ~Base1() = default;
    int x = 1;
  };
  struct Base2 {
    virtual ~Base2() = default;
    int y = 2;
  };
  struct Both : Base1, Base2 {
    explicit Both(int *d) : dtor(d) {}
    ~Both() override { ++*dtor; }
    int *dtor;
  };
  zorAllocCtx owner(0, 0, "objects");
  int destroyed = 0;
  Both *o = zorNew<Both>(&owner, &destroyed);
  ASSERT_NE(o, nullptr);
  auto list = freeList(owner.heap->segments);
  Base2 *asSecond = o;
  zorDelete(asSecond);  // the block is found from the most-derived object
  EXPECT_EQ(destroyed, 1);
  EXPECT_NE(freeList(owner.heap->segments), list);
  EXPECT_EQ(zorNew<Both>(static_cast<zorAllocCtx *>(nullptr), &destroyed), nullptr);
}

TEST(HeapLock, ReentryOnlyDeepensAndOtherThreadsWait) {
  zorLock &lock = zorHeapLock();
  zorHeap *h = ZorCreateHeap(0);
  lock.enter();
  uint16_t depth = lock.depth;
  void *p = ZorAllocMem(h, 10);  // re-entry from the holder
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(lock.depth, depth);
  std::atomic<bool> done{false};
  std::thread other([&] {
    ZorFreeMem(ZorAllocMem(h, 10));
    done = true;
  });
  Sleep(100);
  EXPECT_FALSE(done.load());
  lock.leave();
  other.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(lock.owner, 0u);
  ZorDestroyHeap(h);
}

TEST(HeapLock, ThreadsShareHeapsSafely) {
  zorHeap *h = ZorCreateHeapEx(ZOR_HEAP_SMALL_CACHE, 0, "shared");
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<unsigned char *> mine;
      for (int i = 0; i < 2000; ++i) {
        uint32_t n = 1 + (uint32_t)((i * 37 + t * 11) % 300);
        auto *p = static_cast<unsigned char *>(ZorAllocMem(h, n));
        if (!p || !allZero(p, n)) ++bad;
        if (p) memset(p, t + 1, n);
        if (p) mine.push_back(p);
        if (i % 3 == 2 && !mine.empty()) {
          // Free one of the older blocks, checking it was not disturbed.
          unsigned char *q = mine[mine.size() / 2];
          for (uint32_t k = 0; k < ZorMemSize(q); ++k)
            if (q[k] != t + 1 && q[k] != 0) ++bad;
          if (q[0] != t + 1) ++bad;
          ZorFreeMem(q);
          mine.erase(mine.begin() + mine.size() / 2);
        }
      }
      for (auto *p : mine) ZorFreeMem(p);
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  ZorDestroyHeap(h);
}
