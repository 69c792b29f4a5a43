// PRINT and WRITE output: the statement's output record, its items, and its
// delivery to a file (with _lwrite) or to the host through userIO.
#include "print.h"
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include "callbacks.h"
#include "context.h"
#include "currency.h"
#include "errors.h"
#include "fileio.h"
#include "filetable.h"
#include "format.h"
#include "instance.h"
#include "numtext.h"
#include "thread.h"
#include "threaderr.h"
#include "zor_heap.h"

namespace {

// Builds the text of one output statement in a heap record and delivers it when the statement
// ends. An init call puts a new record in the thread's slot, item calls append to the record found
// there, and a term call writes it to the file or hands it to userIO. When an append runs out of
// memory the record is freed at once, and later item calls find an empty slot and do nothing. A
// file's column and width live in its table entry and are reached under the file's lock. A
// suspended delivery keeps its record in the slot so that the term call can run again.
constexpr uint16_t kZone = 14;
// Record text grows in steps of this many bytes, so short items do not each cause a reallocation.
constexpr uint32_t kGrowStep = 128;

void **defaultSlot(zorThread *thread) { return &thread->printRecord; }
// Decides where a thread's current record pointer is kept. Every access goes through
// zorOutputRecordSlot, so replacing this function moves the slot for all of them.
zorOutputRecordSlotFn slotFn = defaultSlot;
zorOutputBoxFn outputBoxFn = nullptr;
zorInputDialogFn inputDialogFn = nullptr;

zorThread *threadOf(zorContext *ctx) { return ctx ? ctx->getRunThread() : nullptr; }

// A non-null result also proves that the context and its run thread exist, which endStatement
// relies on when it uses ctx without a test of its own.
zorPrintBuffer *currentRecord(zorContext *ctx) {
  zorThread *t = threadOf(ctx);
  if (!t) return nullptr;
  void **slot = zorOutputRecordSlot(t);
  return slot ? static_cast<zorPrintBuffer *>(*slot) : nullptr;
}

// Empties the slot before the memory goes, so no later item call can find a freed record. A slot
// that already holds another record is left alone.
void freeRecord(zorContext *ctx, zorPrintBuffer *rec) {
  if (!rec) return;
  if (zorThread *t = threadOf(ctx)) {
    void **slot = zorOutputRecordSlot(t);
    if (slot && *slot == rec) *slot = nullptr;
  }
  ZorFreeMem(rec->text);
  ZorFreeMem(rec);
}

// A new record in the current slot (a record left by an abandoned
// statement is dropped first). Posts 7 and returns null when memory is short.
zorPrintBuffer *newRecord(zorContext *ctx, int16_t fileNumber) {
  zorThread *t = threadOf(ctx);
  void **slot = t ? zorOutputRecordSlot(t) : nullptr;
  if (!slot) {
    zorFilePostError(ctx, ZOR_ERR_ILLEGAL_CALL);
    return nullptr;
  }
  if (*slot) flushOutputStatement(ctx, static_cast<zorPrintBuffer *>(*slot));
  auto *rec = static_cast<zorPrintBuffer *>(t->instance->alloc(sizeof(zorPrintBuffer)));
  char *text = static_cast<char *>(t->instance->alloc(kGrowStep));
  // Either allocation may have failed alone, so both are released before the error is posted; the
  // slot stays empty.
  if (!rec || !text) {
    ZorFreeMem(rec);
    ZorFreeMem(text);
    zorFilePostError(ctx, ZOR_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  rec->fileNumber = fileNumber;
  rec->text = text;
  rec->capacity = (uint16_t)kGrowStep;
  rec->length = 0;
  rec->flags = 0;
  *slot = rec;
  return rec;
}

// The file's column and width (0, 0 when the file has gone).
void fileColumn(zorContext *ctx, const zorPrintBuffer *rec, uint16_t *column, uint16_t *width) {
  *column = 0;
  *width = 0;
  zorOpenFile *f;
  // The lock is taken for each access and not held across the statement, so the file can be closed
  // between two items. The zeros set above then mean no column and no wrapping.
  if (zorLockFileNumber(ctx, rec->fileNumber, &f) != 0) return;
  *column = f->column;
  *width = f->width;
  zorUnlockFileNumber(ctx, rec->fileNumber);
}

void setFileColumn(zorContext *ctx, const zorPrintBuffer *rec, uint16_t column) {
  zorOpenFile *f;
  if (zorLockFileNumber(ctx, rec->fileNumber, &f) != 0) return;
  f->column = column;
  zorUnlockFileNumber(ctx, rec->fileNumber);
}

// Appends text. The length and capacity are 16-bit: a statement text that
// would pass 65535 bytes cannot grow, so the statement is ended with 7
// rather than letting the capacity wrap and the copy overrun the block.
bool append(zorContext *ctx, zorPrintBuffer *rec, const char *s, uint32_t n) {
  // On false the record has already been freed and the error posted, so a caller must return
  // without touching rec again.
  if (n == 0) return true;
  uint32_t need = (uint32_t)rec->length + n;
  if (need > rec->capacity) {
    // Rounds up to a whole step above the need: 130 bytes give 256, and an exact 256 gives 384. A
    // need of 65500 would give 65536, which does not fit the 16-bit capacity, hence the cap of
    // 65535.
    uint32_t cap = (need / kGrowStep + 1) * kGrowStep;
    if (cap > 0xFFFF) cap = 0xFFFF;
    void *grown = need <= 0xFFFF ? ZorReallocMem(rec->text, cap) : nullptr;
    if (!grown) {
      freeRecord(ctx, rec);
      zorFilePostError(ctx, ZOR_ERR_OUT_OF_MEMORY);
      return false;
    }
    rec->text = static_cast<char *>(grown);
    rec->capacity = (uint16_t)cap;
  }
  memcpy(rec->text + rec->length, s, n);
  rec->length = (uint16_t)need;
  if (rec->fileNumber > 0) {
    zorOpenFile *f;
    if (zorLockFileNumber(ctx, rec->fileNumber, &f) == 0) {
      // Counts every byte as one column, line ends included, so whoever appends a line end has to
      // reset the column afterwards. The sum stops at 65535 instead of wrapping to a small column.
      uint32_t col = (uint32_t)f->column + n;
      f->column = (uint16_t)(col > 0xFFFF ? 0xFFFF : col);
      zorUnlockFileNumber(ctx, rec->fileNumber);
    }
  }
  return true;
}

bool append(zorContext *ctx, zorPrintBuffer *rec, const char *s) {
  return append(ctx, rec, s, (uint32_t)strlen(s));
}

// Works in pieces of up to 64 blanks, so 150 blanks take three appends of 64, 64 and 22. It stops
// at the first failure because the record is gone by then.
bool appendBlanks(zorContext *ctx, zorPrintBuffer *rec, uint32_t n) {
  char blanks[64];
  memset(blanks, ' ', sizeof blanks);
  while (n) {
    uint32_t k = n < sizeof blanks ? n : (uint32_t)sizeof blanks;
    if (!append(ctx, rec, blanks, k)) return false;
    n -= k;
  }
  return true;
}

bool newLine(zorContext *ctx, zorPrintBuffer *rec) {
  if (!append(ctx, rec, "\r\n", 2)) return false;
  // The append counted the line end as two columns; the next character really starts at column 0.
  if (rec->fileNumber > 0) setFileColumn(ctx, rec, 0);
  return true;
}

// Before a PRINT item on a file: a new line when the item would pass the
// file's width.
bool widthWrap(zorContext *ctx, zorPrintBuffer *rec, uint32_t itemLength) {
  if (rec->fileNumber <= 0) return true;
  uint16_t col, width;
  fileColumn(ctx, rec, &col, &width);
  // With width 80 and column 75, an item of 5 still fits and one of 6 moves to a new line. At
  // column 0 there is no wrap, so an item longer than the whole width is written as it is, not
  // preceded by an empty line.
  if (width && col && (uint32_t)col + itemLength > width) return newLine(ctx, rec);
  return true;
}

void delimiter(zorContext *ctx, zorPrintBuffer *rec, int16_t delim) {
  if (delim == ZOR_DELIM_COMMA) {
    if (rec->fileNumber > 0) {
      uint16_t col, width;
      fileColumn(ctx, rec, &col, &width);
      // Blanks up to the next 14-column print zone: column 20 needs 8 to reach 28, and column 28
      // needs a full 14.
      uint16_t pad = (uint16_t)(kZone - col % kZone);
      if (!widthWrap(ctx, rec, pad)) return;
      // Read again because the wrap may just have set the column to 0, in which case the new line
      // takes the place of the padding.
      fileColumn(ctx, rec, &col, &width);
      if (col != 0) appendBlanks(ctx, rec, pad);
    } else {
      // A screen or emit record has no file column, so the length of its text so far stands in for
      // one.
      appendBlanks(ctx, rec, kZone - rec->length % kZone);
    }
  } else if (delim == ZOR_DELIM_END) {
    // Leaves the file column counting these two bytes; endStatement sets it to 0 when it sees the
    // line end.
    append(ctx, rec, "\r\n", 2);
  }
}

// A number item: a blank before a number that is not negative, one after.
void printNumber(zorContext *ctx, const char *text, bool negative, int16_t delim) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec) return;
  uint32_t n = (uint32_t)strlen(text);
  // The wrap is decided for the number with its blanks, so they stay on one line: 42 takes four
  // places as " 42 ", and -42 also takes four as "-42 ".
  if (!widthWrap(ctx, rec, n + 1 + (negative ? 0 : 1))) return;
  if (!negative && !append(ctx, rec, " ", 1)) return;
  if (!append(ctx, rec, text, n) || !append(ctx, rec, " ", 1)) return;
  delimiter(ctx, rec, delim);
}

void printText(zorContext *ctx, const char *s, uint32_t n, int16_t delim) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec) return;
  // The item is never split: the wrap is decided for its full length before any of it is appended.
  if (!widthWrap(ctx, rec, n) || !append(ctx, rec, s, n)) return;
  delimiter(ctx, rec, delim);
}

