// The image builder's layout table and the layouts that variable storage
// makes (array shapes).
#include <string.h>
#include <string>
#include <vector>
#include "actions.h"
#include "classids.h"
#include "datatype.h"
#include "declhooks.h"
#include "scope.h"
#include "signature.h"
#include "decl.h"
#include "errors.h"
#include "image.h"
#include "modformat.h"
#include "modio.h"
#include "names_deps.h"
#include "procdecl.h"
#include "procdesc.h"
#include "opcodes.h"
#include "parser.h"
#include "storage.h"
#include "symbols.h"

namespace {

// Both are needed by addCallEntry, which stands before their definitions further down.
zorClassTypeSymbol *classOfObjectType(zorParser &P, zorDataType dt);
void noteObjectType(zorParser &P, zorDataType dt);

// The throw after P.fatal makes sure control does not come back here, so callers can go on after a
// failed check without a return of their own.
[[noreturn]] void fatalTable(zorParser &P, int16_t number) {
  P.fatal(number, number);
  throw zorCompileAbort{number};
}

// The image is made on first use, so the table functions can be called without anyone having
// opened it. Code that must not bring an image into being asks imageOf instead, as
// resetTrailingTables and onClassFirstUse do.
zorImageBuilder &builderOf(zorParser &P) {
  zorImageBuilder *b = imageOf(P);
  if (!b) {
    createImage(P, nullptr, P.classType);
    b = imageOf(P);
  }
  return *b;
}

}  // namespace

// Stores a private copy of `bytes`, so the caller may build the layout in a local buffer. The
// returned number is the place in b.layouts, which datatypes then carry in their high half.
uint16_t addRecordLayout(zorParser &P, const uint8_t *bytes, uint16_t size) {
  zorImageBuilder &b = builderOf(P);
  // The highest number handed out is ZOR_MAX_LAYOUTS - 1. The check comes before the allocation,
  // so nothing is left behind when the table is full.
  if (b.layoutCount > ZOR_MAX_LAYOUTS - 1) fatalTable(P, ZOR_ERR_TOO_MANY_RECORD_TYPES);
  uint16_t padded = (uint16_t)zorPad4(size);
  auto *copy = static_cast<uint8_t *>(P.alloc(padded ? padded : 4));
  if (!copy) fatalTable(P, ZOR_ERR_OUT_OF_MEMORY);
  // The bytes between `size` and the padded end would otherwise hold whatever the allocator left
  // there.
  memset(copy, 0, padded ? padded : 4);
  memcpy(copy, bytes, size);
  b.layouts[b.layoutCount].bytes = copy;
  // The padded length is recorded, not the length the caller passed.
  b.layouts[b.layoutCount].size = padded;
  return b.layoutCount++;
}

// Builds a 12-byte head followed by one pair of 16-bit bounds per dimension, and hands it to
// addRecordLayout. A variable without a descriptor gives a layout with no dimensions and a zero
// descriptor word. Equal shapes are not merged: a second call adds a second layout.
uint16_t addArrayLayout(zorParser &P, const zorVarSymbol *var, zorDataType elementType) {
  const auto *d = static_cast<const zorArrayDescr *>(var->arrayDescr);
  // A dynamic array's shape is fixed only at run time: no dimension words.
  uint8_t dims = (d && !(var->datatype & ZOR_DT_DYNARRAY)) ? d->dimensions : 0;
  // Sized for the largest count a uint8_t can hold, 255 dimensions, so the loop below cannot run
  // past the end.
  uint8_t bytes[12 + 4 * 255];
  zorArrayLayoutHead h;
  h.size = (uint16_t)zorArrayLayoutSize(dims);
  h.elementType = elementType;
  h.dims = dims;
  h.descriptorWord = d ? d->elementSize : 0;
  bytes[0] = ZOR_LAYOUT_ARRAY;
  bytes[1] = 0;
  writeRecord(bytes, h);
  bytes[0] = ZOR_LAYOUT_ARRAY;
  for (uint8_t i = 0; i < dims; ++i) {
    // The bounds lie as consecutive pairs. Dimension 0 goes to bytes 12 and 14, dimension 1 to
    // bytes 16 and 18.
    const int16_t *pair = d->bounds() + 2 * i;
    zorWriteU16(bytes + 12 + 4 * i, (uint16_t)pair[0]);
    zorWriteU16(bytes + 14 + 4 * i, (uint16_t)pair[1]);
  }
  return addRecordLayout(P, bytes, h.size);
}

// ---- record layouts ----------------------------------------------------------------

uint16_t recordFieldFlags(zorInstance *instance, zorDataType datatype, int depth);

