/*
 * Serves the measurement side of a simulated relay from its configuration document: measured and
 * calculated values, check signals, the device clock and an optional breaker panel. FromDocument
 * reads the MSR, calcMSR, CHK and SWITCH sections into tables and keeps a copy without the sim
 * data for the configuration replies. Each table entry carries value sets from its sim field, and
 * a reading counter advanced by GETMSR or by a discrete-input read at the MSR block rotates
 * through them. HandleUsb answers text-protocol words with XML fragments; HandleModbus answers
 * reads of functions 2, 3 and 4, breaker writes and the clock write, appending the CRC.
 */
#include "tools/relaysim/Measurement.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "tools/relaysim/SimCrc.h"

namespace relaysim {
namespace {

// Empty text gives no parts, and a trailing separator adds no empty part: "a;b;" gives "a", "b",
// while "a;;b" keeps the empty middle part.
std::vector<std::string_view> SplitList(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

// Skips leading spaces and ignores from_chars errors, so text that does not start with a number
// reads as 0 and "12abc" reads as 12.
template <class T>
T Number(std::string_view text) {
  T value{};
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A missing field reads as 0.
std::uint16_t Word(const SimElement& e, std::string_view field) {
  const std::string* text = e.Field(field);
  return text ? Number<std::uint16_t>(*text) : 0;
}

std::string Text(const SimElement& e, std::string_view field) {
  const std::string* text = e.Field(field);
  return text ? *text : std::string();
}

// Ten to the power n, capped at 1e20; n of 0 or less gives 1.
double Power(int n) {
  double p = 1;
  for (int i = 0; i < n && i < 20; ++i) p *= 10;
  return p;
}

// A failed conversion yields "0".
std::string Fixed(double value, int decimals) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// Digits come out in lower case, e.g. 26 gives "0x1a".
std::string Hex(std::uint32_t value) {
  char buf[16];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  return "0x" + std::string(buf, ptr);
}

std::string Leaf(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + EscapeXml(text, false) + "</" + name + ">";
}

SimMeasurement ReadMeasurement(const SimElement& s) {
  SimMeasurement m;
  m.name = Text(s, "name");
  m.mfunc = Word(s, "mfunc");
  m.kt = Word(s, "mbaddr_kt");
  m.reg = Word(s, "mbaddr");
  m.angle = Word(s, "mbaddr_angl");
  m.prec = Word(s, "prec");
  // L holds the two units separated by ';'; a missing unit keeps its default.
  const std::string unitList = Text(s, "L");
  const std::vector<std::string_view> units = SplitList(unitList, ';');
  if (!units.empty()) m.unit1 = std::string(units[0]);
  if (units.size() > 1) m.unit2 = std::string(units[1]);
  const std::string sim = Text(s, "sim");
  // sim is a ';'-separated list of value sets "primary/secondary/angle"; a set without exactly
  // three parts is dropped.
  for (std::string_view set : SplitList(sim, ';')) {
    const std::vector<std::string_view> v = SplitList(set, '/');
    if (v.size() != 3) continue;
    SimMeasurement::Values values;
    values.primary = Number<float>(v[0]);
    // The secondary is kept as an integer scaled by 10^prec: with prec 2, "1.5" becomes 150.
    values.secondary = static_cast<std::int16_t>(std::lround(Number<double>(v[1]) * Power(m.prec)));
    // "---" and "none" become the markers -1000 and 1000, which ValuesReply turns back into "---"
    // and an empty field.
    values.angle = v[2] == "---" ? std::int16_t(-1000) : v[2] == "none" ? std::int16_t(1000) : Number<std::int16_t>(v[2]);
    m.values.push_back(values);
  }
  return m;
}

SimControl ReadControl(const SimElement& s) {
  SimControl c;
  c.name = Text(s, "name");
  c.id = Number<std::uint32_t>(Text(s, "id"));
  c.mfunc = Word(s, "mfunc");
  c.type = Text(s, "type");
  c.reg = Word(s, "mbaddr");
  c.bits = Word(s, "bits");
  c.lsbFirst = Word(s, "LSBFirst");
  c.pr = Word(s, "pr");
  c.list = Text(s, "L");
  const std::string sim = Text(s, "sim");
  // Empty entries are skipped; each value is read as an unsigned 16-bit word.
  for (std::string_view v : SplitList(sim, ';'))
    if (!v.empty()) c.values.push_back(Number<std::uint16_t>(v));
  return c;
}

// The served copy of an element: the relay's own fields left out.
SimElement WithoutSim(const SimElement& e) {
  SimElement copy;
  copy.name = e.name;
  copy.text = e.text;
  for (const auto& a : e.attributes)
    if (a.first != "sim") copy.attributes.push_back(a);
  // The recursion strips sim children at every depth, not just at the top.
  for (const SimElement& child : e.children)
    if (child.name != "sim") copy.children.push_back(WithoutSim(child));
  return copy;
}

// frame[at] is the high byte; at + 1 must lie inside frame.
std::uint16_t Be16(std::string_view frame, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[at]) << 8 | static_cast<std::uint8_t>(frame[at + 1]));
}

void PutBe16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

// Address, function with its high bit set, and the code; HandleModbus appends the CRC afterwards.
std::string Exception(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
  std::string reply;
  reply.push_back(static_cast<char>(address));
  reply.push_back(static_cast<char>(function | 0x80));
  reply.push_back(static_cast<char>(code));
  return reply;
}

std::int64_t UtcNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Days since 1970-01-01 of a civil date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so the leap day ends the year, in 400-year eras of 146097 days. For
  // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: shifts the count to a March-based epoch, splits it into era and year
// of era, then turns the day of year back into month and day, moving January and February into the
// following year.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

}  // namespace

std::optional<Measurement> Measurement::FromDocument(const SimElement& root, std::string* error) {
  Measurement m;
  // The served configuration leaves out the sim data, while the tables below are read from root
  // and keep it.
  m.config_ = WithoutSim(root);
  const SimElement* msr = root.Child("MSR");
  // Only MSR is required; calcMSR, CHK and SWITCH are optional.
  if (!msr) {
    if (error) *error = "no MSR section";
    return std::nullopt;
  }
  m.msrStart_ = Word(*msr, "maddr");
  for (const SimElement& s : msr->children)
    if (s.name == "S") m.msr_.push_back(ReadMeasurement(s));
  if (const SimElement* calc = root.Child("calcMSR")) {
    m.calcStart_ = Word(*calc, "maddr");
    for (const SimElement& s : calc->children)
      if (s.name == "S") m.calc_.push_back(ReadMeasurement(s));
  }
  if (const SimElement* chk = root.Child("CHK")) {
    m.chkStart_ = Word(*chk, "maddr");
    m.timeAddr_ = Word(*chk, "timeaddr");
    for (const SimElement& s : chk->children)
      if (s.name == "S") m.chk_.push_back(ReadControl(s));
  }
  if (const SimElement* panel = root.Child("SWITCH")) m.breaker_.emplace(*panel);
  // The device's clock starts at the machine's local time.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is the local offset from UTC in seconds, so the clock's fields read as local wall
  // time until TIMESET or the register write replaces the offset.
  m.clockOffset_ = local.tm_gmtoff;
  return m;
}

// Only the offset is stored, so the clock keeps running with the machine's.
std::int64_t Measurement::ClockSeconds() const { return UtcNow() + clockOffset_; }

void Measurement::SetClock(std::int64_t seconds) { clockOffset_ = seconds - UtcNow(); }

void Measurement::BeginReading() { ++readings_; }

// Before the first reading this picks set 0; afterwards it picks set (readings_ - 1) mod count, so
// the fifth reading of three sets picks set 1.
std::size_t Measurement::Pick(std::size_t count) const {
  return count == 0 ? 0 : static_cast<std::size_t>(readings_ > 0 ? readings_ - 1 : 0) % count;
}

// Entry i sets bit i+1; bit 0 stays clear, as DiscreteInput reads the block's start address as
// false.
std::uint16_t Measurement::Mask(const std::vector<SimMeasurement>& table) const {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < table.size() && i < 31; ++i)
    if (!table[i].values.empty()) mask |= 1u << (i + 1);
  return static_cast<std::uint16_t>(mask);
}

