// The peephole optimiser over hand-made instruction sequences: the three
// rewrites, copies of everything else (variable-length instructions
// stepped by their length words), the 100-byte output area, and the flag
// bytes its first construction fills.
#include <gtest/gtest.h>
#include <vector>
#include "codebuf.h"
#include "opcodes.h"
#include "peephole.h"

namespace {

struct Code {
  std::vector<uint8_t> bytes;
  Code &op(uint16_t o) { return word(o); }
  Code &word(uint16_t w) {
    bytes.push_back((uint8_t)w);
    bytes.push_back((uint8_t)(w >> 8));
    return *this;
  }
  Code &byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
};

struct Result {
  int status;
  bool changed;
  std::vector<uint8_t> out;
};

Result optimise(const Code &c) {
  zorPeephole p(c.bytes.data(), c.bytes.data() + c.bytes.size());
  Result r;
  r.status = p.parse();
  r.changed = p.changed();
  r.out.assign(p.output(), p.output() + p.outputLength());
  return r;
}

TEST(Peephole, TheThreeRewrites) {
  Code in;
  in.op(ZOR_OP_STATEMENT_W).word(3)
      .op(ZOR_OP_PUSHI_1).op(ZOR_OP_PUSHA_LOC_W).word(0x1234).op(ZOR_OP_STORE2)
      .op(ZOR_OP_PUSH_LOC4_W).word(8).op(ZOR_OP_PUSHA_LOC_W).word(0xFFF0).op(ZOR_OP_STORE4)
      .op(ZOR_OP_PUSH_LOC2_W).word(2).op(ZOR_OP_PUSHI_1).op(ZOR_OP_ADD_I);
  Code want;
  want.op(ZOR_OP_STATEMENT_W).word(3)
      .op(ZOR_OP_PUSHI_1).op(ZOR_OP_STORE_LOC2).word(0x1234)
      .op(ZOR_OP_PUSH_LOC4_W).word(8).op(ZOR_OP_STORE_LOC4).word(0xFFF0)
      .op(ZOR_OP_PUSH_LOC2_W).word(2).op(ZOR_OP_INC_I);
  Result r = optimise(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.out, want.bytes);
}

TEST(Peephole, LoneHalvesAndOtherInstructionsAreCopied) {
  Code in;
  // PUSHI_1 PUSHI_1 ADD_I: only the second pairs; PUSHA_LOC_W before
  // anything but a store stays; ADD_I, STORE2 and STORE4 alone stay.
  in.op(ZOR_OP_PUSHI_1).op(ZOR_OP_PUSHI_1).op(ZOR_OP_ADD_I)
      .op(ZOR_OP_PUSHA_LOC_W).word(4).op(ZOR_OP_PUSHA_LOC_W).word(6).op(ZOR_OP_STORE8)
      .op(ZOR_OP_ADD_I).op(ZOR_OP_STORE2).op(ZOR_OP_STORE4).op(ZOR_OP_PUSHI_1);
  Code want;
  want.op(ZOR_OP_PUSHI_1).op(ZOR_OP_INC_I)
      .op(ZOR_OP_PUSHA_LOC_W).word(4).op(ZOR_OP_PUSHA_LOC_W).word(6).op(ZOR_OP_STORE8)
      .op(ZOR_OP_ADD_I).op(ZOR_OP_STORE2).op(ZOR_OP_STORE4).op(ZOR_OP_PUSHI_1);
  Result r = optimise(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.out, want.bytes);

  Code plain;
  plain.op(ZOR_OP_STATEMENT_W).word(1).op(ZOR_OP_PUSHI_2).op(ZOR_OP_PUSHA_LOC_W).word(2).op(ZOR_OP_STORE8);
  r = optimise(plain);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.out, plain.bytes);
}

TEST(Peephole, OperandWordsThatLookLikeOpcodesAreSkipped) {
  // Operands equal to the pattern opcodes' numbers are not instructions.
  Code in;
  in.op(ZOR_OP_PUSHI2).word(ZOR_OP_PUSHI_1).op(ZOR_OP_ADD_I)
      .op(ZOR_OP_ON_GOTO).word(6).word(ZOR_OP_PUSHI_1).word(ZOR_OP_ADD_I)
      .op(ZOR_OP_MAKE_LOCKLIST).word(7).byte(1).byte(2).byte(3).byte(0xFD)
      .op(ZOR_OP_PUSHI_1).op(ZOR_OP_ADD_I);
  Result r = optimise(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.changed);
  std::vector<uint8_t> want(in.bytes.begin(), in.bytes.end() - 4);
  Code tail;
  tail.op(ZOR_OP_INC_I);
  want.insert(want.end(), tail.bytes.begin(), tail.bytes.end());
  EXPECT_EQ(r.out, want);
}

TEST(Peephole, AnInstructionStillBeingWrittenIsCopiedAsFarAsItGoes) {
  // A jump whose displacement is not there yet ends the range.
  Code in;
  in.op(ZOR_OP_PUSHI_1).op(ZOR_OP_ADD_I).op(ZOR_OP_JUMPIF_FALSE_W);
  Result r = optimise(in);
  EXPECT_EQ(r.status, 0);
  Code want;
  want.op(ZOR_OP_INC_I).op(ZOR_OP_JUMPIF_FALSE_W);
  EXPECT_EQ(r.out, want.bytes);
}

TEST(Peephole, OutputAreaOf100Bytes) {
  auto statement = [](int incs, int pad) {
    Code c;
    c.op(ZOR_OP_STATEMENT_W).word(0);
    for (int i = 0; i < incs; ++i) c.op(ZOR_OP_PUSHI_1).op(ZOR_OP_ADD_I);
    for (int i = 0; i < pad; ++i) c.op(ZOR_OP_NOP);
    return c;
  };
  // 4 + 2 x 48 = 100 bytes once rewritten: fits.
  Result r = optimise(statement(48, 0));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 100u);
  // 102 bytes: the parse fails and nothing may be used.
  r = optimise(statement(48, 1));
  EXPECT_NE(r.status, 0);
  // Longer input whose output fits is fine.
  r = optimise(statement(45, 3));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 4u + 90 + 6);
}

TEST(Peephole, FirstConstructionFillsTheFlagBytes) {
  Code c;
  c.op(ZOR_OP_NOP);
  zorPeephole p(c.bytes.data(), c.bytes.data() + c.bytes.size());
  EXPECT_EQ(zorOpcodeFlagsNotFilled, 0);
  for (uint16_t op : {ZOR_OP_PUSHA_LOC_W, ZOR_OP_STORE2, ZOR_OP_STORE4, ZOR_OP_ADD_I, ZOR_OP_PUSHI_1})
    EXPECT_EQ(zorOpcodeFlagBytes[op], 1) << op;
  EXPECT_EQ(zorOpcodeFlagBytes[ZOR_OP_NOP], 0);
  EXPECT_EQ(zorOpcodeFlagBytes[ZOR_OP_STORE8], 0);
}

}  // namespace
