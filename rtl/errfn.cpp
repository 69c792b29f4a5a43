// Error builtins over the running thread's error record.
#include "errfn.h"
#include <string.h>
#include "context.h"
#include "errors.h"
#include "instance.h"
#include "thread.h"
#include "threaderr.h"
#include "zor_callback.h"
#include "zor_error.h"

void rtlRaise(zorContext *ctx, int16_t number) {
  if (!ctx) return;
  if (zorThread *t = ctx->getThread()) {
    t->raiseError(number, 0);  // does not return when an interpreter catches it
    return;
  }
  ctx->setErrorNumber((uint16_t)number, true);
}

namespace {

// A text of at most `size` - 1 characters up to its first NUL.
uint16_t boundedLength(const char *text, uint16_t size) {
  return (uint16_t)strnlen(text, size - 1u);
}

zorStringDescr descrOf(zorContext *ctx, const char *text, uint16_t length) {
  zorStringDescr d = ZorCreateStringDescr(ctx, text, length);
  if (length && !d.data) rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

zorVariant *variantOf(zorVariant *result, zorContext *ctx, const char *text, uint16_t length) {
  if (!result) return result;
  memset(result, 0, sizeof *result);
  result->vt = ZOR_VAR_STRING;
  if (length) {
    result->strVal = ZorAllocStringLen(text, length);
    if (!result->strVal) {
      result->vt = ZOR_VAR_EMPTY;
      rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
    }
  }
  return result;
}

int16_t currentNumber(zorContext *ctx) {
  zorThread *t = ctx ? ctx->getThread() : nullptr;
  return t ? (int16_t)t->lastError.number : 0;
}

}  // namespace

uint16_t errorText(zorContext *ctx, int16_t number, char *out) {
  out[0] = 0;
  zorThread *t = ctx ? ctx->getThread() : nullptr;

  // 1. The text the current error was raised with.
  if (t && (int16_t)t->lastError.number == number && t->lastError.text[0]) {
    uint16_t n = boundedLength(t->lastError.text, ZOR_ERRFN_TEXT_SIZE);
    memcpy(out, t->lastError.text, n);
    out[n] = 0;
    return n;
  }

  // 2. The engine's own message.
  short n = ZorGetPlainErrorText(number, out, ZOR_ERRFN_TEXT_SIZE);
  if (n > 0) {
    uint16_t len = n > ZOR_ERRFN_TEXT_SIZE - 1 ? ZOR_ERRFN_TEXT_SIZE - 1 : (uint16_t)n;
    out[len] = 0;
    return len;
  }
  out[0] = 0;

  // 3. The host's error-text callback. Host code may run anything,
  // including engine calls that change the current instance and thread.
  zorInstance *inst = ctx ? ctx->getInstance() : nullptr;
  zorErrorTextCallBack cb =
      inst ? reinterpret_cast<zorErrorTextCallBack>(inst->errorTextCallback) : nullptr;
  if (!cb) return 0;
  char buf[ZOR_ERRFN_TEXT_SIZE] = {};
  int16_t answer = cb(number, buf, ZOR_ERRFN_TEXT_SIZE);
  if (t) zorMakeCurrent(t);
  if (answer <= 0) return 0;
  // The answer's length is trusted only as far as the buffer and its NUL.
  uint16_t len = (uint16_t)answer;
  if (len > ZOR_ERRFN_TEXT_SIZE - 1) len = ZOR_ERRFN_TEXT_SIZE - 1;
  len = (uint16_t)strnlen(buf, len);
  memcpy(out, buf, len);
  out[len] = 0;
  return len;
}

int32_t rtlErl(zorContext *ctx) {
  zorThread *t = ctx ? ctx->getThread() : nullptr;
  return t ? (int32_t)t->lastError.line : 0;
}

int16_t rtlErr(zorContext *ctx) { return currentNumber(ctx); }

void rtlErrStatement(zorContext *ctx, int16_t number) {
  if (number < 0) {
    rtlRaise(ctx, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  zorThread *t = ctx ? ctx->getThread() : nullptr;
  if (!t) return;
  t->lock();
  t->lastError.number = (uint16_t)number;
  // A stored text belonged to the error that was raised, not to this number.
  t->lastError.text[0] = 0;
  t->unlock();
}

zorStringDescr rtlErrorString(zorContext *ctx) {
  return rtlErrorStringOf(ctx, currentNumber(ctx));
}

zorStringDescr rtlErrorStringOf(zorContext *ctx, int16_t number) {
  char text[ZOR_ERRFN_TEXT_SIZE];
  uint16_t n = errorText(ctx, number, text);
  return descrOf(ctx, text, n);
}

zorVariant *rtlErrorVariant(zorVariant *result, zorContext *ctx) {
  return rtlErrorVariantOf(result, ctx, currentNumber(ctx));
}

zorVariant *rtlErrorVariantOf(zorVariant *result, zorContext *ctx, int16_t number) {
  char text[ZOR_ERRFN_TEXT_SIZE];
  uint16_t n = errorText(ctx, number, text);
  return variantOf(result, ctx, text, n);
}
