// Symbol tables: hashing, probing, growth, removal and iteration, and the
// memory rule of tables and entries.
#include "symtab.h"
#include <windows.h>
#include <string.h>
#include "heap.h"
#include "context.h"
#include "instance.h"
#include "symbols.h"

// ---- memory rule ---------------------------------------------------------------

static const zorCompileAccess *compileAccess = nullptr;

// Keeps the pointer, not a copy, so the structure must stay alive as long as symbols are used.
void setCompileAccess(const zorCompileAccess *access) { compileAccess = access; }

static zorAllocCtx *runningCompileHeap(zorInstance *instance) {
  if (!instance || !compileAccess || !compileAccess->heapOf) return nullptr;
  return compileAccess->heapOf(instance);
}

zorAllocCtx *getSymbolHeap(zorInstance *instance, bool permanent) {
  if (!instance) return nullptr;
  if (!permanent) {
    // Without a running compile even a non-permanent request falls through to the instance heap.
    if (zorAllocCtx *compileHeap = runningCompileHeap(instance)) return compileHeap;
  }
  return instance->heapOwner;
}

void *allocSymbolMem(zorInstance *instance, bool permanent, uint32_t size) {
  zorAllocCtx *owner = getSymbolHeap(instance, permanent);
  return owner ? owner->alloc(size) : nullptr;
}

void freeSymbolMem(void *block) { ZorFreeMem(block); }

zorErrorSink *symbolErrorSink(zorInstance *instance) {
  if (!instance) return nullptr;
  if (compileAccess && compileAccess->errorSinkOf) {
    // A compile that gives no sink falls back to the instance's sink.
    if (zorErrorSink *sink = compileAccess->errorSinkOf(instance)) return sink;
  }
  return instance->getErrorSink();
}

void raiseSymbolError(zorInstance *instance, int16_t number) {
  if (zorErrorSink *sink = symbolErrorSink(instance)) sink->raiseError(number, 0);
}

// Being noexcept makes the new expression test for null and skip the constructor when the
// allocation fails.
void *zorHeapObject::operator new(size_t size, zorInstance *instance, bool permanent) noexcept {
  return allocSymbolMem(instance, permanent, (uint32_t)size);
}

void zorHeapObject::operator delete(void *block) noexcept { ZorFreeMem(block); }

// The language pairs this form with the placement new above and calls it if a constructor throws.
void zorHeapObject::operator delete(void *block, zorInstance *, bool) noexcept {
  ZorFreeMem(block);
}

// ---- names ----------------------------------------------------------------------

namespace {
// Lower-case map of the bytes 1..255 as the system sees them (ANSI code page).
struct zorLowerMap {
  unsigned char map[256];
  zorLowerMap() {
    map[0] = 0;
    // CharLowerA converts a single character when the pointer's high bits are zero, so each byte
    // value is passed as if it were an address.
    for (int c = 1; c < 256; ++c)
      map[c] = (unsigned char)(uintptr_t)CharLowerA((LPSTR)(uintptr_t)c);
  }
};
const zorLowerMap &lowerMap() {
  static const zorLowerMap m;
  return m;
}
}  // namespace

uint16_t hashName(const char *name, bool caseSensitive) {
  if (!name || !*name) return 0;
  const unsigned char *p = (const unsigned char *)name;
  unsigned char buf[ZOR_NAME_MAX];
  if (!caseSensitive) {
    const unsigned char *map = lowerMap().map;
    int n = 0;
    // Only the hash stops at 39 characters. sameName compares whole names, so longer names with
    // equal beginnings share a hash but stay distinct.
    while (n < ZOR_NAME_MAX - 1 && p[n]) {
      buf[n] = map[p[n]];
      ++n;
    }
    buf[n] = 0;
    p = buf;
  }
  uint16_t h = (uint16_t)(p[0] ^ (p[0] << 5));
  int s = 8;
  for (++p; *p; ++p) {
    // The multiplier runs through 257, 129, ... 3 and starts over. For "ab": 0x61 ^ 0xC20 = 0xC41,
    // times 257 cut to 16 bits is 0x4D41, and xor 0x62 gives 0x4D23.
    h = (uint16_t)((h * ((1u << s) + 1u)) ^ *p);
    if (--s == 0) s = 8;
  }
  return h;
}

bool sameName(const char *a, const char *b) {
  if (!a || !b) return a == b;
  return lstrcmpiA(a, b) == 0;
}

// ---- probing -----------------------------------------------------------------------

