// The project tree window's work on disk: the scan, renames, deletes, new
// devices, number changes and the start of Ravik.
#include <QDir>
#include <QSet>
#include <QTreeWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "projects/DeviceDialog.h"
#include "projects/MessageDialog.h"
#include "projects/ProjectFolders.h"
#include "projects/ProjectNames.h"
#include "projects/TabrinForm.h"
#include "settings/ArchiveFolders.h"
#include "settings/PathIniFile.h"

namespace tabrin {

bool StartProgram(const QString& program, const QStringList& arguments, const QString& folder);
void OpenForUser(const QString& caption, const QString& path);

namespace {

const QString kNoLevel = QStringLiteral("---");
const QString kSettings = QStringLiteral("Уставки");

fs::path ToPath(const QString& text) { return fs::path(text.toStdString()); }

bool Exists(const QString& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(ToPath(path), ec));
}

void ResetDirs() {
  for (QString& level : Dirs) level = kNoLevel;
}

TPathIniDirs IniDirs() {
  return {Dirs[1].toStdString(), Dirs[2].toStdString(), Dirs[3].toStdString(), Dirs[4].toStdString()};
}

bool WritePathIni(const QString& folder) { return WritePathIniDirs(ToPath(folder + "Path.ini"), IniDirs()); }

TIdentity CurrentIdentity(std::optional<QString> orderCode) {
  return {{Dirs[1], Dirs[2], Dirs[3], Dirs[4]}, std::move(orderCode)};
}

// A file as it was before a change, so that the change can be taken back.
struct TBackup {
  fs::path path;
  bool existed = false;
  std::string bytes;
  unsigned permissions = 0;
};

std::optional<TBackup> Backup(const QString& file) {
  TBackup backup{ToPath(file), false, {}, 0};
  std::error_code ec;
  const fs::file_status status = fs::status(backup.path, ec);
  backup.existed = fs::exists(status);
  if (!backup.existed) return backup;
  if (!platform::ReadWholeFile(backup.path, backup.bytes)) return std::nullopt;
  backup.permissions = unsigned(status.permissions() & fs::perms::mask);
  return backup;
}

// The file gets its bytes and permissions back, or goes when it was new.
bool Restore(const TBackup& backup) {
  if (!backup.existed) return platform::RemoveFile(backup.path);
  platform::AtomicFileWriter writer;
  return writer.Open(backup.path, backup.permissions) && writer.Write(backup.bytes) && writer.Commit();
}

// Takes back the files a change has written (each backed up before it was),
// newest first; reports what could not be. A file the change did not write
// is never among them: it is as it was.
void Undo(std::vector<TBackup>& backups, const QString& caption) {
  QStringList failed;
  for (auto it = backups.rbegin(); it != backups.rend(); ++it)
    if (!Restore(*it)) failed << QString::fromStdString(it->path.string());
  backups.clear();
  if (!failed.isEmpty())
    MessageDialog(caption, QStringLiteral("Не удалось восстановить файлы:\n") + failed.join(QLatin1Char('\n')), 0, 4);
}

void CollectDevices(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& devices) {
  for (int n = 0; n < node->childCount(); ++n) {
    QTreeWidgetItem* child = node->child(n);
    if (TTabrinForm::Kind(child) == NodeDevice) devices << child;
    CollectDevices(child, devices);
  }
}

bool IsBelowOrSame(const QTreeWidgetItem* node, const QTreeWidgetItem* top) {
  for (; node; node = node->parent())
    if (node == top) return true;
  return false;
}

// The folders of the devices that are not the node's: two nodes may share
// a folder (a scan shows an object and a substation of one name, both filed
// in it), and what one's rename or delete does must leave the other's files.
std::vector<fs::path> DeviceFoldersOutside(const TTabrinForm& form, const QTreeWidgetItem* node) {
  std::vector<fs::path> folders;
  for (const QTreeWidgetItem* device : form.AllNodes())
    if (TTabrinForm::Kind(device) == NodeDevice && !IsBelowOrSame(device, node))
      folders.push_back(ToPath(form.ProjectsDir() + TTabrinForm::FolderOf(device)));
  return folders;
}

// One of the folders lies in (or is) another device's folder, which a move
// or delete has to keep: such a folder cannot be moved or deleted on its own.
bool AnyWithinOthers(const std::vector<fs::path>& own, const std::vector<fs::path>& others) {
  for (const fs::path& folder : own)
    for (const fs::path& other : others)
      if (IsInsideOrEqual(folder, other)) return true;
  return false;
}

}  // namespace

