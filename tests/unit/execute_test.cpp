// The interpreter run through real instances, threads and loaded modules:
// hand-assembled p-code in module files built with the format's writers.
// Covers the dispatch loop, plain value instructions, frames and calls
// (same module and across modules), statements with the yield schedule,
// suspension, STOP and HALT, and error dispatch with ON ERROR and RESUME.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "errors.h"
#include "execute.h"
#include "instance.h"
#include "modformat.h"
#include "modtable.h"
#include "opcodes.h"
#include "pcode_testing.h"
#include "thread.h"
#include "zor_callback.h"
#include "zor_instance.h"
#include "zor_module.h"
#include "zor_thread.h"
#include "zor_variant.h"

namespace {

// Type codes given to function() for procedures that return a value. kLong results fill four
// bytes, so tests can pack two words into one result: the low word at resultSlot(n), the high word
// two bytes above it. Procedures declared with 5 are called with a null result pointer.
constexpr uint32_t kInteger = 0x80, kLong = 0x81;
// Frame offsets of a procedure's result slot, by its argument count.
int16_t resultSlot(int args) { return (int16_t)(-48 - 4 * args - 4); }

// ---- fixture ------------------------------------------------------------------------------

struct Events {
  // Holds the codes in arrival order, with plain yields recorded as 0. Its size doubles as the
  // call counter for suspendAt, temps and plantLockList, so errors and breakpoints advance that
  // count too.
  std::vector<int16_t> codes;
  zorThread *thread = nullptr;
  // Compared with codes.size() after the new code is added, so 3 means the third callback. The
  // default -1 never matches.
  int suspendAt = -1;       // yield number at which the callback asks for a suspension
  int16_t answerBreak = 0;  // answer to breakpoints and STOP
  std::vector<zorVariant *> temps;  // handed to the thread at the second yield
  bool plantLockList = false;       // a pending lock list appears at the first yield
  std::vector<void *> pendingSeen;  // the pending lock list at each yield
};
// recordYield ignores its context argument and finds its recorder through this pointer. The
// fixture sets it before a script runs and clears it at teardown.
Events *gEvents = nullptr;

// Stands in for the host. The return value steers the run: 0 lets it go on, a positive code ends
// it, and for breakpoints and STOP the test chooses the answer through answerBreak.
int16_t ZORCALLBACK recordYield(int16_t code, zorContext *) {
  Events &e = *gEvents;
  e.codes.push_back(code);
  if (e.codes.size() > 2000) return 999;  // a run that would never end
  if (code == 0 && (int)e.codes.size() == e.suspendAt) ZorThreadSuspend(e.thread);
  // Sampled before a list may be planted just below, so pendingSeen[0] shows the state before
  // planting and pendingSeen[1] shows what was left of the planted list one yield later.
  if (code == 0) e.pendingSeen.push_back(e.thread->pendingLockList);
  if (code == 0 && e.codes.size() == 1 && e.plantLockList)
    e.thread->pendingLockList = static_cast<void **>(e.thread->instance->alloc(ZOR_LOCK_LIST_BYTES));
  // The count includes the current code, so with an interval of 1 this happens at the start of the
  // second statement. The variants stay owned by the test; the thread gets their addresses, passed
  // as 32-bit values.
  if (code == 0 && e.codes.size() == 2)
    for (zorVariant *v : e.temps) e.thread->addStatementTemp((uint32_t)(uintptr_t)v, 0, ZOR_TEMP_VARIANT);
  if (code == ZOR_ERR_BREAKPOINT || code == ZOR_ERR_SUSPENDED) return e.answerBreak;
  // Negative codes other than the two above, such as a failed assertion, fall through to 0, which
  // tells the interpreter to carry on with the next statement.
  if (code > 0) return code;  // errors end the run
  return 0;
}

class Execute : public PcodeTest {
protected:
  Execute() : PcodeTest("zorexec", true) {}
  // Needs the thread member to be set already, because recordYield reaches the suspension call and
  // the temporaries through events.thread.
  void afterEngine() override {
    events.thread = thread;
    gEvents = &events;
  }
  // The base teardown goes first, while gEvents still points at events, because recordYield
  // dereferences the pointer without a null check.
  void TearDown() override {
    PcodeTest::TearDown();
    gEvents = nullptr;
  }
  // A positive 1 yields at each statement, a negative -n once per n statements, and 0 turns yields
  // off. With 0 the callback still receives breakpoints, STOP and errors, which several tests rely
  // on to get an event list without yields in it.
  void yieldEvery(int16_t interval) {
    ZorSetCallBackEx(inst, reinterpret_cast<void *>(recordYield), interval, ZOR_CALLBACK_FORM_CONTEXT);
  }
  Events events;
};

// ---- the loop, values and frames -----------------------------------------------------------------

TEST_F(Execute, FunctionReturnsThroughItsResultSlot) {
  Asm a;
  a.enter(0, 8, 0, 4).stmt(1);
  // PUSHI1 widens its byte with zeros, so 0xFF becomes 255. PUSHI1N, used further down, fills the
  // high byte with ones, so 0xFE becomes 0xFFFE, which is -2.
  a.op(ZOR_OP_PUSHI1).b(0xFF).op(ZOR_OP_STORE_LOC2).w(0);  // local = 255
  a.op(ZOR_OP_PUSH_LOC1_B).b(0).op(ZOR_OP_OP_NOPOP_2_W).w(2);  // byte 0xFF pushes 255
  // The store before this keeps its value on the stack, so it has to be popped by hand. The copy
  // at local offset 2 is what the next line reads back.
  a.op(ZOR_OP_POP);
  a.op(ZOR_OP_PUSH_LOC2_B).b(2).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  a.op(451).op(0xFFFF);  // beyond the table: stepped over like NOP
  a.op(ZOR_OP_PUSHI1N).b(0xFE).op(ZOR_OP_STORE_LOC2).w((uint16_t)(resultSlot(0) + 2));  // -2
  a.stmt(2).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("F", kLong, a.done())};
  zorModuleHandle h = load("Values", m);
  uint32_t r = 0;
  // The stack pointer of the idle thread is expected to equal the stack base, so the base is noted
  // before the call and compared afterwards.
  uint8_t *base = thread->stackBase;
  ASSERT_EQ(call(h, 0, &r), 0);
  // The low word is the 255 that went through both locals, 0x00FF, and the high word is -2,
  // 0xFFFE. A sign-extended byte load would have given 0xFFFF in the low word.
  EXPECT_EQ(r, 0xFFFE00FFu);
  EXPECT_EQ(thread->callDepth, 0);
  EXPECT_EQ(thread->sp, base);  // result popped, nothing left behind
  EXPECT_EQ(thread->ipRef, &thread->ip);
  EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
}

