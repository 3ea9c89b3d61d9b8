#include "editor/services.h"

#include "core/service_keys.h"
#include "editor/image_editor_manager.h"
#include "editor/picture_decorator_manager.h"
#include "platform/container/container.h"
#include "platform/screen/screen_provider.h"

#include <memory>

namespace kelvo {

void registerEditorServices(Container& container) {
  using namespace service_keys;
  // One for the process, made on the main thread when first asked for.
  container.registerFactory<ImageEditorService>(imageEditorService, [&container] {
    return std::make_shared<ImageEditorManager>(container, systemScreenProvider());
  });
  // The picture decorator: opened empty from the program's menus and links.
  container.registerFactory<PictureDecoratorService>(
      pictureDecoratorService, [&container] { return std::make_shared<PictureDecoratorManager>(container); });
}

}  // namespace kelvo
