// Variant instructions: loads and stores of memory variants, conversions
// between typed values and Variants (re-dispatched to the typed conversion
// instructions through the conversion table), Variant arguments of calls,
// the Variant operators and LIKE.
//
// Pushing and popping take no references. Every store of a popped variant
// makes its copy (string duplicated, object referenced) BEFORE the old value
// of the destination is released: the popped value may be the destination's
// own (v = v, or a by-reference parameter naming the same variable).
#include "dispatch_variant.h"
#include <string.h>
#include "bstr.h"
#include "conversions.h"
#include "errors.h"
#include "globals.h"
#include "instance.h"
#include "like.h"
#include "operators.h"
#include "thread.h"
#include "variant.h"
#include "varfast.h"
#include "zor_variant.h"

namespace {

constexpr uint16_t kTagEmpty = 0, kTagNull = 1, kTagInteger = 2, kTagString = 8, kTagObject = 9;
constexpr uint16_t kTagByRef = 0x4000;

// The descriptor that holds a Variant's text while a typed conversion reads
// it. Kept in the thread so that a conversion that raises leaves nothing
// behind for longer than the next conversion or the end of the run.
zorStringDescr &workDescr(zorThread *t) { return t->statementDescrs[ZOR_THREAD_STATEMENT_DESCRS - 1]; }

void raiseIf(zorThread *t, int16_t st) {
  if (st) zorRaise(t, mapConvertError(st));
}

zorVariant *variantAt(zorExec &x, uint8_t *p) {
  if (!p) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  return reinterpret_cast<zorVariant *>(p);
}

void popVar(zorExec &x, zorVariant *v) {
  memset(v, 0, sizeof *v);
  x.thread->popVariant(v);
}

// dst = the popped value src, made dst's own. Object references are counted
// inside the call-out bracket; errors posted meanwhile are raised after.
void storeOwned(zorExec &x, zorVariant *dst, const zorVariant *src) {
  zorThread *t = x.thread;
  bool object = src->vt == kTagObject || dst->vt == kTagObject;
  if (object) zorBeginCallOut(t);
  int16_t st = copyVariant(t->getContext(), dst, src);
  if (object) zorEndCallOut(t);
  raiseIf(t, st);
  if (object) t->postError();
}

// ---- moving and storing ----

void opPushVarAt(zorExec &x, uint8_t *p) { x.thread->pushVariant(variantAt(x, p)); }
template <bool Wide> void opPushLocV(zorExec &x) {
  int32_t off = Wide ? rdS(x) : rdC(x);
  opPushVarAt(x, x.fp + off);
}
uint8_t *moduleData(zorExec &x) {
  if (!x.thread->moduleData) zorRaise(x.thread, ZOR_ERR_MODULE_DATA_NOT_SET);
  return x.thread->moduleData;
}
template <bool Wide> void opPushMdV(zorExec &x) {
  uint16_t off = Wide ? rdW(x) : rdB(x);
  opPushVarAt(x, moduleData(x) + off);
}
uint8_t *globalAt(zorExec &x, uint16_t g) {
  auto *p = static_cast<uint8_t *>(zorModuleGlobalAddress(x.thread->instance, x.thread->moduleRecord, g));
  if (!p) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  return p;
}
template <bool Wide> void opPushGlobalV(zorExec &x) {
  uint16_t g = Wide ? rdW(x) : rdB(x);
  opPushVarAt(x, globalAt(x, g));
}
template <bool Wide> void opPushGlobalVMem(zorExec &x) {
  uint16_t g = Wide ? rdW(x) : rdB(x);
  uint16_t member = Wide ? rdW(x) : rdB(x);
  opPushVarAt(x, globalAt(x, g) + member);
}
template <bool Wide> void opPushParamV(zorExec &x) {
  int32_t off = Wide ? rdS(x) : rdC(x);
  opPushVarAt(x, reinterpret_cast<uint8_t *>((uintptr_t)zorReadU32(x.fp + off)));
}
void opDerefV(zorExec &x) { opPushVarAt(x, popPtr(x)); }
void opPushZV(zorExec &x) { push32(x, kTagEmpty); }
void opNullV(zorExec &x) { push32(x, kTagNull); }

void opStoreV(zorExec &x) {
  zorVariant *dst = variantAt(x, popPtr(x));
  zorVariant v;
  popVar(x, &v);
  storeOwned(x, dst, &v);
}

void opPopV(zorExec &x) {
  zorVariant v;
  popVar(x, &v);  // the payload belongs to whoever pushed it
}

template <bool Wide> void opGenRefV(zorExec &x) {
  int32_t off = Wide ? rdS(x) : rdC(x);
  auto *slot = reinterpret_cast<zorVariant *>(x.fp + off);
  zorVariant v;
  popVar(x, &v);
  storeOwned(x, slot, &v);
  pushPtr(x, slot);
  x.thread->addStatementTemp((uint32_t)(uintptr_t)slot, 0, ZOR_TEMP_VARIANT);
}

void opClearV(zorExec &x) {
  zorThread *t = x.thread;
  zorVariant *v = variantAt(x, reinterpret_cast<uint8_t *>((uintptr_t)top32(x)));
  bool object = v->vt == kTagObject;
  if (object) zorBeginCallOut(t);
  int16_t st = clearVariant(t->getContext(), v);
  if (object) zorEndCallOut(t);
  raiseIf(t, st);
  if (object) t->postError();
}

// ---- typed values to Variant ----

template <uint16_t Tag> void opCvtToV(zorExec &x) { push32(x, Tag); }

void opCvtStrV(zorExec &x) {
  zorThread *t = x.thread;
  int16_t off = rdS(x);
  auto *d = reinterpret_cast<const zorStringDescr *>(popPtr(x));
  const char *text = d ? d->data : nullptr;
  uint16_t len = d && d->data ? d->length : 0;
  zorBStr s = ZorAllocStringLen(text, len);
  if (!s) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
  // The frame variant owns the string until the compiled code clears it;
  // its old value goes only now (the text may have been read from it).
  auto *owner = reinterpret_cast<zorVariant *>(x.fp + off);
  int16_t st = clearVariant(t->getContext(), owner);
  owner->vt = kTagString;
  owner->strVal = s;
  pushPtr(x, s);
  push32(x, kTagString);
  raiseIf(t, st);
}

// ---- Variant to typed value ----

// Pushes the payload of a (non-reference) memory variant as the stack
// carries it for its type.
void pushPayload(zorExec &x, const zorVariant &v) {
  switch (v.vt) {
    case 2: push32(x, (uint16_t)v.iVal); break;
    case 3: case 4: push32(x, (uint32_t)v.lVal); break;
    case 5: case 6: case 7: { uint64_t q; memcpy(&q, v.raw, 8); push64(x, q); break; }
    default: pushPtr(x, v.objVal); break;
  }
}

// A value held by reference, or one without a typed conversion instruction:
// converted here through the variant layer. Its result payload is pushed.
void convertHere(zorExec &x, zorVariant &v, uint16_t target) {
  zorVariant out;
  memset(&out, 0, sizeof out);
  int16_t st = changeVariantType(x.thread->getContext(), &out, &v, 0, target);
  raiseIf(x.thread, st);
  pushPayload(x, out);
}

void dispatchTyped(zorExec &x, uint16_t opcode) {
  x.op = opcode;
  zorDispatchTable()[opcode](x);
}

void cvtFromVariant(zorExec &x, uint16_t target, bool condition) {
  zorThread *t = x.thread;
  zorVariant v;
  popVar(x, &v);
  uint16_t tag = v.vt;
  if (condition && tag == kTagNull) tag = kTagEmpty;  // IF and loops: Null is false
  if (tag == kTagEmpty) {
    v.vt = kTagInteger;
    v.iVal = 0;
    tag = kTagInteger;
  }
  if (tag == kTagNull) zorRaise(t, ZOR_ERR_INVALID_USE_OF_NULL);
  if (tag == target) {
    pushPayload(x, v);
    return;
  }
  if (tag & kTagByRef) {
    convertHere(x, v, target);
    return;
  }
  const zorOpEntry *e = operatorEntry(conversionForTarget(target), tag);
  if (!e || e->resultType == ZOR_RESULT_NONE) zorRaise(t, ZOR_ERR_TYPE_MISMATCH);
  if (!e->opcode) {
    convertHere(x, v, target);
    return;
  }
  if (tag == kTagString) {
    zorStringDescr &w = workDescr(t);
    freeDescr(&w);
    uint16_t len = (uint16_t)bstrLength(v.strVal);
    w = makeDescr(t->getHeap(), v.strVal, len);
    if (len && !w.data) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
    pushPtr(x, &w);
    dispatchTyped(x, e->opcode);
    freeDescr(&w);  // the typed conversion has read it
    return;
  }
  pushPayload(x, v);
  dispatchTyped(x, e->opcode);
}

template <uint16_t Target> void opCvtV(zorExec &x) { cvtFromVariant(x, Target, false); }
void opCvtVIForIf(zorExec &x) { cvtFromVariant(x, kTagInteger, true); }

void opCvtVStr(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t off = rdW(x);
  auto *d = reinterpret_cast<zorStringDescr *>(t->frameDescrArea + off);
  uint16_t tag = (uint16_t)pop32(x);
  freeDescr(d);
  if (tag == kTagEmpty) {
    pushPtr(x, d);
    return;
  }
  if (tag == kTagNull) zorRaise(t, ZOR_ERR_INVALID_USE_OF_NULL);
  if (tag == kTagString) {
    auto s = reinterpret_cast<zorBStr>(popPtr(x));
    uint16_t len = (uint16_t)bstrLength(s);
    *d = makeDescr(t->getHeap(), s, len);
    if (len && !d->data) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
    pushPtr(x, d);
    return;
  }
  if (tag & kTagByRef) {
    // Rebuild the reference variant and convert it here.
    zorVariant v, out;
    memset(&v, 0, sizeof v);
    memset(&out, 0, sizeof out);
    v.vt = (uint16_t)((tag & 0xFFF) | kTagByRef);
    v.byref = popPtr(x);
    raiseIf(t, changeVariantType(t->getContext(), &out, &v, 0, kTagString));
    uint16_t len = (uint16_t)bstrLength(out.strVal);
    *d = makeDescr(t->getHeap(), out.strVal, len);
    ZorFreeString(out.strVal);
    if (len && !d->data) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
    pushPtr(x, d);
    return;
  }
  const zorOpEntry *e = operatorEntry(conversionForTarget(kTagString), tag);
  if (!e || e->resultType == ZOR_RESULT_NONE || !e->opcode) zorRaise(t, ZOR_ERR_TYPE_MISMATCH);
  x.ip -= 2;  // the typed conversion reads the same descriptor offset
  dispatchTyped(x, e->opcode);
}

// ---- Variant arguments of calls ----

void opCvtByRefV(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t type = rdW(x);
  if (type == kTagString) {
    auto *d = reinterpret_cast<zorStringDescr *>(popPtr(x));
    if (!d) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
    if (d->flags != ZOR_DESCR_BSTR) {
      zorBStr s = ZorAllocStringLen(d->data, d->data ? d->length : 0);
      if (!s) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
      freeDescr(d);  // the heap text, as its flags say
      d->data = s;
      d->length = (uint16_t)bstrLength(s);
      d->flags = ZOR_DESCR_BSTR;
    }
    pushPtr(x, &d->data);
    t->addStatementTemp((uint32_t)(uintptr_t)d, 0, ZOR_TEMP_CALL_DESCR);
  }
  push32(x, (uint32_t)type + kTagByRef);
}

void opDerefByValV(zorExec &x) {
  zorVariant v;
  popVar(x, &v);
  zorNeedStack(x, sizeof v);
  memcpy(x.sp, &v, sizeof v);
  x.sp += sizeof v;
}

// ---- operators ----

void pushResult(zorExec &x, const zorVariant &v) { x.thread->pushVariant(&v); }

// Integer, Long and Double operands take the quick form; everything else
// (and whatever the quick form declines) goes through the operator record.
template <zorOperator *Op, zorQuickOp Quick> void opBinaryV(zorExec &x) {
  zorVariant right, left, result;
  popVar(x, &right);
  popVar(x, &left);
  if (!zorQuickBinary(Quick, &left, &right, &result)) {
    memset(&result, 0, sizeof result);
    raiseIf(x.thread, applyBinaryOperator(x.thread->getContext(), Op, &result, &left, &right));
  }
  pushResult(x, result);
}

// ADD_V and CAT_V: the frame variant owns the result (a String). Its old
// value is released only after the operands have been read: one of them
// may be that very value.
template <zorOperator *Op, zorQuickOp Quick> void opBinaryOwnedV(zorExec &x) {
  zorThread *t = x.thread;
  int16_t off = rdS(x);
  zorVariant right, left, result;
  popVar(x, &right);
  popVar(x, &left);
  if (!zorQuickBinary(Quick, &left, &right, &result)) {
    memset(&result, 0, sizeof result);
    raiseIf(t, applyBinaryOperator(t->getContext(), Op, &result, &left, &right));
  }
  auto *owner = reinterpret_cast<zorVariant *>(x.fp + off);
  int16_t st = clearVariant(t->getContext(), owner);
  *owner = result;
  pushResult(x, *owner);
  raiseIf(t, st);
}

template <zorOperator *Op> void opUnaryV(zorExec &x) {
  zorVariant operand, result;
  popVar(x, &operand);
  memset(&result, 0, sizeof result);
  raiseIf(x.thread, applyUnaryOperator(x.thread->getContext(), Op, &result, &operand));
  pushResult(x, result);
}

template <bool Binary> void opLikeV(zorExec &x) {
  zorThread *t = x.thread;
  zorContext *ctx = t->getContext();
  zorVariant pattern, text;
  popVar(x, &pattern);
  popVar(x, &text);
  if (pattern.vt == kTagNull || text.vt == kTagNull) {
    push32(x, kTagNull);
    return;
  }
  // Work copies that own their values: the match converts them in place.
  zorVariant p, s;
  memset(&p, 0, sizeof p);
  memset(&s, 0, sizeof s);
  bool object = pattern.vt == kTagObject || text.vt == kTagObject;
  if (object) zorBeginCallOut(t);
  int16_t st = copyVariant(ctx, &p, &pattern);
  if (!st) st = copyVariant(ctx, &s, &text);
  int16_t r = st ? st : (Binary ? likeBinary(ctx, &s, &p) : likeText(ctx, &s, &p));
  clearVariant(ctx, &s);
  clearVariant(ctx, &p);
  if (object) zorEndCallOut(t);
  if (r != -1 && r != 0) zorRaise(t, mapConvertError(r));
  if (object) t->postError();
  push32(x, (uint16_t)r);
  push32(x, kTagInteger);
}

}  // namespace

