#include "thread.h"
#include <stdlib.h>
#include <string.h>
#include "bstr.h"
#include "callbacks.h"
#include "dirs.h"
#include "errors.h"
#include "execute.h"
#include "heap.h"
#include "input.h"
#include "instance.h"
#include "process.h"
#include "threaderr.h"
#include "variant.h"
#include "zor_error.h"

zorThreadModuleHooks zorThreadModules = {};

namespace {

// ---- registry of live threads -------------------------------------------------

// Every export that takes a thread or a thread's context looks the pointer up
// here before reading through it, so null, foreign and deleted pointers get
// -1020 instead of a crash.
zorLock &registryLock() {
  static zorLock lock;
  return lock;
}

struct Registry {
  zorThread **items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

Registry &registry() {
  static Registry r;
  return r;
}

bool registryAdd(zorThread *t) {
  zorLockGuard held(registryLock());
  Registry &r = registry();
  if (r.count == r.capacity) {
    uint32_t cap = r.capacity ? r.capacity * 2 : 16;
    void *p = realloc(r.items, cap * sizeof(zorThread *));
    if (!p) return false;
    r.items = static_cast<zorThread **>(p);
    r.capacity = cap;
  }
  r.items[r.count++] = t;
  return true;
}

void registryRemove(zorThread *t) {
  zorLockGuard held(registryLock());
  Registry &r = registry();
  for (uint32_t i = 0; i < r.count; ++i)
    if (r.items[i] == t) {
      r.items[i] = r.items[--r.count];
      return;
    }
}

uint16_t readControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

void writeControlWord(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

uint32_t pageSize() {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  return si.dwPageSize ? si.dwPageSize : 4096;
}

uint32_t roundUp(uint32_t n, uint32_t unit) { return (n + unit - 1) / unit * unit; }

// Datatype kinds as result types (low half under 0x22FF).
constexpr uint32_t kKindMask = 0x22FF;
enum : uint32_t {
  KIND_STRING = 4, KIND_VOID = 5, KIND_VARIANT = 7,
  KIND_INTEGER = 0x80, KIND_LONG = 0x81, KIND_SINGLE = 0x82, KIND_DOUBLE = 0x83,
  KIND_CURRENCY = 0x84, KIND_DATE = 0x85,
  KIND_AUTO_OBJECT = 0x2003, KIND_OBJECT_OUT = 0x2005, KIND_CLASS = 0x2008,
};

bool isObjectKind(uint32_t k) {
  return k == KIND_AUTO_OBJECT || k == KIND_OBJECT_OUT || k == KIND_CLASS;
}

// Bytes a result of the kind occupies on the operand stack; Date travels
// like a Double. Negative: no result slot.
int resultSlotBytes(uint32_t kind) {
  switch (kind) {
  case KIND_INTEGER: case KIND_LONG: case KIND_SINGLE: return 4;
  case KIND_DOUBLE: case KIND_CURRENCY: case KIND_DATE: return 8;
  case KIND_STRING: case KIND_VARIANT: return 4;  // the result's address
  default: return isObjectKind(kind) ? 4 : -1;
  }
}

void copyBounded(char *dst, const char *src, size_t size) {
  size_t n = src ? strnlen(src, size - 1) : 0;
  if (n) memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace

bool zorIsLiveThread(const zorThread *thread) {
  if (!thread) return false;
  zorLockGuard held(registryLock());
  Registry &r = registry();
  for (uint32_t i = 0; i < r.count; ++i)
    if (r.items[i] == thread) return thread->signature == ZOR_THREAD_SIGNATURE;
  return false;
}

zorThread *zorThreadOfContext(const void *part) {
  if (!part) return nullptr;
  zorLockGuard held(registryLock());
  Registry &r = registry();
  for (uint32_t i = 0; i < r.count; ++i) {
    zorThread *t = r.items[i];
    if (t->signature != ZOR_THREAD_SIGNATURE) continue;
    if (part == static_cast<const void *>(t) ||
        part == static_cast<const void *>(static_cast<zorContext *>(t)) ||
        part == static_cast<const void *>(static_cast<zorErrorSink *>(t)))
      return t;
  }
  return nullptr;
}

// ---- construction and destruction ----------------------------------------------

zorStatus zorThread::construct(zorInstance *owner, int16_t publicLongs) {
  fpControlWord = readControlWord();
  instance = owner;
  signature = ZOR_THREAD_SIGNATURE;
  if (zorStatus st = resizeLongs(publicLongs, ZOR_THREAD_PRIVATE_LONGS)) return st;

  uint32_t page = pageSize();
  uint32_t reserve = roundUp(ZOR_THREAD_STACK_RESERVE > page ? ZOR_THREAD_STACK_RESERVE : page, page);
  stackBase = static_cast<uint8_t *>(VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS));
  if (!stackBase) return ZOR_ERR_OUT_OF_MEMORY;
  stackReserved = reserve;
  if (!VirtualAlloc(stackBase, page, MEM_COMMIT, PAGE_READWRITE)) return ZOR_ERR_OUT_OF_MEMORY;
  stackCommitted = page;
  sp = fp = stackBase;

  setLong(ZOR_TLONG_OWNER, (uint32_t)(uintptr_t)owner);
  threadLocal = zorThreadLocal::obtain();
  if (!threadLocal) return ZOR_ERR_OUT_OF_MEMORY;
  creatorThreadId = GetCurrentThreadId();
  state = ZOR_THREAD_IDLE;
  return 0;
}

zorThread::~zorThread() {
  signature = 0;
  zorForgetCurrent(this);
  zorEndThreadDirSearch(this);
  // INPUT statements an error abandoned leave their states behind.
  zorDropInputState(this);
  for (zorSuspendNode *n = suspendData; n;) {
    zorSuspendNode *next = n->next;
    ZorFreeMem(n);
    n = next;
  }
  suspendData = nullptr;
  releaseSpareLockLists();
  if (threadLocal) threadLocal->release();
  threadLocal = nullptr;
  if (stackBase) {
    VirtualFree(stackBase, stackCommitted, MEM_DECOMMIT);
    VirtualFree(stackBase, 0, MEM_RELEASE);
  }
  stackBase = nullptr;
  freeDescr(&commandLine);
  freeStatementDescrs();
  releaseWorkArea();
  // The control word belongs to the operating-system thread that made the
  // engine thread; another OS thread keeps its own.
  if (creatorThreadId == GetCurrentThreadId()) writeControlWord(fpControlWord);
  freeLongs();
}

zorAllocCtx *zorThread::getContextHeap() { return instance ? instance->heapOwner : nullptr; }
zorAllocCtx *zorThread::getHeap() { return instance ? instance->heapOwner : nullptr; }

void *zorThread::getWorkArea() {
  if (!workArea && instance)
    workArea = static_cast<zorThreadWorkArea *>(instance->alloc(sizeof(zorThreadWorkArea)));
  return workArea;
}

void zorThread::releaseWorkArea() {
  ZorFreeMem(workArea);
  workArea = nullptr;
}

void zorThread::freeStatementDescrs() {
  for (zorStringDescr &d : statementDescrs) freeDescr(&d);
}

// Frames live on the operand stack; without frames left the stack is empty
// and the thread has no position.
void zorThread::popAllFrames() {
  // Each frame's locals, temporaries and lock list are released; an error
  // there has nowhere to go and is dropped with the frame.
  while (callDepth && sp && fp) {
    if (!popFrame(0)) break;
  }
  while (commandNodes) {
    zorCommandNode *n = commandNodes;
    commandNodes = *reinterpret_cast<zorCommandNode **>(reinterpret_cast<uint8_t *>(n) + 12);
    ZorFreeMem(n);
  }
  ZorFreeMem(pendingLockList);
  pendingLockList = nullptr;
  releaseSpareLockLists();
  sp = fp = stackBase;
  callDepth = 0;
  codeBase = nullptr;
  ip = nullptr;
  me = nullptr;
  methodClassId = 0xFFFF;
  methodClassName = nullptr;
  relativeLine = 0;
}

void zorThread::endRun() {
  releaseSpareLockLists();
  freeStatementDescrs();
  freeDescr(&commandLine);
  releaseWorkArea();
}

// ---- context part ----------------------------------------------------------------

zorStatus zorThread::setCodeOffset(uint16_t offset) {
  if (!codeBase) return ZOR_ERR_CTX_NOT_AVAILABLE;
  *ipRef = codeBase + offset;
  return 0;
}

zorStatus zorThread::getCodeOffset(uint16_t *offset) {
  if (!codeBase || !*ipRef) return ZOR_ERR_CTX_NOT_AVAILABLE;
  if (offset) *offset = (uint16_t)(*ipRef - codeBase);
  return 0;
}

zorStatus zorThread::getMe(void **object) {
  if (object) *object = me;
  return 0;
}

zorStatus zorThread::getModule(zorModuleHandle *out) {
  if (!module) return ZOR_ERR_CTX_NOT_AVAILABLE;
  if (out) *out = module;
  return 0;
}

zorStatus zorThread::getObjectType(zorDataType *type) {
  if (methodClassId == 0xFFFF) return ZOR_ERR_CTX_NOT_AVAILABLE;
  if (type) *type = ((zorDataType)methodClassId << 16) | 0x2008;
  return 0;
}

zorStatus zorThread::getObjectClassValue(uint32_t *value) {
  if (methodClassId == 0xFFFF || !methodClassName) return ZOR_ERR_CTX_NOT_AVAILABLE;
  if (value) *value = (uint32_t)(uintptr_t)methodClassName;
  return 0;
}

// A pending error posted by a builtin or the host becomes a run-time error
// of the thread. An error flagged to wait (extra bit 0) stays pending while
// the current frame runs its error handler.
void zorThread::postError() {
  lock();
  uint16_t n = errorNumber;
  bool waits = (extra & 1) && callDepth && *fpRef && zorFrameAt(*fpRef)->inHandler;
  if (!n || waits) {
    unlock();
    return;
  }
  char text[ZOR_CTX_TEXT_SIZE];
  memcpy(text, errorText, sizeof text);
  text[sizeof text - 1] = 0;
  clearError();
  unlock();
  throwError((int16_t)n, text[0] ? text : nullptr, 0);
}

void zorThread::onErrorStored() {
  notifyState((int16_t)errorNumber == ZOR_ERR_STOPPED ? ZOR_TSTATE_HALT_STORED
                                                       : ZOR_TSTATE_ERROR_STORED);
}

void zorThread::onError(int16_t number, uint32_t) { throwError(number, nullptr, 0); }
void zorThread::onErrorText(int16_t number, const char *text) { throwError(number, text, 0); }

int16_t zorThread::notifyState(uint16_t code) {
  zorThreadStateCallBack cb = stateCallback;
  return cb ? cb(code, getContext(), stateUser) : 0;
}

// ---- operand stack -----------------------------------------------------------------

bool zorThread::ensureStack(uint32_t n) {
  uint32_t used = (uint32_t)(*spRef - stackBase);
  if (used + n <= stackCommitted) return true;
  uint32_t page = pageSize();
  uint32_t want = roundUp(used + n + 255, page);
  if (want > stackReserved ||
      !VirtualAlloc(stackBase + stackCommitted, want - stackCommitted, MEM_COMMIT, PAGE_READWRITE)) {
    throwError(ZOR_ERR_OUT_OF_STACK, nullptr, 0);
    return false;
  }
  stackCommitted = want;
  return true;
}

void zorThread::push32(uint32_t v) { pushBytes(&v, 4); }

void zorThread::pushBytes(const void *p, uint32_t n) {
  if (!ensureStack(n)) return;
  if (p)
    memcpy(*spRef, p, n);
  else
    memset(*spRef, 0, n);
  *spRef += n;
}

uint32_t zorThread::pop32() {
  uint32_t v = 0;
  popBytes(&v, 4);
  return v;
}

void zorThread::popBytes(void *p, uint32_t n) {
  if ((uint32_t)(*spRef - stackBase) < n) {  // nothing there: yields zeros
    if (p) memset(p, 0, n);
    return;
  }
  *spRef -= n;
  if (p) memcpy(p, *spRef, n);
}

// ---- dialog links ---------------------------------------------------------------------
// A thread shows a user dialog (dialogShown) or runs the dialog function of
// one (dialogServed) only through the dialog statements; until those exist no
// thread is linked to another.

zorThread *zorThread::callingThread() const { return nullptr; }
zorThread *zorThread::calledThread() const { return nullptr; }
void *zorThread::shownDialogWindow() const { return nullptr; }
void *zorThread::servedDialogWindow() const { return nullptr; }

// ---- run step -------------------------------------------------------------------------

zorStatus zorThread::enterInterpreter(uint16_t resumeFlag) {
  return runProcedure(module, procIndex, resumeFlag);
}

zorStatus zorThread::runStep(uint8_t *startIp, zorModuleHandle mod, uint16_t proc,
                             uint16_t resumeFlag) {
  // Variable locks are taken in the lock set of the OS thread that runs the
  // engine thread, which need not be the one that created it.
  zorThreadLocal *record = zorThreadLocal::obtain();
  if (!record) return ZOR_ERR_OUT_OF_MEMORY;
  zorThreadLocal *outerRecord = runRecord;
  runRecord = record;
  state = ZOR_THREAD_RUNNING;
  if (suspendState & ZOR_SUSPEND_REQUESTED) {
    suspendState = ZOR_SUSPEND_RESUMING;
    suspendRequester = 0;
    resumeValue = resumeFlag;
    if (resumeFlag == 2 && calledThread()) resumeFlag = 3;
  }
  ip = startIp;
  module = mod;
  procIndex = proc;
  zorMakeCurrent(this);
  runningOsThread = GetCurrentThreadId();
  zorStatus st = enterInterpreter(resumeFlag);
  runningOsThread = 0;
  runRecord = outerRecord;
  record->release();
  if (st == ZOR_ERR_SUSPEND_REQUEST) st = ZOR_ERR_SUSPENDED;

  if (st == 0 || st == ZOR_ERR_STOPPED) {
    if (st == ZOR_ERR_STOPPED) {
      popAllFrames();
    } else {
      uint32_t kind = resultType & kKindMask;
      int bytes = resultSlotBytes(kind);
      if (kind == KIND_INTEGER) {
        uint32_t v = pop32();
        if (resultPtr) *static_cast<uint16_t *>(resultPtr) = (uint16_t)v;
      } else if (bytes == 4 && (kind == KIND_LONG || kind == KIND_SINGLE)) {
        popBytes(resultPtr, 4);
      } else if (bytes == 8) {
        popBytes(resultPtr, 8);
      } else if (bytes == 4) {
        popBytes(nullptr, 4);  // the slot that carried the result's address
      }
    }
    state = ZOR_THREAD_IDLE;
    endRun();
    zorForgetCurrent(this);
    return st;
  }
  if (suspendState & ZOR_SUSPEND_REQUESTED) st = (zorStatus)suspendValue;
  if (state == ZOR_THREAD_RUNNING) state = ZOR_THREAD_SUSPENDED;
  zorForgetCurrent(this);
  return st;
}

void zorThread::collapseLock() {
  if (threadLock.ownedByCaller())
    threadLock.depth = 1;
  else
    threadLock.enter();
}

// ---- halt ---------------------------------------------------------------------------------

zorStatus zorThread::halt() {
  zorLockGuard held(threadLock);
  switch (state) {
  case ZOR_THREAD_IDLE:
    return 0;
  case ZOR_THREAD_RUNNING: {
    // Running on another operating-system thread: it stops at its next
    // statement.
    zorErrorRecord rec = {(uint16_t)ZOR_ERR_STOPPED, nullptr, 0x7F00, 0};
    return storeErrorRecord(rec);
  }
  default:
    break;
  }
  // Suspended: the suspend data is offered back oldest first.
  zorSuspendNode *oldest = nullptr;
  for (zorSuspendNode *n = suspendData; n;) {
    zorSuspendNode *next = n->next;
    n->next = oldest;
    oldest = n;
    n = next;
  }
  suspendData = nullptr;
  int16_t result = 0;
  while (oldest) {
    zorSuspendNode *n = oldest;
    result = n->callback ? n->callback(getContext(), n->data) : 0;
    if (result) break;
    oldest = n->next;
    ZorFreeMem(n);
  }
  if (result) {
    // The refused node and the ones after it stay, newest first again.
    zorSuspendNode *newest = nullptr;
    while (oldest) {
      zorSuspendNode *next = oldest->next;
      oldest->next = newest;
      newest = oldest;
      oldest = next;
    }
    suspendData = newest;
    return result;
  }
  popAllFrames();
  freeStatementDescrs();
  releaseWorkArea();
  if (runModule && zorThreadModules.unloadRunModule)
    zorThreadModules.unloadRunModule(instance, runModule);
  runModule = 0;
  module = 0;
  procIndex = 0;
  // A suspension that was requested belongs to the run just ended.
  suspendState = 0;
  suspendRequester = 0;
  state = ZOR_THREAD_IDLE;
  return 0;
}

// ---- instance termination ---------------------------------------------------------------

zorStatus zorStopInstanceThreads(zorInstance *instance) {
  for (zorThread *t = instance->threads; t; t = t->nextThread) t->stopTried = 0;
restart:
  instance->threadLock.enter();
  for (zorThread *t = instance->threads; t; t = t->nextThread) {
    if (t->state == ZOR_THREAD_IDLE || t->stopTried) continue;
    zorThread *last = t, *before = nullptr;
    while (zorThread *c = last->calledThread()) {
      before = last;
      last = c;
    }
    last->stopRequest |= 1;
    if (last != t && before) before->stopRequest |= 1;
    if (!t->calledThread() && !t->shownDialogWindow()) zorYieldEveryStatement(instance);
    if (t->state == ZOR_THREAD_RUNNING) {
      instance->threadLock.leave();
      return ZOR_ERR_THREAD_RUNS;
    }
    instance->threadLock.leave();
    ZorResumeThread(t, 1);
    // A thread that could not be resumed into its stop (its code cannot be
    // reloaded, or the run failed again at once) would be found suspended
    // again for ever: halt it, and leave it to the destruction if even that
    // is refused.
    if (t->state == ZOR_THREAD_SUSPENDED || t->state == ZOR_THREAD_SUSPENDED_NESTED) {
      t->halt();
      if (t->state != ZOR_THREAD_IDLE) t->stopTried = 1;
    }
    goto restart;
  }
  instance->threadLock.leave();
  return 0;
}

void zorDestroyInstanceThreads(zorInstance *instance) {
  zorLockGuard held(instance->threadLock);
  while (zorThread *t = instance->threads) {
    t->halt();  // a refused halt leaves suspend data: it goes with the thread
    instance->threads = t->nextThread;
    registryRemove(t);
    zorDelete(t);
  }
}

// ---- exports: creation and destruction -------------------------------------------------------

ZOR_API(int16_t) ZorCreateThreadEx(zorInstance *instance, zorThread **out, int16_t publicLongs) {
  if (!out) return ZOR_ERR_INVALID_INSTANCE;
  *out = nullptr;
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (publicLongs < 0) return ZOR_ERR_LONG_INDEX;
  zorThread *t = zorNew<zorThread>(instance->heapOwner);
  if (!t) return ZOR_ERR_OUT_OF_MEMORY;
  zorStatus st = t->construct(instance, publicLongs);
  if (!st && !registryAdd(t)) st = ZOR_ERR_OUT_OF_MEMORY;
  if (st) {
    zorDelete(t);
    return st;
  }
  {
    zorLockGuard held(instance->threadLock);
    t->nextThread = instance->threads;
    instance->threads = t;
  }
  *out = t;
  fireCallbacks(instance, ZOR_CBLIST_THREAD_CREATED, t->getContext());
  return 0;
}

ZOR_API(int16_t) ZorCreateThread(zorInstance *instance, zorThread **out) {
  return ZorCreateThreadEx(instance, out, 0);
}

ZOR_API(int16_t) ZorKillThread(zorThread *thread) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  zorInstance *instance = thread->instance;
  zorLockGuard listHeld(instance->threadLock);
  thread->lock();
  zorStatus st = thread->halt();
  if (!st && thread->state == ZOR_THREAD_RUNNING) {
    // The interpreter still works on it (on this or another OS thread):
    // deleting it now would pull the thread from under the run. The halt
    // above asked the run to stop; the host kills the thread once it ended.
    st = ZOR_ERR_THREAD_RUNS;
  }
  if (st) {
    thread->unlock();
    return st;
  }
  for (zorThread **link = &instance->threads; *link; link = &(*link)->nextThread)
    if (*link == thread) {
      *link = thread->nextThread;
      break;
    }
  registryRemove(thread);
  thread->unlock();
  zorDelete(thread);
  return 0;
}

ZOR_API(int16_t) ZorGetCurrentThread(zorThread **out) {
  if (!out) return ZOR_ERR_BAD_THREAD;
  // The engine thread entered on the calling OS thread; else the one most
  // recently entered anywhere.
  // A thread destroyed on another OS thread cannot clear this OS thread's
  // entry: only a live thread counts.
  zorThread *t = zorOsThread().thread;
  if (!zorIsLiveThread(t)) t = zorCurrentThread;
  if (!zorIsLiveThread(t)) t = nullptr;
  *out = t;
  return t ? 0 : ZOR_ERR_BAD_THREAD;
}

// ---- exports: settings ---------------------------------------------------------------------

ZOR_API(int16_t) ZorSetHwndParent(zorThread *thread, void *hwnd) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  thread->parentWnd = static_cast<HWND>(hwnd);
  return 0;
}

ZOR_API(int16_t) ZorGetHwndParent(zorThread *thread, void **hwnd) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  if (hwnd) *hwnd = thread->parentWnd;
  return 0;
}

