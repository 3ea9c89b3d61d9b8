/*
 * Wraps one scroll area and watches the events of its parts, so that wheel events can be swallowed
 * while scrolling is disabled.
 */
#include "menubar/scroll_view.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelvo {

ScrollView::ScrollView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scrollView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void ScrollView::setDocumentView(QAbstractScrollArea* view) {
  if (documentView_ == view || !view) return;
  documentView_ = view;
  layout()->addWidget(view);
  // The viewport and the scroll bars receive their events as separate objects, so a filter on the
  // view alone would miss the wheel over them.
  for (QObject* part : {static_cast<QObject*>(view), static_cast<QObject*>(view->viewport()),
                        static_cast<QObject*>(view->verticalScrollBar()),
                        static_cast<QObject*>(view->horizontalScrollBar())}) {
    part->installEventFilter(this);
  }
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && disableScroll) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kelvo
