// Error posting shared by the file builtins, LOC, LOCK and UNLOCK, and the
// file-name builtins FILELEN, FILEDATETIME, FILECOPY, GETATTR and SETATTR.
#include "fileio.h"
#include <string.h>
#include "context.h"
#include "dirs.h"
#include "errors.h"
#include "filetable.h"
#include "instance.h"
#include "thread.h"
#include "zor_date.h"

// ---- errors -------------------------------------------------------------------

namespace {

// Turns script-level file requests into Windows file calls and reports failures as an error number
// with a message on the context. A path argument goes from its descriptor through zorDescrText
// into a stack buffer, is checked there, and then reaches a directory search or a system call.
// Work on a file number goes through zorLockFileNumber instead, and the record it hands out may be
// used only until the matching zorUnlockFileNumber. Errors found while a lock or a file handle is
// held are kept in a local and posted once it is given back.
void formatError(zorContext *context, char *text, int16_t number, const char *insert) {
  zorInstance *inst = context ? context->getInstance() : nullptr;
  formatMessage(inst, text, ZOR_CTX_TEXT_SIZE, number, insert ? insert : "");
}

}  // namespace

// Number 0 means no error and posts nothing. The message is stored only when setErrorNumber
// answers 0; on another answer this call leaves the context's text alone.
void zorFilePostError(zorContext *context, int16_t number, const char *insert) {
  if (!context || !number) return;
  char text[ZOR_CTX_TEXT_SIZE];
  formatError(context, text, number, insert);
  if (context->setErrorNumber((uint16_t)number, true) == 0) context->setErrorText(text);
}

void zorFileRaise(zorContext *context, int16_t number, const char *insert) {
  if (!context || !number) return;
  if (zorThread *t = context->getRunThread()) {
    char text[ZOR_CTX_TEXT_SIZE];
    formatError(context, text, number, insert);
    t->raiseErrorText(number, text);
    // If the sink does come back, the error has already been delivered, so it must not be posted a
    // second time below.
    return;
  }
  zorFilePostError(context, number, insert);
}

// A null descriptor or null data gives an empty string and counts as fitting. The terminator needs
// room too: 5 characters in a buffer of 5 are cut to 4 and the answer is false. The size must be
// at least 1, since size - 1 would wrap at 0.
bool zorDescrText(const zorStringDescr *d, char *buf, size_t size) {
  size_t n = d && d->data ? d->length : 0;
  bool fits = n < size;
  if (!fits) n = size - 1;
  if (n) memcpy(buf, d->data, n);
  buf[n] = 0;
  return fits;
}

namespace {

// A script path argument as text: false (after posting 64) when it does not
// fit the file functions or holds a NUL, which would name another file.
bool pathArg(zorContext *context, const zorStringDescr *d, char *buf, size_t size) {
  if (!zorDescrText(d, buf, size) || (d && d->data && memchr(d->data, 0, d->length))) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
    return false;
  }
  return true;
}

bool hasWildcard(const char *s) { return strpbrk(s, "?*") != nullptr; }

}  // namespace

// ---- LOC, LOCK and UNLOCK ---------------------------------------------------------

int32_t zorBuiltinLoc(zorContext *context, int16_t fileNumber) {
  zorOpenFile *f;
  // A non-zero answer means no lock is held, so the unlock belongs inside the success branch.
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  int32_t result = 0;
  if (!err) {
    int32_t pos = zorFilePosition(f);
    uint16_t m = zorFileMode(f);
    // Random files count whole records, Binary files bytes and the others 128-byte blocks:
    // position 300 gives 3 with 100-byte records, 300 in Binary and 2 in a sequential file. A
    // negative position means the seek failed.
    if (pos < 0) err = ZOR_ERR_BAD_FILE_MODE;
    else if (m == ZOR_FMODE_RANDOM && f->recordLength) result = pos / f->recordLength;
    else if (m == ZOR_FMODE_BINARY) result = pos;
    else result = pos / 128;
    zorUnlockFileNumber(context, fileNumber);
  }
  if (err) zorFilePostError(context, err);
  return result;
}

