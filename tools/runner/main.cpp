// corvane-run: compiles a BASIC file and runs its MAIN, or runs a compiled
// module, through the engine's public API, as a console program.
//
//   corvane-run compile [--options STRING] FILE.bas [-o MODULE]
//   corvane-run run [--options STRING] FILE [ARGS...]
//
// PRINT goes to standard output, INPUT reads standard input (error 62 when
// it has run out), Command$ is ARGS joined by blanks. Compile errors and
// warnings go to standard error as "FILE(LINE): error N: TEXT" (or
// "warning"); an untrapped run-time error as
// "FILE(LINE): run-time error N: TEXT". Exit status: 0 success, 1 compile
// errors, 2 an error while loading or running, 3 misuse.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "zor.h"

namespace {

enum Exit { kOk = 0, kCompileErrors = 1, kRunError = 2, kMisuse = 3 };

// The run-time error "Input past end of file".
constexpr int16_t kInputPastEnd = 62;
// The event of a STOP statement, which ends the run when no host answers it.
constexpr int kStopStatement = -1083;

std::string gSourceName;  // the name errors are reported under

int usage() {
  fprintf(stderr,
          "usage: corvane-run compile [--options STRING] FILE.bas [-o MODULE]\n"
          "       corvane-run run [--options STRING] FILE [ARGS...]\n");
  return kMisuse;
}

std::string errorText(int number) {
  char text[256] = "";
  ZorGetPlainErrorText(number, text, sizeof text);
  return text;
}

int16_t ZORCALLBACK onCompileError(int16_t kind, int16_t number, int32_t line, const char *file,
                                   const char *text) {
  const char *name = (file && *file) ? file : gSourceName.c_str();
  fprintf(stderr, "%s(%ld): %s %d: %s\n", name, (long)line,
          kind == ZOR_COMPILE_WARNING ? "warning" : "error", number, text ? text : "");
  return 0;
}

// PRINT output comes with no answer descriptor; INPUT asks with one.
// Screen output arrives with its CR LF kept (ZOR_IF_KEEP_CRLF), so a PRINT
// that ends its line ends the console line and one ending in ";" does not.
void writeConsole(const zorStringDescr *text) {
  if (!text || !text->data) return;
  for (uint16_t i = 0; i < text->length; ++i)
    if (!(text->data[i] == '\r' && i + 1 < text->length && text->data[i + 1] == '\n')) fputc(text->data[i], stdout);
  fflush(stdout);
}

int16_t ZORCALLBACK onUserIO(zorStringDescr *text, zorStringDescr *answer, zorContext *context) {
  if (!answer) {
    writeConsole(text);
    return 0;
  }
  writeConsole(text);
  std::string line;
  int c;
  while ((c = fgetc(stdin)) != EOF && c != '\n') line += (char)c;
  // Input that has run out is the script's error (the callback's result is
  // not one), so that a loop reading to the end stops instead of taking
  // empty answers forever.
  if (c == EOF && line.empty()) {
    zorThread *thread = nullptr;
    if (ZorGetCurrentThread(&thread) == 0 && thread) ZorThreadError(thread, kInputPastEnd);
    return 0;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 65000) line.resize(65000);
  return ZorSetStringDescr(context, answer, line.c_str(), (uint16_t)line.size());
}

// A compiled module starts with its format byte, which no source text does,
// and holds zero bytes, which no source text does either: a module whose
// first byte is damaged still goes to the loader (which judges it) instead
// of being compiled as text.
bool isModuleFile(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  unsigned char head[512];
  size_t n = fread(head, 1, sizeof head, f);
  fclose(f);
  if (n == 0) return false;
  return head[0] == 3 || memchr(head, 0, n) != nullptr;
}

std::string tempModuleName() {
  char dir[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "zor", 0, name)) return "";
  return name;
}

