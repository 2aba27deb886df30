/*
 * Tests the port settings dialog and the copying of MODBUS settings into an open configuration.
 * Each fixture test gets its own temporary home directory, keeps the process-wide settings it
 * touches, and scripts the list of present ports. It then drives the dialog's controls and its OK,
 * No and Escape handlers, and checks what reaches PortSettings, ConnectionText and the saved
 * Config.ini. The last test builds menu pages and rows by hand and calls
 * ApplyModbusSettingsToOpenConfig directly.
 */
#include "link/UnitComm.h"

#include "link/ConfigIni.h"
#include "settings/ConfigurationItems.h"
#include "settings/DialogSeam.h"
#include "link/MainWindowLink.h"
#include "link/PortSettings.h"
#include "settings/UnitData.h"
#include "tests/support/SavedGlobals.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Fixture for the dialog tests. It holds one TSPort built after the globals are kept and set, and
// a per-process home directory.
class PortWindowTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart. remove_all first clears anything left
    // from an earlier run that had the same id.
    dir = fs::temp_directory_path() / ("portwindow-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // RAVIK_HOME points at the fresh directory, so a Config.ini written there is what a newly
    // built TSPort reads.
    SetEnv("RAVIK_HOME", dir.c_str());
    Keep(PortSettings);
    Keep(ConnectionText);
    Keep(PortsPresent);
    Set(RirevMode, false);
    // Built only after RirevMode is set and the globals are kept, so the dialog starts from the
    // state the tests expect.
    window = std::make_unique<TSPort>();
    // Both names point at the first scripted port, so each list starts on a present entry.
    PortSettings.UsbPortName = PortSettings.ModbusPortName = "/dev/ttyS0";
    UsePorts({"/dev/ttyS0", "/dev/ttyUSB0"});
  }
  void TearDown() override {
    // The window is destroyed first, while the globals it was built against are still in place.
    window.reset();
    SavedGlobalsTest::TearDown();
    fs::remove_all(dir);
  }
  void UsePorts(std::vector<std::string> ports) {
    // The port list is captured by value, so the lambda still owns its copy after UsePorts
    // returns. RefreshPortLists then rebuilds the combo boxes from it.
    window->ListPorts = [ports] { return ports; };
    window->RefreshPortLists();
  }
  // Gives the shown text. For a missing port this carries the " (нет в системе)" suffix.
  std::string Text(QComboBox* box) { return box->currentText().toStdString(); }
  // Gives the item data, which holds the bare port name even when the shown text has a suffix.
  std::string PortNameIn(QComboBox* box) { return box->currentData().toString().toStdString(); }

  std::unique_ptr<TSPort> window;
  fs::path dir;
};

