// The receiver fed arbitrary chunks in every mode: the first byte picks the
// mode and the announced length, then each chunk is a length byte and that
// many bytes. Nothing may be read or written outside the buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/Receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  TRxState state;
  state.ReceiveMode = data[0] % 3;
  state.HexTrace = (data[0] & 4) != 0;
  state.RxExpected = (data[0] & 8) ? static_cast<std::uint16_t>(data[1] * 8) : 0;
  TReceiver receiver(state);
  std::size_t lines = 0, packets = 0;
  receiver.OnLine = [&] { ++lines; };
  receiver.OnPacket = [&] {
    ++packets;
    if (state.RxCount > state.RxFrame.size()) std::abort();  // a count past the bytes kept
    receiver.Reset();
  };
  receiver.OnRxData = [](const std::string&) {};
  std::size_t at = 2;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    receiver.Receive(data + at + 1, length);
    at += length + 1;
  }
  return 0;
}
