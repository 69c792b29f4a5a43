// Name chains, their resolution against the scope chain and class member
// tables, and the member paths laid out for the code generators.
#include "names.h"
#include <string.h>
#include "classids.h"
#include "datatype.h"
#include "decl.h"
#include "errors.h"
#include "frame.h"
#include "names_deps.h"
#include "parser.h"
#include "procdecl.h"
#include "prochdr.h"
#include "scope.h"
#include "symbols.h"
#include "variant.h"
#include "varaccess.h"

// ---- small helpers -----------------------------------------------------------

namespace {

// Compile-heap block; out of memory ends the compile.
void *compileAlloc(zorParser &P, uint32_t size) {
  // Callers fill in some fields of the block and read others, such as next and args, without
  // setting them, so they rely on the memory arriving zeroed. They also use the pointer unchecked,
  // so fatal must not come back here.
  void *p = P.alloc(size);
  if (!p) P.fatal(7, 7);
  return p;
}

// Cuts a long name at ZOR_NAME_MAX characters, so dst needs room for ZOR_NAME_MAX + 1 bytes. A
// null src is stored as an empty name, the form a default-member link uses.
void copyName(char *dst, const char *src) {
  size_t n = src ? strlen(src) : 0;
  if (n > ZOR_NAME_MAX) n = ZOR_NAME_MAX;
  memcpy(dst, src ? src : "", n);
  dst[n] = 0;
}

// A suffix demand that the datatype must meet (0 and the new-link 7 ask for
// nothing, 5 asks for no result).
bool demandsType(zorDataType req) {
  return req != ZOR_REQ_NONE && req != ZOR_REQ_NEW_LINK && req != ZOR_REQ_NO_RESULT;
}

bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }
zorDataType elementType(zorDataType dt) { return dt & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY); }

// An argument list that holds at least one written argument (not "()").
bool hasSubscripts(const zorArgList *args) { return args && (args->arg || args->next); }

// Lock classes and areas belong to variable access.
uint8_t lockClassFor(zorDataType dt) { return lockClassOfType(dt); }
uint8_t variableArea(zorExpr &e, const zorVarSymbol *var) { return variableAreaCode(e, var); }

// The declaration list of a procedure, class member or application-data-type
// member entry; null for any other entry.
zorProcDescriptor *declsOf(zorSymbol *s) {
  if (!s) return nullptr;
  if (auto *p = dynamic_cast<zorProcSymbol *>(s)) return p->decls;
  if (auto *m = dynamic_cast<zorMemberSymbol *>(s)) return m->decls;
  if (auto *a = dynamic_cast<zorAdtMemberSymbol *>(s)) return a->decls;
  return nullptr;
}

// A link bound to something that is called (a procedure, a class member, an
// application-data-type member with declarations).
bool isCallable(const zorNameNode *link) {
  // The entry test covers a procedure link whose declaration has not been chosen yet. Members and
  // application data entries count once a declaration is bound.
  return link->decl || (link->entry && link->entry->kind == ZOR_SYM_PROC);
}

// The datatype a bound link yields (before subscripts are applied).
zorDataType linkDataType(const zorNameNode *link) {
  // The chosen declaration comes first because overloads under one entry can differ in result
  // type. Callers that need the final type must therefore ask after decl has been set.
  if (link->decl) return link->decl->resultType;
  if (link->entry) return link->entry->datatype;
  return ZOR_DT_VARIANT;  // bound late
}

// The datatype the next link sees as its owner: an array indexed by the
// link's subscripts yields its element.
zorDataType ownerDataType(const zorNameNode *link) {
  zorDataType dt = linkDataType(link);
  return (isArrayType(dt) && hasSubscripts(link->args)) ? elementType(dt) : dt;
}

// The high part of a record datatype selects the type record. A zero there means no particular
// type is known, for example a generic object, and gives null just like a datatype without the
// record bit.
zorRecordTypeSymbol *typeRecordOf(zorInstance *instance, zorDataType dt) {
  if (!(dt & ZOR_DT_RECORD) || zorDtHigh(dt) == 0) return nullptr;
  return classRecordOf(instance, zorDtHigh(dt));
}

// The cast turns a plain record type into null as well, so callers need one null test for "no type
// known" and "not a class".
zorClassTypeSymbol *classRecordOfType(zorInstance *instance, zorDataType dt) {
  return dynamic_cast<zorClassTypeSymbol *>(typeRecordOf(instance, dt));
}

// Whether the value of an object of this type is its default member.
bool hasImplicitDefault(zorInstance *instance, zorDataType dt) {
  // A type with no class record counts as having a default member; ZOR_CLASS_NO_DEFAULT on a known
  // class is what rules it out.
  zorClassTypeSymbol *cls = classRecordOfType(instance, dt);
  return !(cls && (cls->classFlags & ZOR_CLASS_NO_DEFAULT));
}

// A default-member link: no name, no suffix demand.
zorNameNode *newDefaultLink(zorParser &P) { return newNameNode(P, "", ZOR_REQ_NONE); }

// Inserts an empty-named link after `link` that takes over its arguments.
void moveArgsToDefaultLink(zorParser &P, zorNameNode *link) {
  // For example, list(3) becomes list followed by an empty-named link that holds (3). The list
  // moves rather than being shared, so that freeNameChain releases it once. The new link is still
  // unbound; a caller walking the chain must read link->next after this call to reach it.
  zorNameNode *d = newDefaultLink(P);
  d->args = link->args;
  link->args = nullptr;
  d->next = link->next;
  link->next = d;
}

void insertAfter(zorNameNode *link, zorNameNode *added) {
  added->next = link->next;
  link->next = added;
}

// Reports once per statement (no error since the parser last recovered).
zorStatus reportOnce(zorParser &P, zorStatus number, const char *a = nullptr,
                     const char *b = nullptr) {
  // The fixed return value tells failNameChain that the message is out, so it raises no second
  // one.
  P.raiseErrorfOnce(number, a, b);
  return ZOR_ERR_ERROR_ALREADY_REPORTED;
}

// The class being compiled by a class compile, else null.
zorClassTypeSymbol *currentClass(zorParser &P) {
  if (zorDtLow(P.classType) != ZOR_DT_OBJECT) return nullptr;
  return classRecordOfType(P.instance, P.classType);
}

// Binds `link` against the class without keeping anything: the caller only
// learns whether a member fits.
bool probeClassMember(zorParser &P, zorClassTypeSymbol *cls, zorNameNode *link, uint16_t mode,
                      bool isSet, zorDataType valueType) {
  // The binding writes decl, entry and args into this copy on the stack, while the real link keeps
  // its own. The argument list itself is shared between the two, which is why the cleanup below
  // must not free it.
  zorNameNode probe = *link;
  zorNameNode *after = link->next;
  resolveClassMember(P, cls, &probe, mode, isSet, valueType);
  // Undo the default-member links the binding may have inserted.
  while (probe.next != after) {
    // Binding foo(1) can leave the copy followed by an empty link holding (1) and then by the old
    // successor. The loop takes out whatever lies before that successor. Both pointers of the
    // extra node are cleared first, because freeNameChain would otherwise free the arguments and
    // the rest of the real chain.
    zorNameNode *extra = probe.next;
    probe.next = extra->next;
    extra->args = nullptr;  // they were the link's own arguments
    extra->next = nullptr;
    freeNameChain(P, extra);
  }
  return probe.decl != nullptr;
}

