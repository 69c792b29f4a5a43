// Exported date calls, used as a host uses them.
#include <gtest/gtest.h>
#include "zor.h"

namespace {

// Builds a date serial from its parts and takes it apart again, then tries refused dates, null
// outputs and serials at the edges of the range.
TEST(DateApi, BuildAndDissect) {
  double serial = 0;
  ASSERT_EQ(0, ZorBuildDate(1995, 1, 2, 10, 30, 15, &serial));
  uint16_t y, m, d, wd, doy, wk, h, mi, s;
  ZorDissectDate(serial, &y, &m, &d, &wd, &doy, &wk, &h, &mi, &s);
  EXPECT_EQ(1995, y);
  EXPECT_EQ(1, m);
  EXPECT_EQ(2, d);
  EXPECT_EQ(2, wd);  // Monday
  EXPECT_EQ(2, doy);
  EXPECT_EQ(1, wk);
  EXPECT_EQ(10, h);
  EXPECT_EQ(30, mi);
  EXPECT_EQ(15, s);

  double keep = 7.0;
  // 1900 is no leap year but 2000 is. A refused date returns 1 and leaves the output as it was.
  EXPECT_EQ(1, ZorBuildDate(1900, 2, 29, 0, 0, 0, &keep));
  EXPECT_EQ(7.0, keep);
  EXPECT_EQ(1, ZorBuildDate(12345, 1, 1, 0, 0, 0, &keep));
  EXPECT_EQ(0, ZorBuildDate(2000, 2, 29, 0, 0, 0, nullptr));

  // One day past the last serial, 2958465, still gives 31 December 9999.
  ZorDissectDate(2958466.0, &y, &m, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(9999, y);
  EXPECT_EQ(12, m);
  EXPECT_EQ(31, d);
  // Day -1 is the day before 30 December 1899; the .5 still counts forward, to 12:00.
  ZorDissectDate(-1.5, &y, &m, &d, nullptr, nullptr, nullptr, &h, &mi, &s);
  EXPECT_EQ(1899, y);
  EXPECT_EQ(12, m);
  EXPECT_EQ(29, d);
  EXPECT_EQ(12, h);
  EXPECT_EQ(0, mi);
  EXPECT_EQ(0, s);
}

}  // namespace
