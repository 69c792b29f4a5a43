// The compile entry points, the compile driver, the option string and the
// compile error sink.
#include <new>
#include <stdarg.h>
#include <string.h>
#include "classids.h"
#include "emit_module.h"
#include "errors.h"
#include "instance.h"
#include "intl.h"
#include "parse_module.h"
#include "parser.h"
#include "register.h"
#include "peephole.h"
#include "process.h"
#include "scope.h"
#include "symbols.h"
#include "symtab.h"
#include "zor_compile.h"

namespace {

// The compile running now (compiles are serialised by the compile lock, so
// there is at most one) and the instance it compiles for.
zorParser *runningCompile = nullptr;

// Answers null unless the running compile belongs to this very instance, so an instance that is
// not compiling never gets another one's heap.
zorAllocCtx *compileHeapOf(zorInstance *instance) {
  zorParser *p = zorCompileOf(instance);
  return p ? static_cast<zorAllocCtx *>(p) : nullptr;
}

zorErrorSink *compileSinkOf(zorInstance *instance) {
  zorParser *p = zorCompileOf(instance);
  return p ? static_cast<zorErrorSink *>(p) : nullptr;
}

// setCompileAccess receives the address of this table, so it needs static storage that outlives
// any single compile object.
const zorCompileAccess compileAccess = {compileHeapOf, compileSinkOf};

// Formats a message that the caller gave no inserts for: every conversion
// of the text is left out rather than read from missing arguments.
void formatWithoutInserts(zorInstance *instance, int16_t number, char *buf, size_t size) {
  char format[ZOR_CTX_TEXT_SIZE * 2];
  // When no text can be loaded, the result is an empty string, so callers still hold a terminated
  // buffer.
  if (!zorLoadResString(instance, zorErrorTextId(number), format, sizeof format)) {
    buf[0] = 0;
    return;
  }
  // The bound n + 1 < size keeps one byte for the terminator. For example "Line %-5d of %s" comes
  // out as "Line  of ": flags and width are skipped, and the loop's own step then passes the
  // conversion letter.
  size_t n = 0;
  for (const char *p = format; *p && n + 1 < size; ++p) {
    if (*p != '%') {
      buf[n++] = *p;
      continue;
    }
    if (p[1] == '%') {
      buf[n++] = '%';
      ++p;
      continue;
    }
    ++p;
    while (*p && strchr("-+ #0123456789.*hlLqjzt", *p)) ++p;
    // A text that ends inside a conversion stops here; otherwise the loop's step would move past
    // the terminator.
    if (!*p) break;
  }
  buf[n] = 0;
}

uint16_t readControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

// Pending x87 exceptions are cleared first, because loading a word that unmasks one of them would
// raise it at a later floating-point instruction.
void restoreControlWord(uint16_t cw) {
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw));
}

}  // namespace

zorParser *zorCompileOf(zorInstance *instance) {
  zorParser *p = runningCompile;
  return p && instance && p->instance == instance ? p : nullptr;
}

// Gives back the former compile so that the caller can restore it. It takes no lock itself.
zorParser *zorSwapRunningCompile(zorParser *p) {
  zorParser *old = runningCompile;
  runningCompile = p;
  return old;
}

// ---- construction ------------------------------------------------------------

zorParser::zorParser(zorInstance *inst)
    : zorAllocCtx(0, ZOR_COMPILE_HEAP_SEGMENT, "zorParser"),
      zorLexer(ZOR_SCAN_BUFFER_SIZE, heap ? static_cast<zorAllocCtx *>(this) : nullptr),
      instance(inst) {
  // The symbol layer finds the running compile's heap and sink through this.
  setCompileAccess(&compileAccess);
  if (instance) zorCurrentInstance = instance;
  // The date order is kept from the start because a compile may change it; cleanUp or the
  // destructor puts these values back when dateOrderChanged is set.
  zorIntlSettings *intl = zorIntl();
  savedMonthBeforeDay = intl->monthBeforeDay;
  savedYearFirst = intl->yearFirst;
}

