// The code buffer and the emitter core: constant pushes, pending values made
// real, the string pool with reuse, statement starts and the procedure size
// limit, cutting and pasting code.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "codebuf.h"
#include "emit.h"
#include "fold.h"
#include "operators.h"
#include "image.h"
#include "instance.h"
#include "opcodes.h"
#include "parser.h"
#include "symtab.h"
#include "zor_instance.h"
#include "zor_string.h"
#include "compile_testing.h"

namespace {

class CodeBuf : public CompileTest {
protected:
  std::vector<uint8_t> bytes() {
    zorCodeBuffer *b = codeBufferOf(*P);
    return std::vector<uint8_t>(b->codeStart, b->codeCursor);
  }
  zorExpr constantOf(uint16_t vt, const void *value, zorDataType dt) {
    zorExpr e{};
    e.flags = ZOR_EXPR_CONSTANT;
    e.datatype = dt;
    initTypedVariant(&e.constValue, vt, value);
    return e;
  }
};

TEST_F(CodeBuf, IntegerConstants) {
  struct Case {
    int16_t value;
    std::vector<uint16_t> code;
  } cases[] = {
      {0, {ZOR_OP_PUSHI_0}},
      {31, {ZOR_OP_PUSHI_31}},
      {32, {ZOR_OP_PUSHI2, 32}},
      {-1, {ZOR_OP_PUSHI2, 0xFFFF}},
      {-32768, {ZOR_OP_PUSHI2, 0x8000}},
  };
  for (const Case &c : cases) {
    resetCodeBuffer(*P);
    EXPECT_EQ(emitIntConst(*P, c.value), 0);
    EXPECT_EQ(words(), c.code) << c.value;
  }
}

TEST_F(CodeBuf, PendingConstantsMadeReal) {
  int32_t l0 = 0, l5 = 5;
  float f0 = 0.0f, fneg0 = -0.0f;
  double d0 = 0.0, d1 = 1.5;
  int64_t c0 = 0, c1 = 10000;
  struct Case {
    uint16_t vt;
    const void *value;
    std::vector<uint16_t> opcodes;  // first word
    size_t length;                  // bytes of code
    zorDataType type;               // datatype afterwards
  } cases[] = {
      {ZOR_VAR_LONG, &l0, {ZOR_OP_PUSHZ4}, 2, ZOR_DT_LONG},
      {ZOR_VAR_LONG, &l5, {ZOR_OP_PUSHI4}, 6, ZOR_DT_LONG},
      {ZOR_VAR_SINGLE, &f0, {ZOR_OP_PUSHZ4}, 2, ZOR_DT_SINGLE},
      {ZOR_VAR_SINGLE, &fneg0, {ZOR_OP_PUSHZ4}, 2, ZOR_DT_SINGLE},
      {ZOR_VAR_DOUBLE, &d0, {ZOR_OP_PUSHZ8}, 2, ZOR_DT_DOUBLE},
      {ZOR_VAR_DOUBLE, &d1, {ZOR_OP_PUSHI8}, 10, ZOR_DT_DOUBLE},
      {ZOR_VAR_DATE, &d0, {ZOR_OP_PUSHZ8}, 2, ZOR_DT_DATE},
      {ZOR_VAR_CURRENCY, &c0, {ZOR_OP_PUSHZ8}, 2, ZOR_DT_CURRENCY},
      {ZOR_VAR_CURRENCY, &c1, {ZOR_OP_PUSHI8}, 10, ZOR_DT_CURRENCY},
      // Null and Empty are Variant values and must leave one on the stack.
      {ZOR_VAR_NULL, nullptr, {ZOR_OP_NULL}, 2, ZOR_DT_VARIANT},
      {ZOR_VAR_EMPTY, nullptr, {ZOR_OP_PUSHZ_V}, 2, ZOR_DT_VARIANT},
      {ZOR_VAR_OBJECT, nullptr, {ZOR_OP_PUSHZ4}, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.vt);
    resetCodeBuffer(*P);
    zorExpr e = constantOf(c.vt, c.value, ZOR_DT_VARIANT);
    EXPECT_EQ(emitExprValue(*P, e), 0u);
    std::vector<uint8_t> b = bytes();
    ASSERT_EQ(b.size(), c.length);
    EXPECT_EQ(zorReadU16(b.data()), c.opcodes[0]);
    if (c.length > 2) {
      EXPECT_EQ(memcmp(b.data() + 2, c.value, c.length - 2), 0);
    }
    EXPECT_EQ(e.flags & ZOR_EXPR_CONSTANT, 0);
    if (c.type) {
      EXPECT_EQ(e.datatype, c.type);
    }
  }
  // Nothing pending: no code, the flags come back.
  resetCodeBuffer(*P);
  zorExpr plain{};
  plain.flags = ZOR_EXPR_CODE;
  EXPECT_EQ(emitExprValue(*P, plain), (uint32_t)ZOR_EXPR_CODE);
  EXPECT_TRUE(bytes().empty());
}

TEST_F(CodeBuf, NullAssignedOrPrintedPushesAValue) {
  // `v = Null` and `Print Null` make the Null constant real before use.
  zorExpr e{};
  setConstNull(e);
  EXPECT_EQ(e.datatype, ZOR_DT_VARIANT);
  EXPECT_EQ(e.flags, ZOR_EXPR_CONSTANT);
  emitExprValue(*P, e);
  EXPECT_EQ(words(), std::vector<uint16_t>{ZOR_OP_NULL});
}

TEST_F(CodeBuf, StringConstantsShareThePool) {
  EXPECT_EQ(emitStringConst(*P, "", 0), 0);
  EXPECT_EQ(words(), std::vector<uint16_t>{ZOR_OP_NULL_STRING});

  resetCodeBuffer(*P);
  emitStringConst(*P, "abc", 3);
  std::vector<uint16_t> first = words();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], ZOR_OP_CONST_STRING_W);
  zorImageBuilder *img = imageOf(*P);
  const uint8_t expect[] = {3, 0, 'a', 'b', 'c', 0};
  ASSERT_LE(first[2] + sizeof expect, img->poolUsed);
  EXPECT_EQ(memcmp(img->pool + first[2], expect, sizeof expect), 0);
  uint32_t used = img->poolUsed;

  resetCodeBuffer(*P);
  emitStringConst(*P, "abc", 3);
  EXPECT_EQ(words()[2], first[2]);
  EXPECT_EQ(img->poolUsed, used);

  // The same through a constant descriptor.
  resetCodeBuffer(*P);
  zorExpr e{};
  ASSERT_TRUE(setConstString(e, "abc", 3));
  emitExprValue(*P, e);
  EXPECT_EQ(words()[2], first[2]);
  EXPECT_EQ(e.datatype, ZOR_DT_STRING);
}

