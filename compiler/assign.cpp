// The assignment statement (plain, LET, SET and LSET of records), the
// operator calls it turns into on objects (".=" and ".REV="), the call form
// "procedure (x) = value", and the store by the kind of the target.
#include "assign.h"
#include <string.h>
#include "actions.h"
#include "calls.h"
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "frame.h"
#include "latebind.h"
#include "names.h"
#include "opmethods.h"
#include "names_deps.h"
#include "opcodes.h"
#include "parser.h"
#include "procdecl.h"
#include "procdesc.h"
#include "zor_register.h"
#include "scope.h"
#include "stmtgen.h"
#include "symbols.h"
#include "tokens.h"
#include "varaccess.h"

uint16_t recordFieldFlags(zorInstance *instance, zorDataType datatype, int depth);

namespace {

bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }

zorNameNode *lastLink(zorNameNode *chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

// The datatype of a value (a constant's from its VARIANT type).
zorDataType valueType(const zorExpr &e) {
  return exprDataType(e) & ~(zorDataType)(ZOR_DT_MISSING | ZOR_DT_BYVALUE);
}

// Everything a failed statement still owns is freed; -2433.
zorStatus abandon(zorParser &P, zorExpr &target, zorArgument *value, zorArgList *extra) {
  endNameChain(P, target, 0);
  freeArgument(P, value);
  freeArgumentList(P, extra);
  return ZOR_ERR_ERROR_ALREADY_REPORTED;
}

zorStatus report(zorParser &P, zorStatus number, const char *insert = nullptr) {
  if (number == ZOR_ERR_ERROR_ALREADY_REPORTED) return number;
  return insert ? P.compileError(number, insert) : P.compileError(number);
}

// The last element of the chain is a procedure called directly (not a
// member of an object, not a field of an application data type).
bool isProcedureLink(const zorNameNode *link) {
  return link && link->entry && link->entry->kind == ZOR_SYM_PROC;
}

// The last link is a property put or putref whose new value is an object.
bool putTakesObject(const zorNameNode *link) {
  const zorProcDescriptor *d = link ? link->decl : nullptr;
  if (!d || (d->invokeKind != ZOR_INVOKE_PROPPUT && d->invokeKind != ZOR_INVOKE_PROPPUTREF)) return false;
  const zorDataType *p = d->params();
  for (int k = d->paramCount - 1; k >= 0; --k)
    if (p[k] & ZOR_PARAM_PUTVALUE) return isObjectKind(p[k] & ~(zorDataType)ZOR_PARAM_PUTVALUE);
  return false;
}

bool isHiddenDialogVariable(const zorNameNode *head) {
  if (!head || !head->entry || head->entry->kind != ZOR_SYM_VAR) return false;
  auto *v = static_cast<const zorVarSymbol *>(head->entry);
  return (v->flags & ZOR_VAR_HIDDEN) && zorDtKind(v->datatype) == ZOR_DT_APP_DIALOG;
}

// A name that nothing else declares and that names an application dialog
// type: it stands for the dialog's hidden variable.
bool namesApplicationDialog(zorParser &P, const char *name) {
  if (findName(name, P.instance, ZOR_LOOKUP_NO_CALLBACKS)) return false;
  zorSymbol *type = findType(name, P.instance, 0);
  return type && zorDtKind(type->datatype) == ZOR_DT_APP_DIALOG;
}

// A designator made an argument (passed by reference when it is a
// variable): the chain moves into the argument.
zorArgument *designatorArgument(zorParser &P, zorExpr &e) {
  zorSavedCode none{};
  zorArgument *a = newArgument(P, nullptr, 0, none, e);
  e.nameChain = nullptr;
  e.flags &= ~ZOR_EXPR_UNRESOLVED;
  return a;
}

// Appends a link named `method` carrying `argument` to the chain of `object`
// and compiles the chain as a call statement: the operator rules ".=" and
// ".REV=". The object's own resolution is redone for a call.
zorStatus callOperatorMethod(zorParser &P, zorExpr &object, const char *method, zorArgument *argument) {
  zorNameNode *link = newNameNode(P, method, ZOR_REQ_NONE);
  link->args = prependArgument(P, nullptr, argument);
  object.nameChain = appendNameChain(object.nameChain, link);
  // A class without the method reports an unsupported operation between
  // the two types rather than an unknown member.
  object.flags = (uint16_t)((object.flags & ~(ZOR_EXPR_LATE_BOUND | ZOR_EXPR_SHARED)) | ZOR_EXPR_UNRESOLVED |
                            ZOR_EXPR_OBJECT_SELF | ZOR_EXPR_MSG_CONTEXT1);
  return dispatchCallStatement(P, object, nullptr);
}

// "Foo (x) = value[, more]": a call of Foo with the comparison x = value as
// its one argument, followed by the further arguments.
zorStatus callWithComparison(zorParser &P, zorExpr &target, zorArgument *value, zorArgList *extra) {
  zorNameNode *head = target.nameChain;
  zorArgList *written = head->args;
  if (argumentCount(written) != 1) {
    zorStatus number = written && !written->arg && !written->next ? ZOR_ERR_LET_SYNTAX_ERROR
                                                                  : ZOR_ERR_ASSIGN_TO_FUNCTION;
    P.compileError(number, head->name);
    return abandon(P, target, value, extra);
  }
  // The written argument and the value become the two operands, in that
  // order in the code.
  zorArgument *x = written->arg;
  zorGrammarValue left{}, right{}, cmp{};
  left.expr = x->expr;
  memset(&x->expr, 0, sizeof x->expr);
  pasteExprCode(P, x->code, left.expr);
  right.expr = value->expr;
  memset(&value->expr, 0, sizeof value->expr);
  pasteExprCode(P, value->code, right.expr);
  freeArgument(P, value);
  zorAction::compileBinaryOperator(P, cmp, left, '=', right);
  emitExprValue(P, cmp.expr);
  zorSavedCode code{};
  cutExprCode(P, code, cmp.expr);
  zorArgument *arg = newArgument(P, nullptr, 0, code, cmp.expr);

  char name[ZOR_NAME_BUF];
  memcpy(name, head->name, sizeof name);
  endNameChain(P, target, 0);
  // Reverse source order: the further arguments first, the comparison last.
  zorArgList *args = extra;
  zorArgList *tail = prependArgument(P, nullptr, arg);
  if (!args) {
    args = tail;
  } else {
    zorArgList *end = args;
    while (end->next) end = end->next;
    end->next = tail;
  }
  zorExpr call{};
  call.flags = ZOR_EXPR_UNRESOLVED;
  call.nameChain = newNameNode(P, name, ZOR_REQ_NONE);
  call.nameChain->args = args;
  return dispatchCallStatement(P, call, nullptr);
}

// The value of an assignment pasted back, made real and converted to the
// store type: a name is emitted and then converted, anything else converted
// first (so that constants fold) and then emitted.
zorStatus emitAssignedValue(zorParser &P, zorArgument *value, zorDataType storeType) {
  zorExpr &v = value->expr;
  pasteExprCode(P, value->code, v);
  zorDataType want = storeType & ~(zorDataType)ZOR_DT_BYVALUE;
  if (zorDtKind(want) == ZOR_DT_FIXSTRING) want = ZOR_DT_STRING;
  zorDataType have = valueType(v);
  if ((zorDtKind(want) == ZOR_DT_APP_DATA || zorDtKind(have) == ZOR_DT_APP_DATA) &&
      zorDtKind(want) != zorDtKind(have) && zorDtKind(want) != ZOR_DT_VARIANT)
    return P.compileError(ZOR_ERR_TYPE_MISMATCH);
  if ((zorDtKind(want) == ZOR_DT_APP_DATA && zorDtHigh(want) != zorDtHigh(have)))
    return P.compileError(ZOR_ERR_TYPE_MISMATCH);
  uint32_t errors = P.errorCount;
  if (v.flags & ZOR_EXPR_UNRESOLVED) {
    if (compileNameExpression(P, v)) return ZOR_ERR_ERROR_ALREADY_REPORTED;
    readFixedString(P, v);
    have = valueType(v);
  }
  if (isObjectKind(want) && isObjectKind(have)) {
    // An object of another class: one the target class derives from is
    // taken as it is, one sharing a convertible base is converted at run
    // time; an unrelated class is refused.
    emitExprValue(P, v);
    int16_t refused = 0;
    coerceObjectExpr(P, v, want, &refused);
    if (refused) return P.compileError(refused);
    v.datatype = want;
    return 0;
  }
  if (isObjectKind(want) && !isArrayType(want)) {
    // A Variant holding an object is checked at run time; nothing else
    // makes an object.
    if (zorDtKind(have) != ZOR_DT_VARIANT || isArrayType(have))
      return P.compileError(ZOR_ERR_INVALID_OBJECT_ASSIGNMENT);
    emitExprValue(P, v);
    emitOpcode(P, ZOR_OP_CVT_V2OBJ);
    emitWord(P, zorDtHigh(want));
    v.datatype = want;
    return 0;
  }
  if (zorDtKind(want) == ZOR_DT_VARIANT && isObjectKind(have) && !isArrayType(have)) {
    emitExprValue(P, v);
    emitOpcode(P, ZOR_OP_CVT_OBJ2V);
    emitWord(P, zorDtHigh(have));
    if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
    v.datatype = ZOR_DT_VARIANT;
    return 0;
  }
  if (zorDtKind(want) == ZOR_DT_RECORD || zorDtKind(want) == ZOR_DT_USER_DIALOG) {
    if (zorDtKind(have) != zorDtKind(want) || zorDtHigh(have) != zorDtHigh(want))
      return P.compileError(ZOR_ERR_TYPE_MISMATCH);
    emitExprValue(P, v);
    return 0;
  }
  coerceExpr(P, v, want, false);
  emitExprValue(P, v);
  return P.errorCount != errors ? ZOR_ERR_ERROR_ALREADY_REPORTED : 0;
}

// The size of a record type's layout.
uint16_t recordSize(zorParser &P, zorDataType dt) {
  zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(dt));
  return t ? t->layoutSize : 0;
}

}  // namespace

