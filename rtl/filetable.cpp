// The file-number table: OPEN, CLOSE, RESET, FREEFILE, FILEATTR, EOF, LOF
// and SEEK. Every operation on a number holds that slot's lock only while it
// works on the record; errors are posted after every lock is released.
#include "filetable.h"
#include <string.h>
#include "fileio.h"
#include "dirs.h"
#include "context.h"
#include "errors.h"
#include "filesys.h"
#include "heap.h"
#include "instance.h"

namespace {

zorInstance *instanceOf(zorContext *context) {
  return context ? context->getInstance() : nullptr;
}

bool validNumber(int n) { return n >= 1 && n <= 255; }

// _lopen share flag by the sharing code; codes above 4 are refused earlier.
const int kShareFlags[5] = {OF_SHARE_COMPAT, OF_SHARE_DENY_NONE, OF_SHARE_DENY_READ,
                            OF_SHARE_DENY_WRITE, OF_SHARE_EXCLUSIVE};

int accessFlag(unsigned access) {
  return access == 2 ? OF_WRITE : access == 3 ? OF_READWRITE : OF_READ;
}

// The error of a failed open, from the operating system's code.
int16_t openError(DWORD code) {
  switch (code) {
  case ERROR_FILE_NOT_FOUND: return ZOR_ERR_FILE_NOT_FOUND;
  case ERROR_PATH_NOT_FOUND: return ZOR_ERR_PATH_NOT_FOUND;
  case ERROR_TOO_MANY_OPEN_FILES: return ZOR_ERR_TOO_MANY_FILES;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY: return ZOR_ERR_OUT_OF_MEMORY;
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_UNIT: return ZOR_ERR_DEVICE_UNAVAILABLE;
  default: return ZOR_ERR_PERMISSION_DENIED;
  }
}

bool binaryOrRandom(uint16_t mode) { return mode == ZOR_FMODE_BINARY || mode == ZOR_FMODE_RANDOM; }

// Two opens of one path may coexist only when both read sequentially or
// both do record I/O.
bool mayShare(uint16_t a, uint16_t b) {
  return (a == ZOR_FMODE_INPUT && b == ZOR_FMODE_INPUT) || (binaryOrRandom(a) && binaryOrRandom(b));
}

// Releases an open file's handle and memory; false when _lclose failed.
bool releaseFile(zorOpenFile *f) {
  bool ok;
  {
    zorNoErrorBoxes quiet;
    ok = _lclose(f->handle) != HFILE_ERROR;
  }
  ZorFreeMem(f->path);
  ZorFreeMem(f);
  return ok;
}

// Opens the file for OPEN's mode word (steps 8 to 10). Returns the handle or
// HFILE_ERROR with the error number in *err; *mode gets the access obtained.
HFILE openForMode(const char *full, uint16_t *mode, int16_t *err) {
  zorNoErrorBoxes quiet;
  unsigned access = (*mode >> 4) & 15;
  int share = kShareFlags[(*mode >> 8) & 15];
  HFILE h = HFILE_ERROR;
  if (access) {
    h = zorOpenOrCreate(full, share | accessFlag(access));
  } else {
    // Binary and Random without ACCESS: the widest access the file allows.
    static const unsigned tries[3] = {3, 2, 1};
    for (unsigned a : tries) {
      h = a == 3 ? zorOpenOrCreate(full, share | OF_READWRITE) : _lopen(full, share | accessFlag(a));
      if (h != HFILE_ERROR) {
        *mode = (uint16_t)((*mode & ~ZOR_FACCESS_MASK) | (a << 4));
        break;
      }
    }
  }
  if (h == HFILE_ERROR) {
    *err = openError(GetLastError());
    return HFILE_ERROR;
  }
  uint16_t m = *mode & ZOR_FMODE_MASK;
  if (m == ZOR_FMODE_APPEND) {
    _llseek(h, 0, FILE_END);
  } else if (m == ZOR_FMODE_OUTPUT) {
    // Emptied through the handle already open: a handle made again by
    // _lcreat would share the file with everyone and drop the LOCK clause.
    if (_llseek(h, 0, FILE_BEGIN) != 0 || !SetEndOfFile((HANDLE)(intptr_t)h)) {
      _lclose(h);
      h = HFILE_ERROR;
      *err = ZOR_ERR_ILLEGAL_CALL;
    }
  }
  return h;
}

}  // namespace

// ---- slot access -------------------------------------------------------------

