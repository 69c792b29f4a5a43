// The builtin-function table as data. Each row: index, name, result type,
// signature (count, then codes; the context first for every entry except
// LBOUND and UBOUND), handler, native argument bytes, argument-type bytes,
// parameter names. The order is part of the compiled module format.
//
// Handlers are filled in as the run-time library's routines exist; an entry
// whose handler is still null is refused by zorBuiltinForCall.
#include "builtins_table.h"
#include "financial.h"
#include "numeric.h"
#include "strings.h"
#include "file_builtins.h"
#include "datetime.h"
#include "errfn.h"
#include "format.h"
#include "print.h"
#include "input.h"
#include "system.h"

namespace {

// Looks up built-in routines by number and describes how each is called. The constexpr helpers
// build signature codes at compile time, and the table rows point at the resulting shared constant
// blocks. Lookups by index go through zorBuiltinAt, which does the range check; zorBuiltinForCall
// adds a handler test for a caller about to make the call, and zorBuiltinName falls back to the
// terminator row. zorBuiltinArgCount walks a row's argument bytes with zorBuiltinArgSize to find
// how many native arguments the handler takes. Nothing here calls a handler or changes the table,
// so the lookups need no set-up and can run in any order.
constexpr uint32_t ANY = 0;  // element type of LBOUND/UBOUND's array: any
// VOID appears only in the result column, never inside a signature. STR, VAR, CTX and RAW
// arguments each take the native byte 0x04, one 4-byte slot, whatever they refer to. CTX counts as
// an argument in both the signature and the native bytes but has no entry among the parameter
// names: DATESERIAL has four argument bytes and only three names.
constexpr uint32_t STR = 4, VOID = 5, VAR = 7, CTX = 9, RAW = 13;
// These codes belong to the result and signature columns and must not be mixed up with the
// argument-type bytes, which use a different numbering. A by-value DBL is 0x83 here but 0x87 as an
// argument byte, SNG is 0x82 against 0x88, CUR is 0x84 against 0x89, and INT is 0x80 against 0x02.
// The top bit therefore means different things in the two lists: zorBuiltinArgSize tests it on
// argument bytes only, and passing it one of these codes would give a wrong size for INT or LNG.
constexpr uint32_t INT = 0x80, LNG = 0x81, SNG = 0x82, DBL = 0x83, CUR = 0x84;
// Used without val, so a DLG argument takes one 4-byte slot (0x04). It is the last argument in
// most rows that have it, but _END_DIALOG puts a STR after it, so its position cannot be assumed.
constexpr uint32_t DLG = 0x2201;

// Applied in the table to the numeric codes only; STR and VAR appear without it. The choice must
// agree with the argument byte in the same row: val(DBL) goes with 0x87 and takes 8 bytes, while
// the plain DBL of _INPUTDOUBLE goes with 0x04 and takes 4. Nothing checks this agreement at
// compile time. The helper has to be constexpr because its result is used as a template argument
// of sigOf.
constexpr uint32_t val(uint32_t t) { return t | ZOR_SIG_BYVAL; }
// Optional describes the source-level call, not the native one: the slot is still counted in the
// row's byte total. CURDIR has one optional STR and still lists 8 bytes, 4 for the context and 4
// for the drive. Optional arguments come after the required ones in each row. The flags are
// combined with OR, so opt(val(INT)) and val(opt(INT)) give the same code.
constexpr uint32_t opt(uint32_t t) { return t | ZOR_SIG_OPTIONAL; }
// Marks the argument as an array whose elements have the given type. The element type does not
// affect the native size: arr(DBL) in IRR goes with byte 0x04, a single 4-byte slot, whereas the
// by-value DBL after it takes 8. With ANY, which is zero, the code is just the array flag itself.
constexpr uint32_t arr(uint32_t t) { return t | ZOR_SIG_ARRAY; }

// One static block per distinct signature / argument-byte list.
template <uint32_t... T>
inline constexpr uint32_t sigOf[sizeof...(T) + 1] = {sizeof...(T), T...};
// Unlike sigOf, this block carries no leading count. sigOf<CTX, val(CUR)> holds three words, 2 and
// then the two codes, but argsOf<0x04, 0x89> holds just those two bytes, so a reader has to stop
// by adding up sizes until it reaches the row's native byte total. At least one byte is needed,
// since an empty list would declare a zero-length array; a row without arguments needs nullptr, as
// the terminator has. Rows that name the same bytes share one array, which lives as long as the
// program.
template <uint8_t... B>
inline constexpr uint8_t argsOf[sizeof...(B)] = {B...};

}  // namespace

