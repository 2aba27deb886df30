/*
 * Turns received records into COMTRADE text. Sample blocks are checked by their CRC and unpacked
 * into data lines, the configuration and information texts are built from the record header, and
 * timestamps become file names and list keys. PlanSampleBlocks and BytesPerSample size the block
 * requests. AppendSampleBlock appends each received block to one growing text, its sampleCount
 * running on across calls, and BuildCfgText names the channels in the order AppendDataLine writes
 * their values. CfgRecordKey and InfReason read saved texts back, giving a key in the form
 * OscListKey builds and the reason BuildInfText wrote.
 */
#include "monitor/ComtradeText.h"

#include <charconv>
#include <cmath>

#include "platform/CivilTime.h"

namespace {

// Integer a / b rounded to the nearest, halves to the even neighbour.
std::uint64_t RoundHalfEven(std::uint64_t a, std::uint64_t b) {
  // q is a/b floored and r2 twice the remainder, so r2 > b means the fraction is over a half and
  // r2 == b exactly a half, rounded up only when q is odd. Example 300 / 8: q 37, r2 8 equals b,
  // 37 is odd, so 38. b must not be zero.
  std::uint64_t q = a / b;
  const std::uint64_t r2 = 2 * (a % b);
  if (r2 > b || (r2 == b && q % 2 == 1)) ++q;
  return q;
}

void AppendNumber(std::string& out, long long value) {
  // 24 chars hold any long long: at most 19 digits and a sign.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void AppendTwoDigits(std::string& out, unsigned value) {
  // Only the two lowest decimal digits are written, so 123 gives "23".
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

using platform::CivilTime;
using platform::TCivilTime;

// A text field of a configuration line: a comma or a line break in it would
// shift the fields after it, so they become blanks.
std::string Field(const std::string& text) {
  // Commas and line ends become spaces, so "a,b" becomes "a b".
  std::string field = text;
  for (char& c : field)
    if (c == ',' || c == '\r' || c == '\n') c = ' ';
  return field;
}

// A number field: the standard allows no empty one.
std::string NumberField(const std::string& text) {
  std::string field = Field(text);
  // Only spaces are trimmed from both ends; a field left blank by Field becomes "0", and " 1.5 "
  // becomes "1.5".
  const auto first = field.find_first_not_of(' ');
  if (first == std::string::npos) return "0";
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// Little-endian: p[0] is the low byte.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::uint16_t BlockCrc16(const std::uint8_t* bytes, std::size_t count) {
  // MSB-first CRC with polynomial 0x1021, starting at 0xFFFF with no final inversion; each byte
  // enters the top eight bits.
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>(crc << 1 ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

bool CheckBlockCrc(const std::uint8_t* bytes, std::size_t high) {
  // high is the last index, so length is the byte count. The block ends with its CRC in two
  // little-endian bytes and then one more byte the CRC does not cover. Example: high 26 gives 27
  // bytes, the CRC at 24 and 25 over bytes 0 to 23.
  const std::size_t length = high + 1;
  if (bytes == nullptr || length < 3) return false;
  const std::uint16_t expected = Le16(bytes + length - 3);
  return BlockCrc16(bytes, length - 3) == expected;
}

std::uint16_t BytesPerSample(const TOscCfg& cfg) {
  // Two bytes per analog value, plus one 16-bit word for all discrete channels and one for all
  // protect channels when there are any; 3 analog channels with some discrete ones give 8.
  return static_cast<std::uint16_t>(2 * cfg.AnalogCount + (cfg.DiscreteCount > 0 ? 2 : 0) +
                                    (cfg.ProtectCount > 0 ? 2 : 0));
}

TSamplePlan PlanSampleBlocks(std::uint32_t sampleCount, std::uint16_t bytesPerSample) {
  TSamplePlan plan;
  // Above 100 samples a block holds about 300 bytes, and progressMax is the rounded block count: 8
  // bytes per sample gives blockSize 38, and 1000 samples then give 26. Otherwise the whole record
  // is one block of at least one sample, even when sampleCount is 0.
  if (sampleCount > 100 && bytesPerSample > 0) {
    plan.blockSize = static_cast<std::uint16_t>(std::max<std::uint64_t>(1, RoundHalfEven(300, bytesPerSample)));
    plan.progressMax = static_cast<int>(std::max<std::uint64_t>(1, RoundHalfEven(sampleCount, plan.blockSize)));
  } else {
    plan.blockSize = static_cast<std::uint16_t>(std::max<std::uint32_t>(1, sampleCount));
    plan.progressMax = 1;
  }
  return plan;
}

void AppendDataLine(std::string& out, std::uint32_t n, const TOscCfg& cfg, const std::int16_t* analog,
                    std::uint16_t discreteWord, std::uint16_t protectWord) {
  // n is the one-based sample number; the time field counts microseconds from the first sample,
  // truncated: n 3 at SampleFreq 1000 gives 2000.
  AppendNumber(out, n);
  out.push_back(',');
  // A record without a sampling rate has no time axis: every sample at 0.
  const double t = cfg.SampleFreq == 0 ? 0.0 : static_cast<double>(n - 1) / cfg.SampleFreq * 1000000.0;
  AppendNumber(out, static_cast<long long>(std::trunc(t)));
  for (std::uint16_t i = 0; i < cfg.AnalogCount; ++i) {
    out.push_back(',');
    AppendNumber(out, analog[i]);
  }
  // Each set mask bit, lowest first, adds one 0/1 field read from the same bit of the word, so the
  // mask chooses which of the 16 bits are written.
  const auto appendBits = [&out](std::uint32_t mask, std::uint16_t word) {
    for (int bit = 0; bit < 16; ++bit)
      if (mask & (1u << bit)) {
        out.push_back(',');
        out.push_back((word & (1u << bit)) ? '1' : '0');
      }
  };
  if (cfg.DiscreteCount > 0) appendBits(cfg.DiscreteMask, discreteWord);
  if (cfg.ProtectCount > 0) appendBits(cfg.ProtectMask, protectWord);
  out += "\r\n";
}

bool AppendSampleBlock(const TOscCfg& cfg, const std::uint8_t* bytes, std::size_t high, std::uint32_t maxSamples,
                       std::uint32_t& sampleCount, std::string& text) {
  // All checks come before anything is appended, so a refused block leaves text and sampleCount
  // untouched.
  if (!CheckBlockCrc(bytes, high)) return false;
  const std::size_t data = high + 1 - 3;
  const std::size_t perSample = BytesPerSample(cfg);
  // The data must hold a whole number of samples, at least one and no more than maxSamples; 24
  // bytes at 8 per sample give 3 samples.
  if (perSample == 0 || data == 0 || data % perSample != 0 || data / perSample > maxSamples) return false;
  std::vector<std::int16_t> analog(cfg.AnalogCount);
  for (std::size_t at = 0; at + perSample <= data; at += perSample) {
    const std::uint8_t* p = bytes + at;
    // Signed 16-bit analog values come first, then the discrete word and the protect word, each
    // present only where BytesPerSample counted it.
    for (std::uint16_t i = 0; i < cfg.AnalogCount; ++i, p += 2) analog[i] = static_cast<std::int16_t>(Le16(p));
    std::uint16_t discrete = 0, protect = 0;
    if (cfg.DiscreteCount > 0) {
      discrete = Le16(p);
      p += 2;
    }
    if (cfg.ProtectCount > 0) protect = Le16(p);
    // sampleCount runs on across blocks, so numbering and time continue from the previous block.
    ++sampleCount;
    AppendDataLine(text, sampleCount, cfg, analog.data(), discrete, protect);
  }
  return true;
}

std::string FormatComtradeTime(std::uint32_t seconds, std::uint16_t milliseconds) {
  // Layout mm/dd/yy,hh:mm:ss.ffffff: the year as its two low digits, the milliseconds as three
  // digits and then three zeros, so 45 ms gives ".045000".
  const TCivilTime c = CivilTime(seconds);
  std::string out;
  AppendTwoDigits(out, c.month);
  out.push_back('/');
  AppendTwoDigits(out, c.day);
  out.push_back('/');
  AppendTwoDigits(out, c.year % 100);
  out.push_back(',');
  AppendTwoDigits(out, c.hour);
  out.push_back(':');
  AppendTwoDigits(out, c.minute);
  out.push_back(':');
  AppendTwoDigits(out, c.second);
  out.push_back('.');
  out.push_back(static_cast<char>('0' + milliseconds / 100 % 10));
  AppendTwoDigits(out, milliseconds % 100);
  out += "000";
  return out;
}

std::string PadMilliseconds(std::string m) {
  while (m.size() < 3) m.insert(m.begin(), '0');
  return m;
}

std::string OscListKey(std::uint32_t seconds, const std::string& milliseconds) {
  // Key dd.mm.yyyy, two spaces, hh:mm:ss. and then the milliseconds text as given; CfgRecordKey
  // yields the same form from a configuration text.
  const TCivilTime c = CivilTime(seconds);
  std::string key;
  AppendTwoDigits(key, c.day);
  key.push_back('.');
  AppendTwoDigits(key, c.month);
  key.push_back('.');
  AppendNumber(key, c.year);
  key += "  ";
  AppendTwoDigits(key, c.hour);
  key.push_back(':');
  AppendTwoDigits(key, c.minute);
  key.push_back(':');
  AppendTwoDigits(key, c.second);
  key.push_back('.');
  return key + milliseconds;
}

std::string RecordFileBase(std::uint32_t seconds, const std::string& milliseconds) {
  // ddmmyyyy_hhmmss and then the milliseconds text, any non-digit in it turned into '_', so the
  // result holds only digits and underscores.
  const TCivilTime c = CivilTime(seconds);
  std::string base;
  AppendTwoDigits(base, c.day);
  AppendTwoDigits(base, c.month);
  AppendNumber(base, c.year);
  base.push_back('_');
  AppendTwoDigits(base, c.hour);
  AppendTwoDigits(base, c.minute);
  AppendTwoDigits(base, c.second);
  for (char ch : milliseconds) base.push_back(ch >= '0' && ch <= '9' ? ch : '_');
  return base;
}

std::uint32_t DecimalOrZero(std::string_view text) {
  std::uint32_t value = 0;
  // The whole text must be a decimal number that fits 32 bits; empty text, a sign, trailing
  // characters or overflow all give 0.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

namespace {

// Fixed notation, as short as reads back the same; nothing when it does not fit.
template <typename Number>
std::optional<std::string> ShortestFixed(Number value) {
  // Without a precision, fixed to_chars gives the shortest text that reads back to the same value
  // in the argument's type; infinities and NaN give nothing.
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[400];  // the widest double written out in full
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return std::string(buffer, end);
}

}  // namespace

// For a float the shortest form is judged in float precision, so 0.1f gives "0.1"; non-finite
// values become "0".
std::string FactorText(float value) { return ShortestFixed(value).value_or("0"); }

std::string FactorText(std::string_view deviceText) {
  // Whitespace is trimmed. Blank text gives empty text, text that is not wholly one number is kept
  // as trimmed, and a number is rewritten in fixed notation, so "1e3" becomes "1000" and " 2.50 "
  // becomes "2.5".
  const auto first = deviceText.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::string_view text = deviceText.substr(first, deviceText.find_last_not_of(" \t\r\n") - first + 1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::string(text);
  return ShortestFixed(value).value_or(std::string(text));
}

std::string BuildCfgText(const TOscCfg& cfg, const std::string& stationName, const std::string& deviceName) {
  std::string out = Field(stationName) + "," + Field(deviceName) + "\r\n";
  // The standard names both counts, a zero one too.
  AppendNumber(out, cfg.ChannelCount);
  out.push_back(',');
  AppendNumber(out, cfg.AnalogCount);
  out += "A,";
  AppendNumber(out, cfg.DiscreteCount + cfg.ProtectCount);
  out += "D\r\n";
  int analog = 0, status = 0;
  // Channels are written by Type: all 1s as analog lines, then 2s and then 3s as status lines,
  // each kind of line numbered in its own sequence; other types are not written.
  for (int kind : {1, 2, 3})
    for (const TChCfg& ch : cfg.Channels) {
      if (ch.Type != kind) continue;
      if (kind == 1) {
        AppendNumber(out, ++analog);
        // Analog line: number, Desc, two empty fields, ValueDesc, Mull, 0, 0, Min, Max; numeric
        // fields fall back to "0" when blank.
        out += "," + Field(ch.Desc) + ",,," + Field(ch.ValueDesc) + "," + NumberField(ch.Mull) + ",0,0," +
               NumberField(ch.Min) + "," + NumberField(ch.Max) + "\r\n";
      } else {
        AppendNumber(out, ++status);
        out += "," + Field(ch.Desc) + "," + NumberField(ch.Mull) + "\r\n";
      }
    }
  AppendNumber(out, cfg.LineFreq);
  // After LineFreq comes the literal 1 and one line of SampleFreq and SampleCount, then the
  // first-sample and trigger times and the ASCII data format.
  out += "\r\n1\r\n";
  AppendNumber(out, cfg.SampleFreq);
  out.push_back(',');
  AppendNumber(out, cfg.SampleCount);
  out += "\r\n" + FormatComtradeTime(cfg.FirstTime, cfg.FirstTimeMs) + "\r\n" +
         FormatComtradeTime(cfg.TriggerTime, cfg.TriggerTimeMs) + "\r\nASCII\r\n";
  return out;
}

std::string BuildInfText(const std::string& deviceName, const std::string& reason) {
  // The reason follows the second comma of Record_Information, which is where InfReason reads it
  // back.
  return "[Public Record_Information]\r\nSource=" + deviceName + "\r\nRecord_Information=Unknown,," + reason + "\r\n";
}

namespace {

// The lines of a text, without their CR LF or LF ends.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  // A final line without a line end is still passed on, a text ending in a line end yields no
  // empty last line, and empty text yields no calls.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    at = end + 1;
  }
}

}  // namespace

std::optional<std::string> CfgRecordKey(std::string_view cfgText) {
  std::string_view last, beforeLast;
  ForEachLine(cfgText, [&](std::string_view line) {
    beforeLast = last;
    last = line;
  });
  // The key is read from the line before the last, which must start with "ASCII"; in
  // BuildCfgText's output that line is the trigger time.
  if (!last.starts_with("ASCII") || beforeLast.find('/') == std::string_view::npos) return std::nullopt;
  const std::string_view line = beforeLast;
  const std::size_t slash1 = line.find('/');
  const std::size_t slash2 = line.find('/', slash1 + 1);
  const std::size_t comma = line.find(',');
  // The comma must come after the second slash, as in mm/dd/yy,hh:mm:ss.
  if (slash2 == std::string_view::npos || comma == std::string_view::npos || comma < slash2) return std::nullopt;
  const std::string_view month = line.substr(0, slash1);
  // Month, day and year must each be two characters, checked through the lengths 2, 5 and 10 of
  // what is built. The year is read as 20yy, so the key matches OscListKey for years 2000 to 2099.
  if (month.size() != 2) return std::nullopt;
  const std::string dayMonth = std::string(line.substr(slash1 + 1, slash2 - slash1 - 1)) + "." + std::string(month);
  if (dayMonth.size() != 5) return std::nullopt;
  const std::string date = dayMonth + ".20" + std::string(line.substr(slash2 + 1, comma - slash2 - 1));
  if (date.size() != 10) return std::nullopt;
  // Exactly 12 characters after the comma, hh:mm:ss.mmm, are kept; the microsecond digits are
  // dropped.
  const std::string_view time = line.substr(comma + 1, 12);
  if (time.size() != 12) return std::nullopt;
  return date + "  " + std::string(time);
}

std::optional<std::string> InfReason(std::string_view infText) {
  std::optional<std::string> reason;
  ForEachLine(infText, [&](std::string_view line) {
    // The bracketed section header does not start with this prefix; when several lines do, the
    // last one wins.
    if (!line.starts_with("Record_Information")) return;
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    // A line with fewer than two commas gives an empty reason, unlike nullopt, which is returned
    // when no such line exists.
    reason = second == std::string_view::npos ? std::string() : std::string(line.substr(second + 1));
  });
  return reason;
}
