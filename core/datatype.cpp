// Datatype mappings and the built-in type descriptor table.
#include "datatype.h"
#include "opcodes.h"

// Translates datatype codes into VARTYPE numbers and VARTYPE numbers into type descriptors. A
// lookup by datatype masks the code, turns it into a VARTYPE and uses that as the index of both
// the constant rows and the table built from them. The table is one static object filled on the
// first successful lookup, so callers get pointers into shared storage that they neither own nor
// free. Codes with no VARTYPE become ZOR_VT_NONE, which the range test turns into a null
// descriptor.
uint16_t vartypeOfDataType(zorDataType dt) {
  switch (dt & 0xFFFF) {
    case ZOR_DT_EMPTY: return ZOR_VT_EMPTY;
    case ZOR_DT_VARIANT: return ZOR_VT_VARIANT;
    case ZOR_DT_NULL: return ZOR_VT_NULL;
    case ZOR_DT_I2VALUE: return ZOR_VT_I2;
    case ZOR_DT_INTEGER: return ZOR_VT_I2;
    case ZOR_DT_LONG: return ZOR_VT_I4;
    case ZOR_DT_SINGLE: return ZOR_VT_R4;
    case ZOR_DT_DOUBLE: return ZOR_VT_R8;
    case ZOR_DT_CURRENCY: return ZOR_VT_CY;
    case ZOR_DT_DATE: return ZOR_VT_DATE;
    case ZOR_DT_AUTO_OBJECT:
    case ZOR_DT_OBJECT: return ZOR_VT_DISPATCH;
    default: return ZOR_VT_NONE;
  }
}

// String is tested here because the unmasked mapping has no case for it. Masking drops the
// by-value and array flags and the high half: 0x4181, an array of Long by value, becomes 0x81 and
// gives ZOR_VT_I4.
uint16_t vartypeOfDataTypeMasked(zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  if (kind == ZOR_DT_STRING) return ZOR_VT_BSTR;
  return vartypeOfDataType(kind);
}

// The steps run from I2 to I4 to R8 and then stop, so a caller that retries in the returned type
// ends after two retries at the latest.
uint16_t widerNumericType(uint16_t vt) {
  switch (vt) {
    case ZOR_VT_I2: return ZOR_VT_I4;
    case ZOR_VT_I4:
    case ZOR_VT_R4:
    case ZOR_VT_DATE: return ZOR_VT_R8;
    default: return ZOR_VT_NONE;
  }
}

