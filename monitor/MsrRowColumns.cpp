// The columns of the measurement and control rows: the usual places, moved
// apart when a name, a unit or a value on the fonts at hand needs more room
// ("Дистанционный", long parameter names), so that nothing is cut and no text
// lies over the next one. The panels grow with their rows.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "monitor/UnitMsr.h"

namespace {

// Room a value box needs for its text: the text, the frame and the box's own margins.
int BoxNeed(const QLineEdit* box) {
  // The 8 adds room for the box's inner margins.
  const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
  return box->fontMetrics().horizontalAdvance(box->text()) + 2 * frame + 8;
}

// Room a caption needs, with a space before the next part.
int LabelNeed(const QLabel* label) {
  // An empty caption takes no room.
  return label->text().isEmpty() ? 0 : label->sizeHint().width() + label->fontMetrics().horizontalAdvance(QLatin1Char(' '));
}

// Columns only widen. The result says whether this one did.
bool Grow(int& column, int need) {
  if (need <= column) return false;
  column = need;
  return true;
}

}  // namespace

void TMsr::FitMsrColumns(TMsrData& row) {
  // Each Grow is placed before "|| grown", so every call runs even once an earlier column has
  // widened.
  bool grown = Grow(msrColumns_.name, LabelNeed(row.name));
  grown = Grow(msrColumns_.primary, BoxNeed(row.primary)) || grown;
  grown = Grow(msrColumns_.unit1, LabelNeed(row.unit1)) || grown;
  grown = Grow(msrColumns_.secondary, BoxNeed(row.secondary)) || grown;
  grown = Grow(msrColumns_.unit2, LabelNeed(row.unit2)) || grown;
  grown = Grow(msrColumns_.angle, BoxNeed(row.angle)) || grown;
  // Other rows and the header move only when a column widened. The row itself is always placed.
  if (grown) {
    for (TMsrData& each : MsrRows)
      if (&each != &row) PlaceMsrParts(each);
    PlaceMsrHead();
  }
  PlaceMsrParts(row);
}

void TMsr::PlaceMsrParts(TMsrData& row) {
  const TMsrColumns& c = msrColumns_;
  // X positions add up from a left margin of 30, with each unit caption 2 px after its box.
  // Example: name 100 and primary 60 put primary at 130 and unit1 at 192.
  const int primary = 30 + c.name;
  const int unit1 = primary + c.primary + 2;
  const int secondary = unit1 + c.unit1;
  const int unit2 = secondary + c.secondary + 2;
  const int angle = unit2 + c.unit2;
  const int empty = angle + c.angle + 2;
  row.name->move(30, 8);
  row.primary->setGeometry(primary, 5, c.primary, 21);
  row.unit1->move(unit1, 8);
  row.secondary->setGeometry(secondary, 5, c.secondary, 21);
  row.unit2->move(unit2, 8);
  row.angle->setGeometry(angle, 5, c.angle, 21);
  row.empty->move(empty, 8);
  row.check->move(empty + 15, 7);
  row.colour->move(empty + 33, 6);
  // The panel never shrinks, is at least 460 wide, and reaches past the colour box.
  const int width = std::max({460, empty + 33 + 19 + 11, row.panel->width()});
  if (row.panel->width() != width) row.panel->resize(width, row.panel->height());
  if (msrContent_->width() < width + 6) msrContent_->resize(width + 6, msrContent_->height());
  // The window is fitted again only when the panel's minimum width rises.
  if (MsrPanel->minimumWidth() < width + 20) {
    MsrPanel->setMinimumWidth(width + 20);
    FitSizeToPanels();
  }
}

void TMsr::PlaceMsrHead() {
  const TMsrColumns& c = msrColumns_;
  const int primary = 30 + c.name;
  // These sums match PlaceMsrParts, so each header sits over its column.
  const int secondary = primary + c.primary + 2 + c.unit1;
  const int angle = secondary + c.secondary + 2 + c.unit2;
  const int check = angle + c.angle + 2 + 15;
  if (msrHeadPrimary_) msrHeadPrimary_->move(primary + 10, msrHeadPrimary_->y());
  if (msrHeadSecondary_) msrHeadSecondary_->move(secondary, msrHeadSecondary_->y());
  if (msrHeadAngle_) msrHeadAngle_->move(angle + 18, msrHeadAngle_->y());
  CheckAll->move(check - 7, CheckAll->y());
  // The button's right edge is kept at x = check + 38.
  ButSoundOff->move(check + 18 + 19 + 1 - ButSoundOff->width(), ButSoundOff->y());
}

void TMsr::FitCtrColumns(TChkData& row) {
  bool grown = Grow(ctrColumns_.name, LabelNeed(row.name));
  grown = Grow(ctrColumns_.value, BoxNeed(row.value)) || grown;
  // The row is placed even when nothing grew.
  PlaceCtrParts(row);
  if (!grown) return;
  // Clock rows share the control columns, so they move too.
  for (TChkData& each : ChkRows) PlaceCtrParts(each);
  for (TChkData& each : clockRows_) PlaceCtrParts(each);
  const int value = 30 + ctrColumns_.name + 2;
  if (ctrHeadValue_) ctrHeadValue_->move(value + 10, ctrHeadValue_->y());
  const int panel = value + ctrColumns_.value + 8;
  // The button is centred in the panel, but never left of 40.
  if (SyncTimeBut) SyncTimeBut->move(std::max(40, (panel - SyncTimeBut->width()) / 2), SyncTimeBut->y());
  ctrContent_->resize(std::max(ctrContent_->width(), panel + 2), ctrContent_->height());
  // Setting the minimum and maximum to the same value fixes the width, never below 290.
  CtrPanel->setMinimumWidth(std::max(290, panel + 32));
  CtrPanel->setMaximumWidth(std::max(290, panel + 32));
  FitSizeToPanels();
}

// Columns go back to their defaults, and the clock rows are forgotten.
void TMsr::ResetRowColumns(bool measurements, bool controls) {
  if (measurements) {
    msrColumns_ = TMsrColumns{};
    MsrPanel->setMinimumWidth(480);
    PlaceMsrHead();
  }
  if (controls) {
    ctrColumns_ = TCtrColumns{};
    clockRows_.clear();
    if (ctrHeadValue_) ctrHeadValue_->move(160, ctrHeadValue_->y());
    CtrPanel->setMinimumWidth(290);
    CtrPanel->setMaximumWidth(290);
  }
}

void TMsr::PlaceCtrParts(TChkData& row) {
  const int value = 30 + ctrColumns_.name + 2;
  row.name->setMaximumWidth(ctrColumns_.name);
  // A name longer than its column is cut to the column's width.
  row.name->resize(std::min(row.name->sizeHint().width(), ctrColumns_.name), row.name->height());
  row.value->setGeometry(value, 5, ctrColumns_.value, 21);
  // The panel is never narrower than 258.
  row.panel->resize(std::max(258, value + ctrColumns_.value + 8), row.panel->height());
}