TEST_F(CodeBuf, StatementStartAndProcedureLimit) {
  uint16_t at = beginStatement(*P, 7);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_STATEMENT_W, 7}));
  EXPECT_EQ(codeBufferOf(*P)->statementStart, codeBufferOf(*P)->codeStart);

  // A statement that carries the procedure past 32 KB is noticed at the
  // next statement start: reported once, the code dropped.
  reserveCode(*P, ZOR_PROC_CODE_LIMIT);
  EXPECT_TRUE(gReports.empty());
  beginStatement(*P, 8);
  EXPECT_EQ(gReports, std::vector<int>{-2305});
  EXPECT_EQ(codeOffset(*P), 4);
  reserveCode(*P, ZOR_PROC_CODE_LIMIT);
  beginStatement(*P, 9);
  EXPECT_EQ(gReports.size(), 1u);
}

TEST_F(CodeBuf, LimitCheckedAtProcedureEndAndBufferNeverOverrun) {
  beginStatement(*P, 0);
  reserveCode(*P, ZOR_PROC_CODE_LIMIT);
  EXPECT_FALSE(checkProcedureSize(*P));
  EXPECT_EQ(gReports, std::vector<int>{-2305});

  // One statement longer than the headroom: refused, never written past the end.
  resetCodeBuffer(*P);
  gReports.clear();
  for (uint32_t i = 0; i < ZOR_CODE_BUFFER_SIZE; ++i) emitOpcode(*P, ZOR_OP_PUSHI_1);
  EXPECT_EQ(gReports, std::vector<int>{-2305});
  EXPECT_LE(codeOffset(*P), ZOR_CODE_BUFFER_SIZE);
}

TEST_F(CodeBuf, CutAndPaste) {
  // A constant has no code: cutting gives length 0, pasting changes nothing.
  zorExpr c{};
  setConstInt(c, 5);
  zorSavedCode saved{};
  cutExprCode(*P, saved, c);
  EXPECT_EQ(saved.length, 0);
  EXPECT_EQ(saved.block, nullptr);
  EXPECT_EQ(pasteExprCode(*P, saved, c), 0u);
  EXPECT_TRUE(bytes().empty());
  EXPECT_EQ(c.flags, ZOR_EXPR_CONSTANT);
  EXPECT_EQ(c.constValue.iVal, 5);

  // Code cut out and pasted after other code moves with its position.
  zorExpr a{};
  setConstInt(a, 40);
  emitExprValue(*P, a);
  cutExprCode(*P, saved, a);
  EXPECT_EQ(saved.length, 4);
  EXPECT_TRUE(bytes().empty());
  emitIntConst(*P, 1);
  EXPECT_EQ(pasteExprCode(*P, saved, a), 2u);
  EXPECT_EQ(a.codePos, 2u);
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_PUSHI_1, ZOR_OP_PUSHI2, 40}));
  EXPECT_EQ(saved.block, nullptr);
}

