// String builtins called as the interpreter calls them: the context of a
// real engine thread first, then the arguments.
#include "strings.h"
#include <math.h>
#include "process.h"
#include "rtl_testing.h"

namespace {

// Adds nothing to RtlTest, whose SetUp makes the instance, the thread and ctx. The tests pass
// texts through descr(), which the fixture frees in TearDown, and hand returned descriptors to
// take(), which copies the text and frees the descriptor. takeError() reads and clears the pending
// error, so a check for 0 after a group of calls shows that none was left behind.
class Strings : public RtlTest {};

// The calls run while the table is being built, and the loop then compares. Positions count from
// 1: MID of "abcdef" from 2 for 3 gives "bcd". A count beyond the text gives what there is, and a
// start just past the end gives an empty text. Trimming takes blanks but not tabs, so "\t a "
// passes LTRIM unchanged.
TEST_F(Strings, CuttingAndTrimming) {
  struct Case { const char *name; std::string got; const char *want; };
  Case cases[] = {
      {"LEFT", take(rtlLeft(ctx, descr("abc"), 2)), "ab"},
      {"LEFT long", take(rtlLeft(ctx, descr("abc"), 9)), "abc"},
      {"RIGHT", take(rtlRight(ctx, descr("abc"), 2)), "bc"},
      {"MID", take(rtlMid(ctx, descr("abcdef"), 2, 3)), "bcd"},
      {"MID rest", take(rtlMidRest(ctx, descr("abcdef"), 3)), "cdef"},
      {"MID past end", take(rtlMidRest(ctx, descr("abc"), 4)), ""},
      {"LTRIM keeps tab", take(rtlLTrim(ctx, descr("\t a "))), "\t a "},
      {"LTRIM", take(rtlLTrim(ctx, descr("  a "))), "a "},
      {"RTRIM", take(rtlRTrim(ctx, descr("  a  "))), "  a"},
      {"TRIM", take(rtlTrim(ctx, descr("  a b  "))), "a b"},
      {"UCASE", take(rtlUCase(ctx, descr("aBc1"))), "ABC1"},
      {"LCASE", take(rtlLCase(ctx, descr("aBc1"))), "abc1"},
      {"CHR", take(rtlChr(ctx, 65)), "A"},
      {"SPACE", take(rtlSpace(ctx, 3)), "   "},
  };
  for (auto &c : cases) EXPECT_EQ(c.want, c.got) << c.name;
  // A single read after the table: neither the overlong LEFT nor the MID past the end may count as
  // an error.
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(3, rtlLen(ctx, descr("abc")));
  EXPECT_EQ(97, rtlAsc(ctx, descr("abc")));
}

TEST_F(Strings, LenWithTheMultiByteSwitch) {
  // With the switch set, a lead byte of the active code page and its trail
  // byte count once; texts without lead bytes count their bytes either way.
  uint16_t saved = zorDll()->multiByte;
  // The switch lives outside the fixture and would carry over into later tests, so the saved value
  // is put back at the end. A failed EXPECT does not leave the test, so that line is still
  // reached.
  zorDll()->multiByte = 1;
  std::string mixed = "ab";
  uint32_t want = 2;
  // Takes the first lead byte the system's code page has. With one, the text is 4 bytes long and
  // counts as 3 with the switch on and 4 with it off. On a single-byte code page none is found,
  // the text stays "ab", and both checks expect 2.
  for (int b = 0x80; b <= 0xFF; ++b)
    if (IsDBCSLeadByte((BYTE)b)) {
      mixed += (char)b;
      mixed += 'x';
      ++want;
      break;
    }
  EXPECT_EQ((int32_t)want, rtlLen(ctx, descr(mixed)));
  zorDll()->multiByte = 0;
  EXPECT_EQ((int32_t)mixed.size(), rtlLen(ctx, descr(mixed)));
  zorDll()->multiByte = saved;
}

// The values sit just outside the accepted ranges. Because takeError() clears the error, each
// check sees the one raised by the call right before it.
TEST_F(Strings, BadCountsAndStartsRaise5) {
  rtlLeft(ctx, descr("abc"), -1);
  EXPECT_EQ(5, takeError());
  rtlRight(ctx, descr("abc"), -1);
  EXPECT_EQ(5, takeError());
  // Start 0 lies before the first character and is an error, while a start past the end gives an
  // empty text, as the MID rows above show.
  rtlMidRest(ctx, descr("abc"), 0);
  EXPECT_EQ(5, takeError());
  rtlMid(ctx, descr("abc"), 1, -1);
  EXPECT_EQ(5, takeError());
  // A character code must fit one byte, so 256 and -1 are the nearest values refused on either
  // side of 0 to 255.
  rtlChr(ctx, 256);
  EXPECT_EQ(5, takeError());
  rtlChr(ctx, -1);
  EXPECT_EQ(5, takeError());
  // An empty text has no first character whose code could be returned.
  rtlAsc(ctx, descr(""));
  EXPECT_EQ(5, takeError());
  rtlSpace(ctx, -1);
  EXPECT_EQ(5, takeError());
  rtlInstrStrAt(ctx, 0, descr("abc"), descr("b"), 0);
  EXPECT_EQ(5, takeError());
}

// The Variant forms write their result through the first argument. r is reused from call to call,
// so a String result is cleared after it is read; the Null and Long results hold no string to
// free.
TEST_F(Strings, VariantFormsPassNullAndConvertOthers) {
  zorVariant r;
  Var null = Var::of(ZOR_VAR_NULL);
  rtlLeftVar(&r, ctx, null.p(), 1);
  EXPECT_EQ(ZOR_VAR_NULL, r.vt);
  rtlLenVar(&r, ctx, null.p());
  EXPECT_EQ(ZOR_VAR_NULL, r.vt);

  // Unlike Null, an Empty variant counts as an empty text, so its length is the Long 0.
  Var empty;
  rtlLenVar(&r, ctx, empty.p());
  EXPECT_EQ(ZOR_VAR_LONG, r.vt);
  EXPECT_EQ(0, r.lVal);

  // The number is converted without the leading blank that rtlStr puts before it: 1234 becomes
  // "1234", which has length 4 and "23" at position 2 for 2 characters.
  Var num = Var::integer(1234);
  rtlLenVar(&r, ctx, num.p());
  EXPECT_EQ(ZOR_VAR_LONG, r.vt);
  EXPECT_EQ(4, r.lVal);
  rtlMidVar(&r, ctx, num.p(), 2, 2);
  EXPECT_EQ(ZOR_VAR_STRING, r.vt);
  EXPECT_EQ("23", text(r));
  ZorVariantClear(&r);

  Var s("  xY ");
  rtlTrimVar(&r, ctx, s.p());
  EXPECT_EQ("xY", text(r));
  ZorVariantClear(&r);
  // Works on the same variant as the TRIM call before it. The blanks still in the result show that
  // trimming left its argument alone.
  rtlUCaseVar(&r, ctx, s.p());
  EXPECT_EQ("  XY ", text(r));
  ZorVariantClear(&r);

  // A by-reference Variant is followed to its value.
  Var ref = Var::of(ZOR_VAR_BYREF | ZOR_VAR_VARIANT);
  // ref borrows the variant inside s without owning it. RIGHT 3 of "  xY " is then "xY ", with the
  // trailing blank counted.
  ref.v.byref = s.p();
  rtlRightVar(&r, ctx, ref.p(), 3);
  EXPECT_EQ("xY ", text(r));
  ZorVariantClear(&r);
  ref.v.vt = 0;  // owns nothing
  EXPECT_EQ(0, takeError());
}

TEST_F(Strings, InstrFindsAtOrAfterStart) {
  struct Case { int16_t start; const char *text, *search; int16_t compare, want; };
  // The position returned counts from the beginning of the text, not from the start argument: "c"
  // in "abcabc" from 4 is at 6. An empty search text is found at the start itself while that lies
  // inside the text, so 3 gives 3 but 4 in "abc" gives 0. Compare 1 ignores case, 0 does not.
  Case cases[] = {
      {1, "abcabc", "c", 0, 3}, {4, "abcabc", "c", 0, 6}, {1, "abc", "x", 0, 0},
      {3, "abc", "", 0, 3},     {4, "abc", "", 0, 0},     {2, "abc", "bcd", 0, 0},
      {1, "aBc", "b", 0, 0},    {1, "aBc", "b", 1, 2},
  };
  zorVariant r;
  for (auto &c : cases) {
    Var t(c.text), s(c.search);
    rtlInstrAt(&r, ctx, c.start, t.p(), s.p(), c.compare);
    EXPECT_EQ(ZOR_VAR_INTEGER, r.vt);
    EXPECT_EQ(c.want, r.iVal) << c.text << " / " << c.search << " from " << c.start;
  }
  EXPECT_EQ(3, rtlInstrStr(ctx, descr("abc"), descr("c"), 1));
  EXPECT_EQ(0, rtlInstrStr(ctx, descr("aBc"), descr("b"), 1));  // always exact
  Var null = Var::of(ZOR_VAR_NULL), t("abc");
  // A Null operand makes the result Null and raises no error.
  rtlInstr(&r, ctx, t.p(), null.p(), 0);
  EXPECT_EQ(ZOR_VAR_NULL, r.vt);
  // Both operands are used as text, so the Integer 123 is searched as "123" and "2" is found at
  // position 2.
  Var n = Var::integer(123), d("2");
  rtlInstr(&r, ctx, n.p(), d.p(), 0);
  EXPECT_EQ(2, r.iVal);
  EXPECT_EQ(0, takeError());
}

TEST_F(Strings, StrCompModes) {
  zorVariant r;
  Var a("abc"), b("ABD"), c("abc");
  rtlStrComp(&r, ctx, a.p(), c.p(), 0);
  EXPECT_EQ(0, r.iVal);
  rtlStrComp(&r, ctx, a.p(), b.p(), 0);
  EXPECT_EQ(1, r.iVal);  // 'a' > 'A' bytewise
  // Without regard to case "ab" is equal on both sides and "c" comes before "D", so the result
  // changes from 1 to -1.
  rtlStrComp(&r, ctx, a.p(), b.p(), 1);
  EXPECT_EQ(-1, r.iVal);
  EXPECT_EQ(ZOR_VAR_INTEGER, r.vt);
  Var null = Var::of(ZOR_VAR_NULL);
  rtlStrComp(&r, ctx, null.p(), a.p(), 0);
  EXPECT_EQ(ZOR_VAR_NULL, r.vt);
  EXPECT_EQ(0, takeError());
  rtlStrComp(&r, ctx, a.p(), b.p(), 2);
  EXPECT_EQ(5, takeError());
  Var obj = Var::of(ZOR_VAR_OBJECT);
  rtlStrComp(&r, ctx, obj.p(), a.p(), 0);
  // The message is checked while the error is still pending, before takeError() clears it.
  EXPECT_STREQ("Invalid arguments to 'STRCOMP'", ctx->errorText);
  EXPECT_EQ(-2430, takeError());
  obj.v.vt = 0;
}

TEST_F(Strings, StringRepeatsOneCharacter) {
  Var code = Var::integer(321), s("xyz"), dbl = Var::dbl(66.2), empty("");
  EXPECT_EQ("AAA", take(rtlString(ctx, 3, code.p())));
  EXPECT_EQ("xx", take(rtlString(ctx, 2, s.p())));
  EXPECT_EQ("BBBB", take(rtlString(ctx, 4, dbl.p())));
  EXPECT_EQ("", take(rtlString(ctx, 0, s.p())));
  EXPECT_EQ(0, takeError());
  rtlString(ctx, 2, empty.p());
  EXPECT_EQ(5, takeError());
  rtlString(ctx, -1, s.p());
  EXPECT_EQ(5, takeError());
  zorVariant r;
  rtlSpaceVar(&r, ctx, 2);
  EXPECT_EQ("  ", text(r));
  ZorVariantClear(&r);
}

// A number that is not negative gets a blank where the minus sign would stand, and the zero before
// the decimal point is dropped. Currency is held in ten-thousandths, so 15000 reads 1.5. The
// Single 1e-7 is written out with its seven decimals, while 1.5e-7 would need eight and goes to
// exponent form. A String passes through unchanged.
TEST_F(Strings, StrOfEachType) {
  struct Case { Var v; const char *want; };
  Case cases[] = {
      {Var(), " 0"},
      {Var::integer(-5), "-5"},
      {Var::integer(7), " 7"},
      {Var::lng(100000), " 100000"},
      {Var::dbl(0.5), " .5"},
      {Var::dbl(-0.25), "-.25"},
      {Var::dbl(1e20), " 1E+20"},
      {Var::dbl(1.234e-9), " .000000001234"},
      {Var::dbl(1.234e-20), " 1.234E-20"},
      {Var::single(1e-7f), " .0000001"},
      {Var::single(1e-8f), " 1E-08"},
      {Var::single(1e5f), " 100000"},
      {Var::single(1.5e-7f), " 1.5E-07"},
      {Var::single(3.3f), " 3.3"},
      {Var::cy(15000), " 1.5"},
      {Var("as is"), "as is"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.want, take(rtlStr(ctx, c.v.p()))) << c.want;
    zorVariant r;
    rtlStrVar(&r, ctx, c.v.p());
    EXPECT_EQ(ZOR_VAR_STRING, r.vt);
    EXPECT_EQ(c.want, text(r));
    ZorVariantClear(&r);
  }
  EXPECT_EQ(0, takeError());
  Var null = Var::of(ZOR_VAR_NULL);
  // The descriptor form raises 94 for Null, where rtlLeftVar and rtlLenVar pass Null on as their
  // result.
  rtlStr(ctx, null.p());
  EXPECT_EQ(94, takeError());
  Var obj = Var::of(ZOR_VAR_OBJECT);
  rtlStr(ctx, obj.p());
  EXPECT_EQ(13, takeError());
}

// Blanks are skipped even between digits, so "1 2 3" is 123, and reading stops at the first
// character that does not fit. &HFFFF fits 16 bits and reads as -1, while &H10000 reads as 65536.
// "inf" and "0x10" give 0, although the C library's strtod would accept both.
TEST_F(Strings, ValReadsTheLeadingNumber) {
  struct Case { const char *text; double want; };
  Case cases[] = {
      {"", 0},           {"  &HFFFF", -1},    {"&H10000", 65536}, {"&hff", 255},
      {"&O177777", -1},  {"&O200000", 65536}, {"&o17", 15},       {"&X1", 0},
      {"&", 0},          {"1 2 3", 123},      {" \t12.5abc", 12.5}, {"-3e2", -300},
      {"abc", 0},        {"0x10", 0},         {"inf", 0},         {"&HFFFFFFFF", -1},
      {"&O37777777777", -1},
  };
  for (auto &c : cases) EXPECT_EQ(c.want, rtlVal(ctx, descr(c.text))) << c.text;
  EXPECT_EQ(0, takeError());
  rtlVal(ctx, descr("&H123456789"));
  EXPECT_EQ(6, takeError());
  // This is 4 * 8^10 = 2^32, one more than the largest value 32 bits can hold; the octal number
  // just below it is the -1 at the end of the table.
  rtlVal(ctx, descr("&O40000000000"));
  EXPECT_EQ(6, takeError());
}

// The width follows the type: -1 as an Integer prints 16 bits and as a Long 32 bits. Other values
// are converted to a whole number first, so 16.4 becomes 16, which is 10 in hex and 20 in octal.
TEST_F(Strings, HexAndOct) {
  struct Case { Var v; const char *hex, *oct; };
  Case cases[] = {
      {Var::integer(-1), "FFFF", "177777"},
      {Var::lng(-1), "FFFFFFFF", "37777777777"},
      {Var(), "0", "0"},
      {Var::integer(255), "FF", "377"},
      {Var::dbl(16.4), "10", "20"},
      {Var("31"), "1F", "37"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.hex, take(rtlHex(ctx, c.v.p())));
    EXPECT_EQ(c.oct, take(rtlOct(ctx, c.v.p())));
  }
  EXPECT_EQ(0, takeError());
  struct Bad { Var v; int16_t error; };
  Bad bad[] = {
      {Var::of(ZOR_VAR_NULL), 94},
      {Var::dbl(INFINITY), 6},
      {Var::dbl(1e12), 6},
      {Var("abc"), 13},
  };
  for (auto &b : bad) {
    rtlHex(ctx, b.v.p());
    EXPECT_EQ(b.error, takeError());
    zorVariant r;
    rtlOctVar(&r, ctx, b.v.p());
    EXPECT_EQ(b.error, takeError());
    // After a failed conversion the Variant form leaves its result Empty, so the caller has
    // nothing to free.
    EXPECT_EQ(ZOR_VAR_EMPTY, r.vt);
  }
}

// Fields count from 1, and two adjacent delimiters enclose an empty one. Any character of the
// delimiter text separates, so ",;" splits "a;b,c" into three. Reading past the last field gives
// an empty text, while writing there adds the missing delimiters: field 4 of "a,b" becomes
// "a,b,,x".
TEST_F(Strings, Fields) {
  EXPECT_EQ("c", take(rtlGetField(ctx, descr("a,,c"), 3, descr(","))));
  EXPECT_EQ("", take(rtlGetField(ctx, descr("a,,c"), 2, descr(","))));
  EXPECT_EQ("", take(rtlGetField(ctx, descr("a,b"), 4, descr(","))));
  EXPECT_EQ("b", take(rtlGetField(ctx, descr("a;b,c"), 2, descr(",;"))));
  EXPECT_EQ("a,b,,x", take(rtlSetField(ctx, descr("a,b"), 4, descr(","), descr("x"))));
  EXPECT_EQ("a,XY,c", take(rtlSetField(ctx, descr("a,b,c"), 2, descr(","), descr("XY"))));
  EXPECT_EQ("z,b", take(rtlSetField(ctx, descr("a,b"), 1, descr(","), descr("z"))));
  EXPECT_EQ(0, takeError());
  rtlGetField(ctx, descr("a"), 0, descr(","));
  EXPECT_EQ(5, takeError());
  rtlSetField(ctx, descr("a"), 1, descr(""), descr("x"));
  EXPECT_EQ(5, takeError());
}

// The target keeps its length whatever is assigned: "xyz" at 2 turns "ab" into "ax". The forms
// with an explicit length take it before the start, so 2, 3 writes two characters from position 3.
TEST_F(Strings, MidAssignmentOverwritesInPlace) {
  zorStringDescr *s = descr("abcd");
  char fixedGuard[5] = {'a', 'b', 'c', 'd', 'e'};
  rtlMidAssign2(ctx, descr("xyz"), 2, s);
  EXPECT_EQ("axyz", text(*s));
  zorStringDescr *t = descr("ab");
  rtlMidAssign2(ctx, descr("xyz"), 2, t);
  EXPECT_EQ("ax", text(*t));
  zorStringDescr *u = descr("abcdef");
  rtlMidAssign(ctx, descr("xyz"), 2, 3, u);
  EXPECT_EQ("abxyef", text(*u));
  EXPECT_EQ(0, takeError());

  rtlMidAssign2(ctx, descr(""), 1, s);  // the length taken from the text is 0
  EXPECT_EQ(5, takeError());
  rtlMidAssign2(ctx, descr("x"), 0, s);
  EXPECT_EQ(5, takeError());
  rtlMidAssign2(ctx, descr("x"), -3, s);  // never written before the text
  EXPECT_EQ(5, takeError());
  rtlMidAssign2Fixed(ctx, descr("x"), -1, 5, fixedGuard);
  EXPECT_EQ(5, takeError());
  rtlMidAssign2(ctx, descr("x"), 5, s);
  EXPECT_EQ(5, takeError());
  rtlMidAssign(ctx, descr("x"), -1, 1, s);
  EXPECT_EQ(5, takeError());
  // The refused calls above must not have written anything: s still holds the result of the first
  // assignment, and the guard buffer its initial letters.
  EXPECT_EQ("axyz", text(*s));
  EXPECT_EQ("abcde", std::string(fixedGuard, 5));

  char fixed[5] = {'a', 'b', 'c', 'd', 'e'};
  rtlMidAssignFixed(ctx, descr("XYZ"), 2, 4, 5, fixed);
  EXPECT_EQ("abcXY", std::string(fixed, 5));
  rtlMidAssign2Fixed(ctx, descr("12"), 1, 5, fixed);
  EXPECT_EQ("12cXY", std::string(fixed, 5));

  // A target that is not a String is converted to text first and stays a String: 12345 becomes
  // "12345", then "19345".
  Var v = Var::lng(12345);
  rtlMidAssign2Var(ctx, descr("9"), 2, v.p());
  EXPECT_EQ(ZOR_VAR_STRING, v.v.vt);
  EXPECT_EQ("19345", text(v.v));
  EXPECT_EQ(0, takeError());
  Var null = Var::of(ZOR_VAR_NULL);
  rtlMidAssign2Var(ctx, descr("9"), 1, null.p());
  EXPECT_EQ(94, takeError());
}

TEST_F(Strings, LSetAndRSetKeepTheTargetLength) {
  char fixed[5];
  // The filler shows that the blanks found later were written by the call and were not there
  // before.
  memset(fixed, '*', 5);
  rtlRSetFixed(ctx, descr("ab"), 5, fixed);
  EXPECT_EQ("   ab", std::string(fixed, 5));
  rtlLSetFixed(ctx, descr("ab"), 5, fixed);
  EXPECT_EQ("ab   ", std::string(fixed, 5));
  rtlLSetFixed(ctx, descr("abcdef"), 5, fixed);
  EXPECT_EQ("abcde", std::string(fixed, 5));
  // When the source is too long, RSET keeps its leading characters just as LSET does, rather than
  // its last ones.
  rtlRSetFixed(ctx, descr("abcdef"), 5, fixed);
  EXPECT_EQ("abcde", std::string(fixed, 5));

  zorStringDescr *s = descr("1234");
  rtlRSet(ctx, descr("x"), s);
  EXPECT_EQ("   x", text(*s));
  zorStringDescr *empty = descr("");
  rtlLSet(ctx, descr("x"), empty);
  EXPECT_EQ("", text(*empty));

  // The width comes from the target's old value as text: "100" has three characters, so "7" is
  // padded to three.
  Var v = Var::integer(100);
  rtlLSetVar(ctx, descr("7"), v.p());
  EXPECT_EQ("7  ", text(v.v));
  EXPECT_EQ(0, takeError());
  Var null = Var::of(ZOR_VAR_NULL);
  rtlRSetVar(ctx, descr("7"), null.p());
  EXPECT_EQ(94, takeError());
}

// A variant of type 10 with 0x80020004 in lVal stands for an argument left out. It is replaced by
// the default of the wanted type: a String with a null pointer, or the Integer 0. A value that was
// given but cannot be converted returns 13 and leaves the output Empty.
TEST_F(Strings, CoercionOfMissingArguments) {
  zorVariant out;
  Var missing = Var::of(10);
  missing.v.lVal = (int32_t)0x80020004u;
  EXPECT_EQ(0, coerceOptionalArg(ctx, &out, missing.p(), ZOR_VAR_STRING));
  EXPECT_EQ(ZOR_VAR_STRING, out.vt);
  EXPECT_EQ(nullptr, out.strVal);
  EXPECT_EQ(0, coerceOptionalArg(ctx, &out, missing.p(), ZOR_VAR_INTEGER));
  EXPECT_EQ(0, out.iVal);
  Var s("x");
  EXPECT_EQ(13, coerceOptionalArg(ctx, &out, s.p(), ZOR_VAR_INTEGER));
  EXPECT_EQ(ZOR_VAR_EMPTY, out.vt);
  missing.v.vt = 0;
}

}  // namespace

