// The whole program on the test desktop, signed in: a screenshot taken with
// the area hot key joins the popover's list of captures, and the popover
// shows it with its thumbnail when the program starts again.
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace kelvo {
namespace {

using test::xdotool;

const QColor kRed(230, 30, 30);
const QColor kGreen(30, 200, 40);

// Red left, green right, in a grey margin of 100; 600 x 500 in all.
QImage pattern() {
  QImage image(600, 500, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  QPainter painter(&image);
  painter.fillRect(100, 100, 200, 300, kRed);
  painter.fillRect(300, 100, 200, 300, kGreen);
  return image;
}

// The popover: a shown window of 350 x 520 and its border.
QStringList screenShots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files, QDir::Name);
}

class CaptureListE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("display")).isEmpty()) GTEST_SKIP() << "display is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) GTEST_SKIP() << "import is missing";
    ASSERT_TRUE(patternFolder.isValid());
    patternFile = patternFolder.filePath(QStringLiteral("pattern.png"));
    ASSERT_TRUE(pattern().save(patternFile));
    // Selection (300, 200)–(700, 500) covers the red and green halves.
    viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+200+100"),
                                             QStringLiteral("-borderwidth"), QStringLiteral("0"), patternFile});
    ASSERT_TRUE(viewer.waitForStarted(10000));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    if (viewer.state() == QProcess::NotRunning) return;
    viewer.terminate();
    if (!viewer.waitForFinished(5000)) viewer.kill();
    viewer.waitForFinished(5000);
  }

  QTemporaryDir patternFolder;
  QString patternFile;
  QProcess viewer;
  test::SignedInKelvo kelvo;
};

TEST_F(CaptureListE2ETest, AScreenshotTakenWithTheHotKeyShowsInThePopoverWithItsThumbnail) {
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eListKey42"), [](UserDefaults& defaults) {
    defaults.setBool(QStringLiteral("saveToFilesOnCopy"), true);
  }));
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  // The viewer shows the pattern where the selection will be.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage desktop = kelvo.desktopShot();
        return test::showsColorNear(desktop, {400, 350}, kRed) && test::showsColorNear(desktop, {600, 350}, kGreen);
      },
      10000))
      << "the pattern is on the desktop";
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screenShots(captureFolder).isEmpty(); }, 15000)) << kelvo.log().toStdString();
  // Ended at once: the file is whole from the moment it has its name.
  EXPECT_TRUE(kelvo.stop());

  // Started again, the popover opens by itself with the capture in the list.
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eListKey42")));
  std::optional<QRect> popover;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000)) << kelvo.log().toStdString();
  const int border = (popover->width() - 350) / 2;
  const QPoint content = popover->topLeft() + QPoint(border, border);
  // The first cell's thumbnail: its left quarter red, its right quarter
  // green, within 3 s.
  const QPoint redSpot = content + QPoint(4 + 38, 120 + 4 + 78);
  const QPoint greenSpot = content + QPoint(4 + 116, 120 + 4 + 78);
  QImage shot;
  const bool shown = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return test::showsColorNear(shot, redSpot, kRed) && test::showsColorNear(shot, greenSpot, kGreen);
      },
      3000);
  shot.save(kelvo.path(QStringLiteral("popover.png")));
  EXPECT_TRUE(shown) << "popover at " << popover->x() << "," << popover->y() << "; "
                     << shot.pixelColor(redSpot).name().toStdString() << " "
                     << shot.pixelColor(greenSpot).name().toStdString() << " (desktop in "
                     << kelvo.path(QStringLiteral("popover.png")).toStdString() << ")";
}

}  // namespace
}  // namespace kelvo
