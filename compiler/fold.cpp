// Operators, conversions and constant folding.
#include "fold.h"
#include <string.h>
#include "actions.h"
#include "codebuf.h"
#include "conversions.h"
#include "datatype.h"
#include "emit.h"
#include "errors.h"
#include "frame.h"
#include "names.h"
#include "opmethods.h"
#include "opcodes.h"
#include "operators.h"
#include "parser.h"
#include "variant.h"
#include "varaccess.h"

namespace {

constexpr int16_t kTypeMismatch = 13;
constexpr int16_t kInvalidArrayUse = -2453;
// Stays inside the compiler: report() turns it into 13 before the user sees an error.
constexpr int16_t kCannotConvert = -2431;
// The value layer's "operand types not accepted".
constexpr int16_t kValueLayerInvalidArgs = (int16_t)63106;

// NULL and any vartype without a descriptor read as Variant, so a folded NULL has the datatype
// Variant and only the tag in its value still says NULL.
zorDataType typeCodeOf(uint16_t vt) {
  if (vt == ZOR_VAR_NULL) return ZOR_DT_VARIANT;
  const zorTypeDescr *d = typeDescrOfVartype(vt);
  return d ? d->typeCode : ZOR_DT_VARIANT;
}

void addTemp(zorParser &P) {
  if (zorFrameState *fs = frameStateOf(P)) fs->addTempEntry();
}

// Resolves a name waiting in the descriptor: a named constant folds, any
// other name is pushed.
void resolveOperand(zorParser &P, zorExpr &e) {
  // Does nothing for a resolved operand, so compileAdd and compileConcat may resolve first and
  // compileBinaryOp may then do it again.
  if (!(e.flags & ZOR_EXPR_UNRESOLVED)) return;
  if (!foldConstantName(P, e)) compileNameExpression(P, e);
}

// Resolves both operands with the code order left, right: the right's code,
// already emitted, is set aside while the left's name is pushed.
void resolveOperands(zorParser &P, zorExpr &left, zorExpr &right) {
  if (left.flags & ZOR_EXPR_UNRESOLVED) {
    zorSavedCode saved{};
    cutExprCode(P, saved, right);
    resolveOperand(P, left);
    pasteExprCode(P, saved, right);
  }
  // The right's own name comes last, so a push for it lands behind the left's code.
  resolveOperand(P, right);
}

// Leaves a zero typed Long, so that parsing can go on with a usable operand after an error. The
// old contents are overwritten, not released.
void errorResult(zorExpr &result) {
  memset(&result, 0, sizeof result);
  setConstZero(result);
  result.datatype = ZOR_DT_LONG;
}

// Turns an internal status into the user's error. A code that says the error was already reported
// stays silent, and a null op, as compileLike and coerceExpr pass, gives an empty description.
void report(zorParser &P, int16_t code, const zorOperator *op) {
  if (code == ZOR_ERR_ERROR_ALREADY_REPORTED) return;
  if (code == kCannotConvert || code == kTypeMismatch)
    P.compileError(kTypeMismatch);
  else if (code == ZOR_FOLD_INVALID_ARGS)
    P.compileError(ZOR_FOLD_INVALID_ARGS, op && op->description ? op->description : "");
  else
    P.compileError(code);
}

// Emits an entry's opcode with its temporary slot; the result takes its type.
void emitEntry(zorParser &P, const zorOpEntry &entry, zorExpr &result) {
  result.datatype = typeCodeOf((uint16_t)entry.resultType);
  // An entry without an opcode changes only the type; the code emitted so far already serves.
  if (!entry.opcode) return;
  // -1 means no slot, since 0 is a valid one. Only String and Variant results get a slot; it
  // follows the opcode as one word, and an opcode without a slot has no such word.
  int16_t slot = -1;
  if (entry.flag & ZOR_ENTRY_TEMP) {
    zorFrameState *fs = frameStateOf(P);
    if (fs && entry.resultType == ZOR_VAR_STRING) {
      slot = fs->allocStringTemp();
    } else if (fs && entry.resultType == ZOR_VAR_VARIANT) {
      slot = fs->allocTemp(ZOR_DT_VARIANT);
      addTemp(P);
    }
  }
  emitOpcode(P, entry.opcode);
  if (slot >= 0) emitWord(P, (uint16_t)slot);
}

// The combinations the conversion core refuses outright (Type mismatch).
bool conversionRefused(uint16_t src, uint16_t target) {
  // The range tests below depend on the numeric order of the vartype codes. Equal types pass
  // first, so NULL to NULL is not refused, while String to Integer and Integer to String both are.
  if (src == target) return false;
  if (target == ZOR_VAR_NULL) return true;
  if (src == ZOR_VAR_STRING && target <= ZOR_VAR_DATE) return true;
  return src >= ZOR_VAR_INTEGER && src <= ZOR_VAR_CURRENCY && target == ZOR_VAR_STRING;
}

// The compiler's own answer for operand types the value layer refused: a
// computation type exists but an operand cannot be converted to it (Type
// mismatch), or there is none (invalid arguments).
int16_t refusedOperands(zorParser &P, const zorOperator *op, uint16_t l, uint16_t r) {
  // Asks the selector again which type the operation would compute in. A unary operator passes r
  // as 0, which skips the test of the right side.
  uint16_t s = op->selector(static_cast<zorContext *>(&P), l, r);
  if (s != ZOR_SEL_NONE && s > ZOR_SEL_NULL &&
      (conversionRefused(l, s) || (r && conversionRefused(r, s))))
    return kCannotConvert;
  return ZOR_FOLD_INVALID_ARGS;
}

bool isArray(const zorExpr &e) {
  // A constant or a name still unresolved does not count as an array here.
  return !(e.flags & (ZOR_EXPR_CONSTANT | ZOR_EXPR_UNRESOLVED)) && zorDtIsArray(e.datatype);
}

int16_t foldBinary(zorParser &P, const zorOperator *op, zorExpr &result, zorExpr &left,
                   zorExpr &right) {
  zorVariant value;
  memset(&value, 0, sizeof value);
  zorContext *ctx = static_cast<zorContext *>(&P);
  // The types are read now because refusedOperands needs them after the constants have been
  // released.
  uint16_t lt = operandVartype(left), rt = operandVartype(right);
  int16_t st = runGuarded(
      [&] { return applyBinaryOperator(ctx, op, &value, &left.constValue, &right.constValue); });
  // Both operands are released on success and on failure alike, so the caller must not use their
  // values afterwards.
  releaseConst(left);
  releaseConst(right);
  if (st == kValueLayerInvalidArgs) return refusedOperands(P, op, lt, rt);
  if (st) return st;
  memset(&result, 0, sizeof result);
  result.flags = ZOR_EXPR_CONSTANT;
  // The value moves into the result bit by bit, and with it the duty to release it.
  result.constValue = value;
  // The mask clears bit 0x4000 of the tag: 0x4008 would become 0x0008.
  result.datatype = typeCodeOf(value.vt & 0xBFFF);
  return 0;
}

int16_t foldUnary(zorParser &P, const zorOperator *op, zorExpr &result, zorExpr &operand) {
  zorVariant value;
  memset(&value, 0, sizeof value);
  zorContext *ctx = static_cast<zorContext *>(&P);
  // As in foldBinary, the type must be read before the operand is released.
  uint16_t vt = operandVartype(operand);
  int16_t st =
      runGuarded([&] { return applyUnaryOperator(ctx, op, &value, &operand.constValue); });
  releaseConst(operand);
  if (st == kValueLayerInvalidArgs) return refusedOperands(P, op, vt, 0);
  if (st) return st;
  memset(&result, 0, sizeof result);
  result.flags = ZOR_EXPR_CONSTANT;
  result.constValue = value;
  result.datatype = typeCodeOf(value.vt & 0xBFFF);
  return 0;
}

}  // namespace

