// The emitter core: constants, pending values, typed pushes and pops, and
// cutting and pasting code.
#include "emit.h"
#include <string.h>
#include "bstr.h"
#include "codebuf.h"
#include "datatype.h"
#include "errors.h"
#include "frame.h"
#include "image.h"
#include "names.h"
#include "opcodes.h"
#include "parser.h"
#include "zor_string.h"

namespace {

// Column of a storage class in a six-entry push set (word forms at 1, 3, 5).
int wordColumn(int storageClass) {
  // A class other than global or module, local included, takes column 1.
  switch (storageClass) {
  case ZOR_STORAGE_GLOBAL: return 5;
  case ZOR_STORAGE_MODULE: return 3;
  default: return 1;
  }
}

uint16_t pickByClass(int storageClass, uint16_t local, uint16_t module, uint16_t global) {
  switch (storageClass) {
  case ZOR_STORAGE_GLOBAL: return global;
  case ZOR_STORAGE_MODULE: return module;
  default: return local;
  }
}

bool isObjectKindType(zorDataType dt) {
  // The caller must test for arrays first, since an array of objects is pushed by its descriptor.
  zorDataType k = zorDtKind(dt);
  return k == 0x2003 || k == 0x2005 || k == ZOR_DT_OBJECT;
}

void addTemp(zorParser &P) {
  // Without a frame state nothing is booked.
  if (zorFrameState *fs = frameStateOf(P)) fs->addTempEntry();
}

}  // namespace

// ---- constants ------------------------------------------------------------------

uint16_t emitIntConst(zorParser &P, int16_t value) {
  // Small values sit in the opcode itself, which relies on 32 consecutive opcodes: 7 emits PUSHI_0
  // + 7 with no operand, while 32 and -1 take PUSHI2 and a word.
  if (value >= 0 && value <= 31) return emitOpcode(P, (uint16_t)(ZOR_OP_PUSHI_0 + value));
  uint16_t at = emitOpcode(P, ZOR_OP_PUSHI2);
  emitWord(P, (uint16_t)value);
  return at;
}

uint16_t emitStringConst(zorParser &P, const char *text, uint32_t length) {
  // An empty string needs neither a pool item nor a temp slot.
  if (!text || length == 0) return emitOpcode(P, ZOR_OP_NULL_STRING);
  // The pool item's own length word is 16-bit; literals are far shorter.
  if (length > 0xFFFF - 3) {
    P.compileError(ZOR_ERR_CONSTANT_SPACE);
    // A push is emitted even after the error, so the code that follows still finds a value.
    return emitOpcode(P, ZOR_OP_NULL_STRING);
  }
  // The item is a two-byte length, the text and a closing NUL, so "abc" takes 6 bytes.
  uint32_t n = length + 3;
  auto *item = static_cast<uint8_t *>(P.alloc(n));
  if (!item) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  zorWriteU16(item, (uint16_t)length);
  memcpy(item + 2, text, length);
  item[n - 1] = 0;
  uint16_t offset = addPoolConstant(P, item, n);
  ZorFreeMem(item);
  uint16_t slot = 0;
  // The push needs 8 temp bytes in the frame; its operands are that slot first, then the pool
  // offset.
  if (zorFrameState *fs = frameStateOf(P)) slot = fs->allocTempBytes(8);
  uint16_t at = emitOpcode(P, ZOR_OP_CONST_STRING_W);
  emitWord(P, slot);
  emitWord(P, offset);
  return at;
}

void releaseConst(zorExpr &e) {
  if ((e.constValue.vt & 0xBFFF) == ZOR_VAR_STRING && e.constValue.strVal)
    ZorFreeString(e.constValue.strVal);
  // Zeroing the value makes a second release harmless. The flags are left for the caller to
  // change.
  memset(&e.constValue, 0, sizeof e.constValue);
}

void initTypedVariant(zorVariant *v, uint16_t vartype, const void *value) {
  // The old content is overwritten, not released, so a string held in v must be freed beforehand.
  memset(v, 0, sizeof *v);
  v->vt = vartype;
  if (!value) return;
  const zorTypeDescr *d = typeDescrOfVartype(vartype);
  // An unknown type copies nothing, and the cap below keeps the copy inside raw. value must point
  // to at least the type's size, such as 4 bytes for a Long.
  uint16_t size = d ? d->size : 0;
  if (size > sizeof v->raw) size = sizeof v->raw;
  memcpy(v->raw, value, size);
}

