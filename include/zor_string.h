/* String descriptors and engine strings.
 *
 * zorStringDescr is how the engine holds String values: {flags, length, data},
 * the data a heap block of narrow characters followed by a NUL (null when the
 * length is 0). zorBStr is the engine's length-prefixed string: a pointer to
 * the first character of {u32 length, characters, NUL}; null is the empty
 * string. Both may contain NUL characters: the length delimits the text. */
#ifndef ZOR_STRING_H
#define ZOR_STRING_H

#include "zor_types.h"

#pragma pack(push, 1)
typedef struct zorStringDescr {
  uint16_t flags;  /* 0: data owned by the descriptor; see ZOR_DESCR_* */
  uint16_t length; /* characters */
  char *data;      /* characters and a NUL, or null when empty */
} zorStringDescr;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorStringDescr) == 8, "zorStringDescr is 8 bytes");

/* Flags of a descriptor. Any non-zero value means the data is a zorBStr;
 * the interpreter uses ZOR_DESCR_BSTR. */
#define ZOR_DESCR_OWNED 0x0000
#define ZOR_DESCR_BSTR 0xBBBB
#define ZOR_DESCR_DIALOG 0x2201    /* holds a running dialog's record */
#define ZOR_DESCR_ARRAY 0x4000     /* data belongs to an array: not freed */
#define ZOR_DESCR_FOREIGN 0x0200   /* data belongs to someone else: not freed */

/* An engine string: points at the first character; the u32 length precedes it. */
typedef char *zorBStr;

/* Longest engine string. */
#define ZOR_BSTR_MAX_LENGTH 65000

ZOR_BEGIN_DECLS

/* A new descriptor holding a copy of the text, from the heap of the context's
 * instance. The context must be an engine thread; otherwise, for a length of 0
 * or when memory is short, the all-zero descriptor. */
ZOR_API(zorStringDescr) ZorCreateStringDescr(zorContext *context, const char *text, uint16_t length);
ZOR_API(zorStringDescr) ZorCreateSzDescr(zorContext *context, const char *text);
/* Replaces the descriptor's text; 0, or 7 (out of memory). */
ZOR_API(zorStatus) ZorSetStringDescr(zorContext *context, zorStringDescr *descr, const char *text, uint16_t length);
/* Releases the descriptor's data (unless it is an array's or a foreign
 * block) and zeroes it. Returns 0. */
ZOR_API(zorStatus) ZorFreeDescr(zorStringDescr *descr);

/* A new engine string of the length (at most 65000); the text copied when
 * given, else zero characters. Null when too long or out of memory. */
ZOR_API(zorBStr) ZorAllocStringLen(const char *text, uint16_t length);
ZOR_API(zorBStr) ZorAllocString(const char *text);
ZOR_API(void) ZorFreeString(zorBStr s);
ZOR_API(uint32_t) ZorStringLen(zorBStr s);
/* The process-wide heap of engine strings; null before the first one. */
ZOR_API(zorHeap *) ZorGetBstrHeap(void);

ZOR_END_DECLS

#endif
