/* File-system hooks: the eight file operations through which the engine reads
 * and writes its own files (sources, include files, compiled modules).
 *
 * A host replaces them with ZorSetFileSystem (plain hooks) or
 * ZorSetFileSystemEx (hooks that receive the instance as their first
 * argument), for example to serve scripts from memory or compound files.
 * BASIC's own Open/Print #/Input # statements do not use these hooks.
 *
 * Conventions of every hook:
 *  - open and create answer a handle, or ZOR_FILE_ERROR (exactly 0xFFFF) on
 *    failure; any other value is taken as the handle;
 *  - read and write answer the 16-bit count transferred; a read answers 0 at
 *    the end of the data, and a result above the count asked for (a failing
 *    hook answers 0xFFFF) is a failure;
 *  - seek answers the new position, -1 on failure;
 *  - the date/time hook answers a 32-bit stamp (the defaults: DOS date in the
 *    high word, DOS time in the low word), 0 when the file does not exist;
 *  - the search hook answers 0 (the absolute path is in the out buffer), 53
 *    when the file is not found, 64 for a bad name, -1090 when the out buffer
 *    is too small for the path.
 *
 * Open mode: the access is 0 read, 1 write, 2 read-write (ZOR_FILE_ACCESS_*).
 * The engine's own default hook also receives the _lopen sharing bits
 * (ZOR_FILE_SHARE_*) that the engine asks for; host hooks receive only the
 * access value, so a host never sees anything but 0, 1 or 2.
 */
#ifndef ZOR_FILE_H
#define ZOR_FILE_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

/* The handle a hook gives for an open file; ZOR_FILE_ERROR is failure. */
typedef uint32_t zorFileHandle;
#define ZOR_FILE_ERROR 0xFFFFu

#define ZOR_FILE_ACCESS_READ 0
#define ZOR_FILE_ACCESS_WRITE 1
#define ZOR_FILE_ACCESS_READWRITE 2
#define ZOR_FILE_ACCESS_MASK 3
/* Sharing bits of the _lopen family (OF_SHARE_*), for the default hook. */
#define ZOR_FILE_SHARE_EXCLUSIVE 0x10
#define ZOR_FILE_SHARE_DENY_WRITE 0x20
#define ZOR_FILE_SHARE_DENY_READ 0x30
#define ZOR_FILE_SHARE_DENY_NONE 0x40

/* Seek origins. */
#define ZOR_SEEK_SET 0
#define ZOR_SEEK_CUR 1
#define ZOR_SEEK_END 2

/* Search flags: bit 0 try the current directory first, bit 1 use the search
 * list (";"-separated directories). */
#define ZOR_SEARCH_CURRENT_DIR 1
#define ZOR_SEARCH_LIST 2

/* Plain hooks. */
typedef int16_t(ZORCALLBACK *zorSearchPathHook)(uint16_t flags, const char *searchList,
                                                const char *fileName,
                                                const char *const *extensions,
                                                uint16_t extensionCount, char *outPath,
                                                uint16_t outSize);
typedef zorFileHandle(ZORCALLBACK *zorOpenFileHook)(const char *path, int16_t mode);
typedef zorFileHandle(ZORCALLBACK *zorCreatFileHook)(const char *path, int16_t attribute,
                                                     const char *extra);
typedef int16_t(ZORCALLBACK *zorCloseFileHook)(zorFileHandle file);
typedef int32_t(ZORCALLBACK *zorLseekFileHook)(zorFileHandle file, int32_t offset,
                                               int16_t origin);
typedef uint16_t(ZORCALLBACK *zorReadFileHook)(zorFileHandle file, void *buffer,
                                               uint16_t count);
typedef uint16_t(ZORCALLBACK *zorWriteFileHook)(zorFileHandle file, const void *buffer,
                                                uint16_t count);
typedef uint32_t(ZORCALLBACK *zorFileDateTimeHook)(const char *path);

/* Ex hooks: the same with the instance first. */
typedef int16_t(ZORCALLBACK *zorSearchPathHookEx)(zorInstance *instance, uint16_t flags,
                                                  const char *searchList,
                                                  const char *fileName,
                                                  const char *const *extensions,
                                                  uint16_t extensionCount, char *outPath,
                                                  uint16_t outSize);
typedef zorFileHandle(ZORCALLBACK *zorOpenFileHookEx)(zorInstance *instance, const char *path,
                                                      int16_t mode);
typedef zorFileHandle(ZORCALLBACK *zorCreatFileHookEx)(zorInstance *instance,
                                                       const char *path, int16_t attribute,
                                                       const char *extra);
typedef int16_t(ZORCALLBACK *zorCloseFileHookEx)(zorInstance *instance, zorFileHandle file);
typedef int32_t(ZORCALLBACK *zorLseekFileHookEx)(zorInstance *instance, zorFileHandle file,
                                                 int32_t offset, int16_t origin);
