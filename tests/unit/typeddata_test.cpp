// The typed-data pass: initialising, releasing and copying frames, records
// and array blocks, with reference counts that balance and heaps that come
// back to where they started.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "errors.h"
#include "modtable.h"
#include "typed_testing.h"
#include "variant.h"

using namespace typed;

namespace {

class TypedData : public Fixture {};

std::string text(const zorStringDescr &d) { return d.data ? std::string(d.data, d.length) : ""; }

// Low byte first: 0x1234 is appended as 34 12. put32 relies on this and puts the low word first.
void put16(std::vector<uint8_t> &b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, (uint16_t)v);
  put16(b, (uint16_t)(v >> 16));
}

// A module with nothing but a layout table, as the loader leaves it.
struct FakeModule {
  std::vector<uint8_t> buf;
  zorModule m{};
  // Fills one buffer: the count, a 4-byte address for each layout from byte 4 on, then the
  // layouts, each padded to a multiple of 4. With layouts of 16 and 36 bytes the head takes 12,
  // the layouts start at 12 and 28, and the total is 64. The addresses point into buf, so it must
  // not be resized later, and a copy of the struct would still refer to the first buffer.
  explicit FakeModule(const std::vector<std::vector<uint8_t>> &layouts) {
    size_t head = 4 + 4 * layouts.size(), total = head;
    for (auto &l : layouts) total += (l.size() + 3) & ~size_t(3);
    buf.assign(total, 0);
    buf[0] = (uint8_t)layouts.size();
    size_t at = head;
    for (size_t i = 0; i < layouts.size(); ++i) {
      memcpy(&buf[at], layouts[i].data(), layouts[i].size());
      uintptr_t p = (uintptr_t)&buf[at];
      memcpy(&buf[4 + 4 * i], &p, 4);
      at += (layouts[i].size() + 3) & ~size_t(3);
    }
    m.layoutTable = buf.data();
    m.facts.layoutCount = (uint16_t)layouts.size();
    m.handle = 0xFFFFFFFF;
  }
};

// Encodes 12 fixed bytes, then 4 for each dimension; the word at byte 2 holds that total, 16 for
// one dimension. The leading 1 tells an array from a record, which starts with 0. Bounds are
// inclusive, so {0, 2} means three elements.
std::vector<uint8_t> arrayLayout(uint32_t elementType, std::vector<zorArrayBound> bounds) {
  std::vector<uint8_t> b = {1, 0};
  put16(b, (uint16_t)(12 + 4 * bounds.size()));
  put32(b, elementType);
  b.push_back((uint8_t)bounds.size());
  b.push_back(0);
  put16(b, 0);
  for (auto &x : bounds) {
    put16(b, (uint16_t)x.lower);
    put16(b, (uint16_t)x.upper);
  }
  return b;
}

// Encodes 20 fixed bytes, then 8 for each field (type, offset, flags), so two fields put 36 in the
// word at byte 2. The data size lands at byte 12 and the field count at byte 14.
std::vector<uint8_t> recordLayout(uint16_t dataSize, std::vector<zorTypeField> fields) {
  std::vector<uint8_t> b = {0, 0};
  put16(b, (uint16_t)(20 + 8 * fields.size()));
  put32(b, 0);
  put32(b, 0);
  put16(b, dataSize);
  put16(b, (uint16_t)fields.size());
  put16(b, 0);
  put16(b, 0);
  for (auto &f : fields) {
    put32(b, f.type);
    put16(b, f.offset);
    put16(b, f.flags);
  }
  return b;
}

// The layout's own flags are the union of its fields' flags: 0x12 and 0x13 give 0x13. The result
// points into the caller's vector, which has to outlive it and must not grow, so a temporary must
// not be passed.
zorTypeLayout layoutOf(const std::vector<zorTypeField> &fields) {
  uint16_t flags = 0;
  for (auto &f : fields) flags |= f.flags;
  return {(uint16_t)fields.size(), flags, fields.data()};
}

