// The file layer: hook tables per instance, the buffered engine file over
// hooks that serve files from memory, path splitting and the default search.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "errors.h"
#include "filesys.h"
#include "instance.h"
#include "zor_instance.h"

namespace {

// ---- an in-memory file system served through Ex hooks ----------------------------

struct MemFile {
  std::vector<uint8_t> data;
};
// A handle stores the file's name and not its bytes, so two handles on one name share the contents
// in files but keep separate positions.
struct MemOpen {
  std::string name;
  int32_t pos = 0;
};

struct MemFs {
  // Operator [] on this map creates an empty file for an unknown name. Tests use that to make a
  // file, so the hooks that must report a missing one ask count() first.
  std::map<std::string, MemFile> files;
  std::map<zorFileHandle, MemOpen> open;
  // Handles count up from 100 and are not given out again, so a call on a closed handle misses the
  // open map and can't hit a newer file.
  zorFileHandle nextHandle = 100;
  std::vector<std::pair<char, uint32_t>> calls;  // 'r' / 'w' / 's' with the count or offset
  std::vector<int16_t> openModes;
  zorInstance *lastInstance = nullptr;
  int shortWriteBy = 0;     // write hooks answer this many bytes less
  bool readTooMuch = false;  // read hook answers more than asked
  int closes = 0;
};
// The hooks are plain functions with no user pointer, so they reach the current test's files
// through this global. The FileLayer fixture sets it before a test and clears it afterwards.
MemFs *fs = nullptr;

// The instance and the mode are logged before the name is looked up, so a failed open leaves an
// entry in openModes as well.
zorFileHandle ZORCALLBACK memOpen(zorInstance *in, const char *path, int16_t mode) {
  fs->lastInstance = in;
  fs->openModes.push_back(mode);
  if (!fs->files.count(path)) return ZOR_FILE_ERROR;
  zorFileHandle h = fs->nextHandle++;
  fs->open[h].name = path;
  return h;
}
zorFileHandle ZORCALLBACK memCreate(zorInstance *, const char *path, int16_t, const char *) {
  // An existing file is emptied and a missing one is created by the same line.
  fs->files[path].data.clear();
  zorFileHandle h = fs->nextHandle++;
  fs->open[h].name = path;
  return h;
}
int16_t ZORCALLBACK memClose(zorInstance *, zorFileHandle h) {
  ++fs->closes;
  // erase() returns the number of handles removed, so closing an unknown or already closed handle
  // answers 52, while closes has still gone up.
  return fs->open.erase(h) ? 0 : 52;
}
int32_t ZORCALLBACK memSeek(zorInstance *, zorFileHandle h, int32_t offset, int16_t origin) {
  auto it = fs->open.find(h);
  if (it == fs->open.end()) return -1;
  int32_t size = (int32_t)fs->files[it->second.name].data.size();
  // Any origin other than 0 or 1 counts from the end of the file.
  int32_t base = origin == 0 ? 0 : origin == 1 ? it->second.pos : size;
  // The log holds the resulting absolute position, not the offset passed in: offset 96 from
  // position 4000 is logged as 4096. It is written before the range check, so refused seeks appear
  // too.
  fs->calls.push_back({'s', (uint32_t)(base + offset)});
  if (base + offset < 0) return -1;
  // Going past the end is allowed. memRead then answers 0 and memWrite fills the gap with zeros.
  return it->second.pos = base + offset;
}
// An unknown handle answers 0xFFFF and leaves no log entry; a handle at or past the end answers 0.
uint16_t ZORCALLBACK memRead(zorInstance *, zorFileHandle h, void *buf, uint16_t n) {
  auto it = fs->open.find(h);
  if (it == fs->open.end()) return 0xFFFF;
  fs->calls.push_back({'r', n});
  // This answer leaves both the buffer and the position untouched, so the caller has only the
  // count to judge by: 2049 for a request of 2048.
  if (fs->readTooMuch) return (uint16_t)(n + 1);
  auto &d = fs->files[it->second.name].data;
  int32_t avail = (int32_t)d.size() - it->second.pos;
  // With 10000 bytes and the position at 8192, a request for 2048 finds 1808 available and returns
  // that. A position past the end makes avail negative, which must become 0 before the cast to an
  // unsigned type.
  uint16_t k = (uint16_t)(avail <= 0 ? 0 : (avail < n ? avail : n));
  memcpy(buf, d.data() + it->second.pos, k);
  it->second.pos += k;
  return k;
}
uint16_t ZORCALLBACK memWrite(zorInstance *, zorFileHandle h, const void *buf, uint16_t n) {
  auto it = fs->open.find(h);
  if (it == fs->open.end()) return 0;
  // The requested count is logged, not the stored one, so shortWriteBy doesn't change what the log
  // shows.
  fs->calls.push_back({'w', n});
  // With shortWriteBy at 1, a request for 16 stores and returns 15. The comparison keeps a request
  // no larger than the shortfall from wrapping below zero.
  uint16_t k = (uint16_t)(n > fs->shortWriteBy ? n - fs->shortWriteBy : 0);
  auto &d = fs->files[it->second.name].data;
  // The file grows when needed but does not shrink, so a write in the middle keeps the bytes
  // behind it.
  if (d.size() < (size_t)it->second.pos + k) d.resize(it->second.pos + k);
  memcpy(d.data() + it->second.pos, buf, k);
  it->second.pos += k;
  return k;
}
uint32_t ZORCALLBACK memDateTime(zorInstance *, const char *path) {
  return fs->files.count(path) ? 0x12345678u : 0;
}
// The name is used as the exact key: flags, search list and extensions are ignored. The size test
// counts the terminating zero, which the strcpy below relies on.
int16_t ZORCALLBACK memSearch(zorInstance *, uint16_t, const char *, const char *name,
                              const char *const *, uint16_t, char *out, uint16_t size) {
  if (!fs->files.count(name)) return 53;
  if (strlen(name) + 1 > size) return -1090;
  strcpy(out, name);
  return 0;
}

// The order must match the fields of the table type. Eight 4-byte pointers make the 32 bytes
// passed at registration; with 28 the last one, memDateTime, is left out.
const zorFileSystemEx memHooks = {memSearch, memOpen,  memCreate, memClose,
                                  memSeek,   memRead,  memWrite,  memDateTime};

// Since i * 131 alone repeats every 256 bytes, i >> 8 is added to tell the blocks apart: with seed
// 7, byte 0 is 119 and byte 256 is 120. Data taken from a wrong 2048-byte block therefore fails
// the comparison.
std::vector<uint8_t> pattern(size_t n, uint32_t seed = 7) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
  return v;
}

