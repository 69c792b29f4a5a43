// The global store: records, the name hash, values at stable addresses,
// module linking with its declaration checks, removal and release.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include <memory>
#include <vector>
#include "errors.h"
#include "globals.h"
#include "instance.h"
#include "modformat.h"
#include "modio.h"
#include "modtable.h"
#include "scope.h"
#include "signature.h"
#include "symbols.h"
#include "zor_register.h"
#include "zor_error.h"
#include "zor_globals.h"
#include "zor_instance.h"
#include "zor_string.h"
#include "zor_variant.h"

namespace {

// Each test runs against its own engine instance, made in SetUp and terminated in TearDown, and
// drives the global store from two sides: host calls that create, read and free globals by name,
// and linking of hand-built modules that declare them. A name is turned into a record index with
// zorFindGlobal, and that index gives the record or the address of the value. The helpers build
// module tables in memory and can put a module in an instance slot, which makes its declarations
// count as in use. Such modules must leave their slots and be unlinked before the instance ends.
class Globals : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&inst, nullptr), 0); }
  void TearDown() override {
    // The fixture owns the placed modules, not the instance, so each leaves the slot table and
    // gives up its links while the store still exists. Terminating first would leave the instance
    // holding pointers to them.
    for (zorModule *m : placed) {
      instance()->modules[zorModuleSlotOf(m->handle)] = nullptr;
      zorUnlinkModuleGlobals(m);
    }
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  zorInstance *instance() { return inst; }
  // Signature of a datatype alone, with no value mixed in. Fake declarations of ordinary variables
  // carry it because linking compares it with the signature in the store's record.
  uint32_t typeSig(zorDataType dt) {
    return computeTypeSignature(ZOR_CRC_START, inst, nullptr, dt, false, false);
  }
  // Number and text are joined with a space, so one comparison such as "904 Global variable 'X'
  // type mismatch" checks both.
  std::string lastError() {
    uint16_t number = 0;
    char text[256] = {};
    ZorGetInstanceError(inst, &number, text, sizeof text);
    return std::to_string(number) + " " + text;
  }

  // A module as the loader leaves it, with only what linking reads.
  struct FakeModule {
    // The zorModule holds raw pointers into the three buffers below, so they must not be resized
    // once fake() has set those pointers.
    zorModule m{};
    std::vector<uint8_t> table;
    std::string names;
    std::vector<uint8_t> consts;
  };
  struct Decl {
    const char *name;
    zorGlobalEntry e;
  };
  // Builds the table as a 4-byte header followed by 16-byte records: two declarations take 36
  // bytes, with records at 4 and 20. The count goes into the first header byte, so this helper is
  // good for at most 255 declarations.
  FakeModule *fake(std::vector<Decl> decls, std::vector<uint8_t> consts = {}) {
    auto *f = new FakeModule;
    owned.emplace_back(f);
    f->table.resize(4 + 16 * decls.size());
    f->table[0] = (uint8_t)decls.size();
    for (size_t i = 0; i < decls.size(); ++i) {
      writeRecord(f->table.data() + 4 + 16 * i, decls[i].e);
      f->names += decls[i].name;
      f->names += '\0';
    }
    // Names are stored back to back, each with its own terminator, and this extra zero ends the
    // list: a single "X" becomes 'X', 0, 0.
    f->names += '\0';
    f->consts = consts;
    f->m.globalTable = f->table.data();
    f->m.globalNames = f->names.data();
    // A module without constants gets a null pointer, not the data pointer of an empty vector.
    f->m.constData = f->consts.empty() ? nullptr : f->consts.data();
    f->m.facts.globalCount = (uint16_t)decls.size();
    return f;
  }
  // Puts the module in a free slot so that the store sees it as loaded.
  void place(FakeModule *f) {
    // Slots are handed out from 200 upwards. The handle carries the slot in its upper 16 bits and
    // 1 in the lower, so the first module gets 200 * 65536 + 1 = 13107201, and TearDown recovers
    // the slot from that handle.
    uint16_t slot = 200 + (uint16_t)placed.size();
    f->m.handle = (zorModuleHandle)slot << 16 | 1;
    instance()->modules[slot] = &f->m;
    placed.push_back(&f->m);
  }

  zorInstance *inst = nullptr;
  // Holding modules through pointers keeps each FakeModule at a fixed address while this vector
  // grows; `placed` and the instance's slots point into them.
  std::vector<std::unique_ptr<FakeModule>> owned;
  std::vector<zorModule *> placed;
};

