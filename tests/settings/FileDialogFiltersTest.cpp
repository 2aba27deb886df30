// Every file dialog lists the files its patterns match: the filters the
// program writes as "caption|patterns" pairs reach Qt as "caption (patterns)"
// with the patterns separated by blanks, and a real dialog then shows the
// matching files of its folder and no others.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>

#include "settings/MainWindowPort.h"

namespace {

TEST(FileDialogFilters, PairsBecomeCaptionsWithTheirPatterns) {
  struct Case {
    const char* filter;
    QStringList expected;
  } cases[] = {
      // The service-mode conversion: captions without brackets.
      {"xml|*.xml|rvk, sme, smr|*.rvk;*.sme;*.smr", {"xml (*.xml)", "rvk, sme, smr (*.rvk *.sme *.smr)"}},
      // Captions that name their patterns, several of them with ";".
      {"Файл уставок (*.rvk;*.xml)|*.rvk;*.xml", {"Файл уставок (*.rvk *.xml)"}},
      {"Файл уставок (*.rvk)|*.rvk|Файл уставок (*.xml)|*.xml", {"Файл уставок (*.rvk)", "Файл уставок (*.xml)"}},
      {"Файл событий (*.slg)|*.slg|Текстовый файл (*.txt)|*.txt",
       {"Файл событий (*.slg)", "Текстовый файл (*.txt)"}},
      {"*.txt|*.txt", {"*.txt (*.txt)"}},
      {"Все|", {"Все (*)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(QtFileDialogFilters(QString::fromUtf8(c.filter)), c.expected);
  }
}

// The names a Qt file dialog lists in `folder` with `nameFilter` chosen.
QStringList ListedNames(const QString& folder, const QStringList& filters, const QString& nameFilter) {
  QFileDialog dialog(nullptr, QString(), folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(nameFilter);
  auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (!list) return {QStringLiteral("<no list>")};
  // The folder is read in the background: wait until its rows stay put.
  QStringList names;
  QElapsedTimer timer;
  timer.start();
  int steady = 0;
  while (timer.elapsed() < 5000 && steady < 20) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList now;
    const QAbstractItemModel* model = list->model();
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r)
      now << model->index(r, 0, list->rootIndex()).data().toString();
    now.sort();
    steady = now == names && !now.isEmpty() ? steady + 1 : 0;
    names = now;
  }
  return names;
}

TEST(FileDialogFilters, TheDialogListsTheMatchingFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"a.xml", "b.rvk", "c.sme", "d.smr", "e.txt", "f.slg"}) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* filter;
    int chosen;  // from 0
    QStringList listed;
  } cases[] = {
      {"xml|*.xml|rvk, sme, smr|*.rvk;*.sme;*.smr", 0, {"a.xml"}},
      {"xml|*.xml|rvk, sme, smr|*.rvk;*.sme;*.smr", 1, {"b.rvk", "c.sme", "d.smr"}},
      {"Файл уставок (*.rvk;*.xml)|*.rvk;*.xml", 0, {"a.xml", "b.rvk"}},
      {"Файл событий (*.slg)|*.slg|Текстовый файл (*.txt)|*.txt", 1, {"e.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " #" + std::to_string(c.chosen));
    const QStringList filters = QtFileDialogFilters(QString::fromUtf8(c.filter));
    EXPECT_EQ(ListedNames(dir.path(), filters, filters.value(c.chosen)), c.listed);
  }
}

}  // namespace

namespace {

// The archive's folders are made only once a save is confirmed: a save
// dialog proposed in them opens in the nearest folder that is there, and the
// name the user confirms still leads into the proposed folder.
TEST(SaveDialog, AFolderNotMadeYetOpensInTheNearestOneAndLeadsIntoIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString base = dir.path() + QStringLiteral("/");
  struct Case {
    QString folder;
    QString typed;  // what the name field shows
  } cases[] = {
      {base, QStringLiteral("ПРК-10М")},
      {base + QStringLiteral("Проекты/ЦЭС Запад/ПРК-10М-4217/Уставки/"),
       QStringLiteral("Проекты/ЦЭС Запад/ПРК-10М-4217/Уставки/ПРК-10М")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    TFileDialogRequest request;
    request.Save = true;
    request.Folder = c.folder;
    request.FileName = QStringLiteral("ПРК-10М");
    request.Filter = QStringLiteral("Файл уставок (*.rvk)|*.rvk");
    PrepareSaveDialog(dialog, request);
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(base).absolutePath());
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), c.typed.toStdString());
    EXPECT_EQ(dialog.selectedFiles(), QStringList{c.folder + QStringLiteral("ПРК-10М")});
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("Проекты")));
  }
}

}  // namespace
