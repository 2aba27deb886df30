#pragma once
// What the programs exchange with the outside world is also checked against
// independent implementations (xmllint, libmodbus, mbpoll, the COMTRADE
// reader). A developer's machine may lack one, and the test that needs it then
// skips; a CI run must never pass without them, so there a missing peer fails
// the test instead.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

// A CI run: the environment's CI is "true" (any case), "yes" or "1".
inline bool IndependentPeersRequired() {
  const char* ci = std::getenv("CI");
  std::string value = ci ? ci : "";
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "true" || value == "yes" || value == "1";
}

// Ends the running test when the peer named by `what` is not `present`:
// skipped on a developer's machine, failed in a CI run.
#define REQUIRE_INDEPENDENT_PEER(present, what)                                            \
  do {                                                                                     \
    if (!(present)) {                                                                      \
      if (IndependentPeersRequired())                                                      \
        GTEST_FAIL() << (what) << " is missing, and a CI run needs every independent peer"; \
      GTEST_SKIP() << (what) << " is missing";                                             \
    }                                                                                      \
  } while (false)
