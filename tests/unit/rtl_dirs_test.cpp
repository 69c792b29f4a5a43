// Directory and drive builtins, called with a real instance's context on a
// temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <direct.h>
#include <string.h>
#include <string>
#include <vector>
#include <algorithm>
#include "context.h"
#include "dirs.h"
#include "fileio.h"
#include "filetable.h"
#include "instance.h"
#include "thread.h"
#include "zor_thread.h"

namespace {

zorStringDescr text(const std::string &s) {
  return zorStringDescr{ZOR_DESCR_FOREIGN, (uint16_t)s.size(), const_cast<char *>(s.c_str())};
}

std::string take(uint64_t packed) {
  zorStringDescr d;
  memcpy(&d, &packed, sizeof d);
  std::string s = d.data ? std::string(d.data, d.length) : std::string();
  ZorFreeDescr(&d);
  return s;
}

class RtlDirs : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
    ctx = inst->getContext();
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zordirs" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    _getcwd(oldCwd, sizeof oldCwd);
  }
  void TearDown() override {
    _chdir(oldCwd);
    EXPECT_EQ(ZorTerminate(inst), 0);
    clean(dir);
  }
  void clean(const std::string &d) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((d + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string n = fd.cFileName;
        if (n == "." || n == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) clean(d + n + "\\");
        else DeleteFileA((d + n).c_str());
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(d.c_str());
  }
  int err() {
    int n = ctx->errorNumber;
    ctx->clearError();
    return n;
  }
  void touch(const std::string &name) {
    HANDLE h = CreateFileA((dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
  }
  bool exists(const std::string &name) {
    return GetFileAttributesA((dir + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string dirOf(const std::string &pattern, int16_t attributes = 0) {
    zorStringDescr d = text(pattern);
    return take(zorBuiltinDir(ctx, &d, attributes));
  }
  std::string dirNext() { return take(zorBuiltinDirNext(ctx)); }

  zorInstance *inst = nullptr;
  zorContext *ctx = nullptr;
  std::string dir;
  char oldCwd[MAX_PATH] = {};
};

TEST_F(RtlDirs, DirWalksASearchAndThenRefusesToContinue) {
  dirNext();
  EXPECT_EQ(err(), 5);  // no search begun
  touch("a.txt");
  touch("b.txt");
  std::vector<std::string> names;
  for (std::string n = dirOf(dir); !n.empty(); n = dirNext()) names.push_back(n);  // "dir\" = dir\*.*
  EXPECT_EQ(err(), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
  dirNext();
  EXPECT_EQ(err(), 5);
}

TEST_F(RtlDirs, DirectoriesOnlyWithAttribute16) {
  CreateDirectoryA((dir + "sub").c_str(), nullptr);
  EXPECT_EQ(dirOf(dir + "su*"), "");
  EXPECT_EQ(dirOf(dir + "su*", 16), "sub");
  zorVariant v;
  std::string p = dir + "su*";
  zorStringDescr d = text(p);
  zorBuiltinDirVar(&v, ctx, &d, 16);
  ASSERT_EQ(v.vt, ZOR_VAR_STRING);
  EXPECT_STREQ(v.strVal, "sub");
  ZorVariantClear(&v);
}

TEST_F(RtlDirs, MkDirRmDir) {
  std::string p = dir + "made";
  zorStringDescr d = text(p);
  zorBuiltinMkDir(ctx, &d);
  EXPECT_EQ(err(), 0);
  zorBuiltinMkDir(ctx, &d);  // an existing directory is no error
  EXPECT_EQ(err(), 0);
  touch("made\\f");
  zorBuiltinRmDir(ctx, &d);
  EXPECT_EQ(err(), 75);  // not empty
  DeleteFileA((p + "\\f").c_str());
  zorBuiltinRmDir(ctx, &d);
  EXPECT_EQ(err(), 0);
  EXPECT_FALSE(exists("made"));
  std::string deep = dir + "no\\such\\dir";
  zorStringDescr dd = text(deep);
  zorBuiltinMkDir(ctx, &dd);
  EXPECT_EQ(err(), 76);
  touch("plain");
  std::string file = dir + "plain";
  zorStringDescr fd = text(file);
  zorBuiltinMkDir(ctx, &fd);  // a file of that name
  EXPECT_EQ(err(), 75);
  // A hidden or system file of that name is still a file, not a directory.
  for (DWORD attr : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), attr));
    zorBuiltinMkDir(ctx, &fd);
    EXPECT_EQ(err(), 75) << attr;
  }
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(RtlDirs, NameRenamesAndReportsCaseOnlyRenames) {
  touch("a.txt");
  std::string a = dir + "a.txt", b = dir + "b.txt", big = dir + "B.TXT";
  zorStringDescr da = text(a), db = text(b), dbig = text(big);
  zorBuiltinRename(ctx, &da, &db);
  EXPECT_EQ(err(), 0);
  EXPECT_TRUE(exists("b.txt"));
  EXPECT_FALSE(exists("a.txt"));
  zorBuiltinRename(ctx, &db, &dbig);
  EXPECT_EQ(err(), 58);
  EXPECT_TRUE(exists("B.TXT"));
  zorBuiltinRename(ctx, &da, &db);
  EXPECT_EQ(err(), 53);
  touch("c.txt");
  std::string c = dir + "c.txt";
  zorStringDescr dc = text(c);
  zorBuiltinRename(ctx, &dc, &dbig);  // onto an existing file
  EXPECT_EQ(err(), 58);
  EXPECT_TRUE(exists("c.txt"));
}

TEST_F(RtlDirs, KillDeletesMatchesButNotOpenFiles) {
  touch("k1.tmp");
  touch("k2.tmp");
  touch("keep.txt");
  std::string pat = dir + "k*.tmp";
  zorStringDescr d = text(pat);
  zorBuiltinKill(ctx, &d);
  EXPECT_EQ(err(), 0);
  EXPECT_FALSE(exists("k1.tmp"));
  EXPECT_FALSE(exists("k2.tmp"));
  EXPECT_TRUE(exists("keep.txt"));
  zorBuiltinKill(ctx, &d);
  EXPECT_EQ(err(), 53);

  std::string keep = dir + "keep.txt";
  zorStringDescr dk = text(keep);
  zorBuiltinOpen(ctx, &dk, 4, 1, 0);
  ASSERT_EQ(err(), 0);
  zorBuiltinKill(ctx, &dk);
  EXPECT_EQ(err(), 55);
  EXPECT_TRUE(exists("keep.txt"));
  zorBuiltinClose(ctx, 1);
  zorBuiltinKill(ctx, &dk);
  EXPECT_EQ(err(), 0);
  EXPECT_FALSE(exists("keep.txt"));
  zorStringDescr empty = {};
  zorBuiltinKill(ctx, &empty);
  EXPECT_EQ(err(), 53);
}

TEST_F(RtlDirs, ChDirAndCurDir) {
  std::string p = dir.substr(0, dir.size() - 1);
  zorStringDescr d = text(p);
  zorBuiltinChDir(ctx, &d);
  ASSERT_EQ(err(), 0);
  std::string cur = take(zorBuiltinCurDir(ctx, nullptr));
  EXPECT_EQ(lstrcmpiA(cur.c_str(), p.c_str()), 0) << cur << " vs " << p;
  std::string letter(1, p[0]);
  std::string lower(1, (char)tolower(p[0]));
  zorStringDescr dl = text(lower);
  EXPECT_EQ(lstrcmpiA(take(zorBuiltinCurDir(ctx, &dl)).c_str(), p.c_str()), 0);
  std::string bad = "1x:";
  zorStringDescr db = text(bad);
  zorBuiltinCurDir(ctx, &db);
  EXPECT_EQ(err(), 5);
  std::string missing = dir + "nowhere";
  zorStringDescr dm = text(missing);
  zorBuiltinChDir(ctx, &dm);
  EXPECT_EQ(err(), 76);
  std::string blank = " x";
  zorStringDescr dbl = text(blank);
  zorBuiltinChDir(ctx, &dbl);
  EXPECT_EQ(err(), 76);
  zorStringDescr dlet = text(letter);
  zorBuiltinChDrive(ctx, &dlet);
  EXPECT_EQ(err(), 0);
  std::string digit = "9";
  zorStringDescr dd = text(digit);
  zorBuiltinChDrive(ctx, &dd);
  EXPECT_EQ(err(), 5);
}

TEST_F(RtlDirs, EachEngineThreadKeepsItsOwnSearch) {
  touch("one.txt");
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  zorContext *tc = t->getContext();
  std::string pat = dir + "*.txt";
  zorStringDescr d = text(pat);
  EXPECT_EQ(take(zorBuiltinDir(tc, &d, 0)), "one.txt");
  dirNext();  // the instance's own search was never begun
  EXPECT_EQ(err(), 5);
  EXPECT_EQ(take(zorBuiltinDirNext(tc)), "");
  EXPECT_EQ(tc->getError(true), 0);
  zorBuiltinDirNext(tc);
  EXPECT_EQ(tc->getError(true), 5);
  EXPECT_EQ(take(zorBuiltinDir(tc, &d, 0)), "one.txt");
  EXPECT_EQ(ZorKillThread(t), 0);  // an open search goes with the thread
}

TEST_F(RtlDirs, VolumeLabelSearch) {
  std::string root = dir.substr(0, 3);
  zorStringDescr d = text(root);
  zorBuiltinDir(ctx, &d, 8);
  EXPECT_EQ(err(), 0);
}

}  // namespace
