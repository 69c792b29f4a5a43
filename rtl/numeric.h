// Numeric and math builtins: rounding, signs and absolute values, the
// elementary functions, the Variant predicates (True is the Integer -1) and
// array bounds.
//
// Handlers follow the builtin convention: the context first; a Variant
// result is written into the result variant passed ahead of the context and
// its address returned. Errors are raised through rtlRaise.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

// INT, FIX.
double rtlInt(zorContext *ctx, double x);
double rtlFix(zorContext *ctx, double x);
zorVariant *rtlIntVar(zorVariant *result, zorContext *ctx, zorVariant *v);
zorVariant *rtlFixVar(zorVariant *result, zorContext *ctx, zorVariant *v);

// SGN, ABS.
int16_t rtlSgn(zorContext *ctx, double x);
int64_t rtlAbsCurrency(zorContext *ctx, int64_t x);  // Currency: value x 10000
double rtlAbsDouble(zorContext *ctx, double x);
float rtlAbsSingle(zorContext *ctx, float x);
int16_t rtlAbsInteger(zorContext *ctx, int16_t x);
int32_t rtlAbsLong(zorContext *ctx, int32_t x);
zorVariant *rtlAbsVar(zorVariant *result, zorContext *ctx, zorVariant *v);

// SIN, COS, TAN, ATN, EXP, LOG, SQR.
double rtlSin(zorContext *ctx, double x);
double rtlCos(zorContext *ctx, double x);
double rtlTan(zorContext *ctx, double x);
double rtlAtn(zorContext *ctx, double x);
double rtlExp(zorContext *ctx, double x);
double rtlLog(zorContext *ctx, double x);
double rtlSqr(zorContext *ctx, double x);

// ISNULL, ISEMPTY, ISMISSING, ISNUMERIC, ISDATE, VARTYPE.
int16_t rtlIsNull(zorContext *ctx, zorVariant *v);
int16_t rtlIsEmpty(zorContext *ctx, zorVariant *v);
int16_t rtlIsMissing(zorContext *ctx, zorVariant *v);
int16_t rtlIsNumeric(zorContext *ctx, zorVariant *v);
int16_t rtlIsDate(zorContext *ctx, zorVariant *v);
int16_t rtlVarType(zorContext *ctx, zorVariant *v);

// LBOUND, UBOUND of an array descriptor (its data is the array block).
int16_t rtlLBound(zorContext *ctx, zorStringDescr *array, int16_t dimension);
int16_t rtlUBound(zorContext *ctx, zorStringDescr *array, int16_t dimension);

// True when a Single or Double has all exponent bits set (infinity or NaN).
bool rtlNotFinite(double x);
bool rtlNotFiniteSingle(float x);
