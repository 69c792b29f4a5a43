// Scope-chain lookups with the host's undefined-name callbacks, the builtin
// names of every instance, the end-of-compile reset and the class queries.
#include "scope.h"
#include <windows.h>
#include <string.h>
#include <stdlib.h>
#include "instance.h"
#include "heap.h"
#include "context.h"
#include "datatype.h"
#include "classids.h"
#include "errors.h"
#include "procdecl.h"
#include "zor_scope.h"
#include "variant.h"
#include "expr.h"
#include "parser.h"
#include "builtins_table.h"

// Resolves names and types through three scopes, procedure, then module, then permanent, and
// answers questions about classes. A failed search goes from lookup to the host's callbacks, after
// which the chain is searched again or a placeholder records that the name is unknown. A
// per-thread mark shows that callbacks are running, which registration uses to choose a scope.
// When a compile ends, closeCompileScopes forgets the local tables and resets the permanent ones.
// Class queries walk the base chain, and class reference counts decide how long cached method
// addresses and their DLL references live.
void *(*zorScriptProcAddress)(void *, uint16_t) = nullptr;

namespace {

// A compile runs on the instance when the memory rule hands out a heap other
// than the instance's own for compile-local objects.
bool compileRunning(zorInstance *instance) {
  zorAllocCtx *h = getSymbolHeap(instance, false);
  return h && h != instance->heapOwner;
}

// Returns a reference to the pointer itself, so scopeTable can store a newly made table in the
// right slot.
zorSymbolTable *&tableSlot(zorScopeTables *s, zorScopeLevel level, bool types) {
  switch (level) {
    case ZOR_SCOPE_PROCEDURE: return types ? s->procedureTypes : s->procedureNames;
    case ZOR_SCOPE_MODULE: return types ? s->moduleTypes : s->moduleNames;
    default: return types ? s->permanentTypes : s->permanentNames;
  }
}

// Never creates a table: null means that nothing was entered in this scope so far.
zorSymbolTable *existingTable(zorInstance *instance, zorScopeLevel level, bool types) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  return s ? tableSlot(s, level, types) : nullptr;
}

// The entry of that name in one table, placeholder or not.
zorSymbol *findIn(zorSymbolTable *table, const char *name) {
  return table ? table->find(name) : nullptr;
}

// The first real entry along the chain; `sawPlaceholder` tells whether a
// placeholder stood for the name somewhere.
zorSymbol *findInChain(zorInstance *instance, const char *name, bool types, bool *sawPlaceholder) {
  *sawPlaceholder = false;
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (!s) return nullptr;
  const zorScopeLevel order[] = {ZOR_SCOPE_PROCEDURE, ZOR_SCOPE_MODULE, ZOR_SCOPE_PERMANENT};
  for (zorScopeLevel level : order) {
    zorSymbol *e = findIn(tableSlot(s, level, types), name);
    if (!e) continue;
    // A placeholder does not end the search. One in the module scope would otherwise hide a
    // permanent entry that was registered after it was made.
    if (e->isPlaceholder()) {
      *sawPlaceholder = true;
      continue;
    }
    return e;
  }
  return nullptr;
}

// The low byte comes first: binding bytes 0x34, 0x12 give 0x1234.
uint16_t getU16Binding(const zorProcDescriptor *d) {
  return (uint16_t)(d->binding[0] | (d->binding[1] << 8));
}

zorSymbol *realEntry(zorSymbol *e) { return e && !e->isPlaceholder() ? e : nullptr; }

// ---- the undefined-name callbacks ---------------------------------------------------

// Which instance the calling thread is asking right now (innermost first).
struct CallbackMark {
  zorInstance *instance = nullptr;
  uint32_t depth = 0;
};
thread_local CallbackMark tlsMark;

class CallbackMarkScope {
public:
  explicit CallbackMarkScope(zorInstance *instance) : saved(tlsMark) {
    tlsMark.instance = instance;
    // Nested questions about the same instance count up, while a different instance starts at 1.
    // If A asks, then A again, then B, the mark reads A 1, A 2, B 1, and each destructor puts back
    // the state before it.
    tlsMark.depth = saved.instance == instance ? saved.depth + 1 : 1;
  }
  ~CallbackMarkScope() { tlsMark = saved; }

private:
  CallbackMark saved;
};

