/*
 * Runs the screen grabber, the window list and the pointer grab against a live X server. Most
 * tests show a PatternWindow with a differently coloured area at each corner at a known root
 * position, act on it, and compare pixels, entries or signals with that position. The grabber
 * tests run with and without shared memory and must give the same images either way. The monitor
 * tests move the second monitor and restore it, and the pointer tests send input with xdotool and
 * wait for signals on the main loop.
 */
#include "capture/desktop_input.h"
#include "platform/screen/pointer_grab.h"
#include "platform/screen/screen_grabber.h"
#include "platform/screen/window_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace kelvo {
namespace {

using test::PatternWindow;

// The parameter says whether shared memory is enabled, so the same expectations hold for both ways
// of fetching pixels.
class ScreenGrabberTest : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenGrabberTest, GrabsTheWindowsPixelsAtTheirRootPlace) {
  test::PointerLock lock;
  PatternWindow window(QRect(300, 200, 200, 100));
  ASSERT_TRUE(window.showAndWait());
  ScreenGrabber grabber;
  ASSERT_TRUE(grabber.isConnected());
  grabber.setSharedMemoryEnabled(GetParam());

  // The area reaches 10 pixels beyond the window on each side, so the window's first pixel is (10,
  // 10) in the image and its last one (10 + 199, 10 + 99).
  const GrabResult result = grabber.grab(QRect(290, 190, 220, 120));
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  // A quiet fallback to the plain way would still give the right pixels, so the way in use is
  // checked separately.
  EXPECT_EQ(grabber.usesSharedMemory(), GetParam());
  ASSERT_EQ(result.image.size(), QSize(220, 120));
  EXPECT_EQ(result.image.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(result.image.pixelColor(10 + 199, 10), QColor(Qt::green));
  EXPECT_EQ(result.image.pixelColor(10, 10 + 99), QColor(Qt::blue));
  EXPECT_EQ(result.image.pixelColor(10 + 199, 10 + 99), QColor(Qt::yellow));
  // Pixel (9, 9) is root (299, 199), one step outside the window; an image shifted by one would
  // show red here.
  EXPECT_NE(result.image.pixelColor(9, 9), QColor(Qt::red));
}

// An image handed back takes the next grab of its size in its own memory;
// one that something else still holds, or of another size, is left as it is.
TEST_P(ScreenGrabberTest, AHandedBackImageTakesTheNextGrabOnlyWhenNothingElseHoldsIt) {
  test::PointerLock lock;
  PatternWindow window(QRect(300, 200, 200, 100));
  ASSERT_TRUE(window.showAndWait());
  ScreenGrabber grabber;
  grabber.setSharedMemoryEnabled(GetParam());
  const QRect red(300, 200, 40, 30);
  const QRect green(460, 200, 40, 30);

  GrabResult first = grabber.grab(red);
  ASSERT_TRUE(first.ok()) << first.error.toStdString();
  // constBits does not detach, so it gives the address of the pixels as the grab left them; a
  // detaching call could move them and spoil the comparison.
  const uchar* memory = first.image.constBits();
  // The move matters: a copy left in first.image would be a second holder, and the memory could
  // not be reused.
  GrabResult reused = grabber.grab(green, std::move(first.image));
  ASSERT_TRUE(reused.ok()) << reused.error.toStdString();
  EXPECT_EQ(reused.image.constBits(), memory);
  EXPECT_EQ(reused.image.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(reused.image.pixelColor(39, 29), QColor(Qt::green));

  // Copies of a QImage share their pixels, so writing the next grab into this memory would change
  // held as well.
  const QImage held = reused.image;
  const GrabResult shared = grabber.grab(red, reused.image);
  ASSERT_TRUE(shared.ok()) << shared.error.toStdString();
  EXPECT_EQ(shared.image.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(held.pixelColor(0, 0), QColor(Qt::green)) << "an image still held elsewhere is not written over";

  QImage otherSize(10, 10, QImage::Format_RGB32);
  otherSize.fill(Qt::black);
  const GrabResult resized = grabber.grab(red, otherSize);
  ASSERT_TRUE(resized.ok()) << resized.error.toStdString();
  EXPECT_EQ(resized.image.size(), red.size());
  EXPECT_EQ(resized.image.pixelColor(39, 29), QColor(Qt::red));
  EXPECT_EQ(otherSize.pixelColor(0, 0), QColor(Qt::black));
}

TEST_P(ScreenGrabberTest, ALostConnectionFailsOneGrabWithItsReasonAndTheNextConnectsAgain) {
  test::PointerLock lock;
  PatternWindow window(QRect(300, 200, 200, 100));
  ASSERT_TRUE(window.showAndWait());
  ScreenGrabber grabber;
  grabber.setSharedMemoryEnabled(GetParam());
  // A grab that works first makes sure there is a live connection to break.
  ASSERT_TRUE(grabber.grab(QRect(300, 200, 20, 20)).ok());

  grabber.breakConnection();
  // The break is seen by the grab that runs into it, or before it.
  const GrabResult broken = grabber.grab(QRect(300, 200, 20, 20));
  // Success is accepted here too, since the break may have been noticed and repaired before the
  // pixels were asked for. The grab after this one has no such choice and must succeed.
  if (!broken.ok()) {
    EXPECT_TRUE(broken.error.contains(QStringLiteral("connection to the X server was lost")))
        << broken.error.toStdString();
  }
  const GrabResult again = grabber.grab(QRect(300, 200, 20, 20));
  ASSERT_TRUE(again.ok()) << again.error.toStdString();
  EXPECT_EQ(again.image.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_TRUE(grabber.isConnected());
  EXPECT_EQ(grabber.usesSharedMemory(), GetParam()) << "a lost connection does not turn shared memory off";
}

// Several areas grabbed together are each what a grab of its own gives: in
// their order, into their handed-back memory, with an area beyond the root
// black there and one outside it failing alone.
TEST_P(ScreenGrabberTest, AreasGrabbedTogetherAreEachTheirOwnGrab) {
  test::PointerLock lock;
  PatternWindow window(QRect(300, 200, 200, 100));
  ASSERT_TRUE(window.showAndWait());
  ScreenGrabber grabber;
  grabber.setSharedMemoryEnabled(GetParam());
  const QRect root = grabber.rootGeometry();
  QImage handedBack(40, 30, QImage::Format_RGB32);
  handedBack.fill(Qt::black);
  const uchar* memory = handedBack.constBits();
  // The vector copies its elements out of the initializer list, but the copies share their pixels
  // and the list is gone after this statement, so the handed-back image has a single holder again.
  // QRect::right() is the last column inside, so the fourth area has 10 columns on the root and 10
  // beyond it.
  std::vector<ScreenGrabber::Area> areas{{QRect(460, 270, 40, 30), std::move(handedBack)},
                                         {QRect(290, 190, 220, 120), {}},
                                         {QRect(-100, -100, 10, 10), {}},
                                         {QRect(root.right() - 9, 0, 20, 10), {}},
                                         {QRect(300, 200, 40, 30), {}}};

  // Kept apart because the areas themselves are moved into grabAll.
  std::vector<QRect> rects;
  for (const ScreenGrabber::Area& area : areas) rects.push_back(area.rect);
  const std::vector<GrabResult> together = grabber.grabAll(std::move(areas));
  ASSERT_EQ(together.size(), rects.size());
  EXPECT_EQ(together[0].image.constBits(), memory) << "the handed-back image takes its area";
  EXPECT_EQ(together[0].image.pixelColor(0, 0), QColor(Qt::yellow));
  EXPECT_EQ(together[4].image.pixelColor(39, 29), QColor(Qt::red));
  // The failed area keeps its place in the results, so the later ones still match their index.
  EXPECT_FALSE(together[2].ok());
  EXPECT_TRUE(together[2].image.isNull());
  for (size_t i = 0; i < rects.size(); ++i) {
    const GrabResult alone = grabber.grab(rects[i]);
    EXPECT_EQ(together[i].ok(), alone.ok()) << i;
    // Two failed grabs compare equal as null images. For the others the screen must not change
    // between the two grabs, or the images would differ without a fault in the grabber.
    EXPECT_EQ(together[i].image, alone.image) << i;
  }
  EXPECT_EQ(grabber.usesSharedMemory(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, ScreenGrabberTest, ::testing::Bool());

TEST(ScreenGrabberAreaTest, AreasBeyondTheRootAreBlackAndAreasOutsideItFail) {
  test::PointerLock lock;
  PatternWindow window(QRect(0, 300, 100, 100));
  ASSERT_TRUE(window.showAndWait());
  ScreenGrabber grabber;
  // The area starts at root (-10, 290). Image pixel (5, 20) is therefore root x -5, outside the
  // root, and (15, 20) is root (5, 310), inside the window.
  const GrabResult partly = grabber.grab(QRect(-10, 290, 40, 40));
  ASSERT_TRUE(partly.ok()) << partly.error.toStdString();
  ASSERT_EQ(partly.image.size(), QSize(40, 40));
  EXPECT_EQ(partly.image.pixelColor(5, 20), QColor(Qt::black));
  EXPECT_EQ(partly.image.pixelColor(15, 20), QColor(Qt::red));

  const QRect root = grabber.rootGeometry();
  // In turn: wholly above and left of the root, starting at the first column past its right edge,
  // and without any width.
  for (const QRect& rect : {QRect(-100, -100, 10, 10), QRect(root.right() + 1, 0, 10, 10), QRect(10, 10, 0, 5)}) {
    const GrabResult outside = grabber.grab(rect);
    EXPECT_FALSE(outside.ok());
    EXPECT_TRUE(outside.image.isNull());
  }
}

// Places the second monitor with xrandr while it lives, and puts it back
// to the right of the first at the end.
class SecondMonitorPlacement {
 public:
  explicit SecondMonitorPlacement(QString output) : output_(std::move(output)) {}
  // Runs on an early return from a failed ASSERT as well, so later tests find the layout they
  // expect.
  ~SecondMonitorPlacement() { moveTo(QPoint(1920, 0)); }
  // Blocks until xrandr exits and reports its exit code alone; a program that cannot be started
  // gives a nonzero value too. Callers must still wait for the new layout to show.
  bool moveTo(QPoint place) const {
    return QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--output"), output_, QStringLiteral("--pos"),
                                                        QStringLiteral("%1x%2").arg(place.x()).arg(place.y())}) == 0;
  }

 private:
  QString output_;
};

// The connection's own record of the root size is the one it had when it
// opened: grabs and monitors follow the server's layout as it is now.
TEST(ScreenGrabberMonitorsTest, AreasAndTheRootFollowMonitorsMovedAfterTheConnectionOpened) {
  // Skips before the layout is touched: the numbers below hold just for a 1920 x 1080 monitor with
  // a 1280 x 1024 one to its right.
  if (QApplication::screens().size() != 2 || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) {
    GTEST_SKIP() << "needs the two-monitor test desktop and xrandr";
  }
  test::PointerLock lock;
  ScreenGrabber grabber;
  ASSERT_EQ(grabber.rootGeometry(), QRect(0, 0, 3200, 1080));
  const QList<Monitor> before = grabber.monitors();
  ASSERT_EQ(before.size(), 2);
  // The one that is not primary is moved, so the main screen stays at the root's origin.
  const QString second = before[0].primary ? before[1].name : before[0].name;
  SecondMonitorPlacement placement(second);

  // Stacked: the second monitor under the first.
  ASSERT_TRUE(placement.moveTo(QPoint(0, 1080)));
  const QRect below(0, 1080, 1280, 1024);
  // The end of xrandr does not promise that the grabber already sees the move, so the monitor is
  // polled until it is in its new place.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto moved = grabber.monitor(grabber.displayID(second));
    return moved && moved->geometry == below;
  }));
  // As wide as the wider monitor and as high as both together: 1080 + 1024 = 2104.
  EXPECT_EQ(grabber.rootGeometry(), QRect(0, 0, 1920, 2104));
  PatternWindow window(QRect(100, 1200, 200, 100));
  ASSERT_TRUE(window.showAndWait());
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "plain");
    grabber.setSharedMemoryEnabled(shared);
    const GrabResult whole = grabber.grab(below);
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
    ASSERT_EQ(whole.image.size(), below.size());
    // The window at root (100, 1200) starts at (100, 120) in this image, as the monitor begins at
    // row 1080. Ten pixels in from its corners the colours are red and yellow.
    EXPECT_EQ(whole.image.pixelColor(100 + 10, 120 + 10), QColor(Qt::red));
    EXPECT_EQ(whole.image.pixelColor(100 + 190, 120 + 90), QColor(Qt::yellow));
    std::vector<ScreenGrabber::Area> areas;
    areas.push_back({QRect(100, 1200, 20, 20), {}});
    areas.push_back({QRect(280, 1280, 20, 20), {}});
    const std::vector<GrabResult> together = grabber.grabAll(std::move(areas));
    ASSERT_EQ(together.size(), 2u);
    ASSERT_TRUE(together[0].ok() && together[1].ok()) << together[0].error.toStdString() << together[1].error.toStdString();
    EXPECT_EQ(together[0].image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(together[1].image.pixelColor(15, 15), QColor(Qt::yellow));
  }
  window.hide();

