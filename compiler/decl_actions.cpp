// The grammar's side of the declaration routines (actions.h): unpacks the
// parser's values and calls the routines of decl.h, prochdr.h and records.h.
#include <windows.h>
#include "actions.h"
#include "decl.h"
#include "declhooks.h"
#include "errors.h"
#include "parser.h"
#include "prochdr.h"
#include "records.h"
#include "symbols.h"
#include "tokens.h"
#include "variant.h"

namespace {

// The type an AS clause gives (0 none).
zorDataType asType(const zorGrammarValue &type) {
  // A refused type (ZOR_TYPESPEC_INVALID) gives 0 just as an absent clause does, so a caller that
  // must tell them apart has to know that a clause was written.
  return type.number == ZOR_TYPESPEC_GIVEN ? type.type
         : type.number == ZOR_TYPESPEC_ANY ? ZOR_DT_ANY
                                           : 0;
}

// The dimension list of a declarator (null for a scalar).
const zorDimList *dimsOf(zorParser &P, const zorGrammarValue &dims) {
  // A bounded declarator whose list is null falls through to the next test and is treated like
  // empty parentheses.
  if (dims.number == ZOR_DIMS_BOUNDED && dims.list) return static_cast<zorDimList *>(dims.list);
  if (dims.number == ZOR_DIMS_DYNAMIC || dims.number == ZOR_DIMS_BOUNDED)
    return dynamicDimensions(P);
  return nullptr;
}

// A constant bound as a 16-bit value; -2363 when it is no constant or out of
// range (0 is used then).
int16_t boundValue(zorParser &P, const zorGrammarValue &v) {
  // An unresolved name has no value yet even if it is flagged constant, so it is refused here
  // before constValue is read.
  if (!(v.expr.flags & ZOR_EXPR_CONSTANT) || (v.expr.flags & ZOR_EXPR_UNRESOLVED)) {
    P.raiseErrorfOnce(ZOR_ERR_SUBSCRIPT_RANGE);
    return 0;
  }
  // The conversion works on a copy, so the constant held by the parser's value keeps its own type.
  zorVariant tmp = {};
  zorContext *ctx = &P;
  int16_t r = copyVariant(ctx, &tmp, &v.expr.constValue);
  // A Long constant of 12 becomes 12. One of 40000 does not fit 16 signed bits, so r is nonzero
  // and the bound becomes 0.
  if (!r) r = runGuarded([&] { return changeVariantType(ctx, &tmp, &tmp, 0, ZOR_VT_I2); });
  // The number is read before clearVariant, which releases what tmp holds on the good and the
  // failed path alike.
  int16_t value = r ? 0 : tmp.iVal;
  clearVariant(ctx, &tmp);
  if (r) P.raiseErrorfOnce(ZOR_ERR_SUBSCRIPT_RANGE);
  return value;
}

// The parameter word a parameter declaration gives before the header checks.
zorDataType parameterType(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &type) {
  zorDataType written = asType(type);
  // A type carried by the name and an AS type may both be present if they agree. On a conflict the
  // error is raised and the AS type is used; with neither, the result is 0.
  if (name.type && written && written != name.type)
    P.raiseErrorf(ZOR_ERR_VARIABLE_TYPE_CONFLICT, name.text ? name.text : "");
  return written ? written : name.type;
}

// The DECLARE form of a library clause.
int32_t headerForm(zorParser &P, const zorGrammarValue &library) {
  // The result is either one of the ZOR_HDR forms or, for a DLL entry given by ordinal, the
  // ordinal itself.
  if (library.number == ZOR_LIB_BASIC) return ZOR_HDR_SCRIPT_LIBRARY;
  if (library.number != ZOR_LIB_DLL) return ZOR_HDR_NO_LIBRARY;
  if (library.offset != ZOR_ALIAS_ORDINAL) return ZOR_HDR_DLL_BY_NAME;
  // An ordinal is a 16-bit entry number.
  zorVariant tmp = {};
  zorContext *ctx = &P;
  // An ordinal that is no constant gets a nonzero status, which skips the conversion and ends as
  // -1, so the range check below refuses it too.
  int16_t r = (library.expr.flags & ZOR_EXPR_CONSTANT) ? copyVariant(ctx, &tmp, &library.expr.constValue) : 13;
  // The target is 32-bit because ordinals above 32767 are valid: 40000 would overflow a signed
  // 16-bit value.
  if (!r) r = runGuarded([&] { return changeVariantType(ctx, &tmp, &tmp, 0, ZOR_VT_I4); });
  int32_t ordinal = r ? -1 : tmp.lVal;
  clearVariant(ctx, &tmp);
  // 65534 is the highest ordinal accepted. 65535 and negative values are reported and replaced by
  // 0, so the header is still declared.
  if (ordinal < 0 || ordinal > 0xFFFE) {
    P.raiseErrorf(ZOR_ERR_INVALID_ALIAS);
    ordinal = 0;
  }
  return ordinal;
}

}  // namespace

