/*
 * Builds the fixture of disturbance records and computes their samples on demand instead of
 * storing them. DefaultRecords fills three records with channels from Analog and Status, then
 * derives each first-sample time; Sample computes any sample from the record's rates, its trigger
 * and waves chosen by channel name. Recorder starts from that fixture and trims it to the
 * requested count, and Start appends a copy of the first record as a new recording, evicting the
 * oldest when memory is limited.
 */
#include "tools/relaysim/Recorder.h"

#include <algorithm>
#include <cmath>

namespace relaysim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The waveform of an analog channel: amplitude (raw units) before and after
// the fault, phase angle in degrees. Kept beside the fixture's channels.
struct Wave {
  double before;
  double after;
  double phase;
};

RecChannel Analog(const char* desc, const char* unit, float mull) {
  RecChannel c;
  c.type = 1;
  c.desc = desc;
  c.unit = unit;
  c.mull = mull;
  return c;
}

// For discrete and protection channels mull holds the normal state and the range is 0 to 1.
RecChannel Status(std::uint16_t type, const char* desc, float normal) {
  RecChannel c;
  c.type = type;
  c.desc = desc;
  c.mull = normal;
  c.min = 0;
  c.max = 1;
  return c;
}

// Seconds and milliseconds `samples` samples before the trigger.
void SetFirstSample(RecRecord& r) {
  const std::uint64_t triggerMs = std::uint64_t{r.time} * 1000 + r.ms;
  // Pre-trigger time: triggerSample 100 at 1000 Hz is 100 ms, so a trigger at ms 42 puts the first
  // sample in the previous second at ms 942.
  const std::uint64_t preMs = std::uint64_t{r.triggerSample} * 1000 / r.sampleFreq;
  const std::uint64_t firstMs = triggerMs - preMs;
  r.firstTime = static_cast<std::uint32_t>(firstMs / 1000);
  r.firstMs = static_cast<std::uint16_t>(firstMs % 1000);
}

// Waves by channel description; a record's analog channels are named after them.
Wave WaveOf(const std::string& desc) {
  // The last letter picks the phase: b lags 120 degrees, c leads 120, anything else 0.
  const double shift = desc.ends_with("b") ? -120 : desc.ends_with("c") ? 120 : 0;
  // Currents lag by 30 degrees; phase a carries 2600 in the fault against 900 in the other phases.
  if (desc.starts_with("I")) return {400, desc.ends_with("a") ? 2600.0 : 900.0, shift - 30};
  if (desc.starts_with("3U0")) return {30, 1800, 0};
  // Any other channel is a phase voltage: 8000 before the fault, phase a sags to 3500 and the
  // others to 7600.
  return {8000, desc.ends_with("a") ? 3500.0 : 7600.0, shift};
}

}  // namespace

std::uint16_t RecRecord::AnalogCount() const {
  return static_cast<std::uint16_t>(std::count_if(channels.begin(), channels.end(), [](const RecChannel& c) { return c.type == 1; }));
}

bool RecRecord::HasDiscrete() const {
  return std::any_of(channels.begin(), channels.end(), [](const RecChannel& c) { return c.type == 2; });
}

bool RecRecord::HasProtect() const {
  return std::any_of(channels.begin(), channels.end(), [](const RecChannel& c) { return c.type == 3; });
}

std::uint16_t RecRecord::BytesPerSample() const {
  // Overcurrent record: 4 analog words plus one discrete and one protection word give 12 bytes.
  return static_cast<std::uint16_t>(2 * AnalogCount() + (HasDiscrete() ? 2 : 0) + (HasProtect() ? 2 : 0));
}

RecSample RecRecord::Sample(std::uint32_t i) const {
  RecSample s;
  const double t = static_cast<double>(i) / sampleFreq;
  const bool fault = i >= triggerSample;
  // The breaker opens two periods after the trigger; the fault current ends with it.
  const std::uint32_t tripAt = triggerSample + 2u * sampleFreq / lineFreq;
  const bool cleared = i >= tripAt + sampleFreq / lineFreq;
  for (const RecChannel& c : channels) {
    if (c.type != 1) continue;
    const Wave w = WaveOf(c.desc);
    // Voltages go back to their pre-fault amplitude once cleared; currents drop to 0.
    const double amplitude = fault && !cleared ? w.after : (cleared && c.desc.starts_with("I") ? 0 : w.before);
    const double v = std::round(amplitude * std::sin(2 * kPi * lineFreq * t + w.phase * kPi / 180));
    s.analog.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
  }
  // Both words change at the same trip sample the waves use, so they line up with the current
  // falling.
  s.discrete = i >= tripAt ? 0x0006 : 0x0001;
  s.protect = fault ? (i >= tripAt ? 0x0007 : 0x0001) : 0;
  return s;
}

