#pragma once
// The MODBUS settings exchange with the real link on a pseudo-terminal: the
// fixture configuration open, the information window and the settings
// exchange installed, the engine's timer fired by hand, and the requests
// recorded on their way to the port.
#include "tests/support/HandTimer.h"
#include "tests/app/ByteDispatcherTestSupport.h"
#include "tests/app/AppRelaySupport.h"
#include "link/UnitComm.h"
#include "app/UnitInfo.h"

// The current value every row with a register shows, by register.
inline std::map<std::uint16_t, std::string> ShownValues() {
  std::map<std::uint16_t, std::string> values;
  for (const auto& rows : MenuRows)
    for (const TMenuPanel* row : rows)
      if (row && RowHasModbusValue(*row)) {
        // A number row shows its value scaled once its coefficient is known;
        // the value itself is what the relay holds.
        values[row->MbAddr] = row->GetLineType() == Ffloat ? std::to_string(row->Value)
                                                            : row->CurrentEdit->text().toStdString();
      }
  return values;
}

inline void ScrambleShownValues() {
  for (const auto& rows : MenuRows)
    for (TMenuPanel* row : rows)
      if (row) row->CurrentEdit->setText("?");
}

inline TMenuPanel* RowNamed(std::uint16_t menu, const char* name) {
  for (TMenuPanel* row : MenuRows.at(menu - 1u))
    if (row->NameLabel->text() == QString::fromUtf8(name)) return row;
  return nullptr;
}

class ModbusLinkTest : public ModbusExchangeTest {
 protected:
  void SetUp() override {
    ModbusExchangeTest::SetUp();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    info = std::make_unique<TInfo>();
    // Requests go out through the port; the test watches them.
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      frames.push_back({std::vector<std::uint8_t>(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1)), replyId});
      SPort->SendModbusFrame(frame, last, replyId);
    };
    OpenFixture();
    fromFile = ShownValues();
    InstallSettingsExchange(main->Host());
  }
  void TearDown() override {
    info.reset();
    port.reset();
    SPort = nullptr;
    ModbusExchangeTest::TearDown();
  }
  // The relay refuses a request that breaks the RTU silence, so every
  // exchange of these tests checks it.
  bool StartRelay(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--fault", "early"});
    relay = StartAppRelay(*port, "modbus", extra);
    return relay != nullptr;
  }
  // Runs an operation until it has ended (scheduler idle, nothing awaited).
  bool Run(std::uint16_t operation) {
    main->Host().StartOperation(operation);
    const bool ended = PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, 20000);
    // The half-second tick that releases the port after an exchange.
    main->TimerSysTimer();
    return ended;
  }
  // Waits until a read of `reg` is outstanding.
  bool AwaitsRead(std::uint16_t reg) const { return ReplyId == 8 && !frames.empty() && LastRegister() == reg; }
  bool AwaitRead(std::uint16_t reg) {
    return PumpUntil([&] { return AwaitsRead(reg); }, 10000);
  }

  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::map<std::uint16_t, std::string> fromFile;
};

