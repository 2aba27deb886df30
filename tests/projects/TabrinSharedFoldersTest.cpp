// One name, one folder: nodes of different kinds below one parent share its
// folder, so the window's own operations must keep every device's files
// where its Path.ini says, whatever other node has the same name.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <set>

#include "settings/ArchiveFolders.h"
#include "settings/PathIniFile.h"
#include "settings/UnitData.h"
#include "tests/projects/TabrinTreeSupport.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

// Every device node as the path of "text[kind]" leading to it, sorted.
std::vector<std::string> KindPaths(const QTreeWidgetItem* node, const std::string& path = "") {
  std::vector<std::string> paths;
  for (int n = 0; n < node->childCount(); ++n) {
    const QTreeWidgetItem* child = node->child(n);
    const std::string own =
        path + "/" + child->text(0).toStdString() + "[" + std::to_string(TTabrinForm::Kind(child)) + "]";
    if (TTabrinForm::Kind(child) == NodeDevice) paths.push_back(own);
    for (const std::string& below : KindPaths(child, own)) paths.push_back(below);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The node's folder: the texts of the groups on its way below "Проекты".
fs::path FolderOfNode(const TabrinHome& home, const QTreeWidgetItem* node) {
  std::vector<std::string> texts;
  for (; node && TTabrinForm::Kind(node) != NodeRoot; node = node->parent()) texts.push_back(node->text(0).toStdString());
  fs::path folder = home.Projects();
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) folder /= *it;
  return folder;
}

class TabrinSharedFoldersTest : public ::testing::Test {
 protected:
  // A device with a file of its archive beside its settings, which names it.
  void AddDevice(const TDeviceLevels& levels) {
    home.AddDevice(levels);
    const fs::path events = home.SettingsFolder(levels).parent_path() / "События";
    fs::create_directories(events);
    platform::WriteFileAtomically(events / "day.slg", levels[3]);
    archived.insert(levels[3]);
  }

  // The node reached from the root through these texts and kinds.
  QTreeWidgetItem* Node(std::initializer_list<std::pair<const char*, int>> steps) {
    QTreeWidgetItem* node = form->Root();
    for (const auto& [text, kind] : steps) {
      QTreeWidgetItem* next = nullptr;
      for (int n = 0; node && n < node->childCount(); ++n)
        if (node->child(n)->text(0) == text && TTabrinForm::Kind(node->child(n)) == kind) next = node->child(n);
      node = next;
    }
    EXPECT_NE(node, nullptr);
    return node;
  }

  void Rename(QTreeWidgetItem* node, const QString& text) {
    form->Select(node);
    form->StartRename();
    form->TreeViewEdited(node, text);
    // A refused name comes back when the window's timer fires.
    while (form->SysTimer->isActive()) QTest::qWait(20);
  }
  void Delete(QTreeWidgetItem* node) {
    form->Select(node);
    messages.Then(TPress::Yes);
    form->DeleteSelected();
  }
  QTreeWidgetItem* Insert(QTreeWidgetItem* parent, const QString& base, const QString& name) {
    QTreeWidgetItem* node = form->AddTreeNode(parent, base);
    if (node) form->TreeViewEdited(node, name);
    return node;
  }

  // Each Path.ini lies where it says, each shown device keeps its archive
  // file in its folder, and the tree is what a fresh scan of the disk shows.
  void ExpectDiskAgreesWithTree() {
    for (const auto& entry : fs::recursive_directory_iterator(home.Projects())) {
      if (entry.path().filename() != "Path.ini") continue;
      const TPathIniDirs dirs = ReadPathIniDirs(entry.path());
      EXPECT_EQ(entry.path(), home.SettingsFolder({dirs[0], dirs[1], dirs[2], dirs[3]}) / "Path.ini");
      EXPECT_TRUE(fs::exists(entry.path().parent_path() / "РЗ-1.rvk")) << entry.path();
    }
    for (const std::string& device : archived) {
      const QTreeWidgetItem* node = form->FindNodeByText(QString::fromStdString(device), 0);
      if (!node) continue;  // deleted; a device's own delete leaves its archive
      const fs::path file = FolderOfNode(home, node) / "События" / "day.slg";
      EXPECT_EQ(ReadBytes(file), device);
    }
    const std::vector<std::string> shown = KindPaths(form->Root());
    form->RebuildTree();
    EXPECT_EQ(KindPaths(form->Root()), shown);
  }

  TabrinHome home;
  ScriptedMessages messages;
  StartedPrograms programs;
  std::set<std::string> archived;
  std::unique_ptr<TTabrinForm> form;
};

}  // namespace

