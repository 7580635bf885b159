#include <QApplication>

#include <gtest/gtest.h>

// One QApplication for every test, as in the programs; offscreen, so that the suite needs no
// display and never shows anything on one that happens to be there.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application{argc, argv};
  return RUN_ALL_TESTS();
}
