// Execute: the dispatch loop under the interpreter's structured-exception
// frame, the dispatch table, pushing and popping tagged variants, the
// call-out bracket and runProcedure, the one way into Execute.
#include "execute.h"
#include "dispatch_arith.h"
#include "dispatch_callout.h"
#include "dispatch_variant.h"
#include "print.h"
#include <stdio.h>
#include "bstr.h"
#include "errors.h"
#include "hostobj.h"
#include "instance.h"
#include "modtable.h"
#include "loader.h"
#include "sehframe.h"
#include "threaderr.h"
#include "zor_string.h"
#include "zor_variant.h"

namespace {

uint16_t readControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
void writeControlWord(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }
void resetFpu() { __asm__ __volatile__("fninit"); }

// Round to nearest, 64-bit precision (Currency keeps 19 digits), invalid
// operation, divide by zero and overflow raised; the rest masked.
constexpr uint16_t kExecControlWord = 0x037F & ~(0x01 | 0x04 | 0x08);

// An instruction this build does not carry must never pass as done.
void opUnsupported(zorExec &x) {
  char text[96];
  snprintf(text, sizeof text, "Instruction %s (%u) is not supported by this interpreter",
           zorOpcodeName(x.op), (unsigned)x.op);
  zorRaise(x.thread, ZOR_ERR_UNSUPPORTED_OPCODE, text);
}

zorOpHandler gTable[ZOR_OPCODE_COUNT];
// The handlers as the families registered them: the quick loop stands in for
// some of them and runs only while they are still in the table (a profiler
// or a test may have replaced entries).
zorOpHandler gStock[ZOR_OPCODE_COUNT];

bool stockTable(const zorOpHandler *table) {
  for (unsigned i = 0; i < zorQuickOpcodeCount; ++i)
    if (table[zorQuickOpcodes[i]] != gStock[zorQuickOpcodes[i]]) return false;
  return true;
}

// Every opcode of the table gets a handler; the families override theirs.
#define ZOR_OP(num, ident, name, len, operands, stack) +1
constexpr unsigned kTableEntries = 0
#include "opcodes.def"
    ;
#undef ZOR_OP
static_assert(kTableEntries == ZOR_OPCODE_COUNT, "one handler per opcode of the table");

void buildTable() {
  for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i) gTable[i] = opUnsupported;
  zorRegisterValueOps(gTable);
  zorRegisterFrameOps(gTable);
  zorRegisterStatementOps(gTable);
  zorRegisterErrorOps(gTable);
  zorRegisterLockOps(gTable);
  zorRegisterObjectOps(gTable);
  zorRegisterLateBindOps(gTable);
  zorRegisterArithOps(gTable);
  zorRegisterVariantOps(gTable);
  zorRegisterDataOps(gTable);
  zorRegisterCalloutOps(gTable);
  // A PRINT or WRITE statement's record lives in the current frame's header,
  // so that an error unwinding the frame finds and drops it.
  zorSetOutputRecordSlot([](zorThread *t) -> void ** {
    if (t->fpRef && *t->fpRef) return reinterpret_cast<void **>(&zorFrameAt(*t->fpRef)->outputRecord);
    return &t->printRecord;
  });
  memcpy(gStock, gTable, sizeof gStock);
}

// Steps 2.1 and 2.2 of the loop: the floating-point unit set for p-code and
// errors posted from outside raised now.
void enterProtected(zorExec &x) {
  resetFpu();
  writeControlWord(kExecControlWord);
  x.thread->postError();
}

int32_t runLoop(void *arg) {
  zorExec &x = *static_cast<zorExec *>(arg);
  const zorOpHandler *table = gTable;
  enterProtected(x);
  if (stockTable(table)) return zorQuickLoop(x, table);
  for (;;) {
    uint16_t op = zorReadU16(x.ip);
    x.ip += 2;
    if (op >= ZOR_OPCODE_COUNT) {  // stepped over like NOP
      enterProtected(x);
      continue;
    }
    x.op = op;
    table[op](x);
    if (x.done) return x.status;
  }
}

struct DispatchArg {
  zorThread *thread;
  int16_t number;
};
int32_t runDispatch(void *arg) {
  auto *d = static_cast<DispatchArg *>(arg);
  return d->thread->dispatchRunError(d->number);
}
int32_t runResumeNext(void *arg) { return static_cast<zorThread *>(arg)->resumeNext(); }

