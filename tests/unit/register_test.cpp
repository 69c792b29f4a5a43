// Host registration: constants, variables, record types, the default object
// variable, DLL procedures, application dialog and data types, classes and
// method definitions, and what each leaves in the instance's tables.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include "zor_instance.h"
#include "zor_register.h"
#include "zor_string.h"
#include "zor_compile.h"
#include "instance.h"
#include "classids.h"
#include "datatype.h"
#include "errors.h"
#include "symbols.h"
#include "scope.h"
#include "procdecl.h"
#include "register.h"
#include "methoddef.h"
#include "classes.h"

namespace {

// The high word is read as signed because a failed registration returns its status there. A
// refusal of 0xF7B5000F splits into the low word 15 and the high word -2123, while a successful
// result carries the new type's id in the same place.
int16_t hi(zorDataType dt) { return (int16_t)(dt >> 16); }
// The low word tells success from failure and gives the kind of type: these tests expect 0x2000
// for records, 0x2004 for application data types, 0x2008 for classes and 15 for a refusal.
uint16_t lo(zorDataType dt) { return (uint16_t)dt; }

// Each test starts with its own new instance, so a name registered in one test cannot cause a
// duplicate-name status in another. SetUp asserts because every helper below needs a live
// instance.
class Register : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&inst, nullptr), 0); }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  // Names and types are looked up by separate functions, so a test has to ask for the right sort.
  // Both lookups ignore case, which the tests use by registering "ANSWER" and finding "answer".
  zorSymbol *name(const char *n) { return findPermanentName(n, inst); }
  zorSymbol *type(const char *n) { return findPermanentType(n, inst); }
  // Registers a class with no base, no methods and no host pointer. The result comes back
  // unchecked, so a caller that depends on the class should first assert that its low word is
  // 0x2008.
  zorDataType newClass(const char *n, uint16_t flags = 0) {
    return ZorRegisterClass(inst, n, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, flags,
                            nullptr, nullptr);
  }
  zorInstance *inst = nullptr;
};

// Builds the smallest record that registration accepts for an ordinary method: a function without
// parameters and with result type 5. Tests change only the fields they are about, and must set
// params and paramCount together. The address 0x1234 is no real function; it only makes the
// pointer non-null, so nothing may call through it.
zorMethodDef method(const char *n, uint32_t binding = ZORFUNC_HOST, uint32_t conv = 1) {
  zorMethodDef m = {};
  m.name = n;
  m.invokeKind = ZORINVOKE_FUNC;
  m.resultType = 5;
  m.bindingKind = binding;
  m.convention = conv;
  m.hostFunction = (void *)0x1234;
  return m;
}

// Counts the declarations chained under one symbol; a null list gives 0. Registering a name again
// can add to this chain instead of replacing what is there.
int declCount(const zorProcDescriptor *d) {
  int n = 0;
  for (; d; d = d->next) ++n;
  return n;
}

// ---- constants and variables ----------------------------------------------------

