/*
 * Turns the stored actions into checkbox rows and checkbox changes into stored actions. A change
 * goes from checkboxValueDidChange() to the manager, which saves it and calls back
 * screencastActionDidChange(), and that refreshes the row. The same path switches off the action
 * that conflicts with the one just switched on.
 */
#include "recording/actions/screencast_actions_view_model.h"

namespace kelvo {

QString ScreencastActionsViewModel::title(ScreencastAction action) {
  switch (action) {
    case ScreencastAction::copyVideoToClipboard: return QStringLiteral("Copy video to clipboard");
    case ScreencastAction::uploadToCloud: return QStringLiteral("Upload to Cloud");
    case ScreencastAction::copyCloudLinkToClipboard: return QStringLiteral("Copy cloud link to clipboard");
    case ScreencastAction::openKelvoEditor: return QStringLiteral("Open with Kelvo Editor");
    // The desktop's player, whichever the user chose for videos.
    case ScreencastAction::openExternalEditor: return QStringLiteral("Open with default video player");
  }
  return {};
}

ScreencastActionsViewModel::ScreencastActionsViewModel(UserDefaults& defaults)
    : manager_(ScreencastActionsManager::defaultKey, defaults) {}

// The raw value serves as the row's id and is turned back into the action when the box changes.
// The tick comes from the stored record, so after a failed save the refreshed row shows what is
// still stored.
SingleCheckboxViewModel ScreencastActionsViewModel::row(ScreencastAction action) const {
  return {rawValue(action), title(action), manager_.enabledActions().contains(action)};
}

void ScreencastActionsViewModel::configure() {
  QList<SingleCheckboxViewModel> rows;
  for (const ScreencastAction action : allScreencastActions) rows.append(row(action));
  if (view_) {
    view_->showItems(rows);
    view_->setNumberOfItems(int(rows.size()));
  }
  // weak_from_this() is empty until a shared_ptr owns the object, so this cannot be done in the
  // constructor.
  manager_.setDelegate(weak_from_this());
}

void ScreencastActionsViewModel::checkboxValueDidChange(const QString& id, bool isOn) {
  const std::optional<ScreencastAction> action = screencastAction(id);
  // An id that names no action changes nothing.
  if (!action) return;
  manager_.setAction(*action, isOn);
  turnOffConflictingAction(*action, isOn);
}

void ScreencastActionsViewModel::turnOffConflictingAction(ScreencastAction action, bool isOn) {
  // Clearing a box never changes another.
  if (!isOn) return;
  // Two pairs exclude each other: the two actions that write to the clipboard and the two that
  // open the movie. The upload goes with any of them.
  std::optional<ScreencastAction> conflicting;
  switch (action) {
    case ScreencastAction::copyVideoToClipboard: conflicting = ScreencastAction::copyCloudLinkToClipboard; break;
    case ScreencastAction::copyCloudLinkToClipboard: conflicting = ScreencastAction::copyVideoToClipboard; break;
    case ScreencastAction::openKelvoEditor: conflicting = ScreencastAction::openExternalEditor; break;
    case ScreencastAction::openExternalEditor: conflicting = ScreencastAction::openKelvoEditor; break;
    case ScreencastAction::uploadToCloud: break;
  }
  // Stored at once; the manager tells this view model, which refreshes the
  // other row.
  if (conflicting) manager_.setAction(*conflicting, false);
}

void ScreencastActionsViewModel::screencastActionDidChange(ScreencastAction action) {
  if (view_) view_->updateItems({row(action)});
}

}  // namespace kelvo