// A constant answers with the tag of its value, not with its datatype: a folded NULL has the
// datatype Variant, and only the tag tells the two apart.
uint16_t operandVartype(const zorExpr &e) {
  if (e.flags & ZOR_EXPR_CONSTANT) return e.constValue.vt & 0xBFFF;
  return vartypeOfDataTypeMasked(e.datatype);
}

// Maps Windows floating-point exception codes to statuses: division by zero gives 11, overflow 6,
// and underflow 0, which counts as success. Any other code gives -1003.
int16_t mapFloatException(uint32_t code) {
  switch (code) {
  case 0xC000008Eu: return 11;
  case 0xC0000091u: return 6;
  case 0xC0000093u: return 0;
  default: return -1003;
  }
}

// Returns 0 or a status and reports nothing itself; the caller does that. A constant may still be
// pending afterwards, so callers that need code follow up with emitExprValue. New code is appended
// at the end of the buffer, so the operand's code must be the last there.
int16_t convertExprTo(zorParser &P, zorExpr &e, uint16_t target) {
  uint16_t src = operandVartype(e);
  if (src == target) return 0;
  // A value of type Empty that is not a constant only takes the new type; no code is emitted.
  if (src == ZOR_VAR_EMPTY && !(e.flags & ZOR_EXPR_CONSTANT)) {
    e.datatype = typeCodeOf(target);
    return 0;
  }
  if (conversionRefused(src, target)) return kCannotConvert;
  if (src == ZOR_VAR_NULL) {
    if (target != ZOR_VAR_VARIANT) return kCannotConvert;
    emitExprValue(P, e);  // NULL
    e.datatype = ZOR_DT_VARIANT;
    return 0;
  }
  if (target == ZOR_VAR_VARIANT) {
    // A constant headed for Variant is made real here and so can no longer fold. Its type is read
    // again because emitting may already have left a Variant.
    emitExprValue(P, e);
    src = operandVartype(e);
    if (src == target) return 0;
  }
  if (e.flags & ZOR_EXPR_CONSTANT) {
    zorContext *ctx = static_cast<zorContext *>(&P);
    // A pending constant is converted in place, source and target being the same variant, and
    // stays pending for later folding.
    int16_t st = runGuarded(
        [&] { return changeVariantType(ctx, &e.constValue, &e.constValue, 0, target); });
    if (st == kTypeMismatch) return kCannotConvert;
    if (st) return st;
    e.datatype = typeCodeOf(target);
    return 0;
  }
  // Conversions are tables like the operators: the target picks the record, the source type the
  // entry in it.
  const zorConversion *rec = conversionForTarget(target);
  const zorOpEntry *entry = rec ? operatorEntry(rec, src) : nullptr;
  if (!entry || entry->resultType == ZOR_RESULT_NONE) return kCannotConvert;
  // The lock is needed only when an opcode will read the operand; a mere change of type takes
  // none.
  int locked = entry->opcode ? emitOperandLock(P, e, 1) : 0;
  emitEntry(P, *entry, e);
  if (locked) emitUnlock(P);
  addTemp(P);
  // The value is now a computed one, so marks such as shared storage no longer apply. codePos
  // stays, as the expression still starts at the same instruction.
  e.flags = 0;
  return 0;
}

