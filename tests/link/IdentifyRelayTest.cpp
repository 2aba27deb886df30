// Identification against the simulated relay.
#include "link/ConnectDevice.h"
#include "tests/link/EngineRelaySim.h"
#include "tests/link/EngineTestSupport.h"

#include "link/PortSettings.h"

namespace {

using IdentifyRelayTest = IdentifyFixture;

TEST_F(IdentifyRelayTest, UsbWithAndWithoutPassword) {
  struct Case {
    std::vector<std::string> relayArgs;
    const char* password;
    std::uint16_t level;
  } cases[] = {
      {{}, "", 1},
      {{"--password", "1234", "--access-level", "3"}, "1234", 3},
      {{"--password", "1234", "--access-level", "3"}, "9999", 0},  // wrong password: identified, no access
      {{"--password", "1234", "--access-level", "3"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    RelaySim relay;
    ASSERT_TRUE(relay.Start("usb", c.relayArgs));
    PortSettings.UsbPortName = relay.Path();
    DevicePassword = c.password;
    AccessLevel = 77;
    EXPECT_EQ(Identify(false), "ПРК-10М");
    EXPECT_EQ(AccessLevel, c.level);
    ASSERT_NE(engine->Comm(), nullptr);
    EXPECT_TRUE(engine->Comm()->Connected());
    engine->ReleasePort();
  }
}

TEST_F(IdentifyRelayTest, ModbusWithAndWithoutPassword) {
  struct Case {
    const char* password;
    std::uint16_t level;
  } cases[] = {{"", 0}, {"4321", 0}, {"1234", 2}};  // the relay keeps a login until the next one
  RelaySim relay;
  ASSERT_TRUE(relay.Start("modbus", {"--address", "17", "--password", "1234", "--access-level", "2"}));
  PortSettings.ModbusMode = 1;
  PortSettings.ModbusPortName = relay.Path();
  PortSettings.ModbusAddress = "17";
  PortSettings.ModbusBaudRate = "115200";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    DevicePassword = c.password;
    AccessLevel = 77;
    EXPECT_EQ(Identify(true), "ПРК-10М");
    EXPECT_EQ(AccessLevel, c.level);
    engine->ReleasePort();
  }
  // Another slave address: nobody answers.
  PortSettings.ModbusAddress = "18";
  EXPECT_EQ(Identify(true), "");
  EXPECT_EQ(engine->Comm(), nullptr);
}

TEST_F(IdentifyRelayTest, SearchFindsTheRelayAmongSeveralPorts) {
  platform::PtyPair silent;
  ASSERT_TRUE(silent.Create());
  ScriptedDevice garbage([](const std::string&) { return std::string("\x01\x02\xFE garbage garbage garbage garbage\n"); });
  RelaySim relay;
  ASSERT_TRUE(relay.Start("usb", {"--password", "1234", "--access-level", "2"}));
  PortSettings.UsbPortName = silent.DevicePath();
  DevicePassword = "1234";
  EXPECT_EQ(Identify(true, {silent.DevicePath(), garbage.Path(), relay.Path()}), "ПРК-10М");
  EXPECT_EQ(AccessLevel, 2);  // the bare password of the search logs in as well
  EXPECT_EQ(PortSettings.UsbPortName, relay.Path());
  EXPECT_EQ(ConnectionText, "USB,  " + relay.Path());
  EXPECT_EQ(garbage.Requests(), std::vector<std::string>{"GETID 1234\n"});
  ASSERT_NE(engine->Comm(), nullptr);
  EXPECT_EQ(engine->Comm()->Port(), relay.Path());
}

}  // namespace
