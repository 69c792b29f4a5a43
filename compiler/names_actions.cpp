// The grammar's side of name resolution: the actions that build name chains
// and argument lists from the parser's values, the WITH records, and the
// contexts that resolve, fold or make values of designators.
#include "actions.h"
#include <string.h>
#include "datatype.h"
#include "decl.h"
#include "errors.h"
#include "names.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "tokens.h"
#include "variant.h"

namespace {

// One open WITH block: a copy of its object designator.
struct zorWithRecord {
  zorWithRecord *outer;
  zorExpr designator;
};

struct zorNamesState {
  zorWithRecord *innermostWith;
};

void freeWithRecord(zorParser &P, zorWithRecord *w) {
  freeNameChain(P, w->designator.nameChain);
  if (w->designator.flags & ZOR_EXPR_CONSTANT)
    clearVariant(static_cast<zorContext *>(&P), &w->designator.constValue);
  ZorFreeMem(w);
}

// End of a compile (also after an abandon): WITH blocks left open.
void cleanUpNames(zorParser &P) {
  auto *st = static_cast<zorNamesState *>(P.area[ZOR_AREA_NAMES]);
  if (!st) return;
  while (zorWithRecord *w = st->innermostWith) {
    st->innermostWith = w->outer;
    freeWithRecord(P, w);
  }
  ZorFreeMem(st);
  P.area[ZOR_AREA_NAMES] = nullptr;
}

zorNamesState &namesState(zorParser &P) {
  auto *st = static_cast<zorNamesState *>(P.area[ZOR_AREA_NAMES]);
  if (!st) {
    st = static_cast<zorNamesState *>(P.alloc(sizeof(zorNamesState)));
    if (!st) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    P.area[ZOR_AREA_NAMES] = st;
    P.areaCleanup[ZOR_AREA_NAMES] = cleanUpNames;
  }
  return *st;
}

zorArgList *argumentsOf(zorParser &P, const zorGrammarValue *arguments) {
  if (!arguments || arguments->number == 0) return nullptr;  // no parentheses
  auto *list = static_cast<zorArgList *>(arguments->list);
  return list ? list : emptyArgumentList(P);                  // "()"
}

zorNameNode *lastLink(zorNameNode *chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

void setIntegerConstant(zorExpr &e, int16_t value) {
  memset(&e, 0, sizeof e);
  e.flags = ZOR_EXPR_CONSTANT;
  e.datatype = ZOR_DT_INTEGER;
  e.constValue.vt = ZOR_VT_I2;
  e.constValue.iVal = value;
}

// Resolves a designator for a context that uses its value; a name that
// fails becomes the Integer 1 so that compilation goes on.
void resolveForValue(zorParser &P, zorExpr &e, uint16_t extraFlags = 0) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return;
  zorStatus r = resolveName(P, e, ZOR_RESOLVE_DECLARE | extraFlags, 0);
  if (r == ZOR_ERR_VARIABLE_UNDEFINED) r = P.compileError(r, e.nameChain->name);
  if (r) substituteErrorValue(P, e);
}

}  // namespace

