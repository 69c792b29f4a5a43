// Calls: call classes and kind words of declarations, the conversion scores
// that rank overloads, and the argument descriptor of host, DLL and method
// calls (one type byte per argument slot, read by the native-call marshaller).
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
struct zorProcDescriptor;

// Type bytes of by-reference Double and Currency slots (the marshaller's
// table stops at the by-value forms).
enum : uint8_t {
  ZOR_ARG_DOUBLE_REF = 0x8A,
  ZOR_ARG_CURRENCY_REF = 0x8B,
};

// Procedure call classes (what the call instruction is).
enum : int {
  ZOR_CALL_SCRIPT = 1,      // a procedure of this module: CALL_W
  ZOR_CALL_BUILTIN = 2,     // BUILTIN_W
  ZOR_CALL_NATIVE = 3,      // DLL or host procedure: OP_CALL / OP_CALL_NOARGS
  ZOR_CALL_EXTERNAL = 4,    // procedure of another script: CALLX_W
  ZOR_CALL_APP_METHOD = 7,  // method of an application data type (as 3)
  ZOR_CALL_CLASS_METHOD = 8,// class method (as 3)
  ZOR_CALL_EXT_METHOD = 9,  // class method of another script: CALLXM_W
};

// Declaration flags the call compiler reads.
enum : uint16_t {
  ZOR_DECLF_CLASS_METHOD = 0x0800,
  ZOR_DECLF_APP_METHOD = 0x1000,
};

int procCallClass(const zorProcDescriptor *decl);
// Conventions 8 to 11 and 21 to 25.
bool isMethodCallKind(uint32_t convention);
// The word naming the callee in argument messages ("subprogram", "function", ...).
const char *callKindWord(int callClass, bool isFunction);

// Integer 0, Long 1, Single 2, Double 3, Currency 4, Variant 5, String 6,
// fixed-length String 7; -1 for every other type.
int typeFamilyIndex(zorDataType type);
// How well an argument of one family fits a parameter of another (0 to 100);
// 0 when either family is -1.
int conversionScore(int argumentFamily, int parameterFamily);

// Bytes a slot of the type byte occupies on the native frame.
uint32_t argSlotBytes(uint8_t typeByte);

// The total of argument bytes is stored in one byte, so at most 255; every
// slot takes at least 4 bytes, which bounds the slots too.
constexpr uint32_t ZOR_MAX_ARG_BYTES = 255;
constexpr uint32_t ZOR_MAX_ARG_SLOTS = ZOR_MAX_ARG_BYTES / 4;

// An argument descriptor being built: slots in descriptor order (the slot on
// top of the operand stack first).
struct zorArgDescriptor {
  uint16_t callNumber = 0;
  uint32_t totalBytes = 0;  // may run past 255: the descriptor is then refused
  uint32_t slotCount = 0;
  uint8_t slots[ZOR_MAX_ARG_SLOTS];
};

// Adds a slot; false once the bytes exceed what the descriptor can hold
// (the slot is counted but not kept).
bool addArgSlot(zorArgDescriptor &d, uint8_t typeByte);

// Places the descriptor in the constant pool ({u16 call number, u8 total,
// type bytes}, an equal one reused) and gives its offset. A call whose
// argument bytes exceed 255 reports -2330 "Too many arguments to <kind>
// '<name>'" and places nothing: false.
bool storeArgDescriptor(zorParser &P, const zorArgDescriptor &d, const char *kindWord,
                        const char *procName, uint16_t *poolOffset);

// ---- the call compiler -------------------------------------------------------

struct zorNameNode;
struct zorArgument;
struct zorArgList;
struct zorExpr;
struct zorSavedCode;

// One call being compiled: what the argument pass leaves for the call
// instruction (descriptor, lock selectors, copy-back code).
struct zorCallSite {
  zorNameNode *link = nullptr;        // the link called (its name and arguments)
  zorProcDescriptor *decl = nullptr;
  bool wantResult = true;             // false: called as a statement (requested type 5)
  uint16_t ownerClass = 0;            // class id of the object of a method call
  bool reserved = false;              // the result slot was pushed
  bool failed = false;                // reported: the call is abandoned
  zorArgDescriptor desc;
  uint8_t selectors[32] = {};         // lock selector by parameter number (0xFD none)
  uint8_t selectorCount = 0;
  bool anyLock = false;
  zorSavedCode *copyBack = nullptr;   // code pasted after the call (compile heap)
};

// Reserves the result slot and compiles the arguments (last parameter
// first), leaving the object parameter of a method for the path. 0 or -2433.
zorStatus prepareCall(zorParser &P, zorCallSite &site);
// The lock list, the call instruction and the copy-back code. The result is
// left as the call leaves it (a String descriptor, the value of a numeric
// type, the address of a Variant or object); 0 or -2433.
zorStatus emitCallInstruction(zorParser &P, zorCallSite &site);

// The value slot reserved for a result of the type before a call's
// arguments (nothing for a void result).
void reserveResult(zorParser &P, zorDataType resultType);

// A call by builtin number with compiled argument expressions (source order,
// at most 8); as a statement a returned value is popped. The expression
// receives the result. 0 or -2433.
zorStatus compileBuiltinByNumber(zorParser &P, zorExpr &result, int index, zorExpr *const *args,
                                 int count, bool statement);
// A call of a procedure or builtin by name with a prepared argument list
// (reverse source order; taken over). requestedType: a suffix type, 5 for no
// result, 0 for none. The expression receives the value. 0 or -2433.
zorStatus compileCallByName(zorParser &P, zorExpr &result, const char *name, zorArgList *args,
                            zorDataType requestedType);
// BUILTIN_W of an index; the builtin's result type (a Variant or object
// result adds a temporary-list entry).
zorDataType emitBuiltin(zorParser &P, int index);
// The unknown function `name`: the host's answer may make it an implicit run
// of another script; otherwise -2002. 0 or -2433.
zorStatus compileUnknownFunction(zorParser &P, zorExpr &result, const char *name, zorArgList *args);