// Reads two bytes whatever the record's datatype, so it suits 16-bit globals. A missing name gives
// -1, which a stored -1 would also give.
int16_t getInt(zorInstance *inst, const char *name) {
  int32_t i = zorFindGlobal(inst, name);
  if (i < 0) return -1;
  int16_t v;
  memcpy(&v, zorGlobalAddress(inst, (uint16_t)i), 2);
  return v;
}

TEST(GlobalHash, FollowsTheRotatingXorOfUpperCaseCharacters) {
  auto reference = [](const char *n) {
    // The first character seeds the hash and is then mixed in again by the loop. For "A" the seed
    // is 0x820 ^ 0x41 = 0x861, one step gives 0x10C2 ^ 0x41 = 0x1083, and the low five bits select
    // chain 3.
    uint32_t c0 = (uint8_t)toupper(n[0]);
    uint32_t h = c0 << 5 ^ c0;
    for (const char *p = n; *p; ++p) h = (h << 1 | h >> 31) ^ (uint8_t)toupper(*p);
    return h & 31;
  };
  for (const char *n : {"A", "x", "Counter", "counter", "_Total_Of_All_Values", "Z9"})
    EXPECT_EQ(zorGlobalNameHash(n), reference(n)) << n;
  EXPECT_EQ(zorGlobalNameHash("Counter"), zorGlobalNameHash("COUNTER"));
}

TEST_F(Globals, CreateTwiceStoresIntoTheSameSlot) {
  int16_t one = 1, two = 2;
  ASSERT_EQ(ZorCreateGlobal(inst, "Count", 0x80, &one, 0), 0);
  // The address is taken before the second create, so the later comparison shows that the value
  // was overwritten in place and not moved to a new entry.
  void *first = zorGlobalAddress(inst, (uint16_t)zorFindGlobal(inst, "Count"));
  ASSERT_EQ(ZorCreateGlobal(inst, "COUNT", 0x80, &two, 0), 0);
  EXPECT_EQ(zorGlobalAddress(inst, (uint16_t)zorFindGlobal(inst, "count")), first);
  EXPECT_EQ(getInt(inst, "Count"), 2);
  EXPECT_EQ(inst->globals->count, 1);
}

TEST_F(Globals, ValueSizesAndRefusedDatatypes) {
  struct Case {
    // For datatype 6 the upper word is the length in bytes, so (12 << 16) | 6 must occupy 12. For
    // 0x2008 the upper word is a type id and the size stays 6.
    zorDataType dt;
    uint32_t size;
  } ok[] = {{0x80, 2}, {0x81, 4}, {0x82, 4}, {0x83, 8}, {0x84, 8}, {4, 8}, {7, 16},
            {(12u << 16) | 6, 12}, {(3u << 16) | 0x2008, 6}};
  uint8_t zeros[16] = {};
  zorStringDescr empty = {};
  int n = 0;
  for (const Case &c : ok) {
    // Every case needs a fresh name, because creating an existing name with another datatype is a
    // mismatch.
    std::string name = "V" + std::to_string(n++);
    // A value of datatype 4 is passed as a string descriptor. The other cases read from the zero
    // buffer, whose 16 bytes cover the largest of them.
    const void *value = c.dt == 4 ? (const void *)&empty : zeros;
    ASSERT_EQ(ZorCreateGlobal(inst, name.c_str(), c.dt, value, 0), 0) << std::hex << c.dt;
    const zorGlobalRecord *r = zorGlobalRecordAt(inst, (uint16_t)zorFindGlobal(inst, name.c_str()));
    EXPECT_EQ(r->size, c.size) << std::hex << c.dt;
  }
  // 0x2008 is refused here although it was accepted above with an id in its upper word: without
  // the id there is no class to refer to.
  for (zorDataType dt : {0x85u, 0x2003u, 0x2005u, 0x2004u, 0x4080u, 0x2000u, 5u, 0x2008u})
    EXPECT_EQ(ZorCreateGlobal(inst, "Bad", dt, zeros, 0), ZOR_ERR_GLOBAL_TYPE) << std::hex << dt;
  EXPECT_EQ(zorFindGlobal(inst, "Bad"), -1);
}