// The entry the first name binds to when nothing is found by the scope
// chain (step 2 of the first link). 0 with *found set, -2113 unreported or
// -2433.
zorStatus resolveUnknownFirst(zorParser &P, zorExpr &e, uint16_t mode, zorDataType valueType,
                              bool isSet, zorSymbol **found) {
  // The candidates are tried in a fixed order: a member of the current class, a member of the
  // host's default object, a dialog type, and last a new implicit variable. The first that fits
  // wins, so reordering them changes what existing names mean.
  zorInstance *I = P.instance;
  zorNameNode *head = e.nameChain;
  *found = nullptr;

  // A member of the class being compiled, reached through "me".
  if (zorClassTypeSymbol *cls = currentClass(P)) {
    if (probeClassMember(P, cls, head, mode, isSet, valueType)) {
      zorSymbol *me = findName("me", I, ZOR_LOOKUP_NO_CALLBACKS);
      if (me) {
        // The written name becomes the second link and "me" the first. The probe kept no binding,
        // so resolveName binds the member properly when it walks the further links.
        zorNameNode *link = newNameNode(P, "me", ZOR_REQ_NONE);
        link->next = head;
        e.nameChain = link;
        *found = me;
        return 0;
      }
    }
  }

  // A member of the host's default object.
  if (zorScopeTables *t = scopeTablesOf(I, false)) {
    if (zorVarSymbol *dv = t->defaultVariable) {
      // An explicitly set default class takes precedence over the class found through the
      // variable's datatype. With neither, the default object is passed over.
      zorClassTypeSymbol *cls = t->defaultClass ? t->defaultClass : classRecordOfType(I, dv->datatype);
      if (cls && probeClassMember(P, cls, head, mode, isSet, valueType)) {
        zorNameNode *link = newNameNode(P, dv->name, ZOR_REQ_NONE);
        link->next = head;
        e.nameChain = link;
        *found = dv;
        return 0;
      }
    }
  }

  // An application dialog type stands for its hidden variable "_" + name.
  zorSymbol *type = findType(head->name, I, 0);
  if (type && zorDtKind(type->datatype) == ZOR_DT_APP_DIALOG) {
    char hidden[ZOR_NAME_BUF];
    hidden[0] = '_';
    copyName(hidden + 1, head->name);
    // The underscore can push a full-length name one character past the limit. Cutting it here
    // makes the lookup, the declaration and the link's stored name agree on one spelling.
    hidden[ZOR_NAME_MAX] = 0;
    zorSymbol *s = findName(hidden, I, ZOR_LOOKUP_NO_CALLBACKS);
    if (!s) {
      // The hidden variable is declared at the first use of the dialog name; later uses find it
      // through the lookup above.
      zorVarSymbol *v = declareVariableOfType(P, hidden, 0, type->datatype, false, nullptr);
      if (!v) return ZOR_ERR_ERROR_ALREADY_REPORTED;
      v->flags |= ZOR_VAR_HIDDEN;
      s = v;
    }
    // The link is renamed to the variable it now stands for, so that later steps and messages see
    // the name of the bound entry.
    copyName(head->name, hidden);
    *found = s;
    return 0;
  }

  // A name with arguments or members is not declared implicitly, since nothing would say what
  // array or type it should have. Without ZOR_RESOLVE_DECLARE the status goes back unreported and
  // the caller decides whether it is an error.
  if (head->next || head->args) {
    if (mode & ZOR_RESOLVE_DECLARE) return P.compileError(ZOR_ERR_VARIABLE_UNDEFINED, head->name);
    return ZOR_ERR_VARIABLE_UNDEFINED;
  }
  if (!(mode & ZOR_RESOLVE_DECLARE)) return ZOR_ERR_VARIABLE_UNDEFINED;
  // A type suffix on the name fixes the type of the new variable; with no suffix demand a zero
  // type is passed on.
  zorDataType req = demandsType(head->requestedType) ? head->requestedType : 0;
  zorVarSymbol *v = declareImplicitVariable(P, head->name, req);
  if (!v) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  *found = v;
  return 0;
}

// The function-result rule: a function's own name inside its body. Returns
// the entry to bind (null: not found).
zorSymbol *applyFunctionResultRule(zorParser &P, zorSymbol *s, const zorNameNode *head,
                                   uint16_t mode) {
  // Inside a function f, f = 1 binds the result entry, because it is a bare assignment and f is
  // not void. Reading f(2) goes on to the module names and finds the procedure, which makes it a
  // recursive call. An assignment skips procedures in both tables, and a null result sends
  // resolveName on to its implicit rules.
  bool assign = (mode & ZOR_RESOLVE_ASSIGN) != 0;
  if (zorDtKind(s->datatype) != ZOR_DT_VOID && assign && !head->args && !head->next) return s;
  zorSymbol *m = findModuleName(head->name, P.instance);
  if (m && !(assign && m->kind == ZOR_SYM_PROC)) return m;
  zorSymbol *g = findPermanentName(head->name, P.instance);
  if (g && !(assign && g->kind == ZOR_SYM_PROC)) return g;
  return nullptr;
}

// The default member of a last link that yields an object (step 9). A
// procedure or method called as a statement has its result discarded, so
// that result's default member is never wanted.
void addDefaultMemberLink(zorParser &P, zorExpr &e, zorNameNode *link, bool qualifies,
                          uint16_t mode) {
  // The added link is left unbound. resolveName reads the next pointer after this call, so its
  // member loop binds the new link in turn.
  if (link->next || !qualifies || !linkYieldsObject(link)) return;
  if ((mode & ZOR_RESOLVE_CALL) && isCallable(link)) return;
  zorDataType dt = linkDataType(link);
  if (isArrayType(dt) && !hasSubscripts(link->args)) return;  // a whole array
  // These flags ask for the object itself, as in a Set assignment, so reading its default member
  // would yield the wrong value.
  if (e.flags & (ZOR_EXPR_OBJECT_SELF | ZOR_EXPR_OBJECT_REF)) return;
  if (!hasImplicitDefault(P.instance, dt)) return;
  link->next = newDefaultLink(P);
}

// The suffix check of a bound link (step 5): reports and drops a demand the
// datatype does not meet.
void checkSuffix(zorParser &P, zorNameNode *link) {
  // The link must already be bound, because the comparison uses the type it yields. For arrays the
  // element type is compared, so a String suffix fits an array of strings, and it also fits a
  // fixed-length string.
  if (!demandsType(link->requestedType)) return;
  zorDataType want = zorDtKind(link->requestedType);
  zorDataType have = zorDtKind(elementType(linkDataType(link)));
  if (want == have || (want == ZOR_DT_STRING && have == ZOR_DT_FIXSTRING)) return;
  zorStatus number = ZOR_ERR_VARIABLE_TYPE_CONFLICT;
  if (isCallable(link))
    number = ZOR_ERR_INVALID_RETURN_TYPE;
  else if (link->entry && link->entry->kind == ZOR_SYM_FUNC_RESULT)
    number = ZOR_ERR_FUNCTION_TYPE_CONFLICT;
  P.compileError(number, link->name);
  // Dropping the demand lets resolution go on with the real type after the message, without
  // testing the same suffix again.
  link->requestedType = ZOR_REQ_NONE;
}