int16_t zorLockFileNumber(zorContext *context, int fileNumber, zorOpenFile **out) {
  if (out) *out = nullptr;
  zorInstance *inst = instanceOf(context);
  if (!inst || !validNumber(fileNumber)) return ZOR_ERR_BAD_FILE_NUMBER;
  zorFileSlot &slot = inst->fileSlots[fileNumber];
  slot.lock.enter();
  if (!slot.file) {
    slot.lock.leave();
    return ZOR_ERR_BAD_FILE_NUMBER;
  }
  if (out) *out = slot.file;
  return 0;
}

void zorUnlockFileNumber(zorContext *context, int fileNumber) {
  zorInstance *inst = instanceOf(context);
  if (inst && validNumber(fileNumber)) inst->fileSlots[fileNumber].lock.leave();
}

// ---- shared operations ---------------------------------------------------------

int16_t zorCheckDrive(const char *path) {
  if (!path || !path[0] || path[1] != ':') return 0;
  char root[4] = {path[0], ':', '\\', 0};
  zorNoErrorBoxes quiet;
  UINT type = GetDriveTypeA(root);
  if (type == DRIVE_UNKNOWN) return ZOR_ERR_DEVICE_UNAVAILABLE;
  if (type == DRIVE_REMOVABLE) {
    char pattern[] = "a:\\*.*";
    pattern[0] = path[0];
    zorFindState st = {};
    if (beginFileSearch(pattern, 0, &st) == 0) {
      endFileSearch(&st);
    } else {
      // No ordinary file found: a ready disk that is empty (or holds only
      // folders) still has a readable volume; only a drive without one is
      // not ready.
      DWORD serial = 0, maxName = 0, flags = 0;
      if (!GetVolumeInformationA(root, nullptr, 0, &serial, &maxName, &flags, nullptr, 0))
        return ZOR_ERR_DISK_NOT_READY;
    }
  }
  return 0;
}

HFILE zorOpenOrCreate(const char *path, int openFlags) {
  zorNoErrorBoxes quiet;
  HFILE h = _lopen(path, openFlags);
  if (h != HFILE_ERROR) return h;
  DWORD code = GetLastError();
  int access = openFlags & 3;
  // Only a file that is really missing is created: any other failure (a
  // sharing or access refusal of an existing file) must never truncate it.
  if ((access == OF_WRITE || access == OF_READWRITE) && code == ERROR_FILE_NOT_FOUND &&
      probePath(path) != 0) {
    h = _lcreat(path, 0);
    if (h != HFILE_ERROR) {
      // _lcreat's handle shares the file with everyone: open it again with
      // the sharing asked for, so that a LOCK clause holds for a new file.
      _lclose(h);
      h = _lopen(path, openFlags);
      if (h != HFILE_ERROR) return h;
    }
    code = GetLastError();
  }
  SetLastError(code);
  return HFILE_ERROR;
}

int16_t zorCloseAllFiles(zorInstance *instance, bool raise, zorContext *context) {
  if (!instance) return 0;
  bool failed = false;
  for (int n = 0; n < ZOR_FILE_SLOTS; ++n) {
    zorFileSlot &slot = instance->fileSlots[n];
    slot.lock.enter();
    if (zorOpenFile *f = slot.file) {
      slot.file = nullptr;
      if (!releaseFile(f)) failed = true;
    }
    slot.lock.leave();
  }
  if (!failed) return 0;
  if (raise) zorFilePostError(context, ZOR_ERR_BAD_FILE_NUMBER);
  return ZOR_ERR_BAD_FILE_NUMBER;
}

bool zorIsPathOpen(zorInstance *instance, const char *fullPath) {
  if (!instance || !fullPath) return false;
  bool found = false;
  for (int n = 0; n < ZOR_FILE_SLOTS && !found; ++n) {
    zorFileSlot &slot = instance->fileSlots[n];
    slot.lock.enter();
    if (slot.file && slot.file->path && lstrcmpiA(slot.file->path, fullPath) == 0) found = true;
    slot.lock.leave();
  }
  return found;
}

int32_t zorFilePosition(const zorOpenFile *file) {
  zorNoErrorBoxes quiet;
  LONG pos = _llseek(file->handle, 0, FILE_CURRENT);
  return pos == HFILE_ERROR ? -1 : pos;
}

