/* Format: a value as text under a format pattern. */
#ifndef ZOR_FORMAT_H
#define ZOR_FORMAT_H

#include "zor_types.h"
#include "zor_variant.h"

ZOR_BEGIN_DECLS

/* Formats value under format into result, a String variant (an engine
 * string; the previous contents of result are not released). An Empty,
 * missing or non-String format gives the general display. A null instance
 * means the current one. Returns 0 or the error number: 94 for a Null
 * format, 5 for a malformed pattern, 7 when memory is short; 5 also for a
 * null value or result pointer. */
ZOR_API(zorStatus) ZorFormat(zorInstance *instance, const zorVariant *value,
                             const zorVariant *format, zorVariant *result);

ZOR_END_DECLS

#endif
