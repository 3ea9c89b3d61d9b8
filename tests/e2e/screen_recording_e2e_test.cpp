// The whole program on the test desktop: the area hot key and a drag open
// the capture toolbar; in screencast mode its shutter records the area
// until it is pressed again (or the stop hot key is pressed), its hot keys
// pause and stop it, and the movie lands in the capture folder; quitting
// while recording (SIGTERM, "Quit Kelvo") ends the program by itself and
// still leaves a complete movie.
#include "clipboard_reader.h"
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <xcb/xcb.h>

namespace kelvo {
namespace {

using test::click;
using test::xdotool;

using test::controlKeyHeldByAnother;
using test::keycodeOf;

class ScreenRecordingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) GTEST_SKIP() << "ffprobe is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
  }

  void start(const std::function<void(UserDefaults&)>& presets = {}) {
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eRecordKey42"), presets));
  }

  // Selects X11 (300, 200, 400 x 300) of the main screen, switches the
  // toolbar to screencast mode and presses its shutter.
  void startRecording() {
    ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
    // The toolbar sits under the selection: the screencast mode button right
    // of the shutter, the shutter under the selection's centre.
    ASSERT_TRUE(kelvo.selectMode({607, 537}, QStringLiteral("screencast"))) << kelvo.log().toStdString();
    ASSERT_TRUE(click(500, 537));
  }

  QStringList files(const QString& folder) const {
    return QDir(kelvo.path(folder)).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }
  QStringList movies() const { return files(QStringLiteral("data/kelvo/videos")); }
  QStringList saved() const { return files(QStringLiteral("Pictures/Kelvo")); }

  // The one recording in the capture folder, checked as a player reads it.
  void expectSavedMovie(double minimumSeconds, double maximumSeconds) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !saved().isEmpty(); }, 10000)) << kelvo.log().toStdString();
    ASSERT_EQ(saved().size(), 1) << saved().join(u' ').toStdString();
    EXPECT_TRUE(saved().first().startsWith(QStringLiteral("Screen Cast "))) << saved().first().toStdString();
    EXPECT_TRUE(movies().isEmpty()) << "the movie was moved, not copied";
    savedMovie = kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved().first();
    const testing::MovieProbe probe = testing::probeMovie(savedMovie);
    ASSERT_TRUE(probe.readable);
    ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
    const testing::MovieStream* video = probe.first(QStringLiteral("video"));
    EXPECT_EQ(video->codec, QStringLiteral("h264"));
    EXPECT_EQ(QSize(video->width, video->height), QSize(400, 300));
    EXPECT_GT(probe.duration, minimumSeconds);
    EXPECT_LT(probe.duration, maximumSeconds);
  }

  // A movie left in the recordings folder when the program quit: complete,
  // every frame decodes, about as long as it was recorded.
  static void expectPlayableMovie(const QString& movie) {
    const testing::MovieProbe probe = testing::probeMovie(movie);
    ASSERT_TRUE(probe.readable) << movie.toStdString();
    EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
    EXPECT_GT(probe.duration, 1.5);
    EXPECT_GE(testing::frameColours(movie).size(), 10u) << "the frames decode";
  }

  // Kelvo's icon in the tray: its own small window, in root coordinates.
  std::optional<QRect> trayIcon() {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(kelvo.program().processId())});
    search.waitForFinished(10000);
    for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
      const QRect frame = test::windowGeometry(id);
      if (frame.isValid() && frame.width() <= 48 && frame.height() <= 48 && frame.top() < 48) return frame;
    }
    return std::nullopt;
  }

  test::SignedInKelvo kelvo;
  QString savedMovie;
};

TEST_F(ScreenRecordingE2ETest, TheShutterRecordsTheAreaUntilItIsPressedAgain) {
  start();
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  EXPECT_TRUE(movies().first().startsWith(QStringLiteral("Screen Cast "))) << movies().first().toStdString();
  EXPECT_EQ(QFileInfo(kelvo.path(QStringLiteral("data/kelvo/videos"))).permissions() & 0x0077, 0);
  QTest::qWait(2000);
  ASSERT_TRUE(click(500, 537));
  expectSavedMovie(1.5, 30);
}

