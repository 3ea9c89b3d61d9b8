// The whole program on the test desktop, signed in: the popover's search
// field keeps the captures whose recognised text holds the typed words and
// hides the others, and the popover lists the captures newest first when the
// program starts again, and follows a burst of pictures moved into its folder.
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace kelvo {
namespace {

using test::xdotool;

const QColor kRed(230, 30, 30);
const QColor kGreen(30, 200, 40);

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Red above, the word PARROT in black on white below, drawn by ImageMagick
// (this test process has no fonts of its own).
bool writeParrotPicture(const QString& path) {
  return QProcess::execute(QStringLiteral("convert"),
                           {QStringLiteral("-size"), QStringLiteral("600x400"), QStringLiteral("xc:white"),
                            QStringLiteral("-fill"), kRed.name(), QStringLiteral("-draw"),
                            QStringLiteral("rectangle 0,0 600,170"), QStringLiteral("-fill"), QStringLiteral("black"),
                            QStringLiteral("-pointsize"), QStringLiteral("96"), QStringLiteral("-draw"),
                            QStringLiteral("text 60,330 'PARROT'"), path}) == 0;
}

bool writeColourPicture(const QString& path, const QColor& colour, const QDateTime& modified) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(colour);
  if (!image.save(path)) return false;
  QFile file(path);
  return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// The popover: a shown window of 350 x 520 and its border.
// How many pixels of `area` show the colour.
int pixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      if (image.rect().contains(x, y) && test::near(image.pixelColor(x, y), colour)) ++count;
    }
  }
  return count;
}

class PopoverToolbarE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "import", "convert"}) {
      if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    ASSERT_TRUE(QDir().mkpath(captureFolder()));
  }

  void TearDown() override { EXPECT_TRUE(kelvo.stop()); }

  QString captureFolder() const { return kelvo.path(QStringLiteral("Pictures/Kelvo")); }

  // The popover's content (without its border) once it is shown.
  std::optional<QRect> waitForPopover() {
    std::optional<QRect> popover;
    if (!QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000)) return std::nullopt;
    const int border = (popover->width() - 350) / 2;
    return QRect(popover->topLeft() + QPoint(border, border), QSize(350, 520));
  }

  test::SignedInKelvo kelvo;
};

TEST_F(PopoverToolbarE2ETest, SearchingForRecognisedWordsKeepsTheirCaptureAndHidesTheOthers) {
  ASSERT_TRUE(writeParrotPicture(QDir(captureFolder()).filePath(QStringLiteral("Parrot.png"))));
  ASSERT_TRUE(writeColourPicture(QDir(captureFolder()).filePath(QStringLiteral("Green.png")), kGreen,
                                 QDateTime::currentDateTime().addSecs(-60)));
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eSearchKey42")));
  const QString index = kelvo.path(QStringLiteral("data/kelvo/ocr_menu_items_data.json"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(index).toUpper().contains("PARROT"); }, 60000))
      << readAll(index).toStdString() << "\n" << kelvo.log().toStdString();

  const std::optional<QRect> content = waitForPopover();
  ASSERT_TRUE(content.has_value()) << kelvo.log().toStdString();
  const QRect list(content->topLeft() + QPoint(0, 120), QSize(350, 400));
  QImage shot;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return pixelsOf(shot, list, kRed) > 50 && pixelsOf(shot, list, kGreen) > 50;
      },
      5000))
      << "both captures are listed before the search";

  // Into the search field, between the Share and sort buttons: the typing
  // follows the click into the popover once it has the keyboard.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::popoverHasTheKeyboard(); }, 5000)) << "the popover has the keyboard";
  const QPoint field = content->topLeft() + QPoint(200, 92);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(field.x()), QString::number(field.y()),
                       QStringLiteral("click"), QStringLiteral("1")}));
  ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("parrot")}));
  const bool filtered = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return pixelsOf(shot, list, kRed) > 50 && pixelsOf(shot, list, kGreen) == 0;
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("search.png")));
  EXPECT_TRUE(filtered) << "red " << pixelsOf(shot, list, kRed) << ", green " << pixelsOf(shot, list, kGreen)
                        << " (desktop in " << kelvo.path(QStringLiteral("search.png")).toStdString() << ")\n"
                        << kelvo.log().toStdString();
}

