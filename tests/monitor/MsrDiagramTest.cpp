// Geometry of the vector diagram: scales, arrow ends, heads and labels.
#include <gtest/gtest.h>

#include "monitor/MsrDiagram.h"

namespace {

TEST(MsrDiagramTest, ScalesLeaveATenthToSpare) {
  const std::pair<double, double> cases[] = {{8.0, 9}, {100, 110}, {0.5, 0.6}, {0, 0}, {0.05, 0.1}, {5.01, 6}, {57.7, 64}};
  for (const auto& [value, scale] : cases) EXPECT_DOUBLE_EQ(DiagramScale(value), scale) << value;
}

TEST(MsrDiagramTest, TwoCurrentsAreScaledToTheLargerOne) {
  const TDiagramGeometry g = VectorDiagramGeometry(250, {{"Ia", "5", "0", 0x0000FF}, {"Ib", "10", "90", 0xFF0000}});
  EXPECT_EQ(g.cx, 125);
  EXPECT_EQ(g.cy, 125);
  EXPECT_EQ(g.radius, 120);
  EXPECT_EQ(g.ringStep, 24);
  EXPECT_EQ(g.penWidth, 1);
  EXPECT_DOUBLE_EQ(g.Imax, 11);
  EXPECT_DOUBLE_EQ(g.Umax, 0);
  ASSERT_EQ(g.arrows.size(), 2u);
  const TDiagramArrow& ia = g.arrows[0];
  EXPECT_EQ(ia.length, 55);  // round(5 x 120 / 11)
  EXPECT_EQ(ia.start, (TDiagramPoint{125, 125}));
  EXPECT_EQ(ia.end, (TDiagramPoint{180, 125}));  // 0 degrees: to the right
  ASSERT_TRUE(ia.head);
  EXPECT_EQ(ia.headLeft, (TDiagramPoint{173, 127}));
  EXPECT_EQ(ia.headRight, (TDiagramPoint{173, 123}));
  EXPECT_EQ(ia.labelAt, (TDiagramPoint{165, 127}));
  EXPECT_EQ(ia.label, "Ia");
  EXPECT_EQ(ia.colour, 0x0000FFu);
  const TDiagramArrow& ib = g.arrows[1];
  EXPECT_EQ(ib.length, 109);                     // round(10 x 120 / 11)
  EXPECT_EQ(ib.end, (TDiagramPoint{125, 16}));   // +90 degrees: up
  EXPECT_EQ(ib.labelAt, (TDiagramPoint{127, 1}));
  EXPECT_EQ(DiagramScaleCaption(true, g.Imax), "Imax: 11 A");
  EXPECT_EQ(DiagramScaleCaption(false, g.Umax), "Umax: 0 В");
}

TEST(MsrDiagramTest, DirectionsHeadsAndAxes) {
  EXPECT_EQ(DiagramArrow(100, 100, 50, -90, true).end, (TDiagramPoint{100, 150}));  // down
  EXPECT_EQ(DiagramArrow(100, 100, 50, 180, true).end, (TDiagramPoint{50, 100}));   // left
  EXPECT_FALSE(DiagramArrow(100, 100, 10, 0, true).head);
  EXPECT_TRUE(DiagramArrow(100, 100, 11, 0, true).head);
  // No marked row: both scales 0 and only the axes.
  const TDiagramGeometry g = VectorDiagramGeometry(300, {});
  EXPECT_EQ(g.penWidth, 2);
  EXPECT_TRUE(g.arrows.empty());
  ASSERT_EQ(g.axes.size(), 12u);
  EXPECT_EQ(g.axes[0].start, (TDiagramPoint{156, 150}));  // six pixels out from the centre
  EXPECT_EQ(g.axes[0].end, (TDiagramPoint{295, 150}));
  EXPECT_EQ(g.axes[3].end, (TDiagramPoint{150, 5}));
  for (const TDiagramArrow& axis : g.axes) EXPECT_FALSE(axis.head);
  // Voltages scale to Umax; a negative largest value leaves the scale at 0.
  const TDiagramGeometry u = VectorDiagramGeometry(250, {{"Ua", "57.7", "0", 0}, {"Ib", "-3", "0", 0}});
  EXPECT_DOUBLE_EQ(u.Umax, 64);
  EXPECT_DOUBLE_EQ(u.Imax, 0);
  EXPECT_EQ(u.arrows[0].length, 108);  // round(57.7 x 120 / 64)
  EXPECT_EQ(u.arrows[1].length, 0);
}

// Rows at one angle: each name below the one before, none over another;
// a name that meets none stays where its arrow puts it.
TEST(MsrDiagramTest, NamesOfArrowsAtOneAngleAreKeptApart) {
  const auto size = [](const std::string& label) { return TDiagramPoint{7 * int(label.size()), 14}; };
  TDiagramGeometry g = VectorDiagramGeometry(312, {{"Ia", "5.00", "0", 0}, {"Ua", "57.70", "0", 0},
                                                   {"Ib", "5.00", "-120", 0}, {"Ic", "5.00", "0", 0}});
  const TDiagramPoint alone = g.arrows[2].labelAt;
  const TDiagramPoint first = g.arrows[0].labelAt;
  SeparateDiagramLabels(g, size);
  EXPECT_EQ(g.arrows[0].labelAt, first);
  EXPECT_EQ(g.arrows[2].labelAt, alone);
  for (std::size_t i = 0; i < g.arrows.size(); ++i)
    for (std::size_t k = i + 1; k < g.arrows.size(); ++k) {
      const TDiagramArrow& a = g.arrows[i];
      const TDiagramArrow& b = g.arrows[k];
      const bool apart = a.labelAt.x + size(a.label).x <= b.labelAt.x || b.labelAt.x + size(b.label).x <= a.labelAt.x ||
                         a.labelAt.y + 14 <= b.labelAt.y || b.labelAt.y + 14 <= a.labelAt.y;
      EXPECT_TRUE(apart) << a.label << " and " << b.label;
    }
  for (const TDiagramArrow& arrow : g.arrows) EXPECT_LE(arrow.labelAt.y + 14, g.height) << arrow.label;
}

// Arrows of full scale at the axes and about them, one or three at an angle,
// on a large and a small picture: every name lies within the picture, over
// no axis name and no other arrow's name.
TEST(MsrDiagramTest, NamesOfArrowsKeepOffTheAxisNames) {
  const auto size = [](const std::string& text) { return TDiagramPoint{7 * int(text.size()), 14}; };
  const auto axisSize = [](const std::string& text) { return TDiagramPoint{6 * int(text.size()), 13}; };
  struct Box {
    std::string text;
    int left, top, right, bottom;
  };
  const auto meet = [](const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  const int angles[] = {90, -90, 0, 180, 270, -180, 85, 95, -85, -95, 5, -5, 175, -175, 60, -120};
  for (const int side : {312, 160})
    for (const int angle : angles)
      for (const int count : {1, 3}) {
        SCOPED_TRACE("side " + std::to_string(side) + ", angle " + std::to_string(angle) + ", " +
                     std::to_string(count) + " arrows");
        std::vector<TDiagramRow> rows;
        for (int k = 0; k < count; ++k)
          rows.push_back({k == 0 ? "Ia" : "Ua" + std::to_string(k), "10", std::to_string(angle), 0});
        TDiagramGeometry g = VectorDiagramGeometry(side, rows);
        const std::vector<TDiagramText> axisNames = DiagramAxisNames(g, axisSize, 10);
        ASSERT_EQ(axisNames.size(), 4u);
        SeparateDiagramLabels(g, size, axisNames);
        std::vector<Box> boxes;
        for (const TDiagramText& name : axisNames)
          boxes.push_back({name.text, name.at.x, name.at.y, name.at.x + name.size.x, name.at.y + name.size.y});
        for (const TDiagramArrow& arrow : g.arrows) {
          const Box box{arrow.label, arrow.labelAt.x, arrow.labelAt.y, arrow.labelAt.x + size(arrow.label).x,
                        arrow.labelAt.y + 14};
          EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= g.width && box.bottom <= g.height)
              << box.text << " at " << box.left << ", " << box.top;
          for (const Box& other : boxes) EXPECT_FALSE(meet(box, other)) << box.text << " over " << other.text;
          boxes.push_back(box);
        }
      }
}

}  // namespace