namespace {

// Types named by layout number, answered from the layouts built so far (the
// field datatypes of a layout carry layout numbers, not type ids).
class LayoutTypes : public zorTypeSource {
public:
  LayoutTypes(zorInstance *instance, const zorImageBuilder &b) : zorTypeSource(instance), b(b) {}
  // Finds the name by stepping over the field names. With fields a and b in type T the text is a,
  // b, T, each closed by a NUL, so two steps land on T. The result points into the stored layout
  // and is not a copy. Arrays and unknown numbers have no name and give null.
  const char *typeName(uint16_t id) const override {
    if (id >= b.layoutCount || b.layouts[id].bytes[0] == ZOR_LAYOUT_ARRAY) return nullptr;
    const uint8_t *lay = b.layouts[id].bytes;
    size_t head = lay[0] == ZOR_LAYOUT_ADT ? ZOR_ADT_LAYOUT_HEAD : ZOR_RECORD_LAYOUT_HEAD;
    // The field count is a 16-bit value, low byte first, at offset 24 in an ADT layout and at 14
    // in a record layout.
    uint16_t fields = (uint16_t)(lay[lay[0] == ZOR_LAYOUT_ADT ? 24 : 14] |
                                 lay[lay[0] == ZOR_LAYOUT_ADT ? 25 : 15] << 8);
    const char *n = reinterpret_cast<const char *>(lay + head + ZOR_LAYOUT_FIELD_SIZE * fields);
    for (uint16_t i = 0; i < fields; ++i) n += strlen(n) + 1;
    return n;  // the type name follows the field names
  }
  // The signature lies at bytes 8 to 11, low byte first, for records and ADTs alike. Zero is the
  // answer for an array or a number not yet built.
  uint32_t layoutSignature(uint16_t id) const override {
    if (id >= b.layoutCount || b.layouts[id].bytes[0] == ZOR_LAYOUT_ARRAY) return 0;
    const uint8_t *p = b.layouts[id].bytes + 8;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  }
  // Held by reference, so lookups also see layouts added after construction.
  const zorImageBuilder &b;
};

// Expects a kind already masked with ZOR_DT_KIND_MASK; a full datatype with an id in its high half
// would not match.
bool isObjectKind(zorDataType kind) { return kind == 0x2003 || kind == 0x2005 || kind == 0x2008; }

// Works depth first: the layouts of nested types are added before the type's own, because a field
// has to carry the number of a layout that already exists. Returns the layout number, the class id
// for an object type, or 0xFFFF when no layout could be made.
uint16_t buildTypeLayout(zorParser &P, zorRecordTypeSymbol *type, int depth) {
  // 0xFFFF marks a type not laid out yet. Any other value is the number from an earlier call, so a
  // type used by many fields is written once.
  if (type->layoutIndex != 0xFFFF) return type->layoutIndex;
  zorDataType typeKind = type->datatype & ZOR_DT_KIND_MASK;
  if (isObjectKind(typeKind)) {
    // A class has no layout: it is named by its class id, through the class
    // table.
    noteUsedClass(P, static_cast<zorClassTypeSymbol *>(type));
    return zorDtHigh(type->datatype);
  }
  if (typeKind == ZOR_DT_APP_DATA) {
    // Its layout names the call-table entries of its support procedures.
    grammarPending(P, "addCallEntry");
    return 0xFFFF;
  }
  // A type that contains itself is refused by TYPE; the depth bounds any
  // other cycle.
  if (depth > 32) {
    // The outermost type has depth 0, so 33 levels pass and the 34th is refused.
    P.compileError(ZOR_ERR_INTERNAL);
    return 0xFFFF;
  }
  std::vector<zorSignatureField> fields;
  std::string names;
  zorSymbol *cursor = nullptr;
  for (zorSymbol *m = type->nextMember(&cursor, true); m; m = type->nextMember(&cursor, false)) {
    auto *f = static_cast<zorFieldSymbol *>(m);
    // The datatype is taken over as it stands. Only the nested record case below replaces it,
    // since there the high half must become a layout number.
    zorSignatureField fd{m->datatype, f->offset, 0};
    zorDataType kind = m->datatype & ZOR_DT_KIND_MASK;
    if (kind == ZOR_DT_STRING || kind == ZOR_DT_VARIANT) {
      fd.flags = ZOR_VF_STRING_VARIANT;
    } else if (isObjectKind(kind)) {
      fd.flags = ZOR_FF_OBJECT;
      // An object field keeps its class id in the datatype; its class is marked used, but no
      // layout is built for it.
      if (zorRecordTypeSymbol *c = classRecordOf(P.instance, zorDtHigh(m->datatype))) c->markUsed();
    } else if ((kind & ZOR_DT_RECORD) && kind != ZOR_DT_DIALOG_DESCR) {
      zorRecordTypeSymbol *nested = classRecordOf(P.instance, zorDtHigh(m->datatype));
      uint16_t n = nested ? buildTypeLayout(P, nested, depth + 1) : 0xFFFF;
      // One nested type that fails makes the whole type fail. Nothing has been added for the outer
      // type and its layoutIndex is still 0xFFFF, so a later call tries again.
      if (n == 0xFFFF) return 0xFFFF;
      // The low 16 bits stay and the high half is exchanged. A field whose type id is 40 and whose
      // type became layout 3 is recorded with 3.
      fd.typeWord = zorMakeDataType(m->datatype & 0xFFFF, n);
      fd.flags = recordFieldFlags(P.instance, m->datatype, 0);
      if (kind == ZOR_DT_APP_DATA) fd.flags |= ZOR_FF_NESTED_ADT;
    }
    fields.push_back(fd);
    // A nameless field still adds its NUL. LayoutTypes::typeName skips exactly one string per
    // field and would return the wrong name if one were left out.
    names.append(m->name ? m->name : "").push_back('\0');
  }
  names.append(type->name ? type->name : "").push_back('\0');
  // An empty name closes the list. Fields a and b in type T give 7 bytes: three names of two bytes
  // each and this one.
  names.push_back('\0');

  size_t size = zorRecordLayoutSize(ZOR_RECORD_LAYOUT_HEAD, fields.size(), names.size());
  // Checked before the casts below, which would cut a larger size or count down to its low 16 bits
  // and leave a head that does not match its data.
  if (size > 0xFFFF || fields.size() > 0xFFFF) fatalTable(P, ZOR_ERR_SHARED_DATA_64K);
  std::vector<uint8_t> bytes(size, 0);
  zorRecordLayoutHead h;
  h.size = (uint16_t)size;
  zorImageBuilder &b = builderOf(P);
  // Made after the nested layouts are in the table, so that the signature can be computed from
  // their names and signatures by number.
  LayoutTypes types(P.instance, b);
  h.signature = computeRecordSignature(P.instance, &types, (uint16_t)fields.size(),
                                       fields.empty() ? nullptr : fields.data(), type->name);
  h.dataSize = type->layoutSize;
  h.fieldCount = (uint16_t)fields.size();
  // Only the lowest bit of the type's flags goes into the layout; the dialog bits are added from
  // the kind.
  h.flags = (uint16_t)(type->flags & 1);
  if (typeKind == ZOR_DT_USER_DIALOG) h.flags |= ZOR_LAYOUT_USER_DIALOG;
  if (typeKind == ZOR_DT_APP_DIALOG) h.flags |= ZOR_LAYOUT_APP_DIALOG;
  writeRecord(bytes.data(), h);
  for (size_t i = 0; i < fields.size(); ++i) {
    zorLayoutField lf;
    lf.datatype = fields[i].typeWord;
    lf.offset = fields[i].offset;
    lf.flags = fields[i].flags;
    writeRecord(bytes.data() + ZOR_RECORD_LAYOUT_HEAD + ZOR_LAYOUT_FIELD_SIZE * i, lf);
  }
  // The names start right behind the last field entry, which is where typeName looks for them.
  memcpy(bytes.data() + ZOR_RECORD_LAYOUT_HEAD + ZOR_LAYOUT_FIELD_SIZE * fields.size(), names.data(),
         names.size());
  uint16_t number = addRecordLayout(P, bytes.data(), (uint16_t)size);
  // Set last, so the type does not carry a number until its layout is really stored.
  type->layoutIndex = number;
  return number;
}

}  // namespace

