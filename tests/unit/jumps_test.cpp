// Jumps, labels and FOR/NEXT in the code buffer: displacement encoding,
// back-patching of named and generated labels, constant conditions, the
// block check, ON ... GOTO and the code of FOR loops.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "actions.h"
#include "codebuf.h"
#include "compile_testing.h"
#include "datatype.h"
#include "declhooks.h"
#include "emit.h"
#include "errors.h"
#include "forloop.h"
#include "image.h"
#include "instance.h"
#include "jumps.h"
#include "opcodes.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "symtab.h"
#include "zor_instance.h"

namespace {

// Emits jumps, labels and loops into the code buffer of P and reads the resulting words back. A
// jump is an opcode followed by a 16-bit displacement word. emitJump returns the offset of that
// word, or -1 when it wrote no jump, and patchJump or a label definition fills it in later.
// target() turns the word back into a destination, so tests compare positions instead of
// distances. FOR loops pass through a record in a fixed order: pushForRecord, bindForVariable, the
// entry code, then compileNext, which closes the record.
class Jumps : public CompileTest {
protected:
  Jumps() : CompileTest(true) {}
  void SetUp() override {
    CompileTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it is checked here
    // before the parser is used.
    if (HasFatalFailure()) return;
    // Offset 0 is never a label position: a procedure begins with ENTER.
    emitOpcode(*P, ZOR_OP_NOP);
  }
  uint16_t at(uint16_t offset) { return zorReadU16(codeAt(*P, offset)); }
  // The target a displacement word leads to.
  uint16_t target(int32_t displacementOffset) {
    // The distance is signed and counts from the byte after the word. A word at offset 4 that
    // holds 2 leads to 4 + 2 + 2 = 8.
    return (uint16_t)(displacementOffset + 2 + (int16_t)at((uint16_t)displacementOffset));
  }
  zorExpr intConstant(int16_t v) {
    zorExpr e{};
    setConstInt(e, v);
    return e;
  }
  // Reports other than those of routines that are not built yet.
  std::vector<int> ownReports() {
    std::vector<int> r;
    for (int n : gReports)
      if (n != ZOR_ERR_PARSING_ERROR && n != ZOR_ERR_ERROR_ARROW) r.push_back(n);
    return r;
  }
  // Puts a variable straight into the module scope table, without compiling a declaration, so that
  // bindForVariable can find it by name.
  zorVarSymbol *moduleVariable(const char *name, zorDataType type, int16_t slot) {
    zorSymbolTable *t = scopeTable(inst, ZOR_SCOPE_MODULE, false);
    auto *v = newSymbol<zorVarSymbol>(inst, false, name);
    v->kind = ZOR_SYM_VAR;
    v->datatype = type;
    v->storageClass = ZOR_SC_MODULE;
    v->slot = slot;
    EXPECT_TRUE(t->insert(inst, v));
    return v;
  }
};

TEST_F(Jumps, DisplacementCountsFromTheEndOfItsWord) {
  // Without a condition expression the jump is unconditional. Its target is not known yet, so the
  // word is patched below.
  int32_t fwd = emitJump(*P, nullptr, ZOR_OP_JUMP_W, 0);
  ASSERT_GT(fwd, 0);
  EXPECT_EQ(at((uint16_t)(fwd - 2)), ZOR_OP_JUMP_W);
  emitOpcode(*P, ZOR_OP_NOP);
  patchJump(*P, fwd, codeOffset(*P));
  // Only the 2-byte NOP lies between the end of the word and the target.
  EXPECT_EQ((int16_t)at((uint16_t)fwd), 2);
  EXPECT_EQ(target(fwd), codeOffset(*P));
  // A backward jump knows its target at once. Its word lies at 10 and ends at 12, so reaching 2
  // takes a displacement of -10.
  int32_t back = emitJump(*P, nullptr, ZOR_OP_JUMP_W, 2);
  EXPECT_EQ(target(back), 2);
  EXPECT_LT((int16_t)at((uint16_t)back), 0);
  patchJump(*P, -1, 10);  // no jump: ignored
  EXPECT_TRUE(gReports.empty());
}

TEST_F(Jumps, ConstantConditions) {
  struct Case {
    uint16_t opcode;
    int16_t value;
    bool emitted;
  } cases[] = {
      {ZOR_OP_JUMPIF_FALSE_W, 0, true},   // IF 0 THEN: always jumps past
      {ZOR_OP_JUMPIF_FALSE_W, 1, false},  // IF 1 THEN, WHILE 1: never jumps
      {ZOR_OP_JUMPIF_TRUE_W, -1, true},
      {ZOR_OP_JUMPIF_TRUE_W, 0, false},
  };
  for (const Case &c : cases) {
    uint16_t before = codeOffset(*P);
    zorExpr e = intConstant(c.value);
    // The constant is evaluated while compiling. A jump that is always taken becomes a plain
    // JUMP_W with no code for the condition, so its word follows directly at before + 2.
    int32_t d = emitJump(*P, &e, c.opcode, 0);
    if (c.emitted) {
      ASSERT_EQ(d, before + 2);
      EXPECT_EQ(at(before), ZOR_OP_JUMP_W) << c.value;
    } else {
      EXPECT_EQ(d, -1);
      EXPECT_EQ(codeOffset(*P), before) << "no code for a jump never taken";
      referenceLabel(*P, d, "nowhere");  // the missing jump's reference is ignored
    }
  }
  EXPECT_TRUE(gReports.empty());
}

TEST_F(Jumps, NamedLabelsForwardBackwardAndRedefinition) {
  // The label does not exist yet, so the displacement stays open until defineLabel fills it in.
  int32_t fwd = jumpToLabel(*P, nullptr, ZOR_OP_JUMP_W, "later");
  emitOpcode(*P, ZOR_OP_NOP);
  uint16_t laterAt = codeOffset(*P);
  defineLabel(*P, "later", laterAt);
  EXPECT_EQ(target(fwd), laterAt);
  int32_t back = jumpToLabel(*P, nullptr, ZOR_OP_JUMP_W, "LATER");  // names ignore case
  EXPECT_EQ(target(back), laterAt);
  defineLabel(*P, "later", codeOffset(*P));
  EXPECT_EQ(gReports, std::vector<int>{ZOR_ERR_LABEL_REDEFINITION});
  int32_t again = jumpToLabel(*P, nullptr, ZOR_OP_JUMP_W, "later");
  EXPECT_EQ(target(again), laterAt) << "the first definition stays";
}

TEST_F(Jumps, GeneratedLabels) {
  // The numbers are reset first so that the count starts from 1 whatever the fixture has used.
  resetLabelNumbers(*P);
  EXPECT_EQ(newLabelNumber(*P), 1);
  EXPECT_EQ(newLabelNumber(*P), 2);
  char name[16];
  genLabelName(name, 12);
  EXPECT_STREQ(name, "$12");
  int32_t d = jumpToGenLabel(*P, nullptr, ZOR_OP_JUMP_W, 2);
  // The label is given a position and not tied to the current end of the code. The word at 4 ends
  // at 6, so its displacement becomes 34.
  defineGenLabel(*P, 2, 40);
  EXPECT_EQ(target(d), 40);
}

TEST_F(Jumps, DistanceBeyondSixteenBitsIsReportedNotWrapped) {
  int32_t d = emitJump(*P, nullptr, ZOR_OP_JUMP_W, 0);
  // The marker makes any later write to the word visible.
  zorWriteU16(codeAt(*P, (uint16_t)d), 0x1234);
  // The distance becomes exactly 0x8000, one more than a signed 16-bit word can hold.
  reserveCode(*P, 0x8000);  // the procedure is now past its limit
  // The pointer is taken before patchJump, which drops the procedure's code and sets the offset
  // back to 0.
  uint8_t *word = codeAt(*P, (uint16_t)d);
  patchJump(*P, d, codeOffset(*P));
  EXPECT_EQ(zorReadU16(word), 0x1234) << "left as it was";
  EXPECT_EQ(gReports, std::vector<int>{ZOR_ERR_PROCEDURE_TOO_LARGE});
  EXPECT_EQ(codeOffset(*P), 0) << "the procedure's code is dropped";
}

TEST_F(Jumps, OnGotoKeepsItsLengthWordCurrent) {
  // The length word counts itself and the displacements after it, so it starts at 2 and grows by 2
  // with each label.
  int32_t lengthWord = zorAction::emitOnGoto(*P);
  EXPECT_EQ(at((uint16_t)(lengthWord - 2)), ZOR_OP_ON_GOTO);
  EXPECT_EQ(at((uint16_t)lengthWord), 2);
  zorGrammarValue a{}, b{};
  a.text = "a";
  b.text = "b";
  zorAction::emitLabelDisplacement(*P, a);
  EXPECT_EQ(at((uint16_t)lengthWord), 4) << "steppable after every displacement";
  zorAction::emitLabelDisplacement(*P, b);
  zorAction::finishOnGoto(*P, lengthWord, 2);
  EXPECT_EQ(at((uint16_t)lengthWord), 6);
  uint16_t here = codeOffset(*P);
  defineLabel(*P, "b", here);
  defineLabel(*P, "a", here);
  // Each displacement counts from the end of its own word, so the two words differ although both
  // lead to the same place.
  EXPECT_EQ(target(lengthWord + 2), here);
  EXPECT_EQ(target(lengthWord + 4), here);
}

TEST_F(Jumps, ExitDoWithoutDoAndBlocks) {
  // No loop is open, so both statements are only reported.
  zorAction::compileExitDo(*P);
  zorAction::compileExitFor(*P);
  EXPECT_EQ(gReports, (std::vector<int>{ZOR_ERR_EXIT_DO_WITHOUT_DO, ZOR_ERR_EXIT_FOR_WITHOUT_FOR}));
  gReports.clear();
  int32_t loop = zorAction::newLoopLabel(*P);
  // The EXIT DO jump begins here, which puts its displacement word at exit + 2.
  int32_t exit = codeOffset(*P);
  zorAction::compileExitDo(*P);
  zorAction::defineLoopExitLabel(*P, loop);
  EXPECT_EQ(target(exit + 2), codeOffset(*P));
  // No FOR was opened between registering the block and checking it, so there is nothing to
  // report.
  zorAction::registerBlock(*P);
  zorAction::checkBlockNesting(*P);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(Jumps, ForLoopTypes) {
  EXPECT_EQ(forEnterOpcode(ZOR_DT_INTEGER), ZOR_OP_FOR_ENTER_I);
  EXPECT_EQ(forNextOpcode(ZOR_DT_VARIANT), ZOR_OP_FOR_NEXT_V);
  EXPECT_EQ(forEnterOpcode(ZOR_DT_CURRENCY), ZOR_OP_FOR_ENTER_C);
  // Opcode 0 is the answer for a type that cannot drive a FOR loop.
  for (zorDataType bad : {ZOR_DT_STRING, zorMakeDataType(ZOR_DT_FIXSTRING, 4), ZOR_DT_DATE,
                          ZOR_DT_INTEGER | ZOR_DT_ARRAY, ZOR_DT_OBJECT, ZOR_DT_RECORD})
    EXPECT_EQ(forEnterOpcode(bad), 0) << bad;
}

TEST_F(Jumps, InvalidForVariableKeepsTheRecord) {
  moduleVariable("s", ZOR_DT_STRING, 8);
  moduleVariable("d", ZOR_DT_DATE, 16);
  for (const char *name : {"s", "d"}) {
    gReports.clear();
    pushForRecord(*P);
    bindForVariable(*P, name, 0);
    EXPECT_EQ(ownReports(), std::vector<int>{ZOR_ERR_INVALID_FOR_VARIABLE}) << name;
    // The rest of the statement and its NEXT still run on the record.
    zorGrammarValue step{};
    zorAction::compileForEntry(*P, step);
    // The entry code ends with a 2-byte opcode and its 2-byte displacement. For an invalid
    // variable this is a plain JUMP_W past the loop in place of a FOR_ENTER.
    uint16_t jump = codeOffset(*P) - 4;
    EXPECT_EQ(at(jump), ZOR_OP_JUMP_W);
    zorAction::compileExitFor(*P);
    compileNext(*P, name);
    EXPECT_EQ(target(jump + 2), codeOffset(*P));
    EXPECT_EQ(ownReports(), std::vector<int>{ZOR_ERR_INVALID_FOR_VARIABLE});
  }
  // Each NEXT above closed its record in spite of the error, so none is left for this one.
  compileNext(*P, nullptr);
  EXPECT_EQ(ownReports().back(), ZOR_ERR_NEXT_WITHOUT_FOR);
}

TEST_F(Jumps, ForLoopCode) {
  zorVarSymbol *x = moduleVariable("x", ZOR_DT_DOUBLE, 24);
  zorForRecord *r = pushForRecord(*P);
  uint16_t start = codeOffset(*P);
  bindForVariable(*P, "x", 0);
  ASSERT_EQ(r->variable, x);
  EXPECT_EQ(r->lockSelector, ZOR_LOCK_MODULEVARS);
  // The entry code first pushes the address of a local and clears it, then pushes the address of
  // the loop variable, whose slot 24 is the operand at start + 8.
  EXPECT_EQ(at(start), ZOR_OP_PUSHA_LOC_W);
  EXPECT_EQ(at(start + 4), ZOR_OP_CLEARA);
  EXPECT_EQ(at(start + 6), ZOR_OP_PUSHA_MD_W);
  EXPECT_EQ(at(start + 8), 24);
  beginFor(*P);
  // FOR_ENTER is 10 bytes long: the lock selector is at 6 and the exit displacement at 8, so the
  // loop body starts at 10.
  uint16_t enter = (uint16_t)(r->exitDisplacement - 8);
  EXPECT_EQ(at(enter), ZOR_OP_FOR_ENTER_D);
  EXPECT_EQ(at(enter + 6), ZOR_LOCK_MODULEVARS);
  EXPECT_EQ(r->bodyOffset, enter + 10);
  int32_t exitFor = codeOffset(*P) + 2;
  zorAction::compileExitFor(*P);
  // Both values are copied out because compileNext closes the record.
  int32_t exitDisp = r->exitDisplacement;
  uint16_t body = r->bodyOffset;
  uint16_t next = codeOffset(*P);
  compileNext(*P, "j");  // mismatch: reported, compiled as if it matched
  EXPECT_EQ(at(next), ZOR_OP_FOR_NEXT_D);
  EXPECT_EQ(at(next + 8), ZOR_LOCK_MODULEVARS);
  // FOR_NEXT holds its jump back to the body in the last of its 12 bytes' words, at 10.
  EXPECT_EQ(target(next + 10), body);
  EXPECT_EQ(target(exitDisp), next + 12) << "the loop's exit lands after FOR_NEXT";
  EXPECT_EQ(target(exitFor), next + 12) << "EXIT FOR lands there too";
  EXPECT_EQ(ownReports(), std::vector<int>{ZOR_ERR_NEXT_MISMATCH});
}

TEST_F(Jumps, ReusedIndexAndBlockMismatch) {
  moduleVariable("i", ZOR_DT_INTEGER, 4);
  pushForRecord(*P);
  bindForVariable(*P, "i", 0);
  beginFor(*P);
  zorAction::registerBlock(*P);  // IF inside the loop ...
  pushForRecord(*P);
  bindForVariable(*P, "i", 0);
  beginFor(*P);
  // The inner loop is still opened after the report, so two records are now on the list.
  EXPECT_EQ(ownReports(), std::vector<int>{ZOR_ERR_FOR_INDEX_REUSED});
  zorAction::checkBlockNesting(*P);  // ... ends with its FOR still open
  EXPECT_EQ(ownReports().back(), ZOR_ERR_FOR_NEXT_BLOCK);
  gReports.clear();
  // Closing at the end of a procedure reports each open loop once and empties the list.
  declCloseOpenFors(*P);
  EXPECT_EQ(ownReports(), (std::vector<int>{ZOR_ERR_FOR_WITHOUT_NEXT, ZOR_ERR_FOR_WITHOUT_NEXT}));
  EXPECT_EQ(flowStateOf(*P).fors, nullptr);
}

}  // namespace
