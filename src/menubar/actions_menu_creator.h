#pragma once

#include "core/screen_capture.h"
#include "core/screen_capture_actions_service.h"
#include "core/share_state.h"

#include <QList>
#include <QMenu>

#include <memory>
#include <variant>

namespace kelvo {

// What an action menu acts on: one capture or several.
using ActionMenuRepresentedObject = std::variant<ScreenCapturePtr, QList<ScreenCapturePtr>>;

// Told which action the user chose in an action menu, on the main thread.
class ActionMenuDelegate {
 public:
  virtual ~ActionMenuDelegate() = default;
  virtual void actionMenuDidSelect(ScreenCaptureAction action,
                                   const std::optional<ActionMenuRepresentedObject>& representedObject) = 0;
};

// What an action menu lists, for a snapshot of captures and their states:
// a value that can be built without a display and shown as an ActionMenu.
struct ActionMenuModel {
  QList<ScreenCaptureAction> menuActions;
  std::optional<ActionMenuRepresentedObject> representedObject;
  std::weak_ptr<ActionMenuDelegate> menuDelegate;

  // The number of captures the titles are for: the size of a list, else 1.
  int itemsCount() const;
  // What choosing `action` does: tells the delegate, if it is still there.
  void menuItemPressed(ScreenCaptureAction action) const;
};

// The menu of an ActionMenuModel. Each entry shows the action's title for
// the number of captures and its plain-letter key (no modifier: the letter
// alone chooses it while the menu is open).
class ActionMenu final : public QMenu {
  Q_OBJECT

 public:
  explicit ActionMenu(ActionMenuModel model, QWidget* parent = nullptr);

  const ActionMenuModel& model() const { return model_; }
  // Rebuilds the entries from the model.
  void updateItems();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ActionMenuModel model_;
};

// Decides which actions an action menu offers, from the captures' kinds and
// upload states.
class ActionsMenuCreator {
 public:
  struct CaptureAndState {
    ScreenCapturePtr screenCapture;
    ShareState state = ShareState::unknown;
  };

  // An empty list gives an empty menu without a delegate.
  ActionMenuModel makeMenu(const QList<CaptureAndState>& captures, bool forSelection,
                       std::weak_ptr<ActionMenuDelegate> delegate) const;

  static QList<ScreenCaptureAction> actionsForOne(const QUrl& fileURL, ShareState state, bool forSelection);
  static QList<ScreenCaptureAction> actionsForSeveral(const QList<ShareState>& states);
};

}  // namespace kelvo
