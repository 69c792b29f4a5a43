// Call-out instructions: builtins, external procedures (host procedures,
// class methods, DLL functions, virtual and IDispatch methods) and
// PUSH_CONTEXT. The arguments stay on the operand stack; the marshaller
// copies them into a native frame and leaves the result below them.
#include "dispatch_callout.h"
#include <stdio.h>
#include "builtins_table.h"
#include "errors.h"
#include "fileio.h"
#include "hostobj.h"
#include "heap.h"
#include "instance.h"
#include "lock.h"
#include "modformat.h"
#include "modio.h"
#include "modtable.h"
#include "nativecall.h"
#include "threaderr.h"
#include "zor_thread.h"

namespace {

// Kinds of external procedure (bits 0-2 of the record's flags).
enum : uint32_t {
  KIND_DLL = 0,
  KIND_HOST = 1,
  KIND_VIRTUAL = 2,
  KIND_NONE = 3,
  KIND_DISPATCH = 4,
};

// Operand-stack bytes of one argument type byte, as the marshaller counts
// them (used to check call descriptors before it reads them).
uint32_t stackBytesOf(uint8_t t) {
  switch (t) {
  case 0: return 0;
  case ZOR_ARG_VARIANT: return 16;
  case ZOR_ARG_DOUBLE: case ZOR_ARG_CURRENCY: return 8;
  default: return t < 0x80 ? (uint32_t)((t + 3u) & ~3u) : 4;
  }
}

// ---- the thread lock, left for the duration of the native call ----

// The interpreter may hold the thread lock more than once; all of it is
// given up so that other OS threads can inspect or suspend the thread.
uint32_t leaveThreadLock(zorThread *t) {
  uint32_t depth = 0;
  if (t->threadLock.ownedByCaller()) {
    depth = t->threadLock.depth;
    while (t->threadLock.ownedByCaller()) t->threadLock.leave();
  }
  return depth;
}
void retakeThreadLock(zorThread *t, uint32_t depth) {
  for (uint32_t i = 0; i < depth; ++i) t->threadLock.enter();
}

// ---- variable locks named by the pending lock list ----

// The locks of by-reference arguments, the global-variable lock and module
// locks the pending lock list names are held, in address order together
// with any the set already holds, for the whole call. They go into the
// running OS thread's lock set (where ZorLockParam finds them) on top of a
// saved state; an error raised during the call pops that state on its way
// out (zorThread::releaseStatementLocks), so nothing stays locked.
void takeCallLocks(zorThread *t) {
  zorLockSet *set = t->runLockSet();
  if (!set) return;
  if (zorStatus st = set->pushState()) zorRaise(t, (int16_t)st);
  t->lockStatePending = 1;
  if (void **list = t->pendingLockList) {
    for (uint32_t i = 0; i < ZOR_LOCK_LIST_BYTES / sizeof(void *); ++i) {
      if (!list[i]) continue;
      if (zorStatus st = set->add(static_cast<zorLock *>(list[i]))) zorRaise(t, (int16_t)st);
    }
  }
  set->acquireAll(GetCurrentThreadId());
}

// Releases the call's locks and restores the saved state. The pending list
// goes only once the call completed: a call its callee suspended runs again
// on resume and needs the same list.
void dropCallLocks(zorThread *t, bool completed) {
  if (t->lockStatePending) {
    if (zorLockSet *set = t->runLockSet()) {
      set->releaseAll();
      set->popState();
    }
    t->lockStatePending = 0;
  }
  if (completed && t->pendingLockList) {
    ZorFreeMem(t->pendingLockList);
    t->pendingLockList = nullptr;
  }
}

// ---- the call itself ----

// Runs the filled call block: locks, thread lock released around
// callNative. `bracket` opens the full call-out bracket (host code);
// builtins only clear the in-interpreter flag. Returns true when the
// callee suspended the thread (Execute must end; ip already moved back).
bool runCall(zorExec &x, zorNativeCall &call, bool bracket, uint32_t insnLength) {
  zorThread *t = x.thread;
  takeCallLocks(t);

  if (bracket) {
    zorSavePosition(t, x.fp);
    zorBeginCallOut(t);
  } else {
    zorSetInInterpreter(false);
  }
  uint32_t depth = leaveThreadLock(t);
  callNative(&call);
  retakeThreadLock(t, depth);

  bool suspended = call.outcome == ZOR_NATIVE_SUSPENDED;
  dropCallLocks(t, !suspended);

  if (suspended) {
    x.ip -= insnLength;
    if (!bracket) zorSavePosition(t, x.fp);
    t->suspendInCall();
    t->runState = 3;
    if (bracket) zorEndCallOut(t);
    zorSetInInterpreter(false);
    x.done = 1;
    x.status = ZOR_ERR_SUSPENDED;
    return true;
  }

  zorMakeCurrent(t);
  if (bracket) {
    zorEndCallOut(t);
    t->postError();
    x.sp -= call.argBytes;
  } else {
    x.sp -= call.argBytes;
    zorSetInInterpreter(true);
    t->postError();
  }
  return false;
}

void fillCommon(zorExec &x, zorNativeCall &call) {
  zorThread *t = x.thread;
  call.instance = t->instance;
  call.sp = x.sp;
  call.thread = t;
  call.context = t->getContext();
}

// ---- builtins ----

void callBuiltin(zorExec &x, uint32_t index, uint32_t insnLength) {
  const zorBuiltin *b = nullptr;
  int16_t st = zorBuiltinForCall(index, &b);
  if (st) {
    if (st == ZOR_BUILTIN_NO_HANDLER) {
      char text[96];
      snprintf(text, sizeof text, "Builtin %s is not available in this engine", zorBuiltinName(index));
      zorRaise(x.thread, st, text);
    }
    zorRaise(x.thread, st);
  }
  if ((uint32_t)(x.sp - x.thread->stackBase) < b->argBytes) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  zorNativeCall call;
  fillCommon(x, call);
  call.argBytes = b->argBytes;
  call.entry = reinterpret_cast<void *>(b->handler);
  call.resultType = b->resultType;
  call.callConv = ZOR_CONV_BUILTIN;
  call.argTypes = b->argTypes;
  runCall(x, call, false, insnLength);
}

void opBuiltinB(zorExec &x) { callBuiltin(x, rdB(x), 3); }
void opBuiltinW(zorExec &x) { callBuiltin(x, rdW(x), 4); }

void opPushContext(zorExec &x) { pushPtr(x, x.thread->getContext()); }

// ---- external procedures ----

const uint8_t *callRecord(const zorModule *m, uint16_t index) {
  return m->callTable + zorTableHead::SIZE + (uint32_t)index * zorCallDef::SIZE;
}

// The record of external procedure `index` of the running module.
zorCallDef callDefAt(zorExec &x, uint16_t index) {
  zorModule *m = x.thread->moduleRecord;
  if (!m || !m->callTable || index >= m->facts.callCount) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  zorCallDef d;
  const uint8_t *p = callRecord(m, index);
  d.dispatchId = zorReadU32(p);
  d.resultType = zorReadU16(p + 4);
  d.slot = zorReadU16(p + 6);
  d.callConv = zorReadU32(p + 8);
  d.invokeFlags = zorReadU32(p + 12);
  d.flags = zorReadU32(p + 16);
  d.interfaceType = zorReadU32(p + 20);
  return d;
}

void callExternal(zorExec &x, uint16_t index, uint16_t argBytes, const uint8_t *argTypes,
                  bool noResult, uint32_t insnLength) {
  zorThread *t = x.thread;
  zorModule *m = t->moduleRecord;
  zorCallDef def = callDefAt(x, index);
  const zorCallDef *defPtr = reinterpret_cast<const zorCallDef *>(callRecord(m, index));
  if ((uint32_t)(x.sp - t->stackBase) < argBytes) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);

