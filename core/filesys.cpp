// The file layer: default file-system hooks over the _lopen family, the
// per-instance hook table, path splitting and search, and the buffered
// engine file.
#include "filesys.h"

#include <windows.h>
#include <string.h>
#include <ctype.h>

#include "errors.h"
#include "instance.h"
#include "lock.h"

namespace {

// A null, foreign or terminated instance: the status the instance API gives.
constexpr int16_t BAD_INSTANCE = 5;

// The largest multiple of the buffer size a 16-bit hook count can carry.
constexpr uint32_t MAX_DIRECT = 0xFFFF & ~(ZOR_FILE_BUFFER_SIZE - 1);

// Buffer states, kept in flags2 bits 0-1 (bit 2 is the refill bit).
enum : uint8_t { BUF_EMPTY = 0, BUF_READ = 1, BUF_WRITE = 2, BUF_STATE_MASK = 3,
                 BUF_REFILL_BIT = 4 };

// File-system calls never raise the system's critical-error or open-error boxes.
class zorQuietErrors {
public:
  zorQuietErrors() : old(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~zorQuietErrors() { SetErrorMode(old); }
private:
  UINT old;
};

const zorFileSystem defaultPlain = {ZorSearchPath, ZorOpenFile,  ZorCreatFile,  ZorCloseFile,
                                    ZorLseekFile,  ZorReadFile,  ZorWriteFile,  ZorFileDateTime};
const zorFileSystemEx defaultEx = {ZorSearchPathEx, ZorOpenFileEx,  ZorCreatFileEx,
                                   ZorCloseFileEx,  ZorLseekFileEx, ZorReadFileEx,
                                   ZorWriteFileEx,  ZorFileDateTimeEx};

void storeTable(zorInstance *in, const void *table, uint16_t size) {
  memset(&in->fsHooks, 0, sizeof in->fsHooks);
  memcpy(&in->fsHooks, table, size);
}

bool validInstance(zorInstance *in) { return in && zorIsLiveInstance(in); }

}  // namespace

// A block of buffered-file records, chained from the instance.
struct zorFileBlock {
  zorFileBlock *next;
  uint16_t count;
  zorFile records[1];
};

// ---- Hook calls -------------------------------------------------------------------

namespace {

// The installed hook of a slot in the form it was installed in; the other
// form is null. A null hook (from a host table) counts as a failing hook.
#define ZOR_HOOK(in, field, exVar, plainVar)                                   \
  auto exVar = ((in)->fsMode & ZOR_FSMODE_EX) ? (in)->fsHooks.ex.field : nullptr; \
  auto plainVar = ((in)->fsMode & ZOR_FSMODE_EX) ? nullptr : (in)->fsHooks.plain.field

zorFileHandle callOpen(zorInstance *in, const char *path, int16_t mode) {
  // Host hooks see only the documented access values; the engine's own
  // open hook also gets the sharing bits the engine asks for.
  ZOR_HOOK(in, openFile, ex, plain);
  if (ex != &ZorOpenFileEx && plain != &ZorOpenFile) mode &= ZOR_FILE_ACCESS_MASK;
  if (ex) return ex(in, path, mode);
  if (plain) return plain(path, mode);
  return ZOR_FILE_ERROR;
}

zorFileHandle callCreate(zorInstance *in, const char *path, int16_t attribute,
                         const char *extra) {
  ZOR_HOOK(in, creatFile, ex, plain);
  if (ex) return ex(in, path, attribute, extra);
  if (plain) return plain(path, attribute, extra);
  return ZOR_FILE_ERROR;
}

int16_t callClose(zorInstance *in, zorFileHandle f) {
  ZOR_HOOK(in, closeFile, ex, plain);
  if (ex) return ex(in, f);
  if (plain) return plain(f);
  return ZOR_ERR_FILE_SYSTEM;
}

int32_t callSeek(zorInstance *in, zorFileHandle f, int32_t offset, int16_t origin) {
  ZOR_HOOK(in, lseekFile, ex, plain);
  if (ex) return ex(in, f, offset, origin);
  if (plain) return plain(f, offset, origin);
  return -1;
}

uint16_t callRead(zorInstance *in, zorFileHandle f, void *buf, uint16_t n) {
  ZOR_HOOK(in, readFile, ex, plain);
  if (ex) return ex(in, f, buf, n);
  if (plain) return plain(f, buf, n);
  return 0xFFFF;
}

uint16_t callWrite(zorInstance *in, zorFileHandle f, const void *buf, uint16_t n) {
  ZOR_HOOK(in, writeFile, ex, plain);
  if (ex) return ex(in, f, buf, n);
  if (plain) return plain(f, buf, n);
  return 0;
}

}  // namespace

// ---- Installing the table ---------------------------------------------------------

void zorInstallDefaultFileHooks(zorInstance *instance) {
  if (!instance) return;
  storeTable(instance, &defaultPlain, sizeof defaultPlain);
  instance->fsMode = 0;
}

bool zorFileSystemIsDefault(zorInstance *instance) {
  if (!instance) return true;
  const void *def = (instance->fsMode & ZOR_FSMODE_EX) ? (const void *)&defaultEx
                                                       : (const void *)&defaultPlain;
  return memcmp(&instance->fsHooks, def, sizeof defaultPlain) == 0;
}

ZOR_API(int16_t) ZorSetFileSystem(zorInstance *instance, const zorFileSystem *table,
                                  uint16_t size) {
  if (!validInstance(instance)) return BAD_INSTANCE;
  if (!table || (size != 32 && size != 28)) return ZOR_ERR_FILESYSTEM_SIZE;
  storeTable(instance, table, size);
  instance->fsMode = (instance->fsMode & ~ZOR_FSMODE_EX) | ZOR_FSMODE_HOST;
  return 0;
}

ZOR_API(int16_t) ZorSetFileSystemEx(zorInstance *instance, const zorFileSystemEx *table,
                                    uint16_t size) {
  if (!validInstance(instance)) return BAD_INSTANCE;
  if (!table || (size != 32 && size != 28)) return ZOR_ERR_FILESYSTEM_SIZE;
  storeTable(instance, table, size);
  instance->fsMode |= ZOR_FSMODE_EX | ZOR_FSMODE_HOST;
  return 0;
}

ZOR_API(int16_t) ZorGetFileSystem(zorInstance *instance, zorFileSystem *table, uint16_t size) {
  if (!validInstance(instance)) return BAD_INSTANCE;
  if (!table || size != 32 || (instance->fsMode & ZOR_FSMODE_EX))
    return ZOR_ERR_FILESYSTEM_SIZE;
  memcpy(table, &instance->fsHooks, sizeof *table);
  return 0;
}

ZOR_API(int16_t) ZorGetFileSystemEx(zorInstance *instance, zorFileSystemEx *table,
                                    uint16_t size) {
  if (!validInstance(instance)) return BAD_INSTANCE;
  if (!table || size != 32) return ZOR_ERR_FILESYSTEM_SIZE;
  if (instance->fsMode & ZOR_FSMODE_EX)
    memcpy(table, &instance->fsHooks, sizeof *table);
  else if (instance->fsMode & ZOR_FSMODE_HOST)
    return ZOR_ERR_FILESYSTEM_SIZE;  // plain host hooks have no Ex form
  else
    *table = defaultEx;
  return 0;
}

// ---- Default hooks ------------------------------------------------------------------

ZOR_API(zorFileHandle) ZorOpenFile(const char *path, int16_t mode) {
  if (!path) return ZOR_FILE_ERROR;
  zorQuietErrors quiet;
  HFILE h = _lopen(path, (int)(uint16_t)mode);
  return h < 0 ? ZOR_FILE_ERROR : (zorFileHandle)h;
}

ZOR_API(zorFileHandle) ZorCreatFile(const char *path, int16_t attribute, const char *) {
  if (!path) return ZOR_FILE_ERROR;
  zorQuietErrors quiet;
  HFILE h = _lcreat(path, attribute);
  return h < 0 ? ZOR_FILE_ERROR : (zorFileHandle)h;
}

ZOR_API(int16_t) ZorCloseFile(zorFileHandle file) {
  return _lclose((HFILE)file) == HFILE_ERROR ? ZOR_ERR_FILE_SYSTEM : 0;
}

ZOR_API(int32_t) ZorLseekFile(zorFileHandle file, int32_t offset, int16_t origin) {
  if (origin < ZOR_SEEK_SET || origin > ZOR_SEEK_END) return -1;
  LONG r = _llseek((HFILE)file, offset, origin);
  return r == HFILE_ERROR ? -1 : (int32_t)r;
}

ZOR_API(uint16_t) ZorReadFile(zorFileHandle file, void *buffer, uint16_t count) {
  if (!buffer && count) return 0xFFFF;
  UINT r = _lread((HFILE)file, buffer, count);
  return r == (UINT)HFILE_ERROR ? 0xFFFF : (uint16_t)r;
}

ZOR_API(uint16_t) ZorWriteFile(zorFileHandle file, const void *buffer, uint16_t count) {
  if (!buffer && count) return 0;
  UINT r = _lwrite((HFILE)file, (LPCCH)buffer, count);
  return r == (UINT)HFILE_ERROR ? 0 : (uint16_t)r;
}

namespace {

bool hasWildcard(const char *s) { return strpbrk(s, "*?") != nullptr; }

// Directory search for an ordinary file (hidden, system and directory
// entries do not count). The DOS stamp of the entry in local time.
bool probeFile(const char *path, uint32_t *stamp) {
  if (!path || !*path || hasWildcard(path)) return false;
  zorQuietErrors quiet;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    if (!(fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY))) {
      found = true;
      break;
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  if (found && stamp) {
    FILETIME local;
    WORD date = 0, time = 0;
    if (FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) &&
        FileTimeToDosDateTime(&local, &date, &time))
      *stamp = ((uint32_t)date << 16) | time;
    else
      *stamp = 0;
  }
  return found;
}

}  // namespace

