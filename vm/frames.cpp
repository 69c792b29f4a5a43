// Frames, calls and returns: ENTER and LEAVE, calls inside a module, across
// modules and to class-module methods, the link check of imports, the
// implicit run of another module's MAIN, frame removal and the statement
// temporaries every frame carries.
#include <windows.h>
#include <oleauto.h>
#include "execute.h"
#include "bstr.h"
#include "heap.h"
#include "errors.h"
#include "hostobj.h"
#include "instance.h"
#include "loader.h"
#include "modio.h"
#include "modtable.h"
#include "nativecall.h"
#include "print.h"
#include "threaderr.h"
#include "typeddata.h"
#include "variant.h"
#include "zor_module.h"
#include "zor_string.h"

// A node of the saved command descriptors (RUN_IMPLICIT).
struct zorCommandNode {
  zorStringDescr descr;
  uint8_t *fp;  // the frame that saved it
  zorCommandNode *next;
};
static_assert(sizeof(zorCommandNode) == 16, "command node is 16 bytes");

// Statement temporaries that did not fit the frame's list (the compiler
// sizes the list; a value is never dropped because it was short).
struct zorTempOverflow {
  uint8_t *fp;
  zorStatementTemp temp;
  zorTempOverflow *next;
};

namespace {

// The code of procedure p of m. Once loaded it stays in the module's code
// heap while the module is in use, so it is taken as it is without the
// module-table lock; the first use loads it under the lock.
zorStatus procCode(zorInstance *inst, zorModule *m, uint16_t p, const uint8_t **code) {
  if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
  if (m->codeHeap && m->code && p < m->procCount) {
    if (const uint8_t *c = __atomic_load_n(&m->code[p].code, __ATOMIC_ACQUIRE)) {
      *code = c;
      return 0;
    }
  }
  return loadProcCode(inst, m, p, code);
}

// True when a pass over a frame's locals would do nothing: no variable of
// the layout takes part in the operation, and no error is pending in the
// thread's context for the pass to collect and clear.
bool idleWalk(zorThread *t, const zorTypeLayout &layout, uint16_t operation) {
  bool noField = !layout.fields || (layout.flags & operation) != operation;
  return noField && !t->errorNumber && t->priority == ZOR_CTX_PRIORITY_LOWEST;
}

// The loaded procedure table's entry of procedure `index`, or null. Calls
// and returns read the two fields they need straight from it instead of
// decoding the whole record.
static_assert(zorProcEntry::SIZE == 28, "procedure entry layout");
constexpr size_t kProcLocalsAt = 8;      // address of the local-variable table once loaded
constexpr size_t kProcFirstLineAt = 18;  // first line
inline const uint8_t *procRecord(const zorModule *m, uint16_t index) {
  if (!m || index >= m->procCount || !m->procTable) return nullptr;
  return m->procTable + 4 + (size_t)index * zorProcEntry::SIZE;
}
inline const uint8_t *procLocals(const zorModule *m, uint16_t index) {
  const uint8_t *e = procRecord(m, index);
  if (!e) return nullptr;
  uintptr_t v;
  memcpy(&v, e + kProcLocalsAt, sizeof v);
  return reinterpret_cast<const uint8_t *>(v);
}

void setProcedure(zorThread *t, zorModule *m, uint16_t index) {
  t->procIndex = index;
  const uint8_t *e = procRecord(m, index);
  t->procFirstLine = e ? zorReadU16(e + kProcFirstLineAt) : 0;
}

// A host data-type value goes to its type's handler (entry `param` of the
// module's DLL-entry table) with the release operation of a statement
// temporary, called as the typed-data pass calls it: (operation word,
// address of the value, type word).
constexpr uint32_t kAdtReleaseTemp = 0x404;
void releaseAdtTemp(zorThread *t, const zorStatementTemp &e) {
  void *handler = t->moduleRecord ? zorModuleDllAddress(t->moduleRecord, e.param) : nullptr;
  if (!handler || !e.value) return;
  uint32_t value = e.value;
  uint32_t args[3] = {kAdtReleaseTemp, (uint32_t)(uintptr_t)&value, 0};
  zorNativeRegs regs = {};
  zorBeginCallOut(t);
  try {
    zorNativeInvoke(args, sizeof args, handler, 0, &regs);
  } catch (...) {
    // A handler's own exception must not cross into the interpreter.
  }
  zorEndCallOut(t);
}

void disposeTemp(zorThread *t, const zorStatementTemp &e) {
  zorContext *ctx = t->getContext();
  if (e.kind == ZOR_TEMP_OBJECT) {
    if (!e.value) return;
    zorBeginCallOut(t);
    callDecRef(t->instance, e.param, reinterpret_cast<void *>((uintptr_t)e.value), ctx, nullptr);
    zorEndCallOut(t);
  } else if (e.kind & ZOR_TEMP_OLE_BSTR) {
    SysFreeString(reinterpret_cast<BSTR>((uintptr_t)e.value));
  } else if (e.kind & ZOR_TEMP_STRING) {
    ZorFreeString(reinterpret_cast<zorBStr>((uintptr_t)e.value));
  } else if (e.kind & ZOR_TEMP_CALL_DESCR) {
    auto *d = reinterpret_cast<zorStringDescr *>((uintptr_t)e.value);
    if (d && d->flags && d->data) {
      // The call turned the text into an engine string: it becomes a
      // descriptor of its own heap copy again.
      zorBStr s = reinterpret_cast<zorBStr>(d->data);
      zorStringDescr copy = makeDescr(t->getHeap(), s, (uint16_t)ZorStringLen(s));
      ZorFreeString(s);
      *d = copy;
    }
  } else if (e.kind & ZOR_TEMP_VARIANT) {
    if (e.value) clearVariant(ctx, reinterpret_cast<zorVariant *>((uintptr_t)e.value));
  } else if (e.kind & ZOR_TEMP_ADT) {
    releaseAdtTemp(t, e);
  }
}

uint32_t tempCapacity(uint16_t listBytes) { return listBytes >= 4 ? (listBytes - 4u) / 8u : 0; }

// Pushes the return record of a call from the current position.
void pushReturn(zorExec &x) {
  zorThread *t = x.thread;
  zorSavePosition(t, x.fp);
  zorReturnRecord r = {};
  r.me = (uint32_t)(uintptr_t)t->me;
  r.moduleHandle = t->module;
  r.procIndex = t->procIndex;
  r.returnOffset = (uint16_t)(x.ip - t->codeBase);
  r.line = t->relativeLine;
  zorNeedStack(x, sizeof r);
  memcpy(x.sp, &r, sizeof r);
  x.sp += sizeof r;
}

void raiseStatus(zorThread *t, zorStatus st) {
  if (st) zorRaise(t, (int16_t)st);
}

// ---- calls -------------------------------------------------------------------

void callLocal(zorExec &x, uint16_t p) {
  zorThread *t = x.thread;
  const uint8_t *code = nullptr;
  zorStatus st = procCode(t->instance, t->moduleRecord, p, &code);
  raiseStatus(t, st);
  pushReturn(x);
  t->codeBase = const_cast<uint8_t *>(code);
  x.ip = t->codeBase;
  t->relativeLine = 0;
  setProcedure(t, t->moduleRecord, p);
}
void opCallB(zorExec &x) { callLocal(x, rdB(x)); }
void opCallW(zorExec &x) { callLocal(x, rdW(x)); }

void callExternal(zorExec &x, uint16_t n, void *object, uint16_t classId) {
  zorThread *t = x.thread;
  zorInstance *inst = t->instance;
  zorModuleHandle target;
  uint16_t proc;
  t->resolveImport(inst, t->module, &target, n, classId, &proc);
  zorModule *m = zorModuleFromHandle(inst, target);
  if (!m) zorRaise(t, ZOR_ERR_EXTERNAL_NOT_FOUND);
  const uint8_t *code = nullptr;
  raiseStatus(t, loadProcCode(inst, m, proc, &code));
  void *block = nullptr;
  uint8_t *data = nullptr;
  raiseStatus(t, getModuleInstanceData(t, &block, &data, m, object, inst, target));
  pushReturn(x);
  t->module = target;
  t->moduleRecord = m;
  t->codeBase = const_cast<uint8_t *>(code);
  x.ip = t->codeBase;
  t->relativeLine = 0;
  t->me = object;
  raiseStatus(t, zorFetchModuleData(t));
  setProcedure(t, m, proc);
}
void opCallXB(zorExec &x) { callExternal(x, rdB(x), nullptr, 0); }
void opCallXW(zorExec &x) { callExternal(x, rdW(x), nullptr, 0); }

uint16_t classIdOf(zorThread *t, uint16_t localId) {
  zorModule *m = t->moduleRecord;
  return m && m->classRemap ? remapClassId(m->classRemap, localId) : localId;
}
void opCallXMB(zorExec &x) {
  uint16_t n = rdB(x), k = rdW(x);
  void *obj = popPtr(x);
  callExternal(x, n, obj, classIdOf(x.thread, k));
}
void opCallXMW(zorExec &x) {
  uint16_t n = rdW(x), k = rdW(x);
  void *obj = popPtr(x);
  callExternal(x, n, obj, classIdOf(x.thread, k));
}

// ---- ENTER and LEAVE -----------------------------------------------------------

// A call whose frame cannot be built goes back to its caller before the
// error is raised, so that the error belongs to the calling statement.
void undoCall(zorExec &x) {
  zorThread *t = x.thread;
  if (!t->callDepth) return;
  zorReturnRecord r;
  x.sp -= sizeof r;
  memcpy(&r, x.sp, sizeof r);
  t->module = r.moduleHandle;
  t->moduleRecord = zorModuleFromHandle(t->instance, r.moduleHandle);
  t->me = reinterpret_cast<void *>((uintptr_t)r.me);
  setProcedure(t, t->moduleRecord, r.procIndex);
  t->relativeLine = r.line;
  zorReloadCurrentCode(t);
  zorFetchModuleData(t);
  x.ip = t->codeBase + r.returnOffset;
}

void enter(zorExec &x, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  zorThread *t = x.thread;
  uint32_t frameBytes = (uint32_t)b + sizeof(zorFrame);
  uint32_t used = (uint32_t)(x.sp - t->stackBase);
  if (used + frameBytes + ZOR_ENTER_MARGIN > t->stackReserved) {
    undoCall(x);
    zorRaise(t, ZOR_ERR_OUT_OF_STACK);
    return;
  }
  zorNeedStack(x, frameBytes + ZOR_ENTER_MARGIN);
  ++t->callDepth;
  if (t->moduleRecord) ++t->moduleRecord->activeCount;
  // A small frame is cleared with word stores: a variable-length memset
  // becomes a string instruction, slow to start on this target.
  if (frameBytes <= 256 && !(frameBytes & 3) && !((uintptr_t)x.sp & 3)) {
    auto *w = reinterpret_cast<uint32_t *>(x.sp);
    for (uint32_t i = 0; i < frameBytes / 4; ++i) w[i] = 0;
  } else {
    memset(x.sp, 0, frameBytes);
  }
  uint8_t *callerFp = x.fp;
  x.fp = x.sp + sizeof(zorFrame);
  x.sp = x.fp + b;
  zorFrame *f = zorFrameAt(x.fp);
  f->callerFrame = (uint32_t)(uintptr_t)callerFp;
  f->localsTop = (uint32_t)(uintptr_t)x.sp;
  f->argumentBytes = c;
  f->descriptorCount = a;
  f->statementTempsSize = d;
  f->onErrorTarget = ZOR_NO_HANDLER;
  t->frameDescrArea = x.sp - 8u * a;
  t->statementTemps = d >= 4 ? t->frameDescrArea - d : nullptr;
  if (t->statementTemps) memset(t->statementTemps, 0, 4);
  t->statementOffset = (uint16_t)(x.ip - t->codeBase);
  f->statementOffset = t->statementOffset;
  if (t->pendingLockList) {
    f->lockList = (uint32_t)(uintptr_t)t->pendingLockList;
    t->pendingLockList = nullptr;
  } else {
    void *list = t->takeSpareLockList();
    if (!list) list = t->instance->alloc(ZOR_LOCK_LIST_BYTES);
    if (!list) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
    f->lockList = (uint32_t)(uintptr_t)list;
  }
  if (!b) return;
  const uint8_t *table = procLocals(t->moduleRecord, t->procIndex);
  if (!table) return;
  zorTypeLayout layout = layoutOfVarTable(table);
  bool bracket = (layout.flags & 0x0408) != 0;
  if (!bracket && idleWalk(t, layout, ZOR_TD_FRAME_ENTER)) return;
  if (bracket) zorBeginCallOut(t);
  zorStatus st = walkDataBlock(t->instance, 4, t->moduleRecord, ZOR_TD_FRAME_ENTER, &layout, x.fp,
                               t->frameDescrArea, t->getContext());
  if (bracket) zorEndCallOut(t);
  raiseStatus(t, st);
}
void opEnterB(zorExec &x) {
  uint16_t a = rdB(x), b = rdB(x), c = rdB(x), d = rdB(x);
  enter(x, a, b, c, d);
}
void opEnterW(zorExec &x) {
  uint16_t a = rdW(x), b = rdW(x), c = rdW(x), d = rdW(x);
  enter(x, a, b, c, d);
}

void opLeave(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t kind = rdW(x);
  if (t->callDepth && zorFrameAt(x.fp)->inHandler) zorRaise(t, ZOR_ERR_NO_RESUME);
  if (!t->popFrame(1)) {
    x.done = 1;
    x.status = 0;
    return;
  }
  if (kind == 1 && top32(x)) t->addStatementTemp(top32(x), 0, ZOR_TEMP_VARIANT);
}

// ---- implicit runs of another module's MAIN ---------------------------------------

// A referenced module is loaded again: every import that names it must be
// linked again, since its procedures may have moved.
void forgetImports(zorModule *m, uint16_t script) {
  if (!m->extDeclTable) return;
  uint8_t *table = const_cast<uint8_t *>(m->extDeclTable);
  uint16_t count = zorReadU16(table);
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t *e = table + 4 + 8u * i;
    if (zorReadU16(e + 4) == script) zorWriteU16(e + 6, 0xFFFF);
  }
}

