// main() of every test executable: the Qt application object makes this
// thread the main thread that socket threads and timers hand their work to.
#include <gtest/gtest.h>

#if KESTRAVA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv) {
#if KESTRAVA_TEST_GUI
  // Windows are created on the offscreen platform unless told otherwise.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
