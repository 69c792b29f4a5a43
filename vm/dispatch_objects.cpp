// Object instructions: object variables (created on first use when declared
// As New), NEW, object assignment with reference counting, Me, TypeOf, the
// conversions between object types and Variants, and object temporaries.
// Every call into a class's methods runs inside the call-out bracket and is
// followed by the posted-error check. Late binding is in dispatch_latebind.cpp.
//
// An object variable is {32-bit pointer, 16-bit class word}: bits 0-14 the
// declared class id, bit 15 set for As New.
#include <string.h>
#include "errors.h"
#include "execute.h"
#include "globals.h"
#include "hostobj.h"
#include "instance.h"
#include "modio.h"
#include "modtable.h"
#include "nativecall.h"
#include "scope.h"
#include "symbols.h"
#include "typeddata.h"
#include "zor_instance.h"
#include "zor_register.h"
#include "zor_variant.h"

namespace {

constexpr uint16_t kAutoCreate = 0x8000;
constexpr uint16_t kClassMask = 0x7FFF;
constexpr int kReservedTypeOf = 6;
constexpr int kReservedConvert = 7;
constexpr uint16_t kVtObject = 9;

zorDataType classType(uint16_t classId) { return 0x2008u | ((uint32_t)classId << 16); }

// The instance's class id of the running module's class index (0: none).
uint16_t classIdOf(zorExec &x, uint16_t index) {
  zorModule *m = x.thread->moduleRecord;
  return m ? remapClassId(m->classRemap, index) : 0;
}

// Runs a class's method (a host or DLL address) with 32-bit arguments inside
// the call-out bracket; an error it posted is raised afterwards.
uint32_t callMethod(zorThread *t, void *entry, const uint32_t *args, uint32_t argc) {
  zorNativeRegs regs = {};
  zorBeginCallOut(t);
  try {
    zorNativeInvoke(args, argc * 4, entry, 0, &regs);
  } catch (...) {
    memset(&regs, 0, sizeof regs);
    t->setErrorNumber((uint16_t)ZOR_ERR_ILLEGAL_CALL, true);
  }
  zorEndCallOut(t);
  t->postError();
  return regs.eax;
}

// The class's creator, called on behalf of the class; the new object or null.
void *createObject(zorThread *t, uint16_t classId) {
  if (!getClassReservedMethod(t->instance, classType(classId), ZOR_RESERVED_NEW))
    zorRaise(t, ZOR_ERR_NO_NEW_OPERATOR);
  uint16_t saved = t->methodClassId;
  t->methodClassId = classId;
  void *object = nullptr;
  zorBeginCallOut(t);
  zorStatus st = callNewObject(t->instance, classId, t->getContext(), &object);
  zorEndCallOut(t);
  t->methodClassId = saved;
  t->postError();
  if (st) zorRaise(t, (int16_t)st);
  return object;
}

void addRef(zorThread *t, uint16_t classId, void *object) {
  zorBeginCallOut(t);
  zorStatus st = callAddRef(t->instance, classId, object, t->getContext(), nullptr);
  zorEndCallOut(t);
  t->postError();
  if (st) zorRaise(t, (int16_t)st);
}

void decRef(zorThread *t, uint16_t classId, void *object) {
  zorBeginCallOut(t);
  zorStatus st = callDecRef(t->instance, classId, object, t->getContext(), nullptr);
  zorEndCallOut(t);
  t->postError();
  if (st) zorRaise(t, (int16_t)st);
}

// ---- object variables ----

// The object of the variable at `var`: created when it is still null and
// declared As New; null refused unless allowed.
void pushObjectOf(zorExec &x, uint8_t *var, bool allowNull) {
  zorThread *t = x.thread;
  if (!var) zorRaise(t, ZOR_ERR_OBJECT_NOT_SET);
  void *object = reinterpret_cast<void *>((uintptr_t)zorReadU32(var));
  uint16_t word = zorReadU16(var + 4);
  if (!object) {
    if (!(word & kAutoCreate)) {
      if (!allowNull) zorRaise(t, ZOR_ERR_OBJECT_NOT_SET);
      push32(x, 0);
      return;
    }
    object = createObject(t, word & kClassMask);
    zorWriteU32(var, (uint32_t)(uintptr_t)object);
    if (!object) zorRaise(t, ZOR_ERR_OBJECT_CREATION);
  } else if ((t->instance->flags & ZOR_IF_CHECK_OBJECTS) && isUnreadablePointer(object)) {
    zorWriteU32(var, 0);
    zorRaise(t, ZOR_ERR_OBJECT_NOT_SET);
  }
  pushPtr(x, object);
}

uint8_t *frameVar(zorExec &x, int32_t off) { return x.fp + off; }
uint8_t *paramVar(zorExec &x, int32_t off) {
  return reinterpret_cast<uint8_t *>((uintptr_t)zorReadU32(x.fp + off));
}
uint8_t *moduleVar(zorExec &x, int32_t off) {
  if (!x.thread->moduleData) zorRaise(x.thread, ZOR_ERR_MODULE_DATA_NOT_SET);
  return x.thread->moduleData + off;
}
uint8_t *globalVar(zorExec &x, int32_t g) {
  zorThread *t = x.thread;
  void *p = zorModuleGlobalAddress(t->instance, t->moduleRecord, (uint16_t)g);
  if (!p) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
  return static_cast<uint8_t *>(p);
}

int32_t opC(zorExec &x) { return rdC(x); }
int32_t opS(zorExec &x) { return rdS(x); }
int32_t opB(zorExec &x) { return rdB(x); }
int32_t opW(zorExec &x) { return rdW(x); }
typedef int32_t (*Reader)(zorExec &);
typedef uint8_t *(*Locator)(zorExec &, int32_t);

template <Locator L, Reader R, bool AllowNull> void opPushObject(zorExec &x) {
  int32_t operand = R(x);
  pushObjectOf(x, L(x, operand), AllowNull);
}
template <bool AllowNull> void opDerefObject(zorExec &x) { pushObjectOf(x, popPtr(x), AllowNull); }

// ---- creation, assignment, Me ----

void opNew(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t cls = classIdOf(x, rdW(x));
  if (!getClassReservedMethod(t->instance, classType(cls), ZOR_RESERVED_NEW)) {
    push32(x, 0);
    zorRaise(t, ZOR_ERR_NO_NEW_OPERATOR);
  }
  void *object = createObject(t, cls);
  pushPtr(x, object);
  if (object) t->addStatementTemp((uint32_t)(uintptr_t)object, cls, ZOR_TEMP_OBJECT);
}

template <Reader R> void opStoreObject(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t cls = classIdOf(x, (uint16_t)R(x));
  uint8_t *var = popPtr(x);
  void *object = popPtr(x);
  if (!var) zorRaise(t, ZOR_ERR_ILLEGAL_CALL);
  if (object) addRef(t, cls, object);
  void *old = reinterpret_cast<void *>((uintptr_t)zorReadU32(var));
  // The new pointer is in place before the old object's release runs, so a
  // release that looks at the variable sees the new value.
  zorWriteU32(var, (uint32_t)(uintptr_t)object);
  if (old) decRef(t, cls, old);
}

void opMe(zorExec &x) { pushPtr(x, x.thread->me); }

void opCheckObjectByRef(zorExec &x) {
  uint16_t cls = classIdOf(x, rdW(x));
  const uint8_t *var = reinterpret_cast<const uint8_t *>((uintptr_t)top32(x));
  if (!var || (zorReadU16(var + 4) & kClassMask) != cls) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
}

void opDecMe(zorExec &x) {
  uint16_t cls = classIdOf(x, rdW(x));
  const uint8_t *var = reinterpret_cast<const uint8_t *>((uintptr_t)top32(x));
  uint32_t object = var ? zorReadU32(var) : 0;
  if (object) x.thread->addStatementTemp(object, cls, ZOR_TEMP_OBJECT);
}

// ---- TypeOf ----

// 1 when the object (declared of class a) is of class b.
void typeOfObject(zorExec &x, void *object, uint16_t a, uint16_t b) {
  zorThread *t = x.thread;
  if (!object) {
    push32(x, 0);
    zorRaise(t, ZOR_ERR_OBJECT_NOT_SET);
  }
  zorDataType type = classType(a);
  // A class that does not answer TypeOf itself has no objects of other
  // classes behind its variables.
  if (classSupportsTypeOf(t->instance, a)) {
    void *entry = resolveClassMethod(t->instance, classType(a), kReservedTypeOf, t->moduleRecord);
    if (!entry) zorRaise(t, ZOR_ERR_NO_TYPEOF);
    zorDataType answer = 0x2008;
    const char *name = nullptr;
    uint32_t args[4] = {(uint32_t)(uintptr_t)object, (uint32_t)(uintptr_t)&answer,
                        (uint32_t)(uintptr_t)&name, (uint32_t)(uintptr_t)t->getContext()};
    callMethod(t, entry, args, 4);
    type = answer;
    if (answer == 0x2008 && name)
      if (zorSymbol *s = findType(name, t->instance, ZOR_LOOKUP_NO_CALLBACKS)) type = s->datatype;
  }
  push32(x, (uint16_t)(type >> 16) == b ? 1u : 0u);
}

void opTypeOf(zorExec &x) {
  uint16_t a = classIdOf(x, rdW(x));
  uint16_t b = classIdOf(x, rdW(x));
  void *object = popPtr(x);
  typeOfObject(x, object, a, b);
}

// The object of a popped variant (a by-reference one followed); false when
// it holds no object.
bool objectOfVariant(zorExec &x, void **object, uint16_t *classId) {
  zorVariant v;
  x.thread->popVariant(&v);
  const zorVariant *p = &v;
  if ((v.vt & ZOR_VAR_BYREF) && (v.vt & 0xFFF) == 12 && v.byref) p = static_cast<const zorVariant *>(v.byref);
  if (p->vt == kVtObject) {
    *object = p->objVal;
    *classId = p->classId;
    return true;
  }
  if (p->vt == (ZOR_VAR_BYREF | kVtObject) && p->byref) {
    *object = *static_cast<void **>(p->byref);
    *classId = p->classId;
    return true;
  }
  return false;
}

void opTypeOfVar(zorExec &x) {
  uint16_t b = classIdOf(x, rdW(x));
  void *object = nullptr;
  uint16_t a = 0;
  if (!objectOfVariant(x, &object, &a)) {
    push32(x, 0);
    zorRaise(x.thread, ZOR_ERR_TYPEOF_NON_OBJECT);
  }
  typeOfObject(x, object, a, b);
}

// ---- conversions ----

// The object converted from class a to class b by a's _cvtype method.
void *convertObject(zorExec &x, void *object, uint16_t a, uint16_t b) {
  zorThread *t = x.thread;
  void *entry = resolveClassMethod(t->instance, classType(a), kReservedConvert, t->moduleRecord);
  void *applA = nullptr, *applB = nullptr;
  if (!entry || ZorGetClassAppl(t->instance, classType(a), &applA) ||
      ZorGetClassAppl(t->instance, classType(b), &applB))
    zorRaise(t, ZOR_ERR_OBJECT_CONVERT);
  uint32_t args[5] = {(uint32_t)(uintptr_t)object, (uint32_t)(uintptr_t)applA, classType(b),
                      (uint32_t)(uintptr_t)applB, (uint32_t)(uintptr_t)t->getContext()};
  void *result = reinterpret_cast<void *>((uintptr_t)callMethod(t, entry, args, 5));
  if (!result) zorRaise(t, ZOR_ERR_OBJECT_CONVERT);
  t->addStatementTemp((uint32_t)(uintptr_t)result, b, ZOR_TEMP_OBJECT);
  return result;
}

void opConvertObject(zorExec &x) {
  uint16_t a = classIdOf(x, rdW(x));
  uint16_t b = classIdOf(x, rdW(x));
  void *object = popPtr(x);
  pushPtr(x, convertObject(x, object, a, b));
}

// The object on top becomes an object Variant: class word, then the tag.
void opObjectToVariant(zorExec &x) {
  uint16_t index = rdW(x);
  push32(x, index ? classIdOf(x, index) : 0);
  push32(x, kVtObject);
}

void opVariantToObject(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t index = rdW(x);
  uint16_t target = index ? classIdOf(x, index) : 0;
  void *object = nullptr;
  uint16_t cls = 0;
  if (objectOfVariant(x, &object, &cls)) {
    if (!index || !cls || isClassDerivedFrom(t->instance, classType(cls), classType(target))) {
      pushPtr(x, object);
      return;
    }
    if (canCastViaCommonBase(t->instance, classType(cls), classType(target))) {
      if (!object) zorRaise(t, ZOR_ERR_OBJECT_REQUIRED);
      pushPtr(x, convertObject(x, object, cls, target));
      return;
    }
  }
  push32(x, 0);
  zorRaise(t, ZOR_ERR_TYPE_MISMATCH);
}

// ---- object temporaries (class word 0) ----

template <Reader R> void opPushATempObject(zorExec &x) {
  uint8_t *p = x.fp + R(x);
  zorWriteU16(p + 4, 0);
  pushPtr(x, p);
}
template <Reader R> void opNoPopObject(zorExec &x) {
  uint8_t *p = x.fp + R(x);
  zorWriteU32(p, top32(x));
  zorWriteU16(p + 4, 0);
}
template <Reader R> void opGenRefTempObject(zorExec &x) {
  uint8_t *p = x.fp + R(x);
  zorWriteU32(p, pop32(x));
  zorWriteU16(p + 4, 0);
  pushPtr(x, p);
}

}  // namespace

