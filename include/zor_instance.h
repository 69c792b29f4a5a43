/* Engine instances: creation and termination, paths, flags, client data,
 * object longs and the context handed to builtins and host callbacks. */
#ifndef ZOR_INSTANCE_H
#define ZOR_INSTANCE_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

#define ZOR_ENGINE_VERSION 832

/* Statuses of these calls (the numbers of other areas' statuses are listed
 * with those areas). */
#define ZOR_ERR_INVALID_INSTANCE 5          /* null, foreign or terminated instance; null out pointer */
#define ZOR_ERR_INVALID_THREAD (-1020)      /* null or foreign engine-thread pointer */
#define ZOR_ERR_THREAD_STILL_RUNS (-1104)   /* ZorTerminate: an engine thread still runs */
#define ZOR_ERR_LONG_INDEX ((int16_t)63039) /* object long index out of range, or no longs */
#define ZOR_ERR_CTX_PRIORITY ((int16_t)62995)      /* a higher-priority error is pending */
#define ZOR_ERR_CTX_READ_ONLY ((int16_t)62996)     /* the context is read only */
#define ZOR_ERR_CTX_NULL ((int16_t)63073)          /* null context */
#define ZOR_ERR_CTX_BAD_OP ((int16_t)63084)        /* unknown ZorContext operation */
#define ZOR_ERR_CTX_NOT_AVAILABLE ((int16_t)63085) /* the context cannot answer */

/* Bits of the instance flags word (ZorSetInstanceFlags). */
#define ZOR_IF_EMPTY_STRING_DEREF 0x0001
#define ZOR_IF_CALLBACK_REG_LOCAL 0x0002
#define ZOR_IF_DIALOG_SUSPENDS 0x0004
#define ZOR_IF_YIELD_IN_DIALOG 0x0008
#define ZOR_IF_DIALOG_UNITS 0x0010
#define ZOR_IF_ADT_DECL_FLAG 0x0020
#define ZOR_IF_CHECK_OBJECTS 0x0040
#define ZOR_IF_KEEP_CRLF 0x0080
#define ZOR_IF_BLANK_BEFORE_DOT 0x0100
#define ZOR_IF_THREAD_ERROR_NOW 0x0200
#define ZOR_IF_COUNT_ALL_BUTTONS 0x0800
#define ZOR_IF_LONG_CLASS_NAMES 0x2000
#define ZOR_IF_COPY_STRING_VARIANTS 0x4000
#define ZOR_IF_GETOBJECT_CREATES 0x8000

/* Creation and termination. The owner window is an HWND (may be null). */
ZOR_API(int16_t) ZorInitiateEx(zorInstance **instance, void *ownerWnd, int16_t publicLongs);
ZOR_API(int16_t) ZorInitiate(zorInstance **instance, void *ownerWnd);
ZOR_API(int16_t) ZorTerminate(zorInstance *instance);
ZOR_API(int16_t) ZorVersion(void);
ZOR_API(int16_t) ZorGetCurrentInstance(zorInstance **instance);

/* The heap of an engine object (an instance, a thread, a context's owner). */
ZOR_API(zorHeap *) ZorGetInstanceHeap(zorObject *object);
ZOR_API(void *) ZorGetOwnerWnd(zorInstance *instance);

ZOR_API(int16_t) ZorSetInstanceFlags(zorInstance *instance, uint32_t flags);
ZOR_API(uint32_t) ZorGetInstanceFlags(zorInstance *instance);
ZOR_API(int16_t) ZorSetClientInstanceData(zorInstance *instance, uint32_t data);
ZOR_API(uint32_t) ZorGetClientInstanceData(zorInstance *instance);

/* Closes every file the instance's scripts opened by number. */
ZOR_API(int16_t) ZorReset(zorInstance *instance);

/* Paths: where the compiler finds sources and include files, and where the
 * loader finds compiled modules. Null clears the path. */
ZOR_API(int16_t) ZorSetSourcePath(zorInstance *instance, const char *path);
ZOR_API(int16_t) ZorSetBinaryPath(zorInstance *instance, const char *path);
/* Copy at most size - 1 characters and a NUL; nothing is written when size
 * is 0. */
ZOR_API(int16_t) ZorGetSourcePath(zorInstance *instance, char *buffer, uint16_t size);
ZOR_API(int16_t) ZorGetBinaryPath(zorInstance *instance, char *buffer, uint16_t size);

#pragma pack(push, 1)
typedef struct zorInstanceInfo {
  uint32_t hostFileSystem; /* 1 when a file-system hook is not the engine's default */
} zorInstanceInfo;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorInstanceInfo) == 4, "zorInstanceInfo is 4 bytes");
/* Copies min(size, 4) bytes of the information record. */
ZOR_API(int16_t) ZorGetInstanceInfo(zorInstance *instance, void *buffer, uint16_t size);

/* Object longs: index 0 .. count - 1 for the host. An instance or thread
 * pointer may be passed as the object. */
ZOR_API(int16_t) ZorSetObjLong(zorObject *object, int32_t index, uint32_t value);
ZOR_API(int16_t) ZorGetObjLong(zorObject *object, int32_t index, uint32_t *value);
ZOR_API(int16_t) ZorSetObjLongCount(zorObject *object, int16_t count);
ZOR_API(int16_t) ZorGetObjLongCount(zorObject *object);
ZOR_API(int16_t) ZorSetInstanceLong(zorInstance *instance, int32_t index, uint32_t value);
ZOR_API(int16_t) ZorGetInstanceLong(zorInstance *instance, int32_t index, uint32_t *value);
ZOR_API(int16_t) ZorSetThreadLong(zorThread *thread, int32_t index, uint32_t value);
ZOR_API(int16_t) ZorGetThreadLong(zorThread *thread, int32_t index, uint32_t *value);
ZOR_API(int16_t) ZorSetClientThreadData(zorThread *thread, uint32_t data);
ZOR_API(int16_t) ZorGetClientThreadData(zorThread *thread, uint32_t *data);

/* Context operations (ZorContext). */
#define ZOR_CTX_GET_INSTANCE 0
#define ZOR_CTX_GET_THREAD 1
#define ZOR_CTX_SET_ERROR 2          /* argument: uint16_t *, clears the text */
#define ZOR_CTX_SET_ERROR_TEXT 3     /* argument: const char * */
#define ZOR_CTX_SET_ERROR_KEEP_TEXT 4
#define ZOR_CTX_GET_MODULE 5
#define ZOR_CTX_GET_OBJECT_TYPE 6
#define ZOR_CTX_GET_OBJECT_CLASS_VALUE 7
#define ZOR_CTX_GET_ERROR 8          /* argument: uint16_t * */
#define ZOR_CTX_GET_CODE_OFFSET 9
#define ZOR_CTX_SET_CODE_OFFSET 10   /* argument: uint16_t * */
#define ZOR_CTX_GET_ME 11
#define ZOR_CTX_STORE_ERROR_RECORD 12 /* argument: zorContextErrorRecord * */

#pragma pack(push, 1)
typedef struct zorContextErrorRecord {
  uint16_t number;
  const char *text; /* null: empty text */
  int16_t priority;
  uint32_t extra;
} zorContextErrorRecord;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorContextErrorRecord) == 12, "zorContextErrorRecord is 12 bytes");

ZOR_API(int16_t) ZorContext(zorContext *context, int16_t operation, void *argument);

ZOR_END_DECLS

#endif
