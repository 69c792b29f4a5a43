// The compile object: one exists for the length of one compile (or of a type
// registration that builds the same object). It owns the compile heap, the
// scanner and the state of every compile routine; the grammar's actions and
// the semantic routines run as operations on it and reach the instance, the
// error sink and each other's state through it.
#pragma once
#include <stdint.h>
#include <type_traits>
#include "context.h"
#include "currency.h"
#include "datatype.h"
#include "heap.h"
#include "lexer.h"
#include "object.h"
#include "tokens.h"
#include "zor_compile.h"
#include "zor_types.h"

struct zorFile;

constexpr uint32_t ZOR_COMPILE_HEAP_SEGMENT = 0x8000;
constexpr int ZOR_SCAN_BUFFER_SIZE = 1024;     // token, state and push-back buffers
constexpr int ZOR_PARSER_STACK_SIZE = 1500;    // parser state and value stacks
constexpr uint32_t ZOR_SOURCE_BUFFER_SIZE = 2048;
constexpr int ZOR_INCLUDE_LIMIT = 8;
constexpr int ZOR_LITERAL_MAX = 1023;          // characters of a string literal
constexpr int ZOR_CSTRINGS_SAVE_LIMIT = 32;
constexpr int ZOR_NAME_BUFFER = 41;            // 40 significant characters

// Option bytes ("-Z"): each holds the same value; the bits say which
// unused declarations still get storage and an image entry.
enum : uint8_t {
  ZOR_KEEP_REGISTERED = 1,  // R: host-registered records, classes, constants, variables
  ZOR_KEEP_INCLUDED = 2,    // I: declarations read from include files
  ZOR_KEEP_SOURCE = 4,      // S: declarations of the script's own source
  ZOR_KEEP_DEFAULT = 8,     // no "-Z": no effect
  ZOR_KEEP_ALL = 15,        // A
};
enum zorOptionByte {
  ZOR_OPT_VARIABLES,
  ZOR_OPT_CONSTANTS,
  ZOR_OPT_PROCEDURES,
  ZOR_OPT_TYPES,
  ZOR_OPT_TYPES2,
  ZOR_OPT_COUNT
};

// Suffix types of names (the type a suffix gives).
enum : uint16_t {
  ZOR_SUFFIX_NONE = 0,
  ZOR_SUFFIX_STRING = 4,
  ZOR_SUFFIX_INTEGER = 0x80,
  ZOR_SUFFIX_LONG = 0x81,
  ZOR_SUFFIX_SINGLE = 0x82,
  ZOR_SUFFIX_DOUBLE = 0x83,
  ZOR_SUFFIX_CURRENCY = 0x84,
};

// Start conditions of the scanner.
enum : int {
  ZOR_SC_NORMAL = 0,
  ZOR_SC_MEMBER = 1,
  ZOR_SC_AFTER_NAME = 2,
};

// The typed value of the last numeric or date literal (type is one of
// ZOR_DT_INTEGER .. ZOR_DT_DATE). The grammar turns it into the expression
// descriptor of a constant.
struct zorLiteralValue {
  zorDataType type = 0;
  union {
    int16_t i;
    int32_t l;
    float f;
    double d;       // Double and Date
    zorCurrency c;
  };
  zorLiteralValue() : c(0) {}
};

// One open source file of the scanner (the main source or an include file).
struct zorSourceFile {
  zorFile *file = nullptr;
  char *name = nullptr;       // heap copy, as searched (reported with errors)
  uint8_t *buffer = nullptr;  // ZOR_SOURCE_BUFFER_SIZE bytes
  int32_t left = 0;           // characters left in the buffer
  uint8_t *readPtr = nullptr;
  int32_t lineEndState = 0;   // 0 to 3, the line-end normaliser
  int32_t ended = 0;          // 1 after the end of the file (Ctrl-Z or the file's end)
};

// Saved state of an includer while an include file is read.
struct zorIncludeEntry {
  zorSourceFile source;
  int32_t line = 0;
  int prevChar = '\n';
  int pushedCount = 0;        // characters that were waiting in the push-back area
  char pushed[8] = {};
};

// Abandons a compile: thrown by the error sink and caught by the driver. It
// never crosses a host callback: while one runs, the abandon is kept and
// thrown once the callback has returned.
struct zorCompileAbort {
  int16_t result;
};

