// Operators on objects of a host class that declares operator methods: the
// operator becomes a call of the class's ".+", ".-", ".REV-", ".EQ", ".NOT"
// ... method; a class without the method reports the unsupported operation.
// Every test checks that each reference the engine took it also dropped.
#include "script_testing.h"
#include "host_class_testing.h"

namespace {

using hostclass::checked;
using hostclass::kMemberConv;
using hostclass::kReservedConv;
using hostclass::method;

// The methods of "Num": each takes the object first, then the other operand.
int32_t ZORCALLBACK plus(void *p, int32_t n) {
  auto *o = checked(p);
  return o ? o->value + n : 0;
}
int32_t ZORCALLBACK minus(void *p, int32_t n) {
  auto *o = checked(p);
  return o ? o->value - n : 0;
}
int32_t ZORCALLBACK revMinus(void *p, int32_t n) {
  auto *o = checked(p);
  return o ? n - o->value : 0;
}
int32_t ZORCALLBACK negate(void *p) {
  auto *o = checked(p);
  return o ? -o->value : 0;
}
int32_t ZORCALLBACK notValue(void *p) {
  auto *o = checked(p);
  return o ? ~o->value : 0;
}
int16_t ZORCALLBACK equals(void *p, int32_t n) {
  auto *o = checked(p);
  return o && o->value == n ? -1 : 0;
}
int16_t ZORCALLBACK revLess(void *p, int32_t n) {
  auto *o = checked(p);
  return o && n < o->value ? -1 : 0;
}
int32_t ZORCALLBACK concat(void *p, int32_t n) {
  auto *o = checked(p);
  return o ? o->value * 100 + n : 0;
}
// A new object holding the product, handed over with one reference.
void *ZORCALLBACK times(void *p, int32_t n) {
  auto *o = checked(p);
  auto *r = hostclass::Registry::current();
  return o && r ? r->make(o->value * n) : nullptr;
}

constexpr uint16_t kNew = 0x0010, kOperatorMethods = 0x0100;

zorDataType registerNum(zorInstance *inst) {
  static const zorParamDef one[1] = {{"n", 0x181, {}}};  // a Long by value
  static const zorParamDef putParams[1] = {{nullptr, 0x81 | ZOR_PARAM_PUTVALUE, {}}};
  const zorDataType self = 0x2008u | (zorDataType)ZOR_DT_CLASSSELF_ID << 16;
  zorMethodDef m[] = {
      method("_new", (void *)hostclass::newObject, ZORINVOKE_FUNC, self, kReservedConv),
      method("_addRef", (void *)hostclass::addRef, ZORINVOKE_FUNC, 0x81, kReservedConv),
      method("_decRef", (void *)hostclass::decRef, ZORINVOKE_FUNC, 0x81, kReservedConv),
      method("Value", (void *)hostclass::getValue, ZORINVOKE_PROPGET, 0x81, kMemberConv),
      method("Value", (void *)hostclass::putValue, ZORINVOKE_PROPPUT, 5, kMemberConv, putParams, 1),
      method(".+", (void *)plus, ZORINVOKE_FUNC, 0x81, kMemberConv, one, 1),
      method(".-", (void *)minus, ZORINVOKE_FUNC, 0x81, kMemberConv, one, 1),
      method(".-", (void *)negate, ZORINVOKE_FUNC, 0x81, kMemberConv),
      method(".REV-", (void *)revMinus, ZORINVOKE_FUNC, 0x81, kMemberConv, one, 1),
      method(".NOT", (void *)notValue, ZORINVOKE_FUNC, 0x81, kMemberConv),
      method(".EQ", (void *)equals, ZORINVOKE_FUNC, 0x80, kMemberConv, one, 1),
      method(".REV<", (void *)revLess, ZORINVOKE_FUNC, 0x80, kMemberConv, one, 1),
      method(".&", (void *)concat, ZORINVOKE_FUNC, 0x81, kMemberConv, one, 1),
      method(".*", (void *)times, ZORINVOKE_FUNC, self, kMemberConv, one, 1),
  };
  uint16_t failed = 0xFFFF;
  int16_t status = 0;
  zorDataType cls = ZorRegisterClass(inst, "Num", 0, nullptr, 0, nullptr,
                                     (uint16_t)(sizeof m / sizeof m[0]), m, nullptr, nullptr,
                                     kNew | kOperatorMethods, &failed, &status);
  if (status) return (zorDataType)(uint16_t)status << 16 | 15u;
  return cls;
}

// _cvtype of "Circle": a new "Box" (any class sharing the base) holding
// the value plus 1000, handed over with one reference.
void *ZORCALLBACK convertCircle(void *p, void *, zorDataType, void *, zorContext *) {
  auto *o = checked(p);
  auto *r = hostclass::Registry::current();
  return o && r ? r->make(o->value + 1000) : nullptr;
}

// "Shape" (objects convertible between classes that derive from it) with
// Value; "Circle" and "Box" derive from it. Each class counts references.
bool registerShapes(zorInstance *inst) {
  static const zorParamDef putParams[1] = {{nullptr, 0x81 | ZOR_PARAM_PUTVALUE, {}}};
  const zorDataType self = 0x2008u | (zorDataType)ZOR_DT_CLASSSELF_ID << 16;
  zorMethodDef shape[] = {
      method("_addRef", (void *)hostclass::addRef, ZORINVOKE_FUNC, 0x81, kReservedConv),
      method("_decRef", (void *)hostclass::decRef, ZORINVOKE_FUNC, 0x81, kReservedConv),
      method("Value", (void *)hostclass::getValue, ZORINVOKE_PROPGET, 0x81, kMemberConv),
      method("Value", (void *)hostclass::putValue, ZORINVOKE_PROPPUT, 5, kMemberConv, putParams, 1),
  };
  zorMethodDef circle[] = {
      method("_new", (void *)hostclass::newObject, ZORINVOKE_FUNC, self, kReservedConv),
      method("_cvtype", (void *)convertCircle, ZORINVOKE_FUNC, 0x2008, kReservedConv),
      shape[0], shape[1],
  };
  zorMethodDef square[] = {
      method("_new", (void *)hostclass::newObject, ZORINVOKE_FUNC, self, kReservedConv),
      shape[0], shape[1],
  };
  uint16_t failed = 0xFFFF;
  int16_t status = 0;
  zorDataType base = ZorRegisterClass(inst, "Shape", 0, nullptr, 0, nullptr, 4, shape, nullptr,
                                      nullptr, 0x0080, &failed, &status);
  if (status) return false;
  ZorRegisterClass(inst, "Circle", 0, nullptr, 1, &base, 4, circle, nullptr, nullptr, 0x0010,
                   &failed, &status);
  if (status) return false;
  ZorRegisterClass(inst, "Box", 0, nullptr, 1, &base, 3, square, nullptr, nullptr, 0x0010,
                   &failed, &status);
  return status == 0;
}

class RunOpMethods : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    num = registerNum(inst);
    ASSERT_EQ(num & 0xFFFF, 0x2008u) << std::hex << num;
    // A class with operator methods that declares none of them.
    bare = hostclass::registerCounter(inst, "Bare", kNew | kOperatorMethods);
    ASSERT_EQ(bare & 0xFFFF, 0x2008u) << std::hex << bare;
  }
  void expectBalanced(const std::string &body, const std::string &output) {
    auto r = runMain(" Dim x As Num, y As Num\n Set x = New Num\n x.Value = 7\n" + body);
    ASSERT_TRUE(r.compiled) << r.describe();
    EXPECT_EQ(r.runStatus, 0) << r.describe();
    EXPECT_EQ(r.output, output) << r.describe();
    EXPECT_TRUE(objects.balanced()) << objects.describe();
    EXPECT_EQ(objects.bad, 0) << "calls with a pointer that is no Num";
  }
  hostclass::Registry objects;
  zorDataType num = 0, bare = 0;
};

