// Declaration signatures: CRC-32 (reflected, polynomial 0xEDB88320) over the
// canonical bytes of names, datatypes, values, records and procedures.
#include "signature.h"
#include <windows.h>
#include <string.h>
#include "heap.h"
#include "instance.h"
#include "datatype.h"
#include "symtab.h"
#include "symbols.h"
#include "classids.h"
#include "zor_string.h"

namespace {
// Entry i holds the effect of eight shift steps on byte i, so updateCrc32 needs one lookup per
// byte. For i = 0x80, seven steps shift the bit down to 1 and the eighth gives 0xEDB88320.
struct zorCrcTable {
  uint32_t t[256];
  zorCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
const uint32_t *crcTable() {
  // Built on the first call and only read afterwards.
  static const zorCrcTable table;
  return table.t;
}

uint32_t feedByte(uint32_t crc, uint8_t b) { return updateCrc32(crc, &b, 1); }

// Splits the value low byte first, whatever the machine's byte order: 0x1234 feeds 34, then 12.
uint32_t feedU16(uint32_t crc, uint16_t v) {
  uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  return updateCrc32(crc, b, 2);
}

uint32_t feedU32(uint32_t crc, uint32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  return updateCrc32(crc, b, 4);
}

// Signature type codes of the plain kinds; 0 when the kind has none.
uint8_t plainTypeCode(zorDataType kind) {
  // These codes go into the signatures, so changing one changes the signature of whatever uses
  // that kind. 0 is reserved for "no code", which both callers test for.
  switch (kind) {
    case ZOR_DT_STRING: return 0x01;
    case ZOR_DT_VOID: return 0x02;
    case ZOR_DT_FIXSTRING: return 0x03;
    case ZOR_DT_VARIANT: return 0x0B;
    case ZOR_DT_INTEGER: return 0x04;
    case ZOR_DT_LONG: return 0x05;
    case ZOR_DT_SINGLE: return 0x06;
    case ZOR_DT_DOUBLE: return 0x07;
    case ZOR_DT_CURRENCY: return 0x09;
    case ZOR_DT_DATE: return 0x0A;
    default: return 0;
  }
}

// Modifier bits taken off the low half so that the switches see the bare kind;
// computeTypeSignature tests modifiers on the full datatype instead.
constexpr zorDataType kSignatureFlags = 0x4000 | 0x0400 | 0x0100 | 0x8000;
}  // namespace

// The result can be passed back in as the next start value: feeding a sequence in pieces gives the
// same CRC as feeding it whole. Null bytes leave the CRC unchanged.
uint32_t updateCrc32(uint32_t crc, const void *bytes, uint16_t length) {
  if (!bytes) return crc;
  const uint32_t *t = crcTable();
  const uint8_t *p = (const uint8_t *)bytes;
  for (uint16_t i = 0; i < length; ++i) crc = (crc >> 8) ^ t[(crc ^ p[i]) & 0xFF];
  return crc;
}

// ---- type sources -------------------------------------------------------------------

const char *zorTypeSource::typeName(uint16_t id) const {
  zorRecordTypeSymbol *t = classRecordOf(instance, id);
  return t ? t->name : nullptr;
}

// Through this base, every record fed by layout adds the same four zero bytes; telling layouts
// apart takes an override.
uint32_t zorTypeSource::layoutSignature(uint16_t) const { return 0; }

// The call is virtual, so overriding typeName alone also changes the class names.
const char *zorTypeSource::className(uint16_t id) const { return typeName(id); }

// ---- signatures ------------------------------------------------------------------------

uint32_t computeNameSignature(uint32_t crc, zorInstance *instance, char prefix, const char *name) {
  if (!name) name = "";
  size_t len = strlen(name);
  // Keeps len + 1 within the 16-bit length of updateCrc32; a longer name is signed by its first
  // 65534 characters.
  if (len > 0xFFFE) len = 0xFFFE;
  // The upper-casing works on a copy; short names need no heap.
  char local[256];
  char *copy = local;
  if (len >= sizeof local) {
    copy = instance && instance->heapOwner ? (char *)instance->heapOwner->alloc((uint32_t)len + 1)
                                           : nullptr;
    if (!copy) return 7;
  }
  memcpy(copy, name, len);
  // The terminator is set by hand because a shortened name has none at this position.
  copy[len] = 0;
  CharUpperA(copy);
  crc = feedByte(crc, (uint8_t)prefix);
  crc = updateCrc32(crc, copy, (uint16_t)(len + 1));
  if (copy != local) ZorFreeMem(copy);
  return crc;
}

uint32_t computeTypeSignature(uint32_t crc, zorInstance *instance, const zorTypeSource *types,
                              zorDataType datatype, bool recordsByName, bool elementIdFromType,
                              const zorArrayShape *array) {
  zorTypeSource fallback(instance);
  if (!types) types = &fallback;
  const zorDataType kind = zorDtLow(datatype) & ~kSignatureFlags;
  uint16_t id = zorDtHigh(datatype);

  if (datatype & ZOR_DT_BYVALUE) crc = feedByte(crc, 0x60);
  if (datatype & ZOR_DT_MISSING) crc = feedByte(crc, 0x70);
  // Bit 0x0400 wins over the array bit and feeds only its mark, without dimensions or bounds. A
  // one-dimensional array with bounds 1 to 10 feeds 10 01 01 00 0A 00 ahead of its element's
  // bytes.
  if (datatype & (ZOR_DT_ARRAY | 0x0400)) {
    if (datatype & 0x0400) {
      crc = feedByte(crc, 0x11);
    } else {
      uint16_t dims = array ? array->dimensions : 0;
      crc = feedByte(crc, 0x10);
      crc = feedByte(crc, (uint8_t)dims);
      // Without a shape dims is 0, so the loop ends before array is dereferenced.
      for (uint16_t d = 0; d < dims && array->bounds; ++d) {
        crc = feedU16(crc, (uint16_t)array->bounds[2 * d]);
        crc = feedU16(crc, (uint16_t)array->bounds[2 * d + 1]);
      }
    }
    if (!elementIdFromType && array) id = array->elementTypeId;
  }

  switch (kind) {
    case ZOR_DT_FIXSTRING: {
      // For a fixed String the high half is its length: length 20 feeds 03 23 23 14 00.
      uint8_t b[5] = {0x03, '#', '#', (uint8_t)id, (uint8_t)(id >> 8)};
      return updateCrc32(crc, b, 5);
    }
    case ZOR_DT_RECORD:
    case ZOR_DT_APP_DIALOG:
      // By name, a changed layout of the named type does not alter this signature; by layout it
      // does, as far as the type source reports it.
      if (recordsByName) return computeNameSignature(crc, instance, ' ', types->typeName(id));
      crc = feedByte(crc, kind == ZOR_DT_RECORD ? 0x20 : 0x24);
      return feedU32(crc, types->layoutSignature(id));
    case ZOR_DT_APP_DATA:
      crc = feedByte(crc, 0x21);
      return feedU32(crc, types->layoutSignature(id));
    case ZOR_DT_AUTO_OBJECT:
    case ZOR_DT_OBJECT: {
      // The 16-bit name hash is folded into one byte, so different classes can feed the same one.
      // A hash of 0x1234 gives 0x12 ^ 0x34 = 0x26, then 0x04 for an object or 0x05 for an auto
      // object.
      uint16_t h = hashName(types->className(id), false);
      uint8_t b = (uint8_t)((h >> 8) ^ (h & 0xFF) ^ (kind == ZOR_DT_AUTO_OBJECT ? 0x23 : 0x22));
      return feedByte(crc, b);
    }
    default:
      // A kind without a code adds nothing beyond the modifier bytes already fed.
      if (uint8_t code = plainTypeCode(kind)) crc = feedByte(crc, code);
      return crc;
  }
}

uint32_t computeValueSignature(const void *value, zorDataType datatype, zorInstance *) {
  uint32_t crc = feedByte(ZOR_CRC_START, 0x08);
  zorDataType kind = zorDtLow(datatype) & ~kSignatureFlags;
  uint8_t code = plainTypeCode(kind);
  // Kinds without a value to read stop at the lead byte; a null value below stops after the type
  // code.
  if (!code || kind == ZOR_DT_VOID) return crc;
  crc = feedByte(crc, code);
  if (!value) return crc;
  switch (kind) {
    case ZOR_DT_STRING: {
      const zorStringDescr *d = (const zorStringDescr *)value;
      return d->data ? updateCrc32(crc, d->data, d->length) : crc;
    }
    case ZOR_DT_FIXSTRING: return updateCrc32(crc, value, zorDtHigh(datatype));
    case ZOR_DT_VARIANT: return updateCrc32(crc, value, 16);
    case ZOR_DT_INTEGER: return updateCrc32(crc, value, 2);
    case ZOR_DT_LONG:
    case ZOR_DT_SINGLE: return updateCrc32(crc, value, 4);
    // The early return leaves just these three kinds here. A kind added to plainTypeCode needs its
    // own case unless its value is eight bytes long.
    default: return updateCrc32(crc, value, 8);  // Double, Currency, Date
  }
}

uint32_t computeRecordSignature(zorInstance *instance, const zorTypeSource *types,
                                uint16_t fieldCount, const zorSignatureField *fields,
                                const char *typeName) {
  uint32_t crc = computeNameSignature(ZOR_CRC_START, instance, ' ', typeName);
  crc = feedU16(crc, fieldCount);
  // Only the type words count, in field order; offsets and flags are not fed. Nested records go in
  // by name.
  for (uint16_t i = 0; fields && i < fieldCount; ++i)
    crc = computeTypeSignature(crc, instance, types, fields[i].typeWord, true, false);
  return crc;
}

uint32_t computeProcSignature(zorInstance *instance, const char *name,
                              const zorTypeSource *types, zorDataType resultType,
                              uint16_t paramCount, const zorDataType *paramTypes) {
  uint32_t crc = computeNameSignature(ZOR_CRC_START, instance, '@', name);
  crc = feedU16(crc, paramCount);
  // The result type goes before the parameters, and records are fed by layout signature rather
  // than by name.
  crc = computeTypeSignature(crc, instance, types, resultType, false, true);
  for (uint16_t i = 0; paramTypes && i < paramCount; ++i)
    crc = computeTypeSignature(crc, instance, types, paramTypes[i], false, true);
  return crc;
}

uint32_t computeExternalSignature(zorInstance *instance, const char *firstName,
                                  const char *entryName) {
  // The first CRC seeds the second, so swapping two different names changes the byte sequence.
  uint32_t crc = computeNameSignature(ZOR_CRC_START, instance, '!', firstName);
  return computeNameSignature(crc, instance, '!', entryName);
}
