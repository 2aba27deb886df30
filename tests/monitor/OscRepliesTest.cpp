// The device's answers about its records read into the unit's state: XML
// replies of the text protocol and register blocks of MODBUS.
#include <gtest/gtest.h>

#include <cstring>

#include "app/ExchangeState.h"
#include "link/Crc16.h"
#include "monitor/OscList.h"
#include "monitor/OscReplies.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The reply as it comes from the line, in code page 1251.
std::unique_ptr<TXmlDocument> Doc(const std::string& utf8) {
  // Parses through ParseReplyDocument after converting the UTF-8 test text to code page 1251, so
  // the parser gets the same bytes a device reply would carry.
  auto doc = TXmlDocument::Create();
  ParseReplyDocument(Utf8ToAnsi(utf8, 1251), *doc);
  return doc;
}

// The parsers write into the unit's shared list state (OscRowCount, OscCells, OscRecords), so each
// test starts and ends with it reset, and no rows leak between tests.
class OscRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetOscUnit(); }
  void TearDown() override { ResetOscUnit(); }
};

// Each <M> entry uses the latest <T> before it. 1709820309 with M 42 gives 14:05:09.042. The
// second M of 7 reuses the same T and gives .007. Each entry's reason comes from the <L> after it.
TEST_F(OscRepliesTest, ListEntriesTakeTheTimeMetLast) {
  EXPECT_TRUE(ParseRecordList(*Doc("<ANY><T>1709820309</T><M>42</M><L>Пуск МТЗ</L><M>7</M><L>Пуск ЗМН</L></ANY>")));
  ASSERT_EQ(OscRowCount, 2);
  EXPECT_EQ(OscCells[0][OscColTime], "07.03.2024  14:05:09.042");
  EXPECT_EQ(OscCells[1][OscColTime], "07.03.2024  14:05:09.007");
  EXPECT_EQ(OscCells[1][OscColReason], "Пуск ЗМН");
  EXPECT_EQ(OscRecords[1].T, "1709820309");
  // A reply with a time but no entry is refused. The first case used another root name, so the
  // root's name is not what fails here.
  EXPECT_FALSE(ParseRecordList(*Doc("<RECLIST><T>1</T></RECLIST>")));
}

// The nine fields below lack protectBitmask. The parse succeeds only once all ten are present, and
// each may appear only once.
TEST_F(OscRepliesTest, ConfigurationNeedsAllTenFields) {
  const std::string fields =
      "<channelsQTY>4</channelsQTY><lineFreq>50</lineFreq><smplFreq>1000</smplFreq><smplQTY>300</smplQTY>"
      "<firstSmplTime>1709820308</firstSmplTime><firstSmplTimeMs>942</firstSmplTimeMs><issueTime>1709820309</issueTime>"
      "<issueTimeMs>42</issueTimeMs><discBitmask>5</discBitmask>";
  TOscCfg cfg;
  cfg.AnalogCount = 3;
  EXPECT_FALSE(ParseRecordConfig(*Doc("<C>" + fields + "</C>"), cfg));
  // A protectBitmask that is not a number is still accepted. The mask is then left at 0.
  EXPECT_TRUE(ParseRecordConfig(*Doc("<C>" + fields + "<protectBitmask>x</protectBitmask></C>"), cfg));
  EXPECT_EQ(cfg.SampleCount, 300u);
  EXPECT_EQ(cfg.FirstTimeMs, 942);
  EXPECT_EQ(cfg.ProtectMask, 0u) << "not a number";
  // A successful parse resets the analog count set beforehand, here from 3 to 0.
  EXPECT_EQ(cfg.AnalogCount, 0);
  EXPECT_FALSE(ParseRecordConfig(*Doc("<C>" + fields + "<discBitmask>1</discBitmask><protectBitmask>1</protectBitmask></C>"), cfg))
      << "a field twice";
}