// Entry point for callers outside this namespace. While a compile runs and hostDepth is zero,
// zorCompileAbort passes through to whoever runs the compile. In other situations it is caught
// here and the caller sees 0xFFFF, the same value as for a null type.
uint16_t declEmitTypeLayout(zorParser &P, zorRecordTypeSymbol *type) {
  if (!type) return 0xFFFF;
  if (P.compiling && !P.hostDepth) return buildTypeLayout(P, type, 0);
  try {
    return buildTypeLayout(P, type, 0);
  } catch (const zorCompileAbort &) {
    return 0xFFFF;
  }
}

// ---- external declarations, DLL entries and the call table ------------------------

namespace {

// A pool that would pass its 64 KB is the block it belongs to overflowing:
// `tooLarge` names that block's error.
uint16_t addTableName(zorParser &P, zorNamePool *pool, const char *name,
                      int16_t tooLarge = ZOR_ERR_LOAD_DATA_64K) {
  uint16_t index = 0;
  int16_t st = addPoolName(pool, name, &index);
  if (st == ZOR_POOL_ERR_TOO_LARGE) fatalTable(P, tooLarge);
  // A duplicate is no error here, since scripts and libraries are named again and again. Callers
  // that need one name per entry compare the index with their own count.
  if (st != 0 && st != ZOR_POOL_ERR_DUPLICATE) fatalTable(P, ZOR_ERR_INTERNAL);
  return index;
}

// The parameter types as the image records them: user types by layout number.
void layoutParamTypes(zorParser &P, const zorProcDescriptor *decl, zorDataType *out) {
  // `out` needs room for paramCount entries. Object types keep their class id, and a type whose
  // layout could not be built keeps its type id.
  for (uint16_t i = 0; i < decl->paramCount; ++i) {
    zorDataType dt = decl->params()[i];
    zorDataType kind = dt & ZOR_DT_KIND_MASK;
    if ((kind & ZOR_DT_RECORD) && !isObjectKind(kind) && kind != ZOR_DT_DIALOG_DESCR)
      if (zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(dt))) {
        uint16_t n = buildTypeLayout(P, t, 0);
        if (n != 0xFFFF) dt = zorMakeDataType(dt & 0xFFFF, n);
      }
    out[i] = dt;
  }
}

}  // namespace

