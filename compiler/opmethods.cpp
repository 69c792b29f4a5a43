// Operators on objects whose class declares operator methods, and the
// conversions from and to objects.
//
// An operator on such an object is a member call: the method named by the
// operator record (".-", ".REV-", ".NOT", ...) is appended to the object's
// name chain, the other operand as its one argument, and the chain is bound
// and compiled like any member access. A result that is again such an object
// stays a pending name, so that a further operator extends the same chain
// (x - 1 - 1 calls ".-" on the result of the first call). An object whose
// value is already computed ((x) - 1, a parenthesised result) has no chain:
// the method is bound against its class and called on the value.
#include "opmethods.h"
#include <string.h>
#include "calls.h"
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "frame.h"
#include "names.h"
#include "opcodes.h"
#include "operators.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "varaccess.h"

namespace {

bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }

zorDataType classType(uint16_t id) { return zorMakeDataType(ZOR_DT_OBJECT, id); }

zorClassTypeSymbol *classOf(zorParser &P, zorDataType dt) {
  uint16_t id = zorDtHigh(dt);
  return id ? dynamic_cast<zorClassTypeSymbol *>(classRecordOf(P.instance, id)) : nullptr;
}

// A single object (not an array) of a class with operator methods.
bool objectWithMethods(zorParser &P, zorDataType dt) {
  return isObjectKind(dt) && !isArrayType(dt) && usesOperatorMethods(P, dt);
}

// Forgets every binding of a chain so that the next resolution binds it
// afresh, in whatever mode its consumer asks for.
void unbindChain(zorNameNode *chain) {
  for (zorNameNode *l = chain; l; l = l->next) {
    l->entry = nullptr;
    l->decl = nullptr;
    l->linkFlags &= (uint8_t)~(ZOR_LINK_LATE | ZOR_LINK_OBJECT_MORE);
  }
}

zorStatus bindChain(zorParser &P, zorExpr &e) {
  zorStatus r = resolveName(P, e, ZOR_RESOLVE_DECLARE, 0);
  if (r == ZOR_ERR_VARIABLE_UNDEFINED) r = P.compileError(r, e.nameChain ? e.nameChain->name : "");
  return r;
}

void errorResult(zorExpr &result) {
  memset(&result, 0, sizeof result);
  setConstZero(result);
  result.datatype = ZOR_DT_LONG;
}

// An operand that takes no further part (its chain or constant is freed;
// emitted code stays, the compile having failed).
void discardOperand(zorParser &P, zorExpr &e) {
  if (e.flags & ZOR_EXPR_UNRESOLVED)
    endNameChain(P, e, 0);
  else if (e.flags & ZOR_EXPR_CONSTANT)
    releaseConst(e);
  memset(&e, 0, sizeof e);
}

// The call of `method` on `object` (a pending name) with `argument` (null:
// none). The argument's code is cut and kept with it; the chain is bound and,
// unless its result is again an object with operator methods, compiled.
void callMethod(zorParser &P, const char *method, zorExpr &result, zorExpr &object,
                zorExpr *argument, bool unary) {
  zorNameNode *link = newNameNode(P, method, ZOR_REQ_NONE);
  if (argument) {
    // A pending name argument is bound again by the call, in its own mode.
    if (argument->flags & ZOR_EXPR_UNRESOLVED) unbindChain(argument->nameChain);
    zorSavedCode code{};
    cutExprCode(P, code, *argument);
    zorArgument *a = newArgument(P, nullptr, 0, code, *argument);
    memset(argument, 0, sizeof *argument);  // chain and constant now belong to the argument
    link->args = prependArgument(P, nullptr, a);
  }
  object.nameChain = appendNameChain(object.nameChain, link);
  unbindChain(object.nameChain);
  // A class without the method reports an unsupported operation on these
  // types (one operand's type for a unary operator), not an unknown member.
  uint16_t context = (uint16_t)(ZOR_EXPR_MSG_CONTEXT1 | (unary ? ZOR_EXPR_MSG_CONTEXT2 : 0));
  object.flags = (uint16_t)((object.flags & ~(ZOR_EXPR_LATE_BOUND | ZOR_EXPR_SHARED | ZOR_EXPR_OBJECT_SELF |
                                              ZOR_EXPR_MSG_CONTEXT1 | ZOR_EXPR_MSG_CONTEXT2)) |
                            ZOR_EXPR_UNRESOLVED | context);
  if (bindChain(P, object)) {
    endNameChain(P, object, 0);
    errorResult(result);
    return;
  }
  if (!(object.flags & ZOR_EXPR_LATE_BOUND) && objectWithMethods(P, object.datatype)) {
    result = object;
    return;
  }
  if (compileNameExpression(P, object)) {
    errorResult(result);
    return;
  }
  result = object;
}

