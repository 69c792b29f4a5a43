// The builtins the compiler treats by name or number: LEN folds to a
// constant where the answer is known at compile time; LBOUND and UBOUND take
// an array reference; ABS picks its Variant form; the reserved-word forms
// (INSTR, STRCOMP, INPUT, MID, DATE, ...) and the internal calls of statement
// code are calls by name or by builtin number.
#include <string.h>
#include "actions.h"
#include "bstr.h"
#include "builtins_table.h"
#include "calls.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "frame.h"
#include "heap.h"
#include "names.h"
#include "opcodes.h"
#include "varaccess.h"
#include "parser.h"
#include "stmtgen.h"
#include "storage.h"
#include "scope.h"
#include "symbols.h"
#include "tokens.h"

namespace {

// A bound name naming a variable, parameter or function result, or a record
// field of one (array elements included): its entry, else null.
zorSymbol *plainVariable(const zorExpr &e) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return nullptr;
  const zorNameNode *link = e.nameChain;
  zorSymbol *s = link->entry;
  if (!s || !(s->kind == ZOR_SYM_VAR || s->kind == ZOR_SYM_PARAM || s->kind == ZOR_SYM_FUNC_RESULT)) return nullptr;
  for (; link; link = link->next) {
    // A link with a declaration is a call and a late-bound link has no known storage, so neither
    // can stand for a plain variable.
    if (link->decl || (link->linkFlags & ZOR_LINK_LATE)) return nullptr;
    if (link != e.nameChain && (!link->entry || link->entry->kind != ZOR_SYM_FIELD)) return nullptr;
    // A list node with no argument and no successor is an empty pair of parentheses and does not
    // count as a subscript.
    bool subscripted = link->args && (link->args->arg || link->args->next);
    if (subscripted && !(link->entry && (zorDtIsArray(link->entry->datatype) || (link->entry->datatype & ZOR_DT_DYNARRAY))))
      return nullptr;
  }
  return s;
}

// Drops what the value left: its chain, its constant or its emitted code.
void dropValue(zorParser &P, zorExpr &e) {
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    endNameChain(P, e, 0);
  } else if (e.flags & ZOR_EXPR_CONSTANT) {
    releaseConst(e);
  } else if (e.flags & ZOR_EXPR_CODE) {
    // Cutting takes the code out of the stream, and the saved block then belongs to this function,
    // which has to free it.
    zorSavedCode saved;
    cutExprCode(P, saved, e);
    if (saved.block) ZorFreeMem(saved.block);
  }
}

void yieldLong(zorGrammarValue &r, int32_t value) {
  // Clearing the whole expression keeps an old chain, flag or code position from surviving beside
  // the new constant.
  memset(&r.expr, 0, sizeof r.expr);
  setConstLong(r.expr, value);
}

} // namespace