// The layout of a record {String s @0, Variant v @8, object o @24} of 30 bytes.
zorRecordTypeSymbol *mixedRecord(zorInstance *in, zorClassTypeSymbol *cls) {
  return recordType(in, "Mixed", 30, {{"s", 4, 0}, {"v", 7, 8}, {"o", objectType(cls), 24}});
}

#pragma pack(push, 1)
// Packed, so the members lie at 0, 8 and 24: 8 + 16 + 6 = 30. The assertion compares only the
// total; the offsets given to mixedRecord have to be kept in step by hand.
struct Mixed {
  zorStringDescr s;
  zorVariant v;
  ObjValue o;
};
#pragma pack(pop)
static_assert(sizeof(Mixed) == 30, "Mixed matches its registered layout");

}  // namespace

TEST_F(TypedData, FrameEntryLeavesStringsAndVariantsAloneAndExitFreesThem) {
  auto *rec = keep(recordType(inst, "Inner", 8, {{"name", 4, 0}}));
  // Locals: a String, a Variant and a record holding a String; the record's
  // own fields carry no frame bit, which the pass does not pass on.
  std::vector<zorTypeField> fields = {
      {4, 0, 0x16}, {7, 8, 0x16}, {((uint32_t)rec->typeId << 16) | 0x2000, 24, 0x16}};
  zorTypeLayout layout = layoutOf(fields);
  uint8_t frame[32] = {};
  // Measured after the record type is registered: the fixture keeps that type until TearDown, so
  // its memory is not the pass's to give back.
  uint64_t start = inUse();
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_ENTER, &layout, frame, nullptr, nullptr), 0);
  for (uint8_t b : frame) EXPECT_EQ(b, 0);

  *(zorStringDescr *)frame = str("local text");
  zorVariant *v = (zorVariant *)(frame + 8);
  v->vt = ZOR_VAR_STRING;
  v->strVal = ZorAllocString("variant text");
  *(zorStringDescr *)(frame + 24) = str("in the record");
  // Shows that the new strings do land in the heaps being measured; otherwise the equality after
  // the exit could hold without proving a thing.
  EXPECT_GT(inUse(), start);
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_EXIT, &layout, frame, nullptr, nullptr), 0);
  EXPECT_EQ(inUse(), start);
  for (uint8_t b : frame) EXPECT_EQ(b, 0);
}

// Strings, arrays and dialog values of a variable table live in the
// block's descriptor area, the other variables in the block itself; a
// String held as an engine string (0xBBBB) is freed as one.
TEST_F(TypedData, DescriptorVariablesLiveInTheDescriptorArea) {
  // Offsets count separately in the two areas, so the Variant at 0 in the block and the String at
  // 0 in the descriptors do not clash. Descriptors are 8 bytes, so offsets 0, 8 and 16 are
  // descrs[0], descrs[1] and descrs[2].
  std::vector<zorTypeField> fields = {
      {7, 0, 0x16}, {4, 0, 0x16}, {0x4080, 8, 0x17}, {4, 16, 0x16}};
  zorTypeLayout layout = layoutOf(fields);
  uint8_t frame[16] = {};
  zorStringDescr descrs[3] = {};
  uint64_t start = inUse();
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_ENTER, &layout, frame, descrs, nullptr), 0);
  EXPECT_EQ(descrs[1].flags & 0x4200, 0x4200);  // the array's block is made in its descriptor
  for (uint8_t b : frame) EXPECT_EQ(b, 0);
  descrs[0] = str("in the descriptor area");
  descrs[2] = {ZOR_DESCR_BSTR, 3, ZorAllocString("abc")};
  zorVariant *v = (zorVariant *)frame;
  v->vt = ZOR_VAR_STRING;
  v->strVal = ZorAllocString("variant text");
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_EXIT, &layout, frame, descrs, nullptr), 0);
  EXPECT_EQ(inUse(), start);
  for (const zorStringDescr &d : descrs) EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(v->vt, 0);
}

