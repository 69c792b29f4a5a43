// Metacommands ("'$include", "'$cstrings", "'$option:"), include files and
// the main source of the compile object's scanner.
#include <string.h>
#include <string>
#include <windows.h>
#include "errors.h"
#include "filesys.h"
#include "heap.h"
#include "instance.h"
#include "intl.h"
#include "keywords.h"
#include "parser.h"

namespace {

// Runs the scanner's metacommands and manages the stack of source files it reads from.
// readMetacommandLine gathers the rest of a line and runMetacommand acts on it; an include makes
// pushInclude save the current source, line and previous character in an entry and switch to the
// new file, and popInclude puts them back. openSource sets up the main source at the bottom of
// that stack, and closeSources unwinds whatever is still open.
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\f'; }

const char *skipBlanks(const char *p) {
  while (isBlank((unsigned char)*p)) ++p;
  return p;
}

// The first word of a text: up to a blank, a quote or an apostrophe.
std::string firstWord(const char *&p) {
  // The pointer is the caller's own and is left on the character that ended the word, so parsing
  // goes on from there: for include"a" the result is include and the pointer stands on the quote.
  const char *start = p;
  while (*p && !isBlank((unsigned char)*p) && *p != '"' && *p != '\'') ++p;
  return std::string(start, (size_t)(p - start));
}

// Search and open through the file layer. 0, or the failing search status
// (the path is left empty).
int16_t searchSource(zorInstance *instance, const char *name, char *path, uint16_t size) {
  static const char *const noExtension[] = {""};
  uint16_t flags = ZOR_SEARCH_CURRENT_DIR;
  const char *list = instance ? instance->sourcePath : nullptr;
  if (list && *list) flags |= ZOR_SEARCH_LIST;
  int16_t st = ZorFSSearchPath(instance, flags, list, name, noExtension, 1, path, size);
  if (st) path[0] = 0;
  return st;
}

}  // namespace

// ---- metacommands ----------------------------------------------------------------

// The rest of the line after "'$", up to (not including) its CR or LF.
void zorParser::readMetacommandLine() {
  std::string textOfLine;
  int c;
  for (;;) {
    c = input();
    if (c == '\r' || c == '\n' || c == ZOR_LEX_EOF || c == 26) break;
    if (c >= 0x80) {
      refuse(c);
      continue;
    }
    // Text beyond the limit is dropped, but reading goes on to the line end so that the tail is
    // not scanned as source.
    if (textOfLine.size() < (size_t)size) textOfLine += (char)c;
  }
  // The line end has to be back in the push-back area before the command runs, because pushInclude
  // moves that area into the include entry. The cleared prevChar is likewise what gets saved and
  // later restored.
  unput(c);
  prevChar = 0;
  runMetacommand(textOfLine.c_str());
}

bool zorParser::setDateOrder(const char *word) {
  // The words are compared exactly, case and trailing blanks included. An unknown word returns
  // before anything is set, so the order in force stays.
  int32_t monthBeforeDay, yearFirst;
  if (!word) return false;
  if (strcmp(word, "ym") == 0) {
    monthBeforeDay = 1;
    yearFirst = 1;
  } else if (strcmp(word, "yd") == 0) {
    monthBeforeDay = 0;
    yearFirst = 1;
  } else if (strcmp(word, "my") == 0) {
    monthBeforeDay = 1;
    yearFirst = 0;
  } else if (strcmp(word, "dy") == 0) {
    monthBeforeDay = 0;
    yearFirst = 0;
  } else if (strcmp(word, "restore") == 0) {
    // The locale's order, read without replacing the process-wide block
    // whose texts other threads may be reading.
    zorIntlSettings fresh = {};
    loadIntlSettings(&fresh);
    monthBeforeDay = fresh.monthBeforeDay;
    yearFirst = fresh.yearFirst;
    releaseIntlSettings(&fresh);
  } else {
    return false;
  }
  setIntlDateOrder(monthBeforeDay, yearFirst);
  dateOrderChanged = true;
  return true;
}

