// Declarations: constants, variables and arrays, REDIM, implicit variables,
// procedure headers and their checks, function results and frame positions,
// the end of a procedure and of a module, and record types.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "compile_testing.h"
#include "datatype.h"
#include "decl.h"
#include "errors.h"
#include "frame.h"
#include "instance.h"
#include "parser.h"
#include "prochdr.h"
#include "records.h"
#include "scope.h"
#include "symbols.h"

namespace {

// Reports of hand-offs whose areas are not built yet: the grammar's
// "error -> [routine]" and "Parsing error: routine is not built yet".
bool isPending(const Report &r) {
  // Searching backwards from position 0 can match only at the start of the text, so this is a
  // prefix test.
  return (r.number == -2281 && r.text.rfind("error -> [", 0) == 0) ||
         (r.number == ZOR_ERR_PARSING_ERROR && r.text.find("not built yet") != std::string::npos);
}

// The tests call the declaration routines directly, without script text, and then compare what was
// reported with what was entered in the symbol tables. The reports gather in a global log, so each
// check clears it for the next step.
class Decl : public ParserTest {
protected:
  Decl() : ParserTest(true) {}

  // The reports, without those of hand-offs whose areas are not built yet.
  std::vector<Report> reports() const {
    std::vector<Report> out;
    for (const Report &r : gReportLog)
      if (!isPending(r)) out.push_back(r);
    return out;
  }
  std::vector<int> numbers() const {
    std::vector<int> out;
    for (const Report &r : reports()) out.push_back(r.number);
    return out;
  }
  // Requires exactly one report, so an extra follow-up error fails as well. Clearing the log is
  // not enough afterwards: the parser also remembers that the line had an error and holds back
  // some later reports until clearReported is called.
  void expectOnly(int number, const char *text) {
    auto r = reports();
    ASSERT_EQ(r.size(), 1u) << (r.empty() ? "" : r[0].text);
    EXPECT_EQ(r[0].number, number);
    EXPECT_EQ(r[0].text, text);
    gReportLog.clear();
    P->clearReported();
  }
  void expectNone() {
    auto r = reports();
    // The message reads the first element of a vector that may be empty. That works because gtest
    // evaluates the streamed part only when the check has failed, which means there is an element.
    EXPECT_TRUE(r.empty()) << r[0].number << " " << r[0].text;
    gReportLog.clear();
  }

  // Bounds are added in the order written. With no bounds the result is the list of a dynamic
  // array. The casts reflect that bounds are 16-bit values.
  zorDimList *dims(std::initializer_list<std::pair<int, int>> bounds) {
    zorDimList *d = dynamicDimensions(*P);
    for (auto &b : bounds) d = addDimension(*P, d, (int16_t)b.first, (int16_t)b.second);
    return d;
  }
  zorExpr intConst(int16_t v) {
    zorExpr e = {};
    e.datatype = ZOR_DT_INTEGER;
    e.flags = ZOR_EXPR_CONSTANT;
    e.constValue.vt = ZOR_VT_I2;
    e.constValue.iVal = v;
    return e;
  }
  // A SUB or FUNCTION definition header with the given parameter words.
  zorProcSymbol *defineHeader(const char *name, bool isFunction,
                              std::initializer_list<std::pair<const char *, uint32_t>> params,
                              zorDataType asType = 0) {
    // The order matters. The symbol must exist before its header can be attached, and the result
    // is placed last because its frame position lies below those of the parameters.
    zorProcSymbol *p = defineProcedureSymbol(*P, name, isFunction, 0, false);
    declareResultVariable(*P);
    declareProcedureHeader(*P, p, ZOR_HDR_NO_LIBRARY, paramList(params), false, asType);
    placeFunctionResult(*P);
    return p;
  }
  zorParamNode *paramList(std::initializer_list<std::pair<const char *, uint32_t>> params) {
    zorParamNode *list = nullptr, *last = nullptr;
    for (auto &p : params) {
      // The test packs type and flags into one word, and this line takes them apart. For an
      // Integer passed by value, 0x180 gives the type 0x80 and the flag 0x100.
      zorParamNode *n = makeParameterNode(*P, p.first, p.second & ~0x8100u, p.second & 0x8100u);
      // Nodes are appended at the tail so that the list keeps the order of the call, on which the
      // parameter numbers depend.
      if (last)
        last->next = n;
      else
        list = n;
      last = n;
    }
    return list;
  }

};

// ---- variables and arrays ---------------------------------------------------------

TEST_F(Decl, SuffixAndAsTypeConflictMakesVariant) {
  zorVarSymbol *v = declareVariable(*P, "x", ZOR_DT_STRING, ZOR_DT_LONG, nullptr, false);
  ASSERT_NE(v, nullptr);
  // The variable is created despite the conflict, and as a Variant, not as either of the two
  // stated types.
  EXPECT_EQ(v->datatype, ZOR_DT_VARIANT);
  expectOnly(ZOR_ERR_VARIABLE_TYPE_CONFLICT, "Variable 'x' type conflict");
}

TEST_F(Decl, UntypedVariableTakesDefaultAndStorageClass) {
  // The storage class is not an argument. It is taken from the declaration state, which has to be
  // set before the call.
  declState(*P).storageClass = ZOR_DECL_GLOBAL;
  zorVarSymbol *v = declareVariable(*P, "g", 0, 0, nullptr, false);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->datatype, ZOR_DT_VARIANT);
  EXPECT_EQ(v->storageClass, ZOR_DECL_GLOBAL);
  // A slot of -1 means that no storage has been assigned yet.
  EXPECT_EQ(v->slot, -1);  // storage on first use
  EXPECT_EQ(findModuleName("g", inst), v);
  expectNone();
}

