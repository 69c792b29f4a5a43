// Error builtins, called directly with a real thread's context.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "builtins_table.h"
#include "errfn.h"
#include "process.h"
#include "thread.h"
#include "threaderr.h"
#include "zor_callback.h"
#include "zor_instance.h"
#include "zor_string.h"
#include "zor_thread.h"
#include "zor_variant.h"

namespace {

// What the host's error-text callback was asked and answers.
struct HostTexts {
  int calls = 0;
  int16_t lastNumber = -1;
  uint16_t lastSize = 0;
  int16_t answerFor = 0;  // the number it knows
  const char *text = "host text";
  bool ownLength = false;      // answer answerLength instead of the text's length
  int16_t answerLength = 0;
  zorThread *makeCurrent = nullptr;  // made current during the call
};
HostTexts *host = nullptr;

int16_t ZORCALLBACK hostErrorText(int16_t number, char *buffer, uint16_t size) {
  ++host->calls;
  host->lastNumber = number;
  host->lastSize = size;
  if (host->makeCurrent) zorMakeCurrent(host->makeCurrent);
  if (number != host->answerFor) return 0;
  size_t n = strlen(host->text);
  memcpy(buffer, host->text, n < size ? n : size);
  if (n < size) buffer[n] = 0;
  return host->ownLength ? host->answerLength : (int16_t)n;
}

class ErrorBuiltins : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ASSERT_EQ(ZorCreateThread(inst, &t), 0);
    ctx = t->getContext();
    host = &texts;
  }
  void TearDown() override {
    host = nullptr;
    if (inst) {
      EXPECT_EQ(ZorTerminate(inst), 0);
    }
  }
  uint16_t takeError() {
    uint16_t e = ctx->errorNumber;
    ctx->clearError();
    return e;
  }
  // ERROR / ERROR(n) in both result forms, checked to agree.
  std::string errorOf(int16_t number, bool current = false) {
    zorStringDescr d = current ? rtlErrorString(ctx) : rtlErrorStringOf(ctx, number);
    std::string s(d.data ? d.data : "", d.length);
    ZorFreeDescr(&d);
    zorVariant v;
    memset(&v, 0xCC, sizeof v);
    EXPECT_EQ(current ? rtlErrorVariant(&v, ctx) : rtlErrorVariantOf(&v, ctx, number), &v);
    EXPECT_EQ(v.vt, ZOR_VAR_STRING);
    std::string w(v.strVal ? v.strVal : "", ZorStringLen(v.strVal));
    EXPECT_EQ(s, w) << number;
    ZorFreeString(v.strVal);
    EXPECT_EQ(takeError(), 0);
    return s;
  }
  zorInstance *inst = nullptr;
  zorThread *t = nullptr;
  zorContext *ctx = nullptr;
  HostTexts texts;
};

TEST_F(ErrorBuiltins, TextsOfNumbersFromTheMessageTable) {
  struct Case {
    int16_t number;
    const char *text;
  } cases[] = {
      {53, "File '%.40s' not found"},
      {11, "Division by zero"},
      {5, "Invalid procedure call"},
      {0, ""},
      {-1009, "Floating point underflow"},
  };
  for (auto &c : cases) EXPECT_EQ(errorOf(c.number), c.text) << c.number;
}

TEST_F(ErrorBuiltins, ErrAssignmentStoresTheNumberWithoutRaising) {
  EXPECT_EQ(rtlErr(ctx), 0);
  EXPECT_EQ(errorOf(0, true), "");
  rtlErrStatement(ctx, 11);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(rtlErr(ctx), 11);
  EXPECT_EQ(errorOf(0, true), "Division by zero");
  rtlErrStatement(ctx, 0);
  EXPECT_EQ(rtlErr(ctx), 0);

  rtlErrStatement(ctx, 32767);
  EXPECT_EQ(takeError(), 0);
  EXPECT_EQ(rtlErr(ctx), 32767);

  for (int16_t bad : {(int16_t)-1, (int16_t)-32768}) {
    rtlErrStatement(ctx, bad);
    EXPECT_EQ(takeError(), 5) << bad;
    EXPECT_EQ(rtlErr(ctx), 32767) << bad;  // unchanged
  }
}

TEST_F(ErrorBuiltins, ErrAndErlReadTheThreadsErrorRecord) {
  t->lastError.number = 62;
  t->lastError.line = 40000;  // above the Integer range: a Long, not sign-extended
  EXPECT_EQ(rtlErr(ctx), 62);
  EXPECT_EQ(rtlErl(ctx), 40000);
  t->lastError.number = (uint16_t)-1009;
  EXPECT_EQ(rtlErr(ctx), -1009);
  EXPECT_EQ(errorOf(0, true), "Floating point underflow");
}