enum HostAnswer { ANSWER_REGISTERED, ANSWER_NO_PLACEHOLDER, ANSWER_UNKNOWN };

// A writable copy of a name, on the stack when short.
class NameCopy {
public:
  // A name of up to 127 characters fits the local buffer with its NUL; from 128 on it goes to the
  // heap. text is null when that allocation fails, so the user must test it.
  explicit NameCopy(size_t len)
      : text(len < sizeof local ? local : static_cast<char *>(malloc(len + 1))) {}
  ~NameCopy() {
    if (text != local) free(text);
  }
  char *text;

private:
  char local[128];
};

int16_t callOne(zorInstance *instance, zorUndefinedNameCallback cb, char *name, int16_t kind) {
  zorContext *context = static_cast<zorContext *>(instance);
  // Inside a compile, an abandon asked for while the host runs waits until
  // the callback has returned: nothing may unwind through the host's frames.
  if (zorParser *P = zorCompileOf(instance))
    return P->callHost([&] { return cb(name, kind, context); });
  return cb(name, kind, context);
}

HostAnswer askHost(zorInstance *instance, const char *name, int16_t kind) {
  zorCallbackNode *node = instance->callbackLists[0];
  // With no callbacks nobody was asked, so no placeholder is wanted: it would keep a callback
  // installed later from being asked about this name.
  if (!node) return ANSWER_NO_PLACEHOLDER;
  size_t len = strlen(name);
  NameCopy copy(len);
  if (!copy.text) return ANSWER_NO_PLACEHOLDER;
  bool noPlaceholder = false, registered = false;
  CallbackMarkScope mark(instance);
  // Stops at the first callback that says it registered the name; later ones are not asked.
  for (; node && !registered; node = node->next) {
    if (!node->callback) continue;
    // Each callback sees the name itself, whatever an earlier one wrote.
    memcpy(copy.text, name, len + 1);
    auto cb = reinterpret_cast<zorUndefinedNameCallback>(node->callback);
    int16_t answer = callOne(instance, cb, copy.text, kind);
    instance->postError();
    if (answer == ZOR_UNDEF_REGISTERED)
      registered = true;
    else if (answer == ZOR_UNDEF_NO_PLACEHOLDER)
      noPlaceholder = true;
  }
  if (registered) return ANSWER_REGISTERED;
  // One callback asking for no placeholder is enough to prevent it, even if the others simply did
  // not know the name.
  return noPlaceholder ? ANSWER_NO_PLACEHOLDER : ANSWER_UNKNOWN;
}

// Remembers for the rest of the compile that nobody knows the name. Outside a
// compile there is nothing that would forget a compile-local placeholder, so
// none is made there.
void enterPlaceholder(zorInstance *instance, const char *name, bool types) {
  // Unknown names are noted in the module scope. Unknown types go to the permanent scope unless
  // the instance flag makes callback registrations local, in which case their placeholders are
  // local too.
  bool local = !types || (instance->flags & ZOR_IFLAG_CALLBACK_REG_LOCAL);
  if (local && !compileRunning(instance)) return;
  zorSymbolTable *table = scopeTable(instance, local ? ZOR_SCOPE_MODULE : ZOR_SCOPE_PERMANENT, types);
  if (!table) return;
  zorSymbol *ph = newPlaceholder(instance, !local, name);
  if (!ph) return;
  // Failure is harmless here: without a placeholder the host is just asked again at the next
  // lookup.
  if (!table->insert(instance, ph)) delete ph;
}

zorSymbol *lookup(const char *name, zorInstance *instance, uint32_t flags, bool types) {
  if (!name || !instance) return nullptr;
  bool sawPlaceholder;
  if (zorSymbol *e = findInChain(instance, name, types, &sawPlaceholder)) return e;
  // A placeholder means the host has already been asked in vain, so the callbacks are not run a
  // second time for the same name.
  if (sawPlaceholder || (flags & ZOR_LOOKUP_NO_CALLBACKS)) return nullptr;
  switch (askHost(instance, name, types ? ZOR_UNDEF_KIND_TYPE : ZOR_UNDEF_KIND_NAME)) {
    case ANSWER_REGISTERED:
      // The host only says that it registered something, so the entry is fetched by a second
      // search. If that finds nothing under this name and table type, the result is null.
      return findInChain(instance, name, types, &sawPlaceholder);
    case ANSWER_NO_PLACEHOLDER:
      return nullptr;
    default:
      enterPlaceholder(instance, name, types);
      return nullptr;
  }
}