ZOR_API(uint32_t) ZorFileDateTime(const char *path) {
  uint32_t stamp = 0;
  return probeFile(path, &stamp) ? stamp : 0;
}

// ---- Path splitting and search -------------------------------------------------------

uint16_t splitPath(const char *path, zorSplitPath *out) {
  zorSplitPath local;
  zorSplitPath &r = out ? *out : local;
  memset(&r, 0, sizeof r);
  if (!path || !*path) return r.flags = ZOR_SPLIT_BAD_DIR;

  const char *p = path;
  if (p[0] && p[1] == ':') {
    r.drive[0] = p[0];
    r.drive[1] = ':';
    char up = (char)toupper((unsigned char)p[0]);
    if (up < 'A' || up > 'Z') r.flags |= ZOR_SPLIT_BAD_DRIVE;
    p += 2;
  }
  const char *lastSep = nullptr;
  for (const char *q = p; *q; ++q)
    if (*q == '/' || *q == '\\') lastSep = q;
  const char *name = p;
  if (lastSep) {
    size_t dirLen = (size_t)(lastSep - p) + 1;
    if (dirLen > 256 || memchr(p, ':', dirLen))
      r.flags |= ZOR_SPLIT_BAD_DIR;
    else
      memcpy(r.dir, p, dirLen);
    name = lastSep + 1;
  }
  const char *dot = strchr(name, '.');
  size_t nameLen = dot ? (size_t)(dot - name) : strlen(name);
  if (nameLen >= 256 || memchr(name, ':', nameLen))
    r.flags |= ZOR_SPLIT_BAD_NAME;
  else
    memcpy(r.name, name, nameLen);
  if (dot) {
    const char *ext = dot + 1;
    size_t extLen = strlen(ext);
    if (extLen > 250 || strchr(ext, ':'))
      r.flags |= ZOR_SPLIT_BAD_EXT;
    else
      memcpy(r.ext, ext, extLen);
  }
  // Nothing that names a file at all ("dir\" or "C:").
  if (!dot && nameLen == 0) r.flags |= ZOR_SPLIT_BAD_NAME;
  return r.flags;
}

