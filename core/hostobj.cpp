// Host-class objects: calls of the reserved methods that keep objects alive
// and hand out the per-object data of class modules.
#include "hostobj.h"
#include <string.h>
#include "classids.h"
#include "context.h"
#include "errors.h"
#include "instance.h"
#include "modtable.h"
#include "nativecall.h"
#include "procdecl.h"
#include "process.h"
#include "symbols.h"
#include "thread.h"
#include "typeddata.h"
#include "variant.h"

namespace {

// Conventions whose reserved methods take the object alone; the others take
// (object, context).
bool takesObjectAlone(uint32_t convention) {
  // Both ranges are inclusive: 11 and 21 pass the object alone, while 12 to 20 also pass the
  // context. The answer only sets the argument count, since callRefMethod fills both words either
  // way.
  return (convention >= 8 && convention <= 11) || (convention >= 21 && convention <= 25);
}

// Calls a native entry with 32-bit arguments. The thunk restores the stack
// pointer, so callee- and caller-cleaned entries both work. Nothing thrown
// by host code may travel further into the engine.
bool invokeEntry(const void *entry, const uint32_t *args, unsigned argc, uint32_t *result) {
  zorNativeRegs regs = {};
  // Stands in as the argument pointer when argc is 0, so the thunk still gets a valid address
  // along with a length of 0 bytes.
  uint32_t none = 0;
  try {
    zorNativeInvoke(argc ? args : &none, 4u * argc, entry, argc ? args[0] : 0, &regs);
  } catch (...) {
    // *result is left untouched here; callReservedMethod zeroes it beforehand, so its callers read
    // 0 after a throw.
    return false;
  }
  *result = regs.eax;
  return true;
}

}  // namespace

// Resolves a declaration to a callable address according to its binding kind. Null means it could
// not be resolved or is not native. With a cache slot, the address is looked up once and reused
// afterwards.
void *procDescriptorAddress(zorInstance *instance, const zorProcDescriptor *decl, void **cache) {
  if (!decl) return nullptr;
  // Returning before the switch also means that a filled slot takes no second library reference.
  if (cache && *cache) return *cache;
  void *address = nullptr;
  switch (decl->bindingKind) {
    case ZOR_BIND_HOST:
    case ZOR_BIND_HOST_ALT: {
      uint32_t a;
      memcpy(&a, decl->binding, 4);
      address = reinterpret_cast<void *>((uintptr_t)a);
      break;
    }
    case ZOR_BIND_DLL: {
      const char *library, *entry;
      uint16_t ordinal;
      getProcDescriptorLibrary(decl, &library, &entry, &ordinal);
      if (!library || !instance) break;
      zorDllLibrarySymbol *lib = dllLibraryEntry(instance, library);
      // The reference taken here is the cache's: the class drops it when
      // its cached addresses are cleared.
      HMODULE h = lib ? lib->acquire() : nullptr;
      if (!h) break;
      // GetProcAddress convention: an ordinal travels in the low word of the name pointer, so
      // ordinal 7 is passed as the pointer value 7.
      const char *which = entry ? entry : reinterpret_cast<const char *>((uintptr_t)ordinal);
      address = reinterpret_cast<void *>(instance->getDllProcAddress(h, which));
      // The reference is kept only when an address was found and a slot will hold it; otherwise
      // nothing would remember to drop it.
      if (!address || !cache) lib->release();
      break;
    }
    case ZOR_BIND_ENGINE: {
      const char *entry;
      uint16_t ordinal;
      getProcDescriptorLibrary(decl, nullptr, &entry, &ordinal);
      HMODULE self = zorDllModule();
      if (self)
        address = reinterpret_cast<void *>(GetProcAddress(
            self, entry ? entry : reinterpret_cast<const char *>((uintptr_t)ordinal)));
      break;
    }
    default:
      // Script procedures (kind 0) run only through the interpreter.
      break;
  }
  // A failure stores null, which the test at the top treats as an empty slot, so the next call
  // tries again.
  if (cache) *cache = address;
  return address;
}

