// The builtin-function table: every builtin statement and function of the
// language, one record each, in a fixed order. Compiled modules carry the
// index of every builtin they call, and statement code calls internal
// entries by fixed index, so the order never changes.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "argtypes.h"

// The native routine of a builtin. Its real parameter list depends on the
// entry (the context first, then the arguments as the argument bytes give);
// the native-call marshaller calls it by the argument bytes.
typedef void (*zorBuiltinProc)(void);

#pragma pack(push, 1)
struct zorBuiltin {
  uint32_t index;             // position in the table; 666 in the terminator
  const char *name;           // upper-case name
  zorDataType resultType;     // 5 for a statement
  const uint32_t *signature;  // count, then that many datatype codes
  zorBuiltinProc handler;     // null until the routine exists (see below)
  uint16_t argBytes;          // native argument bytes, context included
  const uint8_t *argTypes;    // one byte per native argument, unterminated
  const char *paramNames;     // NUL-separated lower-case names, or null
};
#pragma pack(pop)
static_assert(sizeof(zorBuiltin) == 30, "zorBuiltin is a 30-byte record");

enum : uint32_t {
  ZOR_BUILTIN_COUNT = 226,          // entries 0..225
  ZOR_BUILTIN_TERMINATOR = 666,     // index of the terminating record
};

// Signature codes with a meaning of their own.
enum : uint32_t {
  ZOR_SIG_CONTEXT = 9,             // the context parameter (pushed by PUSH_CONTEXT)
  ZOR_SIG_UNCONVERTED = 13,        // argument taken as it is (dialog variable)
  ZOR_SIG_DIALOG_RECORD = 0x2201,  // dialog-record variable
  ZOR_SIG_BYVAL = 0x100,
  ZOR_SIG_ARRAY = 0x4000,
  ZOR_SIG_OPTIONAL = 0x8000,
};


// Statuses for the call-out path.
enum : int16_t {
  ZOR_BUILTIN_BAD_INDEX = -1013,   // an index no table entry has: the module is not ours
  ZOR_BUILTIN_NO_HANDLER = 5,      // "Invalid procedure call": entry without its routine
};

// The whole table: ZOR_BUILTIN_COUNT records and the terminator.
extern const zorBuiltin zorBuiltinTable[ZOR_BUILTIN_COUNT + 1];

// The record at an index; null for an index outside 0..225. Indexes come
// from module files, so every reader goes through this check.
const zorBuiltin *zorBuiltinAt(uint32_t index);

// The call-out check: 0 and the record when the index is valid and the entry
// has its handler; ZOR_BUILTIN_BAD_INDEX for an index outside the table;
// ZOR_BUILTIN_NO_HANDLER when the entry's routine does not exist yet (never a
// silent no-op).
int16_t zorBuiltinForCall(uint32_t index, const zorBuiltin **out);

// The name of an index for listings: "Illegal Builtin" outside the table.
const char *zorBuiltinName(uint32_t index);

// Size on the native stack of one argument byte (rounded up to 4).
uint32_t zorBuiltinArgSize(uint8_t argType);
// Number of argument bytes of an entry (stops when argBytes is consumed).
uint32_t zorBuiltinArgCount(const zorBuiltin *entry);
