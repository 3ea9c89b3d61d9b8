#pragma once

#include "core/localized_error.h"
#include "core/raw_value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <concepts>
#include <map>
#include <variant>

namespace kelvo {

class AnalyticsClient;

// The usage events. The raw value is the case name, except firstSeen's; the
// event is sent under humanized(raw value), so firstSeen goes out as
// "First  Seen 3" (two spaces).
enum class ActionType {
  startApp,
  openMenuBar,
  selectMenuBarItem,
  openSettings,
  selectScreenArea,
  selectWindow,
  recordWindow,
  hideDesktopIcons,
  annotate,
  shareScreenshot,
  pinScreenshotWindow,
  startRecording,
  stopRecording,
  uploadedItem,
  viewOnboarding,
  finishedOnboarding,
  converted,
  crash,
  quitApp,
  screenshotMetadataTiming,
  copyScreenshot,
  firstSeen,
  trimScreencast,
  searchBarActivated,
  capturePreviousSelection,
};

template <>
struct RawValueTable<ActionType> {
  static constexpr std::array<std::pair<ActionType, std::string_view>, 25> cases{{
      {ActionType::startApp, "startApp"},
      {ActionType::openMenuBar, "openMenuBar"},
      {ActionType::selectMenuBarItem, "selectMenuBarItem"},
      {ActionType::openSettings, "openSettings"},
      {ActionType::selectScreenArea, "selectScreenArea"},
      {ActionType::selectWindow, "selectWindow"},
      {ActionType::recordWindow, "recordWindow"},
      {ActionType::hideDesktopIcons, "hideDesktopIcons"},
      {ActionType::annotate, "annotate"},
      {ActionType::shareScreenshot, "shareScreenshot"},
      {ActionType::pinScreenshotWindow, "pinScreenshotWindow"},
      {ActionType::startRecording, "startRecording"},
      {ActionType::stopRecording, "stopRecording"},
      {ActionType::uploadedItem, "uploadedItem"},
      {ActionType::viewOnboarding, "viewOnboarding"},
      {ActionType::finishedOnboarding, "finishedOnboarding"},
      {ActionType::converted, "converted"},
      {ActionType::crash, "crash"},
      {ActionType::quitApp, "quitApp"},
      {ActionType::screenshotMetadataTiming, "screenshotMetadataTiming"},
      {ActionType::copyScreenshot, "copyScreenshot"},
      {ActionType::firstSeen, "First Seen 3"},
      {ActionType::trimScreencast, "trimScreencast"},
      {ActionType::searchBarActivated, "searchBarActivated"},
      {ActionType::capturePreviousSelection, "capturePreviousSelection"},
  }};
};

// The property keys; the raw value is the case name and the key is sent as
// humanized(raw value) ("isInternal" as "Is Internal").
enum class ActionProperty {
  annotations,
  colorSelection,
  colorSelectionCount,
  width,
  height,
  shareMethod,
  isCameraEnabled,
  isMicrophoneEnabled,
  screencastLength,
  screencastType,
  screencastQuality,
  itemType,
  uploadDuration,
  conversionDuration,
  itemSizeBeforeConversion,
  convertedToType,
  itemSize,
  error,
  screenshotTrigger,
  screenCaptureCmdRetries,
  monitorCount,
  firstSeen,
  selectShortcut,
  actionTrigger,
  action,
  undoUsed,
  redoUsed,
  screenshotSize,
  isInternal,
  microphoneEnabled,
  microphonePermission,
  videoPermission,
  hideIcons,
  ocrRecognitionItemsType,
  ocrCpuUsageType,
};

template <>
struct RawValueTable<ActionProperty> {
  static constexpr std::array<std::pair<ActionProperty, std::string_view>, 35> cases{{
      {ActionProperty::annotations, "annotations"},
      {ActionProperty::colorSelection, "colorSelection"},
      {ActionProperty::colorSelectionCount, "colorSelectionCount"},
      {ActionProperty::width, "width"},
      {ActionProperty::height, "height"},
      {ActionProperty::shareMethod, "shareMethod"},
      {ActionProperty::isCameraEnabled, "isCameraEnabled"},
      {ActionProperty::isMicrophoneEnabled, "isMicrophoneEnabled"},
      {ActionProperty::screencastLength, "screencastLength"},
      {ActionProperty::screencastType, "screencastType"},
      {ActionProperty::screencastQuality, "screencastQuality"},
      {ActionProperty::itemType, "itemType"},
      {ActionProperty::uploadDuration, "uploadDuration"},
      {ActionProperty::conversionDuration, "conversionDuration"},
      {ActionProperty::itemSizeBeforeConversion, "itemSizeBeforeConversion"},
      {ActionProperty::convertedToType, "convertedToType"},
      {ActionProperty::itemSize, "itemSize"},
      {ActionProperty::error, "error"},
      {ActionProperty::screenshotTrigger, "screenshotTrigger"},
      {ActionProperty::screenCaptureCmdRetries, "screenCaptureCmdRetries"},
      {ActionProperty::monitorCount, "monitorCount"},
      {ActionProperty::firstSeen, "firstSeen"},
      {ActionProperty::selectShortcut, "selectShortcut"},
      {ActionProperty::actionTrigger, "actionTrigger"},
      {ActionProperty::action, "action"},
      {ActionProperty::undoUsed, "undoUsed"},
      {ActionProperty::redoUsed, "redoUsed"},
      {ActionProperty::screenshotSize, "screenshotSize"},
      {ActionProperty::isInternal, "isInternal"},
      {ActionProperty::microphoneEnabled, "microphoneEnabled"},
      {ActionProperty::microphonePermission, "microphonePermission"},
      {ActionProperty::videoPermission, "videoPermission"},
      {ActionProperty::hideIcons, "hideIcons"},
      {ActionProperty::ocrRecognitionItemsType, "ocrRecognitionItemsType"},
      {ActionProperty::ocrCpuUsageType, "ocrCpuUsageType"},
  }};
};

// What started a capture session; sent as humanized(raw value): "System
// Screenshot", "Cli", "Capture Previous Selection".
enum class ScreenshotTrigger { systemScreenshot, CLI, capturePreviousSelection };

template <>
struct RawValueTable<ScreenshotTrigger> {
  static constexpr std::array<std::pair<ScreenshotTrigger, std::string_view>, 3> cases{{
      {ScreenshotTrigger::systemScreenshot, "systemScreenshot"},
      {ScreenshotTrigger::CLI, "CLI"},
      {ScreenshotTrigger::capturePreviousSelection, "capturePreviousSelection"},
  }};
};

// One property value: text, integer, real number, Boolean, date or URL, a
// list of texts or of integers, or an error, which is sent as its localised
// description.
class AnalyticsValue {
 public:
  struct Error {
    QString localizedDescription;
    bool operator==(const Error&) const = default;
  };
  using Storage = std::variant<QString, qint64, double, bool, QDateTime, QUrl, Error, QStringList, QList<qint64>>;

