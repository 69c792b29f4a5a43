// Host registration of constants, variables, record types, the default
// object variable, DLL and host procedures, application dialog types and
// application data types.
#include "register.h"
#include <string.h>
#include "bstr.h"
#include "classids.h"
#include "datatype.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "lock.h"
#include "procdecl.h"
#include "process.h"
#include "scope.h"
#include "symbols.h"
#include "variant.h"
#include "frame.h"
#include "parser.h"
#include "records.h"

// Lets a host add names to a live engine instance by checking the arguments, settling a scope,
// building a symbol object and entering it in that scope's table. Constants, variables, procedures
// and application data types ask registrationIsPermanent once, and the answer picks both the
// symbol's memory and its table. Record types and dialog types go in as permanent, under a
// RegistrationCompile that makes a private compile object current for the length of the call.
// Pending type clean-up runs before a name is searched. A new object belongs to the function that
// made it until a table, type or procedure has accepted it.
void (*zorPendingTypeClean)(zorInstance *instance) = nullptr;

// Does nothing until both the state bit is set and the hook is installed, so the entry points can
// call it without a test of their own.
void runPendingClean(zorInstance *instance) {
  if (instance && (instance->state & ZOR_ISTATE_TYPES_REMOVED) && zorPendingTypeClean)
    zorPendingTypeClean(instance);
}

bool registrationIsPermanent(zorInstance *instance) {
  zorParser *P = zorCompileOf(instance);
  if (!P) return true;
  // The register callback is tested first, so a registration made there is compile-local whatever
  // the instance flag says; the flag only matters inside the undefined-name callbacks.
  if (P->inRegisterCallback) return false;
  if (isInsideUndefinedNameCallbacks(instance))
    return (instance->flags & ZOR_IFLAG_CALLBACK_REG_LOCAL) == 0;
  return true;
}

// A registration never lands in the procedure scope. The module table can be created only while a
// compile runs, which fits registrationIsPermanent: it answers false only when there is a compile
// object.
zorSymbolTable *registrationTable(zorInstance *instance, bool permanent, bool types) {
  return scopeTable(instance, permanent ? ZOR_SCOPE_PERMANENT : ZOR_SCOPE_MODULE, types);
}

bool isCompileLocalType(zorInstance *instance, zorDataType datatype) {
  if (!(datatype & 0x2000)) return false;
  // The high word of the datatype is the id of the record or class. An id that no longer leads to
  // a type counts as not local, so callers do not refuse it here.
  zorRecordTypeSymbol *type = classRecordOf(instance, zorDtHigh(datatype));
  if (!type) return false;
  if (auto *cls = dynamic_cast<zorClassTypeSymbol *>(type))
    return (cls->classFlags & ZOR_CLASS_PERMANENT) == 0;
  return type->members.permanent == 0;
}

bool splitProcedureText(zorInstance *instance, bool permanent, const char *text, char *nameOut,
                        char **paramNamesOut) {
  *paramNamesOut = nullptr;
  // For "Foo\na\nb" the line feed is at 3, so the name is "Foo" and the rest "a\nb" has length 3.
  // Five bytes are allocated and filled with a, NUL, b, NUL, NUL.
  const char *lf = strchr(text, '\n');
  size_t nameLen = lf ? (size_t)(lf - text) : strlen(text);
  // A longer name is cut without an error, and the caller then registers the shortened name.
  // nameOut needs room for ZOR_NAME_MAX characters and the NUL.
  size_t keep = nameLen > ZOR_NAME_MAX ? ZOR_NAME_MAX : nameLen;
  memcpy(nameOut, text, keep);
  nameOut[keep] = 0;
  if (!lf) return true;
  const char *rest = lf + 1;
  size_t restLen = strlen(rest);
  // The two extra bytes hold the NUL of the last name and the empty name that ends the list. The
  // caller owns the list and releases it with freeSymbolMem on every path that fails later.
  char *list = static_cast<char *>(allocSymbolMem(instance, permanent, (uint32_t)restLen + 2));
  if (!list) return false;
  for (size_t i = 0; i < restLen; ++i) list[i] = rest[i] == '\n' ? 0 : rest[i];
  list[restLen] = 0;
  list[restLen + 1] = 0;
  *paramNamesOut = list;
  return true;
}