namespace zorAction {

void compileLen(zorParser &P, zorGrammarValue &r, zorGrammarValue &value) {
  zorExpr &e = value.expr;
  if ((e.flags & ZOR_EXPR_CONSTANT) && e.constValue.vt == ZOR_VAR_STRING) {
    // The length is taken before the constant that holds the string is released.
    int32_t n = (int32_t)bstrLength(e.constValue.strVal);
    releaseConst(e);
    yieldLong(r, n);
    return;
  }
  zorDataType kind = zorDtKind(e.datatype);
  if ((kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT) && !zorDtIsArray(e.datatype) &&
      !(e.datatype & ZOR_DT_DYNARRAY)) {
    // The length at run time: the value, then the builtin of its type.
    // The result slot lies below the argument: the value's code moves after it.
    zorSavedCode code{};
    cutExprCode(P, code, e);
    // Taken after the cut and before the slot is pushed, so the result's code position covers the
    // slot, the argument and the call as one piece that can be moved later.
    uint32_t start = codeOffset(P);
    int index = builtinIndexOf(kind == ZOR_DT_STRING ? "LEN" : "_LENVAR", false);
    const zorBuiltin *b = zorBuiltinAt((uint32_t)index);
    reserveResult(P, b ? b->resultType : ZOR_DT_LONG);
    pasteExprCode(P, code, e);
    // An unresolved name has no code to paste, so its value is compiled here, above the result
    // slot.
    if (e.flags & ZOR_EXPR_UNRESOLVED) makeValue(P, value);
    else emitExprValue(P, e);
    if (kind == ZOR_DT_VARIANT) {
      // _LENVAR takes the Variant by reference.
      zorFrameState *f = frameStateOf(P);
      emitOpcode(P, ZOR_OP_GENREF_V_W);
      emitWord(P, (uint16_t)(f ? f->allocTemp(ZOR_DT_VARIANT) : 0));
    }
    zorDataType result = emitBuiltinCall(P, index);
    // A Variant result is left as an address and has to be dereferenced before it can serve as a
    // value.
    if (zorDtKind(result) == ZOR_DT_VARIANT) {
      zorExpr scratch{};
      emitTypedDeref(P, scratch, ZOR_DT_VARIANT, false);
    }
    memset(&r.expr, 0, sizeof r.expr);
    r.expr.datatype = result;
    r.expr.flags = ZOR_EXPR_CODE;
    r.expr.codePos = start;
    return;
  }
  // For the remaining kinds the answer comes from the type alone, so the variable is not evaluated
  // and its chain is ended without emitting code.
  zorSymbol *var = plainVariable(e);
  if (var && !zorDtIsArray(e.datatype) && !(e.datatype & ZOR_DT_DYNARRAY)) {
    // The size of the value itself (without the flag the size is that of a reference).
    int32_t size = typeStorageSize(P.instance, e.datatype | ZOR_DT_BYVALUE, false);
    endNameChain(P, e, 0);
    yieldLong(r, size);
    return;
  }
  // Whole arrays, numeric constants and computed values of other types end here. The report is
  // followed by a constant 0 so that the enclosing expression still has an operand.
  P.raiseErrorfOnce(ZOR_ERR_LEN_NEEDS_VARIABLE);
  dropValue(P, e);
  yieldLong(r, 0);
}

} // namespace zorAction


// ---- calls by name and by number ---------------------------------------------------------

namespace {

// An expression becomes the failed call's Integer 0 so that compiling goes on.
void failedValue(zorExpr &e) {
  memset(&e, 0, sizeof e);
  setConstInt(e, 0);
}

// Compiles a name whose links are already resolved and hands it over as emitted code. The offset
// is taken first because the result must span everything the call emits, including its result
// slot. On failure the result becomes Integer 0 and the status is passed on.
zorStatus compileBoundLink(zorParser &P, zorExpr &result, zorExpr &e) {
  uint32_t start = codeOffset(P);
  zorStatus r = compileNameExpression(P, e);
  if (r) {
    failedValue(result);
    return r;
  }
  result = e;
  result.codePos = start;
  // The flags are switched from name to code and the copied chain pointer is cleared, so that a
  // user of the result does not compile the same name twice.
  result.flags = (uint16_t)((result.flags & ~(ZOR_EXPR_UNRESOLVED | ZOR_EXPR_CONSTANT)) | ZOR_EXPR_CODE);
  result.nameChain = nullptr;
  return 0;
}

// Gives the name under which the builtin of a reserved word is looked up. A word not listed gives
// null, which compileBuiltinByWord reports as an internal error.
const char *wordName(int word) {
  switch (word) {
  case ZOR_TOK_SEEK: return "SEEK";
  case ZOR_TOK_MID: return "MID";
  case ZOR_TOK_TIME: return "TIME";
  case ZOR_TOK_DATE: return "DATE";
  case ZOR_TOK_ERR: return "ERR";
  case ZOR_TOK_ERROR: return "ERROR";
  case ZOR_TOK_STRING: return "STRING";
  default: return nullptr;
  }
}

// The argument list of a builtinArgumentParens value: null without
// parentheses, the empty list for "()".
zorArgList *parenArguments(zorParser &P, const zorGrammarValue &arguments) {
  if (!arguments.number) return nullptr;
  auto *list = static_cast<zorArgList *>(arguments.list);
  return list ? list : emptyArgumentList(P);
}

}  // namespace

