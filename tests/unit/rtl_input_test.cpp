// INPUT #, LINE INPUT #, INPUT$ and INPUT from the user, called as the
// compiled code calls them, over files written by the test and answers given
// by a user-I/O callback.
#include <windows.h>
#include <string>
#include <vector>
#include "filetable.h"
#include "input.h"
#include "print.h"
#include "rtl_testing.h"
#include "zor_callback.h"
#include "zor_input.h"
#include "process.h"
#include "thread.h"

namespace {

constexpr int16_t INPUT = 1, OUTPUT = 2 | 0x20;

// answerUser hands out a pointer into this string, so it must not change while a statement may
// still be reading the answer.
std::string answerText;
std::vector<std::string> prompts;

// A nonzero value makes answerUser return at once, before it records the prompt or fills in the
// answer.
int16_t userAnswerStatus = 0;
int16_t ZORCALLBACK answerUser(zorStringDescr *text, zorStringDescr *answer) {
  if (userAnswerStatus) return userAnswerStatus;
  prompts.push_back(text && text->data ? std::string(text->data, text->length) : std::string());
  // The descriptor borrows the bytes of answerText instead of copying them, and is marked foreign
  // for that reason. An empty answer is passed as a null pointer with length 0.
  if (answer) *answer = zorStringDescr{ZOR_DESCR_FOREIGN, (uint16_t)answerText.size(),
                                       answerText.empty() ? nullptr : const_cast<char *>(answerText.data())};
  return 0;
}

struct DialogCall {
  std::string prompt, title, def;
  int16_t x, y, flags;
  // True only when the dialog was called with both a context and a current thread in place.
  bool sawContext;
};
std::vector<DialogCall> dialogCalls;

// Stands in for the input dialog: it records its arguments and answers "typed". The prompt comes
// with a length, title and default as zero-terminated strings; a null pointer is recorded as an
// empty string.
int16_t fakeDialog(zorContext *ctx, const char *prompt, uint16_t length, const char *title,
                   const char *def, int16_t x, int16_t y, int16_t flags, zorStringDescr *answer) {
  dialogCalls.push_back({prompt ? std::string(prompt, length) : "", title ? title : "", def ? def : "",
                         x, y, flags, ctx != nullptr && zorCurrentThread != nullptr});
  *answer = ZorCreateStringDescr(ctx, "typed", 5);
  return 0;
}

class RtlInput : public RtlTest {
protected:
  void SetUp() override {
    RtlTest::SetUp();
    // The recorded prompts are global and would otherwise carry over from the test before.
    prompts.clear();
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps test programs that run at the same time from sharing one file.
    path = std::string(tmp) + "zorinput" + std::to_string(GetCurrentProcessId()) + ".txt";
  }
  void TearDown() override {
    zorSetScreenDialogs(nullptr, nullptr);
    dialogCalls.clear();
    // Runs before the delete because many tests end with #1 still open, and before the base
    // TearDown because it needs ctx.
    zorBuiltinReset(ctx);
    DeleteFileA(path.c_str());
    RtlTest::TearDown();
  }
  // Writes the bytes and opens the file as #1 for Input.
  void file(const std::string &bytes, int16_t mode = INPUT) {
    // The bytes go out unchanged, so each test decides exactly where line ends, a Ctrl-Z or a
    // missing final line end stand. An existing file is cut to zero first.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
    CloseHandle(h);
    zorBuiltinOpen(ctx, descr(path), mode, 1, 0);
    // A failed ASSERT leaves only this helper; the test that called it carries on.
    ASSERT_EQ(0, takeError());
  }
  std::string line() {
    zorStringDescr d = {};
    // Starts from an empty descriptor, so when the read fails the caller gets an empty string and
    // has to look at takeError to tell it from an empty line.
    rtlLineInput(ctx, &d);
    return take(d);
  }
  std::string str() {
    zorStringDescr d = {};
    rtlInputStr(ctx, &d);
    return take(d);
  }

