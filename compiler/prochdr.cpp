// Procedure headers, DECLARE, SUB MAIN, parameters and function results,
// the end of a procedure and of the module.
#include "prochdr.h"
#include <windows.h>
#include <string.h>
#include "classids.h"
#include "decl.h"
#include "declhooks.h"
#include "errors.h"
#include "frame.h"
#include "heap.h"
#include "modio.h"
#include "parser.h"
#include "procdecl.h"
#include "scope.h"
#include "symbols.h"

// The line a header or END statement is on: inside an include file, the line
// of the outermost include statement.
static int32_t sourceLine(zorParser &P) { return P.inInclude ? P.includeLine : P.line; }

// The name is cut to 40 characters and a null name prints as empty quotes, so a long identifier
// cannot stretch the text.
static void reportNoText(zorParser &P, int16_t number, const char *what, const char *name) {
  char text[ZOR_CTX_TEXT_SIZE];
  wsprintfA(text, "%s '%.40s'", what, name ? name : "");
  P.raiseErrorText(number, text);
}

// ---- the procedure entry ---------------------------------------------------------

zorProcSymbol *defineProcedureSymbol(zorParser &P, const char *name, bool isFunction,
                                     zorDataType declaredType, bool isDeclare) {
  // The header state is stored before any check. A refused header returns null but still leaves
  // the function and DECLARE marks set, and for a definition inProcedure too, until endProcedure
  // or discardProcedureScope clears it.
  zorDeclState &st = declState(P);
  st.headerProc = nullptr;
  st.headerIsFunction = isFunction;
  st.headerIsDeclare = isDeclare;
  if (!isDeclare) {
    st.inProcedure = 1;
    st.procFirstLine = sourceLine(P);
  }
  if (!name || !*name) return nullptr;
  zorInstance *inst = P.instance;
  zorSymbol *e = findName(name, inst, 0);
  if (e) {
    zorProcSymbol *p = e->kind == ZOR_SYM_PROC ? dynamic_cast<zorProcSymbol *>(e) : nullptr;
    if (!p) {
      P.raiseErrorfOnce(ZOR_ERR_INVALID_REDEFINITION, name);
      return nullptr;
    }
    // An existing entry is accepted in one case: a definition that follows a single DECLARE
    // without a library. A second DECLARE, a second definition or a clash with a library routine
    // ends in the redefinition error below.
    zorProcDescriptor *first = p->decls;
    if (!isDeclare && first && first->convention == ZOR_CONV_DECLARED && !first->next) {
      // A function header without a written type takes over the declared one, so zero is no
      // conflict by itself. The second test catches an untyped Function whose DECLARE was a Sub,
      // which the first test lets through.
      zorDataType written = isFunction ? declaredType : ZOR_DT_VOID;
      zorDataType declared = first->resultType;
      bool conflict = (written && written != declared) ||
                      (isFunction && declared == ZOR_DT_VOID);
      if (conflict) {
        P.raiseErrorfOnce(ZOR_ERR_FUNCTION_TYPE_CONFLICT, name);
        return nullptr;
      }
      st.headerProc = p;
      return p;
    }
    P.raiseErrorfOnce(ZOR_ERR_PROC_REDEFINITION, name);
    return nullptr;
  }
  zorSymbol *t = findType(name, inst, 0);
  if (t && zorDtKind(t->datatype) == ZOR_DT_APP_DIALOG) {
    P.raiseErrorfOnce(ZOR_ERR_INVALID_REDEFINITION, name);
    return nullptr;
  }
  zorSymbolTable *table = scopeTable(inst, ZOR_SCOPE_MODULE, false);
  if (!table) return nullptr;
  zorProcSymbol *p = newSymbol<zorProcSymbol>(inst, false, name);
  if (!p) return nullptr;
  p->storageClass = ZOR_SC_MODULE;
  // The type may still be zero here when the header names none; declareProcedureHeader fills it in
  // later from the default for the name.
  if (isFunction) {
    p->datatype = declaredType;
  } else {
    if (declaredType) P.raiseErrorf(ZOR_ERR_SUB_HAS_NO_TYPE);
    p->datatype = ZOR_DT_VOID;
  }
  // Until the insert succeeds the symbol belongs to this function, so a refused one is deleted
  // here and headerProc stays null.
  if (!table->insert(inst, p)) {
    delete p;
    return nullptr;
  }
  st.headerProc = p;
  return p;
}

// ---- parameters ---------------------------------------------------------------------

