/*
 * Tells the status panel when a text must be measured: Measured records the last measured text and
 * font, and whether that font's digits 0..9 all advance equally. NeedsMeasuring then skips only
 * texts in that same font that match the recorded text, ignoring digit places when the digits are
 * of equal width.
 */
#include "app/StatusWidthCheck.h"

#include <QFontMetricsF>

namespace {

bool DigitsOfOneWidth(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  for (char digit = '1'; digit <= '9'; ++digit)
    if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) return false;
  return true;
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The same text but for other digits in the same places.
bool SameButDigits(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(IsDigit(a[i]) && IsDigit(b[i]))) return false;
  return true;
}

}  // namespace

bool TStatusWidthCheck::NeedsMeasuring(const QString& text, const QFont& font) const {
  if (!any_ || font != font_) return true;
  // With equal digits, "12%" after "99%" is skipped, but "100%" is measured because its length
  // differs.
  return digitsOfOneWidth_ ? !SameButDigits(text, text_) : text != text_;
}

void TStatusWidthCheck::Measured(const QString& text, const QFont& font) {
  if (!any_ || font != font_) digitsOfOneWidth_ = DigitsOfOneWidth(font);
  any_ = true;
  text_ = text;
  font_ = font;
}
