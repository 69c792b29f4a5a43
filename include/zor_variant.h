/* Variants: the engine's dynamically typed value, in the OLE VARIANT layout
 * but holding engine strings (length-prefixed narrow strings, see
 * zor_string.h) instead of OLE BSTRs. */
#ifndef ZOR_VARIANT_H
#define ZOR_VARIANT_H

#include "zor_types.h"

/* Variant types (the vt field). */
#define ZOR_VAR_EMPTY    0
#define ZOR_VAR_NULL     1
#define ZOR_VAR_INTEGER  2
#define ZOR_VAR_LONG     3
#define ZOR_VAR_SINGLE   4
#define ZOR_VAR_DOUBLE   5
#define ZOR_VAR_CURRENCY 6
#define ZOR_VAR_DATE     7
#define ZOR_VAR_STRING   8
#define ZOR_VAR_OBJECT   9
#define ZOR_VAR_VARIANT  12
#define ZOR_VAR_BYREF    0x4000

#pragma pack(push, 1)
/* 16 bytes. The reserved words are not interpreted and are kept by copies.
 * For an object, classId is the class id of the object's class. The payload
 * holds the value; with ZOR_VAR_BYREF it holds a pointer to the value. A String
 * payload is an engine string (null = empty string). An all-zero variant is
 * Empty. */
typedef struct zorVariant {
  uint16_t vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t classId;
  union {
    int16_t iVal;      /* Integer */
    int32_t lVal;      /* Long */
    float fltVal;      /* Single */
    double dblVal;     /* Double */
    double date;       /* Date: serial number */
    int64_t cyVal;     /* Currency: value x 10000 */
    char *strVal;      /* String: engine string or null */
    void *objVal;      /* object or null (Nothing) */
    void *byref;       /* ZOR_VAR_BYREF: the value's address */
    uint8_t raw[8];
  };
} zorVariant;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorVariant) == 16, "zorVariant is 16 bytes");

ZOR_BEGIN_DECLS

/* Zeroes vt and the reserved words (the payload is left alone); returns v. */
ZOR_API(zorVariant *) ZorVariantInit(zorVariant *v);

/* Releases what the variant owns and makes it Empty. The plain forms work on
 * the current instance, the Ex forms on the given one. */
ZOR_API(zorStatus) ZorVariantClear(zorVariant *v);
ZOR_API(zorStatus) ZorVariantClearEx(zorInstance *instance, zorVariant *v);

/* Makes dst a copy of src (strings duplicated, objects referenced). */
ZOR_API(zorStatus) ZorVariantCopy(zorVariant *dst, const zorVariant *src);
ZOR_API(zorStatus) ZorVariantCopyEx(zorInstance *instance, zorVariant *dst, const zorVariant *src);

/* Converts src to the variant type vt into dst (dst may be src). flags is
 * ignored. Returns 0 or the conversion's error number (13 Type mismatch,
 * 94 Invalid use of NULL, 6 Overflow, ...). */
ZOR_API(zorStatus) ZorVariantChangeType(zorVariant *dst, zorVariant *src, uint16_t flags, uint16_t vt);
ZOR_API(zorStatus) ZorVariantChangeTypeEx(zorInstance *instance, zorVariant *dst, zorVariant *src,
                                          uint16_t flags, uint16_t vt);

ZOR_END_DECLS

#endif
