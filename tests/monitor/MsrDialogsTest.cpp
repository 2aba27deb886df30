// The alarm and channel dialogs of the measurement window, the row menu,
// "Всё" and the background colour, with the settings kept in Config.ini.
#include <QScrollArea>
#include <QAction>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>

#include "link/ConfigIni.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrDialogs.h"
#include "monitor/UnitMsr.h"
#include "tests/app/AppTestSupport.h"

namespace {

TEST(MsrDialogRulesTest, EnabledThresholdsMustDecreaseStrictly) {
  const struct {
    std::array<bool, 4> enabled;
    std::array<double, 4> values;
    const char* error;
  } cases[] = {
      {{true, false, false, true}, {3, 2, 1, 3}, "Верхний аварийный\nменьше\nНижний аварийный"},
      {{true, false, false, true}, {3, 9, 9, 2}, ""},  // disabled ones are not compared
      {{true, true, true, true}, {3, 3, 1, 0}, "Верхний аварийный\nменьше\nВерхний предупредительный"},
      {{false, true, true, false}, {0, 2, 5, 0}, "Верхний предупредительный\nменьше\nНижний предупредительный"},
      {{false, false, true, true}, {0, 0, 1, 1}, "Нижний предупредительный\nменьше\nНижний аварийный"},
      {{true, true, true, true}, {3, 2, 1, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ThresholdOrderError(c.enabled, c.values), c.error);
}

TEST(MsrDialogRulesTest, ThresholdsAreRoundedToThreeDecimals) {
  EXPECT_EQ(NormaliseThreshold("1.23456", 0), "1.235");
  EXPECT_EQ(NormaliseThreshold("-2", 0), "-2");
  EXPECT_EQ(NormaliseThreshold("+7.5", 0), "7.5");
  EXPECT_EQ(NormaliseThreshold("1.2.3", 4.25), "4.25");  // not a number: the value on entering
  EXPECT_EQ(NormaliseThreshold("", 4.25), "4.25");
}

class MsrDialogsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrSettings.clear();
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    msr->show();
  }
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    MsrSettings.clear();
    MainWindowTest::TearDown();
  }
  void AddRow(const char* name, const char* value, const char* unit = "А") {
    RowTexts = {name, value, "1", "0", unit, unit};
    msr->UpdateMsrRow();
    RowTexts = {};
  }
  TMsrData& Row(const char* name) {
    for (TMsrData& row : msr->MsrRows)
      if (row.name->text() == QString::fromUtf8(name)) return row;
    throw std::runtime_error("no row");
  }
  std::unique_ptr<TMsr> msr;
};

