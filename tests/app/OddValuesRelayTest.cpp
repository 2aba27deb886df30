// Values the item descriptions do not cover (a selection code outside its
// list, a signal code without a signal, bits above the field's width, numbers
// outside or without limits): read from the simulated relay and written back
// without an edit over either link, the relay holds exactly what it held.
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

void ExpectOddValuesShown() {
  for (const Shown& s : kOddShown) {
    SCOPED_TRACE(s.row);
    const TMenuPanel* row = RowNamed(s.menu, s.row);
    ASSERT_NE(row, nullptr);
    const QLineEdit* edit = s.phase == 1 ? row->CurrentEdit : s.phase == 2 ? row->PhaseEdit2 : row->PhaseEdit3;
    EXPECT_EQ(edit->text(), QString::fromUtf8(s.text));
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

TEST_F(OddValuesRelayTest, ReadAllAndWriteAllOverUsbLeaveTheRelayAsItWas) {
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
}

TEST_F(OddValuesRelayTest, ReadAllAndWriteAllOverModbusLeaveTheRelayAsItWas) {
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
}

}  // namespace
