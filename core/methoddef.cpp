// Method definition records: checks, parameter names and datatypes,
// binding data, and the declarations they become.
#include "methoddef.h"
#include <string.h>
#include "datatype.h"
#include "errors.h"
#include "heap.h"
#include "instance.h"
#include "procdecl.h"
#include "register.h"
#include "scope.h"
#include "symbols.h"

// Turns method definition records into procedure descriptors attached to class members or to
// global procedure symbols. ZorRegisterMethod picks the class and the kind of memory,
// registerMethodRecords makes room and runs the records in order, and registerOne checks one
// record, builds its descriptor and attaches it. One scratch array of datatypes serves the whole
// batch and is overwritten by each record. Within registerOne attaching is the last step, so a
// refused call adds no declaration.
const char *const zorReservedMethodNames[8] = {
    "_new", "_addRef", "_decRef", "_getInstanceData", "_putInstanceData",
    "_dynamicInvoke", "_typeOf", "_cvtype"};

// The position in zorReservedMethodNames is the code itself, and registerOne indexes cls->reserved
// with it, so reordering the names would move those slots. "_typeOf", for example, gives 6.
int reservedMethodCode(const char *name) {
  if (!name || name[0] != '_') return -1;
  for (int i = 0; i < 8; ++i)
    if (sameName(name, zorReservedMethodNames[i])) return i;
  return -1;
}

