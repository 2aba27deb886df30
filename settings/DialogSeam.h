#pragma once
// Scripted answers to the message dialog, for tests of every subsystem:
// while a ScriptedDialogs object lives, MessageDialog shows no window; each
// call is recorded and answered with the next queued answer (a dialog with
// no answer left times out, as it would with nobody at the screen).
#include <deque>
#include <functional>
#include <vector>

#include "settings/MessageDialog.h"

class ScriptedDialogs {
 public:
  ScriptedDialogs() {
    previous_ = SetDialogAnswerer([this](const MessageDialogRequest& request) {
      calls.push_back(request);
      if (whileOpen) whileOpen(request);
      if (answers.empty()) return DialogAnswer{DialogAnswer::TimeOut, false};
      const DialogAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~ScriptedDialogs() { SetDialogAnswerer(std::move(previous_)); }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  ScriptedDialogs& Then(DialogAnswer::Action action, bool chooseAll = false) {
    answers.push_back({action, chooseAll});
    return *this;
  }

  std::deque<DialogAnswer> answers;
  std::vector<MessageDialogRequest> calls;
  // Runs while each dialog is open, before it is answered. The real dialog's
  // own loop runs the program's timers until the user answers or its
  // countdown ends; a test that pumps the event loop here sees what the
  // program does meanwhile. A question asked for from here is refused
  // (result 3, not recorded), as it is while a real one is open; a notice is
  // recorded once this dialog has closed, as a real one is shown then.
  std::function<void(const MessageDialogRequest&)> whileOpen;

 private:
  DialogAnswerer previous_;
};
