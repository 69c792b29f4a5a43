// Compiled module files byte by byte: every section at the place the file
// order and the padding rules give it, the counted tables and name lists
// with their sizes, the constant pool with reuse, and the limits of the
// writer reported as compile errors (no file written, no wrapped offsets).
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "compile_api_testing.h"
#include "short_write_testing.h"
#include "zor.h"

namespace {

size_t pad4(size_t n) { return (n + 3) & ~(size_t)3; }

// ---- an independent reader of the file layout -----------------------------------------

// Reads fields of a module file; reads outside the file give 0 and are
// counted as problems.
class ModuleWalk {
public:
  explicit ModuleWalk(const std::string &bytes) : f(bytes) {}

  uint8_t u8(size_t at) {
    if (at >= f.size()) return fault("read past the end at " + std::to_string(at)), 0;
    return (uint8_t)f[at];
  }
  uint16_t u16(size_t at) { return (uint16_t)(u8(at) | (u8(at + 1) << 8)); }
  uint32_t u32(size_t at) { return u16(at) | ((uint32_t)u16(at + 2) << 16); }

  // A name list at `at`: its names; `size` gets its unpadded size. The
  // padding up to a multiple of 4 (counted from the file start) must be 0.
  std::vector<std::string> names(size_t at, size_t *size, const char *what) {
    std::vector<std::string> out;
    size_t p = at;
    while (p < f.size() && f[p]) {
      size_t e = f.find('\0', p);
      if (e == std::string::npos) break;
      out.push_back(f.substr(p, e - p));
      p = e + 1;
    }
    if (p >= f.size()) fault(std::string(what) + ": name list runs past the end");
    *size = p + 1 - at;
    zeros(p + 1, at + pad4(*size), what);
    return out;
  }
  void zeros(size_t from, size_t to, const std::string &what) {
    for (size_t i = from; i < to; ++i)
      if (u8(i) != 0) {
        fault(what + ": padding byte " + std::to_string(i) + " is not 0");
        return;
      }
  }
  void expect(bool ok, const std::string &what) {
    if (!ok) fault(what);
  }
  void fault(const std::string &what) { problems.push_back(what); }

  // Walks the whole file by the layout rules.
  void walk();

