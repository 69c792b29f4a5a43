// The class-id table: first id, growth, reuse of compile ids, range checks.
#include <gtest/gtest.h>
#include "zor_instance.h"
#include "instance.h"
#include "classids.h"
#include "symbols.h"

namespace {

class ClassIds : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0); }
  void TearDown() override {
    deleteScopeTables(inst);
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // Type entries are only stored, never read, by the table.
  static zorRecordTypeSymbol *fake(uintptr_t n) { return reinterpret_cast<zorRecordTypeSymbol *>(n * 16); }
  zorInstance *inst = nullptr;
};

TEST_F(ClassIds, FirstIdIsOneAndThe128thAllocationGrowsTheArray) {
  zorClassTable *t = classTableOf(inst);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(classTableOf(inst), t);
  EXPECT_EQ(t->capacity, 0);
  EXPECT_EQ(allocClassId(inst, true, fake(1)), 1);
  EXPECT_EQ(t->capacity, 128);
  for (uint16_t k = 2; k <= 127; ++k) ASSERT_EQ(allocClassId(inst, true, fake(k)), k);
  EXPECT_EQ(t->capacity, 128);
  EXPECT_EQ(allocClassId(inst, true, fake(128)), 128);
  EXPECT_EQ(t->capacity, 256);
  // Entries made before the growth survive the copy.
  for (uint16_t k = 1; k <= 128; ++k) EXPECT_EQ(classRecordOf(inst, k), fake(k)) << k;
}

TEST_F(ClassIds, AnIdOfACompileIsReusedAfterTheCompileEnds) {
  EXPECT_EQ(allocClassId(inst, true, fake(1)), 1);
  uint16_t a = allocClassId(inst, false, fake(2));
  uint16_t b = allocClassId(inst, false, fake(3));
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(allocClassId(inst, true, fake(4)), 4);
  releasePendingClassIds(inst);
  // Released ids no longer lead to the compile's entries; permanent ones stay.
  EXPECT_EQ(classRecordOf(inst, a), nullptr);
  EXPECT_EQ(classRecordOf(inst, 1), fake(1));
  EXPECT_EQ(classRecordOf(inst, 4), fake(4));
  // The pending list was pushed newest first, so b comes back first.
  EXPECT_EQ(allocClassId(inst, true, fake(5)), b);
  EXPECT_EQ(allocClassId(inst, true, fake(6)), a);
  EXPECT_EQ(allocClassId(inst, true, fake(7)), 5);
  EXPECT_EQ(classRecordOf(inst, b), fake(5));
  // A second release with nothing pending changes nothing.
  releasePendingClassIds(inst);
  EXPECT_EQ(allocClassId(inst, true, fake(8)), 6);
}

TEST_F(ClassIds, ReleasedIdsJoinTheEndOfTheFreeList) {
  uint16_t x = allocClassId(inst, false, fake(1));
  releasePendingClassIds(inst);  // free: x
  uint16_t y = allocClassId(inst, false, fake(2));
  EXPECT_EQ(y, x);
  uint16_t z = allocClassId(inst, false, fake(3));
  releasePendingClassIds(inst);  // free: z, y
  EXPECT_EQ(z, 2);
  uint16_t w = allocClassId(inst, false, fake(4));
  releasePendingClassIds(inst);  // w (= z) goes after y
  EXPECT_EQ(w, z);
  EXPECT_EQ(allocClassId(inst, true, fake(5)), y);
  EXPECT_EQ(allocClassId(inst, true, fake(6)), w);
  EXPECT_EQ(allocClassId(inst, true, fake(7)), 3);
}

TEST_F(ClassIds, LookupsOutsideTheRangeAreNull) {
  EXPECT_EQ(classRecordOf(inst, 1), nullptr);  // no table yet
  EXPECT_EQ(allocClassId(inst, true, fake(1)), 1);
  EXPECT_EQ(classRecordOf(inst, 0), nullptr);
  EXPECT_EQ(classRecordOf(inst, 2), nullptr);
  EXPECT_EQ(classRecordOf(inst, 127), nullptr);  // inside the array, never handed out
  EXPECT_EQ(classRecordOf(inst, 0xFFFF), nullptr);
  EXPECT_EQ(classRecordOf(nullptr, 1), nullptr);
}

TEST_F(ClassIds, TypeEntriesTakeTheirIdWithTheirPermanence) {
  zorRecordTypeSymbol *perm = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Kept");
  zorRecordTypeSymbol *local = newTypeSymbol<zorRecordTypeSymbol>(inst, false, "Dropped");
  ASSERT_TRUE(perm && local);
  EXPECT_EQ(perm->typeId, 1);
  EXPECT_EQ(local->typeId, 2);
  uint16_t localId = local->typeId;
  delete local;
  releasePendingClassIds(inst);
  zorRecordTypeSymbol *next = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "Next");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->typeId, localId);
  EXPECT_EQ(classRecordOf(inst, localId), next);
  delete next;
  delete perm;
}

}  // namespace
