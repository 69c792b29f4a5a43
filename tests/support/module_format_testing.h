// The engine's module-format reader and instruction table compiled into a
// host test (the engine does not export them). Include this first, before
// the system headers: the reader's status names would clash with their
// types.
#pragma once
#define SHORT zorReaderShort
#define BAD zorReaderBad
#include "../../core/modformat.cpp"
#include "../../vm/opcodes.cpp"
#undef SHORT
#undef BAD
