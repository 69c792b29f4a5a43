// The call compiler: fits the written arguments to the chosen declaration's
// parameters, pushes them with their conversions, temporaries and
// references, and emits the lock list, the call instruction of the call
// class and the copy-back code of arguments passed through temporaries.
#include <string.h>
#include <vector>
#include "actions.h"
#include "argtypes.h"
#include "builtins_table.h"
#include "calls.h"
#include "image.h"
#include "scope.h"
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "declhooks.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "frame.h"
#include "heap.h"
#include "instance.h"
#include "latebind.h"
#include "zor_callback.h"
#include "names.h"
#include "names_deps.h"
#include "procdecl.h"
#include "opcodes.h"
#include "parser.h"
#include "procdesc.h"
#include "stmtgen.h"
#include "storage.h"
#include "symbols.h"
#include "varaccess.h"
#include "zor_register.h"

namespace {

constexpr uint8_t kNoLock = 0xFD;
constexpr zorDataType kAnyType = 13;
constexpr uint32_t kMaxExtraArguments = 32;

bool isNumericKind(zorDataType k) {
  return (k >= ZOR_DT_INTEGER && k <= ZOR_DT_DATE) || k == ZOR_DT_I2VALUE;
}
bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }
bool isStringKind(zorDataType k) { return k == ZOR_DT_STRING || k == ZOR_DT_FIXSTRING; }

const char *nameOf(const zorCallSite &s) { return s.link ? s.link->name : ""; }
const char *kindWordOf(const zorCallSite &s) {
  return callKindWord(procCallClass(s.decl), s.decl && s.decl->resultType != ZOR_DT_VOID);
}

zorStatus fail(zorCallSite &s) {
  s.failed = true;
  return ZOR_ERR_ERROR_ALREADY_REPORTED;
}

// An argument failure names the argument, the kind and the procedure; an
// operator method (".name") reports the unsupported operation instead.
zorStatus argumentError(zorParser &P, zorCallSite &s, int16_t number, int argNumber) {
  if (nameOf(s)[0] == '.')
    P.compileError(ZOR_ERR_OP_NOT_SUPPORTED_TYPES);
  else
    P.compileError(number, argNumber, kindWordOf(s), nameOf(s));
  return fail(s);
}

void addTemp(zorParser &P) {
  if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
}

int16_t tempOf(zorParser &P, zorDataType type) {
  zorFrameState *f = frameStateOf(P);
  if (!f) return 0;
  zorDataType k = zorDtKind(type);
  if (k == ZOR_DT_STRING) return f->allocStringTemp();
  if (k == ZOR_DT_VARIANT) return f->allocTemp(ZOR_DT_VARIANT);
  return f->allocTemp(type | ZOR_DT_BYVALUE);
}

// The datatype of an argument (a constant's from its VARIANT type), without
// the missing and by-value flags.
zorDataType argumentType(const zorExpr &e) {
  // Null and Empty constants are Variant values.
  if ((e.flags & ZOR_EXPR_CONSTANT) && (e.constValue.vt == ZOR_VT_NULL || e.constValue.vt == ZOR_VT_EMPTY))
    return ZOR_DT_VARIANT;
  return exprDataType(e) & ~(zorDataType)(ZOR_DT_MISSING | ZOR_DT_BYVALUE);
}

// A name whose storage is a variable: a variable, parameter or function
// result followed only by record fields and subscripts (no call, no object
// member, no late-bound link).
bool isVariablePath(const zorExpr &e) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return false;
  const zorNameNode *head = e.nameChain;
  const zorSymbol *s = head->entry;
  if (!s || (s->kind != ZOR_SYM_VAR && s->kind != ZOR_SYM_PARAM && s->kind != ZOR_SYM_FUNC_RESULT))
    return false;
  if (s->kind == ZOR_SYM_VAR && (static_cast<const zorVarSymbol *>(s)->flags & ZOR_VAR_IS_ME)) return false;
  for (const zorNameNode *l = head; l; l = l->next) {
    if (l->linkFlags & ZOR_LINK_LATE) return false;
    if (l->decl) return false;
    if (l != head && (!l->entry || l->entry->kind != ZOR_SYM_FIELD)) return false;
    if (l->next && isObjectKind(l->entry ? l->entry->datatype : 0)) return false;
  }
  return true;
}

// Makes an argument's value real: its saved code pasted, a name emitted as a
// value; a constant stays pending so that its conversion folds.
zorStatus materialize(zorParser &P, zorArgument *a) {
  zorExpr &e = a->expr;
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    if (!(e.flags & ZOR_EXPR_CONSTANT) && foldConstantName(P, e)) return 0;
    return compileNameExpression(P, e);
  }
  if (!(e.flags & ZOR_EXPR_CONSTANT)) pasteExprCode(P, a->code, e);
  return 0;
}

// Whether a value of one type converts to another for an argument.
bool convertible(zorDataType from, zorDataType to) {
  zorDataType f = zorDtKind(from), t = zorDtKind(to);
  if (f == t || t == kAnyType) return true;
  if (f == ZOR_DT_VARIANT || t == ZOR_DT_VARIANT) return !isArrayType(from) && !isArrayType(to);
  if (isNumericKind(f) && isNumericKind(t)) return true;
  return isStringKind(f) && isStringKind(t);
}

// Converts the materialised value to the type (a fixed-length String is
// read into a String first) and emits it.
void convertAndEmit(zorParser &P, zorExpr &e, zorDataType target) {
  zorDataType t = zorDtKind(target);
  if (zorDtKind(argumentType(e)) == ZOR_DT_FIXSTRING && !(e.flags & ZOR_EXPR_CONSTANT)) fixedToString(P, e);
  if (t != kAnyType && zorDtKind(argumentType(e)) != t) coerceExpr(P, e, t, false);
  emitExprValue(P, e);
}

uint8_t byValueTypeByte(zorParser &P, zorDataType type) {
  switch (zorDtKind(type)) {
  case ZOR_DT_STRING:
  case ZOR_DT_FIXSTRING: return ZOR_ARG_STRING;
  case ZOR_DT_VARIANT: return ZOR_ARG_VARIANT;
  case ZOR_DT_SINGLE: return ZOR_ARG_SINGLE;
  case ZOR_DT_DOUBLE: return ZOR_ARG_DOUBLE;
  case ZOR_DT_CURRENCY: return ZOR_ARG_CURRENCY;
  default: {
    uint16_t n = typeStorageSize(P.instance, (type & ~(zorDataType)ZOR_PARAM_OPTIONAL) | ZOR_DT_BYVALUE, true);
    return (uint8_t)(n ? (n > 127 ? 127 : n) : 4);
  }
  }
}