zorClassTypeSymbol *classOfId(zorInstance *instance, uint16_t classId) {
  if (!instance) return nullptr;
  // The top bit of the id is masked off, so 0x8005 and 0x0005 find the same record. The cast below
  // turns a record that is not a class into null.
  zorRecordTypeSymbol *t = classRecordOf(instance, classId & 0x7FFF);
  return dynamic_cast<zorClassTypeSymbol *>(t);
}

// Searches from the class towards its bases, so the nearest declaration wins. The owner receives
// the class that declares it, whose address slot callReservedMethod fills.
const zorProcDescriptor *findReservedMethod(zorClassTypeSymbol *cls, int code,
                                            zorClassTypeSymbol **owner) {
  if (owner) *owner = nullptr;
  if (code < 0 || code >= ZOR_RESERVED_METHODS) return nullptr;
  // The base chain is finite by construction; the bound guards a damaged one.
  for (int depth = 0; cls && depth < 64; cls = cls->base, ++depth) {
    zorMemberSymbol *m = cls->reserved[code];
    // A slot whose member has no declaration does not end the search; the base class is tried
    // next.
    if (m && m->decls) {
      if (owner) *owner = cls;
      return m->decls;
    }
  }
  return nullptr;
}

// Returns 1 when no class in the chain declares the method, which callers translate to their own
// meaning. Otherwise it returns 0 or an error number, with the raw return value in *result.
zorStatus callReservedMethod(zorInstance *instance, zorClassTypeSymbol *cls, int code,
                             zorContext *context, const uint32_t *args, unsigned argc,
                             uint32_t *result) {
  *result = 0;
  zorClassTypeSymbol *owner;
  const zorProcDescriptor *decl = findReservedMethod(cls, code, &owner);
  if (!decl) return 1;
  // The slot belongs to the declaring class, so classes derived from it share one lookup and one
  // library reference.
  void *entry = procDescriptorAddress(instance, decl, &owner->reservedAddress[code]);
  if (!entry) return ZOR_ERR_METHOD_UNREACHABLE;
  if (owner != cls && !cls->reservedAddress[code]) cls->reservedAddress[code] = entry;
  if (!context) context = instance;
  // Taken before the call so that an error already pending is not blamed on the method: 0 before
  // and 91 after returns 91, but 91 before and 91 after returns 0.
  uint16_t before = context->errorNumber;
  zorInstance *savedInstance = zorCurrentInstance;
  zorCurrentInstance = instance;
  bool ok = invokeEntry(entry, args, argc, result);
  // Reached even when the host code throws, because invokeEntry catches everything; nested calls
  // therefore get their own instance back.
  zorCurrentInstance = savedInstance;
  if (!ok) return ZOR_ERR_ILLEGAL_CALL;
  uint16_t after = context->errorNumber;
  return (after && after != before) ? (zorStatus)after : 0;
}

namespace {

// Shared body of AddRef and DecRef. A null object, an unknown class or a class without the method
// counts as success with result 0, so objects that need no counting pass through.
zorStatus callRefMethod(int code, zorInstance *instance, uint16_t classId, void *object,
                        zorContext *context, uint32_t *result) {
  if (result) *result = 0;
  if (!object) return 0;
  zorClassTypeSymbol *cls = classOfId(instance, classId);
  if (!cls) return 0;
  zorClassTypeSymbol *owner;
  // Looked up here only for the calling convention, which decides between one and two arguments;
  // callReservedMethod repeats the search for the address.
  const zorProcDescriptor *decl = findReservedMethod(cls, code, &owner);
  if (!decl) return 0;
  if (!context) context = instance;
  uint32_t args[2] = {(uint32_t)(uintptr_t)object, (uint32_t)(uintptr_t)context};
  uint32_t r;
  zorStatus st = callReservedMethod(instance, cls, code, context, args,
                                    takesObjectAlone(decl->convention) ? 1 : 2, &r);
  if (result) *result = r;
  return st == 1 ? 0 : st;
}

int16_t hookAddRef(zorContext *ctx, uint16_t classId, void *object) {
  // The context's instance is preferred; the current one is the fallback when there is no context
  // or it yields no instance.
  zorInstance *in = ctx ? ctx->getInstance() : zorCurrentInstance;
  return callAddRef(in ? in : zorCurrentInstance, classId, object, ctx, nullptr);
}

int16_t hookDecRef(zorContext *ctx, uint16_t classId, void *object) {
  zorInstance *in = ctx ? ctx->getInstance() : zorCurrentInstance;
  return callDecRef(in ? in : zorCurrentInstance, classId, object, ctx, nullptr);
}

}  // namespace

