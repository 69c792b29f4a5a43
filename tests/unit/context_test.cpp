// The pending-error rules of zorContext (priority, read only, text limits)
// and the reported flag of zorErrorSink.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "context.h"

namespace {

// A context that counts the owner hooks it is asked for.
class CountingContext : public zorContext {
public:
  // The hooks only count and hold nothing, so comparing the two totals shows whether operations
  // pair their lock with an unlock.
  void lock() override { ++locks; }
  void unlock() override { ++unlocks; }
  void onErrorStored() override { ++stored; }
  int locks = 0, unlocks = 0, stored = 0;
};

// Priority comes before text so that tests can leave out the last two arguments. The record holds
// the text pointer itself, so the caller's string must live until the store call returns.
zorErrorRecord record(uint16_t number, int16_t priority, const char *text = nullptr,
                      uint32_t extra = 0) {
  zorErrorRecord r;
  r.number = number;
  r.text = text;
  r.priority = priority;
  r.extra = extra;
  return r;
}

// A record is refused only when its priority is below the pending one. A fresh context starts low
// enough that even -100 gets in.
TEST(Context, FreshContextAcceptsAnyRecordEvenNegativePriority) {
  CountingContext c;
  EXPECT_EQ(c.errorNumber, 0);
  EXPECT_EQ(c.priority, ZOR_CTX_PRIORITY_LOWEST);
  EXPECT_EQ(c.storeErrorRecord(record(13, -100, "bad", 1)), 0);
  EXPECT_EQ(c.errorNumber, 13);
  EXPECT_EQ(c.priority, -100);
  EXPECT_EQ(c.extra, 1u);
  EXPECT_STREQ(c.errorText, "bad");
  EXPECT_EQ(c.stored, 1);
}

// The pending record has priority 5. The plain number and text setters pass no priority of their
// own and are refused, as is a record of priority 4, while 5 and 7 get through.
TEST(Context, HigherPriorityRecordGuardsThePendingError) {
  CountingContext c;
  ASSERT_EQ(c.storeErrorRecord(record(9, 5, "first")), 0);
  EXPECT_EQ(c.setErrorNumber(11, true), ZOR_ERR_CTX_PRIORITY);
  EXPECT_EQ(c.setErrorText("other"), ZOR_ERR_CTX_PRIORITY);
  EXPECT_EQ(c.storeErrorRecord(record(12, 4)), ZOR_ERR_CTX_PRIORITY);
  // A refused call must leave number and text as a pair; changing only one would describe an error
  // that never happened.
  EXPECT_EQ(c.errorNumber, 9);
  EXPECT_STREQ(c.errorText, "first");
  EXPECT_EQ(c.stored, 1);  // refused records are not announced
  // Equal or higher priority replaces it; a null text empties the text.
  EXPECT_EQ(c.storeErrorRecord(record(14, 5)), 0);
  EXPECT_EQ(c.errorNumber, 14);
  EXPECT_STREQ(c.errorText, "");
  EXPECT_EQ(c.storeErrorRecord(record(15, 7, "x")), 0);
  EXPECT_EQ(c.priority, 7);
}

// 1 is the lowest priority that shuts out a plain number, since a number can still replace an
// error pending at priority 0.
TEST(Context, PriorityOneBlocksNumbersButNotAnEqualRecord) {
  CountingContext c;
  ASSERT_EQ(c.storeErrorRecord(record(9, 1)), 0);
  EXPECT_EQ(c.setErrorNumber(5, false), ZOR_ERR_CTX_PRIORITY);
  ASSERT_EQ(c.storeErrorRecord(record(9, 0)), ZOR_ERR_CTX_PRIORITY);
}

TEST(Context, ClearingTheErrorLiftsItsPriority) {
  // Once the pending error is handed on, later errors must get through.
  CountingContext c;
  ASSERT_EQ(c.storeErrorRecord(record(9, 5)), 0);
  c.clearError();
  EXPECT_EQ(c.setErrorNumber(11, true), 0);
  EXPECT_EQ(c.errorNumber, 11);

  // getError(true) must drop the priority along with the number. If the 6 stayed behind, the
  // record of priority 2 stored next would be refused.
  ASSERT_EQ(c.storeErrorRecord(record(12, 6)), 0);
  EXPECT_EQ(c.getError(true), 12);
  EXPECT_EQ(c.errorNumber, 0);
  EXPECT_EQ(c.storeErrorRecord(record(13, 2)), 0);
  EXPECT_EQ(c.getError(false), 13);  // reading without clearing keeps it
  // The error read without clearing still holds priority 2, so this plain number is refused.
  EXPECT_EQ(c.setErrorNumber(1, true), ZOR_ERR_CTX_PRIORITY);
}

// The second argument of setErrorNumber decides whether the old text goes. A text set beforehand
// leaves priority 0, so the number that follows it is accepted.
TEST(Context, SetNumberWithAndWithoutClearingTheText) {
  CountingContext c;
  ASSERT_EQ(c.setErrorText("kept"), 0);
  ASSERT_EQ(c.setErrorNumber(7, false), 0);
  EXPECT_STREQ(c.errorText, "kept");
  EXPECT_EQ(c.priority, 0);
  ASSERT_EQ(c.setErrorNumber(8, true), 0);
  EXPECT_STREQ(c.errorText, "");
  EXPECT_EQ(c.errorNumber, 8);
}

TEST(Context, ReadOnlyRefusesPlainNumbersOnly) {
  CountingContext c;
  c.readOnly = 1;
  EXPECT_EQ(c.setErrorNumber(5, true), ZOR_ERR_CTX_READ_ONLY);
  // The first refusal happened at the fresh context's lowest priority. Repeating it at 0 shows
  // that the read-only answer does not depend on the pending priority.
  c.priority = 0;
  EXPECT_EQ(c.setErrorNumber(5, true), ZOR_ERR_CTX_READ_ONLY);
  EXPECT_EQ(c.errorNumber, 0);
  // Texts and full records are still stored while readOnly is set; only setErrorNumber looks at it
  // here.
  EXPECT_EQ(c.setErrorText("t"), 0);
  EXPECT_EQ(c.storeErrorRecord(record(6, 3)), 0);
  EXPECT_EQ(c.errorNumber, 6);
}

TEST(Context, LongTextsAreCutAt127Characters) {
  CountingContext c;
  std::string longText(200, 'a');
  // Index 126 is the last of the 127 characters that fit. Finding the E there shows the cut comes
  // neither earlier nor from another part of the text.
  longText[126] = 'E';
  ASSERT_EQ(c.setErrorText(longText.c_str()), 0);
  EXPECT_EQ(strlen(c.errorText), 127u);
  EXPECT_EQ(c.errorText[126], 'E');
  EXPECT_EQ(c.priority, 0);  // the copy does not run into the priority
  EXPECT_EQ(c.readOnly, 0);

  // The record path copies the text too, so it gets the same limit check, with priority and extra
  // set to values that an overrun or a skipped field would spoil.
  CountingContext d;
  ASSERT_EQ(d.storeErrorRecord(record(3, 9, longText.c_str(), 0xABCD)), 0);
  EXPECT_EQ(strlen(d.errorText), 127u);
  EXPECT_EQ(d.priority, 9);
  EXPECT_EQ(d.extra, 0xABCDu);
}

// Five operations must give exactly five locks and five unlocks. An operation that called another
// locking one would raise the counts, and one that returned without unlocking would leave them
// unequal.
TEST(Context, EveryOperationRunsUnderTheOwnersLock) {
  CountingContext c;
  c.setErrorNumber(1, true);
  c.setErrorText("x");
  c.storeErrorRecord(record(2, 0));
  c.getError(true);
  c.clearError();
  EXPECT_EQ(c.locks, 5);
  EXPECT_EQ(c.unlocks, 5);
}

// The out variables are left unset because only the return values are checked; a base context has
// no owner to answer these queries.
TEST(Context, BaseDefaultsAnswerMinusOne) {
  zorContext c;
  uint16_t off;
  void *me;
  zorModuleHandle m;
  zorDataType t;
  uint32_t v;
  EXPECT_EQ(c.setCodeOffset(3), -1);
  EXPECT_EQ(c.getCodeOffset(&off), -1);
  EXPECT_EQ(c.getMe(&me), -1);
  EXPECT_EQ(c.getModule(&m), -1);
  EXPECT_EQ(c.getObjectType(&t), -1);
  EXPECT_EQ(c.getObjectClassValue(&v), -1);
  EXPECT_EQ(c.getInstance(), nullptr);
  EXPECT_EQ(c.getThread(), nullptr);
}

// An error sink that records what reached it.
class RecordingSink : public zorErrorSink {
public:
  // Both handlers write number and calls, so a test can count reports whichever way they arrive.
  // The text goes straight into a std::string and must not be null.
  void onError(int16_t n, uint32_t d) override { number = n; detail = d; ++calls; }
  void onErrorText(int16_t n, const char *t) override { number = n; text = t; ++calls; }
  int16_t number = 0;
  uint32_t detail = 0;
  std::string text;
  int calls = 0;
};

TEST(ErrorSink, RaiseErrorReportsAndSetsTheFlag) {
  RecordingSink s;
  s.raiseError(13, 77);
  EXPECT_EQ(s.number, 13);
  EXPECT_EQ(s.detail, 77u);
  EXPECT_EQ(s.reported, 1);
  // The flag has to be cleared in between, or the second check would pass on the flag left by the
  // first error.
  s.clearReported();
  EXPECT_EQ(s.reported, 0);
  s.raiseErrorText(52, "given");
  EXPECT_EQ(s.text, "given");
  EXPECT_EQ(s.reported, 1);
}

// The numbers from -9999 to -9000 tried here leave the flag alone, while -8999 and -2433 set it,
// so being negative is not enough to make a warning. Each number still reaches the sink once.
TEST(ErrorSink, WarningsDoNotSetTheFlag) {
  struct Case { int16_t number; uint8_t flag; };
  const Case cases[] = {{-9005, 0}, {-9999, 0}, {-9000, 0}, {5, 1}, {-8999, 1}, {-2433, 1}};
  for (const Case &c : cases) {
    // A new sink for each case is needed because the flag stays set once raised and would hide a
    // later case that should leave it at 0.
    RecordingSink s;
    s.raiseErrorf(c.number);
    EXPECT_EQ(s.calls, 1) << c.number;
    EXPECT_EQ(s.reported, c.flag) << c.number;
  }
}

// The argument alone is 300 characters, more than the 127 allowed, so the message has to be cut to
// fit, yet something must be left of it.
TEST(ErrorSink, FormattedMessageFitsTheBuffer) {
  RecordingSink s;
  std::string name(300, 'n');
  s.raiseErrorf(53, name.c_str());
  EXPECT_LT(s.text.size(), 128u);
  EXPECT_FALSE(s.text.empty());
}

TEST(ErrorSink, RaiseOnceReportsOnlyTheFirst) {
  RecordingSink s;
  s.raiseErrorfOnce(5);
  s.raiseErrorfOnce(6);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.number, 5);
  EXPECT_EQ(s.reported, 1);
}

