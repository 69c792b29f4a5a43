// The code buffer, statement starts and the per-opcode flag bytes.
#include "codebuf.h"
#include <windows.h>
#include <string.h>
#include "errors.h"
#include "frame.h"
#include "opcodes.h"
#include "parser.h"

uint8_t zorOpcodeFlagBytes[ZOR_OPCODE_COUNT] = {};
uint16_t zorOpcodeFlagsNotFilled = 1;

namespace {

// The block is process-wide: only one compile runs at a time.
HGLOBAL codeBlockHandle = nullptr;

void codeBufferCleanup(zorParser &P) { closeCodeBuffer(P); }

zorCodeBuffer &bufferOrFail(zorParser &P) {
  zorCodeBuffer *b = codeBufferOf(P);
  // A compile object used without the driver (declaration routines run on
  // their own) gets its buffer on first use.
  if (!b || !b->open) {
    if (openCodeBuffer(P) != 0) {
      P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
      throw zorCompileAbort{ZOR_ERR_OUT_OF_MEMORY};
    }
    b = codeBufferOf(P);
  }
  return *b;
}

void dropCode(zorCodeBuffer &b) {
  b.codeCursor = b.codeStart;
  b.statementStart = nullptr;
}

void reportTooLarge(zorParser &P, zorCodeBuffer &b) {
  if (!b.overflowReported) {
    b.overflowReported = 1;
    P.compileError(ZOR_ERR_PROCEDURE_TOO_LARGE);
  }
  dropCode(b);
}

// Room for n more bytes: a statement longer than the headroom is refused
// here rather than written past the block's end.
uint8_t *room(zorParser &P, uint32_t n) {
  zorCodeBuffer &b = bufferOrFail(P);
  if ((uint32_t)(b.codeCursor - b.codeStart) + n > ZOR_CODE_BUFFER_SIZE) {
    reportTooLarge(P, b);
    if (n > ZOR_CODE_BUFFER_SIZE) P.fatal(ZOR_ERR_INTERNAL, ZOR_ERR_INTERNAL);
  }
  uint8_t *p = b.codeCursor;
  b.codeCursor += n;
  return p;
}

uint16_t offsetOf(zorCodeBuffer &b, const uint8_t *p) { return (uint16_t)(p - b.codeStart); }

}  // namespace

zorCodeBuffer *codeBufferOf(zorParser &P) {
  return static_cast<zorCodeBuffer *>(P.area[ZOR_AREA_CODEGEN]);
}

int16_t openCodeBuffer(zorParser &P) {
  zorCodeBuffer *b = codeBufferOf(P);
  if (!b) {
    b = static_cast<zorCodeBuffer *>(P.alloc(sizeof(zorCodeBuffer)));
    if (!b) return ZOR_ERR_OUT_OF_MEMORY;
    *b = zorCodeBuffer{};
    P.area[ZOR_AREA_CODEGEN] = b;
  }
  if (b->open) return 0;
  // Compiles are serialised; a block still held here belongs to a compile
  // object that went away without its clean-up, and nothing uses it now.
  if (codeBlockHandle) {
    GlobalUnlock(codeBlockHandle);
    GlobalFree(codeBlockHandle);
    codeBlockHandle = nullptr;
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, ZOR_CODE_BUFFER_SIZE);
  uint8_t *p = h ? static_cast<uint8_t *>(GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return ZOR_ERR_OUT_OF_MEMORY;
  }
  codeBlockHandle = h;
  b->codeStart = b->codeCursor = p;
  b->statementStart = nullptr;
  b->overflowReported = 0;
  b->open = 1;
  P.statementFlags = 0;
  P.areaCleanup[ZOR_AREA_CODEGEN] = codeBufferCleanup;
  // The frame pools are made with the buffer, so that every emitter finds them.
  frameStateOf(P);
  return 0;
}

void closeCodeBuffer(zorParser &P) {
  zorCodeBuffer *b = codeBufferOf(P);
  if (!b || !b->open) return;
  b->open = 0;
  if (codeBlockHandle) {
    GlobalUnlock(codeBlockHandle);
    GlobalFree(codeBlockHandle);
    codeBlockHandle = nullptr;
  }
  b->codeStart = b->codeCursor = b->statementStart = nullptr;
}

uint16_t emitOpcode(zorParser &P, uint16_t op) {
  uint8_t *p = room(P, 2);
  zorWriteU16(p, op);
  if (op < ZOR_OPCODE_COUNT) P.statementFlags |= zorOpcodeFlagBytes[op];
  return offsetOf(*codeBufferOf(P), p);
}

uint16_t emitWord(zorParser &P, uint16_t w) {
  uint8_t *p = room(P, 2);
  zorWriteU16(p, w);
  return offsetOf(*codeBufferOf(P), p);
}

uint16_t emitDword(zorParser &P, uint32_t v) {
  uint8_t *p = room(P, 4);
  zorWriteU32(p, v);
  return offsetOf(*codeBufferOf(P), p);
}

uint16_t emitBytes(zorParser &P, const void *bytes, uint32_t n) {
  uint8_t *p = room(P, n);
  if (n) memcpy(p, bytes, n);
  return offsetOf(*codeBufferOf(P), p);
}

uint16_t reserveCode(zorParser &P, uint32_t n) {
  uint8_t *p = room(P, n);
  return offsetOf(*codeBufferOf(P), p);
}

uint16_t codeOffset(zorParser &P) {
  zorCodeBuffer *b = codeBufferOf(P);
  return b && b->open ? offsetOf(*b, b->codeCursor) : 0;
}

uint8_t *codeAt(zorParser &P, uint16_t offset) {
  zorCodeBuffer *b = codeBufferOf(P);
  if (!b || !b->open || offset > (uint32_t)(b->codeCursor - b->codeStart)) return nullptr;
  return b->codeStart + offset;
}

void resetCodeBuffer(zorParser &P) {
  zorCodeBuffer &b = bufferOrFail(P);
  dropCode(b);
  b.overflowReported = 0;
  P.statementFlags = 0;
}

bool checkProcedureSize(zorParser &P) {
  zorCodeBuffer &b = bufferOrFail(P);
  if ((uint32_t)(b.codeCursor - b.codeStart) <= ZOR_PROC_CODE_LIMIT && !b.overflowReported)
    return true;
  reportTooLarge(P, b);
  return false;
}

uint16_t beginStatement(zorParser &P, uint16_t relativeLine) {
  zorCodeBuffer &b = bufferOrFail(P);
  P.optimizeStatement();
  if ((uint32_t)(b.codeCursor - b.codeStart) > ZOR_PROC_CODE_LIMIT) reportTooLarge(P, b);
  if (zorFrameState *fs = frameStateOf(P)) fs->releaseTemporaries();
  uint8_t *p = room(P, 4);
  b.statementStart = p;
  zorWriteU16(p, ZOR_OP_STATEMENT_W);
  zorWriteU16(p + 2, relativeLine);
  P.statementFlags |= zorOpcodeFlagBytes[ZOR_OP_STATEMENT_W];
  return offsetOf(b, p);
}
