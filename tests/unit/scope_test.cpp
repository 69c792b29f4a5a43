// Scope-chain lookups and the undefined-name callbacks, declarations, the
// builtin names of an instance, the end-of-compile reset and class queries.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include <vector>
#include "zor_instance.h"
#include "zor_scope.h"
#include "instance.h"
#include "heap.h"
#include "context.h"
#include "datatype.h"
#include "errors.h"
#include "symtab.h"
#include "symbols.h"
#include "classids.h"
#include "scope.h"
#include "procdecl.h"
#include "builtins_table.h"
#include "expr.h"
#include "variant.h"

namespace {

// ---- a compile stand-in: its own heap and an error sink that records -------------

struct RecordingSink : zorErrorSink {
  // Gets a number from both callbacks in the order they arrive. `texts` grows only in
  // `onErrorText`, so the two vectors share indexes only while each report comes with a text, as
  // it does in the constant-name test.
  std::vector<int> errors;
  std::vector<std::string> texts;
  void onError(int16_t number, uint32_t) override { errors.push_back(number); }
  void onErrorText(int16_t number, const char *text) override {
    errors.push_back(number);
    // A null text is stored as an empty string, because a `std::string` cannot be built from a
    // null pointer.
    texts.push_back(text ? text : "");
  }
};

// A non-null heap is what tells the scope code that a compile is running. It stays null until
// `beginCompile`, and `scopeTable` then refuses the module level.
zorAllocCtx *gCompileHeap = nullptr;
RecordingSink *gSink = nullptr;
zorAllocCtx *compileHeapOf(zorInstance *) { return gCompileHeap; }
zorErrorSink *compileSinkOf(zorInstance *) { return gSink; }
// Handed over by address in `SetUp` and withdrawn in `TearDown`. Being a namespace-scope constant,
// it outlives each fixture that registers it.
const zorCompileAccess kAccess = {compileHeapOf, compileSinkOf};

// ---- undefined-name callbacks that record what they were asked ----------------------

struct Asked {
  // Has to be a copy, since `recordCallback` overwrites the buffer right after noting the name.
  std::string name;
  int kind;
  // What `isInsideUndefinedNameCallbacks` said while the callback ran. `secondCallback` stores a
  // fixed true instead, so only entries of the first callback prove anything here.
  bool inside;
};
std::vector<Asked> gAsked;
// The callbacks are plain functions and cannot reach the fixture, so the instance and the wanted
// behaviour pass through globals. `SetUp` resets them so that one test's settings do not leak into
// the next.
zorInstance *gInst = nullptr;
// Returned by `recordCallback`. With 1 or 2 the lookup leaves no placeholder behind; with 0 or 7
// it does.
int16_t gAnswer = 0;
const char *gRegisterName = nullptr;  // the callback registers this name as a permanent variable
bool gRegisterAsType = false;

// Works in a fixed order: note the name, optionally register a symbol for it, then spoil the
// buffer. Recording or registering after the `strcpy` would see "scribbled" instead of the name
// asked for.
int16_t ZORCALLBACK recordCallback(char *name, int16_t kind, zorContext *) {
  gAsked.push_back({name, kind, isInsideUndefinedNameCallbacks(gInst)});
  // The comparison ignores case, so a lookup of "r" triggers the registration set up for "R". The
  // new symbol takes its name from the callback's buffer, not from `gRegisterName`.
  if (gRegisterName && lstrcmpiA(name, gRegisterName) == 0) {
    zorSymbolTable *t = scopeTable(gInst, ZOR_SCOPE_PERMANENT, gRegisterAsType);
    // Both arms are cast to the base pointer because a conditional expression needs one common
    // type, and the two symbol classes do not convert to each other.
    zorSymbol *e = gRegisterAsType
                       ? static_cast<zorSymbol *>(newTypeSymbol<zorRecordTypeSymbol>(gInst, true, name))
                       : static_cast<zorSymbol *>(newSymbol<zorVarSymbol>(gInst, true, name));
    if (e) t->insert(gInst, e);
  }
  // Writes ten bytes including the terminator, so the buffer given to a callback must have that
  // much room even when the name is as short as "R".
  strcpy(name, "scribbled");  // must not change the lookup
  return gAnswer;
}

// Runs after `recordCallback` when two nodes are linked. The "2:" prefix marks its entries, and
// the name behind it shows whether the first callback's scribble leaked through.
int16_t ZORCALLBACK secondCallback(char *name, int16_t kind, zorContext *context) {
  gAsked.push_back({std::string("2:") + name, kind, true});
  context->setErrorNumber(5, true);  // posted into the instance context
  return 0;
}

// Gives each test a fresh instance plus a pretend compile that the test switches on with
// `beginCompile`. Tests that skip that call exercise the behaviour outside a compile.
class Scope : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
    gInst = inst;
    gAsked.clear();
    gAnswer = 0;
    gRegisterName = nullptr;
    gRegisterAsType = false;
    setCompileAccess(&kAccess);
    gSink = &sink;
    // Prepared here but not yet linked. Until `installCallbacks` runs, lookups find no list of
    // this fixture and nobody is asked.
    nodes[0] = {reinterpret_cast<void *>(&recordCallback), nullptr};
  }
  // The order matters: compile scopes are closed while their heap still exists, the callback list
  // is put back before the instance ends, and the compile heap is deleted last.
  void TearDown() override {
    // Forget what the stand-in compile made before its heap goes.
    beginCompile();
    closeCompileScopes(inst);
    gCompileHeap = nullptr;
    gSink = nullptr;
    // The nodes are members of the fixture, so the instance must not still point at them when it
    // terminates. Without `installCallbacks`, `savedList` is null and the list is simply set to
    // null.
    inst->callbackLists[0] = savedList;
    setCompileAccess(nullptr);
    EXPECT_EQ(ZorTerminate(inst), 0);
    delete compileHeap;
  }
  // May be called repeatedly; the heap is made once and reused. `TearDown` relies on this, calling
  // it again even if the test already did. `closeCompileScopes` does not reset `gCompileHeap`, so
  // lookups after it still count as being in a compile.
  void beginCompile() {
    if (!compileHeap) compileHeap = new zorAllocCtx(0, 0x8000, "testCompile");
    gCompileHeap = compileHeap;
  }
  // Call it once per test. A second call would save the fixture's own node as the previous list,
  // and `TearDown` would then leave the instance pointing at it.
  void installCallbacks(int count) {
    savedList = inst->callbackLists[0];
    nodes[1] = {reinterpret_cast<void *>(&secondCallback), nullptr};
    nodes[0].next = count > 1 ? &nodes[1] : nullptr;
    inst->callbackLists[0] = &nodes[0];
  }
  // Module and procedure level need `beginCompile` first, since `scopeTable` gives null for a
  // compile-local level otherwise. The second argument of `newSymbol` must agree with the table:
  // true only for the permanent one.
  zorVarSymbol *addVar(zorScopeLevel level, const char *name) {
    zorSymbolTable *t = scopeTable(inst, level, false);
    zorVarSymbol *v = newSymbol<zorVarSymbol>(inst, level == ZOR_SCOPE_PERMANENT, name);
    // The `&&` chain stops before a null table or symbol is used. An `ASSERT_` macro cannot be
    // used here because it returns without a value.
    EXPECT_TRUE(t && v && t->insert(inst, v));
    return v;
  }
  // Registers a permanent class, so it works with or without a compile. Base and flags are filled
  // in after the insert.
  zorClassTypeSymbol *addClass(const char *name, zorClassTypeSymbol *base = nullptr,
                               uint16_t flags = 0) {
    zorClassTypeSymbol *c = newTypeSymbol<zorClassTypeSymbol>(inst, true, name);
    EXPECT_TRUE(c && scopeTable(inst, ZOR_SCOPE_PERMANENT, true)->insert(inst, c));
    c->base = base;
    // Or-ed in, so flags set by the constructor survive.
    c->classFlags |= flags;
    return c;
  }

  zorInstance *inst = nullptr;
  RecordingSink sink;
  zorAllocCtx *compileHeap = nullptr;
  zorCallbackNode nodes[2] = {};
  zorCallbackNode *savedList = nullptr;
};

