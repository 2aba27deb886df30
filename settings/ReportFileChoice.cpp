#include "settings/ReportFileChoice.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "settings/ArchiveFolders.h"
#include "settings/MainWindowPort.h"
#include "settings/MessageDialog.h"

namespace {

const QString kProjects = QStringLiteral("Проекты");
const QString kReportFolder = QStringLiteral("Протокол");
const char kSaveError[] = "Ошибка сохранения файла";

QString WithSeparator(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

std::optional<QString> ChooseReportFile(const QString& suggestedName,
                                        const std::function<void(std::uint8_t)>& onOverwriteAnswer) {
  if (!MainPort) return std::nullopt;
  const QString archive = MainPort->ArchiveDir();
  if (!ForceSubDir(archive.toStdString(), kProjects.toStdString())) {
    MessageDialog(kSaveError, "Ошибка!\nВозможно диск защищен от записи", 4, 0, false, false);
    return std::nullopt;
  }
  TFileDialogRequest request;
  request.Save = true;
  request.Folder = QString::fromStdString(BuildArchivePath((WithSeparator(archive) + kProjects + "/").toStdString()));
  if (ForceSubDir(request.Folder.toStdString(), kReportFolder.toStdString()))
    request.Folder = WithSeparator(request.Folder) + kReportFolder + "/";
  request.FileName = suggestedName;
  request.Filter = QStringLiteral("*.txt|*.txt");

  for (;;) {
    const TFileDialogResult chosen = MainPort->RunFileDialog(request);
    if (!chosen.Accepted) return std::nullopt;
    QString name = chosen.FileName;
    if (!name.endsWith(QLatin1String("txt"))) name += QStringLiteral(".txt");
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(name.toStdString()), ec)) return name;
    const std::uint8_t answer = MessageDialog(
        kSaveError, "Файл: " + name.toStdString() + " уже существует.\nПерезаписать?", 3, 4, false, false);
    if (onOverwriteAnswer) onOverwriteAnswer(answer);
    if (answer == 1) return name;
    if (answer != 2) return std::nullopt;
    // Asked again where the user was.
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    request.Folder = name.left(cut + 1);
    request.FileName = name.mid(cut + 1);
  }
}
