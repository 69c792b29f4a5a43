// Call classes, overload scores, slot sizes and the argument descriptor with
// its one-byte argument total.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <vector>
#include "argtypes.h"
#include "calls.h"
#include "codebuf.h"
#include "datatype.h"
#include "declhooks.h"
#include "image.h"
#include "instance.h"
#include "opcodes.h"
#include "parser.h"
#include "names.h"
#include "names_deps.h"
#include "procdecl.h"
#include "procdesc.h"
#include "zor_register.h"
#include "symtab.h"
#include "zor_compile.h"
#include "zor_instance.h"
#include "compile_testing.h"

namespace {

// Checks how the compiler handles calls: ranking overloads by conversion score, sorting
// declarations into call classes, sizing argument slots, storing argument descriptors in the image
// pool and choosing a declaration. The plain tests call functions that need no compiler, while the
// fixtures work on the parser P and read the errors it collects in gReports. Select chains
// declarations at head, builds argument lists and hands both to selectDeclaration through pick.
// Reports, emitted code and pool contents carry over between the cases of a test, so loops reset
// the reports or code, or note the pool size, before checking.
class Descriptor : public CompileTest {};

TEST(Calls, ConversionScoresRankOverloads) {
  int i = typeFamilyIndex(ZOR_DT_INTEGER), d = typeFamilyIndex(ZOR_DT_DOUBLE);
  int v = typeFamilyIndex(ZOR_DT_VARIANT);
  EXPECT_GT(conversionScore(i, i), conversionScore(i, d));  // f(1): the Integer overload
  EXPECT_GT(conversionScore(d, d), conversionScore(d, i));  // f(1.5): the Double one
  EXPECT_EQ(conversionScore(v, i), conversionScore(v, d));  // a Variant ties: 5 and 5
  EXPECT_EQ(conversionScore(v, i), 5);
  // The fixed-length type carries its length, 10, in the upper 16 bits, and the lookup has to find
  // its family despite them.
  EXPECT_EQ(conversionScore(typeFamilyIndex(ZOR_DT_STRING), typeFamilyIndex(ZOR_DT_FIXSTRING | (10u << 16))), 90);
  // The by-value flag must not change the family: Integer stays at index 0.
  EXPECT_EQ(typeFamilyIndex(ZOR_DT_INTEGER | ZOR_DT_BYVALUE), 0);
  EXPECT_EQ(typeFamilyIndex(ZOR_DT_DATE), -1);
  EXPECT_EQ(typeFamilyIndex(ZOR_DT_OBJECT), -1);
  // A type without a family yields -1, so that index has to be accepted here and score 0.
  EXPECT_EQ(conversionScore(-1, 0), 0);
  EXPECT_EQ(conversionScore(0, 8), 0);
}

TEST(Calls, ClassesAndKindWords) {
  struct Case { uint32_t convention; uint16_t flags; int cls; const char *sub, *fn; };
  // Convention and flags decide the class together: 14 alone is an external procedure, but 14 with
  // 0x800 is an object method, and 1 with 0x1000 is a member rather than a native call.
  const Case cases[] = {
      {12, 0, ZOR_CALL_SCRIPT, "subprogram", "function"},
      {15, 0, ZOR_CALL_SCRIPT, "subprogram", "function"},
      {13, 0, ZOR_CALL_BUILTIN, "statement", "function"},
      {1, 0, ZOR_CALL_NATIVE, "subprogram", "function"},
      {14, 0, ZOR_CALL_EXTERNAL, "external subprogram", "external function"},
      {1, 0x1000, ZOR_CALL_APP_METHOD, "member subprogram", "member function"},
      {8, 0x800, ZOR_CALL_CLASS_METHOD, "object method", "function"},
      {14, 0x800, ZOR_CALL_EXT_METHOD, "object method", "function"},
  };
  for (const Case &c : cases) {
    zorProcDescriptor d{};
    d.convention = c.convention;
    d.flags = c.flags;
    EXPECT_EQ(procCallClass(&d), c.cls) << c.convention << "/" << c.flags;
    EXPECT_STREQ(callKindWord(c.cls, false), c.sub);
    EXPECT_STREQ(callKindWord(c.cls, true), c.fn);
  }
  EXPECT_TRUE(isMethodCallKind(8));
  EXPECT_TRUE(isMethodCallKind(11));
  EXPECT_TRUE(isMethodCallKind(21));
  EXPECT_TRUE(isMethodCallKind(25));
  EXPECT_FALSE(isMethodCallKind(12));
  EXPECT_FALSE(isMethodCallKind(26));
}

TEST(Calls, SlotBytes) {
  struct Case { uint8_t type; uint32_t bytes; };
  // Codes such as 1 to 127 are themselves byte counts, rounded up to a multiple of four: 5 takes 8
  // bytes and 127 takes 128. The by-reference kinds take 4 bytes whatever they refer to, so a
  // Variant needs 16 but a reference to one only 4.
  const Case cases[] = {{1, 4},  {2, 4},  {4, 4},  {5, 8},  {8, 8},  {16, 16}, {127, 128},
                        {ZOR_ARG_VALUE4, 4}, {ZOR_ARG_VARIANT, 16}, {ZOR_ARG_VARIANT_REF, 4},
                        {ZOR_ARG_STRING, 4}, {ZOR_ARG_STRING_REF, 4}, {ZOR_ARG_RESULT, 4},
                        {ZOR_ARG_DOUBLE, 8}, {ZOR_ARG_SINGLE, 4}, {ZOR_ARG_CURRENCY, 8},
                        {ZOR_ARG_DOUBLE_REF, 4}, {ZOR_ARG_CURRENCY_REF, 4}};
  for (const Case &c : cases) EXPECT_EQ(argSlotBytes(c.type), c.bytes) << (int)c.type;
}

TEST_F(Descriptor, StoredWithCallNumberTotalAndTypes) {
  zorArgDescriptor d;
  d.callNumber = 0x0203;
  ASSERT_TRUE(addArgSlot(d, ZOR_ARG_DOUBLE));
  ASSERT_TRUE(addArgSlot(d, ZOR_ARG_STRING_REF));
  ASSERT_TRUE(addArgSlot(d, ZOR_ARG_VARIANT));
  uint16_t off = 0xFFFF;
  ASSERT_TRUE(storeArgDescriptor(*P, d, "function", "f", &off));
  EXPECT_TRUE(gReports.empty());
  // The call number is stored low byte first, then the total 8 + 4 + 16 = 28, then one type byte
  // per slot in the order added.
  const uint8_t want[] = {0x03, 0x02, 28, ZOR_ARG_DOUBLE, ZOR_ARG_STRING_REF, ZOR_ARG_VARIANT};
  ASSERT_LE(off + sizeof want, imageOf(*P)->poolUsed);
  EXPECT_EQ(memcmp(imageOf(*P)->pool + off, want, sizeof want), 0);
  uint16_t again = 0xFFFF;
  ASSERT_TRUE(storeArgDescriptor(*P, d, "function", "f", &again));
  EXPECT_EQ(again, off);  // an identical descriptor is reused
}

// The total is one byte: 31 by-value Doubles (248 bytes) fit, a 32nd (256)
// would wrap to 0; 15 by-value Variants (240) fit, a 16th would wrap too.
TEST_F(Descriptor, TotalAbove255IsRefused) {
  struct Case { uint8_t type; int fits; };
  // The third case fills the byte with 4-byte slots: 63 make 252, and one more gives 256.
  const Case cases[] = {{ZOR_ARG_DOUBLE, 31}, {ZOR_ARG_VARIANT, 15}, {ZOR_ARG_VALUE4, 63}};
  for (const Case &c : cases) {
    zorArgDescriptor d;
    for (int i = 0; i < c.fits; ++i) ASSERT_TRUE(addArgSlot(d, c.type)) << i;
    uint16_t off = 0;
    gReports.clear();
    ASSERT_TRUE(storeArgDescriptor(*P, d, "function", "f", &off));
    EXPECT_TRUE(gReports.empty());
    // The total follows the two-byte call number. Comparing the stored byte with the wider
    // totalBytes would expose a truncated value.
    EXPECT_EQ(imageOf(*P)->pool[off + 2], d.totalBytes);

    uint32_t used = imageOf(*P)->poolUsed;
    // A refused slot is still counted: the total rises to 256 in each case, which is how
    // storeArgDescriptor can tell later that the descriptor is unusable.
    EXPECT_FALSE(addArgSlot(d, c.type));
    EXPECT_GT(d.totalBytes, 255u);
    EXPECT_FALSE(storeArgDescriptor(*P, d, "function", "f", &off));
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0], -2330);
    EXPECT_EQ(imageOf(*P)->poolUsed, used);  // nothing placed
    // Further slots keep it refused (the total never wraps back under 256).
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(addArgSlot(d, ZOR_ARG_VARIANT));
    EXPECT_FALSE(storeArgDescriptor(*P, d, "function", "f", &off));
  }
}

