// Operator records on Variants: selectors, typed evaluators, Null rules,
// overflow widening and error numbers, as applyBinaryOperator and
// applyUnaryOperator carry them out.
#include <math.h>
#include <string>
#include "conversions.h"
#include "errors.h"
#include "opcodes.h"
#include "operators.h"
#include "variant_testing.h"

using namespace vt;

namespace {

// "=..." a result as vt::show writes it, or "#n" an error number.
std::string binary(const zorOperator &op, zorVariant l, zorVariant r) {
  // Runs one operator and turns the outcome into text, so a table row can expect a value or an
  // error number in the same column. It clears the operands it was given as well as the result,
  // which is why callers can pass freshly made strings and do no cleanup.
  zorVariant res{};
  int16_t st = applyBinaryOperator(nullptr, &op, &res, &l, &r);
  std::string out = st ? "#" + std::to_string(st) : show(res);
  // An error must leave the result Empty, so that a caller never picks up a half-made value.
  if (st) {
    EXPECT_EQ(res.vt, ZOR_VAR_EMPTY) << "result not cleared after an error";
  }
  clearVariant(nullptr, &res);
  clearVariant(nullptr, &l);
  clearVariant(nullptr, &r);
  return out;
}

// The one-operand counterpart of binary, with the same text form and the same clearing of its
// operand. It does not check the state of the result after an error.
std::string unary(const zorOperator &op, zorVariant v) {
  zorVariant res{};
  int16_t st = applyUnaryOperator(nullptr, &op, &res, &v);
  std::string out = st ? "#" + std::to_string(st) : show(res);
  clearVariant(nullptr, &res);
  clearVariant(nullptr, &v);
  return out;
}

// Only the type tag is set and the rest stays zero. That is enough for the rows using it, which
// expect the operand to be refused.
zorVariant object() {
  zorVariant v{};
  v.vt = ZOR_VAR_OBJECT;
  return v;
}

const double inf = INFINITY;

// One row of BinaryTable; what names the row when it fails, and expected is in the text form
// binary returns.
struct BinaryCase {
  const char *what;
  const zorOperator *op;
  zorVariant l, r;
  const char *expected;
};

}  // namespace