// raiseErrorV takes a va_list, which only a variadic function can make. n is an int because
// va_start is undefined after a parameter of a promoted type such as int16_t.
void raiseV(zorErrorSink &s, int n, ...) {
  va_list a;
  va_start(a, n);
  s.raiseErrorV((int16_t)n, a);
  va_end(a);
}

// Unlike raiseErrorf, this delivers the error without touching reported, so a caller that needs
// the flag has to set it itself.
TEST(ErrorSink, RaiseErrorVLeavesTheFlag) {
  RecordingSink s;
  raiseV(s, 5);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.reported, 0);
}

}  // namespace

// ---- the instance's context through ZorContext ----------------------------------

#include "instance.h"

namespace {

class InstanceContext : public ::testing::Test {
protected:
  // A failed assertion here skips the test body, so no test runs on a null instance. ctx is the
  // same object seen through its context base and is not freed separately.
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ctx = inst;
  }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  zorInstance *inst = nullptr;
  zorContext *ctx = nullptr;
};

TEST_F(InstanceContext, QueriesOfTheInstance) {
  zorInstance *i = nullptr;
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_INSTANCE, &i), 0);
  EXPECT_EQ(i, inst);
  // The start value is deliberately not null. The later null check then proves that the call
  // clears the output even when it fails.
  zorThread *t = reinterpret_cast<zorThread *>(1);
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_THREAD, &t), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(t, nullptr);

  uint16_t off = 3;
  void *me;
  zorDataType dt;
  uint32_t cv;
  zorModuleHandle m;
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_CODE_OFFSET, &off), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_SET_CODE_OFFSET, &off), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_ME, &me), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_OBJECT_TYPE, &dt), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_OBJECT_CLASS_VALUE, &cv), ZOR_ERR_CTX_NOT_AVAILABLE);
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_MODULE, &m), ZOR_ERR_CTX_NOT_AVAILABLE);
  // The module query fails until contextModule is set, then returns the whole value.
  inst->contextModule = 0x00030007;
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_GET_MODULE, &m), 0);
  EXPECT_EQ(m, 0x00030007u);
}

