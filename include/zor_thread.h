/* Engine threads: execution contexts for p-code that a host runs on any
 * operating-system thread it likes. Creation and destruction, calling a
 * procedure, suspension, resumption and halting, the information records,
 * and raising errors on a thread from host code. */
#ifndef ZOR_THREAD_H
#define ZOR_THREAD_H

#include "zor_types.h"
#include "zor_instance.h"

ZOR_BEGIN_DECLS

/* Statuses of these calls. */
/* ZOR_ERR_INVALID_THREAD (-1020, zor_instance.h): null or foreign thread. */
#define ZOR_ERR_THREAD_NOT_IDLE (-1022)         /* the thread already runs or is suspended */
#define ZOR_ERR_THREAD_NO_ERROR_INFO (-1028)    /* ZorGetErrorInfo on an idle thread */
#define ZOR_ERR_THREAD_BAD_MODULE (-1053)       /* not a loaded module's handle */
/* ZOR_ERR_THREAD_STILL_RUNS (-1104, zor_instance.h): ZorKillThread on a thread
 * that runs at this moment; its stop was requested. */
#define ZOR_ERR_THREAD_NOT_SUSPENDED 20         /* ZorResumeThread on a thread not suspended */
#define ZOR_ERR_SUSPEND_DATA_EMPTY ((int16_t)62994) /* ZorPopSuspendData: nothing pushed */
#define ZOR_ERR_NEEDS_OBJECT ((int16_t)63080)   /* a class module's procedure needs an object */
#define ZOR_ERR_REFUSES_OBJECT ((int16_t)63081) /* a plain module's procedure takes no object */
/* The run step cannot enter the interpreter: this engine build runs no
 * p-code yet. The thread is left suspended with this error (halt it). */
#define ZOR_ERR_NO_INTERPRETER 51

/* Run results reported to the host. */
#define ZOR_RUN_SUSPENDED (-1083)  /* the thread was suspended */
#define ZOR_RUN_STOPPED (-1005)    /* a halt request stopped the run */
#define ZOR_RUN_UNTRAPPED (-1003)  /* an untrapped run-time error ended the run */

/* Thread states (ZorGetThreadInfo). */
#define ZOR_THREAD_IDLE 0
#define ZOR_THREAD_RUNNING 1
#define ZOR_THREAD_SUSPENDED 2
#define ZOR_THREAD_SUSPENDED_NESTED 3

/* Bits of the suspend state word (ZorGetSuspend). */
#define ZOR_SUSPEND_RESUMING 0x0001
#define ZOR_SUSPEND_REQUESTED 0x0002

#pragma pack(push, 1)
typedef struct zorThreadInfo {
  zorModuleHandle module;  /* module being run, 0 when idle */
  uint16_t procIndex;
  uint16_t line;           /* absolute source line, 0 when unknown */
  uint16_t state;          /* ZOR_THREAD_* */
  uint16_t callDepth;
  zorThread *callingThread;/* shows the dialog whose dialog function this thread runs */
  zorThread *calledThread; /* runs the dialog function of the dialog this thread shows */
  void *shownDialogWnd;    /* window of the user dialog this thread shows */
  void *servedDialogWnd;   /* window of the dialog whose function this thread runs */
} zorThreadInfo;

typedef struct zorErrorInfo {
  zorModuleHandle module;
  uint16_t procIndex;
  uint16_t line;
  uint16_t number;
  const char *text;        /* stays valid until the thread runs again */
} zorErrorInfo;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorThreadInfo) == 28, "zorThreadInfo is 28 bytes");
ZOR_STATIC_ASSERT(sizeof(zorErrorInfo) == 14, "zorErrorInfo is 14 bytes");

/* Called for each pushed suspend-data node when a suspended thread is
 * halted (oldest first); a non-zero result stops the halt. */
typedef int16_t (ZORCALLBACK *zorSuspendDataCallBack)(zorContext *context, void *data);

/* Creation and destruction. The thread is linked into the instance and the
 * callbacks of list 2 are told. */
ZOR_API(int16_t) ZorCreateThreadEx(zorInstance *instance, zorThread **thread, int16_t publicLongs);
ZOR_API(int16_t) ZorCreateThread(zorInstance *instance, zorThread **thread);
/* Halts and deletes the thread. A thread that runs at this moment (on any
 * operating-system thread) is not deleted: its stop is requested and
 * ZOR_ERR_THREAD_STILL_RUNS returned; kill it again once the run ended. */
ZOR_API(int16_t) ZorKillThread(zorThread *thread);
ZOR_API(int16_t) ZorGetCurrentThread(zorThread **thread);

ZOR_API(int16_t) ZorSetHwndParent(zorThread *thread, void *hwnd);
ZOR_API(int16_t) ZorGetHwndParent(zorThread *thread, void **hwnd);
/* The text the script's Command builtin returns. The getter copies at most
 * size - 1 characters and a NUL. */
ZOR_API(int16_t) ZorSetCommandLine(zorThread *thread, const char *text);
ZOR_API(int16_t) ZorGetCommandLine(zorThread *thread, char *buffer, uint16_t size);

/* Copy min(size, record size) bytes. */
ZOR_API(int16_t) ZorGetThreadInfo(zorThread *thread, void *buffer, uint16_t size);
ZOR_API(int16_t) ZorGetErrorInfo(zorThread *thread, void *buffer, uint16_t size);

/* Calls one procedure: args[0] is where the result goes, args[1..n] the
 * parameters' addresses. */
ZOR_API(int16_t) ZorCallProcObject(zorThread *thread, zorModuleHandle module, uint16_t procIndex,
                                   void **args, void *object);
ZOR_API(int16_t) ZorCallProc(zorThread *thread, zorModuleHandle module, uint16_t procIndex,
                             void **args);

/* Suspension. */
ZOR_API(int16_t) ZorResumeThread(zorThread *thread, uint16_t flag);
ZOR_API(int16_t) ZorThreadSuspend(zorThread *thread);
ZOR_API(int16_t) ZorGetSuspend(zorContext *context, uint16_t *state);
ZOR_API(int16_t) ZorClrResuming(zorContext *context);
ZOR_API(int16_t) ZorPushSuspendData(zorContext *context, void *data, zorSuspendDataCallBack callback);
ZOR_API(int16_t) ZorPopSuspendData(zorContext *context, void **data);
ZOR_API(int16_t) ZorThreadHalt(zorThread *thread);

/* Errors raised on a thread by host code. ZorThreadError stores the number
 * as the thread's pending error, raised in the script when the host
 * procedure returns; with instance flag ZOR_IF_THREAD_ERROR_NOW it is raised
 * at once when called on the operating-system thread that runs the engine
 * thread inside the interpreter. */
ZOR_API(int16_t) ZorThreadError(zorThread *thread, uint16_t number);
/* Memory of the instance heap; on failure error 7 is raised on the thread
 * and null returned. */
ZOR_API(void *) ZorThreadAllocMem(zorThread *thread, uint16_t size);
ZOR_API(int16_t) ZorGetThreadContext(zorThread *thread, zorContext **context);

/* The handler of the run time's floating-point signal (SIGFPE, with the
 * sub-code as second argument); cdecl, as the run time calls it. */
ZOR_EXTERN_C ZOR_EXPORT void __cdecl ZorFloatSignalHandler(int signal, int subCode);

ZOR_END_DECLS

#endif