TEST_F(Decl, KeepOptionsGiveStorageAtOnce) {
  P->compiling = 1;
  P->optionBytes[ZOR_OPT_VARIABLES] = ZOR_KEEP_SOURCE;  // "-ZS"
  // The keep option stays the same in both halves of the test, and just the include flag changes,
  // so the difference in the slots comes from that flag alone.
  P->inInclude = 1;
  zorVarSymbol *inc = declareVariable(*P, "inc", ZOR_DT_INTEGER, 0, nullptr, false);
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(inc->slot, -1);  // read from an include file: storage on first use only
  P->inInclude = 0;
  zorVarSymbol *src = declareVariable(*P, "src", ZOR_DT_INTEGER, 0, nullptr, false);
  ASSERT_NE(src, nullptr);
  EXPECT_NE(src->slot, -1);  // kept from the script's own source: storage at once
  P->compiling = 0;
}

// The limit is on the number of elements, not on bytes. 255 * 256 = 65280 Integers pass although
// they need 130560 bytes. Bounds from -32768 to 32765 give 65534 elements and pass, while one more
// element is refused.
TEST_F(Decl, ArrayShapesAndLimits) {
  struct Case {
    std::initializer_list<std::pair<int, int>> bounds;
    int error;
    const char *text;
  } cases[] = {
      {{{1, 255}, {1, 256}}, 0, ""},
      {{{1, 300}, {1, 300}}, ZOR_ERR_ARRAY_TOO_LARGE, "Size of array (a0) is too large"},
      {{{-32768, 32765}}, 0, ""},
      {{{-32768, 32766}}, ZOR_ERR_ARRAY_TOO_LARGE, "Size of array (a0) is too large"},
  };
  int i = 0;
  for (auto &c : cases) {
    char name[8];
    wsprintfA(name, "a%d", i++);
    zorVarSymbol *v = declareVariable(*P, name, ZOR_DT_INTEGER, 0, dims(c.bounds), false);
    // An array that is too large is still declared, with its bounds recorded, so the checks below
    // apply to failing cases too.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->datatype, ZOR_DT_INTEGER | ZOR_DT_ARRAY);
    auto *a = static_cast<zorArrayDescr *>(v->arrayDescr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dimensions, c.bounds.size());
    EXPECT_EQ(a->elementSize, 2);
    // Bounds are stored in pairs, the lower one first.
    EXPECT_EQ(a->bounds()[0], c.bounds.begin()->first);
    EXPECT_EQ(a->bounds()[1], c.bounds.begin()->second);
    if (c.error) {
      auto r = reports();
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].number, c.error);
      // Only the first 14 characters, "Size of array ", are compared, because the name behind them
      // changes with each case.
      EXPECT_EQ(std::string(r[0].text).substr(0, 14), std::string(c.text).substr(0, 14));
    } else {
      EXPECT_TRUE(reports().empty());
    }
    gReportLog.clear();
  }
  EXPECT_TRUE(arrayDeclared(*P));
}

// A dynamic array has no dimensions until REDIM, but its element size is already known. Both array
// flags lie outside the kind mask, so the kind is still Double.
TEST_F(Decl, DynamicArrayCarriesBothArrayFlags) {
  zorVarSymbol *v = declareVariable(*P, "d", ZOR_DT_DOUBLE, 0, dynamicDimensions(*P), false);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->datatype, ZOR_DT_DOUBLE | ZOR_DT_ARRAY | ZOR_DT_DYNARRAY);
  EXPECT_EQ(zorDtKind(v->datatype), ZOR_DT_DOUBLE);
  auto *a = static_cast<zorArrayDescr *>(v->arrayDescr);
  EXPECT_EQ(a->dimensions, 0);
  EXPECT_EQ(a->elementSize, 8);
}

TEST_F(Decl, BoundsOutOfOrderAndTooManyDimensions) {
  // A null list is accepted and starts a new one. Bounds in the wrong order are reported but not
  // exchanged.
  zorDimList *d = addDimension(*P, nullptr, 5, 1);
  expectOnly(ZOR_ERR_LOWER_ABOVE_UPPER, "Lower bound greater than upper bound");
  EXPECT_EQ(d->first->lower, 5);  // kept as written
  zorDimList *many = dynamicDimensions(*P);
  // This is one more than the limit of 60. The error is not raised while the list grows but when
  // the variable is declared, and the descriptor then keeps the first count that is allowed.
  for (int i = 0; i < 61; ++i) many = addDimension(*P, many, 0, 0);
  zorVarSymbol *v = declareVariable(*P, "m", ZOR_DT_INTEGER, 0, many, false);
  ASSERT_NE(v, nullptr);
  expectOnly(ZOR_ERR_TOO_MANY_DIMENSIONS, "Too many dimensions specified for array 'm'");
  EXPECT_EQ(static_cast<zorArrayDescr *>(v->arrayDescr)->dimensions, 60);
}