ZOR_API(int16_t) ZorSetCommandLine(zorThread *thread, const char *text) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  size_t len = text ? strlen(text) : 0;
  if (len > 0xFFFF) len = 0xFFFF;
  zorStringDescr d = makeDescr(thread->getHeap(), text, (uint16_t)len);
  if (len && !d.data) return ZOR_ERR_OUT_OF_MEMORY;  // the old text stays
  zorLockGuard held(thread->threadLock);
  freeDescr(&thread->commandLine);
  thread->commandLine = d;
  return 0;
}

ZOR_API(int16_t) ZorGetCommandLine(zorThread *thread, char *buffer, uint16_t size) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  if (size == 0) return 0;
  if (!buffer) return ZOR_ERR_INVALID_INSTANCE;
  zorLockGuard held(thread->threadLock);
  uint32_t n = thread->commandLine.data ? thread->commandLine.length : 0;
  if (n > size - 1u) n = size - 1u;
  if (n) memcpy(buffer, thread->commandLine.data, n);
  buffer[n] = 0;
  return 0;
}

// ---- exports: information records --------------------------------------------------------------

ZOR_API(int16_t) ZorGetThreadInfo(zorThread *thread, void *buffer, uint16_t size) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  if (size == 0) return 0;
  if (!buffer) return ZOR_ERR_INVALID_INSTANCE;
  zorThreadInfo info = {};
  {
    zorLockGuard held(thread->threadLock);
    bool idle = thread->state == ZOR_THREAD_IDLE;
    info.module = idle ? 0 : thread->module;
    info.procIndex = thread->procIndex;
    info.line = thread->relativeLine ? (uint16_t)(thread->relativeLine + thread->procFirstLine) : 0;
    info.state = thread->state;
    info.callDepth = thread->callDepth;
    info.callingThread = thread->callingThread();
    info.calledThread = idle ? nullptr : thread->calledThread();
    info.shownDialogWnd = idle ? nullptr : thread->shownDialogWindow();
    info.servedDialogWnd = thread->servedDialogWindow();
  }
  memcpy(buffer, &info, size < sizeof info ? size : sizeof info);
  return 0;
}