zorParamNode *makeParameterNode(zorParser &P, const char *name, zorDataType datatype,
                                uint32_t flags) {
  zorParamNode *n = static_cast<zorParamNode *>(P.alloc(sizeof(zorParamNode)));
  if (!n) P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
  if (name) lstrcpynA(n->name, name, sizeof n->name);
  // The array mark may arrive in the type or in the flags. It is merged here and taken out of the
  // type, so that a name with an array mark but no type still gets its default type.
  uint32_t array = (datatype | flags) & ZOR_DT_ARRAY;
  zorDataType dt = datatype & ~ZOR_DT_ARRAY;
  if (!dt) dt = declDefaultType(P, name);
  uint32_t extra = flags & (ZOR_DT_BYVALUE | ZOR_DT_MISSING);
  // Only a single Variant can be optional; an array of Variants is refused as well. The mark is
  // kept after the report.
  if ((extra & ZOR_DT_MISSING) && (dt != ZOR_DT_VARIANT || array))
    P.raiseErrorf(ZOR_ERR_OPTIONAL_NOT_VARIANT);
  // Clearing extra drops the optional mark together with ByVal, leaving just the type and the
  // array mark in the word.
  if ((extra & ZOR_DT_BYVALUE) && array) {
    P.raiseErrorf(ZOR_ERR_ARRAY_BYVAL, n->name);
    extra = 0;
  }
  n->word = dt | array | extra;
  return n;
}

// The new node becomes the head, so the caller has to keep the returned pointer. Adding a and then
// b gives b, a; since declareProcedureHeader takes the head as parameter 0, the last parameter
// must be added first.
zorParamNode *prependParameter(zorParamNode *node, zorParamNode *list) {
  if (!node) return list;
  node->next = list;
  return node;
}

void freeParameterList(zorParser &P, zorParamNode *list) {
  (void)P;
  while (list) {
    // The link is read before the node is freed, as it lies inside the freed memory.
    zorParamNode *next = list->next;
    ZorFreeMem(list);
    list = next;
  }
}

// ---- the header ---------------------------------------------------------------------

static bool validFunctionType(zorDataType t) {
  // The array marks are tested apart because the switch sees only the kind: an array of Integer
  // would otherwise pass as an Integer.
  if (t & (ZOR_DT_ARRAY | ZOR_DT_DYNARRAY)) return false;
  switch (zorDtKind(t)) {
  case ZOR_DT_INTEGER:
  case ZOR_DT_LONG:
  case ZOR_DT_SINGLE:
  case ZOR_DT_DOUBLE:
  case ZOR_DT_CURRENCY:
  case ZOR_DT_STRING:
  case ZOR_DT_VARIANT:
  case ZOR_DT_AUTO_OBJECT:
  case ZOR_DT_OBJECT_OUT:
  case ZOR_DT_OBJECT:
    return true;
  default:
    return false;
  }
}

static bool isUserTypeKind(zorDataType kind) {
  return kind == ZOR_DT_RECORD || kind == ZOR_DT_USER_DIALOG || kind == ZOR_DT_APP_DIALOG ||
         kind == ZOR_DT_APP_DATA;
}

// The procedure's local-name pool, made on first use (duplicates refused).
static zorNamePool *localNamePool(zorParser &P) {
  // A failed creation leaves the pointer null, so the next name tries again. leaveProcedure
  // destroys the pool, which gives each procedure its own.
  zorDeclState &st = declState(P);
  if (!st.localNames && createNamePool(P.heap, 512, ZOR_POOL_DUP_ERROR, 41, &st.localNames) != 0)
    st.localNames = nullptr;
  return st.localNames;
}

static void addLocalName(zorParser &P, const char *name) {
  zorNamePool *pool = localNamePool(P);
  uint16_t index;
  // A missing pool is turned into an error code so that both failures share one report. The result
  // -120 is the one non-zero code that passes without a message.
  int16_t r = pool ? addPoolName(pool, name, &index) : -103;
  if (r != 0 && r != -120) reportNoText(P, ZOR_ERR_NAME_POOL_ADD, "Cannot record the local name", name);
}

