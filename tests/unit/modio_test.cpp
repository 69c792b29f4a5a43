// Module I/O support: name lists and pools, the section reader, and the
// checks applied to the class and external-procedure tables of module files.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include <vector>

#include "datatype.h"
#include "errors.h"
#include "filesys.h"
#include "heap.h"
#include "instance.h"
#include "modformat.h"
#include "modio.h"
#include "procdesc.h"
#if __has_include("../../core/symbols.cpp")
// Defined when the symbol table source exists beside this tree. It switches on the last group of
// tests, which need real class and function symbols registered in an instance.
#define HAVE_SYMBOLS 1
#include "symbols.h"
#endif
#include "zor_instance.h"

namespace {

// ---- name lists and pools -------------------------------------------------------

const char kList[] = "Alpha\0beta\0Gamma\0";  // three names and the final NUL

// Indexes count from 0 and lookup ignores case, so "BETA" finds "beta" at 1. The start value 99
// shows that the first call really stored an index.
TEST(NameList, FindGetCountAndSize) {
  uint16_t i = 99;
  EXPECT_EQ(findListString(kList, "BETA", &i), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(findListString(kList, "gamma", &i), 0);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(findListString(kList, "delta", &i), ZOR_LIST_ERR_NOT_FOUND);
  // An empty string marks the end of a list, so it can never be a name. It gets its own status,
  // while a null list simply holds no match.
  EXPECT_EQ(findListString(kList, "", &i), ZOR_LIST_ERR_EMPTY_NAME);
  EXPECT_EQ(findListString(nullptr, "beta", &i), ZOR_LIST_ERR_NOT_FOUND);

  const char *text = nullptr;
  EXPECT_EQ(getListString(kList, 0, &text), 0);
  EXPECT_STREQ(text, "Alpha");
  EXPECT_EQ(getListString(kList, 2, &text), 0);
  EXPECT_STREQ(text, "Gamma");
  EXPECT_EQ(getListString(kList, 3, &text), ZOR_LIST_ERR_NOT_FOUND);
  // The previous call left this pointer at "Gamma". A failed lookup must clear it, so that a
  // caller who ignores the status does not go on with an old name.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(getListString(nullptr, 0, &text), ZOR_LIST_ERR_NOT_FOUND);

  EXPECT_EQ(countListStrings(kList), 3);
  EXPECT_EQ(getListSize(kList), sizeof kList);  // 1 + (5+1) + (4+1) + (5+1)
  // An empty list is still one byte long, its final NUL. A null list has no bytes at all, so the
  // two sizes differ although both hold no names.
  EXPECT_EQ(getListSize(""), 1u);
  EXPECT_EQ(getListSize(nullptr), 0u);
  EXPECT_EQ(countListStrings(nullptr), 0);
}

// Gives each test its own heap for its pools. The heap goes away in TearDown, so a test must
// finish with a pool and its text before it returns.
class NamePool : public ::testing::Test {
protected:
  void SetUp() override { heap = ZorCreateHeap(0); ASSERT_NE(heap, nullptr); }
  void TearDown() override { ZorDestroyHeap(heap); }
  zorHeap *heap = nullptr;
};

TEST_F(NamePool, DuplicateRulesByFlags) {
  // Each row adds "MyProc" and then "MYPROC" under one set of flags. In the last row both flags
  // are set: the second name is stored at index 1, and the call still reports the duplicate.
  struct Case {
    uint16_t flags;
    int16_t secondStatus;
    uint16_t secondIndex;
    uint16_t countAfter;
  } cases[] = {
      {0, 0, 0, 1},                                        // existing index, nothing added
      {ZOR_POOL_DUP_ERROR, ZOR_POOL_ERR_DUPLICATE, 0, 1},  // an error, nothing added
      {ZOR_POOL_ALWAYS_ADD, 0, 1, 2},                      // added without looking
      {ZOR_POOL_ALWAYS_ADD | ZOR_POOL_DUP_ERROR, ZOR_POOL_ERR_DUPLICATE, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    zorNamePool *pool = nullptr;
    ASSERT_EQ(createNamePool(heap, 64, c.flags, 16, &pool), 0);
    // 99 is an index neither add can give, so the 0 expected from the first add cannot be a
    // leftover value.
    uint16_t idx = 99;
    ASSERT_EQ(addPoolName(pool, "MyProc", &idx), 0);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(addPoolName(pool, "MYPROC", &idx), c.secondStatus);
    EXPECT_EQ(idx, c.secondIndex);
    EXPECT_EQ(getPoolCount(pool), c.countAfter);
    // The size is the final NUL plus 7 bytes for each copy, six letters and a NUL. One copy gives
    // 8 and two give 15, so a refused duplicate must leave no bytes behind.
    EXPECT_EQ(getPoolSize(pool), 1u + 7u * c.countAfter);
    destroyNamePool(pool);
  }
}

TEST_F(NamePool, GrowsAndKeepsItsNames) {
  zorNamePool *pool = nullptr;
  // The pool starts at 8 bytes and the shortest name here, "name_number_0", takes 14 with its NUL,
  // so even the first add has to grow it. The requested step of 0 is raised to 16.
  ASSERT_EQ(createNamePool(heap, 8, ZOR_POOL_ALWAYS_ADD, 0, &pool), 0);
  EXPECT_EQ(pool->grow, 16) << "grow step at least 16";
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("name_number_" + std::to_string(i));
    uint16_t idx;
    ASSERT_EQ(addPoolName(pool, names.back().c_str(), &idx), 0);
    EXPECT_EQ(idx, i);
  }
  // The names are read back after the last add, from a data pointer fetched anew. Growing may move
  // the text, so a pointer taken before an add must not be kept.
  for (int i = 0; i < 300; ++i) {
    const char *t;
    ASSERT_EQ(getListString(getPoolData(pool), (uint16_t)i, &t), 0);
    EXPECT_EQ(names[i], t);
  }
  EXPECT_EQ(countListStrings(getPoolData(pool)), 300);
  // getListSize measures the text by itself, while getPoolSize reports the pool's own figure. They
  // must agree after all the growth.
  EXPECT_EQ(getListSize(getPoolData(pool)), getPoolSize(pool));
  EXPECT_EQ(addPoolName(pool, "", nullptr), ZOR_LIST_ERR_EMPTY_NAME);
  EXPECT_EQ(addPoolName(pool, nullptr, nullptr), ZOR_LIST_ERR_EMPTY_NAME);
  // Detaching hands the text to the caller, who frees it with ZorFreeMem. The test does not touch
  // the pool again after this call.
  char *text = detachPoolData(pool);
  EXPECT_EQ(countListStrings(text), 300);
  ZorFreeMem(text);
}

TEST_F(NamePool, LimitsAndMissingHeap) {
  // A pointer that is not null and is never followed. The check for null below then proves that
  // the failed create cleared it.
  zorNamePool *pool = reinterpret_cast<zorNamePool *>(1);
  // 65512 is the largest start size accepted, as the later create shows. One byte more is refused.
  EXPECT_EQ(createNamePool(heap, 65513, 0, 16, &pool), ZOR_POOL_ERR_TOO_LARGE);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(createNamePool(nullptr, 64, 0, 16, &pool), ZOR_POOL_ERR_NO_HEAP);
  ASSERT_EQ(createNamePool(heap, 65512, ZOR_POOL_ALWAYS_ADD, 16, &pool), 0);
  // The first copy needs 60002 bytes: the letters, its NUL and the final NUL. A second would bring
  // that to 120003, far over the limit, and the failed add must leave the count at 1.
  std::string big(60000, 'x');
  EXPECT_EQ(addPoolName(pool, big.c_str(), nullptr), 0);
  EXPECT_EQ(addPoolName(pool, big.c_str(), nullptr), ZOR_POOL_ERR_TOO_LARGE);
  EXPECT_EQ(getPoolCount(pool), 1);
  destroyNamePool(pool);
}

// A write target in memory. With failAfter at -1 it takes everything; otherwise it refuses a write
// that would bring the total above failAfter.
struct Sink {
  std::vector<uint8_t> bytes;
  int32_t failAfter = -1;
};
// Returns the number of bytes taken, or 0 on refusal. A refused write stores nothing, so bytes
// holds the accepted writes alone.
int32_t sinkWrite(void *stream, const void *data, uint32_t n) {
  auto *s = static_cast<Sink *>(stream);
  if (s->failAfter >= 0 && (int32_t)(s->bytes.size() + n) > s->failAfter) return 0;
  s->bytes.insert(s->bytes.end(), (const uint8_t *)data, (const uint8_t *)data + n);
  return (int32_t)n;
}

TEST_F(NamePool, WrittenWithPaddingToFour) {
  zorNamePool *pool = nullptr;
  ASSERT_EQ(createNamePool(heap, 16, 0, 16, &pool), 0);
  ASSERT_EQ(addPoolName(pool, "abc", nullptr), 0);  // 5 used bytes: "abc\0" and the final NUL
  Sink sink;
  ASSERT_EQ(writeNamePool(pool, sinkWrite, &sink), 0);
  const uint8_t expect[] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  ASSERT_EQ(sink.bytes.size(), sizeof expect);
  EXPECT_EQ(memcmp(sink.bytes.data(), expect, sizeof expect), 0);
  Sink failing;
  // The padded pool takes 8 bytes and the sink stops at 6. Some write must therefore be refused,
  // however the pool splits text and padding.
  failing.failAfter = 6;
  EXPECT_EQ(writeNamePool(pool, sinkWrite, &failing),
            ZOR_POOL_ERR_WRITE);
  destroyNamePool(pool);
}

// ---- module sections in real files ---------------------------------------------------

struct Bytes {
  // The section under construction. Each helper appends to it and returns the object, so a table
  // can be written as one chain of calls in file order.
  std::vector<uint8_t> v;
  // Low byte first, the order used in the file: 0x1234 becomes 34 12.
  Bytes &u16(uint16_t x) { v.push_back((uint8_t)x); v.push_back((uint8_t)(x >> 8)); return *this; }
  // Low word first, so with u16 the whole value is little-endian: 0x5150 becomes 50 51 00 00.
  Bytes &u32(uint32_t x) { u16((uint16_t)x); return u16((uint16_t)(x >> 16)); }
  // The NUL is appended as well, so str("") adds a single zero byte. The class tables below use
  // that as their end mark.
  Bytes &str(const std::string &s) { v.insert(v.end(), s.begin(), s.end()); v.push_back(0); return *this; }
  Bytes &raw(const void *p, size_t n) { v.insert(v.end(), (const uint8_t *)p, (const uint8_t *)p + n); return *this; }
};

// Gives each test an instance and one temporary file that it can rewrite many times. The open file
// belongs to the fixture, and tests pass it on to the loaders.
class ModuleFile : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&instance, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps test programs that run at the same time from sharing a file.
    path = std::string(tmp) + "zormodio" + std::to_string(GetCurrentProcessId()) + ".qvs";
  }
  void TearDown() override {
    // The order matters: the file is closed before it is deleted, since Windows may refuse to
    // delete an open file, and before the instance it was opened with ends.
    if (file) ZorFSCloseFile(file);
    DeleteFileA(path.c_str());
    ZorTerminate(instance);
  }
  // The file: 68 zero bytes standing for the header, then the section.
  void writeSection(const Bytes &section) {
    // The old handle denies writing to others, so creating the file again would fail while it is
    // open. Clearing the pointer keeps TearDown from closing it twice if a check below stops this
    // function early.
    if (file) ZorFSCloseFile(file);
    file = nullptr;
    std::vector<uint8_t> all(68, 0);
    all.insert(all.end(), section.v.begin(), section.v.end());
    // Opened with no sharing, so this handle must be closed before ZorFSOpenFile can open the same
    // path.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    WriteFile(h, all.data(), (DWORD)all.size(), &n, nullptr);
    CloseHandle(h);
    file = ZorFSOpenFile(instance, path.c_str(), ZOR_FILE_SHARE_DENY_WRITE);
    ASSERT_NE(file, nullptr);
  }
  // Describes a class table right behind the 68 header bytes. The position must match the zero
  // bytes that writeSection puts in front.
  zorModuleHeader classHeader(size_t size) {
    zorModuleHeader h;
    h.classPos = 68;
    h.classSize = (uint16_t)size;
    return h;
  }
  // The same for the external procedure table. Both kinds of section sit at 68, so a test writes
  // one or the other and not both.
  zorModuleHeader extHeader(size_t size) {
    zorModuleHeader h;
    h.extProcPos = 68;
    h.extProcSize = (uint16_t)size;
    return h;
  }
  zorInstance *instance = nullptr;
  zorFile *file = nullptr;
  std::string path;
};

