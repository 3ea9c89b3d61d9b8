// The whole program on the test desktop, signed in, with an empty capture
// folder: the popover offers the tutorial; accepting it once the camera and
// the microphone are there leads to the first-capture prompt; the first
// capture puts the list in its place.
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <optional>

namespace kelvo {
namespace {

using test::xdotool;

const QColor kOrange(0xf5, 0x7c, 0x1f);
const QColor kDeclineGrey(0x8e, 0x8e, 0x93);

// The middle of the pixels of `colour` in the list part of the popover; none
// when there are fewer than `least`.
std::optional<QPoint> colourPatch(const QImage& shot, const QRect& list, const QColor& colour, int least = 400) {
  qint64 x = 0, y = 0, count = 0;
  for (int row = list.top(); row <= list.bottom(); ++row) {
    for (int column = list.left(); column <= list.right(); ++column) {
      if (!shot.rect().contains(column, row) || !test::near(shot.pixelColor(column, row), colour, 12)) continue;
      x += column;
      y += row;
      ++count;
    }
  }
  if (count < least) return std::nullopt;
  return QPoint(int(x / count), int(y / count));
}

class TutorialE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) GTEST_SKIP() << "import is missing";
    ASSERT_TRUE(devices.isValid());
    ASSERT_TRUE(QDir(devices.path()).mkdir(QStringLiteral("snd")));
    // A microphone from the start; the camera comes later.
    touch(devices.filePath(QStringLiteral("snd/pcmC0D0c")));
    kelvo.extraEnvironment = {{QStringLiteral("KELVO_VIDEO_DEVICE_FOLDER"), devices.path()},
                              {QStringLiteral("KELVO_SOUND_DEVICE_FOLDER"), devices.filePath(QStringLiteral("snd"))}};
  }
  void TearDown() override { EXPECT_TRUE(kelvo.stop()); }

  static void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  QTemporaryDir devices;
  test::SignedInKelvo kelvo;
};

TEST_F(TutorialE2ETest, TheOfferLeadsToTheFirstCapturePromptAndTheFirstCaptureToTheList) {
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eTutorialKey7"), [](UserDefaults& defaults) {
    defaults.setBool(QStringLiteral("saveToFilesOnCopy"), true);
  }));
  std::optional<QRect> popover;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000)) << kelvo.log().toStdString();
  const int border = (popover->width() - 350) / 2;
  const QRect list(popover->topLeft() + QPoint(border, border + 120), QSize(350, 400));

  // The offer: its grey decline and orange accept buttons side by side.
  QImage shot;
  std::optional<QPoint> accept, decline;
  const bool offered = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        accept = colourPatch(shot, list, kOrange);
        decline = colourPatch(shot, list, kDeclineGrey);
        return accept && decline;
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("offer.png")));
  ASSERT_TRUE(offered) << "desktop in " << kelvo.path(QStringLiteral("offer.png")).toStdString();
  EXPECT_LT(decline->x(), accept->x());
  EXPECT_LE(std::abs(decline->y() - accept->y()), 8);

  // A camera is plugged in; accepting then asks for nothing more.
  touch(devices.filePath(QStringLiteral("video0")));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(accept->x()), QString::number(accept->y()),
                       QStringLiteral("click"), QStringLiteral("1")}));
  ASSERT_TRUE(kelvo.waitForLog("The tutorial has started", 10000)) << kelvo.log().toStdString();
  const bool prompted = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return test::shownPopover() && !colourPatch(shot, list, kDeclineGrey);
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("prompt.png")));
  ASSERT_TRUE(prompted) << "desktop in " << kelvo.path(QStringLiteral("prompt.png")).toStdString();
  // The prompt's picture of an area selection, in orange.
  EXPECT_TRUE(colourPatch(shot, list, kOrange, 40)) << "desktop in " << kelvo.path(QStringLiteral("prompt.png")).toStdString();
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("The tutorial has finished")));

  // The first capture: the list takes the prompt's place.
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !QDir(captureFolder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files).isEmpty(); }, 15000))
      << kelvo.log().toStdString();
  const QString listsTheCapture = QStringLiteral("The popover lists 1 capture(s)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().contains(listsTheCapture); }, 10000)) << kelvo.log().toStdString();
  // Stopped once the program is done with the capture: its text recognised
  // and in the index.
  const QString capture = QDir(captureFolder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files).first();
  const QString index = kelvo.path(QStringLiteral("data/kelvo/ocr_menu_items_data.json"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QFile file(index);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(QUrl::toPercentEncoding(capture));
      },
      60000))
      << "the capture's text is not in the index\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.stop());
  const qsizetype listed = kelvo.log().count(listsTheCapture);

  // Started again, the popover opens by itself with the list, no tutorial.
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eTutorialKey7")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(listsTheCapture) > listed; }, 10000)) << kelvo.log().toStdString();
  const bool shown = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return !colourPatch(shot, list, kOrange, 40) && !colourPatch(shot, list, kDeclineGrey);
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("list.png")));
  EXPECT_TRUE(shown) << "desktop in " << kelvo.path(QStringLiteral("list.png")).toStdString();
}

}  // namespace
}  // namespace kelvo
