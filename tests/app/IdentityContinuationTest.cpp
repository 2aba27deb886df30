// What follows the device identity is the same over both links: the site
// names, the pending action, and the information window cleared.
#include <QLabel>

#include "app/InfoModbus.h"
#include "app/UnitInfo.h"
#include "tests/app/ByteDispatcherTestSupport.h"

namespace {

enum class Link { Usb, Modbus };

class IdentityContinuationTest : public ModbusExchangeTest {
 protected:
  void SetUp() override {
    ModbusExchangeTest::SetUp();
    info = std::make_unique<TInfo>();
    main->Host().Monitors.ContinueAfterInfo = [this](std::uint8_t action) { continued.push_back(action); };
  }
  void TearDown() override {
    info.reset();
    ModbusExchangeTest::TearDown();
  }
  // The device answers the identity with object "O", substation "S",
  // connection "C" and serial number "10М-004217".
  void IdentityArrives(Link link) {
    if (link == Link::Usb) {
      PortSettings.ModbusMode = 0;
      ReplyId = 20;
      main->Host().ProcessTextReply(Utf8ToAnsi(
          "<INFO><VariantPRK>П</VariantPRK><SerialNmbr>10М-004217</SerialNmbr><Object>O</Object>"
          "<Substation>S</Substation><Connection>C</Connection></INFO>",
          1251));
      return;
    }
    ASSERT_TRUE(RequestInfoModbus(1));
    for (const char* text : {"K", "10М-004217", "1.0", "O", "S", "C"}) ReplyText(Utf8ToAnsi(text, 1251));
    ReplyRegister(5);
  }

  std::unique_ptr<TInfo> info;
  std::vector<std::uint8_t> continued;
};

TEST_F(IdentityContinuationTest, SameOverBothLinks) {
  for (Link link : {Link::Usb, Link::Modbus}) {
    SCOPED_TRACE(link == Link::Usb ? "USB" : "MODBUS");
    for (std::uint8_t action : {PendingMeasurements, PendingReadSettings}) {
      SCOPED_TRACE(int(action));
      continued.clear();
      int reads = 0;
      main->Host().SettingsExchange.ReadSettingsFromDevice = [&] { ++reads; };
      SiteNames = {"", "---", "---", "---", "---"};
      // The window still shows an earlier device.
      InfoValues.Dev[3] = "earlier";
      info->ShowValues();
      PendingAction = action;
      main->Host().EnableControls(false);

      IdentityArrives(link);

      EXPECT_EQ(SiteNames, (std::array<std::string, 5>{"", "O", "S", "C", "10М-004217"}));
      EXPECT_EQ(reads, action == PendingReadSettings ? 1 : 0);
      EXPECT_EQ(continued, action == PendingMeasurements ? std::vector<std::uint8_t>{action}
                                                         : std::vector<std::uint8_t>{});
      EXPECT_EQ(PendingAction, PendingNone);
      EXPECT_EQ(InfoValues.Dev[3], "---");
      EXPECT_EQ(info->Dev[3]->text(), "---") << "the window shows the cleared values at once";
      EXPECT_TRUE(dialogs.calls.empty());
    }
  }
}

// A continuation nobody runs (no monitoring window installed) ends the
// exchange, so the controls come back; without a pending action the
// identity was the information window's own and the exchange ends too.
TEST_F(IdentityContinuationTest, NothingToContinueEndsTheExchange) {
  main->Host().Monitors.ContinueAfterInfo = nullptr;
  for (Link link : {Link::Usb, Link::Modbus}) {
    for (std::uint8_t action : {PendingNone, PendingEvents}) {
      SCOPED_TRACE(int(action));
      PendingAction = action;
      OperationCode = 11;
      main->Host().EnableControls(false);
      IdentityArrives(link);
      EXPECT_TRUE(ControlsEnabled());
      EXPECT_EQ(OperationCode, 0);
      EXPECT_EQ(PendingAction, PendingNone);
      EXPECT_EQ(ReplyId, 0);
    }
  }
}

}  // namespace