static void makeConstant(zorExpr &e) {
  e.flags = ZOR_EXPR_CONSTANT;
  e.lockClass = 0;
}

void setConstZero(zorExpr &e) {
  // The old constant may own a string, which must go before initTypedVariant overwrites the
  // pointer. The datatype is not changed.
  if (e.flags & ZOR_EXPR_CONSTANT) releaseConst(e);
  makeConstant(e);
  int32_t zero = 0;
  initTypedVariant(&e.constValue, ZOR_VAR_LONG, &zero);
}

void setConstNull(zorExpr &e) {
  // Unlike setConstZero, this and the setters below release nothing, so e must not own a string
  // when they are called.
  makeConstant(e);
  e.datatype = ZOR_DT_VARIANT;
  initTypedVariant(&e.constValue, ZOR_VAR_NULL, nullptr);
}

void setConstNothing(zorExpr &e) {
  makeConstant(e);
  // This replaces the CONSTANT flag just set by makeConstant, leaving its lockClass of 0.
  e.flags = ZOR_EXPR_NOTHING;
  e.datatype = ZOR_DT_OBJECT;
  initTypedVariant(&e.constValue, ZOR_VAR_OBJECT, nullptr);
}

void setConstInt(zorExpr &e, int16_t v) {
  makeConstant(e);
  e.datatype = ZOR_DT_INTEGER;
  initTypedVariant(&e.constValue, ZOR_VAR_INTEGER, &v);
}

void setConstLong(zorExpr &e, int32_t v) {
  makeConstant(e);
  e.datatype = ZOR_DT_LONG;
  initTypedVariant(&e.constValue, ZOR_VAR_LONG, &v);
}

bool setConstString(zorExpr &e, const char *text, uint32_t length) {
  makeConstant(e);
  e.datatype = ZOR_DT_STRING;
  // The value starts as a null string, which is already the finished form for length 0.
  initTypedVariant(&e.constValue, ZOR_VAR_STRING, nullptr);
  if (length == 0) return true;
  // The limit also keeps the 16-bit cast below from cutting the length. On false, e is left as an
  // empty string constant.
  if (length > 65000) return false;
  e.constValue.strVal = ZorAllocStringLen(text, (uint16_t)length);
  return e.constValue.strVal != nullptr;
}

// ---- pending values ------------------------------------------------------------------

