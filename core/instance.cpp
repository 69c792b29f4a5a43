#include "instance.h"
#include "scope.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <new>
#include "globals.h"
#include "heap.h"
#include "process.h"
#include "filesys.h"
#include "errors.h"

#include "symbols.h"
#include "thread.h"
#include "dllhooks.h"
#include "modtable.h"
#include "filetable.h"
#include "dirs.h"

namespace {

// ---- registry of live instances --------------------------------------------

// The registry lets every export tell a live instance from a null, foreign or
// terminated pointer before reading anything through it.
zorLock &registryLock() {
  static zorLock lock;
  return lock;
}

struct Registry {
  zorInstance **items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

Registry &registry() {
  static Registry r;
  return r;
}

bool registryAdd(zorInstance *instance) {
  zorLockGuard held(registryLock());
  Registry &r = registry();
  if (r.count == r.capacity) {
    uint32_t cap = r.capacity ? r.capacity * 2 : 8;
    void *p = realloc(r.items, cap * sizeof(zorInstance *));
    if (!p) return false;
    r.items = static_cast<zorInstance **>(p);
    r.capacity = cap;
  }
  r.items[r.count++] = instance;
  return true;
}

// Removes the instance; returns the most recently created instance still
// alive, or null.
zorInstance *registryRemove(zorInstance *instance) {
  zorLockGuard held(registryLock());
  Registry &r = registry();
  for (uint32_t i = 0; i < r.count; ++i) {
    if (r.items[i] == instance) {
      memmove(r.items + i, r.items + i + 1, (r.count - i - 1) * sizeof(zorInstance *));
      --r.count;
      break;
    }
  }
  return r.count ? r.items[r.count - 1] : nullptr;
}

// ---- resource texts and settings --------------------------------------------

struct ResTextEntry {
  zorResTextId id;
  unsigned stringId;
  bool isSwitch;  // a switch is absent unless present and not empty
};

const ResTextEntry kResTexts[] = {
    {ZOR_RT_OK, 225, false},          {ZOR_RT_CANCEL, 226, false},
    {ZOR_RT_YES, 230, false},         {ZOR_RT_NO, 231, false},
    {ZOR_RT_ABORT, 227, false},       {ZOR_RT_RETRY, 228, false},
    {ZOR_RT_IGNORE, 229, false},      {ZOR_RT_STOP, 234, false},
    {ZOR_RT_QUESTION, 235, false},    {ZOR_RT_EXCLAMATION, 236, false},
    {ZOR_RT_INFORMATION, 237, false}, {ZOR_RT_LIST_SIZE, 238, false},
    {ZOR_RT_FONT_FACE, 223, false},   {ZOR_RT_FONT_SIZE, 224, false},
    {ZOR_RT_INPUTBOX_TITLE, 222, false}, {ZOR_RT_MSGBOX_TITLE, 220, false},
    {ZOR_RT_NO_SQL, 263, true},       {ZOR_RT_NO_DDE, 259, true},
    {ZOR_RT_NO_CLIPBOARD, 258, true}, {ZOR_RT_MODULE_EXT, 251, false},
    {ZOR_RT_DLL_EXT, 250, false},
};
static_assert(sizeof(kResTexts) / sizeof(kResTexts[0]) == ZOR_RT_COUNT,
              "one table entry per resource text");

// String-table ids of the dialog units.
constexpr unsigned kDialogWidthUnitId = 232;
constexpr unsigned kDialogHeightUnitId = 233;

// The decimal value of a string-table entry, or the default when it is
// missing.
uint32_t numericSetting(const zorInstance *instance, unsigned id, uint32_t fallback) {
  char buf[32];
  if (!zorLoadResString(instance, id, buf, sizeof buf)) return fallback;
  return (uint32_t)strtoul(buf, nullptr, 10);
}

// Default calling-convention map: these sources map elsewhere, every other
// number from 4 to 25 to itself.
const uint32_t kDefaultCallConv[][2] = {
    {0, 18}, {1, 16}, {2, 17}, {3, 19}, {8, 23}, {9, 21}, {10, 22}, {11, 24},
};

// The builtin functions' names enter the permanent name table.
zorStatus registerBuiltinNames(zorInstance *instance) { return registerBuiltins(instance); }

// ---- steps owned by areas not built yet ----------------------------------------
// Each does nothing and answers 0 until its area exists: nothing it would
// create or release can exist before then.

zorStatus registerOleExtension(zorInstance *) { return 0; }       // TODO: OLE automation
zorStatus registerClipboardExtension(zorInstance *) { return 0; } // TODO: Clipboard object
zorStatus registerDdeExtension(zorInstance *) { return 0; }       // TODO: DDE functions
zorStatus registerSqlExtension(zorInstance *) { return 0; }       // TODO: SQL functions
// Files by number are closed without raising: nobody is left to see it.
void closeAllFiles(zorInstance *instance) { zorCloseAllFiles(instance, false, nullptr); }
zorStatus releaseGlobals(zorInstance *instance) { return zorReleaseGlobals(instance); }
void deleteTypeLibRegistrars(zorInstance *) {}                    // TODO: type-library registration
void closeSqlConnections(zorInstance *) {}                        // TODO: SQL functions

// The instance's symbol tables: the values their entries own, then the tables.
void releaseScopes(zorInstance *instance) {
  releaseScopeValues(instance);
  deleteScopeTables(instance);
}

// Engine threads still running, suspended or in a nested call are asked to
// stop (suspended ones are resumed into the stop); -1104 while one runs.
zorStatus stopRunningThreads(zorInstance *instance) { return zorStopInstanceThreads(instance); }

void destroyAllThreads(zorInstance *instance) { zorDestroyInstanceThreads(instance); }

// While a SendKeys playback of this instance is active, let it drain.
void drainPlayback(zorInstance *instance) {
  if (!(instance->state & ZOR_ISTATE_SENDKEYS)) return;
  MSG msg;
  bool any = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (!any) Sleep(100);
}

}  // namespace

// ---- the instance -------------------------------------------------------------

zorInstance::zorInstance() {}

zorInstance::~zorInstance() {
  signature = 0;
  if (fileBlocks) zorReleaseFileBlocks(this);
  for (char *&t : resTexts) {
    ZorFreeMem(t);
    t = nullptr;
  }
  ZorFreeMem(sourcePath);
  ZorFreeMem(binaryPath);
  ZorFreeMem(modules);
  freeLongs();
}

void *zorInstance::alloc(uint32_t size) { return heapOwner ? heapOwner->alloc(size) : nullptr; }
void zorInstance::freeMem(void *block) { ZorFreeMem(block); }
char *zorInstance::strDup(const char *text) { return allocCtxStrDup(heapOwner, text); }

const char *zorInstance::resText(zorResTextId id) const {
  if (id < 0 || id >= ZOR_RT_COUNT || !resTexts[id]) return "";
  return resTexts[id];
}

zorStatus zorInstance::construct(HWND owner, int16_t publicLongs) {
  // Resource texts and numeric settings. A missing text reads as the
  // string table's usual "not found" text; a missing switch stays null.
  for (const ResTextEntry &e : kResTexts) {
    char buf[256];
    if (!zorLoadResString(this, e.stringId, buf, sizeof buf)) {
      if (e.isSwitch) continue;
      snprintf(buf, sizeof buf, "resource id: %u not found", e.stringId);
    }
    resTexts[e.id] = strDup(buf);
    if (!resTexts[e.id]) return 7;
  }
  listSize = numericSetting(this, 238, 8192);
  dialogFontPointSize = (uint16_t)numericSetting(this, 224, 8);
  dialogWidthUnit = (uint16_t)numericSetting(this, kDialogWidthUnitId, 36);
  dialogHeightUnit = (uint16_t)numericSetting(this, kDialogHeightUnitId, 14);
  // The limit is read from the width unit's entry, with its own default.
  activeDialogLimit = (uint16_t)numericSetting(this, kDialogWidthUnitId, 4);

  zorStatus st = resizeLongs(publicLongs, ZOR_INSTANCE_PRIVATE_LONGS);
  if (st) return st;

  for (uint32_t i = 4; i < ZOR_CALLCONV_COUNT; ++i) callConvMap[i] = i;
  for (const auto &pair : kDefaultCallConv) callConvMap[pair[0]] = pair[1];

  ownerWnd = owner;
  if ((st = registerBuiltinNames(this))) return st;
  zorInstallDefaultFileHooks(this);

  // Extensions; string-table entries switch them off (the OLE registration
  // reads its own switch, entry 252).
  if ((st = registerOleExtension(this))) return st;
  if (!resTexts[ZOR_RT_NO_CLIPBOARD] && (st = registerClipboardExtension(this))) return st;
  if (!resTexts[ZOR_RT_NO_DDE] && (st = registerDdeExtension(this))) return st;
  if (!resTexts[ZOR_RT_NO_SQL]) registerSqlExtension(this);  // its status is not checked

  modules = static_cast<zorModule **>(alloc(ZOR_MODULE_SLOTS * sizeof(zorModule *)));
  if (!modules) return 51;
  moduleSlotCount = ZOR_MODULE_SLOTS;
  if ((st = zorCreateFileBlocks(this))) return 51;
  zorInstallDefaultDllHooks(this);
  contextModule = (zorModuleHandle)-1;
  return 0;
}

zorStatus zorInstance::getModule(zorModuleHandle *module) {
  if (contextModule == (zorModuleHandle)-1) return ZOR_ERR_CTX_NOT_AVAILABLE;
  if (module) *module = contextModule;
  return 0;
}

void zorInstance::postError() {
  uint16_t n = errorNumber;
  if (!n) return;
  lastErrorNumber = n;
  memcpy(lastErrorText, errorText, sizeof lastErrorText);
  lastErrorText[sizeof lastErrorText - 1] = 0;
  clearError();
}

bool zorIsLiveInstance(const zorInstance *instance) {
  if (!instance) return false;
  zorLockGuard held(registryLock());
  Registry &r = registry();
  for (uint32_t i = 0; i < r.count; ++i)
    if (r.items[i] == instance) return instance->signature == ZOR_INSTANCE_SIGNATURE;
  return false;
}

zorInstance *zorInstanceOfBase(const void *part) {
  if (!part) return nullptr;
  zorLockGuard held(registryLock());
  Registry &r = registry();
  for (uint32_t i = 0; i < r.count; ++i) {
    zorInstance *in = r.items[i];
    if (in->signature != ZOR_INSTANCE_SIGNATURE) continue;
    if (part == static_cast<const void *>(in) ||
        part == static_cast<const void *>(static_cast<zorContext *>(in)) ||
        part == static_cast<const void *>(static_cast<zorErrorSink *>(in)))
      return in;
  }
  return nullptr;
}


// ---- exports --------------------------------------------------------------------

namespace {

// Takes a terminating instance out of the registry; the current instance
// moves to the newest live one (or none).
void unregisterInstance(zorInstance *instance) {
  zorInstance *next = registryRemove(instance);
  if (zorCurrentInstance == instance) zorCurrentInstance = next;
}

// Deletes an instance and then its heap owner, which releases the heap.
void destroyInstance(zorInstance *instance, zorAllocCtx *owner) {
  zorDelete(instance);
  zorDelete(owner);
}

}  // namespace

ZOR_API(int16_t) ZorInitiateEx(zorInstance **out, void *ownerWnd, int16_t publicLongs) {
  if (!out) return ZOR_ERR_INVALID_INSTANCE;
  *out = nullptr;
  if (publicLongs < 0) return ZOR_ERR_LONG_INDEX;
  zorAllocCtx *owner = zorNew<zorAllocCtx>(zorDllHeapOwner(), 0, 0xE000, "instanceAlloc");
  if (!owner) return 7;
  if (!owner->heap) {
    zorDelete(owner);
    return 7;
  }
  zorInstance *instance = zorNew<zorInstance>(owner);
  zorStatus st = 7;
  if (instance) {
    instance->heapOwner = owner;
    st = instance->construct(static_cast<HWND>(ownerWnd), publicLongs);
    if (st == 0 && !registryAdd(instance)) st = 7;
  }
  if (!instance || st) {
    if (instance) releaseScopes(instance);
    destroyInstance(instance, owner);
    return st ? st : 7;
  }
  instance->signature = ZOR_INSTANCE_SIGNATURE;
  *out = instance;
  zorCurrentInstance = instance;
  return 0;
}

ZOR_API(int16_t) ZorInitiate(zorInstance **out, void *ownerWnd) {
  return ZorInitiateEx(out, ownerWnd, 0);
}

ZOR_API(int16_t) ZorTerminate(zorInstance *instance) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  drainPlayback(instance);
  if (zorStatus st = stopRunningThreads(instance)) return st;
  closeAllFiles(instance);
  destroyAllThreads(instance);
  zorEndInstanceDirSearch(instance);
  zorFreeAllModules(instance);
  if (zorStatus st = releaseGlobals(instance)) return st;
  deleteTypeLibRegistrars(instance);
  closeSqlConnections(instance);
  releaseScopes(instance);
  unregisterInstance(instance);
  destroyInstance(instance, instance->heapOwner);
  return 0;
}