TEST_F(ModuleFile, TheReaderStaysInsideItsSection) {
  Bytes b;
  // The values wrap at 256, so bytes 0 and 256 are equal. The whole vector is compared later to
  // catch a shifted or repeated block.
  for (int i = 0; i < 600; ++i) b.v.push_back((uint8_t)i);
  writeSection(b);
  zorModuleReader r;
  ASSERT_EQ(openModuleSection(&r, file, 68, 600), 0);
  std::vector<uint8_t> got(600);
  // Two reads of 300 must join without a gap. They use up the section exactly, and one more byte
  // is then past its end.
  ASSERT_EQ(readModuleBytes(&r, got.data(), 300), 0);
  ASSERT_EQ(readModuleBytes(&r, &got[300], 300), 0);
  EXPECT_TRUE(got == b.v);
  uint8_t one;
  EXPECT_EQ(readModuleBytes(&r, &one, 1), ZOR_MODIO_ERR_PAST_END);

  // A section the file does not hold: a short read.
  ASSERT_EQ(openModuleSection(&r, file, 68, 2000), 0);
  // Opening accepts the size without looking at the file. The 600 bytes asked for are present, yet
  // the read fails, so the wrong size shows long before the section's end.
  EXPECT_EQ(readModuleBytes(&r, got.data(), 600), ZOR_MODIO_ERR_SHORT_READ);

  // A name longer than its buffer is refused, not copied past it.
  Bytes names;
  names.str("abcdef");
  writeSection(names);
  // The section is exactly "abcdef" with its NUL, 7 bytes, so the buffer of 4 is what makes the
  // read fail and not the section's end.
  ASSERT_EQ(openModuleSection(&r, file, 68, 7), 0);
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(readModuleName(&r, small, sizeof small), ZOR_MODIO_ERR_BAD_FILE);
}

