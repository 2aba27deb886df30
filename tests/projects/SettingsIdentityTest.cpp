// Identity editing in settings files: what Tabrin writes must open in Ravik
// with every setting but the identity unchanged.
#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"

#include <fstream>
#include <map>
#include <optional>

#include "projects/SettingsIdentity.h"
#include "settings/PathIniFile.h"
#include "tests/projects/ProjectsTestSupport.h"
#include "tests/settings/ModelTestSupport.h"
#include "xml/XmlNode.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

QString Value(const TXmlNode* node) { return QString::fromStdString(node->ValueUtf8()); }

// The value of the item's child `name` ("" when none).
QString ItemName(const TXmlNode* item) {
  for (int k = 0; k < item->ChildCount(); ++k)
    if (item->ChildAt(k)->NameView() == "name") return Value(item->ChildAt(k));
  return {};
}

// Walks two documents side by side: the same nodes with the same names and
// values, except D and V of the items in `changed`, which must hold the
// values given there.
struct TNewValues {
  QString D, V;
};
void ExpectSameExcept(const TXmlNode* before, const TXmlNode* after, const std::map<QString, TNewValues>& changed,
                      QString item = {}) {
  ASSERT_EQ(before->NodeKind(), after->NodeKind());
  ASSERT_EQ(before->NodeName(), after->NodeName());
  // An element's value is the character data among its children.
  const TXmlNode* parent = before->Parent();
  const std::string_view owner =
      parent && before->NodeKind() == xeCharData ? parent->NameView() : before->NameView();
  const bool identity = changed.count(item) > 0 && (owner == "D" || owner == "V");
  if (identity)
    EXPECT_EQ(Value(after), owner == "D" ? changed.at(item).D : changed.at(item).V)
        << item.toStdString() << " " << before->NodeName();
  else
    EXPECT_EQ(before->ValueUtf8(), after->ValueUtf8()) << after->FullPath();
  ASSERT_EQ(before->ChildCount(), after->ChildCount()) << after->FullPath();
  const QString inner = before->NameView() == "S" ? ItemName(before) : item;
  for (int k = 0; k < before->ChildCount(); ++k)
    ExpectSameExcept(before->ChildAt(k), after->ChildAt(k), changed, inner);
}

class SettingsIdentityTest : public ModelTest {
 protected:
  TempFolder folder;
};

}  // namespace

TEST_F(SettingsIdentityTest, RavikOpensTheRewrittenFileWithOnlyTheIdentityChanged) {
  for (const char* fixture : {"prk10m.rvk", "prk10m.xml"}) {
    SCOPED_TRACE(fixture);
    const QString source = QString::fromStdString(FixtureFile(fixture));
    const QString dest = folder.Text() + "ПРК-10М.rvk";
    TIdentity identity;
    identity.Dirs = {"Новый объект", "---", "Ячейка \"5\"", "ПРК-10М-0042"};
    ASSERT_EQ(UpdateSettingsFile(source, dest, identity), TUpdateResult::Saved);

    // The ".rvk" form whatever the source was.
    const std::string bytes = ReadBytes(ToPath(dest));
    EXPECT_EQ(bytes.rfind("PD94bWwg", 0), 0u);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);

    auto before = ReadSettingsDocument(source);
    auto after = ReadSettingsDocument(dest);
    ASSERT_NE(after->RootElement(), nullptr);
    // The serial "10М-004217" keeps all but its last four characters; its
    // default "---" is shorter than four and leaves the number alone.
    ExpectSameExcept(before->RootElement(), after->RootElement(),
                     {{"Объект", {"Новый объект", "Новый объект"}},
                      {"Подстанция", {"---", "---"}},
                      {"Присоединение", {"Ячейка \"5\"", "Ячейка \"5\""}},
                      {"Серийн.номер", {"0042", "10М-000042"}}});

    // Ravik's own loader shows the new identity.
    CloseConfiguration();
    ASSERT_TRUE(LoadMenusFromXml(after.release(), 2));
    EXPECT_EQ(Row(2, "Объект")->CurrentEdit->text(), "Новый объект");
    EXPECT_EQ(Row(2, "Присоединение")->CurrentEdit->text(), "Ячейка \"5\"");
    EXPECT_EQ(Row(1, "Серийн.номер")->CurrentEdit->text(), "10М-000042");
  }
}

