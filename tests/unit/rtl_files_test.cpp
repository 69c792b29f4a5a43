// The file-number table and record I/O, called as the interpreter calls the
// handlers: with a real instance's context, on files in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include "context.h"
#include "filetable.h"
#include "fileio.h"
#include "instance.h"
#include "thread.h"
#include "zor_thread.h"

namespace {

zorStringDescr text(const std::string &s) {
  return zorStringDescr{ZOR_DESCR_FOREIGN, (uint16_t)s.size(), const_cast<char *>(s.c_str())};
}

constexpr int16_t INPUT = 1, OUTPUT = 2 | 0x20, APPEND = 3 | 0x20, BINARY = 4, RANDOM = 5;

class RtlFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
    ctx = inst->getContext();
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zorfiles" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(ZorTerminate(inst), 0);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        SetFileAttributesA((dir + fd.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((dir + fd.cFileName).c_str());
        RemoveDirectoryA((dir + fd.cFileName).c_str());
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
  }

  // Posted error of the last call (cleared).
  int err() {
    int n = ctx->errorNumber;
    lastText = ctx->errorText;
    ctx->clearError();
    return n;
  }
  int open(const std::string &name, int16_t mode, int16_t n, int16_t len = 0) {
    zorStringDescr d = text(name);
    zorBuiltinOpen(ctx, &d, mode, n, len);
    return err();
  }
  std::string path(const char *name) { return dir + name; }
  void write(const char *name, const std::string &bytes) {
    HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD w;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &w, nullptr);
    CloseHandle(h);
  }
  std::string read(const char *name) {
    HANDLE h = CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    return std::string(buf, got);
  }
  int32_t position(int16_t n) {
    zorOpenFile *f;
    EXPECT_EQ(zorLockFileNumber(ctx, n, &f), 0);
    int32_t p = zorFilePosition(f);
    zorUnlockFileNumber(ctx, n);
    return p;
  }

  zorInstance *inst = nullptr;
  zorContext *ctx = nullptr;
  std::string dir, lastText;
};

