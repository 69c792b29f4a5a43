// The typed store, datatype display names, compile-heap lists, saved
// expressions, OP_CALL with its argument-type string, and the internal
// builtin calls shared by the statement generators.
#include "stmtgen.h"

#include <string.h>
#include "actions.h"
#include "builtins_table.h"
#include "calls.h"
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "emit.h"
#include "errors.h"
#include "fold.h"
#include "frame.h"
#include "grammar_value.h"
#include "heap.h"
#include "opcodes.h"
#include "parser.h"
#include "symbols.h"

// ---- records -------------------------------------------------------------------------------

// Field flags of a record type, accumulated over its fields: bit 0 or 1 set
// when the record holds strings, variants or objects (it cannot be copied
// as plain bytes).
uint16_t recordFieldFlags(zorInstance *instance, zorDataType datatype, int depth);

static uint16_t fieldFlagsOfType(zorInstance *instance, zorDataType dt, int depth) {
  zorDataType kind = dt & ZOR_DT_KIND_MASK;
  if (dt & ZOR_DT_ARRAY) return 0x13;
  if (kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT) return 0x12;
  if (kind == ZOR_DT_OBJECT || kind == ZOR_DT_AUTO_OBJECT || kind == ZOR_DT_OBJECT_OUT) return 0x93;
  if (kind == ZOR_DT_RECORD || kind == ZOR_DT_USER_DIALOG || kind == ZOR_DT_APP_DIALOG)
    return recordFieldFlags(instance, dt, depth + 1);
  if (kind == ZOR_DT_APP_DATA) return 0x08;
  return 0;
}

uint16_t recordFieldFlags(zorInstance *instance, zorDataType datatype, int depth) {
  // Nesting deeper than any real layout means a cycle: treat it as holding
  // references so that nothing copies it as bytes.
  if (depth > 32) return 0x12;
  zorRecordTypeSymbol *type = classRecordOf(instance, zorDtHigh(datatype));
  if (!type) return 0;
  uint16_t flags = 0;
  zorSymbol *cursor = nullptr;
  for (zorSymbol *m = type->nextMember(&cursor, true); m; m = type->nextMember(&cursor, false))
    flags |= fieldFlagsOfType(instance, m->datatype, depth);
  return flags;
}

// ---- the store -----------------------------------------------------------------------------

void emitStore(zorParser &P, zorDataType datatype) {
  zorDataType kind = datatype & ZOR_DT_KIND_MASK;
  switch (kind) {
  case ZOR_DT_STRING: emitOpcode(P, ZOR_OP_STORE_DESCR); return;
  case ZOR_DT_FIXSTRING:
    emitOpcode(P, ZOR_OP_STORE_FIXED_W);
    emitWord(P, zorDtHigh(datatype));
    return;
  case ZOR_DT_RECORD:
  case ZOR_DT_USER_DIALOG:
  case ZOR_DT_APP_DIALOG: {
    zorRecordTypeSymbol *type = classRecordOf(P.instance, zorDtHigh(datatype));
    if (!type) {
      P.compileError(ZOR_ERR_INTERNAL);
      return;
    }
    if (recordFieldFlags(P.instance, datatype, 0) & 3) {
      if (type->layoutIndex == 0xFFFF) {
        // The layout number comes from the module's layout table, which
        // is built when the type is first used by a variable.
        P.compileError(ZOR_ERR_PENDING_ROUTINE, "emitTypeLayout");
        return;
      }
      emitOpcode(P, ZOR_OP_COPY_RECSTR_W);
      emitWord(P, type->layoutIndex);
    } else {
      emitOpcode(P, ZOR_OP_COPY_REC_W);
      emitWord(P, type->layoutSize);
    }
    return;
  }
  case ZOR_DT_APP_DATA:
    // The copy procedure of the type is called through its call-table
    // entry, which the call table gives on first use.
    P.compileError(ZOR_ERR_PENDING_ROUTINE, "addCallEntry");
    return;
  default: break;
  }
  if (kind & 0x2000) return;  // objects are stored by the SET statement
  if (const zorTypeDescr *d = typeDescrOfDataType(kind))
    if (d->storeOpcode) emitOpcode(P, d->storeOpcode);
}

