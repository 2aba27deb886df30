/*
 * Exercises the two port-bound controls, a combo box and a status light, through their public
 * calls. The combo box lists the texts of whichever serial property it is given. It shows the
 * bound port's current value, and writes a choice back to the port only when AutoApply is on. The
 * light draws its on or off picture and refuses direct state changes while a port is bound. With
 * the connection signal it follows the port's Open and Close. Both controls let go of a bound port
 * when that port is destroyed, which the tests check by resetting a unique_ptr.
 */
#include "link/SerialPortCtl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/Pty.h"

namespace {

// The colour in the middle of what the control shows on screen.
QColor CentreOnScreen(QWidget& w) {
  // grab() renders the widget as it would paint, so the pixel reflects the picture chosen by
  // state, kind and the enabled flag.
  QImage shot = w.grab().toImage();
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// Pictures are told apart by this one pixel, so the light test first asserts that the on and off
// glyphs differ there.
QColor CentreOf(const QImage& picture) { return picture.pixelColor(7, 7); }

}  // namespace

TEST(SerialComboBox, SelectsTheBoundPortsValueAndAppliesAChoice) {
  TSerialComboBox box;
  box.SetSerialProperty(cpBaudRate);
  // Sixteen baud-rate texts, the same count as the BaudRateTexts table.
  ASSERT_EQ(box.count(), 16);
  EXPECT_EQ(box.Text(), "Custom");  // no port: the first entry

  TSerialPort port;
  port.SetBaudRate(br115200);
  box.SetSerialPort(&port);
  EXPECT_EQ(box.Text(), "115200");

  box.SetText("57600");
  EXPECT_EQ(box.Selection().BaudRate, br57600);
  EXPECT_EQ(port.BaudRate(), br115200);  // not applied without AutoApply
  box.SetAutoApply(true);
  box.SetText("19200");
  EXPECT_EQ(port.BaudRate(), br19200);
  // An unknown text leaves the current selection as it was.
  box.SetText("no such speed");
  EXPECT_EQ(box.Text(), "19200");

  box.SetSerialProperty(cpParity);
  EXPECT_EQ(box.count(), 5);
  EXPECT_EQ(box.Text(), "None");
  box.SetSerialProperty(cpNone);
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.Text(), "");
}

TEST(SerialComboBox, PortListFollowsTheMachineAndForgetsAFreedPort) {
  platform::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  ::setenv("RAVIK_EXTRA_PORTS", pty.DevicePath().c_str(), 1);
  TSerialComboBox box;
  auto port = std::make_unique<TSerialPort>();
  port->SetPort(pty.DevicePath());
  box.SetSerialProperty(cpPort);
  box.SetSerialPort(port.get());
  ::unsetenv("RAVIK_EXTRA_PORTS");
  ASSERT_GE(box.findText(QString::fromStdString(pty.DevicePath())), 0);
  EXPECT_EQ(box.Text(), pty.DevicePath());
  // Destroying the bound port clears the box's pointer and moves the selection back to the first
  // entry.
  port.reset();
  EXPECT_EQ(box.SerialPort(), nullptr);
  EXPECT_EQ(box.currentIndex(), 0);
}

TEST(SerialLed, StateShowsItsPictureAndIsRefusedWhileAPortDrivesIt) {
  TSerialLed led;
  led.SetKind(lkGreenLight);
  ASSERT_NE(CentreOf(led.GlyphOn()), CentreOf(led.GlyphOff()));
  std::vector<TLedState> changes;
  led.OnChange = [&](QObject*, TLedState s) { changes.push_back(s); };

  led.SetState(lsOn);
  EXPECT_EQ(CentreOnScreen(led), CentreOf(led.GlyphOn()));
  led.setEnabled(false);  // a disabled light shows its off picture
  EXPECT_EQ(CentreOnScreen(led), CentreOf(led.GlyphOff()));
  led.setEnabled(true);
  led.SetKind(lkRedLight);
  EXPECT_EQ(CentreOnScreen(led), CentreOf(SerialLedPicture(lkRedLight, lsOn)));

  TSerialPort port;
  led.SetSerialPort(&port);
  EXPECT_EQ(led.State(), lsOn);  // the closed port does not change it at binding
  try {
    led.SetState(lsOff);
    FAIL() << "state changed with a port bound";
  } catch (const ESerialPort& e) {
    EXPECT_EQ(e.Number(), SE_LedStateFailed);
    EXPECT_STREQ(e.what(), "Cannot change led state if SerialPort is selected");
  }
  led.SetSerialPort(nullptr);
  EXPECT_EQ(led.State(), lsOff);
  // OnChange fires once per real change: lsOn from the first SetState and lsOff when the port is
  // unbound. The refused SetState adds nothing.
  EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
}

TEST(SerialLed, ConnectionLightFollowsThePort) {
  platform::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  auto port = std::make_unique<TSerialPort>();
  port->SetPort(pty.DevicePath());
  TSerialLed led;
  led.SetLedSignal(lsConn);
  led.SetSerialPort(port.get());
  EXPECT_EQ(led.State(), lsOff);
  port->Open();
  EXPECT_EQ(led.State(), lsOn);
  port->Close();
  EXPECT_EQ(led.State(), lsOff);
  port->Open();
  port.reset();  // freeing the port unbinds the light
  EXPECT_EQ(led.State(), lsOff);
  EXPECT_EQ(led.SerialPort(), nullptr);
  EXPECT_NO_THROW(led.SetState(lsOn));
}