zorStatus callAddRef(zorInstance *instance, uint16_t classId, void *object, zorContext *context,
                     zorErrorSink *, uint32_t *result) {
  return callRefMethod(ZOR_RESERVED_ADDREF, instance, classId, object, context, result);
}

zorStatus callDecRef(zorInstance *instance, uint16_t classId, void *object, zorContext *context,
                     zorErrorSink *, uint32_t *result) {
  return callRefMethod(ZOR_RESERVED_DECREF, instance, classId, object, context, result);
}

// An unknown class or a missing method returns 0 with *object null, so callers must test the
// object as well as the status.
zorStatus callNewObject(zorInstance *instance, uint16_t classId, zorContext *context,
                        void **object) {
  *object = nullptr;
  zorClassTypeSymbol *cls = classOfId(instance, classId);
  if (!cls) return 0;
  if (!context) context = instance;
  uint32_t args[1] = {(uint32_t)(uintptr_t)context};
  uint32_t r;
  zorStatus st = callReservedMethod(instance, cls, ZOR_RESERVED_NEW, context, args, 1, &r);
  if (st == 1) return 0;
  *object = reinterpret_cast<void *>((uintptr_t)r);
  return st;
}

void installObjectRefHooks() {
  // Static because its address is handed over and must remain valid after this function returns.
  static const zorObjectRefHooks hooks = {hookAddRef, hookDecRef};
  setObjectRefHooks(&hooks);
}

// ---- per-object data of class modules ------------------------------------------

namespace {

zorContext *contextOf(zorThread *thread, zorInstance *instance) {
  if (thread) return static_cast<zorContext *>(thread);
  return instance;
}

// _getInstanceData (context, object, context) -> the object's block.
zorStatus getObjectBlock(zorInstance *instance, zorClassTypeSymbol *cls, zorContext *ctx,
                         void *object, void **block) {
  *block = nullptr;
  uint32_t args[3] = {(uint32_t)(uintptr_t)ctx, (uint32_t)(uintptr_t)object,
                      (uint32_t)(uintptr_t)ctx};
  uint32_t r;
  // Success with a null block means that the object has no data yet, which getModuleInstanceData
  // takes as the cue to create it.
  zorStatus st = callReservedMethod(instance, cls, ZOR_RESERVED_GETDATA, ctx, args, 3, &r);
  if (st == 1) return ZOR_ERR_NO_GETDATA;
  if (st) return st;
  *block = reinterpret_cast<void *>((uintptr_t)r);
  return 0;
}

// _putInstanceData (context, object, block, context).
zorStatus putObjectBlock(zorInstance *instance, zorClassTypeSymbol *cls, zorContext *ctx,
                         void *object, void *block) {
  uint32_t args[4] = {(uint32_t)(uintptr_t)ctx, (uint32_t)(uintptr_t)object,
                      (uint32_t)(uintptr_t)block, (uint32_t)(uintptr_t)ctx};
  uint32_t r;
  zorStatus st = callReservedMethod(instance, cls, ZOR_RESERVED_PUTDATA, ctx, args, 4, &r);
  return st == 1 ? ZOR_ERR_NO_PUTDATA : st;
}

bool hasReserved(zorClassTypeSymbol *cls, int code) {
  return findReservedMethod(cls, code) != nullptr;
}

}  // namespace