  // And back: the area that was below the first monitor is off the root.
  ASSERT_TRUE(placement.moveTo(QPoint(1920, 0)));
  ASSERT_TRUE(test::waitUntil([&] { return grabber.rootGeometry() == QRect(0, 0, 3200, 1080); }));
  EXPECT_FALSE(grabber.grab(QRect(0, 1100, 100, 100)).ok());
  EXPECT_TRUE(grabber.grab(QRect(3000, 500, 200, 100)).ok());
}

TEST(ScreenGrabberMonitorsTest, EveryScreenIsAMonitorWithItsIdentifierAndPlace) {
  ScreenGrabber grabber;
  const QList<Monitor> monitors = grabber.monitors();
  const QList<QScreen*> screens = QApplication::screens();
  ASSERT_EQ(monitors.size(), screens.size());
  for (const QScreen* screen : screens) {
    // Zero means that no monitor has the name, as the check after the loop shows, so a real
    // identifier must not be zero.
    const DisplayID id = grabber.displayID(screen->name());
    ASSERT_NE(id, 0u) << screen->name().toStdString();
    const auto monitor = grabber.monitor(id);
    ASSERT_TRUE(monitor.has_value());
    EXPECT_EQ(monitor->name, screen->name());
    // Qt divides a screen's size by its ratio and the grabber reports root pixels, so this
    // equality needs an unscaled desktop.
    EXPECT_EQ(monitor->geometry, screen->geometry());
    EXPECT_EQ(monitor->primary, screen == QApplication::primaryScreen());
  }
  EXPECT_EQ(grabber.displayID(QStringLiteral("NO-SUCH-MONITOR-42")), 0u);
  EXPECT_FALSE(grabber.monitor(0xfffffff0u).has_value());
}

