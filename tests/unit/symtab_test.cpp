// Symbol tables and named entries: hashing, probing, growth, removal,
// iteration, the memory rule, placeholders, and the reset, sweep and
// unregister operations of the entry family.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "zor_instance.h"
#include "instance.h"
#include "heap.h"
#include "context.h"
#include "symtab.h"
#include "symbols.h"
#include "classids.h"
#include "zor_string.h"

namespace {

// ---- an independent model of the name hash -----------------------------------------

uint16_t modelHash(const std::string &name, bool caseSensitive) {
  std::string s = name;
  if (!caseSensitive) {
    // Only the case-blind hash stops at 39 characters; the case-sensitive one reads the whole
    // name.
    if (s.size() > 39) s.resize(39);
    // CharLowerA treats an argument whose high part is zero as a single character. The cast
    // through unsigned char keeps bytes such as 0xC4 from being sign-extended into something that
    // looks like a pointer.
    for (char &c : s) c = (char)(uintptr_t)CharLowerA((LPSTR)(uintptr_t)(unsigned char)c);
  }
  if (s.empty()) return 0;
  uint32_t h = (unsigned char)s[0];
  // Spreads the first character over more bits: 'a' is 0x61, and 0x61 ^ 0xC20 gives 0x0C41.
  h = (h ^ (h << 5)) & 0xFFFF;
  // Each factor is a power of two plus one, from 2^8 + 1 down to 2^1 + 1, and the cycle restarts
  // after eight characters. For "ab", 0x0C41 * 257 keeps 0x4D41 in 16 bits, and XOR with 0x62
  // gives 0x4D23.
  const uint32_t mult[8] = {257, 129, 65, 33, 17, 9, 5, 3};
  for (size_t k = 1; k < s.size(); ++k)
    h = ((h * mult[(k - 1) % 8]) ^ (unsigned char)s[k]) & 0xFFFF;
  return (uint16_t)h;
}

// Trial division up to the square root, which is quick enough for table sizes that fit in 16 bits.
bool modelPrime(uint32_t v) {
  if (v < 2) return false;
  for (uint32_t k = 2; k * k <= v; ++k)
    if (v % k == 0) return false;
  return true;
}

// ---- a compile stand-in: its own heap and an error sink that records ---------------

struct RecordingSink : zorErrorSink {
  // Keeps just the error numbers, in the order they were reported; the texts are ignored.
  std::vector<int> errors;
  void onError(int16_t number, uint32_t) override { errors.push_back(number); }
  void onErrorText(int16_t number, const char *) override { errors.push_back(number); }
};

// The access functions are plain function pointers and cannot carry state, so they read these
// globals. A null gCompileHeap stands for no compile running.
zorAllocCtx *gCompileHeap = nullptr;
RecordingSink *gSink = nullptr;
zorAllocCtx *compileHeapOf(zorInstance *) { return gCompileHeap; }
zorErrorSink *compileSinkOf(zorInstance *) { return gSink; }
const zorCompileAccess kAccess = {compileHeapOf, compileSinkOf};

// An entry that tells when it is deleted.
struct Tracked : zorSymbol {
  // The counter is reached through a pointer and must therefore outlive the entry. The count also
  // works when a table deletes the entry as a zorSymbol, because the destructor is virtual.
  Tracked(zorInstance *i, const char *n, bool p, int *deaths) : zorSymbol(i, n, p), deaths(deaths) {}
  ~Tracked() override { ++*deaths; }
  int *deaths;
};

// Provides an instance, a sink for reported errors and helpers that steer names to chosen slots.
// Tests read and sometimes write the table's fields directly, because slot positions and probe
// limits cannot be seen through find alone.
class SymbolTables : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
    // Lets the symbol code reach the heap and sink above. gCompileHeap stays null unless a test
    // sets it, so memory comes from the instance at first.
    setCompileAccess(&kAccess);
    gSink = &sink;
  }
  void TearDown() override {
    // The globals are cleared before the tables go, so deletion cannot reach a sink or heap that
    // belongs to a finished test. Objects local to a test body are already destroyed at this
    // point, while the instance is still alive.
    gCompileHeap = nullptr;
    gSink = nullptr;
    setCompileAccess(nullptr);
    deleteScopeTables(inst);
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // Makes an unlinked entry. It belongs to the caller until a table has accepted it.
  zorSymbol *plain(const char *name, bool permanent = true) {
    return newSymbol<zorSymbol>(inst, permanent, name);
  }
  // Names whose hash starts probing at the given slot of a 13-bucket table.
  std::vector<std::string> namesAtSlot(uint16_t slot, size_t n) {
    // Tries n0, n1, n2 and so on and keeps those that hash to the slot. About one name in thirteen
    // fits, so the search is short.
    std::vector<std::string> out;
    for (int k = 0; out.size() < n; ++k) {
      std::string s = "n" + std::to_string(k);
      if (hashName(s.c_str(), false) % 13 == slot) out.push_back(s);
    }
    return out;
  }
  // Compares by address and returns -1 when the entry is in no bucket.
  int slotOf(const zorSymbolTable &t, const zorSymbol *e) {
    for (int s = 0; s < t.size; ++s)
      if (t.buckets[s] == e) return s;
    return -1;
  }
  zorInstance *inst = nullptr;
  RecordingSink sink;
};

// ---- hashing -----------------------------------------------------------------------------

TEST_F(SymbolTables, HashMatchesTheModel) {
  // Some names have more than nine characters, so the cycle of eight factors wraps around, and one
  // starts with a letter outside ASCII to test the lower-casing.
  const char *names[] = {"a", "ab", "abc", "MsgBox", "x1234567890", "A_very_long_name_with_many_chars",
                         "\xC4rger", "Z"};
  for (const char *n : names) {
    EXPECT_EQ(hashName(n, false), modelHash(n, false)) << n;
    EXPECT_EQ(hashName(n, true), modelHash(n, true)) << n;
  }
  EXPECT_EQ(hashName("a", true), 0x0C41);  // 0x61 ^ (0x61 << 5)
  EXPECT_EQ(hashName("", false), 0);
  EXPECT_EQ(hashName("", true), 0);
  EXPECT_EQ(hashName("ABC", false), hashName("abc", false));
  EXPECT_NE(hashName("ABC", true), hashName("abc", true));
}

