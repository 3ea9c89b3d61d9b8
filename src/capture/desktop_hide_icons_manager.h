#pragma once

#include "core/desktop_hide_icons_service.h"
#include "platform/screen/screen_provider.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvo {

class DispatchQueue;

// Where the pictures of the wallpaper come from.
class WallpaperSource {
 public:
  using Completion = std::function<void(QList<QImage>)>;
  virtual ~WallpaperSource() = default;
  // One picture for each screen on which a wallpaper was found, in screen
  // order, each of the screen's frame size times its scale factor in
  // pixels. Called on the main thread; `completion` runs on the main thread
  // exactly once, later.
  virtual void wallpaperImages(const QList<Screen>& screens, const ScreenCoordinates& coordinates,
                               Completion completion) = 0;
};

// The X server's wallpaper: the root background pixmap cropped to each
// screen; without one, the screen's part of a desktop window that a file
// manager draws, where no other window lies in front of it. The X requests
// run on a queue of their own.
class DesktopWallpaperSource final : public WallpaperSource {
 public:
  DesktopWallpaperSource();
  ~DesktopWallpaperSource() override;

  void wallpaperImages(const QList<Screen>& screens, const ScreenCoordinates& coordinates,
                       Completion completion) override;

  // The work of wallpaperImages(), blocking. Any thread.
  static QList<QImage> readWallpaperImages(const QList<Screen>& screens, const ScreenCoordinates& coordinates);

 private:
  std::unique_ptr<DispatchQueue> queue_;
};

// A cover window: one screen's wallpaper in a desktop-type window stacked
// just above the desktop, below every ordinary window. Without a picture it
// shows the plain window background.
class DesktopCoverWindow final : public QWidget {
  Q_OBJECT

 public:
  DesktopCoverWindow();

  // The wallpaper shown over the whole window; a null image shows the plain
  // background.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

  // Called once, at the first paint: the window is on the screen then, a
  // window manager has taken it in and follows requests to restack it.
  void setWhenShown(std::function<void()> shown) { whenShown_ = std::move(shown); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  std::function<void()> whenShown_;
};

// Hides the desktop's icons for captures without touching the desktop's
// settings: lays a window with the wallpaper's picture over each screen, just
// above the icons. Container key `desktopHideIconsService`, one per process.
//
// hideIcons() and showIcons() may be called from any thread; the state is
// kept on the main thread.
class DesktopHideIconsManager final : public QObject, public DesktopHideIconsService {
  Q_OBJECT

 public:
  explicit DesktopHideIconsManager(std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                                   std::shared_ptr<WallpaperSource> wallpapers = std::make_shared<DesktopWallpaperSource>());
  ~DesktopHideIconsManager() override;

  void hideIcons() override;
  void showIcons() override;
  QList<QWidget*> coverWindows() const override;

 private:
  void cover(uint64_t generation, QList<QImage> images);
  void removeCoverWindows();

  std::shared_ptr<ScreenProvider> screens_;
  std::shared_ptr<WallpaperSource> wallpapers_;
  std::vector<std::unique_ptr<DesktopCoverWindow>> coverWindows_;
  // Counts the shows: a covering task that started before the latest show
  // finds its generation outdated and leaves the desktop uncovered.
  uint64_t generation_ = 0;
};

}  // namespace kelvo
