// opprof: runs a BASIC file's MAIN with every instruction counted.
//
//   opprof.exe FILE.bas [OPTIONS [ARGS]]
//   OPPROF_PLAIN=1 opprof.exe ...   (no counting: the run's time alone)
//   OPPROF_CYCLES=1                 (cycles per handler, for the costly ones)
//   OPPROF_FASTOPS=1                (lean versions of the commonest Long
//                                    instructions, to see the overhead)
//   OPPROF_MASKED_FPU=1             (the Variant guard's control word kept
//                                    throughout, to see its switching cost)
//   OPPROF_PARTS=1                  (the pieces of calls, statements and
//                                    Variant operations timed alone, in the
//                                    middle of the run)
//   OPPROF_STATEMENTS=light|nolock|noposted|lean
//                  (statement instructions without all or part of their
//                   boundary work, to see what it costs)
//
// Linked with the engine's objects (not the DLL), it wraps each entry of the
// dispatch table in a handler that counts the instruction, then prints one
// line per opcode that ran, the most frequent first. OPTIONS is the compile
// option string, ARGS the command line.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "datatype.h"
#include "errors.h"
#include "execute.h"
#include "heap.h"
#include "instance.h"
#include "loader.h"
#include "modtable.h"
#include "opcodes.h"
#include "operators.h"
#include "process.h"
#include "thread.h"
#include "typeddata.h"
#include "variant.h"
#include "zor.h"

