// Feeds arbitrary bytes to the measurement replies' readers. The first byte
// picks the reader; the rest is the reply. Every dialog is answered at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ExchangeState.h"
#include "monitor/MsrConfig.h"
#include "monitor/MsrFormat.h"
#include "monitor/MsrReplies.h"
#include "settings/MessageDialog.h"
#include "xml/XmlDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every dialog is answered Yes at once, so a reader that asks something never waits for a
  // person.
  SetDialogAnswerer([](const MessageDialogRequest&) { return DialogAnswer{DialogAnswer::PressYes, false}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto doc = TXmlDocument::Create();
  switch (data[0] % 4) {
    case 0:
      // The reply is wrapped in a MSRMASK element, so the fuzzed bytes become that element's
      // content.
      doc->ParseText(std::string(kReplyDeclaration) + "<MSRMASK>" + reply + "</MSRMASK>");
      // The configuration is cleared after parsing and before reading the mask, so masks from
      // earlier inputs do not add to this one.
      ResetMsrConfig();
      ParseMsrMask(*doc);
      BuildMsrConfigDocument();
      break;
    case 1:
      doc->ParseText(std::string(kReplyDeclaration) + reply);
      // The callbacks do nothing; only the walk over the parsed reply is exercised.
      WalkMsrValues(*doc, [](const TRowTexts&) {}, [](std::uint64_t, std::uint64_t) {});
      break;
    case 2:
      doc->ParseText(std::string(kReplyDeclaration) + reply);
      WalkChkValues(*doc, [](const TRowTexts&) {}, [](std::uint64_t) {});
      break;
    default: {
      const std::vector<std::uint8_t> frame(data + 1, data + size);
      // An empty frame passes 0 instead of letting size() - 1 wrap.
      const std::vector<std::uint8_t> bytes = ReplyData(frame, frame.empty() ? 0 : frame.size() - 1);
      std::uint64_t mask = 0;
      if (PresenceMask(bytes, static_cast<std::uint32_t>(size), mask)) {
        TPollState poll;
        poll.Start(0, mask);
        // The poll is stepped until NextPresentIndex returns 0.
        while (NextPresentIndex(poll, size, nullptr) != 0) {
        }
      }
      // The modulo keeps the second argument within 0 to 39; a first byte of 130 gives 10.
      if (bytes.size() >= 4) PrimaryValueText(bytes.data(), bytes[0] % 40);
      if (bytes.size() >= 2) {
        // The register is the first two bytes, high byte first: 0x12 then 0x34 gives 0x1234.
        const auto reg = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
        SecondaryValueText(reg, bytes[1] % 40);
        FormatCounter("TimeSec", bytes[0] % 40, reg);
        FormatBitfield(reg, bytes[1], bytes[0]);
      }
      break;
    }
  }
  return 0;
}