TEST_F(TabrinSharedFoldersTest, GroupsOfOneNameKeepEachOthersDevices) {
  // "Х" is an object, a substation and a connection below the root; "К" a
  // substation and a connection below the object "О": one folder each.
  AddDevice({"Х", "---", "---", "РЗ-1-0001"});
  AddDevice({"---", "Х", "---", "РЗ-1-0002"});
  AddDevice({"---", "---", "Х", "РЗ-1-0003"});
  AddDevice({"О", "К", "---", "РЗ-1-0004"});
  AddDevice({"О", "---", "К", "РЗ-1-0005"});
  form = std::make_unique<TTabrinForm>();
  ASSERT_EQ(KindPaths(form->Root()).size(), 5u);

  const struct {
    const char* what;
    std::function<void()> act;
    QString message;  // the last message shown ("" none)
  } steps[] = {
      {"an object renamed while a substation and a connection share its folder",
       [&] { Rename(Node({{"Х", NodeObject}}), "Y"); }, "Объект успешно переименован"},
      {"a substation renamed to the object's new name",
       [&] { Rename(Node({{"Х", NodeSubstation}}), "Y"); }, "Такой объект уже существует"},
      {"a connection renamed to the name of a device beside it",
       [&] { Rename(Insert(Node({{"Y", NodeObject}}), "Присоединение", "Ввод"), "РЗ-1-0001"); },
       "Такое устройство уже существует"},
      {"a substation inserted below the root beside an object of its base name",
       [&] {
         Insert(form->Root(), "Объект", "Подстанция");
         EXPECT_EQ(form->AddTreeNode(form->Root(), "Подстанция")->text(0), "Подстанция1");
       },
       ""},
      {"a device numbered past a connection named like its folder",
       [&] {
         QTreeWidgetItem* object = Node({{"Y", NodeObject}});
         Insert(object, "Присоединение", "РЗ-1-0000");
         form->Select(object);
         ModalSteps dialogs;
         QString offered;
         dialogs.Then(ChooseBase("РЗ-1"))
             .Then([&](QDialog& dialog) {
               offered = dialog.findChild<QLineEdit*>("Serial")->text();
               EnterSerial("0")(dialog);  // the connection's name: asked about
             })
             .Then(EnterSerial("6"));
         messages.Then(TPress::Yes);
         form->AddDevice();
         EXPECT_EQ(offered, "0006");
         ASSERT_FALSE(messages.calls.empty());
         EXPECT_EQ(messages.calls[0].text, "Имя \"РЗ-1-0000\"\nуже занято. Продолжить?");
         EXPECT_NE(form->FindNodeByText("РЗ-1-0006", 0), nullptr);
       },
       "Новая конфигурация успешно создана"},
      {"a connection deleted while a substation shares its folder",
       [&] { Delete(Node({{"Х", NodeConnection}})); }, "Все папки и файлы присоединения успешно удалены"},
      {"a substation renamed while a connection shares its folder",
       [&] { Rename(Node({{"О", NodeObject}, {"К", NodeSubstation}}), "К2"); }, "Подстанция успешно переименована"},
      {"a substation renamed to the name of the connection beside it",
       [&] { Rename(Node({{"О", NodeObject}, {"К2", NodeSubstation}}), "К"); }, "Такое присоединение уже существует"},
      {"an object deleted", [&] { Delete(Node({{"О", NodeObject}})); }, "Все папки и файлы объекта успешно удалены"},
      {"the last device of a shared folder deleted",
       [&] { Delete(Node({{"Х", NodeSubstation}, {"РЗ-1-0002", NodeDevice}})); },
       "Конфигурация \"РЗ-1-0002\" успешно удалена"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    messages.calls.clear();
    step.act();
    EXPECT_EQ(messages.LastText(), step.message);
    ExpectDiskAgreesWithTree();
  }
  EXPECT_EQ(KindPaths(form->Root()), (std::vector<std::string>{"/Y[1]/РЗ-1-0001[4]", "/Y[1]/РЗ-1-0006[4]"}));
  EXPECT_EQ(ReadBytes(home.Projects() / "Y" / "РЗ-1-0001" / "События" / "day.slg"), "РЗ-1-0001");
}

TEST_F(TabrinSharedFoldersTest, NoFolderIsMadeThroughALinkInTheTree) {
  const fs::path outside = home.Path() / "outside";
  fs::create_directories(outside);
  AddDevice({"А", "---", "---", "РЗ-1-0001"});
  fs::create_directory_symlink(outside, home.Projects() / "Линк");
  fs::create_directory_symlink(outside, home.Projects() / "А" / "Линк");
  form = std::make_unique<TTabrinForm>();

  const struct {
    const char* what;
    std::function<QTreeWidgetItem*()> group;
  } cases[] = {
      {"an object whose folder is a link", [&] { return Insert(form->Root(), "Объект", "Линк"); }},
      {"a substation whose folder is a link",
       [&] { return Insert(Node({{"А", NodeObject}}), "Подстанция", "Линк"); }},
      {"a connection below a substation whose folder is a link",
       [&] { return Insert(Insert(form->Root(), "Подстанция", "Линк"), "Присоединение", "Ввод"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.calls.clear();
    form->Select(c.group());
    ModalSteps dialogs;
    dialogs.Then(ChooseBase("РЗ-1")).Then(EnterSerial(QString()));
    form->AddDevice();
    EXPECT_EQ(messages.LastText(), "Не удалось создать папку");
    EXPECT_TRUE(fs::is_empty(outside));
    form->RebuildTree();
  }
  EXPECT_EQ(KindPaths(form->Root()), std::vector<std::string>{"/А[1]/РЗ-1-0001[4]"});
  EXPECT_EQ(std::distance(fs::directory_iterator(home.Projects() / "А"), fs::directory_iterator()), 2);
}

// Tabrin takes for a group exactly the names Ravik files a device under
// unchanged: what Ravik would have to change is refused, so the two never
// look for one device in two folders.
TEST_F(TabrinSharedFoldersTest, GroupNamesFollowRaviksArchiveFolderRule) {
  form = std::make_unique<TTabrinForm>();
  QTreeWidgetItem* object = Insert(form->Root(), "Объект", "Начало");
  const std::array<std::string, 5> siteNames = SiteNames;
  const QString deviceName = DeviceName;
  DeviceName = "РЗ-1";
  const struct {
    std::string name;
    bool kept;
  } cases[] = {
      {"ЦЭС Юг", true},      {"ПС-110 \"А\"", true}, {"..ПС", true},
      {"Линия\n2", false},   {"ПС\x1b[31m", false},  {"Ввод\t1", false},
      {"Ввод\x7f", false},   {" ПС", false},         {"ПС ", false},
      {"\u00A0ПС", false},    {"ПС\u00A0", false},    {"П\u00A0С", true},
      {"..", false},         {"a/b", false},         {"a\\b", false},
      {std::string("a\0b", 3), false},
  };
  int renamed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ravik's archive for a device of that object.
    TempFolder archive;
    SiteNames = {"", c.name, kNoSiteName, kNoSiteName, "1234"};
    const std::string folder = BuildArchivePath(archive.Path().string());
    const bool ravikKeeps = folder == archive.Path().string() + "/" + c.name + "/РЗ-1-1234/";
    // Tabrin's rename of an object to it.
    messages.calls.clear();
    const QString typed = QString::fromStdString(c.name);
    Rename(object, typed);
    const bool tabrinTakes = object->text(0) == typed;
    EXPECT_EQ(ravikKeeps, c.kept);
    EXPECT_EQ(tabrinTakes, c.kept);
    if (tabrinTakes) {
      ++renamed;
      EXPECT_EQ(messages.LastText(), "Объект успешно переименован");
    } else {
      ASSERT_EQ(messages.calls.size(), 1u);
      EXPECT_EQ(messages.LastCaption(), "Переименование объекта");
      EXPECT_EQ(messages.calls[0].kind, 3);
    }
  }
  EXPECT_EQ(renamed, 4);
  SiteNames = siteNames;
  DeviceName = deviceName;
}