zorStatus compileCallByName(zorParser &P, zorExpr &result, const char *name, zorArgList *args,
                            zorDataType requestedType) {
  zorExpr e{};
  e.flags = ZOR_EXPR_UNRESOLVED;
  e.nameChain = newNameNode(P, name, 0);
  e.nameChain->args = args;
  e.nameChain->requestedType = requestedType;
  zorStatus r = resolveName(P, e, requestedType == ZOR_REQ_NO_RESULT ? ZOR_RESOLVE_CALL : 0, 0);
  if (r == ZOR_ERR_VARIABLE_UNDEFINED) {
    // The list is detached first because compileUnknownFunction takes it over and frees it; the
    // chain being ended must no longer own it.
    e.nameChain->args = nullptr;
    endNameChain(P, e, 0);
    return compileUnknownFunction(P, result, name, args);
  }
  if (r) {
    endNameChain(P, e, r);
    failedValue(result);
    return r;
  }
  return compileBoundLink(P, result, e);
}

zorStatus compileBuiltinByNumber(zorParser &P, zorExpr &result, int index, zorExpr *const *args,
                                 int count, bool statement) {
  const zorBuiltin *b = index >= 0 ? zorBuiltinAt((uint32_t)index) : nullptr;
  zorSymbol *s = b && b->name ? findPermanentName(b->name, P.instance) : nullptr;
  auto *proc = s && s->kind == ZOR_SYM_PROC ? dynamic_cast<zorProcSymbol *>(s) : nullptr;
  zorProcDescriptor *decl = nullptr;
  // The declaration is picked by its call number, not by argument types, so a name with several
  // declarations still leads to exactly the builtin asked for.
  for (zorProcDescriptor *d = proc ? proc->decls : nullptr; d; d = d->next)
    if (d->convention == ZOR_CONV_BUILTIN && d->callNumber == index) decl = d;
  // One failure covers an index without a table entry, a name that is not a procedure, a missing
  // declaration and a bad count. It comes before the loop, so the caller's arguments have not been
  // cut yet.
  if (!decl || count < 0 || count > 8) {
    failedValue(result);
    return P.compileError(ZOR_ERR_INTERNAL);
  }
  zorArgList *list = nullptr;
  for (int i = 0; i < count; ++i) {
    zorExpr &a = *args[i];
    // Constants go typed by their VARIANT type.
    if (a.flags & ZOR_EXPR_CONSTANT) a.datatype = exprDataType(a);
    zorSavedCode code{};
    // The argument's code is lifted out because the call pushes its result slot first and pastes
    // the arguments above it. Each argument goes to the front of the list, so a, b, c becomes c,
    // b, a, the order prepareCall expects to reverse.
    cutExprCode(P, code, a);
    list = prependArgument(P, list, newArgument(P, nullptr, 0, code, a));
  }
  zorExpr e{};
  e.flags = ZOR_EXPR_UNRESOLVED;
  e.nameChain = newNameNode(P, b->name, 0);
  e.nameChain->args = list;
  // Entry and declaration are filled in directly, which is why compileBoundLink can follow without
  // resolveName.
  e.nameChain->entry = proc;
  e.nameChain->decl = decl;
  // prepareCall refuses a void declaration where a value is wanted, so the link is marked as a
  // call without a result.
  if (b->resultType == ZOR_DT_VOID) e.nameChain->requestedType = ZOR_REQ_NO_RESULT;
  e.datatype = b->resultType;
  zorStatus r = compileBoundLink(P, result, e);
  if (!r && statement && b->resultType != ZOR_DT_VOID) {
    emitPop(P, result.datatype);
    result.datatype = ZOR_DT_VOID;
  }
  return r;
}

