// One engine thread: an execution context for p-code with its own operand
// stack, registers, run state, suspend state and recursive lock. The host
// runs it on whichever operating-system thread it likes; several engine
// threads of one instance may run at once.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_thread.h"
#include "zor_callback.h"
#include "context.h"
#include "lock.h"
#include "objlongs.h"

class zorInstance;
class zorThreadLocal;
struct zorRunningDialog;
struct zorModule;
struct zorVariant;
struct zorCommandNode;
struct zorTempOverflow;

#define ZOR_THREAD_SIGNATURE 0x147AD036u
#define ZOR_THREAD_PRIVATE_LONGS 3
#define ZOR_TLONG_OWNER (-1)
#define ZOR_TLONG_CLIENT_DATA (-3)
#define ZOR_THREAD_STATEMENT_DESCRS 32
#define ZOR_THREAD_STACK_RESERVE 0x10000u  // at least one page, rounded to pages
#define ZOR_THREAD_ERROR_TEXT 128

// The run step's status when no interpreter is linked into this build.
#define ZOR_THREAD_NO_INTERPRETER ZOR_ERR_NO_INTERPRETER

// One node of the suspend-data stack (12 bytes).
struct zorSuspendNode {
  zorSuspendNode *next;
  void *data;
  zorSuspendDataCallBack callback;
};

// The last run-time error of the thread, as ZorGetErrorInfo reports it and
// the interpreter's error dispatch records it.
struct zorThreadErrorRecord {
  zorModuleHandle module = 0;
  uint16_t procIndex = 0;
  uint16_t line = 0;  // absolute source line
  uint16_t number = 0;
  const char *textPtr = nullptr;  // text (normally `text` below)
  char text[ZOR_THREAD_ERROR_TEXT] = {};
  uint16_t statementOffset = 0;   // resume point of the failed statement
  uint8_t atBoundary = 0;         // raised by the posted-error check
};

// The run-time work area of the file builtins (getWorkArea).
struct zorThreadWorkArea {
  uint16_t flags;  // bit 2: a user-I/O call runs
  char drive[3];
  char dir[256];
  char name[256];
  char ext[256];
};
#define ZOR_WORKAREA_IN_USER_IO 0x0004

class zorThread : public zorObjLongs, public zorContext, public zorErrorSink {
public:
  zorThread() {}
  ~zorThread() override;

  // The construction steps that can fail; a non-zero status means the
  // thread must be deleted (which undoes whatever was done).
  zorStatus construct(zorInstance *owner, int16_t publicLongs);

  // zorObject and zorContext (shared slots)
  zorThread *getThread() override { return this; }
  void *getWorkArea() override;
  zorInstance *getInstance() override { return instance; }
  zorInstance *getOwnerInstance() override { return instance; }
  zorThread *getRunThread() override { return this; }
  zorAllocCtx *getContextHeap() override;
  void lock() override { threadLock.enter(); }
  void unlock() override { threadLock.leave(); }
  zorAllocCtx *getHeap() override;
  zorParser *getCompiler() override { return nullptr; }
  zorThread *getExecThread() override { return this; }
  zorInstance *getCurrentInstance() override { return instance; }
  zorErrorSink *getErrorSink() override { return this; }
  // Slot 19: the handle given to builtins and host callbacks.
  virtual zorContext *getContext() { return this; }

  // zorContext
  zorStatus setCodeOffset(uint16_t offset) override;
  zorStatus getCodeOffset(uint16_t *offset) override;
  zorStatus getMe(void **object) override;
  zorStatus getModule(zorModuleHandle *module) override;
  zorStatus getObjectType(zorDataType *type) override;
  zorStatus getObjectClassValue(uint32_t *value) override;
  void postError() override;
  void onErrorStored() override;

  // zorErrorSink: both raise the number as a run-time error of the thread.
  void onError(int16_t number, uint32_t detail) override;
  void onErrorText(int16_t number, const char *text) override;

  // Raises a run-time error (threaderr.cpp). With an error handler of the
  // interpreter registered on the calling operating-system thread for this
  // engine thread, it unwinds there and does not return; otherwise the
  // error is posted to the thread's context and the call returns.
  void throwError(int16_t number, const char *text, uint32_t flags);
  // A host procedure asked for a suspension inside a call out
  // (threaderr.cpp): the run will end with -1083 in state 3.
  void suspendInCall();

  // Operand stack: makes sure n more bytes above sp are committed; false
  // (after raising 28 "Out of stack space") when they cannot be.
  bool ensureStack(uint32_t n);
  void push32(uint32_t v);
  void pushBytes(const void *p, uint32_t n);
  uint32_t pop32();
  void popBytes(void *p, uint32_t n);