TEST_F(Execute, CallsPassArgumentsByReferenceAndReturn) {
  // F: local = 21; result = Set99(local) ; result high word = local.
  Asm f;
  f.enter(0, 8, 0, 4).stmt(1);
  f.op(ZOR_OP_PUSHI1).b(21).op(ZOR_OP_STORE_LOC2).w(0);
  // PUSHZ4 reserves the callee's result slot, and it must come before the arguments because the
  // slot lies below them: at -56 with one argument at -52. The argument is the address of the
  // local, and CALL_B 1 picks the second procedure of the module.
  f.op(ZOR_OP_PUSHZ4).op(ZOR_OP_PUSHA_LOC_B).b(0).op(ZOR_OP_CALL_B).b(1);
  f.op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  // The local is read again after the call. It holds 99 if the callee wrote through the address,
  // and would still be 21 if a copy had been passed.
  f.stmt(2).op(ZOR_OP_PUSH_LOC2_B).b(0).op(ZOR_OP_STORE_LOC2).w((uint16_t)(resultSlot(0) + 2));
  f.op(ZOR_OP_LEAVE).w(0);
  // Set99(p): p = 99; Set99 = p + nothing (the value read back through p).
  Asm s;
  s.enter(0, 0, 4, 4).stmt(1);
  // The value is pushed first and the address second, since STORE2 takes the address from the top
  // of the stack. PUSH_ADDR_B fetches the pointer held in the argument slot at -52, whereas
  // PUSH_PARAM2_B on the next line follows that pointer and fetches the word behind it.
  s.op(ZOR_OP_PUSHI1).b(99).op(ZOR_OP_PUSH_ADDR_B).b((uint8_t)-52).op(ZOR_OP_STORE2);
  s.op(ZOR_OP_PUSH_PARAM2_B).b((uint8_t)-52).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(1));
  s.op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("F", kLong, f.done()), function("Set99", kInteger, s.done(), {0x4080})};
  zorModuleHandle h = load("Calls", m);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ(r & 0xFFFF, 99u);
  EXPECT_EQ(r >> 16, 99u);
  EXPECT_EQ(thread->callDepth, 0);
}

TEST_F(Execute, JumpsAndOnGoto) {
  // ON n GOTO L1, L2 with n from the argument; out of range continues after the table.
  Asm a;
  a.enter(0, 0, 4, 4).stmt(1);
  a.op(ZOR_OP_PUSH_PARAM2_B).b((uint8_t)-52);
  a.op(ZOR_OP_ON_GOTO).w(6).to("one").to("two");
  // Reached when n selects no label. The 100 marks this path, so n = 0 and n = 3 can both be told
  // from the two labels.
  a.op(ZOR_OP_PUSHI1).b(100).op(ZOR_OP_JUMP_W).to("store");
  a.label("one").op(ZOR_OP_PUSHI1).b(1).op(ZOR_OP_JUMP_W).to("store");
  // A zero must take the JUMPIF_FALSE branch; if it didn't, the following line would store 50. The
  // -1 at the label must then not branch, so a result of 2 shows both directions of the
  // conditional jump.
  a.label("two").op(ZOR_OP_PUSHI_0).op(ZOR_OP_JUMPIF_FALSE_W).to("zero");
  a.op(ZOR_OP_PUSHI1).b(50).op(ZOR_OP_JUMP_W).to("store");
  a.label("zero").op(ZOR_OP_PUSHI1N).b(0xFF).op(ZOR_OP_JUMPIF_FALSE_W).to("store");  // -1 falls through
  a.op(ZOR_OP_PUSHI1).b(2);
  a.label("store").op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(1));
  a.op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Pick", kInteger, a.done(), {0x4080})};
  zorModuleHandle h = load("Jumps", m);
  struct { int16_t n; uint32_t expected; } cases[] = {{0, 100}, {1, 1}, {2, 2}, {3, 100}};
  for (auto &c : cases) {
    int16_t n = c.n;
    // A stale pattern instead of 0, so a call that leaves the result unwritten is noticed. The
    // comparison uses the low word because the function returns an integer.
    uint32_t r = 0xDEAD;
    ASSERT_EQ(call(h, 0, &r, {&n}), 0) << c.n;
    EXPECT_EQ((uint16_t)r, c.expected) << c.n;
  }
  // Out of range is not the same as invalid: 3 simply continues after the table, but 256 raises an
  // illegal call error, and with no handler the run ends untrapped.
  int16_t bad = 256;
  uint32_t r = 0;
  EXPECT_EQ(call(h, 0, &r, {&bad}), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(errorInfo().number, ZOR_ERR_ILLEGAL_CALL);
}

