// Error builtins: ERR, ERL, ERR = n and ERROR / ERROR$, over the error
// record that the interpreter keeps in the running engine thread; and the
// one way the run-time library raises its errors.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

// Largest error text, terminator included.
#define ZOR_ERRFN_TEXT_SIZE 128

// Raises a run-time error on the context's engine thread: it unwinds to the
// interpreter when one runs the thread on this operating-system thread, else
// it is posted on the context (the interpreter raises it after the call).
// Callers must hold no lock and own nothing that needs releasing: the unwind
// does not return here. A context that is not a thread gets the error as its
// pending error number.
void rtlRaise(zorContext *ctx, int16_t number);

// The message text of an error number for the context's thread, into
// `out` (ZOR_ERRFN_TEXT_SIZE bytes): the thread's stored text when the
// number is its current error, else the engine's own text, else the host's
// error-text callback, else empty. Returns the length.
uint16_t errorText(zorContext *ctx, int16_t number, char *out);

int32_t rtlErl(zorContext *ctx);
int16_t rtlErr(zorContext *ctx);
void rtlErrStatement(zorContext *ctx, int16_t number);  // ERR = n
zorStringDescr rtlErrorString(zorContext *ctx);
zorStringDescr rtlErrorStringOf(zorContext *ctx, int16_t number);
zorVariant *rtlErrorVariant(zorVariant *result, zorContext *ctx);
zorVariant *rtlErrorVariantOf(zorVariant *result, zorContext *ctx, int16_t number);
