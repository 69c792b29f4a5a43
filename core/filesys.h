// The engine's file layer: the per-instance file-system hooks and the
// buffered engine file above them. Every file the engine itself reads or
// writes (sources, include files, compiled modules, their debug data) goes
// through ZorFS*, so a host that installs hooks serves all of them.
#pragma once
#include <stdint.h>
#include "zor_file.h"

// ---- Per-instance hook state ----------------------------------------------
// The instance holds the hook mode word (fsMode), the eight hooks (fsHooks,
// in the form they were installed in) and the chain of buffered-file record
// blocks (fileBlocks).

// Bits of the hook mode word.
enum : uint16_t {
  ZOR_FSMODE_EX = 1,    // hooks take the instance first
  ZOR_FSMODE_HOST = 2,  // host hooks installed (clear: the engine's defaults)
};

struct zorFileBlock;

// Instance construction: install the engine's default hooks (mode 0).
void zorInstallDefaultFileHooks(zorInstance *instance);
// Instance construction: the first block of buffered-file records (4
// records). 0, or 51 when memory runs out. Further blocks (3 records) are
// added on demand.
int16_t zorCreateFileBlocks(zorInstance *instance);
// Instance termination: write out and close the files still open through
// the buffered layer, free their buffers and the record blocks.
void zorReleaseFileBlocks(zorInstance *instance);

// True when all eight hooks are the engine's defaults (instance information).
bool zorFileSystemIsDefault(zorInstance *instance);

// ---- Path splitting -------------------------------------------------------

enum : uint16_t {
  ZOR_SPLIT_BAD_EXT = 1,    // extension too long or contains ':'
  ZOR_SPLIT_BAD_NAME = 2,   // base name 256 characters or more, or contains ':'
  ZOR_SPLIT_BAD_DIR = 4,    // directory too long or contains ':', or no path at all
  ZOR_SPLIT_BAD_DRIVE = 8,  // drive not a letter A-Z
};

struct zorSplitPath {
  char drive[3];    // "C:" or empty
  char dir[257];    // with its trailing separator, or empty
  char name[256];   // base name
  char ext[251];    // extension without the dot, or empty
  uint16_t flags;   // ZOR_SPLIT_* bits
};

// Splits a path into drive, directory, base name and extension. The first
// '.' after the directory starts the extension ("a.b.c": name "a", ext
// "b.c"). Returns the flags (also stored in `out`).
uint16_t splitPath(const char *path, zorSplitPath *out);

// ---- Buffered engine file -------------------------------------------------

enum : uint32_t { ZOR_FILE_BUFFER_SIZE = 2048 };

// Flags of a buffered file record.
enum : uint8_t {
  ZOR_FF_READ = 0x01,
  ZOR_FF_WRITE = 0x02,
  ZOR_FF_OWNS_BUFFER = 0x08,
  ZOR_FF_EOF = 0x10,
  ZOR_FF_ERROR = 0x20,
};

// One buffered file. A record whose handle is ZOR_FILE_FREE is free.
struct zorFile {
  uint32_t handle;      // the hook's handle
  uint8_t flags;        // ZOR_FF_*
  uint8_t flags2;       // bit 2 cleared on each refill
  zorInstance *instance;
  uint8_t *buffer;      // ZOR_FILE_BUFFER_SIZE bytes, made on first use
  uint8_t *current;     // next byte of the buffer
  int32_t left;         // reading: bytes left in the buffer; writing: bytes buffered
  int32_t bufferPos;    // file position of buffer[0]; the caller's position while empty
  int32_t position;     // the hook's file pointer, -1 when unknown
};

enum : uint32_t { ZOR_FILE_FREE = 0xFFFFFFFFu };

// Open and create through the instance's hooks; null on failure. The open
// mode is the access (ZOR_FILE_ACCESS_*) possibly with ZOR_FILE_SHARE_* bits
// for the default hook.
zorFile *ZorFSOpenFile(zorInstance *instance, const char *path, int16_t mode);
zorFile *ZorFSCreatFile(zorInstance *instance, const char *path, const char *extra,
                        int16_t attribute);
// Flushes, closes through the hook and frees the record. 52 when the record
// is not open; else the flush error (61, disk full) or the close hook's result.
int16_t ZorFSCloseFile(zorFile *file);
// New position, -1 on failure (bad origin, negative target, hook failure).
int32_t ZorFSLseekFile(zorFile *file, int32_t offset, int16_t origin);
// Bytes delivered; -1 when the record is not open for reading.
int32_t ZorFSReadFile(zorFile *file, void *buffer, uint32_t count);
// Bytes accepted; -1 when the record is not open for writing.
int32_t ZorFSWriteFile(zorFile *file, const void *buffer, uint32_t count);
// The date/time hook's result; 0 when none is installed.
uint32_t ZorFSFileDateTime(zorInstance *instance, const char *path);
// The search hook.
int16_t ZorFSSearchPath(zorInstance *instance, uint16_t flags, const char *searchList,
                        const char *fileName, const char *const *extensions,
                        uint16_t extensionCount, char *outPath, uint16_t outSize);
