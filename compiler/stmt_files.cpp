// File statements: the OPEN mode word, OPEN, LOCK / UNLOCK, SEEK, ERASE,
// and GET # / PUT #, which move a variable's bytes, strings and variants
// through the record opcodes (a record field by field).
#include <string.h>
#include <vector>
#include "actions.h"
#include "builtins_table.h"
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "frame.h"
#include "grammar_value.h"
#include "names.h"
#include "opcodes.h"
#include "parser.h"
#include "stmtgen.h"
#include "symbols.h"
#include "varaccess.h"

uint16_t recordFieldFlags(zorInstance *instance, zorDataType datatype, int depth);

namespace {

int builtin(const char *name) { return builtinIndexOf(name, true); }

// Bytes a value of the type occupies in storage.
uint32_t valueSize(zorParser &P, zorDataType type) {
  return typeStorageSize(P.instance, type | ZOR_DT_BYVALUE, false);
}

// Pastes a saved value converted to `type` and makes it real.
void pushSavedAs(zorParser &P, zorGrammarValue &v, zorDataType type) {
  pasteExprCode(P, v.saved, v.expr);
  if (v.expr.flags & ZOR_EXPR_UNRESOLVED) emitExprValue(P, v.expr);
  if (type == ZOR_DT_STRING && !(v.expr.flags & ZOR_EXPR_CONSTANT)) fixedToString(P, v.expr);
  if ((exprDataType(v.expr) & ZOR_DT_KIND_MASK) != type) coerceExpr(P, v.expr, type, false);
  emitExprValue(P, v.expr);
}

// The opcodes of one transfer direction.
struct zorRecordOps {
  uint16_t bytes, string, variant, term;
  bool isGet;
};
const zorRecordOps kPutOps = {ZOR_OP_OP_PUT_BYTES, ZOR_OP_OP_PUT_STRING, ZOR_OP_OP_PUT_VARIANT,
                              ZOR_OP_OP_PUT_TERM, false};
const zorRecordOps kGetOps = {ZOR_OP_OP_GET_BYTES, ZOR_OP_OP_GET_STRING, ZOR_OP_OP_GET_VARIANT,
                              ZOR_OP_OP_GET_TERM, true};

// A record whose address sits in a Long temporary at `base`.
struct zorRecordWalk {
  zorParser &P;
  const zorRecordOps &ops;
  uint16_t base;  // frame offset of the Long temporary
  bool failed = false;

