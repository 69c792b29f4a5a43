// Datatype codes, their variant types and the built-in type descriptors.
#include <gtest/gtest.h>
#include <string.h>
#include "datatype.h"
#include "opcodes.h"

namespace {

// A code is split in half: the low half holds the kind and flags, the high half a number that
// depends on the kind. With a high half of 10 and the fixed-string kind 6, the result is (10 <<
// 16) | 6 = 0x000A0006.
TEST(DataType, KindAndHighHalf) {
  zorDataType fixed10 = zorMakeDataType(ZOR_DT_FIXSTRING, 10);
  EXPECT_EQ(0x000A0006u, fixed10);
  EXPECT_EQ(ZOR_DT_FIXSTRING, zorDtKind(fixed10));
  EXPECT_EQ(10, zorDtHigh(fixed10));
  // By-value and array flags fall away under the kind mask. ZOR_DT_STRING_BYVALUE is 260, that is
  // 4 for the string plus 0x100 for by-value, and its kind is still the plain string.
  EXPECT_EQ(ZOR_DT_STRING, zorDtKind(ZOR_DT_STRING_BYVALUE | ZOR_DT_ARRAY));
  EXPECT_EQ(260u, ZOR_DT_STRING_BYVALUE);
  // This marker has the object kind and differs from an ordinary object code just in its high
  // half, so a test of the kind alone cannot tell them apart.
  EXPECT_EQ(ZOR_DT_OBJECT, zorDtKind(ZOR_DT_NOT_A_CLASS));
  EXPECT_EQ(0xFFFE, zorDtHigh(ZOR_DT_NOT_A_CLASS));
  EXPECT_EQ(ZOR_DT_DIALOG_DESCR, zorDtKind(ZOR_DT_DIALOG_DESCR));
  EXPECT_EQ(0u, zorDtKind(ZOR_DT_MISSING));  // the missing flag is outside the kind mask
}

// The plain conversion needs the low half to be a bare type, while the masked one drops the flags
// first. A Long array therefore gives 0xFFFF in the first column and 3 in the second. A plain
// String is an exception: it also gives 0xFFFF unmasked and 8 masked. Kinds without a variant
// type, such as records, give 0xFFFF both ways.
TEST(DataType, Vartypes) {
  const struct {
    zorDataType dt;
    uint16_t plain, masked;
  } cases[] = {
      {ZOR_DT_EMPTY, 0, 0},
      {ZOR_DT_VARIANT, 12, 12},
      {ZOR_DT_NULL, 1, 1},
      {ZOR_DT_I2VALUE, 2, 2},
      {ZOR_DT_INTEGER, 2, 2},
      {ZOR_DT_LONG, 3, 3},
      {ZOR_DT_SINGLE, 4, 4},
      {ZOR_DT_DOUBLE, 5, 5},
      {ZOR_DT_CURRENCY, 6, 6},
      {ZOR_DT_DATE, 7, 7},
      {ZOR_DT_AUTO_OBJECT, 9, 9},
      {ZOR_DT_OBJECT, 9, 9},
      {zorMakeDataType(ZOR_DT_OBJECT, 12), 9, 9},  // only the low half counts
      {ZOR_DT_STRING, 0xFFFF, 8},
      {ZOR_DT_STRING_BYVALUE, 0xFFFF, 8},
      {ZOR_DT_LONG | ZOR_DT_ARRAY, 0xFFFF, 3},
      {ZOR_DT_INTEGER | ZOR_DT_BYVALUE, 0xFFFF, 2},
      {ZOR_DT_FIXSTRING, 0xFFFF, 0xFFFF},
      {ZOR_DT_RECORD, 0xFFFF, 0xFFFF},
      {ZOR_DT_OBJECT_OUT, 0xFFFF, 0xFFFF},
      {ZOR_DT_VOID, 0xFFFF, 0xFFFF},
      {ZOR_DT_INVALID, 0xFFFF, 0xFFFF},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.plain, vartypeOfDataType(c.dt)) << std::hex << c.dt;
    EXPECT_EQ(c.masked, vartypeOfDataTypeMasked(c.dt)) << std::hex << c.dt;
  }
}

// Widening goes one step at a time: I2 to I4, I4 to R8, and then ZOR_VT_NONE. A caller that widens
// repeatedly therefore comes to an end. Currency has no wider type, but Date goes to R8.
TEST(DataType, WiderNumericType) {
  EXPECT_EQ(ZOR_VT_I4, widerNumericType(ZOR_VT_I2));
  EXPECT_EQ(ZOR_VT_R8, widerNumericType(ZOR_VT_I4));
  EXPECT_EQ(ZOR_VT_R8, widerNumericType(ZOR_VT_R4));
  EXPECT_EQ(ZOR_VT_R8, widerNumericType(ZOR_VT_DATE));
  for (uint16_t vt : {ZOR_VT_R8, ZOR_VT_CY, ZOR_VT_BSTR, ZOR_VT_VARIANT, ZOR_VT_EMPTY, ZOR_VT_NONE})
    EXPECT_EQ(ZOR_VT_NONE, widerNumericType(vt)) << vt;
}

