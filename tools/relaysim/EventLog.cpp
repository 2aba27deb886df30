/*
 * Simulates the relay's event log over the text (USB) and MODBUS protocols, using the layout its
 * own EVENTLOG description gives. FromDocument reads that description into the register layout and
 * the command codes, and collects the E events sorted by (sec, msec, idx). The ordering lets
 * FirstFrom and CountBetween describe a contiguous run of events. HandleModbus stores
 * command-block writes in block_ and calls RunCommand once the command register is written; a read
 * command sets the cursor range that later data reads (function 4) report from. Count requests
 * from either protocol go through CountRequested, which can append generated events.
 */
#include "tools/relaysim/EventLog.h"

#include <algorithm>
#include <tuple>

#include "tools/relaysim/DeviceModel.h"
#include "tools/relaysim/ModbusProtocol.h"
#include "tools/relaysim/SettingsFile.h"
#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

// One event record in bytes (33 registers), the only multi-register read the data base answers.
constexpr std::size_t kRecordBytes = 66;

// Big-endian register at byte `at`; the caller must ensure bytes at and at+1 exist.
std::uint16_t Be16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) << 8 |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

void PutBe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

// A missing field reads as 0, and the value is cut to 16 bits.
std::uint16_t FieldNumber(const SimElement& e, std::string_view name) {
  const std::string* v = e.Field(name);
  return v ? static_cast<std::uint16_t>(ParseIntLoose(*v)) : 0;
}

// Numbers of a command's arguments, exactly `count` of them, none negative.
std::optional<std::vector<std::int64_t>> Numbers(std::string_view arguments, std::size_t count) {
  const auto words = Words(arguments);
  if (words.size() != count) return std::nullopt;
  std::vector<std::int64_t> numbers;
  for (auto w : words) {
    auto v = ParseIntStrict(w);
    // Each value must fit in 32 bits; callers then narrow msec and idx to 16 bits.
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
    numbers.push_back(*v);
  }
  return numbers;
}

}  // namespace

std::optional<SimEventLog> SimEventLog::Load(const std::filesystem::path& path, std::string* error) {
  auto root = LoadSettingsFile(path, error);
  if (!root) return std::nullopt;
  return FromDocument(*root, error);
}