int32_t zorFileLength(const zorOpenFile *file) {
  zorNoErrorBoxes quiet;
  LONG pos = _llseek(file->handle, 0, FILE_CURRENT);
  if (pos == HFILE_ERROR) return -1;
  LONG end = _llseek(file->handle, 0, FILE_END);
  _llseek(file->handle, pos, FILE_BEGIN);
  return end == HFILE_ERROR ? -1 : end;
}

// ---- OPEN and CLOSE ---------------------------------------------------------------

void zorBuiltinOpen(zorContext *context, const zorStringDescr *name, int16_t modeWord,
                    int16_t fileNumber, int16_t recordLength) {
  zorInstance *inst = instanceOf(context);
  if (!inst) return;
  char given[ZOR_FULL_PATH_SIZE * 2];
  if (!name || name->length == 0 || !name->data || !validNumber(fileNumber)) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NUMBER);
    return;
  }
  uint16_t mode = (uint16_t)modeWord;
  uint16_t kind = mode & ZOR_FMODE_MASK;
  // A mode word the compiler never builds is refused before anything is
  // touched.
  if (kind < ZOR_FMODE_INPUT || kind > ZOR_FMODE_RANDOM || ((mode >> 4) & 15) > 3 ||
      ((mode >> 8) & 15) > 4 || (mode & 0xF000)) {
    zorFilePostError(context, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  bool fits = zorDescrText(name, given, sizeof given);

  int16_t err = 0;
  const char *insert = nullptr;
  zorFileSlot &slot = inst->fileSlots[fileNumber];
  inst->fileTableLock.enter();
  slot.lock.enter();
  char full[ZOR_FULL_PATH_SIZE];
  HFILE h = HFILE_ERROR;
  if (slot.file) {
    err = ZOR_ERR_FILE_ALREADY_OPEN;
  } else {
    zorSplitPath sp;
    // A name with a NUL inside would open a different file than the one named.
    if (!fits || memchr(name->data, 0, name->length) || splitPath(given, &sp))
      err = ZOR_ERR_BAD_FILE_NAME;
    else if (sp.drive[0])
      err = zorCheckDrive(given);
    if (!err && strpbrk(given, "?*")) err = ZOR_ERR_BAD_FILE_NAME;
    if (!err) {
      zorNoErrorBoxes quiet;
      DWORD n = GetFullPathNameA(given, sizeof full, full, nullptr);
      if (n == 0 || n >= sizeof full) {
        err = ZOR_ERR_FILE_NOT_FOUND;
        insert = given;
      }
    }
    for (int i = 0; !err && i < ZOR_FILE_SLOTS; ++i) {
      if (i == fileNumber) continue;
      zorFileSlot &other = inst->fileSlots[i];
      other.lock.enter();
      zorOpenFile *f = other.file;
      if (f && f->path && lstrcmpiA(f->path, full) == 0 && !mayShare(kind, zorFileMode(f)))
        err = ZOR_ERR_FILE_ALREADY_OPEN;
      other.lock.leave();
    }
    // The record length is checked before the open: a refused OPEN FOR
    // OUTPUT must not have emptied the file already.
    if (!err && recordLength < 0) err = ZOR_ERR_ILLEGAL_CALL;
    if (!err) {
      h = openForMode(full, &mode, &err);
      if (err == ZOR_ERR_FILE_NOT_FOUND) insert = given;
    }
    if (!err) {
      uint16_t length = kind == ZOR_FMODE_BINARY ? 0
                        : recordLength ? (uint16_t)recordLength
                                       : ZOR_DEFAULT_RECORD_LENGTH;
      auto *f = static_cast<zorOpenFile *>(inst->alloc(sizeof(zorOpenFile) + length));
      char *path = f ? inst->strDup(full) : nullptr;
      if (!path) {
        ZorFreeMem(f);
        zorNoErrorBoxes quiet;
        _lclose(h);
        err = ZOR_ERR_OUT_OF_MEMORY;
      } else {
        f->mode = mode;
        f->handle = h;
        f->path = path;
        f->recordLength = length;
        slot.file = f;
      }
    }
  }
  slot.lock.leave();
  inst->fileTableLock.leave();
  if (err) zorFilePostError(context, err, insert);
}

void zorBuiltinClose(zorContext *context, int16_t fileNumber) {
  zorInstance *inst = instanceOf(context);
  if (!inst || !validNumber(fileNumber)) return;
  zorFileSlot &slot = inst->fileSlots[fileNumber];
  slot.lock.enter();
  bool ok = true;
  if (zorOpenFile *f = slot.file) {
    slot.file = nullptr;
    ok = releaseFile(f);
  }
  slot.lock.leave();
  if (!ok) zorFilePostError(context, ZOR_ERR_BAD_FILE_NUMBER);
}

void zorBuiltinReset(zorContext *context) {
  zorCloseAllFiles(instanceOf(context), true, context);
}

int16_t zorBuiltinFreeFile(zorContext *context) {
  zorInstance *inst = instanceOf(context);
  if (!inst) return 0;
  for (int n = 1; n <= 255; ++n) {
    zorFileSlot &slot = inst->fileSlots[n];
    slot.lock.enter();
    bool freeSlot = slot.file == nullptr;
    slot.lock.leave();
    if (freeSlot) return (int16_t)n;
  }
  return 0;
}

// ---- queries -----------------------------------------------------------------------

namespace {

// Runs `query` on the open file of a number, under the number's lock; the
// lock's error or the query's (set through its second argument) is posted
// and the result is then 0.
template <typename T, typename Query>
T queryFile(zorContext *context, int16_t fileNumber, Query query) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  T result = 0;
  if (!err) {
    result = query(f, err);
    zorUnlockFileNumber(context, fileNumber);
  }
  if (err) {
    zorFilePostError(context, err);
    result = 0;
  }
  return result;
}

}  // namespace

