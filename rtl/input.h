// INPUT #, LINE INPUT #, INPUT$ and INPUT / LINE INPUT from the user. A
// statement is a start call, one call per target and an end call; the items
// scan the thread's input buffer. For files the buffer is filled in blocks
// and the end call moves the file back to just after the bytes used.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;
class zorThread;

// Input state of one running statement. The thread keeps a stack of them
// (innermost first): an item of INPUT # may call a function that runs an
// INPUT # of its own, and the outer statement must survive it.
struct zorInputState {
  int16_t fileNumber;      // 0 for input from the user
  char *buffer;            // the bytes read so far (engine heap)
  uint16_t valid;          // bytes in the buffer
  uint16_t scan;           // next byte to examine
  uint16_t endFlag;        // bit 0: no more data will come
  uint32_t startPosition;  // the file's position when the statement started
  uint16_t capacity;       // bytes allocated for buffer
  uint16_t depth;          // the thread's call depth when the statement started
  zorInputState *outer;    // the statement this one runs inside, or null
};

enum : uint16_t { ZOR_INPUT_END = 1 };

// Frees the thread's input states without touching the files (thread end).
void zorDropInputState(zorThread *thread);

// ---- builtins -------------------------------------------------------------
void rtlFileInputInit(zorContext *ctx, int16_t fileNumber);
void rtlUserInputInit(zorContext *ctx, const zorStringDescr *prompt);
void rtlInputInt(zorContext *ctx, int16_t *target);
void rtlInputLong(zorContext *ctx, int32_t *target);
void rtlInputFloat(zorContext *ctx, float *target);
void rtlInputDouble(zorContext *ctx, double *target);
void rtlInputCurrency(zorContext *ctx, int64_t *target);
void rtlInputStr(zorContext *ctx, zorStringDescr *target);
void rtlInputVar(zorContext *ctx, zorVariant *target);
void rtlLineInput(zorContext *ctx, zorStringDescr *target);
void rtlInputTerm(zorContext *ctx);
// INPUT$(count, #n): String result (descriptor) and Variant result.
zorStringDescr rtlInputChars(zorContext *ctx, int16_t count, int16_t fileNumber);
// The same descriptor as the 64-bit value the builtin call returns.
uint64_t rtlInputCharsBits(zorContext *ctx, int16_t count, int16_t fileNumber);
zorVariant *rtlInputCharsVar(zorVariant *result, zorContext *ctx, int16_t count,
                             int16_t fileNumber);
