#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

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

 private:
  bool isHidden_ = false;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QPointer<QPropertyAnimation> fade_;
};

}  // namespace kelvo