TEST_F(ErrorBuiltins, AnErrorRaisedWithItsOwnTextKeepsIt) {
  // Raised with a text while no interpreter runs the thread: the text is
  // stored and the error posted; dispatch then records the number.
  t->throwError(1001, "Widget jammed", 0);
  EXPECT_EQ(takeError(), 1001);
  t->lastError.number = 1001;
  EXPECT_EQ(errorOf(0, true), "Widget jammed");
  EXPECT_EQ(errorOf(1001), "Widget jammed");
  EXPECT_EQ(errorOf(11), "Division by zero");  // other numbers: their own text

  // A 300-character text is kept as its first 127 characters.
  std::string longText(300, 'x');
  t->throwError(1002, longText.c_str(), 0);
  ctx->clearError();
  t->lastError.number = 1002;
  EXPECT_EQ(errorOf(1002), std::string(127, 'x'));

  // ERR = n starts afresh: the stored text was the raised error's.
  rtlErrStatement(ctx, 1002);
  EXPECT_EQ(errorOf(0, true), "");
}

TEST_F(ErrorBuiltins, TheHostsCallbackAnswersForUnknownNumbers) {
  EXPECT_EQ(ZorSetErrorTextCallBack(inst, hostErrorText), 0);
  texts.answerFor = 0;
  EXPECT_EQ(errorOf(0), "host text");
  EXPECT_EQ(texts.lastNumber, 0);
  EXPECT_EQ(texts.lastSize, 128);

  // Numbers with a text of their own never reach the host.
  texts.calls = 0;
  EXPECT_EQ(errorOf(11), "Division by zero");
  EXPECT_EQ(texts.calls, 0);

  // An answer of 0 (or less) is no text.
  texts.answerFor = 20000;
  EXPECT_EQ(errorOf(20001), "");
  texts.ownLength = true;
  texts.answerLength = -5;
  EXPECT_EQ(errorOf(20000), "");

  // The answer's length is believed only as far as the text goes and the
  // buffer allows.
  texts.answerLength = 100;
  EXPECT_EQ(errorOf(20000), "host text");
  std::string big(200, 'h');
  texts.text = big.c_str();
  texts.answerLength = 200;
  EXPECT_EQ(errorOf(20000), std::string(127, 'h'));
}

TEST_F(ErrorBuiltins, TheCurrentThreadIsSetAgainAfterTheCallback) {
  zorThread *other = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &other), 0);
  ASSERT_EQ(ZorSetErrorTextCallBack(inst, hostErrorText), 0);
  texts.answerFor = 20000;
  texts.makeCurrent = other;
  zorMakeCurrent(t);
  EXPECT_EQ(errorOf(20000), "host text");
  EXPECT_EQ(zorCurrentThread, t);
  EXPECT_EQ(zorOsThread().thread, t);
  zorMakeCurrent(nullptr);
}

TEST_F(ErrorBuiltins, AContextWithoutAThreadReadsNoError) {
  zorContext plain;
  EXPECT_EQ(rtlErr(&plain), 0);
  EXPECT_EQ(rtlErl(&plain), 0);
  rtlErrStatement(&plain, -1);
  EXPECT_EQ(plain.errorNumber, 5);
  char text[ZOR_ERRFN_TEXT_SIZE];
  EXPECT_EQ(errorText(&plain, 11, text), 16);
  EXPECT_STREQ(text, "Division by zero");
  EXPECT_EQ(errorText(nullptr, 53, text), 22);
  EXPECT_EQ(rtlErr(nullptr), 0);
}

TEST(ErrorTable, EntriesCarryTheirHandlers) {
  struct Entry {
    uint32_t index;
    void *handler;
  } entries[] = {
      {62, (void *)rtlErl},           {63, (void *)rtlErr},
      {64, (void *)rtlErrorStringOf}, {65, (void *)rtlErrorString},
      {66, (void *)rtlErrorVariant},  {67, (void *)rtlErrorVariantOf},
      {68, (void *)rtlErrStatement},
  };
  for (auto &e : entries) {
    const zorBuiltin *b = nullptr;
    ASSERT_EQ(zorBuiltinForCall(e.index, &b), 0) << e.index;
    EXPECT_EQ((void *)b->handler, e.handler) << b->name;
  }
}

}  // namespace