namespace {

// Opcode sets shared by the rows (Currency and Date use the 8-byte set of
// Double; Long and Single the 4-byte set).
const uint16_t kRef2[2] = {ZOR_OP_GENREF2_B, ZOR_OP_GENREF2_W};
const uint16_t kRef4[2] = {ZOR_OP_GENREF4_B, ZOR_OP_GENREF4_W};
const uint16_t kRef8[2] = {ZOR_OP_GENREF8_B, ZOR_OP_GENREF8_W};
const uint16_t kRefV[2] = {ZOR_OP_GENREF_V_B, ZOR_OP_GENREF_V_W};

const uint16_t kPush2[6] = {ZOR_OP_PUSH_LOC2_B, ZOR_OP_PUSH_LOC2_W, ZOR_OP_PUSH_MD2_B,
                            ZOR_OP_PUSH_MD2_W, ZOR_OP_PUSH_GLOBAL2_B, ZOR_OP_PUSH_GLOBAL2_W};
const uint16_t kPush4[6] = {ZOR_OP_PUSH_LOC4_B, ZOR_OP_PUSH_LOC4_W, ZOR_OP_PUSH_MD4_B,
                            ZOR_OP_PUSH_MD4_W, ZOR_OP_PUSH_GLOBAL4_B, ZOR_OP_PUSH_GLOBAL4_W};
const uint16_t kPush8[6] = {ZOR_OP_PUSH_LOC8_B, ZOR_OP_PUSH_LOC8_W, ZOR_OP_PUSH_MD8_B,
                            ZOR_OP_PUSH_MD8_W, ZOR_OP_PUSH_GLOBAL8_B, ZOR_OP_PUSH_GLOBAL8_W};
const uint16_t kPushV[6] = {ZOR_OP_PUSH_LOC_V_B, ZOR_OP_PUSH_LOC_V_W, ZOR_OP_PUSH_MD_V_B,
                            ZOR_OP_PUSH_MD_V_W, ZOR_OP_PUSH_GLOBAL_V_B, ZOR_OP_PUSH_GLOBAL_V_W};
const uint16_t kPushObj[6] = {ZOR_OP_PUSH4_NEW_LOC_B, ZOR_OP_PUSH4_NEW_LOC_W,
                              ZOR_OP_PUSH4_NEW_MD_B, ZOR_OP_PUSH4_NEW_MD_W,
                              ZOR_OP_PUSH4_NEW_GLOBAL_B, ZOR_OP_PUSH4_NEW_GLOBAL_W};
const uint16_t kPushObjNonNull[6] = {ZOR_OP_PUSH4_NONULL_LOC_B, ZOR_OP_PUSH4_NONULL_LOC_W,
                                     ZOR_OP_PUSH4_NONULL_MD_B, ZOR_OP_PUSH4_NONULL_MD_W,
                                     ZOR_OP_PUSH4_NONULL_GLOBAL_B, ZOR_OP_PUSH4_NONULL_GLOBAL_W};

// Each descriptor's name pointer refers to the 12-byte text in front of it,
// so the rows are filled in at first use.
struct zorTypeDescrRow {
  // Points at a string literal; fillEntry copies the characters, so the finished descriptor does
  // not refer to it.
  const char *name;
  zorDataType code;
  uint16_t size;
  const uint16_t *ref;
  const uint16_t *push;
  uint16_t store, pop, zero, deref, copyBack;
  bool present;
};

// The position of a row is its VARTYPE number, so rows must not be reordered or removed. Row 11 is
// a placeholder that keeps "variant" at index 12, and its false flag makes lookups return null.
const zorTypeDescrRow kRows[ZOR_TYPE_DESCR_COUNT] = {
    {"empty", ZOR_DT_EMPTY, 0, nullptr, nullptr, 0, 0, 0, 0, ZOR_COPYBK_VARIANT, true},
    {"null", ZOR_DT_NULL, 0, nullptr, nullptr, 0, 0, 0, 0, ZOR_COPYBK_VARIANT, true},
    {"integer", ZOR_DT_INTEGER, 2, kRef2, kPush2, ZOR_OP_STORE2, ZOR_OP_POP, ZOR_OP_PUSHI_0,
     ZOR_OP_DEREF2, ZOR_COPYBK_2BYTE, true},
    {"long", ZOR_DT_LONG, 4, kRef4, kPush4, ZOR_OP_STORE4, ZOR_OP_POP4, ZOR_OP_PUSHZ4,
     ZOR_OP_DEREF4, ZOR_COPYBK_4BYTE, true},
    {"single", ZOR_DT_SINGLE, 4, kRef4, kPush4, ZOR_OP_STORE4, ZOR_OP_POP4, ZOR_OP_PUSHZ4,
     ZOR_OP_DEREF4, ZOR_COPYBK_4BYTE, true},
    {"double", ZOR_DT_DOUBLE, 8, kRef8, kPush8, ZOR_OP_STORE8, ZOR_OP_POP8, ZOR_OP_PUSHZ8,
     ZOR_OP_DEREF8, ZOR_COPYBK_8BYTE, true},
    {"currency", ZOR_DT_CURRENCY, 8, kRef8, kPush8, ZOR_OP_STORE8, ZOR_OP_POP8, ZOR_OP_PUSHZ8,
     ZOR_OP_DEREF8, ZOR_COPYBK_8BYTE, true},
    {"date", ZOR_DT_DATE, 8, kRef8, kPush8, ZOR_OP_STORE8, ZOR_OP_POP8, ZOR_OP_PUSHZ8,
     ZOR_OP_DEREF8, ZOR_COPYBK_8BYTE, true},
    {"string", ZOR_DT_STRING, 4, nullptr, nullptr, 0, 0, 0, 0, ZOR_COPYBK_STRING, true},
    {"object", ZOR_DT_OBJECT, 6, kRef4, kPushObj, 0, ZOR_OP_POP4, ZOR_OP_PUSHZ4,
     ZOR_OP_PUSH4_NEW_DEREF, ZOR_COPYBK_VARIANT, true},
    {"missing", ZOR_DT_MISSING, 0, nullptr, nullptr, 0, 0, 0, 0, ZOR_COPYBK_VARIANT, true},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0, 0, false},
    {"variant", ZOR_DT_VARIANT, 16, kRefV, kPushV, ZOR_OP_STORE_V, ZOR_OP_POP_V, ZOR_OP_PUSHZ_V,
     ZOR_OP_DEREF_V, ZOR_COPYBK_VARIANT, true},
};

