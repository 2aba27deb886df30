// A missing independent peer skips a test on a developer's machine and fails
// it in a CI run, so CI never passes without the peers.
#include "tests/support/IndependentPeer.h"

#include <gtest/gtest-spi.h>

#include <optional>
#include <string>

namespace {

// Sets CI for the guard's lifetime and puts the old value back.
class CiVariable {
 public:
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) old_ = old;
    if (value) ::setenv("CI", value, 1);
    else ::unsetenv("CI");
  }
  ~CiVariable() {
    if (old_) ::setenv("CI", old_->c_str(), 1);
    else ::unsetenv("CI");
  }

 private:
  std::optional<std::string> old_;
};

TEST(IndependentPeer, ARunIsACiRunByItsCiVariable) {
  const struct {
    const char* value;
    bool ci;
  } cases[] = {{nullptr, false}, {"", false}, {"false", false}, {"0", false}, {"no", false},
               {"true", true},   {"TRUE", true}, {"True", true}, {"1", true},  {"yes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    CiVariable ci(c.value);
    EXPECT_EQ(IndependentPeersRequired(), c.ci);
  }
}

void NeedsAMissingPeer() { REQUIRE_INDEPENDENT_PEER(false, "the test's peer"); }
void NeedsAPresentPeer() { REQUIRE_INDEPENDENT_PEER(true, "the test's peer"); }

TEST(IndependentPeer, AMissingPeerFailsACiRun) {
  CiVariable ci("true");
  EXPECT_FATAL_FAILURE(NeedsAMissingPeer(), "the test's peer is missing, and a CI run needs every independent peer");
  NeedsAPresentPeer();  // nothing happens
}

}  // namespace
