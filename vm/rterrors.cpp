// Run-time errors: dispatch of a raised error to an ON ERROR handler through
// the frames (or to the host), RESUME in its three forms with the
// instruction-by-instruction skip of RESUME NEXT, and the instructions
// ON_ERROR, RESUME, RESUME_NEXT, CLEAR_ERROR, ERROR and ASSERT.
#include "execute.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "print.h"
#include "threaderr.h"
#include "zor_thread.h"

namespace {

constexpr zorStatus kCodeLost = -1085;  // a procedure's code cannot be fetched again

bool hasHandler(const zorFrame *f) {
  uint16_t w = f->onErrorTarget;
  if (w == ZOR_HANDLER_RESUME_NEXT) return true;
  // Words from 0x7FF9 up are kept as they are; only 0x7FFE means anything.
  return w < ZOR_ON_ERROR_SPECIAL_MIN;
}

void flushOutput(zorThread *t, uint8_t *fp) {
  zorFrame *f = zorFrameAt(fp);
  if (!f->outputRecord) return;
  zorPrintBuffer *rec = reinterpret_cast<zorPrintBuffer *>((uintptr_t)f->outputRecord);
  f->outputRecord = 0;
  flushOutputStatement(t->getContext(), rec);
}

// The frame an error instruction works on; compiled code always has one.
zorFrame *currentFrame(zorExec &x) {
  if (!x.thread->callDepth) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  return zorFrameAt(x.fp);
}

void clearErrorNumber(zorThread *t) {
  t->lastError.number = 0;
  t->lastError.line = 0;
}

void opOnError(zorExec &x) {
  uint16_t w = rdW(x);
  zorFrame *f = currentFrame(x);
  clearErrorNumber(x.thread);
  if (w >= ZOR_ON_ERROR_SPECIAL_MIN && w <= ZOR_NO_HANDLER)
    f->onErrorTarget = w;
  else
    f->onErrorTarget = (uint16_t)(x.ip + (int16_t)w - x.thread->codeBase);
}

void opResume(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t w = rdW(x);
  zorFrame *f = currentFrame(x);
  if (!f->inHandler) zorRaise(t, ZOR_ERR_RESUME_WITHOUT_ERROR);
  if (w == ZOR_RESUME_FAILED_STATEMENT)
    x.ip = t->codeBase + t->lastError.statementOffset;
  else
    x.ip += (int16_t)w;
  clearErrorNumber(t);
  f->inHandler = 0;
}

void opResumeNext(zorExec &x) {
  zorThread *t = x.thread;
  zorFrame *f = currentFrame(x);
  if (!f->inHandler) zorRaise(t, ZOR_ERR_RESUME_WITHOUT_ERROR);
  x.ip = t->codeBase + t->lastError.statementOffset;
  clearErrorNumber(t);
  f->inHandler = 0;
  if (t->lastError.atBoundary) return;
  if (t->resumeNext() == ZOR_ERR_RESUME_NEXT_PAST_END) {
    x.done = 1;
    x.status = 0;
  }
}

void opClearError(zorExec &x) {
  zorFrame *f = currentFrame(x);
  if (!f->inHandler) return;
  clearErrorNumber(x.thread);
  f->inHandler = 0;
}

void opError(zorExec &x) {
  int16_t n = popInt(x);
  zorRaise(x.thread, n <= 0 ? ZOR_ERR_ILLEGAL_CALL : n);
}

void opAssert(zorExec &x) {
  if (!popInt(x)) zorRaise(x.thread, ZOR_ERR_ASSERTION);
}

}  // namespace

uint8_t *zorThread::findHandlerFrame() {
  uint8_t *f = *fpRef;
  for (uint16_t i = 0; i < callDepth && f; ++i) {
    zorFrame *h = zorFrameAt(f);
    if (h->onErrorTarget == ZOR_HANDLER_RESUME_NEXT) return f;
    if (hasHandler(h) && !h->inHandler) return f;
    f = reinterpret_cast<uint8_t *>((uintptr_t)h->callerFrame);
  }
  return nullptr;
}

