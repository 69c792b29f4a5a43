// Name chains and their resolution: links, deep copies, overload matching,
// binding of first names and members against variables, records and classes,
// the implicit default member, late binding, record-field folding and the
// TRUE/FALSE constants.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "compile_testing.h"
#include "actions.h"
#include "datatype.h"
#include "decl.h"
#include "errors.h"
#include "instance.h"
#include "names.h"
#include "names_deps.h"
#include "parser.h"
#include "procdecl.h"
#include "scope.h"
#include "symbols.h"
#include "tokens.h"

namespace {

// Fixture that puts symbols straight into the scope tables, so a test needs no source text to
// compile. addVar, addClass, addMember, addRecord and addField lay out the declarations, nameExpr
// and oneArg build the chain a parsed name would give, and the test hands that expression to
// resolveName or a grammar action. Results are read back from the expression, from the links of
// its chain and from gReportLog. A chain that a call has not taken over stays with the test, which
// frees it.
class Names : public ParserTest {
protected:
  Names() : ParserTest(true) {}

  // With types set, the table for class, record and dialog types is returned. Variables and
  // constants go into the other table of the same scope level, so a helper has to pick the right
  // one for its symbol.
  zorSymbolTable *table(zorScopeLevel level, bool types = false) {
    return scopeTable(inst, level, types);
  }
  // The defaults give an ordinary module variable. Storage class and scope level are separate
  // arguments and nothing here checks one against the other, so a local needs both ZOR_SC_LOCAL
  // and ZOR_SCOPE_PROCEDURE.
  zorVarSymbol *addVar(const char *name, zorDataType dt, uint16_t sc = ZOR_SC_MODULE,
                       zorScopeLevel level = ZOR_SCOPE_MODULE, uint16_t kind = ZOR_SYM_VAR) {
    auto *v = newSymbol<zorVarSymbol>(inst, false, name);
    v->datatype = dt;
    v->storageClass = sc;
    v->kind = kind;
    v->slot = 3;  // has storage already
    // EXPECT is used in these helpers because a gtest ASSERT returns without a value and would not
    // compile in a function that returns a pointer.
    EXPECT_TRUE(table(level)->insert(inst, v));
    return v;
  }
  zorClassTypeSymbol *addClass(const char *name, uint16_t flags) {
    auto *c = newTypeSymbol<zorClassTypeSymbol>(inst, true, name);
    // The flags are added to those newTypeSymbol has set instead of replacing them.
    c->classFlags |= flags;
    EXPECT_TRUE(table(ZOR_SCOPE_PERMANENT, true)->insert(inst, c));
    return c;
  }
  // A member with one declaration of the invoke kind and result type.
  zorMemberSymbol *addMember(zorClassTypeSymbol *c, const char *name, uint32_t invoke,
                             zorDataType result, uint16_t declFlags = 0) {
    // A member that already exists is reused and gets one more declaration. Three calls with
    // "Value" thus give one member with a get, a put and a putref. A null or empty name means the
    // default member of the class.
    zorMemberSymbol *m = name && *name ? static_cast<zorMemberSymbol *>(c->findLocalMember(name))
                                       : c->defaultMember;
    if (!m) {
      m = newSymbol<zorMemberSymbol>(inst, true, name && *name ? name : nullptr);
      EXPECT_TRUE(c->addMember(inst, m));
      // An unnamed member is read back from the class, so the declaration below goes to the symbol
      // the class really holds as its default.
      if (!name || !*name) m = c->defaultMember;
    }
    zorProcDeclSpec spec;
    spec.invokeKind = invoke;
    spec.resultType = result;
    spec.flags = declFlags;
    spec.isClassMethod = true;
    spec.classType = c->datatype;
    zorStatus st = 0;
    zorProcDescriptor *d = buildProcDescriptor(inst, true, spec, &st);
    EXPECT_NE(d, nullptr);
    m->addDeclaration(d);
    return m;
  }
  zorRecordTypeSymbol *addRecord(const char *name) {
    auto *r = newTypeSymbol<zorRecordTypeSymbol>(inst, false, name);
    EXPECT_TRUE(table(ZOR_SCOPE_MODULE, true)->insert(inst, r));
    return r;
  }
  // The offset is taken as given and no layout is worked out, so a test can place a field
  // anywhere, such as a Double at offset 6.
  void addField(zorRecordTypeSymbol *r, const char *name, zorDataType dt, uint16_t offset) {
    auto *f = newSymbol<zorFieldSymbol>(inst, false, name);
    f->datatype = dt;
    f->offset = offset;
    EXPECT_TRUE(r->addMember(inst, f));
  }

