// Host-class objects: the reserved reference-counting methods by calling
// convention and base chain, objects in variants, and the per-object data
// blocks of class modules.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "modtable.h"
#include "typed_testing.h"
#include "variant.h"

using namespace typed;

namespace {

class HostObj : public Fixture {};

zorContext *seenContext = nullptr;
// The context is recorded so that a test can tell whether the call supplied it. The result is the
// new count, as with addRefAlone.
int32_t __cdecl addRefWithContext(Obj *o, zorContext *ctx) {
  ++g.addRef;
  seenContext = ctx;
  return ++o->refs;
}
int32_t __stdcall addRefAlone(Obj *o) {
  ++g.addRef;
  return ++o->refs;
}

}  // namespace

TEST_F(HostObj, AddRefByCallingConvention) {
  // Each convention number is paired with a function whose signature fits it: 8, 11, 21 and 22
  // pass the object alone, 16 and 17 pass a context after it.
  struct Case {
    uint32_t convention;
    void *fn;
    bool getsContext;
  } cases[] = {
      {8, (void *)addRefAlone, false},   {11, (void *)addRefAlone, false},
      {21, (void *)addRefAlone, false},  {22, (void *)addRefAlone, false},
      {16, (void *)addRefWithContext, true}, {17, (void *)addRefWithContext, true},
  };
  int n = 0;
  for (auto &c : cases) {
    SCOPED_TRACE(c.convention);
    // A class per case, named C0 to C5, so that no case finds the method registered by an earlier
    // one.
    auto *cls = keep(newTypeSymbol<zorClassTypeSymbol>(inst, true, ("C" + std::to_string(n++)).c_str()));
    setReserved(inst, cls, ZOR_RESERVED_ADDREF, "_addRef", c.fn, c.convention);
    Obj o{1};
    // Cleared for each case; otherwise the pointer left by convention 16 would satisfy the check
    // for 17.
    seenContext = nullptr;
    uint32_t result = 0;
    // The return value is a status; the method's own result comes back through the last argument.
    // Here refs goes from 1 to 2 and result is 2.
    EXPECT_EQ(callAddRef(inst, cls->typeId, &o, inst, nullptr, &result), 0);
    EXPECT_EQ(o.refs, 2);
    EXPECT_EQ(result, 2u);
    if (c.getsContext) {
      EXPECT_EQ(seenContext, static_cast<zorContext *>(inst));
    }
  }
}

TEST_F(HostObj, MissingMethodsNullObjectsAndBaseClasses) {
  auto *bare = keep(newTypeSymbol<zorClassTypeSymbol>(inst, true, "Bare"));
  Obj o{1};
  // A class without the reserved methods is no error: both calls report 0 and leave the count
  // alone.
  EXPECT_EQ(callAddRef(inst, bare->typeId, &o, inst, nullptr), 0);
  EXPECT_EQ(callDecRef(inst, bare->typeId, &o, inst, nullptr), 0);
  EXPECT_EQ(o.refs, 1);
  EXPECT_EQ(callAddRef(inst, 0x7FFE, &o, inst, nullptr), 0);  // no such class

  auto *base = keep(countingClass(inst, "Base"));
  auto *derived = keep(newTypeSymbol<zorClassTypeSymbol>(inst, true, "Derived"));
  derived->base = base;
  // A null object also gives 0, and the method is not entered. This has to run before the counted
  // calls below, while g.addRef is still 0.
  EXPECT_EQ(callAddRef(inst, base->typeId, nullptr, inst, nullptr), 0);
  EXPECT_EQ(g.addRef, 0);
  // Resolved up the base chain; the As New bit of a class word is ignored.
  EXPECT_EQ(callAddRef(inst, (uint16_t)(derived->typeId | 0x8000), &o, inst, nullptr), 0);
  EXPECT_EQ(callDecRef(inst, derived->typeId, &o, inst, nullptr), 0);
  EXPECT_EQ(g.addRef, 1);
  EXPECT_EQ(g.decRef, 1);
  EXPECT_EQ(o.refs, 1);
  // The owner returned is the class that holds the method, not the one where the search began.
  zorClassTypeSymbol *owner = nullptr;
  EXPECT_NE(findReservedMethod(derived, ZOR_RESERVED_DECREF, &owner), nullptr);
  EXPECT_EQ(owner, base);
}

