// Declarations of constants, variables and arrays.
#include "decl.h"
#include <windows.h>
#include "declhooks.h"
#include "deftype.h"
#include "errors.h"
#include "frame.h"
#include "classids.h"
#include "heap.h"
#include "modio.h"
#include "names.h"
#include "names_deps.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"
#include "variant.h"

// ---- state -------------------------------------------------------------------

static void releaseDeclState(zorParser &P) {
  // Runs as the cleanup hook that declState registers for this area. It returns at once when no
  // state was made, so a compile without declarations costs nothing here.
  zorDeclState *st = static_cast<zorDeclState *>(P.area[ZOR_AREA_DECL]);
  if (!st) return;
  // Unnamed constants sit in no table, so nothing else releases their values.
  for (zorDeclChain *n = st->unnamedConstants; n;) {
    // The link is read before the node is freed, because the node's memory is gone by the time the
    // loop moves on.
    zorDeclChain *next = n->next;
    delete n->constant;
    ZorFreeMem(n);
    n = next;
  }
  st->unnamedConstants = nullptr;
  if (st->localNames) {
    destroyNamePool(st->localNames);
    st->localNames = nullptr;
  }
  // The slot is cleared before the block is freed, so the parser is not left with a dangling
  // pointer and a later declState call would build a new state.
  P.area[ZOR_AREA_DECL] = nullptr;
  ZorFreeMem(st);
}

zorDeclState &declState(zorParser &P) {
  zorDeclState *st = static_cast<zorDeclState *>(P.area[ZOR_AREA_DECL]);
  if (!st) {
    // Apart from procNumber no field is set here, so the empty chains, zero storage class and
    // cleared marks rely on alloc returning zeroed memory. The fatal call must not return, since
    // the next statement writes through the pointer.
    st = static_cast<zorDeclState *>(P.alloc(sizeof(zorDeclState)));
    if (!st) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    st->procNumber = -1;
    P.area[ZOR_AREA_DECL] = st;
    P.areaCleanup[ZOR_AREA_DECL] = releaseDeclState;
  }
  return *st;
}

zorDataType declDefaultType(zorParser &P, const char *name) {
  return defaultTypeOfName(P, name && *name ? name : "A");
}

uint16_t declCurrentStorageClass(zorParser &P) {
  zorDeclState &st = declState(P);
  // Being inside a procedure wins over the class the statement set, so that class counts at module
  // level only.
  if (st.inProcedure) return ZOR_DECL_LOCAL;
  return st.storageClass ? st.storageClass : ZOR_DECL_MODULE;
}

// Globals share the module table; an entry's storageClass field is what tells the two apart.
zorSymbolTable *declTableFor(zorParser &P, uint16_t storageClass) {
  return scopeTable(P.instance,
                    storageClass == ZOR_DECL_LOCAL ? ZOR_SCOPE_PROCEDURE : ZOR_SCOPE_MODULE, false);
}

zorVarSymbol *currentSelectValue(zorParser &P) {
  // The head of the chain belongs to the innermost SELECT, so nested statements have to push and
  // pop at the front.
  zorSelectNode *n = declState(P).selectValues;
  return n ? n->value : nullptr;
}

bool arrayDeclared(zorParser &P) { return declState(P).arrayDeclared != 0; }

static bool isHiddenName(const char *name) { return !name || !*name || name[0] == '_'; }

// The cast gives null for entries that are not variables, and for a null entry, so those count as
// unused.
static bool entryIsUsed(zorSymbol *e) {
  zorVarSymbol *v = dynamic_cast<zorVarSymbol *>(e);
  return v && (v->flags & ZOR_VAR_USED);
}

bool checkNewName(zorParser &P, const char *name, uint16_t storageClass) {
  if (isHiddenName(name)) return true;
  zorSymbol *e = findName(name, P.instance, 0);
  // An entry of another class may be shadowed until it is used. With a module-level x, a local x
  // passes, but it is refused once x carries the used flag, because earlier code already refers to
  // the outer entry.
  bool refused = e && (e->storageClass == storageClass || entryIsUsed(e));
  if (!refused) {
    zorSymbol *t = findType(name, P.instance, 0);
    refused = t && zorDtKind(t->datatype) == ZOR_DT_APP_DIALOG;
  }
  if (refused) P.raiseErrorf(ZOR_ERR_VARIABLE_REDEFINITION, name);
  return !refused;
}

