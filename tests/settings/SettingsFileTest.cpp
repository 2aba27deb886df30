// Settings files: the Base64 and XML forms, opening, saving with its
// dialogs and Path.ini, and the question to save before closing.
#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "tests/settings/FolderTree.h"
#include "tests/settings/TypingSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "platform/IniFile.h"
#include "settings/MainWindowPortSeam.h"
#include "tests/settings/ModelTestSupport.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsWriter.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "ravik-files-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  // The folder as the programs name folders: ending in "/".
  QString Text() const { return QString::fromStdString(path_.string()) + "/"; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

fs::path P(const QString& text) { return fs::path(text.toStdString()); }

// The main window's texts that the file commands set.
class FilesWindow : public TestMainWindow {
 public:
  void ShowStatus(const QString& text, int ticks) override {
    status = text;
    statusTicks = ticks;
  }
  void SetCurTabName(const QString& text) override { curTabName = text; }
  QString status;
  int statusTicks = 0;
  QString curTabName;
};

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Every page and row of the open configuration as text, for comparing two
// configurations.
QStringList Snapshot() {
  QStringList lines;
  lines << "device " + DeviceName << "providers " + QString::number(AnalogSelNames.size())
        << "signals " + QString::number(DiscSels.size());
  for (size_t m = 0; m < MenuPages.size(); ++m) {
    const TIndexStage& s = MenuStages[m];
    lines << QString("menu %1 | %2 | %3 %4 %5 %6 %7 | tab %8")
                 .arg(MenuPages[m]->Caption(), MenuPages[m]->Hint())
                 .arg(s.kind).arg(s.index).arg(s.stage).arg(s.maxStageStngID).arg(s.menuID)
                 .arg(MenuPages[m]->TabVisible());
    for (const TMenuPanel* r : MenuRows[m]) {
      QString line = QString("  %1 | %2 | id %3 mb %4 link %5 ro %6 | now %7 | hidden %8 | ")
                         .arg(r->NameLabel->text()).arg(int(r->GetLineType()))
                         .arg(r->Id).arg(r->MbAddr).arg(r->LinkedMenuIdx).arg(r->Ro)
                         .arg(r->CurrentEdit->text())
                         .arg(!r->isVisibleTo(r->parentWidget()));
      for (const QComboBox* box : {static_cast<QComboBox*>(r->SelCombo), static_cast<QComboBox*>(r->PhaseCombo2),
                                   static_cast<QComboBox*>(r->PhaseCombo3)})
        if (box) line += "[" + Items(box).join(",") + "]=" + box->currentText() + " ";
      if (r->ValueEdit) line += "edit=" + r->ValueEdit->text() + " ";
      if (r->GetLineType() == Fbitfield) line += "bits=" + r->SaveBits();
      if (r->GetLineType() == Ffloat) line += QString("value=%1 ").arg(r->Value, 0, 'g', 15);
      lines << line;
    }
  }
  return lines;
}

class SettingsFileTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    MainPort = &files;
    files.SetArchiveDir(archive.Text());
  }
  void TearDown() override {
    ModelTest::TearDown();
    MainPort = nullptr;
  }

  // Opens a settings file as the open command does (no configuration open).
  void Open(const QString& fileName) { OpenSettingsFile(fileName); }
  void OpenFixture() {
    Open(QString::fromStdString(FixturePath("prk10m.xml")));
    ASSERT_EQ(MenuCount, 9);
  }
  QString ArchiveFolder() const {
    return archive.Text() + "Проекты/ЦЭС Запад/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217/Уставки/";
  }
  QStringList Texts() const {
    QStringList texts;
    for (const MessageDialogRequest& call : dialogs.calls) texts << QString::fromStdString(call.text);
    return texts;
  }

  FilesWindow files;
  TempFolder archive;
  ScriptedFileDialogs fileDialogs;
};

