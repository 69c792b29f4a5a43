// The reserved words and the metacommands of the scanner. Each instance
// enters both tables into name tables of its own the first time a compile
// needs them (one keyword entry per record), kept as long as the instance.
#pragma once
#include <stdint.h>
#include "zor_types.h"

// Keyword groups: a word with groups counts only while one of its groups is
// on in the scanner's keyword-group word.
enum : uint8_t {
  ZOR_KWG_ALWAYS = 1,  // DATE, ERROR, INPUT, ... (also take a "$" suffix)
  ZOR_KWG_DIALOG = 2,  // control words of a dialog definition
  ZOR_KWG_OPTION = 4,  // BASE, COMPARE, EXPLICIT (TEXT is 2 and 4)
  ZOR_KWG_EMIT = 8,    // never turned on
};

// Metacommand actions.
enum : int32_t {
  ZOR_META_INCLUDE = 1,
  ZOR_META_CSTRINGS = 2,
  ZOR_META_NOCSTRINGS = 3,
  ZOR_META_OPTION = 4,
};

#pragma pack(push, 1)
struct zorReservedWord {
  const char *word;  // lower case
  int32_t token;     // a token of tokens.h, or a metacommand action
  uint8_t groups;    // 0: always recognised
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorReservedWord) == 9, "reserved-word record is 9 bytes");

constexpr int ZOR_RESERVED_WORD_COUNT = 149;
constexpr int ZOR_METACOMMAND_COUNT = 5;

// The static tables, sorted.
extern const zorReservedWord zorReservedWords[ZOR_RESERVED_WORD_COUNT];
extern const zorReservedWord zorMetacommands[ZOR_METACOMMAND_COUNT];

// Case-insensitive lookups through the instance's tables (entered on first
// use; with no instance, or when the tables cannot be made, the static table
// is searched directly). Null when the word is not in the table.
const zorReservedWord *findReservedWord(zorInstance *instance, const char *word);
const zorReservedWord *findMetacommand(zorInstance *instance, const char *word);
