// The two trailing tables of a compiled module: the classes the module
// refers to (name, module-local id, host value) and the host functions and
// class methods it calls (name, class, the declaration's bytes). Modules are
// compiled through the public API and read back with the module-format
// reader.
#include "module_format_testing.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "zor.h"

namespace {

int32_t ZORCALLBACK hostFunction() { return 0; }

struct ClassRow {
  std::string name;
  uint16_t id;
  uint32_t hostValue;
};

struct ExtProcRow {
  std::string name;
  uint16_t classId;
  uint16_t size;
  uint16_t paramCount;
};

class CompileTables : public CompileApiTest {
protected:
  CompileTables() : CompileApiTest("zortables") { freshOutput = true; }

  // Compiles the source; on success `file` holds the module and `h` its header.
  int compile(const std::string &source) {
    int r = classType ? ZorCompileClass(inst, writeSource(source).c_str(), out.c_str(), onError,
                                        nullptr, options.c_str(), nullptr, classType)
                      : CompileApiTest::compile(source, options.c_str());
    std::string m = readAll(out);
    file.assign(m.begin(), m.end());
    if (r == 0 && !file.empty()) {
      EXPECT_EQ(checkModuleFile(file.data(), file.size()), 0);
      EXPECT_EQ(readModuleHeader(file.data(), file.size(), h), 0);
    }
    return r;
  }

  uint16_t highestClassId() const { return rd16at(h.classPos); }
  std::vector<ClassRow> classes() const {
    std::vector<ClassRow> rows;
    if (!h.classSize) return rows;
    size_t at = h.classPos + 2;
    while (file[at]) {
      ClassRow r;
      r.name = reinterpret_cast<const char *>(&file[at]);
      at += r.name.size() + 1;
      r.id = rd16at(at);
      r.hostValue = (uint32_t)rd16at(at + 2) | (uint32_t)rd16at(at + 4) << 16;
      at += 6;
      rows.push_back(r);
    }
    EXPECT_EQ(at + 1, (size_t)h.classPos + h.classSize);  // the closing empty name
    return rows;
  }
  uint16_t extProcCountPlusOne() const { return rd16at(h.extProcPos); }
  std::vector<ExtProcRow> extProcs() const {
    std::vector<ExtProcRow> rows;
    if (!h.extProcSize) return rows;
    size_t at = h.extProcPos + 2;
    for (uint16_t i = 0; i + 1 < extProcCountPlusOne(); ++i) {
      ExtProcRow r;
      r.name = reinterpret_cast<const char *>(&file[at]);
      at += r.name.size() + 1;
      r.classId = rd16at(at);
      r.size = rd16at(at + 2);
      r.paramCount = rd16at(at + 4 + 18);  // the descriptor's parameter count
      at += 4 + r.size;
      rows.push_back(r);
    }
    EXPECT_EQ(at, (size_t)h.extProcPos + h.extProcSize);
    return rows;
  }
  uint16_t rd16at(size_t at) const { return (uint16_t)(file[at] | file[at + 1] << 8); }

  // A host class without members (its host value identifies it).
  zorDataType registerClass(const char *name, uint32_t hostValue, uint16_t flags = 0) {
    return ZorRegisterClass(inst, name, hostValue, nullptr, 0, nullptr, 0, nullptr, nullptr,
                            nullptr, flags, nullptr, nullptr);
  }
  // A global host function of Long result with `params` optional Long
  // parameters.
  void registerHostFunction(const char *name, uint16_t params = 0) {
    static std::vector<zorParamDef> defs(300);
    static std::vector<std::string> names(300);
    for (uint16_t i = 0; i < params; ++i) {
      names[i] = "p" + std::to_string(i);
      defs[i] = zorParamDef{};
      defs[i].name = names[i].c_str();
      defs[i].datatype = 0x81;
    }
    zorMethodDef m{};
    m.name = name;
    m.params = params ? defs.data() : nullptr;
    m.paramCount = params;
    m.optionalCount = params;
    m.invokeKind = ZORINVOKE_FUNC;
    m.resultType = 0x81;
    m.bindingKind = ZORFUNC_HOST;
    m.hostFunction = (void *)&hostFunction;
    uint16_t failed = 0;
    ASSERT_EQ(ZorRegisterMethod(inst, ZOR_DT_NOT_A_CLASS_VALUE, 1, &m, &failed), 0) << name;
  }

