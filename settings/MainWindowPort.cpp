/*
 * Turns the settings files' "caption|patterns" filters into Qt name filters, and sets up and runs
 * open and save dialogs. It also gives the port its default behaviour for tab and row visibility,
 * the archive folder and the configuration identity. RunFileDialog first asks the answerer held in
 * a function-local static, which SetFileDialogAnswerer swaps. A real dialog opens only while that
 * answerer is empty. Both dialog kinds turn the Qt filter the user chose back into a 1-based pair
 * index.
 */
#include "settings/MainWindowPort.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "settings/Interrelations.h"
#include "settings/PageControl.h"
#include "platform/ProgramDir.h"
#include "settings/UnitData.h"

TMainWindowPort* MainPort = nullptr;

namespace {

// Starts empty, so real dialogs are shown until an answerer is installed.
FileDialogAnswerer& InstalledAnswerer() {
  static FileDialogAnswerer answerer;
  return answerer;
}

// An empty folder stays empty rather than becoming "/".
QString WithSeparator(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

QStringList QtFileDialogFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Steps over caption/patterns pairs; an odd last part becomes a caption with patterns "*".
  // Example: "Text (*.txt)|*.txt;*.log" gives "Text (*.txt *.log)", and "|*.ini" gives "*.ini
  // (*.ini)".
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString caption = parts[i].trimmed();
    // A caption that names its patterns in brackets gets them anew from the
    // pair: Qt lists only the bracketed patterns, separated by blanks, and
    // takes a caption without brackets for a file name.
    if (caption.endsWith(QLatin1Char(')')))
      if (const qsizetype open = caption.lastIndexOf(QLatin1Char('(')); open >= 0)
        caption = caption.left(open).trimmed();
    const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
    const QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString joined = list.isEmpty() ? QStringLiteral("*") : list.join(QLatin1Char(' '));
    filters << (caption.isEmpty() ? joined : caption) + QStringLiteral(" (") + joined + QLatin1Char(')');
  }
  return filters;
}

void PrepareSaveDialog(QFileDialog& dialog, const TFileDialogRequest& request) {
  QString folder = request.Folder;
  while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) folder.chop(1);
  QString rest;
  // Climbs to the nearest existing folder, moving each missing component into rest. Example:
  // "/a/b/c" with only "/a" present leaves folder "/a" and rest "b/c/". A missing path with no "/"
  // stops at the break unchanged.
  while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const qsizetype cut = folder.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) break;
    rest = folder.mid(cut + 1) + QLatin1Char('/') + rest;
    folder = cut == 0 ? QStringLiteral("/") : folder.left(cut);
  }
  const QStringList filters = QtFileDialogFilters(request.Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(filters);
  // value() yields an empty string outside the list, so a FilterIndex of 0 or past the last pair
  // selects no filter.
  dialog.selectNameFilter(filters.value(request.FilterIndex - 1));
  dialog.setDirectory(folder);
  dialog.selectFile(rest + request.FileName);
}

FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer) {
  // Returning the old answerer lets a scoped holder such as ScriptedFileDialogs put it back when
  // it ends.
  FileDialogAnswerer previous = std::move(InstalledAnswerer());
  InstalledAnswerer() = std::move(answerer);
  return previous;
}

void TMainWindowPort::SetPageControlVisible(bool visible) {
  if (TPageControl* tabs = PageControl()) tabs->setVisible(visible);
}

void TMainWindowPort::SetMenuVisible(uint16_t menu, bool visible) { ApplyMenuVisible(menu, visible); }

void TMainWindowPort::SetItemVisible(uint16_t menu, uint16_t item, bool visible) {
  ApplyItemVisible(menu, item, visible);
}

QString TMainWindowPort::ArchiveDir() const {
  // A folder that was set is returned exactly as given, with no separator added.
  if (!archiveDir_.isEmpty()) return archiveDir_;
  return WithSeparator(QString::fromStdString(platform::ProgramDir().string()));
}

void TMainWindowPort::SetArchiveDir(const QString& folder) { archiveDir_ = folder; }

std::array<QString, 4> TMainWindowPort::ConfigIdentity() {
  static const QString info = QStringLiteral("ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ");
  static const QString config = QStringLiteral("КОНФИГУРАЦИЯ   УСТРОЙСТВА");
  std::array<QString, 4> identity;
  // Reads only pages whose caption contains one of the two headings; one containing the
  // configuration heading counts as configuration. Rows without a value editor are skipped, and a
  // later row with the same name overwrites an earlier one.
  for (size_t m = 0; m < MenuPages.size() && m < MenuRows.size(); ++m) {
    const QString caption = MenuPages[m]->Caption();
    const bool isConfig = caption.contains(config);
    const bool isInfo = !isConfig && caption.contains(info);
    if (!isConfig && !isInfo) continue;
    for (const TMenuPanel* row : MenuRows[m]) {
      if (!row || !row->ValueEdit) continue;
      const QString name = row->NameLabel->text();
      int slot = -1;
      if (isInfo && name == QStringLiteral("Серийн.номер")) slot = 3;
      if (isConfig && name == QStringLiteral("Объект")) slot = 0;
      if (isConfig && name == QStringLiteral("Подстанция")) slot = 1;
      if (isConfig && name == QStringLiteral("Присоединение")) slot = 2;
      if (slot >= 0) identity[size_t(slot)] = row->ValueEdit->text();
    }
  }
  for (QString& text : identity)
    if (text.isEmpty()) text = QStringLiteral("---");
  return identity;
}

TFileDialogResult TMainWindowPort::RunFileDialog(const TFileDialogRequest& request) {
  // An installed answerer replaces the whole dialog, including the filter conversion below.
  if (const FileDialogAnswerer& answerer = InstalledAnswerer()) return answerer(request);
  const QStringList filters = QtFileDialogFilters(request.Filter);
  // getOpenFileName reads this as the initial filter and writes back the one left selected; a
  // cancelled save keeps the requested one.
  QString selected = filters.value(request.FilterIndex - 1);
  TFileDialogResult result;
  if (request.Save) {
    QFileDialog dialog(nullptr, request.Title);
    PrepareSaveDialog(dialog, request);
    if (dialog.exec() == QDialog::Accepted) {
      result.FileName = dialog.selectedFiles().value(0);
      selected = dialog.selectedNameFilter();
    }
  } else {
    result.FileName = QFileDialog::getOpenFileName(nullptr, request.Title, request.Folder,
                                                   filters.join(QStringLiteral(";;")), &selected);
  }
  result.Accepted = !result.FileName.isEmpty();
  // A filter not in the list (indexOf -1) maps to pair 1; a filter at list index 2 gives
  // FilterIndex 3.
  result.FilterIndex = static_cast<int>(std::max<qsizetype>(0, filters.indexOf(selected))) + 1;
  return result;
}