std::string Measurement::ValuesReply() const {
  const std::string masks = Leaf("msrBmask", Hex(Mask(msr_))) + Leaf("calcBmask", Hex(Mask(calc_)));
  // With masksLast_ the masks follow the rows instead of leading them.
  std::string reply = masksLast_ ? std::string() : masks;
  for (const auto* table : {&msr_, &calc_})
    for (const SimMeasurement& m : *table) {
      if (m.values.empty()) continue;
      // Every entry uses the same reading index, so all values shown come from the same round.
      const SimMeasurement::Values& v = m.values[Pick(m.values.size())];
      const std::string angle = v.angle == -1000 ? "---" : v.angle == 1000 ? "" : std::to_string(v.angle);
      // The scaled secondary is divided back: 150 with prec 2 prints "1.50".
      const std::string list = Fixed(v.primary, m.prec) + ";" + Fixed(v.secondary / Power(m.prec), m.prec) + ";" +
                               angle + ";" + m.unit1 + ";" + m.unit2 + ";";
      reply += "<S>" + Leaf("name", m.name) + Leaf("L", list) + "</S>";
    }
  return masksLast_ ? reply + masks : reply;
}

std::string Measurement::ChecksReply() const {
  std::uint32_t mask = 0;
  std::string rows;
  for (std::size_t i = 0; i < chk_.size(); ++i) {
    const SimControl& c = chk_[i];
    if (c.values.empty()) continue;
    // Entries without values are left out of both mask and rows; entry i sets bit i+1 for the
    // first 31 entries only.
    if (i < 31) mask |= 1u << (i + 1);
    const std::uint16_t raw = c.values[Pick(c.values.size())];
    // A counter's raw word is scaled by 10^pr, so 1234 with pr 1 shows "123.4"; other types show
    // the raw number.
    const std::string value = c.type == "counter" ? Fixed(raw / Power(c.pr), c.pr) : std::to_string(raw);
    rows += "<S>" + Leaf("name", c.name) + Leaf("type", c.type) + Leaf("V", value) + Leaf("bits", std::to_string(c.bits)) +
            Leaf("LSBFirst", std::to_string(c.lsbFirst)) + Leaf("pr", std::to_string(c.pr)) + Leaf("L", c.list) + "</S>";
  }
  return masksLast_ ? rows + Leaf("bmask", Hex(mask)) : Leaf("bmask", Hex(mask)) + rows;
}

