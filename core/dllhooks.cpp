/*
 * Loads libraries, frees them and finds entry points for an instance through three replaceable
 * hooks, and keeps the map that translates calling conventions. The zorInstance methods forward to
 * whichever hooks are set, and the exported functions let a host read or replace them. The default
 * load and free hooks share the gAliases table under one lock, so that modules handed out for the
 * old system names stay loaded.
 */
#include "dllhooks.h"
#include <string.h>
#include "instance.h"
#include "process.h"
#include "zor_module.h"
#include "zor_instance.h"

namespace {

// The 16-bit system names scripts still declare. On the NT line a 32-bit
// process has no module of the short name, so each is answered with the
// module of its 32-bit counterpart, looked up once and never freed.
struct SystemAlias {
  const char *name;
  const char *module;
  HMODULE handle;
  bool resolved;
};

SystemAlias gAliases[] = {
    {"KERNEL", "KERNEL32", nullptr, false},
    {"USER", "USER32", nullptr, false},
    {"GDI", "GDI32", nullptr, false},
};

zorLock &aliasLock() {
  static zorLock lock;
  return lock;
}

HMODULE aliasHandle(SystemAlias &a) {
  zorLockGuard held(aliasLock());
  if (!a.resolved) {
    a.handle = GetModuleHandleA(a.module);
    // Not mapped into this process yet: load it once and keep it for good.
    if (!a.handle) a.handle = LoadLibraryA(a.module);
    // Set only on success, so a failed lookup is tried again at the next call.
    a.resolved = a.handle != nullptr;
  }
  return a.handle;
}

// Recognises a module by handle, not by name: once KERNEL is resolved, the handle from loading
// KERNEL32 directly matches too, and zorDefaultFreeLibrary leaves it alone.
bool isAliasHandle(HMODULE module) {
  zorLockGuard held(aliasLock());
  for (const SystemAlias &a : gAliases)
    if (a.resolved && a.handle == module) return true;
  return false;
}

// Conventions the engine keeps for itself: they map only to themselves.
bool isInternalConvention(int32_t c) { return c >= 12 && c <= 15; }
// Conventions the native-call marshaller implements.
bool isTargetConvention(int32_t c) { return (c >= 4 && c <= 7) || (c >= 16 && c <= 25); }

}  // namespace

HMODULE ZORCALLBACK zorDefaultLoadLibrary(zorContext *, const char *name) {
  if (!name) return nullptr;
  // The match ignores case but needs the whole name: kernel is an alias, while KERNEL.DLL goes on
  // to LoadLibraryA below.
  for (SystemAlias &a : gAliases)
    if (lstrcmpiA(name, a.name) == 0) return aliasHandle(a);
  char upper[128];
  size_t n = strlen(name);
  if (n > sizeof upper - 1) n = sizeof upper - 1;
  memcpy(upper, name, n);
  upper[n] = 0;
  CharUpperA(upper);
  UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE h = LoadLibraryA(upper);
  SetErrorMode(old);
  // Results below 32 are the old error codes, never a module.
  if ((uintptr_t)h < 32) return nullptr;
  return h;
}

void ZORCALLBACK zorDefaultFreeLibrary(zorContext *, HMODULE module) {
  if (!module || isAliasHandle(module)) return;
  FreeLibrary(module);
}

FARPROC ZORCALLBACK zorDefaultGetProcAddress(zorContext *, HMODULE module,
                                             const char *nameOrOrdinal) {
  // nameOrOrdinal may carry an ordinal in its low word instead of a pointer, so it must not be
  // read as text here; ordinal 0 looks like null and is refused.
  if (!module || !nameOrOrdinal) return nullptr;
  return GetProcAddress(module, nameOrOrdinal);
}

void zorInstallDefaultDllHooks(zorInstance *instance) {
  instance->dllLoadHook = zorDefaultLoadLibrary;
  instance->dllFreeHook = zorDefaultFreeLibrary;
  instance->getProcHook = zorDefaultGetProcAddress;
}

HMODULE zorInstance::loadDllLibrary(const char *name) {
  if (!dllLoadHook) return nullptr;
  return dllLoadHook(getContext(), name);
}

void zorInstance::freeDllLibrary(HMODULE module) {
  if (!module || !dllFreeHook) return;
  dllFreeHook(getContext(), module);
}

FARPROC zorInstance::getDllProcAddress(HMODULE module, const char *nameOrOrdinal) {
  if (!getProcHook) return nullptr;
  return getProcHook(getContext(), module, nameOrOrdinal);
}

// Works in two passes, so a refused pair is found before the map is touched. pairs must hold 2 *
// count values.
zorStatus zorSetCallingConventions(zorInstance *instance, int32_t count, const int32_t *pairs,
                                   int32_t *badIndex) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t from = pairs[2 * i], to = pairs[2 * i + 1];
    zorStatus st = 0;
    // The order of the tests matters: a source inside the map such as 12 may go to 12, although 12
    // is not a marshaller target, while {12, 4} is refused as internal.
    if (from < 0 || from >= ZOR_CALLCONV_COUNT)
      st = ZOR_ERR_CONVENTION_TARGET;
    else if (isInternalConvention(from))
      st = to == from ? 0 : ZOR_ERR_CONVENTION_INTERNAL;
    else if (!isTargetConvention(to))
      st = ZOR_ERR_CONVENTION_TARGET;
    if (st) {
      if (badIndex) *badIndex = i;
      return st;
    }
  }
  // A source listed twice ends with its last target.
  for (int32_t i = 0; i < count; ++i) instance->callConvMap[pairs[2 * i]] = (uint32_t)pairs[2 * i + 1];
  return 0;
}

uint32_t zorMapCallingConvention(const zorInstance *instance, uint32_t source) {
  return source < ZOR_CALLCONV_COUNT ? instance->callConvMap[source] : source;
}

// ---- exports ----------------------------------------------------------------------

ZOR_API(int16_t) ZorSetDLLFuncs(zorInstance *instance, zorDllLoadFunc load,
                                zorGetProcFunc getProc, zorDllFreeFunc free) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  // Stored as given: a null does not restore the default but switches that operation off, since
  // the zorInstance methods test for it.
  instance->dllLoadHook = reinterpret_cast<zorDllLoadHook>(load);
  instance->getProcHook = reinterpret_cast<zorGetProcHook>(getProc);
  instance->dllFreeHook = reinterpret_cast<zorDllFreeHook>(free);
  return 0;
}

ZOR_API(int16_t) ZorGetDLLFuncs(zorInstance *instance, zorDllLoadFunc *load,
                                zorGetProcFunc *getProc, zorDllFreeFunc *free) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (load) *load = reinterpret_cast<zorDllLoadFunc>(instance->dllLoadHook);
  if (getProc) *getProc = reinterpret_cast<zorGetProcFunc>(instance->getProcHook);
  if (free) *free = reinterpret_cast<zorDllFreeFunc>(instance->dllFreeHook);
  return 0;
}

ZOR_API(int16_t) ZorCallingConventionMap(zorInstance *instance, int32_t count,
                                         const zorCallConvPair *pairs, int32_t *index) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  // A zero count is accepted even with null pairs and changes nothing.
  if (count < 0 || (count > 0 && !pairs)) return ZOR_ERR_MODULE_COUNT;
  // The pairs are read below as a flat int32_t array, pair i at 2 * i and 2 * i + 1, which needs
  // this exact size.
  static_assert(sizeof(zorCallConvPair) == 8, "pairs are two i32");
  return zorSetCallingConventions(instance, count, reinterpret_cast<const int32_t *>(pairs), index);
}
