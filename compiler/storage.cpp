// Storage of a declared variable, once: a frame slot (locals), a module
// data slot (module variables and STATIC locals), a global number (globals);
// the variable flags that the typed-data pass selects by; and the record in
// the image's variable table of its scope.
#include "storage.h"
#include "actions.h"
#include "classids.h"
#include "datatype.h"
#include "decl.h"
#include "declhooks.h"
#include "declstate.h"
#include "errors.h"
#include "frame.h"
#include "image.h"
#include "modformat.h"
#include "names_deps.h"
#include "parser.h"
#include "procdesc.h"
#include "symbols.h"

// The OR of a record type's field flags (statement generators).
uint16_t recordFieldFlags(zorInstance *instance, zorDataType datatype, int depth);

namespace {

bool isObjectKind(zorDataType kind) {
  return kind == ZOR_DT_AUTO_OBJECT || kind == ZOR_DT_OBJECT_OUT || kind == ZOR_DT_OBJECT;
}

// User record kinds whose high word names a layout (not objects, not dialog values).
bool isLayoutKind(zorDataType kind) {
  return (kind & ZOR_DT_RECORD) && !isObjectKind(kind) && kind != ZOR_DT_DIALOG_DESCR;
}

// The datatype as the image records it (high word: class id or layout
// number) and the variable flags of its value.
struct Recorded {
  zorDataType datatype;
  uint16_t flags;
};

Recorded recordedType(zorParser &P, zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  Recorded r{dt, 0};
  if (isObjectKind(kind)) {
    r.flags = ZOR_VF_OBJECT;
    // The high word is the module-local class id: the class goes into the
    // class table, through which the loader maps it.
    zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(dt));
    if (t && (t->datatype & 0x22FF) == ZOR_DT_OBJECT) {
      auto *cls = static_cast<zorClassTypeSymbol *>(t);
      noteUsedClass(P, cls);
      if (cls->findLocalMember("_decRef")) r.flags |= ZOR_VF_OBJECT_DECREF;
      if (cls->classFlags & ZOR_CLASS_CREATE_ON_DECL) r.flags |= ZOR_VF_OBJECT_CLASSFLAG;
    }
  } else if (isLayoutKind(kind)) {
    zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(dt));
    if (t) {
      uint16_t layout = declEmitTypeLayout(P, t);
      if (layout != 0xFFFF) {
        r.datatype = zorMakeDataType(dt & 0xFFFF, layout);
        r.flags = recordFieldFlags(P.instance, dt, 0);  // the layout's accumulated field flags
      }
    }
  } else if (kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT) {
    r.flags = ZOR_VF_STRING_VARIANT;
  } else if (kind == ZOR_DT_DIALOG_DESCR) {
    r.flags = ZOR_VF_DIALOG;
  }
  return r;
}

// Kinds that live in the descriptor area (8-byte descriptors).
bool takesDescriptor(zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  return zorDtIsArray(dt) || kind == ZOR_DT_STRING || kind == ZOR_DT_USER_DIALOG ||
         kind == ZOR_DT_DIALOG_DESCR;
}

