// The project tree window as a user works it: menus by node kind, label
// editing in the tree, clicks on devices, the Delete key, help and About,
// and being brought forward by a later start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "settings/UnitAbout.h"
#include "settings/FileOpenFailure.h"
#include "tests/projects/TabrinTreeSupport.h"
#include "tests/support/FakeLinkOpener.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

class TabrinWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.AddDevice({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"});
    form = std::make_unique<TTabrinForm>();
    form->show();
    QApplication::processEvents();
  }
  QTreeWidgetItem* Object() { return form->Root()->child(0); }
  QTreeWidgetItem* Device() { return Object()->child(0)->child(0)->child(0); }
  // The label editor the tree has open, or nullptr.
  QLineEdit* Editor() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed editors
    for (QLineEdit* editor : form->TreeView->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    return nullptr;
  }
  void Click(QTreeWidgetItem* node) {
    const QRect rect = form->TreeView->visualItemRect(node);
    QTest::mouseClick(form->TreeView->viewport(), Qt::LeftButton, {}, rect.center());
  }

  TabrinHome home;
  ScriptedMessages messages;
  StartedPrograms programs;
  std::unique_ptr<TTabrinForm> form;
};

}  // namespace

TEST_F(TabrinWindowTest, MenusFollowTheNodeKind) {
  const struct {
    QTreeWidgetItem* node;
    bool object, substation, connection, device, rename, numbers;
  } cases[] = {
      {form->Root(), true, true, true, true, false, false},
      {Object(), false, true, true, true, true, false},
      {Object()->child(0), false, false, true, true, true, false},
      {Device(), false, false, false, false, false, true},  // rename hidden
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* node = c.node;
    SCOPED_TRACE(node->text(0).toStdString());
    form->Select(node);
    EXPECT_EQ(form->M11->isEnabled(), c.object);
    EXPECT_EQ(form->N12->isEnabled(), c.substation);
    EXPECT_EQ(form->M13->isEnabled(), c.connection);
    EXPECT_EQ(form->N14->isEnabled(), c.device);
    EXPECT_EQ(form->M21->isEnabled(), c.rename);
    EXPECT_EQ(form->M21->isVisible(), !c.numbers);
    EXPECT_EQ(form->N3->isVisible(), c.numbers);
    EXPECT_EQ(form->M23->isVisible(), c.numbers);
  }
}

TEST_F(TabrinWindowTest, LabelEditorNamesAndRenames) {
  // Insert through the menu: the label editor opens on the new node.
  form->Select(form->Root());
  form->M11->trigger();
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText("Новый");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(form->Root()->child(1)->text(0), "Новый");
  EXPECT_TRUE(messages.calls.empty());

  // A name taken by a sibling: the old text comes back with the editor open again.
  form->M21->trigger();
  editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText("ЦЭС");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(messages.LastText(), "Такой объект уже существует");
  QTest::qWait(200);
  EXPECT_EQ(form->Root()->child(1)->text(0), "Новый");
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClick(Editor(), Qt::Key_Escape);

  // Renaming the object with a device below it moves its folder.
  form->Select(Object());
  form->N2->trigger();
  ASSERT_NE(Editor(), nullptr);
  Editor()->setText("ЦЭС 2");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(messages.LastText(), "Объект успешно переименован");
  EXPECT_TRUE(fs::exists(home.SettingsFolder({"ЦЭС 2", "ПС1", "Ввод1", "РЗ-1-0001"}) / "РЗ-1.rvk"));

  // A node deleted while its label edit was left with Escape, then a click.
  form->Select(form->Root()->child(1));
  form->N2->trigger();
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClick(Editor(), Qt::Key_Escape);
  messages.Then(TPress::Yes);
  form->M24->trigger();
  EXPECT_EQ(messages.LastText(), "Все папки и файлы объекта успешно удалены");
  Click(Object());
  EXPECT_EQ(form->Root()->childCount(), 1);
}

