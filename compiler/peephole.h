// The peephole optimiser ("-O"): a small LALR(1) parser whose tokens are the
// instructions of one statement. Its reductions copy every instruction into
// a 100-byte output area, except three pairs that become one shorter
// instruction each:
//   PUSHA_LOC_W slot, STORE2  ->  STORE_LOC2 slot
//   PUSHA_LOC_W slot, STORE4  ->  STORE_LOC4 slot
//   PUSHI_1, ADD_I            ->  INC_I
// When the parse succeeds and something changed, the output replaces the
// statement's code. The grammar is compiler/peephole.y.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "lrparser.h"

class zorParser;

// Token classes: the opcodes that begin or end a rewrite, and all others.
enum : int {
  ZOR_PEEP_END = 0,
  ZOR_PEEP_ADD_I = 257,
  ZOR_PEEP_PUSHI_1 = 258,
  ZOR_PEEP_OTHER = 259,
  ZOR_PEEP_PUSHA_LOC_W = 260,
  ZOR_PEEP_STORE2 = 261,
  ZOR_PEEP_STORE4 = 262,
};

// One instruction of the statement: where it is and how long.
struct zorPeepholeToken {
  const uint8_t *code;
  uint16_t length;
};

constexpr size_t ZOR_PEEPHOLE_OUTPUT = 100;
constexpr int ZOR_PEEPHOLE_STACK = 150;

// The token source: the statement's code range, the read position, the
// output area and what happened to it.
class zorPeepholeScanner {
public:
  zorPeepholeScanner(const uint8_t *begin, const uint8_t *end) : end_(end), pos_(begin) {}
  virtual ~zorPeepholeScanner() = default;

  // The parser's messages: nothing is reported (a statement that cannot be
  // optimised simply keeps its code).
  virtual void reportError(const char *) {}
  // Moves past the current instruction; the class of the next, or the end.
  virtual int nextToken(zorPeepholeToken &value);

  // Appends an instruction unchanged / the replacement of a pair (`slotFrom`
  // supplies the slot word of the store forms). Past the output area's end
  // the parse is failed instead.
  void copyInstruction(const zorPeepholeToken &t);
  void emitReplacement(uint16_t opcode, const zorPeepholeToken *slotFrom);

  const uint8_t *output() const { return out_; }
  size_t outputLength() const { return outLength_; }
  bool changed() const { return changed_; }
  // The output did not fit (or a pair was damaged): the statement keeps its code.
  bool failed() const { return failed_; }

private:
  bool append(const uint8_t *bytes, size_t n);

  const uint8_t *end_;
  const uint8_t *pos_;  // the current instruction
  zorPeepholeToken current_{nullptr, 0};
  uint8_t out_[ZOR_PEEPHOLE_OUTPUT];
  size_t outLength_ = 0;
  bool changed_ = false;
  bool failed_ = false;
};

// The parser part, with stacks of its own for 150 entries.
class zorPeepholeParser : public zorLRParser<zorPeepholeToken> {
public:
  zorPeepholeParser();
  // 0 on success; non-zero after a syntax error, a stack overflow or an
  // output overflow.
  virtual int parse();

private:
  int16_t states_[ZOR_PEEPHOLE_STACK + 2];
  zorPeepholeToken values_[ZOR_PEEPHOLE_STACK + 2];
};

class zorPeephole : public zorPeepholeParser, public zorPeepholeScanner {
public:
  // The first construction in the process fills the per-opcode flag bytes.
  zorPeephole(const uint8_t *begin, const uint8_t *end);
  int parse() override;

protected:
  int nextToken(zorPeepholeToken &value) override { return zorPeepholeScanner::nextToken(value); }
  void reduce(int rule, zorPeepholeToken *rhs, zorPeepholeToken &result) override;
  void reportParseError(const char *text) override { reportError(text); }
};

// Sets the flag bytes of the five opcodes that begin or end a rewrite and
// clears the table-not-filled mark (once per process).
void fillPeepholeFlags();

// The compile object's optimizeStatement: the statement so far (statement
// start to cursor) through the optimiser. Nothing happens unless "-O" is on
// and a statement has been started, nor when no opcode of a rewrite was
// emitted since the last run (once the flag bytes are filled). The statement
// flag word is cleared afterwards.
void peepholeStatement(zorParser &P);