uint32_t emitExprValue(zorParser &P, zorExpr &e) {
  // The cast through int32_t keeps the sign of a negative result: -1 becomes 0xFFFFFFFF.
  if (e.flags & ZOR_EXPR_UNRESOLVED) return (uint32_t)(int32_t)compileNameExpression(P, e);
  // The value already has its code, so nothing is emitted, and the result is the flags instead of
  // a code position.
  if (!(e.flags & ZOR_EXPR_CONSTANT)) return e.flags;
  // Taken before the push, so that cutExprCode can later lift exactly this code.
  e.codePos = codeOffset(P);
  const zorVariant &v = e.constValue;
  uint16_t vt = v.vt & 0xBFFF;
  zorDataType type = 0;
  if (const zorTypeDescr *d = typeDescrOfVartype(vt)) type = d->typeCode;
  switch (vt) {
  case ZOR_VAR_INTEGER: emitIntConst(P, v.iVal); break;
  case ZOR_VAR_LONG:
    // Zero has a push of its own, which saves the four operand bytes.
    if (v.lVal == 0) {
      emitOpcode(P, ZOR_OP_PUSHZ4);
    } else {
      emitOpcode(P, ZOR_OP_PUSHI4);
      emitBytes(P, v.raw, 4);
    }
    break;
  case ZOR_VAR_SINGLE:
    if (v.fltVal == 0.0f) {
      emitOpcode(P, ZOR_OP_PUSHZ4);
    } else {
      // The Single's bits go out unchanged through the same four-byte push as a Long.
      emitOpcode(P, ZOR_OP_PUSHI4);
      emitBytes(P, v.raw, 4);
    }
    break;
  case ZOR_VAR_DOUBLE:
  case ZOR_VAR_DATE:
    if (v.dblVal == 0.0) {
      emitOpcode(P, ZOR_OP_PUSHZ8);
    } else {
      emitOpcode(P, ZOR_OP_PUSHI8);
      emitBytes(P, v.raw, 8);
    }
    break;
  case ZOR_VAR_CURRENCY:
    if (v.cyVal == 0) {
      emitOpcode(P, ZOR_OP_PUSHZ8);
    } else {
      emitOpcode(P, ZOR_OP_PUSHI8);
      emitBytes(P, v.raw, 8);
    }
    break;
  case ZOR_VAR_STRING: {
    const char *s = v.strVal;
    // The length comes from the string's own length, and the text must reach the pool before
    // releaseConst frees it below.
    emitStringConst(P, s, (uint32_t)bstrLength(const_cast<char *>(s)));
    type = ZOR_DT_STRING;
    break;
  }
  // No object constant but a null one has a push, so constValue is not looked at.
  case ZOR_VAR_OBJECT: emitOpcode(P, ZOR_OP_PUSHZ4); break;
  case 10:  // the missing-argument marker
    emitOpcode(P, ZOR_OP_PUSHI_10);
    type = ZOR_DT_VARIANT;
    break;
  // Empty and Null are Variant values: a consumer of the made-real value
  // expects one on the stack, so each pushes its Variant form.
  case ZOR_VAR_EMPTY:
    emitOpcode(P, ZOR_OP_PUSHZ_V);
    type = ZOR_DT_VARIANT;
    addTemp(P);
    break;
  case ZOR_VAR_NULL:
    emitOpcode(P, ZOR_OP_NULL);
    type = ZOR_DT_VARIANT;
    addTemp(P);
    break;
  default:
    // A constant of a type that has no push: refused rather than left
    // without code.
    P.compileError(ZOR_ERR_INTERNAL);
    break;
  }
  // With the flag gone, a second call emits nothing.
  e.flags &= (uint16_t)~ZOR_EXPR_CONSTANT;
  if (type) e.datatype = type;
  releaseConst(e);
  return e.codePos;
}

// ---- variables ------------------------------------------------------------------------

uint16_t emitPushVar(zorParser &P, int storageClass, zorDataType datatype, uint16_t slot,
                     bool nonNull) {
  uint16_t op = 0;
  const zorTypeDescr *d = typeDescrOfDataType(datatype);
  zorDataType kind = zorDtKind(datatype);
  if (d && d->pushOpcodes && !zorDtIsArray(datatype)) {
    // nonNull overrides the type's own push set and picks by storage class alone.
    op = nonNull ? pickByClass(storageClass, ZOR_OP_PUSH4_NONULL_LOC_W, ZOR_OP_PUSH4_NONULL_MD_W,
                               ZOR_OP_PUSH4_NONULL_GLOBAL_W)
                 : d->pushOpcodes[wordColumn(storageClass)];
  } else if (zorDtIsArray(datatype) || kind == ZOR_DT_STRING || kind == 0x2001) {
    // These values live behind a descriptor, so its address is pushed instead of the value.
    op = pickByClass(storageClass, ZOR_OP_PUSHA_LOC_DESCR_W, ZOR_OP_PUSHA_MD_DESCR_W,
                     ZOR_OP_PUSHA_GLOBAL_DESCR_W);
  } else if (kind == ZOR_DT_FIXSTRING || kind == ZOR_DT_RECORD || kind == 0x2004) {
    op = pickByClass(storageClass, ZOR_OP_PUSHA_LOC_W, ZOR_OP_PUSHA_MD_W, ZOR_OP_PUSHA_GLOBAL_W);
  } else if (kind == 0x2002) {
    // For this kind the slot word is itself the value pushed, whatever the storage class.
    op = ZOR_OP_PUSHI2;
  } else {
    P.compileError(ZOR_ERR_INTERNAL);
    return codeOffset(P);
  }
  uint16_t at = emitOpcode(P, op);
  emitWord(P, slot);
  // A pushed Variant needs a temp entry; an array of Variants went by descriptor and does not.
  if (zorDtKind(datatype) == ZOR_DT_VARIANT && !zorDtIsArray(datatype)) addTemp(P);
  return at;
}