TEST_F(SymbolTables, NamesEqualInTheirFirst39CharactersHashAlikeButStayDistinct) {
  // The difference lies in the 40th character, which only the case-sensitive hash sees. Both
  // entries start probing at the same slot, so find has to compare the full names to tell them
  // apart.
  std::string base(39, 'q');
  std::string a = base + "A", b = base + "B";
  EXPECT_EQ(hashName(a.c_str(), false), hashName(b.c_str(), false));
  EXPECT_NE(hashName(a.c_str(), true), hashName(b.c_str(), true));
  zorSymbolTable t(true);
  zorSymbol *ea = plain(a.c_str()), *eb = plain(b.c_str());
  ASSERT_TRUE(t.insert(inst, ea));
  ASSERT_TRUE(t.insert(inst, eb));
  EXPECT_EQ(t.find(a.c_str()), ea);
  EXPECT_EQ(t.find(b.c_str()), eb);
  EXPECT_EQ(t.count, 2);
}

// ---- insert, find, growth ------------------------------------------------------------------

TEST_F(SymbolTables, FirstInsertMakes13BucketsAndLookupIgnoresCase) {
  // A new table has no buckets, and a lookup in it must return null without taking a modulus by
  // zero.
  zorSymbolTable t(true);
  EXPECT_EQ(t.size, 0);
  EXPECT_EQ(t.find("ABC"), nullptr);
  zorSymbol *e = plain("ABC");
  ASSERT_TRUE(t.insert(inst, e));
  EXPECT_EQ(t.size, 13);
  EXPECT_EQ(t.count, 1);
  // insert stores the hash in the entry.
  EXPECT_EQ(e->hash, hashName("abc", false));
  EXPECT_EQ(t.find("abc"), e);
  EXPECT_EQ(t.find("aBc"), e);
  EXPECT_EQ(t.find("abd"), nullptr);
}

TEST_F(SymbolTables, NamelessEntriesAreNotInserted) {
  zorSymbolTable t(true);
  zorSymbol *e = plain(nullptr);
  ASSERT_NE(e, nullptr);
  // Without a name there is nothing to hash. A refused entry stays with the caller, which is why
  // the test deletes it itself.
  EXPECT_FALSE(t.insert(inst, e));
  EXPECT_EQ(t.count, 0);
  delete e;
}

TEST_F(SymbolTables, InsertProbesFiveSlotsThenGrowsTo29) {
  zorSymbolTable t(true);
  // Six names with the same first slot: five fill the probe sequence and the sixth has nowhere to
  // go.
  std::vector<std::string> names = namesAtSlot(0, 6);
  std::vector<zorSymbol *> entries;
  for (int k = 0; k < 5; ++k) {
    entries.push_back(plain(names[k].c_str()));
    ASSERT_TRUE(t.insert(inst, entries.back()));
  }
  // Slot 0 has step 13 / 5 = 2: slots 0, 2, 4, 6, 8.
  EXPECT_EQ(t.size, 13);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(slotOf(t, entries[k]), 2 * k);
  entries.push_back(plain(names[5].c_str()));
  // Slots 0, 2, 4, 6 and 8 are taken, so this insert grows the table although eight buckets are
  // still free. Growth depends on the probe limit, not on how full the table is.
  ASSERT_TRUE(t.insert(inst, entries.back()));
  EXPECT_EQ(t.size, 29);  // 26 asked, the next prime taken
  EXPECT_EQ(t.hadRemovals, 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(t.find(names[k].c_str()), entries[k]) << names[k];
}

TEST_F(SymbolTables, LookupExaminesSixSlotsAtMost) {
  zorSymbolTable t(true);
  std::vector<std::string> names = namesAtSlot(0, 3);
  zorSymbol *seed = plain("seed");
  ASSERT_TRUE(t.insert(inst, seed));
  t.remove(seed);  // keeps probing past empty slots from now on
  delete seed;
  // Plant entries by hand at the 6th and 7th slot of the sequence 0, 2, ... 12.
  zorSymbol *sixth = plain(names[0].c_str()), *seventh = plain(names[1].c_str());
  // Planting bypasses insert, so the hash that insert would have stored is filled in by hand.
  sixth->hash = hashName(sixth->name, false);
  seventh->hash = hashName(seventh->name, false);
  t.buckets[10] = sixth;
  t.buckets[12] = seventh;
  // The sequence is 0, 2, 4, 6, 8, 10: the sixth slot is still examined, and slot 12 would be the
  // seventh.
  EXPECT_EQ(t.find(names[0].c_str()), sixth);
  EXPECT_EQ(t.find(names[1].c_str()), nullptr);
  // The planted entries are taken out before they are deleted; otherwise the table would be
  // destroyed with dangling bucket pointers.
  t.buckets[10] = t.buckets[12] = nullptr;
  delete sixth;
  delete seventh;
}

TEST_F(SymbolTables, ResizeRules) {
  // With n = 0 and count = 0, an unforced 10 becomes 10 + 1 = 11, already prime, and 100 becomes
  // 110 and then 113. A forced request skips the additions, so 26 goes straight to 29. 16333 is
  // the ceiling: 16383 is brought down to it.
  struct Case { uint16_t request; bool forced; uint16_t expected; };
  // Unforced on an empty table: r + 2n - count, then + r/10, then a prime.
  const Case cases[] = {{10, false, 11}, {26, true, 29}, {16324, true, 16333},
                        {16383, true, 16333}, {100, false, 113}};
  for (const Case &c : cases) {
    zorSymbolTable t(true);
    EXPECT_EQ(t.resize(inst, c.request, c.forced), 1) << c.request;
    EXPECT_EQ(t.size, c.expected) << c.request;
    EXPECT_TRUE(modelPrime(t.size));
  }
  zorSymbolTable t(true);
  ASSERT_EQ(t.resize(inst, 50, true), 1);
  EXPECT_EQ(t.size, 53);
  // A request below the present size returns 0 and leaves the table as it was.
  EXPECT_EQ(t.resize(inst, 40, true), 0);  // never shrinks
  EXPECT_EQ(t.size, 53);
}

TEST_F(SymbolTables, ResizeRetriesWithALargerSizeWhenAnEntryCannotBePlaced) {
  // Six names that share their first slot in 29 buckets (step 29 / 5 = 5, so
  // only five fit) but not in 13.
  std::vector<std::string> names;
  bool used13[13] = {};
  for (int k = 0; names.size() < 6; ++k) {
    std::string s = "r" + std::to_string(k);
    uint16_t h = hashName(s.c_str(), false);
    // The first condition makes the six collide in 29 buckets; the second gives each its own first
    // slot in 13, so they all go in without any growth before the resize under test.
    if (h % 29 == 0 && !used13[h % 13]) {
      used13[h % 13] = true;
      names.push_back(s);
    }
  }
  zorSymbolTable t(true);
  for (const std::string &n : names) ASSERT_TRUE(t.insert(inst, plain(n.c_str())));
  ASSERT_EQ(t.size, 13);
  // The return value reports success even though the first size tried did not work out.
  EXPECT_EQ(t.resize(inst, 26, true), 1);
  EXPECT_EQ(t.size, 59);  // 29 abandoned, then 58 asked and the next prime taken
  for (const std::string &n : names) EXPECT_NE(t.find(n.c_str()), nullptr) << n;
}

TEST_F(SymbolTables, ResizeKeepsEveryEntryAndClearsTheRemovalMark) {
  zorSymbolTable t(true);
  std::vector<zorSymbol *> entries;
  for (int k = 0; k < 40; ++k) {
    std::string n = "name" + std::to_string(k);
    entries.push_back(plain(n.c_str()));
    ASSERT_TRUE(t.insert(inst, entries.back()));
  }
  // remove only unlinks, so the entry is the caller's to delete.
  t.remove(entries[3]);
  delete entries[3];
  // The null doubles as the expected lookup result for name3 in the loop at the end.
  entries[3] = nullptr;
  EXPECT_EQ(t.hadRemovals, 1);
  uint16_t before = t.size;
  // Rehashing places every entry afresh without gaps left by removals, which is why the mark can
  // be cleared.
  ASSERT_EQ(t.resize(inst, (uint16_t)(before * 3), true), 1);
  EXPECT_EQ(t.hadRemovals, 0);
  EXPECT_EQ(t.count, 39);
  for (int k = 0; k < 40; ++k) {
    std::string n = "name" + std::to_string(k);
    EXPECT_EQ(t.find(n.c_str()), entries[k]) << n;
  }
}

TEST_F(SymbolTables, InsertIntoATableThatCannotGrowRaises7) {
  zorSymbolTable t(true);
  // A table at the largest size with every slot taken.
  const uint16_t n = 16333;
  // One entry fills every bucket, so each probe meets an occupied slot whose name does not match.
  zorSymbol *dummy = plain("dummy");
  dummy->hash = 1;
  // The bucket array is built by hand, because filling 16333 slots through insert would depend on
  // how names happen to hash.
  zorSymbol **full = (zorSymbol **)ZorAllocMem(inst->heapOwner->heap, n * sizeof(zorSymbol *));
  ASSERT_NE(full, nullptr);
  for (int s = 0; s < n; ++s) full[s] = dummy;
  t.buckets = full;
  t.size = n;
  zorSymbol *e = plain("newcomer");
  EXPECT_FALSE(t.insert(inst, e));
  // The failure is reported once, through the sink, as well as by the return value.
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], 7);
  EXPECT_EQ(t.size, n);
  // The array is detached before t is destroyed; the table would otherwise treat the array and its
  // repeated entry as its own. Both are freed here once.
  t.buckets = nullptr;
  t.size = 0;
  ZorFreeMem(full);
  delete e;
  delete dummy;
}