TEST(SettingsFileBase64, LinesOf76CharactersWithCrLf) {
  const struct {
    size_t bytes;
    std::vector<size_t> lines;  // lengths of the lines
    bool endsWithCrLf;
  } cases[] = {
      {0, {}, false},
      {1, {4}, false},
      {57, {76}, true},
      {58, {76, 4}, false},
      {114, {76, 76}, true},
      {115, {76, 76, 4}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes(c.bytes, '\xC0');
    const std::string text = Base64FileText(bytes);
    std::vector<size_t> lengths;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      lengths.push_back((end == std::string::npos ? text.size() : end) - at);
      at = end == std::string::npos ? text.size() : end + 2;
    }
    EXPECT_EQ(lengths, c.lines);
    EXPECT_EQ(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n", c.endsWithCrLf);
    EXPECT_EQ(DecodeBase64(text), bytes);
  }
}

TEST(SettingsFileSaveXml, FormFollowsTheLastThreeCharacters) {
  TempFolder folder;
  const struct {
    const char* name;
    bool saved;
    bool base64;
  } cases[] = {
      {"a.rvk", true, true},  {"a.slg", true, true},   {"a.smr", true, true}, {"a.sme", true, true},
      {"a.xml", true, false}, {"a.RVK", false, false}, {"a.txt", false, false}, {"rvk.", false, false},
      {"arvk", true, true},  // only the last three characters count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = TXmlDocument::CreateWithRoot("EVENTS");
    doc->RootElement()->AddAttribute("name", "Ж");
    doc->SetFileCodePage(1251);
    const QString name = folder.Text() + c.name;
    EXPECT_EQ(SaveXmlFile(*doc, name), c.saved);
    EXPECT_EQ(fs::exists(P(name)), c.saved);
    if (!c.saved) continue;
    const std::string bytes = ReadBytes(P(name));
    const std::string compact = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><EVENTS name=\"\xC6\"/>";
    EXPECT_EQ(bytes, c.base64 ? Base64FileText(compact)
                              : "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<EVENTS name=\"\xC6\"/>\n");
  }
}

// A document whose code page has no converter here cannot be written: the
// save is refused in either form and the file already there is kept (the
// Base64 form would otherwise encode nothing and write an empty file).
TEST(SettingsFileSaveXml, ADocumentItsCodePageCannotHoldIsRefusedAndTheOldFileKept) {
  TempFolder folder;
  for (const char* name : {"a.rvk", "a.slg", "a.xml"}) {
    SCOPED_TRACE(name);
    const fs::path path = folder.Path() / name;
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old content"));
    auto doc = TXmlDocument::CreateWithRoot("MENU");
    doc->RootElement()->AddAttribute("name", "ПРК-10М");
    doc->SetFileCodePage(709);  // in the table of code pages, but nothing here converts it
    ASSERT_EQ(doc->FileCodePage, 709);
    EXPECT_FALSE(SaveXmlFile(*doc, folder.Text() + name));
    EXPECT_EQ(ReadBytes(path), "old content");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3);
}

// A document whose text would be written with "?" in it (a character its
// code page cannot hold, a control character XML does not allow) is not
// saved in either form: the file already there is kept and the reason named.
TEST(SettingsFileSaveXml, TextThatWouldBeWrittenAsQuestionMarksIsNotSaved) {
  TempFolder folder;
  const struct {
    const char* value;
    int codePage;
    const char* because;
  } cases[] = {
      {"ПС Ω-1 ✓", 1251, "в тексте есть символы, которые нельзя записать в кодировке windows-1251"},
      {"ПС \x01", 1251, "в тексте есть символы, которые нельзя записать в кодировке windows-1251"},
      {"ПС \x1F", 65001, "в тексте есть символы, которые нельзя записать в кодировке utf-8"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"a.rvk", "a.sme", "a.xml"}) {
      SCOPED_TRACE(std::string(c.value) + " " + name);
      const fs::path path = folder.Path() / name;
      ASSERT_TRUE(platform::WriteFileAtomically(path, "old content"));
      auto doc = TXmlDocument::CreateWithRoot("MENU");
      doc->RootElement()->AddAttribute("name", "ПРК-10М");
      doc->RootElement()->NewChildElement("V")->SetValueUtf8(c.value);
      doc->SetFileCodePage(c.codePage);
      QString reason;
      EXPECT_FALSE(SaveXmlFile(*doc, folder.Text() + name, &reason));
      EXPECT_EQ(reason.toStdString(), c.because);
      EXPECT_EQ(ReadBytes(path), "old content");
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3);
}

// The .rvk form of the fixture: the Base64 of the compact windows-1251 XML,
// the same bytes as the fixture's own .rvk file.
TEST_F(SettingsFileTest, RvkFormIsCompactWindows1251InBase64Lines) {
  OpenFixture();
  const QString name = archive.Text() + "p.rvk";
  ASSERT_TRUE(BuildSettingsXml(name));
  const std::string file = ReadBytes(P(name));
  EXPECT_EQ(file, ReadBytes(FixturePath("prk10m.rvk")));

  size_t lines = 0;
  for (size_t at = 0; at < file.size(); ++lines) {
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      EXPECT_LE(file.size() - at, 76u);
      break;
    }
    EXPECT_EQ(end - at, 76u) << "line " << lines;
    at = end + 2;
  }
  EXPECT_GT(lines, 100u);
  const std::string xml = DecodeBase64(file);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?><MENU name=\"\xCF\xD0\xCA-10\xCC\">", 0), 0u);
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  EXPECT_EQ(xml.find('\t'), std::string::npos);
}

// Write, close, open again: the same configuration, in both forms.
TEST_F(SettingsFileTest, RoundTripGivesTheSameConfiguration) {
  for (const char* form : {"rvk", "xml"}) {
    SCOPED_TRACE(form);
    OpenFixture();
    EXPECT_FALSE(ConfigChanged);
    const QStringList before = Snapshot();
    const QString name = archive.Text() + "round." + form;
    ASSERT_TRUE(BuildSettingsXml(name));
    CloseConfiguration();
    Open(name);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(files.caption, "ПРК-10М - " + name);
    EXPECT_EQ(files.status, "Файл успешно загружен");
    EXPECT_EQ(files.curTabName, "1. ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ Идентификация устройства");
    CloseConfiguration();
  }
  EXPECT_TRUE(dialogs.calls.empty()) << Texts().join(" / ").toStdString();
}

// Edited values are what the saved file holds, and the rows count as
// unchanged once it is written.
// The value of every item of a settings file (V, or PLS of phases), by id.
std::map<std::string, std::string> ItemValues(const std::string& path) {
  std::map<std::string, std::string> values;
  auto doc = TXmlDocument::Create();
  if (!doc->LoadDocumentFile(path) || !doc->RootElement()) return values;
  const TXmlNode* root = doc->RootElement();
  for (int m = 0; m < root->ChildCount(); ++m) {
    const TXmlNode* menu = root->ChildAt(m);
    for (int i = 0; menu->NodeName() == "SMENU" && i < menu->ChildCount(); ++i) {
      const TXmlNode* s = menu->ChildAt(i);
      for (int j = 0; s->NodeName() == "S" && j < s->ChildCount(); ++j)
        if (s->ChildAt(j)->NodeName() == "V" || s->ChildAt(j)->NodeName() == "PLS")
          values[s->AttributeValueUtf8("id")] = s->ChildAt(j)->ValueUtf8();
    }
  }
  return values;
}

// Values the descriptions do not cover are saved as they were opened.
TEST_F(SettingsFileTest, ValuesOutsideTheDescriptionAreSavedUnchanged) {
  Open(QString::fromStdString(FixturePath("prk10m_odd.xml")));
  ASSERT_EQ(MenuCount, 9);
  const std::string saved = archive.Text().toStdString() + "odd.xml";
  ASSERT_TRUE(BuildSettingsXml(QString::fromStdString(saved)));
  std::map<std::string, std::string> expected = ItemValues(FixturePath("prk10m_odd.xml"));
  ASSERT_EQ(expected.at("131094"), "0x35");
  expected.at("131094") = "53";  // the same bits, written in decimal
  EXPECT_EQ(ItemValues(saved), expected);
}

// Saved, opened and saved again: the same bytes.
TEST_F(SettingsFileTest, WhatWasOpenedSavesTheSameEachTime) {
  TempFolder folder;
  const QString flipped = folder.Text() + "flipped.xml";
  platform::WriteFileAtomically(
      P(flipped), "<?xml version=\"1.0\" encoding=\"windows-1251\"?><MENU name=\"D\">"
                  "<SMENU name=\"A\" note=\"\" index=\"1\" stage=\"0\" maxStageStngID=\"0\" menuID=\"1\">"
                  "<S name=\"F\" id=\"65537\" type=\"float\" mbaddr=\"1\" linkedMenuIdx=\"0\" ro=\"0\">"
                  "<pr>0</pr><min>10</min><max>5</max><D>0</D><V>7</V></S></SMENU></MENU>");
  for (const QString& file : {QString::fromStdString(FixturePath("prk10m_odd.xml")), flipped}) {
    SCOPED_TRACE(file.toStdString());
    Open(file);
    ASSERT_GT(MenuCount, 0);
    const QString once = folder.Text() + "once.xml", twice = folder.Text() + "twice.xml";
    ASSERT_TRUE(BuildSettingsXml(once));
    CloseConfiguration();
    Open(once);
    ASSERT_TRUE(BuildSettingsXml(twice));
    EXPECT_EQ(ReadBytes(twice.toStdString()), ReadBytes(once.toStdString()));
    if (file == flipped) {
      EXPECT_NE(ReadBytes(once.toStdString()).find("<V>7</V>"), std::string::npos);
    }
    CloseConfiguration();
  }
}