TEST_F(Globals, RecordFlagsAndSignatures) {
  int32_t v = 7;
  ASSERT_EQ(ZorCreateGlobalEx(inst, "Plain", 0x81, &v, 0), 0);
  ASSERT_EQ(ZorCreateGlobalEx(inst, "Init", 0x81, &v, 3), 0);
  zorStringDescr s = {0, 2, (char *)"hi"};
  ASSERT_EQ(ZorCreateGlobalEx(inst, "Text", 4, &s, 0), 0);
  auto rec = [&](const char *n) { return *zorGlobalRecordAt(inst, (uint16_t)zorFindGlobal(inst, n)); };
  EXPECT_EQ(rec("Plain").flags, 0);
  EXPECT_EQ(rec("Plain").signature, typeSig(0x81));
  EXPECT_EQ(rec("Init").flags, ZOR_GF_INITIALISED | ZOR_GF_HOST);
  // With a nonzero last argument the signature covers the value as well as the type, unlike
  // "Plain", which was created from the same 7.
  EXPECT_EQ(rec("Init").signature, computeValueSignature(&v, 0x81, inst));
  EXPECT_EQ(rec("Text").flags, 0x12);
  EXPECT_EQ(inst->globals->flags, 0x0232);
  // The text was copied into an engine string of the store's own.
  auto *d = static_cast<zorStringDescr *>(zorGlobalAddress(inst, (uint16_t)zorFindGlobal(inst, "Text")));
  EXPECT_NE(d->data, s.data);
  EXPECT_EQ(std::string(d->data, d->length), "hi");
  // An initialised global's value is part of its declaration.
  int32_t other = 8;
  // The datatype agrees, but 8 in place of 7 gives another signature, so the call is refused.
  EXPECT_EQ(ZorCreateGlobalEx(inst, "Init", 0x81, &other, 1), ZOR_ERR_GLOBAL_MISMATCH);
  EXPECT_EQ(ZorCreateGlobalEx(inst, "Plain", 0x80, &other, 0), ZOR_ERR_GLOBAL_MISMATCH);
  EXPECT_EQ(lastError(), "904 Global variable 'Plain' type mismatch");
}

TEST_F(Globals, TheRecordTableGrowsAtThe257thGlobal) {
  int16_t v = 0;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ZorCreateGlobal(inst, ("G" + std::to_string(i)).c_str(), 0x80, &v, 0), 0);
  EXPECT_EQ(inst->globals->capacity, ZOR_GLOBAL_RECORDS_FIRST);
  // A value unlike the zeros stored so far shows that the new record has its own storage; reading
  // G3 afterwards shows that growth kept the old records.
  v = 257;
  ASSERT_EQ(ZorCreateGlobal(inst, "G256", 0x80, &v, 0), 0);
  EXPECT_EQ(inst->globals->capacity, ZOR_GLOBAL_RECORDS_FIRST + ZOR_GLOBAL_RECORDS_STEP);
  EXPECT_EQ(getInt(inst, "G256"), 257);
  EXPECT_EQ(getInt(inst, "G3"), 0);
}

// Hosts and running scripts keep the addresses of values: growing the area
// must never move a value that is already there.
TEST_F(Globals, ValuesKeepTheirAddressesWhenTheAreaGrows) {
  double d = 1.5;
  ASSERT_EQ(ZorCreateGlobal(inst, "D0", 0x83, &d, 0), 0);
  zorVariableInfo info;
  ASSERT_EQ(ZorGetGlobal(inst, "D0", sizeof info, &info), 0);
  // The host's pointer is kept across the growth below. Writing 2.5 through it and reading that
  // back by name proves both still reach the same storage.
  double *held = static_cast<double *>(info.address);
  EXPECT_EQ(zorGlobalValueCapacity(inst), 2048u);
  for (int i = 1; i < 256; ++i)  // 256 x 8 bytes fill the first block exactly
    ASSERT_EQ(ZorCreateGlobal(inst, ("D" + std::to_string(i)).c_str(), 0x83, &d, 0), 0);
  EXPECT_EQ(zorGlobalValueCapacity(inst), 2048u);
  ASSERT_EQ(ZorCreateGlobal(inst, "Next", 0x83, &d, 0), 0);
  EXPECT_EQ(zorGlobalValueCapacity(inst), 3072u);
  *held = 2.5;
  ASSERT_EQ(ZorGetGlobal(inst, "D0", sizeof info, &info), 0);
  EXPECT_EQ(info.address, held);
  EXPECT_EQ(*static_cast<double *>(info.address), 2.5);
  // Offsets run on across blocks: the new block's first value has offset 2048 even though its
  // memory is separate from the first block.
  EXPECT_EQ(zorGlobalRecordAt(inst, (uint16_t)zorFindGlobal(inst, "Next"))->offset, 2048);
  // A value bigger than one step gets a block of whole steps.
  char big[2500] = {};
  ASSERT_EQ(ZorCreateGlobal(inst, "Big", (2500u << 16) | 6, big, 0), 0);
  // 2500 bytes do not fit in what is left after "Next", so three steps of 1024 are added: 3072 +
  // 3072 = 6144.
  EXPECT_EQ(zorGlobalValueCapacity(inst), 3072u + 3072u);
}

