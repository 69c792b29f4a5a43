// Conversion descriptor records (same layout as the operator records): per
// source type, the typed conversion opcode and the evaluator. The conversion
// table indexes them by target VARTYPE.
#pragma once
#include "operators.h"

extern zorConversion zorCvtNull;     // "CNUL"
extern zorConversion zorCvtInteger;  // "CINT"
extern zorConversion zorCvtLong;     // "CLNG"
extern zorConversion zorCvtSingle;   // "CSNG"
extern zorConversion zorCvtDouble;   // "CDBL"
extern zorConversion zorCvtCurrency; // "CCUR"
extern zorConversion zorCvtDate;     // "CVDATE"
extern zorConversion zorCvtString;   // "CSTR"
extern zorConversion zorCvtVariant;  // "CVAR"

// 13 entries by target VARTYPE: 1 CNUL, 2..8 CINT..CSTR, 12 CVAR; 0, 9, 10
// and 11 are null.
constexpr int ZOR_CONVERSION_TABLE_SIZE = 13;
extern zorConversion *const zorConversionTable[ZOR_CONVERSION_TABLE_SIZE];

// The conversion record for a target VARTYPE, or null.
const zorConversion *conversionForTarget(uint16_t vt);

// The conversion selector: Empty -> 2, Null -> 1, Variant -> 12, else the
// source vt.
uint16_t selectConversion(zorContext *, uint16_t v, uint16_t);

// Conversion evaluators (context, result payload, source payload), named
// after their opcodes; payloads as for the operator evaluators. Conversions
// from Date use the Double ones (plus evalCvtDtStr), conversions to Date the
// ones to Double (plus evalCvtDDt, a copy, and evalCvtStrDt).
ZOR_UNARY_EVAL(evalCvtLI); ZOR_UNARY_EVAL(evalCvtFI); ZOR_UNARY_EVAL(evalCvtDI);
ZOR_UNARY_EVAL(evalCvtCI); ZOR_UNARY_EVAL(evalCvtStrI);
ZOR_UNARY_EVAL(evalCvtIL); ZOR_UNARY_EVAL(evalCvtFL); ZOR_UNARY_EVAL(evalCvtDL);
ZOR_UNARY_EVAL(evalCvtCL); ZOR_UNARY_EVAL(evalCvtStrL);
ZOR_UNARY_EVAL(evalCvtIF); ZOR_UNARY_EVAL(evalCvtLF); ZOR_UNARY_EVAL(evalCvtDF);
ZOR_UNARY_EVAL(evalCvtCF); ZOR_UNARY_EVAL(evalCvtStrF);
ZOR_UNARY_EVAL(evalCvtID); ZOR_UNARY_EVAL(evalCvtLD); ZOR_UNARY_EVAL(evalCvtFD);
ZOR_UNARY_EVAL(evalCvtCD); ZOR_UNARY_EVAL(evalCvtStrD);
ZOR_UNARY_EVAL(evalCvtIC); ZOR_UNARY_EVAL(evalCvtLC); ZOR_UNARY_EVAL(evalCvtFC);
ZOR_UNARY_EVAL(evalCvtDC); ZOR_UNARY_EVAL(evalCvtStrC);
ZOR_UNARY_EVAL(evalCvtDDt); ZOR_UNARY_EVAL(evalCvtStrDt);
ZOR_UNARY_EVAL(evalCvtIStr); ZOR_UNARY_EVAL(evalCvtLStr); ZOR_UNARY_EVAL(evalCvtFStr);
ZOR_UNARY_EVAL(evalCvtDStr); ZOR_UNARY_EVAL(evalCvtCStr); ZOR_UNARY_EVAL(evalCvtDtStr);
