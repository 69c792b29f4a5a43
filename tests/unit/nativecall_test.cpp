// The call thunk, the native-call marshaller and the interpreter's
// structured-exception frame, against real functions of many signatures.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <float.h>
#include <string.h>
#include <string>
#include <thread>

#include "bstr.h"
#include "context.h"
#include "thread.h"
#include "zor_callback.h"
#include "zor_instance.h"
#include "modformat.h"
#include "nativecall.h"
#include "sehframe.h"
#include "zor_string.h"
#include "zor_thread.h"
#include "zor_variant.h"

namespace {

// --- callees ---------------------------------------------------------------

int32_t __cdecl sum10(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                      int32_t h, int32_t i, int32_t j) {
  // Each argument has its own weight, so a swapped or shifted argument changes the sum. For 1 to
  // 10 the result is 1*1 + 2*2 + ... + 10*10 = 385.
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j;
}
int32_t __stdcall sum10s(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                         int32_t g, int32_t h, int32_t i, int32_t j) {
  return sum10(a, b, c, d, e, f, g, h, i, j);
}
double __cdecl divide(double a, double b) { return a / b; }
float __stdcall scale(float a, int32_t b) { return a * (float)b; }
// The cast to uint32_t stops a negative lo from sign-extending: without it, lo = 0x9ABCDEF0 would
// OR ones over the whole high half. The result comes back with hi in EDX and lo in EAX.
int64_t __cdecl wide(int32_t hi, int32_t lo) { return ((int64_t)hi << 32) | (uint32_t)lo; }
// self arrives in ECX and is used only as a number, never dereferenced, so a test can pass any
// value there. The callee pops the single stack argument.
int32_t __attribute__((thiscall)) withThis(void *self, int32_t a) {
  return (int32_t)(intptr_t)self + a;
}

zorContext *g_seenContext;
int32_t g_seenInt;
// Stores what it received in globals, because the return value alone would not show whether the
// context pointer arrived intact.
int32_t __cdecl builtinTwice(zorContext *ctx, int32_t v) {
  g_seenContext = ctx;
  g_seenInt = v;
  return v * 2;
}
// cy is an integer scaled by 10000, so 123456 counts as 12.3456. The five arguments take 4 + 4 + 8
// + 4 + 8 = 28 bytes of stack.
double __stdcall mixed(int32_t a, int32_t b, double c, float d, int64_t cy) {
  return a + b + c + d + (double)cy / 10000.0;
}
// The trailing 1 here and the 2 in currencyHidden tell the two callees apart: for a = 7 they give
// 70001 and 70002.
int64_t __stdcall currencyInRegs(int32_t a) { return (int64_t)a * 10000 + 1; }
// The result address is an ordinary first argument ahead of a, and the same address goes back in
// EAX.
int64_t *__cdecl currencyHidden(int64_t *hidden, int32_t a) {
  *hidden = (int64_t)a * 10000 + 2;
  return hidden;
}
zorStringDescr __cdecl stringInRegs(int32_t n) {
  // Static, because the returned descriptor points into this text after the function has ended.
  static char text[] = "abcdefgh";
  zorStringDescr d;
  d.flags = ZOR_DESCR_FOREIGN;
  d.length = (uint16_t)n;
  d.data = text;
  return d;
}
void __stdcall writeLong(int32_t *where, int32_t v) { *where = v; }
// The return value is a status and the result goes through out. A negative a gives a status whose
// low 16 bits are 5 and leaves *out unwritten.
int32_t __stdcall retvalLong(int32_t a, int32_t *out) {
  if (a < 0) return 0x800A0005;
  *out = a + 1;
  return 0;
}
int32_t __stdcall retvalDouble(double *out) {
  *out = 2.5;
  return 0;
}
// A 16-bit result is defined in AX only, so the test compares just the low half of the slot.
int16_t __cdecl negInteger() { return -7; }
zorVariant *__stdcall variantHidden(zorVariant *hidden, int32_t a) {
  hidden->vt = ZOR_VAR_LONG;
  hidden->lVal = a * 3;
  return hidden;
}

// OLE method in ECX: (this) BSTR by value, BSTR by reference.
void *g_seenThis;
std::wstring g_seenBstr;
// Follows the OLE rule for an in/out BSTR: the callee frees the old string and stores a newly
// allocated one. With "xyz" and "old" it stores "old+xyz" and returns 3.
int32_t __attribute__((thiscall)) oleMethod(void *self, BSTR in, BSTR *io) {
  g_seenThis = self;
  g_seenBstr.assign(in, SysStringLen(in));
  // Built before the free below, since it still reads the old *io.
  std::wstring next = std::wstring(*io, SysStringLen(*io)) + L"+" + g_seenBstr;
  SysFreeString(*io);
  *io = SysAllocStringLen(next.data(), (UINT)next.size());
  return (int32_t)SysStringLen(in);
}
// Object first on the stack, then a BSTR.
int32_t __cdecl oleObjectFirst(void *self, BSTR in) {
  g_seenThis = self;
  // The factor 100 separates this result from a plain length: four characters give 400.
  return (int32_t)SysStringLen(in) * 100;
}
// The 16-byte variant lies on the stack itself. strVal is declared as a char pointer but is read
// as a BSTR here, so the marshaller must have converted it before the call.
int32_t __cdecl oleVariant(zorVariant v) {
  g_seenBstr.assign(reinterpret_cast<BSTR>(v.strVal), SysStringLen(reinterpret_cast<BSTR>(v.strVal)));
  return v.vt;
}

// Hands back a BSTR under the string tag, the OLE form, which the marshaller has to turn into an
// engine string before its caller sees the variant.
zorVariant *__stdcall variantBstr(zorVariant *hidden) {
  hidden->vt = ZOR_VAR_STRING;
  hidden->strVal = reinterpret_cast<char *>(SysAllocString(L"from ole"));
  return hidden;
}

int g_thrown = 42;
// Throws an address and not a value, so a test can check that the very same pointer reaches the
// callback.
int32_t __cdecl throwsPointer(int32_t) { throw &g_thrown; }
int32_t __cdecl throwsInt(int32_t) { throw 5; }

// --- an operand stack -----------------------------------------------------

struct OpStack {
  // The stack grows upward from mem, and sp points at the first free byte. A test's pushes must
  // fit into these 512 bytes.
  alignas(8) uint8_t mem[512] = {};
  uint8_t *sp = mem;
  void push32(uint32_t v) { pushBytes(&v, 4); }
  // Pointers go through 32 bits, which is lossless only in a 32-bit process.
  void pushPtr(const void *p) { push32((uint32_t)(uintptr_t)p); }
  void pushDouble(double v) { pushBytes(&v, 8); }
  void push64(int64_t v) { pushBytes(&v, 8); }
  // Copies bytes, so an 8-byte value may start at an offset that is only a multiple of four.
  void pushBytes(const void *p, uint32_t n) {
    memcpy(sp, p, n);
    sp += n;
  }
  // The offset counts from the bottom of the stack. A result slot is pushed first, so it is found
  // at offset 0.
  uint32_t at32(uint32_t offset) const {
    uint32_t v;
    memcpy(&v, mem + offset, 4);
    return v;
  }
};

// Call this after the last push, because sp and argBytes are taken at this moment. The result slot
// lies below the arguments and is not counted: 12 bytes pushed with a 4-byte result give argBytes
// = 8. The record points into s and at types, so both must outlive it.
zorNativeCall makeCall(zorContext *ctx, OpStack &s, uint32_t resultBytes, void *entry,
                       zorDataType result, uint32_t conv, const uint8_t *types) {
  zorNativeCall c;
  c.context = ctx;
  c.sp = s.sp;
  c.argBytes = (uint16_t)(s.sp - s.mem - resultBytes);
  c.entry = entry;
  c.resultType = result;
  c.callConv = conv;
  c.argTypes = types;
  return c;
}

class NativeCall : public ::testing::Test {
protected:
  // The hooks are global state, so they are cleared before and after each test; a hook set by one
  // test would otherwise act in the next.
  void SetUp() override { zorSetNativeHooks(nullptr); }
  void TearDown() override { zorSetNativeHooks(nullptr); }
  zorContext ctx;
};

// --- the thunk ---------------------------------------------------------------

TEST(NativeThunk, CallsAnySignatureAndKeepsTheStackBalanced) {
  // The argument block is laid out as the callee sees its stack, with the first argument at the
  // lowest address.
  int32_t args[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  zorNativeRegs r;
  zorNativeInvoke(args, sizeof args, (void *)&sum10, 0, &r);
  EXPECT_EQ((int32_t)r.eax, 385);
  EXPECT_EQ(r.cleaned, 0);  // caller-cleaned
  zorNativeInvoke(args, sizeof args, (void *)&sum10s, 0, &r);
  EXPECT_EQ((int32_t)r.eax, 385);
  // Ten 4-byte arguments popped by the callee's own return. The thunk has to measure this, since
  // nothing in the call tells it the convention.
  EXPECT_EQ(r.cleaned, 40);  // callee-cleaned

  double d[2] = {7.0, 2.0};
  zorNativeInvoke(d, sizeof d, (void *)&divide, 0, &r);
  ASSERT_EQ(r.hasSt0, 1u);
  EXPECT_DOUBLE_EQ(r.st0, 3.5);

  // A float is passed as its raw bits in one 4-byte slot, hence the memcpy; assigning it to a
  // uint32_t would convert 1.5 to 1.
  uint32_t fs[2];
  float f = 1.5f;
  memcpy(&fs[0], &f, 4);
  fs[1] = 4;
  zorNativeInvoke(fs, sizeof fs, (void *)&scale, 0, &r);
  EXPECT_DOUBLE_EQ(r.st0, 6.0);
  EXPECT_EQ(r.cleaned, 8);

  int32_t w[2] = {0x12345678, (int32_t)0x9ABCDEF0};
  zorNativeInvoke(w, sizeof w, (void *)&wide, 0, &r);
  EXPECT_EQ(r.edx, 0x12345678u);
  EXPECT_EQ(r.eax, 0x9ABCDEF0u);
  EXPECT_EQ(r.hasSt0, 0u);  // an integer function leaves the x87 stack empty

  int32_t a = 5;
  // The fourth argument is the value for ECX: 1000 + 5 = 1005. Only the 4 bytes of a are on the
  // stack.
  zorNativeInvoke(&a, 4, (void *)&withThis, 1000, &r);
  EXPECT_EQ((int32_t)r.eax, 1005);
  EXPECT_EQ(r.cleaned, 4);

  const char *text = "seventeen chars!!";
  // The block here is the pointer variable itself, so its address is passed and not the address of
  // the characters.
  zorNativeInvoke(&text, 4, (void *)&lstrlenA, 0, &r);
  EXPECT_EQ(r.eax, 17u);
  DWORD before = GetTickCount();
  // A call without arguments may pass a null block with size 0.
  zorNativeInvoke(nullptr, 0, (void *)&GetTickCount, 0, &r);
  EXPECT_GE(r.eax, before);
  EXPECT_LT(r.eax - before, 10000u);
}

// --- the marshaller -----------------------------------------------------------

TEST_F(NativeCall, BuiltinGetsContextAndSignExtendedInteger) {
  OpStack s;
  s.push32(0);             // Long result slot
  s.push32(0xABCDFFFBu);   // Integer -5 with garbage in the high half
  s.pushPtr(&ctx);         // the context, on top
  // Types are listed in parameter order, which runs from the top of the stack down: the first byte
  // belongs to the context pushed last, the second to the Integer.
  const uint8_t types[] = {4, 2};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&builtinTwice, 0x81, ZOR_CONV_BUILTIN, types);
  uint8_t *spBefore = s.sp;
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(g_seenContext, &ctx);
  // Only the low half 0xFFFB counts, and as a signed 16-bit value it is -5. Passing the slot
  // unchanged would give the callee a large negative number instead.
  EXPECT_EQ(g_seenInt, -5);
  EXPECT_EQ((int32_t)s.at32(0), -10);
  EXPECT_EQ(c.sp, spBefore);  // the interpreter lowers sp, not the marshaller
}

// Parameters are pushed last to first, so the Integer for a ends up on top. The garbage in its
// high half must not reach the callee. The sum is 3 + 20 + 100.5 + 0.25 + 12.3456 = 136.0956.
TEST_F(NativeCall, MixedArgumentsOfADllFunction) {
  OpStack s;
  s.pushDouble(0);                  // Double result slot
  s.push64(123456);                 // Currency 12.3456 (last argument)
  float f = 0.25f;
  s.pushBytes(&f, 4);
  s.pushDouble(100.5);
  s.push32(20);
  s.push32(0xFFFF0003u);            // Integer 3
  const uint8_t types[] = {2, 0x81, 0x87, 0x88, 0x89};
  zorNativeCall c = makeCall(&ctx, s, 8, (void *)&mixed, 0x83, 18, types);
  callNative(&c);
  double result;
  memcpy(&result, s.mem, 8);
  EXPECT_DOUBLE_EQ(result, 3 + 20 + 100.5 + 0.25 + 12.3456);
}

TEST_F(NativeCall, Win32FunctionsThroughTheMap) {
  OpStack s;
  s.push32(0);
  s.pushPtr("hello");
  const uint8_t types[] = {0x81};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&lstrlenA, 0x81, 18, types);
  callNative(&c);
  EXPECT_EQ(s.at32(0), 5u);

