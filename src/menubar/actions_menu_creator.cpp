/*
 * Works out which actions a menu for captures offers, shows them as entries and passes the user's
 * choice on. makeMenu turns the captures and their upload states into an ActionMenuModel, a plain
 * value that records the captures, the actions and a weak delegate. ActionMenu copies nothing out
 * of it beyond its entries, so a click or a letter key leads back through menuItemPressed to the
 * delegate.
 */
#include "menubar/actions_menu_creator.h"

#include "core/media_kind.h"
#include "menubar/item_title.h"
#include "menubar/screen_capture_actions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QSet>

namespace kelvo {

namespace {

// The part of the list that depends on the upload state, shared by the menus for one and for
// several captures. The third action follows from the state, for example cancelUpload during an
// upload.
QList<ScreenCaptureAction> byState(ShareState state) {
  using A = ScreenCaptureAction;
  switch (state) {
    case ShareState::uploaded: return {A::show, A::deleteItem, A::deleteFromS3};
    case ShareState::uploading: return {A::show, A::deleteItem, A::cancelUpload};
    case ShareState::error:
    case ShareState::cancelled:
    case ShareState::notUploaded:
    case ShareState::unknown: return {A::show, A::deleteItem, A::uploadAgain};
    case ShareState::preparingForUploading:
    case ShareState::cannotUpload: return {A::show, A::deleteItem};
  }
  // A value that matches no case ends here, with the two actions offered in every state.
  return {A::show, A::deleteItem};
}

}  // namespace

// A model without a represented object also counts as 1, though its action list is empty.
int ActionMenuModel::itemsCount() const {
  if (representedObject) {
    if (const auto* list = std::get_if<QList<ScreenCapturePtr>>(&*representedObject)) return int(list->size());
  }
  return 1;
}

void ActionMenuModel::menuItemPressed(ScreenCaptureAction action) const {
  // The lock keeps the delegate alive until the call below has returned.
  const auto delegate = menuDelegate.lock();
  if (!delegate) return;
  delegate->actionMenuDidSelect(action, representedObject);
}

ActionMenu::ActionMenu(ActionMenuModel model, QWidget* parent) : QMenu(parent), model_(std::move(model)) {
  updateItems();
}

void ActionMenu::updateItems() {
  // Drops the old entries with their connections, so a second call doesn't double them.
  clear();
  const int count = model_.itemsCount();
  for (const ScreenCaptureAction action : model_.menuActions) {
    QAction* item = addAction(screenCaptureActionTitle(action, count));
    const QString key = screenCaptureActionKeyEquivalent(action);
    // The real key, shown as the desktop writes it.
    if (!key.isEmpty()) item->setShortcut(QKeySequence(key.toUpper()));
    // Keeps the plain letter from firing while another widget has the focus.
    item->setShortcutContext(Qt::WidgetShortcut);
    // keyPressEvent reads the action back from this number, so each entry has to carry it.
    item->setData(int(action));
    connect(item, &QAction::triggered, this, [this, action] { model_.menuItemPressed(action); });
  }
}

void ActionMenu::keyPressEvent(QKeyEvent* event) {
  // The letter alone chooses its entry, as long as no modifier is held.
  if (!(event->modifiers() & ~Qt::KeypadModifier) && !event->text().isEmpty()) {
    // Lower-cased so that a letter typed with Caps Lock still matches; the key equivalents have to
    // be lower case for this.
    const QString letter = event->text().toLower();
    for (QAction* item : actions()) {
      const auto action = ScreenCaptureAction(item->data().toInt());
      if (screenCaptureActionKeyEquivalent(action) == letter) {
        event->accept();
        // The menu closes before the action runs, so whatever the delegate opens doesn't appear
        // beneath it.
        hide();
        item->trigger();
        return;
      }
    }
  }
  // Arrows, Return, Escape, letters without an entry and keys with a modifier keep QMenu's own
  // handling.
  QMenu::keyPressEvent(event);
}

// The order of the appends is the order of the entries. An uploaded image outside a selection
// gives editImage, copy, copyLink, show, deleteItem, deleteFromS3.
QList<ScreenCaptureAction> ActionsMenuCreator::actionsForOne(const QUrl& fileURL, ShareState state,
                                                             bool forSelection) {
  using A = ScreenCaptureAction;
  const auto kind = mediaKind(fileURL);
  QList<A> result;
  if (!forSelection && kind == MediaKind::image) result.append(A::editImage);
  result << A::copy << A::copyLink;
  result << byState(state);
  if (kind == MediaKind::video) result << A::trim << A::convertToGIF;
  return result;
}

// Only captures that share one state get its third action: two uploaded ones offer deleteFromS3,
// an uploaded and a failed one just show and deleteItem. An empty list has no distinct state and
// takes the early return too, so begin() is never read from an empty set.
QList<ScreenCaptureAction> ActionsMenuCreator::actionsForSeveral(const QList<ShareState>& states) {
  const QSet<ShareState> distinct(states.begin(), states.end());
  if (distinct.size() != 1) return {ScreenCaptureAction::show, ScreenCaptureAction::deleteItem};
  return byState(*distinct.begin());
}

ActionMenuModel ActionsMenuCreator::makeMenu(const QList<CaptureAndState>& captures, bool forSelection,
                                             std::weak_ptr<ActionMenuDelegate> delegate) const {
  ActionMenuModel menu;
  if (captures.isEmpty()) return menu;
  if (captures.size() > 1) {
    QList<ScreenCapturePtr> items;
    QList<ShareState> states;
    for (const auto& capture : captures) {
      items.append(capture.screenCapture);
      states.append(capture.state);
    }
    menu.representedObject = items;
    menu.menuActions = actionsForSeveral(states);
  } else {
    menu.representedObject = captures.first().screenCapture;
    // The capture is dereferenced here, so a single entry must hold a non-null pointer.
    menu.menuActions = actionsForOne(captures.first().screenCapture->fileURL(), captures.first().state, forSelection);
  }
  menu.menuDelegate = std::move(delegate);
  return menu;
}

}  // namespace kelvo
