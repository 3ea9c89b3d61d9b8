/*
 * Owns the four permissions and mediates between them and the view. Row buttons arrive as ids,
 * which are looked up and passed to the matching permission; changes come back through the
 * delegate calls and leave as fresh item models. The ids tie rows to permissions, so refreshing
 * keeps the same objects.
 */
#include "onboarding/permissions_view_model.h"

#include "platform/logging/log.h"

namespace kelvo {

PermissionsViewModel::PermissionsViewModel(Permission::Backends backends) : backends_(std::move(backends)) {}

PermissionsViewModel::~PermissionsViewModel() {
  // A permission may be held elsewhere for longer than this model, so it must not keep a pointer
  // to it.
  for (const auto& permission : permissions_) permission->setDelegate(nullptr);
}

PermissionItemModel PermissionsViewModel::itemModel(const Permission& permission) {
  // The first three fields are all strings, so a swapped order would still compile.
  return {permission.id(),          permission.title(),       permission.statusDescription(),
          permission.statusColor(), permission.buttonTitle(), permission.canReset()};
}

void PermissionsViewModel::load() {
  for (const auto& permission : permissions_) permission->setDelegate(nullptr);
  // Copies of backends_ share the objects supplied; each permission fills null entries for itself.
  // New permissions have new ids, so rows made earlier no longer match.
  permissions_ = {std::make_shared<ScreenRecordingPermission>(backends_),
                  std::make_shared<InputMonitoringPermission>(backends_), std::make_shared<CameraPermission>(backends_),
                  std::make_shared<MicrophonePermission>(backends_)};
  for (const auto& permission : permissions_) permission->setDelegate(this);
  if (!view) return;
  QList<PermissionItemModel> items;
  for (const auto& permission : permissions_) items.append(itemModel(*permission));
  view->showItems(items);
}

void PermissionsViewModel::refresh() {
  if (!view) return;
  QList<PermissionItemModel> items;
  for (const auto& permission : permissions_) items.append(itemModel(*permission));
  view->updateItems(items);
}

Permission* PermissionsViewModel::find(const QString& id) const {
  for (const auto& permission : permissions_) {
    // The pointer is not owning and holds only while permissions_ keeps the object, at most until
    // the next load().
    if (permission->id() == id) return permission.get();
  }
  return nullptr;
}

void PermissionsViewModel::handlePermissionAction(const QString& id) {
  if (Permission* permission = find(id)) return permission->handleAction();
  Log::error(QStringLiteral("Can't handle permission action for %1. Not found").arg(id));
}

void PermissionsViewModel::handlePermissionReset(const QString& id) {
  if (Permission* permission = find(id)) return permission->reset();
  Log::error(QStringLiteral("Can't handle permission reset action for %1. Not found").arg(id));
}

void PermissionsViewModel::permissionDidChange(Permission& permission) {
  if (view) view->updateItems({itemModel(permission)});
}

void PermissionsViewModel::permissionDidReset(Permission& permission) {
  if (!view) return;
  // The row is updated before the alert, so it already shows the new state behind it.
  view->updateItems({itemModel(permission)});
  view->showResetAlert(permission.title());
}

}  // namespace kelvo
