// PRINT, PRINT #, WRITE # and INPUT: each statement is a start call, one
// internal builtin call per item (with the delimiter code that follows it)
// and an end call, all called by their fixed index in the builtin table.
#include <string.h>
#include "actions.h"
#include "builtins_table.h"
#include "codebuf.h"
#include "datatype.h"
#include "emit.h"
#include "fold.h"
#include "errors.h"
#include "frame.h"
#include "grammar_value.h"
#include "opcodes.h"
#include "parser.h"
#include "print.h"
#include "stmtgen.h"
#include "tokens.h"

namespace {

// The output or input statement being compiled. Compiles are serialised by
// the compile lock, like the code buffer itself.
struct zorIoStatement {
  int items = 0;       // PRINT items and separators so far
  int lineInput = 0;   // LINE INPUT
};
zorIoStatement gIo;

int builtin(const char *name) { return builtinIndexOf(name, true); }

void pushInteger(zorParser &P, int16_t value) { emitIntConst(P, value); }

// The delimiter code of what follows a PRINT item.
int16_t delimiterOf(int follower) {
  switch (follower) {
  case ',': return ZOR_DELIM_COMMA;
  case ';': return ZOR_DELIM_SEMICOLON;
  case 0: return ZOR_DELIM_END;
  default: return ZOR_DELIM_NONE;  // TAB( ) or SPC( ) follows
  }
}

// TAB(n) / SPC(n): the saved Integer argument and _TAB / _SPC.
void compilePosition(zorParser &P, int follower, zorGrammarValue *position) {
  if (!position) return;
  if (follower != ZOR_TOK_TAB && follower != ZOR_TOK_SPC) return;
  pasteExprCode(P, position->saved, position->expr);
  coerceExpr(P, position->expr, ZOR_DT_INTEGER, false);
  emitExprValue(P, position->expr);
  emitBuiltinCall(P, builtin(follower == ZOR_TOK_TAB ? "_TAB" : "_SPC"));
}

// Pastes and makes real an item, converted to `target` when that is set.
zorDataType prepareItem(zorParser &P, zorGrammarValue &v) {
  pasteExprCode(P, v.saved, v.expr);
  if (v.expr.flags & ZOR_EXPR_UNRESOLVED) emitExprValue(P, v.expr);
  // Null and Empty constants are made real as Variants.
  if ((v.expr.flags & ZOR_EXPR_CONSTANT) &&
      (v.expr.constValue.vt == ZOR_VAR_NULL || v.expr.constValue.vt == ZOR_VAR_EMPTY))
    return ZOR_DT_VARIANT;
  return exprDataType(v.expr) & ~(zorDataType)ZOR_DT_BYVALUE;
}

void finishItem(zorParser &P, zorGrammarValue &v, zorDataType have, zorDataType want) {
  if ((have & ZOR_DT_KIND_MASK) != want) coerceExpr(P, v.expr, want, false);
  emitExprValue(P, v.expr);
  // The Variant builtins take the Variant's address: the value goes into a
  // temporary of the statement and its reference is passed.
  if (want == ZOR_DT_VARIANT) {
    zorFrameState *f = frameStateOf(P);
    int16_t slot = f ? f->allocTemp(ZOR_DT_VARIANT) : -1;
    if (slot < 0) {
      P.compileError(ZOR_ERR_INTERNAL);
      return;
    }
    emitOpcode(P, ZOR_OP_GENREF_V_W);
    emitWord(P, (uint16_t)slot);
  }
}

}  // namespace

int currentInputMode() { return gIo.lineInput; }

void compilePrintItem(zorParser &P, zorGrammarValue *item, int code, int flags) {
  if (code == ZOR_PRINT_BEGIN) {
    if (item) {
      emitExprValue(P, item->expr);
      emitBuiltinCall(P, builtin("_OUTPUTINIT"));
    } else {
      emitBuiltinCall(P, builtin("_SCREENOUTPUTINIT"));
    }
    return;
  }
  if (code == ZOR_PRINT_BEGIN_EMIT) {
    pushInteger(P, -1);
    emitBuiltinCall(P, builtin("_OUTPUTINIT"));
    return;
  }
  if (code == ZOR_PRINT_END) {
    if (flags) {
      pushInteger(P, (int16_t)flags);
      emitBuiltinCall(P, builtin("_OUTPUTTERMFLAGS"));
    } else {
      emitBuiltinCall(P, builtin("_OUTPUTTERM"));
    }
    return;
  }
  if (!item) {
    pushInteger(P, (int16_t)code);
    emitBuiltinCall(P, builtin("_PRINTDELIM"));
    return;
  }
  // Arguments go last to first: the delimiter code, then the item, then the
  // context (pushed by the call), so the context ends on top.
  uint16_t start = codeOffset(P);
  pushInteger(P, (int16_t)code);
  zorDataType type = prepareItem(P, *item);
  zorDataType kind = type & ZOR_DT_KIND_MASK;
  const char *name = nullptr;
  zorDataType want = kind;
  switch (kind) {
  case ZOR_DT_STRING: name = "_PRINTSTR"; break;
  case ZOR_DT_FIXSTRING: name = "_PRINTSTR"; fixedToString(P, item->expr); type = want = ZOR_DT_STRING; break;
  case ZOR_DT_VARIANT: name = "_PRINTVAR"; break;
  case ZOR_DT_DATE: name = "_PRINTVAR"; want = ZOR_DT_VARIANT; break;
  case ZOR_DT_INTEGER:
  case ZOR_DT_I2VALUE: name = "_PRINTINT"; want = kind; break;
  case ZOR_DT_LONG: name = "_PRINTLONG"; break;
  case ZOR_DT_SINGLE: name = "_PRINTFLOAT"; break;
  case ZOR_DT_DOUBLE: name = "_PRINTDOUBLE"; break;
  case ZOR_DT_CURRENCY: name = "_PRINTCUR"; break;
  default: break;
  }
  if (!name) {
    // The item stays uncompiled; the statement goes on with the next one.
    dropCodeFrom(P, start);
    P.compileError(ZOR_ERR_PRINT_TYPE);
    return;
  }
  finishItem(P, *item, type, want);
  emitBuiltinCall(P, builtin(name));
}