namespace zorAction {

// ---- constants, variables and arrays --------------------------------------------------

void setStorageClass(zorParser &P, int storageClass) {
  declState(P).storageClass = (uint16_t)storageClass;
}

void markStaticLocals(zorParser &P) {
  zorDeclState &st = declState(P);
  // Mark 2 comes from the header of a STATIC procedure and must outlast its single statements, so
  // neither this routine nor endLocalDeclaration touches it.
  if (st.staticMark != 2) st.staticMark = 1;
}

void endLocalDeclaration(zorParser &P) {
  zorDeclState &st = declState(P);
  if (st.staticMark != 2) st.staticMark = 0;
}

void declareVariable(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &dims,
                     const zorGrammarValue &type) {
  ::declareVariable(P, name.text, name.type, asType(type), dimsOf(P, dims),
                    declState(P).staticMark != 0);
}

void declareVariableOfType(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &dims,
                           const zorGrammarValue &type) {
  zorDataType code = asType(type);
  // Code 0 here means a refused type.
  if (!code) {
    // The type name was refused (reported); the name still gets declared.
    ::declareVariable(P, name.text, name.type, 0, dimsOf(P, dims), declState(P).staticMark != 0);
    return;
  }
  ::declareVariableOfType(P, name.text, name.type, code, false, dimsOf(P, dims));
}

void declareDialogVariable(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &dims,
                           const zorGrammarValue &type) {
  zorDataType code = asType(type);
  // Unlike declareVariableOfType, a refused type declares nothing at all.
  if (!code) return;
  ::declareVariableOfType(P, name.text, name.type, code, true, dimsOf(P, dims));
}

void checkArrayBounds(zorParser &P, zorGrammarValue &r, const zorGrammarValue *lower,
                      const zorGrammarValue &upper) {
  // Without a written lower bound the OPTION BASE in force applies: under base 1, a bound of 5
  // alone gives 1 to 5.
  int16_t lo = lower ? boundValue(P, *lower) : (int16_t)declState(P).optionBase;
  int16_t hi = boundValue(P, upper);
  ::checkArrayBounds(P, lo, hi);
  // The checked pair travels in number and offset, where startBoundsList and addBounds pick it up.
  r.number = lo;
  r.offset = hi;
}

void startBoundsList(zorParser &P, zorGrammarValue &r, const zorGrammarValue &bounds) {
  // The pair was checked when the bound was read.
  r.list = appendDimension(P, nullptr, (int16_t)bounds.number, (int16_t)bounds.offset);
}

void addBounds(zorParser &P, zorGrammarValue &r, const zorGrammarValue &list,
               const zorGrammarValue &bounds) {
  // The returned list replaces the old one in r, so later bounds must be added through r.
  r.list = appendDimension(P, static_cast<zorDimList *>(list.list), (int16_t)bounds.number,
                           (int16_t)bounds.offset);
}

void setConstScope(zorParser &P, int scope) { declState(P).constScope = (uint16_t)scope; }

void declareConst(zorParser &P, const zorGrammarValue &name, const zorGrammarValue *type,
                  zorGrammarValue &value) {
  zorDeclState &st = declState(P);
  // Inside a procedure a constant is local whatever constScope says. At module level a constScope
  // of 0 is read as module.
  uint16_t sc = st.inProcedure ? ZOR_DECL_LOCAL : st.constScope ? st.constScope : ZOR_DECL_MODULE;
  zorDataType dt = type ? asType(*type) : 0;
  // The AS type comes first, then the type carried by the name; if both are 0, declareConst gets
  // 0.
  if (!dt) dt = name.type;
  ::declareConst(P, name.text, sc, dt, value.expr);
}

void setOptionBase(zorParser &P, int base) {
  zorDeclState &st = declState(P);
  // Earlier arrays took their default lower bounds from the old base, so a late OPTION BASE is
  // refused and the base stays as it was.
  if (st.arrayDeclared) {
    P.raiseErrorf(ZOR_ERR_OPTION_BASE_LATE);
    return;
  }
  st.optionBase = (uint8_t)base;
}

void storeSelectValue(zorParser &P, zorGrammarValue &value) {
  zorVarSymbol *v = ::storeSelectValue(P, value.expr);
  zorSelectNode *n = static_cast<zorSelectNode *>(P.alloc(sizeof(zorSelectNode)));
  // The node is written just below, so this relies on fatal not returning.
  if (!n) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  zorDeclState &st = declState(P);
  n->value = v;
  // The new node goes to the front, so with nested SELECTs the innermost value is the head and the
  // first to be removed.
  n->next = st.selectValues;
  st.selectValues = n;
}

void deleteSelectValue(zorParser &P) {
  zorDeclState &st = declState(P);
  zorSelectNode *n = st.selectValues;
  // With no kept value there is nothing to remove.
  if (!n) return;
  st.selectValues = n->next;
  // Just the list node is freed here; the symbol it points to is left alone.
  ZorFreeMem(n);
}

void setRedimPreserve(zorParser &P, int preserve) { declState(P).redimPreserve = preserve != 0; }

// Must run before the bounds of each array, since emitRedimBounds counts up from this 0 and
// compileRedim takes the total.
void beginRedim(zorParser &P, const zorGrammarValue &) { declState(P).redimDimensions = 0; }

void emitRedimBounds(zorParser &P, zorGrammarValue *lower, zorGrammarValue &upper) {
  // Called once per dimension: two bounds pairs leave redimDimensions at 2.
  ++declState(P).redimDimensions;
  declEmitRedimBounds(P, lower ? &lower->expr : nullptr, lower ? &lower->saved : nullptr,
                      upper.expr, upper.saved);
}

void compileRedim(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &,
                  const zorGrammarValue *type, int objectType) {
  zorDeclState &st = declState(P);
  ::compileRedim(P, name.text, name.type, st.redimDimensions, type ? asType(*type) : 0,
                 st.redimPreserve != 0, objectType != 0);
  // Cleared after use, so a PRESERVE holds for one compileRedim call unless setRedimPreserve is
  // called again.
  st.redimPreserve = 0;
  st.redimDimensions = 0;
}

// ---- procedure headers ------------------------------------------------------------------

void setProcedureScope(zorParser &P, int scopeFlags, int staticMark) {
  ::setProcedureScope(P, (uint16_t)scopeFlags);
  // Set outright to 2 or 0, because this is what ends the mark 2 of an earlier STATIC procedure.
  declState(P).staticMark = staticMark ? 2 : 0;
}

void defineProcedureSymbol(zorParser &P, zorGrammarValue &name, int kind, int declared) {
  ::defineProcedureSymbol(P, name.text, kind == ZOR_TOK_FUNCTION, name.type, declared != 0);
}

void declareResultVariable(zorParser &P, const zorGrammarValue &) { ::declareResultVariable(P); }

void declareProcedureHeader(zorParser &P, const zorGrammarValue &, const zorGrammarValue &parameters,
                            const zorGrammarValue &asClause) {
  zorDeclState &st = declState(P);
  // st.headerProc must already hold the entry of this header. The list is still needed by the
  // header routine, so it is freed last.
  zorParamNode *list = static_cast<zorParamNode *>(parameters.list);
  ::declareProcedureHeader(P, st.headerProc, ZOR_HDR_NO_LIBRARY, list, false, asType(asClause));
  placeFunctionResult(P);
  freeParameterList(P, list);
}

void discardProcedureScope(zorParser &P) { ::discardProcedureScope(P); }

void startParameterList(zorParser &P, zorGrammarValue &r, const zorGrammarValue &parameter) {
  (void)P;
  // The first node is itself the list; nothing is copied.
  r.list = parameter.list;
}

void addParameter(zorParser &P, zorGrammarValue &r, const zorGrammarValue &parameter,
                  const zorGrammarValue &rest) {
  (void)P;
  // The rest of the list is already built, so prepending keeps source order: for a, b, c the list
  // grows as c, then b c, then a b c.
  r.list = prependParameter(static_cast<zorParamNode *>(parameter.list),
                            static_cast<zorParamNode *>(rest.list));
}

void makeParameter(zorParser &P, zorGrammarValue &r, int kind, int passing,
                   const zorGrammarValue &name, int isArray, const zorGrammarValue &type,
                   int inDeclare) {
  (void)inDeclare;
  zorDataType dt = parameterType(P, name, type);
  uint32_t flags = 0;
  if (passing == ZOR_TOK_BYVAL) flags |= ZOR_DT_BYVALUE;
  if (kind == ZOR_TOK_OPTIONAL) flags |= ZOR_DT_MISSING;
  // The array mark goes into the type word, while by-value and optional go separately in flags. An
  // untyped array parameter therefore has the array bit alone.
  if (isArray) dt |= ZOR_DT_ARRAY;
  r.list = makeParameterNode(P, name.text, dt, flags);
}

void declareProcedure(zorParser &P, const zorGrammarValue &, const zorGrammarValue &library,
                      const zorGrammarValue &parameters, const zorGrammarValue &asClause) {
  zorDeclState &st = declState(P);
  zorParamNode *list = static_cast<zorParamNode *>(parameters.list);
  // A refused library clause skips the header, but the list is still freed and headerProc still
  // cleared.
  if (library.number != ZOR_LIB_INVALID)
    ::declareProcedureHeader(P, st.headerProc, headerForm(P, library), list, true,
                             asType(asClause), library.text, library.text2);
  freeParameterList(P, list);
  // A DECLARE has no body, so its entry must not stay behind as the current header.
  st.headerProc = nullptr;
}

void endProcedure(zorParser &P) { ::endProcedure(P); }

void checkUndefinedProcedures(zorParser &P) { ::checkUndefinedProcedures(P); }

// ---- record types -------------------------------------------------------------------------

void beginTypeDefinition(zorParser &P, const zorGrammarValue &name) {
  // The error does not stop the definition: currentType is still set, so the members that follow
  // have a type to go to.
  if (name.type) P.raiseErrorf(ZOR_ERR_VARIABLE_TYPE_CONFLICT, name.text ? name.text : "");
  declState(P).currentType = ::beginTypeDefinition(P, name.text, false, 0);
}

void declareTypeMember(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &type) {
  ::declareTypeMember(P, declState(P).currentType, name.text, asType(type), false, -1);
}

void endTypeDefinition(zorParser &P) {
  zorDeclState &st = declState(P);
  ::endTypeDefinition(P, st.currentType, false, -1);
  // Cleared so that no later member is added to a finished type.
  st.currentType = nullptr;
}

}  // namespace zorAction