namespace {

// Compares addresses, not signatures: two declarations with equal parameters are still different
// ones. An empty list holds nothing.
bool holds(const zorProcDescriptor *list, const zorProcDescriptor *decl) {
  for (; list; list = list->next)
    if (list == decl) return true;
  return false;
}

}  // namespace

// Goes from a declaration back to the name it was registered under. With a class its members are
// searched, without one the permanent names. Null means there is no name to give: the declaration
// belongs to the default member or was not found.
const char *registeredNameOf(zorParser &P, zorClassTypeSymbol *cls, const zorProcDescriptor *decl) {
  if (cls) {
    // Tested before the member walk, so a declaration of the default member gives null even if a
    // named member lists it too.
    if (cls->defaultMember && holds(cls->defaultMember->decls, decl)) return nullptr;
    zorSymbol *cursor = nullptr;
    for (zorSymbol *m = cls->nextMember(&cursor, true); m; m = cls->nextMember(&cursor, false))
      if (auto *member = dynamic_cast<zorMemberSymbol *>(m))
        if (holds(member->decls, decl)) return member->name;
    return nullptr;
  }
  zorSymbolTable *names = scopeTable(P.instance, ZOR_SCOPE_PERMANENT, false);
  if (!names) return nullptr;
  zorSymbol *cursor = nullptr;
  for (zorSymbol *s = names->nextInOrder(&cursor, true); s; s = names->nextInOrder(&cursor, false))
    if (auto *proc = dynamic_cast<zorProcSymbol *>(s))
      if (holds(proc->decls, decl)) return proc->name;
  return nullptr;
}

// Packs the parameter types as 32-bit words and puts them into the constant pool. Three parameters
// take 12 bytes; a declaration without any takes 4 zero bytes.
uint16_t poolParamTypes(zorParser &P, const zorProcDescriptor *decl) {
  std::vector<zorDataType> params(decl->paramCount ? decl->paramCount : 1, 0);
  layoutParamTypes(P, decl, params.data());
  uint8_t bytes[4 * 0x100];
  // An empty list still needs a place of its own to point at.
  uint32_t n = decl->paramCount ? 4u * decl->paramCount : 4u;
  // The buffer holds 256 parameters. This has to stay ahead of the memset and the loop, which both
  // trust `n` and the count to fit.
  if (n > sizeof bytes) fatalTable(P, ZOR_ERR_CONSTANT_SPACE);
  memset(bytes, 0, n);
  for (uint16_t i = 0; i < decl->paramCount; ++i) zorWriteU32(bytes + 4 * i, params[i]);
  return addPoolConstant(P, bytes, n);
}

// A missing or empty script name is recorded as "?", so the table still has something to point at.
uint16_t addScriptName(zorParser &P, const char *script) {
  zorImageBuilder &b = builderOf(P);
  uint16_t index = addTableName(P, b.extScripts, script && *script ? script : "?");
  // Tested on the index rather than on a count, so naming a script that is already within the
  // limit stays possible when the table is full.
  if (index >= ZOR_MAX_EXTERNAL_SCRIPTS) fatalTable(P, ZOR_ERR_TOO_MANY_EXTERNAL_SCRIPTS);
  return index;
}

