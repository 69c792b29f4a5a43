// Scripts using a class the host implements in C++: objects created with
// NEW, on declaration and by the host, members called, objects passed to
// procedures, kept in Variants, records, arrays and globals, and released.
// Every test checks that each reference the engine took it also dropped.
#include "counter_script_testing.h"

namespace {

class RunClasses : public CounterScriptTest {};

TEST_F(RunClasses, NewCallAndRelease) {
  expectBalanced("Sub Main\n Dim c As Counter\n Set c = New Counter\n c.Value = 5\n"
                 " Print c.Add(3); c.Value\n Set c = Nothing\n Print \"done\"\nEnd Sub\n",
                 " 8  8 \ndone\n");
  EXPECT_EQ(objects.made, 1);
}

TEST_F(RunClasses, ObjectsPassedToProcedures) {
  expectBalanced("Sub Show(x As Counter)\n Print x.Value;\nEnd Sub\n"
                 "Sub Bump(x As Counter)\n Print x.Add(1);\nEnd Sub\n"
                 "Function Make(n As Long) As Counter\n Dim c As Counter\n Set c = New Counter\n"
                 " c.Value = n\n Set Make = c\nEnd Function\n"
                 "Sub Main\n Dim a As Counter\n Set a = Make(4)\n Show a\n Bump a\n Show a\n"
                 " Show Make(9)\n Print\nEnd Sub\n",
                 " 4  5  5  9 \n");
  EXPECT_EQ(objects.made, 2);
}

// Two variables on one object, a copy of one Variant into another and a
// Variant assigned to itself: every copy holds its own reference.
TEST_F(RunClasses, SharedReferencesAndVariants) {
  expectBalanced("Sub Main\n Dim a As Counter, b As Counter\n Dim v As Variant, w As Variant\n"
                 " Set a = New Counter\n Set b = a\n b.Value = 3\n Set v = a\n w = v\n v = v\n"
                 " Set a = Nothing\n Print b.Value; VarType(v); VarType(w)\nEnd Sub\n",
                 " 3  9  9 \n");
  EXPECT_EQ(objects.made, 1);
}

// A method returning an object hands over one reference.
TEST_F(RunClasses, MethodResultsAreObjects) {
  expectBalanced("Sub Main\n Dim a As Counter, b As Counter\n Set a = New Counter\n a.Value = 6\n"
                 " Set b = a.Twin\n b.Add 1\n Print a.Value; b.Value; a.Twin.Value\nEnd Sub\n",
                 " 6  7  6 \n");
  EXPECT_EQ(objects.made, 3);
}

// Copying a record copies its object fields as references of their own.
TEST_F(RunClasses, RecordCopiesReferenceTheirObjects) {
  expectBalanced("Type Holder\n o As Counter\n tag As String\nEnd Type\n"
                 "Sub Main\n Dim h1 As Holder, h2 As Holder\n Set h1.o = New Counter\n"
                 " h1.o.Value = 2\n h1.tag = \"one\"\n h2 = h1\n Set h1.o = Nothing\n"
                 " Print h2.o.Value; h2.tag\nEnd Sub\n",
                 " 2 one\n");
}

// Module-level objects, arrays of objects and object globals are released
// when the module's data goes (at unload), and globals when the instance
// ends or they are freed.
TEST_F(RunClasses, ModuleDataArraysAndGlobals) {
  expectBalanced("Dim keep As Counter\nDim many(1 To 3) As Counter\n"
                 "Sub Main\n Set keep = New Counter\n Dim i As Integer\n"
                 " For i = 1 To 3\n  Set many(i) = New Counter\n  many(i).Value = i\n Next i\n"
                 " Print many(2).Value; keep.Value\nEnd Sub\n",
                 " 2  0 \n");
  EXPECT_EQ(objects.made, 4);
}

// A global array of objects keeps them after its module is unloaded; they
// are released when the globals are freed.
TEST_F(RunClasses, GlobalArraysOfObjects) {
  auto first = run("Global gMany(1 To 2) As Counter\n"
                   "Sub Main\n Set gMany(1) = New Counter\n gMany(1).Value = 11\nEnd Sub\n");
  EXPECT_EQ(first.runStatus, 0) << first.describe();
  auto second = run("Global gMany(1 To 2) As Counter\n"
                    "Sub Main\n Print gMany(1).Value\nEnd Sub\n");
  EXPECT_EQ(second.runStatus, 0) << second.describe();
  EXPECT_EQ(second.output, " 11 \n") << second.describe();
  ASSERT_EQ(objects.made, 1);
  EXPECT_EQ(objects.all[0]->refs, 1) << objects.describe();  // the array's
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);
  EXPECT_TRUE(objects.balanced()) << objects.describe();
}

