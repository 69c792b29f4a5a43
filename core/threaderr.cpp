#include "threaderr.h"
#include <math.h>
#include <string.h>
#include "errors.h"
#include "instance.h"
#include "lock.h"
#include "process.h"
#include "opcodes.h"
#include "sehframe.h"
#include "thread.h"
#include "zor_thread.h"

namespace {

thread_local zorOsThreadState tlsState;

zorFloatErrorHandler gFloatHandler = nullptr;

// Floating-point signal sub-codes of the run time.
constexpr int kFpeZeroDivide = 0x83;
constexpr int kFpeUnderflow = 0x85;

}  // namespace

// Whether a frame of the interpreter (vm/sehframe.h) is registered on this
// OS thread: only then would a raised error be caught.
static bool handlerRegistered() { return zorSehInnermost() != nullptr; }

zorOsThreadState &zorOsThread() { return tlsState; }

void zorMakeCurrent(zorThread *thread) {
  tlsState.thread = thread;
  zorCurrentThread = thread;
  if (thread) zorCurrentInstance = thread->instance;
}

void zorForgetCurrent(zorThread *thread) {
  if (tlsState.thread == thread) {
    tlsState.thread = nullptr;
    tlsState.inInterpreter = 0;
  }
  if (zorCurrentThread == thread) zorCurrentThread = nullptr;
}

void zorSetInInterpreter(bool on) { tlsState.inInterpreter = on ? 1 : 0; }
bool zorInInterpreter() { return tlsState.inInterpreter != 0; }

// An error can unwind only on the OS thread that runs the engine thread in
// its run step, and only into a registered handler of the interpreter.
bool zorCanRaise(zorThread *thread) {
  return thread && thread->state == ZOR_THREAD_RUNNING &&
         thread->runningOsThread == GetCurrentThreadId() && handlerRegistered();
}

void setFloatErrorHandler(zorFloatErrorHandler handler) { gFloatHandler = handler; }

int16_t zorFloatSubCodeError(int subCode) {
  if (subCode == kFpeZeroDivide) return ZOR_ERR_DIVISION_BY_ZERO;
  if (subCode == kFpeUnderflow) return ZOR_ERR_FP_UNDERFLOW;
  return ZOR_ERR_OVERFLOW;
}

double roundHalfEven(double value) {
  double f = floor(value);
  double diff = value - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1.0;
  return fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// ---- raising -------------------------------------------------------------------------

void zorThread::throwError(int16_t number, const char *text, uint32_t flags) {
  size_t n = text ? strnlen(text, ZOR_THREAD_ERROR_TEXT - 1) : 0;
  if (n) memcpy(lastError.text, text, n);
  lastError.text[n] = 0;
  lastError.textPtr = lastError.text;
  if (!(flags & 1)) raised = 1;

  // Variable locks the interpreter holds for the current statement (taken
  // by the calling OS thread, in its record's lock set) go before the
  // unwind: a call out's set of argument locks, then the extra locks.
  // Only an unwinding error does so: a posted one is raised later, at the
  // call's end or the next statement, on the OS thread that holds them.
  bool unwinds = zorCanRaise(this);
  if (unwinds && state != ZOR_THREAD_SUSPENDED_NESTED) releaseStatementLocks();

  if (unwinds) {
    // The record must outlive the unwind; one per OS thread suffices, as an
    // OS thread raises one error at a time.
    static thread_local zorSehErrorRecord record;
    record = {number, n ? lastError.text : nullptr, flags};
    zorSehRaise(&record);
    return;  // reached only when nothing caught it
  }
  // No handler of the interpreter is on this OS thread (the engine thread
  // does not run here): keep the error pending in the thread's context, where
  // the interpreter raises it at its next check. An error of higher priority
  // already pending (a halt) is kept.
  zorErrorRecord rec = {(uint16_t)number, n ? lastError.text : nullptr, 0, 0};
  storeErrorRecord(rec);
}

void zorThread::suspendInCall() {
  if (zorThreadModules.releaseCode) zorThreadModules.releaseCode(this);
  // The line comes from the current statement's instruction (the frame's
  // copy of the statement offset is the interpreter's to store).
  if (codeBase) {
    const uint8_t *st = codeBase + statementOffset;
    uint16_t op = (uint16_t)(st[0] | st[1] << 8);
    if (op == ZOR_OP_STATEMENT_B || op == ZOR_OP_BREAKPT_B)
      relativeLine = st[2];
    else if (op == ZOR_OP_STATEMENT_W || op == ZOR_OP_BREAKPT_W)
      relativeLine = (uint16_t)(st[2] | st[3] << 8);
  }
  zorMakeCurrent(this);
  lastError.text[0] = 0;
  zorSetInInterpreter(false);
  if (instance) instance->yieldCountdown = (uint16_t)yieldCountdown;
  state = ZOR_THREAD_SUSPENDED_NESTED;
}

// ---- exports ----------------------------------------------------------------------------

ZOR_API(int16_t) ZorThreadError(zorThread *thread, uint16_t number) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  bool now = (thread->instance->flags & ZOR_IF_THREAD_ERROR_NOW) && zorCanRaise(thread);
  zorMakeCurrent(thread);
  thread->raised = 1;
  if (now) {
    thread->raiseError((int16_t)number, 0);  // does not return when caught
    return 0;
  }
  return thread->setErrorNumber(number, true);
}

ZOR_API(void *) ZorThreadAllocMem(zorThread *thread, uint16_t size) {
  if (!zorIsLiveThread(thread)) return nullptr;
  void *p = thread->instance->alloc(size);
  if (!p) ZorThreadError(thread, ZOR_ERR_OUT_OF_MEMORY);
  return p;
}

ZOR_API(int16_t) ZorGetThreadContext(zorThread *thread, zorContext **context) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  if (context) *context = thread->getContext();
  return 0;
}

void __cdecl ZorFloatSignalHandler(int, int subCode) {
  // A floating-point fault while no script runs on this OS thread is none of
  // the engine's business.
  if (!zorInInterpreter()) return;
  int16_t error = zorFloatSubCodeError(subCode);
  if (gFloatHandler) {
    gFloatHandler(error);
    return;
  }
  zorThread *t = zorOsThread().thread;
  if (zorIsLiveThread(t)) t->raiseError(error, 0);
}
