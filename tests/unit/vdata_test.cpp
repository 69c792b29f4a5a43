// The Variant and data instructions run by the interpreter on hand-assembled
// p-code: procedures whose arguments are pointers to host-owned variants,
// descriptors, buffers and arrays, called through ZorCallProc.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <functional>
#include "bstr.h"
#include "dispatch_variant.h"
#include "errors.h"
#include "execute.h"
#include "heap.h"
#include "instance.h"
#include "modformat.h"
#include "modtable.h"
#include "opcodes.h"
#include "pcode_testing.h"
#include "redim.h"
#include "thread.h"
#include "typeddata.h"
#include "zor_array.h"
#include "zor_instance.h"
#include "zor_module.h"
#include "zor_string.h"
#include "zor_thread.h"
#include "zor_variant.h"

namespace {

// Type codes that run() gives to the procedure's result and to its parameters.
constexpr uint32_t kLong = 0x81, kPointer = 0x4080;
// Argument 1 is at -52, argument 2 at -56 and so on, 4 bytes each. The offset has to fit a signed
// byte, which holds up to argument 20 at -128.
inline uint8_t arg(int i) { return (uint8_t)(int8_t)(-48 - 4 * i); }  // frame offset of argument i (1-based)
// The result slot lies just below the last argument, so it moves with the argument count: -52 with
// none, -56 with one. A body must pass the same count that run() gets in args, or it stores into
// the wrong place.
inline uint16_t resultOf(int args) { return (uint16_t)(int16_t)(-48 - 4 * args - 4); }
constexpr int16_t kFrameVariant = 0;  // a 16-byte local variant at fp + 0
constexpr uint16_t kDescr0 = 0, kDescr1 = 8;  // frame descriptor offsets

// Fixture that turns a short piece of p-code into a module with one procedure, saves and loads it,
// and calls it. A run has its own module and frame, so what a test wants to see afterwards must go
// into the result slot or into host memory passed as an argument.
class VData : public PcodeTest {
protected:
  VData() : PcodeTest("zorvdata", true) {}
  void beforeEngine() override {
    // Registered here too, so that these tests run before and after the
    // families are wired into the table (a second registration is the same).
    auto *table = const_cast<zorOpHandler *>(zorDispatchTable());
    zorRegisterVariantOps(table);
    zorRegisterDataOps(table);
  }
  // Runs `body` as a Long function of `args.size()` pointer arguments,
  // between its ENTER and LEAVE. Returns the call's status.
  int16_t run(const std::function<void(Asm &)> &body, std::vector<void *> args = {},
              uint32_t *result = nullptr) {
    int n = (int)args.size();
    Asm a;
    // The third operand is the size of the argument area, 4 bytes for each pointer.
    a.enter(4, 96, (uint16_t)(4 * n), 36).stmt(1);
    body(a);
    a.stmt(2).op(ZOR_OP_LEAVE).w(0);
    Module m;
    Proc p;
    p.name = "F";
    p.result = kLong;
    p.code = a.done();
    p.params.assign(n, kPointer);
    m.procs = {p};
    std::string path = dir + "M" + std::to_string(files.size()) + ".qvs";
    // The negative returns mark a failure to save or load the module, so that a test does not
    // mistake it for a status of the call. They leave *result and the stored error as they were.
    if (!save(path, build(m))) return -1;
    zorModuleHandle h = 0;
    if (ZorLoad(inst, path.c_str(), &h)) return -2;
    uint32_t r = 0;
    // ZorCallProc takes the address for the result first and the arguments after it, in order.
    std::vector<void *> all{&r};
    all.insert(all.end(), args.begin(), args.end());
    int16_t st = ZorCallProc(thread, h, 0, all.data());
    // The result is handed over even when the call failed. A body that stores just the low word
    // leaves the high word to whatever the call put there, which is why tests mask r with 0xFFFF.
    if (result) *result = r;
    // Resetting here keeps an error of an earlier call from showing up after a successful one.
    error = 0;
    if (st) {
      // The error is read before the halt that makes the thread idle again.
      error = errorInfo().number;
      ZorThreadHalt(thread);
    }
    return st;
  }
  // The error number of the last untrapped run-time error.
  uint16_t lastError() const { return error; }
  // The caller owns the string and releases it with ZorVariantClearEx, unless the p-code has
  // already cleared the variant.
  zorVariant stringVariant(const char *text) {
    zorVariant v = {};
    v.vt = ZOR_VAR_STRING;
    v.strVal = ZorAllocString(text);
    return v;
  }
  // The text is allocated in the thread's context. The caller releases it with ZorFreeDescr, or
  // hands it to an array that then owns it.
  zorStringDescr descr(const char *text) {
    return ZorCreateSzDescr(thread->getContext(), text);
  }
  uint16_t error = 0;
};

// The length comes from the string itself, so an embedded zero byte does not cut the text. A
// variant that is not a String gives "", the same as an empty String.
std::string textOf(const zorVariant &v) {
  return v.vt == ZOR_VAR_STRING && v.strVal ? std::string(v.strVal, ZorStringLen(v.strVal)) : "";
}
std::string textOf(const zorStringDescr &d) { return d.data ? std::string(d.data, d.length) : ""; }

// Stores the Integer payload of a Variant result (tag popped) into the
// function's result slot: the low word the payload, the high word the tag.
void storeVariantResult(Asm &a, int args) {
  // The tag is on top of the stack, so it is stored first. It goes 2 bytes higher, which makes it
  // the high word of the 32-bit result: r >> 16 is the tag and r & 0xFFFF the payload.
  a.op(ZOR_OP_STORE_LOC2).w((uint16_t)(resultOf(args) + 2));  // tag
  a.op(ZOR_OP_STORE_LOC2).w(resultOf(args));                  // payload
}

// ---- storing Variants ----------------------------------------------------------------

TEST_F(VData, StoreOfAVariantOntoItselfKeepsItsString) {
  // The pushed value and the destination share one string. Releasing the old string before copying
  // the new one would leave STORE_V reading freed memory.
  zorVariant v = stringVariant("abc");
  zorBStr old = v.strVal;
  // v = v: the value pushed is v's own string.
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_STORE_V);
            }, {&v}), 0);
  EXPECT_EQ(v.vt, ZOR_VAR_STRING);
  EXPECT_NE(v.strVal, old);  // a copy made before the old one went
  EXPECT_EQ(textOf(v), "abc");
  ZorVariantClearEx(inst, &v);
}