// ---- the chain ----------------------------------------------------------------------------

TEST_F(Scope, NamesAreFoundProcedureLevelFirstThenModuleThenPermanent) {
  beginCompile();
  // The same name is added from the outermost level inwards, and each new symbol must hide the one
  // before it. Looking up "X" also shows that case is ignored.
  zorVarSymbol *perm = addVar(ZOR_SCOPE_PERMANENT, "x");
  EXPECT_EQ(findName("X", inst, 0), perm);
  zorVarSymbol *mod = addVar(ZOR_SCOPE_MODULE, "x");
  EXPECT_EQ(findName("x", inst, 0), mod);
  zorVarSymbol *proc = addVar(ZOR_SCOPE_PROCEDURE, "x");
  EXPECT_EQ(findName("x", inst, 0), proc);
  // The single-level lookups still reach their own symbol although the procedure-level one hides
  // both in the full chain.
  EXPECT_EQ(findModuleName("x", inst), mod);
  EXPECT_EQ(findPermanentName("x", inst), perm);
  EXPECT_EQ(findType("x", inst, ZOR_LOOKUP_NO_CALLBACKS), nullptr);  // types are a chain of their own
}

TEST_F(Scope, CompileLocalTablesAreNotMadeOutsideACompile) {
  // No heap has been supplied yet, so there is nowhere to put a module table. The permanent table
  // does not depend on a compile.
  EXPECT_EQ(scopeTable(inst, ZOR_SCOPE_MODULE, false), nullptr);
  EXPECT_NE(scopeTable(inst, ZOR_SCOPE_PERMANENT, false), nullptr);
  beginCompile();
  zorSymbolTable *t = scopeTable(inst, ZOR_SCOPE_MODULE, false);
  ASSERT_NE(t, nullptr);
  zorHeap *h = nullptr;
  // Asks which heap owns the table's memory. It has to be the compile heap, so that the table goes
  // away together with the compile.
  ZorQueryHeap(t, &h);
  EXPECT_EQ(h, compileHeap->heap);
}

// ---- undefined-name callbacks -----------------------------------------------------------------

