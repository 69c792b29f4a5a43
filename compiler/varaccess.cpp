// Variable access by storage class, operand locks
// and the object expressions NEW, TYPEOF ... IS and IS.
#include "varaccess.h"
#include <string.h>
#include "actions.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "declstate.h"
#include "emit.h"
#include "errors.h"
#include "frame.h"
#include "image.h"
#include "names.h"
#include "names_deps.h"
#include "opcodes.h"
#include "parser.h"
#include "prochdr.h"
#include "scope.h"
#include "symbols.h"
#include "variant.h"

// Frame lock lists hold 32 entries: a parameter numbered past them can never
// have received a lock, and LOCK_PARAM with its number would index past the
// list, so such a parameter is not locked.
constexpr uint8_t ZOR_LOCK_LIST_ENTRIES = 32;

namespace {

bool isArray(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }

bool isObjectType(zorDataType dt) {
  zorDataType k = zorDtKind(dt);
  return k == ZOR_DT_AUTO_OBJECT || k == ZOR_DT_OBJECT_OUT || k == ZOR_DT_OBJECT;
}

// The VARIANT type whose opcodes a value of the datatype uses (0: none, an
// address is pushed instead).
uint16_t valueVartype(zorDataType dt) {
  // An array yields 0 whatever its element type, so callers push its address and take no read lock
  // for it.
  if (isArray(dt)) return 0;
  const zorTypeDescr *d = typeDescrOfDataType(dt);
  return d && d->pushOpcodes ? vartypeOfDataTypeMasked(dt) : 0;
}

// Storage column of a variable: a STATIC local lives with the module's.
int storageColumn(const zorVarSymbol *v) {
  // The class is tested before the flag. A STATIC local starts with class LOCAL and is switched to
  // MODULE once storage is assigned; testing the flag as well sends it to the module column both
  // before and after that switch.
  if (v->storageClass == ZOR_SC_GLOBAL) return ZOR_STORAGE_GLOBAL;
  if (v->storageClass == ZOR_SC_MODULE || (v->flags & ZOR_VAR_STATIC)) return ZOR_STORAGE_MODULE;
  return ZOR_STORAGE_LOCAL;
}

// The sized push of a global at an offset, of a parameter at offset 0.
struct SizedPush {
  // vt is the lookup key, globalMem is emitted with two words (global number, offset), and param
  // with one word (the parameter's slot).
  uint16_t vt, globalMem, param;
};
// Rows are chosen by width, so R4 shares the 4-byte opcodes of I4, and CY and DATE those of R8. An
// object parameter is the exception: it has its own push instead of PUSH_PARAM4_W. A type without
// a row falls back to pushing an address.
const SizedPush kSizedPushes[] = {
    {ZOR_VT_I2, ZOR_OP_PUSH_GLOBAL2_MEM_W, ZOR_OP_PUSH_PARAM2_W},
    {ZOR_VT_I4, ZOR_OP_PUSH_GLOBAL4_MEM_W, ZOR_OP_PUSH_PARAM4_W},
    {ZOR_VT_R4, ZOR_OP_PUSH_GLOBAL4_MEM_W, ZOR_OP_PUSH_PARAM4_W},
    {ZOR_VT_R8, ZOR_OP_PUSH_GLOBAL8_MEM_W, ZOR_OP_PUSH_PARAM8_W},
    {ZOR_VT_CY, ZOR_OP_PUSH_GLOBAL8_MEM_W, ZOR_OP_PUSH_PARAM8_W},
    {ZOR_VT_DATE, ZOR_OP_PUSH_GLOBAL8_MEM_W, ZOR_OP_PUSH_PARAM8_W},
    {ZOR_VT_DISPATCH, ZOR_OP_PUSH_GLOBAL4_MEM_W, ZOR_OP_PUSH4_NEW_PARAM_W},
    {ZOR_VT_VARIANT, ZOR_OP_PUSH_GLOBALV_MEM_W, ZOR_OP_PUSH_PARAMV_W},
};
// Answers null for a type that has no row, including 0 from valueVartype. Callers must read null
// as "push the address", not as an error.
const SizedPush *sizedPush(uint16_t vt) {
  for (const SizedPush &s : kSizedPushes)
    if (s.vt == vt) return &s;
  return nullptr;
}

// Reports of TYPEOF and IS are made only while nothing else was reported
// since the parser last recovered.
void reportQuiet(zorParser &P, int16_t number, const char *insert = nullptr) {
  if (P.reported) return;
  if (insert)
    P.compileError(number, insert);
  else
    P.compileError(number);
}

// Turns an expression into a reference to code already emitted at the given offset. The name chain
// is only detached, not freed, so it must have been released or handed over before the call.
void markCode(zorParser &P, zorExpr &e, uint32_t at) {
  e.codePos = at;
  e.flags = (uint16_t)((e.flags & ~(ZOR_EXPR_UNRESOLVED | ZOR_EXPR_CONSTANT)) | ZOR_EXPR_CODE);
  e.nameChain = nullptr;
  (void)P;
}

// A designator or literal operand made real code; its datatype.
zorDataType emitOperand(zorParser &P, zorExpr &e) {
  // The flag must be set before the name is compiled, since compileNameExpression consumes the
  // expression. A failed name answers 0 and skips emitExprValue.
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    e.flags |= ZOR_EXPR_OBJECT_SELF;
    if (compileNameExpression(P, e)) return 0;
    return e.datatype;
  }
  emitExprValue(P, e);
  return e.datatype;
}