TEST(Operators, BinaryTable) {
  // Both strings must outlive cases, whose rows keep only the pointers from c_str(). The NaN
  // comparison is expected to surface as plain error 6, although the typed evaluator evalLtD
  // reports a NaN operand as ZOR_ERR_QNAN_OVERFLOW.
  const std::string qnanAsOverflow = "#6", invalidArgs = "#" + std::to_string(ZOR_ERR_INVALID_ARGUMENTS);
  // An overflow is retried in a wider type where there is one: Integer to Long, Long to Double,
  // Single to Double. Double and Currency have none and give error 6. Currency operands are
  // integers scaled by 10000, so Long 2 times cy(15000) is 2 * 1.5 and shows as C:30000. With a
  // Null operand, AND, OR and IMP still give a value when the other operand settles the answer:
  // Null AND 0 is 0, but 5 AND Null stays Null.
  const BinaryCase cases[] = {
      // Division family.
      {"7 / 2 Integers", &zorOpDivision, i(7), i(2), "F:3.5"},
      {"7 / 2 Longs", &zorOpDivision, l(7), l(2), "D:3.5"},
      {"7 \\ 2", &zorOpIntDivision, i(7), i(2), "I:3"},
      {"-7 \\ 2", &zorOpIntDivision, i(-7), i(2), "I:-3"},
      {"7 MOD -2", &zorOpMod, i(7), i(-2), "I:1"},
      {"-7 MOD 2", &zorOpMod, i(-7), i(2), "I:-1"},
      {"-7 MOD -3", &zorOpMod, i(-7), i(-3), "I:-1"},
      {"7.6 MOD 2 in Long", &zorOpMod, d(7.6), i(2), "L:0"},
      {"1 / 0", &zorOpDivision, i(1), i(0), "#11"},
      {"0 / 0", &zorOpDivision, d(0), d(0), "#6"},
      {"1 \\ 0", &zorOpIntDivision, i(1), i(0), "#11"},
      {"1 MOD 0", &zorOpMod, l(1), l(0), "#11"},
      {"-32768 \\ -1 widens", &zorOpIntDivision, i(-32768), i(-1), "L:32768"},
      {"min Long \\ -1", &zorOpIntDivision, l(INT32_MIN), l(-1), "#6"},
      {"min Long MOD -1", &zorOpMod, l(INT32_MIN), l(-1), "L:0"},
      {"Single / infinity is the divisor", &zorOpDivision, f(1), f(inf), "F:inf"},
      {"Double / infinity", &zorOpDivision, d(1), d(inf), "#6"},
      // Overflow widening.
      {"32767 + 1", &zorOpAddition, i(32767), i(1), "L:32768"},
      {"2147483647 + 1", &zorOpPlus, l(INT32_MAX), l(1), "D:2147483648"},
      {"-32768 - 1", &zorOpSubtraction, i(-32768), i(1), "L:-32769"},
      {"200 * 200", &zorOpMultiplication, i(200), i(200), "L:40000"},
      {"65536 * 65536", &zorOpMultiplication, l(65536), l(65536), "D:4294967296"},
      {"Single overflow retries in Double", &zorOpMultiplication, f(3e38f), f(10), "D:3.0000000054977558e+39"},
      {"Double overflow", &zorOpMultiplication, d(1e308), d(10), "#6"},
      {"Currency overflow", &zorOpAddition, cy(INT64_MAX), cy(1), "#6"},
      {"inf - inf", &zorOpSubtraction, d(inf), d(inf), "#6"},
      // Result types of mixed operands.
      {"Long * Currency", &zorOpMultiplication, l(2), cy(15000), "C:30000"},
      {"Currency * Double", &zorOpMultiplication, cy(15000), d(2), "D:3"},
      {"Date + Integer", &zorOpAddition, dt(1), i(1), "T:2"},
      {"Date * Date", &zorOpMultiplication, dt(2), dt(3), "T:6"},
      {"Date * Integer", &zorOpMultiplication, dt(2), i(3), "D:6"},
      {"Date - Date", &zorOpSubtraction, dt(5), dt(2), "T:3"},
      {"Long + Single", &zorOpAddition, l(1), f(0.5f), "D:1.5"},
      {"Empty + Empty", &zorOpAddition, empty(), empty(), "I:0"},
      {"Empty + String", &zorOpAddition, empty(), s("a"), "S:a"},
      {"String 3 - String 1", &zorOpSubtraction, s("3"), s("1"), "D:2"},
      {"String 3 + String 1", &zorOpAddition, s("3"), s("1"), "S:31"},
      {"Integer 1 + String 3", &zorOpAddition, i(1), s("3"), "D:4"},
      {"empty String + 1", &zorOpAddition, s(""), i(1), "D:1"},
      {"letters in arithmetic", &zorOpAddition, s("a"), i(1), invalidArgs.c_str()},
      {"object in arithmetic", &zorOpAddition, object(), i(1), invalidArgs.c_str()},
      {"0 ^ 0", &zorOpPower, i(0), i(0), "D:1"},
      {"2 ^ 10", &zorOpPower, i(2), i(10), "D:1024"},
      {"(-8) ^ (1/3)", &zorOpPower, d(-8), d(1.0 / 3), "#5"},
      {"(-2) ^ 3", &zorOpPower, d(-2), i(3), "D:-8"},
      {"10 ^ 400", &zorOpPower, i(10), i(400), "#6"},
      {"0 ^ -1", &zorOpPower, i(0), i(-1), "#6"},
      {"(-10) ^ 401 overflows too", &zorOpPower, i(-10), i(401), "#6"},
      {"infinite base", &zorOpPower, d(inf), i(2), "D:inf"},
      // Null propagation and three-valued logic.
      {"Null + 1", &zorOpAddition, null(), i(1), "Null"},
      {"1 < Null", &zorOpLt, i(1), null(), "Null"},
      {"Null & x", &zorOpConcat, null(), s("x"), "S:x"},
      {"x & Null", &zorOpConcat, s("x"), null(), "S:x"},
      {"Null & Null", &zorOpConcat, null(), null(), "Null"},
      {"Null & 5", &zorOpConcat, null(), i(5), "S:5"},
      {"Null AND 0", &zorOpAnd, null(), i(0), "L:0"},
      {"5 AND Null", &zorOpAnd, i(5), null(), "Null"},
      {"Null OR 0", &zorOpOr, null(), i(0), "Null"},
      {"Null OR 5", &zorOpOr, null(), i(5), "L:5"},
      {"0 IMP Null", &zorOpImp, i(0), null(), "L:-1"},
      {"-1 IMP Null", &zorOpImp, i(-1), null(), "Null"},
      {"Null IMP 0", &zorOpImp, null(), i(0), "Null"},
      {"Null IMP 3", &zorOpImp, null(), i(3), "L:3"},
      {"Null AND Null", &zorOpAnd, null(), null(), "Null"},
      {"Null XOR 1", &zorOpXor, null(), i(1), "Null"},
      {"5 XOR 3", &zorOpXor, i(5), i(3), "I:6"},
      {"5 EQV 3", &zorOpEqv, i(5), i(3), "I:-7"},
      {"12 AND 10", &zorOpAnd, i(12), i(10), "I:8"},
      {"12 OR 3 Long", &zorOpOr, l(12), i(3), "L:15"},
      {"0 IMP 0", &zorOpImp, i(0), i(0), "I:-1"},
      // Concatenation.
      {"1 & a", &zorOpConcat, i(1), s("a"), "S:1a"},
      {"0.5 & empty", &zorOpConcat, d(0.5), s(""), "S:.5"},
      {"Empty & Empty", &zorOpConcat, empty(), empty(), "S:"},
      {"object & a", &zorOpConcat, object(), s("a"), invalidArgs.c_str()},
      // Comparisons.
      {"String 10 < Integer 9", &zorOpLt, s("10"), i(9), "I:-1"},
      {"2 < 10", &zorOpLt, i(2), l(10), "I:-1"},
      {"Single 0.1 = Double 0.1 (in Single)", &zorOpEq, f(0.1f), d(0.1), "I:-1"},
      {"Double 0.1 = Long 0", &zorOpEq, d(0.1), l(0), "I:0"},
      {"NaN = 1", &zorOpEq, d(NAN), d(1), qnanAsOverflow.c_str()},
      {"Currency >=", &zorOpGe, cy(10000), i(1), "I:-1"},
      {"Date <> Double", &zorOpNe, dt(1), d(1), "I:0"},
      {"Empty = 0", &zorOpEq, empty(), i(0), "I:-1"},
      {"Empty = empty String", &zorOpEq, empty(), s(""), "I:-1"},
      {"a <= b", &zorOpLe, s("a"), s("b"), "I:-1"},
      {"b > a", &zorOpGt, s("b"), s("a"), "I:-1"},
      {"object = 1", &zorOpEq, object(), i(1), invalidArgs.c_str()},
  };
  for (const BinaryCase &c : cases) {
    // The row's text is added to the failure message, since the loop would otherwise report every
    // failing row at the same place.
    EXPECT_EQ(binary(*c.op, c.l, c.r), c.expected) << c.what;
  }
}

