// The typed-data pass: one table-driven walk over a data block (module data
// area, procedure frame, global, record value, array elements) that
// initialises, releases or duplicates the fields that own resources:
// strings, variants, objects, arrays, nested records, dialogs, host
// application-data-type values and per-element locks.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"

class zorInstance;
class zorContext;
class zorAllocCtx;
struct zorModule;

// Operation flags; a field takes part when its flags hold every bit of the
// operation, and a layout whose summary lacks one is skipped whole.
#define ZOR_TD_INIT 0x01
#define ZOR_TD_RELEASE 0x02
#define ZOR_TD_FRAME 0x04          // procedure locals; not passed into nested records
#define ZOR_TD_COPY 0x10           // a record copy takes ownership of its own resources
#define ZOR_TD_INIT_OBJECTS 0x80   // class-id words and created objects only
#define ZOR_TD_FRAME_ENTER (ZOR_TD_INIT | ZOR_TD_FRAME)
#define ZOR_TD_FRAME_EXIT (ZOR_TD_RELEASE | ZOR_TD_FRAME)

// Operation words of the host type handler (the storage-class word goes in
// the low byte).
#define ZOR_TD_HOST_INIT 0x200
#define ZOR_TD_HOST_RELEASE 0x400

// Array descriptor flags (the 8-byte descriptor owning an array block).
#define ZOR_ARRAY_DESCR 0x4200
#define ZOR_ARRAY_RELEASED 0x0001   // the field takes part in releases
#define ZOR_ARRAY_DYNAMIC 0x0002    // declared without bounds

#pragma pack(push, 1)
// One field of a layout: the same 8 bytes as a module's variable tables and
// layout fields. High half of the type: a layout number (module), a type or
// class id (instance), or a fixed-string length.
struct zorTypeField {
  uint32_t type;
  uint16_t offset;
  uint16_t flags;
};
// Head of an array block; the bounds and then the elements follow (the
// first dimension varies fastest).
struct zorArrayHeader {
  uint32_t module;       // handle of the declaring module, 0xFFFFFFFF none
  uint16_t elementSize;
  uint8_t reserved;
  uint8_t dims;
  uint32_t elementType;
};
struct zorArrayBound {
  int16_t lower;
  int16_t upper;
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorTypeField) == 8, "layout fields are 8 bytes");
ZOR_STATIC_ASSERT(sizeof(zorArrayHeader) == 12, "array block header is 12 bytes");

struct zorTypeLayout {
  uint16_t fieldCount;
  uint16_t flags;              // OR of the field flags
  const zorTypeField *fields;
};

// Layouts in the module format that belong to no module: the global
// store's type table, which outlives the modules whose globals it
// describes. Layout number i is layouts[i]; object class ids in it are
// the instance's.
struct zorLayoutSet {
  uint16_t count;
  uint8_t *const *layouts;
};
// The module word of an array block whose element types are the global
// store's layouts (never a module handle: slot 0xFFFF does not exist).
#define ZOR_ARRAY_GLOBAL_TYPES 0xFFFFFFFEu

struct zorArrayDecl {
  uint32_t elementType;
  uint8_t dims;
  uint16_t elementSize;
  const zorArrayBound *bounds;  // dims pairs
};

// The layout of a module's counted variable table {u16 count, u16 OR of the
// flags, 8-byte entries}; an empty layout for null.
zorTypeLayout layoutOfVarTable(const uint8_t *table);
// The fields of the module's kind-0 or kind-2 layout number `index`; false
// when there is none. *dataSize (optional) gets the record's size.
bool moduleRecordLayout(const zorModule *module, uint16_t index, zorTypeLayout *layout,
                        uint16_t *dataSize);

// True for the variables of a variable table that live in the block's
// descriptor area: Strings, arrays and dialog values.
bool zorInDescriptorSlot(uint32_t type);

// Runs the pass over a data block described by a variable table (module
// data, a frame, a class object's data). Variables held in descriptors
// (Strings, arrays, dialog values) are at their offsets in `descriptors`,
// the block's descriptor area; with null every field is in the block.
// Returns the first error of the pass, else the error pending in the
// context (which is then cleared). A copy goes on past a failing field so
// that the destination never shares a resource with the source; it
// returns the first error.
zorStatus walkDataBlock(zorInstance *instance, uint16_t storageClass, zorModule *module,
                        uint16_t operation, const zorTypeLayout *layout, void *destination,
                        const void *descriptors, zorContext *context);
// One record value of type `typeId`: the module's layout number, or the
// instance's type id when module is null.
zorStatus walkRecord(zorInstance *instance, zorModule *module, uint16_t typeId, void *destination,
                     const void *source, uint16_t operation, zorContext *context);
// dst = src for a record type that owns resources: the destination's are
// released, the bytes copied, and the copy made to own its strings, variant
// payloads, arrays and object references. Same address: nothing.
zorStatus copyRecord(zorInstance *instance, zorModule *module, uint16_t typeId, void *dst,
                     const void *src, zorContext *context);
// `count` values of one datatype at `address`, `elementSize` bytes apart
// (0: the type's own size). Numeric types return at once; initialising
// Strings, Variants and objects does nothing.
zorStatus walkVariable(zorInstance *instance, zorModule *module, uint32_t datatype, void *address,
                       uint16_t operation, zorContext *context, uint16_t count = 1,
                       uint16_t elementSize = 0);

// `count` elements of an array block from `first` on, their user types
// resolved where the block says (its module, the global store's layouts,
// or the instance's types).
zorStatus walkArrayElements(zorInstance *instance, const zorArrayHeader *block, void *first,
                            uint16_t count, uint16_t operation, zorContext *context);
// walkVariable over a value whose user types are numbered in a layout set.
zorStatus walkLayoutValue(zorInstance *instance, const zorLayoutSet *types, uint32_t datatype,
                          void *address, uint16_t operation, zorContext *context);
// Bytes of one value whose user types are numbered in a layout set.
uint16_t layoutValueSize(zorInstance *instance, const zorLayoutSet *types, uint32_t datatype);

// A new block for an array descriptor: 0, or 7 when the owner's heap is out
// of memory (the descriptor is then left alone). The element count is the
// product of the extents in 16 bits (0 dimensions: 0 elements).
zorStatus allocArrayBlock(zorAllocCtx *owner, zorModuleHandle module, const zorArrayDecl &decl,
                          uint16_t fieldFlags, zorStringDescr *out);
// Element count of an array block (0 for null).
uint16_t arrayElementCount(const zorArrayHeader *block);
// Address of the first element of an array block.
inline uint8_t *arrayElements(zorArrayHeader *block) {
  return reinterpret_cast<uint8_t *>(block) + sizeof(zorArrayHeader) + 4u * block->dims;
}
// Bytes of one value of a datatype held in a slot by value (records: their
// size), 0 when unknown.
uint16_t typedValueSize(zorInstance *instance, const zorModule *module, uint32_t datatype);

// True when the 4 bytes at the pointer cannot be read.
bool isUnreadablePointer(const void *pointer);