  // An expression holding the chain written as names separated by dots.
  zorExpr nameExpr(std::initializer_list<const char *> links, uint16_t flags = 0) {
    zorExpr e{};
    e.flags = ZOR_EXPR_UNRESOLVED | flags;
    // The third argument 0 asks for no type, so the link agrees with whatever type the name turns
    // out to have. The first append starts from a null chain and its result becomes the head.
    for (const char *n : links) e.nameChain = appendNameChain(e.nameChain, newNameNode(*P, n, 0));
    return e;
  }
  // An argument list of one Integer constant.
  zorArgList *oneArg(int16_t v) {
    // The datatype of the expression and the vt of its value describe the same number and have to
    // agree: 5 becomes an Integer constant holding a VT_I2 of 5.
    auto *a = static_cast<zorArgument *>(P->alloc(sizeof(zorArgument)));
    a->expr.flags = ZOR_EXPR_CONSTANT;
    a->expr.datatype = ZOR_DT_INTEGER;
    a->expr.constValue.vt = ZOR_VT_I2;
    a->expr.constValue.iVal = v;
    auto *l = static_cast<zorArgList *>(P->alloc(sizeof(zorArgList)));
    l->arg = a;
    return l;
  }
  // Sets only the expression part of the grammar value. Text and number keep what they had, so a
  // named argument can set them afterwards.
  static void setIntegerValue(zorGrammarValue &v, int16_t value) {
    v.expr.flags = ZOR_EXPR_CONSTANT;
    v.expr.datatype = ZOR_DT_INTEGER;
    v.expr.constValue.vt = ZOR_VT_I2;
    v.expr.constValue.iVal = value;
  }
  std::vector<int> numbers() const {
    std::vector<int> n;
    for (const Report &r : gReportLog) n.push_back(r.number);
    return n;
  }

};

// ---- links and chains ---------------------------------------------------------

TEST_F(Names, NewLinkCarriesTheNameCutToFortyAndRequestedTypeSeven) {
  // Fifty letters are ten more than a link holds. The extra ones are dropped without an error and
  // the name stays terminated, so strlen gives 40.
  std::string longName(50, 'a');
  zorNameNode *n = newNameNode(*P, longName.c_str());
  EXPECT_EQ(strlen(n->name), 40u);
  // Leaving out the type argument gives 7, not 0. Code that wants a link with no type request must
  // pass 0 itself, as nameExpr does.
  EXPECT_EQ(n->requestedType, 7u);
  EXPECT_EQ(n->args, nullptr);
  EXPECT_EQ(n->next, nullptr);
  EXPECT_EQ(n->linkFlags, 0);
  zorNameNode *s = newNameNode(*P, "x", ZOR_DT_LONG);
  EXPECT_EQ(s->requestedType, ZOR_DT_LONG);
  freeNameChain(*P, n);
  freeNameChain(*P, s);
}

TEST_F(Names, CopyOfAChainIsDeep) {
  zorExpr e = nameExpr({"a", "b"});
  e.nameChain->args = oneArg(5);
  e.nameChain->args->arg->code.length = 3;
  // The saved code is three bytes without a terminator, so the copy has to go by length, and the
  // check below uses memcmp instead of a string compare.
  e.nameChain->args->arg->code.block = P->alloc(3);
  memcpy(e.nameChain->args->arg->code.block, "xyz", 3);
  zorNameNode *c = copyNameChain(*P, e.nameChain);
  // The original is freed before the copy is looked at. A name, argument or code block still
  // shared between the two would then be read after its release.
  freeNameChain(*P, e.nameChain);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "a");
  ASSERT_NE(c->next, nullptr);
  EXPECT_STREQ(c->next->name, "b");
  ASSERT_NE(c->args, nullptr);
  EXPECT_EQ(c->args->arg->expr.constValue.iVal, 5);
  ASSERT_EQ(c->args->arg->code.length, 3);
  EXPECT_EQ(memcmp(c->args->arg->code.block, "xyz", 3), 0);
  EXPECT_EQ(nameChainLength(c), 2);
  freeNameChain(*P, c);
}

TEST_F(Names, WithDesignatorAppendsTheWrittenLinksToACopy) {
  zorExpr with = nameExpr({"obj", "inner"});
  zorExpr out{};
  // The new link has no other owner: it becomes the third link of out, behind the copies of "obj"
  // and "inner", and is released with that chain.
  buildWithDesignator(*P, out, with, newNameNode(*P, "leaf", 0));
  ASSERT_EQ(nameChainLength(out.nameChain), 3);
  EXPECT_NE(out.nameChain, with.nameChain);
  EXPECT_STREQ(out.nameChain->next->next->name, "leaf");
  EXPECT_EQ(nameChainLength(with.nameChain), 2);  // the WITH designator is untouched
  EXPECT_TRUE(out.flags & ZOR_EXPR_UNRESOLVED);
  freeNameChain(*P, out.nameChain);
  freeNameChain(*P, with.nameChain);
}

TEST_F(Names, FailingAPathReportsOnlyCodesNotYetReported) {
  zorExpr e = nameExpr({"a"});
  zorPathElement *path = allocMemberPath(*P, 1);
  // The call takes over both the path and the chain. It leaves nameChain null and the unresolved
  // flag cleared, so nothing is freed here, and it returns the "already reported" code so that
  // callers further up stay silent.
  EXPECT_EQ(failMemberPath(*P, e, path, ZOR_ERR_ELEMENT_NOT_DEFINED), ZOR_ERR_ERROR_ALREADY_REPORTED);
  EXPECT_EQ(e.nameChain, nullptr);
  EXPECT_FALSE(e.flags & ZOR_EXPR_UNRESOLVED);
  e = nameExpr({"b"});
  // Passing in the "already reported" code adds no second entry, which is why the log still holds
  // one report after two failures.
  EXPECT_EQ(failNameChain(*P, e, ZOR_ERR_ERROR_ALREADY_REPORTED), ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].number, ZOR_ERR_ELEMENT_NOT_DEFINED);
  EXPECT_EQ(gReportLog[0].text, "Element not defined");
}

TEST_F(Names, ArgumentListsRunFromTheLastArgumentWritten) {
  zorExpr one{};
  one.flags = ZOR_EXPR_CONSTANT;
  one.datatype = ZOR_DT_INTEGER;
  zorSavedCode none{};
  // f(, x := 1): the missing first argument is written first.
  zorArgList *list = prependArgument(*P, nullptr, newMissingArgument(*P));
  // Each call puts the new argument at the head. After the missing argument and then x, list->arg
  // is x and list->next->arg is the missing one, the reverse of the written order.
  list = prependArgument(*P, list, newArgument(*P, "x", ZOR_ARGF_NAMED, none, one));
  EXPECT_EQ(argumentCount(list), 2);
  EXPECT_STREQ(list->arg->name, "x");
  const zorArgument *missing = list->next->arg;
  EXPECT_EQ(missing->expr.datatype, ZOR_DT_MISSING);
  EXPECT_EQ(missing->expr.constValue.vt, ZOR_VT_ERROR);
  // lVal is signed, so it is cast before the compare with a constant whose top bit is set.
  EXPECT_EQ((uint32_t)missing->expr.constValue.lVal, 0x80020004u);
  zorArgList *empty = emptyArgumentList(*P);
  EXPECT_EQ(argumentCount(empty), 0);
  // A null list counts as zero arguments too, so callers may ask for the count of a link written
  // without parentheses.
  EXPECT_EQ(argumentCount(nullptr), 0);
  // x.a(1)(2): the further parentheses are a link of their own.
  zorNameNode *a = newNameNode(*P, "a", 0);
  // A link made only for arguments has an empty name, the same mark that a default member link
  // carries.
  a->next = newArgumentLink(*P, empty);
  EXPECT_STREQ(a->next->name, "");
  EXPECT_EQ(a->next->args, empty);
  freeNameChain(*P, a);
  // This list was never hung on a link, so it needs its own release, unlike the empty list that
  // belongs to the chain above.
  freeArgumentList(*P, list);
}

// ---- overload matching ----------------------------------------------------------

