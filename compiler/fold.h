// Operators and conversions in the compiler: the typed opcode of each
// operator from its record, the conversions of operands to the computation
// type, and the folding of constant operands with the value layer's own
// evaluators (so a constant expression emits no code).
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;
struct zorOperator;

// Internal result codes besides 0 and error numbers.
constexpr int16_t ZOR_FOLD_INVALID_ARGS = -2430;  // no entry for these operand types
constexpr int16_t ZOR_FOLD_NO_CONVERSION = -2431; // no conversion between the types

// The VARIANT type of an operand (0xFFFF: none).
uint16_t operandVartype(const zorExpr &e);

int16_t convertExprTo(zorParser &P, zorExpr &e, uint16_t target);
// Binary and unary operators: report their own errors; after one the result
// is the constant 0.
void compileBinaryOp(zorParser &P, const zorOperator *op, zorExpr &result, zorExpr &left,
                     zorExpr &right);
void compileUnaryOp(zorParser &P, const zorOperator *op, zorExpr &result, zorExpr &operand);
void compileAdd(zorParser &P, zorExpr &result, zorExpr &left, zorExpr &right);
void compileConcat(zorParser &P, zorExpr &result, zorExpr &left, zorExpr &right);
// LIKE: both operands as Variants; text or binary comparison by OPTION COMPARE.
void compileLike(zorParser &P, zorExpr &result, zorExpr &left, zorExpr &right);
// Converts an operand to a datatype (assignments, arguments, conditions).
// Returns 0, or the code offset of an emitted conversion.
uint32_t coerceExpr(zorParser &P, zorExpr &e, zorDataType target, bool forCondition);

// Structured-exception code of a floating-point fault to an error number.
int16_t mapFloatException(uint32_t code);