// Covers a compile object that never went through cleanUp. After cleanUp the date flag is already
// off, so the order is not restored twice, but closeSources does run again and must accept that.
zorParser::~zorParser() {
  closeSources();
  if (dateOrderChanged) setIntlDateOrder(savedMonthBeforeDay, savedYearFirst);
}

// ---- the entry points ----------------------------------------------------------

ZOR_API(int16_t) ZorCompileClassEx(zorInstance *instance, const char *source, const char *output,
                                   zorCompileErrorCallback onError,
                                   zorUnknownFunctionCallback onUnknown, const char *options,
                                   zorRegisterCallback onRegister, zorDataType classType,
                                   uint16_t flags) {
  if (!zorIsLiveInstance(instance)) return ZOR_ERR_INVALID_INSTANCE;
  setCompileAccess(&compileAccess);

  zorLock &lock = zorCompileLock();
  // A compile started from a callback of the running compile would share its
  // name tables, current-compile record and clean-up: it is refused.
  if (lock.ownedByCaller() && runningCompile) return ZOR_ERR_COMPILE_ACTIVE;

  zorParser *p = zorNew<zorParser>(zorDllHeapOwner(), instance);
  if (!p) return ZOR_ERR_OUT_OF_MEMORY;
  // The constructor cannot return a status, so a failed setup is recognised by the missing heap or
  // by setupError.
  if (!p->heap || p->setupError) {
    zorDelete(p);
    return ZOR_ERR_OUT_OF_MEMORY;
  }

  // Saved here and restored after the compile, so the caller gets back its floating-point mode
  // whatever the compile or its callbacks did to it.
  uint16_t cw = readControlWord();
  lock.enter();
  // Set only while the lock is held and cleared before it is released, so one compile cannot wipe
  // out the record of the next. The plain enter and leave calls rely on compileModule turning
  // exceptions into a result code.
  runningCompile = p;
  int16_t result = p->compileModule(instance, source, output, (void *)onError, (void *)onUnknown,
                                    options, (void *)onRegister, classType, flags);
  runningCompile = nullptr;
  lock.leave();
  restoreControlWord(cw);
  zorDelete(p);
  return result;
}

// With flags 0, ZOR_COMPILE_CONTEXT_ARG is not set, so the callbacks are called in their plain
// form, without a context argument.
ZOR_API(int16_t) ZorCompileClass(zorInstance *instance, const char *source, const char *output,
                                 zorCompileErrorCallback onError,
                                 zorUnknownFunctionCallback onUnknown, const char *options,
                                 zorRegisterCallback onRegister, zorDataType classType) {
  return ZorCompileClassEx(instance, source, output, onError, onUnknown, options, onRegister,
                           classType, 0);
}

ZOR_API(int16_t) ZorCompileEx(zorInstance *instance, const char *source, const char *output,
                              zorCompileErrorCallback onError, zorUnknownFunctionCallback onUnknown,
                              const char *options, zorRegisterCallback onRegister,
                              uint16_t flags) {
  return ZorCompileClassEx(instance, source, output, onError, onUnknown, options, onRegister,
                           ZOR_COMPILE_PLAIN_MODULE, flags);
}

ZOR_API(int16_t) ZorCompile(zorInstance *instance, const char *source, const char *output,
                            zorCompileErrorCallback onError, zorUnknownFunctionCallback onUnknown,
                            const char *options, zorRegisterCallback onRegister) {
  return ZorCompileClassEx(instance, source, output, onError, onUnknown, options, onRegister,
                           ZOR_COMPILE_PLAIN_MODULE, 0);
}

// ---- the driver ------------------------------------------------------------------

