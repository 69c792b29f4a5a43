// The module table and loader: loading checked module files, queries and
// enumerators, demand-loaded code, referenced modules and the sweep, DLL
// binding through the instance's hooks, the calling-convention map, and the
// module side of running MAIN.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>
#include "dllhooks.h"
#include "errors.h"
#include "globals.h"
#include "instance.h"
#include "loader.h"
#include "modformat.h"
#include "modtable.h"
#include "opcodes.h"
#include "zor_instance.h"
#include "zor_module.h"
#include "zor_callback.h"
#include "zor_error.h"
#include "zor_thread.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a module file laid out in file order with the format's record writers -------------

template <class R> Bytes encode(const R &r) {
  // The buffer has the record's file size, R::SIZE, not sizeof, and starts as zeros so that bytes
  // the writer leaves alone have a fixed value.
  Bytes b(R::SIZE, 0);
  writeRecord(b.data(), r);
  return b;
}
// The list is written in two passes: the call with a null buffer returns the byte count, and the
// second call fills a buffer of that size. The pointers in p borrow from names, which must stay
// unchanged until then.
Bytes nameList(const std::vector<std::string> &names) {
  std::vector<const char *> p;
  for (auto &n : names) p.push_back(n.c_str());
  Bytes b(zorWriteNameList(nullptr, p.data(), (unsigned)p.size()));
  zorWriteNameList(b.data(), p.data(), (unsigned)p.size());
  return b;
}
void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }
// Low byte first: 0x1234 is appended as 34 12. put32 builds on this, so its low word comes first
// too.
void put16(Bytes &out, uint16_t v) { out.push_back((uint8_t)v); out.push_back((uint8_t)(v >> 8)); }
void put32(Bytes &out, uint32_t v) { put16(out, (uint16_t)v); put16(out, (uint16_t)(v >> 16)); }
void pad4(Bytes &out) { out.resize(zorPad4(out.size()), 0); }
// A table head is the entry count followed by a second word, which is zero except for the module
// variable table.
void putHead(Bytes &out, uint16_t count, uint16_t word = 0) { put(out, encode(zorTableHead{count, word})); }

struct Var { std::string name; zorVarEntry e; };
// The defaults give a procedure without parameters. params and paramNames are encoded separately,
// so a test that sets one should set the other to the same length.
struct Proc {
  std::string name;
  Bytes code;
  uint16_t firstLine = 1, endLine = 2;
  uint32_t result = 5;
  std::vector<uint32_t> params;
  std::vector<std::string> paramNames;
};
// What build turns into a file. An empty list leaves its table out and its header field at the
// default, so a test fills in just the parts it needs.
struct Module {
  std::vector<Proc> procs;
  std::vector<std::string> extScripts;
  std::vector<zorCallDef> calls;
  std::vector<zorDllEntry> dllEntries;
  std::vector<std::string> dllLibs, dllEntryNames, dllProcNames;
  std::vector<std::pair<std::string, zorGlobalEntry>> globals;
  std::vector<Var> moduleVars;
  std::vector<Bytes> layouts;
  uint16_t dataSize = 0, descriptorCount = 0;
};

// Five bytes: a two-byte opcode, low byte first, its one-byte operand 0, then the two-byte HALT.
// The tests that run MAIN rely on it ending in HALT.
Bytes mainCode() { return Bytes{ZOR_OP_STATEMENT_B & 0xFF, ZOR_OP_STATEMENT_B >> 8, 0, ZOR_OP_HALT & 0xFF, ZOR_OP_HALT >> 8}; }

