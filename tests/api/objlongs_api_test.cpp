// Object longs through the DLL: the public and private index ranges, resizing
// that keeps values, and refusals of objects that carry no longs.
#include <gtest/gtest.h>
#include <string.h>
#include "zor.h"

namespace {

// The fixture opens an instance with four public longs. obj() hands the same pointer to the object
// calls, so instance and object calls in a test work on one set of longs.
class Longs : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 4), 0); }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  zorObject *obj() { return reinterpret_cast<zorObject *>(inst); }
  zorInstance *inst = nullptr;
};

// With four public longs the accepted indexes run from -6 to 3. The cases probe both edges, 3
// against 4 and -6 against -7, and then far outside on either side.
TEST_F(Longs, IndexRangeIsPrivateCountToPublicCount) {
  struct Case { int32_t index; int16_t status; };
  const Case cases[] = {{0, 0},   {3, 0},   {4, ZOR_ERR_LONG_INDEX}, {-1, 0},
                        {-6, 0},  {-7, ZOR_ERR_LONG_INDEX},          {100000, ZOR_ERR_LONG_INDEX},
                        {-100000, ZOR_ERR_LONG_INDEX}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    // The value depends on the index, for example 0xFFF at -1 and 0x1003 at 3, so a read cannot
    // pass on what an earlier case stored.
    EXPECT_EQ(ZorSetInstanceLong(inst, c.index, 0x1000u + (uint32_t)c.index), c.status);
    // The marker shows that a refused read leaves the caller's variable untouched.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(ZorGetInstanceLong(inst, c.index, &v), c.status);
    if (c.status == 0)
      EXPECT_EQ(v, 0x1000u + (uint32_t)c.index);
    else
      EXPECT_EQ(v, 0xDEADu);
    EXPECT_EQ(ZorSetObjLong(obj(), c.index, 5), c.status);
  }
}

TEST_F(Longs, FreshLongsReadZero) {
  for (int32_t i = -6; i < 4; ++i) {
    // Starting at 1 means a zero can only come from the call.
    uint32_t v = 1;
    ASSERT_EQ(ZorGetObjLong(obj(), i, &v), 0);
    EXPECT_EQ(v, 0u) << i;
  }
  EXPECT_EQ(ZorGetObjLongCount(obj()), 4);
}

TEST_F(Longs, GrowingKeepsPublicAndPrivateValues) {
  // Each slot gets its own value, from 94 at -6 to 103 at 3, so a shift during the resize would
  // show.
  for (int32_t i = -6; i < 4; ++i) ASSERT_EQ(ZorSetObjLong(obj(), i, 100 + i), 0);
  ASSERT_EQ(ZorSetObjLongCount(obj(), 10), 0);
  EXPECT_EQ(ZorGetObjLongCount(obj()), 10);
  for (int32_t i = -6; i < 10; ++i) {
    uint32_t v = 1;
    ASSERT_EQ(ZorGetObjLong(obj(), i, &v), 0);
    EXPECT_EQ(v, i < 4 ? (uint32_t)(100 + i) : 0u) << i;
  }
  // Client data is one of the private longs and survives too.
  EXPECT_EQ(ZorGetClientInstanceData(inst), 98u);
}

TEST_F(Longs, ShrinkingDropsTheTopAndRegrowingReadsZero) {
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(ZorSetObjLong(obj(), i, 7 + i), 0);
  ASSERT_EQ(ZorSetObjLong(obj(), -6, 55), 0);
  ASSERT_EQ(ZorSetObjLongCount(obj(), 2), 0);
  EXPECT_EQ(ZorSetObjLong(obj(), 2, 1), ZOR_ERR_LONG_INDEX);
  ASSERT_EQ(ZorSetObjLongCount(obj(), 0), 0);
  EXPECT_EQ(ZorSetObjLong(obj(), 0, 1), ZOR_ERR_LONG_INDEX);
  // Passing through a count of 0 first matters: index 0 held 7 and must now read 0, while private
  // index -6 keeps its 55.
  ASSERT_EQ(ZorSetObjLongCount(obj(), 3), 0);
  uint32_t v = 1;
  ASSERT_EQ(ZorGetObjLong(obj(), 0, &v), 0);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(ZorGetObjLong(obj(), -6, &v), 0);
  EXPECT_EQ(v, 55u);
}

