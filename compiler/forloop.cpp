// FOR/NEXT. The code of one loop, in the order it is emitted:
//   PUSHA_LOC_W pointer-slot, CLEARA, address of the control variable,
//   start, limit, step, FOR_ENTER_x step-slot limit-slot selector exit
//   body ...
//   FOR_NEXT_x pointer-slot step-slot limit-slot selector back-to-body
// FOR_ENTER's exit displacement and EXIT FOR both land just after FOR_NEXT.
#include "forloop.h"
#include <windows.h>
#include <string.h>
#include "actions.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "declhooks.h"
#include "emit.h"
#include "errors.h"
#include "jumps.h"
#include "names_deps.h"
#include "opcodes.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "varaccess.h"

namespace {

struct LoopType {
  zorDataType type;
  uint16_t enter, next;
};
// The six loop types: one table drives both opcode choices.
const LoopType kLoopTypes[] = {
    {ZOR_DT_INTEGER, ZOR_OP_FOR_ENTER_I, ZOR_OP_FOR_NEXT_I},
    {ZOR_DT_LONG, ZOR_OP_FOR_ENTER_L, ZOR_OP_FOR_NEXT_L},
    {ZOR_DT_SINGLE, ZOR_OP_FOR_ENTER_F, ZOR_OP_FOR_NEXT_F},
    {ZOR_DT_DOUBLE, ZOR_OP_FOR_ENTER_D, ZOR_OP_FOR_NEXT_D},
    {ZOR_DT_CURRENCY, ZOR_OP_FOR_ENTER_C, ZOR_OP_FOR_NEXT_C},
    {ZOR_DT_VARIANT, ZOR_OP_FOR_ENTER_V, ZOR_OP_FOR_NEXT_V},
};

const LoopType *loopTypeOf(zorDataType dt) {
  if (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) return nullptr;
  zorDataType k = zorDtKind(dt) & ~ZOR_DT_BYVALUE;
  for (const LoopType &t : kLoopTypes)
    if (t.type == k) return &t;
  return nullptr;
}

void copyForName(char *dst, const char *src) {
  size_t n = src ? strlen(src) : 0;
  if (n > 40) n = 40;
  memcpy(dst, src ? src : "", n);
  dst[n] = 0;
}

// A hidden local of the loop, given its storage now; its slot.
int16_t hiddenLocal(zorParser &P, const char *name, zorDataType type) {
  zorVarSymbol *v = declareHiddenVariable(P, name, type, ZOR_DECL_LOCAL);
  if (!v) return 0;
  if (v->slot < 0) assignVariableStorage(P, v);
  return v->slot < 0 ? 0 : v->slot;
}

void popForRecord(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  zorForRecord *r = s.fors;
  if (!r) return;
  s.fors = r->next;
  ZorFreeMem(r);
}

}  // namespace

uint16_t forEnterOpcode(zorDataType type) {
  const LoopType *t = loopTypeOf(type);
  return t ? t->enter : 0;
}

uint16_t forNextOpcode(zorDataType type) {
  const LoopType *t = loopTypeOf(type);
  return t ? t->next : 0;
}

int32_t forLoopBlock(const zorForRecord *record) { return record ? record->label : 0; }

bool checkForBlock(int32_t blockNumber, const zorForRecord *record) {
  if (!record) return blockNumber == 0;
  return record->label == blockNumber;
}

zorForRecord *pushForRecord(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  auto *r = static_cast<zorForRecord *>(P.alloc(sizeof(zorForRecord)));
  if (!r) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  memset(r, 0, sizeof *r);
  r->exitDisplacement = -1;
  // Until beginFor numbers the loop it must not pass for an enclosing
  // block's FOR: -1 matches no block.
  r->label = -1;
  r->next = s.fors;
  s.fors = r;
  return r;
}

void bindForVariable(zorParser &P, const char *name, zorDataType suffixType) {
  zorFlowState &s = flowStateOf(P);
  zorForRecord *r = s.fors;
  if (!r || !name) return;
  copyForName(r->name, name);
  zorSymbol *e = findName(name, P.instance, 0);
  if (!e) e = declareImplicitVariable(P, name, suffixType);
  if (!e) return;  // reported; the record stays without a datatype
  bool variable = e->kind == ZOR_SYM_VAR || e->kind == ZOR_SYM_PARAM || e->kind == ZOR_SYM_FUNC_RESULT;
  if (e->kind == ZOR_SYM_CONST || !variable || !loopTypeOf(e->datatype)) {
    // The record stays (without a datatype) so that the rest of the FOR
    // statement and its NEXT still find it: nothing of the loop is emitted.
    P.compileError(ZOR_ERR_INVALID_FOR_VARIABLE, name);
    return;
  }
  auto *v = static_cast<zorVarSymbol *>(e);
  for (zorForRecord *o = r->next; o; o = o->next)
    if (o->variable == v) {
      P.compileError(ZOR_ERR_FOR_INDEX_REUSED);
      break;
    }
  e->markUsed();
  v->flags |= ZOR_VAR_USED;
  if (e->kind == ZOR_SYM_VAR && v->slot < 0) assignVariableStorage(P, v);
  r->variable = v;
  r->datatype = zorDtKind(e->datatype) & ~ZOR_DT_BYVALUE;
  r->lockSelector = forLockSelector(e);
  r->pointerSlot = hiddenLocal(P, "_", ZOR_DT_LONG);
  emitOpcode(P, ZOR_OP_PUSHA_LOC_W);
  emitWord(P, (uint16_t)r->pointerSlot);
  emitOpcode(P, ZOR_OP_CLEARA);
  emitSymbolAddress(P, e, 0);
}