ZOR_API(int16_t) ZorGetErrorInfo(zorThread *thread, void *buffer, uint16_t size) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  zorLockGuard held(thread->threadLock);
  if (thread->state == ZOR_THREAD_IDLE) return ZOR_ERR_THREAD_IDLE;
  zorThread *t = thread;
  // A suspension requested while a dialog function ran elsewhere: the error
  // belongs to the end of the chain of called threads.
  if (t->suspendState & ZOR_SUSPEND_REQUESTED)
    while (zorThread *c = t->calledThread()) t = c;
  zorThreadErrorRecord &e = t->lastError;
  if (!e.text[0] && e.number) {
    uint16_t n = e.number;
    ZorGetInstanceError(t->instance, &n, e.text, ZOR_THREAD_ERROR_TEXT);
    e.text[ZOR_THREAD_ERROR_TEXT - 1] = 0;
  }
  if (size == 0) return 0;
  if (!buffer) return ZOR_ERR_INVALID_INSTANCE;
  zorErrorInfo info = {e.module, e.procIndex, e.line, e.number, e.text};
  memcpy(buffer, &info, size < sizeof info ? size : sizeof info);
  return 0;
}

// ---- exports: running ---------------------------------------------------------------------------

ZOR_API(int16_t) ZorCallProcObject(zorThread *thread, zorModuleHandle module, uint16_t procIndex,
                                   void **args, void *object) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  zorLockGuard held(thread->threadLock);
  zorMakeCurrent(thread);
  if (thread->state != ZOR_THREAD_IDLE) return ZOR_ERR_THREAD_BUSY;
  // Without the module layer no handle names a loaded module.
  if (!zorThreadModules.prepareCall) return ZOR_ERR_MODULE_NOT_LOADED;
  zorDataType types[33] = {};
  int16_t n = zorThreadModules.prepareCall(thread, module, procIndex, object, types, 33);
  if (n < 0) return n;
  if (n > 32) n = 32;
  if (!args && n > 0) return ZOR_ERR_ILLEGAL_CALL;
  void *result = args ? args[0] : nullptr;
  thread->me = object;

  uint32_t kind = types[0] & kKindMask;
  if (kind == KIND_STRING) {
    if (result) freeDescr(static_cast<zorStringDescr *>(result));
    thread->push32((uint32_t)(uintptr_t)result);
  } else if (kind == KIND_VARIANT) {
    if (result) clearVariant(thread->getContext(), static_cast<zorVariant *>(result));
    thread->push32((uint32_t)(uintptr_t)result);
  } else if (isObjectKind(kind)) {
    thread->push32((uint32_t)(uintptr_t)result);
  } else if (int bytes = resultSlotBytes(kind); bytes > 0) {
    thread->pushBytes(nullptr, (uint32_t)bytes);
  }
  for (int i = n; i >= 1; --i) thread->push32((uint32_t)(uintptr_t)args[i]);
  thread->pushBytes(nullptr, 16);
  thread->resultType = types[0];
  thread->resultPtr = result;
  return thread->runStep(thread->codeBase, module, procIndex, 0);
}