// Operators widen but conversions do not: negating Integer -32768 gives a Long, while
// zorCvtInteger on 40000 is error 6, because the target type is fixed. Negating the smallest
// Currency fails too, having no wider type to go to.
TEST(Operators, UnaryTable) {
  const std::string invalidArgs = "#" + std::to_string(ZOR_ERR_INVALID_ARGUMENTS);
  // Halves round to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -1.5 becomes -2. Rounding
  // precedes the range check, so 32767.6 turns into 32768 and overflows an Integer. The Currency
  // text 1.23456 scales to 12345.6 and is stored as 12346. Empty counts as 0, hence S:0 as a
  // String. NOT on Double 1 works in Long and gives -2.
  struct {
    const zorOperator *op;
    zorVariant v;
    const char *expected;
  } cases[] = {
      {&zorOpNegation, i(5), "I:-5"},
      {&zorOpNegation, i(-32768), "L:32768"},
      {&zorOpNegation, l(INT32_MIN), "D:2147483648"},
      {&zorOpNegation, s("5"), "D:-5"},
      {&zorOpNegation, empty(), "I:0"},
      {&zorOpNegation, null(), "Null"},
      {&zorOpNegation, dt(3), "T:-3"},
      {&zorOpNegation, cy(5), "C:-5"},
      {&zorOpNegation, cy(INT64_MIN), "#6"},
      {&zorOpNot, i(0), "I:-1"},
      {&zorOpNot, l(0), "L:-1"},
      {&zorOpNot, d(1), "L:-2"},
      {&zorOpNot, null(), "Null"},
      {&zorOpNot, empty(), "I:-1"},
      {&zorOpNot, s("1"), invalidArgs.c_str()},
      // Conversion records through the same path.
      {&zorCvtInteger, d(2.5), "I:2"},
      {&zorCvtInteger, d(3.5), "I:4"},
      {&zorCvtInteger, d(-2.5), "I:-2"},
      {&zorCvtLong, d(-1.5), "L:-2"},
      {&zorCvtInteger, d(32767.6), "#6"},
      {&zorCvtInteger, l(40000), "#6"},
      {&zorCvtInteger, s("12.5"), "I:12"},
      {&zorCvtInteger, s("abc"), "#13"},
      {&zorCvtInteger, null(), "Null"},
      {&zorCvtInteger, i(7), "I:7"},
      {&zorCvtInteger, empty(), "I:0"},
      {&zorCvtInteger, d(INFINITY), "#6"},
      {&zorCvtString, empty(), "S:0"},
      {&zorCvtVariant, i(5), "I:5"},
      {&zorCvtVariant, s("x"), "S:x"},
      {&zorCvtCurrency, s("1.23456"), "C:12346"},
      {&zorCvtDouble, s("1D3"), "D:1000"},
      {&zorCvtSingle, d(1e39), "#6"},
      {&zorCvtNull, null(), "Null"},
      {&zorCvtNull, i(1), invalidArgs.c_str()},
  };
  for (auto &c : cases) EXPECT_EQ(unary(*c.op, c.v), c.expected) << c.op->description << " " << show(c.v);
}