namespace {
// The probe sequence of a table of n buckets for a hash.
struct zorProbe {
  uint16_t n, i, d;
  zorProbe(uint16_t n, uint16_t hash) : n(n), i((uint16_t)(hash % n)) {
    // The start bucket doubles as the step. Start 0 would never move, so it gets a step of its
    // own: with 13 buckets, hash 0x4D23 starts at 0 and visits 0, 2, 4, 6, 8, while a start of 4
    // visits 4, 8, 12, 3, 7. A prime size keeps these probes from repeating a bucket.
    d = i ? i : (uint16_t)(n / (n < 60 ? 5 : n / 10));
    if (d == 0) d = 1;  // only for tables smaller than the smallest size used
  }
  void advance() { i = (uint16_t)(((uint32_t)i + d) % n); }
};

bool isPrime(uint32_t v) {
  if (v < 3) return v == 2;
  if (v % 2 == 0) return false;
  for (uint32_t k = 3; k < v / 2; k += 2)
    if (v % k == 0) return false;
  return true;
}

uint32_t nextPrimeAtOrAbove(uint32_t r) {
  if (r % 2 == 0) ++r;
  while (!isPrime(r)) r += 2;
  return r;
}

// Results stay below 16384, so they fit the 16-bit size: 13 asks for 26, which resize raises to
// the prime 29.
uint32_t grownSize(uint32_t n) {
  if (n < 1024) return 2 * n;
  if (n < 10240) return n * 3 / 2;
  return ZOR_SYMTAB_GROW_LIMIT;
}
}  // namespace

// ---- the table ------------------------------------------------------------------------

zorSymbolTable::zorSymbolTable(bool permanent, bool caseSensitive)
    : permanent(permanent ? 1 : 0), caseSensitiveHash(caseSensitive ? 1 : 0) {}

zorSymbolTable::~zorSymbolTable() { clear(); }

zorSymbol *zorSymbolTable::find(const char *name) const {
  return findHashed(name, hashName(name, caseSensitiveHash != 0));
}

zorSymbol *zorSymbolTable::findHashed(const char *name, uint16_t hash) const {
  if (!buckets || !size || !name) return nullptr;
  zorProbe pr(size, hash);
  uint16_t limit = probeLimit(size);
  for (uint16_t k = 0; k <= limit; ++k, pr.advance()) {
    zorSymbol *e = buckets[pr.i];
    if (!e) {
      // Entries take the first empty slot on their path, so a gap proves absence until something
      // has been removed. After that the gap may be a hole with the wanted entry behind it.
      if (!hadRemovals) return nullptr;
      continue;
    }
    // The hash is tested first, so in a case-sensitive table it alone separates names differing in
    // case; sameName ignores case.
    if (e->hash == hash && sameName(e->name, name)) return e;
  }
  return nullptr;
}

bool zorSymbolTable::growForInsert(zorInstance *instance) {
  uint16_t target = size ? (uint16_t)grownSize(size) : ZOR_SYMTAB_FIRST_SIZE;
  if (resize(instance, target, true)) return true;
  // The old array is still intact here, so the table stays usable even if raising the error does
  // not return.
  raiseSymbolError(instance, 7);
  return false;
}

bool zorSymbolTable::insert(zorInstance *instance, zorSymbol *entry) {
  if (!entry || !entry->name) return false;
  // remove and placeInto retrace the probe path from this stored hash, so it must not change while
  // the entry is in the table.
  entry->hash = hashName(entry->name, caseSensitiveHash != 0);
  if (!buckets && !growForInsert(instance)) return false;
  for (;;) {
    zorProbe pr(size, entry->hash);
    uint16_t limit = probeLimit(size);
    for (uint16_t k = 0; k < limit; ++k, pr.advance()) {
      zorSymbol *e = buckets[pr.i];
      if (e == entry) return true;  // already here: linking it twice would break the chain
      // Only a placeholder gives way. A defined entry of the same name is passed over like any
      // other occupied slot.
      if (e && e->kind == ZOR_SYM_UNDEFINED && e->hash == entry->hash &&
          sameName(e->name, entry->name)) {
        // The name is being defined now: its placeholder goes.
        remove(e);
        delete e;
        // remove has emptied this slot, so the new entry normally takes it over at once.
        e = buckets[pr.i];
      }
      if (!e) {
        buckets[pr.i] = entry;
        ++count;
        entry->next = nullptr;
        if (last)
          last->next = entry;
        else
          first = entry;
        last = entry;
        return true;
      }
    }
    // Growth changes the size and with it the whole probe path, so the search starts again from
    // the hash.
    if (!growForInsert(instance)) return false;
  }
}

void zorSymbolTable::remove(zorSymbol *entry) {
  if (!entry || !buckets || !size) return;
  zorProbe pr(size, entry->hash);
  uint16_t limit = probeLimit(size);
  bool found = false;
  for (uint16_t k = 0; k < limit; ++k, pr.advance()) {
    zorSymbol *e = buckets[pr.i];
    if (e == entry) {
      found = true;
      break;
    }
    if (!e && !hadRemovals) return;
  }
  if (!found) return;
  buckets[pr.i] = nullptr;
  // From now on empty slots no longer end a search, until resize builds a fresh array or clear
  // empties the table.
  hadRemovals = 1;
  --count;
  // Unlink from the insertion chain.
  zorSymbol *prev = nullptr;
  // The chain is singly linked, so finding the predecessor costs a walk from the start.
  for (zorSymbol *e = first; e; prev = e, e = e->next) {
    if (e != entry) continue;
    if (prev)
      prev->next = e->next;
    else
      first = e->next;
    // Removing the sole entry leaves both first and last null.
    if (last == e) last = prev;
    break;
  }
  entry->next = nullptr;
}

