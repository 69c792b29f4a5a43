// The instance's host callbacks as the engine calls them: the yield
// schedule, the event lists and the user-I/O and emit callbacks.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_callback.h"

class zorInstance;

// Yield schedule modes.
#define ZOR_YIELD_MODE_COUNT 0  // every `countdown` statements
#define ZOR_YIELD_MODE_NONE 1   // no periodic calls
#define ZOR_YIELD_MODE_TIMED 2  // at most every interval milliseconds
#define ZOR_YIELD_NEVER_COUNT 0x7FFF

// Sets mode, countdown and deadline from an interval (0 none, 1 every
// statement, -n every n statements, n >= 2 every n ms).
void zorSetYieldSchedule(zorInstance *instance, int16_t interval);
// Makes a running thread meet a stop request at its next statement.
void zorYieldEveryStatement(zorInstance *instance);

// Calls the entries of list n (2, 3 or 4) in order with (n, context) until one
// answers non-zero, which is returned; 0 when all answer 0 or the list is
// empty; ZOR_ERR_BAD_CALLBACK_LIST above 7.
int16_t fireCallbacks(zorInstance *instance, uint16_t list, zorContext *context);

// The yield callback in its installed form; 0 when none is installed.
int16_t zorCallYield(zorInstance *instance, int16_t code, zorContext *context);
// The user-I/O callback in its installed form (answer null for output).
// 0 when none is installed.
int16_t zorCallUserIO(zorInstance *instance, zorStringDescr *text, zorStringDescr *answer,
                      zorContext *context);
// The emit callback; nothing when none is installed.
void zorCallEmit(zorInstance *instance, zorStringDescr *text, uint16_t statementFlags);
