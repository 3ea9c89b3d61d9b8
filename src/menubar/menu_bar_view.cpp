/*
 * Turns Qt's palette and theme change events into one value each on appearanceChanged, after
 * QWidget has handled the event.
 */
#include "menubar/menu_bar_view.h"

#include <QEvent>

namespace kelvo {

MenuBarView::MenuBarView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("MenuBarView")); }

void MenuBarView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
    appearanceChanged.send(std::monostate{});
  }
}

}  // namespace kelvo