namespace {

// The table entries reach the handlers with the arguments in order.
TEST_F(Strings, ThroughTheMarshaller) {
  {  // 129 MID(String, start, length) -> String
    // The first push fills the result slot, here with the address of the descriptor to be written.
    // The arguments follow from the last parameter back to the first, and run() puts the context
    // on top.
    zorStringDescr out = {};
    MarshalledCall m;
    m.pushValue(&out);
    m.pushValue<int32_t>(3);  // length (pushed first: the last parameter)
    m.pushValue<int32_t>(2);  // start
    m.pushValue(descr("abcdef"));
    EXPECT_EQ(ZOR_NATIVE_DONE, m.run(ctx, 129));
    EXPECT_EQ("bcd", take(out));
  }
  {  // 102 INSTR(start, Variant, Variant, compare) -> Variant
    zorVariant out = {};
    Var t("abcabc"), s("C");
    MarshalledCall m;
    m.pushValue(&out);
    m.pushValue<int32_t>(1);  // compare
    m.pushValue(s.p());
    m.pushValue(t.p());
    m.pushValue<int32_t>(4);  // start
    EXPECT_EQ(ZOR_NATIVE_DONE, m.run(ctx, 102));
    EXPECT_EQ(ZOR_VAR_INTEGER, out.vt);
    EXPECT_EQ(6, out.iVal);
  }
  {  // 213 VAL(String) -> Double
    MarshalledCall m;
    // A numeric result needs no address: this push reserves the eight bytes the Double is written
    // to, and they are copied out after the call.
    m.pushValue<double>(0);
    m.pushValue(descr("&H10"));
    EXPECT_EQ(ZOR_NATIVE_DONE, m.run(ctx, 213));
    double d;
    memcpy(&d, m.resultSlot(), 8);
    EXPECT_EQ(16.0, d);
  }
  {  // 137 _MIDASSIGN_F(text, length, start, fixed length, buffer)
    char fixed[4] = {'a', 'b', 'c', 'd'};
    MarshalledCall m;
    m.pushValue<int32_t>(0);
    m.pushValue(fixed);
    m.pushValue<int32_t>(4);  // the target's length
    m.pushValue<int32_t>(3);  // start
    // Just one character of "XY" may be written, so "X" replaces the "c" at position 3 and "d"
    // survives.
    m.pushValue<int32_t>(1);  // length
    m.pushValue(descr("XY"));
    m.run(ctx, 137);
    EXPECT_EQ("abXd", std::string(fixed, 4));
  }
  EXPECT_EQ(0, takeError());
}

}  // namespace