const zorVariant *resolve(const zorVariant *v) {
  while (v && (v->vt & ZOR_VAR_BYREF)) v = static_cast<const zorVariant *>(v->byref);
  return v;
}

// Single is written with 7 significant digits and Double with 15. The -1 for other types is not a
// length, so callers must select a numeric type first.
int numberText(const zorVariant *v, char *buf) {
  switch (v->vt) {
    case ZOR_VAR_INTEGER: return sprintf(buf, "%d", v->iVal);
    case ZOR_VAR_LONG: return sprintf(buf, "%ld", (long)v->lVal);
    case ZOR_VAR_SINGLE: return formatSignificant(v->fltVal, 7, buf);
    case ZOR_VAR_DOUBLE: return formatSignificant(v->dblVal, 15, buf);
    case ZOR_VAR_CURRENCY: return formatCurrency(v->cyVal, buf);
    default: return -1;
  }
}

bool isNegative(const zorVariant *v) {
  switch (v->vt) {
    case ZOR_VAR_INTEGER: return v->iVal < 0;
    case ZOR_VAR_LONG: return v->lVal < 0;
    case ZOR_VAR_SINGLE: return v->fltVal < 0;
    case ZOR_VAR_DOUBLE: return v->dblVal < 0;
    case ZOR_VAR_CURRENCY: return v->cyVal < 0;
    default: return false;
  }
}

