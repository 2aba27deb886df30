#pragma once
// The events the event-recorder window shows, as a list: oldest day first,
// each day its events in the order received followed by a marker entry
// whose sec is "+". The window's tree mirrors the list upside down (tree
// position a is list position EventCount - 1 - a). Plain C++: the routines
// here change the list and say what the tree has to do.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/EventLogMask.h"

// One entry of LogEvents. Texts are UTF-8.
struct TLogData {
  std::string sec;  // seconds since 1970-01-01 00:00, decimal; "+" marks the end of a day
  std::uint16_t msec = 0;
  std::uint16_t idx = 0;
  std::string act, lvl, name, prm1, prm2;
  bool operator==(const TLogData&) const = default;
};

// The event recorder's unit state; one instance (LogUnit), so a test resets
// it in one assignment.
struct TLogState {
  TLogMask LogMask;
  std::vector<TLogData> LogEvents;
  std::uint16_t EventCount = 0;      // entries of LogEvents, markers included
  std::uint16_t EventsReceived = 0;  // events added since the reading began
  std::uint16_t EventsToRead = 0;    // announced new events; list position during a day deletion
  std::string LastDay;
  bool EventsUnsaved = false;
  bool DeleteKeyEnabled = false;
  std::uint16_t RetryCount = 0;
  // 1 while the description is fetched on the user's request, 0 while it is
  // the first step of reading all events.
  std::uint8_t ConfigPurpose = 0;
};

extern TLogState LogUnit;
inline TLogMask& LogMask = LogUnit.LogMask;
inline std::vector<TLogData>& LogEvents = LogUnit.LogEvents;
inline std::uint16_t& EventCount = LogUnit.EventCount;
inline std::uint16_t& EventsReceived = LogUnit.EventsReceived;
inline std::uint16_t& EventsToRead = LogUnit.EventsToRead;
inline std::string& LastDay = LogUnit.LastDay;
inline bool& EventsUnsaved = LogUnit.EventsUnsaved;
inline bool& DeleteKeyEnabled = LogUnit.DeleteKeyEnabled;
inline std::uint16_t& RetryCount = LogUnit.RetryCount;

// A day keeps at most this many events, the newest ones.
inline constexpr int kMaxDayEvents = 99;

inline bool IsDayMarker(const TLogData& e) { return e.sec == "+"; }

// sec as a number; 0 when it is not one.
std::uint32_t SecondsOf(const std::string& sec);
// "dd.mm.yyyy" of the event's day.
std::string DayText(const std::string& sec);
// A day node's text: the day and its count in parentheses.
std::string DayNodeText(const std::string& day, int count);
// The parts of an event as the window's columns show them: "hh:nn:ss.zzz",
// name, prm1 " " prm2, act, lvl.
std::array<std::string, 5> EventParts(const TLogData& e);
// The event's line in a text file: "hh:nn:ss.zzz", five blanks, name; prm1 " "
// prm2 from column 33, act from column 65, lvl from column 78 (a longer part
// pushes the next one on).
std::string EventLine(const TLogData& e);

// What adding one event did, for the tree.
struct TAddOutcome {
  bool NewDay = false;         // a day node opened on top (text DayNodeText(day, 0) before the event)
  bool DroppedOldest = false;  // the top day's oldest event fell out (its last child)
  std::string Day;
  int DayCount = 0;  // the top day's count afterwards
};

// Adds the event as the newest (LogUnit's list, counters and LastDay).
TAddOutcome AddEvent(TLogState& s, TLogData e);

// Where the tree's node at absolute position a lies in the list.
inline int ListPosition(const TLogState& s, int a) { return s.EventCount - 1 - a; }

// Removes the day that holds list position i: its events and its marker.
// Returns the index of that day among the tree's top-level nodes (0 = top),
// -1 when i is not an event position.
int RemoveDay(TLogState& s, int i);

// Empties the list and its counters (the description stays).
void ClearEvents(TLogState& s);

// The events (markers left out) in list order.
std::vector<TLogData> EventsOnly(const TLogState& s);

// Looks a received code up by position; not below the table's size: the number itself.
std::string CodeWord(const std::vector<TWordStr>& table, std::uint32_t code);
// A file's or reply's act/lvl text: a decimal number below the table's size
// becomes its word; any other text stays as it is.
std::string WordOfText(const std::vector<TWordStr>& table, const std::string& text);
