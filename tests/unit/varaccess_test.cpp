// Variable access: lock classes, lock instructions around shared operands,
// pushes by storage class and offset, NEW and IS checks.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "actions.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "image.h"
#include "instance.h"
#include "opcodes.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "symtab.h"
#include "varaccess.h"
#include "zor_instance.h"
#include "compile_testing.h"

namespace {

class VarAccess : public CompileTest {
protected:
  VarAccess() : CompileTest(true) {}
  // Builds a symbol directly, without parsing a declaration. All share one name because the tests
  // pass the symbol itself; slot is the number that turns up as an operand in the expected code.
  zorVarSymbol *variable(uint16_t storageClass, zorDataType type, int16_t slot, uint16_t flags = 0) {
    auto *v = newSymbol<zorVarSymbol>(inst, false, "v");
    v->kind = ZOR_SYM_VAR;
    v->datatype = type;
    v->storageClass = storageClass;
    v->slot = slot;
    v->flags = flags;
    owned.push_back(v);
    return v;
  }
  std::vector<zorVarSymbol *> owned;
};

TEST_F(VarAccess, LockClasses) {
  // The class is weighed against the level a caller asks for. A String, class 1, is passed over at
  // level 2 and locked at level 1; class 2 is locked on reads as well. Size alone does not decide:
  // Single is 2 and Long is 0.
  struct Case {
    zorDataType type;
    uint8_t cls;
  } cases[] = {
      {ZOR_DT_INTEGER, 0}, {ZOR_DT_LONG, 0},     {ZOR_DT_STRING, 1},   {ZOR_DT_RECORD | 0x50000, 1},
      {ZOR_DT_VARIANT, 2}, {ZOR_DT_SINGLE, 2},   {ZOR_DT_DOUBLE, 2},   {ZOR_DT_CURRENCY, 2},
      {ZOR_DT_DATE, 2},    {ZOR_DT_OBJECT, 2},   {ZOR_DT_AUTO_OBJECT, 2}, {ZOR_DT_OBJECT_OUT, 2},
      {zorMakeDataType(ZOR_DT_FIXSTRING, 10), 2}, {ZOR_DT_APP_DATA, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(lockClassOfType(c.type), c.cls) << c.type;
}

TEST_F(VarAccess, ReadsLockOnlyWideSharedValues) {
  // A static local is locked and pushed as a module variable; a plain local Double goes unlocked,
  // wide as it is, because its storage is not shared. The 6 in each sequence is the slot.
  struct Case {
    uint16_t storageClass;
    uint16_t flags;
    zorDataType type;
    std::vector<uint16_t> code;
  } cases[] = {
      {ZOR_SC_GLOBAL, 0, ZOR_DT_INTEGER, {ZOR_OP_PUSH_GLOBAL2_W, 6}},
      {ZOR_SC_GLOBAL, 0, ZOR_DT_DOUBLE, {ZOR_OP_LOCK_GLOBALVAR, ZOR_OP_PUSH_GLOBAL8_W, 6, ZOR_OP_UNLOCK}},
      {ZOR_SC_MODULE, 0, ZOR_DT_SINGLE, {ZOR_OP_LOCK_MODULEVAR, ZOR_OP_PUSH_MD4_W, 6, ZOR_OP_UNLOCK}},
      {ZOR_SC_LOCAL, ZOR_VAR_STATIC, ZOR_DT_CURRENCY,
       {ZOR_OP_LOCK_MODULEVAR, ZOR_OP_PUSH_MD8_W, 6, ZOR_OP_UNLOCK}},
      {ZOR_SC_LOCAL, 0, ZOR_DT_DOUBLE, {ZOR_OP_PUSH_LOC8_W, 6}},
  };
  for (const Case &c : cases) {
    resetCodeBuffer(*P);
    zorExpr e{};
    emitSymbolValue(*P, e, variable(c.storageClass, c.type, 6, c.flags));
    EXPECT_EQ(words(), c.code) << c.type;
    EXPECT_EQ(e.datatype, c.type);
  }
  EXPECT_TRUE(gReports.empty());
}

TEST_F(VarAccess, WritesLockAtLevelOne) {
  zorExpr e{};
  e.lockArea = variableAreaCode(e, variable(ZOR_SC_MODULE, ZOR_DT_STRING, 8));
  e.lockClass = lockClassOfType(ZOR_DT_STRING);
  EXPECT_EQ(emitOperandLock(*P, e, 2), 0) << "a String read needs no lock";
  // This lock is recorded in e, so the repeat below returns 0 and adds no second lock word.
  EXPECT_EQ(emitOperandLock(*P, e, 1), 1);
  EXPECT_EQ(emitOperandLock(*P, e, 1), 0) << "locked once";
  EXPECT_EQ(words(), std::vector<uint16_t>{ZOR_OP_LOCK_MODULEVAR});
}

TEST_F(VarAccess, TwoOperandsAndParameters) {
  zorExpr a{}, b{}, p{};
  a.flags = b.flags = p.flags = ZOR_EXPR_SHARED;
  a.lockArea = ZOR_LOCK_AREA_GLOBAL;
  b.lockArea = 3;  // parameter 3
  a.lockClass = b.lockClass = 2;
  EXPECT_EQ(emitOperandLocks(*P, a, b, 1), 1);
  std::vector<uint16_t> w = words();
  // Two shared operands take one instruction and one word: the low byte 0xFF is a's global area,
  // the high byte 3 is b's parameter.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], ZOR_OP_LOCK_TWO_B);
  EXPECT_EQ(w[1], 0x03FF) << "first operand's area first";
  resetCodeBuffer(*P);
  p.lockArea = 5;
  p.lockClass = 1;
  // Its class is 2 but it lacks the shared flag, so the pair shrinks to a single lock on p.
  zorExpr local{};
  local.lockClass = 2;  // a frame local: never shared
  EXPECT_EQ(emitOperandLocks(*P, p, local, 1), 1);
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_LOCK_PARAM, 5}));
  // A parameter past the 32 entries of a frame lock list never has a lock.
  zorExpr distant{};
  distant.flags = ZOR_EXPR_SHARED;
  distant.lockArea = 40;
  distant.lockClass = 2;
  EXPECT_EQ(emitOperandLock(*P, distant, 1), 0);
  // The buffer was not reset, so these are still the two words of the lock on parameter 5.
  EXPECT_EQ(words().size(), 2u);
}