void giveStorage(zorParser &P, zorFrameState &f, zorVarSymbol *v) {
  zorDeclState &st = declState(P);
  zorDataType dt = v->datatype;
  bool global = v->storageClass == ZOR_SC_GLOBAL;
  bool staticLocal = v->storageClass == ZOR_SC_LOCAL && (v->flags & ZOR_VAR_STATIC);
  bool moduleArea = v->storageClass == ZOR_SC_MODULE || staticLocal;

  Recorded rec;
  if (zorDtIsArray(dt)) {
    Recorded element = recordedType(P, dt & ~(ZOR_DT_ARRAY | ZOR_DT_DYNARRAY));
    uint16_t layout = addArrayLayout(P, v, element.datatype);
    rec.datatype = zorMakeDataType(dt & 0xFFFF, layout);
    rec.flags = ZOR_VF_ARRAY;
  } else {
    rec = recordedType(P, dt);
  }

  uint16_t size = zorDtIsArray(dt) ? 8 : typeStorageSize(P.instance, dt | ZOR_DT_BYVALUE, false);
  int32_t slot;
  if (global) {
    zorImageBuilder *b = imageOf(P);
    if (!b) {
      P.compileError(ZOR_ERR_INTERNAL);
      return;
    }
    // Global numbers start at 1 (0 means none in the module's references).
    if (b->globalNumbers >= ZOR_MAX_GLOBALS) {
      P.fatal(ZOR_ERR_TOO_MANY_GLOBALS, ZOR_ERR_TOO_MANY_GLOBALS);
      throw zorCompileAbort{ZOR_ERR_TOO_MANY_GLOBALS};
    }
    slot = ++b->globalNumbers;
  } else {
    // A module-area variable met inside a procedure grows the module's
    // area and leaves the procedure's tops as they were.
    bool switchPools = st.inProcedure && moduleArea;
    uint16_t procTops[2];
    if (switchPools) {
      f.saveMarks(procTops);
      f.restoreModuleMarks();
    }
    slot = takesDescriptor(dt) ? f.allocDescrSlot() : f.allocValueSlot(dt);
    if (switchPools) {
      f.saveModuleMarks();
      f.restoreMarks(procTops);
    }
  }
  v->slot = (int16_t)slot;

  uint16_t flags = rec.flags;
  if (!staticLocal) flags |= ZOR_VF_NOT_STATIC;
  flags |= v->flags & ZOR_VF_ENTRY100;
  if (staticLocal) v->storageClass = ZOR_SC_MODULE;

  int16_t scope;
  if (global) {
    scope = ZOR_IMAGE_SCOPE_GLOBAL;
  } else if (v->storageClass == ZOR_SC_MODULE && !staticLocal) {
    scope = ZOR_IMAGE_SCOPE_MODULE;
  } else {
    scope = st.procNumber;
    // A procedure whose header was refused has no tables; the compile
    // already failed, so nothing is recorded.
    if (scope < 0) return;
  }
  // An unnamed variable is recorded as "_" all the same: the typed-data pass
  // must initialise and release its value like any other.
  recordVariable(P, v->name ? v->name : "_", rec.datatype, flags, size, (uint16_t)slot, scope);
}

}  // namespace

zorDataType imageDatatypeOf(zorParser &P, zorDataType dt) {
  if (zorDtIsArray(dt)) return dt;
  return recordedType(P, dt).datatype;
}

void assignVariableStorage(zorParser &P, zorVarSymbol *var) {
  if (!var || var->slot != -1 || (var->flags & ZOR_VAR_IS_ME)) return;
  if (var->kind == ZOR_SYM_CONST) {
    placeConstant(P, static_cast<zorConstSymbol *>(var));
    return;
  }
  if (var->kind != ZOR_SYM_VAR) return;
  zorFrameState *f = frameStateOf(P);
  if (!f) {
    P.fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    return;
  }
  // The image's limits end the compile by unwinding; where that may not
  // cross (outside the driver or inside a host callback) it stops here.
  if (P.compiling && !P.hostDepth) {
    giveStorage(P, *f, var);
    return;
  }
  try {
    giveStorage(P, *f, var);
  } catch (const zorCompileAbort &) {
  }
}

// ---- numbering of external procedures -----------------------------------------

namespace {

template <class F> void guarded(zorParser &P, F &&f) {
  if (P.compiling && !P.hostDepth) {
    f();
    return;
  }
  try {
    f();
  } catch (const zorCompileAbort &) {
  }
}

}  // namespace

void declNumberExternal(zorParser &P, const char *name, zorProcDescriptor *decl) {
  if (!decl || decl->callNumber >= 0) return;
  guarded(P, [&] {
    // A procedure of another script goes to the external declarations; a
    // DLL entry to the call table.
    if (decl->bindingKind == ZOR_BIND_DLL)
      addCallEntry(P, name, decl);
    else
      emitDeclSignature(P, decl, name);
  });
}

void assignExternalProcNumber(zorParser &P, zorProcDescriptor *decl, const char *name) {
  if (!decl || decl->callNumber >= 0) return;
  guarded(P, [&] { addCallEntry(P, name, decl); });
}
