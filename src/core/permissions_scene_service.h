#pragma once

class QWidget;

namespace kelvo {

// Builds the permissions window. Container key `permissionsSceneService`.
class PermissionsSceneService {
 public:
  virtual ~PermissionsSceneService() = default;

  // A new permissions window, ready to show; the caller owns it (it deletes
  // itself when closed).
  virtual QWidget* assemble() = 0;
};

}  // namespace kelvo