// Binds a further link (a member). 0, 1 when the member is bound late (the
// chain ends there), or -2433.
zorStatus resolveMemberLink(zorParser &P, zorExpr &e, zorNameNode *owner, zorNameNode *link,
                            uint16_t mode, bool isSet, zorDataType valueType) {
  // The owner has to be bound first, since its type decides where the member is looked up: object
  // types use class declarations, other types use record fields. This is why resolveName walks the
  // chain from head to tail.
  zorInstance *I = P.instance;
  zorDataType ot = ownerDataType(owner);
  if (isObjectKind(ot)) {
    zorClassTypeSymbol *cls = classRecordOfType(I, ot);
    if (cls) resolveClassMember(P, cls, link, mode, isSet, valueType);
    if (!link->decl) {
      // A late-bound class accepts an unknown member: the expression becomes a Variant and the
      // link is marked for run time. Returning 1 stops the caller, because without a known type
      // the links after this one cannot be checked either.
      if (cls && (cls->classFlags & ZOR_CLASS_LATE_BOUND)) {
        e.datatype = ZOR_DT_VARIANT;
        e.flags |= ZOR_EXPR_LATE_BOUND;
        link->linkFlags |= ZOR_LINK_LATE;
        link->entry = nullptr;
        return 1;
      }
      const char *className = cls && cls->name ? cls->name : "";
      // An empty name here means that a default member was wanted and the class has none, so the
      // message gives the class. The two context flags on the expression choose messages that
      // speak of an unsupported operation, for expressions whose source never named a member.
      if (!link->name[0]) return reportOnce(P, ZOR_ERR_NO_DEFAULT_MEMBER, className);
      if (!(e.flags & ZOR_EXPR_MSG_CONTEXT1))
        return reportOnce(P, ZOR_ERR_NOT_A_MEMBER, link->name, className);
      if (!(e.flags & ZOR_EXPR_MSG_CONTEXT2)) return reportOnce(P, ZOR_ERR_OP_NOT_SUPPORTED_TYPES);
      return reportOnce(P, ZOR_ERR_OP_NOT_SUPPORTED_TYPE);
    }
    // A member with this bit still binds and compiles; it raises a warning and nothing more.
    if (link->decl->flags & 0x0001) {
      const char *className = cls->name ? cls->name : "";
      if (!link->name[0])
        P.raiseErrorf(ZOR_WARN_OBSOLETE_DEFAULT_MEMBER, className);
      else
        P.raiseErrorf(ZOR_WARN_OBSOLETE_MEMBER, link->name, className);
    }
  } else {
    // Only the last link of a call statement discards its result. A field in the middle has to
    // yield something for the next link to work on.
    bool isCall = (mode & ZOR_RESOLVE_CALL) && !link->next;
    zorStatus r = findRecordField(P, ot, owner, link, &link->entry, &link->decl, &link->args,
                                  link->requestedType, isCall);
    if (r) return r;
  }

  zorDataType mt = linkDataType(link);
  // Arguments make sense on something callable or on an array. For an object-valued class member
  // they have already been moved to a default link if the binding chose that.
  if (link->args && !isCallable(link) && !isArrayType(mt))
    return P.compileError(ZOR_ERR_UNKNOWN_ARRAY_FUNCTION, link->name);
  // A whole array cannot own a member, so a.b.x is refused when b is an array without subscripts.
  // As the last link, b may stand for the whole array.
  if (!link->args && isArrayType(mt) && link->next) return P.compileError(ZOR_ERR_ELEMENT_NOT_DEFINED);
  checkSuffix(P, link);
  // An empty-named link without arguments does not qualify. Otherwise a default member that itself
  // yields an object would get another default link, and the chain could grow without end.
  addDefaultMemberLink(P, e, link, link->name[0] || link->args, mode);
  // This must come after the default-member step, which may just have given the link a successor.
  if (link->next && linkYieldsObject(link)) link->linkFlags |= ZOR_LINK_OBJECT_MORE;
  return 0;
}

}  // namespace

// ---- predicates ----------------------------------------------------------------

bool isObjectKind(zorDataType dt) {
  zorDataType k = zorDtKind(dt);
  return k == ZOR_DT_AUTO_OBJECT || k == ZOR_DT_OBJECT_OUT || k == ZOR_DT_OBJECT;
}

// Hidden parameters belong to the declaration but not to the arguments a user writes, so
// matchOverload steps over them. The 0x0800 bit marks the value of a property put, which
// buildMemberPath reads back as the type to store.
bool isHiddenParameter(zorDataType dt) {
  zorDataType k = zorDtKind(dt);
  return k == 1 || k == 9 || k == 10 || k == 11 || (dt & 0x0800) || (dt & 0x1000);
}

// A chosen declaration is judged by its result kind alone, while a variable or field must also
// name a specific type. A procedure without a chosen declaration yields nothing yet.
bool linkYieldsObject(const zorNameNode *link) {
  if (!link) return false;
  if (link->decl) return isObjectKind(link->decl->resultType);
  if (!link->entry || link->entry->kind == ZOR_SYM_PROC) return false;
  zorDataType dt = link->entry->datatype;
  return isObjectKind(dt) && zorDtHigh(dt) != 0;
}

// Returns the first declaration whose visible parameters agree with the prototype in number, order
// and kind, or null, also when there is no prototype. A search for function or property get
// accepts either of the two; any other invoke kind must be equal.
zorProcDescriptor *matchOverload(zorProcDescriptor *list, const zorProcDescriptor *prototype,
                                 uint32_t invokeKind, zorDataType valueType) {
  if (!prototype) return nullptr;
  for (zorProcDescriptor *d = list; d; d = d->next) {
    bool kindFits = invokeKind == (ZOR_INVOKE_FUNC | ZOR_INVOKE_PROPGET)
                        ? (d->invokeKind & invokeKind) != 0
                        : d->invokeKind == invokeKind;
    if (!kindFits || (d->flags & 0x0002) != (prototype->flags & 0x0002)) continue;
    const zorDataType *a = d->params(), *b = prototype->params();
    uint16_t i = 0, j = 0;
    bool same = true;
    for (;;) {
      // The two lists advance separately so that hidden parameters on one side do not shift the
      // comparison. A declaration (hidden, Integer, String) against a prototype (Integer, String)
      // compares index 1 with 0 and 2 with 1, and both lists then end together.
      while (i < d->paramCount && isHiddenParameter(a[i])) {
        // The value parameter of a put is skipped in the count but must still have the kind of the
        // assigned value when the caller gives one.
        if ((a[i] & 0x0800) && valueType && zorDtKind(a[i]) != zorDtKind(valueType)) same = false;
        ++i;
      }
      while (j < prototype->paramCount && isHiddenParameter(b[j])) ++j;
      // Trailing hidden parameters have been skipped by now, so an index short of its count means
      // that one list has a visible parameter left over. The test after the loop rejects that
      // case.
      if (i == d->paramCount || j == prototype->paramCount) break;
      if (zorDtKind(a[i]) != zorDtKind(b[j])) same = false;
      ++i;
      ++j;
    }
    if (same && i == d->paramCount && j == prototype->paramCount) return d;
  }
  return nullptr;
}

// ---- chains ------------------------------------------------------------------------

