// The program's windows are widgets, so the tests need a QApplication; it
// runs on the offscreen platform unless told otherwise (also when ctest lists
// the tests, which happens without the tests' environment).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