  OpStack t;
  t.push32(0);
  // With no arguments argBytes is 4 - 4 = 0, and the type list may be null.
  zorNativeCall g = makeCall(&ctx, t, 4, (void *)&GetTickCount, 0x81, 18, nullptr);
  DWORD before = GetTickCount();
  callNative(&g);
  EXPECT_GE(t.at32(0), before);
}

TEST_F(NativeCall, CurrencyInRegistersOrThroughHiddenPointer) {
  // Both cases use the same stack and the same type list; only the convention and the callee
  // differ. With convention 17 the marshaller itself must put the address for the result in front
  // of the argument.
  struct Case {
    uint32_t conv;
    void *entry;
    int64_t expected;
  } cases[] = {{18, (void *)&currencyInRegs, 70001}, {17, (void *)&currencyHidden, 70002}};
  for (const Case &k : cases) {
    OpStack s;
    s.push64(0);
    s.push32(7);
    const uint8_t types[] = {0x81};
    zorNativeCall c = makeCall(&ctx, s, 8, k.entry, 0x84, k.conv, types);
    EXPECT_EQ(returnsByHiddenPointer(&c), k.conv == 17);
    callNative(&c);
    int64_t v;
    memcpy(&v, s.mem, 8);
    EXPECT_EQ(v, k.expected) << k.conv;
  }
}

