/*
 * Turns a word into its keyword record. Two static tables, reserved words and metacommands, are
 * reached through two public lookups that differ only in the table and the slot they pass on. Both
 * go through one shared routine, which prefers a name table filled once per instance and searches
 * the static array when that table cannot be had. Either way the answer points into the static
 * arrays, so it stays valid without an instance and must not be freed. The keyword groups are not
 * tested here; that is left to the caller.
 */
#include "keywords.h"
#include <string.h>
#include <windows.h>
#include "instance.h"
#include "symbols.h"
#include "symtab.h"
#include "tokens.h"

// Rows must stay in alphabetical order for the binary search, and their number must equal
// ZOR_RESERVED_WORD_COUNT. A surplus row fails to compile, while a shortfall leaves zero-filled
// records whose null word would reach the comparisons and the name tables.
const zorReservedWord zorReservedWords[ZOR_RESERVED_WORD_COUNT] = {
    {"abs", ZOR_TOK_ABS, 0},
    {"access", ZOR_TOK_ACCESS, 0},
    {"alias", ZOR_TOK_ALIAS, 0},
    {"and", ZOR_TOK_AND, 0},
    {"any", ZOR_TOK_ANY, 0},
    {"append", ZOR_TOK_APPEND, 0},
    {"as", ZOR_TOK_AS, 0},
    {"assert", ZOR_TOK_ASSERT, 0},
    {"base", ZOR_TOK_BASE, ZOR_KWG_OPTION},
    {"basiclib", ZOR_TOK_BASICLIB, 0},
    {"begin", ZOR_TOK_BEGIN, 0},
    {"binary", ZOR_TOK_BINARY, 0},
    {"button", ZOR_TOK_BUTTON, ZOR_KWG_DIALOG},
    {"buttongroup", ZOR_TOK_BUTTONGROUP, ZOR_KWG_DIALOG},
    {"byref", ZOR_TOK_BYREF, 0},
    {"byval", ZOR_TOK_BYVAL, 0},
    {"call", ZOR_TOK_CALL, 0},
    {"cancelbutton", ZOR_TOK_CANCELBUTTON, ZOR_KWG_DIALOG},
    {"caption", ZOR_TOK_CAPTION, ZOR_KWG_DIALOG},
    {"case", ZOR_TOK_CASE, 0},
    {"ccur", ZOR_TOK_CCUR, 0},
    {"cdbl", ZOR_TOK_CDBL, 0},
    {"checkbox", ZOR_TOK_CHECKBOX, ZOR_KWG_DIALOG},
    {"cint", ZOR_TOK_CINT, 0},
    {"clng", ZOR_TOK_CLNG, 0},
    {"close", ZOR_TOK_CLOSE, 0},
    {"combobox", ZOR_TOK_COMBOBOX, ZOR_KWG_DIALOG},
    {"compare", ZOR_TOK_COMPARE, ZOR_KWG_OPTION},
    {"const", ZOR_TOK_CONST, 0},
    {"crtemit", ZOR_TOK_CRTEMIT, ZOR_KWG_EMIT},
    {"csng", ZOR_TOK_CSNG, 0},
    {"cstr", ZOR_TOK_CSTR, 0},
    {"currency", ZOR_TOK_CURRENCY, 0},
    {"cvar", ZOR_TOK_CVAR, 0},
    {"cvdate", ZOR_TOK_CVDATE, 0},
    {"date", ZOR_TOK_DATE, ZOR_KWG_ALWAYS},
    {"declare", ZOR_TOK_DECLARE, 0},
    {"defcur", ZOR_TOK_DEFCUR, 0},
    {"defdbl", ZOR_TOK_DEFDBL, 0},
    {"defint", ZOR_TOK_DEFINT, 0},
    {"deflng", ZOR_TOK_DEFLNG, 0},
    {"defsng", ZOR_TOK_DEFSNG, 0},
    {"defstr", ZOR_TOK_DEFSTR, 0},
    {"defvar", ZOR_TOK_DEFVAR, 0},
    {"dialog", ZOR_TOK_DIALOG, 0},
    {"dim", ZOR_TOK_DIM, 0},
    {"do", ZOR_TOK_DO, 0},
    {"double", ZOR_TOK_DOUBLE, 0},
    {"dropcombobox", ZOR_TOK_DROPCOMBOBOX, ZOR_KWG_DIALOG},
    {"droplistbox", ZOR_TOK_DROPLISTBOX, ZOR_KWG_DIALOG},
    {"else", ZOR_TOK_ELSE, 0},
    {"elseif", ZOR_TOK_ELSEIF, 0},
    {"emit", ZOR_TOK_EMIT, ZOR_KWG_EMIT},
    {"end", ZOR_TOK_END, 0},
    {"eqv", ZOR_TOK_EQV, 0},
    {"erase", ZOR_TOK_ERASE, 0},
    {"err", ZOR_TOK_ERR, 0},
    {"error", ZOR_TOK_ERROR, ZOR_KWG_ALWAYS},
    {"exit", ZOR_TOK_EXIT, 0},
    {"explicit", ZOR_TOK_EXPLICIT, ZOR_KWG_OPTION},
    {"for", ZOR_TOK_FOR, 0},
    {"function", ZOR_TOK_FUNCTION, 0},
    {"get", ZOR_TOK_GET, 0},
    {"getcurvalues", ZOR_TOK_GETCURVALUES, 0},
    {"global", ZOR_TOK_GLOBAL, 0},
    {"gosub", ZOR_TOK_GOSUB, 0},
    {"goto", ZOR_TOK_GOTO, 0},
    {"groupbox", ZOR_TOK_GROUPBOX, ZOR_KWG_DIALOG},
    {"if", ZOR_TOK_IF, 0},
    {"imp", ZOR_TOK_IMP, 0},
    {"input", ZOR_TOK_INPUT, ZOR_KWG_ALWAYS},
    {"instr", ZOR_TOK_INSTR, ZOR_KWG_ALWAYS},
    {"integer", ZOR_TOK_INTEGER, 0},
    {"is", ZOR_TOK_IS, 0},
    {"lbound", ZOR_TOK_LBOUND, 0},
    {"len", ZOR_TOK_LEN, 0},
    {"let", ZOR_TOK_LET, 0},
    {"lib", ZOR_TOK_LIB, 0},
    {"like", ZOR_TOK_LIKE, 0},
    {"line", ZOR_TOK_LINE, 0},
    {"listbox", ZOR_TOK_LISTBOX, ZOR_KWG_DIALOG},
    {"local", ZOR_TOK_LOCAL, 0},
    {"lock", ZOR_TOK_LOCK, 0},
    {"long", ZOR_TOK_LONG, 0},
    {"loop", ZOR_TOK_LOOP, 0},
    {"lset", ZOR_TOK_LSET, 0},
    {"mid", ZOR_TOK_MID, ZOR_KWG_ALWAYS},
    {"mod", ZOR_TOK_MOD, 0},
    {"name", ZOR_TOK_NAME, 0},
    {"new", ZOR_TOK_NEW, 0},
    {"next", ZOR_TOK_NEXT, 0},
    {"noecho", ZOR_TOK_NOECHO, 0},
    {"not", ZOR_TOK_NOT, 0},
    {"nothing", ZOR_TOK_NOTHING, 0},
    {"null", ZOR_TOK_NULL, 0},
    {"okbutton", ZOR_TOK_OKBUTTON, ZOR_KWG_DIALOG},
    {"on", ZOR_TOK_ON, 0},
    {"open", ZOR_TOK_OPEN, 0},
    {"option", ZOR_TOK_OPTION, 0},
    {"optional", ZOR_TOK_OPTIONAL, 0},
    {"optionbutton", ZOR_TOK_OPTIONBUTTON, ZOR_KWG_DIALOG},
    {"optiongroup", ZOR_TOK_OPTIONGROUP, ZOR_KWG_DIALOG},
    {"or", ZOR_TOK_OR, 0},
    {"output", ZOR_TOK_OUTPUT, 0},
    {"paramarray", ZOR_TOK_PARAMARRAY, 0},
    {"picture", ZOR_TOK_PICTURE, ZOR_KWG_DIALOG},
    {"preserve", ZOR_TOK_PRESERVE, 0},
    {"print", ZOR_TOK_PRINT, 0},
    {"private", ZOR_TOK_PRIVATE, 0},
    {"pushbutton", ZOR_TOK_PUSHBUTTON, ZOR_KWG_DIALOG},
    {"put", ZOR_TOK_PUT, 0},
    {"random", ZOR_TOK_RANDOM, 0},
    {"read", ZOR_TOK_READ, 0},
    {"redim", ZOR_TOK_REDIM, 0},
    {"resume", ZOR_TOK_RESUME, 0},
    {"return", ZOR_TOK_RETURN, 0},
    {"rset", ZOR_TOK_RSET, 0},
    {"seek", ZOR_TOK_SEEK, 0},
    {"select", ZOR_TOK_SELECT, 0},
    {"set", ZOR_TOK_SET, 0},
    {"shared", ZOR_TOK_SHARED, 0},
    {"single", ZOR_TOK_SINGLE, 0},
    {"spc", ZOR_TOK_SPC, 0},
    {"static", ZOR_TOK_STATIC, 0},
    {"staticcombobox", ZOR_TOK_STATICCOMBOBOX, ZOR_KWG_DIALOG},
    {"step", ZOR_TOK_STEP, 0},
    {"stop", ZOR_TOK_STOP, 0},
    {"strcomp", ZOR_TOK_STRCOMP, ZOR_KWG_ALWAYS},
    {"string", ZOR_TOK_STRING, ZOR_KWG_ALWAYS},
    {"sub", ZOR_TOK_SUB, 0},
    {"tab", ZOR_TOK_TAB, 0},
    {"text", ZOR_TOK_TEXT, ZOR_KWG_DIALOG|ZOR_KWG_OPTION},
    {"textbox", ZOR_TOK_TEXTBOX, ZOR_KWG_DIALOG},
    {"then", ZOR_TOK_THEN, 0},
    {"time", ZOR_TOK_TIME, ZOR_KWG_ALWAYS},
    {"to", ZOR_TOK_TO, 0},
    {"type", ZOR_TOK_TYPE, 0},
    {"typeof", ZOR_TOK_TYPEOF, 0},
    {"ubound", ZOR_TOK_UBOUND, 0},
    {"unlock", ZOR_TOK_UNLOCK, 0},
    {"until", ZOR_TOK_UNTIL, 0},
    {"using", ZOR_TOK_USING, 0},
    {"variant", ZOR_TOK_VARIANT, 0},
    {"wend", ZOR_TOK_WEND, 0},
    {"while", ZOR_TOK_WHILE, 0},
    {"width", ZOR_TOK_WIDTH, 0},
    {"with", ZOR_TOK_WITH, 0},
    {"write", ZOR_TOK_WRITE, 0},
    {"xor", ZOR_TOK_XOR, 0},
};

