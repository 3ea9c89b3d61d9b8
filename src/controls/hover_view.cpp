/*
 * Passes enter and leave events on to the onHover callback after QWidget's own handling, and does
 * nothing more when none is set.
 */
#include "controls/hover_view.h"

#include "controls/main_thread_check.h"

namespace kelvo {

HoverView::HoverView(QWidget* parent) : QWidget(parent) { checkMainThread("HoverView"); }

void HoverView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onHover) onHover(this, true);
}

void HoverView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (onHover) onHover(this, false);
}

}  // namespace kelvo
