#pragma once
// Scripted answers to the file dialogs, for tests of every subsystem: while
// a ScriptedFileDialogs object lives, no file dialog is shown; each request
// is recorded and answered with the next queued answer (none left: the
// dialog counts as cancelled).
#include <deque>
#include <vector>

#include "settings/MainWindowPort.h"

class ScriptedFileDialogs {
 public:
  ScriptedFileDialogs() {
    previous_ = SetFileDialogAnswerer([this](const TFileDialogRequest& request) {
      requests.push_back(request);
      if (answers.empty()) return TFileDialogResult{};
      TFileDialogResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~ScriptedFileDialogs() { SetFileDialogAnswerer(std::move(previous_)); }
  ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
  ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

  // The user picks this file (with filter pair filterIndex) and confirms.
  ScriptedFileDialogs& Choose(const QString& fileName, int filterIndex = 1) {
    answers.push_back({true, fileName, filterIndex});
    return *this;
  }
  ScriptedFileDialogs& Cancel() {
    answers.push_back({});
    return *this;
  }

  std::deque<TFileDialogResult> answers;
  std::vector<TFileDialogRequest> requests;

 private:
  FileDialogAnswerer previous_;
};