TEST_F(SymbolTables, ASecondEntryOfTheSameNameIsNotRefused) {
  zorSymbolTable t(true);
  zorSymbol *a = plain("twin"), *b = plain("TWIN");
  ASSERT_TRUE(t.insert(inst, a));
  ASSERT_TRUE(t.insert(inst, b));
  EXPECT_EQ(t.count, 2);
  // Both names hash alike, so the earlier entry holds the earlier probe slot and hides the later
  // one.
  EXPECT_EQ(t.find("twin"), a);  // the first one along the probe sequence
  // The same entry inserted again stays linked once.
  EXPECT_TRUE(t.insert(inst, a));
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.first, a);
  // Linking the entry a second time would have broken this chain, which still runs from a to b.
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(t.last, b);
}

// ---- placeholders ------------------------------------------------------------------------

TEST_F(SymbolTables, InsertingANameReplacesItsPlaceholder) {
  zorSymbolTable t(true);
  int deaths = 0;
  // A Tracked entry turned into a placeholder by its kind, so that its deletion can be counted.
  Tracked *ph = newSymbol<Tracked>(inst, true, "later", &deaths);
  ph->kind = ZOR_SYM_UNDEFINED;
  ASSERT_TRUE(t.insert(inst, ph));
  zorVarSymbol *v = newSymbol<zorVarSymbol>(inst, true, "LATER");
  // The insert deletes the placeholder itself. ph dangles from here on, and only the counter is
  // looked at.
  ASSERT_TRUE(t.insert(inst, v));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(t.find("later"), v);
  zorSymbol *cursor;
  // The iteration chain must have lost the placeholder too, not just the bucket.
  EXPECT_EQ(t.nextInOrder(&cursor, true), v);
  EXPECT_EQ(t.nextInOrder(&cursor, false), nullptr);
}

TEST_F(SymbolTables, PlaceholderHasKind10) {
  zorSymbol *ph = newPlaceholder(inst, true, "unknown");
  ASSERT_NE(ph, nullptr);
  EXPECT_EQ(ph->kind, ZOR_SYM_UNDEFINED);
  EXPECT_TRUE(ph->isPlaceholder());
  delete ph;
}

// ---- removal and iteration -----------------------------------------------------------------

