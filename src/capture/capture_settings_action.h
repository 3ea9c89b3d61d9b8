#pragma once

#include "core/input_settings.h"
#include "core/menu_action.h"

#include <QMetaType>

#include <optional>
#include <variant>

namespace kelvo {

// What a capture-settings menu item does: pick the screenshot size, a camera
// or microphone (or none), the video format or the video quality. A copy
// keeps its device.
class CaptureSettingsAction final : public MenuAction {
 public:
  enum class Kind { selectScreenshotQuality, selectInput, selectVideoFormat, selectVideoQuality };

  struct SelectInput {
    CaptureDeviceType type = CaptureDeviceType::video;
    // None stands for the no-device row.
    std::optional<CaptureDevice> device;
    bool operator==(const SelectInput&) const = default;
  };

  // A default-made action (needed to carry it in a QVariant) selects the
  // medium screenshot size.
  CaptureSettingsAction() = default;

  static CaptureSettingsAction selectScreenshotQuality(ScreenshotSize size);
  static CaptureSettingsAction selectInput(CaptureDeviceType type, std::optional<CaptureDevice> device);
  static CaptureSettingsAction selectVideoFormat(VideoFormat format);
  static CaptureSettingsAction selectVideoQuality(VideoQuality quality);

  Kind kind() const;

  // The payload of the matching case; none for the other cases.
  std::optional<ScreenshotSize> screenshotSize() const;
  std::optional<SelectInput> input() const;
  std::optional<VideoFormat> videoFormat() const;
  std::optional<VideoQuality> videoQuality() const;

  QString title() const override;
  // Always none.
  std::optional<QIcon> image() const override;

  bool operator==(const CaptureSettingsAction& other) const { return payload_ == other.payload_; }

 private:
  using Payload = std::variant<ScreenshotSize, SelectInput, VideoFormat, VideoQuality>;
  explicit CaptureSettingsAction(Payload payload) : payload_(std::move(payload)) {}

  Payload payload_ = ScreenshotSize::medium;
};

}  // namespace kelvo

Q_DECLARE_METATYPE(kelvo::CaptureSettingsAction)

namespace kelvo {

// Told the action of a chosen capture-settings menu item.
class ScreenCaptureSettingsMenuDelegate {
 public:
  virtual ~ScreenCaptureSettingsMenuDelegate() = default;
  virtual void settingsMenuDidSelect(const CaptureSettingsAction& action) = 0;
};

}  // namespace kelvo
