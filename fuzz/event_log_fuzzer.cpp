// The first byte chooses the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/EventLogMask.h"
#include "monitor/EventRequests.h"
#include "xml/XmlDocument.h"

namespace {

// A description like the simulated relay's, for the record decoder.
TLogMask RelayMask() {
  TLogMask m;
  m.CommandOffset = 8;
  m.TimeToOffset = 4;
  m.ActOffset = 4;
  m.ActTable = {{1, "a"}, {2, "b"}};
  m.LvlOffset = 5;
  m.NameOffset = 6;
  m.NameLength = 32;
  m.Prm1Offset = 22;
  m.Prm1Length = 12;
  m.Prm2Offset = 28;
  m.Prm2Length = 10;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte modulo 4 picks one of four readers, and the remaining bytes are that reader's
  // whole input; a first byte of 6, for instance, gives case 2 and ReadEventsCount.
  switch (data[0] % 4) {
    case 0: {
      auto doc = TXmlDocument::Create();
      doc->ParseText(text);
      TLogMask mask;
      // A description that ParseEventLogConfig accepts must also pass EventLogMaskFits; if it does
      // not, the trap ends the run so the fuzzer records it as a crash.
      if (ParseEventLogConfig(*doc, mask) && !EventLogMaskFits(mask)) __builtin_trap();
      break;
    }
    case 1: {
      auto doc = ParseEventReply(text);
      ReadEventsDocument(*doc, RelayMask());
      break;
    }
    case 2:
      ReadEventsCount(text);
      break;
    default: {
      const std::vector<std::uint8_t> frame(data + 1, data + size);
      // An empty frame is skipped, since frame.size() - 1 would wrap to the largest size_t.
      if (!frame.empty()) DecodeModbusRecord(frame, frame.size() - 1, RelayMask());
      break;
    }
  }
  return 0;
}