// A row's position must equal its index field, because zorBuiltinAt subscripts directly and never
// reads that field. Rows run from 0 to 225, so the terminator lands at ZOR_BUILTIN_COUNT only if
// that constant is 226; change both together. Names repeat (rows 0 to 4 are all ABS), so a name
// does not identify a row. The casts hide each handler's real type: the compiler cannot check it
// against the row, and a caller must convert back to the true type before calling. Parameter names
// are packed end to end, and the literal's own final null adds an empty string that closes the
// list.
const zorBuiltin zorBuiltinTable[ZOR_BUILTIN_COUNT + 1] = {
    {0, "ABS", CUR, sigOf<CTX, val(CUR)>, reinterpret_cast<zorBuiltinProc>(rtlAbsCurrency), 12, argsOf<0x04, 0x89>, "number\0"},
    {1, "ABS", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlAbsDouble), 12, argsOf<0x04, 0x87>, "number\0"},
    {2, "ABS", SNG, sigOf<CTX, val(SNG)>, reinterpret_cast<zorBuiltinProc>(rtlAbsSingle), 8, argsOf<0x04, 0x88>, "number\0"},
    {3, "ABS", INT, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlAbsInteger), 8, argsOf<0x04, 0x02>, "number\0"},
    {4, "ABS", LNG, sigOf<CTX, val(LNG)>, reinterpret_cast<zorBuiltinProc>(rtlAbsLong), 8, argsOf<0x04, 0x04>, "number\0"},
    {5, "_ABSVAR", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlAbsVar), 8, argsOf<0x04, 0x04>, "number\0"},
    {6, "APPACTIVATE", VOID, sigOf<CTX, STR>, nullptr, 8, argsOf<0x04, 0x04>, "title\0"},
    {7, "ASC", INT, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlAsc), 8, argsOf<0x04, 0x04>, "string\0"},
    {8, "ATN", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlAtn), 12, argsOf<0x04, 0x87>, "number\0"},
    {9, "BEEP", VOID, sigOf<CTX>, nullptr, 4, argsOf<0x04>, nullptr},
    {10, "_BEGIN_DIALOG", VOID, sigOf<CTX, val(INT), val(INT), val(INT), val(INT), val(INT), DLG>, nullptr, 28, argsOf<0x04, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04>, nullptr},
    {11, "CHDIR", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinChDir), 8, argsOf<0x04, 0x04>, "path\0"},
    {12, "CHDRIVE", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinChDrive), 8, argsOf<0x04, 0x04>, "drive\0"},
    {13, "CHR", STR, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlChr), 8, argsOf<0x04, 0x02>, "charcode\0"},
    {14, "CHR", VAR, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlChrVar), 8, argsOf<0x04, 0x02>, "charcode\0"},
    {15, "_CLOSE", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinClose), 8, argsOf<0x04, 0x02>, nullptr},
    {16, "COMMAND", STR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlCommand), 4, argsOf<0x04>, nullptr},
    {17, "COMMAND", VAR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlCommandVariant), 4, argsOf<0x04>, nullptr},
    {18, "_CONTROL", VOID, sigOf<CTX, val(INT), STR, val(LNG), val(INT), val(INT), val(INT), val(INT), val(INT), DLG>, nullptr, 40, argsOf<0x04, 0x02, 0x04, 0x04, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04>, nullptr},
    {19, "_CONTROLARRAY", VOID, sigOf<CTX, val(INT), arr(STR), val(LNG), val(INT), val(INT), val(INT), val(INT), val(INT), DLG>, nullptr, 40, argsOf<0x04, 0x02, 0x04, 0x04, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04>, nullptr},
    {20, "COS", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlCos), 12, argsOf<0x04, 0x87>, "number\0"},
    {21, "CURDIR", STR, sigOf<CTX, opt(STR)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinCurDir), 8, argsOf<0x04, 0x04>, "drive\0"},
    {22, "CURDIR", VAR, sigOf<CTX, opt(STR)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinCurDirVar), 8, argsOf<0x04, 0x04>, "drive\0"},
    {23, "DATE", STR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlDateString), 4, argsOf<0x04>, nullptr},
    {24, "DATESERIAL", VAR, sigOf<CTX, val(INT), val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlDateSerial), 16, argsOf<0x04, 0x02, 0x02, 0x02>, "year\0month\0day\0"},
    {25, "DATEVALUE", VAR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlDateValue), 8, argsOf<0x04, 0x04>, "date\0"},
    {26, "DATE", VAR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlDateVariant), 4, argsOf<0x04>, nullptr},
    {27, "DATE_ST", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlDateStatement), 8, argsOf<0x04, 0x04>, nullptr},
    {28, "DATE_STVAR", VOID, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlDateStatementVar), 8, argsOf<0x04, 0x04>, nullptr},
    {29, "DAY", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlDay), 8, argsOf<0x04, 0x04>, "date\0"},
    {30, "_DIALOG", VOID, sigOf<CTX, RAW, DLG>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {31, "_DIALOG_FUNC", INT, sigOf<CTX, RAW, DLG>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {32, "DIR", STR, sigOf<CTX, STR, opt(val(INT))>, reinterpret_cast<zorBuiltinProc>(zorBuiltinDir), 12, argsOf<0x04, 0x04, 0x02>, "pathname\0attributes\0"},
    {33, "DIR", STR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(zorBuiltinDirNext), 4, argsOf<0x04>, nullptr},
    {34, "DIR", VAR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(zorBuiltinDirNextVar), 4, argsOf<0x04>, nullptr},
    {35, "DIR", VAR, sigOf<CTX, STR, opt(val(INT))>, reinterpret_cast<zorBuiltinProc>(zorBuiltinDirVar), 12, argsOf<0x04, 0x04, 0x02>, "pathname\0attributes\0"},
    {36, "DLGCONTROLID", INT, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {37, "DLGENABLE", VOID, sigOf<CTX, VAR, val(INT)>, nullptr, 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {38, "DLGENABLE", INT, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {39, "DLGENABLE", VOID, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {40, "DLGFOCUS", VOID, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {41, "DLGFOCUS", STR, sigOf<CTX>, nullptr, 4, argsOf<0x04>, nullptr},
    {42, "DLGLISTBOXARRAY", VOID, sigOf<CTX, VAR, arr(STR)>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {43, "DLGLISTBOXARRAY", INT, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {44, "DLGLISTBOXARRAY", INT, sigOf<CTX, VAR, arr(STR)>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {45, "DLGSETPICTURE", VOID, sigOf<CTX, VAR, STR, val(INT)>, nullptr, 16, argsOf<0x04, 0x04, 0x04, 0x02>, nullptr},
    {46, "DLGTEXT", VOID, sigOf<CTX, VAR, STR>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {47, "DLGTEXT", STR, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {48, "DLGVALUE", VOID, sigOf<CTX, VAR, val(INT)>, nullptr, 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {49, "DLGVALUE", INT, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {50, "DLGVISIBLE", VOID, sigOf<CTX, VAR, val(INT)>, nullptr, 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {51, "DLGVISIBLE", INT, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {52, "DLGVISIBLE", VOID, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {53, "DOEVENTS", INT, sigOf<CTX>, nullptr, 4, argsOf<0x04>, nullptr},
    {54, "_END_DIALOG", VOID, sigOf<CTX, DLG, STR>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {55, "ENVIRON", STR, sigOf<CTX, val(INT)>, nullptr, 8, argsOf<0x04, 0x02>, nullptr},
    {56, "ENVIRON", VAR, sigOf<CTX, val(INT)>, nullptr, 8, argsOf<0x04, 0x02>, nullptr},
    {57, "ENVIRON", STR, sigOf<CTX, STR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {58, "ENVIRON", VAR, sigOf<CTX, STR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {59, "ENVIRON", STR, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {60, "ENVIRON", VAR, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, nullptr},
    {61, "EOF", INT, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinEof), 8, argsOf<0x04, 0x02>, "filenumber\0"},
    {62, "ERL", LNG, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlErl), 4, argsOf<0x04>, nullptr},
    {63, "ERR", INT, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlErr), 4, argsOf<0x04>, nullptr},
    {64, "ERROR", STR, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlErrorStringOf), 8, argsOf<0x04, 0x02>, "errornumber\0"},
    {65, "ERROR", STR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlErrorString), 4, argsOf<0x04>, nullptr},
    {66, "ERROR", VAR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlErrorVariant), 4, argsOf<0x04>, nullptr},
    {67, "ERROR", VAR, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlErrorVariantOf), 8, argsOf<0x04, 0x02>, "errornumber\0"},
    {68, "_ERRSTMT", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlErrStatement), 8, argsOf<0x04, 0x02>, nullptr},
    {69, "EXP", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlExp), 12, argsOf<0x04, 0x87>, "number\0"},
    {70, "FILEATTR", INT, sigOf<CTX, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFileAttr), 12, argsOf<0x04, 0x02, 0x02>, "filenumber\0returntype\0"},
    {71, "FILECOPY", VOID, sigOf<CTX, STR, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFileCopy), 12, argsOf<0x04, 0x04, 0x04>, "source\0destination\0"},
    {72, "FILEDATETIME", VAR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFileDateTime), 8, argsOf<0x04, 0x04>, "pathname\0"},
    {73, "_FILEINPUTINIT", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlFileInputInit), 8, argsOf<0x04, 0x02>, nullptr},
    {74, "FILELEN", LNG, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFileLen), 8, argsOf<0x04, 0x04>, "pathname\0"},
    {75, "_FILELOCK", VOID, sigOf<CTX, val(INT), val(LNG), val(LNG), val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFileLock), 20, argsOf<0x04, 0x02, 0x04, 0x04, 0x02>, nullptr},
    {76, "FIX", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlFix), 12, argsOf<0x04, 0x87>, "number\0"},
    {77, "FIX", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlFixVar), 8, argsOf<0x04, 0x04>, "number\0"},
    {78, "FORMAT", STR, sigOf<CTX, VAR, opt(VAR)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFormatStr), 12, argsOf<0x04, 0x04, 0x04>, "expression\0format\0"},
    {79, "FORMAT", VAR, sigOf<CTX, VAR, opt(VAR)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFormatVar), 12, argsOf<0x04, 0x04, 0x04>, "expression\0format\0"},
    {80, "FREEFILE", INT, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(zorBuiltinFreeFile), 4, argsOf<0x04>, nullptr},
    {81, "FV", DBL, sigOf<CTX, val(DBL), val(DBL), val(DBL), val(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlFV), 44, argsOf<0x04, 0x87, 0x87, 0x87, 0x87, 0x87>, nullptr},
    {82, "GETATTR", LNG, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinGetAttr), 8, argsOf<0x04, 0x04>, "pathname\0"},
    {83, "GETFIELD", STR, sigOf<CTX, STR, val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlGetField), 16, argsOf<0x04, 0x04, 0x02, 0x04>, nullptr},
    {84, "HEX", STR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlHex), 8, argsOf<0x04, 0x04>, "number\0"},
    {85, "HEX", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlHexVar), 8, argsOf<0x04, 0x04>, "number\0"},
    {86, "HOUR", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlHour), 8, argsOf<0x04, 0x04>, "time\0"},
    {87, "INPUTBOX", STR, sigOf<CTX, VAR, opt(VAR), opt(VAR), opt(VAR), opt(VAR)>, nullptr, 24, argsOf<0x04, 0x04, 0x04, 0x04, 0x04, 0x04>, "prompt\0title\0default\0xpos\0ypos\0"},
    {88, "INPUTBOX", VAR, sigOf<CTX, VAR, opt(VAR), opt(VAR), opt(VAR), opt(VAR)>, nullptr, 24, argsOf<0x04, 0x04, 0x04, 0x04, 0x04, 0x04>, "prompt\0title\0default\0xpos\0ypos\0"},
    {89, "_INPUTCURRENCY", VOID, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlInputCurrency), 8, argsOf<0x04, 0x04>, nullptr},
    {90, "_INPUTDOUBLE", VOID, sigOf<CTX, DBL>, reinterpret_cast<zorBuiltinProc>(rtlInputDouble), 8, argsOf<0x04, 0x04>, nullptr},
    {91, "_INPUTFLOAT", VOID, sigOf<CTX, SNG>, reinterpret_cast<zorBuiltinProc>(rtlInputFloat), 8, argsOf<0x04, 0x04>, nullptr},
    {92, "INPUT", STR, sigOf<CTX, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlInputCharsBits), 12, argsOf<0x04, 0x02, 0x02>, nullptr},
    {93, "INPUT", VAR, sigOf<CTX, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlInputCharsVar), 12, argsOf<0x04, 0x02, 0x02>, nullptr},
    {94, "_INPUTINT", VOID, sigOf<CTX, INT>, reinterpret_cast<zorBuiltinProc>(rtlInputInt), 8, argsOf<0x04, 0x04>, nullptr},
    {95, "_INPUTLONG", VOID, sigOf<CTX, LNG>, reinterpret_cast<zorBuiltinProc>(rtlInputLong), 8, argsOf<0x04, 0x04>, nullptr},
    {96, "_INPUTSTR", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlInputStr), 8, argsOf<0x04, 0x04>, nullptr},
    {97, "_INPUTTERM", VOID, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlInputTerm), 4, argsOf<0x04>, nullptr},
    {98, "_INPUTVAR", VOID, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlInputVar), 8, argsOf<0x04, 0x04>, nullptr},
    {99, "_INSTR", INT, sigOf<CTX, val(INT), STR, STR>, reinterpret_cast<zorBuiltinProc>(rtlInstrStrAt), 20, argsOf<0x04, 0x02, 0x04, 0x04, 0x02>, nullptr},
    {100, "_INSTR", INT, sigOf<CTX, STR, STR>, reinterpret_cast<zorBuiltinProc>(rtlInstrStr), 16, argsOf<0x04, 0x04, 0x04, 0x02>, nullptr},
    {101, "INSTR", VAR, sigOf<CTX, VAR, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlInstr), 16, argsOf<0x04, 0x04, 0x04, 0x02>, nullptr},
    {102, "INSTR", VAR, sigOf<CTX, val(INT), VAR, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlInstrAt), 20, argsOf<0x04, 0x02, 0x04, 0x04, 0x02>, nullptr},
    {103, "INT", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlInt), 12, argsOf<0x04, 0x87>, "number\0"},
    {104, "INT", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlIntVar), 8, argsOf<0x04, 0x04>, "number\0"},
    {105, "IPMT", DBL, sigOf<CTX, val(DBL), val(DBL), val(DBL), val(DBL), val(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlIPMT), 52, argsOf<0x04, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87>, nullptr},
    {106, "IRR", DBL, sigOf<CTX, arr(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlIRR), 16, argsOf<0x04, 0x04, 0x87>, nullptr},
    {107, "ISDATE", INT, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlIsDate), 8, argsOf<0x04, 0x04>, "expression\0"},
    {108, "ISEMPTY", INT, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlIsEmpty), 8, argsOf<0x04, 0x04>, "expression\0"},
    {109, "ISMISSING", INT, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlIsMissing), 8, argsOf<0x04, 0x04>, "argname\0"},
    {110, "ISNULL", INT, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlIsNull), 8, argsOf<0x04, 0x04>, "expression\0"},
    {111, "ISNUMERIC", INT, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlIsNumeric), 8, argsOf<0x04, 0x04>, "expression\0"},
    {112, "KILL", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinKill), 8, argsOf<0x04, 0x04>, "pathname\0"},
    {113, "LBOUND", INT, sigOf<arr(ANY), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlLBound), 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {114, "LCASE", STR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlLCase), 8, argsOf<0x04, 0x04>, "string\0"},
    {115, "LCASE", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlLCaseVar), 8, argsOf<0x04, 0x04>, "string\0"},
    {116, "LEFT", STR, sigOf<CTX, STR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlLeft), 12, argsOf<0x04, 0x04, 0x02>, "string\0length\0"},
    {117, "LEFT", VAR, sigOf<CTX, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlLeftVar), 12, argsOf<0x04, 0x04, 0x02>, "string\0length\0"},
    {118, "LEN", LNG, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlLen), 8, argsOf<0x04, 0x04>, nullptr},
    {119, "_LENVAR", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlLenVar), 8, argsOf<0x04, 0x04>, nullptr},
    {120, "_LINEINPUT", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlLineInput), 8, argsOf<0x04, 0x04>, nullptr},
    {121, "LOC", LNG, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinLoc), 8, argsOf<0x04, 0x02>, "filenumber\0"},
    {122, "LOF", LNG, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinLof), 8, argsOf<0x04, 0x02>, "filenumber\0"},
    {123, "LOG", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlLog), 12, argsOf<0x04, 0x87>, "number\0"},
    {124, "LSET", VOID, sigOf<CTX, STR, STR>, reinterpret_cast<zorBuiltinProc>(rtlLSet), 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {125, "LSET_F", VOID, sigOf<CTX, STR, val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlLSetFixed), 16, argsOf<0x04, 0x04, 0x02, 0x04>, nullptr},
    {126, "LSET_V", VOID, sigOf<CTX, STR, VAR>, reinterpret_cast<zorBuiltinProc>(rtlLSetVar), 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {127, "LTRIM", STR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlLTrim), 8, argsOf<0x04, 0x04>, "string\0"},
    {128, "LTRIM", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlLTrimVar), 8, argsOf<0x04, 0x04>, "string\0"},
    {129, "MID", STR, sigOf<CTX, STR, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlMid), 16, argsOf<0x04, 0x04, 0x02, 0x02>, "string\0start\0length\0"},
    {130, "MID", STR, sigOf<CTX, STR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlMidRest), 12, argsOf<0x04, 0x04, 0x02>, "string\0start\0"},
    {131, "MID", VAR, sigOf<CTX, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlMidRestVar), 12, argsOf<0x04, 0x04, 0x02>, "string\0start\0"},
    {132, "_MIDASSIGN", VOID, sigOf<CTX, STR, val(INT), val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlMidAssign), 20, argsOf<0x04, 0x04, 0x02, 0x02, 0x04>, nullptr},
    {133, "_MIDASSIGN2", VOID, sigOf<CTX, STR, val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlMidAssign2), 16, argsOf<0x04, 0x04, 0x02, 0x04>, nullptr},
    {134, "_MIDASSIGN2V", VOID, sigOf<CTX, STR, val(INT), VAR>, reinterpret_cast<zorBuiltinProc>(rtlMidAssign2Var), 16, argsOf<0x04, 0x04, 0x02, 0x04>, nullptr},
    {135, "_MIDASSIGN2_F", VOID, sigOf<CTX, STR, val(INT), val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlMidAssign2Fixed), 20, argsOf<0x04, 0x04, 0x02, 0x02, 0x04>, nullptr},
    {136, "_MIDASSIGNV", VOID, sigOf<CTX, STR, val(INT), val(INT), VAR>, reinterpret_cast<zorBuiltinProc>(rtlMidAssignVar), 20, argsOf<0x04, 0x04, 0x02, 0x02, 0x04>, nullptr},
    {137, "_MIDASSIGN_F", VOID, sigOf<CTX, STR, val(INT), val(INT), val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlMidAssignFixed), 24, argsOf<0x04, 0x04, 0x02, 0x02, 0x02, 0x04>, nullptr},
    {138, "MID", VAR, sigOf<CTX, VAR, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlMidVar), 16, argsOf<0x04, 0x04, 0x02, 0x02>, "string\0start\0length\0"},
    {139, "MINUTE", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlMinute), 8, argsOf<0x04, 0x04>, "time\0"},
    {140, "MKDIR", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinMkDir), 8, argsOf<0x04, 0x04>, "path\0"},
    {141, "MONTH", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlMonth), 8, argsOf<0x04, 0x04>, "date\0"},
    {142, "MSGBOX", INT, sigOf<CTX, VAR, opt(VAR), opt(VAR)>, nullptr, 16, argsOf<0x04, 0x04, 0x04, 0x04>, "prompt\0buttons\0title\0"},
    {143, "MSGBOX", INT, sigOf<CTX, VAR>, nullptr, 8, argsOf<0x04, 0x04>, "prompt\0"},
    {144, "NAME", VOID, sigOf<CTX, STR, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinRename), 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {145, "NOW", VAR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlNow), 4, argsOf<0x04>, nullptr},
    {146, "NPV", DBL, sigOf<CTX, val(DBL), arr(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlNPV), 16, argsOf<0x04, 0x87, 0x04>, nullptr},
    {147, "OCT", STR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlOct), 8, argsOf<0x04, 0x04>, "number\0"},
    {148, "OCT", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlOctVar), 8, argsOf<0x04, 0x04>, "number\0"},
    {149, "_OPEN", VOID, sigOf<CTX, STR, val(INT), val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinOpen), 20, argsOf<0x04, 0x04, 0x02, 0x02, 0x02>, nullptr},
    {150, "_OUTPUTINIT", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlOutputInit), 8, argsOf<0x04, 0x02>, nullptr},
    {151, "_OUTPUTTERM", VOID, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlOutputTerm), 4, argsOf<0x04>, nullptr},
    {152, "_OUTPUTTERMFLAGS", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlOutputTermFlags), 8, argsOf<0x04, 0x02>, nullptr},
    {153, "PASSWORDBOX", STR, sigOf<CTX, VAR, opt(VAR), opt(VAR), opt(VAR), opt(VAR)>, nullptr, 24, argsOf<0x04, 0x04, 0x04, 0x04, 0x04, 0x04>, "prompt\0title\0default\0xpos\0ypos\0"},
    {154, "PASSWORDBOX", VAR, sigOf<CTX, VAR, opt(VAR), opt(VAR), opt(VAR), opt(VAR)>, nullptr, 24, argsOf<0x04, 0x04, 0x04, 0x04, 0x04, 0x04>, "prompt\0title\0default\0xpos\0ypos\0"},
    {155, "PMT", DBL, sigOf<CTX, val(DBL), val(DBL), val(DBL), val(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlPMT), 44, argsOf<0x04, 0x87, 0x87, 0x87, 0x87, 0x87>, nullptr},
    {156, "PPMT", DBL, sigOf<CTX, val(DBL), val(DBL), val(DBL), val(DBL), val(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlPPMT), 52, argsOf<0x04, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87>, nullptr},
    {157, "_PRINTCUR", VOID, sigOf<CTX, val(CUR), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintCur), 16, argsOf<0x04, 0x89, 0x02>, nullptr},
    {158, "_PRINTDELIM", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintDelim), 8, argsOf<0x04, 0x02>, nullptr},
    {159, "_PRINTDOUBLE", VOID, sigOf<CTX, val(DBL), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintDouble), 16, argsOf<0x04, 0x87, 0x02>, nullptr},
    {160, "_PRINTFLOAT", VOID, sigOf<CTX, val(SNG), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintFloat), 12, argsOf<0x04, 0x88, 0x02>, nullptr},
    {161, "_PRINTINT", VOID, sigOf<CTX, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintInt), 12, argsOf<0x04, 0x02, 0x02>, nullptr},
    {162, "_PRINTLONG", VOID, sigOf<CTX, val(LNG), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintLong), 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {163, "_PRINTSTR", VOID, sigOf<CTX, STR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintStr), 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {164, "_PRINTVAR", VOID, sigOf<CTX, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlPrintVar), 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {165, "PV", DBL, sigOf<CTX, val(DBL), val(DBL), val(DBL), val(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlPV), 44, argsOf<0x04, 0x87, 0x87, 0x87, 0x87, 0x87>, nullptr},
    {166, "RANDOMIZE", VOID, sigOf<CTX, opt(VAR)>, nullptr, 8, argsOf<0x04, 0x04>, "number\0"},
    {167, "RATE", DBL, sigOf<CTX, val(DBL), val(DBL), val(DBL), val(DBL), val(DBL), val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlRate), 52, argsOf<0x04, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87>, nullptr},
    {168, "RESET", VOID, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(zorBuiltinReset), 4, argsOf<0x04>, nullptr},
    {169, "RIGHT", STR, sigOf<CTX, STR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlRight), 12, argsOf<0x04, 0x04, 0x02>, "string\0length\0"},
    {170, "RIGHT", VAR, sigOf<CTX, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlRightVar), 12, argsOf<0x04, 0x04, 0x02>, "string\0length\0"},
    {171, "RMDIR", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(zorBuiltinRmDir), 8, argsOf<0x04, 0x04>, "path\0"},
    {172, "RND", SNG, sigOf<CTX, opt(VAR)>, nullptr, 8, argsOf<0x04, 0x04>, "number\0"},
    {173, "RSET", VOID, sigOf<CTX, STR, STR>, reinterpret_cast<zorBuiltinProc>(rtlRSet), 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {174, "RSET_F", VOID, sigOf<CTX, STR, val(INT), STR>, reinterpret_cast<zorBuiltinProc>(rtlRSetFixed), 16, argsOf<0x04, 0x04, 0x02, 0x04>, nullptr},
    {175, "RSET_V", VOID, sigOf<CTX, STR, VAR>, reinterpret_cast<zorBuiltinProc>(rtlRSetVar), 12, argsOf<0x04, 0x04, 0x04>, nullptr},
    {176, "RTRIM", STR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlRTrim), 8, argsOf<0x04, 0x04>, "string\0"},
    {177, "RTRIM", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlRTrimVar), 8, argsOf<0x04, 0x04>, "string\0"},
    {178, "ZOROS", STR, sigOf<CTX>, nullptr, 4, argsOf<0x04>, nullptr},
    {179, "_SCREENOUTPUTINIT", VOID, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlScreenOutputInit), 4, argsOf<0x04>, nullptr},
    {180, "SECOND", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlSecond), 8, argsOf<0x04, 0x04>, "time\0"},
    {181, "SEEK", LNG, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinSeekFn), 8, argsOf<0x04, 0x02>, "filenumber\0"},
    {182, "SEEK", VOID, sigOf<CTX, val(INT), val(LNG)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinSeekStmt), 12, argsOf<0x04, 0x02, 0x04>, nullptr},
    {183, "SENDKEYS", VOID, sigOf<CTX, STR, opt(val(INT))>, nullptr, 12, argsOf<0x04, 0x04, 0x02>, "string\0wait\0"},
    {184, "SETATTR", VOID, sigOf<CTX, STR, val(LNG)>, reinterpret_cast<zorBuiltinProc>(zorBuiltinSetAttr), 12, argsOf<0x04, 0x04, 0x04>, "pathname\0attributes\0"},
    {185, "SETFIELD", STR, sigOf<CTX, STR, val(INT), STR, STR>, reinterpret_cast<zorBuiltinProc>(rtlSetField), 20, argsOf<0x04, 0x04, 0x02, 0x04, 0x04>, nullptr},
    {186, "SGN", INT, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlSgn), 12, argsOf<0x04, 0x87>, "number\0"},
    {187, "SHELL", INT, sigOf<CTX, VAR, opt(VAR)>, nullptr, 12, argsOf<0x04, 0x04, 0x04>, "pathname\0windowstyle\0"},
    {188, "SIN", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlSin), 12, argsOf<0x04, 0x87>, "number\0"},
    {189, "SPACE", STR, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlSpace), 8, argsOf<0x04, 0x02>, "number\0"},
    {190, "SPACE", VAR, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlSpaceVar), 8, argsOf<0x04, 0x02>, "number\0"},
    {191, "_SPC", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlSpc), 8, argsOf<0x04, 0x02>, nullptr},
    {192, "SQR", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlSqr), 12, argsOf<0x04, 0x87>, "number\0"},
    {193, "STR", STR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlStr), 8, argsOf<0x04, 0x04>, "number\0"},
    {194, "STRCOMP", VAR, sigOf<CTX, VAR, VAR, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlStrComp), 16, argsOf<0x04, 0x04, 0x04, 0x02>, nullptr},
    {195, "STRING", STR, sigOf<CTX, val(INT), VAR>, reinterpret_cast<zorBuiltinProc>(rtlString), 12, argsOf<0x04, 0x02, 0x04>, "number\0character\0"},
    {196, "STRING", VAR, sigOf<CTX, val(INT), VAR>, reinterpret_cast<zorBuiltinProc>(rtlStringVar), 12, argsOf<0x04, 0x02, 0x04>, "number\0character\0"},
    {197, "STR", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlStrVar), 8, argsOf<0x04, 0x04>, nullptr},
    {198, "_TAB", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlTab), 8, argsOf<0x04, 0x02>, nullptr},
    {199, "TAN", DBL, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlTan), 12, argsOf<0x04, 0x87>, "number\0"},
    {200, "TIME", STR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlTimeString), 4, argsOf<0x04>, nullptr},
    {201, "TIMER", SNG, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlTimer), 4, argsOf<0x04>, nullptr},
    {202, "TIMESERIAL", VAR, sigOf<CTX, val(INT), val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlTimeSerial), 16, argsOf<0x04, 0x02, 0x02, 0x02>, "hour\0minute\0second\0"},
    {203, "TIMEVALUE", VAR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlTimeValue), 8, argsOf<0x04, 0x04>, "time\0"},
    {204, "TIME", VAR, sigOf<CTX>, reinterpret_cast<zorBuiltinProc>(rtlTimeVariant), 4, argsOf<0x04>, nullptr},
    {205, "TIME_ST", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlTimeStatement), 8, argsOf<0x04, 0x04>, nullptr},
    {206, "TIME_STVAR", VOID, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlTimeStatementVar), 8, argsOf<0x04, 0x04>, nullptr},
    {207, "TRIM", STR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlTrim), 8, argsOf<0x04, 0x04>, "string\0"},
    {208, "TRIM", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlTrimVar), 8, argsOf<0x04, 0x04>, "string\0"},
    {209, "UBOUND", INT, sigOf<arr(ANY), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlUBound), 12, argsOf<0x04, 0x04, 0x02>, nullptr},
    {210, "UCASE", STR, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlUCase), 8, argsOf<0x04, 0x04>, "string\0"},
    {211, "UCASE", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlUCaseVar), 8, argsOf<0x04, 0x04>, "string\0"},
    {212, "_USERINPUTINIT", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlUserInputInit), 8, argsOf<0x04, 0x04>, nullptr},
    {213, "VAL", DBL, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlVal), 8, argsOf<0x04, 0x04>, "string\0"},
    {214, "VARTYPE", INT, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlVarType), 8, argsOf<0x04, 0x04>, "varname\0"},
    {215, "WEEKDAY", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlWeekday), 8, argsOf<0x04, 0x04>, "date\0"},
    {216, "_WIDTH", VOID, sigOf<CTX, val(INT), val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlWidth), 12, argsOf<0x04, 0x02, 0x02>, nullptr},
    {217, "_WRITECUR", VOID, sigOf<CTX, val(CUR)>, reinterpret_cast<zorBuiltinProc>(rtlWriteCur), 12, argsOf<0x04, 0x89>, nullptr},
    {218, "_WRITEDOUBLE", VOID, sigOf<CTX, val(DBL)>, reinterpret_cast<zorBuiltinProc>(rtlWriteDouble), 12, argsOf<0x04, 0x87>, nullptr},
    {219, "_WRITEFLOAT", VOID, sigOf<CTX, val(SNG)>, reinterpret_cast<zorBuiltinProc>(rtlWriteFloat), 8, argsOf<0x04, 0x88>, nullptr},
    {220, "_WRITEINT", VOID, sigOf<CTX, val(INT)>, reinterpret_cast<zorBuiltinProc>(rtlWriteInt), 8, argsOf<0x04, 0x02>, nullptr},
    {221, "_WRITELONG", VOID, sigOf<CTX, val(LNG)>, reinterpret_cast<zorBuiltinProc>(rtlWriteLong), 8, argsOf<0x04, 0x04>, nullptr},
    {222, "_WRITESTR", VOID, sigOf<CTX, STR>, reinterpret_cast<zorBuiltinProc>(rtlWriteStr), 8, argsOf<0x04, 0x04>, nullptr},
    {223, "_WRITEVAR", VOID, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlWriteVar), 8, argsOf<0x04, 0x04>, nullptr},
    {224, "YEAR", VAR, sigOf<CTX, VAR>, reinterpret_cast<zorBuiltinProc>(rtlYear), 8, argsOf<0x04, 0x04>, "date\0"},
    {225, "DLGEND", VOID, sigOf<CTX, val(INT)>, nullptr, 8, argsOf<0x04, 0x02>, nullptr},
    {ZOR_BUILTIN_TERMINATOR, "Illegal Builtin", 0, nullptr, nullptr, 0, nullptr, nullptr},
};