// x - 1 calls ".-" on x with 1; 1 - x calls ".REV-" on x with 1.
TEST_F(RunOpMethods, ForwardAndReverseMethods) {
  expectBalanced(" Print x - 1; 1 - x; x + 3\n", " 6 -6  10 \n");
}

TEST_F(RunOpMethods, UnaryComparisonAndConcatenation) {
  expectBalanced(" Print -x; Not x; x = 7; x = 8; 9 < x; 5 < x; x & 5\n",
                 "-7 -8 -1  0  0 -1  705 \n");
}

// The other operand is any expression, evaluated in source order; the
// method's result takes part in further arithmetic.
TEST_F(RunOpMethods, OperandsAreExpressions) {
  expectBalanced(" Dim k As Long\n k = 2\n Print (x - k * 3) * 10; 100 - x - 1; x - (x - 5)\n",
                 " 10  92  5 \n");
}

// A parenthesised object and a function's object result are computed values:
// the method is called on the value.
TEST_F(RunOpMethods, ComputedObjects) {
  expectBalanced(" Print (x) - 1; 1 - (x); -(x); (x * 2) - 1; (x * 2) * 3 - 2\n",
                 " 6 -6 -7  13  40 \n");
  EXPECT_EQ(objects.made, 4);
}

// A method returning an object: the next operator calls the result's
// method; the intermediate object is released.
TEST_F(RunOpMethods, ObjectResultsChain) {
  expectBalanced(" Set y = x * 3\n Print y.Value; x * 2 - 1\n", " 21  13 \n");
  EXPECT_EQ(objects.made, 3);
}

