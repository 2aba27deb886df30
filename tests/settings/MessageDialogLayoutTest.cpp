/*
 * Checks the message dialog's layout arithmetic without any window. ComputeDialogLayout turns the
 * text, a button set number and the scope flag into a window size, button places and widget tops.
 * MeasureDialogText counts the line feeds and the longest line in characters. DialogExtraWidth
 * gives the width added to the base. ModalResultForCaption and DialogResultCode turn a pressed
 * caption into a modal result, and that result into the one-byte code callers receive. One table
 * of cases runs through a single parameterised test, and each case is named after its inputs and
 * expected size.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/MessageDialogLayout.h"

namespace {

// One row of the table: the input text, the button set and the scope flag, then the expected
// window size and each button's caption and left edge in order.
struct LayoutCase {
  const char* text;
  uint8_t buttonSet;
  bool withScope;
  int width;
  int height;
  std::vector<DialogButtonPlace> buttons;
};

// Lets gtest print a failing case as, for example, "set 0 scope 150x147" instead of dumping the
// struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << "set " << int(c.buttonSet) << (c.withScope ? " scope " : " ") << c.width << "x" << c.height;
}

class DialogLayoutTable : public testing::TestWithParam<LayoutCase> {};

// "Set1_Scope_150x147": button set, scope choice and the expected size.
std::string LayoutCaseName(const testing::TestParamInfo<LayoutCase>& info) {
  const LayoutCase& c = info.param;
  return "Set" + std::to_string(c.buttonSet) + (c.withScope ? "_Scope_" : "_") + std::to_string(c.width) + "x" +
         std::to_string(c.height);
}

TEST_P(DialogLayoutTable, SizeAndButtons) {
  const LayoutCase& c = GetParam();
  const DialogLayout layout = ComputeDialogLayout(c.text, c.buttonSet, c.withScope);
  EXPECT_EQ(layout.width, c.width);
  EXPECT_EQ(layout.height, c.height);
  // In every row of the table the buttons' top lies 62 above the window's bottom, so the table
  // gives only the height and the button top is derived from it.
  EXPECT_EQ(layout.buttonTop, c.height - 62);
  ASSERT_EQ(layout.buttons.size(), c.buttons.size());
  for (size_t i = 0; i < c.buttons.size(); ++i) {
    EXPECT_EQ(layout.buttons[i].caption, c.buttons[i].caption) << i;
    EXPECT_EQ(layout.buttons[i].left, c.buttons[i].left) << i;
  }
}

// Comparing rows shows how the height grows. The scope choice alone adds 25 (122 to 147). One line
// feed adds 12 (110 to 122), and two add 24 (110 to 134). No text and any known set keep the 110
// base.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogLayoutTable,
    testing::Values(
        // One line feed; the first line counts it, so the longest line is 4.
        LayoutCase{"abc\nabcd", 0, false, 150, 122, {{"Да", 37}}},
        LayoutCase{"abc\nabcd", 0, true, 150, 147, {{"Да", 37}}},
        LayoutCase{"12345678901234567890", 0, false, 198, 110, {{"Да", 61}}},
        LayoutCase{"0123456789", 4, false, 270, 110, {{"Да", 17}, {"Нет", 97}, {"Отмена", 177}}},
        LayoutCase{"", 1, false, 200, 110, {{"Да", 22}, {"Нет", 102}}},
        LayoutCase{"", 2, false, 150, 110, {{"Отмена", 37}}},
        LayoutCase{"", 3, false, 200, 110, {{"Да", 22}, {"Отмена", 102}}},
        // 21 Cyrillic letters are 21 characters, not 42 bytes.
        LayoutCase{"Считать данные устрой", 1, false, 206, 110, {{"Да", 25}, {"Нет", 105}}},
        // A line of 12 counts 13 with its line feed; the longest line decides.
        LayoutCase{"123456789012\nab\n", 0, false, 156, 134, {{"Да", 40}}},
        // An unknown set adds no buttons and keeps the width.
        LayoutCase{"a very long line of text indeed", 5, false, 150, 110, {}}),
    LayoutCaseName);

// Without the scope choice the label sits at 17 and the image at 12. With it the label moves up to
// 12 and the image down to 20. The radio buttons and the buttons are placed from the grown bottom:
// 147 - 105 = 42, 147 - 85 = 62 and 147 - 62 = 85.
TEST(DialogLayout, ScopeChoiceMovesLabelImageAndRadioButtons) {
  const DialogLayout plain = ComputeDialogLayout("abc\nabcd", 1, false);
  EXPECT_EQ(plain.labelTop, 17);
  EXPECT_EQ(plain.imageTop, 12);
  const DialogLayout scoped = ComputeDialogLayout("abc\nabcd", 1, true);
  EXPECT_EQ(scoped.labelTop, 12);
  EXPECT_EQ(scoped.imageTop, 20);
  // Both measured after the window grew by 25.
  EXPECT_EQ(scoped.currentTop, 147 - 105);
  EXPECT_EQ(scoped.allTop, 147 - 85);
  EXPECT_EQ(scoped.buttonTop, 147 - 62);
}

TEST(DialogLayout, ExtraWidth) {
  // All four cases agree with 6 added for each unit the first argument passes the third, plus the
  // second argument as it is: 13 against 12 gives 6, and 40 against 32 gives 120 + 8 * 6 = 168.
  EXPECT_EQ(DialogExtraWidth(12, 0, 12), 0);
  EXPECT_EQ(DialogExtraWidth(13, 0, 12), 6);
  EXPECT_EQ(DialogExtraWidth(0, 120, 32), 120);
  EXPECT_EQ(DialogExtraWidth(40, 120, 32), 168);
}

TEST(DialogLayout, TextMeasure) {
  struct Case {
    const char* text;
    uint32_t lineFeeds, maxLineLength;
  } cases[] = {
      {"", 0, 0}, {"abc\nabcd", 1, 4}, {"\n\n\n", 3, 1}, {"Да\nНет", 1, 3}, {"abcdef\nab", 1, 7},
  };
  for (const Case& c : cases) {
    const DialogTextMeasure m = MeasureDialogText(c.text);
    EXPECT_EQ(m.lineFeeds, c.lineFeeds) << c.text;
    EXPECT_EQ(m.maxLineLength, c.maxLineLength) << c.text;
  }
}

TEST(DialogAnswers, ButtonCaptionsGiveModalResults) {
  EXPECT_EQ(ModalResultForCaption("Да"), DialogResultYes);
  EXPECT_EQ(ModalResultForCaption("Нет"), DialogResultNo);
  EXPECT_EQ(ModalResultForCaption("Отмена"), DialogResultCancel);
  // Any caption other than the three known ones gives the Cancel result, as "OK" shows.
  EXPECT_EQ(ModalResultForCaption("OK"), DialogResultCancel);
}

TEST(DialogAnswers, ResultCodes) {
  struct Case {
    int modal;
    bool withScope, allChecked;
    uint8_t code;
  } cases[] = {
      {DialogResultYes, true, true, 0},   {DialogResultYes, true, false, 1},
      {DialogResultYes, false, true, 1},  {DialogResultNo, true, true, 2},
      {DialogResultNo, false, false, 2},  {DialogResultCancel, true, true, 3},
      {DialogResultNone, false, false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogResultCode(c.modal, c.withScope, c.allChecked), c.code)
        << c.modal << " " << c.withScope << " " << c.allChecked;
}

}  // namespace