  zorNativeCall call;
  fillCommon(x, call);
  call.argBytes = argBytes;
  call.argTypes = argTypes;
  call.callFlags = (uint8_t)def.flags;
  call.callForm = noResult ? ZOR_CALLFORM_NO_RESULT : 0;
  call.callDef = defPtr;

  switch (def.flags & 7) {
  case KIND_DLL: {
    call.entry = zorModuleDllAddress(m, def.slot);
    break;
  }
  case KIND_HOST: {
    zorExtProcTable *tab = m->extProcs;
    if (!tab || def.slot >= tab->count || !tab->procs[def.slot]) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
    call.entry = procDescriptorAddress(t->instance, tab->procs[def.slot], nullptr);
    break;
  }
  case KIND_VIRTUAL: {
    // The object stays on the stack as the first argument (on top).
    if (argBytes < 4) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
    void **object = reinterpret_cast<void **>((uintptr_t)top32(x));
    if (!object) zorRaise(t, ZOR_ERR_OBJECT_NOT_SET);
    void **vtable = static_cast<void **>(*object);
    call.entry = vtable[def.slot];
    break;
  }
  case KIND_DISPATCH:
    if (!m->constData) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
    call.argDescrs = m->constData + def.slot;
    break;
  default:
    // Builtins are called through BUILTIN_B/W; a record of this kind has no
    // entry point of its own.
    zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
  }
  if (def.flags & ZOR_CALLF_RESULT_OBJECT) {
    uint16_t cls = 0;
    if (m->classRemap) cls = remapClassId(m->classRemap, def.resultType);
    call.resultType = 0x2008u | ((uint32_t)cls << 16);
  } else {
    call.resultType = def.resultType;
  }
  uint32_t conv = def.callConv;
  call.callConv = conv < ZOR_CALLCONV_COUNT && t->instance ? t->instance->callConvMap[conv] : conv;
  if (!call.entry && (def.flags & 7) != KIND_DISPATCH) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
  runCall(x, call, true, insnLength);
}