namespace zorAction {

void newNameNode(zorParser &P, zorGrammarValue &r, const zorGrammarValue &identifier) {
  zorNameNode *link = ::newNameNode(P, identifier.text ? identifier.text : "", identifier.type);
  memset(&r.expr, 0, sizeof r.expr);
  r.expr.flags = ZOR_EXPR_UNRESOLVED;
  r.expr.nameChain = link;
}

void linkDesignator(zorParser &P, zorGrammarValue &r, const zorGrammarValue *arguments,
                    const zorGrammarValue *members) {
  if (zorNameNode *last = lastLink(r.expr.nameChain)) {
    if (zorArgList *args = argumentsOf(P, arguments)) {
      if (last->args)  // a second list on one link calls what the first returns
        last->next = newArgumentLink(P, args);
      else
        last->args = args;
    }
  }
  if (members && members->expr.nameChain)
    r.expr.nameChain = appendNameChain(r.expr.nameChain, members->expr.nameChain);
}

void markMemberLink(zorParser &, zorGrammarValue &link, int memberOperator) {
  // "!" is the marked form; the member dot is the plain one.
  if (memberOperator == '!' && link.expr.nameChain)
    link.expr.nameChain->linkFlags |= ZOR_LINK_MEMBER_MARK;
}

void newArgumentsLink(zorParser &P, zorGrammarValue &r, const zorGrammarValue &arguments,
                      const zorGrammarValue &further) {
  zorArgList *args = static_cast<zorArgList *>(arguments.list);
  zorNameNode *link = newArgumentLink(P, args ? args : emptyArgumentList(P));
  zorNameNode *rest = further.expr.nameChain;
  memset(&r.expr, 0, sizeof r.expr);
  r.expr.flags = ZOR_EXPR_UNRESOLVED;
  r.expr.nameChain = appendNameChain(link, rest);
}

void copyWithDesignator(zorParser &P, zorGrammarValue &r) {
  zorWithRecord *w = namesState(P).innermostWith;
  if (!w) {
    P.raiseErrorfOnce(ZOR_ERR_WITH_SYNTAX);
    return;
  }
  zorExpr out{};
  buildWithDesignator(P, out, w->designator, r.expr.nameChain);
  r.expr = out;
}

// The designators bound without being made values (SET values, IS operands,
// array names) stand for the object itself, not for its default member.
void resolveDesignator(zorParser &P, zorGrammarValue &r) {
  if (r.expr.flags & ZOR_EXPR_UNRESOLVED) r.expr.flags |= ZOR_EXPR_OBJECT_SELF;
  resolveForValue(P, r.expr);
}

void compileOperand(zorParser &P, zorGrammarValue &r) {
  if (!::foldConstantName(P, r.expr)) resolveForValue(P, r.expr);
}

void compileArgumentOperand(zorParser &P, zorGrammarValue &r) {
  if (::foldConstantName(P, r.expr)) return;
  bool own = (r.expr.flags & ZOR_EXPR_OBJECT_SELF) != 0;
  r.expr.flags |= ZOR_EXPR_OBJECT_SELF;
  resolveForValue(P, r.expr);
  if (!own) r.expr.flags &= (uint16_t)~ZOR_EXPR_OBJECT_SELF;
}

void foldConstantName(zorParser &P, zorGrammarValue &r, const zorGrammarValue &identifier) {
  const char *name = identifier.text ? identifier.text : "";
  zorConstSymbol *c = findConstantName(P.instance, &P, name);
  if (!c) {
    setIntegerConstant(r.expr, 1);
    return;
  }
  c->flags |= ZOR_VAR_USED;
  memset(&r.expr, 0, sizeof r.expr);
  copyVariant(static_cast<zorContext *>(&P), &r.expr.constValue, &c->value);
  r.expr.flags = ZOR_EXPR_CONSTANT;
  r.expr.datatype = c->datatype;
}

void makeValue(zorParser &P, zorGrammarValue &r) {
  if (!(r.expr.flags & ZOR_EXPR_UNRESOLVED)) return;
  if (materializeNameExpr(P, r.expr)) substituteErrorValue(P, r.expr);
}

void compileValueExpression(zorParser &P, zorGrammarValue &r) {
  zorExpr &e = r.expr;
  if (!(e.flags & ZOR_EXPR_UNRESOLVED)) return;  // constants stay pending for folding
  resolveForValue(P, e);
  if (!(e.flags & ZOR_EXPR_UNRESOLVED)) return;
  if (zorDtIsArray(e.datatype) || (e.datatype & ZOR_DT_DYNARRAY)) {
    P.raiseErrorfOnce(ZOR_ERR_INVALID_USE_ARRAY_VARIABLE);
    endNameChain(P, e, 0);
    setIntegerConstant(e, 0);
    return;
  }
  if (materializeNameExpr(P, e)) substituteErrorValue(P, e);
}

void setOptionExplicit(zorParser &P) { declState(P).optionExplicit = 1; }

void beginWithBlock(zorParser &P, const zorGrammarValue &designator) {
  zorNamesState &st = namesState(P);
  auto *w = static_cast<zorWithRecord *>(P.alloc(sizeof(zorWithRecord)));
  if (!w) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  w->designator = designator.expr;
  memset(&w->designator.constValue, 0, sizeof w->designator.constValue);
  if (designator.expr.flags & ZOR_EXPR_CONSTANT)
    copyVariant(static_cast<zorContext *>(&P), &w->designator.constValue,
                &designator.expr.constValue);
  w->designator.nameChain = nullptr;
  w->outer = st.innermostWith;
  st.innermostWith = w;
  w->designator.nameChain = copyNameChain(P, designator.expr.nameChain);
}

void endWithBlock(zorParser &P) {
  zorNamesState &st = namesState(P);
  if (zorWithRecord *w = st.innermostWith) {
    st.innermostWith = w->outer;
    freeWithRecord(P, w);
  }
}

// ---- argument lists (the argument records are name resolution's) ----------

void makeArgument(zorParser &P, zorGrammarValue &r, const zorGrammarValue &value, int passing) {
  const char *name = value.number != ZOR_ARG_POSITIONAL ? value.text : nullptr;
  uint8_t flags = 0;
  if (value.number == ZOR_ARG_DOT_NAMED) flags |= ZOR_ARGF_NAMED;
  if (passing == ZOR_TOK_BYVAL) flags |= ZOR_ARGF_BYVAL;
  zorArgument *arg = newArgument(P, name, flags, value.saved, value.expr);
  r.list = prependArgument(P, nullptr, arg);
}

void makeMissingArgument(zorParser &P, zorGrammarValue &r) {
  r.list = prependArgument(P, nullptr, newMissingArgument(P));
}

void appendArguments(zorParser &, zorGrammarValue &r, const zorGrammarValue &first,
                     const zorGrammarValue &second) {
  // Lists run from the last argument written: `second`'s elements come first.
  auto *head = static_cast<zorArgList *>(first.list);
  auto *tail = static_cast<zorArgList *>(second.list);
  if (!tail) {
    r.list = head;
    return;
  }
  zorArgList *end = tail;
  while (end->next) end = end->next;
  end->next = head;
  r.list = tail;
}

}  // namespace zorAction
