// Small statements of the statement grammar: ERROR, STOP, ASSERT, ON ERROR,
// RESUME, and DATE = / TIME =.
#include "actions.h"
#include "codebuf.h"
#include "datatype.h"
#include "emit.h"
#include "grammar_value.h"
#include "jumps.h"
#include "opcodes.h"
#include "parser.h"
#include "stmtgen.h"
#include "tokens.h"

namespace {

// Handler words of ON_ERROR that are kept as they are.
constexpr uint16_t kHandlerNone = 0x7FFF;
constexpr uint16_t kHandlerResumeNext = 0x7FFE;

}  // namespace

namespace zorAction {

// The error number's Integer code is already emitted by the grammar.
void emitErrorStatement(zorParser &P) { emitOpcode(P, ZOR_OP_ERROR); }

void emitStop(zorParser &P) { emitOpcode(P, ZOR_OP_STOP); }

void emitAssert(zorParser &P, zorGrammarValue &condition) {
  emitExprValue(P, condition.expr);
  emitOpcode(P, ZOR_OP_ASSERT);
}

// ON LOCAL ERROR arms the same per-frame handler as ON ERROR: a handler
// never outlives its procedure's frame.
void compileOnError(zorParser &P, int kind, int, const zorGrammarValue *label) {
  emitOpcode(P, ZOR_OP_ON_ERROR);
  switch (kind) {
  case ZOR_ON_ERROR_LABEL: {
    uint16_t at = emitWord(P, 0);
    referenceLabel(P, at, label && label->text ? label->text : "");
    break;
  }
  case ZOR_ON_ERROR_RESUME_NEXT: emitWord(P, kHandlerResumeNext); break;
  default: emitWord(P, kHandlerNone); break;
  }
}

void compileResume(zorParser &P, int kind, const zorGrammarValue *label) {
  switch (kind) {
  case ZOR_RESUME_NEXT: emitOpcode(P, ZOR_OP_RESUME_NEXT); break;
  case ZOR_RESUME_LABEL: {
    emitOpcode(P, ZOR_OP_RESUME);
    uint16_t at = emitWord(P, 0);
    referenceLabel(P, at, label && label->text ? label->text : "");
    break;
  }
  default:
    emitOpcode(P, ZOR_OP_RESUME);
    emitWord(P, ZOR_RESUME_FAILED_STATEMENT);
    break;
  }
}

void compileDateTimeAssignment(zorParser &P, int word, zorGrammarValue &value) {
  // The value's type picks the entry: resolve it first.
  pasteExprCode(P, value.saved, value.expr);
  if (value.expr.flags & ZOR_EXPR_UNRESOLVED) emitExprValue(P, value.expr);
  bool variant = (exprDataType(value.expr) & ZOR_DT_KIND_MASK) == ZOR_DT_VARIANT;
  const char *name = word == ZOR_TOK_DATE ? (variant ? "DATE_STVAR" : "DATE_ST")
                                          : (variant ? "TIME_STVAR" : "TIME_ST");
  zorGrammarValue *arguments[1] = {&value};
  compileBuiltinStatement(P, name, arguments, 1);
}

}  // namespace zorAction
