/*
 * Manages the scanner's buffers and the characters passing through them: input takes pushed-back
 * characters before fresh ones from readChar, unput returns characters, and addTokenChar gathers
 * the token text. One size limits both the push-back area and the token. The push-back area is
 * empty when pushPtr stands at its end.
 */
#include "lexer.h"
#include <stdlib.h>
#include <string.h>
#include "heap.h"

zorLexer::zorLexer(int size, zorAllocCtx *owner) : size(size), owner_(owner) {
  if (size < 20) {
    setupError = "Bad space for scanner!";
    this->size = 0;
    return;
  }
  allocate(owner);
  reset();
}

zorLexer::zorLexer(int size, uint8_t *stateBuf, char *pushBackBuf, char *textBuf) : size(size) {
  if (size < 20 || !stateBuf || !pushBackBuf || !textBuf) {
    setupError = "Bad space for scanner!";
    this->size = 0;
    return;
  }
  state = stateBuf;
  pushBack = pushBackBuf;
  text = textBuf;
  pushPtr = pushBack + size;
  text[0] = 0;
  reset();
}

void zorLexer::allocate(zorAllocCtx *owner) {
  auto get = [&](uint32_t n) -> void * {
    return owner ? owner->alloc(n) : calloc(1, n);
  };
  state = (uint8_t *)get((uint32_t)size + 1);
  pushBack = (char *)get((uint32_t)size);
  text = (char *)get((uint32_t)size + 1);
  // Set before the check, so the destructor also releases the blocks when only some of them were
  // obtained.
  ownsBuffers = true;
  if (!usable()) {
    setupError = "No space for scanner!";
    return;
  }
  pushPtr = pushBack + size;
}

zorLexer::~zorLexer() {
  if (!ownsBuffers) return;
  if (owner_) {
    // The owner's heap may already be gone with its owner; blocks of a dead
    // heap are released with it.
    if (owner_->heap) {
      ZorFreeMem(state);
      ZorFreeMem(pushBack);
      ZorFreeMem(text);
    }
  } else {
    free(state);
    free(pushBack);
    free(text);
  }
}

void zorLexer::reset() {
  prevChar = '\n';
  line = 1;
  startCondition = 0;
  tokenLength = 0;
  count = 0;
  if (pushBack) pushPtr = pushBack + size;
}

int zorLexer::input() {
  int c;
  if (pushPtr && pushPtr < pushBack + size)
    c = (unsigned char)*pushPtr++;
  else
    c = readChar();
  if (c == '\n') ++line;
  return c;
}

void zorLexer::unput(int c) {
  if (c == ZOR_LEX_EOF) return;
  // With size 20 the pointer starts at offset 20 and moves down one per character; the 21st unread
  // character is refused.
  if (!pushPtr || pushPtr <= pushBack) {
    fatalError("Push-back buffer overflow");
    return;
  }
  *--pushPtr = (char)c;
  // Takes back the count input made, so rereading this line feed does not count it twice.
  if (c == '\n' && line > 1) --line;
}

void zorLexer::addTokenChar(int c) {
  if (!text) return;
  // The text holds size + 1 bytes, so a full token still has room for its final NUL at text[size].
  if (tokenLength >= size) {
    if (!overflowReported) {
      overflowReported = true;
      fatalError("Token buffer overflow");
    }
    return;
  }
  text[tokenLength++] = (char)c;
  text[tokenLength] = 0;
  count = tokenLength;
}