TEST_F(TypedData, LayoutsWithoutTheOperationAreSkipped) {
  // A STATIC variable (no frame bit) survives the frame exit.
  std::vector<zorTypeField> fields = {{4, 0, 0x12}};
  zorTypeLayout layout = layoutOf(fields);
  zorStringDescr d = str("static");
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_EXIT, &layout, &d, nullptr, nullptr), 0);
  EXPECT_EQ(text(d), "static");
  // A plain release with the same layout does free the string, so the exit passed it over because
  // of its flags and not because the pass could not reach it.
  ASSERT_EQ(walkDataBlock(inst, 2, nullptr, ZOR_TD_RELEASE, &layout, &d, nullptr, nullptr), 0);
  EXPECT_EQ(d.data, nullptr);
}

TEST_F(TypedData, RecordCopyOwnsItsStringsAndVariants) {
  auto *cls = keep(countingClass(inst, "Thing"));
  auto *rec = keep(mixedRecord(inst, cls));
  uint64_t start = inUse();
  Mixed a{}, b{};
  a.s = str("hello");
  a.v.vt = ZOR_VAR_STRING;
  a.v.strVal = ZorAllocString("world");
  // b has to start zeroed, because the copy releases whatever the destination held and would take
  // stack garbage for owned strings and objects.
  ASSERT_EQ(copyRecord(inst, nullptr, rec->typeId, &b, &a, nullptr), 0);
  EXPECT_NE(b.s.data, a.s.data);
  EXPECT_NE(b.v.strVal, a.v.strVal);
  // a is released before b is read, so b's text can only come out right if the copy made its own
  // strings.
  ASSERT_EQ(walkRecord(inst, nullptr, rec->typeId, &a, nullptr, ZOR_TD_RELEASE, nullptr), 0);
  EXPECT_EQ(text(b.s), "hello");
  EXPECT_EQ(std::string(b.v.strVal, bstrLength(b.v.strVal)), "world");
  ASSERT_EQ(walkRecord(inst, nullptr, rec->typeId, &b, nullptr, ZOR_TD_RELEASE, nullptr), 0);
  EXPECT_EQ(inUse(), start);
}

// Each copy of a record holds its own reference to every object in it, in
// object fields and in Variants alike: releasing both copies balances.
TEST_F(TypedData, RecordCopyReferencesObjectsInFieldsAndVariants) {
  auto *cls = keep(countingClass(inst, "Thing"));
  auto *rec = keep(mixedRecord(inst, cls));
  // Each count starts at 1 for the reference that a holds. The objects can live on the stack
  // because objDecRef only counts and never deletes.
  Obj field{1}, held{1};
  Mixed a{}, b{};
  a.o = {&field, cls->typeId};
  a.v = objectVariant(&held, cls);
  ASSERT_EQ(copyRecord(inst, nullptr, rec->typeId, &b, &a, nullptr), 0);
  EXPECT_EQ(g.addRef, 2);
  EXPECT_EQ(field.refs, 2);
  EXPECT_EQ(held.refs, 2);
  EXPECT_EQ(b.o.object, &field);
  EXPECT_EQ(b.v.objVal, &held);

  ASSERT_EQ(walkRecord(inst, nullptr, rec->typeId, &a, nullptr, ZOR_TD_RELEASE, nullptr), 0);
  ASSERT_EQ(walkRecord(inst, nullptr, rec->typeId, &b, nullptr, ZOR_TD_RELEASE, nullptr), 0);
  // Two objects in two copies make four releases: each count goes from 1 to 2 on the copy, then to
  // 1 and to 0.
  EXPECT_EQ(g.decRef, 4);
  EXPECT_EQ(field.refs, 0);
  EXPECT_EQ(held.refs, 0);
  EXPECT_EQ(g.lastContext, static_cast<zorContext *>(inst));  // convention 16 gets the context
  EXPECT_EQ(b.o.object, nullptr);
  EXPECT_EQ(b.v.vt, ZOR_VAR_EMPTY);
}