TEST_F(ScreenRecordingE2ETest, AfterTheCountdownTheHotKeysPauseAndStopARecordingThatLandsInTheLibrary) {
  if (!keycodeOf(QStringLiteral("period")) || !keycodeOf(QStringLiteral("p"))) GTEST_SKIP() << "no keymap";
  start([](UserDefaults& defaults) { defaults.setInteger(QStringLiteral("timerBeforeScreencastSeconds"), 1); });
  EXPECT_FALSE(controlKeyHeldByAnother(QStringLiteral("period")));

  startRecording();
  QElapsedTimer wall;
  wall.start();
  // One second of countdown, then the recorder writes its movie.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 6000)) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return controlKeyHeldByAnother(QStringLiteral("period")); }, 3000))
      << "the stop hot key is registered while recording:\n" << kelvo.log().toStdString();
  EXPECT_TRUE(controlKeyHeldByAnother(QStringLiteral("p")));

  // 2.5 s recorded, 2.5 s paused, 1 s recorded: the lengths the movie is
  // checked against below.
  QTest::qWait(2500);

  // Nothing is recorded while paused.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")}));
  ASSERT_TRUE(kelvo.waitForLog("The recording is paused", 10000)) << kelvo.log().toStdString();
  QTest::qWait(2500);
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")}));
  ASSERT_TRUE(kelvo.waitForLog("The recording goes on", 10000)) << kelvo.log().toStdString();
  QTest::qWait(1000);
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+period")}));
  const double wallSeconds = wall.elapsed() / 1000.0;

  // About 4 s recorded of some 6.5 s since the shutter (1 s countdown and
  // 2.5 s paused among them).
  expectSavedMovie(2.5, wallSeconds - 2.0);
  EXPECT_FALSE(controlKeyHeldByAnother(QStringLiteral("period"))) << "the hot keys went with the recording";
  EXPECT_FALSE(controlKeyHeldByAnother(QStringLiteral("p")));

  // With no after-recording actions stored, the recording is uploaded when
  // it can be and its link, named after the movie's digest, is put on the
  // clipboard at once.
  if (!QFile::exists(QStringLiteral(KELVO_BINARY_DIR "/tests/core_gui_tests"))) return;
  QFile file(savedMovie);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
  std::optional<QMap<QString, QByteArray>> clipboard;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        clipboard = test::readClipboard({QStringLiteral("text/plain")});
        const QByteArray text = clipboard ? clipboard->value(QStringLiteral("text/plain")).trimmed() : QByteArray();
        return !text.startsWith("file:") && text.contains(digest);
      },
      10000))
      << (clipboard ? clipboard->value(QStringLiteral("text/plain")).toStdString() : std::string("(nothing)"));
}

TEST_F(ScreenRecordingE2ETest, TheStoredCopyActionPutsTheRecordedFileOnTheClipboard) {
  if (!keycodeOf(QStringLiteral("period"))) GTEST_SKIP() << "no keymap";
  if (!QFile::exists(QStringLiteral(KELVO_BINARY_DIR "/tests/core_gui_tests"))) GTEST_SKIP() << "no clipboard reader";
  start([](UserDefaults& defaults) {
    defaults.setData(QStringLiteral("afterScreencastActions"),
                     R"({"copyVideoToClipboard":true,"copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                     R"("openKelvoEditor":false,"openQuickTime":false})");
  });
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  QTest::qWait(1500);
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+period")}));
  expectSavedMovie(0.5, 30);
  std::optional<QMap<QString, QByteArray>> clipboard;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        clipboard = test::readClipboard({QStringLiteral("text/uri-list")});
        return clipboard && clipboard->value(QStringLiteral("text/uri-list"))
                                .contains(QUrl::fromLocalFile(savedMovie).toEncoded());
      },
      10000))
      << (clipboard ? clipboard->value(QStringLiteral("text/uri-list")).toStdString() : std::string("(nothing)"));
}

TEST_F(ScreenRecordingE2ETest, SigtermFourSecondsIntoARecordingEndsTheProgramAndLeavesAPlayableMovie) {
  start();
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  const QString movie = kelvo.path(QStringLiteral("data/kelvo/videos/")) + movies().first();
  QTest::qWait(4000);
  ASSERT_TRUE(kelvo.stop(10000));
  expectPlayableMovie(movie);
}

TEST_F(ScreenRecordingE2ETest, QuitKelvoFromTheGearMenuWhileRecordingEndsTheProgramAndLeavesAPlayableMovie) {
  // The tray icon opens the popover while recording instead of stopping it.
  start([](UserDefaults& defaults) { defaults.setBool(QStringLiteral("stopScreencastOnMenuBarItem"), false); });
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  const QString movie = kelvo.path(QStringLiteral("data/kelvo/videos/")) + movies().first();
  QTest::qWait(2000);

  const std::optional<QRect> icon = trayIcon();
  ASSERT_TRUE(icon.has_value()) << "Kelvo's icon in the tray";
  ASSERT_TRUE(click(icon->center().x(), icon->center().y()));
  std::optional<QRect> popover;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 5000))
      << "the popover opens while recording\n" << kelvo.log().toStdString();
  // It takes the keyboard where it stands: placed, framed where a window
  // manager frames it.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::popoverHasTheKeyboard(); }, 5000)) << "the popover never took the keyboard";
  popover = test::shownPopover();
  ASSERT_TRUE(popover.has_value());
  // The gear at the popover's top right; "Quit Kelvo" is its menu's last
  // entry, the one Up selects first, once the menu is up with the keyboard.
  const std::size_t windowsBefore = test::shownWindows().size();
  ASSERT_TRUE(click(popover->right() - 27, popover->top() + 23));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return test::shownWindows().size() > windowsBefore && test::keyboardHeldByAnother(); }, 5000))
      << "the gear's menu never opened";
  ASSERT_TRUE(test::key(QStringLiteral("Up")));
  ASSERT_TRUE(test::key(QStringLiteral("Return")));
  ASSERT_TRUE(kelvo.endsByItself(10000, "\"Quit Kelvo\""));
  expectPlayableMovie(movie);
}

}  // namespace
}  // namespace kelvo
