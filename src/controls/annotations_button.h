#pragma once

#include "core/annotation_mode.h"

#include <QIcon>
#include <QPushButton>

namespace kelvo {

// A tool button of the annotation tool row. Its tag is the integer value of
// its tool (arrow 0 ... number 6); selecting it re-tints its image.
class AnnotationsButton : public QPushButton {
  Q_OBJECT

 public:
  explicit AnnotationsButton(AnnotationMode mode, QWidget* parent = nullptr);

  AnnotationMode mode() const { return mode_; }
  int tag() const { return static_cast<int>(mode_); }

  bool isSelected() const { return isSelected_; }
  // The image in the selected colour (orange) or the unselected one (white).
  void setSelected(bool selected);

  static QColor selectedColor();
  static QColor unselectedColor();

 private:
  const AnnotationMode mode_;
  const QIcon image_;
  bool isSelected_ = false;
};

}  // namespace kelvo
