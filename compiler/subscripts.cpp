// Array subscripts of a path element: pushed in source order as Integers,
// their number checked against (or, on first use, fixing) the array's shape.
#include <vector>
#include "calls.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "heap.h"
#include "names.h"
#include "parser.h"
#include "paths.h"
#include "stmtgen.h"
#include "symbols.h"

namespace {

zorStatus pushSubscript(zorParser &P, zorArgument *a) {
  zorExpr &e = a->expr;
  if (e.datatype & ZOR_DT_MISSING) return P.compileError(ZOR_ERR_STMT_SYNTAX);
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    if (!foldConstantName(P, e) && compileNameExpression(P, e)) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  } else if (!(e.flags & ZOR_EXPR_CONSTANT)) {
    pasteExprCode(P, a->code, e);
  }
  if (zorDtIsArray(e.datatype) || (e.datatype & ZOR_DT_DYNARRAY)) {
    P.raiseErrorfOnce(ZOR_ERR_INVALID_USE_ARRAY_VARIABLE);
    return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  coerceExpr(P, e, ZOR_DT_INTEGER, false);
  emitExprValue(P, e);
  return 0;
}

}  // namespace

zorNameNode *subscriptLinkOf(zorPathElement *path, int i, int last) {
  zorNameNode *stop = i < last ? path[i + 1].link : nullptr;
  zorNameNode *link = path[i].link;
  zorNameNode *carrier = link;
  // Fields folded into this element follow its link up to the next element.
  for (zorNameNode *l = link; l && l != stop; l = l->next)
    if (l->args && (l->args->arg || l->args->next)) carrier = l;
  return carrier;
}

zorStatus compileSubscripts(zorParser &P, zorPathElement *path, int i, int last,
                            uint16_t *dimensionsOut) {
  if (dimensionsOut) *dimensionsOut = 0;
  zorNameNode *link = subscriptLinkOf(path, i, last);
  std::vector<zorArgument *> subs;
  for (zorArgList *l = link->args; l; l = l->next)
    if (l->arg) subs.push_back(l->arg);
  const char *name = link->name;
  // More subscripts than any array has dimensions are refused before use.
  if (subs.size() > ZOR_ARRAY_MAX_DIMENSIONS) return P.compileError(ZOR_ERR_WRONG_SUBSCRIPT_COUNT, name);
  uint16_t count = (uint16_t)subs.size();

  // The shape of a variable or parameter: a dynamic array or an array
  // parameter learns its dimension count from its first use.
  zorSymbol *entry = link == path[i].link ? path[i].link->entry : link->entry;
  auto *var = dynamic_cast<zorVarSymbol *>(entry);
  if (var && (var->kind == ZOR_SYM_VAR || var->kind == ZOR_SYM_PARAM)) {
    auto *a = static_cast<zorArrayDescr *>(var->arrayDescr);
    if (!a || a->dimensions == 0) {
      zorArrayDescr *shaped =
          newArrayDescr(P, count, var->datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY | ZOR_DT_BYVALUE));
      if (shaped) {
        ZorFreeMem(a);
        var->arrayDescr = shaped;
      }
    } else if (a->dimensions != count) {
      return P.compileError(ZOR_ERR_WRONG_SUBSCRIPT_COUNT, name);
    }
  }
  if (!count) return P.compileError(ZOR_ERR_WRONG_SUBSCRIPT_COUNT, name);

  // The list runs from the last subscript written: push from its end.
  for (size_t k = subs.size(); k-- > 0;)
    if (zorStatus r = pushSubscript(P, subs[k])) return r;
  if (dimensionsOut) *dimensionsOut = count;
  return 0;
}
