/* Type lookup by name, as the compiler sees names (host callbacks asked). */
#ifndef ZOR_SCOPE_H
#define ZOR_SCOPE_H

#include "zor_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Undefined-name callbacks (callback list 0): the kinds passed and the
 * answers understood. */
#define ZOR_UNDEFINED_TYPE_NAME 1
#define ZOR_UNDEFINED_OTHER_NAME 2
#define ZOR_UNDEFINED_REGISTERED 1     /* the name was registered now: look again */
#define ZOR_UNDEFINED_NO_PLACEHOLDER 2 /* do not remember the name as unknown */

/* 0 and the type's datatype when a record, dialog, data or class type of
 * that name exists (or a callback supplies it); 1 when it does not, or when
 * an argument is null or not a live instance. */
ZOR_API(int16_t) ZorLocateType(zorInstance *instance, const char *name, zorDataType *datatype);

#ifdef __cplusplus
}
#endif

#endif
