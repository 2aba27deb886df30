// Nothing cut in the monitoring windows: filled with the longest texts they
// meet (mode names, event names and parameters, record states and place
// names), every caption, value, line part and cell is shown whole; so are the
// alarm dialog's captions and the status texts with their percentages.
#include <QScrollArea>
#include <QCoreApplication>
#include <QFontInfo>
#include <QTableWidget>

#include "monitor/MsrConfig.h"
#include "monitor/MsrDialogs.h"
#include "monitor/OscList.h"
#include "monitor/UnitMsr.h"
#include "monitor/UnitOsc.h"
#include "tests/monitor/LogWindowSupport.h"
#include "tests/monitor/MsrWindowSupport.h"
#include "tests/support/TextFit.h"

namespace {

std::string Lines(const std::vector<std::string>& cut) {
  std::string text;
  for (const std::string& line : cut) text += line + "\n";
  return text;
}

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class MonitorTextFitTest : public EventWindowTest {
 protected:
  void TearDown() override {
    msr.reset();
    osc.reset();
    ResetOscUnit();
    MsrSettings.clear();
    EventWindowTest::TearDown();
  }
  std::unique_ptr<TMsr> msr;
  std::unique_ptr<TOsc> osc;
};

TEST_F(MonitorTextFitTest, MeasurementWindowShowsLongNamesAndModesWhole) {
  MsrSettings.clear();
  monitor::ClearMonitorRouting();
  msr = std::make_unique<TMsr>();
  msr->show();
  ShowRows(*msr,
           {
               {"Ia", "12345.678", "123.456", "-179.99", "А", "А"},
               {"Напряжение нулевой последовательности", "-12345.678", "-123.456", "359.99", "кВ", "В"},
               {"Частота", "50.00", "50.00", "---", "Гц", "Гц"},
           },
           {{"Режим", "Местный"},
            {"Состояние", "Неисправно"},
            {"Входы ДВ", "1 0 1 0 1 0 1 0"},
            {"Ключ управления выключателем", "Дистанционный"},
            {"Режим", "Дистанционный"}});
  msr->ShowDeviceTime("31.12.2026", "23:59:59");
  msr->PanelLayout(3, true);
  msr->MsrBox->show();
  msr->CtrBox->show();
  RowTexts = {};
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*msr)), "");
}

// The breaker panel at the window's usual width and squeezed to the least
// (its panels then scroll sideways), every selector option and indicator lit
// (their texts bold): the latch resets, the selector's title and its options
// whole.
TEST_F(MonitorTextFitTest, BreakerPanelShowsItsButtonsAndItemsWhole) {
  ASSERT_NO_FATAL_FAILURE(LoadRelayMsrMask());
  msr = std::make_unique<TMsr>();
  msr->show();
  msr->PanelLayout(2, true);
  for (std::size_t i = 0; i < SwitchTable.size(); ++i) msr->AddSwitchItem(i, 1);
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*msr)), "");
  msr->resize(200, msr->height());
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*msr)), "");
}

TEST_F(MonitorTextFitTest, EventWindowKeepsLongEventNamesApartFromTheirParameters) {
  LogMask = RelayMask();
  const std::string reply =
      "<EVENTS>"
      "<E sec=\"1772323210\" msec=\"5\" idx=\"0\" act=\"2\" lvl=\"1\" name=\"Срабатывание ЗДЗ от внешнего сигнала\""
      " prm1=\"Ia=12345.6 Ib=12345.6\" prm2=\"Ic=12345.6 3I0=99.9\"/>"
      "<E sec=\"1772323270\" msec=\"0\" idx=\"1\" act=\"1\" lvl=\"1\" name=\"Пуск\" prm1=\"x\"/>"
      "</EVENTS>";
  auto doc = TXmlDocument::Create();
  doc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + reply);
  ASSERT_TRUE(log->LoadEventsXml(*doc));
  log->TreeView->expandAll();
  log->show();
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*log)), "");
  // Each part stands in its own column, under its title.
  ASSERT_EQ(log->TreeView->columnCount(), 5) << "the parts of an event share one column";
  EXPECT_FALSE(log->TreeView->isHeaderHidden());
  const QTreeWidgetItem* event = log->TreeView->topLevelItem(0)->child(1);  // newest first
  EXPECT_EQ(event->text(1), "Срабатывание ЗДЗ от внешнего сигнала");
  EXPECT_EQ(event->text(2), "Ia=12345.6 Ib=12345.6 Ic=12345.6 3I0=99.9");
  EXPECT_EQ(log->TreeView->headerItem()->text(2), "Дополнительные параметры");
  // The titles are in the window's title font, bold Arial of 13 pixels, or
  // in what stands for it on this system: never in the events' typewriter
  // font where Arial is missing.
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(13);
  title.setBold(true);
  const QFontInfo drawn(log->TreeView->header()->font());
  EXPECT_EQ(drawn.family().toStdString(), QFontInfo(title).family().toStdString());
  EXPECT_FALSE(drawn.fixedPitch());
  EXPECT_TRUE(drawn.bold());
  EXPECT_EQ(drawn.pixelSize(), 13);
}