TEST_F(ModuleFile, AnEmptyClassTableMapsNothing) {
  writeSection(Bytes());
  zorClassRemap *remap = reinterpret_cast<zorClassRemap *>(1);
  // A size of 0 means the module has no class table. That counts as success, and the output is
  // null instead of an empty table.
  EXPECT_EQ(loadModuleClassTable(instance, file, classHeader(0), &remap), 0);
  EXPECT_EQ(remap, nullptr);
  Bytes b;
  b.u16(3).str("");  // highest id 3, no entries
  writeSection(b);
  ASSERT_EQ(loadModuleClassTable(instance, file, classHeader(b.v.size()), &remap), 0);
  ASSERT_NE(remap, nullptr);
  EXPECT_EQ(remap->highest, 3);
  // 0 means unmapped. Local ids 0 to 3 have slots but no entry filled them, and 4 is above the
  // highest id; both give the same answer.
  for (uint16_t i = 0; i <= 3; ++i) EXPECT_EQ(remapClassId(remap, i), 0);
  EXPECT_EQ(remapClassId(remap, 4), 0);
  releaseModuleClassTable(instance, &remap);
  EXPECT_EQ(remap, nullptr);
}

TEST_F(ModuleFile, BadClassTablesAreRefused) {
  // An entry is a name, a local id and a 32-bit value; an empty name ends the table. The flags
  // column sets what the host allows for that row.
  struct Case {
    const char *what;
    Bytes bytes;
    uint32_t flags;
    int16_t status;
  };
  std::vector<Case> cases;
  cases.push_back({"unregistered class", Bytes().u16(1).str("NoSuchClass").u16(1).u32(7).str(""),
                   0, ZOR_MODIO_ERR_NO_CLASS});
  // This class is not registered either, but the status is for a bad file. The id is checked
  // against the highest before a missing class is reported.
  cases.push_back({"id above the highest", Bytes().u16(1).str("NoSuchClass").u16(2).u32(7).str(""),
                   0, ZOR_MODIO_ERR_BAD_FILE});
  cases.push_back({"name too long for the short buffer",
                   Bytes().u16(1).str(std::string(200, 'c')).u16(1).u32(0).str(""), 0,
                   ZOR_MODIO_ERR_BAD_FILE});
  // The same 200 letters as in the row before. With the host flag the name can be read, so the
  // load gets as far as the class lookup and fails there.
  cases.push_back({"long name allowed by the host, but unregistered",
                   Bytes().u16(1).str(std::string(200, 'c')).u16(1).u32(0).str(""),
                   ZOR_IF_LONG_CLASS_NAMES, ZOR_MODIO_ERR_NO_CLASS});
  cases.push_back({"name too long even for the long buffer",
                   Bytes().u16(1).str(std::string(1100, 'c')).u16(1).u32(0).str(""),
                   ZOR_IF_LONG_CLASS_NAMES, ZOR_MODIO_ERR_BAD_FILE});
  cases.push_back({"no end of the table", Bytes().u16(1), 0, ZOR_MODIO_ERR_PAST_END});
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    writeSection(c.bytes);
    // Set for every row, also when 0, so that the long name flag of one row does not carry over to
    // the next.
    ZorSetInstanceFlags(instance, c.flags);
    zorClassRemap *remap = reinterpret_cast<zorClassRemap *>(1);
    EXPECT_EQ(loadModuleClassTable(instance, file, classHeader(c.bytes.v.size()), &remap),
              c.status);
    EXPECT_EQ(remap, nullptr);
  }
  // A table the file does not hold.
  zorClassRemap *remap = nullptr;
  // The file still holds the last row, 2 bytes behind the header, while the header claims 4000.
  EXPECT_EQ(loadModuleClassTable(instance, file, classHeader(4000), &remap),
            ZOR_MODIO_ERR_SHORT_READ);
  zorModuleHeader inHeader = classHeader(10);
  // Position 8 lies inside the 68 header bytes, where no section may start.
  inHeader.classPos = 8;
  EXPECT_EQ(loadModuleClassTable(instance, file, inHeader, &remap), ZOR_MODIO_ERR_BAD_FILE);
}

