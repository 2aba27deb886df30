// The event recorder window's files: opening ".slg" / ".xml" and saving
// ".slg", ".txt" and ".xml".
#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "monitor/DocumentRead.h"
#include "monitor/EventFiles.h"
#include "settings/MainWindowPort.h"
#include "monitor/UnitLog.h"
#include "platform/AtomicFile.h"
#include "settings/ArchiveFolders.h"
#include "settings/MessageDialog.h"
#include "settings/SettingsFiles.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* const kSaveCaption = "Сохранения файла";
const char* const kUnfitText = "в тексте есть символы, которые нельзя записать в кодировке windows-1251";

// Prefers the main window's archive folder over the global one and ensures a trailing '/'. An
// empty folder stays empty.
std::string ArchiveBase() {
  std::string base = MainPort ? MainPort->ArchiveDir().toStdString() : ::ArchiveDir;
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

}  // namespace

void TLog::OpenEventFile(const std::string& fileName) {
  std::string name = fileName;
  if (name.empty()) {
    if (!MainPort) return;
    const std::string base = ArchiveBase();
    std::error_code ec;
    TFileDialogRequest request;
    request.Save = false;
    // The error_code keeps is_directory from throwing; when "Проекты" is missing or unreadable,
    // the archive folder itself is offered.
    request.Folder = Q(std::filesystem::is_directory(base + "Проекты", ec) ? base + "Проекты/" : base);
    request.Filter = RirevMode ? QString::fromUtf8("Файл событий (*.slg;*.xml)|*.slg;*.xml")
                               : QString::fromUtf8("Файл событий (*.slg)|*.slg");
    const TFileDialogResult chosen = MainPort->RunFileDialog(request);
    if (!chosen.Accepted) return;
    name = chosen.FileName.toStdString();
  }
  // Events are cleared first, so a file that fails to load leaves the window empty rather than
  // holding the old events.
  ClearEvents();
  bool docTypeRefused = false;
  auto doc = ReadEventFile(name, &docTypeRefused);
  // Commands stay disabled while the document is loaded into the tree and are re-enabled whichever
  // way loading ends.
  EnableCommands(false);
  if (LoadEventsXml(*doc)) {
    setWindowTitle(Q(name) + " - " + DeviceName);
    if (ExchangeHost) ExchangeHost->ShowStatus(QString::fromUtf8("Файл успешно загружен"), 10);
  } else {
    MessageDialog("Ошибка открытия файла",
                  "Неверный формат файла:\n" + name + (docTypeRefused ? std::string("\n") + kDocTypeRefused : ""), 4, 0,
                  false, false);
  }
  EnableCommands(true);
}

bool TLog::WriteEventFile(const std::string& fileName, std::string* why) {
  // The XML document is built from LogEvents whatever the file's extension. Only a successful save
  // renames the window and clears EventsUnsaved; on failure both stay as they were.
  auto doc = BuildEventsDocument(DeviceName.toStdString(), LogEvents);
  QString reason;
  if (!SaveXmlFile(*doc, Q(fileName), &reason)) {
    if (why) *why = reason.toStdString();
    return false;
  }
  setWindowTitle(Q(fileName) + " - " + DeviceName);
  EventsUnsaved = false;
  return true;
}

void TLog::SaveEventsAs() {
  if (!ExchangeHost) return;
  const std::string base = ArchiveBase();
  TFileDialogRequest request;
  request.Save = true;
  request.Filter = RirevMode ? QString::fromUtf8(
                                   "Файл событий (*.slg)|*.slg|Текстовый файл (*.txt)|*.txt|Файл событий "
                                   "(*.xml)|*.xml")
                             : QString::fromUtf8("Файл событий (*.slg)|*.slg|Текстовый файл (*.txt)|*.txt");
  // The device's folders are proposed, not made: a save the user abandons
  // leaves nothing behind.
  const std::string proposed = ::PlannedSaveFolder(base, "События");
  // An empty proposal is reported as a write-protected disk, and nothing is saved.
  if (proposed.empty()) {
    ExchangeScope = 3;
    MessageDialog("Ошибка сохранения файла", "Ошибка!\nВозможно диск защищен от записи", 4, 0, false, false);
    return;
  }
  request.Folder = Q(proposed);
  // The device's name proposes the file's; it must not lead out of the folder.
  request.FileName = Q(SafeFolderName(DeviceName.toStdString()));
  std::string name;
  int index = 1;
  // ExchangeScope holds the outcome: 1 means write. A new name sets 1 directly; otherwise the
  // overwrite answer is kept, and 2 reopens the dialog. Any other answer leaves the loop and the
  // save is abandoned.
  for (;;) {
    const TFileDialogResult chosen = MainPort->RunFileDialog(request);
    if (!chosen.Accepted) {
      ExchangeScope = 3;
      return;
    }
    index = chosen.FilterIndex;
    // The filter index picks the extension that EventFileNameFor gives the chosen name.
    name = EventFileNameFor(chosen.FileName.toStdString(), index);
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
      ExchangeScope = 1;
      break;
    }
    ExchangeScope = MessageDialog("Ошибка сохранения файла", "Файл:  " + name + "\nуже существует. Перезаписать?", 3,
                                  4, false, false);
    if (ExchangeScope != 2) break;
    // Asked again where the user was, with the name and type chosen.
    const std::size_t cut = name.rfind('/');
    request.Folder = Q(cut == std::string::npos ? std::string() : name.substr(0, cut + 1));
    request.FileName = Q(cut == std::string::npos ? name : name.substr(cut + 1));
    request.FilterIndex = index;
  }
  if (ExchangeScope != 1) return;
  // Folders are made only now that a name is settled. For a name without '/', npos + 1 wraps to 0
  // and the folder passed is empty.
  if (std::string failed; !::MakeProposedFolders(base, proposed, name.substr(0, name.rfind('/') + 1), &failed)) {
    MessageDialog(kSaveCaption, "Не удалось создать папку\n" + failed, 4, 0, false, false);
    return;
  }
  bool saved = false;
  std::string why;
  // Filter index 2 is the text file, the second entry in both filter lists; every other index
  // writes the XML document.
  if (index == 2) {
    // A character the code page cannot hold would be written as "?": such a
    // text is not saved.
    bool replaced = false;
    const std::string text = EventsText(LogUnit, &replaced);
    if (replaced)
      why = kUnfitText;
    else
      saved = platform::WriteFileAtomically(name, text);
  } else {
    saved = WriteEventFile(name, &why);
    // After a successful event file save, the archive base derived from its path, when there is
    // one, becomes the main window's archive folder.
    const std::string archive = ArchiveBaseOf(name);
    if (saved && !archive.empty()) MainPort->SetArchiveDir(Q(archive));
  }
  // A failed save is an error, never an information.
  if (saved)
    MessageDialog(kSaveCaption, "Файл: " + name + "\nуспешно сохранен", 1, 0, false, false);
  else
    MessageDialog(kSaveCaption, "Не удалось сохранить или создать файл\n" + name + (why.empty() ? "" : "\n" + why), 4,
                  0, false, false);
}
