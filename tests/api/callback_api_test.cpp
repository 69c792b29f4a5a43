// Host callbacks through the DLL: plain and Ex forms of the setters and
// getters, and the callback lists registered and called in order.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "zor.h"

namespace {

// Sets host callbacks on a fresh instance and reads them back, then creates threads to see which
// registered callbacks run. The setter tests use stubs and only compare pointers, intervals and
// forms. The list tests use callbacks that append their name and list number to gCalls. That
// vector outlives a test, so it is cleared just before ZorCreateThread.
class Callbacks : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&inst, nullptr), 0); }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  zorInstance *inst = nullptr;
};

int16_t ZORCALLBACK yieldPlain(int16_t) { return 0; }
int16_t ZORCALLBACK yieldEx(int16_t, zorContext *) { return 0; }
int16_t ZORCALLBACK userIO(zorStringDescr *, zorStringDescr *) { return 0; }
int16_t ZORCALLBACK userIOEx(zorStringDescr *, zorStringDescr *, zorContext *) { return 0; }
int16_t ZORCALLBACK emit(zorStringDescr *, uint16_t) { return 0; }
int16_t ZORCALLBACK errorText(int16_t, char *, uint16_t) { return 0; }

TEST_F(Callbacks, YieldCallbackPlainAndExForms) {
  // cb and interval go in, and stored is the interval expected back; -5 must survive as it is, not
  // clamped or made positive.
  struct Case { zorYieldCallBack cb; int16_t interval; int16_t stored; };
  const Case cases[] = {{yieldPlain, -5, -5}, {yieldPlain, 250, 250}, {yieldPlain, 1, 1},
                        {nullptr, 250, 0}};  // a null callback stores interval 0
  for (const Case &c : cases) {
    ASSERT_EQ(ZorSetCallBack(inst, c.cb, c.interval), 0);
    // Both outputs start at values that no case stores, pointer 1 and interval 77, so a getter
    // that returned 0 without writing them would fail below.
    zorYieldCallBack got = reinterpret_cast<zorYieldCallBack>(1);
    int16_t interval = 77;
    ASSERT_EQ(ZorGetCallBack(inst, &got, &interval), 0);
    EXPECT_EQ(got, c.cb);
    EXPECT_EQ(interval, c.stored);
  }
  ASSERT_EQ(ZorSetCallBackEx(inst, (void *)yieldEx, 10, ZOR_CALLBACK_FORM_CONTEXT), 0);
  zorYieldCallBack plain = nullptr;
  int16_t interval = 0;
  // A plain pointer type cannot describe a callback that takes a context, so the plain getter must
  // refuse here while the Ex getter still answers.
  EXPECT_EQ(ZorGetCallBack(inst, &plain, &interval), ZOR_ERR_USE_EX_FORM);
  void *cb = nullptr;
  uint16_t form = 0;
  ASSERT_EQ(ZorGetCallBackEx(inst, &cb, &interval, &form), 0);
  EXPECT_EQ(cb, (void *)yieldEx);
  EXPECT_EQ(interval, 10);
  EXPECT_EQ(form, ZOR_CALLBACK_FORM_CONTEXT);
}

TEST_F(Callbacks, UserIOPlainAndExForms) {
  ASSERT_EQ(ZorSetUserIOCallBack(inst, userIO), 0);
  zorUserIOCallBack got = nullptr;
  ASSERT_EQ(ZorGetUserIOCallBack(inst, &got), 0);
  EXPECT_EQ(got, userIO);
  ASSERT_EQ(ZorSetUserIOCallBackEx(inst, (void *)userIOEx, 1), 0);
  EXPECT_EQ(ZorGetUserIOCallBack(inst, &got), ZOR_ERR_USE_EX_FORM);
  void *cb = nullptr;
  uint16_t form = 0;
  ASSERT_EQ(ZorGetUserIOCallBackEx(inst, &cb, &form), 0);
  EXPECT_EQ(cb, (void *)userIOEx);
  EXPECT_EQ(form, 1);
}

TEST_F(Callbacks, EmitAndErrorTextCallbacks) {
  ASSERT_EQ(ZorSetEmitCallBack(inst, emit), 0);
  zorEmitCallBack e = nullptr;
  ASSERT_EQ(ZorGetEmitCallBack(inst, &e), 0);
  EXPECT_EQ(e, emit);
  ASSERT_EQ(ZorSetErrorTextCallBack(inst, errorText), 0);
  zorErrorTextCallBack t = nullptr;
  ASSERT_EQ(ZorGetErrorTextCallBack(inst, &t), 0);
  EXPECT_EQ(t, errorText);
  EXPECT_EQ(ZorSetEmitCallBack(nullptr, emit), ZOR_ERR_INVALID_INSTANCE);
  // The outputs are null too, yet the instance error must be the answer.
  EXPECT_EQ(ZorGetCallBackEx(nullptr, nullptr, nullptr, nullptr), ZOR_ERR_INVALID_INSTANCE);
}

std::vector<std::string> gCalls;
// The context handed to first, kept to compare with the new thread's own.
zorContext *gSeen = nullptr;
int16_t ZORCALLBACK first(int16_t list, zorContext *c) {
  gCalls.push_back("first:" + std::to_string(list));
  gSeen = c;
  return 0;
}
int16_t ZORCALLBACK second(int16_t list, zorContext *) {
  gCalls.push_back("second:" + std::to_string(list));
  return 4;  // ends the calls
}
int16_t ZORCALLBACK third(int16_t list, zorContext *) {
  gCalls.push_back("third:" + std::to_string(list));
  return 0;
}

TEST_F(Callbacks, ThreadCreatedListIsCalledInRegistrationOrderUntilOneAnswers) {
  // third sits in two lists. first answers 0, so the calls go on; second answers 4 and ends them
  // before third's turn, and the module list plays no part in creating a thread. Hence two entries
  // in gCalls.
  const zorCallbackRecord recs[] = {{ZOR_CBLIST_THREAD_CREATED, (void *)first},
                                    {ZOR_CBLIST_MODULE_LOADED, (void *)third},
                                    {ZOR_CBLIST_THREAD_CREATED, (void *)second},
                                    {ZOR_CBLIST_THREAD_CREATED, (void *)third}};
  ASSERT_EQ(ZorRegisterCallbacks(inst, 4, recs), 0);
  gCalls.clear();
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0) << "the callbacks' answer is not the creation's";
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first:2", "second:2"}));
  zorContext *c = nullptr;
  ASSERT_EQ(ZorGetThreadContext(t, &c), 0);
  EXPECT_EQ(gSeen, c) << "list 2 gets the new thread's context";
}

TEST_F(Callbacks, AListIndexAbove7StopsRegistration) {
  // Index 9 is the bad one. third follows it on list 2, which thread creation calls, so an empty
  // gCalls below proves that it was dropped.
  const zorCallbackRecord recs[] = {{3, (void *)first}, {9, (void *)second}, {2, (void *)third}};
  EXPECT_EQ(ZorRegisterCallbacks(inst, 3, recs), ZOR_ERR_BAD_CALLBACK_LIST);
  gCalls.clear();
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  EXPECT_TRUE(gCalls.empty()) << "records after the bad one are not registered";
  // Lists 5 and 6 are kept (and never called); 7 is the last list.
  const zorCallbackRecord kept[] = {{5, (void *)first}, {6, (void *)first}, {7, (void *)first}};
  EXPECT_EQ(ZorRegisterCallbacks(inst, 3, kept), 0);
  // With a count of zero the record pointer may be null.
  EXPECT_EQ(ZorRegisterCallbacks(inst, 0, nullptr), 0);
}

}  // namespace