void TTabrinForm::ScanProjects(const QString& folder) {
  const fs::path root = ToPath(folder);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (fs::is_directory(status)) {
      // Links are not followed: the tree is what lies below the projects folder.
      ScanProjects(QString::fromStdString(entry.string()) + QLatin1Char('/'));
      continue;
    }
    if (!fs::is_regular_file(status) || entry.filename() != "Path.ini") continue;
    const TPathIniDirs read = ReadPathIniDirs(entry);
    ResetDirs();
    for (size_t level = 1; level <= 4; ++level) Dirs[level] = QString::fromStdString(read[level - 1]);
    // A device is shown only where its Path.ini says it is: the folders on
    // the way are its groups, so every operation on the node finds it again.
    // One that is not shown is named to the user: the tree is the only view
    // of the devices on disk.
    QString why;
    if (Dirs[4] == kNoLevel || DeviceTypeOf(Dirs[4]).isEmpty()) why = QStringLiteral("в Path.ini нет имени устройства");
    QString expected = ProjectsDir();
    for (size_t level = 1; level <= 4 && why.isEmpty(); ++level) {
      if (Dirs[level] == kNoLevel) continue;
      if (!IsSafeFolderName(Dirs[level].toStdString()))
        why = QStringLiteral("недопустимое имя папки \"") + Dirs[level] + QStringLiteral("\"");
      expected += Dirs[level] + QLatin1Char('/');
    }
    if (why.isEmpty() && ToPath(expected + kSettings + "/Path.ini").lexically_normal() != entry.lexically_normal())
      why = QStringLiteral("Path.ini называет другие папки");
    if (!why.isEmpty()) {
      const QString place = QString::fromStdString(entry.parent_path().lexically_relative(ToPath(ProjectsDir())).string());
      LeftOutDevices << place + QStringLiteral(": ") + why;
      continue;
    }
    QTreeWidgetItem* current = Root();
    for (int level = 1; level <= 4; ++level) {
      if (Dirs[size_t(level)] == kNoLevel) continue;
      QTreeWidgetItem* found = nullptr;
      for (int n = 0; n < current->childCount() && !found; ++n)
        if (Kind(current->child(n)) == level && current->child(n)->text(0) == Dirs[size_t(level)]) found = current->child(n);
      current = found ? found : AddChild(current, Dirs[size_t(level)], level);
    }
  }
  TreeView->expandAll();
}

void TTabrinForm::RebuildTree() {
  MakeReadOnly();
  TreeView->clear();
  CurrentNode = nullptr;
  LeftOutDevices.clear();
  AddChild(nullptr, QStringLiteral("Проекты"), NodeRoot);
  ScanProjects(ProjectsDir());
  Select(Root());
}

void TTabrinForm::ReportScan(bool success) {
  const QString caption = QStringLiteral("Обновление окна");
  if (LeftOutDevices.isEmpty()) {
    if (success) MessageDialog(caption, QStringLiteral("Окно обновлено успешно"), 0, 1);
    return;
  }
  // Names made by hand may hold anything: what cannot be seen is shown as "?".
  const auto visible = [](QString text) {
    for (QChar& c : text)
      if (!c.isPrint()) c = QLatin1Char('?');
    return text;
  };
  constexpr qsizetype kListed = 10;
  QString text = QStringLiteral("Не показаны устройства (") + QString::number(LeftOutDevices.size()) +
                 QStringLiteral(") из папки \"Проекты\":");
  for (qsizetype n = 0; n < LeftOutDevices.size() && n < kListed; ++n) text += "\n" + visible(LeftOutDevices[n]);
  if (LeftOutDevices.size() > kListed)
    text += QStringLiteral("\nи еще ") + QString::number(LeftOutDevices.size() - kListed);
  MessageDialog(caption, text, 0, 3);
}

QString TTabrinForm::DeviceSettingsFolder(const QTreeWidgetItem* device) {
  ResetDirs();
  return ProjectsDir() + NodePath(device) + kSettings + QLatin1Char('/');
}

