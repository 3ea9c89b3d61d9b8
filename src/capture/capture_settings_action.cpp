/*
 * Builds, reads and names the choices of the capture-settings menu. Each factory stores its value
 * in one alternative of a variant, and the position of that alternative is the only record of the
 * action's kind: kind(), the getters and title() all go by it. The getters return copies, so
 * nothing handed out refers back to the action.
 */
#include "capture/capture_settings_action.h"

#include "core/raw_value.h"

namespace kelvo {

// Here and in the other factories the alternative is picked by index and not by type, so the
// number written is the one kind() reads back.
CaptureSettingsAction CaptureSettingsAction::selectScreenshotQuality(ScreenshotSize size) {
  return CaptureSettingsAction(Payload(std::in_place_index<0>, size));
}

CaptureSettingsAction CaptureSettingsAction::selectInput(CaptureDeviceType type, std::optional<CaptureDevice> device) {
  return CaptureSettingsAction(Payload(std::in_place_index<1>, SelectInput{type, std::move(device)}));
}

CaptureSettingsAction CaptureSettingsAction::selectVideoFormat(VideoFormat format) {
  return CaptureSettingsAction(Payload(std::in_place_index<2>, format));
}

CaptureSettingsAction CaptureSettingsAction::selectVideoQuality(VideoQuality quality) {
  return CaptureSettingsAction(Payload(std::in_place_index<3>, quality));
}

// Relies on Kind listing its cases in the order of Payload's alternatives: index 2 is
// selectVideoFormat. Changing one list without the other gives actions the wrong kind, and
// std::get in title() may then throw.
CaptureSettingsAction::Kind CaptureSettingsAction::kind() const { return static_cast<Kind>(payload_.index()); }

std::optional<ScreenshotSize> CaptureSettingsAction::screenshotSize() const {
  if (const auto* size = std::get_if<0>(&payload_)) return *size;
  return std::nullopt;
}

std::optional<CaptureSettingsAction::SelectInput> CaptureSettingsAction::input() const {
  if (const auto* input = std::get_if<1>(&payload_)) return *input;
  return std::nullopt;
}

std::optional<VideoFormat> CaptureSettingsAction::videoFormat() const {
  if (const auto* format = std::get_if<2>(&payload_)) return *format;
  return std::nullopt;
}

std::optional<VideoQuality> CaptureSettingsAction::videoQuality() const {
  if (const auto* quality = std::get_if<3>(&payload_)) return *quality;
  return std::nullopt;
}

QString CaptureSettingsAction::title() const {
  switch (kind()) {
    case Kind::selectScreenshotQuality:
      return displayTitle(std::get<0>(payload_));
    case Kind::selectInput: {
      const SelectInput& input = std::get<1>(payload_);
      if (input.device) return input.device->localizedName;
      // Without a device the text depends on the type alone; a type other than video gets the
      // audio wording.
      return input.type == CaptureDeviceType::video ? qtTrId("capture_settings_no_video")
                                                    : qtTrId("capture_settings_no_audio");
    }
    case Kind::selectVideoFormat:
      return rawValue(std::get<2>(payload_)).toUpper();
    case Kind::selectVideoQuality:
      return displayTitle(std::get<3>(payload_));
  }
  // Reached only by a kind outside the enumerators. The switch has no default, so a compiler can
  // warn about a new case without a title.
  return {};
}

std::optional<QIcon> CaptureSettingsAction::image() const { return std::nullopt; }

}  // namespace kelvo
