// Scripts calling DLL procedures they declare themselves: by name and by
// ordinal alias, stdcall entries of kernel32 and user32 and cdecl entries
// of msvcrt, with Integer, Long, Single, Double, String and by-reference
// arguments; and host procedures registered by address.
#include "script_testing.h"
#include <math.h>

namespace {

class DllCalls : public ScriptTest {
protected:
  // The export ordinal of a named entry of a loaded DLL, read from its
  // export directory (0 when not found).
  static unsigned ordinalOf(const char *dll, const char *entry) {
    auto *base = reinterpret_cast<const uint8_t *>(GetModuleHandleA(dll));
    if (!base) return 0;
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!dir.VirtualAddress) return 0;
    auto *exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    auto *names = reinterpret_cast<const uint32_t *>(base + exp->AddressOfNames);
    auto *ords = reinterpret_cast<const uint16_t *>(base + exp->AddressOfNameOrdinals);
    for (uint32_t i = 0; i < exp->NumberOfNames; ++i)
      if (strcmp(reinterpret_cast<const char *>(base + names[i]), entry) == 0)
        return exp->Base + ords[i];
    return 0;
  }
  void expectOutput(const std::string &source, const std::string &output) {
    auto r = run(source);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, output) << r.describe();
  }
};

TEST_F(DllCalls, StdcallEntriesByName) {
  expectOutput("Declare Function lstrlenA Lib \"kernel32\" (ByVal s As String) As Long\n"
               "Declare Function MulDiv Lib \"kernel32\" (ByVal a As Long, ByVal b As Long,"
               " ByVal c As Long) As Long\n"
               "Sub Main\n Print lstrlenA(\"hello\"); MulDiv(10, 6, 4); MulDiv(7, 1, 0)\nEnd Sub\n",
               " 5  15 -1 \n");
}

TEST_F(DllCalls, AliasByNameAndByOrdinal) {
  unsigned ordinal = ordinalOf("kernel32.dll", "lstrlenA");
  ASSERT_NE(ordinal, 0u);
  expectOutput("Declare Function TextLength Lib \"kernel32\" Alias \"lstrlenA\" (ByVal s As String) As Long\n"
               "Declare Function ByNumber Lib \"kernel32\" Alias " + std::to_string(ordinal) +
                   " (ByVal s As String) As Long\n"
                   "Sub Main\n Print TextLength(\"abc\"); ByNumber(\"abcdefg\")\nEnd Sub\n",
               " 3  7 \n");
}

// msvcrt's entries clean their own arguments off the stack the cdecl way;
// Integer and Double arguments and results.
TEST_F(DllCalls, CdeclEntries) {
  expectOutput("Declare Function IntAbs Lib \"msvcrt\" Alias \"abs\" (ByVal n As Integer) As Integer\n"
               "Declare Function labs Lib \"msvcrt\" (ByVal n As Long) As Long\n"
               "Declare Function sqrt Lib \"msvcrt\" (ByVal x As Double) As Double\n"
               "Declare Function floor Lib \"msvcrt\" (ByVal x As Double) As Double\n"
               "Sub Main\n Print IntAbs(-7); labs(-100000); sqrt(16#); floor(2.75)\nEnd Sub\n",
               " 7  100000  4  2 \n");
}

// A String's text is a buffer the callee fills; a Long by reference is
// written through its address.
TEST_F(DllCalls, BuffersAndByReference) {
  char expected[MAX_PATH];
  DWORD n = GetTempPathA(sizeof expected, expected);
  ASSERT_GT(n, 0u);
  expectOutput("Declare Function GetTempPathA Lib \"kernel32\" (ByVal n As Long, ByVal buf As String) As Long\n"
               "Declare Function SecondsNow Lib \"msvcrt\" Alias \"time\" (t As Long) As Long\n"
               "Sub Main\n Dim buf As String\n Dim n As Long\n Dim t As Long\n"
               " buf = Space$(260)\n n = GetTempPathA(260, buf)\n Print n; Left$(buf, n)\n"
               " Print SecondsNow(t) = t; t > 0\nEnd Sub\n",
               " " + std::to_string(n) + " " + std::string(expected, n) + "\n-1 -1 \n");
}