TEST_F(SymbolTables, AfterARemovalLookupsProbePastEmptySlots) {
  zorSymbolTable t(true);
  // The three names land in slots 0, 2 and 4, so removing the middle one leaves a gap in front of
  // the third.
  std::vector<std::string> names = namesAtSlot(0, 3);
  zorSymbol *a = plain(names[0].c_str()), *b = plain(names[1].c_str()), *c = plain(names[2].c_str());
  ASSERT_TRUE(t.insert(inst, a));
  ASSERT_TRUE(t.insert(inst, b));
  ASSERT_TRUE(t.insert(inst, c));
  ASSERT_EQ(slotOf(t, b), 2);
  t.remove(b);
  EXPECT_EQ(t.hadRemovals, 1);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.buckets[2], nullptr);
  // This lookup has to pass the empty slot 2 to reach slot 4; hadRemovals is what permits that.
  EXPECT_EQ(t.find(names[2].c_str()), c);
  EXPECT_EQ(t.find(names[1].c_str()), nullptr);
  // A removed entry keeps no link into the table, so it can be deleted or inserted elsewhere.
  EXPECT_EQ(b->next, nullptr);
  // Removing an entry that is not there changes nothing.
  t.remove(b);
  EXPECT_EQ(t.count, 2);
  delete b;
}

TEST_F(SymbolTables, WithoutRemovalsAnEmptySlotEndsTheSearch) {
  zorSymbolTable t(true);
  std::vector<std::string> names = namesAtSlot(0, 2);
  zorSymbol *a = plain(names[0].c_str());
  ASSERT_TRUE(t.insert(inst, a));
  // Planted behind an empty slot (slot 2 is empty, 4 is the third probe).
  zorSymbol *hidden = plain(names[1].c_str());
  hidden->hash = hashName(hidden->name, false);
  t.buckets[4] = hidden;
  // As long as nothing was removed, a gap proves that the name was never placed further along, so
  // the search may stop early.
  EXPECT_EQ(t.find(names[1].c_str()), nullptr);
  // Setting the mark by hand changes only the search rule, which isolates its effect from a real
  // removal.
  t.hadRemovals = 1;
  EXPECT_EQ(t.find(names[1].c_str()), hidden);
  // Emptied before the delete, since the table would otherwise keep a pointer to freed memory.
  t.buckets[4] = nullptr;
  delete hidden;
}

TEST_F(SymbolTables, IterationFollowsInsertionOrderAcrossRemovalAndGrowth) {
  zorSymbolTable t(true);
  std::vector<std::string> order;
  for (int k = 0; k < 30; ++k) {
    // 101 is prime and does not divide 7919, so the 30 names are distinct but not ascending: e0,
    // e41, e82, e22. Iteration by name or by bucket would not give this order by accident.
    std::string n = "e" + std::to_string(k * 7919 % 101);
    order.push_back(n);
    ASSERT_TRUE(t.insert(inst, plain(n.c_str())));
  }
  EXPECT_GT(t.size, 13);  // it grew on the way
  // Remove the first, a middle one and the last.
  for (const char *n : {order[0].c_str(), order[14].c_str(), order[29].c_str()}) {
    zorSymbol *e = t.find(n);
    ASSERT_NE(e, nullptr);
    t.remove(e);
    delete e;
  }
  // Erased from the back forward, so the smaller indexes still refer to the same names.
  order.erase(order.begin() + 29);
  order.erase(order.begin() + 14);
  order.erase(order.begin());
  std::vector<std::string> seen;
  zorSymbol *cursor;
  // The position lives in the caller's cursor; true starts at the first entry and false continues
  // from the cursor.
  for (zorSymbol *e = t.nextInOrder(&cursor, true); e; e = t.nextInOrder(&cursor, false))
    seen.push_back(e->name);
  EXPECT_EQ(seen, order);
  // Removing the final entry must have moved last to its predecessor, or the next insert would be
  // chained to a deleted entry.
  EXPECT_STREQ(t.last->name, order.back().c_str());
  EXPECT_EQ(t.last->next, nullptr);
  // An entry inserted now goes to the end.
  ASSERT_TRUE(t.insert(inst, plain("tail")));
  EXPECT_STREQ(t.last->name, "tail");
}

TEST_F(SymbolTables, ATableWithoutBucketsYieldsNothing) {
  zorSymbolTable t(true);
  // A value that is clearly not null, so the check below proves that the call writes the cursor
  // even when there is nothing to visit.
  zorSymbol *cursor = reinterpret_cast<zorSymbol *>(1);
  EXPECT_EQ(t.nextInOrder(&cursor, true), nullptr);
  EXPECT_EQ(cursor, nullptr);
}

TEST_F(SymbolTables, ClearDeletesEveryEntry) {
  int deaths = 0;
  zorSymbolTable t(true);
  for (int k = 0; k < 20; ++k) {
    std::string n = "t" + std::to_string(k);
    ASSERT_TRUE(t.insert(inst, newSymbol<Tracked>(inst, true, n.c_str(), &deaths)));
  }
  // Once removed, the entry no longer belongs to the table, so clear() deletes 19 of the 20.
  t.remove(t.find("t3"));
  t.clear();
  EXPECT_EQ(deaths, 19);
  // The table returns to its initial state without buckets, as if nothing had been inserted.
  EXPECT_EQ(t.size, 0);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.buckets, nullptr);
  EXPECT_EQ(t.hadRemovals, 0);
  EXPECT_EQ(t.first, nullptr);
}

// ---- memory rule ---------------------------------------------------------------------------

TEST_F(SymbolTables, MemoryComesFromTheCompileHeapOnlyForCompileLocalObjects) {
  // Stands in for the heap of a running compile. It must outlive the compile-local objects below,
  // which are deleted before it goes out of scope.
  zorAllocCtx compileHeap(0, 0x8000, "testCompile");
  zorHeap *h = nullptr;
  // No compile running: both come from the instance heap.
  void *p = allocSymbolMem(inst, false, 16);
  ZorQueryHeap(p, &h);
  EXPECT_EQ(h, inst->heapOwner->heap);
  ZorFreeMem(p);
  gCompileHeap = &compileHeap;
  // The flag is passed twice: operator new uses it to place the table object, and the constructor
  // keeps it for memory the table allocates later, such as its buckets.
  zorSymbolTable *local = new (inst, false) zorSymbolTable(false);
  zorSymbolTable *perm = new (inst, true) zorSymbolTable(true);
  ASSERT_TRUE(local && perm);
  ZorQueryHeap(local, &h);
  EXPECT_EQ(h, compileHeap.heap);
  ZorQueryHeap(perm, &h);
  EXPECT_EQ(h, inst->heapOwner->heap);
  zorSymbol *e = newSymbol<zorSymbol>(inst, false, "local");
  ASSERT_TRUE(local->insert(inst, e));
  ZorQueryHeap(local->buckets, &h);
  EXPECT_EQ(h, compileHeap.heap);
  // The name is a copy in the same heap as its entry, so the text passed to newSymbol need not
  // stay alive.
  ZorQueryHeap(e->name, &h);
  EXPECT_EQ(h, compileHeap.heap);
  // Both go while gCompileHeap is still set and the heap behind it exists.
  delete local;
  delete perm;
  gCompileHeap = nullptr;
}

