// The grammar's routines of the emitter core and the module image, the
// hand-offs that name resolution and the declarations make to them, and the
// driver's code-generation steps.
#include <string.h>
#include "actions.h"
#include "bstr.h"
#include "classids.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "declhooks.h"
#include "declstate.h"
#include "emit.h"
#include "emit_module.h"
#include "errors.h"
#include "frame.h"
#include "image.h"
#include "names_deps.h"
#include "opcodes.h"
#include "operators.h"
#include "parser.h"
#include "procdesc.h"
#include "signature.h"
#include "symbols.h"

namespace {

int32_t statementLine(zorParser &P) { return P.inInclude ? P.includeLine : P.line; }

// The image routines end a compile by unwinding to the driver. A hand-off
// may also be reached where that is not allowed (outside the driver, or
// while a host callback runs): the abandon is then kept by the compile
// object, and the unwind stops here, in the engine's own frames.
template <class F, class R> R unwindSafely(zorParser &P, F &&f, R fallback) {
  if (P.compiling && !P.hostDepth) return f();
  try {
    return f();
  } catch (const zorCompileAbort &) {
    return fallback;
  }
}

}  // namespace

// ---- driver steps ---------------------------------------------------------------------

int16_t beginCodeGeneration(zorParser &P, const char *outputName, zorDataType classType) {
  int16_t st = openCodeBuffer(P);
  if (st) return st;
  createImage(P, outputName, classType);
  return 0;
}

void beginModule(zorParser &P) {
  resetCodeBuffer(P);
  zorFrameState *fs = frameStateOf(P);
  if (!fs) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  fs->reset();
  uint16_t size = typeStorageSize(P.instance, ZOR_DT_LOCK, false);
  uint16_t offset = fs->allocValueBytes(size);
  recordVariable(P, "_", ZOR_DT_LOCK, 0x203, size, offset, ZOR_IMAGE_SCOPE_MODULE);
  // Every module starts with binary string comparison.
  setOptionCompare(ZOR_COMPARE_BINARY);
  // A class module names its own class (through the class table) and stops
  // here; a plain module may keep what the host registered.
  if (P.classType != ZOR_COMPILE_PLAIN_MODULE) {
    if (zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(P.classType)))
      declEmitTypeLayout(P, t);
    return;
  }
  unwindSafely(P, [&] { recordRegisteredDeclarations(P); return 0; }, 0);
}

// ---- hand-offs --------------------------------------------------------------------------

int16_t declAddProcName(zorParser &P, const char *name) {
  return unwindSafely(P, [&] { return addProcName(P, name); }, (int16_t)-1);
}

void declStoreProcedure(zorParser &P, const zorProcImage &proc) {
  zorDeclState &st = declState(P);
  const char *name = st.currentProc ? st.currentProc->name : nullptr;
  unwindSafely(P, [&] { storeProcedure(P, proc, name); return 0; }, 0);
}

// The pool place of a constant's value and its variable record (in the
// table of its scope). The pool offset is kept in the constant's slot.
static void placeConstantValue(zorParser &P, zorConstSymbol *c) {
  if (!c || c->slot >= 0) return;
  // An unnamed constant (a SELECT CASE value) is only ever pushed by value:
  // it has no variable record to make.
  if (!c->name || !*c->name) return;
  const zorVariant &v = c->value;
  uint16_t vt = v.vt & 0xBFFF;
  const void *bytes;
  uint32_t length;
  zorDataType recorded = c->datatype;
  if (vt == ZOR_VAR_STRING) {
    bytes = v.strVal;
    length = (uint32_t)bstrLength(v.strVal);
    if (length > 0xFFFF) {
      P.compileError(ZOR_ERR_CONSTANT_SPACE);
      return;
    }
    recorded = ((zorDataType)length << 16) | ZOR_DT_FIXSTRING;
  } else {
    const zorTypeDescr *d = typeDescrOfVartype(vt);
    if (!d || !d->size) {
      P.compileError(ZOR_ERR_INTERNAL);
      return;
    }
    bytes = v.raw;
    length = d->size;
    recorded = d->typeCode;
  }
  // An empty string still needs a place of its own to point at.
  static const uint8_t none[1] = {0};
  uint16_t offset = addPoolConstant(P, length ? bytes : none, length ? length : 1);
  c->slot = (int16_t)offset;
  uint16_t flags = (uint16_t)(ZOR_VF_CONSTANT | (c->flags & ZOR_VF_ENTRY100));
  int16_t scope = ZOR_IMAGE_SCOPE_MODULE;
  if (c->storageClass == 1)
    scope = ZOR_IMAGE_SCOPE_GLOBAL;
  else if (c->storageClass == 4 && declState(P).procNumber >= 0)
    scope = declState(P).procNumber;
  const uint8_t *poolBytes = imageOf(P)->pool + offset;
  uint32_t signature = computeValueSignature(poolBytes, recorded, P.instance);
  recordVariable(P, c->name, vt == ZOR_VAR_STRING ? ZOR_DT_STRING : recorded, flags,
                 (uint16_t)length, offset, scope, signature);
}

void declEmitConstDecl(zorParser &P, zorConstSymbol *constant) {
  unwindSafely(P, [&] { placeConstantValue(P, constant); return 0; }, 0);
}
void placeConstant(zorParser &P, zorConstSymbol *constant) {
  unwindSafely(P, [&] { placeConstantValue(P, constant); return 0; }, 0);
}

// ---- grammar routines ------------------------------------------------------------------

namespace zorAction {

void startStatement(zorParser &P) {
  zorDeclState &st = declState(P);
  int32_t rel = statementLine(P) - (st.inProcedure ? st.procFirstLine : 0);
  if (rel < 0) rel = 0;
  if (rel > 0xFFFF) rel = 0xFFFF;
  beginStatement(P, (uint16_t)rel);
}

void optimizeStatement(zorParser &P) { P.optimizeStatement(); }

void saveExpressionCode(zorParser &P, zorGrammarValue &v) { cutExprCode(P, v.saved, v.expr); }

int32_t currentCodeOffset(zorParser &P) { return codeOffset(P); }

void setConstNothing(zorParser &, zorGrammarValue &r) { ::setConstNothing(r.expr); }
void setConstNull(zorParser &, zorGrammarValue &r) { ::setConstNull(r.expr); }
void setConstInt(zorParser &, zorGrammarValue &r, int16_t value) { ::setConstInt(r.expr, value); }

void setConstString(zorParser &P, zorGrammarValue &r, const char *text, int32_t length) {
  if (!::setConstString(r.expr, text, length > 0 ? (uint32_t)length : 0))
    P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
}

void substituteZero(zorParser &P, zorGrammarValue &r, zorDataType type) {
  zorExpr &e = r.expr;
  if (e.flags & ZOR_EXPR_CONSTANT) releaseConst(e);
  e.flags = 0;
  e.lockClass = 0;
  e.codePos = codeOffset(P);
  const zorTypeDescr *d = typeDescrOfDataType(type);
  if (d && d->zeroOpcode)
    emitOpcode(P, d->zeroOpcode);
  else if (zorDtKind(type) == ZOR_DT_STRING)
    emitOpcode(P, ZOR_OP_NULL_STRING);
  else
    emitOpcode(P, ZOR_OP_PUSHZ_V), type = ZOR_DT_VARIANT;
  e.datatype = type;
}

void writeModuleImage(zorParser &P) {
  // A compile with errors writes nothing.
  if (P.errorCount == 0) writeImage(P);
}

}  // namespace zorAction
