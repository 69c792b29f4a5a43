// Directories and drives: the directory search shared by the file builtins,
// and CHDIR, CHDRIVE, CURDIR, DIR, KILL, MKDIR, RMDIR and NAME.
#include "dirs.h"
#include <ctype.h>
#include <direct.h>
#include <string.h>
#include "bstr.h"
#include "errors.h"
#include "fileio.h"
#include "filesys.h"
#include "filetable.h"
#include "heap.h"
#include "instance.h"
#include "lock.h"
#include "process.h"
#include "thread.h"

// ---- directory search ------------------------------------------------------------

namespace {

void storeEntry(zorFindState *st, const WIN32_FIND_DATAA &fd) {
  st->attributes = (uint8_t)fd.dwFileAttributes;
  // The size field holds 32 bits, so a file of 4 GB or more is reported as 0xFFFFFFFF instead of a
  // wrapped small number.
  st->size = fd.nFileSizeHigh ? 0xFFFFFFFFu : fd.nFileSizeLow;
  // The conversion to local time comes first because the DOS date and time on the next line are
  // taken from lastWrite and are to be local too.
  FileTimeToLocalFileTime(&fd.ftLastWriteTime, &st->lastWrite);
  FileTimeToDosDateTime(&st->lastWrite, &st->dosDate, &st->dosTime);
  strncpy(st->name, fd.cFileName, sizeof st->name - 1);
  // strncpy adds no terminator when the name fills the buffer.
  st->name[sizeof st->name - 1] = 0;
}

// Moves to the next entry that the mask lets through; 1 (search closed)
// when none is left.
int skipExcluded(zorFindState *st, WIN32_FIND_DATAA &fd) {
  while (fd.dwFileAttributes & st->excludeMask) {
    if (!FindNextFileA(st->handle, &fd)) {
      // Closing here also clears the handle, so a further nextFileSearch returns 1 instead of
      // using a dead search.
      endFileSearch(st);
      return 1;
    }
  }
  storeEntry(st, fd);
  return 0;
}

}  // namespace

int beginFileSearch(const char *pattern, uint16_t flags, zorFindState *st) {
  if (!st || !pattern) return 1;
  // A search still open in st is closed before a new one begins. The state must therefore be
  // zeroed or come from an earlier search, never be uninitialised memory.
  endFileSearch(st);
  zorNoErrorBoxes quiet;
  if (flags & ZOR_FIND_VOLUME) {
    char root[4] = {0, ':', '\\', 0};
    // Without a drive in the pattern root[0] stays 0 and a null root is passed, which makes
    // Windows use the drive of the current directory.
    if (pattern[0] && pattern[1] == ':') root[0] = pattern[0];
    char label[256] = {};
    if (!GetVolumeInformationA(root[0] ? root : nullptr, label, sizeof label, nullptr, nullptr,
                               nullptr, nullptr, 0))
      return 1;
    // This leaves the handle null: a volume label is a single answer, and nextFileSearch reports
    // the end at once.
    memset(st, 0, sizeof *st);
    strcpy(st->name, label);
    return 0;
  }
  // The mask holds the attributes that keep an entry out: 0x02 hidden, 0x04 system, 0x10
  // directory. Flags 0 give 0x16, ordinary files only; hidden plus directory gives 0x14 and then
  // 0x04. A file that is both hidden and system needs both flags. Read-only and archive bits are
  // not in the mask and never exclude anything.
  uint8_t mask = (flags & ZOR_FIND_HIDDEN) ? 0x14 : 0x16;
  if (flags & ZOR_FIND_SYSTEM) mask &= ~0x04;
  if (flags & ZOR_FIND_DIRECTORY) mask &= ~0x10;
  st->excludeMask = mask;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return 1;
  // The handle must be in the state before skipExcluded runs, since that reads on through it and
  // closes it when nothing is let through.
  st->handle = h;
  return skipExcluded(st, fd);
}

int nextFileSearch(zorFindState *st) {
  if (!st || !st->handle) return 1;
  zorNoErrorBoxes quiet;
  WIN32_FIND_DATAA fd;
  if (!FindNextFileA(st->handle, &fd)) {
    endFileSearch(st);
    return 1;
  }
  return skipExcluded(st, fd);
}

