// The settings reports: the line layout of rows, both reports of the fixture
// byte for byte against expected files, and the command with its folder,
// dialogs, overwrite question and failures.
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "settings/ArchiveFolders.h"
#include "settings/MainWindowPortSeam.h"
#include "settings/ModbusMap.h"
#include "tests/settings/FolderTree.h"
#include "tests/settings/ModelTestSupport.h"
#include "tests/settings/TypingSupport.h"

namespace fs = std::filesystem;

namespace {

// A fixed stamp stands in for the report's time line, so reports can be compared byte for byte
// with the expected files.
const char kStamp[] = "01.01.2026  00:00:00 ";

// Reads the file's bytes without conversion, so CR LF line ends and code-page bytes are compared
// exactly as written.
std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

// --- line layout -------------------------------------------------------------

TReportRow Row(const char* num, const char* name, TLineType type) {
  // Sets only number, name and line type. Every other field keeps TReportRow's defaults, which the
  // expected lines (register 0x0000, empty value) rely on.
  TReportRow row;
  row.Num = QString::fromUtf8(num);
  row.Name = QString::fromUtf8(name);
  row.LineType = type;
  return row;
}

// ReportRowLine with false gives the protocol line: number, name and value. With true it gives the
// map line: the name with its step, the register in hex, a format code, and the limits or entries.
TEST(ReportRowLine, LayoutOfEveryKindInBothReports) {
  TReportRow floatRow = Row("12", "Уставка", Ffloat);
  floatRow.Digits = 2;
  floatRow.MinValue = 0.5;
  floatRow.MaxValue = 100;
  floatRow.MbAddr = 256;
  // The trimmed step is appended to the name as "x0.01" in the map. The limits are shown in step
  // units: 0.5 and 100 at two places become 50..10000.
  floatRow.Step = QStringLiteral(" 0.01 ");
  floatRow.ValueText = QStringLiteral("7.50");

  TReportRow halfRow = Row("3", "T", Ffloat);
  halfRow.Digits = 1;
  // At one place 0.25 becomes 2.5, which rounds to 2, and -0.75 becomes -7.5, which rounds to -8.
  // A minimum above the maximum is still written in the given order.
  halfRow.MinValue = 0.25;   // 2.5: the even neighbour 2
  halfRow.MaxValue = -0.75;  // -7.5: the even neighbour -8
  halfRow.MbAddr = 0x0abc;

  TReportRow selRow = Row("7", "Режим", Fsel);
  selRow.SelEntries = {QStringLiteral("Выведено"), QStringLiteral("Введено")};
  selRow.SelText = QStringLiteral("Введено");
  selRow.MbAddr = 0x10;

  TReportRow phases = Row("10", "Фазы", Fphases);
  phases.SelText = QStringLiteral("Ia1");
  phases.Phase2Text = QStringLiteral("Ib1");
  phases.Phase3Text = QStringLiteral("Ic1");
  TReportRow twoPhases = phases;
  twoPhases.PhaseCount = 2;
  TReportRow threePhases = phases;
  threePhases.PhaseCount = 3;

  TReportRow bits = Row("4", "Инверсия", Fbitfield);
  bits.Bits = QStringLiteral("0110");
  TReportRow text = Row("1", "Объект", Fstring);
  text.ValueText = QStringLiteral("ЦЭС");
  TReportRow discrete = Row("5", "Сигнал", Fdiscrete);
  discrete.SelText = QStringLiteral("ДВ1");
  TReportRow order = Row("2", "Код заказа", ForderCode);
  order.ValueText = QStringLiteral("ПРК10М-В2-51");
  TReportRow longName = Row("11", "Очень длинное название уставки", FlistSel);
  longName.SelText = QStringLiteral("Схема");

  struct Case {
    const char* what;
    TReportRow row;
    const char* protocol;
    const char* map;
  };
  // Padding counts the TAB as one character: ":" ends at column 27, the
  // register at 37.
  const Case cases[] = {
      {"float with a step", floatRow, "\t12. Уставка:              7.50",
       "\t12. Уставка x0.01:        0x0100    F1       50..10000"},
      {"float halves to even, single-digit number", halfRow, "\t 3. T:                    ",
       "\t 3. T:                    0x0ABC    F1       2..-8"},
      {"selection of two entries", selRow, "\t 7. Режим:                Введено",
       "\t 7. Режим:                0x0010    F1       0-Выведено;1-Введено;"},
      {"one phase", phases, "\t10. Фазы:                 Ia1", "\t10. Фазы:                 0x0000    F2"},
      {"two phases", twoPhases, "\t10. Фазы:                 Ia1; Ib1", "\t10. Фазы:                 0x0000    F2"},
      {"three phases", threePhases, "\t10. Фазы:                 Ia1; Ib1; Ic1",
       "\t10. Фазы:                 0x0000    F2"},
      {"bit field", bits, "\t 4. Инверсия:             0110", "\t 4. Инверсия:             0x0000    F4"},
      {"text", text, "\t 1. Объект:               ЦЭС", "\t 1. Объект:               0x0000    ASCII"},
      {"discrete", discrete, "\t 5. Сигнал:               ДВ1", "\t 5. Сигнал:               0x0000    F3"},
      {"order code", order, "\t 2. Код заказа:           ", "\t 2. Код заказа:           0x0000    "},
      {"name longer than its column", longName, "\t11. Очень длинное название уставки:Схема",
       "\t11. Очень длинное название уставки:0x0000F2"},
  };
  // Each row is formatted for both reports, and SCOPED_TRACE names the case that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReportRowLine(c.row, false).toStdString(), c.protocol);
    EXPECT_EQ(ReportRowLine(c.row, true).toStdString(), c.map);
  }
}

