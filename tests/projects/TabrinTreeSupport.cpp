/*
 * Builds a throwaway program home for the window tests and replaces the window's dialogs, process
 * starts and shell opens with test doubles. TabrinHome points RAVIK_HOME at a temporary folder and
 * writes a base configuration there. Its destructor puts the variable back as it was. AddDevice
 * writes one device's settings file and Path.ini below the project levels. ModalSteps and
 * StartedPrograms each install their hook through a tabrin setter when constructed and reinstall
 * the saved previous hook when destroyed, so nested instances must end in reverse order. Dump
 * renders a tree as text for comparison.
 */
#include "tests/projects/TabrinTreeSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "settings/PathIniFile.h"

namespace tabrin_test {

// Any earlier RAVIK_HOME is remembered before it is overwritten, so the destructor can restore it,
// or unset it when there was none.
TabrinHome::TabrinHome(const fs::path& base) : folder_(base) {
  if (const char* home = std::getenv("RAVIK_HOME")) {
    hadHome_ = true;
    oldHome_ = home;
  }
  setenv("RAVIK_HOME", Path().c_str(), 1);
  fs::create_directories(Path() / "Конфигурации");
  WriteBaseConfiguration(Path() / "Конфигурации" / "РЗ-1.rvk", BaseConfigurationXml());
}

TabrinHome::~TabrinHome() {
  if (hadHome_)
    setenv("RAVIK_HOME", oldHome_.c_str(), 1);
  else
    unsetenv("RAVIK_HOME");
}

fs::path TabrinHome::SettingsFolder(const TDeviceLevels& levels) const {
  fs::path folder = Projects();
  // Levels equal to "---" are skipped, so {"A","B","---","D"} gives Projects/A/B/D/Уставки.
  for (const std::string& level : levels)
    if (level != "---") folder /= level;
  return folder / "Уставки";
}

void TabrinHome::AddDevice(const TDeviceLevels& levels) const {
  const fs::path folder = SettingsFolder(levels);
  fs::create_directories(folder);
  // ASSERT_TRUE here returns only from AddDevice, not from the calling test, which goes on after a
  // failed write.
  ASSERT_TRUE(WriteBaseConfiguration(folder / "РЗ-1.rvk", BaseConfigurationXml()));
  ASSERT_TRUE(WritePathIniDirs(folder / "Path.ini", {levels[0], levels[1], levels[2], levels[3]}));
}

// A null node gives "-" and a leaf gives "text[kind]". For example, node A with kind 1 and leaf
// children B and C of kind 2 gives "A[1]{B[2],C[2]}".
std::string Dump(const QTreeWidgetItem* node) {
  if (!node) return "-";
  std::string text = node->text(0).toStdString() + "[" + std::to_string(node->data(0, Qt::UserRole).toInt()) + "]";
  if (node->childCount() == 0) return text;
  text += "{";
  for (int n = 0; n < node->childCount(); ++n) text += (n ? "," : "") + Dump(node->child(n));
  return text + "}";
}

ModalSteps::ModalSteps() {
  // Each dialog is shown and handed to the next step in order, and shown counts the dialogs
  // answered. An extra dialog fails the assertion, which returns from the lambda and leaves that
  // dialog unanswered.
  previous_ = tabrin::SetModalRunner([this](QDialog& form) {
    ASSERT_LT(shown, steps.size()) << "an unexpected dialog " << form.windowTitle().toStdString();
    form.show();
    steps[shown++](form);
  });
}

ModalSteps::~ModalSteps() { tabrin::SetModalRunner(std::move(previous_)); }

void PressButton(QDialog& form, const QString& caption) {
  for (QPushButton* button : form.findChildren<QPushButton*>())
    if (button->text() == caption) return button->click();
  ADD_FAILURE() << "no button " << caption.toStdString();
}

ModalSteps::Step ChooseBase(const QString& name) {
  return [name](QDialog& form) {
    auto* tree = form.findChild<QTreeWidget*>("Bases");
    ASSERT_NE(tree, nullptr);
    const auto found = tree->findItems(name, Qt::MatchExactly);
    // The base must appear exactly once in the tree named "Bases" before it is selected and
    // confirmed.
    ASSERT_EQ(found.size(), 1);
    tree->setCurrentItem(found[0]);
    PressButton(form, "Да");
  };
}

ModalSteps::Step EnterSerial(const QString& serial, bool yes) {
  return [serial, yes](QDialog& form) {
    auto* edit = form.findChild<QLineEdit*>("Serial");
    ASSERT_NE(edit, nullptr);
    // A null serial leaves the field's current text; yes picks "Да" and otherwise "Отмена".
    if (!serial.isNull()) edit->setText(serial);
    PressButton(form, yes ? "Да" : "Отмена");
  };
}

StartedPrograms::StartedPrograms() {
  // Calls are recorded instead of run, and they answer whatever result and openResult the test has
  // set at that moment.
  previousStarter_ = tabrin::SetProcessStarter([this](const QString& program, const QStringList& arguments,
                                                     const QString& folder) {
    starts.push_back({program, arguments, folder});
    return result;
  });
  previousOpener_ = tabrin::SetShellOpener([this](const QString& path) {
    opened.push_back(path);
    return openResult;
  });
}

StartedPrograms::~StartedPrograms() {
  tabrin::SetProcessStarter(std::move(previousStarter_));
  tabrin::SetShellOpener(std::move(previousOpener_));
}

}  // namespace tabrin_test