bool TTabrinForm::RenameNodeFolder() {
  QTreeWidgetItem* node = Selected();
  if (!node || Kind(node) == NodeRoot) return false;
  const int level = Kind(node);
  QList<QTreeWidgetItem*> devices;
  CollectDevices(node, devices);  // only the devices under the renamed node
  if (devices.isEmpty()) return true;

  const QString caption = QStringLiteral("Переименование папки");
  const QString parentPath = ProjectsDir() + NodePath(node->parent());
  const QString oldFolder = parentPath + WorkName;
  const QString newFolder = parentPath + node->text(0);
  // The device and settings folders of the devices below: the folder still
  // has its old name at the renamed level.
  std::vector<QString> settingsFolders;
  std::vector<fs::path> deviceFolders;
  for (QTreeWidgetItem* device : devices) {
    ResetDirs();
    NodePath(device);
    QString folder = ProjectsDir();
    for (int n = 1; n <= 4; ++n)
      if (Dirs[size_t(n)] != kNoLevel) folder += (n == level ? WorkName : Dirs[size_t(n)]) + QLatin1Char('/');
    deviceFolders.push_back(ToPath(folder));
    settingsFolders.push_back(folder + kSettings + QLatin1Char('/'));
  }
  // What other nodes keep in the old folder stays there.
  const std::vector<fs::path> others = DeviceFoldersOutside(*this, node);
  if (!IsPlainFolderBelow(ToPath(ProjectsDir()), ToPath(oldFolder)) || Exists(newFolder) ||
      AnyWithinOthers(deviceFolders, others)) {
    MessageDialog(caption, QStringLiteral("Ошибка переименования папки"), 0, 4);
    return false;
  }
  const QString rewriteCaption = QStringLiteral("Перезепись файла");
  std::vector<TBackup> written;
  for (size_t n = 0; n < size_t(devices.size()); ++n) {
    ResetDirs();
    NodePath(devices[qsizetype(n)]);
    const QString& folder = settingsFolders[n];
    const QString file = folder + DeviceTypeOf(Dirs[4]) + QStringLiteral(".rvk");
    const QString pathIniFile = folder + QStringLiteral("Path.ini");
    if (!Exists(file)) {
      MessageDialog(QStringLiteral("Поиск устройства"),
                    QStringLiteral("Файл: ") + file + "\n" + QStringLiteral("не найден. Переименовать невозможно"), 0,
                    4);
      Undo(written, caption);
      return false;
    }
    const std::optional<TBackup> settings = Backup(file);
    const std::optional<TBackup> pathIni = Backup(pathIniFile);
    if (!pathIni) {
      MessageDialog(rewriteCaption, QStringLiteral("Не удалось прочитать файл\n") + pathIniFile, 0, 4);
      Undo(written, caption);
      return false;
    }
    // Each file keeps its own order code.
    if (!settings || UpdateSettingsFile(file, file, CurrentIdentity(std::nullopt)) != TUpdateResult::Saved) {
      MessageDialog(rewriteCaption, QStringLiteral("Ошибка перезаписи файла конфигурации\n") + file, 0, 4);
      Undo(written, caption);
      return false;
    }
    written.push_back(*settings);
    if (!WritePathIni(folder)) {
      MessageDialog(rewriteCaption, QStringLiteral("Не удалось записать файл\n") + pathIniFile, 0, 4);
      Undo(written, caption);
      return false;
    }
    written.push_back(*pathIni);
  }
  if (!MoveDirTreeKeeping(ToPath(oldFolder), ToPath(newFolder), others)) {
    MessageDialog(caption, QStringLiteral("Ошибка переименования папки"), 0, 4);
    Undo(written, caption);
    return false;
  }
  return true;
}

void TTabrinForm::DeleteSelected() {
  QTreeWidgetItem* node = Selected();
  if (!node) return;
  MakeReadOnly();  // the node of an unfinished label edit may be about to go
  switch (Kind(node)) {
    case NodeRoot: DeleteAll(); break;
    case NodeDevice: DeleteDevice(node); break;
    default: DeleteGroup(node); break;
  }
}

void TTabrinForm::DeleteAll() {
  if (Root()->childCount() == 0) return;
  const QString caption = QStringLiteral("Удаление проектов");
  if (MessageDialog(caption, QStringLiteral("Вы действительно хотите удалить все проекты?"), 3, 2) != 0) return;
  // The projects folder itself stays; what it holds goes, links as links.
  std::error_code ec;
  const fs::path projects = fs::canonical(ToPath(ProjectsDir()), ec);
  const fs::path home = fs::canonical(ToPath(ExeDir), ec);
  const bool ok = !projects.empty() && projects != home && DeleteDirTree(projects, false);
  if (!ok && fs::exists(ToPath(ProjectsDir()), ec)) {
    MessageDialog(caption, QStringLiteral("Ошибка удаления"), 0, 4);
    return;
  }
  while (Root()->childCount() > 0) delete Root()->takeChild(0);
  Select(Root());
  MessageDialog(caption, QStringLiteral("Все проекты успешно удалены"), 0, 1);
}

