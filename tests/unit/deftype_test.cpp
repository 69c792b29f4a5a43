// DEFtype letter table, default types of names and type names after AS.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "zor_instance.h"
#include "instance.h"
#include "context.h"
#include "datatype.h"
#include "errors.h"
#include "symbols.h"
#include "scope.h"
#include "tokens.h"
#include "deftype.h"
#include "heap.h"
#include "process.h"
#include "parser.h"
#include "actions.h"

namespace {

// Both callbacks add to errors but only onErrorText adds to texts, so the two vectors match by
// index just while every report carries a text. A null text becomes an empty string, since
// std::string cannot be built from null.
struct RecordingSink : zorErrorSink {
  std::vector<int> errors;
  std::vector<std::string> texts;
  void onError(int16_t number, uint32_t) override { errors.push_back(number); }
  void onErrorText(int16_t number, const char *text) override {
    errors.push_back(number);
    texts.push_back(text ? text : "");
  }
};

class DefType : public ::testing::Test {
protected:
  // The letter table lives outside the fixture, so without this reset letters set by one test
  // would count as duplicates in the next.
  void SetUp() override { resetDefTypes(); }
  RecordingSink sink;
};

TEST_F(DefType, WithoutStatementsEveryLetterIsVariant) {
  for (char c = 'a'; c <= 'z'; ++c) {
    char name[3] = {c, 'x', 0};
    EXPECT_EQ(defaultTypeOfName(sink, name), ZOR_DT_VARIANT) << c;
  }
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(DefType, RangesAndSingleLetters) {
  EXPECT_EQ(compileDefType(sink, ZOR_DT_INTEGER, 'a', 'C'), 0);
  // A last letter of -1 means a single letter, not a range. Case is ignored: 'a' to 'C' above
  // covers A, B and C.
  EXPECT_EQ(compileDefType(sink, ZOR_DT_STRING, 'X', -1), 0);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(defaultTypeOfName(sink, "b1"), ZOR_DT_INTEGER);
  EXPECT_EQ(defaultTypeOfName(sink, "Count"), ZOR_DT_INTEGER);
  EXPECT_EQ(defaultTypeOfName(sink, "x"), ZOR_DT_STRING);
  EXPECT_EQ(defaultTypeOfName(sink, "d"), ZOR_DT_VARIANT);
  // The raw table gives 0 for an unset letter; defaultTypeOfName turns that into Variant, as for
  // "d".
  EXPECT_EQ(defTypeOfLetter('w'), 0u);
}

TEST_F(DefType, ADuplicateLetterSetsNothingOfItsRange) {
  compileDefType(sink, ZOR_DT_INTEGER, 'A', 'C');
  EXPECT_EQ(compileDefType(sink, ZOR_DT_LONG, 'B', -1), ZOR_ERR_DUPLICATE_DEFTYPE_STATEMENT);
  // One taken letter refuses the whole statement: C is Integer from A-C, so D and E stay unset
  // although they were free.
  EXPECT_EQ(compileDefType(sink, ZOR_DT_LONG, 'C', 'E'), ZOR_ERR_DUPLICATE_DEFTYPE_STATEMENT);
  ASSERT_EQ(sink.texts.size(), 2u);
  EXPECT_EQ(sink.texts[0], "Duplicate DEFtype statement");
  EXPECT_EQ(defTypeOfLetter('B'), ZOR_DT_INTEGER);
  EXPECT_EQ(defTypeOfLetter('D'), 0u);  // nothing of C-E was set
  EXPECT_EQ(defTypeOfLetter('E'), 0u);
}

TEST_F(DefType, AReversedRangeIsReportedAndAppliedSwapped) {
  // The error comes back although the setting takes effect, so a nonzero result does not mean an
  // unchanged table. 'Z' to 'x' is applied as X-Z.
  EXPECT_EQ(compileDefType(sink, ZOR_DT_STRING, 'Z', 'x'), ZOR_ERR_DEFTYPE_RANGE_ORDER);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "DEFtype range must be in order");
  for (char c : {'X', 'Y', 'Z'}) EXPECT_EQ(defTypeOfLetter(c), ZOR_DT_STRING) << c;
  EXPECT_EQ(defTypeOfLetter('W'), 0u);
}

TEST_F(DefType, NonLettersAreSyntaxErrors) {
  // Either end can spoil a statement. '[' directly follows 'Z' in ASCII and so tests the edge of
  // the letter range; 0xC4 is passed as an int and stays positive whatever the sign of char.
  struct Case {
    int first, last;
  } cases[] = {{'1', -1}, {'A', '_'}, {'[', 'C'}, {0xC4, -1}};
  for (const Case &c : cases) {
    sink.errors.clear();
    EXPECT_EQ(compileDefType(sink, ZOR_DT_LONG, c.first, c.last), ZOR_ERR_DEFTYPE_SYNTAX_ERROR);
    ASSERT_EQ(sink.errors.size(), 1u);
  }
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(defTypeOfLetter(c), 0u);
  sink.errors.clear();
  sink.texts.clear();
  // A name without a leading letter has no table entry. It gets Single, not the Variant of an
  // unset letter, and each call reports a syntax error, for empty and null names too.
  EXPECT_EQ(defaultTypeOfName(sink, "_tmp"), ZOR_DT_SINGLE);
  EXPECT_EQ(defaultTypeOfName(sink, ""), ZOR_DT_SINGLE);
  EXPECT_EQ(defaultTypeOfName(sink, nullptr), ZOR_DT_SINGLE);
  ASSERT_EQ(sink.texts.size(), 3u);
  EXPECT_EQ(sink.texts[0], "DEFtype syntax error");
}

TEST_F(DefType, SettingsDoNotOutliveAModule) {
  compileDefType(sink, ZOR_DT_DOUBLE, 'A', 'Z');
  EXPECT_EQ(defaultTypeOfName(sink, "q"), ZOR_DT_DOUBLE);
  // Without this, Q would still be set from A-Z and the last statement would fail.
  resetDefTypes();
  EXPECT_EQ(defaultTypeOfName(sink, "q"), ZOR_DT_VARIANT);
  EXPECT_EQ(compileDefType(sink, ZOR_DT_LONG, 'Q', -1), 0);  // no longer a duplicate
}

TEST_F(DefType, TypeWordsAndDefTypeKeywords) {
  struct Case {
    int token;
    // 0 means that the token names no type in that role. An AS word gives 0 as a DEFtype keyword
    // and the reverse; an identifier gives 0 in both.
    zorDataType asType, defType;
  } cases[] = {
      {ZOR_TOK_INTEGER, ZOR_DT_INTEGER, 0},   {ZOR_TOK_LONG, ZOR_DT_LONG, 0},
      {ZOR_TOK_SINGLE, ZOR_DT_SINGLE, 0},     {ZOR_TOK_DOUBLE, ZOR_DT_DOUBLE, 0},
      {ZOR_TOK_CURRENCY, ZOR_DT_CURRENCY, 0}, {ZOR_TOK_DATE, ZOR_DT_DATE, 0},
      {ZOR_TOK_STRING, ZOR_DT_STRING, 0},     {ZOR_TOK_VARIANT, ZOR_DT_VARIANT, 0},
      {ZOR_TOK_DEFINT, 0, ZOR_DT_INTEGER},    {ZOR_TOK_DEFLNG, 0, ZOR_DT_LONG},
      {ZOR_TOK_DEFSNG, 0, ZOR_DT_SINGLE},     {ZOR_TOK_DEFDBL, 0, ZOR_DT_DOUBLE},
      {ZOR_TOK_DEFCUR, 0, ZOR_DT_CURRENCY},   {ZOR_TOK_DEFSTR, 0, ZOR_DT_STRING},
      {ZOR_TOK_DEFVAR, 0, ZOR_DT_VARIANT},    {ZOR_TOK_IDENTIFIER, 0, 0},
      {0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(builtinTypeOfToken(c.token), c.asType) << c.token;
    EXPECT_EQ(defTypeOfKeyword(c.token), c.defType) << c.token;
  }
}

TEST(DefTypeNames, UserTypesAreAcceptedAndOthersReportedOnce) {
  zorInstance *inst = nullptr;
  ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
  zorSymbolTable *types = scopeTable(inst, ZOR_SCOPE_PERMANENT, true);
  auto *rec = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Point");
  auto *hidden = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Secret");
  auto *shown = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Shown");
  ASSERT_TRUE(rec && hidden && shown);
  // The class is in the table and still cannot be named: the flag makes its lookup fail with the
  // error for a name that is no type.
  hidden->classFlags |= ZOR_CLASS_HIDDEN_TYPE;
  types->insert(inst, rec);
  types->insert(inst, hidden);
  types->insert(inst, shown);

  RecordingSink sink;
  EXPECT_EQ(typeCodeOfName(sink, inst, "point"), rec->datatype);
  EXPECT_EQ(typeCodeOfName(sink, inst, "Shown"), shown->datatype);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(typeCodeOfName(sink, inst, "Secret"), 0u);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.errors[0], ZOR_ERR_NOT_A_RECORD_TYPE);
  EXPECT_EQ(sink.texts[0], "'Secret' is not a record type");
  // The statement has reported already: a follow-up stays quiet.
  EXPECT_EQ(typeCodeOfName(sink, inst, "Nowhere"), 0u);
  EXPECT_EQ(sink.texts.size(), 1u);
  // Clears the sink's memory of having reported, not the recorded vectors, so the count goes from
  // 1 to 2.
  sink.clearReported();
  EXPECT_EQ(typeCodeOfName(sink, inst, "Nowhere"), 0u);
  EXPECT_EQ(sink.texts.size(), 2u);
  EXPECT_EQ(ZorTerminate(inst), 0);
}

// ---- the grammar's side, on a compile object ------------------------------------------

std::vector<int> gReported;
// The callback is a plain function with no access to the fixture, so the numbers go to a global
// vector that SetUp must empty.
int16_t ZORCALLBACK recordCompileError(int16_t, int16_t number, int32_t, const char *, const char *) {
  gReported.push_back(number);
  return 0;
}

// Calls the parser's actions directly, without parsing any source. The four permanent types differ
// in what they allow: a class with New, one without, a reference class and a record.
class TypeSpecs : public ::testing::Test {
protected:
  RecordingSink sink;
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
    P = zorNew<zorParser>(zorDllHeapOwner(), inst);
    ASSERT_NE(P, nullptr);
    // The pointer is stored untyped, so the compiler cannot check that recordCompileError still
    // has the signature the parser calls.
    P->errorCallback = reinterpret_cast<void *>(&recordCompileError);
    gReported.clear();
    zorSymbolTable *types = scopeTable(inst, ZOR_SCOPE_PERMANENT, true);
    newable = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Maker");
    fixed = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Fixed");
    ref = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Shared");
    rec = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Rec");
    ASSERT_TRUE(newable && fixed && ref && rec);
    newable->classFlags |= ZOR_CLASS_NEW;
    ref->classFlags |= ZOR_CLASS_REF_KIND;
    for (zorSymbol *e : {(zorSymbol *)newable, (zorSymbol *)fixed, (zorSymbol *)ref, (zorSymbol *)rec})
      types->insert(inst, e);
  }
  void TearDown() override {
    // Cleanups take the parser, so they run before it is deleted, and the parser goes before its
    // instance. Areas are visited last to first, skipping empty slots.
    for (int i = ZOR_AREA_COUNT - 1; i >= 0; --i)
      if (P->areaCleanup[i]) P->areaCleanup[i](*P);
    zorDelete(P);
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  zorGrammarValue named(const char *text) {
    zorGrammarValue v = {};
    v.text = text;
    return v;
  }
  zorGrammarValue longConstant(int32_t n) {
    zorGrammarValue v = {};
    v.expr.flags = ZOR_EXPR_CONSTANT;
    v.expr.datatype = ZOR_DT_LONG;
    v.expr.constValue.vt = ZOR_VT_I4;
    v.expr.constValue.lVal = n;
    return v;
  }
  zorInstance *inst = nullptr;
  zorParser *P = nullptr;
  zorClassTypeSymbol *newable = nullptr, *fixed = nullptr, *ref = nullptr;
  zorRecordTypeSymbol *rec = nullptr;
};

TEST_F(TypeSpecs, TypeNamesGiveTheirCodesAndReferenceClassesAreMarked) {
  zorGrammarValue r = {};
  zorAction::typeCodeOfName(*P, r, named("rec"));
  EXPECT_EQ(r.type, rec->datatype);
  EXPECT_EQ(r.number, ZOR_TYPESPEC_GIVEN);
  EXPECT_EQ(r.offset, 0);
  zorAction::typeCodeOfName(*P, r, named("Shared"));
  EXPECT_EQ(r.type, ref->datatype);
  EXPECT_EQ(r.offset, 1);
  zorAction::typeCodeOfName(*P, r, named("Integer2"));
  EXPECT_EQ(r.type, 0u);
  EXPECT_EQ(r.number, ZOR_TYPESPEC_INVALID);
  EXPECT_EQ(gReported, std::vector<int>{ZOR_ERR_NOT_A_RECORD_TYPE});
}

TEST_F(TypeSpecs, FixedStringLengths) {
  struct Case {
    int32_t length;
    // Length that ends up in the type code. Lengths from 1 to 0x7FFF are kept; others are reported
    // and replaced by 1, so 0x8000 gives length 1 and the type still counts as given.
    uint16_t used;
    int error;
  } cases[] = {{5, 5, 0}, {1, 1, 0}, {0, 1, ZOR_ERR_FIXED_STRING_TOO_SHORT},
               {-3, 1, ZOR_ERR_FIXED_STRING_TOO_SHORT}, {0x7FFF, 0x7FFF, 0},
               {0x8000, 1, ZOR_ERR_FIXED_STRING_TOO_LONG}};
  for (const Case &c : cases) {
    gReported.clear();
    zorGrammarValue r = {};
    zorAction::fixedStringType(*P, r, longConstant(c.length));
    EXPECT_EQ(r.type, zorMakeDataType(ZOR_DT_FIXSTRING, c.used)) << c.length;
    EXPECT_EQ(r.number, ZOR_TYPESPEC_GIVEN);
    EXPECT_EQ(gReported, c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.length;
  }
  // A length that is no numeric constant is a bad length.
  gReported.clear();
  // The zeroed value carries no constant flag. It is reported as too long, not too short, so it is
  // not simply read as length 0.
  zorGrammarValue r = {}, notConstant = {};
  zorAction::fixedStringType(*P, r, notConstant);
  EXPECT_EQ(gReported, std::vector<int>{ZOR_ERR_FIXED_STRING_TOO_LONG});
}

TEST_F(TypeSpecs, NewNeedsAClassThatAllowsIt) {
  zorGrammarValue r = {};
  zorAction::newClassType(*P, r, named("maker"));
  // New yields an auto object type built from the class's typeId, not the datatype that a plain
  // type name gives.
  EXPECT_EQ(r.type, zorMakeDataType(ZOR_DT_AUTO_OBJECT, newable->typeId));
  EXPECT_EQ(r.number, ZOR_TYPESPEC_GIVEN);
  EXPECT_TRUE(gReported.empty());
  zorAction::newClassType(*P, r, named("Fixed"));
  EXPECT_EQ(r.number, ZOR_TYPESPEC_INVALID);
  zorAction::newClassType(*P, r, named("Rec"));
  EXPECT_EQ(r.number, ZOR_TYPESPEC_INVALID);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(gReported, (std::vector<int>{ZOR_ERR_NO_NEW_OPERATOR, ZOR_ERR_NOT_A_CLASS}));
}

TEST_F(TypeSpecs, DefTypeSettingsBelongToOneCompile) {
  compileDefType(sink, ZOR_DT_DOUBLE, 'q', -1);  // left over from elsewhere
  zorAction::compileDefType(*P, ZOR_DT_INTEGER, 'a', 'c');
  EXPECT_EQ(defTypeOfLetter('B'), ZOR_DT_INTEGER);
  EXPECT_EQ(defTypeOfLetter('Q'), 0u);  // the compile started from an empty table
  zorAction::compileDefType(*P, ZOR_DT_LONG, 0, -1);  // refused by the parser already
  EXPECT_TRUE(gReported.empty());
  zorAction::compileDefType(*P, ZOR_DT_LONG, 'b', -1);
  EXPECT_EQ(gReported, std::vector<int>{ZOR_ERR_DUPLICATE_DEFTYPE_STATEMENT});
  // The end of the compile empties the table.
  P->areaCleanup[ZOR_AREA_DEFTYPE](*P);
  // Emptied by hand so that TearDown does not run the cleanup again.
  P->areaCleanup[ZOR_AREA_DEFTYPE] = nullptr;
  EXPECT_EQ(defTypeOfLetter('B'), 0u);
}

}  // namespace
