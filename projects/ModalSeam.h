#pragma once
// Every modal window of Tabrin is shown through RunModal, so that a test can
// act on the real window (type, pick, press) in place of a user.
#include <functional>

class QDialog;

namespace tabrin {

// Acts on a dialog that is ready to be shown and ends it (done/close); the
// dialog is then not shown modally.
using TModalRunner = std::function<void(QDialog& dialog)>;

// Installs a runner (an empty one restores exec) and returns the previous one.
TModalRunner SetModalRunner(TModalRunner runner);

// The dialog's result: exec(), or what the installed runner left in it.
int RunModal(QDialog& dialog);

}  // namespace tabrin
