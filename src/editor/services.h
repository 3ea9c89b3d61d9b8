#pragma once

namespace kelvo {

class Container;

// The editor services: the image editors (`imageEditorService`) and the
// picture decorator (`pictureDecoratorService`).
void registerEditorServices(Container& container);

}  // namespace kelvo
