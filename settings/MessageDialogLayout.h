#pragma once
// Geometry and answer rules of the message dialog, free of widgets.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Size of the message text in characters.
struct DialogTextMeasure {
  uint32_t lineFeeds = 0;
  // Longest line, counting its closing line feed.
  uint32_t maxLineLength = 0;
};

// Counts the characters (not bytes) of a UTF-8 text.
DialogTextMeasure MeasureDialogText(std::string_view utf8Text);

// Extra window width: base when threshold is not below maxLineLength, else
// base + 6 * (maxLineLength - threshold), computed in 16 bits.
uint16_t DialogExtraWidth(uint16_t maxLineLength, uint16_t base, uint16_t threshold);

struct DialogButtonPlace {
  std::string caption;  // UTF-8
  int left = 0;
};

// Where everything of one dialog goes; window sizes are the outer sizes.
struct DialogLayout {
  int width = 150;
  int height = 110;
  int imageLeft = 15;
  int imageTop = 12;
  int labelLeft = 60;
  int labelTop = 17;
  bool withScope = false;
  int scopeLeft = 60;
  int currentTop = 0;  // radio button "Текущее"
  int allTop = 0;      // radio button "Все"
  int buttonTop = 48;
  int buttonWidth = 70;
  std::vector<DialogButtonPlace> buttons;  // left to right
};

DialogLayout ComputeDialogLayout(std::string_view utf8Text, uint8_t buttonSet, bool withScope);

// The sizes above count characters of a fixed width; on the fonts at hand a
// text may need more. Grows the layout (never shrinks it) so that a text of
// textWidth x textHeight pixels and a title needing titleWidth pixels fit,
// keeping buttons centred and the scope choice and buttons below the text.
DialogLayout FitDialogLayout(DialogLayout layout, uint8_t buttonSet, int textWidth, int textHeight, int titleWidth);

// Modal results of the dialog window.
enum TDialogModalResult : int {
  DialogResultNone = 0,
  DialogResultCancel = 2,
  DialogResultYes = 6,
  DialogResultNo = 7,
};

// A button is known by its caption: one that contains "Да" answers Yes, else
// one that contains "Нет" answers No, anything else Cancel.
int ModalResultForCaption(std::string_view utf8Caption);

// The code MessageDialog returns for a modal result: Yes gives 0 when the
// scope choice was shown with "Все" checked, else 1; No gives 2; anything
// else 3.
uint8_t DialogResultCode(int modalResult, bool withScope, bool allChecked);

// The system sound of a kind, or an empty text for kinds above 4.
std::string_view DialogSoundAlias(uint8_t kind);
