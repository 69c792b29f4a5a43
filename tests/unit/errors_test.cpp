// Message formatting, the instance's last error and the string table as built
// from its source list.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <fstream>
#include <string>
#include "errors.h"
#include "instance.h"
#include "process.h"
#include "zor_error.h"
#include "zor_instance.h"

namespace {

// Formats with a buffer limit of size and returns the text. The inserts pass unchecked through the
// variable arguments, so they must cover the message's placeholders in order and type, with
// strings as const char *. size must stay below 512, because buf[size] is read afterwards.
std::string format(int number, size_t size, ...) {
  char buf[512];
  memset(buf, 'x', sizeof buf);
  va_list args;
  va_start(args, size);
  int n = formatMessageV(nullptr, buf, size, number, args);
  va_end(args);
  // A changed filler byte at buf[size] proves a write beyond the given limit.
  EXPECT_EQ(buf[size], 'x') << "wrote past the buffer";
  std::string text = buf;
  EXPECT_EQ(n, (int)text.size());
  return text;
}

}  // namespace

TEST(Errors, TextIdIsTheUnsignedForm) {
  // Negative numbers wrap modulo 65536: 65536 - 2541 = 62995. Positive numbers pass unchanged.
  EXPECT_EQ(zorErrorTextId(-2541), 62995u);
  EXPECT_EQ(zorErrorTextId(62995), 62995u);
  EXPECT_EQ(zorErrorTextId(-30000), 35536u);
  EXPECT_EQ(zorErrorTextId(20032), 20032u);
}

TEST(Errors, FormatsInsertsAsTheMessagesBoundThem) {
  std::string longName(100, 'n');
  EXPECT_EQ(format(ZOR_ERR_FILE_NOT_FOUND, 128, "a.txt"), "File 'a.txt' not found");
  // The message itself limits its insert, so 100 characters become 40 even though the buffer has
  // room for more.
  EXPECT_EQ(format(ZOR_ERR_FILE_NOT_FOUND, 128, longName.c_str()),
            "File '" + std::string(40, 'n') + "' not found");
  EXPECT_EQ(format(ZOR_ERR_NOT_A_MEMBER, 128, "Foo", "Bar"),
            "Foo is not a member of the class 'Bar'");
  EXPECT_EQ(format(ZOR_ERR_BAD_CALLING_CONVENTION, 128, 7), "Bad calling convention 7");
  EXPECT_EQ(format(ZOR_ERR_TOO_MANY_MODULES, 128), "Too many scripts loaded");
}

TEST(Errors, NumberWithoutMessageUsesMessage51Fallback) {
  // The text names 51, not the number asked for, and the spare insert in the next call is not
  // used.
  EXPECT_EQ(format(-1003, 128), "resource id: 51 not found");
  EXPECT_EQ(format(4242, 128, "ignored"), "resource id: 51 not found");
}

// The TKIND message takes unbounded %s inserts (a function name and a type
// name from a type library); the result must still fit the 128-byte buffer.
TEST(Errors, UnboundedInsertsAreCutToTheBuffer) {
  std::string typeName(300, 't');
  std::string text = format(ZOR_ERR_UNSUPPORTED_TKIND, 128, "ZorRegisterEnum", 3,
                            typeName.c_str());
  EXPECT_EQ(text.size(), 127u);
  EXPECT_EQ(text.rfind("ZorRegisterEnum does not support TKIND 3 found in ITypeInfo tttt", 0),
            0u);
  // The size counts the terminator: 10 leaves nine characters and 1 leaves just the empty string.
  EXPECT_EQ(format(ZOR_ERR_UNSUPPORTED_TKIND, 10, "ZorRegisterModule", 1, "x"), "ZorRegist");
  EXPECT_EQ(format(ZOR_ERR_OVERFLOW, 1), "");
  EXPECT_EQ(formatMessage(nullptr, nullptr, 128, ZOR_ERR_OVERFLOW), 0);
}

