#include "controls/dialogs_in_front.h"

#include "platform/screen/desktop_layer.h"
#include "platform/screen/window_stacking.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kelvo {

namespace {

bool isDialog(const QWidget& widget) {
  if (!widget.isWindow()) return false;
  const Qt::WindowType type = widget.windowType();
  return type == Qt::Dialog || type == Qt::Sheet || widget.isModal();
}

// Menus and tooltips stay in front of everything while they are open.
bool isTransient(const QWidget& widget) {
  const Qt::WindowType type = widget.windowType();
  return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen;
}

bool isUnmanaged(const QWidget& widget) {
  return widget.windowFlags().testFlag(Qt::BypassWindowManagerHint) && !isTransient(widget) && !isDialog(widget);
}

bool staysInFront(const QWidget& widget) {
  return isUnmanaged(widget) ||
         (widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && !isTransient(widget) && !isDialog(widget));
}

QList<QWidget*> shownWindows(bool (*kind)(const QWidget&)) {
  QList<QWidget*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowHandle() && kind(*widget)) found.append(widget);
  }
  return found;
}

QWidget* widgetOf(const QWindow* window) {
  const QList<QWidget*> all = QApplication::topLevelWidgets();
  const auto found = std::find_if(all.begin(), all.end(), [window](QWidget* w) { return w->windowHandle() == window; });
  return found == all.end() ? nullptr : *found;
}

}  // namespace

DialogsInFront::DialogsInFront(QObject* parent) : QObject(parent) {}

bool DialogsInFront::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
      // A dialog on the screen (the window manager has framed and mapped
      // it), or an unmanaged window mapped or raised while a dialog is up.
      if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) {
        QWidget* widget = widgetOf(window);
        if (!widget) break;
        if (isDialog(*widget)) {
          // In the window manager's top layer, in front of the windows that
          // stay on top.
          if (!shownWindows(staysInFront).isEmpty()) window_stacking::keepAbove(static_cast<quint32>(window->winId()));
          restack();
        } else if (isUnmanaged(*widget)) {
          restack();
        }
      }
      break;
    case QEvent::Hide:
      if (auto* widget = qobject_cast<QWidget*>(watched); widget && isDialog(*widget)) restack();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void DialogsInFront::restack() {
  const QList<QWidget*> dialogs = shownWindows(isDialog);
  QList<quint32> unmanaged;
  for (QWidget* widget : shownWindows(isUnmanaged)) unmanaged.append(static_cast<quint32>(widget->winId()));
  if (dialogs.isEmpty()) {
    if (behindDialog_) window_stacking::raise(unmanaged);
    behindDialog_ = false;
    return;
  }
  if (unmanaged.isEmpty()) return;
  // Below the bottom-most dialog, so that every dialog is in front of them.
  const QList<quint32> order = DesktopLayer::stackingOrder();
  qsizetype lowest = -1;
  for (QWidget* dialog : dialogs) {
    const qsizetype place = order.indexOf(DesktopLayer::topLevelOf(static_cast<quint32>(dialog->winId())));
    if (place >= 0 && (lowest < 0 || place < lowest)) lowest = place;
  }
  if (lowest < 0) return;
  window_stacking::putBelow(unmanaged, order[lowest]);
  behindDialog_ = true;
}

}  // namespace kelvo