// Returns the row whether or not it has a handler, which suits code that only wants to describe a
// routine; code that means to call it should use zorBuiltinForCall. The pointer refers to the
// static table, so the caller must not free it, and it stays valid for the whole run.
const zorBuiltin *zorBuiltinAt(uint32_t index) {
  // The terminator is deliberately out of reach: index 225 gives the DLGEND row, while 226 gives
  // nullptr even though the array has an element there. The index is unsigned, so a negative
  // number converted by a caller becomes a huge value and fails the same single comparison.
  return index < ZOR_BUILTIN_COUNT ? &zorBuiltinTable[index] : nullptr;
}

// Resolves an index for a caller that is about to make the call, and reports the two ways it can
// fail with separate codes: no such row, or a row without a handler. On success it returns 0 and
// stores the row through out. The caller may pass null for out to ask only whether the routine can
// be called.
int16_t zorBuiltinForCall(uint32_t index, const zorBuiltin **out) {
  // Cleared before any check, so each failing return leaves the caller with null rather than a
  // pointer from an earlier lookup.
  if (out) *out = nullptr;
  const zorBuiltin *entry = zorBuiltinAt(index);
  // This must come before the handler test, which dereferences entry. It also means that the
  // terminator's index reports a bad index, not a missing handler, although that row's handler is
  // null too.
  if (!entry) return ZOR_BUILTIN_BAD_INDEX;
  // The index is valid here, but there is nothing to jump to. Index 6, APPACTIVATE, takes this
  // path: zorBuiltinAt still returns its row and zorBuiltinName still gives its name, so a caller
  // can say which routine was refused.
  if (!entry->handler) return ZOR_BUILTIN_NO_HANDLER;
  // Stored only after both checks have passed, so a non-null result always has a non-null handler
  // and the caller need not test it again.
  if (out) *out = entry;
  // Reached with a null out as well; the return value alone then carries the answer.
  return 0;
}

