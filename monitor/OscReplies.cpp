/*
 * Turns the recorder's answers into the shared unit state by two paths: XML replies of the text
 * protocol, walked through the root's direct element children, and fixed-length MODBUS frames,
 * read at fixed offsets past their three header bytes. Both paths fill the same TOscCfg, count
 * each channel into its kind through CountKind and store it at Channels[CurrentChannel], so
 * Channels must already be sized to the record's channel count. List rows go through
 * OscAddListRow, and samples become text lines through AppendDataLine.
 */
#include "monitor/OscReplies.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "monitor/ComtradeText.h"
#include "monitor/OscList.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

template <typename F>
void ForEachElement(const TXmlDocument& doc, F&& f) {
  const TXmlNode* root = doc.RootElement();
  // No root: f is never called.
  if (!root) return;
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* child = root->ChildAt(i);
    // Only element children are passed on, in document order.
    if (child && child->NodeKind() == xeElement) f(child->NodeName(), child->ValueUtf8());
  }
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // Space, tab, CR and LF are cut from both ends: "  12\r\n" gives "12", and an all-blank text
  // gives the empty string.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::uint32_t Number(const std::string& text) { return DecimalOrZero(Trim(text)); }

// The integer part of a number text ("1.000000" -> "1"); "0" when it is none.
std::string TruncatedText(const std::string& text) {
  const std::string t = Trim(text);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole trimmed text must parse: "1.5x", "inf" and "" all give "0".
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return "0";
  // Written from the double itself: a value past any integer type is not
  // converted into one.
  const double whole = std::trunc(value);
  // Also catches -0.5, whose truncation -0.0 equals 0, so no "-0" is written.
  if (whole == 0) return "0";
  // The integer part of a finite double has at most 309 digits, so 400 characters hold it with its
  // sign.
  char digits[400];
  // Precision 0 in fixed notation writes no point: -7.9 gives "-7".
  const auto written = std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
  return written.ec == std::errc() ? std::string(digits, written.ptr) : "0";
}

std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Bytes 12 34 56 78 give 0x12345678.
  return std::uint32_t{Be16(b, at)} << 16 | Be16(b, at + 2);
}

bool LengthIs(const std::vector<std::uint8_t>& bytes, std::size_t high, std::size_t length) {
  // A 29-byte frame has high 28; the vector must also hold that many bytes.
  return high + 1 == length && bytes.size() >= length;
}

// Data byte k of a read reply is frame byte 3 + k.
constexpr std::size_t kData = 3;

void CountKind(TOscCfg& cfg, std::uint16_t type) {
  // Any type other than 1 or 2 counts as protection; callers let only 1-3 through.
  if (type == 1) ++cfg.AnalogCount;
  else if (type == 2) ++cfg.DiscreteCount;
  else ++cfg.ProtectCount;
}

}  // namespace

bool ParseReplyDocument(const std::string& reply, TXmlDocument& doc) {
  // The declaration in front lets the bare reply parse as a whole document.
  doc.ParseText(std::string(kReplyDeclaration) + reply);
  // Device replies need no document type: a reply with one is refused.
  return doc.RootElement() != nullptr && !doc.HasDocType();
}

bool ParseRecordList(const TXmlDocument& doc) {
  const OscListBatch batch;
  std::string t, m;
  bool any = false;
  ForEachElement(doc, [&](const std::string& name, const std::string& value) {
    // T and M are kept until an L uses them; an L before either gets empty texts, and later L
    // elements reuse the last ones.
    if (name == "T") t = Trim(value);
    else if (name == "M") m = Trim(value);
    else if (name == "L") {
      OscAddListRow(t, m, value);
      any = true;
    }
  });
  return any;
}

bool ParseRecordConfig(const TXmlDocument& doc, TOscCfg& cfg) {
  int count = 0;
  ForEachElement(doc, [&](const std::string& name, const std::string& value) {
    const std::uint32_t n = Number(value);
    // 16-bit fields keep the low 16 bits: 70000 becomes 4464.
    const auto u16 = static_cast<std::uint16_t>(n);
    if (name == "channelsQTY") cfg.ChannelCount = u16;
    else if (name == "lineFreq") cfg.LineFreq = u16;
    else if (name == "smplFreq") cfg.SampleFreq = u16;
    else if (name == "smplQTY") cfg.SampleCount = n;
    else if (name == "firstSmplTime") cfg.FirstTime = n;
    else if (name == "firstSmplTimeMs") cfg.FirstTimeMs = u16;
    else if (name == "issueTime") cfg.TriggerTime = n;
    else if (name == "issueTimeMs") cfg.TriggerTimeMs = u16;
    else if (name == "discBitmask") cfg.DiscreteMask = n;
    else if (name == "protectBitmask") cfg.ProtectMask = n;
    else return;
    ++count;
  });
  // The kind counts start at zero for the channel pass.
  cfg.AnalogCount = cfg.DiscreteCount = cfg.ProtectCount = 0;
  return count == 10;
}

