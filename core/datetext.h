// The general display text of a Date (what Format gives with an empty
// format): the short date pattern of the international settings, and the
// time of day unless it is midnight; a time alone when the date part is
// 30 December 1899.
#pragma once
#include <stddef.h>

// Writes the text into buf (NUL-terminated, truncated to size - 1); returns
// its length. 64 bytes always suffice for the settings' own patterns.
int formatGeneralDate(double serial, char *buf, size_t size);
