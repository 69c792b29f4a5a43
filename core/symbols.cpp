// The named-entry family: construction, the per-kind reset, sweep and
// unregister operations, DLL library references and the instance's scope
// tables.
#include "symbols.h"
#include <string.h>
#include "heap.h"
#include "context.h"
#include "instance.h"
#include "datatype.h"
#include "classids.h"
#include "zor_string.h"
#include "variant.h"

// ---- the instance's chain of scope tables -----------------------------------------

namespace {
zorScopeTables *getScopes(zorInstance *instance) { return instance->scopes; }
void setScopes(zorInstance *instance, zorScopeTables *p) { instance->scopes = p; }

// Releases what a constant's value owns and makes it Empty.
void clearConstValue(zorInstance *instance, zorVariant *v) {
  clearVariant(instance ? static_cast<zorContext *>(instance) : nullptr, v);
}

// Gate for zorVarSymbol::dropIfClassRemoved: a variable of another kind stays even if its type was
// removed.
bool isObjectKind(zorDataType dt) {
  zorDataType k = zorDtKind(dt);
  return k == ZOR_DT_AUTO_OBJECT || k == ZOR_DT_OBJECT_OUT || k == ZOR_DT_OBJECT;
}

// True when the declaration returns or takes a type that has been removed.
bool declUsesRemoved(zorInstance *instance, const zorProcDescriptor *d) {
  if (zorRecordTypeSymbol::isRemovedType(instance, d->resultType)) return true;
  const zorDataType *p = d->params();
  for (uint16_t i = 0; i < d->paramCount; ++i)
    if (zorRecordTypeSymbol::isRemovedType(instance, p[i])) return true;
  return false;
}

// One hit condemns the whole list, so a procedure with three declarations is reported as soon as
// one of them names a removed type.
bool listUsesRemoved(zorInstance *instance, const zorProcDescriptor *d) {
  for (; d; d = d->next)
    if (declUsesRemoved(instance, d)) return true;
  return false;
}

// Passes false so that a mere lookup doesn't create the scope tables; without them the result is
// null.
zorSymbolTable *permanentTable(zorInstance *instance, bool types) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (!s) return nullptr;
  return types ? s->permanentTypes : s->permanentNames;
}

// Takes the pointer by reference so that the field in the scope block is nulled along with the
// delete.
void deleteTable(zorSymbolTable *&table) {
  delete table;
  table = nullptr;
}

void releaseTable(zorSymbolTable *table) {
  if (table) table->releaseAllValues();
}
}  // namespace

zorScopeTables *scopeTablesOf(zorInstance *instance, bool create) {
  if (!instance) return nullptr;
  zorScopeTables *s = getScopes(instance);
  if (!s && create) {
    // Made on first demand. removedTypesTable and dllLibraryEntry test the table pointers of a
    // fresh block for null, so the block has to arrive zero-filled. If the allocation fails, null
    // is stored and the next creating call tries again.
    s = (zorScopeTables *)allocSymbolMem(instance, true, sizeof(zorScopeTables));
    setScopes(instance, s);
  }
  return s;
}

// Null here means memory ran out; retire then reports 7 and leaves the type where it was.
zorSymbolTable *removedTypesTable(zorInstance *instance) {
  zorScopeTables *s = scopeTablesOf(instance, true);
  if (!s) return nullptr;
  if (!s->removedTypes) s->removedTypes = new (instance, true) zorSymbolTable(true, false);
  return s->removedTypes;
}

// Runs from the procedure tables outwards to the permanent ones and then the libraries, skipping
// tables that don't exist. Removed types, reserved words and metacommands are not visited.
void releaseScopeValues(zorInstance *instance) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (!s) return;
  releaseTable(s->procedureTypes);
  releaseTable(s->procedureNames);
  releaseTable(s->moduleTypes);
  releaseTable(s->moduleNames);
  releaseTable(s->permanentTypes);
  releaseTable(s->permanentNames);
  releaseTable(s->dllLibraries);
}