typedef uint16_t(ZORCALLBACK *zorReadFileHookEx)(zorInstance *instance, zorFileHandle file,
                                                 void *buffer, uint16_t count);
typedef uint16_t(ZORCALLBACK *zorWriteFileHookEx)(zorInstance *instance, zorFileHandle file,
                                                  const void *buffer, uint16_t count);
typedef uint32_t(ZORCALLBACK *zorFileDateTimeHookEx)(zorInstance *instance, const char *path);

#pragma pack(push, 1)
/* The hook table, in this order. A table of 28 bytes (seven hooks) leaves the
 * date/time hook null. */
typedef struct zorFileSystem {
  zorSearchPathHook searchPath;
  zorOpenFileHook openFile;
  zorCreatFileHook creatFile;
  zorCloseFileHook closeFile;
  zorLseekFileHook lseekFile;
  zorReadFileHook readFile;
  zorWriteFileHook writeFile;
  zorFileDateTimeHook fileDateTime;
} zorFileSystem;

typedef struct zorFileSystemEx {
  zorSearchPathHookEx searchPath;
  zorOpenFileHookEx openFile;
  zorCreatFileHookEx creatFile;
  zorCloseFileHookEx closeFile;
  zorLseekFileHookEx lseekFile;
  zorReadFileHookEx readFile;
  zorWriteFileHookEx writeFile;
  zorFileDateTimeHookEx fileDateTime;
} zorFileSystemEx;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorFileSystem) == 32, "zorFileSystem is eight hooks");
ZOR_STATIC_ASSERT(sizeof(zorFileSystemEx) == 32, "zorFileSystemEx is eight hooks");

/* Installing and reading the table. Sizes other than 32 (and 28 when
 * setting) answer -1071, as does a null instance or table. */
ZOR_API(int16_t) ZorSetFileSystem(zorInstance *instance, const zorFileSystem *table,
                                  uint16_t size);
ZOR_API(int16_t) ZorSetFileSystemEx(zorInstance *instance, const zorFileSystemEx *table,
                                    uint16_t size);
/* -1071 unless size is 32 and the installed hooks are not Ex hooks. */
ZOR_API(int16_t) ZorGetFileSystem(zorInstance *instance, zorFileSystem *table, uint16_t size);
/* -1071 unless size is 32; plain host hooks answer -1071; with the defaults
 * the table is filled with the engine's Ex defaults. */
ZOR_API(int16_t) ZorGetFileSystemEx(zorInstance *instance, zorFileSystemEx *table,
                                    uint16_t size);

/* The engine's default hooks (over the _lopen family). */
ZOR_API(int16_t) ZorSearchPath(uint16_t flags, const char *searchList, const char *fileName,
                               const char *const *extensions, uint16_t extensionCount,
                               char *outPath, uint16_t outSize);
ZOR_API(zorFileHandle) ZorOpenFile(const char *path, int16_t mode);
ZOR_API(zorFileHandle) ZorCreatFile(const char *path, int16_t attribute, const char *extra);
ZOR_API(int16_t) ZorCloseFile(zorFileHandle file);
ZOR_API(int32_t) ZorLseekFile(zorFileHandle file, int32_t offset, int16_t origin);
ZOR_API(uint16_t) ZorReadFile(zorFileHandle file, void *buffer, uint16_t count);
ZOR_API(uint16_t) ZorWriteFile(zorFileHandle file, const void *buffer, uint16_t count);
ZOR_API(uint32_t) ZorFileDateTime(const char *path);

/* The same defaults in Ex form; the instance argument is ignored. */
ZOR_API(int16_t) ZorSearchPathEx(zorInstance *instance, uint16_t flags, const char *searchList,
                                 const char *fileName, const char *const *extensions,
                                 uint16_t extensionCount, char *outPath, uint16_t outSize);
ZOR_API(zorFileHandle) ZorOpenFileEx(zorInstance *instance, const char *path, int16_t mode);
ZOR_API(zorFileHandle) ZorCreatFileEx(zorInstance *instance, const char *path,
                                      int16_t attribute, const char *extra);
ZOR_API(int16_t) ZorCloseFileEx(zorInstance *instance, zorFileHandle file);
ZOR_API(int32_t) ZorLseekFileEx(zorInstance *instance, zorFileHandle file, int32_t offset,
                                int16_t origin);
ZOR_API(uint16_t) ZorReadFileEx(zorInstance *instance, zorFileHandle file, void *buffer,
                                uint16_t count);
ZOR_API(uint16_t) ZorWriteFileEx(zorInstance *instance, zorFileHandle file,
                                 const void *buffer, uint16_t count);
ZOR_API(uint32_t) ZorFileDateTimeEx(zorInstance *instance, const char *path);

ZOR_END_DECLS

#endif