std::string Measurement::ConfigReply(bool checks) const {
  std::string reply;
  for (const SimElement& section : config_.children) {
    // Sections come in document order from the sim-free copy; SWITCH goes with the checks.
    const bool isCheck = section.name == "CHK" || section.name == "SWITCH";
    const bool isMeasurement = section.name == "MSR" || section.name == "calcMSR";
    if ((checks && isCheck) || (!checks && isMeasurement)) reply += ToXml(section);
  }
  return reply;
}

std::optional<std::string> Measurement::HandleUsb(std::string_view word, std::string_view arguments) {
  if (word == "GETALLMSR") return ConfigReply(false);
  if (word == "GETALLCHECK") return ConfigReply(true);
  if (word == "GETMSR") {
    // Each GETMSR moves to the next value set before answering; GETCHECK reads the current set
    // without moving.
    BeginReading();
    return ValuesReply();
  }
  if (word == "GETCHECK") return ChecksReply();
  if (word == "TIMEGET") return "<time>" + std::to_string(ClockSeconds()) + "</time>";
  if (word == "TIMESET") {
    while (!arguments.empty() && arguments.front() == ' ') arguments.remove_prefix(1);
    std::int64_t seconds = 0;
    const auto [ptr, ec] = std::from_chars(arguments.data(), arguments.data() + arguments.size(), seconds);
    // After leading spaces the whole argument must be a positive integer; anything else answers
    // "ERROR" and leaves the clock unchanged.
    if (arguments.empty() || ec != std::errc() || ptr != arguments.data() + arguments.size() || seconds <= 0)
      return std::string("ERROR");
    SetClock(seconds);
    return std::string("OK");
  }
  // Any other word gives nullopt.
  return std::nullopt;
}