// Compile areas with state of their own in the compile object: each owner
// keeps a pointer in its slot (memory from the compile heap) and may set a
// clean-up routine that the driver runs at the end of every compile, also
// after an abandon, in reverse slot order.
enum zorCompileArea {
  ZOR_AREA_GRAMMAR,
  ZOR_AREA_SCOPE,
  ZOR_AREA_DEFTYPE,
  ZOR_AREA_FRAME,
  ZOR_AREA_DECL,
  ZOR_AREA_PROCHDR,
  ZOR_AREA_RECORDS,
  ZOR_AREA_NAMES,
  ZOR_AREA_CALLS,
  ZOR_AREA_DIALOGS,
  ZOR_AREA_CODEGEN,
  ZOR_AREA_IMAGE,
  ZOR_AREA_FLOW,  // labels, blocks and FOR records (jumps.h)
  ZOR_AREA_COUNT
};

class zorParser;
typedef void (*zorAreaCleanup)(zorParser &P);

class zorParser : public zorAllocCtx,
                  public zorLexer,
                  public zorObject,
                  public zorContext,
                  public zorErrorSink {
public:
  explicit zorParser(zorInstance *instance);
  ~zorParser() override;

  // --- the driver (compile.cpp) ---
  int16_t compileModule(zorInstance *instance, const char *source, const char *output,
                        void *errorCallback, void *unknownCallback, const char *options,
                        void *registerCallback, zorDataType classType, uint16_t flags);
  void parseOptions(const char *options);
  void optimizeStatement();

  // --- error sink (compile.cpp) ---
  zorInstance *getInstance() override { return instance; }
  void onError(int16_t number, uint32_t detail) override;
  void onErrorText(int16_t number, const char *text) override;
  // Reports and returns -2433 ("Error already reported"), the status compile
  // routines hand up after a report so that their callers report nothing.
  int16_t compileError(int16_t number, ...);
  // Reports an error and abandons the compile with `result`; abandons
  // without a further report. Both unwind to the driver and return only
  // where unwinding is not allowed (inside a host callback, or outside a
  // compile): the abandon is then kept and happens when that ends.
  void fatal(int16_t number, int16_t result, const char *text = nullptr);
  void abandon(int16_t result);
  // Calls a host callback: an abandon requested while it runs is thrown only
  // after it returned, so no exception unwinds through the host's frame.
  template <class F> auto callHost(F &&f) -> decltype(f());
  // The unknown-function callback (Part of the call routines): the answer,
  // or 0 when none is set.
  int16_t askUnknownFunction(const char *name);

  // --- zorObject queries ---
  zorThread *getThread() override { return nullptr; }
  void *getWorkArea() override { return nullptr; }
  zorInstance *getOwnerInstance() override { return instance; }
  zorThread *getRunThread() override { return nullptr; }
  zorAllocCtx *getContextHeap() override { return getHeap(); }
  void lock() override {}
  void unlock() override {}
  zorAllocCtx *getHeap() override;
  zorParser *getCompiler() override { return this; }
  zorThread *getExecThread() override { return nullptr; }
  zorInstance *getCurrentInstance() override { return instance; }
  zorErrorSink *getErrorSink() override { return this; }

  // --- zorContext of the compile ---
  zorStatus setCodeOffset(uint16_t) override;
  zorStatus getCodeOffset(uint16_t *) override;
  zorStatus getMe(void **) override;
  zorStatus getModule(zorModuleHandle *) override;
  zorStatus getObjectType(zorDataType *) override;
  zorStatus getObjectClassValue(uint32_t *) override;
  void postError() override;
  void onErrorStored() override {}

  // --- scanner (scanner.cpp) ---
  int scanToken() override;
  int readChar() override;
  int endOfInput() override;
  void reportError(const char *text) override;
  void outputChar(int c) override;

  // Opens the main source: 0, or the status the compile returns.
  int16_t openSource(const char *name);
  // Closes every source and include file still open.
  void closeSources();
  int32_t setEndOnlyMode(int32_t mode);
  void enableKeywordGroups(uint32_t bits) { keywordGroups |= bits; }
  void disableKeywordGroups(uint32_t bits) { keywordGroups &= ~bits; }
  bool isKeyword(const char *word);
  // The date order of "ym", "yd", "my", "dy" or "restore": false for any other
  // word. (Used by the option: metacommand and the OPTION statement.)
  bool setDateOrder(const char *word);
  // The name of the file being read ("" when none).
  const char *currentFileName() const;

  int scanWord(const char *word, int length);
  int scanNumber(int first);
  int scanStringLiteral();
  void unescapeString();
  void runMetacommand(const char *text);
  void pushInclude(const char *name);
  bool popInclude();

  // --- members ---
  zorInstance *instance = nullptr;
  uint16_t compileFlags = 0;
  uint16_t compiling = 0;          // 1 while the driver runs
  void *errorCallback = nullptr;   // zorCompileErrorCallback(Ex)
  void *unknownCallback = nullptr; // zorUnknownFunctionCallback(Ex)
  uint32_t errorCount = 0;         // errors only
  int32_t lastErrorLine = 0;
  int32_t warningLevel = 0;        // 0 or 1 ("-w")
  uint8_t optionBytes[ZOR_OPT_COUNT] = {8, 8, 8, 8, 8};
  uint16_t optimize = 0;           // "-O"
  uint16_t statementFlags = 0;     // OR of the flag bytes of the statement's opcodes
  uint32_t inRegisterCallback = 0; // 1 while the register callback runs
  uint8_t inCallback = 0;          // 1 while the compile-error callback runs (context form)
  int16_t pendingAbort = 0;        // abandon requested while a host callback ran
  uint8_t hostDepth = 0;           // host callbacks running now

  // Scanner values of the last token.
  char name[ZOR_NAME_BUFFER] = {};  // IDENTIFIER (suffix removed)
  uint16_t suffixType = 0;
  uint16_t dollarSuffix = 0;        // the last reserved word had a "$"
  char reservedWord[ZOR_NAME_BUFFER] = {};  // the last reserved word as written (no suffix)
  // The words of the last two tokens handed to the parser ("" for a token
  // that is no word) and their numbers: the messages of error productions
  // name the word that stood where a name was wanted.
  char lastWord[ZOR_NAME_BUFFER] = {};
  char wordBefore[ZOR_NAME_BUFFER] = {};
  int32_t lastToken = 0;
  int32_t tokenBefore = 0;
  char literal[ZOR_LITERAL_MAX + 2] = {};  // STRING_LITERAL, NUL-terminated copy
  int32_t literalLength = 0;
  zorLiteralValue constant;         // CONSTANT
  // Name buffers of the semantic routines (a name is copied by the action
  // that first uses it) and a second literal buffer.
  char names[5][ZOR_NAME_BUFFER] = {};
  char shortLiteral[256] = {};

  int32_t cstrings = 0;
  int32_t endOnly = 0;
  uint32_t keywordGroups = 1;
  // The CSTRINGS save stack belongs to one compile: saves a compile leaves
  // unrestored do not reach the next compile.
  int32_t cstringsSaved[ZOR_CSTRINGS_SAVE_LIMIT] = {};
  int32_t cstringsDepth = 0;

  zorSourceFile source;             // the file being read
  zorIncludeEntry includes[ZOR_INCLUDE_LIMIT];
  int32_t includeDepth = 0;
  int32_t includeLine = 0;          // line of the outermost include statement
  int32_t inInclude = 0;            // 1 while any include file is read
  int32_t mainEnded = 0;            // the main source's end-of-file marker was given

  // The date order found at the start of the compile; the option metacommand
  // changes the process-wide order only for the length of this compile.
  int32_t savedMonthBeforeDay = 0;
  int32_t savedYearFirst = 0;
  bool dateOrderChanged = false;

  // State of the other compile routines.
  uint16_t currentProcedure = 0;    // cleared at module start
  int16_t singleLineIfCount = 0;
  const char *outputName = nullptr;
  zorDataType classType = 5;
  void *currentClass = nullptr;     // class entry of a class compile (zorClassTypeSymbol)
  int32_t tokenLine = 1;            // line where the current token began (reported with errors)
  void *area[ZOR_AREA_COUNT] = {};
  zorAreaCleanup areaCleanup[ZOR_AREA_COUNT] = {};

  // Throws the abandon kept while host callbacks ran, once none runs.
  void throwPendingAbort();
  // Abandons now, or as soon as the running host callback returns.
  void requestAbort(int16_t result);

private:
  void cleanUp();
  int scanNormal();
  int scanMember();
  int scanAfterName();
  int scanName(int first, bool memberMode);
  int scanDate();
  bool skipContinuation();
  bool memberFollows();
  int peekChar();
  void refuse(int c);
  int bracketedName();
  void readMetacommandLine();
};

template <class F> auto zorParser::callHost(F &&f) -> decltype(f()) {
  ++hostDepth;
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    --hostDepth;
    throwPendingAbort();
  } else {
    auto r = f();
    --hostDepth;
    throwPendingAbort();
    return r;
  }
}

// The compile running on an instance, or null.
zorParser *zorCompileOf(zorInstance *instance);
// Makes `p` the running compile (null: none) and returns the one it replaces;
// type registrations run their own compile object this way, under the
// compile lock, and restore the previous one afterwards.
zorParser *zorSwapRunningCompile(zorParser *p);