// Each row gives the typed address, the expected message ("" means accepted), the dialog kind, and
// what PortSettings and the edit hold afterwards. For example, " 12" is stored as "12" while the
// edit keeps " 12". "248" is out of range, so the edit keeps it and kind 3 is shown. "abc" is not
// a number, so the edit is emptied and kind 4 is shown.
TEST_F(PortWindowTest, AddressIsCheckedBeforeAnythingIsStored) {
  struct Case {
    const char* typed;
    const char* message;  // "" when accepted
    int kind;
    const char* stored;
    const char* editAfter;
  } cases[] = {
      {"247", "", 0, "247", "247"},
      {" 12", "", 0, "12", " 12"},
      {"248", "Диапазон MODBUS адреса 1 .. 247", 3, "5", "248"},
      {"0", "Диапазон MODBUS адреса 1 .. 247", 3, "5", "0"},
      {"-1", "Ошибка ввода MODBUS адреса", 4, "5", ""},
      {"abc", "Ошибка ввода MODBUS адреса", 4, "5", ""},
      {"", "Ошибка ввода MODBUS адреса", 4, "5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The stored values are reset on every pass, so each case starts from address "5" and USB
    // mode.
    PortSettings.ModbusAddress = "5";
    PortSettings.ModbusMode = 0;
    window->ModBusmode->setChecked(true);
    window->ModBusAddress->setText(QString::fromUtf8(c.typed));
    // A result of 0 lets the checks tell an accepted dialog from one left open.
    window->setResult(0);
    // Records the dialogs that ButOkClick shows, for the checks below.
    ScriptedDialogs dialogs;
    window->ButOkClick();
    EXPECT_EQ(PortSettings.ModbusAddress, c.stored);
    EXPECT_EQ(window->ModBusAddress->text().toStdString(), c.editAfter);
    if (*c.message) {
      ASSERT_EQ(dialogs.calls.size(), 1u);
      EXPECT_EQ(dialogs.calls[0].caption, "Настройка порта");
      EXPECT_EQ(dialogs.calls[0].text, c.message);
      EXPECT_EQ(dialogs.calls[0].kind, c.kind);
      EXPECT_EQ(PortSettings.ModbusMode, 0);  // nothing else taken over either
      EXPECT_EQ(window->result(), 0);
    } else {
      EXPECT_TRUE(dialogs.calls.empty());
      EXPECT_EQ(PortSettings.ModbusMode, 1);
      EXPECT_EQ(window->result(), QDialog::Accepted);
      // The connection text takes the port and the address as they were stored, trimmed.
      EXPECT_EQ(ConnectionText, "MODBUS,  /dev/ttyS0,  Addr: " + std::string(c.stored));
    }
  }
}

// A stored baud rate, parity or port is selected by its text. A stored port that the system no
// longer lists is still kept as the selection.
TEST_F(PortWindowTest, ListsSelectStoredTextsOrTheirFirstEntry) {
  PortSettings.UsbPortName = "/dev/ttyUSB0";
  PortSettings.ModbusPortName = "/dev/gone";
  PortSettings.UsbBaudRate = "57600";
  PortSettings.ModbusParity = "Нечет";
  UsePorts({"/dev/ttyS0", "/dev/ttyUSB0"});
  EXPECT_EQ(Text(window->USBnameBox), "/dev/ttyUSB0");
  EXPECT_EQ(PortNameIn(window->ModBusNameBox), "/dev/gone");  // kept, though no longer there
  EXPECT_EQ(Text(window->USBbaudBox), "57600");
  EXPECT_EQ(window->USBbaudBox->count(), 16);
  EXPECT_EQ(window->USBbaudBox->itemText(0).toStdString(), "Custom");
  EXPECT_EQ(Text(window->ModBusParityBox), "Нечет");
  EXPECT_EQ(ConnectionText, "USB,  /dev/ttyUSB0");
  EXPECT_TRUE(PortsPresent);
}

// An unplugged adapter must not cost the user the port he configured: the
// window keeps it selected, says it is missing, and "Да" keeps it.
TEST_F(PortWindowTest, MissingConfiguredPortStaysSelectedAndIsKeptOnOk) {
  for (bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "MODBUS" : "USB");
    // The file is written before the window is built, because the window reads the configured
    // ports when it is created.
    std::ofstream(dir / "Config.ini") << "[Connect]\nMode=" << (modbus ? "MODBUS" : "USB")
                                      << "\n[USB]\nPortName=/dev/ttyUSB7\n[ModBus]\nPortName=/dev/ttyUSB8\n";
    window = std::make_unique<TSPort>();
    UsePorts({"/dev/ttyS0", "/dev/ttyUSB0"});
    QComboBox* box = modbus ? window->ModBusNameBox : window->USBnameBox;
    const std::string configured = modbus ? "/dev/ttyUSB8" : "/dev/ttyUSB7";
    EXPECT_EQ(PortNameIn(box), configured);
    EXPECT_EQ(Text(box), configured + " (нет в системе)");
    // The file gives no MODBUS address, and the connection text shows 1.
    EXPECT_EQ(ConnectionText, modbus ? "MODBUS,  /dev/ttyUSB8,  Addr: 1" : "USB,  /dev/ttyUSB7");

    // A snapshot of the saved configuration before OK. The comparison after OK shows that
    // accepting a missing port changes nothing on disk.
    const std::string before = [&] {
      std::string error;
      EXPECT_TRUE(SaveConfigIni(&error)) << error;
      std::ifstream in(dir / "Config.ini");
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    window->ButOkClick();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(PortSettings.UsbPortName, "/dev/ttyUSB7");
    EXPECT_EQ(PortSettings.ModbusPortName, "/dev/ttyUSB8");
    EXPECT_EQ(ConnectionText, modbus ? "MODBUS,  /dev/ttyUSB8,  Addr: 1" : "USB,  /dev/ttyUSB7");
    std::string error;
    ASSERT_TRUE(SaveConfigIni(&error)) << error;
    std::ifstream in(dir / "Config.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);

    // Picking a present port replaces it, and the missing entry goes.
    box->setCurrentIndex(box->findData(QString::fromStdString("/dev/ttyS0")));
    window->ButOkClick();
    EXPECT_EQ(modbus ? PortSettings.ModbusPortName : PortSettings.UsbPortName, "/dev/ttyS0");
    // After OK stores a present port, a refresh no longer lists the missing one.
    window->RefreshPortLists();
    EXPECT_EQ(box->findData(QString::fromStdString(configured)), -1);
  }
}

// With an empty port list, every control is disabled in both normal and RirevMode, and OK leaves
// the stored address untouched.
TEST_F(PortWindowTest, WithoutPortsEverythingIsDisabledAndOkDoesNothing) {
  for (bool rirev : {false, true}) {
    RirevMode = rirev;
    UsePorts({});
    EXPECT_FALSE(PortsPresent);
    EXPECT_EQ(ConnectionText, rirev ? "RirevMode, ---" : "---");
    for (QWidget* w : std::initializer_list<QWidget*>{window->USBmode, window->ModBusmode, window->AutoPort,
                                                      window->USBnameBox, window->ModBusAddress, window->ModBusParityBox})
      EXPECT_FALSE(w->isEnabled());
    PortSettings.ModbusAddress = "5";
    window->ModBusAddress->setText("9");
    window->ButOkClick();
    EXPECT_EQ(PortSettings.ModbusAddress, "5");
  }
}

// The first pass uses the No button, the second uses Escape (key code 27). Both must restore the
// controls and their enabled states from PortSettings without storing anything.
TEST_F(PortWindowTest, NoAndEscapeRevertTheControls) {
  PortSettings.ModbusMode = 0;
  PortSettings.AutoSearch = true;
  PortSettings.ModbusAddress = "7";
  for (int way = 0; way < 2; ++way) {
    // Brings the controls back to the stored settings before each pass changes them.
    window->RevertControls();
    window->ModBusmode->setChecked(true);
    // setChecked alone does not run the click handler that updates which controls are enabled, so
    // the handler is called by hand.
    window->ModBusmodeClick();
    window->AutoPort->setChecked(false);
    window->ModBusAddress->setText("100");
    window->USBnameBox->setCurrentIndex(1);
    if (way == 0) window->ButNoClick(); else window->FormKeyPress(27);
    EXPECT_TRUE(window->USBmode->isChecked());
    EXPECT_TRUE(window->AutoPort->isChecked());
    EXPECT_EQ(window->ModBusAddress->text().toStdString(), "7");
    EXPECT_EQ(Text(window->USBnameBox), "/dev/ttyS0");
    EXPECT_TRUE(window->AutoPort->isEnabled());
    EXPECT_FALSE(window->ModBusAddress->isEnabled());
    EXPECT_EQ(PortSettings.ModbusAddress, "7");
  }
}

// The click handlers set the enabled states. Checking AutoPort disables the USB port list, and
// unchecking it enables both USB lists again.
TEST_F(PortWindowTest, AutoSearchBoxLocksTheUsbLists) {
  window->USBmode->setChecked(true);
  window->USBmodeClick();
  window->AutoPort->setChecked(true);
  window->AutoPortClick();
  EXPECT_FALSE(window->USBnameBox->isEnabled());
  window->AutoPort->setChecked(false);
  window->AutoPortClick();
  EXPECT_TRUE(window->USBnameBox->isEnabled());
  EXPECT_TRUE(window->USBbaudBox->isEnabled());
}

// When ApplyModbusSettingsToMenu returns false, OK stores nothing and the dialog stays open. Once
// it returns true, the same OK stores the address.
TEST_F(PortWindowTest, RefusedBaudRateKeepsTheWindowOpen) {
  bool refuse = true;
  window->ApplyModbusSettingsToMenu = [&] { return !refuse; };
  PortSettings.ModbusAddress = "5";
  window->ModBusAddress->setText("9");
  window->setResult(0);
  window->ButOkClick();
  EXPECT_EQ(PortSettings.ModbusAddress, "5");
  EXPECT_EQ(window->result(), 0);
  refuse = false;
  window->ButOkClick();
  EXPECT_EQ(PortSettings.ModbusAddress, "9");
}

// This is not a fixture test, so the menu globals are saved here and restored by hand at the end.
TEST(PortWindowConfig, ModbusRowsOfTheOpenConfigurationFollowTheWindow) {
  auto savedCount = MenuCount;
  auto savedPages = MenuPages;
  auto savedRows = MenuRows;
  auto* other = new TTabSheet(nullptr);
  auto* page = new TTabSheet(nullptr);
  page->Tag = 4;
  // Builds a row with no parent, so the test must delete it.
  auto makeRow = [](const char* caption, std::uint32_t id, TLineType type, std::initializer_list<const char*> entries) {
    auto* row = new TMenuPanel(nullptr);
    row->NameLabel->setText(QString::fromUtf8(caption));
    row->Id = id;
    row->SetLineType(type);
    for (const char* e : entries) row->SelCombo->addItem(QString::fromUtf8(e));
    return row;
  };
  // The rows are known by their item identifiers: a caption worded
  // otherwise still finds its row, another item with the old caption is
  // left alone.
  TMenuPanel* address = makeRow("Адрес MODBUS", kModbusAddressItemId, Ffloat, {});
  TMenuPanel* baud = makeRow("Скорость MODBUS, бод", kModbusBaudItemId, Fsel, {"9600", "19200"});
  TMenuPanel* parity = makeRow("Чётность MODBUS", kModbusParityItemId, Fsel, {"Нет", "Нечет", "Чет"});
  // Has a caption like the address row but a different id. It must keep its value.
  TMenuPanel* lookalike = makeRow("Modbus адрес", 0x00020007, Ffloat, {});
  lookalike->ValueEdit->setText("1");
  // Two pages, with the MODBUS rows only on the second one.
  MenuCount = 2;
  MenuPages = {other, page};
  MenuRows = {{}, {address, lookalike, baud, parity}};

  std::vector<std::string> asked;
  // Records each question and answers 1.
  auto ask = [&](const std::string& caption, const std::string& text, std::uint8_t kind, std::uint8_t) {
    asked.push_back(caption + "|" + text + "|" + std::to_string(kind));
    return std::uint8_t{1};
  };
  EXPECT_TRUE(ApplyModbusSettingsToOpenConfig("12", "19200", "Чет", ask));
  EXPECT_EQ(address->ValueEdit->text().toStdString(), "12");
  EXPECT_EQ(baud->SelCombo->currentText().toStdString(), "19200");
  EXPECT_EQ(parity->SelCombo->currentText().toStdString(), "Чет");
  EXPECT_EQ(lookalike->ValueEdit->text().toStdString(), "1");
  EXPECT_TRUE(asked.empty());

  // 115200 is not among the baud row's entries. The user is asked with kind 4 and the call returns
  // false. The address row, which comes before the baud row, has already taken "13", and the
  // parity row is not reached.
  EXPECT_FALSE(ApplyModbusSettingsToOpenConfig("13", "115200", "Нет", ask));
  EXPECT_EQ(baud->SelCombo->currentText().toStdString(), "19200");  // the previous speed stays
  EXPECT_EQ(parity->SelCombo->currentText().toStdString(), "Чет");   // later rows are skipped
  EXPECT_EQ(asked, std::vector<std::string>{"Изменение битрейта|Выбраный битрейт не поддерживается устройством|4"});

  // With MenuCount at 0 there is no open configuration. The call returns true and leaves the rows
  // alone, so the address stays "13".
  MenuCount = 0;
  EXPECT_TRUE(ApplyModbusSettingsToOpenConfig("14", "115200", "Нет", ask));
  EXPECT_EQ(address->ValueEdit->text().toStdString(), "13");

  MenuCount = savedCount;
  MenuPages = savedPages;
  MenuRows = savedRows;
  // The rows and pages have no parent, so the test deletes them itself.
  for (QWidget* w : std::initializer_list<QWidget*>{address, lookalike, baud, parity, page, other}) delete w;
}

}  // namespace
