// Datatype codes (zorDataType) and the built-in type descriptors.
//
// A datatype code is 32 bits: the low half holds the kind and its flags, the
// high half the fixed-string length or the type/class id. Every type test
// compares the kind, i.e. the code masked with ZOR_DT_KIND_MASK.
#pragma once
#include <stdint.h>
#include "zor_types.h"

// Kinds (low half masked with ZOR_DT_KIND_MASK).
constexpr zorDataType ZOR_DT_EMPTY = 0;
constexpr zorDataType ZOR_DT_CLASSID_PARAM = 1;   // hidden class-id parameter (0x0101: by value)
constexpr zorDataType ZOR_DT_STRING = 4;
constexpr zorDataType ZOR_DT_VOID = 5;
constexpr zorDataType ZOR_DT_FIXSTRING = 6;       // length in the high half
constexpr zorDataType ZOR_DT_VARIANT = 7;
constexpr zorDataType ZOR_DT_NULL = 8;
constexpr zorDataType ZOR_DT_CONTEXT = 9;         // engine context parameter
constexpr zorDataType ZOR_DT_SELF_OBJECT = 10;    // object a method is called on
constexpr zorDataType ZOR_DT_SELF_OBJECT2 = 11;   // same (0x010B: hidden first parameter)
constexpr zorDataType ZOR_DT_I2VALUE = 12;        // 2-byte value converting as Integer
constexpr zorDataType ZOR_DT_LOCK = 14;           // lock field of a record
constexpr zorDataType ZOR_DT_INVALID = 15;        // reported for a missing symbol
constexpr zorDataType ZOR_DT_INTEGER = 0x80;
constexpr zorDataType ZOR_DT_LONG = 0x81;
constexpr zorDataType ZOR_DT_SINGLE = 0x82;
constexpr zorDataType ZOR_DT_DOUBLE = 0x83;
constexpr zorDataType ZOR_DT_CURRENCY = 0x84;
constexpr zorDataType ZOR_DT_DATE = 0x85;
constexpr zorDataType ZOR_DT_RECORD = 0x2000;     // user record (TYPE), type id high
constexpr zorDataType ZOR_DT_USER_DIALOG = 0x2001;
constexpr zorDataType ZOR_DT_APP_DIALOG = 0x2002;
constexpr zorDataType ZOR_DT_AUTO_OBJECT = 0x2003; // As New / auto-creating class
constexpr zorDataType ZOR_DT_APP_DATA = 0x2004;
constexpr zorDataType ZOR_DT_OBJECT_OUT = 0x2005;  // object output parameter
constexpr zorDataType ZOR_DT_OBJECT = 0x2008;      // registered-class object
constexpr zorDataType ZOR_DT_DIALOG_DESCR = 0x2201;
constexpr zorDataType ZOR_DT_MISSING = 0x8000;

// Flags of the low half.
constexpr zorDataType ZOR_DT_BYVALUE = 0x0100;
constexpr zorDataType ZOR_DT_ARRAY = 0x4000;
constexpr zorDataType ZOR_DT_KIND_MASK = 0x22FF;

// String descriptor held by value.
constexpr zorDataType ZOR_DT_STRING_BYVALUE = ZOR_DT_STRING | ZOR_DT_BYVALUE;  // 260

// Reserved class ids.
constexpr uint16_t ZOR_DT_CLASSSELF = 0xFFFF;           // in the high half: the class being registered
constexpr zorDataType ZOR_DT_NOT_A_CLASS = 0xFFFE2008u;  // method registered outside any class

inline zorDataType zorDtKind(zorDataType dt) { return dt & ZOR_DT_KIND_MASK; }
inline uint16_t zorDtLow(zorDataType dt) { return (uint16_t)(dt & 0xFFFF); }
inline uint16_t zorDtHigh(zorDataType dt) { return (uint16_t)(dt >> 16); }
inline zorDataType zorMakeDataType(zorDataType low, uint16_t high) {
  return (low & 0xFFFF) | ((zorDataType)high << 16);
}
inline bool zorDtIsArray(zorDataType dt) { return (dt & ZOR_DT_ARRAY) != 0; }
inline bool zorDtIsByValue(zorDataType dt) { return (dt & ZOR_DT_BYVALUE) != 0; }

// OLE VARTYPE values used by the descriptor table and the variants.
constexpr uint16_t ZOR_VT_EMPTY = 0;
constexpr uint16_t ZOR_VT_NULL = 1;
constexpr uint16_t ZOR_VT_I2 = 2;
constexpr uint16_t ZOR_VT_I4 = 3;
constexpr uint16_t ZOR_VT_R4 = 4;
constexpr uint16_t ZOR_VT_R8 = 5;
constexpr uint16_t ZOR_VT_CY = 6;
constexpr uint16_t ZOR_VT_DATE = 7;
constexpr uint16_t ZOR_VT_BSTR = 8;
constexpr uint16_t ZOR_VT_DISPATCH = 9;
constexpr uint16_t ZOR_VT_ERROR = 10;    // the "missing" row
constexpr uint16_t ZOR_VT_BOOL = 11;     // no descriptor
constexpr uint16_t ZOR_VT_VARIANT = 12;
constexpr uint16_t ZOR_VT_NONE = 0xFFFF; // no variant type / no retry

// Low half of the code only, flags not stripped: String -> ZOR_VT_NONE.
uint16_t vartypeOfDataType(zorDataType dt);
// Masked with ZOR_DT_KIND_MASK first; String -> ZOR_VT_BSTR.
uint16_t vartypeOfDataTypeMasked(zorDataType dt);
// Type to retry an operation in after an overflow, or ZOR_VT_NONE.
uint16_t widerNumericType(uint16_t vt);

// Copy-back classes of by-reference arguments (OP_COPYBK_W).
enum zorCopyBackClass : uint16_t {
  ZOR_COPYBK_VARIANT = 0,
  ZOR_COPYBK_FIXSTRING = 1,
  ZOR_COPYBK_STRING = 2,
  ZOR_COPYBK_2BYTE = 3,
  ZOR_COPYBK_4BYTE = 4,
  ZOR_COPYBK_8BYTE = 5,
};

#pragma pack(push, 1)
// The built-in type descriptor: a packed 28-byte record that follows its
// 12-byte zero-padded name (zorTypeDescrEntry).
struct zorTypeDescr {
  const char *name;
  zorDataType typeCode;
  uint16_t size;
  const uint16_t *refOpcodes;   // [2]: GENREF with byte operand, word operand; null: none
  const uint16_t *pushOpcodes;  // [6]: local B/W, module B/W, global B/W; null: none
  uint16_t storeOpcode;
  uint16_t popOpcode;
  uint16_t zeroOpcode;
  uint16_t derefOpcode;
  uint16_t copyBackClass;
};
struct zorTypeDescrEntry {
  char nameText[12];
  zorTypeDescr descr;
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorTypeDescr) == 28, "zorTypeDescr is 28 bytes");
ZOR_STATIC_ASSERT(sizeof(zorTypeDescrEntry) == 40, "name + descriptor is 40 bytes");

constexpr int ZOR_TYPE_DESCR_COUNT = 13;

// Descriptor of a VARTYPE 0..12; null for 11 (VT_BOOL), ZOR_VT_NONE and
// anything out of range.
const zorTypeDescr *typeDescrOfVartype(uint16_t vt);
// Descriptor of a datatype through vartypeOfDataTypeMasked; null when none.
const zorTypeDescr *typeDescrOfDataType(zorDataType dt);
// The "object" descriptor with the non-null push and dereference opcodes.
const zorTypeDescr *objectNonNullTypeDescr();
