// Statement generator parts that no source reaches on its own yet: the
// OP_CALL argument-byte limit, the typed store, the OPEN mode word, the
// datatype names of messages and the list operations.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "codebuf.h"
#include "datatype.h"
#include "image.h"
#include "instance.h"
#include "modformat.h"
#include "opcodes.h"
#include "parser.h"
#include "stmtgen.h"
#include "symtab.h"
#include "records.h"
#include "scope.h"
#include "zor_instance.h"
#include "compile_testing.h"

namespace {

// The tests compare the code words read through words() and the error numbers collected in
// gReports, so both have to be emptied before a case whose output is checked alone.
class StmtGen : public CompileTest {
protected:
  StmtGen() : CompileTest(true) {}
};

// Builds an argument description: a count byte followed by one type byte per argument, all alike.
// Two arguments of 0x81 give 02 81 81. The count has to fit in one byte.
std::vector<uint8_t> argString(int count, uint8_t type) {
  std::vector<uint8_t> s(1 + count, type);
  s[0] = (uint8_t)count;
  return s;
}

// The limit applies to the bytes pushed, not to the number of arguments: 8 for each 0x87, 16 for
// each 0x82 and 4 for each 0x81. So 15 Variants make 240 and pass, while 16 make 256 and fail.
TEST_F(StmtGen, OpCallRefusesMoreThan255ArgumentBytes) {
  struct Case {
    int count;
    uint8_t type;
    bool fits;
  } cases[] = {
      {31, 0x87, true},   // 248 bytes of by-value Doubles
      {32, 0x87, false},  // 256: would wrap the one-byte total to 0
      {15, 0x82, true},   // 240 bytes of by-value Variants
      {16, 0x82, false},
      {63, 0x81, true},   // 252 bytes of references
      {64, 0x81, false},
      {0, 0x81, true},
  };
  for (const Case &c : cases) {
    // Without both resets, the words or reports of the previous case would be counted in this one.
    resetCodeBuffer(*P);
    gReports.clear();
    std::vector<uint8_t> s = argString(c.count, c.type);
    EXPECT_EQ(compileOpCall(*P, "proc", 3, s.data()), c.fits) << c.count;
    std::vector<uint16_t> w = words();
    if (c.fits) {
      EXPECT_TRUE(gReports.empty()) << c.count;
      // A successful call emits the opcode and one operand, the pool offset of its descriptor.
      ASSERT_EQ(w.size(), 2u) << c.count;
      EXPECT_EQ(w[0], ZOR_OP_OP_CALL);
    } else {
      EXPECT_EQ(gReports, std::vector<int>{-2330}) << c.count;
      // A refusal must leave no half-written instruction behind.
      EXPECT_TRUE(w.empty()) << c.count;
    }
  }
}

TEST_F(StmtGen, OpCallDescriptorInThePool) {
  const uint8_t s[] = {2, 0x81, 0x87};
  ASSERT_TRUE(compileOpCall(*P, "proc", 0x0102, s));
  std::vector<uint16_t> w = words();
  ASSERT_EQ(w.size(), 2u);
  // The descriptor starts with the procedure number, low byte first, so 0x0102 is stored as 02 01.
  // The total of argument bytes follows, then the type bytes; the count from s is not among the
  // bytes checked.
  const uint8_t *d = imageOf(*P)->pool + w[1];
  EXPECT_EQ(d[0], 0x02);
  EXPECT_EQ(d[1], 0x01);
  EXPECT_EQ(d[2], 12);  // 4 + 8
  EXPECT_EQ(d[3], 0x81);
  EXPECT_EQ(d[4], 0x87);
}

TEST_F(StmtGen, StoreByDatatype) {
  // Expected words for each type. Just the fixed string has an operand, its length of 20, and Void
  // stores nothing and emits nothing.
  struct Case {
    zorDataType type;
    std::vector<uint16_t> code;
  } cases[] = {
      {ZOR_DT_INTEGER, {ZOR_OP_STORE2}},
      {ZOR_DT_LONG, {ZOR_OP_STORE4}},
      {ZOR_DT_DOUBLE, {ZOR_OP_STORE8}},
      {ZOR_DT_VARIANT, {ZOR_OP_STORE_V}},
      {ZOR_DT_STRING, {ZOR_OP_STORE_DESCR}},
      {zorMakeDataType(ZOR_DT_FIXSTRING, 20), {ZOR_OP_STORE_FIXED_W, 20}},
      {ZOR_DT_VOID, {}},
  };
  for (const Case &c : cases) {
    resetCodeBuffer(*P);
    emitStore(*P, c.type);
    EXPECT_EQ(words(), c.code) << c.type;
  }
  EXPECT_TRUE(gReports.empty());
}

TEST_F(StmtGen, OpenModeWord) {
  // The mode as given, the mode returned and whether it is refused. A missing second digit is
  // filled in for the low digits 1, 2 and 3: 0x01 becomes 0x11, 0x02 becomes 0x22 and 0x03 becomes
  // 0x23. Higher bits survive, as in 0x401 to 0x411, and a refused mode comes back unchanged.
  struct Case {
    int in, out;
    bool refused;
  } cases[] = {
      {0x01, 0x11, false}, {0x02, 0x22, false}, {0x03, 0x23, false}, {0x04, 0x04, false},
      {0x05, 0x05, false}, {0x35, 0x35, false}, {0x211, 0x211, false}, {0x401, 0x411, false},
      {0x13, 0x13, true},  {0x21, 0x21, true},  {0x31, 0x31, true},   {0x12, 0x12, true},
      {0x32, 0x32, true},  {0x313, 0x313, true},
  };
  for (const Case &c : cases) {
    gReports.clear();
    EXPECT_EQ(checkOpenMode(*P, c.in), c.out) << c.in;
    // One report for a refused mode, none for an accepted one.
    EXPECT_EQ(gReports.size(), c.refused ? 1u : 0u) << c.in;
    if (c.refused && !gReports.empty()) {
      EXPECT_EQ(gReports[0], -2393);
    }
  }
}

TEST_F(StmtGen, DatatypeNames) {
  EXPECT_STREQ(typeDisplayName(ZOR_DT_INTEGER), "integer");
  EXPECT_STREQ(typeDisplayName(ZOR_DT_VARIANT), "variant");
  EXPECT_STREQ(typeDisplayName(ZOR_DT_STRING), "string");
  EXPECT_STREQ(typeDisplayName(ZOR_DT_RECORD), "structure");
  EXPECT_STREQ(typeDisplayName(ZOR_DT_USER_DIALOG), "user dialog");
  EXPECT_STREQ(typeDisplayName(ZOR_DT_APP_DIALOG), "application dialog");
  // A type without a display name falls back to a fixed word rather than a null pointer, so
  // messages can print the result directly.
  EXPECT_STREQ(typeDisplayName(ZOR_DT_LOCK), "unknown");
}

TEST_F(StmtGen, ReverseLists) {
  for (int n : {0, 1, 3, 100}) {
    zorListNode *list = nullptr;
    // Nodes hold pointers to these elements, so the vector gets its full size before the first
    // address is taken and must outlive the list.
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i) {
      values[i] = i;
      // Each node goes in front of the former head, which leaves the list running from n - 1 down
      // to 0 until it is reversed.
      list = newListNode(*P, &values[i], list);
    }
    list = reverseList(list);
    int expect = 0;
    while (list) {
      void *data;
      zorListNode *next;
      // The successor is handed out along with the data, so the loop does not read the node again
      // after it is popped.
      popListNode(list, &data, &next);
      EXPECT_EQ(*static_cast<int *>(data), expect++);
      list = next;
    }
    EXPECT_EQ(expect, n);
  }
}

}  // namespace

