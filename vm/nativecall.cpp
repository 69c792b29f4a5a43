// The native-call marshaller (see nativecall.h).
#include "nativecall.h"

#include <windows.h>
#include <oleauto.h>
#include <string.h>

#include "bstr.h"
#include "classids.h"
#include "context.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "modformat.h"
#include "process.h"
#include "sehframe.h"
#include "symbols.h"
#include "thread.h"
#include "variant.h"
#include "zor_callback.h"
#include "zor_heap.h"
#include "zor_string.h"
#include "zor_thread.h"

namespace {

zorNativeHooks g_hooks = {};

// Type codes of results (low half masked with 0x22FF).
constexpr uint32_t kResString = 4, kResVoid = 5, kResVariant = 7;
constexpr uint32_t kResInteger = 0x80, kResLong = 0x81, kResSingle = 0x82, kResDouble = 0x83,
                   kResCurrency = 0x84, kResDate = 0x85, kResAdt = 0x2004, kResObject = 0x2008;

// Statement-temporary kinds.
constexpr uint16_t TEMP_OBJECT = 0, TEMP_BSTR = 2, TEMP_VARIANT = 4;

constexpr int16_t ERR_INVALID_CALL = 5;
constexpr int16_t ERR_OUT_OF_MEMORY = 7;
constexpr int16_t ERR_FOREIGN_EXCEPTION = -1003;
constexpr int ERR_NOT_OLE_CLASS = -2509;  // "A variant contained an object of class ..."

constexpr uint16_t VT_STR = 8, VT_OBJ = 9, VT_BYREF_STR = 0x4008, VT_BYREF_VAR = 0x400C;
// Copy-back entries of a Variant whose object payload was checked (as
// opposed to its String payload converted).
constexpr uint8_t CB_OBJECT = 0x40;

// Most type bytes a call may carry (the descriptor's byte count is 8-bit).
constexpr int MAX_TYPES = 256;

uint16_t readControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
void loadControlWord(uint16_t cw) { __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw)); }

struct OleFlags {
  bool bstr = false, objectFirst = false, objectInRegister = false;
};

OleFlags oleFlagsFor(uint32_t conv) {
  OleFlags f;
  switch (conv) {
  case 17: f.objectFirst = true; break;
  case 19: f.objectFirst = true; break;
  case 20: f.objectFirst = f.objectInRegister = true; break;
  case 21: case 23: f.bstr = true; break;
  case 22: case 24: f.bstr = f.objectFirst = true; break;
  case 25: f.bstr = f.objectFirst = f.objectInRegister = true; break;
  default: break;
  }
  return f;
}

uint32_t stackBytesOf(uint8_t t) {
  switch (t) {
  case 2: case 4: return 4;
  case 8: return 8;
  case 16: return 16;
  case ZOR_ARG_VARIANT: return 16;
  case ZOR_ARG_DOUBLE: case ZOR_ARG_CURRENCY: return 8;
  default: return t < 0x80 ? (uint32_t)((t + 3u) & ~3u) : 4;
  }
}

uint32_t nativeBytesOf(uint8_t t) {
  if (t < 0x80) return (t == 2 || t == 4 || t == 8 || t == 16) ? stackBytesOf(t) : 0;
  return stackBytesOf(t);
}

// Number of type bytes: as many as it takes to consume the argument bytes.
// -1 when the list does not add up to them.
int countTypes(const zorNativeCall *call) {
  uint32_t left = call->argBytes;
  if (!left) return 0;
  if (!call->argTypes) return -1;
  int n = 0;
  while (left && n < MAX_TYPES) {
    uint32_t b = stackBytesOf(call->argTypes[n++]);
    if (b > left) return -1;
    left -= b;
  }
  return left ? -1 : n;
}

zorAllocCtx *heapOf(const zorNativeCall *call) {
  // Calls made outside an instance (tests, process-wide helpers) use the DLL heap.
  return call->instance && call->instance->heapOwner ? call->instance->heapOwner
                                                     : zorDllHeapOwner();
}