// Adds one entry to two tables that run in step: the name pool and b.extDecls. The parameter types
// should already have passed through layoutParamTypes, because the signature is computed with
// LayoutTypes, which looks types up by layout number.
uint16_t addExternalDecl(zorParser &P, const char *script, const char *entryName,
                         zorDataType resultType, uint16_t paramCount, const zorDataType *paramTypes) {
  zorImageBuilder &b = builderOf(P);
  if (b.extDeclCount >= ZOR_MAX_EXTERNAL_DECLS) fatalTable(P, ZOR_ERR_TOO_MANY_EXTERNAL_DECLS);
  uint16_t scriptIndex = addScriptName(P, script);
  uint16_t index = addTableName(P, b.extDeclNames, entryName && *entryName ? entryName : "?");
  // The name's index is also the entry's index. If the pool gave back another one, the entry would
  // be filed under a different declaration's name.
  if (index != b.extDeclCount) fatalTable(P, ZOR_ERR_INTERNAL);
  LayoutTypes types(P.instance, b);
  zorExtDeclEntry &e = b.extDecls[index];
  e.signature = computeProcSignature(P.instance, entryName, &types, resultType, paramCount, paramTypes);
  e.scriptIndex = scriptIndex;
  return b.extDeclCount++;
}

// Records the declaration as an external one and leaves its index in decl->callNumber. The
// script's own name for it is used when the library information gives no entry name.
void emitDeclSignature(zorParser &P, zorProcDescriptor *decl, const char *name) {
  const char *library = nullptr, *entry = nullptr;
  uint16_t ordinal = 0;
  getProcDescriptorLibrary(decl, &library, &entry, &ordinal);
  // At least one element, so there is storage to point at even without parameters.
  std::vector<zorDataType> params(decl->paramCount ? decl->paramCount : 1);
  layoutParamTypes(P, decl, params.data());
  decl->callNumber = (int16_t)addExternalDecl(P, library, entry ? entry : name, decl->resultType,
                                              decl->paramCount, params.data());
}

// Files the library, the name used in the script and the way to find the export, by name or by
// ordinal. Libraries are shared between entries, while script names run in step with b.dllEntries.
uint16_t addDllEntry(zorParser &P, const char *library, const char *entryName, uint16_t ordinal,
                     const char *scriptName) {
  zorImageBuilder &b = builderOf(P);
  if (!library || !*library) fatalTable(P, ZOR_ERR_INTERNAL);
  // A library name without an extension takes the default one.
  std::string lib(library);
  // The dot is searched only behind the last separator. In C:\a.b\tool the file part begins at
  // position 7 and has no dot, so the result is C:\a.b\tool.dll; the dot in the directory does not
  // count.
  size_t base = lib.find_last_of("\\/:");
  base = base == std::string::npos ? 0 : base + 1;
  if (lib.find('.', base) == std::string::npos) lib += ".dll";
  uint16_t libIndex = addTableName(P, b.dllLibraries, lib.c_str());
  if (libIndex > ZOR_MAX_DLL_LIBRARIES - 1) fatalTable(P, ZOR_ERR_TOO_MANY_DLLS);
  if (b.dllEntryCount >= ZOR_MAX_DLL_ENTRIES) fatalTable(P, ZOR_ERR_TOO_MANY_DLL_FUNCS);
  uint16_t index =
      addTableName(P, b.dllProcNames, scriptName && *scriptName ? scriptName : "<defaultMember>",
                   ZOR_ERR_DEBUG_DATA_64K);
  // Same rule as for external declarations: name index and entry index must be equal.
  if (index != b.dllEntryCount) fatalTable(P, ZOR_ERR_INTERNAL);
  zorDllEntry &e = b.dllEntries[index];
  e.library = libIndex;
  // A null entry name means the export is found by number, and the flag tells the reader which of
  // the two meanings ordinalOrName has.
  if (entryName) {
    e.flags = 0;
    e.ordinalOrName = addTableName(P, b.dllEntryNames, entryName);
  } else {
    e.flags = ZOR_DLL_BY_ORDINAL;
    e.ordinalOrName = ordinal;
  }
  return b.dllEntryCount++;
}