void deleteScopeTables(zorInstance *instance) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (!s) return;
  // Compile-local tables live in a compile heap that is gone by now; only
  // the instance's own tables are deleted. Names go before types (entries
  // may refer to types), the class-id table last (type entries leave it as
  // they go). Libraries still loaded for the instance are freed with their
  // entries rather than left loaded in the host's process.
  s->defaultVariable = nullptr;
  s->defaultClass = nullptr;
  deleteTable(s->permanentNames);
  deleteTable(s->permanentTypes);
  deleteTable(s->removedTypes);
  deleteTable(s->dllLibraries);
  deleteTable(s->reservedWords);
  deleteTable(s->metacommands);
  delete s->classes;
  s->classes = nullptr;
  // The block stays attached until now because record type destructors, run by the deletes above,
  // reach the class-id table through scopeTablesOf. It is detached before it is freed so that
  // later calls find null rather than a dead block.
  setScopes(instance, (zorScopeTables *)nullptr);
  ZorFreeMem(s);
}

void freeProcDescriptorList(zorProcDescriptor *list) {
  while (list) {
    // The link is read before the free, since the descriptor can't be touched afterwards.
    zorProcDescriptor *next = list->next;
    ZorFreeMem(list);
    list = next;
  }
}

// ---- the common entry ------------------------------------------------------------------

zorSymbol::zorSymbol(zorInstance *instance, const char *name, bool permanent)
    : instance(instance) {
  // An entry may have no name: a class's default member is stored that way.
  if (!name) return;
  size_t len = strlen(name);
  char *copy = (char *)allocSymbolMem(instance, permanent, (uint32_t)len + 1);
  if (!copy) {
    // A constructor can't return a status, so the failure is raised on the instance and the entry
    // is left without a name.
    raiseSymbolError(instance, 7);
    return;
  }
  memcpy(copy, name, len + 1);
  this->name = copy;
}

zorSymbol::~zorSymbol() { ZorFreeMem(name); }

// The entry leaves its table before it is deleted, so the table never links to a dead entry. The
// caller must not use the pointer afterwards; a null owner means there is no table to leave.
zorStatus zorSymbol::unregister(zorInstance *, zorSymbolTable *owner) {
  if (owner) owner->remove(this);
  delete this;
  return 0;
}

zorSymbol *newPlaceholder(zorInstance *instance, bool permanent, const char *name) {
  zorSymbol *e = newSymbol<zorSymbol>(instance, permanent, name);
  if (e) e->kind = ZOR_SYM_UNDEFINED;
  return e;
}

// ---- variables, constants, procedures -------------------------------------------------

zorVarSymbol::zorVarSymbol(zorInstance *instance, const char *name, bool permanent)
    : zorSymbol(instance, name, permanent) {
  kind = ZOR_SYM_VAR;
}

zorVarSymbol::~zorVarSymbol() { ZorFreeMem(arrayDescr); }

// Returns 0 even when the variable is gone, because 1 is kept for the case where a further type
// was retired. The report comes first, while the name still exists. A caller walking the table
// must fetch the next entry before this call.
int zorVarSymbol::dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) {
  if (!isObjectKind(datatype) || !zorRecordTypeSymbol::isRemovedType(instance, datatype))
    return 0;
  if (report) report(instance, 0, name, nullptr);
  zorScopeTables *s = scopeTablesOf(instance, false);
  if (s && s->defaultVariable == this) {
    s->defaultVariable = nullptr;
    s->defaultClass = nullptr;
  }
  if (zorSymbolTable *t = permanentTable(instance, false)) t->remove(this);
  delete this;
  return 0;
}

