// Structured-exception frame of the interpreter.
//
// Run-time errors travel as structured exceptions (RaiseException with code
// ZOR_SEH_ENGINE_CODE and one argument, a zorSehErrorRecord*). They unwind
// through any frames in between -- host procedures, DLL functions, the call
// thunk, Wine's own code -- without a C++ exception ever crossing them:
// zorSehTry pushes an x86 registration record onto FS:[0] (on its own stack
// frame, so that records stay in stack order however frames nest); its
// handler lets the
// system unwind the foreign frames (RtlUnwind, so their own handlers and
// finally blocks run) and then jumps back into zorSehTry, which returns
// ZOR_SEH_CAUGHT with the mapped error in the frame.
//
// Usage (the frame may live anywhere, e.g. in the thread; one frame is in use
// by one zorSehTry at a time):
//
//   zorSehFrame f;
//   zorSehInit(&f, ZOR_SEH_ENGINE_ERRORS | ZOR_SEH_FLOAT_ERRORS);
//   while (zorSehTry(&f, body, arg) == ZOR_SEH_CAUGHT) {
//     ... f.error is the engine error, f.text / f.errorFlags its record ...
//   }
//   ... f.result is body's return value ...
//
// Nothing in the body may rely on C++ destructors running when an error is
// raised (a C++ exception escaping the body is caught and reported, though): the unwind abandons the frames in between. Engine code keeps what it
// must release in the thread (locks, call-out brackets) and the catching side
// cleans it up.
#pragma once
#include <stdint.h>
#include <windows.h>

#define ZOR_HAVE_SEH_FRAME 1

#ifdef __cplusplus
extern "C" {
#endif

// The code of an engine error's structured exception; every code below
// ZOR_SEH_ENGINE_LIMIT is treated as an engine error (the number is taken from
// the record).
#define ZOR_SEH_ENGINE_CODE 10u
#define ZOR_SEH_ENGINE_LIMIT 0x40000000u

// What a frame catches (zorSehInit's mask).
#define ZOR_SEH_ENGINE_ERRORS 0x01u  // codes below ZOR_SEH_ENGINE_LIMIT
#define ZOR_SEH_FLOAT_ERRORS 0x02u   // x87 divide by zero, invalid, overflow, underflow
#define ZOR_SEH_FAULTS 0x04u         // hardware faults of called native code (below)
#define ZOR_SEH_ALL (ZOR_SEH_ENGINE_ERRORS | ZOR_SEH_FLOAT_ERRORS | ZOR_SEH_FAULTS)

// Status given for a hardware fault that has no engine error of its own
// (access violation, illegal instruction, stack overflow...): the run ends
// cleanly with it.
#define ZOR_SEH_FAULT_ERROR ((int16_t)-1003)

// zorSehTry's results.
#define ZOR_SEH_COMPLETED 0
#define ZOR_SEH_CAUGHT 1

// The record an engine error carries (the exception's one argument).
typedef struct zorSehErrorRecord {
  int32_t number;    // the engine error (16-bit number, sign-extended)
  const char *text;  // its text, or null; must outlive the unwind
  uint32_t flags;    // the raiser's flags (bit 0: the raised flag was not set)
} zorSehErrorRecord;

// Optional filter: returns the engine error to catch the exception with, or
// 0 to let it pass to outer handlers. Replaces the mask-driven default.
struct zorSehFrame;
typedef int32_t (*zorSehFilter)(const EXCEPTION_RECORD *record, struct zorSehFrame *frame);

// The body run under the frame (cdecl).
typedef int32_t (*zorSehBody)(void *arg);

// Layout is read by the assembly in sehframe_x86.S: keep the first fields
// (registration record, then the saved registers) where they are.
typedef struct zorSehFrame {
  void *next;          // +0  the previous FS:[0] while registered
  void *registration;  // +4  the record on zorSehTry's stack {next, handler, frame}
  uint32_t ebx;     // +8  registers of zorSehTry, restored on a catch
  uint32_t esi;     // +12
  uint32_t edi;     // +16
  uint32_t ebp;     // +20
  uint32_t esp;     // +24
  uint32_t resume;  // +28 where zorSehTry continues after a catch
  // --- set by zorSehInit ---
  uint32_t mask;        // ZOR_SEH_* classes this frame catches
  zorSehFilter filter;  // null: the mask with zorSehMapException
  void *user;           // free for the filter / owner
  uint16_t controlWord; // x87 control word restored after a catch
  uint16_t reserved;
  // --- results ---
  int32_t result;          // body's return value (ZOR_SEH_COMPLETED)
  int32_t error;           // the engine error caught (ZOR_SEH_CAUGHT)
  uint32_t code;           // the exception code caught
  void *address;           // where it happened
  const char *text;        // engine errors: the record's text (may be null)
  uint32_t errorFlags;     // engine errors: the record's flags
  uint32_t catches;        // how many exceptions this frame has caught
} zorSehFrame;

// Prepares a frame: mask of ZOR_SEH_* classes; the current x87 control word
// becomes the one restored after a catch.
void zorSehInit(zorSehFrame *frame, uint32_t mask);

// Runs body(arg) with the frame registered. ZOR_SEH_COMPLETED: body returned
// (frame->result). ZOR_SEH_CAUGHT: an exception the frame accepts was raised
// inside; the frames in between were unwound, the x87 unit reset to the
// frame's control word, and frame->error holds the engine error.
int zorSehTry(zorSehFrame *frame, zorSehBody body, void *arg);

// Maps an exception to an engine error for the given mask; 0 means it is not
// one this mask catches. Engine codes give their record's number; x87 divide
// by zero 11, invalid operation and overflow 6, underflow -1009; with
// ZOR_SEH_FAULTS integer divide by zero 11, integer overflow 6, and every
// other hardware fault ZOR_SEH_FAULT_ERROR.
int32_t zorSehMapException(const EXCEPTION_RECORD *record, uint32_t mask);

// The engine-error mapping without faults (engine codes and x87 errors).
int32_t mapExceptionToError(uint32_t code, const EXCEPTION_RECORD *record);

// Raises an engine error: RaiseException(ZOR_SEH_ENGINE_CODE, 0, 1, &record).
// Does not return when a frame catches it. The record must stay valid during
// the unwind (a static or a member of the thread is fine; a local of the
// raising function is fine too, since the handler copies it before unwinding).
void zorSehRaise(const zorSehErrorRecord *record);

// The innermost registered frame of this OS thread (null when none); lets
// raisers skip raising when nothing would catch it.
zorSehFrame *zorSehInnermost(void);

// A "finally" for code that an engine error may unwind through: runs
// body(arg) and, when an exception handled further out unwinds past it,
// calls cleanup(cleanupArg) during that unwind (before the catching frame
// resumes). body's result; nothing is called when body returns. body must not
// let a C++ exception out (catch inside it).
typedef void (*zorSehCleanup)(void *arg);
typedef struct zorSehGuardRecord {
  zorSehCleanup cleanup;
  void *arg;
} zorSehGuardRecord;
int32_t zorSehGuarded(zorSehBody body, void *arg, zorSehCleanup cleanup, void *cleanupArg);

// The registration handlers (called by the system, not by engine code).
EXCEPTION_DISPOSITION __cdecl zorSehHandler(EXCEPTION_RECORD *record, void *establisher,
                                            CONTEXT *context, void *dispatcher);
EXCEPTION_DISPOSITION __cdecl zorSehGuardHandler(EXCEPTION_RECORD *record, void *establisher,
                                                 CONTEXT *context, void *dispatcher);

#ifdef __cplusplus
}
#endif
