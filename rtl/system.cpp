// COMMAND: a copy of the engine thread's command line.
#include "system.h"
#include <string.h>
#include "bstr.h"
#include "context.h"
#include "errors.h"
#include "errfn.h"
#include "thread.h"

namespace {

// Copies the command line of the context's thread into a new string, as a descriptor or a variant;
// a null context, missing thread or null data counts as empty.
const zorStringDescr *commandLineOf(zorContext *ctx) {
  zorThread *t = ctx ? ctx->getThread() : nullptr;
  return t ? &t->commandLine : nullptr;
}

}  // namespace

zorStringDescr rtlCommand(zorContext *ctx) {
  const zorStringDescr *line = commandLineOf(ctx);
  uint16_t n = line && line->data ? line->length : 0;
  zorStringDescr d = ZorCreateStringDescr(ctx, n ? line->data : "", n);
  if (n && !d.data) rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

zorVariant *rtlCommandVariant(zorVariant *result, zorContext *ctx) {
  if (!result) return result;
  memset(result, 0, sizeof *result);
  result->vt = ZOR_VAR_STRING;
  const zorStringDescr *line = commandLineOf(ctx);
  uint16_t n = line && line->data ? line->length : 0;
  if (n) {
    result->strVal = ZorAllocStringLen(line->data, n);
    if (!result->strVal) {
      // An empty line stays a string variant with null strVal, so a failed copy changes the tag
      // before raising to stay distinct from it.
      result->vt = ZOR_VAR_EMPTY;
      rtlRaise(ctx, ZOR_ERR_OUT_OF_MEMORY);
    }
  }
  return result;
}