bool TTabrinForm::DeleteDevice(QTreeWidgetItem* node) {
  const QString text = node->text(0);
  const QString caption = QStringLiteral("Удаление конфигурации");
  if (MessageDialog(caption, QStringLiteral("Вы действительно хотите удалить \"") + text + "\"?", 3, 2) != 0)
    return false;
  const QString folder = DeviceSettingsFolder(node);
  const fs::path file = ToPath(folder + DeviceTypeOf(text) + QStringLiteral(".rvk"));
  std::error_code ec;
  const bool inside = IsPlainFolderBelow(ToPath(ProjectsDir()), ToPath(folder));
  if (!inside || !fs::is_regular_file(fs::symlink_status(file, ec))) {
    MessageDialog(caption, QStringLiteral("Ошибка удаление конфигурация ") + text, 0, 4);
    return false;
  }
  // Path.ini goes first: it is what shows the device in the tree, so a
  // device whose Path.ini stays is not deleted, and nothing is.
  const QString pathIni = folder + QStringLiteral("Path.ini");
  const std::optional<TBackup> pathIniBackup = Backup(pathIni);
  if (!pathIniBackup || !platform::RemoveFile(ToPath(pathIni))) {
    MessageDialog(caption, QStringLiteral("Не удалось удалить файл\n") + pathIni, 0, 4);
    return false;
  }
  if (!platform::RemoveFile(file)) {
    std::vector<TBackup> backups{*pathIniBackup};
    MessageDialog(caption, QStringLiteral("Ошибка удаление конфигурация ") + text, 0, 4);
    Undo(backups, caption);
    return false;
  }
  delete node;
  RemoveEmptyFoldersUp(ToPath(folder), ToPath(ProjectsDir()));
  MessageDialog(caption, QStringLiteral("Конфигурация \"") + text + QStringLiteral("\" успешно удалена"), 0, 1);
  return true;
}

void TTabrinForm::DeleteGroup(QTreeWidgetItem* node) {
  const int kind = Kind(node);
  const QString word = kind == NodeObject       ? QStringLiteral("объекта")
                       : kind == NodeSubstation ? QStringLiteral("подстанции")
                                                : QStringLiteral("присоединения");
  const QString caption = QStringLiteral("Удаление ") + word;
  if (MessageDialog(caption, QStringLiteral("Вы действительно хотите удалить: \"") + node->text(0) + "\"?", 3, 2) != 0)
    return;
  ResetDirs();
  const QString folder = ProjectsDir() + NodePath(node);
  const fs::path path = ToPath(folder.chopped(1));
  std::error_code ec;
  // The devices of other nodes that share the folder stay, with their files.
  QList<QTreeWidgetItem*> devices;
  CollectDevices(node, devices);
  std::vector<fs::path> own;
  for (const QTreeWidgetItem* device : devices) own.push_back(ToPath(ProjectsDir() + FolderOf(device)));
  const std::vector<fs::path> others = DeviceFoldersOutside(*this, node);
  // A group without devices has no folder; one that is reached through a
  // link, or is one, is not deleted.
  const bool present = fs::exists(fs::symlink_status(path, ec));
  const bool ok = !AnyWithinOthers(own, others) &&
                  (!present || (IsPlainFolderBelow(ToPath(ProjectsDir()), path) && DeleteDirTree(path, true, others)));
  if (!ok) {
    MessageDialog(caption, QStringLiteral("Ошибка удаления"), 0, 4);
    return;
  }
  delete node;
  RemoveEmptyFoldersUp(path.parent_path(), ToPath(ProjectsDir()));
  MessageDialog(caption, QStringLiteral("Все папки и файлы ") + word + QStringLiteral(" успешно удалены"), 0, 1);
}

void TTabrinForm::OpenSelectedFolder() {
  QTreeWidgetItem* node = Selected();
  if (!node) return;
  ResetDirs();
  QString folder = ProjectsDir() + NodePath(node);
  if (Kind(node) == NodeDevice) folder += kSettings + QLatin1Char('/');
  OpenForUser(QStringLiteral("Открыть папку"), folder);
}

