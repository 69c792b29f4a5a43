// Helpers for the typed-data and host-object tests: an instance, a host
// class whose reserved methods count their calls, registered record types,
// and the bytes in use in a heap (to see that a release gives back all).
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "bstr.h"
#include "classids.h"
#include "context.h"
#include "heap.h"
#include "hostobj.h"
#include "instance.h"
#include "procdecl.h"
#include "symbols.h"
#include "typeddata.h"
#include "zor_instance.h"

namespace typed {

// Bytes of a heap's arenas not on its free list or in its small-block cache.
inline uint32_t heapUsed(zorHeap *h) {
  if (!h) return 0;
  uint64_t used = 0;
  for (zorSegment *s = h->segments; s; s = s->next) {
    used += s->arenaSize;
    for (zorBlock *b = s->firstFree; b; b = b->link) used -= b->size;
  }
  for (int i = 0; i < h->cachedCount; ++i)
    if (h->cache[i]) used -= h->cache[i]->size;
  return (uint32_t)used;
}

// A host object: its reference count, as the host keeps it.
struct Obj {
  int refs;
};

struct Counts {
  int addRef = 0, decRef = 0, created = 0;
  zorContext *lastContext = nullptr;
  uint16_t postOnDecRef = 0;  // error the next releases post
};
inline Counts g;

// _addRef: object alone, callee-cleaned.
inline int32_t __stdcall objAddRef(Obj *o) {
  ++g.addRef;
  return ++o->refs;
}
// _decRef: (object, context), caller-cleaned.
inline int32_t __cdecl objDecRef(Obj *o, zorContext *ctx) {
  ++g.decRef;
  g.lastContext = ctx;
  if (g.postOnDecRef && ctx) ctx->setErrorNumber(g.postOnDecRef, true);
  return --o->refs;
}
// _new: (context).
inline Obj *__stdcall objNew(zorContext *) {
  ++g.created;
  return new Obj{1};
}

// A declaration of a host function for a reserved method.
inline zorProcDescriptor *hostDecl(zorInstance *in, void *fn, uint32_t convention,
                                   zorDataType classType) {
  zorProcDeclSpec spec;
  spec.convention = convention;
  spec.bindingKind = ZOR_BIND_HOST;
  spec.hostAddress = fn;
  spec.resultType = 0x81;
  spec.isClassMethod = classType != 0;
  spec.classType = classType;
  zorStatus st = 0;
  zorProcDescriptor *d = buildProcDescriptor(in, true, spec, &st);
  EXPECT_EQ(st, 0);
  return d;
}

// Puts a host function in the class's reserved slot `code`.
inline void setReserved(zorInstance *in, zorClassTypeSymbol *cls, int code, const char *name,
                        void *fn, uint32_t convention) {
  auto *m = newSymbol<zorMemberSymbol>(in, true, name);
  ASSERT_NE(m, nullptr);
  m->addDeclaration(hostDecl(in, fn, convention, cls->datatype));
  cls->addMember(in, m);
  cls->reserved[code] = m;
}

// A class whose _addRef (convention 22) and _decRef (convention 16) count.
inline zorClassTypeSymbol *countingClass(zorInstance *in, const char *name, uint16_t flags = 0) {
  auto *cls = newTypeSymbol<zorClassTypeSymbol>(in, true, name);
  EXPECT_NE(cls, nullptr);
  if (!cls) return nullptr;
  cls->classFlags |= flags;
  setReserved(in, cls, ZOR_RESERVED_ADDREF, "_addRef", (void *)objAddRef, 22);
  setReserved(in, cls, ZOR_RESERVED_DECREF, "_decRef", (void *)objDecRef, 16);
  return cls;
}

struct FieldDef {
  const char *name;
  zorDataType type;
  uint16_t offset;
};

// A registered record type with the given members.
inline zorRecordTypeSymbol *recordType(zorInstance *in, const char *name, uint16_t size,
                                       std::vector<FieldDef> fields) {
  auto *t = newTypeSymbol<zorRecordTypeSymbol>(in, true, name);
  EXPECT_NE(t, nullptr);
  if (!t) return nullptr;
  for (auto &f : fields) {
    auto *m = newSymbol<zorFieldSymbol>(in, true, f.name);
    m->datatype = f.type;
    m->offset = f.offset;
    t->addMember(in, m);
  }
  t->layoutSize = size;
  return t;
}

inline zorDataType objectType(const zorClassTypeSymbol *cls, uint16_t kind = 0x2008) {
  return ((zorDataType)cls->typeId << 16) | kind;
}

// An object value {pointer, class word}.
#pragma pack(push, 1)
struct ObjValue {
  void *object;
  uint16_t classWord;
};
#pragma pack(pop)
static_assert(sizeof(ObjValue) == 6, "object values are 6 bytes");

inline zorVariant objectVariant(Obj *o, const zorClassTypeSymbol *cls) {
  zorVariant v{};
  v.vt = ZOR_VAR_OBJECT;
  v.classId = cls->typeId;
  v.objVal = o;
  return v;
}

class Fixture : public ::testing::Test {
protected:
  void SetUp() override {
    g = Counts{};
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    // The engine-string heap is made by the first string: make it now, so
    // that measurements see it from the start.
    ZorFreeString(ZorAllocString("x"));
  }
  void TearDown() override {
    for (auto it = types.rbegin(); it != types.rend(); ++it) delete *it;
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  template <class T> T *keep(T *t) {
    types.push_back(t);
    return t;
  }
  zorHeap *heap() { return inst->heapOwner->heap; }
  // Bytes in use in the instance heap and in the engine-string heap.
  uint64_t inUse() { return (uint64_t)heapUsed(heap()) + heapUsed(ZorGetBstrHeap()); }
  zorStringDescr str(const char *text) {
    return makeDescr(inst->heapOwner, text, (uint16_t)strlen(text));
  }

  zorInstance *inst = nullptr;
  std::vector<zorSymbol *> types;
};

}  // namespace typed