// Operators inside a function on a parameter and on a function's result.
TEST_F(RunOpMethods, ParametersAndFunctionResults) {
  auto r = run("Function Make(n As Long) As Num\n Dim t As Num\n Set t = New Num\n t.Value = n\n"
               " Set Make = t\nEnd Function\n"
               "Function Less(a As Num) As Long\n Less = a - 1\nEnd Function\n"
               "Sub Main\n Dim x As Num\n Set x = Make(4)\n Print Less(x); Make(10) - 2\nEnd Sub\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 3  8 \n") << r.describe();
  EXPECT_TRUE(objects.balanced()) << objects.describe();
}

// Missing methods: a binary operator reports -2544, a unary one -2545.
TEST_F(RunOpMethods, MissingMethodsReportUnsupportedOperation) {
  struct Case {
    const char *expr;
    int number;
  } cases[] = {
      {"b * 2", -2544}, {"2 * b", -2544}, {"-b", -2545}, {"Not b", -2545},
      {"x / 2", -2544}, {"2 - b", -2544}, {"(b) * 2", -2544}, {"-(b)", -2545},
      {"2 / (x)", -2544},
  };
  for (const Case &c : cases) {
    auto r = runMain(std::string(" Dim b As Bare, x As Num\n Print ") + c.expr);
    EXPECT_FALSE(r.compiled) << c.expr;
    EXPECT_EQ(r.firstError(), c.number) << c.expr << "\n" << r.describe();
  }
}

// An argument the method cannot take: the unsupported operation again.
TEST_F(RunOpMethods, ArgumentOfWrongTypeIsUnsupported) {
  auto r = runMain(" Dim x As Num, y As Num\n Print x - y");
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.firstError(), -2544) << r.describe();
}

// Object conversions: an unrelated class is refused, an object goes into a
// Variant and back.
TEST_F(RunOpMethods, ObjectConversions) {
  auto bad = runMain(" Dim b As Bare, x As Num\n Set b = New Bare\n Set x = b");
  EXPECT_FALSE(bad.compiled);
  EXPECT_EQ(bad.firstError(), -2467) << bad.describe();
  expectBalanced(" Dim v As Variant\n Set v = x\n Set y = v\n Print y - 2; VarType(v)\n",
                 " 5  9 \n");
}

// An object as a Variant argument, and a Variant compared with IS.
TEST_F(RunOpMethods, ObjectsAsVariants) {
  expectBalanced(" Dim v As Variant\n Set v = x\n Print VarType(x); v Is x; v Is y\n",
                 " 9 -1  0 \n");
}

// Between two classes sharing a base that allows it, the conversion is the
// source class's _cvtype, called at run time.
TEST_F(RunOpMethods, ConversionThroughCommonBase) {
  ASSERT_TRUE(registerShapes(inst));
  auto r = runMain(" Dim c As Circle, s As Box, sh As Shape\n Set c = New Circle\n c.Value = 5\n"
                   " Set sh = c\n Set s = c\n Print sh.Value; s.Value\n");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 5  1005 \n") << r.describe();
  EXPECT_EQ(objects.made, 2);
  EXPECT_TRUE(objects.balanced()) << objects.describe();
}

}  // namespace
