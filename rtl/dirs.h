// Directories and drives: CHDIR, CHDRIVE, CURDIR, DIR, KILL, MKDIR, RMDIR
// and NAME, and the directory search the drive check and the file-name
// builtins share.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"
#include "file_builtins.h"
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;
class zorInstance;
class zorThread;

// One directory search.
struct zorFindState {
  uint8_t excludeMask;     // attribute bits whose entries are skipped
  HANDLE handle;           // FindFirstFileA handle, null when no search is open
  FILETIME lastWrite;      // of the entry found, local time
  uint8_t attributes;      // of the entry found
  uint16_t dosTime, dosDate;
  uint32_t size;           // -1 for 4 GB or more
  char name[256];          // of the entry found (or the volume label)
};

// Attribute flags of beginFileSearch (DIR's attributes argument).
enum : uint16_t {
  ZOR_FIND_HIDDEN = 2,
  ZOR_FIND_SYSTEM = 4,
  ZOR_FIND_VOLUME = 8,
  ZOR_FIND_DIRECTORY = 16,
};

// 0 found, 1 none. The search stays open after a find (close it with
// endFileSearch); it is closed when nothing is left.
int beginFileSearch(const char *pattern, uint16_t attributeFlags, zorFindState *state);
int nextFileSearch(zorFindState *state);
void endFileSearch(zorFindState *state);
// 0 when an ordinary file of the path exists, else non-zero.
int probePath(const char *path);
int deleteFile(const char *path);
DWORD moveFile(const char *existing, const char *newName);
DWORD createDirectory(const char *path);
DWORD removeDirectoryPath(const char *path);
int changeDirectory(const char *path);
int driveCurrentDir(const char *drive, char *out, size_t size);
int changeDriveLetter(const char *text);

// Releases the DIR search kept for a thread or an instance (at their end).
void zorEndThreadDirSearch(zorThread *thread);
void zorEndInstanceDirSearch(zorInstance *instance);

// The builtins of this family: file_builtins.h.