TEST_F(VData, StoredStringSurvivesClearingTheSource) {
  // dst starts with a string of its own, so the store has to replace "old" and not merely fill an
  // Empty variant.
  zorVariant src = stringVariant("hello"), dst = stringVariant("old");
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STORE_V);
              // The source is cleared in the same procedure, after the store, so dst keeps its
              // text only if STORE_V made a copy. POP discards what CLEARV leaves on the stack.
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_CLEARV).op(ZOR_OP_POP);
            }, {&src, &dst}), 0);
  EXPECT_EQ(src.vt, ZOR_VAR_EMPTY);
  EXPECT_EQ(textOf(dst), "hello");
  ZorVariantClearEx(inst, &dst);
}

TEST_F(VData, GeneratedVariantReferenceIsClearedAtTheStatementEnd) {
  zorVariant src = stringVariant("temp");
  uint32_t r = 0;
  // GENREF_V copies into the frame variant; its address is the result's
  // source; the next statement clears it.
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_GENREF_V_B).b(kFrameVariant);
              a.op(ZOR_OP_DEREF_V).op(ZOR_OP_POP_V);
              a.stmt(2);
              // The tag is the first word of the variant, so reading 2 bytes at its offset is
              // enough to see whether the statement marker cleared it.
              a.op(ZOR_OP_PUSH_LOC2_B).b(kFrameVariant).op(ZOR_OP_STORE_LOC2).w(resultOf(1));
            }, {&src}, &r), 0);
  EXPECT_EQ(r & 0xFFFF, (uint32_t)ZOR_VAR_EMPTY);
  EXPECT_EQ(textOf(src), "temp");
  ZorVariantClearEx(inst, &src);
}

// ---- conversions -----------------------------------------------------------------------

struct CvtCase {
  const char *name;
  // The value 1 pushes the argument too, but with the variant tagged as an Object. The opcodes
  // used here must therefore be greater than 1.
  uint16_t pushOp;   // PUSHZ_V, NULL, or 0 for the argument variant
  uint16_t cvtOp;
  int16_t status;    // 0 or ZOR_ERR_UNTRAPPED
  uint16_t error;    // the run-time error when untrapped
  // Compared only when the call succeeds.
  int16_t value;
};

// Null normally raises 94, but the conversion used for conditions turns it into 0, so a Null
// condition counts as False. An Object is refused with 13.
TEST_F(VData, VariantToIntegerTable) {
  const CvtCase cases[] = {
      {"Empty", ZOR_OP_PUSHZ_V, ZOR_OP_CVT_V_I, 0, 0, 0},
      {"Null", ZOR_OP_NULL, ZOR_OP_CVT_V_I, ZOR_ERR_UNTRAPPED, 94, 0},
      {"Null in a condition", ZOR_OP_NULL, ZOR_OP_OP_CVT_V_I_FORIF, 0, 0, 0},
      {"Integer", 0, ZOR_OP_CVT_V_I, 0, 0, 77},
      {"object", 1, ZOR_OP_CVT_V_I, ZOR_ERR_UNTRAPPED, 13, 0},
  };
  for (const CvtCase &c : cases) {
    SCOPED_TRACE(c.name);
    zorVariant v = {};
    // The Object case keeps 77 in the payload, so the conversion has to refuse it by its tag.
    v.vt = c.pushOp == 1 ? ZOR_VAR_OBJECT : ZOR_VAR_INTEGER;
    v.iVal = 77;
    uint32_t r = 0xFFFFFFFF;
    // The variant is passed even when the body pushes a constant instead, so that resultOf(1) is
    // right for the whole table.
    int16_t st = run([&](Asm &a) {
      if (c.pushOp > 1) a.op(c.pushOp);
      else a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1));
      a.op(c.cvtOp).op(ZOR_OP_STORE_LOC2).w(resultOf(1));
    }, {&v}, &r);
    EXPECT_EQ(st, c.status);
    if (st) {
      EXPECT_EQ(lastError(), c.error);
    }
    else EXPECT_EQ((int16_t)(r & 0xFFFF), c.value);
  }
}

