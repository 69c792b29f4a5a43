// Call-outs from hand-assembled p-code run through a real instance, thread
// and loaded module: builtins called with BUILTIN_B/BUILTIN_W after
// PUSH_CONTEXT, their results, the errors they post, and the guard word
// below the call showing that exactly the result is left on the stack.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "builtins_table.h"
#include "errors.h"
#include "execute.h"
#include "instance.h"
#include "modformat.h"
#include "opcodes.h"
#include "pcode_testing.h"
#include "lock.h"
#include "sehframe.h"
#include "thread.h"
#include "zor_instance.h"
#include "zor_module.h"
#include "zor_string.h"
#include "zor_thread.h"

namespace {

constexpr uint32_t kNoResult = 5, kLong = 0x81, kByRefLong = 0x4081;

constexpr uint32_t kGuard = 0x5A5A1234;

class Callout : public PcodeTest {
protected:
  Callout() : PcodeTest("zorcallout", false) {}

  // Runs procedure 0 with by-reference Long parameters at the given
  // addresses; the error number of an untrapped error, or 0.
  int16_t run(const Bytes &code, std::vector<void *> params) {
    return runOnce(code, kNoResult, kByRefLong, params, nullptr, true);
  }

  // Calls builtin `index` the way compiled code does: the guard word, the
  // result slot (resultBytes: 0, 4 or 8), the arguments `args` emits (with
  // parameter 0 the string descriptor when one is given), the context, the
  // call; then stores the result into *result and the word below it into
  // *guard. The error number, or 0.
  int16_t callBuiltin(uint16_t index, unsigned resultBytes, void (*args)(Asm &),
                      uint64_t *result, uint32_t *guard, zorStringDescr *text = nullptr,
                      bool byteForm = false) {
    std::vector<void *> params;
    if (text) params.push_back(text);
    params.push_back(result);
    params.push_back(guard);
    int16_t resultSlot = (int16_t)(-52 - 4 * (int)(params.size() - 2));
    int16_t guardSlot = (int16_t)(resultSlot - 4);
    Asm a;
    a.enter(1, 16, (uint16_t)(4 * params.size()), 4).stmt(1);
    a.op(ZOR_OP_PUSHI4).d(kGuard);
    if (resultBytes == 4) a.op(ZOR_OP_PUSHZ4);
    if (resultBytes == 8) a.op(ZOR_OP_PUSHZ8);
    if (args) args(a);
    a.op(ZOR_OP_PUSH_CONTEXT);
    if (byteForm)
      a.op(ZOR_OP_BUILTIN_B).b((uint8_t)index);
    else
      a.op(ZOR_OP_BUILTIN_W).w(index);
    if (resultBytes) {
      a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)resultSlot);
      a.op(resultBytes == 4 ? ZOR_OP_STORE4 : ZOR_OP_STORE8);
    }
    a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)guardSlot).op(ZOR_OP_STORE4);
    a.op(ZOR_OP_LEAVE).w(0);
    return run(a.done(), params);
  }
};

uint16_t indexOf(const char *name, zorDataType result) {
  for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i)
    if (zorBuiltinTable[i].name && strcmp(zorBuiltinTable[i].name, name) == 0 &&
        zorBuiltinTable[i].resultType == result)
      return (uint16_t)i;
  ADD_FAILURE() << "no builtin " << name;
  return 0xFFFF;
}

double asDouble(uint64_t bits) {
  double d;
  memcpy(&d, &bits, 8);
  return d;
}
uint64_t bitsOf(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}

void pushSixteen(Asm &a) { a.op(ZOR_OP_PUSHI8).q(bitsOf(16.0)); }
void pushMinusOne(Asm &a) { a.op(ZOR_OP_PUSHI8).q(bitsOf(-1.0)); }
void pushMinusThreeHalf(Asm &a) { a.op(ZOR_OP_PUSHI8).q(bitsOf(-3.5)); }
void pushTextParam(Asm &a) { a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-52); }

constexpr zorDataType kInt = 0x80, kLongResult = 0x81, kSingle = 0x82, kDouble = 0x83;

TEST_F(Callout, BuiltinResultsOfEachSizeAndNothingElseStayOnTheStack) {
  uint64_t result = 0;
  uint32_t guard = 0;
  // A Double from a Double argument.
  EXPECT_EQ(callBuiltin(indexOf("SQR", kDouble), 8, pushSixteen, &result, &guard), 0);
  EXPECT_EQ(asDouble(result), 4.0);
  EXPECT_EQ(guard, kGuard);
  // An Integer (in a 4-byte slot) from a Double.
  result = 0;
  guard = 0;
  EXPECT_EQ(callBuiltin(indexOf("SGN", kInt), 4, pushMinusThreeHalf, &result, &guard), 0);
  EXPECT_EQ((int16_t)result, -1);
  EXPECT_EQ(guard, kGuard);
  // A Long from a String descriptor.
  char text[] = "hello";
  zorStringDescr d = {0, 5, text};
  result = 0;
  guard = 0;
  EXPECT_EQ(callBuiltin(indexOf("LEN", kLongResult), 4, pushTextParam, &result, &guard, &d), 0);
  EXPECT_EQ((uint32_t)result, 5u);
  EXPECT_EQ(guard, kGuard);
}

