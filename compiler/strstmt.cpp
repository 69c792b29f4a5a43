// Statements that write into a string through a builtin: LSET and RSET, the
// MID statement, and the targets of INPUT # and LINE INPUT #.
#include <string.h>
#include "actions.h"
#include "assign.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "frame.h"
#include "names.h"
#include "names_deps.h"
#include "opcodes.h"
#include "parser.h"
#include "stmtgen.h"
#include "symbols.h"
#include "tokens.h"

namespace {

bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }

// The string kinds LSET, RSET and MID write into.
bool isStringTarget(zorDataType dt) {
  zorDataType k = zorDtKind(dt);
  return !isArrayType(dt) && (k == ZOR_DT_STRING || k == ZOR_DT_FIXSTRING || k == ZOR_DT_VARIANT);
}

// One of three builtin names by the target's kind.
const char *byTargetKind(zorDataType dt, const char *string, const char *fixed, const char *variant) {
  switch (zorDtKind(dt)) {
  case ZOR_DT_FIXSTRING: return fixed;
  case ZOR_DT_VARIANT: return variant;
  default: return string;
  }
}

// A target that is no storage of its own (a property or a late-bound
// member) is worked on in a temporary: its value is read into it first and
// written back after the builtin.
struct zorStringTarget {
  bool viaTemp = false;
  zorDataType type = 0;
  uint16_t slot = 0;
};

// The target's current value into a new temporary, whose address is pushed.
zorStatus readIntoTemp(zorParser &P, zorExpr &target, zorStringTarget &st) {
  zorExpr read{};
  read.flags = ZOR_EXPR_UNRESOLVED;
  read.nameChain = copyNameChain(P, target.nameChain);
  for (zorNameNode *l = read.nameChain; l; l = l->next) l->entry = nullptr, l->decl = nullptr;
  zorStatus r = resolveName(P, read, ZOR_RESOLVE_DECLARE, 0);
  if (r) return endNameChain(P, read, r == ZOR_ERR_ERROR_ALREADY_REPORTED ? r : P.compileError(r, ""));
  if (compileNameExpression(P, read)) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  readFixedString(P, read);
  st.type = zorDtKind(read.datatype) == ZOR_DT_STRING ? ZOR_DT_STRING : ZOR_DT_VARIANT;
  uint32_t errors = P.errorCount;
  coerceExpr(P, read, st.type, false);
  emitExprValue(P, read);
  if (P.errorCount != errors) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  zorFrameState *f = frameStateOf(P);
  st.slot = (uint16_t)(f ? f->allocTemp(st.type) : 0);
  emitPushVarAddr(P, ZOR_STORAGE_LOCAL, st.type, st.slot, false);
  emitStore(P, st.type);
  emitPushVarAddr(P, ZOR_STORAGE_LOCAL, st.type, st.slot, false);
  st.viaTemp = true;
  return 0;
}

// Pushes the address of a resolved target (and, for a fixed-length String,
// its length when asked). A target worked on in a temporary keeps its chain
// for finishTarget; otherwise the chain is freed. 0 or -2433.
zorStatus pushTargetAddress(zorParser &P, zorExpr &target, zorDataType *typeOut, zorStringTarget &st,
                            bool withLength = true) {
  zorPathElement *path = allocMemberPath(P, nameChainLength(target.nameChain));
  zorDataType dt = 0;
  int last = buildMemberPath(P, target.nameChain, path, &dt, nullptr);
  last = foldFieldOffsets(P, path, last);
  zorPathElement &pe = path[last];
  pe.flags |= ZOR_PE_ADDRESS;
  if (pe.flags & ZOR_PE_ADT_MEMBER) {
    P.compileError(ZOR_ERR_PENDING_ROUTINE, "string statements on members of application data types");
    return endMemberPath(P, target, path, ZOR_ERR_ERROR_ALREADY_REPORTED);
  }
  if ((pe.link->linkFlags & ZOR_LINK_LATE) || (pe.flags & ZOR_PE_OBJECT_MEMBER) || pe.link->decl) {
    freeMemberPath(P, path);
    zorStatus r = readIntoTemp(P, target, st);
    if (r) return endNameChain(P, target, ZOR_ERR_ERROR_ALREADY_REPORTED);
    *typeOut = st.type;
    return 0;
  }
  int stop = 0;
  zorStatus r = emitMemberPathValue(P, target, path, last, true, &stop);
  if (r) return failMemberPath(P, target, path, r);
  if (withLength && zorDtKind(dt) == ZOR_DT_FIXSTRING) emitIntConst(P, (int16_t)zorDtHigh(dt));
  *typeOut = dt;
  return endMemberPath(P, target, path, 0);
}

