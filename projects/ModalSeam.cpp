#include "projects/ModalSeam.h"

#include <QDialog>

namespace tabrin {

namespace {
TModalRunner& Runner() {
  static TModalRunner runner;
  return runner;
}
}  // namespace

TModalRunner SetModalRunner(TModalRunner runner) {
  TModalRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

int RunModal(QDialog& dialog) {
  if (!Runner()) return dialog.exec();
  // A copy, so that a runner may replace itself (or show a nested dialog).
  const TModalRunner runner = Runner();
  dialog.setResult(QDialog::Rejected);
  runner(dialog);
  return dialog.result();
}

}  // namespace tabrin
