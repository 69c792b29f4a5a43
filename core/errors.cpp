#include "errors.h"
#include <stdio.h>
#include <string.h>
#include "instance.h"
#include "process.h"
#include "strhelpers.h"

int zorLoadResString(const zorInstance *instance, unsigned id, char *buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  if (size == 1) return 0;
  HINSTANCE module = instance && instance->resourceModule ? instance->resourceModule
                                                          : zorDllModule();
  int n = LoadStringA(module, id, buf, size);
  if (n <= 0) {
    buf[0] = 0;
    return 0;
  }
  buf[size - 1] = 0;  // LoadStringA terminates, but keep the bound explicit
  return (int)strlen(buf);
}

int formatMessageV(const zorInstance *instance, char *buf, size_t size, int number,
                   va_list args) {
  if (!buf || size == 0) return 0;
  char format[ZOR_RES_TEXT_SIZE];
  if (!zorLoadResString(instance, zorErrorTextId(number), format, sizeof format) &&
      !zorLoadResString(instance, ZOR_ERR_INTERNAL, format, sizeof format))
    snprintf(format, sizeof format, ZOR_MISSING_RESOURCE_FORMAT, (int)ZOR_ERR_INTERNAL);
  // Inserts are meant to be bounded by the messages themselves, but not all
  // are (TKIND names, DLL names); the size bound is what keeps the buffer safe.
  int n = vsnprintf(buf, size, format, args);
  buf[size - 1] = 0;
  if (n < 0) {
    buf[0] = 0;
    return 0;
  }
  return (int)strlen(buf);
}

int formatMessage(const zorInstance *instance, char *buf, size_t size, int number, ...) {
  va_list args;
  va_start(args, number);
  int n = formatMessageV(instance, buf, size, number, args);
  va_end(args);
  return n;
}