// Appends the parts in file order and notes each one's offset in h when it is reached: procedure
// table, names, call and DLL tables, load data, code, shared data, debug data. Most offsets are
// cast to 16 bits, so everything up to the start of the code must stay below 64 KB; nothing here
// checks that.
Bytes build(const Module &m) {
  zorModuleHeader h;
  // Room for the module header, which can be written only at the very end, when all offsets are
  // known.
  Bytes f(68, 0);
  h.dataSize = m.dataSize;
  h.descriptorCount = m.descriptorCount;
  size_t procTable = 0;
  if (!m.procs.empty()) {
    h.procTable = (uint16_t)(procTable = f.size());
    putHead(f, (uint16_t)m.procs.size());
    // The entries are zeros for now. Each needs the position of its code, which is not known until
    // the code is appended further down.
    f.resize(f.size() + m.procs.size() * zorProcEntry::SIZE);
  }
  // With no names the field is left as it was and nothing is written, so an absent list takes no
  // space.
  auto list = [&](const std::vector<std::string> &names, uint16_t &field) {
    if (names.empty()) return;
    field = (uint16_t)f.size();
    put(f, nameList(names));
  };
  std::vector<std::string> procNames;
  for (auto &p : m.procs) procNames.push_back(p.name);
  list(procNames, h.procNames);
  list(m.extScripts, h.extScripts);
  if (!m.calls.empty()) {
    h.callTable = (uint16_t)f.size();
    putHead(f, (uint16_t)m.calls.size());
    for (auto &c : m.calls) put(f, encode(c));
  }
  if (!m.dllEntries.empty()) {
    h.dllEntryTable = (uint16_t)f.size();
    putHead(f, (uint16_t)m.dllEntries.size());
    for (auto &d : m.dllEntries) put(f, encode(d));
  }
  {
    // Load data is built in its own buffer because its offsets count from its own start. The first
    // 8 bytes are kept for its header, so the first list present lies at offset 8.
    Bytes ld(8, 0);
    zorLoadDataHeader lh;
    if (!m.dllLibs.empty()) { lh.dllLibraries = (uint16_t)ld.size(); put(ld, nameList(m.dllLibs)); }
    if (!m.dllEntryNames.empty()) { lh.dllEntryNames = (uint16_t)ld.size(); put(ld, nameList(m.dllEntryNames)); }
    if (!m.globals.empty()) {
      lh.globalTable = (uint16_t)ld.size();
      putHead(ld, (uint16_t)m.globals.size());
      std::vector<std::string> gn;
      // Names are collected in the same pass as the entries, so the nth name belongs to the nth
      // global.
      for (auto &g : m.globals) { put(ld, encode(g.second)); gn.push_back(g.first); }
      lh.globalNames = (uint16_t)ld.size();
      put(ld, nameList(gn));
    }
    writeRecord(ld.data(), lh);
    h.loadDataOffset = (uint16_t)f.size();
    h.loadDataSize = (uint16_t)ld.size();
    put(f, ld);
  }
  // Everything before this offset is the resident part; procedure code starts here.
  h.scriptBase = (uint16_t)f.size();
  for (size_t i = 0; i < m.procs.size(); ++i) {
    const Proc &p = m.procs[i];
    zorProcEntry e;
    // A position from the start of the file, not from scriptBase, and 32 bits wide since code may
    // lie beyond 64 KB.
    e.codePos = (uint32_t)f.size();
    e.signature = 0x40404040;
    e.firstLine = p.firstLine;
    e.endLine = p.endLine;
    e.codeSize = (uint16_t)p.code.size();
    // Fills the slot reserved earlier: 4 skips the table head, so entry 0 lies at procTable + 4
    // and entry 1 one record further. f.data() is fetched anew each time because appending code
    // may move the buffer.
    writeRecord(f.data() + procTable + 4 + i * zorProcEntry::SIZE, e);
    put(f, p.code);
  }
  {
    // Like load data, shared data has offsets relative to its own start, with 12 bytes reserved
    // for the header written last.
    Bytes sd(12, 0);
    zorSharedDataHeader sh;
    if (!m.moduleVars.empty()) {
      sh.moduleVars = (uint16_t)sd.size();
      uint16_t w = 0;
      std::vector<std::string> names;
      // The head's second word is the OR of the flags of all variables, so it must be complete
      // before the head is written ahead of the entries.
      for (auto &v : m.moduleVars) { w |= v.e.flags; names.push_back(v.name); }
      putHead(sd, (uint16_t)m.moduleVars.size(), w);
      for (auto &v : m.moduleVars) put(sd, encode(v.e));
      sh.moduleVarNames = (uint16_t)sd.size();
      put(sd, nameList(names));
    }
    if (!m.layouts.empty()) {
      sh.layouts = (uint16_t)sd.size();
      size_t at = sd.size();
      // The offset table is reserved before any layout is appended. Its position is kept as an
      // index, since a pointer into sd would not survive the growth.
      sd.resize(at + zorLayoutTableSize(m.layouts.size()), 0);
      zorWriteU16(sd.data() + at, (uint16_t)m.layouts.size());
      for (size_t i = 0; i < m.layouts.size(); ++i) {
        // The offset is taken before the layout is appended, so it points at the layout's first
        // byte. Offsets start 4 bytes into the table, after the count.
        zorWriteU32(sd.data() + at + 4 + 4 * i, (uint32_t)sd.size());
        put(sd, m.layouts[i]);
        pad4(sd);
      }
    }
    if (!m.procs.empty()) {
      sh.procInfo = (uint16_t)sd.size();
      size_t at = sd.size();
      // Same scheme as the layouts, but with no count in front: the offset of procedure i lies
      // directly at 4 * i.
      sd.resize(at + zorProcInfoAreaSize(m.procs.size()), 0);
      for (size_t i = 0; i < m.procs.size(); ++i) {
        const Proc &p = m.procs[i];
        zorWriteU32(sd.data() + at + 4 * i, (uint32_t)sd.size());
        // The result type counts as one of the types, hence the + 1: Twice has two parameters and
        // is written with a count of 3.
        put(sd, encode(zorProcInfoHead{(uint16_t)(p.params.size() + 1), p.result}));
        for (uint32_t t : p.params) put32(sd, t);
        put(sd, nameList(p.paramNames));
      }
    }
    writeRecord(sd.data(), sh);
    h.sharedPos = (uint32_t)f.size();
    h.sharedSize = (uint16_t)sd.size();
    put(f, sd);
  }
  {
    Bytes db(4, 0);
    zorDebugHeader dh;
    // The debug header takes 4 bytes, so the list that follows it directly starts at offset 4.
    if (!m.dllProcNames.empty()) { dh.dllProcNames = 4; put(db, nameList(m.dllProcNames)); }
    writeRecord(db.data(), dh);
    h.debugPos = (uint32_t)f.size();
    h.debugSize = (uint16_t)db.size();
    put(f, db);
  }
  // Overwrites the 68 reserved bytes now that every offset and size in h is final.
  writeRecord(f.data(), h);
  return f;
}

Module plainModule() {
  Module m;
  Proc main;
  main.name = "Main";
  main.code = mainCode();
  Proc twice;
  twice.name = "Twice";
  twice.firstLine = 10;
  twice.endLine = 14;
  twice.result = 0x81;
  twice.params = {0x81, 0x80};
  twice.paramNames = {"a", "b"};
  twice.code = Bytes{ZOR_OP_STATEMENT_W & 0xFF, ZOR_OP_STATEMENT_W >> 8, 1, 0,
                     ZOR_OP_HALT & 0xFF, ZOR_OP_HALT >> 8};
  m.procs = {main, twice};
  return m;
}

// ---- fixture: an instance and a directory of module files ------------------------------

class Loader : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps test programs running at the same time apart, and the counter does so
    // for the tests within one process.
    dir = std::string(tmp) + "zorload" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(counter++) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    // The instance goes first: it reads code from the module files on demand, and Windows may
    // refuse to delete a file that is still open.
    EXPECT_EQ(ZorTerminate(inst), 0);
    for (auto &p : files) DeleteFileA(p.c_str());
    RemoveDirectoryA(dir.c_str());
  }
  // Writing a name again replaces the file, which the damage test uses with "flip". The path is
  // then listed more than once, which does no harm because TearDown ignores failed deletions.
  // After a failed open the path is still returned, and the test is marked as failed.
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
  // Tests use the result without a null check, so the handle passed must be that of a loaded
  // module.
  zorModule *mod(zorModuleHandle h) { return zorModuleFromHandle(inst, h); }
  zorInstance *inst = nullptr;
  std::string dir;
  std::vector<std::string> files;
  static int counter;
};
int Loader::counter = 0;

