// The relay's measurement side: readings that change from one to the next,
// the clock, and the breaker that switches only with remote control on.
#include <gtest/gtest.h>

#include "tests/relaysim/TestDevice.h"
#include "tools/relaysim/Measurement.h"
#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SettingsFile.h"
#include "tools/relaysim/SimCrc.h"

using namespace relaysim;

namespace {

std::string Frame(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  AppendCrc(s);
  return s;
}

std::string Reply(std::initializer_list<int> values) { return Frame(values); }

class MeasurementSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto root = LoadSettingsFile(std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m_msr.xml", &error);
    ASSERT_TRUE(root) << error;
    auto side = Measurement::FromDocument(*root, &error);
    ASSERT_TRUE(side) << error;
    RelayOptions options;
    options.protocol = Protocol::Modbus;
    options.modbusAddress = 5;
    relay = std::make_unique<Relay>(relaysim::testing::TestModel(), options);
    relay->SetMeasurement(std::move(side));
  }
  std::string Ask(const std::string& frame) {
    std::string reply;
    for (const auto& out : relay->Receive(frame)) reply += out.bytes;
    return reply;
  }
  std::unique_ptr<Relay> relay;
};

TEST_F(MeasurementSideTest, EachReadingServesTheNextValues) {
  // Presence bits 1..6 of seven entries (the seventh has no values).
  EXPECT_EQ(Ask(Frame({5, 2, 0x10, 0x00, 0, 8})), Reply({5, 2, 1, 0x7E}));
  EXPECT_EQ(Ask(Frame({5, 4, 0x10, 0x00, 0, 2})), Reply({5, 4, 4, 0x44, 0x7A, 0x20, 0x00}));  // 1000.5
  EXPECT_EQ(Ask(Frame({5, 4, 0x10, 0x12, 0, 2})), Reply({5, 4, 4, 0xFF, 0xF6, 0xFC, 0x18}));  // -1.0 V, no angle
  // The next reading begins with the presence bits again.
  Ask(Frame({5, 2, 0x10, 0x00, 0, 8}));
  EXPECT_EQ(Ask(Frame({5, 4, 0x10, 0x00, 0, 2})), Reply({5, 4, 4, 0x44, 0xBB, 0x88, 0x00}));  // 1500.25
  // An address the measurements do not have.
  EXPECT_EQ(Ask(Frame({5, 4, 0x20, 0x00, 0, 1})), Reply({5, 0x84, 2}));
}

TEST_F(MeasurementSideTest, TheBreakerSwitchesOnlyWithRemoteControlOn) {
  const std::string off = Reply({5, 2, 1, 0});
  const std::string on = Reply({5, 2, 1, 1});
  EXPECT_EQ(Ask(Frame({5, 2, 0x11, 0x5E, 0, 1})), off);  // mrOn
  // Remote control off: the command is refused and nothing switches.
  EXPECT_EQ(Ask(Frame({5, 6, 0x0C, 0x8B, 0, 0})), Reply({5, 6, 0x0C, 0x8B, 0, 0}));
  EXPECT_EQ(Ask(Frame({5, 5, 0, 0x30, 0xFF, 0})), Reply({5, 0x85, 4}));
  EXPECT_EQ(Ask(Frame({5, 2, 0x11, 0x5E, 0, 1})), off);
  // On again: it switches on, and off.
  EXPECT_EQ(Ask(Frame({5, 6, 0x0C, 0x8B, 0, 1})), Reply({5, 6, 0x0C, 0x8B, 0, 1}));
  EXPECT_EQ(Ask(Frame({5, 3, 0x0C, 0x8B, 0, 1})), Reply({5, 3, 2, 0, 1}));
  EXPECT_EQ(Ask(Frame({5, 5, 0, 0x30, 0xFF, 0})), Reply({5, 5, 0, 0x30, 0xFF, 0}));
  EXPECT_EQ(Ask(Frame({5, 2, 0x11, 0x5E, 0, 1})), on);
  EXPECT_EQ(Ask(Frame({5, 2, 0x11, 0x5F, 0, 1})), off);  // mrOff
  EXPECT_EQ(Ask(Frame({5, 5, 0, 0x31, 0xFF, 0})), Reply({5, 5, 0, 0x31, 0xFF, 0}));
  EXPECT_EQ(Ask(Frame({5, 2, 0x11, 0x5E, 0, 1})), off);
  // A selector option it does not have; the latch resets.
  EXPECT_EQ(Ask(Frame({5, 6, 0x0C, 0x8B, 0, 3})), Reply({5, 0x86, 3}));
  EXPECT_EQ(Ask(Frame({5, 5, 0, 0x10, 0, 0})), Reply({5, 5, 0, 0x10, 0, 0}));
}

TEST_F(MeasurementSideTest, TheClockIsSetAndReadAsSixRegisters) {
  // 2030-01-02 03:04:05
  EXPECT_EQ(Ask(Frame({5, 16, 0x11, 0x30, 0, 6, 12, 0x07, 0xEE, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5})),
            Reply({5, 16, 0x11, 0x30, 0, 6}));
  const std::string read = Ask(Frame({5, 3, 0x11, 0x30, 0, 5}));  // without the seconds, which run on
  EXPECT_EQ(read.substr(0, 13), Reply({5, 3, 10, 0x07, 0xEE, 0, 1, 0, 2, 0, 3, 0, 4}).substr(0, 13));
  EXPECT_EQ(Ask(Frame({5, 16, 0x11, 0x30, 0, 6, 12, 0x07, 0xEE, 0, 13, 0, 2, 0, 3, 0, 4, 0, 5})), Reply({5, 0x90, 3}));
}

}  // namespace
