#pragma once

#include "core/draggable.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kelvo {

// Where a knob sits on the selection.
enum class CropKnob { leftBottom, rightBottom, leftTop, rightTop, leftMid, rightMid, topMid, bottomMid };

// A rectangle given by two corners, in either order.
struct TwoPointsRectangle {
  QPointF start;
  QPointF end;
  QRectF rect() const { return QRectF(start, end).normalized(); }
};

// Turns the drag of a knob into the new pair of corners: the corner (or the
// edge's corner) the knob carries moves, the one across stays. Points may lie
// anywhere, (0, 0) too: an unset point is "none", not the origin.
class CropRectangleAreaTransformer {
 public:
  void beginDrag(CropKnob knob, const QRectF& selection);
  std::optional<TwoPointsRectangle> drag(CropKnob knob, const QPointF& vector);
  void endDrag();

  const std::optional<QPointF>& pointToDrag() const { return pointToDrag_; }
  const std::optional<QPointF>& oppositePoint() const { return oppositePoint_; }

 private:
  std::optional<QPointF> pointToDrag_;
  std::optional<QPointF> oppositePoint_;
};

// The selection: transparent, moved by dragging it.
class CropDecoratorView final : public QWidget, public Draggable {
  Q_OBJECT

 public:
  explicit CropDecoratorView(QWidget* parent = nullptr);
  std::function<void(const QRect&)> frameDidChanged;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class CropSelectedAreaViewDelegate {
 public:
  virtual ~CropSelectedAreaViewDelegate() = default;
  virtual void selectionFrameDidChange(const QRect& frame) = 0;
};

// Crop mode's overlay: dims all but the selection, which starts 100 x 100 in
// the middle and is moved by dragging it and resized by eight knobs.
class CropSelectedAreaView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int knobSize = 10;

  explicit CropSelectedAreaView(const QRect& frame, QWidget* parent = nullptr);

  // Weak.
  CropSelectedAreaViewDelegate* delegate = nullptr;
  CropDecoratorView* decoratorView() const { return decoratorView_; }
  QRect selection() const { return decoratorView_->geometry(); }
  void setSelection(const QRect& selection);
  QWidget* knob(CropKnob knob) const { return knobs_[std::size_t(knob)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeKnobs();
  void dragKnob(CropKnob knob, const DraggableEvent& event);

  CropDecoratorView* decoratorView_;
  std::array<QWidget*, 8> knobs_{};
  CropRectangleAreaTransformer transformer_;
};

class CropSettingsViewDelegate {
 public:
  virtual ~CropSettingsViewDelegate() = default;
  virtual void cropButtonPressed() = 0;
  virtual void cancelButtonPressed() = 0;
};

// Crop and Cancel, shown in the editor's bar while crop mode is on. The size
// label is kept current but stays hidden.
class CropSettingsView final : public QWidget {
  Q_OBJECT

 public:
  explicit CropSettingsView(QWidget* parent = nullptr);
  // Weak.
  CropSettingsViewDelegate* delegate = nullptr;
  QLabel* sizeLabel() const { return sizeLabel_; }
  QPushButton* cropButton() const { return cropButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 private:
  QLabel* sizeLabel_;
  QPushButton* cropButton_;
  QPushButton* cancelButton_;
};

}  // namespace kelvo
