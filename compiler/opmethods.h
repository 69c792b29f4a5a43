// Operators on objects whose class declares operator methods (".+",
// ".REV-", ".NOT", ...): the operator becomes a member call on the object;
// and the conversions whose source or target is an object.
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;
struct zorOperator;

// The class of an object datatype declares operator methods (class flag
// 0x0100, which also means it has no implicit default member).
bool usesOperatorMethods(zorParser &P, zorDataType datatype);

// The value of the expression is an object of such a class. A pending name is
// bound for the question (no code is emitted; a named constant folds); a name
// that cannot be bound has been reported and sets *failed. Late-bound values
// are never such objects.
bool isObjectOperand(zorParser &P, zorExpr &e, bool *failed = nullptr);

// The operator-method form of a binary operator: the forward method on a left
// object, else the reverse method on a right object, the other operand its
// one argument. True when it applied (or an operand failed to bind): the
// result is then set (the constant 0 after an error, which is reported; a
// class without the method reports -2544, -2545 for a unary operator).
bool compileOperatorMethodBinary(zorParser &P, const zorOperator *op, zorExpr &result,
                                 zorExpr &left, zorExpr &right);
// The same for a unary operator: the record's method without an argument.
bool compileOperatorMethodUnary(zorParser &P, const zorOperator *op, zorExpr &result,
                                zorExpr &operand);

// Coercion steps for objects: a target object kind, the hidden object
// argument (267) and an object to Variant. True when one applied; *code gets
// 0 or the error number to report (-2467).
bool coerceObjectExpr(zorParser &P, zorExpr &e, zorDataType target, int16_t *code);
