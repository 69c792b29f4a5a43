/* Basic types, calling convention and handle types of the engine's API.
 *
 * Every exported function and every host callback uses __stdcall; the DLL
 * exports the plain, undecorated names (ZorInitiate, not _ZorInitiate@4).
 * Records exchanged with the host are packed (1-byte alignment): include them
 * only between zor_pack_begin.h and zor_pack_end.h, or use ZOR_PACKED_BEGIN. */
#ifndef ZOR_TYPES_H
#define ZOR_TYPES_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
#define ZOR_EXTERN_C extern "C"
#define ZOR_BEGIN_DECLS extern "C" {
#define ZOR_END_DECLS }
#else
#define ZOR_EXTERN_C
#define ZOR_BEGIN_DECLS
#define ZOR_END_DECLS
#endif

#define ZORAPI __stdcall
#define ZORCALLBACK __stdcall

#ifdef ZOR_BUILDING_ENGINE
#define ZOR_EXPORT __declspec(dllexport)
#else
#define ZOR_EXPORT __declspec(dllimport)
#endif

/* Declares an exported function: ZOR_API(short) ZorFoo(int a); */
#define ZOR_API(ret) ZOR_EXTERN_C ZOR_EXPORT ret ZORAPI

#if defined(__cplusplus)
#define ZOR_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ZOR_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* A 16-bit status: 0 success, otherwise an error number (negative numbers and
 * their unsigned 16-bit forms are the same status). */
typedef int16_t zorStatus;

/* A 32-bit datatype code. */
typedef uint32_t zorDataType;

/* Handles. Inside the engine these are its own classes; a host only ever
 * holds pointers to them. */
#ifdef __cplusplus
class zorObject;
class zorInstance;
class zorThread;
class zorContext;
struct zorHeap;
#else
typedef struct zorObject zorObject;
typedef struct zorInstance zorInstance;
typedef struct zorThread zorThread;
typedef struct zorContext zorContext;
typedef struct zorHeap zorHeap;
#endif

/* The 32-bit handle of a loaded module: table slot in the high half, serial
 * number in the low half. */
typedef uint32_t zorModuleHandle;

#endif
