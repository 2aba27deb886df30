#include "projects/ProjectNames.h"

#include <charconv>
#include <string>

namespace tabrin {

QString TextLessLast(const QString& text, int n) { return text.size() > n ? text.left(text.size() - n) : QString(); }

QString LastChars(const QString& text, int n) { return text.size() > n ? text.right(n) : text; }

QString NumberedGroupName(const QString& base, int counter) {
  const QString number = counter > 0 ? QString::number(counter) : QString();
  const QString text = base + number;
  if (!IsNameTooLong(text)) return text;
  if (base == QStringLiteral("Подстанция")) return QStringLiteral("Подстан.") + number;
  if (base == QStringLiteral("Присоединение")) return QStringLiteral("Присоед.") + number;
  return text;
}

QString FourDigits(int number) { return QString::number(number).rightJustified(4, QLatin1Char('0')); }

std::optional<int> ParseDecimal(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const std::string digits = text.toStdString();
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

QString SerialEntry(const QString& text) {
  const std::optional<int> number = ParseDecimal(text);
  if (!number || *number > 9999) return kBadSerial;
  return FourDigits(*number);
}

std::optional<QString> FirstFreeNumber(const std::function<bool(const QString&)>& taken) {
  for (int number = 0; number <= 9999; ++number) {
    const QString text = FourDigits(number);
    if (!taken(text)) return text;
  }
  return std::nullopt;
}

QString SerialWithNumber(const QString& oldValue, const QString& deviceFolder) {
  const QString old = oldValue.isEmpty() ? QStringLiteral("00000000") : oldValue;
  return TextLessLast(old, 4) + LastChars(deviceFolder, 4);
}

}  // namespace tabrin
