/*
 * Builds the event recorder's requests and reads its replies for both links. The text commands
 * resume after the newest stored event, and their E elements become TLogData with act and lvl
 * looked up in the mask's tables. The MODBUS frames and the record decoding take every register
 * position from a TLogMask. Each frame starts with a 0 byte for the slave address, and registers
 * go high byte first.
 */
#include "monitor/EventRequests.h"

#include <charconv>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "monitor/DocumentRead.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// The whole text must be a decimal number up to 65535, else 0: "12" gives 12, while "12a", "70000"
// and "" give 0.
std::uint16_t Small(const std::string& text) {
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v <= 0xFFFF ? std::uint16_t(v) : 0;
}

// Index plus one makes the device start after the newest event, so that event is not sent again:
// sec "1000", msec 5, idx 2 give "1000 5 3".
std::string After(const TLogData* n) {
  if (!n) return "0 0 0";
  return n->sec + " " + std::to_string(n->msec) + " " + std::to_string(n->idx + 1);
}

void Put16(std::vector<std::uint8_t>& f, std::uint16_t v) {
  f.push_back(std::uint8_t(v >> 8));
  f.push_back(std::uint8_t(v & 0xFF));
}

void Set16(std::vector<std::uint8_t>& data, std::size_t reg, std::uint16_t v) {
  // A register whose two bytes fall outside data is skipped, so an offset beyond the block writes
  // nothing.
  if (2 * reg + 1 >= data.size()) return;
  data[2 * reg] = std::uint8_t(v >> 8);
  data[2 * reg + 1] = std::uint8_t(v & 0xFF);
}

void SetTime(std::vector<std::uint8_t>& data, std::size_t reg, std::uint32_t sec, std::uint16_t msec,
             std::uint16_t idx) {
  Set16(data, reg, std::uint16_t(sec >> 16));
  Set16(data, reg + 1, std::uint16_t(sec & 0xFFFF));
  Set16(data, reg + 2, msec);
  Set16(data, reg + 3, idx);
}

}  // namespace

std::string EventsCountCommand(const TLogData* newest) {
  // The upper bound is the largest signed 32-bit second with 999 ms and index 65535, so every
  // later event is counted.
  return "GETEVENTSQTY " + After(newest) + " 2147483647 999 65535";
}

// 45 events to read give blocks of 20.
std::uint16_t EventBlockSize(std::uint16_t toRead) { return toRead <= kEventBlock ? toRead : kEventBlock; }

std::string EventsBlockCommand(const TLogData* newest, std::uint16_t blockSize) {
  return "GETEVENTS " + After(newest) + " " + std::to_string(blockSize);
}

std::optional<std::uint16_t> ReadEventsCount(const std::string& reply) {
  const std::string open = "<EVENTS>";
  const std::size_t at = reply.find(open);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + open.size();
  const std::size_t to = reply.find('<', from);
  if (to == std::string::npos) return std::nullopt;
  unsigned v = 0;
  const char* first = reply.data() + from;
  const char* last = reply.data() + to;
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  const auto [end, ec] = std::from_chars(first, last, v);
  // Only spaces around the number are trimmed: "<EVENTS> 12 </EVENTS>" gives 12, while
  // "<EVENTS></EVENTS>" or a value above 65535 gives nothing.
  if (first == last || ec != std::errc() || end != last || v > 0xFFFF) return std::nullopt;
  return std::uint16_t(v);
}

std::unique_ptr<TXmlDocument> ParseEventReply(const std::string& reply) {
  auto doc = TXmlDocument::Create();
  // A failed parse may leave the document half filled, so a fresh empty one replaces it.
  if (!ParseDocumentText(*doc, kReplyDeclaration + reply)) doc = TXmlDocument::Create();
  return doc;
}

TEventsDocument ReadEventsDocument(const TXmlDocument& doc, const TLogMask& mask) {
  TEventsDocument out;
  const TXmlNode* root = doc.RootElement();
  if (!root) return out;
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* c = root->ChildAt(i);
    if (!c) continue;
    // Root attributes arrive as children of this kind; each resets LastIsEvent.
    if (c->NodeKind() == xeAttribute) {
      if (c->NodeName() == "name") {
        out.HasName = true;
        out.Name = c->ValueUtf8();
      }
      out.LastIsEvent = false;
      continue;
    }
    if (c->NodeKind() != xeElement) continue;  // white space between elements
    // Only attribute and element children reset the flag, so text after the final E leaves it
    // true.
    out.LastIsEvent = c->NodeName() == "E";
    if (!out.LastIsEvent) continue;
    TLogData e;
    e.sec = c->AttributeValueUtf8("sec");
    if (SecondsOf(e.sec) == 0 && e.sec != "0") e.sec = "0";  // not a number: 0
    e.msec = Small(c->AttributeValueUtf8("msec"));
    e.idx = Small(c->AttributeValueUtf8("idx"));
    e.act = WordOfText(mask.ActTable, c->AttributeValueUtf8("act"));
    e.lvl = WordOfText(mask.LvlTable, c->AttributeValueUtf8("lvl"));
    e.name = c->AttributeValueUtf8("name");
    e.prm1 = c->AttributeValueUtf8("prm1");
    e.prm2 = c->AttributeValueUtf8("prm2");
    out.Events.push_back(std::move(e));
  }
  return out;
}