// ---- DLL library table ---------------------------------------------------------------------

TEST_F(SymbolTables, DllLibraryNamesAreHashedAsWritten) {
  zorDllLibrarySymbol *a = dllLibraryEntry(inst, "abc");
  ASSERT_NE(a, nullptr);
  // The call finds an existing entry or creates one, so a repeated name gives the same pointer and
  // the count stays at one.
  EXPECT_EQ(dllLibraryEntry(inst, "abc"), a);
  ASSERT_NE(hashName("abc", true), hashName("ABC", true));
  // Case matters here, unlike in the other name tables: a different spelling gets an entry of its
  // own.
  zorDllLibrarySymbol *b = dllLibraryEntry(inst, "ABC");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(scopeTablesOf(inst)->dllLibraries->count, 2);
  EXPECT_EQ(scopeTablesOf(inst)->dllLibraries->caseSensitiveHash, 1);
}

TEST_F(SymbolTables, DllLibraryReferencesLoadOnceAndFreeAtTheLast) {
  zorDllLibrarySymbol *k = dllLibraryEntry(inst, "kernel32.dll");
  ASSERT_NE(k, nullptr);
  // The first acquire loads the library; later ones only raise the count and return the same
  // handle.
  HMODULE h = k->acquire();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(k->acquire(), h);
  EXPECT_EQ(k->refCount, 2u);
  // The count falls from 2 to 1 and the handle stays; the next release takes it to 0 and clears
  // the handle.
  k->release();
  EXPECT_EQ(k->handle, h);
  k->release();
  EXPECT_EQ(k->handle, nullptr);
  EXPECT_EQ(k->refCount, 0u);
  // The count is unsigned, so a decrement here would wrap round to a huge value.
  k->release();  // nothing left to drop
  EXPECT_EQ(k->refCount, 0u);
  zorDllLibrarySymbol *missing = dllLibraryEntry(inst, "no-such-library-here.dll");
  ASSERT_NE(missing, nullptr);
  // A failed load takes no reference, so the caller has nothing to release.
  EXPECT_EQ(missing->acquire(), nullptr);
  EXPECT_EQ(missing->refCount, 0u);
}

// ---- host callbacks used below ----------------------------------------------------------

struct Report { int isClass; std::string name, member; };
// Filled by the callback below, which has no argument through which a test could pass its own
// list. Tests clear it before they sweep.
std::vector<Report> gReports;
void ZORCALLBACK recordRemoval(zorInstance *, int16_t isClass, const char *n, const char *m) {
  // A null member is stored as the text "(null)" so that it can be told apart from a member with
  // an empty name.
  gReports.push_back({isClass, n ? n : "", m ? m : "(null)"});
}

int gAsked = 0;
int ZORCALLBACK askForDynamicMember(zorDataType, void *, const char *, zorContext *) {
  ++gAsked;
  // In the class member test below, the answer 0 leads to a dynamic member being created.
  return 0;
}

int gLoads = 0, gFrees = 0;
HMODULE ZORCALLBACK countingLoad(zorContext *, const char *name) {
  ++gLoads;
  return LoadLibraryA(name);
}
void ZORCALLBACK countingFree(zorContext *, HMODULE module) {
  ++gFrees;
  FreeLibrary(module);
}

TEST_F(SymbolTables, LibrariesGoThroughTheInstanceHooksAndAreFreedWithTheInstanceTables) {
  gLoads = gFrees = 0;
  // The hooks must be in place before the first acquire, or the load would pass them by and not be
  // counted.
  inst->dllLoadHook = countingLoad;
  inst->dllFreeHook = countingFree;
  zorDllLibrarySymbol *u = dllLibraryEntry(inst, "user32.dll");
  ASSERT_NE(u, nullptr);
  ASSERT_NE(u->acquire(), nullptr);
  ASSERT_NE(u->acquire(), nullptr);
  EXPECT_EQ(gLoads, 1);
  u->release();
  EXPECT_EQ(gFrees, 0);
  // Deleting the tables frees the library despite the open reference: one load is matched by one
  // free.
  deleteScopeTables(inst);  // one reference still held
  EXPECT_EQ(gFrees, 1);
  // Cleared only after the deletion, which needs the free hook. TearDown then deletes the scope
  // tables again, on an instance that no longer has them.
  inst->dllLoadHook = nullptr;
  inst->dllFreeHook = nullptr;
}

// ---- entry operations ------------------------------------------------------------------------

zorProcDescriptor *makeDecl(zorInstance *inst, uint32_t convention, zorDataType result,
                            std::initializer_list<zorDataType> params) {
  // The 4-byte parameter types go directly behind the descriptor in the same block, so the size
  // depends on how many there are: two parameters add 8 bytes.
  auto *d = (zorProcDescriptor *)allocSymbolMem(inst, true,
                                                sizeof(zorProcDescriptor) + 4 * (uint32_t)params.size());
  d->convention = convention;
  d->resultType = result;
  d->paramCount = (uint16_t)params.size();
  // The 7 here and the 9 below are arbitrary values other than -1, so a reset, or its absence, can
  // be seen.
  d->callNumber = 7;
  d->setBindingSlot(9);
  int k = 0;
  for (zorDataType p : params) d->params()[k++] = p;
  return d;
}

