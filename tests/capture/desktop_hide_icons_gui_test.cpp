#include "capture/desktop_hide_icons_manager.h"
#include "capture/desktop_input.h"
#include "platform/screen/desktop_layer.h"
#include "platform/screen/fixed_screen_provider.h"
#include "platform/screen/screen_grabber.h"

#include <QPainter>
#include <QPointer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace kelvo {
namespace {

// Hands out the wallpaper requests for the test to answer when it likes.
class HeldWallpapers final : public WallpaperSource {
 public:
  void wallpaperImages(const QList<Screen>&, const ScreenCoordinates&, Completion completion) override {
    requests.push_back(std::move(completion));
  }
  std::vector<Completion> requests;
};

QImage filled(QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// The pixel of the root window at a point, through the X server.
QColor rootPixel(QPoint point) {
  const GrabResult grab = ScreenGrabber::system()->grab(QRect(point, QSize(1, 1)));
  return grab.ok() ? grab.image.pixelColor(0, 0) : QColor();
}

// Own X connection for what a wallpaper setter or a file manager does.
class X11Client {
 public:
  X11Client() : c_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~X11Client() {
    clearRootPixmap();
    xcb_disconnect(c_);
  }

  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // Publishes the image as the root background pixmap, the way wallpaper
  // setters do (_XROOTPMAP_ID).
  void setRootPixmap(const QImage& picture) {
    clearRootPixmap();
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap_, screen_->root, static_cast<uint16_t>(image.width()),
                      static_cast<uint16_t>(image.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap_, 0, nullptr);
    for (int y = 0; y < image.height(); y += 64) {
      const int rows = std::min(64, image.height() - y);
      QByteArray strip;
      for (int row = y; row < y + rows; ++row) {
        strip.append(reinterpret_cast<const char*>(image.constScanLine(row)), image.width() * 4);
      }
      xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc, static_cast<uint16_t>(image.width()),
                    static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, screen_->root_depth,
                    static_cast<uint32_t>(strip.size()), reinterpret_cast<const uint8_t*>(strip.constData()));
    }
    xcb_free_gc(c_, gc);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap_);
    xcb_aux_sync();
  }

  void clearRootPixmap() {
    xcb_delete_property(c_, screen_->root, atom("_XROOTPMAP_ID"));
    xcb_delete_property(c_, screen_->root, atom("ESETROOT_PMAP_ID"));
    if (pixmap_ != XCB_PIXMAP_NONE) xcb_free_pixmap(c_, pixmap_);
    pixmap_ = XCB_PIXMAP_NONE;
    xcb_aux_sync();
  }

  // The atoms of a window's _NET_WM_WINDOW_TYPE.
  QList<xcb_atom_t> windowTypes(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16), nullptr);
    QList<xcb_atom_t> types;
    if (reply && reply->format == 32) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      types = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return types;
  }

 private:
  // Round trip: the server has handled every request.
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  xcb_pixmap_t pixmap_ = XCB_PIXMAP_NONE;
};

// A desktop window such as a file manager draws its icons in.
class FileManagerDesktop final : public QWidget {
 public:
  explicit FileManagerDesktop(const QRect& geometry) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setGeometry(geometry);
    setAttribute(Qt::WA_OpaquePaintEvent);
    DesktopLayer::makeDesktopWindow(static_cast<quint32>(winId()));
  }
  // Dark cyan with a white stripe down the left edge (an icon column).
  static QColor colorAt(QPoint local) { return local.x() < 40 ? QColor(Qt::white) : QColor(0, 96, 96); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 96, 96));
    painter.fillRect(QRect(0, 0, 40, height()), Qt::white);
  }
};

class DesktopHideIconsTest : public ::testing::Test {
 protected:
  void SetUp() override { lock_ = std::make_unique<test::PointerLock>(); }
  void TearDown() override { x11_.clearRootPixmap(); }

  static QList<QPointer<QWidget>> tracked(const QList<QWidget*>& windows) {
    QList<QPointer<QWidget>> pointers;
    for (QWidget* window : windows) pointers.append(window);
    return pointers;
  }