TEST_F(Callout, ABuiltinWithNoArgumentsLeavesExactlyItsResult) {
  uint64_t result = 0;
  uint32_t guard = 0;
  EXPECT_EQ(callBuiltin(indexOf("TIMER", kSingle), 4, nullptr, &result, &guard), 0);
  float seconds;
  uint32_t bits = (uint32_t)result;
  memcpy(&seconds, &bits, 4);
  EXPECT_GE(seconds, 0.0f);
  EXPECT_LT(seconds, 86401.0f);
  EXPECT_EQ(guard, kGuard);
}

TEST_F(Callout, TheByteFormCallsTheSameEntry) {
  uint64_t result = 0;
  uint32_t guard = 0;
  uint16_t sqr = indexOf("SQR", kDouble);
  ASSERT_LT(sqr, 256);
  EXPECT_EQ(callBuiltin(sqr, 8, pushSixteen, &result, &guard, nullptr, true), 0);
  EXPECT_EQ(asDouble(result), 4.0);
  EXPECT_EQ(guard, kGuard);
}

TEST_F(Callout, AnErrorPostedByTheBuiltinIsRaisedAtTheCall) {
  uint64_t result = 0;
  uint32_t guard = 0;
  // Square root of a negative number: "Invalid procedure call".
  EXPECT_EQ(callBuiltin(indexOf("SQR", kDouble), 8, pushMinusOne, &result, &guard), ZOR_ERR_ILLEGAL_CALL);
  EXPECT_EQ(guard, 0u);  // nothing after the call ran
  // The thread is usable again afterwards.
  EXPECT_EQ(callBuiltin(indexOf("SQR", kDouble), 8, pushSixteen, &result, &guard), 0);
  EXPECT_EQ(asDouble(result), 4.0);
  EXPECT_EQ(guard, kGuard);
}

TEST_F(Callout, EntriesWithoutARoutineAndForeignIndexesFailVisibly) {
  uint64_t result = 0;
  uint32_t guard = 0;
  // An entry of the table whose routine does not exist is never a no-op.
  uint16_t missing = 0xFFFF;
  for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i)
    if (!zorBuiltinTable[i].handler && zorBuiltinTable[i].argBytes == 4) {
      missing = (uint16_t)i;
      break;
    }
  if (missing != 0xFFFF) {
    EXPECT_EQ(callBuiltin(missing, 0, nullptr, &result, &guard), ZOR_BUILTIN_NO_HANDLER);
    EXPECT_EQ(guard, 0u);
  }
  // An index past the table: the module is not one of ours.
  EXPECT_EQ(callBuiltin(ZOR_BUILTIN_COUNT + 7, 0, nullptr, &result, &guard), ZOR_BUILTIN_BAD_INDEX);
  EXPECT_EQ(guard, 0u);
}

TEST_F(Callout, ManyCallsInARowKeepTheStackBalanced) {
  // Two hundred SQR calls, each result dropped by storing it into the result
  // buffer; a stray word per call would shift the guard.
  uint64_t result = 0;
  uint32_t guard = 0;
  std::vector<void *> params{&result, &guard};
  Asm a;
  a.enter(1, 16, 8, 4).stmt(1);
  a.op(ZOR_OP_PUSHI4).d(kGuard);
  for (int i = 0; i < 200; ++i) {
    a.op(ZOR_OP_PUSHZ8).op(ZOR_OP_PUSHI8).q(bitsOf((double)(i * i))).op(ZOR_OP_PUSH_CONTEXT);
    a.op(ZOR_OP_BUILTIN_W).w(indexOf("SQR", kDouble));
    a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-52).op(ZOR_OP_STORE8);
  }
  a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-56).op(ZOR_OP_STORE4);
  a.op(ZOR_OP_LEAVE).w(0);
  EXPECT_EQ(run(a.done(), params), 0);
  EXPECT_EQ(asDouble(result), 199.0);
  EXPECT_EQ(guard, kGuard);
}

TEST_F(Callout, PushContextPushesTheThreadsContext) {
  uint64_t result = 0;
  uint32_t guard = 0;
  std::vector<void *> params{&result, &guard};
  Asm a;
  a.enter(1, 16, 8, 4).stmt(1);
  a.op(ZOR_OP_PUSH_CONTEXT).op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-52).op(ZOR_OP_STORE4);
  a.op(ZOR_OP_LEAVE).w(0);
  EXPECT_EQ(run(a.done(), params), 0);
  zorThread *t = thread;
  EXPECT_EQ((uint32_t)result, (uint32_t)(uintptr_t)static_cast<zorContext *>(t));
}

