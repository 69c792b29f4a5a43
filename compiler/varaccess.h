// Variable access by storage class: the push and address instructions of
// variables, parameters, function results and constants, the lock and
// unlock instructions around operands in storage that engine threads share,
// the member-path shortcut of plain variables and record fields, and the
// object expressions NEW, TYPEOF ... IS and IS.
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;
class zorSymbol;
class zorVarSymbol;
struct zorPathElement;

// Lock areas of an expression.
constexpr uint8_t ZOR_LOCK_AREA_GLOBAL = 0xFF;
constexpr uint8_t ZOR_LOCK_AREA_MODULE = 0xFE;
constexpr uint8_t ZOR_LOCK_AREA_FRAME = 0;

// Lock class of a datatype: 0 never locked, 1 locked for writes (String,
// record), 2 locked for reads too (values wider than a machine word,
// Variants, objects).
uint8_t lockClassOfType(zorDataType dt);
// Lock area of a variable (0xFF global, 0xFE module or STATIC local, 0
// other); the shared areas also set the expression's shared flag.
uint8_t variableAreaCode(zorExpr &e, const zorVarSymbol *var);
// The lock selector of a FOR control variable (0xFD: no lock).
uint8_t forLockSelector(const zorSymbol *entry);

// Locks a shared operand whose lock class reaches `level` (1 or 2): answers
// 1 when a LOCK instruction was emitted (the caller emits UNLOCK after the
// access) and clears the lock class so that it is locked once.
int emitOperandLock(zorParser &P, zorExpr &e, int level);
// Two operands of one operation: one LOCK_TWO_B when both need it.
int emitOperandLocks(zorParser &P, zorExpr &a, zorExpr &b, int level);
void emitUnlock(zorParser &P);

// The typed fetch of a value whose address is on the stack (locked at level
// 1 when shared); nonNull: DEREF_NONULL alone.
void emitTypedDeref(zorParser &P, zorExpr &e, zorDataType datatype, bool nonNull);

// Pushes the value of a bound entry into `e` (a constant stays pending).
void emitSymbolValue(zorParser &P, zorExpr &e, zorSymbol *entry);
// Pushes the address of a variable, parameter or function result + offset.
void emitSymbolAddress(zorParser &P, zorSymbol *entry, uint16_t offset);
// The value of a variable or parameter at a byte offset (a folded record
// field); nonNull: an object whose members are used next.
void emitValueAtOffset(zorParser &P, zorExpr &e, zorSymbol *entry, zorDataType datatype,
                       uint16_t offset, bool nonNull);
