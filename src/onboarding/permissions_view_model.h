#pragma once

#include "onboarding/permission.h"
#include "onboarding/permission_item_view.h"

#include <QList>

#include <memory>
#include <vector>

namespace kelvo {

// What the view model asks of the permissions window.
class PermissionsView {
 public:
  virtual ~PermissionsView() = default;
  virtual void showItems(const QList<PermissionItemModel>& items) = 0;
  virtual void updateItems(const QList<PermissionItemModel>& items) = 0;
  virtual void showResetAlert(const QString& permissionTitle) = 0;
};

// The four permissions of the window (screen recording, input monitoring,
// camera, microphone), the delegate of their rows and of the permissions
// themselves. Main thread.
class PermissionsViewModel final : public PermissionControlDelegate, public PermissionDelegate {
 public:
  explicit PermissionsViewModel(Permission::Backends backends = {});
  ~PermissionsViewModel() override;

  // Not owned.
  PermissionsView* view = nullptr;

  // Makes the list anew and shows all of its rows.
  void load();
  // Reads every permission again and refreshes all rows (the window is
  // activated: access may have been granted outside it).
  void refresh();

  const std::vector<std::shared_ptr<Permission>>& permissions() const { return permissions_; }
  static PermissionItemModel itemModel(const Permission& permission);

  void handlePermissionAction(const QString& id) override;
  void handlePermissionReset(const QString& id) override;
  void permissionDidChange(Permission& permission) override;
  void permissionDidReset(Permission& permission) override;

 private:
  Permission* find(const QString& id) const;

  Permission::Backends backends_;
  std::vector<std::shared_ptr<Permission>> permissions_;
};

}  // namespace kelvo