// Links a new entry into the table of its storage class; unnamed entries
// stay outside every table.
static bool enterInTable(zorParser &P, zorSymbol *entry, uint16_t storageClass) {
  if (!entry->name) return true;
  zorSymbolTable *table = declTableFor(P, storageClass);
  return table && table->insert(P.instance, entry);
}

// The "-Z" letter that applies to the declaration being read: I inside an
// include file, S in the script's own source; only while a module compiles.
static bool keepAtOnce(zorParser &P, zorOptionByte which) {
  if (!P.compiling) return false;
  // One option byte holds both letters as separate bits, so the option can be on for included
  // source and off for the script itself, or the reverse.
  return (P.optionBytes[which] & (P.inInclude ? ZOR_KEEP_INCLUDED : ZOR_KEEP_SOURCE)) != 0;
}

// ---- dimension lists ----------------------------------------------------------------

zorDimList *dynamicDimensions(zorParser &P) {
  // The count and both links are left as alloc returns them; zeroed memory is what makes this an
  // empty list.
  zorDimList *list = static_cast<zorDimList *>(P.alloc(sizeof(zorDimList)));
  if (!list) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  return list;
}

zorDimList *addDimension(zorParser &P, zorDimList *list, int16_t lower, int16_t upper) {
  // The result is ignored on purpose: a reversed pair is reported but still appended, so the
  // dimension count matches what the source wrote.
  checkArrayBounds(P, lower, upper);
  return appendDimension(P, list, lower, upper);
}

// Passing null starts a new list, so the caller must keep the returned pointer and later hand it
// to freeDimensions.
zorDimList *appendDimension(zorParser &P, zorDimList *list, int16_t lower, int16_t upper) {
  if (!list) list = dynamicDimensions(P);
  zorDimension *d = static_cast<zorDimension *>(P.alloc(sizeof(zorDimension)));
  if (!d) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  d->lower = lower;
  d->upper = upper;
  if (list->last)
    list->last->next = d;
  else
    list->first = d;
  list->last = d;
  ++list->count;
  return list;
}

void freeDimensions(zorParser &P, zorDimList *list) {
  (void)P;
  if (!list) return;
  for (zorDimension *d = list->first; d;) {
    zorDimension *next = d->next;
    ZorFreeMem(d);
    d = next;
  }
  ZorFreeMem(list);
}

bool checkArrayBounds(zorParser &P, int16_t lower, int16_t upper) {
  // Equal bounds are in order and give one element, as in 5 TO 5.
  if (upper >= lower) return true;
  P.raiseErrorf(ZOR_ERR_LOWER_ABOVE_UPPER);
  return false;
}

zorArrayDescr *newArrayDescr(zorParser &P, uint16_t dimensions, zorDataType element) {
  // Each dimension needs 4 bytes for its two 16-bit bounds after the 3-byte head, so three
  // dimensions take 3 + 12 = 15 bytes. The count is stored in one byte, and callers cap it at 60
  // or less before coming here.
  zorArrayDescr *a =
      static_cast<zorArrayDescr *>(P.alloc(sizeof(zorArrayDescr) + 4u * dimensions));
  if (!a) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  a->dimensions = (uint8_t)dimensions;
  a->elementSize = typeStorageSize(P.instance, element | ZOR_DT_BYVALUE, false);
  return a;
}