// Writes a temporary back into its target (nothing for plain storage).
void finishTarget(zorParser &P, zorExpr &target, const zorStringTarget &st) {
  if (!st.viaTemp) return;
  zorExpr value{};
  value.datatype = st.type;
  value.codePos = emitPushVar(P, ZOR_STORAGE_LOCAL, st.type, st.slot, false);
  value.flags = ZOR_EXPR_CODE;
  zorSavedCode code{};
  cutExprCode(P, code, value);
  compileAssignment(P, target, newArgument(P, nullptr, 0, code, value), 0);
}

// A value made real as a String (a pending name is emitted first).
void emitStringValue(zorParser &P, zorExpr &v, zorSavedCode &code) {
  pasteExprCode(P, code, v);
  if (v.flags & ZOR_EXPR_UNRESOLVED) {
    if (compileNameExpression(P, v)) return;
    readFixedString(P, v);
  }
  coerceExpr(P, v, ZOR_DT_STRING, false);
  emitExprValue(P, v);
}

void callBuiltin(zorParser &P, const char *name) {
  int index = builtinIndexOf(name, true);
  if (index < 0) {
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  emitBuiltinCall(P, index);
}

// Drops what a refused statement still owns.
void dropValue(zorParser &P, zorExpr &v, zorSavedCode &code) {
  if (code.block) ZorFreeMem(code.block);
  code = zorSavedCode{};
  if (v.flags & ZOR_EXPR_UNRESOLVED) endNameChain(P, v, 0);
  else if (v.flags & ZOR_EXPR_CONSTANT) releaseConst(v);
}

}  // namespace