TEST(ReportLines, FileIsCodePage1251WithCrLf) {
  // Each line is encoded in code page 1251 and ends with CR LF, the last and the empty line
  // included. "№" is a single byte in that page.
  EXPECT_EQ(ReportFileBytes({QStringLiteral("Объект:"), QString(), QStringLiteral("№\tx")}),
            "\xCE\xE1\xFA\xE5\xEA\xF2:\r\n\r\n\xB9\tx\r\n");
}

// With no signals in the input, the map leaves out the state-register section and the F3 format
// line. Analog names are listed from 0x0001, and the map still ends with a 0x0020 entry.
TEST(ReportLines, WithoutSignalsTheMapLeavesOutTheirSectionAndF3) {
  TReportInput input;
  input.Stamp = QString::fromLatin1(kStamp);
  input.AnalogSelNames = {QStringLiteral("Нет"), QStringLiteral("Ia1")};
  const QString text = ReportLines(input, true).join('\n');
  EXPECT_FALSE(text.contains(QStringLiteral("Адреса регистров состояния")));
  EXPECT_FALSE(text.contains(QStringLiteral("F3\t\t")));
  EXPECT_TRUE(text.contains(QStringLiteral("\t\t0x0001 - Ia1\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\t\t0x0020 - RL6/DI6")));
  // The protocol ends after the settings.
  EXPECT_EQ(ReportLines(input, false).size(), 10);
}

// --- the fixture --------------------------------------------------------------

class ReportTest : public ModelTest {
 protected:
  // Each test starts from prk10m.xml with its interrelations built. A failed assertion here stops
  // the setup, and gtest then skips the test body.
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(LoadFile("prk10m.xml"));
    ASSERT_TRUE(BuildInterrelations());
  }
  // Collects the report's input from the loaded model, then fixes the stamp and takes the identity
  // from the window, so only the model's values can change the bytes.
  std::string Report(bool map) {
    TReportInput input = CollectReportInput();
    input.Stamp = QString::fromLatin1(kStamp);
    input.Identity = window.FillInfoFromConfig();
    return ReportFileBytes(ReportLines(input, map));
  }
};

TEST_F(ReportTest, BothReportsOfTheFixtureMatchTheirExpectedFiles) {
  EXPECT_EQ(Report(false), ReadBytes(FixturePath("prk10m_protocol.txt")));
  EXPECT_EQ(Report(true), ReadBytes(FixturePath("prk10m_ModBus.txt")));
}

