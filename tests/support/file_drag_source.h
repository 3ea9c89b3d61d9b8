#pragma once

// A small window of another program that drags one file when pressed and
// moved, as a file manager does: what the popover's drop is tried with.
#include <QColor>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <utility>

namespace kelvo::test {

class FileDragSource final : public QWidget {
 public:
  explicit FileDragSource(QUrl file)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                             Qt::WindowDoesNotAcceptFocus),
        file_(std::move(file)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(40, 60, 220));
    setPalette(colours);
  }
  // What the drag ended with, once it has.
  std::optional<Qt::DropAction> outcome;

 protected:
  void mousePressEvent(QMouseEvent* event) override { start_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!start_ || (event->position().toPoint() - *start_).manhattanLength() < 8) return;
    start_.reset();
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({file_});
    drag->setMimeData(data);
    outcome = drag->exec(Qt::CopyAction);
  }

 private:
  QUrl file_;
  std::optional<QPoint> start_;
};

}  // namespace kelvo::test