uint8_t byRefTypeByte(zorDataType type) {
  switch (zorDtKind(type)) {
  case ZOR_DT_STRING:
  case ZOR_DT_FIXSTRING: return ZOR_ARG_STRING_REF;
  case ZOR_DT_VARIANT: return ZOR_ARG_VARIANT_REF;
  case ZOR_DT_DOUBLE: return ZOR_ARG_DOUBLE_REF;
  case ZOR_DT_CURRENCY: return ZOR_ARG_CURRENCY_REF;
  default: return ZOR_ARG_VALUE4;
  }
}

// Stores the value on top into a new temporary of its type and pushes the
// temporary's reference; answers the temporary's slot.
int16_t referenceThroughTemp(zorParser &P, zorDataType type) {
  zorDataType k = zorDtKind(type);
  int16_t slot = tempOf(P, type);
  if (k == ZOR_DT_STRING) {
    emitOpcode(P, ZOR_OP_GENREF_DESCR_W);
  } else if (k == ZOR_DT_VARIANT) {
    emitOpcode(P, ZOR_OP_GENREF_V_W);
  } else if (isObjectKind(type)) {
    emitOpcode(P, ZOR_OP_OP_GENREF_TEMP_O_W);
  } else {
    const zorTypeDescr *d = typeDescrOfDataType(type);
    if (!d || !d->refOpcodes) {
      P.compileError(ZOR_ERR_INTERNAL);
      return slot;
    }
    emitOpcode(P, d->refOpcodes[1]);
  }
  emitWord(P, (uint16_t)slot);
  return slot;
}

void keepCopyBack(zorParser &P, zorCallSite &s, uint16_t start);

uint8_t copyBackKind(zorDataType targetType) {
  zorDataType tk = zorDtKind(targetType);
  if (tk == ZOR_DT_FIXSTRING) return 1;
  if (tk == ZOR_DT_VARIANT) return 0;
  if (tk == ZOR_DT_STRING) return 2;
  const zorTypeDescr *d = typeDescrOfDataType(targetType);
  return d && d->copyBackClass ? (uint8_t)d->copyBackClass : 2;
}

// A variable path evaluated as a value with the linear index of each array
// level saved, for the copy-back after the call.
struct SavedPath {
  zorPathElement *path = nullptr;
  int last = 0;
  zorDataType type = 0;
};

zorStatus evaluateSavingIndexes(zorParser &P, zorExpr &e, SavedPath &sp) {
  zorFrameState *f = frameStateOf(P);
  sp.path = allocMemberPath(P, nameChainLength(e.nameChain));
  sp.last = buildMemberPath(P, e.nameChain, sp.path, &sp.type, nullptr);
  sp.last = foldFieldOffsets(P, sp.path, sp.last);
  for (int i = 0; i <= sp.last; ++i)
    if (sp.path[i].flags & ZOR_PE_SUBSCRIPTS) {
      sp.path[i].flags |= ZOR_PE_COPYBACK | ZOR_PE_TEMP_ALLOCATED;
      sp.path[i].indexTempSlot = (uint16_t)(f ? f->allocTemp(ZOR_DT_INTEGER) : 0);
    }
  int stop = 0;
  zorStatus r = emitMemberPathValue(P, e, sp.path, sp.last, false, &stop);
  if (r) return failMemberPath(P, e, sp.path, r);
  if (zorDtKind(e.datatype) != ZOR_DT_STRING || zorDtKind(sp.type) != ZOR_DT_FIXSTRING) e.datatype = sp.type;
  e.flags = (uint16_t)((e.flags & ~(ZOR_EXPR_UNRESOLVED | ZOR_EXPR_CONSTANT)) | ZOR_EXPR_CODE);
  return 0;
}

// The copy-back of a by-reference argument that travelled through a
// temporary: the temporary's value converted to the target's type, then per
// array level (the innermost first) the byte offset after the element and
// the saved index, then the address of the path's variable, and OP_COPYBK_W
// (levels, kind, offset of the first array or the target in the variable,
// high word of the target's type). The code is cut and kept on the call.
void planCopyBack(zorParser &P, zorCallSite &s, SavedPath &sp, zorDataType targetType,
                  zorDataType tempType, int16_t slot) {
  zorDataType tk = zorDtKind(targetType), mk = zorDtKind(tempType);
  uint16_t start = codeOffset(P);
  zorExpr value{};
  value.datatype = mk == ZOR_DT_STRING ? ZOR_DT_STRING : tempType;
  value.flags = ZOR_EXPR_CODE;
  value.codePos = start;
  if (mk == ZOR_DT_STRING)
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, ZOR_DT_STRING, (uint16_t)slot, false);
  else
    emitPushVar(P, ZOR_STORAGE_LOCAL, tempType, (uint16_t)slot, false);
  zorDataType want = tk == ZOR_DT_FIXSTRING ? ZOR_DT_STRING : tk;
  if (zorDtKind(value.datatype) != want) coerceExpr(P, value, want, false);
  uint8_t levels = 0;
  for (int i = sp.last; i >= 0; --i) {
    const zorPathElement &pe = sp.path[i];
    if (!(pe.flags & ZOR_PE_COPYBACK)) continue;
    uint16_t after = i < sp.last ? sp.path[i + 1].offset : 0;
    emitIntConst(P, (int16_t)after);
    emitOpcode(P, ZOR_OP_PUSH_LOC2_W);
    emitWord(P, pe.indexTempSlot);
    ++levels;
  }
  emitSymbolAddress(P, sp.path[0].link->entry, 0);
  emitOpcode(P, ZOR_OP_OP_COPYBK_W);
  uint8_t head[2] = {levels, copyBackKind(targetType)};
  emitBytes(P, head, 2);
  emitWord(P, sp.path[0].offset);
  emitWord(P, zorDtHigh(targetType));
  keepCopyBack(P, s, start);
}