TEST_F(NativeCall, IntegerStringVariantAndByReferenceResults) {
  OpStack s;
  // The slot starts with other contents and only its low half is compared, since an Integer result
  // is two bytes wide.
  s.push32(0x12345678);
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&negInteger, 0x80, 16, nullptr);
  callNative(&c);
  EXPECT_EQ((int16_t)s.at32(0), -7);

  zorStringDescr dest = {};
  OpStack t;
  // For a String result the slot does not hold the string but the address of the descriptor that
  // receives it.
  t.pushPtr(&dest);
  t.push32(3);
  const uint8_t one[] = {0x81};
  zorNativeCall sc = makeCall(&ctx, t, 4, (void *)&stringInRegs, 4, 16, one);
  callNative(&sc);
  // Stops the test here on a wrong length, because the next line reads three characters through
  // dest.data.
  ASSERT_EQ(dest.length, 3);
  EXPECT_EQ(std::string(dest.data, 3), "abc");

  zorVariant v = {};
  OpStack u;
  // A Variant result also goes through an address in the slot. The callee's hidden first parameter
  // has no byte in the type list, which describes only the 14; the result is 14 * 3 = 42.
  u.pushPtr(&v);
  u.push32(14);
  zorNativeCall vc = makeCall(&ctx, u, 4, (void *)&variantHidden, 7, 18, one);
  callNative(&vc);
  EXPECT_EQ(v.vt, ZOR_VAR_LONG);
  EXPECT_EQ(v.lVal, 42);

  int32_t target = 0;
  OpStack w;
  w.push32(99);
  w.pushPtr(&target);
  const uint8_t two[] = {4, 0x81};
  // A call without a result reserves no slot, so resultBytes is 0 and both pushed words count as
  // arguments.
  zorNativeCall wc = makeCall(&ctx, w, 0, (void *)&writeLong, 5, 18, two);
  callNative(&wc);
  EXPECT_EQ(target, 99);
}

TEST_F(NativeCall, ResultPlaceholderResultsComeFromTheBuffer) {
  // Long through the placeholder: EAX is the status (0), never the result.
  OpStack s;
  // 0xDEAD marks the slot as unwritten, so a test can tell a stored result from a slot left alone.
  s.push32(0xDEAD);
  s.push32(0);      // the placeholder's slot
  s.push32(41);
  // The placeholder has its own type byte and its own 4-byte stack slot, unlike a hidden result
  // pointer. The marshaller passes the address of a buffer there and takes 41 + 1 = 42 from it.
  const uint8_t types[] = {0x81, 0x86};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&retvalLong, 0x81, 21, types);
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(s.at32(0), 42u);

  OpStack d;
  d.pushDouble(0);
  d.push32(0);
  const uint8_t ph[] = {0x86};
  // The same path with an 8-byte result: the type of the result, not the 4-byte placeholder slot,
  // decides how much is taken from the buffer.
  zorNativeCall dc = makeCall(&ctx, d, 8, (void *)&retvalDouble, 0x83, 21, ph);
  callNative(&dc);
  double result;
  memcpy(&result, d.mem, 8);
  EXPECT_DOUBLE_EQ(result, 2.5);

  // A failing status: its low 16 bits become the pending error, no result.
  OpStack f;
  f.push32(0xDEAD);
  f.push32(0);
  // A negative a makes the callee return 0x800A0005, and its low 16 bits, 5, are expected as the
  // error number.
  f.push32((uint32_t)-1);
  zorNativeCall fc = makeCall(&ctx, f, 4, (void *)&retvalLong, 0x81, 21, types);
  callNative(&fc);
  EXPECT_EQ(fc.outcome, ZOR_NATIVE_ERROR);
  EXPECT_EQ(ctx.errorNumber, 5);
  EXPECT_EQ(f.at32(0), 0xDEADu);
}