zorStatus compileUnknownFunction(zorParser &P, zorExpr &result, const char *name, zorArgList *args) {
  static const char kImplicit[] = "implicit call to";
  // Answers 10 and 20 both accept the name as a script to run, 20 with an additional message; any
  // other answer makes it an unknown function.
  int16_t answer = P.askUnknownFunction(name);
  // Set before the first return, so each failure below leaves the caller an Integer 0 to go on
  // with.
  failedValue(result);
  if (answer != 10 && answer != 20) {
    if (args) freeArgumentList(P, args);
    return P.compileError(ZOR_ERR_UNKNOWN_FUNCTION, name);
  }
  // An implicit run of the script's MAIN, with one String as its command.
  if (answer == 20) P.compileError(ZOR_WARN_IMPLICIT_MAIN, name);
  uint16_t count = argumentCount(args);
  if (count > 1) {
    freeArgumentList(P, args);
    return P.compileError(ZOR_ERR_TOO_MANY_ARGS, kImplicit, name);
  }
  uint32_t start = codeOffset(P);
  if (count == 1) {
    zorArgument *a = args->arg;
    zorExpr &e = a->expr;
    zorStatus r = 0;
    if (e.flags & ZOR_EXPR_UNRESOLVED) {
      // A name that stands for a constant is folded and emits nothing yet; otherwise its value is
      // compiled at the cursor.
      if (!foldConstantName(P, e)) r = compileNameExpression(P, e);
    } else if (!(e.flags & ZOR_EXPR_CONSTANT)) {
      pasteExprCode(P, a->code, e);
    }
    if (r) {
      freeArgumentList(P, args);
      return r;
    }
    zorDataType k = zorDtKind(exprDataType(e));
    // Only strings can be the command. A fixed-length String is converted, while a number or
    // Variant is refused, and the code emitted since the start is dropped so that no value is left
    // on the stack.
    if (k == ZOR_DT_FIXSTRING) fixedToString(P, e);
    else if (k != ZOR_DT_STRING) {
      dropCodeFrom(P, (uint16_t)start);
      freeArgumentList(P, args);
      return P.compileError(ZOR_ERR_PARAM_TYPE_MISMATCH, 1, kImplicit, name);
    }
    emitExprValue(P, e);
  } else {
    // The run instruction finds a String on the stack in either case, so a call without an
    // argument pushes a constant one.
    emitStringConst(P, "", 0);
  }
  if (args) freeArgumentList(P, args);
  uint16_t script = addScriptName(P, name);
  emitOpcode(P, ZOR_OP_RUN_IMPLICIT);
  emitWord(P, script);
  emitOpcode(P, ZOR_OP_RESTORE_CMD);
  // The run yields no value, so the Integer 0 prepared for failures is replaced by void code that
  // starts at the command string.
  memset(&result, 0, sizeof result);
  result.datatype = ZOR_DT_VOID;
  result.flags = ZOR_EXPR_CODE;
  result.codePos = start;
  return 0;
}

namespace zorAction {

// Adds one parsed argument to the front of a builtin's list, which therefore holds the arguments
// in reverse source order. A null `previous` starts a new list.
void keepBuiltinArgument(zorParser &P, zorGrammarValue &r, zorGrammarValue &value, const zorGrammarValue *previous) {
  zorExpr e = value.expr;
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    // A name that fails to compile is replaced and still added, so the argument count stays as
    // written.
    if (materializeNameExpr(P, e)) substituteErrorValue(P, e);
  }
  zorSavedCode code{};
  cutExprCode(P, code, e);
  zorArgList *list = previous ? static_cast<zorArgList *>(previous->list) : nullptr;
  r.list = prependArgument(P, list, newArgument(P, nullptr, 0, code, e));
}

// A missing list is passed as empty parentheses, unlike in compileBuiltinByWord, where a word
// without parentheses passes null.
void compileBuiltinCall(zorParser &P, zorGrammarValue &r, const char *name, const zorGrammarValue &arguments) {
  zorArgList *list = static_cast<zorArgList *>(arguments.list);
  compileCallByName(P, r.expr, name, list ? list : emptyArgumentList(P), 0);
}