  const std::string &f;
  std::vector<std::string> problems;
  // What the walk found.
  uint16_t procCount = 0;
  std::vector<std::string> procNames;
  std::vector<uint32_t> codePos, codeSize;
  uint32_t totalCode = 0;
  std::vector<std::string> moduleVarNames;
  uint16_t layoutCount = 0;
  std::vector<std::vector<std::string>> localNames;  // per procedure
};

void ModuleWalk::walk() {
  expect(f.size() >= 68, "shorter than the header");
  if (f.size() < 68) return;
  expect(u8(0) == 3, "format byte");
  zeros(1, 8, "header reserved bytes");
  expect(u16(24) == 0xFEED, "magic");
  expect(u16(26) == 0x0413, "version");
  expect(u16(66) == 0, "header reserved word");

  size_t pos = 68, n = 0;
  // Constant data.
  uint16_t constAt = u16(30), constSize = u16(32);
  if (constAt) {
    expect(constAt == pos, "constant data at " + std::to_string(constAt) + ", expected " + std::to_string(pos));
    zeros(constAt + constSize, constAt + pad4(constSize), "constant data");
    pos += pad4(constSize);
  } else {
    expect(constSize == 0, "constant size without constant data");
  }
  // Procedure table and the local tables after it.
  uint16_t procTable = u16(38);
  if (procTable) {
    expect(procTable == pos, "procedure table at " + std::to_string(procTable) + ", expected " + std::to_string(pos));
    procCount = u16(procTable);
    expect(procCount > 0, "empty procedure table written");
    expect(u16(procTable + 2) == 0, "procedure table word");
    pos = procTable + 4 + 28u * procCount;
    localNames.resize(procCount);
    for (uint16_t i = 0; i < procCount; ++i) {
      size_t e = procTable + 4 + 28u * i;
      codePos.push_back(u32(e));
      int32_t locals = (int32_t)u32(e + 8);
      expect(locals == 0 || locals == -1, "local-table field of procedure " + std::to_string(i));
      expect(u32(e + 12) == 0, "local-name field of procedure " + std::to_string(i));
      expect(u16(e + 16) == 0 && u16(e + 26) == 0, "reserved words of procedure " + std::to_string(i));
      codeSize.push_back(u16(e + 22));
      expect((u16(e + 24) & ~3u) == 0, "scope flags of procedure " + std::to_string(i));
      totalCode += u16(e + 22);
      if (locals != -1) continue;
      uint16_t count = u16(pos), word = u16(pos + 2), orFlags = 0;
      expect(count > 0 && count <= 1024, "local count of procedure " + std::to_string(i));
      for (uint16_t j = 0; j < count; ++j) orFlags |= u16(pos + 4 + 8u * j + 6);
      // The word holds the flags of the frame's own variables (STATIC ones
      // are not part of it).
      expect((word & ~orFlags) == 0, "local table word has flags no entry has");
      pos += 4 + 8u * count;
      localNames[i] = names(pos, &n, "local names");
      expect(localNames[i].size() == count, "one local name per entry");
      pos += pad4(n);
    }
  }
  auto counted = [&](int headerAt, size_t entry, const char *what) {
    uint16_t at = u16(headerAt);
    if (!at) return;
    expect(at == pos, std::string(what) + " at " + std::to_string(at) + ", expected " + std::to_string(pos));
    uint16_t count = u16(at);
    expect(count > 0, std::string("empty ") + what + " written");
    expect(u16(at + 2) == 0, std::string(what) + " word");
    pos = at + 4 + entry * count;
  };
  auto list = [&](int headerAt, const char *what) -> std::vector<std::string> {
    uint16_t at = u16(headerAt);
    if (!at) return {};
    expect(at == pos, std::string(what) + " at " + std::to_string(at) + ", expected " + std::to_string(pos));
    auto v = names(at, &n, what);
    expect(!v.empty(), std::string("empty ") + what + " written");
    pos = at + pad4(n);
    return v;
  };
  counted(42, 8, "external-declaration table");
  procNames = list(40, "procedure names");
  expect(procNames.size() == procCount, "one procedure name per procedure");
  list(44, "external scripts");
  list(46, "external-declaration names");
  counted(48, 24, "call table");
  counted(50, 8, "DLL-entry table");

  // Load-data block.
  uint16_t ld = u16(54), ldSize = u16(52);
  expect(ld == pos, "load data at " + std::to_string(ld) + ", expected " + std::to_string(pos));
  {
    size_t q = 8;
    uint16_t libs = u16(ld), entries = u16(ld + 2), globals = u16(ld + 4), gnames = u16(ld + 6);
    if (libs) {
      expect(libs == q, "DLL-library list offset");
      names(ld + libs, &n, "DLL libraries");
      q = libs + pad4(n);
    }
    if (entries) {
      expect(entries == q, "DLL-entry-name list offset");
      names(ld + entries, &n, "DLL entry names");
      q = entries + pad4(n);
    }
    if (globals) {
      expect(globals == q, "global table offset");
      uint16_t count = u16(ld + globals);
      q = globals + 4 + 16u * count;
      expect(gnames == q, "global-name list offset");
      auto g = names(ld + gnames, &n, "global names");
      expect(g.size() == count, "one global name per entry");
      q = gnames + pad4(n);
    } else {
      expect(gnames == 0, "global names without a table");
    }
    expect(ldSize == q, "load-data size " + std::to_string(ldSize) + ", expected " + std::to_string(q));
  }
  pos = ld + ldSize;
  uint16_t base = u16(28);
  expect(base == pos, "script base " + std::to_string(base) + ", expected " + std::to_string(pos));
  expect(base < 65364, "script base at the readers' limit");

  // Procedure code, unpadded, in procedure order.
  uint32_t at = base;
  for (size_t i = 0; i < codePos.size(); ++i) {
    expect(codePos[i] == at, "code of procedure " + std::to_string(i) + " at " + std::to_string(codePos[i]) +
                                 ", expected " + std::to_string(at));
    at += codeSize[i];
  }

  // Shared-data block.
  uint32_t sd = u32(8);
  uint16_t sdSize = u16(56);
  expect(sd == base + totalCode, "shared data at " + std::to_string(sd) + ", expected " +
                                     std::to_string(base + totalCode));
  {
    size_t q = 12;
    uint16_t mv = u16(sd), mvNames = u16(sd + 2), info = u16(sd + 8), layouts = u16(sd + 10);
    expect(u16(sd + 4) == 0 && u16(sd + 6) == 0, "shared-data reserved words");
    if (mv) {
      expect(mv == 12, "module-variable table offset");
      uint16_t count = u16(sd + mv), word = u16(sd + mv + 2), orFlags = 0;
      for (uint16_t j = 0; j < count; ++j) orFlags |= u16(sd + mv + 4 + 8u * j + 6);
      expect(word == orFlags, "module-variable table word is the OR of the flags");
      q = mv + 4 + 8u * count;
      expect(mvNames == q, "module-variable names offset");
      moduleVarNames = names(sd + mvNames, &n, "module-variable names");
      expect(moduleVarNames.size() == count, "one module-variable name per entry");
      q = mvNames + pad4(n);
    }
    if (layouts) {
      expect(layouts == q, "layout table offset");
      layoutCount = u16(sd + layouts);
      expect(u16(sd + layouts + 2) == 0, "layout table word");
      size_t tableEnd = layouts + 28u * layoutCount - 20;
      zeros(sd + layouts + 4 + 4u * layoutCount, sd + tableEnd, "layout table");
      q = tableEnd;
      for (uint16_t j = 0; j < layoutCount; ++j) {
        uint32_t off = u32(sd + layouts + 4 + 4u * j);
        expect(off == q, "layout " + std::to_string(j) + " offset");
        uint16_t size = u16(sd + off + 2);
        expect(u8(sd + off) <= 2, "layout kind");
        q = off + pad4(size);
      }
    }
    if (info) {
      expect(info == q, "procedure-information area offset " + std::to_string(info) + ", expected " + std::to_string(q));
      size_t areaEnd = info + 8u * procCount - 4;
      zeros(sd + info + 4u * procCount, sd + areaEnd, "procedure-information area");
      q = areaEnd;
      for (uint16_t j = 0; j < procCount; ++j) {
        uint32_t off = u32(sd + info + 4u * j);
        expect(off == q, "information record " + std::to_string(j) + " offset");
        uint16_t params = (uint16_t)(u16(sd + off) - 1);
        expect(u16(sd + off + 2) == 0, "information record word");
        size_t names0 = off + 8 + 4u * params;
        names(sd + names0, &n, "parameter names");
        q = pad4(names0 + n);
      }
    } else {
      expect(procCount == 0, "procedures without information records");
    }
    expect(sdSize == q, "shared-data size " + std::to_string(sdSize) + ", expected " + std::to_string(q));
  }

  // Debug block, then the two trailing tables, each right after the other.
  uint32_t db = u32(12);
  uint16_t dbSize = u16(58);
  expect(db == sd + sdSize, "debug block position");
  expect(u16(db) == 0, "debug header word");
  {
    size_t q = 4;
    if (uint16_t dl = u16(db + 2)) {
      expect(dl == 4, "DLL-procedure name list offset");
      names(db + dl, &n, "DLL procedure names");
      q = 4 + pad4(n);
    }
    expect(dbSize == q, "debug size " + std::to_string(dbSize) + ", expected " + std::to_string(q));
  }
  uint32_t end = db + dbSize;
  uint32_t cls = u32(16), ext = u32(20);
  uint16_t clsSize = u16(60), extSize = u16(62);
  if (clsSize) {
    expect(cls == end, "class table position");
    end += clsSize;
  } else {
    expect(cls == 0, "class table position without a table");
  }
  if (extSize) {
    expect(ext == end, "external-procedure table position");
    expect(u16(ext) >= 2, "external-procedure count word");
    end += extSize;
  } else {
    expect(ext == 0, "external-procedure table position without a table");
  }
  expect(f.size() == end, "file size " + std::to_string(f.size()) + ", expected " + std::to_string(end));
}

std::string describe(const std::vector<std::string> &v) {
  std::string s;
  for (auto &x : v) s += "\n  " + x;
  return s;
}

// ---- the fixture ------------------------------------------------------------------------

class ModuleBytes : public CompileApiTest {
protected:
  // Each compile removes the module of the one before.
  ModuleBytes() : CompileApiTest("zorbytes") { freshOutput = true; }
  // Compiles, expects a module, walks it and expects no problem.
  std::string module(const std::string &source, const char *options = nullptr) {
    int r = compile(source, options);
    EXPECT_EQ(r, 0) << reports();
    std::string bytes = readAll(out);
    EXPECT_FALSE(bytes.empty());
    ModuleWalk w(bytes);
    w.walk();
    EXPECT_TRUE(w.problems.empty()) << describe(w.problems);
    return bytes;
  }
  // The module loads (the loader's checks accept it).
  void expectLoads() {
    zorModuleHandle h = 0;
    ASSERT_EQ(ZorLoad(inst, out.c_str(), &h), 0);
    EXPECT_EQ(ZorUnload(inst, h), 0);
  }
};

// ---- layout ---------------------------------------------------------------------------

// The smallest module with a procedure, field by field. The module always
// holds its hidden "_" variable (the lock field at offset 0 of the module's
// data), so its shared-data block is the 12-byte header, the one-entry
// module-variable table (12), its name list ("_", padded to 4), the 4-byte
// information area and the 12-byte record: 44 bytes.
TEST_F(ModuleBytes, SmallestModuleWithOneProcedure) {
  std::string m = module("Sub Main\r\nEnd Sub\r\n");
  ASSERT_GE(m.size(), 68u);
  EXPECT_EQ(u16(m, 30), 0);  // no constants
  EXPECT_EQ(u16(m, 38), 68);  // procedure table: 4 + 28
  EXPECT_EQ(u16(m, 68), 1);
  EXPECT_EQ(u16(m, 40), 100);  // "Main", NUL, NUL, padded to 8
  EXPECT_EQ(m.substr(100, 8), std::string("Main\0\0\0\0", 8));
  for (int at : {42, 44, 46, 48, 50}) EXPECT_EQ(u16(m, at), 0) << at;
  EXPECT_EQ(u16(m, 54), 108);  // load data: 8 bytes of zeros
  EXPECT_EQ(u16(m, 52), 8);
  EXPECT_EQ(m.substr(108, 8), std::string(8, '\0'));
  EXPECT_EQ(u16(m, 28), 116);  // script base
  EXPECT_EQ(u32(m, 68 + 4), 116u);  // Main's code
  uint16_t code = u16(m, 68 + 4 + 22);
  EXPECT_GT(code, 0);
  EXPECT_EQ(u16(m, 68 + 4 + 18), 1);  // first line
  EXPECT_EQ(u16(m, 68 + 4 + 20), 2);  // end line
  uint32_t sd = u32(m, 8);
  EXPECT_EQ(sd, 116u + code);
  EXPECT_EQ(u16(m, 56), 44);
  // Shared-data header: module variables at 12, their names at 24, the
  // information area at 28, no layouts.
  EXPECT_EQ(u16(m, sd), 12);
  EXPECT_EQ(u16(m, sd + 2), 24);
  EXPECT_EQ(u16(m, sd + 8), 28);
  EXPECT_EQ(u16(m, sd + 10), 0);
  EXPECT_EQ(u16(m, sd + 12), 1);         // one module variable
  EXPECT_EQ(u16(m, sd + 14), 0x203);     // its flags, as the table word
  EXPECT_EQ(u32(m, sd + 16), 14u);       // the lock field's datatype
  EXPECT_EQ(u16(m, sd + 20), 0);         // at offset 0
  EXPECT_EQ(u16(m, sd + 22), 0x203);
  EXPECT_EQ(m.substr(sd + 24, 4), std::string("_\0\0\0", 4));
  EXPECT_EQ(u32(m, sd + 28), 32u);       // Main's information record
  EXPECT_EQ(u16(m, sd + 32), 1);         // no parameters
  EXPECT_EQ(u16(m, sd + 34), 0);
  EXPECT_EQ(m.substr(sd + 40, 4), std::string(4, '\0'));  // empty name list, padded
  // Debug block: 4 bytes, no DLL names; no trailing tables.
  EXPECT_EQ(u32(m, 12), sd + 44);
  EXPECT_EQ(u16(m, 58), 4);
  EXPECT_EQ(u32(m, 16), 0u);
  EXPECT_EQ(u32(m, 20), 0u);
  EXPECT_EQ(m.size(), sd + 48);
  // The data area holds the lock field alone.
  EXPECT_EQ(u16(m, 36), 0);
  EXPECT_GT(u16(m, 34), 0);
  expectLoads();
}

TEST_F(ModuleBytes, ModulesWithoutProceduresStillHaveTheirBlocks) {
  std::string m = module("' nothing but a comment\r\n");
  EXPECT_EQ(u16(m, 38), 0);
  EXPECT_EQ(u16(m, 40), 0);
  EXPECT_EQ(u16(m, 52), 8);
  EXPECT_EQ(u16(m, 58), 4);
  uint32_t sd = u32(m, 8);
  EXPECT_EQ(u16(m, sd + 8), 0);  // no information area
  expectLoads();
}

// A table of scripts using more of the format, each walked by the rules.
TEST_F(ModuleBytes, SectionsFollowTheFileOrderAndPadding) {
  const char *sources[] = {
      "Const Greeting = \"hello\"\r\nConst Answer = 42\r\nConst Pi = 3.25\r\n",
      "Dim shared1 As Integer\r\nDim text1 As String\r\nDim arr1(10) As Long\r\n"
      "Sub Main\r\n Print \"abc\"; text1; shared1\r\nEnd Sub\r\n",
      "Sub Main\r\n Dim a As Integer, b As Long, c As String, d As Variant\r\n"
      " For a = 1 To 2\r\n  Print a; \"x\"\r\n Next\r\nEnd Sub\r\n"
      "Sub Helper(first As Integer, second As String)\r\n Print first; second\r\nEnd Sub\r\n"
      "Function Twice(v As Long) As Long\r\nEnd Function\r\n",
      "Type Pair\r\n x As Integer\r\n y As String\r\nEnd Type\r\nType Triple\r\n p As Pair\r\n z As Double\r\nEnd Type\r\n"
      "Sub Main\r\n Dim t As Triple\r\n Dim q As Pair\r\nEnd Sub\r\n",
      "Sub Main\r\n Static counter As Integer\r\n Static label As String\r\n Print counter; label\r\nEnd Sub\r\n",
  };
  for (const char *src : sources) {
    SCOPED_TRACE(src);
    module(src, "-ZA");
    if (!HasFailure()) expectLoads();
  }
}

TEST_F(ModuleBytes, LayoutTableSizes) {
  // One layout: count, zero word, one offset (8 bytes); two: 36.
  std::string one =
      module("Type Pair\r\n x As Integer\r\nEnd Type\r\nSub Main\r\n Dim p As Pair\r\n p.x = 1\r\nEnd Sub\r\n");
  std::string two = module(
      "Type Pair\r\n x As Integer\r\nEnd Type\r\nType Other\r\n y As Long\r\nEnd Type\r\n"
      "Sub Main\r\n Dim p As Pair\r\n Dim o As Other\r\n p.x = 1\r\n o.y = 2\r\nEnd Sub\r\n");
  for (auto *m : {&one, &two}) {
    ModuleWalk w(*m);
    w.walk();
    uint32_t sd = u32(*m, 8);
    uint16_t t = u16(*m, sd + 10);
    ASSERT_NE(t, 0);
    uint16_t count = u16(*m, sd + t);
    EXPECT_EQ(count, m == &one ? 1 : 2);
    // The first layout follows the table directly.
    EXPECT_EQ(u32(*m, sd + t + 4), (uint32_t)(t + 28 * count - 20));
    // A record layout: kind 0, size = 20 + 8 per field + names, padded.
    uint32_t l = sd + u32(*m, sd + t + 4);
    EXPECT_EQ((uint8_t)(*m)[l], 0);
    EXPECT_EQ(u16(*m, l + 14), 1);  // one field
    EXPECT_EQ(u16(*m, l + 2), 20 + 8 + 2 + 5 + 1);  // "x", "Pair" (or "Other"), empty name
    EXPECT_EQ(u32(*m, l + 4), 0u);  // no name pointer in the file
  }
}


// ---- the constant pool ------------------------------------------------------------------

// The written pool: its bytes.
std::string pool(const std::string &m) { return m.substr(u16(m, 30), u16(m, 32)); }

// Module variables and their names.
struct VarEntry {
  std::string name;
  uint32_t datatype;
  uint16_t offset, flags;
};
std::vector<VarEntry> moduleVars(const std::string &m) {
  std::vector<VarEntry> v;
  uint32_t sd = u32(m, 8);
  uint16_t t = u16(m, sd), names = u16(m, sd + 2);
  if (!t) return v;
  size_t p = sd + names;
  for (uint16_t i = 0; i < u16(m, sd + t); ++i) {
    size_t e = sd + t + 4 + 8u * i;
    std::string n = m.c_str() + p;
    p += n.size() + 1;
    v.push_back({n, u32(m, e), u16(m, e + 4), u16(m, e + 6)});
  }
  return v;
}

TEST_F(ModuleBytes, ConstantPoolReusesEqualBytes) {
  std::string m = module(
      "Const G = \"bc\"\r\nConst Z = 0\r\n"
      "Sub Main\r\n Print \"abc\"\r\n Print \"abc\"\r\n Print G; Z\r\nEnd Sub\r\n");
  std::string p = pool(m);
  const std::string abc("\x03\x00" "abc\x00", 6);
  // The literal is pooled once, as {length, characters, NUL}.
  size_t first = p.find(abc);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(p.find(abc, first + 1), std::string::npos);
  EXPECT_EQ(first % 4, 0u);
  // The string constant is its characters alone, found inside the literal;
  // the Integer 0 is two zero bytes, found in what is already there. Neither
  // takes room of its own.
  uint32_t gOffset = 0xFFFF, zOffset = 0xFFFF;
  for (const VarEntry &v : moduleVars(m)) {
    if (v.name == "G") {
      gOffset = v.offset;
      EXPECT_EQ(v.datatype, (2u << 16) | 6);  // a fixed string of its length
      EXPECT_EQ(v.flags & 0x20, 0x20);
    }
    if (v.name == "Z") zOffset = v.offset;
  }
  ASSERT_LT(gOffset + 2, p.size() + 1);
  EXPECT_EQ(p.substr(gOffset, 2), "bc");
  ASSERT_LT(zOffset + 2, p.size() + 1);
  EXPECT_EQ(p.substr(zOffset, 2), std::string(2, '\0'));
  // Only "abc" (8 padded) and the "bc" literal of PRINT G (5, padded to 8).
  EXPECT_EQ(p.size(), 16u) << p.size();
  expectLoads();
}

// The pool holds 20,480 bytes: 80 distinct literals fill 20,476 of them; a
// 4-byte item still fits, a 5-byte one (8 with its padding) does not.
TEST_F(ModuleBytes, ConstantPoolLimit) {
  auto source = [](const char *last) {
    std::string s = "Sub Main\r\n";
    for (int i = 0; i < 80; ++i) {
      size_t n = i < 79 ? 253 : 249;  // 256 and 252 bytes with length, NUL, padding
      char head[8];
      sprintf(head, "N%03d", i);
      s += " Print \"" + (head + std::string(n - 4, (char)('A' + i % 26))) + "\"\r\n";
    }
    return s + " Print \"" + last + "\"\r\nEnd Sub\r\n";
  };
  std::string m = module(source("x"));
  EXPECT_EQ(u16(m, 32), 20480);
  EXPECT_NE(compile(source("xy")), 0);
  EXPECT_EQ(reported(-2153), 1) << reports();
  EXPECT_FALSE(exists(out));
}

// ---- limits -------------------------------------------------------------------------------

// n copies of the pattern, "#" replaced by the copy's number.
std::string repeat(int n, const std::string &pattern) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::string one = pattern;
    for (size_t at; (at = one.find('#')) != std::string::npos;) one.replace(at, 1, std::to_string(i));
    s += one;
  }
  return s;
}