// Offsets are 16-bit: a store that would hold more than 64 KB of values
// refuses the global instead of wrapping onto other values.
TEST_F(Globals, MoreThan64KOfValuesIsRefused) {
  std::vector<char> chunk(60000, 'x');
  ASSERT_EQ(ZorCreateGlobal(inst, "Huge", (60000u << 16) | 6, chunk.data(), 0), 0);
  int16_t one = 1;
  ASSERT_EQ(ZorCreateGlobal(inst, "Small", 0x80, &one, 0), 0);
  std::vector<char> rest(6000, 'y');
  // 60000 + 2 + 6000 is 66002, past the 65536 bytes that a 16-bit offset can reach. The refused
  // global must leave neither a name nor a change to "Small".
  EXPECT_EQ(ZorCreateGlobal(inst, "Over", (6000u << 16) | 6, rest.data(), 0), ZOR_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(zorFindGlobal(inst, "Over"), -1);
  EXPECT_EQ(getInt(inst, "Small"), 1);
  const zorGlobalRecord *r = zorGlobalRecordAt(inst, (uint16_t)zorFindGlobal(inst, "Small"));
  EXPECT_LE(r->offset + r->size, ZOR_GLOBAL_VALUES_MAX);
}

TEST_F(Globals, GetGlobalFillsTheVariableRecord) {
  int32_t v = 42;
  ASSERT_EQ(ZorCreateGlobal(inst, "Answer", 0x81, &v, 0), 0);
  zorVariableInfo info;
  // Filling the record with 0xCC first means the zero fields checked below must have been written
  // by the call.
  memset(&info, 0xCC, sizeof info);
  // The name exists, so the size alone causes this refusal; the next call has the accepted size
  // and fails on the name.
  EXPECT_EQ(ZorGetGlobal(inst, "Answer", 100, &info), ZOR_ERR_VARINFO_SIZE);
  EXPECT_EQ(ZorGetGlobal(inst, "Missing", 146, &info), ZOR_ERR_NAME_NOT_FOUND);
  ASSERT_EQ(ZorGetGlobal(inst, "ANSWER", 146, &info), 0);
  // The lookup ignores case, but the record reports the spelling used at creation.
  EXPECT_STREQ(info.name, "Answer");
  EXPECT_EQ(info.datatype, 0x81u);
  EXPECT_EQ(info.storage, 8);
  EXPECT_EQ(info.constant, 0);
  EXPECT_EQ(info.moduleName[0], 0);
  EXPECT_EQ(*static_cast<int32_t *>(info.address), 42);
}

TEST_F(Globals, NamesAreSignificantTo40Characters) {
  std::string longName(40, 'N');
  int16_t v = 5;
  ASSERT_EQ(ZorCreateGlobal(inst, (longName + "tail").c_str(), 0x80, &v, 0), 0);
  EXPECT_EQ(getInt(inst, longName.c_str()), 5);
  // Both names are cut to the same 40 characters, so a different tail still finds the global.
  EXPECT_EQ(getInt(inst, (longName + "other").c_str()), 5);
}

TEST_F(Globals, FreeGlobalBlanksTheNameAndKeepsOthers) {
  EXPECT_EQ(ZorFreeGlobal(inst, "None"), ZOR_ERR_NAME_NOT_FOUND);
  int16_t a = 1, b = 2;
  ASSERT_EQ(ZorCreateGlobal(inst, "Alpha", 0x80, &a, 0), 0);
  ASSERT_EQ(ZorCreateGlobal(inst, "Beta", 0x80, &b, 0), 0);
  zorStringDescr s = {0, 3, (char *)"abc"};
  ASSERT_EQ(ZorCreateGlobal(inst, "Gamma", 4, &s, 0), 0);
  EXPECT_EQ(ZorFreeGlobal(inst, "alpha"), 0);
  EXPECT_EQ(ZorFreeGlobal(inst, "Gamma"), 0);
  EXPECT_EQ(zorFindGlobal(inst, "Alpha"), -1);
  EXPECT_EQ(ZorFreeGlobal(inst, "Alpha"), ZOR_ERR_NAME_NOT_FOUND);
  EXPECT_EQ(getInt(inst, "Beta"), 2);
  const char *pool = getPoolData(inst->globals->names);
  // "Alpha" is overwritten by an underscore and four spaces, the same five characters in length,
  // so the names behind it keep their positions in the pool.
  EXPECT_STREQ(pool, "_    ");
  EXPECT_EQ(zorGlobalRecordAt(inst, 0)->datatype, 0u);
  // A new global of the freed name is a new entry.
  ASSERT_EQ(ZorCreateGlobal(inst, "Alpha", 0x81, &a, 0), 0);
  // Alpha, Beta and Gamma took indexes 0 to 2. Freed records are not reused, so indexes already
  // held by others keep their meaning.
  EXPECT_EQ(zorFindGlobal(inst, "Alpha"), 3);
}

TEST_F(Globals, RemovalWhileAModuleDeclaresTheGlobalChangesNothing) {
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);  // no store
  FakeModule *f = fake({{"Shared", {0x80, 1, 4, typeSig(0x80), 2}}});
  ASSERT_EQ(zorLinkModuleGlobals(inst, &f->m), 0);
  int16_t v = 3;
  ASSERT_EQ(ZorCreateGlobal(inst, "Host", 0x80, &v, 0), 0);
  place(f);
  EXPECT_EQ(ZorFreeGlobal(inst, "SHARED"), 1);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 1);
  EXPECT_NE(zorFindGlobal(inst, "Shared"), -1);
  // No module declares "Host", so it can go while the module is still in its slot.
  EXPECT_EQ(ZorFreeGlobal(inst, "Host"), 0);
  inst->modules[zorModuleSlotOf(f->m.handle)] = nullptr;
  // The test unlinks this module itself; clearing the list keeps TearDown from doing it a second
  // time.
  placed.clear();
  zorUnlinkModuleGlobals(&f->m);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);
  EXPECT_EQ(inst->globals, nullptr);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);
}

