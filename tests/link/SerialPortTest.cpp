/*
 * Checks the serial port class against a pseudo-terminal pair: text conversions of its settings,
 * derived flow-control and buffer values, error messages, opening and closing, and the delivery of
 * port events. While the port is open, receive, transmit-empty and error events reach the handlers
 * on the GUI thread. The tests drain that thread's queue with PumpEventsUntil and PumpEventsFor.
 * The PortOnPty fixture gives each event test a new pty and a port with small read timeouts. Some
 * tests close or free the port inside its own handler to check that events still queued are then
 * dropped.
 */
#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/Pty.h"
#include "tests/link/SerialTestSupport.h"

using platform::PtyPair;

TEST(SerialPortTables, TextConversionsIgnoreCaseAndFallBack) {
  EXPECT_EQ(BaudRateFromText("custom"), brCustom);
  EXPECT_EQ(BaudRateFromText("115200"), br115200);
  // An unknown baud text gives br9600, not the first entry. Each converter has its own fallback,
  // as the lines below show.
  EXPECT_EQ(BaudRateFromText("12345"), br9600);
  EXPECT_EQ(BaudRateFromText(""), br9600);
  EXPECT_EQ(StopBitsFromText("1.5"), sbOne5StopBits);
  EXPECT_EQ(StopBitsFromText("3"), sbOneStopBit);
  EXPECT_EQ(DataBitsFromText("7"), dbSeven);
  EXPECT_EQ(DataBitsFromText("9"), dbEight);
  EXPECT_EQ(ParityFromText("EVEN"), prEven);
  EXPECT_EQ(ParityFromText("x"), prNone);
  EXPECT_EQ(FlowControlFromText("software"), fcSoftware);
  EXPECT_EQ(FlowControlFromText("?"), fcCustom);
  EXPECT_EQ(DTRControlFromText("handshake"), dtrHandshake);
  EXPECT_EQ(RTSControlFromText("TOGGLE"), rtsToggle);
  EXPECT_EQ(RTSControlFromText("on"), rtsDisable);
  EXPECT_TRUE(BoolFromText("yEs"));
  EXPECT_FALSE(BoolFromText("y"));
  // Every table entry converts back to its own value.
  for (std::size_t i = 0; i < BaudRateTexts().size(); ++i)
    EXPECT_EQ(BaudRateFromText(BaudRateToText(static_cast<TBaudRate>(i))), static_cast<TBaudRate>(i));
  EXPECT_EQ(BaudRateTexts().size(), 16u);
}

TEST(SerialPortSettings, DerivedFlowControlAndEvenBufferSizes) {
  TSerialPort port;
  TSerialFlowControl& f = port.FlowControl();
  EXPECT_EQ(f.FlowControl(), fcNone);
  f.SetFlowControl(fcHardware);
  // Hardware mode sets RTS handshake and CTS output flow. FlowControl() reads the mode back from
  // these switches instead of storing it.
  EXPECT_EQ(f.ControlRTS(), rtsHandshake);
  EXPECT_TRUE(f.OutCTSFlow());
  EXPECT_EQ(f.FlowControl(), fcHardware);
  f.SetFlowControl(fcSoftware);  // the hardware switches are cleared first
  EXPECT_EQ(f.ControlRTS(), rtsDisable);
  EXPECT_FALSE(f.OutCTSFlow());
  EXPECT_TRUE(f.XonXoffIn() && f.XonXoffOut());
  EXPECT_EQ(f.FlowControl(), fcSoftware);
  f.SetXonXoffIn(false);
  // With only one XON/XOFF direction on, no named mode matches, so the derived mode is fcCustom.
  EXPECT_EQ(f.FlowControl(), fcCustom);
  f.SetFlowControl(fcCustom);  // changes nothing
  EXPECT_TRUE(f.XonXoffOut());
  port.Buffer().SetInputSize(1025);
  // Buffer sizes are kept even: 1025 is stored as 1024.
  EXPECT_EQ(port.Buffer().InputSize(), 1024u);
}

TEST(SerialPortErrors, MessagesCarryTheSystemCode) {
  // Message 1 takes the system code in its text. Messages 24 and 19 come out without one, and
  // number 25 has no text at all.
  EXPECT_EQ(ESerialPort::MessageFor(1, 2), "Unable to open com port (Error: 2)");
  EXPECT_EQ(ESerialPort::MessageFor(24, -1), "Port Not Open");
  EXPECT_EQ(ESerialPort::MessageFor(19, 0), "Cannot change led state if SerialPort is selected");
  EXPECT_EQ(SerialErrorText(25), "");
}

