// Modules through the DLL, as a host uses them: loading a compiled file,
// finding modules and procedures, the enumerators, unloading, running MAIN
// on an engine thread, the DLL hooks and the calling-convention map.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "zor.h"
#include "zor_thread.h"

namespace {

using Bytes = std::vector<uint8_t>;
void set16(Bytes &b, size_t at, uint16_t v) { b[at] = (uint8_t)v; b[at + 1] = (uint8_t)(v >> 8); }
void set32(Bytes &b, size_t at, uint32_t v) { set16(b, at, (uint16_t)v); set16(b, at + 2, (uint16_t)(v >> 16)); }

// The smallest compiled module: one procedure "Main" (a statement and HALT),
// no parameters, nothing else; 153 bytes laid out as the compiler writes them.
Bytes minimalModule() {
  Bytes f(153, 0);
  f[0] = 3;
  set32(f, 8, 121);     // shared-data block
  set32(f, 12, 149);    // debug block
  set16(f, 24, 0xFEED);
  set16(f, 26, 0x0413);
  set16(f, 28, 116);    // script base
  set16(f, 38, 68);     // procedure table
  set16(f, 40, 100);    // procedure names
  set16(f, 52, 8);      // load-data block: its header alone
  set16(f, 54, 108);
  set16(f, 56, 28);     // shared-data size
  set16(f, 58, 4);      // debug size
  set16(f, 68, 1);      // one procedure
  set32(f, 72, 116);    // its code position
  set32(f, 76, 0x40404040);
  set16(f, 90, 1);      // first line
  set16(f, 92, 3);      // end line
  set16(f, 94, 5);      // code size
  memcpy(&f[100], "Main\0", 6);
  const uint8_t code[] = {6, 0, 0, 0, 0};  // STATEMENT_B 0; HALT
  memcpy(&f[116], code, sizeof code);
  set16(f, 121 + 8, 12);       // procedure-information area
  set32(f, 121 + 12, 16);      // record of procedure 0
  set16(f, 121 + 16, 1);       // no parameters
  set32(f, 121 + 20, 5);       // result: none
  return f;
}

class ModuleApi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + "zormodapi" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(ZorTerminate(inst), 0);
    for (auto &p : files) DeleteFileA(p.c_str());
    RemoveDirectoryA(dir.c_str());
  }
  std::string write(const std::string &name, const Bytes &b) {
    std::string path = dir + name + ".qvs";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
      ADD_FAILURE() << "cannot write " << path;
      return path;
    }
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    files.push_back(path);
    return path;
  }
  zorInstance *inst = nullptr;
  std::string dir;
  std::vector<std::string> files;
};

TEST_F(ModuleApi, LoadFindEnumerateUnload) {
  std::string path = write("Hello", minimalModule());
  zorModuleHandle h = 0, found = 0;
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &h), 0);
  EXPECT_EQ(ZorFindModule(inst, "hello", &found), 0);
  EXPECT_EQ(found, h);
  char name[41];
  EXPECT_EQ(ZorGetModuleName(inst, h, name), 0);
  EXPECT_STREQ(name, "Hello");
  uint16_t index = 9;
  EXPECT_EQ(ZorFindProc(inst, h, "MAIN", &index), 0);
  EXPECT_EQ(index, 0);
  zorDataType types[1];
  EXPECT_EQ(ZorGetProcPrototype(inst, h, 0, types, 1), 0);
  EXPECT_EQ(types[0], 5u);

  zorProcEnum *pe = nullptr;
  ASSERT_EQ(ZorBeginEnumProc(inst, h, &pe), 0);
  zorProcInfo pi;
  EXPECT_EQ(ZorGetNextProc(pe, &pi, 52), ZOR_ERR_MODULE_PROCINFO_SIZE);
  EXPECT_EQ(ZorGetNextProc(pe, &pi, sizeof pi), 0);
  EXPECT_STREQ(pi.name, "Main");
  EXPECT_EQ(pi.endLine, 3);
  EXPECT_EQ(ZorGetNextProc(pe, &pi, sizeof pi), ZOR_ERR_MODULE_ENUM_END);
  EXPECT_EQ(ZorEndEnumProc(pe), 0);

  zorModuleEnum *me = nullptr;
  ASSERT_EQ(ZorBeginEnumModule(inst, &me), 0);
  zorModuleInfo mi;
  EXPECT_EQ(ZorGetNextModule(me, &mi, 48), ZOR_ERR_MODULE_INFO_SIZE);
  EXPECT_EQ(ZorGetNextModule(me, &mi, sizeof mi), 0);
  EXPECT_EQ(mi.handle, h);
  EXPECT_EQ(ZorGetNextModule(me, &mi, sizeof mi), ZOR_ERR_MODULE_ENUM_END);
  EXPECT_EQ(ZorEndEnumModule(me), 0);

  EXPECT_EQ(ZorUnload(inst, h), 0);
  EXPECT_EQ(ZorUnload(inst, h), ZOR_ERR_MODULE_HANDLE);
  EXPECT_EQ(ZorFindModule(inst, "hello", &found), ZOR_ERR_MODULE_HANDLE);
}