TEST_F(SymbolTables, ResetAndClearUsedForgetWhatACompileAssigned) {
  zorSymbolTable t(true);
  zorVarSymbol *v = newSymbol<zorVarSymbol>(inst, true, "v");
  v->slot = 4;
  // One bit that must be cleared and one that must survive.
  v->flags = ZOR_VAR_USED | 0x20;
  zorProcSymbol *p = newSymbol<zorProcSymbol>(inst, true, "p");
  // Two declarations on one name, one built in and one not, to show that the reset treats them
  // separately.
  zorProcDescriptor *builtin = makeDecl(inst, ZOR_CONV_BUILTIN, 0x80, {});
  zorProcDescriptor *dll = makeDecl(inst, 1, 0x80, {0x180});
  p->addDeclaration(builtin);
  p->addDeclaration(dll);
  ASSERT_TRUE(t.insert(inst, v));
  ASSERT_TRUE(t.insert(inst, p));
  EXPECT_EQ(v->kind, ZOR_SYM_VAR);
  EXPECT_EQ(p->kind, ZOR_SYM_PROC);
  // The two passes have different duties: this one drops the used marks, the next the slots and
  // numbers a compile handed out.
  t.clearAllUsed();
  t.resetAllStorage();
  EXPECT_EQ(v->slot, -1);
  EXPECT_EQ(v->flags, 0x20);
  EXPECT_EQ(dll->callNumber, -1);
  EXPECT_EQ(dll->bindingSlot(), -1);
  // Numbers of built-in declarations are not assigned by a compile, so they keep their values.
  EXPECT_EQ(builtin->callNumber, 7);
  EXPECT_EQ(builtin->bindingSlot(), 9);
}

TEST_F(SymbolTables, UnregisteringAProcedureKeepsItsBuiltinDeclarations) {
  zorSymbolTable t(true);
  zorProcSymbol *p = newSymbol<zorProcSymbol>(inst, true, "Mid");
  zorProcDescriptor *builtin = makeDecl(inst, ZOR_CONV_BUILTIN, 4, {});
  p->addDeclaration(builtin);
  p->addDeclaration(makeDecl(inst, 1, 4, {}));
  ASSERT_TRUE(t.insert(inst, p));
  // Only the declaration that is not built in goes. One is left, so the entry itself stays in the
  // table.
  EXPECT_EQ(p->unregister(inst, &t), 0);
  EXPECT_EQ(t.find("mid"), p);
  EXPECT_EQ(p->decls, builtin);
  // The remaining chain must end here and not point at the declaration that was dropped.
  EXPECT_EQ(builtin->next, nullptr);
  zorProcSymbol *q = newSymbol<zorProcSymbol>(inst, true, "Host");
  q->addDeclaration(makeDecl(inst, 1, 4, {}));
  ASSERT_TRUE(t.insert(inst, q));
  // With no built-in declaration to keep, the whole entry leaves the table and q is not used
  // again.
  EXPECT_EQ(q->unregister(inst, &t), 0);
  EXPECT_EQ(t.find("host"), nullptr);
  EXPECT_EQ(t.count, 1);
}

TEST_F(SymbolTables, UnregisteringTheDefaultVariableClearsIt) {
  zorScopeTables *s = scopeTablesOf(inst);
  ASSERT_NE(s, nullptr);
  zorSymbolTable t(true);
  zorVarSymbol *v = newSymbol<zorVarSymbol>(inst, true, "App");
  ASSERT_TRUE(t.insert(inst, v));
  s->defaultVariable = v;
  // A made-up address that must not be dereferenced; it only has to be different from null so that
  // the clearing shows.
  s->defaultClass = reinterpret_cast<zorClassTypeSymbol *>(8);
  EXPECT_EQ(v->unregister(inst, &t), 0);
  // The default class goes along with the variable, since it describes that variable's members.
  EXPECT_EQ(s->defaultVariable, nullptr);
  EXPECT_EQ(s->defaultClass, nullptr);
  EXPECT_EQ(t.count, 0);
}

TEST_F(SymbolTables, ConstantsOwnTheirValue) {
  zorConstSymbol *c = newSymbol<zorConstSymbol>(inst, true, "Greeting");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, ZOR_SYM_CONST);
  EXPECT_EQ(c->value.vt, ZOR_VAR_EMPTY);
  c->value.vt = ZOR_VAR_STRING;
  c->value.strVal = ZorAllocString("hello");
  // Freeing the string also sets the type back to empty, so the destructor cannot free the same
  // string again.
  c->releaseValue();
  EXPECT_EQ(c->value.vt, ZOR_VAR_EMPTY);
  c->value.vt = ZOR_VAR_STRING;
  c->value.strVal = ZorAllocString("again");
  delete c;  // frees the string too
}

TEST_F(SymbolTables, RecordTypesTakeATypeIdAndForwardMemberOperations) {
  zorRecordTypeSymbol *r = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Point");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, ZOR_SYM_TYPE);
  EXPECT_NE(r->typeId, 0);
  // An id of 3, for example, would give 0x00032000. The id in the high word is how a datatype
  // leads back to its entry.
  EXPECT_EQ(r->datatype, ((zorDataType)r->typeId << 16) | 0x2000);
  EXPECT_EQ(classRecordOf(inst, r->typeId), r);
  // The member table takes over the permanence of the type, so both live in the same kind of
  // memory.
  EXPECT_EQ(r->members.permanent, 1);
  zorFieldSymbol *x = newSymbol<zorFieldSymbol>(inst, true, "X");
  zorFieldSymbol *y = newSymbol<zorFieldSymbol>(inst, true, "Y");
  ASSERT_TRUE(r->addMember(inst, x));
  ASSERT_TRUE(r->addMember(inst, y));
  // Three ways to the same member table: by name, by name with the instance, and with a hash the
  // caller has already worked out.
  EXPECT_EQ(r->lookupMember("x"), x);
  EXPECT_EQ(r->findMemberByName(inst, "Y"), y);
  EXPECT_EQ(r->findMemberHashed("y", hashName("y", false)), y);
  zorSymbol *cursor;
  EXPECT_EQ(r->nextMember(&cursor, true), x);
  EXPECT_EQ(r->nextMember(&cursor, false), y);
  // Any value other than 0xFFFF would do; 0xFFFF means that no layout has been assigned.
  r->layoutIndex = 3;
  r->resetStorage();
  EXPECT_EQ(r->layoutIndex, 0xFFFF);
  r->removeMember(x);
  EXPECT_EQ(r->lookupMember("x"), nullptr);
  // Saved before the delete, because r cannot be read afterwards.
  uint16_t id = r->typeId;
  delete r;
  EXPECT_EQ(classRecordOf(inst, id), nullptr);  // the id no longer leads to a freed entry
}