void attachArrayDescr(zorParser &P, zorVarSymbol *var, const zorDimList *dims) {
  // A null list means a scalar and leaves the datatype alone; an empty list is different and goes
  // on to make a dynamic array.
  if (!var || !dims) return;
  // Both array flags are stripped first, so the element type is clean for the size lookup and the
  // flags can be set afresh at the end.
  zorDataType element = var->datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY);
  uint16_t count = dims->count;
  if (count > ZOR_ARRAY_MAX_DIMENSIONS) {
    P.raiseErrorf(ZOR_ERR_TOO_MANY_DIMENSIONS, var->name ? var->name : "");
    // After the report the extra dimensions are dropped, which keeps the descriptor within its
    // limit and lets the declaration go on.
    count = ZOR_ARRAY_MAX_DIMENSIONS;
  }
  zorArrayDescr *a = newArrayDescr(P, count, element);
  int16_t *b = a->bounds();
  // A reversed pair (already reported) counts as no elements, so the product
  // stays within 0 .. 65534 x 65536 and cannot overflow.
  int64_t product = 1;
  const zorDimension *d = dims->first;
  // Bounds are stored as consecutive pairs. For (1 TO 10, 0 TO 4) the array becomes 1, 10, 0, 4,
  // the extents are 10 and 5, and the product is 50.
  for (uint16_t i = 0; i < count && d; ++i, d = d->next) {
    b[2 * i] = d->lower;
    b[2 * i + 1] = d->upper;
    int64_t extent = (int64_t)d->upper - d->lower + 1;
    product *= extent > 0 ? extent : 0;
    if (product > ZOR_ARRAY_MAX_ELEMENTS) {
      P.raiseErrorf(ZOR_ERR_ARRAY_TOO_LARGE, var->name ? var->name : "");
      // Restarting at 1 keeps the next multiplication in range. A 300 by 300 array reaches 90000
      // at its second dimension, is reported there, and counting begins again for any dimension
      // that follows.
      product = 1;
    }
  }
  ZorFreeMem(var->arrayDescr);
  var->arrayDescr = a;
  var->datatype = element | ZOR_DT_ARRAY | (count == 0 ? ZOR_DT_DYNARRAY : 0);
  declState(P).arrayDeclared = 1;
}

// ---- constants ------------------------------------------------------------------------

// The engine datatype of a constant's VARIANT type (Variant when it has none).
static zorDataType constantDataType(const zorVariant &v) {
  const zorTypeDescr *d = typeDescrOfVartype(v.vt);
  return d ? d->typeCode : ZOR_DT_VARIANT;
}

zorConstSymbol *declareConst(zorParser &P, const char *name, uint16_t storageClass,
                             zorDataType datatype, zorExpr &value) {
  const char *shown = name ? name : "";
  // A bare name may stand for an earlier constant, so folding is tried before the value is judged;
  // one still unresolved afterwards is refused like a non-constant.
  if (value.flags & ZOR_EXPR_UNRESOLVED) foldConstantName(P, value);
  if (!(value.flags & ZOR_EXPR_CONSTANT) || (value.flags & ZOR_EXPR_UNRESOLVED)) {
    P.raiseErrorf(ZOR_ERR_NOT_CONSTANT, shown);
    return nullptr;
  }
  // The conversion works in place on the expression's value, so a failed CONST may leave that
  // value altered. Type 0 and Variant skip it and keep the type the value came with.
  if (datatype && zorDtKind(datatype) != ZOR_DT_VARIANT) {
    uint16_t target = vartypeOfDataTypeMasked(datatype);
    zorContext *ctx = &P;
    int16_t r = target == ZOR_VT_NONE
                    ? ZOR_ERR_TYPE_MISMATCH
                    : runGuarded([&] {
                        return changeVariantType(ctx, &value.constValue, &value.constValue, 0,
                                                 target);
                      });
    if (r) {
      P.raiseErrorf(ZOR_ERR_CONST_TYPE_MISMATCH, shown);
      return nullptr;
    }
  }
  // The name is tested after the value, so a CONST with a bad value gets just the value's report.
  if (!checkNewName(P, name, storageClass)) return nullptr;
  zorConstSymbol *c = newSymbol<zorConstSymbol>(P.instance, false, name);
  if (!c) return nullptr;
  c->storageClass = storageClass;
  if (isHiddenName(name)) c->flags |= ZOR_VAR_HIDDEN;
  // The entry takes the value over; the expression keeps an Empty constant.
  c->value = value.constValue;
  value.constValue = zorVariant();
  value.constValue.vt = ZOR_VT_EMPTY;
  // The datatype is read from the stored value, after any conversion, so the entry and its VARIANT
  // cannot disagree.
  c->datatype = constantDataType(c->value);
  if (name) {
    if (!enterInTable(P, c, storageClass)) {
      delete c;
      return nullptr;
    }
  } else {
    // An unnamed constant is pushed at the front of the state's chain, which then owns it until
    // releaseDeclState deletes it.
    zorDeclChain *n = static_cast<zorDeclChain *>(P.alloc(sizeof(zorDeclChain)));
    if (!n) {
      // The entry is deleted first because fatal does not come back and nothing else holds it yet.
      delete c;
      P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    }
    zorDeclState &st = declState(P);
    n->constant = c;
    n->next = st.unnamedConstants;
    st.unnamedConstants = n;
  }
  // Global constants are emitted whatever the options say; those of other classes need the option
  // letter that fits the current source.
  if (P.compiling && (storageClass == ZOR_DECL_GLOBAL || keepAtOnce(P, ZOR_OPT_CONSTANTS)))
    declEmitConstDecl(P, c);
  return c;
}

