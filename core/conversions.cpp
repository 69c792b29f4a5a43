// The conversion records and the typed conversion evaluators.
#include "conversions.h"
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "bstr.h"
#include "currency.h"
#include "date.h"
#include "datetext.h"
#include "errors.h"
#include "evalsupport.h"
#include "numtext.h"
#include "opcodes.h"

using namespace zorEval;

namespace {

// These codes double as positions: a target code indexes the conversion table directly, and a
// source code less one gives the place in a record's entry row.
constexpr uint16_t VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5,
                   VT_CY = 6, VT_DATE = 7, VT_STR = 8, VT_VAR = 12;

// Double to a whole number: infinite or NaN operands are refused (63040),
// the value rounds half to even and must fit [lo, hi].
int16_t roundedInRange(double x, double lo, double hi, double *out) {
  *out = 0;
  // The output is already 0 at this point, so callers can store it without looking at the status
  // first.
  if (notFinite(x)) return ZOR_ERR_QNAN_OVERFLOW;
  double r = roundEven(x);
  // The range is tested after rounding. For Integer, 32767.4 becomes 32767 and fits, 32767.5
  // becomes 32768 and overflows, while -32768.5 rounds to the even -32768 and fits.
  if (r < lo || r > hi) return ZOR_ERR_OVERFLOW;
  *out = r;
  return 0;
}
// The payload is written on failure as well, as 0, so the result slot does not keep an old value
// beside an error status.
int16_t toInteger(double x, void *res) {
  double r;
  int16_t st = roundedInRange(x, -32768.0, 32767.0, &r);
  put<int16_t>(res, (int16_t)r);
  return st;
}
// A Double holds each 32-bit whole number exactly, so the limits compare without error:
// 2147483647.5 rounds to 2147483648 and overflows.
int16_t toLong(double x, void *res) {
  double r;
  int16_t st = roundedInRange(x, -2147483648.0, 2147483647.0, &r);
  put<int32_t>(res, (int32_t)r);
  return st;
}
int16_t toSingle(double x, void *res) {
  // NaN needs its own test because a comparison with it is false. Infinity is caught by the
  // magnitude test, and both answer Overflow here, unlike the whole-number conversions. The limit
  // lies just above the largest Single, so that value still passes.
  if (isnan(x) || fabs(x) > 3.4028235e38) {
    put<float>(res, 0.0f);
    return ZOR_ERR_OVERFLOW;
  }
  put<float>(res, storedF(x));
  return 0;
}
int16_t toCurrency(double x, void *res) {
  zorCurrency c = 0;
  // The finite test comes first so that cyFromDouble is not called with NaN or infinity. A
  // non-zero status from either source makes the stored amount 0.
  int16_t st = notFinite(x) ? ZOR_ERR_QNAN_OVERFLOW : cyFromDouble(x, &c);
  put<zorCurrency>(res, st ? 0 : c);
  return st;
}

// An engine-string payload as a number: the text must be numeric (else
// Type mismatch); a magnitude beyond a Double is Overflow. Null and empty
// strings are 0.
int16_t textNumber(const void *src, double *out) {
  // The payload holds a pointer to the string, not the characters. The length is passed along with
  // it, so the parser gets the whole text even if it contains a NUL.
  zorBStr s = get<char *>(src);
  if (textToDouble(s, bstrLength(s), out) != 0) return ZOR_ERR_TYPE_MISMATCH;
  if (notFinite(*out)) return ZOR_ERR_OVERFLOW;
  return 0;
}

int16_t newString(void *res, const char *text, size_t len) {
  zorBStr s = ZorAllocStringLen(text, (uint16_t)len);
  put<char *>(res, s);
  // A null string is a valid result for empty text, so it counts as out of memory only when there
  // were characters to store. The pointer is written in both cases.
  return s || len == 0 ? 0 : ZOR_ERR_OUT_OF_MEMORY;
}

}  // namespace

// ---- to Integer and Long -------------------------------------------------------

