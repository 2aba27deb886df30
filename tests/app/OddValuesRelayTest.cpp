// Values the item descriptions do not cover (a selection code outside its
// list, a signal code without a signal, bits above the field's width, numbers
// outside or without limits): read from the simulated relay and written back
// without an edit over either link, the relay holds exactly what it held; the
// new-value lists show those values until the user picks an entry, and a
// write then sends the entry picked.
#include <QCheckBox>
#include <chrono>
#include <map>
#include <string>

#include "tests/app/ByteDispatcherRelaySupport.h"
#include "link/Crc16.h"
#include "xml/XmlNode.h"

namespace {

using namespace std::chrono_literals;
using Values = std::map<std::string, std::string>;

// The menus of the fixture as "index stage".
const char* const kMenus[] = {"1 0", "2 0", "3 0", "3 1", "3 2", "4 0", "5 0", "6 0", "7 0"};

// What the current-value column shows for the values of prk10m_odd.xml.
struct Shown {
  std::uint16_t menu;
  const char* row;
  int phase;  // 1..3 for phases rows
  const char* text;
};
const Shown kOddShown[] = {
    {2, "Modbus четн.", 1, "5 (вне описания)"},
    {2, "Время сброса, с", 1, "75 (вне описания)"},
    {2, "Инверсия реле", 1, "0x35 (вне описания)"},
    {2, "Схема ТТ", 1, "5 (вне описания)"},
    {2, "Вход 4", 1, "12 (вне описания)"},
    {3, "Блокировка от", 1, "2047 (вне описания)"},
    {3, "Фазы", 1, "Ia1"},
    {3, "Фазы", 3, "Ua (вне описания)"},
};

TRowCombo* BoxOf(const TMenuPanel* row, int phase) {
  return phase == 1 ? row->SelCombo : phase == 2 ? row->PhaseCombo2 : row->PhaseCombo3;
}

// The current value, and the new-value list where the row has one, show
// each value as it is.
void ExpectOddValuesShown() {
  for (const Shown& s : kOddShown) {
    SCOPED_TRACE(s.row);
    const TMenuPanel* row = RowNamed(s.menu, s.row);
    ASSERT_NE(row, nullptr);
    const QLineEdit* edit = s.phase == 1 ? row->CurrentEdit : s.phase == 2 ? row->PhaseEdit2 : row->PhaseEdit3;
    EXPECT_EQ(edit->text().toStdString(), s.text);
    if (const TRowCombo* box = BoxOf(row, s.phase)) {
      EXPECT_EQ(box->ShownText().toStdString(), s.text);
    }
  }
}

// Entries the user picks where the relay's values are odd: another entry,
// and the entry the list falls back to, and what the relay holds after a
// write: a selection code, or the phases.
struct Picked {
  std::uint16_t menu;
  const char* row;
  int phase;
  const char* entry;
  int code;
};
const Picked kPicked[] = {
    {2, "Modbus четн.", 1, "Нечет", 2},
    {2, "Вход 4", 1, "3I0", 7},
    {3, "Блокировка от", 1, "Нет", 0},
    {3, "Фазы", 3, "Нет", 1 | 2 << 5},  // Ia1 and Ib1 stay, phase C none
};

void PickEntries() {
  for (const Picked& p : kPicked) {
    SCOPED_TRACE(p.row);
    TRowCombo* box = BoxOf(RowNamed(p.menu, p.row), p.phase);
    const int index = box->findText(QString::fromUtf8(p.entry));
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    emit box->activated(index);  // as a click in the list does
    EXPECT_EQ(box->ShownText().toStdString(), p.entry);
  }
}

// After the write and its read-back every list shows the entry picked.
void ExpectPickedShown() {
  for (const Picked& p : kPicked) {
    SCOPED_TRACE(p.row);
    const TMenuPanel* row = RowNamed(p.menu, p.row);
    EXPECT_EQ(BoxOf(row, p.phase)->ShownText().toStdString(), p.entry);
    EXPECT_EQ((p.phase == 1 ? row->CurrentEdit : row->PhaseEdit3)->text().toStdString(), p.entry);
  }
}

// Every item's value in the relay (V, or PLS of phases), by item id, asked
// over the text protocol while the program has let go of the line.
Values UsbRelayValues(relaysim::testing::RelaysimProcess& relay) {
  Values values;
  if (!relay.OpenLine()) return values;
  for (const char* menu : kMenus) {
    relay.Write("GETSUBITEMS " + std::string(menu) + " 0\n");
    auto doc = TXmlDocument::Create();
    doc->ParseText(std::string(kReplyDeclaration) + "<MENU>" + relay.ReadLine(3000ms) + "</MENU>");
    const TXmlNode* root = doc->RootElement();
    const TXmlNode* smenu = root && root->ChildCount() > 0 ? root->ChildAt(0) : nullptr;
    for (int i = 0; smenu && i < smenu->ChildCount(); ++i) {
      const TXmlNode* s = smenu->ChildAt(i);
      if (!s || s->NodeName() != "S") continue;
      for (int j = 0; j < s->ChildCount(); ++j)
        if (s->ChildAt(j)->NodeName() == "V" || s->ChildAt(j)->NodeName() == "PLS")
          values[s->AttributeValueUtf8("id")] = s->ChildAt(j)->ValueUtf8();
    }
  }
  relay.CloseLine();
  return values;
}

// The registers of every row that has some, read from the relay directly.
Values ModbusRelayRegisters(relaysim::testing::RelaysimProcess& relay) {
  Values values;
  if (!relay.OpenLine()) return values;
  for (const auto& rows : MenuRows)
    for (const TMenuPanel* row : rows) {
      if (!RowHasModbusValue(*row)) continue;
      const std::uint8_t count = IsTextRow(*row) ? 8 : 1;
      const std::vector<std::uint8_t> frame =
          WithCrc({5, 0x03, std::uint8_t(row->MbAddr >> 8), std::uint8_t(row->MbAddr), 0, count});
      relay.Write(std::string(frame.begin(), frame.end()));
      values[std::to_string(row->MbAddr)] = relay.ReadBytes(5u + 2u * count, 2000ms);
    }
  relay.CloseLine();
  return values;
}


class OddValuesRelayTest : public ModbusLinkTest {
 protected:
  bool StartOddRelay(const char* protocol) {
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(
        std::vector<std::string>{"--protocol", protocol, "--settings", AppFixturePath("prk10m_odd.xml")});
    return relay->Started();
  }
  bool RunUntilDialogs(std::size_t count) {
    return PumpUntil([&] { return dialogs.calls.size() >= count && ReplyId == 0 && OperationCode == 0; }, 30000);
  }
};

TEST_F(OddValuesRelayTest, OverUsbAWriteSendsTheKeptValuesUntilAnEntryIsPicked) {
  CloseConfiguration();
  ASSERT_TRUE(StartOddRelay("usb"));
  const Values before = UsbRelayValues(*relay);
  ASSERT_EQ(before.at("131078"), "5");  // "Modbus четн."
  main->Host().CommandSender = [](const std::string& command, std::uint16_t replyId) {
    SPort->SendCommand(command, replyId, true);
  };
  PortSettings.ModbusMode = 0;
  PortSettings.UsbPortName = relay->Path();
  PortSettings.UsbBaudRate = "115200";
  port->ListPorts = [this] { return std::vector<std::string>{relay->Path()}; };
  port->AutoPort->setChecked(false);

  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Считывание данных|Данные успешно считаны");
  ExpectOddValuesShown();
  EXPECT_EQ(RowNamed(2, "Коэф. ТТ")->CurrentEdit->text(), "7000");  // the relay gives no limits

  main->TimerSysTimer();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  main->Host().StartOperation(2);
  ASSERT_TRUE(RunUntilDialogs(4)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Запись текущего меню|Данные успешно записаны");
  ExpectOddValuesShown();  // read back after the write
  main->TimerSysTimer();
  EXPECT_EQ(UsbRelayValues(*relay), before);

  // The entries picked are what the next write sends; nothing else moves.
  PickEntries();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  main->Host().StartOperation(2);
  ASSERT_TRUE(RunUntilDialogs(6)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Запись текущего меню|Данные успешно записаны");
  ExpectPickedShown();
  main->TimerSysTimer();
  Values expected = before;
  for (const Picked& p : kPicked)
    expected[std::to_string(RowNamed(p.menu, p.row)->Id)] =
        p.phase == 1 ? std::to_string(p.code) : std::to_string(p.code & 31) + ";" + std::to_string(p.code >> 5 & 31) + ";0;";
  EXPECT_EQ(UsbRelayValues(*relay), expected);
}

TEST_F(OddValuesRelayTest, OverModbusAWriteSendsTheKeptValuesUntilAnEntryIsPicked) {
  // The open file holds ordinary values; the relay's odd ones replace them.
  ASSERT_TRUE(StartOddRelay("modbus"));
  UseModbusPort(relay->Path());
  const Values before = ModbusRelayRegisters(*relay);
  ASSERT_FALSE(before.empty());

  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Считывание данных|Данные успешно считаны");
  ExpectOddValuesShown();
  // The open file gives this row limits 1 .. 5000.
  EXPECT_EQ(RowNamed(2, "Коэф. ТТ")->CurrentEdit->text(), "7000 (вне описания)");

  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Запись данных|Данные успешно записаны");
  ExpectOddValuesShown();
  EXPECT_EQ(ModbusRelayRegisters(*relay), before);

  // The entries picked are what the next write sends; nothing else moves.
  PickEntries();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Запись данных|Данные успешно записаны");
  ExpectPickedShown();
  Values expected = before;
  for (const Picked& p : kPicked) {
    const std::vector<std::uint8_t> reply = WithCrc({5, 0x03, 2, std::uint8_t(p.code >> 8), std::uint8_t(p.code)});
    expected[std::to_string(RowNamed(p.menu, p.row)->MbAddr)] = std::string(reply.begin(), reply.end());
  }
  EXPECT_EQ(ModbusRelayRegisters(*relay), expected);
}

}  // namespace