namespace {

// Room for drive, directory, separator, name, dot and extension.
constexpr size_t CANDIDATE_SIZE = 3 + 257 + 1 + 256 + 1 + 251 + 1;

void buildCandidate(char *out, const char *drive, const char *dir, const char *name,
                    const char *ext) {
  size_t n = 0;
  auto put = [&](const char *s) {
    size_t len = strlen(s);
    memcpy(out + n, s, len);
    n += len;
  };
  put(drive);
  put(dir);
  if (*dir) {
    char last = dir[strlen(dir) - 1];
    if (last != '\\' && last != '/') put("\\");
  }
  put(name);
  if (*ext) {
    put(".");
    put(ext);
  }
  out[n] = 0;
}

// Tries the name in one place: with its own extension, or each of the list.
bool findIn(const char *drive, const char *dir, zorSplitPath &sp,
            const char *const *exts, uint16_t extCount, char *found) {
  if (sp.ext[0]) {
    buildCandidate(found, drive, dir, sp.name, sp.ext);
    return probeFile(found, nullptr);
  }
  for (uint16_t i = 0; exts && i < extCount; ++i) {
    const char *e = exts[i];
    if (!e) continue;
    if (*e == '.') ++e;
    if (strlen(e) > 250) continue;
    buildCandidate(found, drive, dir, sp.name, e);
    if (probeFile(found, nullptr)) {
      strcpy(sp.ext, e);
      return true;
    }
  }
  return false;
}

}  // namespace

