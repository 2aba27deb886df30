// The signal recorder's exchanges: the device check, the four operations, the
// text protocol's chain of replies and the saving of a downloaded record.
#include <QLabel>
#include <memory>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/ReplyIds.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/ComtradeText.h"
#include "monitor/OscList.h"
#include "monitor/OscReplies.h"
#include "monitor/UnitOsc.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

// How long StillPatient keeps a "Busy" reply resending, measured from the first "Busy" of a run:
// 30000 ms, so resends stop once 30 s have passed.
std::chrono::milliseconds OscBusyPatience{30000};
// Sends one sample-block request with its reply id and the byte length the reply will have; when
// empty, RequestNextBlock sends nothing.
TOscBlockSender OscBlockSender;

namespace {

// The caption End passes with every non-empty text; the other strings here are reused in several
// branches below.
const char* const kCaption = "Регистратор сигналов";
const char* const kSamplesProgress = "Считывание файла данных ";
const char* const kConfigError = "Ошибка считывания конфигурации осциллограммы";
const char* const kDataError = "Ошибка считывание даных";

// Picks between the byte requests and the text lines in every operation below; any non-zero
// ModbusMode selects the bytes.
bool Modbus() { return PortSettings.ModbusMode != 0; }

// The message of a record file not written, with the reason when its text
// was the cause.
std::string FileNotSavedText(const std::string& name, bool unfitText) {
  // The code page line is appended only when unfitText is set, so a plain write failure shows just
  // the name.
  return "Не удалось сохранить или создать файл\n" + name +
         (unfitText ? "\nв тексте есть символы, которые нельзя записать в кодировке windows-1251" : "");
}

// Used wherever an operation stops before anything is sent: the controls come back and the host
// returns to OpIdle. Without a host it does nothing.
void Idle() {
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

// The document lives only as long as the caller's full expression, so callers parse it in place
// with *Document(reply) and keep only what the parser copied out.
std::unique_ptr<TXmlDocument> Document(const std::string& reply) {
  auto doc = TXmlDocument::Create();
  ParseReplyDocument(reply, *doc);
  return doc;
}

}  // namespace

// Clearing busy_ here makes the next "Busy" start a fresh patience period in StillPatient. With a
// host, the text goes to EndExchange and the caption is blanked with it. Without a host, a dialog
// is shown only for non-empty text.
void TOsc::End(const std::string& text, std::uint8_t kind, bool resetProgress) {
  busy_ = false;
  if (resetProgress) StepProgress("");
  // An empty text ends without a message (one was shown already).
  if (ExchangeHost) ExchangeHost->EndExchange(text.empty() ? "" : kCaption, text, kind);
  else if (!text.empty()) MessageDialog(kCaption, text, kind, 0, false, false);
}

// When the list was cut at kOscLongestList, the cut note follows the result on its own line.
void TOsc::EndList(const std::string& text, std::uint8_t kind) {
  const std::string note = OscListCutNote();
  End(note.empty() ? text : text + "\n" + note, kind);
}

// lastRequest_ lets the Busy handlers resend exactly this line. The host routes the reply by
// replyId back to TextReply.
void TOsc::SendLine(const std::string& command, std::uint16_t replyId) {
  lastRequest_ = command;
  if (ExchangeHost && ExchangeHost->CommandSender) ExchangeHost->CommandSender(command, replyId);
}

// The first call of a busy run records the time and returns true. Later calls return true only
// while the elapsed time is at most OscBusyPatience. For example, Busy replies at 0 s, 10 s and 31
// s give true, true, false. busy_ is cleared by End and before each new request.
bool TOsc::StillPatient() {
  const auto now = std::chrono::steady_clock::now();
  if (!busy_) {
    busy_ = true;
    busySince_ = now;
    return true;
  }
  return now - busySince_ <= OscBusyPatience;
}

// ---------------------------------------------------------------------------
// Device check and operations.

bool TOsc::ConfirmDevice(const std::string& question, bool currentEnabled, bool needPassword, bool askSameDevice) {
  // The program's device name changes only when a device answers and the
  // user takes it.
  if (Info) Info->FillFromConfig();
  // An empty name means no device answered.
  std::string name = ExchangeHost && ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  // Each password attempt is followed by a new identification, and the loop repeats while access
  // is still 0. An empty password, such as a cancelled prompt, ends the loop.
  while (needPassword && !name.empty() && AccessLevel == 0) {
    DevicePassword = ExchangeHost ? ExchangeHost->AskPassword() : std::string();
    if (DevicePassword.empty()) break;
    name = ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  }
  // Without access the operation stops silently: no message is shown and ExchangeScope is left as
  // it was.
  if (needPassword && AccessLevel == 0) return false;
  // ExchangeScope 2 marks "no device"; RefreshRecords reads it to show the disk records instead.
  if (name.empty()) {
    MessageDialog("Поиск устройства", NoDeviceText("Устройство не подключено"), 3, 0, false, false);
    ExchangeScope = 2;
    return false;
  }
  // Only when askSameDevice is false and the name equals the last accepted one is the question
  // skipped, as if the user had answered 1. Otherwise the dialog's answer decides.
  if (!askSameDevice && !DeviceNames[4].isEmpty() && QString::fromStdString(name) == DeviceNames[4])
    ExchangeScope = 1;
  else
    ExchangeScope = MessageDialog("Поиск устройства", "Подключено устройство: " + name + "\n" + question, 2, 3,
                                  currentEnabled, currentEnabled);
  // Both 0 and 1 accept the device. 0 also sets OscReadAll, which DownloadRecords and SaveRecord
  // use to walk every new row instead of only the selected one.
  if (ExchangeScope == 1 || ExchangeScope == 0) {
    DeviceNames[4] = QString::fromStdString(name);
    DeviceName = DeviceNames[4];
    OscReadAll = ExchangeScope == 0;
    return true;
  }
  // Any other answer refuses the device, and the port is marked to close.
  if (SPort) SPort->Engine.ClosePortPending = true;
  return false;
}

void TOsc::RefreshRecords() {
  // The flag is used once: a repeated refresh skips the question for the same device, and the
  // following refresh asks again.
  const bool again = listAgain_;
  listAgain_ = false;
  if (ConfirmDevice("Считать список осциллограмм?", false, false, !again)) {
    if (ExchangeHost) ExchangeHost->EnableControls(false);
    // The list is not requested here. PendingRecordList names it as the action to follow the
    // device information request.
    PendingAction = PendingRecordList;
    if (Info) Info->RequestInfo();
    return;
  }
  // With no device answering, the saved records are still listed, with the cut note shown directly
  // because no End follows.
  if (ExchangeScope == 2 && MenuCount > 0) {
    if (Info) Info->FillFromConfig();
    OscLoadDiskList();
    if (Info) Info->ClearInfo();
    const std::string note = OscListCutNote();
    if (!note.empty()) MessageDialog(kCaption, note, 3, 0, false, false);
  }
  Idle();
}

// The byte or text list request is sent before the list is rebuilt from disk. Device rows then
// merge into the disk rows by key in OscAddListRow.
void TOsc::ContinueWithList() {
  busy_ = false;
  if (Modbus()) {
    // Time 0, milliseconds 0, command 1: the list starts.
    SendModbusRequest({0, 16, 0xFF, 0x80, 0x00, 0x04, 0x08, 0, 0, 0, 0, 0, 0, 0x00, 0x01}, ByteListCommandEcho);
  } else {
    SendLine("GETRECLIST", TextRecordList);
  }
  OscLoadDiskList();
  SetSiteCaption();
}

void TOsc::DownloadRecords() {
  // Reading needs rows to pick from; an empty list ends before the device is asked.
  if (OscRowCount == 0) {
    MessageDialog("Считывание данных", "Нет списка осциллограмм", 3, 0, false, false);
    Idle();
    return;
  }
  // This is the only operation that passes currentEnabled as true, so its dialog offers both
  // answers 0 and 1.
  if (!ConfirmDevice("Считать осциллограммы?", true, false)) {
    Idle();
    return;
  }
  // SelectRowToRead may move OscCurrentRow forward to the first new row when reading all.
  OscCurrentRow = OscReadAll ? 1 : SelectedRow();
  if (!SelectRowToRead(OscCurrentRow)) {
    // The status is looked up only for a row inside the list; otherwise the message has no status
    // text.
    const std::string status =
        OscCurrentRow >= 1 && OscCurrentRow <= OscRowCount ? OscCells[OscCurrentRow - 1u][OscColStatus] : std::string();
    MessageDialog("Считывание данных",
                  OscReadAll ? std::string("Все осциллограммы были считаны или удалены из ПРК")
                             : "Текущая осциллограмма " + status,
                  3, 0, false, false);
    Idle();
    return;
  }
  SetStatusText("Считывание файла данных 0%");
  // unsavedFiles_ collects skipped file names over the whole run for the final message of
  // SaveRecord.
  unsavedFiles_.clear();
  RequestRecord();
}

bool TOsc::SelectRowToRead(std::uint16_t row) {
  // Row numbers start at 1, so r - 1 indexes OscCells.
  const auto status = [](std::uint16_t r) -> const std::string& { return OscCells[r - 1u][OscColStatus]; };
  // A new row is always read.
  if (row >= 1 && row <= OscRowCount && status(row) == kOscNew) return true;
  if (OscReadAll) {
    // When reading all, the scan starts at row, or at 1 for row 0. For example, with statuses
    // Read, Gone, New and row 1, OscCurrentRow becomes 3. With no new row the run ends.
    for (std::uint16_t r = std::max<std::uint16_t>(row, 1); r <= OscRowCount; ++r)
      if (status(r) == kOscNew) {
        OscCurrentRow = r;
        return true;
      }
    return false;
  }
  // For a single row, only an already read row may be read again, and only when the user answers
  // 1. Rows on disk or gone give false.
  if (row >= 1 && row <= OscRowCount && status(row) == kOscRead)
    return MessageDialog("Считывание данных", "Текущая осциллограмма уже была считана.\nСчитать снова?", 2, 3, false,
                         false) == 1;
  return false;
}

// OscCurrentRow must be within OscRecords, since it is indexed without a check on the text path.
void TOsc::RequestRecord() {
  if (ExchangeHost) ExchangeHost->EnableControls(false);
  if (RirevMode) TraceOn = true;
  busy_ = false;
  if (Modbus()) {
    SelectRecord();
    return;
  }
  // The device knows the record by its T and M, which come from the list rows added by
  // OscAddListRow.
  const TOscData& record = OscRecords[OscCurrentRow - 1u];
  SendLine("GETRECCFG " + record.T + " " + record.M, TextRecordConfig);
}

void TOsc::DeleteRecords() {
  // Deleting needs a password (needPassword true). On success every row is marked gone in
  // CommandReply.
  if (!ConfirmDevice("Удалить осциллограммы из устройства?", false, true)) {
    Idle();
    return;
  }
  busy_ = false;
  if (Modbus()) WriteRecorderRegister(0xFF89, ByteClearEcho);
  else SendLine("REGCLEARALL", TextRecordsCleared);
  if (ExchangeHost) ExchangeHost->EnableControls(false);
}

void TOsc::StartRecorder() {
  if (!ConfirmDevice("Выполнить пуск регистратора?", false, true)) {
    Idle();
    return;
  }
  if (RirevMode) TraceOn = true;
  busy_ = false;
  // The text reply comes back as TextRecorderStarted, which CommandReply handles together with the
  // clearing.
  if (Modbus()) WriteRecorderRegister(0xFF88, ByteStartEcho);
  else SendLine("REGSTART", TextRecorderStarted);
  if (ExchangeHost) ExchangeHost->EnableControls(false);
}

// ---------------------------------------------------------------------------
// Text replies.

void TOsc::TextReply(std::uint16_t id, const std::string& reply) {
  // Ids not listed here are ignored.
  switch (id) {
    case TextRecorderStarted:
    case TextRecordsCleared:
      CommandReply(id, reply);
      return;
    case TextRecordList:
      ListReply(reply);
      return;
    case TextRecordConfig:
      ConfigReply(reply);
      return;
    case TextChannelInfo:
      ChannelReply(reply);
      return;
    default:
      return;
  }
}

void TOsc::CommandReply(std::uint16_t id, const std::string& reply) {
  const bool start = id == TextRecorderStarted;
  // Unlike the record replies, a busy device is not asked again for a command.
  if (reply == "Busy") {
    End("Подождите, устройство занято", 3);
  } else if (reply == "OK") {
    // A successful clear marks every row, disk rows included, as gone.
    if (!start) OscMarkAllRows(kOscGone);
    End(start ? "Регистрацию сигналов запущено" : "Сигналы удалены", 1);
  } else {
    End(start ? "Ошибка запуска регистрации сигналов" : "Ошибка удаления сигналов", 4);
  }
}

void TOsc::ListReply(const std::string& reply) {
  if (reply == "Busy") {
    End("Подождите, идет запись осциллограммы", 3);
  } else if (reply.empty()) {
    // "ERROR": the device did not give its list, which is no empty list.
    EndList("Ошибка считывания списка осциллограмм", 4);
  } else if (reply.size() > 11) {
    if (ParseRecordList(*Document(reply))) EndList("Список сигналов оновлен", 1);
    else EndList("Ошибка считывания списка осциллограмм", 4);
  } else {
    EndList(OscRowCount == 0 ? "Список сигналов пуст" : "Список сигналов оновлен", 1);
  }
}

void TOsc::ConfigReply(const std::string& reply) {
  if (reply == "Busy") {
    // The same GETRECCFG line is resent until the device stops being busy or the patience runs
    // out.
    if (StillPatient()) SendLine(lastRequest_, TextRecordConfig);
    else End("Подождите, устройство занято", 3, true);
    return;
  }
  busy_ = false;
  if (reply.size() > 11) {
    if (!ParseRecordConfig(*Document(reply), OscConfig)) {
      End(kConfigError, 4, true);
      return;
    }
    // Without measured channels there is no channel chain to start.
    if (OscConfig.ChannelCount == 0) {
      End("Ошибка! Количество измеряемых каналов = 0", 4, true);
      return;
    }
    // One empty channel entry is made per channel, filled in order by ChannelReply, starting with
    // channel 0.
    OscConfig.Channels.assign(OscConfig.ChannelCount, TChCfg{});
    OscConfig.CurrentChannel = 0;
    SendLine("GETCHANNELINFO 0", TextChannelInfo);
    return;
  }
  // The device has no such record (any more). "Все" goes on with the next
  // record the device listed; rows known only from disk are not asked for.
  OscCells[OscCurrentRow - 1u][OscColStatus] = kOscGone;
  OscRowsChanged(OscCurrentRow);
  // The OscCurrentRow < OscRowCount check keeps + 1 inside the list before the scan for the next
  // new row.
  if (OscReadAll && OscCurrentRow < OscRowCount && SelectRowToRead(OscCurrentRow + 1)) {
    RequestRecord();
    return;
  }
  SetStatusText("");
  // When reading all, running out of new rows is reported as finished; for a single row this is a
  // configuration error.
  End(OscReadAll ? "Все осциллограммы были считаны или удалены из ПРК" : kConfigError, OscReadAll ? 3 : 4, true);
}

void TOsc::ChannelReply(const std::string& reply) {
  // The number is taken before the increment, so an error names the channel that failed.
  const std::string channel = std::to_string(OscConfig.CurrentChannel);
  if (reply == "Busy") {
    if (StillPatient()) SendLine(lastRequest_, TextChannelInfo);
    else End("Подождите, устройство занято", 3, true);
    return;
  }
  busy_ = false;
  if (!ParseChannelInfo(*Document(reply), OscConfig)) {
    End("Ошибка считывания информации по каналу №: " + channel, 4, true);
    return;
  }
  // The channel requests form a chain, one per reply. With ChannelCount 3, channels 0, 1 and 2 are
  // asked for, then ChannelsDone runs.
  ++OscConfig.CurrentChannel;
  if (OscConfig.CurrentChannel < OscConfig.ChannelCount) {
    SendLine("GETCHANNELINFO " + std::to_string(OscConfig.CurrentChannel), TextChannelInfo);
    return;
  }
  ChannelsDone();
}

void TOsc::ChannelsDone() {
  // A record without samples has nothing to ask for.
  if (OscConfig.SampleCount == 0) {
    End(kConfigError, 4, true);
    return;
  }
  // The sample text and count restart for each record; SampleBlock appends to them.
  OscSampleText.clear();
  OscSampleCount = 0;
  if (Modbus()) {
    // The byte protocol handles at most kModbusSampleAnalogs analog channels per sample; more is
    // refused as a configuration error.
    if (OscConfig.AnalogCount > kModbusSampleAnalogs) {
      End(kConfigError, 4, true);
      return;
    }
    SendModbusRequest({0, 16, 0xFF, 0x85, 0x00, 0x02, 0x04, 0, 0, 0, 0}, ByteSamplesRewound);
    return;
  }
  StartSamples();
}

void TOsc::StartSamples() {
  // A failed block is asked for again up to three times before the read fails.
  SampleRetries = 3;
  const std::uint16_t perSample = BytesPerSample(OscConfig);
  const TSamplePlan plan = PlanSampleBlocks(OscConfig.SampleCount, perSample);
  OscBlockSize = plan.blockSize;
  SetProgressMax(plan.progressMax);
  // The block request carries a 16-bit length of block × bytes per sample + 3. For example, 4000
  // samples of 20 bytes give 80003, which exceeds 65535 and is refused before anything is sent.
  if (std::uint32_t{OscBlockSize} * perSample + 3 > 0xFFFF) {
    End(kDataError, 4, true);
    return;
  }
  RequestNextBlock();
}

void TOsc::RequestNextBlock() {
  const std::string command = "GETSMPLS " + std::to_string(OscSampleCount) + " " + std::to_string(OscBlockSize);
  // lastRequest_ is set directly because the block goes through OscBlockSender, not SendLine.
  lastRequest_ = command;
  // Every block announces its own length, the shorter last one too, so a
  // complete block is taken when its last byte arrives rather than when the
  // reply time runs out.
  const std::uint32_t length = std::uint32_t{OscBlockSize} * BytesPerSample(OscConfig) + 3;
  // The cast keeps every bit, because StartSamples checked this length and the block size only
  // shrinks afterwards.
  if (OscBlockSender) OscBlockSender(command, ByteSampleBlock, static_cast<std::uint16_t>(length));
}

void TOsc::SampleBlock(const std::vector<std::uint8_t>& bytes, std::size_t high) {
  // high is the index of the last received byte; it is clamped into the buffer, and 0 is used for
  // an empty one.
  if (high >= bytes.size()) high = bytes.empty() ? 0 : bytes.size() - 1;
  const std::uint32_t left = OscConfig.SampleCount > OscSampleCount ? OscConfig.SampleCount - OscSampleCount : 0;
  // The last block asks only for what is left. For example, with 1000 samples, blocks of 300 and
  // 900 read, 100 are asked for.
  const std::uint32_t asked = std::min<std::uint32_t>(OscBlockSize, left);
  if (!bytes.empty() && AppendSampleBlock(OscConfig, bytes.data(), high, asked, OscSampleCount, OscSampleText)) {
    SampleRetries = 0;
    StepProgress(kSamplesProgress);
    if (OscSampleCount < OscConfig.SampleCount) {
      const std::uint32_t remaining = OscConfig.SampleCount - OscSampleCount;
      // remaining is taken from OscSampleCount after the block was appended, so the request
      // shrinks to fit the end of the record.
      if (remaining < OscBlockSize) OscBlockSize = static_cast<std::uint16_t>(remaining);
      RequestNextBlock();
    } else {
      // Only a record with every sample read is saved as complete.
      SaveRecord(true);
    }
    return;
  }
  // The five bytes before the last one: the device's "Error".
  const std::size_t length = bytes.empty() ? 0 : high + 1;
  if (length >= 6 && BufToStr(bytes, static_cast<std::uint16_t>(length - 6), 5, true) == "Error") {
    // A device error mid-record still saves what was read, marked as incomplete.
    SaveRecord(false);
    return;
  }
  // Any other bad block is asked for again with the same GETSMPLS line while retries remain.
  if (SampleRetries > 0) {
    --SampleRetries;
    RequestNextBlock();
    return;
  }
  End(kDataError, 4, true);
}

// ---------------------------------------------------------------------------
// Saving.

void TOsc::SaveRecord(bool complete) {
  busy_ = false;
  StepProgress("");
  // The trace turned on by RequestRecord in RirevMode is written once the record ends.
  if (RirevMode && TraceOn) DumpDebugLog();
  const std::uint16_t row = OscCurrentRow;
  // A row outside OscRecords gives an empty T and M instead of an out-of-range read.
  const TOscData record = row >= 1 && row <= OscRecords.size() ? OscRecords[row - 1u] : TOscData{};
  OscFileBase = RecordFileBase(DecimalOrZero(record.T), record.M);
  // For an incomplete read, the configuration is cut to the samples actually in the DAT text, so
  // the CFG matches it.
  if (!complete) OscConfig.SampleCount = OscSampleCount;
  const std::string dat = OscFileBase + ".DAT", cfg = OscFileBase + ".CFG", inf = OscFileBase + ".INF";
  // The start reason for the INF file comes from the list row, where OscAddListRow stored it.
  const std::string reason = row >= 1 && row <= OscCells.size() ? OscCells[row - 1u][OscColReason] : std::string();
  // The three files are one set: an old set of the same name is replaced
  // whole or not at all. The record is kept without its information file
  // when that cannot be written, but an old one of its name, describing
  // another record, never stays beside the new files.
  const TOscSetFailure notSaved = OscSaveRecordSet(
      {{dat, OscSampleText},
       {cfg, BuildCfgText(OscConfig, SiteNames[SiteConnection], DeviceName.toStdString())},
       {inf, BuildInfText(DeviceName.toStdString(), reason), true}});
  // Failure shows one combined message, then End gets an empty text, so it ends without a second
  // message.
  if (notSaved) {
    std::string text = FileNotSavedText(notSaved.file, notSaved.unfitText);
    for (const std::string& name : notSaved.leftNew) text += "\nФайл " + name + " уже заменен новым";
    MessageDialog(kCaption, text, 4, 0, false, false);
    End("", 0);
    return;
  }
  // INF is the only optional file of the set, so any skipped entry means the INF was not written.
  const bool infWritten = notSaved.skipped.empty();
  for (const TOscSkippedFile& skipped : notSaved.skipped) {
    MessageDialog(kCaption, FileNotSavedText(skipped.name, skipped.unfitText), 3, 0, false, false);
    // Skipped names are kept for the final message, which may come several records later when
    // reading all.
    unsavedFiles_.push_back(skipped.name);
  }
  // Read only when all three files are there.
  if (infWritten && row >= 1 && row <= OscCells.size()) {
    // The row records which CFG holds it and the device and site names it was saved under, like
    // the rows loaded from disk.
    TOscRow& cells = OscCells[row - 1u];
    cells[OscColStatus] = kOscRead;
    cells[OscColFile] = cfg;
    cells[OscColDevice] = DeviceName.toStdString();
    cells[OscColObject] = SiteNames[SiteObject];
    cells[OscColSubstation] = SiteNames[SiteSubstation];
    cells[OscColConnection] = SiteNames[SiteConnection];
    OscRowsChanged(static_cast<std::uint16_t>(row));
  }
  // No end says saved of a record whose files are not all written.
  std::string unsaved;
  // The names are joined with ", " in the order they were skipped.
  for (const std::string& name : unsavedFiles_) unsaved += (unsaved.empty() ? "" : ", ") + name;
  const auto endAll = [&] {
    if (unsaved.empty()) End("Все осциллограммы считаны и сохранены", 1);
    else End("Все осциллограммы считаны, но сохранены не полностью\nНе сохранены файлы: " + unsaved, 3);
  };
  // An incomplete record ends the run even when reading all, so later rows stay unread.
  if (!complete) {
    End("Текущая осциллограмма считана с ошибкой но сохранена" +
            (unsaved.empty() ? std::string() : "\nНе сохранены файлы: " + unsaved),
        3);
    return;
  }
  if (!OscReadAll) {
    if (infWritten) End("Текущая осциллограмма считана и сохранена", 1);
    else End("Текущая осциллограмма считана, но сохранена не полностью\nСохранены файлы: " + dat + ", " + cfg +
             "\nНе сохранен файл: " + inf, 3);
    return;
  }
  // Past the last row, the run ends with the summary in endAll.
  if (OscCurrentRow >= OscRowCount) {
    endAll();
    return;
  }
  ++OscCurrentRow;
  // When reading all, SelectRowToRead moves on to the next new row; with none left, the summary is
  // shown.
  if (SelectRowToRead(OscCurrentRow)) RequestRecord();
  else endAll();
}