  void pushAddress(uint16_t offset) {
    emitPushVar(P, ZOR_STORAGE_LOCAL, ZOR_DT_LONG, base, false);
    if (offset) {
      emitOpcode(P, ZOR_OP_ADDL_CONST_W);
      emitWord(P, offset);
    }
  }
  void bytes(uint16_t offset, uint32_t length) {
    // The length travels as an Integer: a longer run goes in pieces.
    while (length) {
      uint32_t piece = length > 0x7FFF ? 0x7FFF : length;
      emitOpcode(P, ZOR_OP_DUP2);
      pushAddress(offset);
      emitIntConst(P, (int16_t)piece);
      emitOpcode(P, ops.bytes);
      offset = (uint16_t)(offset + piece);
      length -= piece;
    }
  }
  // Walks the fields of the record type at `at`.
  void walk(zorDataType datatype, uint16_t at, int depth) {
    zorRecordTypeSymbol *type = classRecordOf(P.instance, zorDtHigh(datatype));
    if (!type || depth > 32) {
      fail(ZOR_ERR_INTERNAL);
      return;
    }
    if (!(recordFieldFlags(P.instance, datatype, 0) & 3)) {
      bytes(at, type->layoutSize);
      return;
    }
    bool open = false;
    uint16_t runStart = 0, runEnd = 0;
    zorSymbol *cursor = nullptr;
    for (zorSymbol *m = type->nextMember(&cursor, true); m && !failed;
         m = type->nextMember(&cursor, false)) {
      auto *field = static_cast<zorFieldSymbol *>(m);
      uint16_t offset = (uint16_t)(at + field->offset);
      zorDataType dt = field->datatype;
      zorDataType kind = dt & ZOR_DT_KIND_MASK;
      uint32_t size = valueSize(P, dt);
      bool plain = !(dt & ZOR_DT_ARRAY) &&
                   ((kind >= ZOR_DT_INTEGER && kind <= ZOR_DT_DATE) || kind == ZOR_DT_FIXSTRING ||
                    kind == ZOR_DT_I2VALUE ||
                    (kind == ZOR_DT_RECORD && !(recordFieldFlags(P.instance, dt, 0) & 3)));
      if (plain) {
        if (!open) {
          open = true;
          runStart = offset;
        }
        runEnd = (uint16_t)(offset + size);
        continue;
      }
      if (open) bytes(runStart, (uint32_t)(runEnd - runStart));
      open = false;
      if (dt & ZOR_DT_ARRAY) {
        fail(ZOR_ERR_INTERNAL);
      } else if (kind == ZOR_DT_STRING) {
        emitOpcode(P, ZOR_OP_DUP2);
        pushAddress(offset);
        emitIntConst(P, 1);
        emitOpcode(P, ops.string);
      } else if (kind == ZOR_DT_VARIANT) {
        emitOpcode(P, ZOR_OP_DUP2);
        pushAddress(offset);
        emitOpcode(P, ops.variant);
      } else if (kind == ZOR_DT_RECORD) {
        walk(dt, offset, depth + 1);
      } else if (kind == ZOR_DT_APP_DATA) {
        fail(ZOR_ERR_ADT_TRANSFER);
      } else if (kind & 0x2000) {
        fail(ZOR_ERR_OBJECT_USE);
      } else {
        fail(ZOR_ERR_INTERNAL);
      }
    }
    if (open && !failed) bytes(runStart, (uint32_t)(runEnd - runStart));
  }
  void fail(int16_t number) {
    if (!failed) P.compileError(number);
    failed = true;
  }
};

// Code emitted from `start` to the cursor, taken out of the buffer to be
// placed again later.
struct zorCodeCut {
  uint8_t *bytes = nullptr;
  uint16_t length = 0;
};
zorCodeCut cutFrom(zorParser &P, uint16_t start) {
  zorCodeCut c;
  uint16_t end = codeOffset(P);
  if (end <= start) return c;
  c.length = (uint16_t)(end - start);
  c.bytes = static_cast<uint8_t *>(P.alloc(c.length));
  if (!c.bytes) {
    P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    c.length = 0;
    return c;
  }
  memcpy(c.bytes, codeAt(P, start), c.length);
  dropCodeFrom(P, start);
  return c;
}
void paste(zorParser &P, zorCodeCut &c) {
  if (c.length) emitBytes(P, c.bytes, c.length);
  if (c.bytes) ZorFreeMem(c.bytes);
  c.bytes = nullptr;
  c.length = 0;
}

// GET # and PUT #. The file number's code is in the buffer, then the record
// number's (when given), then the target's. Every transfer opcode takes its
// own copy of the file number (DUP2); the terminating opcode takes the last.
void compileTransfer(zorParser &P, zorGrammarValue &file, zorGrammarValue &position,
                     zorGrammarValue &target, const zorRecordOps &ops) {
  zorExpr &e = target.expr;
  // A name can be passed by reference: its address is what moves.
  bool isName = (e.flags & ZOR_EXPR_UNRESOLVED) != 0;
  if (ops.isGet && !isName) {
    P.compileError(ZOR_ERR_EXPECTED_VAR);
    return;
  }
  zorSavedCode targetCode{}, positionCode{};
  cutExprCode(P, targetCode, e);
  if (position.number) cutExprCode(P, positionCode, position.expr);
  emitExprValue(P, file.expr);
  uint16_t fileStart = (uint16_t)file.expr.codePos;
  if (position.number) {
    // SEEK takes the file number on top of the position, and the transfer
    // needs the number again below: the number's code runs once more.
    uint16_t fileEnd = codeOffset(P);
    std::vector<uint8_t> fileCode(codeBufferOf(P)->codeStart + fileStart,
                                  codeBufferOf(P)->codeStart + fileEnd);
    pasteExprCode(P, positionCode, position.expr);
    if (position.expr.flags & ZOR_EXPR_UNRESOLVED) emitExprValue(P, position.expr);
    if ((exprDataType(position.expr) & ZOR_DT_KIND_MASK) != ZOR_DT_LONG)
      coerceExpr(P, position.expr, ZOR_DT_LONG, false);
    emitExprValue(P, position.expr);
    if (!fileCode.empty()) emitBytes(P, fileCode.data(), (uint32_t)fileCode.size());
    emitBuiltinCall(P, builtin("SEEK"));
  }
  zorFrameState *fs = frameStateOf(P);
  if (!fs) return;
  // The target's address (or value) is made now to learn its type, and
  // placed again after the DUP2 of the file number.
  uint16_t start = codeOffset(P);
  zorDataType type = 0;
  if (isName) {
    type = compileVariableReference(P, e);
    if (!type) return;  // reported by name resolution
  } else {
    pasteExprCode(P, targetCode, e);
    emitExprValue(P, e);
    type = exprDataType(e);
  }
  zorCodeCut address = cutFrom(P, start);
  zorDataType kind = type & ZOR_DT_KIND_MASK & ~(zorDataType)ZOR_DT_BYVALUE;
  int16_t refused = 0;
  if (type & ZOR_DT_ARRAY) refused = ZOR_ERR_EXPECTED_VAR;
  else if (kind == ZOR_DT_APP_DATA) refused = ZOR_ERR_ADT_TRANSFER;
  else if ((kind & 0x2000) && kind != ZOR_DT_RECORD) refused = ZOR_ERR_OBJECT_USE;
  else if (kind == ZOR_DT_RECORD && !isName) refused = ZOR_ERR_EXPECTED_VAR;
  bool isString = kind == ZOR_DT_STRING;
  bool isVariant = kind == ZOR_DT_VARIANT;
  bool plain = (kind >= ZOR_DT_INTEGER && kind <= ZOR_DT_DATE) || kind == ZOR_DT_FIXSTRING ||
               kind == ZOR_DT_I2VALUE;
  if (!refused && kind != ZOR_DT_RECORD && !isString && !isVariant && !plain) refused = ZOR_ERR_INTERNAL;
  if (refused) {
    paste(P, address);
    dropCodeFrom(P, start);
    P.compileError(refused);
    return;
  }
  if (kind == ZOR_DT_RECORD) {
    // The record's address goes into a Long temporary; each field is
    // reached from it.
    paste(P, address);
    uint16_t base = fs->allocTempBytes(4);
    emitOpcode(P, ZOR_OP_STORE_LOC4);
    emitWord(P, base);
    int locked = emitOperandLock(P, e, ops.isGet ? 1 : 2);
    zorRecordWalk walk{P, ops, base};
    walk.walk(type, 0, 0);
    if (locked) emitUnlock(P);
    emitOpcode(P, ops.term);
    return;
  }
  emitOpcode(P, ZOR_OP_DUP2);
  if (isName || isString || isVariant) {
    // A variable's address; a String or Variant value is itself a reference.
    paste(P, address);
  } else {
    // A value without an address travels through a temporary.
    paste(P, address);
    uint16_t slot = fs->allocTempBytes(valueSize(P, type));
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, kind, slot, false);
    emitStore(P, kind);
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, kind, slot, false);
  }
  int locked = isName ? emitOperandLock(P, e, ops.isGet ? 1 : 2) : 0;
  if (isString) {
    emitIntConst(P, 0);
    emitOpcode(P, ops.string);
  } else if (isVariant) {
    emitOpcode(P, ops.variant);
  } else {
    uint32_t size = valueSize(P, type);
    if (size > 0x7FFF) {
      // The length operand is an Integer.
      P.compileError(ZOR_ERR_VAR_STORAGE_32K);
      return;
    }
    emitIntConst(P, (int16_t)size);
    emitOpcode(P, ops.bytes);
  }
  if (locked) emitUnlock(P);
  emitOpcode(P, ops.term);
}

}  // namespace

