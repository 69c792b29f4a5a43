// The compile object's scanner: character input from the source and include
// files, the lexical rules of the start conditions, words, numeric, date and
// string literals. Metacommands and include files are in scan_meta.cpp.
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <windows.h>
#include "currency.h"
#include "datatype.h"
#include "date.h"
#include "errors.h"
#include "filesys.h"
#include "instance.h"
#include "keywords.h"
#include "parser.h"
#include "scope.h"

namespace {

// No token: the rule matched text that gives none (blanks, comments, ...).
constexpr int NO_TOKEN = -2;
constexpr int CTRL_Z = 26;

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isNameChar(int c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\f'; }
bool isHexDigit(int c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isOctDigit(int c) { return c >= '0' && c <= '7'; }
int hexValue(int c) {
  if (isDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

// ---- character input ------------------------------------------------------------

// Next raw byte of the current file: Ctrl-Z or the file's end ends it. The
// main source's first end gives the end-of-file marker once.
static int rawByte(zorParser &P) {
  zorSourceFile &s = P.source;
  if (!s.ended) {
    if (s.left <= 0 && s.file && s.buffer) {
      int32_t n = ZorFSReadFile(s.file, s.buffer, ZOR_SOURCE_BUFFER_SIZE);
      s.left = n > 0 ? n : 0;
      s.readPtr = s.buffer;
    }
    if (s.left > 0) {
      int c = *s.readPtr++;
      --s.left;
      if (c != CTRL_Z) return c;
    }
    s.ended = 1;
  }
  if (P.includeDepth == 0 && !P.mainEnded) {
    P.mainEnded = 1;
    return CTRL_Z;
  }
  return ZOR_LEX_EOF;
}

// Line ends are normalised: CR, LF and CR LF each give one CR LF.
// lineEndState: 0 plain, 1 a CR was given for a CR (its LF is owed),
// 2 a CR LF was made from a CR (a directly following LF is dropped),
// 3 a CR was given for an LF (its LF is owed).
int zorParser::readChar() {
  zorSourceFile &s = source;
  if (s.lineEndState == 1) {
    s.lineEndState = 2;
    return '\n';
  }
  if (s.lineEndState == 3) {
    s.lineEndState = 0;
    return '\n';
  }
  int c = rawByte(*this);
  if (s.lineEndState == 2) {
    s.lineEndState = 0;
    if (c == '\n') c = rawByte(*this);
  }
  if (c == '\r') {
    s.lineEndState = 1;
    return '\r';
  }
  if (c == '\n') {
    s.lineEndState = 3;
    return '\r';
  }
  return c;
}

int zorParser::endOfInput() {
  if (includeDepth > 0) {
    popInclude();
    return 0;
  }
  return 1;
}

const char *zorParser::currentFileName() const { return source.name ? source.name : ""; }

// ---- messages ---------------------------------------------------------------------

void zorParser::reportError(const char *text) {
  if (text && lstrcmpiA(text, "Syntax error") == 0) return;
  raiseErrorf(ZOR_ERR_PARSING_ERROR, "Syntax Error");
}

void zorParser::outputChar(int c) {
  char s[2] = {(char)c, 0};
  raiseErrorf(ZOR_ERR_UNKNOWN_CHARACTER, s);
}

void zorParser::refuse(int c) { outputChar(c); }

// ---- scanner switches ---------------------------------------------------------------

int32_t zorParser::setEndOnlyMode(int32_t mode) {
  int32_t old = endOnly;
  endOnly = mode;
  return old;
}

bool zorParser::isKeyword(const char *word) {
  return findReservedWord(instance, word) != nullptr;
}

// ---- helpers ---------------------------------------------------------------------------

int zorParser::peekChar() {
  int c = input();
  unput(c);
  return c;
}

// "." or "!" directly followed by a letter or "[" (both stay unread).
bool zorParser::memberFollows() {
  int c1 = input();
  if (c1 != '.' && c1 != '!') {
    unput(c1);
    return false;
  }
  int c2 = input();
  unput(c2);
  unput(c1);
  return isLetter(c2) || c2 == '[';
}

// After one or more blanks (already read): "_", optional blanks, an optional
// comment, an optional CR and a line feed. True when it matched (all of it
// is consumed); otherwise everything read is given back.
bool zorParser::skipContinuation() {
  int c = input();
  if (c != '_') {
    unput(c);
    return false;
  }
  // What is read ahead must fit the push-back area if it is given back.
  std::string got = "_";
  for (;;) {
    c = input();
    if (isBlank(c) && got.size() < (size_t)size - 2) {
      got += (char)c;
      continue;
    }
    break;
  }
  if (c == '\'') {
    // The comment runs to the line feed, which the continuation takes too.
    // A comment never swallows the end-of-file marker.
    for (;;) {
      c = input();
      if (c == '\n' || c == ZOR_LEX_EOF) break;
      if (c == CTRL_Z) {
        unput(c);
        break;
      }
      if (c >= 0x80) refuse(c);
    }
    prevChar = '\n';
    return true;
  }
  if (c == '\r') {
    int c2 = input();
    if (c2 == '\n') {
      prevChar = '\n';
      return true;
    }
    unput(c2);
  } else if (c == '\n') {
    prevChar = '\n';
    return true;
  }
  unput(c);
  for (size_t i = got.size(); i-- > 0;) unput((unsigned char)got[i]);
  return false;
}

// ---- words ---------------------------------------------------------------------------

int zorParser::scanWord(const char *word, int length) {
  dollarSuffix = 0;
  char last = length > 0 ? word[length - 1] : 0;
  if (length <= ZOR_NAME_MAX && length > 0) {
    int baseLength = length;
    char suffix = 0;
    if (strchr("!#$%&", last)) {
      suffix = last;
      --baseLength;
    }
    char base[ZOR_NAME_BUFFER];
    memcpy(base, word, (size_t)baseLength);
    base[baseLength] = 0;
    const zorReservedWord *rw = baseLength ? findReservedWord(instance, base) : nullptr;
    if (rw && (!endOnly || rw->token == ZOR_TOK_END) &&
        (rw->groups == 0 || (rw->groups & keywordGroups))) {
      dollarSuffix = suffix == '$';
      memcpy(reservedWord, base, (size_t)baseLength + 1);
      if (rw->token == ZOR_TOK_GOSUB ||
          (suffix && !(suffix == '$' && (rw->groups & ZOR_KWG_ALWAYS))))
        raiseErrorf(ZOR_ERR_RESERVED_WORD, word);
      return rw->token;
    }
  }
  int baseLength = length;
  suffixType = ZOR_SUFFIX_NONE;
  switch (last) {
  case '$': suffixType = ZOR_SUFFIX_STRING; break;
  case '%': suffixType = ZOR_SUFFIX_INTEGER; break;
  case '&': suffixType = ZOR_SUFFIX_LONG; break;
  case '!': suffixType = ZOR_SUFFIX_SINGLE; break;
  case '#': suffixType = ZOR_SUFFIX_DOUBLE; break;
  case '@': suffixType = ZOR_SUFFIX_CURRENCY; break;
  default: break;
  }
  if (suffixType) --baseLength;
  if (baseLength > ZOR_NAME_MAX) {
    char shown[ZOR_NAME_BUFFER];
    memcpy(shown, word, ZOR_NAME_MAX);
    shown[ZOR_NAME_MAX] = 0;
    raiseErrorf(ZOR_ERR_NAME_TRUNCATED, shown);
    baseLength = ZOR_NAME_MAX;
  }
  memcpy(name, word, (size_t)baseLength);
  name[baseLength] = 0;
  return ZOR_TOK_IDENTIFIER;
}

// A name: the first letter is read; the rest of the name, an optional
// suffix, and the member or label forms. memberMode: the word is scanned
// with END-only mode on (after a member dot).
int zorParser::scanName(int first, bool memberMode) {
  bool bol = prevChar == '\n';
  addTokenChar(first);
  int c;
  for (;;) {
    c = input();
    if (!isNameChar(c)) break;
    addTokenChar(c);
  }
  unput(c);
  prevChar = 0;
  bool blankBeforeDot = instance && (instance->flags & ZOR_IF_BLANK_BEFORE_DOT);

  auto word = [&]() {
    if (!memberMode) return scanWord(text, tokenLength);
    int32_t old = setEndOnlyMode(1);
    int t = scanWord(text, tokenLength);
    setEndOnlyMode(old);
    return t;
  };
  auto finish = [&](int t) {
    if (t == ZOR_TOK_IDENTIFIER || memberMode) {
      if (memberFollows())
        startCondition = ZOR_SC_MEMBER;
      else
        startCondition = blankBeforeDot ? ZOR_SC_AFTER_NAME : ZOR_SC_NORMAL;
    }
    return t;
  };

  if (!memberMode) {
    // REM alone at a line end, or followed by a blank and the rest of the line.
    if (tokenLength == 3 && lstrcmpiA(text, "rem") == 0) {
      if (isBlank(c)) {
        for (;;) {
          c = input();
          if (c == '\n' || c == ZOR_LEX_EOF || c == CTRL_Z) break;
          if (c >= 0x80) refuse(c);
        }
        unput(c);
        return ZOR_TOK_REM;
      }
      if (c == '\r' || c == '\n' || c == ZOR_LEX_EOF || c == CTRL_Z) return ZOR_TOK_REM;
    }
    // A label: a name without suffix at the beginning of a line, directly
    // followed by ":" (given back).
    if (bol && c == ':') {
      int t = scanWord(text, tokenLength);
      if (t != ZOR_TOK_IDENTIFIER) return t;
      if (isBuiltinName(static_cast<zorContext *>(this), text)) return t;
      return ZOR_TOK_LABEL;
    }
  }
  // The name before a member: "." or "!" and a letter or "[" win over the
  // "!" suffix.
  if (memberFollows()) return finish(word());
  if (c != ZOR_LEX_EOF && strchr("$%&!#@", c) && c != 0) {
    addTokenChar(input());
  }
  return finish(word());
}

// "[", anything but "]" and a line end, "]": always an identifier.
int zorParser::bracketedName() {
  std::string got;
  int c;
  for (;;) {
    c = input();
    if (c == ']') break;
    if (c == ZOR_LEX_EOF || c == '\n' || c == '\r' || c >= 0x80 || c == CTRL_Z ||
        got.size() >= (size_t)size - 2) {
      // No bracketed name (or one too long for the token buffer): give back
      // what was read; it still fits the push-back area.
      unput(c);
      for (size_t i = got.size(); i-- > 0;) unput((unsigned char)got[i]);
      return NO_TOKEN;
    }
    got += (char)c;
  }
  prevChar = 0;
  for (char ch : got) addTokenChar((unsigned char)ch);
  int32_t old = setEndOnlyMode(1);
  int t = scanWord(text, tokenLength);
  setEndOnlyMode(old);
  if (t != ZOR_TOK_IDENTIFIER) {
    // END inside brackets is still a name.
    size_t n = strnlen(text, ZOR_NAME_MAX);
    memcpy(name, text, n);
    name[n] = 0;
    suffixType = ZOR_SUFFIX_NONE;
  }
  if (memberFollows())
    startCondition = ZOR_SC_MEMBER;
  else if (instance && (instance->flags & ZOR_IF_BLANK_BEFORE_DOT))
    startCondition = ZOR_SC_AFTER_NAME;
  else
    startCondition = ZOR_SC_NORMAL;
  return ZOR_TOK_IDENTIFIER;
}

// ---- numbers ------------------------------------------------------------------------

namespace {

// Decimal digit text compared with a limit of the same length.
bool aboveLimit(const std::string &digits, const char *limit) {
  return digits.size() == strlen(limit) && digits > limit;
}

}  // namespace

// The literal starts with `first`: a digit, a "." before a digit, or the
// "&" of "&H" / "&O" (checked by the caller).
int zorParser::scanNumber(int first) {
  prevChar = 0;
  constant = zorLiteralValue();
  auto take = [&](int c) { addTokenChar(c); };

  if (first == '&') {
    take('&');
    int kind = input();
    take(kind);
    bool hex = (kind | 0x20) == 'h';
    std::string digits;
    int c;
    for (;;) {
      c = input();
      if (hex ? !isHexDigit(c) : !isOctDigit(c)) break;
      take(c);
      digits += (char)c;
    }
    char suffix = 0;
    if (c == '%' || c == '&') {
      suffix = (char)c;
      take(c);
    } else {
      unput(c);
    }
    // Leading zeros count as digits; the value keeps the low 32 bits.
    uint32_t value = 0;
    for (char d : digits) value = hex ? (value << 4) | (uint32_t)hexValue(d) : (value << 3) | (uint32_t)(d - '0');
    size_t n = digits.size();
    bool fits16, fits32;
    if (hex) {
      fits16 = n <= 4;
      fits32 = n <= 8;
    } else {
      fits16 = n <= 5 || (n == 6 && digits[0] <= '1');
      fits32 = n <= 10 || (n == 11 && digits[0] <= '3');
    }
    bool integer = suffix == '%' || (!suffix && fits16);
    if (integer) {
      constant.type = ZOR_DT_INTEGER;
      if (!fits16) raiseError(ZOR_ERR_INVALID_NUMBER, 0);
      constant.i = fits16 ? (int16_t)(uint16_t)value : 0;
    } else {
      constant.type = ZOR_DT_LONG;
      if (!fits32) raiseError(ZOR_ERR_INVALID_NUMBER, 0);
      constant.l = fits32 ? (int32_t)value : 0;
    }
    return ZOR_TOK_CONSTANT;
  }

  std::string number;  // the text strtod reads
  std::string intDigits;
  bool real = false;
  int c = first;
  while (isDigit(c)) {
    take(c);
    intDigits += (char)c;
    c = input();
  }
  number = intDigits;
  if (c == '.') {
    real = true;
    take(c);
    number += '.';
    c = input();
    while (isDigit(c)) {
      take(c);
      number += (char)c;
      c = input();
    }
  }
  if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
    int e = c;
    int s = input();
    int d = s;
    if (s == '+' || s == '-') d = input();
    if (isDigit(d)) {
      real = true;
      take(e);
      number += 'e';
      if (s != d) {
        take(s);
        number += (char)s;
      }
      c = d;
      while (isDigit(c)) {
        take(c);
        number += (char)c;
        c = input();
      }
    } else {
      unput(d);
      if (s != d) unput(s);
    }
  }
  char suffix = 0;
  if (c == '!' || c == '#' || c == '@' || (!real && (c == '%' || c == '&'))) {
    suffix = (char)c;
    take(c);
  } else {
    unput(c);
  }

  if (suffix == '@') {
    zorCurrency cy = 0;
    constant.type = ZOR_DT_CURRENCY;
    if (parseCurrency(static_cast<zorContext *>(this), number.c_str(), &cy) != 0) {
      raiseError(ZOR_ERR_INVALID_NUMBER, 0);
      cy = 0;
    }
    constant.c = cy;
    return ZOR_TOK_CONSTANT;
  }
  if (!real && suffix == '%') {
    constant.type = ZOR_DT_INTEGER;
    if (intDigits.size() > 5 || aboveLimit(intDigits, "32767")) {
      raiseError(ZOR_ERR_INVALID_NUMBER, 0);
      constant.i = 0;
    } else {
      constant.i = (int16_t)atoi(intDigits.c_str());
    }
    return ZOR_TOK_CONSTANT;
  }
  if (!real && suffix == '&') {
    constant.type = ZOR_DT_LONG;
    if (intDigits.size() > 10 || aboveLimit(intDigits, "2147483647")) {
      raiseError(ZOR_ERR_INVALID_NUMBER, 0);
      constant.l = 0;
    } else {
      constant.l = (int32_t)strtoll(intDigits.c_str(), nullptr, 10);
    }
    return ZOR_TOK_CONSTANT;
  }
  if (!real && !suffix) {
    size_t n = intDigits.size();
    if (n <= 4 || (n == 5 && !aboveLimit(intDigits, "32767"))) {
      constant.type = ZOR_DT_INTEGER;
      constant.i = (int16_t)atoi(intDigits.c_str());
      return ZOR_TOK_CONSTANT;
    }
    if (n <= 9 || (n == 10 && !aboveLimit(intDigits, "2147483647"))) {
      constant.type = ZOR_DT_LONG;
      constant.l = (int32_t)strtoll(intDigits.c_str(), nullptr, 10);
      return ZOR_TOK_CONSTANT;
    }
  }
  // Double, or Single with "!".
  errno = 0;
  double d = strtod(number.c_str(), nullptr);
  bool overflow = isinf(d) || (errno == ERANGE && fabs(d) > 1.0);
  if (suffix == '!') {
    constant.type = ZOR_DT_SINGLE;
    if (overflow || fabs(d) > 3.4028235e38) {
      raiseError(ZOR_ERR_OVERFLOW, 0);
      constant.f = 0;
    } else if (fabs(d) < 1.401298e-45) {
      constant.f = 0;
    } else {
      constant.f = (float)d;
    }
    return ZOR_TOK_CONSTANT;
  }
  constant.type = ZOR_DT_DOUBLE;
  if (overflow) {
    raiseError(ZOR_ERR_OVERFLOW, 0);
    d = 0;
  }
  constant.d = d;
  return ZOR_TOK_CONSTANT;
}

// "#", anything but "#" and a line end, "#": a Date constant when the date
// parser accepts the text; else the "#" alone (everything after it is given
// back).
int zorParser::scanDate() {
  std::string got;
  int c;
  bool closed = false;
  for (;;) {
    c = input();
    if (c == '#') {
      closed = true;
      break;
    }
    if (c == ZOR_LEX_EOF || c == '\n' || c == '\r' || c >= 0x80 || c == CTRL_Z ||
        got.size() >= (size_t)size) {
      break;
    }
    got += (char)c;
  }
  double serial = 0;
  if (closed && parseDate(static_cast<zorContext *>(this), got.c_str(), &serial, 0) == 0) {
    prevChar = 0;
    addTokenChar('#');
    for (char ch : got) addTokenChar((unsigned char)ch);
    addTokenChar('#');
    constant = zorLiteralValue();
    constant.type = ZOR_DT_DATE;
    constant.d = serial;
    return ZOR_TOK_CONSTANT;
  }
  unput(c);
  for (size_t i = got.size(); i-- > 0;) unput((unsigned char)got[i]);
  prevChar = 0;
  addTokenChar('#');
  return '#';
}

// ---- strings --------------------------------------------------------------------------

int zorParser::scanStringLiteral() {
  prevChar = 0;
  literalLength = 0;
  bool tooLong = false;
  auto add = [&](int ch) {
    if (literalLength < ZOR_LITERAL_MAX) {
      literal[literalLength++] = (char)ch;
      return;
    }
    if (!tooLong) {
      tooLong = true;
      raiseError(ZOR_ERR_LITERAL_STRING_TOO_LONG, 0);
    }
  };
  for (;;) {
    int c = input();
    if (c == ZOR_LEX_EOF || c == '\r' || c == '\n' || c == CTRL_Z) {
      literal[literalLength] = 0;
      char shown[ZOR_NAME_MAX + 1];
      size_t n = strnlen(literal, ZOR_NAME_MAX);
      memcpy(shown, literal, n);
      shown[n] = 0;
      raiseErrorf(ZOR_ERR_MISSING_QUOTE, shown);
      unput(c);
      break;
    }
    if (cstrings && c == '\\') {
      // A backslash keeps the next character (a quote among them) in the
      // literal; the escapes are replaced afterwards.
      int next = input();
      if (next == ZOR_LEX_EOF || next == '\r' || next == '\n' || next == CTRL_Z) {
        add(c);
        unput(next);
        continue;
      }
      add(c);
      add(next);
      continue;
    }
    if (c == '"') {
      if (!cstrings) {
        int next = input();
        if (next == '"') {
          add('"');
          continue;
        }
        unput(next);
      }
      break;
    }
    add(c);
  }
  literal[literalLength] = 0;
  if (cstrings) unescapeString();
  return ZOR_TOK_STRING_LITERAL;
}

void zorParser::unescapeString() {
  int32_t out = 0;
  for (int32_t i = 0; i < literalLength;) {
    char c = literal[i];
    if (c != '\\' || i + 1 >= literalLength) {
      literal[out++] = c;
      ++i;
      continue;
    }
    char e = literal[i + 1];
    if (isOctDigit((unsigned char)e)) {
      int v = 0, n = 0;
      i += 1;
      while (n < 3 && i < literalLength && isOctDigit((unsigned char)literal[i])) {
        v = v * 8 + (literal[i] - '0');
        ++i;
        ++n;
      }
      if (v > 255) raiseError(ZOR_ERR_INVALID_ESCAPE_SEQUENCE, 0);
      literal[out++] = (char)(v & 0xFF);
      continue;
    }
    if (e == 'x') {
      i += 2;
      int v = 0, n = 0;
      while (n < 3 && i < literalLength && isHexDigit((unsigned char)literal[i])) {
        v = v * 16 + hexValue((unsigned char)literal[i]);
        ++i;
        ++n;
      }
      if (n == 0) {
        // The character after the x stays as it is.
        raiseError(ZOR_ERR_INVALID_ESCAPE_SEQUENCE, 0);
        continue;
      }
      if (v > 255) raiseError(ZOR_ERR_INVALID_ESCAPE_SEQUENCE, 0);
      literal[out++] = (char)(v & 0xFF);
      continue;
    }
    char r;
    switch (e) {
    case 'a': r = 7; break;
    case 'b': r = 8; break;
    case 'f': r = 12; break;
    case 'n': r = 10; break;
    case 'r': r = 13; break;
    case 't': r = 9; break;
    case 'v': r = 11; break;
    default: r = e; break;
    }
    literal[out++] = r;
    i += 2;
  }
  literalLength = out;
  literal[out] = 0;
}

// ---- the start conditions ----------------------------------------------------------------

int zorParser::scanToken() {
  if (!usable()) return 0;
  for (;;) {
    clearToken();
    tokenLine = line;
    int t;
    switch (startCondition) {
    case ZOR_SC_MEMBER: t = scanMember(); break;
    case ZOR_SC_AFTER_NAME: t = scanAfterName(); break;
    default: t = scanNormal(); break;
    }
    if (t != NO_TOKEN) return t;
  }
}

int zorParser::scanMember() {
  int c = input();
  if (isLetter(c)) return scanName(c, true);
  if (c == '[') {
    int t = bracketedName();
    if (t != NO_TOKEN) return t;
  }
  if (c == '.') {
    prevChar = 0;
    return ZOR_TOK_MEMBER_DOT;
  }
  if (c == '!') {
    prevChar = 0;
    return '!';
  }
  unput(c);
  startCondition = ZOR_SC_NORMAL;
  return NO_TOKEN;
}

int zorParser::scanAfterName() {
  int c = input();
  if (isBlank(c)) {
    while (isBlank(c)) c = input();
    unput(c);
    skipContinuation();
    return NO_TOKEN;
  }
  if (c == '\n') {
    prevChar = '\n';
    startCondition = ZOR_SC_NORMAL;
    return ZOR_TOK_NEWLINE;
  }
  if (c == '.' || c == '!') {
    // Optional blanks and continuations, then a letter or "[".
    std::string got;
    for (;;) {
      int d = input();
      if (isBlank(d) && got.size() < (size_t)size - 2) {
        got += (char)d;
        continue;
      }
      if (d == '_' && !got.empty()) {
        unput(d);
        if (skipContinuation()) {
          got.clear();  // consumed for good: nothing to give back past a line
          continue;
        }
        d = input();
      }
      unput(d);
      if (isLetter(d) || d == '[') {
        prevChar = 0;
        startCondition = ZOR_SC_MEMBER;
        return c == '.' ? ZOR_TOK_MEMBER_DOT : '!';
      }
      break;
    }
    for (size_t i = got.size(); i-- > 0;) unput((unsigned char)got[i]);
  }
  unput(c);
  startCondition = ZOR_SC_NORMAL;
  return NO_TOKEN;
}

int zorParser::scanNormal() {
  int c = input();
  if (c == ZOR_LEX_EOF) {
    if (endOfInput()) return 0;
    return NO_TOKEN;
  }
  if (c == '\'') {
    int next = input();
    if (next == '$') {
      readMetacommandLine();
      return NO_TOKEN;
    }
    unput(next);
    // The end-of-file marker ends a comment too: a last line without a
    // line end must not lose it.
    for (;;) {
      c = input();
      if (c == '\n' || c == ZOR_LEX_EOF || c == CTRL_Z) break;
      if (c >= 0x80) refuse(c);
    }
    unput(c);
    prevChar = 0;
    return NO_TOKEN;
  }
  if (isBlank(c)) {
    while (isBlank(c)) c = input();
    unput(c);
    if (!skipContinuation()) prevChar = ' ';
    return NO_TOKEN;
  }
  if (c == '\r') {
    prevChar = '\r';
    return NO_TOKEN;
  }
  if (c == '\n') {
    prevChar = '\n';
    return ZOR_TOK_NEWLINE;
  }
  if (isLetter(c)) return scanName(c, false);
  if (c == '[') {
    int t = bracketedName();
    if (t != NO_TOKEN) return t;
    prevChar = 0;
    refuse(c);
    return NO_TOKEN;
  }
  if (c == '"') return scanStringLiteral();
  if (isDigit(c)) return scanNumber(c);
  if (c == '.') {
    int next = peekChar();
    if (isDigit(next)) return scanNumber(c);
  }
  if (c == '&') {
    int k = input();
    int d = input();
    unput(d);
    unput(k);
    if (((k | 0x20) == 'h' && isHexDigit(d)) || ((k | 0x20) == 'o' && isOctDigit(d)))
      return scanNumber('&');
  }
  if (c == '#') return scanDate();
  prevChar = 0;
  addTokenChar(c);
  switch (c) {
  case '<': {
    int n = input();
    if (n == '=') return ZOR_TOK_LE;
    if (n == '>') return ZOR_TOK_NE;
    unput(n);
    return '<';
  }
  case '>': {
    int n = input();
    if (n == '=') return ZOR_TOK_GE;
    if (n == '<') return ZOR_TOK_NE;
    unput(n);
    return '>';
  }
  case ':': {
    int n = input();
    if (n == '=') return ZOR_TOK_NAMED_ASSIGN;
    unput(n);
    return ':';
  }
  case CTRL_Z:
    return ZOR_TOK_END_OF_FILE;
  case ')':
  case ']':
    if (memberFollows())
      startCondition = ZOR_SC_MEMBER;
    else if (instance && (instance->flags & ZOR_IF_BLANK_BEFORE_DOT))
      startCondition = ZOR_SC_AFTER_NAME;
    return c;
  case '.':
  case '!': {
    int n = peekChar();
    if (isLetter(n)) startCondition = ZOR_SC_MEMBER;
    return c;
  }
  case '(': case '*': case '+': case ',': case '-': case '/': case ';': case '=':
  case '^': case '&': case '\\':
    return c;
  default:
    refuse(c);
    return NO_TOKEN;
  }
}
