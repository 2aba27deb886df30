// Nothing cut in "Настройка порта": with the long paths a Linux system gives
// its serial adapters, every caption ("Четность:") and every port in the lists
// is shown whole.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "link/ConfigIni.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "settings/UnitData.h"
#include "tests/support/SavedGlobals.h"
#include "tests/support/TextFit.h"

namespace fs = std::filesystem;

namespace {

class PortWindowTextFitTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    // The folder name carries the process id and is removed first, so nothing left from an earlier
    // run is read.
    dir = fs::temp_directory_path() / ("portfit-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The home is pointed at this fresh, empty folder before any window is built.
    SetEnv("RAVIK_HOME", dir.c_str());
    Keep(PortSettings);
    Keep(ConnectionText);
    Keep(PortsPresent);
    Set(RirevMode, false);
  }
  void TearDown() override {
    // The base class runs its teardown before the folder goes.
    SavedGlobalsTest::TearDown();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(PortWindowTextFitTest, LongPortPathsAndCaptionsAreShownWhole) {
  const std::vector<std::string> ports = {
      "/dev/ttyS0",
      "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_0001-if00-port0",
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XK2L3M-if00-port0",
  };
  // Each mode gets a window of its own, built after the settings were restored.
  for (const bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "MODBUS" : "USB");
    TSPort window;  // reads Config.ini
    PortSettings.ModbusMode = modbus ? 1 : 0;
    PortSettings.AutoSearch = false;
    PortSettings.UsbPortName = PortSettings.ModbusPortName = ports[1];
    // The lists come from the three fixed paths, not from the machine's ports.
    window.ListPorts = [ports] { return ports; };
    window.RefreshPortLists();
    window.RevertControls();
    window.show();
    // A few passes of the event loop let the shown window lay itself out before it is measured.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    std::string cut;
    // The cut texts are joined so that a failure prints every one of them; an empty string means
    // nothing was cut.
    for (const std::string& line : textfit::CutTexts(window)) cut += line + "\n";
    EXPECT_EQ(cut, "");
    // The long by-id path set as both port names must also be the selected entry in each box.
    EXPECT_EQ(window.ModBusNameBox->currentText().toStdString(), ports[1]);
    EXPECT_EQ(window.USBnameBox->currentText().toStdString(), ports[1]);
  }
}

}  // namespace