// Each case gives the parse result and the Mull text stored. Type 1 keeps Mull as written. Types 2
// and 3 cut it to a whole number toward zero: 1.9 gives 1 and -0.5 gives 0. A wrong field order,
// type 4, or a missing ValueDesc is refused.
TEST_F(OscRepliesTest, ChannelDescriptions) {
  struct Case {
    const char* reply;
    bool ok;
    const char* mull;
  } cases[] = {
      {"<C><Type>1</Type><Desc>Ia</Desc><ValueDesc>А</ValueDesc><Mull>0.01</Mull><Min>-1</Min><Max>1</Max></C>", true, "0.01"},
      {"<C><Type>2</Type><Desc>РПВ</Desc><ValueDesc/><Mull>1.900000</Mull><Min>0</Min><Max>1</Max></C>", true, "1"},
      // Past any 64-bit integer: still the whole number, not a wrapped one.
      {"<C><Type>2</Type><Desc>x</Desc><ValueDesc/><Mull>-2.5e19</Mull><Min>0</Min><Max>1</Max></C>", true,
       "-25000000000000000000"},
      {"<C><Type>3</Type><Desc>x</Desc><ValueDesc/><Mull>-0.5</Mull><Min>0</Min><Max>1</Max></C>", true, "0"},
      {"<C><Mull>1</Mull><Type>2</Type><Desc>РПВ</Desc><ValueDesc/><Min>0</Min><Max>1</Max></C>", false, ""},
      {"<C><Type>4</Type><Desc>x</Desc><ValueDesc/><Mull>1</Mull><Min>0</Min><Max>1</Max></C>", false, ""},
      {"<C><Type>3</Type><Desc>x</Desc><Mull>1</Mull><Min>0</Min><Max>1</Max></C>", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    TOscCfg cfg;
    cfg.Channels.resize(1);
    EXPECT_EQ(ParseChannelInfo(*Doc(c.reply), cfg), c.ok);
    EXPECT_EQ(cfg.Channels[0].Mull, c.mull);
    // On success exactly one of the three type counters grows. On refusal none does, and Mull
    // stays empty.
    EXPECT_EQ(cfg.AnalogCount + cfg.DiscreteCount + cfg.ProtectCount, c.ok ? 1 : 0);
  }
  // A channel beyond the record's table is refused.
  TOscCfg cfg;
  cfg.Channels.resize(1);
  // CurrentChannel indexes Channels, so index 1 in a one-entry table is out of range.
  cfg.CurrentChannel = 1;
  EXPECT_FALSE(ParseChannelInfo(*Doc(cases[0].reply), cfg));
}

// A MODBUS read reply of function 4 with the data, CRC appended.
Bytes ReadReply(const Bytes& data) {
  // Frame layout: address 5, function 4, byte count, then the data. WithCrc appends the checksum.
  Bytes frame(3 + data.size());
  frame[0] = 5;
  frame[1] = 4;
  frame[2] = std::uint8_t(data.size());
  std::copy(data.begin(), data.end(), frame.begin() + 3);
  return WithCrc(frame);
}

Bytes ListEntry(const char* cp1251Reason, std::uint32_t t, std::uint16_t m) {
  // 24 data bytes: the reason in bytes 0 to 17, cut to 18 bytes. Then the seconds as big-endian in
  // bytes 18 to 21 and the milliseconds as big-endian in bytes 22 and 23.
  Bytes data(24, 0);
  std::memcpy(data.data(), cp1251Reason, std::min<std::size_t>(18, std::strlen(cp1251Reason)));
  data[18] = std::uint8_t(t >> 24);
  data[19] = std::uint8_t(t >> 16);
  data[20] = std::uint8_t(t >> 8);
  data[21] = std::uint8_t(t);
  data[22] = std::uint8_t(m >> 8);
  data[23] = std::uint8_t(m);
  return ReadReply(data);
}

TEST_F(OscRepliesTest, ModbusListEntriesEndOnARepeat) {
  OscClearList();
  const Bytes zero = ListEntry("", 0, 0);
  // Each decode is given the frame and a length one short of its size.
  EXPECT_FALSE(DecodeListEntry(zero, zero.size() - 1)) << "the cleared key: the list is empty";
  const Bytes first = ListEntry("\xCF\xF3\xF1\xEA", 1709820309, 42);  // "Пуск"
  const Bytes second = ListEntry("B", 1709820309, 43);
  EXPECT_TRUE(DecodeListEntry(first, first.size() - 1));
  EXPECT_TRUE(DecodeListEntry(second, second.size() - 1)) << "same second, other milliseconds";
  // The same seconds and milliseconds again end the list. The result is false and no third row is
  // added.
  EXPECT_FALSE(DecodeListEntry(second, second.size() - 1));
  ASSERT_EQ(OscRowCount, 2);
  EXPECT_EQ(OscCells[0][OscColReason], "Пуск");
  // The milliseconds are kept padded to three digits, so 43 becomes "043".
  EXPECT_EQ(OscRecords[1].M, "043");
  // A frame one byte short is refused.
  Bytes shortFrame = first;
  shortFrame.pop_back();
  EXPECT_FALSE(DecodeListEntry(shortFrame, shortFrame.size() - 1));
}

TEST_F(OscRepliesTest, ModbusChannelAndSample) {
  TOscCfg cfg;
  cfg.Channels.resize(2);
  cfg.SampleFreq = 1000;
  // Channel block layout: type in byte 1, name from byte 2, unit from byte 20. The scale is a
  // big-endian float in bytes 24 to 27, then signed big-endian min and max words.
  Bytes info(32, 0);
  info[1] = 1;
  std::memcpy(info.data() + 2, "Ia", 2);
  std::memcpy(info.data() + 20, "A", 1);
  const float scale = 0.125f;
  std::uint32_t raw;
  std::memcpy(&raw, &scale, 4);
  for (int i = 0; i < 4; ++i) info[24 + i] = std::uint8_t(raw >> (24 - 8 * i));
  info[28] = 0xFF, info[29] = 0x9C;  // -100
  info[30] = 0x00, info[31] = 0x64;
  const Bytes analog = ReadReply(info);
  ASSERT_TRUE(DecodeChannelInfo(analog, analog.size() - 1, cfg));
  EXPECT_EQ(cfg.Channels[0].Mull, "0.125");
  EXPECT_EQ(cfg.Channels[0].Min, "-100");
  info[1] = 4;
  cfg.CurrentChannel = 1;
  const Bytes fourth = ReadReply(info);
  EXPECT_FALSE(DecodeChannelInfo(fourth, fourth.size() - 1, cfg)) << "type 4";
  info[1] = 2;
  // For a discrete channel these four bytes give "-1". That value would not come from reading them
  // as a float, which is how an analog channel's scale is read.
  info[24] = 0xFF, info[25] = 0xFF, info[26] = 0xFF, info[27] = 0xFF;
  const Bytes discrete = ReadReply(info);
  ASSERT_TRUE(DecodeChannelInfo(discrete, discrete.size() - 1, cfg));
  EXPECT_EQ(cfg.Channels[1].Mull, "-1");
  EXPECT_EQ(cfg.AnalogCount, 1);
  EXPECT_EQ(cfg.DiscreteCount, 1);

  cfg.DiscreteMask = 0x0003;
  // Bytes 0 and 1 hold the status word, 2 and 3 the first analog value, 36 and 37 the discrete
  // word. With mask 0x0003 the discrete word 0x0002 gives bit 0 as 0 and bit 1 as 1. The row is
  // then sample 1, time 0, value -12, then 0 and 1.
  Bytes sample(42, 0);
  sample[2] = 0xFF, sample[3] = 0xF4;  // -12
  sample[37] = 0x02;                   // discrete word
  std::uint32_t count = 0;
  std::string text;
  const Bytes good = ReadReply(sample);
  EXPECT_TRUE(DecodeSample(good, good.size() - 1, cfg, count, text));
  EXPECT_EQ(text, "1,0,-12,0,1\r\n");
  sample[0] = 0x7F;  // the high byte of the status is not looked at
  // A status low byte of 1 makes the block not ready. It is refused and the sample count stays at
  // 1.
  sample[1] = 0x01;
  const Bytes notReady = ReadReply(sample);
  EXPECT_FALSE(DecodeSample(notReady, notReady.size() - 1, cfg, count, text));
  EXPECT_EQ(count, 1u);
}

}  // namespace
