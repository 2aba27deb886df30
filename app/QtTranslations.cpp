/*
 * Loads Qt's base Russian catalog once from Qt's translations folder and installs it on the
 * application.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& app) {
  // Lives as long as the application; installed once.
  static QTranslator* translations = nullptr;
  // Later calls succeed without loading again.
  if (translations) return true;
  auto* loaded = new QTranslator(&app);
  if (!loaded->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // No translator is kept after a failed load, so a later call tries again.
    delete loaded;
    return false;
  }
  app.installTranslator(loaded);
  translations = loaded;
  return true;
}