TEST_F(RtlFiles, MissingFileForInputIsNotFoundButRecordModesCreateIt) {
  EXPECT_EQ(open(path("none.txt"), INPUT | 0x10, 1), 53);
  EXPECT_NE(lastText.find("none.txt"), std::string::npos) << lastText;
  EXPECT_EQ(zorBuiltinFreeFile(ctx), 1);  // the failed OPEN left the slot free

  EXPECT_EQ(open(path("b.dat"), BINARY, 1), 0);
  EXPECT_EQ(zorBuiltinEof(ctx, 1), -1);
  EXPECT_EQ(open(path("r.dat"), RANDOM, 2), 0);
  EXPECT_EQ(zorBuiltinEof(ctx, 2), -1);
  EXPECT_NE(GetFileAttributesA(path("r.dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RtlFiles, OpensOfOnePathShareOnlyByKind) {
  write("s.txt", "x");
  std::string p = path("s.txt");
  EXPECT_EQ(open(p, INPUT | 0x10, 1), 0);
  EXPECT_EQ(open(p, INPUT | 0x10, 2), 0);
  EXPECT_EQ(open(p, OUTPUT, 3), 55);
  zorBuiltinReset(ctx);
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(open(p, RANDOM, 1), 0);
  EXPECT_EQ(open(p, RANDOM, 2), 0);
  EXPECT_EQ(open(p, 1 | 0x10, 3), 55);
  zorBuiltinReset(ctx);
  EXPECT_EQ(open(p, APPEND, 1), 0);
  for (int16_t mode : {int16_t(INPUT | 0x10), OUTPUT, APPEND, BINARY, RANDOM})
    EXPECT_EQ(open(p, mode, 2), 55) << mode;
  EXPECT_EQ(open(p, INPUT | 0x10, 1), 55);  // the number itself is taken
}

TEST_F(RtlFiles, FileNumbersOutsideTheTable) {
  EXPECT_EQ(open(path("a"), BINARY, 0), 52);
  EXPECT_EQ(open(path("a"), BINARY, 256), 52);
  EXPECT_EQ(open("", BINARY, 1), 52);
  zorBuiltinClose(ctx, 0);
  zorBuiltinClose(ctx, 300);
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(zorBuiltinLof(ctx, 7), 0);
  EXPECT_EQ(err(), 52);  // a free number
  EXPECT_EQ(open(path("*.txt"), BINARY, 1), 64);
}

TEST_F(RtlFiles, FreeFileAndFileAttr) {
  ASSERT_EQ(open(path("1"), BINARY, 1), 0);
  ASSERT_EQ(open(path("3"), APPEND, 3), 0);
  EXPECT_EQ(zorBuiltinFreeFile(ctx), 2);
  EXPECT_EQ(zorBuiltinFileAttr(ctx, 1, 1), 0);
  EXPECT_EQ(zorBuiltinFileAttr(ctx, 3, 1), 8);
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(zorBuiltinFileAttr(ctx, 3, 3), 0);
  EXPECT_EQ(err(), 5);
  EXPECT_EQ(zorBuiltinEof(ctx, 3), 0);
  EXPECT_EQ(err(), 54);  // EOF of an Append file
  // Binary opened without ACCESS obtained read-write.
  zorOpenFile *f;
  ASSERT_EQ(zorLockFileNumber(ctx, 1, &f), 0);
  EXPECT_EQ(f->mode & ZOR_FACCESS_MASK, ZOR_FACCESS_READWRITE);
  EXPECT_EQ(f->recordLength, 0);
  zorUnlockFileNumber(ctx, 1);
}

TEST_F(RtlFiles, SeekByRecordAndByByte) {
  ASSERT_EQ(open(path("r"), RANDOM, 1, 100), 0);
  zorBuiltinSeekStmt(ctx, 1, 0);
  EXPECT_EQ(err(), 63);
  zorBuiltinSeekStmt(ctx, 1, 3);
  EXPECT_EQ(zorBuiltinSeekFn(ctx, 1), 3);
  EXPECT_EQ(position(1), 200);
  EXPECT_EQ(zorBuiltinLoc(ctx, 1), 2);
  // A record number whose byte position the file functions cannot reach.
  zorBuiltinSeekStmt(ctx, 1, 30000000);
  EXPECT_EQ(err(), 63);
  EXPECT_EQ(position(1), 200);

  ASSERT_EQ(open(path("b"), BINARY, 2), 0);
  zorBuiltinSeekStmt(ctx, 2, 5);
  EXPECT_EQ(position(2), 4);
  EXPECT_EQ(zorBuiltinSeekFn(ctx, 2), 5);
  EXPECT_EQ(zorBuiltinLoc(ctx, 2), 4);
}

TEST_F(RtlFiles, LocOfRandomAndSequentialFiles) {
  write("big", std::string(1000, 'x'));
  ASSERT_EQ(open(path("big"), RANDOM, 1, 64), 0);
  zorBuiltinSeekStmt(ctx, 1, 11);
  EXPECT_EQ(position(1), 640);
  EXPECT_EQ(zorBuiltinLoc(ctx, 1), 10);
  write("big2", std::string(1000, 'x'));
  ASSERT_EQ(open(path("big2"), INPUT | 0x10, 2), 0);
  zorBuiltinSeekStmt(ctx, 2, 301);
  EXPECT_EQ(zorBuiltinLoc(ctx, 2), 2);
  EXPECT_EQ(zorBuiltinLof(ctx, 2), 1000);
}

TEST_F(RtlFiles, RandomPutWritesTheWholeRecord) {
  ASSERT_EQ(open(path("rec"), RANDOM, 1, 10), 0);
  zorBuiltinSeekStmt(ctx, 1, 1);
  int16_t two = 2;
  std::string ab = "ab";
  zorStringDescr s = text(ab);
  EXPECT_EQ(putRecordBytes(ctx, 2, &two, 1, 1), 0);
  EXPECT_EQ(putStringItem(ctx, 1, &s, 1), 0);
  EXPECT_EQ(endRecordPut(ctx, 1), 0);
  EXPECT_EQ(err(), 0);
  zorBuiltinClose(ctx, 1);
  std::string bytes = read("rec");
  ASSERT_EQ(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x02\x00\x02\x00" "ab", 6));
}

TEST_F(RtlFiles, RandomGetReadsConsecutiveRecordsAndChecksLength) {
  write("recs", std::string("AAAAAAAAAABBBBBBBBBB", 20));
  ASSERT_EQ(open(path("recs"), RANDOM, 1, 10), 0);
  char got[12] = {};
  EXPECT_EQ(beginRecordIO(ctx, 1), 0);
  EXPECT_EQ(getRecordBytes(ctx, 4, got, 1, 1), 0);
  EXPECT_EQ(std::string(got, 4), "AAAA");
  EXPECT_EQ(beginRecordIO(ctx, 1), 0);  // end of that GET
  EXPECT_EQ(getRecordBytes(ctx, 4, got, 1, 1), 0);
  EXPECT_EQ(std::string(got, 4), "BBBB");
  EXPECT_EQ(beginRecordIO(ctx, 1), 0);
  zorBuiltinSeekStmt(ctx, 1, 1);
  EXPECT_EQ(getRecordBytes(ctx, 12, got, 1, 0), 59);  // not raised: the caller did not ask
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(getRecordBytes(ctx, 12, got, 1, 1), 59);
  EXPECT_EQ(err(), 59);
  // A short last record is completed with zeros.
  zorBuiltinSeekStmt(ctx, 1, 2);
  memset(got, 'x', sizeof got);
  write("short", "xyz");
  ASSERT_EQ(open(path("short"), RANDOM, 2, 10), 0);
  EXPECT_EQ(getRecordBytes(ctx, 10, got, 2, 1), 0);
  EXPECT_EQ(std::string(got, 10), std::string("xyz\0\0\0\0\0\0\0", 10));
}

TEST_F(RtlFiles, BinaryStringsAndVariants) {
  write("bin", std::string("hello world", 11));
  ASSERT_EQ(open(path("bin"), BINARY, 1), 0);
  char buf[6] = "12345";
  zorStringDescr var = {ZOR_DESCR_FOREIGN, 5, buf};
  EXPECT_EQ(getStringItem(ctx, 0, &var, 1, 1), 0);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(position(1), 5);

  // Variants round-trip with their type words.
  ASSERT_EQ(open(path("var"), BINARY, 2), 0);
  zorVariant in[3] = {};
  in[0].vt = ZOR_VAR_INTEGER; in[0].iVal = -7;
  in[1].vt = ZOR_VAR_DOUBLE; in[1].dblVal = 2.5;
  in[2].vt = ZOR_VAR_STRING; in[2].strVal = ZorAllocString("abc");
  for (auto &v : in) EXPECT_EQ(putVariantItem(ctx, &v, 2), 0);
  EXPECT_EQ(endRecordPut(ctx, 2), 0);
  zorBuiltinSeekStmt(ctx, 2, 1);
  zorVariant out[3] = {};
  for (auto &v : out) EXPECT_EQ(getVariantItem(ctx, &v, 2), 0);
  EXPECT_EQ(out[0].vt, ZOR_VAR_INTEGER);
  EXPECT_EQ(out[0].iVal, -7);
  EXPECT_EQ(out[1].dblVal, 2.5);
  ASSERT_EQ(out[2].vt, ZOR_VAR_STRING);
  EXPECT_STREQ(out[2].strVal, "abc");
  EXPECT_EQ(zorBuiltinLof(ctx, 2), 2 + 2 + 2 + 8 + 2 + 2 + 3);
  ZorVariantClear(&in[2]);
  ZorVariantClear(&out[2]);

  // Stored type 0 (Empty) cannot be read; Null cannot be written.
  write("v0", std::string("\0\0\0\0", 4));
  ASSERT_EQ(open(path("v0"), BINARY, 3), 0);
  zorVariant v = {};
  EXPECT_EQ(getVariantItem(ctx, &v, 3), 51);
  v.vt = ZOR_VAR_NULL;
  EXPECT_EQ(putVariantItem(ctx, &v, 3), 51);
  err();
}

TEST_F(RtlFiles, LengthPrefixedStringIntoNewEngineString) {
  write("p", std::string("\x03\x00xyz", 5));
  ASSERT_EQ(open(path("p"), BINARY, 1), 0);
  zorStringDescr d = {};
  EXPECT_EQ(getStringItem(ctx, ZOR_RECSTR_PREFIX | ZOR_RECSTR_NEW_BSTR, &d, 1, 1), 0);
  ASSERT_EQ(d.length, 3);
  EXPECT_EQ(d.flags, ZOR_DESCR_BSTR);
  EXPECT_EQ(std::string(d.data, 3), "xyz");
  ZorFreeDescr(&d);
}

TEST_F(RtlFiles, AccessIsCheckedPerDirection) {
  write("ro", "data");
  ASSERT_EQ(open(path("ro"), BINARY | 0x10, 1), 0);
  int16_t v = 1;
  EXPECT_EQ(putRecordBytes(ctx, 2, &v, 1, 1), 54);
  EXPECT_EQ(err(), 54);
  ASSERT_EQ(open(path("w"), BINARY | 0x20, 2), 0);
  EXPECT_EQ(getRecordBytes(ctx, 2, &v, 2, 1), 54);
  EXPECT_EQ(err(), 54);
  ASSERT_EQ(open(path("o"), OUTPUT, 3), 0);
  EXPECT_EQ(getRecordBytes(ctx, 2, &v, 3, 1), 54);
  err();
}

TEST_F(RtlFiles, LockCoversTheRecordsBytes) {
  ASSERT_EQ(open(path("lk"), RANDOM, 1, 100), 0);
  HANDLE other = CreateFileA(path("lk").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  zorBuiltinFileLock(ctx, 1, 3, 5, 4);
  EXPECT_EQ(err(), 0);
  auto free = [&](DWORD at) {
    bool ok = LockFile(other, at, 0, 1, 0);
    if (ok) UnlockFile(other, at, 0, 1, 0);
    return ok;
  };
  EXPECT_TRUE(free(199));
  EXPECT_FALSE(free(200));
  EXPECT_FALSE(free(499));
  EXPECT_TRUE(free(500));
  zorBuiltinFileLock(ctx, 1, 3, 5, 0);
  EXPECT_EQ(err(), 0);
  EXPECT_TRUE(free(300));
  zorBuiltinFileLock(ctx, 1, 0, 5, 4);
  EXPECT_EQ(err(), 63);
  CloseHandle(other);
}

TEST_F(RtlFiles, RefusedOutputOpenLeavesTheFileAlone) {
  write("keep", "precious");
  EXPECT_EQ(open(path("keep"), OUTPUT, 1, -1), 5);
  EXPECT_EQ(read("keep"), "precious");
  EXPECT_EQ(zorBuiltinFreeFile(ctx), 1);
  EXPECT_EQ(open(path("keep"), OUTPUT, 1), 0);
  EXPECT_EQ(zorBuiltinLof(ctx, 1), 0);
  EXPECT_EQ(open(path("keep"), APPEND, 2), 55);
}

TEST_F(RtlFiles, SharingLocksHoldForNewAndEmptiedFiles) {
  // Can another handle open the file for writing?
  auto writable = [&](const char *name) {
    HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  // A Binary file created by the open (Lock Read Write).
  ASSERT_EQ(open(path("new.bin"), BINARY | 0x400, 1), 0);
  EXPECT_FALSE(writable("new.bin"));
  // An Output file is emptied, not made again (Lock Write).
  write("out.txt", "old text");
  ASSERT_EQ(open(path("out.txt"), OUTPUT | 0x300, 2), 0);
  EXPECT_EQ(zorBuiltinLof(ctx, 2), 0);
  EXPECT_FALSE(writable("out.txt"));
  zorBuiltinReset(ctx);
  EXPECT_EQ(err(), 0);
  EXPECT_TRUE(writable("new.bin"));
  EXPECT_TRUE(writable("out.txt"));
  EXPECT_EQ(read("out.txt"), "");
  // Without a lock clause others may still write.
  ASSERT_EQ(open(path("out.txt"), OUTPUT | 0x100, 1), 0);
  EXPECT_TRUE(writable("out.txt"));
}

TEST_F(RtlFiles, AppendStartsAtTheEnd) {
  write("ap", "12345");
  ASSERT_EQ(open(path("ap"), APPEND, 1), 0);
  EXPECT_EQ(position(1), 5);
  EXPECT_EQ(zorBuiltinFileAttr(ctx, 1, 1), 8);
}

TEST_F(RtlFiles, ResetAndInstanceResetCloseEverything) {
  ASSERT_EQ(open(path("x1"), BINARY, 1), 0);
  ASSERT_EQ(open(path("x2"), BINARY, 2), 0);
  EXPECT_EQ(ZorReset(inst), 0);
  EXPECT_EQ(zorBuiltinFreeFile(ctx), 1);
  EXPECT_TRUE(DeleteFileA(path("x1").c_str()));  // no handle left open
  ASSERT_EQ(open(path("x2"), BINARY, 5), 0);
  zorBuiltinReset(ctx);
  EXPECT_EQ(err(), 0);
  EXPECT_TRUE(DeleteFileA(path("x2").c_str()));
}

TEST_F(RtlFiles, FileNameBuiltins) {
  write("f.txt", "0123456789");
  std::string p = path("f.txt");
  zorStringDescr d = text(p);
  EXPECT_EQ(zorBuiltinFileLen(ctx, &d), 10);
  std::string wild = path("*.txt");
  zorStringDescr w = text(wild);
  EXPECT_EQ(zorBuiltinFileLen(ctx, &w), 0);
  EXPECT_EQ(err(), 64);
  std::string none = path("none");
  zorStringDescr n = text(none);
  zorBuiltinFileLen(ctx, &n);
  EXPECT_EQ(err(), 53);
  zorStringDescr empty = {};
  zorBuiltinFileLen(ctx, &empty);
  EXPECT_EQ(err(), 53);

  zorVariant dt;
  zorBuiltinFileDateTime(&dt, ctx, &w);  // wildcards: the first match
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(dt.vt, ZOR_VAR_DATE);
  EXPECT_GT(dt.date, 40000.0);

  std::string copy = path("copy.txt");
  zorStringDescr c = text(copy);
  zorBuiltinFileCopy(ctx, &d, &c);
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(read("copy.txt"), "0123456789");
  zorBuiltinFileCopy(ctx, &d, &d);  // onto itself: refused, not emptied
  EXPECT_EQ(err(), 70);
  EXPECT_EQ(read("f.txt"), "0123456789");
  zorBuiltinFileCopy(ctx, &n, &c);
  EXPECT_EQ(err(), 53);

  zorBuiltinSetAttr(ctx, &d, 1 | 32);
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(zorBuiltinGetAttr(ctx, &d) & 1, 1);
  zorBuiltinSetAttr(ctx, &d, 16);
  EXPECT_EQ(err(), 5);
  zorBuiltinSetAttr(ctx, &d, 0);
  EXPECT_EQ(zorBuiltinGetAttr(ctx, &d) & 1, 0);
  zorBuiltinSetAttr(ctx, &n, 1);  // no such file: reported, not ignored
  EXPECT_EQ(err(), 53);
  std::string folderPath = dir.substr(0, dir.size() - 1);
  zorStringDescr folder = text(folderPath);
  EXPECT_EQ(zorBuiltinGetAttr(ctx, &folder) & 16, 16);
  zorBuiltinGetAttr(ctx, &n);
  EXPECT_EQ(err(), 53);
}

TEST_F(RtlFiles, EngineThreadsShareTheNumbersAndGetTheirOwnErrors) {
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  zorContext *tc = t->getContext();
  std::string p = path("t.dat");
  zorStringDescr d = text(p);
  zorBuiltinOpen(tc, &d, BINARY, 4, 0);
  EXPECT_EQ(tc->getError(true), 0);
  EXPECT_EQ(zorBuiltinFreeFile(ctx), 1);
  EXPECT_EQ(zorBuiltinFileAttr(ctx, 4, 1), 0);  // the instance sees the thread's file
  EXPECT_EQ(err(), 0);
  int16_t v = 1;
  // Raised through the thread: it lands in the thread's context, not the instance's.
  EXPECT_EQ(getRecordBytes(tc, 2, &v, 9, 1), 52);
  EXPECT_EQ(tc->getError(true), 52);
  EXPECT_EQ(err(), 0);
  zorBuiltinOpen(tc, &d, BINARY, 4, 0);
  EXPECT_EQ(tc->getError(true), 55);
  EXPECT_EQ(ZorKillThread(t), 0);
  EXPECT_EQ(zorBuiltinFileAttr(ctx, 4, 1), 0);  // files outlive the thread
  EXPECT_EQ(err(), 0);
}

}  // namespace
