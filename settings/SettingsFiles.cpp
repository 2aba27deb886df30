#include "settings/SettingsFiles.h"

#include <exception>
#include <optional>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "settings/ArchiveFolders.h"
#include "settings/Base64Flaw.h"
#include "settings/Interrelations.h"
#include "settings/MainWindowPort.h"
#include "settings/MessageDialog.h"
#include "settings/PageControl.h"
#include "settings/SettingsFilePlace.h"
#include "settings/SettingsText.h"
#include "settings/SettingsWriter.h"
#include "settings/UnitData.h"
#include "settings/UnkeptContent.h"
#include "settings/TextFlaw.h"
#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDebug.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

const QString kProjects = QStringLiteral("Проекты");
const QString kSettingsFolder = QStringLiteral("Уставки");

std::filesystem::path ToPath(const QString& text) { return std::filesystem::path(text.toStdString()); }

QString WithSeparator(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

uint8_t Message(const QString& caption, const QString& text, uint8_t kind, uint8_t buttons) {
  return MessageDialog(caption.toStdString(), text.toStdString(), kind, buttons, false, false);
}

bool IsBase64Form(const QString& ending) {
  return ending == QLatin1String("rvk") || ending == QLatin1String("slg") || ending == QLatin1String("smr") ||
         ending == QLatin1String("sme");
}

// The name as the filter asks for it: a name whose fourth character from the
// end is "." keeps an ending equal to the filter's; every other name gets it.
QString WithFilterEnding(const QString& name, int filterIndex) {
  const QString ending = filterIndex == 2 ? QStringLiteral("xml") : QStringLiteral("rvk");
  const bool hasEnding = name.size() >= 4 && name[name.size() - 4] == QLatin1Char('.');
  if (hasEnding && name.right(3) == ending) return name;
  return name + QLatin1Char('.') + ending;
}

// Path.ini beside a settings file in the device's archive folder.
bool WritePathIni(const QString& folder, const std::string& device) {
  const std::filesystem::path path = ToPath(folder + QStringLiteral("Path.ini"));
  // A link planted in the archive is never written through.
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return false;
  platform::IniFile ini;
  ini.Load(path);  // other content of an existing file is kept
  ini.WriteString("Dirs", "Object", SiteNames[SiteObject]);
  ini.WriteString("Dirs", "Substation", SiteNames[SiteSubstation]);
  ini.WriteString("Dirs", "Connection", SiteNames[SiteConnection]);
  ini.WriteString("Dirs", "Device", device);
  return ini.Save(path);
}

// What follows a successful save of fileName into the archive under
// archive.
void AfterSave(const QString& fileName, const QString& archive) {
  const QString folder = fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
  const std::array<std::string, 4> levels = ArchiveLevels();
  QString standard = WithSeparator(archive) + kProjects + "/";
  for (const std::string& level : levels)
    if (!level.empty()) standard += QString::fromStdString(level) + "/";
  standard += kSettingsFolder + "/";
  const std::string& device = levels[3];
  if (standard.compare(folder, Qt::CaseInsensitive) == 0 && !WritePathIni(folder, device))
    Message(QStringLiteral("Сохранение файла"),
            QStringLiteral("Не удалось сохранить или создать файл\n") + folder + QStringLiteral("Path.ini"), 4, 0);
  if (const std::string base = ArchiveBaseOf(fileName.toStdString()); !base.empty())
    MainPort->SetArchiveDir(QString::fromStdString(base));
  MainPort->ShowStatus(QStringLiteral("Файл успешно сохранен"), 10);
  Message(QStringLiteral("Сохранение файла"), QStringLiteral("Файл успешно сохранен"), 1, 0);
}

// The file the configuration came from is gone (its folder renamed or
// removed meanwhile, by Tabrin say): the user is told, and the save dialog
// starts where the device's settings folder is now (found by its Path.ini in
// the projects folder the file was in, else the archive's), or else in that
// projects folder. Nothing is proposed to be made for the place the file had.
bool SettingsFileMoved(const QString& archive, QString& start) {
  const std::filesystem::path gone = GoneSettingsFile();
  if (gone.empty()) return false;
  Message(QStringLiteral("Сохранение файла"),
          QStringLiteral("Файл уставок, с которым открыта конфигурация, больше не находится на прежнем месте:\n") +
              QString::fromStdString(gone.string()) +
              QStringLiteral("\nВозможно, папка устройства переименована или удалена. Укажите, куда сохранить файл."),
          3, 0);
  std::string base = ArchiveBaseOf(gone.string());
  if (base.empty()) base = WithSeparator(archive).toStdString();
  const std::filesystem::path projects = std::filesystem::path(base) / kProjects.toStdString();
  const std::array<std::string, 4> levels = ArchiveLevels();
  TPathIniDirs device;
  for (size_t n = 0; n < levels.size(); ++n) device[n] = levels[n].empty() ? kNoSiteName : levels[n];
  const std::filesystem::path found = FindDeviceSettingsFolder(projects, device);
  std::error_code ec;
  if (!found.empty()) start = QString::fromStdString(found.string()) + "/";
  else if (std::filesystem::is_directory(projects, ec)) start = QString::fromStdString(projects.string()) + "/";
  else start = WithSeparator(archive);
  return true;
}

QString ActivePageText() {
  TPageControl* tabs = MainPort->PageControl();
  const auto* page = tabs ? dynamic_cast<const TTabSheet*>(tabs->currentWidget()) : nullptr;
  return page ? page->Caption() + " " + page->Hint() : QString();
}

}  // namespace