TEST_F(Names, MatchOverloadComparesVisibleParametersByKind) {
  auto make = [&](uint32_t invoke, std::initializer_list<zorDataType> params, uint16_t flags = 0) {
    // The vector lives only until the lambda returns, so the descriptor must hold its own copy of
    // the parameter types. For protoNone the vector is empty and paramCount is 0.
    std::vector<zorDataType> p(params);
    zorProcDeclSpec spec;
    spec.invokeKind = invoke;
    spec.paramCount = (uint16_t)p.size();
    spec.paramTypes = p.data();
    spec.flags = flags;
    zorStatus st = 0;
    return buildProcDescriptor(inst, true, spec, &st);
  };
  // list: put(Integer, value Long) -> get(Long) -> get(Integer, hidden context)
  zorProcDescriptor *getIC = make(ZOR_INVOKE_PROPGET, {ZOR_DT_INTEGER, ZOR_DT_CONTEXT});
  zorProcDescriptor *getL = make(ZOR_INVOKE_PROPGET, {ZOR_DT_LONG});
  // The bit 0x0800 makes the Long a hidden parameter, so only the Integer counts as visible. That
  // is why put can match protoI, which has a single parameter.
  zorProcDescriptor *put = make(ZOR_INVOKE_PROPPUT, {ZOR_DT_INTEGER, ZOR_DT_LONG | 0x0800});
  // The order makes the search work for its result: for an Integer prototype it has to pass over
  // put and getL before it reaches getIC.
  put->next = getL;
  getL->next = getIC;
  zorProcDescriptor *protoI = make(ZOR_INVOKE_FUNC, {ZOR_DT_INTEGER | ZOR_DT_BYVALUE});
  zorProcDescriptor *protoL = make(ZOR_INVOKE_FUNC, {ZOR_DT_LONG});
  zorProcDescriptor *protoI2 = make(ZOR_INVOKE_FUNC, {ZOR_DT_INTEGER}, 0x0002);
  zorProcDescriptor *protoNone = make(ZOR_INVOKE_FUNC, {});

  // put stands first and has the same visible Integer parameter, so it is the kind argument 3 that
  // keeps it from being picked here.
  EXPECT_EQ(matchOverload(put, protoI, 3, 0), getIC);   // hidden context skipped, by-value masked
  EXPECT_EQ(matchOverload(put, protoL, 3, 0), getL);
  EXPECT_EQ(matchOverload(put, protoI2, 3, 0), nullptr);  // flag 0x0002 must agree
  EXPECT_EQ(matchOverload(put, protoNone, 3, 0), nullptr);  // count differs
  // For a property put the last argument is compared with the type of the value parameter. Long
  // agrees with put and finds it, while String in the next line finds nothing although the visible
  // parameters still match.
  EXPECT_EQ(matchOverload(put, protoI, ZOR_INVOKE_PROPPUT, ZOR_DT_LONG), put);
  EXPECT_EQ(matchOverload(put, protoI, ZOR_INVOKE_PROPPUT, ZOR_DT_STRING), nullptr);
  EXPECT_EQ(matchOverload(put, protoI, ZOR_INVOKE_PROPPUTREF, 0), nullptr);
  for (zorProcDescriptor *d : {put, getL, getIC, protoI, protoL, protoI2, protoNone}) d->next = nullptr;
  // matchOverload hands back pointers into the list and no copies, so the descriptors are freed
  // once here and nowhere else.
  for (zorProcDescriptor *d : {put, getL, getIC, protoI, protoL, protoI2, protoNone}) ZorFreeMem(d);
}

TEST_F(Names, HiddenParameterKindsAndFlags) {
  struct Case { zorDataType dt; bool hidden; };
  // The pairs show which bits matter. 1 stays hidden when 0x0100 is added, 0x80 is visible alone
  // but hidden with 0x0800, and adding 0x4000 to it changes nothing.
  const Case cases[] = {{1, true},      {0x0101, true},  {9, true},     {10, true},
                        {0x010B, true}, {0x80, false},   {0x0880, true}, {0x1081, true},
                        {7, false},     {0x4080, false}};
  // std::hex makes a failing case print its type in the base most of the table is written in.
  for (const Case &c : cases) EXPECT_EQ(isHiddenParameter(c.dt), c.hidden) << std::hex << c.dt;
}

// ---- first names ------------------------------------------------------------------

TEST_F(Names, VariablesGetTheirLockAreaAndClass) {
  addVar("g", ZOR_DT_DOUBLE, ZOR_SC_GLOBAL, ZOR_SCOPE_PERMANENT);
  addVar("m", ZOR_DT_STRING, ZOR_SC_MODULE);
  addVar("l", ZOR_DT_VARIANT, ZOR_SC_LOCAL, ZOR_SCOPE_PROCEDURE);
  addVar("i", ZOR_DT_INTEGER, ZOR_SC_MODULE);
  struct Case { const char *name; bool shared; int area, lockClass; zorDataType dt; };
  // The area follows the storage class: 0xFF for a global, 0xFE for a module variable, 0 for a
  // local, which is also not shared. The lock class follows the type instead: 2 for Double and
  // Variant, 1 for String, 0 for Integer, and the local Variant has it as well.
  const Case cases[] = {{"g", true, 0xFF, 2, ZOR_DT_DOUBLE},
                        {"M", true, 0xFE, 1, ZOR_DT_STRING},  // names are case-insensitive
                        {"l", false, 0, 2, ZOR_DT_VARIANT},
                        {"i", true, 0xFE, 0, ZOR_DT_INTEGER}};
  for (const Case &c : cases) {
    zorExpr e = nameExpr({c.name});
    EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0) << c.name;
    EXPECT_EQ((e.flags & ZOR_EXPR_SHARED) != 0, c.shared) << c.name;
    EXPECT_EQ(e.lockArea, c.area) << c.name;
    EXPECT_EQ(e.lockClass, c.lockClass) << c.name;
    EXPECT_EQ(e.datatype, c.dt) << c.name;
    freeNameChain(*P, e.nameChain);
  }
  EXPECT_TRUE(gReportLog.empty());
}