TEST_F(SettingsFileTest, EditedValuesAreSavedAndMarksCleared) {
  OpenFixture();
  TMenuPanel* time = Row(3, "Время срабат., с");
  Type(time->ValueEdit, "0.456");  // typed, not confirmed: taken as 0.46
  Choose(Row(2, "Modbus бод/с"), "9600");
  Type(Row(2, "Объект")->ValueEdit, "  Новый  ");
  ASSERT_TRUE(ConfigChanged);
  ASSERT_TRUE(time->Changed);

  const QString name = archive.Text() + "edited.rvk";
  ASSERT_TRUE(BuildSettingsXml(name));
  EXPECT_FALSE(ConfigChanged);
  for (const auto& rows : MenuRows)
    for (const TMenuPanel* r : rows) EXPECT_FALSE(r->Changed) << r->NameLabel->text().toStdString();
  const QStringList saved = Snapshot();

  CloseConfiguration();
  Open(name);
  EXPECT_EQ(Row(3, "Время срабат., с")->CurrentEdit->text(), "0.46");
  EXPECT_EQ(Row(2, "Modbus бод/с")->CurrentEdit->text(), "9600");
  EXPECT_EQ(Row(2, "Объект")->CurrentEdit->text(), "Новый");
  // Every editor of the reopened file shows what the editors held when saved.
  const auto withoutCurrent = [](QStringList lines) {
    return lines.replaceInStrings(QRegularExpression("\\| now [^|]*\\|"), "|");
  };
  EXPECT_EQ(withoutCurrent(Snapshot()), withoutCurrent(saved));
}

TEST_F(SettingsFileTest, TheSuggestedNameIsTheDeviceNameMadeSafe) {
  const struct {
    const char* device;
    const char* suggested;
  } cases[] = {{"ПРК/10М", "ПРК_10М"}, {"..", "__"}, {"a\\b", "a_b"}, {"ПРК-10М.В2", "ПРК-10М.В2"}};
  OpenFixture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    fileDialogs.requests.clear();
    DeviceName = QString::fromUtf8(c.device);
    fileDialogs.Cancel();
    EXPECT_FALSE(SaveSettingsFile());
    ASSERT_EQ(fileDialogs.requests.size(), 1u);
    const TFileDialogRequest& request = fileDialogs.requests[0];
    EXPECT_EQ(request.FileName, QString::fromUtf8(c.suggested));
    // Taken as it is offered, the name is a file in the folder offered.
    EXPECT_EQ(P(request.Folder + request.FileName).parent_path(), P(request.Folder).parent_path());
  }
}

// A save the user cancels leaves the archive as it was, whatever of the
// device's folders was there already: no "Проекты", no level below it.
TEST_F(SettingsFileTest, ASaveCancelledMakesNoFolder) {
  OpenFixture();
  const struct {
    const char* what;
    const char* there;  // made before the save; "" nothing
  } cases[] = {
      {"an archive without its projects folder", ""},
      {"the projects folder alone", "Проекты"},
      {"the device's folder without its settings folder", "Проекты/ЦЭС Запад/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(archive.Path())) fs::remove_all(entry.path());
    if (*c.there) {
      ASSERT_TRUE(fs::create_directories(archive.Path() / c.there));
    }
    const std::vector<std::string> before = FolderTree(archive.Path());
    fileDialogs.requests.clear();
    fileDialogs.Cancel();
    EXPECT_FALSE(SaveSettingsFile());
    ASSERT_EQ(fileDialogs.requests.size(), 1u);
    EXPECT_EQ(fileDialogs.requests[0].Folder, ArchiveFolder());
    EXPECT_EQ(FolderTree(archive.Path()), before);
  }
}

TEST_F(SettingsFileTest, SaveIntoTheArchiveWritesPathIniAndMovesTheArchive) {
  OpenFixture();
  fileDialogs.Choose(ArchiveFolder() + "Уставки 1");
  ASSERT_TRUE(SaveSettingsFile());

  ASSERT_EQ(fileDialogs.requests.size(), 1u);
  const TFileDialogRequest& request = fileDialogs.requests[0];
  EXPECT_TRUE(request.Save);
  EXPECT_EQ(request.Folder, ArchiveFolder());
  EXPECT_EQ(request.FileName, "ПРК-10М");
  EXPECT_EQ(request.Filter, "Файл уставок (*.rvk)|*.rvk");

  const QString saved = ArchiveFolder() + "Уставки 1.rvk";
  EXPECT_TRUE(fs::is_regular_file(P(saved)));
  EXPECT_EQ(SettingsFileName, saved);
  platform::IniFile ini;
  ASSERT_TRUE(ini.Load(P(ArchiveFolder() + "Path.ini")));
  EXPECT_EQ(ini.Text().rfind(
                "[Dirs]\r\nObject=ЦЭС Запад\r\nSubstation=ПС 110 Лесная\r\nConnection=Ввод 10кВ Т1\r\n"
                "Device=ПРК-10М-4217\r\n",
                0),
            0u);
  EXPECT_EQ(ReadBytes(P(ArchiveFolder() + "Path.ini")).find("\xD6\xDD\xD1"), 15u);  // code page 1251
  EXPECT_EQ(files.ArchiveDir(), archive.Text());
  EXPECT_EQ(files.status, "Файл успешно сохранен");
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].caption, "Сохранение файла");
  EXPECT_EQ(dialogs.calls[0].text, "Файл успешно сохранен");
  EXPECT_EQ(dialogs.calls[0].kind, 1);
}

// The settings file is saved; a Path.ini that cannot be written is not
// passed over in silence.
TEST_F(SettingsFileTest, PathIniThatCannotBeWrittenIsReported) {
  OpenFixture();
  fs::create_directories(P(ArchiveFolder() + "Path.ini"));
  fileDialogs.Choose(ArchiveFolder() + "f.rvk");
  ASSERT_TRUE(SaveSettingsFile());
  EXPECT_TRUE(fs::is_regular_file(P(ArchiveFolder() + "f.rvk")));
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[0].text,
            "Не удалось сохранить или создать файл\n" + (ArchiveFolder() + "Path.ini").toStdString());
  EXPECT_EQ(dialogs.calls[0].kind, 4);
  EXPECT_EQ(dialogs.calls[1].text, "Файл успешно сохранен");
}