TEST_F(Register, ConstantsKeepTheirValues) {
  int16_t i = 42;
  ASSERT_EQ(ZorRegisterConst(inst, "ANSWER", ZOR_DT_INTEGER, 1, &i), 0);
  // The cast gives null both when the name is missing and when it belongs to another kind of
  // symbol, so the one assertion after it covers both.
  auto *c = dynamic_cast<zorConstSymbol *>(name("answer"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->value.vt, ZOR_VT_I2);
  EXPECT_EQ(c->value.iVal, 42);
  EXPECT_EQ(c->storageClass, 1);
  EXPECT_EQ(c->flags & 1, 1);

  char text[] = "hello";
  // The 5 is the length of "hello" without its terminator. The constant must still come out
  // terminated, since it is compared as a C string below.
  zorStringDescr d = {0, 5, text};
  ASSERT_EQ(ZorRegisterConst(inst, "GREETING", ZOR_DT_STRING, 2, &d), 0);
  c = dynamic_cast<zorConstSymbol *>(name("GREETING"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->value.vt, ZOR_VT_BSTR);
  EXPECT_NE(c->value.strVal, text);  // a copy
  EXPECT_STREQ(c->value.strVal, "hello");

  double pi = 3.25;
  ASSERT_EQ(ZorRegisterConst(inst, "PI", ZOR_DT_DOUBLE, 1, &pi), 0);
  EXPECT_EQ(dynamic_cast<zorConstSymbol *>(name("PI"))->value.dblVal, 3.25);
}

TEST_F(Register, ConstantRefusals) {
  // Apart from the deliberate repeat of K, each refused call uses a name of its own, so the
  // duplicate status -2110 cannot hide the status being tested.
  int16_t i = 1;
  ASSERT_EQ(ZorRegisterConst(inst, "K", ZOR_DT_INTEGER, 1, &i), 0);
  EXPECT_EQ(ZorRegisterConst(inst, "k", ZOR_DT_INTEGER, 1, &i), -2110);
  EXPECT_EQ(ZorRegisterConst(inst, "K2", 0x10080, 1, &i), -2476);
  EXPECT_EQ(ZorRegisterConst(inst, "K3", ZOR_DT_INTEGER, 3, &i), -2477);
  // A type that cannot be a constant gives the plain -1, and the next check shows that the failed
  // call leaves no symbol under the name.
  EXPECT_EQ(ZorRegisterConst(inst, "K4", ZOR_DT_RECORD, 1, &i), -1);
  EXPECT_EQ(name("K4"), nullptr);
  EXPECT_EQ(ZorRegisterConst(nullptr, "K5", ZOR_DT_INTEGER, 1, &i), ZOR_ERR_INVALID_INSTANCE);
  // Null arguments give the positive number 5, unlike the negative statuses above, so a test for a
  // result below zero would miss them.
  EXPECT_EQ(ZorRegisterConst(inst, nullptr, ZOR_DT_INTEGER, 1, &i), 5);
  EXPECT_EQ(ZorRegisterConst(inst, "K6", ZOR_DT_INTEGER, 1, nullptr), 5);
}

TEST_F(Register, PlaceholderGivesWay) {
  // The placeholder is put straight into the permanent table, where registration looks for an
  // existing entry. Registering over it must succeed instead of giving -2110, and the entry found
  // afterwards must be the constant.
  zorSymbolTable *t = scopeTable(inst, ZOR_SCOPE_PERMANENT, false);
  ASSERT_NE(t, nullptr);
  zorSymbol *ph = newPlaceholder(inst, true, "Later");
  ASSERT_NE(ph, nullptr);
  ASSERT_TRUE(t->insert(inst, ph));
  int16_t v = 5;
  ASSERT_EQ(ZorRegisterConst(inst, "Later", ZOR_DT_INTEGER, 1, &v), 0);
  zorSymbol *e = t->find("LATER");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, ZOR_SYM_CONST);
}

TEST_F(Register, Variables) {
  ASSERT_EQ(ZorRegisterVar(inst, "Counter", ZOR_DT_LONG, 1), 0);
  auto *v = dynamic_cast<zorVarSymbol *>(name("COUNTER"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, ZOR_SYM_VAR);
  EXPECT_EQ(v->datatype, ZOR_DT_LONG);
  EXPECT_EQ(v->flags & 1, 1);
  // The type plays no part in the duplicate check: an Integer "counter" is refused although the
  // existing variable is a Long.
  EXPECT_EQ(ZorRegisterVar(inst, "counter", ZOR_DT_INTEGER, 1), -2110);
  // Storage class 0 is refused here with the same status that storage class 3 gets for a constant.
  EXPECT_EQ(ZorRegisterVar(inst, "Other", ZOR_DT_INTEGER, 0), -2477);
}

// ---- record types ------------------------------------------------------------------

TEST_F(Register, RecordTypesLayOutTheirMembers) {
  // Zeroing the array leaves every offset at 0, so the first registration works out the layout by
  // itself.
  zorTypeMemberDef m[3] = {};
  strcpy(m[0].name, "a");
  m[0].datatype = ZOR_DT_INTEGER;
  strcpy(m[1].name, "b");
  m[1].datatype = ZOR_DT_LONG;
  strcpy(m[2].name, "c");
  m[2].datatype = ZOR_DT_DOUBLE;
  zorDataType t = ZorRegisterType(inst, "Rec", 3, m);
  ASSERT_EQ(lo(t), 0x2000) << std::hex << t;
  auto *rt = dynamic_cast<zorRecordTypeSymbol *>(type("rec"));
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->datatype, t);
  // Members are packed without alignment gaps: Integer 2, Long 4 and Double 8 bytes make 14, with
  // b directly after a at offset 2. Natural alignment would have moved b to 4.
  EXPECT_EQ(rt->layoutSize, 14);
  auto *b = dynamic_cast<zorFieldSymbol *>(rt->findMemberByName(inst, "B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->offset, 2);

  // Explicit size and offsets.
  m[0].offset = 10;
  m[1].offset = 20;
  m[2].offset = 30;
  // The given size is kept even though the last member ends at 30 + 8 = 38, so a host record may
  // have a tail that no member describes.
  zorDataType t2 = ZorRegisterTypeEx(inst, "Rec2", 3, m, 100, 3);
  ASSERT_EQ(lo(t2), 0x2000);
  rt = dynamic_cast<zorRecordTypeSymbol *>(type("Rec2"));
  EXPECT_EQ(rt->layoutSize, 100);
  EXPECT_EQ(dynamic_cast<zorFieldSymbol *>(rt->findMemberByName(inst, "c"))->offset, 30);

  // "REC" differs from "Rec" only in case and has another member count, yet it is refused by name
  // alone.
  zorDataType again = ZorRegisterType(inst, "REC", 1, m);
  EXPECT_EQ(lo(again), 15);
  EXPECT_EQ(hi(again), -2123);

  // No members: size 1.
  rt = nullptr;
  ASSERT_EQ(lo(ZorRegisterType(inst, "Empty", 0, nullptr)), 0x2000);
  EXPECT_EQ(dynamic_cast<zorRecordTypeSymbol *>(type("Empty"))->layoutSize, 1);
}

TEST_F(Register, RecursiveMemberBecomesVoid) {
  // Ids are handed out in order: the next type gets the one after the probe's.
  zorDataType probe = ZorRegisterType(inst, "Probe", 0, nullptr);
  ASSERT_EQ(lo(probe), 0x2000);
  // The member needs the id of a type that does not exist yet, so it is predicted from the probe.
  // No other type may be registered between the probe and Node, or the prediction fails.
  uint16_t nextId = (uint16_t)(hi(probe) + 1);
  zorTypeMemberDef m[2] = {};
  strcpy(m[0].name, "self");
  m[0].datatype = zorMakeDataType(0x2000, nextId);
  strcpy(m[1].name, "n");
  m[1].datatype = ZOR_DT_INTEGER;
  zorDataType t = ZorRegisterType(inst, "Node", 2, m);
  ASSERT_EQ(lo(t), 0x2000);
  // Confirms the prediction. Without this check the member might refer to some other id, and the
  // test would no longer be about a type that contains itself.
  ASSERT_EQ(hi(t), (int16_t)nextId);
  auto *rt = dynamic_cast<zorRecordTypeSymbol *>(type("Node"));
  zorSymbol *self = rt->findMemberByName(inst, "self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->datatype, 5u);
  // Only the Integer n takes up space; the member that became void adds nothing to the size.
  EXPECT_EQ(rt->layoutSize, 2);
}

// ---- DLL procedures --------------------------------------------------------------

TEST_F(Register, DllProceduresKeepEveryDeclaration) {
  // The first entry is the result type and the parameters follow, so the array holds one entry
  // more than the parameter count passed. The name string works the same way: the procedure's
  // name, then the parameter names, separated by newlines.
  zorDataType types[3] = {ZOR_DT_LONG, ZOR_DT_INTEGER, ZOR_DT_STRING};
  ASSERT_EQ(ZorRegisterDLLProc(inst, "HostBeep\nfreq\nlen", 2, types, "KERNEL32", 5), 0);
  ASSERT_EQ(ZorRegisterDLLProc(inst, "HostBeep\nfreq\nlen", 2, types, "KERNEL32", 6), 0);
  auto *p = dynamic_cast<zorProcSymbol *>(name("HOSTBEEP"));
  ASSERT_NE(p, nullptr);
  // The second call differs only in its ordinal, 6 instead of 5, and is kept as a further
  // declaration instead of being refused as a duplicate.
  ASSERT_EQ(declCount(p->decls), 2);
  const zorProcDescriptor *d = p->decls;
  EXPECT_EQ(d->bindingKind, 255u);
  EXPECT_EQ(d->convention, 1u);
  EXPECT_EQ(d->resultType, ZOR_DT_LONG);
  EXPECT_EQ(d->paramCount, 2);
  const char *lib, *entry;
  uint16_t ord;
  getProcDescriptorLibrary(d, &lib, &entry, &ord);
  EXPECT_STREQ(lib, "KERNEL32");
  // A procedure registered by ordinal has no entry name, so code that reads the binding must be
  // ready for null here.
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(ord, 6);  // newest first
  ASSERT_NE(d->paramNames, nullptr);
  EXPECT_STREQ(d->paramNames, "freq");
  // The names are stored one after another, each with its terminator, and an empty name ends the
  // list. "freq" takes bytes 0 to 4, "len" starts at 5 and ends at 8, and byte 9 is the closing
  // zero.
  EXPECT_STREQ(d->paramNames + 5, "len");
  EXPECT_EQ(d->paramNames[9], 0);
}

TEST_F(Register, DllProcedureFlags) {
  zorDataType types[1] = {5};
  // Each row gives the flags passed in and the expected status, convention, binding kind and
  // declaration flags. The low three bits select the convention: 0, 1, 3 and 7 give 1, 0, 4 and 5,
  // while 2 and 5 are refused. The higher bits change the declaration flags or the binding. In
  // refused rows the last three columns are not checked.
  struct Case {
    uint16_t flags;
    int16_t status;
    uint32_t convention, binding;
    uint16_t declFlags;
  } cases[] = {
      {0, 0, 1, 255, 0},          {1, 0, 0, 255, 0},          {3, 0, 4, 255, 0},
      {7, 0, 5, 255, 0},          {0x08, 0, 1, 255, 0x4000},  {0x10 | 0x20, 0, 1, 255, 0x18},
      {0x40 | 0x80, 0, 1, 255, 0x180}, {0x200, 0, 1, 2, 0},   {0x100, 0, 14, 253, 0},
      {0x2, -1055, 0, 0, 0},      {0x5, -1055, 0, 0, 0},
  };
  int n = 0;
  for (const Case &c : cases) {
    // The name comes from the row's position. P8, looked up after the loop, is the row with flags
    // 0x100, so a row inserted before it would make that lookup test something else.
    std::string proc = "P" + std::to_string(n++);
    ASSERT_EQ(ZorRegisterDLLProcEx(inst, c.flags, proc.c_str(), 0, types, "LIB", 1), c.status)
        << c.flags;
    if (c.status) {
      EXPECT_EQ(name(proc.c_str()), nullptr);
      continue;
    }
    auto *p = dynamic_cast<zorProcSymbol *>(name(proc.c_str()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->decls->convention, c.convention) << c.flags;
    EXPECT_EQ(p->decls->bindingKind, c.binding) << c.flags;
    EXPECT_EQ(p->decls->flags, c.declFlags) << c.flags;
  }
  // An engine export is bound by the procedure's name unless aliased.
  const char *lib, *entry;
  uint16_t ord;
  getProcDescriptorLibrary(dynamic_cast<zorProcSymbol *>(name("P8"))->decls, &lib, &entry, &ord);
  EXPECT_STREQ(entry, "P8");
  // The ordinal 1 passed in the call is not kept for this binding; 0xFFFF stands beside an entry
  // name instead.
  EXPECT_EQ(ord, 0xFFFF);
  ASSERT_EQ(ZorRegisterDLLProcEx2(inst, 0, "Aliased", 0, types, "LIB", 9, "RealName"), 0);
  getProcDescriptorLibrary(dynamic_cast<zorProcSymbol *>(name("Aliased"))->decls, &lib, &entry,
                           &ord);
  EXPECT_STREQ(entry, "RealName");
}

TEST_F(Register, DllProcedureOverOtherEntry) {
  int16_t v = 1;
  zorDataType types[1] = {5};
  ASSERT_EQ(ZorRegisterConst(inst, "Taken", ZOR_DT_INTEGER, 1, &v), 0);
  // A name held by a constant gives -2408, not the -2110 that constants and variables give for a
  // repeated name.
  EXPECT_EQ(ZorRegisterDLLProc(inst, "Taken", 0, types, "LIB", 1), -2408);
  // The type array is required even with no parameters, because its first entry is the result
  // type.
  EXPECT_EQ(ZorRegisterDLLProc(inst, "Fine", 0, nullptr, "LIB", 1), 5);
}

// ---- the default object variable ------------------------------------------------

TEST_F(Register, DefaultVariable) {
  zorDataType cls = newClass("App");
  ASSERT_EQ(lo(cls), 0x2008);
  ASSERT_EQ(ZorRegisterVar(inst, "TheApp", cls, 1), 0);
  ASSERT_EQ(ZorRegisterVar(inst, "Num", ZOR_DT_INTEGER, 1), 0);
  EXPECT_EQ(ZorSetDefaultVariable(inst, "TheApp"), 0);
  zorScopeTables *s = scopeTablesOf(inst, false);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->defaultVariable, nullptr);
  EXPECT_STREQ(s->defaultVariable->name, "TheApp");
  // Setting the variable also records the class of its type, so the two fields must change
  // together. The empty name at the end clears both.
  EXPECT_EQ(s->defaultClass, classOfDataType(inst, cls));
  // An existing variable that is not an object and a name that does not exist are told apart by
  // their statuses, -2505 and -1045.
  EXPECT_EQ(ZorSetDefaultVariable(inst, "Num"), -2505);
  EXPECT_EQ(ZorSetDefaultVariable(inst, "Nobody"), -1045);
  EXPECT_EQ(ZorSetDefaultVariable(inst, ""), 0);
  EXPECT_EQ(s->defaultVariable, nullptr);
  EXPECT_EQ(s->defaultClass, nullptr);
}

// ---- application dialog types and data types ---------------------------------------

TEST_F(Register, AppDialogBox) {
  // The third control repeats the first name in another case. Registration as a whole still
  // succeeds and simply leaves that control out.
  zorAppDialogControlDef c[3] = {{"Name", ZOR_DT_STRING}, {"Age", ZOR_DT_INTEGER},
                                 {"name", ZOR_DT_LONG}};
  ASSERT_EQ(ZorRegisterAppDialogBox(inst, "Dlg", 3, c, 77), 0);
  auto *d = dynamic_cast<zorDialogTypeSymbol *>(type("DLG"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(lo(d->datatype), 0x2002);
  EXPECT_EQ(d->dialogWord, 77);
  EXPECT_EQ(d->members.count, 2);  // the repeated name is refused
  auto *age = dynamic_cast<zorFieldSymbol *>(d->findMemberByName(inst, "Age"));
  ASSERT_NE(age, nullptr);
  // The String takes 8 bytes, which puts Age at 8, and its 2 bytes bring the size to 10. The
  // refused Long therefore adds nothing.
  EXPECT_EQ(age->offset, 8);
  EXPECT_EQ(d->layoutSize, 10);
  // The name of a type already there is refused, and the first one kept.
  EXPECT_EQ(ZorRegisterAppDialogBox(inst, "dlg", 0, nullptr, 1), -2123);
  EXPECT_EQ(dynamic_cast<zorDialogTypeSymbol *>(type("Dlg"))->dialogWord, 77);
}

TEST_F(Register, ApplicationDataType) {
  // The library name comes first, then four support routines, each given as a name or as a small
  // number in place of the pointer. An entry such as 1 is not an address and must never be read as
  // text.
  const char *support[5] = {"ADTLIB.DLL", (const char *)1, "Copy", (const char *)3, "Free"};
  // The high word 0xFFFF stands for the type being registered, whose id is not known yet. It is
  // replaced by the real id, and the extra bit 0x100 survives the replacement.
  zorAdtMemberDef mem[2] = {{"Size", 0, ZOR_DT_LONG, 0}, {"Self", 0, 0xFFFF2004u | 0x100, 4}};
  // As with DLL procedures, the result type leads and the two parameter types follow.
  zorDataType mtypes[3] = {ZOR_DT_LONG, 0xFFFF2004u, ZOR_DT_INTEGER};
  zorAdtMethodDef meth[1] = {{"Resize\nhow\nby", 0x10, 2, mtypes, 12}};
  zorDataType t = ZorRegisterADT(inst, "Blob", 99, 2, mem, 1, meth, 0, support);
  ASSERT_EQ(lo(t), 0x2004) << std::hex << t;
  auto *a = dynamic_cast<zorAdtTypeSymbol *>(type("Blob"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->hostValue, 99u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(a->support[i], nullptr);
    EXPECT_EQ(a->support[i]->flags & 0x1000, 0x1000);
  }
  EXPECT_EQ(a->support[0]->resultType, 0x80u);
  EXPECT_EQ(a->support[3]->paramCount, 2);
  auto *self = dynamic_cast<zorAdtMemberSymbol *>(a->findMemberByName(inst, "Self"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->datatype, t | 0x100);
  auto *m = dynamic_cast<zorAdtMemberSymbol *>(a->findMemberByName(inst, "Resize"));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->decls, nullptr);
  EXPECT_EQ(m->decls->resultType, 0x0Au);  // a Long result
  EXPECT_EQ(m->decls->params()[0], t);
  EXPECT_EQ(m->decls->flags, 0x1008);
  EXPECT_STREQ(m->decls->paramNames, "how");

  EXPECT_EQ(hi(ZorRegisterADT(inst, "blob", 0, 0, nullptr, 0, nullptr, 0, support)), -2123);
  zorAdtMemberDef twice[2] = {{"X", 0, ZOR_DT_LONG, 0}, {"x", 0, ZOR_DT_LONG, 4}};
  // Two members whose names differ only in case fail the whole registration and leave no type
  // behind, whereas a dialog type just drops the repeated control.
  EXPECT_EQ(hi(ZorRegisterADT(inst, "Two", 0, 2, twice, 0, nullptr, 0, support)), -2124);
  EXPECT_EQ(type("Two"), nullptr);
  zorAdtMethodDef bad[1] = {{"M", 0x02, 0, mtypes, 1}};
  EXPECT_EQ(hi(ZorRegisterADT(inst, "Three", 0, 0, nullptr, 1, bad, 0, support)), -1055);
}

// ---- classes --------------------------------------------------------------------

TEST_F(Register, ClassRegistrationRefusals) {
  zorDataType base = newClass("Base");
  ASSERT_EQ(lo(base), 0x2008);
  zorDataType typeOf = newClass("Tof", ZOR_CLASS_TYPEOF);
  // More than one base is refused with -2436 even though both entries are valid classes.
  zorDataType two[2] = {base, base};
  auto reg = [&](const char *n, uint16_t count, const zorDataType *b) {
    return ZorRegisterClass(inst, n, 0, nullptr, count, b, 0, nullptr, nullptr, nullptr, 0,
                            nullptr, nullptr);
  };
  zorDataType r = reg("C1", 2, two);
  EXPECT_EQ(lo(r), 15);
  EXPECT_EQ(hi(r), -2436);
  zorDataType notClass = ZOR_DT_INTEGER;
  EXPECT_EQ(hi(reg("C2", 1, &notClass)), -2437);
  EXPECT_EQ(hi(reg("C3", 1, &typeOf)), -2466);
  // The lookup ignores case, so "base" collides with the class registered at the top of the test.
  EXPECT_EQ(hi(reg("base", 0, nullptr)), -2123);
  zorDataType d = reg("Derived", 1, &base);
  ASSERT_EQ(lo(d), 0x2008);
  EXPECT_TRUE(isClassDerivedFrom(inst, d, base));

  EXPECT_EQ(ZorGetClass(inst, "DERIVED"), d);
  EXPECT_EQ(hi(ZorGetClassEx(inst, "Nothing", 1)), -1075);
  int dummy;
  ASSERT_EQ(ZorRegisterClass(inst, "Hosted", 0, &dummy, 0, nullptr, 0, nullptr, nullptr, nullptr,
                             0, nullptr, nullptr) >> 16 != 0, true);
  void *host = nullptr;
  EXPECT_EQ(ZorGetClassAppl(inst, ZorGetClass(inst, "Hosted"), &host), 0);
  // The host pointer comes back unchanged, which lets a host attach its own data to a class.
  EXPECT_EQ(host, &dummy);
  EXPECT_EQ(ZorGetClassAppl(inst, ZOR_DT_INTEGER, &host), -2438);
  // The class check comes before any use of the records, so a datatype that is no class is refused
  // even with a count of 0 and no array.
  EXPECT_EQ(ZorRegisterMethod(inst, ZOR_DT_LONG, 0, nullptr, nullptr), -2438);
}

TEST_F(Register, MembersDefaultsAndReservedMethods) {
  // The two records named Value are the get and put halves of one property, so they must end up as
  // one member with two declarations.
  zorMethodDef m[5] = {method("Value"), method("Value"), method("Item"), method("_addRef", 0, 16),
                       method("_NEW", 2, 17)};
  m[0].invokeKind = ZORINVOKE_PROPGET;
  m[0].resultType = ZOR_DT_LONG;
  zorParamDef put[1] = {{"v", ZOR_DT_LONG | ZOR_PARAM_PUTVALUE, {}}};
  m[1].invokeKind = ZORINVOKE_PROPPUT;
  m[1].params = put;
  m[1].paramCount = 1;
  m[2].flags = ZORMETHOD_DEFAULT;
  // The outputs start at 99, a value the call is not expected to give, so the status of 0 checked
  // below shows that registration wrote it.
  uint16_t failed = 99;
  int16_t status = 99;
  zorDataType c = ZorRegisterClass(inst, "Coll", 7, nullptr, 0, nullptr, 5, m, nullptr, nullptr, 0,
                                   &failed, &status);
  ASSERT_EQ(lo(c), 0x2008);
  EXPECT_EQ(status, 0);
  auto *cls = classOfDataType(inst, c);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->classFlags & ZOR_CLASS_PERMANENT, ZOR_CLASS_PERMANENT);
  auto *value = dynamic_cast<zorMemberSymbol *>(cls->findLocalMember("value"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(declCount(value->decls), 2);
  // The put was registered last and heads the list, so the checks that follow look at the put. Its
  // count of 2 is the hidden object plus the value.
  EXPECT_EQ(value->decls->invokeKind, 4u);
  EXPECT_EQ(value->decls->paramCount, 2);  // the hidden object comes first
  EXPECT_EQ(value->decls->params()[0], 0x010Bu);
  EXPECT_EQ(value->decls->flags & 0x2800, 0x2800);
  EXPECT_EQ(value->decls->classType, c);
  ASSERT_NE(cls->findLocalMember("Item"), nullptr);
  ASSERT_NE(cls->defaultMember, nullptr);
  EXPECT_EQ(declCount(cls->defaultMember->decls), 1);
  // The reserved table is indexed by the code that reservedMethodCode returns, so _new is at 0 and
  // _addRef at 1, whatever the order of the records.
  EXPECT_EQ(cls->reserved[1], cls->findLocalMember("_addRef"));
  EXPECT_EQ(cls->reserved[0], cls->findLocalMember("_new"));
  EXPECT_NE(getClassReservedMethod(inst, c, 0), nullptr);
}

TEST_F(Register, MethodRecordChecks) {
  zorDataType c = newClass("K");
  // One parameter has a name and the other has none. A record must name all of its parameters or
  // none, and this mix gives -2516.
  zorParamDef named[2] = {{"a", ZOR_DT_INTEGER, {}}, {nullptr, ZOR_DT_INTEGER, {}}};
  zorParamDef retvals[2] = {{nullptr, ZOR_DT_LONG | ZOR_PARAM_RETVAL, {}},
                            {nullptr, ZOR_DT_LONG | ZOR_PARAM_RETVAL, {}}};
  zorParamDef putv[1] = {{nullptr, ZOR_DT_LONG | ZOR_PARAM_PUTVALUE, {}}};
  // This type means the class being registered, so it has no meaning in a global record, where it
  // gives -2547.
  zorParamDef self[1] = {{nullptr, 0xFFFF2008u, {}}};
  zorDllBinding dll = {"X.DLL", "Entry", 0};
  struct Case {
    const char *what;
    zorMethodDef m;
    bool global;
    int16_t status;
  } cases[] = {
      {"unknown reserved", method("_bogus", 2, 16), false, -2443},
      {"reserved with params", [&] { auto m = method("_decRef", 2, 16); m.paramCount = 1; m.params = putv; return m; }(), false, -2444},
      {"reserved convention", method("_decRef", 2, 1), false, -2445},
      {"_new virtual", method("_new", 0, 16), false, -2446},
      {"reserved dispatch", method("_typeOf", 4, 21), false, -2446},
      {"_addRef virtual", method("_addRef", 0, 22), false, 0},
      {"mixed names", [&] { auto m = method("M1"); m.paramCount = 2; m.params = named; return m; }(), false, -2516},
      {"two retvals", [&] { auto m = method("M2"); m.paramCount = 2; m.params = retvals; m.resultType = ZOR_DT_LONG; return m; }(), false, -2553},
      {"retval result", [&] { auto m = method("M3"); m.paramCount = 1; m.params = retvals; m.resultType = ZOR_DT_STRING; return m; }(), false, -2554},
      {"put without value", [&] { auto m = method("M4"); m.invokeKind = ZORINVOKE_PROPPUT; return m; }(), false, -2490},
      {"value outside put", [&] { auto m = method("M5"); m.paramCount = 1; m.params = putv; return m; }(), false, -2491},
      {"dll without binding", method("M6", 255), false, -2485},
      {"dll", [&] { auto m = method("M7", 255); m.dll = &dll; return m; }(), false, 0},
      {"global property", [&] { auto m = method("G1"); m.invokeKind = ZORINVOKE_PROPGET; return m; }(), true, -2548},
      {"global virtual", method("G2", 0), true, -2549},
      {"global default", [&] { auto m = method("G3"); m.flags = ZORMETHOD_DEFAULT; return m; }(), true, -2550},
      {"global nameless", method(nullptr), true, -2550},
      {"global reserved", method("_new", 2, 16), true, -2546},
      {"global class self", [&] { auto m = method("G4"); m.paramCount = 1; m.params = self; return m; }(), true, -2547},
      {"global", method("G5"), true, 0},
  };
  for (const Case &k : cases) {
    // A valid record goes first so that a failure is reported at index 1, which cannot be confused
    // with the 0 reported on success.
    zorMethodDef recs[2] = {method("Fine"), k.m};
    uint16_t failed = 99;
    // With ZOR_DT_NOT_A_CLASS in place of a class, the records become global procedures, which
    // follow stricter rules: no properties, defaults, reserved names or virtual binding.
    EXPECT_EQ(ZorRegisterMethod(inst, k.global ? ZOR_DT_NOT_A_CLASS : c, 2, recs, &failed), k.status)
        << k.what;
    EXPECT_EQ(failed, k.status ? 1 : 0) << k.what;
  }
  // The records before a failing one stay registered.
  EXPECT_NE(classOfDataType(inst, c)->findLocalMember("Fine"), nullptr);
  auto *g = dynamic_cast<zorProcSymbol *>(name("G5"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->decls->bindingKind, 2u);
  // A global procedure gets no hidden object parameter, so the count stays at 0; a method of a
  // class would show 1.
  EXPECT_EQ(g->decls->paramCount, 0);
}

TEST_F(Register, ClassSelfOptionalAndRetval) {
  zorDataType other = newClass("Other");
  zorDataType c = newClass("Me2", 0x0040);
  zorParamDef p[3] = {{"a", 0xFFFF2008u, {}}, {"b", ZOR_DT_VARIANT, {}}, {"c", ZOR_DT_VARIANT, {}}};
  zorParamDef rv[1] = {{nullptr, other | ZOR_PARAM_RETVAL, {}}};
  zorMethodDef m[3] = {method("Link", 2, 1), method("Any", 2, 2), method("Make", 2, 3)};
  m[0].params = p;
  m[0].paramCount = 3;
  // Optional parameters are counted from the end, so 1 marks only c, and b keeps its plain type.
  m[0].optionalCount = 1;
  m[1].params = p + 1;
  m[1].paramCount = 2;
  m[1].optionalCount = 0xFFFF;  // a variable argument list from a type library
  m[2].params = rv;
  m[2].paramCount = 1;
  m[2].resultType = ZOR_DT_LONG;
  ASSERT_EQ(ZorRegisterMethod(inst, c, 3, m, nullptr), 0);
  auto *cls = classOfDataType(inst, c);
  // Index 0 of the stored parameters is the hidden object, so the first declared parameter is at
  // index 1.
  const zorProcDescriptor *link = dynamic_cast<zorMemberSymbol *>(cls->findLocalMember("Link"))->decls;
  // By reference, an object parameter becomes an object output parameter of the same class.
  EXPECT_EQ(link->params()[1], (c & 0xFFFF0000u) | 0x2005);
  EXPECT_EQ(link->params()[2], ZOR_DT_VARIANT);
  EXPECT_EQ(link->params()[3], ZOR_DT_VARIANT | ZOR_PARAM_OPTIONAL);
  EXPECT_EQ(link->convention, 9u);  // class flag 0x0040 maps 1 to 9
  const zorProcDescriptor *any = dynamic_cast<zorMemberSymbol *>(cls->findLocalMember("Any"))->decls;
  EXPECT_EQ(any->params()[1], ZOR_DT_VARIANT | ZOR_PARAM_OPTIONAL);
  EXPECT_EQ(any->params()[2], ZOR_DT_VARIANT | ZOR_PARAM_OPTIONAL);
  // The class flag does not simply add 8 to the convention: 1, 2 and 3 become 9, 11 and 10.
  EXPECT_EQ(any->convention, 11u);
  const zorProcDescriptor *make = dynamic_cast<zorMemberSymbol *>(cls->findLocalMember("Make"))->decls;
  // The record says Long, but the RETVAL parameter supplies the real result type. A String result
  // in the record would be refused with -2554.
  EXPECT_EQ(make->resultType, other);  // the RETVAL's class stays with the result
  EXPECT_EQ(make->flags & 0x0400, 0x0400);
  EXPECT_EQ(make->convention, 10u);
  EXPECT_EQ(make->paramNames, nullptr);
}

// Dynamic declarations live on the compile heap and go with the compile; a
// member left without declarations goes too.
zorInstance *gDynInst = nullptr;
// The callback takes no arguments, so the instance, the class and the status pass through globals.
// The status starts at -1, which makes a callback that never ran fail the test.
zorDataType gDynClass = 0;
int16_t gDynStatus = -1;
void ZORCALLBACK registerDynamic() {
  // Both records are registered during the same compile and only Dyn carries the dynamic flag, so
  // the flag alone decides which one remains afterwards.
  zorMethodDef m[2] = {method("Dyn"), method("Stat")};
  m[0].flags = ZORMETHOD_DYNAMIC;
  gDynStatus = ZorRegisterMethod(gDynInst, gDynClass, 2, m, nullptr);
}

TEST_F(Register, DynamicDeclarationsEndWithTheCompile) {
  gDynInst = inst;
  gDynClass = newClass("DynHost");
  ASSERT_EQ(lo(gDynClass), 0x2008);
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  // The process id keeps test runs at the same time from using each other's files.
  std::string src = std::string(dir) + "zorregdyn" + std::to_string(GetCurrentProcessId()) + ".zbs";
  std::string out = src + ".zbx";
  HANDLE h = CreateFileA(src.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  // The 18 bytes are the 16 characters of the statement plus the carriage return and line feed.
  WriteFile(h, "DIM o AS DynHost\r\n", 18, &n, nullptr);
  // The file was opened without sharing, so it must be closed before the compiler can open it.
  CloseHandle(h);
  ZorCompile(inst, src.c_str(), out.c_str(), nullptr, nullptr, nullptr, registerDynamic);
  DeleteFileA(src.c_str());
  DeleteFileA(out.c_str());
  EXPECT_EQ(gDynStatus, 0);
  zorClassTypeSymbol *cls = classOfDataType(inst, gDynClass);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->findLocalMember("Dyn"), nullptr);
  auto *stat = dynamic_cast<zorMemberSymbol *>(cls->findLocalMember("Stat"));
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(declCount(stat->decls), 1);
}

TEST_F(Register, ReservedMethodNames) {
  EXPECT_EQ(reservedMethodCode("_NEW"), 0);
  EXPECT_EQ(reservedMethodCode("_cvType"), 7);
  // Both misses give -1, yet registration treats them differently: an unknown name with a leading
  // underscore is refused with -2443, while a plain name is an ordinary method. The code alone
  // does not tell the two apart.
  EXPECT_EQ(reservedMethodCode("_other"), -1);
  EXPECT_EQ(reservedMethodCode("new"), -1);
}

}  // namespace