TEST_F(Loader, LoadsAndAnswersQueries) {
  std::string path = write("Alpha", build(plainModule()));
  zorModuleHandle h = 0, again = 0, found = 0;
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &h), 0);
  // A handle holds the slot in its upper 16 bits and a serial number in the lower 16, so the first
  // module loaded gets slot 0 and serial 1.
  EXPECT_EQ(zorModuleSlotOf(h), 0);
  EXPECT_EQ(h & 0xFFFF, 1u);
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &again), 0);  // found by its name
  EXPECT_EQ(again, h);
  EXPECT_EQ(ZorFindModule(inst, "ALPHA", &found), 0);
  EXPECT_EQ(found, h);
  EXPECT_EQ(ZorFindModule(inst, "beta", &found), ZOR_ERR_BAD_MODULE);

  char name[41];
  EXPECT_EQ(ZorGetModuleName(inst, h, name), 0);
  EXPECT_STREQ(name, "Alpha");
  // h + 1 names the same slot with another serial, which is how an outdated handle looks. Finding
  // a module in the slot is therefore not enough; the serial must agree as well.
  EXPECT_EQ(ZorGetModuleName(inst, h + 1, name), ZOR_ERR_BAD_MODULE);
  EXPECT_EQ(ZorGetModuleName(inst, (zorModuleHandle)-1, name), ZOR_ERR_BAD_MODULE);

  uint16_t index = 99, line = 0;
  EXPECT_EQ(ZorFindProc(inst, h, "twice", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ZorFindProc(inst, h, "thrice", &index), ZOR_ERR_PROC_NOT_FOUND);
  EXPECT_EQ(ZorFindProc(inst, h + 1, "twice", &index), ZOR_ERR_BAD_MODULE);
  EXPECT_EQ(ZorGetProcName(inst, h, 0, name), 0);
  EXPECT_STREQ(name, "Main");
  // The module has procedures 0 and 1, so 2 is the first index out of range.
  EXPECT_EQ(ZorGetProcName(inst, h, 2, name), ZOR_ERR_PROC_NOT_FOUND);
  EXPECT_EQ(ZorGetProcLine(inst, h, 1, &line), 0);
  EXPECT_EQ(line, 10);

  zorDataType types[4] = {};
  // The buffer must hold the result type as well as the parameters, but the return value counts
  // just the parameters: three elements are filled and 2 is returned. Room for two elements is
  // refused below.
  EXPECT_EQ(ZorGetProcPrototype(inst, h, 1, types, 3), 2);
  EXPECT_EQ(types[0], 0x81u);
  EXPECT_EQ(types[1], 0x81u);
  EXPECT_EQ(types[2], 0x80u);
  EXPECT_EQ(ZorGetProcPrototype(inst, h, 1, types, 2), ZOR_ERR_BAD_COUNT);
  EXPECT_EQ(ZorGetProcPrototype(inst, h, 1, types, -1), ZOR_ERR_BAD_COUNT);
  // The prototype query reports a bad handle with a different status from the name queries above.
  EXPECT_EQ(ZorGetProcPrototype(inst, h + 1, 1, types, 3), ZOR_ERR_MODULE_NOT_LOADED);

  char names[16];
  // Five bytes are needed: two names with their NULs, and one more NUL that ends the list. A
  // buffer of 4 is refused as too small, not filled with a cut-off list.
  EXPECT_EQ(ZorGetParameterNames(inst, h, 1, names, 5), 0);  // "a\0b\0\0"
  EXPECT_EQ(memcmp(names, "a\0b\0", 5), 0);
  EXPECT_EQ(ZorGetParameterNames(inst, h, 1, names, 4), ZOR_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(ZorGetParameterNames(inst, h, 0, names, 1), 0);  // no parameters: one NUL
  EXPECT_EQ(ZorGetParameterNames(inst, h, 7, names, 16), ZOR_ERR_PROC_NOT_FOUND);
}

TEST_F(Loader, EnumeratorsCheckRecordSizes) {
  zorModuleHandle a, b;
  ASSERT_EQ(ZorLoad(inst, write("One", build(plainModule())).c_str(), &a), 0);
  ASSERT_EQ(ZorLoad(inst, write("Two", build(plainModule())).c_str(), &b), 0);

  zorProcEnum *pe = nullptr;
  EXPECT_EQ(ZorBeginEnumProc(inst, a + 1, &pe), ZOR_ERR_MODULE_NOT_LOADED);
  ASSERT_EQ(ZorBeginEnumProc(inst, a, &pe), 0);
  zorProcInfo pi;
  // The caller passes the record size it was built with, and 52 is refused. The refusal does not
  // advance the enumerator, as the next call still yields Main.
  EXPECT_EQ(ZorGetNextProc(pe, &pi, 52), ZOR_ERR_PROCINFO_SIZE);
  ASSERT_EQ(ZorGetNextProc(pe, &pi, 53), 0);
  EXPECT_EQ(pi.module, a);
  EXPECT_EQ(pi.index, 0);
  EXPECT_STREQ(pi.name, "Main");
  ASSERT_EQ(ZorGetNextProc(pe, &pi, 53), 0);
  EXPECT_STREQ(pi.name, "Twice");
  EXPECT_EQ(pi.firstLine, 10);
  EXPECT_EQ(pi.endLine, 14);
  EXPECT_EQ(ZorGetNextProc(pe, &pi, 53), ZOR_ERR_ENUM_END);
  EXPECT_EQ(ZorEndEnumProc(pe), 0);

  zorModuleEnum *me = nullptr;
  ASSERT_EQ(ZorBeginEnumModule(inst, &me), 0);
  zorModuleInfo mi;
  // The same check for module records, whose size is 47. Here too the refused call skips nothing,
  // and modules then come in slot order.
  EXPECT_EQ(ZorGetNextModule(me, &mi, 46), ZOR_ERR_MODULEINFO_SIZE);
  ASSERT_EQ(ZorGetNextModule(me, &mi, 47), 0);
  EXPECT_EQ(mi.handle, a);
  EXPECT_STREQ(mi.name, "One");
  EXPECT_EQ(mi.dataPending, 0);
  ASSERT_EQ(ZorGetNextModule(me, &mi, 47), 0);
  EXPECT_EQ(mi.handle, b);
  EXPECT_EQ(ZorGetNextModule(me, &mi, 47), ZOR_ERR_ENUM_END);
  EXPECT_EQ(ZorEndEnumModule(me), 0);
}

TEST_F(Loader, RefusesBadNamesAndFullTable) {
  zorModuleHandle h;
  // 41 characters is one more than a module name may have. The next load, with exactly 40,
  // succeeds and stays in slot 0.
  std::string longName(41, 'n');
  EXPECT_EQ(ZorLoad(inst, write(longName, build(plainModule())).c_str(), &h), ZOR_ERR_BAD_FILE_NAME);
  EXPECT_EQ(ZorLoad(inst, write(std::string(40, 'n'), build(plainModule())).c_str(), &h), 0);
  EXPECT_EQ(ZorLoad(inst, (dir + "missing").c_str(), &h), ZOR_ERR_FILE_NOT_FOUND);
  uint16_t n = 0;
  char text[128];
  n = 0;
  ZorGetInstanceError(inst, &n, text, sizeof text);
  EXPECT_EQ(n, ZOR_ERR_FILE_NOT_FOUND);
  EXPECT_NE(strstr(text, "missing"), nullptr);

  Bytes b = build(plainModule());
  // Starts at 1 because the 40-character module already holds a slot. Once the loop is done every
  // slot is taken, so one more load must fail.
  for (int i = 1; i < ZOR_MODULE_SLOTS; ++i)
    ASSERT_EQ(ZorLoad(inst, write("m" + std::to_string(i), b).c_str(), &h), 0) << i;
  EXPECT_EQ(ZorLoad(inst, write("overflow", b).c_str(), &h), ZOR_ERR_TOO_MANY_MODULES);
}

TEST_F(Loader, SerialWrapsToOne) {
  // The first load takes serial 0xFFFF. The next would be 0, which is skipped for 1, so B in slot
  // 1 gets the handle 0x10001.
  inst->moduleSerial = 0xFFFE;
  zorModuleHandle a, b;
  ASSERT_EQ(ZorLoad(inst, write("A", build(plainModule())).c_str(), &a), 0);
  ASSERT_EQ(ZorLoad(inst, write("B", build(plainModule())).c_str(), &b), 0);
  EXPECT_EQ(a & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(b, (1u << 16) | 1u);
}

// Damaged files: each is refused with the loader's status, leaves no slot
// taken, and the table still loads a good file afterwards.
TEST_F(Loader, DamagedFilesAreRefused) {
  const Bytes good = build(plainModule());
  struct Case {
    const char *what;
    Bytes file;
    zorStatus expected;
  };
  std::vector<Case> cases;
  Bytes b = good;
  // The edits below patch the header at fixed byte offsets: 28 is the script base and 38 the
  // procedure table's offset. A change to the header layout must be carried over here.
  b[24] = 0;
  cases.push_back({"another magic", b, ZOR_ERR_BAD_MODULE_FILE});
  b = good;
  b[26] = 0x12;
  cases.push_back({"another version", b, ZOR_ERR_BAD_MODULE_FILE});
  b = good;
  zorWriteU16(b.data() + 28, 65364);
  cases.push_back({"script base at the limit", b, (zorStatus)63379});
  // 40 bytes end inside the 68-byte header.
  cases.push_back({"header cut short", Bytes(good.begin(), good.begin() + 40), ZOR_ERR_FILE_SYSTEM});
  // Two bytes past the script base lie within Main's five bytes of code, so the header and all
  // resident tables are still whole.
  cases.push_back({"file cut inside the code", Bytes(good.begin(), good.begin() + zorReadU16(good.data() + 28) + 2),
                   ZOR_ERR_FILE_SYSTEM});
  b = good;
  zorWriteU16(b.data() + 38, 0xFFF0);  // procedure table beyond the resident part
  cases.push_back({"procedure table outside", b, ZOR_ERR_BAD_MODULE_FILE});
  b = good;
  // The count is the first word of the table, found through the header's offset field.
  zorWriteU16(b.data() + zorReadU16(good.data() + 38), 600);  // procedure count past the limit
  cases.push_back({"procedure count", b, ZOR_ERR_BAD_MODULE_FILE});
  int i = 0;
  for (const Case &c : cases) {
    zorModuleHandle h = 0;
    zorStatus st = ZorLoad(inst, write("bad" + std::to_string(i++), c.file).c_str(), &h);
    // A wrong offset or count may be caught by a range check or by a read that runs past the end
    // of the file, so both statuses pass.
    if (c.expected == ZOR_ERR_BAD_MODULE_FILE)
      EXPECT_TRUE(st == ZOR_ERR_BAD_MODULE_FILE || st == ZOR_ERR_FILE_SYSTEM) << c.what << " " << st;
    else
      EXPECT_EQ(st, c.expected) << c.what;
    for (int s = 0; s < ZOR_MODULE_SLOTS; ++s) EXPECT_EQ(inst->modules[s], nullptr) << c.what;
  }
  // Every single-byte change and every cut of the file is either loaded or
  // refused cleanly.
  Module rich = plainModule();
  // Fills the optional parts that plainModule leaves empty, so that the changes below also hit
  // external scripts, module variables and DLL tables.
  rich.extScripts = {"other"};
  rich.dataSize = 16;
  rich.descriptorCount = 1;
  rich.moduleVars = {{"s", {4, 0, 0x16}}};  // in the descriptor area
  rich.dllLibs = {"kernel32.dll"};
  rich.dllEntryNames = {"GetTickCount"};
  rich.dllEntries = {{0, 0, 0}};
  rich.dllProcNames = {"Ticks"};
  const Bytes full = build(rich);
  std::vector<Bytes> variants;
  for (size_t at = 0; at < full.size(); ++at) {
    Bytes d = full;
    // XOR with a nonzero value changes the byte whatever it was, so no variant equals the
    // original.
    d[at] ^= 0xA5;
    variants.push_back(d);
    // The cut keeps the first at bytes, starting with an empty file. Each position adds two
    // variants, so a failure printed with index 101 is the file cut to 50 bytes, and index 100 is
    // the change of byte 50.
    variants.push_back(Bytes(full.begin(), full.begin() + at));
  }
  // The DLL statuses belong here because a changed byte may fall in the library or entry name.
  auto clean = [](zorStatus st) {
    return st == ZOR_ERR_BAD_MODULE_FILE || st == ZOR_ERR_FILE_SYSTEM || st == (zorStatus)63379 ||
           st == ZOR_ERR_DLL_LOAD || st == ZOR_ERR_DLL_PROC_NOT_FOUND || st == ZOR_ERR_CANNOT_LOAD;
  };
  for (const Bytes &d : variants) {
    // The index comes from the element's address, which holds as long as variants is not resized
    // during the loop.
    size_t at = &d - variants.data();
    zorModuleHandle h = 0;
    zorStatus st = ZorLoad(inst, write("flip", d).c_str(), &h);
    EXPECT_TRUE(st == 0 || clean(st)) << at << " " << st;
    if (st) continue;
    zorModule *m = mod(h);
    // Code is not read when the module loads, so damage there shows up only when each procedure is
    // asked for.
    for (uint16_t p = 0; p < m->procCount; ++p) {
      const uint8_t *code;
      zorStatus cs = loadProcCode(inst, m, p, &code);
      EXPECT_TRUE(cs == 0 || cs == ZOR_ERR_BAD_MODULE_FILE || cs == ZOR_ERR_FILE_SYSTEM) << at;
    }
    // The module has to go before the next round: a load under a name already in the table returns
    // the loaded module and would never read the new file.
    EXPECT_EQ(ZorUnload(inst, h), 0);
  }
  zorModuleHandle h;
  // After all the refusals and unloads the same instance must still accept an undamaged file.
  EXPECT_EQ(ZorLoad(inst, write("fine", good).c_str(), &h), 0);
}

TEST_F(Loader, ProcedureCodeLoadsOnDemand) {
  zorModuleHandle h;
  ASSERT_EQ(ZorLoad(inst, write("Code", build(plainModule())).c_str(), &h), 0);
  zorModule *m = mod(h);
  // Nothing is allocated for code until a procedure is first asked for.
  EXPECT_EQ(m->codeHeap, nullptr);
  const uint8_t *code = nullptr, *again = nullptr;
  ASSERT_EQ(loadProcCode(inst, m, 1, &code), 0);
  EXPECT_EQ(memcmp(code, plainModule().procs[1].code.data(), 6), 0);
  ASSERT_EQ(loadProcCode(inst, m, 1, &again), 0);
  // The second request returns the same address, so the code is kept and not read again.
  EXPECT_EQ(code, again);
  EXPECT_EQ(loadProcCode(inst, m, 2, &again), ZOR_ERR_PROC_NOT_FOUND);
}

// Engine threads of one instance share the module's file: loading code from
// several operating-system threads at once gives every procedure its bytes.
TEST_F(Loader, ConcurrentCodeLoadsAgree) {
  Module big;
  for (int i = 0; i < 40; ++i) {
    Proc p;
    p.name = "P" + std::to_string(i);
    // Procedure i gets i + 1 four-byte statements and a HALT, so P0 has 6 bytes and P39 has 162.
    // The operand i makes the contents differ as well, so bytes loaded for the wrong procedure are
    // noticed.
    for (int k = 0; k <= i; ++k) {
      p.code.push_back(ZOR_OP_STATEMENT_W & 0xFF);
      p.code.push_back(ZOR_OP_STATEMENT_W >> 8);
      p.code.push_back((uint8_t)i);
      p.code.push_back((uint8_t)k);
    }
    p.code.push_back(ZOR_OP_HALT & 0xFF);
    p.code.push_back(ZOR_OP_HALT >> 8);
    big.procs.push_back(p);
  }
  zorModuleHandle h;
  ASSERT_EQ(ZorLoad(inst, write("Big", build(big)).c_str(), &h), 0);
  zorModule *m = mod(h);
  std::vector<std::thread> workers;
  // Each thread counts in its own element, so no lock is needed; the counts are checked after the
  // join.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // 7 and 40 have no common factor, so each thread visits all 40 procedures once. The offset
        // starts the threads at 0, 13, 26 and 39, so they ask for different code at the same time
        // and meet on the same procedures later.
        int p = (i * 7 + t * 13) % 40;
        const uint8_t *code = nullptr;
        if (loadProcCode(inst, m, (uint16_t)p, &code) != 0 ||
            memcmp(code, big.procs[p].code.data(), big.procs[p].code.size()) != 0)
          ++bad[t];
      }
    });
  for (auto &w : workers) w.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0) << t;
}

