#pragma once

namespace kelvo {

class Container;

// The editor services: the image editors (`imageEditorService`).
void registerEditorServices(Container& container);

}  // namespace kelvo
