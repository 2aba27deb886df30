/*
 * Text rules for settings files. FitsSettingsFile checks whether a text survives a save in code
 * page 1251. TextNotFittingSettingsFile and ShortQuote give wording for messages. NameForALine
 * shortens file names on UTF-8 byte boundaries.
 */
#include "settings/SettingsText.h"

#include <string>

#include "platform/CodePage.h"

bool FitsSettingsFile(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
      return false;
  std::string bytes;
  bool defaultUsed = false;
  // False when the conversion fails or had to put in a default character, which means a character
  // outside 1251.
  return platform::WideToMultiByte(1251, text.toStdU16String(), bytes, &defaultUsed) && !defaultUsed;
}

QString TextNotFittingSettingsFile() {
  return QStringLiteral("Недопустимый текст.\nТекст содержит символы, которые нельзя\n"
                        "сохранить в файле уставок устройства.");
}

// Longer than 40 UTF-16 units: 50 keeps the first 40 plus "…".
QString ShortQuote(const QString& text) {
  constexpr qsizetype kLongest = 40;
  return QStringLiteral("«") + (text.size() > kLongest ? text.left(kLongest) + QStringLiteral("…") : text) +
         QStringLiteral("»");
}

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string NameForALine(const std::string& name) {
  constexpr std::size_t kLongest = 160;
  if (name.size() <= kLongest) return name;
  // 80 bytes from each end. A 200-byte name keeps bytes 0–79 and 120–199. A cut landing inside a
  // multi-byte character moves the head back and the tail forward to the character's start.
  std::size_t head = kLongest / 2;
  while (head > 0 && IsUtf8Continuation(name[head])) --head;
  std::size_t tail = name.size() - kLongest / 2;
  while (tail < name.size() && IsUtf8Continuation(name[tail])) ++tail;
  return name.substr(0, head) + "…" + name.substr(tail);
}