TEST_F(SymbolTables, UnregisteredTypesMoveToTheRemovedTypesAndDependentsAreSwept) {
  zorScopeTables *s = scopeTablesOf(inst);
  // The test supplies the two tables itself and leaves them to deleteScopeTables in TearDown.
  s->permanentTypes = new (inst, true) zorSymbolTable(true);
  s->permanentNames = new (inst, true) zorSymbolTable(true);
  zorClassTypeSymbol *base = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Base");
  zorClassTypeSymbol *derived = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Derived");
  zorRecordTypeSymbol *rec = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Holder");
  zorRecordTypeSymbol *other = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Other");
  ASSERT_TRUE(base && derived && rec && other);
  // The chain under test: Derived depends on Base, Holder has a field of type Derived, and Other
  // has only an Integer. Among the names, TheObject is a Derived, Make returns a Base, and Keep
  // uses plain types alone.
  derived->base = base;
  zorFieldSymbol *f = newSymbol<zorFieldSymbol>(inst, true, "Obj");
  f->datatype = derived->datatype;
  rec->addMember(inst, f);
  zorFieldSymbol *g = newSymbol<zorFieldSymbol>(inst, true, "N");
  g->datatype = 0x80;
  other->addMember(inst, g);
  for (zorSymbol *e : {(zorSymbol *)base, (zorSymbol *)derived, (zorSymbol *)rec, (zorSymbol *)other})
    ASSERT_TRUE(s->permanentTypes->insert(inst, e));
  zorVarSymbol *v = newSymbol<zorVarSymbol>(inst, true, "TheObject");
  v->datatype = derived->datatype;
  zorProcSymbol *p = newSymbol<zorProcSymbol>(inst, true, "Make");
  p->addDeclaration(makeDecl(inst, 1, base->datatype, {}));
  zorProcSymbol *q = newSymbol<zorProcSymbol>(inst, true, "Keep");
  q->addDeclaration(makeDecl(inst, 1, 0x80, {0x81}));
  for (zorSymbol *e : {(zorSymbol *)v, (zorSymbol *)p, (zorSymbol *)q})
    ASSERT_TRUE(s->permanentNames->insert(inst, e));

  // The type is marked and moved, not deleted, so datatypes that still carry its id can be
  // recognised as removed.
  ASSERT_EQ(base->unregister(inst, s->permanentTypes), 0);
  EXPECT_EQ(base->storageClass, ZOR_SC_REMOVED);
  EXPECT_EQ(s->permanentTypes->find("base"), nullptr);
  ASSERT_NE(s->removedTypes, nullptr);
  EXPECT_EQ(s->removedTypes->find("BASE"), base);

  gReports.clear();
  zorRemovalReport cb = recordRemoval;
  const std::vector<Report> &reports = gReports;
  // Sweep the types until nothing moves, then the names once.
  int rounds = 0;
  while (s->permanentTypes->sweepRemovedClasses(inst, cb)) ++rounds;
  EXPECT_GE(rounds, 1);
  // One pass is enough for variables and procedures, because other names do not depend on them the
  // way types depend on types.
  s->permanentNames->sweepRemovedClasses(inst, cb);

  EXPECT_EQ(s->permanentTypes->find("Derived"), nullptr);
  EXPECT_EQ(s->permanentTypes->find("Holder"), nullptr);
  EXPECT_EQ(s->permanentTypes->find("Other"), other);
  // Swept types join Base among the removed types and keep their identity, which is why the same
  // pointers are expected.
  EXPECT_EQ(s->removedTypes->find("Derived"), derived);
  EXPECT_EQ(s->removedTypes->find("Holder"), rec);
  EXPECT_EQ(s->permanentNames->find("TheObject"), nullptr);
  EXPECT_EQ(s->permanentNames->find("Make"), nullptr);
  EXPECT_EQ(s->permanentNames->find("Keep"), q);
  bool sawDerived = false, sawHolder = false, sawVar = false, sawProc = false;
  // The report names the member that caused the removal: null for a class that falls through its
  // base or for a variable, and the field name for a record.
  for (const Report &r : reports) {
    if (r.isClass == 1 && r.name == "Derived" && r.member == "(null)") sawDerived = true;
    if (r.isClass == 1 && r.name == "Holder" && r.member == "Obj") sawHolder = true;
    if (r.isClass == 0 && r.name == "TheObject" && r.member == "(null)") sawVar = true;
    if (r.isClass == 0 && r.name == "Make") sawProc = true;
  }
  EXPECT_TRUE(sawDerived);
  EXPECT_TRUE(sawHolder);
  EXPECT_TRUE(sawVar);
  EXPECT_TRUE(sawProc);
  // Base was unregistered directly and is not reported, and neither Other nor Keep appears.
  EXPECT_EQ(reports.size(), 4u);
}

