// The peephole optimiser: token source, output area and the compile
// object's entry point. The rewrites themselves are the grammar's
// (compiler/peephole.y).
#include "peephole.h"
#include <string.h>
#include "codebuf.h"
#include "opcodes.h"
#include "parser.h"

const zorLRTables &zorGrammarTables_peephole();
void zorGrammarReduce_peephole(zorPeephole &P, int rule, zorPeepholeToken *yyv, zorPeepholeToken &yyr);

namespace {

int tokenClassOf(uint16_t op) {
  switch (op) {
    case ZOR_OP_ADD_I: return ZOR_PEEP_ADD_I;
    case ZOR_OP_PUSHI_1: return ZOR_PEEP_PUSHI_1;
    case ZOR_OP_PUSHA_LOC_W: return ZOR_PEEP_PUSHA_LOC_W;
    case ZOR_OP_STORE2: return ZOR_PEEP_STORE2;
    case ZOR_OP_STORE4: return ZOR_PEEP_STORE4;
    default: return ZOR_PEEP_OTHER;
  }
}

}  // namespace

// ---- token source ---------------------------------------------------------------------

int zorPeepholeScanner::nextToken(zorPeepholeToken &value) {
  pos_ += current_.length;
  current_ = {pos_, 0};
  // Once the output is lost the rest of the statement is not read.
  if (failed_ || pos_ >= end_) return ZOR_PEEP_END;
  size_t left = (size_t)(end_ - pos_);
  if (left < 2) {
    // A stray byte cannot start a rewrite; it is carried over as it is.
    current_.length = (uint16_t)left;
    value = current_;
    return ZOR_PEEP_OTHER;
  }
  unsigned len = zorInstructionLength(pos_, left, 0);
  // An instruction still being written (a jump whose displacement comes
  // after this run, say) ends the range: it is copied as far as it goes.
  if (len == 0) len = (unsigned)left;
  current_.length = (uint16_t)len;
  value = current_;
  return tokenClassOf(zorReadOpcode(pos_));
}

bool zorPeepholeScanner::append(const uint8_t *bytes, size_t n) {
  if (failed_ || n > ZOR_PEEPHOLE_OUTPUT - outLength_) {
    failed_ = true;
    return false;
  }
  memcpy(out_ + outLength_, bytes, n);
  outLength_ += n;
  return true;
}

void zorPeepholeScanner::copyInstruction(const zorPeepholeToken &t) {
  if (t.code) append(t.code, t.length);
}

void zorPeepholeScanner::emitReplacement(uint16_t opcode, const zorPeepholeToken *slotFrom) {
  uint8_t bytes[4];
  size_t n = 2;
  zorWriteU16(bytes, opcode);
  if (slotFrom) {
    // The slot word of PUSHA_LOC_W slot.
    if (!slotFrom->code || slotFrom->length < 4) {
      failed_ = true;
      return;
    }
    memcpy(bytes + 2, slotFrom->code + 2, 2);
    n = 4;
  }
  if (append(bytes, n)) changed_ = true;
}

// ---- parser -----------------------------------------------------------------------------

zorPeepholeParser::zorPeepholeParser()
    : zorLRParser(zorGrammarTables_peephole(), ZOR_PEEPHOLE_STACK, states_, values_) {}

int zorPeepholeParser::parse() { return zorLRParser::parse(); }

zorPeephole::zorPeephole(const uint8_t *begin, const uint8_t *end) : zorPeepholeScanner(begin, end) {
  if (zorOpcodeFlagsNotFilled) fillPeepholeFlags();
}

int zorPeephole::parse() {
  int r = zorPeepholeParser::parse();
  return r != 0 || failed() ? 1 : 0;
}

void zorPeephole::reduce(int rule, zorPeepholeToken *rhs, zorPeepholeToken &result) {
  zorGrammarReduce_peephole(*this, rule, rhs, result);
}

void fillPeepholeFlags() {
  static const uint16_t kPatternOpcodes[] = {ZOR_OP_PUSHA_LOC_W, ZOR_OP_STORE2, ZOR_OP_STORE4,
                                             ZOR_OP_ADD_I, ZOR_OP_PUSHI_1};
  for (uint16_t op : kPatternOpcodes) zorOpcodeFlagBytes[op] = 1;
  zorOpcodeFlagsNotFilled = 0;
}

// ---- the compile object's entry ------------------------------------------------------

void peepholeStatement(zorParser &P) {
  zorCodeBuffer *b = codeBufferOf(P);
  bool wanted = P.optimize && b && b->open && b->statementStart &&
                b->statementStart < b->codeCursor &&
                (P.statementFlags != 0 || zorOpcodeFlagsNotFilled);
  P.statementFlags = 0;
  if (!wanted) return;
  zorPeephole peephole(b->statementStart, b->codeCursor);
  if (peephole.parse() != 0 || !peephole.changed()) return;
  // The rewrites only shorten the code, so the output fits where it came from.
  size_t n = peephole.outputLength();
  if (n > (size_t)(b->codeCursor - b->statementStart)) return;
  memcpy(b->statementStart, peephole.output(), n);
  b->codeCursor = b->statementStart + n;
}
