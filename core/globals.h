// The instance's global store: one record per named global shared by the
// host and every loaded module, the values, a 32-bucket name hash, and the
// linking of a module's GLOBAL declarations into it.
//
// Values live in chained blocks that never move, so the address of a value
// (held by hosts through ZorGetGlobal and by running scripts through pushed
// references) stays valid for the life of the global. A value's 16-bit
// offset is its position in the chain as if the blocks were laid end to end.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_globals.h"
#include "typeddata.h"

class zorInstance;
struct zorModule;
struct zorNamePool;

// Record flags.
inline constexpr uint16_t ZOR_GF_STRING = 0x0002;
inline constexpr uint16_t ZOR_GF_OWNS = 0x0010;        // with 0x0002: a String or Variant
inline constexpr uint16_t ZOR_GF_INITIALISED = 0x0020; // the declaration carries the value
inline constexpr uint16_t ZOR_GF_OBJECT = 0x0040;
inline constexpr uint16_t ZOR_GF_HOST = 0x0200;        // ZorCreateGlobalEx flag 2

#pragma pack(push, 1)
struct zorGlobalRecord {
  uint32_t datatype;   // object kinds: the instance's class id in the high half
  uint16_t offset;     // in the value area
  uint16_t flags;      // ZOR_GF_* and the declaration's own bits
  uint32_t signature;  // of the declaration
  uint32_t size;       // bytes of the value
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorGlobalRecord) == 16, "global records are 16 bytes");

// Growth steps of the store.
inline constexpr uint16_t ZOR_GLOBAL_RECORDS_FIRST = 256;
inline constexpr uint16_t ZOR_GLOBAL_RECORDS_STEP = 128;
inline constexpr uint32_t ZOR_GLOBAL_VALUES_FIRST = 2048;
inline constexpr uint32_t ZOR_GLOBAL_VALUES_STEP = 1024;
inline constexpr uint32_t ZOR_GLOBAL_VALUES_MAX = 0x10000;  // offsets are 16-bit
inline constexpr uint16_t ZOR_GLOBAL_NAME_MAX = 40;

struct zorGlobalNode;
struct zorValueBlock;

struct zorGlobalStore {
  uint16_t count = 0;       // records in use (freed ones stay, zeroed)
  uint16_t flags = 0;       // OR of every record's flags
  uint16_t capacity = 0;
  zorGlobalRecord *records = nullptr;
  zorGlobalNode *buckets[32] = {};
  zorNamePool *names = nullptr;
  zorValueBlock *values = nullptr;  // first block; later ones chained
  uint32_t valueEnd = 0;            // logical end of the placed values
  // Type table: copies of the record and array layouts that globals use,
  // their user types renumbered into this table and their class ids made
  // the instance's, so that values outlive the modules that declared them.
  uint16_t typeCapacity = 0;
  uint8_t **types = nullptr;
  zorLayoutSet typeSet = {0, nullptr};  // {count, types}
};

// Bucket of a name (0-31).
uint16_t zorGlobalNameHash(const char *name);

// Record index of a global, or -1.
int32_t zorFindGlobal(const zorInstance *instance, const char *name);
// The record of an index, or null (no store, past the end).
const zorGlobalRecord *zorGlobalRecordAt(const zorInstance *instance, uint16_t index);
// Address of a global's value; null when there is none.
void *zorGlobalAddress(const zorInstance *instance, uint16_t index);
// Bytes the value area holds in its blocks (0 without a store).
uint32_t zorGlobalValueCapacity(const zorInstance *instance);

// Address of the module's global `number` (numbered from 1 as its code uses
// them); null when the module does not declare it.
void *zorModuleGlobalAddress(const zorInstance *instance, const zorModule *module, uint16_t number);

// Links the module's global declarations into the store: every declaration
// is checked first (904, 905), then each is created or joined. The first
// failure is returned; the module's reference table is made on success.
zorStatus zorLinkModuleGlobals(zorInstance *instance, zorModule *module);
// Frees the module's reference table (the globals stay).
void zorUnlinkModuleGlobals(zorModule *module);

// The store's type table as a layout set for the typed-data pass (null
// when there is no store).
const zorLayoutSet *zorGlobalLayouts(zorInstance *instance);

// Instance termination: every value that owns something is released. The
// store's memory goes with the instance heap.
zorStatus zorReleaseGlobals(zorInstance *instance);