zorNameNode *newNameNode(zorParser &P, const char *name) {
  return newNameNode(P, name, ZOR_REQ_NEW_LINK);
}

// The name is copied, so the caller keeps its own string. The remaining fields are left as the
// allocation delivers them, which is how a new link starts without arguments, successor or
// binding.
zorNameNode *newNameNode(zorParser &P, const char *name, zorDataType suffixType) {
  auto *n = static_cast<zorNameNode *>(compileAlloc(P, sizeof(zorNameNode)));
  copyName(n->name, name);
  n->requestedType = suffixType;
  return n;
}

// The empty name directs the arguments to the default member of whatever precedes the link. The
// link takes over the list and frees it with the chain.
zorNameNode *newArgumentLink(zorParser &P, zorArgList *args) {
  zorNameNode *n = newNameNode(P, "", ZOR_REQ_NONE);
  n->args = args;
  return n;
}

// The code block, name chain and constant are taken over by plain assignment. From here on they
// belong to the argument and freeArgument releases them, so the caller must not free its copies.
zorArgument *newArgument(zorParser &P, const char *name, uint8_t flags, const zorSavedCode &code,
                         const zorExpr &expr) {
  auto *a = static_cast<zorArgument *>(compileAlloc(P, sizeof(zorArgument)));
  copyName(a->name, name);
  a->flags = flags;
  a->code = code;
  a->expr = expr;
  return a;
}

// An omitted argument is a constant error value with the code that Automation defines for a
// parameter not supplied. It occupies a place in the list, so the arguments after it keep their
// positions.
zorArgument *newMissingArgument(zorParser &P) {
  auto *a = static_cast<zorArgument *>(compileAlloc(P, sizeof(zorArgument)));
  a->expr.datatype = ZOR_DT_MISSING;
  a->expr.flags = ZOR_EXPR_CONSTANT;
  a->expr.constValue.vt = ZOR_VT_ERROR;
  a->expr.constValue.lVal = (int32_t)0x80020004;  // DISP_E_PARAMNOTFOUND
  a->argType = ZOR_DT_MISSING;
  return a;
}

// The new node becomes the head, so a list meant to read in source order has to be built from the
// last argument to the first.
zorArgList *prependArgument(zorParser &P, zorArgList *list, zorArgument *arg) {
  auto *n = static_cast<zorArgList *>(compileAlloc(P, sizeof(zorArgList)));
  n->arg = arg;
  n->next = list;
  return n;
}