// Cuts the code from `start` to the cursor and keeps it after the call's
// earlier copy-back code.
void keepCopyBack(zorParser &P, zorCallSite &s, uint16_t start) {
  zorExpr all{};
  all.flags = ZOR_EXPR_CODE;
  all.codePos = start;
  zorSavedCode saved{};
  cutExprCode(P, saved, all);
  if (!saved.length) return;
  // The last argument's copy-back comes first after the call: arguments are
  // compiled from the last, so each new block goes after the kept ones.
  if (!s.copyBack) {
    s.copyBack = static_cast<zorSavedCode *>(P.alloc(sizeof(zorSavedCode)));
    if (!s.copyBack) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    *s.copyBack = saved;
    return;
  }
  uint32_t n = (uint32_t)s.copyBack->length + saved.length;
  auto *block = static_cast<uint8_t *>(P.alloc(n));
  if (!block) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  memcpy(block, s.copyBack->block, s.copyBack->length);
  memcpy(block + s.copyBack->length, saved.block, saved.length);
  ZorFreeMem(s.copyBack->block);
  ZorFreeMem(saved.block);
  s.copyBack->block = block;
  s.copyBack->length = (uint16_t)n;
}

// Calls whose callee may write its by-reference arguments: their
// temporaries are copied back. Builtins never write theirs.
bool copiesBack(const zorCallSite &s) { return procCallClass(s.decl) != ZOR_CALL_BUILTIN; }

// By value: the argument converted to the parameter's type.
uint8_t passByValue(zorParser &P, zorCallSite &s, int number, zorArgument *a, zorDataType p) {
  zorExpr &e = a->expr;
  zorDataType pk = zorDtKind(p);
  if (materialize(P, a)) {
    fail(s);
    return 0;
  }
  zorDataType at = argumentType(e);
  int cls = procCallClass(s.decl);
  if (pk == kAnyType) {
    convertAndEmit(P, e, kAnyType);
    return byValueTypeByte(P, at);
  }
  if (pk == ZOR_DT_STRING) {
    if (!convertible(at, ZOR_DT_STRING)) {
      argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
    convertAndEmit(P, e, ZOR_DT_STRING);
    if (s.decl->bindingKind == ZOR_BIND_DLL) {
      // A DLL takes the text itself, not the engine's descriptor.
      int locked = emitOperandLock(P, e, 1);
      emitOpcode(P, ZOR_OP_DEREF_DESCR);
      if (locked) emitUnlock(P);
    }
    return ZOR_ARG_STRING;
  }
  if (pk == ZOR_DT_VARIANT && cls != ZOR_CALL_SCRIPT && cls != ZOR_CALL_EXTERNAL && cls != ZOR_CALL_EXT_METHOD) {
    if (isArrayType(at)) {
      argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
    convertAndEmit(P, e, ZOR_DT_VARIANT);
    int locked = emitOperandLock(P, e, 1);
    emitOpcode(P, ZOR_OP_DEREF_BYVAL_V);
    if (locked) emitUnlock(P);
    return ZOR_ARG_VARIANT;
  }
  if (isObjectKind(p) || isObjectKind(at)) {
    // An object fits the hidden object parameter and object parameters of
    // its class, a base or any class; never a parameter of another kind.
    bool fits = isObjectKind(at) &&
                (pk == ZOR_DT_SELF_OBJECT2 ||
                 (isObjectKind(p) && (!zorDtHigh(p) || zorDtHigh(at) == zorDtHigh(p) ||
                                      isClassDerivedFrom(P.instance, at, p))));
    if (!fits && !(zorDtKind(at) == ZOR_DT_VARIANT || pk == ZOR_DT_VARIANT)) {
      argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
    if (fits)
      emitExprValue(P, e);
    else
      convertAndEmit(P, e, pk);
    return byValueTypeByte(P, p);
  }
  if (!convertible(at, p) || isArrayType(at) || isArrayType(p)) {
    argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
    return 0;
  }
  convertAndEmit(P, e, pk);
  return byValueTypeByte(P, p);
}

// A name whose last link is bound late.
bool endsLateBound(const zorExpr &e) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return false;
  for (const zorNameNode *l = e.nameChain; l; l = l->next)
    if (l->linkFlags & ZOR_LINK_LATE) return true;
  return false;
}

// A late-bound member passed by reference: the owner is evaluated, the
// member read into a Variant temporary whose address is passed, and the
// binding writes the temporary back after the call.
uint8_t passLateByReference(zorParser &P, zorCallSite &s, zorArgument *a) {
  zorExpr &e = a->expr;
  zorPathElement *path = allocMemberPath(P, nameChainLength(e.nameChain));
  int last = buildMemberPath(P, e.nameChain, path, nullptr, nullptr);
  last = foldFieldOffsets(P, path, last);
  int stop = 0;
  zorStatus r = last > 0 ? emitMemberPathValue(P, e, path, last - 1, false, &stop)
                         : P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
  zorLateCopyBack back;
  if (!r) r = emitLateBoundAccess(P, e, path, last, ZOR_LATE_BYREF, &back);
  if (r) {
    failMemberPath(P, e, path, r);
    fail(s);
    return 0;
  }
  uint16_t start = codeOffset(P);
  emitLateCopyBack(P, back);
  keepCopyBack(P, s, start);
  endMemberPath(P, e, path, 0);
  return ZOR_ARG_VARIANT_REF;
}

// The property put that matches the property get a name ends in (an object
// member without arguments), or null.
zorProcDescriptor *matchingPut(zorParser &, const zorExpr &e, zorNameNode **lastOut) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain || !e.nameChain->next) return nullptr;
  zorNameNode *owner = e.nameChain, *last = owner->next;
  while (last->next) {
    owner = last;
    last = last->next;
  }
  for (zorNameNode *l = e.nameChain; l; l = l->next)
    if (l->linkFlags & ZOR_LINK_LATE) return nullptr;
  zorProcDescriptor *get = last->decl;
  if (!get || get->invokeKind != ZOR_INVOKE_PROPGET || !last->name[0]) return nullptr;
  if (last->args && (last->args->arg || last->args->next)) return nullptr;
  if (!linkYieldsObject(owner) || isObjectKind(get->resultType) || isArrayType(get->resultType)) return nullptr;
  auto *member = dynamic_cast<zorMemberSymbol *>(last->entry);
  if (!member) return nullptr;
  *lastOut = last;
  return matchOverload(member->decls, get, ZOR_INVOKE_PROPPUT, get->resultType);
}