class FileLayer : public ::testing::Test {
protected:
  void SetUp() override {
    fs = new MemFs;
    ASSERT_EQ(ZorInitiate(&instance, nullptr), 0);
  }
  // Terminating the instance closes files still open, and that runs the memory hooks, so fs has to
  // outlive it. A test that terminates the instance itself must set the pointer to null.
  void TearDown() override {
    if (instance) ZorTerminate(instance);
    delete fs;
    fs = nullptr;
  }
  // An ASSERT inside a helper ends the helper, not the test that called it.
  void useMemory() { ASSERT_EQ(ZorSetFileSystemEx(instance, &memHooks, 32), 0); }
  size_t count(char kind) {
    size_t n = 0;
    for (auto &c : fs->calls) n += c.first == kind;
    return n;
  }
  zorInstance *instance = nullptr;
};

// ---- hook tables --------------------------------------------------------------------

TEST_F(FileLayer, DefaultsAreInstalledAndReadBackInBothForms) {
  // The untouched defaults can be read as a plain table and as an Ex table. A table set by the
  // host reads back only in the form it was set in.
  EXPECT_TRUE(zorFileSystemIsDefault(instance));
  zorFileSystem plain;
  ASSERT_EQ(ZorGetFileSystem(instance, &plain, 32), 0);
  EXPECT_EQ(plain.openFile, &ZorOpenFile);
  EXPECT_EQ(plain.fileDateTime, &ZorFileDateTime);
  zorFileSystemEx ex;
  ASSERT_EQ(ZorGetFileSystemEx(instance, &ex, 32), 0);
  EXPECT_EQ(ex.searchPath, &ZorSearchPathEx);
  EXPECT_EQ(ex.readFile, &ZorReadFileEx);
  EXPECT_EQ(ex.fileDateTime, &ZorFileDateTimeEx);
}

TEST_F(FileLayer, TableSizesOtherThan28And32AreRefused) {
  zorFileSystem plain;
  // A complete valid table is fetched first, so the refusals below come from the size alone.
  ASSERT_EQ(ZorGetFileSystem(instance, &plain, 32), 0);
  for (uint16_t size : {0, 4, 24, 27, 29, 31, 33, 64}) {
    EXPECT_EQ(ZorSetFileSystem(instance, &plain, size), ZOR_ERR_FILESYSTEM_SIZE) << size;
    EXPECT_EQ(ZorSetFileSystemEx(instance, &memHooks, size), ZOR_ERR_FILESYSTEM_SIZE) << size;
  }
  // Reading is stricter than setting: 28 is accepted by the set calls but not here.
  EXPECT_EQ(ZorGetFileSystem(instance, &plain, 28), ZOR_ERR_FILESYSTEM_SIZE);
  EXPECT_EQ(ZorSetFileSystem(instance, nullptr, 32), ZOR_ERR_FILESYSTEM_SIZE);
  EXPECT_EQ(ZorSetFileSystem(nullptr, &plain, 32), 5);
  // A pointer to something that is not an instance is recognised and answers 5, the same as a null
  // instance.
  EXPECT_EQ(ZorGetFileSystemEx(reinterpret_cast<zorInstance *>(&plain), nullptr, 32), 5);
  // None of the refused calls may have replaced part of the installed table.
  EXPECT_TRUE(zorFileSystemIsDefault(instance));
}

