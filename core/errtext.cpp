// Error texts for hosts and the instance's last error.
#include <string.h>
#include "errors.h"
#include "instance.h"
#include "process.h"
#include "zor_error.h"

namespace {

// Keeps an instance's last error as a number plus an optional text, and turns error numbers into
// text for the host. The setters overwrite both fields; the lookup takes the stored text if the
// number matches, then the string table, and asks the instance's callback only when both give
// nothing. A number of 0 asks for the last error.
typedef int16_t(ZORCALLBACK *ErrorTextCallback)(int16_t number, char *buffer, uint16_t size);

// Copies at most size - 1 characters and terminates; returns the length.
int copyBounded(char *dst, size_t size, const char *src) {
  // size must be at least 1, since size - 1 wraps at 0; the callers here ensure it.
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
  return (int)n;
}

}  // namespace

void setInstanceError(zorInstance *instance, int number, const char *text) {
  if (!instance) return;
  uint16_t n = (uint16_t)number;
  if (!text) {
    // Repeating the stored number without text keeps the detailed text: after 61 with a text, a
    // bare 61 changes nothing, while a bare 5 clears it.
    if (n == instance->lastErrorNumber) return;
    instance->lastErrorNumber = n;
    instance->lastErrorText[0] = 0;
    return;
  }
  instance->lastErrorNumber = n;
  copyBounded(instance->lastErrorText, sizeof instance->lastErrorText, text);
}

void setInstanceErrorf(zorInstance *instance, int number, ...) {
  if (!instance) return;
  va_list args;
  va_start(args, number);
  formatMessageV(instance, instance->lastErrorText, sizeof instance->lastErrorText, number,
                 args);
  va_end(args);
  instance->lastErrorNumber = (uint16_t)number;
}

ZOR_API(short) ZorGetPlainErrorText(int number, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  return (short)zorLoadResString(nullptr, zorErrorTextId(number), buffer, size);
}

ZOR_API(short) ZorGetInstanceError(zorInstance *instance, uint16_t *number, char *buffer,
                                   uint16_t size) {
  uint16_t n = number ? *number : 0;
  if (!instance || !zorIsLiveInstance(instance)) {
    // Without a (live) instance only the string table can answer.
    if (n == 0 || !buffer || size == 0) return 0;
    return ZorGetPlainErrorText(n, buffer, size);
  }
  if (n == 0) {
    n = instance->lastErrorNumber;
    if (n == 0) return 0;
    // Written back before the buffer check, so a caller passing a null buffer still learns the
    // number.
    if (number) *number = n;
  }
  if (!buffer || size == 0) return 0;
  if (n == instance->lastErrorNumber && instance->lastErrorText[0])
    return (short)copyBounded(buffer, size, instance->lastErrorText);
  if (int len = ZorGetPlainErrorText(n, buffer, size)) return (short)len;
  if (instance->errorTextCallback)
    return reinterpret_cast<ErrorTextCallback>(instance->errorTextCallback)((int16_t)n, buffer,
                                                                            size);
  buffer[0] = 0;
  return 0;
}

ZOR_API(short) ZorGetErrorText(uint16_t *number, char *buffer, uint16_t size) {
  // With no current instance, a nonzero *number is needed to get any text.
  return ZorGetInstanceError(zorCurrentInstance, number, buffer, size);
}
