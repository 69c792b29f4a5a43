// The interpreter's shared pieces: the frame records that compiled code
// addresses by fixed offsets, the live registers of a running Execute, the
// dispatch table filled by the opcode families, the operand-stack helpers
// and the call-out bracket.
//
// Stack around a frame, low to high: caller's pushes (result space), the
// arguments (first argument highest), the 16-byte return record, the 32-byte
// frame header ending at fp, then the locals (frame descriptor area at their
// top, the statement temporaries list just below it).
#pragma once
#include <stdint.h>
#include <string.h>
#include "opcodes.h"
#include "thread.h"
#include "zor_thread.h"
#include "zor_types.h"

#pragma pack(push, 1)
struct zorReturnRecord {
  uint32_t me;
  uint32_t moduleHandle;
  uint16_t procIndex;
  uint16_t returnOffset;  // from the caller's code base, after the call
  uint16_t line;          // caller's relative line
  uint16_t reserved;
};
struct zorFrame {
  uint16_t onErrorTarget;    // ZOR_NO_HANDLER, ZOR_HANDLER_RESUME_NEXT or a code offset
  uint16_t statementOffset;  // stored whenever control leaves the frame
  uint16_t inHandler;
  uint16_t reserved0;
  uint32_t localsTop;        // sp right after ENTER
  uint32_t outputRecord;     // pending PRINT/WRITE record, or 0
  uint32_t callerFrame;
  uint32_t lockList;         // 32 lock pointers
  uint16_t argumentBytes;
  uint16_t descriptorCount;
  uint16_t statementTempsSize;
  uint16_t reserved1;
};
struct zorStatementTemp {
  uint32_t value;
  uint16_t param;
  uint16_t kind;
};
#pragma pack(pop)
static_assert(sizeof(zorReturnRecord) == 16, "return record is 16 bytes");
static_assert(sizeof(zorFrame) == 32, "frame header is 32 bytes");
static_assert(sizeof(zorStatementTemp) == 8, "statement temporary is 8 bytes");

constexpr uint32_t ZOR_FRAME_BELOW_FP = sizeof(zorFrame) + sizeof(zorReturnRecord);  // 48
constexpr uint16_t ZOR_NO_HANDLER = 0x7FFF;
constexpr uint16_t ZOR_HANDLER_RESUME_NEXT = 0x7FFE;
constexpr uint32_t ZOR_LOCK_LIST_BYTES = 128;
// Statement temporary kinds (tested in this order when disposed).
constexpr uint16_t ZOR_TEMP_OBJECT = 0;
constexpr uint16_t ZOR_TEMP_ADT = 0x01;
constexpr uint16_t ZOR_TEMP_OLE_BSTR = 0x02;
constexpr uint16_t ZOR_TEMP_VARIANT = 0x04;
constexpr uint16_t ZOR_TEMP_CALL_DESCR = 0x08;
constexpr uint16_t ZOR_TEMP_STRING = 0x10;
// Stack margin ENTER keeps committed above a new frame's locals.
constexpr uint32_t ZOR_ENTER_MARGIN = 256;
// The error with which an instruction this build does not carry ends.
constexpr int16_t ZOR_ERR_UNSUPPORTED_OPCODE = 51;

inline zorFrame *zorFrameAt(uint8_t *fp) { return reinterpret_cast<zorFrame *>(fp - sizeof(zorFrame)); }
inline zorReturnRecord *zorReturnAt(uint8_t *fp) {
  return reinterpret_cast<zorReturnRecord *>(fp - ZOR_FRAME_BELOW_FP);
}

// The live registers of one running Execute. The thread's ipRef, spRef and
// fpRef designate ip, sp and fp here while it runs.
struct zorExec {
  zorThread *thread;
  uint8_t *ip;
  uint8_t *sp;
  uint8_t *fp;
  uint16_t op;      // opcode being executed (for messages)
  uint8_t done;     // a handler asks the loop to leave with status
  int16_t status;
  DWORD osThread;   // the operating-system thread running this Execute
};

typedef void (*zorOpHandler)(zorExec &x);

// Each opcode family fills its entries; every other entry raises
// ZOR_ERR_UNSUPPORTED_OPCODE naming the instruction.
void zorRegisterValueOps(zorOpHandler *table);
void zorRegisterFrameOps(zorOpHandler *table);
void zorRegisterStatementOps(zorOpHandler *table);
void zorRegisterErrorOps(zorOpHandler *table);
void zorRegisterLockOps(zorOpHandler *table);
void zorRegisterObjectOps(zorOpHandler *table);
void zorRegisterLateBindOps(zorOpHandler *table);
// The table (built once, on first use).
const zorOpHandler *zorDispatchTable();
// True for the handler of instructions this build does not carry.
bool zorIsUnsupportedHandler(zorOpHandler handler);

// ---- the statement boundary ---------------------------------------------------------

