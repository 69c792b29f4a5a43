// Storage of declared variables as the compiled module shows it: frame slots
// of locals, the module data area of module variables and STATIC locals,
// global numbers, array layouts, and the variable tables that record them.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "zor.h"

namespace {

// One entry of a variable table as the file holds it.
struct Var {
  uint32_t datatype;
  uint16_t offset, flags;
};
typedef std::map<std::string, std::vector<Var>> VarTable;  // by name ("_" may repeat)

// A small reader of the parts of a module file these tests look at.
struct Module {
  std::string b;
  uint16_t u16(size_t o) const { return (uint16_t)((uint8_t)b[o] | (uint8_t)b[o + 1] << 8); }
  uint32_t u32(size_t o) const { return u16(o) | (uint32_t)u16(o + 2) << 16; }
  std::vector<std::string> names(size_t o) const {
    std::vector<std::string> r;
    while (b[o]) {
      std::string n(b.c_str() + o);
      r.push_back(n);
      o += n.size() + 1;
    }
    return r;
  }
  static size_t listSize(const std::vector<std::string> &n) {
    size_t s = 1;
    for (auto &x : n) s += x.size() + 1;
    return (s + 3) & ~(size_t)3;
  }
  VarTable table(size_t at, size_t namesAt, uint16_t *word) const {
    VarTable t;
    uint16_t count = u16(at);
    if (word) *word = u16(at + 2);
    std::vector<std::string> n = names(namesAt);
    for (uint16_t i = 0; i < count && i < n.size(); ++i)
      t[n[i]].push_back({u32(at + 4 + 8 * i), u16(at + 8 + 8 * i), u16(at + 10 + 8 * i)});
    return t;
  }
  uint16_t dataSize() const { return u16(34); }
  uint16_t descriptorCount() const { return u16(36); }
  VarTable moduleVars() const {
    size_t sd = u32(8);
    if (!u16(sd)) return {};
    return table(sd + u16(sd), sd + u16(sd + 2), nullptr);
  }
  // The local tables by procedure name.
  std::map<std::string, VarTable> locals() const {
    std::map<std::string, VarTable> r;
    size_t pt = u16(38);
    if (!pt) return r;
    uint16_t n = u16(pt);
    std::vector<std::string> pn = names(u16(40));
    size_t o = pt + 4 + 28 * (size_t)n;
    for (uint16_t i = 0; i < n; ++i) {
      if ((int32_t)u32(pt + 4 + 28 * i + 8) != -1) continue;
      uint16_t c = u16(o);
      size_t namesAt = o + 4 + 8 * (size_t)c;
      r[pn[i]] = table(o, namesAt, nullptr);
      o = namesAt + listSize(names(namesAt));
    }
    return r;
  }
  // Globals: name -> {datatype, slot, flags}.
  VarTable globals() const {
    VarTable t;
    size_t ld = u16(54);
    if (!u16(ld + 4)) return t;
    size_t gt = ld + u16(ld + 4);
    std::vector<std::string> n = names(ld + u16(ld + 6));
    for (uint16_t i = 0; i < u16(gt); ++i)
      t[n[i]].push_back({u32(gt + 4 + 16 * i), u16(gt + 8 + 16 * i), u16(gt + 10 + 16 * i)});
    return t;
  }
  // Layout n of the shared-data block, as bytes.
  std::string layout(uint16_t n) const {
    size_t sd = u32(8);
    size_t lt = sd + u16(sd + 10);
    size_t at = sd + u32(lt + 4 + 4 * n);
    return b.substr(at, u16(at + 2));
  }
  uint16_t layoutCount() const {
    size_t sd = u32(8);
    return u16(sd + 10) ? u16(sd + u16(sd + 10)) : 0;
  }
};

// Each compile removes the module of the one before; compiles without
// options of their own use "-ZS".
class CompileStorage : public CompileApiTest {
protected:
  CompileStorage() : CompileApiTest("zorstorage") {
    defaultOptions = "-ZS";
    freshOutput = true;
  }
  Module module() { return Module{readAll(out)}; }
};

const Var &one(const VarTable &t, const char *name) {
  static const Var none{0xFFFFFFFF, 0xFFFF, 0xFFFF};
  auto it = t.find(name);
  return it == t.end() || it->second.empty() ? none : it->second.front();
}

TEST_F(CompileStorage, LocalsTakeFrameSlotsByArea) {
  ASSERT_EQ(compile("Sub Foo(p As Integer)\r\n"
                    "  Dim x As Long\r\n"
                    "  Dim t As String\r\n"
                    "  Dim d As Double\r\n"
                    "  Dim v As Variant\r\n"
                    "  Dim u As String\r\n"
                    "End Sub\r\n"
                    "Sub Main\r\nEnd Sub\r\n"),
            0);
  EXPECT_TRUE(gCalls.empty());
  ASSERT_TRUE(loads());
  VarTable foo = module().locals()["Foo"];
  // Values one after another in the value area, rounded to 4; strings take
  // 8-byte descriptors of their own area.
  struct {
    const char *name;
    uint32_t datatype;
    uint16_t offset, flags;
  } want[] = {
      {"x", 0x81, 0, 0x04}, {"d", 0x83, 4, 0x04}, {"v", 0x07, 12, 0x16},
      {"t", 0x04, 0, 0x16}, {"u", 0x04, 8, 0x16},
  };
  for (auto &w : want) {
    SCOPED_TRACE(w.name);
    const Var &v = one(foo, w.name);
    EXPECT_EQ(v.datatype, w.datatype);
    EXPECT_EQ(v.offset, w.offset);
    EXPECT_EQ(v.flags, w.flags);
  }
}

TEST_F(CompileStorage, ModuleVariablesStaticsAndGlobals) {
  ASSERT_EQ(compile("Dim m As Integer\r\n"
                    "Dim s$\r\n"
                    "Dim mv As Variant\r\n"
                    "Global g As Long\r\n"
                    "Global gs As String\r\n"
                    "Sub Foo\r\n"
                    "  Dim x As Long\r\n"
                    "  Static k As Integer\r\n"
                    "  Static ks As String\r\n"
                    "End Sub\r\n"
                    "Sub Main\r\nEnd Sub\r\n"),
            0);
  EXPECT_TRUE(gCalls.empty());
  Module m = module();
  VarTable mod = m.moduleVars();
  // Offset 0 of the module's value area is the hidden lock field.
  EXPECT_EQ(one(mod, "m").offset, 4);
  EXPECT_EQ(one(mod, "m").flags, 0x04);
  EXPECT_EQ(one(mod, "s").offset, 0);
  EXPECT_EQ(one(mod, "s").flags, 0x16);
  EXPECT_EQ(one(mod, "mv").offset, 8);
  // STATIC locals live in the module area: in the procedure's table without
  // flag 4, and in the module table again under "_".
  VarTable foo = m.locals()["Foo"];
  EXPECT_EQ(one(foo, "x").offset, 0);
  EXPECT_EQ(one(foo, "k").offset, 24);
  EXPECT_EQ(one(foo, "k").flags, 0);
  EXPECT_EQ(one(foo, "ks").offset, 8);
  EXPECT_EQ(one(foo, "ks").flags, 0x12);
  size_t underscores = mod["_"].size();
  EXPECT_EQ(underscores, 3u);  // the lock field, k and ks
  EXPECT_EQ(m.descriptorCount(), 2);
  EXPECT_EQ(m.dataSize(), 2 * 8 + 26);
  // Globals are numbered from 1.
  VarTable g = m.globals();
  EXPECT_EQ(one(g, "g").offset, 1);
  EXPECT_EQ(one(g, "gs").offset, 2);
  EXPECT_EQ(one(g, "gs").flags, 0x16);
  EXPECT_TRUE(loads());
}

TEST_F(CompileStorage, ArraysGetDescriptorsAndLayouts) {
  ASSERT_EQ(compile("Dim ma(1 To 5, 0 To 3) As Long\r\n"
                    "Dim md() As String\r\n"
                    "Sub Main\r\n  Dim a(10) As Integer\r\nEnd Sub\r\n"),
            0);
  EXPECT_TRUE(gCalls.empty());
  Module m = module();
  ASSERT_EQ(m.layoutCount(), 3);
  VarTable mod = m.moduleVars();
  const Var &ma = one(mod, "ma");
  EXPECT_EQ(ma.datatype & 0xFFFF, 0x4081u);
  EXPECT_EQ(ma.flags, 0x17);
  std::string l = m.layout((uint16_t)(ma.datatype >> 16));
  const char fixed[] = "\x01\x00\x14\x00\x81\x00\x00\x00\x02\x00\x04\x00"
                       "\x01\x00\x05\x00\x00\x00\x03\x00";
  EXPECT_EQ(l, std::string(fixed, sizeof fixed - 1));
  const Var &md = one(mod, "md");
  EXPECT_EQ(md.offset, 8);
  std::string dyn = m.layout((uint16_t)(md.datatype >> 16));
  ASSERT_EQ(dyn.size(), 12u);
  EXPECT_EQ(dyn[8], 0);  // a dynamic array's shape is left to REDIM
  VarTable main = m.locals()["Main"];
  EXPECT_EQ(one(main, "a").flags, 0x17);
  EXPECT_EQ(m.descriptorCount(), 2);
}

TEST_F(CompileStorage, UnusedLocalsTakeNoSpaceWithoutZ) {
  ASSERT_EQ(compile("Dim m As Integer\r\nSub Main\r\n  Dim x As Long\r\nEnd Sub\r\n", ""), 0);
  Module m = module();
  EXPECT_TRUE(m.locals().empty());
  EXPECT_EQ(m.moduleVars().count("m"), 0u);
  EXPECT_EQ(m.dataSize(), 4);
  EXPECT_TRUE(loads());
}

TEST_F(CompileStorage, FrameOver32kIsReported) {
  EXPECT_NE(compile("Sub Main\r\n"
                    "  Dim a As String * 20000\r\n"
                    "  Dim b As String * 20000\r\n"
                    "End Sub\r\n"),
            0);
  EXPECT_TRUE(reported(-2417));
  EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

TEST_F(CompileStorage, RecordVariablesNameTheirLayouts) {
  ASSERT_EQ(compile("Type Inner\r\n  a As Integer\r\n  s As String\r\nEnd Type\r\n"
                    "Type Outer\r\n  n As Long\r\n  i As Inner\r\n  f As String * 5\r\nEnd Type\r\n"
                    "Dim o As Outer\r\n"
                    "Sub Main\r\n  Dim x As Inner\r\nEnd Sub\r\n"),
            0);
  EXPECT_TRUE(gCalls.empty());
  Module m = module();
  // Inner is built first (Outer nests it), once, and both variables name it
  // by layout number.
  ASSERT_EQ(m.layoutCount(), 2);
  VarTable mod = m.moduleVars();
  const Var &o = one(mod, "o");
  EXPECT_EQ(o.datatype, 0x12000u);
  EXPECT_EQ(o.flags, 0x16);  // a String inside: released and copied field by field
  VarTable main = m.locals()["Main"];
  EXPECT_EQ(one(main, "x").datatype, 0x2000u);
  std::string outer = m.layout(1);
  ASSERT_GE(outer.size(), 20u + 3 * 8);
  EXPECT_EQ(outer[0], 0);
  EXPECT_EQ((uint8_t)outer[16 - 2], 3);  // field count
  // The nested field carries Inner's layout number and its flags.
  EXPECT_EQ(outer.substr(28, 8), std::string("\x00\x20\x00\x00\x04\x00\x12\x00", 8));
  EXPECT_EQ(m.dataSize(), 4 + 19);
  EXPECT_TRUE(loads());
}

}  // namespace

namespace {

TEST_F(CompileStorage, DllDeclaresFillTheCallAndDllTables) {
  ASSERT_EQ(compile("Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"
                    "Declare Function Bp Lib \"KERNEL32\" Alias \"Beep\" (ByVal f As Long, ByVal d As Long) As Long\r\n"
                    "Sub Main\r\nEnd Sub\r\n"),
            0);
  EXPECT_TRUE(gCalls.empty());
  Module m = module();
  size_t ct = m.u16(48), dt = m.u16(50);
  ASSERT_NE(ct, 0u);
  ASSERT_NE(dt, 0u);
  ASSERT_EQ(m.u16(ct), 2);
  ASSERT_EQ(m.u16(dt), 2);
  for (uint16_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.u16(ct + 4 + 24 * i + 4), 0x81);       // result type
    EXPECT_EQ(m.u16(ct + 4 + 24 * i + 6), i);          // DLL-entry index
    EXPECT_EQ(m.u32(ct + 4 + 24 * i + 16) & 7, 0u);    // bound as a DLL function
    EXPECT_EQ(m.u16(dt + 4 + 8 * i), 0);               // one library for both
    EXPECT_EQ(m.u16(dt + 4 + 8 * i + 4), 0);           // by name
    EXPECT_EQ(m.u16(dt + 4 + 8 * i + 6), i);           // entry-name index
  }
  size_t ld = m.u16(54);
  EXPECT_EQ(m.names(ld + m.u16(ld)), std::vector<std::string>{"kernel32.dll"});
  EXPECT_EQ(m.names(ld + m.u16(ld + 2)), (std::vector<std::string>{"GetTickCount", "Beep"}));
  // The debug block names them as the script calls them.
  size_t db = m.u32(12);
  EXPECT_EQ(m.names(db + m.u16(db + 2)), (std::vector<std::string>{"GetTickCount", "Bp"}));
  EXPECT_TRUE(loads());  // both entries bind
}

}  // namespace