TEST_F(MsrDialogsTest, AlarmThresholdsSetInTheDialogSurviveARestart) {
  AddRow("Ia", "4");
  AddRow("Ib", "4");
  std::vector<std::string> shownCaptions;
  msr->RunDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<TAlarmDialog&>(d);
    shownCaptions.push_back(dialog.windowTitle().toStdString());
    // Defaults: nothing enabled, so no edit and no sound box is enabled.
    EXPECT_FALSE(dialog.ThresholdEdits[0]->isEnabled());
    EXPECT_FALSE(dialog.SoundBoxes[0]->isEnabled());
    dialog.LimitChecks[0]->setChecked(true);
    dialog.LClick(0);
    dialog.LimitChecks[3]->setChecked(true);
    dialog.LClick(3);
    dialog.ThresholdEdits[0]->setText("5");
    dialog.ThresholdEdits[3]->setText("7");
    dialog.ThresholdEdits[1]->setText("2.5");  // stored although its threshold stays off
    dialog.ButLimitClick(1);                   // ErrDown above ErrUp: refused, the dialog stays
    EXPECT_EQ(dialog.result(), 0);
    dialog.ThresholdEdits[3]->setText("1.23456");
    dialog.VExit(3);
    EXPECT_EQ(dialog.ThresholdEdits[3]->text(), "1.235");
    dialog.SoundCheck->setChecked(true);
    dialog.L0Click();
    EXPECT_TRUE(dialog.SoundBoxes[0]->isEnabled());
    EXPECT_FALSE(dialog.SoundBoxes[1]->isEnabled());
    dialog.ButLimitClick(1);
    return dialog.result();
  };
  msr->AlarmDialog(2);
  EXPECT_EQ(shownCaptions, (std::vector<std::string>{"Сигнализация для Ib, А"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Проверка значений|Верхний аварийный\nменьше\nНижний аварийный"}));
  EXPECT_EQ(Row("Ib").mask, AlarmSound | AlarmErrUp | AlarmErrDown);
  EXPECT_EQ(Row("Ia").mask, 0);

  // The program ends and starts again: Config.ini carries the entry.
  std::string error;
  ASSERT_TRUE(SaveConfigIni(&error)) << error;
  MsrSettings.clear();
  LoadConfigIni();
  const std::size_t k = FindMsrSetting("Ib", "А");
  ASSERT_NE(k, 0u);
  const TColorCheck& entry = MsrSettings[k - 1];
  EXPECT_DOUBLE_EQ(entry.ErrUp, 5);
  EXPECT_DOUBLE_EQ(entry.WarUp, 2.5);
  EXPECT_DOUBLE_EQ(entry.ErrDown, 1.235);
  EXPECT_EQ(entry.sErrUp, TColorCheck{}.sErrUp);  // the only sound there is keeps the stored name
  EXPECT_EQ(entry.Mask, AlarmSound | AlarmErrUp | AlarmErrDown);
  // A new row of that measurement alarms by them.
  msr->ClearDisplay(1);
  AddRow("Ia", "6");
  AddRow("Ib", "6");
  AddRow("Ib", "6");  // the rule applies from the row's second value on
  EXPECT_EQ(Row("Ib").state, 1);
  EXPECT_EQ(BlinkMask, 0b10u);
}

// The sound boxes offer only what the program can play here, the system beep;
// names stored by other systems show as it and are kept as they were.
TEST_F(MsrDialogsTest, SoundBoxesOfferWhatCanBePlayedAndKeepStoredNames) {
  const std::array<std::string, 4> stored = {"SystemHand", ".Default", "WindowsUAC", "Системный сигнал"};
  TAlarmDialog dialog(msr.get(), "Ia", "А", {4, 3, 2, 1}, stored, AlarmSound | AlarmErrUp);
  std::vector<std::string> played;
  dialog.PlaySound = [&](const std::string& name) { played.push_back(name); };
  for (QComboBox* box : dialog.SoundBoxes) {
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), "Системный сигнал");
    EXPECT_EQ(box->currentIndex(), 0);
  }
  EXPECT_TRUE(dialog.SoundBoxes[0]->isEnabled());
  emit dialog.SoundBoxes[0]->activated(0);  // choosing it plays it
  EXPECT_EQ(played, (std::vector<std::string>{"Системный сигнал"}));
  EXPECT_EQ(dialog.Sounds(), stored);  // nothing another system stored is lost
}

TEST_F(MsrDialogsTest, TheChannelDialogHidesTheRowsItsBoxesBelongTo) {
  // Settings entries in another order than the rows.
  for (const char* name : {"Ic", "Ia", "Ib"}) {
    TColorCheck entry;
    entry.Name = name;
    entry.Dimension = "А";
    MsrSettings.push_back(entry);
  }
  AddRow("Ia", "1");
  AddRow("Ib", "1");
  AddRow("Ic", "1");
  msr->RunDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<TChannelDialog&>(d);
    EXPECT_EQ(dialog.ChannelBoxes.size(), 3u);
    EXPECT_EQ(dialog.ChannelBoxes[1]->text(), "Ib (А)");
    dialog.ChannelBoxes[1]->setChecked(false);
    dialog.ButEnterClick(1);
    return dialog.result();
  };
  msr->ChannelDialog();
  EXPECT_FALSE(MsrSettings[FindMsrSetting("Ib", "А") - 1].Visible);
  EXPECT_TRUE(MsrSettings[FindMsrSetting("Ia", "А") - 1].Visible);
  EXPECT_TRUE(MsrSettings[FindMsrSetting("Ic", "А") - 1].Visible);
  EXPECT_TRUE(Row("Ib").panel->isHidden());
  EXPECT_EQ(Row("Ic").number->text(), "2.");
  EXPECT_EQ(Row("Ic").panel->y(), 39);
  // "Все" checks every box; cancelling changes nothing.
  msr->RunDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<TChannelDialog&>(d);
    dialog.ChannelAllCheck->setChecked(true);
    dialog.ChSel0Click();
    EXPECT_TRUE(dialog.ChannelBoxes[1]->isChecked());
    dialog.ButEnterClick(0);
    return dialog.result();
  };
  msr->ChannelDialog();
  EXPECT_TRUE(Row("Ib").panel->isHidden());
}