const char *typeDisplayName(zorDataType datatype) {
  zorDataType kind = datatype & ZOR_DT_KIND_MASK;
  switch (kind) {
  case ZOR_DT_STRING:
  case ZOR_DT_FIXSTRING: return "string";
  case ZOR_DT_RECORD: return "structure";
  case ZOR_DT_USER_DIALOG: return "user dialog";
  case ZOR_DT_APP_DIALOG: return "application dialog";
  default: break;
  }
  uint16_t vt = vartypeOfDataType(kind);
  if (vt != ZOR_VT_NONE && vt != ZOR_VT_BSTR)
    if (const zorTypeDescr *d = typeDescrOfVartype(vt))
      if (d->name) return d->name;
  return "unknown";
}

// ---- lists and saved expressions -----------------------------------------------------------

zorListNode *newListNode(zorParser &P, void *data, zorListNode *next) {
  auto *n = static_cast<zorListNode *>(P.alloc(sizeof(zorListNode)));
  if (!n) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  if (!n) return next;  // abandon postponed: keep the list intact
  n->data = data;
  n->next = next;
  return n;
}

void popListNode(zorListNode *node, void **data, zorListNode **next) {
  if (data) *data = node ? node->data : nullptr;
  if (next) *next = node ? node->next : nullptr;
  if (node) ZorFreeMem(node);
}

zorListNode *reverseList(zorListNode *list) {
  zorListNode *head = nullptr;
  while (list) {
    zorListNode *next = list->next;
    list->next = head;
    head = list;
    list = next;
  }
  return head;
}

zorSavedExpr *saveExpr(zorParser &P, zorExpr &e) {
  auto *s = static_cast<zorSavedExpr *>(P.alloc(sizeof(zorSavedExpr)));
  if (!s) {
    P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  cutExprCode(P, s->code, e);
  s->expr = e;
  return s;
}

// ---- OP_CALL -------------------------------------------------------------------------------

bool compileOpCall(zorParser &P, const char *name, uint16_t callNumber, const uint8_t *argTypes) {
  zorArgDescriptor d;
  d.callNumber = callNumber;
  uint8_t n = argTypes ? argTypes[0] : 0;
  for (uint8_t i = 0; i < n; ++i) addArgSlot(d, argTypes[1 + i]);
  uint16_t offset = 0;
  if (!storeArgDescriptor(P, d, "subprogram", name ? name : "", &offset)) return false;
  emitOpcode(P, ZOR_OP_OP_CALL);
  emitWord(P, offset);
  return true;
}

// ---- builtins ------------------------------------------------------------------------------

int builtinIndexOf(const char *name, bool statement) {
  int other = -1;
  for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i) {
    const zorBuiltin &b = zorBuiltinTable[i];
    if (!b.name || strcmp(b.name, name) != 0) continue;
    if ((b.resultType == ZOR_DT_VOID) == statement) return (int)i;
    if (other < 0) other = (int)i;
  }
  return other;
}

zorDataType emitBuiltinCall(zorParser &P, int index) {
  const zorBuiltin *b = index >= 0 ? zorBuiltinAt((uint32_t)index) : nullptr;
  if (!b) {
    P.compileError(ZOR_ERR_INTERNAL);
    return ZOR_DT_VOID;
  }
  emitOpcode(P, ZOR_OP_PUSH_CONTEXT);
  emitOpcode(P, ZOR_OP_BUILTIN_W);
  emitWord(P, (uint16_t)index);
  zorDataType kind = b->resultType & ZOR_DT_KIND_MASK;
  if (kind == ZOR_DT_VARIANT || (kind & 0x2000))
    if (zorFrameState *fs = frameStateOf(P)) fs->addTempEntry();
  return b->resultType;
}