// Differs from the "object" row only in its push set and dereference opcode. It stands apart
// because index 9 of the table is already taken by that row.
const zorTypeDescrRow kObjectNonNullRow = {
    "object", ZOR_DT_OBJECT, 6, kRef4, kPushObjNonNull, 0, ZOR_OP_POP4, ZOR_OP_PUSHZ4,
    ZOR_OP_DEREF_NONULL, ZOR_COPYBK_VARIANT, true};

// The entry must be zeroed beforehand, since the copy writes no terminator and relies on the
// padding left in nameText. A name may therefore have at most 11 characters.
void fillEntry(zorTypeDescrEntry &e, const zorTypeDescrRow &r) {
  for (int i = 0; i < 12 && r.name && r.name[i]; ++i) e.nameText[i] = r.name[i];
  // This pointer refers into the entry itself, so an entry has to be filled where it will stay; a
  // copy would still point at the name of its source.
  e.descr.name = e.nameText;
  e.descr.typeCode = r.code;
  e.descr.size = r.size;
  e.descr.refOpcodes = r.ref;
  e.descr.pushOpcodes = r.push;
  e.descr.storeOpcode = r.store;
  e.descr.popOpcode = r.pop;
  e.descr.zeroOpcode = r.zero;
  e.descr.derefOpcode = r.deref;
  e.descr.copyBackClass = r.copyBack;
}

struct zorTypeDescrTable {
  zorTypeDescrEntry entries[ZOR_TYPE_DESCR_COUNT] = {};
  zorTypeDescrEntry objectNonNull = {};
  zorTypeDescrTable() {
    // Rows that are not present are skipped and leave their entry all zero.
    for (int i = 0; i < ZOR_TYPE_DESCR_COUNT; ++i)
      if (kRows[i].present) fillEntry(entries[i], kRows[i]);
    fillEntry(objectNonNull, kObjectNonNullRow);
  }
};

// Built on first use (thread-safe static), so no start-up order matters.
const zorTypeDescrTable &table() {
  static const zorTypeDescrTable t;
  return t;
}

}  // namespace

// Presence is read from the constant rows, so a refused VARTYPE returns before the table is built.
const zorTypeDescr *typeDescrOfVartype(uint16_t vt) {
  if (vt >= ZOR_TYPE_DESCR_COUNT || !kRows[vt].present) return nullptr;
  return &table().entries[vt].descr;
}

// For ZOR_DT_STRING_BYVALUE, 0x0104 masks to 4, maps to VARTYPE 8 and yields the "string" row.
const zorTypeDescr *typeDescrOfDataType(zorDataType dt) {
  return typeDescrOfVartype(vartypeOfDataTypeMasked(dt));
}

const zorTypeDescr *objectNonNullTypeDescr() { return &table().objectNonNull.descr; }
