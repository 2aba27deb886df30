#pragma once
// The port settings window "Настройка порта": link type, port, speed and, for
// MODBUS, slave address and parity. It hosts the request/answer engine and
// device identification, through which every exchange with the device runs.
#include "link/ConnectDevice.h"
#include "link/UnitCommEngine.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TSPort : public QDialog {
 public:
  // Loads Config.ini, fills the lists and selects the stored link mode (FormCreate).
  // A null timer gives the real one.
  explicit TSPort(QWidget* parent = nullptr, std::unique_ptr<TReplyTimer> timer = nullptr);
  ~TSPort() override;

  QGroupBox* ModeSel;
  QRadioButton* USBmode;
  QRadioButton* ModBusmode;
  QGroupBox* ModeUSB;
  QCheckBox* AutoPort;
  QComboBox* USBnameBox;
  QComboBox* USBbaudBox;
  QGroupBox* ModeModBus;
  QLineEdit* ModBusAddress;
  QComboBox* ModBusNameBox;
  QComboBox* ModBusBaudBox;
  QComboBox* ModBusParityBox;
  QPushButton* ButOk;
  QPushButton* ButNo;

  TRequestEngine Engine;

  // Hooks filled in by the windows that the port settings touch.
  // The open configuration takes the MODBUS address, speed and parity; false
  // when it refuses the speed (the window then stays open). By default
  // ApplyModbusSettingsToOpenConfig with the window's texts.
  std::function<bool()> ApplyModbusSettingsToMenu;
  // The link mode chosen with "Да" (the measurement window's breaker panel follows it).
  std::function<void(bool modbus)> LinkModeChosen;
  // The device-information window shows the configuration's identity.
  std::function<void()> FillFromConfig;
  // The serial ports of the machine (device paths), sorted.
  std::function<std::vector<std::string>()> ListPorts;

  // The main window's command: refresh and show modally.
  void ShowPortDialog();
  void RefreshPortLists();
  void ButOkClick();
  void ButNoClick();
  void FormKeyPress(char key);
  void USBmodeClick();
  void ModBusmodeClick();
  void AutoPortClick();
  void EnableModeControls(int mode);
  void RevertControls();

  // The engine, as the other windows call it.
  void SendCommand(const std::string& command, std::uint16_t replyId, bool lineReply) {
    Engine.SendCommand(command, replyId, lineReply);
  }
  void SendModbusFrame(const std::vector<std::uint8_t>& frame, std::size_t lastIndex, std::uint16_t replyId) {
    Engine.SendModbusFrame(frame, lastIndex, replyId);
  }
  void SetReplyLength(std::uint16_t n) { Engine.SetReplyLength(n); }
  void EnsurePort() { Engine.EnsurePort(); }
  void ReleasePort() { Engine.ReleasePort(); }
  // Id is empty when no device was identified.
  void ConnectDevice(std::string& Id);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  std::vector<std::string> UsbPortList() const;
  // Widens the window and its lists to their longest texts.
  void FitToTexts();
  std::vector<QLabel*> captions_;
};

// The MODBUS rows of the open configuration's fourth menu (known by their item
// identifiers, settings/ConfigurationItems.h) take the window's address, speed
// and parity; false (after the message) when the device's list
// of speeds has no such entry. True when no configuration is open.
bool ApplyModbusSettingsToOpenConfig(const std::string& address, const std::string& baud, const std::string& parity,
                                     const TRequestEngine::AskFunction& ask);

// The one port settings window of the program.
extern TSPort* SPort;

// Its engine waits for the line to fall quiet after a reply given up.
bool LinkAwaitsQuietLine();