// NUL-separated names ended by an empty name, in the compile heap.
static char *collectParamNames(zorParser &P, const zorParamNode *params, int count) {
  // The size starts at 1 for the closing empty name. Parameters a and bc need 1 + 2 + 3 = 6 bytes;
  // no parameters at all give a single NUL.
  uint32_t size = 1;
  const zorParamNode *p = params;
  for (int i = 0; i < count && p; ++i, p = p->next) size += lstrlenA(p->name) + 1;
  char *names = static_cast<char *>(P.alloc(size));
  if (!names) return nullptr;
  char *w = names;
  p = params;
  // This walk must visit the same nodes under the same limit as the measuring loop above, or the
  // copies would not match the allocated size.
  for (int i = 0; i < count && p; ++i, p = p->next) {
    int len = lstrlenA(p->name);
    memcpy(w, p->name, len + 1);
    w += len + 1;
  }
  *w = 0;
  return names;
}

// Turns a parsed header into a descriptor on the procedure's entry and, for a definition, into
// parameter symbols and the current procedure. Most errors are reported and replaced by a usable
// value so that compiling can go on. The result is the parameter count, cut to the limit.
int declareProcedureHeader(zorParser &P, zorProcSymbol *proc, int32_t form,
                           zorParamNode *params, bool isDeclare, zorDataType declaredType,
                           const char *library, const char *alias) {
  int total = 0;
  for (zorParamNode *p = params; p; p = p->next) ++total;
  // A null entry means defineProcedureSymbol refused the header and has reported it where needed;
  // only the count is still of use to the caller.
  if (!proc) return total > ZOR_PARAM_LIMIT ? ZOR_PARAM_LIMIT : total;
  zorDeclState &st = declState(P);
  zorInstance *inst = P.instance;
  const char *name = proc->name;
  bool isFunction = st.headerIsFunction;
  // ByVal and Any are accepted only in this form, a DECLARE of a DLL routine by name or ordinal.
  bool dllForm = form >= ZOR_HDR_DLL_BY_NAME && isDeclare;

  // 1. Return type.
  zorDataType ret;
  if (!isFunction) {
    if (declaredType) P.raiseErrorf(ZOR_ERR_SUB_HAS_NO_TYPE);
    ret = ZOR_DT_VOID;
  } else {
    zorDataType t = declaredType;
    // An invalid type is reset to zero after the report, so the recorded or default type below
    // takes its place.
    if (t && !validFunctionType(t)) {
      P.raiseErrorf(ZOR_ERR_INVALID_FUNCTION_TYPE);
      t = 0;
    }
    zorDataType recorded = proc->datatype;
    if (t && recorded && t != recorded) P.raiseErrorf(ZOR_ERR_FUNCTION_TYPE_CONFLICT, name);
    // The written type comes first, then the one recorded on the entry, then the default for the
    // name. An entry that had none records the outcome.
    ret = t ? t : recorded ? recorded : declDefaultType(P, name);
    if (!recorded) proc->datatype = ret;
  }

  // 2. Parameter count and names.
  int count = total;
  // The count has to be cut before the words are filled, because that array holds exactly
  // ZOR_PARAM_LIMIT entries. Parameters past the limit get neither a word nor a symbol.
  if (count > ZOR_PARAM_LIMIT) {
    P.raiseErrorf(ZOR_ERR_TOO_MANY_PARAMS);
    count = ZOR_PARAM_LIMIT;
  }
  char *paramNames = collectParamNames(P, params, count);
  if (!paramNames) reportNoText(P, ZOR_ERR_NAME_POOL_ADD, "Cannot record the parameter names of", name);

  // 3. Parameter words.
  zorDataType words[ZOR_PARAM_LIMIT];
  zorParamNode *node = params;
  for (int j = 0; j < count; ++j, node = node->next) {
    uint32_t w = node->word;
    if (w == 0) {
      P.raiseErrorf(ZOR_ERR_PARAMETER_TYPE_UNKNOWN, node->name);
      w = ZOR_DT_DOUBLE;
    }
    if ((w & ZOR_DT_BYVALUE) && !dllForm) {
      P.raiseErrorf(ZOR_ERR_BYVAL_NOT_EXTERNAL, node->name);
      w &= ~ZOR_DT_BYVALUE;
    }
    if (zorDtKind(w) == ZOR_DT_ANY && (!dllForm || (w & ZOR_DT_ARRAY))) {
      P.raiseErrorf(ZOR_ERR_ANY_NOT_ALLOWED, node->name);
      // The kind becomes Double and the part above the low 16 bits is cleared, while the other low
      // bits are kept.
      w = (w & ~(zorDataType)ZOR_DT_KIND_MASK & 0xFFFF) | ZOR_DT_DOUBLE;
    }
    words[j] = w;
  }

  // 4. A DECLARE of an entry that already has a declaration.
  if (isDeclare && proc->decls) {
    // The return comes before any descriptor is built, so the earlier declaration stays as it was.
    P.raiseErrorf(ZOR_ERR_PROC_REDEFINITION, name);
    return count;
  }

  // 5. SUB MAIN takes nothing and gives nothing.
  if (lstrcmpiA(name, "main") == 0 && (count > 0 || isFunction))
    P.raiseErrorf(ZOR_ERR_INVALID_SUB_MAIN);

  // 6. A definition must match its declaration.
  zorProcDescriptor *newest = proc->decls;
  if (newest) {
    // The counts are compared first so that the loop never reads past the declared parameters.
    // Whole words are compared, so a differing array or optional mark is a mismatch even when the
    // kinds agree.
    bool same = newest->paramCount == count;
    for (int j = 0; same && j < count; ++j) same = newest->params()[j] == words[j];
    if (!same) P.raiseErrorf(ZOR_ERR_DIFFERS_FROM_DECLARATION, name);
  }

  // 7. Parameters of a definition become frame slots of the procedure.
  if (!isDeclare) {
    zorSymbolTable *locals = scopeTable(inst, ZOR_SCOPE_PROCEDURE, false);
    node = params;
    for (int j = 0; j < count && locals; ++j, node = node->next) {
      // A repeated name gets no second symbol, but j still advances, so the parameters after it
      // keep their own frame positions.
      if (locals->find(node->name)) {
        P.raiseErrorf(ZOR_ERR_VARIABLE_REDEFINITION, node->name);
        continue;
      }
      zorVarSymbol *v = newSymbol<zorVarSymbol>(inst, false, node->name);
      if (!v) continue;
      v->kind = ZOR_SYM_PARAM;
      v->storageClass = ZOR_SC_LOCAL;
      // The optional mark is left out of the variable's type; it remains in words, which is what a
      // new descriptor receives.
      v->datatype = words[j] & ~ZOR_DT_MISSING;
      v->slot = paramFramePosition((uint16_t)j);
      if (v->datatype & ZOR_DT_ARRAY)
        v->arrayDescr = newArrayDescr(P, 0, v->datatype & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY | ZOR_DT_BYVALUE));
      if (!locals->insert(inst, v)) {
        delete v;
        continue;
      }
      if (P.compiling && isUserTypeKind(zorDtKind(v->datatype))) {
        zorRecordTypeSymbol *type = classRecordOf(inst, zorDtHigh(v->datatype));
        if (type) declEmitTypeLayout(P, type);
      }
      addLocalName(P, node->name);
    }
  }

  // 8. The declaration of this header.
  zorProcDescriptor *decl = nullptr;
  if (!isDeclare && newest && newest->convention == ZOR_CONV_DECLARED) {
    // The definition takes over the DECLARE's descriptor instead of adding another, which keeps
    // its call number. Changing the convention is also what stops checkUndefinedProcedures from
    // reporting the name.
    newest->convention = ZOR_CONV_DEFINED;
    decl = newest;
  } else {
    zorProcDeclSpec spec;
    spec.paramCount = (uint16_t)count;
    spec.resultType = ret;
    spec.paramTypes = words;
    spec.paramNames = paramNames;
    spec.invokeKind = ZOR_INVOKE_FUNC;
    if (!isDeclare) {
      spec.convention = ZOR_CONV_DEFINED;
      spec.bindingKind = ZOR_BIND_ENGINE;
    } else if (form == ZOR_HDR_NO_LIBRARY) {
      spec.convention = ZOR_CONV_DECLARED;
      spec.bindingKind = ZOR_BIND_ENGINE;
    } else if (form == ZOR_HDR_SCRIPT_LIBRARY) {
      spec.convention = ZOR_CONV_SCRIPT_LIB;
      spec.bindingKind = ZOR_BIND_ENGINE;
      spec.library = library ? library : "";
      spec.entry = alias ? alias : name;
    } else {
      spec.convention = ZOR_CONV_DLL;
      spec.bindingKind = ZOR_BIND_DLL;
      spec.library = library ? library : "";
      // In any other DLL form the form value is itself the ordinal, stored in 16 bits, and the
      // alias is not used.
      if (form == ZOR_HDR_DLL_BY_NAME)
        spec.entry = alias ? alias : name;
      else
        spec.ordinal = (uint16_t)form;
    }
    zorStatus status = 0;
    decl = buildProcDescriptor(inst, false, spec, &status);
    // A null descriptor with a zero status is reported as out of memory. The entry then gains no
    // declaration, so discardProcedureScope can still remove a new one.
    if (!decl) {
      P.raiseErrorf(status ? status : ZOR_ERR_OUT_OF_MEMORY);
      return count;
    }
    proc->addDeclaration(decl);
  }

  // 9. A definition is numbered and becomes the current procedure.
  if (!isDeclare) {
    // A negative number means none has been given yet. One that is already there is kept, so code
    // that refers to it stays valid.
    if (decl->callNumber < 0) decl->callNumber = declAddProcName(P, name);
    st.procNumber = decl->callNumber;
    st.currentProc = proc;
  }

  // 10.
  proc->flags |= ZOR_PROC_USED | ZOR_PROC_DECLARED;

  // 11. Kept declarations get their image entry at once.
  if (isDeclare && form != ZOR_HDR_NO_LIBRARY && decl->callNumber < 0 && P.compiling &&
      (P.optionBytes[ZOR_OPT_PROCEDURES] & (P.inInclude ? ZOR_KEEP_INCLUDED : ZOR_KEEP_SOURCE)))
    declNumberExternal(P, name, decl);
  return count;
}

