// The root interface of engine objects. Instances, engine threads, the
// compile object and the process-wide objects answer these queries so that
// code holding any engine object can find its thread, instance, heap,
// compiler and error sink without knowing the object's class.
//
// The slot order is fixed: 0 destructor, 1 getThread, 2 getWorkArea,
// 3 getInstance, 4 getOwnerInstance, 5 getRunThread, 6 getContextHeap,
// 7 lock, 8 unlock, 9 getHeap, 10 getCompiler, 11 getExecThread,
// 12 getCurrentInstance, 13 getErrorSink. Derived classes append their own
// slots after these (object longs at 14-18).
#pragma once
#include "zor_types.h"

class zorAllocCtx;
class zorErrorSink;
class zorParser;

class zorObject {
public:
  virtual ~zorObject() {}
  virtual zorThread *getThread() { return nullptr; }
  // Scratch area a builtin may use while it runs (the thread's work area).
  virtual void *getWorkArea() { return nullptr; }
  virtual zorInstance *getInstance() { return nullptr; }
  virtual zorInstance *getOwnerInstance() { return nullptr; }
  // The engine thread whose error sink raises run-time errors.
  virtual zorThread *getRunThread() { return nullptr; }
  virtual zorAllocCtx *getContextHeap() { return nullptr; }
  virtual void lock() {}
  virtual void unlock() {}
  virtual zorAllocCtx *getHeap() { return nullptr; }
  virtual zorParser *getCompiler() { return nullptr; }
  virtual zorThread *getExecThread() { return nullptr; }
  virtual zorInstance *getCurrentInstance() { return nullptr; }
  virtual zorErrorSink *getErrorSink() { return nullptr; }
};