ZOR_API(int16_t) ZorVersion(void) { return ZOR_VERSION; }

ZOR_API(int16_t) ZorGetCurrentInstance(zorInstance **out) {
  if (!out) return ZOR_ERR_INVALID_INSTANCE;
  *out = zorCurrentInstance;
  return 0;
}

ZOR_API(zorHeap *) ZorGetInstanceHeap(zorObject *object) {
  // Hosts may hand in the instance itself or the context a callback got.
  zorInstance *instance = zorInstanceOfBase(object);
  if (!instance)
    if (zorThread *t = zorThreadOfContext(object)) instance = t->instance;
  return instance ? instance->heapOwner->heap : nullptr;
}

ZOR_API(void *) ZorGetOwnerWnd(zorInstance *instance) {
  return zorIsLiveInstance(instance) ? instance->ownerWnd : nullptr;
}

ZOR_API(int16_t) ZorSetInstanceFlags(zorInstance *instance, uint32_t flags) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  instance->flags = flags;
  return 0;
}

ZOR_API(uint32_t) ZorGetInstanceFlags(zorInstance *instance) {
  return zorIsLiveInstance(instance) ? instance->flags : 0;
}

ZOR_API(int16_t) ZorSetClientInstanceData(zorInstance *instance, uint32_t data) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  return instance->setLong(ZOR_ILONG_CLIENT_DATA, data);
}

