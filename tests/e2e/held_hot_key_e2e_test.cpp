// The whole program on the test desktop: a capture shortcut held down for
// a while (as a slow hand does) still opens the selection or the window
// picker once it is let go, and the program goes on answering meanwhile.
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>

namespace kelvo {
namespace {

using test::xdotool;

// A shown window with exactly the geometry `expected`, or within `slack`.
bool isShown(const QRect& expected, int slack = 0) { return test::isShown(expected, slack); }

struct HeldShortcut {
  const char* name;
  const char* keys;  // as xdotool names them
  bool area;         // the area selection; else the window picker
};

class HeldHotKeyE2ETest : public ::testing::TestWithParam<HeldShortcut> {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eHeldKey42")));
  }

  void TearDown() override {
    // Never leave a key down on the shared desktop.
    xdotool({QStringLiteral("keyup"), QString::fromUtf8(GetParam().keys)});
  }

  test::SignedInKelvo kelvo;
};

TEST_P(HeldHotKeyE2ETest, AShortcutHeldForTwoSecondsWorksAndTheProgramAnswersMeanwhile) {
  const HeldShortcut shortcut = GetParam();
  const QString keys = QString::fromUtf8(shortcut.keys);
  // The first screen, 1920 x 1080 at X11 (0, 0).
  const QRect firstScreen(0, 0, 1920, 1080);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")}));
  // What the shortcut opens goes to the screen that holds the pointer.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerPosition() == QPoint(960, 540); }, 10000));

  QElapsedTimer held;
  ASSERT_TRUE(xdotool({QStringLiteral("keydown"), keys}));
  held.start();
  // Early in the press, once the program has it, and past the time another
  // program's grab is waited for: the main loop answers both times.
  ASSERT_TRUE(kelvo.waitForLog("is pressed", 10000)) << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.answers(300)) << "the program answers " << held.elapsed() << " ms into the press";
  ASSERT_TRUE(kelvo.waitForLog("The shortcut's keys are held past 1500 ms", 10000)) << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.answers(300)) << "the program answers " << held.elapsed() << " ms into the press";
  ASSERT_TRUE(xdotool({QStringLiteral("keyup"), keys}));

  ASSERT_TRUE(
      QTest::qWaitFor([] { return test::pointerHeldByAnother() && test::keyboardHeldByAnother(); }, 5000))
      << "the program takes the pointer and the keyboard once the keys are up\n"
      << kelvo.log().toStdString();
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("another program")) ||
               kelvo.log().contains(QStringLiteral("Can't pick a window")) ||
               kelvo.log().contains(QStringLiteral("Can't show the selection overlay")))
      << kelvo.log().toStdString();

  if (shortcut.area) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(firstScreen); }, 5000)) << "the selection covers the screen";
    const qsizetype keysTaken = kelvo.log().count(test::SignedInKelvo::overlayTakesKeys);
    // A drag makes the selection.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200"),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QStringLiteral("500"), QStringLiteral("350"), QStringLiteral("mousemove"),
                         QStringLiteral("700"), QStringLiteral("500"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(kelvo.waitForLog("Custom selection completed", 10000)) << kelvo.log().toStdString();
    // The session shows it with its header, 8 above and 28 high.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(QRect(300, 200 - 8 - 28, 400, 28), 1); }, 10000))
        << kelvo.log().toStdString();
    // Escape goes to the overlay once it takes its keys with the keyboard's
    // focus on the selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(test::SignedInKelvo::overlayTakesKeys) > keysTaken; }, 10000))
        << kelvo.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return test::rootGeometry(test::focusedWindow()) == QRect(300, 200, 400, 300); }, 10000))
        << "the selection has the keyboard's focus";
  }

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(QTest::qWaitFor([] { return !test::pointerHeldByAnother(); }, 10000))
      << "Escape frees the pointer\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !isShown(firstScreen); }, 10000))
      << "and ends what the shortcut opened\n"
      << kelvo.log().toStdString();
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(CaptureShortcuts, HeldHotKeyE2ETest,
                         ::testing::Values(HeldShortcut{"SelectArea", "ctrl+shift+1", true},
                                           HeldShortcut{"CaptureWindow", "ctrl+shift+2", false},
                                           HeldShortcut{"RecordWindow", "alt+shift+2", false}),
                         [](const ::testing::TestParamInfo<HeldShortcut>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelvo
