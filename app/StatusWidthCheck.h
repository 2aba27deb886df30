#pragma once
// The status panel widens for a text that needs more room than it has, and
// telling that takes measuring the text, which is dear next to a device reply.
// Progress texts change with every reply, but only in their digits ("…37%",
// "…38%"): in a font whose digits are all of one width such a text takes the
// room of the one measured before it, which the panel already has. So only a
// text of another shape, or one in another font, is measured.
#include <QFont>
#include <QString>

class TStatusWidthCheck {
 public:
  // Whether `text` in `font` may need more room than the text measured last.
  bool NeedsMeasuring(const QString& text, const QFont& font) const;
  // `text` was measured in `font` and the panel made wide enough for it.
  void Measured(const QString& text, const QFont& font);

 private:
  bool any_ = false;
  QString text_;
  QFont font_;
  bool digitsOfOneWidth_ = false;
};