ZOR_API(int16_t) ZorSearchPath(uint16_t flags, const char *searchList, const char *fileName,
                               const char *const *extensions, uint16_t extensionCount,
                               char *outPath, uint16_t outSize) {
  zorSplitPath sp;
  if (splitPath(fileName, &sp) || hasWildcard(fileName)) return ZOR_ERR_BAD_FILE_NAME;
  char found[CANDIDATE_SIZE];
  bool ok = false;
  if (sp.drive[0] || sp.dir[0]) {
    ok = findIn(sp.drive, sp.dir, sp, extensions, extensionCount, found);
  } else {
    if (flags & ZOR_SEARCH_CURRENT_DIR) ok = findIn("", "", sp, extensions, extensionCount, found);
    if (!ok && (flags & ZOR_SEARCH_LIST) && searchList) {
      const char *p = searchList;
      while (!ok && *p) {
        const char *end = strchr(p, ';');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len > 0 && len <= 256) {
          char dir[257];
          memcpy(dir, p, len);
          dir[len] = 0;
          ok = findIn("", dir, sp, extensions, extensionCount, found);
        }
        p += len;
        if (*p == ';') ++p;
      }
    }
  }
  if (!ok) return ZOR_ERR_FILE_NOT_FOUND;
  if (!outPath || outSize == 0) return ZOR_ERR_BUFFER_TOO_SMALL;
  // GetFullPathNameA answers the size it needs when the buffer is too small,
  // and 0 when it fails: neither is a path in the buffer.
  DWORD n = GetFullPathNameA(found, outSize, outPath, nullptr);
  if (n == 0) {
    outPath[0] = 0;
    return ZOR_ERR_BAD_FILE_NAME;
  }
  if (n >= outSize) {
    outPath[0] = 0;
    return ZOR_ERR_BUFFER_TOO_SMALL;
  }
  return 0;
}

// ---- Ex forms of the defaults --------------------------------------------------------

ZOR_API(int16_t) ZorSearchPathEx(zorInstance *, uint16_t flags, const char *searchList,
                                 const char *fileName, const char *const *extensions,
                                 uint16_t extensionCount, char *outPath, uint16_t outSize) {
  return ZorSearchPath(flags, searchList, fileName, extensions, extensionCount, outPath,
                       outSize);
}
ZOR_API(zorFileHandle) ZorOpenFileEx(zorInstance *, const char *path, int16_t mode) {
  return ZorOpenFile(path, mode);
}
ZOR_API(zorFileHandle) ZorCreatFileEx(zorInstance *, const char *path, int16_t attribute,
                                      const char *extra) {
  return ZorCreatFile(path, attribute, extra);
}
ZOR_API(int16_t) ZorCloseFileEx(zorInstance *, zorFileHandle file) { return ZorCloseFile(file); }
ZOR_API(int32_t) ZorLseekFileEx(zorInstance *, zorFileHandle file, int32_t offset,
                                int16_t origin) {
  return ZorLseekFile(file, offset, origin);
}
ZOR_API(uint16_t) ZorReadFileEx(zorInstance *, zorFileHandle file, void *buffer,
                                uint16_t count) {
  return ZorReadFile(file, buffer, count);
}
ZOR_API(uint16_t) ZorWriteFileEx(zorInstance *, zorFileHandle file, const void *buffer,
                                 uint16_t count) {
  return ZorWriteFile(file, buffer, count);
}
ZOR_API(uint32_t) ZorFileDateTimeEx(zorInstance *, const char *path) {
  return ZorFileDateTime(path);
}