TEST_F(Globals, ModuleLinkingSharesStorageWithTheHost) {
  int32_t hostValue = 99;
  ASSERT_EQ(ZorCreateGlobal(inst, "Total", 0x81, &hostValue, 0), 0);
  int16_t pi = 314;
  std::vector<uint8_t> pool(4, 0);
  // The constant sits two bytes into the pool, after zeros, so reading from the pool's start would
  // give 0 and not 314.
  memcpy(pool.data() + 2, &pi, 2);
  FakeModule *f = fake({{"Total", {0x81, 2, 4, typeSig(0x81), 4}},
                        {"Name", {4, 1, 0x16, typeSig(4), 8}},
                        {"PI100", {0x80, 2, ZOR_VF_CONSTANT, computeValueSignature(&pi, 0x80, inst), 2}}},
                       pool);
  ASSERT_EQ(zorLinkModuleGlobals(inst, &f->m), 0);
  // Lookup goes by the number in the declaration, not by table position: "Total" is listed first
  // but has number 2. The constant's entry also holds a 2 there and must not hide it.
  EXPECT_EQ(zorModuleGlobalAddress(inst, &f->m, 2),
            zorGlobalAddress(inst, (uint16_t)zorFindGlobal(inst, "Total")));
  EXPECT_EQ(*static_cast<int32_t *>(zorModuleGlobalAddress(inst, &f->m, 2)), 99);
  EXPECT_NE(zorModuleGlobalAddress(inst, &f->m, 1), nullptr);
  EXPECT_EQ(zorModuleGlobalAddress(inst, &f->m, 3), nullptr);
  EXPECT_EQ(zorModuleGlobalAddress(inst, &f->m, 0), nullptr);
  EXPECT_EQ(getInt(inst, "PI100"), 314);
  const zorGlobalRecord *name = zorGlobalRecordAt(inst, (uint16_t)zorFindGlobal(inst, "Name"));
  EXPECT_EQ(name->flags, 0x16);
  // A second module joins the same entries.
  FakeModule *g = fake({{"name", {4, 1, 0x16, typeSig(4), 8}}});
  ASSERT_EQ(zorLinkModuleGlobals(inst, &g->m), 0);
  EXPECT_EQ(zorModuleGlobalAddress(inst, &g->m, 1), zorModuleGlobalAddress(inst, &f->m, 1));
  // Neither module was placed, so TearDown does not know them and they have to be unlinked here.
  zorUnlinkModuleGlobals(&f->m);
  zorUnlinkModuleGlobals(&g->m);
}

