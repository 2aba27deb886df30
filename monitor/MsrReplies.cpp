/*
 * Decodes the device's replies. The XML value replies are walked element by element into row texts
 * and presence masks, and the clock reply is read by a plain text search. MODBUS read frames are
 * cut down to their data bytes and packed into a 64-bit presence mask. TPollState keeps the walk's
 * place between calls: Start sets the table and mask, then each NextPresentIndex call moves
 * PollIndex and PollBit up to the next set bit, so entries come in rising order until it returns
 * 0.
 */
#include "monitor/MsrReplies.h"

#include <algorithm>
#include <cmath>

#include "monitor/MsrFormat.h"
#include "monitor/XmlNamedNodes.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// Up to five ";"-ended parts of a value list into texts 1..5.
void SplitValues(const std::string& list, TRowTexts& texts) {
  // Example: "5;A;B" gives texts 1..3 as "5", "A", "B". With "1;2;" the trailing ";" leaves `at`
  // at the end, so text 3 and later keep what they held.
  std::size_t at = 0;
  for (int part = 1; part <= 5 && at < list.size(); ++part) {
    const std::size_t semi = list.find(';', at);
    texts[std::size_t(part)] = list.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
}

// The top-level elements of a reply document (a reply is a run of elements
// after the declaration, not one element).
template <class Visit>
void ForEachTopElement(const TXmlDocument& doc, Visit&& visit) {
  // Null nodes and non-element nodes, such as the declaration or text, are skipped.
  for (const TXmlNode* node : doc.RootNodes())
    if (node && node->NodeKind() == xeElement) visit(*node, node->NameView());
}

}  // namespace

bool WalkMsrValues(const TXmlDocument& doc, const std::function<void(const TRowTexts&)>& row,
                   const std::function<void(std::uint64_t, std::uint64_t)>& masks) {
  bool result = false;
  bool haveMsr = false, haveCalc = false;
  std::uint64_t msr = 0, calc = 0;
  ForEachTopElement(doc, [&](const TXmlNode& child, std::string_view name) {
    // Reset on every top element, so the result reports only the last one. An element that is
    // neither a mask nor an S leaves it false.
    result = false;
    if (name == "msrBmask" || name == "calcBmask") {
      (name == "msrBmask" ? msr : calc) = MaskFromText(child.ValueUtf8());
      (name == "msrBmask" ? haveMsr : haveCalc) = true;
      // Both masks are needed, in either order. Clearing the flags lets a later pair report again.
      // With no callback the flags stay set.
      if (haveMsr && haveCalc && masks) {
        masks(msr, calc);
        haveMsr = haveCalc = false;
      }
      result = true;
      return;
    }
    // Any other element name is ignored.
    if (name != "S") return;
    TRowTexts texts;
    bool haveName = false, haveValues = false;
    ForEachNamed(child, [&](const TXmlNode& node, std::string_view field) {
      if (field == "name") {
        texts[0] = node.ValueUtf8();
        haveName = true;
      } else if (field == "L" && haveName) {
        SplitValues(node.ValueUtf8(), texts);
        haveValues = true;
      }
    });
    // An S without a name reaches no row and leaves the result false.
    if (!haveName) return;
    if (row) row(texts);
    // A named S with no "L" still goes to `row`, but the result stays false.
    result = haveValues;
  });
  return result;
}

