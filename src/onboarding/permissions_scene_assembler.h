#pragma once

#include "core/permissions_scene_service.h"
#include "onboarding/permission.h"

#include <QWidget>

namespace kelvo {

class PermissionsViewController;

// The permissions window: titled, closable, not resizable, 600 wide. It
// reads every permission again whenever it is activated, so access granted
// elsewhere shows. Deletes itself when closed. Main thread.
class PermissionsWindowController final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize initialSize{600, 35};

  explicit PermissionsWindowController(Permission::Backends backends = {}, QWidget* parent = nullptr);

  PermissionsViewController* viewController() const { return viewController_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PermissionsViewController* viewController_;
};

// Builds permissions windows for the settings.
class PermissionsSceneAssembler final : public PermissionsSceneService {
 public:
  explicit PermissionsSceneAssembler(Permission::Backends backends = {}) : backends_(std::move(backends)) {}

  QWidget* assemble() override;

 private:
  Permission::Backends backends_;
};

}  // namespace kelvo
