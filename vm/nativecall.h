// The native-call marshaller: every call from p-code into native code
// (builtins, host procedures and class methods, DLL functions, methods
// through an object's virtual table) goes through callNative. The arguments
// still lie on the engine thread's operand stack (growing upward, sp at the
// next free slot, the first argument on top); the marshaller copies them into
// a native frame by their type bytes, calls the entry point through the
// machine-code thunk (nativecall_x86.S), stores the result into the result
// slot below the arguments and copies converted by-reference arguments back.
//
// Contract with the interpreter's call instructions:
// - callNative does not move the interpreter's sp: after the call the
//   interpreter lowers sp by the argument byte count (the result stays).
// - call.outcome tells what happened. ZOR_NATIVE_SUSPENDED means the callee
//   itself asked to suspend the engine thread: its result was not stored, its
//   state was pushed as suspend data, and the call instruction must be
//   executed again on resume (with the same pending lock list: the list must
//   be kept, not freed, until the call completes). A suspension requested by
//   another operating-system thread while the callee ran does NOT re-execute
//   the call: the result is stored as usual (ZOR_NATIVE_DONE) and the
//   suspension is taken at the next statement.
// - Errors are posted on the call's context (pending error), never raised
//   from here; hardware faults in the callee are structured exceptions that
//   the interpreter's frame (sehframe.h) catches.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "argtypes.h"

class zorContext;
struct zorCallDef;


// Call flags (the external-procedure record's flag byte).
#define ZOR_CALLF_RESULT_OBJECT 0x08
#define ZOR_CALLF_OLE 0x10
#define ZOR_CALLF_NO_HIDDEN 0x20

// Call form bits.
#define ZOR_CALLFORM_NO_RESULT 0x01

// The builtins' convention.
#define ZOR_CONV_BUILTIN 13

// Outcome of callNative.
enum : uint8_t {
  ZOR_NATIVE_DONE = 0,       // returned; result stored (or an error posted)
  ZOR_NATIVE_ERROR = 1,      // an error was posted on the context; no result stored
  ZOR_NATIVE_SUSPENDED = 2,  // the callee suspended the thread: re-execute on resume
};

// The call block, as the interpreter fills it.
struct zorNativeCall {
  zorInstance *instance = nullptr;
  uint8_t *sp = nullptr;         // operand-stack pointer at the call (top of the arguments)
  uint16_t argBytes = 0;         // bytes the arguments occupy on the operand stack
  void *entry = nullptr;         // the native function
  zorDataType resultType = 5;    // object kinds carry their class id in the high half
  uint32_t callConv = ZOR_CONV_BUILTIN;
  zorThread *thread = nullptr;
  const uint8_t *argTypes = nullptr;  // first byte: the argument on top of the stack
  uint32_t reserved = 0;
  zorContext *context = nullptr;
  uint8_t callFlags = 0;         // ZOR_CALLF_*
  uint8_t callForm = 0;          // ZOR_CALLFORM_*
  const zorCallDef *callDef = nullptr;  // null for builtins
  const void *argDescrs = nullptr;      // IDispatch calls only
  // --- set by callNative ---
  uint8_t outcome = ZOR_NATIVE_DONE;
};

// Suspend record: the call state saved when the callee suspends (28 bytes).
struct zorCallSuspend {
  uint32_t hidden;
  uint32_t bstrStrings;
  uint32_t objectInRegister;
  uint32_t objectFirst;
  uint32_t frameSize;
  void *copyBack;
  int32_t placeholder;  // argument index of the result placeholder, -1 none
};
static_assert(sizeof(zorCallSuspend) == 28, "suspend record is 28 bytes");

// One copy-back entry (9 bytes) and the list.
#pragma pack(push, 1)
struct zorCopyBackEntry {
  uint32_t saved;    // BSTR (String by reference), object pointer, or the original engine string
  uint32_t address;  // descriptor or variant address
  uint8_t type;      // the argument type byte
};
#pragma pack(pop)
static_assert(sizeof(zorCopyBackEntry) == 9, "copy-back entry is 9 bytes");