// A WRITE item: its comma, then the text.
void writeText(zorContext *ctx, const char *s, uint32_t n, bool quoted) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec) return;
  // The flag is clear for the first item alone, so commas fall between items and none leads the
  // line. WRITE items skip widthWrap, so a record is not broken by the file's width.
  if ((rec->flags & ZOR_PRINT_WRITE_ITEM) && !append(ctx, rec, ",", 1)) return;
  rec->flags |= ZOR_PRINT_WRITE_ITEM;
  if (quoted && !append(ctx, rec, "\"", 1)) return;
  if (!append(ctx, rec, s, n)) return;
  if (quoted) append(ctx, rec, "\"", 1);
}

// Ends the statement: writes or delivers the text, then frees the record
// (an abandoned statement goes through flushOutputStatement instead).
void endStatement(zorContext *ctx, uint16_t statementFlags) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec) return;
  // Set when an earlier delivery of this same record was suspended. Such a record goes straight to
  // userIO again.
  bool redeliver = (rec->flags & ZOR_PRINT_KEPT) != 0;
  // A screen delivery that did not finish leaves the mark set: the screen
  // text of such a statement is dropped. File output does not depend on the
  // screen, so a stale mark must not lose it.
  if (!redeliver && rec->fileNumber <= 0 && zorThreadInIO(ctx)) {
    freeRecord(ctx, rec);
    return;
  }

  if (!redeliver && rec->fileNumber > 0) {
    // WRITE items bring no line end of their own, so it is added here. An empty record also gets
    // one, which is how a PRINT without items makes a blank line.
    if ((rec->flags & ZOR_PRINT_WRITE_ITEM) || rec->length == 0) {
      if (!append(ctx, rec, "\r\n", 2)) return;
    }
    int16_t err = 0;
    zorOpenFile *f;
    // The file may have been closed since the statement began, so the number is looked up once
    // more before the handle is used.
    if (zorLockFileNumber(ctx, rec->fileNumber, &f) != 0) {
      err = ZOR_ERR_BAD_FILE_NUMBER;
    } else {
      UINT written = _lwrite(f->handle, rec->text, rec->length);
      // A short write counts as failure too. The drive is asked first for a more exact error, and
      // a full disk is assumed when it reports none.
      if (written == (UINT)HFILE_ERROR || written != rec->length) {
        err = zorCheckDrive(f->path);
        if (!err) err = ZOR_ERR_DISK_FULL;
      }
      // Corrects the column that append advanced over the line end. Without a line end the column
      // stands, so the next PRINT to this file continues on the same line.
      if (rec->length >= 2 && rec->text[rec->length - 2] == '\r' && rec->text[rec->length - 1] == '\n')
        f->column = 0;
      zorUnlockFileNumber(ctx, rec->fileNumber);
    }
    // The error waits until the record is freed and the file unlocked, so neither is still held
    // when it is posted.
    freeRecord(ctx, rec);
    if (err) zorFilePostError(ctx, err);
    return;
  }

  zorInstance *inst = ctx->getInstance();
  // The closing line end is kept just for a host that has a userIO callback and asked for it;
  // otherwise one CR LF pair is cut off the end.
  bool keep = inst && inst->userIOCallback && (inst->flags & ZOR_IF_KEEP_CRLF);
  bool stripped = false;
  if (!keep && rec->length >= 2 && rec->text[rec->length - 2] == '\r' &&
      rec->text[rec->length - 1] == '\n') {
    rec->length -= 2;
    stripped = true;
  }
  // Borrows the record's text and does not own it, so it is valid no longer than the record.
  zorStringDescr text = {ZOR_DESCR_FOREIGN, rec->length, rec->length ? rec->text : nullptr};
  // On the second run the flags come from the record and the argument is ignored, so both
  // deliveries look alike to the host.
  if (redeliver) statementFlags = (uint16_t)(rec->flags >> 3 & 0x0F);  // kept with the record
  uint16_t flags = statementFlags & ZOR_UIO_STATEMENT_FLAGS;
  if (rec->flags & ZOR_PRINT_EMIT) flags |= ZOR_UIO_EMIT;
  if (userIO(ctx, rec->length ? &text : nullptr, flags, nullptr) == ZOR_UIO_SUSPEND) {
    // Only the length was shortened and the two bytes are still in the buffer. Restoring it lets
    // the next run strip the same pair, and not a further one from text that ends in several.
    if (stripped) rec->length += 2;
    // Keep the statement flags with the record: the call runs again on resume.
    rec->flags = (uint8_t)((rec->flags & (ZOR_PRINT_WRITE_ITEM | ZOR_PRINT_EMIT)) | ZOR_PRINT_KEPT |
                           ((statementFlags & 0x0F) << 3));
    return;
  }
  freeRecord(ctx, rec);
}