TEST_F(Decl, RedefinitionInSameScopeAndAfterUse) {
  ASSERT_NE(declareVariable(*P, "x", ZOR_DT_INTEGER, 0, nullptr, false), nullptr);
  // Names are compared without regard to case, so "X" clashes with "x". The message shows the name
  // as written in the second declaration.
  EXPECT_EQ(declareVariable(*P, "X", ZOR_DT_LONG, 0, nullptr, false), nullptr);
  expectOnly(ZOR_ERR_VARIABLE_REDEFINITION, "Variable 'X' redefinition");

  // A module variable used in a procedure cannot be declared there; in the
  // next procedure it can.
  zorProcSymbol *s1 = defineHeader("s1", false, {});
  ASSERT_NE(s1, nullptr);
  // Setting the flag by hand stands for a use of the module variable inside s1. A local of the
  // same name declared after that use would give one name two meanings within the procedure.
  static_cast<zorVarSymbol *>(findModuleName("x", inst))->flags |= ZOR_VAR_USED;
  EXPECT_EQ(declareVariable(*P, "x", ZOR_DT_INTEGER, 0, nullptr, false), nullptr);
  expectOnly(ZOR_ERR_VARIABLE_REDEFINITION, "Variable 'x' redefinition");
  endProcedure(*P);
  gReportLog.clear();
  ASSERT_NE(defineHeader("s2", false, {}), nullptr);
  // The use in s1 must not count here. If the mark still had effect once s2 is open, this local
  // could not be declared.
  zorVarSymbol *local = declareVariable(*P, "x", ZOR_DT_INTEGER, 0, nullptr, false);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->storageClass, ZOR_DECL_LOCAL);
  expectNone();
}

TEST_F(Decl, HiddenNamesSkipTheTest) {
  // A variable named "_" is marked hidden, and a second one in the same scope is accepted without
  // a redefinition error.
  ASSERT_NE(declareVariable(*P, "_", ZOR_DT_STRING, 0, nullptr, false), nullptr);
  zorVarSymbol *v = declareVariable(*P, "_", ZOR_DT_STRING, 0, nullptr, false);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->flags & ZOR_VAR_HIDDEN);
  expectNone();
}

TEST_F(Decl, TypedVariablesRefuseArraysOfDialogsAndCheckDialogForm) {
  auto *rec = beginTypeDefinition(*P, "rec", false, ZOR_LOOKUP_NO_CALLBACKS);
  declareTypeMember(*P, rec, "a", ZOR_DT_INTEGER, false, -1);
  endTypeDefinition(*P, rec, false, -1);
  // The suffix says Integer while the type is a record. Unlike a conflict between two basic types,
  // which gives a Variant, the record type is kept here.
  zorVarSymbol *v = declareVariableOfType(*P, "r", ZOR_DT_INTEGER, rec->datatype, false, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->datatype, rec->datatype);
  expectOnly(ZOR_ERR_VARIABLE_TYPE_CONFLICT, "Variable 'r' type conflict");

  // The dialog form does not fall back to an ordinary record variable: no symbol is returned.
  EXPECT_EQ(declareVariableOfType(*P, "dlg", 0, rec->datatype, true, nullptr), nullptr);
  expectOnly(ZOR_ERR_NOT_A_DIALOG, "'rec' is not a dialog box");

  auto *dt = newTypeSymbol<zorDialogTypeSymbol>(inst, false, "ud", ZOR_DT_USER_DIALOG);
  ASSERT_TRUE(scopeTable(inst, ZOR_SCOPE_MODULE, true)->insert(inst, dt));
  // The bounds are refused, but a plain variable of the dialog type is still declared, without the
  // array flag.
  zorVarSymbol *d = declareVariableOfType(*P, "dv", 0, dt->datatype, true, dims({{0, 3}}));
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->datatype & ZOR_DT_ARRAY);
  expectOnly(ZOR_ERR_ARRAY_NOT_SUPPORTED,
             "Invalid definition of 'dv', arrays not supported for this type");
}

TEST_F(Decl, ImplicitDeclarationUnderExplicitAndWarningLevel) {
  zorVarSymbol *v = declareImplicitVariable(*P, "q", ZOR_DT_LONG);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->datatype, ZOR_DT_LONG);
  expectNone();

  P->warningLevel = 1;
  // At warning level 1 the missing DIM gives a warning, and the variable is created as usual.
  ASSERT_NE(declareImplicitVariable(*P, "w", 0), nullptr);
  auto r = gReportLog;
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, ZOR_COMPILE_WARNING);
  EXPECT_EQ(r[0].text, "No DIM statement for variable 'w'");
  gReportLog.clear();

  // The warning level is still 1 at this point, yet exactly one report is expected: the error
  // takes the place of the warning.
  declState(*P).optionExplicit = 1;
  ASSERT_NE(declareImplicitVariable(*P, "e", 0), nullptr);  // declared all the same
  expectOnly(ZOR_ERR_VARIABLE_UNDEFINED, "Variable 'e' undefined");
  EXPECT_NE(findModuleName("e", inst), nullptr);
}

// ---- REDIM ----------------------------------------------------------------------------