int16_t evalCvtLI(zorContext *, void *res, const void *src) {
  int32_t v = get<int32_t>(src);
  // The test is made on the 32-bit value before narrowing, since 40000 cast to 16 bits would turn
  // into a plausible negative number. It gives 0 and Overflow instead.
  if (v < -32768 || v > 32767) {
    put<int16_t>(res, 0);
    return ZOR_ERR_OVERFLOW;
  }
  put<int16_t>(res, (int16_t)v);
  return 0;
}
// Widening a Single to Double is exact, so rounding and range checks see the original value and
// one helper serves both types.
int16_t evalCvtFI(zorContext *, void *res, const void *src) { return toInteger(get<float>(src), res); }
int16_t evalCvtDI(zorContext *, void *res, const void *src) { return toInteger(get<double>(src), res); }
int16_t evalCvtCI(zorContext *, void *res, const void *src) {
  int16_t v = 0;
  zorStatus st = cyToInteger(get<zorCurrency>(src), &v);
  // Whatever the currency routine left in v is dropped on failure, keeping to the rule of 0 beside
  // an error.
  put<int16_t>(res, st ? 0 : v);
  return st;
}
// Text goes through Double and then through the same rounding as a numeric source. A text worth
// 2.5 gives 2, one worth 40000 gives Overflow, and text that is no number gives Type mismatch.
int16_t evalCvtStrI(zorContext *, void *res, const void *src) {
  double d;
  int16_t st = textNumber(src, &d);
  if (st) {
    put<int16_t>(res, 0);
    return st;
  }
  return toInteger(d, res);
}

int16_t evalCvtIL(zorContext *, void *res, const void *src) {
  // Sign-extending 16 bits to 32 cannot fail, so there is no range check.
  put<int32_t>(res, get<int16_t>(src));
  return 0;
}
int16_t evalCvtFL(zorContext *, void *res, const void *src) { return toLong(get<float>(src), res); }
int16_t evalCvtDL(zorContext *, void *res, const void *src) { return toLong(get<double>(src), res); }
int16_t evalCvtCL(zorContext *, void *res, const void *src) {
  int32_t v = 0;
  zorStatus st = cyToLong(get<zorCurrency>(src), &v);
  put<int32_t>(res, st ? 0 : v);
  return st;
}
int16_t evalCvtStrL(zorContext *, void *res, const void *src) {
  double d;
  int16_t st = textNumber(src, &d);
  // d is used only after this test; on failure the status of the text parser goes back and toLong
  // is not reached.
  if (st) {
    put<int32_t>(res, 0);
    return st;
  }
  return toLong(d, res);
}

// ---- to Single and Double ------------------------------------------------------

int16_t evalCvtIF(zorContext *, void *res, const void *src) { put<float>(res, get<int16_t>(src)); return 0; }
// A Single has 24 significant bits, so a large Long may lose its lowest digits: 16777217 has no
// Single of its own. This is not reported as an error.
int16_t evalCvtLF(zorContext *, void *res, const void *src) { put<float>(res, storedF(get<int32_t>(src))); return 0; }
// Also the evaluator for a Date source, whose payload is a Double.
int16_t evalCvtDF(zorContext *, void *res, const void *src) { return toSingle(get<double>(src), res); }
int16_t evalCvtCF(zorContext *, void *res, const void *src) { put<float>(res, cyToSingle(get<zorCurrency>(src))); return 0; }
int16_t evalCvtStrF(zorContext *, void *res, const void *src) {
  double d;
  int16_t st = textNumber(src, &d);
  if (st) {
    put<float>(res, 0.0f);
    return st;
  }
  // Text can be a valid Double and still be too large for a Single, so 1E300 passes the parser and
  // overflows here.
  return toSingle(d, res);
}

int16_t evalCvtID(zorContext *, void *res, const void *src) { put<double>(res, get<int16_t>(src)); return 0; }
// Exact for every Long, as a Double has 53 significant bits.
int16_t evalCvtLD(zorContext *, void *res, const void *src) { put<double>(res, get<int32_t>(src)); return 0; }
int16_t evalCvtFD(zorContext *, void *res, const void *src) { put<double>(res, get<float>(src)); return 0; }
int16_t evalCvtCD(zorContext *, void *res, const void *src) { put<double>(res, cyToDouble(get<zorCurrency>(src))); return 0; }
int16_t evalCvtStrD(zorContext *, void *res, const void *src) {
  double d = 0;
  int16_t st = textNumber(src, &d);
  put<double>(res, st ? 0.0 : d);
  return st;
}

// ---- to Currency and Date ------------------------------------------------------