// The class type of a name, or 0 after -2465.
zorDataType classTypeOfName(zorParser &P, const char *name) {
  // A null name takes the same path as an unknown one and is reported with an empty insert. A
  // result of 0 therefore means the error has been raised already, and callers only have to stop.
  zorDataType t = name ? lookupTypeCode(P.instance, name, false) : 0;
  if (!isObjectType(t)) {
    P.compileError(ZOR_ERR_NOT_A_CLASS, name ? name : "");
    return 0;
  }
  return t;
}

}  // namespace

// ---- locks ---------------------------------------------------------------------------

uint8_t lockClassOfType(zorDataType dt) {
  // The class is the highest level at which a value is still locked. A String (1) is locked for a
  // level 1 access, such as a dereference, but not for the level 2 request of a direct push; a
  // Double (2) is locked for both. Types answering 0, such as Integer, are not locked at all.
  switch (zorDtKind(dt)) {
    case ZOR_DT_STRING:
    case ZOR_DT_RECORD:
      return 1;
    case ZOR_DT_FIXSTRING:
    case ZOR_DT_VARIANT:
    case ZOR_DT_SINGLE:
    case ZOR_DT_DOUBLE:
    case ZOR_DT_CURRENCY:
    case ZOR_DT_DATE:
    case ZOR_DT_AUTO_OBJECT:
    case ZOR_DT_OBJECT_OUT:
    case ZOR_DT_OBJECT:
      return 2;
    default:
      return 0;
  }
}

// Besides answering the area, this marks the expression SHARED for global and module storage, and
// needsLock refuses an operand without that mark. The flag is only set here and not cleared, so
// the expression should start without it.
uint8_t variableAreaCode(zorExpr &e, const zorVarSymbol *var) {
  if (!var) return ZOR_LOCK_AREA_FRAME;
  if (var->storageClass == ZOR_SC_GLOBAL) {
    e.flags |= ZOR_EXPR_SHARED;
    return ZOR_LOCK_AREA_GLOBAL;
  }
  if (var->storageClass == ZOR_SC_MODULE || (var->flags & ZOR_VAR_STATIC)) {
    e.flags |= ZOR_EXPR_SHARED;
    return ZOR_LOCK_AREA_MODULE;
  }
  return ZOR_LOCK_AREA_FRAME;
}