std::optional<SimEventLog> SimEventLog::FromDocument(const SimElement& root, std::string* error) {
  SimEventLog log;
  const SimElement* desc = root.Child("EVENTLOG");
  const SimElement* commands = desc ? desc->Child("MBCOMMANDS") : nullptr;
  const SimElement* data = desc ? desc->Child("MBEVENTDATA") : nullptr;
  if (!commands || !data) {
    if (error) *error = "the events file has no EVENTLOG with MBCOMMANDS and MBEVENTDATA";
    return std::nullopt;
  }
  // The description is kept whole, so GETEVENTLOGDSCR hands back exactly what the file held.
  log.description_ = *desc;
  Layout& l = log.layout_;
  l.cmdBase = FieldNumber(*commands, "base");
  l.dataBase = FieldNumber(*data, "base");
  // Sizes of the act and lvl name tables, used only to cycle codes of generated events.
  std::size_t actWords = 0, lvlWords = 0;
  for (const SimElement& u : commands->children) {
    const std::string* name = u.Field("name");
    if (!name) continue;
    const std::uint16_t offset = FieldNumber(u, "offset");
    if (*name == "time_from") l.timeFrom = offset;
    else if (*name == "time_to") l.timeTo = offset;
    else if (*name == "command") {
      l.command = offset;
      const std::string* v = u.Field("V");
      const std::string* w = u.Field("L");
      // V and L are parallel ";" lists: the i-th code belongs to the i-th word, and extra entries
      // in the longer list are ignored.
      if (v && w) {
        const auto codes = SplitList(*v);
        const auto words = SplitList(*w);
        for (std::size_t i = 0; i < words.size() && i < codes.size(); ++i) {
          const auto code = static_cast<std::uint16_t>(ParseIntLoose(codes[i]));
          if (words[i] == "ReadEvent") l.readCode = code;
          else if (words[i] == "DeleteDate") l.deleteDateCode = code;
          else if (words[i] == "DeleteAll") l.deleteAllCode = code;
        }
      }
    }
  }
  for (const SimElement& u : data->children) {
    const std::string* name = u.Field("name");
    if (!name) continue;
    const std::uint16_t offset = FieldNumber(u, "offset");
    const std::uint16_t length = FieldNumber(u, "length");
    const std::string* words = u.Field("L");
    if (*name == "event_time") l.time = offset;
    else if (*name == "act") {
      l.act = offset;
      actWords = words ? SplitList(*words).size() : 0;
    } else if (*name == "lvl") {
      l.lvl = offset;
      lvlWords = words ? SplitList(*words).size() : 0;
    } else if (*name == "name") {
      l.nameOffset = offset;
      l.nameLength = length;
    } else if (*name == "prm1") {
      l.prm1Offset = offset;
      l.prm1Length = length;
    } else if (*name == "prm2") {
      l.prm2Offset = offset;
      l.prm2Length = length;
    }
  }
  // Zero doubles as "not given" here and as the refused status in RunCommand, so every command
  // code must be nonzero.
  if (l.readCode == 0 || l.deleteDateCode == 0 || l.deleteAllCode == 0) {
    if (error) *error = "the command unit needs ReadEvent, DeleteDate and DeleteAll codes";
    return std::nullopt;
  }
  // The block covers the registers from cmdBase through the command register, which is its last
  // register.
  log.block_.assign(l.command + 1u, 0);
  for (const SimElement& e : root.children) {
    if (e.name != "E") continue;
    SimEvent ev;
    ev.sec = static_cast<std::uint32_t>(ParseIntLoose(e.Field("sec") ? *e.Field("sec") : ""));
    ev.msec = FieldNumber(e, "msec");
    ev.idx = FieldNumber(e, "idx");
    ev.act = FieldNumber(e, "act");
    ev.lvl = FieldNumber(e, "lvl");
    if (const std::string* v = e.Field("name")) ev.name = *v;
    if (const std::string* v = e.Field("prm1")) ev.prm1 = *v;
    if (const std::string* v = e.Field("prm2")) ev.prm2 = *v;
    log.events_.push_back(std::move(ev));
  }
  // The stable sort keeps equal keys in file order; FirstFrom and the cursor range rely on this
  // order.
  std::stable_sort(log.events_.begin(), log.events_.end(), [](const SimEvent& a, const SimEvent& b) {
    return std::tie(a.sec, a.msec, a.idx) < std::tie(b.sec, b.msec, b.idx);
  });
  log.actWords_ = actWords;
  log.lvlWords_ = lvlWords;
  return log;
}

void SimEventLog::CountRequested() {
  ++countRequests_;
  // With addAfter_ 1, the first request adds nothing and each later one adds addCount_ events.
  if (addCount_ <= 0 || countRequests_ <= addAfter_) return;
  for (int k = 0; k < addCount_; ++k) {
    SimEvent e;
    // Each new event lies 37 s after the newest one, so appending keeps the sort order; msec
    // cycles 0, 125, ..., 875 and idx stays 0.
    e.sec = events_.empty() ? 1767225600u : events_.back().sec + 37;
    e.msec = static_cast<std::uint16_t>((added_ * 125) % 1000);
    e.act = static_cast<std::uint16_t>(actWords_ ? added_ % actWords_ : 0);
    e.lvl = static_cast<std::uint16_t>(lvlWords_ ? added_ % lvlWords_ : 0);
    e.name = "Новое событие " + std::to_string(added_ + 1);
    e.prm1 = "Ia=" + std::to_string(added_ % 10) + ".5";
    ++added_;
    events_.push_back(std::move(e));
  }
}

