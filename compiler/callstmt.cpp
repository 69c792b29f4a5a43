// CALL statements and bare calls: the designator with the arguments written
// after it, the parenthesised first argument passed by value, the unknown
// names, and the result a function called as a statement leaves.
#include <string.h>
#include "actions.h"
#include "assign.h"
#include "calls.h"
#include "codebuf.h"
#include "datatype.h"
#include "emit.h"
#include "errors.h"
#include "latebind.h"
#include "names.h"
#include "names_deps.h"
#include "opcodes.h"
#include "parser.h"
#include "procdecl.h"
#include "procdesc.h"
#include "decl.h"
#include "stmtgen.h"
#include "symbols.h"

namespace {

bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }

zorNameNode *lastLink(zorNameNode *chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

bool isEmptyParens(const zorArgList *args) { return args && !args->arg && !args->next; }

bool isHiddenDialogVariable(const zorNameNode *head) {
  if (!head || !head->entry || head->entry->kind != ZOR_SYM_VAR) return false;
  auto *v = static_cast<const zorVarSymbol *>(head->entry);
  return (v->flags & 0x0100) && zorDtKind(v->datatype) == ZOR_DT_APP_DIALOG;
}

// What a call compiled as a statement leaves on the stack: the call-outs of
// DLL, host and class procedures drop their result themselves (the "_FS"
// forms); a script function, another script's function and a builtin leave
// it (or, when its address was taken, the address): both are one slot.
void popStatementResult(zorParser &P, const zorProcDescriptor *decl) {
  if (!decl || zorDtKind(decl->resultType) == ZOR_DT_VOID || zorDtKind(decl->resultType) == 0) return;
  bool invoke = decl->invokeKind == ZOR_INVOKE_PROPPUT || decl->invokeKind == ZOR_INVOKE_PROPPUTREF;
  if (invoke) return;
  switch (procCallClass(decl)) {
  case ZOR_CALL_SCRIPT:
  case ZOR_CALL_BUILTIN:
  case ZOR_CALL_EXTERNAL:
  case ZOR_CALL_EXT_METHOD:
    emitOpcode(P, ZOR_OP_POP4);
    return;
  default:
    return;
  }
}

// A parenthesised argument made a value: its code is the value's, so the
// call receives it by value.
zorStatus argumentAsValue(zorParser &P, zorArgument *a) {
  zorExpr &e = a->expr;
  if (!(e.flags & ZOR_EXPR_UNRESOLVED)) return 0;
  zorDataType dt = e.datatype;
  zorStatus refused = 0;
  if (zorDtKind(dt) == ZOR_DT_APP_DATA)
    refused = -2376;  // an application data type has no value of its own
  else if (isArrayType(dt))
    refused = ZOR_ERR_INVALID_USE_ARRAY_VARIABLE;
  else if (zorDtKind(dt) == ZOR_DT_RECORD)
    refused = ZOR_ERR_TYPE_VAR_IN_EXPR;
  if (refused) {
    P.compileError(refused);
    endNameChain(P, e, 0);
    memset(&e, 0, sizeof e);
    setConstInt(e, 0);
    return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  if (a->code.block) {
    // A name carries no code of its own; anything saved is dropped.
    ZorFreeMem(a->code.block);
    a->code = zorSavedCode{};
  }
  if (compileNameExpression(P, e)) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  e.flags |= ZOR_EXPR_CODE;
  cutExprCode(P, a->code, e);
  return 0;
}

}  // namespace

zorStatus attachCallArgs(zorParser &P, zorExpr &designator, zorArgList *further) {
  zorNameNode *head = designator.nameChain;
  zorArgList *inside = head ? head->args : nullptr;
  if (!inside || argumentCount(inside) != 1) {
    freeArgumentList(P, further);
    return P.compileError(ZOR_ERR_SYNTAX);
  }
  if (argumentAsValue(P, inside->arg)) {
    freeArgumentList(P, further);
    return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  if (!further) return 0;
  // The comma right after the parenthesis made a missing first argument:
  // it is dropped (lists run from the last argument to the first).
  zorArgList **end = &further;
  while ((*end)->next) end = &(*end)->next;
  zorArgList *firstWritten = *end;
  if (firstWritten->arg && firstWritten->arg->expr.datatype == ZOR_DT_MISSING) {
    *end = nullptr;
    firstWritten->next = nullptr;
    freeArgumentList(P, firstWritten);
  }
  if (!further) {
    return 0;
  }
  end = &further;
  while (*end) end = &(*end)->next;
  *end = inside;
  head->args = further;
  return 0;
}

zorStatus compileCallStatement(zorParser &P, zorExpr &designator) {
  zorNameNode *chain = designator.nameChain;
  zorPathElement *path = allocMemberPath(P, nameChainLength(chain));
  zorDataType dt = 0;
  int last = buildMemberPath(P, chain, path, &dt, nullptr);
  last = foldFieldOffsets(P, path, last);
  zorPathElement &pe = path[last];
  zorNameNode *link = pe.link;
  bool late = (link->linkFlags & ZOR_LINK_LATE) != 0;
  bool procedure = link->decl || (link->entry && link->entry->kind == ZOR_SYM_PROC);
  if (!late && !procedure) return failMemberPath(P, designator, path, ZOR_ERR_ILLEGAL_CALL);
  // No result is asked for.
  link->requestedType = ZOR_REQ_NO_RESULT;
  int stop = 0;
  zorStatus r;
  if (late) {
    r = last > 0 ? emitMemberPathValue(P, designator, path, last - 1, false, &stop)
                 : P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
    if (!r) r = emitLateBoundAccess(P, designator, path, last, ZOR_LATE_CALL);
  } else {
    r = emitMemberPathValue(P, designator, path, last, false, &stop);
    if (!r) popStatementResult(P, link->decl);
  }
  if (r) return failMemberPath(P, designator, path, r);
  return endMemberPath(P, designator, path, 0);
}

zorStatus dispatchCallStatement(zorParser &P, zorExpr &designator, zorArgList *arguments) {
  zorNameNode *head = designator.nameChain;
  if (!head) {
    freeArgumentList(P, arguments);
    return P.compileError(ZOR_ERR_CALL_SYNTAX_ERROR);
  }
  zorNameNode *last = lastLink(head);
  if (arguments) {
    if (last->args && !isEmptyParens(last->args)) {
      zorStatus r = head->next ? (freeArgumentList(P, arguments), P.compileError(ZOR_ERR_SYNTAX))
                               : attachCallArgs(P, designator, arguments);
      if (r) return endNameChain(P, designator, ZOR_ERR_ERROR_ALREADY_REPORTED);
    } else {
      freeArgumentList(P, last->args);
      last->args = arguments;
    }
  }
  if (isEmptyParens(last->args)) {
    freeArgumentList(P, last->args);
    last->args = nullptr;
  }

  zorStatus r = resolveName(P, designator, ZOR_RESOLVE_CALL, 0);
  if (r == ZOR_ERR_VARIABLE_UNDEFINED) {
    head = designator.nameChain;
    if (head->next) {
      P.compileError(ZOR_ERR_CALL_SYNTAX_ERROR);
      return endNameChain(P, designator, ZOR_ERR_ERROR_ALREADY_REPORTED);
    }
    char name[ZOR_NAME_BUF];
    memcpy(name, head->name, sizeof name);
    zorArgList *args = head->args;
    head->args = nullptr;
    endNameChain(P, designator, 0);
    zorExpr result{};
    return compileUnknownFunction(P, result, name, args);
  }
  if (r) return endNameChain(P, designator, ZOR_ERR_ERROR_ALREADY_REPORTED);
  if (isHiddenDialogVariable(designator.nameChain)) {
    zorNameNode *h = designator.nameChain;
    if (h->next || !h->args) {
      P.compileError(ZOR_ERR_INVALID_SYSTEM_DIALOG_CALL);
    } else {
      // The field stores and "_SetValues" come with the record calls of
      // application dialogs, which are not built yet.
      grammarPending(P, "application dialog statements");
    }
    return endNameChain(P, designator, ZOR_ERR_ERROR_ALREADY_REPORTED);
  }
  return compileCallStatement(P, designator);
}

namespace zorAction {

void compileCallStatement(zorParser &P, zorGrammarValue &designator, zorGrammarValue *arguments) {
  zorArgList *args = nullptr;
  bool bare = arguments != nullptr;
  if (arguments && arguments->number) args = static_cast<zorArgList *>(arguments->list);
  zorExpr &e = designator.expr;
  if (bare && !args) {
    // A procedure name with one parenthesised expression and nothing after it.
    zorNameNode *head = e.nameChain;
    if (head && !head->next && head->args && !isEmptyParens(head->args) &&
        attachCallArgs(P, e, nullptr)) {
      endNameChain(P, e, 0);
      return;
    }
  }
  ::dispatchCallStatement(P, e, args);
}

}  // namespace zorAction
