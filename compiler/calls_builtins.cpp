// The builtins the compiler treats by name: LEN folds to a constant where
// the answer is known at compile time.
#include <string.h>
#include "actions.h"
#include "bstr.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "frame.h"
#include "heap.h"
#include "names.h"
#include "parser.h"
#include "stmtgen.h"
#include "symbols.h"

namespace {

// A bound name of one link without arguments naming a variable, parameter
// or function result: its entry, else null.
zorSymbol *plainVariable(const zorExpr &e) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return nullptr;
  const zorNameNode *link = e.nameChain;
  if (link->next || link->decl || (link->linkFlags & ZOR_LINK_LATE)) return nullptr;
  if (link->args && (link->args->arg || link->args->next)) return nullptr;
  zorSymbol *s = link->entry;
  if (!s) return nullptr;
  return s->kind == ZOR_SYM_VAR || s->kind == ZOR_SYM_PARAM || s->kind == ZOR_SYM_FUNC_RESULT ? s : nullptr;
}

// Drops what the value left: its chain, its constant or its emitted code.
void dropValue(zorParser &P, zorExpr &e) {
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    endNameChain(P, e, 0);
  } else if (e.flags & ZOR_EXPR_CONSTANT) {
    releaseConst(e);
  } else if (e.flags & ZOR_EXPR_CODE) {
    zorSavedCode saved;
    cutExprCode(P, saved, e);
    if (saved.block) ZorFreeMem(saved.block);
  }
}

void yieldLong(zorGrammarValue &r, int32_t value) {
  memset(&r.expr, 0, sizeof r.expr);
  setConstLong(r.expr, value);
}

} // namespace

namespace zorAction {

void compileLen(zorParser &P, zorGrammarValue &r, zorGrammarValue &value) {
  zorExpr &e = value.expr;
  if ((e.flags & ZOR_EXPR_CONSTANT) && e.constValue.vt == ZOR_VAR_STRING) {
    int32_t n = (int32_t)bstrLength(e.constValue.strVal);
    releaseConst(e);
    yieldLong(r, n);
    return;
  }
  zorDataType kind = zorDtKind(e.datatype);
  if ((kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT) && !zorDtIsArray(e.datatype) &&
      !(e.datatype & ZOR_DT_DYNARRAY)) {
    // The length at run time: the value, then the builtin of its type.
    uint32_t start = (e.flags & ZOR_EXPR_CODE) ? e.codePos : codeOffset(P);
    if (e.flags & ZOR_EXPR_UNRESOLVED) makeValue(P, value);
    else emitExprValue(P, e);
    int index = builtinIndexOf(kind == ZOR_DT_STRING ? "LEN" : "_LENVAR", false);
    zorDataType result = emitBuiltinCall(P, index);
    memset(&r.expr, 0, sizeof r.expr);
    r.expr.datatype = result;
    r.expr.flags = ZOR_EXPR_CODE;
    r.expr.codePos = start;
    return;
  }
  if (kind == ZOR_DT_FIXSTRING) {
    grammarPending(P, "compileLen of a fixed-length String");
    dropValue(P, e);
    yieldLong(r, 0);
    return;
  }
  zorSymbol *var = plainVariable(e);
  if (var && !zorDtIsArray(e.datatype) && !(e.datatype & ZOR_DT_DYNARRAY)) {
    // The size of the value itself (without the flag the size is that of a reference).
    int32_t size = typeStorageSize(P.instance, e.datatype | ZOR_DT_BYVALUE, false);
    endNameChain(P, e, 0);
    yieldLong(r, size);
    return;
  }
  P.raiseErrorfOnce(ZOR_ERR_LEN_NEEDS_VARIABLE);
  dropValue(P, e);
  yieldLong(r, 0);
}

} // namespace zorAction

// Pending bodies (each reports -2281 naming the routine until it is built).
// clang-format off
namespace zorAction {
void keepBuiltinArgument(zorParser &P, zorGrammarValue &, zorGrammarValue &, const zorGrammarValue *) { grammarPending(P, "keepBuiltinArgument"); }
void compileBuiltinCall(zorParser &P, zorGrammarValue &, const char *, const zorGrammarValue &) { grammarPending(P, "compileBuiltinCall"); }
void compileBuiltinByWord(zorParser &P, zorGrammarValue &, int, int, const zorGrammarValue &) { grammarPending(P, "compileBuiltinByWord"); }
void compileArrayBound(zorParser &P, zorGrammarValue &, int, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileArrayBound"); }
void compileAbs(zorParser &P, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileAbs"); }
} // namespace zorAction
// clang-format on