std::string Base64FileText(std::string_view bytes) {
  const std::string encoded = EncodeBase64(bytes);
  constexpr size_t kLine = 76;
  std::string text;
  text.reserve(encoded.size() + encoded.size() / kLine * 2);
  for (size_t at = 0; at < encoded.size(); at += kLine) {
    const size_t length = std::min(kLine, encoded.size() - at);
    text.append(encoded, at, length);
    if (length == kLine) text += "\r\n";
  }
  return text;
}

bool SaveXmlFile(TXmlDocument& doc, const QString& fileName, QString* reason) {
  const QString ending = fileName.right(3);
  if (!IsBase64Form(ending) && ending != QLatin1String("xml")) return false;
  const bool wasRefusing = doc.RefuseReplacedChars;
  doc.RefuseReplacedChars = true;
  bool saved = false;
  if (IsBase64Form(ending)) {
    doc.SetLayout(0);
    const std::string bytes = doc.AsText();
    // Empty when the document cannot be written in its code page.
    saved = !bytes.empty() && platform::WriteFileAtomically(ToPath(fileName), Base64FileText(bytes));
  } else {
    doc.SetLayout(1);
    saved = doc.SaveDocumentFile(fileName.toStdString());
  }
  doc.RefuseReplacedChars = wasRefusing;
  if (!saved && doc.CharsReplaced() && reason) {
    const std::string_view page =
        doc.TextEncoding == 0 ? CodePageName(doc.FileCodePage) : EncodingName(doc.TextEncoding);
    *reason = QStringLiteral("в тексте есть символы, которые нельзя записать в кодировке ") +
              QString::fromUtf8(page.data(), qsizetype(page.size()));
  }
  return saved;
}

QString SuggestedFileName(const QString& deviceName) {
  // The same rule as for the archive's folders: '/', '\' and NUL become '_',
  // a name of dots only gets '_' for each dot.
  QString name = deviceName;
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)) c = QLatin1Char('_');
  if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size()) name.fill(QLatin1Char('_'));
  return name;
}

namespace {
// A text whose last character (blanks aside) is not the end of a tag stops
// inside markup or inside the text of an element: it was cut short, whatever
// the reader made of it. The encoding is the one the reader found (as a
// document's TextEncoding): a UTF-16 text ends in a two-byte character.
bool EndsInsideMarkup(std::string_view text, int encoding) {
  const bool utf16 = encoding == 2 || encoding == 3;
  const std::size_t width = utf16 ? 2 : 1;
  if (text.size() % width != 0) return true;  // half a character at the end
  for (std::size_t end = text.size(); end >= width; end -= width) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[end - width + k]); };
    const char16_t c = !utf16         ? byte(0)
                       : encoding == 2 ? char16_t(byte(0) << 8 | byte(1))
                                       : char16_t(byte(1) << 8 | byte(0));
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c != '>';
  }
  return true;
}
}  // namespace