zorStatus zorVarSymbol::unregister(zorInstance *instance, zorSymbolTable *owner) {
  zorScopeTables *s = scopeTablesOf(instance, false);
  // The scope block refers to the default variable by plain pointer, so that pointer and its class
  // are cleared before the delete.
  if (s && s->defaultVariable == this) {
    s->defaultVariable = nullptr;
    s->defaultClass = nullptr;
  }
  if (owner) owner->remove(this);
  delete this;
  return 0;
}

zorConstSymbol::zorConstSymbol(zorInstance *instance, const char *name, bool permanent)
    : zorVarSymbol(instance, name, permanent) {
  kind = ZOR_SYM_CONST;
  // The destructor clears the value whether or not one was ever stored, so it has to start in a
  // defined state.
  memset(&value, 0, sizeof value);
}

zorConstSymbol::~zorConstSymbol() { clearConstValue(instance, &value); }

void zorConstSymbol::releaseValue() { clearConstValue(instance, &value); }

zorProcSymbol::zorProcSymbol(zorInstance *instance, const char *name, bool permanent)
    : zorVarSymbol(instance, name, permanent) {
  kind = ZOR_SYM_PROC;
  // Result types sit in the declarations, so the entry itself carries no type.
  datatype = 0;
}

zorProcSymbol::~zorProcSymbol() { freeProcDescriptorList(decls); }

void zorProcSymbol::resetStorage() {
  // Builtin declarations keep their table index as call number.
  for (zorProcDescriptor *d = decls; d; d = d->next) {
    if (d->convention == ZOR_CONV_BUILTIN) continue;
    // Both numbers are assigned anew later; -1 marks them as not assigned.
    d->callNumber = -1;
    d->setBindingSlot(-1);
  }
  zorVarSymbol::resetStorage();
}

// A single declaration that uses a removed type takes the whole procedure with it, builtin
// declarations included, whereas unregister keeps those.
int zorProcSymbol::dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) {
  if (!listUsesRemoved(instance, decls)) return 0;
  if (report) report(instance, 0, name, nullptr);
  if (zorSymbolTable *t = permanentTable(instance, false)) t->remove(this);
  delete this;
  return 0;
}

zorStatus zorProcSymbol::unregister(zorInstance *, zorSymbolTable *owner) {
  // Builtin declarations stay; the others go, in place.
  zorProcDescriptor **link = &decls;
  while (*link) {
    zorProcDescriptor *d = *link;
    if (d->convention == ZOR_CONV_BUILTIN) {
      link = &d->next;
      continue;
    }
    *link = d->next;
    ZorFreeMem(d);
  }
  if (!decls) {
    if (owner) owner->remove(this);
    delete this;
  }
  return 0;
}

// ---- record types ------------------------------------------------------------------

zorRecordTypeSymbol::zorRecordTypeSymbol(zorInstance *instance, const char *name,
                                         bool permanent, zorDataType typeKind)
    : zorSymbol(instance, name, permanent), members(permanent, false) {
  kind = ZOR_SYM_TYPE;
  storageClass = ZOR_SC_MODULE;
  // The id is registered with this entry and also packed into datatype, which is how a data type
  // found elsewhere leads back to its record. Id 0 counts as none.
  typeId = allocClassId(instance, permanent, this);
  datatype = zorMakeDataType(typeKind, typeId);
}

zorRecordTypeSymbol::~zorRecordTypeSymbol() {
  // The id stays taken, but it no longer leads to this entry.
  zorScopeTables *s = scopeTablesOf(instance, false);
  // The slot is cleared only if it still points at this entry, and the bound keeps the index
  // within the ids handed out so far.
  if (s && s->classes && typeId && typeId < s->classes->nextUnused &&
      s->classes->entries[typeId].type == this)
    s->classes->entries[typeId].type = nullptr;
  // The member table's destructor deletes the members.
}