TEST_F(NativeCall, OleObjectInRegisterBstrArgumentsAndCopyBack) {
  char inText[] = "xyz";
  zorStringDescr in = {ZOR_DESCR_FOREIGN, 3, inText};
  char ioText[] = "old";
  zorStringDescr io = {ZOR_DESCR_FOREIGN, 3, ioText};
  int object = 0;
  // The object is pushed last and goes into ECX; the two strings then become the stack arguments
  // in the order in, io.
  OpStack s;
  s.push32(0);        // Long result
  s.pushPtr(&io);     // String by reference
  s.pushPtr(&in);     // String by value
  s.pushPtr(&object); // the object, on top
  const uint8_t types[] = {4, 0x84, 0x85};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&oleMethod, 0x81, 25, types);
  c.callFlags = ZOR_CALLF_OLE;
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(g_seenThis, &object);
  EXPECT_EQ(g_seenBstr, L"xyz");
  EXPECT_EQ(s.at32(0), 3u);
  // The callee's new BSTR must come back as an engine string of 3 + 1 + 3 = 7 characters in the
  // same descriptor.
  ASSERT_EQ(io.length, 7);
  EXPECT_EQ(std::string(io.data, io.length), "old+xyz");
  EXPECT_EQ(in.data, inText);  // a by-value String is not touched
  // After the copy-back io no longer describes ioText but a string of its own, which the test has
  // to release.
  freeDescr(&io);
}

TEST_F(NativeCall, ObjectFirstConsumesItsOwnTypeByteOnce) {
  zorStringDescr in = {ZOR_DESCR_FOREIGN, 4, (char *)"four"};
  int object = 0;
  OpStack s;
  s.push32(0);
  s.pushPtr(&in);
  s.pushPtr(&object);
  // The byte 4 belongs to the object and 0x84 to the String. If the object's byte were used twice
  // or not at all, the String would be marshalled with the wrong type.
  const uint8_t types[] = {4, 0x84};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&oleObjectFirst, 0x81, 22, types);
  c.callFlags = ZOR_CALLF_OLE;
  callNative(&c);
  EXPECT_EQ(g_seenThis, &object);
  EXPECT_EQ(s.at32(0), 400u);
}

TEST_F(NativeCall, VariantByValueGetsABstrAndKeepsItsEngineString) {
  zorBStr text = ZorAllocString("variant");
  zorVariant v = {};
  v.vt = ZOR_VAR_STRING;
  v.strVal = text;
  OpStack s;
  s.push32(0);
  // The whole 16-byte variant is pushed, not its address. This copy is what the marshaller
  // converts for the call and must restore afterwards.
  s.pushBytes(&v, 16);
  const uint8_t types[] = {0x82};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&oleVariant, 0x81, 21, types);
  c.callFlags = ZOR_CALLF_OLE;
  callNative(&c);
  EXPECT_EQ(s.at32(0), (uint32_t)ZOR_VAR_STRING);
  EXPECT_EQ(g_seenBstr, L"variant");
  zorVariant after;
  // Offset 4 skips the Long result slot and reaches the variant's copy on the stack.
  memcpy(&after, s.mem + 4, 16);
  EXPECT_EQ(after.strVal, text);  // the stack copy holds the engine string again
  // The string has one owner although v and the stack copy both point at it, so it is freed once.
  ZorFreeString(text);
}

TEST_F(NativeCall, NonOleObjectInVariantIsRefusedWithoutACall) {
  zorVariant v = {};
  v.vt = ZOR_VAR_OBJECT;
  // The object pointer leads back to the variant itself, which is no OLE object, so it must be
  // turned down before the callee runs.
  v.objVal = &v;
  OpStack s;
  s.push32(0xDEAD);
  s.pushPtr(&v);
  const uint8_t types[] = {0x83};
  g_seenBstr.clear();
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&oleVariant, 0x81, 21, types);
  c.callFlags = ZOR_CALLF_OLE;
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_ERROR);
  EXPECT_EQ(ctx.errorNumber, 5);
  EXPECT_NE(strstr(ctx.errorText, "which is not an OLE2 class"), nullptr) << ctx.errorText;
  // The untouched slot shows that no result was stored for the refused call.
  EXPECT_EQ(s.at32(0), 0xDEADu);
}

zorContext *g_thrownContext;
void *g_thrownPointer;
int16_t ZORCALLBACK onThrown(zorContext *ctx, void *thrown) {
  g_thrownContext = ctx;
  g_thrownPointer = thrown;
  return 0;
}
// The hook returns the address of a callback rather than handling the pointer itself; the
// marshaller looks it up here and then calls onThrown.
void *thrownCallback(zorInstance *) { return (void *)&onThrown; }

TEST_F(NativeCall, ThrownPointerGivesZeroAndReachesTheFirstListSevenCallback) {
  // Zero-initialised, so the hooks that are not set here are null.
  zorNativeHooks hooks = {};
  hooks.thrownPointerCallback = &thrownCallback;
  zorSetNativeHooks(&hooks);
  OpStack s;
  s.push32(0xDEAD);
  s.push32(1);
  const uint8_t types[] = {0x81};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&throwsPointer, 0x81, 16, types);
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  // The call counts as done although the callee never returned, so the slot must be overwritten
  // with 0 instead of keeping 0xDEAD.
  EXPECT_EQ(s.at32(0), 0u);
  EXPECT_EQ(g_thrownContext, &ctx);
  EXPECT_EQ(g_thrownPointer, &g_thrown);

  OpStack t;
  t.push32(0xDEAD);
  t.push32(1);
  // An exception that is not a pointer takes the other path: a pending error, -1003, in place of a
  // zero result.
  zorNativeCall o = makeCall(&ctx, t, 4, (void *)&throwsInt, 0x81, 16, types);
  callNative(&o);
  EXPECT_EQ(o.outcome, ZOR_NATIVE_ERROR);
  EXPECT_EQ((int16_t)ctx.errorNumber, -1003);
}

// A suspend state and data stack of its own, so that the protocol can be
// driven without an engine thread.
uint16_t g_suspend;
void *g_data[4];
int g_dataCount;
int g_calls;
bool g_otherThread;
zorStatus ZORCALLBACK getSuspend(zorContext *, uint16_t *state) {
  *state = g_suspend;
  return 0;
}
// Acts as a small last-in, first-out stack of at most four records. The function that would free
// the data is ignored, because these tests take every record back themselves.
zorStatus ZORCALLBACK pushData(zorContext *, void *data,
                               int16_t(ZORCALLBACK *)(zorContext *, void *)) {
  g_data[g_dataCount++] = data;
  return 0;
}
zorStatus ZORCALLBACK popData(zorContext *, void **data) {
  // An empty stack gives a nonzero status and leaves *data unwritten.
  if (!g_dataCount) return (zorStatus)62994;
  *data = g_data[--g_dataCount];
  return 0;
}
// Tells the marshaller who asked for the suspension. The answer is what separates a call to be
// repeated from one whose result stands.
bool byCallee(zorNativeCall *) { return !g_otherThread; }
// With g_suspend = 0 it requests a suspension; with the resuming bit set it clears the state and
// finishes. It returns a * 10 both times, so only the marshaller can keep the first result out of
// the slot.
int32_t __cdecl suspendsOnce(int32_t a) {
  ++g_calls;
  if (g_suspend & ZOR_SUSPEND_RESUMING) g_suspend = 0;  // the callee clears resuming
  else g_suspend |= ZOR_SUSPEND_REQUESTED;
  return a * 10;
}

