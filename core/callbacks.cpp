/*
 * Keeps the host callbacks of an instance or thread and calls the instance ones for the rest of
 * the engine. Registration stores the pointer untyped, for yield and user I/O with a form word
 * beside it, and the call helpers cast it back to the signature that form selects. Setting a yield
 * callback also restarts the instance's yield schedule. Separate lists, filled by
 * ZorRegisterCallbacks and run by fireCallbacks, hold several callbacks each. The exports check
 * that their instance or thread is live before touching it, while the internal helpers rely on the
 * caller for that.
 */
#include "callbacks.h"
#include <windows.h>
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "thread.h"

// Turns the signed interval into a mode and a countdown: 0 turns yielding off, 1 and negative
// values count, and larger values are milliseconds. So -500 gives count mode with a countdown of
// 500, and 250 gives timed mode with a deadline 250 ms from now.
void zorSetYieldSchedule(zorInstance *instance, int16_t interval) {
  if (interval == 0) {
    instance->yieldMode = ZOR_YIELD_MODE_NONE;
    instance->yieldCountdown = ZOR_YIELD_NEVER_COUNT;
  } else if (interval == 1) {
    instance->yieldMode = ZOR_YIELD_MODE_COUNT;
    instance->yieldCountdown = 1;
  } else if (interval < 0) {
    instance->yieldMode = ZOR_YIELD_MODE_COUNT;
    // Negated in 32 bits, so -32768 becomes 32768, which still fits 16 unsigned bits.
    instance->yieldCountdown = (uint16_t)(-(int32_t)interval);
  } else {
    instance->yieldMode = ZOR_YIELD_MODE_TIMED;
    instance->yieldCountdown = 1;
    // GetTickCount wraps after about 49.7 days, and so does this sum: at tick 0xFFFFFFF0 an
    // interval of 32 gives 0x10.
    instance->yieldDeadline = GetTickCount() + (uint32_t)interval;
  }
}

// Changes only the schedule; yieldInterval stays, so ZorGetCallBackEx still reports the registered
// interval.
void zorYieldEveryStatement(zorInstance *instance) { zorSetYieldSchedule(instance, 1); }

// Calls the list's callbacks in registration order. The first nonzero result ends the walk and is
// returned, so later callbacks do not run; an empty list gives 0.
int16_t fireCallbacks(zorInstance *instance, uint16_t list, zorContext *context) {
  if (list >= ZOR_CALLBACK_LISTS) return ZOR_ERR_BAD_CALLBACK_LIST;
  for (zorCallbackNode *n = instance->callbackLists[list]; n; n = n->next) {
    // ZorRegisterCallbacks accepts null callbacks, so they are passed over here.
    if (!n->callback) continue;
    int16_t r = reinterpret_cast<zorEventCallBack>(n->callback)((int16_t)list, context);
    if (r) return r;
  }
  return 0;
}

// The form bit must match the function's real signature, since the cast is unchecked. Without a
// callback the answer is 0.
int16_t zorCallYield(zorInstance *instance, int16_t code, zorContext *context) {
  if (!instance->yieldCallback) return 0;
  if (instance->yieldForm & ZOR_CALLBACK_FORM_CONTEXT)
    return reinterpret_cast<zorYieldCallBackEx>(instance->yieldCallback)(code, context);
  return reinterpret_cast<zorYieldCallBack>(instance->yieldCallback)(code);
}

int16_t zorCallUserIO(zorInstance *instance, zorStringDescr *text, zorStringDescr *answer,
                      zorContext *context) {
  if (!instance->userIOCallback) return 0;
  if (instance->userIOForm & ZOR_CALLBACK_FORM_CONTEXT)
    return reinterpret_cast<zorUserIOCallBackEx>(instance->userIOCallback)(text, answer, context);
  return reinterpret_cast<zorUserIOCallBack>(instance->userIOCallback)(text, answer);
}

void zorCallEmit(zorInstance *instance, zorStringDescr *text, uint16_t statementFlags) {
  if (instance->emitCallback)
    reinterpret_cast<zorEmitCallBack>(instance->emitCallback)(text, statementFlags);
}

// ---- exports ------------------------------------------------------------------

ZOR_API(int16_t) ZorSetCallBackEx(zorInstance *instance, void *callback, int16_t interval,
                                  uint16_t form) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  // Removing the callback also forces mode none, whatever interval was passed.
  if (!callback) interval = 0;
  instance->yieldCallback = callback;
  // Kept unsigned and cast back by the getter: -5 is stored as 65531 and read as -5.
  instance->yieldInterval = (uint16_t)interval;
  instance->yieldForm = form;
  zorSetYieldSchedule(instance, interval);
  return 0;
}

