// Reading the measurement window's values and the device clock, over the USB
// text protocol and over MODBUS, and setting the clock.
#include <QAction>
#include <QScrollArea>
#include <exception>
#include <memory>
#include <optional>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/ReplyIds.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitMsr.h"
#include "settings/MessageDialog.h"
#include "xml/XmlDocument.h"

namespace {

// RequestValues compares the window title with this caption. While they match and Info exists, it
// asks Info for the device information instead of requesting values.
const char* const kPlainCaption = "ИЗМЕРЕНИЕ И КОНТРОЛЬ";
const char* const kReadError = "Ошибка считывания значений";

// Any nonzero ModbusMode selects MODBUS; zero selects the USB text protocol.
bool IsModbus() { return PortSettings.ModbusMode != 0; }

void Message(const char* caption, const std::string& text, std::uint8_t kind) {
  MessageDialog(caption, text, kind, 0, false, false);
}

// Without a host or a sender callback the command is dropped without any notice.
void SendText(const std::string& command, std::uint16_t replyId) {
  if (ExchangeHost && ExchangeHost->CommandSender) ExchangeHost->CommandSender(command, replyId);
}

// Function, start and quantity (or value), each word high byte first.
void SendRequest(std::uint8_t function, std::uint16_t start, std::uint16_t quantity, std::uint16_t replyId) {
  SendModbusRequest({0, function, std::uint8_t(start >> 8), std::uint8_t(start & 0xFF), std::uint8_t(quantity >> 8),
                     std::uint8_t(quantity & 0xFF)},
                    replyId);
}

// An empty name stands for "no device answered" in every caller here.
std::string Identify() { return ExchangeHost && ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string(); }

void DumpTrace() {
  if (TraceOn) DumpDebugLog();
}

// A reply too short to hold the function byte gives 0, which no case accepts, so the reply counts
// as failed.
std::uint8_t FunctionOf(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  return bytes.size() > 1 && lastIndex >= 1 ? bytes[1] : 0;
}

std::uint8_t ByteCountOf(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  return bytes.size() > 2 && lastIndex >= 2 ? bytes[2] : 0;
}

// Table 0 is the measured table; any other value selects the computed one.
const std::vector<TMsrMask>& PollMeasurements(std::uint8_t table) { return table == 0 ? MsrTable : CalcMsrTable; }

}  // namespace

// ---------------------------------------------------------------------------
// Start of a reading.