// Both spellings of include carry the same action, so the caller need not care whether the colon
// was read as part of the word. The option entry exists only with its colon; plain "option" finds
// nothing here.
const zorReservedWord zorMetacommands[ZOR_METACOMMAND_COUNT] = {
    {"cstrings", ZOR_META_CSTRINGS, 0},
    {"include", ZOR_META_INCLUDE, 0},
    {"include:", ZOR_META_INCLUDE, 0},
    {"nocstrings", ZOR_META_NOCSTRINGS, 0},
    {"option:", ZOR_META_OPTION, 0},
};

namespace {

// Halves the range lo..hi until a word matches or the range is empty. Looking up "dim" among the
// 149 reserved words probes index 74 (lbound), 36 (declare), 55 (erase) and 45 (dim), so four
// comparisons are enough.
const zorReservedWord *searchStatic(const zorReservedWord *table, int n, const char *word) {
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = lstrcmpiA(word, table[mid].word);
    if (c == 0) return &table[mid];
    // lstrcmpiA orders by the locale, which may differ from byte order for
    // the ":" of "include:"; fall back to a scan when the search misses.
    if (c < 0) hi = mid - 1; else lo = mid + 1;
  }
  // A word that is in neither half pays for the full scan as well: at most 8 probes and then 149
  // comparisons for the reserved words.
  for (int i = 0; i < n; ++i)
    if (lstrcmpiA(word, table[i].word) == 0) return &table[i];
  return nullptr;
}