// ---- classes -------------------------------------------------------------------------

zorClassTypeSymbol *classById(zorInstance *instance, uint16_t id) {
  // Id 0 means no class. Ids of records that are not object classes also give null, so callers
  // need no kind test.
  if (!instance || !id) return nullptr;
  zorRecordTypeSymbol *t = classRecordOf(instance, id);
  if (!t || zorDtKind(t->datatype) != ZOR_DT_OBJECT) return nullptr;
  return dynamic_cast<zorClassTypeSymbol *>(t);
}

bool classHasFlag(zorInstance *instance, uint16_t id, uint16_t flag) {
  zorClassTypeSymbol *c = classById(instance, id);
  return c && (c->classFlags & flag);
}

// The class (up the base chain from `cls`) whose reserved slot holds a
// declaration of that code, and the declaration.
zorClassTypeSymbol *reservedOwner(zorClassTypeSymbol *cls, int code, zorProcDescriptor **decl) {
  *decl = nullptr;
  if (code < 0 || code >= ZOR_RESERVED_METHODS) return nullptr;
  // Ids are 16 bits wide, so a longer walk could only be going round in a circle; the guard ends
  // it. The nearest class wins, which lets a derived class override its base.
  for (int guard = 0; cls && guard < 0x10000; cls = cls->base, ++guard) {
    zorMemberSymbol *m = cls->reserved[code];
    if (m && m->decls) {
      *decl = m->decls;
      return cls;
    }
  }
  return nullptr;
}

// Loads the DLL entry of a declaration; the library keeps one more reference
// for the caller's cache slot. Null when it cannot be had.
void *loadDllEntry(zorInstance *instance, const zorProcDescriptor *decl) {
  const char *lib, *entry;
  uint16_t ord;
  getProcDescriptorLibrary(decl, &lib, &entry, &ord);
  if (!lib) return nullptr;
  zorDllLibrarySymbol *libEntry = dllLibraryEntry(instance, lib);
  if (!libEntry) return nullptr;
  // The reference taken here stays with the caller on success and is given back when the entry is
  // not found, so the count matches the number of filled cache slots.
  HMODULE h = libEntry->acquire();
  if (!h) return nullptr;
  const char *what = entry ? entry : MAKEINTRESOURCEA(ord);
  // An installed hook replaces GetProcAddress altogether. Either way, what is a name, or an
  // ordinal packed into a pointer as Windows expects it.
  FARPROC p = instance->getProcHook
                  ? instance->getProcHook(static_cast<zorContext *>(instance), h, what)
                  : GetProcAddress(h, what);
  if (!p) {
    libEntry->release();
    return nullptr;
  }
  return reinterpret_cast<void *>(p);
}

void releaseDllEntry(zorInstance *instance, const zorProcDescriptor *decl) {
  const char *lib, *entry;
  uint16_t ord;
  getProcDescriptorLibrary(decl, &lib, &entry, &ord);
  // Looks the library up without creating anything: a release for a library that is not listed has
  // nothing to give back.
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (!lib || !s || !s->dllLibraries) return;
  if (auto *l = dynamic_cast<zorDllLibrarySymbol *>(s->dllLibraries->find(lib))) l->release();
}

// Forgets the cached addresses of a class whose last reference went.
void clearMethodCache(zorInstance *instance, zorClassTypeSymbol *cls) {
  for (int code = 0; code < ZOR_RESERVED_METHODS; ++code) {
    if (!cls->reservedAddress[code]) continue;
    // The declaration is looked up again because the cache keeps only the address. Only DLL
    // bindings took a library reference, so only they release one.
    zorProcDescriptor *decl;
    if (reservedOwner(cls, code, &decl) && decl->bindingKind == ZOR_BIND_DLL)
      releaseDllEntry(instance, decl);
    cls->reservedAddress[code] = nullptr;
  }
}

}  // namespace

