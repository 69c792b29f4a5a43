// Late binding on objects whose class resolves members at run time: the
// packed member string that names the remaining links of a path, the
// arguments pushed as Variants, and the DYNBIND instructions that read,
// write, call or pass by reference such a member.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
struct zorExpr;
struct zorNameNode;
struct zorPathElement;
struct zorArgList;

// What a late-bound access does (the run-time kinds of the instructions).
enum : int {
  ZOR_LATE_GET = 0,     // DYNBIND_GET: read the value
  ZOR_LATE_LET = 1,     // DYNBIND_LET: store (the value is below the object)
  ZOR_LATE_GETREF = 2,  // DYNBIND_GETREF: the object itself is wanted
  ZOR_LATE_SET = 3,     // DYNBIND_SET: Set store (the value is below the object)
  ZOR_LATE_CALL = 4,    // DYNBIND_CALL: call statement, no result
  ZOR_LATE_BYREF = 8,   // DYNBIND_GETNODEFMEM: a member passed by reference
};

// At most this many arguments on one link of an access.
constexpr int ZOR_LATE_MAX_LINK_ARGS = 32;

// The copy-back of a member passed by reference (mode ZOR_LATE_BYREF): the
// String temporary that keeps the binding alive and the Variant temporary
// that holds the value passed.
struct zorLateCopyBack {
  uint16_t bindingSlot = 0;  // String temporary (DYNBIND_COPYBACK's operand)
  uint16_t valueSlot = 0;    // Variant temporary (its address is the argument)
  uint16_t argCount = 0;     // arguments of the access (all links)
};

// Builds the member string of the links from `first` to the end of the chain
// into out[0..*lengthOut) (final zero included). 0, or a reported -2513
// (named argument before an unnamed one) / -2507 (more than 32 arguments on
// a link) / -2433 when the string would not fit `capacity`.
zorStatus buildLateMemberString(zorParser &P, const zorNameNode *first, uint8_t *out,
                                uint32_t capacity, uint32_t *lengthOut);

// Number of arguments of the links from `first` to the end (empty
// parentheses count none).
uint16_t lateArgumentCount(const zorNameNode *first);

// The late-bound access of path element `first` (the first late-bound link;
// it and every further link of its chain are covered). Expects the owner
// object on the stack (for LET and SET, the value below it). Emits the
// member string, the arguments as Variants (link by link from the last link
// to the first, each link's arguments in source order) and the instruction
// of `mode` with the owner's class id and the argument count.
//   GET / GETREF: leaves a Variant; e becomes a late-bound Variant value.
//   BYREF: stores the value into a Variant temporary and pushes its address;
//          *copyBack (required) receives what emitLateCopyBack needs.
//   LET / SET / CALL: leave nothing.
// 0 or a reported error (-2433 after a report).
zorStatus emitLateBoundAccess(zorParser &P, zorExpr &e, zorPathElement *path, int first, int mode,
                              zorLateCopyBack *copyBack = nullptr);

// Store through a late-bound target (DYNBIND_LET, or DYNBIND_SET when isSet):
// the same as emitLateBoundAccess with the store mode.
zorStatus emitDynamicAssign(zorParser &P, zorExpr &e, zorPathElement *path, int first, bool isSet);

// After the call that received a late-bound member by reference: pushes the
// Variant temporary's value and writes it back with DYNBIND_COPYBACK.
void emitLateCopyBack(zorParser &P, const zorLateCopyBack &copyBack);
