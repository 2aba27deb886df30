// A sample block of any bytes for a record of any channel layout: it is taken
// only when it checks, fills whole samples and holds no more than asked, and
// then every sample gives one data line. Saved texts of any bytes give a list
// key of the one shape or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "monitor/ComtradeText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  TOscCfg cfg;
  cfg.AnalogCount = data[0] % 40;
  cfg.DiscreteCount = data[1] & 1;
  cfg.ProtectCount = (data[1] >> 1) & 1;
  cfg.DiscreteMask = data[2] | data[3] << 8;
  cfg.ProtectMask = data[3] | data[2] << 16;
  cfg.SampleFreq = data[4] * 17u;
  const std::uint32_t maxSamples = data[5];
  const std::uint8_t* block = data + 6;
  const std::size_t length = size - 6;

  std::uint32_t count = 0;
  std::string text;
  const bool taken = length > 0 && AppendSampleBlock(cfg, block, length - 1, maxSamples, count, text);
  if (!taken && (count != 0 || !text.empty())) std::abort();
  if (taken) {
    const std::size_t perSample = BytesPerSample(cfg);
    if (perSample == 0 || count == 0 || count > maxSamples || count * perSample + 3 != length) std::abort();
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (lines != count) std::abort();
  }

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto key = CfgRecordKey(bytes); key && key->size() != 24) std::abort();
  if (const auto reason = InfReason(bytes); reason && reason->size() > size) std::abort();
  return 0;
}
