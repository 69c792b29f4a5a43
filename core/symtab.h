// Symbol tables: open-addressing hash tables of named entries with an
// insertion-order chain, and the memory rule shared by tables and entries.
//
// Memory rule: permanent objects (the instance's own tables and what they
// hold), and everything made while no compile runs on the instance, live in
// the instance heap; the rest lives in the running compile's heap and goes
// away with it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "zor_types.h"

class zorAllocCtx;
class zorErrorSink;
class zorSymbol;

// --- memory of tables and entries -----------------------------------------

// How the symbol layer reaches the compile running on an instance. The
// compiler installs this once; until it does, no instance counts as compiling.
struct zorCompileAccess {
  zorAllocCtx *(*heapOf)(zorInstance *instance);        // null: no compile runs
  zorErrorSink *(*errorSinkOf)(zorInstance *instance);  // null: no compile runs
};
void setCompileAccess(const zorCompileAccess *access);

// The heap owner the memory rule chooses (null only for a null instance).
zorAllocCtx *getSymbolHeap(zorInstance *instance, bool permanent);
// A zero-filled block under the memory rule, or null.
void *allocSymbolMem(zorInstance *instance, bool permanent, uint32_t size);
void freeSymbolMem(void *block);
// The running compile's error sink, else the instance's.
zorErrorSink *symbolErrorSink(zorInstance *instance);
// Raises an error (7 for out of memory) through symbolErrorSink. Inside a
// compile this may not return.
void raiseSymbolError(zorInstance *instance, int16_t number);

// Root of tables, entries and the class-id table. Objects are made with
//   new (instance, permanent) T(...)
// which yields null (and runs no constructor) when memory is short; delete
// returns the block to its heap.
class zorHeapObject {
public:
  virtual ~zorHeapObject() {}
  static void *operator new(size_t size, zorInstance *instance, bool permanent) noexcept;
  static void operator delete(void *block) noexcept;
  static void operator delete(void *block, zorInstance *instance, bool permanent) noexcept;
};

// --- names ----------------------------------------------------------------

// Names are significant to 40 characters.
#define ZOR_NAME_MAX 40

// 16-bit name hash. Lower-cased tables hash at most the first 39 characters.
uint16_t hashName(const char *name, bool caseSensitive);
// Case-insensitive comparison used for every table (lstrcmpiA).
bool sameName(const char *a, const char *b);

// Report of an entry dropped because it depends on a removed class:
// (instance, 0 for a name / 1 for a type, entry name, member name or null).
typedef void (ZORCALLBACK *zorRemovalReport)(zorInstance *instance, int16_t isClass,
                                             const char *name, const char *member);

// --- the table --------------------------------------------------------------

#define ZOR_SYMTAB_FIRST_SIZE 13
#define ZOR_SYMTAB_MAX_REQUEST 16324  // cap of a resize request (a prime at or above it is taken)
#define ZOR_SYMTAB_GROW_LIMIT 16383   // what a forced growth of a big table asks for

class zorSymbolTable : public zorHeapObject {
public:
  zorSymbolTable(bool permanent, bool caseSensitive = false);
  ~zorSymbolTable() override;  // clear()
  zorSymbolTable(const zorSymbolTable &) = delete;
  zorSymbolTable &operator=(const zorSymbolTable &) = delete;

  // OR of every entry's dropIfClassRemoved answer (entries may leave the
  // table while it runs).
  virtual int sweepRemovedClasses(zorInstance *instance, zorRemovalReport report);

  zorSymbol *find(const char *name) const;
  zorSymbol *findHashed(const char *name, uint16_t hash) const;
  // Stores the entry's hash and links it in. A nameless entry is not
  // inserted (false). Out of memory raises 7 and answers false.
  bool insert(zorInstance *instance, zorSymbol *entry);
  // Unlinks without deleting; an entry not in the table changes nothing.
  void remove(zorSymbol *entry);
  // 1 grown, 0 not.
  int resize(zorInstance *instance, uint16_t requested, bool forced);
  // Insertion-order iteration: first=true starts over; null ends it.
  zorSymbol *nextInOrder(zorSymbol **cursor, bool first) const;
  // Deletes every entry and frees the bucket array.
  void clear();

  // The entry operation of that name on every entry, in bucket order.
  void resetAllStorage();
  void clearAllUsed();
  void releaseAllValues();

  // Probe limit of a table of n buckets.
  static uint16_t probeLimit(uint16_t n) { return n < 60 ? 5 : (uint16_t)(n / 10); }

  zorSymbol **buckets = nullptr;
  uint16_t size = 0;
  uint16_t count = 0;
  uint8_t permanent = 0;
  uint8_t caseSensitiveHash = 0;
  uint8_t hadRemovals = 0;
  zorSymbol *first = nullptr;
  zorSymbol *last = nullptr;

private:
  bool placeInto(zorSymbol **array, uint16_t n, zorSymbol *entry) const;
  bool growForInsert(zorInstance *instance);
};
