/* The InputBox for hosts: one line of text asked from the user. */
#ifndef ZOR_INPUT_H
#define ZOR_INPUT_H

#include "zor_types.h"
#include "zor_string.h"

ZOR_BEGIN_DECLS

/* Shows the InputBox dialog on a temporary engine thread of the instance and
 * returns the typed text (empty when cancelled, when no thread could be made
 * or when the instance is not live). x and y 0x8000 centre the box; hide
 * non-zero makes the edit box a password box. The caller frees the result
 * with ZorFreeDescr. */
ZOR_API(zorStringDescr) ZorInputBox(zorInstance *instance, const char *prompt, const char *title,
                                   const char *defaultText, int16_t x, int16_t y, int16_t hide);
/* The same into the caller's descriptor, whose old text is freed first;
 * returns the descriptor (null when it is null). */
ZOR_API(zorStringDescr *) ZorInputBoxB(zorInstance *instance, zorStringDescr *descr,
                                      const char *prompt, const char *title,
                                      const char *defaultText, int16_t x, int16_t y, int16_t hide);

ZOR_END_DECLS

#endif
