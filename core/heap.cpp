// Engine heaps: segments from the zero-filling allocator, first-fit blocks cut
// from the tail of free blocks, coalescing frees, a small-block cache, and one
// process-wide recursive lock over all of them.
#include "heap.h"
#include <stdlib.h>
#include <string.h>
#include "process.h"

static zorHeap *gHeaps = nullptr;  // newest first

static inline uintptr_t addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }
static inline zorBlock *blockEnd(zorBlock *b) {
  return reinterpret_cast<zorBlock *>(reinterpret_cast<char *>(b) + b->size);
}

zorHeap *heapListHead() { return gHeaps; }

bool heapIsLive(const zorHeap *heap) {
  if (!heap) return false;
  for (zorHeap *h = gHeaps; h; h = h->next)
    if (h == heap) return true;
  return false;
}

zorHeap *heapOwnerOf(const void *p, zorSegment **segment) {
  if (!p) return nullptr;
  for (zorHeap *h = gHeaps; h; h = h->next)
    for (zorSegment *s = h->segments; s; s = s->next)
      if (addr(p) >= addr(s) && addr(p) < addr(s->arenaEnd())) {
        if (segment) *segment = s;
        return h;
      }
  return nullptr;
}

// A segment whose arena is one free block.
static zorSegment *newSegment(uint32_t arenaSize) {
  void *mem = calloc(1, sizeof(zorSegment) + (size_t)arenaSize);
  if (!mem) return nullptr;
  zorSegment *s = static_cast<zorSegment *>(mem);
  s->arenaSize = arenaSize;
  s->next = nullptr;
  s->firstFree = reinterpret_cast<zorBlock *>(s->arena());
  s->firstFree->link = nullptr;
  s->firstFree->size = arenaSize;
  return s;
}

// First fit within one segment: the block keeps its front, the allocation is
// its tail; an exact fit leaves the free list.
static void *takeFromSegment(zorSegment *seg, uint32_t need) {
  zorBlock *prev = nullptr;
  for (zorBlock *b = seg->firstFree; b; prev = b, b = b->link) {
    if (b->size < need) continue;
    zorBlock *r;
    if (b->size == need) {
      if (prev)
        prev->link = b->link;
      else
        seg->firstFree = b->link;
      r = b;
    } else {
      b->size -= need;
      r = blockEnd(b);
    }
    memset(r, 0, need);
    r->size = need;
    return r + 1;
  }
  return nullptr;
}

void *heapAlloc(zorHeap *heap, uint32_t n) {
  if (!heap) return nullptr;
  if (heap->flags & ZOR_HEAP_SMALL_CACHE) {
    if (n < ZOR_HEAP_CACHE_REQUEST) n = ZOR_HEAP_CACHE_REQUEST;
    if (n == ZOR_HEAP_CACHE_REQUEST && heap->cachedCount > 0) {
      zorBlock *b = heap->cache[--heap->cachedCount];
      heap->cache[heap->cachedCount] = nullptr;
      memset(b, 0, ZOR_HEAP_CACHE_BLOCK);
      b->size = ZOR_HEAP_CACHE_BLOCK;
      return b + 1;
    }
  }
  uint32_t need = zorBlockSizeFor(n);
  if (need == 0) return nullptr;
  for (zorSegment *s = heap->segments; s; s = s->next)
    if (s->arenaSize >= need)
      if (void *p = takeFromSegment(s, need)) return p;
  uint32_t arena = zorBlockSizeFor(n > ZOR_HEAP_DEFAULT_SEGMENT ? n : ZOR_HEAP_DEFAULT_SEGMENT);
  zorSegment *s = newSegment(arena);
  if (!s) return nullptr;
  s->next = heap->segments;
  heap->segments = s;
  return takeFromSegment(s, need);
}

// The block header of a pointer handed out by a heap, with its heap and
// segment; null for addresses that cannot be the start of a block.
static zorBlock *blockOf(const void *p, zorHeap **heap, zorSegment **segment) {
  zorSegment *seg = nullptr;
  zorHeap *h = heapOwnerOf(p, &seg);
  if (!h) return nullptr;
  char *b = static_cast<char *>(const_cast<void *>(p)) - sizeof(zorBlock);
  if (b < seg->arena() || (b - seg->arena()) % 8 != 0) return nullptr;
  zorBlock *blk = reinterpret_cast<zorBlock *>(b);
  if (blk->size < sizeof(zorBlock) || blk->size % 8 != 0 || blk->size > (uint32_t)(seg->arenaEnd() - b))
    return nullptr;
  if (heap) *heap = h;
  if (segment) *segment = seg;
  return blk;
}

