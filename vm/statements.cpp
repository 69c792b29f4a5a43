// Statements and breakpoints (the boundary work: temporaries, the thread
// lock, posted errors, suspension requests and the yield schedule), STOP,
// HALT, NOP, the jumps, and the host notification with its answers.
#include <windows.h>
#include "execute.h"
#include "callbacks.h"
#include "errors.h"
#include "instance.h"
#include "threaderr.h"
#include "zor_instance.h"
#include "zor_thread.h"

namespace {

// Steps 1 to 4 of a statement or breakpoint instruction.
void boundary(zorExec &x, uint8_t *at) {
  zorThread *t = x.thread;
  t->statementOffset = (uint16_t)(at - t->codeBase);
  if (t->hasStatementTemps()) t->freeStatementTemps();
  // Another operating-system thread waiting for this engine thread gets in.
  if (!zorLockUncontended(x, t)) {
    t->threadLock.leave();
    t->threadLock.enter();
  }
  // Errors are posted and suspensions asked for under the thread lock, which
  // this OS thread holds from here on: with neither there is nothing to do.
  if (!t->errorNumber && !(t->suspendState & ZOR_SUSPEND_REQUESTED)) return;
  t->execFlags |= ZOR_EXEC_POSTED_CHECK;
  t->postError();
  // A suspension asked for while p-code runs is taken here, so that a loop
  // without call-outs can be suspended too. The resume runs this statement.
  if (t->suspendState & ZOR_SUSPEND_REQUESTED) zorRaise(t, ZOR_ERR_SUSPEND_REQUEST);
  t->execFlags &= (uint16_t)~ZOR_EXEC_POSTED_CHECK;
}

void statement(zorExec &x, uint8_t *at) {
  zorThread *t = x.thread;
  boundary(x, at);
  if (--t->yieldCountdown != 0) return;
  zorInstance *inst = t->instance;
  switch (inst->yieldMode) {
  case ZOR_YIELD_MODE_NONE:
    t->yieldCountdown = ZOR_YIELD_NEVER_COUNT;
    return;
  case ZOR_YIELD_MODE_COUNT: {
    int16_t interval = (int16_t)inst->yieldInterval;
    t->yieldCountdown = interval == 1 ? 1u : (uint32_t)(interval < 0 ? -(int32_t)interval : 1);
    if (!t->resuming) t->notifyHostAndRaise(0);
    t->resuming = 0;
    return;
  }
  default: {
    t->yieldCountdown = 1;
    if ((int32_t)(inst->yieldDeadline - GetTickCount()) > 0) return;
    if (!t->resuming) t->notifyHostAndRaise(0);
    inst->yieldDeadline = GetTickCount() + (uint32_t)(int16_t)inst->yieldInterval;
    t->resuming = 0;
    return;
  }
  }
}
void opStatementB(zorExec &x) {
  uint8_t *at = x.ip - 2;
  x.ip += 1;
  statement(x, at);
}
void opStatementW(zorExec &x) {
  uint8_t *at = x.ip - 2;
  x.ip += 2;
  statement(x, at);
}

void breakpoint(zorExec &x, uint8_t *at) {
  zorThread *t = x.thread;
  boundary(x, at);
  if (!t->resuming) t->notifyHostAndRaise(ZOR_ERR_BREAKPOINT);
  t->resuming = 0;
}
void opBreakptB(zorExec &x) {
  uint8_t *at = x.ip - 2;
  x.ip += 1;
  breakpoint(x, at);
}
void opBreakptW(zorExec &x) {
  uint8_t *at = x.ip - 2;
  x.ip += 2;
  breakpoint(x, at);
}

void opStop(zorExec &x) { x.thread->notifyHostAndRaise(ZOR_ERR_SUSPENDED); }

void opHalt(zorExec &x) {
  zorThread *t = x.thread;
  if (t->callDepth) zorFrameAt(x.fp)->statementOffset = t->statementOffset;
  x.done = 1;
  x.status = ZOR_ERR_HALT;
}

void opNop(zorExec &) {}

void opJumpB(zorExec &x) {
  uint8_t d = rdB(x);
  x.ip += d;
}
void opJumpW(zorExec &x) {
  int16_t d = rdS(x);
  x.ip += d;
}
void opJumpIfTrueB(zorExec &x) {
  uint8_t d = rdB(x);
  if (popInt(x)) x.ip += d;
}
void opJumpIfTrueW(zorExec &x) {
  int16_t d = rdS(x);
  if (popInt(x)) x.ip += d;
}
void opJumpIfFalseB(zorExec &x) {
  uint8_t d = rdB(x);
  if (!popInt(x)) x.ip += d;
}
void opJumpIfFalseW(zorExec &x) {
  int16_t d = rdS(x);
  if (!popInt(x)) x.ip += d;
}

void opOnGoto(zorExec &x) {
  uint16_t L = rdW(x);
  uint8_t *table = x.ip;
  int16_t n = popInt(x);
  if (n < 0 || n > 255) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  unsigned entries = zorOnGotoEntries(L);
  uint8_t *after = table + (L >= 2 ? L - 2 : 0);
  if (n == 0 || (unsigned)n > entries) {
    x.ip = after;
    return;
  }
  uint8_t *entry = table + 2u * (n - 1);
  x.ip = entry + 2 + zorReadS16(entry);
}

}  // namespace

