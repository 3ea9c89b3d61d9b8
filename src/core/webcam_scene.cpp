#include "core/webcam_scene.h"

namespace kelvo {

WebcamScene::~WebcamScene() = default;

}  // namespace kelvo