// Each limit of the writer is a reported compile error; nothing is written
// (no wrapped sizes or offsets reach a file), one below it compiles.
TEST_F(ModuleBytes, TableAndBlockLimitsAreCompileErrors) {
  std::string longName(30, 'q');
  // Distinct DLL functions, each called once (a call-table and a DLL entry each).
  auto dllCalls = [](int n) {
    return repeat(n, "Declare Sub f# Lib \"kernel32\" Alias #\r\n") + "Sub Main\r\n" +
           repeat(n, " f#\r\n") + "End Sub\r\n";
  };
  struct Case {
    const char *what;
    std::string fits, fails;
    int error;
  } cases[] = {
      {"procedures", repeat(512, "Sub P#\r\nEnd Sub\r\n"), repeat(513, "Sub P#\r\nEnd Sub\r\n"), -2154},
      // The hidden "_" takes one of the 1,024 module-variable entries.
      {"module variables", repeat(1023, "Dim v# As Integer\r\n"), repeat(1024, "Dim v# As Integer\r\n"), -2159},
      {"locals", "Sub Main\r\n" + repeat(1024, " Dim v# As Integer\r\n") + "End Sub\r\n",
       "Sub Main\r\n" + repeat(1025, " Dim v# As Integer\r\n") + "End Sub\r\n", -2161},
      {"globals", repeat(1024, "Global g# As Integer\r\n"), repeat(1025, "Global g# As Integer\r\n"), -2162},
      {"record types", repeat(512, "Type T#\r\n f As Integer\r\nEnd Type\r\nDim v# As T#\r\n"),
       repeat(513, "Type T#\r\n f As Integer\r\nEnd Type\r\nDim v# As T#\r\n"), -2150},
      // 2,560 calls would already take the resident part past 64 KB (32
      // bytes of tables each); the 2,561st is refused as it is compiled.
      {"DLL functions", dllCalls(1500), dllCalls(2561), -2152},
      // Local tables of 10 procedures x 400 long names: far above 64 KB of
      // resident data.
      {"script base", repeat(1, "Sub P#\r\n" + repeat(400, " Dim " + longName + "# As Integer\r\n") + "End Sub\r\n"),
       repeat(10, "Sub P#\r\n" + repeat(400, " Dim " + longName + "# As Integer\r\n") + "End Sub\r\n"), -2157},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    module(c.fits, "-ZA");
    EXPECT_NE(compile(c.fails, "-ZA"), 0);
    EXPECT_EQ(reported(c.error), 1) << reports();
    EXPECT_FALSE(exists(out));
    EXPECT_FALSE(exists(out + ".$tmp"));
  }
}

