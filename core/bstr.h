// String descriptors and engine strings: the engine-internal operations.
// The records and the exported calls are in zor_string.h.
#pragma once
#include "zor_string.h"

class zorAllocCtx;
class zorErrorSink;

// Error numbers raised here.
constexpr zorStatus ZOR_STRERR_OUT_OF_MEMORY = 7;
constexpr zorStatus ZOR_STRERR_TOO_LONG = 14;   // "Out of memory" (string space)

// Longest text a descriptor concatenation may make.
constexpr uint32_t ZOR_DESCR_MAX_CONCAT = 32767;

// Length of an engine string (0 for null).
inline uint32_t bstrLength(zorBStr s) { return s ? ((const uint32_t *)s)[-1] : 0; }

// A descriptor holding a copy of the text from the owner's heap; flags 0.
// Length 0 or a failed allocation gives the all-zero descriptor.
zorStringDescr makeDescr(zorAllocCtx *alloc, const char *text, uint16_t length);
// Replaces the descriptor's text; out of memory raises 7 through the sink.
void assignDescr(zorAllocCtx *alloc, zorErrorSink *sink, zorStringDescr *descr, const char *text,
                 uint16_t length);
// Releases and zeroes a descriptor (as ZorFreeDescr).
void freeDescr(zorStringDescr *descr);
// dest = left & right, in a new block of the owner's heap. A sum of 32768 or
// more raises 14, a failed allocation 7 (dest unchanged in both cases).
// dest must not share its block with either operand.
void concatDescr(zorStringDescr *dest, const zorStringDescr *left, const zorStringDescr *right,
                 zorAllocCtx *alloc, zorErrorSink *sink);
// Option Compare Text (lstrcmpiA) and Binary (strcmp) over NUL-containing texts.
int16_t compareDescrText(const zorStringDescr *left, const zorStringDescr *right);
int16_t compareDescrBinary(const zorStringDescr *left, const zorStringDescr *right);

zorBStr dupBStr(zorBStr s);
// a followed by b; null when longer than 65000 or out of memory.
zorBStr concatBStr(zorBStr a, zorBStr b);
int16_t compareBStrText(zorBStr a, zorBStr b);
int16_t compareBStrBinary(zorBStr a, zorBStr b);

// Compares two texts that may contain NULs, one NUL-terminated segment at a time.
typedef int (*zorSegmentCompare)(const char *, const char *);
int16_t compareSegments(const char *a, uint32_t lengthA, const char *b, uint32_t lengthB,
                        zorSegmentCompare compare);

// The release of a running dialog's record held by a descriptor (flags
// 0x2201); installed by the dialog code. Without one such data is left alone.
typedef void (*zorDialogDescrRelease)(zorStringDescr *descr);
void setDialogDescrRelease(zorDialogDescrRelease release);