int16_t zorParser::compileModule(zorInstance *inst, const char *sourceName, const char *output,
                                 void *onError, void *onUnknown, const char *options,
                                 void *onRegister, zorDataType classTypeArg, uint16_t flags) {
  // The result is the number of errors, 0 for none, unless the compile could not start or was
  // abandoned; then it is that status or the value given to requestAbort.
  instance = inst;
  compileFlags = flags;
  // From here on requestAbort may throw; while this is 0 it only records the request.
  compiling = 1;
  outputName = output;
  classType = classTypeArg;
  int16_t result = 0;
  bool opened = false;
  try {
    // Registrations left for cleaning (ZorUnregisterClean) go before the
    // compile looks anything up.
    runPendingClean(instance);

    if (classType != ZOR_COMPILE_PLAIN_MODULE) {
      // The upper half of the type is the class id and the lower half must be 0x2008: 0x00052008
      // asks for class 5.
      uint16_t id = (uint16_t)(classType >> 16);
      // The id must name a class, not a record or dialog type.
      if ((classType & 0xFFFF) != 0x2008 ||
          !dynamic_cast<zorClassTypeSymbol *>(classRecordOf(instance, id))) {
        // Nothing has been opened yet and the instance is not marked as compiling, so this exit
        // needs no cleanUp.
        compiling = 0;
        return ZOR_ERR_BAD_CLASS_TYPE;
      }
    }

    errorCallback = onError;
    unknownCallback = onUnknown;

    int16_t status = openSource(sourceName);
    if (status) {
      cleanUp();
      compiling = 0;
      return status;
    }
    // From here cleanUp is owed even if the source file is already closed when the parse ends. The
    // test of source.file at the end covers an openSource that threw with its file open.
    opened = true;

    status = beginCodeGeneration(*this, outputName, classType);
    if (status) {
      cleanUp();
      compiling = 0;
      return status;
    }

    clearReported();
    parseOptions(options);
    instance->state |= ZOR_ISTATE_COMPILING;

    if (onRegister) {
      // While this is set, getHeap answers the compile's own heap instead of the instance's heap
      // owner.
      inRegisterCallback = 1;
      if (compileFlags & ZOR_COMPILE_CONTEXT_ARG) {
        callHost([&] { ((zorRegisterCallbackEx)onRegister)(static_cast<zorContext *>(this)); });
        inRegisterCallback = 0;
        // The host can leave an error in the context it was handed; this turns it into a reported
        // compile error.
        postError();
      } else {
        callHost([&] { ((zorRegisterCallback)onRegister)(); });
        inRegisterCallback = 0;
      }
    }

    beginModule(*this);
    currentProcedure = 0;
    if (classType != ZOR_COMPILE_PLAIN_MODULE) {
      zorStatus st = 0;
      currentClass = declareMeVariable(instance, classType, &st);
      if (st == ZOR_ERR_OUT_OF_MEMORY) abandon(ZOR_ERR_OUT_OF_MEMORY);
    }

    int gaveUp = zorParseModule(*this);
    // A parse that gave up must not pass for a compile without errors (the
    // parser reports its plain "Syntax error" to nobody).
    if (gaveUp && errorCount == 0) {
      // Reports carry tokenLine, so it is moved to the line the parse had reached.
      tokenLine = line;
      raiseErrorf(ZOR_ERR_PARSING_ERROR, "Syntax Error");
    }
    // The count is 32-bit, the result 16-bit: a count that does not fit must
    // not wrap round to success or to a negative status.
    result = errorCount > 0x7FFF ? (int16_t)0x7FFF : (int16_t)errorCount;
  } catch (const zorCompileAbort &a) {
    // An abandoned compile returns the requested value, and the errors counted so far are not
    // returned.
    result = a.result;
  } catch (const std::bad_alloc &) {
    result = ZOR_ERR_OUT_OF_MEMORY;
  } catch (...) {
    result = ZOR_ERR_INTERNAL;
  }
  // A throw during the registration step can skip the resets above.
  inRegisterCallback = 0;
  if (opened || source.file) cleanUp();
  compiling = 0;
  return result;
}

// Undoes the compile's work and may be called again: each area's entry is cleared before its
// routine runs, and the date flag is dropped once the order is restored. Areas go from the highest
// index to the lowest, all before the sources and scopes are closed.
void zorParser::cleanUp() {
  for (int i = ZOR_AREA_COUNT - 1; i >= 0; --i) {
    zorAreaCleanup f = areaCleanup[i];
    areaCleanup[i] = nullptr;
    if (!f) continue;
    try {
      f(*this);
    } catch (...) {
      // Clean-up goes on with the next area: every area must be released.
    }
  }
  closeSources();
  if (instance) {
    instance->state &= ~(uint32_t)ZOR_ISTATE_COMPILING;
    try {
      closeCompileScopes(instance);
    } catch (...) {
    }
  }
  if (dateOrderChanged) {
    setIntlDateOrder(savedMonthBeforeDay, savedYearFirst);
    dateOrderChanged = false;
  }
}

