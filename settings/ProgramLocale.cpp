#include "settings/ProgramLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kRussian = "ru_RU.UTF-8";

// Qt's translations of its file dialogs keep the names of folders, drives and
// unknown files under the file dialog, while this Qt asks for them under the
// icon provider that gives the type column; the lookup is sent on there.
class QtBaseTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    QString text = QTranslator::translate(context, sourceText, disambiguation, n);
    if (text.isEmpty() && context && std::strcmp(context, "QAbstractFileIconProvider") == 0)
      text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
    return text;
  }
};

}  // namespace

void PrepareRussianDates() {
  const char* all = std::getenv("LC_ALL");
  if (all && *all) {
    // LC_ALL would outrank the time category; what it named stays for the rest.
    setenv("LANG", all, 1);
    for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES"})
      setenv(category, all, 1);
    unsetenv("LC_ALL");
  }
  setenv("LC_TIME", kRussian, 1);
}

bool UseRussianLocale(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // Lives as long as the application; installed once.
  static QTranslator* translations = nullptr;
  if (translations) return true;
  auto* loaded = new QtBaseTranslator(&app);
  if (!loaded->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete loaded;
    return false;
  }
  app.installTranslator(loaded);
  translations = loaded;
  return true;
}
