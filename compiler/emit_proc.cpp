// The code frame of a procedure: its ENTER_W at the start, LEAVE and the
// frame sizes at END SUB / END FUNCTION.
#include "actions.h"
#include "codebuf.h"
#include "decl.h"
#include "declhooks.h"
#include "declstate.h"
#include "errors.h"
#include "frame.h"
#include "opcodes.h"
#include "parser.h"
#include "procdesc.h"
#include "symbols.h"

namespace {

// ENTER_W is the first instruction of every procedure's code.
constexpr uint16_t kEnterOffset = 0;

const zorProcDescriptor *currentDeclaration(zorParser &P) {
  zorDeclState &st = declState(P);
  return st.currentProc ? st.currentProc->decls : nullptr;
}

}  // namespace

namespace zorAction {

void beginProcedure(zorParser &P, const zorGrammarValue &) {
  resetCodeBuffer(P);
  if (zorFrameState *fs = frameStateOf(P)) {
    fs->saveModuleMarks();
    fs->reset();
  }
  emitOpcode(P, ZOR_OP_ENTER_W);
  for (int i = 0; i < 4; ++i) emitWord(P, 0);  // the frame sizes, written at the end
}

void emitProcedureLeave(zorParser &P) {
  zorDeclState &st = declState(P);
  const zorProcDescriptor *decl = currentDeclaration(P);
  bool variantResult =
      st.headerIsFunction && decl && zorDtKind(decl->resultType) == ZOR_DT_VARIANT;
  emitOpcode(P, ZOR_OP_LEAVE);
  emitWord(P, variantResult ? 1 : 0);
}

void writeFrameSizes(zorParser &P) {
  zorFrameState *fs = frameStateOf(P);
  if (!fs) return;
  const zorProcDescriptor *decl = currentDeclaration(P);
  zorFrameSizes sizes{};
  fs->procedureFrameSizes(decl ? decl->paramCount : 0, &sizes);
  // After an oversized procedure was dropped the ENTER_W is gone; the
  // compile has an error and writes nothing then.
  uint8_t *enter = codeAt(P, kEnterOffset);
  if (!enter || codeOffset(P) < kEnterOffset + 10 || zorReadU16(enter) != ZOR_OP_ENTER_W) return;
  zorWriteU16(enter + 2, sizes.descriptorCount);
  zorWriteU16(enter + 4, sizes.localsSize);
  zorWriteU16(enter + 6, sizes.argumentBytes);
  zorWriteU16(enter + 8, sizes.tempListSize);
}

}  // namespace zorAction