// Gives a printable name for any index, so error reporting can pass a number that has just been
// refused without checking it first. Handlers are not looked at, so rows without one give their
// names as well. The text is a string literal that the caller must not free or modify. Overloads
// share a name: 13 and 14 both give CHR, so a message that must tell them apart needs the index
// too.
const char *zorBuiltinName(uint32_t index) {
  const zorBuiltin *entry = zorBuiltinAt(index);
  // The fallback reads the terminator row straight from the array, because zorBuiltinAt refuses
  // that index. Index 226 and anything above it yield "Illegal Builtin". This depends on the
  // terminator staying at exactly ZOR_BUILTIN_COUNT; if the row count and the constant drifted
  // apart, the fallback would read a different row.
  return entry ? entry->name : zorBuiltinTable[ZOR_BUILTIN_COUNT].name;
}

// Turns one argument-type byte into the number of bytes that argument takes in the native argument
// area, where slots are multiples of 4. A byte with the top bit clear is itself a size in bytes;
// one with the top bit set is a code whose size has to be chosen. The native byte totals in the
// table must add up under this rule, since zorBuiltinArgCount relies on it to find the end of a
// row's list.
uint32_t zorBuiltinArgSize(uint8_t argType) {
  // Codes must be separated out before the rounding below, which would otherwise treat 0x87 as a
  // size of 135 and return 136. Every code except ZOR_ARG_SINGLE counts as 8 bytes, so a new
  // 4-byte code would need its own case here. The ABS row for SNG shows the exception at work:
  // bytes 0x04 and 0x88 total 8, which is 4 + 4, while the DBL row with 0x04 and 0x87 totals 12,
  // which is 4 + 8.
  if (argType & 0x80) return (argType == ZOR_ARG_SINGLE) ? 4 : 8;
  // Rounds the size up to the next multiple of 4, so a 2-byte integer still fills a whole slot: 2
  // + 3 = 5, and clearing the low two bits gives 4. A size of 4 becomes 7 and then 4 again, and 5
  // would become 8. Zero stays zero, which is the one result that the loop in zorBuiltinArgCount
  // has to guard against.
  return (argType + 3u) & ~3u;
}