TEST_F(SettingsIdentityTest, OrderCodeAndCellsAreReadFromTheServiceMenu) {
  const fs::path base = folder.Path() / "РЗ-1.rvk";
  ASSERT_TRUE(WriteBaseConfiguration(base, BaseConfigurationXml()));
  std::string odd = BaseConfigurationXml();
  odd.replace(odd.find("pos=\"5\""), 7, "pos=\"$FF\"");
  const fs::path oddFile = folder.Path() / "odd.rvk";
  ASSERT_TRUE(WriteBaseConfiguration(oddFile, odd));

  const struct {
    std::string file;
    bool found;
    QString code;
    std::vector<std::pair<int, QString>> cells;
  } cases[] = {
      {base.string(), true, "РЗ1-A5", {{1, "Р"}, {5, "ABЦ"}, {6, "15"}}},
      {oddFile.string(), true, "РЗ1-A5", {{1, "Р"}, {0, "ABЦ"}, {6, "15"}}},  // "$FF" is no position
      {FixtureFile("prk10m.rvk"), false, "", {}},  // its order code is not in a "НАСТРОЙКА" menu
      {(folder.Path() / "missing.rvk").string(), false, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TOrderData data = ReadOrderCodeInfo(QString::fromStdString(c.file));
    EXPECT_EQ(data.Found, c.found);
    EXPECT_EQ(data.OrderCode, c.code);
    ASSERT_EQ(data.OrderCodeCells.size(), c.cells.size());
    for (size_t n = 0; n < c.cells.size(); ++n) {
      EXPECT_EQ(data.OrderCodeCells[n].Pos, c.cells[n].first);
      EXPECT_EQ(data.OrderCodeCells[n].Chars, c.cells[n].second);
    }
  }
}

TEST_F(SettingsIdentityTest, SerialAndOrderCodeFollowTheDeviceAndTheShownCode) {
  const fs::path base = folder.Path() / "РЗ-1.rvk";
  ASSERT_TRUE(WriteBaseConfiguration(base, BaseConfigurationXml()));
  const QString dest = folder.Text() + "out.rvk";
  const struct {
    std::optional<QString> orderCode;
    QString expectedCode;
  } cases[] = {
      {QString("РЗ1-B1"), "РЗ1-B1"},
      {std::nullopt, "РЗ1-A5"},  // no code shown: the file keeps its own, never a stale one
  };
  for (const auto& c : cases) {
    TIdentity identity{{"Объект", "Подстанция1", "---", "РЗ-1-0007"}, c.orderCode};
    ASSERT_EQ(UpdateSettingsFile(QString::fromStdString(base.string()), dest, identity), TUpdateResult::Saved);
    EXPECT_EQ(ReadOrderCodeInfo(dest).OrderCode, c.expectedCode);
    auto doc = ReadSettingsDocument(dest);
    const std::string text = doc->RootTextUtf8();
    // Serial "20240017" keeps "2024"; its empty default becomes eight digits.
    EXPECT_NE(text.find("<D>00000007</D><V>20240007</V>"), std::string::npos) << text;
    EXPECT_NE(text.find("<S name=\"Уставка\" id=\"131076\" type=\"string\" mbaddr=\"56\" linkedMenuIdx=\"0\" "
                        "ro=\"0\"><D>1</D><V>2</V></S>"),
              std::string::npos);
  }
}

TEST_F(SettingsIdentityTest, FailuresAreReportedAndLeaveTheOldFile) {
  const fs::path base = folder.Path() / "РЗ-1.rvk";
  ASSERT_TRUE(WriteBaseConfiguration(base, BaseConfigurationXml()));
  const fs::path plain = folder.Path() / "plain.rvk";
  ASSERT_TRUE(WriteBaseConfiguration(plain, "<?xml version=\"1.0\" encoding=\"windows-1251\"?><MENU name=\"X\">"
                                            "<SMENU name=\"КОНФИГУРАЦИЯ   УСТРОЙСТВА\"><S name=\"Уставка\"><V>1</V></S>"
                                            "</SMENU></MENU>"));
  const fs::path notBase64 = folder.Path() / "broken.rvk";
  platform::WriteFileAtomically(notBase64, "<MENU/>");
  // The disk fills up while the new file is written (as root too).
  const fs::path old = folder.Path() / "old.rvk";
  std::ofstream(old) << "old settings";
  const fs::path old2 = folder.Path() / "old2.rvk";
  platform::WriteFileAtomically(old2, "old settings");

  const TIdentity good{{"Объект", "---", "---", "РЗ-1-0001"}, std::nullopt};
  const TIdentity unwritable{{"对象", "---", "---", "РЗ-1-0001"}, std::nullopt};  // not in code page 1251
  // A control character is in the code page, but the file cannot keep it: it
  // would be written as "?".
  const TIdentity control{{"Объект", "---", "---", "РЗ-1-0001"}, QStringLiteral("РЗ1-A\x01")};
  const struct {
    fs::path source;
    fs::path dest;
    const TIdentity* identity;
    TUpdateResult result;
    bool diskFull = false;
  } cases[] = {
      {folder.Path() / "missing.rvk", old2, &good, TUpdateResult::NotSettings},
      {notBase64, old2, &good, TUpdateResult::NotSettings},
      {plain, old2, &good, TUpdateResult::NoIdentity},
      {base, old, &good, TUpdateResult::WriteFailed, true},
      {base, old2, &unwritable, TUpdateResult::NotEncodable},
      {base, old2, &control, TUpdateResult::NotEncodable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.dest.filename().string());
    std::optional<FileSizeLimit> limit;
    if (c.diskFull) limit.emplace(256);
    EXPECT_EQ(UpdateSettingsFile(QString::fromStdString(c.source.string()), QString::fromStdString(c.dest.string()),
                                 *c.identity),
              c.result);
    limit.reset();
    EXPECT_EQ(ReadBytes(c.dest), "old settings");
  }
}

TEST(PathIniFileTest, WrittenAndReadBackKeepingOtherContent) {
  TempFolder folder;
  const fs::path file = folder.Path() / "Path.ini";
  platform::WriteFileAtomically(file, "[Other]\r\nKey=1\r\n[Dirs]\r\nObject=Старый\r\n");
  std::string error;
  ASSERT_TRUE(WritePathIniDirs(file, {"ЦЭС", "---", "Ввод 1", "РЗ-1-0007"}, &error)) << error;
  EXPECT_EQ(ReadPathIniDirs(file), (TPathIniDirs{"ЦЭС", "---", "Ввод 1", "РЗ-1-0007"}));
  const std::string bytes = ReadBytes(file);
  EXPECT_NE(bytes.find("[Other]\r\nKey=1\r\n"), std::string::npos);
  EXPECT_NE(bytes.find(ToCp1251("Object=ЦЭС\r\n")), std::string::npos);
  // A file without some keys gives "---" for them.
  platform::WriteFileAtomically(file, "[Dirs]\r\nDevice=X-0001\r\n");
  EXPECT_EQ(ReadPathIniDirs(file), (TPathIniDirs{"---", "---", "---", "X-0001"}));
  EXPECT_EQ(ReadPathIniDirs(folder.Path() / "none.ini"), (TPathIniDirs{"---", "---", "---", "---"}));
}
