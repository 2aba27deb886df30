// Value texts, the alarm rule, presence masks and the clock of the
// measurement window.
#include <gtest/gtest.h>

#include "monitor/MsrFormat.h"
#include "monitor/MsrReplies.h"
#include "xml/XmlDocument.h"

namespace {

// Each case pins one text: TimeSec splits raw seconds into hours, minutes and seconds, so 3725 =
// 3600 + 2·60 + 5 reads "1 ч 2 м 5 с" and 65535 reads 18 h 12 min 15 s. The pr field is the number
// of decimal places, so Int 1234 with pr 2 reads 12.34 and 5 with pr 3 reads 0.005. A form other
// than TimeSec or Int gives an empty text.
TEST(MsrFormatTest, Counters) {
  const struct {
    const char* form;
    std::uint16_t pr;
    std::uint16_t raw;
    const char* text;
  } cases[] = {
      {"TimeSec", 0, 59, "59 сек"},        {"TimeSec", 0, 61, "1 мин 1 сек"},
      {"TimeSec", 0, 3600, "1 ч 0 сек"},   {"TimeSec", 0, 3725, "1 ч 2 м 5 с"},
      {"TimeSec", 0, 65535, "18 ч 12 м 15 с"}, {"TimeSec", 1, 595, "59.5 сек"},
      {"Int", 2, 1234, "12.34"},           {"Int", 0, 65535, "65535"},
      {"Int", 3, 5, "0.005"},              {"Other", 0, 5, ""},
  };
  // The streamed form and raw value name the failing case in the gtest message.
  for (const auto& c : cases) EXPECT_EQ(FormatCounter(c.form, c.pr, c.raw), c.text) << c.form << " " << c.raw;
  // 86400 seconds do not fit a register; the day wraps to 0.
  EXPECT_EQ(FormatCounter("TimeSec", 0, 0), "0 сек");
}

// FormatSel picks the semicolon-separated item at the given index. A trailing semicolon adds no
// item, so index 2 of a two-item list, or any index of an empty list, gives an empty text.
TEST(MsrFormatTest, SelectorsBitfieldsAndStates) {
  EXPECT_EQ(FormatSel("Местный;Дистанционный;Тест;", 1), "Дистанционный");
  EXPECT_EQ(FormatSel("Местный;Дистанционный;Тест", 2), "Тест");
  EXPECT_EQ(FormatSel("Местный;Дистанционный;", 2), "");
  EXPECT_EQ(FormatSel("", 0), "");
  // 5 is binary 0101: with four bits and lowest bit first the digits read 1, 0, 1, 0; with the
  // flag 0 they read highest bit first. Each digit is followed by a space.
  EXPECT_EQ(FormatBitfield(5, 4, 1), "1 0 1 0 ");
  EXPECT_EQ(FormatBitfield(5, 4, 0), "0 1 0 1 ");
  // 0x1FF has nine set bits and twelve are asked for, yet only eight digits come back.
  EXPECT_EQ(FormatBitfield(0x1FF, 12, 0), "1 1 1 1 1 1 1 1 ");  // at most eight bits
  EXPECT_EQ(FormatBitfield(5, 0, 1), "");
  // With first argument 0, a code of 0 reads as working, 7 as a failure and 300 as a fault. With
  // first argument 1 no text is given.
  EXPECT_EQ(FormatStatus(0, 0), "Исправно");
  EXPECT_EQ(FormatStatus(0, 7), "Отказ - 7");
  EXPECT_EQ(FormatStatus(0, 300), "Неиспр.- 300");
  EXPECT_EQ(FormatStatus(1, 7), "");
}

// PrimaryValueText prints a four-byte register value with the given number of decimal places, so
// the same magnitude shows "100.00" with two places and "-100" with none.
TEST(MsrFormatTest, ModbusMeasurementRegisters) {
  const std::uint8_t hundred[] = {0x42, 0xC8, 0x00, 0x00};
  EXPECT_EQ(PrimaryValueText(hundred, 2), "100.00");
  const std::uint8_t negative[] = {0xC2, 0xC8, 0x00, 0x00};
  EXPECT_EQ(PrimaryValueText(negative, 0), "-100");
  const std::uint8_t third[] = {0x3E, 0xAA, 0xAA, 0xAB};  // 0.33333334f
  EXPECT_EQ(PrimaryValueText(third, 3), "0.333");
  EXPECT_EQ(SecondaryValueText(0xFFF6, 1), "-1");
  // SecondaryValueText shifts the decimal point by the places given: 577 with one place reads 57.7
  // and 62 with three reads 0.062.
  EXPECT_EQ(SecondaryValueText(577, 1), "57.7");
  EXPECT_EQ(SecondaryValueText(62, 3), "0.062");
  // Read as signed, 0xFC18 is -1000, which shows dashes; 0x03E8 is 1000, which shows nothing;
  // 0xFF88 is -120, which shows as the angle.
  EXPECT_EQ(AngleText(0xFC18), "---");
  EXPECT_EQ(AngleText(0x03E8), "");
  EXPECT_EQ(AngleText(0xFF88), "-120");
}

// MaskFromText takes hexadecimal with a 0x prefix, including the full 32-bit range, or plain
// decimal. Unreadable or empty text gives 0.
TEST(MsrFormatTest, MaskTexts) {
  EXPECT_EQ(MaskFromText("0x7e"), 0x7Eu);
  EXPECT_EQ(MaskFromText("0xFFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(MaskFromText("126"), 126u);
  EXPECT_EQ(MaskFromText("0xZZ"), 0u);
  EXPECT_EQ(MaskFromText(""), 0u);
}

// Each mask bit enables one check, tested strictly against the four thresholds in order. Bit 2
// checks above 3.0 and gives 1; bit 4 checks above 2.0 and gives 2; bit 8 checks below 1.0 and
// gives 3; bit 16 checks below 0.0 and gives 4. Where two checks hit, as 3.5 under mask 2+4, the
// lower state wins. Bit 1 checks nothing.
TEST(MsrFormatTest, AlarmRule) {
  const TAlarmThresholds t{3.0, 2.0, 1.0, 0.0};
  const struct {
    std::uint16_t mask;
    double v;
    std::uint16_t state;
  } cases[] = {
      {2 + 8, 3.0, 0},  {2 + 8, 3.01, 1}, {2 + 8, 0.99, 3}, {2 + 8, 1.0, 0},
      {2 + 4, 3.5, 1},  {4, 3.5, 2},      {16, -0.1, 4},    {8 + 16, -0.1, 3},
      {0, 100, 0},      {1, 100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AlarmState(c.v, c.mask, t), c.state) << c.mask << " " << c.v;
}

// Seconds become day.month.year and hour:minute:second texts. The leap day of 2000 checks the day
// count across February. Six read fields (year, month, day, hour, minute, second) turn into the
// same text forms.
TEST(MsrFormatTest, ClockTextsDoNotDependOnTheLocale) {
  // 2026-03-05 07:08:09
  const TClockTexts texts = ClockTextsOfSeconds(1772694489);
  EXPECT_EQ(texts.date, "05.03.2026");
  EXPECT_EQ(texts.time, "07:08:09");
  std::uint16_t fields[6];
  ClockFieldsOfSeconds(951782400, fields);  // 2000-02-29 00:00:00
  EXPECT_EQ((std::vector<std::uint16_t>(fields, fields + 6)), (std::vector<std::uint16_t>{2000, 2, 29, 0, 0, 0}));
  const std::uint16_t read[6] = {2026, 12, 1, 23, 5, 0};
  EXPECT_EQ(ClockTextsOfFields(read).date, "01.12.2026");
  EXPECT_EQ(ClockTextsOfFields(read).time, "23:05:00");
}

// 0x06 sets bits 1 and 2, so the walk returns 1, then 2, then 0 once no set bit is left within the
// table size.
TEST(MsrRepliesTest, PresenceMasksWalkOnlyTheirTable) {
  std::uint64_t mask = 0;
  ASSERT_TRUE(PresenceMask({0x06}, 3, mask));
  TPollState poll;
  poll.Start(0, mask);
  EXPECT_EQ(NextPresentIndex(poll, 2, nullptr), 1);
  EXPECT_EQ(NextPresentIndex(poll, 2, nullptr), 2);
  EXPECT_EQ(NextPresentIndex(poll, 2, nullptr), 0);
  // Bit 0 alone names no entry.
  poll.Start(0, 0x01);
  EXPECT_EQ(NextPresentIndex(poll, 2, nullptr), 0);
  // A mask with every bit set never names an entry past a table of three.
  poll.Start(0, ~std::uint64_t{0});
  std::vector<int> found;
  while (const auto k = NextPresentIndex(poll, 3, nullptr)) found.push_back(k);
  EXPECT_EQ(found, (std::vector<int>{1, 2, 3}));
  // A table of 100 entries: bit 63 is the last one looked at (no shift by 64).
  poll.Start(0, std::uint64_t{1} << 63);
  EXPECT_EQ(NextPresentIndex(poll, 100, nullptr), 63);
  EXPECT_EQ(NextPresentIndex(poll, 100, nullptr), 0);
  // Skipped entries (hidden rows) are passed over.
  poll.Start(0, 0x0E);
  // 0x0E sets bits 1 to 3. The predicate is asked about entry 0 for bit 1 and skips it, so the
  // walk returns 2.
  EXPECT_EQ(NextPresentIndex(poll, 3, [](std::size_t entry) { return entry == 0; }), 2);
}

TEST(MsrRepliesTest, APresenceReplyShorterThanItsTableIsRefused) {
  std::uint64_t mask = 0;
  // A table of nine needs two bytes, so a single byte is refused. Bytes fill the mask from the low
  // end: 0xFF then 0x01 give 0x1FF.
  EXPECT_FALSE(PresenceMask({0xFF}, 9, mask));
  EXPECT_TRUE(PresenceMask({0xFF, 0x01}, 9, mask));
  EXPECT_EQ(mask, 0x1FFu);
  // Ten bytes for a table of nine are accepted, and only the first eight fit in the 64-bit mask.
  EXPECT_TRUE(PresenceMask({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9, mask));
  EXPECT_EQ(mask, 0x0807060504030201u);
  // The data stop at the byte count and never run into the CRC.
  const std::vector<std::uint8_t> frame = {5, 2, 3, 0x7E, 0xAA, 0xBB};  // count says 3, one byte and a CRC came
  // The count asks for three data bytes, but only 0x7E comes back, because the read stops at the
  // length passed in.
  EXPECT_EQ(ReplyData(frame, frame.size() - 1), (std::vector<std::uint8_t>{0x7E}));
}

// The walk reports both masks and turns each S into a row of the name followed by the L items. An
// S whose L precedes its name still yields a row, but with its values empty, and makes the walk
// return false.
TEST(MsrRepliesTest, ValueRepliesOfTheTextProtocol) {
  auto doc = TXmlDocument::Create();
  doc->ParseText(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><msrBmask>0x6</msrBmask><calcBmask>0x2</calcBmask>"
      "<S><name>Ia</name><L>1000.50;5.00;0;А;А;</L></S><S><L>1;2;3;</L><name>Ib</name></S>");
  std::vector<TRowTexts> rows;
  std::vector<std::uint64_t> masks;
  const bool ok = WalkMsrValues(
      *doc, [&](const TRowTexts& t) { rows.push_back(t); },
      [&](std::uint64_t m, std::uint64_t c) { masks = {m, c}; });
  // The last S had its L before its name: the reply does not count as read.
  EXPECT_FALSE(ok);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TRowTexts{"Ia", "1000.50", "5.00", "0", "А", "А"}));
  EXPECT_EQ(rows[1][1], "");
  EXPECT_EQ(masks, (std::vector<std::uint64_t>{6, 2}));

  // WalkChkValues formats each S by its type. Counters follow the FormatCounter rules, e.g. Int
  // with pr 2 gives 12.34 and TimeSec 3725 gives the three-part time; bitfields take their bit
  // count and order from bits and LSBFirst.
  doc->ParseText(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><bmask>0xE</bmask>"
      "<S><name>Ток</name><type>counter</type><V>12.34</V><pr>2</pr><L>Int</L></S>"
      "<S><name>Время</name><type>counter</type><V>3725</V><pr>0</pr><L>TimeSec</L></S>"
      "<S><name>Входы</name><type>bitfield</type><V>5</V><bits>4</bits><LSBFirst>1</LSBFirst></S>");
  rows.clear();
  std::uint64_t chk = 0;
  EXPECT_TRUE(WalkChkValues(*doc, [&](const TRowTexts& t) { rows.push_back(t); }, [&](std::uint64_t m) { chk = m; }));
  EXPECT_EQ(chk, 0xEu);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "12.34");
  EXPECT_EQ(rows[1][1], "1 ч 2 м 5 с");
  EXPECT_EQ(rows[2][1], "1 0 1 0 ");

  // The reply counts as read whenever it carries a time element; non-numeric contents give 0
  // seconds, and empty text is refused.
  std::int64_t seconds = -1;
  EXPECT_TRUE(ReadTimeReply("<time>1772694489</time>", seconds));
  EXPECT_EQ(seconds, 1772694489);
  EXPECT_TRUE(ReadTimeReply("<time>abc</time>", seconds));
  EXPECT_EQ(seconds, 0);
  EXPECT_FALSE(ReadTimeReply("", seconds));
}

// A counter outside the 64-bit range, or with precision 400, shows dashes. A value in range keeps
// its low 16 bits: 70000 − 65536 = 4464, and -1 becomes 65535.
TEST(MsrFormatTest, ACounterBeyondAnyRegisterShowsDashes) {
  struct Case {
    const char* v;
    const char* pr;
    const char* shown;
  } cases[] = {
      {"1e31", "0", "---"},  {"-1e31", "0", "---"}, {"1", "400", "---"},
      {"9.3e18", "0", "---"}, {"70000", "0", "4464"}, {"-1", "0", "65535"},  // in range: its low 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    auto doc = TXmlDocument::Create();
    doc->ParseText(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><S><name>Счёт</name><type>counter</type><V>") +
                   c.v + "</V><pr>" + c.pr + "</pr><L>Int</L></S>");
    std::vector<TRowTexts> rows;
    // A null mask callback is accepted.
    EXPECT_TRUE(WalkChkValues(*doc, [&](const TRowTexts& t) { rows.push_back(t); }, nullptr));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], c.shown);
  }
}

}  // namespace