// Frees a descriptor the host filled, when its block is an engine block
// (a host may also point the answer at its own memory).
void releaseHostAnswer(zorStringDescr *d) {
  if (!d->data) return;
  // The owned flag alone does not prove where the block came from, so the heap is queried and the
  // block is freed only if one is found. Blocks with other flags, apart from a BSTR, are left to
  // the host.
  if (d->flags == ZOR_DESCR_OWNED) {
    zorHeap *heap = nullptr;
    ZorQueryHeap(d->data, &heap);
    if (heap) ZorFreeDescr(d);
  } else if (d->flags == ZOR_DESCR_BSTR) {
    ZorFreeDescr(d);
  }
}

}  // namespace

// ---- record slot, in-I/O mark and host delivery -----------------------------

void zorSetOutputRecordSlot(zorOutputRecordSlotFn fn) { slotFn = fn ? fn : defaultSlot; }
void **zorOutputRecordSlot(zorThread *thread) { return thread ? slotFn(thread) : nullptr; }

// Drops the text without writing it anywhere; endStatement is the path that delivers.
void flushOutputStatement(zorContext *context, zorPrintBuffer *record) {
  if (!record) return;
  if (zorThread *t = threadOf(context)) {
    void **slot = zorOutputRecordSlot(t);
    if (slot && *slot == record) *slot = nullptr;
  }
  ZorFreeMem(record->text);
  ZorFreeMem(record);
}

