// The record's texts without a window: block check, data lines, times, file
// names, block plan and the configuration text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "monitor/ComtradeText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two analog channels, discrete mask 0x0005 (two discrete channels), 1000 samples per second.
TOscCfg TwoAnalogsTwoDiscretes() {
  TOscCfg cfg;
  cfg.ChannelCount = 4;
  cfg.AnalogCount = 2;
  cfg.DiscreteCount = 2;
  cfg.DiscreteMask = 0x0005;
  cfg.SampleFreq = 1000;
  return cfg;
}

void PutLe16(Bytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v & 0xFF));
  b.push_back(std::uint8_t(v >> 8));
}

// A block as the device sends it: samples, check low byte first, line feed.
Bytes Block(Bytes samples) {
  const std::uint16_t crc = BlockCrc16(samples.data(), samples.size());
  PutLe16(samples, crc);
  samples.push_back('\n');
  return samples;
}

TEST(ComtradeTextTest, BlockCheckIsTheCcittFalseCrc) {
  const char* check = "123456789";
  EXPECT_EQ(BlockCrc16(reinterpret_cast<const std::uint8_t*>(check), std::strlen(check)), 0x29B1);
  Bytes block = Block({1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(CheckBlockCrc(block.data(), block.size() - 1));
  // The line feed is not covered; any other byte is.
  block.back() = 'x';
  EXPECT_TRUE(CheckBlockCrc(block.data(), block.size() - 1));
  block[2] ^= 0x40;
  EXPECT_FALSE(CheckBlockCrc(block.data(), block.size() - 1));
  const Bytes tooShort = {0xFF, 0xFF};
  EXPECT_FALSE(CheckBlockCrc(tooShort.data(), tooShort.size() - 1));
}

TEST(ComtradeTextTest, DataLineOfTheThirdSample) {
  const TOscCfg cfg = TwoAnalogsTwoDiscretes();
  const std::int16_t analog[] = {-12, 40};
  std::string line;
  AppendDataLine(line, 3, cfg, analog, 0x0004, 0);
  EXPECT_EQ(line, "3,2000,-12,40,0,1\r\n");
}

TEST(ComtradeTextTest, SampleBlocksBecomeDataLines) {
  struct Case {
    const char* name;
    TOscCfg cfg;
    Bytes samples;
    std::uint32_t maxSamples;
    bool accepted;
    const char* text;
  };
  TOscCfg analogOnly;
  analogOnly.AnalogCount = 1;
  analogOnly.SampleFreq = 600;
  TOscCfg statusOnly;
  statusOnly.DiscreteCount = 1;
  statusOnly.ProtectCount = 1;
  statusOnly.DiscreteMask = 0x10001;  // bit 16 adds no column
  statusOnly.ProtectMask = 0x8000;
  statusOnly.SampleFreq = 3;
  const Case cases[] = {
      {"two samples", TwoAnalogsTwoDiscretes(), {0xF4, 0xFF, 0x28, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00},
       2, true, "1,0,-12,40,0,1\r\n2,1000,1,2,1,0\r\n"},
      {"time truncated", analogOnly, {7, 0, 8, 0, 9, 0}, 3, true, "1,0,7\r\n2,1666,8\r\n3,3333,9\r\n"},
      {"status words only", statusOnly, {0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}, 2, true,
       "1,0,1,1\r\n2,333333,0,0\r\n"},
      {"a part of a sample", TwoAnalogsTwoDiscretes(), {1, 0, 2, 0, 3, 0, 4}, 2, false, ""},
      {"more samples than asked", analogOnly, {1, 0, 2, 0}, 1, false, ""},
      {"no sample", analogOnly, {}, 5, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes block = Block(c.samples);
    std::uint32_t count = 0;
    std::string text;
    EXPECT_EQ(AppendSampleBlock(c.cfg, block.data(), block.size() - 1, c.maxSamples, count, text), c.accepted);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(count, c.accepted ? c.samples.size() / BytesPerSample(c.cfg) : 0u);
  }
  // Numbering goes on over the blocks of a record.
  Bytes spoiled = Block({1, 0, 2, 0});
  spoiled[1] ^= 1;
  std::uint32_t count = 7;
  std::string text;
  EXPECT_FALSE(AppendSampleBlock(analogOnly, spoiled.data(), spoiled.size() - 1, 9, count, text));
  const Bytes good = Block({5, 0});
  EXPECT_TRUE(AppendSampleBlock(analogOnly, good.data(), good.size() - 1, 9, count, text));
  EXPECT_EQ(text, "8,11666,5\r\n");
}

TEST(ComtradeTextTest, TimesNamesAndKeys) {
  const std::uint32_t march7 = 1709820309;  // 7 March 2024 14:05:09
  EXPECT_EQ(FormatComtradeTime(march7, 42), "03/07/24,14:05:09.042000");
  EXPECT_EQ(FormatComtradeTime(0, 0), "01/01/70,00:00:00.000000");
  EXPECT_EQ(RecordFileBase(march7, "042"), "07032024_140509042");
  EXPECT_EQ(RecordFileBase(0, "000"), "01011970_000000000");
  EXPECT_EQ(RecordFileBase(0, "../x"), "01011970_000000____") << "a name from the device stays in its folder";
  EXPECT_EQ(OscListKey(march7, "042"), "07.03.2024  14:05:09.042");
  EXPECT_EQ(PadMilliseconds("7"), "007");
  EXPECT_EQ(PadMilliseconds("1234"), "1234");
  EXPECT_EQ(DecimalOrZero("12x"), 0u);
}

TEST(ComtradeTextTest, BlockPlanNeverAsksForNothing) {
  struct Case {
    std::uint32_t samples;
    std::uint16_t bytesPerSample;
    std::uint16_t block;
    int progressMax;
  } cases[] = {
      {100, 6, 100, 1},    // one block of all samples
      {101, 6, 50, 2},     // 300 / 6
      {1000, 8, 38, 26},   // 37.5 rounds to the even 38
      {1000, 24, 12, 83},  // 12.5 rounds to 12
      {20000, 16, 19, 1053},
      {0, 6, 1, 1},        // no samples: still a block of one
      {5000, 700, 1, 5000},  // 300 / 700 would round to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " x " << c.bytesPerSample);
    const TSamplePlan plan = PlanSampleBlocks(c.samples, c.bytesPerSample);
    EXPECT_EQ(plan.blockSize, c.block);
    EXPECT_EQ(plan.progressMax, c.progressMax);
  }
}

TEST(ComtradeTextTest, ConfigurationTextNamesEveryCountAndNumber) {
  TOscCfg cfg;
  cfg.ChannelCount = 4;
  cfg.Channels = {{1, "Ia", "A", "0.010000", "-32768", "32767"},
                  {3, "МТЗ, пуск", "", "0", "", ""},
                  {2, "РПВ", "", "1", "", ""},
                  {1, "Ua", "кВ", "", "", ""}};
  cfg.AnalogCount = 2;
  cfg.DiscreteCount = 1;
  cfg.ProtectCount = 1;
  cfg.LineFreq = 50;
  cfg.SampleFreq = 1000;
  cfg.SampleCount = 3;
  cfg.FirstTime = 1709820309;
  cfg.FirstTimeMs = 2;
  cfg.TriggerTime = 1709820309;
  cfg.TriggerTimeMs = 42;
  EXPECT_EQ(BuildCfgText(cfg, "Ввод 1", "ПРК-10М"),
            "Ввод 1,ПРК-10М\r\n"
            "4,2A,2D\r\n"
            "1,Ia,,,A,0.010000,0,0,-32768,32767\r\n"
            "2,Ua,,,кВ,0,0,0,0,0\r\n"
            "1,РПВ,1\r\n"
            "2,МТЗ  пуск,0\r\n"
            "50\r\n1\r\n1000,3\r\n"
            "03/07/24,14:05:09.002000\r\n"
            "03/07/24,14:05:09.042000\r\n"
            "ASCII\r\n");
  TOscCfg analogs;
  analogs.ChannelCount = 2;
  analogs.AnalogCount = 2;
  analogs.Channels = {{1, "a", "", "1", "0", "1"}, {1, "b", "", "1", "0", "1"}};
  EXPECT_NE(BuildCfgText(analogs, "", "").find("\r\n2,2A,0D\r\n"), std::string::npos);
  // The list finds a written record by the key its device row has.
  EXPECT_EQ(CfgRecordKey(BuildCfgText(cfg, "", "")), OscListKey(1709820309, "042"));
  EXPECT_EQ(InfReason(BuildInfText("ПРК-10М", "Пуск, МТЗ")), "Пуск, МТЗ");
}

// A factor read over MODBUS (a single-precision number) and the same factor
// as the device writes it over the text protocol give the same text, short
// and whole: six fixed decimals would make 1e-7 a factor of 0.
TEST(ComtradeTextTest, FactorsAreWrittenAlikeWhicheverLinkBroughtThem) {
  const struct {
    float value;
    const char* deviceText;
    const char* written;
  } cases[] = {
      {0.01f, "0.01", "0.01"},           {0.00125f, "0.00125", "0.00125"}, {0.1f, " 0.100000 ", "0.1"},
      {1e-7f, "1e-07", "0.0000001"},     {100.0f, "100", "100"},           {-0.5f, "-5E-1", "-0.5"},
      {0.3333333f, "0.3333333", "0.3333333"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(FactorText(c.value), c.written);
    EXPECT_EQ(FactorText(std::string_view(c.deviceText)), c.written);
  }
  // A text that is no number is the device's to answer for: kept as it came.
  EXPECT_EQ(FactorText(std::string_view(" x0.01 ")), "x0.01");
  EXPECT_EQ(FactorText(std::string_view("")), "");
}

TEST(ComtradeTextTest, SavedRecordKeysOfOtherShapesAreRefused) {
  struct Case {
    const char* cfg;
    const char* key;  // nullptr: not listed
  } cases[] = {
      {"x\r\n03/07/24,14:05:09.042000\r\nASCII\r\n", "07.03.2024  14:05:09.042"},
      {"03/07/24,14:05:09.042000\nASCII", "07.03.2024  14:05:09.042"},
      {"03/07/24,14:05:09.042000\r\nBINARY\r\n", nullptr},
      {"3/07/24,14:05:09.042000\r\nASCII\r\n", nullptr},
      {"03/7/24,14:05:09.042000\r\nASCII\r\n", nullptr},
      {"03/07/2024,14:05:09.042000\r\nASCII\r\n", nullptr},
      {"03/07/24,14:05:09.04\r\nASCII\r\n", nullptr},
      {"03/07/24,14:05:09.042000\r\nASCII\r\n\r\n", nullptr},  // the last line is empty
      {"ASCII\r\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    const auto key = CfgRecordKey(c.cfg);
    if (c.key) EXPECT_EQ(key, std::optional<std::string>(c.key));
    else EXPECT_FALSE(key);
  }
}

}  // namespace