TEST_F(Callout, ExternalCallsOfAModuleWithoutACallTableAreRefused) {
  uint64_t result = 0;
  uint32_t guard = 0;
  std::vector<void *> params{&result, &guard};
  for (uint16_t op : {ZOR_OP_OP_CALL_NOARGS, ZOR_OP_CALL_NOARGS_FS, ZOR_OP_OP_CALL, ZOR_OP_CALL_FS}) {
    Asm a;
    a.enter(1, 16, 8, 4).stmt(1);
    a.op(op).w(0);
    a.op(ZOR_OP_LEAVE).w(0);
    EXPECT_EQ(run(a.done(), params), ZOR_ERR_ILLEGAL_CALL) << op;
  }
}

TEST_F(Callout, RecordOperationsOnAFileNumberNotOpenRaiseBadFileNumber) {
  uint64_t result = 0;
  uint32_t guard = 0;
  std::vector<void *> params{&result, &guard};
  for (uint16_t op : {ZOR_OP_OP_PUT_TERM, ZOR_OP_OP_GET_TERM, ZOR_OP_OP_PUT_BYTES, ZOR_OP_OP_GET_BYTES}) {
    Asm a;
    a.enter(1, 16, 8, 4).stmt(1);
    a.op(ZOR_OP_PUSHI2).w(7);
    if (op == ZOR_OP_OP_PUT_BYTES || op == ZOR_OP_OP_GET_BYTES)
      a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-52).op(ZOR_OP_PUSHI2).w(4);
    a.op(op);
    a.op(ZOR_OP_PUSHI4).d(kGuard).op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-56).op(ZOR_OP_STORE4);
    a.op(ZOR_OP_LEAVE).w(0);
    guard = 0;
    EXPECT_EQ(run(a.done(), params), ZOR_ERR_BAD_FILE_NUMBER) << op;
    EXPECT_EQ(guard, 0u) << op;
  }
}

// ---- faults and the locks of a call -----------------------------------------------------------

// ASC of the descriptor at parameter 0, with a lock list {global, none} built
// for the call (as for a global passed by reference); the result goes to
// parameter 1.
Bytes ascWithLockList(uint16_t asc) {
  Asm a;
  a.enter(1, 16, 8, 4).stmt(1);
  a.op(ZOR_OP_PUSHZ4);
  pushTextParam(a);
  a.op(ZOR_OP_PUSH_CONTEXT);
  a.op(ZOR_OP_MAKE_LOCKLIST).w(6).b(ZOR_LOCK_GLOBALVARS).b(ZOR_LOCK_NONE);
  a.op(ZOR_OP_BUILTIN_W).w(asc);
  a.op(ZOR_OP_PUSH_LOC4_W).w((uint16_t)-56).op(ZOR_OP_STORE4);
  a.op(ZOR_OP_LEAVE).w(0);
  return a.done();
}

TEST_F(Callout, AFaultInsideABuiltinEndsTheRunCleanly) {
  uint16_t asc = indexOf("ASC", kInt);
  // A descriptor whose text lies at an address nobody owns.
  zorStringDescr bad = {0, 3, reinterpret_cast<char *>(16)};
  uint32_t result = 0xDEAD;
  EXPECT_EQ(run(ascWithLockList(asc), {&bad, &result}), ZOR_SEH_FAULT_ERROR);
  EXPECT_EQ(result, 0xDEADu);
  std::string text = thread->lastError.text;
  EXPECT_NE(text.find("Access violation reading address 0x00000010"), std::string::npos) << text;
  // Nothing of the call is left behind: no lock, no lock list, no bracket.
  EXPECT_FALSE(inst->globalVarLock.ownedByCaller());
  EXPECT_EQ(inst->globalVarLock.owner, 0u);
  EXPECT_EQ(thread->pendingLockList, nullptr);
  EXPECT_EQ(thread->lockStatePending, 0);
  EXPECT_EQ(thread->callOutNesting, 0);
  if (zorThreadLocal *rec = zorThreadLocal::current()) {
    EXPECT_EQ(rec->lockSet.held, 0);
    EXPECT_EQ(rec->lockSet.saved, nullptr);
  }
  // The same thread calls the builtin again.
  char letter[] = "A";
  zorStringDescr good = {0, 1, letter};
  EXPECT_EQ(run(ascWithLockList(asc), {&good, &result}), 0);
  EXPECT_EQ((int16_t)result, 65);
}

TEST_F(Callout, ABuiltinRaisingWithAPendingLockListReleasesTheLocks) {
  uint16_t asc = indexOf("ASC", kInt);
  zorStringDescr empty = {0, 0, nullptr};
  uint32_t result = 0xDEAD;
  EXPECT_EQ(run(ascWithLockList(asc), {&empty, &result}), ZOR_ERR_ILLEGAL_CALL);
  EXPECT_EQ(inst->globalVarLock.owner, 0u);
  EXPECT_EQ(thread->lockStatePending, 0);
  if (zorThreadLocal *rec = zorThreadLocal::current()) {
    EXPECT_EQ(rec->lockSet.held, 0);
    EXPECT_EQ(rec->lockSet.count, 0);
    EXPECT_EQ(rec->lockSet.saved, nullptr);
  }
}

}  // namespace