TEST_F(Execute, CrossModuleCallsLinkAndRelinkAfterReload) {
  // Builds one variant of the library. The value tells which build answered, shifted moves Get
  // from index 0 to index 1, and scope and sig let a later part of the test break the link on
  // purpose.
  auto target = [](uint8_t value, bool shifted, uint16_t scope, uint32_t sig) {
    Asm g;
    g.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_PUSHI1).b(value).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
    g.op(ZOR_OP_LEAVE).w(0);
    Module b;
    Proc get = function("Get", kInteger, g.done());
    get.scope = scope;
    get.signature = sig;
    // The procedure put in front consists of a single HALT. A caller that still used the old index
    // 0 would land here and end with ZOR_ERR_HALT instead of returning 88.
    if (shifted) b.procs.push_back(function("Other", 5, Bytes{ZOR_OP_HALT, 0}));
    b.procs.push_back(get);
    return b;
  };
  // The library is written to disk but not loaded by the test. The first CALLX_B has to bring it
  // in, which is why ZorFindModule can find it further down.
  std::string pathB = write("Lib", build(target(77, false, 0, kSig)));
  Asm f;
  // CALLX_B names an entry of the import table, here 0 for Get, whose library is the external
  // script at pathB. The result slot is reserved first, as for a call within the module.
  f.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_PUSHZ4).op(ZOR_OP_CALLX_B).b(0);
  f.op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module a;
  a.procs = {function("F", kInteger, f.done())};
  a.extScripts = {pathB};
  a.imports = {{"Get", 0}};
  zorModuleHandle h = load("App", a);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ((uint16_t)r, 77u);
  ASSERT_EQ(call(h, 0, &r), 0);  // linked once, called again
  EXPECT_EQ((uint16_t)r, 77u);

  // The library goes away and comes back with Get at another index.
  zorModuleHandle lib;
  ASSERT_EQ(ZorFindModule(inst, "Lib", &lib), 0);
  ASSERT_EQ(ZorUnload(inst, lib), 0);
  // The replacement is written after the unload and before the next call, so that call has to load
  // the new file and look Get up by name again.
  write("Lib", build(target(88, true, 0, kSig)));
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ((uint16_t)r, 88u);

  // Two ways to fail at link time: a private Get counts as not found, and a Get whose signature
  // differs by one is found but rejected for its interface.
  struct { uint16_t scope; uint32_t sig; int16_t error; } bad[] = {
      {ZOR_PROC_PRIVATE, kSig, ZOR_ERR_EXTERNAL_NOT_FOUND},
      {0, kSig + 1, ZOR_ERR_EXTERNAL_INTERFACE},
  };
  for (auto &c : bad) {
    // An untrapped error leaves the thread suspended, so the second round must halt the first
    // round's run before its module is unloaded. In the first round the thread is idle already.
    ZorThreadHalt(thread);
    ASSERT_EQ(ZorFindModule(inst, "Lib", &lib), 0);
    ASSERT_EQ(ZorUnload(inst, lib), 0);
    write("Lib", build(target(1, false, c.scope, c.sig)));
    EXPECT_EQ(call(h, 0, &r), ZOR_ERR_UNTRAPPED);
    EXPECT_EQ(errorInfo().number, (uint16_t)c.error);
  }
}

TEST_F(Execute, PushesInsideAStatementGrowTheStack) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1);
  // Nothing pops these values, and ENTER declares no locals that would announce the need, so the
  // stack has to grow while the statement is running. LEAVE then has to discard 3000 leftovers of
  // four bytes and still deliver the result.
  for (int i = 0; i < 3000; ++i) a.op(ZOR_OP_PUSHI_1);  // 12000 bytes in one statement
  a.op(ZOR_OP_PUSHI1).b(5).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Deep", kInteger, a.done())};
  zorModuleHandle h = load("Pushes", m);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ((uint16_t)r, 5u);
}

TEST_F(Execute, EndlessRecursionRunsOutOfStackSpace) {
  Asm a;
  // A thousand bytes of locals per frame make the recursion reach the stack limit quickly. The
  // procedure calls itself as index 0 and has no exit condition.
  a.enter(0, 1000, 0, 4).stmt(3).op(ZOR_OP_CALL_B).b(0).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Again", 5, a.done())};
  zorModuleHandle h = load("Recursion", m);
  EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_UNTRAPPED);
  zorErrorInfo e = errorInfo();
  EXPECT_EQ(e.number, ZOR_ERR_OUT_OF_STACK);
  EXPECT_EQ(e.line, 13);  // relative line 3 of a procedure starting at 10
  // The failed run keeps its frames so that its error can be examined. Halting unwinds them, and
  // callDepth must then be 0.
  EXPECT_EQ(ZorThreadHalt(thread), 0);
  EXPECT_EQ(thread->callDepth, 0);
}

TEST_F(Execute, EveryInstructionHasAHandler) {
  // Walks the whole table by opcode number, so an opcode added without a handler fails here with
  // its name in the message.
  const zorOpHandler *table = zorDispatchTable();
  for (unsigned op = 0; op < ZOR_OPCODE_COUNT; ++op)
    EXPECT_FALSE(zorIsUnsupportedHandler(table[op])) << zorOpcodeName((uint16_t)op);
}

// An instruction given operands that are no addresses faults inside the
// interpreter: the run ends with -1003 and the fault's description, and the
// thread is usable again.
TEST_F(Execute, AFaultInsideAnInstructionEndsTheRunCleanly) {
  Asm a;
  // The small integers 1 and 2 land where DYNBIND_GET expects addresses, so reading through them
  // raises an access violation.
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_PUSHI_1).op(ZOR_OP_PUSHI_2).op(ZOR_OP_DYNBIND_GET).w(0).w(0);
  a.op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Bad", 5, a.done())};
  zorModuleHandle h = load("Faulting", m);
  EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_UNTRAPPED);
  zorErrorInfo e = errorInfo();
  // The number field is unsigned, so it's cast back to a signed word before comparing it with the
  // negative -1003.
  EXPECT_EQ((int16_t)e.number, ZOR_ERR_UNTRAPPED);
  ASSERT_NE(e.text, nullptr);
  EXPECT_NE(strstr(e.text, "Access violation reading address"), nullptr) << e.text;
  EXPECT_EQ(ZorThreadHalt(thread), 0);
  EXPECT_EQ(thread->callDepth, 0);
  // A second module is run on the same thread after the halt, because a clean callDepth alone
  // wouldn't show that the thread can execute code again.
  Asm ok;
  ok.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_LEAVE).w(0);
  Module m2;
  m2.procs = {function("Fine", 5, ok.done())};
  EXPECT_EQ(call(load("Fine", m2), 0, nullptr), 0);
}

// ---- statements, yielding, suspension, STOP and HALT ------------------------------------------------

Bytes countedStatements(int n) {
  Asm a;
  a.enter(0, 0, 0, 4);
  // The relative line number goes into one byte, so n has to stay at 255 or below for the lines to
  // be distinct.
  for (int i = 1; i <= n; ++i) a.stmt((uint8_t)i);
  a.op(ZOR_OP_LEAVE).w(0);
  return a.done();
}

