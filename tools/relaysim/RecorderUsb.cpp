// The recorder's commands of the USB text protocol.
#include <algorithm>
#include <charconv>

#include "tools/relaysim/DeviceModel.h"
#include "tools/relaysim/Recorder.h"
#include "tools/relaysim/SimElement.h"
#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

// Builds an element with a name and text only, for the one-level XML replies.
SimElement Leaf(std::string name, std::string text) {
  SimElement e;
  e.name = std::move(name);
  e.text = std::move(text);
  return e;
}

// Produces the shortest decimal text that reads back as the same float, so 0.1f gives "0.1". A
// 32-character buffer covers any float.
std::string FloatText(float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// Sample data goes out little-endian, unlike the MODBUS registers, so 0x1234 becomes 0x34 0x12.
void PutLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// The block check of a sample block: polynomial 0x1021, initial 0xFFFF, no reflection.
std::uint16_t BlockCheck(std::string_view bytes) {
  // Bytes enter at the top and are processed MSB first, and an empty block gives 0xFFFF. This is
  // the variant known as CRC-16/CCITT-FALSE, with check value 0x29B1 for "123456789".
  std::uint16_t crc = 0xFFFF;
  for (char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Text replies are sent in code page 1251 and end with a line feed.
std::string Line(const std::string& utf8) { return Utf8ToCp1251(utf8) + "\n"; }

}  // namespace

// Returns nothing for a line the recorder does not answer, including REGSTART or REGCLEARALL with
// arguments, so the caller passes it on. GETRECCFG selects the record that GETCHANNELINFO and
// GETSMPLS then read.
std::optional<std::string> Recorder::HandleUsb(std::string_view line) {
  const auto words = Words(line);
  if (words.empty()) return std::nullopt;
  const std::string_view word = words.front();
  // The arguments are the rest of the line after the command word. std::min keeps the start inside
  // the line.
  const std::string_view arguments = line.substr(std::min(line.size(), line.find(word) + word.size()));
  if (word == "GETRECLIST") return Line(words.size() == 1 ? UsbList() : "ERROR");
  if (word == "GETRECCFG") return Line(UsbConfig(arguments));
  if (word == "GETCHANNELINFO") return Line(UsbChannel(arguments));
  // Binary sample data is returned as is, not through Line, so no code page conversion touches it.
  if (word == "GETSMPLS") return UsbSamples(arguments);
  if (word == "REGSTART" && words.size() == 1) {
    Start();
    return Line("OK");
  }
  if (word == "REGCLEARALL" && words.size() == 1) {
    records_.clear();
    // selected_ points into records_, so it is cleared with them.
    selected_ = nullptr;
    return Line("OK");
  }
  return std::nullopt;
}

std::string Recorder::UsbList() const {
  // "NONE" is returned only when there are neither records nor list-only entries.
  if (records_.empty() && listed_ == 0) return "NONE";
  SimElement root;
  root.name = "RECLIST";
  for (const RecRecord& r : records_) {
    root.children.push_back(Leaf("T", std::to_string(r.time)));
    root.children.push_back(Leaf("M", std::to_string(r.ms)));
    root.children.push_back(Leaf("L", r.reason));
  }
  std::string xml = ToXml(root);
  if (listed_ == 0) return xml;
  // The listed entries in the shortest form a device uses: T once per second,
  // an empty L, so 65,535 of them stay under a megabyte.
  std::string more;
  for (int i = 0; i < listed_; ++i) {
    const ListedEntry e = Listed(static_cast<std::size_t>(i));
    // T is written for entries 0, 1000, 2000 and so on. With listed_ 2500 that gives three T
    // elements and 2500 M elements, each with an empty L.
    if (i % 1000 == 0) more += "<T>" + std::to_string(e.time) + "</T>";
    more += "<M>" + std::to_string(e.ms) + "</M><L/>";
  }
  // ToXml always closes the root with an end tag, even with no children, so the entries go just
  // before "</RECLIST>".
  xml.insert(xml.size() - std::string_view("</RECLIST>").size(), more);
  return xml;
}

std::string Recorder::UsbConfig(std::string_view arguments) {
  const auto words = Words(arguments);
  if (words.size() != 2) return "ERROR";
  const auto t = ParseIntStrict(words[0]);
  const auto m = ParseIntStrict(words[1]);
  if (!t || !m) return "ERROR";
  // Cleared first, so a time not found leaves nothing selected. ERROR for bad arguments keeps the
  // earlier selection, and with duplicate times the last match wins.
  selected_ = nullptr;
  for (const RecRecord& r : records_)
    if (r.time == *t && r.ms == *m) selected_ = &r;
  if (!selected_) return "NONE";
  const RecRecord& r = *selected_;
  SimElement root;
  root.name = "RECCFG";
  root.children = {Leaf("channelsQTY", std::to_string(r.channels.size())),
                   Leaf("lineFreq", std::to_string(r.lineFreq)),
                   Leaf("smplFreq", std::to_string(r.sampleFreq)),
                   Leaf("smplQTY", std::to_string(r.samples)),
                   Leaf("firstSmplTime", std::to_string(r.firstTime)),
                   Leaf("firstSmplTimeMs", std::to_string(r.firstMs)),
                   Leaf("issueTime", std::to_string(r.time)),
                   Leaf("issueTimeMs", std::to_string(r.ms)),
                   Leaf("discBitmask", std::to_string(r.discreteMask)),
                   Leaf("protectBitmask", std::to_string(r.protectMask))};
  return ToXml(root);
}

std::string Recorder::UsbChannel(std::string_view arguments) const {
  const auto words = Words(arguments);
  if (words.size() != 1 || !selected_) return "ERROR";
  const auto i = ParseIntStrict(words[0]);
  // The index must run from 0 to the channel count minus one. Negatives and non-numbers give
  // ERROR.
  if (!i || *i < 0 || static_cast<std::size_t>(*i) >= selected_->channels.size()) return "ERROR";
  const RecChannel& c = selected_->channels[static_cast<std::size_t>(*i)];
  SimElement root;
  root.name = "CHANNEL";
  root.children = {Leaf("Type", std::to_string(c.type)), Leaf("Desc", c.desc),
                   Leaf("ValueDesc", c.unit),            Leaf("Mull", FloatText(c.mull)),
                   Leaf("Min", std::to_string(c.min)),   Leaf("Max", std::to_string(c.max))};
  return ToXml(root);
}

std::string Recorder::UsbSamples(std::string_view arguments) const {
  const auto words = Words(arguments);
  std::optional<std::int64_t> first, count;
  if (words.size() == 2) {
    first = ParseIntStrict(words[0]);
    count = ParseIntStrict(words[1]);
  }
  // Any bad argument, or no selected record, gives "Error\n", spelled unlike the text replies'
  // ERROR. The first index must lie inside the record, but the count may run past its end.
  if (!selected_ || !first || !count || *first < 0 || *count <= 0 || *first >= selected_->samples)
    return "Error\n";
  // Clamped to the record: with 100 samples, first 90 and count 50 read samples 90 to 99.
  const std::int64_t last = std::min<std::int64_t>(*first + *count, selected_->samples);
  std::string block;
  for (std::int64_t i = *first; i < last; ++i) {
    const RecSample s = selected_->Sample(static_cast<std::uint32_t>(i));
    // Each sample writes every analog value, then the discrete word and the protect word only when
    // the record has them.
    for (std::int16_t v : s.analog) PutLe16(block, static_cast<std::uint16_t>(v));
    if (selected_->HasDiscrete()) PutLe16(block, s.discrete);
    if (selected_->HasProtect()) PutLe16(block, s.protect);
  }
  // The check covers the whole data block and follows it little-endian, then a line feed ends the
  // reply.
  PutLe16(block, BlockCheck(block));
  block.push_back('\n');
  return block;
}

}  // namespace relaysim