// The instance's table for a static table, entered on first use; null when
// it cannot be made (then the caller searches the static table).
zorSymbolTable *instanceTable(zorInstance *instance, zorSymbolTable *zorScopeTables::*slot,
                              const zorReservedWord *table, int n) {
  if (!instance) return nullptr;
  zorScopeTables *scopes = scopeTablesOf(instance, true);
  if (!scopes) return nullptr;
  // This is a reference to the slot picked by the member pointer, so the assignment at the end
  // stores into the instance's own tables and later calls return at the next line.
  zorSymbolTable *&t = scopes->*slot;
  if (t) return t;
  zorSymbolTable *made = new (instance, true) zorSymbolTable(true);
  if (!made) return nullptr;
  for (int i = 0; i < n; ++i) {
    // The entry is given the address of its static record, which lookup later hands back through
    // entry->word.
    auto *entry = new (instance, true) zorKeywordSymbol(instance, table[i].word, true, &table[i]);
    // One failed entry abandons the whole table. A partly filled one would answer null for words
    // that are reserved, because lookup does not turn to the static array after a miss.
    if (!entry || !made->insert(instance, entry)) {
      delete entry;
      delete made;
      return nullptr;
    }
  }
  // The slot is set only once every row is in. After a failure it stays null, so the next lookup
  // tries to build the table again.
  t = made;
  return t;
}

const zorReservedWord *lookup(zorInstance *instance, zorSymbolTable *zorScopeTables::*slot,
                              const zorReservedWord *table, int n, const char *word) {
  if (!word || !*word) return nullptr;
  if (zorSymbolTable *t = instanceTable(instance, slot, table, n)) {
    // The cast is unchecked, so a table in one of these slots must hold nothing but
    // zorKeywordSymbol entries.
    auto *entry = static_cast<zorKeywordSymbol *>(t->find(word));
    return entry ? entry->word : nullptr;
  }
  return searchStatic(table, n, word);
}

}  // namespace

// The record comes back whatever its groups say. "button" is found outside a dialog definition
// too, and its ZOR_KWG_DIALOG bit tells the caller to check that the group is on before treating
// the word as a keyword.
const zorReservedWord *findReservedWord(zorInstance *instance, const char *word) {
  return lookup(instance, &zorScopeTables::reservedWords, zorReservedWords,
                ZOR_RESERVED_WORD_COUNT, word);
}

// The token field of this result is a ZOR_META_ action, not a token of tokens.h, so the results of
// the two lookups must not be mixed.
const zorReservedWord *findMetacommand(zorInstance *instance, const char *word) {
  return lookup(instance, &zorScopeTables::metacommands, zorMetacommands, ZOR_METACOMMAND_COUNT,
                word);
}
