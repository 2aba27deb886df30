// The program's windows as its composition root makes and joins them: every
// reply a request can wait for, and every operation a window can ask for,
// reaches the routine that handles it. One without would be dropped silently
// and seen by the user as a time-out, or as a button that does nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ExchangeHost.h"
#include "app/ReplyIds.h"
#include "app/UnitMain.h"
#include "monitor/MonitorRouting.h"
#include "program/ProgramWindows.h"
#include "tests/app/AppTestSupport.h"
#include "tests/program/ProgramTestSupport.h"

namespace {

// The compiler's own spelling of a value of an enumeration: its name when it
// has one, a cast such as "(TTextReplyId)19" when it has none.
template <auto Value>
std::string_view Spelling() {
  const std::string_view function = __PRETTY_FUNCTION__;
  const std::size_t from = function.find("Value = ");
  if (from == std::string_view::npos) return {};
  const std::string_view rest = function.substr(from + 8);
  return rest.substr(0, rest.find_first_of(";]"));
}

struct TNamedId {
  std::uint16_t id;
  std::string_view name;
};

// Every value of Enum below the number of indexes that has a name.
template <typename Enum, std::size_t... Index>
std::vector<TNamedId> NamedValues(std::index_sequence<Index...>) {
  const std::array<std::string_view, sizeof...(Index)> spellings = {Spelling<static_cast<Enum>(Index)>()...};
  std::vector<TNamedId> named;
  for (std::size_t id = 0; id < spellings.size(); ++id)
    if (!spellings[id].empty() && spellings[id].front() != '(')
      named.push_back({static_cast<std::uint16_t>(id), spellings[id]});
  return named;
}

// Reply ids are small numbers; the look covers far more than are in use.
constexpr std::size_t kIdsLookedAt = 512;

template <typename Enum>
std::vector<TNamedId> NamedIds() {
  return NamedValues<Enum>(std::make_index_sequence<kIdsLookedAt>());
}

class ProgramWindowsTest : public ProgramHomeTest {};

TEST_F(ProgramWindowsTest, EveryReplyIdHasAnOwnerThatTakesIt) {
  const std::vector<TNamedId> text = NamedIds<TTextReplyId>();
  const std::vector<TNamedId> bytes = NamedIds<TByteReplyId>();
  // The look sees the names as the compiler spells them: a named id is found,
  // a number without a name is not.
  const auto has = [](const std::vector<TNamedId>& ids, std::uint16_t id) {
    for (const TNamedId& named : ids)
      if (named.id == id) return true;
    return false;
  };
  ASSERT_TRUE(has(text, TextIoDescription) && has(text, TextMsrValues) && !has(text, 19));
  ASSERT_TRUE(has(bytes, ByteItemRead) && has(bytes, ByteLedLatchReset) && !has(bytes, 9));

  TProgramWindows windows;
  for (const TNamedId& named : text) {
    const TReplyOwner owner = TextReplyOwner(named.id);
    EXPECT_NE(owner, TReplyOwner::Nobody) << named.name << " has no owner";
    if (owner != TReplyOwner::Exchange && owner != TReplyOwner::Nobody) {
      EXPECT_TRUE(monitor::RoutesTextReplies(owner)) << named.name << ": its window did not register";
    }
  }
  for (const TNamedId& named : bytes) {
    const TReplyOwner owner = ByteReplyOwner(named.id);
    EXPECT_NE(owner, TReplyOwner::Nobody) << named.name << " has no owner";
    if (owner != TReplyOwner::Exchange && owner != TReplyOwner::Nobody) {
      EXPECT_TRUE(monitor::RoutesByteReplies(owner)) << named.name << ": its window did not register";
    }
  }
  // The identity steps between the first and the last are awaited by number.
  for (std::uint16_t step = ByteIdentityFirstText; step <= ByteIdentityLastText; ++step)
    EXPECT_EQ(ByteReplyOwner(step), TReplyOwner::Exchange) << "identity step " << step;
}

TEST_F(ProgramWindowsTest, EveryOperationHasAStartRoutine) {
  TProgramWindows windows;
  for (std::uint16_t code = OpReadSettings; code <= OpLast; ++code)
    EXPECT_TRUE(windows.main->Host().Operations[code]) << "operation " << code;
}

}  // namespace