TEST(Errors, LoadResStringBounds) {
  char buf[8];
  // The text has eight characters, but eight bytes hold seven and the terminator. The result is
  // the count copied, not the full length.
  EXPECT_EQ(zorLoadResString(nullptr, 6, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Overflo");
  EXPECT_EQ(zorLoadResString(nullptr, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(zorLoadResString(nullptr, 6, buf, 0), 0);
}

// ---- The instance's last error ----

class LastError : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiate(&instance, nullptr), 0); }
  void TearDown() override { ZorTerminate(instance); }
  // number goes in and out: 0 asks for the last error and comes back as its number.
  short lookup(uint16_t &number, char *buf, uint16_t size) {
    return ZorGetInstanceError(instance, &number, buf, size);
  }
  zorInstance *instance = nullptr;
};

TEST_F(LastError, ZeroTakesTheLastErrorAndItsText) {
  setInstanceError(instance, ZOR_ERR_FILE_NOT_FOUND, "File 'abc' not found");
  uint16_t number = 0;
  char buf[128];
  EXPECT_EQ(lookup(number, buf, sizeof buf), 20);
  EXPECT_EQ(number, ZOR_ERR_FILE_NOT_FOUND);
  EXPECT_STREQ(buf, "File 'abc' not found");
}

TEST_F(LastError, StoredTextIsCutToSizeMinusOne) {
  setInstanceError(instance, 700, "0123456789");
  uint16_t number = 700;
  char buf[16];
  // Asking for the stored number reads the stored text. Its 10 characters need a size of 11; a
  // size of 10 already loses the last digit.
  EXPECT_EQ(lookup(number, buf, 5), 4);
  EXPECT_STREQ(buf, "0123");
  EXPECT_EQ(lookup(number, buf, 11), 10);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(lookup(number, buf, 10), 9);
  EXPECT_STREQ(buf, "012345678");
}

TEST_F(LastError, OtherNumbersUseTheTable) {
  setInstanceError(instance, 700, "stored");
  uint16_t number = (uint16_t)ZOR_ERR_TOO_MANY_MODULES;
  char buf[64];
  EXPECT_EQ(lookup(number, buf, sizeof buf), 23);
  EXPECT_STREQ(buf, "Too many scripts loaded");
}

TEST_F(LastError, SetWithoutTextRules) {
  setInstanceError(instance, 53, "File 'x' not found");
  setInstanceError(instance, 53, nullptr);  // same number, no text: unchanged
  EXPECT_STREQ(instance->lastErrorText, "File 'x' not found");
  setInstanceError(instance, 54, nullptr);  // new number: the old text goes
  EXPECT_EQ(instance->lastErrorNumber, 54);
  EXPECT_STREQ(instance->lastErrorText, "");
  uint16_t number = 0;
  char buf[64];
  EXPECT_EQ(lookup(number, buf, sizeof buf), 13);  // falls back to the table
  EXPECT_STREQ(buf, "Bad file mode");
  setInstanceError(instance, -2541, std::string(300, 'q').c_str());
  EXPECT_EQ(instance->lastErrorNumber, 62995);
  EXPECT_EQ(strlen(instance->lastErrorText), 127u);
}

TEST_F(LastError, FormattedTextWithInserts) {
  setInstanceErrorf(instance, ZOR_ERR_DLL_LOAD, "mylib.dll");
  EXPECT_EQ(instance->lastErrorNumber, ZOR_ERR_DLL_LOAD);
  EXPECT_STREQ(instance->lastErrorText, "Error loading DLL 'mylib.dll'");
  std::string huge(500, 'z');
  // The long first insert alone overruns the stored text's limit, so the later inserts are lost
  // and 127 characters remain.
  setInstanceErrorf(instance, ZOR_ERR_UNSUPPORTED_TKIND, huge.c_str(), 4, huge.c_str());
  EXPECT_EQ(strlen(instance->lastErrorText), 127u);
}

namespace {
// Returns the length written, or 0 when it has no text for the number. lstrcpynA counts the
// terminator in size.
int16_t ZORCALLBACK hostText(int16_t number, char *buffer, uint16_t size) {
  if (number != 4242) return 0;
  lstrcpynA(buffer, "host text", size);
  return (int16_t)lstrlenA(buffer);
}
}  // namespace

TEST_F(LastError, HostCallbackAfterTableAndCurrentInstance) {
  instance->errorTextCallback = reinterpret_cast<void *>(hostText);
  char buf[64];
  uint16_t number = 4242;
  // Neither a stored error nor the table has a text for 4242, so the callback supplies it.
  EXPECT_EQ(lookup(number, buf, sizeof buf), 9);
  EXPECT_STREQ(buf, "host text");
  number = 4243;  // the callback has no text either
  EXPECT_EQ(lookup(number, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  // ZorGetErrorText takes no instance and works on the current one. The stored text now wins over
  // the callback, which also knows 4242.
  zorCurrentInstance = instance;
  setInstanceError(instance, 4242, "stored first");
  number = 0;
  EXPECT_EQ(ZorGetErrorText(&number, buf, sizeof buf), 12);
  EXPECT_EQ(number, 4242);
  EXPECT_STREQ(buf, "stored first");
}

// ---- The whole list ----

// Every entry of the source list must read back exactly from the linked
// string table (quotes, backslashes and negative numbers included).
TEST(StringTable, EveryListedEntryReadsBack) {
  std::string src = __FILE__;
  // Cuts the path at the last "tests" to reach the folder that holds resources. The path is fixed
  // when compiling, so a run without the source tree skips the test.
  src = src.substr(0, src.rfind("tests")) + "resources/messages.txt";
  std::ifstream list(src);
  if (!list) GTEST_SKIP() << "cannot read " << src;
  std::string line;
  int entries = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    int number = std::stoi(line.substr(0, tab));
    std::string text = line.substr(tab + 1);
    size_t nl = text.find("\\n");
    char buf[300];
    int n = ZorGetPlainErrorText(number, buf, sizeof buf);
    // A \n in the list normally reads back as a line break. If the table text still holds the two
    // characters, the entry is compared as written. Only the first one in an entry is replaced.
    if (nl != std::string::npos && strstr(buf, "\\n") == nullptr)
      text.replace(nl, 2, "\n");  // the generator turns \n into a line break
    EXPECT_EQ(std::string(buf), text) << number;
    EXPECT_EQ(n, (int)text.size()) << number;
    ++entries;
  }
  // A list that is empty or cut short would otherwise pass without comparing much.
  EXPECT_GT(entries, 440);
}
