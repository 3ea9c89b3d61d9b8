/*
 * Builds the pieces of pop-up menus: a greyed, non-clickable label entry, and a combo box that
 * stands in for a list of actions. The combo box keeps the actions beside its entries and triggers
 * the one at the chosen index.
 */
#include "controls/menu_factories.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidgetAction>

#include "controls/view_helpers.h"

namespace kelvo {
namespace {

constexpr int labelItemHeight = 25;
constexpr int labelItemInset = 15;
constexpr qreal labelItemFontSize = 13;
// The system grey, in a light and a dark palette.
const QColor systemGray(142, 142, 147);
const QColor systemGrayDark(152, 152, 157);

}  // namespace

QWidgetAction* labelItem(const QString& title) {
  checkMainThread("labelItem");
  auto* view = new QWidget;
  view->setFixedHeight(labelItemHeight);
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(view);
  layout->setContentsMargins(labelItemInset, 0, labelItemInset, 0);
  layout->setSpacing(0);
  auto* label = new QLabel(title, view);
  label->setFont(systemFont(labelItemFontSize));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette palette = label->palette();
  // The shade is picked once, when the entry is made; a later change of appearance does not alter
  // it.
  const QColor gray = isDarkAppearance(nullptr) ? systemGrayDark : systemGray;
  // The entry is disabled below, so the Disabled group needs the grey as well.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, gray);
  }
  label->setPalette(palette);
  layout->addWidget(label, 1, Qt::AlignVCenter);

  // The action has no parent, so the caller must take ownership; it owns the view set on it.
  auto* item = new QWidgetAction(nullptr);
  item->setDefaultWidget(view);
  item->setText(title);
  item->setEnabled(false);
  return item;
}

QComboBox* popUpButtonWithItems(const QList<QAction*>& items) {
  checkMainThread("popUpButtonWithItems");
  auto* button = new QComboBox;
  for (QAction* item : items) {
    if (!item) continue;
    if (!item->parent()) item->setParent(button);
    // Entry and action are added together because the handler below finds the action by the
    // entry's index.
    button->addItem(item->icon(), item->text(), item->data());
    button->addAction(item);
  }
  // activated comes only from a user's choice, including choosing the current entry again; setting
  // the index from code triggers nothing.
  QObject::connect(button, &QComboBox::activated, button, [button](int index) {
    if (QAction* item = button->actions().value(index)) item->trigger();
  });
  return button;
}

}  // namespace kelvo
