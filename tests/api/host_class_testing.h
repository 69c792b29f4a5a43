// A host class implemented in C++ for script tests: "Counter" objects with
// a Long value, created by the class's _new (or by the host), kept alive
// through _addRef/_decRef, which count every call so that tests can check
// that each reference the engine took it also dropped.
//
// Members: Value (property get and put, Long), Add(n As Long) As Long (adds
// n and returns the new value), Twin() As Counter (a new object with the
// same value, handed over with one reference).
#pragma once
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>
#include "zor.h"

namespace hostclass {

struct Object {
  uint32_t magic;
  int refs;
  int32_t value;
};
constexpr uint32_t kMagic = 0x0B1EC7u;

// Every object made while it exists; one registry at a time.
struct Registry {
  Registry() { current() = this; }
  ~Registry() {
    for (Object *o : all) delete o;
    current() = nullptr;
  }
  static Registry *&current() {
    static Registry *r = nullptr;
    return r;
  }
  Object *make(int32_t value) {
    Object *o = new Object{kMagic, 1, value};
    all.push_back(o);
    ++made;
    return o;
  }
  // Every object has lost every reference it was given.
  bool balanced() const {
    for (const Object *o : all)
      if (o->refs != 0) return false;
    return true;
  }
  std::string describe() const {
    std::string s = "made " + std::to_string(made) + ", addRef " + std::to_string(adds) +
                    ", decRef " + std::to_string(decs) + ", refs";
    for (const Object *o : all) s += " " + std::to_string(o->refs);
    return s;
  }
  std::vector<Object *> all;
  int made = 0, adds = 0, decs = 0, bad = 0;
};

inline Object *checked(void *p) {
  auto *o = static_cast<Object *>(p);
  if (!o || o->magic != kMagic) {
    if (Registry *r = Registry::current()) ++r->bad;
    return nullptr;
  }
  return o;
}

inline void *ZORCALLBACK newObject(zorContext *) {
  Registry *r = Registry::current();
  return r ? r->make(0) : nullptr;
}
inline uint32_t ZORCALLBACK addRef(void *p) {
  Object *o = checked(p);
  if (!o) return 0;
  ++Registry::current()->adds;
  return (uint32_t)++o->refs;
}
inline uint32_t ZORCALLBACK decRef(void *p) {
  Object *o = checked(p);
  if (!o) return 0;
  ++Registry::current()->decs;
  return (uint32_t)--o->refs;
}
inline int32_t ZORCALLBACK getValue(void *p) {
  Object *o = checked(p);
  return o ? o->value : 0;
}
inline void ZORCALLBACK putValue(void *p, int32_t v) {
  if (Object *o = checked(p)) o->value = v;
}
inline int32_t ZORCALLBACK add(void *p, int32_t n) {
  Object *o = checked(p);
  if (!o) return 0;
  o->value += n;
  return o->value;
}
inline void *ZORCALLBACK twin(void *p) {
  Object *o = checked(p);
  Registry *r = Registry::current();
  return o && r ? r->make(o->value) : nullptr;
}

// Conventions: reserved methods take the object alone (21); members take
// the object as their first argument (17).
constexpr uint32_t kReservedConv = 21;
constexpr uint32_t kMemberConv = 17;

inline zorMethodDef method(const char *name, void *fn, uint32_t invoke, zorDataType result,
                           uint32_t conv, const zorParamDef *params = nullptr,
                           uint16_t paramCount = 0) {
  zorMethodDef m;
  memset(&m, 0, sizeof m);
  m.name = name;
  m.params = params;
  m.convention = conv;
  m.paramCount = paramCount;
  m.invokeKind = invoke;
  m.resultType = result;
  m.bindingKind = ZORFUNC_HOST;
  m.hostFunction = fn;
  return m;
}

// Registers the class (NEW allowed) and returns its datatype.
inline zorDataType registerCounter(zorInstance *inst, const char *name, uint16_t classFlags = 0x0010) {
  static const zorParamDef addParams[1] = {{"n", 0x181, {}}};  // a Long by value
  static const zorParamDef putParams[1] = {{nullptr, 0x81 | ZOR_PARAM_PUTVALUE, {}}};
  const zorDataType self = 0x2008u | (zorDataType)ZOR_DT_CLASSSELF_ID << 16;
  zorMethodDef m[] = {
      method("_new", (void *)newObject, ZORINVOKE_FUNC, self, kReservedConv),
      method("_addRef", (void *)addRef, ZORINVOKE_FUNC, 0x81, kReservedConv),
      method("_decRef", (void *)decRef, ZORINVOKE_FUNC, 0x81, kReservedConv),
      method("Value", (void *)getValue, ZORINVOKE_PROPGET, 0x81, kMemberConv),
      method("Value", (void *)putValue, ZORINVOKE_PROPPUT, 5, kMemberConv, putParams, 1),
      method("Add", (void *)add, ZORINVOKE_FUNC, 0x81, kMemberConv, addParams, 1),
      method("Twin", (void *)twin, ZORINVOKE_FUNC, self, kMemberConv),
  };
  uint16_t failed = 0xFFFF;
  int16_t status = 0;
  zorDataType cls = ZorRegisterClass(inst, name, 0, nullptr, 0, nullptr,
                                     (uint16_t)(sizeof m / sizeof m[0]), m, nullptr, nullptr,
                                     classFlags, &failed, &status);
  if (status) return (zorDataType)(uint16_t)status << 16 | 15u;
  return cls;
}

}  // namespace hostclass
