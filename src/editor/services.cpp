#include "editor/services.h"

#include "core/service_keys.h"
#include "editor/picture_decorator_manager.h"
#include "platform/container/container.h"

namespace kelvo {

void registerEditorServices(Container& container) {
  using namespace service_keys;
  // The picture decorator: opened empty from the program's menus and links.
  container.registerFactory<PictureDecoratorService>(
      pictureDecoratorService, [&container] { return std::make_shared<PictureDecoratorManager>(container); });
}

}  // namespace kelvo