TEST_F(TypedData, RecordCopyReleasesWhatTheDestinationHeld) {
  auto *cls = keep(countingClass(inst, "Thing"));
  auto *rec = keep(mixedRecord(inst, cls));
  uint64_t start = inUse();
  Obj old{1}, fresh{1};
  Mixed a{}, b{};
  a.s = str("new");
  a.o = {&fresh, cls->typeId};
  b.s = str("old");
  b.v.vt = ZOR_VAR_STRING;
  b.v.strVal = ZorAllocString("old variant");
  b.o = {&old, cls->typeId};
  // One call does both halves: old drops from 1 to 0 and fresh rises from 1 to 2. The empty
  // Variant in a replaces b's string Variant, whose text must be freed for the heaps to balance at
  // the end.
  ASSERT_EQ(copyRecord(inst, nullptr, rec->typeId, &b, &a, nullptr), 0);
  EXPECT_EQ(old.refs, 0);
  EXPECT_EQ(fresh.refs, 2);
  EXPECT_EQ(text(b.s), "new");
  EXPECT_EQ(b.v.vt, ZOR_VAR_EMPTY);
  walkRecord(inst, nullptr, rec->typeId, &a, nullptr, ZOR_TD_RELEASE, nullptr);
  walkRecord(inst, nullptr, rec->typeId, &b, nullptr, ZOR_TD_RELEASE, nullptr);
  EXPECT_EQ(fresh.refs, 0);
  // One _addRef, for fresh, stands against three _decRef calls, one for old and two for fresh: 1 +
  // 2 = 3.
  EXPECT_EQ(g.addRef + 2, g.decRef);  // the two references the test made itself
  EXPECT_EQ(inUse(), start);
}

TEST_F(TypedData, RecordCopyOntoItselfChangesNothing) {
  auto *cls = keep(countingClass(inst, "Thing"));
  auto *rec = keep(mixedRecord(inst, cls));
  Obj o{1};
  Mixed a{};
  a.s = str("same");
  a.o = {&o, cls->typeId};
  Mixed before = a;
  ASSERT_EQ(copyRecord(inst, nullptr, rec->typeId, &a, &a, nullptr), 0);
  // The snapshot compares addresses, not text, so freeing the string and making an equal one
  // elsewhere would fail too. The counters only rise, so the zero sum below means that neither
  // method ran.
  EXPECT_EQ(memcmp(&a, &before, sizeof a), 0);
  EXPECT_EQ(g.addRef + g.decRef, 0);
  walkRecord(inst, nullptr, rec->typeId, &a, nullptr, ZOR_TD_RELEASE, nullptr);
}

TEST_F(TypedData, ArrayBlockOfTwoDimensions) {
  // Bounds 1 to 3 and 0 to 1 give 3 x 2 = 6 elements, which both the descriptor's length and
  // arrayElementCount must report.
  zorArrayBound bounds[2] = {{1, 3}, {0, 1}};
  zorArrayDecl decl = {4, 2, 8, bounds};
  zorStringDescr d{};
  uint64_t start = inUse();
  ASSERT_EQ(allocArrayBlock(inst->heapOwner, 0x00010002, decl, 0x13, &d), 0);
  auto *h = (zorArrayHeader *)d.data;
  EXPECT_EQ(d.flags, ZOR_ARRAY_DESCR | ZOR_ARRAY_RELEASED);
  EXPECT_EQ(d.length, 6);
  EXPECT_EQ(arrayElementCount(h), 6);
  EXPECT_EQ(h->module, 0x00010002u);
  EXPECT_EQ(h->elementSize, 8);
  EXPECT_EQ(h->dims, 2);
  EXPECT_EQ(h->elementType, 4u);
  EXPECT_EQ(arrayElements(h) - (uint8_t *)h, 20);  // 12 + 2 x 4
  EXPECT_GE(ZorMemSize(h), 20u + 6 * 8);
  EXPECT_EQ(memcmp((uint8_t *)h + 12, bounds, 8), 0);

  zorArrayDecl dynamic = {4, 0, 8, nullptr};
  zorStringDescr e{};
  ASSERT_EQ(allocArrayBlock(inst->heapOwner, 0xFFFFFFFF, dynamic, 0x01, &e), 0);
  EXPECT_EQ(e.flags, ZOR_ARRAY_DESCR | ZOR_ARRAY_DYNAMIC);
  EXPECT_EQ(e.length, 0);
  // No element was given a string, so the blocks own nothing and can be freed as plain memory
  // without a release pass.
  ZorFreeMem(d.data);
  ZorFreeMem(e.data);
  EXPECT_EQ(inUse(), start);
}

