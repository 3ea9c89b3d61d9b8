/*
 * Gives `WebcamScene` its destructor, defaulted out of line.
 */
#include "recording/webcam_scene.h"

namespace kelvo {

WebcamScene::~WebcamScene() = default;

}  // namespace kelvo