bool zorThreadInIO(zorContext *context) {
  zorThread *t = threadOf(context);
  return t && t->workArea && (t->workArea->flags & ZOR_WORKAREA_IN_USER_IO);
}

void zorSetThreadInIO(zorContext *context, bool on) {
  zorThread *t = threadOf(context);
  if (!t) return;
  // Setting the mark asks the thread for its work area, while clearing looks at the present one,
  // so there is nothing to clear when the thread has none.
  auto *wa = static_cast<zorThreadWorkArea *>(on ? t->getWorkArea() : t->workArea);
  if (!wa) return;
  if (on)
    wa->flags |= ZOR_WORKAREA_IN_USER_IO;
  else
    wa->flags &= (uint16_t)~ZOR_WORKAREA_IN_USER_IO;
}

zorInputDialogFn zorInputDialog() { return inputDialogFn; }

void zorSetScreenDialogs(zorOutputBoxFn outputBox, zorInputDialogFn inputDialog) {
  outputBoxFn = outputBox;
  inputDialogFn = inputDialog;
}

int16_t userIO(zorContext *context, const zorStringDescr *text, uint16_t flags,
               zorStringDescr *answer) {
  // Emptied first, so the caller can read or free the answer after any outcome, including errors
  // and suspension.
  if (answer) *answer = zorStringDescr{};
  zorThread *t = threadOf(context);
  zorInstance *inst = context ? context->getInstance() : nullptr;
  if (!inst) return ZOR_ERR_ILLEGAL_CALL;
  // Stays set while the output is with the host or a dialog. Each return below clears it; if
  // control leaves some other way, the mark remains, and endStatement reads that as an unfinished
  // delivery.
  zorSetThreadInIO(context, true);
  zorStringDescr empty = {};
  zorStringDescr shown = text ? *text : empty;

  // The order sets the priority: emit output first, then the host's userIO callback, then the
  // built-in dialogs, with the system box last.
  if (flags & ZOR_UIO_EMIT) {
    if (t) ZorClrResuming(context);
    zorCallEmit(inst, &shown, flags & ZOR_UIO_STATEMENT_FLAGS);
  } else if (inst->userIOCallback) {
    if (t) ZorClrResuming(context);
    zorStringDescr reply = {};
    // The host runs with the in-interpreter mark off. The earlier value is put back, not simply
    // true, so nested calls return to the state they found.
    bool wasIn = zorInInterpreter();
    zorSetInInterpreter(false);
    int16_t r = zorCallUserIO(inst, &shown, (flags & ZOR_UIO_INPUT) ? &reply : nullptr, context);
    zorSetInInterpreter(wasIn);
    if (r == ZOR_UIO_SUSPEND) {
      // Even a suspended call may have filled the reply, so it is released here; the repeated call
      // starts with a fresh one.
      releaseHostAnswer(&reply);
      zorSetThreadInIO(context, false);
      if (t) ZorThreadSuspend(t);
      return ZOR_UIO_SUSPEND;
    }
    // The answer becomes an engine copy, which allows the host's own block to be released right
    // after. An empty reply leaves the answer empty.
    if ((flags & ZOR_UIO_INPUT) && answer && reply.length && reply.data)
      *answer = ZorCreateStringDescr(context, reply.data, reply.length);
    releaseHostAnswer(&reply);
  } else if (flags & ZOR_UIO_INPUT) {
    zorStringDescr typed = {};
    int16_t st = inputDialogFn ? inputDialogFn(context, shown.data, shown.length, nullptr, nullptr,
                                               (int16_t)0x8000, (int16_t)0x8000, 0, &typed)
                               : (int16_t)ZOR_ERR_ILLEGAL_CALL;
    // A dialog that fails or is not installed passes its status to the caller, with the answer
    // still empty.
    if (st) {
      zorSetThreadInIO(context, false);
      return st;
    }
    // The typed text passes to the caller, who then owns it. With nobody to take it, it is freed
    // here.
    if (answer)
      *answer = typed;
    else
      ZorFreeDescr(&typed);
  } else if (outputBoxFn) {
    outputBoxFn(context, shown.data, shown.length);
  } else {
    // No dialog layer: a plain system box with the text alone.
    char *z = static_cast<char *>(inst->alloc((uint32_t)shown.length + 1));
    if (z) {
      if (shown.length) memcpy(z, shown.data, shown.length);
      MessageBoxA(t ? t->parentWnd : nullptr, z, inst->resText(ZOR_RT_MSGBOX_TITLE),
                  MB_OK | MB_TASKMODAL);
      ZorFreeMem(z);
    }
  }
  zorSetThreadInIO(context, false);
  return 0;
}

