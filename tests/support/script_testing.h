// Scripts compiled and run through the public API as a host does: the
// source goes to a folder of its own under the temporary path, is compiled
// with ZorCompile (reports recorded) and its MAIN run with ZorRun on an
// engine thread; PRINT output is collected through the user-I/O callback
// and INPUT answers come from a queue the test fills.
//
//   class MyTest : public ScriptTest {};
//   TEST_F(MyTest, Adds) {
//     auto r = run("Sub Main\n Print 1 + 2\nEnd Sub\n");
//     EXPECT_EQ(r.output, " 3 \n");
//   }
//
// Line ends of the output are plain "\n" (CR LF folded); `runMain` wraps
// statements in a SUB MAIN for the short cases of a table.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <deque>
#include <string>
#include <vector>
#include "zor.h"

namespace {

struct ScriptReport {
  int kind, number, line;
  std::string text;
};

struct ScriptResult {
  bool compiled = false;              // ZorCompile returned 0
  int compileStatus = 0;              // what ZorCompile returned
  std::vector<ScriptReport> reports;  // compile errors and warnings, in order
  int runStatus = 0;                  // what ZorRun returned (0: MAIN ran to its end)
  int errNumber = 0;                  // the untrapped run-time error, 0 if none
  int errLine = 0;
  std::string errText;
  std::string output;                 // PRINT output, CR LF folded to LF

  // The first compile error's number (0 when none).
  int firstError() const {
    for (auto &r : reports)
      if (r.kind != ZOR_COMPILE_WARNING) return r.number;
    return 0;
  }
  // Everything a failing expectation should show.
  std::string describe() const {
    std::string s = "output [" + output + "]";
    for (auto &r : reports)
      s += "\n  compile " + std::string(r.kind == ZOR_COMPILE_WARNING ? "warning " : "error ") +
           std::to_string(r.number) + " line " + std::to_string(r.line) + ": " + r.text;
    if (errNumber)
      s += "\n  run-time error " + std::to_string(errNumber) + " line " + std::to_string(errLine) +
           ": " + errText;
    else if (runStatus)
      s += "\n  ZorRun status " + std::to_string(runStatus);
    return s;
  }
};

class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ZorInitiate(&inst, nullptr), 0);
    current() = this;
    ZorSetUserIOCallBackEx(inst, (void *)onUserIO, ZOR_CALLBACK_FORM_CONTEXT);
    ZorSetInstanceFlags(inst, ZorGetInstanceFlags(inst) | ZOR_IF_KEEP_CRLF);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    static int counter = 0;
    dir = std::string(tmp) + "zorscript" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(counter++) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    if (thread) {
      ZorThreadHalt(thread);
      EXPECT_EQ(ZorKillThread(thread), 0);
      thread = nullptr;
    }
    removeTree(dir);
    EXPECT_EQ(ZorTerminate(inst), 0);
    current() = nullptr;
  }

  // Compiles `source` (LF or CR LF line ends) with the compile options and,
  // when it compiled, runs its MAIN with the command line.
  ScriptResult run(const std::string &source, const char *options = nullptr,
                   const char *commandLine = "") {
    ScriptResult r;
    std::string module = compileTo(source, options, r, "script");
    if (!r.compiled) return r;
    runModule(module, commandLine, r);
    return r;
  }
  // The statements as the body of a SUB MAIN.
  ScriptResult runMain(const std::string &body, const char *options = nullptr) {
    return run("Sub Main\n" + body + "\nEnd Sub\n", options);
  }
  // Compiles only; the module's path, or "" when it did not compile.
  std::string compileTo(const std::string &source, const char *options, ScriptResult &r,
                        const std::string &name) {
    std::string src = dir + name + ".zbs", out = dir + name + ".zbx";
    FILE *f = fopen(src.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    reports = &r.reports;
    r.compileStatus = ZorCompile(inst, src.c_str(), out.c_str(), onCompileReport, nullptr, options,
                                 nullptr);
    reports = nullptr;
    r.compiled = r.compileStatus == 0;
    return r.compiled ? out : std::string();
  }
  void runModule(const std::string &module, const char *commandLine, ScriptResult &r) {
    if (!thread) {
      EXPECT_EQ(ZorCreateThread(inst, &thread), 0);
    }
    output.clear();
    r.runStatus = ZorRun(thread, module.c_str(), commandLine ? commandLine : "");
    if (r.runStatus) {
      zorErrorInfo info;
      memset(&info, 0, sizeof info);
      if (ZorGetErrorInfo(thread, &info, sizeof info) == 0) {
        r.errNumber = (int16_t)info.number;
        r.errLine = (int)info.line;
        r.errText = info.text ? info.text : "";
      }
      ZorThreadHalt(thread);
    }
    r.output = output;
  }

  zorInstance *inst = nullptr;
  zorThread *thread = nullptr;
  std::string dir;                 // the test's own folder (with a trailing backslash)
  std::deque<std::string> answers; // lines INPUT from the user receives, in order
  std::string output;

private:
  std::vector<ScriptReport> *reports = nullptr;

  static ScriptTest *&current() {
    static ScriptTest *t = nullptr;
    return t;
  }
  static int16_t ZORCALLBACK onCompileReport(int16_t kind, int16_t number, int32_t line,
                                             const char *, const char *text) {
    if (ScriptTest *t = current())
      if (t->reports) t->reports->push_back({kind, number, line, text ? text : ""});
    return 0;
  }
  static int16_t ZORCALLBACK onUserIO(zorStringDescr *text, zorStringDescr *answer,
                                      zorContext *context) {
    ScriptTest *t = current();
    if (!t) return 0;
    if (text && text->data)
      for (uint16_t i = 0; i < text->length; ++i)
        if (!(text->data[i] == '\r' && i + 1 < text->length && text->data[i + 1] == '\n'))
          t->output += text->data[i];
    if (!answer) return 0;
    std::string line;
    if (!t->answers.empty()) {
      line = t->answers.front();
      t->answers.pop_front();
    }
    return ZorSetStringDescr(context, answer, line.c_str(), (uint16_t)line.size());
  }
  static void removeTree(const std::string &folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          removeTree(path + "\\");
        } else {
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
  }
};

} // namespace