// What a fault's text says about its code.
const char *faultName(uint32_t code) {
  switch (code) {
  case EXCEPTION_ACCESS_VIOLATION: return "Access violation";
  case EXCEPTION_STACK_OVERFLOW: return "Stack overflow";
  case EXCEPTION_ILLEGAL_INSTRUCTION: return "Illegal instruction";
  case EXCEPTION_PRIV_INSTRUCTION: return "Privileged instruction";
  case EXCEPTION_IN_PAGE_ERROR: return "In-page error";
  case EXCEPTION_DATATYPE_MISALIGNMENT: return "Misaligned data";
  case 0xE06D7363u: return "Foreign C++ exception";
  default: return "Exception";
  }
}

// Execute's filter: engine errors and x87 errors as the interpreter always
// maps them; integer division faults as BASIC's 11 and 6; and every other
// error-severity exception -- an access violation in a builtin or a DLL
// function above all -- as a fault that ends the run with -1003 instead of
// taking the host's process down. The fault's description goes into the
// thread's error text here, while the record is still at hand.
int32_t execFilter(const EXCEPTION_RECORD *record, zorSehFrame *frame) {
  if (int32_t e = zorSehMapException(record, ZOR_SEH_ENGINE_ERRORS | ZOR_SEH_FLOAT_ERRORS)) return e;
  uint32_t code = record->ExceptionCode;
  if (code == EXCEPTION_INT_DIVIDE_BY_ZERO) return ZOR_ERR_DIVISION_BY_ZERO;
  if (code == EXCEPTION_INT_OVERFLOW) return ZOR_ERR_OVERFLOW;
  if (code < 0xC0000000u) return 0;  // informational and warning codes pass on
  auto *t = static_cast<zorThread *>(frame->user);
  char *text = t->lastError.text;
  uintptr_t at = (uintptr_t)record->ExceptionAddress;
  if (code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    ULONG_PTR kind = record->ExceptionInformation[0];
    snprintf(text, ZOR_THREAD_ERROR_TEXT, "%s %s address 0x%08lX at 0x%08lX", faultName(code),
             kind == 1 ? "writing" : kind == 8 ? "executing" : "reading",
             (unsigned long)record->ExceptionInformation[1], (unsigned long)at);
  } else {
    snprintf(text, ZOR_THREAD_ERROR_TEXT, "%s (0x%08lX) at 0x%08lX", faultName(code),
             (unsigned long)code, (unsigned long)at);
  }
  t->lastError.textPtr = text;
  return ZOR_SEH_FAULT_ERROR;
}

}  // namespace

const zorOpHandler *zorDispatchTable() {
  static bool built = (buildTable(), true);
  (void)built;
  return gTable;
}

bool zorIsUnsupportedHandler(zorOpHandler handler) { return handler == opUnsupported; }

void zorRaise(zorThread *thread, int16_t number, const char *text) {
  thread->throwError(number, text, 0);
}

// ---- positions -------------------------------------------------------------------

uint16_t zorStatementLine(const uint8_t *codeBase, uint16_t offset) {
  if (!codeBase) return 0;
  const uint8_t *p = codeBase + offset;
  uint16_t op = zorReadU16(p);
  if (op == ZOR_OP_STATEMENT_B || op == ZOR_OP_BREAKPT_B) return p[2];
  if (op == ZOR_OP_STATEMENT_W || op == ZOR_OP_BREAKPT_W) return zorReadU16(p + 2);
  return 0;
}

void zorSavePosition(zorThread *t, uint8_t *fp) {
  if (t->callDepth) zorFrameAt(fp)->statementOffset = t->statementOffset;
  t->relativeLine = zorStatementLine(t->codeBase, t->statementOffset);
}

uint16_t zorCurrentCodeSize(zorThread *t) {
  zorProcEntry e;
  if (!t->moduleRecord || !zorModuleProcEntry(t->moduleRecord, t->procIndex, &e)) return 0;
  return e.codeSize;
}

zorStatus zorReloadCurrentCode(zorThread *t) {
  zorModule *m = zorModuleFromHandle(t->instance, t->module);
  if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
  t->moduleRecord = m;
  const uint8_t *code;
  if (zorStatus st = loadProcCode(t->instance, m, t->procIndex, &code)) return st;
  t->codeBase = const_cast<uint8_t *>(code);
  return 0;
}