TEST_F(Longs, NegativeCountIsRefused) {
  EXPECT_EQ(ZorSetObjLongCount(obj(), -1), ZOR_ERR_LONG_INDEX);
  // A refused resize leaves the old count in place.
  EXPECT_EQ(ZorGetObjLongCount(obj()), 4);
}

TEST(LongsApi, ObjectsWithoutLongsAreRefused) {
  alignas(8) static char foreign[256];
  memset(foreign, 0x33, sizeof foreign);
  zorObject *bogus = reinterpret_cast<zorObject *>(foreign);
  uint32_t v = 9;
  for (zorObject *o : {static_cast<zorObject *>(nullptr), bogus}) {
    EXPECT_EQ(ZorSetObjLong(o, 0, 1), ZOR_ERR_LONG_INDEX);
    EXPECT_EQ(ZorGetObjLong(o, 0, &v), ZOR_ERR_LONG_INDEX);
    EXPECT_EQ(ZorSetObjLongCount(o, 3), ZOR_ERR_LONG_INDEX);
    // The count call has no separate status, so an object without longs reports 0.
    EXPECT_EQ(ZorGetObjLongCount(o), 0);
  }
  zorInstance *bad = reinterpret_cast<zorInstance *>(foreign);
  EXPECT_EQ(ZorSetInstanceLong(bad, 0, 1), ZOR_ERR_INVALID_INSTANCE);
  EXPECT_EQ(ZorGetInstanceLong(nullptr, 0, &v), ZOR_ERR_INVALID_INSTANCE);
  // None of the failed reads above may have written to v.
  EXPECT_EQ(v, 9u);
}

TEST(LongsApi, InvalidThreadsGetMinus1020) {
  alignas(8) static char foreign[256];
  // The zero-filled block is a non-null pointer that must still be refused.
  memset(foreign, 0, sizeof foreign);
  uint32_t v = 0;
  for (zorThread *t : {static_cast<zorThread *>(nullptr), reinterpret_cast<zorThread *>(foreign)}) {
    EXPECT_EQ(ZorSetThreadLong(t, 0, 1), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetThreadLong(t, 0, &v), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorSetClientThreadData(t, 1), ZOR_ERR_INVALID_THREAD);
    EXPECT_EQ(ZorGetClientThreadData(t, &v), ZOR_ERR_INVALID_THREAD);
  }
}

TEST(LongsApi, NegativePublicCountAtCreationIsRefused) {
  // A non-null start value proves that the failed call itself clears the pointer.
  zorInstance *p = reinterpret_cast<zorInstance *>(1);
  EXPECT_EQ(ZorInitiateEx(&p, nullptr, -1), ZOR_ERR_LONG_INDEX);
  EXPECT_EQ(p, nullptr);
}

TEST(LongsApi, ZeroPublicLongs) {
  zorInstance *p = nullptr;
  // An instance made without a count has no public longs, yet private index -1 still accepts a
  // write.
  ASSERT_EQ(ZorInitiate(&p, nullptr), 0);
  EXPECT_EQ(ZorSetInstanceLong(p, 0, 1), ZOR_ERR_LONG_INDEX);
  EXPECT_EQ(ZorSetInstanceLong(p, -1, 1), 0);
  EXPECT_EQ(ZorGetObjLongCount(reinterpret_cast<zorObject *>(p)), 0);
  EXPECT_EQ(ZorTerminate(p), 0);
}

}  // namespace