  std::string options;        // compile options
  zorDataType classType = 0;  // a class module of this class when set
  std::vector<uint8_t> file;
  zorModuleHeader h;
};

TEST_F(CompileTables, ModuleWithoutClassesOrHostCallsHasNeither) {
  ASSERT_EQ(compile("Sub Main\r\n Print 1\r\nEnd Sub\r\n"), 0) << reports();
  EXPECT_EQ(h.classPos, 0u);
  EXPECT_EQ(h.classSize, 0);
  EXPECT_EQ(h.extProcPos, 0u);
  EXPECT_EQ(h.extProcSize, 0);
}

TEST_F(CompileTables, ObjectVariablesNameTheirClassOnce) {
  zorDataType widget = registerClass("Widget", 0x1234);
  zorDataType gadget = registerClass("Gadget", 0xABCD0042);
  ASSERT_NE(widget, 0u);
  ASSERT_NE(gadget, 0u);
  options = "-ZS";  // declared variables are recorded even when unused
  ASSERT_EQ(compile("Dim w As Widget\r\nDim v As Widget\r\n"
                    "Sub Main\r\n Dim g As Gadget\r\n Print 1\r\nEnd Sub\r\n"),
            0)
      << reports();
  ASSERT_NE(h.classPos, 0u);
  // The class table follows the debug block.
  EXPECT_EQ(h.classPos, h.debugPos + h.debugSize);
  std::vector<ClassRow> rows = classes();
  ASSERT_EQ(rows.size(), 2u);
  auto find = [&](const char *name) -> const ClassRow * {
    for (const ClassRow &r : rows)
      if (r.name == name) return &r;
    return nullptr;
  };
  const ClassRow *w = find("Widget"), *g = find("Gadget");
  ASSERT_TRUE(w && g);
  EXPECT_EQ(w->id, widget >> 16);
  EXPECT_EQ(w->hostValue, 0x1234u);
  EXPECT_EQ(g->id, gadget >> 16);
  EXPECT_EQ(g->hostValue, 0xABCD0042u);
  EXPECT_EQ(highestClassId(), (widget >> 16) > (gadget >> 16) ? widget >> 16 : gadget >> 16);
  // name + NUL + id + value per class, the highest id and the closing NUL.
  EXPECT_EQ(h.classSize, 6 + 7 + 6 + 7 + 3);

  // The module loads: its classes are found again by name.
  zorModuleHandle mh = 0;
  ASSERT_EQ(ZorLoad(inst, out.c_str(), &mh), 0);
  EXPECT_EQ(ZorUnload(inst, mh), 0);
}

TEST_F(CompileTables, ClassesAreNotedAnewByEachCompile) {
  registerClass("Widget", 7);
  options = "-ZS";
  ASSERT_EQ(compile("Dim w As Widget\r\n"), 0) << reports();
  EXPECT_EQ(classes().size(), 1u);
  ASSERT_EQ(compile("Dim w As Widget\r\n"), 0) << reports();
  EXPECT_EQ(classes().size(), 1u);
  ASSERT_EQ(compile("Dim x As Integer\r\n"), 0) << reports();
  EXPECT_EQ(h.classSize, 0);
}

TEST_F(CompileTables, HostFunctionsAreListedInOrderOfFirstUse) {
  registerHostFunction("HostOne");
  registerHostFunction("HostTwo", 2);
  ASSERT_EQ(compile("Sub Main\r\n Dim a As Long\r\n a = HostTwo(1, 2)\r\n a = HostOne()\r\n"
                    " a = HostTwo()\r\nEnd Sub\r\n"),
            0)
      << reports();
  ASSERT_NE(h.extProcPos, 0u);
  EXPECT_EQ(extProcCountPlusOne(), 3);
  std::vector<ExtProcRow> rows = extProcs();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "HostTwo");
  EXPECT_EQ(rows[0].classId, 0);
  EXPECT_EQ(rows[0].paramCount, 2);
  EXPECT_EQ(rows[0].size, 40 + 2 * 4);
  EXPECT_EQ(rows[1].name, "HostOne");
  EXPECT_EQ(rows[1].size, 40);
  EXPECT_EQ(h.extProcPos, h.debugPos + h.debugSize + h.classSize);
  // The loader binds both again by name and declaration.
  zorModuleHandle mh = 0;
  ASSERT_EQ(ZorLoad(inst, out.c_str(), &mh), 0);
  EXPECT_EQ(ZorUnload(inst, mh), 0);
}

