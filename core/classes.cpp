// Registration and queries of host classes.
#include "classes.h"
#include "datatype.h"
#include "errors.h"
#include "instance.h"
#include "methoddef.h"
#include "register.h"
#include "scope.h"
#include "symbols.h"

// Work runs in three stages: checks that leave the tables alone, insertion of the class symbol,
// then registration of its methods. The class stays registered if a method record fails, and its
// datatype is still returned, so a caller has to look at methodStatus as well as the result.
ZOR_API(zorDataType) ZorRegisterClass(zorInstance *instance, const char *name, uint32_t hostValue,
                                      void *hostClass, uint16_t baseCount,
                                      const zorDataType *baseTypes, uint16_t methodCount,
                                      const zorMethodDef *methods,
                                      zorClassMemberCallback memberCallback,
                                      zorClassVersionCallback versionCallback, uint16_t flags,
                                      uint16_t *failedIndex, int16_t *methodStatus) {
  // Both outputs are zeroed before the first check, so they are defined on every return. A
  // methodStatus of 0 therefore says nothing by itself when the returned datatype is a failure.
  if (failedIndex) *failedIndex = 0;
  if (methodStatus) *methodStatus = 0;
  if (!instance || !zorIsLiveInstance(instance)) return zorFailDataType(ZOR_ERR_INVALID_INSTANCE);
  if (!name || !*name || (baseCount && !baseTypes)) return zorFailDataType(ZOR_ERR_ILLEGAL_CALL);
  runPendingClean(instance);
  // A type of whatever kind under this name blocks the registration, not just another class.
  if (findType(name, instance, ZOR_LOOKUP_NO_CALLBACKS)) {
    setInstanceErrorf(instance, ZOR_ERR_TYPE_REDEFINITION, name);
    return zorFailDataType(ZOR_ERR_TYPE_REDEFINITION);
  }
  if (baseCount > 1) return zorFailDataType(ZOR_ERR_CLASS_BASE_COUNT);

  // Either the host's flag or the instance's registration state makes the class permanent; the
  // result picks the table, the allocation and the stored flag bit alike.
  bool permanent = (flags & ZOR_CLASS_PERMANENT) || registrationIsPermanent(instance);
  zorClassTypeSymbol *base = nullptr;
  if (baseCount == 1) {
    zorDataType bt = baseTypes[0];
    // The low part of the code must say object before the class is looked up, so a record type
    // ends as a null base and is refused.
    base = zorDtLow(bt) == ZOR_DT_OBJECT ? classOfDataType(instance, bt) : nullptr;
    if (!base) return zorFailDataType(ZOR_ERR_CLASS_BASE_NOT_CLASS);
    if (base->classFlags & ZOR_CLASS_TYPEOF) return zorFailDataType(ZOR_ERR_CLASS_BASE_TYPEOF);
    // The new class keeps a plain pointer to its base, so a permanent class may not hang on a base
    // that is not permanent.
    if (permanent && !(base->classFlags & ZOR_CLASS_PERMANENT))
      return zorFailDataType(ZOR_ERR_REG_LOCAL_TYPE);
  }

  zorSymbolTable *table = registrationTable(instance, permanent, true);
  if (!table) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  auto *cls = newTypeSymbol<zorClassTypeSymbol>(instance, permanent, name);
  if (!cls) return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  // The host's flags, with the permanent bit meaning what the scope decided.
  cls->classFlags = (uint16_t)((flags & ~ZOR_CLASS_PERMANENT) | (permanent ? ZOR_CLASS_PERMANENT : 0));
  cls->hostValue = hostValue;
  cls->hostClass = hostClass;
  cls->memberCallback = memberCallback;
  cls->versionCallback = versionCallback;
  cls->base = base;
  // Until the insert succeeds the table does not hold the symbol, hence the delete on this path
  // alone.
  if (!table->insert(instance, cls)) {
    delete cls;
    return zorFailDataType(ZOR_ERR_OUT_OF_MEMORY);
  }
  zorStatus st = registerMethodRecords(instance, cls, permanent, methodCount, methods, failedIndex);
  if (methodStatus) *methodStatus = st;
  return cls->datatype;
}

ZOR_API(zorDataType) ZorGetClassEx(zorInstance *instance, const char *name, uint16_t flags) {
  if (!instance || !zorIsLiveInstance(instance)) return zorFailDataType(ZOR_ERR_INVALID_INSTANCE);
  if (!name || !*name) return zorFailDataType(ZOR_ERR_TYPE_NOT_IN_SCRIPT);
  zorSymbol *e = findType(name, instance, (flags & 1) ? ZOR_LOOKUP_NO_CALLBACKS : 0);
  // The cast yields null both for a name not found and for a type that is no class, so the two
  // cases share one status.
  auto *cls = dynamic_cast<zorClassTypeSymbol *>(e);
  if (!cls || zorDtLow(cls->datatype) != ZOR_DT_OBJECT)
    return zorFailDataType(ZOR_ERR_TYPE_NOT_IN_SCRIPT);
  return cls->datatype;
}

ZOR_API(zorDataType) ZorGetClass(zorInstance *instance, const char *name) {
  return ZorGetClassEx(instance, name, 0);
}

ZOR_API(int16_t) ZorGetClassAppl(zorInstance *instance, zorDataType classType, void **hostClass) {
  if (!instance || !zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  zorClassTypeSymbol *cls =
      zorDtLow(classType) == ZOR_DT_OBJECT ? classOfDataType(instance, classType) : nullptr;
  if (!cls) return ZOR_ERR_NON_CLASS_TYPE;
  // The output is written on success only, and a null pointer turns the call into a mere test for
  // a class type.
  if (hostClass) *hostClass = cls->hostClass;
  return 0;
}