TEST_F(NativeCall, SuspensionByTheCalleeReexecutesOnResumeOnly) {
  zorNativeHooks hooks = {};
  hooks.getSuspend = &getSuspend;
  hooks.pushSuspendData = &pushData;
  hooks.popSuspendData = &popData;
  hooks.suspendRequestedByCallee = &byCallee;
  zorSetNativeHooks(&hooks);
  zorThread *fakeThread = reinterpret_cast<zorThread *>(&ctx);  // only used as a key
  // These globals are shared by the hooks and the callee, so they are reset before the first call.
  g_suspend = 0;
  g_dataCount = 0;
  g_calls = 0;
  g_otherThread = false;

  OpStack s;
  s.push32(0xDEAD);
  s.push32(4);
  const uint8_t types[] = {0x81};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&suspendsOnce, 0x81, 16, types);
  c.thread = fakeThread;
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_SUSPENDED);
  EXPECT_EQ(s.at32(0), 0xDEADu);  // no result stored
  EXPECT_EQ(g_dataCount, 1);

  g_suspend = ZOR_SUSPEND_RESUMING;  // the run step on resume
  // The same record is used again with its sp unchanged, so the arguments on the stack are read a
  // second time. The resuming bit makes the marshaller take back the record it pushed before.
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(g_dataCount, 0);  // the record was taken back
  EXPECT_EQ(s.at32(0), 40u);

  // Another OS thread asks during the call: the call stands, result kept.
  g_suspend = 0;
  g_otherThread = true;
  OpStack t;
  t.push32(0xDEAD);
  t.push32(5);
  zorNativeCall o = makeCall(&ctx, t, 4, (void *)&suspendsOnce, 0x81, 16, types);
  // The request bit gets set exactly as in the first call, but byCallee now answers false. The
  // result 5 * 10 = 50 is therefore stored and no record is pushed.
  o.thread = fakeThread;
  callNative(&o);
  EXPECT_EQ(o.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(t.at32(0), 50u);
  EXPECT_EQ(g_dataCount, 0);
}

TEST_F(NativeCall, OleVariantResultBecomesAnEngineString) {
  zorVariant v = {};
  OpStack s;
  s.pushPtr(&v);
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&variantBstr, 7, 21, nullptr);
  c.callFlags = ZOR_CALLF_OLE;
  callNative(&c);
  ASSERT_EQ(v.vt, ZOR_VAR_STRING);
  // Eight characters in the engine string, against sixteen bytes in the BSTR it came from, so the
  // length has to be converted with the text.
  EXPECT_EQ(bstrLength(v.strVal), 8u);
  EXPECT_EQ(std::string(v.strVal, 8), "from ole");
  // The converted string belongs to the variant's holder now, and is released with the engine's
  // function and not with SysFreeString.
  ZorFreeString(v.strVal);
}

TEST_F(NativeCall, DispatchRecordWithoutMarshallerFailsVisibly) {
  zorCallDef def;
  // A call definition with this flag needs a marshaller of its own. None is set up here, so the
  // call must end in error 5 before negInteger can put -7 into the slot.
  def.flags = 4;
  OpStack s;
  s.push32(0xDEAD);
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&negInteger, 0x81, 18, nullptr);
  c.callDef = &def;
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_ERROR);
  EXPECT_EQ(ctx.errorNumber, 5);
  EXPECT_EQ(s.at32(0), 0xDEADu);
}

TEST_F(NativeCall, BadTypeListIsRefused) {
  OpStack s;
  s.push32(0);
  s.push32(1);
  const uint8_t types[] = {0x87};  // 8 bytes, only 4 there
  // The sizes named by the type list are checked against argBytes before the call. Without that
  // check the marshaller would read 4 bytes of the result slot as part of the argument.
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&negInteger, 0x81, 16, types);
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_ERROR);
  EXPECT_EQ(ctx.errorNumber, 5);
}

// --- the structured-exception frame -------------------------------------------

zorSehErrorRecord g_raise = {9, "raised text", 0};

LRESULT CALLBACK raisingProc(HWND, UINT, WPARAM, LPARAM) {
  zorSehRaise(&g_raise);
  return 0;
}
// A host-looking callee that raises from inside a Win32 callback.
int32_t __stdcall hostRaises(int32_t) {
  // The call goes through the system's window-procedure code, so the raise has to unwind frames
  // that were not built by this program.
  return (int32_t)CallWindowProcA(&raisingProc, nullptr, WM_USER, 0, 0);
}
// v is used as an address, so 0 causes an access violation. The volatile access keeps the compiler
// from dropping the store.
int32_t __cdecl writesNull(int32_t v) {
  *(volatile int32_t *)(uintptr_t)v = 1;
  return 0;
}

int32_t bodyCallNativeRaise(void *arg) {
  auto *c = static_cast<zorNativeCall *>(arg);
  callNative(c);
  // Reached only when callNative returns normally, so a result of 77 proves that the body ran to
  // its end.
  return 77;
}

