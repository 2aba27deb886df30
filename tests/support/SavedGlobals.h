#pragma once
// The base fixture of tests that touch the program's globals: each global
// (or environment variable) a test names is put back as it was once the test
// is over, whatever the test or a failed assertion left in it, so tests
// never depend on the order they run in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SavedGlobalsTest : public ::testing::Test {
 protected:
  ~SavedGlobalsTest() override { RestoreGlobals(); }
  // Derived fixtures call this last in their own TearDown.
  void TearDown() override { RestoreGlobals(); }

  // The global's value now is put back after the test.
  template <typename T>
  void Keep(T& global) {
    restore_.push_back([&global, saved = global]() mutable { global = std::move(saved); });
  }
  // Keeps the global and gives it value for the test.
  template <typename T, typename V>
  void Set(T& global, V&& value) {
    Keep(global);
    global = std::forward<V>(value);
  }
  // Keeps an environment variable and sets it for the test (nullptr: unset).
  void SetEnv(const char* name, const char* value) {
    const char* now = std::getenv(name);
    std::optional<std::string> saved = now ? std::optional<std::string>(now) : std::nullopt;
    restore_.push_back([name = std::string(name), saved] {
      if (saved) setenv(name.c_str(), saved->c_str(), 1);
      else unsetenv(name.c_str());
    });
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Runs once the globals are back (to refresh what caches them, such as the
  // time zone).
  void AfterRestore(std::function<void()> action) { after_.push_back(std::move(action)); }

 private:
  void RestoreGlobals() {
    // Latest first, so a global kept twice ends as it was before the first.
    while (!restore_.empty()) {
      auto restore = std::move(restore_.back());
      restore_.pop_back();
      restore();
    }
    while (!after_.empty()) {
      auto action = std::move(after_.back());
      after_.pop_back();
      action();
    }
  }
  std::vector<std::function<void()>> restore_;
  std::vector<std::function<void()>> after_;
};
