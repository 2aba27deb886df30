// The recorder's MODBUS registers: commands written at 0xFF80-0xFF89, the
// list entry, record configuration, channel information, status and sample
// read as input registers (function 4) at 0xFE00-0xFE3E.
#include <cstring>

#include "tools/relaysim/Recorder.h"
#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

// Input registers run from here up to kCommandFirst - 1. A register's index into input_ is its
// address minus this value, so 0xFE2A is input_[0x2A], the status register.
constexpr std::uint16_t kInputFirst = 0xFE00;
// Writes (functions 6 and 16) are only taken when the first register is in 0xFF80..0xFF89. Any
// other first register gets no reply here, so the caller can pass the frame on.
constexpr std::uint16_t kCommandFirst = 0xFF80;
constexpr std::uint16_t kCommandLast = 0xFF89;
// Offsets in the input image.
constexpr std::size_t kSampleCount = 0x00, kReason = 0x02, kTrigger = 0x0B, kTriggerMs = 0x0D, kFirst = 0x0E,
                      kFirstMs = 0x10, kChannels = 0x11, kLineFreq = 0x12, kSampleFreq = 0x13, kDiscMask = 0x14,
                      kProtMask = 0x16, kChannel = 0x18, kStatus = 0x2A, kAnalog = 0x2B, kDiscrete = 0x3C,
                      kProtect = 0x3E;
// These are the values of the status register at kStatus. kReady follows a successful load,
// kListEnd follows a list step past the last entry or a deletion, and kNoSample follows a sample
// step with no record selected or past the sample count.
constexpr std::uint16_t kReady = 0, kListEnd = 3, kNoSample = 2;
constexpr std::uint8_t kIllegalAddress = 0x02, kIllegalValue = 0x03;

// Reads a big-endian register value, so bytes 0xFF 0x80 give 0xFF80. The caller must make sure
// that at + 1 lies inside b.
std::uint16_t Be16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) << 8 | static_cast<std::uint8_t>(b[at + 1]));
}

void PutBe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

// A text into registers, first character in the high byte, zeros after it.
void PutText(std::vector<std::uint16_t>& image, std::size_t at, std::size_t bytes, const std::string& utf8) {
  // The text is converted to code page 1251, then cut or zero-padded to exactly `bytes`. A longer
  // text loses its tail, and 18 bytes fill 9 registers.
  std::string text = Utf8ToCp1251(utf8);
  text.resize(bytes, '\0');
  for (std::size_t i = 0; i < bytes / 2; ++i)
    image[at + i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[2 * i]) << 8 |
                                               static_cast<std::uint8_t>(text[2 * i + 1]));
}

// Splits a 32-bit value across two registers, high word first, so 0x00010002 gives 0x0001 and then
// 0x0002.
void Put32(std::vector<std::uint16_t>& image, std::size_t at, std::uint32_t v) {
  image[at] = static_cast<std::uint16_t>(v >> 16);
  image[at + 1] = static_cast<std::uint16_t>(v & 0xFFFF);
}

// A MODBUS exception reply sets bit 7 of the function (4 becomes 0x84), then adds the code and the
// CRC.
std::string Exception(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
  std::string reply = {static_cast<char>(address), static_cast<char>(function | 0x80), static_cast<char>(code)};
  AppendCrc(reply);
  return reply;
}

}  // namespace