// A module record {String @0, String array @8}: its array gets a block on
// initialisation, a copy of the record gets a block (and strings) of its
// own, and releasing both gives every byte back.
TEST_F(TypedData, ModuleArraysAreMadeCopiedAndFreed) {
  FakeModule fm({arrayLayout(4, {{0, 2}}),
                 recordLayout(16, {{4, 0, 0x12}, {0x4004, 8, 0x13}})});
  // The high word is a layout index here: 1 picks the record, while the record's array field
  // 0x4004 has 0 there and picks the array layout. The order of the layouts given to fm therefore
  // matters.
  std::vector<zorTypeField> vars = {{(1u << 16) | 0x2000, 0, 0x17}};
  zorTypeLayout layout = layoutOf(vars);
  uint64_t start = inUse();
  uint8_t a[16] = {}, b[16] = {};
  ASSERT_EQ(walkDataBlock(inst, 2, &fm.m, ZOR_TD_INIT, &layout, a, nullptr, nullptr), 0);
  auto *ad = (zorStringDescr *)(a + 8);
  ASSERT_NE(ad->data, nullptr);
  EXPECT_EQ(ad->length, 3);
  auto *block = (zorArrayHeader *)ad->data;
  EXPECT_EQ(block->elementSize, 8);
  auto *elems = (zorStringDescr *)arrayElements(block);
  for (int i = 0; i < 3; ++i) elems[i] = str(("item" + std::to_string(i)).c_str());
  *(zorStringDescr *)a = str("head");

  // b is initialised before the copy, so it already owns an array block when a's contents arrive.
  // The final heap check fails if that block is lost.
  ASSERT_EQ(walkDataBlock(inst, 2, &fm.m, ZOR_TD_INIT, &layout, b, nullptr, nullptr), 0);
  ASSERT_EQ(copyRecord(inst, &fm.m, 1, b, a, nullptr), 0);
  auto *bd = (zorStringDescr *)(b + 8);
  ASSERT_NE(bd->data, nullptr);
  EXPECT_NE(bd->data, ad->data);
  auto *belems = (zorStringDescr *)arrayElements((zorArrayHeader *)bd->data);
  EXPECT_NE(belems[1].data, elems[1].data);
  EXPECT_EQ(text(belems[2]), "item2");

  ASSERT_EQ(walkDataBlock(inst, 2, &fm.m, ZOR_TD_RELEASE, &layout, a, nullptr, nullptr), 0);
  EXPECT_EQ(text(*(zorStringDescr *)b), "head");
  EXPECT_EQ(text(belems[0]), "item0");
  ASSERT_EQ(walkDataBlock(inst, 2, &fm.m, ZOR_TD_RELEASE, &layout, b, nullptr, nullptr), 0);
  EXPECT_EQ(inUse(), start);
}