// Blocks beyond 64 KB: shared data (procedure-information records with
// their parameter names) and load data (1,024 globals with long names plus
// DLL entry names) and debug data (the names by which scripts call DLL
// procedures: their pool filling up is the debug block passing 64 KB).
TEST_F(ModuleBytes, BlocksAbove64KAreCompileErrors) {
  std::string params;
  for (int i = 0; i < 20; ++i)
    params += std::string(i ? ", " : "") + "parameter_with_a_long_name_" + std::to_string(100 + i) + " As Integer";
  auto manyProcs = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Sub P" + std::to_string(i) + "(" + params + ")\r\nEnd Sub\r\n";
    return s;
  };
  auto dllCalls = [](int n, bool longAlias, bool longScriptName) {
    std::string decl, body;
    for (int i = 0; i < n; ++i) {
      std::string name = (longScriptName ? std::string(30, 'f') : std::string("f")) + std::to_string(i);
      std::string alias = longAlias ? "\"" + std::string(220, 'e') + std::to_string(i) + "\"" : std::to_string(i + 1);
      decl += "Declare Sub " + name + " Lib \"kernel32\" Alias " + alias + " ()\r\n";
      body += " " + name + "\r\n";
    }
    return decl + "Sub Main\r\n" + body + "End Sub\r\n";
  };
  std::string globals = repeat(1024, "Global " + std::string(35, 'g') + "# As Integer\r\n");
  struct Case {
    const char *what;
    std::string fits, fails;
    int error;
  } cases[] = {
      {"shared data", manyProcs(60), manyProcs(100), -2156},
      {"load data", globals + dllCalls(10, true, false), globals + dllCalls(60, true, false), -2155},
      {"debug names", dllCalls(1400, false, true), dllCalls(2100, false, true), -2158},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    module(c.fits, "-ZA");
    EXPECT_NE(compile(c.fails, "-ZA"), 0);
    EXPECT_EQ(reported(c.error), 1) << reports();
    EXPECT_EQ(gCalls.size(), 1u) << reports();
    EXPECT_FALSE(exists(out));
  }
}

