#pragma once
// The vector diagram of the measurement window: the geometry of the picture
// (centre, radius, scales, the axes and one arrow per marked row) as plain
// numbers, and a widget that only paints what the geometry says.
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A row that takes part: its name (currents begin with the Latin "I"), the
// secondary value and angle texts and its colour (0xBBGGRR).
struct TDiagramRow {
  std::string name;
  std::string secondary;
  std::string angle;
  std::uint32_t colour = 0;
};

struct TDiagramPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TDiagramPoint&) const = default;
};

struct TDiagramArrow {
  TDiagramPoint start;
  TDiagramPoint end;
  bool head = false;  // the two head lines below are drawn
  TDiagramPoint headLeft;
  TDiagramPoint headRight;
  std::string label;
  TDiagramPoint labelAt;
  std::uint32_t colour = 0;
  int length = 0;
};

struct TDiagramGeometry {
  int width = 0;
  int height = 0;
  int cx = 0;
  int cy = 0;
  int radius = 0;      // R: the outer circle
  int ringStep = 0;    // r: the dotted circles are r, 2r, 3r, 4r
  int penWidth = 1;
  double Imax = 0;
  double Umax = 0;
  std::vector<TDiagramArrow> axes;    // twelve dotted radial lines
  std::vector<TDiagramArrow> arrows;  // one per row
};

// Rounds a scale up with a tenth to spare: 8 gives 9, 100 gives 110, 0.5 gives 0.6.
double DiagramScale(double value);
// One arrow from the centre: angle 0 points right, +90 up; `fromRadius`
// pixels of it next to the centre are left out (the axes).
TDiagramArrow DiagramArrow(int cx, int cy, int length, double angleDegrees, bool head, int fromRadius = 0);
// The picture of a square paint box `side` pixels wide.
TDiagramGeometry VectorDiagramGeometry(int side, const std::vector<TDiagramRow>& rows);
using TDiagramTextSize = std::function<TDiagramPoint(const std::string&)>;

// A text of the picture: its top left corner and its width (x) and height (y).
struct TDiagramText {
  std::string text;
  TDiagramPoint at;
  TDiagramPoint size;
};

// The names of the axes ("0°", "+90°", "-90°", "180°") where the picture
// writes them, in a font whose texts `textSize` measures and whose letters
// rise `ascent` pixels above the line.
std::vector<TDiagramText> DiagramAxisNames(const TDiagramGeometry& geometry, const TDiagramTextSize& textSize,
                                           int ascent);
// Keeps the names of the arrows apart: a name that would lie over the name
// of an earlier arrow (two rows at about one angle) or over one of
// `keepClear` (the axes' names) moves up or down to the nearest place free of
// them, just below the one it met when both are as near; every name stays
// within the picture. `textSize` gives a name's width (x) and height (y).
void SeparateDiagramLabels(TDiagramGeometry& geometry, const TDiagramTextSize& textSize,
                           const std::vector<TDiagramText>& keepClear = {});
// "Imax: 11 A", "Umax: 0 В".
std::string DiagramScaleCaption(bool current, double value);

// Paints the picture it is given; the window computes it.
class TDiagramView : public QWidget {
 public:
  explicit TDiagramView(QWidget* parent = nullptr) : QWidget(parent) {}
  void Show(const TDiagramGeometry& geometry, std::uint32_t background);
  // A picture drawn elsewhere (the breaker panel's).
  void ShowPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};