// The values prk10m_odd.xml holds outside their items' descriptions are
// stated as the screen marks them, not as the entry the editor falls back
// to; every other line is that of prk10m.xml, whose values it shares.
TEST_F(ReportTest, TheProtocolStatesTheValuesTheFileHoldsOutsideTheDescription) {
  // Drops the configuration SetUp loaded before loading the odd file in its place.
  CloseConfiguration();
  ASSERT_TRUE(LoadFile("prk10m_odd.xml"));
  ASSERT_TRUE(BuildInterrelations());
  struct Replaced {
    const char* start;  // the line of prk10m.xml's protocol up to its value
    const char* value;
  };
  const Replaced replaced[] = {
      {"\t 6. Modbus четн.:         ", "5 (вне описания)"},
      {"\t15. Вход 4:               ", "12 (вне описания)"},
      {"\t20. Схема ТТ:             ", "5 (вне описания)"},
      {"\t21. Инверсия реле:        ", "0x35 (вне описания)"},
      {"\t23. Время сброса, с:      ", "75 (вне описания)"},
      {"\t24. Коэф. ТТ:             ", "7000"},  // no limits: nothing it could be outside of
      {"\t 1. Фазы:                 ", "Ia1; Ib1; Ua (вне описания)"},  // МТЗ-1's, the first
      {"\t 5. Блокировка от:        ", "2047 (вне описания)"},
  };
  // The expected protocol is decoded and split at CR LF. The empty piece after the final CR LF is
  // removed and checked, and re-encoding adds that line end back.
  std::u16string fixture;
  ASSERT_TRUE(platform::MultiByteToWide(1251, ReadBytes(FixturePath("prk10m_protocol.txt")), fixture));
  QStringList expected = QString::fromStdU16String(fixture).split(QStringLiteral("\r\n"));
  ASSERT_EQ(expected.takeLast(), QString());  // after the last CR LF
  for (const Replaced& r : replaced) {
    SCOPED_TRACE(r.start);
    const QString start = QString::fromUtf8(r.start);
    // The first line with the given start is replaced. The list is ordered so that "1. Фазы" meets
    // МТЗ-1's line first.
    const auto line = std::find_if(expected.begin(), expected.end(),
                                   [&start](const QString& l) { return l.startsWith(start); });
    ASSERT_NE(line, expected.end());
    *line = start + QString::fromUtf8(r.value);
  }
  EXPECT_EQ(Report(false), ReportFileBytes(expected));
}

// The protocol's line of every row, by the text before its value.
QString ProtocolLine(const std::string& report, const QString& start) {
  // Returns an empty string when the report cannot be decoded or no line has the start.
  std::u16string text;
  if (!platform::MultiByteToWide(1251, report, text)) return {};
  for (const QString& line : QString::fromStdU16String(text).split(QStringLiteral("\r\n")))
    if (line.startsWith(start)) return line;
  return {};
}

// A value read outside its item's description and then edited by the user
// is stated as edited: that is what the file and the device will hold.
TEST_F(ReportTest, TheProtocolStatesAnEditedValueNotTheOneReadOutsideTheDescription) {
  CloseConfiguration();
  ASSERT_TRUE(LoadFile("prk10m_odd.xml"));
  ASSERT_TRUE(BuildInterrelations());
  const QString start = QString::fromUtf8("\t23. Время сброса, с:      ");
  // Before editing, the odd value is marked as read outside the description.
  ASSERT_EQ(ProtocolLine(Report(false), start), start + QString::fromUtf8("75 (вне описания)"));
  // Searches every menu's rows by name label. If several rows share the name, the last one is
  // kept.
  TMenuPanel* row = nullptr;
  for (const auto& rows : MenuRows)
    for (TMenuPanel* r : rows)
      if (r->NameLabel->text() == QString::fromUtf8("Время сброса, с")) row = r;
  ASSERT_NE(row, nullptr);
  // Typing and Return make the row validate its text and mark itself Changed. The next report then
  // reads 12.5 with no "(вне описания)" mark.
  Type(row->ValueEdit, QStringLiteral("12.5"));
  SendKey(row->ValueEdit, Qt::Key_Return);
  ASSERT_TRUE(row->Changed);
  EXPECT_EQ(ProtocolLine(Report(false), start).toStdString(), (start + QStringLiteral("12.5")).toStdString());
}