void zorParser::runMetacommand(const char *line) {
  const char *p = line;
  std::string word = firstWord(p);
  const zorReservedWord *meta = findMetacommand(instance, word.c_str());
  if (!meta) {
    raiseError(ZOR_ERR_INVALID_METACOMMAND, 0);
    return;
  }
  switch (meta->token) {
  case ZOR_META_INCLUDE: {
    p = skipBlanks(p);
    char quote = *p;
    const char *close = (quote == '"' || quote == '\'') ? strchr(p + 1, quote) : nullptr;
    const char *after = close ? skipBlanks(close + 1) : nullptr;
    // After the closing quote only blanks or a comment may follow: "a.inc" ' note is accepted,
    // "a.inc" x is fatal.
    if (!close || (*after && *after != '\'')) {
      fatal(ZOR_ERR_BAD_FILE_NAME, ZOR_ERR_BAD_FILE_NAME);
      return;
    }
    const char *b = p + 1, *e = close;
    while (b < e && isBlank((unsigned char)*b)) ++b;
    while (e > b && isBlank((unsigned char)e[-1])) --e;
    if (b == e) {
      fatal(ZOR_ERR_BAD_FILE_NAME, ZOR_ERR_BAD_FILE_NAME);
      return;
    }
    pushInclude(std::string(b, (size_t)(e - b)).c_str());
    return;
  }
  case ZOR_META_CSTRINGS:
  case ZOR_META_NOCSTRINGS: {
    int32_t mode = meta->token == ZOR_META_CSTRINGS ? 1 : 0;
    p = skipBlanks(p);
    // Without an argument the mode changes in place and the saved settings are untouched.
    if (!*p) {
      cstrings = mode;
      return;
    }
    std::string arg = firstWord(p);
    if (*skipBlanks(p)) {
      raiseError(ZOR_ERR_INVALID_METACOMMAND, 0);
      return;
    }
    // Save stores the old setting before switching: with cstrings at 0, the cstrings form pushes 0
    // and sets 1, and a later restore brings back 0. Restore exists for the cstrings form only;
    // with nocstrings it ends in the error below.
    if (lstrcmpiA(arg.c_str(), "save") == 0) {
      if (cstringsDepth >= ZOR_CSTRINGS_SAVE_LIMIT) {
        raiseError(ZOR_ERR_CSTRINGS_TOO_DEEP, 0);
        return;
      }
      cstringsSaved[cstringsDepth++] = cstrings;
      cstrings = mode;
      return;
    }
    if (mode == 1 && lstrcmpiA(arg.c_str(), "restore") == 0) {
      if (cstringsDepth == 0) {
        raiseError(ZOR_ERR_CSTRINGS_RESTORE_NO_SAVE, 0);
        return;
      }
      cstrings = cstringsSaved[--cstringsDepth];
      return;
    }
    raiseError(ZOR_ERR_INVALID_METACOMMAND, 0);
    return;
  }
  case ZOR_META_OPTION: {
    // Exactly one blank, then the word and nothing after it.
    if (*p != ' ' || !setDateOrder(p + 1)) raiseError(ZOR_ERR_INVALID_METACOMMAND, 0);
    return;
  }
  default:
    raiseError(ZOR_ERR_INVALID_METACOMMAND, 0);
    return;
  }
}

// ---- include files --------------------------------------------------------------------

