#pragma once

#include <QWidget>
#include <functional>

namespace kelvo {

// A plain view that reports the pointer entering (true) and leaving (false)
// it, whether or not its window is active.
class HoverView : public QWidget {
  Q_OBJECT

 public:
  using HoverHandler = std::function<void(HoverView*, bool inside)>;

  explicit HoverView(QWidget* parent = nullptr);

  HoverHandler onHover;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

}  // namespace kelvo