TEST_F(FileLayer, SevenHooksLeaveTheDateTimeHookNull) {
  ASSERT_EQ(ZorSetFileSystemEx(instance, &memHooks, 28), 0);
  // The file has to exist, or the date of 0 could come from memDateTime not finding it instead of
  // from the absent hook.
  fs->files["a.bas"];
  EXPECT_EQ(ZorFSFileDateTime(instance, "a.bas"), 0u);
  zorFileSystemEx ex;
  ASSERT_EQ(ZorGetFileSystemEx(instance, &ex, 32), 0);
  EXPECT_EQ(ex.fileDateTime, nullptr);
  EXPECT_EQ(ex.readFile, &memRead);
  // A full table replaces the shorter one, and the date hook works again.
  ASSERT_EQ(ZorSetFileSystemEx(instance, &memHooks, 32), 0);
  EXPECT_EQ(ZorFSFileDateTime(instance, "a.bas"), 0x12345678u);
}

TEST_F(FileLayer, ExHooksAreNotReadBackAsPlainOnes) {
  useMemory();
  EXPECT_FALSE(zorFileSystemIsDefault(instance));
  zorFileSystem plain;
  EXPECT_EQ(ZorGetFileSystem(instance, &plain, 32), ZOR_ERR_FILESYSTEM_SIZE);
  zorFileSystemEx ex;
  ASSERT_EQ(ZorGetFileSystemEx(instance, &ex, 32), 0);
  EXPECT_EQ(memcmp(&ex, &memHooks, 32), 0);

  // Plain host hooks have no Ex form.
  zorFileSystem defaults = {ZorSearchPath, ZorOpenFile,  ZorCreatFile, ZorCloseFile,
                            ZorLseekFile,  ZorReadFile,  ZorWriteFile, nullptr};
  ASSERT_EQ(ZorSetFileSystem(instance, &defaults, 28), 0);
  EXPECT_EQ(ZorGetFileSystemEx(instance, &ex, 32), ZOR_ERR_FILESYSTEM_SIZE);
  // The table was set with 28 bytes but is read with 32, so the eighth pointer must come back as
  // null and not as leftover data.
  ASSERT_EQ(ZorGetFileSystem(instance, &plain, 32), 0);
  EXPECT_EQ(plain.fileDateTime, nullptr);
  // The seven functions are the default ones, yet a table set this way without the date hook does
  // not count as the default.
  EXPECT_FALSE(zorFileSystemIsDefault(instance));
}

// ---- buffered file over memory hooks -----------------------------------------------

TEST_F(FileLayer, HooksReceiveTheInstanceAndOnlyTheAccessBitsOfTheMode) {
  useMemory();
  fs->files["m.qvs"].data = pattern(10);
  zorFile *f = ZorFSOpenFile(instance, "m.qvs", ZOR_FILE_SHARE_DENY_WRITE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs->lastInstance, instance);
  ASSERT_EQ(fs->openModes.size(), 1u);
  // The sharing bits are removed before the hook is called, and what is left for reading is 0.
  // Below, read-write with exclusive sharing arrives as 2.
  EXPECT_EQ(fs->openModes[0], 0);
  EXPECT_EQ(ZorFSCloseFile(f), 0);
  f = ZorFSOpenFile(instance, "m.qvs", ZOR_FILE_ACCESS_READWRITE | ZOR_FILE_SHARE_EXCLUSIVE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs->openModes[1], 2);
  EXPECT_EQ(ZorFSCloseFile(f), 0);
}

