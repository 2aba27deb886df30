#pragma once
// A QApplication on the offscreen platform for fuzz targets that build
// windows or settings rows, and a message dialog that answers nothing (as
// with nobody at the screen).
#include <QApplication>
#include <cstdlib>

#include "settings/DialogSeam.h"

// Fontconfig keeps its caches for the life of the process, and LeakSanitizer
// reports them when a run ends; they belong to the font library, not to us.
// Each fuzz target is its own program and includes this header once.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

inline void StartFuzzQtApp() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzzer";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  static ScriptedDialogs* dialogs = new ScriptedDialogs;
  (void)app;
  dialogs->calls.clear();
}

inline void ForgetFuzzDialogs() {
  // The scripted dialogs record every call; a long run must not grow without end.
  StartFuzzQtApp();
}