TEST_F(TabrinWindowTest, ClickOnADeviceStartsRavikAndTheDeleteKeyAsks) {
  Click(Object());
  EXPECT_TRUE(programs.starts.empty());
  Click(Device());
  ASSERT_EQ(programs.starts.size(), 1u);
  EXPECT_EQ(programs.starts[0].arguments,
            QStringList{QString::fromStdString(
                (home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"}) / "РЗ-1.rvk").string())});

  form->N8->trigger();  // open the folder
  ASSERT_EQ(programs.opened.size(), 1u);
  EXPECT_EQ(programs.opened[0],
            QString::fromStdString(home.SettingsFolder({"ЦЭС", "ПС1", "Ввод1", "РЗ-1-0001"}).string()) + "/");
  // Help: said to be missing, else handed to the desktop.
  form->M41->trigger();
  EXPECT_EQ(programs.opened.size(), 1u);
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_EQ(messages.LastCaption(), "Справка");
  EXPECT_EQ(messages.LastText(), "Файл справки не найден:\n" + home.Text() + "Tabrin_help.chm");
  EXPECT_EQ(messages.calls.back().kind, 3);
  platform::WriteFileAtomically(home.Path() / "Tabrin_help.chm", "help");
  form->M41->trigger();
  EXPECT_EQ(programs.opened.back(), home.Text() + "Tabrin_help.chm");
  // A desktop without a program for it: said on screen, with the reason.
  const std::size_t shown = messages.calls.size();
  programs.openResult = false;
  form->M41->trigger();
  ASSERT_EQ(messages.calls.size(), shown + 1);
  EXPECT_EQ(messages.LastCaption(), "Справка");
  EXPECT_EQ(messages.LastText(), "Не удалось открыть:\n" + home.Text() + "Tabrin_help.chm\n" +
                                     WhyFileNotOpened(home.Text() + "Tabrin_help.chm"));
  EXPECT_EQ(messages.calls.back().kind, 3);
  form->N8->trigger();
  EXPECT_EQ(messages.LastCaption(), "Открыть папку");
  EXPECT_TRUE(messages.LastText().contains("в системе нет программы для просмотра папок")) << messages.LastText().toStdString();
  programs.openResult = true;

  messages.Then(TPress::Cancel);
  QTest::keyClick(form->TreeView, Qt::Key_Delete);
  EXPECT_EQ(messages.LastText(), "Вы действительно хотите удалить \"РЗ-1-0001\"?");
  EXPECT_NE(Device(), nullptr);

  form->M33->trigger();
  EXPECT_EQ(messages.LastText(), "Окно обновлено успешно");
}

TEST_F(TabrinWindowTest, DeleteKeyWorksWheneverNoLabelIsEdited) {
  const struct {
    const char* what;
    std::function<void(QLineEdit*)> end;  // nullptr: the label is still being edited
    bool asks;
  } cases[] = {
      {"while the label is edited", nullptr, false},
      {"after Escape", [](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Escape); }, true},
      {"after Return with the text unchanged", [](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Return); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->Select(Object());
    form->N2->trigger();
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    if (c.end) c.end(editor);
    QApplication::processEvents();
    messages.calls.clear();
    messages.Then(TPress::Cancel);
    QTest::keyClick(form->TreeView, Qt::Key_Delete);
    EXPECT_EQ(messages.LastText(), c.asks ? "Вы действительно хотите удалить: \"ЦЭС\"?" : "");
    messages.presses.clear();
    if (!c.end) QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_EQ(Object()->text(0), "ЦЭС");
  }
}

TEST_F(TabrinWindowTest, AboutIsRaviksWindowUnderItsOwnCaption) {
  form->M42->trigger();
  QApplication::processEvents();
  TAbout* about = About;
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), "О Tabrin");
  EXPECT_EQ(about->Version->text(), "Версия 3.0.0");
  EXPECT_EQ(about->BitBtn1->text(), "Да");
  // A link the desktop cannot open is said in Tabrin's own message box.
  about->OpenLink = [](const QUrl&) { return false; };
  const std::size_t shown = messages.calls.size();
  about->Label5Click();
  ASSERT_EQ(messages.calls.size(), shown + 1);
  EXPECT_EQ(messages.LastCaption(), "О Tabrin");
  EXPECT_EQ(messages.LastText(),
            "Не удалось открыть ссылку:\nmailto:support@ravik.example.org\nв системе нет почтовой программы");
  about->BitBtn1Click();
  EXPECT_FALSE(about->isVisible());
}

// A desktop whose opener has nothing to open the web page with: it takes
// the link, then ends with an error, and Tabrin's own message box says so.
TEST_F(TabrinWindowTest, AboutLinkTheDesktopOpenerFailsOnIsSaid) {
  FakeLinkOpener opener(3, "xdg-open: no method available for opening 'https://ravik.example.org/'");
  form->M42->trigger();
  QApplication::processEvents();
  ASSERT_NE(About, nullptr);
  const std::size_t shown = messages.calls.size();
  About->Label3Click();
  ASSERT_TRUE(FakeLinkOpener::WaitForOpeners(*About));
  EXPECT_EQ(opener.Links(), "https://ravik.example.org/\n");
  ASSERT_EQ(messages.calls.size(), shown + 1);
  EXPECT_EQ(messages.LastCaption(), "О Tabrin");
  EXPECT_EQ(messages.LastText(), "Не удалось открыть ссылку:\nhttps://ravik.example.org/\n"
                                 "в системе нет программы для просмотра веб-страниц");
}

// The help file taken by the desktop's opener, which then finds no program
// for its type: Tabrin's own message box says so, naming the file.
TEST_F(TabrinWindowTest, HelpTheDesktopOpenerFailsOnIsSaid) {
  platform::WriteFileAtomically(home.Path() / "Tabrin_help.chm", "help");
  const QString help = home.Text() + "Tabrin_help.chm";
  const tabrin::TShellOpener recorder = tabrin::SetShellOpener(nullptr);  // the desktop's own way
  FakeLinkOpener opener(3, "xdg-open: no method available for opening 'Tabrin_help.chm'");
  const std::size_t shown = messages.calls.size();
  form->M41->trigger();
  const bool ended = FakeLinkOpener::WaitForOpeners(*form);
  tabrin::SetShellOpener(recorder);
  ASSERT_TRUE(ended);
  EXPECT_EQ(opener.Links(), help.toStdString() + "\n");
  ASSERT_EQ(messages.calls.size(), shown + 1);
  EXPECT_EQ(messages.LastCaption(), "Справка");
  EXPECT_EQ(messages.LastText(), "Не удалось открыть:\n" + help + "\n" + WhyFileNotOpened(help));
  EXPECT_EQ(messages.calls.back().kind, 3);
}

TEST_F(TabrinWindowTest, LaterStartRestoresTheMinimisedWindow) {
  form->showMinimized();
  QApplication::processEvents();
  form->BringToFront();
  QApplication::processEvents();
  EXPECT_FALSE(form->isMinimized());
  EXPECT_TRUE(form->isVisible());
}

#include "tests/support/TextFit.h"

namespace {

// Nothing cut in the project tree window, with long names at every level and
// a device chosen.
TEST(TabrinWindowTextFit, LongNamesAndCaptionsAreShownWhole) {
  TabrinHome home;
  home.AddDevice({"Северные электрические сети филиала", "ПС 110-35-10 кВ Промышленная",
                  "Ввод 10 кВ трансформатора Т-2", "ПРК-10М.В4-004217"});
  ScriptedMessages messages;
  StartedPrograms programs;
  TTabrinForm form;
  form.show();
  form.TreeView->expandAll();
  form.TreeView->setCurrentItem(form.Root()->child(0)->child(0)->child(0)->child(0));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  std::string cut;
  for (const std::string& line : textfit::CutTexts(form)) cut += line + "\n";
  EXPECT_EQ(cut, "");
}

}  // namespace
