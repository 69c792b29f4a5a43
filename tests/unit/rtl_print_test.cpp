// PRINT and WRITE statements called as the compiled code calls them: a
// start call, the items with their delimiters, an end call; files are read
// back, screen output is caught by host callbacks.
#include <windows.h>
#include <string>
#include <vector>
#include "filetable.h"
#include "instance.h"
#include "print.h"
#include "rtl_testing.h"
#include "thread.h"
#include "zor_callback.h"
#include "zor_instance.h"

namespace {

constexpr int16_t INPUT = 1, OUTPUT = 2 | 0x20;
// What follows an item: nothing, padding to the next print zone, no gap, or the end of the line.
constexpr int16_t NONE = 0, COMMA = 1, SEMI = 2, END = 3;

std::vector<std::string> delivered;
std::vector<uint16_t> emitFlags;
// What catchUserIO returns to the library after recording the text; a test sets it to play a host
// that does not finish the delivery.
int16_t userIOAnswer = 0;

int16_t ZORCALLBACK catchUserIO(zorStringDescr *text, zorStringDescr *) {
  delivered.push_back(text && text->data ? std::string(text->data, text->length) : std::string());
  return userIOAnswer;
}
// Records the flags beside the text, so entry k of emitFlags belongs to entry k of delivered as
// long as only this callback is in use.
int16_t ZORCALLBACK catchEmit(zorStringDescr *text, uint16_t flags) {
  delivered.push_back(text && text->data ? std::string(text->data, text->length) : std::string());
  emitFlags.push_back(flags);
  return 0;
}
void catchBox(zorContext *, const char *text, uint16_t length) {
  delivered.push_back(text ? std::string(text, length) : std::string());
}

class RtlPrint : public RtlTest {
protected:
  void SetUp() override {
    RtlTest::SetUp();
    delivered.clear();
    emitFlags.clear();
    userIOAnswer = 0;
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    path = std::string(tmp) + "zorprint" + std::to_string(GetCurrentProcessId()) + ".txt";
    // Removes a leftover from an earlier run, so what contents() finds was written by this test.
    DeleteFileA(path.c_str());
  }
  void TearDown() override {
    zorSetScreenDialogs(nullptr, nullptr);
    zorBuiltinReset(ctx);
    DeleteFileA(path.c_str());
    RtlTest::TearDown();
  }
  void open(int16_t mode, int16_t n = 1) {
    // Number 1 uses the plain path and the others append their number; such extra files are
    // deleted by the test itself, since TearDown removes only the first.
    zorBuiltinOpen(ctx, descr(n == 1 ? path : path + std::to_string(n)), mode, n, 0);
    ASSERT_EQ(0, takeError());
  }
  std::string contents() {
    // Closed first so that the written text has reached the file. #1 cannot be used after this
    // call unless it is opened again.
    zorBuiltinClose(ctx, 1);
    std::string s;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // Keeps a file that does not exist apart from one that is empty, which gives "".
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    return s;
  }
  uint16_t column(int16_t n = 1) {
    zorOpenFile *f;
    if (zorLockFileNumber(ctx, n, &f)) return 0xFFFF;
    // Copied while the number is locked, because the record should not be used after the unlock.
    // 0xFFFF stands for a number that could not be locked.
    uint16_t c = f->column;
    zorUnlockFileNumber(ctx, n);
    return c;
  }
  void str(const std::string &s, int16_t delim) { rtlPrintStr(ctx, descr(s), delim); }

  std::string path;
};

TEST_F(RtlPrint, NumbersGetBlanksAndTheLastItemEndsTheLine) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  // A number gets a blank in front for its missing sign and one behind; a minus takes the place of
  // the first. So 5 and -3 give " 5 -3 ", and a text gets no blanks.
  rtlPrintInt(ctx, 5, SEMI);
  rtlPrintInt(ctx, -3, SEMI);
  str("x", END);
  rtlOutputTerm(ctx);
  rtlOutputInit(ctx, 1);
  rtlPrintLong(ctx, 70000, SEMI);
  rtlPrintFloat(ctx, 1.5f, SEMI);
  rtlPrintDouble(ctx, -0.25, SEMI);
  // 123400 ten-thousandths are 12.34; the zeros after it are not printed.
  rtlPrintCur(ctx, 123400, END);
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(" 5 -3 x\r\n 70000  1.5 -.25  12.34 \r\n", contents());
}