std::vector<RecRecord> DefaultRecords() {
  std::vector<RecRecord> records(3);
  RecRecord& overcurrent = records[0];
  overcurrent.time = 1709820309;  // 07.03.2024 14:05:09
  overcurrent.ms = 42;
  overcurrent.reason = "Пуск МТЗ";
  overcurrent.sampleFreq = 1000;
  overcurrent.samples = 300;
  overcurrent.triggerSample = 100;
  overcurrent.discreteMask = 0x0005;
  overcurrent.protectMask = 0x0001;
  overcurrent.channels = {Analog("Ia", "А", 0.01f),           Analog("Ib", "А", 0.01f),
                          Analog("Ic", "А", 0.01f),           Analog("3U0", "В", 0.1f),
                          Status(2, "РПВ", 1),                Status(2, "Откл. выключателя", 0),
                          Status(3, "МТЗ-1 пуск", 0)};

  RecRecord& undervoltage = records[1];
  undervoltage.time = 1709820309;  // the same second
  undervoltage.ms = 43;
  undervoltage.reason = "Пуск ЗМН";
  undervoltage.sampleFreq = 2000;
  undervoltage.samples = 150;
  undervoltage.triggerSample = 50;
  undervoltage.channels = {Analog("Ua", "кВ", 0.00125f), Analog("Ub", "кВ", 0.00125f), Analog("Uc", "кВ", 0.00125f)};

  RecRecord& external = records[2];
  external.time = 1709906709;  // 08.03.2024 14:05:09
  external.ms = 500;
  external.reason = "Внешний пуск";
  external.sampleFreq = 4000;
  external.samples = 20000;
  external.triggerSample = 4000;
  external.discreteMask = 0x0003;
  external.protectMask = 0x0005;
  external.channels = {Analog("Ia", "А", 0.01f),      Analog("Ib", "А", 0.01f),       Analog("Ic", "А", 0.01f),
                       Analog("Ua", "кВ", 0.00125f),  Analog("Ub", "кВ", 0.00125f),   Analog("Uc", "кВ", 0.00125f),
                       Status(2, "РПВ", 1),           Status(2, "РПО", 0),            Status(3, "ЗДЗ пуск", 0),
                       Status(3, "ЗДЗ откл.", 0)};
  // Done last, once each record's time, ms, rate and trigger are set.
  for (RecRecord& r : records) SetFirstSample(r);
  return records;
}

Recorder::Recorder(int count, int listed, int memory)
    : records_(DefaultRecords()), listed_(std::max(listed, 0)), memory_(static_cast<std::size_t>(std::max(memory, 0))) {
  // A negative count, or one not below the fixture's size, keeps every record; 0 keeps none.
  if (count >= 0 && static_cast<std::size_t>(count) < records_.size()) records_.resize(static_cast<std::size_t>(count));
}

Recorder::ListedEntry Recorder::Listed(std::size_t i) const {
  std::uint32_t newest = 0;
  for (const RecRecord& r : records_) newest = std::max(newest, r.time);
  // Recomputed from records_ on each call, so the entries move after Start; entry 2500 lands 2
  // seconds after the first at ms 500.
  const std::uint32_t first = std::max<std::uint32_t>(newest + 1, 1700000000);
  return {first + static_cast<std::uint32_t>(i / 1000), static_cast<std::uint16_t>(i % 1000)};
}

void Recorder::Start() {
  // A recording taken now: the first record's channels an hour after the newest one.
  RecRecord record = DefaultRecords().front();
  // Starting from the fixture's time keeps newest defined when records_ is empty.
  std::uint32_t newest = record.time;
  for (const RecRecord& r : records_) newest = std::max(newest, r.time);
  record.time = newest + 3600;
  record.ms = 0;
  record.reason = "Пуск по команде";
  SetFirstSample(record);
  records_.push_back(std::move(record));
  // A full memory gives the oldest record's place to the new one.
  if (memory_ > 0 && records_.size() > memory_) records_.erase(records_.begin());
  selected_ = nullptr;  // the vector may have moved
}

}  // namespace relaysim
