// File-system hooks through the DLL, as a host installs and reads them, and
// the engine's default hooks used directly.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include "zor.h"

namespace {

int searches = 0;

// The size check counts the ending NUL, so a name of 4 characters needs a size of at least 5. It
// must come before strcpy, which has no bound of its own; a short buffer is left untouched and
// gives -1090.
int16_t ZORCALLBACK hostSearch(zorInstance *, uint16_t, const char *, const char *name,
                               const char *const *, uint16_t, char *out, uint16_t size) {
  ++searches;
  if (strlen(name) + 1 > size) return -1090;
  strcpy(out, name);
  return 0;
}
zorFileHandle ZORCALLBACK hostOpen(zorInstance *, const char *, int16_t) { return ZOR_FILE_ERROR; }
zorFileHandle ZORCALLBACK hostCreate(zorInstance *, const char *, int16_t, const char *) {
  return ZOR_FILE_ERROR;
}
int16_t ZORCALLBACK hostClose(zorInstance *, zorFileHandle) { return 0; }
int32_t ZORCALLBACK hostSeek(zorInstance *, zorFileHandle, int32_t, int16_t) { return -1; }
uint16_t ZORCALLBACK hostRead(zorInstance *, zorFileHandle, void *, uint16_t) { return 0; }
uint16_t ZORCALLBACK hostWrite(zorInstance *, zorFileHandle, const void *, uint16_t) { return 0; }
uint32_t ZORCALLBACK hostDate(zorInstance *, const char *) { return 1; }

// The entries are positional, so their order must follow the fields of zorFileSystemEx: search,
// open, create, close, seek, read, write, date. Swapping two of them would install a hook under
// the wrong role.
const zorFileSystemEx hostHooks = {hostSearch, hostOpen, hostCreate, hostClose,
                                   hostSeek,   hostRead, hostWrite,  hostDate};

class FileSystemApi : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&inst, nullptr), 0); }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  // Reads the flag that tells engine defaults (0) from host hooks (1). The record starts zeroed,
  // so a failed call is reported by the EXPECT and not by a random value.
  uint32_t hostFileSystemInfo() {
    zorInstanceInfo info = {};
    EXPECT_EQ(ZorGetInstanceInfo(inst, &info, sizeof info), 0);
    return info.hostFileSystem;
  }
  zorInstance *inst = nullptr;
};

TEST_F(FileSystemApi, AFreshInstanceHasTheEngineDefaults) {
  zorFileSystem plain;
  ASSERT_EQ(ZorGetFileSystem(inst, &plain, sizeof plain), 0);
  EXPECT_EQ(plain.searchPath, &ZorSearchPath);
  EXPECT_EQ(plain.openFile, &ZorOpenFile);
  EXPECT_EQ(plain.writeFile, &ZorWriteFile);
  zorFileSystemEx ex;
  ASSERT_EQ(ZorGetFileSystemEx(inst, &ex, sizeof ex), 0);
  EXPECT_EQ(ex.openFile, &ZorOpenFileEx);
  EXPECT_EQ(ex.fileDateTime, &ZorFileDateTimeEx);
  EXPECT_EQ(hostFileSystemInfo(), 0u);
}

TEST_F(FileSystemApi, ExHooksAreInstalledAndReadBack) {
  ASSERT_EQ(ZorSetFileSystemEx(inst, &hostHooks, sizeof hostHooks), 0);
  EXPECT_EQ(hostFileSystemInfo(), 1u);
  zorFileSystem plain;
  // While Ex hooks are installed, the plain getter refuses with -1071, because the two kinds of
  // hooks have different signatures.
  EXPECT_EQ(ZorGetFileSystem(inst, &plain, sizeof plain), -1071);
  zorFileSystemEx ex;
  ASSERT_EQ(ZorGetFileSystemEx(inst, &ex, sizeof ex), 0);
  // A byte comparison is enough here because the record holds only function pointers.
  EXPECT_EQ(memcmp(&ex, &hostHooks, sizeof ex), 0);
  // 28 bytes is one 4-byte entry short of the full 32-byte record, and the Ex call takes no
  // shorter form.
  EXPECT_EQ(ZorGetFileSystemEx(inst, &ex, 28), -1071);

  // Putting the saved defaults back, as a host layer does after a run.
  zorFileSystemEx defaults;
  // The first instance already carries the host hooks, so a new one is made to read the defaults
  // from. TearDown then ends this second instance.
  ZorTerminate(inst);
  ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
  ASSERT_EQ(ZorGetFileSystemEx(inst, &defaults, 32), 0);
  ASSERT_EQ(ZorSetFileSystemEx(inst, &hostHooks, 32), 0);
  ASSERT_EQ(ZorSetFileSystemEx(inst, &defaults, 32), 0);
  // The flag follows which functions are installed: setting the engine's own ones again brings it
  // back to 0.
  EXPECT_EQ(hostFileSystemInfo(), 0u);
}

