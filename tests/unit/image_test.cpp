// The module image builder: the constant pool with reuse and its limit,
// procedure and variable records, and the written file as the readers'
// checks and the loader see it.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "codebuf.h"
#include "declhooks.h"
#include "image.h"
#include "instance.h"
#include "modformat.h"
#include "parser.h"
#include "symtab.h"
#include "zor_compile.h"
#include "zor_instance.h"
#include "compile_testing.h"

namespace {

// Builds module images from hand-fed constants, names and records, or from whole compiles, and
// checks the offsets, sizes and counts that come out. The Image tests work on the parser P of the
// base fixture, look into the builder through imageOf, and serialise it with build() so that
// checkModuleFile, readModuleHeader and readRecord can parse the bytes. A procedure needs its name
// added, the code buffer reset and a statement begun before storeProcedure. The ImageFiles tests
// go through ZorCompile with real files instead. Reported error numbers collect in gReports, which
// a test clears before it expects an exact list.
class Image : public CompileTest {
protected:
  // The image buffer is the caller's to release with ZorFreeMem, so its bytes are copied into the
  // vector first.
  std::vector<uint8_t> build() {
    uint32_t size = 0;
    uint8_t *b = buildImageBytes(*P, &size);
    EXPECT_NE(b, nullptr);
    std::vector<uint8_t> v(b, b + size);
    ZorFreeMem(b);
    return v;
  }
};

TEST_F(Image, PoolReusesEqualRunsAndTails) {
  const char abc[] = "abcdef";
  EXPECT_EQ(addPoolConstant(*P, abc, 6), 0);
  // The 6 bytes are padded to a multiple of 4: the pool grows to 8 and offsets 6 and 7 hold zeros.
  EXPECT_EQ(imageOf(*P)->poolUsed, 8u);
  EXPECT_EQ(addPoolConstant(*P, abc, 6), 0);
  EXPECT_EQ(addPoolConstant(*P, "def", 3), 3);  // the tail of an earlier item
  EXPECT_EQ(addPoolConstant(*P, "f\0\0", 3), 5);  // running into alignment zeros
  EXPECT_EQ(imageOf(*P)->poolUsed, 8u);
  // No earlier run matches, so the item starts at 8, and its 3 bytes round the pool up to 12.
  EXPECT_EQ(addPoolConstant(*P, "xyz", 3), 8);
  EXPECT_EQ(imageOf(*P)->poolUsed, 12u);
}

TEST_F(Image, PoolLimit) {
  // The filler bytes run from 1 to 200, so the items starting with 0xF1 and 0xF5 below cannot be
  // found inside it and must be appended.
  std::vector<uint8_t> big(20476);
  for (size_t i = 0; i < big.size(); ++i) big[i] = (uint8_t)(1 + i % 200);
  EXPECT_EQ(addPoolConstant(*P, big.data(), (uint32_t)big.size()), 0);
  EXPECT_EQ(addPoolConstant(*P, "\xF1\xF2\xF3\xF4", 4), 20476);
  // Winding the count back drops the last item. The 5-byte run would then start at 20476, where 4
  // bytes were just accepted, and one byte more is refused.
  imageOf(*P)->poolUsed = 20476;
  EXPECT_THROW(addPoolConstant(*P, "\xF5\xF6\xF7\xF8\xF9", 5), zorCompileAbort);
  EXPECT_EQ(gReports, std::vector<int>{-2153});
}

TEST_F(Image, ProcedureNamesAndLimit) {
  EXPECT_EQ(addProcName(*P, "Main"), 0);
  EXPECT_EQ(addProcName(*P, "Other"), 1);
  EXPECT_EQ(addProcName(*P, "MAIN"), -1);  // a duplicate is refused
  EXPECT_EQ(gReports.size(), 1u);
  gReports.clear();
  char name[16];
  // The refused duplicate used up no number, so the next name gets 2. The loop ends with numbers 0
  // to 511 taken, and the 513th name overflows.
  for (int i = 2; i < 512; ++i) {
    sprintf(name, "p%d", i);
    ASSERT_EQ(addProcName(*P, name), i);
  }
  EXPECT_THROW(addProcName(*P, "oneTooMany"), zorCompileAbort);
  EXPECT_EQ(gReports, std::vector<int>{-2154});
}

TEST_F(Image, EmptyModuleLayout) {
  std::vector<uint8_t> f = build();
  ASSERT_EQ(checkModuleFile(f.data(), f.size()), 0);
  zorModuleHeader h;
  ASSERT_EQ(readModuleHeader(f.data(), f.size(), h), 0);
  EXPECT_EQ(h.loadDataSize, 8);
  EXPECT_EQ(h.debugSize, 4);
  EXPECT_EQ(h.sharedSize, 12);
  EXPECT_EQ(h.scriptBase, 68 + 8);
  // A table without entries is given as offset 0 instead of pointing at an empty area.
  EXPECT_EQ(h.procTable, 0);
  EXPECT_EQ(h.constOffset, 0);
}

TEST_F(Image, OneProcedureAndVariables) {
  ASSERT_EQ(addProcName(*P, "Main"), 0);
  // The test emits no opcode of its own, so the code size of 4 checked below comes from these
  // set-up calls and storeProcedure.
  resetCodeBuffer(*P);
  beginStatement(*P, 0);
  zorProcImage proc{};
  proc.number = 0;
  proc.resultType = 5;
  proc.firstLine = 3;
  proc.endLine = 5;
  storeProcedure(*P, proc, "Main");
  std::vector<uint8_t> f = build();
  ASSERT_EQ(checkModuleFile(f.data(), f.size()), 0);
  zorModuleHeader h;
  ASSERT_EQ(readModuleHeader(f.data(), f.size(), h), 0);
  // The 12-byte header, 4 bytes of offset area, a 12-byte information record.
  EXPECT_EQ(h.sharedSize, 28);
  zorProcEntry e;
  // The first entry starts 4 bytes into the procedure table.
  readRecord(f.data() + h.procTable + 4, e);
  EXPECT_EQ(e.codeSize, 4);
  EXPECT_EQ(e.codePos, h.scriptBase);
  EXPECT_EQ(e.firstLine, 3);
  EXPECT_EQ(e.endLine, 5);

  // A STATIC local also appears as a "_" entry of the module table; a
  // global string constant is recorded as a fixed string of its length.
  recordVariable(*P, "x", 0x80, 0x04, 2, 0, 0);
  recordVariable(*P, "s", 0x80, 0x00, 2, 2, 0);
  recordVariable(*P, "K", 4, 0x20, 5, 0, ZOR_IMAGE_SCOPE_GLOBAL, 0x1234);
  zorImageBuilder *b = imageOf(*P);
  // Both x and s count as locals of procedure 0, while just one of them adds an entry to the
  // module table.
  EXPECT_EQ(b->procs[0].localCount, 2);
  EXPECT_EQ(b->procs[0].localWord, 0x04);
  EXPECT_EQ(b->moduleVarCount, 1);
  EXPECT_EQ(b->moduleValueBytes, 4);
  // K goes in with datatype 4 and length 5. It is stored as type 6 with the length in the high
  // word, 0x50006.
  EXPECT_EQ(b->globals[0].datatype, (5u << 16) | 6);
  EXPECT_EQ(b->globals[0].signature, 0x1234u);
}

TEST_F(Image, ProcedureOverLimitAtItsEnd) {
  ASSERT_EQ(addProcName(*P, "Big"), 0);
  resetCodeBuffer(*P);
  beginStatement(*P, 0);
  // Even a procedure without statements took 4 bytes in the test above, so reserving the full
  // limit pushes the total over it.
  reserveCode(*P, ZOR_PROC_CODE_LIMIT);
  zorProcImage proc{};
  proc.number = 0;
  proc.resultType = 5;
  storeProcedure(*P, proc, "Big");
  EXPECT_EQ(gReports, std::vector<int>{-2305});
  // The name keeps its entry, but a procedure refused for its size is not marked as stored.
  EXPECT_EQ(imageOf(*P)->procs[0].stored, 0);
}

// Whole compiles through the compile entry: the written file passes every
// reader check.
class ImageFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 3), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id in the directory name keeps test processes that run at the same time out of
    // each other's files.
    dir = std::string(tmp) + "zorimg" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    DeleteFileA((dir + "in.zbs").c_str());
    DeleteFileA((dir + "out.zbx").c_str());
    // A directory can be removed only when it is empty, so both files are deleted first.
    RemoveDirectoryA(dir.c_str());
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  std::vector<uint8_t> compile(const char *source, int *result) {
    std::string in = dir + "in.zbs", out = dir + "out.zbx";
    FILE *f = fopen(in.c_str(), "wb");
    fwrite(source, 1, strlen(source), f);
    fclose(f);
    // An output left by an earlier compile is removed, so a file found afterwards was written by
    // this one.
    DeleteFileA(out.c_str());
    gReports.clear();
    *result = ZorCompile(inst, in.c_str(), out.c_str(), recordError, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bytes;
    // A missing output file gives an empty vector, which is how a compile that wrote nothing shows
    // itself to the caller.
    f = fopen(out.c_str(), "rb");
    if (f) {
      int c;
      while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
      fclose(f);
    }
    return bytes;
  }
  zorInstance *inst = nullptr;
  std::string dir;
};

