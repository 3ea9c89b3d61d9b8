#pragma once

#include "core/raw_value.h"
#include "platform/defaults/user_defaults.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvo {

class AnalyticsService;

// The user-defaults keys of the capture choices; the raw text is the key.
enum class CaptureSettingKey {
  captureModeType,
  screenshotQuality,
  videoInput,
  audioInput,
  videoFormat,
  videoQuality,
  imageFormat,
  jpegQuality,
  gifFPS,
  gifDownscale,
  gifMaxFileSizeBytes,
};

enum class CaptureDeviceType { audio, video };
enum class CaptureModeType { screenshot, screencast, gif };
enum class ScreenshotSize { medium, large };
enum class VideoFormat { mp4, gif };
enum class VideoQuality { low, medium, high };

template <>
struct RawValueTable<CaptureSettingKey> {
  static constexpr std::array<std::pair<CaptureSettingKey, std::string_view>, 11> cases{{
      {CaptureSettingKey::captureModeType, "captureModeType"},
      {CaptureSettingKey::screenshotQuality, "screenshotQuality"},
      {CaptureSettingKey::videoInput, "videoInput"},
      {CaptureSettingKey::audioInput, "audioInput"},
      {CaptureSettingKey::videoFormat, "videoFormat"},
      {CaptureSettingKey::videoQuality, "videoQuality"},
      {CaptureSettingKey::imageFormat, "imageFormat"},
      {CaptureSettingKey::jpegQuality, "jpegQuality"},
      {CaptureSettingKey::gifFPS, "gifFPS"},
      {CaptureSettingKey::gifDownscale, "gifDownscale"},
      {CaptureSettingKey::gifMaxFileSizeBytes, "gifMaxFileSizeBytes"},
  }};
};

template <>
struct RawValueTable<CaptureDeviceType> {
  static constexpr std::array<std::pair<CaptureDeviceType, std::string_view>, 2> cases{{
      {CaptureDeviceType::audio, "audio"},
      {CaptureDeviceType::video, "video"},
  }};
};

template <>
struct RawValueTable<CaptureModeType> {
  static constexpr std::array<std::pair<CaptureModeType, std::string_view>, 3> cases{{
      {CaptureModeType::screenshot, "screenshot"},
      {CaptureModeType::screencast, "screencast"},
      {CaptureModeType::gif, "gif"},
  }};
};

template <>
struct RawValueTable<ScreenshotSize> {
  static constexpr std::array<std::pair<ScreenshotSize, std::string_view>, 2> cases{{
      {ScreenshotSize::medium, "medium"},
      {ScreenshotSize::large, "large"},
  }};
};

template <>
struct RawValueTable<VideoFormat> {
  static constexpr std::array<std::pair<VideoFormat, std::string_view>, 2> cases{{
      {VideoFormat::mp4, "mp4"},
      {VideoFormat::gif, "gif"},
  }};
};

template <>
struct RawValueTable<VideoQuality> {
  static constexpr std::array<std::pair<VideoQuality, std::string_view>, 3> cases{{
      {VideoQuality::low, "low"},
      {VideoQuality::medium, "medium"},
      {VideoQuality::high, "high"},
  }};
};

// The localised titles shown for the sizes and qualities.
QString displayTitle(ScreenshotSize size);
QString displayTitle(VideoQuality quality);

// The screenshot image format. It has no raw value: it is stored as "PNG" or
// "JPEG", and a screenshot file takes the lower-cased stored text as its
// extension.
enum class ImageFormat { png, jpeg };

namespace image_format {
// png, jpeg.
std::vector<ImageFormat> allCases();
// "PNG" or "JPEG".
QString storedText(ImageFormat format);
// "png" or "jpeg".
QString fileExtension(ImageFormat format);
// "PNG"/"png" give png, "JPEG"/"jpeg" give jpeg, any other text gives png.
// Also used for file extensions.
ImageFormat fromText(const QString& text);
}  // namespace image_format

// A connected camera or microphone.
struct CaptureDevice {
  QString uniqueID;
  QString localizedName;
  CaptureDeviceType type = CaptureDeviceType::video;

  bool operator==(const CaptureDevice&) const = default;
};