namespace {

// PUT of a record: runs of plain fields as bytes, Strings and Variants one
// by one (a String inside a record with the flag 1), nested records walked.
TEST_F(StmtGen, RecordWalk) {
  auto *t = beginTypeDefinition(*P, "r", false, ZOR_LOOKUP_NO_CALLBACKS);
  ASSERT_NE(t, nullptr);
  // Two Integers fill offsets 0 to 3, so the String starts at 4. The walk should give one run of 4
  // bytes and then the String at base 8 plus 4.
  declareTypeMember(*P, t, "a", ZOR_DT_INTEGER, false, -1);
  declareTypeMember(*P, t, "b", ZOR_DT_INTEGER, false, -1);
  declareTypeMember(*P, t, "s", ZOR_DT_STRING, false, -1);
  endTypeDefinition(*P, t, false, -1);

  resetCodeBuffer(*P);
  // The last argument selects the direction: false emits PUT operations, true the GET ones further
  // down.
  ASSERT_TRUE(emitRecordWalk(*P, t->datatype, 8, false));
  EXPECT_EQ(words(), (std::vector<uint16_t>{
                         ZOR_OP_DUP2, ZOR_OP_PUSH_LOC4_W, 8, ZOR_OP_PUSHI_4, ZOR_OP_OP_PUT_BYTES,
                         ZOR_OP_DUP2, ZOR_OP_PUSH_LOC4_W, 8, ZOR_OP_ADDL_CONST_W, 4, ZOR_OP_PUSHI_1,
                         ZOR_OP_OP_PUT_STRING}));

  // Only plain fields: one run of the layout size.
  auto *p = beginTypeDefinition(*P, "p", false, ZOR_LOOKUP_NO_CALLBACKS);
  // 4 bytes for x and 8 for y with no padding between them, which is the single run of 12 expected
  // below.
  declareTypeMember(*P, p, "x", ZOR_DT_LONG, false, -1);
  declareTypeMember(*P, p, "y", ZOR_DT_DOUBLE, false, -1);
  endTypeDefinition(*P, p, false, -1);
  resetCodeBuffer(*P);
  ASSERT_TRUE(emitRecordWalk(*P, p->datatype, 0, true));
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_DUP2, ZOR_OP_PUSH_LOC4_W, 0, ZOR_OP_PUSHI_12,
                                            ZOR_OP_OP_GET_BYTES}));
  // A record without strings or variants is copied as its bytes.
  resetCodeBuffer(*P);
  emitStore(*P, p->datatype);
  EXPECT_EQ(words(), (std::vector<uint16_t>{ZOR_OP_COPY_REC_W, 12}));

  // A nested record with a Variant, between plain fields.
  auto *n = beginTypeDefinition(*P, "n", false, ZOR_LOOKUP_NO_CALLBACKS);
  // The run continues through the nested record: 2 bytes for i and 12 for inner make 14. The
  // Variant sits at 14 and takes 16 bytes, so k starts a new run of 2 at offset 30.
  declareTypeMember(*P, n, "i", ZOR_DT_INTEGER, false, -1);
  declareTypeMember(*P, n, "inner", p->datatype, false, -1);
  declareTypeMember(*P, n, "v", ZOR_DT_VARIANT, false, -1);
  declareTypeMember(*P, n, "k", ZOR_DT_INTEGER, false, -1);
  endTypeDefinition(*P, n, false, -1);
  resetCodeBuffer(*P);
  ASSERT_TRUE(emitRecordWalk(*P, n->datatype, 0, false));
  EXPECT_EQ(words(), (std::vector<uint16_t>{
                         ZOR_OP_DUP2, ZOR_OP_PUSH_LOC4_W, 0, ZOR_OP_PUSHI_14, ZOR_OP_OP_PUT_BYTES,
                         ZOR_OP_DUP2, ZOR_OP_PUSH_LOC4_W, 0, ZOR_OP_ADDL_CONST_W, 14, ZOR_OP_OP_PUT_VARIANT,
                         ZOR_OP_DUP2, ZOR_OP_PUSH_LOC4_W, 0, ZOR_OP_ADDL_CONST_W, 30, ZOR_OP_PUSHI_2,
                         ZOR_OP_OP_PUT_BYTES}));
  EXPECT_TRUE(gReports.empty());
}

}  // namespace
