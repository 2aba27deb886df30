// The simulated relay's request parsers: arbitrary bytes as the requests of
// the USB text protocol or of MODBUS RTU (first byte), served from the
// fixture settings, with the pause that ends a MODBUS frame after each chunk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SettingsFile.h"

namespace {
std::unique_ptr<relaysim::DeviceModel> model;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  const auto root = relaysim::LoadSettingsFile(RAVIK_FIXTURE_DIR "/prk10m.xml", &error);
  if (!root) return 1;
  auto built = relaysim::DeviceModel::FromDocument(*root, &error);
  if (!built) return 1;
  model = std::make_unique<relaysim::DeviceModel>(std::move(*built));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || !model) return 0;
  relaysim::RelayOptions options;
  options.protocol = (data[0] & 1) ? relaysim::Protocol::Modbus : relaysim::Protocol::Usb;
  options.modbusAddress = 5;
  if (data[0] & 2) options.password = "1234";
  relaysim::Relay relay(*model, options);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // Chunks cut at every byte 0xFE, each followed by the pause between frames.
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t cut = bytes.find('\xFE', start);
    if (cut == std::string_view::npos) cut = bytes.size();
    (void)relay.Receive(bytes.substr(start, cut - start));
    (void)relay.InputPause();
    start = cut + 1;
  }
  return 0;
}