int16_t zorBuiltinFileAttr(zorContext *context, int16_t fileNumber, int16_t attribute) {
  return queryFile<int16_t>(context, fileNumber, [&](zorOpenFile *f, int16_t &err) -> int16_t {
    static const int16_t kModes[6] = {0, 1, 2, 8, 0, 0};
    if (attribute == 1) return kModes[zorFileMode(f)];
    if (attribute == 2) return (int16_t)f->handle;
    err = ZOR_ERR_ILLEGAL_CALL;
    return 0;
  });
}

int16_t zorBuiltinEof(zorContext *context, int16_t fileNumber) {
  return queryFile<int16_t>(context, fileNumber, [](zorOpenFile *f, int16_t &err) -> int16_t {
    uint16_t m = zorFileMode(f);
    if (m == ZOR_FMODE_OUTPUT || m == ZOR_FMODE_APPEND) {
      err = ZOR_ERR_BAD_FILE_MODE;
      return 0;
    }
    int32_t pos = zorFilePosition(f), len = zorFileLength(f);
    if (pos < 0 || len < 0) {
      err = ZOR_ERR_BAD_FILE_MODE;
      return 0;
    }
    return pos >= len ? -1 : 0;
  });
}

int32_t zorBuiltinLof(zorContext *context, int16_t fileNumber) {
  return queryFile<int32_t>(context, fileNumber, [](zorOpenFile *f, int16_t &err) -> int32_t {
    int32_t length = zorFileLength(f);
    // A length that cannot be read is an error, not a length of 0.
    if (length < 0) err = ZOR_ERR_BAD_FILE_MODE;
    return length;
  });
}

int32_t zorBuiltinSeekFn(zorContext *context, int16_t fileNumber) {
  return queryFile<int32_t>(context, fileNumber, [](zorOpenFile *f, int16_t &err) -> int32_t {
    int32_t pos = zorFilePosition(f);
    if (pos < 0) {
      err = ZOR_ERR_BAD_FILE_MODE;
      return 0;
    }
    if (zorFileMode(f) == ZOR_FMODE_RANDOM && f->recordLength) return pos / f->recordLength + 1;
    return pos + 1;
  });
}

void zorBuiltinSeekStmt(zorContext *context, int16_t fileNumber, int32_t position) {
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(context, fileNumber, &f);
  if (!err) {
    int64_t target = (int64_t)position - 1;
    if (zorFileMode(f) == ZOR_FMODE_RANDOM && f->recordLength) target *= f->recordLength;
    // A byte position beyond what the file functions can address would wrap
    // and move to a wrong record.
    if (position < 1 || target > 0x7FFFFFFF) {
      err = ZOR_ERR_BAD_RECORD_NUMBER;
    } else {
      zorNoErrorBoxes quiet;
      if (_llseek(f->handle, (LONG)target, FILE_BEGIN) == HFILE_ERROR) err = ZOR_ERR_BAD_RECORD_NUMBER;
      f->recordLoaded = 0;
      f->recordPos = 0;
    }
    zorUnlockFileNumber(context, fileNumber);
  }
  if (err) zorFilePostError(context, err);
}
