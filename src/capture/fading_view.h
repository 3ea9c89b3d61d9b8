#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace kelvo {

// A view that fades out and in with its `isHidden` flag: setting a new value
// animates the view's opacity to 0 (hidden) or 1 (shown) over
// fadeDurationMs; setting the value it already has does nothing. The view
// stays where it is while faded out. Main thread.
//
// The opacity is one graphics effect on this view, switched on only while
// the view is partly or wholly transparent: a fully opaque effect has Qt
// draw the view straight onto the window, and the effects of the parts
// inside it (shadows, dimmed or recoloured controls) then find the window
// already taken by a painter and are not drawn at all.
class FadingView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fadeDurationMs = 250;

  explicit FadingView(QWidget* parent = nullptr);

  bool isHidden() const { return isHidden_; }
  void setHidden(bool hidden);

  // The opacity the view shows, or fades to while a fade runs.
  qreal alphaValue() const;
  // The opacity drawn at this moment.
  qreal currentAlpha() const;
  bool isFading() const { return fade_ != nullptr; }

 signals:
  // Sent when `isHidden` takes a new value, as the fade begins.
  void isHiddenChanged(bool hidden);
  // Sent when a fade has run to its end (not when a new value stopped it).
  void fadeDidFinish(bool hidden);

 private:
  bool isHidden_ = false;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QPointer<QPropertyAnimation> fade_;
};

// Takes a top-level window off the screen once the view in it has faded out,
// and puts it back when the view shows again, as long as the window is open
// (shown and not closed since): faded out, a window's clear controls would
// stand black where no compositor runs, and it may lie past the monitor's
// edge while another window stands in for it. Main thread.
class FadedOutWindowUnmapper final : public QObject {
 public:
  // `changed` is told just before the window is taken off (true) and just
  // after it is put back (false), so that both the hiding and the showing
  // happen while it says the window is faded out.
  FadedOutWindowUnmapper(FadingView& view, QWidget& window, std::function<void(bool fadedOut)> changed = {});

  // The window is being shown: false when the view has already faded out,
  // and the window stays off the screen until the view shows again.
  bool windowWillShow();
  // The window was closed. True when it was off the screen for the fade.
  bool windowDidClose();
  bool isFadedOut() const { return isFadedOut_; }

 private:
  void setFadedOut(bool fadedOut);

  QPointer<FadingView> view_;
  QPointer<QWidget> window_;
  std::function<void(bool)> changed_;
  bool isOpen_ = false;
  bool isFadedOut_ = false;
};

}  // namespace kelvo
