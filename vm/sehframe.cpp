// The interpreter's structured-exception frame: mapping and the handler. The
// registration itself and the jump back live in sehframe_x86.S.
#include "sehframe.h"

#include <stddef.h>
#include <string.h>

extern "C" void zorSehJumpBack(zorSehFrame *frame) __attribute__((noreturn));
extern "C" int zorSehTryRaw(zorSehFrame *frame, zorSehBody body, void *arg);
extern "C" int32_t zorSehGuardRaw(zorSehBody body, void *arg, zorSehGuardRecord *guard);

// The assembly addresses these fields by offset.
static_assert(offsetof(zorSehFrame, next) == 0, "registration first");
static_assert(offsetof(zorSehFrame, registration) == 4, "registration second");
static_assert(offsetof(zorSehFrame, ebx) == 8, "saved registers");
static_assert(offsetof(zorSehFrame, esp) == 24, "saved esp");
static_assert(offsetof(zorSehFrame, resume) == 28, "resume address");
static_assert(offsetof(zorSehFrame, result) == 48, "body result");

namespace {

const int16_t kOverflow = 6;
const int16_t kDivisionByZero = 11;
const int16_t kUnderflow = -1009;

// A C++ exception must not leave the body: it would pass the registration
// without unlinking it. The trampoline turns it into a catch.
constexpr uint32_t kCxxExceptionCode = 0x20474343u;  // reported as frame->code

struct Trampoline {
  zorSehBody body;
  void *arg;
  bool threw;
};

int32_t runTrampoline(void *p) {
  auto *t = static_cast<Trampoline *>(p);
  try {
    return t->body(t->arg);
  } catch (...) {
    t->threw = true;
    return 0;
  }
}

const zorSehErrorRecord *engineRecordOf(const EXCEPTION_RECORD *record) {
  if (!record || record->NumberParameters < 1) return nullptr;
  return reinterpret_cast<const zorSehErrorRecord *>(record->ExceptionInformation[0]);
}

bool isHardwareFault(DWORD code) {
  switch (code) {
  case EXCEPTION_ACCESS_VIOLATION:
  case EXCEPTION_DATATYPE_MISALIGNMENT:
  case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
  case EXCEPTION_FLT_DENORMAL_OPERAND:
  case EXCEPTION_FLT_INEXACT_RESULT:
  case EXCEPTION_FLT_STACK_CHECK:
  case EXCEPTION_ILLEGAL_INSTRUCTION:
  case EXCEPTION_IN_PAGE_ERROR:
  case EXCEPTION_PRIV_INSTRUCTION:
  case EXCEPTION_STACK_OVERFLOW:
  case EXCEPTION_GUARD_PAGE:
  case EXCEPTION_NONCONTINUABLE_EXCEPTION:
  case EXCEPTION_INVALID_DISPOSITION:
    return true;
  default:
    return false;
  }
}

}  // namespace

