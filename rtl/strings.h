// String builtins: length, trimming, cutting, case, searching, comparing,
// number text (STR, VAL, HEX, OCT), fields, and the MID$ / LSET / RSET
// statements that overwrite a target in place.
//
// Handlers follow the builtin convention: the context first; a Variant
// result is written into the result variant passed ahead of the context and
// its address returned; a String result is returned as a new descriptor
// from the heap of the calling thread's instance. Errors are raised through
// rtlRaise after every temporary text of the call has been freed.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

// The Variant argument coercion: dst becomes a new Variant of type vt made
// from src. A missing optional argument becomes the empty String (vt String)
// or zero; anything else goes through the change-type operation. 0, or 13
// when the conversion fails (dst is then Empty).
int16_t coerceOptionalArg(zorContext *ctx, zorVariant *dst, const zorVariant *src, uint16_t vt);

// Follows by-reference Variants to the variant that holds the value.
const zorVariant *rtlVariantTarget(const zorVariant *v);

// LEN.
int32_t rtlLen(zorContext *ctx, zorStringDescr *s);
zorVariant *rtlLenVar(zorVariant *result, zorContext *ctx, zorVariant *v);

// LTRIM, RTRIM, TRIM.
zorStringDescr rtlLTrim(zorContext *ctx, zorStringDescr *s);
zorStringDescr rtlRTrim(zorContext *ctx, zorStringDescr *s);
zorStringDescr rtlTrim(zorContext *ctx, zorStringDescr *s);
zorVariant *rtlLTrimVar(zorVariant *result, zorContext *ctx, zorVariant *v);
zorVariant *rtlRTrimVar(zorVariant *result, zorContext *ctx, zorVariant *v);
zorVariant *rtlTrimVar(zorVariant *result, zorContext *ctx, zorVariant *v);

// LEFT, RIGHT, MID.
zorStringDescr rtlLeft(zorContext *ctx, zorStringDescr *s, int16_t n);
zorStringDescr rtlRight(zorContext *ctx, zorStringDescr *s, int16_t n);
zorVariant *rtlLeftVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t n);
zorVariant *rtlRightVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t n);
zorStringDescr rtlMid(zorContext *ctx, zorStringDescr *s, int16_t start, int16_t length);
zorStringDescr rtlMidRest(zorContext *ctx, zorStringDescr *s, int16_t start);
zorVariant *rtlMidVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t start,
                      int16_t length);
zorVariant *rtlMidRestVar(zorVariant *result, zorContext *ctx, zorVariant *v, int16_t start);

// CHR, ASC, LCASE, UCASE.
zorStringDescr rtlChr(zorContext *ctx, int16_t code);
zorVariant *rtlChrVar(zorVariant *result, zorContext *ctx, int16_t code);
int16_t rtlAsc(zorContext *ctx, zorStringDescr *s);
zorStringDescr rtlLCase(zorContext *ctx, zorStringDescr *s);
zorStringDescr rtlUCase(zorContext *ctx, zorStringDescr *s);
zorVariant *rtlLCaseVar(zorVariant *result, zorContext *ctx, zorVariant *v);
zorVariant *rtlUCaseVar(zorVariant *result, zorContext *ctx, zorVariant *v);

// INSTR (the _INSTR forms take Strings and compare bytes exactly), STRCOMP.
int16_t rtlInstrStrAt(zorContext *ctx, int16_t start, zorStringDescr *text,
                      zorStringDescr *search, int16_t compare);
int16_t rtlInstrStr(zorContext *ctx, zorStringDescr *text, zorStringDescr *search,
                    int16_t compare);
zorVariant *rtlInstr(zorVariant *result, zorContext *ctx, zorVariant *text, zorVariant *search,
                     int16_t compare);
zorVariant *rtlInstrAt(zorVariant *result, zorContext *ctx, int16_t start, zorVariant *text,
                       zorVariant *search, int16_t compare);
zorVariant *rtlStrComp(zorVariant *result, zorContext *ctx, zorVariant *a, zorVariant *b,
                       int16_t compare);

// SPACE, STRING.
zorStringDescr rtlSpace(zorContext *ctx, int16_t n);
zorVariant *rtlSpaceVar(zorVariant *result, zorContext *ctx, int16_t n);
zorStringDescr rtlString(zorContext *ctx, int16_t n, zorVariant *character);
zorVariant *rtlStringVar(zorVariant *result, zorContext *ctx, int16_t n, zorVariant *character);

// STR, VAL, HEX, OCT.
zorStringDescr rtlStr(zorContext *ctx, zorVariant *v);
zorVariant *rtlStrVar(zorVariant *result, zorContext *ctx, zorVariant *v);
double rtlVal(zorContext *ctx, zorStringDescr *s);
zorStringDescr rtlHex(zorContext *ctx, zorVariant *v);
zorVariant *rtlHexVar(zorVariant *result, zorContext *ctx, zorVariant *v);
zorStringDescr rtlOct(zorContext *ctx, zorVariant *v);
zorVariant *rtlOctVar(zorVariant *result, zorContext *ctx, zorVariant *v);

// GETFIELD, SETFIELD.
zorStringDescr rtlGetField(zorContext *ctx, zorStringDescr *text, int16_t n,
                           zorStringDescr *separators);
zorStringDescr rtlSetField(zorContext *ctx, zorStringDescr *text, int16_t n,
                           zorStringDescr *separators, zorStringDescr *replacement);

// MID$(target, start[, length]) = text. Fixed-length targets come as their
// length and buffer.
void rtlMidAssign(zorContext *ctx, zorStringDescr *text, int16_t length, int16_t start,
                  zorStringDescr *target);
void rtlMidAssign2(zorContext *ctx, zorStringDescr *text, int16_t start, zorStringDescr *target);
void rtlMidAssignFixed(zorContext *ctx, zorStringDescr *text, int16_t length, int16_t start,
                       int16_t targetLength, char *target);
void rtlMidAssign2Fixed(zorContext *ctx, zorStringDescr *text, int16_t start,
                        int16_t targetLength, char *target);
void rtlMidAssignVar(zorContext *ctx, zorStringDescr *text, int16_t length, int16_t start,
                     zorVariant *target);
void rtlMidAssign2Var(zorContext *ctx, zorStringDescr *text, int16_t start, zorVariant *target);

// LSET / RSET target = text.
void rtlLSet(zorContext *ctx, zorStringDescr *source, zorStringDescr *target);
void rtlLSetFixed(zorContext *ctx, zorStringDescr *source, int16_t targetLength, char *target);
void rtlLSetVar(zorContext *ctx, zorStringDescr *source, zorVariant *target);
void rtlRSet(zorContext *ctx, zorStringDescr *source, zorStringDescr *target);
void rtlRSetFixed(zorContext *ctx, zorStringDescr *source, int16_t targetLength, char *target);
void rtlRSetVar(zorContext *ctx, zorStringDescr *source, zorVariant *target);

// --- pieces shared with the other run-time families ---

// Reads the leading number of a text as VAL does: 0 with *out, or 6.
int16_t valOfText(const char *text, uint32_t length, double *out);
// STR's text of a Variant into buf (40 bytes): 0 with the length in *length,
// or the error (94 Null, 13 other types).
int16_t strOfVariant(const zorVariant *v, char *buf, uint32_t *length);