// The result slot below a call's arguments: the zero of a numeric type, the
// 8-byte zero of Double, Currency and Date, nothing for a SUB.
TEST_F(Descriptor, ResultSlotsByType) {
  struct Case { zorDataType type; std::vector<uint16_t> code; };
  const Case cases[] = {
      {ZOR_DT_INTEGER, {ZOR_OP_PUSHI_0}}, {ZOR_DT_LONG, {ZOR_OP_PUSHZ4}}, {ZOR_DT_SINGLE, {ZOR_OP_PUSHZ4}},
      {ZOR_DT_DOUBLE, {ZOR_OP_PUSHZ8}},   {ZOR_DT_CURRENCY, {ZOR_OP_PUSHZ8}}, {ZOR_DT_DATE, {ZOR_OP_PUSHZ8}},
      {ZOR_DT_VOID, {}},
  };
  for (const Case &c : cases) {
    // words() is compared as a whole, so code from the previous case has to go first.
    resetCodeBuffer(*P);
    reserveResult(*P, c.type);
    EXPECT_EQ(words(), c.code) << std::hex << c.type;
  }
  EXPECT_TRUE(gReports.empty());
}

// Overload choice: declarations built on the instance heap, arguments in the
// list order the parser keeps (last written first).
class Select : public Descriptor {
protected:
  void TearDown() override {
    // Frees from decls rather than by walking head, because a test may cut the chain. This runs
    // before the base teardown, while the instance that supplied the memory still exists.
    for (zorProcDescriptor *d : decls) ZorFreeMem(d);
    Descriptor::TearDown();
  }
  // Links a new declaration at the head of the chain (as registration does).
  zorProcDescriptor *declare(std::vector<zorDataType> params, zorDataType result = ZOR_DT_VOID,
                             const char *names = nullptr, uint32_t convention = 12) {
    zorProcDeclSpec spec;
    spec.convention = convention;
    spec.paramCount = (uint16_t)params.size();
    // Points into the by-value vector, which ends with this call, so the descriptor must not
    // depend on this pointer afterwards.
    spec.paramTypes = params.data();
    spec.resultType = result;
    spec.paramNames = names;
    zorStatus st = 0;
    zorProcDescriptor *d = buildProcDescriptor(inst, true, spec, &st);
    EXPECT_NE(d, nullptr);
    d->next = head;
    head = d;
    decls.push_back(d);
    return d;
  }
  // An argument known only by its type: it is marked as having code, but none is emitted or saved.
  zorArgument *arg(zorDataType type, const char *name = nullptr) {
    zorExpr e{};
    e.datatype = type;
    e.flags = ZOR_EXPR_CODE;
    return newArgument(*P, name, 0, zorSavedCode{}, e);
  }
  zorArgument *constant(int16_t value) {
    zorExpr e{};
    e.datatype = ZOR_DT_INTEGER;
    e.flags = ZOR_EXPR_CONSTANT;
    e.constValue.vt = ZOR_VAR_INTEGER;
    e.constValue.iVal = value;
    return newArgument(*P, nullptr, 0, zorSavedCode{}, e);
  }
  // Source order in, parser order kept.
  zorArgList *list(std::vector<zorArgument *> written) {
    zorArgList *l = nullptr;
    for (zorArgument *a : written) l = prependArgument(*P, l, a);
    return l;
  }
  zorProcDescriptor *pick(zorArgList **args, bool *complete = nullptr, int32_t *score = nullptr) {
    bool c = false;
    int32_t s = 0;
    // The list is passed by address because selection may relink it into parameter order.
    zorProcDescriptor *d = selectDeclaration(*P, head, ZOR_REQ_NONE, args, false, &s, 0, false, 0, &c);
    if (complete) *complete = c;
    if (score) *score = s;
    return d;
  }
  zorProcDescriptor *head = nullptr;
  std::vector<zorProcDescriptor *> decls;
};