TEST_F(Scope, AnUnknownNameIsAskedForOncePerCompile) {
  beginCompile();
  installCallbacks(1);
  // The caller sees null although a placeholder is now in the module table; placeholders are kept
  // from the callers of the lookup functions.
  EXPECT_EQ(findName("ghost", inst, 0), nullptr);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].name, "ghost");
  EXPECT_EQ(gAsked[0].kind, ZOR_UNDEF_KIND_NAME);
  EXPECT_TRUE(gAsked[0].inside);
  EXPECT_FALSE(isInsideUndefinedNameCallbacks(inst));
  // The placeholder answers the second lookup.
  EXPECT_EQ(findName("Ghost", inst, 0), nullptr);
  // The count is still one although the spelling changed from "ghost" to "Ghost", so the
  // placeholder matches without regard to case.
  EXPECT_EQ(gAsked.size(), 1u);
  // Searching the table directly shows the placeholder itself, which `findModuleName` below hides.
  zorSymbol *ph = scopeTable(inst, ZOR_SCOPE_MODULE, false)->find("ghost");
  ASSERT_NE(ph, nullptr);
  EXPECT_EQ(ph->kind, ZOR_SYM_UNDEFINED);
  EXPECT_EQ(findModuleName("ghost", inst), nullptr);
  // The next compile asks again.
  closeCompileScopes(inst);
  // The compile heap is still set, so this lookup starts with new, empty module tables and no
  // placeholder to stop the question.
  EXPECT_EQ(findName("ghost", inst, 0), nullptr);
  EXPECT_EQ(gAsked.size(), 2u);
}

TEST_F(Scope, AnswersDecideWhatHappensNext) {
  beginCompile();
  installCallbacks(1);
  struct Case {
    int16_t answer;
    // Whether the module table holds an entry afterwards. `gRegisterName` is null here, so the
    // lookup itself returns null for each answer, including 1.
    bool placeholderLeft;
  } cases[] = {{1, false}, {2, false}, {0, true}, {7, true}};
  int n = 0;
  for (const Case &c : cases) {
    // Each case needs its own name, because a placeholder left by an earlier case would answer the
    // lookup before the callback is asked.
    std::string name = "n" + std::to_string(n++);
    gAnswer = c.answer;
    EXPECT_EQ(findName(name.c_str(), inst, 0), nullptr) << c.answer;
    zorSymbolTable *t = scopeTable(inst, ZOR_SCOPE_MODULE, false);
    EXPECT_EQ(t->find(name.c_str()) != nullptr, c.placeholderLeft) << c.answer;
  }
}

TEST_F(Scope, ANameRegisteredByTheCallbackIsFoundAsPassedIn) {
  beginCompile();
  installCallbacks(1);
  // With this answer the chain is searched again after the callback, which is how the newly
  // registered symbol gets returned.
  gAnswer = 1;
  gRegisterName = "late";
  zorSymbol *e = findName("late", inst, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "late");  // the callback's scribble did not matter
  // The callback registers at permanent level, so the symbol is there even though the lookup ran
  // inside a compile.
  EXPECT_EQ(e, findPermanentName("late", inst));
}

TEST_F(Scope, EveryCallbackSeesTheNameAndPostedErrorsBecomeTheLastError) {
  beginCompile();
  installCallbacks(2);
  // Cleared first, so the 5 checked below must come from this lookup.
  inst->lastErrorNumber = 0;
  EXPECT_EQ(findName("who", inst, 0), nullptr);
  ASSERT_EQ(gAsked.size(), 2u);
  // The first callback had already spoiled its buffer, so "2:who" shows that the second one was
  // given the name intact. It also shows that an answer of 0 lets the chain go on.
  EXPECT_EQ(gAsked[1].name, "2:who");
  EXPECT_EQ(inst->lastErrorNumber, 5);
  EXPECT_EQ(inst->errorNumber, 0);  // handed on, not left pending
}

TEST_F(Scope, TheNoCallbackFlagAndMissingListAskNobodyAndLeaveNoPlaceholder) {
  beginCompile();
  EXPECT_EQ(findName("quiet", inst, 0), nullptr);  // no callback list at all
  installCallbacks(1);
  EXPECT_EQ(findName("quiet", inst, ZOR_LOOKUP_NO_CALLBACKS), nullptr);
  EXPECT_TRUE(gAsked.empty());
  // This lookup reaches the callback, which it could not do if either of the two earlier ones had
  // left a placeholder.
  EXPECT_EQ(findName("quiet", inst, 0), nullptr);
  EXPECT_EQ(gAsked.size(), 1u);
}

TEST_F(Scope, TypePlaceholdersFollowTheHostsFlag) {
  beginCompile();
  installCallbacks(1);
  EXPECT_EQ(findType("T1", inst, 0), nullptr);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].kind, ZOR_UNDEF_KIND_TYPE);
  // Unlike an unknown name, an unknown type gets its placeholder in the permanent table by
  // default, even during a compile.
  ASSERT_NE(scopeTable(inst, ZOR_SCOPE_PERMANENT, true)->find("T1"), nullptr);
  EXPECT_EQ(findPermanentType("T1", inst), nullptr);
  // With this flag the placeholder moves to the module table and so lasts no longer than the
  // compile.
  inst->flags |= ZOR_IFLAG_CALLBACK_REG_LOCAL;
  EXPECT_EQ(findType("T2", inst, 0), nullptr);
  EXPECT_EQ(scopeTable(inst, ZOR_SCOPE_PERMANENT, true)->find("T2"), nullptr);
  EXPECT_NE(scopeTable(inst, ZOR_SCOPE_MODULE, true)->find("T2"), nullptr);
  // The permanent placeholder stays after the compile.
  closeCompileScopes(inst);
  EXPECT_NE(scopeTable(inst, ZOR_SCOPE_PERMANENT, true)->find("T1"), nullptr);
}

