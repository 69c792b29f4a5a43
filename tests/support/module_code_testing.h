// Reading a written module file as a host test sees it: the file's bytes,
// little-endian fields, the instruction table, a procedure's code found by
// name, and instruction listings of a procedure and of one statement.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <map>
#include <string>
#include <vector>

namespace {

std::string readAll(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Fields read past the end are 0.
uint16_t u16(const std::string &b, size_t at) {
  return at + 2 <= b.size() ? (uint16_t)((uint8_t)b[at] | ((uint8_t)b[at + 1] << 8)) : 0;
}
uint32_t u32(const std::string &b, size_t at) { return u16(b, at) | ((uint32_t)u16(b, at + 2) << 16); }

// ---- the instruction table --------------------------------------------------------

struct Op {
  std::string name;
  int length;  // 255: variable
  std::string operands;
};
const std::map<int, Op> &opTable() {
  static const std::map<int, Op> table = {
#define ZOR_OP(num, ident, name, len, operands, stack) {num, {#ident, len, operands}},
#include "../../vm/opcodes.def"
#undef ZOR_OP
  };
  return table;
}
int opNumber(const std::string &name) {
  for (auto &e : opTable())
    if (e.second.name == name) return e.first;
  ADD_FAILURE() << "no opcode " << name;
  return -1;
}
std::string nameOf(int op) {
  auto it = opTable().find(op);
  return it == opTable().end() ? "?" : it->second.name;
}

// The length of a variable-length instruction from its length word: ON GOTO
// counts its table after the word, the others count the whole instruction
// (padded to a word).
size_t variableLength(const Op &op, uint16_t word) {
  return op.name == "ON_GOTO" ? 2u + word : (size_t)word + (word & 1);
}

// ---- procedure code -------------------------------------------------------------------

// A procedure's code out of a module file: the procedure table (header
// offset 38) and the procedure-name list (header offset 40).
std::string procedureCode(const std::string &module, const char *name) {
  uint16_t table = u16(module, 38), names = u16(module, 40);
  if (!table || !names) return "";
  uint16_t count = u16(module, table);
  size_t p = names;
  for (uint16_t i = 0; i < count && p < module.size() && module[p]; ++i) {
    std::string n = module.c_str() + p;
    p += n.size() + 1;
    if (lstrcmpiA(n.c_str(), name) != 0) continue;
    size_t entry = table + 4 + 28u * i;
    uint32_t pos = u32(module, entry);
    uint16_t size = u16(module, entry + 22);
    return pos + size <= module.size() ? module.substr(pos, size) : "";
  }
  return "";
}

struct Instr {
  size_t at;
  int op;
  size_t length;
};

// Steps through the code by the instruction lengths; fails on a length that
// runs past the end.
std::vector<Instr> decode(const std::string &code) {
  std::vector<Instr> out;
  size_t at = 0;
  while (at < code.size()) {
    int op = u16(code, at);
    auto it = opTable().find(op);
    if (it == opTable().end() || at + 2 > code.size()) {
      ADD_FAILURE() << "bad opcode " << op << " at " << at;
      break;
    }
    size_t len = (size_t)it->second.length;
    if (len == 255) len = variableLength(it->second, u16(code, at + 2));
    if (len < 2 || at + len > code.size()) {
      ADD_FAILURE() << it->second.name << " at " << at << " runs past the end";
      break;
    }
    out.push_back({at, op, len});
    at += len;
  }
  return out;
}

// ---- listings -----------------------------------------------------------------------------

// The code of the module from its first procedure's ENTER_W (followed by a
// statement mark) to that procedure's LEAVE, or with `pastLeave` on through
// the procedures that follow it up to the first byte pair that is no
// instruction; each instruction as "NAME(operand words)", a variable-length
// one as its length word and then its bytes.
std::vector<std::string> codeListing(const std::string &m, bool pastLeave = false) {
  std::vector<std::string> r;
  size_t at = std::string::npos;
  for (size_t i = 0; i + 12 <= m.size(); ++i)
    if (m[i] == '\x97' && m[i + 1] == 0 && m[i + 10] == 7 && m[i + 11] == 0) {
      at = i;
      break;
    }
  while (at != std::string::npos && at + 2 <= m.size()) {
    auto it = opTable().find(u16(m, at));
    if (it == opTable().end() || it->second.length < 2) break;
    std::string s = it->second.name;
    size_t length = (size_t)it->second.length;
    if (length == 255) {
      uint16_t word = u16(m, at + 2);
      s += "(" + std::to_string(word);
      for (size_t j = 4; j < word; ++j) s += "," + std::to_string((uint8_t)m[at + j]);
      s += ")";
      length = word < 4 ? 4 : variableLength(it->second, word);
    } else if (length > 2) {
      s += "(";
      for (size_t j = 2; j + 1 < length; j += 2) s += (j > 2 ? "," : "") + std::to_string(u16(m, at + j));
      s += ")";
    }
    r.push_back(s);
    at += length;
    if (!pastLeave && s.rfind("LEAVE", 0) == 0) break;
  }
  return r;
}

// The instructions of statement `line` (after its STATEMENT_W) in a listing,
// joined by spaces.
std::string statementListing(const std::vector<std::string> &code, int line) {
  std::string mark = "STATEMENT_W(" + std::to_string(line) + ")", s;
  bool in = false;
  for (const std::string &w : code) {
    if (w.rfind("STATEMENT_W(", 0) == 0 || w.rfind("LEAVE", 0) == 0) {
      if (in) break;
      in = w == mark;
      continue;
    }
    if (in) s += (s.empty() ? "" : " ") + w;
  }
  return s;
}

}  // namespace
