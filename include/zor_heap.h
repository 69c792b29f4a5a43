/* Engine heaps: named, growable arenas with zero-filled blocks, shared by the
 * engine and its hosts. Freeing a null pointer is allowed; destroying a heap
 * releases every block allocated from it at once. */
#ifndef ZOR_HEAP_H
#define ZOR_HEAP_H

#include "zor_types.h"

/* Heap flag: keep a cache of up to 100 small blocks (requests below 100
 * bytes are served as 100-byte blocks). The other flag bits have no effect. */
#define ZOR_HEAP_SMALL_CACHE 0x8000

/* First-segment size 0 means the default of 0x8000 bytes. Null when the first
 * segment cannot be had. */
ZOR_API(zorHeap *) ZorCreateHeapEx(uint16_t flags, uint32_t firstSegmentSize, const char *name);
/* As ZorCreateHeapEx with the default size and the name "ZorCreateHeap". */
ZOR_API(zorHeap *) ZorCreateHeap(uint16_t flags);
/* Returns every segment of the heap; null allowed. Returns null. */
ZOR_API(zorHeap *) ZorDestroyHeap(zorHeap *heap);
/* A zero-filled block of at least size bytes, or null. */
ZOR_API(void *) ZorAllocMem(zorHeap *heap, uint32_t size);
/* Null and pointers owned by no heap are ignored. */
ZOR_API(void) ZorFreeMem(void *block);
/* Usable size of a block (its size rounded up to a multiple of 8). */
ZOR_API(uint32_t) ZorMemSize(void *block);
/* A new block of the same heap holding the first bytes of the old one, which
 * is freed; null when the new block cannot be had (the old one stays). */
ZOR_API(void *) ZorReallocMem(void *block, uint32_t size);
/* Stores the heap that owns the block (null when none); returns 1. */
ZOR_API(short) ZorQueryHeap(void *block, zorHeap **heap);
/* Kept for compatibility: return 0 / do nothing. */
ZOR_API(uint32_t) ZorHeapSize(void);
ZOR_API(void) MMMalStat(void);
ZOR_API(void) MMMalHeapThis(void);
ZOR_API(void) MMMalHeap(void);

#endif
