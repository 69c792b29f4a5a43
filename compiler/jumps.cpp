// Jumps, labels, block records and the grammar's control-flow routines.
#include "jumps.h"
#include <windows.h>
#include <string.h>
#include "actions.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "declstate.h"
#include "emit.h"
#include "errors.h"
#include "forloop.h"
#include "opcodes.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "symtab.h"

namespace {

// Just forgets the pointer. The next flowStateOf then starts with a new, zeroed state.
void flowCleanup(zorParser &P) { P.area[ZOR_AREA_FLOW] = nullptr; }

void *flowAlloc(zorParser &P, uint32_t size) {
  void *p = P.alloc(size);
  if (!p) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  return p;
}

// The truth of a constant condition (anything non-zero is true).
bool constantIsTrue(const zorVariant &v) {
  // The mask takes off the flag bits above the base type. Types not listed, strings among them,
  // count as false.
  switch (v.vt & 0x0FFF) {
    case ZOR_VT_I2:
    case ZOR_VT_BOOL:
      return v.iVal != 0;
    case ZOR_VT_I4:
      return v.lVal != 0;
    case ZOR_VT_R4:
      return v.fltVal != 0.0f;
    case ZOR_VT_R8:
    case ZOR_VT_DATE:
      return v.dblVal != 0.0;
    case ZOR_VT_CY:
      return v.cyVal != 0;
    default:
      return false;
  }
}

// The label table of the procedure, made on first use.
zorSymbolTable *labelTable(zorParser &P) {
  zorScopeTables *t = scopeTablesOf(P.instance, true);
  if (!t) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  if (!t->labels) {
    t->labels = new (P.instance, false) zorSymbolTable(false, false);
    if (!t->labels) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    t->labels->resize(P.instance, 23, true);
  }
  return t->labels;
}

// Finds the symbol or makes it. Jumps and definitions both come through here, so a label can be
// used before it is defined: until then its codeOffset is 0 and its fixups collect the jumps.
zorLabelSymbol *labelEntry(zorParser &P, const char *name) {
  zorSymbolTable *t = labelTable(P);
  if (zorSymbol *e = t->find(name)) {
    if (auto *l = dynamic_cast<zorLabelSymbol *>(e)) return l;
  }
  auto *l = newSymbol<zorLabelSymbol>(P.instance, false, name);
  if (!l || !t->insert(P.instance, l)) {
    delete l;
    P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  }
  return l;
}

bool isJumpOpcode(uint16_t op) {
  return op == ZOR_OP_JUMP_W || op == ZOR_OP_JUMPIF_TRUE_W || op == ZOR_OP_JUMPIF_FALSE_W;
}

}  // namespace

zorFlowState &flowStateOf(zorParser &P) {
  auto *s = static_cast<zorFlowState *>(P.area[ZOR_AREA_FLOW]);
  if (!s) {
    s = static_cast<zorFlowState *>(flowAlloc(P, sizeof(zorFlowState)));
    // Zero is the starting state throughout: empty lists, no labels counted, no exit label
    // pending.
    memset(s, 0, sizeof *s);
    P.area[ZOR_AREA_FLOW] = s;
    P.areaCleanup[ZOR_AREA_FLOW] = flowCleanup;
  }
  return *s;
}

// ---- jumps --------------------------------------------------------------------------

int32_t emitJump(zorParser &P, zorExpr *condition, uint16_t opcode, uint16_t target) {
  // A result of -1 means no jump was written. patchJump, referenceLabel and patchPendingJump
  // ignore a negative offset, so callers pass the result on unchecked.
  if (!isJumpOpcode(opcode)) return -1;
  // Nothing before this point may move once the displacement is written.
  P.optimizeStatement();
  if (condition) {
    zorExpr &e = *condition;
    if (opcode == ZOR_OP_JUMP_W) {
      emitExprValue(P, e);
      e.datatype = 0;
    } else if (e.flags & ZOR_EXPR_CONSTANT) {
      bool value = constantIsTrue(e.constValue);
      setConstZero(e);
      // A constant condition is decided here. JUMPIF_FALSE on 0 is always taken and becomes a
      // plain jump; JUMPIF_FALSE on 5 is never taken and produces no code.
      bool taken = (opcode == ZOR_OP_JUMPIF_TRUE_W) == value;
      if (!taken) return -1;
      opcode = ZOR_OP_JUMP_W;
    } else {
      // The grammar has coerced the condition to the truth-value type.
      emitExprValue(P, e);
    }
  }
  emitOpcode(P, opcode);
  P.optimizeStatement();
  // The offset returned is that of the displacement word, not of the opcode. Fixups keep it, so it
  // must stay valid until the label is defined.
  uint16_t at = reserveCode(P, 2);
  patchJump(P, at, target);
  return at;
}

