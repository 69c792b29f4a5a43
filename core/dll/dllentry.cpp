// The library's entry point: everything that exists once per process is made
// on process attach and released on process detach.
#include <windows.h>
#include "process.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
  case DLL_PROCESS_ATTACH:
    return zorProcessAttach(module) ? TRUE : FALSE;
  case DLL_PROCESS_DETACH:
    zorProcessDetach();
    break;
  default:
    break;
  }
  return TRUE;
}