// Global because the callback gets no pointer to the test; a test must clear it before it
// registers.
std::vector<std::pair<int, zorModuleHandle>> gEvents;
int16_t ZORCALLBACK recordEvent(int16_t list, zorContext *context) {
  zorModuleHandle h = 0;
  // The context can name the module while the callback runs. Outside one, the same query on the
  // instance fails, as the test checks at its end.
  context->getModule(&h);
  gEvents.push_back({list, h});
  return 0;
}

TEST_F(Loader, NotifiesLoadsAndUnloads) {
  gEvents.clear();
  // List 3 is called for loads and list 4 for unloads. One function serves both, told apart by its
  // list argument.
  zorCallbackRecord regs[2] = {{3, (void *)recordEvent}, {4, (void *)recordEvent}};
  ASSERT_EQ(ZorRegisterCallbacks(inst, 2, regs), 0);
  zorModuleHandle h;
  std::string path = write("Note", build(plainModule()));
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &h), 0);
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &h), 0);  // no second event
  EXPECT_EQ(ZorUnload(inst, h), 0);
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[0], std::make_pair(3, h));
  EXPECT_EQ(gEvents[1], std::make_pair(4, h));
  zorModuleHandle none = 0;
  EXPECT_EQ(inst->getModule(&none), ZOR_ERR_CTX_NOT_AVAILABLE);
  // The handle is no longer valid after the unload, so a second unload is an error and not a
  // silent success.
  EXPECT_EQ(ZorUnload(inst, h), ZOR_ERR_BAD_MODULE);
}