void freeSaved(zorSavedCode &code) {
  if (code.block) ZorFreeMem(code.block);
  code.block = nullptr;
  code.length = 0;
}

// The call of `method` on an object whose value is already computed (a
// parenthesised object, a function result): the method is bound against the
// object's class, the object's code is moved after the arguments so that it
// lies on top, as a method call wants it, and the call is emitted.
void callOnComputed(zorParser &P, const char *method, zorExpr &result, zorExpr &object,
                    zorExpr *argument, bool unary) {
  // Cut the later code first so that each cut takes only its own.
  zorSavedCode objCode{}, argCode{};
  bool argFirst = argument && !(argument->flags & (ZOR_EXPR_UNRESOLVED | ZOR_EXPR_CONSTANT)) &&
                  argument->codePos > object.codePos;
  if (argFirst) cutExprCode(P, argCode, *argument);
  cutExprCode(P, objCode, object);
  if (argument && !argFirst) cutExprCode(P, argCode, *argument);

  zorNameNode *link = newNameNode(P, method, ZOR_REQ_NONE);
  if (argument) {
    if (argument->flags & ZOR_EXPR_UNRESOLVED) unbindChain(argument->nameChain);
    zorArgument *a = newArgument(P, nullptr, 0, argCode, *argument);
    memset(argument, 0, sizeof *argument);
    link->args = prependArgument(P, nullptr, a);
  }
  zorClassTypeSymbol *cls = classOf(P, object.datatype);
  if (cls) resolveClassMember(P, cls, link, ZOR_RESOLVE_DECLARE, false, 0);
  if (!link->decl) {
    if (!P.reported)
      P.compileError(unary ? ZOR_ERR_OP_NOT_SUPPORTED_TYPE : ZOR_ERR_OP_NOT_SUPPORTED_TYPES);
    freeNameChain(P, link);
    freeSaved(objCode);
    errorResult(result);
    return;
  }
  zorCallSite site;
  site.link = link;
  site.decl = link->decl;
  site.ownerClass = zorDtHigh(object.datatype);
  uint32_t start = codeOffset(P);
  zorStatus r = prepareCall(P, site);
  pasteExprCode(P, objCode, object);
  if (!r) r = emitCallInstruction(P, site);
  zorDataType type = link->decl->resultType;
  freeNameChain(P, link);
  if (r) {
    errorResult(result);
    return;
  }
  memset(&result, 0, sizeof result);
  // An object result is taken over as a value; a Variant result is read
  // from the slot the call filled.
  if (isObjectKind(type))
    emitOpcode(P, ZOR_OP_PUSH4_NEW_DEREF);
  else if (zorDtKind(type) == ZOR_DT_VARIANT)
    emitTypedDeref(P, result, ZOR_DT_VARIANT, false);
  result.datatype = type;
  result.codePos = start;
  result.flags = ZOR_EXPR_CODE;
}

}  // namespace

bool usesOperatorMethods(zorParser &P, zorDataType datatype) {
  if (!isObjectKind(datatype)) return false;
  zorClassTypeSymbol *cls = classOf(P, datatype);
  return cls && (cls->classFlags & ZOR_CLASS_NO_DEFAULT) != 0;
}

bool isObjectOperand(zorParser &P, zorExpr &e, bool *failed) {
  if (failed) *failed = false;
  if (e.flags & ZOR_EXPR_LATE_BOUND) return false;
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    if (!e.nameChain || foldConstantName(P, e)) return false;
    // The object itself is asked about, not its default member.
    uint16_t own = e.flags & ZOR_EXPR_OBJECT_SELF;
    unbindChain(e.nameChain);
    e.flags |= ZOR_EXPR_OBJECT_SELF;
    zorStatus r = bindChain(P, e);
    e.flags = (uint16_t)((e.flags & ~ZOR_EXPR_OBJECT_SELF) | own);
    if (r) {
      // Reported; a later resolution must not trust the partial binding.
      unbindChain(e.nameChain);
      if (failed) *failed = true;
      return false;
    }
    if (e.flags & ZOR_EXPR_LATE_BOUND) return false;
    bool yes = objectWithMethods(P, e.datatype);
    // Any other object's value may be its default member, which the
    // resolution for the value adds.
    if (!yes && !own && isObjectKind(e.datatype)) unbindChain(e.nameChain);
    return yes;
  }
  if (e.flags & ZOR_EXPR_CONSTANT) return false;
  return objectWithMethods(P, e.datatype);
}