void endFileSearch(zorFindState *st) {
  if (st && st->handle) {
    FindClose(st->handle);
    // The null handle makes a second call do nothing, so callers may end a search that has already
    // run out.
    st->handle = nullptr;
  }
}

int probePath(const char *path) {
  zorFindState st = {};
  // With no flags, a path that exists only as a directory, hidden or system file counts as not
  // found. Wildcards work, and one match is enough.
  int r = beginFileSearch(path, 0, &st);
  endFileSearch(&st);
  return r;
}

int deleteFile(const char *path) {
  zorNoErrorBoxes quiet;
  if (DeleteFileA(path)) return 0;
  // A file that is already gone counts as deleted; a missing directory in the path is still a
  // failure.
  return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

DWORD moveFile(const char *existing, const char *newName) {
  zorNoErrorBoxes quiet;
  if (!MoveFileA(existing, newName)) return GetLastError();
  // MoveFileA succeeds when both names are the same apart from case; that success is turned into
  // an error here. Only the texts are compared, so "x.txt" and ".\x.txt" count as different names.
  return lstrcmpiA(existing, newName) == 0 ? ERROR_ALREADY_EXISTS : 0;
}

DWORD createDirectory(const char *path) {
  zorNoErrorBoxes quiet;
  if (CreateDirectoryA(path, nullptr)) return 0;
  // The code is saved at once because GetFileAttributesA below may replace the last error.
  DWORD e = GetLastError();
  // Only an existing directory is no error: the ordinary-files probe misses a
  // hidden or system file too, so ask for the entry's attributes instead.
  if (e == ERROR_ALREADY_EXISTS) {
    DWORD a = GetFileAttributesA(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  }
  return e;
}

DWORD removeDirectoryPath(const char *path) {
  zorNoErrorBoxes quiet;
  return RemoveDirectoryA(path) ? 0 : GetLastError();
}

int changeDirectory(const char *path) {
  // A bare drive such as "C:" is refused, while "C:\" passes. The tests run in this order so that
  // no character beyond the terminator is read.
  if (!path || !path[0] || (path[1] == ':' && path[2] == 0)) return 1;
  zorNoErrorBoxes quiet;
  return _chdir(path) == 0 ? 0 : 1;
}

int driveCurrentDir(const char *drive, char *out, size_t size) {
  // _getdcwd takes 0 for the current drive and 1 for A, so "c" becomes 3.
  int number = 0;
  if (drive && drive[0]) {
    int c = toupper((unsigned char)drive[0]);
    if (c < 'A' || c > 'Z') return 1;
    number = c - 'A' + 1;
  }
  char buf[MAX_PATH + 4];
  zorNoErrorBoxes quiet;
  if (!_getdcwd(number, buf, sizeof buf)) return 1;
  const char *rest = buf[0] && buf[1] == ':' ? buf + 2 : buf;
  size_t n = strlen(rest);
  // A closing separator is dropped except when it is the whole text: the root of a drive stays
  // "\", and "C:\WORK" gives "\WORK".
  if (n > 1 && (rest[n - 1] == '\\' || rest[n - 1] == '/')) --n;
  // A length equal to size fails too, because the terminator needs one more byte.
  if (n >= size) return 1;
  memcpy(out, rest, n);
  out[n] = 0;
  return 0;
}

int changeDriveLetter(const char *text) {
  if (!text || !text[0]) return 1;
  // Only the first character counts, in either case: "d:\data" selects drive 4. The cast keeps
  // toupper defined for characters above 127.
  int c = toupper((unsigned char)text[0]);
  if (c < 'A' || c > 'Z') return 1;
  zorNoErrorBoxes quiet;
  return _chdrive(c - 'A' + 1) == 0 ? 0 : 1;
}

// ---- DIR's search record -----------------------------------------------------------
// One per outermost engine thread (or per instance for callers without a
// thread), kept in a small list so that no object layout has to change.

namespace {

// owner is only compared as an address, never followed. A record left behind after its thread
// ended could be taken over by a new thread at the same address, which is why the end functions
// below drop them.
struct DirRecord {
  const void *owner;
  zorInstance *instance;
  zorFindState state;
  DirRecord *next;
};

// Guards the list and the search states inside the records; a search step in DIR runs entirely
// under it.
zorLock g_dirLock;
DirRecord *g_dirRecords = nullptr;

const void *dirOwner(zorContext *context) {
  zorThread *t = context->getThread();
  // A dialog function continues the search of the script showing the dialog.
  for (int guard = 0; t && guard < 1000; ++guard) {
    // Walks up to the thread that nothing called. The guard ends the walk even if the chain were
    // circular.
    zorThread *caller = t->callingThread();
    if (!caller) break;
    t = caller;
  }
  if (t) return t;
  return context->getInstance();
}

// The caller holds g_dirLock.
DirRecord *findRecord(const void *owner) {
  for (DirRecord *r = g_dirRecords; r; r = r->next)
    if (r->owner == owner) return r;
  return nullptr;
}

void dropRecords(bool (*match)(const DirRecord *, const void *), const void *key) {
  g_dirLock.enter();
  // p points at the link that leads to the current record, so the head and later records are
  // unlinked the same way. After a removal p stays put, because the link already leads to the
  // successor.
  for (DirRecord **p = &g_dirRecords; *p;) {
    DirRecord *r = *p;
    if (match(r, key)) {
      *p = r->next;
      // The find handle has to be closed while the record still exists; freeing the memory alone
      // would leave it open.
      endFileSearch(&r->state);
      ZorFreeMem(r);
    } else {
      p = &r->next;
    }
  }
  g_dirLock.leave();
}

// Passes the descriptor's bytes back in a 64-bit return value. The 0 that the builtins return
// after an error is thus the all-zero descriptor, an empty string.
uint64_t packDescr(zorStringDescr d) {
  uint64_t v;
  memcpy(&v, &d, sizeof v);
  return v;
}

// A String result from the context's instance heap (empty when short of
// memory, after posting 7).
zorStringDescr resultDescr(zorContext *context, const char *text) {
  size_t n = text ? strlen(text) : 0;
  zorInstance *inst = context ? context->getInstance() : nullptr;
  if (!n || !inst) return zorStringDescr{0, 0, nullptr};
  zorStringDescr d = makeDescr(inst->heapOwner, text, (uint16_t)n);
  if (!d.data) zorFilePostError(context, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

zorVariant *resultVariant(zorVariant *result, zorContext *context, const char *text) {
  if (!result) return result;
  ZorVariantInit(result);
  result->vt = ZOR_VAR_STRING;
  size_t n = text ? strlen(text) : 0;
  // An empty text is a String variant with a null pointer. Since the type is already set, a failed
  // allocation leaves the same empty string, with the error posted.
  result->strVal = n ? ZorAllocStringLen(text, (uint16_t)n) : nullptr;
  if (n && !result->strVal) zorFilePostError(context, ZOR_ERR_OUT_OF_MEMORY);
  return result;
}

bool argText(zorContext *context, const zorStringDescr *d, char *buf, size_t size) {
  // Descriptors are counted, so they can contain a zero byte. Such a name would be cut there and a
  // different file touched, so it is refused as a bad name.
  if (!zorDescrText(d, buf, size) || (d && d->data && memchr(d->data, 0, d->length))) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
    return false;
  }
  return true;
}

// DIR's search into buf ("" when nothing is found); false after posting
// an error.
bool dirSearch(zorContext *context, const zorStringDescr *patternArg, int16_t attributes,
               bool hasPattern, char *out) {
  out[0] = 0;
  if (!context || !context->getInstance()) return false;
  char pattern[MAX_PATH + 8];
  if (hasPattern) {
    // The limit is smaller than the buffer: the longest accepted text, MAX_PATH characters, still
    // leaves room for the appended "*.*" and the terminator.
    if (!argText(context, patternArg, pattern, MAX_PATH + 1)) return false;
    size_t n = strlen(pattern);
    // An empty pattern lists the current directory, and "C:\TEMP\" becomes "C:\TEMP\*.*".
    if (n == 0 || pattern[n - 1] == '\\' || pattern[n - 1] == '/') strcat(pattern, "*.*");
    zorSplitPath sp;
    if (splitPath(pattern, &sp)) {
      zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
      return false;
    }
    if (sp.drive[0]) {
      if (int16_t e = zorCheckDrive(pattern)) {
        zorFilePostError(context, e);
        return false;
      }
    }
  }
  const void *owner = dirOwner(context);
  // Errors inside the locked section are only noted here and posted after the lock is released, so
  // every path reaches leave().
  int16_t err = 0;
  g_dirLock.enter();
  // An owner has one record, reused by each later pattern; starting a new pattern ends the search
  // the old one had open.
  DirRecord *r = findRecord(owner);
  if (hasPattern) {
    if (!r) {
      zorInstance *inst = context->getInstance();
      r = static_cast<DirRecord *>(inst->alloc(sizeof(DirRecord)));
      if (r) {
        r->owner = owner;
        r->instance = inst;
        r->next = g_dirRecords;
        g_dirRecords = r;
      }
    }
    if (!r) {
      err = ZOR_ERR_OUT_OF_MEMORY;
    } else if (beginFileSearch(pattern, (uint16_t)attributes, &r->state) == 0) {
      strcpy(out, r->state.name);
      // A volume label leaves no search to continue: mark it as begun only
      // when a handle is open.
    } else {
      memset(&r->state, 0, sizeof r->state);
    }
  } else if (!r || !r->state.handle) {
    // Continuing needs an open search. With two matches, DIR with a pattern gives the first, the
    // next call the second, the third an empty string that ends the search, and a fourth raises
    // this error.
    err = ZOR_ERR_ILLEGAL_CALL;
  } else if (nextFileSearch(&r->state) == 0) {
    strcpy(out, r->state.name);
  } else {
    endFileSearch(&r->state);
    memset(&r->state, 0, sizeof r->state);
  }
  g_dirLock.leave();
  if (err) {
    zorFilePostError(context, err);
    return false;
  }
  return true;
}

bool matchThread(const DirRecord *r, const void *key) { return r->owner == key; }
// Matches the records of all threads of the instance as well as the one kept for callers without a
// thread.
bool matchInstance(const DirRecord *r, const void *key) { return r->instance == key; }

}  // namespace

void zorEndThreadDirSearch(zorThread *thread) {
  // A thread called by another owns no record, since dirOwner files its searches under the
  // outermost caller. Ending it leaves that caller's search running.
  if (thread) dropRecords(matchThread, thread);
}

void zorEndInstanceDirSearch(zorInstance *instance) {
  if (instance) dropRecords(matchInstance, instance);
}

uint64_t zorBuiltinDir(zorContext *context, const zorStringDescr *pattern, int16_t attributes) {
  char found[256];
  if (!dirSearch(context, pattern, attributes, true, found)) return 0;
  return packDescr(resultDescr(context, found));
}

uint64_t zorBuiltinDirNext(zorContext *context) {
  char found[256];
  if (!dirSearch(context, nullptr, 0, false, found)) return 0;
  return packDescr(resultDescr(context, found));
}

zorVariant *zorBuiltinDirNextVar(zorVariant *result, zorContext *context) {
  char found[256];
  // After an error the variant still becomes an empty string, so the result is defined either way.
  if (!dirSearch(context, nullptr, 0, false, found)) found[0] = 0;
  return resultVariant(result, context, found);
}

zorVariant *zorBuiltinDirVar(zorVariant *result, zorContext *context, const zorStringDescr *pattern,
                             int16_t attributes) {
  char found[256];
  if (!dirSearch(context, pattern, attributes, true, found)) found[0] = 0;
  return resultVariant(result, context, found);
}

// ---- CHDIR, CHDRIVE, CURDIR ------------------------------------------------------------

void zorBuiltinChDir(zorContext *context, const zorStringDescr *path) {
  char p[MAX_PATH + 1];
  if (!argText(context, path, p, sizeof p)) return;
  // An empty path and one starting with a blank are refused before the system is asked, with the
  // same error as a directory that does not exist.
  if (!p[0] || p[0] == ' ' || changeDirectory(p) != 0)
    zorFilePostError(context, ZOR_ERR_PATH_NOT_FOUND);
}

void zorBuiltinChDrive(zorContext *context, const zorStringDescr *drive) {
  // An empty text is no error and leaves the drive as it is.
  if (!drive || drive->length == 0 || !drive->data) return;
  if (!isalpha((unsigned char)drive->data[0])) {
    zorFilePostError(context, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  {
    // The current drive keeps its current directory.
    zorNoErrorBoxes quiet;
    char cwd[MAX_PATH + 1];
    // Setting the directory to itself has an effect: _chdir also records it in the process's
    // per-drive entry, which is consulted when this drive is selected again.
    if (_getcwd(cwd, sizeof cwd)) _chdir(cwd);
  }
  char letter[2] = {drive->data[0], 0};
  if (changeDriveLetter(letter) != 0) zorFilePostError(context, ZOR_ERR_DEVICE_UNAVAILABLE);
}

namespace {

// CURDIR's text into out (at most 258 characters); false after posting.
bool curDirText(zorContext *context, const zorStringDescr *drive, char *out) {
  char letter[2] = {0, 0};
  if (drive && drive->data && drive->length > 0) {
    // In longer texts everything before the colon must be letters, so "1:" is an illegal call. A
    // single character skips this test; "1" is refused later by driveCurrentDir as an unavailable
    // device.
    if (drive->length > 1) {
      for (uint16_t i = 0; i < drive->length && drive->data[i] != ':'; ++i)
        if (!isalpha((unsigned char)drive->data[i])) {
          zorFilePostError(context, ZOR_ERR_ILLEGAL_CALL);
          return false;
        }
    }
    letter[0] = drive->data[0];
  } else {
    // _getdrive counts from 1, so 3 becomes 'C'.
    letter[0] = (char)('A' + _getdrive() - 1);
  }
  char dir[MAX_PATH + 1];
  if (driveCurrentDir(letter, dir, sizeof dir) != 0) {
    zorFilePostError(context, ZOR_ERR_DEVICE_UNAVAILABLE);
    return false;
  }
  out[0] = (char)toupper((unsigned char)letter[0]);
  out[1] = ':';
  size_t n = strlen(dir);
  // 256 characters, the drive and colon, and the terminator make 259 bytes, which fits the
  // callers' 260-byte buffers.
  if (n > 256) n = 256;
  memcpy(out + 2, dir, n);
  out[2 + n] = 0;
  return true;
}

}  // namespace

uint64_t zorBuiltinCurDir(zorContext *context, const zorStringDescr *drive) {
  char text[260];
  if (!curDirText(context, drive, text)) return 0;
  return packDescr(resultDescr(context, text));
}

zorVariant *zorBuiltinCurDirVar(zorVariant *result, zorContext *context, const zorStringDescr *drive) {
  char text[260];
  // curDirText leaves the buffer unwritten when it fails, so it has to be made empty here.
  if (!curDirText(context, drive, text)) text[0] = 0;
  return resultVariant(result, context, text);
}

// ---- KILL, MKDIR, RMDIR, NAME ---------------------------------------------------------

void zorBuiltinKill(zorContext *context, const zorStringDescr *patternArg) {
  zorInstance *inst = context ? context->getInstance() : nullptr;
  if (!inst) return;
  if (!patternArg || patternArg->length == 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, "");
    return;
  }
  char pattern[MAX_PATH + 1];
  if (!argText(context, patternArg, pattern, sizeof pattern)) return;
  zorSplitPath sp;
  if (splitPath(pattern, &sp)) {
    zorFilePostError(context, ZOR_ERR_BAD_FILE_NAME);
    return;
  }
  if (sp.drive[0]) {
    if (int16_t e = zorCheckDrive(pattern)) {
      zorFilePostError(context, e);
      return;
    }
  }
  // beginFileSearch first closes a handle it finds in the state, so the state must start zeroed.
  zorFindState st = {};
  // No flags are passed, so hidden files, system files and directories are never deleted, whatever
  // the pattern.
  if (beginFileSearch(pattern, 0, &st) != 0) {
    zorFilePostError(context, ZOR_ERR_FILE_NOT_FOUND, pattern);
    return;
  }
  int16_t err = 0;
  char insert[MAX_PATH + 1] = {};
  do {
    char joined[3 + 257 + 256 + 1];
    // The search returns bare names, so drive and directory are put back in front: "C:\TMP\*.BAK"
    // with the entry "A.BAK" gives "C:\TMP\A.BAK".
    strcpy(joined, sp.drive);
    strcat(joined, sp.dir);
    strcat(joined, st.name);
    char full[MAX_PATH];
    DWORD n;
    {
      zorNoErrorBoxes quiet;
      n = GetFullPathNameA(joined, sizeof full, full, nullptr);
    }
    // A value of at least the buffer size is the length that would be needed, and full then holds
    // no usable path.
    if (n == 0 || n >= sizeof full) {
      err = ZOR_ERR_FILE_NOT_FOUND;
      strcpy(insert, st.name);
    } else if (zorIsPathOpen(inst, full)) {
      // The first error ends the loop. Files deleted before it stay deleted, and the rest are not
      // tried.
      err = ZOR_ERR_FILE_ALREADY_OPEN;
    } else if (deleteFile(full) != 0) {
      err = ZOR_ERR_PATH_FILE_ACCESS;
    }
  } while (!err && nextFileSearch(&st) == 0);
  endFileSearch(&st);
  if (err) zorFilePostError(context, err, insert);
}

void zorBuiltinMkDir(zorContext *context, const zorStringDescr *path) {
  char p[MAX_PATH + 1];
  if (!argText(context, path, p, sizeof p)) return;
  DWORD e = createDirectory(p);
  if (!e) return;
  // The platform swaps two answers: access denied is a path/file access error on Win32s and an
  // operating-system error elsewhere, and an existing name the other way round. That name belongs
  // to a file, since createDirectory already accepts an existing directory.
  bool win32s = zorPlatformCode() == ZOR_PLATFORM_WIN32S;
  int16_t err = ZOR_ERR_OS_ERROR;
  if (e == ERROR_PATH_NOT_FOUND) err = ZOR_ERR_PATH_NOT_FOUND;
  else if (e == ERROR_ACCESS_DENIED) err = win32s ? ZOR_ERR_PATH_FILE_ACCESS : ZOR_ERR_OS_ERROR;
  else if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
    err = win32s ? ZOR_ERR_OS_ERROR : ZOR_ERR_PATH_FILE_ACCESS;
  zorFilePostError(context, err);
}

void zorBuiltinRmDir(zorContext *context, const zorStringDescr *path) {
  char p[MAX_PATH + 1];
  if (!argText(context, path, p, sizeof p)) return;
  DWORD e = removeDirectoryPath(p);
  if (!e) return;
  int16_t err = ZOR_ERR_OS_ERROR;
  switch (e) {
  case ERROR_PATH_NOT_FOUND:
  case ERROR_SHARING_VIOLATION: err = ZOR_ERR_PATH_NOT_FOUND; break;
  case ERROR_ACCESS_DENIED:
  case ERROR_DIR_NOT_EMPTY:
  // ERROR_DIRECTORY means the path names something other than a directory, such as a file.
  case ERROR_DIRECTORY: err = ZOR_ERR_PATH_FILE_ACCESS; break;
  case ERROR_CURRENT_DIRECTORY:
    err = zorPlatformCode() == ZOR_PLATFORM_WIN95 ? ZOR_ERR_PATH_NOT_FOUND : ZOR_ERR_OS_ERROR;
    break;
  default: break;
  }
  zorFilePostError(context, err);
}

void zorBuiltinRename(zorContext *context, const zorStringDescr *oldName, const zorStringDescr *newName) {
  char from[MAX_PATH + 1], to[MAX_PATH + 1];
  // The second name is not examined once the first has failed, so only one error is posted.
  if (!argText(context, oldName, from, sizeof from) || !argText(context, newName, to, sizeof to))
    return;
  DWORD e = moveFile(from, to);
  if (!e) return;
  int16_t err;
  const char *insert = nullptr;
  switch (e) {
  case ERROR_FILE_NOT_FOUND: err = ZOR_ERR_FILE_NOT_FOUND; insert = from; break;
  // With both names given, a missing path is reported as a bad file name; only when one of them is
  // empty does it become path not found.
  case ERROR_PATH_NOT_FOUND: err = from[0] && to[0] ? ZOR_ERR_BAD_FILE_NAME : ZOR_ERR_PATH_NOT_FOUND; break;
  case ERROR_NOT_SAME_DEVICE: err = ZOR_ERR_RENAME_ACROSS_DRIVES; break;
  // Some systems answer a move onto an existing file with ERROR_FILE_EXISTS.
  case ERROR_ALREADY_EXISTS:
  // Also covers a rename to the same name, for which moveFile returns ERROR_ALREADY_EXISTS itself.
  case ERROR_FILE_EXISTS: err = ZOR_ERR_FILE_EXISTS; break;
  // Other system codes are shifted by 2000 and passed on: access denied, 5, becomes 2005.
  default: err = (int16_t)(e + 2000); break;
  }
  zorFilePostError(context, err, insert);
}
