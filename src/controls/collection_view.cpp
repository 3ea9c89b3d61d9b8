#include "controls/collection_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include "controls/main_thread_check.h"

namespace kelvo {

CollectionView::CollectionView(QWidget* parent) : QListView(parent) {
  checkMainThread("CollectionView");
}

bool CollectionView::opensItemMenu(const QMouseEvent* event) const {
  if (event->button() == Qt::RightButton) return true;
  return event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::MetaModifier);
}

void CollectionView::showItemMenu(const QPoint& position, const QPoint& globalPosition,
                                  Qt::KeyboardModifiers modifiers) {
  checkMainThread("CollectionView::showItemMenu");
  const QModelIndex index = indexAt(position);
  if (!index.isValid()) return;
  QWidget* itemView = indexWidget(index);
  if (!itemView) return;
  // The deepest widget of the item under the pointer gets the request first,
  // as with a secondary click made on it; unanswered, it travels up to the
  // item's widget and then to this view, which drops it.
  QWidget* target = itemView->childAt(itemView->mapFrom(viewport(), position));
  if (!target) target = itemView;
  QContextMenuEvent request(QContextMenuEvent::Mouse, target->mapFromGlobal(globalPosition),
                            globalPosition, modifiers);
  QApplication::sendEvent(target, &request);
}

void CollectionView::mousePressEvent(QMouseEvent* event) {
  if (opensItemMenu(event)) {
    // A secondary press is followed by its context-menu event; a Super-click
    // asks for the menu itself.
    if (event->button() == Qt::LeftButton) {
      showItemMenu(event->position().toPoint(), event->globalPosition().toPoint(),
                   event->modifiers());
    }
    event->accept();
    return;
  }
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->ignore();  // the background: for the widgets around the list
    return;
  }
  QListView::mousePressEvent(event);
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event) {
  if (opensItemMenu(event)) {
    event->accept();
    return;
  }
  QListView::mouseReleaseEvent(event);
}

void CollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (opensItemMenu(event)) {
    event->accept();
    return;
  }
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->ignore();
    return;
  }
  QListView::mouseDoubleClickEvent(event);
}

void CollectionView::contextMenuEvent(QContextMenuEvent* event) {
  // Reached by a request that no item widget answered, or made over the
  // background: no menu of the list's own.
  event->accept();
}

}  // namespace kelvo