std::optional<bool> Measurement::DiscreteInput(std::uint16_t address) const {
  // Breaker panel inputs take precedence over the tables.
  if (breaker_)
    if (auto bit = breaker_->Input(address)) return bit;
  const auto presence = [&](std::uint16_t start, std::size_t count, auto present) -> std::optional<bool> {
    // The range runs from start to start + count inclusive: with MSR at 100 and three entries, 100
    // reads false, 101 to 103 show whether entries 0 to 2 have values, and 104 falls through.
    if (address < start || address > start + count) return std::nullopt;
    const std::size_t k = address - start;
    return k != 0 && present(k - 1);
  };
  if (auto bit = presence(msrStart_, msr_.size(), [&](std::size_t i) { return !msr_[i].values.empty(); })) return bit;
  if (!calc_.empty())
    if (auto bit = presence(calcStart_, calc_.size(), [&](std::size_t i) { return !calc_[i].values.empty(); }))
      return bit;
  if (!chk_.empty())
    if (auto bit = presence(chkStart_, chk_.size(), [&](std::size_t i) { return !chk_[i].values.empty(); })) return bit;
  // A CHK control read by function 2 spans bits inputs from reg (at least one), each one bit of
  // its current value with the lowest at reg: value 5 at reg 200 makes 200 and 202 true.
  for (const SimControl& c : chk_)
    if (c.mfunc == 2 && !c.values.empty() && address >= c.reg && address < c.reg + std::max<std::uint16_t>(c.bits, 1))
      return ((c.values[Pick(c.values.size())] >> (address - c.reg)) & 1u) != 0;
  return std::nullopt;
}

std::optional<std::uint16_t> Measurement::InputRegister(std::uint16_t address) const {
  for (const auto* table : {&msr_, &calc_})
    for (const SimMeasurement& m : *table) {
      // The first matching entry wins, MSR before calcMSR; only entries read by function 4 are
      // served.
      if (m.values.empty() || m.mfunc != 4) continue;
      const SimMeasurement::Values& v = m.values[Pick(m.values.size())];
      // kt and kt+1 carry the float's bit pattern, high word first: 1.0f, 0x3F800000, gives 0x3F80
      // then 0x0000.
      if (address == m.kt || address == m.kt + 1) {
        std::uint32_t word = 0;
        std::memcpy(&word, &v.primary, sizeof word);
        return static_cast<std::uint16_t>(address == m.kt ? word >> 16 : word & 0xFFFF);
      }
      // Negative values go out as two's complement words: the -1000 marker becomes 0xFC18.
      if (address == m.reg) return static_cast<std::uint16_t>(v.secondary);
      if (address == m.angle) return static_cast<std::uint16_t>(v.angle);
    }
  for (const SimControl& c : chk_)
    if (c.mfunc == 4 && !c.values.empty() && address == c.reg) return c.values[Pick(c.values.size())];
  return std::nullopt;
}

std::optional<std::uint16_t> Measurement::HoldingRegister(std::uint16_t address) const {
  if (breaker_)
    if (auto value = breaker_->Register(address)) return value;
  // Six registers from timeAddr_ hold year, month, day, hour, minute and second of the device
  // clock; a timeAddr_ of 0 disables them.
  if (timeAddr_ != 0 && address >= timeAddr_ && address < timeAddr_ + 6) {
    const std::int64_t seconds = ClockSeconds();
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    // Floors the division so times before 1970 split properly: -1 becomes day -1 at second 86399.
    if (rest < 0) rest += 86400, --days;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    const std::int64_t fields[6] = {y, m, d, rest / 3600, rest % 3600 / 60, rest % 60};
    // A rest of 3661 gives hour 1, minute 1, second 1.
    return static_cast<std::uint16_t>(fields[address - timeAddr_]);
  }
  for (const SimControl& c : chk_)
    if (c.mfunc == 3 && !c.values.empty() && address == c.reg) return c.values[Pick(c.values.size())];
  return std::nullopt;
}