namespace {
int16_t flush(zorFile *f);
}

// ---- Record blocks --------------------------------------------------------------------

namespace {

zorFileBlock *newBlock(zorInstance *in, uint16_t count) {
  size_t size = offsetof(zorFileBlock, records) + sizeof(zorFile) * count;
  auto *b = static_cast<zorFileBlock *>(in->alloc((uint32_t)size));
  if (!b) return nullptr;
  b->next = nullptr;
  b->count = count;
  for (uint16_t i = 0; i < count; ++i) {
    memset(&b->records[i], 0, sizeof(zorFile));
    b->records[i].handle = ZOR_FILE_FREE;
  }
  return b;
}

// Records are taken and given back from any thread that compiles or loads;
// the block chains of all instances share one lock (held only briefly, never
// across a hook call).
zorLock &recordLock() {
  static zorLock lock;
  return lock;
}

// A free record, marked taken (handle 0) until the hook has answered.
zorFile *takeRecord(zorInstance *in) {
  zorLockGuard guard(recordLock());
  zorFileBlock **link = &in->fileBlocks;
  for (zorFileBlock *b = in->fileBlocks; b; b = b->next) {
    for (uint16_t i = 0; i < b->count; ++i) {
      zorFile *f = &b->records[i];
      if (f->handle == ZOR_FILE_FREE) {
        f->handle = 0;
        f->instance = in;
        return f;
      }
    }
    link = &b->next;
  }
  zorFileBlock *b = newBlock(in, in->fileBlocks ? 3 : 4);
  if (!b) return nullptr;
  *link = b;
  b->records[0].handle = 0;
  b->records[0].instance = in;
  return &b->records[0];
}

bool ownsRecord(zorInstance *in, const zorFile *f) {
  zorLockGuard guard(recordLock());
  for (zorFileBlock *b = in->fileBlocks; b; b = b->next)
    if (f >= b->records && f < b->records + b->count) return true;
  return false;
}

void freeRecord(zorFile *f) {
  if (f->buffer && (f->flags & ZOR_FF_OWNS_BUFFER)) f->instance->freeMem(f->buffer);
  zorLockGuard guard(recordLock());
  memset(f, 0, sizeof *f);
  f->handle = ZOR_FILE_FREE;
}

// The hook's result of a failing open or create. A result of -1 would also
// make the record look free, so it counts as a failure too.
bool failedHandle(zorFileHandle h) { return h == ZOR_FILE_ERROR || h == ZOR_FILE_FREE; }

}  // namespace

int16_t zorCreateFileBlocks(zorInstance *instance) {
  if (!instance) return ZOR_ERR_INTERNAL;
  if (instance->fileBlocks) return 0;
  instance->fileBlocks = newBlock(instance, 4);
  return instance->fileBlocks ? 0 : ZOR_ERR_INTERNAL;
}

void zorReleaseFileBlocks(zorInstance *instance) {
  if (!instance) return;
  zorFileBlock *b = instance->fileBlocks;
  instance->fileBlocks = nullptr;
  while (b) {
    for (uint16_t i = 0; i < b->count; ++i) {
      zorFile *f = &b->records[i];
      if (f->handle == ZOR_FILE_FREE) continue;
      // A file its owner left open: what it wrote still goes out.
      if (f->handle != 0) {
        flush(f);
        callClose(instance, f->handle);
      }
      freeRecord(f);
    }
    zorFileBlock *next = b->next;
    instance->freeMem(b);
    b = next;
  }
}

// ---- Buffered file --------------------------------------------------------------------