TEST_F(ModuleApi, RefusesForeignFiles) {
  Bytes notModule(200, 'x');
  zorModuleHandle h;
  EXPECT_EQ(ZorLoad(inst, write("Text", notModule).c_str(), &h), ZOR_ERR_MODULE_FORMAT);
  Bytes cut = minimalModule();
  cut.resize(60);
  EXPECT_EQ(ZorLoad(inst, write("Cut", cut).c_str(), &h), ZOR_ERR_MODULE_FILE);
  EXPECT_EQ(ZorLoad(nullptr, "x", &h), ZOR_ERR_INVALID_INSTANCE);
  EXPECT_EQ(ZorUnload(inst, (zorModuleHandle)-1), ZOR_ERR_MODULE_HANDLE);
}

// MAIN ends in HALT, which leaves the run unfinished (-1004) until the thread
// is halted or killed; the module a run loaded goes when the thread's run is
// over, while one the host loaded stays.
constexpr zorStatus kHalted = -1004;  // the run ended in HALT

TEST_F(ModuleApi, RunLoadsMainAndReleasesTheRunsModule) {
  std::string path = write("Runner", minimalModule());
  EXPECT_EQ(ZorRun(nullptr, path.c_str(), ""), ZOR_ERR_MODULE_THREAD);
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  EXPECT_EQ(ZorRun(t, (dir + "absent").c_str(), ""), 53);
  zorStatus st = ZorRun(t, path.c_str(), "args");
  EXPECT_EQ(st, kHalted);
  zorModuleHandle h;
  EXPECT_EQ(ZorFindModule(inst, "Runner", &h), 0);  // kept while the run is unfinished
  EXPECT_EQ(ZorRun(t, path.c_str(), ""), ZOR_ERR_MODULE_THREAD_BUSY);
  EXPECT_EQ(ZorKillThread(t), 0);
  EXPECT_EQ(ZorFindModule(inst, "Runner", &h), ZOR_ERR_MODULE_HANDLE);

  zorModuleHandle own;
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &own), 0);
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  EXPECT_EQ(ZorRun(t, path.c_str(), ""), kHalted);
  EXPECT_EQ(ZorKillThread(t), 0);
  EXPECT_EQ(ZorFindModule(inst, "Runner", &h), 0);
  EXPECT_EQ(h, own);
  int object;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  EXPECT_EQ(ZorRunObject(t, path.c_str(), "", &object), ZOR_ERR_MODULE_REFUSES_OBJECT);
  EXPECT_EQ(ZorKillThread(t), 0);
}

void *ZORCALLBACK noLibraries(zorContext *, const char *) { return nullptr; }

TEST_F(ModuleApi, DllHooksAndConventions) {
  zorDllLoadFunc load = nullptr, load2 = nullptr;
  zorGetProcFunc getProc = nullptr;
  zorDllFreeFunc freeFn = nullptr;
  ASSERT_EQ(ZorGetDLLFuncs(inst, &load, &getProc, &freeFn), 0);
  EXPECT_NE(load, nullptr);
  EXPECT_NE(getProc, nullptr);
  EXPECT_NE(freeFn, nullptr);
  EXPECT_EQ(ZorGetDLLFuncs(inst, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(ZorSetDLLFuncs(inst, noLibraries, getProc, freeFn), 0);
  ASSERT_EQ(ZorGetDLLFuncs(inst, &load2, nullptr, nullptr), 0);
  EXPECT_EQ(load2, noLibraries);
  // The default hook answers "kernel" with the process's own KERNEL32.
  EXPECT_EQ(load(nullptr, "Kernel"), (void *)GetModuleHandleA("KERNEL32"));

  zorCallConvPair internal[] = {{1, 16}, {13, 16}};
  zorCallConvPair target[] = {{2, 3}};
  int32_t index = -1;
  EXPECT_EQ(ZorCallingConventionMap(inst, 2, internal, &index), ZOR_ERR_CONVENTION_INTERNAL);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ZorCallingConventionMap(inst, 1, target, &index), ZOR_ERR_CONVENTION_TARGET);
  EXPECT_EQ(index, 0);
  zorCallConvPair fine[] = {{2, 17}, {12, 12}};
  EXPECT_EQ(ZorCallingConventionMap(inst, 2, fine, &index), 0);
  EXPECT_EQ(ZorSetDLLFuncs(nullptr, nullptr, nullptr, nullptr), ZOR_ERR_INVALID_INSTANCE);
}

}  // namespace
