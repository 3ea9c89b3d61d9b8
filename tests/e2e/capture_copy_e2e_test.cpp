// The whole program on the test desktop, the main road of a screenshot: the
// area hot key opens the selection tool, a drag selects a painted test
// pattern, the overlay's copy shortcut captures it, and the clipboard holds
// the pattern's pixels and the new "Screen Shot" file, which lies in the
// capture folder, or with "saveToFilesOnCopy" off in the internal
// "pasteboard" folder.
#include "clipboard_reader.h"
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <xcb/xcb.h>

#include <optional>

namespace kelvo {
namespace {

using test::xdotool;

// The pattern: four coloured quadrants, each 200 x 150.
const QColor kQuadrants[4] = {QColor(230, 30, 30), QColor(30, 200, 40), QColor(20, 40, 220), QColor(240, 220, 20)};
constexpr int kPatternWidth = 400;
constexpr int kPatternHeight = 300;

// The pattern inside a grey margin of kMargin, so that its window is larger
// than the selection made over the pattern.
constexpr int kMargin = 100;

QImage pattern() {
  QImage image(kPatternWidth + 2 * kMargin, kPatternHeight + 2 * kMargin, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  QPainter painter(&image);
  const int w = kPatternWidth / 2;
  const int h = kPatternHeight / 2;
  painter.fillRect(kMargin, kMargin, w, h, kQuadrants[0]);
  painter.fillRect(kMargin + w, kMargin, w, h, kQuadrants[1]);
  painter.fillRect(kMargin, kMargin + h, w, h, kQuadrants[2]);
  painter.fillRect(kMargin + w, kMargin + h, w, h, kQuadrants[3]);
  return image;
}

// The centre of each quadrant of an image of about the pattern's size shows
// that quadrant's colour.
::testing::AssertionResult showsPattern(const QImage& image) {
  if (image.isNull()) return ::testing::AssertionFailure() << "no image";
  const QPoint centres[4] = {{image.width() / 4, image.height() / 4},
                             {image.width() * 3 / 4, image.height() / 4},
                             {image.width() / 4, image.height() * 3 / 4},
                             {image.width() * 3 / 4, image.height() * 3 / 4}};
  for (int i = 0; i < 4; ++i) {
    const QColor seen = image.pixelColor(centres[i]);
    const QColor wanted = kQuadrants[i];
    if (std::abs(seen.red() - wanted.red()) > 8 || std::abs(seen.green() - wanted.green()) > 8 ||
        std::abs(seen.blue() - wanted.blue()) > 8) {
      return ::testing::AssertionFailure() << "quadrant " << i << " is " << seen.name().toStdString() << ", not "
                                           << wanted.name().toStdString();
    }
  }
  return ::testing::AssertionSuccess();
}

// "Screen Shot ..." files of a folder.
QStringList screenShots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files, QDir::Name);
}

class CaptureCopyE2ETest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("display")).isEmpty()) GTEST_SKIP() << "display is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    if (!QFile::exists(QStringLiteral(KELVO_BINARY_DIR "/tests/core_gui_tests"))) {
      GTEST_SKIP() << "needs core_gui_tests as the clipboard reader";
    }
    // The pattern in a plain window, the pattern itself at X11 (300, 200) on
    // the main screen.
    ASSERT_TRUE(patternFolder.isValid());
    patternFile = patternFolder.filePath(QStringLiteral("pattern.png"));
    ASSERT_TRUE(pattern().save(patternFile));
    viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+200+100"),
                                             QStringLiteral("-borderwidth"), QStringLiteral("0"), patternFile});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    // The selection below is made over the pattern once the screen shows it.
    const QPoint centres[4] = {{400, 275}, {600, 275}, {400, 425}, {600, 425}};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (int i = 0; i < 4; ++i) {
            if (!test::screenShowsColourNear(centres[i], kQuadrants[i], 6, 8)) return false;
          }
          return true;
        },
        20000))
        << "the pattern window shows";

    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eCopyKey42"), [this](UserDefaults& defaults) {
      defaults.setBool(QStringLiteral("saveToFilesOnCopy"), GetParam());
    }));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    if (viewer.state() == QProcess::NotRunning) return;
    viewer.terminate();
    if (!viewer.waitForFinished(5000)) {
      viewer.kill();
      viewer.waitForFinished(5000);
    }
  }

  QTemporaryDir patternFolder;
  QString patternFile;
  QProcess viewer;
  test::SignedInKelvo kelvo;
};