TEST(TypeDescr, Table) {
  const struct {
    uint16_t vt;
    const char *name;
    zorDataType code;
    uint16_t size, copyBack;
  } rows[] = {
      {0, "empty", 0, 0, 0},          {1, "null", 8, 0, 0},
      {2, "integer", 0x80, 2, 3},     {3, "long", 0x81, 4, 4},
      {4, "single", 0x82, 4, 4},      {5, "double", 0x83, 8, 5},
      {6, "currency", 0x84, 8, 5},    {7, "date", 0x85, 8, 5},
      {8, "string", 4, 4, 2},         {9, "object", 0x2008, 6, 0},
      {10, "missing", 0x8000, 0, 0},  {12, "variant", 7, 16, 0},
  };
  for (const auto &r : rows) {
    const zorTypeDescr *d = typeDescrOfVartype(r.vt);
    // This must be an assertion that stops the test, because the next checks read through the
    // pointer.
    ASSERT_NE(nullptr, d) << r.vt;
    EXPECT_STREQ(r.name, d->name);
    EXPECT_EQ(r.code, d->typeCode);
    EXPECT_EQ(r.size, d->size);
    EXPECT_EQ(r.copyBack, d->copyBackClass);
    // The name is the 12-byte zero-padded text right in front of the record.
    EXPECT_EQ((const char *)d - 12, d->name);
    // The loop starts at the terminator, so for "long" it checks bytes 4 to 11.
    for (size_t i = strlen(r.name); i < 12; ++i) EXPECT_EQ('\0', d->name[i]);
  }
  // Variant types without a record give a null pointer, which callers have to test before they
  // read a field.
  EXPECT_EQ(nullptr, typeDescrOfVartype(ZOR_VT_BOOL));
  EXPECT_EQ(nullptr, typeDescrOfVartype(13));
  EXPECT_EQ(nullptr, typeDescrOfVartype(ZOR_VT_NONE));
  // Both lookups return the same address, so a String has one shared record and not two equal
  // copies.
  EXPECT_EQ(typeDescrOfVartype(8), typeDescrOfDataType(ZOR_DT_STRING));
  EXPECT_EQ(nullptr, typeDescrOfDataType(ZOR_DT_RECORD));
}

TEST(TypeDescr, OpcodeSets) {
  const zorTypeDescr *dbl = typeDescrOfVartype(ZOR_VT_R8);
  // Currency and Date share Double's 8-byte set; Long and Single the 4-byte set.
  for (uint16_t vt : {ZOR_VT_CY, ZOR_VT_DATE}) {
    const zorTypeDescr *d = typeDescrOfVartype(vt);
    // The opcodes are compared by content, so the types may keep separate arrays as long as the
    // values agree.
    EXPECT_EQ(0, memcmp(dbl->pushOpcodes, d->pushOpcodes, 12));
    EXPECT_EQ(0, memcmp(dbl->refOpcodes, d->refOpcodes, 4));
    EXPECT_EQ(dbl->storeOpcode, d->storeOpcode);
    EXPECT_EQ(dbl->derefOpcode, d->derefOpcode);
  }
  const zorTypeDescr *lng = typeDescrOfVartype(ZOR_VT_I4), *sng = typeDescrOfVartype(ZOR_VT_R4);
  EXPECT_EQ(0, memcmp(lng->pushOpcodes, sng->pushOpcodes, 12));
  EXPECT_EQ(ZOR_OP_PUSH_LOC8_B, dbl->pushOpcodes[0]);
  EXPECT_EQ(ZOR_OP_PUSH_GLOBAL8_W, dbl->pushOpcodes[5]);
  EXPECT_EQ(ZOR_OP_GENREF8_W, dbl->refOpcodes[1]);
  EXPECT_EQ(ZOR_OP_PUSHZ8, dbl->zeroOpcode);
  const zorTypeDescr *i2 = typeDescrOfVartype(ZOR_VT_I2);
  EXPECT_EQ(ZOR_OP_PUSHI_0, i2->zeroOpcode);
  EXPECT_EQ(ZOR_OP_POP, i2->popOpcode);
  EXPECT_EQ(ZOR_OP_STORE2, i2->storeOpcode);
  const zorTypeDescr *v = typeDescrOfVartype(ZOR_VT_VARIANT);
  EXPECT_EQ(ZOR_OP_PUSH_MD_V_B, v->pushOpcodes[2]);
  EXPECT_EQ(ZOR_OP_STORE_V, v->storeOpcode);
  // The String record has no opcode arrays at all, so code that indexes them must check for null
  // first.
  EXPECT_EQ(nullptr, typeDescrOfVartype(ZOR_VT_BSTR)->pushOpcodes);
  EXPECT_EQ(nullptr, typeDescrOfVartype(ZOR_VT_BSTR)->refOpcodes);

  // There are two object records with equal name, type code and size. They differ in their push
  // and dereference opcodes, and the lookup by variant type does not return the non-null one,
  // which has its own accessor.
  const zorTypeDescr *obj = typeDescrOfVartype(ZOR_VT_DISPATCH);
  const zorTypeDescr *nonNull = objectNonNullTypeDescr();
  EXPECT_NE(obj, nonNull);
  EXPECT_STREQ("object", nonNull->name);
  EXPECT_EQ(ZOR_OP_PUSH4_NEW_LOC_B, obj->pushOpcodes[0]);
  EXPECT_EQ(ZOR_OP_PUSH4_NEW_DEREF, obj->derefOpcode);
  EXPECT_EQ(ZOR_OP_PUSH4_NONULL_LOC_B, nonNull->pushOpcodes[0]);
  EXPECT_EQ(ZOR_OP_PUSH4_NONULL_GLOBAL_W, nonNull->pushOpcodes[5]);
  EXPECT_EQ(ZOR_OP_DEREF_NONULL, nonNull->derefOpcode);
  EXPECT_EQ(obj->typeCode, nonNull->typeCode);
  EXPECT_EQ(obj->size, nonNull->size);
  EXPECT_EQ(0, obj->storeOpcode);
}

}  // namespace