// One byte carries either a parameter number or an area code. Parameters numbered 32 and up get
// ZOR_LOCK_NONE, as does an area code of 0.
uint8_t forLockSelector(const zorSymbol *entry) {
  if (!entry) return ZOR_LOCK_NONE;
  if (entry->kind == ZOR_SYM_PARAM) {
    uint16_t n = paramNumberOfPosition(static_cast<const zorVarSymbol *>(entry)->slot);
    return n < ZOR_LOCK_LIST_ENTRIES ? (uint8_t)n : ZOR_LOCK_NONE;
  }
  if (entry->kind != ZOR_SYM_VAR) return ZOR_LOCK_NONE;
  // variableAreaCode marks the expression it is given; the scratch one takes that mark, because
  // only the area is wanted here.
  zorExpr scratch{};
  uint8_t area = variableAreaCode(scratch, static_cast<const zorVarSymbol *>(entry));
  return area ? area : ZOR_LOCK_NONE;
}

// lockArea has two readings: from ZOR_LOCK_AREA_MODULE up it is an area code, below 32 a parameter
// number, and anything between is refused. The SHARED test comes first because a function result
// also carries area 0, which would otherwise read as parameter 0.
static bool needsLock(const zorExpr &e, int level) {
  if (!(e.flags & ZOR_EXPR_SHARED) || !e.lockClass || e.lockClass < level) return false;
  return e.lockArea >= ZOR_LOCK_AREA_MODULE || e.lockArea < ZOR_LOCK_LIST_ENTRIES;
}

// Answers 1 when a lock opcode was emitted. The caller must then emit exactly one unlock after the
// access it guards.
int emitOperandLock(zorParser &P, zorExpr &e, int level) {
  if (!needsLock(e, level)) return 0;
  if (e.lockArea == ZOR_LOCK_AREA_GLOBAL) {
    emitOpcode(P, ZOR_OP_LOCK_GLOBALVAR);
  } else if (e.lockArea == ZOR_LOCK_AREA_MODULE) {
    emitOpcode(P, ZOR_OP_LOCK_MODULEVAR);
  } else {
    emitOpcode(P, ZOR_OP_LOCK_PARAM);
    emitWord(P, e.lockArea);
  }
  // Clearing the class marks the operand as dealt with, so a later request on the same expression
  // does not lock it again.
  e.lockClass = 0;
  return 1;
}

// When both operands need a lock, a single opcode takes both areas. Otherwise at most one of the
// two separate calls can emit a lock. Either way a result of 1 is balanced by one unlock.
int emitOperandLocks(zorParser &P, zorExpr &a, zorExpr &b, int level) {
  if (needsLock(a, level) && needsLock(b, level)) {
    emitOpcode(P, ZOR_OP_LOCK_TWO_B);
    uint8_t areas[2] = {a.lockArea, b.lockArea};
    emitBytes(P, areas, 2);
    a.lockClass = 0;
    b.lockClass = 0;
    return 1;
  }
  int locked = emitOperandLock(P, a, level);
  locked |= emitOperandLock(P, b, level);
  return locked;
}

void emitUnlock(zorParser &P) { emitOpcode(P, ZOR_OP_UNLOCK); }

// Replaces the address on top of the stack by the value it points to. With nonNull the object
// opcode is emitted alone, with no lock and no temporary entry. An array, or a type without a
// dereference opcode, keeps its address on the stack.
void emitTypedDeref(zorParser &P, zorExpr &e, zorDataType datatype, bool nonNull) {
  if (nonNull) {
    emitOpcode(P, ZOR_OP_DEREF_NONULL);
    return;
  }
  const zorTypeDescr *d = isArray(datatype) ? nullptr : typeDescrOfDataType(datatype);
  if (!d || !d->derefOpcode) return;
  int locked = emitOperandLock(P, e, 1);
  emitOpcode(P, d->derefOpcode);
  if (locked) emitUnlock(P);
  if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
}

// ---- values and addresses -------------------------------------------------------------