// Index of the first event whose key is not below `from`, or events_.size() when there is none.
std::size_t SimEventLog::FirstFrom(Key from) const {
  return static_cast<std::size_t>(
      std::find_if(events_.begin(), events_.end(),
                   [&](const SimEvent& e) {
                     return std::tie(e.sec, e.msec, e.idx) >= std::tie(from.sec, from.msec, from.idx);
                   }) -
      events_.begin());
}

// Both ends are inclusive; on sorted events this counts the run that starts at FirstFrom(from).
std::size_t SimEventLog::CountBetween(Key from, Key to) const {
  std::size_t n = 0;
  for (const SimEvent& e : events_)
    if (std::tie(e.sec, e.msec, e.idx) >= std::tie(from.sec, from.msec, from.idx) &&
        std::tie(e.sec, e.msec, e.idx) <= std::tie(to.sec, to.msec, to.idx))
      ++n;
  return n;
}

// Removes every event whose sec falls in the same 86400-second day: sec 90000 is day 1 and removes
// 86400..172799. Returns whether anything was removed.
bool SimEventLog::DeleteDay(std::uint32_t sec) {
  const std::uint32_t day = sec / 86400;
  const auto before = events_.size();
  std::erase_if(events_, [day](const SimEvent& e) { return e.sec / 86400 == day; });
  return events_.size() != before;
}

std::string SimEventLog::EventXml(std::size_t first, std::size_t count) const {
  SimElement root;
  root.name = "EVENTS";
  // Takes at most `count` events starting at `first`, stopping at the end of the list.
  for (std::size_t i = first; i < events_.size() && i < first + count; ++i) {
    const SimEvent& e = events_[i];
    SimElement x;
    x.name = "E";
    x.attributes = {{"sec", std::to_string(e.sec)}, {"msec", std::to_string(e.msec)}, {"idx", std::to_string(e.idx)},
                    {"act", std::to_string(e.act)}, {"lvl", std::to_string(e.lvl)}, {"name", e.name}};
    if (!e.prm1.empty()) x.attributes.emplace_back("prm1", e.prm1);
    if (!e.prm2.empty()) x.attributes.emplace_back("prm2", e.prm2);
    root.children.push_back(std::move(x));
  }
  // An empty result is spelled out explicitly rather than left to ToXml.
  if (root.children.empty()) return "<EVENTS></EVENTS>";
  return ToXml(root);
}

std::optional<std::string> SimEventLog::HandleUsb(std::string_view word, std::string_view arguments, bool mayWrite) {
  if (word == "GETEVENTLOGDSCR") return arguments.empty() ? ToXml(description_) : "ERROR";
  if (word == "GETEVENTSQTY") {
    // Arguments: from sec, msec, idx, then to sec, msec, idx.
    auto n = Numbers(arguments, 6);
    if (!n) return "ERROR";
    CountRequested();
    const Key from{std::uint32_t((*n)[0]), std::uint16_t((*n)[1]), std::uint16_t((*n)[2])};
    const Key to{std::uint32_t((*n)[3]), std::uint16_t((*n)[4]), std::uint16_t((*n)[5])};
    return "<EVENTS>" + std::to_string(CountBetween(from, to)) + "</EVENTS>";
  }
  if (word == "GETEVENTS") {
    auto n = Numbers(arguments, 4);
    // From key plus a count of 1 to 20 records.
    if (!n || (*n)[3] < 1 || (*n)[3] > 20) return "ERROR";
    const Key from{std::uint32_t((*n)[0]), std::uint16_t((*n)[1]), std::uint16_t((*n)[2])};
    return EventXml(FirstFrom(from), std::size_t((*n)[3]));
  }
  if (word == "DELDATEEVENTS") {
    auto n = Numbers(arguments, 1);
    // Deletions need mayWrite; otherwise, like bad arguments, they answer ERROR.
    if (!n || !mayWrite) return "ERROR";
    return DeleteDay(std::uint32_t((*n)[0])) ? "OK" : "NONE";
  }
  if (word == "DELALLEVENTS") {
    if (!arguments.empty() || !mayWrite) return "ERROR";
    events_.clear();
    return "OK";
  }
  // Not an event command: the caller handles the word elsewhere.
  return std::nullopt;
}