namespace {

// Parameters that need no name: four datatype kinds, plus any parameter marked as the put value or
// the return value. collectParamNames skips them both when it demands names and when it writes the
// list.
bool hiddenParam(zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  return kind == 1 || kind == 9 || kind == 10 || kind == 11 ||
         (dt & (ZOR_PARAM_PUTVALUE | ZOR_PARAM_RETVAL)) != 0;
}

bool isObjectKind(zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  return kind == ZOR_DT_AUTO_OBJECT || kind == ZOR_DT_OBJECT_OUT || kind == ZOR_DT_OBJECT;
}

// Class-self substitution: an object datatype whose class id is 0xFFFF names
// the class being registered. False when there is no class to name.
bool substituteSelf(zorDataType *dt, const zorClassTypeSymbol *cls) {
  // Anything that is not a class-self object passes unchanged and counts as success, so callers
  // can run every datatype through here. For a class with typeId 5 the high word 0xFFFF becomes
  // 0x0005 and the low word stays as it was.
  if (!isObjectKind(*dt) || zorDtHigh(*dt) != ZOR_DT_CLASSSELF) return true;
  if (!cls) return false;
  *dt = (*dt & 0xFFFF) | ((zorDataType)cls->typeId << 16);
  return true;
}

// The parameter-name list of a record: null when the first visible
// parameter is unnamed. *status gets -2516 or 7 on failure.
char *collectParamNames(zorInstance *instance, bool permanent, const zorMethodDef &m,
                        zorStatus *status) {
  *status = 0;
  // Null is returned for a failure and also for a record without visible names, so the caller must
  // test *status, not the pointer.
  const zorParamDef *first = nullptr;
  for (uint16_t k = 0; k < m.paramCount; ++k)
    if (!hiddenParam(m.params[k].datatype)) {
      first = &m.params[k];
      break;
    }
  if (!first || !first->name || !*first->name) {
    // The first visible parameter has no name, so no later visible one may have one: names are
    // given for all of them or for none.
    for (uint16_t k = 0; first && k < m.paramCount; ++k) {
      const zorParamDef &p = m.params[k];
      if (!hiddenParam(p.datatype) && p.name && *p.name) {
        *status = ZOR_ERR_MIXED_NAMED_PARAMS;
        return nullptr;
      }
    }
    return nullptr;
  }
  // Starts at 1 for the zero that closes the list. Visible parameters "a" and "bc" need 1 + 2 + 3
  // = 6 bytes, laid out as a, 0, b, c, 0, 0.
  uint32_t size = 1;
  for (uint16_t k = 0; k < m.paramCount; ++k) {
    const zorParamDef &p = m.params[k];
    if (hiddenParam(p.datatype)) continue;
    if (!p.name || !*p.name) {
      *status = ZOR_ERR_MIXED_NAMED_PARAMS;
      return nullptr;
    }
    size += (uint32_t)strlen(p.name) + 1;
  }
  char *list = static_cast<char *>(allocSymbolMem(instance, permanent, size));
  if (!list) {
    *status = ZOR_ERR_OUT_OF_MEMORY;
    return nullptr;
  }
  char *out = list;
  for (uint16_t k = 0; k < m.paramCount; ++k) {
    const zorParamDef &p = m.params[k];
    if (hiddenParam(p.datatype)) continue;
    size_t n = strlen(p.name) + 1;
    memcpy(out, p.name, n);
    out += n;
  }
  *out = 0;
  return list;
}

// One record, with the name it is registered under (null: the default
// member). *declOut holds a declaration not yet attached on failure.
zorStatus registerOne(zorInstance *instance, zorClassTypeSymbol *cls, bool permanent,
                      const zorMethodDef &m, const char *name, zorDataType *work,
                      zorSymbolTable *globals) {
  bool isDefault = !name || !*name;
  int code = -1;
  // A global procedure has no object behind it, so property access, virtual binding and default
  // members are refused before anything is allocated.
  if (!cls) {
    if (m.invokeKind != ZOR_INVOKE_FUNC) return ZOR_ERR_NONCLASS_INVOKE_FUNC;
    if (m.bindingKind == ZORFUNC_VIRTUAL) return ZOR_ERR_NONCLASS_VIRTUAL;
    if (isDefault || (m.flags & ZORMETHOD_DEFAULT)) return ZOR_ERR_NONCLASS_DEFAULT_MEMBER;
  }
  if (!isDefault && name[0] == '_') {
    if (!cls) return ZOR_ERR_NONCLASS_RESERVED_METHOD;
    code = reservedMethodCode(name);
    if (code < 0) return ZOR_ERR_RESERVED_UNKNOWN;
    // A reserved method must have neither a parameter array nor a count; a non-null array with a
    // count of 0 is refused as well.
    if (m.params || m.paramCount) return ZOR_ERR_RESERVED_PARAMS;
    uint32_t c = m.convention;
    if (c != 16 && c != 17 && c != 21 && c != 22) return ZOR_ERR_RESERVED_CONVENTION;
    // Four binding kinds are closed to all reserved methods. Virtual binding is closed only to
    // code 0, which is "_new".
    uint32_t b = m.bindingKind;
    if (b == 1 || b == 3 || b == ZORFUNC_DISPATCH || b == 254 || (b == ZORFUNC_VIRTUAL && code == 0))
      return ZOR_ERR_RESERVED_BINDING;
  }
  if (m.paramCount && !m.params) return ZOR_ERR_ILLEGAL_CALL;

  // A dynamic method's descriptor and name list never use permanent memory, even when its symbol
  // does: the symbol below is still made with the plain permanent flag.
  bool dynamic = (m.flags & ZORMETHOD_DYNAMIC) != 0;
  bool declPermanent = permanent && !dynamic;

  // Datatypes first: they need no memory, so a refusal leaves nothing behind.
  int retvals = 0, retvalAt = -1, putValues = 0;
  for (uint16_t k = 0; k < m.paramCount; ++k) {
    zorDataType dt = m.params[k].datatype;
    if (dt & ZOR_PARAM_RETVAL) {
      if (++retvals > 1) return ZOR_ERR_RETVAL_TWICE;
      retvalAt = k;
    }
    if (dt & ZOR_PARAM_PUTVALUE) ++putValues;
    if (!substituteSelf(&dt, cls)) return ZOR_ERR_NONCLASS_CLASSSELF;
    // The adjusted datatype goes to the scratch array because the record is const. The caller must
    // supply at least paramCount entries.
    work[k] = dt;
  }
  // A type library gives -1 (0xFFFF) for a variable argument list: the count
  // can exceed the parameters, and only the parameters there are get marked.
  uint16_t optional = m.optionalCount > m.paramCount ? m.paramCount : m.optionalCount;
  // Optional parameters are counted from the end: 3 parameters with an optional count of 2 mark
  // work[2] and work[1], and a count of 0xFFFF marks all three.
  for (uint16_t k = 0; k < optional; ++k) work[m.paramCount - 1 - k] |= ZOR_PARAM_OPTIONAL;

  if (m.invokeKind == ZOR_INVOKE_PROPPUT || m.invokeKind == ZOR_INVOKE_PROPPUTREF) {
    if (putValues != 1) return ZOR_ERR_PUT_VALUE_PARAM;
  } else if (putValues) {
    return ZOR_ERR_UNEXPECTED_VALUE_PARAM;
  }

  zorDataType result = m.resultType;
  uint16_t declFlags = (uint16_t)(m.flags & ~(ZORMETHOD_DEFAULT | ZORMETHOD_DYNAMIC));
  if (retvalAt >= 0) {
    zorDataType rk = zorDtKind(result);
    // With a RETVAL parameter the declared result must be an integer or a long. It is then
    // replaced by that parameter's type, and ZOR_DECL_RETVAL records the exchange.
    if (rk != ZOR_DT_INTEGER && rk != ZOR_DT_LONG) return ZOR_ERR_RETVAL_RESULT_TYPE;
    // The kind of the RETVAL parameter, with its class id: an object result
    // must keep the class it names.
    zorDataType rv = work[retvalAt];
    result = (rv & 0xFFFF0000u) | zorDtKind(rv);
    declFlags |= ZOR_DECL_RETVAL;
  }
  // A result taken from a RETVAL parameter had its class filled in by the loop above; this call
  // matters for a result type that comes straight from the record.
  if (!substituteSelf(&result, cls)) return ZOR_ERR_NONCLASS_CLASSSELF;

  zorProcDeclSpec spec;
  spec.bindingKind = m.bindingKind;
  switch (m.bindingKind) {
    case ZORFUNC_DLL:
      if (!m.dll) return ZOR_ERR_DLL_BINDING_MISSING;
      spec.library = m.dll->library;
      // An empty entry name is turned into null here, with the ordinal passed along. The engine
      // kind below falls back to the method's own name instead and sets the ordinal to 0xFFFF.
      spec.entry = m.dll->entry && *m.dll->entry ? m.dll->entry : nullptr;
      spec.ordinal = m.dll->ordinal;
      break;
    case ZORFUNC_ENGINE:
      if (!m.dll) return ZOR_ERR_DLL_BINDING_MISSING;
      spec.library = m.dll->library;
      spec.entry = m.dll->entry && *m.dll->entry ? m.dll->entry : m.name;
      spec.ordinal = 0xFFFF;
      break;
    case ZORFUNC_DISPATCH:
      // The member id travels in the pointer field as a plain number; it is not an address.
      spec.object = (void *)(intptr_t)m.memberId;
      break;
    case 2:
    case 3:
      spec.hostAddress = m.hostFunction;
      break;
    case 0:
    case 1:
      spec.number = m.methodId;
      break;
    default:
      break;
  }
  uint32_t convention = m.convention;
  if (m.bindingKind == ZORFUNC_ENGINE)
    convention = 14;
  else if (cls && (cls->classFlags & ZOR_CLASS_MAP_CONV) && convention <= 3) {
    // Indexed by conventions 0 to 3, so 2 becomes 11 and 3 becomes 10. Higher conventions stay as
    // given, and the engine binding has already been forced to 14.
    static const uint32_t mapped[4] = {8, 9, 11, 10};
    convention = mapped[convention];
  }
  spec.convention = convention;
  spec.paramCount = m.paramCount;
  // This points at the batch's scratch array, which the next record overwrites and
  // registerMethodRecords frees, so it is valid only while the descriptor is being built.
  spec.paramTypes = work;
  spec.flags = declFlags | (cls ? ZOR_DECL_CLASS_METHOD : 0);
  spec.invokeKind = m.invokeKind;
  spec.resultType = result;
  spec.isClassMethod = cls != nullptr;
  spec.classType = cls ? cls->datatype : 0;

  zorStatus st = 0;
  char *names = collectParamNames(instance, declPermanent, m, &st);
  if (st) return st;
  spec.paramNames = names;
  zorProcDescriptor *decl = buildProcDescriptor(instance, declPermanent, spec, &st);
  if (!decl) {
    freeSymbolMem(names);
    return st ? st : ZOR_ERR_OUT_OF_MEMORY;
  }
  // From here until the declaration is attached, each failure has to give back two separate
  // blocks, the descriptor and the name list.
  auto drop = [&](zorStatus s) {
    ZorFreeMem(decl);
    freeSymbolMem(names);
    return s;
  };

  if (cls) {
    // An existing member of the same name simply gains one more declaration, which is how
    // overloads arise. A symbol of another sort under that name is a redefinition.
    zorSymbol *found = cls->findLocalMember(isDefault ? nullptr : name);
    auto *member = dynamic_cast<zorMemberSymbol *>(found);
    if (found && !member) return drop(ZOR_ERR_INVALID_REDEFINITION);
    if (!member) {
      member = newSymbol<zorMemberSymbol>(instance, permanent, isDefault ? nullptr : name);
      if (!member) return drop(ZOR_ERR_OUT_OF_MEMORY);
      if (!cls->addMember(instance, member)) {
        delete member;
        return drop(ZOR_ERR_OUT_OF_MEMORY);
      }
    }
    member->addDeclaration(decl);
    if (code >= 0) cls->reserved[code] = member;
    return 0;
  }

  zorSymbol *e = globals->find(name);
  // A placeholder does not count as a conflict. It is taken out of the table before being deleted,
  // so the table never points at freed memory, and a real procedure symbol takes its place below.
  if (e && e->isPlaceholder()) {
    globals->remove(e);
    delete e;
    e = nullptr;
  }
  auto *proc = dynamic_cast<zorProcSymbol *>(e);
  // The class alone is not enough: a zorProcSymbol whose kind is not ZOR_SYM_PROC also blocks the
  // name.
  if (e && (!proc || e->kind != ZOR_SYM_PROC)) {
    setInstanceErrorf(instance, ZOR_ERR_INVALID_REDEFINITION, name);
    return drop(ZOR_ERR_INVALID_REDEFINITION);
  }
  if (!proc) {
    proc = newSymbol<zorProcSymbol>(instance, permanent, name);
    if (!proc) return drop(ZOR_ERR_OUT_OF_MEMORY);
    proc->storageClass = ZOR_SC_MODULE;
    if (!globals->insert(instance, proc)) {
      delete proc;
      return drop(ZOR_ERR_OUT_OF_MEMORY);
    }
  }
  proc->addDeclaration(decl);
  return 0;
}

}  // namespace