void emitSymbolAddress(zorParser &P, zorSymbol *entry, uint16_t offset) {
  if (!entry) return;
  auto *v = static_cast<zorVarSymbol *>(entry);
  zorDataType dt = entry->datatype;
  zorDataType k = zorDtKind(dt);
  // Function results of these kinds use the same address opcodes as parameters; other results,
  // such as an Integer, are addressed as plain local slots.
  bool resultByAddress = k == ZOR_DT_STRING || k == ZOR_DT_VARIANT || k == ZOR_DT_OBJECT;
  if (entry->kind == ZOR_SYM_PARAM || (entry->kind == ZOR_SYM_FUNC_RESULT && resultByAddress)) {
    if (offset == 0) {
      emitOpcode(P, ZOR_OP_PUSH_ADDR_W);
      emitWord(P, (uint16_t)v->slot);
    } else {
      emitOpcode(P, ZOR_OP_PUSH_ADDR_MEM_W);
      emitWord(P, (uint16_t)v->slot);
      emitWord(P, offset);
    }
    return;
  }
  if (entry->kind == ZOR_SYM_FUNC_RESULT) {
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, dt, (uint16_t)(v->slot + offset), false);
    return;
  }
  int column = storageColumn(v);
  // A global's slot is a number, not a position, so the offset cannot be added to it: global 3 at
  // offset 4 must be emitted as the words 3 and 4, since the sum would name global 7. In the other
  // columns the sum is the position itself.
  if (column == ZOR_STORAGE_GLOBAL && offset) {
    emitOpcode(P, ZOR_OP_PUSHA_GLOBAL_MEM_W);
    emitWord(P, (uint16_t)v->slot);
    emitWord(P, offset);
    return;
  }
  emitPushVarAddr(P, column, dt, (uint16_t)(v->slot + offset), false);
}

void emitValueAtOffset(zorParser &P, zorExpr &e, zorSymbol *entry, zorDataType dt, uint16_t offset,
                       bool nonNull) {
  auto *v = static_cast<zorVarSymbol *>(entry);
  // ME has an opcode of its own; slot, offset and lock state play no part.
  if (entry->kind == ZOR_SYM_VAR && (v->flags & ZOR_VAR_IS_ME)) {
    emitOpcode(P, ZOR_OP_ME);
    return;
  }
  uint16_t vt = valueVartype(dt);
  // Only a read of the storage is guarded; pushing an address reads nothing.
  if (entry->kind == ZOR_SYM_PARAM && offset) {
    // A parameter at an offset is read in two steps, address and then dereference. The lock is
    // left to emitTypedDeref, which places it around the read alone; nonNull is passed on only for
    // objects.
    emitOpcode(P, ZOR_OP_PUSH_ADDR_MEM_W);
    emitWord(P, (uint16_t)v->slot);
    emitWord(P, offset);
    emitTypedDeref(P, e, dt, nonNull && vt == ZOR_VT_DISPATCH);
    return;
  }
  // Level 2 leaves Strings unlocked here. The lock has to come before the push chosen below, and
  // its result is kept so that every branch shares the one unlock at the end.
  int locked = vt ? emitOperandLock(P, e, 2) : 0;
  if (entry->kind == ZOR_SYM_PARAM) {
    const SizedPush *s = sizedPush(vt);
    // Without a row the parameter's address is pushed. An object that must not be null gets the
    // checking push, and the other types the push of their width.
    uint16_t op = !s ? ZOR_OP_PUSH_ADDR_W
                  : (vt == ZOR_VT_DISPATCH && nonNull) ? ZOR_OP_PUSH_NONULL_PARAM_W
                                                      : s->param;
    emitOpcode(P, op);
    emitWord(P, (uint16_t)v->slot);
    if (vt == ZOR_VT_VARIANT)
      if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
  } else if (entry->kind == ZOR_SYM_FUNC_RESULT) {
    emitPushVar(P, ZOR_STORAGE_LOCAL, dt, (uint16_t)(v->slot + offset), nonNull);
  } else if (storageColumn(v) == ZOR_STORAGE_GLOBAL && offset) {
    const SizedPush *s = sizedPush(vt);
    // The slot and the offset follow as separate words whichever opcode is chosen, so the fallback
    // to an address keeps the same operand layout.
    emitOpcode(P, s ? s->globalMem : ZOR_OP_PUSHA_GLOBAL_MEM_W);
    emitWord(P, (uint16_t)v->slot);
    emitWord(P, offset);
    if (vt == ZOR_VT_VARIANT)
      if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
  } else {
    emitPushVar(P, storageColumn(v), dt, (uint16_t)(v->slot + offset), nonNull);
  }
  if (locked) emitUnlock(P);
}