TEST_F(Decl, RedimDimensionRules) {
  ASSERT_NE(declareVariable(*P, "x", ZOR_DT_INTEGER, 0, dynamicDimensions(*P), false), nullptr);
  // Nine dimensions are too many for an array that was already declared without bounds, although a
  // name that is new to REDIM may have up to 60, as shown below with y.
  compileRedim(*P, "x", 0, 9, 0, false, false);
  expectOnly(ZOR_ERR_TOO_MANY_DIMENSIONS, "Too many dimensions specified for array 'x'");
  compileRedim(*P, "x", 0, 2, 0, false, false);
  expectOnly(ZOR_ERR_WRONG_SUBSCRIPT_COUNT, "Incorrect number of subscripts for array 'x'");

  // A new name may take up to 60 dimensions; a second REDIM must keep them.
  EXPECT_EQ(compileRedim(*P, "y", 0, 60, ZOR_DT_LONG, true, false), 0);
  expectNone();
  zorVarSymbol *y = static_cast<zorVarSymbol *>(findModuleName("y", inst));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->datatype, ZOR_DT_LONG | ZOR_DT_ARRAY | ZOR_DT_DYNARRAY);
  EXPECT_EQ(static_cast<zorArrayDescr *>(y->arrayDescr)->dimensions, 60);
  // The count of 60 was fixed by the first REDIM, so 3 is a mismatch.
  compileRedim(*P, "y", 0, 3, 0, false, false);
  expectOnly(ZOR_ERR_WRONG_SUBSCRIPT_COUNT, "Incorrect number of subscripts for array 'y'");

  // An array declared with bounds is not dynamic, even if REDIM asks for the same number of
  // dimensions.
  ASSERT_NE(declareVariable(*P, "f", ZOR_DT_INTEGER, 0, dims({{0, 4}}), false), nullptr);
  compileRedim(*P, "f", 0, 1, 0, false, false);
  expectOnly(ZOR_ERR_ARRAY_NOT_DYNAMIC, "Array 'f' is not dynamic");
  ASSERT_NE(declareVariable(*P, "s", ZOR_DT_INTEGER, 0, nullptr, false), nullptr);
  compileRedim(*P, "s", 0, 1, 0, false, false);
  expectOnly(ZOR_ERR_NOT_AN_ARRAY, "Variable (s) is not an array");
  ASSERT_NE(declareVariable(*P, "t", ZOR_DT_INTEGER, 0, dynamicDimensions(*P), false), nullptr);
  // The type may be repeated in REDIM but not altered: t holds Integers, and String is refused.
  compileRedim(*P, "t", 0, 1, ZOR_DT_STRING, false, false);
  expectOnly(ZOR_ERR_ARRAY_TYPE_CHANGE, "Type of array 't' cannot be changed");
  // Giving both a suffix and an AS type is a conflict in itself, even when both say Integer.
  compileRedim(*P, "t", ZOR_DT_INTEGER, 1, ZOR_DT_INTEGER, false, false);
  expectOnly(ZOR_ERR_VARIABLE_TYPE_CONFLICT, "Variable 't' type conflict");
}

TEST_F(Decl, RedimEmitsThroughTheCodeGenerator) {
  ASSERT_NE(declareVariable(*P, "x", ZOR_DT_INTEGER, 0, dynamicDimensions(*P), false), nullptr);
  EXPECT_EQ(compileRedim(*P, "x", 0, 1, 0, false, false), 0);
  // The statement itself is compiled by the code generator (run_redim_test).
  bool pending = false;
  // The raw log is searched here, because reports() would filter out the very entries this test
  // looks for.
  for (auto &r : gReportLog) pending |= isPending(r);
  EXPECT_FALSE(pending);
}

// ---- constants ---------------------------------------------------------------------------

TEST_F(Decl, ConstantsTakeTheirValueAndConvert) {
  zorExpr e = intConst(7);
  // Without a stated type the constant takes the type of its expression.
  zorConstSymbol *c = declareConst(*P, "k", ZOR_DECL_MODULE, 0, e);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->datatype, ZOR_DT_INTEGER);
  EXPECT_EQ(c->value.vt, ZOR_VT_I2);
  EXPECT_EQ(c->value.iVal, 7);
  EXPECT_EQ(c->kind, ZOR_SYM_CONST);

  zorExpr l = intConst(9);
  // With a stated type the value is converted when it is stored: the Integer 9 becomes the Double
  // 9.0.
  zorConstSymbol *k2 = declareConst(*P, "k2", ZOR_DECL_MODULE, ZOR_DT_DOUBLE, l);
  ASSERT_NE(k2, nullptr);
  EXPECT_EQ(k2->datatype, ZOR_DT_DOUBLE);
  EXPECT_EQ(k2->value.dblVal, 9.0);
  expectNone();

  zorExpr code = {};
  code.datatype = ZOR_DT_INTEGER;
  // The expression is marked as code and not as a constant, so its value is not known at compile
  // time and no symbol is made.
  code.flags = ZOR_EXPR_CODE;
  EXPECT_EQ(declareConst(*P, "k3", ZOR_DECL_MODULE, 0, code), nullptr);
  expectOnly(ZOR_ERR_NOT_CONSTANT, "Value for 'k3' is not constant");

  zorExpr again = intConst(1);
  EXPECT_EQ(declareConst(*P, "k", ZOR_DECL_MODULE, 0, again), nullptr);
  expectOnly(ZOR_ERR_VARIABLE_REDEFINITION, "Variable 'k' redefinition");
}

// A constant selector needs no variable of its own. It is kept as a constant symbol without a
// name, so it cannot clash with a name in the script.
TEST_F(Decl, ConstantSelectValueIsAnUnnamedConstant) {
  zorExpr e = intConst(3);
  zorVarSymbol *v = storeSelectValue(*P, e);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, ZOR_SYM_CONST);
  EXPECT_EQ(v->name, nullptr);
  expectNone();
}

