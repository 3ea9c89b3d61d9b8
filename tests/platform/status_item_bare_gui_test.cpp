// The popover on the bare X server (no window manager, as in kiosk sessions):
// the panels' struts are read by the program itself.
#include "platform/statusitem/popover.h"

#include "capture/desktop_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QTest>

namespace kelvo {
namespace {

class PopoverOnTheBareServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::windowManagerRuns()) << "a test of the bare server: it runs on scripts/test's bare desktop";
    content = new QLabel(QStringLiteral("content"));
    content->setFixedSize(300, 200);
    popover.setContentView(content);
  }

  Popover popover;
  QLabel* content = nullptr;
};

// A panel that keeps 26 pixels at the top of the screen, with no window
// manager to fold that into the screen's available area.
TEST_F(PopoverOnTheBareServerTest, OpensOutOfAPanelsStrut) {
  QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  panel.setGeometry(0, 0, 1920, 26);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QString id = QString::number(panel.winId());
  ASSERT_EQ(QProcess::execute(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), id, QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                               QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                               QStringLiteral("0,0,26,0,0,0,0,0,0,1919,0,0")}),
            0);
  // The point a host reports for a click on its icon: inside the panel.
  popover.show(QRect(1800, 18, 1, 1), false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
  EXPECT_EQ(popover.geometry().top(), 26) << "just under the panel";
  EXPECT_EQ(popover.geometry().right(), 1919) << "kept on the screen";
}

}  // namespace
}  // namespace kelvo