QString TTabrinForm::AskDeviceNumber(const QString& type, const QString& number, int mode, bool serialMode,
                                     const QTreeWidgetItem* parent) {
  for (;;) {
    QString answer;
    do {
      answer = ShowDeviceDialog(this, ExeDir, type, number, TDeviceDialogMode(mode), OrderData);
    } while (answer == kBadSerial);
    if (answer.isEmpty()) return {};
    if (serialMode && answer == number) return answer;
    const QString text = DeviceText(type, answer);
    const bool device = DeviceExists(text) || Exists(ProjectsDir() + FolderOf(parent) + text);
    if (!device && !NameTakenBelow(parent, text)) return answer;
    // A group of that name beside the device would share its folder.
    const QString question = device ? QStringLiteral("Устройство \"") + type + QStringLiteral("\" с номером \"") +
                                          answer + "\"\n" + QStringLiteral("уже существует. Продолжить?")
                                    : QStringLiteral("Имя \"") + text + "\"\n" + QStringLiteral("уже занято. Продолжить?");
    const uint8_t go = MessageDialog(QStringLiteral("Выбор устройства"), question, 3, 3);
    if (go != 0) return {};
  }
}

void TTabrinForm::AddDevice() {
  QTreeWidgetItem* parent = Selected();
  if (!parent || Kind(parent) == NodeDevice) return;
  TOrderData none;
  const QString type = ShowDeviceDialog(this, ExeDir, QString(), QString(), TDeviceDialogMode::Both, none);
  MakeReadOnly();
  if (type.isEmpty()) return;
  // The base configuration's name names the device's folder and goes into
  // its settings file and Path.ini.
  if (const TNameFault fault = FolderNameFault(DeviceText(type, FourDigits(0))); fault != TNameFault::None) {
    MessageDialog(QStringLiteral("Выбор устройства"), NameFaultText(fault), 0, 3);
    return;
  }
  QSet<QString> devices;
  for (const QTreeWidgetItem* node : AllNodes())
    if (Kind(node) == NodeDevice) devices.insert(node->text(0));
  const std::optional<QString> free = FirstFreeNumber([&](const QString& number) {
    const QString text = DeviceText(type, number);
    return devices.contains(text) || NameTakenBelow(parent, text);
  });
  if (!free) {
    MessageDialog(QStringLiteral("Выбор устройства"),
                  QStringLiteral("Все номера устройств \"") + type + QStringLiteral("\" заняты"), 0, 3);
    return;
  }
  const QString base = ExeDir + QStringLiteral("Конфигурации/") + type + QStringLiteral(".rvk");
  OrderData = ReadOrderCodeInfo(base);
  WorkName = *free;
  const QString answer = AskDeviceNumber(type, *free, int(TDeviceDialogMode::Both), false, parent);
  if (answer.isEmpty()) return;

  ResetDirs();
  Dirs[4] = DeviceText(type, answer);
  NodePath(parent);
  // The folders, one level at a time, each checked before the next is made:
  // a link planted in the tree never gets folders made through it.
  QString folder = ProjectsDir();
  for (int n = 1; n <= 4; ++n)
    if (Dirs[size_t(n)] != kNoLevel) folder += Dirs[size_t(n)] + QLatin1Char('/');
  folder += kSettings + QLatin1Char('/');
  if (!EnsureDir(ProjectsDir()) || !MakeFoldersBelow(ToPath(ProjectsDir()), ToPath(folder))) {
    MessageDialog(QStringLiteral("Создание папки"), QStringLiteral("Не удалось создать папку"), 0, 4);
    return;
  }
  const QString dest = folder + type + QStringLiteral(".rvk");
  std::optional<QString> orderCode;
  if (OrderData.Found) orderCode = OrderData.OrderCode;
  if (Exists(dest) || UpdateSettingsFile(base, dest, CurrentIdentity(orderCode)) != TUpdateResult::Saved) {
    MessageDialog(QStringLiteral("Сохранение конфигурации"), QStringLiteral("Ошибка сохранения файла конфигурации"), 0,
                  4);
    RemoveEmptyFoldersUp(ToPath(folder), ToPath(ProjectsDir()));
    return;
  }
  AddDeviceNode(parent, Dirs[4]);
  if (!WritePathIni(folder)) {
    MessageDialog(QStringLiteral("Создание конфигурации"),
                  QStringLiteral("Не удалось записать файл\n") + folder + QStringLiteral("Path.ini"), 0, 4);
    return;
  }
  MessageDialog(QStringLiteral("Создание конфигурации"), QStringLiteral("Новая конфигурация успешно создана"), 0, 1);
}