TEST_F(RtlPrint, CommasPadToZonesOfFourteen) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  // The comma fills up to the next zone of 14 columns: one letter and 13 blanks.
  str("a", COMMA);
  str("b", END);
  rtlOutputTerm(ctx);
  rtlOutputInit(ctx, 1);  // PRINT #1, , "b" at the start of a line
  // At the start of a line this comma adds no blanks, which is why the second line is just "b".
  rtlPrintDelim(ctx, COMMA);
  str("b", END);
  rtlOutputTerm(ctx);
  EXPECT_EQ("a" + std::string(13, ' ') + "b\r\nb\r\n", contents());
}

TEST_F(RtlPrint, EmptyStatementEndsTheLineAndSemicolonKeepsTheColumn) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  rtlPrintDelim(ctx, END);
  rtlOutputTerm(ctx);
  rtlOutputInit(ctx, 1);
  // The semicolon writes no line end, so the column is kept in the file record for the next
  // statement and reads 1 here.
  str("a", SEMI);
  rtlOutputTerm(ctx);
  EXPECT_EQ(1, column());
  EXPECT_EQ("\r\na", contents());
}

TEST_F(RtlPrint, WriteItemsAreCommaSeparatedAndQuoted) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  // The WRITE calls take no delimiter: the commas come between the items by themselves, and the
  // end call finishes the line.
  rtlWriteInt(ctx, 1);
  rtlWriteStr(ctx, descr("a b"));
  Var null = Var::of(ZOR_VAR_NULL);
  rtlWriteVar(ctx, null.p());
  rtlOutputTerm(ctx);
  rtlOutputInit(ctx, 1);
  Var empty;
  // Empty writes no characters but still counts as an item, hence the comma at the start of the
  // second line.
  rtlWriteVar(ctx, empty.p());
  rtlWriteDouble(ctx, 2.5);
  Var s("q");
  rtlWriteVar(ctx, s.p());
  // -5000 is -0.5 in Currency; the zero before the point is left out.
  rtlWriteCur(ctx, -5000);
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ("1,\"a b\",#NULL#\r\n,2.5,\"q\",-.5\r\n", contents());
}

TEST_F(RtlPrint, WriteDatesInTheFixedOrder) {
  open(OUTPUT);
  struct { double serial; const char *text; } cases[] = {
      {36525.0, "#1999-12-31#"},           // 1999-12-31, no time
      {0.5, "#12:00:00#"},                 // a time alone
      {36525.75, "#1999-12-31 18:00:00#"}, // both
  };
  // The whole part of the serial is the day and the fraction the time: .75 of a day is 18:00. A
  // part that is zero is left out of the text.
  for (auto &c : cases) {
    rtlOutputInit(ctx, 1);
    Var d = Var::date(c.serial);
    rtlWriteVar(ctx, d.p());
    rtlOutputTerm(ctx);
  }
  EXPECT_EQ(0, takeError());
  EXPECT_EQ("#1999-12-31#\r\n#12:00:00#\r\n#1999-12-31 18:00:00#\r\n", contents());
}

TEST_F(RtlPrint, WidthWrapsBeforeAnItemThatWouldPassIt) {
  open(OUTPUT);
  rtlWidth(ctx, 1, 10);
  ASSERT_EQ(0, takeError());
  rtlOutputInit(ctx, 1);
  // Leaves the column at 8. In the next statement 8 + 3 = 11 would pass the width of 10, so the
  // break comes before "abc" and the item is not split.
  str("abcdefgh", SEMI);
  rtlOutputTerm(ctx);
  rtlOutputInit(ctx, 1);
  str("abc", END);
  rtlOutputTerm(ctx);
  EXPECT_EQ("abcdefgh\r\nabc\r\n", contents());
}

TEST_F(RtlPrint, SpcAndTabOnAFileWithoutWidth) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  str("ab", NONE);
  // Text and blanks fill 5 columns and "c" the sixth. Tab 8 then needs one blank, which puts "d"
  // exactly in column 8.
  rtlSpc(ctx, 3);
  str("c", NONE);
  rtlTab(ctx, 8);
  str("d", NONE);
  rtlTab(ctx, 2);  // already past column 2: a new line
  str("e", NONE);
  rtlSpc(ctx, 0);
  // As column 1 the target is already behind the "e", so this starts a new line; the END after it
  // adds another, giving the empty line in the result.
  rtlTab(ctx, -4);  // counts as 1
  rtlPrintDelim(ctx, END);
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ("ab   c d\r\n e\r\n\r\n", contents());
}