TEST(SameTypeInModule, ClassAndRecordIdsGoThroughTheRemapTable) {
  // Indexed by the module's local id: 1 stands for instance class 17 and 3 for 40. The zeros at 0
  // and 2 are unmapped.
  uint16_t ids[4] = {0, 17, 0, 40};
  zorClassRemap remap{3, ids, nullptr};
  // The low word of a type tells its kind and the high word its class id. Of the two operands, the
  // module's id alone goes through the table.
  const zorDataType obj = ZOR_DT_OBJECT, rec = ZOR_DT_RECORD;
  // A result of 0 means the same type. For the fixed strings the high word is a length and is not
  // remapped: 12 equals 12 although the table ends at 3.
  struct Case {
    zorDataType host, module;
    int16_t result;
  } cases[] = {
      {0x80, 0x80, 0},
      {0x180, 0x80, 1},
      {0x80, 0x10080, 1},                       // exactly one carries a high word
      {(17u << 16) | obj, (1u << 16) | obj, 0},  // local 1 is instance 17
      {(17u << 16) | obj, (3u << 16) | obj, 1},
      {(40u << 16) | rec, (3u << 16) | rec, 0},
      {(40u << 16) | obj, (3u << 16) | rec, 1},  // low words differ
      {(17u << 16) | obj, (2u << 16) | obj, 1},  // unmapped local id
      {(17u << 16) | obj, (9u << 16) | obj, 1},  // beyond the table: never an index past it
      {(17u << 16) | obj, (0xFFFFu << 16) | obj, 1},
      {(12u << 16) | 6, (12u << 16) | 6, 0},     // fixed strings compare their lengths
      {(12u << 16) | 6, (13u << 16) | 6, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sameTypeInModule(&remap, c.host, c.module), c.result)
        << std::hex << c.host << " " << c.module;
  // Without a table no local class id can be translated, so the pair that matched above now
  // differs.
  EXPECT_EQ(sameTypeInModule(nullptr, (17u << 16) | obj, (1u << 16) | obj), 1);
}

TEST_F(ModuleFile, BadExternalProcedureTablesAreRefused) {
  uint8_t descr[40] = {};
  // Little-endian, so setting this one byte makes the count 2. Two types of 4 bytes would have to
  // follow the head, but the row that uses it gives the length as 40.
  descr[18] = 2;  // paramCount 2 (offset 18), but no parameter types follow
  uint8_t plain[40] = {};
  // The section starts with a word that is one more than the number of entries. An entry is a
  // name, a class id (0 for a plain function), the descriptor's length and the descriptor.
  struct Case {
    const char *what;
    Bytes bytes;
    int16_t status;
  };
  std::vector<Case> cases;
  cases.push_back({"count word 0", Bytes().u16(0), ZOR_MODIO_ERR_BAD_FILE});
  // The word announces 59999 entries in a section of 8 bytes, so the count itself is refused.
  cases.push_back({"count the section cannot hold", Bytes().u16(60000).str("f").u16(0).u16(40),
                   ZOR_MODIO_ERR_BAD_FILE});
  cases.push_back({"descriptor shorter than its head", Bytes().u16(2).str("f").u16(0).u16(8).raw(plain, 8),
                   ZOR_MODIO_ERR_BAD_FILE});
  cases.push_back({"parameters beyond the descriptor",
                   Bytes().u16(2).str("f").u16(0).u16(40).raw(descr, 40), ZOR_MODIO_ERR_BAD_FILE});
  // Every row is bound with a null class table, so a class id other than 0 cannot be translated.
  cases.push_back({"class id without a class table",
                   Bytes().u16(2).str("m").u16(1).u16(40).raw(plain, 40), ZOR_MODIO_ERR_BAD_FILE});
  cases.push_back({"host function not registered",
                   Bytes().u16(2).str("NoSuchFunction").u16(0).u16(40).raw(plain, 40),
                   ZOR_MODIO_ERR_NO_FUNCTION});
  // The word 3 announces two entries and one follows. The status comes from that first entry,
  // whose function is not registered.
  cases.push_back({"entries missing", Bytes().u16(3).str("f").u16(0).u16(40).raw(plain, 40),
                   ZOR_MODIO_ERR_NO_FUNCTION});
  // The length word says 200 but 40 bytes follow, so reading the descriptor runs past the section.
  cases.push_back({"descriptor cut off", Bytes().u16(2).str("f").u16(0).u16(200).raw(plain, 40),
                   ZOR_MODIO_ERR_PAST_END});
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    writeSection(c.bytes);
    zorExtProcTable *table = reinterpret_cast<zorExtProcTable *>(1);
    EXPECT_EQ(bindExternalProcs(instance, file, extHeader(c.bytes.v.size()), nullptr, &table),
              c.status);
    EXPECT_EQ(table, nullptr);
  }
  zorExtProcTable *table = reinterpret_cast<zorExtProcTable *>(1);
  // Size 0 again means no table and gives null. A count word of 1, used below, gives a real table
  // with no entries, which must be released.
  EXPECT_EQ(bindExternalProcs(instance, file, extHeader(0), nullptr, &table), 0);
  EXPECT_EQ(table, nullptr);
  // A table with no entries binds to an empty table.
  Bytes empty;
  empty.u16(1);
  writeSection(empty);
  ASSERT_EQ(bindExternalProcs(instance, file, extHeader(2), nullptr, &table), 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 0);
  releaseExternalProcs(instance, &table);
  EXPECT_EQ(table, nullptr);
}

