#pragma once
// When the bytes a port received had certainly arrived. The port's event
// thread sees new bytes waiting as soon as they come; the GUI thread reads
// them when its turn comes, later on a busy machine. The MODBUS framing
// silence after a reply runs from the reply's last byte, so the port keeps
// the sightings here and the silence starts from the earliest of them that
// counted every byte read, never from a moment before those bytes came.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// Counts are the port's own: bytes read so far, plus for a sighting those
// waiting to be read. Emptying the input takes waiting bytes away, so the
// counts seen before it no longer match the bytes that come after it.
class TInputArrivals {
 public:
  using Clock = std::chrono::steady_clock;
  // Sightings kept; an older one gives way, and a later one (or the read
  // itself) stands in for it.
  static constexpr std::size_t kKept = 64;

  // Taken before the waiting bytes are counted; a sighting made with it is
  // dropped when the input was emptied in between.
  std::uint64_t Ticket() const;
  // At least `arrived` bytes had come by `seenAt` (a moment after they were
  // counted).
  void Seen(std::uint64_t ticket, std::uint64_t arrived, Clock::time_point seenAt);
  // `total` bytes have been read so far, the last of them at `readAt`.
  void Read(std::uint64_t total, Clock::time_point readAt);
  // The input was emptied (purged, or the port opened). Called after the
  // emptying, so that no count taken before it is kept.
  void Emptied();
  // A moment by which every byte read so far had come: the earliest
  // sighting that counted all of them, or when the last of them was read if
  // that is earlier or no sighting did. Clock::time_point{} before any read.
  Clock::time_point LastReadArrival() const;

 private:
  struct Sighting {
    std::uint64_t arrived;
    Clock::time_point at;
  };
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::deque<Sighting> sightings_;
  std::uint64_t readTotal_ = 0;
  Clock::time_point readAt_{};
};