extern "C" {

int32_t mapExceptionToError(uint32_t code, const EXCEPTION_RECORD *record) {
  if (code < ZOR_SEH_ENGINE_LIMIT) {
    // An engine error without its record (or with number 0) must still stop
    // here rather than escape as an unknown exception.
    const zorSehErrorRecord *engine = engineRecordOf(record);
    if (!engine || (int16_t)engine->number == 0) return ZOR_SEH_FAULT_ERROR;
    return (int16_t)engine->number;
  }
  switch (code) {
  case EXCEPTION_FLT_DIVIDE_BY_ZERO: return kDivisionByZero;
  case EXCEPTION_FLT_INVALID_OPERATION:
  case EXCEPTION_FLT_OVERFLOW: return kOverflow;
  case EXCEPTION_FLT_UNDERFLOW: return kUnderflow;
  default: return 0;
  }
}

int32_t zorSehMapException(const EXCEPTION_RECORD *record, uint32_t mask) {
  if (!record) return 0;
  DWORD code = record->ExceptionCode;
  if (code < ZOR_SEH_ENGINE_LIMIT)
    return (mask & ZOR_SEH_ENGINE_ERRORS) ? mapExceptionToError(code, record) : 0;
  int32_t error = mapExceptionToError(code, record);
  if (error) return (mask & ZOR_SEH_FLOAT_ERRORS) ? error : 0;
  if (!(mask & ZOR_SEH_FAULTS)) return 0;
  if (code == EXCEPTION_INT_DIVIDE_BY_ZERO) return kDivisionByZero;
  if (code == EXCEPTION_INT_OVERFLOW) return kOverflow;
  return isHardwareFault(code) ? ZOR_SEH_FAULT_ERROR : 0;
}

void zorSehInit(zorSehFrame *frame, uint32_t mask) {
  memset(frame, 0, sizeof *frame);
  frame->mask = mask;
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  frame->controlWord = cw;
}

// A stack overflow uses up the stack's guard page; without a new one the next
// overflow would be an access violation past the stack's end. The lowest
// accessible committed page of this thread's stack becomes the guard again.
static void restoreStackGuard() {
  MEMORY_BASIC_INFORMATION mbi;
  char *sp = reinterpret_cast<char *>(&mbi);
  if (!VirtualQuery(sp, &mbi, sizeof mbi)) return;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  char *p = static_cast<char *>(mbi.AllocationBase);
  while (p < sp && VirtualQuery(p, &mbi, sizeof mbi)) {
    if (mbi.State == MEM_COMMIT && !(mbi.Protect & PAGE_NOACCESS)) {
      if (mbi.Protect & PAGE_GUARD) return;  // still there
      if (p + 2 * si.dwPageSize < sp) {
        DWORD old;
        VirtualProtect(p, si.dwPageSize, PAGE_READWRITE | PAGE_GUARD, &old);
      }
      return;
    }
    p = static_cast<char *>(mbi.BaseAddress) + mbi.RegionSize;
  }
}

int zorSehTry(zorSehFrame *frame, zorSehBody body, void *arg) {
  Trampoline t = {body, arg, false};
  int r = zorSehTryRaw(frame, &runTrampoline, &t);
  if (r == ZOR_SEH_CAUGHT && frame->code == EXCEPTION_STACK_OVERFLOW) restoreStackGuard();
  if (r == ZOR_SEH_COMPLETED && t.threw) {
    frame->error = ZOR_SEH_FAULT_ERROR;
    frame->code = kCxxExceptionCode;
    frame->address = nullptr;
    frame->text = nullptr;
    frame->errorFlags = 0;
    frame->catches++;
    return ZOR_SEH_CAUGHT;
  }
  return r;
}

int32_t zorSehGuarded(zorSehBody body, void *arg, zorSehCleanup cleanup, void *cleanupArg) {
  zorSehGuardRecord guard = {cleanup, cleanupArg};
  return zorSehGuardRaw(body, arg, &guard);
}

EXCEPTION_DISPOSITION __cdecl zorSehGuardHandler(EXCEPTION_RECORD *record, void *establisher,
                                                 CONTEXT *, void *) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    zorSehGuardRecord *guard = static_cast<zorSehGuardRecord **>(establisher)[2];
    if (zorSehCleanup cleanup = guard->cleanup) {
      guard->cleanup = nullptr;  // once, even if the unwind passes again
      cleanup(guard->arg);
    }
  }
  return ExceptionContinueSearch;
}

void zorSehRaise(const zorSehErrorRecord *record) {
  ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(record);
  RaiseException(ZOR_SEH_ENGINE_CODE, 0, 1, &argument);
}

zorSehFrame *zorSehInnermost(void) {
  EXCEPTION_REGISTRATION_RECORD *head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
  for (EXCEPTION_REGISTRATION_RECORD *r = head;
       r && r != reinterpret_cast<EXCEPTION_REGISTRATION_RECORD *>(~(uintptr_t)0); r = r->Next) {
    if (reinterpret_cast<void *>(r->Handler) == reinterpret_cast<void *>(&zorSehHandler))
      return reinterpret_cast<zorSehFrame **>(r)[2];
  }
  return nullptr;
}

EXCEPTION_DISPOSITION __cdecl zorSehHandler(EXCEPTION_RECORD *record, void *establisher,
                                            CONTEXT *, void *) {
  // During an unwind the frame is only being passed over (or is the target).
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  zorSehFrame *frame = static_cast<zorSehFrame **>(establisher)[2];
  int32_t error = frame->filter ? frame->filter(record, frame)
                                : zorSehMapException(record, frame->mask);
  if (!error) return ExceptionContinueSearch;

  // Copy what the raiser handed over before its frame is abandoned.
  frame->error = error;
  frame->code = record->ExceptionCode;
  frame->address = record->ExceptionAddress;
  frame->text = nullptr;
  frame->errorFlags = 0;
  if (record->ExceptionCode < ZOR_SEH_ENGINE_LIMIT) {
    if (const zorSehErrorRecord *engine = engineRecordOf(record)) {
      frame->text = engine->text;
      frame->errorFlags = engine->flags;
    }
  }
  frame->catches++;

  // Let every registration between the raiser and this frame run its unwind
  // handler and drop off the chain; RtlUnwind returns here with FS:[0] ==
  // frame.
  RtlUnwind(establisher, nullptr, record, nullptr);

  // A float fault leaves the x87 unit with pending status and possibly a
  // half-used register stack.
  uint16_t cw = frame->controlWord;
  __asm__ __volatile__("fninit\n\tfldcw %0" : : "m"(cw));
  zorSehJumpBack(frame);
}

}  // extern "C"