TEST_F(ModuleBytes, DllLibrariesAndEntries) {
  auto libs = [](int n) {
    std::string decl, body;
    for (int i = 0; i < n; ++i) {
      decl += "Declare Sub s" + std::to_string(i) + " Lib \"lib" + std::to_string(i) + "\" ()\r\n";
      body += " s" + std::to_string(i) + "\r\n";
    }
    // The same library twice is one library entry.
    decl += "Declare Sub again Lib \"LIB0.DLL\" ()\r\n";
    body += " again\r\n";
    return decl + "Sub Main\r\n" + body + "End Sub\r\n";
  };
  std::string m = module(libs(128));
  uint16_t dt = u16(m, 50);
  ASSERT_NE(dt, 0);
  EXPECT_EQ(u16(m, dt), 129);  // 129 entries
  EXPECT_EQ(u16(m, dt + 4 + 8 * 128), 0);  // "again" uses library 0
  EXPECT_NE(compile(libs(129)), 0);
  EXPECT_EQ(reported(-2151), 1) << reports();

  // By ordinal: flag bit 0 and the ordinal; by name: flag 0 and the name's index.
  m = module(
      "Declare Function ByNumber Lib \"kernel32\" Alias 12 () As Long\r\n"
      "Declare Function ByName Lib \"user32\" Alias \"GetTickCount\" () As Long\r\n"
      "Sub Main\r\n Print ByNumber() + ByName()\r\nEnd Sub\r\n");
  dt = u16(m, 50);
  ASSERT_EQ(u16(m, dt), 2);
  EXPECT_EQ(m.substr(dt + 4, 16), std::string("\0\0\0\0\x01\0\x0c\0" "\x01\0\0\0\0\0\0\0", 16));
  uint16_t ld = u16(m, 54);
  EXPECT_EQ(m.c_str() + ld + u16(m, ld), std::string("kernel32.dll"));
  EXPECT_EQ(m.c_str() + ld + u16(m, ld + 2), std::string("GetTickCount"));
  uint32_t db = u32(m, 12);
  EXPECT_EQ(u16(m, db + 2), 4);
  EXPECT_EQ(m.substr(db + 4, 16), std::string("ByNumber\0ByName\0\0", 16));
}

