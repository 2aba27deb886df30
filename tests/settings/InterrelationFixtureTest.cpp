// The interrelations evaluated on the whole synthetic configuration, and
// changes of one row travelling to the rows that depend on it.
#include "tests/settings/ModelTestSupport.h"

namespace {

class InterrelationFixtureTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(LoadFile("prk10m.xml"));
    ASSERT_TRUE(BuildInterrelations());
  }
  static QStringList Captions() {
    QStringList captions;
    for (const TTabSheet* page : MenuPages)
      if (page->TabVisible()) captions << page->Caption();
    return captions;
  }
};

TEST_F(InterrelationFixtureTest, EvaluationShowsHidesAndScales) {
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_FALSE(ConfigChanged);
  // Stage selector at position 2: the third stage menu is hidden and the
  // tabs after it are renumbered.
  EXPECT_EQ(Captions(), QStringList({"1. ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ", "2. КОНФИГУРАЦИЯ   УСТРОЙСТВА",
                                     "3. МТЗ-1", "4. МТЗ-2", "5. ЗМН", "6. АПВ", "7. РЕГИСТРАТОР"}));
  EXPECT_FALSE(window.tabs.isTabVisible(4));

  // A one-entry selection and a row linked to a missing menu are hidden;
  // the rows below are stacked and renumbered.
  EXPECT_TRUE(Hidden(Row(2, "Протокол связи")));
  EXPECT_TRUE(Hidden(Row(2, "Функция ОМП")));
  TMenuPanel* invert = Row(2, "Инверсия реле");
  EXPECT_EQ(invert->NumLabel->text(), "21");
  const TMenuPanel* scheme = Row(2, "Схема ТТ");
  EXPECT_EQ(invert->y(), scheme->y() + scheme->height() + 2);

  // Pick-ups are shown in amperes and volts.
  EXPECT_EQ(Row(3, "Ток срабат., А")->ValueEdit->text(), "7.5");
  EXPECT_EQ(Row(3, "Ток срабат., А")->Value, 1.5);
  EXPECT_EQ(Row(6, "Напр. срабат., В")->ValueEdit->text(), "70");

  // Two stages configured: the restart selection offers "Нет", 1 and 2.
  EXPECT_EQ(BoxItems(Row(7, "Пуск от МТЗ ступ.")->SelCombo), QStringList({"Нет", "1", "2"}));

  // Inputs and phases offer only what no other input has taken.
  EXPECT_EQ(BoxItems(Row(2, "Вход 1")->SelCombo), QStringList({"Нет", "Ia1"}));
  EXPECT_EQ(BoxItems(Row(3, "Фазы")->SelCombo), QStringList({"Нет", "Ia1"}));
  EXPECT_EQ(BoxItems(Row(6, "Фаза")->SelCombo), QStringList({"Нет", "Ua", "Ub", "Uc"}));

  // Discrete rows of one menu exclude each other's signals; the signals of
  // the hidden stage menu are offered nowhere.
  const QStringList block = BoxItems(Row(3, "Блокировка от")->SelCombo);
  EXPECT_FALSE(block.contains("ДВ2"));
  EXPECT_TRUE(block.contains("ДВ1"));
  EXPECT_FALSE(BoxItems(Row(3, "Ускорение от")->SelCombo).contains("ДВ1"));
  EXPECT_FALSE(block.contains("Сраб. МТЗ-3"));
  EXPECT_TRUE(block.contains("Сраб. МТЗ-2"));

  for (const auto& rows : MenuRows)
    for (const TMenuPanel* row : rows) EXPECT_FALSE(row->Changed) << row->NameLabel->text().toStdString();
}

TEST_F(InterrelationFixtureTest, StageSelectorShowsMenusAndWidensDependents) {
  Choose(Row(2, "Ступени МТЗ"), "3");
  EXPECT_TRUE(ConfigChanged);
  EXPECT_EQ(Captions(), QStringList({"1. ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ", "2. КОНФИГУРАЦИЯ   УСТРОЙСТВА",
                                     "3. МТЗ-1", "4. МТЗ-2", "5. МТЗ-3", "6. ЗМН", "7. АПВ",
                                     "8. РЕГИСТРАТОР"}));
  EXPECT_EQ(BoxItems(Row(7, "Пуск от МТЗ ступ.")->SelCombo), QStringList({"Нет", "1", "2", "3"}));
  EXPECT_TRUE(BoxItems(Row(7, "Блокировка АПВ")->SelCombo).contains("Сраб. МТЗ-3"));

  Choose(Row(2, "Ступени МТЗ"), "0");
  EXPECT_FALSE(MenuPages[2]->TabVisible());
  EXPECT_EQ(MenuPages[5]->Caption(), "3. ЗМН");
  // One entry left: the selection is hidden until it offers two again.
  TMenuPanel* restart = Row(7, "Пуск от МТЗ ступ.");
  EXPECT_EQ(BoxItems(restart->SelCombo), QStringList({"Нет"}));
  EXPECT_TRUE(Hidden(restart));
  Choose(Row(2, "Ступени МТЗ"), "1");
  EXPECT_FALSE(Hidden(restart));
}

