// Construction details of an instance that a host cannot see: resource texts,
// numeric settings, the default calling-convention map, the module table and
// the answers of its virtual queries.
#include <gtest/gtest.h>
#include "instance.h"
#include "heap.h"

namespace {

// Checks the state of a freshly created instance and the answers it gives through its base
// classes. The InstanceInternals tests share a fixture that creates an instance before each test
// and terminates it afterwards, so they see untouched defaults. The registry and heap tests create
// their own, because they also ask about the pointer after ZorTerminate. An instance can be
// reached as zorObject, zorContext or zorErrorSink, and the queries must lead back to the same
// instance and heap from each.
class InstanceInternals : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 3), 0); }
  void TearDown() override { EXPECT_EQ(ZorTerminate(inst), 0); }
  zorInstance *inst = nullptr;
};

TEST_F(InstanceInternals, ResourceTextsComeFromTheStringTable) {
  struct Case { zorResTextId id; const char *text; };
  const Case cases[] = {
      {ZOR_RT_OK, "OK"},         {ZOR_RT_CANCEL, "Cancel"},  {ZOR_RT_YES, "&Yes"},
      {ZOR_RT_NO, "&No"},        {ZOR_RT_ABORT, "&Abort"},   {ZOR_RT_RETRY, "&Retry"},
      {ZOR_RT_IGNORE, "&Ignore"}, {ZOR_RT_STOP, "Stop"},     {ZOR_RT_QUESTION, "Question"},
      {ZOR_RT_EXCLAMATION, "Exclamation"}, {ZOR_RT_INFORMATION, "Information"},
      {ZOR_RT_FONT_FACE, "Helv"}, {ZOR_RT_MSGBOX_TITLE, "Corvane Basic"},
      {ZOR_RT_INPUTBOX_TITLE, "Corvane Basic"}, {ZOR_RT_MODULE_EXT, "QVS"},
      {ZOR_RT_DLL_EXT, "DLL"},
  };
  // The id is printed on a mismatch, since all cases share this one line.
  for (const Case &c : cases) EXPECT_STREQ(inst->resText(c.id), c.text) << c.id;
  // The extension switches are absent from the table: all extensions stay on.
  EXPECT_STREQ(inst->resText(ZOR_RT_NO_SQL), "");
  EXPECT_STREQ(inst->resText(ZOR_RT_NO_DDE), "");
  EXPECT_STREQ(inst->resText(ZOR_RT_NO_CLIPBOARD), "");
}

TEST_F(InstanceInternals, NumericSettings) {
  EXPECT_EQ(inst->listSize, 8192u);
  EXPECT_EQ(inst->dialogFontPointSize, 8);
  EXPECT_EQ(inst->dialogWidthUnit, 45);
  EXPECT_EQ(inst->dialogHeightUnit, 14);
  EXPECT_EQ(inst->activeDialogLimit, 45);  // read from the width unit's entry
}

TEST_F(InstanceInternals, DefaultCallingConventionMap) {
  // Entries 4 to 7 and 12 to 25 map to themselves. The others are redirected, for example 0 to 18
  // and 8 to 23. Each redirected value is itself an entry that maps to itself, so mapping twice
  // gives the same result as mapping once.
  const uint32_t expected[ZOR_CALLCONV_COUNT] = {18, 16, 17, 19, 4,  5,  6,  7,  23,
                                                 21, 22, 24, 12, 13, 14, 15, 16, 17,
                                                 18, 19, 20, 21, 22, 23, 24, 25};
  for (int i = 0; i < ZOR_CALLCONV_COUNT; ++i) EXPECT_EQ(inst->callConvMap[i], expected[i]) << i;
}