// True when this OS thread holds the thread lock and no other OS thread
// waits for it: giving it up and taking it again would change nothing. Only
// the holder writes the owner, and a waiter shows in the critical section's
// lock count (0 or -2 while held with nobody waiting, by the two encodings
// in use); any other value takes the slow way.
inline bool zorLockUncontended(zorExec &x, zorThread *t) {
  zorLock &l = t->threadLock;
  if (__atomic_load_n(&l.owner, __ATOMIC_RELAXED) != x.osThread || !l.depth) return false;
  if (l.depth > 1) return true;  // leaving once would not release it
  LONG count = __atomic_load_n(&l.cs.LockCount, __ATOMIC_RELAXED);
  return count == 0 || count == -2;
}

// True when a statement's boundary work comes down to recording its offset
// and counting down to the next yield: no temporaries, no waiting OS thread,
// no posted error or suspension request, no yield due. Errors are posted and
// suspensions asked for under the thread lock, which this OS thread holds.
inline bool zorQuietStatement(zorExec &x, zorThread *t) {
  return !t->hasStatementTemps() && zorLockUncontended(x, t) && !t->errorNumber &&
         !(t->suspendState & ZOR_SUSPEND_REQUESTED) && t->yieldCountdown > 1;
}

// The dispatch loop with the commonest instructions in place (quickloop.cpp),
// used while the table holds the stock handlers of the opcodes it lists.
int32_t zorQuickLoop(zorExec &x, const zorOpHandler *table);
extern const uint16_t zorQuickOpcodes[];
extern const unsigned zorQuickOpcodeCount;

// ---- operand access -------------------------------------------------------------

inline uint8_t rdB(zorExec &x) { return *x.ip++; }
inline int8_t rdC(zorExec &x) { return (int8_t)*x.ip++; }
inline uint16_t rdW(zorExec &x) { uint16_t v = zorReadU16(x.ip); x.ip += 2; return v; }
inline int16_t rdS(zorExec &x) { int16_t v = zorReadS16(x.ip); x.ip += 2; return v; }
inline uint32_t rdD(zorExec &x) { uint32_t v = zorReadU32(x.ip); x.ip += 4; return v; }

// ---- operand stack --------------------------------------------------------------

// Commits n more bytes above sp when needed (raises 28 when it cannot).
inline void zorNeedStack(zorExec &x, uint32_t n) {
  zorThread *t = x.thread;
  if ((uint32_t)(x.sp - t->stackBase) + n > t->stackCommitted) t->ensureStack(n);
}
inline void push32(zorExec &x, uint32_t v) {
  zorNeedStack(x, 4);
  memcpy(x.sp, &v, 4);
  x.sp += 4;
}
inline void push64(zorExec &x, uint64_t v) {
  zorNeedStack(x, 8);
  memcpy(x.sp, &v, 8);
  x.sp += 8;
}
inline void pushPtr(zorExec &x, const void *p) { push32(x, (uint32_t)(uintptr_t)p); }
inline uint32_t pop32(zorExec &x) {
  uint32_t v;
  x.sp -= 4;
  memcpy(&v, x.sp, 4);
  return v;
}
inline uint64_t pop64(zorExec &x) {
  uint64_t v;
  x.sp -= 8;
  memcpy(&v, x.sp, 8);
  return v;
}
inline int16_t popInt(zorExec &x) { return (int16_t)(uint16_t)pop32(x); }
inline uint8_t *popPtr(zorExec &x) { return reinterpret_cast<uint8_t *>((uintptr_t)pop32(x)); }
inline uint32_t top32(zorExec &x) {
  uint32_t v;
  memcpy(&v, x.sp - 4, 4);
  return v;
}

// ---- raising --------------------------------------------------------------------

// Raises a run-time error of the thread: inside Execute it unwinds to the
// error dispatch and does not return; elsewhere (frames dropped by a halt)
// the error is posted and the call returns.
void zorRaise(zorThread *thread, int16_t number, const char *text = nullptr);

// ---- positions ------------------------------------------------------------------

// The relative line carried by the statement instruction at that offset.
uint16_t zorStatementLine(const uint8_t *codeBase, uint16_t offset);
// Stores the statement offset in the current frame and the line in the thread
// (control leaves the frame: a call, a host event, an error).
void zorSavePosition(zorThread *t, uint8_t *fp);
// Code size of the running procedure (0 when unknown).
uint16_t zorCurrentCodeSize(zorThread *t);
// Fetches the running procedure's code again (codeBase); its status.
zorStatus zorReloadCurrentCode(zorThread *t);
// Gets the running module's data block and descriptor area into the thread.
zorStatus zorFetchModuleData(zorThread *t);

// ---- call-out bracket -------------------------------------------------------------

// Leaving p-code for native code: the in-interpreter flag is cleared and the
// yield countdown published to the instance; the end restores both.
void zorBeginCallOut(zorThread *t);
void zorEndCallOut(zorThread *t);
// The floating-point unit reset to the thread's own control word (host code
// runs with it) or to the interpreter's.
void zorUseHostFpu(zorThread *t);
void zorUseExecFpu();