namespace {

zorOpHandler gOriginal[ZOR_OPCODE_COUNT];
uint64_t gCount[ZOR_OPCODE_COUNT];

uint64_t gCycles[ZOR_OPCODE_COUNT];

inline uint64_t cycles() {
  uint32_t lo, hi;
  __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
  return ((uint64_t)hi << 32) | lo;
}

// Counted before the call: a handler may leave by a structured exception.
// A handler that runs another through the table counts both.
void counted(zorExec &x) {
  ++gCount[x.op];
  gOriginal[x.op](x);
}

// OPPROF_CYCLES=1: also the time-stamp-counter cycles of each handler. The
// counter's own cost (tens of cycles, measured and subtracted) swamps cheap
// handlers, so only the expensive ones' figures mean much.
void timed(zorExec &x) {
  uint16_t op = x.op;
  ++gCount[op];
  uint64_t t0 = cycles();
  gOriginal[op](x);
  gCycles[op] += cycles() - t0;
}
void nothing(zorExec &) {}

// OPPROF_PARTS=1: at the 1000th ENTER, with the running thread's own state,
// the pieces that calls, returns, statements and Variant operations are made
// of are each timed alone, so that a slow handler can be taken apart without
// changing it. (The script must call a procedure a thousand times.)
bool gPartsDone = false;
uint64_t gEnters = 0;

template <class F> void timePart(const char *what, F f) {
  const int kRounds = 200000;
  LARGE_INTEGER q, a, b;
  QueryPerformanceFrequency(&q);
  QueryPerformanceCounter(&a);
  for (int i = 0; i < kRounds; ++i) f();
  QueryPerformanceCounter(&b);
  printf("  %-44s %8.1f ns\n", what, 1e9 * (double)(b.QuadPart - a.QuadPart) / q.QuadPart / kRounds);
}

void timeParts(zorExec &x) {
  zorThread *t = x.thread;
  zorInstance *inst = t->instance;
  zorModule *m = t->moduleRecord;
  uint16_t proc = t->procIndex;
  printf("pieces of calls, statements and Variant operations, each alone:\n");
  timePart("instance alloc + ZorFreeMem of 128 bytes", [&] { ZorFreeMem(inst->alloc(ZOR_LOCK_LIST_BYTES)); });
  timePart("loadProcCode (code already loaded)", [&] {
    const uint8_t *code;
    loadProcCode(inst, m, proc, &code);
  });
  timePart("zorModuleFromHandle", [&] { zorModuleFromHandle(inst, t->module); });
  timePart("zorModuleProcEntry", [&] {
    zorProcEntry e;
    zorModuleProcEntry(m, proc, &e);
  });
  timePart("zorModuleProcLocals + layoutOfVarTable", [&] {
    const uint8_t *table = nullptr;
    const char *names = nullptr;
    if (zorModuleProcLocals(m, proc, &table, &names) && table) layoutOfVarTable(table);
  });
  {
    const uint8_t *table = nullptr;
    const char *names = nullptr;
    if (zorModuleProcLocals(m, proc, &table, &names) && table) {
      // On scratch copies of a frame: the callee's frame is not built yet.
      static uint8_t frame[4096], descrs[4096];
      zorTypeLayout layout = layoutOfVarTable(table);
      timePart("walkDataBlock frame enter + exit (scratch)", [&] {
        walkDataBlock(inst, 4, m, ZOR_TD_FRAME_ENTER, &layout, frame + 2048, descrs + 2048, t->getContext());
        walkDataBlock(inst, 4, m, ZOR_TD_FRAME_EXIT, &layout, frame + 2048, descrs + 2048, t->getContext());
      });
    }
  }
  timePart("thread lock leave + enter (statement)", [&] {
    t->threadLock.leave();
    t->threadLock.enter();
  });
  timePart("postError with nothing posted", [&] { t->postError(); });
  timePart("freeStatementTemps with none", [&] { t->freeStatementTemps(); });
  timePart("GetCurrentThreadId", [&] { GetCurrentThreadId(); });
  // Variant arithmetic as ADD_V, MUL_V and MOD_V do it.
  zorContext *ctx = t->getContext();
  zorVariant l{}, r{}, out{};
  l.vt = ZOR_VT_I4;
  l.lVal = 123456;
  r.vt = ZOR_VT_I4;
  r.lVal = 789;
  timePart("applyBinaryOperator Long + Long", [&] { applyBinaryOperator(ctx, &zorOpPlus, &out, &l, &r); });
  timePart("applyBinaryOperator Long Mod Long", [&] { applyBinaryOperator(ctx, &zorOpMod, &out, &l, &r); });
  r.vt = ZOR_VT_R8;
  r.dblVal = 0.5;
  timePart("applyBinaryOperator Long * Double", [&] {
    applyBinaryOperator(ctx, &zorOpMultiplication, &out, &l, &r);
  });
  l.vt = ZOR_VT_R8;
  l.dblVal = 1234.5;
  timePart("applyBinaryOperator Double + Double", [&] { applyBinaryOperator(ctx, &zorOpPlus, &out, &l, &r); });
  timePart("fpuEnterGuard + fpuLeaveGuard", [&] { fpuLeaveGuard(fpuEnterGuard()); });
  {
    uint16_t cw, guard = 0x027F;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    timePart("  fnstcw", [&] { __asm__ __volatile__("fnstcw %0" : "=m"(cw)); });
    timePart("  fnclex", [&] { __asm__ __volatile__("fnclex"); });
    timePart("  fldcw of the same word", [&] { __asm__ __volatile__("fldcw %0" : : "m"(cw)); });
    timePart("  fldcw there and back", [&] {
      __asm__ __volatile__("fldcw %0" : : "m"(guard));
      __asm__ __volatile__("fldcw %0" : : "m"(cw));
    });
    const uint16_t pairs[][2] = {{0x037F, 0x027F}, {0x0372, 0x037F}, {0x0372, 0x0272}, {0x027F, 0x027E}};
    for (auto &p : pairs) {
      char what[64];
      snprintf(what, sizeof what, "  fldcw %04X <-> %04X", p[0], p[1]);
      uint16_t a0 = p[0], a1 = p[1];
      timePart(what, [&] {
        __asm__ __volatile__("fldcw %0" : : "m"(a0));
        __asm__ __volatile__("fldcw %0" : : "m"(a1));
      });
    }
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
    timePart("  fnclex + fldcw there and back", [&] {
      __asm__ __volatile__("fnclex");
      __asm__ __volatile__("fldcw %0" : : "m"(guard));
      __asm__ __volatile__("fnclex");
      __asm__ __volatile__("fldcw %0" : : "m"(cw));
    });
  }
  l.vt = ZOR_VT_I2;
  l.iVal = 12;
  timePart("changeVariantType Integer to Double", [&] { changeVariantType(ctx, &out, &l, 0, ZOR_VT_R8); });
  clearVariant(ctx, &out);
  timePart("getContext", [&] { t->getContext(); });
}

// OPPROF_FASTOPS=1: the commonest typed instructions of the workloads done
// the lean way (results written in place of the operands, no stack-commit
// test on each push, 32-bit division, the compiler's overflow builtins), to
// measure what the per-instruction overhead costs. Same results and errors
// for these workloads; not a general replacement.
inline uint32_t rd32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
inline int16_t rdOffset(zorExec &x) {
  int16_t v;
  memcpy(&v, x.ip, 2);
  x.ip += 2;
  return v;
}
void fastPushI4(zorExec &x) {
  memcpy(x.sp, x.ip, 4);
  x.ip += 4;
  x.sp += 4;
}
void fastPushLoc4(zorExec &x) {
  wr32(x.sp, rd32(x.fp + rdOffset(x)));
  x.sp += 4;
}
void fastStoreLoc4(zorExec &x) {
  x.sp -= 4;
  wr32(x.fp + rdOffset(x), rd32(x.sp));
}
template <int Kind> void fastBinL(zorExec &x) {
  int32_t b = (int32_t)rd32(x.sp - 4), a = (int32_t)rd32(x.sp - 8), r = 0;
  bool overflow = false;
  switch (Kind) {
  case 0: overflow = __builtin_add_overflow(a, b, &r); break;
  case 1: overflow = __builtin_sub_overflow(a, b, &r); break;
  case 2: overflow = __builtin_mul_overflow(a, b, &r); break;
  case 3:  // integer division
    if (b == 0) zorRaise(x.thread, ZOR_ERR_DIVISION_BY_ZERO);
    if (b == -1) overflow = __builtin_sub_overflow(0, a, &r);
    else r = a / b;
    break;
  case 4:  // Mod
    if (b == 0) zorRaise(x.thread, ZOR_ERR_DIVISION_BY_ZERO);
    r = b == -1 ? 0 : a % b;
    break;
  }
  if (overflow) zorRaise(x.thread, ZOR_ERR_OVERFLOW);
  x.sp -= 4;
  wr32(x.sp - 4, (uint32_t)r);
}

// OPPROF_MASKED_FPU=1: every statement loads the control word the Variant
// evaluator guard sets (all exceptions masked), so that the guard's own
// loads change nothing: what the guard's mask switching costs. Typed
// floating-point overflow then goes unnoticed; only for timing.
zorOpHandler gStatementB, gStatementW;
void maskedStatementB(zorExec &x) {
  uint16_t cw = 0x027F;
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
  gStatementB(x);
}
void maskedStatementW(zorExec &x) {
  uint16_t cw = 0x027F;
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
  gStatementW(x);
}

void timedEnter(zorExec &x) {
  if (!gPartsDone && ++gEnters == 1000) {
    gPartsDone = true;
    timeParts(x);
  }
  gOriginal[x.op](x);
}

enum StatementMode { kFull, kLight, kNoLock, kNoPosted, kLean };
StatementMode gStatementMode = kFull;

// The statement boundary as the interpreter does it, less the parts the mode
// leaves out; the yield schedule is left out in every mode (a test of a
// countdown).
void statementVariant(zorExec &x, uint8_t *at) {
  zorThread *t = x.thread;
  t->statementOffset = (uint16_t)(at - t->codeBase);
  t->freeStatementTemps();
  if (gStatementMode != kNoLock && gStatementMode != kLean) {
    t->threadLock.leave();
    t->threadLock.enter();
  }
  t->execFlags |= ZOR_EXEC_POSTED_CHECK;
  if (gStatementMode == kNoLock || (gStatementMode == kLean && t->errorNumber != 0)) t->postError();
  if (t->suspendState & ZOR_SUSPEND_REQUESTED) zorRaise(t, ZOR_ERR_SUSPEND_REQUEST);
  t->execFlags &= (uint16_t)~ZOR_EXEC_POSTED_CHECK;
}

int16_t ZORCALLBACK onCompileError(int16_t kind, int16_t number, int32_t line, const char *, const char *text) {
  fprintf(stderr, "line %ld: %s %d: %s\n", (long)line, kind == ZOR_COMPILE_WARNING ? "warning" : "error",
          number, text ? text : "");
  return 0;
}

int16_t ZORCALLBACK onUserIO(zorStringDescr *text, zorStringDescr *answer, zorContext *) {
  if (text && text->data) fwrite(text->data, 1, text->length, stdout);
  return answer ? 62 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: opprof FILE.bas [OPTIONS [ARGS]]\n");
    return 3;
  }
  if (!zorProcessAttach(GetModuleHandleA(nullptr))) return 2;
  zorInstance *inst = nullptr;
  if (ZorInitiate(&inst, nullptr) != 0) return 2;
  ZorSetUserIOCallBackEx(inst, (void *)onUserIO, ZOR_CALLBACK_FORM_CONTEXT);
  ZorSetInstanceFlags(inst, ZorGetInstanceFlags(inst) | ZOR_IF_KEEP_CRLF);

