/*
 * Turns a dialog's UTF-8 text, button set and scope flag into window geometry, and maps a pressed
 * button to the code MessageDialog returns. ComputeDialogLayout sizes the window from the
 * line-feed count and the longest line (via MeasureDialogText and DialogExtraWidth), then places
 * the set's buttons around half the width. FitDialogLayout takes that layout plus pixel sizes
 * measured on the real fonts and only grows it, placing the buttons again the same way. On the
 * answer path, ModalResultForCaption turns a caption into a modal result, and DialogResultCode
 * turns that into 0..3.
 */
#include "settings/MessageDialogLayout.h"

#include <algorithm>

namespace {

// Half of the width, to the nearest integer with halves to the even neighbour.
int HalfRoundedEven(int width) {
  // Example: width 331 gives half 165, which is odd, so 166 (165.5 to the even neighbour); width
  // 330 gives 165 exactly.
  const int half = width / 2;
  if (width % 2 == 0) return half;
  return half % 2 == 0 ? half : half + 1;
}

// base and threshold feed DialogExtraWidth; each button's left is the half width plus its offset.
struct ButtonSetRule {
  uint16_t base;
  uint16_t threshold;
  std::vector<std::pair<const char*, int>> buttons;  // caption, offset from the half width
};

// Indexed by button set 0..4; any other set gives null, so the window keeps width 150 and gets no
// buttons.
const ButtonSetRule* RuleOf(uint8_t buttonSet) {
  static const ButtonSetRule rules[] = {
      {0, 12, {{"Да", -38}}},
      {50, 20, {{"Да", -78}, {"Нет", 2}}},
      {0, 12, {{"Отмена", -38}}},
      {50, 20, {{"Да", -78}, {"Отмена", 2}}},
      {120, 32, {{"Да", -118}, {"Нет", -38}, {"Отмена", 42}}},
  };
  return buttonSet < std::size(rules) ? &rules[buttonSet] : nullptr;
}

}  // namespace

// Example "ab\ncd": a, b and the line feed run to 3, lineFeeds becomes 1, then "cd" reaches only
// 2, so maxLineLength is 3. A Cyrillic letter's two bytes count once. A last line without a line
// feed is measured without it.
DialogTextMeasure MeasureDialogText(std::string_view utf8Text) {
  DialogTextMeasure measure;
  uint32_t running = 0;
  for (const char c : utf8Text) {
    // Continuation bytes of a UTF-8 sequence are not characters of their own.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    ++running;  // the line feed counts in its own line
    measure.maxLineLength = std::max(measure.maxLineLength, running);
    if (c == '\n') {
      ++measure.lineFeeds;
      running = 0;
    }
  }
  return measure;
}

uint16_t DialogExtraWidth(uint16_t maxLineLength, uint16_t base, uint16_t threshold) {
  if (threshold >= maxLineLength) return base;
  // Example for set 1 (base 50, threshold 20) with a 30-character line: 50 + 6 * 10 = 110, so the
  // window is 260 wide.
  return static_cast<uint16_t>(base + 6 * static_cast<uint16_t>(maxLineLength - threshold));
}

DialogLayout ComputeDialogLayout(std::string_view utf8Text, uint8_t buttonSet, bool withScope) {
  const DialogTextMeasure measure = MeasureDialogText(utf8Text);
  DialogLayout layout;
  // 12 pixels per line feed; the clamp keeps the int product in range. Example: two line feeds
  // give height 134.
  layout.height = 110 + 12 * static_cast<int>(std::min<uint32_t>(measure.lineFeeds, 100000));
  layout.width = 150;
  // Example with no line feeds: height 135, "Текущее" at 30, "Все" at 50, buttons at 73.
  if (withScope) {
    layout.withScope = true;
    layout.labelTop -= 5;
    layout.height += 25;
    layout.currentTop = layout.height - 105;
    layout.allTop = layout.height - 85;
    layout.imageTop = 20;
  }
  // Buttons always sit 62 above the bottom edge; the default height 110 gives 48, the struct's
  // default.
  layout.buttonTop = layout.height - 62;
  if (const ButtonSetRule* rule = RuleOf(buttonSet)) {
    // Clamped to 16 bits before it reaches DialogExtraWidth's parameter.
    const auto longest = static_cast<uint16_t>(std::min<uint32_t>(measure.maxLineLength, 0xFFFF));
    layout.width = 150 + DialogExtraWidth(longest, rule->base, rule->threshold);
    const int half = HalfRoundedEven(layout.width);
    for (const auto& [caption, offset] : rule->buttons)
      layout.buttons.push_back({caption, half + offset});
  }
  return layout;
}

// Example without scope: labelTop 17 and a 100-pixel text need 17 + 100 + 52 = 169, so height and
// buttonTop grow by 59. A 40-pixel text needs 109, under 110, so nothing grows.
DialogLayout FitDialogLayout(DialogLayout layout, uint8_t buttonSet, int textWidth, int textHeight, int titleWidth) {
  constexpr int kMargin = 15;
  const int neededWidth = std::max(layout.labelLeft + textWidth + kMargin, titleWidth);
  // Below the text: the scope choice (two rows) when shown, then the buttons.
  const int belowText = (layout.withScope ? 105 : 62) - 10;
  const int neededHeight = layout.labelTop + textHeight + belowText;
  const int grownHeight = std::max(layout.height, neededHeight) - layout.height;
  layout.width = std::max(layout.width, neededWidth);
  layout.height += grownHeight;
  layout.buttonTop += grownHeight;
  if (layout.withScope) {
    layout.currentTop += grownHeight;
    layout.allTop += grownHeight;
  }
  // The buttons are placed again from the possibly wider window, so their offsets stay relative to
  // the new half width.
  if (const ButtonSetRule* rule = RuleOf(buttonSet)) {
    layout.buttons.clear();
    const int half = HalfRoundedEven(layout.width);
    for (const auto& [caption, offset] : rule->buttons) layout.buttons.push_back({caption, half + offset});
  }
  return layout;
}

int ModalResultForCaption(std::string_view utf8Caption) {
  // "Да" is tested first, so a caption holding both words answers Yes; "Отмена" and any other
  // caption fall to Cancel.
  if (utf8Caption.find("Да") != std::string_view::npos) return DialogResultYes;
  if (utf8Caption.find("Нет") != std::string_view::npos) return DialogResultNo;
  return DialogResultCancel;
}

uint8_t DialogResultCode(int modalResult, bool withScope, bool allChecked) {
  // Only Yes distinguishes scope: 0 needs both the shown choice and "Все" checked.
  if (modalResult == DialogResultYes) return withScope && allChecked ? 0 : 1;
  if (modalResult == DialogResultNo) return 2;
  return 3;
}

// Windows system sound aliases, one per message kind 0..4.
std::string_view DialogSoundAlias(uint8_t kind) {
  switch (kind) {
    case 0: return "SystemDefault";
    case 1: return "SystemAsterisk";
    case 2: return "SystemQuestion";
    case 3: return "SystemExclamation";
    case 4: return "SystemHand";
    default: return {};
  }
}
