// The code-generation steps of the compile driver: opening the code buffer
// and the image builder before the parse, and the module-level start.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;

// Opens the code buffer and creates the image builder for the output name
// (null or "": nothing is written) and the class type of a class compile.
// 0, or the status the compile ends with.
int16_t beginCodeGeneration(zorParser &P, const char *outputName, zorDataType classType);
// Module-level start: the frame pools emptied and the hidden "_" module
// variable (the lock field of the typed-data pass) placed at offset 0.
void beginModule(zorParser &P);