// ---- variables ------------------------------------------------------------------------

// Makes the variable entry once the name has passed its test.
static zorVarSymbol *makeVariable(zorParser &P, const char *name, zorDataType datatype,
                                  uint16_t storageClass, bool isStatic, const zorDimList *dims) {
  zorVarSymbol *v = newSymbol<zorVarSymbol>(P.instance, false, name);
  if (!v) return nullptr;
  v->datatype = datatype;
  v->storageClass = storageClass;
  if (isStatic) v->flags |= ZOR_VAR_STATIC;
  if (isHiddenName(name)) v->flags |= ZOR_VAR_HIDDEN;
  // The shape is attached before storage is assigned, because it changes the datatype and supplies
  // the element size.
  if (dims) attachArrayDescr(P, v, dims);
  // Inserting comes before storage as well, so an entry the table refuses takes no slot.
  if (!enterInTable(P, v, storageClass)) {
    delete v;
    return nullptr;
  }
  // Without the option the variable stays without storage for now; compileRedim, for one, assigns
  // it when it finds the slot still at -1.
  if (keepAtOnce(P, ZOR_OPT_VARIABLES)) assignVariableStorage(P, v);
  return v;
}

zorVarSymbol *declareVariable(zorParser &P, const char *name, zorDataType builtinType,
                              zorDataType userType, const zorDimList *dims, bool isStatic) {
  zorDataType dt;
  // A conflict is reported but the variable is still made, as a Variant, so later uses of the name
  // find an entry.
  if (builtinType && userType) {
    P.raiseErrorf(ZOR_ERR_VARIABLE_TYPE_CONFLICT, name ? name : "");
    dt = ZOR_DT_VARIANT;
  } else if (builtinType) {
    dt = builtinType;
  } else if (userType) {
    dt = userType;
  } else {
    dt = declDefaultType(P, name);
  }
  uint16_t sc = declCurrentStorageClass(P);
  if (!checkNewName(P, name, sc)) return nullptr;
  return makeVariable(P, name, dt, sc, isStatic, dims);
}

static const char *typeNameOf(zorParser &P, zorDataType type) {
  zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(type));
  return t && t->name ? t->name : "";
}

zorVarSymbol *declareVariableOfType(zorParser &P, const char *name, zorDataType suffixType,
                                    zorDataType typeCode, bool dialogForm,
                                    const zorDimList *dims) {
  const char *shown = name ? name : "";
  if (suffixType) P.raiseErrorf(ZOR_ERR_VARIABLE_TYPE_CONFLICT, shown);
  zorDataType kind = zorDtKind(typeCode);
  bool isDialog = kind == ZOR_DT_USER_DIALOG || kind == ZOR_DT_APP_DIALOG;
  if (dims && (dialogForm || isDialog || kind == ZOR_DT_APP_DATA)) {
    P.raiseErrorf(ZOR_ERR_ARRAY_NOT_SUPPORTED, shown);
    // Dropping the dimensions lets the declaration continue as a scalar. A REDIM that gets here
    // with such a type then fails its own array test.
    dims = nullptr;
  }
  // Unlike the suffix and array errors above, this one ends the declaration, and no entry is made.
  if (dialogForm && !isDialog) {
    P.raiseErrorf(ZOR_ERR_NOT_A_DIALOG, typeNameOf(P, typeCode));
    return nullptr;
  }
  uint16_t sc = declCurrentStorageClass(P);
  if (!checkNewName(P, name, sc)) return nullptr;
  return makeVariable(P, name, typeCode, sc, declState(P).staticMark != 0, dims);
}

