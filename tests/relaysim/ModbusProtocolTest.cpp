/*
 * Tests the relay's Modbus RTU handling in-process, with no line between them. Each request is
 * built as bytes, given its CRC and fed to Relay::Receive. The output chunks are joined and
 * compared with exact reply frames. Every relay is built from TestModel at slave address 5, so
 * each test starts from the same settings. The cases cover the CRC, identity text rows, register
 * encodings, write echoes, exception codes, all-or-nothing multiple writes, password login, the
 * commit counter, and how frames are assembled or ignored.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"
#include "tests/relaysim/TestDevice.h"

using namespace relaysim;
using relaysim::testing::TestModel;

namespace {

// Each int becomes one byte. Values above 127 are stored in char as their low eight bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string WithCrc(std::string frame) {
  AppendCrc(frame);
  return frame;
}

// Address 5 with no password and access level 1 unless the caller gives them.
RelayOptions Modbus(std::string password = {}, int level = 1) {
  RelayOptions o;
  o.protocol = Protocol::Modbus;
  o.modbusAddress = 5;
  o.password = std::move(password);
  o.accessLevel = level;
  return o;
}

// One request frame (CRC added here) and the bytes the relay sends back.
std::string Transact(Relay& relay, std::string frame) {
  std::string reply;
  for (const auto& out : relay.Receive(WithCrc(std::move(frame)))) reply += out.bytes;
  return reply;
}

std::string ReadRegisters(Relay& relay, int first, int count) {
  // The address and count go high byte first, as Modbus sends them.
  return Transact(relay, Bytes({5, 3, first >> 8, first & 0xFF, count >> 8, count & 0xFF}));
}

std::string WriteRegister(Relay& relay, int address, int value) {
  return Transact(relay, Bytes({5, 6, address >> 8, address & 0xFF, value >> 8, value & 0xFF}));
}

}  // namespace

TEST(ModbusCrc, KnownValues) {
  // 0x4B37 is the standard CRC-16/MODBUS check value for "123456789". The second check shows the
  // CRC appended low byte first.
  EXPECT_EQ(Crc16Modbus(std::string_view("123456789")), 0x4B37);
  // The program's identity request as it goes on the line.
  EXPECT_EQ(WithCrc(Bytes({1, 3, 0, 0, 0, 8})), Bytes({1, 3, 0, 0, 0, 8, 0x44, 0x0C}));
}

TEST(ModbusProtocol, IdentityTextsAreSixteenBytesOfCodePage1251) {
  Relay relay(TestModel(), Modbus());
  struct Case {
    int first;
    const char* text;
  } cases[] = {
      {0x0000, "ПРК-10М"},  // the device's name, although the modification row claims this address too
      {0x0008, "ПРК10М-51"}, {0x0010, "0042"}, {0x0018, "3.1"},
      {0x0020, "ЦЭС"},       {0x0028, "ПС 110"}, {0x0030, ""},
  };
  for (const auto& c : cases) {
    std::string reply = ReadRegisters(relay, c.first, 8);
    // 8 registers give 16 data bytes, so the reply is 3 header bytes, 16 data bytes and 2 CRC
    // bytes, 21 in all. Shorter texts are padded with NULs, and the empty row is all zeros.
    ASSERT_EQ(reply.size(), 21u) << c.text;
    EXPECT_TRUE(HasValidCrc(reply));
    EXPECT_EQ(reply.substr(0, 3), Bytes({5, 3, 16}));
    std::string expected = Utf8ToCp1251(c.text);
    expected.resize(16, '\0');
    EXPECT_EQ(reply.substr(3, 16), expected) << c.text;
  }
  // 0x0F44 holds the slave address itself, 5.
  EXPECT_EQ(ReadRegisters(relay, 0x0F44, 1), WithCrc(Bytes({5, 3, 2, 0, 5})));
}

TEST(ModbusProtocol, SettingsRegistersCarryTheProgramsEncodings) {
  Relay relay(TestModel(), Modbus());
  struct Case {
    int address;
    int value;
    const char* what;
  } cases[] = {
      {0x101, 1, "selection: its position"},
      {0x102, 0x0F, "bitfield written as 0x0F"},
      {0x103, 150, "1.5 with two digits"},
      {0x104, 1 + 32 * 2 + 1024 * 3, "phases 1, 2, 3 packed by five bits"},
      {0x105, 8, "signal code"},
      {0x106, 0xFFFF, "measurement input -1"},
      {0x107, 25, "read-only rows are read too"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadRegisters(relay, c.address, 1), WithCrc(Bytes({5, 3, 2, c.value >> 8, c.value & 0xFF}))) << c.what;
}

TEST(ModbusProtocol, WritesEchoAndChangeTheSetting) {
  Relay relay(TestModel(), Modbus());
  struct Case {
    int address;
    int value;
    int readBack;
    const char* what;
  } cases[] = {
      {0x101, 2, 2, "selection"},
      {0x103, 1234, 1234, "12.34 with two digits"},
      {0x103, 0xFF38, 0xFF38, "-2.00 as the low 16 bits"},
      {0x104, 0x0C41, 0x0C41, "phases 1, 2, 3"},
      {0x106, 0xFFFE, 0xFFFE, "measurement input -2"},
  };
  for (const auto& c : cases) {
    std::string request = Bytes({5, 6, c.address >> 8, c.address & 0xFF, c.value >> 8, c.value & 0xFF});
    // A single-register write is answered by echoing the request unchanged.
    EXPECT_EQ(Transact(relay, request), WithCrc(request)) << c.what;
    EXPECT_EQ(ReadRegisters(relay, c.address, 1), WithCrc(Bytes({5, 3, 2, c.readBack >> 8, c.readBack & 0xFF}))) << c.what;
  }
  // A text row: 16 bytes, the program fills up with blanks.
  std::string text = Utf8ToCp1251("Лесная") + std::string(10, ' ');
  // A multiple write to row 0x20: eight registers, a byte count of 16, then the six text bytes and
  // ten blanks.
  std::string request = Bytes({5, 16, 0, 0x20, 0, 8, 16}) + text;
  EXPECT_EQ(Transact(relay, request), WithCrc(Bytes({5, 16, 0, 0x20, 0, 8})));
  std::string reply = ReadRegisters(relay, 0x20, 8);
  ASSERT_EQ(reply.size(), 21u);
  EXPECT_EQ(Cp1251ToUtf8(reply.substr(3, 6)), "Лесная");
  // Byte 9 is the first byte after the six text bytes that start at offset 3.
  EXPECT_EQ(reply[9], '\0');  // the identity text ends with zeros, not with the blanks
}

TEST(ModbusProtocol, ExceptionsForWhatTheRelayCannotDo) {
  struct Case {
    std::string request;
    int code;
    const char* what;
  } cases[] = {
      {Bytes({5, 3, 0x7F, 0, 0, 1}), 2, "no register there"},
      {Bytes({5, 3, 0x01, 0x06, 0, 3}), 2, "a read that runs past the last setting"},
      {Bytes({5, 3, 0, 0, 0, 0}), 3, "zero registers"},
      {Bytes({5, 3, 0, 0, 0, 126}), 3, "more than 125 registers"},
      {Bytes({5, 6, 0x01, 0x01, 0, 3}), 3, "selection past its list"},
      {Bytes({5, 6, 0x01, 0x03, 0x27, 0x74}), 3, "100.68 above the maximum"},
      {Bytes({5, 6, 0x01, 0x07, 0, 1}), 2, "read-only row"},
      {Bytes({5, 6, 0x00, 0x00, 0, 1}), 2, "identity text is read-only"},
      {Bytes({5, 6, 0x00, 0x89, 0x12, 0x34}), 3, "commit with the wrong value"},
      {Bytes({5, 6, 0x0F, 0x44, 0, 7}), 2, "the address register"},
      {Bytes({5, 16, 0x01, 0x01, 0, 2, 3, 0, 1, 0}), 3, "byte count does not match"},
      {Bytes({5, 4, 0, 0, 0, 1}), 1, "input registers are not there"},
      {Bytes({5, 5, 0, 0x10, 0xFF, 0}), 1, "coils are not there"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh relay so no write or login carries over. An exception reply is the
    // function with its top bit set, then the code.
    Relay relay(TestModel(), Modbus());
    auto function = static_cast<std::uint8_t>(c.request[1]);
    EXPECT_EQ(Transact(relay, c.request), WithCrc(Bytes({5, function | 0x80, c.code}))) << c.what;
  }
}

TEST(ModbusProtocol, FailedMultipleWriteChangesNothing) {
  Relay relay(TestModel(), Modbus());
  // Selection 2 is fine, but the bitfield after it gets 16 in 4 bits.
  std::string reply = Transact(relay, Bytes({5, 16, 0x01, 0x01, 0, 2, 4, 0, 2, 0, 16}));
  EXPECT_EQ(reply, WithCrc(Bytes({5, 0x90, 3})));
  EXPECT_EQ(ReadRegisters(relay, 0x101, 1), WithCrc(Bytes({5, 3, 2, 0, 1})));
}

TEST(ModbusProtocol, PasswordRegistersSetTheAccessWord) {
  Relay relay(TestModel(), Modbus("1234", 3));
  EXPECT_EQ(ReadRegisters(relay, 0x88, 1), WithCrc(Bytes({5, 3, 2, 0, 0})));
  // Until the password is written, the access word is 0 and writes are refused with code 1.
  EXPECT_EQ(WriteRegister(relay, 0x101, 2), WithCrc(Bytes({5, 0x86, 1}))) << "no writes before the login";
  // The password goes as four bytes in two registers starting at 0x8B. The access word then takes
  // the configured level 3.
  std::string login = Bytes({5, 16, 0, 0x8B, 0, 2, 4, '1', '2', '3', '4'});
  EXPECT_EQ(Transact(relay, login), WithCrc(Bytes({5, 16, 0, 0x8B, 0, 2})));
  EXPECT_EQ(ReadRegisters(relay, 0x88, 1), WithCrc(Bytes({5, 3, 2, 0, 3})));
  EXPECT_EQ(WriteRegister(relay, 0x101, 2), WithCrc(Bytes({5, 6, 1, 1, 0, 2})));
  // A wrong password is still echoed, but it sets the access word back to 0.
  EXPECT_EQ(Transact(relay, Bytes({5, 16, 0, 0x8B, 0, 2, 4, '9', '9', '9', '9'})), WithCrc(Bytes({5, 16, 0, 0x8B, 0, 2})));
  EXPECT_EQ(ReadRegisters(relay, 0x88, 1), WithCrc(Bytes({5, 3, 2, 0, 0})));
}

TEST(ModbusProtocol, CommitIsCountedAndEchoed) {
  Relay relay(TestModel(), Modbus());
  EXPECT_EQ(WriteRegister(relay, 0x89, 0x54FC), WithCrc(Bytes({5, 6, 0, 0x89, 0x54, 0xFC})));
  EXPECT_EQ(relay.Commits(), 1);
}

TEST(ModbusFraming, FramesArriveInPiecesOthersAreIgnored) {
  Relay relay(TestModel(), Modbus());
  std::string request = WithCrc(Bytes({5, 3, 0x0F, 0x44, 0, 1}));
  // The first three bytes give no output. The frame is kept until the rest arrives and is answered
  // once.
  EXPECT_TRUE(relay.Receive(request.substr(0, 3)).empty());
  auto out = relay.Receive(request.substr(3));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, WithCrc(Bytes({5, 3, 2, 0, 5})));

  std::string bad = request;
  bad[3] ^= 1;
  EXPECT_TRUE(relay.Receive(bad).empty()) << "a frame with a bad CRC is not answered";
  EXPECT_TRUE(relay.Receive(WithCrc(Bytes({7, 3, 0x0F, 0x44, 0, 1}))).empty()) << "another slave's frame";
  EXPECT_TRUE(relay.Receive(WithCrc(Bytes({0, 6, 0x01, 0x01, 0, 2}))).empty()) << "a broadcast is not answered";
  // The broadcast got no reply, but its write of 2 took effect.
  EXPECT_EQ(ReadRegisters(relay, 0x101, 1), WithCrc(Bytes({5, 3, 2, 0, 2}))) << "but carried out";

  // A function the relay does not know has no known length: the pause ends it.
  EXPECT_TRUE(relay.Receive(WithCrc(Bytes({5, 0x2B, 0x0E, 1, 0}))).empty());
  // The unknown function's frame ends only when InputPause is called. It is then refused with
  // exception code 1.
  auto paused = relay.InputPause();
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(paused[0].bytes, WithCrc(Bytes({5, 0xAB, 1})));
}