std::string SimEventLog::RecordBytes(const SimEvent& e) const {
  std::string rec(kRecordBytes, '\0');
  const auto put16 = [&](std::size_t reg, std::uint16_t v) {
    // A register outside the 66-byte record is silently skipped.
    if (2 * reg + 1 < rec.size()) {
      rec[2 * reg] = static_cast<char>(v >> 8);
      rec[2 * reg + 1] = static_cast<char>(v & 0xFF);
    }
  };
  // Offsets are in registers and lengths in bytes: nameOffset 10 with length 32 fills bytes 20..51
  // with CP1251 text, and unused bytes stay zero.
  const auto putText = [&](std::uint16_t offset, std::uint16_t length, const std::string& utf8) {
    const std::string bytes = Utf8ToCp1251(utf8);
    for (std::size_t i = 0; i < length && i < bytes.size() && 2u * offset + i < rec.size(); ++i)
      rec[2u * offset + i] = bytes[i];
  };
  const Layout& l = layout_;
  // The time takes four registers: sec high, sec low, msec, idx.
  put16(l.time, static_cast<std::uint16_t>(e.sec >> 16));
  put16(l.time + 1u, static_cast<std::uint16_t>(e.sec & 0xFFFF));
  put16(l.time + 2u, e.msec);
  put16(l.time + 3u, e.idx);
  put16(l.act, e.act);
  put16(l.lvl, e.lvl);
  putText(l.nameOffset, l.nameLength, e.name);
  putText(l.prm1Offset, l.prm1Length, e.prm1);
  putText(l.prm2Offset, l.prm2Length, e.prm2);
  return rec;
}

void SimEventLog::RunCommand(bool writeOfBlock, bool mayWrite) {
  const Layout& l = layout_;
  const std::uint16_t code = block_[l.command];
  const auto key = [&](std::uint16_t at) {
    // Reads four block registers starting at `at`, in the same order as the record's time.
    return Key{std::uint32_t(block_[at]) << 16 | block_[at + 1u], block_[at + 2u], block_[at + 3u]};
  };
  status_ = code;
  if (code == l.readCode) {
    // Writing the whole block opens a new range. Writing the read code alone steps to the next
    // record, and the step stops at the range's end.
    if (writeOfBlock) {
      CountRequested();
      const Key from = key(l.timeFrom);
      cursor_ = FirstFrom(from);
      cursorEnd_ = cursor_ + CountBetween(from, key(l.timeTo));
    } else if (cursor_ < cursorEnd_) {
      ++cursor_;
    }
  } else if (code == l.deleteDateCode && mayWrite) {
    DeleteDay(key(l.timeFrom).sec);
  } else if (code == l.deleteAllCode && mayWrite) {
    events_.clear();
  } else {
    status_ = 0;  // refused
  }
}

std::string SimEventLog::ModbusCommandWord(std::string_view frame) const {
  if (frame.size() < 8) return {};
  const auto function = static_cast<std::uint8_t>(frame[1]);
  const std::uint16_t first = Be16(frame, 2);
  const Layout& l = layout_;
  const std::uint32_t commandRegister = std::uint32_t(l.cmdBase) + l.command;
  std::optional<std::uint16_t> code;
  // Function 6 carries its value where a read's count would be.
  if (function == 6 && first == commandRegister) code = Be16(frame, 4);
  if (function == 16 && first >= l.cmdBase && first <= commandRegister) {
    // For function 16, a write that starts at or before the command register and covers it carries
    // the code at its data offset. For example, with cmdBase 100 and command 8, a write at 100
    // must cover more than 8 registers, and the code is at byte 7+16=23.
    const std::size_t at = 7u + 2u * (commandRegister - first);
    if (Be16(frame, 4) > commandRegister - first && frame.size() >= at + 2u) code = Be16(frame, at);
  }
  if (!code || *code == 0) return {};
  if (*code == l.deleteDateCode) return "DELDATEEVENTS";
  if (*code == l.deleteAllCode) return "DELALLEVENTS";
  // The read code gives no word; only deletions are reported.
  return {};
}