// Finds the data a module's code works on: the module's own area for a plain module, or a block
// per object for a class module, created on first use and stored through the host.
zorStatus getModuleInstanceData(zorThread *thread, void **block, uint8_t **data, zorModule *module,
                                void *object, zorInstance *instance, zorModuleHandle handle) {
  if (block) *block = nullptr;
  if (data) *data = nullptr;
  if (!module) module = zorModuleFromHandle(instance, handle);
  if (!module || !instance) return ZOR_ERR_ILLEGAL_CALL;
  if (!module->header.classTypeId) {
    if (object) return ZOR_ERR_NOT_CLASS_MODULE;
    if (data) *data = module->data;
    return 0;
  }
  // Tested before the object, so a class module without data succeeds even for a null object and
  // leaves both outputs null.
  if (!module->header.dataSize) return 0;
  if (!object) return ZOR_ERR_NO_OBJECT;
  zorClassTypeSymbol *cls = classOfId(instance, module->header.classTypeId);
  if (!hasReserved(cls, ZOR_RESERVED_GETDATA)) return ZOR_ERR_NO_GETDATA;
  zorContext *ctx = contextOf(thread, instance);
  void *b;
  if (zorStatus st = getObjectBlock(instance, cls, ctx, object, &b)) return st;
  if (!b) {
    // Checked before allocating: a block that cannot be stored with the object would be lost, and
    // the next call would build another.
    if (!hasReserved(cls, ZOR_RESERVED_PUTDATA)) return ZOR_ERR_NO_PUTDATA;
    b = instance->alloc(module->header.dataSize);
    if (!b) return ZOR_ERR_OUT_OF_MEMORY;
    zorTypeLayout layout = layoutOfVarTable(module->moduleVars);
    uint8_t *descr = zorModuleDescrArea(module, static_cast<uint8_t *>(b));
    // Initialised before the host receives it, so a block the host stores is already usable.
    zorStatus st = walkDataBlock(instance, 2, module, ZOR_TD_INIT, &layout, b, descr, ctx);
    if (!st) st = putObjectBlock(instance, cls, ctx, object, b);
    if (st) {
      // The host never got the block (or refused it): take it back.
      walkDataBlock(instance, 2, module, ZOR_TD_RELEASE, &layout, b, descr, ctx);
      ZorFreeMem(b);
      return st;
    }
  }
  if (block) *block = b;
  if (data) *data = static_cast<uint8_t *>(b);
  return 0;
}

// Counterpart of getModuleInstanceData: detaches the object's block, releases the values in it and
// frees it.
ZOR_API(zorStatus) ZorFreeObjectVars(zorInstance *instance, zorModuleHandle handle, void *object) {
  zorModule *module = instance ? zorModuleFromHandle(instance, handle) : nullptr;
  if (!module || !module->header.classTypeId) return ZOR_ERR_NOT_CLASS_MODULE;
  if (!module->header.dataSize) return 0;
  zorClassTypeSymbol *cls = classOfId(instance, module->header.classTypeId);
  if (!hasReserved(cls, ZOR_RESERVED_GETDATA)) return ZOR_ERR_NO_GETDATA;
  zorContext *ctx = instance;
  void *b;
  if (zorStatus st = getObjectBlock(instance, cls, ctx, object, &b)) return st;
  // An object whose data was never created, or is already detached, is a success with nothing to
  // do.
  if (!b) return 0;
  if (!hasReserved(cls, ZOR_RESERVED_PUTDATA)) return ZOR_ERR_NO_PUTDATA;
  // The host's pointer is cleared first so that it does not hand out the block while it is torn
  // down. A failure is remembered, but the release still goes ahead.
  zorStatus first = putObjectBlock(instance, cls, ctx, object, nullptr);
  zorTypeLayout layout = layoutOfVarTable(module->moduleVars);
  zorStatus st = walkDataBlock(instance, 2, module, ZOR_TD_RELEASE, &layout, b,
                               zorModuleDescrArea(module, static_cast<uint8_t *>(b)), ctx);
  // The earlier error wins: a failed put hides a later release error, while a release error is
  // returned only if the put gave 0.
  if (!first) first = st;
  // Must follow the release walk, which still reads the values in the block.
  ZorFreeMem(b);
  return first;
}