TEST(Operators, ResultMayBeAnOperand) {
  zorVariant a = s("ab"), b = s("cd");
  // The result is also the left operand, so its old text must be read before it is replaced.
  ASSERT_EQ(applyBinaryOperator(nullptr, &zorOpConcat, &a, &a, &b), 0);
  EXPECT_EQ(show(a), "S:abcd");
  // "cd" is not a number, so the conversion fails with result and operand being the same Variant.
  // It is still passed to clearVariant below and must be left in a state that allows this.
  ASSERT_EQ(applyUnaryOperator(nullptr, &zorCvtInteger, &b, &b), ZOR_ERR_TYPE_MISMATCH);
  clearVariant(nullptr, &a);
  clearVariant(nullptr, &b);
}

TEST(Operators, VariantConcatenationBeyondEngineStringLimit) {
  // An engine string holds at most 65000 characters: a longer concatenation
  // is error 14 (as the descriptor concatenation), never an empty success.
  std::string big(40000, 'x'), other(25001, 'y');
  // 40000 + 25001 is 65001, one character over the limit. Both operators are tried because
  // zorOpPlus also concatenates when its operands are strings.
  EXPECT_EQ(binary(zorOpConcat, s(big.c_str()), s(other.c_str())), "#14");
  EXPECT_EQ(binary(zorOpPlus, s(big.c_str()), s(other.c_str())), "#14");
  std::string fits(25000, 'y');
  // Exactly 65000 characters must still succeed. The Variants are kept here instead of going
  // through binary, so that the length can be read before they are cleared by hand.
  zorVariant l = s(big.c_str()), r = s(fits.c_str()), res{};
  ASSERT_EQ(applyBinaryOperator(nullptr, &zorOpConcat, &res, &l, &r), 0);
  EXPECT_EQ(bstrLength(res.strVal), 65000u);
  for (zorVariant *v : {&l, &r, &res}) clearVariant(nullptr, v);
}

TEST(Operators, ConcatenationEvaluatorTakesNullOperandPointers) {
  zorBStr x = ZorAllocString("x");
  // A non-null junk pointer: the evaluator has to overwrite it without reading or freeing what it
  // points to. The second call likewise starts with a pointer that has already been freed.
  char *res = (char *)1;
  EXPECT_EQ(evalStrcatW(nullptr, &res, nullptr, &x), 0);
  EXPECT_STREQ(res, "x");
  // Returning x itself would lead to a double free, as both res and x are passed to ZorFreeString.
  EXPECT_NE(res, x);  // a copy
  ZorFreeString(res);
  EXPECT_EQ(evalStrcatW(nullptr, &res, &x, nullptr), 0);
  EXPECT_STREQ(res, "x");
  ZorFreeString(res);
  ZorFreeString(x);
}

