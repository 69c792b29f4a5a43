// Process-wide state. The three static locks are built by static initialisers
// that run before every other static object of the engine (compile lock, heap
// lock, SQL lock, in that order) and are released after all of them; the
// DLL-global object is built on attach, once the module handle is known.
#include "process.h"
#include "hostobj.h"
#include "nativehooks.h"
#include <new>

// International settings, instruction lengths and the picture window class
// belong to other areas; they are wired here as soon as their headers exist.
#if __has_include("../rtl/intl.h")
#include "../rtl/intl.h"
#define ZOR_HAVE_INTL 1
#endif
#if __has_include("../vm/opcodes.h")
#include "../vm/opcodes.h"
#define ZOR_HAVE_OPCODES 1
#endif
#if __has_include("../rtl/picture.h")
#include "../rtl/picture.h"
#define ZOR_HAVE_PICTURE 1
#endif

extern "C" IMAGE_DOS_HEADER __ImageBase;

zorInstance *zorCurrentInstance = nullptr;
zorThread *zorCurrentThread = nullptr;

static zorLock gCompileLock __attribute__((init_priority(201)));
static zorLock gHeapLock __attribute__((init_priority(202)));
static zorLock gSqlLock __attribute__((init_priority(203)));

zorLock &zorCompileLock() { return gCompileLock; }
zorLock &zorHeapLock() { return gHeapLock; }
zorLock &zorSqlLock() { return gSqlLock; }

// Multi-byte switch: string-table entry 284, present and not empty.
static const UINT ZOR_RES_MULTIBYTE = 284;

alignas(zorDllInst) static unsigned char gDllStorage[sizeof(zorDllInst)];
static zorDllInst *gDll = nullptr;

uint16_t zorPlatformCodeFor(DWORD platformId) {
  switch (platformId) {
  case VER_PLATFORM_WIN32s: return ZOR_PLATFORM_WIN32S;
  case VER_PLATFORM_WIN32_WINDOWS: return ZOR_PLATFORM_WIN95;
  case VER_PLATFORM_WIN32_NT: return ZOR_PLATFORM_NT;
  default: return ZOR_PLATFORM_OTHER;
  }
}

static uint16_t queryPlatformCode() {
  OSVERSIONINFOA vi = {};
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&vi)) return ZOR_PLATFORM_OTHER;
#pragma GCC diagnostic pop
  return zorPlatformCodeFor(vi.dwPlatformId);
}

zorDllInst::zorDllInst(HINSTANCE mod)
    : module(mod), heapOwner(0, 4096, "zorDllInst::zorDllInst"), tlsIndex(TLS_OUT_OF_INDEXES),
      platformCode(ZOR_PLATFORM_OTHER), multiByte(0) {
  // The steps below already use the DLL-global heap and module handle.
  gDll = this;
#ifdef ZOR_HAVE_INTL
  loadIntlSettings();
#endif
  tlsIndex = TlsAlloc();
  platformCode = queryPlatformCode();
#ifdef ZOR_HAVE_OPCODES
  initOpcodeLengths();
#endif
  char text[10];
  multiByte = (LoadStringA(module, ZOR_RES_MULTIBYTE, text, sizeof text) > 0 && text[0] != '\0') ? 1 : 0;
#ifdef ZOR_HAVE_PICTURE
  registerPictureClass(module);
#endif
}

zorDllInst::~zorDllInst() {
#ifdef ZOR_HAVE_INTL
  releaseIntlSettings();
#endif
  // Per-thread records live in the DLL-global heap and go with it.
  zorThreadLocalForgetAll();
  if (tlsIndex != TLS_OUT_OF_INDEXES) TlsFree(tlsIndex);
  tlsIndex = TLS_OUT_OF_INDEXES;
}

zorDllInst *zorDll() { return gDll; }

HINSTANCE zorDllModule() { return gDll ? gDll->module : reinterpret_cast<HINSTANCE>(&__ImageBase); }

zorAllocCtx *zorDllHeapOwner() { return gDll ? &gDll->heapOwner : nullptr; }

zorHeap *zorDllHeap() { return gDll ? gDll->heapOwner.heap : nullptr; }

DWORD zorTlsIndex() { return gDll ? gDll->tlsIndex : TLS_OUT_OF_INDEXES; }

uint16_t zorPlatformCode() { return gDll ? gDll->platformCode : ZOR_PLATFORM_OTHER; }

bool zorMultiByte() { return gDll && gDll->multiByte != 0; }

bool zorProcessAttach(HINSTANCE module) {
  if (gDll) return true;
  zorDllInst *dll = new (gDllStorage) zorDllInst(module ? module : reinterpret_cast<HINSTANCE>(&__ImageBase));
  if (!dll->heapOwner.heap) {
    // Without the DLL-global heap no instance can ever be made.
    dll->~zorDllInst();
    gDll = nullptr;
    return false;
  }
  // Objects held in variants are reference-counted through their classes.
  installObjectRefHooks();
  // Results of native calls become statement temporaries of their thread.
  installNativeHooks();
  return true;
}

void zorProcessDetach() {
  if (!gDll) return;
  gDll->~zorDllInst();
  gDll = nullptr;
  zorCurrentInstance = nullptr;
  zorCurrentThread = nullptr;
}