// The table's size is a 16-bit header field: a table that would not fit is a
// compile error, and no module is written.
TEST_F(CompileTables, ExternalProcedureTableThatWouldPass64KIsRefused) {
  // Entries of a 40-character name and a descriptor of 40 + 4 * 60 bytes take
  // 325 bytes each: 201 of them fit, 202 pass 64 KB.
  auto nameOf = [](int i) {
    std::string n = std::to_string(i);
    return "H" + std::string(39 - n.size(), 'x') + n;
  };
  // The calls are spread over procedures of 40 calls each.
  auto source = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      if (i % 40 == 0) s += (i ? "End Sub\r\n" : "") + std::string("Sub P") + std::to_string(i) + "\r\n Dim a As Long\r\n";
      s += " a = " + nameOf(i) + "()\r\n";
    }
    return s + "End Sub\r\n";
  };
  for (int i = 0; i < 202; ++i) registerHostFunction(nameOf(i).c_str(), 60);

  ASSERT_EQ(compile(source(201)), 0) << reports();
  EXPECT_EQ(extProcCountPlusOne(), 202);
  EXPECT_EQ(extProcs().size(), 201u);
  EXPECT_EQ(h.extProcSize, 2 + 201 * 325);

  EXPECT_NE(compile(source(202)), 0);
  EXPECT_TRUE(file.empty());
  bool sizeReported = false;
  for (const Call &rep : gCalls) sizeReported |= rep.number == -2447;
  EXPECT_TRUE(sizeReported) << reports();
}

TEST_F(CompileTables, ClassModuleNamesItsOwnClass) {
  zorDataType widget = registerClass("Widget", 99);
  classType = widget;
  ASSERT_EQ(compile("Sub Main\r\nEnd Sub\r\n"), 0) << reports();
  EXPECT_EQ(h.classTypeId, widget >> 16);
  std::vector<ClassRow> rows = classes();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Widget");
  EXPECT_EQ(rows[0].id, widget >> 16);
  EXPECT_EQ(rows[0].hostValue, 99u);
  EXPECT_EQ(highestClassId(), widget >> 16);
}

// Under "-Z R" a plain module keeps the host's registered record types and
// constants even when the script does not use them.
TEST_F(CompileTables, RegisteredDeclarationsAreKeptUnderZR) {
  zorTypeMemberDef members[2] = {};
  strcpy(members[0].name, "x");
  members[0].datatype = 0x80;
  strcpy(members[1].name, "y");
  members[1].datatype = 0x80;
  ASSERT_NE(ZorRegisterType(inst, "Point", 2, members), 0u);
  int16_t answer = 42;
  ASSERT_EQ(ZorRegisterConst(inst, "Answer", 0x80, ZOR_STORAGE_MODULE, &answer), 0);
  auto layouts = [&]() -> unsigned {
    const uint8_t *sd = file.data() + h.sharedPos;
    uint16_t at = (uint16_t)(sd[10] | sd[11] << 8);
    return at ? (unsigned)(sd[at] | sd[at + 1] << 8) : 0;
  };
  auto moduleVars = [&]() -> unsigned {
    const uint8_t *sd = file.data() + h.sharedPos;
    uint16_t at = (uint16_t)(sd[0] | sd[1] << 8);
    return at ? (unsigned)(sd[at] | sd[at + 1] << 8) : 0;
  };
  ASSERT_EQ(compile("Sub Main\r\nEnd Sub\r\n"), 0) << reports();
  EXPECT_EQ(layouts(), 0u);
  unsigned plainVars = moduleVars();
  options = "-ZR";
  ASSERT_EQ(compile("Sub Main\r\nEnd Sub\r\n"), 0) << reports();
  EXPECT_EQ(layouts(), 1u);
  EXPECT_EQ(moduleVars(), plainVars + 1);  // the constant's record
  EXPECT_EQ(h.constSize, 4);               // its value in the pool, padded
}

} // namespace