#ifdef HAVE_SYMBOLS
// ---- against classes and host functions registered in the instance --------------

int versionAnswer = 1;
// When not 0, the callback posts this as an error number. The globals let a test steer the
// callback and see what it was given.
uint16_t versionPosts = 0;
uint32_t versionSawValue = 0;
// A return of 1 accepts the class and 0 refuses it. The value passed in is the 32-bit one stored
// with the class in the module's table.
int ZORCALLBACK versionCheck(const char *, void *, zorDataType, uint32_t value, zorContext *ctx) {
  versionSawValue = value;
  if (versionPosts) ctx->setErrorNumber(versionPosts, true);
  return versionAnswer;
}

// Adds two classes and a host function to the instance, the symbols that the module tables in
// these tests refer to.
class Registered : public ModuleFile {
protected:
  void SetUp() override {
    // Must run first: it creates the instance, on which everything below allocates and registers.
    ModuleFile::SetUp();
    zorScopeTables *s = scopeTablesOf(instance, true);
    ASSERT_NE(s, nullptr);
    // The tables are created only if they are absent, so symbols already registered in the
    // instance stay in place.
    if (!s->permanentTypes) s->permanentTypes = new (instance, true) zorSymbolTable(true, false);
    if (!s->permanentNames) s->permanentNames = new (instance, true) zorSymbolTable(true, false);
    base = newTypeSymbol<zorClassTypeSymbol>(instance, true, "Shape");
    widget = newTypeSymbol<zorClassTypeSymbol>(instance, true, "Widget");
    ASSERT_TRUE(base && widget);
    widget->base = base;
    ASSERT_TRUE(s->permanentTypes->insert(instance, base));
    ASSERT_TRUE(s->permanentTypes->insert(instance, widget));
    // Widget.Paint(Integer) and, in the base, Shape.Move(Widget).
    addMember(widget, "Paint", 0x81, {0x80});
    // The parameter carries the instance's own id for Widget. A module writes its local id
    // instead, so Move can match only through the class table.
    addMember(base, "Move", 0x81, {widget->datatype});
    hostFn = newSymbol<zorProcSymbol>(instance, true, "HostFn");
    ASSERT_NE(hostFn, nullptr);
    ASSERT_TRUE(s->permanentNames->insert(instance, hostFn));
    hostFn->addDeclaration(makeDecl(0x80, {0x83}));        // HostFn(Double) As Integer
    hostFn->addDeclaration(makeDecl(0x81, {0x80, 0x104}));  // HostFn(Integer, String) As Long
    // Globals outlive a test, so the callback is set back to accepting without an error.
    versionAnswer = 1;
    versionPosts = 0;
  }
  zorProcDescriptor *makeDecl(zorDataType result, std::vector<zorDataType> params) {
    // The parameter types follow the head in the same block, 4 bytes each. Two parameters need the
    // head's size plus 8.
    auto *d = static_cast<zorProcDescriptor *>(
        instance->alloc((uint32_t)(sizeof(zorProcDescriptor) + 4 * params.size())));
    d->resultType = result;
    d->convention = 1;
    d->paramCount = (uint16_t)params.size();
    d->invokeKind = 1;
    d->bindingKind = ZOR_BIND_HOST;
    for (size_t i = 0; i < params.size(); ++i) d->params()[i] = params[i];
    return d;
  }
  void addMember(zorClassTypeSymbol *cls, const char *name, zorDataType result,
                 std::vector<zorDataType> params) {
    zorMemberSymbol *m = newSymbol<zorMemberSymbol>(instance, true, name);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(cls->addMember(instance, m));
    m->addDeclaration(makeDecl(result, params));
  }
  // The module's copy of a declaration, as the compiler writes it.
  static void putDecl(Bytes &b, zorDataType result, std::vector<zorDataType> params) {
    // Zeroed so that fields not set below have a fixed value in the file. Those that are set match
    // makeDecl, so the tests vary just the types.
    zorProcDescriptor d = {};
    d.resultType = result;
    d.convention = 1;
    d.paramCount = (uint16_t)params.size();
    d.invokeKind = 1;
    d.bindingKind = ZOR_BIND_HOST;
    // The length word covers the head and the parameter types. It must stay in step with the loop
    // below, or the next entry would be read from the wrong place.
    b.u16((uint16_t)(sizeof d + 4 * params.size())).raw(&d, sizeof d);
    for (zorDataType t : params) b.u32(t);
  }
  // Class table: Widget as local id 2 (highest 2).
  zorClassRemap *loadWidgetTable() {
    Bytes b;
    // Written in lower case on purpose: the class is registered as "Widget" and must still be
    // found.
    b.u16(2).str("widget").u16(2).u32(0x5150).str("");
    writeSection(b);
    zorClassRemap *remap = nullptr;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. On failure the
    // result is null, which callers can check.
    EXPECT_EQ(loadModuleClassTable(instance, file, classHeader(b.v.size()), &remap), 0);
    return remap;
  }
  zorClassTypeSymbol *base = nullptr, *widget = nullptr;
  zorProcSymbol *hostFn = nullptr;
};