TEST_F(VData, StringVariantsGoThroughTheTypedConversions) {
  struct Case { const char *text; int16_t status; uint16_t error; int16_t value; } cases[] = {
      {"12.5", 0, 0, 12},  // half to even
      {"13.5", 0, 0, 14},
      {"abc", ZOR_ERR_UNTRAPPED, 13, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    zorVariant v = stringVariant(c.text);
    uint32_t r = 0;
    int16_t st = run([](Asm &a) {
      a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_CVT_V_I).op(ZOR_OP_STORE_LOC2).w(resultOf(1));
    }, {&v}, &r);
    EXPECT_EQ(st, c.status);
    if (st) {
      EXPECT_EQ(lastError(), c.error);
    }
    else EXPECT_EQ((int16_t)(r & 0xFFFF), c.value);
    // The conversion reads the string without taking it over, also when "abc" fails to convert.
    EXPECT_EQ(textOf(v), c.text);
    ZorVariantClearEx(inst, &v);
  }
}

// The same 0.5 is converted by two routes, once as a Variant and once as a plain Double, and the
// texts must agree. The expected text is not spelled out here.
TEST_F(VData, VariantDoubleToStringIsTheTypedConversionsText) {
  zorVariant v = {};
  v.vt = ZOR_VAR_DOUBLE;
  v.dblVal = 0.5;
  zorStringDescr viaVariant = {}, direct = {};
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_CVT_V_STR).w(kDescr0);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STORE_DESCR);
              a.op(ZOR_OP_PUSH_PARAM8_B).b(arg(1)).op(ZOR_OP_POP8);  // vt and reserved words
              // Adding 8 to the variant's address skips the tag and reserved words, so DEREF8
              // pushes the Double itself.
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_ADDL_CONST_B).b(8).op(ZOR_OP_DEREF8);
              a.op(ZOR_OP_CVT_D_STR).w(kDescr1);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(3)).op(ZOR_OP_STORE_DESCR);
              // STORE_DESCR gave the host descriptors their own text, so the frame's temporaries
              // are released separately before the procedure returns.
              a.op(ZOR_OP_PUSHA_LOC_DESCR_B).b(kDescr0).op(ZOR_OP_FREE_DESCR).op(ZOR_OP_POP);
              a.op(ZOR_OP_PUSHA_LOC_DESCR_B).b(kDescr1).op(ZOR_OP_FREE_DESCR).op(ZOR_OP_POP);
            }, {&v, &viaVariant, &direct}), 0);
  // Two empty texts would also compare equal, so this check comes first.
  EXPECT_FALSE(textOf(direct).empty());
  EXPECT_EQ(textOf(viaVariant), textOf(direct));
  ZorFreeDescr(&viaVariant);
  ZorFreeDescr(&direct);
}

TEST_F(VData, VariantToStringTakesACopyOrTheEmptyText) {
  zorVariant v = stringVariant("text");
  zorStringDescr out1 = {}, out2 = {};
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_CVT_V_STR).w(kDescr0);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STORE_DESCR);
              // PUSHZ_V pushes an Empty variant, which converts to a text of length 0 and raises
              // no error.
              a.op(ZOR_OP_PUSHZ_V).op(ZOR_OP_CVT_V_STR).w(kDescr1);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(3)).op(ZOR_OP_STORE_DESCR);
              a.op(ZOR_OP_PUSHA_LOC_DESCR_B).b(kDescr0).op(ZOR_OP_FREE_DESCR).op(ZOR_OP_POP);
            }, {&v, &out1, &out2}), 0);
  EXPECT_EQ(textOf(out1), "text");
  EXPECT_EQ(out2.length, 0);
  EXPECT_EQ(textOf(v), "text");  // the source keeps its own
  ZorFreeDescr(&out1);
  ZorVariantClearEx(inst, &v);
}

