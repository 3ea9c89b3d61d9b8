#pragma once

namespace kelvo {

class Container;

// The editor's services.
void registerEditorServices(Container& container);

}  // namespace kelvo
