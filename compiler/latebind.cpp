// Late-bound member strings and the DYNBIND emitters.
//
// A late-bound access names every link from the first late-bound one to the
// end of the chain in one packed String constant; the run time walks the
// links on the object and hands the arguments, pushed here as Variants, to
// each link in turn.
#include "latebind.h"
#include <string.h>
#include <vector>
#include "calls.h"
#include "codebuf.h"
#include "datatype.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "frame.h"
#include "names.h"
#include "opcodes.h"
#include "parser.h"
#include "symbols.h"

namespace {

constexpr uint8_t kNameMark = 0x80;    // name record: the member-operator form
constexpr uint8_t kArgsRecord = 0x40;  // argument record
constexpr uint8_t kArgsNamed = 0x80;   // argument record: a named count follows

bool isNamed(const zorArgument *a) { return a && a->name[0]; }

// The arguments of one link in source order (lists are kept last first); an
// empty-parentheses list gives none.
std::vector<zorArgument *> sourceOrder(const zorArgList *list) {
  std::vector<zorArgument *> out;
  for (const zorArgList *l = list; l; l = l->next)
    if (l->arg) out.push_back(l->arg);
  return std::vector<zorArgument *>(out.rbegin(), out.rend());
}

// Appends one byte-counted lower-case name record.
bool putName(std::vector<uint8_t> &out, const char *name, uint8_t mark) {
  size_t n = strlen(name);
  if (n + 1 >= kArgsRecord) return false;  // names are cut to 40 characters
  out.push_back((uint8_t)((n + 1) | mark));
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)name[i];
    out.push_back((uint8_t)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  out.push_back(0);
  return true;
}

zorStatus buildString(zorParser &P, const zorNameNode *first, std::vector<uint8_t> &out) {
  for (const zorNameNode *link = first; link; link = link->next) {
    if (link->name[0] &&
        !putName(out, link->name, (link->linkFlags & ZOR_LINK_MEMBER_MARK) ? kNameMark : 0))
      return P.compileError(ZOR_ERR_INTERNAL);
    std::vector<zorArgument *> args = sourceOrder(link->args);
    if (args.empty()) continue;
    if (args.size() > (size_t)ZOR_LATE_MAX_LINK_ARGS) return P.compileError(ZOR_ERR_TOO_MANY_PARAMS);
    size_t named = 0;
    for (zorArgument *a : args) {
      if (isNamed(a))
        ++named;
      else if (named)
        return P.compileError(ZOR_ERR_NAMED_BEFORE_UNNAMED);
    }
    out.push_back((uint8_t)(args.size() | kArgsRecord | (named ? kArgsNamed : 0)));
    if (!named) continue;
    out.push_back((uint8_t)named);
    // The named arguments' names, the last written first.
    for (auto it = args.rbegin(); it != args.rend() && isNamed(*it); ++it)
      if (!putName(out, (*it)->name, 0)) return P.compileError(ZOR_ERR_INTERNAL);
  }
  out.push_back(0);
  return 0;
}

// A plain variable or parameter (one link, no arguments, bound early) whose
// value a Variant can refer to: passed by reference.
bool isByRefVariable(const zorExpr &e) {
  if (!(e.flags & ZOR_EXPR_UNRESOLVED) || !e.nameChain) return false;
  const zorNameNode *n = e.nameChain;
  if (n->next || n->args || n->decl || (n->linkFlags & ZOR_LINK_LATE) || !n->entry) return false;
  const zorSymbol *s = n->entry;
  if (s->kind != ZOR_SYM_VAR && s->kind != ZOR_SYM_PARAM) return false;
  if (s->kind == ZOR_SYM_VAR && (static_cast<const zorVarSymbol *>(s)->flags & ZOR_VAR_IS_ME))
    return false;
  zorDataType dt = s->datatype;
  if (zorDtIsArray(dt)) return false;
  zorDataType kind = zorDtKind(dt);
  if (kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT) return true;
  uint16_t vt = vartypeOfDataTypeMasked(dt);
  return vt != ZOR_VT_NONE && vt != ZOR_VT_BSTR;  // a fixed-length String goes by value
}

uint16_t byRefVartype(zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  if (kind == ZOR_DT_VARIANT) return ZOR_VT_VARIANT;
  if (kind == ZOR_DT_STRING) return ZOR_VT_BSTR;
  return vartypeOfDataTypeMasked(dt);
}

// The kinds a value converted to Variant cannot come from.
bool convertsToVariant(zorDataType dt) {
  if (zorDtIsArray(dt)) return false;
  zorDataType kind = zorDtKind(dt);
  if (kind == ZOR_DT_VARIANT || kind == ZOR_DT_STRING || kind == ZOR_DT_FIXSTRING) return true;
  return vartypeOfDataTypeMasked(dt) != ZOR_VT_NONE;
}

zorStatus pushArgument(zorParser &P, zorArgument *a) {
  zorExpr &e = a->expr;
  if (isByRefVariable(e)) {
    zorDataType dt = compileVariableReference(P, e);
    if (!dt) return ZOR_ERR_ERROR_ALREADY_REPORTED;
    emitOpcode(P, ZOR_OP_CVT_BYREF_V);
    emitWord(P, byRefVartype(dt));
    return 0;
  }
  if (e.flags & ZOR_EXPR_UNRESOLVED) {
    // A name is emitted, then converted.
    if (!foldConstantName(P, e)) {
      if (zorStatus r = compileNameExpression(P, e)) return r;
    }
  } else if (!(e.flags & ZOR_EXPR_CONSTANT)) {
    pasteExprCode(P, a->code, e);
  }
  if (e.flags & ZOR_EXPR_CONSTANT) {
    // An omitted argument is already the Variant that says so; any other
    // constant is converted first and then emitted (so it folds).
    if ((e.constValue.vt & 0xBFFF) != ZOR_VT_ERROR) coerceExpr(P, e, ZOR_DT_VARIANT, false);
    emitExprValue(P, e);
    return 0;
  }
  if (!convertsToVariant(e.datatype)) return ZOR_ERR_PARAM_TYPE_MISMATCH;
  if (zorDtKind(e.datatype) != ZOR_DT_VARIANT) coerceExpr(P, e, ZOR_DT_VARIANT, false);
  return 0;
}

// The arguments of every link from `first` on: link by link from the last
// link to the first, each link's arguments in source order.
std::vector<zorArgument *> gatherArguments(const zorNameNode *first) {
  std::vector<const zorNameNode *> links;
  for (const zorNameNode *l = first; l; l = l->next) links.push_back(l);
  std::vector<zorArgument *> all;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    std::vector<zorArgument *> args = sourceOrder((*it)->args);
    all.insert(all.end(), args.begin(), args.end());
  }
  return all;
}