bool ParseChannelInfo(const TXmlDocument& doc, TOscCfg& cfg) {
  // Checked before anything changes, so cfg stays as it was.
  if (cfg.CurrentChannel >= cfg.Channels.size()) return false;
  TChCfg ch;
  int count = 0;
  bool typed = false, ok = true;
  ForEachElement(doc, [&](const std::string& name, const std::string& value) {
    // After a bad Type or an early Mull, the remaining elements are ignored.
    if (!ok) return;
    if (name == "Type") {
      const std::uint32_t type = Number(value);
      if (type < 1 || type > 3) {
        ok = false;
        return;
      }
      ch.Type = static_cast<std::uint16_t>(type);
      typed = true;
    } else if (name == "Desc") {
      ch.Desc = value;
    } else if (name == "ValueDesc") {
      ch.ValueDesc = value;
    } else if (name == "Mull") {
      if (!typed) {
        ok = false;
        return;
      }
      // Analog scales go through FactorText, and the other kinds keep only the integer part; that
      // is why Type must come first.
      ch.Mull = ch.Type == 1 ? FactorText(value) : TruncatedText(value);
    } else if (name == "Min") {
      ch.Min = Trim(value);
    } else if (name == "Max") {
      ch.Max = Trim(value);
    } else {
      return;
    }
    ++count;
  });
  if (!ok || !typed || count != 6) return false;
  CountKind(cfg, ch.Type);
  cfg.Channels[cfg.CurrentChannel] = std::move(ch);
  return true;
}

bool DecodeListEntry(const std::vector<std::uint8_t>& bytes, std::size_t high) {
  // 29 bytes: 3 header, 24 data, 2 CRC; data 0-17 is the entry's text, 18-21 its seconds and 22-23
  // its milliseconds.
  if (!LengthIs(bytes, high, 29)) return false;
  const std::uint32_t t = Be32(bytes, kData + 18);
  const std::uint16_t m = Be16(bytes, kData + 22);
  // A repeat of the key kept from the previous entry adds no row.
  if (t == OscConfig.FirstTime && m == OscConfig.FirstTimeMs) return false;
  OscConfig.FirstTime = t;
  OscConfig.FirstTimeMs = m;
  OscAddListRow(std::to_string(t), std::to_string(m), BufToStr(bytes, kData, 18, true));
  return true;
}

bool DecodeRecordConfig(const std::vector<std::uint8_t>& bytes, std::size_t high, TOscCfg& cfg) {
  // 53 bytes: 3 header, 48 data, 2 CRC; SampleCount, for one, is data 0-3, frame bytes 3-6.
  if (!LengthIs(bytes, high, 53)) return false;
  cfg.SampleCount = Be32(bytes, kData + 0);
  cfg.TriggerTime = Be32(bytes, kData + 22);
  cfg.TriggerTimeMs = Be16(bytes, kData + 26);
  cfg.FirstTime = Be32(bytes, kData + 28);
  cfg.FirstTimeMs = Be16(bytes, kData + 32);
  cfg.ChannelCount = Be16(bytes, kData + 34);
  cfg.LineFreq = Be16(bytes, kData + 36);
  cfg.SampleFreq = Be16(bytes, kData + 38);
  cfg.DiscreteMask = Be32(bytes, kData + 40);
  cfg.ProtectMask = Be32(bytes, kData + 44);
  cfg.AnalogCount = cfg.DiscreteCount = cfg.ProtectCount = 0;
  return true;
}

bool DecodeChannelInfo(const std::vector<std::uint8_t>& bytes, std::size_t high, TOscCfg& cfg) {
  if (!LengthIs(bytes, high, 37) || cfg.CurrentChannel >= cfg.Channels.size()) return false;
  const std::uint16_t type = Be16(bytes, kData + 0);
  if (type < 1 || type > 3) return false;
  TChCfg ch;
  ch.Type = type;
  ch.Desc = BufToStr(bytes, kData + 2, 18, true);
  ch.ValueDesc = BufToStr(bytes, kData + 20, 4, true);
  const std::uint32_t raw = Be32(bytes, kData + 24);
  if (type == 1) {
    float scale;
    // The word's bit pattern becomes the float as is.
    std::memcpy(&scale, &raw, sizeof scale);
    ch.Mull = FactorText(scale);
  } else {
    // Other kinds read the word as signed: 0xFFFFFFFF gives "-1".
    ch.Mull = std::to_string(static_cast<std::int32_t>(raw));
  }
  // Signed 16-bit: 0xFFFE gives "-2".
  ch.Min = std::to_string(static_cast<std::int16_t>(Be16(bytes, kData + 28)));
  ch.Max = std::to_string(static_cast<std::int16_t>(Be16(bytes, kData + 30)));
  CountKind(cfg, type);
  cfg.Channels[cfg.CurrentChannel] = std::move(ch);
  return true;
}

bool DecodeSample(const std::vector<std::uint8_t>& bytes, std::size_t high, const TOscCfg& cfg,
                  std::uint32_t& sampleCount, std::string& text) {
  // 47 bytes: 3 header, 42 data, 2 CRC; the analog limit keeps the array below in bounds.
  if (!LengthIs(bytes, high, 47) || bytes[kData + 1] != 0 || cfg.AnalogCount > kModbusSampleAnalogs) return false;
  std::int16_t analog[kModbusSampleAnalogs];
  // At most 17 words, from data 2 up to data 35.
  for (std::uint16_t i = 0; i < cfg.AnalogCount; ++i) analog[i] = static_cast<std::int16_t>(Be16(bytes, kData + 2 + 2 * i));
  // Counted before the line is written, so the first line carries number 1.
  ++sampleCount;
  AppendDataLine(text, sampleCount, cfg, analog, Be16(bytes, kData + 36), Be16(bytes, kData + 40));
  return true;
}