// Returns nothing for functions or registers the recorder does not serve, so the caller can hand
// the frame on. The CRC and address are checked before this call, and `address` is only what the
// reply carries.
std::optional<std::string> Recorder::HandleModbus(std::string_view frame, std::uint8_t address) {
  if (frame.size() < 8) return std::nullopt;
  // Drops the two CRC bytes. The 8-byte minimum keeps bytes 0 to 5 readable.
  const std::string_view body = frame.substr(0, frame.size() - 2);
  const auto function = static_cast<std::uint8_t>(body[1]);
  const std::uint16_t first = Be16(body, 2);
  std::string reply;
  if (function == 4) {
    if (first < kInputFirst || first >= kCommandFirst) return std::nullopt;
    const std::uint16_t count = Be16(body, 4);
    // Every requested register must exist: reading 3 registers from 0xFE3D needs 0xFE40 <= 0xFE00
    // + input_.size(). A count of 0 is refused too.
    if (count < 1 || first + count > kInputFirst + input_.size()) return Exception(address, 4, kIllegalAddress);
    // The reply is the address, function 4, the byte count, then the registers big-endian.
    reply = std::string{static_cast<char>(address), 4, static_cast<char>(2 * count)} + ReadInput(first, count);
  } else if (function == 6 || function == 16) {
    if (first < kCommandFirst || first > kCommandLast) return std::nullopt;
    std::vector<std::uint16_t> values;
    if (function == 6) {
      values.push_back(Be16(body, 4));
    } else {
      const std::uint16_t count = Be16(body, 4);
      // The byte count at offset 6 must equal twice the register count and match the body's
      // length. For example, 4 registers need byte count 8 and a 15-byte body.
      if (body.size() < 7 || body.size() != 7u + static_cast<std::uint8_t>(body[6]) || body[6] != 2 * count)
        return Exception(address, 16, kIllegalValue);
      for (std::size_t i = 0; i < count; ++i) values.push_back(Be16(body, 7 + 2 * i));
    }
    // A function 16 with count 0 passes the length check and is refused here, so WriteCommand
    // always gets at least one value.
    if (values.empty()) return Exception(address, function, kIllegalValue);
    if (const auto code = WriteCommand(first, values)) return Exception(address, function, *code);
    reply = std::string(body.substr(0, 6));  // the echo: address, function, register, value or count
    // The echo carries the relay's own address in place of the request's.
    reply[0] = static_cast<char>(address);
  } else {
    return std::nullopt;
  }
  AppendCrc(reply);
  return reply;
}

std::string Recorder::ReadInput(std::uint16_t first, std::uint16_t count) const {
  std::string data;
  for (std::uint16_t r = first; r < first + count; ++r) PutBe16(data, input_[r - kInputFirst]);
  return data;
}