// ---- options ------------------------------------------------------------------

void zorParser::parseOptions(const char *options) {
  // The defaults are set before the null test, so a compile without options gets them too.
  warningLevel = 0;
  for (uint8_t &b : optionBytes) b = ZOR_KEEP_DEFAULT;
  if (!options) return;
  // Each branch leaves p on the last character it used, and the loop steps on from there. With
  // "-w1 -ZRI -O" the warning level becomes 1, the keep bytes get the registered and included bits
  // on top of the default, and optimisation is on. Characters outside an option are skipped.
  for (const char *p = options; *p; ++p) {
    if (*p != '-') continue;
    char c = p[1];
    if (c == 'w') {
      ++p;
      char d = p[1];
      if (d >= '0' && d <= '9') {
        // Only the digit 1 turns warnings on; "-w3" gives level 0, and "-w" without a digit leaves
        // the level as it was.
        warningLevel = (d == '1') ? 1 : 0;
        ++p;
      }
    } else if (c == 'Z') {
      ++p;
      // Letters add to the default, except A, which replaces what was gathered before it. A later
      // -Z group starts afresh and overwrites all the bytes, so a bare "-Z" brings the default
      // back.
      uint8_t v = ZOR_KEEP_DEFAULT;
      for (;;) {
        char l = p[1];
        if (l == 'A') v = ZOR_KEEP_ALL;
        else if (l == 'R') v |= ZOR_KEEP_REGISTERED;
        else if (l == 'I') v |= ZOR_KEEP_INCLUDED;
        else if (l == 'S') v |= ZOR_KEEP_SOURCE;
        else break;
        ++p;
      }
      for (uint8_t &b : optionBytes) b = v;
    } else if (c == 'O') {
      optimize = 1;
      ++p;
    } else if (c) {
      // An unknown option letter is skipped. For a '-' at the very end p stays put, so the loop's
      // step lands on the terminator.
      ++p;
    }
  }
}

void zorParser::optimizeStatement() { peepholeStatement(*this); }

// ---- the error sink ------------------------------------------------------------

void zorParser::throwPendingAbort() {
  // Delivers a request that requestAbort had to put off, once no host callback is on the stack. It
  // is cleared before the throw so that it is delivered once.
  if (pendingAbort && hostDepth == 0 && compiling) {
    int16_t r = pendingAbort;
    pendingAbort = 0;
    throw zorCompileAbort{r};
  }
}

void zorParser::requestAbort(int16_t result) {
  // Outside the driver (a type registration) or inside a host callback
  // nothing may unwind: the first request is kept.
  if (hostDepth || !compiling) {
    if (!pendingAbort) pendingAbort = result;
    return;
  }
  throw zorCompileAbort{result};
}

void zorParser::abandon(int16_t result) { requestAbort(result); }

void zorParser::fatal(int16_t number, int16_t result, const char *text) {
  // The report can itself abandon the compile, for instance when the host's callback answers
  // non-zero; that value then wins over the result given here. Inside a host callback or outside
  // the driver the call returns, so callers must be ready to go on.
  if (text)
    onErrorText(number, text);
  else
    onError(number, 0);
  reported = 1;
  abandon(result);
}

