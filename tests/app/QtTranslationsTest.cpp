// Qt's standard buttons and file dialogs speak Russian once the system's
// translations are installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "app/QtTranslations.h"

namespace {

TEST(QtTranslations, StandardButtonsSpeakRussian) {
  if (!InstallQtTranslations(*QApplication::instance()))
    GTEST_SKIP() << "the system has no Russian translations of Qt (Debian qt6-translations-l10n)";
  QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Отмена");
  EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove('&'), "Открыть");
}

}  // namespace