// Places an entry into a fresh array by the probe sequence; false when no
// empty slot lies within the probe limit.
bool zorSymbolTable::placeInto(zorSymbol **array, uint16_t n, zorSymbol *entry) const {
  zorProbe pr(n, entry->hash);
  uint16_t limit = probeLimit(n);
  for (uint16_t k = 0; k < limit; ++k, pr.advance()) {
    if (!array[pr.i]) {
      array[pr.i] = entry;
      return true;
    }
  }
  return false;
}

int zorSymbolTable::resize(zorInstance *instance, uint16_t requested, bool forced) {
  uint32_t r = requested;
  if (!forced) {
    // An unforced request allows for the present size and its free slots, plus a tenth. With size
    // 13, count 5 and request 10: 10 + 26 - 5 = 31, then 34, and the prime taken is 37.
    r = r + 2u * size - count;
    r = r + r / 10;
  }
  if (r > ZOR_SYMTAB_MAX_REQUEST) r = ZOR_SYMTAB_MAX_REQUEST;
  for (int attempt = 0; attempt < 4; ++attempt) {
    r = nextPrimeAtOrAbove(r);
    // A table never shrinks. One already at the capped size also ends here, which growForInsert
    // reports as error 7.
    if (size >= r) return 0;
    zorSymbol **array =
        (zorSymbol **)allocSymbolMem(instance, permanent != 0, r * (uint32_t)sizeof(zorSymbol *));
    if (!array) return 0;
    bool complete = true;
    if (buckets) {
      for (uint16_t s = 0; s < size && complete; ++s) {
        // Only slots are reassigned; the next links join entries, not buckets, so insertion order
        // survives the move.
        if (buckets[s] && !placeInto(array, (uint16_t)r, buckets[s])) complete = false;
      }
    }
    if (!complete) {
      // The cap applies to the request only; a retry may go past it.
      ZorFreeMem(array);
      r = grownSize(r);
      continue;
    }
    // The old array is given up only after every entry has found a place, so a failed attempt
    // loses nothing.
    ZorFreeMem(buckets);
    buckets = array;
    size = (uint16_t)r;
    // The fresh array has no holes, so searches may again stop at the first empty slot.
    hadRemovals = 0;
    return 1;
  }
  return 0;
}

zorSymbol *zorSymbolTable::nextInOrder(zorSymbol **cursor, bool first) const {
  if (!cursor) return nullptr;
  if (!buckets) {
    *cursor = nullptr;
    return nullptr;
  }
  // The cursor holds the entry to return next, so the caller may remove the one just returned, but
  // not its successor.
  zorSymbol *e = first ? this->first : *cursor;
  *cursor = e ? e->next : nullptr;
  return e;
}

// The table owns its entries: whatever must outlive it has to be removed first. Afterwards it can
// be filled again, starting at the first size.
void zorSymbolTable::clear() {
  if (buckets) {
    for (uint16_t s = 0; s < size; ++s) {
      zorSymbol *e = buckets[s];
      buckets[s] = nullptr;
      delete e;
    }
    ZorFreeMem(buckets);
  }
  buckets = nullptr;
  size = 0;
  count = 0;
  hadRemovals = 0;
  first = last = nullptr;
}

void zorSymbolTable::resetAllStorage() {
  for (uint16_t s = 0; buckets && s < size; ++s)
    if (buckets[s]) buckets[s]->resetStorage();
}

void zorSymbolTable::clearAllUsed() {
  for (uint16_t s = 0; buckets && s < size; ++s)
    if (buckets[s]) buckets[s]->clearUsed();
}

// Entries stay in the table; only the values they own are released.
void zorSymbolTable::releaseAllValues() {
  for (uint16_t s = 0; buckets && s < size; ++s)
    if (buckets[s]) buckets[s]->releaseValue();
}

int zorSymbolTable::sweepRemovedClasses(zorInstance *instance, zorRemovalReport report) {
  // Entries may leave this table (deleted or moved) while they are asked, so
  // the chain is walked with the successor taken first.
  int result = 0;
  zorSymbol *e = first;
  while (e) {
    zorSymbol *following = e->next;
    // Every entry is asked, even after one has answered 1. An entry may take itself out, but the
    // successor already fetched must survive the call.
    result |= e->dropIfClassRemoved(instance, report);
    e = following;
  }
  return result;
}