TEST(SehFrame, EngineErrorUnwindsThroughForeignFramesToTheFrame) {
  zorContext ctx;
  OpStack s;
  s.push32(0);
  s.push32(0);
  const uint8_t types[] = {0x81};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&hostRaises, 0x81, 18, types);
  zorSehFrame f;
  zorSehInit(&f, ZOR_SEH_ENGINE_ERRORS);
  // Volatile, so the check after the catch reads the stack again instead of using a value the
  // compiler already knows.
  volatile int keep = 1234;
  void *espBefore = __builtin_frame_address(0);
  EXPECT_EQ(zorSehTry(&f, &bodyCallNativeRaise, &c), ZOR_SEH_CAUGHT);
  EXPECT_EQ(f.error, 9);
  EXPECT_STREQ(f.text, "raised text");
  EXPECT_EQ(f.code, ZOR_SEH_ENGINE_CODE);
  EXPECT_EQ(keep, 1234);
  // The frame address lives in EBP. If the catch did not restore that register, this function's
  // locals would be looked up in the wrong place.
  EXPECT_EQ(__builtin_frame_address(0), espBefore);
  EXPECT_EQ(zorSehInnermost(), nullptr);  // unregistered after the catch

  // The protected region can be entered again and complete.
  OpStack t;
  t.push32(0);
  t.push32(3);
  zorNativeCall ok = makeCall(&ctx, t, 4, (void *)&negInteger, 0x80, 16, nullptr);
  // makeCall counted the pushed 3 as 4 argument bytes, but negInteger takes none and there is no
  // type list, so the count is set back to 0.
  ok.argBytes = 0;
  EXPECT_EQ(zorSehTry(&f, &bodyCallNativeRaise, &ok), ZOR_SEH_COMPLETED);
  EXPECT_EQ(f.result, 77);
}

// Replaces the by-reference BSTR before it raises, so the test can tell whether an unfinished
// change leaks back to the caller.
int32_t __cdecl oleRaises(BSTR, BSTR *io) {
  SysFreeString(*io);
  *io = SysAllocString(L"changed");
  zorSehRaise(&g_raise);
  return 0;
}

TEST(SehFrame, ErrorUnwindingThroughAnOleCallGivesArgumentsBack) {
  zorContext ctx;
  char ioText[] = "keep";
  zorStringDescr io = {ZOR_DESCR_FOREIGN, 4, ioText};
  zorBStr engine = ZorAllocString("engine");
  zorVariant v = {};
  v.vt = ZOR_VAR_STRING;
  v.strVal = engine;
  OpStack s;
  s.push32(0);
  s.pushPtr(&v);    // Variant by reference
  s.pushPtr(&io);   // String by reference
  s.pushPtr(&io);   // String by value
  // In parameter order: String by value, String by reference, Variant by reference. The callee
  // declares only the first two; it is cdecl, so the extra argument stays on the stack for the
  // caller to remove.
  const uint8_t types[] = {0x84, 0x85, 0x83};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&oleRaises, 0x81, 21, types);
  c.callFlags = ZOR_CALLF_OLE;
  zorSehFrame f;
  zorSehInit(&f, ZOR_SEH_ENGINE_ERRORS);
  EXPECT_EQ(zorSehTry(&f, &bodyCallNativeRaise, &c), ZOR_SEH_CAUGHT);
  EXPECT_EQ(f.error, 9);
  EXPECT_EQ(io.data, ioText);   // the call never completed: nothing copied back
  // The variant held a BSTR during the call. The unwinding has to undo that, because callNative
  // never gets to its normal clean-up.
  EXPECT_EQ(v.strVal, engine);  // the variant holds its engine string again
  ZorFreeString(engine);
}

TEST(SehFrame, HardwareFaultInACalleeIsCaughtOnlyWhenAsked) {
  zorContext ctx;
  OpStack s;
  s.push32(0);
  s.push32(0);  // null address
  const uint8_t types[] = {0x81};
  zorNativeCall c = makeCall(&ctx, s, 4, (void *)&writesNull, 0x81, 16, types);
  // The inner frame catches engine errors only; the fault passes it to the outer.
  struct Nest {
    zorNativeCall *call;
    zorSehFrame inner;
    int innerResult;
  } nest{&c, {}, -1};
  zorSehFrame outer;
  zorSehInit(&outer, ZOR_SEH_ALL);
  // The inner frame is set up inside the body of the outer one, so at the fault both are
  // registered, the inner one first in line.
  auto body = [](void *arg) -> int32_t {
    auto *n = static_cast<Nest *>(arg);
    zorSehInit(&n->inner, ZOR_SEH_ENGINE_ERRORS);
    n->innerResult = zorSehTry(&n->inner, &bodyCallNativeRaise, n->call);
    return 1;
  };
  EXPECT_EQ(zorSehTry(&outer, body, &nest), ZOR_SEH_CAUGHT);
  EXPECT_EQ(nest.innerResult, -1);  // the inner frame never returned
  EXPECT_EQ(outer.error, ZOR_SEH_FAULT_ERROR);
  EXPECT_EQ(outer.code, (uint32_t)EXCEPTION_ACCESS_VIOLATION);
  // The inner zorSehTry was left by unwinding and not by returning, yet its frame must be off the
  // chain as well.
  EXPECT_EQ(zorSehInnermost(), nullptr);
}

int32_t floatDivide(void *arg) {
  // Volatile, so the division happens at run time and not in the compiler.
  volatile double zero = *static_cast<double *>(arg);
  unsigned int cw;
  _controlfp_s(&cw, 0, 0);
  // Clearing a bit in the mask enables that exception. With the usual mask 1.0 / 0.0 would quietly
  // give infinity and nothing would be raised.
  _controlfp_s(&cw, cw & ~(unsigned)_EM_ZERODIVIDE, _MCW_EM);
  volatile double r = 1.0 / zero;
  return (int32_t)r;
}

TEST(SehFrame, FloatFaultsMapToEngineErrorsAndTheUnitIsReset) {
  zorSehFrame f;
  zorSehInit(&f, ZOR_SEH_FLOAT_ERRORS);
  double zero = 0.0;
  EXPECT_EQ(zorSehTry(&f, &floatDivide, &zero), ZOR_SEH_CAUGHT);
  EXPECT_EQ(f.error, 11);
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  // The body left the divide exception enabled, so the catch must load the saved control word
  // again; otherwise later floating-point code would fault.
  EXPECT_EQ(cw, f.controlWord);  // the exception stays masked again
}