TEST_F(Globals, AMismatchedDeclarationFailsBeforeAnythingIsCreated) {
  int32_t v = 1;
  ASSERT_EQ(ZorCreateGlobal(inst, "X", 0x81, &v, 0), 0);
  // "Fresh" is valid and stands before the mismatch on purpose: linking that created entries as it
  // went along would leave it behind.
  FakeModule *f = fake({{"Fresh", {0x80, 1, 4, typeSig(0x80), 2}},
                        {"X", {0x80, 2, 4, typeSig(0x80), 2}}});
  EXPECT_EQ(zorLinkModuleGlobals(inst, &f->m), ZOR_ERR_GLOBAL_MISMATCH);
  EXPECT_EQ(lastError(), "904 Global variable 'X' type mismatch");
  EXPECT_EQ(zorFindGlobal(inst, "Fresh"), -1);
  EXPECT_EQ(f->m.globalRefs, nullptr);
  // The message shows 20 characters of a long name.
  std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ASSERT_EQ(ZorCreateGlobal(inst, longName.c_str(), 0x81, &v, 0), 0);
  FakeModule *g = fake({{longName.c_str(), {0x80, 1, 4, typeSig(0x80), 2}}});
  EXPECT_EQ(zorLinkModuleGlobals(inst, &g->m), ZOR_ERR_GLOBAL_MISMATCH);
  EXPECT_EQ(lastError(), "904 Global variable 'ABCDEFGHIJKLMNOPQRST' type mismatch");
}

// Dialog and host-type globals are not linked: such a module is refused
// visibly rather than run with unset storage.
TEST_F(Globals, UnsupportedDeclarationsAreRefused) {
  for (uint32_t dt : {0x2001u, 0x2002u, (2u << 16) | 0x2004}) {
    FakeModule *f = fake({{"U", {dt, 1, 0x13, 0x1234, 8}}});
    EXPECT_EQ(zorLinkModuleGlobals(inst, &f->m), ZOR_ERR_CANNOT_LOAD) << std::hex << dt;
  }
  EXPECT_EQ(zorFindGlobal(inst, "U"), -1);
}

// An object global keeps its class in use until the global goes.
TEST_F(Globals, ObjectGlobalsHoldTheirClass) {
  zorDataType cls = ZorRegisterClass(inst, "Widget", 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                     nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(cls & 0xFFFF, 0x2008u);
  zorClassTypeSymbol *c = classOfDataType(inst, cls);
  ASSERT_NE(c, nullptr);
  // Counts are compared with this starting value because the registration may hold references of
  // its own.
  uint16_t before = c->refCount;
  void *none = nullptr;
  ASSERT_EQ(ZorCreateGlobal(inst, "W", cls, &none, 0), 0);
  EXPECT_EQ(c->refCount, before + 1);
  // Storing into the existing global must not count the class again, or the single release in
  // ZorFreeGlobal would leave it in use.
  ASSERT_EQ(ZorCreateGlobal(inst, "W", cls, &none, 0), 0);
  EXPECT_EQ(c->refCount, before + 1);
  const zorGlobalRecord *r = zorGlobalRecordAt(inst, (uint16_t)zorFindGlobal(inst, "W"));
  EXPECT_EQ(r->flags, ZOR_GF_OBJECT);
  EXPECT_EQ(r->size, 6u);
  EXPECT_EQ(ZorFreeGlobal(inst, "W"), 0);
  EXPECT_EQ(c->refCount, before);
}

TEST_F(Globals, TerminationReleasesStringsAndVariants) {
  // A second instance lets the test check termination itself while TearDown still has the
  // fixture's instance to end.
  zorInstance *other;
  ASSERT_EQ(ZorInitiate(&other, nullptr), 0);
  zorStringDescr s = {0, 5, (char *)"hello"};
  ASSERT_EQ(ZorCreateGlobal(other, "S", 4, &s, 0), 0);
  zorVariant v = {};
  v.vt = 8;
  v.strVal = ZorAllocString("variant text");
  ASSERT_EQ(ZorCreateGlobal(other, "V", 7, &v, 0), 0);
  // The caller's string is freed before the stored variant is read, so the text can only come from
  // the store's own copy.
  ZorFreeString(v.strVal);
  auto *held = static_cast<zorVariant *>(zorGlobalAddress(other, (uint16_t)zorFindGlobal(other, "V")));
  EXPECT_STREQ(held->strVal, "variant text");
  EXPECT_EQ(ZorTerminate(other), 0);
}

}  // namespace