int16_t evalCvtIC(zorContext *, void *res, const void *src) { put<zorCurrency>(res, cyFromInteger(get<int16_t>(src))); return 0; }
int16_t evalCvtLC(zorContext *, void *res, const void *src) { put<zorCurrency>(res, cyFromLong(get<int32_t>(src))); return 0; }
int16_t evalCvtFC(zorContext *, void *res, const void *src) { return toCurrency(get<float>(src), res); }
int16_t evalCvtDC(zorContext *, void *res, const void *src) { return toCurrency(get<double>(src), res); }
// Currency text is parsed directly instead of by way of Double, so the amount does not pass
// through binary floating point in this function.
int16_t evalCvtStrC(zorContext *ctx, void *res, const void *src) {
  zorBStr s = get<char *>(src);
  zorCurrency c = 0;
  zorStatus st = 0;
  // The parser reads up to a NUL; a NUL inside the text is not part of a number.
  if (s && strlen(s) != bstrLength(s)) st = ZOR_ERR_TYPE_MISMATCH;
  else st = parseCurrency(ctx, s, &c);
  // The parser's own code for a malformed number is mapped to Type mismatch, the answer the other
  // numeric text conversions give. Its other statuses pass through unchanged.
  if (st == ZOR_CYERR_INVALID_NUMBER) st = ZOR_ERR_TYPE_MISMATCH;
  put<zorCurrency>(res, st ? 0 : c);
  return st;
}

// Date and Double share one payload format, so this copy serves both directions.
int16_t evalCvtDDt(zorContext *, void *res, const void *src) { put<double>(res, get<double>(src)); return 0; }
int16_t evalCvtStrDt(zorContext *ctx, void *res, const void *src) {
  zorBStr s = get<char *>(src);
  double d = 0;
  // A null string is refused here, whereas the numeric conversions read it as 0.
  if (!s || parseDateText(ctx, s, bstrLength(s), &d, 0) != 0) {
    put<double>(res, 0.0);
    return ZOR_ERR_TYPE_MISMATCH;
  }
  put<double>(res, d);
  return 0;
}

// ---- to String -------------------------------------------------------------------

int16_t evalCvtIStr(zorContext *, void *res, const void *src) {
  // The longest Integer text, -32768, takes 7 bytes with its terminator, and the longest Long in
  // the next function takes 12, so 16 bytes hold either.
  char b[16];
  return newString(res, b, sprintf(b, "%d", get<int16_t>(src)));
}
int16_t evalCvtLStr(zorContext *, void *res, const void *src) {
  char b[16];
  return newString(res, b, sprintf(b, "%ld", (long)get<int32_t>(src)));
}
int16_t evalCvtFStr(zorContext *, void *res, const void *src) {
  char b[40];
  // Seven digits match the precision of a Single. The Single nearest 0.1 is about 0.10000000149
  // once widened, and the limit keeps that tail out of the text.
  return newString(res, b, formatSignificant(get<float>(src), 7, b));
}
int16_t evalCvtDStr(zorContext *, void *res, const void *src) {
  // Fifteen digits is what a Double carries reliably through decimal text, so rounding noise
  // beyond them is not shown.
  char b[40];
  return newString(res, b, formatSignificant(get<double>(src), 15, b));
}
int16_t evalCvtCStr(zorContext *, void *res, const void *src) {
  char b[ZOR_CY_TEXT_SIZE];
  return newString(res, b, formatCurrency(get<zorCurrency>(src), b));
}
int16_t evalCvtDtStr(zorContext *, void *res, const void *src) {
  char b[256];
  return newString(res, b, formatGeneralDate(get<double>(src), b, sizeof b));
}

// ---- the records -------------------------------------------------------------