// A Path.ini planted in the archive as a link is not written through.
TEST_F(SettingsFileTest, PathIniLinkIsNotWrittenThrough) {
  OpenFixture();
  TempFolder outside;
  fs::create_directories(P(ArchiveFolder()));
  ASSERT_TRUE(platform::WriteFileAtomically(outside.Path() / "target.ini", "outside"));
  fs::create_symlink(outside.Path() / "target.ini", P(ArchiveFolder() + "Path.ini"));
  fileDialogs.Choose(ArchiveFolder() + "f.rvk");
  ASSERT_TRUE(SaveSettingsFile());
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[0].text,
            "Не удалось сохранить или создать файл\n" + (ArchiveFolder() + "Path.ini").toStdString());
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(outside.Path() / "target.ini", bytes));
  EXPECT_EQ(bytes, "outside");
}

TEST_F(SettingsFileTest, AbsentObjectLevelIsLeftOutOfFolderAndPathIni) {
  OpenFixture();
  Row(2, "Объект")->ValueEdit->setText("---");
  const QString folder = archive.Text() + "Проекты/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217/Уставки/";
  fileDialogs.Choose(folder + "f.rvk");
  ASSERT_TRUE(SaveSettingsFile());
  EXPECT_EQ(fileDialogs.requests.at(0).Folder, folder);
  platform::IniFile ini;
  ASSERT_TRUE(ini.Load(P(folder + "Path.ini")));
  EXPECT_EQ(ini.ReadString("Dirs", "Object", "?"), "---");
  EXPECT_EQ(ini.ReadString("Dirs", "Device", "?"), "ПРК-10М-4217");
}

// A save elsewhere writes no Path.ini; a folder named "Проекты" in the
// chosen path becomes the archive base.
TEST_F(SettingsFileTest, SaveElsewhereWritesNoPathIni) {
  OpenFixture();
  TempFolder other;
  fs::create_directories(other.Path() / "Проекты" / "x");
  const QString name = other.Text() + "Проекты/x/f.rvk";
  fileDialogs.Choose(name);
  ASSERT_TRUE(SaveSettingsFile());
  EXPECT_TRUE(fs::exists(P(name)));
  EXPECT_FALSE(fs::exists(P(other.Text() + "Проекты/x/Path.ini")));
  EXPECT_FALSE(fs::exists(P(ArchiveFolder() + "Path.ini")));
  EXPECT_EQ(files.ArchiveDir(), other.Text());
}

// A folder whose name only contains "Проекты" is no archive.
TEST_F(SettingsFileTest, SaveUnderAFolderNamedLikeProjectsKeepsTheArchive) {
  OpenFixture();
  TempFolder other;
  fs::create_directories(other.Path() / "МоиПроекты2");
  const QString name = other.Text() + "МоиПроекты2/f.rvk";
  fileDialogs.Choose(name);
  ASSERT_TRUE(SaveSettingsFile());
  EXPECT_TRUE(fs::exists(P(name)));
  EXPECT_EQ(files.ArchiveDir(), archive.Text());
}

TEST_F(SettingsFileTest, NameGetsTheFiltersEnding) {
  files.rirev = true;
  OpenFixture();
  const struct {
    const char* typed;
    int filter;
    const char* stored;
  } cases[] = {
      {"name.txt", 1, "name.txt.rvk"}, {"name", 2, "name.xml"},       {"a.rvk", 1, "a.rvk"},
      {"a.xml", 2, "a.xml"},           {"a.rvk", 2, "a.rvk.xml"},     {"b.RVK", 1, "b.RVK.rvk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fileDialogs.Choose(archive.Text() + c.typed, c.filter);
    ASSERT_TRUE(SaveSettingsFile());
    EXPECT_EQ(fileDialogs.requests.back().Filter, "Файл уставок (*.rvk)|*.rvk|Файл уставок (*.xml)|*.xml");
    EXPECT_TRUE(fs::is_regular_file(P(archive.Text() + c.stored)));
    EXPECT_EQ(SettingsFileName, archive.Text() + c.stored);
  }
}

TEST_F(SettingsFileTest, OverwriteQuestion) {
  OpenFixture();
  const QString first = archive.Text() + "one.rvk";
  const QString second = archive.Text() + "two.rvk";
  platform::WriteFileAtomically(P(first), "old");

  // "Нет" shows the dialog again, in the folder and with the name refused.
  fileDialogs.Choose(first).Choose(second);
  dialogs.Then(DialogAnswer::PressNo).Then(DialogAnswer::PressYes);
  ASSERT_TRUE(SaveSettingsFile());
  ASSERT_EQ(fileDialogs.requests.size(), 2u);
  EXPECT_EQ(fileDialogs.requests[1].Folder, archive.Text());
  EXPECT_EQ(fileDialogs.requests[1].FileName, "one.rvk");
  EXPECT_EQ(dialogs.calls[0].text, "Файл: " + first.toStdString() + " уже существует.\nПерезаписать?");
  EXPECT_EQ(dialogs.calls[0].kind, 3);
  EXPECT_EQ(dialogs.calls[0].buttons, 4);
  EXPECT_EQ(ReadBytes(P(first)), "old");
  EXPECT_TRUE(fs::exists(P(second)));

  // "Да" replaces the file.
  fileDialogs.Choose(first);
  dialogs.Then(DialogAnswer::PressYes).Then(DialogAnswer::PressYes);
  ASSERT_TRUE(SaveSettingsFile());
  EXPECT_EQ(ReadBytes(P(first)), ReadBytes(P(second)));

  // "Отмена" writes nothing and forgets the name.
  platform::WriteFileAtomically(P(first), "old");
  fileDialogs.Choose(first);
  dialogs.Then(DialogAnswer::PressCancel);
  EXPECT_FALSE(SaveSettingsFile());
  EXPECT_EQ(ReadBytes(P(first)), "old");
  EXPECT_TRUE(SettingsFileName.isEmpty());
  EXPECT_EQ(files.ExchangeScope(), 2);
}

// Saves that cannot be written: the old file stays as it was, the failure
// is shown, and the configuration keeps its change marks.
TEST_F(SettingsFileTest, FailedSaveKeepsOldFileAndChanges) {
  OpenFixture();
  TempFolder folder;
  platform::WriteFileAtomically(folder.Path() / "plain", "x");
  fs::create_directory(folder.Path() / "dir.rvk");
  // An old file that stays when the disk fills up part way (as root too).
  std::ofstream(folder.Path() / "old.rvk") << "old settings";
  std::ofstream(folder.Path() / "old.xml") << "old settings";

  const struct {
    QString chosen;
    int overwriteQuestions;
    bool diskFull;
  } cases[] = {
      {folder.Text() + "plain/f.rvk", 0, false},  // the folder is a file
      {folder.Text() + "dir.rvk", 1, false},      // the target is a folder
      {folder.Text() + "old.rvk", 1, true},       // the disk fills up
      {folder.Text() + "old.xml", 1, true},       // the readable form too
      {folder.Text() + "plain/f.xml", 0, false},
  };
  files.rirev = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    dialogs.calls.clear();
    Type(Row(3, "Время срабат., с")->ValueEdit, "0.9");
    fileDialogs.Choose(c.chosen, c.chosen.endsWith("xml") ? 2 : 1);
    for (int i = 0; i < c.overwriteQuestions; ++i) dialogs.Then(DialogAnswer::PressYes);
    {
      std::optional<FileSizeLimit> limit;
      if (c.diskFull) limit.emplace(256);
      EXPECT_FALSE(SaveSettingsFile());
    }
    ASSERT_EQ(dialogs.calls.size(), size_t(c.overwriteQuestions) + 1);
    const MessageDialogRequest& failure = dialogs.calls.back();
    EXPECT_EQ(failure.caption, "Сохранение файла");
    EXPECT_EQ(failure.text, "Не удалось сохранить или создать файл\n" + c.chosen.toStdString());
    EXPECT_EQ(failure.kind, 4);
    EXPECT_TRUE(ConfigChanged);
    EXPECT_TRUE(Row(3, "Время срабат., с")->Changed);
  }
  EXPECT_EQ(ReadBytes(folder.Path() / "old.rvk"), "old settings");
  EXPECT_EQ(ReadBytes(folder.Path() / "old.xml"), "old settings");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 4);
  EXPECT_TRUE(fs::is_directory(folder.Path() / "dir.rvk"));
  EXPECT_TRUE(fs::is_empty(folder.Path() / "dir.rvk"));
  EXPECT_EQ(ReadBytes(folder.Path() / "plain"), "x");
}