uint16_t emitPushVarAddr(zorParser &P, int storageClass, zorDataType datatype, uint16_t slot,
                         bool objectTemp) {
  zorDataType kind = zorDtKind(datatype);
  uint16_t op;
  // Arrays are tested first, so objectTemp has no effect on an array of objects.
  if (zorDtIsArray(datatype) || kind == ZOR_DT_STRING)
    op = pickByClass(storageClass, ZOR_OP_PUSHA_LOC_DESCR_W, ZOR_OP_PUSHA_MD_DESCR_W,
                     ZOR_OP_PUSHA_GLOBAL_DESCR_W);
  else if (isObjectKindType(datatype) && objectTemp)
    op = ZOR_OP_PUSHA_TEMP_O_W;
  else if (kind == ZOR_DT_FIXSTRING || kind == ZOR_DT_VARIANT ||
           (kind >= ZOR_DT_INTEGER && kind <= ZOR_DT_DATE) ||
           (kind >= ZOR_DT_RECORD && kind <= 0x2002) || kind == 0x2004 || isObjectKindType(datatype))
    op = pickByClass(storageClass, ZOR_OP_PUSHA_LOC_W, ZOR_OP_PUSHA_MD_W, ZOR_OP_PUSHA_GLOBAL_W);
  else {
    P.compileError(ZOR_ERR_INTERNAL);
    return codeOffset(P);
  }
  uint16_t at = emitOpcode(P, op);
  emitWord(P, slot);
  return at;
}

uint16_t emitPop(zorParser &P, zorDataType datatype) {
  zorDataType kind = zorDtKind(datatype);
  const zorTypeDescr *d = typeDescrOfDataType(datatype);
  // The type's own pop goes first. Strings and object kinds without one take a four-byte pop, and
  // other types emit nothing and report no error.
  if (d && d->popOpcode) return emitOpcode(P, d->popOpcode);
  if (kind == ZOR_DT_STRING || kind == 0x2003 || kind == 0x2004 || kind == 0x2005 ||
      kind == ZOR_DT_OBJECT)
    return emitOpcode(P, ZOR_OP_POP4);
  return codeOffset(P);
}

// ---- cut and paste --------------------------------------------------------------------

void cutExprCode(zorParser &P, zorSavedCode &saved, zorExpr &e) {
  // Emptied first, so each early return leaves a state that pasteExprCode reads as nothing to
  // paste.
  saved.length = 0;
  saved.block = nullptr;
  // A pending name or constant has no code to cut yet.
  if (e.flags & (ZOR_EXPR_UNRESOLVED | ZOR_EXPR_CONSTANT)) return;
  uint16_t end = codeOffset(P);
  // After a dropped oversized procedure the position may lie past the
  // cursor: there is nothing left to cut then.
  if (e.codePos >= end) return;
  // The cut runs to the cursor, so e must be the last thing emitted. From 100 with the cursor at
  // 112, 12 bytes are cut and the cursor returns to 100.
  uint16_t length = (uint16_t)(end - e.codePos);
  void *block = P.alloc(length);
  if (!block) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  memcpy(block, codeAt(P, (uint16_t)e.codePos), length);
  zorCodeBuffer *b = codeBufferOf(P);
  // Moved back after the copy, because the next emit overwrites these bytes.
  b->codeCursor = b->codeStart + e.codePos;
  saved.length = length;
  saved.block = block;
}

uint32_t pasteExprCode(zorParser &P, zorSavedCode &saved, zorExpr &e) {
  if (!saved.length) return codeOffset(P);
  uint16_t at = emitBytes(P, saved.block, saved.length);
  // The block belongs to saved until this paste; clearing both fields makes a second paste emit
  // nothing.
  ZorFreeMem(saved.block);
  saved.block = nullptr;
  saved.length = 0;
  // The code may land at a new place, so the expression must follow it.
  e.codePos = at;
  return at;
}
