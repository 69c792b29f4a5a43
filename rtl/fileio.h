// Record input and output of Binary and Random files (GET and PUT), LOC,
// LOCK and UNLOCK, and the file-name builtins FILELEN, FILEDATETIME,
// FILECOPY, GETATTR and SETATTR; plus the error and error-box helpers every
// file builtin shares.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"
#include "file_builtins.h"
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;

// Switches the system's critical-error and open-error boxes off for the
// life of the scope: file-system calls must fail with a code, never stop
// for a dialog.
class zorNoErrorBoxes {
public:
  zorNoErrorBoxes() : old_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~zorNoErrorBoxes() { SetErrorMode(old_); }
  zorNoErrorBoxes(const zorNoErrorBoxes &) = delete;
  zorNoErrorBoxes &operator=(const zorNoErrorBoxes &) = delete;

private:
  UINT old_;
};

// Posts an error on the builtin's context: the number and its message with
// the insert (for messages with a "%.40s"; null for none). The interpreter
// raises it after the call returns. Callers post only after releasing every
// lock they took.
void zorFilePostError(zorContext *context, int16_t number, const char *insert = nullptr);
// Raises an error through the run thread's error sink (which may unwind and
// not return); without a run thread the error is posted as above.
void zorFileRaise(zorContext *context, int16_t number, const char *insert = nullptr);

// The text of a descriptor as a NUL-terminated copy in buf (cut to size - 1
// characters); returns false when the text did not fit.
bool zorDescrText(const zorStringDescr *d, char *buf, size_t size);

// Flags of getStringItem / putStringItem.
enum : uint16_t {
  ZOR_RECSTR_PREFIX = 1,     // length prefix on Binary files too
  ZOR_RECSTR_NEW_BSTR = 2,   // GET: the target becomes a new engine string
};

// ---- record operations (GET and PUT) ---------------------------------------
// Each takes the slot lock of the file number and returns 0 or an error
// number; with raise set (or for the operations without that argument) the
// error is raised through the context after the lock is released.
int16_t beginRecordIO(zorContext *context, int16_t fileNumber);
int16_t getRecordBytes(zorContext *context, uint32_t count, void *destination, int16_t fileNumber,
                       int raise);
int16_t getStringItem(zorContext *context, uint16_t flags, zorStringDescr *descr,
                      int16_t fileNumber, int raise);
int16_t getVariantItem(zorContext *context, zorVariant *variant, int16_t fileNumber);
int16_t putRecordBytes(zorContext *context, uint32_t count, const void *source, int16_t fileNumber,
                       int raise);
int16_t putStringItem(zorContext *context, uint16_t flags, const zorStringDescr *descr,
                      int16_t fileNumber);
int16_t putVariantItem(zorContext *context, const zorVariant *variant, int16_t fileNumber);
int16_t endRecordPut(zorContext *context, int16_t fileNumber);

// The builtins of this family: file_builtins.h.