// OP_CALL / CALL_FS: word operand = constant-pool offset of the descriptor
// {16-bit index, 8-bit argument byte count, type bytes}.
void callByDescriptor(zorExec &x, bool noResult) {
  uint16_t off = rdW(x);
  zorModule *m = x.thread->moduleRecord;
  if (!m || !m->constData || (uint32_t)off + 3 > m->header.constSize) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  const uint8_t *d = m->constData + off;
  uint16_t index = zorReadU16(d);
  uint8_t argBytes = d[2];
  // The marshaller reads type bytes until they account for the argument
  // bytes: they must lie inside the pool and add up exactly.
  uint32_t left = argBytes, at = (uint32_t)off + 3;
  while (left) {
    uint32_t size = at < m->header.constSize ? stackBytesOf(m->constData[at]) : 0;
    if (!size || size > left) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
    left -= size;
    ++at;
  }
  callExternal(x, index, argBytes, d + 3, noResult, 4);
}
void opCall(zorExec &x) { callByDescriptor(x, false); }
void opCallFs(zorExec &x) { callByDescriptor(x, true); }
void opCallNoArgs(zorExec &x) { callExternal(x, rdW(x), 0, nullptr, false, 4); }
void opCallNoArgsFs(zorExec &x) { callExternal(x, rdW(x), 0, nullptr, true, 4); }

// ---- record I/O (GET and PUT) ----
// These run inside p-code with the thread lock held; the operations raise
// their errors through the thread's error sink. Stack, bottom first: file
// number, then the operands.

zorContext *ctxOf(zorExec &x) { return x.thread->getContext(); }

void opPutBytes(zorExec &x) {
  uint32_t count = (uint16_t)pop32(x);
  void *address = popPtr(x);
  int16_t file = popInt(x);
  putRecordBytes(ctxOf(x), count, address, file, 1);
}
void opGetBytes(zorExec &x) {
  uint32_t count = (uint16_t)pop32(x);
  void *address = popPtr(x);
  int16_t file = popInt(x);
  getRecordBytes(ctxOf(x), count, address, file, 1);
}
void opPutString(zorExec &x) {
  uint16_t flags = (uint16_t)pop32(x);
  auto *d = reinterpret_cast<zorStringDescr *>(popPtr(x));
  int16_t file = popInt(x);
  putStringItem(ctxOf(x), flags, d, file);
}
void opGetString(zorExec &x) {
  uint16_t flags = (uint16_t)pop32(x);
  auto *d = reinterpret_cast<zorStringDescr *>(popPtr(x));
  int16_t file = popInt(x);
  getStringItem(ctxOf(x), flags, d, file, 1);
}
void opPutVariant(zorExec &x) {
  auto *v = reinterpret_cast<zorVariant *>(popPtr(x));
  int16_t file = popInt(x);
  putVariantItem(ctxOf(x), v, file);
}
void opGetVariant(zorExec &x) {
  auto *v = reinterpret_cast<zorVariant *>(popPtr(x));
  int16_t file = popInt(x);
  getVariantItem(ctxOf(x), v, file);
}
// ---- host data-type values that live only for the statement ----

// The value whose address is on top (which stays) is released at the end of
// the statement by its type's handler, entry p of the DLL-entry table.
void trashAdt(zorExec &x, uint16_t p) {
  auto *address = reinterpret_cast<const uint8_t *>((uintptr_t)top32(x));
  if (!address) return;
  uint32_t value = zorReadU32(address);
  if (value) x.thread->addStatementTemp(value, p, ZOR_TEMP_ADT);
}
void opTrashAdtB(zorExec &x) { trashAdt(x, rdB(x)); }
void opTrashAdtW(zorExec &x) { trashAdt(x, rdW(x)); }

void opPutTerm(zorExec &x) { endRecordPut(ctxOf(x), popInt(x)); }
void opGetTerm(zorExec &x) { beginRecordIO(ctxOf(x), popInt(x)); }

}  // namespace

void zorRegisterCalloutOps(zorOpHandler *t) {
  t[ZOR_OP_BUILTIN_B] = opBuiltinB;
  t[ZOR_OP_BUILTIN_W] = opBuiltinW;
  t[ZOR_OP_PUSH_CONTEXT] = opPushContext;
  t[ZOR_OP_OP_CALL] = opCall;
  t[ZOR_OP_CALL_FS] = opCallFs;
  t[ZOR_OP_OP_CALL_NOARGS] = opCallNoArgs;
  t[ZOR_OP_CALL_NOARGS_FS] = opCallNoArgsFs;
  t[ZOR_OP_OP_PUT_BYTES] = opPutBytes;
  t[ZOR_OP_OP_PUT_STRING] = opPutString;
  t[ZOR_OP_OP_PUT_VARIANT] = opPutVariant;
  t[ZOR_OP_OP_PUT_TERM] = opPutTerm;
  t[ZOR_OP_OP_GET_BYTES] = opGetBytes;
  t[ZOR_OP_OP_GET_STRING] = opGetString;
  t[ZOR_OP_OP_GET_VARIANT] = opGetVariant;
  t[ZOR_OP_OP_GET_TERM] = opGetTerm;
  t[ZOR_OP_OP_TRASH_ADT_B] = opTrashAdtB;
  t[ZOR_OP_OP_TRASH_ADT_W] = opTrashAdtW;
}