void emitSymbolValue(zorParser &P, zorExpr &e, zorSymbol *entry) {
  if (!entry) return;
  e.datatype = entry->datatype;
  auto *v = static_cast<zorVarSymbol *>(entry);
  switch (entry->kind) {
    case ZOR_SYM_PARAM:
      e.flags |= ZOR_EXPR_SHARED;
      // Area and class must be filled in before emitTypedDeref below, which reads them to decide
      // on the lock.
      e.lockArea = (uint8_t)paramNumberOfPosition(v->slot);
      e.lockClass = lockClassOfType(entry->datatype);
      e.codePos = emitOpcode(P, ZOR_OP_PUSH_ADDR_W);
      emitWord(P, (uint16_t)v->slot);
      emitTypedDeref(P, e, entry->datatype, false);
      e.flags |= ZOR_EXPR_CODE;
      return;
    case ZOR_SYM_CONST: {
      auto *c = static_cast<zorConstSymbol *>(entry);
      // A constant emits no code here: its value is copied into the expression and the flags are
      // replaced outright, dropping any SHARED or CODE mark. The push happens when the caller
      // passes the expression to emitExprValue.
      placeConstant(P, c);
      c->flags |= ZOR_VAR_USED;
      c->markUsed();
      memset(&e.constValue, 0, sizeof e.constValue);
      copyVariant(static_cast<zorContext *>(&P), &e.constValue, &c->value);
      e.flags = ZOR_EXPR_CONSTANT;
      e.lockClass = 0;
      e.lockArea = 0;
      return;
    }
    case ZOR_SYM_VAR:
    case ZOR_SYM_FUNC_RESULT: {
      entry->markUsed();
      v->flags |= ZOR_VAR_USED;
      // Storage is given on first use, so a variable may arrive with a negative slot. This must
      // precede the emission below, which writes the slot into the code.
      if (entry->kind == ZOR_SYM_VAR && v->slot < 0) assignVariableStorage(P, v);
      e.lockClass = lockClassOfType(entry->datatype);
      // variableAreaCode may also mark the expression SHARED. A function result gets area 0
      // without that mark and so takes no lock here.
      e.lockArea = entry->kind == ZOR_SYM_VAR ? variableAreaCode(e, v) : 0;
      bool fixed = zorDtKind(entry->datatype) == ZOR_DT_FIXSTRING && !isArray(entry->datatype);
      // Taken before either branch, so that for a fixed-length string the code range also includes
      // the push of its address.
      e.codePos = codeOffset(P);
      if (!fixed) {
        emitValueAtOffset(P, e, entry, entry->datatype, 0, false);
      } else {
        // The string's bytes are read by GET_FIXED_W: that is the access
        // the lock must cover, not the push of the address.
        emitSymbolAddress(P, entry, 0);
        zorFrameState *f = frameStateOf(P);
        int16_t temp = f ? f->allocStringTemp() : -1;
        int locked = emitOperandLock(P, e, 1);
        emitOpcode(P, ZOR_OP_GET_FIXED_W);
        // The high word of a fixed-length string type is its length: a string of 20 characters
        // emits 20, then the temporary's slot.
        emitWord(P, zorDtHigh(entry->datatype));
        emitWord(P, (uint16_t)temp);
        if (locked) emitUnlock(P);
        // The value now on the stack is an ordinary String, so the expression stops carrying the
        // fixed length; the symbol keeps its declared type.
        e.datatype = ZOR_DT_STRING;
      }
      e.flags |= ZOR_EXPR_CODE;
      return;
    }
    default:
      P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
      return;
  }
}