// Empty parentheses are kept as one node without an argument, and this count treats them as 0. In
// a longer list a node without an argument still counts, because it holds a position.
uint16_t argumentCount(const zorArgList *list) {
  if (list && !list->arg && !list->next) return 0;
  uint16_t n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

uint16_t nameChainLength(const zorNameNode *chain) {
  uint16_t n = 0;
  for (; chain; chain = chain->next) ++n;
  return n;
}

// Nothing is copied: the tail becomes part of the chain and is freed with it. With an empty chain
// the tail itself is the result, so callers must use the returned pointer.
zorNameNode *appendNameChain(zorNameNode *chain, zorNameNode *tail) {
  if (!chain) return tail;
  zorNameNode *last = chain;
  while (last->next) last = last->next;
  last->next = tail;
  return chain;
}

// Arguments hold expressions, and those hold name chains with arguments of their own, so the
// release is recursive. The constant is cleared only under its flag, because without it the value
// field owns nothing.
void freeArgument(zorParser &P, zorArgument *arg) {
  if (!arg) return;
  freeNameChain(P, arg->expr.nameChain);
  if (arg->expr.flags & ZOR_EXPR_CONSTANT) clearVariant(static_cast<zorContext *>(&P), &arg->expr.constValue);
  if (arg->code.block) ZorFreeMem(arg->code.block);
  ZorFreeMem(arg);
}

void freeArgumentList(zorParser &P, zorArgList *list) {
  while (list) {
    zorArgList *next = list->next;
    freeArgument(P, list->arg);
    ZorFreeMem(list);
    list = next;
  }
}

// The entry and decl pointers are left alone: they refer to symbols that belong to the symbol
// tables and outlive the chain.
void freeNameChain(zorParser &P, zorNameNode *chain) {
  while (chain) {
    zorNameNode *next = chain->next;
    freeArgumentList(P, chain->args);
    freeArgument(P, chain->assigned);
    ZorFreeMem(chain);
    chain = next;
  }
}

zorArgument *copyArgument(zorParser &P, const zorArgument *arg) {
  if (!arg) return nullptr;
  auto *c = static_cast<zorArgument *>(compileAlloc(P, sizeof(zorArgument)));
  *c = *arg;
  // The structure copy left both arguments pointing at the same block and chain. Clearing the
  // pointers at once means there is never a second owner, even if a later allocation ends the
  // compile halfway through.
  c->code.block = nullptr;
  c->expr.nameChain = nullptr;
  memset(&c->expr.constValue, 0, sizeof c->expr.constValue);
  if (arg->code.length && arg->code.block) {
    c->code.block = compileAlloc(P, arg->code.length);
    memcpy(c->code.block, arg->code.block, arg->code.length);
  } else {
    // A length without a block, or a block of length zero, becomes empty code, so the copy never
    // claims bytes it does not have.
    c->code.length = 0;
  }
  if (arg->expr.flags & ZOR_EXPR_CONSTANT)
    copyVariant(static_cast<zorContext *>(&P), &c->expr.constValue, &arg->expr.constValue);
  else
    c->expr.constValue = arg->expr.constValue;
  c->expr.nameChain = copyNameChain(P, arg->expr.nameChain);
  return c;
}

// The tail pointer keeps the arguments in order. The single empty node that stands for "()"
// survives, since copying a null argument gives null.
zorArgList *copyArgumentList(zorParser &P, const zorArgList *list) {
  zorArgList *head = nullptr, **tail = &head;
  for (; list; list = list->next) {
    auto *n = static_cast<zorArgList *>(compileAlloc(P, sizeof(zorArgList)));
    n->arg = copyArgument(P, list->arg);
    *tail = n;
    tail = &n->next;
  }
  return head;
}

// Entry, decl and link flags come along with the structure copy, so a copy of a bound chain counts
// as bound and is not resolved again. Arguments and the assigned value are duplicated, as each
// chain frees its own.
zorNameNode *copyNameChain(zorParser &P, const zorNameNode *chain) {
  zorNameNode *head = nullptr, **tail = &head;
  for (; chain; chain = chain->next) {
    auto *n = static_cast<zorNameNode *>(compileAlloc(P, sizeof(zorNameNode)));
    *n = *chain;
    n->next = nullptr;
    n->args = nullptr;
    n->assigned = nullptr;
    *tail = n;  // linked first, so a fatal error later frees nothing twice
    tail = &n->next;
    n->args = copyArgumentList(P, chain->args);
    n->assigned = copyArgument(P, chain->assigned);
  }
  return head;
}

// The With expression is used again for each member written in its block, so its chain is copied
// while the written links are joined on directly. For With a.b and a written .c the result is
// a.b.c, where only c comes from the caller. Whatever out held before is overwritten without being
// freed.
void buildWithDesignator(zorParser &P, zorExpr &out, const zorExpr &withExpr,
                         zorNameNode *written) {
  out = withExpr;
  memset(&out.constValue, 0, sizeof out.constValue);
  if (withExpr.flags & ZOR_EXPR_CONSTANT)
    copyVariant(static_cast<zorContext *>(&P), &out.constValue, &withExpr.constValue);
  out.nameChain = appendNameChain(copyNameChain(P, withExpr.nameChain), written);
}

// ---- paths -------------------------------------------------------------------------

zorPathElement *allocMemberPath(zorParser &P, uint16_t count) {
  return static_cast<zorPathElement *>(
      compileAlloc(P, (uint32_t)(count ? count : 1) * sizeof(zorPathElement)));
}

void freeMemberPath(zorParser &, zorPathElement *path) {
  if (path) ZorFreeMem(path);
}

// Clearing the unresolved flag along with the chain keeps materializeNameExpr from compiling a
// name that is gone. The code is passed through unchanged, so success and failure paths can both
// end with this call.
zorStatus endNameChain(zorParser &P, zorExpr &e, zorStatus code) {
  freeNameChain(P, e.nameChain);
  e.nameChain = nullptr;
  e.flags &= ~ZOR_EXPR_UNRESOLVED;
  return code;
}

// Raises the message unless that has been done already, and then returns the "already reported"
// status, so callers further up do not repeat it.
zorStatus failNameChain(zorParser &P, zorExpr &e, zorStatus code) {
  if (code != ZOR_ERR_ERROR_ALREADY_REPORTED) P.raiseError(code, 0);
  endNameChain(P, e, code);
  return ZOR_ERR_ERROR_ALREADY_REPORTED;
}

// The path elements point at links of the chain, so neither may be used after this call. Success
// ends here too: compiling a name consumes its chain.
zorStatus endMemberPath(zorParser &P, zorExpr &e, zorPathElement *path, zorStatus code) {
  freeMemberPath(P, path);
  return endNameChain(P, e, code);
}

zorStatus failMemberPath(zorParser &P, zorExpr &e, zorPathElement *path, zorStatus code) {
  freeMemberPath(P, path);
  return failNameChain(P, e, code);
}

// ---- resolution -----------------------------------------------------------------

void resolveClassMember(zorParser &P, zorClassTypeSymbol *cls, zorNameNode *link, uint16_t mode,
                        bool isSet, zorDataType valueType, const zorProcDescriptor *prototype) {
  // Tries the class and its bases, scores the declarations that accept the arguments, and falls
  // back to two detours through a default member. The answer is left in the link's decl and entry;
  // null means nothing fitted, and the caller chooses the message. The link's arguments and
  // successor may change as well.
  zorInstance *I = P.instance;
  bool last = link->next == nullptr;
  bool put = (mode & ZOR_RESOLVE_ASSIGN) && last;
  // In a.b.c = 1 the assignment concerns c alone, so b is looked up as a function or property get
  // and c as a property put. With Set, c would need a put by reference.
  uint32_t kinds = put ? (isSet ? ZOR_INVOKE_PROPPUTREF : ZOR_INVOKE_PROPPUT)
                       : (ZOR_INVOKE_FUNC | ZOR_INVOKE_PROPGET);
  zorDataType req = ((mode & ZOR_RESOLVE_CALL) && last) ? ZOR_REQ_NO_RESULT
                    : demandsType(link->requestedType) ? link->requestedType
                                                       : ZOR_REQ_NONE;
  bool mark = (link->linkFlags & ZOR_LINK_MEMBER_MARK) != 0;
  uint16_t hash = hashName(link->name, false);

  link->entry = nullptr;
  link->decl = nullptr;
  zorProcDescriptor *best = nullptr;
  zorSymbol *bestEntry = nullptr;
  zorArgList *bestArgs = link->args;
  int32_t bestScore = 0;
  bool bestComplete = false;
  enum { PLAIN, DEFAULT_AFTER, ARGS_TO_DEFAULT } shape = PLAIN;

  auto consider = [&](zorProcDescriptor *d, zorSymbol *m, int32_t score, bool complete,
                      zorArgList *args, int s) {
    // A later candidate has to score strictly higher, so on a tie the class nearest to the object
    // wins over its bases. The first candidate is taken whatever its score.
    if (!d || (best && score <= bestScore)) return;
    best = d;
    bestEntry = m;
    bestScore = score;
    bestComplete = complete;
    bestArgs = args;
    shape = (decltype(shape))s;
  };

  for (zorClassTypeSymbol *c = cls; c; c = c->base) {
    zorSymbol *m = c->findMember(I, link->name, hash);
    zorProcDescriptor *decls = declsOf(m);
    if (!decls) continue;
    // With a prototype, scores play no part: the first class whose declarations match it exactly
    // ends the search, and the fallbacks below are skipped.
    if (prototype) {
      if (zorProcDescriptor *d = matchOverload(decls, prototype, kinds, valueType)) {
        best = d;
        bestEntry = m;
        break;
      }
      continue;
    }
    int32_t score = 0;
    bool complete = false;
    zorArgList *args = link->args;
    zorProcDescriptor *d = selectDeclaration(P, decls, req, &args, false, &score, kinds, mark,
                                             valueType, &complete);
    consider(d, m, score, complete, args, PLAIN);
  }

  // A declaration that was found but did not fit completely can still be beaten by a detour with a
  // higher score. If none is better, it stays the answer.
  if (!prototype && !(best && bestComplete)) {
    // (a) a get that takes the arguments, whose object result's default
    // member receives the assignment or the remaining access.
    if ((last && link->name[0]) || (put && link->args)) {
      // For example, c.item(2) = 5 has no put when item is a read-only property returning an
      // object. Its get takes the 2, and a default link added after it receives the 5.
      for (zorClassTypeSymbol *c = cls; c; c = c->base) {
        zorSymbol *m = c->findMember(I, link->name, hash);
        zorProcDescriptor *decls = declsOf(m);
        if (!decls) continue;
        int32_t score = 0;
        bool complete = false;
        zorArgList *args = link->args;
        zorProcDescriptor *d = selectDeclaration(P, decls, ZOR_REQ_NONE, &args, false, &score,
                                                 ZOR_INVOKE_PROPGET, mark, valueType, &complete);
        if (!d || !complete) continue;
        bool toDefault = isObjectKind(d->resultType) && hasImplicitDefault(I, d->resultType);
        if (put && !toDefault) continue;  // a plain get cannot take an assignment
        consider(d, m, score, complete, args, toDefault ? DEFAULT_AFTER : PLAIN);
      }
    }
    // (b) a get without arguments: the arguments go to its result's default member.
    if (link->name[0] && link->args) {
      // For example, c.items(3), where items takes no arguments: the get is chosen with an empty
      // list, and the 3 goes to the default member of its result. The original arguments travel
      // with the candidate so that they can be moved afterwards.
      for (zorClassTypeSymbol *c = cls; c; c = c->base) {
        zorSymbol *m = c->findMember(I, link->name, hash);
        zorProcDescriptor *decls = declsOf(m);
        if (!decls) continue;
        int32_t score = 0;
        bool complete = false;
        zorArgList *none = nullptr;
        zorProcDescriptor *d = selectDeclaration(P, decls, ZOR_REQ_NONE, &none, false, &score,
                                                 ZOR_INVOKE_PROPGET, mark, 0, &complete);
        if (d && complete) consider(d, m, score, complete, link->args, ARGS_TO_DEFAULT);
      }
    }
  }

  link->decl = best;
  link->entry = best ? bestEntry : nullptr;
  if (!best) return;
  // The chain is changed only now that the winner is known, so rejected candidates leave no links
  // behind. In this shape link->args still holds the original list, which the helper moves on.
  if (shape == ARGS_TO_DEFAULT) {
    moveArgsToDefaultLink(P, link);
  } else {
    // The selection can hand back a different argument list through its pointer, so the winner's
    // list is the one to keep.
    link->args = bestArgs;
    if (shape == DEFAULT_AFTER) insertAfter(link, newDefaultLink(P));
  }
  // A negative call number means the host procedure has none yet, so it gets one the first time a
  // name binds to it.
  if (best->bindingKind == ZOR_BIND_HOST && best->callNumber < 0)
    assignExternalProcNumber(P, best, bestEntry ? bestEntry->name : nullptr);
}

// Finds the field in the owner's record type. A plain field comes back with an entry and no
// declaration. In application data types a member may have declarations, and then the arguments
// select one of them and may be replaced through argsInOut.
zorStatus findRecordField(zorParser &P, zorDataType ownerType, const zorNameNode *ownerLink,
                          zorNameNode *link, zorSymbol **entryOut, zorProcDescriptor **declOut,
                          zorArgList **argsInOut, zorDataType requestedType, bool isCall) {
  *entryOut = nullptr;
  *declOut = nullptr;
  if (!(ownerType & ZOR_DT_RECORD))
    return P.compileError(ZOR_ERR_NOT_A_RECORD_TYPE, ownerLink ? ownerLink->name : "");
  zorRecordTypeSymbol *rec = typeRecordOf(P.instance, ownerType);
  zorSymbol *m = rec ? rec->findMember(P.instance, link->name, hashName(link->name, false)) : nullptr;
  if (!m) return P.compileError(ZOR_ERR_NOT_A_FIELD, link->name);
  *entryOut = m;
  if (zorDtKind(ownerType) == ZOR_DT_APP_DATA) {
    if (zorProcDescriptor *decls = declsOf(m)) {
      zorDataType req = demandsType(requestedType) ? requestedType : ZOR_REQ_NONE;
      // A call statement asks for no result only when the name carries no type suffix; a written
      // suffix stays in force.
      if (isCall && req == ZOR_REQ_NONE) req = ZOR_REQ_NO_RESULT;
      int32_t score = 0;
      bool complete = false;
      zorProcDescriptor *d = selectDeclaration(P, decls, req, argsInOut, false, &score, 0,
                                               (link->linkFlags & ZOR_LINK_MEMBER_MARK) != 0, 0,
                                               &complete);
      if (!d) return ZOR_ERR_ERROR_ALREADY_REPORTED;
      *declOut = d;
    }
  }
  return 0;
}

zorStatus resolveName(zorParser &P, zorExpr &e, uint16_t mode, zorDataType valueType) {
  // Binds the chain in place from left to right and sets the datatype and lock data of the
  // expression. Links can be added in front, for "me", or in between, for default members, so a
  // caller must reread e.nameChain and its length afterwards. On failure the chain is left for the
  // caller to free.
  zorInstance *I = P.instance;
  e.flags &= ~(ZOR_EXPR_LATE_BOUND | ZOR_EXPR_SHARED);
  e.lockArea = 0;
  e.lockClass = 0;
  zorNameNode *head = e.nameChain;
  if (!head) return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
  // A Set assignment is recognised by both signs together: assign mode and an expression that
  // wants an object reference. It selects put by reference in the member lookup.
  bool isSet = (mode & ZOR_RESOLVE_ASSIGN) && (e.flags & ZOR_EXPR_OBJECT_REF);

  // 1. The scope chain (and the host's undefined-name callbacks).
  zorSymbol *s = findName(head->name, I, 0);
  if (s && s->kind == ZOR_SYM_FUNC_RESULT) s = applyFunctionResultRule(P, s, head, mode);

  // 2. The implicit rules for a name nothing declares.
  if (!s) {
    zorStatus r = resolveUnknownFirst(P, e, mode, valueType, isSet, &s);
    if (r) return r;
    // Step 2 may have put "me" or the host's default variable in front of the written name. The
    // old head would then be the second link, and the entry would be bound to the wrong one.
    head = e.nameChain;
  }

  // 3. What the entry's kind implies for locks and temporaries.
  if (s->kind == ZOR_SYM_PARAM) {
    e.flags |= ZOR_EXPR_SHARED;
    auto *v = static_cast<zorVarSymbol *>(s);
    e.lockArea = (uint8_t)paramNumberOfPosition(v->slot);
    e.lockClass = lockClassFor(s->datatype);
    // A parameter of any object kind reserves a temporary entry in the frame, whereas a variable
    // does so only for the AUTO_OBJECT kind. Without a frame state there is nothing to reserve.
    if (isObjectKind(s->datatype))
      if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
  } else if (s->kind == ZOR_SYM_VAR) {
    auto *v = static_cast<zorVarSymbol *>(s);
    e.lockClass = lockClassFor(s->datatype);
    e.lockArea = variableArea(e, v);
    if (zorDtKind(s->datatype) == ZOR_DT_AUTO_OBJECT)
      if (zorFrameState *f = frameStateOf(P)) f->addTempEntry();
  }

  // 4. Bind the link; a procedure picks the declaration its arguments fit.
  head->entry = s;
  head->decl = nullptr;
  if (s->kind == ZOR_SYM_PROC) {
    // A procedure called as a statement is selected without asking for a result. If links follow,
    // its result is needed as their owner, so the normal demand applies.
    zorDataType req = ((mode & ZOR_RESOLVE_CALL) && !head->next) ? ZOR_REQ_NO_RESULT
                      : demandsType(head->requestedType) ? head->requestedType
                                                         : ZOR_REQ_NONE;
    int32_t score = 0;
    bool complete = false;
    zorProcDescriptor *d = selectDeclaration(P, declsOf(s), req, &head->args, false, &score, 0,
                                             (head->linkFlags & ZOR_LINK_MEMBER_MARK) != 0,
                                             valueType, &complete);
    if (!d) return ZOR_ERR_ERROR_ALREADY_REPORTED;
    head->decl = d;
  }
  // Read after the selection, because for a procedure the type is that of the chosen declaration.
  zorDataType dt = linkDataType(head);

  // 5. Suffix check.
  checkSuffix(P, head);

  // 6. "me" outside a class.
  if (s->kind == ZOR_SYM_VAR && (static_cast<zorVarSymbol *>(s)->flags & ZOR_VAR_IS_ME) &&
      zorDtKind(s->datatype) == ZOR_DT_VOID)
    return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);

  // 7. Used; a variable gets its storage now.
  s->markUsed();
  if (auto *v = dynamic_cast<zorVarSymbol *>(s)) {
    v->flags |= ZOR_VAR_USED;
    // A negative slot means that no storage has been given out, so a variable that is never used
    // takes up none. Parameters already have their position and are left out.
    if (s->kind == ZOR_SYM_VAR && v->slot < 0) assignVariableStorage(P, v);
  }

  // 8. Arguments on the first link.
  if (head->args) {
    bool valueKind = s->kind == ZOR_SYM_PARAM || s->kind == ZOR_SYM_FUNC_RESULT ||
                     s->kind == ZOR_SYM_CONST || s->kind == ZOR_SYM_VAR;
    // With an object variable, list(3) is a call of its default member, so the arguments move to a
    // new link. An array of objects keeps them as subscripts instead.
    if (valueKind && !head->decl && isObjectKind(dt) && !isArrayType(dt)) {
      moveArgsToDefaultLink(P, head);
    } else if (!(s->kind == ZOR_SYM_PROC || s->kind == ZOR_SYM_TYPE || isArrayType(dt) ||
                 zorDtKind(dt) == ZOR_DT_APP_DIALOG)) {
      return reportOnce(P, ZOR_ERR_UNKNOWN_ARRAY_FUNCTION, head->name);
    }
  } else if (isArrayType(dt) && head->next) {
    return P.compileError(ZOR_ERR_ELEMENT_NOT_DEFINED);
  }

  // 9, 10. Default member of a last link; objects with further links.
  addDefaultMemberLink(P, e, head, head->name[0] != 0, mode);
  if (head->next && linkYieldsObject(head)) head->linkFlags |= ZOR_LINK_OBJECT_MORE;

  // Further links: members.
  zorNameNode *last = head;
  // The next pointer is read after the link has been bound, so default-member links inserted on
  // the way are visited as well. The owner follows one step behind and is always bound already.
  for (zorNameNode *owner = head, *link = head->next; link; owner = link, link = link->next) {
    zorStatus r = resolveMemberLink(P, e, owner, link, mode, isSet, valueType);
    if (r == 1) return 0;  // bound late: the rest is resolved at run time
    if (r) return r;
    last = link;
  }

  // End of the chain.
  dt = linkDataType(last);
  if (isArrayType(dt) && hasSubscripts(last->args)) dt = elementType(dt);
  e.datatype = dt;
  zorSymbol *first = e.nameChain->entry;
  // When a record parameter was the starting point, the lock class follows the item finally
  // reached, not the record as a whole.
  if ((e.flags & ZOR_EXPR_SHARED) && first && zorDtKind(first->datatype) == ZOR_DT_RECORD)
    e.lockClass = lockClassFor(dt);
  if ((mode & ZOR_RESOLVE_ASSIGN) && (e.flags & ZOR_EXPR_SHARED) && e.lockClass == 2 && first &&
      !isObjectKind(first->datatype))
    e.lockClass = 1;
  // A property that offers only a get cannot receive an object reference, even though the lookup
  // found a declaration for it.
  if (last->decl && last->decl->invokeKind == ZOR_INVOKE_PROPGET && (mode & ZOR_RESOLVE_ASSIGN) &&
      (e.flags & (ZOR_EXPR_OBJECT_SELF | ZOR_EXPR_OBJECT_REF)))
    return P.compileError(ZOR_ERR_SET_NOT_SUPPORTED);
  return 0;
}

