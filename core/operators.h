// Operator descriptor records: per computation type, the result type, the
// typed opcode the compiler emits and the evaluator that computes the result
// from operand payloads. The compiler picks opcodes and folds constants from
// them; the variant layer runs their evaluators on Variants.
#pragma once
#include <stdint.h>
#include "zor_types.h"

// Evaluator of a binary operator: (context, result payload, left payload,
// right payload) -> 0, an error number, or ZOR_EVAL_NULL (the result is Null;
// only the three-valued AND, OR and IMP return it). A Null operand arrives
// as a null payload pointer (AND, OR, IMP and concatenation only).
typedef int16_t (*zorBinaryEval)(zorContext *ctx, void *result, const void *left, const void *right);
// Evaluator of a unary operator or a conversion: (context, result payload,
// operand payload) -> 0 or an error number.
typedef int16_t (*zorUnaryEval)(zorContext *ctx, void *result, const void *operand);
// Selector: (context, left vt, right vt; right is 0 for unary records) ->
// computation type s (2..12), 1 (the result is Null) or 0xFFFF (not allowed).
typedef uint16_t (*zorSelector)(zorContext *ctx, uint16_t left, uint16_t right);

constexpr int16_t ZOR_EVAL_NULL = -1;       // evaluator result: the value is Null
constexpr uint16_t ZOR_SEL_NONE = 0xFFFF;   // selector result: not allowed
constexpr uint16_t ZOR_SEL_NULL = 1;        // selector result: the result is Null
constexpr int16_t ZOR_RESULT_NONE = -1;     // entry result type: not allowed
constexpr uint8_t ZOR_ENTRY_TEMP = 1;       // entry flag: opcode owns a temporary result
constexpr int ZOR_OP_ENTRIES = 12;          // entries for computation types 1..12

#pragma pack(push, 1)
// One computation type of a record, 9 bytes.
struct zorOpEntry {
  int16_t resultType;   // VARTYPE of the result, ZOR_RESULT_NONE when not allowed
  uint16_t opcode;      // typed opcode, 0 when none
  union {
    zorBinaryEval binary;   // binary operators
    zorUnaryEval unary;     // negation, NOT, conversions
    void *any;
  } eval;               // null when none
  uint8_t flag;         // ZOR_ENTRY_TEMP
};

// Operator and conversion records share this 20-byte layout.
struct zorOperator {
  const char *description;     // display text, inserted into message 63106
  const char *forwardMethod;   // method on a left object operand (".+"), or null
  const char *reverseMethod;   // method on a right object operand (".REV+"), or null
  zorSelector selector;
  zorOpEntry *entries;         // ZOR_OP_ENTRIES entries; entry s - 1 for type s
};
#pragma pack(pop)
static_assert(sizeof(zorOpEntry) == 9, "operator entry is 9 bytes");
static_assert(sizeof(zorOperator) == 20, "operator record is 20 bytes");

typedef zorOperator zorConversion;

// The entry for computation type s (1..12), or null for any other s.
const zorOpEntry *operatorEntry(const zorOperator *op, uint16_t s);

// The operator records.
extern zorOperator zorOpAddition;        // "addition"
extern zorOperator zorOpPlus;            // "+"
extern zorOperator zorOpSubtraction;     // "subtraction"
extern zorOperator zorOpNegation;        // "negation"
extern zorOperator zorOpMultiplication;  // "multiplication"
extern zorOperator zorOpDivision;        // "division"
extern zorOperator zorOpIntDivision;     // "integer division"
extern zorOperator zorOpPower;           // "exponentiation"
extern zorOperator zorOpMod;             // "MOD"
extern zorOperator zorOpConcat;          // "concatenation"
extern zorOperator zorOpNe;              // "<>"
extern zorOperator zorOpEq;              // "="
extern zorOperator zorOpLt;              // "<"
extern zorOperator zorOpLe;              // "<="
extern zorOperator zorOpGt;              // ">"
extern zorOperator zorOpGe;              // ">="
extern zorOperator zorOpNot;             // "NOT"
extern zorOperator zorOpAnd;             // "AND"
extern zorOperator zorOpOr;              // "OR"
extern zorOperator zorOpXor;             // "XOR"
extern zorOperator zorOpImp;             // "IMP"
extern zorOperator zorOpEqv;             // "EQV"

// The operator record with this description (exact, case-sensitive), or null.
zorOperator *findOperator(const char *description);

// Option Compare: 1 Binary, 2 Text (the start-up setting); other values
// change nothing. Rewrites the String entries of the six comparisons.
constexpr int ZOR_COMPARE_BINARY = 1;
constexpr int ZOR_COMPARE_TEXT = 2;
void setOptionCompare(int mode);
int optionCompare();

