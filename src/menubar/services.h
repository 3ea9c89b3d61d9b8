#pragma once

namespace kelvo {

class Container;

// Registers the capture list's services: the item actions.
void registerMenubarServices(Container& container);

}  // namespace kelvo