void postError(zorContext *ctx, int16_t number, const char *text = nullptr) {
  if (!ctx) return;
  ctx->setErrorNumber((uint16_t)number, true);
  if (text) ctx->setErrorText(text);
}

// --- OLE string conversions (ANSI code page) ---

BSTR bstrFromNarrow(const char *text, uint32_t length) {
  if (!text || !length) return SysAllocStringLen(L"", 0);
  int n = MultiByteToWideChar(CP_ACP, 0, text, (int)length, nullptr, 0);
  BSTR b = SysAllocStringLen(nullptr, (UINT)n);
  if (b && n) MultiByteToWideChar(CP_ACP, 0, text, (int)length, b, n);
  return b;
}

// Narrow text of a BSTR into a buffer of the DLL heap (caller frees with
// ZorFreeMem); *length its length.
char *narrowFromBstr(BSTR b, uint32_t *length) {
  *length = 0;
  UINT wlen = b ? SysStringLen(b) : 0;
  if (!wlen) return nullptr;
  int n = WideCharToMultiByte(CP_ACP, 0, b, (int)wlen, nullptr, 0, nullptr, nullptr);
  char *text = static_cast<char *>(ZorAllocMem(zorDllHeap(), (uint32_t)n + 1));
  if (!text) return nullptr;
  WideCharToMultiByte(CP_ACP, 0, b, (int)wlen, text, n, nullptr, nullptr);
  *length = (uint32_t)n;
  return text;
}

// Replaces the descriptor's text by the BSTR's (the BSTR is not freed).
void descrFromBstr(zorAllocCtx *alloc, zorStringDescr *descr, BSTR b) {
  uint32_t length;
  char *text = narrowFromBstr(b, &length);
  freeDescr(descr);
  if (length > 0xFFFF) length = 0xFFFF;
  *descr = makeDescr(alloc, text, (uint16_t)length);
  if (text) ZorFreeMem(text);
}

// An engine string with the BSTR's text (null for an empty text).
zorBStr engineFromBstr(BSTR b) {
  uint32_t length;
  char *text = narrowFromBstr(b, &length);
  if (length > 0xFFFF) length = 0xFFFF;
  zorBStr s = length ? ZorAllocStringLen(text, (uint16_t)length) : nullptr;
  if (text) ZorFreeMem(text);
  return s;
}

uint16_t objectClassId(zorInstance *instance) {
  return g_hooks.objectClassId ? g_hooks.objectClassId(instance) : 0;
}

void addTemp(zorNativeCall *call, void *value, uint32_t extra, uint16_t kind) {
  if (g_hooks.addStatementTemp && call->thread)
    g_hooks.addStatementTemp(call->thread, value, extra, kind);
}

zorCopyBackEntry *addEntry(zorCopyBackList *list, uint32_t saved, uint32_t address, uint8_t type) {
  if (list->count >= list->capacity) return nullptr;
  zorCopyBackEntry *e = &list->entries[list->count++];
  e->saved = saved;
  e->address = address;
  e->type = type;
  return e;
}

// The engine-string slot of a converted Variant (its own payload or, for a
// by-reference String, the string it points at).
char **stringSlotOf(zorVariant *v) {
  if (v->vt == VT_STR) return &v->strVal;
  if (v->vt == VT_BYREF_STR && v->byref) return static_cast<char **>(v->byref);
  return nullptr;
}

