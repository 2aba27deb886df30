// The naming rules of the project tree.
#include <gtest/gtest.h>

#include <set>

#include "projects/ProjectNames.h"
#include "settings/ArchiveFolders.h"

using namespace tabrin;

// A name is at most 13 characters. A safe name is not empty, is not made only of dots, holds no
// slash, backslash or NUL, and has no blank at either end, counting the no-break and ideographic
// spaces. A blank inside the name is allowed.
TEST(ProjectNamesTest, FolderNames) {
  const struct {
    QString name;
    bool safe;
    bool tooLong;
  } cases[] = {
      {"ЦЭС Запад", true, false},
      {"Подстанция10", true, false},
      {"1234567890123", true, false},   // 13 characters fit
      {"12345678901234", true, true},   // 14 do not
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"...", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {QString("a") + QChar(0) + "b", false, false},
      {" ПС", false, false},
      {"ПС ", false, false},
      {QString(QChar(0x00A0)) + "ПС", false, false},  // a no-break space is a blank too
      {"ПС" + QString(QChar(0x00A0)), false, false},
      {"П" + QString(QChar(0x00A0)) + "С", true, false},
      {QString(QChar(0x3000)) + "ПС", false, false},
      {"..ПС", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Safety is checked on the std::string form, and length on the QString form, in characters.
    EXPECT_EQ(IsSafeFolderName(c.name.toStdString()), c.safe);
    EXPECT_EQ(IsNameTooLong(c.name), c.tooLong);
  }
}

TEST(ProjectNamesTest, NumberedGroupNames) {
  const struct {
    QString base;
    int counter;
    QString text;
  } cases[] = {
      {"Объект", 0, "Объект"},
      {"Подстанция", 1, "Подстанция1"},
      {"Подстанция", 10, "Подстанция10"},   // 12 characters: no abbreviation
      {"Подстанция", 1000, "Подстан.1000"},  // would be 14
      {"Присоединение", 0, "Присоединение"},
      {"Присоединение", 1, "Присоед.1"},
      {"Объект", 12345678, "Объект12345678"},  // no short form: left as it is
  };
  // Counter 0 gives the bare base; any other counter is appended. A result over 13 characters uses
  // a short form ending in a dot: "Подстанция1000" has 14 characters, so it becomes
  // "Подстан.1000".
  for (const auto& c : cases) EXPECT_EQ(NumberedGroupName(c.base, c.counter), c.text);
}

TEST(ProjectNamesTest, NumbersAndSerials) {
  const struct {
    QString entry;
    QString serial;
  } entries[] = {{"7", "0007"}, {"0042", "0042"}, {"9999", "9999"}, {"ab", "11111"}, {"$FF", "11111"},
                 {"-1", "11111"}, {"+1", "11111"}, {" 7", "11111"}, {"", "11111"}, {"１", "11111"}};
  // Only ASCII digits are taken, padded to four places. Anything else, including a sign, a blank,
  // an empty entry or a full-width digit, gives "11111".
  for (const auto& c : entries) EXPECT_EQ(SerialEntry(c.entry), c.serial) << c.entry.toStdString();

  const struct {
    QString old;
    QString device;
    QString result;
  } serials[] = {
      {"12345678", "РЗ-1-0042", "12340042"},
      {"", "РЗ-1-0042", "00000042"},
      {"12", "РЗ-1-0042", "0042"},   // shorter than four: nothing of it is kept
      {"1234", "42", "42"},          // a short device text gives what it has
  };
  // The device's number replaces the last four characters of the old serial, and an empty old
  // serial counts as eight zeros: "12345678" with "0042" becomes "12340042".
  for (const auto& c : serials) EXPECT_EQ(SerialWithNumber(c.old, c.device), c.result);

  // A text without a type part gives an empty type, and its number is the whole text.
  EXPECT_EQ(DeviceTypeOf("РЗ-1-0042"), "РЗ-1");
  EXPECT_EQ(DeviceNumberOf("РЗ-1-0042"), "0042");
  EXPECT_EQ(DeviceTypeOf("0042"), "");
  EXPECT_EQ(DeviceNumberOf("42"), "42");
}

TEST(ProjectNamesTest, FreeNumbersRunOutVisibly) {
  std::set<QString> taken = {"0000", "0001", "0003"};
  // The result is the lowest four-digit number the predicate reports free: 0002 here, between the
  // taken 0001 and 0003.
  EXPECT_EQ(FirstFreeNumber([&](const QString& n) { return taken.count(n) > 0; }), QString("0002"));
  // When every number is taken, the result is nullopt rather than a made-up number.
  EXPECT_EQ(FirstFreeNumber([](const QString&) { return true; }), std::nullopt);
}
