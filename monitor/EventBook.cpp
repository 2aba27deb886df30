/*
 * Keeps the event list in order: each day's events run from oldest to newest, and a marker entry
 * closes the day, so the list stays either empty or ending in a marker. AddEvent puts each new
 * event before the final marker, or opens a new day behind it. It also caps the day's run and
 * reports what the tree must change. RemoveDay cuts out one whole day and returns its index among
 * the top-level nodes. The remaining helpers turn entries into the texts that the window and the
 * files show.
 */
#include "monitor/EventBook.h"

#include <charconv>
#include <utility>

#include "platform/CivilTime.h"

// The one shared state; the reference aliases in the header all point into it.
TLogState LogUnit;

namespace {

std::string TwoDigits(unsigned v) {
  std::string t = std::to_string(v);
  return t.size() < 2 ? "0" + t : t;
}

// Characters (not bytes) of a UTF-8 text.
std::size_t Width(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void PadTo(std::string& line, std::size_t column) {
  const std::size_t w = Width(line);
  if (w < column) line.append(column - w, ' ');
}

// Events of the top day: the run of events at the end of the list before its last marker.
int TopDayCount(const TLogState& s) {
  int n = 0;
  // Starts at size - 2 to skip the closing marker. An empty list gives -2, so the count is 0.
  for (int p = static_cast<int>(s.LogEvents.size()) - 2; p >= 0 && !IsDayMarker(s.LogEvents[std::size_t(p)]); --p)
    ++n;
  return n;
}

}  // namespace

std::uint32_t SecondsOf(const std::string& sec) {
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(sec.data(), sec.data() + sec.size(), v);
  // Only a text that is read whole counts. A marker's "+", an empty text and a number beyond 32
  // bits all give 0.
  return ec == std::errc() && end == sec.data() + sec.size() ? v : 0;
}

std::string DayText(const std::string& sec) {
  const platform::TCivilTime t = platform::CivilTime(SecondsOf(sec));
  return TwoDigits(t.day) + "." + TwoDigits(t.month) + "." + std::to_string(t.year);
}

std::string DayNodeText(const std::string& day, int count) { return day + " (" + std::to_string(count) + ")"; }

std::array<std::string, 5> EventParts(const TLogData& e) {
  // Time of day from the seconds alone. Example: sec "3723" with msec 5 gives "01:02:03.005".
  const std::uint32_t t = SecondsOf(e.sec) % 86400;
  std::string ms = std::to_string(e.msec);
  while (ms.size() < 3) ms.insert(0, "0");
  return {TwoDigits(t / 3600) + ":" + TwoDigits(t / 60 % 60) + ":" + TwoDigits(t % 60) + "." + ms, e.name,
          e.prm1 + " " + e.prm2, e.act, e.lvl};
}

std::string EventLine(const TLogData& e) {
  const std::array<std::string, 5> parts = EventParts(e);
  std::string line = parts[0] + "     " + parts[1];
  PadTo(line, 32);
  line += parts[2];
  PadTo(line, 64);
  line += parts[3];
  PadTo(line, 77);
  line += parts[4];
  return line;
}

TAddOutcome AddEvent(TLogState& s, TLogData e) {
  TAddOutcome out;
  auto& list = s.LogEvents;
  // LastDay comes from the newest event, which sits just before the closing marker. With fewer
  // than two entries there is no day yet, so the first event always opens one.
  s.LastDay = list.size() >= 2 ? DayText(list[list.size() - 2].sec) : std::string();
  out.Day = DayText(e.sec);
  list.push_back(std::move(e));
  ++s.EventsReceived;
  if (out.Day == s.LastDay) {
    // The event was pushed after the marker. Swapping it back keeps the marker last, still closing
    // the same day.
    std::swap(list[list.size() - 1], list[list.size() - 2]);
  } else {
    TLogData marker;
    marker.sec = "+";
    list.push_back(std::move(marker));
    s.LastDay = out.Day;
    out.NewDay = true;
  }
  out.DayCount = TopDayCount(s);
  // Example: a 100th event makes a run of 100 before the marker at end - 1, so the entry at end -
  // 101 is erased and the count drops back to 99.
  if (out.DayCount > kMaxDayEvents) {
    // The day's oldest event is the first of its run.
    list.erase(list.end() - 1 - out.DayCount);
    out.DroppedOldest = true;
    out.DayCount = kMaxDayEvents;
  }
  // Clamped so that a list longer than 65535 entries does not wrap the counter.
  s.EventCount = static_cast<std::uint16_t>(std::min<std::size_t>(list.size(), 0xFFFF));
  return out;
}

int RemoveDay(TLogState& s, int i) {
  auto& list = s.LogEvents;
  if (i < 0 || std::size_t(i) >= list.size() || IsDayMarker(list[std::size_t(i)])) return -1;
  std::size_t j = std::size_t(i) + 1;
  while (j < list.size() && !IsDayMarker(list[j])) ++j;
  if (j >= list.size()) return -1;  // a list always ends with a marker
  std::size_t first = std::size_t(i);
  while (first > 0 && !IsDayMarker(list[first - 1])) --first;
  // Days after position j are newer. The tree shows the newest day at index 0, so the number of
  // later markers is this day's top-level index.
  int topIndex = 0;
  for (std::size_t p = j + 1; p < list.size(); ++p)
    if (IsDayMarker(list[p])) ++topIndex;
  // Erases from the day's first event through its marker, inclusive.
  list.erase(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(j + 1));
  s.EventCount = static_cast<std::uint16_t>(list.size());
  return topIndex;
}

void ClearEvents(TLogState& s) {
  // EventsReceived, RetryCount and DeleteKeyEnabled are left as they are.
  s.LogEvents.clear();
  s.EventCount = 0;
  s.EventsToRead = 0;
  s.EventsUnsaved = false;
  s.LastDay.clear();
}

std::vector<TLogData> EventsOnly(const TLogState& s) {
  std::vector<TLogData> out;
  for (const TLogData& e : s.LogEvents)
    if (!IsDayMarker(e)) out.push_back(e);
  return out;
}

std::string CodeWord(const std::vector<TWordStr>& table, std::uint32_t code) {
  // The code is used as a position in the table; it is not matched against TWordStr::Code.
  return code < table.size() ? table[code].Text : std::to_string(code);
}

std::string WordOfText(const std::vector<TWordStr>& table, const std::string& text) {
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // An empty text, a sign, trailing characters or a value past the table keep the text unchanged.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v >= table.size()) return text;
  return table[v].Text;
}