TEST_F(Names, AnAssignedSharedValueOfLockClassTwoLocksAtClassOne) {
  addVar("d", ZOR_DT_DOUBLE, ZOR_SC_MODULE);
  zorExpr e = nameExpr({"d"});
  // The mode makes the difference: a shared Double resolved for reading has lock class 2, as "g"
  // shows in the test before, but as an assignment target it comes down to 1.
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_ASSIGN, ZOR_DT_DOUBLE), 0);
  EXPECT_EQ(e.lockClass, 1);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, ASuffixThatDisagreesReportsATypeConflictAndKeepsTheDeclaredType) {
  addVar("n", ZOR_DT_LONG);
  zorExpr e{};
  e.flags = ZOR_EXPR_UNRESOLVED;
  e.nameChain = newNameNode(*P, "n", ZOR_DT_INTEGER);
  // The conflict is reported but is no failure. resolveName returns 0 with the declared Long as
  // the type, and the request on the link is reset to 0.
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(e.datatype, ZOR_DT_LONG);
  EXPECT_EQ(e.nameChain->requestedType, 0u);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].number, ZOR_ERR_VARIABLE_TYPE_CONFLICT);
  EXPECT_EQ(gReportLog[0].text, "Variable 'n' type conflict");
  freeNameChain(*P, e.nameChain);

  // A String request accepts a fixed-length String.
  gReportLog.clear();
  addVar("fs", zorMakeDataType(ZOR_DT_FIXSTRING, 10));
  // e is used a second time, so it has to be marked unresolved again, and its pointer to the freed
  // chain is replaced in the next line.
  e.flags = ZOR_EXPR_UNRESOLVED;
  e.nameChain = newNameNode(*P, "fs", ZOR_DT_STRING);
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_TRUE(gReportLog.empty());
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, UnknownNamesAreReportedOnlyInDeclareMode) {
  // A plain unknown name without mode 1: left to the caller, nothing reported.
  zorExpr e = nameExpr({"nowhere"});
  // The caller gets the plain error code here, not the "already reported" one, and so can still
  // try something else or report the name itself.
  EXPECT_EQ(resolveName(*P, e, 0, 0), ZOR_ERR_VARIABLE_UNDEFINED);
  EXPECT_TRUE(gReportLog.empty());
  freeNameChain(*P, e.nameChain);
  // A dotted unknown name in mode 1 is reported.
  e = nameExpr({"nowhere", "field"});
  // A name followed by a member is not declared implicitly, even in declare mode, whereas a plain
  // name is, as the next test shows.
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Variable 'nowhere' undefined");
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, APlainUnknownNameIsDeclaredImplicitlyWithItsSuffixType) {
  zorExpr e{};
  e.flags = ZOR_EXPR_UNRESOLVED;
  // The suffix type is the only type information there is, so the new variable becomes a Long.
  e.nameChain = newNameNode(*P, "total", ZOR_DT_LONG);
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  zorSymbol *v = findName("total", inst, ZOR_LOOKUP_NO_CALLBACKS);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, ZOR_SYM_VAR);
  EXPECT_EQ(v->datatype, ZOR_DT_LONG);
  // The link points at the very symbol that was put in the table, so a later use of the name meets
  // the same variable.
  EXPECT_EQ(e.nameChain->entry, v);
  EXPECT_EQ(e.datatype, ZOR_DT_LONG);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, AnApplicationDialogTypeStandsForItsHiddenVariable) {
  auto *dlg = newTypeSymbol<zorDialogTypeSymbol>(inst, true, "Options", ZOR_DT_APP_DIALOG);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(table(ZOR_SCOPE_PERMANENT, true)->insert(inst, dlg));
  auto *f = newSymbol<zorDialogFieldSymbol>(inst, true, "Level");
  f->datatype = ZOR_DT_INTEGER;
  f->offset = 2;
  ASSERT_TRUE(dlg->addMember(inst, f));
  // The first round has to create the hidden variable and the second has to find it again. Both
  // must end at the same symbol.
  for (int round = 0; round < 2; ++round) {
    zorExpr e = nameExpr({"options", "level"});
    ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
    // The link is renamed to the hidden variable: an underscore and the name as written,
    // "options". The lookup below finds it as "_Options" because case does not count.
    EXPECT_STREQ(e.nameChain->name, "_options");
    auto *v = dynamic_cast<zorVarSymbol *>(e.nameChain->entry);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->datatype, dlg->datatype);
    EXPECT_TRUE(v->flags & ZOR_VAR_HIDDEN);
    EXPECT_EQ(v, findName("_Options", inst, ZOR_LOOKUP_NO_CALLBACKS));  // declared once
    EXPECT_EQ(e.datatype, ZOR_DT_INTEGER);
    freeNameChain(*P, e.nameChain);
  }
}

TEST_F(Names, FunctionResultRule) {
  zorRecordTypeSymbol *rec = addRecord("T");
  addField(rec, "x", ZOR_DT_INTEGER, 0);
  zorVarSymbol *result = addVar("F", ZOR_DT_INTEGER, ZOR_SC_LOCAL, ZOR_SCOPE_PROCEDURE,
                                ZOR_SYM_FUNC_RESULT);
  // The bare name as an assignment target is the result variable.
  zorExpr e = nameExpr({"f"});
  // The bare name as a target reaches the result variable in the procedure scope. The link is
  // written "f" and the variable is "F", so the match ignores case here too.
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_ASSIGN | ZOR_RESOLVE_DECLARE, ZOR_DT_INTEGER), 0);
  EXPECT_EQ(e.nameChain->entry, result);
  freeNameChain(*P, e.nameChain);
  // F.x = 1 skips the procedure: with nothing else named F it is undefined.
  e = nameExpr({"f", "x"});
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_ASSIGN | ZOR_RESOLVE_DECLARE, ZOR_DT_INTEGER),
            ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Variable 'f' undefined");
  freeNameChain(*P, e.nameChain);
  // Reading F finds what the module has under that name (the procedure
  // itself in a real compile; here a module variable stands in for it).
  zorVarSymbol *moduleF = addVar("F", ZOR_DT_LONG);
  e = nameExpr({"f"});
  // The result variable is still there in the nearer procedure scope, so a read has to pass over
  // it to reach the module variable. Adding moduleF any earlier would have given the f.x case
  // above something to find.
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(e.nameChain->entry, moduleF);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, MeOutsideAClassIsAnInvalidObjectReference) {
  zorVarSymbol *me = addVar("me", ZOR_DT_VOID);
  // The variable exists and is found, so the error is not an undefined name. It comes from the
  // flag together with a type that has no class.
  me->flags |= ZOR_VAR_IS_ME;
  zorExpr e = nameExpr({"me"});
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Invalid object reference");
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, ArgumentsAndFurtherLinksOnPlainValues) {
  addVar("n", ZOR_DT_INTEGER);
  addVar("arr", ZOR_DT_INTEGER | ZOR_DT_ARRAY);
  // An Integer written with arguments: -2422, once per statement.
  zorExpr e = nameExpr({"n"});
  e.nameChain->args = oneArg(1);
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
  // The same chain is resolved twice on purpose. Both calls fail, but the second finds the error
  // already reported for this statement and leaves the log at one entry.
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Unknown array or function 'n'");
  freeNameChain(*P, e.nameChain);
  // An array element is the element type.
  e = nameExpr({"arr"});
  e.nameChain->args = oneArg(2);
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  // With arguments the array bit is gone from the result, which leaves the plain Integer of one
  // element.
  EXPECT_EQ(e.datatype, ZOR_DT_INTEGER);
  freeNameChain(*P, e.nameChain);
  // A whole array with further links.
  P->clearReported();
  // Two separate records are cleared: clearReported makes the parser forget what it has reported
  // for the statement, and this empties the log the test reads.
  gReportLog.clear();
  e = nameExpr({"arr", "x"});
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Element not defined");
  freeNameChain(*P, e.nameChain);
}

