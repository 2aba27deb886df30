// Tabrin's entry point. A start first looks for a running Tabrin of the same
// user on the same display; when one takes its command line, it ends without
// a window, and when one runs but does not answer, it says so and ends with a
// failure. Otherwise it shows the project tree and listens for later starts.
#include <QApplication>
#include <QStringList>

#include "projects/MessageDialog.h"
#include "projects/TabrinForm.h"
#include "settings/ProgramLocale.h"
#include "settings/SingleInstance.h"

int main(int argc, char** argv) {
  QByteArray commandLine;
  for (int n = 0; n < argc; ++n) commandLine += QByteArray(argv[n]) + (n + 1 < argc ? " " : "");

  TSingleInstance instance(InstanceServerName(kTabrinInstance), {}, kTabrinInstance);
  if (!instance.Check(commandLine.toStdString())) {
    if (instance.HandedOver()) return 0;
    // Never a second Tabrin beside one that holds the place; started from
    // the desktop, the user reads no standard error.
    if (!instance.WindowMessage().empty()) {
      QApplication app(argc, argv);
      UseRussianLocale(app);
      tabrin::MessageDialog("Внимание", QString::fromStdString(instance.WindowMessage()), 0, 3);
    }
    return 1;
  }

  PrepareRussianDates();
  QApplication app(argc, argv);
  UseRussianLocale(app);
  tabrin::TTabrinForm form;
  form.show();
  instance.Listen([&form](const std::string&) {
    form.BringToFront();
    return true;
  });
  return app.exec();
}