// ---- laying out ---------------------------------------------------------------------

int buildMemberPath(zorParser &P, zorNameNode *chain, zorPathElement *path, zorDataType *typeOut,
                    zorDataType *putValueTypeOut) {
  // Fills one element per link and returns the index of the last one, not a count. The chain must
  // be bound and not empty, and the path needs room for nameChainLength elements.
  zorInstance *I = P.instance;
  if (putValueTypeOut) *putValueTypeOut = 0;
  int i = 0;
  for (zorNameNode *link = chain; link; link = link->next, ++i) {
    zorPathElement &pe = path[i];
    memset(&pe, 0, sizeof pe);
    pe.link = link;
    bool late = (link->linkFlags & ZOR_LINK_LATE) != 0;
    // A late link has no type known at compile time, so it is laid out as a Variant with no record
    // type.
    pe.datatype = late ? ZOR_DT_VARIANT : linkDataType(link);
    pe.ownType = late ? nullptr : typeRecordOf(I, elementType(pe.datatype));
    if (isArrayType(pe.datatype) && hasSubscripts(link->args)) pe.flags |= ZOR_PE_SUBSCRIPTS;
    if (i == 0) {
      if (auto *v = dynamic_cast<zorVarSymbol *>(link->entry))
        if (link->entry->kind == ZOR_SYM_PROC && (v->flags & 0x0040)) pe.flags |= ZOR_PE_BUILTINS;
    } else {
      zorPathElement &prev = path[i - 1];
      pe.ownerType = prev.ownType;
      zorDataType owner = elementType(prev.datatype);
      if (link->entry && link->entry->kind == ZOR_SYM_FIELD && zorDtKind(owner) == ZOR_DT_APP_DATA)
        pe.flags |= ZOR_PE_ADT_MEMBER;
      if (isObjectKind(owner)) {
        pe.flags |= ZOR_PE_OBJECT_MEMBER;
        // The caller needs the type that the put expects in order to convert the assigned value.
        // It is the parameter carrying the 0x0800 bit, searched from the end and returned without
        // that bit; if none is found, the output stays 0.
        if (!link->next && putValueTypeOut && link->decl &&
            (link->decl->invokeKind == ZOR_INVOKE_PROPPUT ||
             link->decl->invokeKind == ZOR_INVOKE_PROPPUTREF)) {
          const zorDataType *p = link->decl->params();
          for (int k = link->decl->paramCount - 1; k >= 0; --k)
            if (p[k] & 0x0800) {
              *putValueTypeOut = p[k] & ~(zorDataType)0x0800;
              break;
            }
        }
      }
    }
    // Leaving by break keeps i on the last element; running out through the loop header would
    // leave it one past. A late link ends the path early, because the links after it were never
    // bound.
    if (late || !link->next) break;
  }
  path[i].flags |= ZOR_PE_LAST;
  if (typeOut) {
    const zorPathElement &pe = path[i];
    if (pe.link->linkFlags & ZOR_LINK_LATE)
      *typeOut = ZOR_DT_VARIANT;
    else
      *typeOut = (pe.flags & ZOR_PE_SUBSCRIPTS) ? elementType(pe.datatype) : pe.datatype;
  }
  return i;
}

