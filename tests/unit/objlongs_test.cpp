// Resizing object longs on an object of its own heap, including a change of
// the private count, which no engine object asks for once its array exists.
#include <gtest/gtest.h>
#include "heap.h"
#include "objlongs.h"

namespace {

class HeapLongs : public zorObjLongs {
public:
  HeapLongs() : owner(0, 4096, "HeapLongs") {}
  // freeLongs runs here because owner is still alive in this body. Owner is destroyed before the
  // base destructor starts, and a getHeap call from there would no longer reach this class.
  ~HeapLongs() override { freeLongs(); }
  zorAllocCtx *getHeap() override { return &owner; }
  zorAllocCtx owner;
};

uint32_t longAt(zorObjLongs &o, int32_t i) {
  // The seed is neither 0 nor a value the tests store, so a getLong that leaves v untouched cannot
  // pass.
  uint32_t v = 0xFFFFFFFF;
  EXPECT_EQ(o.getLong(i, &v), 0) << i;
  return v;
}

TEST(ObjLongs, NoArrayRefusesEveryIndex) {
  HeapLongs o;
  uint32_t v;
  EXPECT_EQ(o.getLong(0, &v), ZOR_ERR_LONG_INDEX);
  EXPECT_EQ(o.setLong(-1, 1), ZOR_ERR_LONG_INDEX);
  EXPECT_EQ(o.getLongCount(), 0);
}

TEST(ObjLongs, PrivateCountChangeKeepsLongsByIndex) {
  HeapLongs o;
  ASSERT_EQ(o.resizeLongs(4, 2), 0);
  // Indices -2 to 3 hold 48 to 53, so each long identifies its index.
  for (int32_t i = -2; i < 4; ++i) ASSERT_EQ(o.setLong(i, 50 + i), 0);

  ASSERT_EQ(o.resizeLongs(4, 3), 0);
  EXPECT_EQ(longAt(o, -3), 0u);
  for (int32_t i = -2; i < 4; ++i) EXPECT_EQ(longAt(o, i), (uint32_t)(50 + i)) << i;

  // Shrinks both ends at once: only -1 to 1 stay valid, still holding 49 to 51.
  ASSERT_EQ(o.resizeLongs(2, 1), 0);
  EXPECT_EQ(longAt(o, -1), 49u);
  EXPECT_EQ(longAt(o, 0), 50u);
  EXPECT_EQ(longAt(o, 1), 51u);
  uint32_t v;
  EXPECT_EQ(o.getLong(-2, &v), ZOR_ERR_LONG_INDEX);
  EXPECT_EQ(o.getLong(2, &v), ZOR_ERR_LONG_INDEX);
}

TEST(ObjLongs, SetLongCountKeepsThePrivateCount) {
  HeapLongs o;
  ASSERT_EQ(o.resizeLongs(1, 6), 0);
  ASSERT_EQ(o.setLong(-6, 6), 0);
  // Growing the public count from 1 to 1000 must not disturb index -6.
  ASSERT_EQ(o.setLongCount(1000), 0);
  EXPECT_EQ(o.privateCount, 6);
  EXPECT_EQ(o.getLongCount(), 1000);
  EXPECT_EQ(longAt(o, -6), 6u);
  EXPECT_EQ(longAt(o, 999), 0u);
  EXPECT_EQ(o.setLong(999, 1), 0);
}

}  // namespace
