// The whole program on the test desktop with the test-pattern camera chosen:
// in screencast mode the webcam shows over the selection, and the recorded
// movie has the camera's picture at the webcam's place.
#include "e2e/signed_in_kelvo.h"
#include "platform/media/camera_session.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QStandardPaths>

namespace kelvo {
namespace {

using test::click;

// The mean colour of the 8 x 8 square centred on (x, y) of the frame half a
// second before the movie's end.
std::optional<QColor> colourNearTheEnd(const QString& movie, int x, int y) {
  const QByteArray raw = testing::runTool(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-sseof"), QStringLiteral("-0.5"),
       QStringLiteral("-i"), movie, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
       QStringLiteral("crop=8:8:%1:%2,scale=1:1").arg(x - 4).arg(y - 4), QStringLiteral("-f"),
       QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
  if (raw.size() < 3) return std::nullopt;
  return QColor(static_cast<uchar>(raw[0]), static_cast<uchar>(raw[1]), static_cast<uchar>(raw[2]));
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
         std::abs(a.blue() - b.blue()) <= 24;
}

class WebcamRecordingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "ffmpeg is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    qputenv("KELVO_TEST_PATTERN_CAMERA", "1");
  }
  void TearDown() override { qunsetenv("KELVO_TEST_PATTERN_CAMERA"); }

  QStringList saved() const {
    return QDir(kelvo.path(QStringLiteral("Pictures/Kelvo"))).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  // The movie being recorded, in the program's own folder until it is saved.
  QStringList recording() const {
    return QDir(kelvo.path(QStringLiteral("data/kelvo/videos"))).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  test::SignedInKelvo kelvo;
};

TEST_F(WebcamRecordingE2ETest, TheRecordingShowsTheCameraAtTheBottomRightOfTheSelection) {
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eWebcamKey42"), [](UserDefaults& defaults) {
    defaults.setString(QStringLiteral("videoInput"), test_pattern_camera::id);
  }));
  // Selects X11 (300, 200, 400 x 300) of the main screen.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  // Screencast mode (right of the shutter) brings the camera up at the
  // selection's bottom right, where the movie will have it.
  const QColor pattern = QColor::fromRgb(test_pattern_camera::backgroundColor);
  ASSERT_TRUE(click(607, 537));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::showsColorNear(kelvo.desktopShot(), QPoint(625, 425), pattern); },
                              10000))
      << "no camera over the selection\n" << kelvo.log().toStdString();
  ASSERT_TRUE(click(500, 537));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !recording().isEmpty(); }, 10000)) << kelvo.log().toStdString();
  QTest::qWait(3000);  // three seconds of the camera in the movie
  ASSERT_TRUE(click(500, 537));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !saved().isEmpty(); }, 15000)) << kelvo.log().toStdString();
  const QString movie = kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved().first();
  // The movie holds about the three seconds recorded.
  EXPECT_GT(testing::probeMovie(movie).duration, 2.0);

  // A 120-point circle 15 points in from the bottom right corner of the
  // 400 x 300 selection: its centre at (325, 225) of the movie.
  const std::optional<QColor> webcam = colourNearTheEnd(movie, 325, 225);
  ASSERT_TRUE(webcam);
  EXPECT_TRUE(near(*webcam, pattern)) << webcam->name().toStdString() << kelvo.log().toStdString();
  // The selection's top left shows the desktop, not the camera.
  const std::optional<QColor> desktop = colourNearTheEnd(movie, 60, 60);
  ASSERT_TRUE(desktop);
  EXPECT_FALSE(near(*desktop, pattern)) << desktop->name().toStdString();
}

}  // namespace
}  // namespace kelvo