// Merges record fields into their owners, so that p.a.b is reached with one offset. With a at 4
// and b at 2, the first pass gives a the offset 2 and the type of b; the second gives p the offset
// 0 + 4 + 2 = 6, and the path shrinks to p alone. Working from the end lets the sums build up this
// way.
int foldFieldOffsets(zorParser &, zorPathElement *path, int last) {
  for (int i = last; i >= 1; --i) {
    zorPathElement &pe = path[i];
    zorSymbol *entry = pe.link->entry;
    if (!entry || entry->kind != ZOR_SYM_FIELD || (pe.link->linkFlags & ZOR_LINK_LATE)) continue;
    zorPathElement &owner = path[i - 1];
    zorDataType ok = zorDtKind(elementType(owner.datatype));
    // Fields merge only into owners in this range of record kinds. A member of an object has no
    // fixed offset in its owner and keeps its own element.
    if (ok < ZOR_DT_RECORD || ok > ZOR_DT_APP_DIALOG) continue;
    uint16_t fieldOffset = static_cast<zorFieldSymbol *>(entry)->offset;
    zorSymbol *oe = owner.link->entry;
    bool movable = oe && !isArrayType(owner.datatype) &&
                   (oe->kind == ZOR_SYM_PARAM || oe->kind == ZOR_SYM_FIELD || oe->kind == ZOR_SYM_VAR);
    // An array element or the result of a call has to be computed first, so its element cannot
    // absorb the field. The offset then stays on the field's own element.
    if (!movable) {
      pe.offset = (uint16_t)(pe.offset + fieldOffset);
      continue;
    }
    // The owner takes the field's place: its datatype, flags and link flags.
    owner.offset = (uint16_t)(owner.offset + fieldOffset + pe.offset);
    // The field's flags include the mark for the end of the path, so the owner inherits it when
    // the field was last. The link flags are written into the chain itself, which therefore no
    // longer describes the source name.
    owner.datatype = pe.datatype;
    owner.ownType = pe.ownType;
    owner.flags = (uint16_t)(pe.flags | ZOR_PE_ADDRESS);
    owner.link->linkFlags = pe.link->linkFlags;
    // Closes the gap in the path. The dropped link still belongs to the chain and is freed with
    // it.
    for (int k = i; k < last; ++k) path[k] = path[k + 1];
    --last;
  }
  return last;
}