// A fixed-length String passed by value is read into a String temporary
// first, and by-value arguments are not copied back: the callee fills the
// temporary, and the variable keeps its text. (Pass a String variable, as
// above, for a buffer the callee fills.)
TEST_F(DllCalls, FixedStringByValueIsACopy) {
  char expected[MAX_PATH];
  DWORD n = GetTempPathA(sizeof expected, expected);
  ASSERT_GT(n, 0u);
  expectOutput("Declare Function GetTempPathA Lib \"kernel32\" (ByVal n As Long, ByVal buf As String) As Long\n"
               "Sub Main\n Dim buf As String * 260\n Dim n As Long\n buf = \"kept\"\n"
               " n = GetTempPathA(260, buf)\n Print n; \"[\" & RTrim$(buf) & \"]\"; Len(buf)\nEnd Sub\n",
               " " + std::to_string(n) + " [kept] 260 \n");
}

// A String passed by value hands over its text, which the callee may change
// in place.
TEST_F(DllCalls, StringTextChangedInPlace) {
  expectOutput("Declare Function CharUpperA Lib \"user32\" (ByVal s As String) As Long\n"
               "Sub Main\n Dim s As String\n s = \"mixed Case\"\n CharUpperA s\n Print s\nEnd Sub\n",
               "MIXED CASE\n");
}

// Host functions registered by address, with Single and by-reference
// arguments, and the stdcall and cdecl registrations.
float ZORCALLBACK halfOf(float x) { return x / 2; }
void ZORCALLBACK bump(int32_t *p) { *p += 1; }
int32_t __cdecl twice(int32_t x) { return 2 * x; }

TEST_F(DllCalls, HostProceduresByAddress) {
  zorDataType half[] = {0x82, 0x182};
  ASSERT_EQ(ZorRegisterDLLProcEx(inst, ZOR_PROC_HOST_ADDRESS, "HalfOf\nx", 1, half,
                                 reinterpret_cast<const char *>(halfOf), 0), 0);
  zorDataType bumpTypes[] = {5, 0x81};
  ASSERT_EQ(ZorRegisterDLLProcEx(inst, ZOR_PROC_HOST_ADDRESS, "Bump", 1, bumpTypes,
                                 reinterpret_cast<const char *>(bump), 0), 0);
  zorDataType twiceTypes[] = {0x81, 0x181};
  ASSERT_EQ(ZorRegisterDLLProcEx(inst, ZOR_PROC_HOST_ADDRESS | 1, "Twice", 1, twiceTypes,
                                 reinterpret_cast<const char *>(twice), 0), 0);
  expectOutput("Sub Main\n Dim n As Long\n n = 41\n Bump n\n"
               " Print HalfOf(5); n; Twice(21)\nEnd Sub\n",
               " 2.5  42  42 \n");
}

// Host registrations of DLL entries: by ordinal, by entry name (the alias),
// and cdecl (flag 1).
TEST_F(DllCalls, RegisteredDllEntries) {
  zorDataType lenTypes[] = {0x81, 0x104};
  unsigned ordinal = ordinalOf("kernel32.dll", "lstrlenA");
  ASSERT_NE(ordinal, 0u);
  ASSERT_EQ(ZorRegisterDLLProc(inst, "lstrlenA", 1, lenTypes, "kernel32", (uint16_t)ordinal), 0);
  ASSERT_EQ(ZorRegisterDLLProcEx2(inst, 0, "TextSize", 1, lenTypes, "kernel32", 0, "lstrlenA"), 0);
  zorDataType absTypes[] = {0x81, 0x181};
  ASSERT_EQ(ZorRegisterDLLProcEx2(inst, 1, "labs", 1, absTypes, "msvcrt", 0, "labs"), 0);
  expectOutput("Sub Main\n Print lstrlenA(\"four\"); TextSize(\"sixsix\"); labs(-3)\nEnd Sub\n",
               " 4  6  3 \n");
}

TEST_F(DllCalls, MissingEntryFailsTheLoad) {
  auto r = run("Declare Function NoSuchEntry Lib \"kernel32\" () As Long\n"
               "Sub Main\n Print NoSuchEntry()\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 35) << r.describe();
}

}  // namespace