TEST_F(SettingsFileTest, SaveWithoutConfigurationOrArchive) {
  EXPECT_FALSE(SaveSettingsFile());
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].text, "Нет открытой конфигурации.");
  EXPECT_EQ(dialogs.calls[0].kind, 3);

  OpenFixture();
  TempFolder folder;
  platform::WriteFileAtomically(folder.Path() / "Проекты", "a file where the folder should be");
  files.SetArchiveDir(folder.Text());
  EXPECT_FALSE(SaveSettingsFile());
  EXPECT_TRUE(fileDialogs.requests.empty());
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].text, "Ошибка!\nВозможно диск защищен от записи");
  EXPECT_EQ(dialogs.calls[1].kind, 4);
}

// Names read from the configuration never lead out of the archive; each
// still gets a level of its own.
TEST_F(SettingsFileTest, SiteNamesCannotLeaveTheArchive) {
  OpenFixture();
  Row(2, "Объект")->ValueEdit->setText("..");
  Row(2, "Подстанция")->ValueEdit->setText("a/../../b");
  const QString folder = archive.Text() + "Проекты/__/a_.._.._b/Ввод 10кВ Т1/ПРК-10М-4217/Уставки/";
  fileDialogs.Choose(folder + "f.rvk");
  ASSERT_TRUE(SaveSettingsFile());
  EXPECT_EQ(fileDialogs.requests.at(0).Folder, folder);
  EXPECT_TRUE(fs::is_regular_file(P(folder + "f.rvk")));
  // The save went to the device's own folder, so Path.ini names the site as it is.
  platform::IniFile ini;
  ASSERT_TRUE(ini.Load(P(folder + "Path.ini")));
  EXPECT_EQ(ini.ReadString("Dirs", "Object", "?"), "..");
  EXPECT_EQ(ini.ReadString("Dirs", "Substation", "?"), "a/../../b");
  EXPECT_EQ(ini.ReadString("Dirs", "Device", "?"), "ПРК-10М-4217");
}