ZOR_API(int16_t) ZorCallProc(zorThread *thread, zorModuleHandle module, uint16_t procIndex,
                             void **args) {
  return ZorCallProcObject(thread, module, procIndex, args, nullptr);
}

ZOR_API(int16_t) ZorResumeThread(zorThread *thread, uint16_t flag) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  zorLockGuard held(thread->threadLock);
  if (thread->state != ZOR_THREAD_SUSPENDED && thread->state != ZOR_THREAD_SUSPENDED_NESTED)
    return ZOR_ERR_THREAD_NOT_SUSPENDED;
  if (zorThreadModules.reloadCode)
    if (zorStatus st = zorThreadModules.reloadCode(thread)) return st;
  zorMakeCurrent(thread);
  if (thread->state == ZOR_THREAD_SUSPENDED) {
    thread->lastError.number = 0;
    thread->lastError.line = 0;
  }
  // Flag 0 is the start mode of a fresh run: taken as it stands it would
  // begin the procedure again with its frames still on the stack. A resume
  // always continues at the saved position.
  if (flag == 0) flag = 1;
  zorStatus st = thread->runStep(thread->ip, thread->module, thread->procIndex, flag);
  if ((st == 0 || st == ZOR_ERR_STOPPED) && thread->runModule) {
    if (zorThreadModules.unloadRunModule)
      zorThreadModules.unloadRunModule(thread->instance, thread->runModule);
    thread->runModule = 0;
  }
  return st;
}

