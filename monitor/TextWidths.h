#pragma once
// Widths of many short texts in one font, cheaply: the sum of their
// characters' widths (kept once measured for Latin and Cyrillic), which
// kerning only ever makes a little wider than the text drawn. Long lists use
// it to widen their columns to their texts.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <array>
#include <cstdint>

class TTextWidths {
 public:
  explicit TTextWidths(const QFont& font = QFont()) : metrics_(font) { known_.fill(-1); }

  int Of(const QString& text) {
    int sum = 0;
    for (const QChar c : text) {
      const char16_t code = c.unicode();
      if (code >= known_.size()) {
        sum += metrics_.horizontalAdvance(c);
        continue;
      }
      if (known_[code] < 0) known_[code] = static_cast<std::int16_t>(metrics_.horizontalAdvance(c));
      sum += known_[code];
    }
    return sum;
  }

 private:
  QFontMetrics metrics_;
  std::array<std::int16_t, 0x500> known_{};
};
