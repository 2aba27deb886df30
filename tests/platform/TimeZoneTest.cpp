/*
 * Checks LocalTimeBiasMinutes for POSIX TZ strings. ZoneGuard sets TZ for one case and puts back
 * the previous value afterwards.
 */
#include "platform/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // The old TZ is kept so the destructor can restore it, or unset TZ if there was none. tzset
    // runs after each change.
    if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (hadOld_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  bool hadOld_ = false;
};

TEST(TimeZone, BiasIsUtcMinusLocalInMinutes) {
  struct Case {
    const char* zone;
    // MSK-3 is three hours east of UTC, so UTC minus local time is -180; IST-5:30 gives -330.
    int bias;
  } cases[] = {{"UTC0", 0}, {"MSK-3", -180}, {"EST5", 300}, {"IST-5:30", -330}};
  for (const auto& c : cases) {
    ZoneGuard guard(c.zone);
    EXPECT_EQ(platform::LocalTimeBiasMinutes(), c.bias) << c.zone;
  }
}

}  // namespace
