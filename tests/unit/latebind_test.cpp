// The member string of late-bound accesses: name records, argument records
// with named arguments, the closing zero, and the refusals of named-before-
// unnamed arguments and of too many arguments on one link.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "codebuf.h"
#include "compile_testing.h"
#include "datatype.h"
#include "emit_module.h"
#include "errors.h"
#include "expr.h"
#include "opcodes.h"
#include "instance.h"
#include "latebind.h"
#include "names.h"
#include "parser.h"
#include "scope.h"

namespace {

class LateMemberString : public ParserTest {
protected:
  LateMemberString() : ParserTest(true) {}
  void TearDown() override {
    freeNameChain(*P, chain);
    ParserTest::TearDown();
  }

  // Appends a link; "" is a default member.
  zorNameNode *link(const char *name, uint8_t flags = 0) {
    zorNameNode *n = newNameNode(*P, name, 0);
    n->linkFlags = flags;
    chain = appendNameChain(chain, n);
    return n;
  }
  // Adds an Integer argument (named when `name` is given) after the ones
  // written before it.
  void arg(zorNameNode *n, const char *name = nullptr) {
    zorExpr e{};
    e.flags = ZOR_EXPR_CONSTANT;
    e.datatype = 0x80;
    e.constValue.vt = 2;
    zorSavedCode none{};
    n->args = prependArgument(*P, n->args, newArgument(*P, name, 0, none, e));
  }
  std::vector<uint8_t> build(zorStatus *status = nullptr) {
    uint8_t buf[512];
    uint32_t n = 0;
    zorStatus st = buildLateMemberString(*P, chain, buf, sizeof buf, &n);
    if (status) *status = st;
    return std::vector<uint8_t>(buf, buf + n);
  }

  zorNameNode *chain = nullptr;
};

TEST_F(LateMemberString, NamedArgumentsFollowTheCountLastWrittenFirst) {
  // obj.Do(1, b:=2)
  zorNameNode *d = link("Do");
  arg(d);
  arg(d, "b");
  EXPECT_EQ(build(), (std::vector<uint8_t>{3, 'd', 'o', 0, 0xC2, 1, 2, 'b', 0, 0}));
  EXPECT_TRUE(gReports.empty());
  EXPECT_EQ(lateArgumentCount(chain), 2);
}

TEST_F(LateMemberString, TwoNamedArgumentsAreWrittenInReverse) {
  zorNameNode *d = link("Move");
  arg(d);
  arg(d, "Left");
  arg(d, "TOP");
  EXPECT_EQ(build(), (std::vector<uint8_t>{5, 'm', 'o', 'v', 'e', 0, 0xC3, 2, 4, 't', 'o', 'p', 0, 5,
                                           'l', 'e', 'f', 't', 0, 0}));
}

TEST_F(LateMemberString, ChainsDefaultMembersAndEmptyParentheses) {
  // obj.Items(2).Name  ->  items, 1 argument, name
  zorNameNode *items = link("Items");
  arg(items);
  link("Name", ZOR_LINK_MEMBER_MARK);
  // a default member with an argument, and empty parentheses, which give no record
  zorNameNode *dflt = link("");
  arg(dflt);
  zorNameNode *empty = link("Go");
  empty->args = emptyArgumentList(*P);
  EXPECT_EQ(build(), (std::vector<uint8_t>{6, 'i', 't', 'e', 'm', 's', 0, 0x41, 0x85, 'n', 'a', 'm',
                                           'e', 0, 0x41, 3, 'g', 'o', 0, 0}));
  EXPECT_EQ(lateArgumentCount(chain), 2);
}

TEST_F(LateMemberString, Refusals) {
  zorNameNode *d = link("Do");
  arg(d, "b");
  arg(d);
  zorStatus st = 0;
  build(&st);
  EXPECT_EQ(st, ZOR_ERR_ERROR_ALREADY_REPORTED);
  EXPECT_EQ(gReports, std::vector<int>{ZOR_ERR_NAMED_BEFORE_UNNAMED});

  freeNameChain(*P, chain);
  chain = nullptr;
  gReports.clear();
  P->clearReported();
  zorNameNode *many = link("Many");
  for (int i = 0; i < 32; ++i) arg(many);
  EXPECT_EQ(build(&st), (std::vector<uint8_t>{5, 'm', 'a', 'n', 'y', 0, 0x60, 0}));  // 32 are accepted
  EXPECT_EQ(st, 0);
  arg(many);
  build(&st);
  EXPECT_EQ(st, ZOR_ERR_ERROR_ALREADY_REPORTED);
  EXPECT_EQ(gReports, std::vector<int>{ZOR_ERR_TOO_MANY_PARAMS});
}

// A member passed by reference: the binding is kept in a String temporary,
// the value travels in a Variant temporary whose address is the argument,
// and the copy-back writes that Variant back through the binding.
TEST_F(LateMemberString, ByReferenceAccessAndItsCopyBack) {
  ASSERT_EQ(beginCodeGeneration(*P, nullptr, 5), 0);
  beginModule(*P);
  uint16_t start = codeOffset(*P);
  zorNameNode *owner = link("o");
  zorNameNode *member = link("Value");
  member->linkFlags |= ZOR_LINK_LATE;
  zorPathElement path[2] = {};
  path[0].link = owner;
  path[0].datatype = 0x00072008;  // an object of class id 7
  path[1].link = member;
  path[1].datatype = ZOR_DT_VARIANT;
  zorExpr e{};
  zorLateCopyBack cb;
  ASSERT_EQ(emitLateBoundAccess(*P, e, path, 1, ZOR_LATE_BYREF, &cb), 0);
  EXPECT_EQ(e.datatype, ZOR_DT_VARIANT);
  EXPECT_TRUE(e.flags & ZOR_EXPR_LATE_BOUND);
  emitLateCopyBack(*P, cb);
  EXPECT_TRUE(gReports.empty());
  const uint8_t *code = codeAt(*P, start);
  auto word = [&](size_t at) { return (uint16_t)(code[at] | code[at + 1] << 8); };
  size_t at = 0;
  EXPECT_EQ(word(at), ZOR_OP_CONST_STRING_W);
  at += 6;
  EXPECT_EQ(word(at), ZOR_OP_DYNBIND_GETNODEFMEM);
  EXPECT_EQ(word(at + 2), cb.bindingSlot);
  EXPECT_EQ(word(at + 4), 7);  // the owner's class id
  EXPECT_EQ(word(at + 6), 0);  // no arguments
  at += 8;
  uint16_t address = word(at);
  EXPECT_EQ(word(at + 2), cb.valueSlot);
  EXPECT_EQ(word(at + 4), ZOR_OP_STORE_V);
  EXPECT_EQ(word(at + 6), address);
  EXPECT_EQ(word(at + 8), cb.valueSlot);
  at += 10;
  EXPECT_EQ(word(at + 2), cb.valueSlot);  // the Variant's value pushed
  EXPECT_EQ(word(at + 4), ZOR_OP_DYNBIND_COPYBACK);
  EXPECT_EQ(word(at + 6), cb.bindingSlot);
  EXPECT_EQ(cb.argCount, 0);
}

} // namespace
