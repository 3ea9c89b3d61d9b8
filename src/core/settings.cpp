/*
 * Keeps the program's preferences in a UserDefaults store and turns stored values, which may be
 * absent or of an unexpected kind, into typed ones with a fallback. The enum, rectangle, date and
 * identifier getters read the store at each call; the default annotation mode is an exception and
 * lives in memory. runMigrations() brings an older store up to date through flagged one-time steps
 * that run in order. chosenUserFilesDirectory() works on any SettingsService and filters the
 * stored capture folder before it is used.
 */
#include "core/settings.h"

#include "core/analytics_service.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QUuid>
#include <QVariantMap>

namespace kelvo {

namespace {
const QString builtInFontFamily = QStringLiteral("Helvetica Neue");
const QString builtInFont = QStringLiteral("HelveticaNeue-Bold");

// Stored numbers of a dictionary: integers and doubles count, nothing else.
std::optional<double> numberValue(const QVariant& value) {
  // A stored true or a text such as "12" lands in the default case and yields none, even though
  // QVariant could convert it.
  switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
      return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
      return value.toDouble();
    default:
      return std::nullopt;
  }
}
}  // namespace

// None tells the caller to use the default folder; it is the answer for null settings and for a
// missing, empty or relative path.
std::optional<QString> chosenUserFilesDirectory(const SettingsService* settings) {
  if (!settings) return std::nullopt;
  const std::optional<QString> stored = settings->kelvoUserFilesDirectory();
  if (!stored || stored->isEmpty()) return std::nullopt;
  // A relative path would depend on the process's working directory. "~/Movies" counts as relative
  // too, since nothing here expands the tilde.
  if (QDir::isRelativePath(*stored)) {
    // Read often: said once for each value.
    static std::mutex mutex;
    static QString lastLogged;
    // The statics are shared between callers, so the lock spans both the comparison and the
    // update; two threads that read the same new value then log it once.
    std::lock_guard lock(mutex);
    if (lastLogged != *stored) {
      lastLogged = *stored;
      Log::info(QStringLiteral("Ignoring the relative capture folder \"%1\"; using the default folder").arg(*stored));
    }
    return std::nullopt;
  }
  // "/data//caps/../shots/" becomes "/data/shots"; this tidies the text alone and does not check
  // that the folder exists.
  return QDir::cleanPath(*stored);
}

// The store is kept by address and must outlive this object. Preferences built without a value
// between key and store get no default here.
Settings::Settings(QString domain, UserDefaults& userDefaults, Container& container)
    : inputSettings_(service_keys::inputSettingsService, container),
      domain_(std::move(domain)),
      userDefaults_(&userDefaults),
      hideCursorButtonsBeforeCapture_(settings_keys::hideCursorButtonsBeforeCapture, false, userDefaults),
      disableTooltipsBeforeCapture_(settings_keys::disableTooltipsBeforeCapture, false, userDefaults),
      animateMenuBarAppearance_(settings_keys::animateMenuBarAppearance, true, userDefaults),
      highlightMouseClicks_(settings_keys::highlightMouseClicks, false, userDefaults),
      textAnnotationsFontFamily_(settings_keys::textAnnotationsFontFamily, builtInFontFamily, userDefaults),
      textAnnotationsFontName_(settings_keys::textAnnotationsFontName, builtInFont, userDefaults),
      experimentalFeatures_(settings_keys::experimentalFeatures, false, userDefaults),
      enableScreenshotSound_(settings_keys::enableScreenshotSound, userDefaults),
      captureWindowsShadows_(settings_keys::captureWindowsShadows, userDefaults),
      addShadowToPinnedWindow_(settings_keys::addShadowToPinnedWindow, true, userDefaults),
      solidColorForObfuscateTool_(settings_keys::solidColorForObfuscateTool, false, userDefaults),
      experimentalDisplaySupport_(settings_keys::experimentalDisplaySupport, false, userDefaults),
      kelvoUserFilesDirectory_(settings_keys::kelvoUserFilesDirectory, userDefaults),
      ocrLanguageSelected_(settings_keys::ocrLanguageSelected, userDefaults),
      timerBeforeScreencastSeconds_(settings_keys::timerBeforeScreencastSeconds, userDefaults),
      stopScreencastOnMenuBarItem_(settings_keys::stopScreencastOnMenuBarItem, true, userDefaults),
      enableOCRFeature_(settings_keys::enableOCRFeature, true, userDefaults),
      trashMenuBarItems_(settings_keys::trashMenuBarItems, true, userDefaults),
      redactEmailsEnabled_(settings_keys::redactEmailsEnabled, false, userDefaults),
      pinnedWindowCornerRadius_(settings_keys::pinnedWindowCornerRadius, true, userDefaults),
      saveToFilesOnCopy_(settings_keys::saveToFilesOnCopy, true, userDefaults) {}

