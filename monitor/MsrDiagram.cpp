#include "monitor/MsrDiagram.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "monitor/MsrFormat.h"

namespace {

constexpr std::uint32_t kAxisColour = 0xC0C0C0;

QColor FromBgr(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

double DiagramScale(double v) {
  const bool small = std::fabs(v) < 1;
  if (small) v *= 10;
  const double s = std::ceil(v + v / 10);
  return small ? s / 10 : s;
}

TDiagramArrow DiagramArrow(int cx, int cy, int length, double angleDegrees, bool head, int fromRadius) {
  TDiagramArrow arrow;
  const double a = (angleDegrees + 90) * std::numbers::pi / 180;
  arrow.length = length;
  arrow.end = {cx + Round(std::sin(a) * length), cy + Round(std::cos(a) * length)};
  arrow.start = fromRadius ? TDiagramPoint{cx + Round(std::sin(a) * fromRadius), cy + Round(std::cos(a) * fromRadius)}
                           : TDiagramPoint{cx, cy};
  arrow.head = head && length > 10;
  if (arrow.head) {
    const double direction = std::atan2(double(arrow.end.y - cy), double(arrow.end.x - cx));
    const double spread = 160 * std::numbers::pi / 180;
    arrow.headLeft = {arrow.end.x + Round(7 * std::cos(direction + spread)), arrow.end.y + Round(7 * std::sin(direction + spread))};
    arrow.headRight = {arrow.end.x + Round(7 * std::cos(direction - spread)), arrow.end.y + Round(7 * std::sin(direction - spread))};
  }
  arrow.labelAt = {arrow.end.x > cx ? arrow.end.x - 15 : arrow.end.x + 2, arrow.end.y < cy ? arrow.end.y - 15 : arrow.end.y + 2};
  return arrow;
}

TDiagramGeometry VectorDiagramGeometry(int side, const std::vector<TDiagramRow>& rows) {
  TDiagramGeometry g;
  g.width = g.height = std::max(0, side);
  g.cx = g.width / 2;
  g.cy = g.height / 2;
  g.radius = g.cx - 5;
  g.ringStep = Round(g.radius / 5.0);
  g.penWidth = g.width > 250 ? 2 : 1;
  for (int k = 0; k < 12; ++k) {
    TDiagramArrow axis = DiagramArrow(g.cx, g.cy, g.radius, 30.0 * k, false, 6);
    axis.colour = kAxisColour;
    g.axes.push_back(axis);
  }
  const auto isCurrent = [](const TDiagramRow& row) { return !row.name.empty() && row.name[0] == 'I'; };
  for (const TDiagramRow& row : rows) {
    const double v = NumberOrZero(row.secondary);
    double& max = isCurrent(row) ? g.Imax : g.Umax;
    if (v > max) max = v;
  }
  g.Imax = DiagramScale(g.Imax);
  g.Umax = DiagramScale(g.Umax);
  for (const TDiagramRow& row : rows) {
    const double scale = isCurrent(row) ? g.Imax : g.Umax;
    const int length = scale == 0 ? 0 : Round(NumberOrZero(row.secondary) * g.radius / scale);
    TDiagramArrow arrow = DiagramArrow(g.cx, g.cy, length, double(IntegerOrZero(row.angle)), true);
    arrow.colour = row.colour;
    arrow.label = row.name;
    g.arrows.push_back(arrow);
  }
  return g;
}

void SeparateDiagramLabels(TDiagramGeometry& g, const std::function<TDiagramPoint(const std::string&)>& textSize) {
  struct Box {
    int left, top, right, bottom;  // right and bottom outside
    bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  };
  std::vector<Box> placed;
  for (TDiagramArrow& arrow : g.arrows) {
    if (arrow.label.empty()) continue;
    const TDiagramPoint size = textSize(arrow.label);
    Box box{arrow.labelAt.x, arrow.labelAt.y, arrow.labelAt.x + size.x, arrow.labelAt.y + size.y};
    // Each step moves it below a label it meets: at most one step per label.
    for (std::size_t step = 0; step <= placed.size(); ++step) {
      const auto met = std::find_if(placed.begin(), placed.end(), [&](const Box& o) { return box.Meets(o); });
      if (met == placed.end()) break;
      box.bottom = met->bottom + size.y;
      box.top = met->bottom;
    }
    if (box.bottom > g.height) {
      box.top = std::max(0, g.height - size.y);
      box.bottom = box.top + size.y;
    }
    arrow.labelAt.y = box.top;
    placed.push_back(box);
  }
}

std::string DiagramScaleCaption(bool current, double value) {
  return current ? "Imax: " + GeneralNumber(value) + " A" : "Umax: " + GeneralNumber(value) + " В";
}

void TDiagramView::Show(const TDiagramGeometry& geometry, std::uint32_t background) {
  const QFont labelFont(QStringLiteral("Arial"), 8);
  const QFontMetrics labelMetrics(labelFont);
  TDiagramGeometry g = geometry;
  SeparateDiagramLabels(g, [&](const std::string& label) {
    return TDiagramPoint{labelMetrics.horizontalAdvance(QString::fromStdString(label)), labelMetrics.height()};
  });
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
  QFont axisFont(QStringLiteral("Arial"), g.radius < 80 ? 7 : 10);
  p.setFont(axisFont);
  p.setPen(QColor(0x80, 0x80, 0x80));
  const QFontMetrics metrics(axisFont);
  p.drawText(g.cx + g.radius - metrics.horizontalAdvance("0°") - 2, g.cy - 2, QString::fromUtf8("0°"));
  p.drawText(g.cx + 3, 5 + metrics.ascent() + 2, QString::fromUtf8("+90°"));
  p.drawText(g.cx + 3, g.height - 8, QString::fromUtf8("-90°"));
  p.drawText(g.cx - g.radius + 3, g.cy - 2, QString::fromUtf8("180°"));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawEllipse(QPoint(g.cx, g.cy), 3, 3);
  // The rows' arrows with their heads and names.
  p.setBrush(Qt::NoBrush);
  p.setFont(labelFont);
  for (const TDiagramArrow& arrow : g.arrows) {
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
  picture_ = picture;
  update();
}

void TDiagramView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
}