namespace zorAction {

void compileLsetRset(zorParser &P, zorGrammarValue &target, zorGrammarValue &value, int word) {
  zorExpr &t = target.expr, &v = value.expr;
  zorSavedCode code{};
  cutExprCode(P, code, v);
  if (resolveAssignTarget(P, t, exprDataType(v))) {
    endNameChain(P, t, 0);
    dropValue(P, v, code);
    return;
  }
  zorDataType dt = t.datatype;
  if (word == ZOR_TOK_LSET && (dt & ZOR_DT_RECORD) && !isObjectKind(dt) && !isArrayType(dt)) {
    compileRecordLset(P, t, newArgument(P, nullptr, 0, code, v));
    return;
  }
  if (!isStringTarget(dt)) {
    P.compileError(ZOR_ERR_COMPILE_TYPE_MISMATCH);
    endNameChain(P, t, 0);
    dropValue(P, v, code);
    return;
  }
  zorStringTarget st;
  if (pushTargetAddress(P, t, &dt, st)) {
    dropValue(P, v, code);
    return;
  }
  emitStringValue(P, v, code);
  bool left = word == ZOR_TOK_LSET;
  callBuiltin(P, left ? byTargetKind(dt, "LSET", "LSET_F", "LSET_V") : byTargetKind(dt, "RSET", "RSET_F", "RSET_V"));
  finishTarget(P, t, st);
}

void compileMidStatement(zorParser &P, zorGrammarValue &target, zorGrammarValue &start, zorGrammarValue &length,
                         zorGrammarValue &value) {
  zorExpr &t = target.expr, &v = value.expr;
  zorSavedCode code{};
  cutExprCode(P, code, v);
  bool withLength = length.number != 0;
  auto dropAll = [&] {
    dropValue(P, v, code);
    dropValue(P, start.expr, start.saved);
    if (withLength) dropValue(P, length.expr, length.saved);
  };
  if (resolveAssignTarget(P, t, ZOR_DT_STRING)) {
    endNameChain(P, t, 0);
    dropAll();
    return;
  }
  zorDataType dt = t.datatype;
  if (!isStringTarget(dt)) {
    P.compileError(ZOR_ERR_COMPILE_TYPE_MISMATCH);
    endNameChain(P, t, 0);
    dropAll();
    return;
  }
  zorStringTarget st;
  if (pushTargetAddress(P, t, &dt, st)) {
    dropAll();
    return;
  }
  emitSavedValue(P, start);
  if (withLength) emitSavedValue(P, length);
  emitStringValue(P, v, code);
  callBuiltin(P, withLength ? byTargetKind(dt, "_MIDASSIGN", "_MIDASSIGN_F", "_MIDASSIGNV")
                            : byTargetKind(dt, "_MIDASSIGN2", "_MIDASSIGN2_F", "_MIDASSIGN2V"));
  finishTarget(P, t, st);
}

void compileInputTarget(zorParser &P, zorGrammarValue &target) {
  zorExpr &t = target.expr;
  if (resolveAssignTarget(P, t, ZOR_DT_VARIANT)) {
    endNameChain(P, t, 0);
    return;
  }
  zorNameNode *head = t.nameChain;
  zorSymbol *first = head ? head->entry : nullptr;
  bool variable = first && (first->kind == ZOR_SYM_VAR || first->kind == ZOR_SYM_PARAM ||
                            first->kind == ZOR_SYM_FUNC_RESULT);
  zorDataType dt = t.datatype;
  bool lineInput = currentInputMode() != 0;
  if (!variable || (isArrayType(dt) && !(t.flags & ZOR_EXPR_LATE_BOUND))) {
    // A whole array (no subscripts) cannot take an input item.
    P.compileError(ZOR_ERR_INPUT_SYNTAX_ERROR);
    endNameChain(P, t, 0);
    return;
  }
  // Targets that are not plain storage are read into a temporary and then
  // assigned: a late-bound member (a Variant), a property (its put's value
  // type), a fixed-length String (a String).
  zorDataType through = 0;
  if (t.flags & ZOR_EXPR_LATE_BOUND) {
    through = ZOR_DT_VARIANT;
  } else if (zorDtKind(dt) == ZOR_DT_FIXSTRING) {
    through = ZOR_DT_STRING;
  } else {
    zorPathElement *path = allocMemberPath(P, nameChainLength(head));
    zorDataType putType = 0, pathType = 0;
    int last = buildMemberPath(P, head, path, &pathType, &putType);
    if (path[last].flags & ZOR_PE_OBJECT_MEMBER) through = putType ? putType : pathType;
    freeMemberPath(P, path);
  }
  if (through) {
    zorFrameState *f = frameStateOf(P);
    uint16_t slot = (uint16_t)(f ? f->allocTemp(through) : 0);
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, through, slot, false);
    compileInputItem(P, through, lineInput);
    zorExpr read{};
    read.datatype = through;
    read.codePos = emitPushVar(P, ZOR_STORAGE_LOCAL, through, slot, false);
    read.flags = ZOR_EXPR_CODE;
    zorSavedCode code{};
    cutExprCode(P, code, read);
    compileAssignment(P, t, newArgument(P, nullptr, 0, code, read), 0);
    return;
  }
  zorDataType pushed = 0;
  zorStringTarget st;
  if (pushTargetAddress(P, t, &pushed, st)) return;
  compileInputItem(P, pushed, lineInput);
  finishTarget(P, t, st);
}

}  // namespace zorAction
