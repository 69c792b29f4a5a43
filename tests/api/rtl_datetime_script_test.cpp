// Date and time builtins run from scripts: the clock, the date parts,
// DATESERIAL, TIMESERIAL, DATEVALUE, TIMEVALUE and the checks of the
// DATE$ and TIME$ statements (the clock itself is never set here). Date
// texts are read by the locale's date order, so the [intl] keys are pinned
// with WriteProfileString in a child process (see rtl_script_cases.h) and
// this program runs serially.
#include "rtl_script_cases.h"

namespace {

constexpr char kUs[] = "us";

TEST(RtlDateTimeDriver, UnderUsSettings) {
  if (underPinnedIntl(kUs)) GTEST_SKIP();
  runPinnedChild(kUs, "RtlDateTime.*");
}

class RtlDateTime : public PinnedRtlScript<kUs> {};

TEST_F(RtlDateTime, TheClock) {
  expectCases({
      {"Print Len(Date$); Mid$(Date$, 3, 1); Mid$(Date$, 6, 1); Val(Mid$(Date$, 7)) >= 2000", " 10 ---1 \n"},
      {"Print Len(Time$); Mid$(Time$, 3, 1); Mid$(Time$, 6, 1)", " 8 ::\n"},
      {"Print VarType(Date); Hour(Date); Minute(Date); VarType(Time); Year(Time); Month(Time); Day(Time)",
       " 7  0  0  7  1899  12  30 \n"},
      {"Print VarType(Now); Year(Now) >= 2000; Int(Now) = Date", " 7 -1 -1 \n"},
      {"Print VarType(Timer); Timer > 0", " 4 -1 \n"},
  });
}

TEST_F(RtlDateTime, DateParts) {
  expectCases({
      {"Dim d As Variant\nd = #3/5/1995 2:07:09 PM#\nPrint Year(d); Month(d); Day(d); Weekday(d); Hour(d); Minute(d); Second(d)",
       " 1995  3  5  1  14  7  9 \n"},
      // Texts are read as dates; Null stays Null; numbers are serials.
      {"Print Year(\"7/4/1776\"); Month(\"7/4/1776\"); IsNull(Day(Null)); Day(12); Month(0); Year(0)",
       " 1776  7 -1  11  12  1899 \n"},
      {"Dim v As Variant\nPrint Day(v); Month(v); Year(v)", " 30  12  1899 \n"},
      {"Print Day(\"not a date\")", "", 13},
  });
}

TEST_F(RtlDateTime, BuildingDates) {
  expectCases({
      {"Dim d As Variant\nd = DateSerial(1776, 7, 4)\nPrint Year(d); Month(d); Day(d); Weekday(d); VarType(d)",
       " 1776  7  4  5  7 \n"},
      {"Print Year(DateSerial(9999, 12, 31)); Day(DateSerial(1899, 12, 29))", " 9999  29 \n"},
      {"Print DateSerial(10000, 1, 1)", "", 5},
      {"Print DateSerial(-1, 1, 1)", "", 5},
      // TIMESERIAL is not range-checked: 25 hours run into the next day.
      {"Dim t As Variant\nt = TimeSerial(25, 0, 0)\nPrint Year(t); Month(t); Day(t); Hour(t); VarType(t)",
       " 1899  12  31  1  7 \n"},
      {"Dim t As Variant\nt = TimeSerial(14, 7, 9)\nPrint Hour(t); Minute(t); Second(t); Day(t)", " 14  7  9  30 \n"},
  });
}

TEST_F(RtlDateTime, ReadingDateTexts) {
  expectCases({
      {"Dim d As Variant\nd = DateValue(\"3/5/1995 2:07 PM\")\nPrint Year(d); Month(d); Day(d); Hour(d); Minute(d); VarType(d)",
       " 1995  3  5  0  0  7 \n"},
      {"Dim t As Variant\nt = TimeValue(\"3/5/1995 14:07:09\")\nPrint Year(t); Day(t); Hour(t); Minute(t); Second(t)",
       " 1899  30  14  7  9 \n"},
      {"Print DateValue(\"abc\")", "", 5},
      {"Print TimeValue(\"xyz\")", "", 5},
  });
}

TEST_F(RtlDateTime, SettingTheClockChecksTheTextFirst) {
  // Each of these is refused before the clock is touched.
  expectCases({
      {"Date$ = \"1-1-1999\"", "", 5},
      {"Date$ = \"13-01-1999\"", "", 5},
      {"Date$ = \"12-32-99\"", "", 5},
      {"Date$ = \"12.31.99\"", "", 5},
      {"Date$ = \"12-31-1999x\"", "", 5},
      {"Time$ = \"25\"", "", 5},
      {"Time$ = \"12:61\"", "", 5},
      {"Time$ = \"1:00\"", "", 5},
      {"Time$ = \"12-30\"", "", 5},
      {"Dim v As Variant\nv = \"not a date\"\nDate$ = v", "", 13},
      {"Dim v As Variant\nv = 12\nTime$ = v", "", 13},
  });
}

}  // namespace
