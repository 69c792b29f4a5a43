// Declarations: the object-parameter rewrite, the hidden object parameter of
// class methods, binding data by binding kind and the library / entry tail.
#include "procdecl.h"
#include <string.h>
#include "instance.h"
#include "datatype.h"
#include "symtab.h"
#include "errors.h"

namespace {

bool hasLibraryTail(uint32_t bindingKind) {
  return bindingKind == ZOR_BIND_ENGINE || bindingKind == ZOR_BIND_DLL;
}

void putU16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

uint16_t getU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// A by-reference object parameter of an outside procedure is an object output
// parameter. Only the kind changes: the class id and the parameter's own flags
// (optional 0x8000, array 0x4000, RETVAL 0x1000, property-put value 0x0800)
// stay, since the call compiler and the marshaller still need them.
zorDataType outsideParamType(const zorProcDeclSpec &spec, zorDataType dt) {
  if (spec.bindingKind == ZOR_BIND_BUILTIN || spec.bindingKind == ZOR_BIND_ENGINE) return dt;
  if (spec.convention >= 12 && spec.convention <= 15) return dt;
  if (zorDtKind(dt) != ZOR_DT_OBJECT || (dt & ZOR_DT_BYVALUE)) return dt;
  zorDataType keptFlags = dt & 0xFFFF & ~ZOR_DT_KIND_MASK;
  return zorMakeDataType(ZOR_DT_OBJECT_OUT | keptFlags, zorDtHigh(dt));
}

}  // namespace

zorProcDescriptor *buildProcDescriptor(zorInstance *instance, bool permanent,
                                       const zorProcDeclSpec &spec, zorStatus *statusOut) {
  if (statusOut) *statusOut = 0;
  uint32_t count = spec.paramCount + (spec.isClassMethod ? 1u : 0u);
  if (count > 0xFFFF || (spec.paramCount && !spec.paramTypes)) {
    if (statusOut) *statusOut = ZOR_ERR_ILLEGAL_CALL;
    return nullptr;
  }

  size_t libLen = 0, entryLen = 0;
  bool tail = hasLibraryTail(spec.bindingKind);
  // Ordinal word 0xFFFF means "bound by name": the tail then always holds a
  // name, empty when none was given, so readers never run past the block.
  bool named = spec.entry || spec.ordinal == 0xFFFF;
  const char *entryText = spec.entry ? spec.entry : "";
  if (tail) {
    libLen = spec.library ? strlen(spec.library) : 0;
    entryLen = strlen(entryText);
    if (libLen > 0xFF) {  // the length byte could not tell it
      if (statusOut) *statusOut = ZOR_ERR_ILLEGAL_CALL;
      return nullptr;
    }
  }
  uint32_t size = (uint32_t)sizeof(zorProcDescriptor) + 4 * count;
  if (tail) size += (uint32_t)libLen + 1 + (named ? (uint32_t)entryLen + 1 : 0);

  // A permanent declaration always goes to the instance heap: the entry that
  // holds it outlives any compile running while it is made.
  auto *d = (zorProcDescriptor *)allocSymbolMem(instance, permanent, size);
  if (!d) {
    if (statusOut) *statusOut = 7;
    return nullptr;
  }

  d->next = nullptr;
  d->resultType = spec.resultType;
  d->convention = spec.convention;
  d->paramCount = (uint16_t)count;
  d->flags = spec.flags;
  if (zorDtKind(spec.resultType) == ZOR_DT_APP_DATA && instance &&
      (instance->flags & ZOR_IFLAG_ADT_DECL_FLAG))
    d->flags |= ZOR_DECL_ADT_RESULT;
  d->invokeKind = spec.invokeKind;
  d->bindingKind = spec.bindingKind;
  d->callNumber = -1;
  d->paramNames = spec.paramNames;
  d->classType = spec.classType;

  zorDataType *params = d->params();
  uint32_t i = 0;
  if (spec.isClassMethod) {
    params[i++] = ZOR_DT_HIDDEN_OBJECT_PARAM;
    d->flags |= ZOR_DECL_HIDDEN_OBJECT;
  }
  for (uint16_t k = 0; k < spec.paramCount; ++k)
    params[i++] = outsideParamType(spec, spec.paramTypes[k]);

  uint8_t *b = d->binding;
  switch (spec.bindingKind) {
    case 0:
    case 1:
      putU16(b, spec.number);
      break;
    case 2:
    case 3: {
      uint32_t a = (uint32_t)(uintptr_t)spec.hostAddress;
      memcpy(b, &a, 4);
      putU16(b + 4, 0xFFFF);
      break;
    }
    case ZOR_BIND_DISPATCH: {
      uint32_t a = (uint32_t)(uintptr_t)spec.object;
      memcpy(b, &a, 4);
      break;
    }
    case ZOR_BIND_ENGINE:
    case ZOR_BIND_DLL: {
      b[0] = (uint8_t)libLen;
      putU16(b + 1, named ? (uint16_t)0xFFFF : spec.ordinal);
      char *t = (char *)(params + count);
      if (libLen) memcpy(t, spec.library, libLen);
      t[libLen] = 0;
      if (named) {
        memcpy(t + libLen + 1, entryText, entryLen);
        t[libLen + 1 + entryLen] = 0;
      }
      break;
    }
    default:  // other kinds carry no binding data of their own
      break;
  }
  return d;
}

void getProcDescriptorLibrary(const zorProcDescriptor *decl, const char **library,
                              const char **entry, uint16_t *ordinal) {
  if (library) *library = nullptr;
  if (entry) *entry = nullptr;
  if (ordinal) *ordinal = 0;
  if (!decl || !hasLibraryTail(decl->bindingKind)) return;
  uint8_t len = decl->binding[0];
  uint16_t ord = getU16(decl->binding + 1);
  const char *t = (const char *)(decl->params() + decl->paramCount);
  if (library && len) *library = t;
  if (entry && ord == 0xFFFF) *entry = t + len + 1;
  if (ordinal) *ordinal = ord;
}

uint32_t procDescriptorSize(const zorProcDescriptor *decl) {
  if (!decl) return 0;
  uint32_t size = (uint32_t)sizeof(zorProcDescriptor) + 4u * decl->paramCount;
  // Engine exports carry the same tail as DLL entries; counting it for both
  // keeps a copied declaration whole.
  if (hasLibraryTail(decl->bindingKind)) {
    const char *lib, *entry;
    uint16_t ord;
    getProcDescriptorLibrary(decl, &lib, &entry, &ord);
    size += decl->binding[0] + 1u;
    if (ord == 0xFFFF && entry) size += (uint32_t)strlen(entry) + 1;
  }
  return size;
}