zorStatus zorThread::resumeNext() {
  uint8_t *&ipr = *ipRef;
  uint16_t size = zorCurrentCodeSize(this);
  size_t pos = (size_t)(ipr - codeBase);
  unsigned len = pos < size ? zorInstructionLength(codeBase, size, pos) : 0;
  pos = len ? pos + len : size;
  for (;;) {
    if (pos >= size) return popFrame(1) ? 0 : ZOR_ERR_RESUME_NEXT_PAST_END;
    uint16_t op = zorReadU16(codeBase + pos);
    if (op == ZOR_OP_STATEMENT_B || op == ZOR_OP_STATEMENT_W || op == ZOR_OP_BREAKPT_B ||
        op == ZOR_OP_BREAKPT_W) {
      ipr = codeBase + pos;
      return 0;
    }
    len = zorInstructionLength(codeBase, size, pos);
    pos = len ? pos + len : size;  // damaged code: as if the procedure ended
  }
}

zorStatus zorThread::dispatchRunError(int16_t number) {
  zorSetInInterpreter(true);
  bool atBoundary = (execFlags & ZOR_EXEC_POSTED_CHECK) != 0;
  execFlags &= (uint16_t)~ZOR_EXEC_POSTED_CHECK;
  // A lock list built for a call that the error abandoned must not be
  // adopted by the next ENTER.
  if (pendingLockList) {
    ZorFreeMem(pendingLockList);
    pendingLockList = nullptr;
  }
  bool suspension = number == ZOR_ERR_SUSPEND_REQUEST;
  int16_t event = suspension ? ZOR_ERR_SUSPENDED : number;
  uint16_t stateToSet = suspension ? 3 : 2;

  if (!callDepth) {
    // No frame to resume in: the error ends the run.
    if (!suspension) {
      lastError.module = module;
      lastError.procIndex = procIndex;
      lastError.line = (uint16_t)(relativeLine + procFirstLine);
      lastError.number = (uint16_t)number;
      lastError.statementOffset = statementOffset;
      lastError.atBoundary = atBoundary;
    }
    int16_t answer = reportErrors ? notifyHost(event) : event;
    runState = stateToSet;
    return answer ? answer : event;
  }

  zorSavePosition(this, *fpRef);
  zorThreadErrorRecord kept = lastError;
  if (callOutNesting) zorEndCallOut(this);

  uint8_t *handler = nullptr;
  if (reportErrors && number >= 0) {
    handler = findHandlerFrame();
    if (handler) {
      if (zorReloadCurrentCode(this)) return kCodeLost;
      while (*fpRef != handler)
        if (!popFrame(1)) return kCodeLost;  // cannot happen: the handler frame is below
    }
  }
  uint8_t *fp = *fpRef;
  zorFrame *f = zorFrameAt(fp);
  if (!suspension) {
    lastError.module = module;
    lastError.procIndex = procIndex;
    lastError.line = (uint16_t)(relativeLine + procFirstLine);
    lastError.number = (uint16_t)number;
    lastError.statementOffset = f->statementOffset;
    lastError.atBoundary = atBoundary;
  }
  *spRef = reinterpret_cast<uint8_t *>((uintptr_t)f->localsTop);
  *ipRef = codeBase + f->statementOffset;
  instance->yieldCountdown = (uint16_t)yieldCountdown;

  if (handler) {
    flushOutput(this, fp);
    if (f->onErrorTarget == ZOR_HANDLER_RESUME_NEXT) return atBoundary ? 0 : resumeNext();
    f->inHandler = 1;
    *ipRef = codeBase + f->onErrorTarget;
    yieldCountdown = instance->yieldCountdown;
    return 0;
  }
  if (!reportErrors) {
    runState = stateToSet;
    return event;
  }
  int16_t answer = notifyHost(event);
  if (answer) {
    runState = answer == ZOR_ERR_STOPPED ? 3 : stateToSet;
    return answer;
  }
  // The host chose to go on: the failed statement is skipped.
  if (zorReloadCurrentCode(this)) return kCodeLost;
  yieldCountdown = instance->yieldCountdown;
  if (f->inHandler) lastError = kept;
  if (suspension) suspendState &= (uint16_t)~ZOR_SUSPEND_REQUESTED;
  flushOutput(this, fp);
  return atBoundary ? 0 : resumeNext();
}

void zorRegisterErrorOps(zorOpHandler *t) {
  t[ZOR_OP_ON_ERROR] = opOnError;
  t[ZOR_OP_RESUME] = opResume;
  t[ZOR_OP_RESUME_NEXT] = opResumeNext;
  t[ZOR_OP_CLEAR_ERROR] = opClearError;
  t[ZOR_OP_ERROR] = opError;
  t[ZOR_OP_ASSERT] = opAssert;
}
