// Frame layout: permanent slots, statement temporaries, "_" temporaries, the
// temporary list, ENTER_W sizes and storage sizes by datatype.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "zor_instance.h"
#include "instance.h"
#include "heap.h"
#include "context.h"
#include "datatype.h"
#include "errors.h"
#include "symbols.h"
#include "scope.h"
#include "frame.h"

namespace {

struct RecordingSink : zorErrorSink {
  std::vector<int> errors;
  void onError(int16_t number, uint32_t) override { errors.push_back(number); }
  void onErrorText(int16_t number, const char *) override { errors.push_back(number); }
};

// Stands in for the declaration routines: each "_" variable gets a fresh
// storage slot (a descriptor for Strings and dialogs, 16 bytes for Variants).
struct Declarer {
  zorFrameState *frame;
  std::vector<zorDataType> declared;
  static int16_t declare(void *owner, zorDataType type) {
    auto *d = static_cast<Declarer *>(owner);
    d->declared.push_back(type);
    if (zorDtKind(type) == ZOR_DT_VARIANT) return (int16_t)d->frame->allocValueSlot(type);
    return (int16_t)d->frame->allocDescrSlot();
  }
};

class Frame : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(frame.init(&heap, &sink, nullptr), 0);
    declarer.frame = &frame;
    frame.declareTemp = &Declarer::declare;
    frame.declareOwner = &declarer;
    frame.reset();
  }
  void TearDown() override { frame.release(); }
  void statement() {
    frame.closeTempList();
    frame.releaseTemporaries();
  }
  zorAllocCtx heap{0, 0x8000, "frameTest"};
  RecordingSink sink;
  zorFrameState frame;
  Declarer declarer;
};

TEST_F(Frame, PermanentSlotsAreRoundedToFourBytes) {
  EXPECT_EQ(frame.allocValueSlot(ZOR_DT_INTEGER), 0);
  EXPECT_EQ(frame.allocValueSlot(ZOR_DT_DOUBLE), 4);
  EXPECT_EQ(frame.allocValueBytes(5), 12);
  EXPECT_EQ(frame.allocValueSlot(ZOR_DT_VARIANT), 20);
  EXPECT_EQ(frame.values.top, 36);
  EXPECT_EQ(frame.allocDescrSlot(), 0);
  EXPECT_EQ(frame.allocDescrSlot(), 8);
  EXPECT_EQ(frame.descriptors.top, 16);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Frame, MoreThan32KOfLocalsIsReportedAndCompilationGoesOn) {
  EXPECT_EQ(frame.allocValueBytes(0x7FF0), 0);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(frame.allocValueBytes(16), 0x7FF0);  // the new top would reach 0x8000
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], ZOR_ERR_VAR_STORAGE_32K);
  EXPECT_EQ(frame.values.top, 0);
  EXPECT_EQ(frame.allocValueBytes(4), 0);
  // The descriptor pool has the same limit.
  for (int i = 0; i < 0x8000 / 8 - 1; ++i) frame.allocDescrSlot();
  EXPECT_EQ(sink.errors.size(), 1u);
  frame.allocDescrSlot();
  EXPECT_EQ(sink.errors.size(), 2u);
}

TEST_F(Frame, StatementsReuseTheSameTemporaryBytes) {
  frame.allocValueSlot(ZOR_DT_LONG);  // a local first
  uint16_t d = (uint16_t)frame.allocTemp(ZOR_DT_DOUBLE);
  EXPECT_EQ(d, 4);
  uint16_t i = frame.allocTempBytes(2);
  EXPECT_EQ(i, 12);  // the range that ends at the top grows
  statement();
  EXPECT_EQ((uint16_t)frame.allocTemp(ZOR_DT_LONG), d);  // the Double's bytes again
  EXPECT_EQ(frame.allocTempBytes(4), 8);
  EXPECT_EQ(frame.values.top, 16);
  statement();
  // A local declared between statements leaves the range in place.
  EXPECT_EQ(frame.allocValueSlot(ZOR_DT_LONG), 16);
  EXPECT_EQ(frame.allocTempBytes(8), 4);
  EXPECT_EQ(frame.allocTempBytes(8), 20);  // first range full, not at the top: a new range
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Frame, TheRangeTableGrowsWhenEveryRangeIsInUse) {
  // Each range is closed off by a local, so a later statement needs new ones.
  for (int k = 0; k < 7; ++k) {
    statement();
    for (int j = 0; j < k; ++j) frame.allocTempBytes(4);  // reuse ranges 0..k-1
    frame.allocTempBytes(4);
    frame.allocValueSlot(ZOR_DT_LONG);
  }
  EXPECT_GE(frame.values.capacity, 10);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(frame.outOfMemory, 0);
}