TEST_F(Scope, LocateTypeAndTypeCodes) {
  installCallbacks(1);
  // An arbitrary start value. The failing calls must return 1 and leave it alone, which the check
  // for 123 confirms.
  zorDataType dt = 123;
  EXPECT_EQ(ZorLocateType(nullptr, "R", &dt), 1);
  EXPECT_EQ(ZorLocateType(inst, nullptr, &dt), 1);
  EXPECT_EQ(ZorLocateType(inst, "R", nullptr), 1);
  EXPECT_EQ(ZorLocateType(inst, "Q", &dt), 1);
  EXPECT_EQ(dt, 123u);
  // Outside a compile the unknown type's placeholder is a permanent one: the
  // host is not asked about it again.
  EXPECT_EQ(ZorLocateType(inst, "q", &dt), 1);
  EXPECT_EQ(gAsked.size(), 1u);
  gAnswer = 1;
  gRegisterName = "R";
  gRegisterAsType = true;
  // Fails over to the callback, which registers a permanent record under the spelling "r"; the
  // lookup of "R" further down must give the same type code.
  ASSERT_EQ(ZorLocateType(inst, "r", &dt), 0);
  EXPECT_EQ(zorDtKind(dt), ZOR_DT_RECORD);
  EXPECT_NE(zorDtHigh(dt), 0);
  EXPECT_EQ(lookupTypeCode(inst, "R", false), dt);
  // A hidden class has a type code, but `lookupTypeCode` reports it only when its last argument is
  // true; otherwise the result is 0, as for no type.
  zorClassTypeSymbol *hidden = addClass("Hidden", nullptr, ZOR_CLASS_HIDDEN_TYPE);
  EXPECT_EQ(lookupTypeCode(inst, "Hidden", false), 0u);
  EXPECT_EQ(lookupTypeCode(inst, "Hidden", true), hidden->datatype);
  EXPECT_EQ(symbolDataType(nullptr), ZOR_DT_INVALID);
  EXPECT_EQ(symbolDataType(hidden), hidden->datatype);
}

// ---- compile support ------------------------------------------------------------------------------

TEST_F(Scope, ConstantNamesMustBeConstants) {
  beginCompile();
  zorSymbolTable *t = scopeTable(inst, ZOR_SCOPE_MODULE, false);
  zorConstSymbol *c = newSymbol<zorConstSymbol>(inst, false, "k");
  ASSERT_TRUE(c && t->insert(inst, c));
  // Sets up the two ways to fail: "v" exists but is a variable, while "nothere" does not exist at
  // all. Each has its own error number and text.
  addVar(ZOR_SCOPE_MODULE, "v");
  EXPECT_EQ(findConstantName(inst, &sink, "K"), c);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(findConstantName(inst, &sink, "v"), nullptr);
  EXPECT_EQ(findConstantName(inst, &sink, "nothere"), nullptr);
  ASSERT_EQ(sink.errors.size(), 2u);
  EXPECT_EQ(sink.errors[0], ZOR_ERR_NOT_CONSTANT);
  EXPECT_EQ(sink.texts[0], "Value for 'v' is not constant");
  EXPECT_EQ(sink.errors[1], ZOR_ERR_VARIABLE_UNDEFINED);
  EXPECT_EQ(sink.texts[1], "Variable 'nothere' undefined");
}

TEST_F(Scope, AConstantNameGivesTheExpressionACopyOfItsValue) {
  beginCompile();
  zorSymbolTable *t = scopeTable(inst, ZOR_SCOPE_MODULE, false);
  zorConstSymbol *c = newSymbol<zorConstSymbol>(inst, false, "Limit");
  ASSERT_TRUE(c && t->insert(inst, c));
  c->datatype = ZOR_DT_LONG;
  c->value.vt = ZOR_VT_I4;
  c->value.lVal = 1234;
  zorExpr e = {};
  // Starts as unresolved so that the change to constant is visible after the call.
  e.flags = ZOR_EXPR_UNRESOLVED;
  EXPECT_EQ(evalConstantName(inst, &sink, e, "limit"), 0);
  EXPECT_EQ(e.flags, ZOR_EXPR_CONSTANT);
  EXPECT_EQ(e.datatype, ZOR_DT_LONG);
  EXPECT_EQ(e.constValue.vt, ZOR_VT_I4);
  EXPECT_EQ(e.constValue.lVal, 1234);
  // Snapshot for the failing call below, which must report its error without touching an
  // expression that already holds a value.
  zorExpr untouched = e;
  EXPECT_EQ(evalConstantName(inst, &sink, e, "missing"), ZOR_ERR_VARIABLE_UNDEFINED);
  EXPECT_EQ(e.flags, untouched.flags);
  EXPECT_EQ(e.constValue.lVal, 1234);
  // The expression holds its own copy of the value, so the test clears it; the constant symbol
  // keeps the original.
  clearVariant(static_cast<zorContext *>(inst), &e.constValue);
}