// --- the command ----------------------------------------------------------------

// A fresh folder, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "ravik-report-XXXXXX").string();
    // mkdtemp replaces the X's with a unique name and creates the folder. On failure path_ stays
    // empty, and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Ends in "/", so callers append names directly.
  QString Text() const { return QString::fromStdString(path_.string()) + "/"; }

 private:
  fs::path path_;
};

// Converts through QString::toStdString, which gives UTF-8, for the Cyrillic folder names.
fs::path P(const QString& text) { return fs::path(text.toStdString()); }

// Counts ClearInfo calls and lets a case pretend the configuration is still being read.
class ReportWindow : public TestMainWindow {
 public:
  void ClearInfo() override { ++infoCleared; }
  bool ConfigurationBeingBuilt() const override { return building; }
  int infoCleared = 0;
  bool building = false;
};

class CreateMapTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The code under test reaches the window through MainPort. The archive is pointed at the
    // temporary folder, so every report path lies inside it.
    MainPort = &window;
    CloseConfiguration();
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(FixturePath("prk10m.xml")));
    // release hands the document's raw pointer to LoadMenusFromXml, and the unique pointer no
    // longer deletes it.
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
    window.SetArchiveDir(archive.Text());
  }
  void TearDown() override {
    // Resets MainPort, so no later test reaches this fixture's window after it is destroyed.
    CloseConfiguration();
    MainPort = nullptr;
  }
  // The device's folder the report goes to.
  QString DeviceFolder() const {
    // The device folder is built under the archive from the fixture's identity names.
    return archive.Text() + QStringLiteral("Проекты/ЦЭС Запад/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217/");
  }

  TempFolder archive;
  ReportWindow window;
  ScriptedDialogs dialogs;
  ScriptedFileDialogs files;
};

TEST_F(CreateMapTest, WritesTheMapIntoTheDeviceArchive) {
  const QString folder = DeviceFolder() + QStringLiteral("Протокол/");
  // The name is chosen without an extension, and the command adds ".txt".
  files.Choose(folder + QStringLiteral("карта"));  // ".txt" is added
  CreateModbusMap(true);

  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_TRUE(files.requests[0].Save);
  EXPECT_EQ(files.requests[0].Folder, folder);
  EXPECT_EQ(files.requests[0].FileName, QStringLiteral("ПРК-10М_ModBus.txt"));
  EXPECT_EQ(files.requests[0].Filter, QStringLiteral("*.txt|*.txt"));

  const std::string written = ReadBytes(P(folder + QStringLiteral("карта.txt")));
  const std::string expected = ReadBytes(FixturePath("prk10m_ModBus.txt"));
  // Only the first line, the real time stamp, differs from the expected file. The regex checks its
  // shape, and everything from the first CR LF on must match exactly.
  const std::size_t firstLine = written.find("\r\n");
  ASSERT_NE(firstLine, std::string::npos);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}  \\d\\d:\\d\\d:\\d\\d $"))
                  .match(QString::fromLatin1(written.substr(0, firstLine)))
                  .hasMatch())
      << written.substr(0, firstLine);
  EXPECT_EQ(written.substr(firstLine), expected.substr(expected.find("\r\n")));

  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].caption, "Создание карты памяти");
  EXPECT_EQ(dialogs.calls[0].text, "Карта памяти успешно создана");
  EXPECT_EQ(dialogs.calls[0].kind, 1);
  // The identity of the configuration became the site names; the
  // information window's values were given back; the archive is where the
  // file went.
  EXPECT_EQ(SiteNames[SiteObject], "ЦЭС Запад");
  EXPECT_EQ(SiteNames[SiteSerial], "10М-004217");
  EXPECT_EQ(window.infoCleared, 1);
  EXPECT_EQ(window.ArchiveDir(), archive.Text());
}