TEST_F(RtlPrint, SpcAndTabOnAFileWithWidth) {
  open(OUTPUT);
  rtlWidth(ctx, 1, 10);
  rtlOutputInit(ctx, 1);
  str("abcdefgh", NONE);
  // Two of the five blanks would fit on the old line and are not written; the other three start
  // the new one. The "x" is then in column 4, and two blanks bring "y" to column 7.
  rtlSpc(ctx, 5);  // 8 + 5 > 10: the rest of the blanks on a new line
  str("x", NONE);
  rtlTab(ctx, 27);  // 27 mod 10 = 7
  str("y", NONE);
  rtlSpc(ctx, 21);  // 21 mod 10 = 1
  str("z", END);
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ("abcdefgh\r\n   x  y z\r\n", contents());
}

TEST_F(RtlPrint, LongTextsGrowTheRecordUpToItsLimit) {
  open(OUTPUT);
  std::string big(65000, 'x');
  rtlOutputInit(ctx, 1);
  str(big, END);
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  // Two such items cannot be held by one statement: 7, nothing written.
  rtlOutputInit(ctx, 1);
  // The first item fits alone, as shown above, but the second would push the record over its
  // limit. The whole statement is dropped, so its end call writes nothing and raises nothing.
  str(big, SEMI);
  str(big, END);
  EXPECT_EQ(7, takeError());
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(big + "\r\n", contents());
}

TEST_F(RtlPrint, StartAndWidthErrors) {
  // Opening for Input needs an existing file, so an empty one is made under the name that
  // open(INPUT, 2) will use.
  CloseHandle(CreateFileA((path + "2").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  open(INPUT, 2);
  // 2 is open but only for reading, so it gives 54; the others are out of range or not open. -1 is
  // refused because no emit callback is set.
  struct { int16_t n; int16_t err; } starts[] = {{0, 52}, {256, 52}, {-2, 52}, {3, 52}, {2, 54}, {-1, 52}};
  for (auto &c : starts) {
    rtlOutputInit(ctx, c.n);
    EXPECT_EQ(c.err, takeError()) << c.n;
  }
  open(OUTPUT);
  rtlWidth(ctx, 1, 257);
  EXPECT_EQ(5, takeError());
  // As an unsigned 16-bit number -1 is 65535, far over the limit; 256 is the largest width
  // accepted.
  rtlWidth(ctx, 1, -1);  // read as unsigned
  EXPECT_EQ(5, takeError());
  rtlWidth(ctx, 1, 256);
  EXPECT_EQ(0, takeError());
  rtlWidth(ctx, 3, 10);
  EXPECT_EQ(52, takeError());
  rtlOutputInit(ctx, 1);
  Var obj = Var::of(ZOR_VAR_OBJECT);
  rtlPrintVar(ctx, obj.p(), END);
  EXPECT_EQ(13, takeError());
  rtlOutputTerm(ctx);
  zorBuiltinClose(ctx, 2);
  DeleteFileA((path + "2").c_str());
}

TEST_F(RtlPrint, AFileClosedDuringTheStatementGives52) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  str("a", END);
  // The end call looks the file up again instead of using a record kept since the start, so
  // closing it in between is noticed and reported.
  zorBuiltinClose(ctx, 1);
  rtlOutputTerm(ctx);
  EXPECT_EQ(52, takeError());
}

TEST_F(RtlPrint, VariantItems) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  // In the expected text Empty leaves nothing at all, Null gives its mark without blanks, and the
  // numbers follow the blank rules of the typed calls.
  Var empty, null = Var::of(ZOR_VAR_NULL), i = Var::integer(-7), s("t"), d = Var::dbl(0.5);
  rtlPrintVar(ctx, empty.p(), SEMI);
  rtlPrintVar(ctx, null.p(), SEMI);
  rtlPrintVar(ctx, i.p(), SEMI);
  rtlPrintVar(ctx, s.p(), SEMI);
  zorVariant ref = {};
  // A reference to another Variant is followed to the value behind it, so this prints like the 0.5
  // itself.
  ref.vt = ZOR_VAR_VARIANT | ZOR_VAR_BYREF;
  ref.byref = d.p();
  rtlPrintVar(ctx, &ref, END);
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ("#NULL#-7 t .5 \r\n", contents());
}