// ---- lookups ---------------------------------------------------------------------------

zorSymbol *findName(const char *name, zorInstance *instance, uint32_t flags) {
  return lookup(name, instance, flags, false);
}

zorSymbol *findType(const char *name, zorInstance *instance, uint32_t flags) {
  return lookup(name, instance, flags, true);
}

// Searches one scope only and never calls the host; a placeholder counts as not found. The two
// permanent lookups below work the same way.
zorSymbol *findModuleName(const char *name, zorInstance *instance) {
  if (!name) return nullptr;
  return realEntry(findIn(existingTable(instance, ZOR_SCOPE_MODULE, false), name));
}

zorSymbol *findPermanentName(const char *name, zorInstance *instance) {
  if (!name) return nullptr;
  return realEntry(findIn(existingTable(instance, ZOR_SCOPE_PERMANENT, false), name));
}

zorSymbol *findPermanentType(const char *name, zorInstance *instance) {
  if (!name) return nullptr;
  return realEntry(findIn(existingTable(instance, ZOR_SCOPE_PERMANENT, true), name));
}

// Answers 0 when the name is unknown, when it is not a user datatype, and for a hidden class
// unless the caller allows those. The host's callbacks may run.
zorDataType lookupTypeCode(zorInstance *instance, const char *name, bool allowHidden) {
  zorSymbol *e = findType(name, instance, 0);
  if (!e || !(e->datatype & 0x2000)) return 0;
  if (!allowHidden && zorDtKind(e->datatype) == ZOR_DT_OBJECT) {
    auto *c = dynamic_cast<zorClassTypeSymbol *>(e);
    if (c && (c->classFlags & ZOR_CLASS_HIDDEN_TYPE)) return 0;
  }
  return e->datatype;
}

bool isInsideUndefinedNameCallbacks(zorInstance *instance) {
  return instance && tlsMark.instance == instance && tlsMark.depth > 0;
}

zorDataType symbolDataType(const zorSymbol *entry) {
  return entry ? entry->datatype : ZOR_DT_INVALID;
}

// All failures answer 1 and leave *datatype untouched. As the lookup flags are 0, an unknown name
// can run the host's callbacks before the answer is given.
ZOR_API(int16_t) ZorLocateType(zorInstance *instance, const char *name, zorDataType *datatype) {
  if (!instance || !name || !datatype || !zorIsLiveInstance(instance)) return 1;
  zorSymbol *e = findType(name, instance, 0);
  if (!e) return 1;
  *datatype = e->datatype;
  return 0;
}

// ---- compile support ------------------------------------------------------------------

zorSymbolTable *scopeTable(zorInstance *instance, zorScopeLevel level, bool types) {
  if (!instance) return nullptr;
  bool permanent = level == ZOR_SCOPE_PERMANENT;
  zorScopeTables *s = scopeTablesOf(instance, true);
  if (!s) {
    raiseSymbolError(instance, 7);
    return nullptr;
  }
  // Bound by reference, so the assignment below fills the instance's own slot and the next call
  // finds the table.
  zorSymbolTable *&slot = tableSlot(s, level, types);
  if (!slot) {
    // A compile-local table made outside a compile would outlive what
    // forgets it; refuse rather than leak.
    if (!permanent && !compileRunning(instance)) return nullptr;
    slot = new (instance, permanent) zorSymbolTable(permanent, false);
    if (!slot) raiseSymbolError(instance, 7);
  }
  return slot;
}

namespace {
zorConstSymbol *constantNamed(zorInstance *instance, zorErrorSink *sink, const char *name,
                              int16_t *status) {
  zorSymbol *e = findName(name, instance, 0);
  if (!e) {
    if (sink) sink->raiseErrorf(ZOR_ERR_VARIABLE_UNDEFINED, name ? name : "");
    *status = ZOR_ERR_VARIABLE_UNDEFINED;
    return nullptr;
  }
  // Both the kind and the class are tested, so a symbol is used as a constant only when they
  // agree. Callers without a sink still get the reason through status.
  auto *c = e->kind == ZOR_SYM_CONST ? dynamic_cast<zorConstSymbol *>(e) : nullptr;
  if (!c) {
    if (sink) sink->raiseErrorf(ZOR_ERR_NOT_CONSTANT, name);
    *status = ZOR_ERR_NOT_CONSTANT;
    return nullptr;
  }
  *status = 0;
  return c;
}
}  // namespace