const char *lastLinkName(const zorNameNode *first) {
  const char *name = "";
  for (const zorNameNode *l = first; l; l = l->next)
    if (l->name[0]) name = l->name;
  return name;
}

uint16_t instructionOf(int mode) {
  switch (mode) {
    case ZOR_LATE_GET: return ZOR_OP_DYNBIND_GET;
    case ZOR_LATE_LET: return ZOR_OP_DYNBIND_LET;
    case ZOR_LATE_GETREF: return ZOR_OP_DYNBIND_GETREF;
    case ZOR_LATE_SET: return ZOR_OP_DYNBIND_SET;
    case ZOR_LATE_CALL: return ZOR_OP_DYNBIND_CALL;
    case ZOR_LATE_BYREF: return ZOR_OP_DYNBIND_GETNODEFMEM;
    default: return 0;
  }
}

}  // namespace

zorStatus buildLateMemberString(zorParser &P, const zorNameNode *first, uint8_t *out,
                                uint32_t capacity, uint32_t *lengthOut) {
  if (lengthOut) *lengthOut = 0;
  std::vector<uint8_t> bytes;
  if (zorStatus r = buildString(P, first, bytes)) return r;
  if (bytes.size() > capacity) return P.compileError(ZOR_ERR_INTERNAL);
  if (out && !bytes.empty()) memcpy(out, bytes.data(), bytes.size());
  if (lengthOut) *lengthOut = (uint32_t)bytes.size();
  return 0;
}

uint16_t lateArgumentCount(const zorNameNode *first) {
  uint16_t n = 0;
  for (const zorNameNode *l = first; l; l = l->next) n = (uint16_t)(n + argumentCount(l->args));
  return n;
}

