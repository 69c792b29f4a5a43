/*
 * Keeps one pending error per context and turns engine errors into formatted messages for a sink.
 * A write to the pending error takes the owner's lock and is weighed against the priority already
 * stored; clearing the error drops that priority to the lowest. The sink half formats a number and
 * its inserts into a stack buffer, passes it to a virtual hook and uses a reported flag to hold
 * back repeats. The exported entry point checks its operation code and argument, then hands the
 * request to the context's methods.
 */
#include "context.h"
#include "errors.h"
#include <windows.h>
#include <stdio.h>
#include <string.h>

namespace {

// Copies at most 127 characters and always terminates.
void copyText(char *dst, const char *src) {
  if (!src) { dst[0] = 0; return; }
  // The bounded scan never reads past 127 characters, so a text of 200 gives n = 127 and the
  // terminator lands in the last byte of the 128.
  size_t n = strnlen(src, ZOR_CTX_TEXT_SIZE - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

// Holds the context's owner lock for the scope.
class ContextLock {
public:
  // Releasing in the destructor lets the early error returns below leave without an unlock of
  // their own.
  explicit ContextLock(zorContext *c) : c_(c) { c_->lock(); }
  ~ContextLock() { c_->unlock(); }
private:
  zorContext *c_;
};

}  // namespace

zorStatus zorContext::setErrorNumber(uint16_t number, bool clearText) {
  ContextLock held(this);
  // A fresh context at -32768 passes, and so does one at 0, so a later plain error replaces an
  // earlier one. After a record of priority 5 the call is refused until the error is cleared.
  if (priority >= 1) return ZOR_ERR_CTX_PRIORITY;
  if (readOnly) return ZOR_ERR_CTX_READ_ONLY;
  errorNumber = number;
  if (clearText) errorText[0] = 0;
  // Accepting the number lifts a fresh context from the lowest priority to 0, and from then on
  // records with a negative priority are refused.
  priority = 0;
  return 0;
}

zorStatus zorContext::setErrorText(const char *text) {
  ContextLock held(this);
  if (priority > 0) return ZOR_ERR_CTX_PRIORITY;
  copyText(errorText, text);
  priority = 0;
  return 0;
}

zorStatus zorContext::storeErrorRecord(const zorErrorRecord &record) {
  {
    ContextLock held(this);
    // An equal priority replaces the stored record; only a lower one is refused.
    if (record.priority < priority) return ZOR_ERR_CTX_PRIORITY;
    priority = record.priority;
    errorNumber = record.number;
    extra = record.extra;
    copyText(errorText, record.text);
  }
  // The inner block has ended, so the hook runs after this method has given up the lock.
  onErrorStored();
  return 0;
}

// Once the pending error is gone its priority protects nothing; keeping it
// would refuse every later error on this context, so the context returns to
// the lowest priority.
uint16_t zorContext::getError(bool clear) {
  ContextLock held(this);
  uint16_t n = errorNumber;
  if (clear) {
    // The text and the extra value stay behind after a clear; the number being 0 is what marks the
    // context as having no error.
    errorNumber = 0;
    priority = ZOR_CTX_PRIORITY_LOWEST;
  }
  return n;
}

void zorContext::clearError() {
  ContextLock held(this);
  errorNumber = 0;
  priority = ZOR_CTX_PRIORITY_LOWEST;
}

// --- error sink ---

namespace {

// Formats the number's message with its inserts into a 128-byte buffer, with
// the resource texts of the sink's instance.
void formatInto(zorErrorSink *sink, char *buf, int16_t number, va_list args) {
  formatMessageV(sink->getInstance(), buf, ZOR_CTX_TEXT_SIZE, number, args);
}

}  // namespace

void zorErrorSink::raiseError(int16_t number, uint32_t detail) {
  onError(number, detail);
  reported = 1;
}

void zorErrorSink::raiseErrorV(int16_t number, va_list args) {
  char buf[ZOR_CTX_TEXT_SIZE];
  formatInto(this, buf, number, args);
  // The text lives in this stack frame, so a hook that wants to keep it must copy it before
  // returning.
  onErrorText(number, buf);
}

void zorErrorSink::raiseErrorf(int16_t number, ...) {
  va_list args;
  va_start(args, number);
  char buf[ZOR_CTX_TEXT_SIZE];
  formatInto(this, buf, number, args);
  va_end(args);
  onErrorText(number, buf);
  // A warning such as -9500 reaches the hook but leaves the flag alone, so a real error can still
  // get through raiseErrorfOnce afterwards.
  if (!zorIsWarning(number)) reported = 1;
}

void zorErrorSink::raiseErrorText(int16_t number, const char *text) {
  onErrorText(number, text);
  reported = 1;
}

void zorErrorSink::raiseErrorfOnce(int16_t number, ...) {
  // Returns before any formatting once something has been reported; clearReported arms it again.
  if (reported) return;
  va_list args;
  va_start(args, number);
  char buf[ZOR_CTX_TEXT_SIZE];
  formatInto(this, buf, number, args);
  va_end(args);
  onErrorText(number, buf);
  reported = 1;
}

// ---- ZorContext ---------------------------------------------------------------

ZOR_API(int16_t) ZorContext(zorContext *context, int16_t operation, void *argument) {
  if (!context) return ZOR_ERR_CTX_NULL;
  // Tested ahead of the argument, so an unknown operation with a null argument is answered as a
  // bad operation.
  if (operation < ZOR_CTX_GET_INSTANCE || operation > ZOR_CTX_STORE_ERROR_RECORD)
    return ZOR_ERR_CTX_BAD_OP;
  // Every remaining operation reads or writes through the argument, except
  // setting a text, where null is the empty text.
  if (!argument && operation != ZOR_CTX_SET_ERROR_TEXT) return ZOR_ERR_INVALID_INSTANCE;
  switch (operation) {
  case ZOR_CTX_GET_INSTANCE: {
    // The pointer is stored even when it is null, so the caller's variable is overwritten on the
    // failing answer too.
    zorInstance *i = context->getInstance();
    *static_cast<zorInstance **>(argument) = i;
    return i ? 0 : ZOR_ERR_CTX_NOT_AVAILABLE;
  }
  case ZOR_CTX_GET_THREAD: {
    zorThread *t = context->getThread();
    *static_cast<zorThread **>(argument) = t;
    return t ? 0 : ZOR_ERR_CTX_NOT_AVAILABLE;
  }
  case ZOR_CTX_SET_ERROR:
    // Here the argument points to the number, whereas for the text operation it is the text
    // itself.
    return context->setErrorNumber(*static_cast<uint16_t *>(argument), true);
  case ZOR_CTX_SET_ERROR_TEXT:
    return context->setErrorText(static_cast<const char *>(argument));
  case ZOR_CTX_SET_ERROR_KEEP_TEXT:
    return context->setErrorNumber(*static_cast<uint16_t *>(argument), false);
  case ZOR_CTX_GET_MODULE:
    // This and the other queries answer -1 from the base class unless the context's own type
    // overrides them.
    return context->getModule(static_cast<zorModuleHandle *>(argument));
  case ZOR_CTX_GET_OBJECT_TYPE:
    return context->getObjectType(static_cast<zorDataType *>(argument));
  case ZOR_CTX_GET_OBJECT_CLASS_VALUE:
    return context->getObjectClassValue(static_cast<uint32_t *>(argument));
  case ZOR_CTX_GET_ERROR:
    *static_cast<uint16_t *>(argument) = context->getError(false);
    return 0;
  case ZOR_CTX_GET_CODE_OFFSET:
    return context->getCodeOffset(static_cast<uint16_t *>(argument));
  case ZOR_CTX_SET_CODE_OFFSET:
    return context->setCodeOffset(*static_cast<uint16_t *>(argument));
  case ZOR_CTX_GET_ME:
    return context->getMe(static_cast<void **>(argument));
  case ZOR_CTX_STORE_ERROR_RECORD:
    return context->storeErrorRecord(*static_cast<const zorErrorRecord *>(argument));
  }
  return ZOR_ERR_CTX_BAD_OP;
}