TEST_F(SettingsFileTest, QuerySaveConfiguration) {
  const struct {
    const char* what;
    bool changed, readNotSaved;
    std::vector<DialogAnswer::Action> answers;
    bool chooseFile;
    bool result;          // closed
    bool fileWritten;
    const char* question; // second line; "" no question
  } cases[] = {
      {"unchanged", false, false, {}, false, true, false, ""},
      {"changed, Нет", true, false, {DialogAnswer::PressNo}, false, true, false, "была изменена. Сохранить?"},
      {"changed, Отмена", true, false, {DialogAnswer::PressCancel}, false, false, false, "была изменена. Сохранить?"},
      {"changed, closed itself", true, false, {}, false, false, false, "была изменена. Сохранить?"},
      {"changed, Да, saved", true, false, {DialogAnswer::PressYes, DialogAnswer::PressYes}, true, true, true,
       "была изменена. Сохранить?"},
      // The user wanted the edits kept: a save abandoned in the file dialog
      // keeps the configuration open.
      {"changed, Да, dialog cancelled", true, false, {DialogAnswer::PressYes}, false, false, false,
       "была изменена. Сохранить?"},
      {"read, Да, saved", false, true, {DialogAnswer::PressYes, DialogAnswer::PressYes}, true, true, true,
       "была считана с устройства но не сохранена. Сохранить?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseConfiguration();
    OpenFixture();
    dialogs.calls.clear();
    if (c.changed) Type(Row(3, "Время срабат., с")->ValueEdit, "0.9");
    ReadNotSaved = c.readNotSaved;
    ConfigChanged = c.changed;
    for (auto a : c.answers) dialogs.Then(a);
    const QString name = archive.Text() + "q.rvk";
    fs::remove(P(name));
    if (c.chooseFile) fileDialogs.Choose(name);

    EXPECT_EQ(QuerySaveConfiguration(), c.result);
    EXPECT_EQ(MenuCount == 0, c.result);
    EXPECT_EQ(fs::exists(P(name)), c.fileWritten);
    if (!c.result) {
      EXPECT_EQ(ConfigChanged, c.changed);
    }
    if (std::string(c.question).empty()) {
      EXPECT_TRUE(dialogs.calls.empty());
    } else {
      ASSERT_FALSE(dialogs.calls.empty());
      EXPECT_EQ(dialogs.calls[0].caption, "Закрытие конфигурации");
      EXPECT_EQ(dialogs.calls[0].text, std::string("Текущая конфигурация ПРК-10М\n") + c.question);
      EXPECT_EQ(dialogs.calls[0].kind, 2);
      EXPECT_EQ(dialogs.calls[0].buttons, 4);
    }
    fileDialogs.answers.clear();
    dialogs.answers.clear();
  }
}

// A row typed back to its own value is unmarked alone: an edit left in
// another row still brings the question when the configuration is closed.
TEST_F(SettingsFileTest, OnlyTheLastChangedRowGoneBackEndsTheCloseQuestion) {
  const struct {
    const char* what;
    bool tripTypedBack;
    size_t questions;
  } cases[] = {
      {"МТЗ-1 edited, reset time typed as it was", false, 1},
      {"both typed back", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenFixture();
    dialogs.calls.clear();
    TMenuPanel* trip = Row(3, "Время срабат., с");
    TMenuPanel* reset = Row(2, "Время сброса, с");
    Type(trip->ValueEdit, "0.9");
    SendKey(trip->ValueEdit, Qt::Key_Return);
    Type(reset->ValueEdit, reset->CurrentEdit->text());
    SendKey(reset->ValueEdit, Qt::Key_Return);
    EXPECT_FALSE(reset->Changed);
    EXPECT_TRUE(trip->Changed);
    if (c.tripTypedBack) {
      Type(trip->ValueEdit, trip->CurrentEdit->text());
      SendKey(trip->ValueEdit, Qt::Key_Return);
      EXPECT_FALSE(trip->Changed);
    }
    EXPECT_EQ(ConfigChanged, !c.tripTypedBack);

    dialogs.Then(DialogAnswer::PressNo);
    EXPECT_TRUE(QuerySaveConfiguration());
    EXPECT_EQ(MenuCount, 0);
    ASSERT_EQ(dialogs.calls.size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(dialogs.calls[0].text, "Текущая конфигурация ПРК-10М\nбыла изменена. Сохранить?");
    }
    dialogs.answers.clear();
  }
}

TEST_F(SettingsFileTest, SaveFailureInQueryKeepsTheConfiguration) {
  OpenFixture();
  Type(Row(3, "Время срабат., с")->ValueEdit, "0.9");
  TempFolder folder;
  platform::WriteFileAtomically(folder.Path() / "plain", "x");
  dialogs.Then(DialogAnswer::PressYes);
  fileDialogs.Choose(folder.Text() + "plain/q.rvk");
  EXPECT_FALSE(QuerySaveConfiguration());
  EXPECT_EQ(MenuCount, 9);
  EXPECT_TRUE(ConfigChanged);
  EXPECT_EQ(files.ExchangeScope(), 3);
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].text, "Не удалось сохранить или создать файл\n" + folder.Text().toStdString() + "plain/q.rvk");
}

TEST_F(SettingsFileTest, FilesThatAreNoSettingsAreRefused) {
  TempFolder folder;
  const std::string fixture = ReadBytes(FixturePath("prk10m.xml"));
  const std::string kBroken = "Неверный формат файла:\n";
  struct Case {
    std::string name;
    std::string content;
    std::string text = "Неверный формат файла:\n";
    std::string because = "";  // what the message names as wrong (when given here)
  };
  std::vector<Case> cases = {
      {"prk.txt", fixture},                                 // neither rvk nor xml
      {"prk.XML", fixture},                                 // endings compare exactly
      {"garbage.rvk", "this is not base64 @@@", "Неверный формат файла:\n",
       "файл не в кодировке Base64 (неверный знак в строке 1, позиция 20)"},
      {"cut.rvk", Base64FileText(fixture.substr(0, fixture.size() / 2))},
      {"other.xml", "<?xml version=\"1.0\"?><BOOK name=\"x\"/>", "Неверный формат файла:\n",
       "это не файл уставок (корневой элемент BOOK, а не MENU)"},
      {"nomenus.xml", "<?xml version=\"1.0\"?><MENU name=\"x\"/>", "Неверный формат файла:\n",
       "в файле нет ни одного меню уставок"},
      {"missing.rvk", "", "Файл не найден:\n"},
      {"missing.xml", "", "Файл не найден:\n"},
      // Hostile files: a document type (entities could multiply it), a FIFO
      // and a device are refused at once, never waited on or read without end.
      {"doctype.xml", std::string(fixture).insert(fixture.find("<MENU"), "<!DOCTYPE MENU [<!ENTITY e \"x\">]>"),
       "Неверный формат файла:\n", "файл уставок не может содержать описание типа документа (DOCTYPE)"},
      {"fifo.rvk", "(fifo)", "Неверный формат файла:\n", "это не обычный файл (канал, устройство или папка)"},
      // Four million nodes in 16 MiB of text, which would take half a
      // gigabyte and more.
      {"manynodes.xml", [] {
         std::string text = "<?xml version=\"1.0\"?><MENU>";
         for (int i = 0; i < 4'000'000; ++i) text += "<e/>";
         return text + "</MENU>";
       }(),
       "Неверный формат файла:\n", "документ в файле занял бы больше 256 МиБ памяти (слишком много узлов XML)"},
      {"zero.xml", "(/dev/zero)", "Неверный формат файла:\n", "это не обычный файл (канал, устройство или папка)"},
  };
  // Cut short anywhere, in either form: right after a whole menu, inside the
  // root's end tag, inside a tag, inside a value, inside an attribute value.
  const std::size_t menuEnd = fixture.find("</SMENU>", fixture.find("</SMENU>") + 1) + 8;
  const std::size_t inAttribute = fixture.find("name=\"", fixture.find("<SMENU")) + 8;
  for (const std::size_t cut : {menuEnd, fixture.size() - 2, fixture.size() - 4, fixture.find("<V>") + 2,
                                fixture.find("<V>") + 4, inAttribute}) {
    cases.push_back({"cut" + std::to_string(cut) + ".xml", fixture.substr(0, cut)});
    cases.push_back({"cut" + std::to_string(cut) + ".rvk", Base64FileText(fixture.substr(0, cut))});
  }
  // The whole file without its last line end is no broken file.
  for (const char* name : {"whole.xml", "whole.rvk"}) {
    SCOPED_TRACE(name);
    const QString path = folder.Text() + name;
    const std::string whole = fixture.substr(0, fixture.size() - 1);
    platform::WriteFileAtomically(P(path), path.endsWith("rvk") ? Base64FileText(whole) : whole);
    Open(path);
    EXPECT_EQ(MenuCount, 9);
    CloseConfiguration();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    const QString name = folder.Text() + QString::fromStdString(c.name);
    if (c.content == "(fifo)") ASSERT_EQ(::mkfifo(P(name).c_str(), 0600), 0);
    else if (c.content == "(/dev/zero)") fs::create_symlink("/dev/zero", P(name));
    else if (!c.content.empty()) platform::WriteFileAtomically(P(name), c.content);
    Open(name);
    EXPECT_EQ(MenuCount, 0);
    EXPECT_TRUE(MenuPages.empty());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Ошибка открытия файла");
    // The message names the file, then (for a broken file) what is wrong with it.
    const std::string& text = dialogs.calls[0].text;
    if (c.text == "Файл не найден:\n") {
      EXPECT_EQ(text, c.text + name.toStdString());
    } else {
      const std::string head = c.text + name.toStdString() + "\n";
      ASSERT_EQ(text.rfind(head, 0), 0u) << text;
      EXPECT_GT(text.size(), head.size()) << "no reason given";
      if (!c.because.empty()) {
        EXPECT_EQ(text.substr(head.size()), c.because);
      }
    }
    EXPECT_EQ(dialogs.calls[0].kind, 4);
    CloseConfiguration();
  }
}