void zorParser::pushInclude(const char *fileName) {
  if (includeDepth >= ZOR_INCLUDE_LIMIT) {
    raiseErrorf(ZOR_ERR_INCLUDE_TOO_DEEP, ZOR_INCLUDE_LIMIT);
    abandon(ZOR_ERR_INCLUDE_TOO_DEEP);
    return;
  }
  char path[MAX_PATH + 1];
  int16_t st = searchSource(instance, fileName, path, sizeof path);
  if (st) {
    raiseErrorf(st, fileName);
    abandon(st);
    return;
  }
  zorFile *f = ZorFSOpenFile(instance, path, ZOR_FILE_ACCESS_READ);
  if (!f) {
    raiseErrorf(ZOR_ERR_INCLUDE_OPEN, fileName);
    abandon(ZOR_ERR_FILE_SYSTEM);
    return;
  }
  // Both allocations come before any scanner state changes, so a failure only has to release the
  // file and the two blocks.
  char *nameCopy = allocCtxStrDup(this, fileName);
  uint8_t *buffer = (uint8_t *)alloc(ZOR_SOURCE_BUFFER_SIZE);
  if (!nameCopy || !buffer) {
    ZorFSCloseFile(f);
    ZorFreeMem(nameCopy);
    ZorFreeMem(buffer);
    fatal(ZOR_ERR_OUT_OF_MEMORY, ZOR_ERR_OUT_OF_MEMORY);
    return;
  }
  zorIncludeEntry &e = includes[includeDepth];
  e.source = source;
  e.line = line;
  e.prevChar = prevChar;
  // What waits in the push-back area (the metacommand's line end) belongs to
  // the includer: it is read after the include file.
  e.pushedCount = 0;
  while (pendingPushBack() > 0 && e.pushedCount < (int)sizeof e.pushed)
    e.pushed[e.pushedCount++] = (char)*pushPtr++;
  // Set by the outermost include only, so during nested includes it still gives the line in the
  // main source.
  if (includeDepth == 0) includeLine = tokenLine;
  ++includeDepth;
  inInclude = 1;
  source = zorSourceFile();
  source.file = f;
  source.name = nameCopy;
  source.buffer = buffer;
  source.readPtr = buffer;
  line = 1;
  // Makes the first character of the new file count as the start of a line.
  prevChar = '\n';
}

bool zorParser::popInclude() {
  // At the main source there is nothing to return to; false tells the caller so, and the main file
  // stays open.
  if (includeDepth <= 0) return false;
  if (source.file) ZorFSCloseFile(source.file);
  ZorFreeMem(source.name);
  ZorFreeMem(source.buffer);
  zorIncludeEntry &e = includes[--includeDepth];
  source = e.source;
  line = e.line;
  prevChar = e.prevChar;
  // Push-back returns the last character first, so the saved ones go back in reverse: the one
  // saved first is read first again.
  for (int i = e.pushedCount; i-- > 0;) unput((unsigned char)e.pushed[i]);
  // The resumed file and buffer now belong to source; clearing the entry leaves no second pointer
  // to them.
  e = zorIncludeEntry();
  if (includeDepth == 0) {
    inInclude = 0;
    includeLine = 0;
  }
  return true;
}

// ---- the main source --------------------------------------------------------------------

int16_t zorParser::openSource(const char *fileName) {
  if (!fileName || !*fileName) {
    raiseError(ZOR_ERR_BAD_FILE_NAME, 0);
    return ZOR_ERR_BAD_FILE_NAME;
  }
  // Whatever is acquired from here on stays in source when a later step fails, and closeSources
  // releases it.
  source.name = allocCtxStrDup(this, fileName);
  if (!source.name) return ZOR_ERR_OUT_OF_MEMORY;
  char path[MAX_PATH + 1];
  int16_t st = searchSource(instance, fileName, path, sizeof path);
  if (st) {
    raiseErrorf(st, fileName);
    return st;
  }
  source.file = ZorFSOpenFile(instance, path, ZOR_FILE_ACCESS_READ);
  if (!source.file) {
    raiseErrorf(ZOR_ERR_FILE_NOT_FOUND, fileName);
    return ZOR_ERR_BAD_FILE_NAME;
  }
  source.buffer = (uint8_t *)alloc(ZOR_SOURCE_BUFFER_SIZE);
  if (!source.buffer) return ZOR_ERR_OUT_OF_MEMORY;
  source.readPtr = source.buffer;
  return 0;
}

void zorParser::closeSources() {
  while (includeDepth > 0) popInclude();
  if (source.file) ZorFSCloseFile(source.file);
  source.file = nullptr;
  if (heap) {
    ZorFreeMem(source.name);
    ZorFreeMem(source.buffer);
  }
  // Cleared whether or not the heap was still there, so no stale pointer outlives the close.
  source.name = nullptr;
  source.buffer = nullptr;
}