TEST_F(SymbolTables, ApplicationDataTypesCountOnlyTypedMembersAndDeclarations) {
  zorScopeTables *s = scopeTablesOf(inst);
  s->permanentTypes = new (inst, true) zorSymbolTable(true);
  zorClassTypeSymbol *gone = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Gone");
  zorAdtTypeSymbol *untyped = newTypeSymbol<zorAdtTypeSymbol>(inst, true, "Untyped");
  zorAdtTypeSymbol *typed = newTypeSymbol<zorAdtTypeSymbol>(inst, true, "Typed");
  zorAdtTypeSymbol *method = newTypeSymbol<zorAdtTypeSymbol>(inst, true, "Method");
  ASSERT_TRUE(gone && untyped && typed && method);
  EXPECT_EQ(typed->datatype & 0xFFFF, 0x2004u);
  // Gives a type one member whose datatype is the class about to be removed; only the flags differ
  // between callers.
  auto member = [&](zorAdtTypeSymbol *t, const char *n, uint16_t flags) {
    zorAdtMemberSymbol *m = newSymbol<zorAdtMemberSymbol>(inst, true, n);
    m->datatype = gone->datatype;
    m->memberFlags = flags;
    EXPECT_TRUE(t->addMember(inst, m));
    return m;
  };
  // Without the typed flag the member's datatype is not binding, so this type must survive the
  // sweep.
  member(untyped, "Loose", 0);
  member(typed, "Strict", ZOR_ADTMEM_TYPED);
  zorAdtMemberSymbol *m = member(method, "Call", 0);
  // The member's own type is made harmless, which leaves the parameter of its declaration as the
  // sole link to Gone.
  m->datatype = 0x80;
  m->addDeclaration(makeDecl(inst, 1, 5, {gone->datatype}));
  for (zorSymbol *e : {(zorSymbol *)gone, (zorSymbol *)untyped, (zorSymbol *)typed, (zorSymbol *)method})
    ASSERT_TRUE(s->permanentTypes->insert(inst, e));
  ASSERT_EQ(gone->unregister(inst, s->permanentTypes), 0);
  gReports.clear();
  // The result is 1 although two types are removed: it says that something moved, not how many.
  EXPECT_EQ(s->permanentTypes->sweepRemovedClasses(inst, recordRemoval), 1);
  EXPECT_EQ(s->permanentTypes->find("Untyped"), untyped);
  EXPECT_EQ(s->permanentTypes->find("Typed"), nullptr);
  EXPECT_EQ(s->permanentTypes->find("Method"), nullptr);
  EXPECT_EQ(typed->storageClass, ZOR_SC_REMOVED);
  ASSERT_EQ(gReports.size(), 2u);
  // Reports come in the order in which the types were inserted, Typed before Method.
  EXPECT_EQ(gReports[0].member, "Strict");
  EXPECT_EQ(gReports[1].member, "Call");
  // A null callback is accepted when no report is wanted, and a second pass finds nothing more.
  EXPECT_EQ(s->permanentTypes->sweepRemovedClasses(inst, nullptr), 0);
}

TEST_F(SymbolTables, ClassMembersDefaultMemberAndDynamicMembers) {
  zorClassTypeSymbol *c = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Widget");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->datatype & 0xFFFF, 0x2008u);
  EXPECT_EQ(c->classFlags & ZOR_CLASS_PERMANENT, ZOR_CLASS_PERMANENT);
  zorMemberSymbol *m = newSymbol<zorMemberSymbol>(inst, true, "Caption");
  m->addDeclaration(makeDecl(inst, 1, 4, {}));
  ASSERT_TRUE(c->addMember(inst, m));
  // A member without a name becomes the default member. A symbol table refuses such entries, so
  // the class keeps it in defaultMember, and an empty or null name leads there.
  zorMemberSymbol *dflt = newSymbol<zorMemberSymbol>(inst, true, nullptr);
  dflt->addDeclaration(makeDecl(inst, 1, 4, {}));
  ASSERT_TRUE(c->addMember(inst, dflt));
  EXPECT_EQ(c->defaultMember, dflt);
  EXPECT_EQ(c->findLocalMember(""), dflt);
  EXPECT_EQ(c->findLocalMember("caption"), m);
  EXPECT_EQ(c->findMemberByName(inst, nullptr), dflt);

  // A member callback that asks for a dynamic member.
  gAsked = 0;
  c->memberCallback = askForDynamicMember;
  zorAllocCtx compileHeap(0, 0x8000, "testCompile");
  // Dynamic members last only for a compile, so a compile heap is supplied before the lookup that
  // creates one.
  gCompileHeap = &compileHeap;
  // No member has this name, so the class asks its callback once and adds the member it is told to
  // make.
  zorSymbol *dyn = c->findMemberByName(inst, "Anything");
  ASSERT_NE(dyn, nullptr);
  EXPECT_EQ(gAsked, 1);
  // The new member is now an ordinary local one, so later lookups find it in the class.
  EXPECT_EQ(c->findLocalMember("anything"), dyn);
  // A dynamic declaration on an existing member, too.
  zorProcDescriptor *dynDecl = (zorProcDescriptor *)allocSymbolMem(inst, false, sizeof(zorProcDescriptor));
  m->addDeclaration(dynDecl);
  c->markUsed();
  EXPECT_EQ(c->useFlags & 1, 1);
  // End of the compile: dynamic members and declarations go.
  c->resetStorage();
  EXPECT_EQ(c->findLocalMember("anything"), nullptr);
  EXPECT_EQ(c->findLocalMember("caption"), m);
  // The pointer is compared only as an address, because the descriptor it led to no longer exists.
  EXPECT_NE(m->decls, dynDecl);
  EXPECT_NE(m->decls, nullptr);
  EXPECT_EQ(c->defaultMember, dflt);
  EXPECT_EQ(c->useFlags & 1, 0);
  gCompileHeap = nullptr;
  // Removing the default member must also clear the separate pointer to it, or the class would go
  // on finding it by the empty name.
  c->removeMember(dflt);
  EXPECT_EQ(c->defaultMember, nullptr);
  delete c;
}

TEST_F(SymbolTables, LabelsFreeTheirFixupsWhenUsedMarksAreCleared) {
  zorLabelSymbol *l = newSymbol<zorLabelSymbol>(inst, true, "Again");
  ASSERT_NE(l, nullptr);
  for (int k = 0; k < 3; ++k) {
    // Taken from the same allocator the label's other memory uses, since the label is the one that
    // frees the fixups.
    auto *f = (zorLabelFixup *)allocSymbolMem(inst, true, sizeof(zorLabelFixup));
    f->offset = (uint16_t)k;
    // Each fixup goes in front, so the offsets run 2, 1, 0; all three must be released, not just
    // the head.
    f->next = l->fixups;
    l->fixups = f;
  }
  l->clearUsed();
  EXPECT_EQ(l->fixups, nullptr);
  delete l;
}

TEST_F(SymbolTables, ScopeTablesAreDeletedWithTheInstanceTables) {
  zorScopeTables *s = scopeTablesOf(inst);
  ASSERT_NE(s, nullptr);
  // The first call creates the tables and later calls return the same ones.
  EXPECT_EQ(scopeTablesOf(inst), s);
  s->permanentNames = new (inst, true) zorSymbolTable(true);
  // An entry in the table makes the deletion go through a filled table and not just an empty one.
  ASSERT_TRUE(s->permanentNames->insert(inst, newSymbol<zorVarSymbol>(inst, true, "x")));
  ASSERT_NE(classTableOf(inst), nullptr);
  deleteScopeTables(inst);
  // With false the call only looks and does not create, so null proves that the tables are gone.
  EXPECT_EQ(scopeTablesOf(inst, false), nullptr);
}

}  // namespace
