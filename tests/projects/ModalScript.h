#pragma once
// Runs every Tabrin dialog with a test's own act instead of a modal loop, and
// puts the previous runner back when the test is done.
#include "projects/ModalSeam.h"

namespace tabrin_test {

class ModalScript {
 public:
  explicit ModalScript(tabrin::TModalRunner act) { previous_ = tabrin::SetModalRunner(std::move(act)); }
  ~ModalScript() { tabrin::SetModalRunner(std::move(previous_)); }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

 private:
  tabrin::TModalRunner previous_;
};

}  // namespace tabrin_test