namespace {

// The encoding named by the document's declaration; none without a
// declaration or without its encoding attribute.
std::optional<std::string> DeclaredEncoding(const TXmlDocument& doc) {
  const TXmlNode* first = doc.RootNodes().First();
  if (!first || first->NodeKind() != xeDeclaration || !first->FindAttribute("encoding")) return std::nullopt;
  return first->AttributeValueUtf8("encoding");
}

// The first place where text read into doc is not what its encoding defines,
// said as the refusal of the file; empty when the text is sound.
QString TextFlawReason(std::string_view bytes, const TXmlDocument& doc) {
  const std::optional<std::string> declared = DeclaredEncoding(doc);
  // A name the table does not know is read as UTF-8, which reads the text
  // right when it is UTF-8.
  const bool unknown = declared && CodePageRowByName(*declared) == nullptr;
  const auto flaw = FirstTextFlaw(bytes, doc.TextEncoding, doc.FileCodePage);
  if (!flaw) return {};
  const QString place = QStringLiteral("строке %1, позиция %2").arg(flaw->Place.Line).arg(flaw->Place.Column);
  const QString name = ShortQuote(QString::fromStdString(declared.value_or(std::string())));
  switch (flaw->Kind) {
    case TTextFlawKind::ControlChar:
      return QStringLiteral("в тексте XML недопустимый управляющий символ (в ") + place + QStringLiteral(")");
    case TTextFlawKind::EncodingNotRead:
      return QStringLiteral("кодировка ") + name + QStringLiteral(", объявленная в тексте XML, здесь не читается ") +
             QStringLiteral("(знак вне ASCII в ") + place + QStringLiteral(")");
    case TTextFlawKind::NotInEncoding:
      break;
  }
  if (!declared) {
    const char* undeclared = doc.TextEncoding == 2 ? "UTF-16BE" : doc.TextEncoding == 3 ? "UTF-16LE" : "UTF-8";
    return QStringLiteral("текст XML без объявления кодировки не в кодировке ") + QLatin1String(undeclared) +
           QStringLiteral(" (неверный знак в ") + place + QStringLiteral(")");
  }
  if (unknown && declared->empty())
    return QStringLiteral("в объявлении XML пустое имя кодировки (encoding=\"\"), а в кодировке UTF-8 текст не ") +
           QStringLiteral("читается (неверный знак в ") + place + QStringLiteral(")");
  if (unknown)
    return QStringLiteral("кодировка ") + name + QStringLiteral(", объявленная в тексте XML, неизвестна, а в ") +
           QStringLiteral("кодировке UTF-8 текст не читается (неверный знак в ") + place + QStringLiteral(")");
  return QStringLiteral("текст XML не в кодировке ") + name + QStringLiteral(", объявленной в нем (неверный знак в ") +
         place + QStringLiteral(")");
}

}  // namespace

std::unique_ptr<TXmlDocument> ReadSettingsDocument(const QString& fileName, QString* reason, std::string* xmlText) {
  return ReadSettingsDocument(ToPath(fileName), reason, xmlText);
}

std::unique_ptr<TXmlDocument> ReadSettingsDocument(const std::filesystem::path& file, QString* reason,
                                                   std::string* xmlText) {
  const std::string name = file.string();
  if (name.size() < 3 || (name.compare(name.size() - 3, 3, "rvk") != 0 && name.compare(name.size() - 3, 3, "xml") != 0)) {
    if (reason) *reason = QStringLiteral("файл уставок имеет расширение .rvk или .xml");
    return TXmlDocument::Create();
  }
  return ReadXmlFileDocument(file, reason, xmlText);
}

std::unique_ptr<TXmlDocument> ReadXmlFileDocument(const QString& fileName, QString* reason, std::string* xmlText) {
  return ReadXmlFileDocument(ToPath(fileName), reason, xmlText);
}