TEST_F(TypedData, LockFieldsGetOneLockPerElement) {
  FakeModule fm({arrayLayout(14, {{1, 4}})});
  // The lock is a 4-byte pointer at 0 and the array's descriptor takes the 8 bytes from 4, which
  // fills data exactly.
  std::vector<zorTypeField> vars = {{14, 0, 0x203}, {0x4000, 4, 0x13}};
  zorTypeLayout layout = layoutOf(vars);
  uint8_t data[12] = {};
  uint64_t start = inUse();
  ASSERT_EQ(walkDataBlock(inst, 2, &fm.m, ZOR_TD_INIT, &layout, data, nullptr, nullptr), 0);
  zorLock *own = *(zorLock **)data;
  ASSERT_NE(own, nullptr);
  own->enter();
  own->leave();
  auto *block = (zorArrayHeader *)((zorStringDescr *)(data + 4))->data;
  ASSERT_NE(block, nullptr);
  // Elements count from 0 in the block whatever the lower bound: locks[0] belongs to index 1 and
  // locks[3] to index 4.
  auto **locks = (zorLock **)arrayElements(block);
  for (int i = 0; i < 4; ++i) EXPECT_NE(locks[i], nullptr);
  EXPECT_NE(locks[0], locks[3]);
  ASSERT_EQ(walkDataBlock(inst, 2, &fm.m, ZOR_TD_RELEASE, &layout, data, nullptr, nullptr), 0);
  EXPECT_EQ(inUse(), start);
}

TEST_F(TypedData, ObjectFieldsOnInitialisation) {
  auto *plain = keep(countingClass(inst, "Plain"));
  auto *made = keep(countingClass(inst, "Made", ZOR_CLASS_CREATE_ON_DECL));
  setReserved(inst, made, ZOR_RESERVED_NEW, "_new", (void *)objNew, 22);
  struct Case {
    zorDataType type;
    uint16_t word;
    bool object;
  } cases[] = {
      {objectType(plain), plain->typeId, false},
      {objectType(plain, 0x2003), (uint16_t)(plain->typeId | 0x8000), false},  // As New: on first use
      {objectType(made), made->typeId, true},                                  // created on declaration
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<zorTypeField> fields = {{c.type, 0, 0x93}};
    zorTypeLayout layout = layoutOf(fields);
    // Both operations must give the same result. Each round starts from a zeroed value, and
    // creations are measured as a difference because g.created keeps rising through the loop.
    for (uint16_t op : {ZOR_TD_INIT, ZOR_TD_INIT_OBJECTS}) {
      ObjValue v{};
      int createdBefore = g.created;
      ASSERT_EQ(walkDataBlock(inst, 2, nullptr, op, &layout, &v, nullptr, nullptr), 0);
      EXPECT_EQ(v.classWord, c.word);
      EXPECT_EQ(v.object != nullptr, c.object);
      EXPECT_EQ(g.created - createdBefore, c.object ? 1 : 0);
      if (v.object) {
        ASSERT_EQ(walkDataBlock(inst, 2, nullptr, ZOR_TD_RELEASE, &layout, &v, nullptr, nullptr), 0);
        EXPECT_EQ(v.object, nullptr);
      }
    }
  }
  // Only the class with create-on-declaration made objects, one for each of the two operations,
  // and each was released once.
  EXPECT_EQ(g.decRef, 2);
}

TEST_F(TypedData, ErrorsPostedByReleaseMethodsReachTheCaller) {
  auto *cls = keep(countingClass(inst, "Thing"));
  std::vector<zorTypeField> fields = {{objectType(cls), 0, 0x93}, {objectType(cls), 6, 0x93}};
  zorTypeLayout layout = layoutOf(fields);
  Obj a{1}, b{1};
  ObjValue v[2] = {{&a, cls->typeId}, {&b, cls->typeId}};
  // Stays set until it is cleared below, so both _decRef calls post 440; the walk returns it and
  // leaves the context's error at 0.
  g.postOnDecRef = 440;
  EXPECT_EQ(walkDataBlock(inst, 2, nullptr, ZOR_TD_RELEASE, &layout, v, nullptr, nullptr), 440);
  EXPECT_EQ(inst->errorNumber, 0);  // taken from the context
  g.postOnDecRef = 0;
}