TEST_F(CodeBuf, VariablePushesByStorageClass) {
  struct Case {
    int storage;
    zorDataType type;
    uint16_t op;
  } cases[] = {
      {ZOR_STORAGE_LOCAL, ZOR_DT_INTEGER, ZOR_OP_PUSH_LOC2_W},
      {ZOR_STORAGE_MODULE, ZOR_DT_LONG, ZOR_OP_PUSH_MD4_W},
      {ZOR_STORAGE_GLOBAL, ZOR_DT_DOUBLE, ZOR_OP_PUSH_GLOBAL8_W},
      {ZOR_STORAGE_LOCAL, ZOR_DT_VARIANT, ZOR_OP_PUSH_LOC_V_W},
      {ZOR_STORAGE_LOCAL, ZOR_DT_STRING, ZOR_OP_PUSHA_LOC_DESCR_W},
      {ZOR_STORAGE_MODULE, ZOR_DT_INTEGER | ZOR_DT_ARRAY, ZOR_OP_PUSHA_MD_DESCR_W},
      {ZOR_STORAGE_GLOBAL, ZOR_DT_FIXSTRING | (10u << 16), ZOR_OP_PUSHA_GLOBAL_W},
  };
  for (const Case &c : cases) {
    resetCodeBuffer(*P);
    emitPushVar(*P, c.storage, c.type, 12, false);
    EXPECT_EQ(words(), (std::vector<uint16_t>{c.op, 12})) << std::hex << c.type;
  }
  resetCodeBuffer(*P);
  emitPop(*P, ZOR_DT_STRING);
  emitPop(*P, ZOR_DT_INTEGER);
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_POP4, ZOR_OP_POP}));
}

// Constant operands fold through the value layer's evaluators: no code.
TEST_F(CodeBuf, FoldingConstants) {
  zorExpr l{}, r{}, res{};
  setConstInt(l, 2);
  setConstInt(r, 3);
  compileBinaryOp(*P, &zorOpAddition, res, l, r);
  EXPECT_EQ(res.flags, ZOR_EXPR_CONSTANT);
  EXPECT_EQ(res.constValue.vt, ZOR_VAR_INTEGER);
  EXPECT_EQ(res.constValue.iVal, 5);
  EXPECT_EQ(res.datatype, ZOR_DT_INTEGER);
  EXPECT_TRUE(bytes().empty());
  emitExprValue(*P, res);
  EXPECT_EQ(words(), std::vector<uint16_t>{ZOR_OP_PUSHI_5});

  // Overflow widens to Long.
  setConstInt(l, 32767);
  setConstInt(r, 1);
  compileBinaryOp(*P, &zorOpAddition, res, l, r);
  EXPECT_EQ(res.constValue.vt, ZOR_VAR_LONG);
  EXPECT_EQ(res.constValue.lVal, 32768);
  EXPECT_EQ(res.datatype, ZOR_DT_LONG);

  // Errors of folding are compile errors; the result is the constant 0.
  struct Case {
    const zorOperator *op;
    bool leftString;
    int error;
  } cases[] = {
      {&zorOpDivision, false, 11},
      {&zorOpSubtraction, true, 13},  // "a" - 1: the String must become a Double
  };
  for (const Case &c : cases) {
    gReports.clear();
    if (c.leftString)
      ASSERT_TRUE(setConstString(l, "a", 1));
    else
      setConstInt(l, 1);
    setConstInt(r, c.leftString ? 1 : 0);
    compileBinaryOp(*P, c.op, res, l, r);
    EXPECT_EQ(gReports, std::vector<int>{c.error});
    EXPECT_EQ(res.flags, ZOR_EXPR_CONSTANT);
    EXPECT_EQ(res.constValue.lVal, 0);
  }

  // Negation and NOT fold too.
  setConstInt(l, 7);
  compileUnaryOp(*P, &zorOpNegation, res, l);
  EXPECT_EQ(res.constValue.iVal, -7);
  setConstInt(l, 0);
  compileUnaryOp(*P, &zorOpNot, res, l);
  EXPECT_EQ(res.constValue.iVal, -1);
}

// A non-constant operand gets the typed opcode after both operands' code.
TEST_F(CodeBuf, TypedOperatorCode) {
  zorExpr l{}, r{}, res{};
  l.datatype = ZOR_DT_INTEGER;
  l.codePos = emitPushVar(*P, ZOR_STORAGE_LOCAL, ZOR_DT_INTEGER, 4, false);
  setConstInt(r, 1);
  compileBinaryOp(*P, &zorOpAddition, res, l, r);
  EXPECT_TRUE(gReports.empty());
  EXPECT_EQ(res.datatype, ZOR_DT_INTEGER);
  EXPECT_EQ(res.codePos, 0u);
  std::vector<uint16_t> w = words();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], ZOR_OP_PUSH_LOC2_W);
  EXPECT_EQ(w[2], ZOR_OP_PUSHI_1);
  EXPECT_EQ(w[3], zorOpAddition.entries[ZOR_VAR_INTEGER - 1].opcode);

  // An array operand is refused.
  resetCodeBuffer(*P);
  gReports.clear();
  P->clearReported();
  zorExpr a{};
  a.datatype = ZOR_DT_INTEGER | ZOR_DT_ARRAY;
  setConstInt(r, 1);
  compileBinaryOp(*P, &zorOpAddition, res, a, r);
  EXPECT_EQ(gReports, std::vector<int>{-2453});
  EXPECT_EQ(res.flags, ZOR_EXPR_CONSTANT);
}

}  // namespace
