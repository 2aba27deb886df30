// MODBUS frames and value encodings of settings items, and the decoding of
// read replies into rows.
#include "tests/app/ByteDispatcherTestSupport.h"
#include "app/SettingsExchangeValues.h"
#include "xml/XmlConvert.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Finds a row by its caption; sets CurrentMenu/CurrentItem to it.
TMenuPanel* SelectRow(const std::string& name, std::uint16_t skip = 0) {
  // Walks menus in order, then their rows, skipping empty slots. `skip` counts down only on a
  // caption match, because the `&&` stops earlier otherwise, so skip 1 returns the second row with
  // that caption. CurrentMenu and CurrentItem are set 1-based. When nothing matches, nullptr is
  // returned and both globals stay as they were.
  for (std::size_t m = 0; m < MenuRows.size(); ++m)
    for (std::size_t i = 0; i < MenuRows[m].size(); ++i)
      if (MenuRows[m][i] && MenuRows[m][i]->NameLabel->text().toStdString() == name && skip-- == 0) {
        CurrentMenu = std::uint16_t(m + 1);
        CurrentItem = std::uint16_t(i + 1);
        return MenuRows[m][i];
      }
  return nullptr;
}

// Gives the bytes a UTF-8 literal has on the wire in code page 1251, so expected frames can be
// compared byte by byte.
Bytes Cp1251(const std::string& utf8) {
  const std::string a = Utf8ToAnsi(utf8, 1251);
  return {a.begin(), a.end()};
}