TEST_F(TypedData, UnreadableObjectsAreSkippedWhenTheHostAsks) {
  auto *cls = keep(countingClass(inst, "Thing"));
  std::vector<zorTypeField> fields = {{objectType(cls), 0, 0x93}};
  zorTypeLayout layout = layoutOf(fields);
  // objDecRef would write through this address and crash, so the zero count below shows that the
  // pointer was tested before the call.
  ObjValue v = {(void *)0x10, cls->typeId};
  inst->flags |= ZOR_IF_CHECK_OBJECTS;
  EXPECT_EQ(walkDataBlock(inst, 2, nullptr, ZOR_TD_RELEASE, &layout, &v, nullptr, nullptr), 0);
  EXPECT_EQ(g.decRef, 0);
  EXPECT_TRUE(isUnreadablePointer((void *)0x10));
  EXPECT_FALSE(isUnreadablePointer(&v));
}

namespace {
struct HandlerCall {
  uint16_t op;
  uint32_t *value;
  int32_t hostValue;
};
// Global because the handler is a plain function with nowhere to carry state; a test must clear it
// before its first walk.
std::vector<HandlerCall> handlerCalls;
int16_t __stdcall adtHandler(int16_t op, uint32_t *value, int32_t hostValue) {
  handlerCalls.push_back({(uint16_t)op, value, hostValue});
  *value = (op & ZOR_TD_HOST_INIT) ? 0xABCD : 0;
  return 0;
}
}  // namespace

TEST_F(TypedData, HostTypesGoThroughTheirHandler) {
  handlerCalls.clear();
  auto *adt = keep(newTypeSymbol<zorAdtTypeSymbol>(inst, true, "Blob"));
  ASSERT_NE(adt, nullptr);
  adt->hostValue = 0x1234;
  adt->support[0] = hostDecl(inst, (void *)adtHandler, 1, 0);
  std::vector<zorTypeField> fields = {{((uint32_t)adt->typeId << 16) | 0x2004, 0, 0x0F}};
  zorTypeLayout layout = layoutOf(fields);
  uint32_t value = 0;
  // The handler stores 0xABCD on entry and 0 on the first exit, so the second exit finds a null
  // value and makes no call: three walks, two calls.
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_ENTER, &layout, &value, nullptr, nullptr), 0);
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_EXIT, &layout, &value, nullptr, nullptr), 0);
  // A null value is not handed over for release.
  ASSERT_EQ(walkDataBlock(inst, 4, nullptr, ZOR_TD_FRAME_EXIT, &layout, &value, nullptr, nullptr), 0);
  ASSERT_EQ(handlerCalls.size(), 2u);
  EXPECT_EQ(handlerCalls[0].op, 0x204);
  EXPECT_EQ(handlerCalls[1].op, 0x404);
  EXPECT_EQ(handlerCalls[0].value, &value);
  EXPECT_EQ(handlerCalls[0].hostValue, 0x1234);
}

TEST_F(TypedData, WalkVariableReleasesAndSkipsWhatOwnsNothing) {
  uint64_t start = inUse();
  zorStringDescr ds[3] = {str("a"), str("bb"), str("ccc")};
  // Initialising strings that already hold text leaves them as they are, so the pass cannot be
  // relied on to clear fresh memory.
  EXPECT_EQ(walkVariable(inst, nullptr, 4, ds, ZOR_TD_INIT, nullptr, 3), 0);
  EXPECT_EQ(text(ds[2]), "ccc");
  int16_t numbers[2] = {1, 2};
  EXPECT_EQ(walkVariable(inst, nullptr, 0x80, numbers, ZOR_TD_RELEASE, nullptr, 2), 0);
  EXPECT_EQ(numbers[1], 2);
  EXPECT_EQ(walkVariable(inst, nullptr, 4, ds, ZOR_TD_RELEASE, nullptr, 3), 0);
  EXPECT_EQ(inUse(), start);
  // ds was released just above, so the refused call leaves no string behind.
  EXPECT_EQ(walkVariable(nullptr, nullptr, 4, ds, ZOR_TD_RELEASE, nullptr, 3), ZOR_ERR_ILLEGAL_CALL);
}
