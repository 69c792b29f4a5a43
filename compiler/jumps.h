// Jumps, labels and the nesting records of control flow: the three 16-bit
// relative jumps, back-patching of forward jumps, named labels with their
// fix-up lists, generated labels ("$n"), the DO-loop exit labels, the block
// records that keep FOR and NEXT in one block, and ON ... GOTO.
//
// A displacement counts from the end of its own word: target = offset of
// the word + 2 + displacement.
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;
struct zorForRecord;

// One open block statement (IF part, CASE clause, loop body): the label
// number of the innermost FOR when it opened.
struct zorBlockRecord {
  zorBlockRecord *next;
  int32_t forBlock;
};

// One open DO loop: its exit label (EXIT DO).
struct zorLoopRecord {
  zorLoopRecord *next;
  int32_t label;
};

// The compile object's control-flow state (compile heap).
struct zorFlowState {
  // Generated labels handed out in this compile. 32 bits wide: the names
  // are text ("$n"), and a counter that wrapped would reuse a name.
  uint32_t labelCounter;
  zorForRecord *fors;         // open FORs, newest first
  zorBlockRecord *blocks;     // open blocks, newest first
  zorLoopRecord *loops;       // open DO loops, newest first
  int32_t procExitLabel;      // EXIT SUB / EXIT FUNCTION target, 0 none yet
  int32_t onGotoLengthWord;   // length word of the ON_GOTO being built, 0 none
};

// The state, made on first use (out of memory is fatal).
zorFlowState &flowStateOf(zorParser &P);

// Emits JUMP_W, JUMPIF_TRUE_W or JUMPIF_FALSE_W to `target` (0: not known
// yet) and answers the offset of the displacement word, or -1 when a
// constant condition made the jump unnecessary. `condition` may be null for
// an unconditional jump.
int32_t emitJump(zorParser &P, zorExpr *condition, uint16_t opcode, uint16_t target);
// Stores target - offset - 2 at a displacement word; -1 is ignored. A
// distance beyond 16 bits is reported, never wrapped.
void patchJump(zorParser &P, int32_t displacementOffset, uint16_t target);

// Named labels of the procedure (the label table of the scope chain).
void referenceLabel(zorParser &P, int32_t displacementOffset, const char *name);
void defineLabel(zorParser &P, const char *name, uint16_t offset);

void resetLabelNumbers(zorParser &P);
int32_t newLabelNumber(zorParser &P);
// "$n": the generated label's name.
void genLabelName(char *buffer, int32_t number);
int32_t jumpToLabel(zorParser &P, zorExpr *condition, uint16_t opcode, const char *name);
int32_t jumpToGenLabel(zorParser &P, zorExpr *condition, uint16_t opcode, int32_t number);
void defineGenLabel(zorParser &P, int32_t number, uint16_t offset);

// Block records: the FOR/NEXT nesting check.
void openBlock(zorParser &P);
void closeBlock(zorParser &P);
// End of a procedure: every open record is dropped.
void dropFlowRecords(zorParser &P);