// ---- host notification ---------------------------------------------------------------

int16_t zorThread::notifyHost(int16_t code) {
  if (stopRequest & 1) {
    runState = 3;
    return ZOR_ERR_STOPPED;
  }
  if (code == -2534) return code;  // a dialog ended by DLGEND
  // While the thread runs a user dialog's dialog function, periodic yields
  // reach the host only in count mode or when the host asked for them.
  bool inDialog = dialogServed != nullptr;
  if (code == 0 && inDialog && instance->yieldMode != ZOR_YIELD_MODE_COUNT &&
      !(instance->flags & ZOR_IF_YIELD_IN_DIALOG))
    return 0;
  HWND focus = nullptr;
  bool ownerEnabled = false;
  if (inDialog) {
    focus = GetFocus();
    if (parentWnd && !IsWindowEnabled(parentWnd)) {
      EnableWindow(parentWnd, TRUE);
      ownerEnabled = true;
    }
  }
  int16_t answer = code;
  if (instance->yieldCallback) {
    if (callDepth) zorFrameAt(*fpRef)->statementOffset = statementOffset;
    relativeLine = zorStatementLine(codeBase, statementOffset);
    instance->yieldCountdown = (uint16_t)yieldCountdown;
    zorSetInInterpreter(false);
    zorUseHostFpu(this);
    answer = zorCallYield(instance, code, getContext());
    zorUseExecFpu();
    zorSetInInterpreter(true);
    zorMakeCurrent(this);
    yieldCountdown = instance->yieldCountdown;
  }
  if (answer == ZOR_ERR_SUSPENDED && code != ZOR_ERR_SUSPENDED) answer = ZOR_ERR_SUSPEND_REQUEST;
  if (inDialog) {
    HWND dialog = static_cast<HWND>(servedDialogWindow());
    if (dialog) EnableWindow(dialog, TRUE);
    if (focus) SetFocus(focus);
    if (dialog) EnableWindow(dialog, FALSE);
    if (ownerEnabled) EnableWindow(parentWnd, FALSE);
  }
  return answer;
}

void zorThread::notifyHostAndRaise(int16_t code) {
  int16_t answer = notifyHost(code);
  if (answer) zorRaise(this, answer);
  if (zorStatus st = zorReloadCurrentCode(this)) zorRaise(this, (int16_t)st);
}

void zorRegisterStatementOps(zorOpHandler *t) {
  t[ZOR_OP_STATEMENT_B] = opStatementB;
  t[ZOR_OP_STATEMENT_W] = opStatementW;
  t[ZOR_OP_BREAKPT_B] = opBreakptB;
  t[ZOR_OP_BREAKPT_W] = opBreakptW;
  t[ZOR_OP_STOP] = opStop;
  t[ZOR_OP_HALT] = opHalt;
  t[ZOR_OP_NOP] = opNop;
  t[ZOR_OP_JUMP_B] = opJumpB;
  t[ZOR_OP_JUMP_W] = opJumpW;
  t[ZOR_OP_JUMPIF_TRUE_B] = opJumpIfTrueB;
  t[ZOR_OP_JUMPIF_TRUE_W] = opJumpIfTrueW;
  t[ZOR_OP_JUMPIF_FALSE_B] = opJumpIfFalseB;
  t[ZOR_OP_JUMPIF_FALSE_W] = opJumpIfFalseW;
  t[ZOR_OP_ON_GOTO] = opOnGoto;
}