// The order of the steps matters: the first two both write afterSelectionAction, so a store
// without flags passes through pinSelection and ends at showSelectedArea. A step overwrites
// whatever the user had stored under its keys, which is why its flag must keep it from running
// again.
void Settings::runMigrations() {
  UserDefaults& defaults = *userDefaults_;
  auto migrate = [&defaults](const QString& flag, const std::function<void()>& body) {
    if (defaults.boolForKey(flag).value_or(false)) return;
    body();
    // Set after the body, so a step cut short by a crash runs again at the next call; the steps
    // assign fixed values, so repeating one stores the same result.
    defaults.setBool(flag, true);
  };

  migrate(settings_keys::migrationV1, [&defaults] {
    defaults.setInteger(settings_keys::afterSelectionAction, rawValue(AfterSelectionAction::pinSelection));
    defaults.setBool(settings_keys::enableOCRFeature, true);
    defaults.setInteger(settings_keys::ocrRecognitionObjectsValue, rawValue(OCRRecognitionObjects::screenshots));
    defaults.setInteger(settings_keys::ocrCPUUsageType, rawValue(OCRCPUUsage::background));
  });
  migrate(settings_keys::migrationV2, [&defaults] {
    defaults.setInteger(settings_keys::afterSelectionAction, rawValue(AfterSelectionAction::showSelectedArea));
  });
  migrate(settings_keys::migrationV3, [&defaults] { defaults.setBool(settings_keys::addShadowToPinnedWindow, true); });
  // The video quality belongs to the input settings, so this step writes through their store and
  // then has analytics, if there is one, send its super properties.
  migrate(settings_keys::migrationV4, [this] {
    const auto inputSettings = inputSettings_.get();
    if (!inputSettings) return;
    inputSettings->userDefaults().setString(rawValue(CaptureSettingKey::videoQuality), rawValue(VideoQuality::high));
    if (const auto analytics = inputSettings->analytics()) analytics->sendSuperProperties();
  });
}

QString Settings::defaultFontFamily() const { return builtInFontFamily; }

QString Settings::defaultFont() const { return builtInFont; }

QDateTime Settings::firstSeen() const {
  if (const auto stored = userDefaults_->dateForKey(settings_keys::firstSeen)) return *stored;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  userDefaults_->setDate(settings_keys::firstSeen, now);
  // The store keeps milliseconds; hand out what later reads will return.
  return userDefaults_->dateForKey(settings_keys::firstSeen).value_or(now);
}

QString Settings::userID() const {
  if (const auto stored = userDefaults_->stringForKey(settings_keys::userID)) return *stored;
  // The identifier has 36 characters, upper case with hyphens, and is stored at once so that later
  // calls return the same one.
  const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  userDefaults_->setString(settings_keys::userID, identifier);
  return identifier;
}

// Held in memory under its own mutex, not in the store, so the chosen mode is gone with this
// object.
AnnotationMode Settings::defaultAnnotationMode() const {
  std::lock_guard lock(annotationModeMutex_);
  return defaultAnnotationMode_;
}

void Settings::setDefaultAnnotationMode(AnnotationMode mode) {
  std::lock_guard lock(annotationModeMutex_);
  defaultAnnotationMode_ = mode;
}

