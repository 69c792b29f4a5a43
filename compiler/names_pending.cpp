// Pending bodies of the routines of names_deps.h whose areas are not built
// yet: each reports a compile error naming itself, so a compile that needs
// one never passes. The owner of a routine deletes its body here when the
// real one exists.
#include <windows.h>
#include "names_deps.h"
#include "errors.h"
#include "parser.h"

void reportNamesPending(zorParser &P, const char *routine) {
  char text[96];
  wsprintfA(text, "Parsing error: %s is not built yet", routine);
  P.raiseErrorText(ZOR_ERR_PARSING_ERROR, text);
}





