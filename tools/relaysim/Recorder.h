#pragma once
// The relay's signal recorder: a few disturbance records with waveforms of
// phase currents and voltages around a fault, discrete and protection
// channels, served over the USB text protocol (GETRECLIST, GETRECCFG,
// GETCHANNELINFO, GETSMPLS, REGSTART, REGCLEARALL) and over MODBUS (command
// registers 0xFF80-0xFF89, input registers 0xFE00-0xFE3E, function 4).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaysim {

struct RecChannel {
  std::uint16_t type = 1;  // 1 analog, 2 discrete, 3 protection
  std::string desc;        // UTF-8
  std::string unit;
  float mull = 1.0f;       // analog: scale; discrete and protection: normal state
  std::int16_t min = -32768;
  std::int16_t max = 32767;
};

// What one sample holds.
struct RecSample {
  std::vector<std::int16_t> analog;
  std::uint16_t discrete = 0;
  std::uint16_t protect = 0;
};

struct RecRecord {
  std::uint32_t time = 0;  // trigger, seconds since 1970
  std::uint16_t ms = 0;
  std::string reason;      // UTF-8
  std::uint32_t firstTime = 0;
  std::uint16_t firstMs = 0;
  std::uint16_t lineFreq = 50;
  std::uint16_t sampleFreq = 1000;
  std::uint32_t samples = 0;
  std::uint32_t triggerSample = 0;  // where the fault begins
  std::uint32_t discreteMask = 0;
  std::uint32_t protectMask = 0;
  std::vector<RecChannel> channels;

  std::uint16_t AnalogCount() const;
  bool HasDiscrete() const;
  bool HasProtect() const;
  std::uint16_t BytesPerSample() const;
  // Sample i (from 0): a 50 Hz three-phase system whose currents rise and
  // voltage sags at the trigger; the discrete and protection words pick up
  // after it.
  RecSample Sample(std::uint32_t i) const;
};

// The records the relay starts with, oldest first: two of the same second
// (different milliseconds, different rates and channels) and one of 20,000
// samples.
std::vector<RecRecord> DefaultRecords();

class Recorder {
 public:
  // count < 0: every record of the fixture; else the first count. listed:
  // entries either list (USB or MODBUS) gives after the records, in the list
  // only (a second's thousand milliseconds each, no reason), for long lists.
  // memory > 0: the records the recorder holds at most; a recording started
  // when it is full takes the place of the oldest.
  explicit Recorder(int count = -1, int listed = 0, int memory = 0);

  const std::vector<RecRecord>& Records() const { return records_; }

  // The reply to a text command line (UTF-8, without LF) as the bytes that go
  // on the line (code page 1251 or binary, LF included); nothing when the
  // command is not the recorder's.
  std::optional<std::string> HandleUsb(std::string_view line);

  // The reply (without CRC) to a MODBUS request of the recorder's registers
  // (frame: CRC checked and removed, address byte included); nothing when
  // the request is not the recorder's.
  std::optional<std::string> HandleModbus(std::string_view frame, std::uint8_t address);

 private:
  // The list-only entry i (from 0): its trigger time, after the newest record.
  struct ListedEntry {
    std::uint32_t time;
    std::uint16_t ms;
  };
  ListedEntry Listed(std::size_t i) const;

  std::string UsbList() const;
  std::string UsbConfig(std::string_view arguments);
  std::string UsbChannel(std::string_view arguments) const;
  std::string UsbSamples(std::string_view arguments) const;
  void Start();

  std::string ReadInput(std::uint16_t first, std::uint16_t count) const;
  std::optional<std::uint8_t> WriteCommand(std::uint16_t reg, const std::vector<std::uint16_t>& values);
  void LoadSample(std::uint32_t i);

  std::vector<RecRecord> records_;
  int listed_ = 0;
  std::size_t memory_ = 0;  // 0: no limit
  const RecRecord* selected_ = nullptr;  // the record of the last configuration request
  // MODBUS state: the input register image and where the walks stand.
  std::vector<std::uint16_t> input_ = std::vector<std::uint16_t>(0x40, 0);
  std::size_t listPos_ = 0;
  std::uint32_t nextSample_ = 0;
};

}  // namespace relaysim