TEST_F(Execute, YieldScheduleCountsStatements) {
  Module m;
  m.procs = {function("Ten", 5, countedStatements(10))};
  zorModuleHandle h = load("Yields", m);
  // Ten statements give 10 yields at interval 1, 10 / 5 = 2 at -5 and 10 / 3 = 3 at -3, where the
  // tenth statement starts a group that isn't completed. Interval 0 gives none.
  struct { int16_t interval; size_t yields; } cases[] = {{1, 10}, {-5, 2}, {-3, 3}, {0, 0}};
  for (auto &c : cases) {
    events.codes.clear();
    yieldEvery(c.interval);
    ASSERT_EQ(call(h, 0, nullptr), 0);
    EXPECT_EQ(events.codes.size(), c.yields) << c.interval;
  }
}

TEST_F(Execute, LoopWithoutCallOutsCanBeSuspended) {
  Asm a;
  // The loop calls nothing and never ends, so the yield at its statement is the one place where
  // the host gets control and can ask for the suspension.
  a.enter(0, 0, 0, 4).label("top").stmt(1).op(ZOR_OP_JUMP_W).to("top");
  Module m;
  m.procs = {function("Spin", 5, a.done())};
  zorModuleHandle h = load("Spin", m);
  yieldEvery(-10);
  // The third callback comes after about 30 statements. recordYield then calls ZorThreadSuspend
  // from inside the callback, and the request takes effect once the host has agreed to it.
  events.suspendAt = 3;
  events.answerBreak = ZOR_ERR_SUSPENDED;  // the host agrees to the suspension
  EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_SUSPENDED);
  EXPECT_EQ(thread->state, ZOR_THREAD_SUSPENDED);
  // Three yields and the suspension event stay well below 10. If the request were ignored, the
  // loop would keep yielding until recordYield ended the run with 999.
  EXPECT_LT(events.codes.size(), 10u);
  ASSERT_EQ(ZorThreadHalt(thread), 0);
  EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
}

TEST_F(Execute, StopSuspendsAndResumeContinues) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_STOP).stmt(2);
  a.op(ZOR_OP_PUSHI1).b(9).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Stops", kInteger, a.done())};
  zorModuleHandle h = load("Stops", m);
  // With yields off, the event of the STOP is the first code recorded, so codes[0] can be checked
  // directly.
  yieldEvery(0);
  events.answerBreak = ZOR_ERR_SUSPENDED;
  uint32_t r = 0;
  EXPECT_EQ(call(h, 0, &r), ZOR_ERR_SUSPENDED);
  EXPECT_EQ(thread->state, ZOR_THREAD_SUSPENDED);
  ASSERT_GE(events.codes.size(), 1u);
  EXPECT_EQ(events.codes[0], ZOR_ERR_SUSPENDED);
  // Resumed at the STOP's statement: the STOP is met again, then answered 0.
  events.answerBreak = 0;
  // Mode 1 repeats the current statement. Other tests use 2 to skip a failed statement and 3 to go
  // on past a breakpoint.
  EXPECT_EQ(ZorResumeThread(thread, 1), 0);
  EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
}

TEST_F(Execute, HaltEndsTheRun) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_HALT);
  Module m;
  m.procs = {function("Halts", 5, a.done())};
  zorModuleHandle h = load("Halts", m);
  // HALT ends the run with its own status rather than 0 or the untrapped error, and ZorThreadHalt
  // still has to bring the thread back to idle.
  EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_HALT);
  EXPECT_EQ(ZorThreadHalt(thread), 0);
  EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
  EXPECT_EQ(thread->callDepth, 0);
}

TEST_F(Execute, StatementTemporariesBeyondTheListAreKeptAndFreed) {
  // A list with room for one entry; five are added at statement 2, next to
  // the frame descriptor area written by statement 1.
  Asm a;
  a.enter(1, 20, 0, 12).stmt(1);
  // The word lies just past the room for temporaries, so an entry written beyond the list would
  // overwrite it. Statement 3 reads it back into the result, which must still be 0x1234.
  a.op(ZOR_OP_PUSHI2).w(0x1234).op(ZOR_OP_STORE_LOC2).w(12);  // the descriptor area (20 - 8)
  a.stmt(2).stmt(3);
  a.op(ZOR_OP_PUSH_LOC2_B).b(12).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Temps", kInteger, a.done())};
  zorModuleHandle h = load("Temps", m);
  // The variants belong to the test and hold a plain Long (vt 3), so clearing one frees no memory
  // and shows up simply as vt going back to 0.
  zorVariant v[5];
  for (auto &x : v) {
    memset(&x, 0, sizeof x);
    x.vt = 3;
    x.lVal = 7;
    events.temps.push_back(&x);
  }
  // Interval 1 is required: recordYield adds the temporaries on its second call, which must fall
  // on statement 2. They are due for release when that statement ends.
  yieldEvery(1);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ((uint16_t)r, 0x1234u);
  for (auto &x : v) EXPECT_EQ(x.vt, 0) << "temporary not cleared";
  // The entries that didn't fit were kept in the thread's overflow storage, which must be gone
  // once they have been released.
  EXPECT_EQ(thread->tempOverflow, nullptr);
}

// ---- errors, ON ERROR and RESUME ---------------------------------------------------------------------

TEST_F(Execute, UntrappedErrorIsRecordedAndEndsTheRun) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).stmt(4).op(ZOR_OP_PUSHI1).b(7).op(ZOR_OP_ERROR).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Fails", 5, a.done())};
  zorModuleHandle h = load("Fails", m);
  EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_UNTRAPPED);
  zorErrorInfo e = errorInfo();
  EXPECT_EQ(e.number, 7);
  EXPECT_EQ(e.line, 14);
  EXPECT_EQ(e.module, h);
  EXPECT_EQ(thread->state, ZOR_THREAD_SUSPENDED);
}