// Reads back what setLatestSelection() wrote: x 10, y 20, width 300, height 200 become QRectF(10,
// 20, 300, 200). One value that is not a number, even under an unrelated key, makes the whole
// answer none, while extra numeric keys are ignored.
std::optional<QRectF> Settings::latestSelection() const {
  const auto stored = userDefaults_->dictionaryForKey(settings_keys::latestSelection);
  if (!stored) return std::nullopt;
  std::map<QString, double> numbers;
  for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
    const auto number = numberValue(it.value());
    if (!number) return std::nullopt;
    numbers[it.key()] = *number;
  }
  const auto x = numbers.find(QStringLiteral("x"));
  const auto y = numbers.find(QStringLiteral("y"));
  const auto width = numbers.find(QStringLiteral("width"));
  const auto height = numbers.find(QStringLiteral("height"));
  if (x == numbers.end() || y == numbers.end() || width == numbers.end() || height == numbers.end()) {
    return std::nullopt;
  }
  return QRectF(x->second, y->second, width->second, height->second);
}

void Settings::setLatestSelection(const std::optional<QRectF>& rect) {
  if (!rect) {
    userDefaults_->remove(settings_keys::latestSelection);
    return;
  }
  userDefaults_->setDictionary(settings_keys::latestSelection, QVariantMap{
                                                                   {QStringLiteral("x"), rect->x()},
                                                                   {QStringLiteral("y"), rect->y()},
                                                                   {QStringLiteral("width"), rect->width()},
                                                                   {QStringLiteral("height"), rect->height()},
                                                               });
}

// Both a missing value and a text that names no case give freeform, so an unknown text never
// reaches callers.
SelectionPresetType Settings::selectionPresetType() const {
  const auto stored = userDefaults_->stringForKey(settings_keys::selectionPresetType);
  if (!stored) return SelectionPresetType::freeform;
  return fromRawValue<SelectionPresetType>(*stored).value_or(SelectionPresetType::freeform);
}

void Settings::setSelectionPresetType(SelectionPresetType type) {
  userDefaults_->setString(settings_keys::selectionPresetType, rawValue(type));
}

// Falls back to the first entry of the enum's table, both when nothing is stored and when the
// stored number matches no case. Reordering a table's entries can therefore change the default of
// its preference, and renumbering them changes the meaning of what is already stored.
template <class E>
E Settings::integerPreference(const QString& key) const {
  const auto first = RawValueTable<E>::cases[0].first;
  const auto stored = userDefaults_->integerForKey(key);
  if (!stored) return first;
  return fromRawValue<E>(*stored).value_or(first);
}

template <class E>
void Settings::setIntegerPreference(const QString& key, E value) {
  userDefaults_->setInteger(key, rawValue(value));
}

AfterSelectionAction Settings::afterSelectionAction() const {
  return integerPreference<AfterSelectionAction>(settings_keys::afterSelectionAction);
}
void Settings::setAfterSelectionAction(AfterSelectionAction value) {
  setIntegerPreference(settings_keys::afterSelectionAction, value);
}
OCRRecognitionObjects Settings::ocrRecognitionObjects() const {
  return integerPreference<OCRRecognitionObjects>(settings_keys::ocrRecognitionObjectsValue);
}
void Settings::setOcrRecognitionObjects(OCRRecognitionObjects value) {
  setIntegerPreference(settings_keys::ocrRecognitionObjectsValue, value);
}
OCRCPUUsage Settings::ocrCPUUsage() const { return integerPreference<OCRCPUUsage>(settings_keys::ocrCPUUsageType); }
void Settings::setOcrCPUUsage(OCRCPUUsage value) { setIntegerPreference(settings_keys::ocrCPUUsageType, value); }
URLLinkType Settings::urlLinkType() const { return integerPreference<URLLinkType>(settings_keys::urlLinkType); }
void Settings::setUrlLinkType(URLLinkType value) { setIntegerPreference(settings_keys::urlLinkType, value); }

// The lambda captures the store's address instead of this object, so a subscription does not need
// the Settings to stay alive, but it does need the store. The value is read afresh at each
// notification, and with nothing stored the callback gets true, the same default the constructor
// gives enableOCRFeature_.
Cancellable Settings::observeEnableOCRFeature(std::function<void(bool)> callback) const {
  UserDefaults* defaults = userDefaults_;
  return defaults->observe(settings_keys::enableOCRFeature, [defaults, callback = std::move(callback)] {
    callback(defaults->boolForKey(settings_keys::enableOCRFeature).value_or(true));
  });
}

}  // namespace kelvo
