// Member paths made into code: the pre-pass pushes every call's result slot
// and arguments and every element's subscripts (last element first), so that
// all of them lie below the head; then the head is pushed (its value for an
// object whose members follow, else its address), and each further element
// is indexed, offset or called in turn. The last element is read as a value
// unless its address is wanted.
#include "paths.h"
#include <string.h>
#include <vector>
#include "calls.h"
#include "codebuf.h"
#include "datatype.h"
#include "decl.h"
#include "emit.h"
#include "errors.h"
#include "frame.h"
#include "latebind.h"
#include "names.h"
#include "names_deps.h"
#include "opcodes.h"
#include "parser.h"
#include "stmtgen.h"
#include "symbols.h"
#include "varaccess.h"

namespace {

bool isArrayType(zorDataType dt) { return (dt & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) != 0; }
zorDataType elementType(zorDataType dt) { return dt & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY); }

bool isCallElement(const zorPathElement &pe) {
  return pe.link->decl != nullptr && !(pe.flags & ZOR_PE_ADT_MEMBER);
}

// The one-variable path with record fields folded into an offset: read
// directly by storage class.
bool isPlainVariable(const zorPathElement *path, int last) {
  const zorPathElement &pe = path[0];
  const zorNameNode *link = pe.link;
  const zorSymbol *entry = link ? link->entry : nullptr;
  return last == 0 && entry && !(link->linkFlags & ZOR_LINK_LATE) &&
         !(pe.flags & (ZOR_PE_SUBSCRIPTS | ZOR_PE_ADT_MEMBER)) && !link->decl &&
         (!link->args || (!link->args->arg && !link->args->next)) &&
         (entry->kind == ZOR_SYM_VAR || entry->kind == ZOR_SYM_PARAM ||
          entry->kind == ZOR_SYM_FUNC_RESULT || entry->kind == ZOR_SYM_CONST);
}

// The address of a fixed-length String's bytes on the stack becomes a String
// temporary holding its text; the lock covers the read.
void readFixedBytes(zorParser &P, zorExpr &e, zorDataType dt) {
  zorFrameState *f = frameStateOf(P);
  int16_t temp = f ? f->allocStringTemp() : -1;
  int locked = emitOperandLock(P, e, 1);
  emitOpcode(P, ZOR_OP_GET_FIXED_W);
  emitWord(P, zorDtHigh(dt));
  emitWord(P, (uint16_t)temp);
  if (locked) emitUnlock(P);
  e.datatype = ZOR_DT_STRING;
}

zorStatus emitPlainVariable(zorParser &P, zorExpr &e, zorPathElement &pe, bool addressWanted) {
  zorNameNode *link = pe.link;
  zorSymbol *entry = link->entry;
  if (entry->kind == ZOR_SYM_CONST) {
    emitSymbolValue(P, e, entry);
    e.codePos = codeOffset(P);
    emitExprValue(P, e);
    return 0;
  }
  auto *v = static_cast<zorVarSymbol *>(entry);
  if (entry->kind == ZOR_SYM_VAR && v->slot < 0) assignVariableStorage(P, v);
  bool stringField = (pe.flags & ZOR_PE_ADDRESS) && zorDtKind(pe.datatype) == ZOR_DT_STRING && pe.offset;
  if (addressWanted || stringField) {
    emitSymbolAddress(P, entry, pe.offset);
  } else if (zorDtKind(pe.datatype) == ZOR_DT_FIXSTRING && !isArrayType(pe.datatype)) {
    // The value of a fixed-length String is its text, read from its bytes.
    emitSymbolAddress(P, entry, pe.offset);
    readFixedBytes(P, e, pe.datatype);
  } else {
    emitValueAtOffset(P, e, entry, pe.datatype, pe.offset, (link->linkFlags & ZOR_LINK_OBJECT_MORE) != 0);
  }
  return 0;
}