// ---- builtins -----------------------------------------------------------------

void rtlOutputInit(zorContext *ctx, int16_t fileNumber) {
  if (!ctx) return;
  // The number -1 selects the host's emit callback instead of a file. Its record carries file
  // number 0, so the column and width rules for files do not apply to it.
  if (fileNumber == -1) {
    zorInstance *inst = ctx->getInstance();
    if (!inst || !inst->emitCallback) {
      zorFilePostError(ctx, ZOR_ERR_BAD_FILE_NUMBER);
      return;
    }
    if (zorPrintBuffer *rec = newRecord(ctx, 0)) rec->flags |= ZOR_PRINT_EMIT;
    return;
  }
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(ctx, fileNumber, &f);
  if (!err) {
    uint16_t mode = zorFileMode(f);
    // A file opened in another mode is refused before a record exists, so the item calls that
    // follow find none and write nothing.
    if (mode != ZOR_FMODE_OUTPUT && mode != ZOR_FMODE_APPEND) err = ZOR_ERR_BAD_FILE_MODE;
    zorUnlockFileNumber(ctx, fileNumber);
  }
  if (err) {
    zorFilePostError(ctx, err);
    return;
  }
  newRecord(ctx, fileNumber);
}

void rtlScreenOutputInit(zorContext *ctx) {
  if (!ctx) return;
  // A stale mark from an interrupted delivery would make endStatement drop this statement's text,
  // so it is cleared before the new record is made.
  zorSetThreadInIO(ctx, false);
  newRecord(ctx, 0);
}

void rtlPrintInt(zorContext *ctx, int16_t value, int16_t delim) {
  char buf[16];
  sprintf(buf, "%d", value);
  printNumber(ctx, buf, value < 0, delim);
}

void rtlPrintLong(zorContext *ctx, int32_t value, int16_t delim) {
  char buf[16];
  sprintf(buf, "%ld", (long)value);
  printNumber(ctx, buf, value < 0, delim);
}

void rtlPrintFloat(zorContext *ctx, float value, int16_t delim) {
  char buf[40];
  formatSignificant(value, 7, buf);
  printNumber(ctx, buf, value < 0, delim);
}

void rtlPrintDouble(zorContext *ctx, double value, int16_t delim) {
  char buf[40];
  formatSignificant(value, 15, buf);
  printNumber(ctx, buf, value < 0, delim);
}

void rtlPrintCur(zorContext *ctx, int64_t value, int16_t delim) {
  char buf[ZOR_CY_TEXT_SIZE + 8];
  formatCurrency(value, buf);
  printNumber(ctx, buf, value < 0, delim);
}

void rtlPrintStr(zorContext *ctx, const zorStringDescr *value, int16_t delim) {
  // An empty or null String still goes through printText, because its delimiter has to be printed
  // all the same.
  if (value && value->length && value->data)
    printText(ctx, value->data, value->length, delim);
  else
    printText(ctx, "", 0, delim);
}

