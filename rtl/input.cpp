// INPUT #, LINE INPUT #, INPUT$ and INPUT from the user over the thread's
// input buffer.
#include "input.h"
#include <windows.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "context.h"
#include "currency.h"
#include "errors.h"
#include "fileio.h"
#include "filetable.h"
#include "instance.h"
#include "numtext.h"
#include "print.h"
#include "thread.h"
#include "zor_heap.h"

namespace {

constexpr uint32_t kBlock = 128;
constexpr uint32_t kMaxBuffer = 0xFFFF;
constexpr int kNumberChars = 40;
constexpr char kCtrlZ = 26;

zorThread *threadOf(zorContext *ctx) { return ctx ? ctx->getRunThread() : nullptr; }

uint16_t depthOf(zorThread *t) { return t->callDepth; }

// Unlinks and frees one state (its buffer too) without touching its file.
void dropState(zorThread *t, zorInputState *s) {
  for (zorInputState **p = reinterpret_cast<zorInputState **>(&t->inputState); *p;
       p = &(*p)->outer) {
    if (*p == s) {
      *p = s->outer;
      break;
    }
  }
  ZorFreeMem(s->buffer);
  ZorFreeMem(s);
}

// Drops, from the top of the stack, the statements that have ended (their
// buffer freed by a failure) and those abandoned by an error that unwound
// past their end call: started at a call depth above `depth` (their frames
// are gone), and with `sameDepth` also at exactly that depth (a new
// statement of the same procedure replaces it).
void dropAbandoned(zorThread *t, uint16_t depth, bool sameDepth) {
  while (auto *s = static_cast<zorInputState *>(t->inputState)) {
    if (!s->buffer || s->depth > depth || (sameDepth && s->depth == depth))
      dropState(t, s);
    else
      break;
  }
}

// The innermost statement of the running procedure, or null.
zorInputState *stateOf(zorContext *ctx) {
  zorThread *t = threadOf(ctx);
  if (!t) return nullptr;
  dropAbandoned(t, depthOf(t), false);
  auto *s = static_cast<zorInputState *>(t->inputState);
  return s && s->depth == depthOf(t) ? s : nullptr;
}

// Begins a statement: a new state on top of the thread's stack. `replace`
// drops a state of the same call depth left by an abandoned statement;
// INPUT$ does not (it may run inside an item of a running statement).
zorInputState *pushState(zorContext *ctx, bool replace) {
  zorThread *t = threadOf(ctx);
  if (!t) return nullptr;
  dropAbandoned(t, depthOf(t), replace);
  auto *s = static_cast<zorInputState *>(t->instance->alloc(sizeof(zorInputState)));
  if (!s) return nullptr;
  *s = zorInputState{};
  s->depth = depthOf(t);
  s->outer = static_cast<zorInputState *>(t->inputState);
  t->inputState = s;
  return s;
}

// The state of a running statement, or null (none started, or ended by an
// earlier failure of this statement).
zorInputState *running(zorContext *ctx) {
  zorInputState *s = stateOf(ctx);
  return s && s->buffer ? s : nullptr;
}

// Ends the statement: a file is moved back to just after the bytes used.
// The state stays linked, without buffer, until the next look at the stack
// (the item that failed may still hold it).
void endStatement(zorContext *ctx, zorInputState *s) {
  if (!s) return;
  if (s->fileNumber > 0 && s->buffer && s->scan < s->valid) {
    zorOpenFile *f;
    if (zorLockFileNumber(ctx, s->fileNumber, &f) == 0) {
      _llseek(f->handle, (LONG)(s->startPosition + s->scan), FILE_BEGIN);
      zorUnlockFileNumber(ctx, s->fileNumber);
    }
  }
  ZorFreeMem(s->buffer);
  s->buffer = nullptr;
}

// Ends the statement and removes its state.
void finishStatement(zorContext *ctx, zorInputState *s) {
  endStatement(ctx, s);
  if (zorThread *t = threadOf(ctx)) dropState(t, s);
}

void fail(zorContext *ctx, zorInputState *s, int16_t err) {
  endStatement(ctx, s);
  zorFilePostError(ctx, err);
}

// Reads n more bytes into the buffer. Returns 0 or a code. A drive or read
// failure, and 901, end the statement and are posted here: data that could
// not be read must not pass for the end of the file.
int16_t refill(zorContext *ctx, zorInputState *s, uint32_t n) {
  if (s->endFlag & ZOR_INPUT_END) return 0;
  uint32_t need = s->buffer ? (uint32_t)s->valid + n : n;
  if (need > kMaxBuffer) {
    fail(ctx, s, ZOR_ERR_INPUT_BUFFER_64K);
    return ZOR_ERR_INPUT_BUFFER_64K;
  }
  // Room for one more byte: a CR at the end pulls in its LF.
  uint32_t cap = need + 1;
  if (!s->buffer) {
    s->buffer = static_cast<char *>(threadOf(ctx)->instance->alloc(cap));
    if (!s->buffer) return ZOR_ERR_OUT_OF_MEMORY;
    s->capacity = (uint16_t)(cap > 0xFFFF ? 0xFFFF : cap);
  } else if (cap > s->capacity) {
    void *grown = ZorReallocMem(s->buffer, cap);
    if (!grown) return ZOR_ERR_OUT_OF_MEMORY;
    s->buffer = static_cast<char *>(grown);
    s->capacity = (uint16_t)(cap > 0xFFFF ? 0xFFFF : cap);
  }
  zorOpenFile *f;
  if (zorLockFileNumber(ctx, s->fileNumber, &f) != 0) return ZOR_ERR_ILLEGAL_CALL;
  int16_t err = zorCheckDrive(f->path);
  if (!err) {
    UINT got = _lread(f->handle, s->buffer + s->valid, n);
    if (got == (UINT)HFILE_ERROR) {
      err = ZOR_ERR_DISK_NOT_READY;
      got = 0;
    }
    char *z = static_cast<char *>(memchr(s->buffer + s->valid, kCtrlZ, got));
    uint32_t kept = z ? (uint32_t)(z - (s->buffer + s->valid)) : got;
    s->valid = (uint16_t)(s->valid + kept);
    if (kept < n) s->endFlag |= ZOR_INPUT_END;
    if (!(s->endFlag & ZOR_INPUT_END) && s->valid && s->buffer[s->valid - 1] == '\r' &&
        s->valid < kMaxBuffer) {
      UINT one = _lread(f->handle, s->buffer + s->valid, 1);
      if (one == 1 && s->buffer[s->valid] != kCtrlZ)
        s->valid++;
      else
        s->endFlag |= ZOR_INPUT_END;
    }
  }
  zorUnlockFileNumber(ctx, s->fileNumber);
  if (err) fail(ctx, s, err);
  return err;
}

// Makes at least k bytes available from position p; false when the data
// ends first. After false the statement may have ended (901): check running.
bool have(zorContext *ctx, zorInputState *s, uint32_t p, uint32_t k) {
  while ((uint32_t)s->valid < p + k) {
    if (s->endFlag & ZOR_INPUT_END) return false;
    uint16_t before = s->valid;
    if (refill(ctx, s, kBlock) != 0 || !s->buffer) return false;
    if (s->valid == before && (s->endFlag & ZOR_INPUT_END)) return false;
    if (s->valid == before) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(zorContext *ctx, zorInputState *s) {
  while (s->buffer && have(ctx, s, s->scan, 1) && isBlank(s->buffer[s->scan])) s->scan++;
}

bool crlfAt(zorContext *ctx, zorInputState *s, uint32_t p) {
  return s->buffer[p] == '\r' && have(ctx, s, p, 2) && s->buffer[p + 1] == '\n';
}

// Position of the first "," or CR LF (and of '"' or '#' when asked) from p;
// -1 when the data ends first. *len gets the delimiter's length.
int32_t findDelimiter(zorContext *ctx, zorInputState *s, uint32_t p, const char *also,
                      bool blanks, uint32_t *len) {
  for (; s->buffer && have(ctx, s, p, 1); p++) {
    char c = s->buffer[p];
    *len = 1;
    if (c == ',') return (int32_t)p;
    if (blanks && isBlank(c)) return (int32_t)p;
    if (also && c && strchr(also, c)) return (int32_t)p;
    if (c == '\r' && crlfAt(ctx, s, p)) {
      *len = 2;
      return (int32_t)p;
    }
  }
  return -1;
}

// After a field: blanks and tabs, then one "," or one CR LF.
void separatorStep(zorContext *ctx, zorInputState *s) {
  skipBlanks(ctx, s);
  if (!s->buffer || !have(ctx, s, s->scan, 1)) return;
  if (s->buffer[s->scan] == ',')
    s->scan++;
  else if (crlfAt(ctx, s, s->scan))
    s->scan += 2;
}

// Skips blanks; true when a field follows. At the end of the data a file
// statement ends with 62; user input just has nothing more.
bool fieldAhead(zorContext *ctx, zorInputState *s) {
  skipBlanks(ctx, s);
  if (!running(ctx)) return false;
  if (have(ctx, s, s->scan, 1)) return true;
  if (s->fileNumber > 0) fail(ctx, s, ZOR_ERR_INPUT_PAST_END);
  return false;
}

// The number token at the scan point (at most 40 characters, cut at the
// field's end) as a NUL-terminated text; moves to the field's end and takes
// the separator step.
void numberToken(zorContext *ctx, zorInputState *s, char *out, bool cutAtEnd) {
  uint32_t n = 0;
  while (n < (uint32_t)kNumberChars && have(ctx, s, s->scan + n, 1)) n++;
  out[0] = 0;
  if (!running(ctx)) return;
  memcpy(out, s->buffer + s->scan, n);
  out[n] = 0;
  uint32_t dlen;
  int32_t end = findDelimiter(ctx, s, s->scan, nullptr, true, &dlen);
  if (!running(ctx)) return;
  uint32_t stop = end < 0 ? s->valid : (uint32_t)end;
  if (cutAtEnd && stop - s->scan < n) out[stop - s->scan] = 0;
  s->scan = (uint16_t)stop;
  separatorStep(ctx, s);
}

// Reads a number field as a Double; false when the statement ended.
bool numberField(zorContext *ctx, double lo, double hi, double *out) {
  zorInputState *s = running(ctx);
  if (!s) return false;
  *out = 0;
  if (!fieldAhead(ctx, s)) return s->fileNumber == 0 && running(ctx);
  char token[kNumberChars + 1];
  numberToken(ctx, s, token, false);
  if (!running(ctx)) return false;
  double d = atof(token);
  if (isnan(d)) d = 0;
  if (d < lo || d > hi) {
    fail(ctx, s, ZOR_ERR_OVERFLOW);
    return false;
  }
  *out = d;
  return true;
}

// Text of a string field at the scan point (quoted or up to "," / CR LF).
// Returns false when the statement ended; *empty for no field (user input).
bool textField(zorContext *ctx, zorInputState *s, uint32_t *start, uint32_t *len) {
  *start = s->scan;
  *len = 0;
  if (s->buffer[s->scan] == '"') {
    uint32_t p = s->scan + 1, q = p;
    while (have(ctx, s, q, 1) && s->buffer[q] != '"') q++;
    if (!running(ctx)) return false;
    *start = p;
    *len = q - p;
    s->scan = (uint16_t)(q < s->valid ? q + 1 : q);
    separatorStep(ctx, s);
    return running(ctx) != nullptr;
  }
  uint32_t dlen;
  int32_t end = findDelimiter(ctx, s, s->scan, nullptr, false, &dlen);
  if (!running(ctx)) return false;
  uint32_t stop = end < 0 ? s->valid : (uint32_t)end;
  *len = stop - s->scan;
  s->scan = (uint16_t)(end < 0 ? stop : stop + dlen);
  return true;
}

void storeText(zorContext *ctx, zorStringDescr *target, const char *text, uint32_t len) {
  if (!target) return;
  if (ZorSetStringDescr(ctx, target, text, (uint16_t)len) != 0) zorFilePostError(ctx, ZOR_ERR_OUT_OF_MEMORY);
}

// Starts a statement on a file: 52 / 62, else a new state with 128 bytes
// read. `replace` as for pushState.
zorInputState *startFile(zorContext *ctx, int16_t fileNumber, bool replace) {
  if (!threadOf(ctx)) {
    zorFilePostError(ctx, ZOR_ERR_ILLEGAL_CALL);
    return nullptr;
  }
  zorOpenFile *f;
  int16_t err = zorLockFileNumber(ctx, fileNumber, &f);
  LONG pos = 0;
  if (!err) {
    if (zorFileMode(f) != ZOR_FMODE_INPUT) err = ZOR_ERR_INPUT_PAST_END;
    else pos = _llseek(f->handle, 0, FILE_CURRENT);
    zorUnlockFileNumber(ctx, fileNumber);
  }
  zorInputState *s = err ? nullptr : pushState(ctx, replace);
  if (!err && !s) err = ZOR_ERR_OUT_OF_MEMORY;
  if (err) {
    zorFilePostError(ctx, err);
    return nullptr;
  }
  s->fileNumber = fileNumber;
  s->startPosition = pos < 0 ? 0 : (uint32_t)pos;
  int16_t st = refill(ctx, s, kBlock);
  if (!s->buffer) {  // not even the first block could be had
    // A failed read was posted by the fill itself (which also dropped the
    // state); a failed allocation was not.
    bool posted = st && st != ZOR_ERR_OUT_OF_MEMORY;
    if (!posted) {
      dropState(threadOf(ctx), s);
      zorFilePostError(ctx, st ? st : ZOR_ERR_OUT_OF_MEMORY);
    }
    return nullptr;
  }
  return s;
}

uint64_t descrBits(zorStringDescr d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

}  // namespace

void zorDropInputState(zorThread *thread) {
  if (!thread) return;
  while (auto *s = static_cast<zorInputState *>(thread->inputState)) dropState(thread, s);
}

void rtlFileInputInit(zorContext *ctx, int16_t fileNumber) { startFile(ctx, fileNumber, true); }

void rtlUserInputInit(zorContext *ctx, const zorStringDescr *prompt) {
  if (!threadOf(ctx)) {
    zorFilePostError(ctx, ZOR_ERR_ILLEGAL_CALL);
    return;
  }
  zorStringDescr answer = {};
  int16_t st = userIO(ctx, prompt, ZOR_UIO_INPUT, &answer);
  if (st == ZOR_UIO_SUSPEND) return;  // the statement runs again on resume
  if (st) {
    zorFilePostError(ctx, st);
    return;
  }
  uint32_t n = answer.data ? answer.length : 0;
  zorInputState *s = pushState(ctx, true);
  if (s) s->buffer = static_cast<char *>(threadOf(ctx)->instance->alloc(n + 1));
  if (!s || !s->buffer) {
    if (s) dropState(threadOf(ctx), s);
    ZorFreeDescr(&answer);
    zorFilePostError(ctx, ZOR_ERR_OUT_OF_MEMORY);
    return;
  }
  if (n) memcpy(s->buffer, answer.data, n);
  s->buffer[n] = 0;
  ZorFreeDescr(&answer);
  s->fileNumber = 0;
  s->valid = (uint16_t)n;
  s->capacity = (uint16_t)(n + 1);
  s->scan = 0;
  s->endFlag = ZOR_INPUT_END;
  s->startPosition = 0;
}

void rtlInputInt(zorContext *ctx, int16_t *target) {
  double d;
  if (numberField(ctx, -32768.0, 32767.0, &d) && target) *target = (int16_t)d;
}

void rtlInputLong(zorContext *ctx, int32_t *target) {
  double d;
  if (numberField(ctx, -2147483648.0, 2147483647.0, &d) && target) *target = (int32_t)d;
}

void rtlInputFloat(zorContext *ctx, float *target) {
  double d;
  if (numberField(ctx, -3.4028234663852886e38, 3.4028234663852886e38, &d) && target)
    *target = (float)d;
}

void rtlInputDouble(zorContext *ctx, double *target) {
  double d;
  if (numberField(ctx, -1.7976931348623157e308, 1.7976931348623157e308, &d) && target) *target = d;
}

void rtlInputCurrency(zorContext *ctx, int64_t *target) {
  zorInputState *s = running(ctx);
  if (!s) return;
  zorCurrency cy = 0;
  if (fieldAhead(ctx, s)) {
    char token[kNumberChars + 1];
    numberToken(ctx, s, token, true);
    if (!running(ctx)) return;
    zorStatus st = parseCurrency(ctx, token, &cy);
    if (st == ZOR_ERR_OVERFLOW) {
      fail(ctx, s, ZOR_ERR_OVERFLOW);
      return;
    }
    if (st) cy = 0;
  } else if (!running(ctx)) {
    return;
  }
  if (target) *target = cy;
}

void rtlInputStr(zorContext *ctx, zorStringDescr *target) {
  zorInputState *s = running(ctx);
  if (!s) return;
  if (!fieldAhead(ctx, s)) {
    if (running(ctx)) storeText(ctx, target, nullptr, 0);
    return;
  }
  uint32_t start, len;
  if (!textField(ctx, s, &start, &len)) return;
  storeText(ctx, target, s->buffer + start, len);
}

void rtlInputVar(zorContext *ctx, zorVariant *target) {
  zorInputState *s = running(ctx);
  if (!s) return;
  if (target) ZorVariantClearEx(ctx->getInstance(), target);
  if (!fieldAhead(ctx, s)) return;
  zorVariant v = {};
  int16_t err = 0;
  if (s->buffer[s->scan] == '"') {
    uint32_t start, len;
    if (!textField(ctx, s, &start, &len)) return;
    v.vt = ZOR_VAR_STRING;
    if (len) {
      v.strVal = ZorAllocStringLen(s->buffer + start, (uint16_t)len);
      if (!v.strVal) err = ZOR_ERR_OUT_OF_MEMORY;
    }
  } else if (s->buffer[s->scan] == '#') {
    uint32_t dlen;
    int32_t end = findDelimiter(ctx, s, s->scan + 1, "#", false, &dlen);
    if (!running(ctx)) return;
    uint32_t start = s->scan;
    if (end >= 0 && s->buffer[end] == '#') {
      err = textToVariant(ctx, s->buffer + start, (uint32_t)end + 1 - start, &v);
      s->scan = (uint16_t)(end + 1);
    } else {
      uint32_t stop = end < 0 ? s->valid : (uint32_t)end;
      v.vt = ZOR_VAR_STRING;
      v.strVal = ZorAllocStringLen(s->buffer + start, (uint16_t)(stop - start));
      if (!v.strVal) err = ZOR_ERR_OUT_OF_MEMORY;
      s->scan = (uint16_t)stop;
    }
    separatorStep(ctx, s);
    if (!running(ctx)) {
      ZorVariantClear(&v);
      return;
    }
  } else {
    uint32_t start, len;
    if (!textField(ctx, s, &start, &len)) return;
    err = textToVariant(ctx, s->buffer + start, len, &v);
  }
  if (err) {
    ZorVariantClear(&v);
    zorFilePostError(ctx, err);
    return;
  }
  if (target)
    *target = v;
  else
    ZorVariantClear(&v);
}

void rtlLineInput(zorContext *ctx, zorStringDescr *target) {
  zorInputState *s = running(ctx);
  if (!s) return;
  if (!have(ctx, s, s->scan, 1)) {
    if (!running(ctx)) return;
    // An empty answer from the user is an empty line, not the end of a file.
    if (s->fileNumber == 0 && s->scan == 0) {
      storeText(ctx, target, nullptr, 0);
      return;
    }
    fail(ctx, s, ZOR_ERR_INPUT_PAST_END);
    return;
  }
  uint32_t p = s->scan;
  bool found = false;
  for (; have(ctx, s, p, 1); p++) {
    if (s->buffer[p] == '\r' && crlfAt(ctx, s, p)) {
      found = true;
      break;
    }
  }
  if (!running(ctx)) return;
  uint32_t start = s->scan;
  s->scan = (uint16_t)(found ? p + 2 : p);
  storeText(ctx, target, s->buffer + start, p - start);
}

void rtlInputTerm(zorContext *ctx) {
  if (zorInputState *s = stateOf(ctx)) finishStatement(ctx, s);
}

namespace {

// INPUT$: a state holding the next count bytes of the file at its start;
// null (error posted) otherwise.
zorInputState *inputChars(zorContext *ctx, int16_t count, int16_t fileNumber) {
  if (count < 0) {
    zorFilePostError(ctx, ZOR_ERR_ILLEGAL_CALL);
    return nullptr;
  }
  zorInputState *s = startFile(ctx, fileNumber, false);
  if (!s) return nullptr;
  uint32_t want = (uint32_t)count;
  if (s->valid < want) {
    if (s->endFlag & ZOR_INPUT_END) {
      fail(ctx, s, ZOR_ERR_INPUT_PAST_END);
      return nullptr;
    }
    if (want + 1 > s->capacity) {
      void *grown = ZorReallocMem(s->buffer, want + 1);
      if (!grown) {
        fail(ctx, s, ZOR_ERR_OUT_OF_MEMORY);
        return nullptr;
      }
      s->buffer = static_cast<char *>(grown);
      s->capacity = (uint16_t)(want + 1);
    }
    zorOpenFile *f;
    int16_t err = zorLockFileNumber(ctx, fileNumber, &f);
    if (!err) {
      uint32_t rest = want - s->valid;
      UINT got = _lread(f->handle, s->buffer + s->valid, rest);
      if (got == (UINT)HFILE_ERROR)
        err = ZOR_ERR_DISK_NOT_READY;
      else if (got < rest)
        err = ZOR_ERR_INPUT_PAST_END;
      else
        s->valid = (uint16_t)want;
      zorUnlockFileNumber(ctx, fileNumber);
    }
    if (err) {
      fail(ctx, s, err);
      return nullptr;
    }
  }
  s->scan = (uint16_t)want;
  return s;
}

}  // namespace

zorStringDescr rtlInputChars(zorContext *ctx, int16_t count, int16_t fileNumber) {
  zorStringDescr d = {};
  zorInputState *s = inputChars(ctx, count, fileNumber);
  if (!s) return d;
  if (count > 0) d = ZorCreateStringDescr(ctx, s->buffer, (uint16_t)count);
  finishStatement(ctx, s);
  if (d.length != (uint16_t)count) zorFilePostError(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return d;
}

uint64_t rtlInputCharsBits(zorContext *ctx, int16_t count, int16_t fileNumber) {
  return descrBits(rtlInputChars(ctx, count, fileNumber));
}

zorVariant *rtlInputCharsVar(zorVariant *result, zorContext *ctx, int16_t count,
                             int16_t fileNumber) {
  if (!result) return result;
  *result = zorVariant{};
  zorInputState *s = inputChars(ctx, count, fileNumber);
  if (!s) return result;
  result->vt = ZOR_VAR_STRING;
  if (count > 0) result->strVal = ZorAllocStringLen(s->buffer, (uint16_t)count);
  finishStatement(ctx, s);
  if (count > 0 && !result->strVal) zorFilePostError(ctx, ZOR_ERR_OUT_OF_MEMORY);
  return result;
}