namespace {

uint8_t bufState(const zorFile *f) { return f->flags2 & BUF_STATE_MASK; }
void setBufState(zorFile *f, uint8_t s) { f->flags2 = (uint8_t)((f->flags2 & ~BUF_STATE_MASK) | s); }

// Buffer bookkeeping: while the buffer is empty, bufferPos is the caller's
// position; otherwise buffer[0] lies at file position bufferPos, `current`
// is the next byte and `left` counts the bytes still to be served (reading)
// or the bytes buffered (writing). `position` is the hook's own file
// pointer, -1 when unknown.

// The file position the caller sees.
int32_t logicalPos(const zorFile *f) {
  switch (bufState(f)) {
  case BUF_READ: return f->bufferPos + (int32_t)(f->current - f->buffer);
  case BUF_WRITE: return f->bufferPos + f->left;
  default: return f->bufferPos;
  }
}

bool seekHook(zorFile *f, int32_t pos) {
  if (f->position == pos) return true;
  int32_t r = callSeek(f->instance, f->handle, pos, ZOR_SEEK_SET);
  if (r != pos) {
    f->position = -1;
    return false;
  }
  f->position = pos;
  return true;
}

// Reads through the hook at the hook's current position; the count checked
// against the hook's answer. Returns bytes read, 0 at end of data or on
// failure (the error flag then set).
uint32_t hookRead(zorFile *f, void *dst, uint32_t n) {
  uint16_t r = callRead(f->instance, f->handle, dst, (uint16_t)n);
  if (r > n) {
    f->flags |= ZOR_FF_ERROR;
    f->position = -1;
    return 0;
  }
  if (r == 0) f->flags |= ZOR_FF_EOF;
  f->position += r;
  return r;
}

uint32_t hookWrite(zorFile *f, const void *src, uint32_t n) {
  uint16_t r = callWrite(f->instance, f->handle, src, (uint16_t)n);
  if (r > n) r = 0;
  if (r != n) f->flags |= ZOR_FF_ERROR;
  f->position += r;
  return r;
}

// Writes the buffered bytes. 0, or 61 when they did not all get out (the
// error flag is then set and the bytes are dropped).
int16_t flush(zorFile *f) {
  if (bufState(f) != BUF_WRITE) return 0;
  uint32_t pending = (uint32_t)f->left;
  int32_t at = f->bufferPos;
  setBufState(f, BUF_EMPTY);
  f->left = 0;
  f->current = f->buffer;
  if (pending == 0) {
    f->bufferPos = at;
    return 0;
  }
  bool ok = seekHook(f, at) && hookWrite(f, f->buffer, pending) == pending;
  f->bufferPos = at + (int32_t)pending;
  if (!ok) {
    f->flags |= ZOR_FF_ERROR;
    return ZOR_ERR_DISK_FULL;
  }
  return 0;
}

bool ensureBuffer(zorFile *f) {
  if (f->buffer) return true;
  f->buffer = static_cast<uint8_t *>(f->instance->alloc(ZOR_FILE_BUFFER_SIZE));
  if (!f->buffer) return false;
  f->flags |= ZOR_FF_OWNS_BUFFER;
  f->current = f->buffer;
  return true;
}

// Reads `count` bytes straight into the caller's memory in pieces the hook
// can carry; stops at end of data or failure.
uint32_t directRead(zorFile *f, uint8_t *dst, uint32_t count, int32_t *pos) {
  uint32_t done = 0;
  if (!seekHook(f, *pos)) {
    f->flags |= ZOR_FF_ERROR;
    return 0;
  }
  while (done < count) {
    uint32_t n = count - done;
    if (n > MAX_DIRECT) n = MAX_DIRECT;
    uint32_t r = hookRead(f, dst + done, n);
    if (r == 0) break;
    done += r;
  }
  *pos += (int32_t)done;
  return done;
}

uint32_t directWrite(zorFile *f, const uint8_t *src, uint32_t count, int32_t *pos) {
  uint32_t done = 0;
  if (!seekHook(f, *pos)) {
    f->flags |= ZOR_FF_ERROR;
    return 0;
  }
  while (done < count) {
    uint32_t n = count - done;
    if (n > MAX_DIRECT) n = MAX_DIRECT;
    uint32_t r = hookWrite(f, src + done, n);
    done += r;
    if (r != n) break;
  }
  *pos += (int32_t)done;
  return done;
}

// Fills the buffer with the 2048-aligned block holding `pos`. False at end
// of data or on failure (flags set).
bool refill(zorFile *f, int32_t pos) {
  int32_t aligned = pos & ~(int32_t)(ZOR_FILE_BUFFER_SIZE - 1);
  f->flags2 &= (uint8_t)~BUF_REFILL_BIT;
  setBufState(f, BUF_EMPTY);
  f->bufferPos = pos;
  if (!seekHook(f, aligned)) {
    f->flags |= ZOR_FF_ERROR;
    return false;
  }
  uint32_t r = hookRead(f, f->buffer, ZOR_FILE_BUFFER_SIZE);
  uint32_t skip = (uint32_t)(pos - aligned);
  if (r <= skip) {
    if (r > 0) f->flags |= ZOR_FF_EOF;  // the data ends before pos
    return false;
  }
  f->bufferPos = aligned;
  f->current = f->buffer + skip;
  f->left = (int32_t)(r - skip);
  setBufState(f, BUF_READ);
  return true;
}

bool liveRecord(zorFile *f) {
  return f && f->handle != ZOR_FILE_FREE && f->instance && ownsRecord(f->instance, f);
}

zorFile *openRecord(zorInstance *in, zorFileHandle h, uint8_t flags, zorFile *f) {
  if (failedHandle(h)) {
    freeRecord(f);
    return nullptr;
  }
  f->handle = h;
  f->flags = flags;
  f->position = 0;
  f->bufferPos = 0;
  return f;
}

}  // namespace