TEST(Operators, TypedEvaluatorEdges) {
  float fr;
  float zero = 0, one = 1;
  // Zero divided by zero is reported as overflow, not as division by zero; only a non-zero
  // dividend gives the latter.
  EXPECT_EQ(evalDivF(nullptr, &fr, &one, &zero), ZOR_ERR_DIVISION_BY_ZERO);
  EXPECT_EQ(evalDivF(nullptr, &fr, &zero, &zero), ZOR_ERR_OVERFLOW);
  double dr, big = 1e300, tiny = 1e-300, inf = INFINITY;
  // The quotient would be 1e600, beyond the range of a double.
  EXPECT_EQ(evalDivD(nullptr, &dr, &big, &tiny), ZOR_ERR_OVERFLOW);
  EXPECT_EQ(evalDivD(nullptr, &dr, &one, &inf), ZOR_ERR_QNAN_OVERFLOW);
  // A comparison writes an Integer result even when its operands are doubles.
  int16_t ir;
  double nan = NAN;
  EXPECT_EQ(evalLtD(nullptr, &ir, &nan, &big), ZOR_ERR_QNAN_OVERFLOW);
  int32_t lmin = INT32_MIN, lm1 = -1, lr;
  // The product 2147483648 is one above the largest Long. Multiplying by 1 just below must
  // succeed, so the check cannot simply refuse INT32_MIN as an operand.
  EXPECT_EQ(evalMulL(nullptr, &lr, &lmin, &lm1), ZOR_ERR_OVERFLOW);
  int32_t l1 = 1;
  EXPECT_EQ(evalMulL(nullptr, &lr, &lmin, &l1), 0);
  EXPECT_EQ(lr, INT32_MIN);
  // The evaluator only reports the overflow. The move to Double seen in UnaryTable for the same
  // value happens above it, in applyUnaryOperator.
  EXPECT_EQ(evalMinusL(nullptr, &lr, &lmin), ZOR_ERR_OVERFLOW);
}

TEST(Operators, RecordsCarryOpcodesAndTemporaries) {
  const zorOpEntry *e = operatorEntry(&zorOpAddition, ZOR_VAR_INTEGER);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->opcode, ZOR_OP_ADD_I);
  EXPECT_EQ(e->resultType, ZOR_VAR_INTEGER);
  // Date addition shares the opcode and evaluator of Double; only the type of the entry tells them
  // apart.
  e = operatorEntry(&zorOpAddition, ZOR_VAR_DATE);
  EXPECT_EQ(e->opcode, ZOR_OP_ADD_D);
  EXPECT_EQ(e->eval.binary, &evalAddD);
  e = operatorEntry(&zorOpAddition, ZOR_VAR_STRING);
  EXPECT_EQ(e->opcode, ZOR_OP_STRCAT_W);
  EXPECT_EQ(e->flag, ZOR_ENTRY_TEMP);
  // Variant concatenation has an opcode but no typed evaluator, so code that uses an entry must
  // allow for a null eval.
  e = operatorEntry(&zorOpConcat, ZOR_VAR_VARIANT);
  EXPECT_EQ(e->opcode, ZOR_OP_CAT_V);
  EXPECT_EQ(e->resultType, ZOR_VAR_VARIANT);
  EXPECT_EQ(e->eval.any, nullptr);
  // Division has no Integer entry to compute with: 7 / 2 on Integers is expected as Single 3.5 in
  // BinaryTable.
  EXPECT_EQ(operatorEntry(&zorOpDivision, ZOR_VAR_INTEGER)->resultType, ZOR_RESULT_NONE);
  EXPECT_EQ(operatorEntry(&zorOpLt, ZOR_VAR_CURRENCY)->opcode, ZOR_OP_LT_C);
  // The result type of a comparison does not follow its operands: comparing Strings yields an
  // Integer.
  EXPECT_EQ(operatorEntry(&zorOpLt, ZOR_VAR_STRING)->resultType, ZOR_VAR_INTEGER);
  EXPECT_STREQ(zorOpEq.forwardMethod, ".EQ");
  EXPECT_STREQ(zorOpIntDivision.reverseMethod, ".REV\\");
  EXPECT_EQ(zorOpNegation.reverseMethod, nullptr);
  // The lookup returns the address of the shared record itself and is case-sensitive.
  EXPECT_EQ(findOperator("MOD"), &zorOpMod);
  EXPECT_EQ(findOperator("mod"), nullptr);
}