TEST_F(Registered, TheClassTableMapsLocalIdsAndCountsReferences) {
  zorClassRemap *remap = loadWidgetTable();
  ASSERT_NE(remap, nullptr);
  EXPECT_EQ(remapClassId(remap, 2), widget->typeId);
  EXPECT_EQ(remapClassId(remap, 1), 0);
  EXPECT_EQ(widget->refCount, 1);
  EXPECT_EQ(base->refCount, 1) << "the first reference also references the base";
  // This rewrites the file while the first table is still in use. Each table holds its own
  // reference to Widget, but the base is referenced once for all of them.
  zorClassRemap *second = loadWidgetTable();
  EXPECT_EQ(widget->refCount, 2);
  EXPECT_EQ(base->refCount, 1);
  releaseModuleClassTable(instance, &second);
  releaseModuleClassTable(instance, &remap);
  // Both tables are gone, so Widget is back at 0, and its last release also gave back the
  // reference to the base.
  EXPECT_EQ(widget->refCount, 0);
  EXPECT_EQ(base->refCount, 0);
}

TEST_F(Registered, TheVersionCallbackJudgesTheCompiledValue) {
  widget->versionCallback = versionCheck;
  zorClassRemap *remap = loadWidgetTable();
  EXPECT_EQ(versionSawValue, 0x5150u);
  releaseModuleClassTable(instance, &remap);

  versionAnswer = 0;
  Bytes b;
  b.u16(2).str("Widget").u16(2).u32(1).str("");
  writeSection(b);
  EXPECT_EQ(loadModuleClassTable(instance, file, classHeader(b.v.size()), &remap),
            ZOR_MODIO_ERR_OLD_CLASS);
  EXPECT_EQ(remap, nullptr);
  // The callback still refuses, but now posts an error as well. The posted number replaces the
  // general status for an old class.
  versionPosts = 1234;
  EXPECT_EQ(loadModuleClassTable(instance, file, classHeader(b.v.size()), &remap), 1234);
  EXPECT_EQ(widget->refCount, 0) << "a refused table holds no reference";
}