  // The X11 frames of the screens, in screen order.
  static QList<QRect> x11Frames() {
    const auto provider = systemScreenProvider();
    QList<QRect> frames;
    for (const Screen& screen : provider->screens()) frames.append(provider->coordinates().globalToX11Pixels(screen.frame));
    return frames;
  }

  bool waitForCovers(DesktopHideIconsManager& manager, qsizetype count) {
    return test::waitUntil([&] {
      const QList<QWidget*> windows = manager.coverWindows();
      return windows.size() == count &&
             std::all_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    });
  }

  std::unique_ptr<test::PointerLock> lock_;
  X11Client x11_;
};

TEST_F(DesktopHideIconsTest, EachScreenGetsItsCropOfTheRootBackgroundJustAboveTheDesktop) {
  // A wallpaper with a colour of its own for each screen and a marker in
  // each screen's top-left corner, so a crop from the wrong place shows.
  const QList<QRect> screens = x11Frames();
  ASSERT_FALSE(screens.isEmpty());
  QRect all;
  for (const QRect& frame : screens) all |= frame;
  QImage wallpaper = filled(QSize(all.right() + 1, all.bottom() + 1), Qt::black);
  const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 40, 200)};
  {
    QPainter painter(&wallpaper);
    for (qsizetype i = 0; i < screens.size(); ++i) {
      painter.fillRect(screens[i], colours[i % 3]);
      painter.fillRect(QRect(screens[i].topLeft(), QSize(30, 20)), Qt::yellow);
    }
  }
  x11_.setRootPixmap(wallpaper);

  // A file manager's desktop and an ordinary window were there before.
  FileManagerDesktop desktop(screens[0]);
  desktop.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
  test::PatternWindow window(QRect(screens[0].topLeft() + QPoint(300, 300), QSize(200, 150)));
  ASSERT_TRUE(window.showAndWait());

  DesktopHideIconsManager manager;
  manager.hideIcons();
  ASSERT_TRUE(waitForCovers(manager, screens.size()));
  // Stacked and drawn: each screen shows its crop, the window stays above.
  test::waitUntil([&] {
    for (qsizetype i = 0; i < screens.size(); ++i) {
      if (rootPixel(screens[i].topLeft() + QPoint(100, 100)) != colours[i % 3] ||
          rootPixel(screens[i].topLeft() + QPoint(5, 5)) != QColor(Qt::yellow)) {
        return false;
      }
    }
    return rootPixel(window.geometry().topLeft() + QPoint(10, 10)) == QColor(Qt::red);
  });

  const QList<QWidget*> covers = manager.coverWindows();
  const QList<quint32> stacking = DesktopLayer::stackingOrder();
  for (qsizetype i = 0; i < screens.size(); ++i) {
    SCOPED_TRACE(i);
    auto* cover = static_cast<DesktopCoverWindow*>(covers[i]);
    EXPECT_EQ(cover->geometry(), screens[i]);
    EXPECT_EQ(cover->image(), wallpaper.copy(screens[i]));
    EXPECT_EQ(x11_.windowTypes(static_cast<xcb_window_t>(cover->winId())),
              QList<xcb_atom_t>{x11_.atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
    // Above the file manager's desktop, below the ordinary window.
    const qsizetype at = stacking.indexOf(DesktopLayer::topLevelOf(static_cast<quint32>(cover->winId())));
    EXPECT_GT(at, stacking.indexOf(DesktopLayer::topLevelOf(static_cast<quint32>(desktop.winId()))));
    EXPECT_LT(at, stacking.indexOf(DesktopLayer::topLevelOf(static_cast<quint32>(window.winId()))));
    // On the screen: the screen's colour, its own marker in its corner.
    EXPECT_EQ(rootPixel(screens[i].topLeft() + QPoint(100, 100)), colours[i % 3]);
    EXPECT_EQ(rootPixel(screens[i].topLeft() + QPoint(5, 5)), QColor(Qt::yellow));
  }
  EXPECT_EQ(rootPixel(window.geometry().topLeft() + QPoint(10, 10)), QColor(Qt::red));

  manager.showIcons();
  ASSERT_TRUE(test::waitUntil([&] { return manager.coverWindows().isEmpty(); }));
  // The file manager's icon column shows again.
  test::waitUntil([&] { return rootPixel(screens[0].topLeft() + QPoint(5, 100)) == QColor(Qt::white); });
  EXPECT_EQ(rootPixel(screens[0].topLeft() + QPoint(5, 100)), QColor(Qt::white));
}

TEST_F(DesktopHideIconsTest, WithoutARootBackgroundAnUncoveredDesktopWindowIsPhotographedElseThePlainBackground) {
  const QList<QRect> screens = x11Frames();
  ASSERT_FALSE(screens.isEmpty());
  FileManagerDesktop desktop(screens[0]);
  desktop.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
  // Its pixels are on the screen to be photographed.
  const QList<QPoint> probes{QPoint(5, 5), QPoint(200, 300), QPoint(screens[0].width() - 1, screens[0].height() - 1)};
  ASSERT_TRUE(test::waitUntil([&] {
    return std::all_of(probes.begin(), probes.end(), [&](QPoint p) {
      return rootPixel(screens[0].topLeft() + p) == FileManagerDesktop::colorAt(p);
    });
  }));

  {
    DesktopHideIconsManager manager;
    manager.hideIcons();
    ASSERT_TRUE(waitForCovers(manager, screens.size()));
    const QList<QWidget*> covers = manager.coverWindows();
    const QImage& photo = static_cast<DesktopCoverWindow*>(covers[0])->image();
    ASSERT_EQ(photo.size(), screens[0].size());
    for (const QPoint p : probes) {
      EXPECT_EQ(photo.pixelColor(p), FileManagerDesktop::colorAt(p)) << p.x() << "," << p.y();
    }
    // The other screens have no desktop window: the plain background.
    for (qsizetype i = 1; i < covers.size(); ++i) {
      EXPECT_TRUE(static_cast<DesktopCoverWindow*>(covers[i])->image().isNull());
      EXPECT_EQ(covers[i]->geometry(), screens[i]);
      test::waitUntil([&] { return rootPixel(screens[i].center()) == covers[i]->palette().color(QPalette::Window); });
      EXPECT_EQ(rootPixel(screens[i].center()), covers[i]->palette().color(QPalette::Window));
    }
    manager.showIcons();
    ASSERT_TRUE(test::waitUntil([&] { return manager.coverWindows().isEmpty(); }));
  }

  // A window in front of the desktop would end up in its photograph: the
  // screen keeps the plain background instead.
  test::PatternWindow window(QRect(screens[0].topLeft() + QPoint(300, 300), QSize(200, 150)));
  ASSERT_TRUE(window.showAndWait());
  DesktopHideIconsManager manager;
  manager.hideIcons();
  ASSERT_TRUE(waitForCovers(manager, screens.size()));
  for (QWidget* cover : manager.coverWindows()) EXPECT_TRUE(static_cast<DesktopCoverWindow*>(cover)->image().isNull());
  const QColor plain = manager.coverWindows()[0]->palette().color(QPalette::Window);
  test::waitUntil([&] { return rootPixel(screens[0].topLeft() + QPoint(5, 100)) == plain; });
  EXPECT_EQ(rootPixel(screens[0].topLeft() + QPoint(5, 100)), plain);
}

TEST_F(DesktopHideIconsTest, PicturesGoToTheScreensOfTheirPixelSizeInScreenOrder) {
  const auto screenOf = [](const QString& id, QRectF frame, double scale) {
    return Screen{id, id, frame, frame, scale, {}, {}};
  };
  auto screens = std::make_shared<FixedScreenProvider>(
      QList<Screen>{screenOf(QStringLiteral("a"), {0, 0, 400, 300}, 1.0),
                    screenOf(QStringLiteral("retina"), {400, 0, 1440, 900}, 2.0),
                    screenOf(QStringLiteral("b"), {0, 300, 400, 300}, 1.0),
                    screenOf(QStringLiteral("none"), {1840, 0, 200, 200}, 1.0)},
      QPointF(), ScreenCoordinates(QPointF(0, 1200)));
  auto wallpapers = std::make_shared<HeldWallpapers>();
  DesktopHideIconsManager manager(screens, wallpapers);
  manager.hideIcons();
  ASSERT_TRUE(test::waitUntil([&] { return wallpapers->requests.size() == 1; }));

  const QImage first = filled({400, 300}, Qt::red);
  const QImage retina = filled({2880, 1800}, Qt::green);
  const QImage second = filled({400, 300}, Qt::blue);
  wallpapers->requests[0]({filled({1440, 900}, Qt::gray), first, retina, second, filled({300, 400}, Qt::gray)});
  ASSERT_TRUE(waitForCovers(manager, 4));
  const QList<QWidget*> covers = manager.coverWindows();
  EXPECT_EQ(static_cast<DesktopCoverWindow*>(covers[0])->image(), first);
  EXPECT_EQ(static_cast<DesktopCoverWindow*>(covers[1])->image(), retina);
  EXPECT_EQ(static_cast<DesktopCoverWindow*>(covers[2])->image(), second);
  EXPECT_TRUE(static_cast<DesktopCoverWindow*>(covers[3])->image().isNull());
  // Each window covers its screen, placed through the one conversion.
  EXPECT_EQ(covers[0]->geometry(), QRect(0, 900, 400, 300));
  EXPECT_EQ(covers[2]->geometry(), QRect(0, 600, 400, 300));
  EXPECT_EQ(covers[3]->geometry(), QRect(1840, 1000, 200, 200));
}

TEST_F(DesktopHideIconsTest, ShowsAndHidesInAnyOrderLeaveOneCoverPerScreenOrNone) {
  auto wallpapers = std::make_shared<HeldWallpapers>();
  DesktopHideIconsManager manager(systemScreenProvider(), wallpapers);
  const qsizetype screenCount = systemScreenProvider()->screens().size();
  // What the pictures' arrival queued has run.
  const auto settle = [] { ASSERT_TRUE(test::waitForPostedEvents()); };

  // Show while a cover still waits for its pictures: it never covers.
  manager.hideIcons();
  manager.showIcons();
  ASSERT_TRUE(test::waitUntil([&] { return wallpapers->requests.size() == 1; }));
  settle();
  wallpapers->requests[0]({});
  settle();
  EXPECT_TRUE(manager.coverWindows().isEmpty());

  // Hide, show, hide: the first task is outdated, the second covers.
  manager.hideIcons();
  manager.showIcons();
  manager.hideIcons();
  ASSERT_TRUE(test::waitUntil([&] { return wallpapers->requests.size() == 3; }));
  wallpapers->requests[1]({});
  settle();
  EXPECT_TRUE(manager.coverWindows().isEmpty());
  wallpapers->requests[2]({});
  ASSERT_TRUE(waitForCovers(manager, screenCount));

  // Covered: a hide starts nothing.
  manager.hideIcons();
  settle();
  EXPECT_EQ(wallpapers->requests.size(), 3u);

  // Two hides in a row both start; the later finisher replaces the
  // earlier one's windows.
  manager.showIcons();
  ASSERT_TRUE(test::waitUntil([&] { return manager.coverWindows().isEmpty(); }));
  manager.showIcons();  // uncovered: nothing
  manager.hideIcons();
  manager.hideIcons();
  ASSERT_TRUE(test::waitUntil([&] { return wallpapers->requests.size() == 5; }));
  wallpapers->requests[3]({});
  ASSERT_TRUE(waitForCovers(manager, screenCount));
  const QList<QPointer<QWidget>> earlier = tracked(manager.coverWindows());
  wallpapers->requests[4]({});
  ASSERT_TRUE(test::waitUntil([&] {
    return std::all_of(earlier.begin(), earlier.end(), [](const QPointer<QWidget>& w) { return w.isNull(); });
  }));
  EXPECT_EQ(manager.coverWindows().size(), screenCount);

  // From another thread too.
  std::thread([&manager] { manager.showIcons(); }).join();
  ASSERT_TRUE(test::waitUntil([&] { return manager.coverWindows().isEmpty(); }));
}

}  // namespace
}  // namespace kelvo