zorConstSymbol *findConstantName(zorInstance *instance, zorErrorSink *sink, const char *name) {
  int16_t status;
  return constantNamed(instance, sink, name, &status);
}

int16_t evalConstantName(zorInstance *instance, zorErrorSink *sink, zorExpr &expr,
                         const char *name) {
  int16_t status;
  zorConstSymbol *c = constantNamed(instance, sink, name, &status);
  if (!c) return status;
  zorContext *ctx = static_cast<zorContext *>(instance);
  // The old value is released only if the flag says there is one. Zeroing it afterwards gives
  // copyVariant an empty target instead of stale pointers.
  if (expr.flags & ZOR_EXPR_CONSTANT) clearVariant(ctx, &expr.constValue);
  memset(&expr.constValue, 0, sizeof expr.constValue);
  int16_t st = copyVariant(ctx, &expr.constValue, &c->value);
  if (st) {
    if (sink) sink->raiseError(st, 0);
    // Without the flag, later code will not try to clear a value that was never copied.
    expr.flags &= (uint16_t)~ZOR_EXPR_CONSTANT;
    return st;
  }
  expr.datatype = c->datatype;
  expr.flags = ZOR_EXPR_CONSTANT;
  expr.lockClass = 0;
  return 0;
}

// The class is returned even if the variable could not be made, so a caller must look at the
// status and not at the result. Null is also normal: a void datatype has no class.
zorClassTypeSymbol *declareMeVariable(zorInstance *instance, zorDataType datatype,
                                      zorStatus *statusOut) {
  if (statusOut) *statusOut = 0;
  zorClassTypeSymbol *cls =
      zorDtKind(datatype) == ZOR_DT_VOID ? nullptr : classById(instance, zorDtHigh(datatype));
  zorSymbolTable *table = scopeTable(instance, ZOR_SCOPE_MODULE, false);
  zorVarSymbol *me = table ? newSymbol<zorVarSymbol>(instance, false, "me") : nullptr;
  if (!me) {
    if (statusOut) *statusOut = 7;
    return cls;
  }
  me->storageClass = ZOR_SC_MODULE;
  me->flags = ZOR_VAR_IS_ME;
  me->datatype = datatype;
  if (!table->insert(instance, me)) {
    delete me;
    if (statusOut) *statusOut = 7;
  }
  return cls;
}

void closeCompileScopes(zorInstance *instance) {
  if (tlsMark.instance == instance) tlsMark = CallbackMark();  // an abandoned lookup
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (!s) return;
  // Permanent tables outlive the compile, so only their used marks and storage are reset and the
  // entries stay.
  for (zorSymbolTable *t : {s->permanentNames, s->permanentTypes}) {
    if (!t) continue;
    t->clearAllUsed();
    t->resetAllStorage();
  }
  // Constants of the compile may own engine strings, which live outside the
  // compile heap: release them before the tables are forgotten.
  zorSymbolTable **local[] = {&s->procedureTypes, &s->procedureNames, &s->moduleTypes,
                              &s->moduleNames};
  // The tables are dropped, not deleted, since their memory goes with the compile heap. Clearing
  // the slots makes the next compile start with new tables.
  for (zorSymbolTable **t : local) {
    if (*t) (*t)->releaseAllValues();
    *t = nullptr;
  }
  s->labels = nullptr;
  releasePendingClassIds(instance);
}

// ---- builtins ------------------------------------------------------------------------------