// The index instruction of an array element.
void emitIndex(zorParser &P, const zorPathElement &pe, uint16_t dimensions) {
  const zorSymbol *entry = pe.link->entry;
  bool shapeless = (pe.datatype & ZOR_DT_DYNARRAY) || (entry && entry->kind == ZOR_SYM_PARAM);
  // A path copied back after a call keeps each linear index.
  bool save = (pe.flags & ZOR_PE_COPYBACK) != 0;
  if (shapeless) {
    emitOpcode(P, save ? ZOR_OP_DYNARRAY_INDEX_SAVE_W : ZOR_OP_DYNARRAY_INDEX);
    emitWord(P, dimensions);
  } else {
    emitOpcode(P, save ? ZOR_OP_ARRAY_INDEX_SAVE_W : ZOR_OP_ARRAY_INDEX);
  }
  if (save) emitWord(P, pe.indexTempSlot);
}

// The value of a call's result as the call left it: a String descriptor, a
// number, or the address of a Variant or object. `valueWanted`: dereference
// the addresses; otherwise a number is stored into a temporary whose
// address is pushed.
void finishCallResult(zorParser &P, zorExpr &e, zorDataType result, bool valueWanted, bool objectMore) {
  zorDataType k = zorDtKind(result);
  zorExpr scratch{};
  if (k == ZOR_DT_VOID) return;
  if (isObjectKind(result)) {
    if (valueWanted || objectMore) emitOpcode(P, objectMore ? ZOR_OP_DEREF_NONULL : ZOR_OP_PUSH4_NEW_DEREF);
    return;
  }
  if (k == ZOR_DT_VARIANT) {
    if (valueWanted) emitTypedDeref(P, scratch, ZOR_DT_VARIANT, false);
    return;
  }
  if (k == ZOR_DT_STRING) return;
  if (!valueWanted) {
    // The address of a number: through a temporary of its type.
    const zorTypeDescr *d = typeDescrOfDataType(result);
    zorFrameState *f = frameStateOf(P);
    if (d && d->refOpcodes && f) {
      emitOpcode(P, d->refOpcodes[1]);
      emitWord(P, (uint16_t)f->allocTemp(result));
    }
  }
  (void)e;
}

}  // namespace