// Gives a declaration its place in the call table and remembers it in decl->callNumber. What goes
// into def.slot depends on the binding: a DLL entry, a method number, an external-procedure number
// or a place in the constant pool. The matching flag says which, so flag and slot must be changed
// together.
int16_t addCallEntry(zorParser &P, const char *name, zorProcDescriptor *decl) {
  // A number of zero or more means the entry exists already, so repeated calls share it.
  if (decl->callNumber >= 0) return decl->callNumber;
  zorImageBuilder &b = builderOf(P);
  if (b.callCount > ZOR_MAX_CALL_ENTRIES - 1) fatalTable(P, ZOR_ERR_TOO_MANY_DLL_FUNCS);
  zorCallDef def;
  def.resultType = (uint16_t)decl->resultType;
  def.callConv = decl->convention;
  def.invokeFlags = decl->invokeKind;
  def.interfaceType = decl->classType;
  if (decl->flags & 0x20) def.flags |= ZOR_CALL_DECL_FLAG20;
  if (decl->flags & 4) def.flags |= ZOR_CALL_DECL_FLAG4;
  if (isObjectKind(decl->resultType & ZOR_DT_KIND_MASK)) {
    // Object results name their class through the class table.
    def.flags |= ZOR_CALL_RESULT_OBJECT;
    // Replaces the low half stored above by the class id from the high half.
    def.resultType = zorDtHigh(decl->resultType);
    noteObjectType(P, decl->resultType);
  }
  switch (decl->bindingKind) {
    case ZOR_BIND_DLL:
    case ZOR_BIND_ENGINE: {  // the engine's own exports are DLL entries of its file
      const char *library = nullptr, *entry = nullptr;
      uint16_t ordinal = 0;
      getProcDescriptorLibrary(decl, &library, &entry, &ordinal);
      def.flags |= ZOR_CALL_DLL;
      def.slot = addDllEntry(P, library, entry, ordinal, name);
      break;
    }
    case ZOR_BIND_METHOD:
    case 1:
      def.flags |= ZOR_CALL_METHOD_NUMBER;
      def.slot = (uint16_t)decl->bindingSlot();
      break;
    case ZOR_BIND_HOST: {
      // Bound by name at load through the external-procedure table.
      zorClassTypeSymbol *cls = decl->classType ? classOfObjectType(P, decl->classType) : nullptr;
      // A call without a name, such as one to a default member, takes the registered one. It may
      // still be null, which addExternalRef accepts.
      if (!name || !*name) name = registeredNameOf(P, cls, decl);
      def.flags |= ZOR_CALL_HOST;
      def.slot = addExternalRef(P, cls, name, decl);
      break;
    }
    case ZOR_BIND_DISPATCH: {
      def.flags |= ZOR_CALL_AUTOMATION;
      def.slot = poolParamTypes(P, decl);
      uint32_t id = 0;
      // The first four bytes of the binding are the id; memcpy reads them without asking for any
      // alignment.
      memcpy(&id, decl->binding, 4);
      def.dispatchId = id;
      break;
    }
    case ZOR_BIND_BUILTIN:
      def.flags |= ZOR_CALL_KIND252;
      def.slot = (uint16_t)decl->callNumber;
      break;
    default:
      // Other kinds have no binding the interpreter could follow: refused
      // here rather than written as a DLL call.
      P.compileError(ZOR_ERR_ILLEGAL_CALL);
      // Leaves before the entry is stored, so callCount and callNumber are unchanged.
      return -1;
  }
  // Stored after the switch, when the DLL, external or pool entry it refers to has been made.
  b.calls[b.callCount] = def;
  decl->callNumber = (int16_t)b.callCount;
  return (int16_t)b.callCount++;
}

// ---- referenced classes and external procedures ------------------------------------

namespace {

// A trailing table whose size does not fit its 16-bit header field.
constexpr zorStatus ZOR_ERR_TRAILING_TABLE_SIZE = -2447;

uint16_t classIdOf(const zorClassTypeSymbol *cls) { return zorDtHigh(cls->datatype); }

// The class record named by an object datatype, or null.
zorClassTypeSymbol *classOfObjectType(zorParser &P, zorDataType dt) {
  // A zero high half is an object type that names no class.
  if (!isObjectKind(dt & ZOR_DT_KIND_MASK) || !zorDtHigh(dt)) return nullptr;
  zorRecordTypeSymbol *t = classRecordOf(P.instance, zorDtHigh(dt));
  // Guards the cast below: a record found under the same id but of another kind is not taken for a
  // class.
  if (!t || (t->datatype & ZOR_DT_KIND_MASK) != ZOR_DT_OBJECT) return nullptr;
  return static_cast<zorClassTypeSymbol *>(t);
}

void noteObjectType(zorParser &P, zorDataType dt) {
  if (zorClassTypeSymbol *c = classOfObjectType(P, dt)) noteUsedClass(P, c);
}

// The first use of a class in the running compile puts it on the list.
void onClassFirstUse(zorInstance *instance, zorClassTypeSymbol *cls) {
  // Both conditions matter. Without a running compile there is no list, and without the imageOf
  // test noteUsedClass would create an image just because a class was touched.
  if (zorParser *P = zorCompileOf(instance))
    if (imageOf(*P)) noteUsedClass(*P, cls);
}

// The parameter types follow the descriptor directly, four bytes each. The size count and the
// writer both rely on this function and so agree.
size_t descriptorSize(const zorProcDescriptor *decl) {
  return sizeof(zorProcDescriptor) + 4u * decl->paramCount;
}

}  // namespace

// The hook is one static pointer for all instances; onClassFirstUse finds the right compile from
// the instance it is given.
void installClassUseHook() { zorClassTypeSymbol::onFirstUse = onClassFirstUse; }