ZOR_API(int16_t) ZorThreadSuspend(zorThread *thread) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  {
    zorLockGuard held(thread->threadLock);
    thread->suspendState |= ZOR_SUSPEND_REQUESTED;
    thread->suspendValue = (uint16_t)ZOR_ERR_SUSPENDED;
    thread->suspendRequester = GetCurrentThreadId();
  }
  return thread->notifyState(ZOR_TSTATE_SUSPEND_REQUESTED);
}

ZOR_API(int16_t) ZorThreadHalt(zorThread *thread) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  return thread->halt();
}

ZOR_API(int16_t) ZorGetSuspend(zorContext *context, uint16_t *out) {
  zorThread *t = zorThreadOfContext(context);
  if (!t) return ZOR_ERR_BAD_THREAD;
  if (out) *out = t->suspendState;
  return 0;
}

ZOR_API(int16_t) ZorClrResuming(zorContext *context) {
  zorThread *t = zorThreadOfContext(context);
  if (!t) return ZOR_ERR_BAD_THREAD;
  zorLockGuard held(t->threadLock);
  t->suspendState &= (uint16_t)~ZOR_SUSPEND_RESUMING;
  return 0;
}

ZOR_API(int16_t) ZorPushSuspendData(zorContext *context, void *data,
                                    zorSuspendDataCallBack callback) {
  zorThread *t = zorThreadOfContext(context);
  if (!t) return ZOR_ERR_BAD_THREAD;
  auto *n = static_cast<zorSuspendNode *>(t->instance->alloc(sizeof(zorSuspendNode)));
  if (!n) return ZOR_ERR_OUT_OF_MEMORY;
  n->data = data;
  n->callback = callback;
  zorLockGuard held(t->threadLock);
  n->next = t->suspendData;
  t->suspendData = n;
  return 0;
}

ZOR_API(int16_t) ZorPopSuspendData(zorContext *context, void **data) {
  zorThread *t = zorThreadOfContext(context);
  if (!t) return ZOR_ERR_BAD_THREAD;
  zorSuspendNode *n;
  {
    zorLockGuard held(t->threadLock);
    n = t->suspendData;
    if (!n) return ZOR_ERR_SUSPEND_STACK_EMPTY;
    t->suspendData = n->next;
  }
  if (data) *data = n->data;
  ZorFreeMem(n);
  return 0;
}