TEST_F(HostObj, ObjectsInVariantsAreCounted) {
  auto *cls = keep(countingClass(inst, "Thing"));
  Obj o{1};
  // The variant takes over the initial reference without adding one. The count then runs 1, 2
  // after the copy, 2 after the replacement, 1 and 0 after the two clears: two adds and three
  // releases.
  zorVariant a = objectVariant(&o, cls), b{};
  ASSERT_EQ(copyVariant(inst, &b, &a), 0);
  EXPECT_EQ(o.refs, 2);
  ASSERT_EQ(ZorVariantCopyEx(inst, &b, &a), 0);  // replacing b's reference with a new one
  EXPECT_EQ(o.refs, 2);
  ASSERT_EQ(clearVariant(inst, &b), 0);
  ASSERT_EQ(clearVariant(inst, &a), 0);
  EXPECT_EQ(o.refs, 0);
  EXPECT_EQ(g.addRef, 2);
  EXPECT_EQ(g.decRef, 3);
}

// ---- per-object data of class modules -----------------------------------------------

namespace {

std::map<void *, void *> hostBlocks;  // object -> its block, as a host keeps them
int putCalls = 0;
// Null means that the object has no block yet, which is what makes the first data call create one.
void *__stdcall getData(zorContext *, void *object, zorContext *) {
  auto it = hostBlocks.find(object);
  return it == hostBlocks.end() ? nullptr : it->second;
}
// A null block removes the entry. putCalls counts removals as well as stores.
int32_t __cdecl putData(zorContext *, void *object, void *block, zorContext *) {
  ++putCalls;
  if (block) hostBlocks[object] = block;
  else hostBlocks.erase(object);
  return 0;
}

// A module in the instance's module table, made by hand: a class module (or
// a plain one) with a lock field and a String in its data.
class ModuleData : public Fixture {
protected:
  void SetUp() override {
    Fixture::SetUp();
    hostBlocks.clear();
    putCalls = 0;
    cls = keep(newTypeSymbol<zorClassTypeSymbol>(inst, true, "Scripted"));
    // Variable table: the hidden lock "_" at 0, a String in the first
    // descriptor of the descriptor area (the block's last 8 bytes, at 4).
    uint16_t table[] = {2, 0x217, 14, 0, 0, 0x203, 4, 0, 0, 0x16};
    // The table is copied into a member because the module keeps a pointer to it after SetUp
    // returns. Its ten words fill vars exactly.
    memcpy(vars, table, sizeof table);
    // A one-slot table is made only when the instance has none; ownTable tells TearDown whether
    // the table is its to free.
    if (!inst->modules) {
      ownTable = true;
      inst->modules = (zorModule **)inst->alloc(sizeof(zorModule *));
      inst->moduleSlotCount = 1;
    }
    // Stops at the first empty slot, so modules already in the table keep their places.
    for (slot = 0; slot < inst->moduleSlotCount && inst->modules[slot]; ++slot) {
    }
    ASSERT_LT(slot, inst->moduleSlotCount);
    // The slot index is the high half of the handle: slot 2 would give 0x00027777. Lookup by
    // handle depends on this matching the module's real position.
    m.handle = ((zorModuleHandle)slot << 16) | 0x7777;
    m.header.classTypeId = cls->typeId;
    // 4 bytes for the lock pointer plus 8 for the single String descriptor.
    m.header.dataSize = 12;
    m.header.descriptorCount = 1;
    m.moduleVars = (const uint8_t *)vars;
    inst->modules[slot] = &m;
  }
  void TearDown() override {
    // The table points at a member of this fixture, so the slot is emptied before that member goes
    // away, and the table is freed while the instance is still usable.
    inst->modules[slot] = nullptr;
    if (ownTable) {
      inst->freeMem(inst->modules);
      inst->modules = nullptr;
      inst->moduleSlotCount = 0;
    }
    Fixture::TearDown();
  }
  // Kept out of SetUp so that a test can also run with one or both methods absent. The convention
  // numbers must agree with the declarations: 22 for the __stdcall getter, 16 for the __cdecl
  // setter.
  void withDataMethods() {
    setReserved(inst, cls, ZOR_RESERVED_GETDATA, "_getInstanceData", (void *)getData, 22);
    setReserved(inst, cls, ZOR_RESERVED_PUTDATA, "_putInstanceData", (void *)putData, 16);
  }

  zorClassTypeSymbol *cls = nullptr;
  zorModule m{};
  uint16_t vars[10];
  uint16_t slot = 0;
  bool ownTable = false;
};

}  // namespace