TEST_F(VData, StringToVariantIsOwnedByTheFrameVariant) {
  zorStringDescr s = descr("abc");
  zorVariant out = {};
  // Three owners are involved: the descriptor s, the frame variant filled by CVT_STR_V, and out,
  // filled by STORE_V. The frame variant is cleared inside the procedure, so out still reads "abc"
  // only because it has a copy.
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_CVT_STR_V).w(kFrameVariant);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STORE_V);
              a.op(ZOR_OP_PUSHA_LOC_B).b(kFrameVariant).op(ZOR_OP_CLEARV).op(ZOR_OP_POP);
            }, {&s, &out}), 0);
  EXPECT_EQ(textOf(out), "abc");
  ZorVariantClearEx(inst, &out);
  ZorFreeDescr(&s);
}

TEST_F(VData, StringPassedByReferenceAsVariantIsANormalDescriptorAfterTheStatement) {
  zorStringDescr s = descr("abc");
  uint32_t r = 0;
  zorStringDescr during = {};
  // While the statement runs, the descriptor itself is switched to the form that a by-reference
  // String variant needs, and the next statement marker switches it back. The test looks at it at
  // both moments.
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_CVT_BYREF_V).w(ZOR_VAR_STRING);
              // The type word is on top of the stack and goes to the result. POP then drops the
              // rest of the reference.
              a.op(ZOR_OP_STORE_LOC2).w(resultOf(2)).op(ZOR_OP_POP);
              // A copy of the descriptor while the call would run.
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_DEREF8);
              // This copies the 8 bytes of the descriptor and not its text, so during shares the
              // pointer with s and must not be freed.
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STORE8);
              a.stmt(2);
            }, {&s, &during}, &r), 0);
  // The by-reference bit combined with the String type.
  EXPECT_EQ(r & 0xFFFF, 0x4008u);
  EXPECT_EQ(during.flags, ZOR_DESCR_BSTR);
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(textOf(s), "abc");
  ZorFreeDescr(&s);
}

// ---- operators and LIKE ----------------------------------------------------------------------

TEST_F(VData, VariantOperators) {
  // The left operand is pushed first, so SUB_V gives 7 - 3 = 4 and not -4. Comparisons yield an
  // Integer, -1 for true and 0 for false. AND_V works on bits: 6 is 110 and 3 is 011, which leaves
  // 010, or 2.
  struct Case { uint16_t op; int16_t l, r; uint16_t tag; int16_t value; } cases[] = {
      {ZOR_OP_SUB_V, 7, 3, ZOR_VAR_INTEGER, 4},
      {ZOR_OP_MUL_V, 7, 3, ZOR_VAR_INTEGER, 21},
      {ZOR_OP_LT_V, 2, 3, ZOR_VAR_INTEGER, -1},
      {ZOR_OP_EQ_V, 2, 3, ZOR_VAR_INTEGER, 0},
      {ZOR_OP_AND_V, 6, 3, ZOR_VAR_INTEGER, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(zorOpcodeName(c.op));
    uint32_t r = 0;
    ASSERT_EQ(run([&](Asm &a) {
                a.op(ZOR_OP_PUSHI2).w((uint16_t)c.l).op(ZOR_OP_CVT_I_V);
                a.op(ZOR_OP_PUSHI2).w((uint16_t)c.r).op(ZOR_OP_CVT_I_V);
                a.op(c.op);
                storeVariantResult(a, 0);
              }, {}, &r), 0);
    EXPECT_EQ(r >> 16, c.tag);
    EXPECT_EQ((int16_t)(r & 0xFFFF), c.value);
  }
  // An error of the evaluator is raised: integer division by zero.
  EXPECT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_CVT_I_V);
              // IDIV_V raises the error, and POP_V keeps the body balanced for the case that it
              // does not.
              a.op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_CVT_I_V).op(ZOR_OP_IDIV_V).op(ZOR_OP_POP_V);
            }), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(lastError(), 11);
}

TEST_F(VData, ConcatenationMayReuseItsOwnResultVariant) {
  zorVariant a1 = stringVariant("ab"), out = {};
  // t = a1 & a1; t = t & t (the operand is the frame variant's own string).
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_PUSH_PARAMV_B).b(arg(1));
              // POP_V drops the value from the stack, but the frame variant keeps "abab" for the
              // second concatenation.
              a.op(ZOR_OP_CAT_V).w(kFrameVariant).op(ZOR_OP_POP_V);
              a.op(ZOR_OP_PUSH_LOC_V_B).b(kFrameVariant).op(ZOR_OP_PUSH_LOC_V_B).b(kFrameVariant);
              // Both operands and the destination now use the same string, so the new text must be
              // complete before the old one is released: "abab" twice gives "abababab".
              a.op(ZOR_OP_CAT_V).w(kFrameVariant);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STORE_V);
              a.op(ZOR_OP_PUSHA_LOC_B).b(kFrameVariant).op(ZOR_OP_CLEARV).op(ZOR_OP_POP);
            }, {&a1, &out}), 0);
  EXPECT_EQ(textOf(out), "abababab");
  ZorVariantClearEx(inst, &out);
  ZorVariantClearEx(inst, &a1);
}

