// Instances through the DLL, as a host uses them: creation and termination,
// the current instance, paths, flags, client data, the information record
// and refusals of bad pointers.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include "zor.h"

namespace {

// Gives each test one instance without an owner window. The null check in TearDown covers a SetUp
// that failed to create one.
class Instance : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&inst, nullptr), 0); }
  void TearDown() override {
    if (inst) {
      EXPECT_EQ(ZorTerminate(inst), 0);
    }
  }
  zorInstance *inst = nullptr;
};

TEST(InstanceApi, VersionIs832) { EXPECT_EQ(ZorVersion(), 832); }

TEST(InstanceApi, CreationMakesTheCurrentInstance) {
  zorInstance *a = nullptr, *b = nullptr, *cur = nullptr;
  ASSERT_EQ(ZorInitiate(&a, nullptr), 0);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(ZorGetCurrentInstance(&cur), 0);
  EXPECT_EQ(cur, a);
  ASSERT_EQ(ZorInitiateEx(&b, nullptr, 2), 0);
  ASSERT_NE(b, a);
  // The newest instance becomes current, so b takes the place of a, and a comes back once b is
  // terminated.
  ZorGetCurrentInstance(&cur);
  EXPECT_EQ(cur, b);
  // Terminating the current instance leaves a live one (or none) current.
  EXPECT_EQ(ZorTerminate(b), 0);
  ZorGetCurrentInstance(&cur);
  EXPECT_EQ(cur, a);
  EXPECT_EQ(ZorTerminate(a), 0);
  ZorGetCurrentInstance(&cur);
  // Other live instances may exist in the process, so the test only asks that neither terminated
  // one is still current.
  EXPECT_NE(cur, a);
  EXPECT_NE(cur, b);
}

TEST(InstanceApi, ManyCreateTerminateCycles) {
  for (int i = 0; i < 50; ++i) {
    zorInstance *p = nullptr;
    // The last argument cycles through 0 to 4. Each instance also gets a path, so that termination
    // has a copied string to release.
    ASSERT_EQ(ZorInitiateEx(&p, nullptr, (int16_t)(i % 5)), 0);
    ASSERT_EQ(ZorSetSourcePath(p, "C:\\scripts"), 0);
    ASSERT_EQ(ZorTerminate(p), 0);
  }
}

// Hosts may create and terminate instances from several threads at once.
DWORD WINAPI createTerminateLoop(void *arg) {
  // Threads report through a shared counter, raised with InterlockedIncrement so that no failure
  // is lost when two threads count at once.
  LONG *failures = static_cast<LONG *>(arg);
  for (int i = 0; i < 40; ++i) {
    zorInstance *p = nullptr;
    char buf[16];
    // The steps run in order and stop at the first one that fails, so each round adds at most one
    // failure. Reading the path back shows that no other thread's instance was mixed up with this
    // one.
    if (ZorInitiateEx(&p, nullptr, 1) != 0 || ZorSetBinaryPath(p, "bin") != 0 ||
        ZorGetBinaryPath(p, buf, sizeof buf) != 0 || strcmp(buf, "bin") != 0 ||
        ZorSetInstanceLong(p, 0, (uint32_t)i) != 0 || ZorTerminate(p) != 0)
      InterlockedIncrement(failures);
  }
  return 0;
}

TEST(InstanceApi, ConcurrentCreationAndTermination) {
  LONG failures = 0;
  HANDLE threads[4];
  for (HANDLE &t : threads) {
    t = CreateThread(nullptr, 0, createTerminateLoop, &failures, 0, nullptr);
    ASSERT_NE(t, nullptr);
  }
  // The threads write to failures on this function's stack, so they are waited for before it is
  // read and goes out of scope.
  WaitForMultipleObjects(4, threads, TRUE, 60000);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(failures, 0);
}