void heapFree(void *p) {
  zorHeap *h;
  zorSegment *seg;
  zorBlock *blk = blockOf(p, &h, &seg);
  if (!blk || p == h) return;  // the heap record itself is never freed

  if ((h->flags & ZOR_HEAP_SMALL_CACHE) && blk->size == ZOR_HEAP_CACHE_BLOCK &&
      h->cachedCount < ZOR_HEAP_CACHE_SLOTS) {
    for (int i = 0; i < h->cachedCount; ++i)
      if (h->cache[i] == blk) return;  // already cached
    h->cache[h->cachedCount++] = blk;
    return;
  }

  zorBlock *prev = nullptr, *s = seg->firstFree;
  while (s && addr(s) < addr(blk)) {
    prev = s;
    s = s->link;
  }
  if (s == blk) return;                                          // already free
  if (prev && addr(blockEnd(prev)) > addr(blk)) return;          // inside a free block
  if (s && addr(blockEnd(blk)) > addr(s)) return;                // overlaps a free block
  if (prev && blockEnd(prev) == blk) {
    prev->size += blk->size;
    // Close the gap on both sides, or a wholly free segment could stay cut
    // into pieces that are never merged or returned.
    if (s && blockEnd(prev) == s) {
      prev->size += s->size;
      prev->link = s->link;
    }
  } else {
    if (s && blockEnd(blk) == s) {
      blk->size += s->size;
      blk->link = s->link;
    } else {
      blk->link = s;
    }
    if (prev)
      prev->link = blk;
    else
      seg->firstFree = blk;
  }

  // A wholly free segment goes back, except the one holding the heap record.
  if (seg->firstFree && seg->firstFree->size == seg->arenaSize &&
      !(addr(h) >= addr(seg) && addr(h) < addr(seg->arenaEnd()))) {
    zorSegment **link = &h->segments;
    while (*link && *link != seg) link = &(*link)->next;
    if (*link) {
      *link = seg->next;
      ::free(seg);
    }
  }
}

ZOR_API(zorHeap *) ZorCreateHeapEx(uint16_t flags, uint32_t firstSegmentSize, const char *name) {
  zorLockGuard guard(zorHeapLock());
  if (firstSegmentSize == 0) firstSegmentSize = ZOR_HEAP_DEFAULT_SEGMENT;
  uint32_t arena = zorBlockSizeFor(firstSegmentSize > sizeof(zorHeap) ? firstSegmentSize : sizeof(zorHeap));
  if (arena == 0) return nullptr;
  zorSegment *seg = newSegment(arena);
  if (!seg) return nullptr;
  zorHeap *h = static_cast<zorHeap *>(takeFromSegment(seg, zorBlockSizeFor(sizeof(zorHeap))));
  h->segments = seg;
  h->flags = flags;
  h->next = gHeaps;
  gHeaps = h;
  if (name) {
    size_t len = strlen(name);
    if (len < 0xFFFF0000u) {
      h->name = static_cast<char *>(heapAlloc(h, (uint32_t)len + 1));
      if (h->name) memcpy(h->name, name, len + 1);
    }
  }
  return h;
}

ZOR_API(zorHeap *) ZorCreateHeap(uint16_t flags) {
  return ZorCreateHeapEx(flags, ZOR_HEAP_DEFAULT_SEGMENT, "ZorCreateHeap");
}

ZOR_API(zorHeap *) ZorDestroyHeap(zorHeap *heap) {
  zorLockGuard guard(zorHeapLock());
  if (!heap) return nullptr;
  zorHeap **link = &gHeaps;
  while (*link && *link != heap) link = &(*link)->next;
  if (!*link) return nullptr;  // not a live heap
  *link = heap->next;
  // The record lies in the first segment: read the list before freeing.
  zorSegment *s = heap->segments;
  while (s) {
    zorSegment *next = s->next;
    ::free(s);
    s = next;
  }
  return nullptr;
}

ZOR_API(void *) ZorAllocMem(zorHeap *heap, uint32_t size) {
  zorLockGuard guard(zorHeapLock());
  if (!heapIsLive(heap)) return nullptr;
  return heapAlloc(heap, size);
}

ZOR_API(void) ZorFreeMem(void *block) {
  if (!block) return;
  zorLockGuard guard(zorHeapLock());
  heapFree(block);
}

ZOR_API(uint32_t) ZorMemSize(void *block) {
  zorLockGuard guard(zorHeapLock());
  zorBlock *blk = blockOf(block, nullptr, nullptr);
  return blk ? blk->size - (uint32_t)sizeof(zorBlock) : 0;
}

ZOR_API(void *) ZorReallocMem(void *block, uint32_t size) {
  zorLockGuard guard(zorHeapLock());
  zorHeap *h;
  zorBlock *blk = blockOf(block, &h, nullptr);
  if (!blk) return nullptr;
  uint32_t oldUsable = blk->size - (uint32_t)sizeof(zorBlock);
  void *p = heapAlloc(h, size);
  if (!p) return nullptr;
  memcpy(p, block, oldUsable < size ? oldUsable : size);
  heapFree(block);
  return p;
}

ZOR_API(short) ZorQueryHeap(void *block, zorHeap **heap) {
  zorLockGuard guard(zorHeapLock());
  zorHeap *h = heapOwnerOf(block);
  if (heap) *heap = h;
  return 1;
}

ZOR_API(uint32_t) ZorHeapSize(void) { return 0; }
ZOR_API(void) MMMalStat(void) {}
ZOR_API(void) MMMalHeapThis(void) {}
ZOR_API(void) MMMalHeap(void) {}

zorAllocCtx::zorAllocCtx(uint16_t, uint32_t firstSegmentSize, const char *name)
    : heap(ZorCreateHeapEx(0, firstSegmentSize, name)) {}

zorAllocCtx::~zorAllocCtx() { ZorDestroyHeap(heap); }

char *allocCtxStrDup(zorAllocCtx *owner, const char *text) {
  if (!owner || !text) return nullptr;
  size_t len = strlen(text);
  if (len >= 0xFFFF0000u) return nullptr;
  char *p = static_cast<char *>(owner->alloc((uint32_t)len + 1));
  if (p) memcpy(p, text, len + 1);
  return p;
}
