// Noise on the line: the relay must neither crash nor lose its footing, and must answer
// the next proper request as if nothing had happened.
#include <gtest/gtest.h>

#include <random>

#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"
#include "tests/relaysim/TestDevice.h"

using namespace relaysim;

namespace {

std::string Noise(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s;
  for (std::size_t i = 0; i < size; ++i) s.push_back(static_cast<char>(byte(random)));
  return s;
}

std::string Joined(const std::vector<Output>& out) {
  std::string s;
  for (const auto& o : out) s += o.bytes;
  return s;
}

}  // namespace

TEST(Noise, ModbusRelayResynchronisesAfterAPause) {
  RelayOptions options;
  options.protocol = Protocol::Modbus;
  options.modbusAddress = 5;
  Relay relay(relaysim::testing::TestModel(), options);
  std::mt19937 random(20240607);
  std::string request = {5, 3, 0x0F, 0x44, 0, 1};
  AppendCrc(request);
  std::string expected = {5, 3, 2, 0, 5};
  AppendCrc(expected);
  for (int round = 0; round < 2000; ++round) {
    relay.Receive(Noise(random, random() % 300));
    if (round % 3 == 0) relay.InputPause();
    if (round % 50 == 0) {
      relay.InputPause();
      ASSERT_EQ(Joined(relay.Receive(request)), expected) << "round " << round;
    }
  }
}

TEST(Noise, UsbRelayAnswersTheNextLine) {
  RelayOptions options;
  options.protocol = Protocol::Usb;
  Relay relay(relaysim::testing::TestModel(), options);
  std::mt19937 random(1251);
  for (int round = 0; round < 500; ++round) {
    relay.Receive(Noise(random, random() % 2000));
    // Noise may hold line ends and so "commands"; whatever it did, the next line is answered.
    relay.Receive("\n");
    ASSERT_EQ(Cp1251ToUtf8(Joined(relay.Receive("GETID\n"))), "ПРК-10М<1>\n") << "round " << round;
  }
  // A line that never ends is dropped rather than kept without limit.
  relay.Receive(std::string(100000, 'A'));
  EXPECT_FALSE(relay.HasPendingInput());
}