TEST(WindowListTest, ListsViewableWindowsFrontToBackWithTitleClassAndOwner) {
  PatternWindow back(QRect(600, 300, 200, 150), QStringLiteral("Kelvo back window"));
  PatternWindow front(QRect(650, 350, 200, 150), QStringLiteral("Kelvo front window \u00e9"));
  ASSERT_TRUE(back.showAndWait());
  // Shown second and overlapping the first, so it is stacked in front and must come earlier in the
  // list.
  ASSERT_TRUE(front.showAndWait());
  // The bypass flag keeps the window manager from managing this window, which decides further down
  // whether it is listed.
  QWidget bypass(nullptr, Qt::ToolTip | Qt::BypassWindowManagerHint);
  bypass.setWindowTitle(QStringLiteral("Kelvo bypass window"));
  bypass.setGeometry(50, 50, 30, 30);
  bypass.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bypass));
  // Never shown, so it must be missing from a list of viewable windows.
  QWidget hidden;
  hidden.setWindowTitle(QStringLiteral("Kelvo hidden window"));

  const QList<X11Window> windows = WindowList::windows();
  auto indexOf = [&windows](const QString& title) {
    for (qsizetype i = 0; i < windows.size(); ++i) {
      if (windows[i].title == title) return i;
    }
    // The cast keeps both returns at the same type, which a lambda without a declared return type
    // needs.
    return qsizetype(-1);
  };
  const qsizetype frontIndex = indexOf(front.windowTitle());
  const qsizetype backIndex = indexOf(back.windowTitle());
  // Asserted, not just expected, because the index is used on the list below and -1 would be out
  // of range.
  ASSERT_GE(frontIndex, 0);
  ASSERT_GE(backIndex, 0);
  EXPECT_LT(frontIndex, backIndex);
  EXPECT_EQ(indexOf(hidden.windowTitle()), -1);

  const X11Window& entry = windows[frontIndex];
  EXPECT_EQ(entry.id, front.winId());
  EXPECT_EQ(entry.kind, X11WindowKind::normal);
  EXPECT_EQ(entry.pid, static_cast<qint64>(::getpid()));
  EXPECT_FALSE(entry.className.isEmpty());
  EXPECT_EQ(WindowList::ownerName(entry), entry.className);
  // The window as the screen shows it: with the window manager's frame.
  EXPECT_EQ(entry.frame, front.frameGeometry());

  const qsizetype tooltip = indexOf(bypass.windowTitle());
  // With a window manager the list holds its clients and leaves out a window that bypasses it.
  // Without one the same window appears, with its kind read as tooltip.
  if (test::windowManagerRuns()) {
    EXPECT_EQ(tooltip, -1) << "only the window manager's clients";
  } else {
    ASSERT_GE(tooltip, 0);
    EXPECT_EQ(windows[tooltip].kind, X11WindowKind::tooltip);
  }
}