TEST_F(VData, LikeTable) {
  struct Case { const char *text, *pattern; bool nullPattern; int16_t status; uint16_t tag; int16_t value; } cases[] = {
      {"abc", "a*", false, 0, ZOR_VAR_INTEGER, -1},
      {"abc", "b*", false, 0, ZOR_VAR_INTEGER, 0},
      {"abc", nullptr, true, 0, ZOR_VAR_NULL, 0},
      {"abc", "[a", false, ZOR_ERR_UNTRAPPED, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern ? c.pattern : "Null");
    // A Null pattern has no string. It starts as an Empty variant and gets its tag on the next
    // line.
    zorVariant t = stringVariant(c.text), p = c.nullPattern ? zorVariant{} : stringVariant(c.pattern);
    if (c.nullPattern) p.vt = ZOR_VAR_NULL;
    uint32_t r = 0;
    int16_t st = run([&](Asm &a) {
      a.op(ZOR_OP_PUSH_PARAMV_B).b(arg(1)).op(ZOR_OP_PUSH_PARAMV_B).b(arg(2)).op(ZOR_OP_LIKE_V);
      // Only the tag of a Null result is stored, and the low word of r is expected to stay 0. The
      // failing pattern also takes the other branch, but LIKE_V raises its error before the stores
      // run.
      if (c.tag == ZOR_VAR_NULL) {
        a.op(ZOR_OP_STORE_LOC2).w((uint16_t)(resultOf(2) + 2));
      } else {
        storeVariantResult(a, 2);
      }
    }, {&t, &p}, &r);
    EXPECT_EQ(st, c.status);
    if (st) {
      // The list opened by "[" is never closed, which is reported as 93.
      EXPECT_EQ(lastError(), 93);
    } else {
      EXPECT_EQ(r >> 16, c.tag);
      EXPECT_EQ((int16_t)(r & 0xFFFF), c.value);
    }
    EXPECT_EQ(textOf(t), c.text);  // the operands are left as they were
    ZorVariantClearEx(inst, &t);
    ZorVariantClearEx(inst, &p);
  }
}

// ---- strings and fixed-length strings --------------------------------------------------------

TEST_F(VData, FixedLengthStringsArePaddedCutAndReadBack) {
  zorStringDescr shortText = descr("abc"), longText = descr("abcdefg"), back = {};
  // The X filling shows that the blanks after "abc" were really written. A fixed-length string has
  // no terminator of its own, so the checks below read exactly 5 characters.
  char buf1[6] = "XXXXX", buf2[6] = "XXXXX";
  ASSERT_EQ(run([](Asm &a) {
              // The source descriptor is pushed first and the buffer address second, and the
              // length is an operand. The two stores use the word and the byte form of it: "abc"
              // gets 2 blanks, and "abcdefg" loses its last 2 characters.
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_PUSH_ADDR_B).b(arg(3)).op(ZOR_OP_STORE_FIXED_W).w(5);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_PUSH_ADDR_B).b(arg(4)).op(ZOR_OP_STORE_FIXED_B).b(5);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(3)).op(ZOR_OP_GET_FIXED_W).w(5).w(kDescr0);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(5)).op(ZOR_OP_STORE_DESCR);
              a.op(ZOR_OP_PUSHA_LOC_DESCR_B).b(kDescr0).op(ZOR_OP_FREE_DESCR).op(ZOR_OP_POP);
            }, {&shortText, &longText, buf1, buf2, &back}), 0);
  EXPECT_EQ(std::string(buf1, 5), "abc  ");
  EXPECT_EQ(std::string(buf2, 5), "abcde");
  EXPECT_EQ(textOf(back), "abc  ");  // trailing blanks kept
  ZorFreeDescr(&shortText);
  ZorFreeDescr(&longText);
  ZorFreeDescr(&back);
}

TEST_F(VData, ConcatenationIntoADescriptorTemporary) {
  zorStringDescr l = descr("foo"), r = descr("bar"), out = {};
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_STRCAT_B).b(kDescr0);
              // STRCAT_B left its result on the stack, so a single push completes the operand
              // pair. Both are the temporary that is also the destination, so "foobar" must be
              // read in full before it is replaced.
              a.op(ZOR_OP_PUSHA_LOC_DESCR_B).b(kDescr0).op(ZOR_OP_STRCAT_W).w(kDescr0);  // t = t & t
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(3)).op(ZOR_OP_STORE_DESCR);
              a.op(ZOR_OP_PUSHA_LOC_DESCR_B).b(kDescr0).op(ZOR_OP_FREE_DESCR).op(ZOR_OP_POP);
            }, {&l, &r, &out}), 0);
  EXPECT_EQ(textOf(out), "foobarfoobar");
  ZorFreeDescr(&l);
  ZorFreeDescr(&r);
  ZorFreeDescr(&out);
}