// ---- function result ------------------------------------------------------------------

zorVarSymbol *declareResultVariable(zorParser &P) {
  // The result variable is a local entry under the function's own name. Its type and slot are
  // still open here; placeFunctionResult sets them once the header has a descriptor.
  zorDeclState &st = declState(P);
  st.resultVar = nullptr;
  zorProcSymbol *proc = st.headerProc;
  if (!proc || !st.headerIsFunction || st.headerIsDeclare) return nullptr;
  zorSymbolTable *locals = scopeTable(P.instance, ZOR_SCOPE_PROCEDURE, false);
  if (!locals) return nullptr;
  zorVarSymbol *v = newSymbol<zorVarSymbol>(P.instance, false, proc->name);
  if (!v) return nullptr;
  v->kind = ZOR_SYM_FUNC_RESULT;
  v->storageClass = ZOR_SC_LOCAL;
  if (!locals->insert(P.instance, v)) {
    delete v;
    return nullptr;
  }
  st.resultVar = v;
  return v;
}

uint16_t placeFunctionResult(zorParser &P) {
  zorDeclState &st = declState(P);
  zorVarSymbol *v = st.resultVar;
  zorProcSymbol *proc = st.headerProc;
  // Without a result variable or a descriptor there is nothing to place and the size is 0, so this
  // must run after declareProcedureHeader.
  if (!v || !proc || !proc->decls) return 0;
  zorProcDescriptor *decl = proc->decls;
  zorDataType ret = decl->resultType;
  zorDataType kind = zorDtKind(ret);
  uint32_t size = (kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT || kind == ZOR_DT_OBJECT)
                      ? 4
                      : typeStorageSize(P.instance, ret | ZOR_DT_BYVALUE, false);
  // Sizes are rounded up to a multiple of 4: 2 becomes 4, and 8 stays 8.
  uint16_t rounded = (uint16_t)((size + 3) & ~3u);
  v->datatype = ret;
  // The result lies below 12 fixed longwords and one longword for each parameter. With two
  // parameters a 4-byte result gets slot -4 * 14 - 4 = -60, and an 8-byte one gets -64.
  v->slot = (int16_t)(-4 * (12 + (int)decl->paramCount) - rounded);
  return rounded;
}