TEST_F(PopoverToolbarE2ETest, AfterARestartThePopoverListsTheCapturesNewestFirst) {
  const QDateTime now = QDateTime::currentDateTime();
  ASSERT_TRUE(writeColourPicture(QDir(captureFolder()).filePath(QStringLiteral("Older.png")), kRed, now.addDays(-2)));
  ASSERT_TRUE(writeColourPicture(QDir(captureFolder()).filePath(QStringLiteral("Newer.png")), kGreen, now.addSecs(-30)));
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eOrderKey42")));
  ASSERT_TRUE(waitForPopover().has_value()) << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.stop());

  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eOrderKey42")));
  const std::optional<QRect> content = waitForPopover();
  ASSERT_TRUE(content.has_value()) << kelvo.log().toStdString();
  // The two cells side by side: the newer capture first (left).
  const QRect first(content->topLeft() + QPoint(30, 150), QSize(100, 100));
  const QRect second(content->topLeft() + QPoint(200, 150), QSize(100, 100));
  QImage shot;
  const bool ordered = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return pixelsOf(shot, first, kGreen) > 500 && pixelsOf(shot, second, kRed) > 500;
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("order.png")));
  EXPECT_TRUE(ordered) << "first: green " << pixelsOf(shot, first, kGreen) << ", second: red "
                       << pixelsOf(shot, second, kRed) << " (desktop in "
                       << kelvo.path(QStringLiteral("order.png")).toStdString() << ")";
}

TEST_F(PopoverToolbarE2ETest, ChoosingSizeInTheSortMenuKeepsThePopoverOpenAndSortsBySize) {
  const QDateTime now = QDateTime::currentDateTime();
  // The newer capture is the smaller file: by date it comes first, by size
  // (largest first) second.
  ASSERT_TRUE(writeColourPicture(QDir(captureFolder()).filePath(QStringLiteral("Small.png")), kGreen, now.addSecs(-30)));
  QImage noise(400, 300, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) {
      noise.setPixelColor(x, y, QColor(210 + random.bounded(40), random.bounded(40), random.bounded(40)));
    }
  }
  const QString big = QDir(captureFolder()).filePath(QStringLiteral("Big.png"));
  ASSERT_TRUE(noise.save(big));
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(now.addDays(-2), QFileDevice::FileModificationTime));
  }
  ASSERT_GT(QFileInfo(big).size(), 10 * QFileInfo(QDir(captureFolder()).filePath(QStringLiteral("Small.png"))).size());
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eSortKey42")));
  const std::optional<QRect> content = waitForPopover();
  ASSERT_TRUE(content.has_value()) << kelvo.log().toStdString();
  const QRect first(content->topLeft() + QPoint(30, 150), QSize(100, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pixelsOf(kelvo.desktopShot(), first, kGreen) > 500; }, 5000))
      << "newest first";

  // The sort button at the right end of the toolbar row; its menu opens
  // under it as a window of its own.
  std::vector<QRect> before;
  for (const auto& [id, frame] : test::shownWindows()) before.push_back(frame);
  const QPoint sortButton = content->topLeft() + QPoint(328, 92);
  ASSERT_TRUE(test::click(sortButton.x(), sortButton.y()));
  std::optional<QRect> menu;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& [id, frame] : test::shownWindows()) {
          if (std::find(before.begin(), before.end(), frame) == before.end() && frame.top() >= sortButton.y()) menu = frame;
        }
        return menu.has_value();
      },
      5000))
      << "the sort menu shows";
  // "Size" is its last entry, chosen once the menu holds the pointer.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerHeldByAnother(); }, 5000)) << "the sort menu takes the pointer";
  ASSERT_TRUE(test::click(menu->center().x(), menu->bottom() - 12));

  QImage shot;
  const bool bySize = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return pixelsOf(shot, first, kRed) > 200 && pixelsOf(shot, first, kGreen) == 0;
      },
      5000);
  EXPECT_TRUE(test::shownPopover().has_value()) << "the popover stays open";
  shot.save(kelvo.path(QStringLiteral("sorted.png")));
  EXPECT_TRUE(bySize) << "the larger capture first (desktop in " << kelvo.path(QStringLiteral("sorted.png")).toStdString()
                      << ")";
}

