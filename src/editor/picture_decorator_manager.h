#pragma once

#include "core/open_windows.h"
#include "core/picture_decorator_service.h"
#include "platform/container/container.h"

namespace kelvo {

// Opens empty picture decorators, each in a window of its own. A window goes
// when it is closed; those still open when the manager goes (at the end of
// the program) go with it.
class PictureDecoratorManager final : public PictureDecoratorService {
 public:
  explicit PictureDecoratorManager(Container& container = Container::shared()) : container_(container) {}

  void openDecorator() override;

  // The decorator windows not deleted yet.
  QList<QWidget*> decoratorWindows() const { return windows_.windows(); }

 private:
  Container& container_;
  OpenWindows windows_;
};

}  // namespace kelvo