// Works because retire keeps a removed type alive and reachable by its id. A data type without the
// 0x2000 bit, with id 0, or with an id that has no record counts as not removed.
bool zorRecordTypeSymbol::isRemovedType(zorInstance *instance, zorDataType dt) {
  if (!(dt & 0x2000)) return false;
  uint16_t id = zorDtHigh(dt);
  if (!id) return false;
  zorRecordTypeSymbol *t = classRecordOf(instance, id);
  return t && t->storageClass == ZOR_SC_REMOVED;
}

void zorRecordTypeSymbol::resetStorage() {
  members.resetAllStorage();
  layoutIndex = 0xFFFF;
}

// Moves the type to the removed table instead of deleting it, since other entries may still carry
// its id in their data types. The new storage class is what isRemovedType looks for, so users of
// the type can then be found and dropped.
zorStatus zorRecordTypeSymbol::retire(zorInstance *instance, zorSymbolTable *from) {
  zorSymbolTable *removed = removedTypesTable(instance);
  if (!removed) return 7;
  // An entry carries its own next link, so it has to leave one table before it joins another.
  if (from) from->remove(this);
  uint16_t oldStorage = storageClass;
  storageClass = ZOR_SC_REMOVED;
  if (!removed->insert(instance, this)) {
    // Nothing lost: the entry goes back where it was.
    storageClass = oldStorage;
    if (from) from->insert(instance, this);
    return 7;
  }
  return 0;
}

// Returns 1 only if the type was really retired, which tells the caller that entries using it may
// now have to go as well. The member is null when a removed base class is the cause.
int zorRecordTypeSymbol::dropForMember(zorInstance *instance, zorRemovalReport report,
                                       zorSymbol *member) {
  if (report) report(instance, 1, name, member ? member->name : nullptr);
  return retire(instance, permanentTable(instance, true)) == 0 ? 1 : 0;
}

int zorRecordTypeSymbol::dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) {
  // A type already retired is skipped, so it is neither reported nor moved twice. Removals can
  // chain: once B is removed, record A with a B member is retired and gives 1, and then a record
  // holding an A becomes a candidate.
  if (storageClass == ZOR_SC_REMOVED) return 0;
  zorSymbol *cursor;
  for (zorSymbol *m = members.nextInOrder(&cursor, true); m; m = members.nextInOrder(&cursor, false))
    if (isRemovedType(instance, m->datatype)) return dropForMember(instance, report, m);
  return 0;
}

// Unlike the common entry, a type outlives this call and the pointer stays valid.
zorStatus zorRecordTypeSymbol::unregister(zorInstance *instance, zorSymbolTable *owner) {
  return retire(instance, owner);
}

zorSymbol *zorRecordTypeSymbol::findMember(zorInstance *, const char *name, uint16_t hash) {
  return members.findHashed(name, hash);
}

zorSymbol *zorRecordTypeSymbol::findMemberByName(zorInstance *, const char *name) {
  return members.find(name);
}

zorSymbol *zorRecordTypeSymbol::findMemberHashed(const char *name, uint16_t hash) {
  return members.findHashed(name, hash);
}

zorSymbol *zorRecordTypeSymbol::lookupMember(const char *name) { return members.find(name); }

// The member must belong to this table; it is deleted, so the pointer is dead afterwards.
void zorRecordTypeSymbol::removeMember(zorSymbol *member) {
  if (!member) return;
  members.remove(member);
  delete member;
}

// On false the member was not taken over and still belongs to the caller, as findMember shows by
// deleting it.
bool zorRecordTypeSymbol::addMember(zorInstance *instance, zorSymbol *member) {
  return members.insert(instance, member);
}

int zorRecordTypeSymbol::resizeMembers(zorInstance *instance, uint16_t count) {
  return members.resize(instance, count, false);
}

zorSymbol *zorRecordTypeSymbol::nextMember(zorSymbol **cursor, bool first) {
  return members.nextInOrder(cursor, first);
}

// ---- application data types ------------------------------------------------------------

