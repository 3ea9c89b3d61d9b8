#pragma once

namespace kelvo {

class Container;

// The recording services: the capture session's screencast scene over the
// screen recorder.
void registerRecordingServices(Container& container);

}  // namespace kelvo