zorVarSymbol *declareImplicitVariable(zorParser &P, const char *name, zorDataType requestedType) {
  zorDeclState &st = declState(P);
  if (st.optionExplicit)
    P.raiseErrorf(ZOR_ERR_VARIABLE_UNDEFINED, name ? name : "");
  else if (P.warningLevel == 1)
    P.raiseErrorf(ZOR_WARN_NO_DIM, name ? name : "");
  zorDataType dt = requestedType ? requestedType : declDefaultType(P, name);
  // The class set by the current statement is not consulted, so a name first met inside a GLOBAL
  // statement's expression does not become global. checkNewName is skipped too: callers come here
  // after a lookup has found nothing.
  uint16_t sc = st.inProcedure ? ZOR_DECL_LOCAL : ZOR_DECL_MODULE;
  return makeVariable(P, name, dt, sc, st.staticMark != 0, nullptr);
}

zorVarSymbol *declareHiddenVariable(zorParser &P, const char *name, zorDataType datatype,
                                    uint16_t storageClass) {
  zorVarSymbol *v = newSymbol<zorVarSymbol>(P.instance, false, name);
  if (!v) return nullptr;
  v->datatype = datatype;
  v->storageClass = storageClass;
  // The flag is set whatever the name is, whereas makeVariable derives it from the name. No
  // storage is assigned here; a caller needing a slot must ask for it.
  v->flags |= ZOR_VAR_HIDDEN;
  if (!enterInTable(P, v, storageClass)) {
    delete v;
    return nullptr;
  }
  return v;
}

int16_t declareTempVariable(void *owner, zorDataType datatype) {
  if (!owner) return -1;
  // The owner must be the zorParser object itself, since a cast from void pointer cannot adjust or
  // check the type.
  zorParser &P = *static_cast<zorParser *>(owner);
  zorVarSymbol *v = declareHiddenVariable(P, "_", datatype, ZOR_DECL_LOCAL);
  if (!v) return -1;
  assignVariableStorage(P, v);
  return v->slot;
}

// ---- REDIM -------------------------------------------------------------------------

static bool isArrayOwnerKind(zorDataType kind) {
  return kind == ZOR_DT_RECORD || kind == ZOR_DT_AUTO_OBJECT || kind == ZOR_DT_OBJECT;
}