ZOR_API(int16_t) ZorSetCallBack(zorInstance *instance, zorYieldCallBack callback,
                                int16_t interval) {
  return ZorSetCallBackEx(instance, reinterpret_cast<void *>(callback), interval, 0);
}

ZOR_API(int16_t) ZorGetCallBackEx(zorInstance *instance, void **callback, int16_t *interval,
                                  uint16_t *form) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (callback) *callback = instance->yieldCallback;
  if (interval) *interval = (int16_t)instance->yieldInterval;
  if (form) *form = instance->yieldForm;
  return 0;
}

ZOR_API(int16_t) ZorGetCallBack(zorInstance *instance, zorYieldCallBack *callback,
                                int16_t *interval) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  // A caller of the plain form would get a pointer of the wrong signature, so any nonzero form is
  // refused.
  if (instance->yieldForm) return ZOR_ERR_USE_EX_FORM;
  return ZorGetCallBackEx(instance, reinterpret_cast<void **>(callback), interval, nullptr);
}

ZOR_API(int16_t) ZorSetErrorTextCallBack(zorInstance *instance, zorErrorTextCallBack callback) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  instance->errorTextCallback = reinterpret_cast<void *>(callback);
  return 0;
}

ZOR_API(int16_t) ZorGetErrorTextCallBack(zorInstance *instance, zorErrorTextCallBack *callback) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (callback) *callback = reinterpret_cast<zorErrorTextCallBack>(instance->errorTextCallback);
  return 0;
}

ZOR_API(int16_t) ZorSetUserIOCallBackEx(zorInstance *instance, void *callback, uint16_t form) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  instance->userIOCallback = callback;
  instance->userIOForm = form;
  return 0;
}

ZOR_API(int16_t) ZorSetUserIOCallBack(zorInstance *instance, zorUserIOCallBack callback) {
  return ZorSetUserIOCallBackEx(instance, reinterpret_cast<void *>(callback), 0);
}

ZOR_API(int16_t) ZorGetUserIOCallBackEx(zorInstance *instance, void **callback, uint16_t *form) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (callback) *callback = instance->userIOCallback;
  if (form) *form = instance->userIOForm;
  return 0;
}

ZOR_API(int16_t) ZorGetUserIOCallBack(zorInstance *instance, zorUserIOCallBack *callback) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (instance->userIOForm) return ZOR_ERR_USE_EX_FORM;
  if (callback) *callback = reinterpret_cast<zorUserIOCallBack>(instance->userIOCallback);
  return 0;
}

ZOR_API(int16_t) ZorSetEmitCallBack(zorInstance *instance, zorEmitCallBack callback) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  instance->emitCallback = reinterpret_cast<void *>(callback);
  return 0;
}

ZOR_API(int16_t) ZorGetEmitCallBack(zorInstance *instance, zorEmitCallBack *callback) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (callback) *callback = reinterpret_cast<zorEmitCallBack>(instance->emitCallback);
  return 0;
}

ZOR_API(int16_t) ZorSetThreadStateCallBack(zorThread *thread, zorThreadStateCallBack callback,
                                           uint32_t user, uint16_t *pendingError) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  // Callback and user value change under one lock, so ZorGetThreadStateCallBack cannot return a
  // mixed pair.
  thread->lock();
  thread->stateCallback = callback;
  thread->stateUser = user;
  thread->unlock();
  if (pendingError) *pendingError = thread->getError(false);
  return 0;
}

ZOR_API(int16_t) ZorGetThreadStateCallBack(zorThread *thread, zorThreadStateCallBack *callback,
                                           uint32_t *user) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  thread->lock();
  if (callback) *callback = thread->stateCallback;
  if (user) *user = thread->stateUser;
  thread->unlock();
  return 0;
}

// Appends records one by one without rollback: if the second of three names a bad list, the first
// stays registered and the third is not reached. A callback registered twice is called twice.
ZOR_API(int16_t) ZorRegisterCallbacks(zorInstance *instance, uint16_t count,
                                      const zorCallbackRecord *records) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (count && !records) return ZOR_ERR_INVALID_INSTANCE;
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t list = records[i].list;
    if (list >= ZOR_CALLBACK_LISTS) return ZOR_ERR_BAD_CALLBACK_LIST;
    auto *node = static_cast<zorCallbackNode *>(instance->alloc(sizeof(zorCallbackNode)));
    if (!node) return ZOR_ERR_OUT_OF_MEMORY;
    node->callback = records[i].callback;
    node->next = nullptr;
    // Walking the links rather than the nodes lets an empty list and a tail append share the same
    // code.
    zorCallbackNode **link = &instance->callbackLists[list];
    while (*link) link = &(*link)->next;
    *link = node;
  }
  return 0;
}