TEST_F(FileLayer, ReadsServeEveryCountInOrder) {
  useMemory();
  const std::vector<uint8_t> data = pattern(20000);
  fs->files["big.qvs"].data = data;
  zorFile *f = ZorFSOpenFile(instance, "big.qvs", 0);
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> got;
  // The first seven counts add up to 15456, so the last request for 9999 gets the remaining 4544
  // and ends the loop. The sizes mix reads below, at and above the 2048-byte buffer, so data must
  // join up across refills and direct reads.
  for (uint32_t n : {68u, 1u, 2047u, 3000u, 4096u, 100u, 6144u, 9999u}) {
    std::vector<uint8_t> buf(n);
    int32_t r = ZorFSReadFile(f, buf.data(), n);
    ASSERT_GE(r, 0);
    got.insert(got.end(), buf.begin(), buf.begin() + r);
    if ((uint32_t)r < n) break;
  }
  ASSERT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  // Running into the end sets the end flag but is not an error, and further reads answer 0 instead
  // of -1.
  EXPECT_TRUE(f->flags & ZOR_FF_EOF);
  EXPECT_FALSE(f->flags & ZOR_FF_ERROR);
  uint8_t b;
  EXPECT_EQ(ZorFSReadFile(f, &b, 1), 0);
  EXPECT_EQ(ZorFSReadFile(f, &b, 0), 0);
  EXPECT_EQ(ZorFSCloseFile(f), 0);
}

TEST_F(FileLayer, AnUnbufferedReadOfWholeBlocksGoesStraightToTheHook) {
  useMemory();
  fs->files["x"].data = pattern(8192);
  zorFile *f = ZorFSOpenFile(instance, "x", 0);
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(ZorFSReadFile(f, buf.data(), 4096), 4096);
  ASSERT_EQ(count('r'), 1u);
  EXPECT_EQ(fs->calls.back().second, 4096u);
  // The direct read went into the caller's memory, so no buffer has been attached to the record
  // yet.
  EXPECT_EQ(f->buffer, nullptr);
  // A small read then refills a 2048-byte buffer.
  EXPECT_EQ(ZorFSReadFile(f, buf.data(), 10), 10);
  EXPECT_EQ(fs->calls.back(), std::make_pair('r', 2048u));
  // The refill continues at offset 4096, which shows that the direct read moved the file position
  // along.
  EXPECT_EQ(memcmp(buf.data(), fs->files["x"].data.data() + 4096, 10), 0);
  EXPECT_EQ(ZorFSCloseFile(f), 0);
}

TEST_F(FileLayer, SeeksInsideTheBufferOnlyMoveThePointer) {
  useMemory();
  const std::vector<uint8_t> data = pattern(10000);
  fs->files["s"].data = data;
  zorFile *f = ZorFSOpenFile(instance, "s", 0);
  ASSERT_NE(f, nullptr);
  uint8_t buf[64];
  // This small read fills the buffer with bytes 0 to 2047, which covers both seeks that follow.
  ASSERT_EQ(ZorFSReadFile(f, buf, 16), 16);
  size_t reads = count('r');
  EXPECT_EQ(ZorFSLseekFile(f, 1000, ZOR_SEEK_SET), 1000);
  ASSERT_EQ(ZorFSReadFile(f, buf, 8), 8);
  EXPECT_EQ(memcmp(buf, &data[1000], 8), 0);
  // The offset counts from the caller's position, 1000 + 8, and gives 508. The hook's own position
  // is already 2048, so using that would be wrong.
  EXPECT_EQ(ZorFSLseekFile(f, -500, ZOR_SEEK_CUR), 508);
  ASSERT_EQ(ZorFSReadFile(f, buf, 8), 8);
  EXPECT_EQ(memcmp(buf, &data[508], 8), 0);
  EXPECT_EQ(count('r'), reads) << "no hook read for data already buffered";

  // Outside the buffer: the next read refills from a 2048-aligned position.
  EXPECT_EQ(ZorFSLseekFile(f, 5000, ZOR_SEEK_SET), 5000);
  ASSERT_EQ(ZorFSReadFile(f, buf, 64), 64);
  EXPECT_EQ(memcmp(buf, &data[5000], 64), 0);
  bool sawAligned = false;
  // The whole log is scanned because the read that follows the seek adds entries after it.
  for (auto &c : fs->calls) sawAligned |= c == std::make_pair('s', 4096u);
  EXPECT_TRUE(sawAligned);

  EXPECT_EQ(ZorFSLseekFile(f, -10, ZOR_SEEK_END), 9990);
  // Of the 64 bytes asked for, 10 are left before the end at 10000.
  ASSERT_EQ(ZorFSReadFile(f, buf, 64), 10);
  EXPECT_EQ(memcmp(buf, &data[9990], 10), 0);

  // An unknown origin and a target before the start of the file both answer -1.
  EXPECT_EQ(ZorFSLseekFile(f, 0, 3), -1);
  EXPECT_EQ(ZorFSLseekFile(f, -1, ZOR_SEEK_SET), -1);
  EXPECT_EQ(ZorFSCloseFile(f), 0);
}