void opRunImplicit(zorExec &x) {
  zorThread *t = x.thread;
  zorInstance *inst = t->instance;
  uint16_t e = rdW(x);
  zorModule *m = t->moduleRecord;
  if (!m || e >= m->extScriptCount) zorRaise(t, ZOR_ERR_EXTERNAL_NOT_FOUND);
  zorModuleHandle h = m->extHandles[e];
  if (!isValidModuleHandle(inst, h)) {
    zorBeginCallOut(t);
    zorStatus st = loadReferencedModule(inst, m, e, &h);
    zorEndCallOut(t);
    raiseStatus(t, st);
    m = zorModuleFromHandle(inst, t->module);
    t->moduleRecord = m;
    if (m) forgetImports(m, e);
  }
  uint16_t mainIndex;
  if (ZorFindProc(inst, h, "MAIN", &mainIndex)) zorRaise(t, ZOR_ERR_NO_MAIN);
  zorModule *target = zorModuleFromHandle(inst, h);
  const uint8_t *code = nullptr;
  raiseStatus(t, target ? loadProcCode(inst, target, mainIndex, &code) : ZOR_ERR_MODULE_NOT_LOADED);
  auto *node = static_cast<zorCommandNode *>(inst->alloc(sizeof(zorCommandNode)));
  if (!node) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
  node->descr = t->commandLine;
  node->fp = x.fp;
  node->next = t->commandNodes;
  t->commandNodes = node;
  auto *descr = reinterpret_cast<zorStringDescr *>(popPtr(x));
  t->commandLine = descr ? *descr : zorStringDescr{};
  push32(x, h);
  pushReturn(x);
  t->module = h;
  t->moduleRecord = target;
  t->codeBase = const_cast<uint8_t *>(code);
  x.ip = t->codeBase;
  t->relativeLine = 0;
  t->me = nullptr;
  raiseStatus(t, zorFetchModuleData(t));
  setProcedure(t, target, mainIndex);
}

