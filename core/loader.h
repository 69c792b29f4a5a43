// The module loader: loading compiled module files into the module table,
// the module data area, procedure code on demand, modules referenced by
// name, unloading with the reachability sweep, and the module side of a run
// of MAIN.
//
// Everything here runs under the instance's module-table lock (recursive:
// a load that loads referenced modules, or an unload that unloads the
// modules nobody reaches any more, re-enters it).
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_module.h"

class zorInstance;
struct zorModule;

// Finds the module by name or loads the file, then initialises its data
// area. A load of a new module (or a first data initialisation) fires the
// module-loaded callbacks.
zorStatus loadModuleByName(zorInstance *instance, const char *fileName, const char *moduleName,
                           zorModuleHandle *handle);
// Reads and checks a compiled file and binds it; the module is in its slot
// when this returns 0. A failure leaves no slot taken and nothing held.
zorStatus loadModuleFile(zorInstance *instance, const char *fileName, const char *moduleName,
                         zorModule **out);
// Allocates the data area of a plain module that has none yet.
zorStatus initModuleData(zorInstance *instance, zorModule *m);

// The code of a procedure, read from the module file on its first use and
// kept until the module is freed. Engine threads of one instance share the
// module's file, so reads are serialised by the module-table lock.
zorStatus loadProcCode(zorInstance *instance, zorModule *m, uint16_t index,
                       const uint8_t **code);
// Releasing a use of procedure code: the code stays, nothing to do.
inline void releaseProcCode(zorModule *, uint16_t) {}

// Loads the n-th script of the module's external-script list (not as a
// root) and records its handle in the module's handle table.
zorStatus loadReferencedModule(zorInstance *instance, zorModule *m, uint16_t n,
                               zorModuleHandle *handle);

// Unloads a module and then sweeps away the modules no root reaches any more.
zorStatus unloadModule(zorInstance *instance, zorModuleHandle handle);
// The sweep alone (nothing when one is already running).
void sweepModules(zorInstance *instance);

// The module side of running MAIN. prepare loads the file, counts the
// module as active and as used by a run, checks the Me object against the
// kind of module and finds MAIN; on failure nothing stays behind. finish
// ends the active use; with a run status of 0 or -1005 the run's use is
// released at once, otherwise the caller keeps the record and calls release
// when the run finally ends. Releasing the last use lets the sweep take the
// module unless the host loaded it itself or a host-loaded module reaches it.
struct zorMainRun {
  zorModuleHandle module = (zorModuleHandle)-1;
  uint16_t mainIndex = 0;
};
zorStatus prepareMainRun(zorInstance *instance, const char *fileName, void *object,
                         zorMainRun *run);
// True when the run's use was released, false when the caller must release it later.
bool finishMainRun(zorInstance *instance, zorMainRun *run, zorStatus runStatus);
void releaseMainRun(zorInstance *instance, zorMainRun *run);
