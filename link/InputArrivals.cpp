/*
 * Records, under one mutex, when received bytes were counted and when they were read, so that
 * LastReadArrival can give the earliest moment by which every byte read had come; Emptied bumps a
 * generation, and sightings made with older tickets are then dropped.
 */
#include "link/InputArrivals.h"

#include <algorithm>

std::uint64_t TInputArrivals::Ticket() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

void TInputArrivals::Seen(std::uint64_t ticket, std::uint64_t arrived, Clock::time_point seenAt) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ticket != generation_ || arrived == 0) return;
  // A sighting that adds nothing to an earlier one of as many bytes or more
  // is not kept.
  for (const Sighting& s : sightings_)
    if (s.arrived >= arrived && s.at <= seenAt) return;
  sightings_.push_back({arrived, seenAt});
  if (sightings_.size() > kKept) sightings_.pop_front();
}

void TInputArrivals::Read(std::uint64_t total, Clock::time_point readAt) {
  std::lock_guard<std::mutex> lock(mutex_);
  readTotal_ = total;
  readAt_ = readAt;
}

void TInputArrivals::Emptied() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  sightings_.clear();
}

TInputArrivals::Clock::time_point TInputArrivals::LastReadArrival() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point by = readAt_;
  if (readTotal_ == 0) return by;
  for (const Sighting& s : sightings_)
    if (s.arrived >= readTotal_) by = std::min(by, s.at);
  return by;
}