// Works in order: arrays are refused, operator methods get the first try, names are resolved, then
// two constants fold or code is emitted. The outcome is built in res and copied out only on
// success; any failure leaves a Long zero in result.
void compileBinaryOp(zorParser &P, const zorOperator *op, zorExpr &result, zorExpr &left,
                     zorExpr &right) {
  zorExpr res{};
  if (isArray(left) || isArray(right)) {
    if (!P.reported) P.compileError(kInvalidArrayUse);
    errorResult(result);
    return;
  }
  if (compileOperatorMethodBinary(P, op, result, left, right)) return;
  resolveOperands(P, left, right);

  int16_t code = 0;
  if ((left.flags & ZOR_EXPR_CONSTANT) && (right.flags & ZOR_EXPR_CONSTANT)) {
    code = foldBinary(P, op, res, left, right);
  } else {
    zorContext *ctx = static_cast<zorContext *>(&P);
    // The selector picks the type both operands are computed in; the entry for that type gives the
    // opcode and the result type.
    uint16_t s = op->selector(ctx, operandVartype(left), operandVartype(right));
    const zorOpEntry *entry = s == ZOR_SEL_NONE ? nullptr : operatorEntry(op, s);
    if (!entry || entry->resultType == ZOR_RESULT_NONE) {
      code = ZOR_FOLD_INVALID_ARGS;
    } else {
      // The right goes first because its code is last in the buffer. From L R the steps give L R
      // cvtR, then L alone after the cut, then L cvtL, and after the paste L cvtL R cvtR, with the
      // operation behind it.
      code = convertExprTo(P, right, s);
      if (!code) {
        emitExprValue(P, right);
        zorSavedCode saved{};
        cutExprCode(P, saved, right);
        code = convertExprTo(P, left, s);
        if (!code) emitExprValue(P, left);
        // Pasted back even when the left could not be converted, so the saved block is not left
        // over.
        pasteExprCode(P, saved, right);
      }
      if (!code) {
        res.codePos = left.codePos;
        // Shared operands stay locked from their fetch to the operation.
        int locked = emitOperandLocks(P, left, right, 1);
        emitEntry(P, *entry, res);
        if (locked) emitUnlock(P);
        addTemp(P);
      }
    }
  }
  if (code) {
    report(P, code, op);
    errorResult(result);
    return;
  }
  result = res;
}