namespace {

bool usable(zorInstance *instance) { return instance && zorIsLiveInstance(instance); }

// The real entry of that name in one table. A placeholder only said that no
// one knew the name so far: it gives way to the registration.
zorSymbol *takeName(zorSymbolTable *table, const char *name) {
  // Callers can treat a result that is not null as a real conflict, or as a procedure to extend.
  // Only the one table is searched, so a compile-local entry may share its name with a permanent
  // one; lookups meet the module scope first.
  zorSymbol *e = table->find(name);
  if (e && e->isPlaceholder()) {
    // The entry leaves the table before it is deleted, so the table never holds a pointer to freed
    // memory.
    table->remove(e);
    delete e;
    e = nullptr;
  }
  return e;
}

// The constant's value from the host's bytes in the datatype's variant form.
zorStatus fillConstValue(zorConstSymbol *c, zorDataType datatype, const void *value) {
  uint16_t vt = vartypeOfDataTypeMasked(datatype);
  zorVariant &v = c->value;
  switch (vt) {
    case ZOR_VT_EMPTY:
    case ZOR_VT_NULL:
      // These two types carry no payload and the host pointer is not read, which is why
      // ZorRegisterConst accepts a null value for them.
      v.vt = vt;
      return 0;
    // The bytes are copied with memcpy, so the host's value needs no particular alignment.
    case ZOR_VT_I2: memcpy(&v.iVal, value, 2); break;
    case ZOR_VT_I4: memcpy(&v.lVal, value, 4); break;
    case ZOR_VT_R4: memcpy(&v.fltVal, value, 4); break;
    case ZOR_VT_R8:
    case ZOR_VT_DATE:
    case ZOR_VT_CY: memcpy(v.raw, value, 8); break;
    case ZOR_VT_BSTR: {
      // For a string the host passes a descriptor, not characters. The text is copied into an
      // engine string owned by the constant; a length of zero allocates nothing and leaves a null
      // pointer.
      const zorStringDescr *d = static_cast<const zorStringDescr *>(value);
      v.strVal = nullptr;
      if (d->length) {
        v.strVal = ZorAllocStringLen(d->data, d->length);
        if (!v.strVal) return ZOR_ERR_OUT_OF_MEMORY;
      }
      break;
    }
    case ZOR_VT_VARIANT: {
      // Returns without reaching the assignment of v.vt below, which would otherwise stamp
      // ZOR_VT_VARIANT over the type that came with the copied value.
      int16_t st = copyVariant(static_cast<zorContext *>(c->instance), &v,
                               static_cast<const zorVariant *>(value));
      return st ? st : 0;
    }
    default:
      return ZOR_ERR_REG_NO_VARIANT_TYPE;
  }
  // The type tag is set only once the payload is in place. When the string allocation fails, the
  // constant is deleted without ever being marked as a string.
  v.vt = vt;
  return 0;
}

// Runs a type registration on a compile object of its own, current under
// the compile lock, restoring the compile that was current before.
class RegistrationCompile {
public:
  explicit RegistrationCompile(zorInstance *instance) : lock(zorCompileLock()) {
    // The compile object is made before the lock is taken. If it or its set-up fails, P stays
    // null, the lock is not entered and the destructor does nothing, so callers must test P first.
    P = zorNew<zorParser>(zorDllHeapOwner(), instance);
    if (P && (!P->heap || P->setupError)) {
      zorDelete(P);
      P = nullptr;
    }
    if (!P) return;
    lock.enter();
    outer = zorSwapRunningCompile(P);
  }
  ~RegistrationCompile() {
    if (!P) return;
    // Clean-ups run from the last area to the first, while the private compile is still current
    // and the lock is held. Each pointer is cleared before its call, so a clean-up cannot run
    // twice.
    for (int i = ZOR_AREA_COUNT - 1; i >= 0; --i) {
      zorAreaCleanup f = P->areaCleanup[i];
      P->areaCleanup[i] = nullptr;
      if (f) f(*P);
    }
    // The outer compile is made current again before the lock is released, so no other thread that
    // takes the lock finds the private compile there. The instance pointer is read out before P is
    // deleted.
    zorSwapRunningCompile(outer);
    lock.leave();
    zorInstance *inst = P->instance;
    zorDelete(P);
    if (outer) zorCurrentInstance = inst;
  }
  RegistrationCompile(const RegistrationCompile &) = delete;
  RegistrationCompile &operator=(const RegistrationCompile &) = delete;

  zorParser *P = nullptr;

private:
  zorLock &lock;
  zorParser *outer = nullptr;
};

}  // namespace

// ---- constants and variables --------------------------------------------------