// ---- member paths -----------------------------------------------------------------------

// emitMemberPathValue lives with the path evaluation (paths.cpp).

// ---- the grammar's routines -------------------------------------------------------------

namespace zorAction {

void compileNew(zorParser &P, zorGrammarValue &r, const zorGrammarValue &className) {
  zorExpr &e = r.expr;
  // The result is made a complete Object expression before any check, so an early return after an
  // error still leaves the parser a usable value, though without code behind it.
  memset(&e, 0, sizeof e);
  e.datatype = ZOR_DT_OBJECT;
  e.flags = ZOR_EXPR_CODE;
  e.codePos = codeOffset(P);
  zorDataType t = classTypeOfName(P, className.text);
  if (!t) return;
  if (!classSupportsNew(P.instance, zorDtHigh(t))) {
    P.compileError(ZOR_ERR_NO_NEW_OPERATOR);
    return;
  }
  // NEW names its class by the module's class table, even where no
  // variable of the class is declared.
  noteUsedClassOfType(P, t);
  emitOpcode(P, ZOR_OP_NEW);
  emitWord(P, zorDtHigh(t));
  if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
  // Only a successful NEW carries the class in its high word; until here the type is a plain
  // Object.
  e.datatype = zorMakeDataType(ZOR_DT_OBJECT, zorDtHigh(t));
}

void compileTypeOf(zorParser &P, zorGrammarValue &r, zorGrammarValue &object,
                   const zorGrammarValue &className) {
  zorExpr &x = object.expr;
  zorDataType named = classTypeOfName(P, className.text);
  zorDataType dt = x.datatype;
  // A name not yet bound to a symbol is resolved now, because the choice between the branches
  // below depends on its datatype.
  if ((x.flags & ZOR_EXPR_UNRESOLVED) && x.nameChain && !x.nameChain->entry) {
    x.flags |= ZOR_EXPR_OBJECT_SELF;
    zorStatus st = resolveName(P, x, ZOR_RESOLVE_DECLARE, 0);
    if (st == ZOR_ERR_VARIABLE_UNDEFINED) P.compileError(st, x.nameChain->name);
    if (st) {
      // The chain is released and its flag cleared together; otherwise the later branches, which
      // test that flag, would release it a second time.
      endNameChain(P, x, 0);
      x.flags &= ~ZOR_EXPR_UNRESOLVED;
      x.datatype = 0;
    }
    dt = x.datatype;
  }
  // Answers the condition at compile time: the operand is released unevaluated and the result
  // becomes the constant 1 or 0.
  auto fold = [&](bool answer) {
    reportQuiet(P, answer ? ZOR_WARN_IF_ALWAYS_TRUE : ZOR_WARN_IF_ALWAYS_FALSE);
    if (x.flags & ZOR_EXPR_UNRESOLVED) endNameChain(P, x, 0);
    memset(&r.expr, 0, sizeof r.expr);
    ::setConstInt(r.expr, answer ? 1 : 0);
    r.expr.datatype = ZOR_DT_I2VALUE;
  };
  uint32_t at = codeOffset(P);
  if (named && isObjectType(dt)) {
    uint16_t own = zorDtHigh(dt);
    // For such a class the declared type settles the question: the answer is true only if both
    // class ids are equal. An object whose high word is 0 has no known class, so it skips this and
    // the derivation test and is decided at run time.
    if (own && classSupportsTypeOf(P.instance, own)) {
      fold(zorDtHigh(named) == own);
      return;
    }
    if (own && !isClassDerivedFrom(P.instance, zorMakeDataType(ZOR_DT_OBJECT, zorDtHigh(named)),
                                   zorMakeDataType(ZOR_DT_OBJECT, own))) {
      fold(false);
      return;
    }
    at = codeOffset(P);
    emitOperand(P, x);
    emitOpcode(P, ZOR_OP_TYPEOF);
    emitWord(P, own);
    emitWord(P, zorDtHigh(named));
    if (!getClassReservedMethod(P.instance, zorMakeDataType(ZOR_DT_OBJECT, own), 6))
      reportQuiet(P, ZOR_ERR_NO_TYPEOF);
  } else if (named && zorDtKind(dt) == ZOR_DT_VARIANT) {
    at = codeOffset(P);
    emitOperand(P, x);
    emitOpcode(P, ZOR_OP_TYPEOFVAR);
    emitWord(P, zorDtHigh(named));
  } else {
    // An unknown class name was reported already, so only a wrong operand type is reported here.
    // The operand is never emitted on this path and must be released instead.
    if (named) reportQuiet(P, ZOR_ERR_TYPE_MISMATCH);
    if (x.flags & ZOR_EXPR_UNRESOLVED) endNameChain(P, x, 0);
    else if (x.flags & ZOR_EXPR_CONSTANT) releaseConst(x);
    // The condition still gets a value so that the statement compiles on.
    at = emitIntConst(P, 0);
  }
  memset(&r.expr, 0, sizeof r.expr);
  r.expr.datatype = ZOR_DT_I2VALUE;
  markCode(P, r.expr, at);
}

void compileObjectIs(zorParser &P, zorGrammarValue &r, zorGrammarValue &left, zorGrammarValue &right) {
  zorExpr *ops[2] = {&left.expr, &right.expr};
  bool ok = true;
  for (zorExpr *o : ops) {
    zorDataType k = zorDtKind(o->datatype);
    if (!isObjectType(o->datatype) && k != ZOR_DT_VARIANT) ok = false;
  }
  if (!ok) reportQuiet(P, ZOR_ERR_INVALID_OBJECT_REFERENCE);
  uint16_t a = zorDtHigh(left.expr.datatype), b = zorDtHigh(right.expr.datatype);
  // A high word of 0 means the class is unknown, so nothing can be said about it. Two known
  // classes are accepted if either derives from the other; unrelated ones only draw a warning and
  // the comparison is still generated.
  if (ok && a && b && isObjectType(left.expr.datatype) && isObjectType(right.expr.datatype)) {
    zorDataType ta = zorMakeDataType(ZOR_DT_OBJECT, a), tb = zorMakeDataType(ZOR_DT_OBJECT, b);
    if (!isClassDerivedFrom(P.instance, ta, tb) && !isClassDerivedFrom(P.instance, tb, ta))
      reportQuiet(P, ZOR_WARN_INCOMPATIBLE_COMPARE);
  }
  uint32_t at = codeOffset(P);
  for (zorExpr *o : ops) {
    zorDataType dt = emitOperand(P, *o);
    // The conversion must follow its own operand directly: once the second operand is pushed, the
    // first is no longer on top of the stack. It works on a copy, since only the emitted code
    // matters from here on.
    if (zorDtKind(dt) == ZOR_DT_VARIANT) {
      zorGrammarValue v{};
      v.expr = *o;
      convertExpression(P, v, ZOR_DT_OBJECT);
    }
  }
  emitOpcode(P, ZOR_OP_EQ_L);
  memset(&r.expr, 0, sizeof r.expr);
  r.expr.datatype = ZOR_DT_INTEGER;
  markCode(P, r.expr, at);
}

void pushSelectValue(zorParser &P) {
  // Uses the head of the list of SELECT values. With no entry, or an entry without a value symbol,
  // nothing is pushed.
  zorSelectNode *n = declState(P).selectValues;
  if (!n || !n->value) return;
  zorExpr t{};
  emitSymbolValue(P, t, n->value);
  emitExprValue(P, t);
}

}  // namespace zorAction