zorStatus emitLateBoundAccess(zorParser &P, zorExpr &e, zorPathElement *path, int first, int mode,
                              zorLateCopyBack *copyBack) {
  uint16_t op = instructionOf(mode);
  if (!path || first < 0 || !path[first].link || !op) return P.compileError(ZOR_ERR_INTERNAL);
  if (mode == ZOR_LATE_BYREF && !copyBack) return P.compileError(ZOR_ERR_INTERNAL);
  const zorNameNode *head = path[first].link;
  zorFrameState *fs = frameStateOf(P);
  if (!fs) return P.compileError(ZOR_ERR_INTERNAL);

  // 1. The member string.
  std::vector<uint8_t> bytes;
  if (zorStatus r = buildString(P, head, bytes)) return r;
  emitStringConst(P, reinterpret_cast<const char *>(bytes.data()), (uint32_t)bytes.size());

  // 2. The arguments as Variants.
  std::vector<zorArgument *> args = gatherArguments(head);
  if (args.size() > 0xFFFF) return P.compileError(ZOR_ERR_TOO_MANY_PARAMS);
  bool isCall = mode == ZOR_LATE_CALL || mode == ZOR_LATE_LET || mode == ZOR_LATE_SET;
  for (size_t i = 0; i < args.size(); ++i) {
    zorStatus r = pushArgument(P, args[i]);
    if (r == ZOR_ERR_ERROR_ALREADY_REPORTED) return r;
    if (r)
      return P.compileError(r, (int)(i + 1), callKindWord(ZOR_CALL_CLASS_METHOD, !isCall),
                            lastLinkName(head));
  }

  // 3. The access with the owner's class id and the argument count.
  uint16_t classId = first > 0 ? zorDtHigh(path[first - 1].datatype) : 0;
  uint16_t count = (uint16_t)args.size();
  int16_t bindingSlot = -1;
  if (mode == ZOR_LATE_BYREF) {
    bindingSlot = fs->allocStringTemp();
    if (bindingSlot < 0) return P.compileError(ZOR_ERR_OUT_OF_MEMORY);
  }
  emitOpcode(P, op);
  if (mode == ZOR_LATE_BYREF) emitWord(P, (uint16_t)bindingSlot);
  emitWord(P, classId);
  emitWord(P, count);

  if (mode == ZOR_LATE_GET || mode == ZOR_LATE_GETREF || mode == ZOR_LATE_BYREF) {
    fs->addTempEntry();
    e.datatype = ZOR_DT_VARIANT;
    e.flags = (uint16_t)((e.flags | ZOR_EXPR_LATE_BOUND | ZOR_EXPR_CODE) & ~ZOR_EXPR_UNRESOLVED);
    e.lockArea = 0;
    e.lockClass = 0;
  }
  if (mode == ZOR_LATE_BYREF) {
    // The value passed lives in a Variant temporary; the binding kept in the
    // String temporary writes it back after the call.
    int16_t valueSlot = fs->allocTemp(ZOR_DT_VARIANT);
    if (valueSlot < 0) return P.compileError(ZOR_ERR_OUT_OF_MEMORY);
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, ZOR_DT_VARIANT, (uint16_t)valueSlot, false);
    emitOpcode(P, ZOR_OP_STORE_V);
    emitPushVarAddr(P, ZOR_STORAGE_LOCAL, ZOR_DT_VARIANT, (uint16_t)valueSlot, false);
    copyBack->bindingSlot = (uint16_t)bindingSlot;
    copyBack->valueSlot = (uint16_t)valueSlot;
    copyBack->argCount = count;
  }
  return 0;
}

zorStatus emitDynamicAssign(zorParser &P, zorExpr &e, zorPathElement *path, int first, bool isSet) {
  return emitLateBoundAccess(P, e, path, first, isSet ? ZOR_LATE_SET : ZOR_LATE_LET);
}

void emitLateCopyBack(zorParser &P, const zorLateCopyBack &copyBack) {
  emitPushVar(P, ZOR_STORAGE_LOCAL, ZOR_DT_VARIANT, copyBack.valueSlot, false);
  emitOpcode(P, ZOR_OP_DYNBIND_COPYBACK);
  emitWord(P, copyBack.bindingSlot);
}