std::unique_ptr<TXmlDocument> ReadXmlFileDocument(const std::filesystem::path& file, QString* reason,
                                                  std::string* xmlText) {
  auto doc = TXmlDocument::Create();
  QString why;
  // A text the reader reports as broken (cut short, say) would otherwise
  // open as part of a configuration; such a file counts as unreadable.
  bool broken = false;
  doc->SetOnDebugOut([&broken, &why](TDebugObject*, int level, const Utf8String& message) {
    if (level < dlError) return;
    if (!broken) why = QStringLiteral("ошибка разметки XML: ") + QString::fromStdString(message);
    broken = true;
  });
  auto readFile = [&](std::string& text) {
    std::string error;
    if (platform::ReadWholeFile(file, text, &error)) return true;
    broken = true;
    if (error == "not a regular file")
      why = QStringLiteral("это не обычный файл (канал, устройство или папка)");
    else if (error == "file too large")
      why = QStringLiteral("файл слишком велик для файла уставок");
    else
      why = QStringLiteral("файл не читается (") + QString::fromStdString(error) + QStringLiteral(")");
    return false;
  };
  // The XML text, read and checked for what the reader would take wrongly.
  auto parse = [&](const std::string& text) {
    doc->ParseText(text);
    // Millions of nodes in a few megabytes of text: refused before the
    // document took more than a read may.
    if (doc->ReadPastBudget()) {
      broken = true;
      why = QStringLiteral("документ в файле занял бы больше %1 МиБ памяти (слишком много узлов XML)")
                .arg(kMaxDocumentBytes / (1024 * 1024));
      return;
    }
    // Whatever the reader made of a text cut short, it is named as such.
    if (EndsInsideMarkup(text, doc->TextEncoding)) {
      broken = true;
      why = QStringLiteral("файл обрезан");
      return;
    }
    // Text that is not of its encoding comes first: it is what the reader
    // stumbled over, if it did.
    if (const QString flaw = TextFlawReason(text, *doc); !flaw.isEmpty()) {
      broken = true;
      why = flaw;
    }
  };
  // Only the ending is compared: the name itself may be in any encoding.
  const std::string name = file.string();
  const QString ending = QString::fromStdString(name.size() < 3 ? name : name.substr(name.size() - 3));
  if (IsBase64Form(ending)) {
    std::string text;
    if (readFile(text)) {
      if (const auto bad = FirstNonBase64Place(text)) {
        // Characters outside the alphabet would decode as zeros into a
        // document that may even open: the file is refused, naming the place.
        broken = true;
        why = QStringLiteral("файл не в кодировке Base64 (неверный знак в строке %1, позиция %2)")
                  .arg(bad->Line)
                  .arg(bad->Column);
      } else {
        std::string decoded;
        try {
          decoded = DecodeBase64(text);
        } catch (const std::exception&) {
          // Base64 throughout with its last group incomplete.
          broken = true;
          why = QStringLiteral("файл обрезан");
        }
        if (!broken) parse(decoded);
        if (!broken && xmlText) *xmlText = std::move(decoded);
      }
    }
  } else if (ending == "xml") {
    std::string text;
    if (readFile(text)) parse(text);
    if (!broken && xmlText) *xmlText = std::move(text);
  } else {
    broken = true;
    why = QStringLiteral("файл имеет расширение .rvk, .slg, .smr, .sme или .xml");
  }
  // A settings file needs no document type; one would only bring entities
  // that the file's values could multiply.
  if (!broken && doc->HasDocType()) {
    broken = true;
    const bool settings = ending == QLatin1String("rvk") || ending == QLatin1String("xml");
    why = (settings ? QStringLiteral("файл уставок") : QStringLiteral("файл")) +
          QStringLiteral(" не может содержать описание типа документа (DOCTYPE)");
  }
  if (broken) doc = TXmlDocument::Create();
  if (broken && xmlText) xmlText->clear();
  doc->SetOnDebugOut(nullptr);
  if (reason) *reason = why;
  return doc;
}

void OpenSettingsFileDialog() {
  if (!MainPort) return;
  const QString archive = MainPort->ArchiveDir();
  const QString projects = WithSeparator(archive) + kProjects + "/";
  std::error_code ec;
  TFileDialogRequest request;
  request.Folder = std::filesystem::is_directory(ToPath(projects), ec) ? projects : archive;
  request.Filter = MainPort->RirevMode() ? QStringLiteral("Файл уставок (*.rvk;*.xml)|*.rvk;*.xml")
                                         : QStringLiteral("Файл уставок (*.rvk)|*.rvk");
  const TFileDialogResult answer = MainPort->RunFileDialog(request);
  if (answer.Accepted) OpenSettingsFile(answer.FileName);
}