TEST_F(VarAccess, ForLockSelectors) {
  EXPECT_EQ(forLockSelector(variable(ZOR_SC_GLOBAL, ZOR_DT_DOUBLE, 0)), ZOR_LOCK_GLOBALVARS);
  EXPECT_EQ(forLockSelector(variable(ZOR_SC_MODULE, ZOR_DT_DOUBLE, 0)), ZOR_LOCK_MODULEVARS);
  EXPECT_EQ(forLockSelector(variable(ZOR_SC_LOCAL, ZOR_DT_DOUBLE, 0, ZOR_VAR_STATIC)), ZOR_LOCK_MODULEVARS);
  EXPECT_EQ(forLockSelector(variable(ZOR_SC_LOCAL, ZOR_DT_DOUBLE, 0)), ZOR_LOCK_NONE);
}

TEST_F(VarAccess, FixedStringReadLocksTheCopy) {
  zorExpr e{};
  emitSymbolValue(*P, e, variable(ZOR_SC_GLOBAL, zorMakeDataType(ZOR_DT_FIXSTRING, 12), 6));
  std::vector<uint16_t> w = words();
  ASSERT_GE(w.size(), 6u);
  // The address is pushed before the lock, which covers only the copying of the 12 characters. The
  // result is a String, no longer of the fixed type.
  EXPECT_EQ(w[0], ZOR_OP_PUSHA_GLOBAL_W);
  EXPECT_EQ(w[2], ZOR_OP_LOCK_GLOBALVAR);
  EXPECT_EQ(w[3], ZOR_OP_GET_FIXED_W);
  EXPECT_EQ(w[4], 12);
  EXPECT_EQ(w.back(), ZOR_OP_UNLOCK);
  EXPECT_EQ(e.datatype, ZOR_DT_STRING);
}

TEST_F(VarAccess, GlobalFieldAtOffset) {
  zorExpr e{};
  zorVarSymbol *g = variable(ZOR_SC_GLOBAL, ZOR_DT_RECORD, 2);
  e.flags = ZOR_EXPR_SHARED;
  e.lockArea = ZOR_LOCK_AREA_GLOBAL;
  e.lockClass = 2;
  // Slot 2 and offset 16 go out as two operands, not as the sum 18. The flags, area and class are
  // set by hand above because no earlier step has filled e.
  emitValueAtOffset(*P, e, g, ZOR_DT_DOUBLE, 16, false);
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_LOCK_GLOBALVAR, ZOR_OP_PUSH_GLOBAL8_MEM_W, 2, 16,
                                            ZOR_OP_UNLOCK}));
}

TEST_F(VarAccess, NewOnARecordTypeIsNotAClass) {
  zorGrammarValue r{}, name{};
  name.text = "NoSuchType";
  zorAction::compileNew(*P, r, name);
  EXPECT_EQ(gReports, std::vector<int>{ZOR_ERR_NOT_A_CLASS});
  EXPECT_TRUE(words().empty());
}

TEST_F(VarAccess, IsNeedsObjects) {
  zorGrammarValue r{}, left{}, right{};
  // The constant 3 is no object, which gives the one error; Nothing on the right adds none.
  setConstInt(left.expr, 3);
  setConstNothing(right.expr);
  zorAction::compileObjectIs(*P, r, left, right);
  EXPECT_EQ(gReports, std::vector<int>{ZOR_ERR_INVALID_OBJECT_REFERENCE});
  EXPECT_EQ(r.expr.datatype, ZOR_DT_INTEGER) << "compilation goes on";
  EXPECT_EQ(words().back(), ZOR_OP_EQ_L);
}

}  // namespace
