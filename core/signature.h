// Declaration signatures: a CRC-32 over a canonical byte sequence of a
// declaration, stored in compiled modules and compared at load time so that
// a changed definition is noticed.
#pragma once
#include <stdint.h>
#include "zor_types.h"

// Every signature starts here and is not inverted at the end.
#define ZOR_CRC_START 0xFFFFFFFFu

uint32_t updateCrc32(uint32_t crc, const void *bytes, uint16_t length);

// Bounds of an array declaration as a signature sees them.
struct zorArrayShape {
  uint16_t dimensions;
  const int16_t *bounds;   // lower, upper per dimension
  uint16_t elementTypeId;  // type or class id of record and object elements
};

// What a type signature needs to know about the types a declaration names.
// The base answers from the instance's registered types.
class zorTypeSource {
public:
  explicit zorTypeSource(zorInstance *instance) : instance(instance) {}
  virtual ~zorTypeSource() {}
  // Name of the record, dialog or ADT type of this id; null when unknown.
  virtual const char *typeName(uint16_t id) const;
  // Signature stored in the layout of the type of this id (0 when unknown).
  virtual uint32_t layoutSignature(uint16_t id) const;
  // Name of the class of this id; null when unknown.
  virtual const char *className(uint16_t id) const;
  zorInstance *instance;
};

// Layout field as the record signature reads it (the 8-byte layout entry).
#pragma pack(push, 1)
struct zorSignatureField {
  uint32_t typeWord;
  uint16_t offset;
  uint16_t flags;
};
#pragma pack(pop)

// Feeds the prefix, the upper-cased name and its NUL. Returns 7 instead when
// the temporary copy cannot be had.
uint32_t computeNameSignature(uint32_t crc, zorInstance *instance, char prefix, const char *name);
// Feeds the canonical bytes of one datatype word. `array` supplies the bounds
// of an array declaration (null: none known). `types` may be null (the
// instance's types are used).
uint32_t computeTypeSignature(uint32_t crc, zorInstance *instance, const zorTypeSource *types,
                              zorDataType datatype, bool recordsByName, bool elementIdFromType,
                              const zorArrayShape *array = nullptr);
// Signature of a constant's value. For String (4) `value` is a string
// descriptor, for a fixed String its bytes (length in the datatype's high
// half), else the value's bytes (a 16-byte variant for Variant).
uint32_t computeValueSignature(const void *value, zorDataType datatype, zorInstance *instance);
uint32_t computeRecordSignature(zorInstance *instance, const zorTypeSource *types,
                                uint16_t fieldCount, const zorSignatureField *fields,
                                const char *typeName);
uint32_t computeProcSignature(zorInstance *instance, const char *name,
                              const zorTypeSource *types, zorDataType resultType,
                              uint16_t paramCount, const zorDataType *paramTypes);
// The first name, then the entry's name (from the module's name list).
uint32_t computeExternalSignature(zorInstance *instance, const char *firstName,
                                  const char *entryName);