// A UTF-16 text ends in a two-byte character: a whole one reads, one cut
// short (inside a tag, or inside a character) is refused as cut.
TEST_F(SettingsFileTest, Utf16TextIsCutOnlyWhenItIs) {
  TempFolder folder;
  const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                      "<MENU name=\"ПС 110\"><SMENU name=\"Защита\"/></MENU>\r\n");
  const auto utf16 = [](const QString& s, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : s) {
      const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string because;
  } cases[] = {
      {"le.xml", utf16(text, false), ""},
      {"be.xml", utf16(text, true), ""},
      {"le-cut-tag.xml", utf16(text.left(text.size() - 5), false), "файл обрезан"},
      {"be-cut-tag.xml", utf16(text.left(text.size() - 5), true), "файл обрезан"},
      {"le-cut-char.xml", utf16(text, false).substr(0, utf16(text, false).size() - 3), "файл обрезан"},
      {"be-cut-char.xml", utf16(text, true).substr(0, utf16(text, true).size() - 3), "файл обрезан"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.Text() + c.name;
    ASSERT_TRUE(platform::WriteFileAtomically(P(path), c.bytes));
    QString reason;
    auto doc = ReadSettingsDocument(path, &reason);
    EXPECT_EQ(reason.toStdString(), c.because);
    const TXmlNode* root = doc->RootElement();
    if (c.because.empty()) {
      ASSERT_TRUE(root);
      EXPECT_EQ(root->AttributeValueUtf8("name"), "ПС 110");
    } else {
      EXPECT_TRUE(!root || root->NodeName() != "MENU") << "a cut file read";
    }
  }
}

// A file that begins as Base64 and turns into something else is not cut
// short: the message names where the Base64 ends.
TEST_F(SettingsFileTest, Base64ThatTurnsToJunkIsNamedWithItsFirstBadPlace) {
  TempFolder folder;
  const std::string good = Base64FileText(ReadBytes(FixturePath("prk10m.xml")));
  const std::size_t line = 78;  // 76 characters and CR LF
  auto at = [&](std::size_t lineNo, std::size_t column, const std::string& put) {
    return std::string(good).replace((lineNo - 1) * line + column - 1, put.size(), put);
  };
  const std::string notBase64 = "файл не в кодировке Base64 (неверный знак в строке ";
  struct Case {
    std::string name;
    std::string content;
    std::string because;
  } cases[] = {
      {"junk.rvk", at(3, 10, "#!junk*"), notBase64 + "3, позиция 10)"},
      {"text.rvk", good.substr(0, 2 * line) + "<MENU name=\"x\"></MENU>\r\n", notBase64 + "3, позиция 1)"},
      {"cyrillic.rvk", at(2, 76, "ж"), notBase64 + "2, позиция 76)"},
      {"tail.rvk", good + "\r\n\x01\x02\x03",
       notBase64 + std::to_string(std::count(good.begin(), good.end(), '\n') + 2) + ", позиция 1)"},
      // Padding closes the text: data after it is no Base64 either.
      {"padding.rvk", at(1, 4, "=AAA"), notBase64 + "1, позиция 5)"},
      // Base64 throughout, but its last group is incomplete: cut short.
      {"cutgroup.rvk", good.substr(0, 5 * line + 7), "файл обрезан"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString reason;
    const QString path = folder.Text() + QString::fromStdString(c.name);
    ASSERT_TRUE(platform::WriteFileAtomically(P(path), c.content));
    auto doc = ReadSettingsDocument(path, &reason);
    const TXmlNode* root = doc->RootElement();
    EXPECT_TRUE(!root || root->NodeName() != "MENU") << "a broken file opened";
    EXPECT_EQ(reason.toStdString(), c.because);
  }
}

TEST_F(SettingsFileTest, OpeningAnotherFileAsksAboutTheChangedOne) {
  OpenFixture();
  Type(Row(3, "Время срабат., с")->ValueEdit, "0.9");
  ConfigChanged = true;
  dialogs.Then(DialogAnswer::PressCancel);
  Open(QString::fromStdString(FixturePath("prk10m.rvk")));
  EXPECT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(Row(3, "Время срабат., с")->ValueEdit->text(), "0.9");  // still the edited configuration

  dialogs.Then(DialogAnswer::PressNo);
  Open(QString::fromStdString(FixturePath("prk10m.rvk")));
  EXPECT_EQ(MenuCount, 9);
  EXPECT_EQ(Row(3, "Время срабат., с")->ValueEdit->text(), "0.3");
}

TEST_F(SettingsFileTest, OpenDialogStartsInTheProjectsFolder) {
  fileDialogs.Cancel();
  OpenSettingsFileDialog();
  fs::create_directory(archive.Path() / "Проекты");
  files.rirev = true;
  fileDialogs.Choose(QString::fromStdString(FixturePath("prk10m.rvk")));
  OpenSettingsFileDialog();

  ASSERT_EQ(fileDialogs.requests.size(), 2u);
  EXPECT_FALSE(fileDialogs.requests[0].Save);
  EXPECT_EQ(fileDialogs.requests[0].Folder, archive.Text());
  EXPECT_EQ(fileDialogs.requests[0].Filter, "Файл уставок (*.rvk)|*.rvk");
  EXPECT_EQ(fileDialogs.requests[1].Folder, archive.Text() + "Проекты/");
  EXPECT_EQ(fileDialogs.requests[1].Filter, "Файл уставок (*.rvk;*.xml)|*.rvk;*.xml");
  EXPECT_EQ(MenuCount, 9);
  EXPECT_TRUE(files.headPanelVisible);
}

}  // namespace