TEST_F(Execute, ErrorValuesOfZeroOrLessBecomeInvalidProcedureCall) {
  for (uint8_t n : {(uint8_t)0, (uint8_t)0xFD}) {
    Asm a;
    // The opcode follows the sign: 0 is pushed with PUSHI1, while 0xFD needs PUSHI1N to arrive as
    // -3 and not as 253.
    a.enter(0, 0, 0, 4).stmt(1).op(n ? ZOR_OP_PUSHI1N : ZOR_OP_PUSHI1).b(n).op(ZOR_OP_ERROR).op(ZOR_OP_LEAVE).w(0);
    Module m;
    m.procs = {function("E", 5, a.done())};
    // The value is made part of the name, giving Err0 and Err253, so the two rounds load separate
    // modules.
    zorModuleHandle h = load("Err" + std::to_string(n), m);
    EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_UNTRAPPED);
    EXPECT_EQ(errorInfo().number, ZOR_ERR_ILLEGAL_CALL);
    ZorThreadHalt(thread);
  }
}

TEST_F(Execute, HandlerRunsAndResumeNextContinues) {
  // result low = 42 from the handler, high = 1 from the statement after the failure.
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).to("handler");
  // The 1 pushed first is still on the stack when ERROR consumes the 11, so the dispatch to the
  // handler starts with a leftover that the failed statement can no longer pop.
  a.stmt(2).op(ZOR_OP_PUSHI1).b(1).op(ZOR_OP_PUSHI1).b(11).op(ZOR_OP_ERROR);
  a.stmt(3).op(ZOR_OP_PUSHI1).b(1).op(ZOR_OP_STORE_LOC2).w((uint16_t)(resultSlot(0) + 2));
  a.stmt(4).op(ZOR_OP_LEAVE).w(0);
  a.label("handler").stmt(5).op(ZOR_OP_PUSHI1).b(42).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  // Goes on at statement 3, the one after the failure, which fills in the high word. The result
  // 0x0001002A is thus 1 from the body and 42 (0x2A) from the handler.
  a.op(ZOR_OP_RESUME_NEXT);
  Module m;
  m.procs = {function("Handles", kLong, a.done())};
  zorModuleHandle h = load("Handles", m);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ(r, 0x0001002Au);
}

TEST_F(Execute, CallerHandlerCatchesCalleeError) {
  Asm f;
  f.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).to("handler");
  // The failing statement, as the caller sees it, is this call. RESUME NEXT in its handler
  // therefore continues at statement 3 of Outer and doesn't return into Inner.
  f.stmt(2).op(ZOR_OP_CALL_B).b(1);
  f.stmt(3).op(ZOR_OP_PUSHI1).b(3).op(ZOR_OP_STORE_LOC2).w((uint16_t)(resultSlot(0) + 2));
  f.stmt(4).op(ZOR_OP_LEAVE).w(0);
  f.label("handler").stmt(5).op(ZOR_OP_PUSHI1).b(5).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  f.op(ZOR_OP_RESUME_NEXT);
  Asm g;  // no handler of its own
  g.enter(0, 16, 0, 4).stmt(1).op(ZOR_OP_PUSHI1).b(6).op(ZOR_OP_ERROR).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Outer", kLong, f.done()), function("Inner", 5, g.done())};
  zorModuleHandle h = load("Nested", m);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ(r, 0x00030005u);
  // Inner was left through the error and never reached its LEAVE. The module's count of active
  // procedures must drop to 0 all the same.
  EXPECT_EQ(zorModuleFromHandle(inst, h)->activeCount, 0);
}

TEST_F(Execute, ResumeRetriesAndErrorsInsideTheHandlerPassOn) {
  // RESUME (failed statement) after the handler fixes the local; a second
  // error inside a handler with no outer handler ends the run.
  Asm a;
  a.enter(0, 8, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).to("handler");
  // The local decides the outcome. It is 0 on the first pass, so error 13 is raised; the handler
  // sets it to 8, and the retried statement then jumps to ok.
  a.stmt(2).op(ZOR_OP_PUSH_LOC2_B).b(0).op(ZOR_OP_JUMPIF_TRUE_W).to("ok");
  a.op(ZOR_OP_PUSHI1).b(13).op(ZOR_OP_ERROR);
  a.label("ok").stmt(3).op(ZOR_OP_PUSH_LOC2_B).b(0).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  a.op(ZOR_OP_LEAVE).w(0);
  a.label("handler").stmt(4).op(ZOR_OP_PUSHI1).b(8).op(ZOR_OP_STORE_LOC2).w(0);
  // The operand 0xFFFF asks for the failed statement itself, while other values aren't used here.
  // Since statement 2 starts by reading the local again, the handler's change takes effect.
  a.op(ZOR_OP_RESUME).w(0xFFFF);
  Module m;
  m.procs = {function("Retry", kInteger, a.done())};
  zorModuleHandle h = load("Retry", m);
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ((uint16_t)r, 8u);

  Asm b;
  b.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).to("handler");
  b.stmt(2).op(ZOR_OP_PUSHI1).b(13).op(ZOR_OP_ERROR).op(ZOR_OP_LEAVE).w(0);
  // The handler is already active, so its own error 9 must not enter it again, which would loop.
  // The number reported at the end is 9, not the 13 that started it.
  b.label("handler").stmt(3).op(ZOR_OP_PUSHI1).b(9).op(ZOR_OP_ERROR);
  Module m2;
  m2.procs = {function("Twice", 5, b.done())};
  zorModuleHandle h2 = load("Twice", m2);
  EXPECT_EQ(call(h2, 0, nullptr), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(errorInfo().number, 9);
}

TEST_F(Execute, ResumeNextModeRunsOffTheEnd) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).w(ZOR_HANDLER_RESUME_NEXT);
  // The failing statement is the last one and no LEAVE follows. Resuming at the next statement
  // therefore meets the end of the procedure, which has to count as a normal return with status 0.
  a.stmt(2).op(ZOR_OP_PUSHI1).b(1).op(ZOR_OP_PUSHI1).b(7).op(ZOR_OP_ERROR);
  Module m;
  m.procs = {function("Off", 5, a.done())};
  zorModuleHandle h = load("Off", m);
  EXPECT_EQ(call(h, 0, nullptr), 0);
  EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
}

