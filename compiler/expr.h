// The expression descriptor: one per operand or partial expression. The
// parser keeps them on its value stack; name resolution, the operators and
// the emitters pass pending values through them. A constant stays pending
// (no code emitted) so that the operators can fold it.
#pragma once
#include <cstdint>
#include "zor_types.h"
#include "zor_variant.h"

struct zorNameNode; // dotted-name chain, owned by name resolution

// flags
#define ZOR_EXPR_UNRESOLVED   0x0001 // a name not yet resolved: nameChain waits
#define ZOR_EXPR_CONSTANT     0x0004 // a compile-time constant in constValue, no code
#define ZOR_EXPR_CODE         0x0010 // code has been emitted
#define ZOR_EXPR_OBJECT_SELF  0x0020 // the object itself is wanted
#define ZOR_EXPR_OBJECT_REF   0x0040 // (with 0x04: the Nothing constant, 0x44)
#define ZOR_EXPR_LATE_BOUND   0x0080 // late-bound result
#define ZOR_EXPR_SHARED       0x0100 // shared storage
#define ZOR_EXPR_MSG_CONTEXT1 0x0200 // message context
#define ZOR_EXPR_MSG_CONTEXT2 0x0400
#define ZOR_EXPR_NOTHING      0x0044

struct zorExpr {
  zorDataType datatype;   // engine type of the value
  uint32_t codePos;       // offset of the expression's first instruction in the procedure's code
  uint16_t flags;         // ZOR_EXPR_*
  uint8_t lockArea;       // where the value lives (set by name resolution)
  uint8_t lockClass;      // how it is locked when shared; 0 for every constant
  zorVariant constValue;  // the constant, when ZOR_EXPR_CONSTANT is set
  zorNameNode *nameChain; // the unresolved name, when ZOR_EXPR_UNRESOLVED is set
};

// Code cut out of the code buffer, to be pasted back later. length 0: no
// code, and block is null.
struct zorSavedCode {
  uint16_t length;
  void *block; // compile-heap block
};
