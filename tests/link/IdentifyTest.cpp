/*
 * Tests device identification against scripted devices on pseudo-terminals. It covers the USB text
 * protocol: GETID with an optional password, a "name<level>" reply, and the port search when the
 * configured port fails. It also covers MODBUS identification: the identity register read, the
 * password write and the access word read. ModbusDevice answers only those three MODBUS requests
 * and stays silent otherwise. Results are read from ConnectDevice's return value, AccessLevel,
 * PortSettings, ConnectionText and each device's recorded requests.
 */
#include "link/ConnectDevice.h"
#include "tests/link/EngineTestSupport.h"

#include "link/Crc16.h"
#include "link/PortSettings.h"


namespace {

// "ПРК-10М" as the device sends it (code page 1251).
const std::string kPrkWire = "\xCF\xD0\xCA-10\xCC";

// Gives the same answer to every request; an empty reply leaves the device silent.
std::function<std::string(const std::string&)> Replies(std::string reply) {
  return [reply](const std::string&) { return reply; };
}

// The MODBUS side of identification: identity, password registers, access word.
struct ModbusDevice {
  std::uint8_t address = 5;
  std::string identity = "ABC";
  std::uint16_t access = 0x0102;
  bool breakIdentityCrc = false;
  // Answers only frames of at least 8 bytes, addressed to this device and with a correct CRC. The
  // request's r[3], the low byte of the start register, picks the identity read (0x00), the
  // password write (0x8B) or the access read (0x88).
  std::string Answer(const std::string& request) const {
    std::vector<std::uint8_t> r(request.begin(), request.end());
    if (r.size() < 8 || r[0] != address || !CheckCrc(r, r.size() - 1)) return "";
    std::vector<std::uint8_t> out{address, r[1]};
    if (r[1] == 0x03 && r[3] == 0x00) {
      out.push_back(16);
      // The identity fills 16 bytes (eight registers), padded with zero bytes when shorter.
      for (std::size_t i = 0; i < 16; ++i) out.push_back(i < identity.size() ? identity[i] : 0);
      out = WithCrc(out);
      if (breakIdentityCrc) out.back() ^= 1;
      return AsText(out);
    }
    // A write is answered by echoing its start register 0x008B and its count of 2.
    if (r[1] == 0x10 && r[3] == 0x8B) return AsText(WithCrc({address, 0x10, 0x00, 0x8B, 0x00, 0x02}));
    if (r[1] == 0x03 && r[3] == 0x88)
      return AsText(WithCrc({address, 0x03, 0x02, static_cast<std::uint8_t>(access >> 8),
                             static_cast<std::uint8_t>(access & 0xFF)}));
    return "";
  }
};

class IdentifyTest : public IdentifyFixture {
 protected:
  void SetUp() override {
    IdentifyFixture::SetUp();
    // Ask always answers 1 and records caption and text, so no test waits on a user.
    engine->Ask = [this](const std::string& caption, const std::string& text, std::uint8_t, std::uint8_t) {
      asked.push_back(caption + "|" + text);
      return std::uint8_t{1};
    };
  }
  std::vector<std::string> asked;
};

// SplitAccessLevel cuts the id at the first "<" and reports whether one was found. The level is
// set only from digits closed by ">" that fit 16 bits, otherwise to 0. "XYZ<65536>" gives 0, and
// with no "<" the level stays 99.
TEST(IdentifyHelpers, AccessLevelSuffix) {
  struct Case {
    const char* reply;
    bool hasSuffix;
    const char* id;
    std::uint16_t level;
  } cases[] = {
      {"XYZ<2>", true, "XYZ", 2},     {"XYZ<A>", true, "XYZ", 0},  {"XYZ", false, "XYZ", 99},
      {"XYZ<7", true, "XYZ", 0},      {"XYZ<>", true, "XYZ", 0},   {"XYZ<65536>", true, "XYZ", 0},
      {"<3>XYZ", true, "", 3},        {"X>Y<4>", true, "X>Y", 0},  // the first ">" lies before the "<"
  };
  for (const auto& c : cases) {
    std::string id = c.reply;
    std::uint16_t level = 99;
    EXPECT_EQ(SplitAccessLevel(id, level), c.hasSuffix) << c.reply;
    EXPECT_EQ(id, c.id) << c.reply;
    EXPECT_EQ(level, c.level) << c.reply;
  }
}

// Only the three exact words map to a parity; anything else, such as "чет" in lower case, gives 0.
TEST(IdentifyHelpers, ParityTexts) {
  EXPECT_EQ(ParityBitsFromText("Нет"), 0);
  EXPECT_EQ(ParityBitsFromText("Нечет"), 1);
  EXPECT_EQ(ParityBitsFromText("Чет"), 2);
  EXPECT_EQ(ParityBitsFromText("чет"), 0);
}

// With true the password is quoted, with false it is bare. A password holding a quote, CR, LF or
// DEL is left out, so only "GETID" goes out.
TEST(IdentifyHelpers, PasswordNeverBreaksTheCommandLine) {
  EXPECT_EQ(GetIdCommand("", true), "GETID");
  EXPECT_EQ(GetIdCommand("1234", true), "GETID \"1234\"");
  EXPECT_EQ(GetIdCommand("1234", false), "GETID 1234");
  for (const char* bad : {"12\"4", "12\n4", "12\r4", "\x7f"}) {
    EXPECT_FALSE(PasswordIsSendable(bad));
    EXPECT_EQ(GetIdCommand(bad, true), "GETID");
    EXPECT_EQ(GetIdCommand(bad, false), "GETID");
  }
}

// AccessLevel is preset to 7 to prove each case overwrites it. A password with a quote is left out
// of the request. An "ERROR" reply identifies nothing, gives level 0 and releases the port.
TEST_F(IdentifyTest, UsbConfiguredPortWithAndWithoutPassword) {
  struct Case {
    const char* password;
    std::string reply;
    std::string sent;
    std::string id;
    std::uint16_t level;
  } cases[] = {
      {"", kPrkWire + "<2>\n", "GETID\n", "ПРК-10М", 2},
      {"1234", kPrkWire + "<1>\n", "GETID \"1234\"\n", "ПРК-10М", 1},
      {"1234", "XYZ<A>\n", "GETID \"1234\"\n", "XYZ", 0},
      // A device that reports no level does not inherit the last device's.
      {"", "XYZ\n", "GETID\n", "XYZ", 0},
      {"12\"4", "XYZ<1>\n", "GETID\n", "XYZ", 1},
      {"", "ERROR\n", "GETID\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent + c.reply);
    ScriptedDevice device(Replies(c.reply));
    PortSettings.UsbPortName = device.Path();
    DevicePassword = c.password;
    AccessLevel = 7;
    EXPECT_EQ(Identify(false), c.id);
    EXPECT_EQ(AccessLevel, c.level);
    EXPECT_EQ(device.Requests(), std::vector<std::string>{c.sent});
    EXPECT_EQ(engine->Comm() != nullptr, !c.id.empty());  // released when nothing answered
    if (engine->Comm()) {
      EXPECT_EQ(engine->Comm()->Port(), device.Path());
    }
    engine->ReleasePort();
  }
}

// The silent configured port is asked first with the quoted password. The search then asks every
// listed port bare, the configured one again included. Finding the relay rewrites UsbPortName and
// ConnectionText.
TEST_F(IdentifyTest, SearchFindsTheRelayAmongSilentAndGarblingPorts) {
  ScriptedDevice silent(Replies(""));
  ScriptedDevice garbage(Replies(std::string(40, '\x5A') + "\n"));
  ScriptedDevice relay(Replies(kPrkWire + "<3>\n"));
  PortSettings.UsbPortName = silent.Path();
  DevicePassword = "1234";
  const std::vector<std::string> list = {silent.Path(), garbage.Path(), relay.Path()};

  EXPECT_EQ(Identify(true, list), "ПРК-10М");
  EXPECT_EQ(AccessLevel, 3);
  // The configured port is asked with the quoted password, the search without quotes.
  EXPECT_EQ(silent.Requests(), (std::vector<std::string>{"GETID \"1234\"\n", "GETID 1234\n"}));
  EXPECT_EQ(garbage.Requests(), std::vector<std::string>{"GETID 1234\n"});
  EXPECT_EQ(relay.Requests(), std::vector<std::string>{"GETID 1234\n"});
  EXPECT_EQ(PortSettings.UsbPortName, relay.Path());
  EXPECT_EQ(ConnectionText, "USB,  " + relay.Path());
  ASSERT_NE(engine->Comm(), nullptr);
  EXPECT_EQ(engine->Comm()->Port(), relay.Path());
  EXPECT_TRUE(engine->Comm()->Connected());
}

// A 26-character reply on the configured port is refused, so the search runs and asks that port a
// second time. RirevMode adds its prefix to ConnectionText.
TEST_F(IdentifyTest, OverlongReplyOnConfiguredPortStartsTheSearch) {
  ScriptedDevice chatty(Replies(std::string(26, 'A') + "\n"));
  ScriptedDevice relay(Replies("XYZ<1>\n"));
  PortSettings.UsbPortName = chatty.Path();
  RirevMode = true;
  EXPECT_EQ(Identify(true, {chatty.Path(), relay.Path()}), "XYZ");
  EXPECT_EQ(chatty.Requests().size(), 2u);
  EXPECT_EQ(ConnectionText, "RirevMode, USB,  " + relay.Path());
}

// Without the search only the configured port is asked. On failure the link is released and
// UsbPortName is left unchanged.
TEST_F(IdentifyTest, WithoutSearchOnlyTheConfiguredPortIsTried) {
  ScriptedDevice silent(Replies(""));
  ScriptedDevice relay(Replies("XYZ<1>\n"));
  PortSettings.UsbPortName = silent.Path();
  EXPECT_EQ(Identify(false, {silent.Path(), relay.Path()}), "");
  EXPECT_TRUE(relay.Requests().empty());
  EXPECT_EQ(engine->Comm(), nullptr);
  EXPECT_EQ(PortSettings.UsbPortName, silent.Path());
}

// Two identifications on one device give five requests: identity and access without a password,
// then identity, password write and access with one. The password "1234" goes out as four bytes in
// two registers at 0x8B.
TEST_F(IdentifyTest, ModbusIdentityPasswordAndAccessWord) {
  ModbusDevice model;
  ScriptedDevice device([&model](const std::string& r) { return model.Answer(r); });
  PortSettings.ModbusMode = 1;
  PortSettings.ModbusPortName = device.Path();
  PortSettings.ModbusAddress = "5";
  PortSettings.ModbusParity = "Нет";  // a pseudo-terminal takes no parity

  for (const char* password : {"", "1234"}) {
    SCOPED_TRACE(password);
    DevicePassword = password;
    EXPECT_EQ(Identify(true), "ABC");
    EXPECT_EQ(AccessLevel, 0x0102);
    // TxFrame is checked empty after each identification.
    EXPECT_TRUE(TxFrame.empty());
    engine->ReleasePort();
  }
  auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0], AsText(WithCrc({5, 3, 0, 0, 0, 8})));
  EXPECT_EQ(requests[1], AsText(WithCrc({5, 3, 0, 0x88, 0, 1})));
  EXPECT_EQ(requests[3], AsText(WithCrc({5, 0x10, 0, 0x8B, 0, 2, 4, '1', '2', '3', '4'})));
  EXPECT_EQ(requests[4], AsText(WithCrc({5, 3, 0, 0x88, 0, 1})));
}