TEST_F(Select, ConversionScoresPickTheOverload) {
  zorProcDescriptor *fd = declare({ZOR_DT_DOUBLE});
  zorProcDescriptor *fi = declare({ZOR_DT_INTEGER});  // first in the list
  zorArgList *a = list({constant(1)});
  EXPECT_EQ(pick(&a), fi);
  // fd stands second in the chain, so choosing it shows that a better score beats position.
  a = list({arg(ZOR_DT_DOUBLE)});
  EXPECT_EQ(pick(&a), fd);
  a = list({arg(ZOR_DT_VARIANT)});  // 5 against both: the first in the list wins the tie
  EXPECT_EQ(pick(&a), fi);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(Select, CompletenessAndOptionalParameters) {
  zorProcDescriptor *two = declare({ZOR_DT_INTEGER, ZOR_DT_INTEGER | ZOR_PARAM_OPTIONAL});
  bool complete = false;
  zorArgList *a = list({arg(ZOR_DT_INTEGER)});
  EXPECT_EQ(pick(&a, &complete), two);
  EXPECT_TRUE(complete);
  a = list({arg(ZOR_DT_INTEGER), arg(ZOR_DT_INTEGER), arg(ZOR_DT_INTEGER)});
  EXPECT_EQ(pick(&a, &complete), two);
  EXPECT_FALSE(complete);  // one too many for a fixed argument list
  // Convention 5 accepts a variable number of arguments, so the same three now complete a
  // declaration with one parameter. The earlier one is still in the chain but stays incomplete.
  zorProcDescriptor *varargs = declare({ZOR_DT_INTEGER}, ZOR_DT_VOID, nullptr, 5);
  EXPECT_EQ(pick(&a, &complete), varargs);
  EXPECT_TRUE(complete);
}

TEST_F(Select, NamedArgumentsAreReordered) {
  // Parameter names lie one after another in parameter order, each ended by a zero byte.
  declare({ZOR_DT_INTEGER, ZOR_DT_STRING, ZOR_DT_DOUBLE | ZOR_PARAM_OPTIONAL}, ZOR_DT_VOID, "count\0text\0scale\0");
  // "Text" has to match the declared "text", so names are compared without regard to case.
  zorArgument *t = arg(ZOR_DT_STRING, "Text"), *c = arg(ZOR_DT_INTEGER, "count");
  // Starts as count, text, since the last written comes first; selection must turn it into text,
  // count. The omitted third parameter is optional, so the call is still complete.
  zorArgList *a = list({t, c});
  bool complete = false;
  ASSERT_NE(pick(&a, &complete), nullptr);
  EXPECT_TRUE(complete);
  // Now in parameter order, last first: text, then count.
  ASSERT_EQ(argumentCount(a), 2);
  EXPECT_EQ(a->arg->expr.datatype, ZOR_DT_STRING);
  EXPECT_EQ(a->next->arg->expr.datatype, ZOR_DT_INTEGER);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(Select, NamedArgumentErrors) {
  declare({ZOR_DT_INTEGER, ZOR_DT_STRING}, ZOR_DT_VOID, "count\0text\0");
  struct Case { std::vector<std::pair<zorDataType, const char *>> args; int error; };
  const Case cases[] = {
      {{{ZOR_DT_INTEGER, "count"}, {ZOR_DT_STRING, nullptr}}, -2513},  // named before unnamed
      {{{ZOR_DT_INTEGER, "count"}, {ZOR_DT_STRING, "size"}}, -2514},   // no such parameter
      {{{ZOR_DT_INTEGER, nullptr}, {ZOR_DT_INTEGER, "count"}}, -2515}, // given twice
      {{{ZOR_DT_STRING, "text"}}, -2518},                              // count left out
  };
  for (const Case &c : cases) {
    std::vector<zorArgument *> written;
    for (auto &w : c.args) written.push_back(arg(w.first, w.second));
    zorArgList *a = list(written);
    gReports.clear();
    // Clears the parser's record of reporting along with the collected list, so that each case is
    // judged by its own single error.
    P->clearReported();
    EXPECT_EQ(pick(&a), nullptr);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0], c.error);
    // A failed selection leaves the list with the caller, which frees it.
    freeArgumentList(*P, a);
  }
  zorProcDescriptor *unnamed = declare({ZOR_DT_INTEGER});
  (void)unnamed;
  head = unnamed;  // only the declaration without parameter names
  // declare linked the earlier declaration behind this one; cutting it off keeps its names out of
  // the search. It stays in decls and is freed from there.
  unnamed->next = nullptr;
  zorArgList *a = list({arg(ZOR_DT_INTEGER, "count")});
  gReports.clear();
  P->clearReported();
  EXPECT_EQ(pick(&a), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  // A declaration without any names gives a different error from a name that is not among the
  // declared ones, -2514.
  EXPECT_EQ(gReports[0], -2517);
}

} // namespace