void rtlPrintVar(zorContext *ctx, const zorVariant *value, int16_t delim) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec) return;
  const zorVariant *v = resolve(value);
  uint16_t vt = v ? v->vt : ZOR_VAR_EMPTY;
  char buf[48];
  switch (vt) {
    // Empty prints no text, not even the blanks of a number; just the delimiter takes effect.
    case ZOR_VAR_EMPTY:
      delimiter(ctx, rec, delim);
      return;
    case ZOR_VAR_NULL:
      printText(ctx, "#NULL#", 6, delim);
      return;
    case ZOR_VAR_INTEGER:
    case ZOR_VAR_LONG:
    case ZOR_VAR_SINGLE:
    case ZOR_VAR_DOUBLE:
    case ZOR_VAR_CURRENCY:
      numberText(v, buf);
      printNumber(ctx, buf, isNegative(v), delim);
      return;
    case ZOR_VAR_STRING: {
      uint32_t n = ZorStringLen(v->strVal);
      printText(ctx, v->strVal ? v->strVal : "", n, delim);
      return;
    }
    case ZOR_VAR_DATE: {
      zorVariant shown = {};
      // Formatted into a temporary Variant whose text printText copies into the record, so it can
      // be cleared straight after.
      int16_t err = formatGeneral(ctx, v, &shown);
      if (err) {
        zorFilePostError(ctx, err);
        return;
      }
      printText(ctx, shown.strVal ? shown.strVal : "", ZorStringLen(shown.strVal), delim);
      ZorVariantClear(&shown);
      return;
    }
    default:
      zorFilePostError(ctx, ZOR_ERR_TYPE_MISMATCH);
  }
}

void rtlPrintDelim(zorContext *ctx, int16_t delim) {
  if (zorPrintBuffer *rec = currentRecord(ctx)) delimiter(ctx, rec, delim);
}

// Spc(n). A width of 0 means no wrapping: the width rules apply only to a
// file with a width (n mod 0 would divide by zero).
void rtlSpc(zorContext *ctx, int16_t count) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec || count <= 0) return;
  int32_t n = count;
  if (rec->fileNumber > 0) {
    uint16_t c, w;
    fileColumn(ctx, rec, &c, &w);
    // With width 80 and column 70, Spc(20) starts a new line and puts the remaining 10 blanks
    // there. Spc(170) at column 0 is first reduced to 170 mod 80, which is 10, and then needs no
    // new line.
    if (w && n + c > w) {
      if (n > w) n %= w;
      if (c + n > w) {
        if (!newLine(ctx, rec)) return;
        n = n + c - w;
      }
    }
  }
  appendBlanks(ctx, rec, (uint32_t)n);
}

// Tab(n): to column n (1-based), on a new line when the text is already
// there or past it.
void rtlTab(zorContext *ctx, int16_t column) {
  zorPrintBuffer *rec = currentRecord(ctx);
  if (!rec) return;
  // Columns below 1 count as column 1.
  int32_t n = column <= 0 ? 1 : column;
  if (rec->fileNumber > 0) {
    uint16_t c, w;
    fileColumn(ctx, rec, &c, &w);
    // A target past the width is folded back: with width 80, Tab(200) becomes 40. Tab(160) leaves
    // 0, which is not a column, so 1 is used.
    if (w && n > w) {
      n %= w;
      if (n == 0) n = 1;
    }
    // c counts from 0 and n from 1, so n - c - 1 blanks put the next character in column n: from c
    // = 5, Tab(10) needs 4.
    if (c < n) {
      appendBlanks(ctx, rec, (uint32_t)(n - c - 1));
    } else if (newLine(ctx, rec)) {
      appendBlanks(ctx, rec, (uint32_t)(n - 1));
    }
    return;
  }
  // For the screen the text length plays the part of the column.
  if (rec->length < n) {
    appendBlanks(ctx, rec, (uint32_t)(n - rec->length - 1));
  } else if (append(ctx, rec, "\r\n", 2)) {
    appendBlanks(ctx, rec, (uint32_t)(n - 1));
  }
}

void rtlWriteInt(zorContext *ctx, int16_t value) {
  char buf[16];
  writeText(ctx, buf, (uint32_t)sprintf(buf, "%d", value), false);
}

void rtlWriteLong(zorContext *ctx, int32_t value) {
  char buf[16];
  writeText(ctx, buf, (uint32_t)sprintf(buf, "%ld", (long)value), false);
}

void rtlWriteFloat(zorContext *ctx, float value) {
  char buf[40];
  writeText(ctx, buf, (uint32_t)formatSignificant(value, 7, buf), false);
}

void rtlWriteDouble(zorContext *ctx, double value) {
  char buf[40];
  writeText(ctx, buf, (uint32_t)formatSignificant(value, 15, buf), false);
}

void rtlWriteCur(zorContext *ctx, int64_t value) {
  char buf[ZOR_CY_TEXT_SIZE + 8];
  writeText(ctx, buf, (uint32_t)formatCurrency(value, buf), false);
}