bool WalkChkValues(const TXmlDocument& doc, const std::function<void(const TRowTexts&)>& row,
                   const std::function<void(std::uint64_t)>& mask) {
  bool result = false;
  ForEachTopElement(doc, [&](const TXmlNode& child, std::string_view name) {
    // As in WalkMsrValues, only the last top element decides the result.
    result = false;
    if (name == "bmask") {
      if (mask) mask(MaskFromText(child.ValueUtf8()));
      result = true;
      return;
    }
    if (name != "S") return;
    std::string title, type, list, value;
    // Fields missing from the S stay 0 or empty.
    std::uint16_t bits = 0, lsbFirst = 0, pr = 0;
    bool haveName = false;
    ForEachNamed(child, [&](const TXmlNode& node, std::string_view field) {
      const std::string text = node.ValueUtf8();
      if (field == "name") {
        title = text;
        haveName = true;
      } else if (field == "type") type = text;
      else if (field == "V") value = text;
      else if (field == "bits") bits = static_cast<std::uint16_t>(IntegerOrZero(text));
      else if (field == "LSBFirst") lsbFirst = static_cast<std::uint16_t>(IntegerOrZero(text));
      else if (field == "pr") pr = static_cast<std::uint16_t>(IntegerOrZero(text));
      else if (field == "L") list = text;
    });
    if (!haveName) return;
    TRowTexts texts;
    texts[0] = title;
    const auto whole = static_cast<std::uint32_t>(IntegerOrZero(value));
    if (type == "counter") {
      // The register is the low 16 bits of the scaled value; a value with no
      // 64-bit integer (or none at all) has no register and shows as "---".
      const double scaled = std::nearbyint(NumberOrZero(value) * PowerOfTen(pr));
      // The range test keeps the int64 cast defined. Example: -1 masks to 0xFFFF, and 70000 masks
      // to 4464.
      if (std::isfinite(scaled) && scaled >= -0x1p63 && scaled < 0x1p63) {
        const auto raw = static_cast<std::uint16_t>(static_cast<std::int64_t>(scaled) & 0xFFFF);
        texts[1] = FormatCounter(list, pr, raw);
      } else {
        texts[1] = "---";
      }
    } else if (type == "sel") {
      texts[1] = FormatSel(list, whole);
    } else if (type == "bitfield") {
      texts[1] = FormatBitfield(whole, bits, lsbFirst);
    } else if (type == "float") {
      texts[1] = FormatStatus(pr, whole);
    }
    if (row) row(texts);
    result = true;
  });
  return result;
}

bool ReadTimeReply(const std::string& reply, std::int64_t& seconds) {
  const std::string tag = "<time>";
  const std::size_t at = reply.find(tag);
  // The seconds are left untouched.
  if (at == std::string::npos) return false;
  const std::size_t from = at + tag.size();
  const std::size_t end = reply.find('<', from);
  // Text runs from the tag to the next "<", or to the end of the reply.
  seconds = IntegerOrZero(std::string_view(reply).substr(from, end == std::string::npos ? std::string::npos : end - from));
  return true;
}

std::vector<std::uint8_t> ReplyData(const std::vector<std::uint8_t>& frame, std::size_t lastIndex) {
  // A lastIndex past the frame is clamped to the frame's size.
  const std::size_t length = lastIndex < frame.size() ? lastIndex + 1 : frame.size();
  if (length < 5) return {};
  const std::size_t available = length - 5;  // address, function, count ... CRC
  // Example: a 9-byte frame with byte count 4 gives bytes 3..6. A larger byte count is cut to the
  // bytes that are there.
  const std::size_t count = std::min<std::size_t>(frame[2], available);
  return std::vector<std::uint8_t>(frame.begin() + 3, frame.begin() + 3 + std::ptrdiff_t(count));
}

bool PresenceMask(const std::vector<std::uint8_t>& data, std::uint32_t bitsAsked, std::uint64_t& mask) {
  // Example: 2 data bytes hold 16 bits, so asking for 17 fails and leaves the mask untouched.
  if (data.size() * 8 < bitsAsked) return false;
  mask = 0;
  // Only the first 8 bytes fit in 64 bits.
  for (std::size_t i = 0; i < data.size() && i < 8; ++i) mask |= std::uint64_t{data[i]} << (8 * i);
  return true;
}

std::uint16_t NextPresentIndex(TPollState& poll, std::size_t tableCount, const std::function<bool(std::size_t)>& skip) {
  // Bit 63 is the highest, because a shift by 64 would be undefined.
  const std::size_t last = std::min<std::size_t>(63, tableCount);
  while (poll.PollIndex < last) {
    ++poll.PollIndex;
    poll.PollBit = std::uint64_t{1} << poll.PollIndex;
    if (!(poll.PollMask & poll.PollBit)) continue;
    // `skip` takes the 0-based entry. Example: mask 0b1010 yields 1, then 3.
    if (skip && skip(poll.PollIndex - 1u)) continue;
    return poll.PollIndex;
  }
  // PollIndex stays at the last bit tested, so later calls return 0 at once until Start.
  poll.PollBit = 0;
  return 0;
}
