// Exported string calls, used as a host uses them.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "zor.h"

namespace {

TEST(StringApi, EngineStrings) {
  zorBStr s = ZorAllocString("hello");
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(5u, ZorStringLen(s));
  EXPECT_STREQ("hello", s);
  EXPECT_NE(nullptr, ZorGetBstrHeap());
  ZorFreeString(s);

  // A null source with a length yields zeroed storage. Five bytes are compared for a length of 4,
  // so the terminator after the characters is covered too.
  zorBStr z = ZorAllocStringLen(nullptr, 4);
  ASSERT_NE(nullptr, z);
  EXPECT_EQ(0, memcmp(z, "\0\0\0\0\0", 5));
  ZorFreeString(z);
  zorBStr max = ZorAllocStringLen(nullptr, 65000);
  EXPECT_NE(nullptr, max);
  ZorFreeString(max);
  // 65000 was accepted just above, so one character more pins the upper limit.
  EXPECT_EQ(nullptr, ZorAllocStringLen("x", 65001));
  EXPECT_EQ(nullptr, ZorAllocString(nullptr));
  EXPECT_EQ(0u, ZorStringLen(nullptr));
  ZorFreeString(nullptr);
}

// With a null context the creating calls hand back an empty descriptor, while the setting call
// reports the failure as status 7.
TEST(StringApi, DescriptorsNeedAThreadContext) {
  zorInstance *instance = nullptr;
  ASSERT_EQ(0, ZorInitiate(&instance, nullptr));
  zorStringDescr d = ZorCreateStringDescr(nullptr, "abc", 3);
  EXPECT_EQ(0, d.flags);
  EXPECT_EQ(0, d.length);
  EXPECT_EQ(nullptr, d.data);
  d = ZorCreateSzDescr(nullptr, "abc");
  EXPECT_EQ(nullptr, d.data);
  zorStringDescr e = {0, 0, nullptr};
  EXPECT_EQ(7, ZorSetStringDescr(nullptr, &e, "abc", 3));
  EXPECT_EQ(nullptr, e.data);
  // Length 0 succeeds even without a context, unlike the three bytes above.
  EXPECT_EQ(0, ZorSetStringDescr(nullptr, &e, "abc", 0));
  EXPECT_EQ(0, ZorFreeDescr(&e));
  ZorTerminate(instance);
}

}  // namespace