std::optional<std::string> SimEventLog::HandleModbus(std::string_view frame, std::uint8_t address, bool mayWrite) {
  // At least address, function, two words and the two CRC bytes.
  if (frame.size() < 8) return std::nullopt;
  const auto function = static_cast<std::uint8_t>(frame[1]);
  const std::uint16_t first = Be16(frame, 2);
  const std::uint16_t count = Be16(frame, 4);
  const Layout& l = layout_;
  const std::uint32_t blockEnd = std::uint32_t(l.cmdBase) + l.command + 1u;
  // Only registers cmdBase..cmdBase+command belong to the block.
  const bool inBlock = first >= l.cmdBase && first < blockEnd;
  std::string reply;
  reply.push_back(static_cast<char>(address));
  reply.push_back(static_cast<char>(function));
  // On the data base, count 1 reads how many records remain in the range, and count 33 reads the
  // record at the cursor. Reading does not advance the cursor.
  if (function == 4 && first == l.dataBase) {
    if (count == 1) {
      reply.push_back(2);
      PutBe16(reply, static_cast<std::uint16_t>(cursorEnd_ > cursor_ ? cursorEnd_ - cursor_ : 0));
    } else if (2u * count == kRecordBytes) {
      if (cursor_ >= events_.size() || cursor_ >= cursorEnd_)
        return ModbusProtocol::ExceptionReply(address, function, exc::kIllegalAddress);
      reply.push_back(static_cast<char>(kRecordBytes));
      reply += RecordBytes(events_[cursor_]);
    } else {
      return ModbusProtocol::ExceptionReply(address, function, exc::kIllegalValue);
    }
  } else if (function == 3 && inBlock) {
    if (count < 1 || first + count > blockEnd)
      return ModbusProtocol::ExceptionReply(address, function, exc::kIllegalAddress);
    reply.push_back(static_cast<char>(2 * count));
    for (std::uint16_t r = first; r < first + count; ++r) {
      const std::size_t at = r - l.cmdBase;
      // The command register reads back the status from RunCommand, not the value last written.
      PutBe16(reply, at == l.command ? status_ : block_[at]);
    }
  } else if (function == 6 && inBlock) {
    block_[first - l.cmdBase] = count;  // the value
    if (first - l.cmdBase == l.command) RunCommand(false, mayWrite);
    // The reply echoes the request's address, function, register and value, without its CRC, under
    // our address.
    reply = std::string(frame.substr(0, 6));
    reply[0] = static_cast<char>(address);
  } else if (function == 16 && inBlock) {
    const auto bytes = static_cast<std::uint8_t>(frame[6]);
    // The byte count must match the count, and the frame must hold exactly 7 header bytes, the
    // data and 2 CRC bytes.
    if (count < 1 || bytes != 2 * count || frame.size() != 9u + bytes || first + count > blockEnd)
      return ModbusProtocol::ExceptionReply(address, function, exc::kIllegalValue);
    for (std::uint16_t i = 0; i < count; ++i) block_[first - l.cmdBase + i] = Be16(frame, 7 + 2u * i);
    // The command runs only when the write ends at the command register. It counts as a
    // whole-block write only if it also started no later than the from-time.
    if (first + count == blockEnd) RunCommand(first <= std::uint32_t(l.cmdBase) + l.timeFrom, mayWrite);
    reply.push_back(frame[2]);
    reply.push_back(frame[3]);
    PutBe16(reply, count);
  } else {
    return std::nullopt;
  }
  AppendCrc(reply);
  return reply;
}

}  // namespace relaysim
