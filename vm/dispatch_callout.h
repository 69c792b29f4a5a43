// The call-out instruction family of the interpreter: builtin calls
// (BUILTIN_B, BUILTIN_W), external-procedure calls (OP_CALL, OP_CALL_NOARGS,
// CALL_FS, CALL_NOARGS_FS) and PUSH_CONTEXT. Every call leaves p-code through
// the native-call marshaller with the thread lock released.
#pragma once
#include <stdint.h>
#include "execute.h"

void zorRegisterCalloutOps(zorOpHandler *t);