bool OpenSettingsFile(const QString& fileName) { return OpenSettingsFile(ToPath(fileName)); }

bool OpenSettingsFileFromCommandLine(const std::string& fileName) {
  return OpenSettingsFile(std::filesystem::path(fileName));
}

bool OpenSettingsFile(const std::filesystem::path& file) {
  if (!MainPort || !QuerySaveConfiguration()) return false;
  // Only shown: a name that is not UTF-8 shows its odd bytes as such, but
  // the file read is the one the path names.
  const QString fileName = QString::fromStdString(file.string());
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    CloseConfiguration();
    Message(QStringLiteral("Ошибка открытия файла"), QStringLiteral("Файл не найден:\n") + fileName, 4, 0);
    return true;
  }
  QString reason;
  std::string xmlText;
  std::unique_ptr<TXmlDocument> doc = ReadSettingsDocument(file, &reason, &xmlText);
  // Only a settings document with at least one menu counts as loaded; any
  // other XML file would otherwise open as an empty configuration.
  const TXmlNode* root = doc->RootElement();
  const bool isSettings = root && root->NodeName() == "MENU";
  if (reason.isEmpty() && !root) reason = QStringLiteral("в файле нет документа");
  else if (reason.isEmpty() && !isSettings)
    reason = QStringLiteral("это не файл уставок (корневой элемент ") + QString::fromStdString(root->NodeName()) +
             QStringLiteral(", а не MENU)");
  const TXmlTextLines lines(*doc, xmlText);
  // Something the menus have no place for is named where it stands.
  if (reason.isEmpty() && isSettings)
    if (const QString unknown = UnknownRootPart(*doc, lines); !unknown.isEmpty())
      reason = QStringLiteral("описание меню или пунктов уставок неверно: ") + unknown;
  bool hasMenus = false;
  for (int i = 0; root && i < root->ChildCount(); ++i)
    if (const TXmlNode* child = root->ChildAt(i); child && child->NodeName() == "SMENU") hasMenus = true;
  const bool loaded = reason.isEmpty() && isSettings && LoadMenusFromDocument(*doc, 2) && MenuCount > 0;
  if (!loaded) {
    // (A load that fails leaves no menu counted: the document says whether it has any.)
    if (reason.isEmpty())
      reason = hasMenus ? QStringLiteral("описание меню или пунктов уставок неверно")
                        : QStringLiteral("в файле нет ни одного меню уставок");
    CloseConfiguration();
    Message(QStringLiteral("Ошибка открытия файла"),
            QStringLiteral("Неверный формат файла:\n") + fileName + QStringLiteral("\n") + reason, 4, 0);
    return true;
  }
  RememberSettingsFile(file);
  if (!BuildInterrelations())
    Message(QStringLiteral("Ошибка открытия файла"),
            QStringLiteral("Критическая ошибка вычисления взаимосвязей файла:\n") + fileName, 4, 0);
  else
    MainPort->ShowStatus(QStringLiteral("Файл успешно загружен"), 10);
  MainPort->SetHeadPanelVisible(true);
  MainPort->SetPageControlVisible(true);
  MainPort->SetCaption(DeviceName + " - " + fileName);
  MainPort->SetCurTabName(ActivePageText());
  // What a save of this configuration would not write back: the first save
  // names it before anything is written.
  SetUnkeptOnSave(UnkeptParts(*doc, *BuildSettingsDocument(), lines));
  return true;
}