TEST_F(FileLayer, AWriteOfWholeBlocksOnAFreshRecordIsOneHookCall) {
  useMemory();
  zorFile *f = ZorFSCreatFile(instance, "out.qvs", nullptr, 0);
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> data = pattern(4096, 3);
  // Nothing is waiting in the buffer, so two whole blocks can go out in one call without
  // overtaking earlier data.
  EXPECT_EQ(ZorFSWriteFile(f, data.data(), 4096), 4096);
  ASSERT_EQ(count('w'), 1u);
  EXPECT_EQ(fs->calls.back().second, 4096u);
  EXPECT_EQ(ZorFSCloseFile(f), 0);
  EXPECT_TRUE(fs->files["out.qvs"].data == data);
}

TEST_F(FileLayer, BufferedWritesReachTheFileInOrderAndCloseFlushes) {
  useMemory();
  zorFile *f = ZorFSCreatFile(instance, "w.qvs", "extra", 0x20);
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> data = pattern(7000, 5);
  size_t at = 0;
  // The counts add up to 7000, which is three buffers of 2048 and a rest of 856 for the close to
  // write. After the first 69 bytes, the write of 2048 can't go straight to the hook, because it
  // would land ahead of the bytes still waiting.
  for (uint32_t n : {68u, 1u, 2048u, 3000u, 1883u}) {
    ASSERT_EQ(ZorFSWriteFile(f, &data[at], n), (int32_t)n);
    at += n;
  }
  ASSERT_EQ(at, data.size());
  for (auto &c : fs->calls) {
    if (c.first == 'w') {
      EXPECT_EQ(c.second, 2048u) << "only full buffers go out before close";
    }
  }
  EXPECT_EQ(ZorFSCloseFile(f), 0);
  EXPECT_TRUE(fs->files["w.qvs"].data == data);
}

TEST_F(FileLayer, WrongDirectionAndClosedRecordsAreRefused) {
  useMemory();
  fs->files["r"].data = pattern(100);
  zorFile *r = ZorFSOpenFile(instance, "r", 0);
  ASSERT_NE(r, nullptr);
  uint8_t buf[8] = {};
  EXPECT_EQ(ZorFSWriteFile(r, buf, 8), -1);
  EXPECT_TRUE(r->flags & ZOR_FF_ERROR);
  // The error flag left by the refused write does not make the close fail.
  EXPECT_EQ(ZorFSCloseFile(r), 0);
  // The closed record can still be looked at because records are kept for reuse, as
  // FreedRecordsAreReused checks. Closing it again is therefore answered with a status.
  EXPECT_EQ(ZorFSCloseFile(r), ZOR_ERR_BAD_FILE_NUMBER);
  EXPECT_EQ(ZorFSCloseFile(nullptr), ZOR_ERR_BAD_FILE_NUMBER);

  zorFile *w = ZorFSCreatFile(instance, "w", nullptr, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ZorFSReadFile(w, buf, 8), -1);
  EXPECT_TRUE(w->flags & ZOR_FF_ERROR);
  EXPECT_EQ(ZorFSCloseFile(w), 0);
}

TEST_F(FileLayer, FailingHooksGiveNullRecordsFlagsAndStatuses) {
  useMemory();
  EXPECT_EQ(ZorFSOpenFile(instance, "missing", 0), nullptr);

  // A read hook answering more than it was asked for ends the data.
  fs->files["bad"].data = pattern(50);
  zorFile *f = ZorFSOpenFile(instance, "bad", 0);
  ASSERT_NE(f, nullptr);
  fs->readTooMuch = true;
  uint8_t buf[16];
  EXPECT_EQ(ZorFSReadFile(f, buf, 16), 0);
  EXPECT_TRUE(f->flags & ZOR_FF_ERROR);
  fs->readTooMuch = false;
  EXPECT_EQ(ZorFSCloseFile(f), 0);

  // A short write: the error flag, and the close reports the failed flush
  // although the file is closed.
  zorFile *w = ZorFSCreatFile(instance, "short", nullptr, 0);
  ASSERT_NE(w, nullptr);
  // The write below still succeeds because its 16 bytes only go into the buffer. The close then
  // flushes them, the hook stores 15, and the shortfall is reported as a full disk.
  fs->shortWriteBy = 1;
  ASSERT_EQ(ZorFSWriteFile(w, buf, 16), 16);
  int closesBefore = fs->closes;
  EXPECT_EQ(ZorFSCloseFile(w), ZOR_ERR_DISK_FULL);
  // The close hook must run even after the failed flush, or the handle would stay open.
  EXPECT_EQ(fs->closes, closesBefore + 1);
  EXPECT_TRUE(fs->open.empty());
}

