#pragma once
// Decoders of the device's measurement replies, without the window: the text
// replies of the value requests and the clock, the MODBUS presence masks and
// the walk over the present entries of a table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TXmlDocument;

// The row being updated: 0 name, 1 primary value, 2 secondary value (a
// control value's type while it is decoded), 3 angle, 4 primary unit,
// 5 secondary unit.
using TRowTexts = std::array<std::string, 6>;

// A "GETMSR" reply document: every S with a name and its values goes to
// `row`; `masks` gets the MSR and calcMSR presence masks once both have been
// read. True when the reply's last node was such an S or one of the masks.
bool WalkMsrValues(const TXmlDocument& doc, const std::function<void(const TRowTexts&)>& row,
                   const std::function<void(std::uint64_t msr, std::uint64_t calc)>& masks);

// A "GETCHECK" reply document: every S with a name goes to `row` with its
// value formatted by type (texts 0 and 1); `mask` gets the CHK presence mask.
// True when the reply's last node was such an S or the mask.
bool WalkChkValues(const TXmlDocument& doc, const std::function<void(const TRowTexts&)>& row,
                   const std::function<void(std::uint64_t)>& mask);

// A "TIMEGET" reply: the number after "<time>" up to the next "<" (0 when it
// is none); false for a reply without "<time>".
bool ReadTimeReply(const std::string& reply, std::int64_t& seconds);

// The data bytes of a MODBUS read reply (after address, function and byte
// count, before the CRC), as many as the byte count names and the frame holds.
std::vector<std::uint8_t> ReplyData(const std::vector<std::uint8_t>& frame, std::size_t lastIndex);

// A presence mask from the data of a function-2 reply, first byte lowest.
// Bits beyond 63 are dropped; false when fewer bits came than `bitsAsked`.
bool PresenceMask(const std::vector<std::uint8_t>& data, std::uint32_t bitsAsked, std::uint64_t& mask);

// Walk over the present entries of one table. Bit k (from 1) of the mask
// stands for entry k - 1; bit 0 is not used.
struct TPollState {
  std::uint8_t PollTable = 0;  // 0 MSR, 1 calcMSR, 2 CHK
  std::uint64_t PollMask = 0;
  std::uint64_t PollBit = 0;
  std::uint16_t PollIndex = 0;  // the bit last tested (from 1)
  std::uint16_t PollEntry = 0;  // the entry being read (from 0)
  void Start(std::uint8_t table, std::uint64_t mask) {
    PollTable = table;
    PollMask = mask;
    PollBit = 1;
    PollIndex = 0;
  }
};

// The next present entry after PollIndex, as its 1-based index; 0 when none
// is left. Only bits 1..min(63, tableCount) are looked at, so a mask wider
// than its table never names an entry past it. `skip` passes an entry over
// (a hidden measurement).
std::uint16_t NextPresentIndex(TPollState& poll, std::size_t tableCount, const std::function<bool(std::size_t entry)>& skip);
