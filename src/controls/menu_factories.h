#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <concepts>

#include "controls/main_thread_check.h"
#include "controls/menu_item_object.h"

class QComboBox;
class QWidgetAction;

namespace kelvo {

// A menu entry that only shows a small grey label with `title`: 25 pixels
// high, the label 15 pixels in from both sides, centred vertically, system
// font of 13, left aligned. The entry does nothing when clicked (it is
// disabled).
QWidgetAction* labelItem(const QString& title);

// A pop-up button offering `items`: each shows the action's text and carries
// its data; choosing one triggers the action. The button takes the actions
// that have no parent.
QComboBox* popUpButtonWithItems(const QList<QAction*>& items);

namespace detail {
template <typename Target, typename Action>
QAction* menuItem(const QString& title, const QVariant& representedObject, const Target* target,
                  Action action) {
  auto* item = new QAction(title);
  item->setData(representedObject);
  if (target) QObject::connect(item, &QAction::triggered, target, action);
  return item;
}
}  // namespace detail

// One parentless action per title, in order: the title as text and as data,
// triggering `action` on `target` (QObject::connect's receiver and slot; the
// slot finds its item through sender()).
template <typename Target, typename Action>
QList<QAction*> itemsWithTitles(const QStringList& titles, const Target* target, Action action) {
  checkMainThread("itemsWithTitles");
  QList<QAction*> items;
  for (const QString& title : titles) {
    items.append(detail::menuItem(title, QVariant(title), target, action));
  }
  return items;
}

// One parentless action per value, in order: the value's title as text and
// the value itself as data.
template <typename Object, typename Target, typename Action>
requires std::derived_from<Object, MenuItemObject> QList<QAction*> itemsWithObjects(
    const QList<Object>& objects, const Target* target, Action action) {
  checkMainThread("itemsWithObjects");
  QList<QAction*> items;
  for (const Object& object : objects) {
    items.append(detail::menuItem(object.title(), QVariant::fromValue(object), target, action));
  }
  return items;
}

}  // namespace kelvo
