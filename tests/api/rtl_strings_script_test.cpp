// String builtins run from scripts: lengths, trimming, cutting, codes,
// case, searching, comparing, repeating, number texts, VAL, HEX/OCT,
// fields, MID$ assignment and LSET/RSET.
#include "rtl_script_cases.h"

namespace {

// Checks the string builtins by running BASIC bodies and comparing their exact output or their
// error number. The tables are run by expectCases, and a row that does not compile ends only its
// own checks, not those of the rows after it. Texts are printed between brackets or bars where
// blanks or empty results would otherwise be invisible. Across the tables error 5 marks a refused
// argument, 6 an overflow, 13 text that is no number and 94 a Null where a value is needed.
class RtlStrings : public RtlScript {};

// Lengths that are too large are cut to the text, but negative ones give error 5. A start one past
// the end is allowed and yields an empty text, as in Mid$("abc", 4), while a start below 1 is
// refused. Len of a Variant counts the characters of its text, so 12345 gives 5.
TEST_F(RtlStrings, LengthsTrimsAndCuts) {
  expectCases({
      {"Print Len(\"abc\"); Len(\"\")", " 3  0 \n"},
      {"Dim v As Variant\nPrint Len(v)\nv = 12345\nPrint Len(v)\nPrint IsNull(Len(Null))",
       " 0 \n 5 \n-1 \n"},
      {"Print \"[\"; LTrim$(\"  a b  \"); \"][\"; RTrim$(\"  a b  \"); \"][\"; Trim$(\"  a b  \"); \"]\"",
       "[a b  ][  a b][a b]\n"},
      // Only blanks are trimmed, not tabs.
      {"Print \"[\"; LTrim$(Chr$(9) & \" x\"); \"]\"", "[\t x]\n"},
      {"Print Left$(\"abc\", 2); \"|\"; Left$(\"abc\", 9); \"|\"; Right$(\"abc\", 2); \"|\"; Right$(\"abc\", 0); \"|\"",
       "ab|abc|bc||\n"},
      {"Print Left$(\"abc\", -1)", "", 5},
      {"Print Right$(\"abc\", -1)", "", 5},
      {"Print Mid$(\"abcdef\", 2, 3); \"|\"; Mid$(\"abcdef\", 5); \"|\"; Mid$(\"abc\", 4); \"|\"; Mid$(\"abc\", 2, 9)",
       "bcd|ef||bc\n"},
      {"Print Mid$(\"abc\", 0)", "", 5},
      {"Print Mid$(\"abc\", -2, 1)", "", 5},
      {"Print Mid$(\"abc\", 1, -1)", "", 5},
      {"Print Left(\"abc\", 1); Mid(\"abc\", 2); Right(\"abc\", 1)", "abcc\n"},
      {"Print IsNull(Left(Null, 1)); IsNull(Trim(Null)); IsNull(UCase(Null))", "-1 -1 -1 \n"},
      // Variant forms convert other values to their text first.
      {"Print Left(12345, 2); \"|\"; Mid(-1.5, 2); \"|\"; Trim(7); \"|\"; UCase(\"ab\"); \"|\"; LCase(\"AB\")", "12|1.5|7|AB|ab\n"},
  });
}

// Chr$ refuses 256, but String$ takes 321 as 321 - 256 = 65, the letter A. Asc and String$ need a
// first byte, so an empty text gives error 5. The row with 228 and 196 needs a code page, such as
// 1252, that pairs them as small and capital letter.
TEST_F(RtlStrings, CodesCaseAndRepeats) {
  expectCases({
      {"Print Chr$(65); Chr$(97); Asc(\"A\"); Asc(\"abc\")", "Aa 65  97 \n"},
      {"Print Chr$(256)", "", 5},
      {"Print Chr$(-1)", "", 5},
      {"Print Asc(\"\")", "", 5},
      {"Print UCase$(\"aBc1\"); LCase$(\"AbC1\")", "ABC1abc1\n"},
      // The mapping follows the ANSI code page, not just A to Z.
      {"Print Asc(UCase$(Chr$(228))); Asc(LCase$(Chr$(196)))", " 196  228 \n"},
      {"Print \"[\"; Space$(3); \"]\"; \"[\"; Space$(0); \"]\"", "[   ][]\n"},
      {"Print Space$(-1)", "", 5},
      // A code above 255 wraps to its low byte; a String gives its first byte.
      {"Print String$(3, 321); String$(2, \"xyz\"); String$(2, 66)", "AAAxxBB\n"},
      {"Print String$(2, \"\")", "", 5},
      {"Print \"[\"; Space(2); \"]\"; String(3, \"z\"); Chr(66); VarType(Space(1)); VarType(Chr(66))", "[  ]zzzB 8  8 \n"},
      {"Print String$(-1, \"a\")", "", 5},
  });
}

// The position found is counted from the beginning of the text, not from the start argument:
// searching "abcabc" from 4 finds "c" at 6. Mode 0 compares codes, so "a" (97) comes after "B"
// (66); mode 1 ignores case and reverses that order.
TEST_F(RtlStrings, SearchingAndComparing) {
  expectCases({
      {"Print InStr(\"abcabc\", \"c\"); InStr(4, \"abcabc\", \"c\"); InStr(\"abc\", \"x\")",
       " 3  6  0 \n"},
      // An empty search gives the start, unless the start is past the text.
      {"Print InStr(3, \"abc\", \"\"); InStr(4, \"abc\", \"\")", " 3  0 \n"},
      {"Print InStr(2, \"abc\", \"bcd\")", " 0 \n"},
      {"Print InStr(1, \"ABC\", \"b\", 1); InStr(1, \"ABC\", \"b\", 0)", " 2  0 \n"},
      {"Print InStr(0, \"abc\", \"a\")", "", 5},
      {"Print IsNull(InStr(1, Null, \"a\")); IsNull(InStr(1, \"a\", Null))", "-1 -1 \n"},
      {"Print StrComp(\"a\", \"B\", 0); StrComp(\"a\", \"B\", 1); StrComp(\"abc\", \"ABC\", 1); StrComp(\"x\", \"x\", 0)",
       " 1 -1  0  0 \n"},
      {"Print IsNull(StrComp(Null, \"a\", 0))", "-1 \n"},
      {"Print StrComp(\"a\", \"b\", 2)", "", 5},
  });
}

// Str$ keeps the blank that stands for a plus sign but adds none at the end, unlike PRINT, and
// drops the zero before the decimal point. A Single of 1E-07 still fits in seven decimals, whereas
// 1E-08 needs an eighth and switches to an exponent.
TEST_F(RtlStrings, NumberTexts) {
  expectCases({
      {"Print \"[\"; Str$(0.5); \"][\"; Str$(-0.25); \"][\"; Str$(1E+20); \"][\"; Str$(123); \"][\"; Str$(-7); \"]\"",
       "[ .5][-.25][ 1E+20][ 123][-7]\n"},
      // Single values: 7 digits, a one-digit exponent padded to two.
      {"Dim f As Single\nf = 1E-07\nPrint \"[\"; Str$(f); \"]\"\nf = 1E-08\nPrint \"[\"; Str$(f); \"]\"\n"
       "f = 100000\nPrint \"[\"; Str$(f * 10); \"]\"",
       "[ .0000001]\n[ 1E-08]\n[ 1000000]\n"},
      {"Dim d As Double\nd = 1\nd = d / 3\nPrint \"[\"; Str$(d); \"]\"", "[ .333333333333333]\n"},
      {"Dim c As Currency\nc = -12.5\nPrint \"[\"; Str$(c); \"]\"", "[-12.5]\n"},
      {"Dim v As Variant\nPrint \"[\"; Str$(v); \"]\"", "[ 0]\n"},
      {"Print Str$(Null)", "", 94},
      {"Print \"[\"; Str(5); \"]\"; VarType(Str(5))", "[ 5] 8 \n"},
  });
}

// Hex and octal texts that fit 16 bits are read as signed Integers, so &HFFFF is -1 while &H10000
// is 65536; the same happens at 32 bits, and longer values give error 6. Blanks between digits are
// skipped, and reading stops at the first character that does not fit, so &O78 gives 7.
TEST_F(RtlStrings, ValReadsDecimalHexAndOctal) {
  expectCases({
      {"Print Val(\"  &HFFFF\"); Val(\"&H10000\"); Val(\"&hff\")", "-1  65536  255 \n"},
      {"Print Val(\"&O177777\"); Val(\"&O200000\"); Val(\"&o17\")", "-1  65536  15 \n"},
      {"Print Val(\"&HFFFFFFFF\"); Val(\"&H7FFFFFFF\")", "-1  2147483647 \n"},
      {"Print Val(\"&H123456789\")", "", 6},
      {"Print Val(\"&O777777777777\")", "", 6},
      {"Print Val(\"&X1\"); Val(\"&\"); Val(\"\"); Val(\"abc\")", " 0  0  0  0 \n"},
      {"Print Val(\"1 2 3\"); Val(\"12abc\"); Val(\"-1.5e2\"); Val(Chr$(9) & \" 7\")",
       " 123  12 -150  7 \n"},
      {"Print Val(\"&H1G\"); Val(\"&O78\")", " 1  7 \n"},
  });
}

// The width of a negative number follows its type: -1 is an Integer with four hex digits, -1& a
// Long with eight. Other values are converted to a whole number first, so 255.4 gives FF and the
// text "16" gives 10. The expected "00" is one 0 from each function.
TEST_F(RtlStrings, HexAndOct) {
  expectCases({
      {"Print Hex$(-1); \" \"; Hex$(-1&); \" \"; Hex$(255); \" \"; Hex$(0)", "FFFF FFFFFFFF FF 0\n"},
      {"Print Oct$(8); \" \"; Oct$(-1); \" \"; Oct$(-1&)", "10 177777 37777777777\n"},
      {"Dim v As Variant\nPrint Hex$(v); Oct$(v)", "00\n"},
      {"Print Hex$(255.4); \" \"; Hex$(\"16\")", "FF 10\n"},
      {"Print Hex$(Null)", "", 94},
      {"Print Oct$(Null)", "", 94},
      {"Print Hex$(1E+20)", "", 6},
      {"Print Hex$(\"abc\")", "", 13},
  });
}

// Every character of the separator text separates on its own, so "a;b,c" with ",;" has three
// fields. Reading past the last field gives an empty text, while writing there adds separators:
// field 4 of "a,b" needs two more and gives "a,b,,x".
TEST_F(RtlStrings, FieldsBySeparators) {
  expectCases({
      {"Print GetField$(\"a,,c\", 3, \",\"); \"|\"; GetField$(\"a,,c\", 2, \",\"); \"|\"; GetField$(\"a,b\", 4, \",\"); \"|\"",
       "c|||\n"},
      {"Print GetField$(\"a;b,c\", 2, \",;\"); GetField$(\"a;b,c\", 3, \",;\"); GetField$(\"abc\", 1, \",\")",
       "bcabc\n"},
      {"Print SetField$(\"a,b,c\", 2, \",\", \"XY\"); \"|\"; SetField$(\"a,b\", 4, \",\", \"x\")",
       "a,XY,c|a,b,,x\n"},
      // Past the last separator: the missing separators are the first one.
      {"Print SetField$(\"a\", 3, \";,\", \"z\"); \"|\"; SetField$(\"a,b\", 3, \",\", \"c\")",
       "a;;z|a,b,c\n"},
      {"Print SetField$(\"a,b,c\", 3, \",\", \"\"); \"|\"; SetField$(\"\", 1, \",\", \"q\")", "a,b,|q\n"},
      {"Print GetField$(\"a\", 0, \",\")", "", 5},
      {"Print GetField$(\"a\", 1, \"\")", "", 5},
      {"Print SetField$(\"a\", 0, \",\", \"x\")", "", 5},
  });
}

// The number of characters replaced is the smallest of the given length, the new text and the room
// left, so the target never grows: "ab" from 2 with "xyz" becomes "ax". A start one past the end
// is an error here, although the Mid$ function accepts it. A numeric Variant turns into a String.
TEST_F(RtlStrings, MidAssignmentOverwritesInPlace) {
  expectCases({
      {"Dim s As String\ns = \"abcd\"\nMid$(s, 2) = \"xyz\"\nPrint s\ns = \"ab\"\nMid$(s, 2) = \"xyz\"\nPrint s",
       "axyz\nax\n"},
      {"Dim s As String\ns = \"abcd\"\nMid$(s, 2, 1) = \"xyz\"\nPrint s\nMid$(s, 4, 5) = \"PQ\"\nPrint s",
       "axcd\naxcP\n"},
      {"Dim s As String\ns = \"abcd\"\nMid$(s, 1) = \"\"", "", 5},
      {"Dim s As String\ns = \"abcd\"\nMid$(s, 0) = \"x\"", "", 5},
      // A negative start must be refused, never write before the text.
      {"Dim s As String\ns = \"abcd\"\nMid$(s, -1) = \"xy\"", "", 5},
      {"Dim s As String\ns = \"abcd\"\nMid$(s, 5) = \"x\"", "", 5},
      {"Dim s As String\ns = \"abcd\"\nMid$(s, 2, 0) = \"x\"", "", 5},
      {"Dim f As String * 5\nf = \"abcde\"\nMid$(f, 4) = \"XYZ\"\nPrint \"[\"; f; \"]\"", "[abcXY]\n"},
      {"Dim v As Variant\nv = 12345\nMid$(v, 2, 2) = \"ab\"\nPrint v; VarType(v)", "1ab45 8 \n"},
      {"Dim v As Variant\nv = Null\nMid$(v, 1) = \"a\"", "", 94},
  });
}

// LSet pads on the right and RSet on the left, but both keep the first characters of a text that
// is too long. The length is that of the target's current text, so an unassigned String has no
// room and stays empty, and a Variant holding 1234 has four places.
TEST_F(RtlStrings, LsetAndRsetKeepTheTargetLength) {
  expectCases({
      {"Dim f As String * 5\nRSet f = \"ab\"\nPrint \"[\"; f; \"]\"\nLSet f = \"ab\"\nPrint \"[\"; f; \"]\"\n"
       "LSet f = \"abcdef\"\nPrint \"[\"; f; \"]\"\nRSet f = \"abcdef\"\nPrint \"[\"; f; \"]\"",
       "[   ab]\n[ab   ]\n[abcde]\n[abcde]\n"},
      {"Dim s As String\ns = \"xxxx\"\nLSet s = \"ab\"\nPrint \"[\"; s; \"]\"\nRSet s = \"ab\"\nPrint \"[\"; s; \"]\"",
       "[ab  ]\n[  ab]\n"},
      {"Dim s As String\nLSet s = \"ab\"\nPrint \"[\"; s; \"]\"", "[]\n"},
      {"Dim v As Variant\nv = 1234\nRSet v = \"x\"\nPrint \"[\"; v; \"]\"", "[   x]\n"},
      {"Dim v As Variant\nv = Null\nLSet v = \"x\"", "", 94},
  });
}

}  // namespace