namespace {

// Marks a source type with no conversion to this target: no result type, no opcode and no
// evaluator.
constexpr zorOpEntry NO = {ZOR_RESULT_NONE, 0, {nullptr}, 0};
// An opcode of 0 with a null evaluator means source and target are the same type. A non-zero
// opcode with a null evaluator has no typed evaluator in this table, as with Variant sources.
constexpr zorOpEntry cv(int16_t target, uint16_t opcode, zorUnaryEval f, uint8_t flag = 0) {
  return {target, opcode, {.unary = f}, flag};
}
// Set on the entries that turn another type into a String and on String to Variant; String to
// String goes without it.
constexpr uint8_t S = ZOR_ENTRY_TEMP;

// Entries by source type: Null, Integer, Long, Single, Double, Currency,
// Date, String, object, 10, 11, Variant.
zorOpEntry nulEntries[ZOR_OP_ENTRIES] = {cv(VT_NULL, 0, nullptr), NO, NO, NO, NO, NO,
                                         NO, NO, NO, NO, NO, NO};
// Position matters: Integer, code 2, is the second entry and Variant, code 12, the twelfth, so the
// unused places need their NO fillers. The Date entry has its own opcode but borrows the Double
// evaluator.
zorOpEntry intEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_I2, 0, nullptr), cv(VT_I2, ZOR_OP_CVT_L_I, evalCvtLI),
    cv(VT_I2, ZOR_OP_CVT_F_I, evalCvtFI), cv(VT_I2, ZOR_OP_CVT_D_I, evalCvtDI),
    cv(VT_I2, ZOR_OP_CVT_C_I, evalCvtCI), cv(VT_I2, ZOR_OP_CVT_DT_I, evalCvtDI),
    cv(VT_I2, ZOR_OP_CVT_STR_I, evalCvtStrI), NO, NO, NO, cv(VT_I2, ZOR_OP_CVT_V_I, nullptr)};
zorOpEntry lngEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_I4, ZOR_OP_CVT_I_L, evalCvtIL), cv(VT_I4, 0, nullptr),
    cv(VT_I4, ZOR_OP_CVT_F_L, evalCvtFL), cv(VT_I4, ZOR_OP_CVT_D_L, evalCvtDL),
    cv(VT_I4, ZOR_OP_CVT_C_L, evalCvtCL), cv(VT_I4, ZOR_OP_CVT_DT_L, evalCvtDL),
    cv(VT_I4, ZOR_OP_CVT_STR_L, evalCvtStrL), NO, NO, NO, cv(VT_I4, ZOR_OP_CVT_V_L, nullptr)};
zorOpEntry sngEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_R4, ZOR_OP_CVT_I_F, evalCvtIF), cv(VT_R4, ZOR_OP_CVT_L_F, evalCvtLF),
    cv(VT_R4, 0, nullptr), cv(VT_R4, ZOR_OP_CVT_D_F, evalCvtDF),
    cv(VT_R4, ZOR_OP_CVT_C_F, evalCvtCF), cv(VT_R4, ZOR_OP_CVT_DT_F, evalCvtDF),
    cv(VT_R4, ZOR_OP_CVT_STR_F, evalCvtStrF), NO, NO, NO, cv(VT_R4, ZOR_OP_CVT_V_F, nullptr)};
zorOpEntry dblEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_R8, ZOR_OP_CVT_I_D, evalCvtID), cv(VT_R8, ZOR_OP_CVT_L_D, evalCvtLD),
    cv(VT_R8, ZOR_OP_CVT_F_D, evalCvtFD), cv(VT_R8, 0, nullptr),
    cv(VT_R8, ZOR_OP_CVT_C_D, evalCvtCD), cv(VT_R8, ZOR_OP_CVT_DT_D, evalCvtDDt),
    cv(VT_R8, ZOR_OP_CVT_STR_D, evalCvtStrD), NO, NO, NO, cv(VT_R8, ZOR_OP_CVT_V_D, nullptr)};
zorOpEntry curEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_CY, ZOR_OP_CVT_I_C, evalCvtIC), cv(VT_CY, ZOR_OP_CVT_L_C, evalCvtLC),
    cv(VT_CY, ZOR_OP_CVT_F_C, evalCvtFC), cv(VT_CY, ZOR_OP_CVT_D_C, evalCvtDC),
    cv(VT_CY, 0, nullptr), cv(VT_CY, ZOR_OP_CVT_DT_C, evalCvtDC),
    cv(VT_CY, ZOR_OP_CVT_STR_C, evalCvtStrC), NO, NO, NO, cv(VT_CY, ZOR_OP_CVT_V_C, nullptr)};