// The same path as compileBinaryOp, but a single operand is already last in the buffer, so nothing
// has to be cut and pasted.
void compileUnaryOp(zorParser &P, const zorOperator *op, zorExpr &result, zorExpr &operand) {
  zorExpr res{};
  if (isArray(operand)) {
    if (!P.reported) P.compileError(kInvalidArrayUse);
    errorResult(result);
    return;
  }
  if (compileOperatorMethodUnary(P, op, result, operand)) return;
  resolveOperand(P, operand);
  int16_t code = 0;
  if (operand.flags & ZOR_EXPR_CONSTANT) {
    code = foldUnary(P, op, res, operand);
  } else {
    zorContext *ctx = static_cast<zorContext *>(&P);
    uint16_t s = op->selector(ctx, operandVartype(operand), 0);
    const zorOpEntry *entry = s == ZOR_SEL_NONE ? nullptr : operatorEntry(op, s);
    if (!entry || entry->resultType == ZOR_RESULT_NONE) {
      code = ZOR_FOLD_INVALID_ARGS;
    } else {
      code = convertExprTo(P, operand, s);
      if (!code) {
        emitExprValue(P, operand);
        res.codePos = operand.codePos;
        int locked = emitOperandLock(P, operand, 1);
        emitEntry(P, *entry, res);
        if (locked) emitUnlock(P);
        addTemp(P);
      }
    }
  }
  if (code) {
    report(P, code, op);
    errorResult(result);
    return;
  }
  result = res;
}

void compileAdd(zorParser &P, zorExpr &result, zorExpr &left, zorExpr &right) {
  if (compileOperatorMethodBinary(P, &zorOpAddition, result, left, right)) return;
  resolveOperands(P, left, right);
  uint16_t l = operandVartype(left), r = operandVartype(right);
  // "+" joins text only for String with String or String with Variant, in either order. String
  // with Integer, or two Variants, go to addition.
  bool concat = (l == ZOR_VAR_STRING && (r == ZOR_VAR_STRING || r == ZOR_VAR_VARIANT)) ||
                (l == ZOR_VAR_VARIANT && r == ZOR_VAR_STRING);
  compileBinaryOp(P, concat ? &zorOpConcat : &zorOpAddition, result, left, right);
}

void compileConcat(zorParser &P, zorExpr &result, zorExpr &left, zorExpr &right) {
  if (compileOperatorMethodBinary(P, &zorOpConcat, result, left, right)) return;
  resolveOperands(P, left, right);
  uint16_t l = operandVartype(left), r = operandVartype(right);
  if (!(l == ZOR_VAR_VARIANT || r == ZOR_VAR_VARIANT || (l == ZOR_VAR_STRING && r == ZOR_VAR_STRING))) {
    // Without a Variant, and unless both are Strings, the right becomes a Variant, which can be
    // appended since its code is last. That emits a constant as code: 1 & 2 is computed at run
    // time, while "a" & "b" can still fold.
    int16_t code = convertExprTo(P, right, ZOR_VAR_VARIANT);
    if (code) {
      report(P, code, &zorOpConcat);
      errorResult(result);
      return;
    }
  }
  compileBinaryOp(P, &zorOpConcat, result, left, right);
}