// Selectors.
uint16_t selectAdd(zorContext *, uint16_t l, uint16_t r);
uint16_t selectSub(zorContext *, uint16_t l, uint16_t r);
uint16_t selectMul(zorContext *, uint16_t l, uint16_t r);
uint16_t selectDiv(zorContext *, uint16_t l, uint16_t r);
uint16_t selectIntOp(zorContext *, uint16_t l, uint16_t r);
uint16_t selectLogic(zorContext *, uint16_t l, uint16_t r);
uint16_t selectPow(zorContext *, uint16_t l, uint16_t r);
uint16_t selectConcat(zorContext *, uint16_t l, uint16_t r);
uint16_t selectCompare(zorContext *, uint16_t l, uint16_t r);
uint16_t selectNeg(zorContext *, uint16_t v, uint16_t);
uint16_t selectNot(zorContext *, uint16_t v, uint16_t);

// Typed evaluators, named after their opcodes. Payloads: Integer int16_t,
// Long int32_t, Single float, Double and Date double, Currency int64_t,
// String an engine string (char *, null = empty); results of String
// evaluators are new engine strings owned by the caller. Comparisons store
// the Integer -1 or 0.
#define ZOR_BINARY_EVAL(name) int16_t name(zorContext *, void *, const void *, const void *)
#define ZOR_UNARY_EVAL(name) int16_t name(zorContext *, void *, const void *)
ZOR_BINARY_EVAL(evalAddI); ZOR_BINARY_EVAL(evalAddL); ZOR_BINARY_EVAL(evalAddF);
ZOR_BINARY_EVAL(evalAddD); ZOR_BINARY_EVAL(evalAddC); ZOR_BINARY_EVAL(evalStrcatW);
ZOR_BINARY_EVAL(evalSubI); ZOR_BINARY_EVAL(evalSubL); ZOR_BINARY_EVAL(evalSubF);
ZOR_BINARY_EVAL(evalSubD); ZOR_BINARY_EVAL(evalSubC);
ZOR_BINARY_EVAL(evalMulI); ZOR_BINARY_EVAL(evalMulL); ZOR_BINARY_EVAL(evalMulF);
ZOR_BINARY_EVAL(evalMulD); ZOR_BINARY_EVAL(evalMulC);
ZOR_BINARY_EVAL(evalDivF); ZOR_BINARY_EVAL(evalDivD);
ZOR_BINARY_EVAL(evalDivI); ZOR_BINARY_EVAL(evalDivL);
ZOR_BINARY_EVAL(evalModI); ZOR_BINARY_EVAL(evalModL);
ZOR_BINARY_EVAL(evalPowD);
ZOR_BINARY_EVAL(evalAndI); ZOR_BINARY_EVAL(evalAndL);
ZOR_BINARY_EVAL(evalOrI); ZOR_BINARY_EVAL(evalOrL);
ZOR_BINARY_EVAL(evalXorI); ZOR_BINARY_EVAL(evalXorL);
ZOR_BINARY_EVAL(evalImpI); ZOR_BINARY_EVAL(evalImpL);
ZOR_BINARY_EVAL(evalEqvI); ZOR_BINARY_EVAL(evalEqvL);
#define ZOR_COMPARE_EVALS(rel)                                                          \
  ZOR_BINARY_EVAL(eval##rel##I); ZOR_BINARY_EVAL(eval##rel##L); ZOR_BINARY_EVAL(eval##rel##F); \
  ZOR_BINARY_EVAL(eval##rel##D); ZOR_BINARY_EVAL(eval##rel##C); ZOR_BINARY_EVAL(eval##rel##Str); \
  ZOR_BINARY_EVAL(eval##rel##StrBin)
ZOR_COMPARE_EVALS(Ne); ZOR_COMPARE_EVALS(Eq); ZOR_COMPARE_EVALS(Lt);
ZOR_COMPARE_EVALS(Le); ZOR_COMPARE_EVALS(Gt); ZOR_COMPARE_EVALS(Ge);
#undef ZOR_COMPARE_EVALS
ZOR_UNARY_EVAL(evalMinusI); ZOR_UNARY_EVAL(evalMinusL); ZOR_UNARY_EVAL(evalMinusF);
ZOR_UNARY_EVAL(evalMinusD); ZOR_UNARY_EVAL(evalMinusC);
ZOR_UNARY_EVAL(evalNotI); ZOR_UNARY_EVAL(evalNotL);