TEST(SerialPortOpen, MissingDeviceIsReportedAndLeavesThePortClosed) {
  TSerialPort port;
  port.SetPort("/dev/ravik-missing-port");
  try {
    port.Open();
    FAIL() << "open succeeded";
  } catch (const ESerialPort& e) {
    EXPECT_EQ(e.Number(), SE_OpenFailed);
    // Opening a path that does not exist fails with errno 2 (ENOENT), which the exception keeps as
    // its system code.
    EXPECT_EQ(e.SystemCode(), 2);
    EXPECT_STREQ(e.what(), "Unable to open com port (Error: 2)");
  }
  EXPECT_FALSE(port.Connected());
  char c = 0;
  // A port that never opened throws on write rather than ignoring it.
  EXPECT_THROW(port.WriteBytes(&c, 1), ESerialPort);

  // With OnException set the failure goes there instead, and the port still stays closed.
  int reported = 0;
  // The handler gets the message without the system-code suffix that what() carries, and Open
  // returns normally.
  port.OnException = [&](QObject*, int number, int code, const std::string& message, const std::string&) {
    ++reported;
    EXPECT_EQ(number, SE_OpenFailed);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(message, "Unable to open com port");
  };
  port.Open();
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(port.Connected());
}

TEST(SerialPortOpen, ExclusiveOpenAndClose) {
  PtyPair pty;
  ASSERT_TRUE(pty.Create());
  TSerialPort first, second;
  first.SetPort(pty.DevicePath());
  second.SetPort(pty.DevicePath());
  first.Open();
  EXPECT_TRUE(first.Connected());
  EXPECT_TRUE(first.EventThreadRunning());
  // While the first port holds the pty, a second open of the same device fails.
  try {
    second.Open();
    FAIL() << "second open succeeded";
  } catch (const ESerialPort& e) {
    EXPECT_EQ(e.Number(), SE_OpenFailed);
  }
  EXPECT_FALSE(second.Connected());
  first.Close();
  EXPECT_FALSE(first.Connected());
  // Close stops the event thread as well as releasing the device, after which the second port can
  // open it.
  EXPECT_FALSE(first.EventThreadRunning());
  second.Open();
  EXPECT_TRUE(second.Connected());
}

TEST(SerialPortOpen, SettingsThePortCannotTakeAreRefused) {
  PtyPair pty;
  ASSERT_TRUE(pty.Create());
  TSerialPort port;
  port.SetPort(pty.DevicePath());
  // A pty cannot take 1.5 stop bits, so Open fails while applying the settings. The device must be
  // closed again on that path.
  port.SetStopBits(sbOne5StopBits);
  try {
    port.Open();
    FAIL() << "open succeeded";
  } catch (const ESerialPort& e) {
    EXPECT_EQ(e.Number(), SE_SetStateFailed);
  }
  EXPECT_FALSE(port.Connected());
  // The device was closed again: another port can have it.
  TSerialPort other;
  other.SetPort(pty.DevicePath());
  EXPECT_NO_THROW(other.Open());
  other.Close();

  port.SetStopBits(sbOneStopBit);
  port.Open();
  // Once connected, a setting such as the baud rate or the sync method is refused, and SyncMethod
  // keeps its default smThreadSync.
  EXPECT_THROW(port.SetBaudRate(br14400), ESerialPort);
  try {
    port.SetSyncMethod(smNone);
    FAIL() << "sync method changed while connected";
  } catch (const ESerialPort& e) {
    EXPECT_STREQ(e.what(), "Cannot set property while connected");
  }
  EXPECT_EQ(port.SyncMethod(), smThreadSync);
}

namespace {

struct PortOnPty : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.Create());
    port = std::make_unique<TSerialPort>();
    port->SetPort(pty.DevicePath());
    port->Timeouts().SetReadInterval(20);
    port->Timeouts().SetReadTotalMultiplier(20);
    port->Timeouts().SetReadTotalConstant(100);
  }
  PtyPair pty;
  std::unique_ptr<TSerialPort> port;
};

}  // namespace

TEST_F(PortOnPty, ReceivedBytesArriveOnTheGuiThreadOneHandlerAtATimeInOrder) {
  std::string received;
  int inHandler = 0, overlaps = 0, offThread = 0;
  port->OnRxChar = [&](QObject* sender, int count) {
    EXPECT_EQ(sender, port.get());
    // Counts calls made off the application's main thread. None are expected, since handlers run
    // on the GUI thread.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
    // A count above one would mean a second call began before the first returned.
    if (++inHandler > 1) ++overlaps;
    std::string chunk;
    port->ReadText(chunk, static_cast<std::size_t>(count));
    received += chunk;
    // A slow handler: the event thread must wait for it, not queue more meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --inHandler;
  };
  port->Open();
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    std::string piece = std::to_string(i) + ";";
    expected += piece;
    ASSERT_TRUE(pty.Send(piece));
    // Pumping after some of the sends lets the data arrive as several events, so the order is
    // checked across events and not only within one.
    if (i % 3 == 0) PumpEventsFor(3);
  }
  EXPECT_TRUE(PumpEventsUntil([&] { return received.size() >= expected.size(); }, 3000));
  EXPECT_EQ(received, expected);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(offThread, 0);
}

