// Call classes, overload scores and argument descriptors.
#include "calls.h"
#include <string.h>
#include "argtypes.h"
#include "datatype.h"
#include "image.h"
#include "parser.h"
#include "procdesc.h"

// Turns a declaration into the decisions a call needs: the instruction class, the word that names
// the callee in messages, how well an argument type fits a parameter, and the layout of the
// argument frame. The two method flags are tested before the convention, and a null declaration or
// an unlisted convention counts as native. The numbers from typeFamilyIndex are the row and column
// indexes of conversionScore. A descriptor grows by one addArgSlot call per slot, then
// storeArgDescriptor writes it to the constant pool. That last step tests the limits again because
// prepareCall ignores what addArgSlot returns.
int procCallClass(const zorProcDescriptor *decl) {
  if (!decl) return ZOR_CALL_NATIVE;
  if (decl->flags & ZOR_DECLF_CLASS_METHOD) return decl->convention == 14 ? ZOR_CALL_EXT_METHOD : ZOR_CALL_CLASS_METHOD;
  if (decl->flags & ZOR_DECLF_APP_METHOD) return ZOR_CALL_APP_METHOD;
  switch (decl->convention) {
  case 12:
  case 15: return ZOR_CALL_SCRIPT;
  case 13: return ZOR_CALL_BUILTIN;
  case 14: return ZOR_CALL_EXTERNAL;
  default: return ZOR_CALL_NATIVE;
  }
}

bool isMethodCallKind(uint32_t convention) {
  return (convention >= 8 && convention <= 11) || (convention >= 21 && convention <= 25);
}

const char *callKindWord(int callClass, bool isFunction) {
  switch (callClass) {
  case ZOR_CALL_BUILTIN: return isFunction ? "function" : "statement";
  case ZOR_CALL_EXTERNAL: return isFunction ? "external function" : "external subprogram";
  case ZOR_CALL_APP_METHOD: return isFunction ? "member function" : "member subprogram";
  case ZOR_CALL_CLASS_METHOD:
  case ZOR_CALL_EXT_METHOD: return isFunction ? "function" : "object method";
  default: return isFunction ? "function" : "subprogram";
  }
}

int typeFamilyIndex(zorDataType type) {
  switch (zorDtKind(type)) {
  case ZOR_DT_INTEGER: return 0;
  case ZOR_DT_LONG: return 1;
  case ZOR_DT_SINGLE: return 2;
  case ZOR_DT_DOUBLE: return 3;
  case ZOR_DT_CURRENCY: return 4;
  case ZOR_DT_VARIANT: return 5;
  case ZOR_DT_STRING: return 6;
  case ZOR_DT_FIXSTRING: return 7;
  default: return -1;
  }
}

int conversionScore(int argumentFamily, int parameterFamily) {
  // Rows: the argument's family; columns: the parameter's.
  static const uint8_t kScores[8][8] = {
      {100, 80, 50, 60, 70, 90, 0, 0},    // Integer
      {40, 100, 50, 70, 70, 90, 0, 0},    // Long
      {30, 40, 100, 80, 50, 90, 0, 0},    // Single
      {30, 40, 50, 100, 50, 90, 0, 0},    // Double
      {30, 40, 50, 60, 100, 90, 0, 0},    // Currency
      {5, 5, 5, 5, 5, 100, 20, 20},       // Variant
      {0, 0, 0, 0, 0, 90, 100, 90},       // String
      {0, 0, 0, 0, 0, 90, 90, 100},       // fixed-length String
  };
  if (argumentFamily < 0 || argumentFamily > 7 || parameterFamily < 0 || parameterFamily > 7) return 0;
  // The table is not symmetric: an Integer argument scores 80 for a Long parameter, but a Long
  // argument scores only 40 for an Integer one.
  return kScores[argumentFamily][parameterFamily];
}

uint32_t argSlotBytes(uint8_t typeByte) {
  // Bytes 1 to 127 are sizes, rounded up to whole 4-byte words: 5 gives (5 + 3) & ~3 = 8, while 4
  // stays 4.
  if (typeByte >= 1 && typeByte <= 127) return (typeByte + 3u) & ~3u;
  switch (typeByte) {
  case ZOR_ARG_VARIANT: return 16;
  case ZOR_ARG_DOUBLE:
  case ZOR_ARG_CURRENCY: return 8;
  default: return 4;  // addresses, references, String descriptors, Single, placeholders
  }
}

bool addArgSlot(zorArgDescriptor &d, uint8_t typeByte) {
  d.totalBytes += argSlotBytes(typeByte);
  // The total is raised before the test and not taken back, so a refused slot leaves it past the
  // limit for storeArgDescriptor to find. With 4-byte slots, 63 make 252 and the 64th makes 256,
  // which is refused.
  if (d.totalBytes > ZOR_MAX_ARG_BYTES || d.slotCount >= ZOR_MAX_ARG_SLOTS) return false;
  d.slots[d.slotCount++] = typeByte;
  return true;
}

bool storeArgDescriptor(zorParser &P, const zorArgDescriptor &d, const char *kindWord,
                        const char *procName, uint16_t *poolOffset) {
  // The total travels in one byte: a larger one would wrap and the
  // marshaller would build a frame of the wrong size.
  if (d.totalBytes > ZOR_MAX_ARG_BYTES || d.slotCount > ZOR_MAX_ARG_SLOTS) {
    P.raiseErrorf(-2330, kindWord ? kindWord : "", procName ? procName : "");
    return false;
  }
  uint8_t bytes[3 + ZOR_MAX_ARG_SLOTS];
  // The call number is stored low byte first: 0x1234 becomes 34 12.
  bytes[0] = (uint8_t)d.callNumber;
  bytes[1] = (uint8_t)(d.callNumber >> 8);
  bytes[2] = (uint8_t)d.totalBytes;
  memcpy(bytes + 3, d.slots, d.slotCount);
  uint16_t off = addPoolConstant(P, bytes, 3 + d.slotCount);
  if (poolOffset) *poolOffset = off;
  return true;
}
