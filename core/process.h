// Process-wide state: made when the library is attached, released when it is
// detached. Test executables that link the engine's objects directly call
// these themselves.
#pragma once
#include <windows.h>

bool zorProcessAttach(HINSTANCE module);
void zorProcessDetach();
