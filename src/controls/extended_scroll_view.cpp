#include "controls/extended_scroll_view.h"

#include <QWheelEvent>

#include "controls/main_thread_check.h"

namespace kelvo {

ExtendedScrollView::ExtendedScrollView(QWidget* parent) : QScrollArea(parent) {
  checkMainThread("ExtendedScrollView");
}

void ExtendedScrollView::wheelEvent(QWheelEvent* event) {
  if (scrollingEnabled) {
    QScrollArea::wheelEvent(event);
    return;
  }
  event->accept();  // dropped here, so nothing around it scrolls either
}

}  // namespace kelvo
