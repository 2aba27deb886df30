// Identification against the simulated relay.
#include "link/ConnectDevice.h"
#include "tests/link/EngineRelaySim.h"
#include "tests/link/EngineTestSupport.h"

#include "link/PortProblems.h"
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

// A MODBUS exception is the device refusing the identity read: it is never
// taken as an identity (zero bytes after the five of an exception frame keep
// its check sum right), and the reason the device is not taken names the
// refusal with its code. The next identification, answered, is the control.
TEST_F(IdentifyRelayTest, AnExceptionToTheIdentityReadIsNamedAsTheDevicesRefusal) {
  const struct {
    int address;
    int code;
    const char* refusal;
  } cases[] = {
      {5, 2, "Устройство отказало в идентификации (код 2: недопустимый адрес данных)"},
      {1, 1, "Устройство отказало в идентификации (код 1: недопустимая функция)"},
      {17, 4, "Устройство отказало в идентификации (код 4: отказ устройства)"},
      {247, 3, "Устройство отказало в идентификации (код 3: недопустимое значение данных)"},
      {1, 11, "Устройство отказало в идентификации (код 11: шлюз: устройство не ответило)"},
  };
  const std::string silent = "Устройство не подключено";
  for (const auto& c : cases) {
    const std::string address = std::to_string(c.address);
    SCOPED_TRACE("address " + address + ", exception " + std::to_string(c.code));
    RelaySim relay;
    ASSERT_TRUE(relay.Start("modbus", {"--address", address, "--fault",
                                       "exception:" + std::to_string(c.code) + ":F3@0000:1"}));
    PortSettings.ModbusMode = 1;
    PortSettings.ModbusPortName = relay.Path();
    PortSettings.ModbusAddress = address;
    PortSettings.ModbusBaudRate = "115200";
    AccessLevel = 77;
    EXPECT_EQ(Identify(false), "");
    EXPECT_EQ(AccessLevel, 0);
    EXPECT_EQ(engine->Comm(), nullptr);
    EXPECT_EQ(NoDeviceText(silent), c.refusal);
    EXPECT_EQ(Identify(false), "ПРК-10М");
    EXPECT_EQ(NoDeviceText(silent), silent);
    engine->ReleasePort();
  }
}

// After the identity, a refused login or access read leaves the device
// identified without access, and the refusal is named with its code.
TEST_F(IdentifyRelayTest, ARefusedLoginOrAccessReadIsNamedWithItsCode) {
  const struct {
    const char* fault;
    const char* password;
    const char* refusal;
  } cases[] = {
      {"exception:4:F16@008B:1", "1234", "Устройство отказало во входе с паролем (код 4: отказ устройства)"},
      {"exception:2:F3@0088:1", "", "Устройство отказало в чтении уровня доступа (код 2: недопустимый адрес данных)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    RelaySim relay;
    ASSERT_TRUE(relay.Start("modbus", {"--address", "5", "--fault", c.fault}));
    PortSettings.ModbusMode = 1;
    PortSettings.ModbusPortName = relay.Path();
    PortSettings.ModbusAddress = "5";
    PortSettings.ModbusBaudRate = "115200";
    DevicePassword = c.password;
    AccessLevel = 77;
    EXPECT_EQ(Identify(false), "ПРК-10М");
    EXPECT_EQ(AccessLevel, 0);
    EXPECT_EQ(DeviceRefusalText(), c.refusal);
    EXPECT_EQ(NoDeviceText("Устройство не подключено"), "Устройство не подключено");
    EXPECT_EQ(Identify(false), "ПРК-10М");
    EXPECT_EQ(AccessLevel, 1);
    EXPECT_EQ(DeviceRefusalText(), "");
    engine->ReleasePort();
  }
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