// Flag 1 starts the range at the beginning of the file, and flag 2 then extends it to 2147483647
// bytes instead of to the end of item last. Without flag 1, flag 2 narrows the range to item first
// alone. Flag 4 locks; without it the range is unlocked.
void zorBuiltinFileLock(zorContext *context, int16_t fileNumber, int32_t first, int32_t last,
                        int16_t flags) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (!err) {
    int64_t unit = zorFileMode(f) == ZOR_FMODE_RANDOM && f->recordLength ? f->recordLength : 1;
    int64_t start, end;
    if (flags & 1) {
      start = 0;
      end = (flags & 2) ? 2147483647 : (int64_t)last * unit;
    } else {
      if (flags & 2) last = first;
      // Items count from 1, and the end is exclusive. With 100-byte records, 3 to 5 gives start
      // 200 and end 500, so 300 bytes. The 64-bit arithmetic keeps large products exact until the
      // range check; a first of 0 makes start negative and is refused there.
      start = ((int64_t)first - 1) * unit;
      end = (int64_t)last * unit;
    }
    // Ranges the 32-bit offsets cannot express would lock the wrong bytes.
    if (start < 0 || end - start < 0 || start > 0x7FFFFFFF || end > 0xFFFFFFFFLL) {
      err = ZOR_ERR_BAD_RECORD_NUMBER;
    } else {
      zorNoErrorBoxes quiet;
      HANDLE h = (HANDLE)(intptr_t)f->handle;
      DWORD bytes = (DWORD)(end - start);
      // Windows releases a region only when offset and length match those it was locked with, so
      // both directions must share the arithmetic above.
      BOOL ok = (flags & 4) ? LockFile(h, (DWORD)start, 0, bytes, 0)
                            : UnlockFile(h, (DWORD)start, 0, bytes, 0);
      if (!ok) err = ZOR_ERR_PERMISSION_DENIED;
    }
    zorUnlockFileNumber(context, fileNumber);
  }
  if (err) zorFilePostError(context, err);
}

// ---- file-name builtins -----------------------------------------------------------

int32_t zorBuiltinFileLen(zorContext *context, const zorStringDescr *path) {
  char p[MAX_PATH + 1];
  if (!path || path->length == 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, "");
    return 0;
  }
  if (!pathArg(context, path, p, sizeof p)) return 0;
  if (hasWildcard(p)) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
    return 0;
  }
  zorFindState st = {};
  // With no attribute flags the search finds ordinary files only, so a folder is reported as not
  // found.
  if (beginFileSearch(p, 0, &st) != 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, p);
    return 0;
  }
  // A successful search stays open and would leak its handle without this call. The size is read
  // afterwards from the caller's own state.
  endFileSearch(&st);
  // Sizes from 2 GB up come back negative, and 4 GB or more as -1.
  return (int32_t)st.size;
}

zorVariant *zorBuiltinFileDateTime(zorVariant *result, zorContext *context,
                                   const zorStringDescr *path) {
  if (!result) return result;
  // Initialised before the checks so that every early return hands back a valid variant; the date
  // type is set only on success.
  ZorVariantInit(result);
  char p[MAX_PATH + 1];
  if (!path || path->length == 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, "");
    return result;
  }
  if (!pathArg(context, path, p, sizeof p)) return result;
  zorFindState st = {};
  if (beginFileSearch(p, 0, &st) != 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, p);
    return result;
  }
  endFileSearch(&st);
  SYSTEMTIME t;
  double serial = 0;
  // The search already delivers local time, so the fields are split without a zone conversion.
  if (!FileTimeToSystemTime(&st.lastWrite, &t) ||
      ZorBuildDate(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, &serial) != 0) {
    zorFilePostError(context, ZOR_ERR_OVERFLOW);
    return result;
  }
  result->vt = ZOR_VAR_DATE;
  result->date = serial;
  return result;
}

