#pragma once

#include "core/picture_decorator_service.h"
#include "platform/container/container.h"

namespace kelvo {

// Opens empty picture decorators, each in a window of its own.
class PictureDecoratorManager final : public PictureDecoratorService {
 public:
  explicit PictureDecoratorManager(Container& container = Container::shared()) : container_(container) {}

  void openDecorator() override;

 private:
  Container& container_;
};

}  // namespace kelvo
