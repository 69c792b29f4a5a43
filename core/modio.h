// Module I/O support: packed name lists and the pools that build them, the
// section reader for compiled module files, the class table that maps a
// module's own class numbers to the instance's classes, and the binding of
// the host functions and class methods a module calls.
//
// A module file is untrusted: every count, id, size and name read from it is
// checked before use; a bad file is refused with the loader's statuses.
#pragma once
#include <stdint.h>
#include "zor_types.h"

struct zorFile;
struct zorModuleHeader;
struct zorProcDescriptor;
class zorClassTypeSymbol;

// ---- statuses ----------------------------------------------------------------

enum : int16_t {
  ZOR_POOL_ERR_NO_HEAP = -102,
  ZOR_POOL_ERR_NO_MEMORY = -103,
  ZOR_POOL_ERR_TOO_LARGE = -106,     // capacity would pass ZOR_POOL_MAX
  ZOR_POOL_ERR_DUPLICATE = -120,
  ZOR_LIST_ERR_NOT_FOUND = -130,     // also a null list or an index past the end
  ZOR_LIST_ERR_EMPTY_NAME = -131,
  ZOR_POOL_ERR_WRITE = -160,         // short write
  ZOR_MODIO_ERR_PAST_END = 51,       // a read past the end of a module section
  ZOR_MODIO_ERR_SHORT_READ = -1012,  // the file gave fewer bytes than its header promised
  ZOR_MODIO_ERR_BAD_FILE = -1013,    // a count, id, size or name the file cannot hold
  ZOR_MODIO_ERR_NO_METHOD = -2450,   // 63086: the class lacks a member the module calls
  ZOR_MODIO_ERR_OLD_CLASS = -2449,   // 63087: "Script contains an old, incompatible version of a class"
  ZOR_MODIO_ERR_NO_CLASS = -2448,    // 63088: the module's class is not registered
  ZOR_MODIO_ERR_NO_FUNCTION = -2551, // 62985: "The application does not support a function ..."
};

// ---- packed name lists -----------------------------------------------------------
// Names, each ended by NUL, then one more NUL. The index of a name is its
// position from 0; the size of a list is 1 + sum(length + 1), 0 for null.

// Case-insensitive search: 0 and the index; -131 for an empty or null name;
// -130 when not found or the list is null.
int16_t findListString(const char *list, const char *name, uint16_t *index);
// The index-th name; -130 when the list is null or shorter.
int16_t getListString(const char *list, uint16_t index, const char **text);
uint16_t countListStrings(const char *list);
uint32_t getListSize(const char *list);

// ---- name pools ----------------------------------------------------------------

enum : uint16_t {
  ZOR_POOL_ALWAYS_ADD = 1,  // add without looking for the name
  ZOR_POOL_DUP_ERROR = 2,   // a duplicate is an error (-120)
};
enum : uint32_t { ZOR_POOL_MAX = 65512 };

// A packed name list being built.
struct zorNamePool {
  char *text;         // the list; capacity + 1 bytes
  uint16_t flags;     // ZOR_POOL_*
  uint16_t count;     // names in the list
  char *write;        // at the list's terminating NUL
  uint16_t capacity;  // bytes
  uint16_t freeBytes;
  uint16_t grow;      // at least 16
  zorHeap *heap;
};

// 0 and the pool; -106 capacity above ZOR_POOL_MAX, -102 no heap, -103 out of memory.
int16_t createNamePool(zorHeap *heap, uint16_t capacity, uint16_t flags, uint16_t grow,
                       zorNamePool **pool);