TEST_F(PortOnPty, UnreadBytesRaiseNoFurtherEventsUntilMoreArrive) {
  int calls = 0;
  // The handler reads nothing, so the three bytes stay in the input queue.
  port->OnRxChar = [&](QObject*, int) { ++calls; };  // leaves the bytes waiting
  port->Open();
  ASSERT_TRUE(pty.Send("abc"));
  EXPECT_TRUE(PumpEventsUntil([&] { return calls == 1; }, 2000));
  PumpEventsFor(100);
  // Bytes that stay unread raise no second event. Only the new byte does, and all four are then
  // still waiting.
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(pty.Send("d"));
  EXPECT_TRUE(PumpEventsUntil([&] { return calls == 2; }, 2000));
  EXPECT_EQ(port->InputCount(), 4);
}

TEST_F(PortOnPty, WrittenBytesReachTheFarEndAndTransmitEmptyFollows) {
  int txEmpty = 0;
  port->OnTxEmpty = [&](QObject*) { ++txEmpty; };
  port->Open();
  EXPECT_EQ(port->WriteText("GETID\n"), 6);
  EXPECT_EQ(pty.Receive(6, 1000), "GETID\n");
  EXPECT_TRUE(PumpEventsUntil([&] { return txEmpty >= 1; }, 2000));
  // An empty write sends nothing and returns 0.
  EXPECT_EQ(port->WriteText(""), 0);
}

TEST_F(PortOnPty, EmptyEventSetOpensWithoutAnEventThread) {
  int calls = 0;
  port->OnRxChar = [&](QObject*, int) { ++calls; };
  // With no events selected, Open starts no event thread, so the handler is never called.
  port->SetEvents(TSerialEvents{});
  port->Open();
  EXPECT_TRUE(port->Connected());
  EXPECT_FALSE(port->EventThreadRunning());
  ASSERT_TRUE(pty.Send("x"));
  PumpEventsFor(100);
  EXPECT_EQ(calls, 0);
}

TEST_F(PortOnPty, HangUpIsReportedOnce) {
  int errors = 0;
  TSerialErrors seen;
  port->OnError = [&](QObject*, TSerialErrors e) {
    ++errors;
    seen = e;
  };
  port->Open();
  // Closing the far end must reach OnError as ceIO exactly once, even after 150 ms more of
  // pumping. After that, reads throw.
  pty.CloseFar();
  EXPECT_TRUE(PumpEventsUntil([&] { return errors >= 1; }, 2000));
  PumpEventsFor(150);
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(seen.Has(ceIO));
  char c;
  EXPECT_THROW(port->ReadBytes(&c, 1), ESerialPort);
  port->Close();
}

TEST_F(PortOnPty, ClosingFromInsideAHandlerIsClean) {
  int calls = 0;
  port->OnRxChar = [&](QObject*, int) {
    ++calls;
    // Close runs on the GUI thread inside a handler that the event thread waits on. It must still
    // stop that thread and leave the port closed.
    port->Close();
  };
  port->Open();
  ASSERT_TRUE(pty.Send("first"));
  EXPECT_TRUE(PumpEventsUntil([&] { return calls == 1; }, 2000));
  EXPECT_FALSE(port->Connected());
  EXPECT_FALSE(port->EventThreadRunning());
  ASSERT_TRUE(pty.Send("second"));
  PumpEventsFor(100);
  EXPECT_EQ(calls, 1);
  // And it opens again afterwards ("second" and "third" may come as one event or two).
  port->OnRxChar = [&](QObject*, int count) {
    ++calls;
    std::string chunk;
    port->ReadText(chunk, static_cast<std::size_t>(count));
  };
  port->Open();
  ASSERT_TRUE(pty.Send("third"));
  // InputCount back at zero shows the new handler read everything sent after reopening.
  EXPECT_TRUE(PumpEventsUntil([&] { return port->InputCount() == 0 && calls >= 2; }, 2000));
}

TEST_F(PortOnPty, FreeingThePortFromInsideAHandlerIsClean) {
  int calls = 0;
  int afterFree = 0;
  port->OnRxChar = [&](QObject*, int) {
    ++calls;
    // Resetting the unique_ptr destroys the port while its own handler is still running, so the
    // lambda must not touch port after this.
    port.reset();  // the handler's own port goes away
  };
  port->OnTxEmpty = [&](QObject*) { ++afterFree; };
  port->Open();
  ASSERT_TRUE(pty.Send("bye"));
  EXPECT_TRUE(PumpEventsUntil([&] { return calls == 1; }, 2000));
  PumpEventsFor(100);
  EXPECT_FALSE(port);
  // No handler of the freed port may run afterwards, so afterFree stays 0.
  EXPECT_EQ(afterFree, 0);
}

TEST_F(PortOnPty, EventsQueuedBeforeACloseAreDropped) {
  int calls = 0;
  port->OnRxChar = [&](QObject*, int) { ++calls; };
  port->Open();
  ASSERT_TRUE(pty.Send("x"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the event waits in the queue
  // The port closes before any pumping, so the queued receive event must be discarded and not
  // delivered.
  port->Close();
  PumpEventsFor(50);
  EXPECT_EQ(calls, 0);
}
