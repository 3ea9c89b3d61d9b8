#pragma once

#include "capture/screen_capture_scene_window.h"
#include "platform/container/container.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace kelvo {

class RectangleKnob;
class SelectionPresetService;
class SelectionViewFrameValidator;
class SelectionWindow;

// What the selection view tells its window controller.
class SelectionViewDelegate {
 public:
  virtual ~SelectionViewDelegate() = default;

  virtual void selectionViewMouseDown() = 0;
  virtual void selectionViewDoubleClicked() = 0;
  // The new selection in global coordinates.
  virtual void selectionViewDidChange(const QRectF& rect) = 0;
};

// The content of the selection window: everything outside the selection is
// dimmed, four corner knobs resize it (freely or keeping the preset's aspect
// ratio), a drag inside moves it, and it can show a frozen image of the
// screen, the coloured border of a recording and the circle of the mouse
// highlight.
//
// Its own coordinates are y-up: origin at the bottom-left corner of the view
// (which fills its window), so a selection in global coordinates is the view
// rectangle offset by the window's global origin. Main thread.
class SelectionView final : public QWidget {
  Q_OBJECT

 public:
  // The coloured border of the recorded area.
  struct BorderShape {
    bool hidden = true;
    QColor strokeColor;
    double lineWidth = 3.0;
    QPainterPath path;
  };
  // The circle of the mouse highlight.
  struct MouseLayer {
    QPainterPath path;
    QColor strokeColor;
    double lineWidth = 1.0;
  };

  static constexpr QSizeF mouseCircleSize{40, 40};
  static constexpr QSizeF knobSize{7, 7};
  static constexpr double overlayOpacity = 0.4;
  static QColor kelvoOrangeColor();
  static QColor systemGreenColor();

  explicit SelectionView(QWidget* parent = nullptr, Container& container = Container::shared());
  ~SelectionView() override;

  void setDelegate(SelectionViewDelegate* delegate) { delegate_ = delegate; }
  SelectionViewDelegate* delegate() const { return delegate_; }
  void setFrameValidator(SelectionViewFrameValidator* validator) { frameValidator_ = validator; }
  SelectionViewFrameValidator* frameValidator() const { return frameValidator_; }

  // The window the view is the content of; none while it has none.
  SelectionWindow* selectionWindow() const;

  const QRectF& selectionRect() const { return selectionRect_; }
  QWidget* imageView() const { return imageView_; }
  // Removes the frozen image.
  void removeImageView();
  const std::optional<InitialImageMode>& initialImageMode() const { return initialImageMode_; }
  bool isResizingByEdgeCorner() const { return isResizingByEdgeCorner_; }
  const std::optional<QPointF>& lastMouseLocation() const { return lastMouseLocation_; }

  void addKnobs();
  void removeKnobs();
  void layoutKnobs();
  std::vector<RectangleKnob*> knobs() const;

  // `rect` in view coordinates. Moved onto the screen by the frame validator;
  // changes nothing while the view has no window.
  void updateSelection(const QRectF& rect, bool notifyDelegate, bool resetOverlay,
                       const QImage& image = QImage(), std::optional<InitialImageMode> imageMode = std::nullopt);
  // Moves the dimming to `rect` with a spring; the selection, the border and
  // the knobs follow at its end, then `completion` runs. Neither validated
  // nor reported to the delegate.
  void animateSelection(const QRectF& rect, std::function<void()> completion = nullptr);
  bool isAnimating() const { return animation_ != nullptr; }

  BorderShape& highlightedShape() { return highlightedShape_; }
  const BorderShape& highlightedShape() const { return highlightedShape_; }
  const std::optional<MouseLayer>& mouseLayer() const { return mouseLayer_; }
  void setMouseLayer(std::optional<MouseLayer> layer);
  // The region the mouse circle paints, in Qt's coordinates of the view.
  QRegion mouseLayerRegion() const;

  // Adds a child drawn above the frozen image and below the dimming.
  void addWebcamView(QWidget* view);

  // The picture under the view where nothing else is drawn: the screen as it
  // was when the window appeared, for desktops without a compositor.
  void setBackdrop(const QImage& backdrop);
  bool hasBackdrop() const { return !backdrop_.isNull(); }

  // Between the view's y-up coordinates and Qt's y-down ones.
  QPointF toQt(QPointF point) const { return {point.x(), height() - point.y()}; }
  QPointF fromQt(QPointF point) const { return {point.x(), height() - point.y()}; }
  QRectF toQt(const QRectF& rect) const { return {rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height()}; }
  QRectF fromQt(const QRectF& rect) const { return toQt(rect); }

  // The gestures, in view coordinates; Qt's mouse events lead to them.
  void mouseDown(QPointF location, int clickCount);
  void mouseDragged(QPointF location);
  void mouseUp();

  // The rectangle R grown by 1.5 on every side, the border's outline.
  static QRectF borderRect(const QRectF& rect);
  // The corner opposite the quadrant of `point` about the rectangle's centre.
  static QPointF resizeAnchor(QPointF point, const QRectF& rect);
  // The largest whole multiple of rw:rh spanned from `anchor` towards
  // `point` along the side that allows more.
  static QRectF aspectRect(QPointF point, QPointF anchor, int rw, int rh);
  // The spring the dimming moves with (damping 20, stiffness 200, mass 1),
  // cut at three quarters of its settling time, with ease-in timing: the
  // progress at `t` in [0, 1].
  static double springProgress(double t);
  // The spring's settling duration in seconds.
  static double springSettlingDuration();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class SelectionOverlayLayer;
  QRectF toScreen(const QRectF& rect) const;
  QRectF fromScreen(const QRectF& rect) const;
  QPointF toScreen(QPointF point) const;
  void restack();
  void paintOverlay(QPainter& painter) const;
  void selectionShapeChanged();

  SelectionViewDelegate* delegate_ = nullptr;
  SelectionViewFrameValidator* frameValidator_ = nullptr;
  std::shared_ptr<SelectionPresetService> presetManager_;
  QPointF selectionOriginPoint_;
  QPointF selectionDestinationPoint_;
  QRectF selectionRect_;
  bool isResizingByEdgeCorner_ = false;
  std::optional<QPointF> lastMouseLocation_;
  QPointer<QWidget> imageView_;
  bool initialImageAdded_ = false;
  std::optional<InitialImageMode> initialImageMode_;
  // The hole of the dimming: the border rectangle the mask leaves undimmed.
  // None before the first update, when the mask has no shape yet and nothing
  // is dimmed.
  std::optional<QRectF> maskHole_;
  BorderShape highlightedShape_;
  std::optional<MouseLayer> mouseLayer_;
  QWidget* overlayLayer_ = nullptr;
  QImage backdrop_;
  QVariantAnimation* animation_ = nullptr;
};

}  // namespace kelvo
