#pragma once
// The device-information window "Информация": the identity of the connected
// device (column "Устройство") beside the identity stored in the open
// configuration (column "Файл"). Every device operation that must know which
// device answers asks for the identity through it.
//
// The values themselves live in InfoValues (InfoReply.h), where the
// dispatchers and the device check read them; the window shows them.
#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QTimer;
class TXmlDocument;

class TInfo : public QDialog {
 public:
  explicit TInfo(QWidget* parent = nullptr);
  ~TInfo() override;

  // Rows 1..8 (index 0 unused): caption, device value, configuration value.
  std::array<QLabel*, 9> Param{};
  std::array<QLabel*, 9> Dev{};
  std::array<QLabel*, 9> Fil{};
  QLabel* DevName = nullptr;
  QLabel* FilName = nullptr;
  QPushButton* ButClose = nullptr;

  // Operation 11: controls disabled, the configuration column filled, the
  // identity requested.
  void ReadDeviceInfo();
  // The configuration column from the open configuration; the MODBUS rows of
  // the configuration menu also become the link's MODBUS address, speed and
  // parity.
  void FillFromConfig();
  // Identifies the device and asks for its identity ("GETINFO", reply 20, or
  // the MODBUS steps).
  void RequestInfo();
  // The "GETINFO" reply document into the device column; true when it names
  // the device variant.
  bool ParseInfoReply(const TXmlDocument& doc);
  // All 16 values back to "---".
  void ClearInfo();
  void ButCloseClick();
  // Shows the values of InfoValues in the labels.
  void ShowValues();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The dispatchers write InfoValues directly; while the window is shown it
  // follows them with this timer.
  QTimer* follow_ = nullptr;
  // The port settings window whose hook this window filled.
  const void* portHooked_ = nullptr;
};

// The one information window of the program.
extern TInfo* Info;
