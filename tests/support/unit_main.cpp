// Test entry for tests that need no display: a QCoreApplication so that the
// main queue, timers and Qt Network work, then GoogleTest.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