int compileFile(zorInstance *inst, const char *source, const char *output, const char *options) {
  gSourceName = source;
  int16_t st = ZorCompile(inst, source, output, onCompileError, nullptr, options, nullptr);
  if (st == 0) return kOk;
  if (st > 0 && st <= 32767) {
    // A count of errors that were reported, or the error that stopped the
    // compile before anything was reported (the source could not be opened).
    DWORD attrs = GetFileAttributesA(source);
    if (attrs == INVALID_FILE_ATTRIBUTES)
      fprintf(stderr, "%s: error %d: %s\n", source, st, errorText(st).c_str());
  } else {
    fprintf(stderr, "%s: error %d: %s\n", source, st, errorText(st).c_str());
  }
  return kCompileErrors;
}

int runModule(zorInstance *inst, const char *module, const std::string &commandLine) {
  zorThread *thread = nullptr;
  int16_t st = ZorCreateThread(inst, &thread);
  if (st) {
    fprintf(stderr, "%s: error %d: %s\n", gSourceName.c_str(), st, errorText(st).c_str());
    return kRunError;
  }
  st = ZorRun(thread, module, commandLine.c_str());
  int result = kOk;
  if (st != 0) {
    zorErrorInfo info;
    memset(&info, 0, sizeof info);
    if (ZorGetErrorInfo(thread, &info, sizeof info) == 0 && info.number) {
      // Engine statuses (the negative numbers) are shown signed, as the
      // compile errors are. A STOP without a debugging host ends the run.
      int number = info.number >= 0x8000u ? (int)(int16_t)info.number : (int)info.number;
      const char *text = info.text && *info.text ? info.text : nullptr;
      std::string fallback = text ? "" : errorText((int16_t)number);
      if (number == kStopStatement && !text)
        fprintf(stderr, "%s(%u): stopped by a STOP statement\n", gSourceName.c_str(), info.line);
      else
        fprintf(stderr, "%s(%u): run-time error %d: %s\n", gSourceName.c_str(), info.line, number,
                text ? text : fallback.c_str());
    } else {
      fprintf(stderr, "%s: error %d: %s\n", gSourceName.c_str(), st, errorText(st).c_str());
    }
    result = kRunError;
    ZorThreadHalt(thread);
  }
  ZorKillThread(thread);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  // Unix consoles want plain line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (argc < 3) return usage();
  std::string command = argv[1];
  const char *options = nullptr;
  int i = 2;
  if (strcmp(argv[i], "--options") == 0) {
    if (i + 1 >= argc) return usage();
    options = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return usage();
  const char *file = argv[i++];
  gSourceName = file;

  zorInstance *inst = nullptr;
  if (ZorInitiate(&inst, nullptr) != 0 || !inst) {
    fprintf(stderr, "corvane-run: the engine could not start\n");
    return kRunError;
  }
  ZorSetUserIOCallBackEx(inst, (void *)onUserIO, ZOR_CALLBACK_FORM_CONTEXT);
  ZorSetInstanceFlags(inst, ZorGetInstanceFlags(inst) | ZOR_IF_KEEP_CRLF);

  int result;
  if (command == "compile") {
    std::string output;
    if (i + 1 < argc && strcmp(argv[i], "-o") == 0) {
      output = argv[i + 1];
      i += 2;
    } else {
      output = file;
      size_t dot = output.find_last_of('.');
      size_t slash = output.find_last_of("/\\");
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.resize(dot);
      output += ".zbx";
    }
    result = i == argc ? compileFile(inst, file, output.c_str(), options) : usage();
  } else if (command == "run") {
    std::string commandLine;
    for (; i < argc; ++i) {
      if (!commandLine.empty()) commandLine += ' ';
      commandLine += argv[i];
    }
    if (isModuleFile(file)) {
      result = runModule(inst, file, commandLine);
    } else {
      std::string module = tempModuleName();
      if (module.empty()) {
        fprintf(stderr, "corvane-run: no temporary file for the module\n");
        result = kRunError;
      } else {
        result = compileFile(inst, file, module.c_str(), options);
        if (result == kOk) result = runModule(inst, module.c_str(), commandLine);
        DeleteFileA(module.c_str());
      }
    }
  } else {
    result = usage();
  }
  ZorTerminate(inst);
  return result;
}