TEST_F(FileLayer, FreedRecordsAreReused) {
  useMemory();
  fs->files["f"].data = pattern(10);
  std::vector<zorFile *> files;
  // Ten files open at the same time need ten different records. Once they are closed, the 200
  // later opens must get by with those ten.
  for (int i = 0; i < 10; ++i) {
    files.push_back(ZorFSOpenFile(instance, "f", 0));
    ASSERT_NE(files.back(), nullptr);
  }
  std::vector<zorFile *> seen = files;
  for (zorFile *f : files) EXPECT_EQ(ZorFSCloseFile(f), 0);
  for (int i = 0; i < 200; ++i) {
    zorFile *f = ZorFSOpenFile(instance, "f", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(std::find(seen.begin(), seen.end(), f), seen.end()) << "a record was not reused";
    uint8_t b;
    // The count must be 1 on each round, so a reused record may not carry over an end flag or
    // position from its last file.
    EXPECT_EQ(ZorFSReadFile(f, &b, 1), 1);
    EXPECT_EQ(ZorFSCloseFile(f), 0);
  }
  EXPECT_TRUE(fs->open.empty());
}

TEST_F(FileLayer, FilesLeftOpenAreWrittenOutAndClosedWithTheInstance) {
  useMemory();
  zorFile *f = ZorFSCreatFile(instance, "left.qvs", nullptr, 0);
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> data = pattern(10);
  ASSERT_EQ(ZorFSWriteFile(f, data.data(), 10), 10);
  // The ten bytes are still in the buffer here, so it is the terminate call below that has to
  // write them.
  EXPECT_EQ(count('w'), 0u);
  EXPECT_EQ(ZorTerminate(instance), 0);
  // Without this, TearDown would terminate the same instance a second time.
  instance = nullptr;
  EXPECT_TRUE(fs->files["left.qvs"].data == data);
  EXPECT_TRUE(fs->open.empty());
}

TEST_F(FileLayer, SearchGoesThroughTheHook) {
  useMemory();
  // Looking up the name creates the empty file that memSearch has to find.
  fs->files["mem.qvs"];
  char out[64];
  EXPECT_EQ(ZorFSSearchPath(instance, 1, nullptr, "mem.qvs", nullptr, 0, out, sizeof out), 0);
  EXPECT_STREQ(out, "mem.qvs");
  // The hook's own status, 53, comes back unchanged.
  EXPECT_EQ(ZorFSSearchPath(instance, 1, nullptr, "other", nullptr, 0, out, sizeof out), 53);
}

// ---- path splitting --------------------------------------------------------------------

TEST(SplitPath, PartsAndFlags) {
  // These lengths sit at the limits: a name of 255 characters fits and one of 256 does not, while
  // a directory of 257 and an extension of 251 are too long. The strings must outlive the table,
  // which keeps a pointer into okName.
  const std::string longDir(257, 'd'), okName(255, 'n'), longName(256, 'n'),
      longExt(251, 'e');
  // The rows show that the name ends at the first dot, so "a.b.c" gives "a" and "b.c", and that a
  // colon counts as a drive mark only in second place. The flags say which part is bad; the other
  // parts are still filled in.
  struct Case {
    std::string path;
    const char *drive, *dir, *name, *ext;
    uint16_t flags;
  } cases[] = {
      {"a.b.c", "", "", "a", "b.c", 0},
      {"C:\\scripts\\x.bas", "C:", "\\scripts\\", "x", "bas", 0},
      {"c:rel/sub/y", "c:", "rel/sub/", "y", "", 0},
      {"dir/a:b.bas", "", "dir/", "", "bas", ZOR_SPLIT_BAD_NAME},
      {"x.b:s", "", "", "x", "", ZOR_SPLIT_BAD_EXT},
      {"1:\\x.bas", "1:", "\\", "x", "bas", ZOR_SPLIT_BAD_DRIVE},
      {"", "", "", "", "", ZOR_SPLIT_BAD_DIR},
      {longDir + "\\f.bas", "", "", "f", "bas", ZOR_SPLIT_BAD_DIR},
      {okName, "", "", okName.c_str(), "", 0},
      {longName, "", "", "", "", ZOR_SPLIT_BAD_NAME},
      {"f." + longExt, "", "", "f", "", ZOR_SPLIT_BAD_EXT},
      {"dir\\", "", "dir\\", "", "", ZOR_SPLIT_BAD_NAME},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    zorSplitPath sp;
    EXPECT_EQ(splitPath(c.path.c_str(), &sp), c.flags);
    EXPECT_EQ(sp.flags, c.flags);
    // The drive is compared in all rows, since even a bad one such as "1:" is returned as written.
    // The other parts are compared only where their flag is clear.
    EXPECT_STREQ(sp.drive, c.drive);
    if (!(c.flags & ZOR_SPLIT_BAD_DIR)) {
      EXPECT_STREQ(sp.dir, c.dir);
    }
    if (!(c.flags & ZOR_SPLIT_BAD_NAME)) {
      EXPECT_STREQ(sp.name, c.name);
    }
    if (!(c.flags & ZOR_SPLIT_BAD_EXT)) {
      EXPECT_STREQ(sp.ext, c.ext);
    }
  }
  // A null path is answered before the result is written to, so a null result is accepted with it.
  EXPECT_EQ(splitPath(nullptr, nullptr), ZOR_SPLIT_BAD_DIR);
}

// ---- the default search over real directories ---------------------------------------

class DefaultSearch : public ::testing::Test {
protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    root = std::string(tmp) + "zorfs" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root.c_str(), nullptr);
    one = root + "\\one";
    two = root + "\\two";
    CreateDirectoryA(one.c_str(), nullptr);
    CreateDirectoryA(two.c_str(), nullptr);
    // Both prog files are in the second directory and the first holds only an unrelated file, so
    // finding prog shows that the search moved past the first entry.
    touch(two + "\\prog.qvs");
    touch(two + "\\prog.bas");
    touch(one + "\\other.txt");
    GetCurrentDirectoryA(sizeof savedCwd, savedCwd);
  }
  void TearDown() override {
    // Windows does not remove a directory that is a process's current one, so this must come
    // before the removals. Files go before their directories and the root goes last, because
    // RemoveDirectoryA needs an empty directory.
    SetCurrentDirectoryA(savedCwd);
    for (const std::string &f : created) DeleteFileA(f.c_str());
    RemoveDirectoryA(one.c_str());
    RemoveDirectoryA(two.c_str());
    RemoveDirectoryA(root.c_str());
  }
  void touch(const std::string &path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD n;
    WriteFile(h, "data", 4, &n, nullptr);
    CloseHandle(h);
    created.push_back(path);
  }
  // The name is made absolute without looking at the disk, so it also works for paths that don't
  // exist.
  std::string full(const std::string &p) {
    char buf[MAX_PATH];
    GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
    return buf;
  }
  std::string root, one, two;
  std::vector<std::string> created;
  char savedCwd[MAX_PATH] = {};
};