// A text row is written with function 0x10 as 8 registers (16 bytes), blank-padded or cut to 16.
// It is read with function 3 over the same 8 registers. The expected frames hold no CRC.
TEST(ModbusItemFrames, TextRowsAreSixteenBlankFilledBytes) {
  TMenuPanel row;
  row.SetLineType(Fstring);
  row.MbAddr = 0x0120;
  struct Case {
    std::string text;
    Bytes bytes;
  } cases[] = {
      {"AB", {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
      {"", Bytes(16, ' ')},
      // Characters go in the wire's code page; only the first 16 are sent.
      {"ПС 110 Лесная-подстанция", Cp1251("ПС 110 Лесная-по")},
  };
  for (const auto& c : cases) {
    row.ValueEdit->setText(QString::fromStdString(c.text));
    // Unit 5, function 0x10, register 0x0120 high byte first, count 0x0008, byte count 0x10, then
    // the 16 text bytes.
    Bytes expected = {5, 0x10, 0x01, 0x20, 0x00, 0x08, 0x10};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(ItemWriteFrame(5, row), expected) << c.text;
  }
  EXPECT_EQ(ItemReadFrame(5, row), (Bytes{5, 0x03, 0x01, 0x20, 0x00, 0x08}));
}

// The register holds the value times 10^Digits, rounded half to even, in 16-bit two's complement.
// For example, 12.34 with 2 places is 1234 (0x04D2) and -1.5 with 1 place is -15 (0xFFF1). With no
// places 2.5 gives 2 and 3.5 gives 4, and 0.001 with 3 places gives 1.
TEST(ModbusItemFrames, NumbersAreScaledRoundedHalvesToEvenAndKeepSixteenBits) {
  struct Case {
    std::uint16_t digits;
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {2, "12.34", 0x04D2}, {1, "-1.5", 0xFFF1}, {0, "2.5", 2}, {0, "3.5", 4}, {3, "0.001", 1},
  };
  for (const auto& c : cases) {
    TMenuPanel row;
    row.SetLineType(Ffloat);
    row.MbAddr = 0x0203;
    row.Digits = c.digits;
    row.MinValue = -100;
    row.MaxValue = 100;
    row.ValueEdit->setText(c.text);
    // Function 6 writes the single register, value high byte first.
    EXPECT_EQ(ItemWriteFrame(5, row), (Bytes{5, 0x06, 0x02, 0x03, std::uint8_t(c.value >> 8), std::uint8_t(c.value)}))
        << c.text;
  }
}

TEST(ModbusItemFrames, PhasesAreFiveBitsEachAndCommitIsFixed) {
  // Global list the phase names resolve against; it is cleared again before the test ends.
  AnalogSelNames = {"Нет", "Ia1", "Ib1", "Ic1"};
  TMenuPanel row;
  row.PhaseCount = 3;
  row.SetLineType(Fphases);
  row.MbAddr = 0x0200;
  const TListEntries list = {{"Нет", 0}, {"Ia1", 1}, {"Ib1", 2}, {"Ic1", 3}};
  row.ListItems = row.PhaseList2 = row.PhaseList3 = list;
  row.SetNumItem(0, "Ia1");
  row.SetNumItem2(0, "Ib1");
  row.SetNumItem3(0, "Ic1");
  // Five bits per phase: Ia1=1, Ib1=2 shifted 5, Ic1=3 shifted 10. That is 1 + 64 + 3072 = 3137 =
  // 0x0C41.
  EXPECT_EQ(ItemWriteFrame(5, row), (Bytes{5, 0x06, 0x02, 0x00, 0x0C, 0x41}));
  row.PhaseCount = 2;  // a phase beyond the row's count is 0
  // Only the first two phases count: 1 + 64 = 0x0041.
  EXPECT_EQ(ItemWriteFrame(5, row), (Bytes{5, 0x06, 0x02, 0x00, 0x00, 0x41}));
  AnalogSelNames.clear();
  // The commit frame always writes 0x54FC to register 0x0089; only the unit address varies.
  EXPECT_EQ(CommitFrame(7), (Bytes{7, 0x06, 0x00, 0x89, 0x54, 0xFC}));
}

class ModbusDecodeTest : public ModbusExchangeTest {
 protected:
  void SetUp() override {
    ModbusExchangeTest::SetUp();
    // Every decode test starts from the fixture's rows.
    OpenFixture();
  }
  bool Decode(Bytes frame) {
    // Appends the CRC so the frame arrives as a device reply would.
    frame = WithCrc(frame);
    return DecodeItemModbus(frame, frame.size() - 1);
  }
  // Reads the edit that shows the current value; tests below compare it with ValueEdit.
  static std::string ShownValue(const TMenuPanel* row) { return row->CurrentEdit->text().toStdString(); }
};

TEST_F(ModbusDecodeTest, ReadRepliesFillTheirRows) {
  // A scaled pick-up current: the register holds the setting (1.5 in
  // hundredths), the row shows it times the nominal current 5.
  TMenuPanel* current = SelectRow("Ток срабат., А");
  ASSERT_NE(current, nullptr);
  ASSERT_NE(current->Coef, 1.0f);
  const std::string fromFile = ShownValue(current);
  // Register 0x0064 is 100 hundredths, so the row's Value becomes 1.0 and the shown text is that
  // times Coef.
  EXPECT_TRUE(Decode({5, 3, 2, 0x00, 0x64}));  // 1.00
  EXPECT_NE(ShownValue(current), fromFile);
  EXPECT_EQ(current->Value, 1.0);
  EXPECT_EQ(ShownValue(current), current->ValueEdit->text().toStdString());
  EXPECT_FALSE(current->Changed);

  TMenuPanel* object = SelectRow("Объект");
  ASSERT_NE(object, nullptr);
  // Byte count 16; resize pads the data with zero bytes up to 16.
  Bytes text = {5, 3, 16};
  const Bytes name = Cp1251("  ЦЭС Восток");
  text.insert(text.end(), name.begin(), name.end());
  text.resize(3 + 16, 0);
  EXPECT_TRUE(Decode(text));
  EXPECT_EQ(ShownValue(object), "ЦЭС Восток");
  // Control characters at the ends go as blanks do: a file would not keep them.
  text = {5, 3, 16, '\t', 1, 'A', 0x7F, 'B', '\r'};
  text.resize(3 + 16, 0);
  EXPECT_TRUE(Decode(text));
  EXPECT_EQ(ShownValue(object), "A\x7F" "B");
}

TEST_F(ModbusDecodeTest, RepliesOfTheWrongSizeAreRefusedWithoutReadingPastTheirEnd) {
  TMenuPanel* object = SelectRow("Объект");
  ASSERT_NE(object, nullptr);
  const std::string before = ShownValue(object);
  // Byte count 16 announced, four data bytes there: nothing may be read behind them.
  EXPECT_FALSE(Decode({5, 3, 16, 'A', 'B', 'C', 'D'}));
  EXPECT_FALSE(Decode({5, 3, 2, 0, 1}));  // one register for a text row
  // Frames too short to hold a byte count, and an empty one, are refused as well.
  EXPECT_FALSE(DecodeItemModbus(Bytes{5, 3}, 1));
  EXPECT_FALSE(DecodeItemModbus(Bytes{}, 0));
  EXPECT_EQ(ShownValue(object), before);

  TMenuPanel* sel = SelectRow("АПВ");
  ASSERT_NE(sel, nullptr);
  ASSERT_EQ(sel->GetLineType(), Fsel);
  // A selection row takes one register, so a 4-byte reply is refused.
  EXPECT_FALSE(Decode({5, 3, 4, 0, 1, 0, 0}));
  EXPECT_FALSE(Decode({5, 6, 2, 0, 1}));  // not a read reply
}

TEST_F(ModbusDecodeTest, RowsWithoutRegisterOrHiddenAreNeverExchanged) {
  TMenuPanel* object = SelectRow("Объект");
  ASSERT_NE(object, nullptr);
  const std::uint16_t menu = CurrentMenu;
  const std::uint16_t item = CurrentItem;
  // Marks the row as having no register; NextModbusItem must then step past it.
  object->MbAddr = kNoModbusRegister;
  CurrentMenu = menu;
  EXPECT_NE(NextModbusItem(item - 1, true), item);
  ExchangeErrors = 0;
  dialogs.Then(DialogAnswer::PressYes);
  ReadSettingsModbus(true);
  // Answers every request frame, so the read runs to its end.
  AnswerAll();
  std::vector<std::uint16_t> registers;
  // The register address sits in bytes 2 and 3 of each request, high byte first.
  for (const auto& f : frames) registers.push_back(std::uint16_t(f.bytes[2] << 8 | f.bytes[3]));
  EXPECT_EQ(std::count(registers.begin(), registers.end(), kNoModbusRegister), 0);
  EXPECT_GT(registers.size(), 20u);
  // Hidden pages and rows are not read; the service menu (from 0x0500) is not either.
  for (std::size_t m = 0; m < MenuRows.size(); ++m)
    for (const TMenuPanel* row : MenuRows[m]) {
      const bool read = std::count(registers.begin(), registers.end(), row->MbAddr) > 0;
      // A row is expected in the read exactly when its page is visible, the row is not hidden and
      // its menu is not the service kind.
      const bool shown = MenuPages[m]->TabVisible() && !row->isHidden() && MenuStages[m].kind != MenuKindService;
      if (row->MbAddr != kNoModbusRegister) {
        EXPECT_EQ(read, shown) << row->NameLabel->text().toStdString();
      }
    }
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Считывание данных|Данные успешно считаны"}));
  EXPECT_TRUE(ReadNotSaved);
}

TEST_F(ModbusDecodeTest, AScaledNumberIsShownAndSentAlikeOverBothLinks) {
  // The pick-up current of МТЗ-1 stores 1.5 with two places and is shown
  // times the nominal current 5.
  TMenuPanel* current = SelectRow("Ток срабат., А");
  ASSERT_NE(current, nullptr);
  const std::uint16_t menu = CurrentMenu;
  EXPECT_EQ(ShownValue(current), "7.5");      // opened from the file
  // 0x0096 is 150 hundredths, 1.50, shown times 5 as 7.5.
  EXPECT_TRUE(Decode({5, 3, 2, 0x00, 0x96}));  // 1.50 read over MODBUS
  EXPECT_EQ(ShownValue(current), "7.5");
  // 7.33 is 1.466 unscaled: the device keeps 1.47, which both links send
  // and the row shows.
  current->ValueEdit->setText("7.33");
  EXPECT_EQ(AnsiToUtf8(ItemWriteCommand(MenuStages[menu - 1], *current), 1251), "SETSVAL 3 1 196610 1.47");
  // 7.33 / 5 = 1.466 rounds to 1.47, register 147 = 0x0093 at 0x0201. The row then shows 1.47 × 5
  // = 7.35.
  EXPECT_EQ(ItemWriteFrame(5, *current), (Bytes{5, 0x06, 0x02, 0x01, 0x00, 0x93}));
  EXPECT_EQ(current->ValueEdit->text(), "7.35");
}

TEST_F(ModbusDecodeTest, ValuesThatCannotGoOutWholeStopTheWriteBeforeAnythingIsSent) {
  struct Case {
    const char* row;
    const char* text;  // typed; empty: the value `read` from a file
    const char* why;
    const char* read = "";
  } cases[] = {
      {"Время срабат., с", "700", "значение 700 не помещается в регистр MODBUS"},  // 70000 hundredths
      {"Modbus четн.", "", "значение 70000 не помещается в регистр MODBUS", "70000"},
      // Two places: the register would make it 1.51.
      {"Время срабат., с", "", "у значения 1.506 больше знаков после точки, чем хранит регистр MODBUS (2)", "1.506"},
      // Named as the row shows it, times the nominal current 5.
      {"Ток срабат., А", "5000", "значение 5000 не помещается в регистр MODBUS"},  // 1000 in the relay
      {"Ток срабат., А", "", "у значения 7.525 больше знаков после точки, чем хранит регистр MODBUS (2)", "1.505"},
      {"Объект", "ЦЭС Запад-Восток-1", "текст длиннее 16 символов"},
      {"Объект", "ЦЭС ☆", "символ текста не передается устройству"},
      {"Объект", "ERROR 7", "слово ERROR в тексте"},
      {"Объект", "a\tb", "управляющий символ в тексте"},
  };
  // The fixture's device name lets the write go on; this lambda does not set AccessLevel, so it is
  // set here.
  main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
  AccessLevel = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row + std::string(" ") + c.text);
    // Reopening per case keeps one case's edits out of the next.
    CloseConfiguration();
    OpenFixture();
    frames.clear();
    dialogs.calls.clear();
    TMenuPanel* row = SelectRow(c.row);
    ASSERT_NE(row, nullptr);
    const std::string place = "Пункт: " + row->NumLabel->text().toStdString() + " " + c.row;
    // An empty typed text loads `read` into the item record and applies it as opening a file does,
    // through the setter for the row's type.
    if (*c.text == 0) {
      ClearItemRecord();
      XmlItem.V = c.read;
      ASSERT_TRUE(row->GetLineType() == Ffloat ? SetRowFloat(true) : SetRowSel(true));
    } else {
      // Raising the bound keeps the range check from clamping the typed value first, so the
      // refusal comes from the register or text check.
      row->MaxValue = 1000;
      row->ValueEdit->setText(QString::fromUtf8(c.text));
    }
    dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
    WriteSettingsToDevice();
    // No frame at all: every item is checked before the first request.
    EXPECT_TRUE(frames.empty());
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().caption, "Запись данных");
    const std::string& text = dialogs.calls.back().text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_NE(text.find(place), std::string::npos) << text;
    EXPECT_NE(text.find("Ничего не записано."), std::string::npos) << text;
    EXPECT_FALSE(WriteInProgress);
    EXPECT_TRUE(ControlsEnabled());
  }
}

TEST_F(ModbusDecodeTest, AnAddressThatIsNoNumberEndsTheExchangeWithoutARequest) {
  for (const char* address : {"abc", "0", "300", ""}) {
    dialogs.calls.clear();
    PortSettings.ModbusAddress = address;
    // Controls are disabled first, so the test sees the refused exchange enable them again.
    main->Host().EnableControls(false);
    EXPECT_NO_THROW(ReadSettingsModbus(true));
    EXPECT_TRUE(frames.empty()) << address;
    EXPECT_EQ(Shown(), std::vector<std::string>{std::string("Ошибка соединения|Неверный адрес устройства MODBUS: ") +
                                                address});
    EXPECT_EQ(ReplyId, 0);
    EXPECT_TRUE(ControlsEnabled());
  }
}

}  // namespace