TEST_F(MonitorTextFitTest, RecordListShowsStatesAndPlacesWhole) {
  ResetOscUnit();
  osc = std::make_unique<TOsc>();
  OscAddListRow("1772323210", "5", "Внешний пуск осциллографа");
  OscAddListRow("1772323270", "42", "Пуск МТЗ");
  OscCells[0][OscColStatus] = kOscGone;
  OscCells[1][OscColStatus] = kOscOnDisk;
  OscCells[0][OscColFile] = "260301_000010_005.CFG";
  OscCells[0][OscColDevice] = "ПРК-10М.В4-004217";
  OscCells[0][OscColObject] = "Северные электрические сети";
  OscCells[0][OscColSubstation] = "ПС 110/35/10 кВ Промышленная";
  OscCells[0][OscColConnection] = "Ввод 10 кВ трансформатора Т-2";
  OscRowsChanged(0);
  osc->show();
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*osc)), "");
}

// Short texts leave the columns at their usual widths; a chosen row leaves
// the titles as they were (not bold), so each stays whole.
TEST_F(MonitorTextFitTest, RecordListTitlesStayWholeWhenARowIsChosen) {
  ResetOscUnit();
  osc = std::make_unique<TOsc>();
  OscAddListRow("1709820309", "42", "Пуск МТЗ");
  OscAddListRow("1709820309", "43", "Пуск ЗМН");
  OscRowsChanged(0);
  osc->show();
  osc->SelectRow(2);
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*osc)), "");
}

// The status texts with their percentages: "…100%" is shown whole.
TEST_F(MonitorTextFitTest, ProgressTextsAreShownWhole) {
  log->show();
  log->SetProgressMax(1);
  log->StepProgress("Считывание событий...  ");
  ResetOscUnit();
  osc = std::make_unique<TOsc>();
  osc->show();
  osc->SetProgressMax(1);
  osc->StepProgress("Считывание файла данных ");
  main->show();
  main->SetProgressMax(1);
  main->Host().StepProgress("Считывание данных...        ");
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(*log)), "");
  EXPECT_EQ(Lines(textfit::CutTexts(*osc)), "");
  EXPECT_EQ(Lines(textfit::CutTexts(*main)), "");
}

TEST(AlarmDialogTextFit, CaptionsAndSoundsAreShownWhole) {
  TAlarmDialog dialog(nullptr, "Напряжение нулевой последовательности", "кВ", {4, 3, 2, 1},
                      {".Default", ".Default", ".Default", ".Default"}, 0x1F);
  dialog.show();
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(dialog)), "");
}

}  // namespace

namespace {

TEST(ChannelDialogTextFit, LongRowNamesAreShownWhole) {
  TChannelDialog dialog(nullptr, {{"Ia (А)", true},
                                  {"Напряжение нулевой последовательности (кВ)", true},
                                  {"Частота (Гц)", false}});
  dialog.show();
  Settle();
  EXPECT_EQ(Lines(textfit::CutTexts(dialog)), "");
}

}  // namespace

namespace {

// Each window at the size it opens with and squeezed to the least the user
// can make it: nothing it shows is cut.
TEST_F(MonitorTextFitTest, WindowsAreWholeAsTheyOpenAndAtTheirLeastSize) {
  MsrSettings.clear();
  monitor::ClearMonitorRouting();
  ResetOscUnit();
  msr = std::make_unique<TMsr>();
  osc = std::make_unique<TOsc>();
  const std::pair<const char*, QWidget*> windows[] = {
      {"main", main.get()}, {"events", log.get()}, {"records", osc.get()}, {"measurements", msr.get()}};
  for (const auto& [name, window] : windows) {
    SCOPED_TRACE(name);
    window->show();
    Settle();
    EXPECT_EQ(Lines(textfit::CutTexts(*window)), "") << "as opened, " << window->width() << " x " << window->height();
    window->resize(1, 1);
    Settle();
    EXPECT_EQ(Lines(textfit::CutTexts(*window)), "") << "least, " << window->width() << " x " << window->height();
    window->hide();
  }
}

}  // namespace
