// The whole program on the test desktop: the area hot key opens the
// selection tool on the screen under the pointer, a drag makes a selection
// that the capture session shows with its header and size control, and
// Escape ends the session.
#include "signed_in_kelvo.h"
#include "platform/defaults/user_defaults.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>

namespace kelvo {
namespace {

using test::xdotool;

// A shown window with the geometry `expected`, give or take `slack` pixels.
bool isShown(const QRect& expected, int slack = 1) { return test::isShown(expected, slack); }

class CaptureSelectionE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eCaptureKey42")));
  }

  test::SignedInKelvo kelvo;
};

TEST_F(CaptureSelectionE2ETest, TheAreaHotKeyADragAndEscape) {
  // The second screen, 1280 x 1024 at X11 (1920, 0).
  const QRect secondScreen(1920, 0, 1280, 1024);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2560"), QStringLiteral("512")}));
  // The session opens on the screen that holds the pointer.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerPosition() == QPoint(2560, 512); }, 10000));
  // The area shortcut: Command-Shift-1, Control-Shift-1 here.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(secondScreen, 0); }, 10000))
      << "the selection tool covers the screen under the pointer\n"
      << kelvo.log().toStdString();
  // The drag goes to the selection once it holds the pointer and the
  // keyboard.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerHeldByAnother() && test::keyboardHeldByAnother(); }, 10000))
      << kelvo.log().toStdString();
  const qsizetype keysTaken = kelvo.log().count(test::SignedInKelvo::overlayTakesKeys);

  // Drag out X11 (2120, 300) to (2620, 600): 500 x 300 on the second screen.
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2120"), QStringLiteral("300"),
                       QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                       QStringLiteral("2400"), QStringLiteral("450"), QStringLiteral("mousemove"),
                       QStringLiteral("2620"), QStringLiteral("600"), QStringLiteral("mouseup"), QStringLiteral("1")}));

  // The header 8 above the selection and 28 high; the size control 28 x 28
  // inside its top-right corner, 5 from both edges.
  const QRect header(2120, 300 - 8 - 28, 500, 28);
  const QRect sizeControl(2620 - 5 - 28, 300 + 5, 28, 28);
  ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(header) && isShown(sizeControl); }, 10000))
      << "the session shows its header and size control\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(isShown(secondScreen, 0)) << "the selection window covers the second screen";
  // Escape goes to the overlay once it takes the keys with the keyboard's
  // focus on the selection.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(test::SignedInKelvo::overlayTakesKeys) > keysTaken; }, 10000))
      << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return test::rootGeometry(test::focusedWindow()) == QRect(2120, 300, 500, 300); }, 10000))
      << "the selection has the keyboard's focus";
  QProcess::execute(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), kelvo.path(QStringLiteral("session.png"))});

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !isShown(header) && !isShown(sizeControl) && !isShown(secondScreen, 0); },
                              10000))
      << "Escape hides every window of the session\n"
      << kelvo.log().toStdString();
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}


// A user clicks a button as soon as it shows: the click on the screencast
// mode at the moment the capture toolbar appears switches the session to
// screencast, its shutter turns red.
TEST_F(CaptureSelectionE2ETest, AClickOnTheScreencastModeAsTheToolbarAppearsSwitchesToScreencasts) {
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  // Right of the shutter, which stands under the selection's centre.
  ASSERT_TRUE(test::click(607, 537));
  const auto mode = [&] {
    return UserDefaults(kelvo.path(QStringLiteral("config/Kelvo/defaults.json")))
        .stringForKey(QStringLiteral("captureModeType"))
        .value_or(QString());
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return mode() == QLatin1String("screencast"); }, 10000))
      << "the mode is " << mode().toStdString() << "\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::near(kelvo.desktopShot().pixelColor(500, 537), QColor(255, 59, 48), 60); },
                              10000))
      << "the shutter shows the recording red";
}

}  // namespace
}  // namespace kelvo
