// Raising run-time errors on engine threads, floating-point signals, and the
// per-operating-system-thread interpreter state.
//
// The process-wide current instance and thread (process.h) stay what hosts
// and context-free code read. What must be right when two engine threads run
// at once on different operating-system threads -- which engine thread this
// OS thread is interpreting, and whether it is inside p-code right now -- is
// kept per OS thread here.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorThread;

// This operating-system thread's interpreter state.
struct zorOsThreadState {
  zorThread *thread = nullptr;  // engine thread entered on this OS thread
  uint8_t inInterpreter = 0;    // p-code runs now (cleared around call outs)
};
zorOsThreadState &zorOsThread();

// Makes the thread (and its instance) current: process-wide and for the
// calling OS thread.
void zorMakeCurrent(zorThread *thread);
// Forgets the thread wherever it is current (it ends or is destroyed).
void zorForgetCurrent(zorThread *thread);

// The in-interpreter flag of the calling OS thread.
void zorSetInInterpreter(bool on);
bool zorInInterpreter();

// Whether an error raised now on the calling OS thread for this engine
// thread would reach the interpreter's handler.
bool zorCanRaise(zorThread *thread);

// Floating-point errors: the function ZorFloatSignalHandler hands the mapped
// error to (null: raise it on the current thread's error sink).
typedef void (*zorFloatErrorHandler)(int16_t error);
void setFloatErrorHandler(zorFloatErrorHandler handler);
// The engine error of a floating-point signal sub-code.
int16_t zorFloatSubCodeError(int subCode);

// Rounds to the nearest integer, an exact half to the even neighbour.
double roundHalfEven(double value);

// The structured exception of an engine error (code 10 with one argument,
// the record {number, text, flags}), its raising and mapExceptionToError are
// the interpreter frame's: vm/sehframe.h.