TEST_F(Loader, UnloadRefusesARunningModule) {
  zorModuleHandle h;
  ASSERT_EQ(ZorLoad(inst, write("Busy", build(plainModule())).c_str(), &h), 0);
  // Set by hand in place of a real run. It must return to 0 before the module can be unloaded.
  mod(h)->activeCount = 1;
  EXPECT_EQ(ZorUnload(inst, h), ZOR_ERR_MODULE_BUSY);
  mod(h)->activeCount = 0;
  // The lookup ignores case and the extension: "busy.qvs" finds the module loaded as Busy.
  EXPECT_EQ(ZorUnloadByName(inst, "busy.qvs"), 0);
  EXPECT_FALSE(isValidModuleHandle(inst, h));
  EXPECT_EQ(ZorUnloadByName(inst, "busy"), 0);  // none left: nothing to do
  EXPECT_EQ(ZorUnloadByName(inst, "a:b:c"), ZOR_ERR_BAD_FILE_NAME);
}

TEST_F(Loader, ReferencedModulesGoWhenNoRootReachesThem) {
  Module a = plainModule();
  // A and C both refer to Lib by its full path, which is what makes it shared.
  a.extScripts = {dir + "Lib.qvs"};
  write("Lib", build(plainModule()));
  zorModuleHandle ha, hc;
  ASSERT_EQ(ZorLoad(inst, write("A", build(a)).c_str(), &ha), 0);
  ASSERT_EQ(ZorLoad(inst, write("C", build(a)).c_str(), &hc), 0);
  zorModuleHandle lib = 0, lib2 = 0;
  ASSERT_EQ(loadReferencedModule(inst, mod(ha), 0, &lib), 0);
  // C's reference finds the module that A's call already loaded, so there is one copy and both
  // hold the same handle.
  ASSERT_EQ(loadReferencedModule(inst, mod(hc), 0, &lib2), 0);
  EXPECT_EQ(lib, lib2);
  // ZorLoad makes a module a root, but a load by reference does not. Without the root mark, Lib
  // lives only as long as some root still reaches it.
  EXPECT_EQ(mod(lib)->mark & ZOR_MODMARK_ROOT, 0);
  EXPECT_EQ(mod(ha)->extHandles[0], lib);

  // C still reaches Lib.
  EXPECT_EQ(ZorUnload(inst, ha), 0);
  EXPECT_TRUE(isValidModuleHandle(inst, lib));
  // Unloading Lib itself leaves C's entry at -1; the next call loads it again.
  EXPECT_EQ(ZorUnload(inst, lib), 0);
  EXPECT_EQ(mod(hc)->extHandles[0], (zorModuleHandle)-1);
  ASSERT_EQ(loadReferencedModule(inst, mod(hc), 0, &lib), 0);
  EXPECT_TRUE(isValidModuleHandle(inst, lib));
  // The last root goes: so does Lib.
  EXPECT_EQ(ZorUnload(inst, hc), 0);
  EXPECT_FALSE(isValidModuleHandle(inst, lib));
}