TEST_P(CaptureCopyE2ETest, TheCopyShortcutPutsThePatternOnTheClipboardAndKeepsTheFile) {
  const bool saveToFilesOnCopy = GetParam();
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  const QString pasteboardFolder = kelvo.path(QStringLiteral("data/kelvo/pasteboard"));

  // The area shortcut (Command-Shift-1, Control-Shift-1 here) and a drag over
  // the pattern, X11 (300, 200) to (700, 500), until the session's tools are
  // up.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  QProcess::execute(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), kelvo.path(QStringLiteral("selection.png"))});

  // The overlay takes its shortcuts as soon as the session shows it: no
  // click into the selection is needed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindow(QRect(300, 200, 400, 300)).has_value(); }, 10000))
      << "the annotation window covers the selection";
  // The annotation overlay's copy shortcut, Command-C (Control-C here); the
  // capture toolbar has no copy button. The overlay takes it once the window
  // manager has made its window the active one.
  ASSERT_TRUE(kelvo.waitForLog("The overlay's shortcuts are in force", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  const QString wantedFolder = saveToFilesOnCopy ? captureFolder : pasteboardFolder;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screenShots(wantedFolder).isEmpty(); }, 15000))
      << "a new Screen Shot file in " << wantedFolder.toStdString() << "\n"
      << kelvo.log().toStdString();
  const QStringList files = screenShots(wantedFolder);
  ASSERT_EQ(files.size(), 1);
  if (!saveToFilesOnCopy) {
    EXPECT_TRUE(screenShots(captureFolder).isEmpty()) << "nothing new in the capture folder";
  }
  const QString file = QDir(wantedFolder).filePath(files.first());
  // Written whole under its final name.
  const QImage written(file);
  ASSERT_FALSE(written.isNull()) << file.toStdString();
  EXPECT_LE(std::abs(written.width() - kPatternWidth), 1) << written.width();
  EXPECT_LE(std::abs(written.height() - kPatternHeight), 1) << written.height();
  EXPECT_TRUE(showsPattern(written)) << "the file holds the pattern without the session's controls";

  std::optional<QMap<QString, QByteArray>> clipboard;
  QStringList offered;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        clipboard = test::readClipboard({QStringLiteral("image/png"), QStringLiteral("text/uri-list")}, &offered);
        return clipboard && clipboard->contains(QStringLiteral("image/png"));
      },
      15000))
      << "the clipboard offers the image; it offers " << offered.join(u' ').toStdString() << "\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(showsPattern(QImage::fromData(clipboard->value(QStringLiteral("image/png")), "PNG")));
  const QList<QByteArray> uris = clipboard->value(QStringLiteral("text/uri-list")).trimmed().split('\n');
  ASSERT_FALSE(uris.isEmpty());
  EXPECT_EQ(QUrl(QString::fromUtf8(uris.first().trimmed())).toLocalFile(), file);

  EXPECT_TRUE(QTest::qWaitFor([&] { return !test::shownWindow(QRect(300, 200, 400, 300)); }, 10000))
      << "the copy ends the session";
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

// The desktop ends the program (SIGTERM) right after the copy shortcut,
// while the session's controls are still leaving the screen: the capture is
// written all the same, and the program ends by itself with status 0.
class CaptureCopyQuitE2ETest : public CaptureCopyE2ETest {};

TEST_P(CaptureCopyQuitE2ETest, AQuitRightAfterTheCopyShortcutStillWritesTheCapture) {
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(kelvo.selectArea());
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindow(QRect(300, 200, 400, 300)).has_value(); }, 10000))
      << "the annotation window covers the selection";
  ASSERT_TRUE(kelvo.waitForLog("The overlay's shortcuts are in force", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  ASSERT_TRUE(kelvo.waitForLog("Preparing the capture of the selection", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(kelvo.stop());

  const QStringList files = screenShots(captureFolder);
  ASSERT_EQ(files.size(), 1) << kelvo.log().toStdString();
  const QImage written(QDir(captureFolder).filePath(files.first()));
  EXPECT_TRUE(showsPattern(written)) << "the file holds the pattern without the session's controls";
  EXPECT_TRUE(QDir(captureFolder).entryList({QStringLiteral(".kelvo-*")}, QDir::Files | QDir::Hidden).isEmpty())
      << "no temporary is left";
}

INSTANTIATE_TEST_SUITE_P(IntoTheCaptureFolder, CaptureCopyQuitE2ETest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("AtOnce"); });

INSTANTIATE_TEST_SUITE_P(SaveToFilesOnCopy, CaptureCopyE2ETest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("InTheCaptureFolder") : std::string("InThePasteboardFolder");
                         });

}  // namespace
}  // namespace kelvo