TEST_F(Frame, TemporariesStopShortOf32K) {
  frame.allocValueBytes(0x7FF8);
  EXPECT_EQ(frame.allocTempBytes(16), 0);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], ZOR_ERR_VAR_STORAGE_32K);
  EXPECT_EQ(frame.values.top, 0x7FF8);
}

TEST_F(Frame, UnderscoreTemporariesAreReusedStatementByStatement) {
  int16_t s1 = frame.allocStringTemp();
  int16_t s2 = frame.allocStringTemp();
  int16_t v1 = frame.allocTemp(ZOR_DT_VARIANT);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(declarer.declared.size(), 3u);
  statement();
  EXPECT_EQ(frame.allocTemp(ZOR_DT_STRING), s1);
  EXPECT_EQ(frame.allocTemp(ZOR_DT_VARIANT), v1);
  EXPECT_EQ(frame.allocStringTemp(), s2);
  EXPECT_EQ(declarer.declared.size(), 3u);  // the largest any one statement needed
  int16_t s3 = frame.allocStringTemp();
  EXPECT_EQ(declarer.declared.size(), 4u);
  statement();
  // Dialog temporaries are "_" variables of their own dialog type.
  zorDataType dlg = zorMakeDataType(ZOR_DT_USER_DIALOG, 3);
  int16_t d1 = frame.allocTemp(dlg);
  EXPECT_EQ(declarer.declared.back(), dlg);
  EXPECT_NE(d1, s1);
  EXPECT_NE(d1, s3);
  // A new scope forgets them.
  frame.reset();
  declarer.declared.clear();
  frame.allocStringTemp();
  EXPECT_EQ(declarer.declared.size(), 1u);
  // More than five of one type in a statement: the table grows.
  for (int k = 0; k < 7; ++k) frame.allocStringTemp();
  EXPECT_EQ(declarer.declared.size(), 8u);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Frame, UnderscoreTemporariesWithoutTheirDeclarationFailVisibly) {
  frame.declareTemp = nullptr;
  EXPECT_EQ(frame.allocStringTemp(), -1);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], ZOR_ERR_INTERNAL);
}

TEST_F(Frame, TheTemporaryListKeepsTheLargestStatement) {
  EXPECT_EQ(frame.closeTempList(), 4);  // a statement without releasable values
  frame.addTempEntry();
  frame.addTempEntry();
  EXPECT_EQ(frame.closeTempList(), 20);
  frame.addTempEntry();
  EXPECT_EQ(frame.closeTempList(), 12);
  EXPECT_EQ(frame.takeTempListSize(), 20);
  EXPECT_EQ(frame.takeTempListSize(), 4);
}

