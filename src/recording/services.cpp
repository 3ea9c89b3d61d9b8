#include "recording/services.h"

#include "core/service_keys.h"
#include "platform/container/container.h"
#include "recording/engine/screen_recording_manager.h"
#include "recording/gif/gif_converter_flow_manager.h"
#include "recording/session/screencast_scene_manager.h"

#include <memory>

namespace kelvo {

void registerRecordingServices(Container& container) {
  // The screencast scene: one for the capture session's life, recording
  // the display's grabs with the session's microphone.
  container.registerFactory<ScreencastScene>(service_keys::screencastScene, [&container] {
    return std::make_shared<ScreencastSceneManager>(std::make_shared<ScreenRecordingManagerAssembler>(), container);
  });
  // GIF conversion: one flow for the whole program, with its converter and
  // status panel.
  container.registerFactory<GIFConverterFlowService>(service_keys::gifConverterFlowService, [&container] {
    return std::make_shared<GIFConverterFlowManager>(container);
  });
}

}  // namespace kelvo