void readFixedString(zorParser &P, zorExpr &value) {
  zorDataType dt = value.datatype;
  if (zorDtKind(dt) != ZOR_DT_FIXSTRING || isArrayType(dt) || (value.flags & ZOR_EXPR_CONSTANT)) return;
  zorFrameState *f = frameStateOf(P);
  int16_t temp = f ? f->allocStringTemp() : 0;
  int locked = emitOperandLock(P, value, 1);
  emitOpcode(P, ZOR_OP_GET_FIXED_W);
  emitWord(P, zorDtHigh(dt));
  emitWord(P, (uint16_t)temp);
  if (locked) emitUnlock(P);
  value.datatype = ZOR_DT_STRING;
}

zorStatus resolveAssignTarget(zorParser &P, zorExpr &target, zorDataType assignedType) {
  zorStatus r = resolveName(P, target, ZOR_RESOLVE_ASSIGN, assignedType);
  if (r == ZOR_ERR_VARIABLE_UNDEFINED)
    r = resolveName(P, target, ZOR_RESOLVE_ASSIGN | ZOR_RESOLVE_DECLARE, assignedType);
  if (r == ZOR_ERR_VARIABLE_UNDEFINED)
    r = P.compileError(r, target.nameChain ? target.nameChain->name : "");
  return r;
}