zorStatus emitMemberPathValue(zorParser &P, zorExpr &e, zorPathElement *path, int last,
                              bool addressWanted, int *stopOut) {
  if (stopOut) *stopOut = 0;
  if (!path || last < 0) return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
  e.codePos = codeOffset(P);
  if (isPlainVariable(path, last)) return emitPlainVariable(P, e, path[0], addressWanted);

  // A late-bound link is always the path's last element (the layout stops
  // there): the elements before it are evaluated here, it and the rest of
  // the chain by the late-bound access.
  bool late = (path[last].link->linkFlags & ZOR_LINK_LATE) != 0;
  int end = late ? last - 1 : last;
  if (end < 0) return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
  for (int i = 0; i <= end; ++i) {
    if (path[i].flags & ZOR_PE_ADT_MEMBER) {
      if (stopOut) *stopOut = i;
      return P.compileError(ZOR_ERR_PENDING_ROUTINE, "members of application data types");
    }
  }

  // 1. Pre-pass: result slots, arguments and subscripts, the last element first.
  std::vector<zorCallSite> sites((size_t)last + 1);
  std::vector<uint16_t> dims((size_t)last + 1, 0);
  for (int i = end; i >= 0; --i) {
    zorPathElement &pe = path[i];
    if (isCallElement(pe)) {
      zorCallSite &s = sites[i];
      s.link = pe.link;
      s.decl = pe.link->decl;
      s.wantResult = !(i == last && pe.link->requestedType == ZOR_REQ_NO_RESULT);
      if (i > 0) s.ownerClass = zorDtHigh(elementType(path[i - 1].datatype));
      if (zorStatus r = prepareCall(P, s)) {
        if (stopOut) *stopOut = i;
        return r;
      }
    } else if (pe.flags & ZOR_PE_SUBSCRIPTS) {
      if (zorStatus r = compileSubscripts(P, path, i, last, &dims[i])) {
        if (stopOut) *stopOut = i;
        return r;
      }
    }
  }

  // 2. Element 0.
  bool onAddress = false;  // the stack holds the element's address, not its value
  {
    zorPathElement &pe = path[0];
    zorNameNode *link = pe.link;
    zorSymbol *entry = link->entry;
    bool more = last > 0;
    if (isCallElement(pe)) {
      if (zorStatus r = emitCallInstruction(P, sites[0])) return r;
      zorDataType result = link->decl->resultType;
      bool valueWanted = more ? isObjectKind(result) : !addressWanted;
      finishCallResult(P, e, result, valueWanted, more && isObjectKind(result));
      onAddress = false;
    } else if (!entry || entry->kind == ZOR_SYM_CONST || entry->kind == ZOR_SYM_PROC ||
               entry->kind == ZOR_SYM_TYPE) {
      return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
    } else {
      auto *v = static_cast<zorVarSymbol *>(entry);
      if (entry->kind == ZOR_SYM_VAR && v->slot < 0) assignVariableStorage(P, v);
      bool objectValue = isObjectKind(pe.datatype) && !isArrayType(pe.datatype) && more;
      if (objectValue) {
        emitValueAtOffset(P, e, entry, pe.datatype, pe.offset, true);
        onAddress = false;
      } else {
        emitSymbolAddress(P, entry, pe.offset);
        onAddress = true;
      }
      if (pe.flags & ZOR_PE_SUBSCRIPTS) emitIndex(P, pe, dims[0]);
    }
    pe.codeEnd = codeOffset(P);
  }

  // 3. Each further element.
  for (int i = 1; i <= end; ++i) {
    zorPathElement &pe = path[i];
    bool more = i < last;
    if (isCallElement(pe)) {
      // The object the member is called on is on top (the method's first argument).
      if (onAddress) emitOpcode(P, ZOR_OP_DEREF_NONULL);
      if (zorStatus r = emitCallInstruction(P, sites[i])) {
        if (stopOut) *stopOut = i;
        return r;
      }
      zorDataType result = pe.link->decl->resultType;
      bool valueWanted = more ? isObjectKind(result) : !addressWanted;
      finishCallResult(P, e, result, valueWanted, more && isObjectKind(result));
      onAddress = false;
    } else {
      if (!onAddress) {
        if (stopOut) *stopOut = i;
        return P.compileError(ZOR_ERR_INVALID_OBJECT_REFERENCE);
      }
      if (pe.offset) {
        emitOpcode(P, ZOR_OP_ADDL_CONST_W);
        emitWord(P, pe.offset);
      }
      if (pe.flags & ZOR_PE_SUBSCRIPTS) emitIndex(P, pe, dims[i]);
    }
    pe.codeEnd = codeOffset(P);
  }
  if (stopOut) *stopOut = last;

  if (late) {
    if (onAddress) emitOpcode(P, ZOR_OP_DEREF_NONULL);
    int mode = (e.flags & (ZOR_EXPR_OBJECT_SELF | ZOR_EXPR_OBJECT_REF)) ? ZOR_LATE_GETREF : ZOR_LATE_GET;
    return emitLateBoundAccess(P, e, path, last, mode);
  }

  // 4. The last element's value, read through its address.
  if (onAddress && !addressWanted) {
    const zorPathElement &pe = path[last];
    zorDataType dt = (pe.flags & ZOR_PE_SUBSCRIPTS) ? elementType(pe.datatype) : pe.datatype;
    zorDataType k = zorDtKind(dt);
    if (isArrayType(dt) || k == ZOR_DT_STRING || k == ZOR_DT_RECORD || k == ZOR_DT_USER_DIALOG ||
        k == ZOR_DT_APP_DIALOG || k == ZOR_DT_APP_DATA) {
      // The address is the value these types travel as.
    } else if (k == ZOR_DT_FIXSTRING) {
      readFixedBytes(P, e, dt);
    } else {
      emitTypedDeref(P, e, dt, false);
    }
  }
  return 0;
}