zorAdtTypeSymbol::~zorAdtTypeSymbol() {
  // Each slot holds a single descriptor, so it is freed on its own and its next link is not
  // followed. A slot may be empty.
  for (zorProcDescriptor *&d : support) {
    ZorFreeMem(d);
    d = nullptr;
  }
}

void zorAdtTypeSymbol::resetStorage() {
  zorRecordTypeSymbol::resetStorage();
  for (zorProcDescriptor *d : support)
    if (d) d->callNumber = -1;
}

int zorAdtTypeSymbol::dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) {
  if (storageClass == ZOR_SC_REMOVED) return 0;
  zorSymbol *cursor;
  for (zorSymbol *m = members.nextInOrder(&cursor, true); m; m = members.nextInOrder(&cursor, false)) {
    bool hit;
    // The member's data type counts only when it is flagged as typed, but its declarations are
    // checked either way. Members of another class are judged by data type alone.
    if (zorAdtMemberSymbol *am = dynamic_cast<zorAdtMemberSymbol *>(m))
      hit = ((am->memberFlags & ZOR_ADTMEM_TYPED) && isRemovedType(instance, am->datatype)) ||
            listUsesRemoved(instance, am->decls);
    else
      hit = isRemovedType(instance, m->datatype);
    if (hit) return dropForMember(instance, report, m);
  }
  return 0;
}

zorAdtMemberSymbol::~zorAdtMemberSymbol() { freeProcDescriptorList(decls); }

void zorAdtMemberSymbol::resetStorage() {
  for (zorProcDescriptor *d = decls; d; d = d->next) d->callNumber = -1;
}

// ---- class members and classes ------------------------------------------------------------

zorMemberSymbol::zorMemberSymbol(zorInstance *instance, const char *name, bool permanent)
    : zorSymbol(instance, name, permanent) {
  // This kind is shared with zorProcSymbol, so it can't tell a class member from a procedure; the
  // class code below uses dynamic_cast for that.
  kind = ZOR_SYM_PROC;
  storageClass = ZOR_SC_MODULE;
}

zorMemberSymbol::~zorMemberSymbol() { freeProcDescriptorList(decls); }

void zorMemberSymbol::resetStorage() {
  // Dynamic declarations are the ones made on a compile heap. The kept ones
  // forget the call-table number the compile gave them: every module has a
  // call table of its own.
  zorHeap *own = instance && instance->heapOwner ? instance->heapOwner->heap : nullptr;
  zorProcDescriptor **link = &decls;
  while (*link) {
    zorProcDescriptor *d = *link;
    zorHeap *h = nullptr;
    // The heap a descriptor came from is the only mark of its origin. With kept K1, dynamic D and
    // kept K2, the list ends as K1, K2. This has to run while the compile heap still exists,
    // because the walk reads and frees blocks in it.
    ZorQueryHeap(d, &h);
    if (h == own) {
      if (d->convention != ZOR_CONV_BUILTIN && d->bindingKind != ZOR_BIND_BUILTIN) d->callNumber = -1;
      link = &d->next;
      continue;
    }
    *link = d->next;
    ZorFreeMem(d);
  }
}

// One hook serves all classes; null means that nobody is told.
void (*zorClassTypeSymbol::onFirstUse)(zorInstance *, zorClassTypeSymbol *) = nullptr;

zorClassTypeSymbol::zorClassTypeSymbol(zorInstance *instance, const char *name, bool permanent)
    : zorRecordTypeSymbol(instance, name, permanent, ZOR_DT_OBJECT) {
  // Replaces the module storage class set by the record constructor.
  storageClass = ZOR_SC_GLOBAL;
  if (permanent) classFlags |= ZOR_CLASS_PERMANENT;
}

// The default member has no name and is not in the member table, so the table's destructor would
// not delete it.
zorClassTypeSymbol::~zorClassTypeSymbol() { delete defaultMember; }

