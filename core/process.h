// Process-wide state: made when the library is attached, released when it is
// detached. Test executables that link the engine's objects directly call
// zorProcessAttach / zorProcessDetach themselves.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "heap.h"
#include "lock.h"

class zorInstance;
class zorThread;

// Platform codes.
constexpr uint16_t ZOR_PLATFORM_OTHER = 0;
constexpr uint16_t ZOR_PLATFORM_NT = 1;
constexpr uint16_t ZOR_PLATFORM_WIN95 = 2;
constexpr uint16_t ZOR_PLATFORM_WIN32S = 3;

// The DLL-global object: exists from attach to detach.
class zorDllInst {
public:
  explicit zorDllInst(HINSTANCE module);
  ~zorDllInst();
  zorDllInst(const zorDllInst &) = delete;
  zorDllInst &operator=(const zorDllInst &) = delete;

  HINSTANCE module;        // for string-table loads and window classes
  zorAllocCtx heapOwner;   // "zorDllInst::zorDllInst"; instances' heap owners live here
  DWORD tlsIndex;          // slot of the per-thread record (zorThreadLocal)
  uint16_t platformCode;   // ZOR_PLATFORM_*
  uint16_t multiByte;      // 1: length builtins count multi-byte characters
};

// The DLL-global object; null before attach and after detach.
zorDllInst *zorDll();
// The library's module handle (the image containing the engine, also before
// attach).
HINSTANCE zorDllModule();
// The DLL-global heap owner and its heap (null outside attach..detach).
zorAllocCtx *zorDllHeapOwner();
zorHeap *zorDllHeap();
// The TLS slot of the per-thread records (TLS_OUT_OF_INDEXES when none).
DWORD zorTlsIndex();
uint16_t zorPlatformCode();
bool zorMultiByte();
// The platform code of a GetVersionExA platform id.
uint16_t zorPlatformCodeFor(DWORD platformId);

// The instance most recently created or entered, and the engine thread most
// recently entered: plain process-wide values, set before each call out.
extern zorInstance *zorCurrentInstance;
extern zorThread *zorCurrentThread;

// The static process-wide locks. They are made before any other static object
// of the engine and released after all of them, so heaps work in static
// constructors and destructors too.
zorLock &zorHeapLock();
zorLock &zorCompileLock();
zorLock &zorSqlLock();

bool zorProcessAttach(HINSTANCE module);
void zorProcessDetach();
