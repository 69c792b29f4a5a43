// ZorInputBox and ZorInputBoxB: the InputBox dialog for hosts, run on a
// temporary engine thread so that the dialog has a context of its own.
#include "zor_input.h"
#include <string.h>
#include "instance.h"
#include "print.h"
#include "process.h"
#include "thread.h"
#include "threaderr.h"
#include "zor_thread.h"

// Runs a host's input dialog as if on its own engine thread: a temporary thread is created and
// made current, the registered dialog function is called, and the caller's current instance and
// thread are put back before the temporary one is killed. A dead instance, failed thread creation,
// missing dialog function or nonzero dialog result gives an empty descriptor. ZorInputBoxB stores
// the same result in a caller's descriptor.
ZOR_API(zorStringDescr) ZorInputBox(zorInstance *instance, const char *prompt, const char *title,
                                   const char *defaultText, int16_t x, int16_t y, int16_t hide) {
  zorStringDescr text = {};
  if (!zorIsLiveInstance(instance)) return text;
  zorThread *temp = nullptr;
  if (ZorCreateThread(instance, &temp) != 0 || !temp) return text;
  zorInstance *prevInstance = zorCurrentInstance;
  zorThread *prevThread = zorCurrentThread;
  zorMakeCurrent(temp);
  zorContext *ctx = nullptr;
  ZorGetThreadContext(temp, &ctx);
  if (zorInputDialogFn dialog = zorInputDialog()) {
    uint16_t len = prompt ? (uint16_t)strnlen(prompt, 0xFFFF) : 0;
    if (dialog(ctx, prompt, len, title, defaultText, x, y, hide ? 1 : 0, &text) != 0)
      text = zorStringDescr{};
  }
  zorForgetCurrent(temp);
  if (prevThread) zorMakeCurrent(prevThread);
  // Assigned directly because zorMakeCurrent is skipped when no thread was current before the
  // call.
  zorCurrentInstance = prevInstance;
  zorCurrentThread = prevThread;
  ZorKillThread(temp);
  return text;
}

ZOR_API(zorStringDescr *) ZorInputBoxB(zorInstance *instance, zorStringDescr *descr,
                                      const char *prompt, const char *title,
                                      const char *defaultText, int16_t x, int16_t y, int16_t hide) {
  if (!descr) return nullptr;
  // The descriptor must be initialised, since its length decides whether old text is freed before
  // being overwritten.
  if (descr->length) ZorFreeDescr(descr);
  *descr = ZorInputBox(instance, prompt, title, defaultText, x, y, hide);
  return descr;
}
