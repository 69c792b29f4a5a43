// FORMAT run from scripts: named formats, number sections, strings, Yes/No
// and dates. The [intl] keys are pinned with WriteProfileString in a child
// process (see rtl_script_cases.h), so this program runs serially.
#include "rtl_script_cases.h"

namespace {

// Checks the text FORMAT produces under two sets of regional settings. Each driver test starts a
// child process with one set pinned and a filter naming the suite to run there; the suites then
// run one-line scripts and compare the output. These tags tie the parts together: the same array
// is handed to the driver and to the fixture template, which could not take a string literal as
// its argument.
constexpr char kUs[] = "us";
constexpr char kOther[] = "other";

TEST(RtlFormatDriver, UnderUsSettings) {
  // The child runs this same program, so a driver that finds itself under either tag skips rather
  // than start further children. The dot in the filter below keeps RtlFormatOther out of the
  // child's run.
  if (underPinnedIntl(kUs) || underPinnedIntl(kOther)) GTEST_SKIP();
  runPinnedChild(kUs, "RtlFormat.*");
}

// A 24-hour clock with leading zeros, "%" as the currency symbol and a short
// date pattern that names itself.
TEST(RtlFormatDriver, UnderOtherSettings) {
  if (underPinnedIntl(kUs) || underPinnedIntl(kOther)) GTEST_SKIP();
  runPinnedChild(kOther, "RtlFormatOther.*",
                 {{"iTime", "1"}, {"iTLZero", "1"}, {"sCurrency", "%"}, {"sShortDate", "ddddd"}});
}

// The suite name has to match the filter in its driver, or the child would not run these tests.
class RtlFormat : public PinnedRtlScript<kUs> {};
class RtlFormatOther : public PinnedRtlScript<kOther> {};

TEST_F(RtlFormat, NamedFormats) {
  // Format names ignore case. Yes/No turns the text 0 into a number and answers No, but passes x
  // through unchanged because it is not one.
  expectCases({
      {"Print Format$(1234.5, \"Currency\"); \" \"; Format$(-3, \"Currency\"); \" \"; Format$(1234.5, \"currency\")",
       "$1,234.50 ($3.00) $1,234.50\n"},
      {"Print Format$(2, \"Fixed\"); \" \"; Format$(1234.5, \"Standard\"); \" \"; Format$(0.5, \"Percent\"); \" \"; "
       "Format$(12345, \"Scientific\"); \" \"; Format$(1.5, \"General Number\")",
       "2.00 1,234.50 50.00% 1.23E+04 1.5\n"},
      {"Print Format$(1, \"Yes/No\"); Format$(0, \"On/Off\"); Format$(2, \"True/False\"); Format$(\"x\", \"Yes/No\"); "
       "Format$(\"0\", \"yes/no\")",
       "YesOffTruexNo\n"},
      {"Dim d As Variant\nd = #3/5/1995 2:07:09 PM#\nPrint Format$(d, \"General Date\"); \"|\"; Format$(d, \"Long Date\"); "
       "\"|\"; Format$(d, \"Medium Date\"); \"|\"; Format$(d, \"Short Date\")",
       "3/5/95 2:07:09 PM|Sunday, March 05, 1995|05-Mar-95|3/5/95\n"},
      {"Dim d As Variant\nd = #3/5/1995 2:07:09 PM#\nPrint Format$(d, \"Long Time\"); \"|\"; Format$(d, \"Medium Time\"); "
       "\"|\"; Format$(d, \"Short Time\")",
       "2:07:09 PM|02:07 PM|14:07\n"},
  });
}

TEST_F(RtlFormat, NumberSections) {
  // A comma after the last digit place divides by 1000, so 900 gives 0.9. The section is chosen by
  // the rounded value: -0.001 becomes 0.00 and takes the third section, Zero, not the negative
  // one. E+ writes the exponent's sign in both directions, E- only a minus, and an E without a
  // sign is refused with 5.
  expectCases({
      {"Print Format$(1234.5, \"###,###.00\"); \" \"; Format$(900, \"0.0,\"); \" \"; Format$(0.256, \"0.0%\")",
       "1,234.50 0.9 25.6%\n"},
      {"Print Format$(1234567, \"#,##0\"); \" \"; Format$(1234567, \"0,,\"); \" \"; Format$(0.5, \"0\"); \" \"; Format$(0.4, \"0\")",
       "1,234,567 1 1 0\n"},
      {"Print Format$(12345, \"0.00E+00\"); \" \"; Format$(0.000123, \"0.00E-00\"); \" \"; Format$(12345, \"0.00E-00\"); "
       "\" \"; Format$(12345, \"0.00e+0\")",
       "1.23E+04 1.23E-04 1.23E04 1.23e+4\n"},
      {"Print Format$(-5, \"0;(0)\"); \" \"; Format$(-5, \"0\"); \" \"; Format$(0, \"0;(0);Zero\"); \" \"; "
       "Format$(-0.001, \"0.00;(0.00);Zero\"); \" \"; Format$(7, \"0;(0);Zero\")",
       "(5) -5 Zero Zero 7\n"},
      {"Print \"[\"; Format$(Null, \"0;;;Nothing\"); \"][\"; Format$(Null, \"0\"); \"]\"", "[Nothing][]\n"},
      {"Print Format$(5, \"00.0\"); \" \"; Format$(5, \"#.##\"); \" \"; Format$(3.14159, \"#.00\"); \" \"; Format$(0.999, \"0.00\")",
       "05.0 5. 3.14 1.00\n"},
      {"Print Format$(\"12\", \"0.00\"); \" \"; Format$(\"abc\", \"0.00\"); \" \"; Format$(5, \"\"\"n=\"\"0\")", "12.00 abc n=5\n"},
      {"Print Format$(1, \"0E\")", "", 5},
      {"Print Format$(1, \"0E0\")", "", 5},
      {"Print Format$(1, \"\"\"open\")", "", 5},
      {"Print Format$(1, Null)", "", 94},
  });
}

TEST_F(RtlFormat, StringsAndGeneralDisplay) {
  // In the long patterns each copy of the seven-character piece becomes 23 characters, the long
  // date and a space. Twelve doublings make 4096 copies, 94208 characters, past the limit although
  // the pattern itself fits; nine make 512 copies and 11776.
  expectCases({
      {"Print \"[\"; Format$(\"abc\", \"@@@@@\"); \"][\"; Format$(\"abc\", \"!@@@@@\"); \"][\"; Format$(\"abcdef\", \"@@@\"); \"]\"",
       "[  abc][abc  ][abcdef]\n"},
      {"Print \"[\"; Format$(\"abc\", \"&&&&&\"); \"][\"; Format$(\"abcd\", \"@@-@@\"); \"]\"", "[abc][ab-cd]\n"},
      {"Print Format$(\"hello\", \">\"); Format$(\"HeLLo\", \"<\"); \" \"; Format$(\"\", \"@;empty\"); \" \"; Format$(12, \"@@@@\")",
       "HELLOhello empty   12\n"},
      {"Print Format$(3.5); \"|\"; Format$(-2); \"|\"; Format$(\"text\"); \"|\"; Format$(0.5, \"\")", "3.5|-2|text|.5\n"},
      {"Print Format(1.5, \"0.0\"); VarType(Format(1.5, \"0.0\"))", "1.5 8 \n"},
      // A pattern without any formatting character is a literal.
      {"Print Format$(-5, \"bee\"); \" \"; Format$(5, \"b\\e\"\"e\"\"\"); \" \"; Format$(\"text\", \"bee\")", "-bee bee text\n"},
      // The text would pass the 64K a string can hold: refused, not wrapped.
      {"Dim p As String\nDim k As Integer\np = \"dddddd \"\nFor k = 1 To 12\np = p & p\nNext k\n"
       "Print Len(Format$(#3/5/1995#, p))", "", 7},
      {"Dim p As String\nDim k As Integer\np = \"dddddd \"\nFor k = 1 To 9\np = p & p\nNext k\n"
       "Print Len(Format$(#3/5/1995#, p))", " 11776 \n"},
  });
}

TEST_F(RtlFormat, DatesAndTimes) {
  // An m after an hour code means minutes, elsewhere the month, so h:m gives 14:7. An AM/PM marker
  // after the hour switches it to twelve hours. March 5 is day 31 + 28 + 5 = 64, and as 1995 began
  // on a Sunday it opens week 10.
  expectCases({
      {"Dim d As Variant\nd = #3/5/1995 2:07:09 PM#\nPrint Format$(d, \"dddd, mmmm d, yyyy\"); \"|\"; Format$(d, \"hh:mm:ss AM/PM\"); "
       "\"|\"; Format$(d, \"h:m\")",
       "Sunday, March 5, 1995|02:07:09 PM|14:7\n"},
      {"Dim d As Variant\nd = #3/5/1995 2:07:09 PM#\nPrint Format$(d, \"m/d/yy\"); \"|\"; Format$(d, \"mmm-yy\"); \"|\"; "
       "Format$(d, \"q\"); \"|\"; Format$(d, \"y\"); \"|\"; Format$(d, \"w ww\"); \"|\"; Format$(d, \"ddd dd\")",
       "3/5/95|Mar-95|1|64|1 10|Sun 05\n"},
      {"Dim d As Variant\nd = #3/5/1995 2:07:09 PM#\nPrint Format$(d, \"hh:nn:ss am/pm\"); \"|\"; Format$(d, \"h A/P\"); \"|\"; "
       "Format$(d, \"h a/p\"); \"|\"; Format$(d, \"h AMPM\"); \"|\"; Format$(d, \"ttttt\")",
       "02:07:09 pm|2 P|2 p|2 PM|2:07:09 PM\n"},
      // A time alone shows only the time; a date at midnight only the date.
      {"Print Format$(#3/5/1995#, \"General Date\"); \"|\"; Format$(#3/5/1995#, \"Long Time\")", "3/5/95 12:00:00 AM|12:00:00 AM\n"},
      {"Print Format$(0.5, \"c\"); \"|\"; Format$(#3/5/1995#, \"c\"); \"|\"; Format$(#3/5/1995 6:00:00 AM#, \"c\")",
       "12:00:00 PM|3/5/95|3/5/95 6:00:00 AM\n"},
      // The settings' "yy" writes every digit of a year outside 1900-1999.
      {"Dim d As Variant\nd = DateSerial(2001, 1, 2)\nPrint Format$(d, \"c\"); \"|\"; Format$(d, \"ddddd\"); \"|\"; Format$(d, \"m/d/yy\")",
       "1/2/2001|1/2/2001|1/2/01\n"},
      {"Print Format$(#3/5/1995 2:07:09 PM#, \"AM/PM x h\")", "A3/P3 x 14\n"},
      {"Print Format$(#3/5/1995 2:07:09 PM#, \"dd \"\"x\")", "", 5},
      {"Print Format$(#3/5/1995 2:07:09 PM#, \"d \"\"of\"\" mmmm\"); \"|\"; Format$(#3/5/1995#, \"d\\d\")", "5 of March|5d\n"},
      // The general display of a Date, and PRINT of one.
      {"Print Format$(TimeSerial(25, 0, 0)); \"|\"; Format$(#1/2/1999 1:02:03 PM#)", "12/31/1899 1:00:00 AM|1/2/99 1:02:03 PM\n"},
  });
}

TEST_F(RtlFormatOther, ClockCurrencyAndSelfNamingPatterns) {
  // Taken as a percent sign, the symbol would turn -3 into 300. The c format also goes through the
  // short date pattern, so it too must stop at the day's name.
  expectCases({
      {"Print Format$(TimeSerial(14, 7, 9), \"ttttt\"); \"|\"; Format$(TimeSerial(2, 7, 9), \"ttttt\")",
       "14:07:09|02:07:09\n"},
      // The symbol is a literal, not a percent sign.
      {"Print Format$(-3, \"Currency\"); \" \"; Format$(1234.5, \"Currency\")", "(%3.00) %1,234.50\n"},
      // A short date pattern of "ddddd" writes the day's name instead of
      // expanding itself again.
      {"Print Format$(DateSerial(1995, 3, 5), \"ddddd\"); \"|\"; Format$(DateSerial(1995, 3, 5), \"c\")", "Sunday|Sunday\n"},
  });
}

}  // namespace
