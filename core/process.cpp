#include "process.h"

// Filled in by the DLL-start code.
bool zorProcessAttach(HINSTANCE) { return true; }
void zorProcessDetach() {}