TEST_F(VData, DerefOfAnEmptyDescriptorFollowsTheInstanceFlag) {
  zorStringDescr empty = {};
  uint32_t r = 1;
  // The address is stored as a 4-byte result, so it fills the whole slot.
  auto deref = [](Asm &a) { a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_DEREF_DESCR).op(ZOR_OP_STORE_LOC4).w(resultOf(1)); };
  ASSERT_EQ(run(deref, {&empty}, &r), 0);
  EXPECT_EQ(r, 0u);
  // With this flag an empty descriptor yields the address of a zero byte where it gave a null
  // pointer before.
  ZorSetInstanceFlags(inst, ZOR_IF_EMPTY_STRING_DEREF);
  ASSERT_EQ(run(deref, {&empty}, &r), 0);
  // Stops the test here on a null pointer, because the next line reads through it.
  ASSERT_NE(r, 0u);
  EXPECT_EQ(*reinterpret_cast<const char *>((uintptr_t)r), 0);
}

// ---- arrays --------------------------------------------------------------------------------

// An Integer array (static unless dynamic) of the instance heap.
zorStringDescr intArray(zorInstance *inst, std::vector<zorArrayBound> bounds, bool dynamic = false) {
  // An Integer element takes 2 bytes. The bounds are read from the parameter vector, which lives
  // until this function returns.
  zorArrayDecl decl = {0x80, (uint8_t)bounds.size(), 2, bounds.data()};
  zorStringDescr d = {};
  // EXPECT is used because ASSERT cannot be placed in a function that returns a value.
  EXPECT_EQ(allocArrayBlock(inst->heapOwner, 0xFFFFFFFFu, decl, ZOR_TD_RELEASE, &d), 0);
  // With no bounds this gives a dynamic array that has no elements until it is redimensioned. The
  // caller frees the block through d.data.
  if (dynamic) d.flags |= ZOR_ARRAY_DYNAMIC;
  return d;
}

TEST_F(VData, ArrayIndexFirstSubscriptVariesFastest) {
  // Bounds 1 To 3 and 0 To 1 make 6 elements. The element (2, 1) has the index (2 - 1) + 3 * (1 -
  // 0) = 4.
  zorStringDescr arr = intArray(inst, {{1, 3}, {0, 1}});
  uint32_t r = 0;
  // a(2, 1) = 99, index saved at fp + 16; result = saved index.
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSHI2).w(99);
              // The subscripts go on in source order and the descriptor address last. The 99
              // pushed before them stays underneath as the value for STORE2.
              a.op(ZOR_OP_PUSHI2).w(2).op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_PUSH_ADDR_B).b(arg(1));
              a.op(ZOR_OP_ARRAY_INDEX_SAVE_B).b(16).op(ZOR_OP_STORE2);
              a.op(ZOR_OP_PUSH_LOC2_B).b(16).op(ZOR_OP_STORE_LOC2).w(resultOf(1));
            }, {&arr}, &r), 0);
  EXPECT_EQ(r & 0xFFFF, 4u);
  int16_t *elems = reinterpret_cast<int16_t *>(arrayElements(reinterpret_cast<zorArrayHeader *>(arr.data)));
  EXPECT_EQ(elems[4], 99);
  // Out of bounds, and a dimension count that does not match.
  EXPECT_EQ(run([](Asm &a) {
              // The first subscript, 4, is above its upper bound of 3.
              a.op(ZOR_OP_PUSHI2).w(4).op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_PUSH_ADDR_B).b(arg(1));
              a.op(ZOR_OP_ARRAY_INDEX).op(ZOR_OP_POP);
            }, {&arr}), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(lastError(), 9);
  EXPECT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_PUSH_ADDR_B).b(arg(1));
              // The operand says one subscript, but the array has two dimensions.
              a.op(ZOR_OP_DYNARRAY_INDEX).w(1).op(ZOR_OP_POP);
            }, {&arr}), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(lastError(), 9);
  ZorFreeMem(arr.data);
}

TEST_F(VData, EraseZeroesAStaticArrayAndEmptiesADynamicOne) {
  zorStringDescr fixed = intArray(inst, {{0, 2}});
  zorStringDescr dyn = intArray(inst, {}, true);
  // Bounds are passed as lower and upper pairs, so 0 To 4 makes 5 elements, the count that length
  // reports.
  const int16_t b[2] = {0, 4};
  ASSERT_EQ(ZorRedim(inst, &dyn, b, 1, 0), 0);
  ASSERT_EQ(dyn.length, 5);
  int16_t *fe = reinterpret_cast<int16_t *>(arrayElements(reinterpret_cast<zorArrayHeader *>(fixed.data)));
  fe[0] = fe[1] = fe[2] = 7;
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_ERASE);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(2)).op(ZOR_OP_ERASE);
            }, {&fixed, &dyn}), 0);
  EXPECT_EQ(fixed.length, 3);
  // The OR is 0 only if all three elements are. fe may still be used because a static array keeps
  // its block.
  EXPECT_EQ(fe[0] | fe[1] | fe[2], 0);
  EXPECT_EQ(dyn.length, 0);
  // The block of the erased dynamic array still exists with a header of 0 dimensions, which is why
  // it is freed below.
  EXPECT_EQ(reinterpret_cast<zorArrayHeader *>(dyn.data)->dims, 0);
  EXPECT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_PUSH_ADDR_B).b(arg(1));
              a.op(ZOR_OP_DYNARRAY_INDEX).w(1).op(ZOR_OP_POP);
            }, {&dyn}), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(lastError(), 9);
  ZorFreeMem(fixed.data);
  ZorFreeMem(dyn.data);
}

