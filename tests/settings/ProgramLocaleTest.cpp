// Both programs speak Russian throughout: Qt's standard buttons and file
// dialogs (once the system's translations are installed), the type names of
// files and folders, month names and the dates of the file dialogs.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "settings/ProgramLocale.h"
#include "tests/support/TempFolder.h"

namespace {

bool IsRussian(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))) &&
         !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

class ProgramLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UseRussianLocale(*QApplication::instance()))
      GTEST_SKIP() << "the system has no Russian translations of Qt (Debian qt6-translations-l10n)";
  }
  void TearDown() override { QLocale::setDefault(before_); }

 private:
  QLocale before_;
};

TEST_F(ProgramLocaleTest, StandardButtonsSpeakRussian) {
  QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Отмена");
  EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove('&'), "Открыть");
  EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove('&'), "Сохранить");
}

TEST_F(ProgramLocaleTest, FileDialogsNameTheirPartsAndTypesInRussian) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  for (const auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Reject})
    EXPECT_TRUE(IsRussian(dialog.labelText(label).remove('&'))) << dialog.labelText(label).toStdString();

  // The type column: folders and files of a known kind.
  TempFolder home;
  const std::string text = home.Path() + "readme.txt";
  std::ofstream(text) << "text";
  QAbstractFileIconProvider types;
  EXPECT_EQ(types.type(QFileInfo(QString::fromStdString(home.Path()))), "Папка");
  const QString textType = types.type(QFileInfo(QString::fromStdString(text)));
  EXPECT_TRUE(textType.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << textType.toStdString();

  EXPECT_TRUE(IsRussian(QLocale().monthName(1))) << QLocale().monthName(1).toStdString();
  EXPECT_TRUE(IsRussian(QLocale().dayName(1))) << QLocale().dayName(1).toStdString();
}

// The dates Qt writes the system's way follow the time category, which
// becomes Russian while everything else stays as the user set it.
TEST(ProgramLocale, DatesBecomeRussianAndTheRestStaysAsSet) {
  const char* const names[] = {"LC_ALL", "LANG", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES"};
  std::optional<std::string> saved[5];
  for (int i = 0; i < 5; ++i)
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  auto get = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : "(unset)"); };

  unsetenv("LC_ALL");
  setenv("LANG", "en_GB.UTF-8", 1);
  unsetenv("LC_NUMERIC");
  PrepareRussianDates();
  EXPECT_EQ(get("LC_TIME"), "ru_RU.UTF-8");
  EXPECT_EQ(get("LANG"), "en_GB.UTF-8");
  EXPECT_EQ(get("LC_NUMERIC"), "(unset)");

  // A locale forced for everything would outrank the time category.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  PrepareRussianDates();
  EXPECT_EQ(get("LC_ALL"), "(unset)");
  EXPECT_EQ(get("LC_TIME"), "ru_RU.UTF-8");
  EXPECT_EQ(get("LANG"), "de_DE.UTF-8");
  EXPECT_EQ(get("LC_NUMERIC"), "de_DE.UTF-8");
  EXPECT_EQ(get("LC_MESSAGES"), "de_DE.UTF-8");

  for (int i = 0; i < 5; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

}  // namespace
