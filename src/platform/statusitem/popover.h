#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QMimeData;
class QPropertyAnimation;
class QScreen;
class QStackedLayout;

namespace kelvo {

// The panel that opens under the status item: a frameless tool window placed
// next to the tray icon (under it when the tray is at the top of the screen,
// above it otherwise), or at the pointer where the tray tells no geometry,
// always kept on the screen and off the panels. A change of content keeps it
// anchored where it opened.
//
// It is transient: an outside click, Escape, or the loss of focus to another
// window asks to close it, and it closes unless the should-close handler
// answers false. close() always closes.
//
// It shows one content view at a time, sized to the view's size hint; the
// views set as content become children of the popover and are kept, so
// switching back and forth reuses them. Main thread only.
class Popover final : public QWidget {
  Q_OBJECT

 public:
  // How long opacity takes to go from 0 to 1 when the popover is animated.
  static constexpr std::chrono::milliseconds animationDuration{180};
  // The room between the icon and the popover.
  static constexpr int anchorGap = 4;

  explicit Popover(QWidget* parent = nullptr);
  ~Popover() override;

  // Shows `view` (replacing the current content in place, also while shown)
  // and takes ownership of it.
  void setContentView(QWidget* view);
  QWidget* contentView() const { return content_; }

  bool isShown() const { return isVisible(); }

  // Opens next to `anchor` (window-system coordinates), or at the pointer
  // without one. Nothing happens while shown.
  void show(const std::optional<QRect>& anchor, bool animated);
  // While hidden: polishes the widgets, lays them out, makes the window and
  // draws it once off screen, so that the first show only has to map and
  // paint it.
  void prepareFirstShow();
  // Closes without asking the should-close handler.
  void close();
  // A transient close: asks the handler first. Returns whether it closed.
  bool performClose();

  // Files dropped on the popover go to the handler, which answers whether it
  // took them. Without a handler the popover takes no drops; neither does
  // it take drags that started in this program.
  using DropHandler = std::function<bool(const QMimeData& data)>;
  void setDropHandler(DropHandler handler);

  // Asked before every transient close; none means yes.
  void setShouldClose(std::function<bool()> shouldClose) { shouldClose_ = std::move(shouldClose); }

  // Whether a transient close happened within the last `window`: a click on
  // the tray icon that took focus from the popover already closed it, and
  // must not open it again at once.
  bool closedTransientlyWithin(std::chrono::milliseconds window) const;

  // Where a popover of `size` goes for the anchor (or the pointer), within
  // `screenArea`; all in window-system coordinates.
  static QRect frameFor(const QSize& size, const std::optional<QRect>& anchor, const QPoint& pointer,
                        const QRect& screenArea);
  // The part of the screen a popover may take: its available area, less the
  // room panels keep for themselves where no window manager took it out.
  static QRect workArea(const QScreen* screen);

 signals:
  void shown();
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void fitToContent();
  bool isInside(QObject* watched) const;

  // Where it was opened: a new content keeps it there.
  std::optional<QRect> anchor_;
  QPoint pointer_;
  QStackedLayout* stack_;
  QPointer<QWidget> content_;
  std::function<bool()> shouldClose_;
  DropHandler dropHandler_;
  QPropertyAnimation* fadeIn_;
  QElapsedTimer sinceTransientClose_;
  bool wasActive_ = false;
};

}  // namespace kelvo