// The identity fills its eight registers: all sixteen characters are the
// device's name, none cut off for a closing zero the device need not send.
TEST_F(IdentifyTest, ModbusIdentityOfSixteenCharactersIsWhole) {
  ModbusDevice model;
  model.identity = "PRK-10M.B4-ABCDE";
  ASSERT_EQ(model.identity.size(), 16u);
  ScriptedDevice device([&model](const std::string& r) { return model.Answer(r); });
  PortSettings.ModbusMode = 1;
  PortSettings.ModbusPortName = device.Path();
  PortSettings.ModbusAddress = "5";
  PortSettings.ModbusParity = "Нет";
  EXPECT_EQ(Identify(true), "PRK-10M.B4-ABCDE");
}

// A bad identity CRC identifies nothing and resets AccessLevel to 0. In MODBUS mode no USB search
// runs. The addresses 0, 248, text, empty and negative are then refused before any request, so the
// device saw only the first.
TEST_F(IdentifyTest, ModbusBadIdentityOrBadAddressIdentifiesNothing) {
  ModbusDevice model;
  model.breakIdentityCrc = true;
  ScriptedDevice device([&model](const std::string& r) { return model.Answer(r); });
  ScriptedDevice usbRelay(Replies("XYZ<1>\n"));
  PortSettings.ModbusMode = 1;
  PortSettings.ModbusPortName = device.Path();
  PortSettings.ModbusAddress = "5";
  AccessLevel = 9;
  EXPECT_EQ(Identify(true, {usbRelay.Path()}), "");
  EXPECT_EQ(engine->Comm(), nullptr);
  EXPECT_TRUE(usbRelay.Requests().empty());  // the search is for USB only
  EXPECT_EQ(AccessLevel, 0);

  model.breakIdentityCrc = false;
  for (const char* address : {"0", "248", "abc", "", "-5"}) {
    PortSettings.ModbusAddress = address;
    EXPECT_EQ(Identify(true), "") << address;
  }
  EXPECT_EQ(device.Requests().size(), 1u);  // nothing went out for a bad address
}

// With no serial ports, the port lists are refreshed once, the user is told through Ask and no
// link object is left.
TEST_F(IdentifyTest, NoSerialPortIsReported) {
  PortsPresent = false;
  int refreshed = 0;
  engine->RefreshPortLists = [&] { ++refreshed; };
  EXPECT_EQ(Identify(true), "");
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(asked, std::vector<std::string>{"Поиск порта|В системе нет последовательных портов"});
  EXPECT_EQ(engine->Comm(), nullptr);
}

}  // namespace
