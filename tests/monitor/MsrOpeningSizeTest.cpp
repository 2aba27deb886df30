// The measurement window at the sizes it takes: as it opens a panel and
// squeezed to the least the user can make it. Filled as a relay fills it
// (long measurement names, the breaker panel's items, the diagram's marked
// rows), nothing in it is cut or hidden off its side on a laptop's screen;
// on a screen narrower than its panels it is as wide as the screen and they
// scroll (the window layout tests check that scrolling).
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QScreen>
#include <QScrollArea>

#include "monitor/MsrConfig.h"
#include "monitor/MsrDiagram.h"
#include "monitor/UnitMsr.h"
#include "tests/app/AppTestSupport.h"
#include "tests/monitor/MsrWindowSupport.h"
#include "tests/support/TextFit.h"

namespace {

constexpr int kLaptopWidth = 1366;

std::string Lines(const std::vector<std::string>& cut) {
  std::string text;
  for (const std::string& line : cut) text += line + "\n";
  return text;
}

// Whether w lies wholly within the view of every scroll area it is in,
// sideways: a part beyond a view's side is out of the user's sight.
bool InViewSideways(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
      const int left = w->mapTo(area->viewport(), QPoint(0, 0)).x();
      if (left < 0 || left + w->width() > area->viewport()->width()) return false;
    }
  return true;
}

std::string Text(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text().toStdString();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text().toStdString();
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text().toStdString();
  return {};
}

// The shown texts and the diagram's picture that lie off a view's side.
std::string HiddenSideways(const TMsr& msr) {
  std::string hidden;
  for (const QWidget* w : msr.findChildren<QWidget*>())
    if (w->isVisibleTo(&msr) && (textfit::ShowsText(w) || w == msr.Graph) && !InViewSideways(w))
      hidden += textfit::Name(w) + (w == msr.Graph ? " (the diagram)" : " \"" + Text(w) + "\"") + "\n";
  return hidden;
}

// The panels' heads and the top of each box below them, where the user
// finds the rows and the diagram: none lies below the window's bottom.
std::string OutOfSightDown(const TMsr& msr) {
  std::string hidden;
  for (const QWidget* panel : {msr.MsrPanel, msr.ArrowPanel, msr.CtrPanel}) {
    if (!panel->isVisibleTo(&msr)) continue;
    for (const QWidget* box : {static_cast<const QWidget*>(msr.MsrBox), static_cast<const QWidget*>(msr.ArrowBox),
                               static_cast<const QWidget*>(msr.CtrBox)}) {
      if (box->parentWidget() != panel) continue;
      // The box shows at least a row's height of what it holds.
      const int bottom = box->mapTo(&msr, QPoint(0, 0)).y() + 2 * box->fontMetrics().height();
      if (bottom > msr.height() || box->height() < 2 * box->fontMetrics().height())
        hidden += textfit::Name(box) + " in " + textfit::Name(panel) + "\n";
    }
  }
  return hidden;
}

class MsrOpeningSizeTest : public MsrWindowTest {
 protected:
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Rows as a relay gives them: two vectors at one angle, a long name.
  void FillRows() {
    const std::vector<TRowTexts> rows = {
        {"Ia", "1000.50", "5.00", "0", "А", "А"},
        {"Ua", "6.30", "57.70", "0", "кВ", "В"},
        {"Ib", "1000.50", "5.00", "-120", "А", "А"},
        {"Напряжение нулевой последовательности", "-12345.678", "-123.456", "359.99", "кВ", "В"},
    };
    ShowRows(*msr, rows, {{"Ключ управления выключателем", "Дистанционный"}, {"Состояние", "Неисправно"}});
    msr->MsrBox->show();
    for (TMsrData& row : msr->MsrRows)
      if (row.check->isEnabled()) row.check->setChecked(true);
  }
};

TEST_F(MsrOpeningSizeTest, PanelsAreWholeAtTheSizesTheWindowTakes) {
  const struct {
    const char* name;
    int middle;  // 1 the vector diagram, 2 the breaker panel
    bool controls;
  } cases[] = {
      {"vector diagram", 1, false},
      {"breaker panel", 2, false},
      {"vector diagram and controls", 1, true},
      {"breaker panel and controls", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    msr->show();
    Settle();
    FillRows();
    msr->PanelLayout(c.middle, true);
    if (c.middle == 2)
      for (std::size_t i = 0; i < SwitchTable.size(); ++i) msr->AddSwitchItem(i, 1);
    if (c.controls) msr->PanelLayout(3, true);
    Settle();
    msr->DrawVectorDiagram();
    const int screen = msr->screen()->availableGeometry().width();
    for (const std::string size : {"as opened", "squeezed", "squeezed low"}) {
      SCOPED_TRACE(size);
      if (size == "squeezed") msr->resize(1, msr->height());
      if (size == "squeezed low") msr->resize(1, 1);
      Settle();
      EXPECT_GE(msr->height(), 200);
      EXPECT_EQ(Lines(textfit::CutTexts(*msr)), "");
      EXPECT_EQ(OutOfSightDown(*msr), "") << msr->height() << " px high";
      if (screen >= kLaptopWidth)
        EXPECT_EQ(HiddenSideways(*msr), "") << msr->width() << " px wide";
      else
        EXPECT_EQ(msr->frameGeometry().width(), screen);
    }
    msr.reset();
  }
}

}  // namespace