TEST_F(ImageFiles, EmptyModule) {
  int r = -1;
  std::vector<uint8_t> f = compile("", &r);
  ASSERT_EQ(r, 0);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(checkModuleFile(f.data(), f.size()), 0);
  zorModuleHeader h;
  ASSERT_EQ(readModuleHeader(f.data(), f.size(), h), 0);
  EXPECT_EQ(h.format, 3);
  EXPECT_EQ(h.loadDataSize, 8);
  EXPECT_EQ(h.debugSize, 4);
  // Every module holds its hidden "_" lock variable at offset 0.
  EXPECT_EQ(h.sharedSize, 12 + 12 + 4);
  EXPECT_EQ(h.dataSize, 4);
}

TEST_F(ImageFiles, ConstantsPlacedWhenKept) {
  int r = -1;
  std::vector<uint8_t> f = compile("Global Const G = 7\r\n", &r);
  ASSERT_EQ(r, 0);
  ASSERT_EQ(checkModuleFile(f.data(), f.size()), 0);
  zorModuleHeader h;
  ASSERT_EQ(readModuleHeader(f.data(), f.size(), h), 0);
  EXPECT_EQ(h.constSize, 4);
  zorLoadDataHeader ld;
  readRecord(f.data() + h.loadDataOffset, ld);
  ASSERT_NE(ld.globalTable, 0);
  zorGlobalEntry g;
  // globalTable counts from the start of the load data, not of the file, and the first entry
  // follows 4 bytes into the table.
  readRecord(f.data() + h.loadDataOffset + ld.globalTable + 4, g);
  EXPECT_EQ(g.flags & 0x20, 0x20);
  EXPECT_EQ(g.slot, 0);
}

TEST_F(ImageFiles, ErrorsWriteNothing) {
  int r = -1;
  std::vector<uint8_t> f = compile("Const = 1\r\n", &r);
  EXPECT_GT(r, 0);
  EXPECT_TRUE(f.empty());
}

}  // namespace