void zorBuiltinFileCopy(zorContext *context, const zorStringDescr *source,
                        const zorStringDescr *destination) {
  char src[MAX_PATH + 1], dst[MAX_PATH + 1];
  if (!source || source->length == 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, "");
    return;
  }
  if (!pathArg(context, source, src, sizeof src)) return;
  int16_t err = 0;
  const char *insert = nullptr;
  {
    zorNoErrorBoxes quiet;
    HFILE in = _lopen(src, OF_READ | OF_SHARE_DENY_WRITE);
    // Denying writers fails when someone already has the file open for writing; the second try
    // accepts that sharing.
    if (in == HFILE_ERROR) in = _lopen(src, OF_READ);
    if (in == HFILE_ERROR) {
      err = ZOR_ERR_FILE_NOT_FOUND;
      insert = src;
    } else if (!destination || destination->length == 0 || !destination->data) {
      err = ZOR_ERR_FILE_NOT_FOUND;
      insert = "";
    } else if (!zorDescrText(destination, dst, sizeof dst) ||
               memchr(destination->data, 0, destination->length)) {
      err = ZOR_ERR_BAD_FILE_NAME;
    } else {
      // Copying a file onto itself would empty it before reading it.
      char a[MAX_PATH], b[MAX_PATH];
      // Full paths let different spellings match, such as a.txt and .\A.TXT.
      DWORD na = GetFullPathNameA(src, sizeof a, a, nullptr);
      DWORD nb = GetFullPathNameA(dst, sizeof b, b, nullptr);
      if (na && na < sizeof a && nb && nb < sizeof b && lstrcmpiA(a, b) == 0) {
        err = ZOR_ERR_PERMISSION_DENIED;
      } else {
        // This empties an existing destination, so the checks on both names must come first.
        HFILE out = _lcreat(dst, 0);
        if (out == HFILE_ERROR) {
          err = ZOR_ERR_PERMISSION_DENIED;
        } else {
          static const UINT kBlock = 4096;
          char block[kBlock];
          for (;;) {
            UINT got = _lread(in, block, kBlock);
            if (got == (UINT)HFILE_ERROR) {
              // A failed read would leave a short copy behind as if complete.
              err = ZOR_ERR_DISK_NOT_READY;
              break;
            }
            // A zero count is skipped because _lwrite would treat it as a request to set the
            // file's length. A short write counts as a full disk.
            if (got && _lwrite(out, block, got) != got) {
              err = ZOR_ERR_DISK_FULL;
              break;
            }
            // A short block ends the copy: 10000 bytes arrive as 4096, 4096 and 1808. An exact
            // multiple needs one more read, which returns 0.
            if (got < kBlock) break;
          }
          // Closing can also report a failed write, but an earlier error is kept.
          if (_lclose(out) == HFILE_ERROR && !err) err = ZOR_ERR_DISK_FULL;
        }
      }
    }
    if (in != HFILE_ERROR) _lclose(in);
  }
  if (err) zorFilePostError(context, err, insert);
}

int32_t zorBuiltinGetAttr(zorContext *context, const zorStringDescr *path) {
  char p[MAX_PATH + 1];
  if (!path || path->length == 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, "");
    return 0;
  }
  if (!pathArg(context, path, p, sizeof p)) return 0;
  if (hasWildcard(p)) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
    return 0;
  }
  DWORD a;
  {
    zorNoErrorBoxes quiet;
    a = GetFileAttributesA(p);
  }
  if (a == INVALID_FILE_ATTRIBUTES) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, p);
    return 0;
  }
  // Keeps read-only, hidden, system, directory and archive. The system's "normal" bit is dropped,
  // so a file without attributes gives 0.
  return (int32_t)(a & 0x37);
}

void zorBuiltinSetAttr(zorContext *context, const zorStringDescr *path, int32_t attributes) {
  char p[MAX_PATH + 1];
  if (!path || path->length == 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, "");
    return;
  }
  if (!pathArg(context, path, p, sizeof p)) return;
  if (hasWildcard(p)) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
    return;
  }
  // The directory bit cannot be set, so 16 is refused here although GETATTR can return it.
  if (attributes & ~0x27) {
    zorFilePostError(context, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  // Taken inside the scope below, before restoring the error mode or posting could change the
  // thread's last error.
  DWORD e = 0;
  {
    zorNoErrorBoxes quiet;
    // FILE_ATTRIBUTE_NORMAL is how "no attributes" is said to the system.
    if (!SetFileAttributesA(p, attributes ? (DWORD)attributes : FILE_ATTRIBUTE_NORMAL))
      e = GetLastError();
  }
  // A failure must not pass for success: the attributes were not changed.
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, p);
  else if (e)
    zorFilePostError(context, ZOR_ERR_PATH_FILE_ACCESS);
}