void noteUsedClassOfType(zorParser &P, zorDataType dt) { noteObjectType(P, dt); }

// Lists a class once, newest first. The search is linear over the classes already noted.
void noteUsedClass(zorParser &P, zorClassTypeSymbol *cls) {
  if (!cls) return;
  zorImageBuilder &b = builderOf(P);
  for (zorUsedClass *u = b.usedClasses; u; u = u->next)
    if (u->cls == cls) return;
  auto *node = static_cast<zorUsedClass *>(P.alloc(sizeof(zorUsedClass)));
  if (!node) fatalTable(P, ZOR_ERR_OUT_OF_MEMORY);
  node->cls = cls;
  node->next = b.usedClasses;
  b.usedClasses = node;
  // Comes after the node is linked. Should markUsed lead back here through the first-use hook, the
  // search finds the class and ends at once.
  cls->markUsed();
}

// Appends a reference and returns its sequence number, counted from 0. The name is copied but
// `decl` is kept as a pointer, so the descriptor must live until writeExtProcTable has run.
uint16_t addExternalRef(zorParser &P, zorClassTypeSymbol *cls, const char *name,
                        const zorProcDescriptor *decl) {
  zorImageBuilder &b = builderOf(P);
  if (!decl) fatalTable(P, ZOR_ERR_INTERNAL);
  // The sequence number is a 16-bit call-table slot and the table's first
  // word is the count plus one.
  if (b.extRefCount >= 0xFFFE) fatalTable(P, ZOR_ERR_TOO_MANY_DLL_FUNCS);
  auto *node = static_cast<zorExternalRef *>(P.alloc(sizeof(zorExternalRef)));
  if (!node) fatalTable(P, ZOR_ERR_OUT_OF_MEMORY);
  node->classId = 0;
  node->name = nullptr;
  node->decl = decl;
  node->next = nullptr;
  if (cls) {
    noteUsedClass(P, cls);
    node->classId = classIdOf(cls);
  }
  if (name && *name) {
    size_t n = strlen(name);
    auto *copy = static_cast<char *>(P.alloc((uint32_t)n + 1));
    if (!copy) {
      // The node is not on the list yet, so resetTrailingTables could not free it later.
      ZorFreeMem(node);
      fatalTable(P, ZOR_ERR_OUT_OF_MEMORY);
    }
    memcpy(copy, name, n + 1);
    node->name = copy;
  }
  // Classes named by parameters or the result must be in the class table too, as the written
  // descriptor refers to them by id.
  for (uint16_t i = 0; i < decl->paramCount; ++i) noteObjectType(P, decl->params()[i]);
  noteObjectType(P, decl->resultType);
  node->sequence = b.extRefCount++;
  if (b.extRefLast)
    b.extRefLast->next = node;
  else
    b.extRefs = node;
  // Adding at the end keeps list order equal to sequence order. The written table holds no
  // numbers, so position is what ties an entry to its call-table slot.
  b.extRefLast = node;
  return node->sequence;
}

// Frees the nodes and the name copies, but not the classes and descriptors they point to.
void resetTrailingTables(zorParser &P) {
  zorImageBuilder *b = imageOf(P);
  if (!b) return;
  for (zorUsedClass *u = b->usedClasses; u;) {
    zorUsedClass *next = u->next;
    ZorFreeMem(u);
    u = next;
  }
  b->usedClasses = nullptr;
  for (zorExternalRef *r = b->extRefs; r;) {
    zorExternalRef *next = r->next;
    if (r->name) ZorFreeMem(const_cast<char *>(r->name));
    ZorFreeMem(r);
    r = next;
  }
  // Both ends must be cleared: addExternalRef would otherwise link its next node to freed memory
  // through extRefLast.
  b->extRefs = b->extRefLast = nullptr;
  b->extRefCount = 0;
}

// Counts exactly the bytes that writeClassTable and writeExtProcTable produce, so a change to
// either writer needs the same change here. On false the sizes have been cut to 16 bits and are of
// no use.
bool trailingTableSizes(zorParser &P, uint16_t *classSize, uint16_t *extProcSize) {
  zorImageBuilder &b = builderOf(P);
  *classSize = 0;
  *extProcSize = 0;
  size_t cls = 0;
  for (zorUsedClass *u = b.usedClasses; u; u = u->next)
    cls += zorClassEntrySize(strlen(u->cls->name ? u->cls->name : ""));
  // Two bytes for the id and one for the empty name.
  if (b.usedClasses) cls += 3;  // the highest id and the closing empty name
  size_t ext = 0;
  // The 5 stands for the name's NUL, the 16-bit class id and the 16-bit descriptor size. A name of
  // 4 letters with 2 parameters takes 4 + 5 + 8 bytes plus the fixed descriptor.
  for (zorExternalRef *r = b.extRefs; r; r = r->next)
    ext += (r->name ? strlen(r->name) : 0) + 5 + descriptorSize(r->decl);
  if (b.extRefs) ext += 2;  // the count word
  bool ok = true;
  if (cls > 0xFFFF || ext > 0xFFFF) {
    // The header holds 16-bit sizes: a table that does not fit would be cut
    // short by every reader.
    P.compileError(ZOR_ERR_TRAILING_TABLE_SIZE);
    ok = false;
  }
  *classSize = (uint16_t)cls;
  *extProcSize = (uint16_t)ext;
  return ok;
}

