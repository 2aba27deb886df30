/*
 * Turns the measurement rows into the geometry of a vector diagram and paints it.
 * VectorDiagramGeometry places twelve axes and one arrow per row, scaling currents and voltages
 * separately. DiagramAxisNames and SeparateDiagramLabels then fix where the texts go, given only a
 * text measurer, so the whole layout stays plain numbers. TDiagramView::Show runs those two steps
 * with real font metrics on a copy of the geometry, draws everything into a pixmap and hands it to
 * ShowPicture, which keeps it for paintEvent.
 */
#include "monitor/MsrDiagram.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "monitor/MsrFormat.h"

namespace {

// Light grey in the same 0xBBGGRR order as the rows' colours; used for the outer circle, the rings
// and the radial axes.
constexpr std::uint32_t kAxisColour = 0xC0C0C0;

// Colours keep red in the low byte, so the bytes are taken in the reverse of Qt's RGB order.
QColor FromBgr(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Magnitudes below 1 are scaled by ten first so that the ceiling keeps one decimal: 0.5 becomes 5,
// 5.5 rounds up to 6 and comes back as 0.6. A value of 0 stays 0, which the geometry treats as no
// scale.
double DiagramScale(double v) {
  const bool small = std::fabs(v) < 1;
  if (small) v *= 10;
  const double s = std::ceil(v + v / 10);
  return small ? s / 10 : s;
}

TDiagramArrow DiagramArrow(int cx, int cy, int length, double angleDegrees, bool head, int fromRadius) {
  TDiagramArrow arrow;
  // Shifting by 90° turns sin into cos and cos into minus sin, so x grows with cos(angle) and y
  // shrinks with sin(angle): 0° lands at (cx+length, cy) and +90° at (cx, cy−length), which is up
  // on the screen.
  const double a = (angleDegrees + 90) * std::numbers::pi / 180;
  arrow.length = length;
  arrow.end = {cx + Round(std::sin(a) * length), cy + Round(std::cos(a) * length)};
  arrow.start = fromRadius ? TDiagramPoint{cx + Round(std::sin(a) * fromRadius), cy + Round(std::cos(a) * fromRadius)}
                           : TDiagramPoint{cx, cy};
  // Arrows of 10 px or less get no head, since the 7 px head lines would cover most of them.
  arrow.head = head && length > 10;
  if (arrow.head) {
    // The head lines point back from the tip at ±160° from the arrow's own direction. That
    // direction is measured in screen coordinates from the centre to the rounded tip.
    const double direction = std::atan2(double(arrow.end.y - cy), double(arrow.end.x - cx));
    const double spread = 160 * std::numbers::pi / 180;
    arrow.headLeft = {arrow.end.x + Round(7 * std::cos(direction + spread)), arrow.end.y + Round(7 * std::sin(direction + spread))};
    arrow.headRight = {arrow.end.x + Round(7 * std::cos(direction - spread)), arrow.end.y + Round(7 * std::sin(direction - spread))};
  }
  // Horizontally the name moves toward the centre: it goes left of the tip for arrows pointing
  // right and right of it otherwise. Vertically it moves away from the centre: above the tip for
  // arrows pointing up and below it otherwise.
  arrow.labelAt = {arrow.end.x > cx ? arrow.end.x - 15 : arrow.end.x + 2, arrow.end.y < cy ? arrow.end.y - 15 : arrow.end.y + 2};
  return arrow;
}

TDiagramGeometry VectorDiagramGeometry(int side, const std::vector<TDiagramRow>& rows) {
  TDiagramGeometry g;
  // A negative side gives an empty 0×0 picture. The radius keeps 5 px to the edge, matching the
  // outer circle that Show draws from (5,5).
  g.width = g.height = std::max(0, side);
  g.cx = g.width / 2;
  g.cy = g.height / 2;
  g.radius = g.cx - 5;
  // The ring step is a fifth of the radius, so the four dotted rings stop one step inside the
  // outer circle; radius 145 gives step 29 and rings from 29 to 116.
  g.ringStep = Round(g.radius / 5.0);
  g.penWidth = g.width > 250 ? 2 : 1;
  for (int k = 0; k < 12; ++k) {
    // Axes run every 30° and start 6 px out, so they leave the 3 px centre dot clear.
    TDiagramArrow axis = DiagramArrow(g.cx, g.cy, g.radius, 30.0 * k, false, 6);
    axis.colour = kAxisColour;
    g.axes.push_back(axis);
  }
  const auto isCurrent = [](const TDiagramRow& row) { return !row.name.empty() && row.name[0] == 'I'; };
  // Both maxima start at 0, so rows with negative or unreadable values never raise a scale.
  for (const TDiagramRow& row : rows) {
    const double v = NumberOrZero(row.secondary);
    double& max = isCurrent(row) ? g.Imax : g.Umax;
    if (v > max) max = v;
  }
  g.Imax = DiagramScale(g.Imax);
  g.Umax = DiagramScale(g.Umax);
  for (const TDiagramRow& row : rows) {
    const double scale = isCurrent(row) ? g.Imax : g.Umax;
    // Each arrow is its value as a share of its group's scale. With radius 145 and currents
    // peaking at 10, Imax becomes 11 and a 10 A row is round(10·145/11) = 132 px long. A scale of
    // 0 gives zero-length arrows instead of dividing by zero.
    const int length = scale == 0 ? 0 : Round(NumberOrZero(row.secondary) * g.radius / scale);
    TDiagramArrow arrow = DiagramArrow(g.cx, g.cy, length, double(IntegerOrZero(row.angle)), true);
    arrow.colour = row.colour;
    arrow.label = row.name;
    g.arrows.push_back(arrow);
  }
  return g;
}

std::vector<TDiagramText> DiagramAxisNames(const TDiagramGeometry& g, const TDiagramTextSize& textSize, int ascent) {
  const auto name = [&](const char* text, int left, int baseline) {
    // Callers give baselines; subtracting the ascent turns each into the text's top, the form
    // SeparateDiagramLabels compares.
    return TDiagramText{text, {left, baseline - ascent}, textSize(text)};
  };
  // "0°" is right-aligned 2 px inside the circle's right end and "180°" starts 3 px inside its
  // left end, both just above the horizontal axis. "±90°" sit 3 px right of the vertical axis,
  // near the top and the bottom.
  return {name("0°", g.cx + g.radius - textSize("0°").x - 2, g.cy - 2), name("+90°", g.cx + 3, 5 + ascent + 2),
          name("-90°", g.cx + 3, g.height - 8), name("180°", g.cx - g.radius + 3, g.cy - 2)};
}

void SeparateDiagramLabels(TDiagramGeometry& g, const TDiagramTextSize& textSize,
                           const std::vector<TDiagramText>& keepClear) {
  struct Box {
    int left, top, right, bottom;  // right and bottom outside
    // The boxes are half-open, so texts whose edges only touch do not meet.
    bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  };
  std::vector<Box> taken;
  // The axis names claim their boxes first, and each placed name then claims its own, so earlier
  // arrows keep their place and later ones move around them.
  for (const TDiagramText& name : keepClear)
    taken.push_back({name.at.x, name.at.y, name.at.x + name.size.x, name.at.y + name.size.y});
  for (TDiagramArrow& arrow : g.arrows) {
    if (arrow.label.empty()) continue;
    const TDiagramPoint size = textSize(arrow.label);
    // Within the picture sideways and up and down, as far as it is large enough.
    const int left = std::max(0, std::min(arrow.labelAt.x, g.width - size.x));
    // The greatest top that keeps the name inside the picture; it is 0 when the name is taller
    // than the picture.
    const int lowest = std::max(0, g.height - size.y);
    const int wanted = std::clamp(arrow.labelAt.y, 0, lowest);
    const auto at = [&](int top) { return Box{left, top, left + size.x, top + size.y}; };
    const auto free = [&](int top) {
      return top >= 0 && top <= lowest &&
             std::none_of(taken.begin(), taken.end(), [&](const Box& o) { return at(top).Meets(o); });
    };
    // The free places nearest to it lie just below or just above a text it
    // would meet; below goes first.
    int best = wanted;
    if (!free(wanted)) {
      std::optional<int> found;
      // Only vertical moves are tried, with the left edge fixed. The candidate nearest to wanted
      // wins, and at equal distance the larger top, which is the lower place. If no candidate is
      // free, the name stays at wanted even though it overlaps.
      for (const Box& o : taken)
        for (const int top : {o.bottom, o.top - size.y})
          if (free(top) && (!found || std::abs(top - wanted) < std::abs(*found - wanted) ||
                            (std::abs(top - wanted) == std::abs(*found - wanted) && top > *found)))
            found = top;
      if (found) best = *found;
    }
    arrow.labelAt = {left, best};
    taken.push_back(at(best));
  }
}

std::string DiagramScaleCaption(bool current, double value) {
  return current ? "Imax: " + GeneralNumber(value) + " A" : "Umax: " + GeneralNumber(value) + " В";
}

void TDiagramView::Show(const TDiagramGeometry& geometry, std::uint32_t background) {
  const QFont labelFont(QStringLiteral("Arial"), 8);
  const QFontMetrics labelMetrics(labelFont);
  // The geometry is copied because SeparateDiagramLabels moves the arrows' names and the caller's
  // geometry is const.
  TDiagramGeometry g = geometry;
  // Small pictures, with a radius below 80, use the smaller axis font.
  const QFont axisFont(QStringLiteral("Arial"), g.radius < 80 ? 7 : 10);
  const QFontMetrics axisMetrics(axisFont);
  // Each measurer refers to its metrics object rather than copying it. Both metrics objects live
  // until Show returns, and the measurers are used only inside it.
  const auto measure = [](const QFontMetrics& metrics) {
    return [&metrics](const std::string& text) {
      return TDiagramPoint{metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
    };
  };
  // The axis names are placed first, in their own font, so the arrow names can be kept off them.
  const std::vector<TDiagramText> axisNames = DiagramAxisNames(g, measure(axisMetrics), axisMetrics.ascent());
  SeparateDiagramLabels(g, measure(labelMetrics), axisNames);
  // The pixmap is at least 1×1, so a zero-sized geometry still gives a pixmap that can be filled
  // and painted on.
  QPixmap picture(std::max(1, g.width), std::max(1, g.height));
  picture.fill(FromBgr(background));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // Axes: the outer circle, four dotted rings, twelve dotted radial lines.
  p.setPen(QPen(FromBgr(kAxisColour), 1, Qt::SolidLine));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRect(QPoint(5, 5), QPoint(g.width - 5, g.height - 5)));
  p.setPen(QPen(FromBgr(kAxisColour), 1, Qt::DotLine));
  for (int k = 4; k >= 1; --k) p.drawEllipse(QPoint(g.cx, g.cy), k * g.ringStep, k * g.ringStep);
  for (const TDiagramArrow& axis : g.axes) p.drawLine(axis.start.x, axis.start.y, axis.end.x, axis.end.y);
  p.setFont(axisFont);
  p.setPen(QColor(0x80, 0x80, 0x80));
  // drawText takes a baseline, so the stored tops get the ascent added back.
  for (const TDiagramText& name : axisNames)
    p.drawText(name.at.x, name.at.y + axisMetrics.ascent(), QString::fromStdString(name.text));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawEllipse(QPoint(g.cx, g.cy), 3, 3);
  // The rows' arrows with their heads and names.
  p.setBrush(Qt::NoBrush);
  p.setFont(labelFont);
  for (const TDiagramArrow& arrow : g.arrows) {
    // The row arrows use the geometry's pen width, which is 2 px on pictures wider than 250 px.
    p.setPen(QPen(FromBgr(arrow.colour), g.penWidth, Qt::SolidLine));
    p.drawLine(arrow.start.x, arrow.start.y, arrow.end.x, arrow.end.y);
    if (arrow.head) {
      p.drawLine(arrow.end.x, arrow.end.y, arrow.headLeft.x, arrow.headLeft.y);
      p.drawLine(arrow.end.x, arrow.end.y, arrow.headRight.x, arrow.headRight.y);
    }
    p.drawText(arrow.labelAt.x, arrow.labelAt.y + labelMetrics.ascent(), QString::fromStdString(arrow.label));
  }
  p.end();
  ShowPicture(picture);
}

void TDiagramView::ShowPicture(const QPixmap& picture) {
  // update only schedules a repaint; paintEvent then draws the kept pixmap at the widget's top
  // left, and draws nothing until a picture is given.
  picture_ = picture;
  update();
}

void TDiagramView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
}
