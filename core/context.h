// The context handed to builtins and host callbacks, and the error sink
// through which engine code reports errors. Both are embedded in the
// instance, every engine thread and the compile object; the context alone is
// also the base of user dialogs.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include "zor_types.h"
#include "zor_instance.h"

class zorAllocCtx;

// Lowest priority: a fresh or cleared context accepts any error record.
#define ZOR_CTX_PRIORITY_LOWEST ((int16_t)-32768)
#define ZOR_CTX_TEXT_SIZE 128

// The statuses of the context operations (ZOR_ERR_CTX_*) and the error
// record exchanged with hosts are public: zor_instance.h.
typedef zorContextErrorRecord zorErrorRecord;

class zorContext {
public:
  zorContext() {}
  virtual ~zorContext() {}
  virtual zorThread *getThread() { return nullptr; }
  virtual void *getWorkArea() { return nullptr; }
  virtual zorInstance *getInstance() { return nullptr; }
  virtual zorInstance *getOwnerInstance() { return nullptr; }
  virtual zorThread *getRunThread() { return nullptr; }
  virtual zorAllocCtx *getContextHeap() { return nullptr; }
  // The owner's lock: every operation on the pending error runs under it.
  virtual void lock() {}
  virtual void unlock() {}
  virtual zorStatus setCodeOffset(uint16_t offset) { return -1; }
  virtual zorStatus getCodeOffset(uint16_t *offset) { return -1; }
  virtual zorStatus getMe(void **object) { return -1; }
  virtual zorStatus getModule(zorModuleHandle *module) { return -1; }
  virtual zorStatus getObjectType(zorDataType *type) { return -1; }
  virtual zorStatus getObjectClassValue(uint32_t *value) { return -1; }
  // Hands a pending error on to the owner (instance last error, thread
  // run-time error, compile error).
  virtual void postError() {}
  // Called after an error record was stored.
  virtual void onErrorStored() {}

  // Pending-error operations.
  zorStatus setErrorNumber(uint16_t number, bool clearText);
  zorStatus setErrorText(const char *text);
  zorStatus storeErrorRecord(const zorErrorRecord &record);
  uint16_t getError(bool clear);
  void clearError();

  uint16_t errorNumber = 0;
  char errorText[ZOR_CTX_TEXT_SIZE] = {};
  int16_t priority = ZOR_CTX_PRIORITY_LOWEST;
  uint8_t readOnly = 0;
  uint32_t extra = 0;
};

class zorErrorSink {
public:
  zorErrorSink() {}
  virtual ~zorErrorSink() {}
  virtual zorInstance *getInstance() { return nullptr; }
  virtual void onError(int16_t number, uint32_t detail) {}
  virtual void onErrorText(int16_t number, const char *text) {}

  void raiseError(int16_t number, uint32_t detail);
  void raiseErrorf(int16_t number, ...);
  void raiseErrorV(int16_t number, va_list args);
  void raiseErrorText(int16_t number, const char *text);
  void raiseErrorfOnce(int16_t number, ...);
  void clearReported() { reported = 0; }

  uint8_t reported = 0;
};

// True for compiler warnings: they are reported without counting as errors.
inline bool zorIsWarning(int number) { return number >= -9999 && number <= -9000; }