  std::string path;
};

TEST_F(RtlInput, FieldsOfMixedTypes) {
  // The comma inside the quotes belongs to the text, and the blanks around the quoted field are
  // dropped.
  file("12, \"a,b\" ,x");
  rtlFileInputInit(ctx, 1);
  int16_t i = 0;
  rtlInputInt(ctx, &i);
  // The two declarators are evaluated in order, so a gets the second field and b the third.
  std::string a = str(), b = str();
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(12, i);
  EXPECT_EQ("a,b", a);
  EXPECT_EQ("x", b);
}

TEST_F(RtlInput, NumberFieldsTruncateAndCheckTheirRange) {
  // "32767.5" would truncate to a valid 32767 but gives 6, so the range is checked on the value
  // before its fraction is cut. Text that is no number reads as 0 without an error.
  struct { const char *text; int16_t value; int16_t err; } cases[] = {
      {"12.7", 12, 0}, {"-12.7", -12, 0}, {"32767.5", 0, 6}, {"-32768", -32768, 0}, {"abc", 0, 0},
  };
  for (auto &c : cases) {
    file(c.text);
    rtlFileInputInit(ctx, 1);
    // Starts at 99 so that the 0 expected for "abc" must have been stored by the call.
    int16_t v = 99;
    rtlInputInt(ctx, &v);
    rtlInputTerm(ctx);
    EXPECT_EQ(c.err, takeError()) << c.text;
    if (!c.err) {
      EXPECT_EQ(c.value, v) << c.text;
    }
    // Number 1 has to be free again before the next round opens it.
    zorBuiltinClose(ctx, 1);
  }
  // Blank, tab and comma each end a number field here, so four values are read from one line.
  file("3000000000 1.5E3\t2.5,12.345\r\n");
  rtlFileInputInit(ctx, 1);
  double d = 0;
  int32_t l = 0;
  float f = 0;
  int64_t cy = 0;
  rtlInputDouble(ctx, &d);
  rtlInputLong(ctx, &l);
  rtlInputFloat(ctx, &f);
  rtlInputCurrency(ctx, &cy);
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(3e9, d);
  EXPECT_EQ(1500, l);
  EXPECT_EQ(2.5f, f);
  // Currency counts ten-thousandths: 12.345 is stored as 123450.
  EXPECT_EQ(123450, cy);
}

TEST_F(RtlInput, VariantFieldsAreTypedByTheirText) {
  // Seven fields, one for each Variant below. The sixth is the nothing between two commas and
  // comes out Empty, while "#abc" lacks its closing mark and stays a string.
  file("#NULL#,#1/2/1999#,#abc,42,\"q\",,x y\r\n");
  rtlFileInputInit(ctx, 1);
  Var v[7];
  for (auto &x : v) rtlInputVar(ctx, x.p());
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(ZOR_VAR_NULL, v[0].v.vt);
  EXPECT_EQ(ZOR_VAR_DATE, v[1].v.vt);
  EXPECT_EQ(36162.0, v[1].v.date);  // 1999-01-02
  EXPECT_EQ(ZOR_VAR_STRING, v[2].v.vt);
  EXPECT_EQ("#abc", text(v[2].v));
  EXPECT_EQ(ZOR_VAR_INTEGER, v[3].v.vt);
  EXPECT_EQ(42, v[3].v.iVal);
  EXPECT_EQ("q", text(v[4].v));
  EXPECT_EQ(ZOR_VAR_EMPTY, v[5].v.vt);
  EXPECT_EQ("x y", text(v[6].v));
}

TEST_F(RtlInput, LineInputAndTheEndOfTheData) {
  // The second line is empty and the last one has no line end; both still count as lines. Only the
  // fourth read finds nothing left and gives 62.
  file("one\r\n\r\nlast");
  std::vector<std::string> got;
  for (int k = 0; k < 3; ++k) {
    // Each statement starts where the one before it stopped, so text read ahead but not used must
    // not be lost between them.
    rtlFileInputInit(ctx, 1);
    got.push_back(line());
    rtlInputTerm(ctx);
  }
  EXPECT_EQ(0, takeError());
  EXPECT_EQ((std::vector<std::string>{"one", "", "last"}), got);
  rtlFileInputInit(ctx, 1);
  line();
  EXPECT_EQ(62, takeError());
  rtlInputTerm(ctx);
}

TEST_F(RtlInput, ACtrlZEndsTheData) {
  // The literal is split after \x1A because c and d are hex digits too and would be taken into the
  // escape.
  file(std::string("ab\x1A" "cd\r\n"));
  rtlFileInputInit(ctx, 1);
  EXPECT_EQ("ab", line());
  // The "cd" after the Ctrl-Z is still in the file but cannot be reached: the next line reports
  // the end of the data.
  line();
  EXPECT_EQ(62, takeError());
}

TEST_F(RtlInput, LongLinesAreReadInBlocksAndNeverPast64K) {
  std::string longLine(1000, 'q');
  file(longLine + "\r\nnext\r\n");
  rtlFileInputInit(ctx, 1);
  EXPECT_EQ(longLine, line());
  EXPECT_EQ("next", line());
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  zorBuiltinClose(ctx, 1);

  // A descriptor holds its length in 16 bits, so 70000 characters cannot be returned as one
  // string; the call reports 901, and ending the statement adds no second error.
  file(std::string(70000, 'z'));
  rtlFileInputInit(ctx, 1);
  line();
  EXPECT_EQ(901, takeError());
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
}

TEST_F(RtlInput, InputCharsReadsCountBytes) {
  // Asking for three bytes when two are left is an error, not a short result.
  file("ab");
  rtlInputChars(ctx, 3, 1);
  EXPECT_EQ(62, takeError());
  zorBuiltinClose(ctx, 1);
  std::string big(300, 'x');
  file("abcdef" + big);
  EXPECT_EQ("abc", take(rtlInputChars(ctx, 3, 1)));
  Var v;
  rtlInputCharsVar(v.p(), ctx, 3, 1);
  EXPECT_EQ("def", text(v.v));
  // Six bytes are already used, so this takes precisely the 300 x characters that follow.
  EXPECT_EQ(big, take(rtlInputChars(ctx, 300, 1)));  // past the first block
  EXPECT_EQ(0, takeError());
  // A negative count is refused with 5, but a count of 0 is valid and gives an empty string.
  rtlInputChars(ctx, -1, 1);
  EXPECT_EQ(5, takeError());
  EXPECT_EQ("", take(rtlInputChars(ctx, 0, 1)));
  EXPECT_EQ(0, takeError());
}

TEST_F(RtlInput, TheFileIsLeftJustPastTheFieldsUsed) {
  std::string data = "123,";
  // Makes the file 504 bytes long, so there is plenty to read ahead beyond the one field the
  // statement uses.
  for (int k = 0; k < 100; ++k) data += "4567,";
  file(data);
  rtlFileInputInit(ctx, 1);
  int16_t v;
  rtlInputInt(ctx, &v);
  rtlInputTerm(ctx);
  EXPECT_EQ(123, v);
  // Positions count from 1: "123," fills bytes 1 to 4, so the next one is 5. Reading "4567," moves
  // it on by five to 10.
  EXPECT_EQ(5, zorBuiltinSeekFn(ctx, 1));
  rtlFileInputInit(ctx, 1);
  rtlInputInt(ctx, &v);
  rtlInputTerm(ctx);
  EXPECT_EQ(4567, v);
  EXPECT_EQ(10, zorBuiltinSeekFn(ctx, 1));
  EXPECT_EQ(0, takeError());
}

TEST_F(RtlInput, StartErrors) {
  file("x", OUTPUT);
  rtlFileInputInit(ctx, 1);
  EXPECT_EQ(62, takeError());
  // 0 and 256 are not usable as file numbers, and 2 is not open; the three cases share error 52.
  for (int16_t n : {0, 2, 256}) {
    rtlFileInputInit(ctx, n);
    EXPECT_EQ(52, takeError()) << n;
  }
  rtlInputChars(ctx, 1, 1);
  EXPECT_EQ(62, takeError());
  // Items without a started statement do nothing.
  int16_t v = 7;
  // The failed starts above left no running statement, so the item must neither write to v nor
  // raise an error.
  rtlInputInt(ctx, &v);
  EXPECT_EQ(7, v);
  EXPECT_EQ(0, takeError());
}

TEST_F(RtlInput, AStatementInsideAnItemLeavesTheOuterOneIntact) {
  file("1,2,3\r\n");
  std::string inner = path + ".in";
  HANDLE h = CreateFileA(inner.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put;
  WriteFile(h, "40,50", 5, &put, nullptr);
  CloseHandle(h);
  zorBuiltinOpen(ctx, descr(inner), INPUT, 2, 0);
  ASSERT_EQ(0, takeError());
  rtlFileInputInit(ctx, 1);
  int16_t a = 0, b = 0, c = 0, x = 0;
  rtlInputInt(ctx, &a);
  // An item calls a function (one call deeper) that reads #2 on its own.
  thread->callDepth++;
  // The running statement is kept per call depth. This one starts one level deeper, so it does not
  // replace the outer statement on #1.
  rtlFileInputInit(ctx, 2);
  rtlInputInt(ctx, &x);
  rtlInputTerm(ctx);
  thread->callDepth--;
  // INPUT$ in the same procedure, inside the running statement.
  EXPECT_EQ("50", take(rtlInputChars(ctx, 2, 2)));
  // The outer statement goes on with its second field although #2 was read in two ways since the
  // first.
  rtlInputInt(ctx, &b);
  rtlInputInt(ctx, &c);
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(40, x);
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  EXPECT_EQ(3, c);
  // A statement abandoned in a deeper call (an error unwound past its end)
  // does not capture the items of its caller.
  zorBuiltinSeekStmt(ctx, 1, 1);
  rtlFileInputInit(ctx, 1);
  rtlInputInt(ctx, &a);
  thread->callDepth++;
  zorBuiltinSeekStmt(ctx, 2, 1);
  // Started one level deeper and left without an end call, as after an error that skips it. Back
  // at the caller's depth, the next item must take 2 from #1, not 40 from #2.
  rtlFileInputInit(ctx, 2);
  thread->callDepth--;
  rtlInputInt(ctx, &b);
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  zorBuiltinClose(ctx, 2);
  DeleteFileA(inner.c_str());
}

TEST_F(RtlInput, AFailedReadIsRaisedNotTakenForTheEnd) {
  file("12,34\r\n");
  // Swap in a handle that cannot be read: every read of #1 now fails.
  std::string other = path + ".w";
  // Opened for writing only, so Windows refuses each read through it.
  HANDLE w = CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, w);
  zorOpenFile *f = nullptr;
  ASSERT_EQ(0, zorLockFileNumber(ctx, 1, &f));
  // The real handle is kept and put back before the close, so that closing #1 closes the file it
  // opened and the test closes w itself.
  HFILE kept = f->handle;
  f->handle = (HFILE)(intptr_t)w;
  zorUnlockFileNumber(ctx, 1);
  rtlFileInputInit(ctx, 1);
  int16_t v = 7;
  rtlInputInt(ctx, &v);
  rtlInputTerm(ctx);
  // The failure must come out as 71; taken for the end of the file it would have been 62. The
  // target variable keeps its 7.
  EXPECT_EQ(71, takeError());
  EXPECT_EQ(7, v);
  ASSERT_EQ(0, zorLockFileNumber(ctx, 1, &f));
  f->handle = kept;
  zorUnlockFileNumber(ctx, 1);
  CloseHandle(w);
  DeleteFileA(other.c_str());
  zorBuiltinClose(ctx, 1);
}

TEST_F(RtlInput, PastTheEndOfAFileGives62) {
  file("1");
  rtlFileInputInit(ctx, 1);
  int16_t a = 0, b = 0;
  rtlInputInt(ctx, &a);
  // The first item may end at the end of the file, but a second has no data at all. The 62 also
  // ends the statement, so the string item after it does nothing.
  rtlInputInt(ctx, &b);
  EXPECT_EQ(62, takeError());
  EXPECT_EQ(1, a);
  zorStringDescr s = {};
  rtlInputStr(ctx, &s);  // the statement has ended
  EXPECT_EQ(0, takeError());
}

TEST_F(RtlInput, UserInputReadsTheHostsAnswer) {
  ASSERT_EQ(0, ZorSetUserIOCallBack(instance, answerUser));
  // Blanks before a field are dropped but those after an unquoted text are kept, hence the
  // expected "hello " with its blank.
  answerText = "7, hello ,#NULL#";
  rtlUserInputInit(ctx, descr("? "));
  int16_t i = 0;
  rtlInputInt(ctx, &i);
  std::string s = str();
  Var v, missing;
  rtlInputVar(ctx, v.p());
  // The answer has ended: numbers 0, texts empty, variants Empty.
  int16_t none = 5;
  // Unlike a file, an answer with too few fields raises no 62; the 5 is overwritten with 0.
  rtlInputInt(ctx, &none);
  std::string noText = str();
  rtlInputVar(ctx, missing.p());
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  // The host is asked once for the whole statement, not once per item.
  EXPECT_EQ((std::vector<std::string>{"? "}), prompts);
  EXPECT_EQ(7, i);
  EXPECT_EQ("hello ", s);
  EXPECT_EQ(ZOR_VAR_NULL, v.v.vt);
  EXPECT_EQ(0, none);
  EXPECT_EQ("", noText);
  EXPECT_EQ(ZOR_VAR_EMPTY, missing.v.vt);

  answerText = "a whole, line";
  rtlUserInputInit(ctx, descr(""));
  EXPECT_EQ("a whole, line", line());
  // Whole lines differ from fields: a second line of a one-line answer does give 62.
  line();
  EXPECT_EQ(62, takeError());
  rtlInputTerm(ctx);

  // An empty answer is an empty line.
  answerText = "";
  rtlUserInputInit(ctx, descr(""));
  EXPECT_EQ("", line());
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
}

TEST_F(RtlInput, UserInputWithoutCallbackOrDialogFailsVisibly) {
  // With neither a callback nor a dialog installed there is no one to ask, so the start reports 5
  // instead of acting on an empty answer.
  rtlUserInputInit(ctx, descr("? "));
  EXPECT_EQ(5, takeError());
}

TEST_F(RtlInput, UserInputWithoutCallbackUsesTheInputDialog) {
  zorSetScreenDialogs(nullptr, fakeDialog);
  rtlUserInputInit(ctx, descr("Name? "));
  EXPECT_EQ("typed", line());
  rtlInputTerm(ctx);
  EXPECT_EQ(0, takeError());
  ASSERT_EQ(1u, dialogCalls.size());
  EXPECT_EQ("Name? ", dialogCalls[0].prompt);
  // The cast matters: x is a signed 16-bit value, so it holds -32768 and would not equal a plain
  // 0x8000.
  EXPECT_EQ((int16_t)0x8000, dialogCalls[0].x);
}

TEST_F(RtlInput, InputBoxForHostsRunsOnATemporaryThread) {
  // Compared again after the calls: a thread set up for the dialog must not stay behind as the
  // current one.
  zorThread *before = zorCurrentThread;
  EXPECT_EQ("", take(ZorInputBox(instance, "p", "t", "d", 1, 2, 0)));
  EXPECT_TRUE(dialogCalls.empty());  // no dialog installed: empty text
  zorSetScreenDialogs(nullptr, fakeDialog);
  EXPECT_EQ("typed", take(ZorInputBox(instance, "p", "t", "d", 1, 2, 1)));
  ASSERT_EQ(1u, dialogCalls.size());
  EXPECT_EQ("p", dialogCalls[0].prompt);
  EXPECT_EQ("t", dialogCalls[0].title);
  EXPECT_EQ("d", dialogCalls[0].def);
  EXPECT_EQ(1, dialogCalls[0].x);
  EXPECT_EQ(2, dialogCalls[0].y);
  EXPECT_EQ(1, dialogCalls[0].flags);
  EXPECT_TRUE(dialogCalls[0].sawContext);
  EXPECT_EQ(before, zorCurrentThread);

  zorStringDescr d = ZorCreateStringDescr(ctx, "old", 3);
  // This form stores the answer in the caller's descriptor and returns its address. Without a
  // descriptor it returns null.
  EXPECT_EQ(&d, ZorInputBoxB(instance, &d, "p", nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ("typed", take(d));
  EXPECT_EQ(nullptr, ZorInputBoxB(instance, nullptr, "p", nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ("", take(ZorInputBox(nullptr, "p", nullptr, nullptr, 0, 0, 0)));
}

TEST_F(RtlInput, ASuspendingHostLeavesTheStatementToRunAgain) {
  ASSERT_EQ(0, ZorSetUserIOCallBack(instance, answerUser));
  // This status makes the start call request a suspension instead of raising an error. The
  // variable is reset right after the call because later tests share it.
  userAnswerStatus = -1083;
  rtlUserInputInit(ctx, descr("? "));
  userAnswerStatus = 0;
  EXPECT_EQ(0, takeError());
  EXPECT_TRUE(thread->suspendState & ZOR_SUSPEND_REQUESTED);
  int16_t v = 3;
  rtlInputInt(ctx, &v);  // not started: nothing read
  EXPECT_EQ(3, v);
  // Clears the request by hand, then the whole start call is made again; only this second one
  // delivers data to the item.
  thread->suspendState = 0;
  answerText = "9";
  rtlUserInputInit(ctx, descr("? "));
  rtlInputInt(ctx, &v);
  rtlInputTerm(ctx);
  EXPECT_EQ(9, v);
}

}  // namespace
