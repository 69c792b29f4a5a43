// A real instance with one engine thread for calling builtin handlers
// directly: errors they raise are posted on the thread's context (no
// interpreter runs on the test's OS thread) and read back with takeError.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <deque>
#include <string>
#include "context.h"
#include "zor_instance.h"
#include "zor_string.h"
#include "zor_thread.h"
#include "zor_variant.h"

class RtlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(0, ZorInitiate(&instance, nullptr));
    ASSERT_EQ(0, ZorCreateThread(instance, &thread));
    ASSERT_EQ(0, ZorGetThreadContext(thread, &ctx));
    ASSERT_NE(nullptr, ctx);
  }
  void TearDown() override {
    for (auto &d : descrs) ZorFreeDescr(&d);
    ZorKillThread(thread);
    ZorTerminate(instance);
  }
  // The error pending on the context (0 for none), cleared.
  int16_t takeError() { return (int16_t)ctx->getError(true); }

  // A descriptor of the text, freed at the end of the test.
  zorStringDescr *descr(const std::string &text) {
    descrs.push_back(ZorCreateStringDescr(ctx, text.data(), (uint16_t)text.size()));
    return &descrs.back();
  }
  static std::string text(const zorStringDescr &d) {
    return d.data ? std::string(d.data, d.length) : std::string();
  }
  // Takes ownership of a result descriptor: its text.
  std::string take(zorStringDescr d) {
    std::string s = text(d);
    ZorFreeDescr(&d);
    return s;
  }
  static std::string text(const zorVariant &v) {
    return v.strVal ? std::string(v.strVal, ZorStringLen(v.strVal)) : std::string();
  }

  zorInstance *instance = nullptr;
  zorThread *thread = nullptr;
  zorContext *ctx = nullptr;
  std::deque<zorStringDescr> descrs;
};

// Variants owned by a test.
struct Var {
  zorVariant v = {};
  Var() {}
  explicit Var(const char *s) {
    v.vt = ZOR_VAR_STRING;
    v.strVal = *s ? ZorAllocString(s) : nullptr;
  }
  static Var of(uint16_t vt) {
    Var x;
    x.v.vt = vt;
    return x;
  }
  static Var integer(int16_t i) { Var x = of(ZOR_VAR_INTEGER); x.v.iVal = i; return x; }
  static Var lng(int32_t i) { Var x = of(ZOR_VAR_LONG); x.v.lVal = i; return x; }
  static Var single(float f) { Var x = of(ZOR_VAR_SINGLE); x.v.fltVal = f; return x; }
  static Var dbl(double d) { Var x = of(ZOR_VAR_DOUBLE); x.v.dblVal = d; return x; }
  static Var date(double d) { Var x = of(ZOR_VAR_DATE); x.v.date = d; return x; }
  static Var cy(int64_t c) { Var x = of(ZOR_VAR_CURRENCY); x.v.cyVal = c; return x; }
  Var(const Var &o) { ZorVariantCopy(&v, &o.v); }
  Var &operator=(const Var &o) {
    if (this != &o) { ZorVariantClear(&v); ZorVariantCopy(&v, &o.v); }
    return *this;
  }
  ~Var() { ZorVariantClear(&v); }
  zorVariant *p() { return &v; }
};

#include "builtins_table.h"
#include "nativecall.h"

// Calls a builtin table entry through the native-call marshaller, as the
// interpreter does: `slot` is the result slot's contents (the destination's
// address, or room for a numeric value) and `args` the argument slots in
// parameter order (the context is pushed on top of them).
struct MarshalledCall {
  alignas(8) uint8_t stack[128] = {};
  uint8_t *sp = stack;
  void push(const void *bytes, uint32_t n) {
    memcpy(sp, bytes, n);
    sp += n;
  }
  template <class T> void pushValue(T v) { push(&v, sizeof v); }
  uint8_t *resultSlot() { return stack; }
  // Runs the entry; returns the marshaller's outcome.
  uint8_t run(zorContext *ctx, uint32_t index) {
    const zorBuiltin *b = zorBuiltinAt(index);
    pushValue(ctx);
    zorNativeCall c;
    c.context = ctx;
    c.sp = sp;
    c.argBytes = b->argBytes;
    c.entry = reinterpret_cast<void *>(b->handler);
    c.resultType = b->resultType;
    c.callConv = ZOR_CONV_BUILTIN;
    c.argTypes = b->argTypes;
    callNative(&c);
    return c.outcome;
  }
};