// ---- procedure headers ----------------------------------------------------------------------

TEST_F(Decl, DefinitionMustMatchItsDeclaration) {
  // The last argument tells a DECLARE, true, from a definition, false.
  zorProcSymbol *d = defineProcedureSymbol(*P, "s", false, 0, true);
  ASSERT_NE(d, nullptr);
  declareProcedureHeader(*P, d, ZOR_HDR_NO_LIBRARY, paramList({{"x", ZOR_DT_INTEGER}}), true, 0);
  ASSERT_NE(d->decls, nullptr);
  EXPECT_EQ(d->decls->convention, (uint32_t)ZOR_CONV_DECLARED);
  expectNone();

  // The parameter type differs from the declaration, Long against Integer. The error does not
  // create a second procedure: the same symbol is returned, and its single header record changes
  // from declared to defined.
  zorProcSymbol *s = defineHeader("s", false, {{"x", ZOR_DT_LONG}});
  EXPECT_EQ(s, d);
  expectOnly(ZOR_ERR_DIFFERS_FROM_DECLARATION, "'s' differs from its declaration");
  EXPECT_EQ(d->decls->convention, (uint32_t)ZOR_CONV_DEFINED);  // reused
  EXPECT_EQ(d->decls->next, nullptr);
}

TEST_F(Decl, FunctionTypesAndSubMain) {
  struct Case {
    const char *name;
    bool isFunction;
    zorDataType asType;
    int paramCount;
    int error;
    const char *text;
  } cases[] = {
      {"fd", true, ZOR_DT_DATE, 0, ZOR_ERR_INVALID_FUNCTION_TYPE, "Invalid function type"},
      {"ff", true, ZOR_DT_FIXSTRING | (5u << 16), 0, ZOR_ERR_INVALID_FUNCTION_TYPE,
       "Invalid function type"},
      {"fi", true, ZOR_DT_INTEGER, 0, 0, ""},
      {"st", false, ZOR_DT_INTEGER, 0, ZOR_ERR_SUB_HAS_NO_TYPE, "Subroutines have no type"},
      {"MAIN", false, 0, 1, ZOR_ERR_INVALID_SUB_MAIN, "Invalid definition for 'SUB MAIN'"},
  };
  for (auto &c : cases) {
    zorProcSymbol *p = defineProcedureSymbol(*P, c.name, c.isFunction, 0, false);
    ASSERT_NE(p, nullptr) << c.name;
    // One Variant parameter is enough to make SUB MAIN invalid, since it may not have any.
    zorParamNode *params = c.paramCount ? paramList({{"x", ZOR_DT_VARIANT}}) : nullptr;
    declareProcedureHeader(*P, p, ZOR_HDR_NO_LIBRARY, params, false, c.asType);
    if (c.error)
      expectOnly(c.error, c.text);
    else
      expectNone();
    // The scope must be closed before the next case opens one. The symbol stays in the module
    // table because its header has been recorded, which is why fd can still be found after the
    // loop.
    discardProcedureScope(*P);
  }
  // A dropped Date type leaves the DEFtype default (Variant).
  zorProcSymbol *fd = static_cast<zorProcSymbol *>(findModuleName("fd", inst));
  EXPECT_EQ(fd->decls->resultType, ZOR_DT_VARIANT);
}

// The name is recognized without regard to case, and a function is refused even without
// parameters.
TEST_F(Decl, MainCannotBeAFunction) {
  zorProcSymbol *p = defineProcedureSymbol(*P, "Main", true, 0, false);
  declareProcedureHeader(*P, p, ZOR_HDR_NO_LIBRARY, nullptr, false, ZOR_DT_INTEGER);
  expectOnly(ZOR_ERR_INVALID_SUB_MAIN, "Invalid definition for 'SUB MAIN'");
}

