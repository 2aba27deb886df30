// The project tree window on a temporary program folder: the tree and the
// disk must agree after every operation, and nothing outside the chosen
// node's folder is ever touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "projects/ListSel.h"
#include "projects/ProjectNames.h"
#include "projects/SettingsIdentity.h"
#include "settings/PathIniFile.h"
#include "tests/projects/TabrinTreeSupport.h"
#include "tests/support/InjectedFileFault.h"
#include "tests/support/OrdinaryUser.h"
#include "xml/XmlDocument.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

// Every device node as its path of texts, sorted.
std::vector<std::string> DevicePaths(const QTreeWidgetItem* node, const std::string& path = "") {
  std::vector<std::string> paths;
  for (int n = 0; n < node->childCount(); ++n) {
    const QTreeWidgetItem* child = node->child(n);
    const std::string own = path + "/" + child->text(0).toStdString();
    if (TTabrinForm::Kind(child) == NodeDevice) paths.push_back(own);
    for (const std::string& below : DevicePaths(child, own)) paths.push_back(below);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Every file below a folder with its bytes and permission bits.
std::map<std::string, std::string> FilesWithModes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[entry.path().string()] =
        std::to_string(unsigned(fs::symlink_status(entry.path()).permissions())) + ":" +
        (entry.is_directory() ? "(folder)" : ReadBytes(entry.path()));
  return files;
}

class TabrinFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.AddDevice({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"});
    home.AddDevice({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"});
    home.AddDevice({"ЦЭС", "---", "---", "РЗ-1-0003"});
    home.AddDevice({"Другой", "---", "Ввод1", "РЗ-1-0004"});
  }

  TTabrinForm& Form() {
    if (!form) form = std::make_unique<TTabrinForm>();
    return *form;
  }
  // The node reached from the root through these texts.
  QTreeWidgetItem* Node(std::initializer_list<const char*> texts) {
    QTreeWidgetItem* node = Form().Root();
    for (const char* text : texts) {
      QTreeWidgetItem* next = nullptr;
      for (int n = 0; node && n < node->childCount(); ++n)
        if (node->child(n)->text(0) == text) next = node->child(n);
      node = next;
    }
    return node;
  }
  // The devices shown, and those a new scan of the disk finds, each with the
  // groups on its way. (Groups without devices live in the tree only.)
  void ExpectTreeMatchesDisk() {
    const std::vector<std::string> shown = DevicePaths(Form().Root());
    Form().RebuildTree();
    EXPECT_EQ(DevicePaths(Form().Root()), shown);
  }
  // Identity values of a settings file: object, substation, connection, serial.
  static std::vector<std::string> IdentityOf(const fs::path& file) {
    auto doc = ReadSettingsDocument(QString::fromStdString(file.string()));
    const std::string text = doc->RootTextUtf8();
    std::vector<std::string> values;
    for (const char* name : {"Объект", "Подстанция", "Присоединение", "Серийн.номер"}) {
      const size_t at = text.find(std::string("<S name=\"") + name + "\"");
      const size_t v = text.find("<V>", at);
      values.push_back(at == std::string::npos ? "?" : text.substr(v + 3, text.find("</V>", v) - v - 3));
    }
    return values;
  }

  TabrinHome home;
  ScriptedMessages messages;
  StartedPrograms programs;
  std::unique_ptr<TTabrinForm> form;
};

}  // namespace

TEST_F(TabrinFormTest, TreeIsBuiltFromThePathIniFiles) {
  // A Path.ini that names other folders than its own, or names that are no
  // folder names, shows nothing.
  home.AddDevice({"Чужой", "---", "---", "РЗ-1-0005"});
  WritePathIniDirs(home.SettingsFolder({"Чужой", "---", "---", "РЗ-1-0005"}) / "Path.ini",
                   {"ЦЭС", "---", "---", "РЗ-1-0005"});
  fs::create_directories(home.Projects() / "x" / "РЗ-1-0006" / "Уставки");
  WritePathIniDirs(home.Projects() / "x" / "РЗ-1-0006" / "Уставки" / "Path.ini", {"..", "---", "---", "РЗ-1-0006"});
  fs::create_directories(home.Path() / "outside" / "РЗ-1-0007" / "Уставки");
  WritePathIniDirs(home.Path() / "outside" / "РЗ-1-0007" / "Уставки" / "Path.ini", {"---", "---", "---", "РЗ-1-0007"});
  fs::create_directory_symlink(home.Path() / "outside", home.Projects() / "Ссылка");

  EXPECT_EQ(Form().windowTitle(), "Tabrin");
  EXPECT_EQ(Dump(Form().Root()),
            "Проекты[0]{Другой[1]{Ввод1[3]{РЗ-1-0004[4]}},"
            "ЦЭС[1]{ПС1[2]{Ввод1[3]{РЗ-1-0001[4],РЗ-1-0002[4]}},РЗ-1-0003[4]}}");
  EXPECT_TRUE(Node({"ЦЭС", "ПС1"})->isExpanded());
}

// A device is shown only below folders whose names Ravik would file it
// under unchanged, even when its Path.ini names exactly the folders it lies
// in: such a node could be neither renamed nor found again by Ravik.
TEST_F(TabrinFormTest, DevicesBelowFoldersOfRefusedNamesAreNotShown) {
  const std::string longName(101, 'x');  // longer than any folder name Ravik makes
  const TDeviceLevels refused[] = {
      {"...", "---", "---", "РЗ-1-0011"},
      {"ПС\x1b[0m", "---", "---", "РЗ-1-0012"},
      {longName, "---", "---", "РЗ-1-0013"},
      {"ЦЭС", "..", "---", "РЗ-1-0014"},
      {"ЦЭС", "ПС1", "Ввод\x7f", "РЗ-1-0015"},
      {"ЦЭС", "---", "---", "РЗ-1\x01-0016"},
      {"ПС\u00A0", "---", "---", "РЗ-1-0017"},  // a no-break space at its end
  };
  for (const TDeviceLevels& levels : refused) {
    home.AddDevice(levels);
    // Path.ini holds the names as they are, so only the names themselves refuse the device.
    EXPECT_EQ(ReadPathIniDirs(home.SettingsFolder(levels) / "Path.ini"), levels);
  }
  EXPECT_EQ(Dump(Form().Root()),
            "Проекты[0]{Другой[1]{Ввод1[3]{РЗ-1-0004[4]}},"
            "ЦЭС[1]{ПС1[2]{Ввод1[3]{РЗ-1-0001[4],РЗ-1-0002[4]}},РЗ-1-0003[4]}}");
}

TEST_F(TabrinFormTest, InsertedGroupsAreNumberedAndNamedInTheTreeOnly) {
  TTabrinForm& f = Form();
  QTreeWidgetItem* object = f.AddTreeNode(f.Root(), "Объект");
  ASSERT_NE(object, nullptr);
  f.TreeViewEdited(object, "Новый");
  EXPECT_EQ(object->text(0), "Новый");
  std::vector<QString> names;
  for (int n = 0; n < 12; ++n) names.push_back(f.AddTreeNode(object, "Подстанция")->text(0));
  EXPECT_EQ(names[0], "Подстанция");
  EXPECT_EQ(names[1], "Подстанция1");
  EXPECT_EQ(names[11], "Подстанция11");
  EXPECT_EQ(f.AddTreeNode(object, "Присоединение")->text(0), "Присоединение");
  EXPECT_EQ(f.AddTreeNode(object, "Присоединение")->text(0), "Присоед.1");
  EXPECT_NE(f.AddTreeNode(f.Root(), "Подстанция"), nullptr);  // below the root: allowed
  EXPECT_EQ(f.AddTreeNode(object, "Объект"), nullptr);  // an object only below the root
  EXPECT_FALSE(fs::exists(home.Projects() / "Новый"));
  EXPECT_TRUE(messages.calls.empty());

  // A group without devices is renamed in the tree only.
  f.Select(object);
  f.StartRename();
  f.TreeViewEdited(object, "Другое");
  EXPECT_EQ(messages.LastText(), "Объект успешно переименован");
  EXPECT_EQ(object->text(0), "Другое");
  EXPECT_FALSE(fs::exists(home.Projects() / "Другое"));
}

TEST_F(TabrinFormTest, RenamesAreCheckedAndRewriteOnlyTheDevicesBelow) {
  TTabrinForm& f = Form();
  QTreeWidgetItem* object = Node({"ЦЭС"});
  f.Select(object);
  const std::string otherBytes = ReadBytes(home.SettingsFolder({"Другой", "---", "Ввод1", "РЗ-1-0004"}) / "РЗ-1.rvk");

  const struct {
    QString text;
    QString caption;
    QString message;
  } refused[] = {
      {"12345678901234", "Переименование объекта", "Введенное имя слишком длинное.\nМаксимум 13 символов."},
      {"..", "Переименование объекта", ""},
      {"a/b", "Переименование объекта", ""},
      {"Другой", "Переименование объекта", "Такой объект уже существует"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text.toStdString());
    messages.calls.clear();
    f.StartRename();
    f.TreeViewEdited(object, c.text);
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_EQ(messages.LastCaption(), c.caption);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(messages.LastText(), c.message);
    }
    EXPECT_EQ(messages.calls[0].kind, 3);
    f.SysTimer->stop();
    object->setText(0, "ЦЭС");
  }
  EXPECT_TRUE(fs::exists(home.Projects() / "ЦЭС"));

  messages.calls.clear();
  f.StartRename();
  f.TreeViewEdited(object, "ЦЭС Север");
  EXPECT_EQ(messages.LastText(), "Объект успешно переименован");
  EXPECT_FALSE(fs::exists(home.Projects() / "ЦЭС"));
  const fs::path moved = home.SettingsFolder({"ЦЭС Север", "ПС1", "Ввод1", "РЗ-1-0002"});
  EXPECT_EQ(IdentityOf(moved / "РЗ-1.rvk"), (std::vector<std::string>{"ЦЭС Север", "ПС1", "Ввод1", "20240002"}));
  EXPECT_EQ(ReadPathIniDirs(moved / "Path.ini"), (TPathIniDirs{"ЦЭС Север", "ПС1", "Ввод1", "РЗ-1-0002"}));
  EXPECT_EQ(ReadBytes(home.SettingsFolder({"Другой", "---", "Ввод1", "РЗ-1-0004"}) / "РЗ-1.rvk"), otherBytes);
  ExpectTreeMatchesDisk();

  // A connection followed by a device of its object: only the connection's devices change.
  const fs::path after = home.SettingsFolder({"ЦЭС Север", "---", "---", "РЗ-1-0003"}) / "РЗ-1.rvk";
  const std::string afterBytes = ReadBytes(after);
  f.Select(Node({"ЦЭС Север", "ПС1", "Ввод1"}));
  f.StartRename();
  f.TreeViewEdited(Node({"ЦЭС Север", "ПС1", "Ввод1"}), "Ввод 2");
  EXPECT_EQ(messages.LastText(), "Присоединение успешно переименовано");
  EXPECT_TRUE(fs::exists(home.SettingsFolder({"ЦЭС Север", "ПС1", "Ввод 2", "РЗ-1-0001"}) / "РЗ-1.rvk"));
  EXPECT_EQ(ReadBytes(after), afterBytes);
  ExpectTreeMatchesDisk();
}

TEST_F(TabrinFormTest, FailedRenameIsUndone) {
  TTabrinForm& f = Form();
  QTreeWidgetItem* substation = Node({"ЦЭС", "ПС1"});
  const fs::path file = home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"}) / "РЗ-1.rvk";
  const std::string before = ReadBytes(file);

  // The second device's file is missing: the first one is put back.
  fs::remove(home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"}) / "РЗ-1.rvk");
  f.Select(substation);
  f.StartRename();
  f.TreeViewEdited(substation, "ПС2");
  EXPECT_EQ(messages.LastCaption(), "Поиск устройства");
  EXPECT_TRUE(messages.LastText().endsWith("\nне найден. Переименовать невозможно"));
  EXPECT_EQ(substation->text(0), "ПС1");
  EXPECT_EQ(ReadBytes(file), before);

  // The new folder name is taken on disk: nothing is replaced.
  home.AddDevice({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"});
  fs::create_directories(home.Projects() / "ЦЭС" / "ПС3");
  f.StartRename();
  f.TreeViewEdited(substation, "ПС3");
  EXPECT_EQ(messages.LastText(), "Ошибка переименования папки");
  EXPECT_EQ(substation->text(0), "ПС1");
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_TRUE(fs::is_empty(home.Projects() / "ЦЭС" / "ПС3"));
}

// A user who may not write a device's "Уставки": each change that would
// rewrite its files is told by one message naming the file it could not
// write, and every file is as it was, with its permissions. A device whose
// files the rename had rewritten already gets them back.
TEST_F(TabrinFormTest, ChangesInASettingsFolderTheUserMayNotWriteAreToldOnceAndChangeNothing) {
  const fs::path locked = home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"});
  const fs::path rewritten = home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"});
  fs::permissions(rewritten / "Path.ini", fs::perms(0440));
  fs::permissions(rewritten / "РЗ-1.rvk", fs::perms(0640));
  fs::permissions(locked / "Path.ini", fs::perms(0440));
  fs::permissions(locked, fs::perms(0555));
  const std::string file = (locked / "РЗ-1.rvk").string();
  const std::string tree = "Проекты[0]{Другой[1]{Ввод1[3]{РЗ-1-0004[4]}},"
                           "ЦЭС[1]{ПС1[2]{Ввод1[3]{РЗ-1-0001[4],РЗ-1-0002[4]}},РЗ-1-0003[4]}}";
  // An ordinary user could not clear the folder at the end otherwise.
  struct Unlock {
    fs::path folder;
    ~Unlock() {
      std::error_code ec;
      fs::permissions(folder, fs::perms(0755), ec);
    }
  } unlock{locked};
  {
    AsOrdinaryUser user(home.Path());
    ASSERT_TRUE(user.Active()) << user.Error();
    const std::map<std::string, std::string> before = FilesWithModes(home.Projects());
    TTabrinForm& f = Form();
    const struct {
      const char* what;
      QString caption;
      std::string text;
      std::function<void()> act;
    } cases[] = {
        {"serial number", "Изменение номера", "Ошибка изменения файла конфигурации\n" + file,
         [&] {
           f.Select(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"}));
           ModalSteps steps;
           steps.Then(EnterSerial("42"));
           f.ChangeDeviceNumber(true);
         }},
        {"order code", "Изменение номера", "Ошибка изменения файла конфигурации\n" + file,
         [&] {
           f.Select(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"}));
           ModalSteps steps;
           steps.Then([](QDialog& form) {
             form.findChild<TListSel*>("OrderCode")->Cell(5)->setText("1");
             PressButton(form, "Да");
           });
           f.ChangeDeviceNumber(false);
         }},
        {"the connection above renamed", "Перезепись файла", "Ошибка перезаписи файла конфигурации\n" + file,
         [&] {
           QTreeWidgetItem* connection = Node({"ЦЭС", "ПС1", "Ввод1"});
           f.Select(connection);
           f.StartRename();
           f.TreeViewEdited(connection, "Ввод2");
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      messages.calls.clear();
      c.act();
      std::string shown;
      for (const TMessageRequest& call : messages.calls) shown += "[" + call.text.toStdString() + "]";
      EXPECT_EQ(messages.calls.size(), 1u) << shown;
      EXPECT_EQ(messages.LastCaption(), c.caption);
      EXPECT_EQ(messages.LastText().toStdString(), c.text);
      EXPECT_EQ(messages.calls.back().kind, 4);
      EXPECT_EQ(FilesWithModes(home.Projects()), before);
      EXPECT_EQ(Dump(f.Root()), tree);
    }
  }
}

TEST_F(TabrinFormTest, DeletesAtEachLevel) {
  TTabrinForm& f = Form();
  // A device: its emptied folders go, up to (not including) "Проекты".
  f.Select(Node({"Другой", "Ввод1", "РЗ-1-0004"}));
  messages.Then(TPress::Cancel);
  f.DeleteSelected();
  EXPECT_EQ(messages.LastText(), "Вы действительно хотите удалить \"РЗ-1-0004\"?");
  EXPECT_TRUE(fs::exists(home.Projects() / "Другой"));
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_EQ(messages.LastText(), "Конфигурация \"РЗ-1-0004\" успешно удалена");
  EXPECT_FALSE(fs::exists(home.Projects() / "Другой"));
  EXPECT_EQ(Node({"Другой", "Ввод1", "РЗ-1-0004"}), nullptr);
  ExpectTreeMatchesDisk();  // the emptied groups are gone from the disk, so from a new scan too

  // A group: its folder with everything in it.
  platform::WriteFileAtomically(home.Projects() / "ЦЭС" / "ПС1" / "notes.txt", "x");
  f.Select(Node({"ЦЭС", "ПС1"}));
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_EQ(messages.calls[messages.calls.size() - 2].text, "Вы действительно хотите удалить: \"ПС1\"?");
  EXPECT_EQ(messages.LastText(), "Все папки и файлы подстанции успешно удалены");
  EXPECT_FALSE(fs::exists(home.Projects() / "ЦЭС" / "ПС1"));
  EXPECT_TRUE(fs::exists(home.SettingsFolder({"ЦЭС", "---", "---", "РЗ-1-0003"}) / "РЗ-1.rvk"));
  ExpectTreeMatchesDisk();

  // The root: everything inside "Проекты", which stays.
  f.Select(f.Root());
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_EQ(messages.LastText(), "Все проекты успешно удалены");
  EXPECT_TRUE(fs::is_directory(home.Projects()));
  EXPECT_TRUE(fs::is_empty(home.Projects()));
  EXPECT_EQ(f.Root()->childCount(), 0);
  EXPECT_TRUE(fs::exists(home.Path() / "Конфигурации" / "РЗ-1.rvk"));
}

// Every Path.ini whose device the tree leaves out is named, with the
// reason, when the window opens and when it is refreshed; a refresh that
// left devices out is not reported as a success.
TEST_F(TabrinFormTest, DevicesLeftOutOfTheTreeAreNamedWithTheReason) {
  home.AddDevice({"ПС\u00A0", "---", "---", "РЗ-1-0017"});  // a no-break space at its end
  home.AddDevice({"ЦЭС", "---", "---", "РЗ-1-0018"});
  WritePathIniDirs(home.SettingsFolder({"ЦЭС", "---", "---", "РЗ-1-0018"}) / "Path.ini",
                   {"Юг", "---", "---", "РЗ-1-0018"});
  home.AddDevice({"ЦЭС", "---", "---", "РЗ-1-0019"});
  WritePathIniDirs(home.SettingsFolder({"ЦЭС", "---", "---", "РЗ-1-0019"}) / "Path.ini", {"ЦЭС", "---", "---", "---"});
  const QString expected = QString::fromUtf8(
      "Не показаны устройства (3) из папки \"Проекты\":\n"
      "ПС\u00A0/РЗ-1-0017/Уставки: недопустимое имя папки \"ПС\u00A0\"\n"
      "ЦЭС/РЗ-1-0018/Уставки: Path.ini называет другие папки\n"
      "ЦЭС/РЗ-1-0019/Уставки: в Path.ini нет имени устройства");

  TTabrinForm& f = Form();
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.LastCaption(), "Обновление окна");
  EXPECT_EQ(messages.LastText(), expected);
  EXPECT_EQ(messages.calls.back().kind, 3);
  EXPECT_EQ(Node({"ПС\u00A0"}), nullptr);

  f.M33->trigger();
  ASSERT_EQ(messages.calls.size(), 2u);
  EXPECT_EQ(messages.LastText(), expected);

  // Once the folders are put right, the refresh shows the devices and says it went well.
  fs::rename(home.Projects() / "ПС\u00A0", home.Projects() / "ПС2");
  WritePathIniDirs(home.SettingsFolder({"ПС2", "---", "---", "РЗ-1-0017"}) / "Path.ini", {"ПС2", "---", "---", "РЗ-1-0017"});
  fs::remove_all(home.Projects() / "ЦЭС" / "РЗ-1-0018");
  fs::remove_all(home.Projects() / "ЦЭС" / "РЗ-1-0019");
  f.M33->trigger();
  EXPECT_EQ(messages.LastText(), "Окно обновлено успешно");
  EXPECT_NE(Node({"ПС2", "РЗ-1-0017"}), nullptr);
}

// A device whose Path.ini cannot be removed is not deleted: its Path.ini
// would bring it back on the next scan without a settings file. The message
// names the file.
TEST_F(TabrinFormTest, ADeviceWhosePathIniCannotBeRemovedStaysWhole) {
  TTabrinForm& f = Form();
  const fs::path folder = home.SettingsFolder({"Другой", "---", "Ввод1", "РЗ-1-0004"});
  const std::string settings = ReadBytes(folder / "РЗ-1.rvk");
  // Path.ini turned into a folder with a file in it after the tree was built.
  fs::remove(folder / "Path.ini");
  fs::create_directories(folder / "Path.ini");
  platform::WriteFileAtomically(folder / "Path.ini" / "x", "x");

  f.Select(Node({"Другой", "Ввод1", "РЗ-1-0004"}));
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_EQ(messages.LastCaption(), "Удаление конфигурации");
  EXPECT_EQ(messages.LastText().toStdString(), "Не удалось удалить файл\n" + (folder / "Path.ini").string());
  EXPECT_EQ(ReadBytes(folder / "РЗ-1.rvk"), settings);
  EXPECT_NE(Node({"Другой", "Ввод1", "РЗ-1-0004"}), nullptr);
}

// A device whose settings file cannot be removed once its Path.ini is gone
// gets its Path.ini back, bytes and permissions: it stays whole, in the tree
// and on disk, as the message says.
TEST_F(TabrinFormTest, ADeviceWhoseSettingsFileCannotBeRemovedGetsItsPathIniBack) {
  const fs::path folder = home.SettingsFolder({"Другой", "---", "Ввод1", "РЗ-1-0004"});
  fs::permissions(folder / "Path.ini", fs::perms(0440));
  const std::map<std::string, std::string> before = FilesWithModes(home.Projects());
  TTabrinForm& f = Form();
  InjectedFileFault busy({platform::TFileStep::Remove}, "РЗ-1.rvk", EBUSY);
  f.Select(Node({"Другой", "Ввод1", "РЗ-1-0004"}));
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_EQ(busy.hits, 1);
  ASSERT_EQ(messages.calls.size(), 2u) << messages.LastText().toStdString();
  EXPECT_EQ(messages.LastCaption(), "Удаление конфигурации");
  EXPECT_EQ(messages.LastText(), "Ошибка удаление конфигурация РЗ-1-0004");
  EXPECT_EQ(FilesWithModes(home.Projects()), before);
  EXPECT_NE(Node({"Другой", "Ввод1", "РЗ-1-0004"}), nullptr);
  ExpectTreeMatchesDisk();
}

// A number or order-code change whose Path.ini cannot be written names that
// file, not a folder rename, and leaves the settings file as it was.
TEST_F(TabrinFormTest, AChangeWhosePathIniCannotBeWrittenNamesIt) {
  TTabrinForm& f = Form();
  const fs::path folder = home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"});
  const std::string settings = ReadBytes(folder / "РЗ-1.rvk");
  const struct {
    const char* what;
    bool serial;
    std::function<void(QDialog&)> step;
  } cases[] = {
      {"serial number", true, EnterSerial("42")},
      {"order code", false,
       [](QDialog& form) {
         form.findChild<TListSel*>("OrderCode")->Cell(5)->setText("1");
         PressButton(form, "Да");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A link that points nowhere stands for Path.ini: it cannot be written through.
    fs::remove(folder / "Path.ini");
    fs::create_symlink(home.Path() / "nowhere" / "Path.ini", folder / "Path.ini");
    f.Select(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"}));
    ModalSteps steps;
    steps.Then(c.step);
    f.ChangeDeviceNumber(c.serial);
    EXPECT_EQ(messages.LastCaption(), "Изменение номера");
    EXPECT_EQ(messages.LastText().toStdString(), "Не удалось записать файл\n" + (folder / "Path.ini").string());
    EXPECT_EQ(ReadBytes(folder / "РЗ-1.rvk"), settings);
    EXPECT_NE(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"}), nullptr);
  }
}

TEST_F(TabrinFormTest, HostileTreeLeavesEverythingOutsideIntact) {
  const fs::path outside = home.Path() / "outside";
  fs::create_directories(outside / "deep");
  platform::WriteFileAtomically(outside / "deep" / "keep.txt", "keep");
  // Links out of the tree inside a device's and a group's folder.
  fs::create_directory_symlink(outside, home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"}) / "link");
  fs::create_directory_symlink(outside, home.Projects() / "ЦЭС" / "ПС1" / "link");
  fs::create_symlink(outside / "deep" / "keep.txt", home.Projects() / "ЦЭС" / "file-link");
  // A group folder that is itself a link, with a Path.ini naming the link's path.
  fs::create_directories(outside / "Линк" / "РЗ-1-0009" / "Уставки");
  home.AddDevice({"Линк", "---", "---", "РЗ-1-0009"});
  fs::remove_all(home.Projects() / "Линк");
  fs::create_directory_symlink(outside / "Линк", home.Projects() / "Линк");
  WritePathIniDirs(outside / "Линк" / "РЗ-1-0009" / "Уставки" / "Path.ini", {"Линк", "---", "---", "РЗ-1-0009"});
  platform::WriteFileAtomically(outside / "Линк" / "РЗ-1-0009" / "Уставки" / "РЗ-1.rvk", "keep");

  TTabrinForm& f = Form();
  EXPECT_EQ(Node({"Линк"}), nullptr);  // never reached through the link

  f.Select(Node({"ЦЭС"}));
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_EQ(messages.LastText(), "Все папки и файлы объекта успешно удалены");
  EXPECT_FALSE(fs::exists(home.Projects() / "ЦЭС"));
  f.Select(f.Root());
  messages.Then(TPress::Yes);
  f.DeleteSelected();
  EXPECT_TRUE(fs::is_empty(home.Projects()));

  EXPECT_EQ(ReadBytes(outside / "deep" / "keep.txt"), "keep");
  EXPECT_EQ(ReadBytes(outside / "Линк" / "РЗ-1-0009" / "Уставки" / "РЗ-1.rvk"), "keep");
  EXPECT_TRUE(fs::exists(home.Path() / "Конфигурации"));
}

TEST_F(TabrinFormTest, DeviceFromBaseConfigurationAndRavikStartedOnIt) {
  TTabrinForm& f = Form();
  QTreeWidgetItem* object = f.AddTreeNode(f.Root(), "Объект");
  f.TreeViewEdited(object, "ПС \"Юг\" 1");
  QTreeWidgetItem* connection = f.AddTreeNode(object, "Присоединение");
  f.TreeViewEdited(connection, "Ввод 'А'");

  // The first free number is offered; a number in use is asked about.
  ModalSteps steps;
  QString offered;
  steps.Then(ChooseBase("РЗ-1"))
      .Then([&](QDialog& form) {
        offered = form.findChild<QLineEdit*>("Serial")->text();
        EnterSerial("1")(form);  // "РЗ-1-0001" exists elsewhere in the tree
      })
      .Then(EnterSerial("x"))  // no number: asked again
      .Then(EnterSerial("7"));
  messages.Then(TPress::Yes);
  f.AddDevice();
  EXPECT_EQ(offered, "0000");
  ASSERT_EQ(steps.shown, 4u);
  ASSERT_GE(messages.calls.size(), 2u);
  EXPECT_EQ(messages.calls[0].caption, "Выбор устройства");
  EXPECT_EQ(messages.calls[0].text, "Устройство \"РЗ-1\" с номером \"0001\"\nуже существует. Продолжить?");
  EXPECT_EQ(messages.LastText(), "Новая конфигурация успешно создана");

  const fs::path folder = home.SettingsFolder({"ПС \"Юг\" 1", "---", "Ввод 'А'", "РЗ-1-0007"});
  EXPECT_EQ(IdentityOf(folder / "РЗ-1.rvk"), (std::vector<std::string>{"ПС &quot;Юг&quot; 1", "---", "Ввод &apos;А&apos;", "20240007"}));
  EXPECT_EQ(ReadPathIniDirs(folder / "Path.ini"), (TPathIniDirs{"ПС \"Юг\" 1", "---", "Ввод 'А'", "РЗ-1-0007"}));
  EXPECT_EQ(ReadOrderCodeInfo(QString::fromStdString((folder / "РЗ-1.rvk").string())).OrderCode, "РЗ1-A5");
  QTreeWidgetItem* device = Node({"ПС \"Юг\" 1", "Ввод 'А'", "РЗ-1-0007"});
  ASSERT_NE(device, nullptr);
  ExpectTreeMatchesDisk();

  device = Node({"ПС \"Юг\" 1", "Ввод 'А'", "РЗ-1-0007"});
  f.StartRavik(device);
  ASSERT_EQ(programs.starts.size(), 1u);
  EXPECT_TRUE(programs.starts[0].program.endsWith("/Ravik"));
  EXPECT_EQ(programs.starts[0].arguments, QStringList{QString::fromStdString((folder / "РЗ-1.rvk").string())});
  EXPECT_EQ(programs.starts[0].folder, home.Text());

  programs.result = false;
  f.StartRavik(device);
  EXPECT_EQ(messages.LastText(), "Не удалось найти программу Ravik.exe");
}

// Every folder and file below the program folder, with the files' bytes.
std::map<std::string, std::string> DiskState(const fs::path& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    state[entry.path().string()] = entry.is_directory() ? "(folder)" : ReadBytes(entry.path());
  return state;
}

// A name is refused, before anything on disk is touched, with what is wrong
// with the name: typed for a new group, as a group's new name (its devices'
// settings files would take it), or as the name of a base configuration a
// new device would be named after.
TEST_F(TabrinFormTest, RefusedNamesSayWhatIsWrongWithThemAndTouchNothing) {
  const QString codePage =
      "Недопустимое имя.\nИмя содержит символы, которые нельзя\nсохранить в файле уставок устройства.";
  const QString folderRule =
      "Недопустимое имя.\nИмя не может быть пустым, состоять из точек,\nначинаться или кончаться пробелом\n"
      "и содержать символы /, \\ и управляющие символы.";
  const QString tooLong = "Введенное имя слишком длинное.\nМаксимум 13 символов.";
  const QString noBreak(QChar(0x00A0));
  const struct {
    QString name;
    QString text;
  } cases[] = {
      {"ПС" + QString(QChar(0x0085)), codePage},            // next line (not the 1251 ellipsis)
      {QString(QChar(0x202E)) + "ПС", codePage},            // right-to-left override
      {"ПС 北", codePage},                                  // CJK
      {"П" + QString(QChar(0x200B)) + "С", codePage},       // zero-width space
      {"Линия" + QString(QChar(0x0301)), codePage},         // stress mark over "я"
      {"ПС" + QString(QChar(0x2003)), codePage},            // em space, not in 1251 either
      {noBreak + "ПС", folderRule},
      {"ПС" + noBreak, folderRule},
      {" ПС", folderRule},
      {"...", folderRule},
      {"12345678901234", tooLong},
  };
  const std::map<std::string, std::string> before = DiskState(home.Path());
  TTabrinForm& f = Form();
  QTreeWidgetItem* object = Node({"ЦЭС"});
  ASSERT_NE(object, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const bool isTooLong = c.text == tooLong;
    // A new name for an object whose devices' files hold its name.
    messages.calls.clear();
    f.Select(object);
    f.StartRename();
    f.TreeViewEdited(object, c.name);
    ASSERT_EQ(messages.calls.size(), 1u) << messages.LastText().toStdString();
    EXPECT_EQ(messages.calls[0].caption, "Переименование объекта");
    EXPECT_EQ(messages.calls[0].text, c.text);
    EXPECT_EQ(messages.calls[0].kind, 3);
    EXPECT_EQ(object->text(0), "ЦЭС");

    // The first name of a new substation.
    messages.calls.clear();
    QTreeWidgetItem* substation = f.AddTreeNode(object, "Подстанция");
    ASSERT_NE(substation, nullptr);
    f.TreeViewEdited(substation, c.name);
    ASSERT_EQ(messages.calls.size(), 1u) << messages.LastText().toStdString();
    EXPECT_EQ(messages.calls[0].caption, isTooLong ? "Переименование объекта" : "Переименование подстанции");
    EXPECT_EQ(messages.calls[0].text, c.text);
    EXPECT_NE(substation->text(0), c.name);
    delete substation;
  }
  EXPECT_EQ(DiskState(home.Path()), before);

  // Base configurations whose names a device cannot take.
  const struct {
    QString name;
    QString text;
  } bases[] = {
      {"РЗ 北", codePage},
      {"РЗ" + QString(QChar(0x200B)), codePage},
      {noBreak + "РЗ", folderRule},
  };
  for (const auto& c : bases) {
    SCOPED_TRACE(c.name.toStdString());
    const fs::path base = home.Path() / "Конфигурации" / (c.name + ".rvk").toStdString();
    fs::copy_file(home.Path() / "Конфигурации" / "РЗ-1.rvk", base);
    const std::map<std::string, std::string> withBase = DiskState(home.Path());
    messages.calls.clear();
    ModalSteps steps;
    steps.Then(ChooseBase(c.name));
    f.Select(object);
    f.AddDevice();
    EXPECT_EQ(steps.shown, 1u);
    ASSERT_EQ(messages.calls.size(), 1u) << messages.LastText().toStdString();
    EXPECT_EQ(messages.calls[0].caption, "Выбор устройства");
    EXPECT_EQ(messages.calls[0].text, c.text);
    EXPECT_EQ(DiskState(home.Path()), withBase);
    fs::remove(base);
  }
  EXPECT_EQ(Dump(f.Root()),
            "Проекты[0]{Другой[1]{Ввод1[3]{РЗ-1-0004[4]}},"
            "ЦЭС[1]{ПС1[2]{Ввод1[3]{РЗ-1-0001[4],РЗ-1-0002[4]}},РЗ-1-0003[4]}}");
}

TEST(TabrinNumbersTest, NumbersThatRunOutAreReported) {
  // Ten thousand folders: kept in memory where the machine has such a folder.
  std::error_code ec;
  TabrinHome home(fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path());
  home.AddDevice({"Другой", "---", "---", "РЗ-1-0000"});
  ScriptedMessages messages;
  TTabrinForm f;
  for (int n = 1; n <= 9999; ++n) fs::create_directory(home.Projects() / "Другой" / ("РЗ-1-" + FourDigits(n).toStdString()));
  f.Select(f.Root()->child(0));
  ModalSteps steps;
  steps.Then(ChooseBase("РЗ-1"));
  f.AddDevice();
  EXPECT_EQ(steps.shown, 1u);
  EXPECT_EQ(messages.LastText(), "Все номера устройств \"РЗ-1\" заняты");
}

TEST_F(TabrinFormTest, SerialNumberAndOrderCodeChanges) {
  TTabrinForm& f = Form();
  f.Select(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0002"}));
  {
    ModalSteps steps;
    steps.Then(EnterSerial("1")).Then(EnterSerial("42"));  // 0001 exists: asked, then another
    messages.Then(TPress::Yes);
    f.ChangeDeviceNumber(true);
    EXPECT_EQ(steps.shown, 2u);
  }
  EXPECT_EQ(messages.LastText(), "Серийный номер успешно изменен.");
  const fs::path folder = home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0042"});
  EXPECT_EQ(IdentityOf(folder / "РЗ-1.rvk")[3], "20240042");
  EXPECT_EQ(ReadPathIniDirs(folder / "Path.ini")[3], "РЗ-1-0042");
  EXPECT_FALSE(fs::exists(home.Projects() / "ЦЭС" / "ПС1" / "Ввод1" / "РЗ-1-0002"));
  ExpectTreeMatchesDisk();

  // Order code: picked in its cells, written into the file.
  f.Select(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0042"}));
  {
    ModalSteps steps;
    steps.Then([](QDialog& form) {
      auto* cells = form.findChild<TListSel*>("OrderCode");
      ASSERT_NE(cells, nullptr);
      EXPECT_FALSE(form.findChild<QLineEdit*>("Serial")->isEnabled());
      cells->Cell(5)->setText("1");
      PressButton(form, "Да");
    });
    f.ChangeDeviceNumber(false);
  }
  EXPECT_EQ(messages.LastText(), "Код заказа успешно изменен.");
  EXPECT_EQ(ReadOrderCodeInfo(QString::fromStdString((folder / "РЗ-1.rvk").string())).OrderCode, "РЗ1-A1");

  // A folder of the new number already on disk: refused, the file as it was.
  const std::string before = ReadBytes(folder / "РЗ-1.rvk");
  fs::create_directories(home.Projects() / "ЦЭС" / "ПС1" / "Ввод1" / "РЗ-1-0050");
  {
    ModalSteps steps;
    steps.Then(EnterSerial("50"));
    messages.Then(TPress::Cancel);
    f.ChangeDeviceNumber(true);
  }
  EXPECT_EQ(messages.calls[messages.calls.size() - 1].text,
            "Устройство \"РЗ-1\" с номером \"0050\"\nуже существует. Продолжить?");
  EXPECT_EQ(ReadBytes(folder / "РЗ-1.rvk"), before);
  EXPECT_EQ(Node({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0042"})->text(0), "РЗ-1-0042");
}