ZOR_API(int16_t) ZorRegisterConst(zorInstance *instance, const char *name, zorDataType datatype,
                                  uint16_t storage, const void *value) {
  if (!usable(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (!name || !*name) return ZOR_ERR_ILLEGAL_CALL;
  runPendingClean(instance);
  // The high word would be a class id, which a constant cannot carry: 0x00120003 is refused here.
  if (datatype > 0xFFFF) return ZOR_ERR_REG_DATATYPE_WIDE;
  if (storage != ZOR_SC_GLOBAL && storage != ZOR_SC_MODULE) return ZOR_ERR_REG_BAD_STORAGE;
  uint16_t vt = vartypeOfDataTypeMasked(datatype);
  if (vt > ZOR_VT_VARIANT || vt == ZOR_VT_DISPATCH || vt == ZOR_VT_ERROR || vt == ZOR_VT_BOOL)
    return ZOR_ERR_REG_NO_VARIANT_TYPE;
  if (!value && vt != ZOR_VT_EMPTY && vt != ZOR_VT_NULL) return ZOR_ERR_ILLEGAL_CALL;
  bool permanent = registrationIsPermanent(instance);
  // With a scope chosen, the table is created if it does not exist yet; null therefore means
  // failure and not an empty scope.
  zorSymbolTable *table = registrationTable(instance, permanent, false);
  if (!table) return ZOR_ERR_OUT_OF_MEMORY;
  if (takeName(table, name)) {
    setInstanceErrorf(instance, ZOR_ERR_VARIABLE_REDEFINITION, name);
    return ZOR_ERR_VARIABLE_REDEFINITION;
  }
  zorConstSymbol *c = newSymbol<zorConstSymbol>(instance, permanent, name);
  if (!c) return ZOR_ERR_OUT_OF_MEMORY;
  c->datatype = datatype;
  c->storageClass = storage;
  c->flags |= 0x01;
  // The value is filled in before the insert, so a constant whose value could not be copied is
  // never visible to a lookup. Both failures meet at the single delete below.
  zorStatus st = fillConstValue(c, datatype, value);
  if (st == 0 && !table->insert(instance, c)) st = ZOR_ERR_OUT_OF_MEMORY;
  if (st) delete c;
  return st;
}

ZOR_API(int16_t) ZorRegisterVar(zorInstance *instance, const char *name, zorDataType datatype,
                                uint16_t storage) {
  if (!usable(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (!name || !*name) return ZOR_ERR_ILLEGAL_CALL;
  runPendingClean(instance);
  if (storage != ZOR_SC_GLOBAL && storage != ZOR_SC_MODULE) return ZOR_ERR_REG_BAD_STORAGE;
  bool permanent = registrationIsPermanent(instance);
  // The mask drops the class id and the 0x0100 bit but keeps 0x2000, 0x0200 and the kind byte. So
  // 0x00122103 becomes 0x2003 and is checked, while 0x00122203 becomes 0x2203 and is not. A
  // permanent variable must not name a type that vanishes with its compile.
  zorDataType kind = datatype & 0x22FF;
  if (permanent && (kind == 0x2003 || kind == 0x2005 || kind == 0x2008) &&
      isCompileLocalType(instance, datatype))
    return ZOR_ERR_REG_LOCAL_TYPE;
  zorSymbolTable *table = registrationTable(instance, permanent, false);
  if (!table) return ZOR_ERR_OUT_OF_MEMORY;
  if (takeName(table, name)) {
    setInstanceErrorf(instance, ZOR_ERR_VARIABLE_REDEFINITION, name);
    return ZOR_ERR_VARIABLE_REDEFINITION;
  }
  zorVarSymbol *v = newSymbol<zorVarSymbol>(instance, permanent, name);
  if (!v) return ZOR_ERR_OUT_OF_MEMORY;
  v->datatype = datatype;
  v->storageClass = storage;
  v->flags |= 0x01;
  // Until the insert succeeds the table does not own the variable, so it has to be deleted here.
  if (!table->insert(instance, v)) {
    delete v;
    return ZOR_ERR_OUT_OF_MEMORY;
  }
  return 0;
}

// ---- record types ----------------------------------------------------------------

ZOR_API(zorDataType) ZorRegisterType(zorInstance *instance, const char *name, uint16_t count,
                                     const zorTypeMemberDef *members) {
  // With no flags set, the extended call ignores the offsets in the member definitions and the
  // size of 0.
  return ZorRegisterTypeEx(instance, name, count, members, 0, 0);
}

ZOR_API(zorDataType) ZorRegisterTypeEx(zorInstance *instance, const char *name, uint16_t count,
                                       const zorTypeMemberDef *members, uint32_t size,
                                       uint32_t flags) {
  if (!usable(instance)) return zorFailDataType(ZOR_ERR_INVALID_INSTANCE);
  if (!name || !*name || (count && !members)) return zorFailDataType(ZOR_ERR_ILLEGAL_CALL);
  // Being a local object, the private compile is taken down on every return below, including those
  // from inside the try block.
  RegistrationCompile rc(instance);
  zorParser *P = rc.P;
  if (!P) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  runPendingClean(instance);
  // The registration's own compile object is in neither callback of a
  // compile, so the scope rule always comes out permanent here, even when an
  // outer compile's undefined-name callback is what called.
  const bool permanent = true;
  {
    // The members are checked before the definition begins, so a call refused for a compile-local
    // member type leaves no half-made type behind.
    for (uint16_t i = 0; i < count; ++i)
      if (isCompileLocalType(instance, members[i].datatype))
        return zorFailDataType(ZOR_ERR_REG_LOCAL_TYPE);
  }
  // The search covers every scope but does not ask the host, which would otherwise be called back
  // about the very name it is registering.
  if (findType(name, instance, ZOR_LOOKUP_NO_CALLBACKS))
    return zorFailDataType(ZOR_ERR_TYPE_REDEFINITION);
  zorDataType result = 0;
  // The definition functions report errors by throwing zorCompileAbort. It is turned into a
  // failure datatype here, so the exception does not travel into the host's frames.
  try {
    zorRecordTypeSymbol *type = beginTypeDefinition(*P, name, permanent, ZOR_LOOKUP_NO_CALLBACKS);
    if (!type) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
    for (uint16_t i = 0; i < count; ++i) {
      char member[ZOR_NAME_MAX + 1];
      // The name is copied at its full width and then ended by hand, so a name that uses all
      // ZOR_NAME_MAX characters needs no NUL of its own. The source must have that many readable
      // bytes.
      memcpy(member, members[i].name, ZOR_NAME_MAX);
      member[ZOR_NAME_MAX] = 0;
      // -1 stands for "no offset given", so an explicit offset of 0 remains distinct from none.
      // The total size below follows the same rule.
      int32_t at = (flags & ZOR_TYPE_EXPLICIT_OFFSETS) ? members[i].offset : -1;
      declareTypeMember(*P, type, member, members[i].datatype, permanent, at);
    }
    endTypeDefinition(*P, type, permanent,
                      (flags & ZOR_TYPE_EXPLICIT_SIZE) ? (int32_t)(size & 0xFFFF) : -1);
    result = type->datatype;
  } catch (const zorCompileAbort &a) {
    return zorFailDataType(a.result);
  }
  // Running out of memory can also be noted on the compile object without a throw, so the datatype
  // is handed out only after this test.
  if (P->pendingAbort == ZOR_ERR_OUT_OF_MEMORY) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  return result;
}

// ---- the default object variable -------------------------------------------------

ZOR_API(int16_t) ZorSetDefaultVariable(zorInstance *instance, const char *name) {
  if (!usable(instance)) return ZOR_ERR_INVALID_INSTANCE;
  runPendingClean(instance);
  zorScopeTables *s = scopeTablesOf(instance, true);
  if (!s) return ZOR_ERR_OUT_OF_MEMORY;
  // A null or empty name clears the default. Variable and class are set and cleared as a pair, so
  // neither is ever left over from an earlier call.
  if (!name || !*name) {
    s->defaultVariable = nullptr;
    s->defaultClass = nullptr;
    return 0;
  }
  // Flags of 0 allow the undefined-name callbacks, so the host may register the variable during
  // this very lookup.
  zorSymbol *e = findName(name, instance, 0);
  if (!e) return ZOR_ERR_NAME_NOT_FOUND;
  auto *var = dynamic_cast<zorVarSymbol *>(e);
  zorClassTypeSymbol *cls = classOfDataType(instance, e->datatype);
  if (!var || e->kind == ZOR_SYM_PROC || zorDtKind(e->datatype) != ZOR_DT_OBJECT || !cls)
    return ZOR_ERR_REG_NOT_A_TYPE_OBJECT;
  s->defaultVariable = var;
  s->defaultClass = cls;
  return 0;
}

// ---- DLL and host procedures -----------------------------------------------------

ZOR_API(int16_t) ZorRegisterDLLProc(zorInstance *instance, const char *text, uint16_t count,
                                    const zorDataType *datatypes, const char *library,
                                    uint16_t ordinal) {
  return ZorRegisterDLLProcEx2(instance, 0, text, count, datatypes, library, ordinal, nullptr);
}

ZOR_API(int16_t) ZorRegisterDLLProcEx(zorInstance *instance, uint16_t flags, const char *text,
                                      uint16_t count, const zorDataType *datatypes,
                                      const char *library, uint16_t ordinal) {
  return ZorRegisterDLLProcEx2(instance, flags, text, count, datatypes, library, ordinal,
                               nullptr);
}

ZOR_API(int16_t) ZorRegisterDLLProcEx2(zorInstance *instance, uint16_t flags, const char *text,
                                       uint16_t count, const zorDataType *datatypes,
                                       const char *library, uint16_t ordinal, const char *alias) {
  if (!usable(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (!text || !*text || !datatypes) return ZOR_ERR_ILLEGAL_CALL;
  runPendingClean(instance);

  uint16_t declFlags = 0;
  static const uint16_t flagMap[][2] = {
      {0x08, 0x4000}, {0x10, 0x0008}, {0x20, 0x0010}, {0x40, 0x0080}, {0x80, 0x0100}};
  // Each mapped bit is removed from flags once translated, so the switch below sees only the
  // convention. With flags 0x09, bit 0x08 gives the declaration flag 0x4000 and the remaining 1
  // selects convention 0.
  for (const auto &m : flagMap)
    if (flags & m[0]) {
      declFlags |= m[1];
      flags &= ~m[0];
    }
  uint32_t binding = ZOR_BIND_DLL;
  // The host-address bit is taken out before the switch, so it can be combined with any of the
  // conventions there.
  if (flags & ZOR_PROC_HOST_ADDRESS) {
    binding = ZOR_BIND_HOST;
    flags &= ~ZOR_PROC_HOST_ADDRESS;
  }
  uint32_t convention;
  bool engineExport = false;
  switch (flags) {
    case 0: convention = 1; break;
    case 1: convention = 0; break;
    case 3: convention = 4; break;
    case 7: convention = 5; break;
    case ZOR_PROC_ENGINE_EXPORT:
      // This case replaces the binding chosen above, so with an engine export the library argument
      // is never read as a host address.
      convention = 14;
      binding = ZOR_BIND_ENGINE;
      engineExport = true;
      break;
    // Bits that no step above has consumed end up here, so an unknown flag is refused before
    // anything is allocated.
    default: return ZOR_ERR_BAD_FLAGS;
  }

  bool permanent = registrationIsPermanent(instance);
  zorSymbolTable *table = registrationTable(instance, permanent, false);
  if (!table) return ZOR_ERR_OUT_OF_MEMORY;
  char procName[ZOR_NAME_MAX + 1];
  char *paramNames = nullptr;
  if (!splitProcedureText(instance, permanent, text, procName, &paramNames))
    return ZOR_ERR_OUT_OF_MEMORY;
  if (!procName[0]) {
    freeSymbolMem(paramNames);
    return ZOR_ERR_ILLEGAL_CALL;
  }

  // A procedure that already has the name is not an error: it receives one more declaration. Any
  // other kind of symbol is a conflict.
  zorSymbol *e = takeName(table, procName);
  zorProcSymbol *proc = nullptr;
  bool created = false;
  if (e) {
    proc = dynamic_cast<zorProcSymbol *>(e);
    if (!proc || e->kind != ZOR_SYM_PROC) {
      freeSymbolMem(paramNames);
      setInstanceErrorf(instance, ZOR_ERR_INVALID_REDEFINITION, procName);
      return ZOR_ERR_INVALID_REDEFINITION;
    }
  } else {
    proc = newSymbol<zorProcSymbol>(instance, permanent, procName);
    if (!proc) {
      freeSymbolMem(paramNames);
      return ZOR_ERR_OUT_OF_MEMORY;
    }
    proc->storageClass = ZOR_SC_MODULE;
    // Records whether this call made the symbol. The failure paths delete only a new one; an
    // existing procedure with its earlier declarations must survive.
    created = true;
  }

  zorProcDeclSpec spec;
  spec.convention = convention;
  spec.paramCount = count;
  spec.flags = declFlags;
  spec.invokeKind = ZOR_INVOKE_FUNC;
  // The array holds count + 1 entries, the result first. With count 2, entry 0 is the result and
  // entries 1 and 2 are the parameters.
  spec.resultType = datatypes[0];
  spec.bindingKind = binding;
  spec.paramTypes = datatypes + 1;
  spec.paramNames = paramNames;
  if (binding == ZOR_BIND_HOST) {
    // For a host binding the library argument is not a name but the address of the procedure
    // itself.
    spec.hostAddress = (void *)library;
  } else {
    spec.library = library;
    // A given alias wins. Without one, an engine export is bound by its own name and a plain DLL
    // procedure is left with no entry name, only its ordinal.
    spec.entry = alias && *alias ? alias : (engineExport ? procName : nullptr);
    spec.ordinal = engineExport ? 0xFFFF : ordinal;
  }
  zorStatus st = 0;
  zorProcDescriptor *decl = buildProcDescriptor(instance, permanent, spec, &st);
  if (!decl) {
    freeSymbolMem(paramNames);
    if (created) delete proc;
    return st ? st : ZOR_ERR_OUT_OF_MEMORY;
  }
  // The insert comes before the declaration is attached, so everything can still be undone
  // separately: the descriptor, the parameter names and the new symbol. The descriptor does not
  // free the names, hence the separate call.
  if (created && !table->insert(instance, proc)) {
    ZorFreeMem(decl);
    freeSymbolMem(paramNames);
    delete proc;
    return ZOR_ERR_OUT_OF_MEMORY;
  }
  proc->addDeclaration(decl);
  return 0;
}

// ---- application dialog types ----------------------------------------------------

ZOR_API(int16_t) ZorRegisterAppDialogBox(zorInstance *instance, const char *name, uint16_t count,
                                         const zorAppDialogControlDef *controls, uint16_t id) {
  if (!usable(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (!name || !*name || (count && !controls)) return ZOR_ERR_ILLEGAL_CALL;
  RegistrationCompile rc(instance);
  zorParser *P = rc.P;
  if (!P) return ZOR_ERR_OUT_OF_MEMORY;
  runPendingClean(instance);
  // A second type of a visible name would hide the first from every lookup.
  if (findType(name, instance, ZOR_LOOKUP_NO_CALLBACKS)) {
    setInstanceErrorf(instance, ZOR_ERR_TYPE_REDEFINITION, name);
    return ZOR_ERR_TYPE_REDEFINITION;
  }
  zorSymbolTable *table = registrationTable(instance, true, true);
  if (!table) return ZOR_ERR_OUT_OF_MEMORY;
  auto *type = newTypeSymbol<zorDialogTypeSymbol>(instance, true, name, ZOR_DT_APP_DIALOG);
  if (!type) return ZOR_ERR_OUT_OF_MEMORY;
  type->dialogWord = id;
  type->layoutSize = 0;
  type->layoutIndex = 0xFFFF;
  // After this insert the table owns the type, so the failures further down no longer delete it.
  if (!table->insert(instance, type)) {
    delete type;
    return ZOR_ERR_OUT_OF_MEMORY;
  }
  uint32_t running = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const char *control = controls[i].name;
    // A control without a name gets no field and takes no room in the layout.
    if (!control || !*control) continue;
    // The first control of a name keeps it; a later one adds neither a field nor any size.
    if (type->findMemberByName(instance, control)) {
      P->raiseErrorf(ZOR_ERR_FIELD_EXISTS, control);
      continue;
    }
    zorDataType dt = controls[i].datatype;
    // Fields follow one another with no padding added here: sizes 2, 4 and 8 give offsets 0, 2 and
    // 6 and a layout size of 14. The size is asked for as by-value storage, though the field keeps
    // the datatype it was given.
    uint32_t size = typeStorageSize(instance, dt | ZOR_DT_BYVALUE, false);
    // Offsets and the layout size are stored in 16 bits. The sum is checked before the field is
    // made, so the casts below cannot cut it.
    if (running + size > 0xFFFF) return ZOR_ERR_OUT_OF_MEMORY;
    auto *field = newSymbol<zorDialogFieldSymbol>(instance, true, control);
    if (!field) return ZOR_ERR_OUT_OF_MEMORY;
    field->datatype = dt;
    field->storageClass = ZOR_SC_MODULE;
    field->offset = (uint16_t)running;
    if (!type->addMember(instance, field)) {
      delete field;
      return ZOR_ERR_OUT_OF_MEMORY;
    }
    running += size;
  }
  type->layoutSize = (uint16_t)running;
  return 0;
}

// ---- application data types ------------------------------------------------------

namespace {

// Flags of an ADT method: 0x08, 0x10, 0x20 become declaration flags; what
// remains selects the convention. False for any other remainder.
bool adtMethodConvention(uint16_t flags, uint16_t *declFlags, uint32_t *convention) {
  *declFlags = 0;
  if (flags & 0x08) *declFlags |= 0x4000;
  if (flags & 0x10) *declFlags |= 0x0008;
  if (flags & 0x20) *declFlags |= 0x0010;
  // With 0x08, 0x10 and 0x20 masked out, flags 0x0B leave 3, which selects convention 4, and 0x08
  // has already become 0x4000. Bits 0x40 and 0x80, accepted for DLL procedures, are refused here.
  switch (flags & ~0x38) {
    case 0:
    case 0x100: *convention = 1; return true;
    case 1: *convention = 0; return true;
    case 3: *convention = 4; return true;
    case 7: *convention = 5; return true;
    default: return false;
  }
}

// The host cannot know a type's id before it is registered, so an application data type with
// 0xFFFF as its high word stands for the type being defined. It is replaced by the real datatype
// with its by-value bit kept; other datatypes pass unchanged.
zorDataType adtSelf(zorDataType dt, zorDataType self) {
  if (zorDtKind(dt) == ZOR_DT_APP_DATA && zorDtHigh(dt) == 0xFFFF)
    return self | (dt & ZOR_DT_BYVALUE);
  return dt;
}

zorDataType adtRegister(zorInstance *instance, const char *name, uint32_t value,
                        uint16_t memberCount, const zorAdtMemberDef *members,
                        uint16_t methodCount, const zorAdtMethodDef *methods,
                        const char *const *supportList) {
  runPendingClean(instance);
  bool permanent = registrationIsPermanent(instance);
  zorSymbolTable *table = registrationTable(instance, permanent, true);
  if (!table) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  if (takeName(table, name)) return zorFailDataType(ZOR_ERR_TYPE_REDEFINITION);
  auto *type = newTypeSymbol<zorAdtTypeSymbol>(instance, permanent, name);
  if (!type) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  type->hostValue = value;
  type->layoutSize = 4;
  // The datatype exists as soon as the symbol does, so members and methods can refer to the type
  // before it is in any table.
  zorDataType self = type->datatype;
  // The entry is entered only at the end, so a failure leaves the tables as
  // they were; deleting the entry frees what it holds.
  auto fail = [&](zorStatus st) {
    delete type;
    return zorFailDataType(st);
  };

  static const zorDataType supportTypes[4][4] = {
      {0x80, 0x180, 0x10A, 0x181},  // result, then the parameters
      {5, 0x10A, 0x180, 0x181},
      {5, 0x10A, 0x180, 0x181},
      {5, 0x10A, 0x10A, 0},
  };
  // Builds the four support procedures. The last one takes two parameters, so the trailing 0 of
  // its row is never read.
  for (int i = 0; i < 4; ++i) {
    zorProcDeclSpec spec;
    spec.convention = 1;
    spec.paramCount = i == 3 ? 2 : 3;
    spec.flags = ZOR_DECL_ADT_METHOD;
    spec.resultType = supportTypes[i][0];
    spec.bindingKind = ZOR_BIND_DLL;
    spec.paramTypes = &supportTypes[i][1];
    spec.library = supportList[0];
    // supportList needs five entries: the library, then one per support procedure. A value up to
    // 0xFFFF is an ordinal and a larger one points to a name, so 12 binds by ordinal 12.
    uintptr_t entry = (uintptr_t)supportList[i + 1];
    if (entry <= 0xFFFF)
      spec.ordinal = (uint16_t)entry;
    else
      spec.entry = supportList[i + 1];
    zorStatus st = 0;
    type->support[i] = buildProcDescriptor(instance, permanent, spec, &st);
    if (!type->support[i]) return fail(st ? st : ZOR_ERR_OUT_OF_MEMORY);
  }

  for (uint16_t i = 0; i < memberCount; ++i) {
    const zorAdtMemberDef &m = members[i];
    if (!m.name || !*m.name) return fail(ZOR_ERR_ILLEGAL_CALL);
    if (type->findMemberByName(instance, m.name)) {
      setInstanceErrorf(instance, ZOR_ERR_TYPE_MEMBER_REDEFINITION, m.name);
      return fail(ZOR_ERR_TYPE_MEMBER_REDEFINITION);
    }
    zorDataType dt = adtSelf(m.datatype, self);
    // The type's own id is left out of the check by number as well, because a by-value reference
    // to itself differs from self yet names the same type.
    if (permanent && dt != self && (dt & 0x2000) && zorDtHigh(dt) != type->typeId &&
        isCompileLocalType(instance, dt))
      return fail(ZOR_ERR_REG_LOCAL_TYPE);
    auto *mem = newSymbol<zorAdtMemberSymbol>(instance, permanent, m.name);
    if (!mem) return fail(ZOR_ERR_OUT_OF_MEMORY);
    mem->datatype = dt;
    mem->offset = m.offset;
    mem->storageClass = ZOR_SC_MODULE;
    mem->memberFlags = ZOR_ADTMEM_TYPED;
    if (!type->addMember(instance, mem)) {
      delete mem;
      return fail(ZOR_ERR_OUT_OF_MEMORY);
    }
  }

  for (uint16_t i = 0; i < methodCount; ++i) {
    const zorAdtMethodDef &m = methods[i];
    uint16_t declFlags;
    uint32_t convention;
    if (!adtMethodConvention(m.flags, &declFlags, &convention)) return fail(ZOR_ERR_BAD_FLAGS);
    if (!m.text || !*m.text || m.paramCount < 0 || !m.datatypes)
      return fail(ZOR_ERR_ILLEGAL_CALL);
    char method[ZOR_NAME_MAX + 1];
    char *paramNames = nullptr;
    if (!splitProcedureText(instance, permanent, m.text, method, &paramNames))
      return fail(ZOR_ERR_OUT_OF_MEMORY);
    zorDataType work[256];
    // work has 256 slots, one for the result and up to 255 for parameters. The cap makes k = 255
    // the last index written; parameters beyond it are dropped.
    int n = m.paramCount > 255 ? 255 : m.paramCount;
    for (int k = 0; k <= n; ++k) work[k] = adtSelf(m.datatypes[k], self);
    // Only the result is rewritten, from the long kind to kind 0x0A; parameters of the long kind
    // stay as they are.
    if (zorDtKind(work[0]) == ZOR_DT_LONG) work[0] = (work[0] & ~ZOR_DT_KIND_MASK) | 0x0A;

    // A method name that occurs again adds another declaration to the same member, so overloads
    // share one entry.
    zorSymbol *found = type->findMemberByName(instance, method);
    auto *mem = dynamic_cast<zorAdtMemberSymbol *>(found);
    if (found && (!mem || mem->kind != ZOR_SYM_PROC)) {
      // A data member of that name cannot also be a method.
      freeSymbolMem(paramNames);
      setInstanceErrorf(instance, ZOR_ERR_TYPE_MEMBER_REDEFINITION, method);
      return fail(ZOR_ERR_TYPE_MEMBER_REDEFINITION);
    }
    if (!mem) {
      mem = newSymbol<zorAdtMemberSymbol>(instance, permanent, method);
      if (!mem) {
        freeSymbolMem(paramNames);
        return fail(ZOR_ERR_OUT_OF_MEMORY);
      }
      mem->kind = ZOR_SYM_PROC;
      mem->storageClass = ZOR_SC_MODULE;
      // Once added, the member belongs to the type. When the descriptor fails below, deleting the
      // type through fail also frees this member, and only the parameter names need freeing by
      // hand.
      if (!type->addMember(instance, mem)) {
        delete mem;
        freeSymbolMem(paramNames);
        return fail(ZOR_ERR_OUT_OF_MEMORY);
      }
    }
    zorProcDeclSpec spec;
    spec.convention = convention;
    spec.paramCount = (uint16_t)n;
    spec.flags = declFlags | ZOR_DECL_ADT_METHOD;
    spec.resultType = work[0];
    spec.bindingKind = ZOR_BIND_DLL;
    spec.paramTypes = work + 1;
    spec.paramNames = paramNames;
    spec.library = supportList[0];
    spec.ordinal = m.ordinal;
    zorStatus st = 0;
    zorProcDescriptor *decl = buildProcDescriptor(instance, permanent, spec, &st);
    if (!decl) {
      freeSymbolMem(paramNames);
      return fail(st ? st : ZOR_ERR_OUT_OF_MEMORY);
    }
    mem->addDeclaration(decl);
  }

  if (!table->insert(instance, type)) return fail(ZOR_ERR_OUT_OF_MEMORY);
  return self;
}

}  // namespace

ZOR_API(zorDataType) ZorRegisterADT(zorInstance *instance, const char *name, uint32_t value,
                                    uint16_t memberCount, const zorAdtMemberDef *members,
                                    uint16_t methodCount, const zorAdtMethodDef *methods,
                                    uint32_t reserved, const char *const *supportList) {
  (void)reserved;
  if (!usable(instance)) return zorFailDataType(ZOR_ERR_INVALID_INSTANCE);
  // Counts may be zero with null arrays, but the library in supportList[0] is required because
  // every support procedure and method is bound to it.
  if (!name || !*name || !supportList || !supportList[0] || (memberCount && !members) ||
      (methodCount && !methods))
    return zorFailDataType(ZOR_ERR_ILLEGAL_CALL);
  return adtRegister(instance, name, value, memberCount, members, methodCount, methods,
                     supportList);
}
