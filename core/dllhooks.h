// DLL-procedure hooks of an instance (load a library, free it, find an entry
// point), the engine's default hooks, and the calling-convention map that
// turns the conventions declarations name into the ones the native-call
// marshaller implements.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"

class zorInstance;

// Instance construction: the default hooks and nothing else.
void zorInstallDefaultDllHooks(zorInstance *instance);

// The hooks as the loader and the registration code use them are the
// instance's loadDllLibrary, freeDllLibrary and getDllProcAddress.

// Validates count pairs {from, to} and installs them when all are valid;
// otherwise *badIndex gets the first refused pair and nothing changes.
// -2519 an internal convention (12..15) mapped elsewhere, -2520 any other
// source mapped to a convention the marshaller lacks, or a source outside
// the map.
zorStatus zorSetCallingConventions(zorInstance *instance, int32_t count, const int32_t *pairs,
                                   int32_t *badIndex);
// The target convention of a source convention; the source itself when it
// lies outside the map.
uint32_t zorMapCallingConvention(const zorInstance *instance, uint32_t source);

// The engine's default hooks (exposed for tests and for hosts that chain).
HMODULE ZORCALLBACK zorDefaultLoadLibrary(zorContext *context, const char *name);
void ZORCALLBACK zorDefaultFreeLibrary(zorContext *context, HMODULE module);
FARPROC ZORCALLBACK zorDefaultGetProcAddress(zorContext *context, HMODULE module,
                                             const char *nameOrOrdinal);