// Numbers become dates through the evaluators for Double, since the payloads are alike. Text needs
// its own, because a date is written differently from a number.
zorOpEntry datEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_DATE, ZOR_OP_CVT_I_DT, evalCvtID), cv(VT_DATE, ZOR_OP_CVT_L_DT, evalCvtLD),
    cv(VT_DATE, ZOR_OP_CVT_F_DT, evalCvtFD), cv(VT_DATE, ZOR_OP_CVT_D_DT, evalCvtDDt),
    cv(VT_DATE, ZOR_OP_CVT_C_DT, evalCvtCD), cv(VT_DATE, 0, nullptr),
    cv(VT_DATE, ZOR_OP_CVT_STR_DT, evalCvtStrDt), NO, NO, NO,
    cv(VT_DATE, ZOR_OP_CVT_V_DT, nullptr)};
zorOpEntry strEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_STR, ZOR_OP_CVT_I_STR, evalCvtIStr, S), cv(VT_STR, ZOR_OP_CVT_L_STR, evalCvtLStr, S),
    cv(VT_STR, ZOR_OP_CVT_F_STR, evalCvtFStr, S), cv(VT_STR, ZOR_OP_CVT_D_STR, evalCvtDStr, S),
    cv(VT_STR, ZOR_OP_CVT_C_STR, evalCvtCStr, S), cv(VT_STR, ZOR_OP_CVT_DT_STR, evalCvtDtStr, S),
    cv(VT_STR, 0, nullptr), NO, NO, NO, cv(VT_STR, ZOR_OP_CVT_V_STR, nullptr, S)};
// All evaluators are null here; an entry supplies just the opcode and the result type.
zorOpEntry varEntries[ZOR_OP_ENTRIES] = {
    NO, cv(VT_VAR, ZOR_OP_CVT_I_V, nullptr), cv(VT_VAR, ZOR_OP_CVT_L_V, nullptr),
    cv(VT_VAR, ZOR_OP_CVT_F_V, nullptr), cv(VT_VAR, ZOR_OP_CVT_D_V, nullptr),
    cv(VT_VAR, ZOR_OP_CVT_C_V, nullptr), cv(VT_VAR, ZOR_OP_CVT_DT_V, nullptr),
    cv(VT_VAR, ZOR_OP_CVT_STR_V, nullptr, S), NO, NO, NO, cv(VT_VAR, 0, nullptr)};

}  // namespace

uint16_t selectConversion(zorContext *, uint16_t v, uint16_t) {
  // The rows start at Null, code 1, and have no place for code 0, so Empty must be given another
  // code before it can select an entry.
  if (v == VT_EMPTY) return VT_I2;  // Empty converts as Integer 0
  return v;                         // Null -> 1, Variant -> 12, else the source type
}

// Only a Null source has an entry in this record; the other sources meet NO.
zorConversion zorCvtNull = {"CNUL", nullptr, nullptr, selectConversion, nulEntries};
zorConversion zorCvtInteger = {"CINT", nullptr, nullptr, selectConversion, intEntries};
zorConversion zorCvtLong = {"CLNG", nullptr, nullptr, selectConversion, lngEntries};
zorConversion zorCvtSingle = {"CSNG", nullptr, nullptr, selectConversion, sngEntries};
zorConversion zorCvtDouble = {"CDBL", nullptr, nullptr, selectConversion, dblEntries};
zorConversion zorCvtCurrency = {"CCUR", nullptr, nullptr, selectConversion, curEntries};
zorConversion zorCvtDate = {"CVDATE", nullptr, nullptr, selectConversion, datEntries};
zorConversion zorCvtString = {"CSTR", nullptr, nullptr, selectConversion, strEntries};
zorConversion zorCvtVariant = {"CVAR", nullptr, nullptr, selectConversion, varEntries};

// The order is fixed by the target codes, so a record moved by one place would convert to the
// wrong type.
zorConversion *const zorConversionTable[ZOR_CONVERSION_TABLE_SIZE] = {
    nullptr,         &zorCvtNull,   &zorCvtInteger, &zorCvtLong, &zorCvtSingle,
    &zorCvtDouble,   &zorCvtCurrency, &zorCvtDate,  &zorCvtString, nullptr,
    nullptr,         nullptr,       &zorCvtVariant};

const zorConversion *conversionForTarget(uint16_t vt) {
  // The code is unsigned, so one bound is enough. A code inside the table can still give null, as
  // 9 does, so callers must test the result.
  return vt < ZOR_CONVERSION_TABLE_SIZE ? zorConversionTable[vt] : nullptr;
}