TEST(Operators, SelectorsPickComputationTypes) {
  // l and r are the operand types and s the type the selector must choose for the computation. The
  // choice depends on the operator as well as the operands: types 8 and 8 give 8 under selectAdd
  // but 5 under selectSub. Rows for one-operand selectors pass 0 as r.
  struct {
    zorSelector sel;
    uint16_t l, r, s;
  } cases[] = {
      {selectAdd, 12, 2, 12}, {selectAdd, 1, 2, 1},   {selectAdd, 8, 8, 8},  {selectAdd, 0, 8, 8},
      {selectAdd, 3, 4, 5},   {selectAdd, 8, 2, 5},   {selectAdd, 9, 2, 5},  {selectAdd, 2, 7, 7},
      {selectSub, 8, 8, 5},   {selectSub, 8, 2, 5},   {selectMul, 3, 6, 6},  {selectMul, 6, 5, 5},
      {selectMul, 7, 6, 5},   {selectMul, 7, 7, 7},   {selectDiv, 2, 2, 4},  {selectDiv, 0, 4, 4},
      {selectDiv, 2, 3, 5},   {selectDiv, 8, 2, 5},   {selectIntOp, 0, 2, 2}, {selectIntOp, 2, 4, 3},
      {selectLogic, 1, 1, 1}, {selectLogic, 1, 2, 3}, {selectLogic, 12, 1, 12}, {selectPow, 2, 2, 5},
      {selectConcat, 1, 1, 1}, {selectConcat, 1, 2, 8}, {selectCompare, 4, 5, 4}, {selectCompare, 8, 2, 8},
      {selectCompare, 0, 0, 2}, {selectNeg, 0, 0, 2},  {selectNeg, 8, 0, 5},  {selectNot, 6, 0, 3},
      {selectNot, 8, 0, 5},   {selectConversion, 0, 0, 2}, {selectConversion, 12, 0, 12},
  };
  for (auto &c : cases) EXPECT_EQ(c.sel(nullptr, c.l, c.r), c.s) << c.l << "," << c.r;
}

// The compare mode is shared state that outlives the test. It is expected to be text on entry and
// is set back before the end, or later String comparisons in the same process would run in binary
// mode.
TEST(Operators, OptionCompareSwitchesStringComparisons) {
  const zorOpEntry *e = operatorEntry(&zorOpEq, ZOR_VAR_STRING);
  EXPECT_EQ(optionCompare(), ZOR_COMPARE_TEXT);
  EXPECT_EQ(e->opcode, ZOR_OP_EQ_STR);
  EXPECT_EQ(binary(zorOpEq, s("ABC"), s("abc")), "I:-1");
  setOptionCompare(ZOR_COMPARE_BINARY);
  // The entry pointer fetched earlier already shows the new opcode, so switching the mode changes
  // the records in place. An opcode copied out beforehand would be stale.
  EXPECT_EQ(e->opcode, ZOR_OP_EQ_STR_BIN);
  EXPECT_EQ(operatorEntry(&zorOpGe, ZOR_VAR_STRING)->opcode, ZOR_OP_GE_STR_BIN);
  EXPECT_EQ(binary(zorOpEq, s("ABC"), s("abc")), "I:0");
  // Binary order goes by character code, 66 for B and 97 for a, so B comes first. Text order
  // ignores case and puts a before B, which is why the same comparison gives 0 at the end.
  EXPECT_EQ(binary(zorOpLt, s("B"), s("a")), "I:-1");
  setOptionCompare(7);  // ignored
  EXPECT_EQ(optionCompare(), ZOR_COMPARE_BINARY);
  setOptionCompare(ZOR_COMPARE_TEXT);
  EXPECT_EQ(e->opcode, ZOR_OP_EQ_STR);
  EXPECT_EQ(binary(zorOpLt, s("B"), s("a")), "I:0");
}

TEST(Operators, GuardRestoresTheControlWordAndMasksTraps) {
  // A caller running with exceptions unmasked and 64-bit precision gets its
  // control word back, and a division by zero inside is an error number.
  uint16_t unmasked = 0x0372, now;
  __asm__ __volatile__("fldcw %0" : : "m"(unmasked));
  EXPECT_EQ(binary(zorOpDivision, d(1), d(0)), "#11");
  EXPECT_EQ(binary(zorOpMultiplication, d(1e308), d(10)), "#6");
  // The control word is captured before the masked one is loaded, otherwise the comparison would
  // only see the value set by the test.
  __asm__ __volatile__("fnstcw %0" : "=m"(now));
  uint16_t masked = 0x037F;
  // Clears pending exception flags and masks all exceptions before the last check, so the test
  // framework and later tests do not run with traps enabled.
  __asm__ __volatile__("fnclex; fldcw %0" : : "m"(masked));
  EXPECT_EQ(now, unmasked);
}