TEST_F(Registered, HostFunctionsBindToTheMatchingOverload) {
  Bytes b;
  // Word 3 for two entries. Both name the same function and differ in their types alone, so the
  // descriptor has to pick the overload.
  b.u16(3);
  b.str("hostfn").u16(0);
  putDecl(b, 0x80, {0x83});
  b.str("HostFn").u16(0);
  putDecl(b, 0x81, {0x80, 0x104});
  writeSection(b);
  zorExtProcTable *table = nullptr;
  ASSERT_EQ(bindExternalProcs(instance, file, extHeader(b.v.size()), nullptr, &table), 0);
  ASSERT_EQ(table->count, 2);
  // A new declaration goes to the front of the list. The Double overload was added first and is
  // therefore second here.
  EXPECT_EQ(table->procs[0], hostFn->decls->next);
  EXPECT_EQ(table->procs[1], hostFn->decls);
  releaseExternalProcs(instance, &table);

  // A parameter type that changed since the compile.
  Bytes changed;
  changed.u16(2).str("HostFn").u16(0);
  // The result type still fits an overload, but neither takes 0x82, so no function is bound.
  putDecl(changed, 0x80, {0x82});
  writeSection(changed);
  EXPECT_EQ(bindExternalProcs(instance, file, extHeader(changed.v.size()), nullptr, &table),
            ZOR_MODIO_ERR_NO_FUNCTION);
  EXPECT_EQ(table, nullptr);
}