void compileWriteItem(zorParser &P, zorGrammarValue *item, int code) {
  if (code == -1) {
    if (item) emitExprValue(P, item->expr);
    emitBuiltinCall(P, builtin("_OUTPUTINIT"));
    return;
  }
  if (code == -2) {
    emitBuiltinCall(P, builtin("_OUTPUTTERM"));
    return;
  }
  if (!item) return;
  uint16_t start = codeOffset(P);
  zorDataType type = prepareItem(P, *item);
  zorDataType kind = type & ZOR_DT_KIND_MASK;
  const char *name = nullptr;
  zorDataType want = kind;
  switch (kind) {
  case ZOR_DT_STRING: name = "_WRITESTR"; break;
  case ZOR_DT_FIXSTRING: name = "_WRITESTR"; fixedToString(P, item->expr); type = want = ZOR_DT_STRING; break;
  case ZOR_DT_VARIANT: name = "_WRITEVAR"; break;
  case ZOR_DT_INTEGER: name = "_WRITEINT"; break;
  case ZOR_DT_LONG: name = "_WRITELONG"; break;
  case ZOR_DT_SINGLE: name = "_WRITEFLOAT"; break;
  case ZOR_DT_DOUBLE: name = "_WRITEDOUBLE"; break;
  case ZOR_DT_CURRENCY: name = "_WRITECUR"; break;
  default: break;
  }
  if (!name) {
    dropCodeFrom(P, start);
    P.compileError(ZOR_ERR_WRITE_TYPE);
    return;
  }
  finishItem(P, *item, type, want);
  emitBuiltinCall(P, builtin(name));
}

void compileInputItem(zorParser &P, zorDataType datatype, bool lineInput) {
  zorDataType kind = datatype & ZOR_DT_KIND_MASK & ~(zorDataType)ZOR_DT_BYVALUE;
  const char *name = nullptr;
  if (lineInput) {
    if (kind == ZOR_DT_STRING) name = "_LINEINPUT";
  } else {
    switch (kind) {
    case ZOR_DT_STRING: name = "_INPUTSTR"; break;
    case ZOR_DT_VARIANT: name = "_INPUTVAR"; break;
    case ZOR_DT_INTEGER: name = "_INPUTINT"; break;
    case ZOR_DT_LONG: name = "_INPUTLONG"; break;
    case ZOR_DT_SINGLE: name = "_INPUTFLOAT"; break;
    case ZOR_DT_DOUBLE: name = "_INPUTDOUBLE"; break;
    case ZOR_DT_CURRENCY: name = "_INPUTCURRENCY"; break;
    default: break;
    }
  }
  if (!name) {
    P.compileError(ZOR_ERR_INPUT_TYPE);
    return;
  }
  emitBuiltinCall(P, builtin(name));
}

namespace zorAction {

void beginConsoleOutput(zorParser &P) {
  gIo.items = 0;
  ::compilePrintItem(P, nullptr, ZOR_PRINT_BEGIN, 0);
}

void beginFileOutput(zorParser &P, zorGrammarValue &fileNumber) {
  gIo.items = 0;
  ::compilePrintItem(P, &fileNumber, ZOR_PRINT_BEGIN, 0);
}

void closePrintItems(zorParser &P) {
  // A PRINT without items ends the line; one that ends with a separator
  // or a position keeps the line open.
  if (gIo.items == 0) ::compilePrintItem(P, nullptr, ZOR_DELIM_END, 0);
}

void compilePrintItem(zorParser &P, zorGrammarValue *item, int follower, zorGrammarValue *position) {
  ++gIo.items;
  bool isPosition = follower == ZOR_TOK_TAB || follower == ZOR_TOK_SPC;
  if (item) ::compilePrintItem(P, item, delimiterOf(follower), 0);
  else if (!isPosition) ::compilePrintItem(P, nullptr, delimiterOf(follower), 0);
  if (isPosition) compilePosition(P, follower, position);
}

void compileWriteItem(zorParser &P, zorGrammarValue &item) { ::compileWriteItem(P, &item, 0); }

void endOutput(zorParser &P) { ::compilePrintItem(P, nullptr, ZOR_PRINT_END, 0); }

void beginFileInput(zorParser &P, int lineInput, zorGrammarValue &fileNumber) {
  gIo.lineInput = lineInput;
  emitExprValue(P, fileNumber.expr);
  emitBuiltinCall(P, builtin("_FILEINPUTINIT"));
}

void beginConsoleInput(zorParser &P, int lineInput, zorGrammarValue &prompt) {
  gIo.lineInput = lineInput;
  // INPUT x: the "prompt" the grammar saw is the first target.
  bool isTarget = (prompt.expr.flags & ZOR_EXPR_UNRESOLVED) != 0;
  if (isTarget) {
    emitStringConst(P, nullptr, 0);
  } else {
    coerceExpr(P, prompt.expr, ZOR_DT_STRING, false);
    emitExprValue(P, prompt.expr);
  }
  emitBuiltinCall(P, builtin("_USERINPUTINIT"));
  if (isTarget) compileInputTarget(P, prompt);
}

}  // namespace zorAction