TEST(InstanceApi, BadPointersAreRefused) {
  EXPECT_EQ(ZorInitiate(nullptr, nullptr), ZOR_ERR_INVALID_INSTANCE);
  EXPECT_EQ(ZorGetCurrentInstance(nullptr), ZOR_ERR_INVALID_INSTANCE);
  EXPECT_EQ(ZorTerminate(nullptr), ZOR_ERR_INVALID_INSTANCE);

  // A block that is no instance, and an instance already terminated.
  alignas(8) static char foreign[4096];
  // The block is large and filled with one pattern, so a check that reads fields from it stays
  // within valid memory and finds nothing like an instance.
  memset(foreign, 0x5A, sizeof foreign);
  zorInstance *bogus = reinterpret_cast<zorInstance *>(foreign);
  zorInstance *dead = nullptr;
  ASSERT_EQ(ZorInitiate(&dead, nullptr), 0);
  ASSERT_EQ(ZorTerminate(dead), 0);

  // Both start with known contents, so the checks after the loop can show that the refused calls
  // wrote nothing.
  char buf[8] = "x";
  uint32_t info = 7;
  // Runs the same calls for null, a foreign block and a terminated instance. Calls that return a
  // status give the error; those that return a value have no room for one and give 0 or null.
  for (zorInstance *p : {static_cast<zorInstance *>(nullptr), bogus, dead}) {
    EXPECT_EQ(ZorTerminate(p), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorSetInstanceFlags(p, 1), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorGetInstanceFlags(p), 0u);
    EXPECT_EQ(ZorSetClientInstanceData(p, 1), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorGetClientInstanceData(p), 0u);
    EXPECT_EQ(ZorReset(p), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorSetSourcePath(p, "a"), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorSetBinaryPath(p, "a"), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorGetSourcePath(p, buf, sizeof buf), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorGetBinaryPath(p, buf, sizeof buf), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorGetInstanceInfo(p, &info, 4), ZOR_ERR_INVALID_INSTANCE);
    EXPECT_EQ(ZorGetOwnerWnd(p), nullptr);
    EXPECT_EQ(ZorGetInstanceHeap(reinterpret_cast<zorObject *>(p)), nullptr);
  }
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(info, 7u);
}

TEST_F(Instance, OwnerWindowAndFlagsAreKept) {
  zorInstance *other = nullptr;
  // The handle is a made-up number: the test only needs it to come back unchanged.
  void *wnd = reinterpret_cast<void *>(0x00012340);
  ASSERT_EQ(ZorInitiate(&other, wnd), 0);
  EXPECT_EQ(ZorGetOwnerWnd(other), wnd);
  EXPECT_EQ(ZorGetOwnerWnd(inst), nullptr);

  EXPECT_EQ(ZorGetInstanceFlags(inst), 0u);
  // The value has bits set in both halves, so the read shows that the flags are kept in full,
  // without masking.
  EXPECT_EQ(ZorSetInstanceFlags(inst, 0xFFFF2A55u), 0);
  EXPECT_EQ(ZorGetInstanceFlags(inst), 0xFFFF2A55u);
  EXPECT_EQ(ZorGetInstanceFlags(other), 0u);  // instances are independent
  EXPECT_EQ(ZorTerminate(other), 0);
}

TEST_F(Instance, ClientDataIsPrivateLongMinusTwo) {
  EXPECT_EQ(ZorGetClientInstanceData(inst), 0u);
  ASSERT_EQ(ZorSetClientInstanceData(inst, 0xCAFEF00Du), 0);
  EXPECT_EQ(ZorGetClientInstanceData(inst), 0xCAFEF00Du);
  uint32_t v = 0;
  // Client data and private long -2 are the same storage, so a value set through one call is read
  // through the other.
  ASSERT_EQ(ZorGetInstanceLong(inst, -2, &v), 0);
  EXPECT_EQ(v, 0xCAFEF00Du);
}

TEST_F(Instance, HeapOfTheInstanceServesTheHost) {
  zorHeap *heap = ZorGetInstanceHeap(reinterpret_cast<zorObject *>(inst));
  ASSERT_NE(heap, nullptr);
  void *p = ZorAllocMem(heap, 100);
  ASSERT_NE(p, nullptr);
  zorHeap *owner = nullptr;
  ZorQueryHeap(p, &owner);
  EXPECT_EQ(owner, heap);
  ZorFreeMem(p);
  EXPECT_EQ(ZorGetInstanceHeap(nullptr), nullptr);
  // A pointer to something that is no engine object gives null, just as a null pointer does.
  int local = 0;
  EXPECT_EQ(ZorGetInstanceHeap(reinterpret_cast<zorObject *>(&local)), nullptr);
}

// Both paths behave alike.
struct PathApi {
  const char *name;
  int16_t(ZORAPI *set)(zorInstance *, const char *);
  int16_t(ZORAPI *get)(zorInstance *, char *, uint16_t);
};
// The table lets one test body run over both pairs of functions; name appears in the trace of a
// failure to tell which pair it was.
const PathApi kPaths[] = {{"source", ZorSetSourcePath, ZorGetSourcePath},
                          {"binary", ZorSetBinaryPath, ZorGetBinaryPath}};