void zorRegisterObjectOps(zorOpHandler *t) {
  t[ZOR_OP_PUSH4_NEW_LOC_B] = opPushObject<frameVar, opC, true>;
  t[ZOR_OP_PUSH4_NEW_LOC_W] = opPushObject<frameVar, opS, true>;
  t[ZOR_OP_PUSH4_NEW_MD_B] = opPushObject<moduleVar, opB, true>;
  t[ZOR_OP_PUSH4_NEW_MD_W] = opPushObject<moduleVar, opW, true>;
  t[ZOR_OP_PUSH4_NEW_GLOBAL_B] = opPushObject<globalVar, opB, true>;
  t[ZOR_OP_PUSH4_NEW_GLOBAL_W] = opPushObject<globalVar, opW, true>;
  t[ZOR_OP_PUSH4_NEW_PARAM_B] = opPushObject<paramVar, opC, true>;
  t[ZOR_OP_PUSH4_NEW_PARAM_W] = opPushObject<paramVar, opS, true>;
  t[ZOR_OP_PUSH4_NEW_DEREF] = opDerefObject<true>;
  t[ZOR_OP_PUSH_NONULL_PARAM_B] = opPushObject<paramVar, opC, false>;
  t[ZOR_OP_PUSH_NONULL_PARAM_W] = opPushObject<paramVar, opS, false>;
  t[ZOR_OP_PUSH4_NONULL_LOC_B] = opPushObject<frameVar, opC, false>;
  t[ZOR_OP_PUSH4_NONULL_LOC_W] = opPushObject<frameVar, opS, false>;
  t[ZOR_OP_PUSH4_NONULL_MD_B] = opPushObject<moduleVar, opB, false>;
  t[ZOR_OP_PUSH4_NONULL_MD_W] = opPushObject<moduleVar, opW, false>;
  t[ZOR_OP_PUSH4_NONULL_GLOBAL_B] = opPushObject<globalVar, opB, false>;
  t[ZOR_OP_PUSH4_NONULL_GLOBAL_W] = opPushObject<globalVar, opW, false>;
  t[ZOR_OP_DEREF_NONULL] = opDerefObject<false>;
  t[ZOR_OP_NEW] = opNew;
  t[ZOR_OP_STORE_OBJ_B] = opStoreObject<opB>;
  t[ZOR_OP_STORE_OBJ_W] = opStoreObject<opW>;
  t[ZOR_OP_ME] = opMe;
  t[ZOR_OP_CHK_OBJ_BYREF] = opCheckObjectByRef;
  t[ZOR_OP_DECME_W] = opDecMe;
  t[ZOR_OP_TYPEOF] = opTypeOf;
  t[ZOR_OP_TYPEOFVAR] = opTypeOfVar;
  t[ZOR_OP_CVT_OBJ2OBJ] = opConvertObject;
  t[ZOR_OP_CVT_OBJ2V] = opObjectToVariant;
  t[ZOR_OP_CVT_V2OBJ] = opVariantToObject;
  t[ZOR_OP_PUSHA_TEMP_O_B] = opPushATempObject<opC>;
  t[ZOR_OP_PUSHA_TEMP_O_W] = opPushATempObject<opS>;
  t[ZOR_OP_OP_NOPOP_O_B] = opNoPopObject<opC>;
  t[ZOR_OP_OP_NOPOP_O_W] = opNoPopObject<opS>;
  t[ZOR_OP_OP_GENREF_TEMP_O_B] = opGenRefTempObject<opC>;
  t[ZOR_OP_OP_GENREF_TEMP_O_W] = opGenRefTempObject<opS>;
}