TEST_F(Loader, BindsDllEntriesThroughTheHooks) {
  Module m = plainModule();
  m.dllLibs = {"kernel32.dll"};
  m.dllEntryNames = {"GetTickCount"};
  m.dllEntries = {{0, 0, 0}};
  m.dllProcNames = {"Ticks"};
  zorModuleHandle h;
  ASSERT_EQ(ZorLoad(inst, write("Dll", build(m)).c_str(), &h), 0);
  // Binding happens during the load, so the address is there without any call having been made.
  EXPECT_EQ(zorModuleDllAddress(mod(h), 0),
            (void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount"));

  char text[128];
  uint16_t n = 0;
  Module missingLib = m;
  missingLib.dllLibs = {"nosuchlib.dll"};
  EXPECT_EQ(ZorLoad(inst, write("NoLib", build(missingLib)).c_str(), &h), ZOR_ERR_DLL_LOAD);
  n = 0;
  ZorGetInstanceError(inst, &n, text, sizeof text);
  EXPECT_STREQ(text, "Error loading DLL 'nosuchlib.dll'");

  Module missingEntry = m;
  missingEntry.dllEntryNames = {"NoSuchEntry"};
  EXPECT_EQ(ZorLoad(inst, write("NoEntry", build(missingEntry)).c_str(), &h),
            ZOR_ERR_DLL_PROC_NOT_FOUND);
  n = 0;
  ZorGetInstanceError(inst, &n, text, sizeof text);
  EXPECT_STREQ(text, "Sub or Function 'NoSuchEntry' in DLL 'kernel32.dll' not found");

  Module byOrdinal = m;
  // An entry bound by ordinal is looked up by number. The error text then shows '@65000', although
  // the module still carries a name list.
  byOrdinal.dllEntries = {{0, ZOR_DLL_BY_ORDINAL, 65000}};
  EXPECT_EQ(ZorLoad(inst, write("Ord", build(byOrdinal)).c_str(), &h), ZOR_ERR_DLL_PROC_NOT_FOUND);
  n = 0;
  ZorGetInstanceError(inst, &n, text, sizeof text);
  EXPECT_STREQ(text, "Sub or Function '@65000' in DLL 'kernel32.dll' not found");
  // Slot 0 still holds Dll, the one module that loaded. The three refused loads must not have kept
  // a slot.
  for (int s = 1; s < ZOR_MODULE_SLOTS; ++s) EXPECT_EQ(inst->modules[s], nullptr);
}

// The hooks below are plain functions and record here; the test resets both variables before it
// installs them.
std::vector<std::string> gLoaded;
int gFreed = 0;
// Returning null tells the loader that the library could not be loaded. The name is recorded
// first, to show that the hook was really asked.
void *ZORCALLBACK refusingLoad(zorContext *, const char *name) {
  gLoaded.push_back(name);
  return nullptr;
}
void *ZORCALLBACK countingLoad(zorContext *c, const char *name) {
  gLoaded.push_back(name);
  return (void *)zorDefaultLoadLibrary(c, name);
}
// Counts and frees nothing, so the library reference taken by countingLoad remains.
void ZORCALLBACK countingFree(zorContext *, void *) { ++gFreed; }

TEST_F(Loader, HostHooksReplaceTheDefaults) {
  zorDllLoadFunc load = nullptr;
  zorGetProcFunc getProc = nullptr;
  zorDllFreeFunc freeFn = nullptr;
  EXPECT_EQ(ZorGetDLLFuncs(inst, &load, &getProc, &freeFn), 0);
  EXPECT_EQ((void *)load, (void *)zorDefaultLoadLibrary);
  EXPECT_EQ((void *)getProc, (void *)zorDefaultGetProcAddress);
  EXPECT_EQ((void *)freeFn, (void *)zorDefaultFreeLibrary);
  // Each output pointer may be null when the caller does not want that function.
  EXPECT_EQ(ZorGetDLLFuncs(inst, nullptr, nullptr, nullptr), 0);

  Module m = plainModule();
  m.dllLibs = {"kernel32.dll"};
  m.dllEntryNames = {"GetTickCount"};
  m.dllEntries = {{0, 0, 0}};
  m.dllProcNames = {"Ticks"};
  std::string path = write("Hooked", build(m));
  gLoaded.clear();
  gFreed = 0;
  // getProc is the default read above, so just loading and freeing are replaced.
  ASSERT_EQ(ZorSetDLLFuncs(inst, refusingLoad, getProc, countingFree), 0);
  zorModuleHandle h;
  EXPECT_EQ(ZorLoad(inst, path.c_str(), &h), ZOR_ERR_DLL_LOAD);
  ASSERT_EQ(gLoaded.size(), 1u);
  EXPECT_EQ(gLoaded[0], "kernel32.dll");
  ASSERT_EQ(ZorSetDLLFuncs(inst, countingLoad, getProc, countingFree), 0);
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &h), 0);
  EXPECT_EQ(ZorUnload(inst, h), 0);
  // One free for the one successful load: the refused attempt gave no library, so nothing was
  // freed for it.
  EXPECT_EQ(gFreed, 1);
}

