// The parse step of the driver, handed to the grammar's parser. The
// grammar's entry is compiled as zorGrammarParseModule while this file
// exists (compiler/parse.cpp tests for it), so the driver's name and the
// grammar's never collide at link time, whichever of the two is rebuilt
// first. Removing this file lets the grammar's entry take the driver's name
// directly; parse.cpp must then be rebuilt.
#include "parse_module.h"

int zorGrammarParseModule(zorParser &P);

int zorParseModule(zorParser &P) { return zorGrammarParseModule(P); }