TEST_F(Scope, MeNamesTheClassBeingCompiled) {
  zorClassTypeSymbol *cls = addClass("Widget");
  beginCompile();
  zorStatus st = -1;
  EXPECT_EQ(declareMeVariable(inst, cls->datatype, &st), cls);
  EXPECT_EQ(st, 0);
  // The variable goes into the module names, so closing the compile removes it again.
  zorSymbol *me = findModuleName("Me", inst);
  ASSERT_NE(me, nullptr);
  auto *v = dynamic_cast<zorVarSymbol *>(me);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, ZOR_SYM_VAR);
  EXPECT_EQ(v->storageClass, ZOR_SC_MODULE);
  EXPECT_EQ(v->flags, ZOR_VAR_IS_ME);
  EXPECT_EQ(v->datatype, cls->datatype);
  closeCompileScopes(inst);
  // A type that is not a class gives no variable. The scopes are closed first so that the earlier
  // "Me" plays no part.
  EXPECT_EQ(declareMeVariable(inst, ZOR_DT_VOID, &st), nullptr);
}

TEST_F(Scope, ClosingACompileForgetsItsTablesAndFreesItsTypeIds) {
  zorVarSymbol *perm = addVar(ZOR_SCOPE_PERMANENT, "p");
  // Puts the symbol in the state a compile could leave behind. The symbol itself must survive the
  // close, with this flag cleared and its slot back at -1.
  perm->flags |= ZOR_VAR_USED;
  perm->slot = 7;
  beginCompile();
  addVar(ZOR_SCOPE_MODULE, "m");
  addVar(ZOR_SCOPE_PROCEDURE, "l");
  zorRecordTypeSymbol *local = newTypeSymbol<zorRecordTypeSymbol>(inst, false, "LocalT");
  ASSERT_TRUE(local && scopeTable(inst, ZOR_SCOPE_MODULE, true)->insert(inst, local));
  // Read now because the symbol is gone once the scopes are closed; the id is needed afterwards to
  // show that its class record was released.
  uint16_t id = local->typeId;
  closeCompileScopes(inst);
  zorScopeTables *s = scopeTablesOf(inst, false);
  EXPECT_EQ(s->moduleNames, nullptr);
  EXPECT_EQ(s->moduleTypes, nullptr);
  EXPECT_EQ(s->procedureNames, nullptr);
  EXPECT_EQ(s->labels, nullptr);
  EXPECT_EQ(findName("m", inst, ZOR_LOOKUP_NO_CALLBACKS), nullptr);
  EXPECT_EQ(classRecordOf(inst, id), nullptr);
  EXPECT_EQ(perm->flags & ZOR_VAR_USED, 0);
  EXPECT_EQ(perm->slot, -1);
}

// ---- declarations ------------------------------------------------------------------------------------

TEST_F(Scope, DllDeclarationsCarryTheirLibraryAndEntry) {
  const zorDataType params[2] = {ZOR_DT_LONG | ZOR_DT_BYVALUE, ZOR_DT_STRING};
  zorProcDeclSpec spec;
  spec.convention = 1;
  spec.paramCount = 2;
  spec.paramTypes = params;
  spec.resultType = ZOR_DT_LONG;
  spec.bindingKind = ZOR_BIND_DLL;
  spec.library = "USER32";
  spec.entry = "MessageBoxA";
  zorStatus st = -1;
  zorProcDescriptor *d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(st, 0);
  // 40 bytes of fixed part, 2 parameters of 4 bytes each, "USER32" with its terminator (7) and
  // "MessageBoxA" with its terminator (12): 40 + 8 + 7 + 12 = 67.
  EXPECT_EQ(procDescriptorSize(d), 67u);
  const char *lib, *entry;
  uint16_t ord;
  getProcDescriptorLibrary(d, &lib, &entry, &ord);
  EXPECT_STREQ(lib, "USER32");
  EXPECT_STREQ(entry, "MessageBoxA");
  // An entry given by name has no ordinal, and 0xFFFF says so.
  EXPECT_EQ(ord, 0xFFFF);
  // The first binding byte holds the length of the library name: "USER32" has 6 characters.
  EXPECT_EQ(d->binding[0], 6);
  EXPECT_EQ(d->callNumber, -1);
  EXPECT_EQ(d->params()[0], params[0]);
  EXPECT_EQ(d->params()[1], params[1]);
  // A descriptor that was not attached to a symbol belongs to the caller, so each one built here
  // is freed by the test.
  ZorFreeMem(d);

  spec.entry = nullptr;
  // With no entry name the ordinal is used. The tail then holds just the library name, which makes
  // the size 40 + 8 + 7 = 55.
  spec.ordinal = 12;
  d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  getProcDescriptorLibrary(d, &lib, &entry, &ord);
  EXPECT_STREQ(lib, "USER32");
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(ord, 12);
  EXPECT_EQ(procDescriptorSize(d), 40u + 8 + 7);
  ZorFreeMem(d);

  // Engine exports have the same tail, and it is counted.
  spec.bindingKind = ZOR_BIND_ENGINE;
  spec.entry = "createobject";
  d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(procDescriptorSize(d), 40u + 8 + 7 + 13);
  ZorFreeMem(d);
}

