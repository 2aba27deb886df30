// Ravik's entry point. A start first looks for a running Ravik of the same
// user on the same display and, when one takes its command line, ends without
// a window; when one runs but takes nothing, it says why and ends with a
// failure. Otherwise it creates its windows in their fixed order, listens for
// the command lines of later starts and runs until the main window closes.
#include <QApplication>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/CommandLine.h"
#include "settings/MessageDialog.h"
#include "settings/SingleInstance.h"
#include "app/CommandLineActions.h"
#include "settings/ProgramLocale.h"
#include "settings/SettingsFiles.h"
#include "app/UnitMain.h"
#include "program/ProgramWindows.h"
#include "monitor/UnitLog.h"

namespace {

// The program's own path, as a running instance expects it in front of a command line.
std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0 ? argv0 : "Ravik") : self.string();
}

std::filesystem::path WorkingFolder() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : dir;
}

// A later start has handed over a command line: the main window comes back to the front.
void RestoreMainWindow() {
  if (!Main) return;
  if (Main->isMinimized()) Main->showNormal();
  Main->raise();
  Main->activateWindow();
}

void ConnectCommandLineTargets() {
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;
  CommandLineTargets.OpenEventFile = OpenEventFileFromCommandLine;
  CommandLineTargets.SetCaption = [](const std::string& caption) {
    if (Main) Main->SetCaption(QString::fromStdString(caption));
  };
  CommandLineTargets.SetConversionItemsVisible = [](bool visible) {
    if (Main) Main->SetConversionItemsVisible(visible);
  };
  CommandLineTargets.RestoreWindow = RestoreMainWindow;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);

  TSingleInstance instance(InstanceServerName(kRavikInstance));
  const TOutgoingHandOver handOver = BuildHandOver(ProgramPath(argv[0]), args, WorkingFolder());
  if (!instance.Check(handOver.Text, handOver.Named, handOver.Unsent, handOver.Ignored)) {
    if (instance.HandedOver()) return 0;
    // Never a second Ravik beside one that holds the place: the two would
    // share Config.ini and the port. Started from the desktop, the user reads
    // no standard error, so a window says it too.
    if (!instance.WindowMessage().empty()) {
      QApplication app(argc, argv);
      UseRussianLocale(app);
      MessageDialog("Внимание", instance.WindowMessage(), 3, 0, false, false);
    }
    return 1;
  }

  PrepareRussianDates();
  QApplication app(argc, argv);
  UseRussianLocale(app);

  // The windows, in their fixed order; each is the one global instance of its class.
  TProgramWindows windows([&args](TMain& mainWindow) {
    ConnectCommandLineTargets();
    // Reading the command line belongs to the main window's creation, before
    // the port settings exist; a named file waits for the system timer's first
    // tick, which then comes after 10 ms.
    if (ReadCommandLine(args)) mainWindow.TimerSys->setInterval(10);
  });

  // Command lines of later starts are taken from now on.
  instance.Listen([](const std::string& commandLine) { return TakeHandOver(commandLine); });

  windows.main->show();
  const int result = app.exec();

  CommandLineTargets = {};
  return result;
}