zorStatus zorFetchModuleData(zorThread *t) {
  zorModule *m = t->moduleRecord;
  t->moduleData = nullptr;
  t->moduleDescrArea = nullptr;
  if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
  void *block = nullptr;
  uint8_t *data = nullptr;
  zorStatus st = getModuleInstanceData(t, &block, &data, m, t->me, t->instance, t->module);
  if (st) return st;
  if (!data) data = static_cast<uint8_t *>(block);
  t->moduleData = data;
  // Module values first (the module-variable lock at 0), then the
  // descriptors of String variables and arrays.
  if (data) t->moduleDescrArea = data + m->header.dataSize - 8u * m->header.descriptorCount;
  return 0;
}

// ---- call-out bracket ---------------------------------------------------------------

// Native code runs with the thread's own floating-point control word, p-code
// with the interpreter's (exceptions raised).
void zorBeginCallOut(zorThread *t) {
  ++t->callOutNesting;
  zorSetInInterpreter(false);
  t->instance->yieldCountdown = (uint16_t)t->yieldCountdown;
  zorUseHostFpu(t);
}

void zorEndCallOut(zorThread *t) {
  if (!t->callOutNesting) return;
  --t->callOutNesting;
  zorUseExecFpu();
  zorSetInInterpreter(true);
  zorMakeCurrent(t);
  t->yieldCountdown = t->instance->yieldCountdown;
}

void zorUseHostFpu(zorThread *t) {
  resetFpu();
  writeControlWord(t->fpControlWord);
}

void zorUseExecFpu() {
  resetFpu();
  writeControlWord(kExecControlWord);
}

// ---- tagged variants -------------------------------------------------------------------

void zorThread::pushVariant(const zorVariant *v) {
  uint8_t *&s = *spRef;
  auto put = [&](const void *p, uint32_t n) {
    if ((uint32_t)(s - stackBase) + n > stackCommitted) ensureStack(n);
    memcpy(s, p, n);
    s += n;
  };
  uint16_t vt = v->vt;
  uint32_t tag = vt;
  if (vt & ZOR_VAR_BYREF) {
    put(&v->byref, 4);
    tag = 0x4000u | (vt & 0xFFF);
  } else {
    switch (vt) {
    case 2: case 3: case 4: { uint32_t w = (uint32_t)v->lVal; if (vt == 2) w = (uint16_t)v->iVal; put(&w, 4); break; }
    case 5: case 6: case 7: put(v->raw, 8); break;
    case 8: {
      char *str = v->strVal;
      if (str && instance && (instance->flags & ZOR_IF_COPY_STRING_VARIANTS)) {
        str = ZorAllocStringLen(str, (uint16_t)ZorStringLen(str));
        if (!str) zorRaise(this, ZOR_ERR_OUT_OF_MEMORY);
        addStatementTemp((uint32_t)(uintptr_t)str, 0, ZOR_TEMP_STRING);
      }
      put(&str, 4);
      break;
    }
    case 9: {
      uint32_t cls = v->classId;
      put(&v->objVal, 4);
      put(&cls, 4);
      break;
    }
    default: break;  // Empty, Null, missing: the tag alone
    }
  }
  put(&tag, 4);
}

void zorThread::popVariant(zorVariant *v) {
  uint8_t *&s = *spRef;
  auto take = [&](void *p, uint32_t n) {
    s -= n;
    memcpy(p, s, n);
  };
  uint32_t tag;
  take(&tag, 4);
  tag &= 0xFFFF;
  v->reserved1 = v->reserved2 = v->classId = 0;
  memset(v->raw, 0, 8);
  if (tag & 0x4000) {
    take(&v->byref, 4);
    v->vt = (uint16_t)((tag & 0xFFF) | ZOR_VAR_BYREF);
    return;
  }
  v->vt = (uint16_t)tag;
  switch (tag) {
  case 2: { uint32_t w; take(&w, 4); v->iVal = (int16_t)(uint16_t)w; break; }
  case 3: case 4: take(v->raw, 4); break;
  case 5: case 6: case 7: take(v->raw, 8); break;
  case 8: take(&v->strVal, 4); break;
  case 9: {
    uint32_t cls;
    take(&cls, 4);
    v->classId = (uint16_t)cls;
    take(&v->objVal, 4);
    break;
  }
  case 10:  // a missing argument, as OLE spells it
    v->vt = 10;  // VT_ERROR
    v->lVal = (int32_t)0x80020004;  // DISP_E_PARAMNOTFOUND
    break;
  default: break;
  }
}