zorStatus compileRedim(zorParser &P, const char *name, zorDataType suffixType,
                       uint16_t dimensionCount, zorDataType asType, bool preserve,
                       bool asTypeName) {
  if (!name) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  zorVarSymbol *var = nullptr;
  zorSymbol *e = findName(name, P.instance, 0);
  bool existed = e != nullptr;
  bool failed = false;
  if (e) {
    // Other kinds, such as constants, leave var null and end at the not-an-array report below.
    if (e->kind == ZOR_SYM_VAR || e->kind == ZOR_SYM_PARAM) var = static_cast<zorVarSymbol *>(e);
    zorDataType have = e->datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY);
    if (asTypeName) {
      if (suffixType) {
        P.raiseErrorf(ZOR_ERR_VARIABLE_TYPE_CONFLICT, name);
        failed = true;
      }
      // A type name has to repeat what the array already is: an array of records or objects whose
      // high part, which identifies the type, equals the one written.
      if (!(e->datatype & ZOR_DT_ARRAY) || !isArrayOwnerKind(zorDtKind(e->datatype)) ||
          zorDtHigh(e->datatype) != zorDtHigh(asType)) {
        P.raiseErrorf(ZOR_ERR_ARRAY_TYPE_CHANGE, name);
        failed = true;
      }
    } else {
      if (suffixType && asType) {
        P.raiseErrorf(ZOR_ERR_VARIABLE_TYPE_CONFLICT, name);
        failed = true;
      }
      // A suffix or AS type is optional on an existing array, but when given it must equal the
      // element type without its array flags.
      zorDataType given = asType ? asType : suffixType;
      if (given && given != have) {
        P.raiseErrorf(ZOR_ERR_ARRAY_TYPE_CHANGE, name);
        failed = true;
      }
    }
  } else {
    // An unknown name is declared by the REDIM itself, with an empty list so that it starts as a
    // dynamic array. The descriptor keeps its own copy of the shape, so the list can be freed
    // right after.
    zorDimList *dynamic = dynamicDimensions(P);
    if (asTypeName)
      var = declareVariableOfType(P, name, suffixType, asType, false, dynamic);
    else
      var = declareVariable(P, name, suffixType, asType, dynamic, declState(P).staticMark != 0);
    freeDimensions(P, dynamic);
    if (!var) return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  if (!var || !(var->datatype & ZOR_DT_ARRAY)) {
    P.raiseErrorf(ZOR_ERR_NOT_AN_ARRAY, name);
    return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  uint16_t count = dimensionCount;
  // The limit depends on whether the name existed: ten dimensions are refused for an existing
  // array but accepted for one this statement creates, where 61 is the first refused count. The
  // count is then cut to 8 so checking can continue.
  if (count > ZOR_ARRAY_MAX_DIMENSIONS || (existed && count > ZOR_REDIM_MAX_DIMENSIONS)) {
    P.raiseErrorf(ZOR_ERR_TOO_MANY_DIMENSIONS, name);
    count = ZOR_REDIM_MAX_DIMENSIONS;
    failed = true;
  }
  zorArrayDescr *a = static_cast<zorArrayDescr *>(var->arrayDescr);
  if (!a) {
    a = newArrayDescr(P, 0, var->datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY));
    var->arrayDescr = a;
  }
  if (a->dimensions == 0) {
    // The count is all a dynamic array learns from its first REDIM; the
    // bounds are only known at run time.
    zorArrayDescr *shaped = newArrayDescr(P, count, var->datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY));
    ZorFreeMem(a);
    var->arrayDescr = a = shaped;
  } else if (a->dimensions != count) {
    P.raiseErrorf(ZOR_ERR_WRONG_SUBSCRIPT_COUNT, name);
    failed = true;
  }
  // Parameters are exempt from the dynamic flag. For other entries code generation stops here,
  // since an array with fixed bounds cannot be reshaped.
  if (!(var->datatype & ZOR_DT_DYNARRAY) && var->kind != ZOR_SYM_PARAM) {
    P.raiseErrorf(ZOR_ERR_ARRAY_NOT_DYNAMIC, name);
    return ZOR_ERR_ERROR_ALREADY_REPORTED;
  }
  if (var->kind == ZOR_SYM_VAR && var->slot == -1) assignVariableStorage(P, var);
  // Code is emitted even after an earlier report that only set failed, so compilation carries on;
  // the return value still tells the caller.
  declEmitRedim(P, var, count, preserve);
  return failed ? ZOR_ERR_ERROR_ALREADY_REPORTED : 0;
}

// ---- SELECT CASE ------------------------------------------------------------------

zorVarSymbol *storeSelectValue(zorParser &P, zorExpr &value) {
  // A constant needs no store at run time. Type 0 makes declareConst keep the value's own type,
  // and the null name puts the entry on the unnamed chain.
  if ((value.flags & ZOR_EXPR_CONSTANT) && !(value.flags & ZOR_EXPR_UNRESOLVED))
    return declareConst(P, nullptr, ZOR_DECL_LOCAL, 0, value);
  // Array flags are removed because the hidden variable holds a single value, and an expression
  // with no type falls back to Variant.
  zorDataType dt = value.datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY);
  zorVarSymbol *v = declareHiddenVariable(P, nullptr, dt ? dt : ZOR_DT_VARIANT, ZOR_DECL_LOCAL);
  if (!v) return nullptr;
  declStoreSelectValue(P, v, value);
  return v;
}
