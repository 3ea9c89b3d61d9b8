#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <memory>

#include "controls/closeable_outside.h"

namespace kelvo {
namespace {

// A floating picker that hides on a click outside it.
class Picker : public QWidget, public CloseableOutside {
 public:
  using QWidget::QWidget;

 protected:
  QWidget* closeableView() override { return this; }
};

// Counts the presses it receives: the click reaches its target in any case.
class Target : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

class CloseableOutsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The picker's window, with the picker and another target in it.
    window = std::make_unique<Target>();
    window->setGeometry(100, 100, 400, 300);
    picker = new Picker(window.get());
    picker->setGeometry(20, 20, 100, 80);
    other = new Target(window.get());
    other->setGeometry(200, 20, 100, 80);
    // A toolbar in a window of its own, and a window lying over the picker.
    toolbar = std::make_unique<Target>();
    toolbar->setGeometry(600, 100, 200, 40);
    cover = std::make_unique<Target>();
    cover->setGeometry(100, 100, 150, 150);
    for (QWidget* shown :
         {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(toolbar.get()),
          static_cast<QWidget*>(cover.get())}) {
      shown->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    picker->startMonitoringClicksOutside({toolbar.get()});
  }

  std::unique_ptr<Target> window;
  Picker* picker = nullptr;
  Target* other = nullptr;
  std::unique_ptr<Target> toolbar;
  std::unique_ptr<Target> cover;
};

TEST_F(CloseableOutsideTest, AClickInsideThePickerOrTheToolbarKeepsItShown) {
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(50, 40));
  QTest::mouseClick(toolbar.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(toolbar->presses, 1);
}

TEST_F(CloseableOutsideTest, AClickElsewhereHidesItAndStillArrives) {
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(other->presses, 1);
  // Hidden, it stays hidden; the monitor stays until stopped.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(390, 290));
  EXPECT_TRUE(picker->isHidden());
  EXPECT_TRUE(picker->isMonitoringClicksOutside());
  picker->show();
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(picker->isVisible());
}

TEST_F(CloseableOutsideTest, AClickInAnotherWindowOverThePickerIsOutside) {
  // The cover lies over the picker on the screen, but it is not the picker's window.
  const QPoint overPicker = cover->mapFromGlobal(picker->mapToGlobal(QPoint(50, 40)));
  ASSERT_TRUE(cover->rect().contains(overPicker));
  QTest::mouseClick(cover.get(), Qt::LeftButton, {}, overPicker);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(cover->presses, 1);
}

TEST_F(CloseableOutsideTest, TheToolbarCountsInScreenCoordinates) {
  // This point of the picker's window has coordinates that lie within the
  // toolbar in the toolbar's own window; on the screen it is far from it.
  const QPoint point(150, 10);
  ASSERT_TRUE(toolbar->rect().contains(point));
  ASSERT_FALSE(picker->geometry().contains(point));
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, point);
  EXPECT_FALSE(picker->isVisible());
}

TEST_F(CloseableOutsideTest, ClicksThroughTheWindowSystemAreJudgedOnce) {
  // Delivered as the window system delivers them: to the window first, then
  // to the widget under the pointer.
  QWindow* handle = window->windowHandle();
  QTest::mouseClick(handle, Qt::LeftButton, {}, picker->geometry().center());
  QTest::mouseDClick(handle, Qt::LeftButton, {}, picker->geometry().center());
  EXPECT_TRUE(picker->isVisible());
  QTest::mouseClick(handle, Qt::LeftButton, {}, other->geometry().center());
  EXPECT_FALSE(picker->isVisible());
  EXPECT_GE(other->presses, 1);
}

TEST_F(CloseableOutsideTest, OtherButtonsAndAStoppedMonitorChangeNothing) {
  QTest::mouseClick(other, Qt::RightButton, {}, QPoint(10, 10));
  QTest::mouseClick(other, Qt::MiddleButton, {}, QPoint(10, 10));
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(other->presses, 2);
  picker->stopMonitoringClicksOutside();
  EXPECT_FALSE(picker->isMonitoringClicksOutside());
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(picker->isVisible());
  picker->stopMonitoringClicksOutside();  // again: nothing
}

TEST_F(CloseableOutsideTest, RestartingReplacesTheEarlierMonitor) {
  picker->startMonitoringClicksOutside();  // now without the toolbar
  QTest::mouseClick(toolbar.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(picker->isVisible());
  picker->show();
  picker->stopMonitoringClicksOutside();
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(picker->isVisible());  // no earlier monitor left behind
}

}  // namespace
}  // namespace kelvo
