// Frame layout while a procedure or the module is compiled: permanent slots
// for declared variables, statement temporaries that every statement reuses,
// the reusable "_" String, dialog and Variant temporaries, the size of the
// run-time list of temporaries each statement releases, and the storage size
// of every datatype.
//
// Offsets are 16-bit: permanent slots stop short of 0x8000 bytes per pool,
// and so do statement temporaries (the frame is addressed with non-negative
// 16-bit offsets, so a range past it would overlap the frame's other parts).
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorAllocCtx;
class zorErrorSink;

// Largest pool size: the first offset that is no longer usable.
constexpr uint16_t ZOR_FRAME_POOL_LIMIT = 0x8000;
constexpr uint16_t ZOR_FRAME_GROWTH = 5;
constexpr uint16_t ZOR_TEMP_LIST_EMPTY = 4;   // a list without entries
constexpr uint16_t ZOR_TEMP_LIST_ENTRY = 8;

struct zorFrameRange {
  uint16_t start, end, cursor;  // end 0: unused
};

struct zorFramePool {
  uint16_t capacity = 0;
  zorFrameRange *ranges = nullptr;
  uint16_t top = 0;  // first free byte
};

// The "_" variables of one datatype: made on demand, reused from the first
// at every statement.
struct zorTempTable {
  zorDataType type = 0;
  uint16_t capacity = 0;
  uint16_t count = 0;      // "_" variables made
  uint16_t next = 0;       // next reusable one
  int16_t *slots = nullptr;
};

// Operands of a procedure's ENTER_W.
struct zorFrameSizes {
  uint16_t descriptorCount;  // descriptor pool top / 8
  uint16_t localsSize;       // value top + descriptor top + largest temporary list
  uint16_t argumentBytes;    // 4 per parameter
  uint16_t tempListSize;     // the largest temporary list
};

// Declares a "_" local of the datatype (a kind-9 variable of storage class 4)
// and gives it storage at once; answers its slot, or -1 after reporting.
typedef int16_t (*zorTempVarDeclarer)(void *owner, zorDataType type);

class zorFrameState {
public:
  // Start of a compile: pools with 5 ranges, temporary tables with 5 slots,
  // temporary-list sizes 4, the out-of-memory mark cleared. 0 or 7.
  int16_t init(zorAllocCtx *heap, zorErrorSink *sink, zorInstance *instance);
  // End of a compile (also after an abandon).
  void release();

  // Start of the module and of each procedure, and at its end.
  void reset();
  // Start of each statement: temporaries are reusable again.
  void releaseTemporaries();

  // Module tops while a procedure is compiled.
  void saveMarks(uint16_t area[2]) const;
  void restoreMarks(const uint16_t area[2]);
  void saveModuleMarks() { saveMarks(moduleMarks); }
  void restoreModuleMarks() { restoreMarks(moduleMarks); }

  // Permanent slots (offsets). Past 32 KB -2417 is reported, the pool
  // restarts at 0 and the old top is returned so compilation can go on.
  uint16_t allocValueSlot(zorDataType type);
  uint16_t allocValueBytes(uint32_t n);
  uint16_t allocDescrSlot();

  // Statement temporaries: String, user dialog and Variant temporaries are
  // "_" variables (the slot of the variable); every other type takes a
  // statement range of its storage size (the offset).
  int16_t allocTemp(zorDataType type);
  uint16_t allocTempBytes(uint32_t n);
  int16_t allocStringTemp();

  // The run-time list of temporaries.
  void addTempEntry();
  uint16_t closeTempList();
  uint16_t takeTempListSize();

  // ENTER_W operands at the end of a procedure (the largest temporary list
  // restarts). A frame over 64 KB reports -2417 and answers false.
  bool procedureFrameSizes(uint16_t paramCount, zorFrameSizes *out);

  zorFramePool values;
  zorFramePool descriptors;
  zorTempTable *tempTables = nullptr;  // by datatype
  uint16_t tempTableCount = 0;
  uint16_t tempListSize = ZOR_TEMP_LIST_EMPTY;     // current statement
  uint16_t largestTempList = ZOR_TEMP_LIST_EMPTY;  // of the procedure
  uint16_t moduleMarks[2] = {};
  uint8_t outOfMemory = 0;

  zorTempVarDeclarer declareTemp = nullptr;
  void *declareOwner = nullptr;

  zorAllocCtx *heap = nullptr;
  zorErrorSink *sink = nullptr;
  zorInstance *instance = nullptr;

private:
  uint16_t takePermanent(zorFramePool &pool, uint32_t n);
  bool growRanges(zorFramePool &pool);
  zorTempTable *tableFor(zorDataType type);
  void fail();
};

// Storage size of a datatype; compact is the form of argument slots. A record
// takes the layout size of its type entry (0 when it has no type id).
uint16_t typeStorageSize(zorInstance *instance, zorDataType type, bool compact);

// The compile object's frame state (created on first use in its area slot,
// freed at the end of the compile); null when memory ran out.
class zorParser;
zorFrameState *frameStateOf(zorParser &P);
