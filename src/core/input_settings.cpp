/*
 * Reads and writes the user's capture choices in UserDefaults and finds the stored camera or
 * microphone among the connected devices. Enum choices are stored as text and fall back to a
 * default when the entry is missing or unknown. A setter for a choice writes first and then asks
 * the attached analytics service to send its super properties, so the new value is already stored
 * by then. One mutex guards the analytics pointer and the discovery function, both replaceable
 * after construction; the defaults are used without it.
 */
#include "core/input_settings.h"

#include "core/analytics_service.h"
#include "core/user_defaults_value.h"
#include "platform/media/media_input_devices.h"

namespace kelvo {

namespace {
const QString clearedPrefix = QStringLiteral("cleared_");

QString key(CaptureSettingKey settingKey) { return rawValue(settingKey); }

template <class E>
E storedCase(const UserDefaults& defaults, CaptureSettingKey settingKey, E fallback) {
  const auto stored = defaults.stringForKey(key(settingKey));
  if (!stored) return fallback;
  return fromRawValue<E>(*stored).value_or(fallback);
}
}  // namespace

QString displayTitle(ScreenshotSize size) {
  switch (size) {
    case ScreenshotSize::medium:
      return qtTrId("screenshot_size_regular");
    case ScreenshotSize::large:
      return qtTrId("screenshot_size_large");
  }
  // Reached only by a value outside the enum. Without a default label the compiler can warn when a
  // new case has no title.
  return {};
}

QString displayTitle(VideoQuality quality) {
  switch (quality) {
    case VideoQuality::low:
      return qtTrId("video_quality_low");
    case VideoQuality::medium:
      return qtTrId("video_quality_medium");
    case VideoQuality::high:
      return qtTrId("video_quality_high");
  }
  return {};
}

namespace image_format {
std::vector<ImageFormat> allCases() { return {ImageFormat::png, ImageFormat::jpeg}; }

QString storedText(ImageFormat format) {
  return format == ImageFormat::jpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG");
}

// Derived from the stored text, so jpeg gives "jpeg" and not "jpg"; fromText() reads the result
// back to the same format.
QString fileExtension(ImageFormat format) { return storedText(format).toLower(); }

ImageFormat fromText(const QString& text) {
  if (text == QLatin1String("JPEG") || text == QLatin1String("jpeg")) return ImageFormat::jpeg;
  return ImageFormat::png;
}
}  // namespace image_format

// Keeps a pointer to the defaults, so they must outlive this object.
InputSettings::InputSettings(UserDefaults& userDefaults, ConnectedCaptureDevices connectedDevices)
    : userDefaults_(&userDefaults), connectedDevices_(std::move(connectedDevices)) {}

CaptureModeType InputSettings::captureModeType() const {
  return storedCase(*userDefaults_, CaptureSettingKey::captureModeType, CaptureModeType::screenshot);
}

void InputSettings::setCaptureModeType(CaptureModeType mode) {
  // This already notifies analytics once. For screencast and gif the format write below notifies
  // it a second time, when mode and format agree.
  storeText(CaptureSettingKey::captureModeType, rawValue(mode));
  // Read back: the recording format follows the mode that is now stored.
  switch (captureModeType()) {
    case CaptureModeType::screencast:
      storeText(CaptureSettingKey::videoFormat, rawValue(VideoFormat::mp4));
      break;
    case CaptureModeType::gif:
      storeText(CaptureSettingKey::videoFormat, rawValue(VideoFormat::gif));
      break;
    // A screenshot has no recording format, so the stored one stays: after gif and then
    // screenshot, videoFormat() still gives gif.
    case CaptureModeType::screenshot:
      break;
  }
}

ScreenshotSize InputSettings::screenshotQuality() const {
  return storedCase(*userDefaults_, CaptureSettingKey::screenshotQuality, ScreenshotSize::medium);
}

void InputSettings::setScreenshotQuality(ScreenshotSize size) {
  storeText(CaptureSettingKey::screenshotQuality, rawValue(size));
}

VideoFormat InputSettings::videoFormat() const {
  return storedCase(*userDefaults_, CaptureSettingKey::videoFormat, VideoFormat::mp4);
}

void InputSettings::setVideoFormat(VideoFormat format) { storeText(CaptureSettingKey::videoFormat, rawValue(format)); }

VideoQuality InputSettings::videoQuality() const {
  return storedCase(*userDefaults_, CaptureSettingKey::videoQuality, VideoQuality::high);
}

void InputSettings::setVideoQuality(VideoQuality quality) {
  storeText(CaptureSettingKey::videoQuality, rawValue(quality));
}

ImageFormat InputSettings::imageFormat() const {
  const auto stored = userDefaults_->stringForKey(key(CaptureSettingKey::imageFormat));
  return stored ? image_format::fromText(*stored) : ImageFormat::png;
}

void InputSettings::setImageFormat(ImageFormat format) {
  storeText(CaptureSettingKey::imageFormat, image_format::storedText(format));
}

double InputSettings::jpegQuality() const {
  // An entry that is missing or can't be read as a double gives 0.5.
  return UserDefaultsCoding<double>::read(*userDefaults_, key(CaptureSettingKey::jpegQuality)).value_or(0.5);
}

qint64 InputSettings::gifFPS() const {
  return userDefaults_->integerForKey(key(CaptureSettingKey::gifFPS)).value_or(16);
}

qint64 InputSettings::gifDownscale() const {
  return userDefaults_->integerForKey(key(CaptureSettingKey::gifDownscale)).value_or(1);
}

std::optional<qint64> InputSettings::gifMaxFileSizeBytes() const {
  // No default here: the caller has to handle the unset case itself.
  return userDefaults_->integerForKey(key(CaptureSettingKey::gifMaxFileSizeBytes));
}

std::optional<CaptureDevice> InputSettings::device(CaptureDeviceType type) const {
  const CaptureSettingKey settingKey =
      type == CaptureDeviceType::video ? CaptureSettingKey::videoInput : CaptureSettingKey::audioInput;
  const auto identifier = userDefaults_->stringForKey(key(settingKey));
  if (!identifier) return std::nullopt;
  // The function is copied under the lock and called after it is released. The mutex is not
  // recursive, so a discovery that came back to setConnectedDevices() or analytics() would
  // otherwise deadlock, and a slow one would block other threads.
  ConnectedCaptureDevices connected;
  {
    std::lock_guard lock(mutex_);
    connected = connectedDevices_;
  }
  // An empty std::function throws when called, so the state before discovery is provided has to be
  // caught here.
  if (!connected) return std::nullopt;
  for (const CaptureDevice& device : connected(type)) {
    if (device.uniqueID == *identifier) return device;
  }
  return std::nullopt;
}

void InputSettings::setDevice(const std::optional<QString>& identifier, CaptureSettingKey settingKey) {
  if (identifier) {
    userDefaults_->setString(key(settingKey), *identifier);
  } else {
    // The entry is removed, so device() finds no identifier; the separate flag tells a cleared
    // choice from one that was never made.
    userDefaults_->remove(key(settingKey));
    userDefaults_->setBool(clearedFlagKey(settingKey), true);
  }
  sendSuperProperties();
}

std::shared_ptr<AnalyticsService> InputSettings::analytics() const {
  std::lock_guard lock(mutex_);
  // Null before a service is attached and also after the attached one has been destroyed, since
  // the weak pointer doesn't keep it alive.
  return analytics_.lock();
}

void InputSettings::setAnalytics(const std::shared_ptr<AnalyticsService>& analytics) {
  std::lock_guard lock(mutex_);
  analytics_ = analytics;
}

void InputSettings::setConnectedDevices(ConnectedCaptureDevices connectedDevices) {
  std::lock_guard lock(mutex_);
  connectedDevices_ = std::move(connectedDevices);
}

// For example, videoInput gives "cleared_videoInput".
QString InputSettings::clearedFlagKey(CaptureSettingKey settingKey) { return clearedPrefix + key(settingKey); }

void InputSettings::storeText(CaptureSettingKey settingKey, const QString& text) {
  userDefaults_->setString(key(settingKey), text);
  sendSuperProperties();
}

void InputSettings::sendSuperProperties() const {
  // analytics() has released the mutex when the service is called, so the service may call
  // analytics() itself. The local shared pointer keeps it alive during the call.
  if (const auto service = analytics()) service->sendSuperProperties();
}

ConnectedCaptureDevices connectedCaptureDevices(std::shared_ptr<MediaInputDevices> mediaDevices) {
  // The lambda shares ownership of the media layer, which lives at least as long as the returned
  // function and its copies.
  return [mediaDevices = std::move(mediaDevices)](CaptureDeviceType type) {
    QList<CaptureDevice> result;
    if (!mediaDevices) return result;
    const QString mediaType = type == CaptureDeviceType::video ? media_type::video : media_type::audio;
    for (const MediaInputDevice& device : mediaDevices->devices(mediaType)) {
      // The type is the one asked for, not one read from the device.
      result.append(CaptureDevice{device.id, device.name, type});
    }
    return result;
  };
}

ConnectedCaptureDevices systemConnectedCaptureDevices() {
  // The system media layer is looked up at each call and not captured once, so a function made
  // before the layer is set up lists devices afterwards.
  return [](CaptureDeviceType type) { return connectedCaptureDevices(MediaInputDevices::system())(type); };
}

}  // namespace kelvo
