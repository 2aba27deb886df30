#pragma once
#include <string>

namespace relaysim {

// The relay's login: with a password set, the access word is 0 (writes refused)
// until the right password comes; without one, the configured level always holds.
class Access {
 public:
  Access(std::string passwordUtf8 = {}, int level = 1) : password_(std::move(passwordUtf8)), level_(level) {
    current_ = password_.empty() ? level_ : 0;
  }
  // A login attempt; `given` is UTF-8. Returns the new access word.
  int Login(const std::string& given) {
    current_ = password_.empty() || given == password_ ? level_ : 0;
    return current_;
  }
  // An identification without password: with a password set access is taken away again.
  int Anonymous() {
    current_ = password_.empty() ? level_ : 0;
    return current_;
  }
  int Level() const { return current_; }
  bool MayWrite() const { return current_ != 0; }

 private:
  std::string password_;
  int level_;
  int current_;
};

}  // namespace relaysim