// Returns an exception code, or nothing on success. The registers drive cursors kept in the
// recorder: 0xFF80 restarts the list walk or selects a record, and 0xFF83 steps the list. 0xFF84
// needs a selected record, and 0xFF85 then 0xFF87 step through that record's samples.
std::optional<std::uint8_t> Recorder::WriteCommand(std::uint16_t reg, const std::vector<std::uint16_t>& values) {
  // The list is the stored records followed by listed_ list-only entries with an empty reason.
  // With 2 records and 3 listed, positions 0-1 are records and 2-4 are listed entries. Position 5
  // sets kListEnd and leaves the previous entry's registers in place.
  auto loadEntry = [this] {
    if (listPos_ < records_.size()) {
      const RecRecord& r = records_[listPos_];
      PutText(input_, kReason, 18, r.reason);
      Put32(input_, kTrigger, r.time);
      input_[kTriggerMs] = r.ms;
    } else if (const std::size_t i = listPos_ - records_.size(); i < static_cast<std::size_t>(listed_)) {
      const ListedEntry e = Listed(i);
      PutText(input_, kReason, 18, "");
      Put32(input_, kTrigger, e.time);
      input_[kTriggerMs] = e.ms;
    } else {
      input_[kStatus] = kListEnd;
      return;
    }
    input_[kStatus] = kReady;
  };
  switch (reg) {
    case 0xFF80: {  // select a record; time 0 and milliseconds 0 start the list
      // Takes four values: time high word, time low word, milliseconds, and 1. For example,
      // {0x0001, 0x0002, 500, 1} picks time 65538 at 500 ms.
      if (values.size() != 4 || values[3] != 1) return kIllegalValue;
      const std::uint32_t t = std::uint32_t{values[0]} << 16 | values[1];
      if (t == 0 && values[2] == 0) {
        listPos_ = 0;
        loadEntry();
        return std::nullopt;
      }
      // Cleared first, so an unknown time leaves nothing selected. With duplicate times the last
      // match wins.
      selected_ = nullptr;
      for (const RecRecord& r : records_)
        if (r.time == t && r.ms == values[2]) selected_ = &r;
      if (!selected_) return kIllegalValue;
      const RecRecord& r = *selected_;
      // The selected record's full configuration overwrites the list entry's fields.
      Put32(input_, kSampleCount, r.samples);
      PutText(input_, kReason, 18, r.reason);
      Put32(input_, kTrigger, r.time);
      input_[kTriggerMs] = r.ms;
      Put32(input_, kFirst, r.firstTime);
      input_[kFirstMs] = r.firstMs;
      input_[kChannels] = static_cast<std::uint16_t>(r.channels.size());
      input_[kLineFreq] = r.lineFreq;
      input_[kSampleFreq] = r.sampleFreq;
      Put32(input_, kDiscMask, r.discreteMask);
      Put32(input_, kProtMask, r.protectMask);
      input_[kStatus] = kReady;
      return std::nullopt;
    }
    case 0xFF83:  // next list entry
      ++listPos_;
      loadEntry();
      return std::nullopt;
    case 0xFF84: {  // select a channel
      // values is never empty here. The index must be below the selected record's channel count.
      if (!selected_ || values[0] >= selected_->channels.size()) return kIllegalValue;
      const RecChannel& c = selected_->channels[values[0]];
      input_[kChannel] = c.type;
      PutText(input_, kChannel + 1, 18, c.desc);
      PutText(input_, kChannel + 10, 4, c.unit);
      // Type 1 sends the raw 4-byte pattern of mull. Other types send its value as a 32-bit signed
      // integer, so -2 goes out as 0xFFFF 0xFFFE.
      std::uint32_t mull;
      if (c.type == 1) std::memcpy(&mull, &c.mull, sizeof mull);
      else mull = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.mull));
      Put32(input_, kChannel + 12, mull);
      // min and max go out as their low 16 bits.
      input_[kChannel + 14] = static_cast<std::uint16_t>(c.min);
      input_[kChannel + 15] = static_cast<std::uint16_t>(c.max);
      return std::nullopt;
    }
    case 0xFF85:  // before the first sample
      if (values.size() != 2) return kIllegalValue;
      nextSample_ = 0;
      return std::nullopt;
    case 0xFF87:  // next sample
      // Each write loads the sample at the cursor and moves the cursor on, whatever value is
      // written. Past the end the status becomes kNoSample and the cursor still grows.
      LoadSample(nextSample_++);
      return std::nullopt;
    case 0xFF88:  // start a recording
      Start();
      input_[kStatus] = kReady;
      return std::nullopt;
    case 0xFF89:  // delete every record
      records_.clear();
      // selected_ points into records_, so it must be dropped together with them.
      selected_ = nullptr;
      input_[kStatus] = kListEnd;
      return std::nullopt;
    default:
      return kIllegalValue;
  }
}

void Recorder::LoadSample(std::uint32_t i) {
  if (!selected_ || i >= selected_->samples) {
    input_[kStatus] = kNoSample;
    return;
  }
  const RecSample s = selected_->Sample(i);
  input_[kStatus] = kReady;
  // Registers 0x2B to 0x3B hold up to 17 analog values. Missing values are written as zero, and
  // values beyond 17 are not sent.
  for (std::size_t k = 0; k < 17; ++k)
    input_[kAnalog + k] = k < s.analog.size() ? static_cast<std::uint16_t>(s.analog[k]) : 0;
  input_[kDiscrete] = s.discrete;
  input_[kProtect] = s.protect;
}

}  // namespace relaysim
