// The signal recorder over MODBUS RTU: command registers 0xFF80-0xFF89 are
// written, the recorder's answers read as input registers from 0xFE00.
#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "app/ReplyIds.h"
#include "app/SettingsModbus.h"
#include "monitor/ComtradeText.h"
#include "monitor/OscList.h"
#include "monitor/OscReplies.h"
#include "monitor/UnitOsc.h"
#include "settings/MessageDialog.h"

namespace {

// Failure texts shared by several branches; each failing branch passes one of them with kind 4.
const char* const kListError = "Ошибка считывания списка осциллограмм";
const char* const kConfigError = "Ошибка считывания конфигурации осциллограммы";
const char* const kDataError = "Ошибка считывание даных";
const char* const kStartError = "Ошибка запуска регистрации сигналов";

// MODBUS sends 16-bit values high byte first: Hi(0xFF83) is 0xFF and Lo(0xFF83) is 0x83.
std::uint8_t Hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

std::size_t Length(const std::vector<std::uint8_t>& bytes, std::size_t high) {
  // high is the index of the last byte, clamped to what the vector holds: size 10 with high 6
  // gives 7, with high 20 gives 10, and an empty vector gives 0.
  return high < bytes.size() ? high + 1 : bytes.size();
}

// Function `function`, and for read replies the byte count `count` (0: not compared).
bool Accepted(const std::vector<std::uint8_t>& bytes, std::size_t high, bool exception, std::uint8_t function,
              std::uint8_t count = 0) {
  const std::size_t n = Length(bytes, high);
  // Byte 1 is the function code; an exception reply, or a frame under two bytes, is refused before
  // that byte is read.
  if (exception || n < 2 || bytes[1] != function) return false;
  // With count 0 only the function is compared; otherwise byte 2, a read reply's data byte count,
  // must be there and equal, e.g. 48 for 24 registers.
  return count == 0 || (n >= 3 && bytes[2] == count);
}

void ReadInput(std::uint16_t first, std::uint16_t count, std::uint16_t replyId) {
  // Function 4 with the first register and the register count, high byte first: ReadInput(0xFE00,
  // 24, id) sends {0, 4, 0xFE, 0x00, 0x00, 0x18}.
  SendModbusRequest({0, 4, Hi(first), Lo(first), Hi(count), Lo(count)}, replyId);
}

}  // namespace

void TOsc::WriteRecorderRegister(std::uint16_t reg, std::uint16_t replyId) {
  // Function 6 writes the value 1 into reg; the device's echo arrives under replyId.
  SendModbusRequest({0, 6, Hi(reg), Lo(reg), 0x00, 0x01}, replyId);
}

// One register, so RecorderStatus expects byte count 2 and takes the status from bytes 3 and 4.
void TOsc::ReadRecorderStatus(std::uint16_t replyId) { ReadInput(0xFE2A, 1, replyId); }

void TOsc::SelectRecord() {
  // OscCurrentRow is 1-based and must lie in 1..OscRecords.size().
  const TOscData& record = OscRecords[OscCurrentRow - 1u];
  const std::uint32_t t = DecimalOrZero(record.T);
  const std::uint16_t m = static_cast<std::uint16_t>(DecimalOrZero(record.M));
  // Function 16 writes 4 registers from 0xFF80 with 8 data bytes: T as 32 bits high first
  // (0x12345678 gives 12 34 56 78), then M, then 1.
  SendModbusRequest({0, 16, 0xFF, 0x80, 0x00, 0x04, 0x08, std::uint8_t(t >> 24), std::uint8_t(t >> 16),
                     std::uint8_t(t >> 8), std::uint8_t(t), Hi(m), Lo(m), 0x00, 0x01},
                    ByteRecordSelected);
}

void TOsc::SelectChannel() {
  // The high byte of the value goes out as 0, so only the low byte of CurrentChannel is sent.
  SendModbusRequest({0, 6, 0xFF, 0x84, 0x00, Lo(OscConfig.CurrentChannel)}, ByteChannelSelected);
}

