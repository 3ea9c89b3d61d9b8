#pragma once

#include <QScrollArea>

namespace kelvo {

// A scroll area whose wheel scrolling can be switched off. While
// `scrollingEnabled` is false a wheel event over it neither scrolls it nor
// reaches the widgets around it.
class ExtendedScrollView : public QScrollArea {
  Q_OBJECT

 public:
  explicit ExtendedScrollView(QWidget* parent = nullptr);

  bool scrollingEnabled = true;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace kelvo