// Copies converted arguments back after the call (undo = false), or undoes
// the conversions when the call did not happen or will happen again later
// (undo = true). Every BSTR the list owns is freed either way.
void runCopyBack(zorNativeCall *call, zorCopyBackList *list, bool undo) {
  if (!list) return;
  zorAllocCtx *alloc = heapOf(call);
  for (uint32_t i = 0; i < list->count; ++i) {
    zorCopyBackEntry &e = list->entries[i];
    uint8_t type = e.type & ~CB_OBJECT;
    if (type == ZOR_ARG_STRING) {
      SysFreeString(reinterpret_cast<BSTR>((uintptr_t)e.saved));
    } else if (type == ZOR_ARG_STRING_REF) {
      BSTR b = reinterpret_cast<BSTR>((uintptr_t)e.saved);
      auto *descr = reinterpret_cast<zorStringDescr *>((uintptr_t)e.address);
      if (!undo && descr) descrFromBstr(alloc, descr, b);
      SysFreeString(b);
      e.saved = 0;
    } else if (e.type & CB_OBJECT) {
      auto *v = reinterpret_cast<zorVariant *>((uintptr_t)e.address);
      if (!undo && v->vt == VT_OBJ && (uint32_t)(uintptr_t)v->objVal != e.saved)
        v->classId = objectClassId(call->instance);
    } else {
      // A String payload: the slot held e.saved (engine string) before the call.
      auto *v = reinterpret_cast<zorVariant *>((uintptr_t)e.address);
      zorBStr original = reinterpret_cast<zorBStr>((uintptr_t)e.saved);
      char **slot = stringSlotOf(v);
      if (undo || type == ZOR_ARG_VARIANT) {
        // The callee had a copy (by value) or never ran: the original stays.
        if (slot) {
          SysFreeString(reinterpret_cast<BSTR>(*slot));
          *slot = original;
        }
      } else {
        // By reference: whatever String the callee left is converted back;
        // the original was replaced either way.
        if (slot) {
          BSTR b = reinterpret_cast<BSTR>(*slot);
          *slot = engineFromBstr(b);
          SysFreeString(b);
        }
        ZorFreeString(original);
      }
    }
  }
  list->count = 0;
}

zorCopyBackList *allocCopyBack(zorNativeCall *call, int types) {
  uint32_t capacity = types > 32 ? (uint32_t)types : 32;
  uint32_t size = 2 * sizeof(uint32_t) + capacity * sizeof(zorCopyBackEntry);
  auto *list = static_cast<zorCopyBackList *>(call->instance ? call->instance->alloc(size)
                                                             : ZorAllocMem(zorDllHeap(), size));
  if (list) list->capacity = capacity;
  return list;
}

// Calls that suspended, by thread: on resume the newest suspend data of the
// thread is this record only when it is listed here.
struct PendingSuspend {
  zorThread *thread;
  zorCallSuspend *record;
};
CRITICAL_SECTION g_pendingLock;
INIT_ONCE g_pendingOnce = INIT_ONCE_STATIC_INIT;
PendingSuspend g_pending[64];

BOOL CALLBACK initPending(PINIT_ONCE, PVOID, PVOID *) {
  InitializeCriticalSection(&g_pendingLock);
  return TRUE;
}
void lockPending() {
  InitOnceExecuteOnce(&g_pendingOnce, initPending, nullptr, nullptr);
  EnterCriticalSection(&g_pendingLock);
}
bool notePending(zorThread *thread, zorCallSuspend *record) {
  lockPending();
  bool ok = false;
  for (auto &p : g_pending)
    if (!p.record) {
      p = {thread, record};
      ok = true;
      break;
    }
  LeaveCriticalSection(&g_pendingLock);
  return ok;
}
zorCallSuspend *pendingOf(zorThread *thread) {
  lockPending();
  zorCallSuspend *found = nullptr;
  for (auto &p : g_pending)
    if (p.record && p.thread == thread) found = p.record;
  LeaveCriticalSection(&g_pendingLock);
  return found;
}
void forgetPending(zorCallSuspend *record) {
  lockPending();
  for (auto &p : g_pending)
    if (p.record == record) p = {nullptr, nullptr};
  LeaveCriticalSection(&g_pendingLock);
}

// Whether the pending suspension request came from this OS thread, when the
// thread records who asked (member suspendRequester, an OS thread id); without
// that record a request that appeared during the call counts as the callee's.
template <class T> bool requestedHere(T *thread) {
  if constexpr (requires { thread->suspendRequester; })
    return !thread || thread->suspendRequester == 0 ||
           (DWORD)thread->suspendRequester == GetCurrentThreadId();
  else
    return true;
}

uint16_t suspendState(zorNativeCall *call) {
  uint16_t state = 0;
  auto get = g_hooks.getSuspend ? g_hooks.getSuspend : ZorGetSuspend;
  if (!call->context || get(call->context, &state) != 0) state = 0;
  return state;
}