TEST_F(DefaultSearch, ABareNameIsFoundInTheSecondEntryOfTheSearchList) {
  const char *exts[] = {"QVS"};
  std::string list = one + ";" + two;
  char out[MAX_PATH];
  ASSERT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "prog", exts, 1, out, sizeof out), 0);
  // The comparison ignores case: the extension was asked for as QVS while the file on disk is
  // prog.qvs.
  EXPECT_EQ(lstrcmpiA(out, full(two + "\\prog.QVS").c_str()), 0) << out;
  // The list's order of extensions decides.
  const char *both[] = {"bas", "qvs"};
  ASSERT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "prog", both, 2, out, sizeof out), 0);
  EXPECT_EQ(lstrcmpiA(out, full(two + "\\prog.bas").c_str()), 0) << out;
  // Without flag bit 1 the list is not used.
  EXPECT_EQ(ZorSearchPath(0, list.c_str(), "prog", exts, 1, out, sizeof out), 53);
  // Entries with a trailing separator work as well.
  std::string withSep = one + "\\;" + two + "\\";
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, withSep.c_str(), "prog", exts, 1, out, sizeof out), 0);
}

TEST_F(DefaultSearch, TheCurrentDirectoryIsTriedFirstWithFlagBit0) {
  ASSERT_TRUE(SetCurrentDirectoryA(two.c_str()));
  const char *exts[] = {"qvs"};
  char out[MAX_PATH];
  ASSERT_EQ(ZorSearchPath(ZOR_SEARCH_CURRENT_DIR, nullptr, "prog", exts, 1, out, sizeof out), 0);
  EXPECT_EQ(lstrcmpiA(out, full(two + "\\prog.qvs").c_str()), 0) << out;
  // The current directory still holds prog.qvs, so 53 shows that it is not tried without the flag.
  EXPECT_EQ(ZorSearchPath(0, nullptr, "prog", exts, 1, out, sizeof out), 53);
}