void patchJump(zorParser &P, int32_t displacementOffset, uint16_t target) {
  if (displacementOffset < 0) return;
  uint8_t *p = codeAt(P, (uint16_t)displacementOffset);
  // The code was dropped (procedure too large): nothing left to patch.
  if (!p || (uint32_t)displacementOffset + 2 > codeOffset(P)) return;
  // The displacement counts from the byte after its own word. With the word at 100, target 150
  // gives 48 and target 40 gives -62, stored as 0xFFC2.
  int32_t d = (int32_t)target - displacementOffset - 2;
  if (d < -32768 || d > 32767) {
    if (checkProcedureSize(P)) P.compileError(ZOR_ERR_PROCEDURE_TOO_LARGE);
    return;
  }
  zorWriteU16(p, (uint16_t)(int16_t)d);
}

// ---- labels -------------------------------------------------------------------------

void referenceLabel(zorParser &P, int32_t displacementOffset, const char *name) {
  // A label already defined is patched at once, as in a backward jump. Otherwise the place goes
  // onto the label's fixup list for defineLabel to fill in.
  if (displacementOffset < 0 || !name) return;
  zorLabelSymbol *l = labelEntry(P, name);
  if (l->codeOffset) {
    patchJump(P, displacementOffset, l->codeOffset);
    return;
  }
  auto *f = static_cast<zorLabelFixup *>(flowAlloc(P, sizeof(zorLabelFixup)));
  f->offset = (uint16_t)displacementOffset;
  f->next = l->fixups;
  l->fixups = f;
}

void defineLabel(zorParser &P, const char *name, uint16_t offset) {
  if (!name) return;
  zorLabelSymbol *l = labelEntry(P, name);
  // A non-zero offset means the label has been placed before. The first definition stays in force,
  // since jumps may already lead there.
  if (l->codeOffset) {
    P.compileError(ZOR_ERR_LABEL_REDEFINITION, name);
    return;
  }
  l->codeOffset = offset;
  for (zorLabelFixup *f = l->fixups; f; f = f->next) patchJump(P, f->offset, offset);
  // The jumps are patched now, and later references take the direct way in referenceLabel.
  l->freeFixups();
}

// Generated names start again at $1, so the labels of the procedure before must be gone by then,
// or defineLabel would report them as redefined.
void resetLabelNumbers(zorParser &P) { flowStateOf(P).labelCounter = 0; }

int32_t newLabelNumber(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  // Label numbers travel as positive 32-bit values in the grammar's stack.
  if (s.labelCounter >= 0x7FFFFFFF) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  // Counts before returning, so the first number is 1 and 0 stays free to mean no label, as
  // procExitLabel uses it.
  return (int32_t)++s.labelCounter;
}

// The longest result is "$2147483647", 12 bytes with its NUL; the callers' buffers have 16.
void genLabelName(char *buffer, int32_t number) { wsprintfA(buffer, "$%d", (int)number); }

int32_t jumpToLabel(zorParser &P, zorExpr *condition, uint16_t opcode, const char *name) {
  // The target 0 is a placeholder that referenceLabel, or later defineLabel, overwrites.
  int32_t at = emitJump(P, condition, opcode, 0);
  referenceLabel(P, at, name);
  return at;
}

int32_t jumpToGenLabel(zorParser &P, zorExpr *condition, uint16_t opcode, int32_t number) {
  char name[16];
  genLabelName(name, number);
  return jumpToLabel(P, condition, opcode, name);
}

void defineGenLabel(zorParser &P, int32_t number, uint16_t offset) {
  char name[16];
  genLabelName(name, number);
  defineLabel(P, name, offset);
}

