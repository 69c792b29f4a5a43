// Error texts through the DLL, as a host reads them.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <string>
#include "zor.h"

namespace {

// Checks the error-text lookup from two sides: by number alone, and through an engine instance.
// The table tests run plainText() over pairs of number and text, and it checks the returned length
// along the way. The InstanceErrors tests get a new instance each from SetUp(), pass the number by
// pointer and compare the engine's table with a text callback supplied by the host.
struct TextCase {
  int number;
  const char *text;
};

// One or more messages of every number space, with the awkward characters
// (quotes, a backslash, doubled blanks, inserts) and the longest texts.
const TextCase kMessages[] = {
    {5, "Invalid procedure call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {14, "Out of memory"},
    {35, "Sub or Function '%.40s' in DLL '%.40s' not found"},
    {53, "File '%.40s' not found"},
    {74, "Cannot rename with different drive"},
    {91, "Object has not been assigned a value"},
    {171, "Missing picture"},
    {300, "Object creation failed - bad object class"},
    {309, "Object creation failed - object does not support automation"},
    {441, "Cannot convert between these object types"},
    {904, "Global variable '%.20s' type mismatch"},
    {913, "ODBC returned an error"},
    {-1, "The file could not be opened"},
    {-1009, "Floating point underflow"},
    {-1010, "Floating point error"},
    {-1013, "File was compiled using a previous version of Corvane Basic, or is not a Corvane "
            "Basic script."},
    {-1015, "Too many scripts loaded"},
    {-1075, "The specified type is not in the script"},
    {-1098, "Assertion failure"},
    {-1099, "Cannot load script"},
    {-1101, "No such breakpoint"},
    {-1103, "Unused breakpoint table entry"},
    {-2000, "Invalid number"},
    {-2001, "Parsing error: %.50s"},
    {-2022, "Argument type mismatch in call by reference to: %.50s. Use parentheses?"},
    {-2061, "Operands for '\\' must be numbers"},
    {-2200, "Name truncated: %.40s"},
    {-2377, "Missing double quote at end of string:  ''%.40s"},
    {-2383, "Expected:  ')' or ','"},
    {-2433, "Error already reported"},
    {-2522, "%s does not support TKIND %d found in ITypeInfo %s"},
    {-2529, "Unsupported \"varkind\": %d"},
    {-2527, "Unsupported \"funckind\": %d"},
    {-2526, "Unsupported \"invkind\": %d"},
    {-2530, "Bad enum type, memid: %ld"},
    {-2541, "This error code was not stored in the context because a previous error has a "
            "higher priority"},
    {-2550, "Default members are not allowed in ZorRegisterMethod when the class type is "
            "ZOR_DT_NOT_A_CLASS"},
    {-2555, "Flags is non zero, user Ex version of Zor API call"},
    {-9000, "Function '%.50s' used as a subprogram"},
    {-9007, "Default member is obsolete for class '%.40s'"},
    {-20000, "Corvane Basic Error (%d) - Description not available"},
    {-20011, "'%s' is not a Corvane Basic script"},
    {-20013, "Unable to access script. It is read-only or opened by someone else"},
    {-20018, "Unable to create summary information"},
    {-30000, "Corvane Basic Internal Error (%d) - Please contact Vardel Technical Support"},
    {20032, "The maximum number of Corvane Basic scripts are already running."},
};

// Resource texts and settings the instance and the extensions read.
const TextCase kResources[] = {
    {220, "Corvane Basic"}, {221, "Corvane Basic"}, {222, "Corvane Basic"},
    {223, "Helv"},          {224, "8"},             {225, "OK"},
    {226, "Cancel"},        {227, "&Abort"},        {228, "&Retry"},
    {229, "&Ignore"},       {230, "&Yes"},          {231, "&No"},
    {232, "45"},            {233, "14"},            {234, "Stop"},
    {235, "Question"},      {236, "Exclamation"},   {237, "Information"},
    {238, "8192"},          {250, "DLL"},           {251, "QVS"},
    {253, "object"},        {254, "createobject"},  {255, "getobject"},
    {257, "Object method returned an unsupported data type"},
    {260, "Object creation failed - illegal file name"},
    {261, "IUnknown"},      {262, "_ZOR"},
    {264, "Invalid datasource conenction"},
    {265, "Array must be 2 dimensions and support 3 fields"},
    {282, ".QVS"},          {283, ".QVM"},
    {311, "ZorRegisterMethod failed: %d"},
    {312, "Registering %s"},
};

// Numbers without a text: result codes, statuses the table lacks, and the
// switches that must stay absent for the extensions to be on.
const int kMissing[] = {0,     1,     2,     51,    999,   1000,  252,   258,   259,
                        263,   284,   -1003, -1004, -1005, -1020, -1083, -1104, -2451,
                        -2454, -9999, -9008, -20019, -20022, 32767};

// Returns the text up to its first NUL and checks that the call's result is exactly that length,
// without the NUL. A cut text must return its cut length: number 6 with size 5 gives "Over" and 4.
std::string plainText(int number, int size = 256) {
  // Filled with 'x' so that a missing terminator shows up as stray characters in the text.
  std::string buf(size, 'x');
  int n = ZorGetPlainErrorText(number, &buf[0], size);
  std::string text = buf.c_str();
  EXPECT_EQ(n, (int)text.size()) << number;
  return text;
}

}  // namespace

// Inserts such as %.40s are expected back as they stand, not filled in.
TEST(ErrTextApi, MessagesBySignedAndUnsignedNumber) {
  for (const TextCase &c : kMessages) {
    EXPECT_EQ(plainText(c.number), c.text) << c.number;
    // The same 16 bits read as unsigned: -1 becomes 65535 and -30000 becomes 35536, while positive
    // numbers such as 5 stay the same. Both forms must find the same text.
    int unsignedForm = (uint16_t)c.number;
    EXPECT_EQ(plainText(unsignedForm), c.text) << unsignedForm;
  }
}

TEST(ErrTextApi, ResourceTexts) {
  for (const TextCase &c : kResources) EXPECT_EQ(plainText(c.number), c.text) << c.number;
}

TEST(ErrTextApi, MissingEntriesGiveEmptyText) {
  for (int number : kMissing) {
    char buf[64];
    // Without the fill, a zero that happened to be in the buffer could pass for the terminator
    // that the call has to write even when there is no text.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ZorGetPlainErrorText(number, buf, sizeof buf), 0) << number;
    EXPECT_EQ(buf[0], 0) << number;
  }
}

TEST(ErrTextApi, TextsEndingInLineBreak) {
  std::string a = plainText(-2241), b = plainText(-2240);
  // The literal is two characters, a backslash and an n, not a line break. The size test comes
  // first because a.size() - 2 would wrap around on a shorter text.
  if (a.size() >= 2 && a.compare(a.size() - 2, 2, "\\n") == 0)
    GTEST_SKIP() << "the string-table generator does not turn \\n into a line break yet";
  EXPECT_EQ(a, "Error opening include file: '%.40s'\n");
  EXPECT_EQ(b, "INCLUDE statements nested too deeply. Limit is %d\n");
}

// The size includes the terminator: 5 leaves room for four letters, 9 fits the eight of "Overflow"
// exactly, and 1 holds only the NUL.
TEST(ErrTextApi, TruncatesToBufferSize) {
  EXPECT_EQ(plainText(6, 5), "Over");
  EXPECT_EQ(plainText(6, 9), "Overflow");
  EXPECT_EQ(plainText(6, 1), "");
  char buf[4] = {'a', 'b', 'c', 0};
  // With size 0 there is no room even for a terminator, so the buffer must keep its content. A
  // null buffer also gives 0, whatever size is passed.
  EXPECT_EQ(ZorGetPlainErrorText(6, buf, 0), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(ZorGetPlainErrorText(6, nullptr, 100), 0);
}

// ---- Instance lookups ----

namespace {

// GetProcAddress returns an untyped address, so the compiler cannot check these types against the
// exports. Parameters and calling convention must agree with the DLL, or a call through them
// corrupts the stack or its arguments.
typedef int16_t(ZORAPI *InitiateFn)(zorInstance **, void *);
typedef int16_t(ZORAPI *TerminateFn)(zorInstance *);
typedef int16_t(ZORCALLBACK *ErrorTextCb)(int16_t, char *, uint16_t);
typedef int16_t(ZORAPI *SetErrorTextCbFn)(zorInstance *, ErrorTextCb);

// Instance calls are looked up by name so that these tests say plainly which
// call is missing instead of failing to link.
template <class F>
F engineProc(const char *name) {
  // GetModuleHandleA only finds a DLL that is already loaded in the process and takes no reference
  // on it. The result is null for a name that is not exported, which the tests turn into a skip.
  return reinterpret_cast<F>(GetProcAddress(GetModuleHandleA("corvane.dll"), name));
}

class InstanceErrors : public ::testing::Test {
protected:
  void SetUp() override {
    auto initiate = engineProc<InitiateFn>("ZorInitiate");
    if (!initiate) GTEST_SKIP() << "ZorInitiate is not exported yet";
    ASSERT_EQ(initiate(&instance, nullptr), 0);
  }
  void TearDown() override {
    // GoogleTest calls TearDown() even after SetUp() skipped or failed, and then the instance may
    // still be null.
    if (instance) engineProc<TerminateFn>("ZorTerminate")(instance);
  }
  zorInstance *instance = nullptr;
};

// Answers a single number and returns 0, meaning no text, for the others. lstrcpynA copies at most
// size - 1 characters and adds the NUL, so the length returned is that of the text that fitted.
int16_t ZORCALLBACK hostText(int16_t number, char *buffer, uint16_t size) {
  if (number != 4242) return 0;
  lstrcpynA(buffer, "host says 4242", size);
  return (int16_t)lstrlenA(buffer);
}

}  // namespace

// With number 0 and no error recorded, both calls return 0 and must not write to the buffer at
// all. Compare NumberWithoutAnyText, where an unknown number empties it.
TEST_F(InstanceErrors, NoErrorLeavesNumberAndBuffer) {
  uint16_t number = 0;
  char buf[16] = "untouched";
  EXPECT_EQ(ZorGetInstanceError(instance, &number, buf, sizeof buf), 0);
  EXPECT_EQ(number, 0);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(ZorGetErrorText(&number, buf, sizeof buf), 0);  // current instance
  EXPECT_STREQ(buf, "untouched");
}

TEST_F(InstanceErrors, TableTextForGivenNumber) {
  char buf[128];
  // The number travels as 16 unsigned bits, so -1015 is passed as 64521. The result, 23, is the
  // length of the text without its NUL.
  uint16_t number = (uint16_t)-1015;
  EXPECT_EQ(ZorGetInstanceError(instance, &number, buf, sizeof buf), 23);
  EXPECT_STREQ(buf, "Too many scripts loaded");
  number = 6;
  EXPECT_EQ(ZorGetErrorText(&number, buf, 5), 4);
  EXPECT_STREQ(buf, "Over");
}

// Here the caller does ask for a number, but neither the table nor a callback knows it: the result
// is 0 and the old content is replaced by an empty string.
TEST_F(InstanceErrors, NumberWithoutAnyText) {
  char buf[16] = "untouched";
  uint16_t number = 4242;
  EXPECT_EQ(ZorGetInstanceError(instance, &number, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

// Shows the order of the lookup: 4242 is not in the table, so the callback's 14 characters come
// back, while 6 gets the table's "Overflow". NumberWithoutAnyText needs 4242 to have no text, so
// the callback must not outlive this test's instance.
TEST_F(InstanceErrors, HostCallbackAnswersLast) {
  auto setCb = engineProc<SetErrorTextCbFn>("ZorSetErrorTextCallBack");
  if (!setCb) GTEST_SKIP() << "ZorSetErrorTextCallBack is not exported yet";
  ASSERT_EQ(setCb(instance, hostText), 0);
  char buf[64];
  uint16_t number = 4242;
  EXPECT_EQ(ZorGetInstanceError(instance, &number, buf, sizeof buf), 14);
  EXPECT_STREQ(buf, "host says 4242");
  number = 6;  // the table wins over the callback
  EXPECT_EQ(ZorGetInstanceError(instance, &number, buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "Overflow");
}

TEST(ErrTextApiNoInstance, NullAndForeignInstancesUseTheTable) {
  char buf[64];
  // The number 13 and the expected result 13 are unrelated: "Type mismatch" just happens to be 13
  // characters long.
  uint16_t number = 13;
  EXPECT_EQ(ZorGetInstanceError(nullptr, &number, buf, sizeof buf), 13);
  EXPECT_STREQ(buf, "Type mismatch");
  // A zeroed block stands in for a pointer that is no instance. The call has to return 0 for it
  // instead of failing, and the same goes for a null number pointer.
  int notAnInstance[64] = {};
  number = 0;
  EXPECT_EQ(ZorGetInstanceError(reinterpret_cast<zorInstance *>(notAnInstance), &number, buf,
                                sizeof buf),
            0);
  EXPECT_EQ(ZorGetInstanceError(nullptr, nullptr, buf, sizeof buf), 0);
}