TEST(SehFrame, ExceptionMapping) {
  // An expected error of 0 means the frame does not take the exception. The same overflow gives 6
  // under the float mask and 0 under the engine mask, and breakpoints and debug output pass even
  // ZOR_SEH_ALL.
  struct Case {
    DWORD code;
    uint32_t mask;
    int32_t error;
  } cases[] = {
      {EXCEPTION_FLT_DIVIDE_BY_ZERO, ZOR_SEH_FLOAT_ERRORS, 11},
      {EXCEPTION_FLT_OVERFLOW, ZOR_SEH_FLOAT_ERRORS, 6},
      {EXCEPTION_FLT_INVALID_OPERATION, ZOR_SEH_FLOAT_ERRORS, 6},
      {EXCEPTION_FLT_UNDERFLOW, ZOR_SEH_FLOAT_ERRORS, -1009},
      {EXCEPTION_FLT_OVERFLOW, ZOR_SEH_ENGINE_ERRORS, 0},
      {EXCEPTION_ACCESS_VIOLATION, ZOR_SEH_ENGINE_ERRORS | ZOR_SEH_FLOAT_ERRORS, 0},
      {EXCEPTION_ACCESS_VIOLATION, ZOR_SEH_ALL, ZOR_SEH_FAULT_ERROR},
      {EXCEPTION_INT_DIVIDE_BY_ZERO, ZOR_SEH_ALL, 11},
      {EXCEPTION_INT_OVERFLOW, ZOR_SEH_ALL, 6},
      {EXCEPTION_BREAKPOINT, ZOR_SEH_ALL, 0},
      {0x40010006 /* debug output */, ZOR_SEH_ALL, 0},
  };
  for (const Case &k : cases) {
    EXCEPTION_RECORD r = {};
    r.ExceptionCode = k.code;
    EXPECT_EQ(zorSehMapException(&r, k.mask), k.error) << std::hex << k.code;
  }
  zorSehErrorRecord engine = {-1098, nullptr, 0};
  EXCEPTION_RECORD r = {};
  r.ExceptionCode = ZOR_SEH_ENGINE_CODE;
  r.NumberParameters = 1;
  // An engine error travels as a pointer to its record in the first exception parameter. The
  // mapping reads -1098 from that record, and the null text must not disturb it.
  r.ExceptionInformation[0] = (ULONG_PTR)&engine;
  EXPECT_EQ(zorSehMapException(&r, ZOR_SEH_ENGINE_ERRORS), -1098);
  // The float mask alone does not cover engine errors.
  EXPECT_EQ(zorSehMapException(&r, ZOR_SEH_FLOAT_ERRORS), 0);
}

TEST(SehFrame, WorksOnAThreadOfItsOwn) {
  int caught = -1, error = 0;
  // On 32-bit Windows every thread has its own chain of exception handlers, so the frame must work
  // on a thread other than the one that runs the tests.
  std::thread worker([&] {
    zorContext ctx;
    OpStack s;
    s.push32(0);
    s.push32(0);
    const uint8_t types[] = {0x81};
    zorNativeCall c = makeCall(&ctx, s, 4, (void *)&hostRaises, 0x81, 18, types);
    zorSehFrame f;
    zorSehInit(&f, ZOR_SEH_ALL);
    caught = zorSehTry(&f, &bodyCallNativeRaise, &c);
    error = f.error;
  });
  // The worker writes to caught and error by reference, so they may be read only after the join.
  worker.join();
  EXPECT_EQ(caught, ZOR_SEH_CAUGHT);
  EXPECT_EQ(error, 9);
}

TEST(SehFrame, CxxExceptionFromTheBodyIsStoppedAtTheFrame) {
  zorSehFrame f;
  zorSehInit(&f, ZOR_SEH_ENGINE_ERRORS);
  auto body = [](void *) -> int32_t { throw 1; };
  EXPECT_EQ(zorSehTry(&f, body, nullptr), ZOR_SEH_CAUGHT);
  // The frame asked for engine errors only, but a C++ exception is still stopped here and reported
  // as a fault.
  EXPECT_EQ(f.error, ZOR_SEH_FAULT_ERROR);
  EXPECT_EQ(zorSehInnermost(), nullptr);
}

TEST(SehFrame, ManyCatchesLeaveNothingBehind) {
  zorSehFrame f;
  zorSehInit(&f, ZOR_SEH_ENGINE_ERRORS);
  auto body = [](void *) -> int32_t {
    zorSehRaise(&g_raise);
    return 0;
  };
  for (int i = 0; i < 200; ++i) ASSERT_EQ(zorSehTry(&f, body, nullptr), ZOR_SEH_CAUGHT);
  // The frame is initialised once and used 200 times, so the counter must survive each new
  // zorSehTry.
  EXPECT_EQ(f.catches, 200u);
  EXPECT_EQ(zorSehInnermost(), nullptr);
}

// --- with a real engine thread ----------------------------------------------------

zorThread *g_thread;
int g_hostCalls;
int g_hostData = 7;
void *g_hostPopped;
// Has nothing to free, since g_hostData has static storage.
int16_t ZORCALLBACK freeHostData(zorContext *, void *) { return 0; }
// A host procedure that suspends its thread on the first call and finishes
// on the resumed one, with suspend data of its own.
int32_t __stdcall hostSuspends(int32_t a) {
  zorContext *ctx = nullptr;
  ZorGetThreadContext(g_thread, &ctx);
  uint16_t state = 0;
  ZorGetSuspend(ctx, &state);
  ++g_hostCalls;
  // The resumed call takes its data back first and then clears the resuming state. With a = 9 it
  // returns 10.
  if (state & ZOR_SUSPEND_RESUMING) {
    ZorPopSuspendData(ctx, &g_hostPopped);
    ZorClrResuming(ctx);
    return a + 1;
  }
  ZorPushSuspendData(ctx, &g_hostData, &freeHostData);
  ZorThreadSuspend(g_thread);
  // This value must never reach the result slot, as the call will be repeated.
  return -1;
}
uint16_t g_seenControlWord;
int32_t __cdecl readsControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  g_seenControlWord = cw;
  return 0;
}
int32_t __cdecl oleSuspends(BSTR, BSTR *) {
  ZorThreadSuspend(g_thread);
  return 0;
}

// Gives each test a real instance, thread and context. They are created in that order because each
// needs the one before, and the thread is killed before its instance is terminated.
class NativeThreadCall : public ::testing::Test {
protected:
  void SetUp() override {
    zorSetNativeHooks(nullptr);
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ASSERT_EQ(ZorCreateThread(inst, &g_thread), 0);
    ASSERT_EQ(ZorGetThreadContext(g_thread, &ctx), 0);
  }
  void TearDown() override {
    ZorKillThread(g_thread);
    ZorTerminate(inst);
  }
  // Adds the instance and thread that makeCall leaves out, and uses the thread's own context in
  // place of a separate one.
  zorNativeCall threadCall(OpStack &s, uint32_t resultBytes, void *entry, zorDataType result,
                           uint32_t conv, const uint8_t *types) {
    zorNativeCall c = makeCall(ctx, s, resultBytes, entry, result, conv, types);
    c.instance = inst;
    c.thread = g_thread;
    return c;
  }
  zorInstance *inst = nullptr;
  zorContext *ctx = nullptr;
};