TEST_F(InstanceContext, OperationsAndBadArguments) {
  EXPECT_EQ(ZorContext(nullptr, ZOR_CTX_GET_ERROR, nullptr), ZOR_ERR_CTX_NULL);
  // Both the operation and the argument are wrong here, and the operation is the one reported, so
  // it is checked first.
  EXPECT_EQ(ZorContext(ctx, 13, nullptr), ZOR_ERR_CTX_BAD_OP);
  EXPECT_EQ(ZorContext(ctx, -1, nullptr), ZOR_ERR_CTX_BAD_OP);
  // 3 is left out because it is the text setter, where null is a valid argument that empties the
  // text, as done further down.
  for (int16_t op : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12})
    EXPECT_EQ(ZorContext(ctx, op, nullptr), ZOR_ERR_INVALID_INSTANCE) << op;

  uint16_t n = 13;
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_SET_ERROR_TEXT, (void *)"hello"), 0);
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_SET_ERROR_KEEP_TEXT, &n), 0);
  EXPECT_STREQ(inst->errorText, "hello");
  n = 14;
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_SET_ERROR, &n), 0);
  EXPECT_STREQ(inst->errorText, "");
  uint16_t got = 0;
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_GET_ERROR, &got), 0);
  EXPECT_EQ(got, 14);
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_SET_ERROR_TEXT, nullptr), 0);

  zorContextErrorRecord r = {52, "record text", 5, 1};
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_STORE_ERROR_RECORD, &r), 0);
  n = 1;
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_SET_ERROR, &n), ZOR_ERR_CTX_PRIORITY);
  r.priority = 4;
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_STORE_ERROR_RECORD, &r), ZOR_ERR_CTX_PRIORITY);
}