// A property passed by reference: read through its get into a temporary
// whose reference is passed; after the call the put writes the temporary
// back to the same object (kept in an object temporary meanwhile).
uint8_t passPropertyByReference(zorParser &P, zorCallSite &s, int number, zorArgument *a, zorDataType p,
                                zorNameNode *last, zorProcDescriptor *put) {
  zorExpr &e = a->expr;
  zorDataType pk = zorDtKind(p);
  zorPathElement *path = allocMemberPath(P, nameChainLength(e.nameChain));
  int end = buildMemberPath(P, e.nameChain, path, nullptr, nullptr);
  end = foldFieldOffsets(P, path, end);
  if (end < 1 || path[end].link != last) {
    freeMemberPath(P, path);
    return 0;  // the caller passes it as a value
  }
  zorCallSite get;
  get.link = last;
  get.decl = last->decl;
  get.ownerClass = zorDtHigh(path[end - 1].datatype);
  zorStatus r = prepareCall(P, get);
  int stop = 0;
  if (!r) r = emitMemberPathValue(P, e, path, end - 1, false, &stop);
  int16_t ownerSlot = tempOf(P, ZOR_DT_OBJECT);
  if (!r) {
    emitOpcode(P, ZOR_OP_OP_NOPOP_O_W);
    emitWord(P, (uint16_t)ownerSlot);
    r = emitCallInstruction(P, get);
  }
  zorDataType vt = get.decl->resultType;
  if (r || !convertible(vt, p)) {
    if (!r) argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
    failMemberPath(P, e, path, r ? r : ZOR_ERR_ERROR_ALREADY_REPORTED);
    fail(s);
    return 0;
  }
  zorExpr value{};
  value.datatype = vt;
  value.flags = ZOR_EXPR_CODE;
  value.codePos = codeOffset(P);
  if (zorDtKind(vt) == ZOR_DT_VARIANT) {
    zorExpr scratch{};
    emitTypedDeref(P, scratch, ZOR_DT_VARIANT, false);
  }
  zorDataType target = pk == kAnyType ? vt : p;
  if (zorDtKind(target) == ZOR_DT_FIXSTRING) target = ZOR_DT_STRING;
  if (zorDtKind(vt) != zorDtKind(target)) coerceExpr(P, value, zorDtKind(target), false);
  int16_t slot = referenceThroughTemp(P, target);

  // The copy-back: the temporary's value as the put's new value, the object.
  uint16_t start = codeOffset(P);
  zorNameNode *link = newNameNode(P, last->name, 0);
  zorExpr pushed{};
  pushed.flags = ZOR_EXPR_CODE;
  pushed.codePos = codeOffset(P);
  pushed.datatype = target;
  if (zorDtKind(target) == ZOR_DT_STRING)
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, ZOR_DT_STRING, (uint16_t)slot, false);
  else
    emitPushVar(P, ZOR_STORAGE_LOCAL, target, (uint16_t)slot, false);
  zorSavedCode code{};
  cutExprCode(P, code, pushed);
  link->assigned = newArgument(P, nullptr, 0, code, pushed);
  link->entry = last->entry;
  link->decl = put;
  zorCallSite back;
  back.link = link;
  back.decl = put;
  back.wantResult = false;
  back.ownerClass = get.ownerClass;
  r = prepareCall(P, back);
  if (!r) {
    emitOpcode(P, ZOR_OP_PUSH_LOC4_W);
    emitWord(P, (uint16_t)ownerSlot);
    r = emitCallInstruction(P, back);
  }
  freeNameChain(P, link);
  if (r) {
    failMemberPath(P, e, path, r);
    fail(s);
    return 0;
  }
  keepCopyBack(P, s, start);
  endMemberPath(P, e, path, 0);
  return byRefTypeByte(target);
}