void opRestoreCmd(zorExec &x) {
  zorThread *t = x.thread;
  zorModuleHandle h = pop32(x);
  // Breakpoints are not kept by this build, so nothing keeps the module.
  zorBeginCallOut(t);
  unloadModule(t->instance, h);
  zorEndCallOut(t);
}

}  // namespace

// ---- statement temporaries ------------------------------------------------------------

void zorThread::addStatementTemp(uint32_t value, uint16_t param, uint16_t kind) {
  zorStatementTemp e = {value, param, kind};
  if (statementTemps && callDepth) {
    uint32_t count;
    memcpy(&count, statementTemps, 4);
    if (count < tempCapacity(zorFrameAt(*fpRef)->statementTempsSize)) {
      memcpy(statementTemps + 4 + 8 * count, &e, 8);
      ++count;
      memcpy(statementTemps, &count, 4);
      return;
    }
  }
  auto *o = static_cast<zorTempOverflow *>(instance->alloc(sizeof(zorTempOverflow)));
  if (!o) {
    disposeTemp(this, e);
    zorRaise(this, ZOR_ERR_OUT_OF_MEMORY);
    return;
  }
  o->fp = *fpRef;
  o->temp = e;
  o->next = tempOverflow;
  tempOverflow = o;
}

void zorThread::freeStatementTemps() {
  if (statementTemps) {
    uint32_t count;
    memcpy(&count, statementTemps, 4);
    // Entries are disposed in list order; one that raises leaves the rest
    // for the frame's removal.
    for (uint32_t i = 0; i < count; ++i) {
      zorStatementTemp e;
      memcpy(&e, statementTemps + 4 + 8 * i, 8);
      uint32_t rest = count - i - 1;
      memmove(statementTemps + 4, statementTemps + 4 + 8 * (i + 1), 8 * rest);
      memcpy(statementTemps, &rest, 4);
      count = rest;
      i = (uint32_t)-1;
      disposeTemp(this, e);
    }
  }
  uint8_t *current = *fpRef;
  for (zorTempOverflow **link = &tempOverflow; *link;) {
    zorTempOverflow *o = *link;
    if (o->fp != current) {
      link = &o->next;
      continue;
    }
    *link = o->next;
    zorStatementTemp e = o->temp;
    ZorFreeMem(o);
    disposeTemp(this, e);
  }
}