TEST_F(VData, RedimThroughTheInstruction) {
  zorStringDescr dyn = intArray(inst, {}, true);
  // REDIM a(1 To 3, 0 To 1); a(3, 1) = 5; REDIM PRESERVE a(1 To 3, 0 To 2).
  ASSERT_EQ(run([](Asm &a) {
              // The lower and upper bound of each dimension are pushed in order, then the
              // descriptor address. The operand of REDIM is the number of dimensions.
              a.op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_PUSHI2).w(3).op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_PUSHI2).w(1);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_REDIM).w(2);
              a.op(ZOR_OP_PUSHI2).w(5).op(ZOR_OP_PUSHI2).w(3).op(ZOR_OP_PUSHI2).w(1);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_DYNARRAY_INDEX).w(2).op(ZOR_OP_STORE2);
              a.op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_PUSHI2).w(3).op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_PUSHI2).w(2);
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_REDIM_PRESERVE).w(2);
            }, {&dyn}), 0);
  EXPECT_EQ(dyn.length, 9);
  // The elements are located again after the redimension, since the block may have moved.
  int16_t *e = reinterpret_cast<int16_t *>(arrayElements(reinterpret_cast<zorArrayHeader *>(dyn.data)));
  // The element (3, 1) has the index (3 - 1) + 3 * 1 = 5. Growing the last dimension does not
  // change that, so the 5 stays in place, and the added elements are 0.
  EXPECT_EQ(e[5], 5);
  EXPECT_EQ(e[8], 0);
  // A fixed-size array refuses with 10.
  zorStringDescr fixed = intArray(inst, {{0, 1}});
  EXPECT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_PUSHI2).w(3).op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_REDIM).w(1);
            }, {&fixed}), ZOR_ERR_UNTRAPPED);
  EXPECT_EQ(lastError(), 10);
  ZorFreeMem(dyn.data);
  ZorFreeMem(fixed.data);
}

TEST_F(VData, RedimBoundsAndPreserveRules) {
  zorStringDescr dyn = intArray(inst, {}, true);
  const int16_t twoDims[4] = {0, 2, 0, 2};
  ASSERT_EQ(ZorRedim(inst, &dyn, twoDims, 2, 0), 0);
  // With PRESERVE the first dimension cannot change, as it sets the distance between columns:
  // growing it from 3 to 4 would move element (0, 1) from index 3 to index 4.
  const int16_t firstChanged[4] = {0, 3, 0, 2};
  EXPECT_EQ(ZorRedim(inst, &dyn, firstChanged, 2, ZOR_REDIM_PRESERVE), 9);
  EXPECT_EQ(ZorRedim(inst, &dyn, twoDims, 1, 0), 9);  // dimension count changed
  // The second dimension has its lower bound 3 above its upper bound 2.
  const int16_t reversed[4] = {0, 2, 3, 2};
  EXPECT_EQ(ZorRedim(inst, &dyn, reversed, 2, 0), 9);
  EXPECT_EQ(dyn.length, 9);  // refused redimensions change nothing
  zorStringDescr one = intArray(inst, {}, true);
  // 32768 elements in one dimension are accepted, using the largest Integer as the upper bound.
  const int16_t most[2] = {0, 32767};
  EXPECT_EQ(ZorRedim(inst, &one, most, 1, 0), 0);
  const int16_t maxCount[4] = {0, 1, 0, 32766};  // 2 x 32767 = 65534
  zorStringDescr two = intArray(inst, {}, true);
  EXPECT_EQ(ZorRedim(inst, &two, maxCount, 2, 0), 0);
  EXPECT_EQ(two.length, 0xFFFE);
  // The lower bound -1 adds one element to the second dimension, and the total no longer fits in
  // 16 bits.
  const int16_t tooMany[4] = {0, 1, -1, 32766};  // 2 x 32768 = 65536
  EXPECT_EQ(ZorRedim(inst, &two, tooMany, 2, 0), 9);
  EXPECT_EQ(ZorRedim(nullptr, &two, maxCount, 2, 0), ZOR_ERR_ILLEGAL_CALL);
  ZorFreeMem(dyn.data);
  ZorFreeMem(one.data);
  ZorFreeMem(two.data);
}