// ---- the store -----------------------------------------------------------------------

zorStatus compileAssignment(zorParser &P, zorExpr &target, zorArgument *value, unsigned marks) {
  bool isSet = (marks & ZOR_STORE_SET) != 0;
  zorNameNode *chain = target.nameChain;
  if (!chain || !value) {
    freeArgument(P, value);
    endNameChain(P, target, 0);
    return P.compileError(ZOR_ERR_INTERNAL);
  }
  zorPathElement *path = allocMemberPath(P, nameChainLength(chain));
  zorDataType pathType = 0;
  int last = buildMemberPath(P, chain, path, &pathType, nullptr);
  last = foldFieldOffsets(P, path, last);
  zorPathElement &pe = path[last];
  pe.flags |= ZOR_PE_ADDRESS;
  zorNameNode *link = pe.link;
  bool late = (link->linkFlags & ZOR_LINK_LATE) != 0;
  zorDataType storeType = (marks & ZOR_STORE_LSET) ? valueType(value->expr) : pathType;
  auto fail = [&](zorStatus code, const char *insert = nullptr) {
    report(P, code, insert);
    freeArgument(P, value);
    return endMemberPath(P, target, path, ZOR_ERR_ERROR_ALREADY_REPORTED);
  };

  // A Let of an object of no class (Nothing).
  if (!isSet && valueType(value->expr) == ZOR_DT_OBJECT) return fail(ZOR_ERR_INVALID_OBJECT_ASSIGNMENT);
  zorSymbol *first = path[0].link->entry;
  if (first && first->kind == ZOR_SYM_CONST) return fail(ZOR_ERR_ASSIGN_TO_CONSTANT);
  if (!late && isArrayType(pe.datatype) && !(pe.flags & ZOR_PE_SUBSCRIPTS))
    return fail(ZOR_ERR_MISSING_SUBSCRIPTS, link->name);
  bool objectMember = !late && (pe.flags & ZOR_PE_OBJECT_MEMBER) && link->decl;
  if (!late && !objectMember && (isProcedureLink(link) || (link->decl && !(pe.flags & ZOR_PE_ADT_MEMBER))))
    return fail(ZOR_ERR_ASSIGN_TO_FUNCTION, link->name);
  if (pe.flags & ZOR_PE_ADT_MEMBER)
    return fail(ZOR_ERR_PENDING_ROUTINE, "stores to members of application data types");

  // The value: the new-value argument of a property put, else compiled now.
  zorExpr stored{};
  if (objectMember) {
    link->assigned = value;  // freed with the chain
    value = nullptr;
  } else {
    zorStatus r = emitAssignedValue(P, value, late ? ZOR_DT_VARIANT : storeType);
    if (r) return fail(r);
    stored = value->expr;
  }

  // The target.
  int stop = 0;
  if (late) {
    zorStatus r = last > 0 ? emitMemberPathValue(P, target, path, last - 1, false, &stop)
                           : P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
    if (!r) r = emitDynamicAssign(P, target, path, last, isSet);
    if (r) return fail(r);
  } else {
    zorStatus r = emitMemberPathValue(P, target, path, last, true, &stop);
    if (r) return fail(r);
    if (!objectMember) {
      if (last == 0 && first && first->kind == ZOR_SYM_VAR &&
          (static_cast<zorVarSymbol *>(first)->flags & ZOR_VAR_IS_ME))
        P.compileError(ZOR_ERR_ME_READ_ONLY);  // reported, the store still compiles
      if (isObjectKind(storeType) && !isArrayType(storeType)) {
        if (zorDtHigh(storeType) && classRefusesSet(P.instance, zorDtHigh(storeType)))
          return fail(ZOR_ERR_SET_NOT_SUPPORTED);
        emitOpcode(P, ZOR_OP_STORE_OBJ_W);
        emitWord(P, zorDtHigh(storeType));
      } else {
        int locked = emitOperandLocks(P, stored, target, 1);
        emitStore(P, storeType);
        if (locked) emitUnlock(P);
      }
    }
  }
  freeArgument(P, value);
  return endMemberPath(P, target, path, 0);
}