// ---- block records ------------------------------------------------------------------

void openBlock(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  auto *b = static_cast<zorBlockRecord *>(flowAlloc(P, sizeof(zorBlockRecord)));
  // Notes the state of the FOR loops when the block opens, for closeBlock to compare.
  b->forBlock = forLoopBlock(s.fors);
  b->next = s.blocks;
  s.blocks = b;
}

void closeBlock(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  zorBlockRecord *b = s.blocks;
  if (!b) return;
  s.blocks = b->next;
  // The FOR loops must stand as they did at openBlock: a loop begun inside a block has to end
  // inside it.
  if (!checkForBlock(b->forBlock, s.fors)) P.compileError(ZOR_ERR_FOR_NEXT_BLOCK);
  ZorFreeMem(b);
}

// Clears what a procedure left open, so that the next one does not start with foreign blocks,
// loops or exit labels.
void dropFlowRecords(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  while (zorBlockRecord *b = s.blocks) {
    s.blocks = b->next;
    ZorFreeMem(b);
  }
  // A loop left open by a syntax error: its EXIT DO target is defined here
  // so that the procedure end reports no missing "$n" label as well.
  while (zorLoopRecord *l = s.loops) {
    s.loops = l->next;
    defineGenLabel(P, l->label, codeOffset(P));
    ZorFreeMem(l);
  }
  // Jumps from EXIT statements that still wait for the procedure's end are led to the present end
  // of the code.
  if (s.procExitLabel) defineGenLabel(P, s.procExitLabel, codeOffset(P));
  s.procExitLabel = 0;
  s.onGotoLengthWord = 0;
}

// ---- the grammar's routines ---------------------------------------------------------