// ---- spare lock lists ------------------------------------------------------------------

void *zorThread::takeSpareLockList() {
  if (!spareLockListCount) return nullptr;
  void *list = spareLockLists[--spareLockListCount];
  spareLockLists[spareLockListCount] = nullptr;
  // As fresh from the zero-filling heap. Plain word stores: on this target a
  // fixed 128-byte memset becomes a string instruction with a slow start.
  auto *w = static_cast<uint32_t *>(list);
#pragma GCC unroll 32
  for (uint32_t i = 0; i < ZOR_LOCK_LIST_BYTES / 4; ++i) w[i] = 0;
  return list;
}

void zorThread::giveBackLockList(void *list) {
  if (!list) return;
  if (spareLockListCount < kSpareLockLists) {
    spareLockLists[spareLockListCount++] = list;
    return;
  }
  ZorFreeMem(list);
}

void zorThread::releaseSpareLockLists() {
  while (spareLockListCount) {
    ZorFreeMem(spareLockLists[--spareLockListCount]);
    spareLockLists[spareLockListCount] = nullptr;
  }
}

// ---- frame removal --------------------------------------------------------------------

int zorThread::popFrame(int leaving) {
  uint8_t *cur = *fpRef;
  zorFrame *f = zorFrameAt(cur);
  zorReturnRecord r;
  memcpy(&r, zorReturnAt(cur), sizeof r);

  if (f->outputRecord) {
    zorPrintBuffer *rec = reinterpret_cast<zorPrintBuffer *>((uintptr_t)f->outputRecord);
    f->outputRecord = 0;
    flushOutputStatement(getContext(), rec);
  }
  if (hasStatementTemps()) freeStatementTemps();

  zorStatus localsError = 0;
  if (const uint8_t *table = procLocals(moduleRecord, procIndex)) {
    zorTypeLayout layout = layoutOfVarTable(table);
    bool bracket = (layout.flags & 0x0008) != 0;
    if (bracket || !idleWalk(this, layout, ZOR_TD_FRAME_EXIT)) {
      if (bracket) zorBeginCallOut(this);
      localsError = walkDataBlock(instance, 4, moduleRecord, ZOR_TD_FRAME_EXIT, &layout, cur,
                                  frameDescrArea, getContext());
      if (bracket) zorEndCallOut(this);
    }
  }
  giveBackLockList(reinterpret_cast<void *>((uintptr_t)f->lockList));
  f->lockList = 0;
  if (leaving && f->inHandler) {
    lastError.number = 0;
    lastError.line = 0;
  }
  bool otherModule = callDepth == 1 || r.moduleHandle != module;
  if (moduleRecord && moduleRecord->activeCount) --moduleRecord->activeCount;
  module = r.moduleHandle;
  me = reinterpret_cast<void *>((uintptr_t)r.me);
  relativeLine = r.line;
  if (callDepth) --callDepth;

  uint8_t *below = cur - f->argumentBytes - ZOR_FRAME_BELOW_FP;
  if (callDepth) {
    moduleRecord = zorModuleFromHandle(instance, module);
    setProcedure(this, moduleRecord, r.procIndex);
    if (leaving) {
      const uint8_t *code = nullptr;
      if (!moduleRecord || procCode(instance, moduleRecord, procIndex, &code))
        zorRaise(this, (int16_t)-1085);
      codeBase = const_cast<uint8_t *>(code);
      *ipRef = codeBase + r.returnOffset;
    }
  } else {
    procIndex = r.procIndex;
  }
  *spRef = below;
  if (!callDepth) {
    frameDescrArea = nullptr;
    statementTemps = nullptr;
    return 0;
  }
  uint8_t *caller = reinterpret_cast<uint8_t *>((uintptr_t)f->callerFrame);
  *fpRef = caller;
  zorFrame *cf = zorFrameAt(caller);
  statementOffset = cf->statementOffset;
  if (commandNodes && commandNodes->fp == caller) {
    zorCommandNode *n = commandNodes;
    commandNodes = n->next;
    commandLine = n->descr;
    ZorFreeMem(n);
  }
  frameDescrArea = reinterpret_cast<uint8_t *>((uintptr_t)cf->localsTop) - 8u * cf->descriptorCount;
  statementTemps = cf->statementTempsSize >= 4 ? frameDescrArea - cf->statementTempsSize : nullptr;
  zorStatus dataError = otherModule ? zorFetchModuleData(this) : 0;
  if (localsError) zorRaise(this, (int16_t)localsError);
  if (dataError) zorRaise(this, (int16_t)dataError);
  return 1;
}