// Counts native arguments, including the leading context, by using up the row's byte total one
// argument at a time. The signature's own count is no substitute, because the two can differ:
// LBOUND's signature has two codes but its handler takes three arguments, and the _INSTR row at
// index 100 has three codes and four arguments.
uint32_t zorBuiltinArgCount(const zorBuiltin *entry) {
  // A null entry is accepted, so the result of zorBuiltinAt can be passed straight in. The second
  // test covers a row with no argument list, such as the terminator, and keeps the loop from
  // reading through a null pointer.
  if (!entry || !entry->argTypes) return 0;
  uint32_t used = 0, n = 0;
  // The byte total is the only thing that ends the walk, as the list has neither a count nor an
  // end marker. A total larger than the listed sizes add up to would send the loop past the end of
  // the array, so whoever edits a row must change the bytes and the total together. A total of
  // zero gives a count of zero without reading the list.
  while (used < entry->argBytes) {
    // Moves to the next byte while sizing the current one, so n is already the number of bytes
    // read when the size is tested and added.
    uint32_t size = zorBuiltinArgSize(entry->argTypes[n++]);
    // Zero is the only byte that zorBuiltinArgSize maps to a size of zero, and no row in the table
    // contains one, so table entries do not leave the loop here.
    if (size == 0) break;  // a zero-size byte would never consume argBytes
    // For _PRINTCUR, with bytes 0x04, 0x89, 0x02 and a total of 16, used goes 4, 12, 16 and the
    // loop ends with n at 3. Dividing the total by 4 would give 4 instead, because the currency
    // value fills two slots; that is why the sizes are added up one by one.
    used += size;
  }
  // This is a number of arguments, not of 4-byte slots: FV returns 6, the context and five
  // doubles, although its 44 bytes span 11 slots.
  return n;
}