// Asks a failing OLE callee for its error description.
void postOleErrorText(zorNativeCall *call, IUnknown *object) {
  IID iid;
  if (!object || !call->callDef || !g_hooks.interfaceIid ||
      !g_hooks.interfaceIid(call->instance, call->callDef, &iid))
    return;
  ISupportErrorInfo *support = nullptr;
  if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&support))) ||
      !support)
    return;
  if (support->InterfaceSupportsErrorInfo(iid) == S_OK) {
    IErrorInfo *info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      BSTR description = nullptr;
      if (SUCCEEDED(info->GetDescription(&description)) && description) {
        uint32_t length;
        char *text = narrowFromBstr(description, &length);
        if (text) {
          call->context->setErrorText(text);
          ZorFreeMem(text);
        }
        SysFreeString(description);
      }
      info->Release();
    }
  }
  support->Release();
}

// The state of one call between the steps.
struct CallState {
  bool hidden = false;
  OleFlags ole;
  uint32_t frameSize = 0;
  zorCopyBackList *copyBack = nullptr;
  int32_t placeholder = -1;
  zorCallSuspend *record = nullptr;
};

void freeCallState(CallState &s) {
  if (s.copyBack) ZorFreeMem(s.copyBack);
  if (s.record) {
    forgetPending(s.record);
    ZorFreeMem(s.record);
  }
  s.copyBack = nullptr;
  s.record = nullptr;
}

// Stores the result into the result slot below the arguments.
void storeResult(zorNativeCall *call, const CallState &s, const zorNativeRegs &r,
                 const uint8_t *buffer) {
  uint8_t *base = call->sp - call->argBytes;  // just above the result slot
  uint32_t kind = call->resultType & 0x22FF;
  // With a placeholder the return register is a status: every result comes
  // from the buffer. A hidden pointer also names the buffer.
  const bool fromBuffer = s.placeholder >= 0;
  const bool viaBuffer = fromBuffer || s.hidden;
  auto dest = [&]() { return *reinterpret_cast<void **>(base - 4); };
  switch (kind) {
  case kResInteger: {
    int16_t v = fromBuffer ? *reinterpret_cast<const int16_t *>(buffer) : (int16_t)r.eax;
    *reinterpret_cast<int32_t *>(base - 4) = v;
    break;
  }
  case kResLong:
    *reinterpret_cast<uint32_t *>(base - 4) =
        fromBuffer ? *reinterpret_cast<const uint32_t *>(buffer) : r.eax;
    break;
  case kResSingle: {
    float v = fromBuffer ? *reinterpret_cast<const float *>(buffer) : (r.hasSt0 ? (float)r.st0 : 0.0f);
    memcpy(base - 4, &v, 4);
    break;
  }
  case kResDouble:
  case kResDate: {
    double v = fromBuffer ? *reinterpret_cast<const double *>(buffer) : (r.hasSt0 ? r.st0 : 0.0);
    memcpy(base - 8, &v, 8);
    break;
  }
  case kResCurrency: {
    uint64_t v = viaBuffer ? *reinterpret_cast<const uint64_t *>(buffer)
                           : ((uint64_t)r.edx << 32 | r.eax);
    memcpy(base - 8, &v, 8);
    break;
  }
  case kResString: {
    auto *d = static_cast<zorStringDescr *>(dest());
    if (!d) break;
    if (s.ole.bstr) {
      BSTR b = viaBuffer ? *reinterpret_cast<BSTR const *>(buffer)
                         : reinterpret_cast<BSTR>((uintptr_t)r.eax);
      descrFromBstr(heapOf(call), d, b);
      SysFreeString(b);
    } else {
      zorStringDescr value;
      if (viaBuffer) memcpy(&value, buffer, sizeof value);
      else {
        uint32_t words[2] = {r.eax, r.edx};
        memcpy(&value, words, sizeof value);
      }
      if (d->data != value.data) freeDescr(d);
      *d = value;
    }
    break;
  }
  case kResVariant: {
    auto *v = static_cast<zorVariant *>(dest());
    if (!v) break;
    const void *src = viaBuffer ? buffer : reinterpret_cast<const void *>((uintptr_t)r.eax);
    clearVariant(call->context, v);
    if (src) memcpy(v, src, sizeof *v);
    else memset(v, 0, sizeof *v);
    if (s.ole.bstr) {
      if (v->vt == VT_OBJ) v->classId = objectClassId(call->instance);
      else if (v->vt == VT_STR) {
        BSTR b = reinterpret_cast<BSTR>(v->strVal);
        v->strVal = engineFromBstr(b);
        SysFreeString(b);
      }
    }
    addTemp(call, v, 0, TEMP_VARIANT);
    break;
  }
  case kResObject: {
    auto *slot = static_cast<void **>(dest());
    if (!slot) break;
    void *object = fromBuffer ? *reinterpret_cast<void *const *>(buffer)
                              : reinterpret_cast<void *>((uintptr_t)r.eax);
    *slot = object;
    if (object) addTemp(call, object, call->resultType >> 16, TEMP_OBJECT);
    break;
  }
  case kResAdt: {
    auto *slot = static_cast<uint32_t *>(dest());
    if (slot) *slot = fromBuffer ? *reinterpret_cast<const uint32_t *>(buffer) : r.eax;
    break;
  }
  case kResVoid:
  default:
    break;
  }
}