TEST_F(Scope, BindingDataByKind) {
  zorProcDeclSpec spec;
  zorStatus st;
  spec.bindingKind = 0;
  // Stored low byte first: `binding[0]` is 0x34 and `binding[1]` is 0x12, which the shift puts
  // together again.
  spec.number = 0x1234;
  zorProcDescriptor *d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->binding[0] | (d->binding[1] << 8), 0x1234);
  EXPECT_EQ(procDescriptorSize(d), 40u);
  ZorFreeMem(d);
  spec.bindingKind = 2;
  // For this kind the address fills the first four binding bytes, and the two bytes after it are
  // set to 0xFF.
  spec.hostAddress = reinterpret_cast<void *>(0x11223344);
  d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  uint32_t a;
  memcpy(&a, d->binding, 4);
  EXPECT_EQ(a, 0x11223344u);
  EXPECT_EQ(d->binding[4], 0xFF);
  EXPECT_EQ(d->binding[5], 0xFF);
  ZorFreeMem(d);
  // A library name its length byte cannot tell is refused, not truncated.
  std::string longName(300, 'L');
  // One byte can count to 255 at most, so a name of 300 characters must give null and an error
  // status.
  spec.bindingKind = ZOR_BIND_DLL;
  spec.library = longName.c_str();
  EXPECT_EQ(buildProcDescriptor(inst, true, spec, &st), nullptr);
  EXPECT_EQ(st, ZOR_ERR_ILLEGAL_CALL);
}

TEST_F(Scope, PermanentDeclarationsMadeDuringACompileLiveOnTheInstanceHeap) {
  beginCompile();
  zorProcDeclSpec spec;
  zorStatus st;
  // The second argument alone decides the heap: true picks the instance's heap even though a
  // compile is running, so the descriptor can outlive that compile.
  zorProcDescriptor *perm = buildProcDescriptor(inst, true, spec, &st);
  zorProcDescriptor *local = buildProcDescriptor(inst, false, spec, &st);
  ASSERT_TRUE(perm && local);
  zorHeap *h = nullptr;
  ZorQueryHeap(perm, &h);
  EXPECT_EQ(h, inst->heapOwner->heap);
  ZorQueryHeap(local, &h);
  EXPECT_EQ(h, compileHeap->heap);
  ZorFreeMem(perm);
  ZorFreeMem(local);
}

TEST_F(Scope, ObjectParametersOfOutsideProceduresBecomeOutputParametersKeepingTheirFlags) {
  // A class id of 7 in the high word. It must come through the rewrite unchanged, like the flag
  // bits below it.
  const zorDataType cls = 0x00070000;
  const zorDataType params[] = {
      cls | ZOR_DT_OBJECT,                      // plain
      cls | ZOR_DT_OBJECT | 0x8000,             // optional
      cls | ZOR_DT_OBJECT | 0x1000,             // RETVAL
      cls | ZOR_DT_OBJECT | ZOR_DT_ARRAY,       // array
      cls | ZOR_DT_OBJECT | ZOR_DT_BYVALUE,     // by value: unchanged
      ZOR_DT_LONG,
  };
  // Same order as `params`. Only the object kind is exchanged for its output form; by-value
  // objects and non-objects stay as they were.
  const zorDataType expected[] = {
      cls | ZOR_DT_OBJECT_OUT,          cls | ZOR_DT_OBJECT_OUT | 0x8000,
      cls | ZOR_DT_OBJECT_OUT | 0x1000, cls | ZOR_DT_OBJECT_OUT | ZOR_DT_ARRAY,
      params[4],                        ZOR_DT_LONG,
  };
  // Rewriting depends on both values: the builtin and engine bindings are left alone, and so are
  // conventions 12 and 15 with binding 2, while convention 16 is rewritten.
  struct Case {
    uint32_t binding, convention;
    bool rewritten;
  } cases[] = {{2, 1, true}, {ZOR_BIND_DLL, 0, true}, {ZOR_BIND_BUILTIN, 1, false},
               {ZOR_BIND_ENGINE, 1, false}, {2, 12, false}, {2, 15, false}, {2, 16, true}};
  for (const Case &c : cases) {
    zorProcDeclSpec spec;
    spec.bindingKind = c.binding;
    spec.convention = c.convention;
    spec.paramCount = 6;
    spec.paramTypes = params;
    zorStatus st;
    zorProcDescriptor *d = buildProcDescriptor(inst, true, spec, &st);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(d->params()[i], c.rewritten ? expected[i] : params[i])
          << "binding " << c.binding << " convention " << c.convention << " param " << i;
    ZorFreeMem(d);
  }
}

TEST_F(Scope, ClassMethodsGetTheHiddenObjectParameter) {
  const zorDataType params[] = {ZOR_DT_INTEGER};
  zorProcDeclSpec spec;
  spec.bindingKind = 2;
  spec.paramCount = 1;
  spec.paramTypes = params;
  spec.isClassMethod = true;
  spec.classType = 0x00090000 | ZOR_DT_OBJECT;
  spec.resultType = ZOR_DT_APP_DATA;
  zorStatus st;
  zorProcDescriptor *d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  // One parameter was declared, but the hidden object is put in front, so the declared one moves
  // to index 1 and the size becomes 40 + 2 * 4 = 48.
  EXPECT_EQ(d->paramCount, 2);
  EXPECT_EQ(d->params()[0], ZOR_DT_HIDDEN_OBJECT_PARAM);
  EXPECT_EQ(d->params()[1], ZOR_DT_INTEGER);
  EXPECT_EQ(d->flags, ZOR_DECL_HIDDEN_OBJECT);
  EXPECT_EQ(d->classType, spec.classType);
  EXPECT_EQ(procDescriptorSize(d), 48u);
  ZorFreeMem(d);
  // The result type was the same in the first build, where it added no flag. The extra declaration
  // flag appears only once the instance has this setting.
  inst->flags |= ZOR_IFLAG_ADT_DECL_FLAG;
  d = buildProcDescriptor(inst, true, spec, &st);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->flags, ZOR_DECL_HIDDEN_OBJECT | ZOR_DECL_ADT_RESULT);
  ZorFreeMem(d);
}

