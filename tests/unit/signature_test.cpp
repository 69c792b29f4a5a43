// Declaration signatures, checked against an independent bitwise CRC-32 over
// the byte sequences the signatures are defined by.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "zor_instance.h"
#include "zor_string.h"
#include "instance.h"
#include "signature.h"
#include "symtab.h"
#include "symbols.h"

namespace {

// Bitwise reflected CRC-32 (0xEDB88320), started at 0xFFFFFFFF, not inverted.
uint32_t bitwiseCrc(const std::vector<uint8_t> &bytes, uint32_t crc = 0xFFFFFFFFu) {
  // Each step takes the previous remainder, so passing an earlier result as crc continues the same
  // sum.
  for (uint8_t b : bytes) {
    crc ^= b;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // folded in only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

// Builds the bytes a name contributes: prefix, letters, NUL. The vector starts zeroed and is two
// longer than the name, so the last byte is already the NUL; '@' with "AREA" gives six bytes. The
// caller must pass the name in upper case.
std::vector<uint8_t> nameBytes(char prefix, const std::string &upper) {
  std::vector<uint8_t> v(upper.size() + 2, 0);
  v[0] = (uint8_t)prefix;
  for (size_t k = 0; k < upper.size(); ++k) v[k + 1] = (uint8_t)upper[k];
  return v;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Gives every test a fresh instance. The scope tables are deleted first in TearDown because that
// call still needs the live instance.
class Signatures : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ZorInitiateEx(&inst, nullptr, 0), 0); }
  void TearDown() override {
    deleteScopeTables(inst);
    EXPECT_EQ(ZorTerminate(inst), 0);
  }
  // Defaults describe the plain case: user types by layout rather than by name, the element id
  // taken from the datatype itself, no array declaration, and no type source, which leaves lookups
  // to the instance.
  uint32_t typeSig(zorDataType dt, bool byName = false, bool elementId = true,
                   const zorArrayShape *array = nullptr, const zorTypeSource *types = nullptr) {
    return computeTypeSignature(ZOR_CRC_START, inst, types, dt, byName, elementId, array);
  }
  zorInstance *inst = nullptr;
};

TEST_F(Signatures, Crc32) {
  EXPECT_EQ(updateCrc32(ZOR_CRC_START, "", 0), 0xFFFFFFFFu);
  // The standard check value is the inverted CRC of "123456789".
  EXPECT_EQ(~updateCrc32(ZOR_CRC_START, "123456789", 9), 0xCBF43926u);
  // 37 is odd, so the first 256 products taken modulo 256 hit every byte value once, and 300 bytes
  // therefore exercise every possible input byte.
  std::vector<uint8_t> all;
  for (int k = 0; k < 300; ++k) all.push_back((uint8_t)(k * 37));
  EXPECT_EQ(updateCrc32(ZOR_CRC_START, all.data(), (uint16_t)all.size()), bitwiseCrc(all));
  // Fed in pieces, the same.
  uint32_t c = updateCrc32(ZOR_CRC_START, all.data(), 100);
  // Chaining works because the function returns the running remainder without a final inversion;
  // only the check value above inverts it.
  c = updateCrc32(c, all.data() + 100, 200);
  EXPECT_EQ(c, bitwiseCrc(all));
}

TEST_F(Signatures, NamesAreUpperCasedAndEndWithTheirNul) {
  uint32_t sig = computeNameSignature(ZOR_CRC_START, inst, '@', "MsgBox");
  EXPECT_EQ(sig, bitwiseCrc(nameBytes('@', "MSGBOX")));
  EXPECT_EQ(computeNameSignature(ZOR_CRC_START, inst, '@', "msgbox"), sig);
  EXPECT_NE(computeNameSignature(ZOR_CRC_START, inst, '!', "MsgBox"), sig);
  // All 600 characters must enter the signature. A cut at a buffer size, or at the 39 characters
  // the case-blind name hash uses, would change the result.
  std::string longName(600, 'k');
  EXPECT_EQ(computeNameSignature(ZOR_CRC_START, inst, ' ', longName.c_str()),
            bitwiseCrc(nameBytes(' ', std::string(600, 'K'))));
}

TEST_F(Signatures, PlainTypeBytes) {
  struct Case { zorDataType dt; std::vector<uint8_t> bytes; };
  // Modifier bits put a byte in front of the base type: 0x0180 is 0x80 with 0x100 set and gives
  // 0x60 0x04, while 0x8183 carries both 0x100 and 0x8000 and gives 0x60, then 0x70, then 0x07. A
  // fixed string adds its length from the high word, low byte first, so 20 becomes 0x14 0x00. The
  // last two types add no bytes and leave the start value unchanged.
  const Case cases[] = {
      {0x04, {0x01}},        {0x05, {0x02}},        {0x07, {0x0B}},        {0x80, {0x04}},
      {0x81, {0x05}},        {0x82, {0x06}},        {0x83, {0x07}},        {0x84, {0x09}},
      {0x85, {0x0A}},        {0x0180, {0x60, 0x04}}, {0x8081, {0x70, 0x05}},
      {0x8183, {0x60, 0x70, 0x07}},
      {(20u << 16) | 0x06, {0x03, '#', '#', 0x14, 0x00}},
      {0x0480, {0x11, 0x04}}, {0x0C, {}},            {0x09, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(typeSig(c.dt), bitwiseCrc(c.bytes)) << std::hex << c.dt;
}

TEST_F(Signatures, ArraysFeedTheirBounds) {
  const int16_t bounds[] = {1, 3, 0, 1};
  // Two dimensions as lower and upper pairs, 1 to 3 and 0 to 1. The expected bytes are 0x10, the
  // dimension count, the four bounds as little-endian words and the element type 0x04.
  zorArrayShape shape{2, bounds, 0};
  EXPECT_EQ(typeSig(0x4080, false, true, &shape),
            bitwiseCrc({0x10, 0x02, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04}));
  EXPECT_EQ(typeSig(0x4080), bitwiseCrc({0x10, 0x00, 0x04}));  // no declaration known
}

// Answers for types the instance does not have.
struct FakeTypes : zorTypeSource {
  FakeTypes() : zorTypeSource(nullptr) {}
  // Only id 5 is "Point", so the name that reaches the signature shows which id was looked up.
  const char *typeName(uint16_t id) const override { return id == 5 ? "Point" : "Other"; }
  // Adding the id makes the value traceable as well: id 5 gives 0x11223349, fed as 49 33 22 11.
  uint32_t layoutSignature(uint16_t id) const override { return 0x11223344u + id; }
  const char *className(uint16_t id) const override { return id == 9 ? "Widget" : "Gadget"; }
};

TEST_F(Signatures, UserTypesByNameOrByLayoutSignature) {
  FakeTypes types;
  // The high word of a user datatype holds the type id, the low word its kind.
  zorDataType rec = (5u << 16) | 0x2000;
  EXPECT_EQ(typeSig(rec, true, true, nullptr, &types), bitwiseCrc(nameBytes(' ', "POINT")));
  EXPECT_EQ(typeSig(rec, false, true, nullptr, &types), bitwiseCrc({0x20, 0x49, 0x33, 0x22, 0x11}));
  zorDataType dlg = (5u << 16) | 0x2002;
  EXPECT_EQ(typeSig(dlg, false, true, nullptr, &types), bitwiseCrc({0x24, 0x49, 0x33, 0x22, 0x11}));
  zorDataType adt = (6u << 16) | 0x2004;
  // Asking for the name makes no difference for this kind: the layout signature of id 6 is fed
  // either way.
  EXPECT_EQ(typeSig(adt, true, true, nullptr, &types), bitwiseCrc({0x21, 0x4A, 0x33, 0x22, 0x11}));
  // Objects: the class name's hash folded into one byte.
  uint16_t h = hashName("widget", false);
  // The kind is XORed into the folded hash, 0x22 for 0x2008 and 0x23 for 0x2003, so an object type
  // adds a single byte rather than a marker followed by a hash.
  uint8_t folded = (uint8_t)((h >> 8) ^ (h & 0xFF));
  EXPECT_EQ(typeSig((9u << 16) | 0x2008, false, true, nullptr, &types), bitwiseCrc({(uint8_t)(folded ^ 0x22)}));
  EXPECT_EQ(typeSig((9u << 16) | 0x2003, false, true, nullptr, &types), bitwiseCrc({(uint8_t)(folded ^ 0x23)}));
  // An array of records takes the element id from the declaration unless told otherwise.
  const int16_t bounds[] = {0, 4};
  // The declaration names element id 5 (Point) while the datatype below carries 7 (Other), so the
  // two expectations show which of them was used.
  zorArrayShape shape{1, bounds, 5};
  zorDataType arr = (7u << 16) | 0x4000 | 0x2000;
  std::vector<uint8_t> head{0x10, 0x01, 0x00, 0x00, 0x04, 0x00};
  EXPECT_EQ(typeSig(arr, true, false, &shape, &types), bitwiseCrc(cat({head, nameBytes(' ', "POINT")})));
  EXPECT_EQ(typeSig(arr, true, true, &shape, &types), bitwiseCrc(cat({head, nameBytes(' ', "OTHER")})));
}

TEST_F(Signatures, ClassNamesComeFromTheInstanceByDefault) {
  zorClassTypeSymbol *c = newTypeSymbol<zorClassTypeSymbol>(inst, true, "Widget");
  ASSERT_NE(c, nullptr);
  uint16_t h = hashName("Widget", false);
  uint8_t b = (uint8_t)((h >> 8) ^ (h & 0xFF) ^ 0x22);
  // With no type source passed, the id in c's datatype has to lead back to "Widget" through the
  // instance.
  EXPECT_EQ(typeSig(c->datatype), bitwiseCrc({b}));
  delete c;
}

TEST_F(Signatures, ProcedureSignatures) {
  const zorDataType params[] = {0x0180, 0x04};
  // The order fed is name, parameter count as a word, result type, then the parameters from first
  // to last. Here 0x83 gives 0x07 ahead of 0x60 0x04 and 0x01.
  uint32_t sig = computeProcSignature(inst, "Area", nullptr, 0x83, 2, params);
  EXPECT_EQ(sig, bitwiseCrc(cat({nameBytes('@', "AREA"), {0x02, 0x00}, {0x07}, {0x60, 0x04}, {0x01}})));
  EXPECT_EQ(computeProcSignature(inst, "AREA", nullptr, 0x83, 2, params), sig);
  EXPECT_NE(computeProcSignature(inst, "Area", nullptr, 0x83, 1, params), sig);
  const zorDataType changed[] = {0x0180, 0x07};
  EXPECT_NE(computeProcSignature(inst, "Area", nullptr, 0x83, 2, changed), sig);
  // Dropping the 0x100 bit removes the 0x60 byte, so a changed passing mode alone changes the
  // signature.
  const zorDataType byRef[] = {0x0080, 0x04};
  EXPECT_NE(computeProcSignature(inst, "Area", nullptr, 0x83, 2, byRef), sig);
}

TEST_F(Signatures, ValueSignatures) {
  // A value is fed as 0x08, its type byte and then its bytes as they lie in memory, so 5 becomes
  // 05 00.
  int16_t i = 5;
  EXPECT_EQ(computeValueSignature(&i, 0x80, inst), bitwiseCrc({0x08, 0x04, 0x05, 0x00}));
  int32_t l = 0x01020304;
  EXPECT_EQ(computeValueSignature(&l, 0x81, inst), bitwiseCrc({0x08, 0x05, 0x04, 0x03, 0x02, 0x01}));
  double d = 1.0;
  EXPECT_EQ(computeValueSignature(&d, 0x83, inst),
            bitwiseCrc({0x08, 0x07, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  char text[] = "Hi";
  // Only the two characters count; neither the length nor a terminator is fed.
  zorStringDescr s{0, 2, text};
  EXPECT_EQ(computeValueSignature(&s, 0x04, inst), bitwiseCrc({0x08, 0x01, 'H', 'i'}));
  // Unlike the type signature of a fixed string, the value form has no length word; the 3 in the
  // high word just says how many characters to read.
  EXPECT_EQ(computeValueSignature("abc", (3u << 16) | 0x06, inst), bitwiseCrc({0x08, 0x03, 'a', 'b', 'c'}));
}

TEST_F(Signatures, RecordAndExternalSignatures) {
  FakeTypes types;
  // The nested record enters by its name, and the 2 in the second entry does not appear among the
  // expected bytes.
  const zorSignatureField fields[] = {{0x80, 0, 0}, {(5u << 16) | 0x2000, 2, 0}};
  EXPECT_EQ(computeRecordSignature(inst, &types, 2, fields, "Line"),
            bitwiseCrc(cat({nameBytes(' ', "LINE"), {0x02, 0x00}, {0x04}, nameBytes(' ', "POINT")})));
  // Each name keeps its own prefix and NUL, so moving a letter from one name to the other changes
  // the signature.
  EXPECT_EQ(computeExternalSignature(inst, "MyLib", "Entry"),
            bitwiseCrc(cat({nameBytes('!', "MYLIB"), nameBytes('!', "ENTRY")})));
}

}  // namespace