zorFile *ZorFSOpenFile(zorInstance *instance, const char *path, int16_t mode) {
  if (!instance || !path) return nullptr;
  zorFile *f = takeRecord(instance);
  if (!f) return nullptr;
  uint8_t flags;
  switch (mode & ZOR_FILE_ACCESS_MASK) {
  case ZOR_FILE_ACCESS_READ: flags = ZOR_FF_READ; break;
  case ZOR_FILE_ACCESS_WRITE: flags = ZOR_FF_WRITE; break;
  default: flags = ZOR_FF_READ | ZOR_FF_WRITE; break;
  }
  return openRecord(instance, callOpen(instance, path, mode), flags, f);
}

zorFile *ZorFSCreatFile(zorInstance *instance, const char *path, const char *extra,
                        int16_t attribute) {
  if (!instance || !path) return nullptr;
  zorFile *f = takeRecord(instance);
  if (!f) return nullptr;
  return openRecord(instance, callCreate(instance, path, attribute, extra), ZOR_FF_WRITE, f);
}

int16_t ZorFSCloseFile(zorFile *file) {
  if (!liveRecord(file)) return ZOR_ERR_BAD_FILE_NUMBER;
  int16_t st = flush(file);
  zorInstance *in = file->instance;
  zorFileHandle h = file->handle;
  freeRecord(file);
  int16_t closed = callClose(in, h);
  return st ? st : closed;
}

int32_t ZorFSLseekFile(zorFile *file, int32_t offset, int16_t origin) {
  if (!liveRecord(file)) return -1;
  int64_t target;
  switch (origin) {
  case ZOR_SEEK_SET: target = offset; break;
  case ZOR_SEEK_CUR: target = (int64_t)logicalPos(file) + offset; break;
  case ZOR_SEEK_END: {
    if (flush(file)) return -1;
    int32_t r = callSeek(file->instance, file->handle, offset, ZOR_SEEK_END);
    if (r < 0) {
      file->position = -1;
      return -1;
    }
    file->position = r;
    target = r;
    break;
  }
  default: return -1;
  }
  if (target < 0 || target > INT32_MAX) return -1;
  int32_t t = (int32_t)target;
  file->flags &= (uint8_t)~ZOR_FF_EOF;
  if (bufState(file) == BUF_READ) {
    int32_t end = file->bufferPos + (int32_t)(file->current - file->buffer) + file->left;
    if (t >= file->bufferPos && t <= end) {
      // Inside the buffer: only the pointer moves.
      file->current = file->buffer + (t - file->bufferPos);
      file->left = end - t;
      return t;
    }
  } else if (bufState(file) == BUF_WRITE) {
    if (t == logicalPos(file)) return t;
    if (flush(file)) return -1;
  }
  setBufState(file, BUF_EMPTY);
  file->left = 0;
  if (file->buffer) file->current = file->buffer;
  file->bufferPos = t;
  return t;
}

