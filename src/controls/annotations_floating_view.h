#pragma once

#include "core/annotation_mode.h"
#include "core/model_color.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;

namespace kelvo {

class AnnotationsButton;

// Told what the user picks in the annotation tool row.
class AnnotationsFloatingViewDelegate {
 public:
  virtual ~AnnotationsFloatingViewDelegate() = default;
  virtual void annotationsFloatingViewDidSelectMode(AnnotationMode mode) = 0;
  virtual void annotationsFloatingViewDidSelectColor(const ModelColor& color) = 0;
};

// The colour swatch of the tool row: a round patch of the current colour.
class AnnotationsColorSwatch : public QWidget {
  Q_OBJECT

 public:
  explicit AnnotationsColorSwatch(QWidget* parent = nullptr);

  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);

  std::function<void()> pressed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor backgroundColor_ = QColor(0xff, 0x7a, 0x1a);
};

// The annotation tool row: the colour swatch, then one button per tool.
class AnnotationsFloatingView : public QWidget {
  Q_OBJECT

 public:
  explicit AnnotationsFloatingView(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  // The row: the swatch first, then the tool buttons in tool order.
  QBoxLayout* stackView() const { return stackView_; }
  const QList<AnnotationsButton*>& buttons() const { return buttons_; }
  AnnotationsButton* button(AnnotationMode mode) const;
  AnnotationsColorSwatch* roundView() const { return roundView_; }

  // Run when the swatch is pressed.
  std::function<void()> colorPickerPressed;

  // Held weakly.
  std::weak_ptr<AnnotationsFloatingViewDelegate> delegate;

  // Every tool button back to its unselected look.
  void reset();

  // The swatch and the buttons in `lines` rows (columns when vertical) side
  // by side, filled in order; 1, the default, is the single row. Where a
  // toolbar has no room for the row.
  void setLineCount(int lines);
  int lineCount() const { return lineCount_; }
  // The view's size with its items in `lines` lines.
  QSize sizeForLines(int lines) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const Qt::Orientation orientation_;
  QBoxLayout* stackView_ = nullptr;
  AnnotationsColorSwatch* roundView_ = nullptr;
  QList<AnnotationsButton*> buttons_;
  int lineCount_ = 1;

  int cellSide() const;
  void placeInLines();
};

AnnotationsFloatingView* makeAnnotationsFloatingView(Qt::Orientation orientation, QWidget* parent = nullptr);

}  // namespace kelvo