void TOsc::ModbusReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t high, bool exception) {
  // Index of the last byte in use, the high argument the decoders take; 0 for an empty frame.
  const std::size_t last = Length(bytes, high) == 0 ? 0 : Length(bytes, high) - 1;
  // Taken before the case runs, so a failed channel read names the channel being read.
  const std::string channel = std::to_string(OscConfig.CurrentChannel);
  switch (id) {
    case ByteListCommandEcho:  // list start or next entry written
      // The echo may be of function 16 or 6; byte 4, the high byte of the echoed value or
      // quantity, must be 0.
      if (!exception && Length(bytes, high) >= 5 && (bytes[1] == 16 || bytes[1] == 6) && bytes[4] == 0)
        ReadRecorderStatus(ByteListStatus);
      else End(kListError, 4);
      return;
    case ByteListEntry:  // one list entry
      if (!Accepted(bytes, high, exception, 4, 24)) {
        End(kListError, 4);
      } else if (DecodeListEntry(bytes, last)) {
        WriteRecorderRegister(0xFF83, ByteListCommandEcho);
      } else {
        EndList(OscRowCount == 0 ? "Список сигналов пуст" : "Список сигналов оновлен", 1);
      }
      return;
    case ByteRecordSelected:  // record selected
      // The echo leads to a read of 24 registers from 0xFE00: 48 data bytes, a 53-byte frame with
      // address, function, count and CRC.
      if (Accepted(bytes, high, exception, 16)) ReadInput(0xFE00, 24, ByteRecordConfig);
      else End(kConfigError, 4, true);
      return;
    case ByteRecordConfig:  // record configuration
      if (!Accepted(bytes, high, exception, 4, 48) || !DecodeRecordConfig(bytes, last, OscConfig)) {
        End(kConfigError, 4, true);
      } else if (OscConfig.ChannelCount == 0) {
        End("Ошибка! Количество измеряемых каналов = 0", 4, true);
      } else {
        // One empty entry per channel, so DecodeChannelInfo's index check holds for
        // 0..ChannelCount-1.
        OscConfig.Channels.assign(OscConfig.ChannelCount, TChCfg{});
        OscConfig.CurrentChannel = 0;
        SelectChannel();
      }
      return;
    case ByteChannelSelected:  // channel selected
      // 16 registers from 0xFE18: 32 data bytes, a 37-byte frame.
      if (Accepted(bytes, high, exception, 6)) ReadInput(0xFE18, 16, ByteChannelInfo);
      else End("Ошибка считывания информации по каналу №: " + channel, 4, true);
      return;
    case ByteChannelInfo:  // channel information
      if (!Accepted(bytes, high, exception, 4, 32) || !DecodeChannelInfo(bytes, last, OscConfig)) {
        End("Ошибка считывания информации по каналу №: " + channel, 4, true);
      } else if (++OscConfig.CurrentChannel < OscConfig.ChannelCount) {
        SelectChannel();
      } else {
        ChannelsDone();
      }
      return;
    case ByteSamplesRewound:  // samples rewound
      if (Accepted(bytes, high, exception, 16)) {
        // SampleCount is unsigned 32-bit; anything above the largest int is clamped for the bar.
        SetProgressMax(static_cast<int>(std::min<std::uint32_t>(OscConfig.SampleCount, 0x7FFFFFFF)));
        WriteRecorderRegister(0xFF87, ByteNextSampleReady);
      } else {
        End(kDataError, 4, true);
      }
      return;
    case ByteNextSampleReady:  // next sample made ready
      // 21 registers from 0xFE2A: 42 data bytes, a 47-byte frame.
      if (Accepted(bytes, high, exception, 6)) ReadInput(0xFE2A, 21, ByteSample);
      else End(kDataError, 4, true);
      return;
    case ByteSample:  // one sample
      if (!Accepted(bytes, high, exception, 4, 42)) {
        End(kDataError, 4, true);
      } else if (!DecodeSample(bytes, last, OscConfig, OscSampleCount, OscSampleText)) {
        // A sample that fails decoding saves the record as it stands instead of ending with an
        // error.
        SaveRecord(false);
      } else {
        StepProgress("Считывание файла данных ");
        // With 1000 samples, the 1000th decoded frame leads to SaveRecord(true).
        if (OscSampleCount < OscConfig.SampleCount) WriteRecorderRegister(0xFF87, ByteNextSampleReady);
        else SaveRecord(true);
      }
      return;
    case ByteStartEcho:  // start written
      if (Accepted(bytes, high, exception, 6)) ReadRecorderStatus(ByteStartStatus);
      else End(kStartError, 4);
      return;
    case ByteClearEcho:  // delete written
      if (Accepted(bytes, high, exception, 6)) {
        // Every row takes the deleted status.
        OscMarkAllRows(kOscGone);
        End("Сигналы удалены", 1);
      } else {
        End("Ошибка удаления сигналов", 4);
      }
      return;
    case ByteListStatus:
    case ByteStartStatus:
      RecorderStatus(id, bytes, high, exception);
      return;
    default:
      return;
  }
}

void TOsc::RecorderStatus(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t high, bool exception) {
  const bool list = id == ByteListStatus;
  // Only the start path dumps the log, and only while tracing.
  if (!list && TraceOn) DumpDebugLog();
  if (!Accepted(bytes, high, exception, 4, 2)) {
    End(list ? kListError : kStartError, 4);
    return;
  }
  const std::uint16_t status = static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]);
  // During the list, status 0 means an entry is ready: 12 registers from 0xFE02 are read next.
  if (list && status == 0) {
    // A full list takes no more rows: the entry the recorder has ready is not
    // asked for (nor any after it), and the list says it shows the first ones.
    if (OscRowCount >= kOscLongestList) {
      OscUnit.OscListCut = true;
      EndList("Список сигналов оновлен", 1);
      return;
    }
    ReadInput(0xFE02, 12, ByteListEntry);
    return;
  }
  // Status 1 answers both the list and the start with a wait message.
  if (status == 1) {
    End("Подождите, идет запись осциллограммы", 3);
    return;
  }
  if (list) {
    // Status 3 closes the list normally; any other code ends it with the code shown.
    if (status == 3) EndList(OscRowCount == 0 ? "Список сигналов пуст" : "Список сигналов оновлен", 1);
    else EndList(std::string(kListError) + "\nКод: " + std::to_string(status), 4);
    return;
  }
  switch (status) {
    case 0: End("Регистрацию сигналов запущено", 1); return;
    case 10: End("Память заполнена", 3); return;
    case 11: End("Регистратор сигналов не сконфигурирован", 3); return;
    case 14: End(kStartError, 4); return;
    case 15: End("Регистратор сигналов отключен", 3); return;
    default: End(std::string(kStartError) + "\nКод: " + std::to_string(status), 4); return;
  }
}
