// The Variant and data instruction families of the interpreter.
//   zorRegisterVariantOps: Variant loads and stores, conversions to and from
//     Variant, by-reference and by-value Variant arguments, the Variant
//     operators and LIKE (dispatch_variant.cpp).
//   zorRegisterDataOps: strings, fixed-length strings, records, arrays,
//     REDIM, ERASE and the copy-back of array elements passed by reference
//     (dispatch_data.cpp).
#pragma once
#include <stdint.h>
#include "execute.h"
#include "zor_string.h"

void zorRegisterVariantOps(zorOpHandler *t);
void zorRegisterDataOps(zorOpHandler *t);

// Copies min(length, size) bytes of the text into the buffer and fills the
// rest of its `size` bytes with blanks (no terminator).
void storeFixedString(uint8_t *buffer, uint16_t size, const zorStringDescr *text);

// Operator failures meaning "operand types not accepted" become 13 "Type
// mismatch"; other numbers are unchanged.
int16_t mapConvertError(int16_t number);