// An object the host made, in a host global named by a registered
// variable: the script uses it and the reference stays the global's.
TEST_F(RunClasses, HostObjectInAGlobal) {
  hostclass::Object *o = objects.make(10);
  ASSERT_EQ(ZorRegisterVar(inst, "TheCounter", cls, ZOR_STORAGE_GLOBAL), 0);
  ASSERT_EQ(ZorCreateGlobal(inst, "TheCounter", cls, &o, 0), 0);
  auto r = run("Sub Main\n Dim c As Counter\n Set c = TheCounter\n Print c.Add(5); TheCounter.Value\nEnd Sub\n");
  EXPECT_EQ(r.runStatus, 0) << r.describe();
  EXPECT_EQ(r.output, " 15  15 \n") << r.describe();
  EXPECT_EQ(o->refs, 1) << objects.describe();  // the global's own
  EXPECT_EQ(ZorFreeGlobal(inst, "TheCounter"), 0);
  EXPECT_EQ(o->refs, 0) << objects.describe();
}

// A class with flag 0x0200 gives every variable of it a new object when
// its storage is set up.
TEST_F(RunClasses, CreatedOnDeclaration) {
  zorDataType autoCls = hostclass::registerCounter(inst, "AutoCounter", 0x0210);
  ASSERT_EQ(autoCls & 0xFFFF, 0x2008u);
  expectBalanced("Dim common As AutoCounter\n"
                 "Sub Main\n Dim mine As AutoCounter\n mine.Add 2\n common.Add 1\n"
                 " Print mine.Value; common.Value\nEnd Sub\n",
                 " 2  1 \n");
  EXPECT_EQ(objects.made, 2);
}

// Global procedures registered as method records (no class), one of them
// returning an object of the class.
int32_t ZORCALLBACK sumOf(int32_t a, int32_t b) { return a + b; }
void *ZORCALLBACK makeCounter(int32_t value) {
  return hostclass::Registry::current()->make(value);
}

TEST_F(RunClasses, GlobalProceduresFromMethodRecords) {
  static const zorParamDef two[2] = {{"a", 0x181, {}}, {"b", 0x181, {}}};  // Longs by value
  static const zorParamDef one[1] = {{"value", 0x181, {}}};
  zorMethodDef m[2] = {
      hostclass::method("SumOf", (void *)sumOf, ZORINVOKE_FUNC, 0x81, 1, two, 2),
      hostclass::method("MakeCounter", (void *)makeCounter, ZORINVOKE_FUNC, cls, 1, one, 1),
  };
  uint16_t failed = 0xFFFF;
  ASSERT_EQ(ZorRegisterMethod(inst, ZOR_DT_NOT_A_CLASS_VALUE, 2, m, &failed), 0) << failed;
  expectBalanced("Sub Main\n Dim c As Counter\n Set c = MakeCounter(SumOf(2, 3))\n"
                 " Print c.Value; MakeCounter(1).Value\nEnd Sub\n",
                 " 5  1 \n");
  EXPECT_EQ(objects.made, 2);
}

}  // namespace
