#pragma once
// A program folder with a project tree for the window's tests: base
// configurations in "Конфигурации" and devices below "Проекты", each with
// its settings file and Path.ini, as Tabrin itself writes them.
#include <QString>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "projects/MessageDialogSeam.h"
#include "projects/ModalSeam.h"
#include "projects/TabrinForm.h"
#include "tests/projects/ProjectsTestSupport.h"

class QDialog;
class QTreeWidgetItem;

namespace tabrin_test {

// Levels object, substation, connection ("---" absent) and the device folder name.
using TDeviceLevels = std::array<std::string, 4>;

class TabrinHome {
 public:
  explicit TabrinHome(const fs::path& base = fs::temp_directory_path());
  ~TabrinHome();
  TabrinHome(const TabrinHome&) = delete;
  TabrinHome& operator=(const TabrinHome&) = delete;

  const fs::path& Path() const { return folder_.Path(); }
  QString Text() const { return folder_.Text(); }
  fs::path Projects() const { return Path() / "Проекты"; }
  // The settings folder of a device.
  fs::path SettingsFolder(const TDeviceLevels& levels) const;
  // Writes a device of type "РЗ-1" with its settings file and Path.ini.
  void AddDevice(const TDeviceLevels& levels) const;

 private:
  TempFolder folder_;
  std::string oldHome_;
  bool hadHome_ = false;
};

// The tree as text: each node's text and kind, children in braces.
std::string Dump(const QTreeWidgetItem* node);

// Answers the dialogs that are shown through RunModal, one step per dialog.
class ModalSteps {
 public:
  using Step = std::function<void(QDialog&)>;
  ModalSteps();
  ~ModalSteps();
  ModalSteps& Then(Step step) {
    steps.push_back(std::move(step));
    return *this;
  }
  std::vector<Step> steps;
  size_t shown = 0;

 private:
  tabrin::TModalRunner previous_;
};

// Dialog steps: press a button; pick a base configuration; type a serial.
void PressButton(QDialog& form, const QString& caption);
ModalSteps::Step ChooseBase(const QString& name);
ModalSteps::Step EnterSerial(const QString& serial, bool yes = true);

// Records the programs the window starts instead of starting them.
struct StartedPrograms {
  StartedPrograms();
  ~StartedPrograms();
  struct Start {
    QString program;
    QStringList arguments;
    QString folder;
  };
  std::vector<Start> starts;
  std::vector<QString> opened;
  bool openResult = true;  // what the desktop answers to an open
  bool result = true;

 private:
  tabrin::TProcessStarter previousStarter_;
  tabrin::TShellOpener previousOpener_;
};

}  // namespace tabrin_test
