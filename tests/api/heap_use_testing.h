// Bytes in use in an engine heap, read from the heap's documented layout:
// a heap record {next heap, first segment, ...}; each segment a 12-byte
// header {arena size, next segment, first free block} followed by the
// arena; each free block an 8-byte header {next free block, size}. What is
// not on a free list is in use. Only for single-threaded tests: the walk
// takes no lock.
#pragma once
#include <stdint.h>
#include "zor.h"

namespace heapuse {

struct Block {
  Block *link;
  uint32_t size;
};
struct Segment {
  uint32_t arenaSize;
  Segment *next;
  Block *firstFree;
};
struct Heap {
  Heap *next;
  Segment *segments;
};

inline uint32_t bytesInUse(zorHeap *heap) {
  if (!heap) return 0;
  uint32_t used = 0;
  for (Segment *s = reinterpret_cast<Heap *>(heap)->segments; s; s = s->next) {
    used += s->arenaSize;
    for (Block *b = s->firstFree; b; b = b->link) used -= b->size;
  }
  return used;
}

// The heap of an engine instance.
inline zorHeap *instanceHeap(zorInstance *instance) {
  return ZorGetInstanceHeap(reinterpret_cast<zorObject *>(instance));
}

}  // namespace heapuse
