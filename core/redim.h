// Redimension of a dynamic array block (REDIM, REDIM PRESERVE).
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"

class zorInstance;
class zorContext;

// Largest element count of an array (linear indexes are 16-bit).
constexpr uint32_t ZOR_ARRAY_MAX_ELEMENTS = 0xFFFE;

// As ZorRedim, with the context that receives errors of the element passes
// (the running thread's, or the instance's when null). bounds: {lower, upper}
// per dimension, first dimension first.
zorStatus zorRedimArray(zorInstance *instance, zorContext *context, zorStringDescr *array,
                        const int16_t *bounds, uint16_t dims, uint16_t flags);
