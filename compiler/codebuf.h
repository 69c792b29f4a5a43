// The code buffer: the one block in which the current procedure's p-code
// grows, the start of each statement (procedure size check, STATEMENT_W) and
// the per-opcode flag bytes that tell the peephole optimiser whether a
// statement holds anything worth rewriting.
//
// The block itself is process-wide (compiles are serialised by the compile
// lock); the cursors live in the compile object's code-generation slot.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;

// The procedure limit and the headroom above it for the statement that
// crosses it before the next statement start notices.
constexpr uint32_t ZOR_PROC_CODE_LIMIT = 0x8000;
constexpr uint32_t ZOR_CODE_BUFFER_SIZE = 0x8400;

struct zorCodeBuffer {
  uint8_t *codeStart = nullptr;       // procedure code always begins here
  uint8_t *codeCursor = nullptr;      // where the next byte goes
  uint8_t *statementStart = nullptr;  // STATEMENT_W of the current statement, or null
  uint8_t open = 0;
  // Set once "Procedure is too large" has been reported for the code now in
  // the buffer: the code is dropped and further overflows stay quiet until
  // the next procedure begins.
  uint8_t overflowReported = 0;
};

// The compile object's code buffer state, or null before the buffer is open.
zorCodeBuffer *codeBufferOf(zorParser &P);

// Opens the buffer (0, or 7 when no memory) and registers its clean-up.
int16_t openCodeBuffer(zorParser &P);
void closeCodeBuffer(zorParser &P);

// Appends one opcode word (OR-ing its flag byte into the statement flags) or
// one operand word; both return the offset of what they wrote.
uint16_t emitOpcode(zorParser &P, uint16_t op);
uint16_t emitWord(zorParser &P, uint16_t w);
uint16_t emitDword(zorParser &P, uint32_t v);
uint16_t emitBytes(zorParser &P, const void *bytes, uint32_t n);
// Advances the cursor by n bytes and returns where the room starts.
uint16_t reserveCode(zorParser &P, uint32_t n);
// Offset of the cursor from the buffer start.
uint16_t codeOffset(zorParser &P);
// Pointer to the code at an offset (for patching), or null.
uint8_t *codeAt(zorParser &P, uint16_t offset);

// Procedure begin: the cursor goes back to the start, no statement is open.
void resetCodeBuffer(zorParser &P);

// Statement start: optimises the previous statement, checks the procedure
// size, releases the statement temporaries, emits STATEMENT_W with the line
// relative to the procedure's first line. Returns the STATEMENT_W's offset.
uint16_t beginStatement(zorParser &P, uint16_t relativeLine);
// The size check of statement starts and procedure ends: true when the code
// in the buffer is within the limit; otherwise -2305 is reported once and
// the code is dropped.
bool checkProcedureSize(zorParser &P);

// Per-opcode flag bytes (process-wide) and the table-not-filled mark.
extern uint8_t zorOpcodeFlagBytes[];
extern uint16_t zorOpcodeFlagsNotFilled;