bool emitRecordWalk(zorParser &P, zorDataType recordType, uint16_t base, bool isGet) {
  zorRecordWalk walk{P, isGet ? kGetOps : kPutOps, base};
  walk.walk(recordType, 0, 0);
  return !walk.failed;
}

int checkOpenMode(zorParser &P, int modeWord) {
  int noLock = modeWord & ~0x0F00;
  switch (noLock) {
  case 0x13: case 0x21: case 0x31: case 0x12: case 0x32:
    P.compileError(ZOR_ERR_STMT_SYNTAX);
    return modeWord;
  default: break;
  }
  if (!(noLock & 0xF0)) {
    switch (noLock & 0x0F) {
    case 1: modeWord |= 0x10; break;
    case 2: case 3: modeWord |= 0x20; break;
    default: break;
    }
  }
  return modeWord;
}

namespace zorAction {

int buildOpenMode(zorParser &P, int mode, int access, int lock) {
  return checkOpenMode(P, (mode & 0x0F) | ((access & 0x0F) << 4) | ((lock & 0x0F) << 8));
}

void compileOpen(zorParser &P, zorGrammarValue &name, const zorGrammarValue &mode, zorGrammarValue &number,
                 zorGrammarValue &length) {
  // Builtins take their first argument on top: the last one goes first.
  if (length.number) pushSavedAs(P, length, ZOR_DT_INTEGER);
  else emitIntConst(P, 0);
  pushSavedAs(P, number, ZOR_DT_INTEGER);
  emitIntConst(P, (int16_t)mode.number);
  pushSavedAs(P, name, ZOR_DT_STRING);
  emitBuiltinCall(P, builtin("_OPEN"));
}

void compileFileLock(zorParser &P, zorGrammarValue &file, zorGrammarValue &start, zorGrammarValue &end, int lock) {
  // Flags: bit 0 no start, bit 1 no end, bit 2 lock (clear: unlock).
  int flags = (start.number ? 0 : 1) | (end.number ? 0 : 2) | (lock ? 4 : 0);
  emitIntConst(P, (int16_t)flags);
  if (end.number) pushSavedAs(P, end, ZOR_DT_LONG);
  else emitOpcode(P, ZOR_OP_PUSHZ4);
  if (start.number) pushSavedAs(P, start, ZOR_DT_LONG);
  else emitOpcode(P, ZOR_OP_PUSHZ4);
  pushSavedAs(P, file, ZOR_DT_INTEGER);
  emitBuiltinCall(P, builtin("_FILELOCK"));
}

void compileSeekStatement(zorParser &P, zorGrammarValue &file, zorGrammarValue &position) {
  // The position's code follows the saved file number's; the number is
  // the first argument, so it goes on top.
  if (position.expr.flags & ZOR_EXPR_UNRESOLVED) emitExprValue(P, position.expr);
  if ((exprDataType(position.expr) & ZOR_DT_KIND_MASK) != ZOR_DT_LONG)
    coerceExpr(P, position.expr, ZOR_DT_LONG, false);
  emitExprValue(P, position.expr);
  pushSavedAs(P, file, ZOR_DT_INTEGER);
  emitBuiltinCall(P, builtin("SEEK"));
}

void compileErase(zorParser &P, zorGrammarValue &array) {
  char name[64] = "";
  if (array.expr.nameChain) {
    strncpy(name, array.expr.nameChain->name, sizeof name - 1);
  } else if (array.text) {
    strncpy(name, array.text, sizeof name - 1);
  }
  uint16_t start = codeOffset(P);
  zorDataType type = 0;
  if (array.expr.flags & ZOR_EXPR_UNRESOLVED) type = compileVariableReference(P, array.expr);
  else type = array.expr.datatype;
  if (!type) return;  // reported by name resolution
  if (!(type & ZOR_DT_ARRAY)) {
    dropCodeFrom(P, start);
    P.compileError(ZOR_ERR_NOT_ARRAY, name);
    return;
  }
  emitOpcode(P, ZOR_OP_ERASE);
}

void compilePut(zorParser &P, zorGrammarValue &file, zorGrammarValue &position, zorGrammarValue &value) {
  compileTransfer(P, file, position, value, kPutOps);
}

void compileGet(zorParser &P, zorGrammarValue &file, zorGrammarValue &position, zorGrammarValue &target) {
  compileTransfer(P, file, position, target, kGetOps);
}

}  // namespace zorAction