// ---- compiling names --------------------------------------------------------------

namespace {

// Resolves a chain not bound yet (implicit declaration allowed).
zorStatus ensureResolved(zorParser &P, zorExpr &e) {
  if (!e.nameChain) return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
  // A bound entry or the late mark on the first link shows that resolveName has already run. A
  // second run would insert default-member links again.
  if (e.nameChain->entry || (e.nameChain->linkFlags & ZOR_LINK_LATE)) return 0;
  zorStatus r = resolveName(P, e, ZOR_RESOLVE_DECLARE, 0);
  // resolveName can return this status without a message, so it is reported here, where the name
  // is still available.
  return r == ZOR_ERR_VARIABLE_UNDEFINED ? P.compileError(r, e.nameChain->name) : r;
}

zorStatus compilePath(zorParser &P, zorExpr &e, bool addressWanted, zorDataType *typeOut) {
  zorStatus r = ensureResolved(P, e);
  if (r) return endNameChain(P, e, r);
  zorDataType dt = 0;
  // The chain is measured after it has been resolved, since resolving can add links and the path
  // needs an element for each.
  zorPathElement *path = allocMemberPath(P, nameChainLength(e.nameChain));
  int last = buildMemberPath(P, e.nameChain, path, &dt, nullptr);
  last = foldFieldOffsets(P, path, last);
  if (addressWanted) path[last].flags |= ZOR_PE_ADDRESS;
  int stop = 0;
  r = emitMemberPathValue(P, e, path, last, addressWanted, &stop);
  if (r) return failMemberPath(P, e, path, r);
  // A late-bound expression keeps the Variant type that resolveName gave it.
  if (!(e.flags & ZOR_EXPR_LATE_BOUND)) {
    // A fixed-length String read as a value has become a String.
    bool fixedText = !addressWanted && zorDtKind(dt) == ZOR_DT_FIXSTRING && !zorDtIsArray(dt) &&
                     !(dt & ZOR_DT_DYNARRAY);
    e.datatype = fixedText ? ZOR_DT_STRING : dt;
  }
  e.flags |= ZOR_EXPR_CODE;
  *typeOut = dt;
  return endMemberPath(P, e, path, 0);
}

}  // namespace

zorStatus compileNameExpression(zorParser &P, zorExpr &e) {
  zorDataType dt = 0;
  zorStatus r = compilePath(P, e, false, &dt);
  // After an error the expression still gets a valid type, so the compile can go on checking the
  // rest of the statement.
  if (r) e.datatype = ZOR_DT_INTEGER;
  return r;
}

// A result of 0 means failure, with the message already raised. Unlike a value, a fixed-length
// string keeps its own type here, since the address refers to the original storage.
zorDataType compileVariableReference(zorParser &P, zorExpr &e) {
  zorDataType dt = 0;
  return compilePath(P, e, true, &dt) ? 0 : dt;
}

// A second call is harmless: compiling clears the unresolved flag, so it just sets the code flag
// again. That flag is set after a failure too, so a caller must go by the status.
zorStatus materializeNameExpr(zorParser &P, zorExpr &e) {
  zorStatus r = 0;
  if (e.flags & ZOR_EXPR_UNRESOLVED) r = compileNameExpression(P, e);
  e.flags |= ZOR_EXPR_CODE;
  return r;
}

bool foldConstantName(zorParser &P, zorExpr &e) {
  zorNameNode *n = e.nameChain;
  // A constant is a bare name, so anything with arguments or members is turned away. Each return
  // of false in this function leaves the expression as it was, and the caller can compile it as an
  // ordinary name.
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !n || n->args || n->next) return false;
  zorInstance *I = P.instance;
  zorSymbol *s = findName(n->name, I, 0);
  // The lookup comes first, so a declared symbol called "true" or "false" takes precedence over
  // the built-in meaning. The built-in constant is created on first use in the module table.
  if (!s) {
    bool isTrue = lstrcmpiA(n->name, "true") == 0;
    if (!isTrue && lstrcmpiA(n->name, "false") != 0) return false;
    zorSymbolTable *module = scopeTable(I, ZOR_SCOPE_MODULE, false);
    if (!module) return false;
    auto *c = newSymbol<zorConstSymbol>(I, false, isTrue ? "true" : "false");
    if (!c) return false;
    c->datatype = ZOR_DT_INTEGER;
    c->storageClass = ZOR_SC_MODULE;
    c->value.vt = ZOR_VT_I2;
    // True is -1, all bits set, so a bitwise Not turns it into 0 and back.
    c->value.iVal = isTrue ? -1 : 0;
    // The table owns the symbol once the insert succeeds; before that it has to be deleted here.
    if (!module->insert(I, c)) {
      delete c;
      return false;
    }
    s = c;
  }
  if (s->kind != ZOR_SYM_CONST) return false;
  auto *c = static_cast<zorConstSymbol *>(s);
  c->flags |= ZOR_VAR_USED;
  c->markUsed();
  placeConstant(P, c);
  // The chain is freed here, so n must not be used below. The constant lives in its symbol table
  // and can still be read.
  endNameChain(P, e, 0);
  memset(&e.constValue, 0, sizeof e.constValue);
  copyVariant(static_cast<zorContext *>(&P), &e.constValue, &c->value);
  e.datatype = c->datatype;
  // A plain assignment drops the old flags, so no request from the name survives on the constant.
  // The value is a copy that the expression owns and must clear.
  e.flags = ZOR_EXPR_CONSTANT;
  e.lockClass = 0;
  e.lockArea = 0;
  return true;
}

void substituteErrorValue(zorParser &P, zorExpr &e) {
  endNameChain(P, e, 0);
  // The old flags decide whether a value has to be released, so this must run before they are
  // overwritten at the end.
  if (e.flags & ZOR_EXPR_CONSTANT) clearVariant(static_cast<zorContext *>(&P), &e.constValue);
  memset(&e.constValue, 0, sizeof e.constValue);
  e.datatype = ZOR_DT_INTEGER;
  e.lockArea = 0;
  e.lockClass = 0;
  // Real code for an integer constant is emitted, so whatever uses the expression afterwards finds
  // a position and a type that agree, and compiling can continue past the error.
  e.codePos = emitIntConst(P, 1);
  e.flags = ZOR_EXPR_CODE;
}
