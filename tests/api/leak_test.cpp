// Nothing stays behind: after scripts have run and their modules have been
// unloaded the instance heap holds what it held before, engine strings are
// all returned, and the host's objects have had every reference they gave
// or took dropped again.
#include "script_testing.h"
#include "heap_use_testing.h"
#include "host_class_testing.h"

namespace {

class Leaks : public ScriptTest {
protected:
  // Runs the script once to let the instance make what it keeps for good
  // (the engine thread, tables made on first use), then again and again:
  // every later run must leave both heaps exactly as the first left them.
  void expectNoGrowth(const std::string &source, const std::string &output) {
    auto first = run(source);
    ASSERT_TRUE(first.compiled) << first.describe();
    ASSERT_EQ(first.runStatus, 0) << first.describe();
    ASSERT_EQ(first.output, output) << first.describe();
    zorHeap *heap = heapuse::instanceHeap(inst);
    ASSERT_NE(heap, nullptr);
    uint32_t base = heapuse::bytesInUse(heap);
    uint32_t strings = heapuse::bytesInUse(ZorGetBstrHeap());
    for (int i = 0; i < 3; ++i) {
      auto r = run(source);
      ASSERT_EQ(r.runStatus, 0) << r.describe();
      EXPECT_EQ(r.output, output);
      EXPECT_EQ(heapuse::bytesInUse(heap), base) << "run " << i;
      EXPECT_EQ(heapuse::bytesInUse(ZorGetBstrHeap()), strings) << "run " << i;
    }
  }
};

// Module data with arrays, records, Strings and Variants; globals of the
// same kinds; procedure locals of every kind. The module is loaded for the
// run and unloaded after it, its data released and freed.
TEST_F(Leaks, ModuleDataGlobalsAndFrames) {
  expectNoGrowth("Type Pair\n a As String\n v As Variant\n n As Integer\nEnd Type\n"
                 "Dim names(1 To 4) As String\nDim pairs(2) As Pair\nDim one As Pair\n"
                 "Dim v As Variant\nDim s As String\nDim grid(1 To 3, 0 To 1) As Long\n"
                 "Dim dyn() As String\n"
                 "Global gNames(3) As String\nGlobal gPair As Pair\nGlobal gText As String\n"
                 "Sub Main\n"
                 " Dim locals(1 To 5) As String\n Dim p As Pair\n Dim lv As Variant\n"
                 " Dim i As Integer\n"
                 " For i = 1 To 3\n  Print \"x\" & i;\n  names(i) = \"name\" & i\n"
                 "  gNames(i) = names(i)\n  locals(i) = gNames(i) & \"!\"\n Next i\n"
                 " one.a = \"record\"\n pairs(1) = one\n gPair = pairs(1)\n p = gPair\n"
                 " v = \"variant\"\n lv = v\n s = v & p.a\n gText = s\n"
                 " ReDim dyn(1 To 8)\n dyn(3) = s\n ReDim Preserve dyn(1 To 4)\n"
                 " Print\nEnd Sub\n",
                 "x1x2x3\n");
}

// Strings made by expressions and Variants holding them are freed at the
// end of each statement or frame.
TEST_F(Leaks, ExpressionTemporaries) {
  expectNoGrowth("Sub Main\n Dim v As Variant\n"
                 " Print \"ab\" & \"cd\"; 1 + v; \"a\" & v; \"abc\" Like \"a*\"\nEnd Sub\n",
                 "abcd 1 a-1 \n");
}

// A Variant assigned to itself, directly or through two by-reference
// parameters naming it, keeps its String (the copy is made before the old
// value goes) and leaves nothing behind.
TEST_F(Leaks, VariantSelfAssignment) {
  expectNoGrowth("Sub Assign(a As Variant, b As Variant)\n a = b\nEnd Sub\n"
                 "Sub Main\n Dim v As Variant\n v = \"self\" & \"ish\"\n v = v\n Assign v, v\n"
                 " Print v\nEnd Sub\n",
                 "selfish\n");
}

// A host String global holds an engine string; a script that assigns to
// it lets that string go.
TEST_F(Leaks, AssigningAHostStringGlobal) {
  uint32_t strings = heapuse::bytesInUse(ZorGetBstrHeap());
  zorStringDescr text = {0, 9, const_cast<char *>("host text")};
  ASSERT_EQ(ZorRegisterVar(inst, "HostText", 4, ZOR_STORAGE_GLOBAL), 0);
  ASSERT_EQ(ZorCreateGlobal(inst, "HostText", 4, &text, 0), 0);
  EXPECT_GT(heapuse::bytesInUse(ZorGetBstrHeap()), strings);
  auto r = run("Sub Main\n Print HostText\n HostText = \"script text\"\nEnd Sub\n");
  EXPECT_EQ(r.output, "host text\n") << r.describe();
  EXPECT_EQ(heapuse::bytesInUse(ZorGetBstrHeap()), strings);
}

// Host globals holding engine strings and objects are released when the
// instance ends: the string heap returns to its size before the instance
// was made, and each object loses the reference the host handed over.
TEST(LeaksAtTermination, GlobalsAreReleased) {
  uint32_t strings = heapuse::bytesInUse(ZorGetBstrHeap());
  zorInstance *inst = nullptr;
  ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
  hostclass::Registry objects;
  zorDataType cls = hostclass::registerCounter(inst, "Counter");
  ASSERT_EQ(cls & 0xFFFF, 0x2008u);

  zorStringDescr text = {0, 5, const_cast<char *>("hello")};
  ASSERT_EQ(ZorCreateGlobal(inst, "GText", 4, &text, 0), 0);
  ASSERT_EQ(ZorCreateGlobal(inst, "GText", 4, &text, 0), 0);  // the first text is let go
  zorVariant v;
  memset(&v, 0, sizeof v);
  v.vt = 8;
  v.strVal = ZorAllocString("variant text");
  ASSERT_EQ(ZorCreateGlobal(inst, "GVar", 7, &v, 0), 0);
  ZorFreeString(v.strVal);  // the store made its own copy
  hostclass::Object *o = objects.make(7);
  ASSERT_EQ(ZorCreateGlobal(inst, "GObj", cls, &o, 0), 0);  // the global takes the reference
  EXPECT_GT(heapuse::bytesInUse(ZorGetBstrHeap()), strings);

  EXPECT_EQ(ZorTerminate(inst), 0);
  EXPECT_EQ(heapuse::bytesInUse(ZorGetBstrHeap()), strings);
  EXPECT_EQ(o->refs, 0);
  EXPECT_TRUE(objects.balanced()) << objects.describe();
}

// ZorFreeAllGlobals gives back the store's memory to the instance heap.
TEST(LeaksAtTermination, FreeAllGlobalsEmptiesTheStore) {
  zorInstance *inst = nullptr;
  ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
  zorHeap *heap = heapuse::instanceHeap(inst);
  uint32_t base = heapuse::bytesInUse(heap);
  zorStringDescr text = {0, 3, const_cast<char *>("abc")};
  for (int i = 0; i < 300; ++i) {  // past the first record table and value block
    std::string name = "G" + std::to_string(i);
    ASSERT_EQ(ZorCreateGlobal(inst, name.c_str(), 4, &text, 0), 0);
  }
  EXPECT_GT(heapuse::bytesInUse(heap), base);
  EXPECT_EQ(ZorFreeAllGlobals(inst), 0);
  EXPECT_EQ(heapuse::bytesInUse(heap), base);
  EXPECT_EQ(ZorTerminate(inst), 0);
}

// An INPUT statement that an error ends leaves its input state with the
// engine thread; the thread takes it along when it goes.
TEST_F(Leaks, AbandonedInputGoesWithItsThread) {
  auto endThread = [&] {
    ZorThreadHalt(thread);
    ASSERT_EQ(ZorKillThread(thread), 0);
    thread = nullptr;
  };
  answers = {"1"};
  auto warm = runMain("Dim n As Integer\nInput n\nPrint n");
  ASSERT_EQ(warm.runStatus, 0) << warm.describe();
  endThread();
  zorHeap *heap = heapuse::instanceHeap(inst);
  uint32_t base = heapuse::bytesInUse(heap);
  // The target's subscript fails after the answer was read.
  answers = {"1, 2"};
  auto r = runMain("Dim a(1) As Integer, b As Integer\nInput b, a(5)\nPrint b");
  EXPECT_EQ(r.errNumber, 9) << r.describe();
  endThread();
  EXPECT_EQ(heapuse::bytesInUse(heap), base);
}

}  // namespace