// Lists the connected devices of one type.
using ConnectedCaptureDevices = std::function<QList<CaptureDevice>(CaptureDeviceType)>;

class MediaInputDevices;

// The connected devices as the media layer lists them, read at each call.
ConnectedCaptureDevices connectedCaptureDevices(std::shared_ptr<MediaInputDevices> mediaDevices);
// The same over the process's media layer, which lists nothing until it has
// been set up (MediaInputDevices::start()).
ConnectedCaptureDevices systemConnectedCaptureDevices();

// The user's capture choices.
class InputSettingsService {
 public:
  virtual ~InputSettingsService() = default;

  virtual CaptureModeType captureModeType() const = 0;
  virtual void setCaptureModeType(CaptureModeType mode) = 0;
  virtual ScreenshotSize screenshotQuality() const = 0;
  virtual void setScreenshotQuality(ScreenshotSize size) = 0;
  virtual VideoFormat videoFormat() const = 0;
  virtual void setVideoFormat(VideoFormat format) = 0;
  virtual VideoQuality videoQuality() const = 0;
  virtual void setVideoQuality(VideoQuality quality) = 0;
  virtual ImageFormat imageFormat() const = 0;
  virtual void setImageFormat(ImageFormat format) = 0;

  // The settings window writes these four keys into userDefaults() itself.
  virtual double jpegQuality() const = 0;
  virtual qint64 gifFPS() const = 0;
  virtual qint64 gifDownscale() const = 0;
  virtual std::optional<qint64> gifMaxFileSizeBytes() const = 0;

  // The connected device whose identifier is stored for the type; none when
  // no identifier is stored or no connected device has it.
  virtual std::optional<CaptureDevice> device(CaptureDeviceType type) const = 0;
  // Stores the device identifier under `key` ("videoInput" or "audioInput"),
  // or clears the choice and sets the key's "cleared_" flag.
  virtual void setDevice(const std::optional<QString>& identifier, CaptureSettingKey key) = 0;

  // The analytics service, attached once by the start-up sequence; held
  // weakly. Empty until then.
  virtual std::shared_ptr<AnalyticsService> analytics() const = 0;
  virtual void setAnalytics(const std::shared_ptr<AnalyticsService>& analytics) = 0;

  virtual UserDefaults& userDefaults() const = 0;
};

class InputSettings final : public InputSettingsService {
 public:
  // Devices come from `connectedDevices`; without it no device is connected
  // until setConnectedDevices() provides the discovery.
  explicit InputSettings(UserDefaults& userDefaults = UserDefaults::standard(),
                         ConnectedCaptureDevices connectedDevices = {});

  CaptureModeType captureModeType() const override;
  void setCaptureModeType(CaptureModeType mode) override;
  ScreenshotSize screenshotQuality() const override;
  void setScreenshotQuality(ScreenshotSize size) override;
  VideoFormat videoFormat() const override;
  void setVideoFormat(VideoFormat format) override;
  VideoQuality videoQuality() const override;
  void setVideoQuality(VideoQuality quality) override;
  ImageFormat imageFormat() const override;
  void setImageFormat(ImageFormat format) override;

  double jpegQuality() const override;
  qint64 gifFPS() const override;
  qint64 gifDownscale() const override;
  std::optional<qint64> gifMaxFileSizeBytes() const override;

  std::optional<CaptureDevice> device(CaptureDeviceType type) const override;
  void setDevice(const std::optional<QString>& identifier, CaptureSettingKey key) override;

  std::shared_ptr<AnalyticsService> analytics() const override;
  void setAnalytics(const std::shared_ptr<AnalyticsService>& analytics) override;

  UserDefaults& userDefaults() const override { return *userDefaults_; }

  void setConnectedDevices(ConnectedCaptureDevices connectedDevices);

  // "cleared_" + the key's name.
  static QString clearedFlagKey(CaptureSettingKey key);

 private:
  void storeText(CaptureSettingKey key, const QString& text);
  void sendSuperProperties() const;

  UserDefaults* userDefaults_;
  mutable std::mutex mutex_;
  std::weak_ptr<AnalyticsService> analytics_;
  ConnectedCaptureDevices connectedDevices_;
};

}  // namespace kelvo