TEST_F(Registered, MethodsBindThroughTheClassTable) {
  zorClassRemap *remap = loadWidgetTable();
  ASSERT_NE(remap, nullptr);
  Bytes b;
  b.u16(3);
  b.str("Paint").u16(2);
  putDecl(b, 0x81, {0x80});
  b.str("Move").u16(2);  // found in the base class; its parameter is a Widget (local id 2)
  putDecl(b, 0x81, {(2u << 16) | ZOR_DT_OBJECT});
  writeSection(b);
  zorExtProcTable *table = nullptr;
  ASSERT_EQ(bindExternalProcs(instance, file, extHeader(b.v.size()), remap, &table), 0);
  ASSERT_EQ(table->count, 2);
  EXPECT_EQ(table->procs[0]->params()[0], 0x80u);
  // The bound entry is the host's declaration, so its parameter shows the instance's id for Widget
  // and not the local id 2 from the module.
  EXPECT_EQ(table->procs[1]->params()[0], widget->datatype);
  releaseExternalProcs(instance, &table);

  // An unmapped id gives a different status by its place: local id 1 as a parameter type only
  // fails to match, while as the method's own class it makes the file bad.
  struct Case {
    const char *what;
    const char *name;
    uint16_t classId;
    zorDataType param;
    int16_t status;
  } cases[] = {
      {"no such method", "Erase", 2, 0x80, ZOR_MODIO_ERR_NO_METHOD},
      {"parameter type changed", "Paint", 2, 0x81, ZOR_MODIO_ERR_NO_METHOD},
      {"class id of another class", "Move", 2, (1u << 16) | ZOR_DT_OBJECT, ZOR_MODIO_ERR_NO_METHOD},
      {"class id beyond the class table", "Paint", 9, 0x80, ZOR_MODIO_ERR_BAD_FILE},
      {"unmapped class id", "Paint", 1, 0x80, ZOR_MODIO_ERR_BAD_FILE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad;
    bad.u16(2).str(c.name).u16(c.classId);
    putDecl(bad, 0x81, {c.param});
    writeSection(bad);
    EXPECT_EQ(bindExternalProcs(instance, file, extHeader(bad.v.size()), remap, &table), c.status);
  }
  // Released after the last bind. Binding borrows the class table, and neither a successful nor a
  // refused bind uses it up.
  releaseModuleClassTable(instance, &remap);
}
#endif

}  // namespace