int16_t mapConvertError(int16_t number) {
  return (number == -2431 || number == -2430) ? ZOR_ERR_TYPE_MISMATCH : number;
}

void zorRegisterVariantOps(zorOpHandler *t) {
  t[ZOR_OP_PUSH_LOC_V_B] = opPushLocV<false>;
  t[ZOR_OP_PUSH_LOC_V_W] = opPushLocV<true>;
  t[ZOR_OP_PUSH_MD_V_B] = opPushMdV<false>;
  t[ZOR_OP_PUSH_MD_V_W] = opPushMdV<true>;
  t[ZOR_OP_PUSH_GLOBAL_V_B] = opPushGlobalV<false>;
  t[ZOR_OP_PUSH_GLOBAL_V_W] = opPushGlobalV<true>;
  t[ZOR_OP_PUSH_GLOBALV_MEM_B] = opPushGlobalVMem<false>;
  t[ZOR_OP_PUSH_GLOBALV_MEM_W] = opPushGlobalVMem<true>;
  t[ZOR_OP_PUSH_PARAMV_B] = opPushParamV<false>;
  t[ZOR_OP_PUSH_PARAMV_W] = opPushParamV<true>;
  t[ZOR_OP_DEREF_V] = opDerefV;
  t[ZOR_OP_PUSHZ_V] = opPushZV;
  t[ZOR_OP_NULL] = opNullV;
  t[ZOR_OP_STORE_V] = opStoreV;
  t[ZOR_OP_POP_V] = opPopV;
  t[ZOR_OP_GENREF_V_B] = opGenRefV<false>;
  t[ZOR_OP_GENREF_V_W] = opGenRefV<true>;
  t[ZOR_OP_CLEARV] = opClearV;

  t[ZOR_OP_CVT_I_V] = opCvtToV<2>;
  t[ZOR_OP_CVT_L_V] = opCvtToV<3>;
  t[ZOR_OP_CVT_F_V] = opCvtToV<4>;
  t[ZOR_OP_CVT_D_V] = opCvtToV<5>;
  t[ZOR_OP_CVT_C_V] = opCvtToV<6>;
  t[ZOR_OP_CVT_DT_V] = opCvtToV<7>;
  t[ZOR_OP_CVT_STR_V] = opCvtStrV;

  t[ZOR_OP_CVT_V_I] = opCvtV<2>;
  t[ZOR_OP_CVT_V_L] = opCvtV<3>;
  t[ZOR_OP_CVT_V_F] = opCvtV<4>;
  t[ZOR_OP_CVT_V_D] = opCvtV<5>;
  t[ZOR_OP_CVT_V_C] = opCvtV<6>;
  t[ZOR_OP_CVT_V_DT] = opCvtV<7>;
  t[ZOR_OP_OP_CVT_V_I_FORIF] = opCvtVIForIf;
  t[ZOR_OP_CVT_V_STR] = opCvtVStr;

  t[ZOR_OP_CVT_BYREF_V] = opCvtByRefV;
  t[ZOR_OP_DEREF_BYVAL_V] = opDerefByValV;

  t[ZOR_OP_ADD_V] = opBinaryOwnedV<&zorOpPlus, ZOR_QUICK_ADD>;
  t[ZOR_OP_CAT_V] = opBinaryOwnedV<&zorOpConcat, ZOR_QUICK_NONE>;
  t[ZOR_OP_SUB_V] = opBinaryV<&zorOpSubtraction, ZOR_QUICK_SUB>;
  t[ZOR_OP_MUL_V] = opBinaryV<&zorOpMultiplication, ZOR_QUICK_MUL>;
  t[ZOR_OP_DIV_V] = opBinaryV<&zorOpDivision, ZOR_QUICK_NONE>;
  t[ZOR_OP_IDIV_V] = opBinaryV<&zorOpIntDivision, ZOR_QUICK_IDIV>;
  t[ZOR_OP_MOD_V] = opBinaryV<&zorOpMod, ZOR_QUICK_MOD>;
  t[ZOR_OP_POW_V] = opBinaryV<&zorOpPower, ZOR_QUICK_NONE>;
  t[ZOR_OP_AND_V] = opBinaryV<&zorOpAnd, ZOR_QUICK_NONE>;
  t[ZOR_OP_OR_V] = opBinaryV<&zorOpOr, ZOR_QUICK_NONE>;
  t[ZOR_OP_XOR_V] = opBinaryV<&zorOpXor, ZOR_QUICK_NONE>;
  t[ZOR_OP_EQV_V] = opBinaryV<&zorOpEqv, ZOR_QUICK_NONE>;
  t[ZOR_OP_IMP_V] = opBinaryV<&zorOpImp, ZOR_QUICK_NONE>;
  t[ZOR_OP_LT_V] = opBinaryV<&zorOpLt, ZOR_QUICK_LT>;
  t[ZOR_OP_GT_V] = opBinaryV<&zorOpGt, ZOR_QUICK_GT>;
  t[ZOR_OP_LE_V] = opBinaryV<&zorOpLe, ZOR_QUICK_LE>;
  t[ZOR_OP_GE_V] = opBinaryV<&zorOpGe, ZOR_QUICK_GE>;
  t[ZOR_OP_EQ_V] = opBinaryV<&zorOpEq, ZOR_QUICK_EQ>;
  t[ZOR_OP_NE_V] = opBinaryV<&zorOpNe, ZOR_QUICK_NE>;
  t[ZOR_OP_NOT_V] = opUnaryV<&zorOpNot>;
  t[ZOR_OP_NEG_V] = opUnaryV<&zorOpNegation>;
  t[ZOR_OP_LIKE_V] = opLikeV<false>;
  t[ZOR_OP_LIKE_V_BIN] = opLikeV<true>;
}
