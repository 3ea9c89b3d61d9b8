#include "recording/services.h"

#include "core/service_keys.h"
#include "core/webcam_scene_host.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "recording/actions/after_recording_flow_manager.h"
#include "recording/actions/screencast_actions_scene_assembler.h"
#include "recording/engine/screen_recording_manager.h"
#include "recording/gif/gif_converter_flow_manager.h"
#include "recording/session/screencast_scene_manager.h"
#include "recording/trimming/video_editor_manager.h"
#include "recording/webcam/webcam_scene_manager.h"

#include <memory>

namespace kelvo {

namespace {

class WebcamSceneMaker final : public WebcamSceneMakerService {
 public:
  std::unique_ptr<WebcamScene> makeWebcamScene(std::shared_ptr<WebcamSceneHost> host,
                                               std::shared_ptr<WebcamSceneErrorsPresenter> errors) override {
    return std::make_unique<WebcamSceneManager>(std::move(host), std::move(errors), UserDefaults::standard());
  }
};

}  // namespace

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
  // The trimming editors and the filing of what they keep.
  container.registerFactory<VideoEditorService>(service_keys::videoEditorService, [&container] {
    return std::make_shared<VideoEditorManager>(container);
  });
  // The webcam overlay: one per capture, over its selection window.
  container.registerFactory<WebcamSceneMakerService>(service_keys::webcamSceneMakerService, [] {
    return std::make_shared<WebcamSceneMaker>();
  });
  // What happens to each finished recording: one flow for the program.
  container.registerFactory<AfterRecordingFlowService>(service_keys::afterRecordingFlowService, [&container] {
    return std::make_shared<AfterRecordingFlowManager>(container);
  });
  // The after-recording actions window, opened from the settings.
  container.registerFactory<ScreencastActionsWindowService>(service_keys::screencastActionsWindowService, [] {
    return std::make_shared<ScreencastActionsSceneAssembler>();
  });
}

}  // namespace kelvo
