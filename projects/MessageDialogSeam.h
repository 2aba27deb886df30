#pragma once
// Scripted answers to Tabrin's message dialog for tests: while a
// ScriptedMessages object lives, MessageDialog shows no window; each call is
// recorded and answered with the next queued press (none left: the window is
// closed, which gives 2).
#include <deque>
#include <vector>

#include "projects/MessageDialog.h"

namespace tabrin {

class ScriptedMessages {
 public:
  ScriptedMessages() {
    previous_ = SetMessageAnswerer([this](const TMessageRequest& request) {
      calls.push_back(request);
      if (presses.empty()) return TPress::CloseBox;
      const TPress press = presses.front();
      presses.pop_front();
      return press;
    });
  }
  ~ScriptedMessages() { SetMessageAnswerer(std::move(previous_)); }
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  ScriptedMessages& Then(TPress press) {
    presses.push_back(press);
    return *this;
  }
  // The text of the last call, or empty.
  QString LastText() const { return calls.empty() ? QString() : calls.back().text; }
  QString LastCaption() const { return calls.empty() ? QString() : calls.back().caption; }

  std::deque<TPress> presses;
  std::vector<TMessageRequest> calls;

 private:
  TMessageAnswerer previous_;
};

}  // namespace tabrin