// Unlike the other operators it never folds, because the conversion to Variant turns constants
// into code.
void compileLike(zorParser &P, zorExpr &result, zorExpr &left, zorExpr &right) {
  if (isArray(left) || isArray(right)) {
    if (!P.reported) P.compileError(kInvalidArrayUse);
    errorResult(result);
    return;
  }
  resolveOperands(P, left, right);
  // Both sides as Variants, the right's code moved after the left's.
  int16_t code = convertExprTo(P, right, ZOR_VAR_VARIANT);
  if (!code) {
    emitExprValue(P, right);
    zorSavedCode saved{};
    cutExprCode(P, saved, right);
    code = convertExprTo(P, left, ZOR_VAR_VARIANT);
    if (!code) emitExprValue(P, left);
    pasteExprCode(P, saved, right);
  }
  if (code) {
    report(P, code, nullptr);
    errorResult(result);
    return;
  }
  zorExpr res{};
  res.codePos = left.codePos;
  int locked = emitOperandLocks(P, left, right, 1);
  // The compare mode is fixed at compile time by the choice of opcode.
  emitOpcode(P, grammarOptionCompareValue(P) ? ZOR_OP_LIKE_V : ZOR_OP_LIKE_V_BIN);
  if (locked) emitUnlock(P);
  addTemp(P);
  res.datatype = ZOR_DT_VARIANT;
  result = res;
}

// Converts e to target and returns a code offset, or 0 when nothing was done, when a NULL
// condition became 0, or after an error. A constant may remain pending, so the callers emit it
// afterwards.
uint32_t coerceExpr(zorParser &P, zorExpr &e, zorDataType target, bool forCondition) {
  if (e.datatype == target && !(e.flags & ZOR_EXPR_CONSTANT)) return 0;
  if (target == 13) return 0;
  resolveOperand(P, e);
  if (forCondition && target == 12) {
    // A constant NULL as a condition counts as false and becomes the integer 0.
    if ((e.flags & ZOR_EXPR_CONSTANT) && operandVartype(e) == ZOR_VAR_NULL) {
      setConstInt(e, 0);
      return 0;
    }
    if (operandVartype(e) == ZOR_VAR_VARIANT) {
      // A Variant condition gets its own opcode in place of the general conversion, and the offset
      // of that opcode is returned.
      uint16_t at = emitOpcode(P, ZOR_OP_OP_CVT_V_I_FORIF);
      e.datatype = 12;
      return at;
    }
  }
  int16_t objectCode = 0;
  bool objectRule = coerceObjectExpr(P, e, target, &objectCode);
  // The object rule applied and succeeded, so the ordinary conversion must not run as well.
  if (objectRule && !objectCode) return codeOffset(P);
  uint16_t vt = vartypeOfDataTypeMasked(target);
  if (forCondition && target == 12) vt = ZOR_VAR_INTEGER;
  addTemp(P);
  // An error of the object rule comes first, then a target without a vartype (0xFFFF), and only
  // then is the conversion tried.
  int16_t code = objectRule ? objectCode : vt == 0xFFFF ? ZOR_FOLD_INVALID_ARGS : convertExprTo(P, e, vt);
  if (code) {
    if (!P.reported) report(P, code, nullptr);
    memset(&e, 0, sizeof e);
    setConstZero(e);
    e.datatype = ZOR_DT_LONG;
    return 0;
  }
  uint16_t at = codeOffset(P);
  // Only emitted code takes type 12; a constant keeps its integer type until it is made real.
  if (forCondition && target == 12 && !(e.flags & ZOR_EXPR_CONSTANT)) e.datatype = 12;
  return at;
}

// ---- grammar routines ------------------------------------------------------------------