zorStatus registerBuiltins(zorInstance *instance) {
  if (!instance) return 7;
  zorSymbolTable *names = scopeTable(instance, ZOR_SCOPE_PERMANENT, false);
  if (!names) return 7;
  for (const zorBuiltin *b = zorBuiltinTable; b->index != ZOR_BUILTIN_TERMINATOR; ++b) {
    if (!b->name) continue;
    zorProcSymbol *proc = nullptr;
    // Several rows may share a name: the first makes the procedure, and later ones add their
    // declarations to it.
    if (zorSymbol *e = names->find(b->name)) {
      proc = e->kind == ZOR_SYM_PROC ? dynamic_cast<zorProcSymbol *>(e) : nullptr;
      if (!proc) continue;  // the name is taken by something else: leave it
    } else {
      proc = newSymbol<zorProcSymbol>(instance, true, b->name);
      if (!proc) return 7;
      proc->storageClass = ZOR_SC_MODULE;
      proc->flags |= 0x0040;
      if (!names->insert(instance, proc)) {
        delete proc;
        return 7;
      }
    }
    zorProcDeclSpec spec;
    spec.convention = ZOR_CONV_BUILTIN;
    spec.bindingKind = ZOR_BIND_BUILTIN;
    spec.invokeKind = ZOR_INVOKE_FUNC;
    spec.resultType = b->resultType;
    // Entry 0 of a signature is the parameter count and the types follow, so {2, x, y} gives two
    // parameters of types x and y. A null signature leaves the parameter fields of the spec at
    // their defaults.
    if (b->signature) {
      spec.paramCount = (uint16_t)b->signature[0];
      spec.paramTypes = b->signature + 1;
    }
    spec.paramNames = b->paramNames;
    zorStatus st = 0;
    zorProcDescriptor *d = buildProcDescriptor(instance, true, spec, &st);
    if (!d) return st ? st : 7;
    // The table index is kept as the call number, which tells apart builtins that share a name.
    d->callNumber = (int16_t)b->index;
    proc->addDeclaration(d);
  }
  return 0;
}

// Looks at permanent names only, so it never triggers callbacks, and judges by the first
// declaration in the procedure's list.
bool isBuiltinName(zorContext *context, const char *name) {
  zorInstance *instance = context ? context->getInstance() : nullptr;
  zorSymbol *e = findPermanentName(name, instance);
  auto *p = e && e->kind == ZOR_SYM_PROC ? dynamic_cast<zorProcSymbol *>(e) : nullptr;
  return p && p->decls && p->decls->convention == ZOR_CONV_BUILTIN;
}

// ---- class queries -----------------------------------------------------------------------

zorClassTypeSymbol *classOfDataType(zorInstance *instance, zorDataType datatype) {
  return classById(instance, zorDtHigh(datatype));
}

zorProcDescriptor *getClassReservedMethod(zorInstance *instance, zorDataType datatype, int code) {
  zorProcDescriptor *decl;
  reservedOwner(classOfDataType(instance, datatype), code, &decl);
  return decl;
}

void *resolveClassMethod(zorInstance *instance, zorDataType datatype, int code, void *module) {
  zorClassTypeSymbol *cls = classOfDataType(instance, datatype);
  zorProcDescriptor *decl;
  zorClassTypeSymbol *owner = reservedOwner(cls, code, &decl);
  // Also covers a datatype without a class: reservedOwner finds no owner for a null class, so cls
  // is valid below.
  if (!owner) return nullptr;
  switch (decl->bindingKind) {
    case 0:
      return zorScriptProcAddress ? zorScriptProcAddress(module, getU16Binding(decl)) : nullptr;
    case 2: {
      uint32_t a;
      // The first four bytes of the binding are the address itself; memcpy avoids any demand on
      // their alignment.
      memcpy(&a, decl->binding, 4);
      return (void *)(uintptr_t)a;
    }
    case ZOR_BIND_DLL: {
      // Each cache slot holds a reference on the library of its own, which
      // the class's last release gives back.
      if (cls->reservedAddress[code]) return cls->reservedAddress[code];
      // An inherited method is cached in the owner too. The first call through a derived class
      // thus loads the entry twice, one reference for each slot, and releasing the derived class
      // leaves the owner's address valid. A failed load leaves its slot null, so the next call
      // tries again.
      if (owner != cls && !owner->reservedAddress[code])
        owner->reservedAddress[code] = loadDllEntry(instance, decl);
      if (owner != cls && !owner->reservedAddress[code]) return nullptr;
      cls->reservedAddress[code] = loadDllEntry(instance, decl);
      return cls->reservedAddress[code];
    }
    default:
      return nullptr;
  }
}

