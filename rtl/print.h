// PRINT, PRINT #, WRITE # and the emit channel: a statement is a start call,
// one call per item (with the delimiter that follows it) and an end call.
// The items collect text in the statement's output record; the end call
// writes it to the file or hands it to the host through userIO.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;
class zorThread;

// Statement output record, one per running print statement.
struct zorPrintBuffer {
  int16_t fileNumber;  // 0 screen and emit channel, 1..255 a file
  char *text;          // the collected text (engine heap)
  uint16_t capacity;   // bytes allocated for text
  uint16_t length;     // bytes collected
  uint8_t flags;       // ZOR_PRINT_*
};

enum : uint8_t {
  ZOR_PRINT_WRITE_ITEM = 2,  // a WRITE item has been written
  ZOR_PRINT_EMIT = 4,        // the statement goes to the host's emit channel
  ZOR_PRINT_KEPT = 0x80,     // kept after the host suspended the delivery
};

// Delimiter codes passed with each item.
enum : int16_t {
  ZOR_DELIM_NONE = 0,       // the item is followed by Tab or Spc
  ZOR_DELIM_COMMA = 1,
  ZOR_DELIM_SEMICOLON = 2,
  ZOR_DELIM_END = 3,
};

// Flags of userIO.
enum : uint16_t {
  ZOR_UIO_STATEMENT_FLAGS = 0x000F,
  ZOR_UIO_INPUT = 0x0010,
  ZOR_UIO_EMIT = 0x0020,
};

// The host's user-I/O answer that asks the engine to suspend the thread.
inline constexpr int16_t ZOR_UIO_SUSPEND = -1083;

// Where the running statement's record is kept. The default keeps it in the
// engine thread; the interpreter installs a hook returning the slot in the
// current frame header, so that an abandoned statement is found at unwind.
typedef void **(*zorOutputRecordSlotFn)(zorThread *thread);
void zorSetOutputRecordSlot(zorOutputRecordSlotFn fn);
void **zorOutputRecordSlot(zorThread *thread);

// Ends an abandoned statement (an error unwound through it): frees the
// record without writing or raising.
void flushOutputStatement(zorContext *context, zorPrintBuffer *record);

// All screen input and output reach the host here. text may be null. With
// ZOR_UIO_INPUT the answer is stored in *answer (a new descriptor owned by
// the caller; empty when the host gave nothing). Returns 0, or
// ZOR_UIO_SUSPEND when the host suspended the thread (no answer then).
int16_t userIO(zorContext *context, const zorStringDescr *text, uint16_t flags,
               zorStringDescr *answer);

// The thread's in-I/O mark (set while userIO talks to the host).
bool zorThreadInIO(zorContext *context);
void zorSetThreadInIO(zorContext *context, bool on);

// Shows text in the built-in output box. Installed by the dialog layer;
// without it the text goes to the debugger output.
typedef void (*zorOutputBoxFn)(zorContext *context, const char *text, uint16_t length);
// Runs the InputBox dialog: prompt (counted), title and default text (null
// for none), position (0x8000: centred), flags bit 0 for a password box.
// Returns 0 with the typed text in *answer (a new descriptor), or non-zero
// when no dialog could be shown.
typedef int16_t (*zorInputDialogFn)(zorContext *context, const char *prompt, uint16_t length,
                                    const char *title, const char *defaultText, int16_t x,
                                    int16_t y, int16_t flags, zorStringDescr *answer);
// The installed InputBox dialog, or null.
zorInputDialogFn zorInputDialog();
void zorSetScreenDialogs(zorOutputBoxFn outputBox, zorInputDialogFn inputDialog);

// ---- builtins -------------------------------------------------------------
void rtlOutputInit(zorContext *ctx, int16_t fileNumber);
void rtlScreenOutputInit(zorContext *ctx);
void rtlPrintInt(zorContext *ctx, int16_t value, int16_t delim);
void rtlPrintLong(zorContext *ctx, int32_t value, int16_t delim);
void rtlPrintFloat(zorContext *ctx, float value, int16_t delim);
void rtlPrintDouble(zorContext *ctx, double value, int16_t delim);
void rtlPrintCur(zorContext *ctx, int64_t value, int16_t delim);
void rtlPrintStr(zorContext *ctx, const zorStringDescr *value, int16_t delim);
void rtlPrintVar(zorContext *ctx, const zorVariant *value, int16_t delim);
void rtlPrintDelim(zorContext *ctx, int16_t delim);
void rtlSpc(zorContext *ctx, int16_t count);
void rtlTab(zorContext *ctx, int16_t column);
void rtlWriteInt(zorContext *ctx, int16_t value);
void rtlWriteLong(zorContext *ctx, int32_t value);
void rtlWriteFloat(zorContext *ctx, float value);
void rtlWriteDouble(zorContext *ctx, double value);
void rtlWriteCur(zorContext *ctx, int64_t value);
void rtlWriteStr(zorContext *ctx, const zorStringDescr *value);
void rtlWriteVar(zorContext *ctx, const zorVariant *value);
void rtlOutputTerm(zorContext *ctx);
void rtlOutputTermFlags(zorContext *ctx, int16_t flags);
void rtlWidth(zorContext *ctx, int16_t fileNumber, int16_t width);