// ---- the statement ---------------------------------------------------------------------

zorStatus compileAssignStatement(zorParser &P, zorExpr &target, zorArgument *value, zorArgList *extra,
                                 int form) {
  if (!target.nameChain || !value) {
    P.compileError(ZOR_ERR_LET_SYNTAX_ERROR);
    return abandon(P, target, value, extra);
  }
  bool isSet = (target.flags & ZOR_EXPR_OBJECT_REF) != 0;
  if (nameChainLength(target.nameChain) > 2 && namesApplicationDialog(P, target.nameChain->name)) {
    // Only "dialog.field" writes a field of an application dialog.
    P.compileError(ZOR_ERR_LET_SYNTAX_ERROR);
    return abandon(P, target, value, extra);
  }
  zorStatus r = resolveAssignTarget(P, target, valueType(value->expr));
  if (r) return abandon(P, target, value, extra);
  zorNameNode *head = target.nameChain;
  zorNameNode *last = lastLink(head);

  if (!(target.flags & ZOR_EXPR_LATE_BOUND)) {
    if (isSet && !head->next && head->entry && head->entry->kind == ZOR_SYM_PARAM) {
      P.compileError(ZOR_ERR_PARAM_SET);
      return abandon(P, target, value, extra);
    }
    if (form == ZOR_ASSIGN_PLAIN && putTakesObject(last)) {
      // A put of an object: the operator rules look at the member's get.
      zorExpr asValue{};
      asValue.flags = ZOR_EXPR_UNRESOLVED;
      asValue.nameChain = copyNameChain(P, head);
      for (zorNameNode *l = asValue.nameChain; l; l = l->next) l->entry = nullptr, l->decl = nullptr;
      bool usable = resolveName(P, asValue, ZOR_RESOLVE_DECLARE, 0) == 0 &&
                    !(asValue.flags & ZOR_EXPR_LATE_BOUND);
      zorExpr &v = value->expr;
      if (usable && (linkYieldsObject(lastLink(asValue.nameChain)) ||
                     ((v.flags & ZOR_EXPR_UNRESOLVED) && linkYieldsObject(lastLink(v.nameChain))))) {
        endNameChain(P, target, 0);
        target = asValue;
        head = target.nameChain;
        last = lastLink(head);
      } else {
        endNameChain(P, asValue, 0);
      }
    }
    if (form == ZOR_ASSIGN_PLAIN) {
      if (linkYieldsObject(last) && !isArrayType(last->decl ? last->decl->resultType : last->entry->datatype)) {
        // obj = value: the object's own assignment method.
        if (extra) {
          P.compileError(ZOR_ERR_LET_SYNTAX_ERROR);
          return abandon(P, target, value, extra);
        }
        return callOperatorMethod(P, target, ".=", value);
      }
      zorExpr &v = value->expr;
      if ((v.flags & ZOR_EXPR_UNRESOLVED) && linkYieldsObject(lastLink(v.nameChain)) && !extra) {
        // target = obj: the value object's reverse assignment, with the
        // target as its argument (by reference).
        zorExpr object = v;
        memset(&v, 0, sizeof v);
        freeArgument(P, value);
        zorStatus t = resolveName(P, target, ZOR_RESOLVE_DECLARE, 0);
        if (t) {
          endNameChain(P, object, 0);
          return abandon(P, target, nullptr, nullptr);
        }
        return callOperatorMethod(P, object, ".REV=", designatorArgument(P, target));
      }
      if (!head->next && isProcedureLink(head)) return callWithComparison(P, target, value, extra);
    }
    if (isHiddenDialogVariable(head)) {
      if (nameChainLength(head) == 2) {
        // Fields of an application dialog are written through its record calls.
        grammarPending(P, "assignments to application dialog fields");
      } else {
        P.compileError(ZOR_ERR_LET_SYNTAX_ERROR);
      }
      return abandon(P, target, value, extra);
    }
  }
  if (extra) {
    P.compileError(ZOR_ERR_LET_SYNTAX_ERROR);
    return abandon(P, target, value, extra);
  }

  if (form == ZOR_ASSIGN_LSET_RECORD) return compileRecordLset(P, target, value);
  return compileAssignment(P, target, value, isSet ? ZOR_STORE_SET : 0);
}