TEST_F(PopoverToolbarE2ETest, ABurstOfPicturesMovedInIsListedNewestFirstAndARedatedOneMovesToTheTop) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString staging = kelvo.path(QStringLiteral("staging"));
  ASSERT_TRUE(QDir().mkpath(staging));
  // Three hundred grey pictures an hour old and more, a green one of a
  // minute ago and a red one of two days ago, moved in together while the
  // popover is open.
  const QColor grey(128, 128, 128);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(writeColourPicture(QDir(staging).filePath(QStringLiteral("Grey %1.png").arg(i)), grey,
                                   now.addSecs(-3600 - i * 7)));
  }
  ASSERT_TRUE(writeColourPicture(QDir(staging).filePath(QStringLiteral("Green.png")), kGreen, now.addSecs(-60)));
  const QString red = QDir(captureFolder()).filePath(QStringLiteral("Red.png"));
  ASSERT_TRUE(writeColourPicture(QDir(staging).filePath(QStringLiteral("Red.png")), kRed, now.addDays(-2)));
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eBurstKey42")));
  const std::optional<QRect> content = waitForPopover();
  ASSERT_TRUE(content.has_value()) << kelvo.log().toStdString();
  for (const QString& name : QDir(staging).entryList(QDir::Files)) {
    ASSERT_TRUE(QFile::rename(QDir(staging).filePath(name), QDir(captureFolder()).filePath(name)));
  }

  const QRect first(content->topLeft() + QPoint(30, 150), QSize(100, 100));
  const QRect second(content->topLeft() + QPoint(200, 150), QSize(100, 100));
  QImage shot;
  const auto shows = [&](const QColor& left, const QColor& right) {
    return QTest::qWaitFor(
        [&] {
          shot = kelvo.desktopShot();
          return pixelsOf(shot, first, left) > 500 && pixelsOf(shot, second, right) > 500;
        },
        15000);
  };
  bool ordered = shows(kGreen, grey);
  shot.save(kelvo.path(QStringLiteral("burst.png")));
  ASSERT_TRUE(ordered) << "the green capture first, a grey one second (desktop in "
                       << kelvo.path(QStringLiteral("burst.png")).toStdString() << ")\n"
                       << kelvo.log().toStdString();

  // Its dates set to now by its path, without opening it, as a sync tool
  // does after copying: the red one is the newest now.
  ASSERT_EQ(QProcess::execute(QStringLiteral("perl"), {QStringLiteral("-e"), QStringLiteral("utime undef, undef, @ARGV"), red}), 0);
  ordered = shows(kRed, kGreen);
  shot.save(kelvo.path(QStringLiteral("redated.png")));
  ASSERT_TRUE(ordered) << "the red capture first, the green one second (desktop in "
                       << kelvo.path(QStringLiteral("redated.png")).toStdString() << ")";

  ASSERT_TRUE(QFile::remove(red));
  ordered = shows(kGreen, grey);
  shot.save(kelvo.path(QStringLiteral("removed.png")));
  EXPECT_TRUE(ordered) << "the green capture first again (desktop in "
                       << kelvo.path(QStringLiteral("removed.png")).toStdString() << ")";
}

}  // namespace
}  // namespace kelvo