// The first list-7 callback gets the context and the thrown pointer.
void reportThrownPointer(zorNativeCall *call, void *thrown) {
  void *callback = nullptr;
  if (g_hooks.thrownPointerCallback) callback = g_hooks.thrownPointerCallback(call->instance);
  else if (call->instance && call->instance->callbackLists[ZOR_CBLIST_THROWN_POINTER])
    callback = call->instance->callbackLists[ZOR_CBLIST_THROWN_POINTER]->callback;
  if (callback) reinterpret_cast<zorThrownPointerCallBack>(callback)(call->context, thrown);
}

// Runs the call thunk; a pointer thrown by the callee becomes a zero result.
// No C++ exception leaves here: anything else thrown is posted as an error.
bool invokeGuarded(zorNativeCall *call, const void *frame, uint32_t size, uint32_t ecx,
                   zorNativeRegs *regs) {
  try {
    zorNativeInvoke(frame, size, call->entry, ecx, regs);
  } catch (const volatile void *thrown) {
    memset(regs, 0, sizeof *regs);
    reportThrownPointer(call, const_cast<void *>(thrown));
  } catch (...) {
    memset(regs, 0, sizeof *regs);
    postError(call->context, ERR_FOREIGN_EXCEPTION);
    return false;
  }
  return true;
}

// The thunk call under an unwind guard: an engine error or hardware fault
// that unwinds through the callee to the interpreter's frame still gives the
// converted arguments back and frees the call's memory.
struct InvokeArgs {
  zorNativeCall *call;
  const void *frame;
  uint32_t size;
  uint32_t ecx;
  zorNativeRegs *regs;
  bool completed;
};
int32_t invokeBody(void *p) {
  auto *a = static_cast<InvokeArgs *>(p);
  a->completed = invokeGuarded(a->call, a->frame, a->size, a->ecx, a->regs);
  return 0;
}
struct Abandoned {
  zorNativeCall *call;
  CallState *state;
  void *heapFrame;
};
void onAbandoned(void *p) {
  auto *a = static_cast<Abandoned *>(p);
  runCopyBack(a->call, a->state->copyBack, true);
  freeCallState(*a->state);
  if (a->heapFrame) ZorFreeMem(a->heapFrame);
}