TEST_F(CreateMapTest, WithoutItsFolderTheDialogStartsInTheDeviceFolder) {
  ASSERT_TRUE(fs::create_directories(P(DeviceFolder())));
  // "Протокол" exists here as a plain file, not a folder.
  ASSERT_TRUE(platform::WriteFileAtomically(P(DeviceFolder() + QStringLiteral("Протокол")), "a file"));
  files.Cancel();
  CreateModbusMap(false);
  ASSERT_EQ(files.requests.size(), 1u);
  // Because "Протокол" is a file, the dialog opens in the device folder itself, and the protocol's
  // default name has no "_ModBus".
  EXPECT_EQ(files.requests[0].Folder, DeviceFolder());
  EXPECT_EQ(files.requests[0].FileName, QStringLiteral("ПРК-10М.txt"));
  EXPECT_TRUE(dialogs.calls.empty());
}

// A report the user cancels in its save dialog leaves the archive as it was,
// whatever of the device's folders was there already.
TEST_F(CreateMapTest, AReportCancelledMakesNoFolder) {
  const struct {
    const char* what;
    bool map;
    const char* there;  // made before the report; "" nothing
  } cases[] = {
      {"memory map, an archive without its projects folder", true, ""},
      {"protocol, an archive without its projects folder", false, ""},
      {"protocol, the projects folder alone", false, "Проекты"},
      {"memory map, the device's folder without its report folder", true,
       "Проекты/ЦЭС Запад/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217"},
  };
  // Each case empties the archive, makes only the folders it names, and records the tree.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(P(archive.Text()))) fs::remove_all(entry.path());
    if (*c.there) {
      ASSERT_TRUE(fs::create_directories(P(archive.Text()) / c.there));
    }
    const std::vector<std::string> before = FolderTree(P(archive.Text()));
    files.requests.clear();
    files.Cancel();
    CreateModbusMap(c.map);
    ASSERT_EQ(files.requests.size(), 1u);
    // The dialog still proposes the report folder, though it may not exist yet.
    EXPECT_EQ(files.requests[0].Folder, DeviceFolder() + QStringLiteral("Протокол/"));
    // After the cancel the tree is unchanged: nothing was made for the dialog.
    EXPECT_EQ(FolderTree(P(archive.Text())), before);
    EXPECT_TRUE(dialogs.calls.empty());
  }
}

TEST_F(CreateMapTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  struct Case {
    const char* what;
    std::vector<DialogAnswer::Action> answers;
    bool written;
    uint8_t scope;
    std::size_t fileDialogs;
  };
  const Case cases[] = {
      {"yes", {DialogAnswer::PressYes}, true, 1, 1},
      {"no, then the dialog is cancelled", {DialogAnswer::PressNo}, false, 2, 2},
      {"cancel", {DialogAnswer::PressCancel}, false, 3, 1},
      {"closed", {DialogAnswer::CloseBox}, false, 3, 1},
  };
  // The existing file the overwrite question is about, recreated with "old" before each case.
  const QString name = archive.Text() + QStringLiteral("Проекты/протокол.txt");
  ASSERT_TRUE(fs::create_directories(P(archive.Text() + QStringLiteral("Проекты"))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::WriteFileAtomically(P(name), "old"));
    ScriptedDialogs answers;
    for (DialogAnswer::Action action : c.answers) answers.Then(action);
    // Answers the closing success message, which appears only when the file is written.
    answers.Then(DialogAnswer::PressYes);  // the closing message
    ScriptedFileDialogs chosen;
    // The first file dialog picks the existing file, and a second one, opened after No, is
    // cancelled.
    chosen.Choose(name).Cancel();
    window.SetArchiveDir(archive.Text());
    CreateModbusMap(false);

    ASSERT_GE(answers.calls.size(), 1u);
    EXPECT_EQ(answers.calls[0].caption, "Ошибка сохранения файла");
    EXPECT_EQ(answers.calls[0].text, "Файл: " + name.toStdString() + " уже существует.\nПерезаписать?");
    EXPECT_EQ(answers.calls[0].kind, 3);
    EXPECT_EQ(answers.calls[0].buttons, 4);
    // The overwrite answer is left as the exchange scope: 1 after Yes, 2 after No, 3 after Cancel
    // or the close box.
    EXPECT_EQ(window.ExchangeScope(), c.scope);
    EXPECT_EQ(chosen.requests.size(), c.fileDialogs);
    if (c.fileDialogs == 2) {
      // After No the file dialog opens again in the chosen file's folder, proposing its name.
      EXPECT_EQ(chosen.requests[1].Folder, archive.Text() + QStringLiteral("Проекты/"));
      EXPECT_EQ(chosen.requests[1].FileName, QStringLiteral("протокол.txt"));
    }
    const std::string content = ReadBytes(P(name));
    if (c.written) {
      // The stamp line is followed by an empty line and then the protocol's heading, so the new
      // protocol replaced "old".
      EXPECT_EQ(content.find("\r\n\r\n\xCE\xE1\xFA\xE5\xEA\xF2:"), content.find("\r\n")) << "the protocol";
      ASSERT_EQ(answers.calls.size(), 2u);
      EXPECT_EQ(answers.calls[1].text, "Протокол успешно создан");
    } else {
      EXPECT_EQ(content, "old");
      EXPECT_EQ(answers.calls.size(), 1u);
    }
  }
}

