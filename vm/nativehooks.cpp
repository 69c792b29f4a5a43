// The marshaller's links into the engine threads: what a call hands back
// (object and Variant results, BSTRs made from String arguments) becomes a
// statement temporary of the calling thread, released when the statement
// ends.
#include "nativehooks.h"
#include <stdint.h>
#include "nativecall.h"
#include "thread.h"

namespace {

void addStatementTemp(zorThread *thread, void *value, uint32_t extra, uint16_t kind) {
  if (thread) thread->addStatementTemp((uint32_t)(uintptr_t)value, (uint16_t)extra, kind);
}

}  // namespace

void installNativeHooks() {
  zorNativeHooks hooks = zorGetNativeHooks();
  hooks.addStatementTemp = addStatementTemp;
  zorSetNativeHooks(&hooks);
}