  // Run step: enters the interpreter at ip and maps its result.
  zorStatus runStep(uint8_t *startIp, zorModuleHandle module, uint16_t procIndex,
                    uint16_t resumeFlag);
  // The one entry into the interpreter. Refuses with
  // ZOR_THREAD_NO_INTERPRETER until the interpreter is linked in.
  zorStatus enterInterpreter(uint16_t resumeFlag);

  // --- interpreter (vm/execute.cpp, frames.cpp, statements.cpp, rterrors.cpp) ---
  // The only entry into execute; mode 0 starts at the code base, 2 continues
  // after an error the host chose to skip, 3 resumes a suspension.
  zorStatus runProcedure(zorModuleHandle module, uint16_t procIndex, uint16_t mode);
  zorStatus execute(uint16_t resuming);
  void pushVariant(const zorVariant *v);
  void popVariant(zorVariant *v);
  // Removes the current frame; 1 while frames remain, 0 after the outermost.
  int popFrame(int leaving);
  // Link check of a cross-module call: the target's handle and procedure.
  void resolveImport(zorInstance *inst, zorModuleHandle caller, zorModuleHandle *target,
                     uint16_t importIndex, uint16_t classId, uint16_t *targetProc);
  int16_t notifyHost(int16_t code);
  void notifyHostAndRaise(int16_t code);
  zorStatus dispatchRunError(int16_t number);
  uint8_t *findHandlerFrame();  // the handler frame's fp, or null
  zorStatus resumeNext();
  void freeStatementTemps();
  void addStatementTemp(uint32_t value, uint16_t param, uint16_t kind);
  // False when freeStatementTemps would find nothing to free (the common
  // case, tested at every statement).
  bool hasStatementTemps() const {
    if (tempOverflow) return true;
    if (!statementTemps) return false;
    uint32_t count;
    memcpy(&count, statementTemps, 4);
    return count != 0;
  }

  // Variable locks (vm/dispatch_locks.cpp). The lock a selector names: an
  // entry of the current frame's lock list (0..31), the module-variable lock
  // (0xFE), the instance's global-variable lock (0xFF), none (0xFD); null
  // when there is none to take.
  zorLock *lockOfSelector(uint8_t selector);
  // Takes the lock a selector names as an extra lock of runLockSet(); true
  // when there was one to take.
  bool lockBySelector(uint8_t selector);
  // The lock set of the OS thread running this engine thread (its
  // per-OS-thread record, held for the run step); null outside a run.
  zorLockSet *runLockSet();
  // Releases every variable lock the interpreter holds for the current
  // statement: a saved call-out state is popped, the extra locks left.
  void releaseStatementLocks();

  // Brings the thread lock to a depth of exactly 1 for the calling OS thread
  // (an error may have been raised with the lock taken several times, or
  // while a call out had released it).
  void collapseLock();

  // Halt protocol (the caller holds nothing; takes the thread lock).
  zorStatus halt();
  // Releases what a finished or halted run leaves behind.
  void endRun();
  void freeStatementDescrs();
  void releaseWorkArea();
  void popAllFrames();

  // Dialog links (offsets 12-24 of the thread information).
  zorThread *callingThread() const;
  zorThread *calledThread() const;
  void *shownDialogWindow() const;
  void *servedDialogWindow() const;

  // Calls the thread-state callback; 0 when none is installed.
  int16_t notifyState(uint16_t code);

  // --- members, in layout order ---
  uint16_t fpControlWord = 0;  // x87 control word at creation
  zorInstance *instance = nullptr;
  uint32_t signature = 0;
  zorThread *nextThread = nullptr;  // the instance's thread list
  uint16_t state = ZOR_THREAD_IDLE;
  zorStringDescr commandLine = {};
  zorStringDescr statementDescrs[ZOR_THREAD_STATEMENT_DESCRS] = {};
  zorDataType resultType = 5;
  void *resultPtr = nullptr;
  zorModuleHandle module = 0;
  uint16_t procIndex = 0;
  uint16_t relativeLine = 0;
  uint16_t procFirstLine = 0;  // of the running procedure, for absolute lines
  uint16_t callDepth = 0;

  // Registers: stored copies and the pointers through which the
  // interpreter's support routines reach the live values.
  uint8_t *ip = nullptr;
  uint8_t *sp = nullptr;
  uint8_t *fp = nullptr;
  uint8_t **ipRef = &ip;
  uint8_t **spRef = &sp;
  uint8_t **fpRef = &fp;
  uint8_t *codeBase = nullptr;  // first byte of the running procedure's code
  void *me = nullptr;           // Me of a class-module procedure
  uint16_t methodClassId = 0xFFFF;     // class of the running method, 0xFFFF none
  const char *methodClassName = nullptr;

  // Operand stack: reserved range, committed bytes from its base.
  uint8_t *stackBase = nullptr;
  uint32_t stackReserved = 0;
  uint32_t stackCommitted = 0;

