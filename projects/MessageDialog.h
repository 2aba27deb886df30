#pragma once
// Tabrin's own message box. Unlike Ravik's it has no scope choice and no
// count-down; its buttons are told apart by their exact captions.
//
// Buttons: 0 "Да"; 1 "Да" "Нет"; 2 "Отмена"; 3 "Да" "Отмена";
// 4 "Да" "Нет" "Отмена". Kinds: 0 none, 1 information, 2 question,
// 3 warning, 4 error. Results: 0 "Да", 1 "Нет", 2 "Отмена" or the window
// closed any other way.
#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QDialog;

namespace tabrin {

// Text may hold line feeds.
uint8_t MessageDialog(const QString& caption, const QString& text, uint8_t buttons, uint8_t kind);

// The result of a button known only by its caption.
uint8_t ResultForCaption(const QString& caption);

// --- the seam through which tests answer without a window -----------------

struct TMessageRequest {
  QString caption;
  QString text;
  uint8_t buttons = 0;
  uint8_t kind = 0;
};

enum class TPress { Yes, No, Cancel, CloseBox };

using TMessageAnswerer = std::function<TPress(const TMessageRequest&)>;

// Installs an answerer (an empty one restores the window) and returns the previous one.
TMessageAnswerer SetMessageAnswerer(TMessageAnswerer answerer);

// What MessageDialog returns when the user does `press`; a button the set
// does not show cannot be pressed and counts as closing the window.
uint8_t ResultOfPress(uint8_t buttons, TPress press);

// The button captions of a set, left to right (none for an unknown set).
std::vector<QString> ButtonCaptions(uint8_t buttons);

}  // namespace tabrin