struct zorCopyBackList {
  uint32_t count;
  uint32_t capacity;
  zorCopyBackEntry entries[1];  // capacity entries
};

// Pieces of the engine threads and the interpreter that the marshaller calls.
// Unset members fall back to a pending behaviour named below each.
struct zorNativeHooks {
  // The suspend state and the suspend-data stack of the call's context.
  // Unset: ZorGetSuspend, ZorPushSuspendData and ZorPopSuspendData.
  zorStatus(ZORCALLBACK *getSuspend)(zorContext *context, uint16_t *state);
  zorStatus(ZORCALLBACK *pushSuspendData)(zorContext *context, void *data,
                                           int16_t(ZORCALLBACK *callback)(zorContext *, void *));
  zorStatus(ZORCALLBACK *popSuspendData)(zorContext *context, void **data);
  // True when the pending suspension request was made on the calling OS
  // thread (by the callee), false when another OS thread made it. Unset:
  // the thread's record of the requesting OS thread when it keeps one
  // (zorThread::suspendRequester), else a request that appeared during the
  // call counts as the callee's.
  bool (*suspendRequestedByCallee)(zorNativeCall *call);
  // The x87 control word host and DLL code run with. Unset: the word
  // recorded at the thread's creation.
  uint16_t (*threadControlWord)(zorThread *thread);
  // Registers a statement temporary {value, extra, kind} of the thread.
  // Unset: BSTR temporaries are freed right after the call; variant and
  // object temporaries are left to the destination's owner.
  void (*addStatementTemp)(zorThread *thread, void *value, uint32_t extra, uint16_t kind);
  // The first callback of the instance's list 7 (thrown pointers), or null.
  // Unset: the instance's list head.
  void *(*thrownPointerCallback)(zorInstance *instance);
  // IDispatch calls (record kind 4). Unset: error 5 is posted.
  void (*invokeDispatch)(zorNativeCall *call);
  // The class id of the class "object". Unset: 0.
  uint16_t (*objectClassId)(zorInstance *instance);
  // Interface identifier of the record's interface class, for error
  // information of failing OLE calls. Unset: no description is asked for.
  bool (*interfaceIid)(zorInstance *instance, const zorCallDef *def, void *iid);
};

// Installs the hooks (copied). Null restores the defaults.
void zorSetNativeHooks(const zorNativeHooks *hooks);
const zorNativeHooks &zorGetNativeHooks();

// The marshaller.
void callNative(zorNativeCall *call);

// 1 when the call passes a hidden result pointer.
int returnsByHiddenPointer(const zorNativeCall *call);

// Converts the String, Variant and by-reference arguments for the OLE
// conventions in place on the operand stack; 0, or 1 after posting an error
// (every conversion made is then undone).
int convertArgsForOle(zorNativeCall *call, zorCopyBackList *list, uint32_t *count);

// The suspend-data callback: frees the copy-back list and the record.
int16_t ZORCALLBACK freeCallSuspendData(zorContext *context, void *record);

// --- the thunk (nativecall_x86.S) ---
struct zorNativeRegs {
  uint32_t eax;     // +0
  uint32_t edx;     // +4
  double st0;       // +8  ST(0) when the callee left one
  uint32_t hasSt0;  // +16
  int32_t cleaned;  // +20 bytes the callee removed from the stack (stdcall)
};
// Copies `bytes` (rounded up to 4) of `frame` onto the processor stack, loads
// ECX with `ecx`, calls `entry`, captures EAX, EDX and ST(0), and restores the
// stack pointer whatever the callee removed. cdecl.
extern "C" void zorNativeInvoke(const void *frame, uint32_t bytes, const void *entry,
                                uint32_t ecx, zorNativeRegs *out);