// A procedure above 32 KB is refused once, at the statement start that
// notices it; the optimiser runs before that check, so the same source with
// "-O" (14 instead of 18 bytes per statement) fits.
TEST_F(ModuleBytes, ProcedureSizeLimit) {
  std::string src = "Sub Main\r\n Dim x As Integer\r\n" + repeat(2000, " x = x + 1\r\n") + "End Sub\r\n";
  EXPECT_NE(compile(src), 0);
  EXPECT_EQ(reported(-2305), 1) << reports();
  EXPECT_FALSE(exists(out));
  std::string m = module(src, "-O");
  EXPECT_GT(u16(m, u16(m, 38) + 4 + 22), 27000);
  expectLoads();
}


// The walker itself notices a block that is not where the rules put it.
TEST_F(ModuleBytes, TheLayoutWalkNoticesMisplacedBlocks) {
  std::string m = module("Sub Main\r\n Print \"x\"\r\nEnd Sub\r\n");
  struct Damage {
    size_t at;
    uint8_t value;
  } damages[] = {{8, (uint8_t)(m[8] + 4)}, {56, (uint8_t)(m[56] + 4)}, {28, (uint8_t)(m[28] + 2)}, {101, 'X'}};
  for (const Damage &d : damages) {
    std::string bad = m;
    bad[d.at] = (char)d.value;
    ModuleWalk w(bad);
    w.walk();
    EXPECT_FALSE(w.problems.empty()) << "byte " << d.at;
  }
}