// ---- scope ------------------------------------------------------------------------------

void setProcedureScope(zorParser &P, uint16_t scopeFlags) {
  zorDeclState &st = declState(P);
  st.procScopeFlags = scopeFlags;
  // Only bit 2 of the flags makes the static mark: flags of 3 give 2, flags of 1 give 0.
  st.staticMark = (scopeFlags & 2) ? 2 : 0;
}

// Drops the procedure-local name and type tables (their entries with them).
static void dropProcedureTables(zorParser &P) {
  zorScopeTables *t = scopeTablesOf(P.instance, false);
  if (!t) return;
  delete t->procedureNames;
  t->procedureNames = nullptr;
  delete t->procedureTypes;
  t->procedureTypes = nullptr;
}

static void leaveProcedure(zorParser &P) {
  // The tables go before the pointers are cleared, and resultVar must be cleared with them because
  // its symbol lived in the dropped name table. A number of -1 stands for no current procedure.
  zorDeclState &st = declState(P);
  if (st.localNames) {
    destroyNamePool(st.localNames);
    st.localNames = nullptr;
  }
  dropProcedureTables(P);
  st.headerProc = nullptr;
  st.currentProc = nullptr;
  st.resultVar = nullptr;
  st.procNumber = -1;
  st.inProcedure = 0;
  st.staticMark = 0;
  st.procScopeFlags = 0;
}