int32_t ZorFSReadFile(zorFile *file, void *buffer, uint32_t count) {
  if (!liveRecord(file)) return -1;
  if (!(file->flags & ZOR_FF_READ)) {
    file->flags |= ZOR_FF_ERROR;
    return -1;
  }
  if (count == 0) return 0;
  if (!buffer) return -1;
  if (bufState(file) == BUF_WRITE && flush(file)) return -1;
  uint8_t *dst = static_cast<uint8_t *>(buffer);
  int32_t pos = logicalPos(file);

  if (!file->buffer && count % ZOR_FILE_BUFFER_SIZE == 0) {
    uint32_t r = directRead(file, dst, count, &pos);
    file->bufferPos = pos;
    return (int32_t)r;
  }
  if (!ensureBuffer(file)) {
    // No memory for a buffer: straight through the hook.
    uint32_t r = directRead(file, dst, count, &pos);
    file->bufferPos = pos;
    return (int32_t)r;
  }
  uint32_t done = 0;
  while (done < count) {
    if (bufState(file) == BUF_READ && file->left > 0) {
      uint32_t n = count - done;
      if (n > (uint32_t)file->left) n = (uint32_t)file->left;
      memcpy(dst + done, file->current, n);
      file->current += n;
      file->left -= (int32_t)n;
      done += n;
      continue;
    }
    pos = logicalPos(file);
    setBufState(file, BUF_EMPTY);
    file->left = 0;
    file->bufferPos = pos;
    uint32_t want = count - done;
    if (want < ZOR_FILE_BUFFER_SIZE) {
      if (!refill(file, pos)) break;
    } else {
      uint32_t n = want & ~(ZOR_FILE_BUFFER_SIZE - 1);
      uint32_t r = directRead(file, dst + done, n, &pos);
      file->bufferPos = pos;
      done += r;
      if (r == 0 || (file->flags & ZOR_FF_ERROR)) break;
    }
  }
  return (int32_t)done;
}

int32_t ZorFSWriteFile(zorFile *file, const void *buffer, uint32_t count) {
  if (!liveRecord(file)) return -1;
  if (!(file->flags & ZOR_FF_WRITE)) {
    file->flags |= ZOR_FF_ERROR;
    return -1;
  }
  if (count == 0) return 0;
  if (!buffer) return -1;
  const uint8_t *src = static_cast<const uint8_t *>(buffer);
  if (bufState(file) == BUF_READ) {
    // Drop what was read ahead; writing starts at the caller's position.
    int32_t pos = logicalPos(file);
    setBufState(file, BUF_EMPTY);
    file->left = 0;
    file->bufferPos = pos;
  }
  if (bufState(file) == BUF_EMPTY && !file->buffer && count % ZOR_FILE_BUFFER_SIZE == 0) {
    int32_t pos = file->bufferPos;
    uint32_t r = directWrite(file, src, count, &pos);
    file->bufferPos = pos;
    return (int32_t)r;
  }
  if (!ensureBuffer(file)) {
    int32_t pos = logicalPos(file);
    uint32_t r = directWrite(file, src, count, &pos);
    file->bufferPos = pos;
    return (int32_t)r;
  }
  uint32_t done = 0;
  while (done < count) {
    if (bufState(file) != BUF_WRITE) {
      file->current = file->buffer;
      file->left = 0;
      setBufState(file, BUF_WRITE);
    }
    uint32_t room = ZOR_FILE_BUFFER_SIZE - (uint32_t)file->left;
    uint32_t n = count - done;
    if (n > room) n = room;
    memcpy(file->current, src + done, n);
    file->current += n;
    file->left += (int32_t)n;
    done += n;
    if ((uint32_t)file->left == ZOR_FILE_BUFFER_SIZE) {
      // The bytes of this call in a buffer that failed to go out are lost:
      // they were the last n copied.
      if (flush(file)) return (int32_t)(done - n);
    }
  }
  return (int32_t)done;
}

uint32_t ZorFSFileDateTime(zorInstance *instance, const char *path) {
  if (!instance) return 0;
  ZOR_HOOK(instance, fileDateTime, ex, plain);
  if (ex) return ex(instance, path);
  if (plain) return plain(path);
  return 0;
}

int16_t ZorFSSearchPath(zorInstance *instance, uint16_t flags, const char *searchList,
                        const char *fileName, const char *const *extensions,
                        uint16_t extensionCount, char *outPath, uint16_t outSize) {
  if (!instance) return ZOR_ERR_BAD_FILE_NAME;
  ZOR_HOOK(instance, searchPath, ex, plain);
  if (ex)
    return ex(instance, flags, searchList, fileName, extensions, extensionCount, outPath,
              outSize);
  if (plain)
    return plain(flags, searchList, fileName, extensions, extensionCount, outPath, outSize);
  return ZOR_ERR_FILE_NOT_FOUND;
}