// ---- builtins ------------------------------------------------------------------------------------------

TEST_F(Scope, EveryBuiltinIsADeclarationOfAPermanentProcedure) {
  zorContext *ctx = static_cast<zorContext *>(inst);
  // Registers only if ABS is missing, so the builtins are not entered twice.
  if (!isBuiltinName(ctx, "ABS")) ASSERT_EQ(registerBuiltins(inst), 0);  // until construction does it
  EXPECT_TRUE(isBuiltinName(ctx, "abs"));
  EXPECT_TRUE(isBuiltinName(ctx, "Date"));
  EXPECT_FALSE(isBuiltinName(ctx, "NoSuchBuiltin"));
  EXPECT_FALSE(isBuiltinName(nullptr, "ABS"));
  for (const zorBuiltin *b = zorBuiltinTable; b->index != ZOR_BUILTIN_TERMINATOR; ++b) {
    // A failed lookup passes null through `dynamic_cast`, so the assertion below covers both a
    // missing name and a symbol of another class.
    auto *p = dynamic_cast<zorProcSymbol *>(findPermanentName(b->name, inst));
    ASSERT_NE(p, nullptr) << b->name;
    EXPECT_EQ(p->storageClass, ZOR_SC_MODULE);
    EXPECT_TRUE(p->flags & 0x0040);
    // Overloads share one symbol, so the table entry is found by walking its declarations until
    // the call number equals the entry's index.
    const zorProcDescriptor *d = p->decls;
    while (d && d->callNumber != (int16_t)b->index) d = d->next;
    ASSERT_NE(d, nullptr) << b->name << " " << b->index;
    EXPECT_EQ(d->convention, ZOR_CONV_BUILTIN);
    EXPECT_EQ(d->bindingKind, ZOR_BIND_BUILTIN);
    EXPECT_EQ(d->invokeKind, ZOR_INVOKE_FUNC);
    EXPECT_EQ(d->flags, 0);
    EXPECT_EQ(d->resultType, b->resultType);
    EXPECT_EQ(d->paramNames, b->paramNames);
    // The first signature element is the parameter count and the types follow it, hence the `1 +
    // i` below. A null signature means no parameters.
    uint32_t count = b->signature ? b->signature[0] : 0;
    ASSERT_EQ(d->paramCount, count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(d->params()[i], b->signature[1 + i]);
  }
  // ABS has five overloads, the newest first.
  auto *abs = dynamic_cast<zorProcSymbol *>(findPermanentName("ABS", inst));
  int n = 0;
  for (const zorProcDescriptor *d = abs->decls; d; d = d->next) ++n;
  EXPECT_EQ(n, 5);
  EXPECT_EQ(abs->decls->callNumber, 4);
  // A compile's reset keeps the builtins' call numbers.
  closeCompileScopes(inst);
  // Contrast with a permanent variable, whose slot the same reset sets back to -1.
  EXPECT_EQ(abs->decls->callNumber, 4);
}

// ---- classes --------------------------------------------------------------------------------------------

TEST_F(Scope, DerivationAndCommonBases) {
  // The tree is Root with children Mid and Other, Mid with children LeafA and LeafB, and Alone
  // unconnected. Of these, Mid alone gets the cast flag.
  zorClassTypeSymbol *root = addClass("Root");
  zorClassTypeSymbol *mid = addClass("Mid", root, ZOR_CLASS_COMMON_BASE_CAST);
  zorClassTypeSymbol *leafA = addClass("LeafA", mid);
  zorClassTypeSymbol *leafB = addClass("LeafB", mid);
  zorClassTypeSymbol *other = addClass("Other", root);
  zorClassTypeSymbol *alone = addClass("Alone");
  uint16_t steps = 99;
  EXPECT_TRUE(isClassDerivedFrom(inst, leafA->datatype, leafA->datatype, &steps));
  // A class counts as derived from itself at distance 0. From LeafA to Root the count is 2: one
  // step to Mid, one more to Root.
  EXPECT_EQ(steps, 0);
  // A zero type passes as derived from any class tried here; the step count is not checked for it.
  EXPECT_TRUE(isClassDerivedFrom(inst, 0, leafA->datatype, &steps));
  EXPECT_TRUE(isClassDerivedFrom(inst, leafA->datatype, root->datatype, &steps));
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(isClassDerivedFrom(inst, root->datatype, leafA->datatype));
  EXPECT_FALSE(isClassDerivedFrom(inst, alone->datatype, root->datatype));

  // When one class is the base of the other, that base is the answer, whichever way round the
  // arguments come. Unrelated classes give 0.
  EXPECT_EQ(commonBase(inst, leafA->datatype, mid->datatype), mid->datatype);
  EXPECT_EQ(commonBase(inst, mid->datatype, leafA->datatype), mid->datatype);
  EXPECT_EQ(commonBase(inst, leafA->datatype, leafB->datatype), mid->datatype);
  EXPECT_EQ(commonBase(inst, leafA->datatype, other->datatype), root->datatype);
  EXPECT_EQ(commonBase(inst, leafA->datatype, alone->datatype), 0u);

  // The permission is read from the common base, not from the two leaves: Mid carries the flag and
  // neither leaf was given it.
  EXPECT_TRUE(canCastViaCommonBase(inst, leafA->datatype, leafB->datatype));
  EXPECT_FALSE(canCastViaCommonBase(inst, leafA->datatype, other->datatype));  // Root lacks 0x0080
  EXPECT_FALSE(canCastViaCommonBase(inst, leafA->datatype, alone->datatype));
}

TEST_F(Scope, ClassFlagQueriesAndNameHashByte) {
  struct Case {
    uint16_t flag;
    bool (*query)(zorInstance *, uint16_t);
  } cases[] = {{ZOR_CLASS_TYPEOF, classSupportsTypeOf},
               {ZOR_CLASS_NEW, classSupportsNew},
               {ZOR_CLASS_REF_KIND, isRefKindClass},
               {ZOR_CLASS_NO_SET, classRefusesSet}};
  zorClassTypeSymbol *plain = addClass("Plain");
  int n = 0;
  for (const Case &c : cases) {
    zorClassTypeSymbol *k = addClass(("Flagged" + std::to_string(n++)).c_str(), nullptr, c.flag);
    EXPECT_TRUE(c.query(inst, k->typeId));
    EXPECT_FALSE(c.query(inst, plain->typeId));
    // Id 0 belongs to no class and must answer false rather than fail.
    EXPECT_FALSE(c.query(inst, 0));
  }
  // A record type is no class.
  zorRecordTypeSymbol *rec = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Rec");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(classOfDataType(inst, rec->datatype), nullptr);
  uint16_t h = hashName("Plain", false);
  // The high byte of the hash stays and the low byte is mixed with both the high byte and the
  // seed. A hash of 0x1234 would give 0x12 ^ 0x34 ^ 0x22 = 0x04, so 0x1204.
  uint8_t low = (uint8_t)((h >> 8) ^ (h & 0xFF) ^ 0x22);
  EXPECT_EQ(classNameHashByte(inst, 0x22, plain->datatype), (uint16_t)((h & 0xFF00) | low));
  EXPECT_EQ(classNameHashByte(inst, 0x22, 0), 0);
  // The record was never inserted into a table, so the test still owns it and deletes it here.
  delete rec;
}

// Serves as a recognisable address; the tests compare it or store it and do not call it
// themselves.
void *ZORCALLBACK hostAddRef(void *) { return nullptr; }

TEST_F(Scope, ReservedMethodsAreFoundUpTheBaseChain) {
  zorClassTypeSymbol *base = addClass("BaseC");
  zorClassTypeSymbol *derived = addClass("DerivedC", base);
  zorMemberSymbol *m = newSymbol<zorMemberSymbol>(inst, true, "_addRef");
  ASSERT_TRUE(m && base->addMember(inst, m));
  zorProcDeclSpec spec;
  spec.bindingKind = 2;
  spec.convention = 16;
  spec.hostAddress = reinterpret_cast<void *>(&hostAddRef);
  zorStatus st;
  // Hands the descriptor to the member symbol, which is why it is not freed here as in the
  // declaration tests.
  m->addDeclaration(buildProcDescriptor(inst, true, spec, &st));
  base->reserved[1] = m;
  // The derived class has nothing in slot 1, so the search moves up to the base and returns that
  // member's declaration. Slot 2 is empty in both classes and gives null.
  EXPECT_EQ(getClassReservedMethod(inst, derived->datatype, 1), m->decls);
  EXPECT_EQ(getClassReservedMethod(inst, derived->datatype, 2), nullptr);
  EXPECT_EQ(getClassReservedMethod(inst, derived->datatype, 8), nullptr);
  EXPECT_EQ(getClassReservedMethod(inst, ZOR_DT_LONG, 1), nullptr);
  EXPECT_EQ(resolveClassMethod(inst, derived->datatype, 1, nullptr),
            reinterpret_cast<void *>(&hostAddRef));
  EXPECT_EQ(resolveClassMethod(inst, derived->datatype, 0, nullptr), nullptr);
}

TEST_F(Scope, ClassReferencesReachTheBase) {
  zorClassTypeSymbol *base = addClass("RB");
  zorClassTypeSymbol *derived = addClass("RD", base);
  addClassRefById(inst, derived->datatype);
  // Trace of derived/base counts: the first add gives 1/1, the second 2/1, the first release 1/1
  // and the second 0/0.
  EXPECT_EQ(derived->refCount, 1);
  EXPECT_EQ(base->refCount, 1);
  addClassRefById(inst, derived->datatype);
  EXPECT_EQ(derived->refCount, 2);
  EXPECT_EQ(base->refCount, 1);  // only the first reference reaches the base
  // A stored method address must last while a reference remains. The release from 2 to 1 keeps it,
  // and the one from 1 to 0 clears it.
  derived->reservedAddress[3] = reinterpret_cast<void *>(&hostAddRef);
  releaseClassRefById(inst, derived->datatype);
  EXPECT_NE(derived->reservedAddress[3], nullptr);
  releaseClassRefById(inst, derived->datatype);
  EXPECT_EQ(derived->refCount, 0);
  EXPECT_EQ(base->refCount, 0);
  EXPECT_EQ(derived->reservedAddress[3], nullptr);
  releaseClassRefById(inst, derived->datatype);  // never below zero
  EXPECT_EQ(derived->refCount, 0);
}

}  // namespace