// ---- Execute --------------------------------------------------------------------------

zorStatus zorThread::execute(uint16_t resume) {
  zorDispatchTable();
  zorExec x = {this, ip, sp, fp, 0, 0, 0, GetCurrentThreadId()};
  ipRef = &x.ip;
  spRef = &x.sp;
  fpRef = &x.fp;
  resuming = resume ? 1 : 0;
  setFloatErrorHandler(nullptr);  // raise on the running thread's sink

  zorSehFrame frame;
  zorSehInit(&frame, ZOR_SEH_ALL);
  frame.filter = execFilter;
  frame.user = this;
  int32_t status;
  for (;;) {
    if (zorSehTry(&frame, runLoop, &x) == ZOR_SEH_COMPLETED) {
      status = frame.result;
      break;
    }
    int16_t number = (int16_t)frame.error;
    // Not raised by the engine: a hardware fault, or an exception of foreign
    // code that left its frames (a C++ exception escaping a handler too).
    bool fault = number == ZOR_SEH_FAULT_ERROR && frame.code != ZOR_SEH_ENGINE_CODE;
    if (fault && frame.code < ZOR_SEH_ENGINE_LIMIT) {
      snprintf(lastError.text, sizeof lastError.text, "Unhandled exception (0x%08lX)",
               (unsigned long)frame.code);
      lastError.textPtr = lastError.text;
    }
    resetFpu();
    collapseLock();
    // An error that did not come through the raise path (a fault, an x87
    // exception) still leaves no variable lock behind.
    releaseStatementLocks();
    reportErrors = 1;
    while (callOutNesting) zorEndCallOut(this);
    // A fault is no BASIC error: no ON ERROR handler sees it and the run
    // cannot go on past it. It ends the run like an untrapped error, with
    // the error record holding -1003 and the fault's description.
    if (number == ZOR_ERR_UNTRAPPED) reportErrors = 0;
    // Dispatch may itself fail (a frame's locals cannot be destroyed, code
    // cannot be fetched): that error ends the run.
    zorSehFrame inner;
    zorSehInit(&inner, ZOR_SEH_ALL);
    DispatchArg d = {this, number};
    if (zorSehTry(&inner, runDispatch, &d) == ZOR_SEH_COMPLETED)
      status = inner.result;
    else
      status = inner.error ? inner.error : ZOR_ERR_UNTRAPPED;
    if (status == 0) {
      x.done = 0;
      continue;
    }
    if (status == ZOR_ERR_RESUME_NEXT_PAST_END) status = 0;
    else if (status > 0) status = ZOR_ERR_UNTRAPPED;
    break;
  }
  resetFpu();
  writeControlWord(frame.controlWord);
  ip = x.ip;
  sp = x.sp;
  fp = x.fp;
  ipRef = &ip;
  spRef = &sp;
  fpRef = &fp;
  return (zorStatus)status;
}

zorStatus zorThread::runProcedure(zorModuleHandle handle, uint16_t index, uint16_t mode) {
  uint16_t savedCw = readControlWord();
  auto restoreCw = [&] {
    resetFpu();
    writeControlWord(savedCw);
  };
  module = handle;
  moduleRecord = zorModuleFromHandle(instance, handle);
  if (zorStatus st = zorFetchModuleData(this)) {
    runState = 0;
    restoreCw();
    return st;
  }
  procIndex = index;
  if (mode == 0) {
    ip = codeBase;
    relativeLine = 0;
    callDepth = 0;
  }
  if (!ip || !codeBase) {
    restoreCw();
    return ZOR_ERR_MODULE_NOT_LOADED;
  }
  runState = 1;
  zorSetInInterpreter(true);
  if (mode == 2 && !lastError.atBoundary) {
    zorSehFrame f;
    zorSehInit(&f, ZOR_SEH_ALL);
    zorStatus st = zorSehTry(&f, runResumeNext, this) == ZOR_SEH_COMPLETED ? (zorStatus)f.result
                                                                          : (zorStatus)f.error;
    if (st) {
      zorSetInInterpreter(false);
      restoreCw();
      return st == ZOR_ERR_RESUME_NEXT_PAST_END ? 0 : st;
    }
  }
  yieldCountdown = instance->yieldCountdown;
  zorStatus st = execute(mode == 3);
  instance->yieldCountdown = (uint16_t)yieldCountdown;
  zorSetInInterpreter(false);
  restoreCw();
  return st;
}