void callNativeBody(zorNativeCall *call) {
  CallState s;
  int types = countTypes(call);
  if (types < 0 || !call->entry) {
    postError(call->context, ERR_INVALID_CALL);
    call->outcome = ZOR_NATIVE_ERROR;
    return;
  }

  // Step 2: a resumed call takes back the state it saved when it suspended;
  // its arguments on the operand stack already hold their converted forms.
  bool resumed = false;
  auto pop = g_hooks.popSuspendData ? g_hooks.popSuspendData : ZorPopSuspendData;
  zorCallSuspend *pending = call->thread ? pendingOf(call->thread) : nullptr;
  if (pending && (suspendState(call) & ZOR_SUSPEND_RESUMING)) {
    // Only the record this call pushed may be taken; on an engine thread the
    // stack's top is checked before anything is popped.
    bool onTop = g_hooks.popSuspendData ||
                 (call->thread->suspendData && call->thread->suspendData->data == pending);
    void *data = nullptr;
    if (onTop && pop(call->context, &data) == 0 && data == pending) {
      s.record = pending;
      s.hidden = s.record->hidden != 0;
      s.ole.bstr = s.record->bstrStrings != 0;
      s.ole.objectInRegister = s.record->objectInRegister != 0;
      s.ole.objectFirst = s.record->objectFirst != 0;
      s.frameSize = s.record->frameSize;
      s.copyBack = static_cast<zorCopyBackList *>(s.record->copyBack);
      s.placeholder = s.record->placeholder;
      forgetPending(s.record);
      resumed = true;
    }
  }

  if (!resumed) {
    // Step 3: IDispatch members.
    if (call->callDef && (call->callDef->flags & 7) == 4) {
      if (g_hooks.invokeDispatch) g_hooks.invokeDispatch(call);
      else {
        postError(call->context, ERR_INVALID_CALL);
        call->outcome = ZOR_NATIVE_ERROR;
      }
      return;
    }
    // Step 4: frame size and flags.
    s.hidden = returnsByHiddenPointer(call) != 0;
    if (call->callFlags & ZOR_CALLF_OLE) s.ole = oleFlagsFor(call->callConv);
    for (int i = 0; i < types; ++i) s.frameSize += (nativeBytesOf(call->argTypes[i]) + 3u) & ~3u;
    if (s.hidden) s.frameSize += 4;
    // Step 5: OLE strings.
    if (s.ole.bstr) {
      s.copyBack = allocCopyBack(call, types);
      if (!s.copyBack) {
        postError(call->context, ERR_OUT_OF_MEMORY);
        call->outcome = ZOR_NATIVE_ERROR;
        return;
      }
      uint32_t count = 0;
      if (convertArgsForOle(call, s.copyBack, &count) != 0) {
        freeCallState(s);
        call->outcome = ZOR_NATIVE_ERROR;
        return;
      }
    }
  }

  // Step 7: the native frame, first argument at the lowest address.
  alignas(16) uint8_t buffer[16];
  memset(buffer, 0, sizeof buffer);
  uint32_t localFrame[128];
  uint32_t *frame = localFrame;
  uint32_t capacity = s.frameSize + 8;
  if (capacity > sizeof localFrame) {
    frame = static_cast<uint32_t *>(ZorAllocMem(zorDllHeap(), capacity));
    if (!frame) {
      runCopyBack(call, s.copyBack, true);
      freeCallState(s);
      postError(call->context, ERR_OUT_OF_MEMORY);
      call->outcome = ZOR_NATIVE_ERROR;
      return;
    }
  }
  uint8_t *out = reinterpret_cast<uint8_t *>(frame);
  const uint8_t *p = call->sp;
  auto put4 = [&](uint32_t v) {
    memcpy(out, &v, 4);
    out += 4;
  };
  uint32_t iface = 0;
  int first = 0;
  if (s.ole.objectFirst && types > 0) {
    // The object is the argument on top; its own type byte is consumed here.
    p -= stackBytesOf(call->argTypes[0]);
    memcpy(&iface, p, 4);
    put4(iface);
    first = 1;
  }
  if (s.hidden) put4((uint32_t)(uintptr_t)buffer);
  for (int i = first; i < types; ++i) {
    uint8_t t = call->argTypes[i];
    uint32_t sb = stackBytesOf(t);
    p -= sb;
    if (t == 2) {
      int16_t v;
      memcpy(&v, p, 2);
      put4((uint32_t)(int32_t)v);
    } else if (t == ZOR_ARG_RESULT) {
      memset(buffer, 0, sizeof buffer);  // an Empty variant
      put4((uint32_t)(uintptr_t)buffer);
      s.placeholder = i;
    } else {
      uint32_t nb = nativeBytesOf(t);
      memcpy(out, p, nb);
      out += (nb + 3u) & ~3u;
    }
  }
  uint32_t size = (uint32_t)(out - reinterpret_cast<uint8_t *>(frame));

  // Step 8: the object pointer in ECX, out of the stack frame.
  uint32_t ecx = 0;
  const uint8_t *args = reinterpret_cast<uint8_t *>(frame);
  if (s.ole.objectInRegister && size >= 4) {
    memcpy(&ecx, frame, 4);
    args += 4;
    size -= 4;
  }

  // Step 9.
  uint16_t before = suspendState(call);
  zorNativeRegs regs = {};
  InvokeArgs invoke = {call, args, size, ecx, &regs, false};
  Abandoned abandoned = {call, &s, frame != localFrame ? frame : nullptr};
  zorSehGuarded(&invokeBody, &invoke, &onAbandoned, &abandoned);
  bool completed = invoke.completed;
  if (frame != localFrame) ZorFreeMem(frame);
  if (!completed) {
    runCopyBack(call, s.copyBack, true);
    freeCallState(s);
    call->outcome = ZOR_NATIVE_ERROR;
    return;
  }

  // Step 10: a placeholder call returns a status.
  if (s.placeholder >= 0 && regs.eax != 0) {
    postError(call->context, (int16_t)(regs.eax & 0xFFFF));
    if (s.ole.bstr && iface)
      postOleErrorText(call, reinterpret_cast<IUnknown *>((uintptr_t)iface));
    // By-reference arguments still hold BSTRs: they go back to engine strings.
    runCopyBack(call, s.copyBack, false);
    freeCallState(s);
    call->outcome = ZOR_NATIVE_ERROR;
    return;
  }

  // Step 11: the callee asked to suspend the thread. A request that another
  // OS thread made while the callee ran does not undo the call: its result is
  // kept and the suspension happens at the next statement.
  uint16_t after = suspendState(call);
  bool requested = (after & ZOR_SUSPEND_REQUESTED) && !(before & ZOR_SUSPEND_REQUESTED);
  if (requested)
    requested = g_hooks.suspendRequestedByCallee ? g_hooks.suspendRequestedByCallee(call)
                                                 : requestedHere(call->thread);
  auto push = g_hooks.pushSuspendData ? g_hooks.pushSuspendData : ZorPushSuspendData;
  if (requested && call->thread) {
    if (!s.record)
      s.record = static_cast<zorCallSuspend *>(ZorAllocMem(zorDllHeap(), sizeof(zorCallSuspend)));
    if (s.record) {
      s.record->hidden = s.hidden;
      s.record->bstrStrings = s.ole.bstr;
      s.record->objectInRegister = s.ole.objectInRegister;
      s.record->objectFirst = s.ole.objectFirst;
      s.record->frameSize = s.frameSize;
      s.record->copyBack = s.copyBack;
      s.record->placeholder = s.placeholder;
      if (notePending(call->thread, s.record) &&
          push(call->context, s.record, freeCallSuspendData) == 0) {
        call->outcome = ZOR_NATIVE_SUSPENDED;
        return;
      }
      forgetPending(s.record);
    }
    // The state could not be kept: the call stands as made.
  }

  // Steps 12 to 14.
  storeResult(call, s, regs, buffer);
  runCopyBack(call, s.copyBack, false);
  freeCallState(s);
}

}  // namespace