void rtlWriteStr(zorContext *ctx, const zorStringDescr *value) {
  // A null or empty value is still written, as a pair of quotes, so the item keeps its place in
  // the line.
  bool has = value && value->length && value->data;
  writeText(ctx, has ? value->data : "", has ? value->length : 0, true);
}

void rtlWriteVar(zorContext *ctx, const zorVariant *value) {
  if (!currentRecord(ctx)) return;
  const zorVariant *v = resolve(value);
  uint16_t vt = v ? v->vt : ZOR_VAR_EMPTY;
  char buf[48];
  switch (vt) {
    case ZOR_VAR_EMPTY:
      // Writes no text but still takes its comma, so Empty between 1 and 2 gives 1,,2.
      writeText(ctx, "", 0, false);
      return;
    case ZOR_VAR_NULL:
      writeText(ctx, "#NULL#", 6, false);
      return;
    case ZOR_VAR_INTEGER:
    case ZOR_VAR_LONG:
    case ZOR_VAR_SINGLE:
    case ZOR_VAR_DOUBLE:
    case ZOR_VAR_CURRENCY:
      writeText(ctx, buf, (uint32_t)numberText(v, buf), false);
      return;
    case ZOR_VAR_STRING:
      writeText(ctx, v->strVal ? v->strVal : "", ZorStringLen(v->strVal), true);
      return;
    case ZOR_VAR_DATE: {
      zorVariant pattern = {};
      pattern.vt = ZOR_VAR_STRING;
      // The pattern puts the date in the first 10 characters and the time in the last 8, and the
      // cuts below depend on those positions.
      pattern.strVal = ZorAllocString("yyyy-mm-dd hh:mm:ss");
      zorVariant shown = {};
      int16_t err = pattern.strVal ? formatValue(ctx, v, &pattern, nullptr, &shown)
                                   : (int16_t)ZOR_ERR_OUT_OF_MEMORY;
      ZorVariantClear(&pattern);
      if (err) {
        zorFilePostError(ctx, err);
        return;
      }
      const char *s = shown.strVal ? shown.strVal : "";
      uint32_t n = ZorStringLen(shown.strVal);
      double d = v->date;
      // A whole serial of at least one day either side of zero has no time part. Zero itself is
      // left out here and falls to the time branch, so it is written as a time.
      if (d == (double)(int64_t)d && (d >= 1 || d <= -1)) {
        if (n > 10) n = 10;  // a whole day: the date alone
      } else if (d > -1 && d < 1 && n > 8) {
        s += n - 8;  // within the first day either side: the time alone
        n = 8;
      }
      char hashed[48];
      // Leaves room for both # marks: at most 46 characters of text go into the 48-byte buffer.
      uint32_t k = n < sizeof hashed - 2 ? n : (uint32_t)sizeof hashed - 2;
      hashed[0] = '#';
      memcpy(hashed + 1, s, k);
      hashed[k + 1] = '#';
      // Written without quotes, since the # marks already delimit the value. The text is copied
      // into the record before shown is cleared.
      writeText(ctx, hashed, k + 2, false);
      ZorVariantClear(&shown);
      return;
    }
    default:
      zorFilePostError(ctx, ZOR_ERR_TYPE_MISMATCH);
  }
}

void rtlOutputTerm(zorContext *ctx) { endStatement(ctx, 0); }

void rtlOutputTermFlags(zorContext *ctx, int16_t flags) {
  // Masked so that a caller's stray bits cannot reach userIO as the input or emit request.
  endStatement(ctx, (uint16_t)flags & ZOR_UIO_STATEMENT_FLAGS);
}

void rtlWidth(zorContext *ctx, int16_t fileNumber, int16_t width) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(ctx, fileNumber, &f);
  if (!err) {
    // The unsigned cast rejects negative widths in the same test: -1 becomes 65535. The accepted
    // range is 0 to 256, where 0 turns wrapping off.
    if ((uint16_t)width > 256)
      err = ZOR_ERR_ILLEGAL_CALL;
    else
      f->width = (uint16_t)width;
    zorUnlockFileNumber(ctx, fileNumber);
  }
  // Posted after the file has been unlocked, whether the number or the width was at fault.
  if (err) zorFilePostError(ctx, err);
}