// Each failure shows exactly one message with the given caption, text and kind. It leaves the
// archive folder setting as it was and creates no folder.
TEST_F(CreateMapTest, FailuresAreReportedAndWriteNothing) {
  const QString projects = archive.Text() + QStringLiteral("Проекты");
  struct Case {
    const char* what;
    bool map;
    std::function<void(CreateMapTest&)> prepare;
    const char* caption;
    const char* text;
    int kind;
  };
  const Case cases[] = {
      {"no configuration", true, [](CreateMapTest&) { CloseConfiguration(); }, "Создание карты памяти",
       "Нет открытой конфигурации", 3},
      {"configuration still being read", false, [](CreateMapTest& t) { t.window.building = true; },
       "Создание протокола", "Нет открытой конфигурации", 3},
      {"archive folder cannot hold its projects folder", true,
       [](CreateMapTest& t) { t.window.SetArchiveDir(t.archive.Text() + "file/"); }, "Ошибка сохранения файла",
       "Ошибка!\nВозможно диск защищен от записи", 4},
      {"the file cannot be created", true,
       [projects](CreateMapTest& t) { t.files.Choose(projects + QStringLiteral("/нет такой папки/map.txt")); },
       "Создание карты памяти", "Невозможно создать или сохранить карту памяти на диск", 4},
      {"the protocol cannot be created", false,
       [projects](CreateMapTest& t) { t.files.Choose(projects + QStringLiteral("/нет такой папки/p.txt")); },
       "Создание протокола", "Невозможно создать или сохранить протокол на диск", 4},
  };
  // A plain file named "file", so an archive folder "file/" cannot hold a projects folder.
  ASSERT_TRUE(platform::WriteFileAtomically(P(archive.Text() + "file"), "x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloads the configuration a previous case may have closed. The fixture's scripted dialogs
    // persist across cases, which is why their calls are cleared below.
    SetUp();
    // The archive is moved to "other/" first, so any change the command made to it would show.
    window.SetArchiveDir(archive.Text() + "other/");
    // create_directories returns false when an earlier case already made the folder, hence the
    // is_directory alternative.
    ASSERT_TRUE(fs::create_directories(P(archive.Text() + "other/")) || fs::is_directory(P(archive.Text() + "other/")));
    c.prepare(*this);
    const QString archiveBefore = window.ArchiveDir();
    dialogs.calls.clear();
    CreateModbusMap(c.map);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, c.caption);
    EXPECT_EQ(dialogs.calls[0].text, c.text);
    EXPECT_EQ(dialogs.calls[0].kind, c.kind);
    EXPECT_EQ(window.ArchiveDir(), archiveBefore);
    // Undoes the "still being read" case for the cases that follow.
    window.building = false;
  }
  // The failed writes did not create the missing folder they pointed into.
  EXPECT_FALSE(fs::exists(P(projects + QStringLiteral("/нет такой папки"))));
}

}  // namespace