void discardProcedureScope(zorParser &P) {
  zorDeclState &st = declState(P);
  zorProcSymbol *p = st.headerProc;
  // An entry without a declaration comes from a header that was never completed. It is taken out
  // of the module table before the delete so that the table keeps no dangling pointer; an entry
  // with a DECLARE stays.
  if (p && !p->decls) {
    zorScopeTables *t = scopeTablesOf(P.instance, false);
    if (t && t->moduleNames) t->moduleNames->remove(p);
    delete p;
  }
  leaveProcedure(P);
}

void endProcedure(zorParser &P) {
  zorDeclState &st = declState(P);
  zorInstance *inst = P.instance;

  declCloseOpenFors(P);

  zorScopeTables *t = scopeTablesOf(inst, false);
  if (t && t->labels) {
    zorSymbol *cursor = nullptr;
    for (zorSymbol *e = t->labels->nextInOrder(&cursor, true); e;
         e = t->labels->nextInOrder(&cursor, false)) {
      zorLabelSymbol *l = dynamic_cast<zorLabelSymbol *>(e);
      // An offset of 0 marks a label that was named but never placed. The labels belong to this
      // procedure alone, so the table is dropped after the check.
      if (l && l->codeOffset == 0) P.raiseErrorf(ZOR_ERR_LABEL_MISSING, l->name);
    }
    delete t->labels;
    t->labels = nullptr;
  }

  zorProcSymbol *proc = st.currentProc;
  // An image is stored only if the header got as far as being numbered. The parameter types and
  // names are passed as pointers into the descriptor.
  if (proc && proc->decls && st.procNumber >= 0) {
    zorProcDescriptor *decl = proc->decls;
    zorProcImage image = {};
    image.number = st.procNumber;
    image.paramCount = decl->paramCount;
    image.resultType = decl->resultType;
    image.paramTypes = decl->params();
    image.scopeFlags = st.procScopeFlags;
    image.firstLine = (uint32_t)st.procFirstLine;
    image.endLine = (uint32_t)sourceLine(P);
    image.paramNames = decl->paramNames;
    declStoreProcedure(P, image);
  }

  if (zorFrameState *fs = frameStateOf(P)) {
    fs->reset();
    fs->restoreModuleMarks();
  }

  // "Used" means used in the procedure being compiled.
  if (t) {
    // These tables outlive the procedure, so their marks are reset for the next one. The
    // procedure's own tables need no reset, as leaveProcedure deletes them.
    if (t->moduleNames) t->moduleNames->clearAllUsed();
    if (t->moduleTypes) t->moduleTypes->clearAllUsed();
    if (t->permanentNames) t->permanentNames->clearAllUsed();
    if (t->permanentTypes) t->permanentTypes->clearAllUsed();
  }
  // This comes last because it clears the current procedure, its number and its scope flags, which
  // the image above is built from.
  leaveProcedure(P);
}

// Meant for the point where all definitions have been seen, since a DECLARE whose definition is
// still to come would be reported too.
void checkUndefinedProcedures(zorParser &P) {
  zorScopeTables *t = scopeTablesOf(P.instance, false);
  if (!t || !t->moduleNames) return;
  zorSymbol *cursor = nullptr;
  for (zorSymbol *e = t->moduleNames->nextInOrder(&cursor, true); e;
       e = t->moduleNames->nextInOrder(&cursor, false)) {
    if (e->kind != ZOR_SYM_PROC || e->storageClass == ZOR_SC_GLOBAL) continue;
    zorProcSymbol *p = dynamic_cast<zorProcSymbol *>(e);
    if (!p) continue;
    bool declaredOnly = false;
    // The convention is still the declared one only if no definition took the descriptor over. DLL
    // and script library declarations carry conventions of their own and are therefore not
    // reported.
    for (zorProcDescriptor *d = p->decls; d; d = d->next)
      if (d->convention == ZOR_CONV_DECLARED) declaredOnly = true;
    if (declaredOnly)
      P.raiseErrorf(ZOR_ERR_DECLARED_NOT_DEFINED,
                    p->datatype == ZOR_DT_VOID ? "Subprogram" : "Function", p->name);
  }
}

// Null outside a procedure, and also while a definition's header has not yet been completed.
zorProcSymbol *currentProcedure(zorParser &P) { return declState(P).currentProc; }
int16_t currentProcedureNumber(zorParser &P) { return declState(P).procNumber; }
