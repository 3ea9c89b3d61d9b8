#include "capture/desktop_hide_icons_manager.h"

#include "controls/main_thread_check.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/screen/desktop_layer.h"
#include "platform/screen/screen_grabber.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace kelvo {

namespace {

// A screen's frame in root pixels: X11 coordinates times the scale factor.
QRect rootPixels(const Screen& screen, const ScreenCoordinates& coordinates) {
  const QRect x11 = coordinates.globalToX11Pixels(screen.frame);
  const double scale = screen.backingScaleFactor;
  return QRect(qRound(x11.x() * scale), qRound(x11.y() * scale), qRound(x11.width() * scale),
               qRound(x11.height() * scale));
}

QSize pixelSize(const Screen& screen) {
  return QSize(qRound(screen.frame.width() * screen.backingScaleFactor),
               qRound(screen.frame.height() * screen.backingScaleFactor));
}

// One screen paired with the desktop window found on it.
struct WindowScreenSet {
  double scale = 1.0;
  // The screen's part of the desktop window, in root pixels.
  QRect area;
};

}  // namespace

DesktopWallpaperSource::DesktopWallpaperSource()
    : queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.desktop-wallpaper"), QoS::userInitiated)) {}

DesktopWallpaperSource::~DesktopWallpaperSource() = default;

void DesktopWallpaperSource::wallpaperImages(const QList<Screen>& screens, const ScreenCoordinates& coordinates,
                                             Completion completion) {
  queue_->async([screens, coordinates, completion = std::move(completion)] {
    QList<QImage> images = readWallpaperImages(screens, coordinates);
    MainQueue::async([completion, images = std::move(images)] { completion(images); });
  });
}

QList<QImage> DesktopWallpaperSource::readWallpaperImages(const QList<Screen>& screens,
                                                          const ScreenCoordinates& coordinates) {
  QList<QImage> images;
  // Both the screens and the desktop are compared in root pixels, one space.
  if (const std::optional<QImage> root = DesktopLayer::rootBackgroundImage()) {
    for (const Screen& screen : screens) {
      const QRect area = rootPixels(screen, coordinates);
      // A pixmap smaller than the screen's place in it has no picture for it.
      if (!area.isEmpty() && root->rect().contains(area)) images.append(root->copy(area));
    }
    return images;
  }

  const QList<QRect> desktops = DesktopLayer::desktopWindowFrames();
  if (desktops.isEmpty()) return images;
  const QList<QRect> inFront = DesktopLayer::windowFramesAboveDesktop();
  std::vector<WindowScreenSet> sets;
  for (const Screen& screen : screens) {
    const QRect area = rootPixels(screen, coordinates);
    for (const QRect& desktop : desktops) {
      const QRect part = desktop.intersected(area);
      if (part.isEmpty()) continue;
      sets.push_back({screen.backingScaleFactor, part});
      break;
    }
  }
  const auto grabber = ScreenGrabber::system();
  for (const WindowScreenSet& set : sets) {
    // What the X server returns for the covered parts of a window is what
    // lies in front of it: a desktop with windows over it has no picture.
    const bool covered = std::any_of(inFront.begin(), inFront.end(),
                                     [&](const QRect& frame) { return frame.intersects(set.area); });
    if (covered) continue;
    const GrabResult grab = grabber->grab(set.area);
    if (grab.ok() && !grab.image.isNull()) images.append(grab.image);
  }
  return images;
}

DesktopCoverWindow::DesktopCoverWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
}

void DesktopCoverWindow::setImage(const QImage& image) {
  image_ = image;
  update();
}

void DesktopCoverWindow::paintEvent(QPaintEvent*) {
  if (whenShown_) std::exchange(whenShown_, nullptr)();
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), image_);
}

DesktopHideIconsManager::DesktopHideIconsManager(std::shared_ptr<ScreenProvider> screens,
                                                 std::shared_ptr<WallpaperSource> wallpapers)
    : screens_(std::move(screens)), wallpapers_(std::move(wallpapers)) {}

DesktopHideIconsManager::~DesktopHideIconsManager() = default;

void DesktopHideIconsManager::hideIcons() {
  MainQueue::async([self = QPointer<DesktopHideIconsManager>(this)] {
    if (!self || !self->coverWindows_.empty()) return;
    const uint64_t generation = self->generation_;
    self->wallpapers_->wallpaperImages(
        self->screens_->screens(), self->screens_->coordinates(), [self, generation](QList<QImage> images) {
          if (self) self->cover(generation, std::move(images));
        });
  });
}

void DesktopHideIconsManager::showIcons() {
  MainQueue::async([self = QPointer<DesktopHideIconsManager>(this)] {
    if (!self) return;
    ++self->generation_;
    self->removeCoverWindows();
  });
}

QList<QWidget*> DesktopHideIconsManager::coverWindows() const {
  checkMainThread("DesktopHideIconsManager.coverWindows");
  QList<QWidget*> windows;
  for (const auto& window : coverWindows_) windows.append(window.get());
  return windows;
}

void DesktopHideIconsManager::cover(uint64_t generation, QList<QImage> images) {
  checkMainThread("DesktopHideIconsManager.cover");
  // The icons were shown again while the pictures were read.
  if (generation != generation_) return;
  // Another covering task finished first: its windows make way.
  removeCoverWindows();

  const QList<Screen> screens = screens_->screens();
  const ScreenCoordinates coordinates = screens_->coordinates();
  for (const Screen& screen : screens) {
    auto window = std::make_unique<DesktopCoverWindow>();
    window->setGeometry(coordinates.globalToX11Pixels(screen.frame));
    DesktopLayer::makeDesktopWindow(static_cast<quint32>(window->winId()));
    window->show();
    coverWindows_.push_back(std::move(window));
  }
  QList<quint32> ownWindows;
  for (const auto& window : coverWindows_) ownWindows.append(static_cast<quint32>(window->winId()));
  // Restacked once shown: a window manager ignores a request to restack a
  // window it has not taken in yet, which on a busy machine is still the
  // case right after the window was shown.
  for (const auto& window : coverWindows_) {
    window->setWhenShown([id = static_cast<quint32>(window->winId()), ownWindows] {
      DesktopLayer::stackAboveDesktop(id, ownWindows);
    });
  }

  for (qsizetype i = 0; i < screens.size(); ++i) {
    const QSize wanted = pixelSize(screens[i]);
    const auto match = std::find_if(images.begin(), images.end(), [&](const QImage& image) {
      return image.height() == wanted.height() && image.width() == wanted.width();
    });
    if (match == images.end()) continue;
    DesktopCoverWindow* window = coverWindows_[static_cast<size_t>(i)].get();
    const QRect frame = coordinates.globalToX11Pixels(screens[i].frame);
    if (window->geometry() != frame) window->setGeometry(frame);
    window->setImage(*match);
    images.erase(match);
  }
}

void DesktopHideIconsManager::removeCoverWindows() {
  for (const auto& window : coverWindows_) window->hide();
  coverWindows_.clear();
}

}  // namespace kelvo