// ---- records ------------------------------------------------------------------------

TEST_F(Names, NestedRecordFieldsFoldIntoOneOffsetOnTheVariable) {
  zorRecordTypeSymbol *inner = addRecord("Inner");
  addField(inner, "b", ZOR_DT_DOUBLE, 6);
  zorRecordTypeSymbol *outer = addRecord("Outer");
  addField(outer, "pad", ZOR_DT_LONG, 0);
  addField(outer, "a", inner->datatype, 4);
  zorVarSymbol *r = addVar("r", outer->datatype);
  // The offsets add up along the chain: a lies at 4 in Outer and b at 6 in Inner, so r.a.b lies at
  // 10 from the start of r.
  zorExpr e = nameExpr({"r", "a", "b"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(e.datatype, ZOR_DT_DOUBLE);
  EXPECT_EQ(e.lockClass, 2);  // recomputed from the field for a shared record
  // The path needs one element for each link, so it is sized by the length of the resolved chain,
  // which may be longer than what was written.
  zorPathElement *path = allocMemberPath(*P, nameChainLength(e.nameChain));
  zorDataType dt = 0;
  // The result is the index of the last element, not a count: three links give 2.
  int last = buildMemberPath(*P, e.nameChain, path, &dt, nullptr);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(dt, ZOR_DT_DOUBLE);
  // ownType is the record type of the element itself, while ownerType is the record in which a
  // field was found. Inner is thus the ownerType of b.
  EXPECT_EQ(path[0].ownType, outer);
  EXPECT_EQ(path[2].ownerType, inner);
  // Folding goes on as long as a field sits directly in the storage before it. Both fields go into
  // element 0, so the last index drops from 2 to 0.
  last = foldFieldOffsets(*P, path, last);
  ASSERT_EQ(last, 0);
  EXPECT_EQ(path[0].link->entry, r);
  EXPECT_EQ(path[0].offset, 10);
  // Element 0 still names r but now describes b: the type of the last field replaces the record
  // type.
  EXPECT_EQ(path[0].datatype, ZOR_DT_DOUBLE);
  EXPECT_EQ(path[0].flags & (ZOR_PE_LAST | ZOR_PE_ADDRESS), ZOR_PE_LAST | ZOR_PE_ADDRESS);
  // This ends the use of both the path and the chain, which is why no freeNameChain follows.
  EXPECT_EQ(endMemberPath(*P, e, path, 0), 0);
  EXPECT_TRUE(gReportLog.empty());
}

TEST_F(Names, FieldsOfAnArrayElementStayOnTheirElement) {
  zorRecordTypeSymbol *t = addRecord("T");
  addField(t, "v", ZOR_DT_INTEGER, 8);
  addVar("rs", t->datatype | ZOR_DT_ARRAY);
  zorExpr e = nameExpr({"rs", "v"});
  e.nameChain->args = oneArg(1);
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  zorPathElement *path = allocMemberPath(*P, 2);
  zorDataType dt = 0;
  // The place of rs(1) depends on its subscript, so the offset of v cannot be added to the
  // variable. The path keeps two elements and v keeps its own offset 8.
  int last = foldFieldOffsets(*P, path, buildMemberPath(*P, e.nameChain, path, &dt, nullptr));
  ASSERT_EQ(last, 1);
  EXPECT_TRUE(path[0].flags & ZOR_PE_SUBSCRIPTS);
  EXPECT_EQ(path[1].offset, 8);
  EXPECT_TRUE(path[1].flags & ZOR_PE_LAST);
  endMemberPath(*P, e, path, 0);
}

TEST_F(Names, RecordErrors) {
  zorRecordTypeSymbol *t = addRecord("T");
  addField(t, "v", ZOR_DT_INTEGER, 0);
  addVar("r", t->datatype);
  addVar("n", ZOR_DT_INTEGER);
  struct Case { std::initializer_list<const char *> links; const char *text; };
  // The name in the message differs by case: an unknown field is named itself, but for a value
  // that is no record the variable before the dot is named.
  const Case cases[] = {{{"r", "zz"}, "'zz' is not a field in the record type"},
                        {{"n", "v"}, "'n' is not a record type"}};
  for (const Case &c : cases) {
    gReportLog.clear();
    zorExpr e = nameExpr(c.links);
    EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
    ASSERT_EQ(gReportLog.size(), 1u);
    EXPECT_EQ(gReportLog[0].text, c.text);
    freeNameChain(*P, e.nameChain);
  }
}

// ---- objects ---------------------------------------------------------------------------

TEST_F(Names, AnObjectNameStandsForItsDefaultMember) {
  zorClassTypeSymbol *c = addClass("Widget", 0);
  addMember(c, "", ZOR_INVOKE_PROPGET, ZOR_DT_LONG);
  addVar("w", c->datatype);
  zorExpr e = nameExpr({"w"});
  // One written link becomes two. The added one has an empty name and stands for the default
  // member, whose Long result becomes the type of the whole expression.
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  ASSERT_EQ(nameChainLength(e.nameChain), 2);
  EXPECT_STREQ(e.nameChain->next->name, "");
  EXPECT_TRUE(e.nameChain->linkFlags & ZOR_LINK_OBJECT_MORE);
  EXPECT_EQ(e.datatype, ZOR_DT_LONG);
  freeNameChain(*P, e.nameChain);
  // SET, TYPEOF and IS want the object itself.
  e = nameExpr({"w"}, ZOR_EXPR_OBJECT_SELF);
  // The same name with ZOR_EXPR_OBJECT_SELF set gets no extra link and keeps the class as its
  // type.
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(nameChainLength(e.nameChain), 1);
  EXPECT_EQ(e.datatype, c->datatype);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, AClassWithoutImplicitDefaultKeepsTheObject) {
  // The class does have a default member, just like Widget in the test above. Only the flag keeps
  // resolveName from adding the link.
  zorClassTypeSymbol *c = addClass("Plain", ZOR_CLASS_NO_DEFAULT);
  addMember(c, "", ZOR_INVOKE_PROPGET, ZOR_DT_LONG);
  addVar("p", c->datatype);
  zorExpr e = nameExpr({"p"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(nameChainLength(e.nameChain), 1);
  EXPECT_EQ(e.datatype, c->datatype);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, ArgumentsOnAnObjectGoToItsDefaultMember) {
  zorClassTypeSymbol *c = addClass("Coll", 0);
  addMember(c, "", ZOR_INVOKE_PROPGET, ZOR_DT_STRING);
  addVar("items", c->datatype);
  zorExpr e = nameExpr({"items"});
  e.nameChain->args = oneArg(4);
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  ASSERT_EQ(nameChainLength(e.nameChain), 2);
  // The list moves and is not copied: items(4) becomes the object followed by its default member
  // with (4). Left on both links, it would be released twice with the chain.
  EXPECT_EQ(e.nameChain->args, nullptr);
  ASSERT_NE(e.nameChain->next->args, nullptr);
  EXPECT_EQ(e.nameChain->next->args->arg->expr.constValue.iVal, 4);
  EXPECT_EQ(e.datatype, ZOR_DT_STRING);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, MembersBindThroughTheBaseChainAndReportObsoleteOnes) {
  zorClassTypeSymbol *base = addClass("Base", 0);
  // The flag 0x0001 on the declaration is what makes the member obsolete in this test.
  addMember(base, "Size", ZOR_INVOKE_PROPGET, ZOR_DT_INTEGER, 0x0001);
  zorClassTypeSymbol *derived = addClass("Derived", 0);
  derived->base = base;
  addVar("d", derived->datatype);
  zorExpr e = nameExpr({"d", "size"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(e.datatype, ZOR_DT_INTEGER);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].kind, ZOR_COMPILE_WARNING);
  // The member is named as written in the chain, and the class is that of the variable, Derived,
  // though the member was found in Base. It is only a warning, so resolveName still returned 0.
  EXPECT_EQ(gReportLog[0].text, "Member size is obsolete for class 'Derived'");
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, UnknownMembersAreBoundLateOnDynamicClassesOnly) {
  zorClassTypeSymbol *dyn = addClass("Dyn", ZOR_CLASS_LATE_BOUND);
  zorClassTypeSymbol *fixed = addClass("Fixed", 0);
  addVar("o", dyn->datatype);
  addVar("f", fixed->datatype);
  // Neither "anything" nor "deeper" is declared. The class is late bound, so the chain still
  // resolves, and its type is Variant because nothing is known about the result.
  zorExpr e = nameExpr({"o", "anything", "deeper"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  EXPECT_EQ(e.datatype, ZOR_DT_VARIANT);
  EXPECT_TRUE(e.flags & ZOR_EXPR_LATE_BOUND);
  EXPECT_TRUE(e.nameChain->next->linkFlags & ZOR_LINK_LATE);
  zorPathElement *path = allocMemberPath(*P, 3);
  zorDataType dt = 0;
  // Element 0 is o and element 1 the late link. "deeper" gets no element, so the path ends at
  // index 1 although the chain has three links.
  EXPECT_EQ(buildMemberPath(*P, e.nameChain, path, &dt, nullptr), 1);  // stops at the late link
  EXPECT_EQ(dt, ZOR_DT_VARIANT);
  EXPECT_TRUE(path[1].flags & ZOR_PE_OBJECT_MEMBER);
  endMemberPath(*P, e, path, 0);

  // The wording of the error follows the expression's context bits.
  struct Case { uint16_t flags; const char *text; };
  // The failure is the same in all three cases, an unknown member of Fixed. The first context bit
  // replaces the wording, and adding the second changes "these datatypes" to "this datatype".
  const Case cases[] = {{0, "anything is not a member of the class 'Fixed'"},
                        {ZOR_EXPR_MSG_CONTEXT1, "Operation not supported for these datatypes"},
                        {ZOR_EXPR_MSG_CONTEXT1 | ZOR_EXPR_MSG_CONTEXT2,
                         "Operation not supported for this datatype"}};
  for (const Case &c : cases) {
    gReportLog.clear();
    // Without this, an error reported in an earlier round could be held back as already reported
    // and the log would stay empty.
    P->clearReported();
    e = nameExpr({"f", "anything"}, c.flags);
    EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
    ASSERT_EQ(gReportLog.size(), 1u);
    EXPECT_EQ(gReportLog[0].text, c.text);
    freeNameChain(*P, e.nameChain);
  }
  // An object of a class with no default member, used as a value.
  gReportLog.clear();
  P->clearReported();
  e = nameExpr({"f"});
  EXPECT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), ZOR_ERR_ERROR_ALREADY_REPORTED);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Class 'Fixed' does not have a suitable default member");
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, AssignmentPicksThePutAndSetThePutref) {
  zorClassTypeSymbol *c = addClass("Box", 0);
  addMember(c, "Value", ZOR_INVOKE_PROPGET, ZOR_DT_INTEGER);
  addMember(c, "Value", ZOR_INVOKE_PROPPUT, ZOR_DT_VOID);
  addMember(c, "Value", ZOR_INVOKE_PROPPUTREF, ZOR_DT_VOID);
  addVar("b", c->datatype);
  struct Case { uint16_t mode, flags; uint32_t invoke; };
  // All three cases name the same member, and mode and flags together choose the declaration:
  // reading takes the get, assigning the put, and assigning with ZOR_EXPR_OBJECT_REF the putref.
  const Case cases[] = {{ZOR_RESOLVE_DECLARE, 0, ZOR_INVOKE_PROPGET},
                        {ZOR_RESOLVE_ASSIGN, 0, ZOR_INVOKE_PROPPUT},
                        {ZOR_RESOLVE_ASSIGN, ZOR_EXPR_OBJECT_REF, ZOR_INVOKE_PROPPUTREF}};
  for (const Case &k : cases) {
    zorExpr e = nameExpr({"b", "value"}, k.flags);
    ASSERT_EQ(resolveName(*P, e, k.mode, ZOR_DT_INTEGER), 0);
    ASSERT_NE(e.nameChain->next->decl, nullptr);
    EXPECT_EQ(e.nameChain->next->decl->invokeKind, k.invoke);
    freeNameChain(*P, e.nameChain);
  }
}

TEST_F(Names, AClassModuleReachesItsOwnMembersThroughMe) {
  zorClassTypeSymbol *c = addClass("Self", 0);
  addMember(c, "Count", ZOR_INVOKE_PROPGET, ZOR_DT_LONG);
  zorVarSymbol *me = addVar("me", c->datatype);
  me->flags |= ZOR_VAR_IS_ME;
  // The lookup needs the class being compiled as well as the variable flagged as me: the class
  // supplies the member and the variable supplies the object link put in front of it.
  P->classType = c->datatype;
  zorExpr e = nameExpr({"count"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  ASSERT_EQ(nameChainLength(e.nameChain), 2);
  // "count" has become me.count, so the head of the chain is now a link that nobody wrote.
  EXPECT_STREQ(e.nameChain->name, "me");
  EXPECT_EQ(e.nameChain->entry, me);
  EXPECT_EQ(e.datatype, ZOR_DT_LONG);
  freeNameChain(*P, e.nameChain);
  // A local of the same name wins.
  zorVarSymbol *local = addVar("count", ZOR_DT_INTEGER, ZOR_SC_LOCAL, ZOR_SCOPE_PROCEDURE);
  e = nameExpr({"count"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  // The nearer procedure scope is searched before the members of the class, so the link holds the
  // local and not me.
  EXPECT_EQ(e.nameChain->entry, local);
  freeNameChain(*P, e.nameChain);
}

TEST_F(Names, TheHostsDefaultObjectAnswersUnknownNames) {
  zorClassTypeSymbol *c = addClass("App", 0);
  addMember(c, "Caption", ZOR_INVOKE_PROPGET, ZOR_DT_STRING);
  zorVarSymbol *app = addVar("theApp", c->datatype, ZOR_SC_GLOBAL, ZOR_SCOPE_PERMANENT);
  zorScopeTables *t = scopeTablesOf(inst);
  // The two fields belong together: the class is where the unknown name is looked up, the variable
  // is the object that becomes the first link.
  t->defaultVariable = app;
  t->defaultClass = c;
  zorExpr e = nameExpr({"caption"});
  ASSERT_EQ(resolveName(*P, e, ZOR_RESOLVE_DECLARE, 0), 0);
  ASSERT_EQ(nameChainLength(e.nameChain), 2);
  // The added link carries the declared spelling of the variable, and "caption" follows as the
  // second link.
  EXPECT_STREQ(e.nameChain->name, "theApp");
  EXPECT_EQ(e.datatype, ZOR_DT_STRING);
  freeNameChain(*P, e.nameChain);
  // Both pointers are taken out again so that the scope tables do not go on referring to symbols
  // of this test.
  t->defaultVariable = nullptr;
  t->defaultClass = nullptr;
}

TEST_F(Names, LinkYieldsObject) {
  zorClassTypeSymbol *c = addClass("K", 0);
  zorMemberSymbol *m = addMember(c, "Child", ZOR_INVOKE_PROPGET, c->datatype);
  zorVarSymbol *v = addVar("k", c->datatype);
  zorVarSymbol *bare = addVar("nothingClass", ZOR_DT_OBJECT);  // no class id
  // The link lives on the stack and is cleared, so each check sets only the fields it needs and
  // nothing is freed afterwards.
  zorNameNode link{};
  link.entry = v;
  EXPECT_TRUE(linkYieldsObject(&link));
  link.entry = bare;
  EXPECT_FALSE(linkYieldsObject(&link));
  link.entry = m;
  link.decl = m->decls;
  EXPECT_TRUE(linkYieldsObject(&link));
  // For a member the answer comes from the result type of the bound declaration. Without one it is
  // false, even though the only declaration of Child returns an object.
  link.decl = nullptr;
  EXPECT_FALSE(linkYieldsObject(&link));
}

// ---- constants ----------------------------------------------------------------------

TEST_F(Names, TrueAndFalseNeedNoDeclaration) {
  struct Case { const char *name; int16_t value; };
  // True is -1, an Integer with all bits set, and False is 0. The spellings vary because case does
  // not count.
  const Case cases[] = {{"True", -1}, {"FALSE", 0}, {"true", -1}};
  for (const Case &c : cases) {
    zorExpr e = nameExpr({c.name});
    ASSERT_TRUE(foldConstantName(*P, e)) << c.name;
    EXPECT_EQ(e.flags, ZOR_EXPR_CONSTANT);
    EXPECT_EQ(e.datatype, ZOR_DT_INTEGER);
    EXPECT_EQ(e.constValue.vt, ZOR_VT_I2);
    EXPECT_EQ(e.constValue.iVal, c.value);
    // Folding takes the chain away and leaves a plain constant, so this loop has nothing to free.
    EXPECT_EQ(e.nameChain, nullptr);
  }
  // Nothing in this test declared TRUE. After the folding it can be found at module level as a
  // constant symbol.
  zorSymbol *t = findModuleName("TRUE", inst);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, ZOR_SYM_CONST);
  // Not a constant: the expression stays a name.
  addVar("v", ZOR_DT_INTEGER);
  zorExpr e = nameExpr({"v"});
  // On failure the expression is left as it was, with its flag and its chain, so the chain is
  // still the test's to free.
  EXPECT_FALSE(foldConstantName(*P, e));
  EXPECT_TRUE(e.flags & ZOR_EXPR_UNRESOLVED);
  freeNameChain(*P, e.nameChain);
}

// ---- grammar actions ------------------------------------------------------------------

TEST_F(Names, ActionsBuildAChainWithArgumentsAndMembers) {
  // a(1, , y := 2)!b
  zorGrammarValue id{}, args{}, v1{}, v2{}, missing{}, member{};
  id.text = "a";
  id.type = ZOR_DT_INTEGER;
  zorGrammarValue r = id;
  // Result and source are separate values here. Further down the same value is passed for both,
  // which the actions have to allow.
  zorAction::newNameNode(*P, r, id);
  ASSERT_TRUE(r.expr.flags & ZOR_EXPR_UNRESOLVED);
  EXPECT_EQ(r.expr.nameChain->requestedType, ZOR_DT_INTEGER);

  setIntegerValue(v1, 1);
  zorAction::makeArgument(*P, v1, v1, 0);
  zorAction::makeMissingArgument(*P, missing);
  setIntegerValue(v2, 2);
  // The number marks the argument as named, and the text then holds its name y.
  v2.number = ZOR_ARG_NAMED;
  v2.text = "y";
  zorAction::makeArgument(*P, v2, v2, ZOR_TOK_BYVAL);
  zorAction::appendArguments(*P, args, v1, missing);
  // args is both the list so far and the result. The first call has put 1 and the missing argument
  // in it, and this one adds y.
  zorAction::appendArguments(*P, args, args, v2);
  args.number = 1;

  member.text = "b";
  zorAction::newNameNode(*P, member, member);
  zorAction::markMemberLink(*P, member, '!');
  zorAction::linkDesignator(*P, r, &args, &member);

  zorNameNode *a = r.expr.nameChain;
  ASSERT_EQ(nameChainLength(a), 2);
  ASSERT_EQ(argumentCount(a->args), 3);
  const zorArgument *last = a->args->arg;  // the last written comes first
  EXPECT_STREQ(last->name, "y");
  // The list runs backwards: y first, then the missing argument, then 1.
  EXPECT_EQ(last->flags, ZOR_ARGF_BYVAL);
  EXPECT_EQ(a->args->next->arg->expr.datatype, ZOR_DT_MISSING);
  EXPECT_EQ(a->args->next->next->arg->expr.constValue.iVal, 1);
  EXPECT_TRUE(a->next->linkFlags & ZOR_LINK_MEMBER_MARK);
  // The mark belongs to the link after the "!" and must not spread to the link before it.
  EXPECT_EQ(a->linkFlags & ZOR_LINK_MEMBER_MARK, 0);
  freeNameChain(*P, a);
}

TEST_F(Names, LeadingDotsReferToTheInnermostWithObject) {
  zorGrammarValue outer{}, inner{}, dot{};
  outer.text = "outerObj";
  zorAction::newNameNode(*P, outer, outer);
  inner.text = "innerObj";
  zorAction::newNameNode(*P, inner, inner);
  // Outside WITH a leading dot is a WITH syntax error.
  dot.text = "x";
  zorAction::newNameNode(*P, dot, dot);
  // With no block open the action reports the error and leaves the chain of dot in place, so it is
  // freed below.
  zorAction::copyWithDesignator(*P, dot);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "WITH syntax error");
  freeNameChain(*P, dot.expr.nameChain);

  zorAction::beginWithBlock(*P, outer);
  zorAction::beginWithBlock(*P, inner);
  freeNameChain(*P, inner.expr.nameChain);  // the block keeps its own copy
  // The chain made earlier is gone, so a new link is built from the text "x", which the value
  // still holds.
  zorAction::newNameNode(*P, dot, dot);
  zorAction::copyWithDesignator(*P, dot);
  ASSERT_EQ(nameChainLength(dot.expr.nameChain), 2);
  EXPECT_STREQ(dot.expr.nameChain->name, "innerObj");
  EXPECT_STREQ(dot.expr.nameChain->next->name, "x");
  freeNameChain(*P, dot.expr.nameChain);
  // Only the inner block is closed. The blocks work as a stack, so the next leading dot refers to
  // outerObj again.
  zorAction::endWithBlock(*P);
  zorAction::newNameNode(*P, dot, dot);
  zorAction::copyWithDesignator(*P, dot);
  EXPECT_STREQ(dot.expr.nameChain->name, "outerObj");
  freeNameChain(*P, dot.expr.nameChain);
  // The open outer block does not lose anything by this, since it works on its own copy of the
  // chain.
  freeNameChain(*P, outer.expr.nameChain);
  // The outer block is still open: the compile's clean-up frees it.
  ASSERT_NE(P->areaCleanup[ZOR_AREA_NAMES], nullptr);
  // Opening a block has registered this function for the names area. It must release what is still
  // open and set the area back to null.
  P->areaCleanup[ZOR_AREA_NAMES](*P);
  EXPECT_EQ(P->area[ZOR_AREA_NAMES], nullptr);
}

TEST_F(Names, AWholeArrayIsNoValue) {
  addVar("arr", ZOR_DT_LONG | ZOR_DT_ARRAY);
  zorGrammarValue v{};
  v.text = "arr";
  for (int i = 0; i < 2; ++i) {
    // A new chain is needed in each round, because the call after it turns the value into a
    // constant.
    zorAction::newNameNode(*P, v, v);
    zorAction::compileValueExpression(*P, v);
    // After the error the value becomes an Integer constant 0, so whatever uses the expression
    // next has a valid operand to work with.
    EXPECT_EQ(v.expr.flags, ZOR_EXPR_CONSTANT);
    EXPECT_EQ(v.expr.datatype, ZOR_DT_INTEGER);
    EXPECT_EQ(v.expr.constValue.iVal, 0);
  }
  ASSERT_EQ(gReportLog.size(), 1u);  // once per statement
  EXPECT_EQ(gReportLog[0].text, "Invalid use of array variable in expression");
}

TEST_F(Names, ConstantContextsFoldNamedConstants) {
  auto *c = newSymbol<zorConstSymbol>(inst, false, "Limit");
  c->datatype = ZOR_DT_LONG;
  c->value.vt = ZOR_VT_I4;
  // 70000 does not fit an Integer, which ends at 32767. A fold that narrowed the value would
  // therefore show in the checks.
  c->value.lVal = 70000;
  ASSERT_TRUE(table(ZOR_SCOPE_MODULE)->insert(inst, c));
  addVar("v", ZOR_DT_LONG);
  zorGrammarValue id{}, r{};
  id.text = "limit";
  zorAction::foldConstantName(*P, r, id);
  EXPECT_EQ(r.expr.flags, ZOR_EXPR_CONSTANT);
  EXPECT_EQ(r.expr.datatype, ZOR_DT_LONG);
  EXPECT_EQ(r.expr.constValue.lVal, 70000);
  EXPECT_TRUE(gReportLog.empty());
  id.text = "v";
  // v is found but it is a variable, so the action reports it by the name that was written.
  zorAction::foldConstantName(*P, r, id);
  ASSERT_EQ(gReportLog.size(), 1u);
  EXPECT_EQ(gReportLog[0].text, "Value for 'v' is not constant");
  // An operand naming a constant folds too.
  zorGrammarValue op{};
  op.text = "LIMIT";
  zorAction::newNameNode(*P, op, op);
  // An operand is not required to be constant, yet a name that stands for one is replaced by its
  // value here as well.
  zorAction::compileOperand(*P, op);
  EXPECT_EQ(op.expr.flags, ZOR_EXPR_CONSTANT);
  EXPECT_EQ(op.expr.constValue.lVal, 70000);
}

}  // namespace
