/* Host callbacks: the yield callback, the error-text, user-I/O and emit
 * callbacks, the per-thread state callback and the eight callback lists. */
#ifndef ZOR_CALLBACK_H
#define ZOR_CALLBACK_H

#include "zor_types.h"
#include "zor_string.h"

ZOR_BEGIN_DECLS

#define ZOR_CALLBACK_LIST_COUNT 8
/* The lists. */
#define ZOR_CBLIST_UNDEFINED_NAME 0  /* a name or type is unknown */
#define ZOR_CBLIST_COMPILE_ARGS 1    /* compile-time arguments of a flagged declaration */
#define ZOR_CBLIST_THREAD_CREATED 2
#define ZOR_CBLIST_MODULE_LOADED 3
#define ZOR_CBLIST_MODULE_UNLOADING 4
#define ZOR_CBLIST_THROWN_POINTER 7  /* a native callee threw a pointer */

/* Statuses. */
#define ZOR_ERR_USE_EX_FORM ((int16_t)62981)  /* the setting was made through the Ex form */
#define ZOR_ERR_BAD_CALLBACK_LIST ((int16_t)63048) /* list index above 7 */

/* Yield event codes. */
#define ZOR_YIELD_PERIODIC 0
#define ZOR_YIELD_BREAKPOINT (-1100)
#define ZOR_YIELD_STOP (-1083)

/* Bit 0 of the yield and user-I/O forms: the callback takes the thread's
 * context as its last argument. */
#define ZOR_CALLBACK_FORM_CONTEXT 0x0001

/* Thread-state codes. */
#define ZOR_TSTATE_ERROR_STORED 1
#define ZOR_TSTATE_SUSPEND_REQUESTED 2
#define ZOR_TSTATE_HALT_STORED 3

typedef int16_t (ZORCALLBACK *zorYieldCallBack)(int16_t code);
typedef int16_t (ZORCALLBACK *zorYieldCallBackEx)(int16_t code, zorContext *context);
/* Returns the text's length, 0 for no text. */
typedef int16_t (ZORCALLBACK *zorErrorTextCallBack)(int16_t number, char *buffer, uint16_t size);
typedef int16_t (ZORCALLBACK *zorThreadStateCallBack)(uint16_t code, zorContext *context,
                                                       uint32_t user);
/* Entries of lists 2, 3 and 4: 0 lets the next one run; anything else ends
 * the calls and is returned. */
typedef int16_t (ZORCALLBACK *zorEventCallBack)(int16_t list, zorContext *context);
/* Entries of list 0: 1 registered now, 2 make no placeholder, other unknown. */
typedef int16_t (ZORCALLBACK *zorUndefinedNameCallBack)(char *name, int16_t kind, zorContext *context);
/* Entries of list 1 (result ignored). */
typedef int16_t (ZORCALLBACK *zorCompileArgsCallBack)(void *ownerClass, int16_t slots, void **args,
                                                       zorContext *context);
/* First entry of list 7 (result ignored). */
typedef int16_t (ZORCALLBACK *zorThrownPointerCallBack)(zorContext *context, void *thrown);
/* Answer is null for output; -1083 suspends the thread. */
typedef int16_t (ZORCALLBACK *zorUserIOCallBack)(zorStringDescr *text, zorStringDescr *answer);
typedef int16_t (ZORCALLBACK *zorUserIOCallBackEx)(zorStringDescr *text, zorStringDescr *answer,
                                                    zorContext *context);
typedef int16_t (ZORCALLBACK *zorEmitCallBack)(zorStringDescr *text, uint16_t statementFlags);

#pragma pack(push, 1)
typedef struct zorCallbackRecord {
  uint32_t list;   /* 0 .. 7 */
  void *callback;
} zorCallbackRecord;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorCallbackRecord) == 8, "zorCallbackRecord is 8 bytes");

/* The yield callback and its interval: 0 no periodic calls, 1 every
 * statement, -n every n statements, n >= 2 every n milliseconds. */
ZOR_API(int16_t) ZorSetCallBackEx(zorInstance *instance, void *callback, int16_t interval, uint16_t form);
ZOR_API(int16_t) ZorSetCallBack(zorInstance *instance, zorYieldCallBack callback, int16_t interval);
ZOR_API(int16_t) ZorGetCallBack(zorInstance *instance, zorYieldCallBack *callback, int16_t *interval);
ZOR_API(int16_t) ZorGetCallBackEx(zorInstance *instance, void **callback, int16_t *interval, uint16_t *form);

ZOR_API(int16_t) ZorSetErrorTextCallBack(zorInstance *instance, zorErrorTextCallBack callback);
ZOR_API(int16_t) ZorGetErrorTextCallBack(zorInstance *instance, zorErrorTextCallBack *callback);

ZOR_API(int16_t) ZorSetUserIOCallBackEx(zorInstance *instance, void *callback, uint16_t form);
ZOR_API(int16_t) ZorSetUserIOCallBack(zorInstance *instance, zorUserIOCallBack callback);
ZOR_API(int16_t) ZorGetUserIOCallBack(zorInstance *instance, zorUserIOCallBack *callback);
ZOR_API(int16_t) ZorGetUserIOCallBackEx(zorInstance *instance, void **callback, uint16_t *form);

ZOR_API(int16_t) ZorSetEmitCallBack(zorInstance *instance, zorEmitCallBack callback);
ZOR_API(int16_t) ZorGetEmitCallBack(zorInstance *instance, zorEmitCallBack *callback);

/* pendingError (may be null) receives the error number pending in the
 * thread's context. */
ZOR_API(int16_t) ZorSetThreadStateCallBack(zorThread *thread, zorThreadStateCallBack callback,
                                           uint32_t user, uint16_t *pendingError);
ZOR_API(int16_t) ZorGetThreadStateCallBack(zorThread *thread, zorThreadStateCallBack *callback,
                                           uint32_t *user);

/* Appends each callback at the end of its list. A list index above 7 stops
 * with ZOR_ERR_BAD_CALLBACK_LIST; the records before it stay registered. */
ZOR_API(int16_t) ZorRegisterCallbacks(zorInstance *instance, uint16_t count,
                                      const zorCallbackRecord *records);

ZOR_END_DECLS

#endif