void compileBuiltinByWord(zorParser &P, zorGrammarValue &r, int word, int dollar, const zorGrammarValue &arguments) {
  const char *name = wordName(word);
  if (!name) {
    failedValue(r.expr);
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  // The dollar form requests a String; prepareCall rejects such a suffix on a builtin that returns
  // another type.
  compileCallByName(P, r.expr, name, parenArguments(P, arguments), dollar ? ZOR_DT_STRING : 0);
}

void compileAbs(zorParser &P, zorGrammarValue &r, const zorGrammarValue &arguments) {
  zorArgList *list = parenArguments(P, arguments);
  // The Variant form is considered only for exactly one argument. Any other count goes to ABS and
  // is judged by the ordinary call path.
  const zorExpr *x = list && list->arg && !list->next ? &list->arg->expr : nullptr;
  // Both the type derived from the value and the recorded type are tested, and a constant Null
  // counts as a Variant too.
  bool variant = x && (zorDtKind(exprDataType(*x)) == ZOR_DT_VARIANT || zorDtKind(x->datatype) == ZOR_DT_VARIANT ||
                       ((x->flags & ZOR_EXPR_CONSTANT) && x->constValue.vt == ZOR_VT_NULL));
  compileCallByName(P, r.expr, variant ? "_ABSVAR" : "ABS", list, 0);
}

void compileArrayBound(zorParser &P, zorGrammarValue &r, int word, zorGrammarValue &array,
                       const zorGrammarValue &dimension) {
  // The dimension was compiled first; it goes after the result slot.
  zorGrammarValue dim = dimension;
  zorSavedCode dimCode{};
  if (dimension.number) cutExprCode(P, dimCode, dim.expr);
  zorExpr &a = array.expr;
  if (!(a.flags & ZOR_EXPR_UNRESOLVED) || !a.nameChain) {
    // No variable name: what was compiled for it is dropped.
    if (a.flags & ZOR_EXPR_CODE) {
      zorSavedCode drop{};
      cutExprCode(P, drop, a);
      if (drop.block) ZorFreeMem(drop.block);
    } else if (a.flags & ZOR_EXPR_CONSTANT) {
      releaseConst(a);
    }
    if (dimCode.block) ZorFreeMem(dimCode.block);
    P.raiseErrorfOnce(ZOR_ERR_STMT_SYNTAX);
    // Integer 1 stands in for the bound after an error, so that the surrounding expression can
    // still be compiled.
    memset(&r.expr, 0, sizeof r.expr);
    setConstInt(r.expr, 1);
    return;
  }
  uint32_t start = codeOffset(P);
  // The builtin expects this stack order: a zero for the result, the dimension, the array
  // reference, then the context. The dimension is 1 when none was written.
  emitOpcode(P, ZOR_OP_PUSHI_0);
  if (dimension.number) {
    pasteExprCode(P, dimCode, dim.expr);
    emitExprValue(P, dim.expr);
  } else {
    emitIntConst(P, 1);
  }
  zorDataType dt = a.datatype;
  char name[ZOR_NAME_BUF];
  // The name is copied because the chain that holds it is ended before the message is issued.
  strcpy(name, a.nameChain->name);
  bool isArray = zorDtIsArray(dt) || (dt & ZOR_DT_DYNARRAY);
  if (!isArray) {
    endNameChain(P, a, 0);
    P.compileError(ZOR_ERR_NOT_ARRAY, name);
  } else if (!compileVariableReference(P, a)) {
    isArray = false;
  }
  if (!isArray) {
    // Both failures meet here: the code from the result slot onwards, with the pasted dimension,
    // is removed, so the constant 1 is not left above stray operands.
    dropCodeFrom(P, (uint16_t)start);
    memset(&r.expr, 0, sizeof r.expr);
    setConstInt(r.expr, 1);
    return;
  }
  emitOpcode(P, ZOR_OP_PUSH_CONTEXT);
  zorDataType result = emitBuiltin(P, builtinIndexOf(word == ZOR_TOK_LBOUND ? "LBOUND" : "UBOUND", false));
  memset(&r.expr, 0, sizeof r.expr);
  r.expr.datatype = result;
  r.expr.flags = ZOR_EXPR_CODE;
  r.expr.codePos = start;
}

}  // namespace zorAction