zorStatus registerMethodRecords(zorInstance *instance, zorClassTypeSymbol *cls, bool permanent,
                                uint16_t count, const zorMethodDef *methods,
                                uint16_t *failedIndex) {
  if (failedIndex) *failedIndex = 0;
  if (count == 0) return 0;
  if (!methods) return ZOR_ERR_ILLEGAL_CALL;

  zorSymbolTable *globals = nullptr;
  if (!cls) {
    globals = registrationTable(instance, permanent, false);
    if (!globals) return ZOR_ERR_OUT_OF_MEMORY;
  }
  uint16_t estimate = 1, widest = 0;
  for (uint16_t i = 0; i < count; ++i) {
    // Compares name pointers, not text, so neighbouring records that share one string count once:
    // pointers A, A, B give 2. The estimate only sizes the tables in advance.
    if (i && methods[i].name != methods[i - 1].name) ++estimate;
    if (methods[i].paramCount > widest) widest = methods[i].paramCount;
  }
  if (cls)
    cls->resizeMembers(instance, estimate);
  else
    globals->resize(instance, (uint16_t)(globals->count + estimate), false);

  // Sized for the widest record so that one block serves the whole batch, with at least one entry
  // when no record has parameters.
  zorDataType *work = static_cast<zorDataType *>(
      allocSymbolMem(instance, true, (uint32_t)(widest ? widest : 1) * sizeof(zorDataType)));
  if (!work) return ZOR_ERR_OUT_OF_MEMORY;

  zorStatus st = 0;
  for (uint16_t i = 0; i < count && !st; ++i) {
    const zorMethodDef &m = methods[i];
    st = registerOne(instance, cls, permanent, m, m.name, work, globals);
    // A named default member is reachable by its name and as the default.
    if (!st && cls && m.name && *m.name && (m.flags & ZORMETHOD_DEFAULT))
      st = registerOne(instance, cls, permanent, m, nullptr, work, globals);
    if (st && failedIndex) *failedIndex = i;
  }
  freeSymbolMem(work);
  return st;
}

ZOR_API(int16_t) ZorRegisterMethod(zorInstance *instance, zorDataType classType, uint16_t count,
                                   const zorMethodDef *methods, uint16_t *failedIndex) {
  if (failedIndex) *failedIndex = 0;
  if (!instance || !zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  // Pending cleaning runs before the class lookup and the registration, so neither works on a
  // state that is about to be cleaned.
  runPendingClean(instance);
  if (classType == ZOR_DT_NOT_A_CLASS)
    return registerMethodRecords(instance, nullptr, registrationIsPermanent(instance), count,
                                 methods, failedIndex);
  zorClassTypeSymbol *cls =
      zorDtLow(classType) == ZOR_DT_OBJECT ? classOfDataType(instance, classType) : nullptr;
  if (!cls) return ZOR_ERR_NON_CLASS_TYPE;
  // For a class, its own permanent flag decides the memory used; for global procedures the
  // instance's registration state does.
  return registerMethodRecords(instance, cls, (cls->classFlags & ZOR_CLASS_PERMANENT) != 0, count,
                               methods, failedIndex);
}