void TMsr::ReleaseAfterFailure() {
  // Automatic reading is switched off through ToggleAutoRead; otherwise only the read controls are
  // enabled again. In both cases the host is then returned to idle.
  if (MsrAutoRead) ToggleAutoRead();
  else EnableReadControls(true);
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

// Two paths. While rows are shown, only a still-matching device lets the reading go on. With an
// empty window, the device is identified, confirmed if it is not the one shown, and the
// configuration is taken from the file or, over the text link, fetched from the device.
void TMsr::ReadValues() {
  if (!ExchangeHost) return;
  // The device whose values the window shows; the program's device name
  // changes only when a device answers.
  const QString shown = DeviceNames[2];
  // Rows with no device name behind them are removed before anything is compared.
  if (shown.isEmpty() && !MsrRows.empty()) ClearWindow();
  const bool rowsExist = !MsrRows.empty() || !ChkRows.empty();
  if (rowsExist) {
    const std::string name = Identify();
    // Either no answer or a different device answering: the shown rows no longer belong to what is
    // connected.
    if (name.empty() || QString::fromStdString(name) != shown) {
      SetAutoLed(false);
      if (MsrAutoRead) ToggleAutoRead();
      Message("Поиск устройства", name.empty() ? NoDeviceText("Потеря соединения") : "Потеря соединения", 4);
      ReleaseAfterFailure();
      return;
    }
    DeviceName = shown;
    // Rows exist but the measurement count is zero, so the configuration behind them is gone.
    if (MsrCount != 0) {
      if (!MsrAutoRead) {
        ExchangeHost->EnableControls(false);
        EnableReadControls(false);
      }
      SetAutoLed(true);
      RequestValues();
      return;
    }
    SetAutoLed(false);
    Message("Измерение", "Потеря даных конфигурации измерения", 3);
    TraceOn = false;
    ReleaseAfterFailure();
    return;
  }
  if (Info) Info->FillFromConfig();
  const std::string name = Identify();
  if (name.empty()) {
    Message("Поиск устройства", NoDeviceText("Устройство не подключено"), 3);
    ReleaseAfterFailure();
    return;
  }
  // A different device needs the user's consent; only the answer 1 lets the reading go on.
  if (QString::fromStdString(name) != shown)
    ExchangeScope = MessageDialog("Поиск устройства", "Подключено устройство: " + name + "\nСчитать данные?", 2, 3,
                                  false, false);
  else
    ExchangeScope = 1;
  if (ExchangeScope != 1) {
    ReleaseAfterFailure();
    return;
  }
  DeviceName = QString::fromStdString(name);
  DeviceNames[2] = DeviceName;
  ClearDisplay(0);
  if (!MsrAutoRead) {
    ExchangeHost->EnableControls(false);
    EnableReadControls(false);
  }
  SetAutoLed(true);
  // A configuration file on disk spares the fetch over the link.
  if (LoadMsrConfigFile(ExeDir, RirevMode)) {
    RequestValues();
    return;
  }
  if (IsModbus()) {
    SetAutoLed(false);
    Message("Поиск конфигурации",
            "Не найден файл конфигурации измерения: PRK10M.smr\nФайл можно считать с устройства по USB", 3);
    TraceOn = false;
    ReleaseAfterFailure();
    return;
  }
  // Purpose 1 makes ConfigReply end with a success message after saving, instead of going on to
  // the values.
  if (RirevMode) TraceOn = true;
  MsrConfigPurpose = 1;
  SendText("GETALLMSR", TextMsrConfig);
}

void TMsr::RequestValues() {
  if (RirevMode) TraceOn = true;
  // Over MODBUS, both counts being zero means the configuration file held no measurements.
  if (IsModbus() && MsrCount == 0 && CalcMsrCount == 0) {
    SetAutoLed(false);
    Message("Поиск конфигурации",
            "Ошибка файла конфигурации измерения: PRK10M.smr\nФайл можно считать с устройства по USB", 3);
    TraceOn = false;
    ReleaseAfterFailure();
    return;
  }
  if (windowTitle() == QString::fromUtf8(kPlainCaption) && Info) {
    PendingAction = PendingMeasurements;
    Info->RequestInfo();
    return;
  }
  SendFirstValueRequest();
}

void TMsr::ContinueAfterInfo() {
  SetCaption(true);
  SendFirstValueRequest();
}

// The text link asks for all values in one command. MODBUS first reads MsrCount+1 discrete inputs
// as the presence mask, and PollTable 0 makes the later replies index MsrTable.
void TMsr::SendFirstValueRequest() {
  if (!IsModbus()) {
    SendText("GETMSR", TextMsrValues);
    return;
  }
  MsrUnit.Poll.PollTable = 0;
  SendRequest(2, MsrStartAddr, static_cast<std::uint16_t>(MsrCount + 1), ByteMsrPresence);
}

void TMsr::ReadFileMClick() {
  // The fetch is no operation of the scheduler and cannot wait for its turn:
  // it starts only on an idle link (the item is disabled otherwise).
  if (!ExchangeHost || IsModbus() || !MayStartExchange()) return;
  // Fetches the configuration with purpose 1, so the result is saved and reported without reading
  // values.
  const std::string name = Identify();
  if (name.empty()) {
    Message("Поиск устройства", NoDeviceText("Устройство не подключено"), 3);
    ReleaseAfterFailure();
    return;
  }
  ExchangeHost->EnableControls(false);
  EnableReadControls(false);
  SetAutoLed(true);
  if (RirevMode) TraceOn = true;
  MsrConfigPurpose = 1;
  SendText("GETALLMSR", TextMsrConfig);
}

// ---------------------------------------------------------------------------
// Ends.

void TMsr::EndReading() {
  // An automatic reading hands control back to the host's auto-read cycle; a manual one re-enables
  // the controls and goes idle.
  SetAutoLed(false);
  // Every reading writes its trace, an automatic one too (else the trace
  // would only grow while the readings repeat).
  DumpTrace();
  if (MsrAutoRead) {
    if (ExchangeHost) ExchangeHost->StartAutoRead();
    return;
  }
  EnableReadControls(true);
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

// Only parse failures of text replies clear the window; the exception path keeps what is shown.
void TMsr::FailReading(const std::string& caption, const std::string& text, bool clearWindow) {
  SetAutoLed(false);
  DumpTrace();
  MessageDialog(caption, text, 4, 0, false, false);
  EnableReadControls(true);
  if (ExchangeHost) ExchangeHost->EnableControls(true);
  if (clearWindow) ClearWindow();
  if (ExchangeHost) ExchangeHost->StartOperation(OpIdle);
}

void TMsr::ReadValuesFailed() {
  SetAutoLed(false);
  Message("Измерение", kReadError, 4);
  DumpTrace();
  ShowBoxes(true, true);
  ReleaseAfterFailure();
}

// Clearing the configuration first leaves no partly parsed tables behind.
void TMsr::ConfigFailed() {
  ResetMsrConfig();
  SetAutoLed(false);
  DumpTrace();
  MsrConfigPurpose = 0;
  Message("Измерение", "Ошибка считывания конфигурации измерения", 4);
  ReleaseAfterFailure();
}

void TMsr::ResetAfterLostLink() {
  SetAutoLed(false);
  // The buttons are set back to match the auto-read flag, since the lost link may have interrupted
  // a toggle.
  ButStartMsr->setChecked(MsrAutoRead);
  AutoReadM->setChecked(MsrAutoRead);
  EnableReadControls(true);
  // A configuration fetch that broke off leaves nothing half-read behind.
  if (MsrConfigPurpose != 0) {
    MsrConfigPurpose = 0;
    ResetMsrConfig();
  }
}

// ---------------------------------------------------------------------------
// Text replies.

void TMsr::TextReply(std::uint16_t id, const std::string& reply) {
  try {
    // The text replies form a chain: values, then control values and the clock if the control
    // panel is visible, then the diagram and the end of the reading.
    switch (id) {
      case TextMsrConfig:
      case TextControlConfig:
        ConfigReply(id, reply);
        return;
      case TextMsrValues:
        if (!ParseMsrValues(reply)) {
          FailReading("Измерение", kReadError, true);
          return;
        }
        // A hidden control panel skips both the control values and the clock.
        if (CtrPanel->isVisibleTo(this)) {
          SendText("GETCHECK", TextControlValues);
          return;
        }
        DrawVectorDiagram();
        EndReading();
        return;
      case TextControlValues:
        if (!ParseChkValues(reply)) {
          FailReading("Контроль", kReadError, true);
          return;
        }
        SendText("TIMEGET", TextDeviceTime);
        return;
      case TextDeviceTime: {
        std::int64_t seconds = 0;
        if (ReadTimeReply(reply, seconds)) {
          const TClockTexts texts = ClockTextsOfSeconds(seconds);
          ShowDeviceTime(texts.date, texts.time);
        } else {
          Message("Контроль", "Ошибка считывания времени", 4);
        }
        ShowBoxes(false, true);
        DrawVectorDiagram();
        EndReading();
        return;
      }
      case TextTimeSet:
        EnableReadControls(true);
        if (ExchangeHost)
          reply == "OK" ? ExchangeHost->EndExchange("Синхронизация времени", "Время успешно синхронизировано", 1)
                        : ExchangeHost->EndExchange("Синхронизация времени", "Ошибка синхронизации", 4);
        return;
      default:
        return;
    }
  } catch (const std::exception&) {
    // ReplyId is cleared before reporting, so no further reply is taken for the one that failed.
    ReplyId = 0;
    FailReading("Измерение", kReadError, false);
  }
}

// The order of a reply's elements means nothing: a changed presence mask
// clears the rows before the rows of the same reply are shown, wherever the
// mask stands in it.
bool TMsr::ParseMsrValues(const std::string& reply) {
  // Rows are buffered so that the mask is applied before them. Rows read before a failure are
  // still shown, and the result only decides whether the caller reports an error.
  if (reply.empty()) return false;
  auto doc = TXmlDocument::Create();
  doc->ParseText(std::string(kReplyDeclaration) + reply);
  if (doc->HasDocType()) doc = TXmlDocument::Create();  // a reply with one is no reply
  std::vector<TRowTexts> rows;
  std::optional<std::array<std::uint64_t, 2>> masks;
  const bool ok = WalkMsrValues(
      *doc, [&rows](const TRowTexts& texts) { rows.push_back(texts); },
      [&masks](std::uint64_t msr, std::uint64_t calc) { masks = std::array<std::uint64_t, 2>{msr, calc}; });
  if (masks) {
    // The first mask is only stored; a changed mask clears the measurement rows that are already
    // shown.
    if (!MsrRows.empty() && *masks != MsrBmask) ClearDisplay(1);
    MsrBmask = *masks;
  }
  for (const TRowTexts& texts : rows) {
    // UpdateMsrRow reads the member RowTexts, so each row is placed there in turn and the member
    // is reset afterwards.
    RowTexts = texts;
    UpdateMsrRow();
  }
  RowTexts = {};
  ShowBoxes(true, false);
  return ok;
}

bool TMsr::ParseChkValues(const std::string& reply) {
  if (reply.empty()) return false;
  auto doc = TXmlDocument::Create();
  doc->ParseText(std::string(kReplyDeclaration) + reply);
  if (doc->HasDocType()) doc = TXmlDocument::Create();  // a reply with one is no reply
  std::vector<TRowTexts> rows;
  std::optional<std::uint64_t> mask;
  const bool ok = WalkChkValues(
      *doc, [&rows](const TRowTexts& texts) { rows.push_back(texts); }, [&mask](std::uint64_t m) { mask = m; });
  if (mask) {
    if (!ChkRows.empty() && *mask != ChkBmask) ClearDisplay(2);
    ChkBmask = *mask;
  }
  for (const TRowTexts& texts : rows) {
    RowTexts = texts;
    UpdateChkRow();
  }
  RowTexts = {};
  return ok;
}

void TMsr::ConfigReply(std::uint16_t id, const std::string& reply) {
  auto doc = TXmlDocument::Create();
  // The reply is a sequence of elements, so it is wrapped in an MSRMASK root to make a single
  // document.
  doc->ParseText(std::string(kReplyDeclaration) + "<MSRMASK>" + reply + "</MSRMASK>");
  if (doc->HasDocType()) doc = TXmlDocument::Create();  // a reply with one is no reply
  // The measurement part resets the configuration before parsing it. The control part then parses
  // into the same configuration without a reset, and only after it is read are the files saved.
  if (id == TextMsrConfig) {
    ResetMsrConfig();
    if (reply.empty() || !ParseMsrMask(*doc)) {
      ConfigFailed();
      return;
    }
    SendText("GETALLCHECK", TextControlConfig);
    return;
  }
  if (reply.empty() || !ParseMsrMask(*doc)) {
    ConfigFailed();
    return;
  }
  if (!SaveMsrConfigFiles(ExeDir, RirevMode)) {
    SetAutoLed(false);
    DumpTrace();
    MsrConfigPurpose = 0;
    Message("Сохранение файла конфигурации", "Невозможно сохранить на диск файл конфигурации измерения", 4);
    ReleaseAfterFailure();
    return;
  }
  // The purpose is copied and cleared before acting on it. Purpose 0 continues with the values, 1
  // reports success and 2 exports the MODBUS map.
  const std::uint16_t purpose = MsrConfigPurpose;
  MsrConfigPurpose = 0;
  if (purpose == 0) {
    PendingAction = PendingMeasurements;
    if (Info) Info->RequestInfo();
    else SendFirstValueRequest();
    return;
  }
  SetAutoLed(false);
  DumpTrace();
  if (purpose == 1) Message("Считывание конфигурации", "Конфигурация измерения успешно считана", 1);
  EnableReadControls(true);
  if (purpose == 2) ExportModbusMap();
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

// ---------------------------------------------------------------------------
// MODBUS replies.

bool TMsr::IsRowHidden(std::size_t entry, bool calc) const {
  // Rows are matched by name and primary unit; the first match decides. An index past the table
  // counts as hidden, and a row not yet shown is not hidden.
  const std::vector<TMsrMask>& table = calc ? CalcMsrTable : MsrTable;
  if (entry >= table.size()) return true;
  for (const TMsrData& row : MsrRows)
    if (row.name->text().toStdString() == table[entry].name && row.unit1->text().toStdString() == table[entry].unit1)
      return !row.visible;
  return false;
}

// The RowTexts slots are filled in order: 0 name, 4 and 5 units here, then 1 primary, 2 secondary
// and 3 angle from the three replies. Two registers at mbaddr_kt hold the four-byte float.
void TMsr::RequestCoefficient() {
  TPollState& poll = MsrUnit.Poll;
  const TMsrMask& entry = PollMeasurements(poll.PollTable)[poll.PollEntry];
  RowTexts = {};
  RowTexts[0] = entry.name;
  RowTexts[4] = entry.unit1;
  RowTexts[5] = entry.unit2;
  SendRequest(static_cast<std::uint8_t>(entry.mfunc), entry.mbaddr_kt, 2, ByteMsrCoefficient);
}

void TMsr::RequestNextMeasurement() {
  TPollState& poll = MsrUnit.Poll;
  while (true) {
    const bool calc = poll.PollTable == 1;
    const auto skip = [this, calc](std::size_t entry) { return IsRowHidden(entry, calc); };
    // A nonzero result is a one-based index. Zero ends the table: table 0 moves on to table 1 with
    // the computed mask, and table 1 moves on to the switch panel.
    if (const std::uint16_t index = NextPresentIndex(poll, PollMeasurements(poll.PollTable).size(), skip)) {
      poll.PollEntry = static_cast<std::uint16_t>(index - 1);
      RequestCoefficient();
      return;
    }
    if (poll.PollTable != 0) break;
    poll.Start(1, MsrBmask[1]);
  }
  PollSwitchPanel();
}



void TMsr::RequestNextControl() {
  TPollState& poll = MsrUnit.Poll;
  if (const std::uint16_t index = NextPresentIndex(poll, ChkTable.size(), nullptr)) {
    poll.PollEntry = static_cast<std::uint16_t>(index - 1);
    const TCtrMask& entry = ChkTable[poll.PollEntry];
    RowTexts = {};
    RowTexts[0] = entry.name;
    RowTexts[2] = entry.type;
    // A bitfield asks for entry.bits items; every other type asks for one.
    const std::uint16_t count = entry.type == "bitfield" ? entry.bits : 1;
    SendRequest(static_cast<std::uint8_t>(entry.mfunc), entry.mbaddr, count, ByteChkValue);
    return;
  }
  RequestClock();
}

void TMsr::RequestClock() {
  // A configuration without a clock address has no clock to read.
  if (ChkTimeAddr == 0) {
    ShowBoxes(false, true);
    EndReading();
    return;
  }
  // Six holding registers hold year, month, day, hour, minute and second.
  SendRequest(3, ChkTimeAddr, 6, ByteDeviceClock);
}

void TMsr::ByteReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception) {
  try {
    // A MODBUS exception forces function 0, so every check below fails and the reply counts as a
    // failed reading.
    const std::uint8_t function = exception ? 0 : FunctionOf(bytes, lastIndex);
    const std::uint8_t byteCount = ByteCountOf(bytes, lastIndex);
    const std::vector<std::uint8_t> data = ReplyData(bytes, lastIndex);
    TPollState& poll = MsrUnit.Poll;
    switch (id) {
      case ByteMsrPresence: {
        std::uint64_t mask = 0;
        // MsrCount+1 bits are expected, the same quantity that SendFirstValueRequest asked for.
        if (function != 2 || !PresenceMask(data, MsrCount + 1u, mask)) break;
        poll.PollMask = mask;
        if (CalcMsrCount == 0) {
          // No computed measurements: their mask is empty without asking.
          const std::vector<std::uint8_t> none = {0, 2, 1, 0, 0, 0};
          // The synthetic frame passes through the same handler, so the mask comparison and the
          // clearing run as for a real reply.
          ByteReply(34, none, none.size() - 1, false);
          return;
        }
        SendRequest(2, CalcMsrStartAddr, static_cast<std::uint16_t>(CalcMsrCount + 1), ByteCalcMsrPresence);
        return;
      }
      case ByteCalcMsrPresence: {
        std::uint64_t calc = 0;
        // With no computed measurements the data is not parsed, and calc stays 0.
        if (function != 2 || (CalcMsrCount != 0 && !PresenceMask(data, CalcMsrCount + 1u, calc))) break;
        const std::uint64_t msr = poll.PollMask;
        // The pair is compared with the stored masks, so shown rows are cleared only when either
        // mask changed.
        if (!MsrRows.empty() && (msr != MsrBmask[0] || calc != MsrBmask[1])) ClearDisplay(1);
        MsrBmask = {msr, calc};
        poll.Start(0, msr);
        RequestNextMeasurement();
        return;
      }
      case ByteMsrCoefficient:
        // Function 4 with four data bytes: the float read at the coefficient address.
        if (function != 4 || byteCount != 4 || data.size() < 4) break;
        RowTexts[1] = PrimaryValueText(data.data(), PollMeasurements(poll.PollTable)[poll.PollEntry].prec);
        SendRequest(static_cast<std::uint8_t>(PollMeasurements(poll.PollTable)[poll.PollEntry].mfunc),
                    PollMeasurements(poll.PollTable)[poll.PollEntry].mbaddr, 1, ByteMsrSecondary);
        return;
      case ByteMsrSecondary: {
        if (function != 4 || byteCount != 2 || data.size() < 2) break;
        const TMsrMask& entry = PollMeasurements(poll.PollTable)[poll.PollEntry];
        RowTexts[2] = SecondaryValueText(static_cast<std::uint16_t>(data[0] << 8 | data[1]), entry.prec);
        SendRequest(static_cast<std::uint8_t>(entry.mfunc), entry.mbaddr_angl, 1, ByteMsrAngle);
        return;
      }
      case ByteMsrAngle:
        if (function != 4 || byteCount != 2 || data.size() < 2) break;
        RowTexts[3] = AngleText(static_cast<std::uint16_t>(data[0] << 8 | data[1]));
        // A row is shown only after its third reply, the angle, has arrived.
        UpdateMsrRow();
        RequestNextMeasurement();
        return;
      case ByteChkPresence: {
        std::uint64_t mask = 0;
        if (function != 2 || !PresenceMask(data, ChkCount + 1u, mask)) break;
        if (!ChkRows.empty() && mask != ChkBmask) ClearDisplay(2);
        ChkBmask = mask;
        poll.Start(2, mask);
        RequestNextControl();
        return;
      }
      case ByteChkValue: {
        // Guards against a stale poll index after the table changed.
        if (poll.PollEntry >= ChkTable.size()) break;
        const TCtrMask& entry = ChkTable[poll.PollEntry];
        // The reply must carry the function configured for the entry.
        if (function == 0 || function != entry.mfunc || data.empty()) break;
        // Two bytes are read high byte first; a one-byte reply is used as it stands.
        const std::uint32_t first = data.size() >= 2 ? std::uint32_t(data[0] << 8 | data[1]) : data[0];
        if (entry.type == "bitfield") {
          std::uint32_t value = 0;
          // Only the last two bytes survive the mask. For example {0x01, 0x02, 0x03} gives 0x0203.
          for (std::uint8_t b : data) value = ((value << 8) | b) & 0xFFFF;
          RowTexts[1] = FormatBitfield(value, entry.bits, entry.LSBFirst);
        } else if (entry.type == "counter") {
          RowTexts[1] = FormatCounter(entry.L, entry.pr, static_cast<std::uint16_t>(first));
        } else if (entry.type == "sel") {
          RowTexts[1] = FormatSel(entry.L, first);
        } else if (entry.type == "float") {
          RowTexts[1] = FormatStatus(entry.pr, first);
        }
        UpdateChkRow();
        RequestNextControl();
        return;
      }
      case ByteDeviceClock:
        // Twelve bytes hold the six clock registers; any other reply shows the error, and the
        // reading still ends.
        if (function == 3 && byteCount == 12 && data.size() == 12) DecodeModbusTime(bytes, lastIndex);
        else Message("Контроль", "Ошибка считывания времени", 4);
        ShowBoxes(false, true);
        EndReading();
        return;
      case ByteBreakerOnInput:
      case ByteBreakerOffInput:
      case ByteSwitchItemValue:
      case ByteBreakerCommandEcho:
      case ByteSwitchItemWritten:
      case ByteRelayLatchReset:
      case ByteLedLatchReset:
        SwitchReply(id, bytes, lastIndex, exception);
        return;
      case ByteClockSetEcho:
        EnableReadControls(true);
        if (!ExchangeHost) return;
        // The echo of function 16 means the registers were written; an exception reply arrives as
        // function 0.
        if (function == 16) {
          Message("Синхронизация времени", "Время успешно синхронизировано", 1);
        } else {
          Message("Синхронизация времени", "Ошибка синхронизации", 4);
        }
        ExchangeHost->EnableControls(true);
        ExchangeHost->StartOperation(OpIdle);
        return;
      default:
        return;
    }
    // Reached only through a break, that is, when a reply failed its checks.
    ReadValuesFailed();
  } catch (const std::exception&) {
    ReplyId = 0;
    ReadValuesFailed();
  }
}

// ---------------------------------------------------------------------------
// The clock.

void TMsr::ReadAgainAfterCommand(std::uint16_t reply) {
  // The clock-set reply id depends on the link. Any other command is followed by a new read of the
  // switch panel.
  const bool clock = IsModbus() ? reply == ByteClockSetEcho : reply == TextTimeSet;
  if (!clock) {
    RereadSwitchPanel();
    return;
  }
  // An automatic reading reads the clock at its next turn anyway. A window
  // closed meanwhile was cleared: it shows nothing the device may no longer
  // hold, and reads anew when it is opened again.
  if (MsrAutoRead || ExchangeRunning() || !isVisible()) return;
  ReadValues();
}

void TMsr::SyncTimeClick() {
  if (ExchangeHost) ExchangeHost->StartOperation(OpSetDeviceClock);
}

bool TMsr::CheckAccess() {
  std::string name = Identify();
  // While a device answers without access, a password is asked for and the device identified
  // again; an empty password stops the loop.
  while (!name.empty() && AccessLevel == 0) {
    DevicePassword = ExchangeHost ? ExchangeHost->AskPassword() : std::string();
    if (DevicePassword.empty()) break;
    name = Identify();
  }
  return !name.empty() && AccessLevel != 0;
}

void TMsr::SyncTime() {
  if (!ExchangeHost) return;
  if (!MsrAutoRead) {
    ExchangeHost->EnableControls(false);
    EnableReadControls(false);
  }
  // Safe to use ExchangeHost here, since the method returned earlier when it was null.
  const auto end = [this](const char* text, std::uint8_t kind) {
    Message("Синхронизация времени", text, kind);
    EnableReadControls(true);
    ExchangeHost->EnableControls(true);
    ExchangeHost->StartOperation(OpIdle);
  };
  if (!CheckAccess()) {
    end("Устройство не подключено", 4);
    return;
  }
  // A nonpositive time means no local time could be read.
  const std::int64_t seconds = LocalSeconds ? LocalSeconds() : 0;
  if (seconds <= 0) {
    end("Ошибка синхронизации", 4);
    return;
  }
  if (!IsModbus()) {
    SendText(ClockSetCommand(seconds), TextTimeSet);
    // A resend (the answer lost) carries the time of its own sending, not
    // that of the first one; a moment whose time cannot be read resends the
    // time it had.
    if (SPort)
      SPort->Engine.RebuildTextOnRepeat([clock = LocalSeconds] {
        const std::int64_t now = clock ? clock() : 0;
        return now > 0 ? ClockSetCommand(now) : std::string();
      });
    return;
  }
  // The clock's register comes with the configuration; without one there is
  // nowhere to write the time.
  if (ChkTimeAddr == 0) LoadMsrConfigFile(ExeDir, RirevMode);
  if (ChkTimeAddr == 0) {
    end("Ошибка синхронизации", 4);
    return;
  }
  SyncTimeModbus(seconds);
}

std::string TMsr::ClockSetCommand(std::int64_t seconds) { return "TIMESET " + std::to_string(seconds); }

// Function 16 writes six registers, 12 data bytes, starting at ChkTimeAddr. Each field is sent
// high byte first, and byte 0 is left as 0.
std::vector<std::uint8_t> TMsr::ClockSetFrame(std::int64_t seconds) {
  std::uint16_t fields[6];
  ClockFieldsOfSeconds(seconds, fields);
  std::vector<std::uint8_t> frame = {0,
                                     16,
                                     std::uint8_t(ChkTimeAddr >> 8),
                                     std::uint8_t(ChkTimeAddr & 0xFF),
                                     0,
                                     6,
                                     12};
  for (std::uint16_t field : fields) {
    frame.push_back(std::uint8_t(field >> 8));
    frame.push_back(std::uint8_t(field & 0xFF));
  }
  return frame;
}

void TMsr::SyncTimeModbus(std::int64_t seconds) {
  // Without a sent request or a port there is nothing to resend, so no rebuild is registered.
  if (!SendModbusRequest(ClockSetFrame(seconds), ByteClockSetEcho) || !SPort) return;
  // As over the text link: each resend carries the time of its sending.
  SPort->Engine.RebuildFrameOnRepeat([clock = LocalSeconds]() -> std::vector<std::uint8_t> {
    const std::int64_t now = clock ? clock() : 0;
    const std::optional<std::uint8_t> address = ModbusSlaveAddress();
    // Without a time or a slave address the rebuild returns an empty frame.
    if (now <= 0 || !address) return {};
    std::vector<std::uint8_t> frame = ClockSetFrame(now);
    frame[0] = *address;
    return frame;
  });
}
