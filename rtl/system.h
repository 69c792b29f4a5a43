// Builtins that reach the engine thread's surroundings: the command line.
#pragma once
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;

// COMMAND: the running thread's command line (ZorSetCommandLine, ZorRun).
zorStringDescr rtlCommand(zorContext *ctx);
zorVariant *rtlCommandVariant(zorVariant *result, zorContext *ctx);