TEST_F(ModuleData, FirstCallCreatesTheBlockAndLaterCallsGetItBack) {
  withDataMethods();
  Obj o{1};
  // Measured before the block exists, so the final comparison covers the block together with the
  // lock and String it holds.
  uint64_t start = inUse();
  void *block = nullptr;
  uint8_t *data = nullptr;
  // With no module passed, it is found from the handle; the later call passes it directly and
  // leaves out the data pointer instead.
  ASSERT_EQ(getModuleInstanceData(nullptr, &block, &data, nullptr, &o, inst, m.handle), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(data, block);
  EXPECT_EQ(putCalls, 1);
  EXPECT_EQ(hostBlocks[&o], block);
  EXPECT_NE(*(zorLock **)data, nullptr);  // initialised by the typed-data pass
  *(zorStringDescr *)(data + 4) = str("per object");

  void *again = nullptr;
  ASSERT_EQ(getModuleInstanceData(nullptr, &again, nullptr, &m, &o, inst, m.handle), 0);
  EXPECT_EQ(again, block);
  EXPECT_EQ(putCalls, 1);

  // Freeing goes through the setter once more with a null block, which raises putCalls to 2 and
  // empties the map.
  EXPECT_EQ(ZorFreeObjectVars(inst, m.handle, &o), 0);
  EXPECT_EQ(putCalls, 2);
  EXPECT_TRUE(hostBlocks.empty());
  EXPECT_EQ(inUse(), start);
}

TEST_F(ModuleData, ObjectWithoutDataFreesNothing) {
  withDataMethods();
  Obj o{1};
  uint64_t start = inUse();
  // The getter returns null here, so the call succeeds without reaching the setter.
  EXPECT_EQ(ZorFreeObjectVars(inst, m.handle, &o), 0);
  EXPECT_EQ(putCalls, 0);
  EXPECT_EQ(inUse(), start);
}

TEST_F(ModuleData, StatusesOfTheDataCalls) {
  Obj o{1};
  // Both outputs start as non-null so that the nulls expected further down must have been written
  // by the call.
  void *block = (void *)1;
  uint8_t *data = (uint8_t *)1;
  // Neither data method is registered yet, so this also shows that the missing object is reported
  // ahead of the missing getter.
  EXPECT_EQ(getModuleInstanceData(nullptr, &block, &data, &m, nullptr, inst, m.handle), ZOR_ERR_NO_OBJECT);
  EXPECT_EQ(getModuleInstanceData(nullptr, &block, &data, &m, &o, inst, m.handle), ZOR_ERR_NO_GETDATA);
  EXPECT_EQ(ZorFreeObjectVars(inst, m.handle, &o), ZOR_ERR_NO_GETDATA);
  // Only the getter is added, which moves the failure on to the setter.
  setReserved(inst, cls, ZOR_RESERVED_GETDATA, "_getInstanceData", (void *)getData, 22);
  EXPECT_EQ(getModuleInstanceData(nullptr, &block, &data, &m, &o, inst, m.handle), ZOR_ERR_NO_PUTDATA);

  m.header.dataSize = 0;  // a class module without per-object data
  // With no data to hold, the call succeeds although the setter is still missing.
  EXPECT_EQ(getModuleInstanceData(nullptr, &block, &data, &m, &o, inst, m.handle), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(ZorFreeObjectVars(inst, m.handle, &o), 0);

  m.header.classTypeId = 0;  // a plain module
  uint8_t own[4];
  m.data = own;
  // A plain module has one data area of its own: asking with an object is refused, asking with a
  // null object returns m.data.
  EXPECT_EQ(getModuleInstanceData(nullptr, &block, &data, &m, &o, inst, m.handle), ZOR_ERR_NOT_CLASS_MODULE);
  EXPECT_EQ(getModuleInstanceData(nullptr, &block, &data, &m, nullptr, inst, m.handle), 0);
  EXPECT_EQ(data, own);
  EXPECT_EQ(ZorFreeObjectVars(inst, m.handle, &o), ZOR_ERR_NOT_CLASS_MODULE);
  // Flipping the lowest bit keeps the slot but changes the low half to 0x7776, and the status is
  // the same.
  EXPECT_EQ(ZorFreeObjectVars(inst, m.handle ^ 1, &o), ZOR_ERR_NOT_CLASS_MODULE);
  // The module outlives this test body, so it must not keep a pointer to the local array.
  m.data = nullptr;
}