  AnalyticsValue(const QString& text) : storage_(text) {}
  AnalyticsValue(const char* text) : storage_(QString::fromUtf8(text)) {}
  AnalyticsValue(bool value) : storage_(value) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  AnalyticsValue(T value) : storage_(static_cast<qint64>(value)) {}
  template <std::floating_point T>
  AnalyticsValue(T value) : storage_(static_cast<double>(value)) {}
  AnalyticsValue(const QDateTime& date) : storage_(date) {}
  AnalyticsValue(const QUrl& url) : storage_(url) {}
  AnalyticsValue(const QStringList& texts) : storage_(texts) {}
  AnalyticsValue(const QList<qint64>& numbers) : storage_(numbers) {}
  AnalyticsValue(const LocalizedError& error) : storage_(Error{error.localizedDescription()}) {}

  const Storage& storage() const { return storage_; }
  bool isError() const { return std::holds_alternative<Error>(storage_); }
  // The value as the client takes it; an error becomes its description.
  QVariant clientValue() const;

  bool operator==(const AnalyticsValue&) const = default;

 private:
  Storage storage_;
};

using AnalyticsProperties = std::map<ActionProperty, AnalyticsValue>;

// The name an event is sent under: humanized(raw value).
QString eventName(ActionType action);
// The key a property is sent under: humanized(raw value).
QString propertyKey(ActionProperty property);
// The client's map: humanized keys, errors replaced by their descriptions.
QVariantMap clientProperties(const AnalyticsProperties& properties);

// Product analytics: every usage event goes through track().
class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;

  // Records the event with its properties (plus whether the signed-in
  // account is the firm's own). Never fails towards the caller and never
  // waits; any thread. A service without a client records nothing.
  virtual void track(ActionType action, const AnalyticsProperties& properties = {});

  // Builds the super-property map afresh and registers it with the client
  // again (also as profile properties of the identified user).
  virtual void sendSuperProperties() = 0;

  // The client, made on first use. The start-up sequence identifies the
  // installation with it before anything is tracked. A service without a
  // client of its own answers a client that sends nothing.
  virtual AnalyticsClient& instance();
};

}  // namespace kelvo