void beginFor(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  zorForRecord *r = s.fors;
  if (!r) return;
  r->label = newLabelNumber(P);
  if (!r->datatype) {
    jumpToGenLabel(P, nullptr, ZOR_OP_JUMP_W, r->label);
    return;
  }
  const char *hidden = r->datatype == ZOR_DT_VARIANT ? "_" : "$for";
  r->stepSlot = hiddenLocal(P, hidden, r->datatype);
  r->limitSlot = hiddenLocal(P, hidden, r->datatype);
  // The FOR statement's code is final before its offsets are recorded.
  P.optimizeStatement();
  emitOpcode(P, forEnterOpcode(r->datatype));
  emitWord(P, (uint16_t)r->stepSlot);
  emitWord(P, (uint16_t)r->limitSlot);
  emitWord(P, r->lockSelector);
  r->exitDisplacement = emitWord(P, 0);
  r->bodyOffset = codeOffset(P);
  P.optimizeStatement();
}

void compileNext(zorParser &P, const char *name) {
  zorFlowState &s = flowStateOf(P);
  zorForRecord *r = s.fors;
  if (!r) {
    P.compileError(ZOR_ERR_NEXT_WITHOUT_FOR);
    return;
  }
  if (name && lstrcmpiA(name, r->name) != 0)
    P.compileError(ZOR_ERR_NEXT_MISMATCH, name, r->name[0] ? r->name : "unknown");
  if (r->datatype && r->exitDisplacement >= 0) {
    P.optimizeStatement();
    emitOpcode(P, forNextOpcode(r->datatype));
    emitWord(P, (uint16_t)r->pointerSlot);
    emitWord(P, (uint16_t)r->stepSlot);
    emitWord(P, (uint16_t)r->limitSlot);
    emitWord(P, r->lockSelector);
    uint16_t back = emitWord(P, 0);
    patchJump(P, back, r->bodyOffset);
    patchJump(P, r->exitDisplacement, codeOffset(P));
  }
  P.optimizeStatement();
  if (r->label > 0) defineGenLabel(P, r->label, codeOffset(P));
  popForRecord(P);
}

// END SUB / END FUNCTION: every FOR still open is reported, its EXIT FOR
// target defined (so that no label is reported missing as well), and the
// records dropped.
void declCloseOpenFors(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  while (zorForRecord *r = s.fors) {
    P.compileError(ZOR_ERR_FOR_WITHOUT_NEXT, r->name[0] ? r->name : "unknown");
    if (r->label > 0) defineGenLabel(P, r->label, codeOffset(P));
    popForRecord(P);
  }
  dropFlowRecords(P);
}

// ---- the grammar's routines ---------------------------------------------------------

namespace zorAction {

void allocForRecord(zorParser &P) { pushForRecord(P); }

void bindForVariable(zorParser &P, const zorGrammarValue &name) {
  ::bindForVariable(P, name.text, name.type);
}

void convertForValue(zorParser &P, zorGrammarValue &value) {
  zorForRecord *r = flowStateOf(P).fors;
  if (r && r->datatype)
    convertExpression(P, value, r->datatype);
  else
    emitExprValue(P, value.expr);
}

void compileForEntry(zorParser &P, zorGrammarValue &step) {
  zorForRecord *r = flowStateOf(P).fors;
  if (r && r->datatype) {
    if (step.number == 0) {
      memset(&step.expr, 0, sizeof step.expr);
      ::setConstInt(step.expr, 1);
    }
    convertExpression(P, step, r->datatype);
  } else if (step.number) {
    emitExprValue(P, step.expr);
  }
  beginFor(P);
}

void closeForRecord(zorParser &P, const zorGrammarValue *name) {
  compileNext(P, name ? name->text : nullptr);
}

void compileExitFor(zorParser &P) {
  zorForRecord *r = flowStateOf(P).fors;
  if (!r || r->label <= 0) {
    P.compileError(ZOR_ERR_EXIT_FOR_WITHOUT_FOR);
    return;
  }
  jumpToGenLabel(P, nullptr, ZOR_OP_JUMP_W, r->label);
}

}  // namespace zorAction