void zorClassTypeSymbol::markUsed() {
  if (useFlags & 1) return;
  // The bit is set before the hook runs, so a hook that marks the same class again returns at
  // once. resetStorage clears it, so the hook can fire again afterwards.
  useFlags |= 1;
  if (onFirstUse) onFirstUse(instance, this);
}

void zorClassTypeSymbol::resetStorage() {
  // Declarations are reset before members are judged, because only then does an empty list show
  // that a member was purely dynamic.
  for (zorMemberSymbol *m : reserved)
    if (m) m->resetStorage();
  if (defaultMember) defaultMember->resetStorage();
  members.resetAllStorage();
  // Members left without declarations were dynamic: they go.
  auto forget = [this](zorSymbol *m) {
    // The reserved slots are extra pointers to members owned elsewhere, so they are cleared before
    // such a member is deleted.
    for (zorMemberSymbol *&r : reserved)
      if (r == m) r = nullptr;
  };
  if (defaultMember && !defaultMember->decls) {
    forget(defaultMember);
    delete defaultMember;
    defaultMember = nullptr;
  }
  zorSymbol *m = members.first;
  while (m) {
    // Read before the member may be deleted, since its link goes with it.
    zorSymbol *following = m->next;
    zorMemberSymbol *ms = dynamic_cast<zorMemberSymbol *>(m);
    if (ms && !ms->decls) {
      forget(ms);
      members.remove(ms);
      delete ms;
    }
    m = following;
  }
  useFlags &= ~1;
  zorRecordTypeSymbol::resetStorage();
}

int zorClassTypeSymbol::dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) {
  if (storageClass == ZOR_SC_REMOVED) return 0;
  // A class can't outlive its base, so it is retired whole and 1 is returned. Losing single
  // members leaves the class in place and gives 0.
  if (base && base->storageClass == ZOR_SC_REMOVED) return dropForMember(instance, report, nullptr);
  // Members whose declarations use a removed class are dropped one by one.
  zorSymbol *m = members.first;
  while (m) {
    zorSymbol *following = m->next;
    zorMemberSymbol *ms = dynamic_cast<zorMemberSymbol *>(m);
    if (ms && listUsesRemoved(instance, ms->decls)) {
      if (report) report(instance, 0, name, ms->name);
      removeMember(ms);
    }
    m = following;
  }
  // The default member is outside the table, so the loop above did not see it.
  if (defaultMember && listUsesRemoved(instance, defaultMember->decls)) {
    if (report) report(instance, 0, name, nullptr);
    removeMember(defaultMember);
  }
  return 0;
}

// A null or empty name asks for the default member.
zorSymbol *zorClassTypeSymbol::findLocalMember(const char *name) {
  if (!name || !*name) return defaultMember;
  return members.find(name);
}

zorSymbol *zorClassTypeSymbol::findMember(zorInstance *instance, const char *name, uint16_t hash) {
  bool isDefault = !name || !*name;
  zorSymbol *found = isDefault ? defaultMember : members.findHashed(name, hash);
  if (found || !memberCallback) return found;
  zorContext *ctx = instance ? static_cast<zorContext *>(instance) : nullptr;
  // The host is asked only after a miss. Answer 1 means it has added the member, so the lookup is
  // repeated; 0 means the name is accepted and an empty member is made for it here; another answer
  // leaves the result null.
  int answer = memberCallback(datatype, hostClass, isDefault ? nullptr : name, ctx);
  if (answer == 1) {
    found = findLocalMember(name);
  } else if (answer == 0) {
    // Made as not permanent and without declarations; if it still has none at the next
    // resetStorage, it is deleted there.
    zorMemberSymbol *dyn = newSymbol<zorMemberSymbol>(instance, false, isDefault ? nullptr : name);
    if (dyn) {
      if (addMember(instance, dyn))
        found = dyn;
      else
        delete dyn;
    }
  }
  if (ctx) ctx->postError();
  return found;
}

zorSymbol *zorClassTypeSymbol::findMemberByName(zorInstance *instance, const char *name) {
  return findMember(instance, name, hashName(name, false));
}