// ---- link check of imports ----------------------------------------------------------------

void zorThread::resolveImport(zorInstance *inst, zorModuleHandle caller, zorModuleHandle *target,
                              uint16_t n, uint16_t classId, uint16_t *targetProc) {
  zorStatus err = 0;
  inst->moduleLock.enter();
  zorModule *m = zorModuleFromHandle(inst, caller);
  uint8_t *entry = nullptr;
  if (!m || !m->extDeclTable || n >= zorReadU16(m->extDeclTable)) {
    err = ZOR_ERR_EXTERNAL_NOT_FOUND;
  } else {
    entry = const_cast<uint8_t *>(m->extDeclTable) + 4 + 8u * n;
    uint16_t e = zorReadU16(entry + 4);
    if (e >= m->extScriptCount) err = ZOR_ERR_EXTERNAL_NOT_FOUND;
    zorModuleHandle h = err ? 0 : m->extHandles[e];
    if (!err && !isValidModuleHandle(inst, h)) {
      zorBeginCallOut(this);
      err = loadReferencedModule(inst, m, e, &h);
      zorEndCallOut(this);
      m = zorModuleFromHandle(inst, caller);
      zorModule *tm = err ? nullptr : zorModuleFromHandle(inst, h);
      if (!err && (!m || !tm || tm->header.classTypeId != classId)) err = ZOR_ERR_EXTERNAL_NOT_FOUND;
      if (!err) {
        m->extHandles[e] = h;
        forgetImports(m, e);
        entry = const_cast<uint8_t *>(m->extDeclTable) + 4 + 8u * n;
      }
    }
    if (!err && zorReadU16(entry + 6) == 0xFFFF) {
      const char *name = zorNameListEntry(reinterpret_cast<const uint8_t *>(m->extDeclNames), n);
      uint16_t idx;
      zorProcEntry pe;
      zorModule *tm = zorModuleFromHandle(inst, h);
      if (!name || !tm || ZorFindProc(inst, h, name, &idx) || !zorModuleProcEntry(tm, idx, &pe) ||
          (pe.scopeFlags & ZOR_PROC_PRIVATE))
        err = ZOR_ERR_EXTERNAL_NOT_FOUND;
      else if (pe.signature != zorReadU32(entry))
        err = ZOR_ERR_EXTERNAL_INTERFACE;
      else
        zorWriteU16(entry + 6, idx);
    }
    if (!err) {
      *target = h;
      *targetProc = zorReadU16(entry + 6);
    }
  }
  inst->moduleLock.leave();
  if (err) zorRaise(this, (int16_t)err);
}

void zorRegisterFrameOps(zorOpHandler *t) {
  t[ZOR_OP_CALL_B] = opCallB;
  t[ZOR_OP_CALL_W] = opCallW;
  t[ZOR_OP_CALLX_B] = opCallXB;
  t[ZOR_OP_CALLX_W] = opCallXW;
  t[ZOR_OP_CALLXM_B] = opCallXMB;
  t[ZOR_OP_CALLXM_W] = opCallXMW;
  t[ZOR_OP_ENTER_B] = opEnterB;
  t[ZOR_OP_ENTER_W] = opEnterW;
  t[ZOR_OP_LEAVE] = opLeave;
  t[ZOR_OP_RUN_IMPLICIT] = opRunImplicit;
  t[ZOR_OP_RESTORE_CMD] = opRestoreCmd;
}
