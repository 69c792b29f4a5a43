/* Arrays held by hosts and scripts: redimension of a dynamic array. */
#ifndef ZOR_ARRAY_H
#define ZOR_ARRAY_H

#include "zor_types.h"
#include "zor_string.h"

/* Flags of ZorRedim. */
#define ZOR_REDIM_PRESERVE 0x0001

ZOR_BEGIN_DECLS

/* REDIM (and REDIM PRESERVE with ZOR_REDIM_PRESERVE) of the dynamic array
 * owned by the 8-byte array descriptor. bounds holds one {lower, upper} pair
 * of 16-bit values per dimension, the first dimension first. Returns 0, 7
 * (out of memory: the array is unchanged), 9 (bounds or dimension count not
 * allowed), 10 (not a dynamic array), 5 (null pointers), or the error of the
 * release or initialisation of the elements. */
ZOR_API(zorStatus) ZorRedim(zorInstance *instance, zorStringDescr *array, const int16_t *bounds,
                            uint16_t dims, uint16_t flags);

ZOR_END_DECLS

#endif
