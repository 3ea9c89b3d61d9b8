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

// A menu of capture actions for a snapshot of captures and their states.
// Each entry shows the action's title for the number of captures and its
// plain-letter key (no modifier: the letter alone chooses it while the menu
// is open).
class ActionMenu final : public QMenu {
  Q_OBJECT

 public:
  explicit ActionMenu(QWidget* parent = nullptr);

  // The actions listed (QWidget::actions() holds their entries).
  QList<ScreenCaptureAction> menuActions;
  std::weak_ptr<ActionMenuDelegate> menuDelegate;
  std::optional<ActionMenuRepresentedObject> representedObject;

  // Rebuilds the entries from `menuActions` and `representedObject`.
  void updateItems();
  // What choosing the entry of `action` does: tells the delegate.
  void menuItemPressed(ScreenCaptureAction action);
  // The number of captures the titles are for: the size of a list, else 1.
  int itemsCount() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Decides which actions an action menu offers, from the captures' kinds and
// upload states.
class ActionsMenuCreator {
 public:
  struct CaptureAndState {
    ScreenCapturePtr screenCapture;
    ShareState state = ShareState::unknown;
  };

  // A new menu (owned by the caller); an empty list gives an empty menu
  // without a delegate.
  ActionMenu* makeMenu(const QList<CaptureAndState>& captures, bool forSelection,
                       std::weak_ptr<ActionMenuDelegate> delegate) const;

  static QList<ScreenCaptureAction> actionsForOne(const QUrl& fileURL, ShareState state, bool forSelection);
  static QList<ScreenCaptureAction> actionsForSeveral(const QList<ShareState>& states);
};

}  // namespace kelvo