TEST_F(Decl, ParameterChecks) {
  // The node keeps its optional flag after the error, so the caller gets a complete parameter
  // either way.
  zorParamNode *opt = makeParameterNode(*P, "o", ZOR_DT_INTEGER, ZOR_DT_MISSING);
  expectOnly(ZOR_ERR_OPTIONAL_NOT_VARIANT, "Only variant parameters may be optional");
  EXPECT_EQ(opt->word, ZOR_DT_INTEGER | ZOR_DT_MISSING);
  // Here the faulty flag is dropped: the word that comes back is an Integer array without
  // by-value.
  zorParamNode *arr = makeParameterNode(*P, "a", ZOR_DT_INTEGER | ZOR_DT_ARRAY, ZOR_DT_BYVALUE);
  expectOnly(ZOR_ERR_ARRAY_BYVAL, "Array cannot be passed by value: 'a'");
  EXPECT_EQ(arr->word, ZOR_DT_INTEGER | ZOR_DT_ARRAY);
  EXPECT_EQ(makeParameterNode(*P, "v", 0, 0)->word, ZOR_DT_VARIANT);  // DEFtype default

  // BYVAL in a definition is removed; on a DLL DECLARE it is kept.
  zorProcSymbol *s = defineHeader("s", false, {{"b", ZOR_DT_INTEGER | ZOR_DT_BYVALUE}});
  expectOnly(ZOR_ERR_BYVAL_NOT_EXTERNAL,
             "BYVAL is only supported in external functions (argument 'b')");
  // The stored type no longer has the by-value flag.
  EXPECT_EQ(s->decls->params()[0], ZOR_DT_INTEGER);
  endProcedure(*P);
  gReportLog.clear();

  zorProcSymbol *d = defineProcedureSymbol(*P, "Beep2", false, 0, true);
  // The return value is the number of parameters recorded. In a DLL declaration both the by-value
  // flag and ANY are stored unchanged.
  int n = declareProcedureHeader(*P, d, ZOR_HDR_DLL_BY_NAME,
                                 paramList({{"b", ZOR_DT_LONG | ZOR_DT_BYVALUE}, {"p", ZOR_DT_ANY}}),
                                 true, 0, "kernel32", "Beep");
  EXPECT_EQ(n, 2);
  expectNone();
  ASSERT_NE(d->decls, nullptr);
  EXPECT_EQ(d->decls->convention, (uint32_t)ZOR_CONV_DLL);
  EXPECT_EQ(d->decls->bindingKind, (uint32_t)ZOR_BIND_DLL);
  EXPECT_EQ(d->decls->params()[0], ZOR_DT_LONG | ZOR_DT_BYVALUE);
  EXPECT_EQ(d->decls->params()[1], ZOR_DT_ANY);
  // The library name is stored directly behind the parameter words. With two parameters it starts
  // at params() + 2, so the parameter count is needed to find it.
  EXPECT_STREQ((const char *)(d->decls->params() + 2), "kernel32");

  // ANY outside a DLL declaration becomes Double.
  zorProcSymbol *a = defineProcedureSymbol(*P, "anyd", false, 0, true);
  declareProcedureHeader(*P, a, ZOR_HDR_NO_LIBRARY, paramList({{"p", ZOR_DT_ANY}}), true, 0);
  expectOnly(ZOR_ERR_ANY_NOT_ALLOWED, "ANY only allowed for non-array, DLL parameters (p)");
  EXPECT_EQ(a->decls->params()[0], ZOR_DT_DOUBLE);
}

TEST_F(Decl, TooManyParameters) {
  zorParamNode *list = nullptr;
  // Each node is put in front, so counting down from 32 leaves the list in the order p0 to p32.
  // These are 33 parameters, one above the limit. The surplus is dropped, and the header is
  // recorded with 32.
  for (int i = 32; i >= 0; --i) {
    char name[8];
    wsprintfA(name, "p%d", i);
    list = prependParameter(makeParameterNode(*P, name, ZOR_DT_INTEGER, 0), list);
  }
  zorProcSymbol *p = defineProcedureSymbol(*P, "many", false, 0, true);
  EXPECT_EQ(declareProcedureHeader(*P, p, ZOR_HDR_NO_LIBRARY, list, true, 0), 32);
  expectOnly(ZOR_ERR_TOO_MANY_PARAMS, "Too many parameters");
  EXPECT_EQ(p->decls->paramCount, 32);
  freeParameterList(*P, list);
}

TEST_F(Decl, RedefinitionsOfProcedures) {
  zorProcSymbol *p = defineHeader("twice", false, {});
  ASSERT_NE(p, nullptr);
  endProcedure(*P);
  gReportLog.clear();
  // The error state of the line is reset as well. Otherwise the reports expected next could be
  // held back.
  P->clearReported();
  EXPECT_EQ(defineProcedureSymbol(*P, "twice", false, 0, false), nullptr);
  expectOnly(ZOR_ERR_PROC_REDEFINITION, "Redefinition of procedure 'twice'");
  // Once a procedure is defined, a later DECLARE is refused just like a second definition.
  EXPECT_EQ(defineProcedureSymbol(*P, "twice", false, 0, true), nullptr);
  expectOnly(ZOR_ERR_PROC_REDEFINITION, "Redefinition of procedure 'twice'");

  ASSERT_NE(declareVariable(*P, "v", ZOR_DT_INTEGER, 0, nullptr, false), nullptr);
  // A name that belongs to a variable gets a different error from a procedure defined twice.
  EXPECT_EQ(defineProcedureSymbol(*P, "v", false, 0, false), nullptr);
  expectOnly(ZOR_ERR_INVALID_REDEFINITION, "Invalid redefinition of 'v'");

  zorProcSymbol *f = defineProcedureSymbol(*P, "f", true, ZOR_DT_INTEGER, true);
  declareProcedureHeader(*P, f, ZOR_HDR_NO_LIBRARY, nullptr, true, 0);
  // The declaration has the Integer suffix and the definition the String suffix. This is found
  // while the symbol is looked up, before any header is processed.
  EXPECT_EQ(defineProcedureSymbol(*P, "f", true, ZOR_DT_STRING, false), nullptr);
  expectOnly(ZOR_ERR_FUNCTION_TYPE_CONFLICT, "Function 'f' type conflict");

  // After an error on the line, the follow-up reports are not made.
  P->raiseErrorf(ZOR_ERR_SYNTAX);
  // Only the log is cleared and not the parser's error state, because that state is what holds
  // back the redefinition report below.
  gReportLog.clear();
  EXPECT_EQ(defineProcedureSymbol(*P, "twice", false, 0, false), nullptr);
  EXPECT_TRUE(gReportLog.empty());
}

