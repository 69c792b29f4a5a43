// Default types by first letter (DEFINT ... DEFVAR) and the datatype codes of
// type names written after AS.
//
// The letter table is process-wide: compiles never overlap (compile lock), and
// every module compile starts by emptying it.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorErrorSink;

// The built-in type words and DEFtype keywords, one row each: the type a word
// after AS gives (0 when the token is none of them), and the type a DEFtype
// keyword sets (0 when none).
zorDataType builtinTypeOfToken(int token);
zorDataType defTypeOfKeyword(int token);

// Empties the letter table (start of every module).
void resetDefTypes();

// One DEFtype item: `first` and `last` are letters (either case); last -1 for
// a single letter. Errors: -2400 a non-letter (item ignored), -2401 a range
// out of order (then applied swapped), -2402 a letter that already has a
// DEFtype (nothing of the range set). Returns 0 or the error reported.
int16_t compileDefType(zorErrorSink &sink, zorDataType type, int first, int last);

// The DEFtype of a letter (either case), 0 when none or not a letter.
zorDataType defTypeOfLetter(int letter);

// The default type of a name: its first letter's DEFtype, else Variant. A
// name that does not begin with a letter reports -2400 and is Single.
zorDataType defaultTypeOfName(zorErrorSink &sink, const char *name);

// The datatype of a user type name (record, dialog, data or class type, not a
// class hidden from declarations), looked up through the scope chain with the
// host asked; otherwise -2125 is reported (unless the statement already
// reported an error) and 0 returned.
zorDataType typeCodeOfName(zorErrorSink &sink, zorInstance *instance, const char *name);