TEST_F(DefaultSearch, ANameWithADirectoryIsTriedThereOnly) {
  char out[MAX_PATH];
  const char *exts[] = {"qvs"};
  std::string inTwo = two + "\\prog";
  // The list names the other directory, so the hit comes from the path in the name. The next call
  // turns this round: the list would find prog, but it is not used.
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, one.c_str(), inTwo.c_str(), exts, 1, out, sizeof out), 0);
  std::string inOne = one + "\\prog";
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, two.c_str(), inOne.c_str(), exts, 1, out, sizeof out),
            53);
  // A name with its own extension tries only that one.
  std::string txt = two + "\\prog.txt";
  EXPECT_EQ(ZorSearchPath(0, nullptr, txt.c_str(), exts, 1, out, sizeof out), 53);
  // A directory is not a file.
  EXPECT_EQ(ZorSearchPath(0, nullptr, one.c_str(), nullptr, 0, out, sizeof out), 53);
}

TEST_F(DefaultSearch, BadNamesAndSmallBuffers) {
  char out[MAX_PATH];
  const char *exts[] = {"qvs"};
  std::string list = two;
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "pr:og", exts, 1, out, sizeof out), 64);
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "pr*", exts, 1, out, sizeof out), 64);
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), nullptr, exts, 1, out, sizeof out), 64);
  // A buffer too small for the absolute path is not success.
  char tiny[8];
  // The fill makes the later check of tiny[0] meaningful: a zero there must have been written by
  // the failed call.
  memset(tiny, 'x', sizeof tiny);
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "prog", exts, 1, tiny, sizeof tiny),
            ZOR_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(tiny[0], 0);
  std::string found = full(two + "\\prog.qvs");
  // The size counts the terminating zero: the path's length plus one succeeds, and one byte less
  // is too small.
  std::vector<char> exact(found.size() + 1);
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "prog", exts, 1, exact.data(),
                          (uint16_t)exact.size()),
            0);
  EXPECT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, list.c_str(), "prog", exts, 1, exact.data(),
                          (uint16_t)(exact.size() - 1)),
            ZOR_ERR_BUFFER_TOO_SMALL);
}

TEST_F(DefaultSearch, DateTimeIsTheDosStampOfTheLastWrite) {
  std::string path = two + "\\prog.qvs";
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  FILETIME local;
  WORD date, time;
  // The stamp is in local time, so the file's UTC time is converted before it is split into date
  // and time. The date goes into the upper 16 bits.
  FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &date, &time);
  EXPECT_EQ(ZorFileDateTime(path.c_str()), ((uint32_t)date << 16) | time);
  EXPECT_EQ(ZorFileDateTime((two + "\\none.qvs").c_str()), 0u);
  EXPECT_EQ(ZorFileDateTime(nullptr), 0u);
}

TEST_F(DefaultSearch, TheBufferedLayerOverTheDefaultHooksRoundTrips) {
  zorInstance *in = nullptr;
  ASSERT_EQ(ZorInitiate(&in, nullptr), 0);
  std::string path = one + "\\round.bin";
  // The path is listed before the file exists, so TearDown deletes it even when a later assertion
  // ends the test.
  created.push_back(path);
  const std::vector<uint8_t> data = pattern(9000, 11);
  zorFile *w = ZorFSCreatFile(in, path.c_str(), nullptr, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ZorFSWriteFile(w, data.data(), 100), 100);
  // The first 100 bytes may still be buffered, and this longer write must end up behind them.
  EXPECT_EQ(ZorFSWriteFile(w, &data[100], 8900), 8900);
  EXPECT_EQ(ZorFSCloseFile(w), 0);

  zorFile *r = ZorFSOpenFile(in, path.c_str(), ZOR_FILE_SHARE_DENY_WRITE);
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> got(9000);
  EXPECT_EQ(ZorFSReadFile(r, got.data(), 68), 68);
  // The file is read out of order: bytes 0 to 67, then 4000 to 8999, then back to 68 for the 3932
  // bytes between. Each seek has to drop or reuse buffered data correctly for the pieces to match.
  EXPECT_EQ(ZorFSLseekFile(r, 4000, ZOR_SEEK_SET), 4000);
  EXPECT_EQ(ZorFSReadFile(r, &got[4000], 5000), 5000);
  EXPECT_EQ(ZorFSLseekFile(r, 68, ZOR_SEEK_SET), 68);
  EXPECT_EQ(ZorFSReadFile(r, &got[68], 3932), 3932);
  EXPECT_TRUE(got == data);
  EXPECT_EQ(ZorFSLseekFile(r, 0, ZOR_SEEK_END), 9000);
  EXPECT_EQ(ZorFSCloseFile(r), 0);
  EXPECT_EQ(ZorFSOpenFile(in, (one + "\\absent.bin").c_str(), 0), nullptr);
  EXPECT_EQ(ZorTerminate(in), 0);
}

}  // namespace