namespace zorAction {

// The outcome is built in a local and stored last, so r may be the same value as left or right.
void compileBinaryOperator(zorParser &P, zorGrammarValue &r, zorGrammarValue &left, int op,
                           zorGrammarValue &right) {
  zorExpr result{};
  const zorOperator *rec = nullptr;
  switch (op) {
  case '+': compileAdd(P, result, left.expr, right.expr); r.expr = result; return;
  case '&': compileConcat(P, result, left.expr, right.expr); r.expr = result; return;
  case '-': rec = &zorOpSubtraction; break;
  case '*': rec = &zorOpMultiplication; break;
  case '/': rec = &zorOpDivision; break;
  case '\\': rec = &zorOpIntDivision; break;
  case '^': rec = &zorOpPower; break;
  case ZOR_TOK_MOD: rec = &zorOpMod; break;
  case ZOR_TOK_AND: rec = &zorOpAnd; break;
  case ZOR_TOK_OR: rec = &zorOpOr; break;
  case ZOR_TOK_XOR: rec = &zorOpXor; break;
  case ZOR_TOK_IMP: rec = &zorOpImp; break;
  case ZOR_TOK_EQV: rec = &zorOpEqv; break;
  case '=': rec = &zorOpEq; break;
  case ZOR_TOK_NE: rec = &zorOpNe; break;
  case '<': rec = &zorOpLt; break;
  case '>': rec = &zorOpGt; break;
  case ZOR_TOK_GE: rec = &zorOpGe; break;
  case ZOR_TOK_LE: rec = &zorOpLe; break;
  case ZOR_TOK_LIKE: compileLike(P, result, left.expr, right.expr); r.expr = result; return;
  default:
    P.compileError(ZOR_ERR_INTERNAL);
    errorResult(r.expr);
    return;
  }
  compileBinaryOp(P, rec, result, left.expr, right.expr);
  r.expr = result;
}

void compileNegation(zorParser &P, zorGrammarValue &r) {
  zorExpr result{};
  compileUnaryOp(P, &zorOpNegation, result, r.expr);
  r.expr = result;
}

void compileNot(zorParser &P, zorGrammarValue &r) {
  zorExpr result{};
  compileUnaryOp(P, &zorOpNot, result, r.expr);
  r.expr = result;
}

void evaluateConstant(zorParser &P, zorGrammarValue &r, const zorGrammarValue &constant) {
  r.expr = constant.expr;
  // A constant atom is always a constant (an unknown name reads as 1); a
  // descriptor of any other kind is a fault, reported, with 0 used.
  if (!(r.expr.flags & ZOR_EXPR_CONSTANT)) {
    P.compileError(ZOR_ERR_INTERNAL);
    errorResult(r.expr);
  }
}

// Only constants are negated; anything else passes through unchanged. Folding releases the value
// that the copy shares with operand, so operand's constant must not be used afterwards.
void negateConstant(zorParser &P, zorGrammarValue &r, const zorGrammarValue &operand) {
  zorExpr value = operand.expr;
  if (!(value.flags & ZOR_EXPR_CONSTANT)) {
    r.expr = value;
    return;
  }
  zorExpr result{};
  compileUnaryOp(P, &zorOpNegation, result, value);
  r.expr = result;
}

void convertExpression(zorParser &P, zorGrammarValue &v, zorDataType type) {
  coerceExpr(P, v.expr, type, false);
  // coerceExpr may leave a constant pending; this makes it real, so code for the value exists on
  // return.
  emitExprValue(P, v.expr);
}

void convertCondition(zorParser &P, zorGrammarValue &v) {
  coerceExpr(P, v.expr, 12, true);
  emitExprValue(P, v.expr);
}

// Runs the conversion record as a unary operator, so a constant folds and an operator method gets
// the first try, neither of which convertExpression ensures.
void compileConversion(zorParser &P, zorGrammarValue &v, zorDataType type) {
  uint16_t vt = vartypeOfDataTypeMasked(type);
  const zorConversion *rec = conversionForTarget(vt);
  if (!rec) {
    P.compileError(ZOR_ERR_INTERNAL);
    errorResult(v.expr);
    return;
  }
  zorExpr result{};
  compileUnaryOp(P, rec, result, v.expr);
  v.expr = result;
}

// Any nonzero text selects text comparison. beginModule sets binary again, so the choice does not
// carry over into the next module.
void setOptionCompare(zorParser &, int text) {
  ::setOptionCompare(text ? ZOR_COMPARE_TEXT : ZOR_COMPARE_BINARY);
}

}  // namespace zorAction