bool SaveSettingsFile() {
  if (!MainPort) return false;
  if (MenuCount == 0) {
    Message(QStringLiteral("Ошибка сохранения файла"), QStringLiteral("Нет открытой конфигурации."), 3, 0);
    return false;
  }
  const std::array<QString, 4> identity = MainPort->ConfigIdentity();
  for (int n = SiteObject; n <= SiteSerial; ++n) SiteNames[size_t(n)] = identity[size_t(n - 1)].toStdString();

  const bool rirev = MainPort->RirevMode();
  const QString archive = MainPort->ArchiveDir();
  QString start;
  const bool moved = SettingsFileMoved(archive, start);
  // The device's folders are proposed, not made: a save the user abandons
  // leaves nothing behind.
  const QString proposed =
      moved ? QString() : QString::fromStdString(PlannedSaveFolder(archive.toStdString(), kSettingsFolder.toStdString()));
  if (!moved && proposed.isEmpty()) {
    Message(QStringLiteral("Ошибка сохранения файла"), QStringLiteral("Ошибка!\nВозможно диск защищен от записи"), 4,
            0);
    return false;
  }
  TFileDialogRequest request;
  request.Save = true;
  request.Folder = moved ? start : proposed;
  request.FileName = SuggestedFileName(DeviceName);
  request.Filter = rirev ? QStringLiteral("Файл уставок (*.rvk)|*.rvk|Файл уставок (*.xml)|*.xml")
                         : QStringLiteral("Файл уставок (*.rvk)|*.rvk");

  QString name;
  uint8_t answer = 3;
  for (;;) {
    const TFileDialogResult chosen = MainPort->RunFileDialog(request);
    if (!chosen.Accepted) {
      answer = 3;
      break;
    }
    name = WithFilterEnding(chosen.FileName, rirev ? chosen.FilterIndex : 1);
    SettingsFileName = name;
    std::error_code ec;
    if (!std::filesystem::exists(ToPath(name), ec)) {
      answer = 1;
      break;
    }
    answer = Message(QStringLiteral("Ошибка сохранения файла"),
                     QStringLiteral("Файл: ") + name + QStringLiteral(" уже существует.") + "\n" +
                         QStringLiteral("Перезаписать?"),
                     3, 4);
    MainPort->SetExchangeScope(answer);
    if (answer != 2) break;
    // Asked again where the user was.
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    request.Folder = name.left(cut + 1);
    request.FileName = name.mid(cut + 1);
    request.FilterIndex = chosen.FilterIndex;
  }
  // What the opened file held beside the settings is named before anything
  // is written; giving the save up there is giving it up in the dialog.
  if (answer == 1 && !ConfirmUnkeptOnSave()) answer = 3;
  if (answer != 1) {
    SettingsFileName.clear();
    MainPort->SetExchangeScope(2);
    return false;
  }
  if (std::string failed; !MakeProposedFolders(archive.toStdString(), proposed.toStdString(),
                                               name.left(name.lastIndexOf(QLatin1Char('/')) + 1).toStdString(),
                                               &failed)) {
    Message(QStringLiteral("Сохранение файла"),
            QStringLiteral("Не удалось создать папку\n") + QString::fromStdString(failed), 4, 0);
    return false;
  }
  if (QString why; !BuildSettingsXml(name, &why)) {
    Message(QStringLiteral("Сохранение файла"),
            QStringLiteral("Не удалось сохранить или создать файл\n") + name + (why.isEmpty() ? QString() : "\n" + why),
            4, 0);
    return false;
  }
  AfterSave(name, archive);
  return true;
}

bool QuerySaveConfiguration() {
  if (!MainPort) return false;
  uint8_t scope = 2;
  MainPort->SetExchangeScope(scope);
  const QString head = QStringLiteral("Текущая конфигурация ") + DeviceNames[1] + "\n";
  if (ConfigChanged)
    scope = Message(QStringLiteral("Закрытие конфигурации"), head + QStringLiteral("была изменена. Сохранить?"), 2, 4);
  else if (ReadNotSaved)
    scope = Message(QStringLiteral("Закрытие конфигурации"),
                    head + QStringLiteral("была считана с устройства но не сохранена. Сохранить?"), 2, 4);
  MainPort->SetExchangeScope(scope);
  if (scope == 1) {
    const QString device = DeviceName;
    DeviceName = DeviceNames[1];
    const bool saved = SaveSettingsFile();
    DeviceName = device;
    // The user asked for the configuration to be kept; without a saved file
    // it stays open rather than being thrown away.
    if (!saved) {
      MainPort->SetExchangeScope(3);
      return false;
    }
  }
  if (scope == 3) return false;
  CloseConfiguration();
  return true;
}