TEST_F(Frame, EnterOperandsAndModuleMarks) {
  frame.allocValueSlot(ZOR_DT_DOUBLE);  // module level
  frame.allocDescrSlot();
  frame.saveModuleMarks();
  frame.reset();  // procedure start
  frame.allocValueSlot(ZOR_DT_INTEGER);
  frame.allocValueSlot(ZOR_DT_VARIANT);
  frame.allocDescrSlot();
  frame.allocDescrSlot();
  // A STATIC local grows the module area, not the procedure's.
  uint16_t procMarks[2];
  frame.saveMarks(procMarks);
  frame.restoreModuleMarks();
  EXPECT_EQ(frame.allocValueSlot(ZOR_DT_LONG), 8);
  frame.saveModuleMarks();
  frame.restoreMarks(procMarks);
  frame.addTempEntry();
  frame.closeTempList();
  zorFrameSizes sizes;
  ASSERT_TRUE(frame.procedureFrameSizes(3, &sizes));
  EXPECT_EQ(sizes.descriptorCount, 2);
  EXPECT_EQ(sizes.localsSize, 20 + 16 + 12);
  EXPECT_EQ(sizes.argumentBytes, 12);
  EXPECT_EQ(sizes.tempListSize, 12);
  EXPECT_EQ(frame.takeTempListSize(), 4);  // restarted for the next procedure
  frame.reset();
  frame.restoreModuleMarks();
  EXPECT_EQ(frame.values.top, 12);
  EXPECT_EQ(frame.descriptors.top, 8);
}

TEST_F(Frame, AFrameThatDoesNotFitItsSixteenBitSizeIsReported) {
  frame.allocValueBytes(0x7FF0);
  for (int i = 0; i < 0x7FF0 / 8; ++i) frame.allocDescrSlot();
  for (int i = 0; i < 8; ++i) frame.addTempEntry();
  frame.closeTempList();
  ASSERT_TRUE(sink.errors.empty());
  zorFrameSizes sizes;
  EXPECT_FALSE(frame.procedureFrameSizes(0, &sizes));
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], ZOR_ERR_VAR_STORAGE_32K);
}

TEST(FrameSizes, StorageSizeByDatatype) {
  const zorDataType V = ZOR_DT_BYVALUE;
  struct Case {
    zorDataType type;
    uint16_t full, compact;
  } cases[] = {
      {ZOR_DT_INTEGER, 4, 4},  // a reference without the by-value flag
      {ZOR_DT_VARIANT, 4, 4},
      {V | ZOR_DT_INTEGER | ZOR_DT_ARRAY, 8, 8},
      {V | ZOR_DT_CLASSID_PARAM, 2, 2},
      {V | ZOR_DT_STRING, 8, 4},
      {V | ZOR_DT_USER_DIALOG, 8, 4},
      {V | ZOR_DT_APP_DIALOG, 8, 4},
      {zorMakeDataType(V | ZOR_DT_FIXSTRING, 37), 37, 37},
      {V | ZOR_DT_VARIANT, 16, 16},
      {V | ZOR_DT_SELF_OBJECT2, 4, 4},
      {V | ZOR_DT_LOCK, 4, 4},
      {V | ZOR_DT_APP_DATA, 4, 4},
      {V | ZOR_DT_RECORD, 0, 0},  // no type id
      {V | ZOR_DT_VOID, 0, 0},
      {V | ZOR_DT_AUTO_OBJECT, 6, 4},
      {V | ZOR_DT_OBJECT_OUT, 6, 4},
      {V | ZOR_DT_OBJECT, 6, 4},
      {V | ZOR_DT_DIALOG_DESCR, 8, 8},
      {V | ZOR_DT_INTEGER, 2, 2},
      {V | ZOR_DT_LONG, 4, 4},
      {V | ZOR_DT_SINGLE, 4, 4},
      {V | ZOR_DT_DOUBLE, 8, 8},
      {V | ZOR_DT_CURRENCY, 8, 8},
      {V | ZOR_DT_DATE, 8, 8},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(typeStorageSize(nullptr, c.type, false), c.full) << std::hex << c.type;
    EXPECT_EQ(typeStorageSize(nullptr, c.type, true), c.compact) << std::hex << c.type;
  }
  // A record takes its type's layout size.
  zorInstance *inst = nullptr;
  ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0);
  auto *rec = newTypeSymbol<zorRecordTypeSymbol>(inst, true, "R");
  ASSERT_NE(rec, nullptr);
  rec->layoutSize = 26;
  EXPECT_EQ(typeStorageSize(inst, rec->datatype | V, false), 26);
  EXPECT_EQ(typeStorageSize(inst, rec->datatype, false), 4);
  delete rec;
  EXPECT_EQ(ZorTerminate(inst), 0);
}

}  // namespace