TEST_F(Instance, PathsAreCopiedAndTruncated) {
  for (const PathApi &p : kPaths) {
    SCOPED_TRACE(p.name);
    char buf[64];
    // The '#' fill marks bytes that a call has not written, which the checks on truncation below
    // rely on.
    memset(buf, '#', sizeof buf);
    ASSERT_EQ(p.get(inst, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");  // no path set

    char path[] = "C:\\abcdefg";  // 10 characters
    ASSERT_EQ(p.set(inst, path), 0);
    path[0] = 'Z';  // the instance holds its own copy
    ASSERT_EQ(p.get(inst, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "C:\\abcdefg");

    memset(buf, '#', sizeof buf);
    // The size includes the NUL: 5 leaves room for the four characters "C:\a". Truncation still
    // returns 0, so a caller cannot tell it from the status.
    ASSERT_EQ(p.get(inst, buf, 5), 0);
    EXPECT_STREQ(buf, "C:\\a");
    EXPECT_EQ(buf[5], '#');

    memset(buf, '#', sizeof buf);
    // A size of 1 has room for the NUL alone.
    ASSERT_EQ(p.get(inst, buf, 1), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], '#');

    // Size 0 leaves the buffer alone (no room even for the NUL).
    memset(buf, '#', sizeof buf);
    ASSERT_EQ(p.get(inst, buf, 0), 0);
    EXPECT_EQ(buf[0], '#');

    // The exact fit: 10 characters and the NUL take 11 bytes, and nothing is cut.
    ASSERT_EQ(p.get(inst, buf, 11), 0);
    EXPECT_STREQ(buf, "C:\\abcdefg");

    // Setting null removes the path, and it reads back as empty, like one that was never set.
    ASSERT_EQ(p.set(inst, nullptr), 0);
    ASSERT_EQ(p.get(inst, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
  }
  // The two paths are separate.
  char buf[16];
  ZorSetSourcePath(inst, "src");
  ZorSetBinaryPath(inst, "bin");
  ZorGetSourcePath(inst, buf, sizeof buf);
  EXPECT_STREQ(buf, "src");
  ZorGetBinaryPath(inst, buf, sizeof buf);
  EXPECT_STREQ(buf, "bin");
}

TEST_F(Instance, LongPathsSurviveReplacement) {
  std::string longPath(5000, 'p');
  ASSERT_EQ(ZorSetSourcePath(inst, longPath.c_str()), 0);
  // Replacing a long path again and again exercises the release of the old copy and the making of
  // the new one.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ZorSetSourcePath(inst, longPath.c_str()), 0);
  std::string buf(6000, '#');
  ASSERT_EQ(ZorGetSourcePath(inst, &buf[0], 6000), 0);
  EXPECT_EQ(strlen(buf.c_str()), 5000u);
}

TEST_F(Instance, GetPathWithNullBufferIsRefused) {
  ZorSetSourcePath(inst, "abc");
  // A null buffer is only refused when there is something to write; with size 0 the call succeeds
  // and never needs it.
  EXPECT_EQ(ZorGetSourcePath(inst, nullptr, 10), ZOR_ERR_INVALID_INSTANCE);
  EXPECT_EQ(ZorGetSourcePath(inst, nullptr, 0), 0);
}

// A date hook that differs from the engine's default, which is all the next test needs to change
// the flag.
uint32_t ZORCALLBACK myDateTime(const char *) { return 42; }

TEST_F(Instance, InfoReportsHostFileSystemHooks) {
  unsigned char buf[8];
  memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(ZorGetInstanceInfo(inst, buf, 8), 0);
  // Puts the four bytes together in little-endian order and expects 0, as no host hooks are
  // installed yet.
  EXPECT_EQ(buf[0] | buf[1] << 8 | buf[2] << 16 | buf[3] << 24, 0);
  EXPECT_EQ(buf[4], 0xEE);  // at most the 4-byte record

  zorFileSystem fs;
  ASSERT_EQ(ZorGetFileSystem(inst, &fs, sizeof fs), 0);
  // Only one of the default hooks is replaced, and that is enough for the record to report host
  // hooks.
  fs.fileDateTime = myDateTime;
  ASSERT_EQ(ZorSetFileSystem(inst, &fs, sizeof fs), 0);

  memset(buf, 0xEE, sizeof buf);
  // The flag 1 is stored as the bytes 1, 0, 0, 0; a size of 2 copies the first two and leaves the
  // fill in the rest.
  ASSERT_EQ(ZorGetInstanceInfo(inst, buf, 2), 0);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 0xEE);  // size 2 writes 2 bytes

  memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(ZorGetInstanceInfo(inst, buf, 0), 0);
  EXPECT_EQ(buf[0], 0xEE);
  // A null buffer with a size above 0 gives the same status as a bad instance.
  EXPECT_EQ(ZorGetInstanceInfo(inst, nullptr, 4), ZOR_ERR_INVALID_INSTANCE);
}

TEST_F(Instance, ResetWithNoOpenFilesSucceeds) { EXPECT_EQ(ZorReset(inst), 0); }

}  // namespace
