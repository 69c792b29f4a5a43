// The parse step of the compile driver: parses the whole module with the
// compile object's scanner as the token source (the grammar's module rule
// writes the image). 0 when the input was accepted, 1 when the parse gave up.
#pragma once

class zorParser;

int zorParseModule(zorParser &P);