zorDataType exprDataType(const zorExpr &e) {
  if (e.flags & ZOR_EXPR_CONSTANT) {
    uint16_t vt = e.constValue.vt & 0xBFFF;
    if (vt == ZOR_VT_BSTR) return ZOR_DT_STRING;
    if (const zorTypeDescr *d = typeDescrOfVartype(vt)) return d->typeCode;
    return ZOR_DT_VARIANT;
  }
  return e.datatype;
}

zorDataType emitSavedValue(zorParser &P, zorGrammarValue &v) {
  pasteExprCode(P, v.saved, v.expr);
  emitExprValue(P, v.expr);
  return exprDataType(v.expr) & ~(zorDataType)ZOR_DT_BYVALUE;
}

void dropCodeFrom(zorParser &P, uint16_t offset) {
  zorCodeBuffer *b = codeBufferOf(P);
  if (b && b->codeStart && offset <= (uint16_t)(b->codeCursor - b->codeStart))
    b->codeCursor = b->codeStart + offset;
}

void fixedToString(zorParser &P, zorExpr &e) {
  if ((exprDataType(e) & ZOR_DT_KIND_MASK) != ZOR_DT_FIXSTRING) return;
  // The address of the bytes is on the stack: read them into a String
  // temporary, which is what String parameters take.
  zorFrameState *fs = frameStateOf(P);
  int16_t temp = fs ? fs->allocStringTemp() : -1;
  emitOpcode(P, ZOR_OP_GET_FIXED_W);
  emitWord(P, zorDtHigh(exprDataType(e)));
  emitWord(P, (uint16_t)temp);
  e.datatype = ZOR_DT_STRING;
}

// Pushes a value as a parameter of the builtin signature code wants it.
static void pushArgumentAs(zorParser &P, zorGrammarValue &v, uint32_t sigCode) {
  pasteExprCode(P, v.saved, v.expr);
  if (v.expr.flags & ZOR_EXPR_UNRESOLVED) emitExprValue(P, v.expr);
  zorDataType want = sigCode & ZOR_DT_KIND_MASK & ~(zorDataType)ZOR_DT_BYVALUE;
  if (want == ZOR_DT_STRING && !(v.expr.flags & ZOR_EXPR_CONSTANT)) fixedToString(P, v.expr);
  zorDataType have = exprDataType(v.expr) & ZOR_DT_KIND_MASK & ~(zorDataType)ZOR_DT_BYVALUE;
  if (want != have && want != ZOR_SIG_UNCONVERTED) coerceExpr(P, v.expr, want, false);
  emitExprValue(P, v.expr);
  if (want == ZOR_DT_VARIANT && !(sigCode & ZOR_SIG_BYVAL)) {
    // A Variant parameter takes the variant's address: the value goes
    // through a temporary.
    zorFrameState *fs = frameStateOf(P);
    emitOpcode(P, ZOR_OP_GENREF_V_W);
    emitWord(P, (uint16_t)(fs ? fs->allocTemp(ZOR_DT_VARIANT) : 0));
  }
  if (want == ZOR_DT_STRING || want == ZOR_DT_VARIANT)
    if (zorFrameState *fs = frameStateOf(P)) fs->addTempEntry();
}

namespace zorAction {

void compileBuiltinStatement(zorParser &P, const char *name, zorGrammarValue *const *arguments, int count) {
  int index = builtinIndexOf(name, true);
  const zorBuiltin *b = index >= 0 ? zorBuiltinAt((uint32_t)index) : nullptr;
  if (!b || !b->signature) {
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  // The signature lists the context first; the compiler supplies it.
  uint32_t params = b->signature[0] ? b->signature[0] - 1 : 0;
  if ((uint32_t)count != params) {
    P.compileError(ZOR_ERR_INTERNAL);
    return;
  }
  // The first argument goes on top: the arguments are pushed last to first.
  for (int i = count - 1; i >= 0; --i) pushArgumentAs(P, *arguments[i], b->signature[2 + i]);
  emitBuiltinCall(P, index);
}

}  // namespace zorAction