bool classSupportsTypeOf(zorInstance *instance, uint16_t id) {
  return classHasFlag(instance, id, ZOR_CLASS_TYPEOF);
}
bool classSupportsNew(zorInstance *instance, uint16_t id) {
  return classHasFlag(instance, id, ZOR_CLASS_NEW);
}
bool isRefKindClass(zorInstance *instance, uint16_t id) {
  return classHasFlag(instance, id, ZOR_CLASS_REF_KIND);
}
bool classRefusesSet(zorInstance *instance, uint16_t id) {
  return classHasFlag(instance, id, ZOR_CLASS_NO_SET);
}

// True when b is a's class or one of its bases. For C derived from B and B from A, asking about C
// and A passes C at 0 and B at 1 and reports 2 steps. A false answer leaves the steps at 0.
bool isClassDerivedFrom(zorInstance *instance, zorDataType a, zorDataType b, uint16_t *stepsOut) {
  if (stepsOut) *stepsOut = 0;
  uint16_t idA = zorDtHigh(a), idB = zorDtHigh(b);
  // Class id 0 counts as derived from everything, and equal ids match without looking the class
  // up.
  if (idA == 0 || idA == idB) return true;
  uint16_t steps = 0;
  zorClassTypeSymbol *c = classById(instance, idA);
  for (; c && steps < 0xFFFF; c = c->base) {
    if (c->typeId == idB) {
      if (stepsOut) *stepsOut = steps;
      return true;
    }
    ++steps;
  }
  return false;
}

// If one class derives from the other, that argument comes back unchanged, so a datatype with
// class id 0 yields the other one. Otherwise a's bases are tried from the nearest up: two classes
// both derived from B give B. 0 means nothing is shared.
zorDataType commonBase(zorInstance *instance, zorDataType a, zorDataType b) {
  if (isClassDerivedFrom(instance, a, b)) return b;
  if (isClassDerivedFrom(instance, b, a)) return a;
  zorClassTypeSymbol *c = classOfDataType(instance, a);
  for (uint32_t guard = 0; c && guard < 0x10000; c = c->base, ++guard)
    if (isClassDerivedFrom(instance, b, c->datatype)) return c->datatype;
  return 0;
}

bool canCastViaCommonBase(zorInstance *instance, zorDataType a, zorDataType b) {
  zorDataType base = commonBase(instance, a, b);
  if (!base) return false;
  zorClassTypeSymbol *c = classOfDataType(instance, base);
  // The flag may sit on the common base itself or on any class above it.
  for (uint32_t guard = 0; c && guard < 0x10000; c = c->base, ++guard)
    if (c->classFlags & ZOR_CLASS_COMMON_BASE_CAST) return true;
  return false;
}

void addClassRefById(zorInstance *instance, zorDataType datatype) {
  for (zorClassTypeSymbol *c = classOfDataType(instance, datatype); c; c = c->base) {
    if (c->refCount == 0xFFFF) return;  // saturated: never wraps back to "unused"
    // Only the first reference to a class passes one on to its base. Adding derived class D twice
    // leaves D at 2 and its base at 1, so a base counts each derived class in use once.
    if (c->refCount++ != 0) return;
  }
}

void releaseClassRefById(zorInstance *instance, zorDataType datatype) {
  for (zorClassTypeSymbol *c = classOfDataType(instance, datatype); c; c = c->base) {
    // A release without a matching reference stops here instead of wrapping the count to 0xFFFF.
    if (c->refCount == 0) return;
    if (--c->refCount != 0) return;
    // Reached only when the last reference went: the cached addresses are dropped and the base
    // loses the one reference that this class held on it.
    clearMethodCache(instance, c);
  }
}

uint16_t classNameHashByte(zorInstance *instance, uint8_t seed, zorDataType datatype) {
  uint16_t id = zorDtHigh(datatype);
  zorRecordTypeSymbol *t = id ? classRecordOf(instance, id) : nullptr;
  if (!t || !t->name) return 0;
  uint16_t h = hashName(t->name, false);
  // Keeps the high byte of the name's hash and folds high byte, low byte and seed into the low
  // one. A hash of 0x1234 with seed 0x05 gives 0x12 ^ 0x34 ^ 0x05 = 0x23, so the result is 0x1223.
  uint8_t low = (uint8_t)((h >> 8) ^ (h & 0xFF) ^ seed);
  return (uint16_t)((h & 0xFF00) | low);
}
