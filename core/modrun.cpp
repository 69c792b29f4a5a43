// Running module procedures on engine threads: ZorRun / ZorRunObject, and
// the module hooks the thread layer calls (unloading a run's module,
// reloading and releasing code, preparing a host call of a procedure).
#include <string.h>
#include "errors.h"
#include "instance.h"
#include "loader.h"
#include "modtable.h"
#include "process.h"
#include "thread.h"
#include "threaderr.h"
#include "zor_instance.h"
#include "zor_thread.h"

namespace {

// Bytes are joined low byte first, so the records can be read at any alignment.
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A run that ended late lets go of its module (see releaseMainRun).
void unloadRunModule(zorInstance *instance, zorModuleHandle handle) {
  // Once the instance is no longer live there is no module table to release into, so the call is
  // dropped before the instance is used further.
  if (!zorIsLiveInstance(instance)) return;
  zorMainRun run;
  run.module = handle;
  releaseMainRun(instance, &run);
}

// Gets the code of the thread's current procedure back in place and keeps the saved position
// valid. The position moves by its offset: with codeBase 0x5000, ip 0x5012 and new code at 0x7000,
// ip becomes 0x7012. On an error return both pointers stay as they were.
zorStatus reloadCode(zorThread *thread) {
  zorInstance *instance = thread->instance;
  zorLockGuard held(instance->moduleLock);
  zorModule *m = zorModuleFromHandle(instance, thread->module);
  if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
  const uint8_t *code;
  if (zorStatus st = loadProcCode(instance, m, thread->procIndex, &code)) return st;
  // Code stays put once read; should it ever move, the saved position follows.
  if (thread->codeBase && thread->ip && thread->codeBase != code)
    thread->ip = const_cast<uint8_t *>(code) + (thread->ip - thread->codeBase);
  thread->codeBase = const_cast<uint8_t *>(code);
  return 0;
}

// Does nothing when the handle no longer names a module: zorFreeModule has then freed the code
// records and the code heap.
void releaseCode(zorThread *thread) {
  if (zorModule *m = zorModuleFromHandle(thread->instance, thread->module))
    releaseProcCode(m, thread->procIndex);
}

// A non-zero classTypeId marks a class module, which runs only with an object; any other module
// runs only without one.
zorStatus checkObjectKind(const zorModule *m, void *object) {
  if (m->header.classTypeId && !object) return ZOR_ERR_MODULE_NEEDS_OBJECT;
  if (!m->header.classTypeId && object) return ZOR_ERR_MODULE_REFUSES_OBJECT;
  return 0;
}

// Fills types with the result type first and the parameter types after it, and returns the
// parameter count or an error status.
int16_t prepareCall(zorThread *thread, zorModuleHandle module, uint16_t procIndex, void *object,
                    zorDataType *types, int16_t maxTypes) {
  zorInstance *instance = thread->instance;
  zorLockGuard held(instance->moduleLock);
  zorModule *m = zorModuleFromHandle(instance, module);
  if (!m) return ZOR_ERR_MODULE_NOT_LOADED;
  if (zorStatus st = checkObjectKind(m, object)) return st;
  zorProcEntry e;
  if (!zorModuleProcEntry(m, procIndex, &e)) return ZOR_ERR_PROC_NOT_FOUND;
  const uint8_t *info = zorModuleProcInfo(m, procIndex);
  if (!info) return ZOR_ERR_PROC_NOT_FOUND;
  // The stored count is one more than the number of parameters: a record holding 3 has two, with
  // their types at offsets 8 and 12.
  uint16_t params = (uint16_t)(rd16(info) - 1);
  if (maxTypes < 1) return ZOR_ERR_BAD_COUNT;
  // A short array is filled as far as it goes, yet the full count is returned. With 5 parameters
  // and maxTypes 4, the result type and 3 parameter types are written and 5 comes back.
  uint16_t copied = params + 1 <= maxTypes ? params : (uint16_t)(maxTypes - 1);
  types[0] = rd32(info + 4);
  for (uint16_t i = 0; i < copied; ++i) types[1 + i] = rd32(info + 8 + 4 * i);
  const uint8_t *code;
  if (zorStatus st = loadProcCode(instance, m, procIndex, &code)) return st;
  // The thread is changed only after the last step that can fail, though types may already be
  // filled when loading the code fails.
  thread->codeBase = const_cast<uint8_t *>(code);
  thread->procFirstLine = e.firstLine;
  return (int16_t)params;
}

// Fills the hook table from a static constructor, so the hooks are in place only once this file's
// static initialisation has run.
struct Installer {
  Installer() {
    zorThreadModules.unloadRunModule = unloadRunModule;
    zorThreadModules.reloadCode = reloadCode;
    zorThreadModules.releaseCode = releaseCode;
    zorThreadModules.prepareCall = prepareCall;
  }
} installer;

}  // namespace

// Runs the module's main procedure on an idle thread and holds the thread lock until the step
// returns. Once prepareMainRun succeeds, each way out passes through finishMainRun, which must
// stay paired with it.
ZOR_API(int16_t) ZorRunObject(zorThread *thread, const char *fileName, const char *commandLine,
                              void *object) {
  if (!zorIsLiveThread(thread)) return ZOR_ERR_BAD_THREAD;
  zorLockGuard held(thread->threadLock);
  // The state is tested under the lock, so another caller cannot start a run between the test and
  // the start of this one.
  if (thread->state != ZOR_THREAD_IDLE) return ZOR_ERR_THREAD_BUSY;
  zorInstance *instance = thread->instance;
  zorMainRun run;
  if (zorStatus st = prepareMainRun(instance, fileName, object, &run)) return st;

  const uint8_t *code = nullptr;
  zorProcEntry e = {};
  zorStatus st;
  {
    // The module lock covers only the lookup and the code load; it is dropped before the procedure
    // runs.
    zorLockGuard modules(instance->moduleLock);
    zorModule *m = zorModuleFromHandle(instance, run.module);
    st = m ? loadProcCode(instance, m, run.mainIndex, &code) : ZOR_ERR_MODULE_NOT_LOADED;
    if (m) zorModuleProcEntry(m, run.mainIndex, &e);
  }
  if (!st) st = ZorSetCommandLine(thread, commandLine ? commandLine : "");
  // Nothing has run yet, so the run is finished with status 0 and the caller gets the error from
  // st.
  if (st) {
    finishMainRun(instance, &run, 0);
    return st;
  }
  zorCurrentInstance = instance;
  zorMakeCurrent(thread);
  thread->codeBase = const_cast<uint8_t *>(code);
  thread->procFirstLine = e.firstLine;
  thread->me = object;
  thread->pushBytes(nullptr, 16);
  thread->resultType = 5;
  thread->resultPtr = nullptr;
  st = thread->runStep(const_cast<uint8_t *>(code), run.module, run.mainIndex, 0);
  // A run that has not ended keeps its module until it does; the thread
  // lets go of it then.
  if (!finishMainRun(instance, &run, st)) thread->runModule = run.module;
  return st;
}

// Takes the same path with no object, so the thread's me is null during the run.
ZOR_API(int16_t) ZorRun(zorThread *thread, const char *fileName, const char *commandLine) {
  return ZorRunObject(thread, fileName, commandLine, nullptr);
}
