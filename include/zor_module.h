/* Modules: loading compiled scripts, running MAIN, finding and enumerating
 * modules and procedures; the DLL-procedure hooks and the calling-convention
 * map.
 *
 * A module handle names a loaded module (table slot in the high half, serial
 * number in the low half); a procedure is named by a module handle and a
 * 16-bit index. Enumerators follow Begin/GetNext/End: the caller passes the
 * size of the record it expects, and any other size is refused.
 */
#ifndef ZOR_MODULE_H
#define ZOR_MODULE_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

/* Statuses of the module API. */
#define ZOR_ERR_MODULE_FILE (-1012)        /* File error in Corvane Basic file system */
#define ZOR_ERR_MODULE_FORMAT (-1013)      /* not a module of this version */
#define ZOR_ERR_MODULE_TABLE_FULL (-1015)  /* Too many scripts loaded */
#define ZOR_ERR_MODULE_HANDLE (-1016)      /* Cannot find script by name */
#define ZOR_ERR_MODULE_PROC (-1017)        /* Procedure not found */
#define ZOR_ERR_MODULE_RUNNING (-1018)     /* Cannot unload script while a procedure is running */
#define ZOR_ERR_MODULE_THREAD (-1020)      /* null or foreign engine thread */
#define ZOR_ERR_MODULE_THREAD_BUSY (-1022) /* the thread is not idle */
#define ZOR_ERR_MODULE_PROCINFO_SIZE (-1047)
#define ZOR_ERR_MODULE_INVALID (-1053)
#define ZOR_ERR_MODULE_INFO_SIZE (-1054)
#define ZOR_ERR_MODULE_COUNT (-1070)
#define ZOR_ERR_MODULE_ENUM_END (-1072)
#define ZOR_ERR_MODULE_BUFFER (-1090)
#define ZOR_ERR_MODULE_UNSUPPORTED (-1099) /* Cannot load script: it needs support (globals, typed module data) this engine lacks */
#define ZOR_ERR_MODULE_NEEDS_OBJECT (-2456)   /* a class module runs only with an object */
#define ZOR_ERR_MODULE_REFUSES_OBJECT (-2455) /* a plain module runs without one */
#define ZOR_ERR_CONVENTION_TARGET (-2520)     /* This platform does not support one of the target calling conventions */
#define ZOR_ERR_CONVENTION_INTERNAL (-2519)   /* Internal calling conventions can not be remapped */

/* Longest module and procedure name, without the NUL. */
#define ZOR_MODULE_NAME_MAX 40

#pragma pack(push, 1)
/* ZorGetNextProc record (53 bytes). */
typedef struct zorProcInfo {
  zorModuleHandle module;
  uint16_t index;
  uint16_t reserved;
  char name[41];
  uint16_t firstLine;
  uint16_t endLine;
} zorProcInfo;
ZOR_STATIC_ASSERT(sizeof(zorProcInfo) == 53, "procedure record is 53 bytes");

/* ZorGetNextModule record (47 bytes). */
typedef struct zorModuleInfo {
  zorModuleHandle handle;
  uint16_t dataPending; /* 1 when the module's data area is not yet initialised */
  char name[41];
} zorModuleInfo;
ZOR_STATIC_ASSERT(sizeof(zorModuleInfo) == 47, "module record is 47 bytes");

/* One pair of ZorCallingConventionMap. */
typedef struct zorCallConvPair {
  int32_t from;
  int32_t to;
} zorCallConvPair;
#pragma pack(pop)

typedef struct zorProcEnum zorProcEnum;
typedef struct zorModuleEnum zorModuleEnum;

/* Loading and unloading. A module loaded by the host stays until the host
 * unloads it; modules it calls by name are loaded on demand and unloaded when
 * no host-loaded module reaches them any more. */
