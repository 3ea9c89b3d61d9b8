/*
 * Forwards the pointer's enter and leave events to the onHover callback once the base class has
 * handled them; an empty callback is skipped.
 */
#include "controls/hover_button.h"

#include "controls/main_thread_check.h"

namespace kelvo {

HoverButton::HoverButton(QWidget* parent) : ImageButton(parent) { checkMainThread("HoverButton"); }

void HoverButton::enterEvent(QEnterEvent* event) {
  ImageButton::enterEvent(event);
  if (onHover) onHover(this, true);
}

void HoverButton::leaveEvent(QEvent* event) {
  ImageButton::leaveEvent(event);
  if (onHover) onHover(this, false);
}

}  // namespace kelvo