bool compileOperatorMethodBinary(zorParser &P, const zorOperator *op, zorExpr &result,
                                 zorExpr &left, zorExpr &right) {
  if (!op || (!op->forwardMethod && !op->reverseMethod)) return false;
  bool failed = false;
  if (op->forwardMethod && isObjectOperand(P, left, &failed)) {
    if (left.flags & ZOR_EXPR_UNRESOLVED)
      callMethod(P, op->forwardMethod, result, left, &right, false);
    else
      callOnComputed(P, op->forwardMethod, result, left, &right, false);
    return true;
  }
  if (!failed && op->reverseMethod && isObjectOperand(P, right, &failed)) {
    if (right.flags & ZOR_EXPR_UNRESOLVED)
      callMethod(P, op->reverseMethod, result, right, &left, false);
    else
      callOnComputed(P, op->reverseMethod, result, right, &left, false);
    return true;
  }
  if (failed) {
    discardOperand(P, left);
    discardOperand(P, right);
    errorResult(result);
    return true;
  }
  return false;
}

bool compileOperatorMethodUnary(zorParser &P, const zorOperator *op, zorExpr &result,
                                zorExpr &operand) {
  if (!op || !op->forwardMethod) return false;
  bool failed = false;
  if (isObjectOperand(P, operand, &failed)) {
    if (operand.flags & ZOR_EXPR_UNRESOLVED)
      callMethod(P, op->forwardMethod, result, operand, nullptr, true);
    else
      callOnComputed(P, op->forwardMethod, result, operand, nullptr, true);
    return true;
  }
  if (failed) {
    discardOperand(P, operand);
    errorResult(result);
    return true;
  }
  return false;
}

bool coerceObjectExpr(zorParser &P, zorExpr &e, zorDataType target, int16_t *code) {
  *code = 0;
  if (target == (ZOR_DT_SELF_OBJECT2 | ZOR_DT_BYVALUE)) return true;  // hidden object argument
  zorDataType src = e.datatype;
  bool nothing = (e.flags & ZOR_EXPR_NOTHING) == ZOR_EXPR_NOTHING;
  bool srcObject = !(e.flags & ZOR_EXPR_CONSTANT) && isObjectKind(src) && !isArrayType(src);
  if (isObjectKind(target) && !isArrayType(target)) {
    uint16_t want = zorDtHigh(target);
    if (nothing || (srcObject && zorDtKind(src) == ZOR_DT_OBJECT && !zorDtHigh(src))) {
      // Nothing and the generic object type fit every object variable.
      e.datatype = target;
      return true;
    }
    if (!(e.flags & ZOR_EXPR_CONSTANT) && zorDtKind(src) == ZOR_DT_VARIANT && !isArrayType(src)) {
      // Checked at run time against the target class.
      emitExprValue(P, e);
      emitOpcode(P, ZOR_OP_CVT_V2OBJ);
      emitWord(P, want);
      e.datatype = target;
      return true;
    }
    if (srcObject) {
      uint16_t have = zorDtHigh(src);
      if (!want || isClassDerivedFrom(P.instance, classType(have), classType(want))) {
        e.datatype = target;
        return true;
      }
      if (canCastViaCommonBase(P.instance, classType(have), classType(want))) {
        emitExprValue(P, e);
        emitOpcode(P, ZOR_OP_CVT_OBJ2OBJ);
        emitWord(P, have);
        emitWord(P, want);
        // Both classes must be in the module's class table.
        if (zorClassTypeSymbol *c = classOf(P, src)) c->markUsed();
        if (zorClassTypeSymbol *c = classOf(P, target)) c->markUsed();
        if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
        e.datatype = target;
        return true;
      }
    }
    *code = ZOR_ERR_INVALID_OBJECT_ASSIGNMENT;
    return true;
  }
  if (zorDtKind(target) == ZOR_DT_VARIANT && !isArrayType(target) && (srcObject || nothing)) {
    emitExprValue(P, e);
    emitOpcode(P, ZOR_OP_CVT_OBJ2V);
    emitWord(P, nothing ? 0 : zorDtHigh(src));
    if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
    e.datatype = ZOR_DT_VARIANT;
    e.flags = 0;
    return true;
  }
  return false;
}