// By reference: a variable of the parameter's type passes its address; any
// other value travels through a temporary of the parameter's type (copied
// back after the call when the argument was a variable of another kind).
uint8_t passByReference(zorParser &P, zorCallSite &s, int k, int number, zorArgument *a, zorDataType p) {
  zorExpr &e = a->expr;
  zorDataType pk = zorDtKind(p);
  zorDataType at = argumentType(e);
  zorDataType ak = zorDtKind(at);
  bool variable = isVariablePath(e);

  if ((pk == ZOR_DT_VARIANT || pk == kAnyType) && copiesBack(s) && endsLateBound(e))
    return passLateByReference(P, s, a);
  zorNameNode *property = nullptr;
  if (copiesBack(s) && !isArrayType(p) && !isObjectKind(p) && pk != ZOR_DT_APP_DATA)
    if (zorProcDescriptor *put = matchingPut(P, e, &property)) {
      uint8_t b = passPropertyByReference(P, s, number, a, p, property, put);
      if (b || s.failed) return b;
    }

  if (variable) {
    if (isArrayType(p) || isArrayType(at)) {
      bool same = isArrayType(p) && isArrayType(at) && (pk == kAnyType || (ak == pk && zorDtHigh(at) == zorDtHigh(p)));
      if (!same) {
        argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
        return 0;
      }
    }
    bool direct = pk == kAnyType || isArrayType(p) ||
                  (ak == pk && (zorDtHigh(at) == zorDtHigh(p) || !zorDtHigh(p) || isObjectKind(p))) ||
                  (isObjectKind(p) && isObjectKind(at));
    if (ak == ZOR_DT_RECORD && pk == ZOR_DT_RECORD && zorDtHigh(at) != zorDtHigh(p)) direct = false;
    if (direct) {
      if ((e.flags & ZOR_EXPR_SHARED) && e.lockClass && k < 32) {
        s.selectors[k] = e.lockArea;
        s.anyLock = true;
      }
      zorDataType dt = compileVariableReference(P, e);
      if (!dt) {
        fail(s);
        return 0;
      }
      return byRefTypeByte(pk == kAnyType ? at : p);
    }
    bool throughTemp = (pk == ZOR_DT_STRING && ak == ZOR_DT_FIXSTRING) ||
                       ((pk == ZOR_DT_VARIANT) != (ak == ZOR_DT_VARIANT) && convertible(at, p));
    if (!throughTemp) {
      if (isNumericKind(ak) && isNumericKind(pk))
        P.compileError(ZOR_ERR_INVALID_PARAM_TYPE, number, kindWordOf(s), nameOf(s));
      else
        argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
    if (!copiesBack(s)) {
      if (materialize(P, a)) {
        fail(s);
        return 0;
      }
      convertAndEmit(P, e, pk);
      referenceThroughTemp(P, p);
      return byRefTypeByte(p);
    }
    SavedPath sp;
    if (evaluateSavingIndexes(P, e, sp)) {
      fail(s);
      return 0;
    }
    convertAndEmit(P, e, pk);
    int16_t slot = referenceThroughTemp(P, p);
    planCopyBack(P, s, sp, at, pk == ZOR_DT_STRING ? ZOR_DT_STRING : p, slot);
    endMemberPath(P, e, sp.path, 0);
    return byRefTypeByte(p);
  }

  // Any other value: into a temporary of the parameter's type.
  bool constant = (e.flags & ZOR_EXPR_CONSTANT) != 0;
  bool namedValue = (e.flags & ZOR_EXPR_UNRESOLVED) != 0;
  if (isArrayType(p)) {
    argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
    return 0;
  }
  if (pk != kAnyType && !convertible(at, p) && !(isObjectKind(p) && isObjectKind(at))) {
    argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
    return 0;
  }
  if (materialize(P, a)) {
    fail(s);
    return 0;
  }
  zorDataType target = pk == kAnyType ? argumentType(e) : p;
  if (zorDtKind(target) == ZOR_DT_FIXSTRING) target = ZOR_DT_STRING;
  convertAndEmit(P, e, zorDtKind(target));
  zorDataType tk = zorDtKind(target);
  if (tk == ZOR_DT_STRING) {
    // A String value is already a descriptor reference; a constant or a
    // variable's own descriptor is copied so that the callee cannot write
    // into it. Builtins only read theirs.
    if (copiesBack(s) && (constant || namedValue)) referenceThroughTemp(P, ZOR_DT_STRING);
    else if (constant && !copiesBack(s)) {
      // CONST_STRING leaves a descriptor of the pool text: readable as it is.
    }
    return ZOR_ARG_STRING_REF;
  }
  if (tk == ZOR_DT_RECORD || tk == ZOR_DT_USER_DIALOG) return ZOR_ARG_VALUE4;  // already an address
  referenceThroughTemp(P, target);
  return byRefTypeByte(target);
}

// An object name written as an argument was resolved without its default
// member; a parameter that does not take the object gets the value of that
// member. False after a report.
bool applyDefaultMember(zorParser &P, zorCallSite &s, zorArgument *a) {
  zorExpr &e = a->expr;
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return true;
  zorNameNode *last = e.nameChain;
  while (last->next) last = last->next;
  if ((last->linkFlags & ZOR_LINK_LATE) || !linkYieldsObject(last)) return true;
  zorDataType dt = last->decl ? last->decl->resultType : last->entry ? last->entry->datatype : 0;
  if (isArrayType(dt) && !(last->args && (last->args->arg || last->args->next))) return true;
  zorRecordTypeSymbol *rec = classRecordOf(P.instance, zorDtHigh(dt));
  auto *cls = dynamic_cast<zorClassTypeSymbol *>(rec);
  if (!cls || (cls->classFlags & ZOR_CLASS_NO_DEFAULT)) return true;
  zorNameNode *d = newNameNode(P, "", 0);
  last->next = d;
  last->linkFlags |= ZOR_LINK_OBJECT_MORE;
  resolveClassMember(P, cls, d, 0, false, 0);
  if (!d->decl) {
    if (cls->classFlags & ZOR_CLASS_LATE_BOUND) {
      d->linkFlags |= ZOR_LINK_LATE;
      e.flags |= ZOR_EXPR_LATE_BOUND;
      e.datatype = ZOR_DT_VARIANT;
      return true;
    }
    P.compileError(ZOR_ERR_NO_DEFAULT_MEMBER, cls->name ? cls->name : "");
    fail(s);
    return false;
  }
  e.datatype = d->decl->resultType;
  return true;
}

// One visible parameter's argument.
uint8_t compileArgument(zorParser &P, zorCallSite &s, int k, int number, zorArgument *a, zorDataType p) {
  zorExpr &e = a->expr;
  zorDataType pk = zorDtKind(p);
  if (e.datatype & ZOR_DT_MISSING) {
    if (!(p & ZOR_PARAM_OPTIONAL)) {
      argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
    // The parameter type's empty value (a Variant keeps the missing marker).
    if (isNumericKind(pk)) {
      releaseConst(e);
      setConstInt(e, 0);
    } else if (pk == ZOR_DT_STRING || pk == ZOR_DT_FIXSTRING) {
      releaseConst(e);
      setConstString(e, "", 0);
    } else if (isObjectKind(pk)) {
      releaseConst(e);
      setConstNothing(e);
    } else {
      e.datatype = ZOR_DT_VARIANT;
    }
  }
  if (!isObjectKind(p) && pk != ZOR_DT_VARIANT && pk != kAnyType && pk != ZOR_DT_SELF_OBJECT2 &&
      !applyDefaultMember(P, s, a))
    return 0;
  bool isName = (e.flags & ZOR_EXPR_UNRESOLVED) != 0;
  if (pk == ZOR_DT_OBJECT_OUT && (!isName || !e.nameChain || e.nameChain->next)) {
    P.compileError(ZOR_ERR_OBJECT_OUT_NOT_SIMPLE);
    fail(s);
    return 0;
  }
  zorDataType at = argumentType(e);
  bool byvalWritten = (a->flags & ZOR_ARGF_BYVAL) != 0;
  if (pk == ZOR_DT_APP_DATA) {
    if ((at & ~(zorDataType)ZOR_DT_BYVALUE) != (p & ~(zorDataType)(ZOR_DT_BYVALUE | ZOR_PARAM_OPTIONAL))) {
      argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
  } else if (byvalWritten) {
    if (isArrayType(at) || zorDtKind(at) == ZOR_DT_RECORD) {
      argumentError(P, s, ZOR_ERR_BYVAL_NOT_ALLOWED, number);
      return 0;
    }
    if (!(p & ZOR_DT_BYVALUE) && pk != kAnyType) {
      argumentError(P, s, ZOR_ERR_PARAM_TYPE_MISMATCH, number);
      return 0;
    }
    if (zorDtKind(at) == ZOR_DT_VARIANT && pk == kAnyType) {
      argumentError(P, s, ZOR_ERR_BYVAL_NOT_ALLOWED, number);
      return 0;
    }
  }
  if (!byvalWritten && (p & ZOR_DT_BYVALUE) && pk == ZOR_DT_VARIANT && isVariablePath(e) &&
      isMethodCallKind(s.decl->convention) && !isArrayType(at)) {
    // A Variant that refers to the variable itself.
    uint16_t vt = zorDtKind(at) == ZOR_DT_VARIANT ? ZOR_VT_VARIANT : vartypeOfDataTypeMasked(at);
    zorExpr lockInfo = e;
    if (!compileVariableReference(P, e)) {
      fail(s);
      return 0;
    }
    emitOpcode(P, ZOR_OP_CVT_BYREF_V);
    emitWord(P, vt);
    int locked = emitOperandLock(P, lockInfo, 1);
    emitOpcode(P, ZOR_OP_DEREF_BYVAL_V);
    if (locked) emitUnlock(P);
    a->flags |= ZOR_ARGF_BYVAL;
    return ZOR_ARG_VARIANT;
  }
  if (byvalWritten || (p & ZOR_DT_BYVALUE)) {
    a->flags |= ZOR_ARGF_BYVAL;
    return passByValue(P, s, number, a, p);
  }
  return passByReference(P, s, k, number, a, p);
}

// Extra arguments of a variable-argument call: each by reference as for an
// ANY parameter.
bool compileExtraArgument(zorParser &P, zorCallSite &s, int number, zorArgument *a, uint8_t *typeByte) {
  zorExpr &e = a->expr;
  if ((a->flags & ZOR_ARGF_BYVAL) || (e.datatype & ZOR_DT_BYVALUE)) {
    argumentError(P, s, ZOR_ERR_BYVAL_NOT_ALLOWED, number);
    return false;
  }
  zorDataType at = argumentType(e);
  if (isVariablePath(e) || isArrayType(at)) {
    if (!compileVariableReference(P, e)) return fail(s), false;
  } else {
    if (materialize(P, a)) return fail(s), false;
    if (zorDtKind(argumentType(e)) == ZOR_DT_FIXSTRING && !(e.flags & ZOR_EXPR_CONSTANT)) fixedToString(P, e);
    emitExprValue(P, e);
    at = argumentType(e);
    if (zorDtKind(at) != ZOR_DT_STRING) referenceThroughTemp(P, at);
  }
  zorDataType k = zorDtKind(at);
  *typeByte = k == ZOR_DT_STRING || k == ZOR_DT_FIXSTRING ? ZOR_ARG_STRING_REF
              : k == ZOR_DT_VARIANT                       ? ZOR_ARG_VARIANT_REF
                                                          : ZOR_ARG_VALUE4;
  return true;
}

bool variableArguments(uint32_t convention) { return convention >= 4 && convention <= 7; }


// The host's compile-time argument callbacks (list 1) of a flagged
// declaration: each sees the constant arguments, the classes of object
// arguments and the class-id slots, which it may change. `classIds` holds
// one class id per parameter (0: none) and receives the answers.
void callCompileArgCallbacks(zorParser &P, zorCallSite &s, const std::vector<zorArgument *> &args,
                             const std::vector<int> &visible, std::vector<uint16_t> &classIds) {
  zorInstance *I = P.instance;
  zorCallbackNode *list = I ? I->callbackLists[ZOR_CBLIST_COMPILE_ARGS] : nullptr;
  if (!list || !(s.decl->flags & 0x0008)) return;
  const zorDataType *params = s.decl->params();
  uint16_t count = s.decl->paramCount;
  size_t slots = count + (args.size() > visible.size() ? args.size() - visible.size() : 0);
  std::vector<zorVariant> temps(slots);
  std::vector<void *> ptrs(slots, nullptr);
  std::vector<int> argOfParam(count, -1);
  for (size_t i = 0; i < visible.size(); ++i) argOfParam[visible[i]] = (int)i;
  auto fill = [&](size_t slot, zorArgument *a) {
    zorExpr &e = a->expr;
    if (e.flags & ZOR_EXPR_CONSTANT) {
      ptrs[slot] = &e.constValue;
    } else if (isObjectKind(argumentType(e))) {
      memset(&temps[slot], 0, sizeof temps[slot]);
      temps[slot].vt = ZOR_VT_DISPATCH;
      temps[slot].classId = zorDtHigh(argumentType(e));
      ptrs[slot] = &temps[slot];
    }
  };
  for (int k = 0; k < count; ++k) {
    if (zorDtKind(params[k]) == ZOR_DT_CLASSID_PARAM) {
      memset(&temps[k], 0, sizeof temps[k]);
      temps[k].vt = ZOR_VT_I2;
      temps[k].iVal = (int16_t)classIds[k];
      ptrs[k] = &temps[k];
    } else if (argOfParam[k] >= 0) {
      fill((size_t)k, args[(size_t)argOfParam[k]]);
    }
  }
  for (size_t i = visible.size(); i < args.size(); ++i) fill(count + (i - visible.size()), args[i]);
  struct {
    const char *className;
    zorDataType classType;
  } owner = {nullptr, ZOR_DT_INVALID};
  if (s.ownerClass) {
    zorRecordTypeSymbol *rec = classRecordOf(I, s.ownerClass);
    owner.className = rec ? rec->name : nullptr;
    owner.classType = zorMakeDataType(ZOR_DT_OBJECT, s.ownerClass);
  }
  for (zorCallbackNode *n = list; n; n = n->next) {
    auto cb = reinterpret_cast<zorCompileArgsCallBack>(n->callback);
    if (!cb) continue;
    P.callHost([&] { return cb(&owner, (int16_t)slots, ptrs.data(), static_cast<zorContext *>(&P)); });
    P.postError();
  }
  for (int k = 0; k < count; ++k)
    if (zorDtKind(params[k]) == ZOR_DT_CLASSID_PARAM) classIds[k] = (uint16_t)temps[k].iVal;
}

}  // namespace

// ---- results ---------------------------------------------------------------------------

void reserveResult(zorParser &P, zorDataType resultType) {
  zorDataType k = zorDtKind(resultType);
  if (k == ZOR_DT_VOID || k == 0) return;
  if (k == ZOR_DT_STRING) {
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, ZOR_DT_STRING, (uint16_t)tempOf(P, ZOR_DT_STRING), false);
    emitOpcode(P, ZOR_OP_FREE_DESCR);
    return;
  }
  if (k == ZOR_DT_VARIANT) {
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, ZOR_DT_VARIANT, (uint16_t)tempOf(P, ZOR_DT_VARIANT), false);
    emitOpcode(P, ZOR_OP_CLEARV);
    return;
  }
  if (isObjectKind(resultType) || k == ZOR_DT_APP_DATA) {
    emitOpcode(P, ZOR_OP_PUSHA_LOC_W);
    emitWord(P, (uint16_t)tempOf(P, ZOR_DT_OBJECT));
    emitOpcode(P, ZOR_OP_CLEARA);
    return;
  }
  const zorTypeDescr *d = typeDescrOfDataType(resultType);
  emitOpcode(P, d && d->zeroOpcode ? d->zeroOpcode : ZOR_OP_PUSHZ4);
}

