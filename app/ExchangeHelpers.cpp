/*
 * Helpers for device exchanges: they decode reply bytes from code page 1251 into UTF-8, pick a
 * non-empty device name, scale and round progress values, and write out and end the exchange
 * trace, all through the shared exchange globals.
 */
#include "app/ExchangeHelpers.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "app/ExchangeState.h"
#include "xml/XmlConvert.h"

namespace {

constexpr int kWireCodePage = 1251;

}  // namespace

std::string BufToStr(const std::vector<std::uint8_t>& buf, std::uint16_t start, std::uint16_t count,
                     bool stopAtZero) {
  std::string bytes;
  // The sum is widened to size_t so that start + count cannot wrap at 65535. A start past the
  // buffer gives an empty string.
  const std::size_t end = std::min<std::size_t>(buf.size(), std::size_t{start} + count);
  for (std::size_t i = start; i < end; ++i) {
    if (buf[i] == 0) {
      if (stopAtZero) break;
      continue;
    }
    bytes.push_back(static_cast<char>(buf[i]));
  }
  return AnsiToUtf8(bytes, kWireCodePage);
}

QString GetDeviceName(std::uint16_t index) {
  if (index >= 1 && index <= 4 && !DeviceNames[index].isEmpty()) return DeviceNames[index];
  for (std::uint16_t k = 1; k <= 4; ++k)
    if (k != index && !DeviceNames[k].isEmpty()) return DeviceNames[k];
  return {};
}

int CarriedProgress(int position, int oldMaximum, int newMaximum) {
  if (oldMaximum <= 0 || position <= 0 || newMaximum <= 0) return 0;
  // Rounds up so the share shown never shrinks: position 1 of 3 carried to 10 gives (10 + 2) / 3 =
  // 4.
  const long long carried = (static_cast<long long>(position) * newMaximum + oldMaximum - 1) / oldMaximum;
  return static_cast<int>(std::min<long long>(carried, newMaximum));
}

std::optional<int> ProgressStepPercent(int position, int maximum) {
  if (maximum <= 0 || position >= maximum) return std::nullopt;
  const long long num = static_cast<long long>(position + 1) * 100;
  long long q = num / maximum;
  const long long r2 = 2 * (num % maximum);
  // Position 0 of 8 gives num 100, q 12 and r2 8, which equals maximum. Since q is even, 12.5
  // stays 12.
  if (r2 > maximum || (r2 == maximum && q % 2 == 1)) ++q;
  return static_cast<int>(q);
}

bool DumpDebugLog() {
  bool written = true;
  if (RirevMode) {
    // Without an archive folder the trace goes next to the program. The trace is switched off and
    // emptied even when writing fails.
    const std::string folder = ArchiveDir.empty() ? ExeDir : ArchiveDir;
    written = platform::WriteFileAtomically(std::filesystem::path(folder) / "Debug.txt", TraceText);
  }
  TraceOn = false;
  TraceText.clear();
  return written;
}
