// Typed arithmetic, logic, comparisons and conversions of the interpreter
// (Integer, Long, Single, Double, Currency, Date and String operands), and
// the FOR/NEXT pair of every control-variable type.
#pragma once
#include "execute.h"

// Fills the table entries of the typed arithmetic, comparison and
// conversion instructions (dispatch_arith.cpp) and of the FOR loops
// (dispatch_for.cpp).
void zorRegisterArithOps(zorOpHandler *table);
// The FOR loop half, called by zorRegisterArithOps.
void zorRegisterForOps(zorOpHandler *table);

// Shared checks, raising through the thread (they do not return on error
// inside Execute).
// 6 unless the Double is finite.
void zorArithCheckFinite(zorExec &x, double v);
// Double to Integer / Long: not finite or out of range 6, else rounded half
// to even.
int16_t zorArithDoubleToInteger(zorExec &x, double v);
int32_t zorArithDoubleToLong(zorExec &x, double v);
// Double to Single: a finite value beyond the Single range raises 6.
float zorArithDoubleToSingle(zorExec &x, double v);