TEST_F(InstanceContext, PostErrorMovesThePendingErrorToTheLastError) {
  zorContextErrorRecord r = {53, "File 'x' not found", 5, 0};
  ASSERT_EQ(ZorContext(ctx, ZOR_CTX_STORE_ERROR_RECORD, &r), 0);
  // The move must also reset the pending priority of 5, or the plain number set below would be
  // refused.
  ctx->postError();
  EXPECT_EQ(inst->lastErrorNumber, 53);
  EXPECT_STREQ(inst->lastErrorText, "File 'x' not found");
  EXPECT_EQ(inst->errorNumber, 0);
  // The handed-on error no longer blocks new ones.
  uint16_t n = 7;
  EXPECT_EQ(ZorContext(ctx, ZOR_CTX_SET_ERROR, &n), 0);
  ctx->postError();
  EXPECT_EQ(inst->lastErrorNumber, 7);
  // SET_ERROR emptied the pending text, so posting 7 must replace the old file message as well.
  // Keeping it would pair the new number with the wrong text.
  EXPECT_STREQ(inst->lastErrorText, "");
  // Nothing pending: nothing changes.
  ctx->postError();
  EXPECT_EQ(inst->lastErrorNumber, 7);
}

// The instance is its own sink but drops what it is given: neither the pending error nor the last
// error changes.
TEST_F(InstanceContext, InstanceSinkIgnoresErrors) {
  zorErrorSink *sink = inst->getErrorSink();
  ASSERT_EQ(sink, static_cast<zorErrorSink *>(inst));
  sink->raiseErrorf(53, "name");
  sink->raiseError(5, 0);
  EXPECT_EQ(inst->errorNumber, 0);
  EXPECT_EQ(inst->lastErrorNumber, 0);
}

}  // namespace