TEST_F(InterrelationFixtureTest, NominalCurrentRescalesPickUps) {
  Choose(Row(2, "Номин. ток, А"), "1");
  EXPECT_EQ(Row(3, "Ток срабат., А")->ValueEdit->text(), "1.5");
  EXPECT_EQ(Row(4, "Ток срабат., А")->ValueEdit->text(), "0.8");
  Choose(Row(2, "Номин. напр., В"), "110");
  EXPECT_EQ(Row(6, "Напр. срабат., В")->ValueEdit->text(), "77");
  // The stored value does not drift with the display.
  EXPECT_EQ(Row(6, "Напр. срабат., В")->Value, 0.7);
}

TEST_F(InterrelationFixtureTest, FreedInputTravelsToInputsPhasesAndLists) {
  TMenuPanel* scheme = Row(2, "Схема ТТ");
  EXPECT_EQ(scheme->SelCombo->currentText(), "Полная звезда");
  Choose(Row(2, "Вход 2"), "Нет");
  // Ib1 is free again for the other inputs ...
  EXPECT_TRUE(BoxItems(Row(2, "Вход 1")->SelCombo).contains("Ib1"));
  // ... no longer offered to the phases, where phase B loses it ...
  TMenuPanel* phases = Row(3, "Фазы");
  EXPECT_FALSE(BoxItems(phases->PhaseCombo2).contains("Ib1"));
  EXPECT_EQ(phases->PhaseCombo2->currentText(), "Нет");
  // ... and the full-star scheme, which needs it, is no longer offered.
  EXPECT_EQ(BoxItems(scheme->SelCombo), QStringList({"Неполная звезда"}));
  EXPECT_EQ(Row(2, "Вход 2")->Code, 0);

  Choose(Row(2, "Вход 2"), "Ib1");
  EXPECT_EQ(BoxItems(scheme->SelCombo), QStringList({"Неполная звезда", "Полная звезда"}));
  EXPECT_TRUE(BoxItems(phases->PhaseCombo2).contains("Ib1"));
  EXPECT_EQ(Row(2, "Вход 2")->Code, 2);
}

TEST_F(InterrelationFixtureTest, ListSelectionSwapsTheInputsChoices) {
  Choose(Row(2, "Входы 5-7"), "Токи");
  TMenuPanel* in5 = Row(2, "Вход 5");
  EXPECT_EQ(BoxItems(in5->SelCombo), QStringList({"Нет", "Ia2", "Ib2", "Ic2"}));
  // The input keeps its position in the new list.
  EXPECT_EQ(in5->SelCombo->currentText(), "Ia2");
  EXPECT_EQ(in5->Code, 4);  // the code written back is that of the new text
}

TEST_F(InterrelationFixtureTest, DiscreteRowsExcludeEachOther) {
  TMenuPanel* block = Row(3, "Блокировка от");
  TMenuPanel* accel = Row(3, "Ускорение от");
  Choose(block, "ДВ3");
  EXPECT_FALSE(BoxItems(accel->SelCombo).contains("ДВ3"));
  EXPECT_TRUE(BoxItems(accel->SelCombo).contains("ДВ1"));
  Choose(block, "Нет");
  EXPECT_TRUE(BoxItems(accel->SelCombo).contains("ДВ3"));
  // Rows of another menu are not affected.
  EXPECT_TRUE(BoxItems(Row(4, "Ускорение от")->SelCombo).contains("ДВ2"));
}

TEST_F(InterrelationFixtureTest, EditingSiteNamesForgetsTheFileName) {
  SettingsFileName = "old.rvk";
  Row(2, "Коэф. ТТ")->ValueEdit->setText("400");
  EXPECT_EQ(SettingsFileName, "old.rvk");
  Row(2, "Подстанция")->ValueEdit->setText("ПС 35 Новая");
  EXPECT_TRUE(SettingsFileName.isEmpty());
}

TEST_F(InterrelationFixtureTest, MissingReferencedSettingIsReported) {
  CloseConfiguration();
  ASSERT_TRUE(LoadFile("prk10m_missing_ref.xml"));
  EXPECT_FALSE(BuildInterrelations());
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].caption, "Вычисление взаимосвязей");
  EXPECT_EQ(dialogs.calls[0].text, "Ошибка вычисления взаимосвязей\nуставка: \"nfloat Sel\"");
  EXPECT_EQ(dialogs.calls[0].kind, 4);
  EXPECT_EQ(dialogs.calls[0].buttons, 0);
  EXPECT_FALSE(dialogs.calls[0].withScope);
}

}  // namespace