  char dir[MAX_PATH], module[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  GetTempFileNameA(dir, "zop", 0, module);
  const char *options = argc > 2 ? argv[2] : nullptr;
  if (ZorCompile(inst, argv[1], module, onCompileError, nullptr, options, nullptr) != 0) return 1;

  auto *table = const_cast<zorOpHandler *>(zorDispatchTable());
  // OPPROF_PLAIN=1: no wrappers, only the run's time.
  const char *plain = getenv("OPPROF_PLAIN");
  const char *withCycles = getenv("OPPROF_CYCLES");
  bool timing = withCycles && strcmp(withCycles, "1") == 0;
  double overhead = 0;
  if (timing) {
    gOriginal[0] = nothing;
    zorExec probe{};
    const int kProbes = 100000;
    for (int i = 0; i < kProbes; ++i) timed(probe);
    overhead = (double)gCycles[0] / kProbes;
    gCycles[0] = gCount[0] = 0;
  }
  if (!plain || strcmp(plain, "1") != 0)
    for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i) {
      gOriginal[i] = table[i];
      table[i] = timing ? timed : counted;
    }

  // OPPROF_STATEMENTS: statement instructions with parts of their boundary
  // work left out, to measure what each part costs (only for timing: a
  // script that needs the left-out work may misbehave).
  if (const char *mode = getenv("OPPROF_STATEMENTS")) {
    gStatementMode = strcmp(mode, "light") == 0      ? kLight
                     : strcmp(mode, "nolock") == 0   ? kNoLock
                     : strcmp(mode, "noposted") == 0 ? kNoPosted
                     : strcmp(mode, "lean") == 0     ? kLean
                                                     : kFull;
    if (gStatementMode == kLight) {
      // The statement's position stays recorded: error handlers need it.
      table[ZOR_OP_STATEMENT_B] = [](zorExec &x) {
        x.thread->statementOffset = (uint16_t)(x.ip - 2 - x.thread->codeBase);
        x.ip += 1;
      };
      table[ZOR_OP_STATEMENT_W] = [](zorExec &x) {
        x.thread->statementOffset = (uint16_t)(x.ip - 2 - x.thread->codeBase);
        x.ip += 2;
      };
    } else if (gStatementMode != kFull) {
      table[ZOR_OP_STATEMENT_B] = [](zorExec &x) { x.ip += 1; statementVariant(x, x.ip - 3); };
      table[ZOR_OP_STATEMENT_W] = [](zorExec &x) { x.ip += 2; statementVariant(x, x.ip - 4); };
    }
  }