TEST_F(Execute, ResumeOutsideAHandlerAndLeaveInsideOne) {
  // Both instructions are run with no error pending. RESUME NEXT raises an error of its own in
  // that state, while clearing the error is harmless and the call succeeds.
  struct { uint16_t op; int16_t error; } cases[] = {
      {ZOR_OP_RESUME_NEXT, ZOR_ERR_RESUME_WITHOUT_ERROR},
      {ZOR_OP_CLEAR_ERROR, 0},
  };
  for (auto &c : cases) {
    Asm a;
    a.enter(0, 0, 0, 4).stmt(1).op(c.op).op(ZOR_OP_LEAVE).w(0);
    Module m;
    m.procs = {function("R", 5, a.done())};
    zorModuleHandle h = load("R" + std::to_string(c.op), m);
    EXPECT_EQ(call(h, 0, nullptr), c.error ? ZOR_ERR_UNTRAPPED : 0);
    if (c.error) {
      EXPECT_EQ(errorInfo().number, (uint16_t)c.error);
    }
    ZorThreadHalt(thread);
  }
  Asm b;
  b.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).to("handler");
  b.stmt(2).op(ZOR_OP_PUSHI1).b(5).op(ZOR_OP_ERROR);
  // Leaving while the handler is still active, without a RESUME, is itself an error. It replaces
  // error 5 as the one that is reported.
  b.label("handler").stmt(3).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("L", 5, b.done())};
  zorModuleHandle h = load("Leave", m);
  EXPECT_EQ(call(h, 0, nullptr), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(errorInfo().number, ZOR_ERR_NO_RESUME);
}

TEST_F(Execute, HostAnsweringZeroSkipsTheFailedStatement) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_PUSHI1).b(1).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  // Asserting 0 fails and raises a negative event, which recordYield answers with 0. Statement 3
  // then replaces the 1 stored earlier with 3.
  a.stmt(2).op(ZOR_OP_PUSHI1).b(0).op(ZOR_OP_ASSERT);
  a.stmt(3).op(ZOR_OP_PUSHI1).b(3).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Skip", kInteger, a.done())};
  zorModuleHandle h = load("Skip", m);
  yieldEvery(0);  // negative events are answered 0
  uint32_t r = 0;
  ASSERT_EQ(call(h, 0, &r), 0);
  EXPECT_EQ((uint16_t)r, 3u);
  ASSERT_EQ(events.codes.size(), 1u);
  EXPECT_EQ(events.codes[0], ZOR_ERR_ASSERTION);
}

}  // namespace

namespace {

TEST_F(Execute, SuspensionAtABreakpointResumesWithoutReportingItAgain) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_BREAKPT_B).b(2);
  a.op(ZOR_OP_PUSHI1).b(4).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Breaks", kInteger, a.done())};
  zorModuleHandle h = load("Breaks", m);
  yieldEvery(0);
  events.answerBreak = ZOR_ERR_SUSPENDED;
  uint32_t r = 0;
  EXPECT_EQ(call(h, 0, &r), ZOR_ERR_SUSPENDED);
  // Two events for one breakpoint: the breakpoint itself, whose answer asks for a suspension, and
  // then the suspension. After resuming, neither may show up again.
  EXPECT_EQ(events.codes, (std::vector<int16_t>{ZOR_ERR_BREAKPOINT, ZOR_ERR_SUSPENDED}));
  EXPECT_EQ(thread->runState, 3);
  events.codes.clear();
  EXPECT_EQ(ZorResumeThread(thread, 3), 0);
  EXPECT_TRUE(events.codes.empty());
  // The result arrives through the pointer given to the original call, so r has to stay alive
  // until the resumed run has finished.
  EXPECT_EQ((uint16_t)r, 4u);
}

TEST_F(Execute, ResumeAfterAnUntrappedErrorCanSkipTheFailedStatement) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_PUSHI1).b(1).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0));
  a.stmt(2).op(ZOR_OP_PUSHI1).b(12).op(ZOR_OP_ERROR);
  a.stmt(3).op(ZOR_OP_PUSHI1).b(3).op(ZOR_OP_STORE_LOC2).w((uint16_t)resultSlot(0)).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Skips", kInteger, a.done())};
  zorModuleHandle h = load("Skips", m);
  uint32_t r = 0;
  EXPECT_EQ(call(h, 0, &r), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(errorInfo().number, 12);
  // The run state left by an untrapped error is 2, and the same value passed to ZorResumeThread
  // skips the failed statement. Statement 3 then turns the result from 1 into 3.
  EXPECT_EQ(thread->runState, 2);
  EXPECT_EQ(ZorResumeThread(thread, 2), 0);
  EXPECT_EQ((uint16_t)r, 3u);
  EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
}

}  // namespace

namespace {

// A lock list built for a call that an error abandoned is dropped, so the
// next ENTER makes a fresh one.
TEST_F(Execute, ErrorDropsThePendingLockListOfAnAbandonedCall) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).w(ZOR_HANDLER_RESUME_NEXT);
  a.op(ZOR_OP_PUSHI1).b(5).op(ZOR_OP_ERROR);
  a.stmt(2).op(ZOR_OP_CALL_B).b(1).stmt(3).op(ZOR_OP_LEAVE).w(0);
  Asm b;
  b.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Caller", 5, a.done()), function("Callee", 5, b.done())};
  zorModuleHandle h = load("Locks", m);
  // The list is planted at the yield of statement 1, before that statement raises its error, as if
  // a call had been under preparation. The second yield, at statement 2, shows whether the error
  // removed it.
  events.plantLockList = true;
  yieldEvery(1);
  ASSERT_EQ(call(h, 0, nullptr), 0);
  ASSERT_GE(events.pendingSeen.size(), 3u);
  EXPECT_EQ(events.pendingSeen[1], nullptr) << "the abandoned list survived the error";
  EXPECT_EQ(thread->pendingLockList, nullptr);
}

}  // namespace

// ---- variable locks -------------------------------------------------------------------------