void zorParser::onErrorText(int16_t number, const char *text) {
  if (instance) zorCurrentInstance = instance;
  bool warning = zorIsWarning(number);
  if (!warning) {
    // Warnings stay out of the count, so a compile with warnings alone still returns 0.
    ++errorCount;
    lastErrorLine = tokenLine;
  }
  int16_t answer = 0;
  if (errorCallback) {
    int16_t kind = warning ? ZOR_COMPILE_WARNING : ZOR_COMPILE_ERROR;
    const char *file = currentFileName();
    const char *msg = text ? text : "";
    // While the depth is above zero, an abandon requested by code the callback calls is recorded
    // instead of unwinding through the host's frames.
    ++hostDepth;
    if (compileFlags & ZOR_COMPILE_CONTEXT_ARG) {
      inCallback = 1;
      answer = ((zorCompileErrorCallbackEx)errorCallback)(static_cast<zorContext *>(this), kind,
                                                          number, tokenLine, file, msg);
      inCallback = 0;
    } else {
      answer = ((zorCompileErrorCallback)errorCallback)(kind, number, tokenLine, file, msg);
    }
    --hostDepth;
    // The callback may have worked with another instance, so the current one is set again.
    if (instance) zorCurrentInstance = instance;
  }
  // An abandon requested by what the callback itself called comes first.
  throwPendingAbort();
  // Lack of memory ends the compile whatever the host answered; otherwise a non-zero answer ends
  // it and becomes its result.
  if (number == ZOR_ERR_OUT_OF_MEMORY)
    requestAbort(ZOR_ERR_OUT_OF_MEMORY);
  else if (answer)
    requestAbort(answer);
}

void zorParser::onError(int16_t number, uint32_t detail) {
  char buf[ZOR_CTX_TEXT_SIZE];
  formatWithoutInserts(instance, number, buf, sizeof buf);
  onErrorText(number, buf);
  // Bit 2 of the detail makes the error final, with its own number as the result, unless the
  // report above has already thrown.
  if (detail & 2) requestAbort(number);
}

int16_t zorParser::compileError(int16_t number, ...) {
  // The return value is the same for every number, so a caller can pass it on as its own status
  // without the error being reported again. Only real errors set the reported mark.
  va_list args;
  va_start(args, number);
  raiseErrorV(number, args);
  va_end(args);
  if (!zorIsWarning(number)) reported = 1;
  return ZOR_ERR_ERROR_ALREADY_REPORTED;
}

int16_t zorParser::askUnknownFunction(const char *fnName) {
  // Without a callback the answer is 0, the same as a host that returns 0.
  if (!unknownCallback) return 0;
  if (compileFlags & ZOR_COMPILE_CONTEXT_ARG)
    return callHost([&] {
      return ((zorUnknownFunctionCallbackEx)unknownCallback)(static_cast<zorContext *>(this),
                                                             fnName);
    });
  return callHost([&] { return ((zorUnknownFunctionCallback)unknownCallback)(fnName); });
}

// ---- object and context queries ---------------------------------------------------

zorAllocCtx *zorParser::getHeap() {
  // Types registered from the compile's register callback get the compile's heap; other requests
  // go to the instance's owner.
  if (inRegisterCallback || !instance) return this;
  return instance->heapOwner;
}

// These six queries are refused during a compile, and their output arguments are left untouched.
zorStatus zorParser::setCodeOffset(uint16_t) { return ZOR_ERR_COMPILE_NOT_SUPPORTED; }
zorStatus zorParser::getCodeOffset(uint16_t *) { return ZOR_ERR_COMPILE_NOT_SUPPORTED; }
zorStatus zorParser::getMe(void **) { return ZOR_ERR_COMPILE_NOT_SUPPORTED; }
zorStatus zorParser::getModule(zorModuleHandle *) { return ZOR_ERR_COMPILE_NOT_SUPPORTED; }
zorStatus zorParser::getObjectType(zorDataType *) { return ZOR_ERR_COMPILE_NOT_SUPPORTED; }
zorStatus zorParser::getObjectClassValue(uint32_t *) { return ZOR_ERR_COMPILE_NOT_SUPPORTED; }

void zorParser::postError() {
  uint16_t number = errorNumber;
  if (!number) return;
  // The text is copied and the stored error cleared before raising, because raising may throw and
  // the same error must not be found and posted a second time.
  char text[ZOR_CTX_TEXT_SIZE];
  memcpy(text, errorText, sizeof text);
  text[sizeof text - 1] = 0;
  clearError();
  errorText[0] = 0;
  // A text left by the host is reported as it stands; without one the message comes from the
  // number.
  if (text[0])
    raiseErrorText((int16_t)number, text);
  else
    raiseError((int16_t)number, 0);
}