  const char *fast = getenv("OPPROF_FASTOPS");
  if (fast && strcmp(fast, "1") == 0) {
    table[ZOR_OP_PUSHI4] = fastPushI4;
    table[ZOR_OP_PUSH_LOC4_W] = fastPushLoc4;
    table[ZOR_OP_STORE_LOC4] = fastStoreLoc4;
    table[ZOR_OP_ADD_L] = fastBinL<0>;
    table[ZOR_OP_SUB_L] = fastBinL<1>;
    table[ZOR_OP_MUL_L] = fastBinL<2>;
    table[ZOR_OP_DIV_L] = fastBinL<3>;
    table[ZOR_OP_MOD_L] = fastBinL<4>;
  }

  const char *masked = getenv("OPPROF_MASKED_FPU");
  if (masked && strcmp(masked, "1") == 0) {
    gStatementB = table[ZOR_OP_STATEMENT_B];
    gStatementW = table[ZOR_OP_STATEMENT_W];
    table[ZOR_OP_STATEMENT_B] = maskedStatementB;
    table[ZOR_OP_STATEMENT_W] = maskedStatementW;
  }

  const char *parts = getenv("OPPROF_PARTS");
  if (parts && strcmp(parts, "1") == 0) {
    for (uint16_t op : {ZOR_OP_ENTER_B, ZOR_OP_ENTER_W}) {
      if (table[op] != counted && table[op] != timed) gOriginal[op] = table[op];
      table[op] = timedEnter;
    }
  }

  zorThread *thread = nullptr;
  ZorCreateThread(inst, &thread);
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  int16_t st = ZorRun(thread, module, argc > 3 ? argv[3] : "");
  QueryPerformanceCounter(&b);
  DeleteFileA(module);
  if (st) fprintf(stderr, "run status %d\n", st);

  std::vector<unsigned> ops;
  uint64_t count = 0;
  for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i)
    if (gCount[i]) {
      ops.push_back(i);
      count += gCount[i];
    }
  std::sort(ops.begin(), ops.end(), [](unsigned l, unsigned r) { return gCount[l] > gCount[r]; });
  // Per-instruction cycle counts from the time-stamp counter are left out:
  // under virtualisation the counter's own cost swamps a handler's. The
  // counts and the run's time (without counting: OPPROF_PLAIN=1) are what
  // the timing experiments compare.
  double seconds = (double)(b.QuadPart - a.QuadPart) / f.QuadPart;
  if (count)
    printf("\n%llu instructions in %.3f s with counting (%.1f ns each)\n", (unsigned long long)count,
           seconds, 1e9 * seconds / count);
  else
    printf("\n%.3f s\n", seconds);
  if (count) printf("%-22s %12s %7s%s\n", "opcode", "count", "count%", timing ? "  cycles each" : "");
  if (timing) printf("(counter cost subtracted: %.1f cycles)\n", overhead);
  for (unsigned op : ops) {
    printf("%-22s %12llu %6.1f%%", zorOpcodeName(op), (unsigned long long)gCount[op], 100.0 * gCount[op] / count);
    if (timing) printf(" %12.1f", (double)gCycles[op] / gCount[op] - overhead);
    printf("\n");
  }
  ZorKillThread(thread);
  ZorTerminate(inst);
  zorProcessDetach();
  return 0;
}