namespace {

// What a yield at each statement saw of the locks: the instance's
// global-variable lock and a test lock planted in the caller's lock list,
// and the current frame's first three lock-list entries.
struct LockSight {
  uint16_t line;
  bool global, planted;
  void *entries[3];
};
// Shared between a test and watchLocks through gWatch. The planted lock is an ordinary lock that
// no script instruction names, so its ownership can change only by way of a lock-list entry.
struct LockWatch {
  zorThread *thread = nullptr;
  zorLock planted;
  std::vector<LockSight> seen;
};
LockWatch *gWatch = nullptr;

int16_t ZORCALLBACK watchLocks(int16_t code, zorContext *) {
  LockWatch &w = *gWatch;
  // Errors end the run and negative events are answered 0, the same policy as recordYield. Lock
  // sights are taken at yields alone.
  if (code != 0) return code > 0 ? code : 0;
  zorThread *t = w.thread;
  // Takes the list of the frame that is current at the yield, so the caller's statements show the
  // caller's list and the callee's show the callee's. The frame holds the address as a number,
  // hence the casts.
  auto **list = reinterpret_cast<void **>((uintptr_t)zorFrameAt(*t->fpRef)->lockList);
  // The caller (line 1, its first statement) hands entry 2 on to its callee.
  if (t->relativeLine == 1 && t->callDepth == 1) list[2] = &w.planted;
  // ownedByCaller asks about the OS thread that calls it. The callback runs on the thread
  // executing the script, so the answer covers locks the script has taken.
  LockSight s = {t->relativeLine, t->instance->globalVarLock.ownedByCaller(),
                 w.planted.ownedByCaller(), {list[0], list[1], list[2]}};
  w.seen.push_back(s);
  return 0;
}

class VariableLocks : public Execute {
protected:
  void afterEngine() override {
    Execute::afterEngine();
    watch.thread = thread;
    gWatch = &watch;
  }
  void TearDown() override {
    Execute::TearDown();
    gWatch = nullptr;
  }
  // Returns the first sight at that line, or null after recording a test failure. The pointer
  // leads into watch.seen, so it is good until another yield adds an entry; the tests ask after
  // the run is over.
  const LockSight *at(uint16_t line) {
    for (auto &s : watch.seen)
      if (s.line == line) return &s;
    ADD_FAILURE() << "no yield at line " << line;
    return nullptr;
  }
  LockWatch watch;
};

TEST_F(VariableLocks, LockInstructionsHoldTheirLockUntilUnlock) {
  // Caller: LOCK_GLOBALVAR ... UNLOCK, then a call with the lock list
  // {0xFF, 0xFD, 2}. Callee: LOCK_PARAM 0, LOCK_TWO_B 2 and 0xFD, UNLOCK.
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_LOCK_GLOBALVAR);
  a.stmt(2).op(ZOR_OP_UNLOCK).op(ZOR_OP_UNLOCK);  // a second UNLOCK changes nothing
  // The entries become the callee's list: 0 is the global-variable lock, 1 is null, and 2 is
  // copied from entry 2 of the caller's own list, where watchLocks put the planted lock.
  a.stmt(3).op(ZOR_OP_MAKE_LOCKLIST).w(7).b(ZOR_LOCK_GLOBALVARS).b(ZOR_LOCK_NONE).b(2).b(0);
  a.op(ZOR_OP_CALL_B).b(1);
  a.stmt(4).op(ZOR_OP_LEAVE).w(0);
  Asm b;
  b.enter(0, 0, 0, 4).stmt(11).op(ZOR_OP_LOCK_PARAM).w(0);
  b.stmt(12).op(ZOR_OP_UNLOCK).op(ZOR_OP_LOCK_TWO_B).b(2).b(ZOR_LOCK_NONE);
  b.stmt(13).op(ZOR_OP_UNLOCK).op(ZOR_OP_LOCK_PARAM).w(1);  // a null entry takes nothing
  b.stmt(14).op(ZOR_OP_UNLOCK).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Caller", 5, a.done()), function("Callee", 5, b.done())};
  zorModuleHandle h = load("Locks", m);
  ZorSetCallBackEx(inst, reinterpret_cast<void *>(watchLocks), 1, ZOR_CALLBACK_FORM_CONTEXT);
  ASSERT_EQ(call(h, 0, nullptr), 0);

  struct Want {
    // Callee statements are numbered from 11, which keeps them apart from the caller's 1 to 4 and
    // lets at() find a sight by line alone.
    uint16_t line;
    bool global, planted;
  } wants[] = {{1, false, false}, {2, true, false}, {3, false, false}, {11, false, false},
               {12, true, false}, {13, false, true},  {14, false, false}, {4, false, false}};
  for (const Want &w : wants) {
    SCOPED_TRACE(w.line);
    const LockSight *s = at(w.line);
    if (!s) continue;
    EXPECT_EQ(s->global, w.global);
    EXPECT_EQ(s->planted, w.planted);
  }
  if (const LockSight *callee = at(11)) {
    EXPECT_EQ(callee->entries[0], &inst->globalVarLock);
    EXPECT_EQ(callee->entries[1], nullptr);
    EXPECT_EQ(callee->entries[2], &watch.planted);  // passed on from the caller's list
  }
  EXPECT_EQ(thread->pendingLockList, nullptr);
  EXPECT_FALSE(inst->globalVarLock.ownedByCaller());
}

TEST_F(VariableLocks, AnErrorLeavesNoExtraLockBehind) {
  Asm a;
  a.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_ON_ERROR).w(ZOR_HANDLER_RESUME_NEXT);
  // The error strikes while the lock is held and no UNLOCK follows. The dispatch itself must
  // release it before statement 3 is reached.
  a.stmt(2).op(ZOR_OP_LOCK_GLOBALVAR).op(ZOR_OP_PUSHI1).b(5).op(ZOR_OP_ERROR);
  a.stmt(3).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Fails", 5, a.done())};
  zorModuleHandle h = load("Fails", m);
  ZorSetCallBackEx(inst, reinterpret_cast<void *>(watchLocks), 1, ZOR_CALLBACK_FORM_CONTEXT);
  ASSERT_EQ(call(h, 0, nullptr), 0);
  const LockSight *s = at(3);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->global);
}

// The global-variable lock is shared by every engine thread of the instance:
// a thread that runs into LOCK_GLOBALVAR while another OS thread holds it
// waits, whichever OS thread created it.
struct Waiter {
  zorThread *thread;
  zorModuleHandle module;
  int16_t status = -1;
  HANDLE done = nullptr;
};
// Runs the procedure on a second OS thread, using the engine thread that the test created on its
// own. The status starts at -1, so a call that never came back can't pass for success.
DWORD WINAPI runWaiter(void *p) {
  auto *w = static_cast<Waiter *>(p);
  uint32_t result = 0;
  void *args[] = {&result};
  w->status = ZorCallProc(w->thread, w->module, 0, args);
  return 0;
}