ZOR_API(uint32_t) ZorGetClientInstanceData(zorInstance *instance) {
  uint32_t v = 0;
  if (zorIsLiveInstance(instance)) instance->getLong(ZOR_ILONG_CLIENT_DATA, &v);
  return v;
}

ZOR_API(int16_t) ZorReset(zorInstance *instance) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  closeAllFiles(instance);
  return 0;
}

namespace {

zorStatus setPath(zorInstance *instance, char *zorInstance::*field, const char *path) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  char *copy = nullptr;
  if (path && !(copy = instance->strDup(path))) return 7;  // the old path stays
  ZorFreeMem(instance->*field);
  instance->*field = copy;
  return 0;
}

zorStatus getPath(zorInstance *instance, char *zorInstance::*field, char *buffer,
                  uint16_t size) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (size == 0) return 0;  // no room even for the NUL
  if (!buffer) return ZOR_ERR_INVALID_INSTANCE;
  const char *p = instance->*field ? instance->*field : "";
  size_t n = strnlen(p, size - 1u);
  memcpy(buffer, p, n);
  buffer[n] = 0;
  return 0;
}

}  // namespace

ZOR_API(int16_t) ZorSetSourcePath(zorInstance *instance, const char *path) {
  return setPath(instance, &zorInstance::sourcePath, path);
}

ZOR_API(int16_t) ZorSetBinaryPath(zorInstance *instance, const char *path) {
  return setPath(instance, &zorInstance::binaryPath, path);
}

ZOR_API(int16_t) ZorGetSourcePath(zorInstance *instance, char *buffer, uint16_t size) {
  return getPath(instance, &zorInstance::sourcePath, buffer, size);
}

ZOR_API(int16_t) ZorGetBinaryPath(zorInstance *instance, char *buffer, uint16_t size) {
  return getPath(instance, &zorInstance::binaryPath, buffer, size);
}

ZOR_API(int16_t) ZorGetInstanceInfo(zorInstance *instance, void *buffer, uint16_t size) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  if (size == 0) return 0;
  if (!buffer) return ZOR_ERR_INVALID_INSTANCE;
  zorInstanceInfo info = {};
  info.hostFileSystem = zorFileSystemIsDefault(instance) ? 0 : 1;
  memcpy(buffer, &info, size < sizeof info ? size : sizeof info);
  return 0;
}