// A reading may build the rows anew while "Выбор каналов" is open: in another
// order, with rows missing or added, or none at all. "Да" hides the rows of
// the unchecked boxes wherever they are now, touches no row it did not show,
// and the settings entries of its measurements keep the answer.
TEST_F(MsrDialogsTest, TheChannelDialogAppliesItsBoxesToTheirRowsRebuiltWhileItIsOpen) {
  const struct {
    const char* what;
    std::vector<const char*> rebuilt;  // the rows after the reading
    std::vector<const char*> shown;    // in the order they are numbered
  } cases[] = {
      {"same rows", {"Ia", "Ib", "Ic"}, {"Ib", "Ic"}},
      {"another order", {"Ic", "Ib", "Ia"}, {"Ic", "Ib"}},
      {"one gone, one new", {"Ib", "Ic", "Id"}, {"Ib", "Ic", "Id"}},
      {"no rows", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    msr->ClearDisplay(1);
    MsrSettings.clear();
    for (const char* name : {"Ia", "Ib", "Ic"}) AddRow(name, "1");
    msr->RunDialog = [&](QDialog& d) {
      auto& dialog = dynamic_cast<TChannelDialog&>(d);
      EXPECT_EQ(dialog.ChannelBoxes[0]->text(), "Ia (А)");
      dialog.ChannelBoxes[0]->setChecked(false);
      msr->ClearDisplay(1);
      for (const char* name : c.rebuilt) AddRow(name, "1");
      dialog.ButEnterClick(1);
      return dialog.result();
    };
    msr->ChannelDialog();
    EXPECT_FALSE(MsrSettings[FindMsrSetting("Ia", "А") - 1].Visible);
    EXPECT_TRUE(MsrSettings[FindMsrSetting("Ib", "А") - 1].Visible);
    std::vector<std::string> shown;
    for (const TMsrData& row : msr->MsrRows) {
      EXPECT_EQ(row.visible, !row.panel->isHidden());
      if (!row.visible) continue;
      shown.push_back(row.name->text().toStdString());
      EXPECT_EQ(row.number->text().toStdString(), std::to_string(shown.size()) + ".");
    }
    EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
  }
}

TEST_F(MsrDialogsTest, RowMenuAllChecksAndColours) {
  AddRow("Ia", "1");
  AddRow("Ib", "1");
  msr->MsrMouseDown(1, false, QPoint(0, 0));
  EXPECT_TRUE(msr->AP1->isEnabled());
  EXPECT_FALSE(msr->AP2->isEnabled());
  msr->AlarmPopup->hide();
  msr->MsrMouseDown(1, true, QPoint(0, 0));
  EXPECT_TRUE(msr->AP2->isEnabled());
  msr->AlarmPopup->hide();

  msr->CheckAll->setChecked(false);
  msr->CheckAllClick();
  EXPECT_FALSE(Row("Ia").check->isChecked());
  EXPECT_FALSE(Row("Ib").check->isChecked());
  EXPECT_FALSE(MsrSettings[FindMsrSetting("Ib", "А") - 1].Check);

  msr->ChooseColor = [](std::uint32_t) { return std::optional<std::uint32_t>(0x00FF00); };
  msr->CP1Click();
  EXPECT_EQ(MsrUnit.DiagramColor, 0x00FF00u);
  msr->SelectColor(2);
  EXPECT_EQ(Row("Ib").colourValue, 0x00FF00u);
  EXPECT_EQ(MsrSettings[FindMsrSetting("Ib", "А") - 1].Color, 0x00FF00);
  msr->ChooseColor = [](std::uint32_t) { return std::optional<std::uint32_t>(); };
  msr->SelectColor(1);
  EXPECT_NE(Row("Ia").colourValue, 0x00FF00u);
  msr->CP2Click();
  EXPECT_NE(MsrUnit.DiagramColor, 0x00FF00u);
}

// Two measurements may share a name and differ by unit ("U" in В and in кВ):
// each dialog's answer goes to the row it was opened on, and to that
// measurement's settings entry, never to the other one of the same name.
TEST_F(MsrDialogsTest, ADialogsAnswerGoesToTheRowWithItsUnitWhenNamesRepeat) {
  const struct {
    const char* what;
    std::function<void(TMsr&, int)> answer;  // opens the dialog on a row and answers it
    std::function<bool(const TMsrData&)> rowTook;
    std::function<bool(const TColorCheck&)> entryTook;
  } cases[] = {
      {"alarm",
       [](TMsr& window, int row) {
         window.RunDialog = [](QDialog& d) {
           auto& dialog = dynamic_cast<TAlarmDialog&>(d);
           dialog.LimitChecks[0]->setChecked(true);
           dialog.LClick(0);
           dialog.ThresholdEdits[0]->setText("9");
           dialog.ButLimitClick(1);
           return dialog.result();
         };
         window.AlarmDialog(row);
       },
       [](const TMsrData& row) { return row.mask == AlarmErrUp && row.thresholds.ErrUp == 9; },
       [](const TColorCheck& entry) { return entry.Mask == AlarmErrUp && entry.ErrUp == 9; }},
      {"colour",
       [](TMsr& window, int row) {
         window.ChooseColor = [](std::uint32_t) { return std::optional<std::uint32_t>(0x123456); };
         window.SelectColor(row);
       },
       [](const TMsrData& row) { return row.colourValue == 0x123456u; },
       [](const TColorCheck& entry) { return entry.Color == 0x123456; }},
  };
  const char* units[] = {"В", "кВ"};
  for (const auto& c : cases) {
    for (int asked = 1; asked <= 2; ++asked) {
      SCOPED_TRACE(std::string(c.what) + ", row " + std::to_string(asked));
      msr->ClearDisplay(1);
      MsrSettings.clear();
      AddRow("U", "1", units[0]);
      AddRow("U", "1", units[1]);
      ASSERT_EQ(msr->MsrRows.size(), 2u);
      c.answer(*msr, asked);
      for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(units[row - 1]);
        EXPECT_EQ(c.rowTook(msr->MsrRows[std::size_t(row) - 1]), row == asked);
        const std::size_t k = FindMsrSetting("U", units[row - 1]);
        ASSERT_NE(k, 0u);
        EXPECT_EQ(c.entryTook(MsrSettings[k - 1]), row == asked);
      }
    }
  }
}