ZOR_API(int16_t) ZorLoad(zorInstance *instance, const char *fileName, zorModuleHandle *handle);
ZOR_API(int16_t) ZorUnload(zorInstance *instance, zorModuleHandle handle);
ZOR_API(int16_t) ZorUnloadByName(zorInstance *instance, const char *fileName);

/* Runs the module's MAIN on the thread (object: the Me object of a class
 * module, null for a plain module). A module the host loaded itself stays
 * loaded after the run; one loaded for the run goes when the run is over,
 * unless a host-loaded module still calls it. A build without the
 * interpreter answers ZOR_ERR_NO_INTERPRETER (zor_thread.h). */
ZOR_API(int16_t) ZorRunObject(zorThread *thread, const char *fileName, const char *commandLine,
                              void *object);
ZOR_API(int16_t) ZorRun(zorThread *thread, const char *fileName, const char *commandLine);

/* Queries. Name buffers receive at most 41 bytes. */
ZOR_API(int16_t) ZorFindModule(zorInstance *instance, const char *name, zorModuleHandle *handle);
ZOR_API(int16_t) ZorGetModuleName(zorInstance *instance, zorModuleHandle handle, char *buffer);
ZOR_API(int16_t) ZorFindProc(zorInstance *instance, zorModuleHandle handle, const char *name,
                             uint16_t *index);
ZOR_API(int16_t) ZorGetProcName(zorInstance *instance, zorModuleHandle handle, uint16_t index,
                                char *buffer);
ZOR_API(int16_t) ZorGetProcLine(zorInstance *instance, zorModuleHandle handle, uint16_t index,
                                uint16_t *line);
/* types[0] = result datatype, types[1..] = parameter datatypes; returns the
 * parameter count (or a negative status). */
ZOR_API(int16_t) ZorGetProcPrototype(zorInstance *instance, zorModuleHandle handle,
                                     uint16_t index, zorDataType *types, int16_t count);
ZOR_API(int16_t) ZorGetParameterNames(zorInstance *instance, zorModuleHandle handle,
                                      uint16_t index, char *buffer, uint16_t size);

/* Enumerators. */
ZOR_API(int16_t) ZorBeginEnumProc(zorInstance *instance, zorModuleHandle handle,
                                  zorProcEnum **enumerator);
ZOR_API(int16_t) ZorGetNextProc(zorProcEnum *enumerator, zorProcInfo *record, uint16_t size);
ZOR_API(int16_t) ZorEndEnumProc(zorProcEnum *enumerator);
ZOR_API(int16_t) ZorBeginEnumModule(zorInstance *instance, zorModuleEnum **enumerator);
ZOR_API(int16_t) ZorGetNextModule(zorModuleEnum *enumerator, zorModuleInfo *record,
                                  uint16_t size);
ZOR_API(int16_t) ZorEndEnumModule(zorModuleEnum *enumerator);

/* DLL-procedure hooks; each receives the instance's context first. The
 * get-proc hook receives an ordinal as a value below 0x10000 in place of the
 * name pointer. */
typedef void *(ZORCALLBACK *zorDllLoadFunc)(zorContext *context, const char *name);
typedef void(ZORCALLBACK *zorDllFreeFunc)(zorContext *context, void *module);
typedef void *(ZORCALLBACK *zorGetProcFunc)(zorContext *context, void *module,
                                            const char *nameOrOrdinal);

ZOR_API(int16_t) ZorSetDLLFuncs(zorInstance *instance, zorDllLoadFunc load,
                                zorGetProcFunc getProc, zorDllFreeFunc free);
ZOR_API(int16_t) ZorGetDLLFuncs(zorInstance *instance, zorDllLoadFunc *load,
                                zorGetProcFunc *getProc, zorDllFreeFunc *free);
/* Installs count pairs {from, to}; on a refused pair nothing is installed
 * and *index receives the pair's position. */
ZOR_API(int16_t) ZorCallingConventionMap(zorInstance *instance, int32_t count,
                                         const zorCallConvPair *pairs, int32_t *index);

ZOR_END_DECLS

#endif