std::vector<std::uint8_t> CommandBlockFrame(const TLogMask& m, std::uint32_t sec, std::uint16_t msec,
                                            std::uint16_t code, std::uint16_t idx) {
  // The written block runs from the base through the command register: CommandOffset 10 gives q
  // 11, a byte count of 22 and 7 header bytes in front.
  const std::uint16_t q = std::uint16_t(m.CommandOffset + 1);
  std::vector<std::uint8_t> frame = {0, 0x10};
  Put16(frame, m.CmdBase);
  Put16(frame, q);
  frame.push_back(std::uint8_t(2 * q));
  std::vector<std::uint8_t> data(2u * q, 0);
  SetTime(data, m.TimeFromOffset, sec, msec, idx);
  SetTime(data, m.TimeToOffset, 2147483647u, 999, 0xFFFF);
  Set16(data, m.CommandOffset, code);
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

std::vector<std::uint8_t> CommandWriteFrame(const TLogMask& m, std::uint16_t value) {
  std::vector<std::uint8_t> frame = {0, 0x06};
  Put16(frame, std::uint16_t(m.CmdBase + m.CommandOffset));
  Put16(frame, value);
  return frame;
}

std::vector<std::uint8_t> CommandReadFrame(const TLogMask& m) {
  std::vector<std::uint8_t> frame = {0, 0x03};
  Put16(frame, std::uint16_t(m.CmdBase + m.CommandOffset));
  Put16(frame, 1);
  return frame;
}

// Prm2Length 5 gives half 2 (2 is even), 7 gives 4 (3 is odd); with Prm2Offset 30 the result is
// 34, kept to 8 bits.
std::uint8_t RecordRegisters(const TLogMask& m) {
  // Half the length, rounded to the nearest integer with halves to even.
  const unsigned half = m.Prm2Length / 2u + ((m.Prm2Length % 2u) && ((m.Prm2Length / 2u) % 2u) ? 1u : 0u);
  return std::uint8_t((half + m.Prm2Offset) & 0xFF);
}

std::vector<std::uint8_t> EventDataFrame(const TLogMask& m, bool countOnly) {
  std::vector<std::uint8_t> frame = {0, 0x04};
  Put16(frame, m.DataBase);
  Put16(frame, countOnly ? 1 : RecordRegisters(m));
  return frame;
}

std::optional<TLogData> DecodeModbusRecord(const std::vector<std::uint8_t>& reply, std::size_t lastIndex,
                                           const TLogMask& m) {
  // Fields must lie inside both the bytes received (up to lastIndex) and the byte count the reply
  // declares in byte 2.
  const std::size_t n = std::min(reply.size(), lastIndex + 1);
  if (n < 3) return std::nullopt;
  const std::size_t dataEnd = std::min<std::size_t>(n, 3u + reply[2]);
  const auto reg16 = [&](std::size_t r, std::uint16_t& v) {
    // Register r starts at byte 3 + 2r; TimeOffset 4 puts the high half of the seconds at bytes 11
    // and 12.
    const std::size_t at = 3 + 2 * r;
    if (at + 2 > dataEnd) return false;
    v = std::uint16_t(reply[at] << 8 | reply[at + 1]);
    return true;
  };
  const auto text = [&](std::uint16_t offset, std::uint16_t length, std::string& out) {
    const std::size_t at = 3 + 2u * offset;
    if (at + length > dataEnd) return false;
    out = BufToStr(reply, std::uint16_t(at), length, true);
    return true;
  };
  std::uint16_t hi, lo, act, lvl;
  TLogData e;
  // One field that does not fit makes the whole record unreadable, never partly filled.
  if (!reg16(m.TimeOffset, hi) || !reg16(m.TimeOffset + 1u, lo) || !reg16(m.TimeOffset + 2u, e.msec) ||
      !reg16(m.TimeOffset + 3u, e.idx) || !reg16(m.ActOffset, act) || !reg16(m.LvlOffset, lvl) ||
      !text(m.NameOffset, m.NameLength, e.name) || !text(m.Prm1Offset, m.Prm1Length, e.prm1) ||
      !text(m.Prm2Offset, m.Prm2Length, e.prm2))
    return std::nullopt;
  // High 0x0001 and low 0x0002 give "65538".
  e.sec = std::to_string(std::uint32_t(hi) << 16 | lo);
  e.act = CodeWord(m.ActTable, act);
  e.lvl = CodeWord(m.LvlTable, lvl);
  return e;
}
