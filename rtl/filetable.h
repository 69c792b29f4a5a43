// The file-number table of an instance: OPEN binds a number 1..255 to an
// operating-system file (opened with the _lopen family), CLOSE and RESET
// release it, and FREEFILE, FILEATTR, EOF, LOF and SEEK query or move it.
// Print, input and record I/O find their file through the same table and
// take the same slot locks (zorLockFileNumber / zorUnlockFileNumber).
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"
#include "file_builtins.h"
#include "zor_string.h"

class zorContext;
class zorInstance;
struct zorFileSlot;

// Mode word: bits 0-3 mode, 4-7 access, 8-11 sharing.
enum : uint16_t {
  ZOR_FMODE_INPUT = 1,
  ZOR_FMODE_OUTPUT = 2,
  ZOR_FMODE_APPEND = 3,
  ZOR_FMODE_BINARY = 4,
  ZOR_FMODE_RANDOM = 5,
  ZOR_FMODE_MASK = 0x000F,

  ZOR_FACCESS_READ = 0x10,
  ZOR_FACCESS_WRITE = 0x20,
  ZOR_FACCESS_READWRITE = 0x30,
  ZOR_FACCESS_MASK = 0x00F0,

  ZOR_FSHARE_SHARED = 0x100,
  ZOR_FSHARE_LOCK_READ = 0x200,
  ZOR_FSHARE_LOCK_WRITE = 0x300,
  ZOR_FSHARE_LOCK_READWRITE = 0x400,
  ZOR_FSHARE_MASK = 0x0F00,
};

#define ZOR_DEFAULT_RECORD_LENGTH 512
#define ZOR_FULL_PATH_SIZE 256

// One open file. Allocated from the instance heap with room for the record
// buffer (recordLength + 1 bytes).
struct zorOpenFile {
  uint16_t mode;          // ZOR_FMODE_* | access actually obtained | sharing
  HFILE handle;           // the _lopen handle
  char *path;             // full path, heap copy
  uint16_t column;        // print column of the current line
  uint16_t width;         // WIDTH, 0 = no wrapping
  uint16_t recordLength;  // 512 by default; 0 for Binary files
  uint16_t recordPos;     // bytes used so far in the record buffer
  int16_t recordLoaded;   // -1 when the buffer holds the current record
  uint8_t record[1];      // recordLength + 1 bytes
};

inline uint16_t zorFileMode(const zorOpenFile *f) { return f->mode & ZOR_FMODE_MASK; }

// ---- slot access for the file statements --------------------------------
// Takes the slot lock of a number and returns its open file. 52 (and no lock
// held) for a number outside 1..255 or a context without an instance; 52
// with the lock released for a free slot.
int16_t zorLockFileNumber(zorContext *context, int fileNumber, zorOpenFile **out);
void zorUnlockFileNumber(zorContext *context, int fileNumber);

// ---- operations shared with the other file builtins ----------------------
// The drive check: 0, 68 (unknown drive) or 71 (removable drive without a
// readable disk). Paths without a drive letter pass.
int16_t zorCheckDrive(const char *path);
// _lopen; when that fails for write or read-write access and no file of the
// path exists, _lcreat creates it. HFILE_ERROR on failure (GetLastError).
HFILE zorOpenOrCreate(const char *path, int openFlags);
// Closes every file of the instance, each under its slot lock. With raise
// set, 52 is posted on the context when any close failed. Returns that code.
int16_t zorCloseAllFiles(zorInstance *instance, bool raise, zorContext *context);
// True when some slot holds a file whose full path equals the given one
// (compared without regard to case).
bool zorIsPathOpen(zorInstance *instance, const char *fullPath);

// Byte position and length of an open file (-1 when they cannot be read).
int32_t zorFilePosition(const zorOpenFile *file);
int32_t zorFileLength(const zorOpenFile *file);

// The builtins of this family: file_builtins.h.