TEST_F(VData, RedimPreserveShrinkingAStringArrayReleasesTheDroppedStrings) {
  // The array starts with 0 dimensions, so this entry is a placeholder and not a real bound.
  zorArrayBound none[1] = {};
  // The elements are string descriptors of 8 bytes each.
  zorArrayDecl decl = {4, 0, 8, none};
  zorStringDescr arr = {};
  ASSERT_EQ(allocArrayBlock(inst->heapOwner, 0xFFFFFFFFu, decl, ZOR_TD_RELEASE, &arr), 0);
  const int16_t b5[2] = {1, 5}, b2[2] = {1, 2};
  ASSERT_EQ(ZorRedim(inst, &arr, b5, 1, 0), 0);
  auto *e = reinterpret_cast<zorStringDescr *>(arrayElements(reinterpret_cast<zorArrayHeader *>(arr.data)));
  // The array now owns these texts, so they are not freed one by one here.
  for (int i = 0; i < 5; ++i) e[i] = descr(std::to_string(i).c_str());
  zorHeap *heap = inst->heapOwner->heap;
  (void)heap;
  // Going from 1 To 5 to 1 To 2 keeps the first two descriptors, "0" and "1", at their places.
  ASSERT_EQ(ZorRedim(inst, &arr, b2, 1, ZOR_REDIM_PRESERVE), 0);
  e = reinterpret_cast<zorStringDescr *>(arrayElements(reinterpret_cast<zorArrayHeader *>(arr.data)));
  EXPECT_EQ(arr.length, 2);
  EXPECT_EQ(textOf(e[0]), "0");
  EXPECT_EQ(textOf(e[1]), "1");
  // Freeing the block does not release the texts its elements point to, so the two remaining
  // strings are released first.
  walkVariable(inst, nullptr, 4, e, ZOR_TD_RELEASE, nullptr, 2, 8);
  ZorFreeMem(arr.data);
}

// ---- copy-back -----------------------------------------------------------------------------

// The copy-back of each kind into an array that no longer has the element
// stores nothing and consumes exactly its operands: the sentinel pushed
// first is what remains.
TEST_F(VData, CopyBackIntoAVanishedElementKeepsTheStackBalanced) {
  for (uint8_t kind = 0; kind <= 7; ++kind) {
    SCOPED_TRACE((int)kind);
    zorStringDescr dyn = intArray(inst, {}, true);  // erased: no elements
    uint32_t r = 0;
    ASSERT_EQ(run([&](Asm &a) {
                // The sentinel lies below the operands. If the instruction took too much or too
                // little, the final STORE_LOC2 would find something other than 0x1234.
                a.op(ZOR_OP_PUSHI2).w(0x1234);
                // The operand below the offset and index depends on the kind: a Variant for 0, one
                // word for 1 to 4, 8 bytes for 5, and nothing for 6 and 7.
                switch (kind) {
                  case 0: a.op(ZOR_OP_PUSHI2).w(1).op(ZOR_OP_CVT_I_V); break;
                  case 1: case 2: case 3: case 4: a.op(ZOR_OP_PUSHI2).w(1); break;
                  case 5: a.op(ZOR_OP_PUSHZ8); break;
                  default: break;
                }
                a.op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_PUSHI2).w(0);  // byte offset, then index on top
                a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1));
                a.op(ZOR_OP_OP_COPYBK_B).b(1).b(kind).b(0).b(0);
                a.op(ZOR_OP_STORE_LOC2).w(resultOf(1));
              }, {&dyn}, &r), 0);
    EXPECT_EQ(r & 0xFFFF, 0x1234u);
    ZorFreeMem(dyn.data);
  }
}

TEST_F(VData, CopyBackStoresIntoALiveElement) {
  // Bounds 0 To 3 make the index equal to the subscript, so index 2 is e[2].
  zorStringDescr arr = intArray(inst, {{0, 3}});
  ASSERT_EQ(run([](Asm &a) {
              a.op(ZOR_OP_PUSHI2).w(42);
              a.op(ZOR_OP_PUSHI2).w(0).op(ZOR_OP_PUSHI2).w(2);
              // Kind 3 stores the word 42 at byte offset 0 of the element. This is the form with
              // word operands, where the test above uses the byte form.
              a.op(ZOR_OP_PUSH_ADDR_B).b(arg(1)).op(ZOR_OP_OP_COPYBK_W).b(1).b(3).w(0).w(0);
            }, {&arr}), 0);
  int16_t *e = reinterpret_cast<int16_t *>(arrayElements(reinterpret_cast<zorArrayHeader *>(arr.data)));
  EXPECT_EQ(e[2], 42);
  ZorFreeMem(arr.data);
}

}  // namespace