TEST_F(InstanceInternals, TablesAndStartState) {
  EXPECT_EQ(inst->moduleSlotCount, ZOR_MODULE_SLOTS);
  // This must stop the test on failure, because the loop below indexes the table.
  ASSERT_NE(inst->modules, nullptr);
  for (int i = 0; i < ZOR_MODULE_SLOTS; ++i) EXPECT_EQ(inst->modules[i], nullptr);
  // The start value is the handle -1, not null.
  EXPECT_EQ(inst->contextModule, (zorModuleHandle)-1);
  EXPECT_EQ(inst->priority, ZOR_CTX_PRIORITY_LOWEST);
  EXPECT_EQ(inst->errorNumber, 0);
  EXPECT_EQ(inst->publicCount, 3);
  EXPECT_EQ(inst->privateCount, ZOR_INSTANCE_PRIVATE_LONGS);
  EXPECT_EQ(inst->flags, 0u);
  EXPECT_EQ(inst->state, 0u);
  // Everything of the instance lives in its own heap.
  zorHeap *h = nullptr;
  ZorQueryHeap(inst, &h);
  EXPECT_EQ(h, inst->heapOwner->heap);
  // The module table is a block of its own, so its heap is queried separately from that of the
  // instance.
  ZorQueryHeap(inst->modules, &h);
  EXPECT_EQ(h, inst->heapOwner->heap);
}

TEST_F(InstanceInternals, VirtualQueries) {
  // The calls go through the base pointer, so they test virtual dispatch. An instance is no
  // thread, work area or compiler, and those queries answer null.
  zorObject *o = inst;
  EXPECT_EQ(o->getThread(), nullptr);
  EXPECT_EQ(o->getWorkArea(), nullptr);
  EXPECT_EQ(o->getInstance(), inst);
  EXPECT_EQ(o->getOwnerInstance(), inst);
  EXPECT_EQ(o->getRunThread(), nullptr);
  EXPECT_EQ(o->getContextHeap(), inst->heapOwner);
  EXPECT_EQ(o->getHeap(), inst->heapOwner);
  EXPECT_EQ(o->getCompiler(), nullptr);
  EXPECT_EQ(o->getExecThread(), nullptr);
  EXPECT_EQ(o->getCurrentInstance(), inst);
  // The cast turns the instance pointer into the address of its zorErrorSink base, which can
  // differ from the address of the whole object.
  EXPECT_EQ(o->getErrorSink(), static_cast<zorErrorSink *>(inst));
  EXPECT_EQ(inst->getContext(), static_cast<zorContext *>(inst));
  // The same questions are asked through the other two bases, whose overrides must still find the
  // complete instance.
  zorContext *c = inst;
  EXPECT_EQ(c->getInstance(), inst);
  EXPECT_EQ(c->getContextHeap(), inst->heapOwner);
  zorErrorSink *s = inst;
  EXPECT_EQ(s->getInstance(), inst);
}

TEST(InstanceRegistry, LiveInstancesOnly) {
  zorInstance *a = nullptr;
  ASSERT_EQ(ZorInitiate(&a, nullptr), 0);
  EXPECT_TRUE(zorIsLiveInstance(a));
  EXPECT_FALSE(zorIsLiveInstance(nullptr));
  ASSERT_EQ(ZorTerminate(a), 0);
  // The object is gone here, so the pointer serves only as a value to look up and must not be
  // dereferenced.
  EXPECT_FALSE(zorIsLiveInstance(a));
}

}  // namespace

namespace {

TEST(InstanceHeap, InstanceAndItsBasesGiveTheHeap) {
  zorInstance *a = nullptr;
  ASSERT_EQ(ZorInitiate(&a, nullptr), 0);
  zorHeap *h = a->heapOwner->heap;
  EXPECT_EQ(ZorGetInstanceHeap(a), h);
  // reinterpret_cast keeps the address of the base part, where a static_cast back would adjust it.
  // ZorGetInstanceHeap therefore receives a pointer into the instance and has to recognise it.
  EXPECT_EQ(ZorGetInstanceHeap(reinterpret_cast<zorObject *>(static_cast<zorContext *>(a))), h);
  EXPECT_EQ(ZorGetInstanceHeap(reinterpret_cast<zorObject *>(static_cast<zorErrorSink *>(a))), h);
  EXPECT_EQ(zorInstanceOfBase(static_cast<zorContext *>(a)), a);
  // The block comes from the instance's own heap, which shows that lying in that heap is not
  // enough to be taken for an instance.
  void *block = ZorAllocMem(h, 16);  // a heap block is not an engine object
  EXPECT_EQ(ZorGetInstanceHeap(static_cast<zorObject *>(block)), nullptr);
  ASSERT_EQ(ZorTerminate(a), 0);
  EXPECT_EQ(zorInstanceOfBase(static_cast<zorContext *>(a)), nullptr);
}

}  // namespace