namespace zorAction {

int32_t emitConditionJump(zorParser &P, zorGrammarValue &condition, int whenTrue) {
  return ::emitJump(P, &condition.expr, whenTrue ? ZOR_OP_JUMPIF_TRUE_W : ZOR_OP_JUMPIF_FALSE_W, 0);
}

int32_t emitPendingJump(zorParser &P) { return ::emitJump(P, nullptr, ZOR_OP_JUMP_W, 0); }

void patchPendingJump(zorParser &P, int32_t offset) {
  if (offset < 0) return;
  // Must come before codeOffset is read: the optimiser may shorten the statement, and the jump
  // would then lead past the intended place.
  P.optimizeStatement();
  ::patchJump(P, offset, codeOffset(P));
}

int32_t newLabelNumber(zorParser &P) { return ::newLabelNumber(P); }

void defineGeneratedLabel(zorParser &P, int32_t label) {
  if (label <= 0) return;
  P.optimizeStatement();
  defineGenLabel(P, label, codeOffset(P));
}

void jumpToGeneratedLabel(zorParser &P, int32_t label) {
  if (label > 0) jumpToGenLabel(P, nullptr, ZOR_OP_JUMP_W, label);
}

void jumpBackTo(zorParser &P, int32_t offset) {
  // The target is an offset already passed, so the displacement is final and needs no label.
  if (offset >= 0) ::emitJump(P, nullptr, ZOR_OP_JUMP_W, (uint16_t)offset);
}

void jumpBackIf(zorParser &P, zorGrammarValue &condition, int32_t offset, int whenTrue) {
  if (offset < 0) return;
  ::emitJump(P, &condition.expr, whenTrue ? ZOR_OP_JUMPIF_TRUE_W : ZOR_OP_JUMPIF_FALSE_W,
             (uint16_t)offset);
}

// Puts the loop at the head of the list, where compileExitDo finds the innermost one. The record
// lives until defineLoopExitLabel or dropFlowRecords frees it.
int32_t newLoopLabel(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  int32_t n = ::newLabelNumber(P);
  auto *l = static_cast<zorLoopRecord *>(flowAlloc(P, sizeof(zorLoopRecord)));
  l->label = n;
  l->next = s.loops;
  s.loops = l;
  return n;
}

void defineLoopExitLabel(zorParser &P, int32_t label) {
  zorFlowState &s = flowStateOf(P);
  // Walking with a pointer to the link lets the record be taken out wherever it stands. The label
  // is defined even when no record matches.
  for (zorLoopRecord **pp = &s.loops; *pp; pp = &(*pp)->next) {
    if ((*pp)->label != label) continue;
    zorLoopRecord *l = *pp;
    *pp = l->next;
    ZorFreeMem(l);
    break;
  }
  defineGeneratedLabel(P, label);
}

void registerBlock(zorParser &P) { openBlock(P); }
void checkBlockNesting(zorParser &P) { closeBlock(P); }

void defineLabel(zorParser &P, const zorGrammarValue &label) {
  P.optimizeStatement();
  ::defineLabel(P, label.text, codeOffset(P));
}

void compileGoto(zorParser &P, const zorGrammarValue &label) {
  jumpToLabel(P, nullptr, ZOR_OP_JUMP_W, label.text);
}

// ON_GOTO's length word is kept right after every displacement, so that the
// instruction can be stepped over (by the optimiser) at any point.
int32_t emitOnGoto(zorParser &P) {
  P.optimizeStatement();
  emitOpcode(P, ZOR_OP_ON_GOTO);
  // Starts at 2, the length word alone, because no label has been added yet.
  int32_t at = emitWord(P, 2);
  flowStateOf(P).onGotoLengthWord = at;
  return at;
}

void emitLabelDisplacement(zorParser &P, const zorGrammarValue &label) {
  zorFlowState &s = flowStateOf(P);
  // Each label adds a bare displacement word without an opcode, filled through the same fixups as
  // a jump.
  uint16_t at = reserveCode(P, 2);
  if (uint8_t *p = codeAt(P, at)) zorWriteU16(p, 0);
  referenceLabel(P, at, label.text);
  if (s.onGotoLengthWord > 0) {
    // The length includes its own word. With that word at 50, three labels bring the code to 58
    // and the length to 8.
    uint32_t length = (uint32_t)codeOffset(P) - (uint32_t)s.onGotoLengthWord;
    if (uint8_t *p = codeAt(P, (uint16_t)s.onGotoLengthWord)) zorWriteU16(p, (uint16_t)length);
  }
}

void finishOnGoto(zorParser &P, int32_t operandOffset, int labelCount) {
  // Cleared before any return, so that a later displacement does not rewrite the length of a
  // finished instruction.
  flowStateOf(P).onGotoLengthWord = 0;
  if (operandOffset <= 0) return;
  // Comes to the same value as the running length: three labels give 2 + 2 * 3 = 8.
  uint32_t length = 2 + 2 * (uint32_t)(labelCount > 0 ? labelCount : 0);
  uint8_t *p = codeAt(P, (uint16_t)operandOffset);
  if (!p || (uint32_t)operandOffset + length > codeOffset(P)) return;
  if (length > 0xFFFF) {
    P.compileError(ZOR_ERR_PROCEDURE_TOO_LARGE);
    return;
  }
  zorWriteU16(p, (uint16_t)length);
}

void compileExitDo(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  if (!s.loops) {
    P.compileError(ZOR_ERR_EXIT_DO_WITHOUT_DO);
    return;
  }
  jumpToGenLabel(P, nullptr, ZOR_OP_JUMP_W, s.loops->label);
}

void compileExitProcedure(zorParser &P, int kind) {
  zorDeclState &st = declState(P);
  // EXIT has to match the header: EXIT FUNCTION inside a SUB is refused, and so is the reverse.
  if (!st.inProcedure || (kind == ZOR_TOK_FUNCTION) != (st.headerIsFunction != 0)) {
    P.compileError(ZOR_ERR_HEADER_MISMATCH, "EXIT");
    return;
  }
  zorFlowState &s = flowStateOf(P);
  // The label is made by the first EXIT and shared by the later ones in the procedure.
  if (!s.procExitLabel) s.procExitLabel = ::newLabelNumber(P);
  jumpToGenLabel(P, nullptr, ZOR_OP_JUMP_W, s.procExitLabel);
}

void defineProcedureExitLabel(zorParser &P) {
  zorFlowState &s = flowStateOf(P);
  int32_t label = s.procExitLabel;
  s.procExitLabel = 0;
  // A procedure without an EXIT has no label here and gets none.
  if (label) defineGeneratedLabel(P, label);
}

}  // namespace zorAction