namespace {

// A settings file holding more than the settings keep opens. Whatever a save
// of it will not write back is named, with its line and where it stands, by
// the first save that would drop it, on every path to a save (here the
// question before the configuration is closed); "Отмена" there writes
// nothing and keeps the configuration, "Да" saves the settings alone. Asked
// once for the opened file, and again for a file opened anew. Fields written
// in the other form (an attribute as an element) are kept and not named.
TEST_F(SettingsFileTest, WhatASaveWillNotKeepIsNamedByTheFirstSave) {
  std::string text = ReadBytes(FixturePath("prk10m.xml"));
  // Places in the text as it is at the time.
  const auto find = [&text](const std::string& what, std::size_t from = 0) {
    const std::size_t at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text.size() : at;
  };
  const auto menuAt = [&] { return find("<SMENU name=\"\xCA\xCE\xCD\xD4"); };  // "КОНФ..." in code page 1251
  const auto objectAt = [&] { return find("<S name=", menuAt()); };
  const auto substationAt = [&] { return find("<S name=", find("</S>", objectAt())); };
  text.insert(find("<M>"), "<X/>");                                        // in the first internal logic signal
  text.insert(find(">", menuAt()), " lang=\"ru\"");                        // on a menu
  text.insert(objectAt(), "<HELP>see the manual</HELP>\n\t\t");            // among its items
  text.erase(find(" id=\"131073\"", objectAt()), 13);                      // the item's id as an element,
  text.insert(find("<D>", objectAt()), "<id>131073</id><L>a;b;</L>");      // and a list a string has no use for
  text.insert(find("</D>", objectAt()), "<!-- was 12 -->tail");            // beside its default
  text.insert(find("<V>", objectAt()), "<?check done?>");
  text.insert(find("\n", substationAt()), "junk");                         // beside the next item's values
  text += "<!-- end 1 -->\n<!-- end 2 -->\n<!-- end 3 -->\n";
  const auto line = [&text](const std::string& what) {
    return "строка " + std::to_string(std::count(text.begin(), text.begin() + long(text.find(what)), '\n') + 1);
  };
  const std::string menu = "в меню «КОНФИГУРАЦИЯ   УСТРОЙСТВА»";
  const std::vector<std::string> parts = {
      line("<X/>") + ": элемент X (в элементе DESCSEL)",
      line("lang=") + ": атрибут lang=«ru» (" + menu + ")",
      line("<HELP>") + ": элемент HELP (" + menu + ")",
      line("<L>a;b;") + ": элемент L (" + menu + ", пункт «Объект»)",
      line("<!-- was") + ": комментарий «was 12» (" + menu + ", пункт «Объект»)",
      line("tail") + ": текст «tail» (" + menu + ", пункт «Объект»)",
      line("<?check") + ": инструкция обработки «check» (" + menu + ", пункт «Объект»)",
      line("junk") + ": текст «junk» (" + menu + ", пункт «Подстанция»)",
      line("<!-- end 1") + ": комментарий «end 1» (вне элемента MENU)",
      line("<!-- end 2") + ": комментарий «end 2» (вне элемента MENU)",
  };
  std::string notice = "В сохраненном файле не останется того, что есть в открытом файле,\nно не входит в уставки:";
  for (const std::string& part : parts) notice += "\n" + part;
  notice += "\nи еще 1\nСохранить без этого?";
  TempFolder folder;
  const QString source = folder.Text() + "extras.xml";
  ASSERT_TRUE(platform::WriteFileAtomically(P(source), text));
  const QString saved = folder.Text() + "saved.rvk";
  const std::string question = "Текущая конфигурация ПРК-10М\nбыла изменена. Сохранить?";

  Open(source);
  ASSERT_EQ(MenuCount, 9);
  EXPECT_TRUE(dialogs.calls.empty()) << "opened without a word";
  ConfigChanged = true;
  // "Отмена": nothing is written, the configuration stays.
  dialogs.Then(DialogAnswer::PressYes).Then(DialogAnswer::PressCancel);
  fileDialogs.Choose(saved);
  EXPECT_FALSE(QuerySaveConfiguration());
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[0].text, question);
  EXPECT_EQ(dialogs.calls[1].caption, "Сохранение файла");
  EXPECT_EQ(dialogs.calls[1].text, notice);
  EXPECT_EQ(dialogs.calls[1].buttons, 3);
  EXPECT_FALSE(fs::exists(P(saved)));
  EXPECT_EQ(MenuCount, 9);
  EXPECT_TRUE(ConfigChanged);
  // "Да": the settings are saved without the rest, and closed.
  dialogs.calls.clear();
  dialogs.Then(DialogAnswer::PressYes).Then(DialogAnswer::PressYes).Then(DialogAnswer::PressYes);
  fileDialogs.Choose(saved);
  EXPECT_TRUE(QuerySaveConfiguration());
  ASSERT_EQ(dialogs.calls.size(), 3u);
  EXPECT_EQ(dialogs.calls[1].text, notice);
  EXPECT_EQ(dialogs.calls[2].text, "Файл успешно сохранен");
  EXPECT_EQ(ReadBytes(P(saved)), ReadBytes(FixturePath("prk10m.rvk")));
  EXPECT_EQ(MenuCount, 0);

  // The same file opened again is asked about again; once agreed, a save
  // writes at once.
  Open(source);
  dialogs.calls.clear();
  for (int i = 0; i < 5; ++i) dialogs.Then(DialogAnswer::PressYes);
  fileDialogs.Choose(saved).Choose(saved);
  EXPECT_TRUE(SaveSettingsFile());
  EXPECT_TRUE(SaveSettingsFile());
  ASSERT_EQ(dialogs.calls.size(), 5u);
  EXPECT_EQ(dialogs.calls[1].text, notice);
  EXPECT_EQ(dialogs.calls[3].text, "Файл: " + saved.toStdString() + " уже существует.\nПерезаписать?");
  EXPECT_EQ(dialogs.calls[4].text, "Файл успешно сохранен");
}

}  // namespace