zorStatus compileRecordLset(zorParser &P, zorExpr &target, zorArgument *value) {
  zorDataType have = valueType(value->expr), want = target.datatype;
  if (zorDtKind(have) != ZOR_DT_RECORD) {
    P.compileError(ZOR_ERR_COMPILE_TYPE_MISMATCH);
    return abandon(P, target, value, nullptr);
  }
  if ((recordFieldFlags(P.instance, have, 0) & 3) || (recordFieldFlags(P.instance, want, 0) & 3)) {
    P.compileError(ZOR_ERR_LSET_WITH_STRINGS);
    return abandon(P, target, value, nullptr);
  }
  // The smaller of the two records is copied.
  if (recordSize(P, have) > recordSize(P, want)) value->expr.datatype = want;
  return compileAssignment(P, target, value, ZOR_STORE_LSET);
}


// ---- the grammar's routines -----------------------------------------------------------

namespace zorAction {

void compileAssignment(zorParser &P, zorGrammarValue &target, zorGrammarValue &value,
                       zorGrammarValue &extraArguments, int let) {
  zorArgument *v = newArgument(P, nullptr, 0, value.saved, value.expr);
  value.saved = zorSavedCode{};
  auto *extra = static_cast<zorArgList *>(extraArguments.list);
  compileAssignStatement(P, target.expr, v, extra, let ? ZOR_ASSIGN_LET : ZOR_ASSIGN_PLAIN);
}

void compileSetStatement(zorParser &P, zorGrammarValue &target, zorGrammarValue &value) {
  // The value was bound as the object itself (no default member).
  zorExpr &v = value.expr;
  zorSavedCode code{};
  cutExprCode(P, code, v);
  zorArgument *arg = newArgument(P, nullptr, 0, code, v);
  target.expr.flags |= ZOR_EXPR_OBJECT_REF;
  compileAssignStatement(P, target.expr, arg, nullptr, ZOR_ASSIGN_LET);
}

}  // namespace zorAction
