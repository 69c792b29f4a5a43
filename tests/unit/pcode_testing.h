// Shared fixture pieces for the tests that run hand-assembled p-code through
// a real instance, thread and loaded module: a small p-code assembler, a
// module file builder using the format's record writers, and a test base
// that owns the instance, the thread and a temporary directory of modules.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>
#include "errors.h"
#include "execute.h"
#include "instance.h"
#include "modformat.h"
#include "opcodes.h"
#include "thread.h"
#include "zor_instance.h"
#include "zor_module.h"
#include "zor_thread.h"

namespace {

// The module layer's run hooks live with ZorRun: keep that object linked.
void *volatile gRunEntry = reinterpret_cast<void *>(&ZorRun);

using Bytes = std::vector<uint8_t>;

// ---- p-code assembler ---------------------------------------------------------------

struct Asm {
  Bytes code;
  std::vector<std::pair<size_t, std::string>> fixups;  // word displacement -> label
  std::vector<std::pair<std::string, size_t>> labels;
  Asm &op(uint16_t o) { return w(o); }
  Asm &b(uint8_t v) { code.push_back(v); return *this; }
  Asm &w(uint16_t v) { b((uint8_t)v); return b((uint8_t)(v >> 8)); }
  Asm &d(uint32_t v) { w((uint16_t)v); return w((uint16_t)(v >> 16)); }
  Asm &q(uint64_t v) { d((uint32_t)v); return d((uint32_t)(v >> 32)); }
  Asm &stmt(uint8_t line) { return op(ZOR_OP_STATEMENT_B).b(line); }
  Asm &enter(uint16_t descrs, uint16_t locals, uint16_t args, uint16_t temps) {
    return op(ZOR_OP_ENTER_W).w(descrs).w(locals).w(args).w(temps);
  }
  // An operand word holding the displacement to a label, counted from the
  // end of the word itself.
  Asm &to(const std::string &label) {
    fixups.push_back({code.size(), label});
    return w(0);
  }
  Asm &label(const std::string &name) {
    labels.push_back({name, code.size()});
    return *this;
  }
  Bytes done() {
    for (auto &f : fixups)
      for (auto &l : labels)
        if (l.first == f.second) zorWriteU16(code.data() + f.first, (uint16_t)(l.second - (f.first + 2)));
    return code;
  }
};

// ---- a module file laid out in file order with the format's record writers -------------

template <class R> Bytes encode(const R &r) {
  Bytes b(R::SIZE, 0);
  writeRecord(b.data(), r);
  return b;
}
inline Bytes nameList(const std::vector<std::string> &names) {
  std::vector<const char *> p;
  for (auto &n : names) p.push_back(n.c_str());
  Bytes b(zorWriteNameList(nullptr, p.data(), (unsigned)p.size()));
  zorWriteNameList(b.data(), p.data(), (unsigned)p.size());
  return b;
}
inline void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }
inline void put32(Bytes &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
inline void putHead(Bytes &out, uint16_t count) { put(out, encode(zorTableHead{count, 0})); }

constexpr uint32_t kSig = 0x40404040;

struct Proc {
  std::string name;
  Bytes code;
  uint32_t result = 5;
  std::vector<uint32_t> params;
  uint16_t firstLine = 10;
  uint16_t scope = 0;
  uint32_t signature = kSig;
};
struct Import {
  std::string name;
  uint16_t script;
  uint32_t signature = kSig;
};
struct Module {
  std::vector<Proc> procs;
  std::vector<std::string> extScripts;
  std::vector<Import> imports;
};

inline Bytes build(const Module &m) {
  zorModuleHeader h;
  Bytes f(68, 0);
  size_t procTable = f.size();
  h.procTable = (uint16_t)procTable;
  putHead(f, (uint16_t)m.procs.size());
  f.resize(f.size() + m.procs.size() * zorProcEntry::SIZE);
  if (!m.imports.empty()) {
    h.extDeclTable = (uint16_t)f.size();
    putHead(f, (uint16_t)m.imports.size());
    for (auto &i : m.imports) put(f, encode(zorExtDeclEntry{i.signature, i.script}));
  }
  auto list = [&](const std::vector<std::string> &names, uint16_t &field) {
    if (names.empty()) return;
    field = (uint16_t)f.size();
    put(f, nameList(names));
  };
  std::vector<std::string> procNames, importNames;
  for (auto &p : m.procs) procNames.push_back(p.name);
  for (auto &i : m.imports) importNames.push_back(i.name);
  list(procNames, h.procNames);
  list(m.extScripts, h.extScripts);
  list(importNames, h.extDeclNames);
  {
    Bytes ld(8, 0);
    writeRecord(ld.data(), zorLoadDataHeader{});
    h.loadDataOffset = (uint16_t)f.size();
    h.loadDataSize = (uint16_t)ld.size();
    put(f, ld);
  }
  h.scriptBase = (uint16_t)f.size();
  for (size_t i = 0; i < m.procs.size(); ++i) {
    const Proc &p = m.procs[i];
    zorProcEntry e;
    e.codePos = (uint32_t)f.size();
    e.signature = p.signature;
    e.firstLine = p.firstLine;
    e.endLine = (uint16_t)(p.firstLine + 20);
    e.codeSize = (uint16_t)p.code.size();
    e.scopeFlags = p.scope;
    writeRecord(f.data() + procTable + 4 + i * zorProcEntry::SIZE, e);
    put(f, p.code);
  }
  {
    Bytes sd(12, 0);
    zorSharedDataHeader sh;
    sh.procInfo = (uint16_t)sd.size();
    size_t at = sd.size();
    sd.resize(at + zorProcInfoAreaSize(m.procs.size()), 0);
    for (size_t i = 0; i < m.procs.size(); ++i) {
      const Proc &p = m.procs[i];
      zorWriteU32(sd.data() + at + 4 * i, (uint32_t)sd.size());
      put(sd, encode(zorProcInfoHead{(uint16_t)(p.params.size() + 1), p.result}));
      for (uint32_t t : p.params) put32(sd, t);
      std::vector<std::string> pn;
      for (size_t k = 0; k < p.params.size(); ++k) pn.push_back("p" + std::to_string(k));
      put(sd, nameList(pn));
    }
    writeRecord(sd.data(), sh);
    h.sharedPos = (uint32_t)f.size();
    h.sharedSize = (uint16_t)sd.size();
    put(f, sd);
  }
  {
    Bytes db(4, 0);
    writeRecord(db.data(), zorDebugHeader{});
    h.debugPos = (uint32_t)f.size();
    h.debugSize = (uint16_t)db.size();
    put(f, db);
  }
  writeRecord(f.data(), h);
  return f;
}

inline Proc function(const std::string &name, uint32_t result, const Bytes &code,
                     std::vector<uint32_t> params = {}) {
  Proc p;
  p.name = name;
  p.result = result;
  p.code = code;
  p.params = params;
  return p;
}

// A module file holding one procedure, "P".
inline Bytes buildModule(const Bytes &code, uint32_t result, const std::vector<uint32_t> &params) {
  Module m;
  m.procs = {function("P", result, code, params)};
  return build(m);
}

// ---- fixture ------------------------------------------------------------------------------

// Owns an instance, one thread and a temporary directory for module files.
// The directory is named from `prefix` and the process id, followed by a
// per-test serial number when `numbered`. beforeEngine and afterEngine run
// in SetUp before the instance is made and after the thread is made.
class PcodeTest : public ::testing::Test {
protected:
  PcodeTest(const char *prefix, bool numbered) : prefix_(prefix), numbered_(numbered) {}
  virtual void beforeEngine() {}
  virtual void afterEngine() {}
  void SetUp() override {
    ASSERT_NE(gRunEntry, nullptr);
    beforeEngine();
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    ASSERT_EQ(ZorCreateThread(inst, &thread), 0);
    afterEngine();
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir = std::string(tmp) + prefix_ + std::to_string(GetCurrentProcessId());
    if (numbered_) dir += "_" + std::to_string(counter++);
    dir += "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    ZorThreadHalt(thread);
    EXPECT_EQ(ZorKillThread(thread), 0);
    EXPECT_EQ(ZorTerminate(inst), 0);
    for (auto &p : files) DeleteFileA(p.c_str());
    RemoveDirectoryA(dir.c_str());
  }
  // Writes a file that TearDown removes; false when it cannot be opened.
  bool save(const std::string &path, const Bytes &b) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    files.push_back(path);
    return true;
  }
  std::string write(const std::string &name, const Bytes &b) {
    std::string path = dir + name + ".qvs";
    if (!save(path, b)) ADD_FAILURE() << "cannot write " << path;
    return path;
  }
  zorModuleHandle load(const std::string &name, const Module &m) {
    zorModuleHandle h = 0;
    EXPECT_EQ(ZorLoad(inst, write(name, build(m)).c_str(), &h), 0);
    return h;
  }
  // Calls a procedure whose result (if any) is a 4-byte slot.
  int16_t call(zorModuleHandle h, uint16_t index, uint32_t *result, std::vector<void *> args = {}) {
    std::vector<void *> a;
    a.push_back(result);
    for (void *p : args) a.push_back(p);
    return ZorCallProc(thread, h, index, a.data());
  }
  zorErrorInfo errorInfo() {
    zorErrorInfo info = {};
    EXPECT_EQ(ZorGetErrorInfo(thread, &info, sizeof info), 0);
    return info;
  }
  // Loads `code` as procedure 0 of a fresh module whose parameters all have
  // type `paramType`, calls it with the given parameter addresses and the
  // result slot `result`, and unloads it. The error number of an untrapped
  // error, or 0; a negative engine status too when `statusIsError`.
  int16_t runOnce(const Bytes &code, uint32_t resultType, uint32_t paramType,
                  const std::vector<void *> &params, void *result, bool statusIsError) {
    std::string path = dir + "m" + std::to_string(serial++) + ".qvs";
    Bytes file = buildModule(code, resultType, std::vector<uint32_t>(params.size(), paramType));
    if (!save(path, file)) {
      ADD_FAILURE() << "cannot write " << path;
      return -1;
    }
    zorModuleHandle h = 0;
    EXPECT_EQ(ZorLoad(inst, path.c_str(), &h), 0);
    std::vector<void *> args{result};
    args.insert(args.end(), params.begin(), params.end());
    int16_t st = ZorCallProc(thread, h, 0, args.data());
    int16_t err = 0;
    if (st == ZOR_ERR_UNTRAPPED) {
      err = (int16_t)errorInfo().number;
      ZorThreadHalt(thread);
    } else if (statusIsError && st < 0) {
      err = st;  // an engine status that ends the run without a handler search
      ZorThreadHalt(thread);
    } else {
      EXPECT_EQ(st, 0) << "run status";
    }
    ZorUnload(inst, h);
    return err;
  }
  zorInstance *inst = nullptr;
  zorThread *thread = nullptr;
  std::string dir;
  std::vector<std::string> files;
  int serial = 0;
  static inline int counter = 0;

private:
  const char *prefix_;
  bool numbered_;
};

}  // namespace