void zorClassTypeSymbol::removeMember(zorSymbol *member) {
  if (!member) return;
  // Reserved slots are cleared before either way of deleting, for the default member as for a
  // table member.
  for (zorMemberSymbol *&r : reserved)
    if (r == member) r = nullptr;
  if (member == defaultMember) {
    defaultMember = nullptr;
    delete member;
    return;
  }
  zorRecordTypeSymbol::removeMember(member);
}

bool zorClassTypeSymbol::addMember(zorInstance *instance, zorSymbol *member) {
  if (!member) return false;
  if (!member->name) {
    zorMemberSymbol *m = dynamic_cast<zorMemberSymbol *>(member);
    // A class has room for one nameless member, and it must be a zorMemberSymbol. A second is
    // refused and stays with the caller.
    if (!m || defaultMember) return false;
    defaultMember = m;
    return true;
  }
  return zorRecordTypeSymbol::addMember(instance, member);
}

// ---- DLL libraries ---------------------------------------------------------------------------

zorDllLibrarySymbol::~zorDllLibrarySymbol() {
  // Frees a library whose references were never all released. After a last release the handle is
  // null, so it isn't freed twice.
  if (!handle) return;
  if (instance && instance->dllFreeHook)
    instance->dllFreeHook(static_cast<zorContext *>(instance), handle);
  else
    FreeLibrary(handle);
  handle = nullptr;
}

// Two calls load the library once and raise the count to 2, so the second release unloads it. The
// count rises only after a successful load, so a failed call must not be matched by a release.
HMODULE zorDllLibrarySymbol::acquire() {
  if (!handle) {
    if (!name) return nullptr;
    if (instance && instance->dllLoadHook)
      handle = instance->dllLoadHook(static_cast<zorContext *>(instance), name);
    else
      handle = LoadLibraryA(name);
    if (!handle) return nullptr;
  }
  ++refCount;
  return handle;
}

void zorDllLibrarySymbol::release() {
  // A surplus release is ignored; otherwise the count would wrap below zero.
  if (refCount == 0) return;
  if (--refCount) return;
  if (handle) {
    if (instance && instance->dllFreeHook)
      instance->dllFreeHook(static_cast<zorContext *>(instance), handle);
    else
      FreeLibrary(handle);
  }
  // The entry itself stays in its table, and the null handle makes the next acquire load the
  // library again.
  handle = nullptr;
}

zorDllLibrarySymbol *dllLibraryEntry(zorInstance *instance, const char *name) {
  if (!instance || !name) return nullptr;
  zorScopeTables *s = scopeTablesOf(instance, true);
  if (!s) {
    raiseSymbolError(instance, 7);
    return nullptr;
  }
  if (!s->dllLibraries) {
    // Library names are hashed as written.
    s->dllLibraries = new (instance, true) zorSymbolTable(true, true);
    if (!s->dllLibraries) {
      raiseSymbolError(instance, 7);
      return nullptr;
    }
  }
  // Users of the same name share one entry and therefore one reference count.
  if (zorSymbol *e = s->dllLibraries->find(name)) {
    if (zorDllLibrarySymbol *lib = dynamic_cast<zorDllLibrarySymbol *>(e)) return lib;
  }
  // Creating the entry loads nothing; the library is loaded by the first acquire.
  zorDllLibrarySymbol *lib = newSymbol<zorDllLibrarySymbol>(instance, true, name);
  if (!lib) return nullptr;
  if (!s->dllLibraries->insert(instance, lib)) {
    delete lib;
    return nullptr;
  }
  return lib;
}

// ---- labels --------------------------------------------------------------------------------

void zorLabelSymbol::freeFixups() {
  // The head moves on with each free, so the list ends null and a second call does nothing.
  while (fixups) {
    zorLabelFixup *next = fixups->next;
    ZorFreeMem(fixups);
    fixups = next;
  }
}
