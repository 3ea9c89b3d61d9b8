#pragma once

#include "controls/closeable_outside.h"
#include "core/annotation_color.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

namespace kelvo {

// Told the colour the user picked.
class AnnotationsFloatingColorPickerViewDelegate {
 public:
  virtual ~AnnotationsFloatingColorPickerViewDelegate() = default;
  virtual void colorPickerViewDidSelectColor(const ModelColor& color) = 0;
};

// The floating row of colour swatches. While shown it watches presses
// outside itself and hides when one lands there.
class AnnotationsFloatingColorPickerView : public QWidget, public CloseableOutside {
  Q_OBJECT

 public:
  static constexpr int swatchSize = 24;
  static constexpr int spacing = 4;
  static constexpr int padding = 6;
  static constexpr int thickness = 36;

  explicit AnnotationsFloatingColorPickerView(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  const QList<AnnotationColor>& colors() const { return colors_; }
  std::optional<ModelColor> selectedColor() const { return selectedColor_; }

  // Replaces the swatches.
  void updateColors(const QList<AnnotationColor>& colors);
  // Marks the swatch of this colour as selected (none when no swatch has it).
  void selectColor(const ModelColor& color);

  // The rectangle of swatch `index`, view coordinates.
  QRect swatchRect(int index) const;

  // Held weakly.
  std::weak_ptr<AnnotationsFloatingColorPickerViewDelegate> delegate;

  // The swatches along the row, `thickness` across it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  QWidget* closeableView() override { return this; }
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const Qt::Orientation orientation_;
  QList<AnnotationColor> colors_;
  std::optional<ModelColor> selectedColor_;
};

}  // namespace kelvo
