/*
 * Checks and builds names for the project tree and a device's serial number. A name is checked for
 * length first, then for code page 1251, then for the folder-name rules, and the first fault found
 * is returned; NameFaultText gives the message shown for each. The serial helpers deal in
 * zero-padded four-digit numbers from 0000 to 9999.
 */
#include "projects/ProjectNames.h"

#include <charconv>
#include <string>

#include "platform/CodePage.h"
#include "settings/ArchiveFolders.h"

namespace tabrin {

namespace {

// Settings files and Path.ini are written in code page 1251; a character it
// cannot hold would come back as "?", another name than the one shown.
bool FitsCodePage(const QString& name) {
  std::string bytes;
  bool defaultUsed = false;
  // The conversion fails, or defaultUsed is set, when a character has to be replaced; either way
  // the name is refused.
  return platform::WideToMultiByte(1251, name.toStdU16String(), bytes, &defaultUsed) && !defaultUsed;
}

}  // namespace

TNameFault FolderNameFault(const QString& name) {
  if (!FitsCodePage(name)) return TNameFault::NotInCodePage;
  if (!IsSafeFolderName(name.toStdString())) return TNameFault::NotFolderName;
  return TNameFault::None;
}

TNameFault NameFault(const QString& name) {
  // Length comes first, so a long name that also fails the code page reports TooLong.
  return IsNameTooLong(name) ? TNameFault::TooLong : FolderNameFault(name);
}

QString NameFaultText(TNameFault fault) {
  switch (fault) {
    // None has no text and ends with an empty string.
    case TNameFault::None: break;
    case TNameFault::TooLong: return QStringLiteral("Введенное имя слишком длинное.\nМаксимум 13 символов.");
    case TNameFault::NotInCodePage:
      return QStringLiteral("Недопустимое имя.\nИмя содержит символы, которые нельзя\n"
                            "сохранить в файле уставок устройства.");
    case TNameFault::NotFolderName:
      return QStringLiteral("Недопустимое имя.\nИмя не может быть пустым, состоять из точек,\n"
                            "начинаться или кончаться пробелом\n"
                            "и содержать символы /, \\ и управляющие символы.");
  }
  return {};
}

// Text of n characters or fewer gives empty; "12345678" less its last 4 is "1234".
QString TextLessLast(const QString& text, int n) { return text.size() > n ? text.left(text.size() - n) : QString(); }

// Text of n characters or fewer comes back whole.
QString LastChars(const QString& text, int n) { return text.size() > n ? text.right(n) : text; }

QString NumberedGroupName(const QString& base, int counter) {
  const QString number = counter > 0 ? QString::number(counter) : QString();
  const QString text = base + number;
  // A counter of 0 or below adds no number; only the two known bases are shortened, and any other
  // too-long text is returned as it is.
  if (!IsNameTooLong(text)) return text;
  if (base == QStringLiteral("Подстанция")) return QStringLiteral("Подстан.") + number;
  if (base == QStringLiteral("Присоединение")) return QStringLiteral("Присоед.") + number;
  return text;
}

// 7 gives "0007"; a number of five digits keeps all of them, because rightJustified does not cut.
QString FourDigits(int number) { return QString::number(number).rightJustified(4, QLatin1Char('0')); }

std::optional<int> ParseDecimal(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const std::string digits = text.toStdString();
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars fails on a value too large for int, so an overlong run of digits gives no number.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

QString SerialEntry(const QString& text) {
  const std::optional<int> number = ParseDecimal(text);
  // A number above 9999 cannot be four digits, so it gives kBadSerial like a non-number.
  if (!number || *number > 9999) return kBadSerial;
  return FourDigits(*number);
}

std::optional<QString> FirstFreeNumber(const std::function<bool(const QString&)>& taken) {
  // Numbers are tried upwards, so the lowest free one is found; with all 10000 taken there is
  // none.
  for (int number = 0; number <= 9999; ++number) {
    const QString text = FourDigits(number);
    if (!taken(text)) return text;
  }
  return std::nullopt;
}

QString SerialWithNumber(const QString& oldValue, const QString& deviceFolder) {
  const QString old = oldValue.isEmpty() ? QStringLiteral("00000000") : oldValue;
  // An empty old value starts from eight zeros. Old "12345678" with folder "Dev0042" gives "1234"
  // + "0042" = "12340042"; a folder name shorter than 4 characters is used whole.
  return TextLessLast(old, 4) + LastChars(deviceFolder, 4);
}

}  // namespace tabrin
