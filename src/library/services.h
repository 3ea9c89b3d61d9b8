#pragma once

namespace kelvo {

class Container;

// Registers the capture library's services: the capture store, the
// recordings restored at launch, text recognition and the OCR index,
// pasteboard intake, thumbnails and user notifications.
void registerLibraryServices(Container& container);

}  // namespace kelvo
