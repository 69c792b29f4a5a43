// Engine heaps (layout and internals) and the heap owner, zorAllocCtx, that
// ties a heap to the life of an engine object. The exported API is in
// zor_heap.h; every exported operation runs under the process-wide heap lock.
#pragma once
#include <stdint.h>
#include <new>
#include <type_traits>
#include <utility>
#include "zor_heap.h"

constexpr uint32_t ZOR_HEAP_DEFAULT_SEGMENT = 0x8000;  // first and later segments
constexpr int ZOR_HEAP_CACHE_SLOTS = 100;              // small-block cache entries
constexpr uint32_t ZOR_HEAP_CACHE_REQUEST = 100;       // cached request size
constexpr uint32_t ZOR_HEAP_CACHE_BLOCK = 112;         // its block size

// Block header; the caller's bytes follow. link is the next free block (in
// address order) while free, null while allocated; size includes the header
// and is a multiple of 8.
struct zorBlock {
  zorBlock *link;
  uint32_t size;
};
static_assert(sizeof(zorBlock) == 8, "block header is 8 bytes");

// Segment header; the arena follows it directly and is tiled by blocks.
struct zorSegment {
  uint32_t arenaSize;
  zorSegment *next;    // next segment of the same heap
  zorBlock *firstFree; // head of the free list, address order
  char *arena() { return reinterpret_cast<char *>(this + 1); }
  char *arenaEnd() { return arena() + arenaSize; }
};
static_assert(sizeof(zorSegment) == 12, "segment header is 12 bytes");

// The heap record, itself a block at the tail of the heap's first segment.
struct zorHeap {
  zorHeap *next;         // process-wide heap list, newest first
  zorSegment *segments;  // newest segment first; the first segment is last
  uint16_t flags;        // ZOR_HEAP_SMALL_CACHE
  uint16_t cachedCount;
  char *name;            // copy in the heap itself; null when it could not be made
  zorBlock *cache[ZOR_HEAP_CACHE_SLOTS];
};

// Block size of a request: header plus n rounded up to a multiple of 8.
// Returns 0 for requests too large to represent.
inline uint32_t zorBlockSizeFor(uint32_t n) {
  return n > 0xFFFFFF00u ? 0 : ((n + 15u) & ~7u);
}

// The unlocked operations behind the exports; callers hold the heap lock.
void *heapAlloc(zorHeap *heap, uint32_t n);
void heapFree(void *p);
// The heap and segment that own an address, or null.
zorHeap *heapOwnerOf(const void *p, zorSegment **segment = nullptr);
// Whether the heap is one of the live heaps of the process.
bool heapIsLive(const zorHeap *heap);
// The process-wide heap list (newest first); for enumeration under the lock.
zorHeap *heapListHead();

// Heap owner: creates its heap on construction (the flags word is not used;
// the heap's flags are 0) and destroys it, with everything in it, on
// destruction. heap is null when the first segment could not be had.
class zorAllocCtx {
public:
  zorAllocCtx(uint16_t flags, uint32_t firstSegmentSize, const char *name);
  virtual ~zorAllocCtx();
  zorAllocCtx(const zorAllocCtx &) = delete;
  zorAllocCtx &operator=(const zorAllocCtx &) = delete;

  // Zero-filled block from this owner's heap, or null.
  void *alloc(uint32_t size) { return ZorAllocMem(heap, size); }

  zorHeap *heap;
};

// Copy of a NUL-terminated text into a new block of the owner's heap; null
// when out of memory or when text or owner is null.
char *allocCtxStrDup(zorAllocCtx *owner, const char *text);

// Builds an object in a block of the owner's heap; null when out of memory.
template <class T, class... A>
T *zorNew(zorAllocCtx *owner, A &&...args) {
  void *p = owner ? owner->alloc(sizeof(T)) : nullptr;
  return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}

// Destroys an object made by zorNew and frees its block (null allowed). For
// polymorphic objects the block is found from the most-derived object, so a
// base pointer of any position may be passed.
template <class T>
void zorDelete(T *obj) {
  if (!obj) return;
  void *block;
  if constexpr (std::is_polymorphic_v<T>)
    block = dynamic_cast<void *>(obj);
  else
    block = obj;
  obj->~T();
  ZorFreeMem(block);
}