TEST_F(VariableLocks, AnotherOsThreadHoldingTheLockMakesTheScriptWait) {
  struct Case {
    const char *what;
    Bytes code;
  };
  // LOCK_GLOBALVAR; and a Double FOR loop whose control variable carries the
  // global selector (its step takes the lock around the update).
  Asm lockOp;
  lockOp.enter(0, 0, 0, 4).stmt(1).op(ZOR_OP_LOCK_GLOBALVAR).stmt(2).op(ZOR_OP_UNLOCK).op(ZOR_OP_LEAVE).w(0);
  Asm loop;
  loop.enter(0, 40, 0, 4).stmt(1);
  loop.op(ZOR_OP_PUSHA_LOC_W).w(0).op(ZOR_OP_PUSHA_LOC_W).w(8);
  double start = 1, limit = 2, step = 1;
  uint64_t bits;
  // FOR_ENTER_D expects start, limit and step in this order. memcpy takes over the bit pattern of
  // the double as the eight-byte operand, with no conversion to an integer.
  for (double v : {start, limit, step}) {
    memcpy(&bits, &v, 8);
    loop.op(ZOR_OP_PUSHI8).q(bits);
  }
  loop.op(ZOR_OP_FOR_ENTER_D).w(16).w(24).w(ZOR_LOCK_GLOBALVARS).to("end");
  loop.label("body").stmt(2);
  // The control variable is at offset 0; 16 and 24 are the same two slots given to FOR_ENTER_D,
  // which must match. The loop from 1 to 2 executes this step twice, and the second one ends it.
  loop.op(ZOR_OP_FOR_NEXT_D).w(0).w(16).w(24).w(ZOR_LOCK_GLOBALVARS).to("body");
  loop.label("end").stmt(3).op(ZOR_OP_LEAVE).w(0);
  Case cases[] = {{"LOCK_GLOBALVAR", lockOp.done()}, {"FOR over a Double", loop.done()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Module m;
    m.procs = {function("P", 5, c.code)};
    // The module is loaded here on the test's thread, before the lock is taken, so the second
    // thread has nothing to do but run the procedure. The serial number keeps the module names
    // distinct.
    Waiter w{thread, load(std::string("Wait") + std::to_string(serial++), m)};
    inst->globalVarLock.enter();
    HANDLE h = CreateThread(nullptr, 0, runWaiter, &w, 0, nullptr);
    ASSERT_NE(h, nullptr);
    // A timeout is the expected outcome: after 200 ms the script must still be waiting. Releasing
    // the lock must then let it finish within five seconds.
    EXPECT_EQ(WaitForSingleObject(h, 200), (DWORD)WAIT_TIMEOUT) << "ran past a lock held elsewhere";
    inst->globalVarLock.leave();
    EXPECT_EQ(WaitForSingleObject(h, 5000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(h);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(thread->state, ZOR_THREAD_IDLE);
  }
}

}  // namespace

// ---- host data-type values of one statement ---------------------------------------------------

namespace {

struct AdtRelease {
  uint32_t op, value;
};
std::vector<AdtRelease> gAdtReleases;
void ZORCALLBACK adtHandler(uint32_t op, const uint32_t *value, uint32_t) {
  // A null pointer is recorded as 0xFFFFFFFF, so it can be told from a pointer to a value of 0.
  gAdtReleases.push_back({op, value ? *value : 0xFFFFFFFFu});
}

TEST_F(Execute, TrashedHostValuesGoToTheirHandlerAtTheStatementsEnd) {
  Asm a;
  a.enter(0, 32, 0, 20).stmt(1);  // locals at 0 and 4, the temporaries' list at the top
  a.op(ZOR_OP_PUSHI4).d(0x1234).op(ZOR_OP_STORE_LOC4).w(0);
  // The instruction notes the value for release and leaves the address on the stack, so the
  // statement has to pop it. The operand 0 selects the type's handler in the DLL-entry table.
  a.op(ZOR_OP_PUSHA_LOC_B).b(0).op(ZOR_OP_OP_TRASH_ADT_B).b(0).op(ZOR_OP_POP);
  a.stmt(2);  // statement 1 ended: its value is released
  a.op(ZOR_OP_PUSHZ4).op(ZOR_OP_STORE_LOC4).w(4);
  a.op(ZOR_OP_PUSHA_LOC_B).b(4).op(ZOR_OP_OP_TRASH_ADT_W).w(0).op(ZOR_OP_POP);  // a null value
  a.op(ZOR_OP_PUSHZ4).op(ZOR_OP_OP_TRASH_ADT_B).b(0).op(ZOR_OP_POP);            // a null address
  a.stmt(3).op(ZOR_OP_LEAVE).w(0);
  Module m;
  m.procs = {function("Trash", 5, a.done())};
  zorModuleHandle h = load("Trash", m);
  zorModule *mod = zorModuleFromHandle(inst, h);
  ASSERT_NE(mod, nullptr);
  // Entry 0 of the DLL-entry table is the type's handler.
  uint8_t table[4 + zorDllEntry::SIZE] = {};
  void *handler = reinterpret_cast<void *>(&adtHandler);
  memcpy(table + 4 + ZOR_DLL_ENTRY_ADDRESS_OFFSET, &handler, 4);
  // The module borrows a table that lives on this function's stack. The original pointer and count
  // are saved here and put back right after the call, ahead of the ASSERT that could leave the
  // function early.
  uint8_t *savedTable = mod->dllEntryTable;
  uint16_t savedCount = mod->facts.dllEntryCount;
  mod->dllEntryTable = table;
  mod->facts.dllEntryCount = 1;
  gAdtReleases.clear();
  EXPECT_EQ(call(h, 0, nullptr), 0);
  mod->dllEntryTable = savedTable;
  mod->facts.dllEntryCount = savedCount;
  // One release for three trashed operands: the null value and the null address must not reach the
  // handler.
  ASSERT_EQ(gAdtReleases.size(), 1u);
  EXPECT_EQ(gAdtReleases[0].op, 0x404u);
  EXPECT_EQ(gAdtReleases[0].value, 0x1234u);
}

}  // namespace
