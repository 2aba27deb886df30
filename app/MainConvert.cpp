// Service mode: converting settings, event-recorder and measurement files
// between the readable XML and the Base64 form.
#include <QFileInfo>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "settings/MessageDialog.h"
#include "settings/SettingsFiles.h"
#include "app/UnitMain.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

const QString kFilter = QStringLiteral("xml|*.xml|rvk, sme, smr|*.rvk;*.sme;*.smr");
constexpr int kXmlFilter = 1;
constexpr int kNativeFilter = 2;

bool IsNativeExtension(const QString& ext) {
  return ext == QLatin1String(".rvk") || ext == QLatin1String(".sme") || ext == QLatin1String(".smr");
}

// "Да" of a question with the buttons "Да" and "Отмена".
bool AskAgain(const char* caption, const char* text) { return MessageDialog(caption, text, 3, 3, false, false) == 1; }

}  // namespace

void TMain::ConvertFiles(bool toNative) {
  // 1-2. The file to convert.
  QString source;
  for (;;) {
    TFileDialogRequest open;
    open.Folder = ArchiveDir();
    open.Filter = kFilter;
    open.FilterIndex = toNative ? kXmlFilter : kNativeFilter;
    open.Title = toNative ? QStringLiteral("Нужно выбрать файл *.xml")
                          : QStringLiteral("Нужно выбрать файл *.rvk, *.sme, *.smr");
    const TFileDialogResult chosen = RunFileDialog(open);
    if (!chosen.Accepted) return;
    source = chosen.FileName;
    const QString ext = source.right(4);
    if (toNative) {
      if (!ext.contains(QLatin1Char('.'))) source += QStringLiteral(".xml");
      if (source.right(4) == QLatin1String(".xml")) break;
      if (!AskAgain("Ошибка открытия файла", "Нужно выбрать файл *.xml")) return;
    } else {
      if (IsNativeExtension(ext)) break;
      if (!AskAgain("Ошибка открытия файла", "Нужно выбрать файл *.rvk, *.sme, *.smr")) return;
    }
  }

  // 3. The document, read as the open command reads a file: what it would
  // refuse is refused here too, with the same words, so a broken file is
  // never written out as an empty, cut or changed one.
  QString reason;
  std::unique_ptr<TXmlDocument> doc = ReadXmlFileDocument(source, &reason);
  const TXmlNode* root = doc->RootElement();
  if (!reason.isEmpty() || !root || root->NodeName().empty()) {
    if (reason.isEmpty()) reason = QStringLiteral("в файле нет документа");
    MessageDialog("Ошибка открытия файла",
                  (QStringLiteral("Неверный формат файла:\n") + source + QStringLiteral("\n") + reason).toStdString(), 4,
                  0, false, false);
    return;
  }

  // 4. The file to write.
  const QString sourceName = QFileInfo(source).fileName();
  const QString sourceExt = source.right(4);
  QString proposal = sourceName.left(sourceName.size() - 4);
  if (!toNative) proposal += "_" + sourceExt.mid(1);
  QString target;
  for (;;) {
    TFileDialogRequest save;
    save.Save = true;
    save.Folder = ArchiveDir();
    save.FileName = proposal;
    save.Filter = kFilter;
    save.FilterIndex = toNative ? kNativeFilter : kXmlFilter;
    save.Title = toNative ? QStringLiteral("Не забудьте добавить расширение *.rvk, *.sme, *.smr")
                          : QStringLiteral("Сохранение файла в формате *.xml");
    const TFileDialogResult chosen = RunFileDialog(save);
    if (!chosen.Accepted) return;
    target = chosen.FileName;
    if (toNative) {
      if (!IsNativeExtension(target.right(4))) {
        if (AskAgain("Ошибка сохранения файла", "Уточните необходимое расширение файла: *.rvk, *.sme, *.smr")) continue;
        return;
      }
    } else {
      if (!target.right(4).contains(QLatin1Char('.'))) target += QStringLiteral(".xml");
      if (target.right(4) != QLatin1String(".xml")) {
        if (AskAgain("Ошибка сохранения файла", "Нужно добавить расширение файла: *.xml")) continue;
        return;
      }
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(target.toStdString()), ec)) break;
    const std::uint8_t answer = MessageDialog(
        "Ошибка сохранения файла", "Файл: " + target.toStdString() + " уже существует.\nПерезаписать?", 3, 4, false,
        false);
    if (answer == 1) break;
    if (answer != 2) return;  // "Нет" asks for another name, anything else ends
  }

  // 5. The new file, in the form its extension names.
  QString why;
  if (SaveXmlFile(*doc, target, &why))
    MessageDialog("Сохранения файла", "Файл:\n" + target.toStdString() + "\nуспешно сохранен", 1, 0, false, false);
  else if (!why.isEmpty())
    MessageDialog("Ошибка сохранения файла", ("Невозможно сохранить файл\n" + target + "\n" + why).toStdString(), 4, 0,
                  false, false);
  else
    MessageDialog("Ошибка сохранения файла", "Невозможно сохранить файл\nвозможно диск защищен от записи", 4, 0, false,
                  false);
}