TEST(PointerGrabTest, TakesEveryPointerAndKeyEventUntilReleased) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  test::PointerLock lock;
  PatternWindow window(QRect(400, 400, 200, 200));
  ASSERT_TRUE(window.showAndWait());
  QString why;
  auto grab = PointerGrab::start(std::chrono::milliseconds(3000), &why);
  ASSERT_NE(grab, nullptr) << why.toStdString();
  // A QSignalSpy records from its construction on, so all of them are in place before any input is
  // sent.
  QSignalSpy moved(grab.get(), &PointerGrab::pointerMoved);
  QSignalSpy pressed(grab.get(), &PointerGrab::buttonPressed);
  QSignalSpy released(grab.get(), &PointerGrab::buttonReleased);
  QSignalSpy escape(grab.get(), &PointerGrab::escapePressed);

  ASSERT_TRUE(test::drag(QPoint(450, 450), QPoint(520, 480)));
  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  // The signals come through the event loop, and Escape was sent last, so once it and the release
  // are in, the press and the moves before them can be checked.
  ASSERT_TRUE(test::waitUntil([&] { return escape.size() == 1 && released.size() == 1; }));
  ASSERT_EQ(pressed.size(), 1);
  EXPECT_EQ(pressed.first().at(0).toPoint(), QPoint(450, 450));
  EXPECT_EQ(released.first().at(0).toPoint(), QPoint(520, 480));
  EXPECT_EQ(moved.last().at(0).toPoint(), QPoint(520, 480));
  EXPECT_EQ(grab->pointerPosition(), QPoint(520, 480));

  // While the grab is held nobody else gets it: a second one waits on the
  // main loop, never blocking it, and gives up after its patience.
  QString busy;
  // A grab that is already taken is no immediate failure: start still returns an object, inactive
  // for now, and the outcome comes later as grabbed or failed.
  auto waiting = PointerGrab::start(std::chrono::milliseconds(300), &busy);
  ASSERT_NE(waiting, nullptr) << busy.toStdString();
  EXPECT_FALSE(waiting->isActive());
  QSignalSpy failed(waiting.get(), &PointerGrab::failed);
  QSignalSpy grabbed(waiting.get(), &PointerGrab::grabbed);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(20);
  ASSERT_TRUE(test::waitUntil([&] { return failed.size() == 1; }));
  // A tick every 20 ms makes about 15 in the 300 ms of patience. Asking for 5 leaves room for a
  // slow machine, while a blocked loop would give next to none.
  EXPECT_GE(ticks, 5) << "the main loop ran while the grab waited";
  EXPECT_TRUE(failed.first().at(0).toString().contains(QStringLiteral("held by another program")));
  EXPECT_TRUE(grabbed.isEmpty());
  EXPECT_FALSE(waiting->isActive());

  // One that is still waiting when the holder lets go gets the grab.
  auto next = PointerGrab::start(std::chrono::milliseconds(3000), &why);
  ASSERT_NE(next, nullptr) << why.toStdString();
  QSignalSpy nextGrabbed(next.get(), &PointerGrab::grabbed);
  QSignalSpy nextPressed(next.get(), &PointerGrab::buttonPressed);
  // Releasing from a timer lets next wait for a while first. The 200 ms are well inside its 3000
  // ms of patience.
  QTimer::singleShot(200, [&grab] { grab->release(); });
  ASSERT_TRUE(test::waitUntil([&] { return nextGrabbed.size() == 1; }));
  EXPECT_TRUE(next->isActive());
  // Input is sent after grabbed has arrived, as a grab that is still waiting gets no events.
  ASSERT_TRUE(test::drag(QPoint(460, 460), QPoint(470, 470)));
  EXPECT_TRUE(test::waitUntil([&] { return nextPressed.size() == 1; })) << "its events come once it is active";

  // A connection that breaks ends the grab as lost, not as an Escape.
  QSignalSpy lost(next.get(), &PointerGrab::connectionLost);
  QSignalSpy nextEscape(next.get(), &PointerGrab::escapePressed);
  next->breakConnection();
  // Input goes on after the break, so a loss mistaken for a key or a cancel would show up in the
  // Escape spy.
  ASSERT_TRUE(test::drag(QPoint(470, 470), QPoint(480, 480)));
  ASSERT_TRUE(test::waitUntil([&] { return lost.size() == 1; }));
  EXPECT_TRUE(lost.first().at(0).toString().contains(QStringLiteral("connection of the pointer grab broke")));
  EXPECT_TRUE(nextEscape.isEmpty());
  EXPECT_FALSE(next->isActive());
}

}  // namespace
}  // namespace kelvo
