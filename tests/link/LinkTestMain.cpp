// The link tests deliver port events through the GUI thread's event queue and
// build widgets, so the program needs a QApplication; it runs offscreen unless
// told otherwise (also when ctest lists the tests).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
