// FOR/NEXT: the FOR record of each open loop, the hidden slots of the loop,
// FOR_ENTER_* and FOR_NEXT_* of the six loop types with the control
// variable's lock selector, EXIT FOR and the same-block check.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
class zorVarSymbol;

struct zorForRecord {
  zorVarSymbol *variable;   // control variable (null: none bound)
  char name[41];            // as written, for the reports
  int16_t pointerSlot;      // hidden Long: the control variable's address
  int16_t stepSlot;
  int16_t limitSlot;
  zorDataType datatype;     // loop type, 0 when the FOR statement was in error
  int32_t exitDisplacement; // FOR_ENTER's exit word, -1 none
  uint16_t bodyOffset;      // just after FOR_ENTER
  int32_t label;            // block identity and EXIT FOR target
  uint16_t lockSelector;    // low byte: the control variable's own lock
  zorForRecord *next;
};

// FOR_ENTER_* / FOR_NEXT_* of a loop type; 0 for a type without a loop.
uint16_t forEnterOpcode(zorDataType type);
uint16_t forNextOpcode(zorDataType type);

// The grammar's steps of a FOR statement, in order.
zorForRecord *pushForRecord(zorParser &P);
void bindForVariable(zorParser &P, const char *name, zorDataType suffixType);
void beginFor(zorParser &P);
// NEXT [name]; name null: the innermost FOR.
void compileNext(zorParser &P, const char *name);

// The record's label number, 0 without one.
int32_t forLoopBlock(const zorForRecord *record);
// A block that opened with `blockNumber` closes: true when the FORs match.
bool checkForBlock(int32_t blockNumber, const zorForRecord *record);