void zorSetNativeHooks(const zorNativeHooks *hooks) {
  if (hooks) g_hooks = *hooks;
  else g_hooks = zorNativeHooks{};
}

const zorNativeHooks &zorGetNativeHooks() { return g_hooks; }

int returnsByHiddenPointer(const zorNativeCall *call) {
  if (!call || (call->callFlags & ZOR_CALLF_NO_HIDDEN)) return 0;
  uint32_t kind = call->resultType & 0x22FF;
  uint32_t conv = call->callConv;
  if (kind == kResVariant) return 1;
  if (kind == kResString) return conv == 17 || conv == 19 || conv == 20;
  if (kind == kResCurrency)
    return conv >= 17 && conv <= 25 && conv != 18 && conv != 21 && conv != 23;
  return 0;
}

int convertArgsForOle(zorNativeCall *call, zorCopyBackList *list, uint32_t *count) {
  if (count) *count = 0;
  int types = countTypes(call);
  if (!list || types < 0) return 0;
  uint8_t *p = call->sp;
  for (int i = 0; i < types; ++i) {
    uint8_t t = call->argTypes[i];
    p -= stackBytesOf(t);
    if (t == ZOR_ARG_STRING || t == ZOR_ARG_STRING_REF) {
      zorStringDescr *d;
      memcpy(&d, p, 4);
      BSTR b = d ? bstrFromNarrow(d->data, d->length) : SysAllocStringLen(L"", 0);
      if (t == ZOR_ARG_STRING) {
        memcpy(p, &b, 4);
        if (g_hooks.addStatementTemp && call->thread) addTemp(call, b, 0, TEMP_BSTR);
        else addEntry(list, (uint32_t)(uintptr_t)b, 0, ZOR_ARG_STRING);  // freed after the call
      } else {
        zorCopyBackEntry *e = addEntry(list, (uint32_t)(uintptr_t)b, (uint32_t)(uintptr_t)d, t);
        uint32_t where = (uint32_t)(uintptr_t)&e->saved;
        memcpy(p, &where, 4);
      }
    } else if (t == ZOR_ARG_VARIANT || t == ZOR_ARG_VARIANT_REF) {
      zorVariant *v;
      if (t == ZOR_ARG_VARIANT) v = reinterpret_cast<zorVariant *>(p);
      else memcpy(&v, p, 4);
      if (v && v->vt == VT_BYREF_VAR) v = static_cast<zorVariant *>(v->byref);
      if (!v) continue;
      if (char **slot = stringSlotOf(v)) {
        zorBStr original = *slot;
        addEntry(list, (uint32_t)(uintptr_t)original, (uint32_t)(uintptr_t)v, t);
        *slot = reinterpret_cast<char *>(bstrFromNarrow(original, bstrLength(original)));
      } else if (v->vt == VT_OBJ && v->objVal) {  // Nothing needs no check
        zorRecordTypeSymbol *cls =
            call->instance ? classRecordOf(call->instance, v->classId) : nullptr;
        if (!cls || !(cls->flags & 0x40)) {
          char text[ZOR_CTX_TEXT_SIZE];
          formatMessage(call->instance, text, sizeof text, ERR_NOT_OLE_CLASS,
                        cls && cls->name ? cls->name : "");
          runCopyBack(call, list, true);
          postError(call->context, ERR_INVALID_CALL, text);
          return 1;
        }
        addEntry(list, (uint32_t)(uintptr_t)v->objVal, (uint32_t)(uintptr_t)v, t | CB_OBJECT);
      }
    }
  }
  if (count) *count = list->count;
  return 0;
}

int16_t ZORCALLBACK freeCallSuspendData(zorContext *context, void *record) {
  auto *r = static_cast<zorCallSuspend *>(record);
  if (!r) return 0;
  forgetPending(r);
  if (auto *list = static_cast<zorCopyBackList *>(r->copyBack)) {
    // The call will not run again: converted arguments get their engine
    // strings back.
    zorNativeCall call;
    call.context = context;
    call.instance = context ? context->getInstance() : nullptr;
    runCopyBack(&call, list, true);
    ZorFreeMem(list);
  }
  ZorFreeMem(r);
  return 0;
}

void callNative(zorNativeCall *call) {
  if (!call) return;
  call->outcome = ZOR_NATIVE_DONE;
  // Step 1: the thread's own precision for host and DLL code; every exit
  // clears pending x87 status and restores the caller's word.
  uint16_t saved = readControlWord();
  if (call->callConv != ZOR_CONV_BUILTIN && call->thread)
    loadControlWord(g_hooks.threadControlWord ? g_hooks.threadControlWord(call->thread)
                                              : call->thread->fpControlWord);
  callNativeBody(call);
  loadControlWord(saved);
}