// Adds a name (growing the pool when needed) and gives its index. Without
// ZOR_POOL_ALWAYS_ADD an existing name (any letter case) is not added: 0 and
// its index, or -120 with ZOR_POOL_DUP_ERROR. With both flags the name is
// added and -120 returned for a duplicate. An empty or null name: -131.
int16_t addPoolName(zorNamePool *pool, const char *name, uint16_t *index);
// The used bytes, then zeros up to a multiple of 4; -160 on a short write.
typedef int32_t (*zorPoolWriteFn)(void *stream, const void *data, uint32_t count);
int16_t writeNamePool(const zorNamePool *pool, zorPoolWriteFn write, void *stream);
uint16_t getPoolCount(const zorNamePool *pool);
uint32_t getPoolSize(const zorNamePool *pool);  // used bytes, the final NUL included
const char *getPoolData(const zorNamePool *pool);
void destroyNamePool(zorNamePool *pool);
// Frees the pool record and hands the text (an engine heap block) to the caller.
char *detachPoolData(zorNamePool *pool);

// ---- module sections -------------------------------------------------------------

// Reads one section of a module file through a 256-byte buffer that is
// refilled with at most the bytes left in the section.
struct zorModuleReader {
  zorFile *file;
  uint32_t left;      // section bytes not yet in the buffer
  uint16_t pos;       // next byte of buf
  uint16_t fill;      // bytes in buf
  uint8_t buf[256];
};

// Seeks to the section: 0, or -1012 when the file cannot be positioned there.
int16_t openModuleSection(zorModuleReader *reader, zorFile *file, uint32_t position,
                          uint32_t size);
// Refills the buffer: 0; 51 when the section has nothing left; -1012 on a short read.
int16_t readModuleChunk(zorModuleReader *reader);
// Reads exactly n bytes of the section (51 past its end, -1012 short read).
int16_t readModuleBytes(zorModuleReader *reader, void *out, uint32_t n);
int16_t readModuleU16(zorModuleReader *reader, uint16_t *value);
int16_t readModuleU32(zorModuleReader *reader, uint32_t *value);
// A NUL-terminated name into buf (size bytes with the NUL); a longer name
// is a bad file (-1013).
int16_t readModuleName(zorModuleReader *reader, char *buf, uint32_t size);

// ---- class table -----------------------------------------------------------------

// Per module: module-local class id -> instance class id (0 = none) and the
// class entry that holds the module's reference.
struct zorClassRemap {
  uint16_t highest;                // highest module-local class id
  uint16_t *ids;                   // highest + 1 instance ids
  zorClassTypeSymbol **classes;    // highest + 1 entries, null = none
};

// Reads and maps the class table of the header (nothing when its size is 0:
// 0 with a null table). Statuses: 63088 a class that is not registered,
// 63087 a version callback that refuses the module (or the error it posted
// in the instance context), -1013 a class id above the highest or a name too
// long, -1012 / 51 short or overlong sections, 7 out of memory.
int16_t loadModuleClassTable(zorInstance *instance, zorFile *file,
                             const zorModuleHeader &header, zorClassRemap **remap);
// Drops the reference taken for each mapped class and frees the table.
void releaseModuleClassTable(zorInstance *instance, zorClassRemap **remap);
// The instance id of a module-local class id; 0 when out of range or unmapped.
uint16_t remapClassId(const zorClassRemap *remap, uint16_t localId);

// 0 when the host datatype and the module datatype name the same type (class
// and record ids through the remap table), else 1.
int16_t sameTypeInModule(const zorClassRemap *remap, zorDataType hostType,
                         zorDataType moduleType);

// ---- external procedures ----------------------------------------------------------

// Per module: for each entry of its external-procedure table the host's
// current declaration.
struct zorExtProcTable {
  uint16_t count;
  const zorProcDescriptor **procs;
};

// Binds the header's external-procedure table (nothing when its size is 0).
// Statuses: 62985 a host function that is missing or whose declaration
// changed, 63086 likewise for a class method, -1013 a bad count, id or
// descriptor, -1012 / 51 short or overlong sections, 7 out of memory.
int16_t bindExternalProcs(zorInstance *instance, zorFile *file, const zorModuleHeader &header,
                          const zorClassRemap *remap, zorExtProcTable **table);
void releaseExternalProcs(zorInstance *instance, zorExtProcTable **table);