TEST(DllHooks, SystemAliasesUseTheLoadedModules) {
  const char *names[][2] = {{"kernel", "KERNEL32"}, {"User", "USER32"}, {"GDI", "GDI32"}};
  for (auto &n : names) {
    HMODULE h = zorDefaultLoadLibrary(nullptr, n[0]);
    ASSERT_NE(h, nullptr) << n[0];
    // The result must be the very module already in the process, not a second library found under
    // the short name.
    EXPECT_EQ(h, GetModuleHandleA(n[1])) << n[0];
    zorDefaultFreeLibrary(nullptr, h);  // never freed
    EXPECT_EQ(GetModuleHandleA(n[1]), h);
  }
  EXPECT_EQ(zorDefaultLoadLibrary(nullptr, nullptr), nullptr);
  EXPECT_EQ(zorDefaultLoadLibrary(nullptr, "no-such-library-here.dll"), nullptr);
  HMODULE k = zorDefaultLoadLibrary(nullptr, "kernel32.dll");
  EXPECT_EQ((void *)zorDefaultGetProcAddress(nullptr, k, "GetTickCount"),
            (void *)GetProcAddress(k, "GetTickCount"));
}

TEST_F(Loader, CallingConventionMap) {
  uint32_t before[ZOR_CALLCONV_COUNT];
  // A copy of the whole map, so the refused calls below can be shown to change no entry at all.
  memcpy(before, inst->callConvMap, sizeof before);
  // These are the defaults of a new instance: 0 maps to 18, 11 to 24, and 13 to itself.
  EXPECT_EQ(zorMapCallingConvention(inst, 0), 18u);
  EXPECT_EQ(zorMapCallingConvention(inst, 11), 24u);
  EXPECT_EQ(zorMapCallingConvention(inst, 13), 13u);
  struct Case {
    std::vector<zorCallConvPair> pairs;
    zorStatus status;
    int32_t index;
  } cases[] = {
      {{{0, 16}, {13, 16}}, ZOR_ERR_CONVENTION_INTERNAL, 1},
      {{{2, 3}}, ZOR_ERR_CONVENTION_TARGET, 0},
      {{{1, 17}, {26, 4}}, ZOR_ERR_CONVENTION_TARGET, 1},
      {{{-1, 4}}, ZOR_ERR_CONVENTION_TARGET, 0},
  };
  for (auto &c : cases) {
    int32_t index = -7;
    EXPECT_EQ(ZorCallingConventionMap(inst, (int32_t)c.pairs.size(), c.pairs.data(), &index), c.status);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(memcmp(before, inst->callConvMap, sizeof before), 0);
  }
  // The pair {13, 13} passes, while {13, 16} was refused above: convention 13 may be mapped to
  // itself.
  zorCallConvPair ok[] = {{0, 7}, {13, 13}, {3, 25}};
  int32_t index = -7;
  EXPECT_EQ(ZorCallingConventionMap(inst, 3, ok, &index), 0);
  EXPECT_EQ(zorMapCallingConvention(inst, 0), 7u);
  EXPECT_EQ(zorMapCallingConvention(inst, 3), 25u);
  EXPECT_EQ(ZorCallingConventionMap(inst, -1, ok, &index), ZOR_ERR_BAD_COUNT);
}

TEST_F(Loader, GlobalsAndModuleDataAreSetUp) {
  Module g = plainModule();
  g.globals = {{"G", {0x80, 1, 4, 0x11111111, 2}}};
  zorModuleHandle h;
  // Globals link into the store.
  ASSERT_EQ(ZorLoad(inst, write("Globals", build(g)).c_str(), &h), 0);
  EXPECT_NE(zorModuleGlobalAddress(inst, mod(h), 1), nullptr);
  EXPECT_EQ(ZorUnload(inst, h), 0);

  Module d = plainModule();
  // One descriptor takes 8 of the 16 bytes, which leaves 8 for values. A variable's offset counts
  // within its own area, so the variable at offset 0 lies in whichever area its flags select.
  d.dataSize = 16;
  d.descriptorCount = 1;
  d.moduleVars = {{"s", {4, 0, 0x16}}};  // a String: its storage needs nothing
  ASSERT_EQ(ZorLoad(inst, write("Strings", build(d)).c_str(), &h), 0);
  EXPECT_NE(mod(h)->data, nullptr);
  // An auto-creating object: its class word is set when the data is.
  d.moduleVars = {{"o", {0x2003, 0, 0xC1 | 4}}};
  ASSERT_EQ(ZorLoad(inst, write("Objects", build(d)).c_str(), &h), 0);
  ASSERT_NE(mod(h)->data, nullptr);
  uint16_t word;
  // The object takes 6 bytes from offset 0 and its class word is the last two of them. memcpy
  // reads it without assuming alignment.
  memcpy(&word, mod(h)->data + 4, 2);
  EXPECT_EQ(word, 0x8000);
  EXPECT_EQ(ZorUnload(inst, h), 0);
  // Variables outside their areas are refused before anything is touched.
  d.moduleVars = {{"s", {4, 8, 0x16}}};        // past the one descriptor
  EXPECT_EQ(ZorLoad(inst, write("PastDescriptors", build(d)).c_str(), &h), ZOR_ERR_BAD_MODULE_FILE);
  d.moduleVars = {{"o", {0x2003, 4, 0xC1 | 4}}};  // 6 bytes from 4 in an 8-byte value area
  EXPECT_EQ(ZorLoad(inst, write("PastValues", build(d)).c_str(), &h), ZOR_ERR_BAD_MODULE_FILE);
  // Slot 0 is left out because Strings was never unloaded. Both refused modules must be gone.
  for (int s = 1; s < ZOR_MODULE_SLOTS; ++s) EXPECT_EQ(inst->modules[s], nullptr);
}