// Writes that fail part-way: the compile reports
// "Disk Full?" and no partial module is left behind, whether or not an
// older module was there.
TEST_F(ModuleBytes, DiskFullLeavesNoPartialModule) {
  const std::string src = "Sub Main\r\n Print \"a text long enough to need more than the budget\"\r\nEnd Sub\r\n";
  std::string whole = module(src);
  ASSERT_EQ(ZorGetFileSystemEx(inst, &gDefaults, sizeof gDefaults), 0);
  zorFileSystemEx hooks = gDefaults;
  hooks.writeFile = limitedWrite;
  ASSERT_EQ(ZorSetFileSystemEx(inst, &hooks, sizeof hooks), 0);
  for (long budget : {0L, 40L, (long)whole.size() - 1}) {
    SCOPED_TRACE(budget);
    DeleteFileA(out.c_str());
    gWriteBudget = budget;
    gCalls.clear();
    FILE *f = fopen((dir + "in.zbs").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(src.data(), 1, src.size(), f);
    fclose(f);
    int r = ZorCompile(inst, (dir + "in.zbs").c_str(), out.c_str(), onError, nullptr, nullptr, nullptr);
    gWriteBudget = -1;
    EXPECT_NE(r, 0);
    EXPECT_EQ(reported(-2245), 1) << reports();
    std::string left = readAll(out);
    EXPECT_TRUE(left.empty()) << left.size() << " bytes of a partial module left";
    zorModuleHandle h = 0;
    if (exists(out)) {
      EXPECT_NE(ZorLoad(inst, out.c_str(), &h), 0);
    }
  }
  ASSERT_EQ(ZorSetFileSystemEx(inst, &gDefaults, sizeof gDefaults), 0);
}

}  // namespace
