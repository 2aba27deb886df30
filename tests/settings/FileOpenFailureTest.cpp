// What the user is told when the desktop cannot open a document, a help file
// or a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include "settings/FileOpenFailure.h"

namespace {

TEST(FileOpenFailure, NamesWhatIsMissing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"ПРК-10М.pdf", "Ravik_help.chm", "noending"}) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
  }
  EXPECT_EQ(WhyFileNotOpened(dir.filePath("gone.pdf")), "файл не найден");
  EXPECT_EQ(WhyFileNotOpened(dir.path()), "в системе нет программы для просмотра папок");
  for (const char* name : {"ПРК-10М.pdf", "Ravik_help.chm", "noending"}) {
    SCOPED_TRACE(name);
    const QString path = dir.filePath(QString::fromUtf8(name));
    const QString why = WhyFileNotOpened(path);
    // The type as the system's type database knows it, by name and caption.
    EXPECT_TRUE(why.startsWith("в системе нет программы для файлов типа «")) << why.toStdString();
    EXPECT_TRUE(why.endsWith("(" + QMimeDatabase().mimeTypeForFile(path).name() + ")")) << why.toStdString();
  }
  EXPECT_TRUE(WhyFileNotOpened(dir.filePath("ПРК-10М.pdf")).contains("application/pdf"));
}

}  // namespace
