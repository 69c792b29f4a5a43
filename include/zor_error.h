/* Error texts. Every status is a 16-bit number; a negative status and its
 * unsigned 16-bit form are one status (-2541 and 62995), and its message is
 * string-table entry (unsigned 16-bit) number. */
#ifndef ZOR_ERROR_H
#define ZOR_ERROR_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

/* Copies the string-table text of the number (either form) into buffer (at most size - 1
 * characters; the buffer is emptied first). Returns the number of characters
 * copied, 0 when the number has no text. */
ZOR_API(short) ZorGetPlainErrorText(int number, char *buffer, int size);

/* The text of an error of the instance. A number of 0 means the instance's
 * last error (*number is then set to it). The instance's last-error text is
 * used when the number is its last error, else the string-table text, else
 * the host's error-text callback. Returns the text length, 0 when no text was
 * found (the buffer then holds an empty text, or is untouched when there is
 * no error at all). */
ZOR_API(short) ZorGetInstanceError(zorInstance *instance, uint16_t *number, char *buffer,
                                   uint16_t size);

/* ZorGetInstanceError on the current instance. */
ZOR_API(short) ZorGetErrorText(uint16_t *number, char *buffer, uint16_t size);

ZOR_END_DECLS

#endif