// Each parameter takes 4 bytes of frame, whatever its type: a is at -52 and b, a Double, at -56.
// The result follows below the last parameter and needs its full size, so the Double ends up at
// -56 - 8 = -64.
TEST_F(Decl, FramePositionsOfParametersAndResult) {
  zorProcSymbol *f = defineHeader("f", true, {{"a", ZOR_DT_INTEGER}, {"b", ZOR_DT_DOUBLE}},
                                  ZOR_DT_DOUBLE);
  ASSERT_NE(f, nullptr);
  expectNone();
  zorSymbolTable *locals = scopeTable(inst, ZOR_SCOPE_PROCEDURE, false);
  auto *a = static_cast<zorVarSymbol *>(locals->find("a"));
  auto *b = static_cast<zorVarSymbol *>(locals->find("b"));
  auto *r = static_cast<zorVarSymbol *>(locals->find("f"));
  ASSERT_TRUE(a && b && r);
  EXPECT_EQ(a->kind, ZOR_SYM_PARAM);
  EXPECT_EQ(a->slot, -52);
  EXPECT_EQ(b->slot, -56);
  EXPECT_EQ(paramNumberOfPosition(b->slot), 1);
  EXPECT_EQ(r->kind, ZOR_SYM_FUNC_RESULT);
  EXPECT_EQ(r->datatype, ZOR_DT_DOUBLE);
  EXPECT_EQ(r->slot, -4 * 14 - 8);
  // The return value is the size of the result in bytes, and the call can be repeated for a result
  // that is already placed.
  EXPECT_EQ(placeFunctionResult(*P), 8);
  EXPECT_STREQ(f->decls->paramNames, "a");
  // The names are stored one after another, each with its terminator, so "b" starts two bytes
  // after "a".
  EXPECT_STREQ(f->decls->paramNames + 2, "b");
  EXPECT_EQ(currentProcedure(*P), f);

  zorProcSymbol *g = defineHeader("g", true, {}, ZOR_DT_STRING);
  EXPECT_EQ(placeFunctionResult(*P), 4);  // a String result is a 4-byte reference
  (void)g;
}

TEST_F(Decl, EndOfProcedureReportsMissingLabelsAndClosesScope) {
  ASSERT_NE(defineHeader("s", false, {}), nullptr);
  ASSERT_NE(declareVariable(*P, "loc", ZOR_DT_INTEGER, 0, nullptr, false), nullptr);
  zorScopeTables *t = scopeTablesOf(inst);
  t->labels = new (inst, false) zorSymbolTable(false);
  auto *placed = newSymbol<zorLabelSymbol>(inst, false, "here");
  // A code offset marks the label as placed. The other label gets none and counts as used but
  // missing.
  placed->codeOffset = 12;
  auto *missing = newSymbol<zorLabelSymbol>(inst, false, "nowhere");
  t->labels->insert(inst, missing);
  t->labels->insert(inst, placed);
  gReportLog.clear();
  // The labels must be checked before the procedure's tables are released, since the names in the
  // reports come from there. Afterwards the storage class is back at module level.
  endProcedure(*P);
  expectOnly(ZOR_ERR_LABEL_MISSING, "Label 'nowhere' is missing");
  EXPECT_EQ(t->labels, nullptr);
  EXPECT_EQ(t->procedureNames, nullptr);
  EXPECT_EQ(currentProcedure(*P), nullptr);
  EXPECT_EQ(declCurrentStorageClass(*P), ZOR_DECL_MODULE);
}

TEST_F(Decl, DeclaredButNeverDefined) {
  zorProcSymbol *s = defineProcedureSymbol(*P, "lonely", false, 0, true);
  declareProcedureHeader(*P, s, ZOR_HDR_NO_LIBRARY, nullptr, true, 0);
  zorProcSymbol *f = defineProcedureSymbol(*P, "lonelyf", true, 0, true);
  declareProcedureHeader(*P, f, ZOR_HDR_NO_LIBRARY, nullptr, true, ZOR_DT_LONG);
  zorProcSymbol *lib = defineProcedureSymbol(*P, "other", false, 0, true);
  // This one is declared in another script library, so its definition is not expected in this
  // module and it must not be reported.
  declareProcedureHeader(*P, lib, ZOR_HDR_SCRIPT_LIBRARY, nullptr, true, 0, "lib.sbl");
  gReportLog.clear();
  checkUndefinedProcedures(*P);
  ASSERT_EQ(numbers(), (std::vector<int>{ZOR_ERR_DECLARED_NOT_DEFINED, ZOR_ERR_DECLARED_NOT_DEFINED}));
  EXPECT_EQ(reports()[0].text, "Subprogram 'lonely' is declared but never defined");
  EXPECT_EQ(reports()[1].text, "Function 'lonelyf' is declared but never defined");
}

// No header was recorded for this procedure, so discarding its scope also removes the name from
// the module. Otherwise a later definition would meet a leftover symbol.
TEST_F(Decl, DiscardedHeaderLeavesNoEntry) {
  ASSERT_NE(defineProcedureSymbol(*P, "broken", false, 0, false), nullptr);
  discardProcedureScope(*P);
  EXPECT_EQ(findModuleName("broken", inst), nullptr);
  EXPECT_EQ(declCurrentStorageClass(*P), ZOR_DECL_MODULE);
}

// ---- record types --------------------------------------------------------------------------