TEST_F(FileSystemApi, PlainHooksOfSevenEntries) {
  zorFileSystem plain;
  ASSERT_EQ(ZorGetFileSystem(inst, &plain, 32), 0);
  // 28 bytes cover seven 4-byte pointers, which leaves out the eighth, fileDateTime. It reads back
  // as null below, even though the caller's record holds a function there.
  ASSERT_EQ(ZorSetFileSystem(inst, &plain, 28), 0);
  zorFileSystem back;
  ASSERT_EQ(ZorGetFileSystem(inst, &back, 32), 0);
  EXPECT_EQ(back.readFile, &ZorReadFile);
  EXPECT_EQ(back.fileDateTime, nullptr);
  // All seven functions are the engine's own, yet the set without a date hook still counts as the
  // host's.
  EXPECT_EQ(hostFileSystemInfo(), 1u);
  zorFileSystemEx ex;
  EXPECT_EQ(ZorGetFileSystemEx(inst, &ex, 32), -1071);
  // 30 lies between the two accepted sizes, 28 and 32, and does not end on a whole entry.
  EXPECT_EQ(ZorSetFileSystem(inst, &plain, 30), -1071);
  EXPECT_EQ(ZorSetFileSystem(nullptr, &plain, 32), 5);
}

TEST(FileSystemDefaults, TheLopenFamilyHooksWorkForAHost) {
  char tmp[MAX_PATH];
  GetTempPathA(sizeof tmp, tmp);
  // The process id keeps test runs in parallel from sharing a file. GetTempPathA ends its result
  // with a backslash, so the name can follow directly.
  std::string path = std::string(tmp) + "zorfsapi" + std::to_string(GetCurrentProcessId()) + ".qvs";
  zorFileHandle f = ZorCreatFile(path.c_str(), 0, nullptr);
  ASSERT_NE(f, ZOR_FILE_ERROR);
  EXPECT_EQ(ZorWriteFile(f, "hello world", 11), 11);
  EXPECT_EQ(ZorCloseFile(f), 0);

  f = ZorOpenFileEx(nullptr, path.c_str(), ZOR_FILE_ACCESS_READ | ZOR_FILE_SHARE_DENY_WRITE);
  ASSERT_NE(f, ZOR_FILE_ERROR);
  // "hello " takes six bytes, so the read starts at "world". It asks for 16 bytes and gets the 5
  // that remain; the zeroed buffer supplies the NUL for the string comparison.
  EXPECT_EQ(ZorLseekFile(f, 6, ZOR_SEEK_SET), 6);
  char buf[16] = {};
  EXPECT_EQ(ZorReadFile(f, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(ZorLseekFile(f, 0, ZOR_SEEK_END), 11);
  // 7 is not a seek origin, so the call gives -1 instead of a position.
  EXPECT_EQ(ZorLseekFile(f, 0, 7), -1);
  EXPECT_EQ(ZorCloseFileEx(nullptr, f), 0);
  EXPECT_NE(ZorFileDateTime(path.c_str()), 0u);

  // The search finds it by its base name in the directory list.
  const char *exts[] = {"QVS"};
  // Cuts the directory off the front and the four characters of ".qvs" off the end, so the search
  // has to add the extension itself. The list gives it in upper case without a dot, hence the
  // comparison that ignores case.
  std::string base = path.substr(strlen(tmp));
  base.resize(base.size() - 4);
  char out[MAX_PATH];
  ASSERT_EQ(ZorSearchPath(ZOR_SEARCH_LIST, tmp, base.c_str(), exts, 1, out, sizeof out), 0);
  EXPECT_EQ(lstrcmpiA(out, path.c_str()), 0) << out;
  // A colon inside the name makes it a bad file name, refused with 64 instead of being reported as
  // not found.
  EXPECT_EQ(ZorSearchPathEx(nullptr, ZOR_SEARCH_LIST, tmp, "ab:c", exts, 1, out, sizeof out), 64);

  DeleteFileA(path.c_str());
  EXPECT_EQ(ZorOpenFile(path.c_str(), 0), ZOR_FILE_ERROR);
  EXPECT_EQ(ZorFileDateTime(path.c_str()), 0u);
}

}  // namespace
