#pragma once

#include "recording/actions/screencast_actions_manager.h"
#include "recording/actions/single_checkbox_view.h"

#include <QList>

#include <memory>

namespace kelvo {

// What the actions window shows the rows through.
class ScreencastActionsView {
 public:
  virtual ~ScreencastActionsView() = default;
  // Builds the rows, in order.
  virtual void showItems(const QList<SingleCheckboxViewModel>& items) = 0;
  // Refreshes the rows with the same ids; others are left as they are.
  virtual void updateItems(const QList<SingleCheckboxViewModel>& items) = 0;
  // How many rows the window is sized for.
  virtual void setNumberOfItems(int count) = 0;
};

// The rows of the after-recording actions window and its rules: every
// change is stored at once, and the file and its link, like the trimming
// editor and the default player, are never on together. Main thread.
class ScreencastActionsViewModel final : public SingleCheckboxViewDelegate,
                                         public ScreencastActionsManagerDelegate,
                                         public std::enable_shared_from_this<ScreencastActionsViewModel> {
 public:
  // The fixed English text of each action's row.
  static QString title(ScreencastAction action);

  // Reads the stored record now.
  explicit ScreencastActionsViewModel(UserDefaults& defaults = UserDefaults::standard());

  // The view is not owned; it clears itself when it goes.
  void setView(ScreencastActionsView* view) { view_ = view; }
  ScreencastActionsManager& manager() { return manager_; }

  // Shows the five rows as stored and starts following the manager's
  // changes; called once the view has loaded.
  void configure();
  // After a box was ticked: clears the action it cannot go with.
  void turnOffConflictingAction(ScreencastAction action, bool isOn);

  void checkboxValueDidChange(const QString& id, bool isOn) override;
  void screencastActionDidChange(ScreencastAction action) override;

 private:
  // The row of `action` with its flag read afresh from the stored record.
  SingleCheckboxViewModel row(ScreencastAction action) const;

  ScreencastActionsView* view_ = nullptr;
  ScreencastActionsManager manager_;
};

}  // namespace kelvo