// A right click, as the window system delivers it, on a row's value box
// opens the row's menu with "Сигнализация"; on its name and number the menu
// opens with it greyed. No box's own menu comes up in its place.
TEST_F(MsrDialogsTest, ARightClickOnARowOpensTheRowsMenu) {
  AddRow("Ia", "1");
  AddRow("Ib", "1");
  const TMsrData& ib = Row("Ib");
  msr->MsrBox->show();  // as a reading leaves it
  ASSERT_TRUE(QTest::qWaitForWindowExposed(msr.get()));
  const struct {
    const char* what;
    QWidget* part;
    bool alarmItem;
  } cases[] = {{"value box", ib.primary, true}, {"name", ib.name, false}, {"number", ib.number, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTest::mousePress(msr->windowHandle(), Qt::RightButton, {}, c.part->mapTo(msr.get(), c.part->rect().center()));
    EXPECT_EQ(QApplication::activePopupWidget(), msr->AlarmPopup);
    EXPECT_TRUE(msr->AP1->isEnabled());
    EXPECT_EQ(msr->AP2->isEnabled(), c.alarmItem);
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  // The menu key on the value box opens the same menu.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, ib.primary->rect().center(),
                        ib.primary->mapToGlobal(ib.primary->rect().center()));
  QApplication::sendEvent(ib.primary, &key);
  EXPECT_EQ(QApplication::activePopupWidget(), msr->AlarmPopup);
  EXPECT_TRUE(msr->AP2->isEnabled());
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  // "Сигнализация" opens the alarm dialog of the clicked row.
  QTest::mousePress(msr->windowHandle(), Qt::RightButton, {}, ib.primary->mapTo(msr.get(), ib.primary->rect().center()));
  std::string caption;
  msr->RunDialog = [&caption](QDialog& dialog) {
    caption = dialog.windowTitle().toStdString();
    return 2;
  };
  msr->AP2->trigger();
  EXPECT_EQ(caption, "Сигнализация для Ib, А");
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

TEST_F(MsrDialogsTest, ClosingDuringAutomaticReadingResumesItOnTheNextShowing) {
  DeviceNames[2] = QString::fromUtf8("ПРК-10М");
  msr->ToggleAutoRead();
  ASSERT_TRUE(MsrAutoRead);
  EXPECT_TRUE(msr->AutoReadM->isChecked());
  main->Host().TimerAutoRead->stop();  // no reading in this test
  msr->close();
  EXPECT_FALSE(MsrAutoRead);
  EXPECT_EQ(DeviceNames[2], "ПРК-10М");  // kept for the reading that resumes
  EXPECT_FALSE(main->ShowMsr->isChecked());
  main->ShowMsr->trigger();  // the main window's button shows it again
  EXPECT_TRUE(msr->isVisible());
  EXPECT_TRUE(main->ShowMsr->isChecked());
  EXPECT_TRUE(MsrAutoRead);
  main->Host().TimerAutoRead->stop();
  msr->ToggleAutoRead();
  EXPECT_FALSE(MsrAutoRead);
  EXPECT_TRUE(msr->ButGetMsr->isEnabled());
  // Closed without automatic reading, the device is forgotten.
  msr->close();
  EXPECT_TRUE(DeviceNames[2].isEmpty());
}

}  // namespace