  zorThreadErrorRecord lastError;
  zorLock threadLock;
  zorRunningDialog *dialogServed = nullptr;
  zorRunningDialog *dialogShown = nullptr;
  zorThreadLocal *threadLocal = nullptr;
  DWORD creatorThreadId = 0;
  uint16_t stopRequest = 0;  // bit 0: stop at the next statement
  uint16_t suspendState = 0; // ZOR_SUSPEND_*
  uint16_t suspendValue = 0;
  // The OS thread that asked for the pending suspension (0 when none): a call
  // out is run again on resume only when its own callee asked.
  DWORD suspendRequester = 0;
  uint16_t resumeValue = 0;
  zorSuspendNode *suspendData = nullptr;  // newest first
  zorThreadStateCallBack stateCallback = nullptr;
  uint32_t stateUser = 0;
  zorModuleHandle runModule = 0;  // module loaded for a run
  uint8_t raised = 0;             // a run-time error is being raised
  uint8_t lockStatePending = 0;   // a saved lock-set state awaits its pop

  DWORD runningOsThread = 0;    // OS thread inside the run step, 0 when none
  uint8_t stopTried = 0;        // instance termination could not stop it
  uint16_t statementOffset = 0; // current statement, from the code base
  uint32_t yieldCountdown = 0;  // statements until the next yield test

  HWND parentWnd = nullptr;
  zorThreadWorkArea *workArea = nullptr;
  // The run-time library's per-thread statement state: the pending
  // PRINT/WRITE record (when no frame keeps it) and the INPUT state.
  void *printRecord = nullptr;
  void *inputState = nullptr;

  // --- interpreter state (vm/) ---
  zorModule *moduleRecord = nullptr;   // the running module
  uint8_t *moduleData = nullptr;       // its data block (first dword: module-variable lock)
  uint8_t *moduleDescrArea = nullptr;  // descriptors of its String variables
  uint8_t *frameDescrArea = nullptr;   // of the current frame
  uint8_t *statementTemps = nullptr;   // of the current frame; null when it has none
  uint16_t runState = 0;               // 1 running, 2 ended by an error, 3 suspended or stopped
  uint16_t execFlags = 0;              // ZOR_EXEC_* bits
  uint8_t reportErrors = 0;            // error dispatch may search handlers and notify
  uint8_t resuming = 0;                // suppress the next yield or breakpoint event
  uint16_t callOutNesting = 0;         // call-out brackets open
  void **pendingLockList = nullptr;    // built for the next call, adopted by ENTER
  zorThreadLocal *runRecord = nullptr; // per-OS-thread record of the running OS thread
  zorCommandNode *commandNodes = nullptr;  // saved command descriptors, newest first
  zorTempOverflow *tempOverflow = nullptr; // statement temporaries past a frame's list
  // Lock lists of returned frames, kept for the next ENTER (an allocation and
  // a release per call otherwise); released when the run ends.
  static constexpr int kSpareLockLists = 16;  // a recursion may swing that deep
  void *spareLockLists[kSpareLockLists] = {};
  uint16_t spareLockListCount = 0;
  // A zeroed lock list from the spares, or null when there is none.
  void *takeSpareLockList();
  // Keeps a frame's lock list for reuse, or releases it (null: nothing).
  void giveBackLockList(void *list);
  void releaseSpareLockLists();
};
#define ZOR_EXEC_POSTED_CHECK 0x0002  // the posted-error check at a statement runs

// True when the pointer names a live engine thread (looked up before
// anything is read through it).
bool zorIsLiveThread(const zorThread *thread);
// The live thread whose context part (or the thread itself) the pointer is.
zorThread *zorThreadOfContext(const void *context);

// Instance termination: stops or resumes every busy thread; -1104 while one
// still runs. Then destroys every thread of the instance.
zorStatus zorStopInstanceThreads(zorInstance *instance);
void zorDestroyInstanceThreads(zorInstance *instance);

// Hooks the module layer installs so that runs can release and reload
// module code; each may be null (nothing to do).
struct zorThreadModuleHooks {
  // Unloads the module a run loaded (ZorRun) when the run is over.
  void (*unloadRunModule)(zorInstance *instance, zorModuleHandle module);
  // Reloads the current procedure's code before a resume; sets codeBase.
  zorStatus (*reloadCode)(zorThread *thread);
  // Releases the current procedure's code reference (suspension in a call).
  void (*releaseCode)(zorThread *thread);
  // Validates a module handle and prepares a host call of a procedure:
  // loads its code (codeBase, procFirstLine), reads its prototype into
  // types (types[0] the result type; returns the parameter count or a
  // negative status) and checks the object (63080 / 63081).
  int16_t (*prepareCall)(zorThread *thread, zorModuleHandle module, uint16_t procIndex,
                         void *object, zorDataType *types, int16_t maxTypes);
};
extern zorThreadModuleHooks zorThreadModules;
