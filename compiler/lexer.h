// The scanner base: buffers, the push-back area and the character input that
// the scanning rules read through. The compile object supplies the token
// rules and the character source; the defaults here read a C stream, answer
// "no more input" at its end and ignore messages and refused characters.
#pragma once
#include <stdint.h>
#include <stdio.h>

class zorAllocCtx;

// Character value of the end of input (never a byte value).
constexpr int ZOR_LEX_EOF = -1;

class zorLexer {
public:
  // Buffers of `size` bytes taken from the owner's heap (the C heap when
  // owner is null); "No space for scanner!" when they cannot be had.
  zorLexer(int size, zorAllocCtx *owner);
  // Caller-supplied buffers: state and token text hold size + 1 bytes, the
  // push-back area size bytes; a size below 20 reports "Bad space for
  // scanner!" and leaves the scanner without buffers.
  zorLexer(int size, uint8_t *state, char *pushBack, char *text);
  virtual ~zorLexer();
  zorLexer(const zorLexer &) = delete;
  zorLexer &operator=(const zorLexer &) = delete;

  // Slot order: scanToken, readChar, endOfInput, reportError, outputChar,
  // fatalError, echoToken.
  virtual int scanToken() { return 0; }
  virtual int readChar() { return stream ? getc(stream) : ZOR_LEX_EOF; }
  virtual int endOfInput() { return 1; }
  virtual void reportError(const char *) {}
  virtual void outputChar(int) {}
  virtual void fatalError(const char *text) { reportError(text); }
  virtual void echoToken() {
    if (stream && text) fwrite(text, 1, (size_t)tokenLength, stdout);
  }

  // The next character: from the push-back area first, then readChar. A
  // line feed read counts a line.
  int input();
  // Gives a character back; beyond the area's size "Push-back buffer
  // overflow" is reported and the character dropped.
  void unput(int c);
  // Previous character a line feed, line 1, no token, start condition 0.
  void reset();
  bool usable() const { return state && pushBack && text; }
  // Set by a constructor that could not make the buffers ("No space for
  // scanner!", "Bad space for scanner!"): a constructor cannot reach the
  // derived reportError, so the owner reports it once it is built.
  const char *setupError = nullptr;
  int pendingPushBack() const { return (int)(pushBack ? (pushBack + size) - pushPtr : 0); }

  // Token text: appends one character; beyond the size reports "Token buffer
  // overflow" once per token and drops the character.
  void addTokenChar(int c);
  void clearToken() {
    tokenLength = 0;
    count = 0;
    overflowReported = false;
    if (text) text[0] = 0;
  }

  // --- fields, in order ---
  uint8_t *state = nullptr;  // size + 1 bytes: automaton state per token character
  int size = 0;
  bool ownsBuffers = false;
  int count = 0;             // characters held in the token buffer
  int startCondition = 0;
  int prevChar = '\n';
  char *pushBack = nullptr;  // size bytes, filled from its end downwards
  char *pushPtr = nullptr;
  char *text = nullptr;      // token text, size + 1 bytes, NUL-terminated
  FILE *stream = nullptr;
  int32_t line = 1;
  int tokenLength = 0;

private:
  void allocate(zorAllocCtx *owner);
  zorAllocCtx *owner_ = nullptr;
  bool overflowReported = false;
};
