/*
 * Offers a save dialog for a text report, starting in a report folder below the archive that is
 * planned but not yet made. It loops until the user accepts a name or gives up, settling any
 * question about an existing file on the way. Only once a name is settled are the folders on the
 * way to it made.
 */
#include "settings/ReportFileChoice.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "settings/ArchiveFolders.h"
#include "settings/MainWindowPort.h"
#include "settings/MessageDialog.h"

namespace {

const std::string kReportFolder = "Протокол";
const char kSaveError[] = "Ошибка сохранения файла";

}  // namespace

std::optional<QString> ChooseReportFile(const QString& suggestedName,
                                        const std::function<void(std::uint8_t)>& onOverwriteAnswer) {
  // Without the main window's port there is no archive and no dialog, so nothing is chosen.
  if (!MainPort) return std::nullopt;
  const QString archive = MainPort->ArchiveDir();
  // The device's folders are proposed, not made: a save the user abandons
  // leaves nothing behind.
  const std::string proposed = PlannedSaveFolder(archive.toStdString(), kReportFolder);
  if (proposed.empty()) {
    MessageDialog(kSaveError, "Ошибка!\nВозможно диск защищен от записи", 4, 0, false, false);
    return std::nullopt;
  }
  TFileDialogRequest request;
  request.Save = true;
  request.Folder = QString::fromStdString(proposed);
  request.FileName = suggestedName;
  request.Filter = QStringLiteral("*.txt|*.txt");

  for (;;) {
    const TFileDialogResult chosen = MainPort->RunFileDialog(request);
    if (!chosen.Accepted) return std::nullopt;
    QString name = chosen.FileName;
    // A name already ending in "txt", even without a dot, is kept as it is; "report" becomes
    // "report.txt".
    if (!name.endsWith(QLatin1String("txt"))) name += QStringLiteral(".txt");
    std::error_code ec;
    // 1 means replace. A file that is not there counts as if replace had been answered, so no
    // question is asked.
    std::uint8_t answer = 1;
    // With an error code given, a failed check counts as no file there.
    if (std::filesystem::exists(std::filesystem::path(name.toStdString()), ec)) {
      answer = MessageDialog(kSaveError, "Файл: " + name.toStdString() + " уже существует.\nПерезаписать?", 3, 4,
                             false, false);
      if (onOverwriteAnswer) onOverwriteAnswer(answer);
    }
    if (answer == 1) {
      // The folder is the name up to and including its last '/': "/a/b/r.txt" gives "/a/b/".
      const std::string folder = name.left(name.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
      if (std::string failed; !MakeProposedFolders(archive.toStdString(), proposed, folder, &failed)) {
        MessageDialog(kSaveError, "Не удалось создать папку\n" + failed, 4, 0, false, false);
        return std::nullopt;
      }
      return name;
    }
    // Any answer other than 1 or 2 gives up.
    if (answer != 2) return std::nullopt;
    // Asked again where the user was.
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    request.Folder = name.left(cut + 1);
    request.FileName = name.mid(cut + 1);
  }
}