TEST_F(Decl, RecordLayoutWithoutPadding) {
  auto *t = beginTypeDefinition(*P, "t", false, ZOR_LOOKUP_NO_CALLBACKS);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(zorDtKind(t->datatype), ZOR_DT_RECORD);
  auto *a = declareTypeMember(*P, t, "a", ZOR_DT_INTEGER, false, -1);
  auto *b = declareTypeMember(*P, t, "b", ZOR_DT_DOUBLE, false, -1);
  auto *s = declareTypeMember(*P, t, "s", ZOR_DT_FIXSTRING | (5u << 16), false, -1);
  auto *l = declareTypeMember(*P, t, "l", ZOR_DT_LONG, false, -1);
  endTypeDefinition(*P, t, false, -1);
  ASSERT_TRUE(a && b && s && l);
  EXPECT_EQ(a->offset, 0);
  EXPECT_EQ(b->offset, 2);
  EXPECT_EQ(s->offset, 10);
  EXPECT_EQ(l->offset, 15);
  EXPECT_EQ(t->layoutSize, 19);
  expectNone();

  // A record inside a record takes its layout size.
  auto *u = beginTypeDefinition(*P, "u", false, ZOR_LOOKUP_NO_CALLBACKS);
  declareTypeMember(*P, u, "inner", t->datatype, false, -1);
  // The inner record takes 19 bytes, so this Integer starts at 19 and the outer record has 21
  // bytes.
  auto *after = declareTypeMember(*P, u, "after", ZOR_DT_INTEGER, false, -1);
  endTypeDefinition(*P, u, false, -1);
  EXPECT_EQ(after->offset, 19);
  EXPECT_EQ(u->layoutSize, 21);
}

TEST_F(Decl, RecordErrors) {
  auto *t = beginTypeDefinition(*P, "t", false, ZOR_LOOKUP_NO_CALLBACKS);
  // A record that contained itself would have no finite size. The member is kept, but with the
  // void type.
  EXPECT_EQ(declareTypeMember(*P, t, "self", t->datatype, false, -1)->datatype, ZOR_DT_VOID);
  expectOnly(ZOR_ERR_RECURSIVE_TYPE, "Recursive TYPE definition is not allowed");
  declareTypeMember(*P, t, "a", ZOR_DT_INTEGER, false, -1);
  EXPECT_EQ(declareTypeMember(*P, t, "A", ZOR_DT_LONG, false, -1), nullptr);
  expectOnly(ZOR_ERR_TYPE_MEMBER_REDEFINITION, "TYPE member 'A' redefinition");
  auto *adt = newTypeSymbol<zorAdtTypeSymbol>(inst, false, "adt");
  EXPECT_EQ(declareTypeMember(*P, t, "h", adt->datatype, false, -1)->datatype, ZOR_DT_VOID);
  expectOnly(ZOR_ERR_TYPE_MEMBER_ADT, "TYPE member 'h' cannot be of an application data type");
  // This type was not entered in any table, so the test has to delete it itself.
  delete adt;
  endTypeDefinition(*P, t, false, -1);
  // Just the Integer a counts towards the size. The two void members add nothing, and the second
  // "A" was not added.
  EXPECT_EQ(t->layoutSize, 2);

  EXPECT_EQ(beginTypeDefinition(*P, "T", false, ZOR_LOOKUP_NO_CALLBACKS), nullptr);
  expectOnly(ZOR_ERR_TYPE_REDEFINITION, "'T' TYPE redefinition");

  auto *e = beginTypeDefinition(*P, "empty", false, ZOR_LOOKUP_NO_CALLBACKS);
  declareTypeMember(*P, e, "none", 0, false, -1);  // no type: size 0
  // A record whose members have no size is reported and gets a size of 1, so the layout size does
  // not become zero.
  endTypeDefinition(*P, e, false, -1);
  expectOnly(ZOR_ERR_ELEMENT_NOT_DEFINED, "Element not defined");
  EXPECT_EQ(e->layoutSize, 1);
}

TEST_F(Decl, RecordLayoutNeverWrapsPast64K) {
  auto *t = beginTypeDefinition(*P, "big", false, ZOR_LOOKUP_NO_CALLBACKS);
  // Two strings of 32767 bytes give 65534. Another 2 bytes would make 65536, which wraps to 0 in
  // 16 bits, so the member is refused and the size stays as it was.
  zorDataType s32k = ZOR_DT_FIXSTRING | (32767u << 16);
  ASSERT_NE(declareTypeMember(*P, t, "a", s32k, false, -1), nullptr);
  ASSERT_NE(declareTypeMember(*P, t, "b", s32k, false, -1), nullptr);
  EXPECT_EQ(declareTypeMember(*P, t, "c", ZOR_DT_INTEGER, false, -1), nullptr);
  expectOnly(ZOR_ERR_VAR_STORAGE_32K, "Variable storage exceeded 32k bytes");
  endTypeDefinition(*P, t, false, -1);
  EXPECT_EQ(t->layoutSize, 65534);
}

TEST_F(Decl, HostRegistrationUsesExplicitOffsetsAndSize) {
  auto *t = beginTypeDefinition(*P, "hostrec", true, ZOR_LOOKUP_NO_CALLBACKS);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(findPermanentType("hostrec", inst), t);
  // An offset of -1, as in the other tests, asks for the next free position. Here the host states
  // where its own structure has the field, and at the end also the total size: x occupies bytes 8
  // to 11 of 16, and the gaps remain.
  auto *x = declareTypeMember(*P, t, "x", ZOR_DT_LONG, true, 8);
  endTypeDefinition(*P, t, true, 16);
  EXPECT_EQ(x->offset, 8);
  EXPECT_EQ(t->layoutSize, 16);
  expectNone();
}

}  // namespace