// `out` must have the class size computed by trailingTableSizes. With no classes nothing is
// written, which agrees with a size of zero.
void writeClassTable(zorParser &P, uint8_t *out) {
  zorImageBuilder &b = builderOf(P);
  if (!b.usedClasses) return;
  // Starts from the module's own class id, so the first word covers it even when the listed
  // classes all have lower ids.
  uint16_t highest = b.header.classTypeId;
  for (zorUsedClass *u = b.usedClasses; u; u = u->next)
    if (classIdOf(u->cls) > highest) highest = classIdOf(u->cls);
  zorWriteU16(out, highest);
  uint8_t *p = out + 2;
  for (zorUsedClass *u = b.usedClasses; u; u = u->next) {
    const char *name = u->cls->name ? u->cls->name : "";
    size_t n = strlen(name) + 1;
    memcpy(p, name, n);
    p += n;
    zorWriteU16(p, classIdOf(u->cls));
    zorWriteU32(p + 2, u->cls->hostValue);
    p += 6;
  }
  *p = 0;
}

// Three references give a first word of 4. The entries follow in list order and nothing closes the
// table.
void writeExtProcTable(zorParser &P, uint8_t *out) {
  zorImageBuilder &b = builderOf(P);
  if (!b.extRefs) return;
  zorWriteU16(out, (uint16_t)(b.extRefCount + 1));
  uint8_t *p = out + 2;
  for (zorExternalRef *r = b.extRefs; r; r = r->next) {
    const char *name = r->name ? r->name : "";
    size_t n = strlen(name) + 1;
    memcpy(p, name, n);
    p += n;
    size_t d = descriptorSize(r->decl);
    zorWriteU16(p, r->classId);
    zorWriteU16(p + 2, (uint16_t)d);
    // The descriptor is written as it lies in memory, so changing the fields of zorProcDescriptor
    // changes what the module contains.
    memcpy(p + 4, r->decl, d);
    p += 4 + d;
  }
}

// ---- host-registered declarations at module start ---------------------------------

void recordRegisteredDeclarations(zorParser &P) {
  zorInstance *I = P.instance;
  // Only "-Z R" keeps what the host registered but the script may not use.
  if (zorSymbolTable *types = scopeTable(I, ZOR_SCOPE_PERMANENT, true)) {
    // Types, constants and variables each have an option byte of their own, and bit 0 switches the
    // recording on.
    if (P.optionBytes[ZOR_OPT_TYPES] & 1) {
      zorSymbol *cursor = nullptr;
      for (zorSymbol *s = types->nextInOrder(&cursor, true); s; s = types->nextInOrder(&cursor, false)) {
        zorDataType kind = s->datatype & ZOR_DT_KIND_MASK;
        if (kind != ZOR_DT_RECORD && kind != ZOR_DT_APP_DATA) continue;
        if (auto *t = dynamic_cast<zorRecordTypeSymbol *>(s)) declEmitTypeLayout(P, t);
      }
    }
  }
  zorSymbolTable *names = scopeTable(I, ZOR_SCOPE_PERMANENT, false);
  if (!names) return;
  bool constants = (P.optionBytes[ZOR_OPT_CONSTANTS] & 1) != 0;
  bool variables = (P.optionBytes[ZOR_OPT_VARIABLES] & 1) != 0;
  if (!constants && !variables) return;
  zorSymbol *cursor = nullptr;
  for (zorSymbol *s = names->nextInOrder(&cursor, true); s; s = names->nextInOrder(&cursor, false)) {
    if (s->kind == ZOR_SYM_CONST && constants) {
      declEmitConstDecl(P, static_cast<zorConstSymbol *>(s));
    } else if (s->kind == ZOR_SYM_VAR && variables) {
      auto *v = static_cast<zorVarSymbol *>(s);
      // A negative slot means the variable has no storage yet; one that was given a slot earlier
      // must not get a second.
      if (v->slot < 0 && !(v->flags & ZOR_VAR_IS_ME)) assignVariableStorage(P, v);
    }
  }
}