TEST_F(NativeThreadCall, HostProcedureSuspendsAndIsCalledAgainOnResume) {
  g_hostCalls = 0;
  g_hostPopped = nullptr;
  OpStack s;
  s.push32(0xDEAD);
  s.push32(9);
  const uint8_t types[] = {0x81};
  zorNativeCall c = threadCall(s, 4, (void *)&hostSuspends, 0x81, 18, types);
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_SUSPENDED);
  EXPECT_EQ(s.at32(0), 0xDEADu);
  ASSERT_NE(g_thread->suspendData, nullptr);  // the call's record on top of the host's
  // Two records are needed: the host pushed its data during the call and the marshaller added its
  // own afterwards. On resume the marshaller must remove its record first, or the host would pop
  // the wrong one.
  ASSERT_NE(g_thread->suspendData->next, nullptr);
  EXPECT_EQ(g_thread->suspendData->next->data, &g_hostData);

  g_thread->suspendState = ZOR_SUSPEND_RESUMING;  // as the run step sets it on resume
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(g_hostCalls, 2);
  EXPECT_EQ(g_hostPopped, &g_hostData);  // the host got its own data back
  EXPECT_EQ(g_thread->suspendData, nullptr);
  EXPECT_EQ(s.at32(0), 10u);
}

TEST_F(NativeThreadCall, HaltAfterSuspensionGivesConvertedArgumentsBack) {
  char ioText[] = "keep";
  zorStringDescr io = {ZOR_DESCR_FOREIGN, 4, ioText};
  char inText[] = "in";
  zorStringDescr in = {ZOR_DESCR_FOREIGN, 2, inText};
  OpStack s;
  s.push32(0);
  s.pushPtr(&io);
  s.pushPtr(&in);
  const uint8_t types[] = {0x84, 0x85};
  zorNativeCall c = threadCall(s, 4, (void *)&oleSuspends, 0x81, 21, types);
  c.callFlags = ZOR_CALLF_OLE;
  callNative(&c);
  ASSERT_EQ(c.outcome, ZOR_NATIVE_SUSPENDED);
  // No run step is active here, so the test sets the suspended state by hand before it halts the
  // thread.
  g_thread->state = ZOR_THREAD_SUSPENDED_NESTED;
  EXPECT_EQ(ZorThreadHalt(g_thread), 0);
  // Halting has to drop the call's record, which holds the converted arguments, because no resumed
  // call will come to collect it.
  EXPECT_EQ(g_thread->suspendData, nullptr);
  EXPECT_EQ(io.data, ioText);  // untouched: the call never completed
  EXPECT_EQ(io.length, 4);
}

TEST_F(NativeThreadCall, HostCodeRunsWithTheThreadsControlWord) {
  uint16_t mine;
  __asm__ __volatile__("fnstcw %0" : "=m"(mine));
  g_thread->fpControlWord = 0x027F;
  OpStack s;
  s.push32(0);
  zorNativeCall host = threadCall(s, 4, (void *)&readsControlWord, 0x81, 18, nullptr);
  callNative(&host);
  EXPECT_EQ(g_seenControlWord, 0x027F);
  // A built-in keeps the caller's control word, while the host call above runs with the one stored
  // in the thread. The stack can be reused, since both calls have no arguments and leave sp alone.
  zorNativeCall builtin = threadCall(s, 4, (void *)&readsControlWord, 0x81, ZOR_CONV_BUILTIN,
                                     nullptr);
  callNative(&builtin);
  EXPECT_EQ(g_seenControlWord, mine);
  uint16_t after;
  __asm__ __volatile__("fnstcw %0" : "=m"(after));
  // The switch made for the host call must be undone on return, or the thread's word would stay in
  // force for the caller.
  EXPECT_EQ(after, mine);
}

TEST_F(NativeThreadCall, ThrownPointerGoesToTheFirstRegisteredListSevenCallback) {
  // Both records are for the same list, and the null one comes second. The lookup must stop at the
  // first and not let the later entry replace it.
  zorCallbackRecord records[] = {{ZOR_CBLIST_THROWN_POINTER, (void *)&onThrown},
                                 {ZOR_CBLIST_THROWN_POINTER, nullptr}};
  ASSERT_EQ(ZorRegisterCallbacks(inst, 2, records), 0);
  // Cleared because an earlier test may have left a value here.
  g_thrownContext = nullptr;
  OpStack s;
  s.push32(0xDEAD);
  s.push32(1);
  const uint8_t types[] = {0x81};
  zorNativeCall c = threadCall(s, 4, (void *)&throwsPointer, 0x81, 18, types);
  callNative(&c);
  EXPECT_EQ(c.outcome, ZOR_NATIVE_DONE);
  EXPECT_EQ(s.at32(0), 0u);
  EXPECT_EQ(g_thrownContext, ctx);
  EXPECT_EQ(g_thrownPointer, &g_thrown);
}

}  // namespace

namespace {
// Uses up the stack quickly with 4096 bytes per level. The volatile array and the addition after
// the inner call keep the compiler from turning the recursion into a loop that would never
// overflow.
int32_t __attribute__((noinline)) recurse(void *depth) {
  volatile char pad[4096];
  pad[0] = (char)(uintptr_t)depth;
  return recurse((char *)depth + 1) + pad[0];
}
TEST(SehFrame, StackOverflowInACalleeIsCaught) {
  // The second round matters: an overflow uses up the stack's guard page, and unless the catch
  // restores it, the next overflow would end the process instead of raising a catchable exception.
  for (int round = 0; round < 2; ++round) {
    zorSehFrame f;
    zorSehInit(&f, ZOR_SEH_ALL);
    EXPECT_EQ(zorSehTry(&f, &recurse, nullptr), ZOR_SEH_CAUGHT) << round;
    EXPECT_EQ(f.code, (uint32_t)EXCEPTION_STACK_OVERFLOW) << round;
    EXPECT_EQ(f.error, ZOR_SEH_FAULT_ERROR);
  }
}
}  // namespace