TEST_F(Loader, MainRunModuleSide) {
  Module noMain = plainModule();
  noMain.procs[0].name = "Start";
  std::string plain = write("Plain", build(plainModule()));
  std::string other = write("NoMain", build(noMain));
  zorMainRun run;
  int dummy;
  // Only the pointer's being non-null matters, dummy is not read for a value: a module file cannot
  // be run with an object.
  EXPECT_EQ(prepareMainRun(inst, plain.c_str(), &dummy, &run), ZOR_ERR_MODULE_REFUSES_OBJECT);
  EXPECT_EQ(prepareMainRun(inst, other.c_str(), nullptr, &run), ZOR_ERR_PROC_NOT_FOUND);
  // Both files had to be loaded before they could be turned down, so each failed call must also
  // unload what it loaded.
  for (int s = 0; s < ZOR_MODULE_SLOTS; ++s) EXPECT_EQ(inst->modules[s], nullptr);

  // Loaded for the run: gone after it.
  ASSERT_EQ(prepareMainRun(inst, plain.c_str(), nullptr, &run), 0);
  EXPECT_EQ(run.mainIndex, 0);
  zorModuleHandle h = run.module;
  // Preparing marks the module as active, which makes the unload below fail as it would during any
  // run.
  EXPECT_EQ(mod(h)->activeCount, 1);
  EXPECT_EQ(ZorUnload(inst, h), ZOR_ERR_MODULE_BUSY);
  EXPECT_TRUE(finishMainRun(inst, &run, 0));
  EXPECT_FALSE(isValidModuleHandle(inst, h));

  // A run that has not ended keeps it until released.
  ASSERT_EQ(prepareMainRun(inst, plain.c_str(), nullptr, &run), 0);
  h = run.module;
  // The suspended status makes finishMainRun return false and leave the module loaded. The caller
  // then still owns the run and must end it with releaseMainRun.
  EXPECT_FALSE(finishMainRun(inst, &run, ZOR_ERR_SUSPENDED));
  EXPECT_TRUE(isValidModuleHandle(inst, h));
  releaseMainRun(inst, &run);
  EXPECT_FALSE(isValidModuleHandle(inst, h));

  // Loaded by the host first: it stays, and so does the host's handle.
  ASSERT_EQ(ZorLoad(inst, plain.c_str(), &h), 0);
  // The run finds the loaded module by name and uses it, so finishing the run must not unload what
  // the host loaded.
  ASSERT_EQ(prepareMainRun(inst, plain.c_str(), nullptr, &run), 0);
  EXPECT_EQ(run.module, h);
  EXPECT_TRUE(finishMainRun(inst, &run, 0));
  EXPECT_TRUE(isValidModuleHandle(inst, h));
  EXPECT_EQ(ZorUnload(inst, h), 0);

  // Two runs of one module: the first to end leaves it to the second.
  zorMainRun second;
  ASSERT_EQ(prepareMainRun(inst, plain.c_str(), nullptr, &run), 0);
  ASSERT_EQ(prepareMainRun(inst, plain.c_str(), nullptr, &second), 0);
  h = run.module;
  EXPECT_EQ(second.module, h);
  // The module belongs to neither run alone: it goes when the last run using it ends, even though
  // the first one caused the load.
  EXPECT_TRUE(finishMainRun(inst, &run, 0));
  EXPECT_TRUE(isValidModuleHandle(inst, h));
  EXPECT_TRUE(finishMainRun(inst, &second, 0));
  EXPECT_FALSE(isValidModuleHandle(inst, h));
}

// ZorRun on an engine thread: the module side loads the file and MAIN's code;
// MAIN ends in HALT, the run stays unfinished, and the thread lets go of the
// run's module when it is killed.
TEST_F(Loader, RunOnAThread) {
  std::string path = write("Runner", build(plainModule()));
  zorThread *t = nullptr;
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  // HALT leaves the run unfinished, so the module stays in the table and can be found. Its active
  // count is back at 0 because no code is executing.
  EXPECT_EQ(ZorRun(t, path.c_str(), "args"), ZOR_ERR_HALT);
  zorModuleHandle h;
  ASSERT_EQ(ZorFindModule(inst, "Runner", &h), 0);
  EXPECT_NE(mod(h)->code[0].code, nullptr);
  EXPECT_EQ(mod(h)->activeCount, 0);
  // The thread still holds the halted run, so it takes no other until it is killed.
  EXPECT_EQ(ZorRun(t, path.c_str(), ""), ZOR_ERR_THREAD_BUSY);
  EXPECT_EQ(ZorKillThread(t), 0);
  // Killing the thread releases the run, and since the run itself had loaded the module, the
  // module goes with it.
  EXPECT_EQ(ZorFindModule(inst, "Runner", &h), ZOR_ERR_BAD_MODULE);

  zorModuleHandle own;
  // This time the host loads the file first, so killing the thread must leave the module and the
  // host's handle in place.
  ASSERT_EQ(ZorLoad(inst, path.c_str(), &own), 0);
  ASSERT_EQ(ZorCreateThread(inst, &t), 0);
  EXPECT_EQ(ZorRun(t, path.c_str(), ""), ZOR_ERR_HALT);
  EXPECT_EQ(ZorKillThread(t), 0);
  EXPECT_TRUE(isValidModuleHandle(inst, own));
  EXPECT_EQ(ZorRun(nullptr, path.c_str(), ""), ZOR_ERR_BAD_THREAD);
}

}  // namespace