TEST_F(RtlPrint, ScreenTextReachesTheUserIOCallbackWithoutItsLastLineEnd) {
  ASSERT_EQ(0, ZorSetUserIOCallBack(instance, catchUserIO));
  rtlScreenOutputInit(ctx);
  str("a", COMMA);
  str("b", NONE);
  // The "b" stands in column 15, so four blanks lead up to column 20, where the blank in front of
  // the 1 is printed.
  rtlTab(ctx, 20);
  rtlPrintInt(ctx, 1, END);
  rtlOutputTerm(ctx);
  // With this flag the host gets the final line end as well; without it the first text above
  // arrives with the line end removed.
  ZorSetInstanceFlags(instance, ZOR_IF_KEEP_CRLF);
  rtlScreenOutputInit(ctx);
  str("kept", END);
  rtlOutputTerm(ctx);
  ZorSetInstanceFlags(instance, 0);
  ASSERT_EQ(2u, delivered.size());
  EXPECT_EQ("a" + std::string(13, ' ') + "b" + std::string(4, ' ') + " 1 ", delivered[0]);
  EXPECT_EQ("kept\r\n", delivered[1]);
  // The mark that output is being delivered must be off again once the callback has returned.
  EXPECT_FALSE(zorThreadInIO(ctx));
}

TEST_F(RtlPrint, ScreenWithoutCallbackUsesTheOutputBox) {
  zorSetScreenDialogs(catchBox, nullptr);
  // Two statements give two calls of the box: the text is handed over when each statement ends,
  // not collected.
  for (const char *t : {"one", "two"}) {
    rtlScreenOutputInit(ctx);
    str(t, END);
    rtlOutputTerm(ctx);
  }
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), delivered);
}

TEST_F(RtlPrint, EmitChannelPassesTheStatementFlags) {
  // Channel -1 can be used only after an emit callback has been set; until then it fails like a
  // file that is not open.
  rtlOutputInit(ctx, -1);
  EXPECT_EQ(52, takeError());
  ASSERT_EQ(0, ZorSetEmitCallBack(instance, catchEmit));
  rtlOutputInit(ctx, -1);
  str("code", END);
  rtlOutputTermFlags(ctx, 5);
  rtlOutputInit(ctx, -1);
  // A statement without items still reaches the host, as an empty text, and the plain end call
  // passes 0 as flags.
  rtlOutputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ((std::vector<std::string>{"code", ""}), delivered);
  EXPECT_EQ((std::vector<uint16_t>{5, 0}), emitFlags);
}

TEST_F(RtlPrint, ASuspendingHostGetsTheTextAgainOnResume) {
  ASSERT_EQ(0, ZorSetUserIOCallBack(instance, catchUserIO));
  // With this answer the end call requests a suspension and keeps the statement instead of
  // finishing it.
  userIOAnswer = -1083;
  rtlScreenOutputInit(ctx);
  str("again", END);
  rtlOutputTerm(ctx);
  EXPECT_TRUE(thread->suspendState & ZOR_SUSPEND_REQUESTED);
  // The record has to outlive the call, since the resumed end call takes its text from there and
  // no items are printed again.
  EXPECT_NE(nullptr, *zorOutputRecordSlot(thread));  // kept
  // The resumed call delivers the same text once more and ends the statement.
  thread->suspendState = ZOR_SUSPEND_RESUMING;
  userIOAnswer = 0;
  rtlOutputTerm(ctx);
  EXPECT_EQ(nullptr, *zorOutputRecordSlot(thread));
  thread->suspendState = 0;
  EXPECT_EQ((std::vector<std::string>{"again", "again"}), delivered);
}

TEST_F(RtlPrint, AnAbandonedStatementIsDroppedQuietly) {
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  str("lost", END);
  // Ends the statement without delivering it and empties the thread's slot, so neither the "lost"
  // text nor its line end gets to the file.
  flushOutputStatement(ctx, static_cast<zorPrintBuffer *>(*zorOutputRecordSlot(thread)));
  EXPECT_EQ(nullptr, *zorOutputRecordSlot(thread));
  rtlOutputTerm(ctx);  // nothing pending: nothing happens
  EXPECT_EQ(0, takeError());
  EXPECT_EQ("", contents());
}

TEST_F(RtlPrint, AnUnfinishedDeliveryDropsScreenTextButNotFileText) {
  ASSERT_EQ(0, ZorSetUserIOCallBack(instance, catchUserIO));
  open(OUTPUT);
  rtlOutputInit(ctx, 1);
  str("file", END);
  // Only screen output depends on this mark: the end call that follows still writes "file" to #1.
  zorSetThreadInIO(ctx, true);  // as a delivery that never came back leaves it
  rtlOutputTerm(ctx);
  rtlScreenOutputInit(ctx);  // clears the mark
  str("shown", END);
  // Set again after the start call, because that call cleared it. This time the text is meant for
  // the screen, and the end call drops it without calling the host.
  zorSetThreadInIO(ctx, true);
  rtlOutputTerm(ctx);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ("file\r\n", contents());
}

}  // namespace
