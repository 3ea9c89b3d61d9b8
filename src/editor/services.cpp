#include "editor/services.h"

#include "core/service_keys.h"
#include "editor/image_editor_manager.h"
#include "platform/container/container.h"
#include "platform/screen/screen_provider.h"

#include <memory>

namespace kelvo {

void registerEditorServices(Container& container) {
  // One for the process, made on the main thread when first asked for.
  container.registerFactory<ImageEditorService>(service_keys::imageEditorService, [&container] {
    return std::make_shared<ImageEditorManager>(container, systemScreenProvider());
  });
}

}  // namespace kelvo