// ---- the call -------------------------------------------------------------------------

zorStatus prepareCall(zorParser &P, zorCallSite &s) {
  zorProcDescriptor *d = s.decl;
  if (!d || !s.link) return P.compileError(ZOR_ERR_INTERNAL);
  memset(s.selectors, kNoLock, sizeof s.selectors);
  const zorDataType *params = d->params();
  uint16_t count = d->paramCount;
  bool put = d->invokeKind == ZOR_INVOKE_PROPPUT || d->invokeKind == ZOR_INVOKE_PROPPUTREF;

  // A SUB where a value is wanted.
  if (s.wantResult && d->resultType == ZOR_DT_VOID && !put)
    return P.compileError(ZOR_ERR_SUB_AS_FUNCTION, nameOf(s)), fail(s);

  // A suffix on a builtin is kept for those returning a String.
  zorDataType req = s.link->requestedType;
  if (d->convention == ZOR_CONV_BUILTIN && req != ZOR_REQ_NONE && req != ZOR_REQ_NO_RESULT &&
      req != ZOR_REQ_NEW_LINK && zorDtKind(d->resultType) != ZOR_DT_STRING)
    return P.compileError(ZOR_ERR_BUILTIN_SUFFIX, nameOf(s)), fail(s);
  // A declaration made for one OPTION COMPARE setting.
  int compareText = grammarOptionCompareValue(P);
  if (((d->flags & 0x0080) && compareText) || ((d->flags & 0x0100) && !compareText))
    return P.compileError(ZOR_ERR_OPTION_COMPARE_CONFLICT, nameOf(s)), fail(s);

  // The written arguments in source order.
  std::vector<zorArgument *> args;
  for (zorArgList *l = s.link->args; l; l = l->next)
    if (l->arg) args.push_back(l->arg);
  for (size_t i = 0; i < args.size() / 2; ++i) std::swap(args[i], args[args.size() - 1 - i]);

  std::vector<int> visible;
  for (int k = 0; k < count; ++k)
    if (!isHiddenParameter(params[k])) visible.push_back(k);

  // Argument count: missing trailing optional arguments are supplied.
  if (args.size() < visible.size()) {
    for (size_t i = args.size(); i < visible.size(); ++i)
      if (!(params[visible[i]] & ZOR_PARAM_OPTIONAL))
        return P.compileError(ZOR_ERR_TOO_FEW_ARGS, kindWordOf(s), nameOf(s)), fail(s);
    while (args.size() < visible.size()) {
      zorArgument *m = newMissingArgument(P);
      s.link->args = prependArgument(P, s.link->args && s.link->args->arg ? s.link->args : nullptr, m);
      args.push_back(m);
    }
  }
  size_t extra = args.size() > visible.size() ? args.size() - visible.size() : 0;
  if (extra && (!variableArguments(d->convention) || extra >= kMaxExtraArguments))
    return P.compileError(ZOR_ERR_TOO_MANY_ARGS, kindWordOf(s), nameOf(s)), fail(s);

  std::vector<uint16_t> classIds(count, 0);
  for (int k = 0; k < count; ++k)
    if (zorDtKind(params[k]) == ZOR_DT_CLASSID_PARAM) classIds[k] = zorDtHigh(params[k]) ? zorDtHigh(params[k]) : s.ownerClass;
  callCompileArgCallbacks(P, s, args, visible, classIds);

  // The result slot lies below the arguments.
  if (d->resultType != ZOR_DT_VOID && !put) {
    reserveResult(P, d->resultType);
    s.reserved = true;
  }

  std::vector<uint8_t> bytes(count, 0);
  std::vector<uint8_t> extraBytes(extra, 0);

  // 1. Extra arguments of a variable-argument call, the last first.
  for (size_t i = extra; i-- > 0;) {
    zorArgument *a = args[visible.size() + i];
    if (!compileExtraArgument(P, s, (int)(visible.size() + i + 1), a, &extraBytes[i])) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  bool counted = d->convention == 5 || d->convention == 7;
  if (counted) {
    if (extra) {
      std::vector<uint8_t> table(extra * 4);
      for (size_t i = 0; i < extra; ++i) {
        zorDataType t = argumentType(args[visible.size() + i]->expr);
        memcpy(&table[i * 4], &t, 4);
      }
      uint16_t off = addPoolConstant(P, table.data(), (uint32_t)table.size());
      emitOpcode(P, ZOR_OP_PUSHA_CON_W);
      emitWord(P, off);
    } else {
      emitOpcode(P, ZOR_OP_PUSHZ4);
    }
    emitOpcode(P, (uint16_t)(ZOR_OP_PUSHI_0 + extra));
  }

  // 2. The declared parameters, the last first.
  size_t vi = visible.size();
  for (int k = count; k-- > 0;) {
    zorDataType p = params[k];
    zorDataType pk = zorDtKind(p);
    if (p & ZOR_PARAM_PUTVALUE) {
      zorArgument *v = s.link->assigned;
      if (!v) return P.compileError(ZOR_ERR_INTERNAL), fail(s);
      zorDataType want = p & ~(zorDataType)ZOR_PARAM_PUTVALUE;
      if (!convertible(argumentType(v->expr), want) && !(isObjectKind(want) && isObjectKind(argumentType(v->expr)))) {
        if (!P.reported)
          P.compileError(ZOR_ERR_CANNOT_CONVERT, typeDisplayName(argumentType(v->expr)), typeDisplayName(want));
        return fail(s);
      }
      bytes[k] = passByValue(P, s, k + 1, v, want | ZOR_DT_BYVALUE);
    } else if (p & ZOR_PARAM_RETVAL) {
      emitOpcode(P, ZOR_OP_PUSHZ4);
      bytes[k] = ZOR_ARG_RESULT;
    } else if (pk == ZOR_DT_CLASSID_PARAM) {
      emitOpcode(P, ZOR_OP_PUSHI2);
      emitWord(P, classIds[k]);
      bytes[k] = ZOR_ARG_INTEGER;
    } else if (pk == ZOR_DT_CONTEXT) {
      emitOpcode(P, ZOR_OP_PUSH_CONTEXT);
      bytes[k] = ZOR_ARG_DWORD;
    } else if (pk == ZOR_DT_SELF_OBJECT || pk == ZOR_DT_SELF_OBJECT2) {
      bytes[k] = ZOR_ARG_VALUE4;  // pushed by the path
    } else {
      --vi;
      bytes[k] = compileArgument(P, s, k, (int)vi + 1, args[vi], p);
    }
    if (s.failed || !bytes[k]) return fail(s);
  }

  // 3. The descriptor: declared parameters first to last, then the count and
  // table of extra arguments, then the extra arguments in source order.
  s.desc = zorArgDescriptor{};
  for (int k = 0; k < count; ++k) addArgSlot(s.desc, bytes[k]);
  if (counted) {
    addArgSlot(s.desc, ZOR_ARG_INTEGER);
    addArgSlot(s.desc, ZOR_ARG_VALUE4);
  }
  for (size_t i = 0; i < extra; ++i) addArgSlot(s.desc, extraBytes[i]);
  return 0;
}

zorStatus emitCallInstruction(zorParser &P, zorCallSite &s) {
  if (s.failed) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  zorProcDescriptor *d = s.decl;
  int cls = procCallClass(d);

  // Lock list: one selector per parameter up to the last lock area.
  if (s.anyLock) {
    int n = 32;
    while (n > 0 && s.selectors[n - 1] == kNoLock) --n;
    uint8_t sel[33];
    memcpy(sel, s.selectors, n);
    if (n & 1) sel[n++] = kNoLock;
    emitOpcode(P, ZOR_OP_MAKE_LOCKLIST);
    emitWord(P, (uint16_t)(4 + n));
    emitBytes(P, sel, (uint32_t)n);
  }

  bool objectResult = isObjectKind(d->resultType);
  switch (cls) {
  case ZOR_CALL_SCRIPT: {
    if (d->callNumber < 0) d->callNumber = declAddProcName(P, nameOf(s));
    if (d->callNumber < 0) return fail(s);
    emitOpcode(P, ZOR_OP_CALL_W);
    emitWord(P, (uint16_t)d->callNumber);
    break;
  }
  case ZOR_CALL_BUILTIN:
    emitOpcode(P, ZOR_OP_BUILTIN_W);
    emitWord(P, (uint16_t)d->callNumber);
    if (zorDtKind(d->resultType) == ZOR_DT_VARIANT || objectResult) addTemp(P);
    break;
  case ZOR_CALL_EXTERNAL: {
    if (d->callNumber < 0) emitDeclSignature(P, d, nameOf(s));
    if (d->callNumber < 0) return fail(s);
    emitOpcode(P, ZOR_OP_CALLX_W);
    emitWord(P, (uint16_t)d->callNumber);
    break;
  }
  case ZOR_CALL_EXT_METHOD: {
    // The object on top becomes the callee's Me.
    if (d->callNumber < 0) emitDeclSignature(P, d, nameOf(s));
    if (d->callNumber < 0) return fail(s);
    emitOpcode(P, ZOR_OP_CALLXM_W);
    emitWord(P, (uint16_t)d->callNumber);
    emitWord(P, s.ownerClass);
    break;
  }
  default: {
    if (d->callNumber < 0) {
      if (d->bindingKind == ZOR_BIND_DLL)
        addCallEntry(P, nameOf(s), d);
      else
        assignExternalProcNumber(P, d);
    }
    if (d->callNumber < 0) {
      if (!P.reported) P.compileError(ZOR_ERR_PENDING_ROUTINE, "external procedure reference");
      return fail(s);
    }
    bool statement = !s.wantResult && d->resultType != ZOR_DT_VOID;
    if (s.desc.totalBytes) {
      s.desc.callNumber = (uint16_t)d->callNumber;
      uint16_t off = 0;
      if (!storeArgDescriptor(P, s.desc, kindWordOf(s), nameOf(s), &off)) return fail(s);
      emitOpcode(P, statement ? ZOR_OP_CALL_FS : ZOR_OP_OP_CALL);
      emitWord(P, off);
    } else {
      emitOpcode(P, statement ? ZOR_OP_CALL_NOARGS_FS : ZOR_OP_OP_CALL_NOARGS);
      emitWord(P, (uint16_t)d->callNumber);
    }
    if (zorDtKind(d->resultType) == ZOR_DT_VARIANT || objectResult) addTemp(P);
    break;
  }
  }
  if (objectResult && (cls == ZOR_CALL_SCRIPT || cls == ZOR_CALL_EXTERNAL || cls == ZOR_CALL_EXT_METHOD)) {
    // The reference the callee handed over is released at the end of the
    // statement (the result slot's address is on top).
    uint16_t id = zorDtHigh(d->resultType);
    if (zorRecordTypeSymbol *rec = id ? classRecordOf(P.instance, id) : nullptr) rec->markUsed();
    addTemp(P);
    emitOpcode(P, ZOR_OP_DECME_W);
    emitWord(P, id);
  }
  if (s.copyBack) {
    zorExpr scratch{};
    pasteExprCode(P, *s.copyBack, scratch);
    s.copyBack = nullptr;
  }
  return 0;
}

// ---- builtins ---------------------------------------------------------------------------

zorDataType emitBuiltin(zorParser &P, int index) {
  const zorBuiltin *b = index >= 0 ? zorBuiltinAt((uint32_t)index) : nullptr;
  if (!b) {
    P.compileError(ZOR_ERR_INTERNAL);
    return ZOR_DT_VOID;
  }
  emitOpcode(P, ZOR_OP_BUILTIN_W);
  emitWord(P, (uint16_t)index);
  zorDataType k = zorDtKind(b->resultType);
  if (k == ZOR_DT_VARIANT || isObjectKind(b->resultType)) addTemp(P);
  return b->resultType;
}