void TTabrinForm::AddDeviceNode(QTreeWidgetItem* parent, const QString& text) {
  QTreeWidgetItem* node = AddChild(parent, text, NodeDevice);
  parent->setExpanded(true);
  Select(node);
}

void TTabrinForm::ChangeDeviceNumber(bool serialMode) {
  QTreeWidgetItem* node = Selected();
  if (!node || Kind(node) != NodeDevice) return;
  const QString number = DeviceNumberOf(node->text(0));
  const QString type = DeviceTypeOf(node->text(0));
  const QString folder = DeviceSettingsFolder(node);
  const QString deviceFolder = folder.chopped(kSettings.size() + 1);
  const QString parentFolder = ProjectsDir() + FolderOf(node->parent());
  const QString file = folder + type + QStringLiteral(".rvk");
  OrderData = ReadOrderCodeInfo(file);

  WorkName = number;
  QString answer;
  if (serialMode) {
    answer = AskDeviceNumber(type, number, int(TDeviceDialogMode::Serial), true, node->parent());
  } else {
    const QString oldCode = OrderData.OrderCode;
    answer = ShowDeviceDialog(this, ExeDir, type, number, TDeviceDialogMode::OrderCode, OrderData);
    if (OrderData.OrderCode == oldCode) answer.clear();
    if (answer == kBadSerial) answer = number;  // the number could not be edited
  }
  if (answer.isEmpty() || (serialMode && answer == number)) return;

  const QString caption = QStringLiteral("Изменение номера");
  Dirs[4] = DeviceText(type, answer);
  if (!Exists(file)) {
    MessageDialog(QStringLiteral("Поиск устройства"), QStringLiteral("Файл: ") + file + "\n" + QStringLiteral("не найден."),
                  0, 4);
    return;
  }
  const QString newFolder = parentFolder + Dirs[4];
  const bool renamed = answer != number;
  if (renamed && Exists(newFolder)) {
    MessageDialog(caption, QStringLiteral("Ошибка переименования папки"), 0, 4);
    return;
  }
  const QString pathIniFile = folder + QStringLiteral("Path.ini");
  const std::optional<TBackup> settings = Backup(file);
  const std::optional<TBackup> pathIni = Backup(pathIniFile);
  if (!pathIni) {
    MessageDialog(caption, QStringLiteral("Не удалось прочитать файл\n") + pathIniFile, 0, 4);
    return;
  }
  std::optional<QString> orderCode;
  if (OrderData.Found) orderCode = OrderData.OrderCode;
  if (!settings || UpdateSettingsFile(file, file, CurrentIdentity(orderCode)) != TUpdateResult::Saved) {
    MessageDialog(caption, QStringLiteral("Ошибка изменения файла конфигурации\n") + file, 0, 4);
    return;  // nothing was written
  }
  std::vector<TBackup> written{*settings};
  if (!WritePathIni(folder)) {
    MessageDialog(caption, QStringLiteral("Не удалось записать файл\n") + pathIniFile, 0, 4);
    Undo(written, caption);
    return;
  }
  written.push_back(*pathIni);
  if ((renamed && !IsPlainFolderBelow(ToPath(ProjectsDir()), ToPath(deviceFolder))) ||
      (renamed && !MoveDirTreeKeeping(ToPath(deviceFolder), ToPath(newFolder), DeviceFoldersOutside(*this, node)))) {
    MessageDialog(caption, QStringLiteral("Ошибка переименования папки"), 0, 4);
    Undo(written, caption);
    return;
  }
  node->setText(0, Dirs[4]);
  MessageDialog(caption,
                serialMode ? QStringLiteral("Серийный номер успешно изменен.") : QStringLiteral("Код заказа успешно изменен."),
                0, 1);
}

void TTabrinForm::StartRavik(QTreeWidgetItem* device) {
  if (!device || Kind(device) != NodeDevice) return;
  const QString file = DeviceSettingsFolder(device) + DeviceTypeOf(device->text(0)) + QStringLiteral(".rvk");
  // The path is one argument, whatever blanks or quotes it holds.
  if (!StartProgram(RavikProgram(), {file}, ExeDir))
    MessageDialog(QStringLiteral("Открытие конфигурации"), QStringLiteral("Не удалось найти программу Ravik.exe"), 0, 4);
}

}  // namespace tabrin
