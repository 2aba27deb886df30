// The list of shown events: days, their limit of 99 events, removal of a day,
// and the line of one event.
#include <gtest/gtest.h>

#include "monitor/EventBook.h"

namespace {

constexpr std::uint32_t kDay1 = 1772323200;  // 01.03.2026
constexpr std::uint32_t kDay2 = kDay1 + 86400;

// Builds an event with only the seconds (as decimal text) and the name set.
TLogData Event(std::uint32_t sec, std::string name = "E") {
  TLogData e;
  e.sec = std::to_string(sec);
  e.name = std::move(name);
  return e;
}

// The list as "sec" texts, markers as "+".
std::vector<std::string> Secs(const TLogState& s) {
  std::vector<std::string> out;
  for (const TLogData& e : s.LogEvents) out.push_back(e.sec);
  return out;
}

TEST(EventBookTest, TheHundredthEventOfADayDropsItsOldest) {
  TLogState s;
  TAddOutcome last;
  // 100 adds on one day: the hundredth pushes out the first, leaving 99 events and the day's
  // closing marker.
  for (int k = 0; k < 100; ++k) last = AddEvent(s, Event(kDay1 + std::uint32_t(k)));
  EXPECT_TRUE(last.DroppedOldest);
  EXPECT_EQ(last.DayCount, 99);
  EXPECT_EQ(s.EventCount, 100);  // 99 events and the marker
  // The dropped event is the oldest, so the list now starts at kDay1 + 1.
  EXPECT_EQ(s.LogEvents.front().sec, std::to_string(kDay1 + 1));
  EXPECT_EQ(s.LogEvents[98].sec, std::to_string(kDay1 + 99));
  EXPECT_EQ(s.LogEvents.back().sec, "+");
  // EventsReceived counts every add, including the one dropped.
  EXPECT_EQ(s.EventsReceived, 100);
}

TEST(EventBookTest, AnEventOfAnotherDayOpensANewDayOnTopEvenWhenThatDayStandsLower) {
  TLogState s;
  EXPECT_TRUE(AddEvent(s, Event(kDay1)).NewDay);
  EXPECT_FALSE(AddEvent(s, Event(kDay1 + 5)).NewDay);
  const TAddOutcome second = AddEvent(s, Event(kDay2));
  EXPECT_TRUE(second.NewDay);
  EXPECT_EQ(second.Day, "02.03.2026");
  // An event whose day differs from the last group's day opens a new group, even though that day
  // already has a group lower in the list.
  const TAddOutcome back = AddEvent(s, Event(kDay1 + 10));
  EXPECT_TRUE(back.NewDay);
  EXPECT_EQ(back.Day, "01.03.2026");
  const auto d1 = std::to_string(kDay1);
  EXPECT_EQ(Secs(s), (std::vector<std::string>{d1, std::to_string(kDay1 + 5), "+", std::to_string(kDay2), "+",
                                               std::to_string(kDay1 + 10), "+"}));
}

TEST(EventBookTest, RemovingADayTakesItsEventsAndMarkerAndNamesItsTopLevelNode) {
  TLogState s;
  for (std::uint32_t sec : {kDay1, kDay1 + 1, kDay2, kDay2 + 1, kDay2 + 86400}) AddEvent(s, Event(sec));
  // List: d1 d1 + d2 d2 + d3 +; the tree's top node is day 3, then day 2, day 1.
  EXPECT_EQ(RemoveDay(s, 3), 1);  // an event of day 2
  EXPECT_EQ(Secs(s), (std::vector<std::string>{std::to_string(kDay1), std::to_string(kDay1 + 1), "+",
                                               std::to_string(kDay2 + 86400), "+"}));
  // EventCount counts markers too: three events and two markers.
  EXPECT_EQ(s.EventCount, 5);
  EXPECT_EQ(RemoveDay(s, 2), -1);  // a marker is no event
  // Index 0 is a day-1 event. With day 2 gone and day 3 on top of the tree, day 1 is node 1.
  EXPECT_EQ(RemoveDay(s, 0), 1);
  EXPECT_EQ(Secs(s), (std::vector<std::string>{std::to_string(kDay2 + 86400), "+"}));
}

TEST(EventBookTest, AnEventLineHasItsColumnsAndALongPartPushesTheNextOn) {
  TLogData e = Event(kDay1 + 3600 * 13 + 61, "Пуск");
  e.msec = 7;
  e.prm1 = "Ia=1";
  e.prm2 = "Ib=2";
  e.act = "Вкл";
  e.lvl = "Авария";
  // kDay1 plus 13 h 1 min 1 s shows as 13:01:01, and msec 7 is padded to 007. Parameters are
  // joined with one space.
  EXPECT_EQ(EventLine(e), "13:01:01.007     Пуск           Ia=1 Ib=2                       Вкл          Авария");
  e.name = std::string(20, 'N');
  e.act = std::string(14, 'A');
  // A 20-character name runs 5 past its 15-wide column, and the parameter padding shrinks from 23
  // to 18, so later columns keep their place. A 14-character action overruns its 13-wide column,
  // and the level follows with no space.
  EXPECT_EQ(EventLine(e), "13:01:01.007     " + std::string(20, 'N') + "Ia=1 Ib=2" + std::string(18, ' ') +
                              std::string(14, 'A') + "Авария");
  // Seconds that do not parse read as 0, the Unix epoch day.
  EXPECT_EQ(DayText("not a number"), "01.01.1970");
}

}  // namespace
