#pragma once

#include <QListView>

namespace kelvo {

// The list of the capture popover. A secondary click on an item, or a left
// click with the Super key held (the program's control key), opens the
// item's own menu: the context menu of the item's widget (its index
// widget), shown as that widget shows it; an item without a widget or whose
// widget has no menu shows nothing, and neither does the background. Such
// clicks leave the selection as it is. A left click on the empty background
// is not taken: it goes on to the widgets around the list.
class CollectionView : public QListView {
  Q_OBJECT

 public:
  explicit CollectionView(QWidget* parent = nullptr);

  // Opens the menu of the item at `position` (viewport coordinates).
  void showItemMenu(const QPoint& position, const QPoint& globalPosition,
                    Qt::KeyboardModifiers modifiers);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool opensItemMenu(const QMouseEvent* event) const;
};

}  // namespace kelvo