std::optional<std::string> Measurement::HandleModbus(std::string_view frame, std::uint8_t address) {
  std::optional<std::string> reply = ModbusReply(frame, address);
  // Only a reply gets a CRC; nullopt means this side sends nothing.
  if (reply) AppendCrc(*reply);
  return reply;
}

std::optional<std::string> Measurement::ModbusReply(std::string_view frame, std::uint8_t address) {
  // Eight bytes is the shortest request handled: address, function, two words and the CRC, which
  // is not checked here.
  if (frame.size() < 8) return std::nullopt;
  const auto function = static_cast<std::uint8_t>(frame[1]);
  // Breaker writes are tried only for single writes of exactly eight bytes; if the panel declines,
  // the frame is handled below.
  if (breaker_ && (function == 5 || function == 6) && frame.size() == 8)
    if (auto reply = breaker_->Write(frame, address)) return reply;
  const std::uint16_t first = Be16(frame, 2);
  const std::uint16_t count = Be16(frame, 4);
  // A read whose first address is not one of the measurement side's belongs
  // to another function of the relay (settings, event log, recorder).
  if ((function == 2 && !DiscreteInput(first)) || (function == 4 && !InputRegister(first)) ||
      (function == 3 && !HoldingRegister(first)))
    return std::nullopt;
  std::string reply;
  reply.push_back(static_cast<char>(address));
  reply.push_back(static_cast<char>(function));
  if (function == 2) {
    // A count outside 1..2000 gives exception 3.
    if (count < 1 || count > 2000) return Exception(address, function, 3);
    // A read starting at the MSR block begins a new reading, as GETMSR does.
    if (first == msrStart_) BeginReading();
    reply.push_back(static_cast<char>((count + 7) / 8));
    std::string bits((count + 7) / 8, '\0');
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::optional<bool> bit = DiscreteInput(static_cast<std::uint16_t>(first + i));
      // Any unserved address within the range gives exception 2, even when the first was served.
      if (!bit) return Exception(address, function, 2);
      // Bits pack lowest first: count 10 gives two data bytes, and input first+9 sets bit 1 of the
      // second.
      if (*bit) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    }
    return reply + bits;
  }
  if (function == 4 || function == 3) {
    // Only function 4 answers with exceptions; a bad holding-register read gets no reply from
    // here.
    if (count < 1 || count > 125) return function == 4 ? std::optional(Exception(address, function, 3)) : std::nullopt;
    reply.push_back(static_cast<char>(2 * count));
    for (std::uint16_t i = 0; i < count; ++i) {
      const auto at = static_cast<std::uint16_t>(first + i);
      const std::optional<std::uint16_t> value = function == 4 ? InputRegister(at) : HoldingRegister(at);
      if (!value) return function == 4 ? std::optional(Exception(address, function, 2)) : std::nullopt;
      PutBe16(reply, *value);
    }
    return reply;
  }
  // The clock write must cover exactly the six time registers: 21 bytes are address, function,
  // first, count, byte count, twelve data bytes and the CRC, so data starts at offset 7.
  if (function == 16 && timeAddr_ != 0 && first == timeAddr_ && count == 6 && frame.size() == 21) {
    std::uint16_t f[6];
    for (int i = 0; i < 6; ++i) f[i] = Be16(frame, 7 + 2 * static_cast<std::size_t>(i));
    // Month, day, hour, minute and second ranges are checked; the year is taken as given.
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 59)
      return Exception(address, function, 3);
    // The fields become the clock's seconds directly, so a later read of the time registers
    // returns the written values plus elapsed time.
    SetClock(DaysFromCivil(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5]);
    // The reply echoes the first register and the count.
    reply.append(frame.substr(2, 4));
    return reply;
  }
  // Any other function gives nullopt.
  return std::nullopt;
}

}  // namespace relaysim
